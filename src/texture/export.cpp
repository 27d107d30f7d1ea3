// The textures of an export job: found, read and referred to once a job.
#include "fileio/paths.h"
#include "texture/texture.h"

#include <algorithm>
#include <utility>

namespace kw::texture {

ExportTextures::ExportTextures(TextureUse use, std::string mod, std::vector<std::string> folders,
                               std::string out, Writer writer)
    : use_(use), mod_(std::move(mod)), folders_(std::move(folders)), out_(std::move(out)),
      writer_(std::move(writer)) {}

const ExportedTexture* ExportTextures::get(Report& report, const std::string& name, bool glow,
                                           const std::string& material) {
    if (name.empty() || use_ == TextureUse::None) return nullptr;
    const std::string wanted = glow ? GlowName(name) : name;
    // Game folders come from Windows: HULL and hull are one file there, and one image here.
    const std::string key = LowerCase(wanted);
    auto [at, fresh] = known_.try_emplace(key);
    if (fresh) at->second = make(report, wanted);
    if (!at->second && !glow && said_.insert(key).second) {
        std::string looked;
        for (const std::string& folder : folders_)
            looked += (looked.empty() ? "" : ", ") + (folder.empty() ? std::string(".") : folder);
        report.Warning("%s: material %s: texture %s: no readable %s.bmp, %s.tga or %s.png in "
                       "%s; the material is exported without its image.\n",
                       mod_.c_str(), material.c_str(), wanted.c_str(), wanted.c_str(),
                       wanted.c_str(), wanted.c_str(), looked.c_str());
    }
    return at->second ? &*at->second : nullptr;
}

std::optional<ExportedTexture> ExportTextures::make(Report& report, const std::string& wanted) {
    const std::optional<Found> found = FindTexture(wanted, folders_);
    if (!found) return std::nullopt;
    // An image that cannot be decoded is taken as none: no file refers to what no modeller
    // can show.
    std::optional<std::vector<std::uint8_t>> bytes = ReadImageBytes(report, found->path);
    if (!bytes) return std::nullopt;
    const std::optional<Image> image = DecodeImage(report, found->path, *bytes);
    if (!image) return std::nullopt;
    ExportedTexture t{*found, {}, {}, {}};
    switch (use_) {
    case TextureUse::None:
        return std::nullopt;
    case TextureUse::Path:
        t.path = PathFrom(out_, found->path);
        // An MTL statement ends at its line's end, and a name beginning with - reads as an
        // option of map_Kd.
        if (std::any_of(t.path.begin(), t.path.end(),
                        [](char c) { return c == '\n' || c == '\r'; })) {
            report.Warning("%s: the path of the texture cannot be written in an MTL file: it "
                           "holds a line break.\n",
                           found->path.c_str());
            return std::nullopt;
        }
        if (t.path.starts_with('-')) t.path = "./" + t.path;
        break;
    case TextureUse::Embedded:
        t.png = found->format == ImageFormat::PNG ? std::move(*bytes) : EncodePNG(*image);
        break;
    case TextureUse::Beside:
        // A PNG already in the export's folder is referred to as it is: the job only reads it.
        if (found->format == ImageFormat::PNG &&
            SameFolder(found->path.substr(0, NameStart(found->path)), out_)) {
            t.pngName = found->path.substr(NameStart(found->path));
            break;
        }
        t.pngName = wanted + FormatExtension(ImageFormat::PNG);
        writer_(report, InFolder(out_, t.pngName),
                found->format == ImageFormat::PNG ? std::move(*bytes) : EncodePNG(*image));
        break;
    }
    return t;
}

} // namespace kw::texture

// Finding a texture's file by its name in the folders a job looks in.
#include "fileio/paths.h"
#include "fileio/platform.h"
#include "texture/texture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace kw::texture {

namespace {

namespace fs = std::filesystem;

constexpr ImageFormat kSearchOrder[] = {ImageFormat::BMP, ImageFormat::TGA, ImageFormat::PNG};

fs::path pathOf(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// None for a name that is no UTF-8 text (on Windows, UTF-16 with a lone surrogate), which
// no texture's name can match.
std::optional<std::string> textOf(const fs::path& path) {
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

bool regularFile(const fs::path& path) {
    std::error_code failed;
    return fs::is_regular_file(path, failed); // follows links, as opening the file would
}

// The file of one folder whose name is wanted in any letter case, named as the folder lists
// it (a folder of Windows takes any case but keeps its own): the exact name first, else the
// first of the folder's names that matches, in byte order, so that the choice holds from run
// to run.
std::optional<std::string> inFolder(const std::string& folder, const std::string& wanted) {
    std::error_code failed;
    fs::directory_iterator it(pathOf(folder.empty() ? "." : folder), failed);
    const std::string key = LowerCase(wanted);
    std::optional<std::string> best;
    for (const fs::directory_iterator end; !failed && it != end; it.increment(failed)) {
        const std::optional<std::string> name = textOf(it->path().filename());
        if (!name || name->size() != key.size() || LowerCase(*name) != key) continue;
        if (best && *name >= *best && *name != wanted) continue;
        if (!regularFile(it->path())) continue;
        if (*name == wanted) return InFolder(folder, *name);
        best = *name;
    }
    if (best) return InFolder(folder, *best);
    // A folder that cannot be listed may still let a file of the exact name be opened.
    const std::string exact = InFolder(folder, wanted);
    if (regularFile(pathOf(exact))) return exact;
    return std::nullopt;
}

} // namespace

std::span<const ImageFormat> SearchOrder() {
    return kSearchOrder;
}

const char* FormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::BMP:
        return "BMP";
    case ImageFormat::TGA:
        return "Targa";
    case ImageFormat::PNG:
        return "PNG";
    }
    return "";
}

const char* FormatExtension(ImageFormat format) {
    switch (format) {
    case ImageFormat::BMP:
        return ".bmp";
    case ImageFormat::TGA:
        return ".tga";
    case ImageFormat::PNG:
        return ".png";
    }
    return "";
}

std::optional<ImageFormat> FormatOfName(const std::string& name) {
    const std::string ext = LowerExtension(name);
    for (ImageFormat format : kSearchOrder)
        if (ext == FormatExtension(format)) return format;
    return std::nullopt;
}

std::string GlowName(const std::string& name) {
    return name + "i";
}

std::optional<Found> FindTexture(const std::string& name, std::span<const std::string> folders) {
    // A name that holds a separator or is empty names no file of a folder; nor, on Windows,
    // one that is not UTF-8, which the system cannot take as a name.
    if (name.empty() || std::any_of(name.begin(), name.end(), IsSeparator) ||
        name.find('\\') != std::string::npos || name == "." || name == ".." ||
        !platform::NameIsText(name))
        return std::nullopt;
    for (const std::string& folder : folders) {
        if (!platform::NameIsText(folder)) continue;
        for (ImageFormat format : kSearchOrder)
            if (auto path = inFolder(folder, name + FormatExtension(format)))
                return Found{*path, format};
    }
    return std::nullopt;
}

TextureFiles FindTextureFiles(const std::string& name, std::span<const std::string> folders) {
    TextureFiles files;
    files.image = FindTexture(name, folders);
    if (!name.empty()) files.glow = FindTexture(GlowName(name), folders);
    return files;
}

std::vector<std::string> TextureFolders(const std::string& file,
                                        std::span<const std::string> given) {
    std::vector<std::string> folders{FolderOf(file)};
    folders.insert(folders.end(), given.begin(), given.end());
    return folders;
}

std::string PathFrom(const std::string& folder, const std::string& file) {
    std::error_code failed;
    const fs::path whole = fs::absolute(pathOf(file), failed).lexically_normal();
    fs::path from = fs::absolute(pathOf(folder.empty() ? "." : folder), failed).lexically_normal();
    if (!from.has_filename()) from = from.parent_path(); // "dir/" ends in an empty name
    const fs::path way = whole.lexically_relative(from);
    const std::u8string text = (way.empty() ? whole : way).generic_u8string();
    return std::string(text.begin(), text.end());
}

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code failed;
    return fs::equivalent(pathOf(a.empty() ? "." : a), pathOf(b.empty() ? "." : b), failed);
}

} // namespace kw::texture

// The job bodies that the menus and the command line share.
#include "jobs/jobs.h"

#include "examine/examine.h"
#include "fileio/fileio.h"
#include "fileio/paths.h"
#include "fileio/platform.h"
#include "fileio/text.h"
#include "modfile/examine.h"
#include "modfile/modread.h"
#include "modfile/modformat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

namespace kw {

namespace {

constexpr int kMaxMeshFiles = 3;
// A job refused for what check finds names this many problems; check lists them all.
constexpr std::size_t kMaxProblemsSaid = 10;

using Problems = std::vector<Diagnostic>;

// Says problems of check as errors, "Error: PATH: byte N: WHERE: WHAT" (the command line
// shows "PATH: error: byte N: WHERE: WHAT"), the first
// kMaxProblemsSaid of them (the menus say only the first), the last line closed by ending.
void sayProblems(Report& report, const std::string& path, const Problems& problems,
                 const char* ending) {
    const std::size_t said =
        std::min(problems.size(), report.MenuWords() ? std::size_t{1} : kMaxProblemsSaid);
    for (std::size_t k = 0; k < said; ++k) {
        const Diagnostic& p = problems[k];
        std::string line =
            report.MenuWords() ? examine::ProblemLine(path, p) : examine::ProblemText(p);
        if (line.ends_with('.')) line.pop_back(); // the ending gives the stop
        if (report.MenuWords()) {
            report.Error("Error: %s%s\n", line.c_str(), k + 1 == said ? ending : ".");
            continue;
        }
        // The command line names the file before its label, as compilers do.
        Diagnostic d = p;
        d.severity = Severity::Error;
        if (d.file.empty()) d.file = path;
        d.item.clear(); // in the line already
        d.message = line + (k + 1 == said ? ending : ".") + "\n";
        d.lineBreaks.clear();
        report.Add(std::move(d));
    }
    if (!report.MenuWords() && problems.size() > said)
        report.Error("Error: %s has %zu more problems; check lists them all.\n", path.c_str(),
                     problems.size() - said);
}

// Whether the .mod a job made passes check; otherwise says why: the source's problems when
// check found some there, as they are the cause, else the model's own.
bool madeModelPasses(Report& report, File& mod, const std::string& sourceName,
                     const Problems& sourceProblems, const char* ending) {
    const Problems problems = formats::Named("mod")->examine(report, mod).problems;
    if (problems.empty()) return true;
    if (!sourceProblems.empty()) {
        sayProblems(report, sourceName, sourceProblems, ending);
    } else {
        report.Error("Error: The model made from %s does not pass check:\n", sourceName.c_str());
        sayProblems(report, mod.name, problems, ending);
    }
    return false;
}

// How a job reads its source: an import's into mesh meshNumber of mod, a new model's with
// mod null.
struct SourceReading {
    SourceFormat format = formats::LightWave();
    Edition edition = Edition::Current;
    File* mod = nullptr;
    int meshNumber = 1;
    Strictness strict = {};
    int level = 0;         // a new model's level of detail, from 1
    bool placeTags = true; // false for a new model's further source, whose tags it leaves
};

// What a reading gives beside the working model and info: the problems that check finds in
// a source that is checked before its reading (the command line refuses a file that has
// any), the tagged points that the file gives a new model, and for an import whose reading
// reads the .mod's mesh that mesh as it was.
struct SourceRead {
    Problems sourceProblems;
    std::vector<TagPoint> tags;
    Mesh modMesh;
    std::vector<TextureImage> images; // that a new model's source carries or names
    std::uint32_t levels = 0;         // that the source's mesh objects name (Loading::levels)
};

// Reads the source of a job into the working model wm and info; false when it was refused,
// after saying why. The source's bytes go back before the model's file is written.
bool readSource(Report& report, WorkingModel& wm, File& source, ModelInfo& info,
                const SourceReading& how, SourceRead& read) {
    const formats::Format& format = *how.format;
    if (format.checkedFirst) {
        if (how.strict.failOnError && format.checkHeader && !format.checkHeader(report, source))
            return false;
        read.sourceProblems = format.examine(report, source).problems;
        if (how.strict.failOnError && !read.sourceProblems.empty()) {
            sayProblems(report, source.name, read.sourceProblems, ".");
            return false;
        }
    }
    return format.load(report,
                       {wm, source, info, how.mod, how.meshNumber, how.edition != Edition::Current,
                        read.modMesh, read.tags, how.mod == nullptr ? &read.images : nullptr,
                        how.level, &read.levels, how.placeTags});
}

// A job whose caller left an answer out and gave no questioner to ask it of fails.
JobResult missingAnswer(Report& report, const char* what) {
    report.Error("Error: The job needs %s, and neither it nor a way to ask for it was given.\n",
                 what);
    return JobResult{};
}

// The name of a file without its folder.
std::string leafName(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Completes the job's files as one set: all of them reach the disk or none does. The files
// written are reported in the order given.
void closeAndReport(Report& report, JobResult& result, std::span<File* const> files) {
    std::vector<std::string> writes;
    for (File* f : files)
        if (f != nullptr && WillWrite(*f)) writes.push_back(f->name);
    if (!CommitFiles(report, files)) {
        result.completed = false;
        return;
    }
    result.written.insert(result.written.end(), writes.begin(), writes.end());
}
void closeAndReport(Report& report, JobResult& result, std::initializer_list<File*> files) {
    closeAndReport(report, result, std::span<File* const>(files.begin(), files.size()));
}

// A file that cannot be opened or created: the menu's words, or on the command line the
// system's reason.
void cannotOpen(Report& report, const std::string& name, const char* menuEnding,
                const char* verb = "open") {
    if (report.MenuWords()) {
        report.Error("Error: Could not open %s.%s\n", name.c_str(), menuEnding);
    } else {
        std::string why = platform::LastErrorText();
        report.Error("Error: Could not %s %s: %s", verb, name.c_str(), why.c_str());
    }
}

// Whether anything, even a dangling link, stands at name.
bool somethingAt(const std::string& name) {
    std::error_code failed;
    const std::u8string text(name.begin(), name.end());
    return std::filesystem::symlink_status(std::filesystem::path(text), failed).type() !=
           std::filesystem::file_type::not_found;
}

// --no-clobber: true, after a message, when a file to be written already exists.
bool wouldClobber(Report& report, const Strictness& strict, const std::string& name) {
    if (!strict.noClobber || !somethingAt(name)) return false;
    report.Error(
        "Error: %s exists; with --no-clobber it is left as it is and nothing is written.\n",
        name.c_str());
    return true;
}

// A .mod begins with MDLS and holds at least one mesh: the menu reads whatever it is given,
// the command line refuses anything else before it writes.
bool looksLikeMod(Report& report, File& mod, std::uint8_t meshCount) {
    char tag[4] = {};
    if (!SeekFile(mod, 0, kSeekBegin) || ReadBytes(mod, tag, 4) != 4 ||
        std::memcmp(tag, mod::kTagMDLS, 4) != 0) {
        report.Error("Error: %s is not a MOD file: it does not begin with MDLS.\n",
                     mod.name.c_str());
        return false;
    }
    if (meshCount == 0) {
        report.Error("Error: %s holds no mesh: the mesh count of its header is 0.\n",
                     mod.name.c_str());
        return false;
    }
    return true;
}

// An import that keeps the mesh count: the mesh is one the count covers and the file holds
// every mesh counted, so that the count kept agrees with the meshes. False after a message.
bool meshCounted(Report& report, File& mod, std::uint32_t meshNumber) {
    std::uint8_t meshCount = 0;
    if (!SeekFile(mod, mod::kMeshCountOffset, kSeekBegin) || !ReadU8(mod, meshCount)) {
        report.Error(
            "Error: %s holds %u bytes, too few for a MOD file header.  Unable to proceed with "
            "import.\n",
            mod.name.c_str(), GetFileSize(mod));
        return false;
    }
    if (!looksLikeMod(report, mod, meshCount)) return false;
    if (meshNumber > meshCount) {
        report.Error(
            "Error: %s has %u mesh%s (the mesh count of its header): there is no mesh %u to "
            "import into.\n",
            mod.name.c_str(), meshCount, meshCount == 1 ? "" : "es", meshNumber);
        return false;
    }
    int held = 0;
    while (held < meshCount &&
           FindSection(report, held == 0 ? kFromStart : kFromCurrent, 1, mod, mod::kTagMOD0))
        ++held;
    if (held < meshCount) {
        report.Error("Error: %s has a mesh count of %u, but holds %d MOD0 section%s.  Unable to "
                     "proceed with import.\n",
                     mod.name.c_str(), meshCount, held, held == 1 ? "" : "s");
        return false;
    }
    return true;
}

// The command line's words for what the menu notes while reading an .lwo, said only where
// it matters: texture coordinates without images, or images without coordinates. (An
// OBJ's or a glTF's reading notes its own.)
void warnOfMissingTextures(Report& report, SourceFormat format, const std::string& name,
                           const ModelInfo& info) {
    if (format->notesOwnTextures) return;
    if (info.hasUV != 0 && info.nImages == 0)
        report.Warning(
            "%s has texture coordinates but names no image (no UVIM section): every material is "
            "untextured.\n",
            name.c_str());
    if (info.hasUV == 0 && info.nImages > 0)
        report.Warning(
            "%s names images but has no texture coordinates (no UVCV section): the textures will not "
            "show.\n",
            name.c_str());
}

// The tags at points that the import moved: each is named, and moved with its point when
// asked. A tag stands at its point's place with z as LightWave has it (VTXS negates it).
void followMovedPoints(Report& report, const WorkingModel& wm, File& mod,
                       const std::vector<PlacedTag>& tags, const Mesh& before, bool move) {
    for (const PlacedTag& tag : tags) {
        if (tag.point == kNoMeshPoint || tag.point >= wm.pvertices.size()) continue;
        const Vertex& was = before.points[tag.point];
        const Vertex& now = wm.pvertices[tag.point];
        if (std::memcmp(&was, &now, sizeof was) == 0) continue;
        if (move) {
            SeekFile(mod, tag.recordAt, kSeekBegin);
            WriteF32LE(mod, now.x);
            WriteF32LE(mod, now.y);
            WriteF32LE(mod, -now.z);
        }
        report.Warning("%s: the point %u of the tag %s moved; %s\n", mod.name.c_str(), tag.point,
                       tag.name.c_str(),
                       move ? "the tag moved with it (--keep-tags leaves it where it was)"
                            : "the tag stays where it was, as --keep-tags asks");
    }
}

// ---- a new model's textures --------------------------------------------------------------

// The bytes of the texture files one job holds until they are written: beyond this the job
// is refused rather than the memory exhausted (50 textures and their maps of 1024 x 1024
// take 300 MiB as 24-bit BMP).
constexpr std::uint64_t kMaxTextureBytes = std::uint64_t{1} << 30;

// The texture names of a new model, as its string pool holds them: NULL, which marks the
// untextured, and an empty name are none.
std::vector<std::string> textureNames(const ModelInfo& info) {
    std::vector<std::string> names;
    for (std::uint32_t d = 0; d < info.nImages && d < static_cast<std::uint32_t>(kMaxImages); ++d) {
        const int length = std::clamp(info.imageInfo[d].nameLength, 0, kImageNameBytes);
        std::string name(info.imageNames[d], static_cast<std::size_t>(length));
        if (!name.empty() && name != "NULL") names.push_back(std::move(name));
    }
    return names;
}

// The images to write for each texture of a new model: those its source carries or names,
// else the texture's files beside the source as the texture room finds them (an .lwo names
// its images by their names; so may a glTF image). A texture of neither is listed in missing.
std::vector<TextureImage> texturesToWrite(const std::vector<std::string>& names,
                                          const std::vector<TextureImage>& images,
                                          const std::string& sourceName,
                                          std::vector<std::string>& missing) {
    std::vector<TextureImage> wanted;
    const std::vector<std::string> beside = texture::TextureFolders(sourceName, {});
    for (const std::string& name : names) {
        bool named = false;
        for (const TextureImage& image : images) {
            if (image.texture != name) continue;
            wanted.push_back(image);
            named = named || !image.glow;
        }
        if (named) continue;
        const texture::TextureFiles files = texture::FindTextureFiles(name, beside);
        if (!files.image) {
            missing.push_back(name);
            continue;
        }
        wanted.push_back({name, false, files.image->path, {}, files.image->path});
        if (files.glow) wanted.push_back({name, true, files.glow->path, {}, files.glow->path});
    }
    return wanted;
}

// The pixels of an image that a source names or carries; none after a warning. A file named
// with backslashes is looked for with them as separators, then by its name alone beside the
// file that names it, as an MTL written on another machine names it.
std::optional<texture::Image> sourcePixels(Report& report, const TextureImage& image) {
    if (image.path.empty()) {
        const std::vector<std::uint8_t>& b = image.bytes;
        if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
            report.Warning("%s is a JPEG image, which keelwright does not read; give the "
                           "texture as PNG.\n",
                           image.item.c_str());
            return std::nullopt;
        }
        return texture::DecodeImage(report, image.item, b);
    }
    auto there = [](const std::string& path) {
        std::error_code failed;
        const std::u8string text(path.begin(), path.end());
        return std::filesystem::exists(std::filesystem::path(text), failed);
    };
    std::string path = image.path;
    const std::size_t folder = NameStart(path);
    std::string slashed = path;
    std::replace(slashed.begin() + static_cast<std::ptrdiff_t>(folder), slashed.end(), '\\', '/');
    const std::size_t named = path.find_last_of("/\\");
    if (!there(path) && there(slashed))
        path = slashed;
    else if (!there(path) && named != std::string::npos && named + 1 > folder)
        path = path.substr(0, folder) + path.substr(named + 1);
    return texture::ReadImage(report, path);
}

// Whether the image file at path holds pixels, as the game's 24-bit file would.
bool holdsPixels(const std::string& path, const texture::Image& pixels) {
    Report quiet;
    const std::optional<texture::Image> held = texture::ReadImage(quiet, path);
    if (!held || held->width != pixels.width || held->height != pixels.height) return false;
    for (std::size_t k = 0; k < held->rgba.size(); k += 4)
        if (std::memcmp(held->rgba.data() + k, pixels.rgba.data() + k, 3) != 0) return false;
    return true;
}

// create --write-textures: the texture files of the new model, created into files (written
// with the .mod, or not at all). False after an error when one of them cannot be made: a
// texture without an image, or an image that cannot be read, refuses the job, since the
// model would not look as asked.
bool makeTextureFiles(Report& report, const CreateParams& params, const ModelInfo& info,
                      const std::vector<TextureImage>& images, std::vector<FilePtr>& files) {
    const std::string modFolder = FolderOf(params.modName);
    const std::vector<std::string> besideMod{modFolder};
    std::vector<std::string> missing;
    const std::vector<TextureImage> wanted =
        texturesToWrite(textureNames(info), images, params.sourceName, missing);
    bool ok = true;
    for (const std::string& name : missing) {
        if (texture::FindTexture(name, besideMod)) continue; // the game's file is there already
        report.Error("Error: %s: the texture %s has no image: the file names none, and no %s.bmp, "
                     ".tga or .png lies beside it; nothing is written (without --write-textures "
                     "the model is created alone).\n",
                     params.sourceName.c_str(), name.c_str(), name.c_str());
        ok = false;
    }
    const char* extension = texture::FormatExtension(params.textureFormat);
    std::vector<std::string> planned; // each file's name in lower case: one file per name
    std::uint64_t held = 0;
    for (const TextureImage& t : wanted) {
        const std::string name = t.glow ? texture::GlowName(t.texture) : t.texture;
        const std::string path = InFolder(modFolder, name + extension);
        if (std::find(planned.begin(), planned.end(), LowerCase(path)) != planned.end()) {
            report.Error("Error: %s: %s would be the file of two textures (a texture NAMEi and "
                         "the self-illumination map of NAME); nothing is written.\n",
                         t.item.c_str(), path.c_str());
            ok = false;
            continue;
        }
        planned.push_back(LowerCase(path));
        const std::optional<texture::Image> pixels = sourcePixels(report, t);
        if (!pixels) {
            report.Error("Error: %s: the %s of the texture %s cannot be read; nothing is written "
                         "(without --write-textures the model is created alone).\n",
                         t.item.c_str(), t.glow ? "self-illumination map" : "image",
                         t.texture.c_str());
            ok = false;
            continue;
        }
        if (t.glow && name.size() > static_cast<std::size_t>(kImageNameBytes))
            report.WarningOf(path,
                             "the name %s has %zu characters, more than the game's %d: a texture "
                             "with a self-illumination map has a name of at most %d.\n",
                             name.c_str(), name.size(), kImageNameBytes, kImageNameBytes - 1);
        // The file already there holds what would be written (it may be the very image that
        // was read): it is the game's file as it is.
        if (somethingAt(path) && holdsPixels(path, *pixels)) {
            report.Say("%s already holds the texture's pixels; it is left as it is.\n",
                       path.c_str());
            continue;
        }
        if (wouldClobber(report, params.strict, path)) {
            ok = false;
            continue;
        }
        std::vector<std::uint8_t> bytes = texture::Encode(*pixels, params.textureFormat);
        held += bytes.size();
        if (held > kMaxTextureBytes) {
            report.Error("Error: the texture files would hold more than %llu bytes; nothing is "
                         "written.\n",
                         static_cast<unsigned long long>(kMaxTextureBytes));
            return false;
        }
        FilePtr file = CreateNewFile(report, path, Share::Read);
        if (!file) {
            cannotOpen(report, path, "", "create");
            return false;
        }
        WriteBlock(*file, ByteBlock(bytes.begin(), bytes.end()));
        // The game finds a texture's file as the room does: another one found first wins.
        const std::optional<texture::Found> first = texture::FindTexture(name, besideMod);
        if (first && LowerCase(first->path) != LowerCase(path))
            report.Warning("%s lies beside %s and is found before %s, which is written all the "
                           "same.\n",
                           first->path.c_str(), params.modName.c_str(), path.c_str());
        files.push_back(std::move(file));
    }
    return ok;
}

// create without --write-textures: each texture (and each self-illumination map that the
// source names) that has no file beside the new model is warned of.
void warnOfTexturesNotBeside(Report& report, const CreateParams& params, const ModelInfo& info,
                             const std::vector<TextureImage>& images) {
    const std::vector<std::string> besideMod{FolderOf(params.modName)};
    for (const std::string& name : textureNames(info)) {
        std::vector<std::string> wanted{name};
        for (const TextureImage& image : images)
            if (image.texture == name && image.glow) wanted.push_back(texture::GlowName(name));
        for (const std::string& file : wanted)
            if (!texture::FindTexture(file, besideMod))
                report.WarningOf(params.modName,
                                 "the texture %s has no file beside it (%s.bmp, .tga or .png); "
                                 "--write-textures writes the images that %s carries or names.\n",
                                 file.c_str(), file.c_str(), params.sourceName.c_str());
    }
}

// ---- a new model over one with tags ------------------------------------------------------

// The old names a warning lists; it counts the rest.
constexpr std::size_t kMaxLostNamesSaid = 10;

// create over a .mod that named its tagged points, with nothing to name the new one's: the
// old names are warned of, and how to give them again. The old file is only read, and is
// passed over quietly when it cannot be.
void warnOfLostNames(Report& report, const CreateParams& params, const SourceRead& read,
                     const TagPoints& tags) {
    if (params.namer != nullptr || !read.tags.empty()) return;
    Report quiet;
    const FilePtr old = OpenInputFile(quiet, params.modName, Share::Read);
    if (!old) return;
    const examine::ModTaggedPoints found =
        examine::ExamineMod(old->name, old->bytes).facts.taggedPoints;
    std::vector<std::string> names;
    for (const auto* list : {&found.hardpoints, &found.damagePoints, &found.others})
        for (const examine::ModTaggedPoint& p : *list)
            names.push_back(*p.name);
    // A pivot's whole name, as info and the exports show it.
    for (const examine::ModTaggedPoint& p : found.pivots)
        names.push_back(MakeTagName({TagKind::Pivot, p.number, 0, p.designation}, TagForm::Shown));
    if (names.empty()) return;
    std::string list;
    for (std::size_t k = 0; k < names.size() && k < kMaxLostNamesSaid; ++k)
        list += (k == 0 ? "" : ", ") + ShownText(names[k]);
    if (names.size() > kMaxLostNamesSaid)
        list += " and " + std::to_string(names.size() - kMaxLostNamesSaid) + " more";
    const std::string points =
        tags.nTagPoints == 0
            ? "the new one has no point that no polygon uses to carry them"
            : "nothing names the " + std::to_string(tags.nTagPoints) +
                  (tags.nTagPoints == 1 ? " point" : " points") +
                  " of the new one that no polygon uses, which are written without names";
    report.Warning("%s: the model it replaces names %zu tagged point%s (%s); %s. Give the names "
                   "with --tags FILE (keelwright info of a copy of the old model shows where "
                   "each stood).\n",
                   params.modName.c_str(), names.size(), names.size() == 1 ? "" : "s", list.c_str(),
                   points.c_str());
}

} // namespace

std::string MeshFileBase(const ModToLwoParams& params, int mesh) {
    const std::string& base = params.meshBase;
    const bool endsInDigit =
        !base.empty() && std::isdigit(static_cast<unsigned char>(base.back())) != 0;
    return base + (params.numberApart && endsInDigit ? "_" : "") + std::to_string(mesh);
}

// ---- folders
// -------------------------------------------------------------------------------------

bool MakeFolders(Report& report, const std::string& dir, std::vector<std::string>& made) {
    // A network name (//server/share) is no folder to make: its first two names are passed.
    std::size_t from = 0;
    if (dir.size() > 1 && IsSeparator(dir[0]) && IsSeparator(dir[1])) {
        int names = 0;
        for (from = 2; from < dir.size() && names < 2; ++from)
            if (IsSeparator(dir[from]) && !IsSeparator(dir[from - 1])) ++names;
    }
    for (std::size_t end = from; end <= dir.size(); ++end) {
        if (end < dir.size() && !IsSeparator(dir[end])) continue;
        if (end < dir.size() && dir[end] == ':') continue;   // a drive, on Windows
        if (end == 0 || IsSeparator(dir[end - 1])) continue; // a root
        const std::string folder = dir.substr(0, end);
        if (platform::IsFolder(folder)) continue;
        if (!platform::MakeFolder(folder)) {
            const std::string why = platform::LastErrorText();
            if (folder == dir)
                report.Error("Error: Could not make the folder %s: %s", folder.c_str(),
                             why.c_str());
            else
                report.Error("Error: Could not make the folder %s for %s: %s", folder.c_str(),
                             dir.c_str(), why.c_str());
            return false;
        }
        report.Say("Made the folder %s.\n", folder.c_str());
        made.push_back(folder);
    }
    return true;
}

void RemoveMadeFolders(const std::vector<std::string>& made) {
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
        platform::RemoveEmptyFolder(*folder);
}

// ---- MOD to LWO ---------------------------------------------------------------------------------

JobResult ModToLwo(Report& report, Session& session, Edition edition,
                   const ModToLwoParams& params) {
    JobResult result;
    const std::string& modName = params.modName;
    FilePtr modFile = OpenInputFile(report, modName, Share::Read);
    if (!modFile) {
        cannotOpen(report, modName, "  Terminating conversion.");
        return result;
    }
    report.Say("Successfully Opened %s.\n", modName.c_str());
    const formats::Format& format = *params.meshFormat;

    std::uint8_t meshCount = 0;
    if (!SeekFile(*modFile, mod::kMeshCountOffset, kSeekBegin) || !ReadU8(*modFile, meshCount)) {
        report.Error("Error: %s holds %u bytes, too few for a MOD file header.  Terminating "
                     "conversion.\n",
                     modName.c_str(), GetFileSize(*modFile));
        return result;
    }
    session.meshCount = meshCount;
    if (params.strict.failOnError && !looksLikeMod(report, *modFile, meshCount)) return result;

    // An OBJ mesh comes with its MTL file of materials, a .gltf with its .bin of buffers.
    FilePtr meshFiles[kMaxMeshFiles], materialFiles[kMaxMeshFiles];
    const char* meshExtension = format.extension;
    const char* companionExtension = format.companion;
    auto create = [&report, &params](FilePtr& file, const std::string& name) {
        if (wouldClobber(report, params.strict, name)) return false;
        file = CreateNewFile(report, name, Share::Read);
        if (!file) {
            cannotOpen(report, name, "  Terminating conversion.", "create");
            return false; // the mesh files created so far are dropped
        }
        report.Say("Successfully Opened %s.\n", name.c_str());
        return true;
    };
    for (int i = 0; i < session.meshCount && i < kMaxMeshFiles; ++i) {
        std::string meshName = MeshFileBase(params, i + 1);
        if (!create(meshFiles[i], meshName + meshExtension)) return result;
        if (companionExtension && !create(materialFiles[i], meshName + companionExtension))
            return result;
    }

    // The PNGs beside a .gltf are the job's files too, created as their textures are met.
    std::vector<FilePtr> textureFiles;
    std::optional<texture::ExportTextures> textures;
    if (format.textures != texture::TextureUse::None)
        textures.emplace(format.textures, modName,
                         texture::TextureFolders(modName, params.textureFolders),
                         FolderOf(params.meshBase),
                         [&](Report&, const std::string& name, std::vector<std::uint8_t> bytes) {
                             FilePtr& file = textureFiles.emplace_back();
                             if (!create(file, name)) FailJob();
                             WriteBlock(*file, ByteBlock(bytes.begin(), bytes.end()));
                         });

    if (edition == Edition::Current) {
        if (params.oneSurface) {
            session.oneSurface = *params.oneSurface;
        } else {
            if (!params.ask) return missingAnswer(report, "whether each mesh is one surface");
            params.ask->OneSurface(session.oneSurface);
        }
    }

    result.completed = true;
    const int meshesWritten = std::min(session.meshCount, kMaxMeshFiles);
    try {
        // The LightWave writing goes on past a damaged mesh, as the menu always has: the
        // command line first reads every mesh as the OBJ export does, which refuses it.
        if (format.exportGoesOnPastDamage && params.strict.failOnError)
            for (int i = 0; i < meshesWritten; ++i)
                CheckModMesh(report, *modFile, i + 1, session.oneSurface != 0);
        // The earlier edition never asks, and writes one surface per material.
        const std::int32_t oneSurface = edition == Edition::Current ? session.oneSurface : 0;
        for (int i = 0; i < meshesWritten; ++i)
            if (!format.exportMesh(
                    report, {session.wm, i + 1, *modFile, *meshFiles[i], materialFiles[i].get(),
                             leafName(MeshFileBase(params, i + 1)), oneSurface,
                             i + 1 == meshesWritten, textures ? &*textures : nullptr}))
                return JobResult{};
    } catch (const JobFailed&) {
        return JobResult{};
    }
    if (params.strict.failOnError && report.Errors() != 0) return JobResult{};
    if (session.meshCount > kMaxMeshFiles) {
        report.Error("Error:  Program not capable of handling more than three meshes.  "
                     "Terminating conversion.\n");
        if (!params.keepFirstThree) return JobResult{}; // nothing of the model is written
        result.completed = false;                       // the three meshes written are kept
    }
    std::vector<File*> files = {meshFiles[0].get(), materialFiles[0].get(),
                                meshFiles[1].get(), materialFiles[1].get(),
                                meshFiles[2].get(), materialFiles[2].get()};
    for (const FilePtr& file : textureFiles)
        files.push_back(file.get());
    files.push_back(modFile.get());
    closeAndReport(report, result, files);
    return result;
}

// ---- Import
// ----------------------------------------------------------------------------------------

JobResult Import(Report& report, Session& session, Edition edition, const ImportParams& params) {
    JobResult result;
    const std::string& lwoName = params.sourceName;
    FilePtr lwoFile = OpenInputFile(report, lwoName, Share::Read, InputAccess::AsIfWritten);
    if (!lwoFile) {
        cannotOpen(report, lwoName, "  Terminating import.");
        return result;
    }
    report.Say("Successfully Opened %s.\n", lwoName.c_str());

    std::string modName;
    if (params.modName) {
        modName = *params.modName;
    } else {
        if (!params.ask) return missingAnswer(report, "the .mod to import into");
        modName = params.ask->ModName() + ".mod";
    }
    FilePtr modFile = OpenUpdateFile(report, modName, Share::Read);
    if (!modFile) {
        cannotOpen(report, modName, "  Terminating import.");
        return result;
    }
    report.Say("Successfully Opened %s.\n", modName.c_str());

    WorkingModel& wm = session.wm;
    WorkingModelRelease release(wm);
    ModelInfo& info = session.info;
    const std::uint32_t meshNumber = params.meshNumber;
    if (params.keepMeshCount && !meshCounted(report, *modFile, meshNumber)) return result;
    const bool meshRead = params.sourceFormat->readsModMesh;
    SourceRead read; // its modMesh, the mesh before the import, is for the tags
    if (!readSource(report, wm, *lwoFile, info,
                    {params.sourceFormat, edition, modFile.get(), static_cast<int>(meshNumber),
                     params.strict},
                    read)) {
        if (report.MustEnd()) return result;
        if (report.MenuWords()) report.Say("Storeing Properties Failed.\n");
        return result;
    }
    // Looked at only when the object is damaged: a model that check already rejected is
    // imported into as it always was.
    const Problems& lwoProblems = read.sourceProblems;
    Mesh& before = read.modMesh;
    const bool modWasWhole =
        lwoProblems.empty() || formats::Named("mod")->examine(report, *modFile).problems.empty();
    try {
        std::vector<PlacedTag> tags;
        if (params.tellMovedTags) {
            if (!meshRead)
                before = ReadModMesh(report, *modFile, static_cast<int>(meshNumber),
                                     "Unable to proceed with import.");
            tags = PlaceModTags(report, *modFile, before);
        }
        std::uint32_t meshAt = 0;
        if (!ImportVertices(report, wm, *modFile, info.nVertices, meshNumber, &meshAt)) {
            if (!report.MustEnd()) report.Say("Import Failed.\n");
            return result;
        }
        report.Say("Import Completed.\n");
        followMovedPoints(report, wm, *modFile, tags, before, params.moveTags);
        // The points imported are the .mod's own: their normals are those of that space.
        CalcFaceNormals(report, wm, *modFile, info.nPolys,
                        edition == Edition::Current ? FaceNormals::FromMod : FaceNormals::Early,
                        meshAt);
        CalcVertexNormals(report, wm, *modFile, info.nPolys, info.nVertices, meshAt);
        if (!params.keepMeshCount) {
            // Only the first mesh was imported: the model now has one.
            SeekFile(*modFile, mod::kMeshCountOffset, kSeekBegin);
            WriteU8(*modFile, 1);
        }
    } catch (const JobFailed&) {
        report.Say("Import Failed.\n");
        return result;
    }
    if (params.strict.failOnError && report.Errors() != 0) return result;
    // A damaged object that the menu's reading takes all the same: the model is left as it
    // was when what the import made of it would not pass check.
    if (!lwoProblems.empty() && modWasWhole &&
        !madeModelPasses(report, *modFile, lwoName, lwoProblems,
                         ".  Unable to proceed with import."))
        return result;
    result.completed = true;
    closeAndReport(report, result, {lwoFile.get(), modFile.get()});
    return result;
}

// ---- Create New Model
// -----------------------------------------------------------------------------

namespace {

// A mesh of a new model after the first: its working model and what its reading found.
struct MoreMesh {
    std::string source;
    WorkingModel wm;
    ModelInfo info;
    std::uint32_t at = 0; // where its first POLY begins in the new .mod
};

// The texture name of surface s of info, as its string pool holds it; empty for none.
std::string surfaceTexture(const ModelInfo& info, std::uint32_t s) {
    if (info.surfTexture[s] == info.nullTexture) return {};
    std::uint32_t offset = 1;
    for (std::uint32_t d = 0; d < info.nImages && d < static_cast<std::uint32_t>(kMaxImages); ++d) {
        const int length = std::clamp(info.imageInfo[d].nameLength, 0, kImageNameBytes);
        if (offset == info.surfTexture[s])
            return std::string(info.imageNames[d], static_cast<std::size_t>(length));
        offset += static_cast<std::uint32_t>(length) + 1;
    }
    return {};
}

// Gives the polygons of a further mesh the model's materials: a material that the model
// has already, the same in all that the .mod keeps of it (texture, colour, shading), is
// shared; another is added after the model's. False after a message when the model would
// have more than a .mod holds.
bool shareMaterials(Report& report, ModelInfo& model, MoreMesh& mesh) {
    std::uint32_t to[kMaxSurfaces] = {};
    const std::uint32_t surfaces =
        std::min(mesh.info.nSurfaces, static_cast<std::uint32_t>(kMaxSurfaces));
    for (std::uint32_t s = 0; s < surfaces; ++s) {
        const std::string texture = surfaceTexture(mesh.info, s);
        std::uint32_t m = 0;
        for (; m < model.nSurfaces && m < static_cast<std::uint32_t>(kMaxSurfaces); ++m)
            if (model.surfFlags[m] == mesh.info.surfFlags[s] &&
                model.surfColors[m] == mesh.info.surfColors[s] &&
                surfaceTexture(model, m) == texture)
                break;
        if (m == model.nSurfaces || m == static_cast<std::uint32_t>(kMaxSurfaces)) {
            if (m == static_cast<std::uint32_t>(kMaxSurfaces)) {
                report.Error("Error: %s brings the model's materials past %d, the most a MOD "
                             "file holds.  The model is not created.\n",
                             mesh.source.c_str(), kMaxSurfaces);
                return false;
            }
            model.surfFlags[m] = mesh.info.surfFlags[s];
            model.surfColors[m] = mesh.info.surfColors[s];
            if (texture.empty())
                model.surfTexture[m] = model.nullTexture;
            else
                RecordImageName(model, m, texture);
            ++model.nSurfaces;
        }
        to[s] = m;
    }
    for (PolyRecord poly : mesh.wm.ppolys) {
        const std::int32_t surface = poly.surface();
        if (surface >= 1 && static_cast<std::uint32_t>(surface) <= surfaces)
            poly.surface() = static_cast<std::int32_t>(to[surface - 1] + 1);
    }
    return true;
}

// Passes on what a further level's reading of a file says, but the warnings: the reading
// of its first level gave them already.
class WarnedAlready : public Listener {
  public:
    explicit WarnedAlready(Report& to) : to_(to) {}
    void Heard(const Diagnostic& d) override {
        if (d.severity != Severity::Warning) to_.Add(d);
    }

  private:
    Report& to_;
};

// The levels after the first that a source's mesh objects name, in order.
std::vector<int> furtherLevels(std::uint32_t levels) {
    std::vector<int> more;
    for (int level = 2; level <= kMaxMeshes; ++level)
        if (levels & (1u << level)) more.push_back(level);
    return more;
}

} // namespace

JobResult CreateNewModel(Report& report, Session& session, const CreateParams& params) {
    JobResult result;
    const std::string& lwoName = params.sourceName;
    FilePtr lwoFile = OpenInputFile(report, lwoName, Share::ReadWrite, InputAccess::AsIfWritten);
    if (!lwoFile) {
        cannotOpen(report, lwoName, "");
        report.End(1);
        return result;
    }
    report.Say("Successfully Opened %s.\n", lwoName.c_str());
    const std::string& modName = params.modName;
    if (wouldClobber(report, params.strict, modName)) return result;
    FilePtr modFile = CreateNewFile(report, modName, Share::Read);
    if (!modFile) {
        cannotOpen(report, modName, "  Terminating import.", "create");
        report.End(1);
        return result;
    }
    report.Say("Successfully Opened %s.\n", modName.c_str());

    WorkingModel& wm = session.wm;
    WorkingModelRelease release(wm);
    ModelInfo& info = session.info;
    TagPoints& tags = session.tags;
    // What each mesh's reading must give: polygons that name its surfaces, at least one
    // polygon (the menu writes a model of points alone), and no more than a mesh holds.
    auto meshFits = [&](const WorkingModel& w, const ModelInfo& i, SourceFormat format,
                        const std::string& name) {
        if (format->checkNewModel && !format->checkNewModel(report, w, name, i)) return false;
        if (params.strict.failOnError && i.nPolys == 0) {
            report.Error("Error: %s has no polygon; a model needs at least one.  The model is "
                         "not created.\n",
                         name.c_str());
            return false;
        }
        if (!report.MenuWords()) warnOfMissingTextures(report, format, name, i);
        if (i.nVertices > kMaxModelCount || i.nPolys > kMaxModelCount) {
            report.Error("ERROR: %s has %u points and %u polygons; a MOD file holds at most %u of "
                         "each.  The model is not created.\n",
                         name.c_str(), i.nVertices, i.nPolys, kMaxModelCount);
            return false;
        }
        return true;
    };
    // Its tags, a glTF's empties or an OBJ's comments, are named after the tags file's.
    SourceRead read;
    if (!readSource(report, wm, *lwoFile, info,
                    {params.sourceFormat, Edition::Current, nullptr, 1, params.strict, 1}, read)) {
        if (report.MustEnd()) return result;
        if (report.MenuWords()) report.Say("Storeing Properties Failed.\n");
        return result;
    }
    if (!meshFits(wm, info, params.sourceFormat, lwoName)) return result;

    // The meshes after the first: the first source's further levels, then each further
    // source's levels, each read from the file opened anew (a reading gives its bytes back).
    std::vector<std::unique_ptr<MoreMesh>> more;
    std::vector<FilePtr> moreFiles;
    std::vector<TextureImage> images = std::move(read.images);
    std::vector<std::pair<MeshSource, int>> toRead;
    for (int level : furtherLevels(read.levels))
        toRead.push_back({{lwoName, params.sourceFormat}, level});
    for (const MeshSource& source : params.moreSources)
        toRead.push_back({source, 1});
    for (std::size_t k = 0; k < toRead.size(); ++k) {
        const auto [source, level] = toRead[k]; // a copy: the list grows below
        if (1 + more.size() == static_cast<std::size_t>(kMaxMeshes)) {
            report.Error("Error: %s gives a mesh past the %d that a MOD file holds (the first "
                         "the nearest).  The model is not created.\n",
                         source.name.c_str(), kMaxMeshes);
            return result;
        }
        FilePtr& file = moreFiles.emplace_back(
            OpenInputFile(report, source.name, Share::ReadWrite, InputAccess::AsIfWritten));
        if (!file) {
            cannotOpen(report, source.name, "");
            return result;
        }
        MoreMesh& mesh = *more.emplace_back(std::make_unique<MoreMesh>());
        mesh.source =
            level > 1 ? source.name + " (level " + std::to_string(level) + ")" : source.name;
        SourceRead further;
        WarnedAlready warned(report);
        Report levelReport(&warned);
        if (!readSource(level > 1 ? levelReport : report, mesh.wm, *file, mesh.info,
                        {source.format, Edition::Current, nullptr, 1, params.strict, level, false},
                        further))
            return result;
        if (!further.tags.empty())
            report.Warning("%s: its %zu tagged points are left out; a model's tagged points are "
                           "its first source's.\n",
                           mesh.source.c_str(), further.tags.size());
        if (!meshFits(mesh.wm, mesh.info, source.format, mesh.source)) return result;
        if (!shareMaterials(report, info, mesh)) return result;
        images.insert(images.end(), further.images.begin(), further.images.end());
        // A further source's own levels follow it.
        if (level == 1) {
            std::size_t at = k + 1;
            for (int next : furtherLevels(further.levels))
                toRead.insert(toRead.begin() + static_cast<std::ptrdiff_t>(at++), {source, next});
        }
    }

    const formats::Format& format = *params.sourceFormat;
    std::unique_ptr<PointNamer> fileNamer =
        format.namer ? format.namer(read.tags, params.namer, lwoName) : nullptr;
    try {
        float radius = 0.0f;
        if (params.radius) {
            radius = *params.radius;
        } else if (params.ask) {
            radius = params.ask->Radius();
        } else {
            return missingAnswer(report, "the radius of the model");
        }
        NEWMDLS_Section(report, static_cast<std::uint32_t>(1 + more.size()), *modFile, radius);
        NEWSTRS_Section(report, wm, *modFile, info.imageNames, info.imageInfo, info.stringsSize,
                        tags.tagPointIds, info.nImages, info.nVertices, info.nPolys,
                        tags.tagPointCoords, tags.nTagPoints,
                        fileNamer ? fileNamer.get() : params.namer);
        NEWMATS_Section(report, *modFile, static_cast<std::int32_t>(info.nSurfaces),
                        static_cast<std::int32_t>(info.nullTexture), info.surfFlags,
                        info.surfColors, info.surfTexture);
        NEWPNTS_Section(report, *modFile, tags.nTagPoints, tags.tagPointIds, tags.tagPointCoords);
        // Each mesh's POLY sections are searched for from its first: a texture's name in the
        // strings, or a point's bytes, may spell the tag.
        const std::uint32_t firstPolyAt =
            NEWMOD0_Section(report, wm, *modFile, info.nVertices, info.nPolys, info.hasUV);
        for (const std::unique_ptr<MoreMesh>& mesh : more) {
            SeekFile(*modFile, GetFileSize(*modFile), kSeekBegin); // the writer left it inside
            mesh->at = NEWMOD0_Section(report, mesh->wm, *modFile, mesh->info.nVertices,
                                       mesh->info.nPolys, mesh->info.hasUV);
        }
        WriteTotalSize(report, *modFile);
        CalcFaceNormals(report, wm, *modFile, info.nPolys, FaceNormals::FromLightWave, firstPolyAt);
        CalcVertexNormals(report, wm, *modFile, info.nPolys, info.nVertices, firstPolyAt);
        for (const std::unique_ptr<MoreMesh>& mesh : more) {
            CalcFaceNormals(report, mesh->wm, *modFile, mesh->info.nPolys,
                            FaceNormals::FromLightWave, mesh->at);
            CalcVertexNormals(report, mesh->wm, *modFile, mesh->info.nPolys, mesh->info.nVertices,
                              mesh->at);
        }
    } catch (const JobFailed&) {
        return result;
    }
    // The model is written: its arrays go back before check reads it again.
    ReleaseWorkingModel(wm);
    for (const std::unique_ptr<MoreMesh>& mesh : more)
        ReleaseWorkingModel(mesh->wm);
    if (params.strict.failOnError && report.Errors() != 0) return result;
    if (!madeModelPasses(report, *modFile, lwoName, read.sourceProblems,
                         ".  The model is not created."))
        return result;
    std::vector<FilePtr> textures;
    if (params.writeTextures) {
        if (!makeTextureFiles(report, params, info, images, textures)) return result;
        if (params.strict.failOnError && report.Errors() != 0) return result;
    } else if (params.warnOfTextures) {
        warnOfTexturesNotBeside(report, params, info, images);
    }
    if (params.warnOfLostNames) warnOfLostNames(report, params, read, tags);
    result.completed = true;
    std::vector<File*> files{lwoFile.get()};
    for (const FilePtr& f : moreFiles)
        files.push_back(f.get());
    files.push_back(modFile.get());
    for (const FilePtr& t : textures)
        files.push_back(t.get());
    closeAndReport(report, result, files);
    return result;
}

} // namespace kw

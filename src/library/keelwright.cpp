// The library's calls: each one a job of its own, with the command line's rules (a job that
// reported an error writes nothing, and a question is never asked).
#include "keelwright/keelwright.h"

#include "examine/examine.h"
#include "fileio/fileio.h"
#include "fileio/paths.h"
#include "formats/formats.h"
#include "jobs/jobs.h"
#include "modfile/modfile.h"
#include "render/render.h"

#include <memory>
#include <utility>

namespace kw {

namespace {

// A file's positions are 32-bit, as the file layer refuses a larger file on the disk.
constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFull;

// The row of a file's format, or null after an error naming the file.
const formats::Format* formatOf(Report& report, const std::string& path) {
    const formats::Format* format = formats::OfExtension(LowerExtension(path));
    if (format == nullptr)
        report.Error("Error: %s is not %s file.\n", path.c_str(),
                     formats::Extensions(formats::Rows::All, true).c_str());
    return format;
}

// Adds to formatOf's test that the row must be a model's. An unknown extension has been reported
// there and another known format is reported here, so a null always comes with exactly one error
// and the caller can simply return.
const formats::Format* modelFormat(Report& report, const std::string& path) {
    const formats::Format* format = formatOf(report, path);
    if (format != nullptr && !format->model) {
        report.Error("Error: %s is not a .mod file.\n", path.c_str());
        return nullptr;
    }
    return format;
}

// Tests what the row can do and not the extension itself: a format without a load function cannot
// be a source, though formatOf knows it. As with modelFormat, null means that the error has been
// told.
const formats::Format* sourceFormat(Report& report, const std::string& path) {
    const formats::Format* format = formatOf(report, path);
    if (format != nullptr && format->load == nullptr) {
        report.Error("Error: %s is not %s file.\n", path.c_str(),
                     formats::Extensions(formats::Rows::Sources, true).c_str());
        return nullptr;
    }
    return format;
}

// A job whose report holds the menus' ending did not complete.
JobResult settled(const Report& report, JobResult result) {
    // Can only take completed away: a job that failed by itself stays failed even when the report
    // does not have to end, and the rest of the result passes through as it came.
    if (report.MustEnd()) result.completed = false;
    return result;
}

} // namespace

std::optional<Model> ReadModel(Report& report, const std::string& path) {
    // The format is settled from the extension before the file is opened, so a name of an unknown
    // kind is refused without an open.
    const formats::Format* format = formatOf(report, path);
    if (format == nullptr) return std::nullopt;
    FilePtr file = OpenInputFile(report, path, Share::Read);
    if (!file) {
        // The text stops after the colon with no line end; ReportLastError has to follow directly
        // to complete it with the reason.
        report.Error("Error: Could not open %s: ", path.c_str());
        ReportLastError(report);
        return std::nullopt;
    }
    return format->read(report, *file);
}

// The name picks the format by its extension and stands in the messages; no file of that name is
// opened here.
std::optional<Model> ReadModel(Report& report, const std::string& name,
                               std::span<const std::uint8_t> bytes) {
    const formats::Format* format = formatOf(report, name);
    if (format == nullptr) return std::nullopt;
    // Tested before the copy below, so that too large a span is refused before memory is taken for
    // it. The limit itself passes: 0xFFFFFFFF bytes are accepted, one more is not.
    if (bytes.size() > kMaxFileBytes) {
        report.Error("Error: %s holds %zu bytes; a file may hold at most %llu.\n", name.c_str(),
                     bytes.size(), static_cast<unsigned long long>(kMaxFileBytes));
        return std::nullopt;
    }
    // A file held in memory alone: the file layer has nothing of it to close or to write.
    File file;
    file.name = name;
    // The bytes are copied, so the format's reading works on its own block and the caller's span
    // is needed only until this call returns.
    file.bytes.assign(bytes.begin(), bytes.end());
    return format->read(report, file);
}

JobResult ExportMeshes(Report& report, const std::string& mod, const ExportOptions& options) {
    // Only the check matters here: the export works from the name, so the row is not kept.
    if (modelFormat(report, mod) == nullptr) return {};
    const formats::Format* format = formats::Named(options.format);
    if (format == nullptr || format->exportMesh == nullptr) {
        report.Error("Error: %s is not a format that export writes.\n", options.format.c_str());
        return {};
    }
    ModToLwoParams params;
    params.modName = mod;
    // Without a folder, maps/tank.mod gives the base maps/tank, beside the model. With the folder
    // out, the model's own folders are cut off first and tank is placed in out.
    params.meshBase = options.folder.empty()
                          ? WithoutExtension(mod)
                          : InFolder(options.folder, WithoutExtension(mod.substr(NameStart(mod))));
    params.meshFormat = format;
    params.textureFolders = options.textureFolders;
    params.oneSurface = options.oneSurface ? 1 : 0;
    params.strict = {true, options.noClobber};
    params.keepFirstThree = false;
    params.numberApart = true;
    // A folder that is not there is made, and removed again when the job fails.
    std::vector<std::string> made;
    // Done after the checks of the model's name and the format, so a call refused by them leaves
    // no new folder behind. The list made tells which folders this call created, and only those
    // are removed after a failure.
    if (!options.folder.empty() && !MakeFolders(report, options.folder, made)) return {};
    Session session;
    JobResult result = settled(report, ModToLwo(report, session, Edition::Current, params));
    // Comes after settled on purpose: a job ended by its report counts as not completed only from
    // then on, and its folders must go as well.
    if (!result.completed) RemoveMadeFolders(made);
    return result;
}

JobResult UpdatePoints(Report& report, const std::string& edited, const std::string& mod,
                       const UpdateOptions& options) {
    ImportParams params;
    params.sourceFormat = sourceFormat(report, edited);
    // The source is tested first, and a bad one keeps the second test from running, so one call
    // reports at most one of the two names.
    if (params.sourceFormat == nullptr || modelFormat(report, mod) == nullptr) return {};
    params.sourceName = edited;
    params.modName = mod;
    params.strict = {true, false};
    params.tellMovedTags = true;
    params.moveTags = options.moveTags;
    params.meshNumber = options.mesh;
    params.keepMeshCount = true;
    Session session;
    return settled(report, Import(report, session, Edition::Current, params));
}

JobResult CreateMod(Report& report, const std::string& source, const CreateOptions& options) {
    return CreateMod(report, std::vector<std::string>{source}, options);
}

JobResult CreateMod(Report& report, const std::vector<std::string>& sources,
                    const CreateOptions& options) {
    // Must come before sources[0] is taken, which needs at least one element.
    if (sources.empty() || sources.size() > static_cast<std::size_t>(kMaxMeshes)) {
        report.Error("Error: a MOD file holds 1 to %d meshes, a source for each (the nearest "
                     "first); %zu sources were given.  The model is not created.\n",
                     kMaxMeshes, sources.size());
        return {};
    }
    const std::string& source = sources[0];
    CreateParams params;
    params.sourceFormat = sourceFormat(report, source);
    if (params.sourceFormat == nullptr) return {};
    // Starts at 1 because the first source travels in sourceName and sourceFormat. With three
    // sources, moreSources gets the second and the third, in the order given, which is the order
    // of the meshes.
    for (std::size_t k = 1; k < sources.size(); ++k) {
        const SourceFormat format = sourceFormat(report, sources[k]);
        if (format == nullptr) return {};
        params.moreSources.push_back({sources[k], format});
    }
    // Written as a negated range so that a NaN is refused too: its comparisons are false, and the
    // negation makes that an error. Both 0 and 100 are accepted.
    if (!(options.radius >= 0 && options.radius <= 100)) {
        report.Error("Error: the radius must lie in 0 to 100, not %g.\n",
                     static_cast<double>(options.radius));
        return {};
    }
    params.sourceName = source;
    params.radius = options.radius;
    // Without an out name, tank.lwo gives tank.mod in the source's folder. A given name is kept as
    // it is and tested next, so one with another extension is refused, not corrected.
    params.modName = options.out.empty() ? WithoutExtension(source) + ".mod" : options.out;
    if (modelFormat(report, params.modName) == nullptr) return {};
    params.strict = {true, options.noClobber};
    // The comparison is exact, so TGA in capitals is refused, and it is made even when no textures
    // are to be written. As only two values pass, the choice below may take everything but tga for
    // bmp.
    if (options.textureFormat != "bmp" && options.textureFormat != "tga") {
        report.Error("Error: the texture format must be bmp or tga, not %s.\n",
                     options.textureFormat.c_str());
        return {};
    }
    params.writeTextures = options.writeTextures;
    params.textureFormat =
        options.textureFormat == "tga" ? texture::ImageFormat::TGA : texture::ImageFormat::BMP;
    params.warnOfTextures = true;
    params.warnOfLostNames = true;
    // Owns the namer while params holds a bare pointer to it, so it is declared out here to live
    // until CreateNewModel has returned.
    std::unique_ptr<PointNamer> tags;
    if (!options.tagsFile.empty()) {
        tags = ReadTagsFile(report, options.tagsFile);
        if (!tags) return {};
    }
    params.namer = tags.get(); // without a tags file no point gets a name
    Session session;
    return settled(report, CreateNewModel(report, session, params));
}

Examination Examine(Report& report, const std::string& path, const ExamineOptions& options) {
    Examination e;
    const formats::Format* format = formatOf(report, path);
    if (format == nullptr) return e;
    FilePtr file = OpenInputFile(report, path, Share::Read);
    if (!file) {
        report.Error("Error: Could not open %s: ", path.c_str());
        ReportLastError(report);
        return e;
    }
    examine::Findings found = format->examine(report, *file, options);
    // Set only after the examination has run. The two early returns hand back e as it was
    // constructed, with the reason in the report.
    e.read = true;
    e.facts = found.facts->Text();
    e.problems = std::move(found.problems);
    e.warnings = std::move(found.warnings);
    e.warnings.insert(e.warnings.end(), found.textureWarnings.begin(), found.textureWarnings.end());
    // Rule findings come last in both lists, after the format's own and the texture warnings. The
    // conditional yields a reference to one of the two vectors, so the push changes e itself; a
    // severity other than Error lands among the warnings.
    for (Diagnostic& d : found.rules)
        (d.severity == Severity::Error ? e.problems : e.warnings).push_back(std::move(d));
    return e;
}

JobResult RenderPicture(Report& report, const std::string& path, const std::string& svg,
                        const RenderOptions& options, std::vector<std::string>& problems) {
    render::RenderParams params;
    params.input = path;
    params.format = formatOf(report, path);
    if (params.format == nullptr) return {};
    params.output = svg;
    // A size of 0 means that the caller chose none, and the default in RenderParams stands. The
    // range test below therefore looks at the size that will be used.
    if (options.size != 0) params.size = options.size;
    params.mesh = options.mesh;
    params.textures = options.textures;
    if (params.size < render::kMinSize || params.size > render::kMaxSize) {
        report.Error("Error: a picture is %d to %d pixels wide, not %d.\n", render::kMinSize,
                     render::kMaxSize, params.size);
        return {};
    }
    std::vector<Diagnostic> found;
    JobResult result = settled(report, render::Render(report, params, found));
    // Done whether or not the rendering completed, so that what was found reaches the caller after
    // a failure too. The lines are added to problems, which keeps what it held before.
    for (const Diagnostic& p : found)
        problems.push_back(examine::ProblemLine(path, p));
    return result;
}

} // namespace kw

// The command line: arguments parsed with CLI11, each command a call of a job body.
//
// While a job runs, its errors and warnings go to standard error as they come, and its
// progress lines only with --verbose. A job that reported an error writes nothing and ends
// with status 1. Standard output holds one line per file written.
#include "cli/cli.h"

#include "jobs/jobs.h"
#include "jobs/tags.h"
#include "keelwright/keelwright.h"
#include "fileio/fileio.h"
#include "fileio/paths.h"
#include "fileio/platform.h"
#include "fileio/text.h"
#include "cli/facts_json.h"
#include "examine/examine.h"
#include "formats/formats.h"
#include "render/render.h"
#include "texture/texture.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

namespace kw::cli {

namespace {

// ---- output ----------------------------------------------------------------------------------

void write(std::FILE* to, std::string_view text) {
    platform::WriteText(to, text.data(), text.size());
}

// ---- the job's messages ----------------------------------------------------------------------

// The text as a line shows it, broken where the message's own words break it (breaks are
// offsets in the message, whose first from bytes are not in text), each line after a break
// begun with label.
std::string shownLines(std::string_view text, std::size_t from,
                       const std::vector<std::size_t>& breaks, const std::string& label) {
    std::string shown;
    std::size_t start = 0;
    for (std::size_t b : breaks) {
        if (b < from + start) continue;
        if (b - from >= text.size()) break;
        shown += ShownText(text.substr(start, b - from - start)) + "\n" + label;
        start = b - from + 1;
    }
    return shown + ShownText(text.substr(start));
}

// What begins each line of an error or a warning, as compilers print them: "FILE: error: ",
// or "keelwright: error: " for a diagnostic that names no file.
std::string labelOf(const std::string& file, Severity severity) {
    return (file.empty() ? std::string("keelwright") : ShownText(file)) +
           (severity == Severity::Error ? ": error: " : ": warning: ");
}

// An error's text without the menus' own label ("Error: ", "ERROR:  "), which the command
// line's label stands in for.
std::string_view withoutMenuLabel(std::string_view text) {
    for (std::string_view menuLabel : {"Error:", "ERROR:"})
        if (text.starts_with(menuLabel)) {
            text.remove_prefix(menuLabel.size());
            text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
            break;
        }
    return text;
}

// What a command says: errors and warnings go to standard error as they come, progress only
// with --verbose. A message's leading blank lines, its closing line end and the line breaks
// of its own words stay; every other control character is escaped, so that a file name
// cannot break a message in two.
class CommandMessages : public Listener {
  public:
    explicit CommandMessages(bool verbose) : verbose_(verbose) {}

    void Heard(const Diagnostic& diagnostic) override { take(diagnostic); }

    // Ends the command's messages on a whole line; a failed job that said no error shows its
    // progress, so that the user always sees why.
    void finish(bool failed) {
        endRepeats();
        if (failed && !errorSaid_ && !verbose_) toStderr(ShownText(progress_, true));
        if (!atLineStart_) toStderr("\n");
    }

  private:
    void toStderr(std::string_view text) {
        if (text.empty()) return;
        write(stderr, text);
        atLineStart_ = text.back() == '\n';
    }

    void endRepeats() {
        if (repeats_ == 0) return;
        if (!atLineStart_) toStderr("\n");
        toStderr(lastLabel_ + "the same again " + std::to_string(repeats_) + " more times\n");
        repeats_ = 0;
    }

    void take(const Diagnostic& diagnostic) {
        const Severity severity = diagnostic.severity;
        // A finding of a walk names where it lies beside what it says, a line of its own.
        std::string located;
        if (!diagnostic.item.empty()) {
            located = examine::ProblemText(diagnostic);
            if (!located.ends_with('\n')) located += '\n';
        }
        const std::string_view text = located.empty() ? diagnostic.message : located;
        const std::vector<std::size_t> noBreaks;
        const std::vector<std::size_t>& breaks = located.empty() ? diagnostic.lineBreaks : noBreaks;
        std::string_view t = text;
        if (severity == Severity::Error) errorSaid_ = true;
        if (severity == Severity::Progress && !verbose_) {
            progress_.append(t);
            return;
        }
        if (severity != Severity::Progress && atLineStart_ && t == last_) {
            ++repeats_; // a damaged file can repeat one error for every polygon
            return;
        }
        endRepeats();
        std::string_view lead;
        std::string label;
        if (atLineStart_) {
            std::size_t at = std::min(t.find_first_not_of(" \t\r\n"), t.size());
            lead = t.substr(0, at);
            t.remove_prefix(at);
            if (severity != Severity::Progress) {
                t = withoutMenuLabel(t);
                label = labelOf(diagnostic.file, severity);
            }
        }
        const bool closes = t.ends_with('\n');
        if (closes) t.remove_suffix(1);
        if (closes && t.ends_with('\r')) t.remove_suffix(1); // Windows ends its reasons with CR LF
        std::string shown;
        if (verbose_) shown += lead;
        shown += label;
        shown += shownLines(t, static_cast<std::size_t>(t.data() - text.data()), breaks, label);
        if (closes) shown += '\n';
        toStderr(shown);
        if (severity != Severity::Progress) {
            last_ = std::string(text);
            lastLabel_ = label;
        }
    }

    bool verbose_;
    std::string progress_; // held back, shown when a failed job said no error
    bool errorSaid_ = false;
    bool atLineStart_ = true; // of what went to standard error
    std::string last_;        // the last error or warning shown, and how often it came again
    std::string lastLabel_;   // and the label it was shown with
    std::size_t repeats_ = 0;
};

// Runs a job body with a report of its own; prints the files it wrote, and why it failed
// when it did. Where the menus would end the program only the command fails.
int runJob(bool verbose, const std::function<JobResult(Report&)>& job) {
    CommandMessages messages(verbose);
    Report report(&messages);
    JobResult result = job(report);
    if (report.MustEnd()) result.completed = false;
    for (const std::string& name : result.written)
        write(stdout, ShownText(name) + "\n");
    messages.finish(!result.completed);
    return result.completed ? kDone : kFailed;
}

// ---- usage errors ----------------------------------------------------------------------------

struct UsageError {
    std::string message;
};

// The format of a file that import and create read, by its extension.
SourceFormat requireSource(const std::string& path) {
    const formats::Format* format = formats::OfExtension(LowerExtension(path));
    if (!format || !format->load)
        throw UsageError{"the object must be " + formats::Extensions(formats::Rows::Sources, true) +
                         " file: " + path};
    return format;
}

// The format of a file that info, check and render read.
const formats::Format& requireExamined(const std::string& path) {
    const formats::Format* format = formats::OfExtension(LowerExtension(path));
    if (!format)
        throw UsageError{"the file must be " + formats::Extensions(formats::Rows::All, true) +
                         " file: " + path};
    return *format;
}

// What the program is and every file it reads and writes, from the table of formats: the
// first lines of --help.
std::string description() {
    std::string textures;
    for (texture::ImageFormat f : texture::SearchOrder())
        textures += (textures.empty() ? "" : ", ") + std::string(texture::FormatExtension(f));
    return "keelwright, a modder's tool for the game's ship models (.mod files).\n"
           "Exports them to LightWave, OBJ and glTF and creates them from those, imports edited\n"
           "points, shows and checks a file (info, check) and draws a ship (render).\n"
           "Files: " +
           formats::Files(formats::Rows::All) + "; textures " + textures +
           ".\nWithout arguments it shows the menu.";
}

// Each format that export writes, with its files: "lwo (.lwo), obj (.obj and .mtl), ...".
std::string exportFiles() {
    std::string s;
    for (const std::string& name : formats::Names(formats::Rows::Exports)) {
        const formats::Format& f = *formats::Named(name);
        s += (s.empty() ? "" : ", ") + name + " (" + f.extension +
             (f.companion ? std::string(" and ") + f.companion : "") + ")";
    }
    return s;
}

// The choices of a format, as an option's value: "lwo|obj|gltf|glb".
std::string choices(formats::Rows rows) {
    std::string s;
    for (const std::string& name : formats::Names(rows))
        s += (s.empty() ? "" : "|") + name;
    return s;
}

void requireMod(const std::string& path, const char* what) {
    if (LowerExtension(path) != ".mod")
        throw UsageError{std::string(what) + " must be a .mod file: " + path};
}

// The radius as the menu reads it, refused outside 0 to 100.
float parseRadius(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    float radius = std::strtof(start, &end);
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || end == start ||
        *end != '\0' || !RadiusFits(radius))
        throw UsageError{"--radius must be a number from 0 to 100, not '" + text + "'"};
    return radius;
}

// A .mod's header gives its mesh count in one byte: no mesh has a higher number.
constexpr int kMaxMeshNumber = 255;

// A whole-number option, refused outside first to last; as the radius is, in plain words.
int parseWhole(const std::string& text, const char* option, int first, int last) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || stop != end || value < first || value > last)
        throw UsageError{std::string(option) + " must be a whole number from " +
                         std::to_string(first) + " to " + std::to_string(last) + ", not '" + text +
                         "'"};
    return value;
}

// ---- the commands ----------------------------------------------------------------------------

struct Options {
    bool verbose = false;
    bool noClobber = false; // export and create
    bool moveTags = false;  // import: --move-tags, the default said
    bool keepTags = false;  // import: each tag stays where it was when its point moves
    // export
    std::string format = "lwo";
    bool oneSurface = false;
    std::string outDir;
    std::string model;
    // import and create
    std::string source;
    std::vector<std::string> sources; // create: a mesh each, the first the nearest
    std::string radius;
    std::string tags;
    std::string out;
    bool writeTextures = false; // create
    std::string textureFormat = "bmp";
    // info and check
    bool json = false;
    bool geometry = false; // info --json of a .mod: its points, polygons and tags besides
    std::string file;
    // export, info, check and render: the folders of textures, looked in after the file's own
    std::vector<std::string> textures;
    // help
    std::string topic;
    // render (and file)
    std::string picture;
    std::string size = std::to_string(render::kDefaultSize);
    std::optional<std::string> mesh; // render: all meshes without it; import: the first
    // tags: the edits, each kind in the order given
    std::vector<std::string> set, remove, rename, from;
};

int exportCommand(const Options& o) {
    requireMod(o.model, "the model");
    const ExportOptions options{o.format, o.oneSurface, o.outDir, o.noClobber, o.textures};
    return runJob(o.verbose,
                  [&](Report& report) { return ExportMeshes(report, o.model, options); });
}

int importCommand(const Options& o) {
    requireSource(o.source);
    requireMod(o.model, "the model");
    UpdateOptions options;
    options.mesh =
        o.mesh ? static_cast<std::uint32_t>(parseWhole(*o.mesh, "--mesh", 1, kMaxMeshNumber)) : 1;
    if (o.moveTags && o.keepTags)
        throw UsageError{"--move-tags and --keep-tags ask for opposite things; give one of them"};
    options.moveTags = !o.keepTags;
    return runJob(o.verbose,
                  [&](Report& report) { return UpdatePoints(report, o.source, o.model, options); });
}

// info and check: the file is read through the file layer and never written.
int examineCommand(const Options& o, bool info) {
    const formats::Format& format = requireExamined(o.file);
    if (o.geometry && !o.json) throw UsageError{"--geometry adds to --json; give both"};
    if (o.geometry && LowerExtension(o.file) != ".mod")
        throw UsageError{"--geometry describes a .mod, not " + o.file};
    CommandMessages messages(false);
    Report report(&messages);
    FilePtr file = OpenInputFile(report, o.file, Share::Read);
    if (!file) {
        report.Error("Error: Could not open %s: ", o.file.c_str());
        ReportLastError(report);
        messages.finish(true);
        return kFailed;
    }
    const ExamineOptions options{true, o.textures};
    examine::Findings found = format.examine(report, *file, options);
    // On standard error each line is labelled as the job's messages are; check's listing of
    // the problems on standard output is not.
    auto labelled = [&o](const Diagnostic& p) {
        return labelOf(p.file.empty() ? o.file : p.file, p.severity) +
               ShownText(examine::ProblemText(p)) + "\n";
    };
    // Info's lines show what was found of each texture; check warns of it, and holds the
    // file to the game's rules: a rule's error is a problem, listed after the others.
    std::string warnings, ruleProblems;
    for (const Diagnostic& p : found.warnings)
        warnings += labelled(p);
    bool brokenRule = false;
    if (!info) {
        for (const Diagnostic& p : found.textureWarnings)
            warnings += labelled(p);
        for (const Diagnostic& p : found.rules) {
            if (p.severity == Severity::Error) {
                ruleProblems += ShownText(examine::ProblemLine(o.file, p)) + "\n";
                brokenRule = true;
            } else {
                warnings += labelled(p);
            }
        }
    }
    write(stderr, warnings);
    if (!info) {
        std::string problems;
        for (const Diagnostic& p : found.problems)
            problems += ShownText(examine::ProblemLine(o.file, p)) + "\n";
        write(stdout, problems + ruleProblems);
    } else {
        std::string problems;
        for (Diagnostic p : found.problems) {
            p.severity = Severity::Error;
            problems += labelled(p);
        }
        // The geometry of a file that check passes, read whole: of a damaged one, only the
        // problems are shown.
        std::optional<Model> model;
        if (o.geometry && found.problems.empty()) model = ReadModel(report, o.file);
        if (o.geometry && !model) {
            write(stderr, problems);
            messages.finish(true);
            return kFailed;
        }
        write(stdout,
              o.json ? FactsJson(*found.facts, model ? &*model : nullptr) : found.facts->Text());
        write(stderr, problems);
    }
    return found.problems.empty() && !brokenRule ? kDone : kFailed;
}

int createCommand(const Options& o) {
    for (const std::string& source : o.sources)
        requireSource(source);
    CreateOptions options;
    options.radius = parseRadius(o.radius);
    if (!o.out.empty()) requireMod(o.out, "-o");
    options.out = o.out;
    options.tagsFile = o.tags;
    options.noClobber = o.noClobber;
    options.writeTextures = o.writeTextures;
    options.textureFormat = o.textureFormat;
    return runJob(o.verbose, [&](Report& report) { return CreateMod(report, o.sources, options); });
}

// render: the picture is created through the file layer; a file that check finds problems
// in is refused with check's lines, on standard error.
int renderCommand(const Options& o) {
    render::RenderParams params;
    params.format = &requireExamined(o.file);
    if (!o.picture.empty() && LowerExtension(o.picture) != ".svg")
        throw UsageError{"-o must be an .svg file: " + o.picture};
    params.input = o.file;
    params.output = o.picture.empty() ? WithoutExtension(o.file) + ".svg" : o.picture;
    params.size = parseWhole(o.size, "--size", render::kMinSize, render::kMaxSize);
    params.mesh = o.mesh ? parseWhole(*o.mesh, "--mesh", 1, kMaxMeshNumber) : 0;
    params.textures = o.textures;
    std::vector<Diagnostic> problems;
    const int status =
        runJob(false, [&](Report& report) { return render::Render(report, params, problems); });
    for (const Diagnostic& p : problems)
        write(stderr, labelOf(p.file, Severity::Error) + ShownText(examine::ProblemText(p)) + "\n");
    return status;
}

// NAME=VALUE of --set and --rename, split at the first '='; neither may be empty.
std::pair<std::string, std::string> nameAndValue(const std::string& text, const char* option,
                                                 const char* form) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw UsageError{std::string(option) + " takes " + form + ", not '" + text + "'"};
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// X,Y,Z of --set: three finite decimal numbers.
Vertex parsePosition(const std::string& text, const std::string& whole) {
    float xyz[3] = {};
    std::string_view rest = text;
    for (int k = 0; k < 3; ++k) {
        const std::size_t comma = k < 2 ? rest.find(',') : rest.size();
        const std::string_view number = rest.substr(0, comma);
        auto [stop, ec] = std::from_chars(number.data(), number.data() + number.size(), xyz[k]);
        if (comma == std::string_view::npos || number.empty() || ec != std::errc() ||
            stop != number.data() + number.size() || !std::isfinite(xyz[k]))
            throw UsageError{"--set takes NAME=X,Y,Z, three numbers, not '" + whole + "'"};
        rest.remove_prefix(std::min(rest.size(), comma + 1));
    }
    return {xyz[0], xyz[1], xyz[2]};
}

// tags: the list on standard output without edits; else the edits in the order given.
int tagsCommand(const Options& o, const CLI::App& command) {
    requireMod(o.model, "the model");
    std::vector<TagEdit> edits;
    std::size_t next[4] = {};
    for (const CLI::Option* option : command.parse_order()) {
        const std::string name = option->get_name();
        TagEdit edit;
        if (name == "--set") {
            const std::string& text = o.set[next[0]++];
            auto [tag, position] = nameAndValue(text, "--set", "NAME=X,Y,Z");
            edit = {TagEdit::Kind::Set, tag, "", parsePosition(position, text)};
        } else if (name == "--remove") {
            edit = {TagEdit::Kind::Remove, o.remove[next[1]++], "", {}};
        } else if (name == "--rename") {
            auto [from, to] = nameAndValue(o.rename[next[2]++], "--rename", "OLD=NEW");
            edit = {TagEdit::Kind::Rename, from, to, {}};
        } else if (name == "--from") {
            edit = {TagEdit::Kind::From, o.from[next[3]++], "", {}};
        } else {
            continue;
        }
        edits.push_back(std::move(edit));
    }
    if (!edits.empty())
        return runJob(o.verbose, [&](Report& report) { return EditTags(report, o.model, edits); });
    CommandMessages messages(false);
    Report report(&messages);
    const std::optional<std::string> text = TagsText(report, o.model);
    if (text) write(stdout, *text);
    messages.finish(!text);
    return text ? kDone : kFailed;
}

CLI::App* findCommand(CLI::App& app, const std::string& name) {
    std::vector<CLI::App*> found =
        app.get_subcommands([&](CLI::App* sub) { return sub->get_name() == name; });
    return found.empty() ? nullptr : found[0];
}

const char* const kHint =
    "Run 'keelwright --help' for the commands, 'keelwright help COMMAND' for one.\n";

} // namespace

int Run(const std::vector<std::string>& args) {
    platform::PrepareConsole();
    Options o;
    std::string meshText;

    const std::string version = std::string("keelwright ") + KW_VERSION;
    CLI::App app{description(), "keelwright"};
    app.set_version_flag("--version", version, "Print the version and exit");
    app.require_subcommand(1);
    app.footer("Exit status: 0 done, 1 the job failed (or check found problems), 2 usage error.");

    // One folder each time (FILE after it is not another), and a folder that is not there
    // is a mistake in the command.
    auto texturesOption = [&o](CLI::App* command) {
        command
            ->add_option("--textures", o.textures,
                         "Look for textures in DIR too, after the file's own folder (repeatable)")
            ->type_name("DIR")
            ->expected(1)
            ->allow_extra_args(false)
            ->take_all()
            ->check(CLI::ExistingDirectory.description(""));
    };
    CLI::App* exportCmd = app.add_subcommand(
        "export", "Write each mesh of a .mod for a modeller: MODEL1.lwo, MODEL2.lwo, MODEL3.lwo, "
                  "or as --format says");
    exportCmd
        ->add_option("--format", o.format,
                     "Format of the mesh files: " + exportFiles() + "; " + o.format + " by default")
        ->check(CLI::IsMember(formats::Names(formats::Rows::Exports)).description(""))
        ->type_name(choices(formats::Rows::Exports));
    exportCmd->add_flag("--one-surface", o.oneSurface, "Put each whole mesh on one surface");
    exportCmd
        ->add_option("-o", o.outDir,
                     "Write the mesh files into DIR (made if need be) instead of beside the model")
        ->type_name("DIR");
    texturesOption(exportCmd);
    exportCmd->add_flag("--no-clobber", o.noClobber,
                        "Write nothing when a file to be written exists (the PNGs too)");
    exportCmd->add_flag("--verbose", o.verbose, "Show the job's progress on standard error");
    exportCmd->footer(
        "A material's texture NAME is looked for as NAME.bmp, NAME.tga or NAME.png, in any\n"
        "letter case, beside the model and then in each --textures DIR; its self-illumination\n"
        "map as NAMEi likewise. An OBJ's MTL names the file found (map_Kd, map_Ke for NAMEi);\n"
        "a .glb holds each texture as PNG; a .gltf has NAME.png (and NAMEi.png) written beside\n"
        "it. A texture not found is named in a warning and the material has no image.");
    exportCmd->add_option("MODEL.mod", o.model, "The model to export")->required()->type_name("");

    CLI::App* importCmd = app.add_subcommand(
        "import",
        "Write the points of an edited object back into its .mod and recompute the normals");
    CLI::Option* importMesh =
        importCmd
            ->add_option("--mesh", meshText,
                         "Update mesh N of the model (from 1, default 1); the mesh count stays")
            ->type_name("N");
    // Moving is the default; --move-tags says it as it always has.
    importCmd->add_flag("--move-tags", o.moveTags,
                        "Move each tag whose point was moved with its point (the default)");
    importCmd->add_flag("--keep-tags", o.keepTags,
                        "Leave each tag where it was when its point is moved");
    importCmd->add_flag("--verbose", o.verbose, "Show the job's progress on standard error");
    const std::string sources = " (" + formats::Extensions(formats::Rows::Sources) + ")";
    const std::string examined = " (" + formats::Extensions(formats::Rows::All) + ")";
    importCmd->add_option("EDITED", o.source, "The edited object" + sources)
        ->required()
        ->type_name("");
    importCmd->add_option("MODEL.mod", o.model, "The model to update")->required()->type_name("");

    CLI::App* createCmd = app.add_subcommand(
        "create", "Create a new .mod from " + formats::Files(formats::Rows::Sources, true));
    createCmd->add_option("--radius", o.radius, "The radius surrounding the ship, 0 to 100")
        ->required()
        ->type_name("R");
    createCmd
        ->add_option("--tags", o.tags,
                     "Name the points that no polygon uses as FILE says, before the names that "
                     "a glTF's empties or an exported OBJ's comments give")
        ->type_name("FILE");
    createCmd
        ->add_option("-o", o.out, "Write OUT.mod instead of SOURCE.mod beside the (first) source")
        ->type_name("OUT.mod");
    createCmd->add_flag("--write-textures", o.writeTextures,
                        "Write the images that SOURCE carries or names beside the .mod: "
                        "NAME.bmp, and NAMEi.bmp for a self-illumination map");
    createCmd
        ->add_option("--texture-format", o.textureFormat,
                     "Format of the texture files written: bmp (default) or tga, 24-bit")
        ->check(CLI::IsMember({"bmp", "tga"}).description(""))
        ->type_name("bmp|tga");
    createCmd->add_flag("--no-clobber", o.noClobber,
                        "Write nothing when OUT.mod or a texture file to be written exists");
    createCmd->add_flag("--verbose", o.verbose, "Show the job's progress on standard error");
    createCmd
        ->add_option("SOURCE", o.sources,
                     "The objects to read" + sources +
                         ": up to three, one mesh each, the nearest first; a .gltf, .glb or "
                         ".obj whose objects (an OBJ's o or g groups) are named NAME_LOD1 to "
                         "NAME_LOD3 gives a mesh for each level")
        ->required()
        ->type_name("");

    CLI::App* infoCmd = app.add_subcommand("info", "Show what a .mod or an object holds");
    infoCmd->add_flag("--json", o.json, "Show it as one JSON document");
    infoCmd->add_flag("--geometry", o.geometry,
                      "With --json, of a .mod: add its header, points, polygons, materials and "
                      "tags whole, for a program that rebuilds the model");
    texturesOption(infoCmd);
    infoCmd->add_option("FILE", o.file, "The file to show" + examined)->required()->type_name("");

    CLI::App* checkCmd =
        app.add_subcommand("check", "List every inconsistency of a .mod or an object, one a line");
    texturesOption(checkCmd);
    checkCmd->add_option("FILE", o.file, "The file to check" + examined)->required()->type_name("");

    CLI::App* renderCmd = app.add_subcommand(
        "render",
        "Draw a model's top, side and front views with its tagged points as an SVG picture");
    renderCmd->add_option("-o", o.picture, "Write OUT.svg instead of FILE.svg beside the file")
        ->type_name("OUT.svg");
    renderCmd
        ->add_option("--size", o.size, "The picture's width in pixels (200 to 20000, default 1024)")
        ->type_name("PIXELS");
    CLI::Option* mesh =
        renderCmd
            ->add_option("--mesh", meshText,
                         "Draw only mesh N of a .mod (from 1); all of them by default")
            ->type_name("N");
    texturesOption(renderCmd);
    renderCmd->add_option("FILE", o.file, "The file to draw" + examined)->required()->type_name("");

    CLI::App* tagsCmd = app.add_subcommand(
        "tags", "List the tagged points of a .mod, or add, move, rename and remove them in place");
    auto repeatable = [&](const char* name, std::vector<std::string>& into, const char* what,
                          const char* type) {
        tagsCmd->add_option(name, into, what)
            ->type_name(type)
            ->expected(1)
            ->allow_extra_args(false)
            ->take_all();
    };
    repeatable("--set", o.set, "Put the tag NAME at X,Y,Z, adding it when the model has none",
               "NAME=X,Y,Z");
    repeatable("--remove", o.remove, "Remove the tag NAME", "NAME");
    repeatable("--rename", o.rename, "Give the tag OLD the name NEW", "OLD=NEW");
    repeatable("--from", o.from, "Set each tag that a line of the tags file FILE names", "FILE");
    tagsCmd->add_flag("--verbose", o.verbose, "Show the job's progress on standard error");
    tagsCmd->footer(
        "Without edits the tags are listed, a line each, as a tags file that --from reads:\n"
        "NAME at X Y Z. Positions are in the mesh's coordinates, those of the OBJ and glTF\n"
        "exports and render (the PNTS section holds z negated). The edits (each repeatable)\n"
        "are made in the order given, all of them or none; only the tags change, and every\n"
        "byte of the meshes and materials stays. A name is one the game takes: HardPoint1 to\n"
        "HardPoint25, the damage points a1 to f3 (shield quadrant a to f, three each), the\n"
        "pivots DES_1_1pivot to DES_1_9pivot (a designation of at most three letters; DES\n"
        "alone names a pivot where it is the only one of that designation).");
    tagsCmd->add_option("MODEL.mod", o.model, "The model whose tags to list or change")
        ->required()
        ->type_name("");

    CLI::App* helpCmd = app.add_subcommand("help", "Show the commands, or one command's options");
    helpCmd->add_option("COMMAND", o.topic, "The command to explain");

    // CLI11 would first ask for a command; these say what is wrong with the first word.
    if (!args.empty()) {
        const std::string& first = args[0];
        bool option = first.starts_with("-");
        if (option ? first != "-h" && first != "--help" && first != "--version"
                   : !findCommand(app, first)) {
            write(stderr, "keelwright: error: unknown " +
                              std::string(option ? "option" : "command") + " '" + ShownText(first) +
                              "'\n" + kHint);
            return kUsage;
        }
    }

    // CLI11 ends --version and --help by throwing, and the static binary's first throw spends
    // milliseconds sorting its unwind tables: the plain forms are answered here, as it would.
    const auto isHelp = [](const std::string& a) { return a == "-h" || a == "--help"; };
    if (args.size() == 1 && args[0] == "--version") {
        write(stdout, version + "\n");
        return kDone;
    }
    if (args.size() == 1 && isHelp(args[0])) {
        write(stdout, app.help());
        return kDone;
    }
    if (CLI::App* command =
            args.size() == 2 && isHelp(args[1]) ? findCommand(app, args[0]) : nullptr) {
        write(stdout, command->help("keelwright"));
        return kDone;
    }

    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend()); // as CLI11 takes them
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        write(stdout, app.help());
        return kDone;
    } catch (const CLI::CallForVersion& e) {
        write(stdout, std::string(e.what()) + "\n");
        return kDone;
    } catch (const CLI::ParseError& e) {
        write(stderr, "keelwright: error: " + ShownText(e.what()) + "\n" + kHint);
        return kUsage;
    }
    if (mesh->count() > 0 || importMesh->count() > 0) o.mesh = meshText;

    try {
        if (exportCmd->parsed()) return exportCommand(o);
        if (importCmd->parsed()) return importCommand(o);
        if (createCmd->parsed()) return createCommand(o);
        if (infoCmd->parsed()) return examineCommand(o, true);
        if (checkCmd->parsed()) return examineCommand(o, false);
        if (renderCmd->parsed()) return renderCommand(o);
        if (tagsCmd->parsed()) return tagsCommand(o, *tagsCmd);
        if (o.topic.empty()) {
            // app.help() would explain the help command itself, the one that was parsed.
            write(stdout,
                  app.get_formatter()->make_help(&app, "keelwright", CLI::AppFormatMode::Normal));
            return kDone;
        }
        CLI::App* topic = o.topic == "help" ? nullptr : findCommand(app, o.topic);
        if (!topic) throw UsageError{"no command '" + o.topic + "'"};
        write(stdout, topic->help("keelwright"));
        return kDone;
    } catch (const UsageError& e) {
        write(stderr, "keelwright: error: " + ShownText(e.message) + "\n" + kHint);
        return kUsage;
    }
}

} // namespace kw::cli

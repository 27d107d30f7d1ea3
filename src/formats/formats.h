// The formats that keelwright reads and writes, a row each: what the command line, the jobs,
// info and check and render know of a format, which none of them names. A format's room
// (modfile/, lwofile/, objfile/, gltffile/) reads and writes it; its row says how a job
// calls the room.
#pragma once

#include "examine/examine.h"
#include "fileio/fileio.h"
#include "keelwright/keelwright.h"
#include "keelwright/model.h"
#include "keelwright/report.h"
#include "model/model.h"
#include "modfile/modfile.h"
#include "texture/texture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kw::formats {

// A job's reading of a modeller's file into the working model: for a new model (mod null),
// or for an import into mesh meshNumber of mod.
struct Loading {
    WorkingModel& wm;
    File& source;
    ModelInfo& info;
    File* mod = nullptr;
    int meshNumber = 1;
    bool geometryOnly = false;   // points and polygons alone: the earlier edition's import
    Mesh& modMesh;               // an import's mesh as it was, where the reading reads it
    std::vector<TagPoint>& tags; // the tagged points that the file gives a new model
    // The images that the file carries or names for a new model's textures, when not null.
    std::vector<TextureImage>* images = nullptr;
    // A new model's level of detail to read (ReadOptions::level), and where the reading
    // gives the levels that the file's mesh objects name (GLTFReading::levels), when not null.
    int level = 0;
    std::uint32_t* levels = nullptr;
    bool placeTags = true; // ReadOptions::placeTags
};

// One mesh of a .mod written in the format: into out, and companion when the format has one.
struct MeshExport {
    WorkingModel& wm;
    int meshNumber;
    File& mod;
    File& out;
    File* companion;
    std::string name; // of the mesh files, without folder and extension
    std::int32_t oneSurface;
    bool lastMesh;                               // the job reads nothing more of mod
    texture::ExportTextures* textures = nullptr; // the job's, for the materials' textures
};

// A file examined for a drawing: check's findings, and the meshes to draw (all of them, or
// only mesh number only, from 1), read where the examining did not read them already. The
// meshes' points lie in the file's own space. draw tells the reading's notes, and gives
// false after a message when the file cannot be read; the job fails (JobFailed) after one
// where a mesh is not there whole. ending closes such a message.
struct Study {
    examine::Findings found;
    std::function<bool(Report& report, int only, const char* ending, std::vector<Mesh>& meshes)>
        draw;
};

// A row's examining of a file. The options say where to look for the textures the file
// names: info and check give them, where a job's check before it reads or writes looks for
// none and so is called without.
struct Examiner {
    examine::Findings (*walk)(Report& report, File& file, const ExamineOptions& options) = nullptr;
    examine::Findings operator()(Report& report, File& file,
                                 const ExamineOptions& options = {}) const {
        return walk(report, file, options);
    }
};

struct Format {
    const char* name = nullptr;      // as --format and the facts name it
    const char* extension = nullptr; // with its dot, lower case
    const char* article = "a";       // before the extension in a sentence: "a" or "an"
    const char* companion = nullptr; // the extension of the file an export writes beside it
    bool model = false;    // the game's .mod: what export reads and import and create write
    bool zNegated = false; // its points hold z negated (LightWave's space, not the .mod's)
    // Check's problems are found before the reading, which takes a damaged file as the menu
    // always has: the command line refuses a file that has some. checkHeader, when there is
    // one, comes first: a cut file has many problems.
    bool checkedFirst = false;
    bool (*checkHeader)(Report& report, File& file) = nullptr;
    // A new model's polygons are checked against its surfaces once read; false after a
    // message.
    bool (*checkNewModel)(Report& report, const WorkingModel& wm, const std::string& name,
                          const ModelInfo& info) = nullptr;
    bool notesOwnTextures = false; // its reading notes images without texture coordinates
    bool readsModMesh = false; // an import's reading reads the .mod's mesh (into Loading::modMesh)
    // The export writes past a damaged mesh, as the menu always has: the command line reads
    // every mesh first, as the OBJ export does, which refuses one.
    bool exportGoesOnPastDamage = false;
    // How the export's files refer to the materials' textures.
    texture::TextureUse textures = texture::TextureUse::None;
    Examiner examine;
    // The file as a model value; none after a diagnostic when check finds problems in it.
    std::optional<Model> (*read)(Report& report, File& file) = nullptr;
    Study (*study)(Report& report, File& file) = nullptr;
    bool (*load)(Report& report, const Loading& how) = nullptr; // null for a format no job reads
    // False when the menus must end the program (the report holds why).
    bool (*exportMesh)(Report& report,
                       const MeshExport& how) = nullptr; // null where no export writes it
    // Names a new model's points after the tagged points its reading gave (Loading::tags),
    // a tags file's namer first; null for a format whose files name none.
    std::unique_ptr<PointNamer> (*namer)(const std::vector<TagPoint>& tags, PointNamer* first,
                                         const std::string& file) = nullptr;
};

// Every row, in the order the help lists them.
std::span<const Format> All();
// The row of an extension (with its dot, any case), or of a name; null for none.
const Format* OfExtension(const std::string& extension);
const Format* Named(std::string_view name);
// The LightWave object, the menus' only format.
const Format* LightWave();

// Which rows a list of formats takes.
enum class Rows { All, Sources, Exports };
// ".lwo, .obj, .gltf or .glb"; with the article of the first, "an .lwo, .obj, ...".
std::string Extensions(Rows rows, bool withArticle = false);
// The files of each row, a companion in brackets: ".lwo, .obj (with its .mtl), .gltf (with its
// .bin) or .glb"; withArticle as for Extensions.
std::string Files(Rows rows, bool withArticle = false);
// The names, as choices: "lwo", "obj", ...
std::vector<std::string> Names(Rows rows);

} // namespace kw::formats

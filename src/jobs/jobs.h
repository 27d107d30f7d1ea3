// The jobs of the menus and the command line. Each job body takes the report it tells what
// it does, the names of its files and the answers it needs; an answer left out is asked of
// the questioner (the menus' console) at the point where the menu asks it. The menu jobs
// (app/) ask for the file names and call the same bodies. A job that fails leaves every
// earlier file as it was. The command line gives each job a report of its own: a strict job
// that reported an error writes nothing.
#pragma once

#include "formats/formats.h"
#include "keelwright/keelwright.h"
#include "model/model.h"
#include "modfile/modfile.h"
#include "texture/texture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// What the main routine keeps from one job to the next.
struct Session {
    std::int32_t meshCount = 1;
    std::int32_t oneSurface = 0;
    ModelInfo info;
    TagPoints tags;
    WorkingModel wm; // the menu's for the whole run; a command-line job's for that job
};

// The questions a job asks when its caller left the answer out. Only the menus ask them, on
// their console; the command line gives every answer.
class Questioner {
  public:
    virtual ~Questioner() = default;
    // Whether each mesh is written as one surface (1) or not; an answer that is not a number
    // leaves answer as it was.
    virtual void OneSurface(std::int32_t& answer) = 0;
    // The name of the .mod to import into, without its extension.
    virtual std::string ModName() = 0;
    // The radius of a new model, asked until it lies in 0 to 100.
    virtual float Radius() = 0;
};

// Which program runs a job that both menus offer.
enum class Edition { Current, Early };

// The modeller's file format, a row of the table of formats: what the import and a new model
// read, and what MOD to LWO writes.
using SourceFormat = const formats::Format*;

// A job's JobResult (keelwright/keelwright.h) holds the files it wrote also when it did not
// complete: the menu's MOD to LWO writes three meshes of a larger model, then stops.

// The command line's rules for a job, which the menus leave off: a job that reported an
// error writes nothing (the menus go on as they always have), and with noClobber a file to
// be written that already exists refuses the job.
struct Strictness {
    bool failOnError = false;
    bool noClobber = false;
};

struct ModToLwoParams {
    std::string modName;  // the .mod to read
    std::string meshBase; // mesh n is written to MeshFileBase + the format's extension
    SourceFormat meshFormat = formats::LightWave();
    std::optional<std::int32_t> oneSurface; // asked when absent (the current edition)
    Strictness strict = {};
    // A model of more than three meshes: the menu writes the first three and stops; false
    // writes nothing of it, as a job that fails.
    bool keepFirstThree = true;
    // The folders a material's texture is looked for in after the .mod's own, for the formats
    // whose files refer to textures (not LightWave's).
    std::vector<std::string> textureFolders = {};
    Questioner* ask = nullptr; // asks what is absent; without it an absent answer is an error
    // The command line keeps a mesh number apart from a name that ends in a digit
    // ("cruiser mk2_1.lwo"); the menu writes "mk21.lwo" as it always has.
    bool numberApart = false;
};

struct ImportParams {
    std::string sourceName; // the edited object
    SourceFormat sourceFormat = formats::LightWave();
    std::optional<std::string> modName; // asked once the object is open, when absent
    Strictness strict = {};
    bool tellMovedTags = false; // names each tag whose point the import moved (the command line)
    bool moveTags = false;      // and moves it with its point (the command line's default)
    // The mesh whose points are replaced, from 1. The menu imports into the first and records
    // a model of one mesh; with keepMeshCount (the command line) the count stays as it was,
    // so the mesh must be one it counts and every mesh it counts must be there.
    std::uint32_t meshNumber = 1;
    bool keepMeshCount = false;
    Questioner* ask = nullptr;
};

// A further source of a new model's meshes.
struct MeshSource {
    std::string name;
    SourceFormat format = formats::LightWave();
};

struct CreateParams {
    std::string sourceName; // the object to read: the first mesh, the nearest
    SourceFormat sourceFormat = formats::LightWave();
    std::string modName;         // the .mod to create
    std::optional<float> radius; // asked when absent; given, it lies in 0 to 100
    PointNamer* namer = nullptr; // names the unused points; none is named when null
    Strictness strict = {};
    Questioner* ask = nullptr;
    // The textures beside the new model (the command line's; the menu does neither): with
    // writeTextures the images that the source carries or names are written there as the
    // game's files, in textureFormat, as files of the job; with warnOfTextures each texture
    // that has no file there is warned of.
    bool writeTextures = false;
    texture::ImageFormat textureFormat = texture::ImageFormat::BMP;
    bool warnOfTextures = false;
    // The meshes after the first (the command line's): each source gives one mesh, or one
    // for each level of detail that its mesh objects name, the whole at most kMaxMeshes.
    // The materials are shared; the tagged points are the first source's.
    std::vector<MeshSource> moreSources = {};
    // The command line's: when the .mod replaced named its tagged points and nothing names
    // the new one's (no tags file, no tags in the source), the old names are warned of.
    bool warnOfLostNames = false;
};

// The name of mesh n's file without its extension: meshBase and n, with '_' between them
// when numberApart and meshBase ends in a digit.
std::string MeshFileBase(const ModToLwoParams& params, int mesh);

// The folder dir made with each of its parents that is missing, as mkdir -p makes them (the
// command line's export -o); false, with an error naming the folder that cannot be made, when
// one cannot. made gets the folders made, outermost first, for RemoveMadeFolders.
bool MakeFolders(Report& report, const std::string& dir, std::vector<std::string>& made);
// Removes the folders that MakeFolders made, innermost first, each only while it is empty.
void RemoveMadeFolders(const std::vector<std::string>& made);

// A job that found a condition the menus end the program on says so in the report
// (report.MustEnd()) and returns, its files dropped.
JobResult ModToLwo(Report& report, Session& session, Edition edition, const ModToLwoParams& params);
JobResult Import(Report& report, Session& session, Edition edition, const ImportParams& params);
JobResult CreateNewModel(Report& report, Session& session, const CreateParams& params);

} // namespace kw

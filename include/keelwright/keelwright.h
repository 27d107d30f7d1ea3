// keelwright as a library: the calls a host program needs (the command line and an add-on
// alike). Each call takes the report it adds what it has to say to, and holds no state of
// its own between calls: two threads may call it at once on different files.
//
// A file's format is told by its name's extension: .mod (the game's model), .lwo, .obj,
// .gltf or .glb. The calls that write keep every earlier file whole when they fail, and
// write a .mod only when check passes it.
#pragma once

#include "keelwright/model.h"
#include "keelwright/report.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kw {

// What a job did: whether it ran to its end, and the files it wrote, in order.
struct JobResult {
    bool completed = false;
    std::vector<std::string> written;
};

// A model read from a file of any of the formats, or from its bytes (name tells the format
// and names the file in the diagnostics; an OBJ's libraries and a .gltf's buffers are looked
// for beside it). None after a diagnostic when the file cannot be read or check finds
// problems in it.
std::optional<Model> ReadModel(Report& report, const std::string& path);
std::optional<Model> ReadModel(Report& report, const std::string& name,
                               std::span<const std::uint8_t> bytes);

// Each mesh of a .mod written as a modeller's file: mesh n to the .mod's name without its
// extension, n and the format's extension (in folder when one is given). An OBJ names the
// materials' textures where they are found; a .glb holds them as PNG, and a .gltf has them
// as PNGs beside it, written with it.
struct ExportOptions {
    std::string format = "lwo"; // lwo, obj, gltf or glb
    bool oneSurface = false;    // each whole mesh on one surface
    std::string folder;
    bool noClobber = false; // write nothing when a file to be written exists
    // Where textures are looked for, in turn, after the .mod's own folder.
    std::vector<std::string> textureFolders;
};
JobResult ExportMeshes(Report& report, const std::string& mod, const ExportOptions& options);

// The points of an edited object written back into mesh `mesh` of the .mod, its normals
// recomputed; the mesh count stays as it was.
struct UpdateOptions {
    std::uint32_t mesh = 1;
    bool moveTags = true; // move each tag whose point moved with its point; false keeps it
};
JobResult UpdatePoints(Report& report, const std::string& edited, const std::string& mod,
                       const UpdateOptions& options);

// A new .mod made of an object.
struct CreateOptions {
    float radius = 0;     // of the sphere around the ship, 0 to 100
    std::string out;      // the .mod to write; empty for the object's name with .mod
    std::string tagsFile; // names the points that no polygon uses; none when empty
    bool noClobber = false;
    // Write the images that the object carries or names beside the .mod as the game's
    // texture files, NAME.bmp (or .tga) and NAMEi for a self-illumination map, with the .mod
    // or not at all. Without it each texture that has no file beside the .mod is warned of.
    bool writeTextures = false;
    std::string textureFormat = "bmp"; // bmp or tga
};
JobResult CreateMod(Report& report, const std::string& source, const CreateOptions& options);
// A new .mod of up to three meshes, the levels of detail, the first source's the nearest:
// each source gives one mesh, or one for each level that its mesh objects name (NAME_LOD1 to
// NAME_LOD3, any case, a Blender copy's .001 aside; where some are named so, all must be,
// from level 1 without a gap). The materials are shared, those the same in all that a .mod
// keeps of them (texture, colour, shading) once; the tagged points are the first source's
// (a later one's are left out, with a warning). The .mod is named after the first source.
JobResult CreateMod(Report& report, const std::vector<std::string>& sources,
                    const CreateOptions& options);

// Where info and check look for the texture files that a file's materials name: beside the
// file, then in each of textureFolders in turn. Without textures none is looked for, and
// neither the facts nor the warnings speak of them.
struct ExamineOptions {
    bool textures = false;
    std::vector<std::string> textureFolders;
};

// What info shows of a file, as text, and the problems check reports (warnings beside, those
// of the textures among them when the options look for textures), the game's rules among both.
// read is false when the file could not be opened.
struct Examination {
    bool read = false;
    std::string facts;
    std::vector<Diagnostic> problems;
    std::vector<Diagnostic> warnings;
};
Examination Examine(Report& report, const std::string& path, const ExamineOptions& options = {});

// A model's top, side and front views with its tagged points, as an SVG picture; a file
// that check finds problems in is refused with its problems in problems.
struct RenderOptions {
    int size = 0; // the picture's width in pixels; 0 for the usual size
    int mesh = 0; // the one mesh of a .mod to draw, from 1; 0 for all
    // The folders of textures, looked in after the file's own.
    std::vector<std::string> textures = {};
};
JobResult RenderPicture(Report& report, const std::string& path, const std::string& svg,
                        const RenderOptions& options, std::vector<std::string>& problems);

} // namespace kw

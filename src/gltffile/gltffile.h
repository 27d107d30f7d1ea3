// glTF 2.0: a mesh of a .mod written as a .gltf with its .bin (or one .glb), and glTF files
// read into the working model for Create New Model, for the import and for info and check.
//
// Coordinates. glTF is right-handed with y up, as the .mod's VTXS space is: a POSITION is the
// stored point as it stands, as in the OBJ export. The working model holds LightWave
// coordinates (z negated), so the reading negates z, and the tagged points (PNTS, LightWave
// coordinates) are written with z negated.
//
// Polygons. A .mod lists a polygon's corners counter-clockwise seen from outside; glTF's
// front faces run counter-clockwise too. Each polygon is fanned from its corner 0 in the
// .mod's order, and a triangle read is a polygon in file order (reversed under a node whose
// world transform mirrors).
//
// Texture coordinates. glTF's v runs down the image, as the game's stored v does: the export
// writes it unchanged, the reading gives the working model LightWave's v (1 - v).
//
// Points. Every vertex carries _POINT_ID, the .mod's point number, as a FLOAT scalar. Points
// that no polygon uses are a POINTS primitive. Tagged points are child nodes of the mesh's
// node, named as the .mod names them; a pivot whose designation is shorter than three
// letters is named without the zero bytes that fill it in the .mod ("AB_1_3pivot").
//
// Colours. A material's colour bytes are sRGB; glTF's baseColorFactor is linear. The export
// converts, the reading converts back and rounds to the byte, which survives the trip. The
// fourth byte travels as the factor's alpha (byte / 255) where the material's extras say it
// came from keelwright, and is 0 otherwise, as the other readings make it.
#pragma once

#include "fileio/fileio.h"
#include "model/model.h"
#include "modfile/modfile.h"
#include "modfile/modread.h"
#include "texture/texture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kw {

// ---- export -------------------------------------------------------------------------------

// Writes mesh meshNumber of mod into out: a .glb when bin is null, else a .gltf that names
// its buffer binName (beside it) and a .bin. The scene's node is called nodeName. With
// oneSurface every polygon takes the first material. Fails the job, after a message, when
// the .mod cannot be read whole or names a material or texture it does not have. lastMesh:
// the job reads nothing more of mod, whose bytes then go back before the file is built.
// Each texture that textures finds is embedded in a .glb, or named beside a .gltf, with its
// NAMEi map as the material's emissive texture; without textures no image is referred to.
void ExportGLTFMesh(Report& report, int meshNumber, File& mod, File& out, File* bin,
                    const std::string& binName, const std::string& nodeName, bool oneSurface,
                    bool lastMesh = false, texture::ExportTextures* textures = nullptr);

// ---- reading ------------------------------------------------------------------------------

// A glTF read, and the .bin files it names beside it: the model, the scene's meshes under
// their world transforms joined in one mesh, in the .mod's VTXS space (lone points included;
// each triangle a polygon, its corners in file order, reversed under a node whose world
// transform mirrors; v as glTF has it, down the image), one material per glTF material that
// triangles use, and the tagged points; with what info and check show of it. Every problem
// is listed, nothing fails; the file's bytes are left as they are.
struct GLTFReading {
    Model model;
    std::string generator;
    std::uint32_t nodes = 0, meshes = 0, primitives = 0;
    bool pointIds = false;                    // every vertex carries _POINT_ID
    std::vector<std::uint32_t> ids;           // each point's _POINT_ID (points from ids only)
    std::size_t triangles = 0;                // that make polygons
    std::uint32_t disagreeingId = UINT32_MAX; // an id whose vertices lie apart; UINT32_MAX for none
    std::vector<Diagnostic> problems;         // notes and problems, in the order found
    // Read for a level of detail: bit n set for each level n that the mesh objects' names
    // give (NAME_LODn), 0 where none gives one and the reading took every mesh.
    std::uint32_t levels = 0;
    const Mesh& mesh() const { return model.meshes[0]; }
    bool refused() const;
};
// The mesh holds the points, and the triangles' corners as options keep them: none for the
// facts and for the import (the points by their ids are all it takes), their points alone
// for a drawing, whole for a model.
GLTFReading ReadGLTF(Report& report, File& gltf, const ReadOptions& options);

// Prints the first problem of a refused reading and how many more (true), or else its notes
// as warnings (false), as the jobs below do.
bool TellGLTF(Report& report, const GLTFReading& reading, const File& gltf);

// Create New Model: fills wm's pvertices, ppolys, the UV rows and info from a reading of the
// whole model, as LoadOBJModel does, whose points it takes; the tagged points stay in the
// reading (the tags take them from the points that no polygon uses). False after a message
// when the arrays cannot be had.
bool LoadGLTFModel(Report& report, WorkingModel& wm, GLTFReading& reading, const File& gltf,
                   ModelInfo& info);

// The import into mod: every vertex must carry _POINT_ID and the ids must be exactly the
// points of mesh meshNumber (from 1) of mod; each point takes its vertices' position. Fills
// wm.pvertices with the mesh's points, wm.ppolys with its polygons and info's counts; false
// after a message (nothing is written). mesh is that mesh of mod as read.
bool MatchGLTFPoints(Report& report, WorkingModel& wm, const GLTFReading& reading, const File& gltf,
                     File& mod, ModelInfo& info, Mesh& mesh, int meshNumber = 1);

} // namespace kw

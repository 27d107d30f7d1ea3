// Wavefront OBJ: a mesh of a .mod written as an OBJ with its MTL, and OBJ files read into the
// working model for Create New Model and for the import.
//
// Coordinates. An OBJ point is the .mod's VTXS point as it stands, x y z. The game's model
// space is the LightWave space with z negated (a generated model stores (x, y, -z)), so it is
// right-handed with y up, as OBJ is: a modeller shows the ship unmirrored, and a round trip
// changes no coordinate. Numbers are written as the shortest text that reads back as the same
// float. The working model holds LightWave coordinates, so the Create New Model reading
// negates z (and the generator negates it back), and the tagged points (PNTS, LightWave
// coordinates) are written with z negated.
//
// Polygons. A .mod lists a polygon's corners counter-clockwise seen from outside in its space
// (its stored face normal is the cross product of the first corners' edges); OBJ faces face
// the side from which their corners run counter-clockwise. So faces are written in the .mod's
// corner order, and read back in file order.
//
// Texture coordinates. The game's v runs down the image (it stores 1 - v of the LightWave
// value); OBJ's v runs up, as LightWave's. An OBJ vt is therefore (u, 1 - v) of the .mod.
#pragma once

#include "fileio/fileio.h"
#include "model/model.h"
#include "modfile/modread.h"
#include "texture/texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// ---- export -------------------------------------------------------------------------------

// Writes mesh meshNumber of mod as an OBJ into obj and its materials into mtl, which obj
// names as mtlName; the object is called objectName. With oneSurface every polygon takes
// the first material. Fails the job, after a message, when the .mod cannot be read whole or
// names a material or texture it does not have. lastMesh: the job reads nothing more of mod,
// whose bytes then go back (ReleaseInput) before the text is built. A texture that textures
// finds is named by map_Kd by its path from the OBJ, its NAMEi map by map_Ke; any other by
// its name as the .mod has it.
void ExportOBJMesh(Report& report, int meshNumber, File& mod, File& obj, File& mtl,
                   const std::string& mtlName, const std::string& objectName, bool oneSurface,
                   bool lastMesh = false, texture::ExportTextures* textures = nullptr);

// What the export's comments call a tagged point that has no name; create reads it as none.
constexpr const char* kUnnamedTagComment = "(unnamed)";

// ---- what info and check show of an OBJ ------------------------------------------------------

struct OBJMaterial {
    std::string name;
    bool defined;          // by a material library
    std::uint8_t color[4]; // as create takes it: white and 0 unless the library says
    std::string texture;   // the base name of map_Kd, or empty
    bool smooth;
    std::uint32_t faces;
};

// The OBJ as Create New Model would read it.
struct OBJSummary {
    std::uint32_t points = 0, faces = 0, textureCoordinates = 0, mostCorners = 0;
    std::uint32_t triangles = 0, quads = 0, moreCorners = 0,
                  fewerCorners = 0; // faces by their corners
    std::uint64_t corners = 0;
    bool hasUV = false;
    Vertex min{0, 0, 0}, max{0, 0, 0};
    std::vector<std::uint32_t> loosePoints; // from 0, in the order of the v lines
    std::vector<Vertex> loosePositions;     // of loosePoints, as the v lines give them
    std::vector<std::string> libraries;     // as opened, or as named when they cannot be
    std::vector<OBJMaterial> materials;     // in the model's order
    // What the readings find in the OBJ or its MTL, in the order found: a note (a warning:
    // the reading goes on, as with a material library that is not there) or a problem (an
    // error) that refuses the file. Each names its file (the OBJ or the MTL), its line from
    // 1 (0 for the file as a whole) and the byte of the line's start; the closing "N more,
    // not listed" counts N.
    std::vector<Diagnostic> problems;
};
// ---- reading ------------------------------------------------------------------------------

// An OBJ read, and the MTL files it names (looked for beside it): the model, of one mesh, and
// what info and check show of it. The points are in the order of the v lines, in the .mod's
// VTXS space; a face is a polygon of its corners in the file's order, its material the
// number of its surface in the model's materials (one per material that faces use, in the
// order of their libraries); texture coordinates as OBJ has them (v up). The text of obj is
// given back as it is read (the file holds no bytes afterwards).
struct OBJReading {
    Model model;
    OBJSummary summary; // the facts, and the notes and problems in the order found
    // Read for a level of detail (ReadOptions::level): bit n for each level n that the o and
    // g groups name; 0 where none does and the mesh holds every face. With levels the mesh
    // holds the level's faces and the points they use, in file order, and for level 1 also
    // the points that no face uses.
    std::uint32_t levels = 0;
    bool refused() const;
};
// The mesh holds what options keep: the points (Points, which reads no library: only the
// points are imported), the faces' corners without texture coordinates (Drawing), or all of
// them (Model); the faces and the materials not at all when the file is refused or for the
// facts alone, which the summary holds.
OBJReading ReadOBJ(Report& report, File& obj, const ReadOptions& options);

// Prints the first problem of a refused reading and how many more, or else the notes as
// warnings, as the reading of Create New Model does.
void TellOBJ(Report& report, const OBJReading& reading, const File& obj);

// Create New Model: fills wm's pvertices, ppolys, the UV rows and info from a reading of
// the whole model, as ReadLWO reads an .lwo. False after a message when the arrays cannot be
// had.
bool LoadOBJModel(Report& report, WorkingModel& wm, const OBJReading& reading, const File& obj,
                  ModelInfo& info);

// The import into mod: matches the points of a reading with mesh meshNumber (from 1) of mod.
// An OBJ with as many points as the mesh gives all of them; one with exactly as many as the
// mesh's polygons use gives those, in point order, and the others keep their places. A
// coordinate that differs from the stored one by no more than the rounding of a modeller (six
// decimals, and a float turn of the axes) keeps the stored bits. Fills wm.pvertices with the
// mesh's points, wm.ppolys with its polygons and info's counts; false after a message naming
// the counts that differ (nothing is written). mesh is that mesh of mod as read.
bool MatchOBJPoints(Report& report, WorkingModel& wm, const OBJReading& reading, const File& obj,
                    File& mod, ModelInfo& info, Mesh& mesh, int meshNumber = 1);

} // namespace kw

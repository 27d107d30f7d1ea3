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

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// ---- one mesh of a .mod, as the OBJ export and the import read it --------------------------

// Reads mesh meshNumber (from 1) of mod: its MOD0 counts, VTXS points and POLY subsections,
// found by tag as every reader of a .mod finds them. Fails the job, after a message naming
// the file, the section, the item and the value, when the mesh is not there whole or a
// polygon uses a point the mesh does not have. ending is the message's last sentence.
void ReadModMesh(File& mod, int meshNumber, Mesh& mesh, const char* ending);

// The MATS records, the string pool (empty without STRS) and the PNTS records of mod; the
// job fails, after a message, when a section's table runs past the file.
std::vector<Material> ReadModMaterials(File& mod);
// zeroPadding, when given, takes the number of zero bytes of the pool's padding that follow
// it (mod::PoolPadding of them when the file is whole).
std::string ReadModPool(File& mod, std::uint32_t* zeroPadding = nullptr);
std::vector<TagPoint> ReadModTagPoints(File& mod, const std::string& pool,
                                       std::uint32_t* firstRecordAt = nullptr);
// The string at offset of the pool, to its first zero byte; empty past the pool's end.
std::string ModPoolString(const std::string& pool, std::uint32_t offset);

// Material types: smooth ones take their points' normals, textured ones name an image.
bool SmoothMaterialType(std::uint32_t type);
bool TexturedMaterialType(std::uint32_t type);
// A name as a line of text or a modeller shows it: control bytes become '_'.
std::string PrintableName(const std::string& s);

// The checks every export of a mesh makes before writing: each polygon's material is in
// MATS (with one surface, the first), and each material written has a known type and, when
// textured, a texture name inside STRS. The job fails after a message naming the item.
void CheckPolygonMaterials(const File& mod, int meshNumber, const Mesh& mesh,
                           std::uint32_t materialCount, bool oneSurface);
// The texture name of each material written (empty for an untextured one, and for a
// reference into the pool's padding, which mod::PoolReferenceFits lets through as check does).
std::vector<std::string> CheckedTextures(const File& mod, const std::vector<Material>& materials,
                                         const std::string& pool, std::uint32_t zeroPadding,
                                         bool oneSurface);

// ---- export -------------------------------------------------------------------------------

// Writes mesh meshNumber of mod as an OBJ into obj and its materials into mtl, which obj
// names as mtlName; the object is called objectName. With oneSurface every polygon takes
// the first material. Fails the job, after a message, when the .mod cannot be read whole or
// names a material or texture it does not have. lastMesh: the job reads nothing more of mod,
// whose bytes then go back (ReleaseInput) before the text is built.
void ExportOBJMesh(int meshNumber, File& mod, File& obj, File& mtl, const std::string& mtlName,
                   const std::string& objectName, bool oneSurface, bool lastMesh = false);

// A tagged point of a .mod (a record of its PNTS section) and the point of a mesh at its
// place, as the OBJ export places it: a point no polygon uses first.
struct PlacedTag {
    std::string name;       // printable; "(unnamed)" for a point without a name
    std::uint32_t recordAt; // the record's offset in the file
    std::uint32_t point;    // in the mesh, or kNoMeshPoint
};
std::vector<PlacedTag> PlaceModTags(File& mod, const Mesh& mesh);

// One mesh of a .mod as the OBJ and glTF exports read it: its polygons checked against the
// materials, and the texture name each material writes (empty for none). The .mod's bytes go
// back after the last mesh is read.
struct ExportedMesh {
    Mesh mesh;
    std::vector<Material> materials;
    std::string pool;
    std::uint32_t poolPadding = 0; // the zero bytes after the pool
    std::vector<TagPoint> tags;
    std::vector<std::string> textures;
};
ExportedMesh ReadExportedMesh(File& mod, int meshNumber, bool oneSurface, bool lastMesh);

// Reads mesh meshNumber of mod as ExportOBJMesh does and fails the job, after the same
// message, where the mesh is not whole, a polygon names a material that MATS does not hold
// or a material's texture lies outside the pool: the LightWave export refuses a damaged
// .mod as the OBJ export does.
void CheckModMesh(File& mod, int meshNumber, bool oneSurface);

// The name under which material number (from 0) of count is written: the number from 1,
// zero-padded so that names sort in material order, and the texture name when it has one.
std::string OBJMaterialName(std::uint32_t number, std::uint32_t count, const std::string& texture);

// ---- reading ------------------------------------------------------------------------------

// Reads obj, and the MTL files it names (looked for beside it), into wm's pvertices, ppolys,
// the UV rows and info, as ReadLWO reads an .lwo for Create New Model: every point in the order
// of the v lines, one polygon per face, one surface per material that faces use. False
// when the file does not fit a model (the reason printed with the file, line and value).
bool ReadOBJ(WorkingModel& wm, File& obj, ModelInfo& info);

// For the import into mod: reads the points of obj and matches them with mesh meshNumber
// (from 1) of mod. An OBJ with as many points as the mesh gives all of them; one with exactly as
// many as the mesh's polygons use gives those, in point order, and the others keep their places. A
// coordinate that differs from the stored one by no more than the rounding of a modeller (six
// decimals, and a float turn of the axes) keeps the stored bits. Fills wm.pvertices with the mesh's
// points, wm.ppolys with its polygons and info's counts; false after a message naming the counts
// that differ (nothing is written). mesh is that mesh of mod as read.
bool ReadOBJForImport(WorkingModel& wm, File& obj, File& mod, ModelInfo& info, Mesh& mesh,
                      int meshNumber = 1);
// How the import's messages name mesh meshNumber: "the first mesh", "mesh 2".
std::string ImportedMeshWords(int meshNumber);

// Whether read, a coordinate of an OBJ point, is stored (a coordinate of storedPoint) come
// back through a modeller unmoved.
bool SameCoordinate(float read, float stored, const Vertex& storedPoint);
// The most by which such a coordinate may differ from one of storedPoint; it grows with the
// point's size, by a few float steps.
double CoordinateReach(const Vertex& storedPoint);
// Fills the working model for an import into mesh: its points, each coordinate taken from
// read[i] where that differs beyond rounding (a null read keeps the point), and its own
// polygons. False after a message when the arrays cannot be had.
bool LoadImportedMesh(WorkingModel& wm, const Mesh& mesh, const std::vector<const Vertex*>& read);

// ---- what info and check show of an OBJ ------------------------------------------------------

// Something the readings find in an OBJ or its MTL: a note (the reading goes on, as with a
// material library that is not there) or a problem that refuses the file.
struct OBJProblem {
    std::string file;     // the OBJ or the MTL it is in
    std::uint32_t line;   // from 1; 0 for the file as a whole
    std::uint64_t offset; // of the line's first byte
    std::string text;
    bool note;
    std::size_t count =
        1; // the findings it stands for: the closing "N more, not listed" stands for N
};

struct OBJMaterial {
    std::string name;
    bool defined;          // by a material library
    std::uint8_t color[3]; // white unless the library gives Kd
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
    std::vector<OBJProblem> problems;       // notes and problems, in the order found
};
// The text of obj is given back as it is read (the file holds no bytes afterwards). With a
// mesh, and when nothing refuses the file, the model's mesh too: the points as the v lines
// give them, each face's corners in the file's order, its material the number of its
// surface in materials.
OBJSummary SummarizeOBJ(File& obj, Mesh* mesh = nullptr);

// Prints the first problem of a refused reading and how many more, or else the notes as
// warnings, as the reading of Create New Model does.
void TellOBJ(const OBJSummary& summary, const File& obj);

} // namespace kw

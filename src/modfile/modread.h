// The .mod read into the model's values. Every job, export and drawing that reads a .mod's
// meshes, materials, string pool or tagged points reads them here, each section found by its
// tag and each count checked against the bytes that remain before it is used.
#pragma once

#include "keelwright/report.h"

#include "fileio/fileio.h"
#include "keelwright/model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// Mesh meshNumber (from 1) of mod: its MOD0 counts, VTXS points and POLY subsections. Fails
// the job, after a message naming the file, the section, the item and the value, when the
// mesh is not there whole or a polygon uses a point the mesh does not have. ending is the
// message's last sentence. With MeshParts::Polygons the points and corners are checked the
// same way but not kept: the mesh holds only its polygons, for a check of their materials.
enum class MeshParts { Whole, Polygons };
Mesh ReadModMesh(Report& report, File& mod, int meshNumber, const char* ending,
                 MeshParts parts = MeshParts::Whole);

// The MATS records (type, colour, texture reference; smooth as the type says), the string
// pool (empty without STRS) and the PNTS records of mod; the job fails, after a message,
// when a section's table runs past the file.
std::vector<Material> ReadModMaterials(Report& report, File& mod);
// zeroPadding, when given, takes the number of zero bytes of the pool's padding that follow
// it (mod::PoolPadding of them when the file is whole).
std::string ReadModPool(Report& report, File& mod, std::uint32_t* zeroPadding = nullptr);
// Each tag's name is the pool's string at its reference, to the first zero byte.
std::vector<TagPoint> ReadModTagPoints(Report& report, File& mod, const std::string& pool,
                                       std::uint32_t* firstRecordAt = nullptr);
// The string at offset of the pool, to its first zero byte; empty past the pool's end.
std::string ModPoolString(const std::string& pool, std::uint32_t offset);
// A tagged point's whole name: a pivot's twelve bytes keep their number after a short
// designation's zero bytes, which end the name that ReadModTagPoints gives.
std::string PooledTagName(const std::string& pool, const TagPoint& tag);

// Material types: smooth ones take their points' normals, textured ones name an image.
bool SmoothMaterialType(std::uint32_t type);
bool TexturedMaterialType(std::uint32_t type);
// A name as a line of text or a modeller shows it: control bytes become '_'.
std::string PrintableName(const std::string& s);

// For each tagged point, the point of points at its place (PNTS holds z as LightWave has it,
// VTXS negated), preferring points that no polygon uses (used[i] zero), and of those the
// first; kNoMeshPoint when there is none.
std::vector<std::uint32_t> PlaceTags(const std::vector<TagPoint>& tags,
                                     const std::vector<Vertex>& points,
                                     const std::vector<std::uint8_t>& used);

// A tagged point of a .mod (a record of its PNTS section) and the point of a mesh at its
// place, as the exports place it.
struct PlacedTag {
    std::string name;       // printable; "(unnamed)" for a point without a name
    std::uint32_t recordAt; // the record's offset in the file
    std::uint32_t point;    // in the mesh, or kNoMeshPoint
};
std::vector<PlacedTag> PlaceModTags(Report& report, File& mod, const Mesh& mesh);

// One mesh of a .mod as the OBJ and glTF exports read it: its polygons checked against the
// materials, and each material written checked for a known type and, when textured, a
// texture name inside STRS (which mod::PoolReferenceFits lets into the pool's padding, as
// check does). With oneSurface every polygon takes the first material, the only one written.
struct ExportedMesh {
    Model model;                   // the mesh alone, every material and the tagged points
    std::string pool;              // the string pool
    std::uint32_t poolPadding = 0; // the zero bytes after the pool
    std::uint32_t written = 0;     // the materials written, each with its texture's name
    const Mesh& mesh() const { return model.meshes[0]; }
};
// The job fails after a message naming the item. lastMesh: the job reads nothing more of
// mod, whose bytes then go back (ReleaseInput).
ExportedMesh ReadExportedMesh(Report& report, File& mod, int meshNumber, bool oneSurface,
                              bool lastMesh);

// Reads mesh meshNumber of mod as the OBJ export does and fails the job, after the same
// message, where it would: the LightWave export refuses a damaged .mod as the OBJ export does.
void CheckModMesh(Report& report, File& mod, int meshNumber, bool oneSurface);

// The name under which material number (from 0) of count is exported: the number from 1,
// zero-padded so that names sort in material order, and the texture name when it has one.
std::string ExportedMaterialName(std::uint32_t number, std::uint32_t count,
                                 const std::string& texture);

} // namespace kw

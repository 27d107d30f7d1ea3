// Writing a new .mod, and updating the points and normals of an existing one.
#pragma once

#include "fileio/fileio.h"
#include "model/model.h"
#include "modfile/tagname.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kw {

// Unused points offered for tagging, with the pool offsets of the names they were given.
// Every unused point is kept, named or not.
struct TagPoints {
    std::int32_t nTagPoints = 0;
    std::vector<std::uint32_t> tagPointIds;
    std::vector<Vertex> tagPointCoords;
};

// PNTS sizes are patched with 2 bytes, so at most this many records fit.
constexpr std::uint32_t kMaxTagPoints = 0xFFFF / 16;

// Names the points that no polygon uses, one at a time in the order of the source's points.
class PointNamer {
  public:
    virtual ~PointNamer() = default;
    // The name of the unused point with this index in the source's point list (from 0), or
    // none. A namer that cannot go on says why and fails the job (FailJob).
    virtual std::optional<std::string> Name(Report& report, std::uint32_t index,
                                            const Vertex& point) = 0;
    // After the last unused point, with the number of the source's points; may fail the
    // job in the same way.
    virtual void Finish(Report& /*report*/, std::uint32_t /*nVertices*/) {}
    // After Finish: the tags that stand at places of their own rather than on a point of the
    // source, each a PNTS record after those of the unused points. May fail the job.
    struct Placed {
        std::string name;
        Vertex position; // as PNTS holds it: z as LightWave has it
    };
    virtual std::vector<Placed> PlacedTags(Report& /*report*/) { return {}; }
};

// Names the points that a modeller's file tags (the tagged points its reading gave, each
// on its point): a given namer (a tags file) is asked first and wins for the same point. A
// name that both give, to two points, fails the job. holder says what gives a tag in the
// file ("empty", "comment"), as the message names it with its place (TagPoint::path).
class FileTagsNamer : public PointNamer {
  public:
    FileTagsNamer(const std::vector<TagPoint>& tags, PointNamer* first, std::string file,
                  const char* holder);
    std::optional<std::string> Name(Report& report, std::uint32_t index,
                                    const Vertex& point) override;
    void Finish(Report& report, std::uint32_t nVertices) override;
    std::vector<Placed> PlacedTags(Report& report) override {
        return first_ != nullptr ? first_->PlacedTags(report) : std::vector<Placed>{};
    }

  private:
    const std::vector<TagPoint>& tags_;
    PointNamer* first_;
    std::string file_;
    const char* holder_;
    std::unordered_map<std::uint32_t, std::size_t> tagAt_;   // by point, the tag there
    std::unordered_map<std::string, std::size_t> tagNamed_;  // by name, the tag of it
    std::unordered_map<std::string, std::uint32_t> givenTo_; // each name given, and its point
};

// True for a radius the header accepts: 0 to 100, both included (NaN is not).
bool RadiusFits(float radius);

// ---- a new model, in file order -----------------------------------------------------------
void NEWMDLS_Section(Report& report, std::uint32_t meshCount, File& mod, float radius);
// Gives the unused points the namer's names; without a namer none is named.
void NEWSTRS_Section(Report& report, WorkingModel& wm, File& mod,
                     const char imageNames[][kImageNameBytes], const ImageInfo imageInfo[],
                     std::uint32_t stringsSize, std::vector<std::uint32_t>& tagPointIds,
                     std::uint32_t nImages, std::uint32_t nVertices, std::uint32_t nPolys,
                     std::vector<Vertex>& tagPointCoords, std::int32_t& nTagPoints,
                     PointNamer* namer = nullptr);
void NEWMATS_Section(Report& report, File& mod, std::int32_t nSurfaces, std::int32_t nullTexture,
                     const std::uint32_t surfFlags[], const std::uint32_t surfColors[],
                     const std::uint32_t surfTexture[]);
// One MATS record: the type and the texture reference as 16-bit values in 4-byte slots,
// the colour's bytes in the order the COLR chunk holds them, and the zero bytes between.
void WriteMaterialRecord(File& mod, std::uint32_t type, std::uint32_t color,
                         std::uint32_t textureRef);
void NEWPNTS_Section(Report& report, File& mod, std::int32_t nTagPoints,
                     const std::vector<std::uint32_t>& tagPointIds,
                     const std::vector<Vertex>& tagPointCoords);
// Returns where its first POLY begins, from where the normals search for it: past the
// points, whose bytes may spell any tag, as the strings before them may.
std::uint32_t NEWMOD0_Section(Report& report, const WorkingModel& wm, File& mod,
                              std::uint32_t nVertices, std::uint32_t nPolys, std::int32_t hasUV);
void WriteTotalSize(Report& report, File& mod);

// The bytes of a MOD0 section holding nVertices points and the first nPolys of wm.ppolys.
std::uint64_t MeshSectionSize(const WorkingModel& wm, std::uint32_t nVertices,
                              std::uint32_t nPolys);

// One POLY subsection for each of wm.ppolys[0..nPolys), in order, with placeholder normals.
// Texture coordinates come from wm's UV rows when uv is set, else every corner gets
// u = v = 1.0. Returns the bytes written (8 + the POLY size, for each).
std::uint32_t WritePolySections(const WorkingModel& wm, File& mod, std::uint32_t nPolys, bool uv);

// ---- reading a mesh ----------------------------------------------------------------------------
// The counts of a MOD0 section, read from just after its tag with the checks of the readers
// that export a mesh (the job fails, after a message ending in ending, when the header or
// the points do not lie in the file). Leaves the position at the first point.
void ReadMeshHeader(Report& report, File& mod, std::uint32_t meshNumber, std::uint32_t& vertexCount,
                    std::uint32_t& polyCount, std::uint32_t& pointDataSize, const char* ending);
// The most corners that polyCount POLY sections can hold in the bytes of mod from the
// current position on: each takes its tag, its size and its fixed fields, then a record per
// corner. Sizes the tables of a mesh's reading before its polygons are read.
std::uint64_t MostCorners(const File& mod, std::uint32_t polyCount);
// The fields of POLY number polyNumber (from 1) before its corners, read from just after its
// tag; the job fails as above when the polygon does not lie in the file. Leaves the
// position at the first corner record.
void ReadPolyHeader(Report& report, File& mod, std::uint32_t polyNumber, std::uint32_t& cornerCount,
                    std::uint32_t& material, const char* ending);

// ---- matching a modeller's points with a mesh, for the import ---------------------------------
// How the import's messages name mesh meshNumber: "the first mesh", "mesh 2".
std::string ImportedMeshWords(int meshNumber);

// Whether read, a coordinate of a modeller's point, is stored (a coordinate of storedPoint) come
// back through a modeller unmoved.
bool SameCoordinate(float read, float stored, const Vertex& storedPoint);
// The most by which such a coordinate may differ from one of storedPoint; it grows with the
// point's size, by a few float steps.
double CoordinateReach(const Vertex& storedPoint);
// Fills the working model for an import into mesh: its points, each coordinate taken from
// read[i] where that differs beyond rounding (a null read keeps the point), and its own
// polygons. False after a message when the arrays cannot be had.
bool LoadImportedMesh(Report& report, WorkingModel& wm, const Mesh& mesh,
                      const std::vector<const Vertex*>& read);

// ---- updates in place ------------------------------------------------------------------------
// Writes wm.pvertices over the points of mesh meshNumber (from 1, its MOD0 found by tag); false
// after a message when they do not fit (without the MOD0, the report is told to end the program).
// meshAt, when given, takes the position just past the mesh's points, where the search for its
// polygons starts.
bool ImportVertices(Report& report, const WorkingModel& wm, File& mod, std::uint32_t nVertices,
                    std::uint32_t meshNumber = 1, std::uint32_t* meshAt = nullptr);

// The face normal is the unit cross product of a polygon's first two edges, in the .mod's
// space, whichever space wm.pvertices holds.
enum class FaceNormals {
    // LightWave points, which the .mod stores with z negated (Create New Model).
    FromLightWave,
    // Points of the .mod's own space (the import).
    FromMod,
    // The earlier edition's pattern over LightWave points, x, y and z negated, for its
    // generator and its import alike.
    Early,
};
// The first POLY is searched for from meshAt (the start of the file by default, that is the
// first mesh's), each later one from where the work on the one before ended.
void CalcFaceNormals(Report& report, WorkingModel& wm, File& mod, std::uint32_t nPolys,
                     FaceNormals space = FaceNormals::FromLightWave, std::uint32_t meshAt = 0);
void CalcVertexNormals(Report& report, WorkingModel& wm, File& mod, std::uint32_t nPolys,
                       std::uint32_t nVertices, std::uint32_t meshAt = 0);

// A line of a tags file: a tag, and the point it goes on or the place it stands at.
struct TagsFileLine {
    int line = 0;
    TagName tag; // a damage point's number is 0 when it takes the next one of its quadrant
    std::optional<std::uint32_t> point; // the point's index from 0
    std::optional<Vertex> position;     // in the mesh's coordinates (VTXS's, not PNTS's)
};

// Reads a tags file, one tag a line, "#" starting a comment. A line begins with a point
// number (POINT, the point's index from 0) or ends with "at X Y Z"; between, the kind as
// "hardpoint N", "damage Q" (the next number of the quadrant), "pivot DESIGNATION N", or as
// info spells it: "HardPoint 5", "HardPoint5", "damage point N of shield quadrant Q", "b1",
// "pivot N of designation D", "D_1_Npivot". A name given twice is refused. None when the
// file cannot be read or a line is malformed; every such line has been reported.
std::optional<std::vector<TagsFileLine>> ReadTagsFileLines(Report& report, const std::string& path);
// The same of a tags file's text, path naming it in the messages.
std::optional<std::vector<TagsFileLine>> TagsFileLines(Report& report, const std::string& path,
                                                       std::string_view text);

// Whether name (as info shows it: a pivot's designation without its filling) is one the
// game takes; when it is, tag holds what it says. Otherwise the rule it breaks.
std::string TagNameFault(std::string_view name, TagName& tag);

// The tags file of create --tags. The namer gives the dialogue's names to the source's
// points that the lines name by number, and makes a tag at each position that a line gives;
// it fails the job on a line whose point is used by a polygon or missing from the source,
// and on a fourth damage point in a quadrant. Null when the file cannot be read or a line
// is malformed; every such line has been reported.
std::unique_ptr<PointNamer> ReadTagsFile(Report& report, const std::string& path);

} // namespace kw

// Writing one mesh of a .mod as a LightWave object, and reading a LightWave object into
// the working model.
#pragma once

#include "fileio/fileio.h"
#include "model/model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// ---- export, in the order a mesh is written -------------------------------------------
std::int32_t ExportPoints(Report& report, WorkingModel& wm, int meshNumber, File& meshFile,
                          File& modFile);
// With oneSurface 0, one surface per material; otherwise one surface for the whole mesh.
// Returns the surface count, or -1 when the model has more surfaces than an object takes,
// which the menus end the program on (report.MustEnd()).
std::int32_t ExportSurfaceList(Report& report, WorkingModel& wm, File& meshFile, File& modFile,
                               std::int32_t oneSurface);
void ExportPolygons(Report& report, int meshNumber, std::uint32_t polyCount, File& meshFile,
                    File& modFile, std::int32_t oneSurface);
// False, the report told to end the program, at a material type the object cannot show.
bool ExportSurfaces(Report& report, const WorkingModel& wm, std::int32_t surfaceCount,
                    File& meshFile);
void FinishLWOHeader(File& meshFile);

// ---- reading ---------------------------------------------------------------------------
// Reads the whole object into wm's pvertices, ppolys, the UV rows and info. False when the file
// was refused (the reason has been printed). A file without SRFS, or without a SURF for
// every surface, ends the program.
bool ReadLWO(Report& report, WorkingModel& wm, File& lwo, ModelInfo& info);

// Whether lwo begins with FORM and its FORM size agrees with its length; false after a
// message naming the file and both sizes. The menus read a cut object as far as it goes;
// the command line refuses it.
bool CheckFormHeader(Report& report, File& lwo);

// Whether every polygon of wm.ppolys, read from the object name, is on a surface that its
// SRFS names; false after a message naming the first that is not. A new model takes
// surface n as material n - 1; the import keeps the materials and does not ask.
bool CheckSurfaceNumbers(Report& report, const WorkingModel& wm, const std::string& name,
                         const ModelInfo& info);

// Points and polygons only, into wm's pvertices and ppolys. Never ends the program.
bool ReadLWOGeometry(Report& report, WorkingModel& wm, File& lwo, std::uint32_t& nVertices,
                     std::uint32_t& nPolys);

// The object's points, and unless options keep only the points its polygons: each polygon's
// corners as the working model holds them (the reverse of the file's order), its surface n as
// material n - 1, without texture coordinates (the menu's reading above takes the surfaces and
// the UV records). Points in LightWave's space. None after a message when the object is
// refused. Never ends the program.
std::optional<Model> ReadLWO(Report& report, File& lwo, const ReadOptions& options);

// ---- reading steps that the earlier edition's generator runs itself ---------------------
enum class Step { Ok, Missing, Refused };

// Finds PNTS from the start of the file and reads its points into points, an allocation
// for wm.
Step ReadPointsChunk(Report& report, WorkingModel& wm, File& lwo, Table<Vertex>& points,
                     const char* allocFailMessage);

// Finds POLS with the given search origin, counts and reads its polygons into polys, with
// each polygon's corners reversed. Refuses polygons of more than kMaxCorners corners, point
// indices not below nVertices, detail polygons and polygons that overrun the chunk.
Step ReadPolygonsChunk(Report& report, WorkingModel& wm, File& lwo, int origin,
                       std::uint32_t nVertices, PolyTable& polys, const char* allocFailMessage);

// Finds SRFS from the start and collects the surface names (at most kMaxSurfaces). Without
// an SRFS it is refused and the report told to end the program.
Step ReadSurfaceNames(Report& report, File& lwo, std::vector<std::string>& names);

// Collects the colour and flags of surfaces 0..count-1 from the SURF chunks, the first
// searched from the start of the file. False, the report told to end the program, when a
// SURF is missing or the file ends during the scan.
bool ScanSurfaceDescriptions(Report& report, File& lwo, std::uint32_t count,
                             std::uint32_t surfFlags[], std::uint32_t surfColors[]);

} // namespace kw

// Writing one mesh of a .mod as a LightWave object, and reading a LightWave object into
// the working model.
#pragma once

#include "fileio/fileio.h"
#include "model/model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// ---- export, in the order a mesh is written -------------------------------------------
std::int32_t ExportPoints(int meshNumber, File& meshFile, File& modFile);
std::int32_t ExportSurfaceList(File& meshFile, File& modFile, std::int32_t oneSurface);
std::int32_t ExportSurfaceList(File& meshFile, File& modFile); // one surface per material
void ExportPolygons(int meshNumber, std::uint32_t polyCount, File& meshFile, File& modFile,
                    std::int32_t oneSurface);
void ExportPolygons(int meshNumber, std::uint32_t polyCount, File& meshFile, File& modFile);
void ExportSurfaces(std::int32_t surfaceCount, File& meshFile);
void FinishLWOHeader(File& meshFile);

// ---- reading ---------------------------------------------------------------------------
// Reads the whole object into pvertices, ppolys, the UV rows and info. Returns 0 on
// success, 1 when the file was refused (the reason has been printed). A file without
// SRFS, or without a SURF for every surface, ends the program.
std::int32_t ReadLWO(std::int32_t mode, File& lwo, ModelInfo& info);

// Whether lwo begins with FORM and its FORM size agrees with its length; false after a
// message naming the file and both sizes. The menus read a cut object as far as it goes;
// the command line refuses it.
bool CheckFormHeader(File& lwo);

// Whether every polygon of ppolys, read from the object name, is on a surface that its
// SRFS names; false after a message naming the first that is not. A new model takes
// surface n as material n - 1; the import keeps the materials and does not ask.
bool CheckSurfaceNumbers(const std::string& name, const ModelInfo& info);

// Points and polygons only, into pvertices and ppolys. Never ends the program.
std::int32_t ReadLWOGeometry(std::int32_t mode, File& lwo, std::uint32_t& nVertices,
                             std::uint32_t& nPolys);

// ---- reading steps that the earlier edition's generator runs itself ---------------------
enum class Step { Ok, Missing, Refused };

// Finds PNTS from the start of the file and reads its points into points.
Step ReadPointsChunk(File& lwo, Table<Vertex>& points, const char* allocFailMessage);

// Finds POLS with the given search origin, counts and reads its polygons into polys, with
// each polygon's corners reversed. Refuses polygons of more than kMaxCorners corners, point
// indices not below nVertices, detail polygons and polygons that overrun the chunk.
Step ReadPolygonsChunk(File& lwo, int origin, std::uint32_t nVertices,
                       PolyTable& polys, const char* allocFailMessage);

// Finds SRFS from the start and collects the surface names (at most kMaxSurfaces). Ends
// the program when there is no SRFS.
Step ReadSurfaceNames(File& lwo, std::vector<std::string>& names);

// Collects the colour and flags of surfaces 0..count-1 from the SURF chunks, the first
// searched from the start of the file. Ends the program when a SURF is missing or the
// file ends during the scan.
void ScanSurfaceDescriptions(File& lwo, std::uint32_t count, std::uint32_t surfFlags[],
                             std::uint32_t surfColors[]);

// ---- image names, shared with the OBJ reading ------------------------------------------------
// The name a texture gets from an image path: the part after the last separator (a
// separator at position 0 does not count) and before the first dot that follows, the first
// character always taken. A .lwo's paths are separated by backslashes only.
std::string ImageBaseName(const std::string& path, const char* separators);

// Gives surface its image's base name (at most kImageNameBytes, checked by the caller): a
// name seen before shares its pool offset, a new one is recorded as the next distinct name
// (at most one per surface, so the tables hold them). "NULL" marks untextured surfaces.
void RecordImageName(ModelInfo& info, std::uint32_t surface, const std::string& base);

} // namespace kw

// The working model: the process-wide arrays that the jobs fill and read, and the
// ModelInfo record that the LightWave reading fills for the driver.
#pragma once

#include "fileio/console.h"
#include "fileio/fileio.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

namespace kw {

struct Vertex {
    float x, y, z;
};

constexpr int kMaxCorners = 15; // corner slots of a PolyRecord

// One polygon: slot 0 the corner count, slots 1..15 point indices, slot 16 the surface.
struct PolyRecord {
    std::int32_t slot[17];
    std::int32_t& cornerCount() { return slot[0]; }
    std::int32_t cornerCount() const { return slot[0]; }
    std::int32_t& corner(int k) { return slot[k]; } // k = 1..cornerCount
    std::int32_t corner(int k) const { return slot[k]; }
    std::int32_t& surface() { return slot[16]; }
    std::int32_t surface() const { return slot[16]; }
};
static_assert(sizeof(PolyRecord) == 68);

constexpr int kUVRowSlots = 30; // slot 0 the point count (999.0 when unnamed), 1..29 values
constexpr float kNoUVRecord = 999.0f;
// What slots 1..29 hold where no UV record of the polygon set them: the coordinates that
// the mesh writer stores as u = v = 1.0 (it writes 1 - v), as for a model without texture
// coordinates. A later record for the same polygon thus changes only the slots it names.
constexpr float kUnsetU = 1.0f;
constexpr float kUnsetV = 0.0f;

struct UVRow {
    float slot[kUVRowSlots];
};
static_assert(sizeof(UVRow) == 120);

struct Normal {
    float x, y, z;
};

// Two int32 per surface of the .mod material table: its type and its texture reference.
struct SurfaceProperty {
    std::int32_t materialType;
    std::int32_t textureRef;
};

struct SurfaceColor {
    std::uint8_t rgba[4];
};

constexpr int kMaxSurfaces = 50;
constexpr int kMaxImages = 50;
constexpr int kImageNameBytes = 8;

struct ImageInfo {
    std::int32_t nameLength;
    std::int32_t firstSurface;
};

struct ModelInfo {
    std::uint32_t nVertices = 0;
    std::uint32_t nPolys = 0;
    std::uint32_t nImages = 0;
    std::uint32_t nullTexture = 0;
    std::uint32_t nSurfaces = 0;
    std::uint32_t surfFlags[kMaxSurfaces] = {};
    std::uint32_t surfColors[kMaxSurfaces] = {};
    char imageNames[kMaxImages][kImageNameBytes] = {};
    ImageInfo imageInfo[kMaxImages] = {};
    std::uint32_t surfTexture[kMaxSurfaces] = {};
    std::uint32_t stringsSize = 0;
    std::int32_t hasUV = 0;
};

// Defaults for a LightWave object without SURF descriptions.
constexpr std::uint32_t kDefaultSurfFlags = 4;
constexpr std::uint32_t kDefaultSurfColor = 0xFFE56633; // bytes 33 66 E5 FF
constexpr std::uint32_t kDefaultSurfTexture = 1;

extern std::vector<Vertex> pvertices;
extern std::vector<PolyRecord> ppolys;
extern std::vector<UVRow> pUVCVU;
extern std::vector<UVRow> pUVCVV;
extern std::vector<Normal> pface;
extern std::vector<Normal> pvertex;
extern std::vector<SurfaceProperty> pSurfaceProperties;
extern std::vector<SurfaceColor> pSurfaceColor;

// Obtains one block of count zeroed records in place of what array held. When the block
// cannot be had, prints failMessage, leaves array empty and returns false.
// For tests: when not negative, the number of allocations that succeed before one fails.
extern long allocationsBeforeFailure;

template <class T> bool Allocate(std::vector<T>& array, std::size_t count, const char* failMessage) {
    std::vector<T>().swap(array);
    try {
        if (allocationsBeforeFailure == 0) throw std::bad_alloc();
        if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
        PrepareLargeBlock(count * sizeof(T));
        array.reserve(count);
        PopulateBlock(array.data(), count * sizeof(T));
        array.resize(count);
    } catch (const std::bad_alloc&) {
        std::vector<T>().swap(array);
        SayText(failMessage);
        return false;
    } catch (const std::length_error&) {
        SayText(failMessage);
        return false;
    }
    return true;
}

template <class T> void Release(std::vector<T>& array) { std::vector<T>().swap(array); }

// Releases the arrays that a reading and the normals fill: pvertices, ppolys, pface,
// pvertex and the UV rows. A job holds one of these for its whole length, so whatever
// the job got to allocate is released once, however it ends.
void ReleaseWorkingModel();
struct WorkingModelRelease {
    WorkingModelRelease() = default;
    WorkingModelRelease(const WorkingModelRelease&) = delete;
    WorkingModelRelease& operator=(const WorkingModelRelease&) = delete;
    ~WorkingModelRelease() { ReleaseWorkingModel(); }
};

} // namespace kw

// The working model: the arrays that the jobs fill and read, and the ModelInfo record that
// the LightWave reading fills for the driver.
#pragma once

#include "keelwright/report.h"
#include "fileio/fileio.h"
#include "keelwright/model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kw {

// The working arrays.
template <class T> using Table = std::vector<T>;

constexpr int kMaxCorners = 15; // the most corners a polygon of the model may have
constexpr std::uint32_t kMaxModelCount =
    0xFFFF; // points, or polygons, of a mesh: the .mod's 16-bit counts

// One polygon of a PolyTable, where the table holds it: slot 0 the corner count, slots
// 1..count the point indices, the record's last slot the surface. A record taken from a
// table reads and writes the table's slots; PolyRecord{} stands for no polygon.
class PolyRecord {
  public:
    PolyRecord() = default;
    PolyRecord(std::int32_t* slots, int width) : slot_(slots), width_(width) {}
    std::int32_t& cornerCount() const { return slot_[0]; }
    std::int32_t& corner(int k) const { return slot_[k]; } // k = 1..cornerCount
    std::int32_t& surface() const { return slot_[width_ - 1]; }
    int width() const { return width_; }

  private:
    std::int32_t* slot_ = nullptr;
    int width_ = 0;
};

// The polygons of the model in one block, every record as wide as the model's largest
// polygon needs (its corners and two slots): a model of triangles takes 5 slots a polygon
// where a record for the most corners takes 17.
class PolyTable {
  public:
    std::size_t size() const {
        return width_ == 0 ? 0 : slots_.size() / static_cast<std::size_t>(width_);
    }
    bool empty() const { return slots_.empty(); }
    PolyRecord operator[](std::size_t p) {
        return {slots_.data() + p * static_cast<std::size_t>(width_), width_};
    }
    // A record writes where it stands: the table's constness does not reach its slots.
    PolyRecord operator[](std::size_t p) const { return const_cast<PolyTable&>(*this)[p]; }

    class Iterator {
      public:
        Iterator(const PolyTable* table, std::size_t p) : table_(table), p_(p) {}
        PolyRecord operator*() const { return (*table_)[p_]; }
        Iterator& operator++() {
            ++p_;
            return *this;
        }
        bool operator==(const Iterator&) const = default;

      private:
        const PolyTable* table_;
        std::size_t p_;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

    // count records of up to maxCorners corners, every slot 0. Throws std::bad_alloc when
    // the block cannot be had.
    void Size(std::size_t count, int maxCorners);
    // count records of up to kMaxCorners corners, each a copy of like (0 for PolyRecord{}).
    void assign(std::size_t count, const PolyRecord& like);

  private:
    Table<std::int32_t> slots_;
    int width_ = 0;
};

// The most values a UV record of a polygon may give (slots 1..29 of the game's layout).
constexpr int kUVRowSlots = 30;
constexpr float kNoUVRecord = 999.0f;
// What a corner's slot holds where no UV record of the polygon set it: the coordinates that
// the mesh writer stores as u = v = 1.0 (it writes 1 - v), as for a model without texture
// coordinates. A later record for the same polygon thus changes only the slots it names.
constexpr float kUnsetU = 1.0f;
constexpr float kUnsetV = 0.0f;

// One polygon's row of a UVTable, as read: slot 0 the point count of the latest UV record
// that named the polygon (kNoUVRecord when none did), slot c the coordinate of corner c. A
// slot past the polygon's corners is not kept (nothing writes it out) and reads as unset.
struct UVRow {
    struct Slots {
        const float* at = nullptr;
        int count = 0;
        float unset = 0.0f;
        float operator[](int k) const { return k >= 0 && k < count ? at[k] : unset; }
    } slot;
};

// The u or the v coordinates of every polygon, each row sized to its polygon: slot 0 and
// one slot per corner, in one block. A triangle takes 4 floats where the game's layout
// has 30.
class UVTable {
  public:
    std::size_t size() const { return start_.empty() ? 0 : start_.size() - 1; }
    bool empty() const { return size() == 0; }
    UVRow operator[](std::size_t p) const {
        return {{values_.data() + start_[p], static_cast<int>(start_[p + 1] - start_[p]), unset_}};
    }
    // The slots of row p, slot 0 first, and how many there are (1 + its corner count).
    float* Row(std::size_t p) { return values_.data() + start_[p]; }
    const float* Row(std::size_t p) const { return values_.data() + start_[p]; }
    std::uint32_t Slots(std::size_t p) const { return start_[p + 1] - start_[p]; }

    // A row for each of polys, every slot unset and slot 0 kNoUVRecord. Throws
    // std::bad_alloc when the block cannot be had.
    template <class Polys> void Fill(const Polys& polys, float unset);

  private:
    Table<float> values_;
    Table<std::uint32_t> start_;
    float unset_ = 0.0f;
};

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

// A point's exact bits, for finding points at one place: NaN and -0 stay themselves.
struct PointKey {
    std::uint32_t bits[3];
    bool operator==(const PointKey&) const = default;
};
struct PointKeyHash {
    std::size_t operator()(const PointKey& k) const {
        return (std::size_t{k.bits[0]} * 0x9E3779B1u) ^ (std::size_t{k.bits[1]} * 0x85EBCA77u) ^
               k.bits[2];
    }
};
inline PointKey KeyOf(const Vertex& p) {
    return {{std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
             std::bit_cast<std::uint32_t>(p.z)}};
}

// The working model: the arrays that a reading fills and the writers, the normals and the
// exports read. Whoever runs the jobs owns one (the menu's session for the whole run, each
// command-line job its own) and passes it to every step.
struct WorkingModel {
    Table<Vertex> pvertices;
    PolyTable ppolys;
    UVTable pUVCVU;
    UVTable pUVCVV;
    Table<Normal> pface;
    Table<Normal> pvertex;
    std::vector<SurfaceProperty> pSurfaceProperties;
    std::vector<SurfaceColor> pSurfaceColor;

    // For tests: when not negative, the number of allocations made for this model that
    // succeed before one fails.
    long allocationsBeforeFailure = -1;
};

// Runs obtain, which fills one block, as one allocation: a failure to obtain it reports
// failMessage, runs drop and returns false.
template <class Obtain, class Drop>
bool AllocateBlock(Report& report, const char* failMessage, Obtain obtain, Drop drop) {
    try {
        obtain();
    } catch (const std::bad_alloc&) {
        drop();
        report.Text(failMessage, Severity::Error);
        return false;
    } catch (const std::length_error&) {
        drop();
        report.Text(failMessage, Severity::Error);
        return false;
    }
    return true;
}

// The same, for an allocation made for wm: counted against its allocationsBeforeFailure.
template <class Obtain, class Drop>
bool AllocateBlock(Report& report, WorkingModel& wm, const char* failMessage, Obtain obtain,
                   Drop drop) {
    return AllocateBlock(
        report, failMessage,
        [&] {
            if (wm.allocationsBeforeFailure == 0) throw std::bad_alloc();
            if (wm.allocationsBeforeFailure > 0) --wm.allocationsBeforeFailure;
            obtain();
        },
        drop);
}

// Obtains one block of count zeroed records in place of what array held, as an allocation
// for wm. When the block cannot be had, reports failMessage, leaves array empty and returns
// false.
template <class T, class A>
bool Allocate(Report& report, WorkingModel& wm, std::vector<T, A>& array, std::size_t count,
              const char* failMessage) {
    std::vector<T, A>().swap(array);
    return AllocateBlock(
        report, wm, failMessage, [&] { array.resize(count); },
        [&] { std::vector<T, A>().swap(array); });
}

// count records of up to maxCorners corners, as Allocate obtains an array.
inline bool Allocate(Report& report, WorkingModel& wm, PolyTable& table, std::size_t count,
                     int maxCorners, const char* failMessage) {
    table = PolyTable{};
    return AllocateBlock(
        report, wm, failMessage, [&] { table.Size(count, maxCorners); },
        [&] { table = PolyTable{}; });
}

inline void PolyTable::Size(std::size_t count, int maxCorners) {
    *this = PolyTable{};
    const int width = 2 + std::max(maxCorners, 0);
    const std::size_t total = count * static_cast<std::size_t>(width);
    slots_.resize(total);
    width_ = width;
}

inline void PolyTable::assign(std::size_t count, const PolyRecord& like) {
    Size(count, kMaxCorners);
    if (like.width() == 0) return;
    for (std::size_t p = 0; p < count; ++p) {
        PolyRecord to = (*this)[p];
        to.cornerCount() = like.cornerCount();
        for (int k = 1; k <= like.cornerCount() && k <= kMaxCorners; ++k)
            to.corner(k) = like.corner(k);
        to.surface() = like.surface();
    }
}

// The rows of table for polys, as Allocate obtains an array (one allocation).
template <class Polys>
bool Allocate(Report& report, WorkingModel& wm, UVTable& table, const Polys& polys, float unset,
              const char* failMessage) {
    table = UVTable{};
    return AllocateBlock(
        report, wm, failMessage, [&] { table.Fill(polys, unset); }, [&] { table = UVTable{}; });
}

template <class Polys> void UVTable::Fill(const Polys& polys, float unset) {
    *this = UVTable{};
    start_.reserve(polys.size() + 1);
    std::size_t total = 0;
    for (const auto& poly : polys) {
        start_.push_back(static_cast<std::uint32_t>(total));
        total += 1 + static_cast<std::size_t>(std::max(poly.cornerCount(), 0));
    }
    start_.push_back(static_cast<std::uint32_t>(total));
    values_.assign(total, unset);
    for (std::size_t p = 0; p + 1 < start_.size(); ++p)
        values_[start_[p]] = kNoUVRecord;
    unset_ = unset;
}

template <class T, class A> void Release(std::vector<T, A>& array) {
    std::vector<T, A>().swap(array);
}
inline void Release(UVTable& table) {
    table = UVTable{};
}
inline void Release(PolyTable& table) {
    table = PolyTable{};
}

// Releases the arrays of wm that a reading and the normals fill: pvertices, ppolys, pface,
// pvertex and the UV rows. A job holds one of these for its whole length, so whatever
// the job got to allocate is released once, however it ends.
void ReleaseWorkingModel(WorkingModel& wm);
struct WorkingModelRelease {
    explicit WorkingModelRelease(WorkingModel& wm) : wm_(wm) {}
    WorkingModelRelease(const WorkingModelRelease&) = delete;
    WorkingModelRelease& operator=(const WorkingModelRelease&) = delete;
    ~WorkingModelRelease() { ReleaseWorkingModel(wm_); }

  private:
    WorkingModel& wm_;
};

// ---- colours, as the .mod holds them and the modellers' files -------------------------------
// A .mod's colour bytes are sRGB; OBJ's Kd and glTF's factors are linear. sRGB byte to
// linear and back: LinearToSRGBByte(SRGBByteToLinear(b)) == b for every byte, also through
// the float's shortest text and the double a JSON number holds. Out of range and NaN clamp.
float SRGBByteToLinear(std::uint8_t byte);
std::uint8_t LinearToSRGBByte(double linear);

// The linear colour that an export writes for a material: white for a textured one (the
// modellers multiply it with the texture, which then shows as it is), else the linear
// values of its first three bytes. The four bytes travel beside it (glTF extras, an MTL
// comment) so that create gives them back.
std::array<float, 3> ExportedLinearColour(const std::uint8_t bytes[4], bool textured);

// The colour bytes that create gives a material whose file's colour converts to fileBytes:
// with modBytes, the four bytes our export left beside it, those bytes while the file's
// colour is still the one ExportedLinearColour writes from them (nobody edited it), else the
// file's colour with the fourth byte kept; without them, the file's colour and 0.
std::array<std::uint8_t, 4> CreatedColour(const std::uint8_t fileBytes[3],
                                          const std::uint8_t* modBytes, bool textured);

// ---- image names, as every reader gives them to textures --------------------------------------
// The name a texture gets from an image path: the part after the last separator (a
// separator at position 0 does not count) and before the first dot that follows, the first
// character always taken. A .lwo's paths are separated by backslashes only.
std::string ImageBaseName(const std::string& path, const char* separators);

// Gives surface its image's base name (at most kImageNameBytes, checked by the caller): a
// name seen before shares its pool offset, a new one is recorded as the next distinct name
// (at most one per surface, so the tables hold them). "NULL" marks untextured surfaces.
void RecordImageName(ModelInfo& info, std::uint32_t surface, const std::string& base);

} // namespace kw

// The earlier edition's generator: a new .mod straight from an .lwo, with one fixed
// texture name, no point tagging and no texture coordinates.
#pragma once

#include "fileio/fileio.h"
#include "model/model.h"

#include <cstdint>

namespace kw::early {

constexpr int kSurfaceNameBytes = 15; // 14 characters and the terminator

// The driver's surface tables, filled anew by every Generate from LWO job.
struct SurfaceTables {
    char names[kMaxSurfaces][kSurfaceNameBytes] = {};
    std::int32_t lengths[kMaxSurfaces] = {};
    std::uint32_t surfFlags[kMaxSurfaces] = {};
    std::uint32_t surfColors[kMaxSurfaces] = {};
};

void STRS_Section(File& mod);
void MATS_Section(File& mod, File& lwo, char names[][kSurfaceNameBytes], std::int32_t lengths[],
                  std::uint32_t surfFlags[], std::uint32_t surfColors[]);
void PNTS_Section(File& mod);
std::uint32_t MOD0_Section(WorkingModel& wm, File& mod, File& lwo, std::uint32_t& nVertices);
std::int32_t VTXS_Section(const WorkingModel& wm, File& mod, std::uint32_t nVertices);
std::int32_t POLY_Section(const WorkingModel& wm, File& mod, std::uint32_t nPolys);

} // namespace kw::early

namespace kw {
struct Session;
}

namespace kw::early {

// What the earlier edition's main routine keeps besides the shared session.
struct EarlySession {
    SurfaceTables surfaces;
};

void GenerateFromLwoJob(Session& session, EarlySession& early);

// The menu loop of keelwright-early; returns as KeelwrightMenu does.
int EarlyMenu();

} // namespace kw::early

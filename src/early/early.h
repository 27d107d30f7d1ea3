// The earlier edition's generator: a new .mod straight from an .lwo, with one fixed
// texture name, no point tagging and no texture coordinates.
#pragma once

#include "fileio/fileio.h"
#include "model/model.h"

#include <cstdint>
#include <functional>

namespace kw::early {

constexpr int kSurfaceNameBytes = 15; // 14 characters and the terminator

// The driver's surface tables, filled anew by every Generate from LWO job.
struct SurfaceTables {
    char names[kMaxSurfaces][kSurfaceNameBytes] = {};
    std::int32_t lengths[kMaxSurfaces] = {};
    std::uint32_t surfFlags[kMaxSurfaces] = {};
    std::uint32_t surfColors[kMaxSurfaces] = {};
};

void STRS_Section(Report& report, File& mod);
void MATS_Section(Report& report, File& mod, File& lwo, char names[][kSurfaceNameBytes],
                  std::int32_t lengths[], std::uint32_t surfFlags[], std::uint32_t surfColors[]);
void PNTS_Section(Report& report, File& mod);
std::uint32_t MOD0_Section(Report& report, WorkingModel& wm, File& mod, File& lwo,
                           std::uint32_t& nVertices);
std::int32_t VTXS_Section(Report& report, const WorkingModel& wm, File& mod,
                          std::uint32_t nVertices);
std::int32_t POLY_Section(Report& report, const WorkingModel& wm, File& mod, std::uint32_t nPolys);

} // namespace kw::early

namespace kw {
struct Session;
class Console;
} // namespace kw

namespace kw::early {

// What the earlier edition's main routine keeps besides the shared session.
struct EarlySession {
    SurfaceTables surfaces;
};

void GenerateFromLwoJob(Console& console, Session& session, EarlySession& early);

// The menu loop of keelwright-early, on a console reading source; returns as KeelwrightMenu
// does.
int EarlyMenu(std::function<int()> source = {});

} // namespace kw::early

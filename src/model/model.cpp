#include "model/model.h"

namespace kw {

Table<Vertex> pvertices;
PolyTable ppolys;
UVTable pUVCVU;
UVTable pUVCVV;
Table<Normal> pface;
Table<Normal> pvertex;
std::vector<SurfaceProperty> pSurfaceProperties;
std::vector<SurfaceColor> pSurfaceColor;

long allocationsBeforeFailure = -1;

void ReleaseWorkingModel() {
    Release(ppolys);
    Release(pvertices);
    Release(pface);
    Release(pvertex);
    Release(pUVCVU); // the texture coordinates serve only the job that read them
    Release(pUVCVV);
}

} // namespace kw

#include "model/model.h"

namespace kw {

std::vector<Vertex> pvertices;
PolyTable ppolys;
UVTable pUVCVU;
UVTable pUVCVV;
std::vector<Normal> pface;
std::vector<Normal> pvertex;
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

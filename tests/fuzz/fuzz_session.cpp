// A whole menu session of either program, the fuzzer's bytes typed on the console, in a
// folder holding a ship (.lwo and .mod) and a cube (.lwo). The ship's .lwo is only ever
// read and must not change; the folder is put back after every session.
#include "app/app.h"
#include "early/early.h"
#include "harness.h"
#include "support/builders.h"

#include <dirent.h>
#include <fstream>
#include <unistd.h>

using namespace kwfuzz;
using namespace kwtest;

namespace {

std::string folder;
// The bytes as built, kept in memory as the reference for what the folder must hold.
Bytes shipLwo, shipMod, cubeLwo;
const std::uint8_t* input;
std::size_t inputSize, inputAt;

int typed() {
    return inputAt < inputSize ? input[inputAt++] : EOF;
}

void writeFile(const std::string& name, const Bytes& b) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Bytes readFile(const std::string& name) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Removes whatever the last session left and writes ship.mod afresh, since a session may change
// it. The two .lwo files are not rewritten: the checks at the end of each run prove that they are
// still as built.
void resetFolder() {
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != ".." && name != "ship.lwo" && name != "cube.lwo")
                unlink((folder + "/" + name).c_str());
        }
        closedir(d);
    }
    writeFile("ship.mod", shipMod);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStart();
    char pattern[] = "/tmp/kwfuzz-session-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    std::vector<Point> pts = CubePoints(1.0f);
    pts.push_back({0, 2, 0});
    LwoBuilder ship;
    ship.points(pts).surfaces({"a", "b"}).polygons(CubeQuads());
    ship.surf("a", {1, 2, 3, 0}, 4).surf("b", {4, 5, 6, 0}, 0).uvim({"hull.tga", "deck.tga"});
    ship.uvcv({{0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}});
    shipLwo = ship.finish();
    LwoBuilder cube;
    cube.points(CubePoints(2.0f))
        .surfaces({"a", "b"})
        .polygons(CubeQuads())
        .surf("a", {1, 1, 1, 0}, 0);
    cubeLwo = cube.finish();
    ModSpec layout;
    ModMesh mesh = CubeMesh(0);
    mesh.points = pts;
    layout.meshes = {mesh, FanMesh(5)};
    layout.materials = {{3, {1, 2, 3, 0}, 1}, {5, {4, 5, 6, 0}, 1}};
    shipMod = BuildMod(layout);
    writeFile("ship.lwo", shipLwo);
    writeFile("cube.lwo", cubeLwo);
    if (chdir(folder.c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    resetFolder();
    input = data + 1;
    inputSize = size - 1;
    inputAt = 0;
    const int status = data[0] & 1 ? kw::early::EarlyMenu(typed) : kw::KeelwrightMenu(typed);
    KW_FUZZ_CHECK(status == 1); // every ending of the menus, the end of the answers among them
    KW_FUZZ_CHECK(readFile("ship.lwo") == shipLwo);
    KW_FUZZ_CHECK(readFile("cube.lwo") == cubeLwo);
    return 0;
}

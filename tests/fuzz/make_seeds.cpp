// Writes the seed corpus of every fuzz target, built with the test builders.
#include "support/builders.h"

#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace kwtest;

namespace {

std::string root;

void seed(const std::string& target, const std::string& name, const Bytes& b) {
    std::string dir = root + "/" + target;
    mkdir(dir.c_str(), 0755);
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}


} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    root = argv[1];
    mkdir(root.c_str(), 0755);

    LwoBuilder plain;
    plain.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).surfaces({"a"}).polygons({{{0, 1, 2}, 1}});
    LwoBuilder geometry;
    geometry.points(CubePoints(2.0f)).polygons(CubeQuads());
    const Bytes lwos[] = {EveryChunkLwo(), plain.finish(), geometry.finish()};

    ModSpec layout;
    layout.materials = {{3, {1, 2, 3, 0}, 1}, {5, {4, 5, 6, 0}, 1}};
    layout.meshes = {CubeMesh(1), FanMesh(5, 1.0f), FanMesh(4, 2.0f)};
    ModSpec one;
    one.meshes = {FanMesh(4)};
    const Bytes mods[] = {BuildMod(layout), BuildMod(one)};

    for (std::size_t i = 0; i < std::size(lwos); ++i) {
        seed("read_lwo", "lwo" + std::to_string(i), lwos[i]);
        seed("generate", "lwo" + std::to_string(i), lwos[i]);
    }
    for (std::size_t i = 0; i < std::size(mods); ++i) seed("mod_to_lwo", "mod" + std::to_string(i), mods[i]);
    for (std::size_t i = 0; i < std::size(lwos); ++i) {
        ByteWriter w;
        w.u32le(std::uint32_t(lwos[i].size())).raw(lwos[i]).raw(mods[0]);
        seed("import", "pair" + std::to_string(i), w.b);
    }
    seed("read_obj", "plain", text("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                   "f 1/1 2/2 3/3\nf -4 -3 -2 4\n"));
    seed("read_obj", "materials",
         text("mtllib f.mtl\r\no ship\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nv 2 2 2\r\nvt 0.5 0.25\r\n"
              "usemtl hull\r\ns 1\r\nf 1/1 2/1 3/1\r\ng deck\r\nusemtl deck\r\ns off\r\nf 3//1 2//1 4//1\r\nl 4 4\r\n"
              "\n#MTL\nnewmtl hull\nKd 0.6 0.64 0.69\nmap_Kd -s 1 1 1 C:\\maps\\hull.tga\nnewmtl deck\nKd 1 0 0\n"
              "map_Kd NULL\n"));
    // check: a format byte (0 .mod, 1 .lwo, 2 OBJ), then the file.
    for (std::size_t i = 0; i < std::size(mods); ++i)
        seed("check", "mod" + std::to_string(i), ByteWriter().u8(0).raw(mods[i]).b);
    for (std::size_t i = 0; i < std::size(lwos); ++i)
        seed("check", "lwo" + std::to_string(i), ByteWriter().u8(1).raw(lwos[i]).b);
    seed("check", "obj", text(std::string(1, '\2') + "mtllib f.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 2 2\nvt 0 0\n"
                                                    "usemtl hull\ns 1\nf 1/1 2/1 3/1\nf 1 2 3 4 1\n"));
    seed("session", "create", text(std::string(1, '\0') + "3\nship\n50\n1\n2\n1\n1\nship\n0\n2\ncube\nship\n4\n"));
    seed("session", "tags", text(std::string(1, '\0') + "3\nship\n-1\n101\n7\n1\n3\nABCD\n0\n4\n4\n"));
    seed("session", "early", text(std::string(1, '\1') + "1\nship\n50\n2\nship\n3\ncube\nship\n4\n"));
    seed("session", "typos", text(std::string(1, '\0') + "x\n9\n2\nnone\n1\nnone\n"));
    return 0;
}

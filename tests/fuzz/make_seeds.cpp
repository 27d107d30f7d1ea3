// Writes the seed corpus of every fuzz target, built with the test builders.
#include "support/builders.h"
#include "support/images.h"

#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace kwtest;

namespace {

std::string root;

// Makes the target's folder on first use. On later calls mkdir fails because the folder is there,
// and that is ignored. It makes one level only, so root must exist already. A seed of the same
// name is overwritten.
void seed(const std::string& target, const std::string& name, const Bytes& b) {
    std::string dir = root + "/" + target;
    mkdir(dir.c_str(), 0755);
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A glTF of json and its buffer: a .gltf whose f.bin follows "#BIN" (json ends before its
// "buffers"), or a .glb.
Bytes gltfFile(std::string json, const Bytes& bin, bool glb) {
    const std::string length = std::to_string(bin.size());
    json += glb ? R"("buffers":[{"byteLength":)" + length + "}]}"
                : R"("buffers":[{"byteLength":)" + length + R"(,"uri":"f.bin"}]})";
    if (!glb) {
        ByteWriter w;
        w.raw(json.data(), json.size()).raw("\n#BIN\n", 6).raw(bin);
        return w.b;
    }
    while (json.size() % 4)
        json += ' ';
    ByteWriter w;
    w.tag("glTF").u32le(2).u32le(std::uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    w.u32le(std::uint32_t(json.size())).tag("JSON").raw(json.data(), json.size());
    w.u32le(std::uint32_t(bin.size())).raw("BIN\0", 4).raw(bin);
    return w.b;
}

// A textured triangle with _POINT_ID and a lone point.
Bytes triangleBin() {
    ByteWriter bin;
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f})
        bin.f32le(f); // 0: POSITION
    for (float f : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f})
        bin.f32le(f); // 36: TEXCOORD_0
    for (float f : {0.0f, 1.0f, 2.0f})
        bin.f32le(f);                        // 60: _POINT_ID
    bin.u16le(0).u16le(1).u16le(2).u16le(0); // 72: indices
    for (float f : {5.0f, 5.0f, 5.0f, 3.0f})
        bin.f32le(f); // 80: lone point
    return bin.b;
}

// The triangle's mesh, material, accessors and views: what follows the nodes.
std::string triangleParts() {
    return R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1,"_POINT_ID":2},"indices":3,"material":0},)"
           R"({"attributes":{"POSITION":4,"_POINT_ID":5},"mode":0}]}],)"
           R"("materials":[{"name":"1_hull","pbrMetallicRoughness":{"baseColorFactor":[0.5,0.2,0.1,0],)"
           R"("baseColorTexture":{"index":0}},"extras":{"keelwright":{"type":3,"smooth":true}}}],)"
           R"("textures":[{"source":0}],"images":[{"name":"hull","uri":"hull.png"}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
           R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"},)"
           R"({"bufferView":2,"componentType":5126,"count":3,"type":"SCALAR"},)"
           R"({"bufferView":3,"componentType":5123,"count":3,"type":"SCALAR"},)"
           R"({"bufferView":4,"componentType":5126,"count":1,"type":"VEC3"},)"
           R"({"bufferView":4,"byteOffset":12,"componentType":5126,"count":1,"type":"SCALAR"}],)"
           R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":24},)"
           R"({"buffer":0,"byteOffset":60,"byteLength":12},{"buffer":0,"byteOffset":72,"byteLength":6},)"
           R"({"buffer":0,"byteOffset":80,"byteLength":16}],)";
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The triangle under a node with a tag node as its child.
Bytes gltfSeed(bool glb) {
    return gltfFile(
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
        R"("nodes":[{"name":"ship1","mesh":0,"children":[1]},{"name":"HardPoint1","translation":[5,5,5]}],)" +
            triangleParts(),
        triangleBin(), glb);
}

// One mesh used by many nodes, each under a transform of its own kind (translation, rotation,
// scale, matrix, all of them), some of them children of others, with tag nodes among them.
Bytes instancedSeed(bool glb) {
    std::string nodes =
        R"("nodes":[{"name":"ship1","mesh":0,"children":[1,2,3]},)"
        R"({"mesh":0,"translation":[10,0,-4]},)"
        R"({"mesh":0,"rotation":[0,0.7071068,0,0.7071068],"children":[4]},)"
        R"({"mesh":0,"scale":[2,-1,0.5]},)"
        R"({"mesh":0,"matrix":[1,0,0,0,0,0,1,0,0,-1,0,0,3,2,1,1],"children":[5,6]},)"
        R"({"mesh":0,"translation":[1,2,3],"rotation":[0.5,0.5,0.5,0.5],"scale":[3,3,3],"children":[7]},)"
        R"({"name":"a1","translation":[0,0,1]},)"
        R"({"name":"ABC_1_1pivot","matrix":[1,0,0,0,0,1,0,0,0,0,1,0,7,7,7,1]}],)";
    return gltfFile(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)" + nodes +
                        triangleParts(),
                    triangleBin(), glb);
}

// Arrays and objects within each other in extras, near the depth the reading takes, beside
// strings that hold brackets and escapes.
Bytes nestedSeed(bool glb) {
    const std::string deep = repeated(R"({"a":[)", 30) + R"("[{\"\\")" + repeated("]}", 30);
    return gltfFile(R"({"asset":{"version":"2.0","extras":)" + deep +
                        R"(},"scene":0,"scenes":[{"nodes":[0]}],)"
                        R"("nodes":[{"name":"ship1","mesh":0,"extras":[)" +
                        repeated("[", 40) + repeated("]", 40) + R"(,"}]]"]}],)" + triangleParts(),
                    triangleBin(), glb);
}

// Many nodes under one root, each using the one mesh under a transform of its own.
Bytes manySeed() {
    constexpr int kNodes = 250;
    std::string children, nodes;
    for (int i = 1; i <= kNodes; ++i) {
        children += (i > 1 ? "," : "") + std::to_string(i);
        const std::string t =
            std::to_string(i % 7) + "," + std::to_string(i / 7) + "," + std::to_string(-i % 5);
        nodes += i % 3 == 0   ? R"(,{"mesh":0,"translation":[)" + t + "]}"
                 : i % 3 == 1 ? R"(,{"mesh":0,"scale":[1,2,-1],"translation":[)" + t + "]}"
                              : R"(,{"mesh":0,"matrix":[0,1,0,0,-1,0,0,0,0,0,1,0,)" + t + ",1]}";
    }
    return gltfFile(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
                    R"("nodes":[{"name":"ship1","children":[)" +
                        children + "]}" + nodes + "]," + triangleParts(),
                    triangleBin(), false);
}

// The triangle with 31,000 arrays within each other in its extras (16,000 once overflowed the
// stack of every reading), refused before the parse: cheap to run, and at 63 KB it lets
// libFuzzer make inputs that large from the start rather than growing them from a few KB.
Bytes deepSeed() {
    return gltfFile(
        R"({"asset":{"version":"2.0"},"extras":)" + repeated("[", 31000) + repeated("]", 31000) +
            R"(,"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)" + triangleParts(),
        triangleBin(), false);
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
    for (bool glb : {false, true}) {
        const std::string ext = glb ? "glb" : "gltf";
        seed("read_gltf", ext, gltfSeed(glb));
        seed("read_gltf", "instanced." + ext, instancedSeed(glb));
        seed("read_gltf", "nested." + ext, nestedSeed(glb));
    }
    seed("read_gltf", "many.gltf", manySeed());
    seed("read_gltf", "deep.gltf", deepSeed());
    for (std::size_t i = 0; i < std::size(mods); ++i)
        seed("mod_to_lwo", "mod" + std::to_string(i), mods[i]);
    for (std::size_t i = 0; i < std::size(lwos); ++i) {
        ByteWriter w;
        w.u32le(std::uint32_t(lwos[i].size())).raw(lwos[i]).raw(mods[0]);
        seed("import", "pair" + std::to_string(i), w.b);
    }
    {
        // The second mesh's five points, its fourth byte choosing mesh 2.
        LwoBuilder fan;
        fan.points(FanMesh(5, 1.0f).points).surfaces({"1"});
        fan.polygons({{{0, 1, 2}, 1}, {{0, 2, 3}, 1}, {{0, 3, 4}, 1}});
        const Bytes lwo = fan.finish();
        ByteWriter w;
        w.u32le(std::uint32_t(lwo.size()) | 1u << 24).raw(lwo).raw(mods[0]);
        seed("import", "second-mesh", w.b);
    }
    {
        // The first byte names the file: 0 a BMP, 1 a Targa, 2 a PNG.
        const Picture p{3, 2};
        const std::pair<const char*, Bytes> images[] = {
            {"bmp24", Bmp(p, 24)},
            {"bmp32-top-down", Bmp(p, 32, true)},
            {"bmp8", Bmp(p, 8)},
            {"rle8", RleBmp(Picture{5, 3})},
            {"rle4", RleBmp(Picture{4, 2}, 4)},
            {"tga", Tga(p, TgaKind::TrueColour, true, true)},
            {"tga-rle", Tga(p, TgaKind::RunLength)},
            {"tga-mapped", Tga(p, TgaKind::ColourMapped)},
            {"png", Png(p)}};
        for (const auto& [name, bytes] : images) {
            const std::string n = name;
            Bytes input{static_cast<std::uint8_t>(n.starts_with("tga") ? 1 : n == "png" ? 2 : 0)};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seed("read_image", n, input);
        }
    }
    seed("read_obj", "plain",
         text("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nvt 0 0\nvt 1 0\nvt 0 1\n"
              "f 1/1 2/2 3/3\nf -4 -3 -2 4\n"));
    seed("read_obj", "tags",
         text("v 0 0 0\nv 1 0 0\nv 0 1 0\n# point 3: HardPoint5\nv 0 0 1\n# point 4: "
              "KW_1_1pivot\nv 0 0 2\n# point 5: b1\nv 0 0 3\nl 4 4\nf 1 2 3\n"));
    seed(
        "read_obj", "materials",
        text(
            "mtllib f.mtl\r\no ship\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nv 2 2 2\r\nvt 0.5 0.25\r\n"
            "usemtl hull\r\ns 1\r\nf 1/1 2/1 3/1\r\ng deck\r\nusemtl deck\r\ns off\r\nf 3//1 2//1 4//1\r\nl 4 4\r\n"
            "\n#MTL\nnewmtl hull\nKd 0.6 0.64 0.69\nmap_Kd -s 1 1 1 C:\\maps\\hull.tga\nnewmtl deck\nKd 1 0 0\n"
            "map_Kd NULL\n"));
    // check: a format byte (0 .mod, 1 .lwo, 2 OBJ), then the file.
    for (std::size_t i = 0; i < std::size(mods); ++i)
        seed("check", "mod" + std::to_string(i), ByteWriter().u8(0).raw(mods[i]).b);
    for (std::size_t i = 0; i < std::size(lwos); ++i)
        seed("check", "lwo" + std::to_string(i), ByteWriter().u8(1).raw(lwos[i]).b);
    seed("check", "obj",
         text(std::string(1, '\2') + "mtllib f.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 2 2\nvt 0 0\n"
                                     "usemtl hull\ns 1\nf 1/1 2/1 3/1\nf 1 2 3 4 1\n"));
    {
        // tags: a 2-byte length, a tags file of that length, and a ship with tags.
        ModSpec tagged = layout;
        tagged.strings = {"hull", "HardPoint5", "b1", std::string("KW\0_1_1pivot", 12)};
        tagged.tags = {{{0, 1, 0}, PoolOffset(tagged, 1)},
                       {{1, 0, 2}, PoolOffset(tagged, 2)},
                       {{0, 0, -3}, PoolOffset(tagged, 3)},
                       {{5, 5, 5}, 0}};
        const std::string file =
            "hardpoint 3 at 1.5 0.2 -4\nHardPoint 5 at 0, 0, 0\n"
            "damage point 2 of shield quadrant 1 at 1 1 1\ndamage 2 at 2 2 "
            "2\n0 pivot AB 2\nc3 at 1 2 3\npivot 1 of designation Q at 0 0 0\n";
        ByteWriter w;
        w.u16le(std::uint32_t(file.size())).raw(file.data(), file.size()).raw(BuildMod(tagged));
        seed("tags", "ship", w.b);
        seed("tags", "plain", ByteWriter().u16le(0).raw(mods[1]).b);
    }
    seed("session", "create",
         text(std::string(1, '\0') + "3\nship\n50\n1\n2\n1\n1\nship\n0\n2\ncube\nship\n4\n"));
    seed("session", "tags",
         text(std::string(1, '\0') + "3\nship\n-1\n101\n7\n1\n3\nABCD\n0\n4\n4\n"));
    seed("session", "early",
         text(std::string(1, '\1') + "1\nship\n50\n2\nship\n3\ncube\nship\n4\n"));
    seed("session", "typos", text(std::string(1, '\0') + "x\n9\n2\nnone\n1\nnone\n"));
    return 0;
}

// Writes the example ship, examples/ship.lwo: a small hull on three textured surfaces with
// texture coordinates, and three loose points to tag as a hardpoint, a damage point and a
// pivot.
#include "support/builders.h"

#include <cstdio>
#include <fstream>

using namespace kwtest;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example_ship OUTPUT.lwo\n");
        return 2;
    }
    std::vector<Point> points = {
        {-1.0f, -0.5f, -4.0f}, {1.0f, -0.5f, -4.0f}, {1.0f, 0.5f, -4.0f},
        {-1.0f, 0.5f, -4.0f}, // stern
        {-1.2f, -0.5f, 1.0f},  {1.2f, -0.5f, 1.0f},  {1.2f, 0.5f, 1.0f},
        {-1.2f, 0.5f, 1.0f},                                              // midships
        {0.0f, -0.3f, 4.0f},   {0.0f, 0.5f, 4.0f},                        // bow
        {0.0f, 0.9f, 0.0f},    {1.2f, 0.0f, 2.0f},   {0.0f, 0.6f, -3.5f}, // to tag
    };
    const std::uint16_t hull = 1, deck = 2, engine = 3;
    std::vector<LwoPoly> polys = {
        {{0, 4, 7, 3}, hull}, {{1, 2, 6, 5}, hull}, {{0, 1, 5, 4}, hull},
        {{4, 8, 9, 7}, hull}, {{5, 6, 9, 8}, hull}, {{4, 5, 8}, hull},
        {{3, 7, 6, 2}, deck}, {{7, 9, 6}, deck},    {{0, 3, 2, 1}, engine},
    };
    // Texture coordinates seen from above: u across the beam, v along the length.
    std::vector<UVRecord> uv;
    for (std::size_t p = 0; p < polys.size(); ++p) {
        UVRecord r{std::uint16_t(p), {}};
        for (std::uint16_t c : polys[p].corners)
            r.uv.push_back({(points[c][0] + 1.2f) / 2.4f, (points[c][2] + 4.0f) / 8.0f});
        uv.push_back(r);
    }
    LwoBuilder b;
    b.points(points).surfaces({"Hull", "Deck", "Engine"}).polygons(polys);
    b.surf("Hull", {0x9A, 0xA4, 0xB0, 0x00}, 4);
    b.surf("Deck", {0x8B, 0x6B, 0x45, 0x00}, 0);
    b.surf("Engine", {0x30, 0x30, 0x38, 0x00}, 4);
    b.uvcv(uv).uvim(
        {"C:\\ships\\maps\\hull.tga", "C:\\ships\\maps\\deck.tga", "C:\\ships\\maps\\engine.tga"});
    Bytes bytes = b.finish();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? 0 : 1;
}

// Small builders for .mod and .lwo fixtures.
#pragma once

#include "support/bytes.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kwtest {

// ---- .mod -------------------------------------------------------------------------------

struct ModPoly {
    std::vector<std::uint16_t> corners; // in .mod order
    std::uint16_t material = 0;
    std::vector<std::pair<float, float>> uv = {}; // u and v as stored, per corner; 0.5 when empty
};

struct ModMesh {
    std::vector<Point> points;
    std::vector<ModPoly> polys;
    std::optional<std::uint32_t> vtxsSize; // defaults to 12 per point
};

struct ModMaterial {
    std::uint32_t type = 3;
    std::array<std::uint8_t, 4> color = {0x80, 0x40, 0x20, 0x00};
    std::uint32_t textureRef = 1;
};

struct ModTag {
    Point position; // as PNTS holds it: z as LightWave has it
    std::uint16_t nameRef = 0;
};

struct ModSpec {
    std::optional<int> meshCount; // defaults to the number of meshes
    bool withMats = true;
    std::vector<ModMaterial> materials = {ModMaterial{}};
    std::vector<ModMesh> meshes;
    std::vector<std::string> strings; // the pool after its leading zero byte, in order
    std::vector<ModTag> tags;
    float radius = 10.0f;
};

// The pool offset of strings[i] in a ModSpec.
inline std::uint16_t PoolOffset(const ModSpec& layout, std::size_t i) {
    std::size_t at = 1;
    for (std::size_t k = 0; k < i; ++k)
        at += layout.strings[k].size() + 1;
    return std::uint16_t(at);
}

inline Bytes BuildMod(const ModSpec& layout) {
    ByteWriter w;
    w.tag("MDLS").u32le(0).u32le(512).f32le(layout.radius);
    w.u32le(std::uint32_t(layout.meshCount.value_or(int(layout.meshes.size()))));
    w.f32le(5.0f).u32le(0).f32le(350.0f).f32le(355.0f).f32le(360.0f).f32le(365.0f);
    std::size_t pool = 1;
    for (const std::string& str : layout.strings)
        pool += str.size() + 1;
    w.tag("STRS").u32le(std::uint32_t(pool)).u8(0);
    for (const std::string& str : layout.strings)
        w.str(str).u8(0);
    w.zeros((4 - pool % 4) % 4);
    if (layout.withMats) {
        w.tag("MATS").u32le(std::uint32_t(28 * layout.materials.size()));
        for (const ModMaterial& m : layout.materials)
            w.u32le(m.type).raw(m.color.data(), 4).zeros(16).u32le(m.textureRef);
    }
    w.tag("PNTS").u32le(std::uint32_t(16 * layout.tags.size()));
    for (const ModTag& t : layout.tags)
        w.f32le(t.position[0]).f32le(t.position[1]).f32le(t.position[2]).u32le(t.nameRef);
    for (const ModMesh& mesh : layout.meshes) {
        std::size_t mod0 = w.size();
        w.tag("MOD0").u32le(0).u32le(std::uint32_t(mesh.points.size()));
        w.u32le(std::uint32_t(mesh.polys.size()));
        w.tag("VTXS").u32le(mesh.vtxsSize.value_or(std::uint32_t(12 * mesh.points.size())));
        for (const Point& p : mesh.points)
            w.f32le(p[0]).f32le(p[1]).f32le(p[2]);
        for (const ModPoly& poly : mesh.polys) {
            w.tag("POLY").u32le(std::uint32_t(20 + 28 * poly.corners.size()));
            w.u32le(std::uint32_t(poly.corners.size())).u32le(poly.material).zeros(12);
            for (std::size_t c = 0; c < poly.corners.size(); ++c) {
                auto [u, v] = c < poly.uv.size() ? poly.uv[c] : std::pair{0.5f, 0.5f};
                w.u32le(poly.corners[c])
                    .f32le(1.0f)
                    .f32le(1.0f)
                    .f32le(1.0f)
                    .f32le(u)
                    .f32le(v)
                    .u32le(0);
            }
        }
        w.patch32le(mod0 + 4, std::uint32_t(w.size() - mod0 - 8));
    }
    w.patch32le(4, std::uint32_t(w.size() - 8));
    return w.b;
}

// A mesh of n points on a fan of triangles, points shifted by offset so meshes differ.
inline ModMesh FanMesh(int n, float offset = 0.0f, std::uint16_t material = 0) {
    ModMesh mesh;
    for (int i = 0; i < n; ++i)
        mesh.points.push_back({float(i) + offset, float(i * i) * 0.5f, float(i % 3) - offset});
    for (int i = 1; i + 1 < n; ++i)
        mesh.polys.push_back({{0, std::uint16_t(i), std::uint16_t(i + 1)}, material});
    return mesh;
}

// ---- .lwo -------------------------------------------------------------------------------

// A LightWave name: the bytes, a terminator, and a pad byte when that makes an odd count.
inline Bytes LwoName(const std::string& s) {
    ByteWriter w;
    w.str(s).u8(0);
    if (w.size() % 2 == 1) w.u8(0);
    return w.b;
}

struct LwoPoly {
    std::vector<std::uint16_t> corners; // in file order
    std::uint16_t surface = 1;
};

struct UVRecord {
    std::uint16_t poly = 0;
    std::vector<std::pair<float, float>> uv; // in the polygon's file order
};

class LwoBuilder {
  public:
    LwoBuilder() { w_.tag("FORM").u32be(0).tag("LWOB"); }

    LwoBuilder& chunk(const char* tag, const Bytes& data) {
        w_.tag(tag).u32be(std::uint32_t(data.size())).raw(data);
        return *this;
    }
    LwoBuilder& points(const std::vector<Point>& pts) {
        ByteWriter d;
        for (const Point& p : pts)
            d.f32be(p[0]).f32be(p[1]).f32be(p[2]);
        return chunk("PNTS", d.b);
    }
    LwoBuilder& surfaces(const std::vector<std::string>& names) {
        ByteWriter d;
        for (const auto& n : names)
            d.raw(LwoName(n));
        return chunk("SRFS", d.b);
    }
    LwoBuilder& polygons(const std::vector<LwoPoly>& polys) {
        ByteWriter d;
        for (const LwoPoly& p : polys) {
            d.u16be(std::uint32_t(p.corners.size()));
            for (std::uint16_t c : p.corners)
                d.u16be(c);
            d.u16be(p.surface);
        }
        return chunk("POLS", d.b);
    }
    // One surface description with COLR and FLAG (or FLAG first).
    LwoBuilder& surf(const std::string& name, std::array<std::uint8_t, 4> color,
                     std::uint16_t flags, bool flagFirst = false) {
        ByteWriter colr, flag, d;
        colr.tag("COLR").u16be(4).raw(color.data(), 4);
        flag.tag("FLAG").u16be(2).u16be(flags);
        d.raw(LwoName(name));
        if (flagFirst)
            d.raw(flag.b).raw(colr.b);
        else
            d.raw(colr.b).raw(flag.b);
        return chunk("SURF", d.b);
    }
    LwoBuilder& uvcv(const std::vector<UVRecord>& records) {
        ByteWriter d;
        for (const UVRecord& r : records) {
            d.u16be(0).u16be(r.poly).u16be(0).u16be(std::uint32_t(r.uv.size()));
            for (auto [u, v] : r.uv)
                d.f32be(u).f32be(v).u32be(0);
        }
        return chunk("UVCV", d.b);
    }
    LwoBuilder& uvim(const std::vector<std::string>& entries) {
        ByteWriter d;
        for (const auto& e : entries)
            d.raw(LwoName(e));
        return chunk("UVIM", d.b);
    }
    Bytes finish() const {
        ByteWriter out = w_;
        out.patch32be(4, std::uint32_t(out.size() - 8));
        return out.b;
    }

  private:
    ByteWriter w_;
};

// A cube of 8 points, 6 quads on two surfaces.
inline std::vector<Point> CubePoints(float scale = 1.0f) {
    std::vector<Point> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({(i & 1 ? scale : -scale), (i & 2 ? scale : -scale), (i & 4 ? scale : -scale)});
    return p;
}
inline std::vector<LwoPoly> CubeQuads() {
    return {{{0, 1, 3, 2}, 1}, {{4, 6, 7, 5}, 1}, {{0, 4, 5, 1}, 2},
            {{2, 3, 7, 6}, 2}, {{0, 2, 6, 4}, 1}, {{1, 5, 7, 3}, 2}};
}

// The cube as the game holds it: each quad's corners in the reverse of the .lwo order, on
// the given material, or on its .lwo surface's material when none is given.
inline ModMesh CubeMesh(int material = -1) {
    ModMesh m;
    m.points = CubePoints(1.0f);
    for (const LwoPoly& q : CubeQuads())
        m.polys.push_back({std::vector<std::uint16_t>(q.corners.rbegin(), q.corners.rend()),
                           std::uint16_t(material < 0 ? q.surface - 1 : material)});
    return m;
}

// A triangle on points 0 to 2 of one textured surface, then `unused` points that no polygon
// uses, point 3 + i at (i, y, -i).
inline Bytes TriangleWithUnused(int unused, float y) {
    std::vector<Point> pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < unused; ++i)
        pts.push_back({float(i), y, float(-i)});
    LwoBuilder b;
    b.points(pts)
        .surfaces({"hull"})
        .polygons({{{0, 1, 2}, 1}})
        .surf("hull", {0x33, 0x66, 0xE5, 0xFF}, 4);
    b.uvim({"hull.tga"});
    return b.finish();
}

// An object with every chunk kind the reading knows, and one unused point to tag.
inline Bytes EveryChunkLwo() {
    std::vector<Point> pts = CubePoints(1.0f);
    pts.push_back({0.0f, 3.0f, 0.0f});
    LwoBuilder b;
    b.points(pts).surfaces({"hull", "deck"}).polygons(CubeQuads());
    b.surf("hull", {1, 2, 3, 0}, 4).surf("deck", {4, 5, 6, 0}, 0, true);
    b.uvcv(
        {{0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, {3, {{0.5f, 0.5f}, {0.2f, 0.1f}, {0, 0}, {1, 1}}}});
    b.uvim({"C:\\maps\\hull.tga", "NULL"});
    return b.finish();
}

// n triangles over n points, each from a point to the two after it (around the end), on two
// textured surfaces in turn, with a UV record each whose coordinates uvOf gives for each
// corner's point, as a modeller's unwrap follows the points.
template <class UvOf> Bytes TrianglesLwo(const std::vector<Point>& pts, UvOf uvOf) {
    const int n = static_cast<int>(pts.size());
    std::vector<LwoPoly> polys;
    std::vector<UVRecord> uv;
    for (int i = 0; i < n; ++i) {
        polys.push_back({{std::uint16_t(i), std::uint16_t((i + 1) % n), std::uint16_t((i + 2) % n)},
                         std::uint16_t(1 + i % 2)});
        UVRecord r{std::uint16_t(i), {}};
        for (int k = 0; k < 3; ++k)
            r.uv.push_back(uvOf(pts[std::size_t((i + k) % n)]));
        uv.push_back(r);
    }
    LwoBuilder b;
    b.points(pts).surfaces({"hull", "deck"}).polygons(polys);
    b.surf("hull", {1, 2, 3, 0}, 4).surf("deck", {4, 5, 6, 0}, 0);
    b.uvcv(uv).uvim({"C:\\maps\\hull.tga", "C:\\maps\\deck.tga"});
    return b.finish();
}

// n points on a band and n triangles over them; n = kMaxModelItems is the largest model a
// .mod holds. lift moves every point up, for an edit of the same model.
constexpr int kMaxModelItems = 65535;
inline Bytes BandLwo(int n, float lift = 0.0f) {
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back({float(i % 256), float(i / 256), float((i * 7) % 13) + lift});
    return TrianglesLwo(pts, [](const Point& p) {
        return std::pair<float, float>{p[0] / 255.0f, p[1] / 255.0f};
    });
}

} // namespace kwtest

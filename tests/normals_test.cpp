// Face and vertex normals written into the POLY subsections of a .mod.
#include "early/early.h"
#include "modfile/modfile.h"
#include "support/report.h"
#include "support/builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

using namespace kwtest;

namespace {

// Builds the one-mesh .mod in memory as a file open for update, so the passes patch f->bytes and
// the tests need no disk.
std::unique_ptr<kw::File> modFile(const ModMesh& mesh) {
    ModSpec layout;
    layout.meshes = {mesh};
    auto f = std::make_unique<kw::File>();
    hold(f->bytes, BuildMod(layout));
    f->name = "t.mod";
    f->kind = kw::FileKind::Update;
    return f;
}

// A working model with pvertices and ppolys as a reading of the same mesh sets them
// (corners reversed twice cancel: the .mod holds them in ppolys order).
kw::WorkingModel setModel(const ModMesh& mesh) {
    // The passes take points and corners from this model and write their results into the file, so
    // both must come from the same mesh for the POLY sections to match the polygons one for one.
    kw::WorkingModel wm;
    for (const Point& p : mesh.points)
        wm.pvertices.push_back({p[0], p[1], p[2]});
    wm.ppolys.assign(mesh.polys.size(), kw::PolyRecord{});
    for (std::size_t p = 0; p < mesh.polys.size(); ++p) {
        wm.ppolys[p].cornerCount() = int(mesh.polys[p].corners.size());
        // corner() counts from 1 while the mesh's list counts from 0, hence c + 1.
        for (std::size_t c = 0; c < mesh.polys[p].corners.size(); ++c)
            wm.ppolys[p].corner(int(c + 1)) = mesh.polys[p].corners[c];
        wm.ppolys[p].surface() = 1;
    }
    return wm;
}

// The triangle (0,0,0), (1,0,0), (0,1,0), corners in that order.
ModMesh unitTriangle() {
    // Its edges (1,0,0) and (0,1,0) have the cross product (0,0,1), which makes the signs in the
    // expected normals easy to follow.
    ModMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.polys = {{{0, 1, 2}, 0}};
    return m;
}

// Offsets of the POLY tags of a .mod.
std::vector<std::size_t> polyTags(const Bytes& b) {
    std::vector<std::size_t> at;
    // Each search resumes 4 bytes on, just past the tag found, or it would find the same tag
    // forever.
    for (std::size_t i = findTag(b, "POLY"); i != std::string::npos; i = findTag(b, "POLY", i + 4))
        at.push_back(i);
    return at;
}

Bytes faceNormalBytes(const Bytes& b, std::size_t poly) {
    // The normal follows four 4-byte fields: tag, size, corner count and material. It ends at 16 +
    // 12 = 28, where the corner records begin. at() throws if the file has fewer polygons than
    // asked for.
    return slice(b, polyTags(b).at(poly) + 16, 12);
}

// Expected values are compared as bytes rather than floats, because -0.0f == 0.0f is true and
// would hide a wrong sign of zero.
Bytes vec(float x, float y, float z) {
    return ByteWriter().f32le(x).f32le(y).f32le(z).b;
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs f and returns what it printed. Calls must not nest, since googletest allows only one
// capture of standard output at a time.
std::string quiet(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

TEST(FaceNormals, SignPatternOfBothEditions) {
    kwtest::PrintedReport report;
    ModMesh m = unitTriangle();
    kw::WorkingModel wm = setModel(m);
    auto f = modFile(m);
    std::string out = quiet([&] { kw::CalcFaceNormals(report, wm, *f, 1); });
    EXPECT_EQ(out, "Calculating face normals for 1 polygons . . .\n");
    // The plain cross product is (0,0,1); x and y come out negated, which turns their zeros into
    // -0.
    EXPECT_EQ(faceNormalBytes(copyOf(f->bytes), 0), vec(-0.0f, -0.0f, 1.0f));
    // The same -0 spelled out: only the sign bit is set, and it lies in the last byte in
    // little-endian order.
    EXPECT_EQ(slice(faceNormalBytes(copyOf(f->bytes), 0), 0, 4), bytesOf({0, 0, 0, 0x80}));
    // The pass leaves the file position just past the last normal it wrote: 16 bytes to the normal
    // and 12 of its own.
    EXPECT_EQ(f->pos, polyTags(copyOf(f->bytes))[0] + 28);

    auto early = modFile(m);
    // The Early variant differs here only in the sign of z; x and y are -0 in both.
    quiet([&] { kw::CalcFaceNormals(report, wm, *early, 1, kw::FaceNormals::Early); });
    EXPECT_EQ(faceNormalBytes(copyOf(early->bytes), 0), vec(-0.0f, -0.0f, -1.0f));
}

TEST(FaceNormals, DegenerateShortAndOutOfRangePolygonsGetZero) {
    kwtest::PrintedReport report;
    ModMesh m;
    m.points = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 5}, {3, 0, 0}, {0, 3, 0}};
    m.polys = {
        {{0, 1, 2}, 0},    // collinear
        {{0, 0, 4}, 0},    // a point repeated
        {{4, 5}, 0},       // two corners: no plane, nothing read beyond the POLY
        {{}, 0},           // no corners
        {{0, 4, 9}, 0},    // index beyond the points
        {{0, 4, 5, 3}, 0}, // a quad: corners 0 to 2 only
    };
    // The model keeps the bad index 9 although there are only 6 points, so the range check has to
    // happen in the pass itself.
    kw::WorkingModel wm = setModel(m);
    auto f = modFile(m);
    std::size_t size = f->bytes.size();
    quiet([&] { kw::CalcFaceNormals(report, wm, *f, 6); });
    // Each of the three components must be +0, unlike the -0 that a polygon with a real plane gets
    // here.
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(faceNormalBytes(copyOf(f->bytes), std::size_t(p)), vec(0, 0, 0)) << p;
    // Corners 0 to 2 are (0,0,0), (3,0,0) and (0,3,0), with cross product (0,0,9), scaled to
    // length 1. The fourth, (0,0,5), lies off that plane and must not tilt the normal.
    EXPECT_EQ(faceNormalBytes(copyOf(f->bytes), 5), vec(-0.0f, -0.0f, 1.0f));
    EXPECT_EQ(f->bytes.size(), size);
}

TEST(FaceNormals, MissingPolyStopsThePassWithoutGrowingTheFile) {
    kwtest::PrintedReport report;
    ModMesh m = unitTriangle();
    kw::WorkingModel wm = setModel(m);
    auto f = modFile(m);
    Bytes before = copyOf(f->bytes);
    // Three polygons are asked for but the file holds one POLY, so the second search fails and
    // ends the pass with one error, not two.
    std::string out = quiet([&] { kw::CalcFaceNormals(report, wm, *f, 3); });
    EXPECT_EQ(out, "Calculating face normals for 3 polygons . . .\nSection Not found.\n"
                   "ERROR (NORMAL SECTION):  Could not find POLY section.\n");
    EXPECT_EQ(f->bytes.size(), before.size());
    // pface is sized from the count passed in, not from the sections found, so it has three
    // entries even though the pass stopped early.
    EXPECT_EQ(wm.pface.size(), 3u);

    // With a count of zero the pass prints its heading and touches nothing.
    auto none = modFile(m);
    Bytes untouched = copyOf(none->bytes);
    out = quiet([&] { kw::CalcFaceNormals(report, wm, *none, 0); });
    EXPECT_EQ(out, "Calculating face normals for 0 polygons . . .\n");
    EXPECT_EQ(copyOf(none->bytes), untouched);
}

TEST(VertexNormals, PlainMeansOfTheFaceNormals) {
    kwtest::PrintedReport report;
    ModMesh m;
    // Point 0 is shared by a polygon facing z and one facing x; point 6 by a degenerate
    // polygon and one facing z.
    m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {5, 5, 5}};
    m.polys = {{{0, 1, 2}, 0}, {{0, 4, 3}, 0}, {{6, 6, 6}, 0}, {{6, 1, 2}, 0}};
    kw::WorkingModel wm = setModel(m);
    // Only the model changes; the file keeps (5,5,5) for this point. The face pass works from
    // pvertices, so the model's value decides the normal.
    wm.pvertices[6] = {0, 0, 0}; // polygon 3 then faces z as polygon 0 does
    auto f = modFile(m);
    quiet([&] { kw::CalcFaceNormals(report, wm, *f, 4); });
    ASSERT_EQ(faceNormalBytes(copyOf(f->bytes), 0), vec(-0.0f, -0.0f, 1.0f));
    // Edges (0,1,1) and (0,0,1) have the cross product (1,0,0), and x is negated as for the unit
    // triangle.
    ASSERT_EQ(faceNormalBytes(copyOf(f->bytes), 1), vec(-1.0f, -0.0f, 0.0f));
    // Set between the two passes: the vertex pass averages wm.pface and does not read the face
    // normals back from the file, which still holds -1 for x.
    wm.pface[1] = {1.0f, 0.0f, 0.0f}; // the normals of the example: (0,0,1) and (1,0,0)
    std::string out = quiet([&] { kw::CalcVertexNormals(report, wm, *f, 4, 7); });
    EXPECT_EQ(out, "Calculating vertex normals for 4 polygons . . .\n");
    auto corner = [&](std::size_t poly, std::size_t c) {
        // Corner records are 28 bytes each and start 28 bytes after the tag. A record opens with
        // its 4-byte point index, so the normal of corner c is at 28 + 4 + 28 * c.
        return slice(copyOf(f->bytes), polyTags(copyOf(f->bytes))[poly] + 32 + 28 * c, 12);
    };
    // The sum (1,0,1) is divided by 2 uses and not scaled back to length 1.
    EXPECT_EQ(corner(0, 0), vec(0.5f, 0.0f, 0.5f)); // shared by (0,0,1) and (1,0,0)
    EXPECT_EQ(corner(1, 1), vec(1.0f, 0.0f, 0.0f)); // used once: the face normal itself
    // Each corner counts as a use, so point 6 has 3 + 1 = 4 uses and its z is 1 / 4.
    EXPECT_EQ(corner(2, 0),
              vec(0.0f, 0.0f, 0.25f)); // three degenerate uses and one facing z; +0 + -0 is +0
    // u and v follow the 12-byte normal: 32 + 12 = 44.
    EXPECT_EQ(slice(copyOf(f->bytes), polyTags(copyOf(f->bytes))[0] + 44, 8),
              ByteWriter().f32le(0.5f).f32le(0.5f).b); // u, v kept
}

TEST(VertexNormals, SinglePassMatchesThePointByPointSums) {
    kwtest::PrintedReport report;
    // A fixed seed, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    std::uniform_int_distribution<int> pick(0, 39);
    ModMesh m;
    for (int i = 0; i < 40; ++i)
        m.points.push_back({coord(rng), coord(rng), coord(rng)});
    for (int p = 0; p < 300; ++p) {
        ModPoly poly;
        // Triangles, quads and five-cornered polygons in turn. Points are drawn with repeats, so a
        // polygon may use one twice and count it twice.
        int corners = 3 + p % 3;
        for (int c = 0; c < corners; ++c)
            poly.corners.push_back(std::uint16_t(pick(rng)));
        m.polys.push_back(poly);
    }
    kw::WorkingModel wm = setModel(m);
    auto f = modFile(m);
    quiet([&] {
        kw::CalcFaceNormals(report, wm, *f, 300);
        kw::CalcVertexNormals(report, wm, *f, 300, 40);
    });
    // The slow reference: for each point, walk all the polygons and add a face normal per matching
    // corner. Float addition depends on order, so the sums must run by polygon and then by corner
    // to match bit for bit.
    for (std::uint32_t v = 0; v < 40; ++v) {
        float sx = 0, sy = 0, sz = 0;
        std::uint32_t count = 0;
        for (std::size_t p = 0; p < 300; ++p)
            for (int c = 1; c <= wm.ppolys[p].cornerCount(); ++c)
                if (std::uint32_t(wm.ppolys[p].corner(c)) == v) {
                    sx += wm.pface[p].x;
                    sy += wm.pface[p].y;
                    sz += wm.pface[p].z;
                    ++count;
                }
        // A point no polygon uses has no mean; dividing by its count would give 0 / 0.
        if (count == 0) continue;
        float want[3] = {sx / float(count), sy / float(count), sz / float(count)};
        // Compares the bits of x, y and z, so neither a rounding difference nor a wrong sign of
        // zero passes.
        EXPECT_EQ(std::memcmp(want, &wm.pvertex[v], 12), 0) << "point " << v;
    }
}

TEST(VertexNormals, CornerlessPolygonLeavesTheNextPolyFindable) {
    kwtest::PrintedReport report;
    ModMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // A POLY without corners ends right after its face normal, so the next tag stands where a
    // first corner would be. Moving on as if there were a corner would skip it.
    m.polys = {{{}, 0}, {{0, 1, 2}, 0}};
    kw::WorkingModel wm = setModel(m);
    auto f = modFile(m);
    std::string out = quiet([&] {
        kw::CalcFaceNormals(report, wm, *f, 2);
        kw::CalcVertexNormals(report, wm, *f, 2, 3);
    });
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    // The face normal has -0 in x and y, but the mean has +0: adding -0 to a sum that starts at +0
    // gives +0.
    EXPECT_EQ(slice(copyOf(f->bytes), polyTags(copyOf(f->bytes))[1] + 32, 12),
              vec(0.0f, 0.0f, 1.0f));
}

TEST(AllocationFailure, PassesStopAfterTheirMessage) {
    kwtest::PrintedReport report;
    ModMesh m = unitTriangle();
    kw::WorkingModel wm = setModel(m);
    auto f = modFile(m);
    Bytes before = copyOf(f->bytes);
    // Zero makes the very first allocation fail. It still holds for the second pass, which
    // therefore fails at its own allocation.
    wm.allocationsBeforeFailure = 0;
    // An exact match: the failure comes before the "Calculating" heading, and the file stays as it
    // was.
    EXPECT_EQ(quiet([&] { kw::CalcFaceNormals(report, wm, *f, 1); }),
              "pface memory allocation failed.\n");
    EXPECT_EQ(quiet([&] { kw::CalcVertexNormals(report, wm, *f, 1, 3); }),
              "pvertex memory allocation failed.\n");
    EXPECT_EQ(copyOf(f->bytes), before);
}

TEST(EarlyGenerator, ExampleFileBeforeAndAfterTheNormals) {
    kwtest::PrintedReport report;
    LwoBuilder b;
    // The three points lie on one line, so the normals computed at the end must be zero.
    b.points({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}).surfaces({"hull"});
    b.surf("hull", {0xC8, 0x64, 0x32, 0x00}, 4).polygons({{{0, 1, 2}, 1}});
    Bytes lwoBytes = b.finish();
    auto lwo = std::make_unique<kw::File>();
    hold(lwo->bytes, lwoBytes);
    auto mod = std::make_unique<kw::File>();
    mod->kind = kw::FileKind::Created;
    kw::early::SurfaceTables tables;
    kw::WorkingModel wm;
    std::uint32_t nVertices = 0, nPolys = 0;
    quiet([&] {
        // The sections are appended in file order behind this room for the header. The total size
        // comes last because it depends on the length of everything before it.
        kw::WriteZeros(44, *mod); // the header, whose radius the console gives
        kw::early::STRS_Section(report, *mod);
        kw::early::MATS_Section(report, *mod, *lwo, tables.names, tables.lengths, tables.surfFlags,
                                tables.surfColors);
        kw::early::PNTS_Section(report, *mod);
        // Returns the polygon count, sets nVertices, and fills the model that the normal passes
        // below need.
        nPolys = kw::early::MOD0_Section(report, wm, *mod, *lwo, nVertices);
        kw::WriteTotalSize(report, *mod);
    });
    EXPECT_EQ(copyOf(lwo->bytes), lwoBytes);
    EXPECT_EQ(nVertices, 3u);
    EXPECT_EQ(nPolys, 1u);
    ByteWriter w;
    // The total size leaves out the first 8 bytes: 280 - 8 = 272.
    w.zeros(4).u32le(272).zeros(36);
    // The size 9 is the zero byte, the 7 letters and their terminator; the 3 bytes of padding to a
    // multiple of 4 are not counted.
    w.tag("STRS").u32le(9).u8(0).str("gen_1_1").u8(0).zeros(3);
    w.tag("MATS").u32le(28).u32le(4).u8(0xC8).u8(0x64).u8(0x32).u8(0).zeros(16).u32le(1);
    w.tag("PNTS").u32le(0);
    // 164 is 8 bytes of counts, 8 + 36 for VTXS and 8 + 104 for POLY.
    w.tag("MOD0").u32le(164).u32le(3).u32le(1).tag("VTXS").u32le(36);
    for (float f : {1, 2, 3, 4, 5, 6, 7, 8, 9})
        w.f32le(f);
    // 104 is corner count and material (8), the face normal (12) and three corner records of 28.
    w.tag("POLY").u32le(104).u32le(3).u32le(0).zeros(12);
    // The corners are in reverse of the object's order 0, 1, 2. Until the passes run, each normal
    // holds 1.0 in all three components, as u and v do.
    for (std::uint32_t corner : {2u, 1u, 0u})
        w.u32le(corner).f32le(1).f32le(1).f32le(1).f32le(1).f32le(1).u32le(0);
    EXPECT_EQ(copyOf(mod->bytes), w.b);

    quiet([&] {
        // The face pass must run first, since it fills the pface that the vertex pass averages.
        kw::CalcFaceNormals(report, wm, *mod, nPolys, kw::FaceNormals::Early);
        kw::CalcVertexNormals(report, wm, *mod, nPolys, nVertices);
    });
    std::size_t poly = findTag(copyOf(mod->bytes), "POLY");
    for (std::size_t k = 0; k < 3; ++k) // collinear points: zero normals, u and v stay 1.0
        EXPECT_EQ(slice(copyOf(mod->bytes), poly + 32 + 28 * k, 20),
                  vec(0, 0, 0) + ByteWriter().f32le(1).f32le(1).b);
    // Both passes overwrite in place, so the length is still the one the sections gave.
    EXPECT_EQ(mod->bytes.size(), 280u);
}

} // namespace

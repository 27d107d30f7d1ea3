// Wavefront OBJ through the command line: a .mod exported to OBJ and MTL files, an edited OBJ
// imported back, and new models created from OBJ files, as a modder runs them.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace kwtest;

namespace {

// Keeps every byte, NULs included, so pools of NUL-separated names can be compared whole.
std::string str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Reads the file at the path the KW_EXAMPLE_SHIP macro gives. Nothing here checks that the file
// opened: a wrong path gives empty Bytes, and the failure shows up later, in the commands the
// tests run on them.
Bytes exampleShip() {
    std::ifstream in(KW_EXAMPLE_SHIP, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The loose points of the example ship, as the README's first session tags them.
const std::string kExampleTags = "10 hardpoint 5\n11 damage 2\n12 pivot KW 1\n";

// ---- a .mod taken apart ---------------------------------------------------------------------

struct ModCorner {
    // Index from 0 into the mesh's points, whereas the faces of an OBJ count from 1.
    std::uint32_t point;
    // Kept as raw bytes so that comparisons are bit for bit and need no tolerance.
    Bytes uv; // u and v, as stored
};
struct ModPolygon {
    // Index of a 28-byte record in ModParts::materials.
    std::uint32_t material;
    std::vector<ModCorner> corners;
    // Twelve bytes for the face normal, then twelve for each corner in corner order, so corner c's
    // normal starts at byte 12 + 12 * c.
    Bytes normals; // the face normal and every corner's vertex normal
};
struct ModParts {
    // Twelve bytes a point: x, y and z as little-endian floats.
    Bytes points; // VTXS of the first mesh
    std::vector<ModPolygon> polys;
    // The contents of MATS, STRS and PNTS without their headers. Materials and tags refer to names
    // by byte offset into the pool, so the three belong together.
    Bytes materials, pool, tags;
};

// Finds each part by its tag and reads the fields at fixed offsets. The .mod must hold at least
// one mesh, as everything from MOD0 on is read without a check; later meshes are not looked at.
ModParts partsOf(const Bytes& mod) {
    ModParts m;
    std::size_t strs = findTag(mod, "STRS"), mats = findTag(mod, "MATS"),
                pnts = findTag(mod, "PNTS");
    // The contents start 8 bytes after the tag's first byte, behind the tag and its size. The size
    // is read as 32 bits for STRS and as 16 bits for the two below.
    m.pool = slice(mod, strs + 8, u32le(mod, strs + 4));
    m.materials = slice(mod, mats + 8, u16le(mod, mats + 4));
    m.tags = slice(mod, pnts + 8, u16le(mod, pnts + 4));
    std::size_t mod0 = findTag(mod, "MOD0");
    // Counts of the first mesh: points at +8, polygons at +12. The points themselves start at +24.
    std::uint32_t points = u16le(mod, mod0 + 8), polys = u16le(mod, mod0 + 12);
    m.points = slice(mod, mod0 + 24, 12 * points);
    // The search for polygons begins behind the points, so that coordinate bytes can't be taken
    // for a POLY tag. With 13 points it starts 24 + 156 = 180 bytes after MOD0.
    std::size_t at = mod0 + 24 + 12 * points;
    for (std::uint32_t p = 0; p < polys; ++p) {
        at = findTag(mod, "POLY", at);
        ModPolygon poly;
        poly.material = u16le(mod, at + 12);
        // The face normal goes in first; the corner normals are appended in the loop below, which
        // gives the layout expectNormalsOfItsPoints relies on.
        poly.normals = slice(mod, at + 16, 12);
        for (std::uint32_t c = 0; c < u16le(mod, at + 8); ++c) {
            // Corners start 28 bytes into the polygon and take 28 bytes each: the point at +0, the
            // vertex normal at +4, u and v at +16. Corner 2 is thus at 28 + 56 = 84.
            std::size_t corner = at + 28 + 28 * c;
            poly.corners.push_back({u16le(mod, corner), slice(mod, corner + 16, 8)});
            Bytes n = slice(mod, corner + 4, 12);
            poly.normals.insert(poly.normals.end(), n.begin(), n.end());
        }
        m.polys.push_back(poly);
        // Steps over the tag just read; otherwise the next search would find the same polygon
        // again.
        at += 4;
    }
    return m;
}

// The result compares as floats, for which 0 and -0 are equal. Tests that care about the sign of a
// zero compare the bytes or use signbit.
Point pointOf(const ModParts& m, std::size_t i) {
    return {f32le(m.points, 12 * i), f32le(m.points, 12 * i + 4), f32le(m.points, 12 * i + 8)};
}

// Polygons must agree in order, material, corner order, point indices and the bytes of their
// texture coordinates. Normals are left out on purpose of use: after an import that moved a point
// they differ while the polygons stay the same.
bool samePolygons(const ModParts& a, const ModParts& b) {
    if (a.polys.size() != b.polys.size()) return false;
    for (std::size_t p = 0; p < a.polys.size(); ++p) {
        if (a.polys[p].material != b.polys[p].material ||
            a.polys[p].corners.size() != b.polys[p].corners.size())
            return false;
        for (std::size_t c = 0; c < a.polys[p].corners.size(); ++c)
            if (a.polys[p].corners[c].point != b.polys[p].corners[c].point ||
                a.polys[p].corners[c].uv != b.polys[p].corners[c].uv)
                return false;
    }
    return true;
}

// The lines of a text that start with a statement.
std::vector<std::string> statements(const std::string& text, const std::string& keyword) {
    // The space added to the keyword in the test below keeps "v" from also matching vt and vn
    // lines. The lines come back in file order, so for "v" the position in the result is the
    // point's index from 0.
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(keyword + " ", 0) == 0) found.push_back(line);
    return found;
}

// Gives a v line without its newline. Rounding to six decimals may lose digits of the stored
// float, which is what the import test needs from it.
std::string sixDecimals(const Point& p) {
    char line[128];
    std::snprintf(line, sizeof line, "v %.6f %.6f %.6f", double(p[0]), double(p[1]), double(p[2]));
    return line;
}

// A folder holding the example ship's .mod, made by the command line with the tags of the
// first session, and its mesh exported to OBJ.
struct ExampleFolder {
    TempDir dir;
    // The bytes of ship.mod before any test changes them; tests write them back or compare against
    // them.
    Bytes mod;
    // Uses EXPECT, as GoogleTest's ASSERT macros return from the function and can't stand in a
    // constructor. After a failure here the test body still runs.
    ExampleFolder() {
        dir.write("ship.lwo", exampleShip());
        dir.write("ship.tags", text(kExampleTags));
        EXPECT_EQ(
            RunCommand(dir, {"create", "--radius", "20", "--tags", "ship.tags", "ship.lwo"}).status,
            0);
        // The command prints the files it wrote, one a line, each named after the .mod and the
        // mesh's number from 1.
        EXPECT_EQ(RunCommand(dir, {"export", "--format", "obj", "ship.mod"}).out,
                  "ship1.obj\nship1.mtl\n");
        mod = dir.read("ship.mod");
    }
    // Reads the file anew on each call, so it reflects what is in the folder at that moment.
    std::string obj() const { return str(dir.read("ship1.obj")); }
};

// ---- export ---------------------------------------------------------------------------------

TEST(ObjCommands, ExportWritesAnObjAndAnMtlPerMesh) {
    ModSpec three;
    three.strings = {"hull"};
    three.materials = {{3, {1, 2, 3, 0}, 1}, {4, {4, 5, 6, 0}, 1}};
    three.meshes = {FanMesh(4, 0.0f, 0), FanMesh(5, 1.0f, 1), CubeMesh()};
    ModSpec four = three;
    // Only the count changes; the list still holds three meshes. The refusal expected for this
    // layout therefore depends on the count.
    four.meshCount = 4;
    struct Case {
        const char* what;
        ModSpec layout;
        std::vector<std::string> options;
        std::string out;
        int status;
        std::vector<std::size_t> points; // per mesh file
        // The same number is expected in every MTL of a case, whichever materials its mesh uses:
        // two for the three-mesh file, one when --one-surface is given.
        std::size_t materials;           // per MTL
    } cases[] = {
        {"one mesh",
         [] {
             ModSpec l;
             l.strings = {"hull"};
             l.meshes = {CubeMesh(0)};
             return l;
         }(),
         {},
         "ship1.obj\nship1.mtl\n",
         0,
         {8},
         1},
        {"three meshes",
         three,
         {},
         "ship1.obj\nship1.mtl\nship2.obj\nship2.mtl\nship3.obj\nship3.mtl\n",
         0,
         {4, 5, 8},
         2},
        {"three meshes, one surface",
         three,
         {"--one-surface"},
         "ship1.obj\nship1.mtl\nship2.obj\nship2.mtl\nship3.obj\nship3.mtl\n",
         0,
         {4, 5, 8},
         1},
        {"four meshes: none written", four, {}, "", 1, {}, 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Bytes mod = BuildMod(c.layout);
        dir.write("ship.mod", mod);
        std::vector<std::string> args = {"export", "--format", "obj"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The file name goes last, behind the options of the case.
        args.push_back("ship.mod");
        RunResult r = RunCommand(dir, args);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.what;
        // Export only reads the .mod, so its bytes must be the same even when the command fails.
        EXPECT_EQ(dir.read("ship.mod"), mod) << c.what;
        // Runs over the expected point counts, not the meshes, so the refused case with its empty
        // list looks for no files.
        for (std::size_t m = 0; m < c.points.size(); ++m) {
            std::string n = std::to_string(m + 1);
            std::string obj = str(dir.read("ship" + n + ".obj"));
            EXPECT_EQ(statements(obj, "mtllib"),
                      std::vector<std::string>{"mtllib ship" + n + ".mtl"})
                << c.what;
            EXPECT_EQ(statements(obj, "o"), std::vector<std::string>{"o ship" + n}) << c.what;
            EXPECT_EQ(statements(obj, "v").size(), c.points[m]) << c.what << ", mesh " << n;
            EXPECT_EQ(statements(obj, "f").size(), c.layout.meshes[m].polys.size())
                << c.what << ", mesh " << n;
            // Both sides are truth values: exactly one usemtl line with --one-surface, and any
            // other number without it.
            if (m == 2) { // the cube's faces change material
                EXPECT_EQ(statements(obj, "usemtl").size() == 1, !c.options.empty()) << c.what;
            }
            EXPECT_EQ(statements(str(dir.read("ship" + n + ".mtl")), "newmtl").size(), c.materials)
                << c.what;
        }
        if (c.status == 1) {
            EXPECT_NE(
                r.err.find(
                    "keelwright: error: Program not capable of handling more than three meshes."),
                std::string::npos);
            // Only ship.mod is left: the refusal comes before the first file is written or leaves
            // none behind.
            EXPECT_EQ(dir.files().size(), 1u) << c.what;
        }
    }
    // A mesh's points are its own: the second file starts with the second mesh's first point.
    TempDir dir;
    dir.write("ship.mod", BuildMod(three));
    dir.makeFolder("out");
    // The result isn't checked here. If no v line was written, at(0) below throws and fails the
    // test.
    RunCommand(dir, {"export", "--format", "obj", "-o", "out", "ship.mod"});
    EXPECT_EQ(statements(str(dir.read("out/ship2.obj")), "v").at(0), "v 1 0 -1");
}

// ---- import ---------------------------------------------------------------------------------

TEST(ObjCommands, ImportTakesEveryPointOrTheUsedOnes) {
    ExampleFolder example;
    const ModParts before = partsOf(example.mod);
    // Fractions with a power of two below them, so six decimals write them exactly and the moved
    // point can be compared for equality.
    const Point moved = {0.25f, -0.3125f, -4.5f};
    // Every point as we wrote it, point 8 moved: the file a modeller that keeps loose
    // points writes. The used points only, at six decimals: what one that drops them writes.
    std::string every;
    // The number of v lines gathered so far is the index of the current one, so the line written
    // when eight are there is point 8.
    for (const std::string& line : statements(example.obj(), "v"))
        every += (statements(every, "v").size() == 8 ? sixDecimals(moved) : line) + "\n";
    std::string used;
    // Points 0 to 9 are the ones the example's polygons use; 10 to 12 are the loose, tagged ones.
    // The import tells the two files apart by their count, 13 or 10.
    for (std::size_t i = 0; i < 10; ++i)
        used += (i == 8 ? sixDecimals(moved) : sixDecimals(pointOf(before, i))) + "\n";
    for (const auto& [what, points] : {std::pair{"every point", every}, {"used points", used}}) {
        TempDir& dir = example.dir;
        // Restores the original for each pass, as the import writes its result into ship.mod
        // itself.
        dir.write("ship.mod", example.mod);
        // The one face is unlike the mesh's own polygons. That samePolygons still holds below
        // shows that import takes the points and leaves the polygons alone.
        dir.write("edited.obj", text(points + "f 1 2 3\n"));
        RunResult r = RunCommand(dir, {"import", "edited.obj", "ship.mod"});
        ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_EQ(r.out, "ship.mod\n");
        ModParts after = partsOf(dir.read("ship.mod"));
        // Goes through all 13 points in both passes: the loose ones must survive although the
        // second file doesn't list them. The comparison is by bytes, so a point that went through
        // six decimals must still come back as the very float it was.
        for (std::size_t i = 0; i < 13; ++i) {
            if (i == 8) {
                EXPECT_EQ(pointOf(after, i), moved) << what;
            } else {
                EXPECT_EQ(slice(after.points, 12 * i, 12), slice(before.points, 12 * i, 12))
                    << what << ", point " << i;
            }
        }
        EXPECT_TRUE(samePolygons(before, after)) << what;
        EXPECT_EQ(after.tags, before.tags) << what;
    }
}

// The normals of a .mod's first mesh computed here from its points, in its own space: a
// face's is the unit cross product of its first two edges, a corner's the mean of the face
// normals of every polygon that uses its point. They must match the stored ones.
void expectNormalsOfItsPoints(const ModParts& m) {
    using Vec = std::array<double, 3>;
    // One sum and one use count for each point, the points taking 12 bytes each. Doubles keep the
    // rounding of this calculation well below the tolerance.
    std::vector<Vec> faces, sums(m.points.size() / 12, Vec{0, 0, 0});
    std::vector<int> uses(sums.size(), 0);
    for (const ModPolygon& poly : m.polys) {
        // Needs at least three corners, the first three not on one line; otherwise the length
        // below is 0 and the division gives no number.
        Point a = pointOf(m, poly.corners[0].point), b = pointOf(m, poly.corners[1].point),
              c = pointOf(m, poly.corners[2].point);
        Vec e1{double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        Vec e2{double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        // The order of the corners sets the direction. For (0,0,0), (1,0,0), (0,1,0) the edges are
        // (1,0,0) and (0,1,0), and the normal is (0,0,1).
        Vec n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
              e1[0] * e2[1] - e1[1] * e2[0]};
        double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& x : n)
            x /= length;
        faces.push_back(n);
        // Each corner adds its face's normal once with the same weight, whatever the polygon's
        // size or angle.
        for (const ModCorner& corner : poly.corners) {
            for (int k = 0; k < 3; ++k)
                sums[corner.point][std::size_t(k)] += n[std::size_t(k)];
            ++uses[corner.point];
        }
    }
    // A second pass, because a point's sum is complete only after every polygon has been added.
    for (std::size_t p = 0; p < m.polys.size(); ++p) {
        const ModPolygon& poly = m.polys[p];
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(f32le(poly.normals, 4 * k), faces[p][k], 1e-6) << "polygon " << p;
        // The mean is compared as it is, not brought back to length 1: a point shared by faces
        // with normals (0,0,1) and (1,0,0) gets (0.5,0,0.5).
        for (std::size_t c = 0; c < poly.corners.size(); ++c)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(f32le(poly.normals, 12 + 12 * c + 4 * k),
                            sums[poly.corners[c].point][k] / uses[poly.corners[c].point], 1e-6)
                    << "polygon " << p << ", corner " << c;
    }
}

// An edited import gives the normals of the .mod's own points, the same by either format.
TEST(ObjCommands, ImportRecomputesTheNormalsAsTheLightWaveImportDoes) {
    ExampleFolder example;
    TempDir& dir = example.dir;
    // Without --format the export writes a LightWave object, ship1.lwo, beside the OBJ that
    // ExampleFolder made.
    ASSERT_EQ(RunCommand(dir, {"export", "ship.mod"}).status, 0);
    Bytes lwo = dir.read("ship1.lwo");
    std::string obj = example.obj();
    // Point 9 moved in both: the LightWave object holds it big-endian after "PNTS" and its size.
    const Point moved = {0.5f, 0.75f, -3.5f};
    // Builds the twelve bytes of the new point: three big-endian floats.
    ByteWriter be;
    be.f32be(moved[0]).f32be(moved[1]).f32be(moved[2]);
    // Point 9 lies 8 + 12 * 9 = 116 bytes after the start of the tag. It is overwritten in place,
    // so no size in the file has to change.
    std::copy(be.b.begin(), be.b.end(), lwo.begin() + long(findTag(lwo, "PNTS") + 8 + 12 * 9));
    std::string line = statements(obj, "v").at(9);
    // Searching with the newline keeps a longer line with the same beginning from matching. Only
    // line.size() characters are replaced, so the newline stays.
    obj.replace(obj.find(line + "\n"), line.size(), "v 0.5 0.75 -3.5");
    dir.write("edited.lwo", lwo);
    dir.write("edited.obj", text(obj));
    // Two copies of the same .mod, since each import changes its target.
    dir.write("by-lwo.mod", example.mod);
    dir.write("by-obj.mod", example.mod);
    ASSERT_EQ(RunCommand(dir, {"import", "edited.lwo", "by-lwo.mod"}).status, 0);
    ASSERT_EQ(RunCommand(dir, {"import", "edited.obj", "by-obj.mod"}).status, 0);
    EXPECT_EQ(dir.read("by-obj.mod"), dir.read("by-lwo.mod"));
    // Without this, two imports that both did nothing would pass the comparison above.
    EXPECT_NE(dir.read("by-obj.mod"), example.mod);
    ModParts imported = partsOf(dir.read("by-obj.mod"));
    EXPECT_EQ(pointOf(imported, 9), moved);
    expectNormalsOfItsPoints(imported);
}

TEST(ObjCommands, ImportRefusalsLeaveTheModUnchanged) {
    ExampleFolder example;
    const std::string obj = example.obj();
    // Twelve is neither the 13 points of the example's mesh nor the 10 its polygons use.
    std::string twelve;
    for (int i = 0; i < 12; ++i)
        twelve += "v 0 0 0\n";
    ModSpec big;
    big.meshes = {FanMesh(17)};
    // Sixteen corners, one more than the normals can be recomputed for. The message calls it POLY
    // 16: polygons count from 0 and it follows the fan's own sixteen.
    big.meshes[0].polys.push_back({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0});
    std::string seventeen;
    // As many points as the mesh has, so that the import gets past the point count and reaches the
    // polygon's corners.
    for (int i = 0; i < 17; ++i)
        seventeen += "v 1 2 3\n";
    struct Case {
        const char* what;
        std::string obj;
        Bytes mod;
        // A part of standard error, not all of it. Where a line is appended to the example's OBJ,
        // its number is the count of newlines before it plus one.
        std::string message;
    } cases[] = {
        {"points that fit neither count", twelve, example.mod,
         "keelwright: error: edited.obj has 12 points, but the first mesh of ship.mod has 13, of which its polygons use 10.  "
         "Unable to proceed with import.\n"},
        {"a line that is not a point", obj + "v 1 2 three\n", example.mod,
         "keelwright: error: edited.obj, line " +
             std::to_string(std::count(obj.begin(), obj.end(), '\n') + 1) +
             ": v takes numbers; 'three' is not a number a float holds.\n"},
        {"a face past the points", obj + "f 1 2 14\n", example.mod,
         "the face uses point 14, but the file has 13 points."},
        {"a .mod without a mesh", obj,
         [] {
             ModSpec l;
             return BuildMod(l);
         }(),
         "keelwright: error: ship.mod holds no mesh: the mesh count of its header is 0.\n"},
        {"a polygon of 16 corners", seventeen, BuildMod(big),
         "keelwright: error: POLY 16 of ship.mod has 16 corners; the normals can be recomputed for at most 15."},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("edited.obj", text(c.obj));
        dir.write("ship.mod", c.mod);
        // Taken just before the command, to be compared with the file's stamp after it.
        FileStamp stamp = Stamp(dir.file("ship.mod"));
        RunResult r = RunCommand(dir, {"import", "edited.obj", "ship.mod"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(Stamp(dir.file("ship.mod")), stamp) << c.what;
        // The two input files and nothing else, so a refused import leaves no half-written file
        // behind.
        EXPECT_EQ(dir.files().size(), 2u) << c.what;
    }
}

// ---- create ---------------------------------------------------------------------------------

struct Material {
    // As the cases below show, 2 is smooth and plain, 3 smooth and textured, 4 flat and plain, 5
    // flat and textured.
    std::uint32_t type;
    std::array<std::uint8_t, 3> color;
    std::string texture; // empty: none
};

// Each record takes 28 bytes: the type at +0, the colour in the bytes at +4 to +6, the texture
// name's offset into the pool at +24.
std::vector<Material> materialsOf(const ModParts& m) {
    std::vector<Material> out;
    for (std::size_t at = 0; at + 28 <= m.materials.size(); at += 28) {
        Material mat{u16le(m.materials, at),
                     {m.materials[at + 4], m.materials[at + 5], m.materials[at + 6]},
                     ""};
        std::uint32_t ref = u16le(m.materials, at + 24);
        // The offset is followed only for the two textured types, so a plain material always shows
        // an empty texture here, even if the pool holds a name such as NULL. The string ends at
        // the first NUL.
        if (mat.type == 3 || mat.type == 5)
            mat.texture = std::string(reinterpret_cast<const char*>(m.pool.data()) + ref);
        out.push_back(mat);
    }
    return out;
}

// Lets EXPECT_EQ compare whole vectors of materials; it is found because it stands in the same
// namespace as Material.
bool operator==(const Material& a, const Material& b) {
    return a.type == b.type && a.color == b.color && a.texture == b.texture;
}
// GoogleTest uses this to print the materials when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Material& m) {
    return os << "{" << m.type << ", " << int(m.color[0]) << " " << int(m.color[1]) << " "
              << int(m.color[2]) << ", '" << m.texture << "'}";
}

const std::string kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST(ObjCommands, CreateGivesEachMaterialItsTypeColourAndTexture) {
    // Kd is linear: each value here is the nearest to the sRGB byte expected.
    const std::string mtl =
        "newmtl smooth_textured\nKd 1 0.2158605 0\nmap_Kd C:\\ships\\maps\\hull.tga\n"
        "newmtl flat_textured\nKd 0 0 1\nmap_Kd -s 2 2 textures/deck.png\n"
        "newmtl smooth_plain\nKd 0.03310477 0.1328683 0.3185468\n"
        "newmtl flat_plain\nKd 0 1 0\n"
        "newmtl null\nKd 0.2158605 0.2158605 0.2158605\nmap_Kd NULL\n"
        "newmtl no_colour\nmap_Kd /home/me/hull.png\n";
    struct Case {
        const char* what;
        std::string obj;
        std::map<std::string, std::string> files;
        // In the order of the MTL's newmtl lines, not of their use in the OBJ. A smoothing group
        // stays in force until the next s line, which makes null smooth. A material without a Kd,
        // or without a library, is white; faces with no s line before them are flat.
        std::vector<Material> want;
        // Starts with an empty name, and each texture name is stored once: hull serves two
        // materials. The literals are given with their length, 16 here, because a string made from
        // a plain literal would end at the first NUL.
        std::string pool;
    } cases[] = {
        {"every kind of material",
         "mtllib ship.mtl\n" + kSquare +
             "usemtl no_colour\ns 1\nf 1 2 3\nusemtl flat_plain\ns off\nf 1 3 4\nusemtl smooth_textured\ns 1\nf 1 2 4\n"
             "usemtl null\nf 2 3 4\nusemtl flat_textured\ns 0\nf 4 3 2\nusemtl smooth_plain\ns 2\nf 3 2 1\n",
         {{"ship.mtl", mtl}},
         {{3, {255, 128, 0}, "hull"},
          {5, {0, 0, 255}, "deck"},
          {2, {51, 102, 153}, ""},
          {4, {0, 255, 0}, ""},
          {2, {128, 128, 128}, ""},
          {3, {255, 255, 255}, "hull"}},
         std::string("\0hull\0deck\0NULL\0", 16)},
        {"no material library",
         kSquare + "usemtl hull\nf 1 2 3\nf 1 3 4\n",
         {},
         {{4, {255, 255, 255}, ""}},
         std::string("\0", 1)},
        {"no material at all",
         kSquare + "s 1\nf 1 2 3\n",
         {},
         {{2, {255, 255, 255}, ""}},
         std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("ship.obj", text(c.obj));
        for (const auto& [name, content] : c.files)
            dir.write(name, text(content));
        RunResult r = RunCommand(dir, {"create", "--radius", "20", "ship.obj"});
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        ModParts m = partsOf(dir.read("ship.mod"));
        EXPECT_EQ(materialsOf(m), c.want) << c.what;
        EXPECT_EQ(str(m.pool), c.pool) << c.what;
    }
}

TEST(ObjCommands, CreateTagsLoosePointsOfEveryKind) {
    TempDir dir;
    // Points 1, 4 and 5, counted from 0, are in no face and so can carry tags; the face uses 0, 2
    // and 3.
    dir.write("ship.obj",
              text("v 0 0 0\nv 5 6 7\nv 1 0 0\nv 0 1 0\nv -1 2 -3\nv 0.5 0.25 -0\nf 1 3 4\n"));
    dir.write(
        "ship.tags",
        text(
            "# the points Blender numbers 1, 4 and 5\n1 hardpoint 12\n4 damage 3\n5 pivot DRN 4\n"));
    RunResult r = RunCommand(dir, {"create", "--radius", "20", "--tags", "ship.tags", "ship.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    ModParts m = partsOf(dir.read("ship.mod"));
    // The names start at bytes 1, 13 and 16: HardPoint12 fills 1 to 11 and its NUL is byte 12, c1
    // with its NUL takes 13 to 15. These are the offsets in the tag records below.
    EXPECT_EQ(str(m.pool), std::string("\0HardPoint12\0c1\0DRN_1_4pivot\0", 29));
    // PNTS holds z as LightWave has it: the OBJ's negated.
    ByteWriter want;
    want.f32le(5).f32le(6).f32le(-7).u32le(1);
    want.f32le(-1).f32le(2).f32le(3).u32le(13);
    // The OBJ gives this z as -0, so negated it must be stored as plain 0; the comparison is by
    // bytes and would notice the sign.
    want.f32le(0.5f).f32le(0.25f).f32le(0.0f).u32le(16);
    EXPECT_EQ(m.tags, want.b);
    // The mesh keeps every point in the OBJ's order, as the OBJ has it.
    EXPECT_EQ(pointOf(m, 1), (Point{5, 6, 7}));
    // The mesh keeps the -0. An equality check would not see the difference, hence signbit.
    EXPECT_TRUE(std::signbit(pointOf(m, 5)[2]));
}

TEST(ObjCommands, CreateReadsWhatOtherModellersWrite) {
    struct Case {
        const char* what;
        std::string obj;
        // Point indices from 0. A negative index counts back from the last point read so far: with
        // four points, -4 -3 -2 are 0 1 2; after a fifth, -1 -2 -3 -4 are 4 3 2 1.
        std::vector<std::vector<std::uint32_t>> polys;
    } cases[] = {
        {"CR LF", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", {{0, 1, 2}}},
        {"negative indices",
         kSquare + "f -4 -3 -2\nv 2 2 2\nf -1 -2 -3 -4\n",
         {{0, 1, 2}, {4, 3, 2, 1}}},
        {"o and g groups",
         "o a\n" + kSquare + "g one\nf 1 2 3\ng two\no b\nf 1 3 4\n",
         {{0, 1, 2}, {0, 2, 3}}},
        {"an n-gon of fifteen corners",
         [] {
             std::string s;
             // Fifteen is the most corners a face may have. The steps of 0.4 radians end at 5.6,
             // short of a full circle, so no two corners fall together.
             for (int i = 0; i < 15; ++i)
                 s += "v " + std::to_string(std::cos(i * 0.4)) + " " +
                      std::to_string(std::sin(i * 0.4)) + " 0\n";
             return s + "f 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n";
         }(),
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("ship.obj", text(c.obj));
        RunResult r = RunCommand(dir, {"create", "--radius", "20", "ship.obj"});
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        ModParts m = partsOf(dir.read("ship.mod"));
        // Stops the test on a different count, since the loop below indexes the model's polygons
        // by the expected ones.
        ASSERT_EQ(m.polys.size(), c.polys.size()) << c.what;
        for (std::size_t p = 0; p < c.polys.size(); ++p) {
            std::vector<std::uint32_t> corners;
            for (const ModCorner& corner : m.polys[p].corners)
                corners.push_back(corner.point);
            EXPECT_EQ(corners, c.polys[p]) << c.what << ", polygon " << p;
        }
    }
}

TEST(ObjCommands, CreateRefusalsCreateNothing) {
    struct Case {
        const char* what;
        std::string obj;
        std::string message;
    } cases[] = {
        {"sixteen corners", kSquare + "f 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4\n",
         "keelwright: error: ship.obj, line 5: the face has 16 corners; at most 15 fit.\n"},
        {"a long texture name", "mtllib m.mtl\n" + kSquare + "usemtl a\nf 1 2 3\n",
         "keelwright: error: m.mtl, line 2: the texture battleship.tga has the name battleship of 10 characters; at most 8 fit.\n"},
        {"a point that is not one", "v 1 2\n",
         "keelwright: error: ship.obj, line 1: v takes at least 3 numbers; the line has 2.\n"},
        {"a coordinate that is not finite", kSquare + "v nan 0 0\nf 1 2 5\n",
         "keelwright: error: ship.obj, line 5: v takes finite numbers; 'nan' is not one.\n"},
        {"an empty file", "",
         "keelwright: error: ship.obj: the file is empty; an OBJ model has points (v lines) and faces (f lines).\n"},
        {"zeros", std::string(4096, '\0'),
         "keelwright: error: ship.obj: the file has no point (v line) and no face (f line), and bytes that no text holds; it is "
         "not an OBJ file.\n"},
        {"plain text", "keelwright moves ship models\n",
         "keelwright: error: ship.obj: the file has no point (v line) and no face (f line); it holds no model.\n"},
        {"a LightWave object renamed", str(exampleShip()),
         "keelwright: error: ship.obj: the file has no point (v line) and no face (f line), and bytes that no text holds; it is "
         "not an OBJ file.\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("ship.obj", text(c.obj));
        // Written in every case, though only the one with the long texture name refers to it, so
        // the file count below is the same for all.
        dir.write("m.mtl", text("newmtl a\nmap_Kd battleship.tga\n"));
        // Stands where create would put its result, which shows that a refusal doesn't touch a
        // model already there.
        dir.write("ship.mod", text("the earlier model"));
        RunResult r = RunCommand(dir, {"create", "--radius", "20", "ship.obj"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(str(dir.read("ship.mod")), "the earlier model") << c.what;
        EXPECT_EQ(dir.files().size(), 3u) << c.what;
        // check and info find the same problem.
        const std::size_t from = c.message.rfind(": ") + 2;
        const std::string reason = c.message.substr(from, c.message.size() - 1 - from);
        for (const char* command : {"check", "info"}) {
            RunResult examined = RunCommand(dir, {command, "ship.obj"});
            EXPECT_EQ(examined.status, 1) << c.what << ", " << command;
            // Searches both streams together, as the reason may stand in either.
            EXPECT_NE((examined.out + examined.err).find(reason), std::string::npos)
                << c.what << ", " << command << "\n"
                << examined.out << examined.err;
        }
    }
}

// ---- round trip -----------------------------------------------------------------------------

// The tagged points of a model: position and name.
std::vector<std::pair<Bytes, std::string>> tagsOf(const ModParts& m) {
    // Records take 16 bytes: twelve of position, then the name's offset into the pool. Names are
    // returned in place of offsets, so two models whose pools are laid out differently can still
    // compare equal.
    std::vector<std::pair<Bytes, std::string>> tags;
    for (std::size_t at = 0; at + 16 <= m.tags.size(); at += 16)
        tags.push_back({slice(m.tags, at, 12),
                        reinterpret_cast<const char*>(m.pool.data()) + u16le(m.tags, at + 12)});
    return tags;
}

// A model exported to OBJ and created again from the OBJ is the model it was: points,
// polygons with their normals and texture coordinates, materials, texture names and tagged
// points. Only a texture name NULL, which a LightWave object gives untextured surfaces,
// is not written again: an untextured material has no map_Kd.
TEST(ObjCommands, RoundTripGivesTheSameModel) {
    // Loose points between the used ones, polygons that change material back and forth, an
    // n-gon, coordinates of every size, texture coordinates outside 0 to 1.
    std::vector<Point> pts = {
        {0, 0, 0}, {1.5f, -0.0f, 2}, {1e-7f, 3.25f, -1},   {-123456.79f, 0.1f, 0.3f},
        {7, 8, 9}, {2, 2, 2},        {0.5f, 0.25f, 1e30f}, {-1, -2, -3},
        {3, 1, 4}, {1, 5, 9}};
    // The number after the corners is the surface, counted from 1. Points 1 and 4 are in no
    // polygon and are the ones tagged below.
    std::vector<LwoPoly> polys = {
        {{0, 2, 5}, 2}, {{2, 3, 5, 6, 7}, 1}, {{7, 8, 9}, 2}, {{0, 2, 9, 8}, 3}, {{5, 3, 0}, 1}};
    std::vector<UVRecord> uv;
    // One record for each polygon, with a u and v for each of its corners in corner order.
    for (std::uint16_t p = 0; p < polys.size(); ++p) {
        UVRecord r{p, {}};
        for (std::uint16_t c : polys[p].corners)
            r.uv.push_back({pts[c][0] * 0.1f, 2.5f - float(c) * 0.3f});
        // The second value runs from 2.5 at point 0 to about -0.2 at point 9, and the first
        // follows x, so both leave the range 0 to 1 on either side.
        uv.push_back(r);
    }
    LwoBuilder b;
    b.points(pts).surfaces({"a", "b", "c"}).polygons(polys);
    b.surf("a", {10, 20, 30, 0}, 4).surf("b", {40, 50, 60, 0}, 0).surf("c", {70, 80, 90, 0}, 4);
    b.uvcv(uv).uvim({"C:\\maps\\hull.tga", "deck.tga", "NULL"});
    const std::string tags = "4 hardpoint 25\n1 damage 6\n";
    struct Case {
        const char* what;
        Bytes lwo;
        std::string tags;
        bool whole; // no NULL texture: the same file byte for byte
    } cases[] = {{"the example ship", exampleShip(), kExampleTags, true},
                 {"a ship of odd corners", b.finish(), tags, false}};
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("ship.lwo", c.lwo);
        dir.write("ship.tags", text(c.tags));
        ASSERT_EQ(
            RunCommand(dir, {"create", "--radius", "20", "--tags", "ship.tags", "ship.lwo"}).status,
            0)
            << c.what;
        ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "ship.mod"}).status, 0) << c.what;
        // Written under another name, so that ship.mod stays as the original to compare with.
        RunResult r = RunCommand(dir, {"create", "--radius", "20", "--tags", "ship.tags", "-o",
                                       "again.mod", "ship1.obj"});
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        Bytes original = dir.read("ship.mod"), again = dir.read("again.mod");
        // The other ship's pool differs by the name NULL, which can shift offsets, so it is
        // compared only part by part below.
        if (c.whole) {
            EXPECT_EQ(again, original) << c.what;
        }
        ModParts was = partsOf(original), is = partsOf(again);
        EXPECT_EQ(is.points, was.points) << c.what;
        EXPECT_TRUE(samePolygons(was, is)) << c.what;
        // samePolygons doesn't look at normals, so they are compared here, byte for byte.
        for (std::size_t p = 0; p < was.polys.size(); ++p)
            EXPECT_EQ(is.polys[p].normals, was.polys[p].normals) << c.what;
        EXPECT_EQ(materialsOf(is), materialsOf(was)) << c.what;
        EXPECT_EQ(tagsOf(is), tagsOf(was)) << c.what;
        // The bool counts as 1: three tagged points for the example ship, two for the other.
        EXPECT_EQ(tagsOf(was).size(), 2u + c.whole) << c.what;
    }
}

// The tags of our export's comments come back without a tags file; one given wins for its
// points.
TEST(ObjCommands, CreateTakesTheTagsOfTheExportsComments) {
    ExampleFolder f;
    // No --tags here: the names can come only from the comments in ship1.obj, and the model must
    // still match byte for byte.
    RunResult r = RunCommand(f.dir, {"create", "--radius", "20", "-o", "again.mod", "ship1.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.dir.read("again.mod"), f.mod);
    // Names only point 10, so the tags of points 11 and 12 must still come from the comments.
    f.dir.write("point10.tags", text("10 hardpoint 7\n"));
    r = RunCommand(f.dir, {"create", "--radius", "20", "--tags", "point10.tags", "-o", "seven.mod",
                           "ship1.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    ModParts was = partsOf(f.mod), is = partsOf(f.dir.read("seven.mod"));
    std::vector<std::pair<Bytes, std::string>> want = tagsOf(was);
    ASSERT_EQ(want.size(), 3u);
    // Point 10 is the first tagged point, so its record comes first.
    want[0].second = "HardPoint7";
    EXPECT_EQ(tagsOf(is), want);
    // A designation of two letters is filled up to three with a NUL. tagsOf stops at that NUL and
    // sees only KW, so the rest of the pivot's name is checked here in the pool: 3 + 9 + 1 = 13
    // bytes.
    EXPECT_EQ(str(is.pool).substr(str(is.pool).size() - 13), std::string("KW\0_1_1pivot\0", 13));
}

// Comments written or edited by hand: each names the point of the v line after it.
TEST(ObjCommands, CreateReadsTagCommentsAsTheyStand) {
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    struct Case {
        const char* what;
        std::string obj;
        std::string tags; // a tags file, when not empty
        int status;
        // A lone NUL means that no tag was made. In the first case the comment says point 7, but
        // the name goes to the point of the next v line, and the short designation KW is filled
        // with a NUL as in the export.
        std::string pool; // of the new model
        // Empty means that standard error must not mention a comment at all. With status 0 the
        // text is a warning and the model is still made; with status 1 it is an error.
        std::string err;  // a line that standard error holds
    } cases[] = {
        {"a stale number, a short pivot",
         triangle + "# point 7: HardPoint3\nv 0 0 5\n#point 9:   KW_1_2pivot  \nv 0 0 6\n", "", 0,
         std::string("\0HardPoint3\0KW\0_1_2pivot\0", 25), ""},
        {"an unnamed point", triangle + "# point 3: (unnamed)\nv 0 0 5\n", "", 0,
         std::string("\0", 1), ""},
        {"no tag name", triangle + "# point 3: gun\nv 0 0 5\n", "", 0, std::string("\0", 1),
         "warning: ship.obj, line 5: the comment's name 'gun' is no tag name"},
        {"a designation too long", triangle + "# point 3: ABCD_1_1pivot\nv 0 0 5\n", "", 0,
         std::string("\0", 1),
         "warning: ship.obj, line 5: the comment's name 'ABCD_1_1pivot' would be a pivot, but "
         "its designation 'ABCD' is longer than three letters"},
        {"a point that a face uses", "# point 0: a1\n" + triangle + "v 0 0 5\n", "", 0,
         std::string("\0", 1),
         "warning: ship.obj, line 1: the comment gives the name 'a1' to point 0, which a face "
         "uses"},
        {"no v line after it", triangle + "v 0 0 5\n# point 4: a1\n", "", 0, std::string("\0", 1),
         "warning: ship.obj, line 6: no v line follows the comment"},
        {"one name twice", triangle + "# point 3: a1\nv 0 0 5\n# point 4: a1\nv 0 0 6\n", "", 1, "",
         "error: ship.obj, line 7: the comment gives the name 'a1', which the comment on line "
         "5 gives already; a name tags one point."},
        {"the tags file names another point so",
         triangle + "# point 3: HardPoint1\nv 0 0 5\nv 0 0 6\n", "4 hardpoint 1\n", 1, "",
         "error: ship.obj: line 5: the comment \"HardPoint1\" names point 3, and the tags file "
         "gives that name to point 4; a name tags one point."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("ship.obj", text(c.obj));
        std::vector<std::string> args = {"create", "--radius", "5", "ship.obj"};
        if (!c.tags.empty()) {
            dir.write("ship.tags", text(c.tags));
            // Puts the option right after "create", so the OBJ's name stays last.
            args.insert(args.begin() + 1, {"--tags", "ship.tags"});
        }
        RunResult r = RunCommand(dir, args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        // Checks both directions: a complaint about a comment appears when one is expected, and
        // none appears when it isn't.
        EXPECT_EQ(r.err.find("comment") != std::string::npos, !c.err.empty()) << r.err;
        if (c.status != 0) {
            EXPECT_FALSE(dir.exists("ship.mod"));
            // There is no model to take apart after a refusal.
            continue;
        }
        EXPECT_EQ(str(partsOf(dir.read("ship.mod")).pool), c.pool);
    }
}

} // namespace

// Models of three meshes, the levels of detail: made by create from several OBJ files and
// from the LOD-named objects of a glTF, exported, and one mesh imported back.
#include "support/builders.h"
#include "support/gltf.h"
#include "support/run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <sstream>
#include <string>
#include <vector>

using namespace kwtest;
using Json = nlohmann::json;

namespace {

using Points = std::vector<std::array<float, 3>>;

std::string str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// An OBJ of triangles fanned from the first point, all of one material, and a loose point
// (which the first mesh's source gives as its tagged point).
std::string fanObj(const Points& points, const std::string& material, bool loose) {
    std::ostringstream o;
    o << "mtllib ship.mtl\n";
    for (const auto& p : points)
        o << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    if (loose) o << "v 7 7 7\n";
    o << "usemtl " << material << "\n";
    for (std::size_t k = 2; k < points.size(); ++k)
        o << "f 1 " << k << " " << k + 1 << "\n";
    return o.str();
}

// The points of an OBJ, its v lines, in order.
Points objPoints(const std::string& obj) {
    Points points;
    std::istringstream in(obj);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("v ", 0) != 0) continue;
        std::istringstream v(line.substr(2));
        std::array<float, 3> p{};
        v >> p[0] >> p[1] >> p[2];
        points.push_back(p);
    }
    return points;
}

const Points kNear = {{0, 0, 1}, {2, 0, 0}, {0, 2, 0}, {-2, 0, 0}, {0, -2, 0.5f}};
const Points kMid = {{0, 0, 2}, {3, 0, 0}, {0, 3, 0}, {-3, 0.25f, 0}};
const Points kFar = {{0, 0, 3}, {4, 0, 0}, {0, 4, 0}};

void threeObjFiles(const TempDir& dir) {
    dir.write("ship.mtl", text("newmtl hull\nKd 0.5 0.5 0.5\nnewmtl glass\nKd 0 0 1\n"));
    dir.write("near.obj", text(fanObj(kNear, "hull", true)));
    dir.write("mid.obj", text(fanObj(kMid, "glass", false)));
    dir.write("far.obj", text(fanObj(kFar, "hull", false)));
}

Json info(const TempDir& dir, const std::string& file) {
    RunResult r = RunCommand(dir, {"info", "--json", file});
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(r.out, nullptr, false);
}

// The model exported as OBJ gives each mesh back, point for point.
void expectExportedMeshes(const TempDir& dir, const std::string& mod,
                          const std::vector<Points>& meshes) {
    RunResult r = RunCommand(dir, {"export", "--format", "obj", mod});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string base = mod.substr(0, mod.size() - 4);
    for (std::size_t n = 0; n < meshes.size(); ++n) {
        const std::string name = base + std::to_string(n + 1) + ".obj";
        ASSERT_TRUE(dir.exists(name)) << name;
        EXPECT_EQ(objPoints(str(dir.read(name))), meshes[n]) << name;
    }
    EXPECT_FALSE(dir.exists(base + std::to_string(meshes.size() + 1) + ".obj"));
}

Points with(Points points, std::array<float, 3> more) {
    points.push_back(more);
    return points;
}

TEST(ThreeMeshes, FromThreeObjFilesSharingMaterials) {
    TempDir dir;
    threeObjFiles(dir);
    RunResult r = RunCommand(dir, {"create", "--radius", "20", "near.obj", "mid.obj", "far.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "near.mod\n"); // named after the first source
    r = RunCommand(dir, {"check", "near.mod"});
    EXPECT_EQ(r.status, 0) << r.out;
    Json m = info(dir, "near.mod");
    ASSERT_EQ(m["meshes"].size(), 3u);
    EXPECT_EQ(m["meshes"][0]["polygons"], 3);
    EXPECT_EQ(m["meshes"][1]["polygons"], 2);
    EXPECT_EQ(m["meshes"][2]["polygons"], 1);
    // hull, then glass: far's hull is the same material, shared.
    ASSERT_EQ(m["materials"].size(), 2u) << m["materials"].dump();
    EXPECT_EQ(m["materials"][1]["colour"], "#0000FF");
    EXPECT_EQ(m["taggedPoints"]["unnamed"].size(), 1u)
        << m["taggedPoints"].dump(); // near's loose point
    expectExportedMeshes(dir, "near.mod", {with(kNear, {7, 7, 7}), kMid, kFar});
}

// A scene whose mesh objects name their levels, out of order and in Blender's ways, with a
// hardpoint: the levels by name, the tag on the first.
GltfFile lodScene(const std::vector<std::pair<std::string, Points>>& objects) {
    GltfFile g;
    for (const auto& [name, points] : objects) {
        std::vector<float> flat;
        for (const auto& p : points)
            flat.insert(flat.end(), p.begin(), p.end());
        std::vector<std::uint16_t> fan;
        for (std::uint16_t k = 2; k < points.size(); ++k)
            fan.insert(fan.end(), {0, std::uint16_t(k - 1), k});
        const int pos = g.floats(flat, "VEC3");
        const int idx = g.indices(fan);
        Json primitive{{"attributes", {{"POSITION", pos}}}, {"indices", idx}};
        g.doc["meshes"].push_back({{"name", name + " mesh"}, {"primitives", {primitive}}});
        g.node({{"name", name}, {"mesh", g.doc["meshes"].size() - 1}});
    }
    g.node({{"name", "HardPoint1"}, {"translation", {5, 6, 7}}});
    return g;
}

TEST(ThreeMeshes, FromTheLevelNamedObjectsOfAGltf) {
    TempDir dir;
    lodScene({{"Ship_LOD3", kFar}, {"ship_lod1", kNear}, {"SHIP_LOD2.001", kMid}})
        .write(dir, "ship");
    RunResult r = RunCommand(dir, {"create", "--radius", "20", "ship.gltf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RunCommand(dir, {"check", "ship.mod"}).status, 0);
    Json m = info(dir, "ship.mod");
    ASSERT_EQ(m["meshes"].size(), 3u);
    ASSERT_EQ(m["taggedPoints"]["hardpoints"].size(), 1u);
    expectExportedMeshes(dir, "ship.mod", {with(kNear, {5, 6, 7}), kMid, kFar});

    // Without level names the scene is one mesh, as before.
    lodScene({{"Hull", kNear}, {"Tower", kMid}}).write(dir, "plain");
    ASSERT_EQ(RunCommand(dir, {"create", "--radius", "20", "plain.gltf"}).status, 0);
    EXPECT_EQ(info(dir, "plain.mod")["meshes"].size(), 1u);

    // A further source's empties are no tags of the model, and add no point to its mesh.
    r = RunCommand(dir, {"create", "--radius", "20", "-o", "two.mod", "plain.gltf", "plain.gltf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("plain.gltf: its 1 tagged points are left out"), std::string::npos)
        << r.err;
    Points joined = kNear;
    joined.insert(joined.end(), kMid.begin(), kMid.end());
    expectExportedMeshes(dir, "two.mod", {with(joined, {5, 6, 7}), joined});
}

// One OBJ whose groups name the levels, out of order: each level holds the points its faces
// use, in file order, and the first also the point that no face uses.
TEST(ThreeMeshes, FromTheLevelNamedGroupsOfOneObj) {
    TempDir dir;
    std::ostringstream o;
    for (const Points* mesh : {&kNear, &kMid, &kFar})
        for (const auto& p : *mesh)
            o << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    o << "v 7 7 7\nusemtl hull\n";
    auto fan = [&o](const char* group, std::size_t first, std::size_t count) {
        o << group << "\n";
        for (std::size_t k = 2; k < count; ++k)
            o << "f " << first << " " << first + k - 1 << " " << first + k << "\n";
    };
    fan("o far_LOD3", 10, kFar.size());
    fan("g Ship_LOD1", 1, kNear.size());
    fan("o ship_lod2.001", 6, kMid.size());
    dir.write("ship.obj", text(o.str()));
    RunResult r = RunCommand(dir, {"create", "--radius", "20", "ship.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    // What the file warns of is said once, not for each level read of it.
    ASSERT_NE(r.err.find("no material library"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no material library"), r.err.rfind("no material library")) << r.err;
    EXPECT_EQ(RunCommand(dir, {"check", "ship.mod"}).status, 0);
    expectExportedMeshes(dir, "ship.mod", {with(kNear, {7, 7, 7}), kMid, kFar});
}

// The byte ranges of mesh n of a .mod that an import may change: its points and every
// normal of its polygons.
std::vector<std::pair<std::size_t, std::size_t>> pointsAndNormals(const Bytes& mod, int n) {
    std::size_t at = 0;
    for (int k = 0; k < n; ++k)
        at = findTag(mod, "MOD0", at + 1);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const std::size_t mod0End = at + 8 + u32le(mod, at + 4);
    const std::size_t vtxs = findTag(mod, "VTXS", at);
    ranges.push_back({vtxs + 8, vtxs + 8 + u32le(mod, vtxs + 4)});
    for (std::size_t p = ranges.back().second; p < mod0End; p += 8 + u16le(mod, p + 4)) {
        EXPECT_EQ(str(slice(mod, p, 4)), "POLY");
        ranges.push_back({p + 16, p + 28}); // the face normal
        for (std::uint32_t c = 0; c < u32le(mod, p + 8); ++c)
            ranges.push_back({p + 28 + 28 * c + 4, p + 28 + 28 * c + 16});
    }
    return ranges;
}

TEST(ThreeMeshes, ImportIntoMeshThreeChangesOnlyItsPointsAndNormals) {
    TempDir dir;
    threeObjFiles(dir);
    ASSERT_EQ(
        RunCommand(dir, {"create", "--radius", "20", "near.obj", "mid.obj", "far.obj"}).status, 0);
    const Bytes before = dir.read("near.mod");
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "near.mod"}).status, 0);
    // An unedited mesh comes back as it was, normals and all.
    for (const char* mesh : {"1", "2", "3"}) {
        RunResult r = RunCommand(
            dir, {"import", "--mesh", mesh, std::string("near") + mesh + ".obj", "near.mod"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read("near.mod"), before) << "mesh " << mesh;
    }
    std::string far = str(dir.read("near3.obj"));
    const std::string moved = "v 0 4 0\n";
    ASSERT_NE(far.find(moved), std::string::npos) << far;
    far.replace(far.find(moved), moved.size(), "v 0 4 -1.5\n");
    dir.write("near3.obj", text(far));
    RunResult r = RunCommand(dir, {"import", "--mesh", "3", "near3.obj", "near.mod"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes after = dir.read("near.mod");
    ASSERT_EQ(after.size(), before.size());
    const auto ranges = pointsAndNormals(before, 3);
    std::size_t changed = 0;
    for (std::size_t b = 0; b < before.size(); ++b) {
        if (before[b] == after[b]) continue;
        ++changed;
        bool allowed = false;
        for (const auto& [from, to] : ranges)
            allowed = allowed || (b >= from && b < to);
        EXPECT_TRUE(allowed) << "byte " << b << " changed";
    }
    EXPECT_GT(changed, 0u);
    EXPECT_EQ(objPoints(str(dir.read("near3.obj")))[2], (std::array<float, 3>{0, 4, -1.5f}));
    EXPECT_EQ(RunCommand(dir, {"check", "near.mod"}).status, 0);
}

TEST(ThreeMeshes, RefusedWithAMessageAndNothingWritten) {
    struct Case {
        const char* name;
        std::vector<std::string> sources;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"four sources", {"near.obj", "mid.obj", "far.obj", "far.obj"}, "4 sources"},
        {"a glTF's level gap", {"gap.gltf"}, "none of level 2"},
        {"an OBJ's level gap", {"gap.obj"}, "none of level 2"},
        {"a level past three", {"lod4.gltf"}, "past 3"},
        {"a mesh without a level", {"mixed.gltf"}, "\"Cube\" has no level"},
        {"levels and sources past three", {"ship.gltf", "far.obj"}, "past the 3"},
        {"materials past 50 together", {"m0.obj", "m1.obj", "m2.obj"}, "past 50"},
    };
    TempDir dir;
    threeObjFiles(dir);
    lodScene({{"a_LOD1", kNear}, {"a_LOD3", kFar}}).write(dir, "gap");
    lodScene({{"a_LOD1", kNear}, {"a_LOD4", kFar}}).write(dir, "lod4");
    lodScene({{"a_LOD1", kNear}, {"Cube", kFar}}).write(dir, "mixed");
    lodScene({{"a_LOD1", kNear}, {"a_LOD2", kMid}, {"a_LOD3", kFar}}).write(dir, "ship");
    dir.write("gap.obj", text("v 0 0 0\nv 1 0 0\nv 0 1 0\no a_LOD1\nf 1 2 3\ng a_LOD3\nf 1 3 2\n"));
    // Twenty materials of their own in each of three files, each one well within a model.
    std::ostringstream mtl;
    for (int k = 0; k < 60; ++k)
        mtl << "newmtl c" << k << "\nKd " << k / 64.0 << " 0 0\n";
    dir.write("many.mtl", text(mtl.str()));
    for (int f = 0; f < 3; ++f) {
        std::ostringstream obj;
        obj << "mtllib many.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
        for (int k = 0; k < 20; ++k)
            obj << "usemtl c" << 20 * f + k << "\nf 1 2 3\n";
        dir.write("m" + std::to_string(f) + ".obj", text(obj.str()));
    }
    for (const Case& c : cases) {
        std::vector<std::string> args = {"create", "--radius", "20", "-o", "out.mod"};
        args.insert(args.end(), c.sources.begin(), c.sources.end());
        RunResult r = RunCommand(dir, args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(dir.exists("out.mod")) << c.name;
    }
}

// The faces of an OBJ as their corners' points, from 0, and the newmtl names of an MTL.
std::vector<std::vector<int>> objFaces(const std::string& obj) {
    std::vector<std::vector<int>> faces;
    std::istringstream in(obj);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("f ", 0) != 0) continue;
        std::istringstream corners(line.substr(2));
        faces.emplace_back();
        for (std::string corner; corners >> corner;)
            faces.back().push_back(std::stoi(corner) - 1);
    }
    return faces;
}

std::vector<std::string> mtlNames(const std::string& mtl) {
    std::vector<std::string> names;
    std::istringstream in(mtl);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("newmtl ", 0) == 0) names.push_back(line.substr(7));
    return names;
}

// info --json --geometry gives each mesh as the OBJ export writes it: the same points in
// the same order, the same polygons, the materials by the same names; and the tags with the
// points they stand on, and the header's values.
TEST(ThreeMeshes, GeometryIsWhatTheObjExportWrites) {
    TempDir dir;
    threeObjFiles(dir);
    dir.write("ship.tags", text("5 hardpoint 3\n"));
    ASSERT_EQ(RunCommand(dir, {"create", "--radius", "9", "--tags", "ship.tags", "-o", "ship.mod",
                               "near.obj", "mid.obj", "far.obj"})
                  .status,
              0);
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "ship.mod"}).status, 0);
    RunResult r = RunCommand(dir, {"info", "--json", "--geometry", "ship.mod"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json g = Json::parse(r.out)["geometry"];
    ASSERT_EQ(g["meshes"].size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        const std::string obj = str(dir.read("ship" + std::to_string(n) + ".obj"));
        const Json& mesh = g["meshes"][n - 1];
        Points points;
        for (const Json& p : mesh["points"])
            points.push_back({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
        EXPECT_EQ(points, objPoints(obj)) << "mesh " << n;
        std::vector<std::vector<int>> polygons;
        for (const Json& p : mesh["polygons"]) {
            polygons.push_back(p["points"].get<std::vector<int>>());
            EXPECT_EQ(p["uv"].size(), p["points"].size());
            EXPECT_GE(p["material"], 1);
        }
        EXPECT_EQ(polygons, objFaces(obj)) << "mesh " << n;
    }
    std::vector<std::string> names;
    for (const Json& m : g["materials"])
        names.push_back(m["name"]);
    EXPECT_EQ(names, mtlNames(str(dir.read("ship1.mtl"))));
    EXPECT_EQ(g["materials"][1]["color"], Json::parse("[0, 0, 255, 0]"));
    ASSERT_EQ(g["tags"].size(), 1u);
    EXPECT_EQ(g["tags"][0]["name"], "HardPoint3");
    EXPECT_EQ(g["tags"][0]["position"], Json::parse("[7.0, 7.0, 7.0]"));
    EXPECT_EQ(g["tags"][0]["point"], 5);
    const Json& h = g["header"];
    EXPECT_EQ(h["radius"], 9.0);
    EXPECT_EQ(h["meshCount"], 3);
    EXPECT_EQ(h["word8"], 512);
    EXPECT_EQ(h["floats28"], Json::parse("[350.0, 355.0, 360.0, 365.0]"));
    EXPECT_EQ(h["totalSize"], dir.read("ship.mod").size() - 8);
}

TEST(ThreeMeshes, GeometryIsRefusedWithoutJsonOrAModelCheckPasses) {
    TempDir dir;
    threeObjFiles(dir);
    ASSERT_EQ(RunCommand(dir, {"create", "--radius", "9", "-o", "ship.mod", "near.obj"}).status, 0);
    Bytes damaged = dir.read("ship.mod");
    damaged.resize(damaged.size() - 20);
    dir.write("damaged.mod", damaged);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"info", "--geometry", "ship.mod"}, 2, "--geometry adds to --json"},
        {{"info", "--json", "--geometry", "near.obj"}, 2, "describes a .mod"},
        {{"info", "--json", "--geometry", "damaged.mod"}, 1, "damaged.mod: error: "},
    };
    for (const Case& c : cases) {
        RunResult r = RunCommand(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("\"geometry\""), std::string::npos) << r.out;
    }
}

} // namespace

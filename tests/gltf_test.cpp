// glTF 2.0 through the command line: the export checked by the Khronos glTF-Validator, export
// and create or import as round trips, new models from scenes that another program wrote, and
// files that are refused with the JSON path of their problem. Last, the textures an export
// finds: embedded in a .glb, beside a .gltf, named by an OBJ's library.
#include "support/builders.h"
#include "support/gltf.h"
#include "support/images.h"
#include "support/report.h"
#include "support/run.h"
#include "texture/texture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace kwtest;
using Json = nlohmann::json;

namespace {

std::string str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Opened in binary mode so that the bytes arrive untranslated. A path that cannot be opened gives
// an empty result here, not an error.
Bytes exampleShip() {
    std::ifstream in(KW_EXAMPLE_SHIP, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The example ship with its three loose points tagged as the README's first session tags them.
void taggedShip(const TempDir& dir, const std::string& name = "ship.mod") {
    dir.write("ship.lwo", exampleShip());
    // Points are counted from 0, so 10, 11 and 12 are the last of the ship's 13. Tagged like this,
    // they are found again below as HardPoint5, b1 (quadrant 2, number 1) and KW_1_1pivot.
    dir.write("tags.txt", text("10 hardpoint 5\n11 damage 2\n12 pivot KW 1\n"));
    RunResult r =
        RunCommand(dir, {"create", "--radius", "10", "--tags", "tags.txt", "-o", name, "ship.lwo"});
    // A failed ASSERT leaves this helper but not the test that called it; the test goes on and is
    // reported as failed. ASSERT also requires the function to return void.
    ASSERT_EQ(r.status, 0) << r.err;
}

// Three meshes, untextured materials (one smooth, one flat) with colours the conversion must
// keep, a point that no polygon uses and a pivot whose designation is short.
ModSpec threeMeshes() {
    ModSpec layout;
    // The last field is the texture's offset in the string pool, 0 for none. The first colour's
    // fourth byte is 0x33, so the round trip's comparison of four bytes would notice that byte
    // being dropped or zeroed.
    layout.materials = {{2, {0x01, 0x7F, 0xFE, 0x33}, 0}, {4, {0xBC, 0x0A, 0x80, 0x00}, 0}};
    // The explicit length of 12 is needed: built from the bare literal, the string would end at
    // the zero byte, after "AB". That byte fills the designation up to three letters.
    layout.strings = {std::string("AB\0_1_3pivot", 12), "HardPoint12"};
    for (int m = 0; m < 3; ++m) {
        ModMesh mesh = FanMesh(6, float(m), 0);
        // The second triangle takes the flat material, so that both materials are in use in each
        // of the three meshes.
        mesh.polys[1].material = 1;
        // The z is stored here with the opposite sign of the tag's: point 9, 8, -7 answers the tag
        // at 9, 8, 7 below. Changing one without the other would part the tag from its point.
        mesh.points.push_back({9.0f, 8.0f, -7.0f}); // the tags' places, no polygon's
        mesh.points.push_back({1.0f, 2.0f, -3.0f});
        layout.meshes.push_back(mesh);
    }
    // The offsets are worked out from the layout as it stands, so its strings have to be filled in
    // before the tags.
    layout.tags = {{{9.0f, 8.0f, 7.0f}, PoolOffset(layout, 0)},
                   {{1.0f, 2.0f, 3.0f}, PoolOffset(layout, 1)}};
    return layout;
}

// A failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. Parsing without exceptions turns malformed output into a discarded Json value, and the
// caller's comparisons then fail instead of the test being cut short.
Json info(const TempDir& dir, const std::string& file) {
    RunResult r = RunCommand(dir, {"info", "--json", file});
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(r.out, nullptr, false);
}

// Unlike info, this parse throws on malformed JSON, which GoogleTest reports as a failure of the
// running test.
Json gltfJson(const TempDir& dir, const std::string& name) {
    return Json::parse(str(dir.read(name)));
}

// The validator's node module, installed into the build tree (tests/gltf/install-validator.sh).
std::string validatorModules() {
    // The environment variable goes before the macro of the same name that the build sets, and an
    // empty variable counts as unset. The result is an empty string unless the module's
    // package.json can be opened and a node program is found, so callers have one value to test.
    const char* given = std::getenv("KW_NODE_MODULES");
    std::string modules = given && *given ? given : KW_NODE_MODULES;
    std::ifstream probe(modules + "/gltf-validator/package.json");
    return probe && !FindTool("node").empty() ? modules : std::string();
}

// Declares the named variable in the test's own scope, which is why the body is not wrapped in a
// block. FAIL and GTEST_SKIP both return, so the macro has to stand directly in a test's body.
// Without the validator a run with CI set fails and any other is skipped, so a CI run cannot lose
// the validation unnoticed.
#define REQUIRE_VALIDATOR(modules)                                                                 \
    const std::string modules = validatorModules();                                                \
    if (modules.empty()) {                                                                         \
        const char* ci = std::getenv("CI");                                                        \
        if (ci && *ci)                                                                             \
            FAIL() << "no node or glTF-Validator (run tests/gltf/install-validator.sh BUILD)";     \
        GTEST_SKIP() << "no node or glTF-Validator: the validation is skipped";                    \
    }

// The five exports run first, then one validator run reads eight of their files and answers with a
// JSON report keyed by file name. The checks after that look at names, tags and primitives, which
// a valid file could still have wrong.
TEST(GltfExport, ValidatesCleanForEveryKindOfModel) {
    REQUIRE_VALIDATOR(modules);
    TempDir dir;
    taggedShip(dir);
    dir.write("three.mod", BuildMod(threeMeshes()));
    // The exports need folders of their own because the output is named after the model and the
    // mesh's number: both .gltf exports of the ship write a ship1.gltf, and the second would
    // replace the first.
    dir.makeFolder("glb");
    dir.makeFolder("one");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"export", "--format", "gltf", "ship.mod"},
             {"export", "--format", "glb", "-o", "glb", "ship.mod"},
             {"export", "--format", "gltf", "--one-surface", "-o", "one", "ship.mod"},
             {"export", "--format", "gltf", "three.mod"},
             {"export", "--format", "glb", "-o", "glb", "three.mod"}}) {
        RunResult r = RunCommand(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Mesh numbers in the names count from 1, so the three meshes of three.mod give three1 to
    // three3, while the ship's single mesh gives ship1.
    const std::vector<std::string> files = {"ship1.gltf",     "glb/ship1.glb", "one/ship1.gltf",
                                            "three1.gltf",    "three2.gltf",   "three3.gltf",
                                            "glb/three1.glb", "glb/three3.glb"};
    // Going through env sets NODE_PATH for this one process, and node looks there for the
    // validator's module. The test's own environment stays as it is.
    std::vector<std::string> command = {"env", "NODE_PATH=" + modules, "node",
                                        std::string(KW_GLTF_SCRIPTS) + "/validate.js"};
    command.insert(command.end(), files.begin(), files.end());
    RunResult r = RunTool(dir, command, 300);
    ASSERT_EQ(r.status, 0) << r.err;
    Json reports = Json::parse(r.out);
    for (const std::string& file : files) {
        // A file that the report leaves out fails as well: indexing the Json with an unknown name
        // yields null, and null is not equal to 0.
        EXPECT_EQ(reports[file]["errors"], 0) << file << ": " << reports[file]["messages"].dump();
        EXPECT_EQ(reports[file]["warnings"], 0) << file << ": " << reports[file]["messages"].dump();
    }

    // What the files say, beyond being valid.
    Json ship = gltfJson(dir, "ship1.gltf");
    EXPECT_EQ(ship["asset"]["generator"], std::string("keelwright ") + KW_VERSION);
    EXPECT_EQ(ship["nodes"][0]["name"], "ship1");
    std::vector<std::string> materials;
    for (const Json& m : ship["materials"])
        materials.push_back(m["name"]);
    EXPECT_EQ(materials, (std::vector<std::string>{"1_hull", "2_deck",
                                                   "3_engine"})); // as the OBJ export names them
    EXPECT_FALSE(ship.contains("images")); // no texture beside the ship: none is referred to
    for (const Json& p : ship["meshes"][0]["primitives"])
        EXPECT_TRUE(p["attributes"].contains("_POINT_ID"));
    // Nodes are told apart by their translation: the tags have one and the mesh's node has none.
    // If the export began to move the mesh's node, the count of 3 below would fail.
    std::map<std::string, Json> tags;
    for (const Json& n : ship["nodes"])
        if (n.contains("translation")) tags[n["name"]] = n;
    ASSERT_EQ(tags.size(), 3u);
    // 0.8999999761581421 is the float nearest to 0.9 written out as a double, so the comparison is
    // exact. The -0.0 compares equal to 0.0, which means the sign of that zero is not being
    // tested.
    EXPECT_EQ(tags["HardPoint5"]["translation"], Json::parse("[0.0, 0.8999999761581421, -0.0]"));
    // The name b1 and the extras say the same thing twice: b is quadrant 2, and 1 is the number
    // within it.
    EXPECT_EQ(tags["b1"]["extras"]["keelwright"],
              Json::parse(R"({"kind":"damage","quadrant":2,"number":1})"));
    EXPECT_EQ(tags["KW_1_1pivot"]["extras"]["keelwright"]["designation"], "KW");
    Json three = gltfJson(dir, "three2.gltf");
    EXPECT_EQ(three["nodes"][0]["name"], "three2");
    EXPECT_EQ(three["nodes"][1]["name"],
              "AB_1_3pivot"); // the short designation's zero bytes left out
    // Mode 0 is POINTS in glTF. The primitive of lone points comes after those of the polygons,
    // hence back().
    EXPECT_EQ(three["meshes"][0]["primitives"].back()["mode"], 0); // the lone point
}

// A second reader: assimp's glTF importer reads the exports whole, the tags as nodes.
TEST(GltfExport, AssimpReadsTheExports) {
    if (FindTool("assimp").empty()) {
        const char* ci = std::getenv("CI");
        if (ci && *ci) FAIL() << "no assimp (apt-get install assimp-utils)";
        GTEST_SKIP() << "no assimp: the second reader is skipped";
    }
    TempDir dir;
    taggedShip(dir);
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "gltf", "ship.mod"}).status, 0);
    dir.makeFolder("glb");
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "glb", "-o", "glb", "ship.mod"}).status, 0);
    for (const char* file : {"ship1.gltf", "glb/ship1.glb"}) {
        SCOPED_TRACE(file);
        RunResult r = RunTool(dir, {"assimp", "info", file});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // Four nodes are the ship's own and one for each of its three tags. The run of blanks is
        // part of assimp's report and has to match it exactly.
        EXPECT_NE(r.out.find("Nodes:              4"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Faces:              19"), std::string::npos)
            << r.out; // 16 triangles, 3 lone points
        for (const char* tag : {"HardPoint5", "b1", "KW_1_1pivot"})
            EXPECT_NE(r.out.find(tag), std::string::npos);
    }
}

// Positions of a mesh's points and its corners' (point position, u, v), as stored.
struct MeshParts {
    // A multiset ignores the order of the points but still counts them, so two points at one place
    // must come back as two.
    std::multiset<Point> points;
    std::vector<std::tuple<Point, float, float>> corners;
};
// Reads the first mesh straight from the bytes, independently of the program's own reader. From
// the MOD0 tag, the point count lies at 8, the polygon count at 12 and the points from 24 on,
// three floats each: point 3 starts at 24 + 36 = 60. The input has to be a well-formed model,
// since the offsets are not checked here.
MeshParts partsOf(const Bytes& mod) {
    MeshParts m;
    std::size_t mod0 = findTag(mod, "MOD0");
    const std::uint32_t points = u16le(mod, mod0 + 8), polys = u16le(mod, mod0 + 12);
    std::vector<Point> list;
    for (std::uint32_t i = 0; i < points; ++i) {
        std::size_t at = mod0 + 24 + 12 * i;
        list.push_back({f32le(mod, at), f32le(mod, at + 4), f32le(mod, at + 8)});
        m.points.insert(list.back());
    }
    // The search for polygons begins behind the points, so that coordinate bytes which happen to
    // spell POLY cannot be taken for a tag.
    std::size_t at = mod0 + 24 + 12 * points;
    for (std::uint32_t p = 0; p < polys; ++p) {
        at = findTag(mod, "POLY", at);
        // A polygon's corner count lies 8 bytes past its tag and its corners from 28 on, 28 bytes
        // each: the point's index first, u at 16 and v at 20. Corner 2 therefore starts at 28 + 56
        // = 84.
        for (std::uint32_t c = 0; c < u16le(mod, at + 8); ++c) {
            std::size_t corner = at + 28 + 28 * c;
            m.corners.push_back(
                {list[u16le(mod, corner)], f32le(mod, corner + 16), f32le(mod, corner + 20)});
        }
        // Steps past the tag just read; without this the next search would find the same polygon
        // again.
        at += 4;
    }
    return m;
}

// Every corner of a has one of b at the same point with the same texture coordinates (the
// reading's 1 - v and the writer's 1 - v again round within a float step).
bool sameCorners(const MeshParts& a, const MeshParts& b) {
    // The question is asked one way: each corner of a looks for a partner in b, and one corner of
    // b may serve several of a. The order of polygons and corners plays no part, which lets the
    // conversion regroup them by material.
    for (const auto& corner : a.corners) {
        bool found = std::any_of(b.corners.begin(), b.corners.end(), [&](const auto& c) {
            // Position and u have to match to the bit, since u goes through unflipped. The
            // tolerance is for v alone.
            return std::get<0>(c) == std::get<0>(corner) && std::get<1>(c) == std::get<1>(corner) &&
                   std::fabs(std::get<2>(c) - std::get<2>(corner)) <= 1e-7f;
        });
        if (!found) return false;
    }
    return true;
}

// Runs both models through both formats. The ship brings textures, whose images carry the names,
// and the three model brings colours and a short designation without any texture; between them
// they cover what a material can lose on the way.
TEST(GltfRoundTrip, ExportThenCreateKeepsPointsUVsMaterialsColoursAndTags) {
    TempDir dir;
    taggedShip(dir);
    // The textures found: the images' names give the materials theirs.
    dir.write("hull.bmp", Bmp(Picture{}, 24));
    dir.write("deck.tga", Tga(Picture{}, TgaKind::TrueColour));
    dir.write("engine.png", Png(Picture{}));
    ModSpec layout = threeMeshes();
    // Cut to one mesh because create is given a single exported file, three1, and the model it
    // makes is compared with the whole of three.mod.
    layout.meshes.resize(1);
    dir.write("three.mod", BuildMod(layout));
    for (const std::string model : {"ship", "three"})
        for (const std::string format : {"gltf", "glb"}) {
            SCOPED_TRACE(model + " by " + format);
            ASSERT_EQ(RunCommand(dir, {"export", "--format", format, model + ".mod"}).status, 0);
            RunResult r = RunCommand(
                dir, {"create", "--radius", "10", "-o", "back.mod", model + "1." + format});
            ASSERT_EQ(r.status, 0) << r.err;
            // Nothing is said but that no texture's file lies beside the new model.
            std::string said = r.err;
            // Removes texture warnings from the front of the output, one line at a time, as long
            // as the text starts with one. Any other message stops the loop, stays in the string
            // and fails the comparison with the empty string.
            for (std::size_t at;
                 (at = said.find("keelwright: warning: back.mod: the texture ")) == 0;)
                said.erase(0, said.find('\n') + 1);
            EXPECT_EQ(said, "");
            EXPECT_EQ(RunCommand(dir, {"check", "back.mod"}).status, 0);
            const Bytes before = dir.read(model + ".mod"), after = dir.read("back.mod");
            EXPECT_EQ(partsOf(before).points, partsOf(after).points);
            EXPECT_TRUE(sameCorners(partsOf(before), partsOf(after)));
            Json a = info(dir, model + ".mod"), b = info(dir, "back.mod");
            EXPECT_EQ(a["taggedPoints"], b["taggedPoints"]);
            // ASSERT, because the loop below indexes both lists by the count of the first.
            ASSERT_EQ(a["materials"].size(), b["materials"].size());
            for (std::size_t m = 0; m < a["materials"].size(); ++m) {
                EXPECT_EQ(a["materials"][m]["type"], b["materials"][m]["type"]);
                EXPECT_EQ(a["materials"][m]["texture"], b["materials"][m]["texture"]);
            }
            // The colour bytes, all four.
            EXPECT_EQ(slice(before, findTag(before, "MATS") + 12, 4),
                      slice(after, findTag(after, "MATS") + 12, 4));
        }
}

// The vertices of a .gltf's first mesh: where each one's y lies in the buffer, by point id.
std::map<std::uint32_t, std::vector<std::size_t>> verticesById(const Json& doc, const Bytes& data) {
    // An accessor's data starts at the sum of its view's offset and its own. glTF lets either be
    // left out and then takes it as 0, which the defaults do here.
    auto start = [&](int accessor) {
        const Json& a = doc["accessors"][accessor];
        const Json& v = doc["bufferViews"][a["bufferView"].get<int>()];
        return v.value("byteOffset", std::size_t{0}) + a.value("byteOffset", std::size_t{0});
    };
    // One point may own several vertices, in one primitive or spread over several, so each id maps
    // to a list. Moving a point means changing each offset in its list.
    std::map<std::uint32_t, std::vector<std::size_t>> byId;
    for (const Json& p : doc["meshes"][0]["primitives"]) {
        const std::size_t pos = start(p["attributes"]["POSITION"]),
                          ids = start(p["attributes"]["_POINT_ID"]);
        const std::size_t count = doc["accessors"][p["attributes"]["POSITION"].get<int>()]["count"];
        // Ids are stored as floats 4 bytes apart, and positions as three tightly packed floats, so
        // y lies at 12 * i + 4. For vertex 2 that is 28 bytes past the start of the positions.
        for (std::size_t i = 0; i < count; ++i)
            byId[std::uint32_t(f32le(data, ids + 4 * i))].push_back(pos + 12 * i + 4);
    }
    return byId;
}

// Works on the value already in the buffer, so changes add up: the test's last step shifts data
// that may have been moved before.
void addTo(Bytes& data, std::size_t at, float dy) {
    Bytes y = floatLE(f32le(data, at) + dy);
    std::copy(y.begin(), y.end(), data.begin() + std::ptrdiff_t(at));
}

// Three imports of the same export, each with its buffer in another state: untouched, one point
// moved as a whole, and one point's vertices torn apart. The order matters, since each step starts
// from the ship.mod and ship1.bin that the step before has left.
TEST(GltfRoundTrip, ImportTakesPositionsByPointId) {
    TempDir dir;
    taggedShip(dir);
    // The copy is made before any import, because import writes into the model it is given. It
    // then takes the OBJ route, to serve as the yardstick for the glTF one.
    dir.write("copy.mod", dir.read("ship.mod"));
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "gltf", "ship.mod"}).status, 0);
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "copy.mod"}).status, 0);
    const Bytes original = dir.read("ship.mod");
    const std::size_t vtxs = findTag(original, "VTXS");
    RunResult r = RunCommand(dir, {"import", "ship1.gltf", "ship.mod"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(RunCommand(dir, {"import", "copy1.obj", "copy.mod"}).status, 0);
    // Unedited: the points as they were, the normals as the OBJ import recomputes them.
    const Bytes imported = dir.read("ship.mod");
    EXPECT_EQ(imported, dir.read("copy.mod"));
    // The slice is the 8 bytes of chunk header and 13 points of 12 bytes, 164 in all. What follows
    // is left out, as the import recomputes normals.
    EXPECT_EQ(slice(imported, vtxs, 8 + 12 * 13), slice(original, vtxs, 8 + 12 * 13));

    // Every vertex of point 3 moved up by 2: the point moves and its normals are recomputed.
    const Json doc = gltfJson(dir, "ship1.gltf");
    Bytes data = dir.read("ship1.bin");
    auto byId = verticesById(doc, data);
    // Thirteen ids for thirteen points: the export gives the three loose ones vertices as well, so
    // their positions can be edited too.
    ASSERT_EQ(byId.size(), 13u);
    // The whole list has to move by the same amount. Leaving one vertex behind would make the
    // import refuse the file, as the last part of this test shows.
    for (std::size_t at : byId[3])
        addTo(data, at, 2.0f);
    dir.write("ship1.bin", data);
    r = RunCommand(dir, {"import", "ship1.gltf", "ship.mod"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes moved = dir.read("ship.mod");
    // Point 3's y lies 8 + 36 + 4 = 48 bytes past the VTXS tag. Equality is exact because addTo
    // made the same float addition on the same value.
    EXPECT_EQ(f32le(moved, vtxs + 8 + 12 * 3 + 4), f32le(original, vtxs + 8 + 12 * 3 + 4) + 2.0f);
    EXPECT_NE(moved, imported);

    // Vertices of one point that disagree are refused, naming the point; nothing is written.
    auto split =
        std::find_if(byId.begin(), byId.end(), [](const auto& e) { return e.second.size() > 1; });
    // The disagreement can be staged only at a point with more than one vertex, so the test stops
    // here if the export has none.
    ASSERT_NE(split, byId.end());
    addTo(data, split->second[0], 1.0f);
    dir.write("ship1.bin", data);
    r = RunCommand(dir, {"import", "ship1.gltf", "ship.mod"});
    EXPECT_EQ(r.status, 1);
    // The blank after the number keeps a message about point 12 from passing for one about point
    // 1.
    EXPECT_NE(r.err.find("point " + std::to_string(split->first) + " "), std::string::npos)
        << r.err;
    EXPECT_EQ(dir.read("ship.mod"), moved);
}

// ---- scenes that another program wrote ------------------------------------------------------

// A quad of two triangles whose shared corners are separate vertices (as a UV seam makes
// them), under a node moved and scaled, with four empties.
GltfFile quadScene() {
    // Tests address this scene by index, so the order of the calls is part of its contract:
    // accessor 0 is the positions and 1 the texture coordinates; nodes 0 to 3 are Hull,
    // HardPoint3, c2 and Camera target. A node that a test adds next becomes nodes[4].
    GltfFile g;
    // Six vertices at four places: vertices 0 and 3 share the origin, 2 and 4 share 1, 1, 0. A
    // reader that merges by position ends up with four points.
    const int pos = g.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3");
    const int uv = g.floats({0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0}, "VEC2");
    g.doc["materials"] = Json::parse(
        R"([{"name":"Paint","pbrMetallicRoughness":{"baseColorFactor":[0.2158605,0.2158605,0.2158605,1.0]}}])");
    Json primitive{{"attributes", {{"POSITION", pos}, {"TEXCOORD_0", uv}}}, {"material", 0}};
    g.doc["meshes"].push_back({{"name", "Quad"}, {"primitives", Json::array({primitive})}});
    // glTF applies scale before translation, so the corner 1, 1, 0 ends at 2 * 1 + 10, 2 * 1, 0,
    // that is 12, 2, 0. The origin's corner ends at 10, 0, 0, which is where c2 is put.
    g.node({{"name", "Hull"}, {"mesh", 0}, {"translation", {10, 0, 0}}, {"scale", {2, 2, 2}}});
    g.node({{"name", "HardPoint3"}, {"translation", {1, 2, 3}}});
    g.node({{"name", "c2"},
            {"translation", {10, 0, 0}}}); // at a polygon's corner: a lone point is added
    // This name has none of the forms that make an empty a tag, so create is expected to warn of
    // it and go on.
    g.node({{"name", "Camera target"}, {"translation", {0, 0, 0}}});
    return g;
}

TEST(GltfCreate, SceneUnderWorldTransformsWithTagsFromEmpties) {
    TempDir dir;
    GltfFile g = quadScene();
    g.write(dir, "quad");
    RunResult r = RunCommand(dir, {"create", "--radius", "5", "quad.gltf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\"Camera target\""), std::string::npos)
        << r.err; // the stray empty, warned of
    EXPECT_EQ(RunCommand(dir, {"check", "quad.mod"}).status, 0);
    Json m = info(dir, "quad.mod");
    const Json& mesh = m["meshes"][0];
    EXPECT_EQ(mesh["points"], 6); // four corners merged by position, two tag points
    EXPECT_EQ(mesh["polygons"], 2);
    // The bounds take in the tag points as well as the polygons: the lowest x of 1 and the highest
    // z of 3 are HardPoint3's, while the highest x of 12 is the quad's far edge under Hull's scale
    // and translation.
    EXPECT_EQ(mesh["bounds"]["min"], Json::parse("[1.0, 0.0, 0.0]"));
    EXPECT_EQ(mesh["bounds"]["max"], Json::parse("[12.0, 2.0, 3.0]"));
    EXPECT_EQ(m["materials"][0]["colour"], "#808080"); // linear 0.216 is sRGB byte 128
    ASSERT_EQ(m["taggedPoints"]["hardpoints"].size(), 1u);
    EXPECT_EQ(m["taggedPoints"]["hardpoints"][0]["position"],
              Json::parse("[1.0, 2.0, 3.0]")); // where the glTF has it
    EXPECT_EQ(m["taggedPoints"]["damagePoints"][0]["name"], "c2");

    // A tags file wins for the same point: the hardpoint's point (4, after the quad's) named
    // otherwise.
    dir.write("tags.txt", text("4 hardpoint 7\n"));
    r = RunCommand(
        dir, {"create", "--radius", "5", "--tags", "tags.txt", "-o", "tagged.mod", "quad.gltf"});
    ASSERT_EQ(r.status, 0) << r.err;
    m = info(dir, "tagged.mod");
    // Still one hardpoint: the tags file's name replaces the empty's and does not add a second tag
    // to the point.
    ASSERT_EQ(m["taggedPoints"]["hardpoints"].size(), 1u);
    EXPECT_EQ(m["taggedPoints"]["hardpoints"][0]["name"], "HardPoint7");
}

// The quad has positions and texture coordinates but no ids, so import cannot tell which point of
// the model a vertex belongs to. The message has to name the missing attribute and the command
// that does take such a file, and the model has to stay byte for byte as it was.
TEST(GltfImport, RefusedWithoutPointIds) {
    TempDir dir;
    taggedShip(dir);
    GltfFile g = quadScene();
    dir.write("quad.glb", g.glb());
    const Bytes before = dir.read("ship.mod");
    RunResult r = RunCommand(dir, {"import", "quad.glb", "ship.mod"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("_POINT_ID"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("keelwright create"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("ship.mod"), before);
}

// ---- bad files ------------------------------------------------------------------------------

TEST(GltfBad, RefusedWithTheJsonPathAndNothingWritten) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> make; // writes bad.gltf or bad.glb
        const char* file;
        const char* says;
    };
    // For faults that can be put into the scene before it is written. The inner function captures
    // edit by value because it is kept in the list of cases after this call has returned. Each run
    // starts from a fresh quadScene, so no case sees another's changes.
    auto edited = [](std::function<void(GltfFile&)> edit) {
        return [edit](const TempDir& dir) {
            GltfFile g = quadScene();
            edit(g);
            g.write(dir, "bad");
        };
    };
    // The JSON as written, then edited (for what write() itself sets, such as the buffers).
    auto rewritten = [](std::function<void(Json&)> edit) {
        // The scene is written whole first, then its JSON is read back, changed and written over
        // the old file; the .bin stays as it was.
        return [edit](const TempDir& dir) {
            quadScene().write(dir, "bad");
            Json doc = gltfJson(dir, "bad.gltf");
            edit(doc);
            dir.write("bad.gltf", text(doc.dump()));
        };
    };
    // The last field of a case is a piece of the message, mostly the JSON path of the value at
    // fault. It is looked for in the output of both create and check, so the two commands have to
    // agree on it.
    const std::vector<Case> cases = {
        {"truncated .glb",
         [](const TempDir& d) {
             // The header states the file's total length at byte 8, so a file ten bytes shorter
             // contradicts its own header, and that is the place the message gives.
             Bytes b = quadScene().glb();
             b.resize(b.size() - 10);
             d.write("bad.glb", b);
         },
         "bad.glb", "byte 8: the .glb header"},
        {"JSON syntax",
         [](const TempDir& d) {
             // Counted from 0, byte 29 is the second of the two commas, the first character that
             // cannot continue the JSON.
             d.write("bad.gltf", text("{\"asset\": {\"version\": \"2.0\"},, }"));
         },
         "bad.gltf", "byte 29: the JSON"},
        {"accessor past its view", edited([](GltfFile& g) { g.doc["accessors"][0]["count"] = 7; }),
         "bad.gltf", "accessors[0].count"},
        {"huge count", edited([](GltfFile& g) { g.doc["accessors"][1]["count"] = 4000000000u; }),
         "bad.gltf", "accessors[1].count"},
        {"view past its buffer",
         edited([](GltfFile& g) { g.doc["bufferViews"][1]["byteLength"] = 4000; }), "bad.gltf",
         "bufferViews[1].byteLength"},
        {"wrong component type",
         edited([](GltfFile& g) { g.doc["accessors"][0]["componentType"] = 5123; }), "bad.gltf",
         "accessors[0].componentType"},
        {"wrong type", edited([](GltfFile& g) { g.doc["accessors"][1]["type"] = "VEC3"; }),
         "bad.gltf", "accessors[1].type"},
        {"missing accessor", edited([](GltfFile& g) {
             // The scene has two accessors, so index 9 leads nowhere. The path expected is that of
             // the reference, since there is no accessor to name.
             g.doc["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 9;
         }),
         "bad.gltf", "attributes.POSITION"},
        {"node cycle", edited([](GltfFile& g) { g.doc["nodes"][1]["children"] = {1}; }), "bad.gltf",
         "nodes[1]"},
        {"missing .bin",
         [](const TempDir& d) {
             GltfFile g = quadScene();
             g.write(d, "bad");
             // The .gltf is left referring to a buffer file that is gone. The message has to name
             // that file, because the JSON itself is in order.
             std::remove(d.file("bad.bin").c_str());
         },
         "bad.gltf", "bad.bin"},
        {"URI outside the folder", edited([](GltfFile& g) { g.doc["buffers"] = Json::array(); }),
         "bad.gltf", "buffers[0].uri"},
        {"data URI", edited([](GltfFile&) {}), "bad.gltf", "data URI"},
        {".bin of another length",
         [](const TempDir& d) {
             GltfFile g = quadScene();
             g.write(d, "bad");
             Bytes b = d.read("bad.bin");
             // Four bytes more than byteLength states. The refusal is expected at the JSON's
             // length, although the file is what changed.
             b.resize(b.size() + 4);
             d.write("bad.bin", b);
         },
         "bad.gltf", "buffers[0].byteLength"},
        {"BIN chunk shorter than its buffer",
         [](const TempDir& d) {
             GltfFile g = quadScene();
             // Called for what it leaves in the scene, not for the bytes it returns: the document
             // copied next needs its buffer entry.
             g.glb();
             Json doc = g.doc;
             doc["buffers"][0]["byteLength"] = g.bin.size() + 4;
             std::string json = doc.dump();
             // A chunk of a .glb has to fill a multiple of 4 bytes, and JSON is padded with
             // blanks. Without this the chunk's alignment would be a second fault in the file.
             while (json.size() % 4)
                 json += ' ';
             ByteWriter w;
             // The total counts the 12 bytes of header, 8 for each chunk's own header and both
             // contents. The container is kept consistent on purpose of the case, so that the one
             // thing wrong is a buffer 4 bytes longer than the chunk that holds it.
             w.tag("glTF").u32le(2).u32le(std::uint32_t(12 + 8 + json.size() + 8 + g.bin.size()));
             w.u32le(std::uint32_t(json.size())).tag("JSON").raw(json.data(), json.size());
             // The chunk's type ends in a zero byte, so it is written raw with its length of 4.
             // The contents need no padding: 72 bytes of positions and 48 of texture coordinates
             // make 120.
             w.u32le(std::uint32_t(g.bin.size())).raw("BIN\0", 4).raw(g.bin.data(), g.bin.size());
             d.write("bad.glb", w.b);
         },
         "bad.glb", "buffers[0].byteLength"},
        {"buffer without uri in a .gltf",
         rewritten([](Json& doc) { doc["buffers"][0].erase("uri"); }), "bad.gltf",
         "buffers[0]: has no uri"},
        {"uri not a string", rewritten([](Json& doc) { doc["buffers"][0]["uri"] = 7; }), "bad.gltf",
         "buffers[0].uri"},
        {"image in a bufferView that is not there", rewritten([](Json& doc) {
             // No material uses this image, and its bufferView is checked all the same.
             doc["images"] = Json::array({{{"bufferView", 99}, {"mimeType", "image/png"}}});
         }),
         "bad.gltf", "images[0].bufferView"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir);
        // Two cases are completed here, after make has written the files, and are picked out by
        // their names. Renaming one in the list without renaming it here would leave its fault out
        // of the file.
        if (std::string(c.name) == "URI outside the folder") {
            Json doc = gltfJson(dir, "bad.gltf");
            // The scene's own data is 6 positions of 12 bytes and 6 pairs of 8, hence 72 + 48. The
            // path climbs out of the folder, and the message has to point at the uri.
            doc["buffers"] =
                Json::array({{{"byteLength", 72 + 48 + 4}, {"uri", "../secret/bad.bin"}}});
            dir.write("bad.gltf", text(doc.dump()));
        } else if (std::string(c.name) == "data URI") {
            Json doc = gltfJson(dir, "bad.gltf");
            doc["buffers"][0]["uri"] = "data:application/octet-stream;base64,AAAA";
            dir.write("bad.gltf", text(doc.dump()));
        }
        // Taken after the last edit, so the listing already has the bad files in it and any
        // difference comes from the command.
        const auto before = dir.files();
        RunResult r = RunCommand(dir, {"create", "--radius", "5", "-o", "new.mod", c.file});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dir.files(), before); // nothing written
        RunResult check = RunCommand(dir, {"check", c.file});
        // The same problem arrives by different ways: create reports it as an error on stderr,
        // check as its finding on stdout.
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.out.find(c.says), std::string::npos) << check.out;
        // Each a plain line: no line break of the system's reason shown escaped.
        EXPECT_EQ((r.err + check.out).find("\\x0A"), std::string::npos) << r.err << check.out;
    }
}

// ---- coordinates, tag names and limits ------------------------------------------------------

void setFloat(Bytes& b, std::size_t at, float value) {
    // Overwrites four bytes in place and leaves the length alone, so accessors and views stay in
    // order. The place has to lie wholly inside the buffer.
    const Bytes f = floatLE(value);
    std::copy(f.begin(), f.end(), b.begin() + std::ptrdiff_t(at));
}

// What every command that reads a refused glTF does with it: check, render and info say the
// problem, create writes nothing. Each run may take timeout seconds, far more than it needs.
void expectRefusedEverywhere(const TempDir& dir, const std::string& file, const std::string& says,
                             int timeout = 60) {
    // The listing is compared once, after the last command, so it covers a .mod from create and a
    // drawing from render together.
    const auto before = dir.files();
    RunResult check = RunCommand(dir, {"check", file}, "", timeout);
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find(says), std::string::npos) << check.out;
    RunResult create =
        RunCommand(dir, {"create", "--radius", "5", "-o", "new.mod", file}, "", timeout);
    EXPECT_EQ(create.status, 1);
    EXPECT_NE(create.err.find("keelwright: error: " + file + ": "), std::string::npos)
        << create.err;
    EXPECT_NE(create.err.find(says), std::string::npos) << create.err;
    RunResult render = RunCommand(dir, {"render", "-o", "new.svg", file}, "", timeout);
    EXPECT_EQ(render.status, 1);
    // The message may come on either stream, so both are searched as one text.
    EXPECT_NE((render.out + render.err).find(says), std::string::npos) << render.out << render.err;
    // For info the message alone is tested, not the exit status.
    RunResult shown = RunCommand(dir, {"info", file}, "", timeout);
    EXPECT_NE(shown.err.find(says), std::string::npos) << shown.err;
    EXPECT_EQ(dir.files(), before); // no .mod, no drawing
}

TEST(GltfBad, CoordinatesBeyondAFloatAndBadTagNamesAreRefusedByEveryCommand) {
    struct Case {
        const char* name;
        std::function<void(GltfFile&)> edit;
        const char* says;
    };
    // Offsets into the buffer count from the positions, which the scene stores first: 3 * 12 is
    // the x of vertex 3, and 1 * 12 + 8 the z of vertex 1. The edits leave the JSON's structure
    // valid, so that the refusal comes from a value or a name.
    const std::vector<Case> cases = {
        {"NaN POSITION", [](GltfFile& g) { setFloat(g.bin, 3 * 12, std::nanf("")); },
         "accessors[0]: vertex 3 is nan, 0, 0, a coordinate that is not a finite number"},
        {"infinite POSITION", [](GltfFile& g) { setFloat(g.bin, 1 * 12 + 8, -INFINITY); },
         "accessors[0]: vertex 1 is 1, 0, -inf"},
        {"scale past a float",
         [](GltfFile& g) {
             // 1e39 fits the double that JSON is read into but not a float, which ends near
             // 3.4e38. Vertex 1 is the one named because vertex 0 has x = 0, and no scale can
             // carry that out of range.
             g.doc["nodes"][0]["scale"] = {1e39, 1, 1};
         },
         "nodes[0]: its transform takes vertex 1 of meshes[0].primitives[0].attributes.POSITION "
         "(1, 0, 0) beyond the "
         "range of a float"},
        {"matrix past a float",
         [](GltfFile& g) {
             // glTF does not allow a node to have a matrix beside a translation or scale, so both
             // are removed before the matrix is set.
             g.doc["nodes"][0].erase("translation");
             g.doc["nodes"][0].erase("scale");
             // The matrix is stored column by column, so 3e38 is its translation in y. Deck, hung
             // below it as nodes[4], adds 1e38 more; the sum of 4e38 is past a float's range even
             // at vertex 0, the origin.
             g.doc["nodes"][0]["matrix"] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3e38, 0, 1};
             g.doc["nodes"][0]["children"] = {
                 g.node({{"name", "Deck"}, {"mesh", 0}, {"translation", {0, 1e38, 0}}}, false)};
         },
         "nodes[4]: its transform takes vertex 0"}, // each finite, the sum not
        {"empty past a float",
         [](GltfFile& g) {
             g.doc["nodes"][1]["translation"] = {1e39, 2, 3};
         },
         "nodes[1]: the empty \"HardPoint3\" lies at 1e+39, 2, 3 under the scene's transforms, "
         "beyond the range of a "
         "float"},
        {"empty under a scale past a float",
         [](GltfFile& g) {
             // The empty is made first and is nodes[4]; its parent Rig becomes nodes[5].
             // Multiplied, 1e10 and 1e30 give the 1e+40 of the message, so the range is tested on
             // the place in the world and not on the node's own numbers.
             const int empty =
                 g.node({{"name", "HardPoint9"}, {"translation", {1e10, 0, 0}}}, false);
             g.node({{"name", "Rig"}, {"scale", {1e30, 1e30, 1e30}}, {"children", {empty}}});
         },
         "nodes[4]: the empty \"HardPoint9\" lies at 1e+40"},
        {"two empties b1",
         [](GltfFile& g) {
             // The scene's c2 is renamed and a second b1 is set at another place. The later node
             // is the one refused, and the message also names the node that had the name first.
             g.doc["nodes"][2]["name"] = "b1";
             g.node({{"name", "b1"}, {"translation", {4, 4, 4}}});
         },
         "nodes[4].name: the empty \"b1\" gives the name that nodes[2] gives already"},
        {"two empties HardPoint5",
         [](GltfFile& g) {
             g.doc["nodes"][1]["name"] = "HardPoint5";
             g.doc["nodes"][3]["name"] = "HardPoint5";
         },
         "nodes[3].name: the empty \"HardPoint5\" gives the name that nodes[1] gives already"},
        {"designation of control bytes",
         [](GltfFile& g) { g.doc["nodes"][3]["name"] = "K\x01W_1_1pivot"; },
         "nodes[3].name: the empty \"K\\x01W_1_1pivot\" would be a pivot, but its designation \"K\\x01W\" "
         "holds a control "
         "character"},
        {"designation too long", [](GltfFile& g) { g.doc["nodes"][3]["name"] = "KWXY_1_2pivot"; },
         "nodes[3].name: the empty \"KWXY_1_2pivot\" would be a pivot, but its designation "
         "\"KWXY\" is longer than "
         "three letters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GltfFile g = quadScene();
        c.edit(g);
        g.write(dir, "bad");
        expectRefusedEverywhere(dir, "bad.gltf", c.says);
    }
}

TEST(GltfImport, CoordinatesBeyondAFloatAreRefusedAndTheModKept) {
    struct Case {
        const char* name;
        std::function<void(Json&, Bytes&)> edit;
        const char* says;
    };
    // Byte 4 of ship1.bin is the y of the first vertex of accessor 0. The second case leaves the
    // buffer alone and shows that import applies the node's transform before it takes a position.
    const std::vector<Case> cases = {
        {"NaN vertex", [](Json&, Bytes& bin) { setFloat(bin, 4, std::nanf("")); },
         "ship1.gltf: accessors[0]: vertex 0 is"},
        {"scale past a float",
         [](Json& doc, Bytes&) {
             doc["nodes"][0]["scale"] = {1, 1e39, 1};
         },
         "ship1.gltf: nodes[0]: its transform takes vertex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        taggedShip(dir);
        ASSERT_EQ(RunCommand(dir, {"export", "--format", "gltf", "ship.mod"}).status, 0);
        // Both files are read, handed to the case and written back, whichever of them it changes.
        // The listing is taken after that, as the state the refused import has to leave.
        Json doc = gltfJson(dir, "ship1.gltf");
        Bytes bin = dir.read("ship1.bin");
        c.edit(doc, bin);
        dir.write("ship1.gltf", text(doc.dump()));
        dir.write("ship1.bin", bin);
        const auto before = dir.files();
        RunResult r = RunCommand(dir, {"import", "ship1.gltf", "ship.mod"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dir.files(), before);
    }
}

// A .mod point that is no number (one that check refuses) cannot be written as JSON: the
// export of every mesh is refused, whichever mesh holds it.
TEST(GltfExport, PointThatIsNoNumberIsRefused) {
    TempDir dir;
    ModSpec layout = threeMeshes();
    // This is y of the third point in the second mesh. The message calls it point 2 of mesh 2,
    // since points are counted from 0 and meshes from 1.
    layout.meshes[1].points[2][1] = std::nanf("");
    dir.write("three.mod", BuildMod(layout));
    for (const std::string format : {"gltf", "glb"}) {
        SCOPED_TRACE(format);
        const auto before = dir.files();
        RunResult r = RunCommand(dir, {"export", "--format", format, "three.mod"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(
            r.err.find(
                "keelwright: error: point 2 of mesh 2 in three.mod has a coordinate that is not a "
                "finite number"),
            std::string::npos)
            << r.err;
        // The first mesh is sound, yet no three1 may appear: the export is one job that writes its
        // meshes together or not at all.
        EXPECT_EQ(dir.files(), before);
    }
}

// A tags file and an empty may not give one name to two points; one point named by both
// takes the tags file's name (GltfCreate.SceneUnderWorldTransformsWithTagsFromEmpties).
TEST(GltfCreate, NameGivenByTheTagsFileAndAnEmptyIsRefused) {
    TempDir dir;
    quadScene().write(dir, "quad");
    // The quad's merged corners are points 0 to 3, HardPoint3's added point is 4 and c2's is 5.
    // The tags file gives point 5 the name that point 4 has from its empty.
    dir.write("tags.txt", text("5 hardpoint 3\n")); // the empty HardPoint3 tags point 4
    const auto before = dir.files();
    RunResult r = RunCommand(
        dir, {"create", "--radius", "5", "--tags", "tags.txt", "-o", "tagged.mod", "quad.gltf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find(
            "keelwright: error: quad.gltf: nodes[1]: the empty \"HardPoint3\" names point 4, and "
            "the tags file gives "
            "that name to point 5"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(dir.files(), before);
}

// A mesh of one primitive, and a designation for pivot k (its number k % 9 + 1).
Json meshOf(Json primitive) {
    return {{"primitives", Json::array({std::move(primitive)})}};
}
std::string pivotName(int k) {
    // Nine numbers go to a designation, and d is written as three letters in base 26. For k = 12,
    // d is 1 and the name is AAB_1_4pivot. Names stay distinct up to k = 26 * 26 * 26 * 9 - 1 =
    // 158183, well above the 40,000 used here.
    const int d = k / 9;
    return std::string{char('A' + d / 676), char('A' + d / 26 % 26), char('A' + d % 26)} + "_1_" +
           std::to_string(k % 9 + 1) + "pivot";
}

// Scenes that ask for more than a model holds, or more reading than is sensible, are refused
// as the reading goes: quickly, and without the memory that keeping them would take.
// Kept first and counted after, these took a minute or ended by exhausting the memory.
TEST(GltfBad, ScenesThatMultiplyAreRefusedAsTheyAreRead) {
    struct Case {
        const char* name;
        std::function<void(GltfFile&)> make;
        const char* says;
    };
    // Each case is small as a file and large once its nodes are followed. The messages name the
    // node at which a limit is passed, or the limit itself, which ties the test to when the
    // reading stops.
    const std::vector<Case> cases = {
        {"a mesh of 65,535 triangles under 10,000 nodes",
         [](GltfFile& g) {
             const int pos = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
             // A strip of n indices makes n - 2 triangles, so 65,537 make 65,535, exactly what a
             // model holds. Repeating 0, 1, 2 gives each triangle three different corners. The
             // first node therefore fits and nodes[1] is the first to go beyond.
             std::vector<std::uint16_t> strip(65537);
             for (std::size_t i = 0; i < strip.size(); ++i)
                 strip[i] = std::uint16_t(i % 3);
             const int idx = g.indices(strip);
             g.doc["meshes"].push_back(
                 meshOf({{"attributes", {{"POSITION", pos}}}, {"indices", idx}, {"mode", 5}}));
             for (int n = 0; n < 10000; ++n)
                 g.node({{"mesh", 0}, {"translation", {n, 0, 0}}});
         },
         "nodes[1]: its mesh brings the triangles past 65535; a model holds at most 65535 "
         "polygons"},
        {"4,096 points by id under 5,000 nodes",
         [](GltfFile& g) {
             // The nodes repeat the same 4,096 ids at the same places, so the count of distinct
             // points stays low and the limit on reading is what has to stop this. 4,096 * 5,000
             // is 20,480,000 vertices, above 16,777,216.
             std::vector<float> pos, ids;
             for (int i = 0; i < 4096; ++i)
                 pos.insert(pos.end(), {float(i), 0, 0}), ids.push_back(float(i));
             const int p = g.floats(pos, "VEC3"), id = g.floats(ids, "SCALAR");
             g.doc["meshes"].push_back(
                 meshOf({{"attributes", {{"POSITION", p}, {"_POINT_ID", id}}}, {"mode", 0}}));
             for (int n = 0; n < 5000; ++n)
                 g.node({{"mesh", 0}});
         },
         "keelwright reads at most 16777216"},
        {"70,000 points from one mesh under 70 nodes",
         [](GltfFile& g) {
             // Each node shifts its 1,000 points to a y of its own, so none coincide. Nodes 0 to
             // 64 bring 65,000 points, and nodes[65] would make it 66,000.
             std::vector<float> pos;
             for (int i = 0; i < 1000; ++i)
                 pos.insert(pos.end(), {float(i), 0, 0});
             const int p = g.floats(pos, "VEC3");
             g.doc["meshes"].push_back(meshOf({{"attributes", {{"POSITION", p}}}, {"mode", 0}}));
             for (int n = 0; n < 70; ++n)
                 g.node({{"mesh", 0}, {"translation", {0, n, 0}}});
         },
         "nodes[65]: its mesh brings the points past 65535; a model holds at most 65535"},
        {"40,000 empties named like tags",
         [](GltfFile& g) {
             // The triangle gives the scene a polygon, so that the number of tags is what is wrong
             // with it. The empties have distinct names and distinct places, which rules out a
             // refusal for a name given twice.
             const int pos = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
             g.doc["meshes"].push_back(meshOf({{"attributes", {{"POSITION", pos}}}}));
             g.node({{"mesh", 0}});
             for (int k = 0; k < 40000; ++k)
                 g.node({{"name", pivotName(k)}, {"translation", {k, 2, 0}}});
         },
         "nodes: 40000 tagged points; a model holds at most 4095"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GltfFile g;
        c.make(g);
        g.write(dir, "big");
        expectRefusedEverywhere(dir, "big.gltf", c.says, 30);
    }
}

// A triangle, lone points on a grid at z 0.5, and empties: the first half at lone points 7k
// (modulo their count; one float step away at every other), the rest at places of their own.
GltfFile emptiesAmongLonePoints(int lonePoints, int empties) {
    GltfFile g;
    std::vector<float> lone;
    // The grid is 300 wide: point 301 lies at 1, 1, 0.5. The z of 0.5 keeps the grid clear of the
    // triangle, which lies at z 0, so none of its points is a polygon's corner.
    for (int i = 0; i < lonePoints; ++i)
        lone.insert(lone.end(), {float(i % 300), float(i / 300), 0.5f});
    const int t = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3"), l = g.floats(lone, "VEC3");
    g.doc["meshes"].push_back(meshOf({{"attributes", {{"POSITION", t}}}}));
    g.doc["meshes"][0]["primitives"].push_back({{"attributes", {{"POSITION", l}}}, {"mode", 0}});
    g.node({{"mesh", 0}});
    for (int k = 0; k < empties; ++k) {
        // 7 divides neither 60,000 nor 2,500, so with the counts used below no two empties of the
        // first half ask for the same lone point. They also visit the grid out of step with its
        // order.
        const int i = 7 * k % lonePoints;
        // An odd k moves x to the next float above, the smallest error a modeller's rounding can
        // make. The second half goes to y = -5, below a grid that starts at y 0, so each of those
        // needs a point of its own.
        const float x = float(i % 300);
        const Json at = k < empties / 2
                            ? Json{k % 2 ? std::nextafter(x, 1000.0f) : x, float(i / 300), 0.5f}
                            : Json{float(k), -5.0f, 0.0f};
        g.node({{"name", pivotName(k)}, {"translation", at}});
    }
    return g;
}

// Each empty takes the lone point at its place (within a modeller's rounding) or a point of
// its own, among thousands of both.
TEST(GltfCreate, EmptiesTakeTheLonePointsAtTheirPlaces) {
    TempDir dir;
    // As many as a model holds: every point found in the file's order.
    constexpr int kLone = 60000, kEmpties = 4000;
    emptiesAmongLonePoints(kLone, kEmpties).write(dir, "many");
    Json scene = info(dir, "many.gltf");
    ASSERT_EQ(scene["tags"].size(), std::size_t(kEmpties));
    for (int k = 0; k < kEmpties; ++k) {
        // Points are numbered as the file gives them: the triangle's 0 to 2, then the lone points,
        // then those added for empties. So k = 1 has point 3 + 7 = 10, and k = 2000, the first
        // without a lone point, has 60003. The last is 62002, still within a model's 65,535.
        const int point = k < kEmpties / 2 ? 3 + 7 * k % kLone : 3 + kLone + (k - kEmpties / 2);
        ASSERT_EQ(scene["tags"][std::size_t(k)]["point"], point) << k;
    }

    // As many as a .mod's tagged points hold: the .mod stores each at its point's place.
    emptiesAmongLonePoints(2500, 2000).write(dir, "some");
    RunResult r = RunCommand(dir, {"create", "--radius", "100", "some.gltf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RunCommand(dir, {"check", "some.mod"}).status, 0);
    Json m = info(dir, "some.mod");
    // The first 1,000 empties take lone points that exist already; the other 1,000 add one each.
    EXPECT_EQ(m["meshes"][0]["points"], 3 + 2500 + 1000);
    const Json& pivots = m["taggedPoints"]["pivots"];
    ASSERT_EQ(pivots.size(), 2000u);
    // This is pivotName(1), the first empty placed a float step off. Its lone point is number 7 of
    // the grid, at 7, 0, 0.5.
    const auto second = std::find_if(pivots.begin(), pivots.end(),
                                     [](const Json& p) { return p["name"] == "AAA_1_2pivot"; });
    ASSERT_NE(second, pivots.end());
    EXPECT_EQ((*second)["position"],
              Json::parse("[7.0, 0.0, 0.5]")); // the lone point's, not a float step off
}

} // namespace

// ---- textures ----------------------------------------------------------------------------------

namespace {

namespace tx = kw::texture;

// Three meshes sharing seven materials: six textured (the last one's texture is nowhere) and
// one untextured.
const std::vector<std::string> kTextureNames = {"bmp24",   "tgalow", "tgatop",
                                                "deckpng", "glow",   "lost"};
// Material k uses texture name k, and each mesh gives polygon p material p, so each of the three
// meshes uses each texture. That is what makes "once for the whole job" a real question in the
// tests below.
ModSpec texturedShip() {
    ModSpec layout;
    layout.strings = kTextureNames;
    // Starts from an empty list so that the materials' indices match those of kTextureNames.
    layout.materials.clear();
    for (std::size_t k = 0; k < kTextureNames.size(); ++k)
        layout.materials.push_back({3, {0x80, 0x40, 0x20, 0x00}, PoolOffset(layout, k)});
    // The seventh material has texture offset 0, so it asks for no file and is not to be warned
    // of.
    layout.materials.push_back({4, {1, 2, 3, 0}, 0});
    for (int m = 0; m < 3; ++m) {
        ModMesh mesh = FanMesh(9, float(m)); // seven triangles, a material each
        // The nine-point fan has as many triangles as there are materials. With a larger fan p
        // would run past the last material.
        for (std::size_t p = 0; p < mesh.polys.size(); ++p)
            mesh.polys[p].material = std::uint16_t(p);
        layout.meshes.push_back(mesh);
    }
    return layout;
}

// The textures of texturedShip: each kind of file, in any letter case, beside the model and
// in two --textures folders (one with a blank in its name); the decoys (a larger picture) are
// where a folder looked in later holds the same name.
const Picture kDecoy{4, 3};
// Folders are searched in the order model's folder, tex1, tex 2. The decoy for bmp24 therefore
// lies in tex1, behind the one beside the model, and the decoy for deckpng in tex 2, behind the
// one in tex1. A search in another order brings a picture of the wrong size.
void writeTextures(const TempDir& dir) {
    dir.makeFolder("tex1");
    dir.makeFolder("tex 2");
    dir.write("ship.mod", BuildMod(texturedShip()));
    dir.write("BMP24.BMP", Bmp(Picture{}, 24));
    dir.write("glow.bmp", Bmp(Picture{}, 8, true));
    dir.write("GlowI.tga", Tga(Picture{}, TgaKind::RunLength));
    dir.write("tex1/tgalow.tga", Tga(Picture{}, TgaKind::TrueColour));
    dir.write("tex1/deckpng.png", Png(Picture{}));
    dir.write("tex1/bmp24.bmp", Bmp(kDecoy, 24));
    dir.write("tex 2/TGATOP.tga", Tga(Picture{}, TgaKind::TrueColour, true));
    dir.write("tex 2/deckpng.png", Png(kDecoy));
}

// The order of the pairs is the order of the search, which the decoys and the text of the warning
// both depend on.
const std::vector<std::string> kTextureFolders = {"--textures", "tex1", "--textures", "tex 2"};

RunResult exportTextured(const TempDir& dir, const std::string& format, const std::string& out) {
    std::vector<std::string> args = {"export", "--format", format, "-o", out};
    args.insert(args.end(), kTextureFolders.begin(), kTextureFolders.end());
    args.push_back("ship.mod");
    return RunCommand(dir, args);
}

// Every pixel of a PNG is the picture's.
void expectPicture(const Bytes& png, const Picture& p, const std::string& what) {
    kwtest::PrintedReport report;
    // The picture is decoded with the program's own reader. ASSERT guards the optional before it
    // is used, and the sizes are settled before the loops, so that no pixel outside the image is
    // asked for.
    const std::optional<tx::Image> image = tx::DecodeImage(report, what, png);
    ASSERT_TRUE(image) << what;
    ASSERT_EQ(image->width, p.width) << what;
    ASSERT_EQ(image->height, p.height) << what;
    // Red, green and blue are compared and alpha is not. The first pixel that differs ends the
    // check, which keeps a wrong picture from filling the log.
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x)
            for (std::size_t k = 0; k < 3; ++k)
                ASSERT_EQ(image->at(x, y)[k], p.at(x, y)[k]) << what << " at " << x << ", " << y;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search goes on one character after each find, so overlapping occurrences would be
    // counted too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A .glb's JSON and the bytes of its binary chunk.
std::pair<Json, Bytes> glbParts(const Bytes& glb) {
    // The file's header takes 12 bytes, then come the JSON chunk's length at 12, its type at 16
    // and its text from 20 on. With 100 bytes of JSON the binary chunk's header is at 120 and its
    // data at 128. The file has to have that second chunk, and it has to be the last.
    const std::uint32_t jsonLength = u32le(glb, 12);
    Json doc = Json::parse(std::string(glb.begin() + 20, glb.begin() + 20 + jsonLength));
    const std::size_t bin = 20 + jsonLength;
    return {doc, Bytes(glb.begin() + long(bin) + 8, glb.end())};
}

RunResult validate(const TempDir& dir, const std::string& modules,
                   const std::vector<std::string>& files) {
    std::vector<std::string> command = {"env", "NODE_PATH=" + modules, "node",
                                        std::string(KW_GLTF_SCRIPTS) + "/validate.js"};
    command.insert(command.end(), files.begin(), files.end());
    return RunTool(dir, command, 300);
}

} // namespace

// One ship goes out as .gltf with PNGs beside it, as .glb with PNGs inside, and once more with no
// texture to be found. Names, pixels and references are checked first and the validator reads a
// selection of the files at the end.
TEST(GltfTextures, FoundTexturesTravelAsPngsThatValidateCleanWithTheirPixels) {
    REQUIRE_VALIDATOR(modules);
    TempDir dir;
    writeTextures(dir);
    dir.makeFolder("out");
    dir.makeFolder("glb");
    // Six PNGs from five textures, since glow brings its light picture as well. Whatever the
    // letter case of the source, the PNG has the name in lower case. The lost texture has none.
    const std::vector<std::string> pngs = {"bmp24.png",   "tgalow.png", "tgatop.png",
                                           "deckpng.png", "glow.png",   "glowi.png"};
    {
        RunResult r = exportTextured(dir, "gltf", "out");
        ASSERT_EQ(r.status, 0) << r.err;
        // The texture found nowhere, once for the job's three meshes, with where it was sought.
        EXPECT_EQ(count(r.err, "keelwright: warning: "), 1u) << r.err;
        EXPECT_NE(r.err.find("ship.mod: material 6_lost: texture lost: no readable lost.bmp, "
                             "lost.tga or lost.png in ., tex1, tex 2"),
                  std::string::npos)
            << r.err;
        // The line break in the searched text ends the name, and the count of 1 shows that a PNG
        // shared by three meshes is written and reported a single time.
        for (const std::string& png : pngs)
            EXPECT_EQ(count(r.out, "out/" + png + "\n"), 1u) << png << "\n" << r.out; // once
    }
    // The folder's content is compared as a whole set, so an unexpected file fails the test as
    // surely as a missing one: six PNGs, and a .gltf and a .bin for each of three meshes.
    std::set<std::string> written;
    for (const auto& [name, bytes] : dir.tree())
        if (name.starts_with("out/")) written.insert(name.substr(4));
    std::set<std::string> expected(pngs.begin(), pngs.end());
    for (const char* n : {"1", "2", "3"})
        for (const char* ext : {".gltf", ".bin"})
            expected.insert(std::string("ship") + n + ext);
    EXPECT_EQ(written, expected);
    for (const std::string& png : pngs)
        expectPicture(dir.read("out/" + png), Picture{}, png);
    EXPECT_EQ(dir.read("out/deckpng.png"), Png(Picture{})); // a PNG's bytes as they were

    Json gltf = gltfJson(dir, "out/ship2.gltf");
    std::map<std::string, Json> materials;
    for (const Json& m : gltf["materials"])
        materials[m["name"]] = m;
    ASSERT_EQ(gltf["images"].size(), 6u);
    // A material does not name its image directly: its index leads to a texture, and that
    // texture's source to the image.
    auto imageOf = [&](const Json& textureRef) {
        return gltf["images"]
                   [gltf["textures"][textureRef["index"].get<int>()]["source"].get<int>()];
    };
    EXPECT_EQ(imageOf(materials["1_bmp24"]["pbrMetallicRoughness"]["baseColorTexture"])["uri"],
              "bmp24.png");
    EXPECT_EQ(imageOf(materials["5_glow"]["emissiveTexture"])["uri"], "glowi.png");
    // glTF multiplies the emissive texture by this factor, whose default is 0, so without the
    // factor of 1 the picture would give no light.
    EXPECT_EQ(materials["5_glow"]["emissiveFactor"], Json::parse("[1, 1, 1]"));
    EXPECT_FALSE(materials["1_bmp24"].contains("emissiveTexture"));
    EXPECT_FALSE(materials["6_lost"]["pbrMetallicRoughness"].contains("baseColorTexture"));
    // With no image to refer to, the texture's name is kept in the extras, so it is not lost with
    // the file.
    EXPECT_EQ(materials["6_lost"]["extras"]["keelwright"]["texture"], "lost");

    {
        RunResult r = exportTextured(dir, "glb", "glb");
        ASSERT_EQ(r.status, 0) << r.err;
        // The PNGs are inside the .glb files, so the three models are the whole output and no PNG
        // is listed.
        EXPECT_EQ(r.out, "glb/ship1.glb\nglb/ship2.glb\nglb/ship3.glb\n");
    }
    auto [glb, bin] = glbParts(dir.read("glb/ship3.glb"));
    ASSERT_EQ(glb["images"].size(), 6u);
    for (const Json& image : glb["images"]) {
        const std::string name = image["name"];
        SCOPED_TRACE(name);
        EXPECT_EQ(image["mimeType"], "image/png");
        EXPECT_FALSE(image.contains("uri"));
        const Json& view = glb["bufferViews"][image["bufferView"].get<int>()];
        // A view's target marks vertex or index data, which an image is not.
        EXPECT_FALSE(view.contains("target"));
        // The view's offset counts from the start of the binary chunk's data, which is where
        // glbParts begins its second part.
        const Bytes bytes(bin.begin() + view["byteOffset"].get<long>(),
                          bin.begin() + view["byteOffset"].get<long>() +
                              view["byteLength"].get<long>());
        expectPicture(bytes, Picture{}, name);
        if (name == "deckpng") {
            EXPECT_EQ(bytes, Png(Picture{}));
        }
    }

    // The same ship with none of its textures found.
    dir.makeFolder("bare");
    // The ship lies in a folder without pictures and no --textures is given. The pictures in the
    // folder above are not searched, though they are still there.
    dir.write("bare/ship.mod", BuildMod(texturedShip()));
    for (const char* format : {"gltf", "glb"})
        ASSERT_EQ(RunCommand(dir, {"export", "--format", format, "bare/ship.mod"}).status, 0);
    EXPECT_FALSE(gltfJson(dir, "bare/ship1.gltf").contains("images"));

    const std::vector<std::string> files = {"out/ship1.gltf", "out/ship3.gltf",  "glb/ship1.glb",
                                            "glb/ship2.glb",  "bare/ship1.gltf", "bare/ship1.glb"};
    RunResult r = validate(dir, modules, files);
    ASSERT_EQ(r.status, 0) << r.err;
    Json reports = Json::parse(r.out);
    for (const std::string& file : files) {
        EXPECT_EQ(reports[file]["errors"], 0) << file << ": " << reports[file]["messages"].dump();
        EXPECT_EQ(reports[file]["warnings"], 0) << file << ": " << reports[file]["messages"].dump();
    }
}

// A PNG found in the export's own folder is the .gltf's image as it is: neither copied nor
// touched.
TEST(GltfTextures, APngInTheOutputFolderIsReferredToAsItIs) {
    TempDir dir;
    dir.write("ship.mod", BuildMod(texturedShip()));
    dir.write("DeckPng.PNG", Png(Picture{}));
    // The time is read before the export. Equal bytes alone would not show whether the file had
    // been written again with the same content.
    const auto stamp = std::filesystem::last_write_time(dir.file("DeckPng.PNG"));
    RunResult r = RunCommand(dir, {"export", "--format", "gltf", "ship.mod"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("DeckPng"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("deckpng.png"));
    EXPECT_EQ(dir.read("DeckPng.PNG"), Png(Picture{}));
    EXPECT_EQ(std::filesystem::last_write_time(dir.file("DeckPng.PNG")), stamp);
    Json gltf = gltfJson(dir, "ship1.gltf");
    // The ship's other textures are missing here, so the one PNG is the single image; the missing
    // ones do not make the export fail.
    ASSERT_EQ(gltf["images"].size(), 1u);
    EXPECT_EQ(gltf["images"][0]["uri"], "DeckPng.PNG");
}

// A job that fails writes none of its PNGs and leaves every earlier file as it was: a mesh
// that cannot be read after the PNGs were made, a PNG that --no-clobber keeps, a PNG that
// cannot be created.
TEST(GltfTextures, AJobThatFailsLeavesNoPngAndEveryEarlierFile) {
    // The cases fail at different stages: while a mesh is read, before an existing file would be
    // replaced, and while a file is created. The state afterwards has to be the same for all
    // three.
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> arrange;
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {"a damaged third mesh",
         [](const TempDir& dir) {
             ModSpec layout = texturedShip();
             // A nine-point fan has no point 99. The fault is in the third mesh, so the two before
             // it can be read and have their textures converted before the job fails.
             layout.meshes[2].polys[0].corners = {0, 1, 99};
             dir.write("ship.mod", BuildMod(layout));
             // Files with other content stand where the export would write. They have to survive
             // with that content, not merely exist.
             dir.write("out/ship1.gltf", text("earlier"));
             dir.write("out/bmp24.png", text("earlier"));
         },
         {},
         "uses point 99"},
        {"--no-clobber and an earlier PNG",
         [](const TempDir& dir) { dir.write("out/tgalow.png", text("earlier")); },
         {"--no-clobber"},
         "out/tgalow.png exists"},
        {"a folder where a PNG goes",
         [](const TempDir& dir) { dir.makeFolder("out/glow.png"); },
         {},
         "Could not create out/glow.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeTextures(dir);
        dir.makeFolder("out");
        // Comes after writeTextures, because a case may replace the ship.mod written there, and
        // after the folder is made, because the cases put things into it.
        c.arrange(dir);
        // The tree holds contents as well as names, so a file overwritten in place is noticed too.
        const auto before = dir.tree();
        std::vector<std::string> args = {"export", "--format", "gltf", "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), kTextureFolders.begin(), kTextureFolders.end());
        args.push_back("ship.mod");
        RunResult r = RunCommand(dir, args);
        EXPECT_EQ(r.status, 1);
        // Paths are not printed for files that the failed job did not leave behind.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(dir.tree(), before);
    }
}

// An image that cannot be read is named in a warning and taken as no texture, in every
// format: never a crash, never an image that no modeller shows.
TEST(GltfTextures, DamagedImagesAreWarnedOfAndLeftOut) {
    Bytes cut = Bmp(Picture{}, 24);
    cut.resize(cut.size() / 2);
    Bytes huge = Bmp(Picture{}, 24);
    // A BMP's width is stored at byte 18, low byte first. Three bytes of 0xFF give 16,777,215,
    // while the file keeps the few bytes of the small picture.
    huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF; // a width of 16 million
    Bytes png = Png(Picture{});
    // IEND takes the last 12 bytes of a PNG, so the other 8 come off the end of the chunk before
    // it.
    png.resize(png.size() - 20); // IDAT cut short, IEND gone
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"bmp24.bmp", text("BM not a picture")},
        {"bmp24.bmp", cut},
        {"bmp24.bmp", huge},
        {"bmp24.tga", Bytes(10, 0)},
        {"bmp24.png", png},
        {"bmp24.png", {}},
    };
    // Six damaged files by three formats. The size goes into the trace because several cases share
    // one file name.
    for (const auto& [name, bytes] : cases) {
        for (const std::string format : {"gltf", "glb", "obj"}) {
            SCOPED_TRACE(name + " by " + format + ", " + std::to_string(bytes.size()) + " bytes");
            TempDir dir;
            dir.write("ship.mod", BuildMod(texturedShip()));
            dir.write(name, bytes);
            RunResult r = RunCommand(dir, {"export", "--format", format, "ship.mod"});
            ASSERT_EQ(r.status, 0) << r.err;
            // Two warnings are expected: this one names the file and what is wrong with it, the
            // next says that the texture has no readable file, just as if there had been none.
            EXPECT_NE(r.err.find("keelwright: warning: " + name + ": "), std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("texture bmp24: no readable"), std::string::npos) << r.err;
            EXPECT_EQ(dir.read(name), bytes);
            if (format == "obj") {
                // The library falls back to the texture's bare name, the same line that a texture
                // without any file gets.
                const Bytes mtl = dir.read("ship1.mtl");
                EXPECT_NE(str(mtl).find("map_Kd bmp24\n"), std::string::npos) << str(mtl);
            } else if (format == "gltf") {
                EXPECT_FALSE(gltfJson(dir, "ship1.gltf").contains("images"));
                // In the cases where the damaged input is itself bmp24.png the file is there from
                // the start, so its presence is no sign of a conversion.
                EXPECT_FALSE(dir.exists("bmp24.png") && name != "bmp24.png");
            } else {
                EXPECT_FALSE(glbParts(dir.read("ship1.glb")).first.contains("images"));
            }
        }
    }
}

// An OBJ's library names each file found as it is, by its path from the OBJ's folder (blanks
// kept, as our reading and Blender's take the rest of the line), and a texture not found by
// its name alone.
TEST(ObjTextures, MapLinesNameTheFilesFoundByTheirPathsFromTheObj) {
    TempDir dir;
    writeTextures(dir);
    dir.makeFolder("out dir");
    RunResult r = exportTextured(dir, "obj", "out dir");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.err, "keelwright: warning: "), 1u) << r.err;
    EXPECT_EQ(r.out, "out dir/ship1.obj\nout dir/ship1.mtl\nout dir/ship2.obj\nout dir/ship2.mtl\n"
                     "out dir/ship3.obj\nout dir/ship3.mtl\n"); // nothing converted
    std::map<std::string, std::vector<std::string>> maps;
    std::string material;
    std::istringstream mtl(str(dir.read("out dir/ship2.mtl")));
    for (std::string line; std::getline(mtl, line);) {
        // The index expression creates the entry even if no map line follows. That is how the
        // untextured material 7 appears with an empty list. "newmtl " is seven characters, and the
        // rest of the line is the name.
        if (line.starts_with("newmtl ")) maps[material = line.substr(7)];
        if (line.starts_with("map_")) maps[material].push_back(line);
    }
    // Paths start at the OBJ's folder, one level below the ship, hence the leading "..". They keep
    // the files' own letter case and the blank in "tex 2", and a found light picture adds a map_Ke
    // line.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"1_bmp24", {"map_Kd ../BMP24.BMP"}},
        {"2_tgalow", {"map_Kd ../tex1/tgalow.tga"}},
        {"3_tgatop", {"map_Kd ../tex 2/TGATOP.tga"}},
        {"4_deckpng", {"map_Kd ../tex1/deckpng.png"}},
        {"5_glow", {"map_Kd ../glow.bmp", "map_Ke ../GlowI.tga"}},
        {"6_lost", {"map_Kd lost"}},
        {"7", {}},
    };
    EXPECT_EQ(maps, expected);
    // Our own reading takes each texture's name from the path.
    std::vector<std::string> images;
    const Json facts = info(dir, "out dir/ship2.obj");
    // A surface without a texture has no string here and is passed over.
    for (const Json& s : facts["surfaces"])
        if (s["image"].is_string()) images.push_back(s["image"]);
    // The folder and the extension are dropped and the letter case is kept, so the names are those
    // of the files and not of the model's string pool. GlowI is absent, as it belongs to the
    // map_Ke line.
    EXPECT_EQ(images,
              (std::vector<std::string>{"BMP24", "tgalow", "TGATOP", "deckpng", "glow", "lost"}));
}

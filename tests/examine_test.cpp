// info and check through the command line: what a file holds, and every inconsistency.
#include "support/builders.h"
#include "support/images.h"
#include "support/run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>

using namespace kwtest;
using Json = nlohmann::json;

namespace {

// Reads the file in binary mode, so that no byte is translated on the way in. A path that cannot
// be opened gives empty Bytes rather than an error, and the failure then shows in the tests that
// use the object.
Bytes exampleShip() {
    std::ifstream in(KW_EXAMPLE_SHIP, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The example ship and its tags file in dir, and ship.mod made of them as the README makes it.
bool createExampleMod(const TempDir& dir) {
    dir.write("ship.lwo", exampleShip());
    dir.write("tags.txt", text("10 hardpoint 5\n11 damage 2\n12 pivot KW 1\n"));
    return RunCommand(dir, {"create", "--radius", "20", "--tags", "tags.txt", "ship.lwo"}).status ==
           0;
}

// A triangle on points 0 to 2, then `unused` points that no polygon uses.
Bytes withUnused(int unused) {
    return TriangleWithUnused(unused, 2.5f);
}

// Runs info in text and JSON on one file.
struct Info {
    std::string text;
    Json json;
};
// Runs the command twice, once for each form, and hands both back so that a test can compare them.
// It expects status 0 and nothing on stderr, so a file that info complains about needs its own
// RunCommand call. The checks are EXPECTs: after a bad status the JSON is still parsed, and output
// that is not JSON throws there.
Info info(const TempDir& dir, const std::string& file) {
    // Taken before both runs and compared after them, so one stamp covers the text form and the
    // JSON form.
    FileStamp before = Stamp(dir.file(file));
    RunResult t = RunCommand(dir, {"info", file});
    RunResult j = RunCommand(dir, {"info", "--json", file});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(t.err + j.err, "");
    EXPECT_EQ(Stamp(dir.file(file)), before) << "info changed " << file;
    return {t.out, Json::parse(j.out)};
}

// text without the lines that hold what.
std::string withoutLines(const std::string& text, const std::string& what) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        const std::string line = text.substr(at, end - at);
        if (line.find(what) == std::string::npos) kept += line;
        at = end;
    }
    return kept;
}

// Gives the shortest digits that read back as the same float, which is how the text form is
// expected to print numbers: 20.0 becomes 20 and 0.9 stays 0.9.
std::string figure(double value) {
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<float>(value));
    // to_chars writes no terminating zero, so the end pointer it returns sets the length of the
    // string.
    return std::string(digits, end);
}

// Every number and string of the JSON document is in the text as well.
void expectSameFigures(const Json& json, const std::string& textForm,
                       const std::string& path = "") {
    for (const auto& [key, value] : json.items()) {
        std::string at = path + "/" + key;
        if (value.is_structured()) {
            expectSameFigures(value, textForm, at);
        } else if (value.is_number_float()) {
            EXPECT_NE(textForm.find(figure(value.get<double>())), std::string::npos) << at;
        } else if (value.is_number()) {
            EXPECT_NE(textForm.find(value.dump()), std::string::npos) << at;
        } else if (value.is_string() && key != "format" && key != "coordinates") {
            EXPECT_NE(textForm.find(value.get<std::string>()), std::string::npos) << at;
        }
    }
}

// The example ship's 13 points and 9 polygons, as an object and as a mesh of a model.
void expectExampleShipsPolygons(const Json& f) {
    // The figures agree with each other: 2 triangles and 7 quads make 9 polygons, and 2 * 3 + 7 *
    // 4 makes 34 corners.
    EXPECT_EQ(f["points"], 13);
    EXPECT_EQ(f["polygons"], 9);
    EXPECT_EQ(f["corners"], 34);
    EXPECT_EQ(f["triangles"], 2);
    EXPECT_EQ(f["quads"], 7);
    EXPECT_EQ(f["moreCorners"], 0);
}

TEST(Info, TheExampleShipAndItsModel) {
    TempDir dir;
    ASSERT_TRUE(createExampleMod(dir));

    Info lwo = info(dir, "ship.lwo");
    const Json& l = lwo.json;
    EXPECT_EQ(l["format"], "lwo");
    expectExampleShipsPolygons(l);
    EXPECT_EQ(l["surfaces"].size(), 3u);
    EXPECT_EQ(l["surfaces"][0], Json({{"number", 1},
                                      {"name", "Hull"},
                                      {"colour", "#9AA4B0"},
                                      {"flags", 4},
                                      {"smooth", true},
                                      {"image", "C:\\ships\\maps\\hull.tga"},
                                      {"textureFile", nullptr},
                                      {"selfIlluminationFile", nullptr}}));
    EXPECT_EQ(l["surfaces"][1]["smooth"], false);
    EXPECT_EQ(l["textureCoordinates"], true);
    EXPECT_EQ(l["unusedPoints"],
              Json::parse(R"([{"index":10,"position":[0,0.9,0]},{"index":11,"position":[1.2,0,2]},)"
                          R"({"index":12,"position":[0,0.6,-3.5]}])"));
    EXPECT_NE(
        lwo.text.find(
            "Points that no polygon uses: 3\n  10: 0, 0.9, 0\n  11: 1.2, 0, 2\n  12: 0, 0.6, -3.5\n"),
        std::string::npos)
        << lwo.text;
    expectSameFigures(l, lwo.text);

    Info mod = info(dir, "ship.mod");
    const Json& m = mod.json;
    EXPECT_EQ(m["format"], "mod");
    EXPECT_EQ(m["radius"], 20);
    EXPECT_EQ(m["meshCount"], 1);
    ASSERT_EQ(m["meshes"].size(), 1u);
    expectExampleShipsPolygons(m["meshes"][0]);
    // The points of the mesh, those that no polygon uses too.
    EXPECT_EQ(m["meshes"][0]["bounds"], Json::parse(R"({"min":[-1.2,-0.5,-4],"max":[1.2,0.9,4]})"));
    EXPECT_EQ(m["materials"][1], Json({{"number", 2},
                                       {"type", 5},
                                       {"smooth", false},
                                       {"textured", true},
                                       {"colour", "#8B6B45"},
                                       {"texture", "deck"},
                                       {"textureFile", nullptr},
                                       {"selfIlluminationFile", nullptr}}));
    std::vector<std::string> strings;
    for (const Json& s : m["strings"])
        strings.push_back(s["text"]);
    EXPECT_EQ(strings, (std::vector<std::string>{"hull", "deck", "engine", "HardPoint5", "b1", "KW",
                                                 "_1_1pivot"}));
    const Json& t = m["taggedPoints"];
    EXPECT_EQ(t["hardpoints"],
              Json::parse(R"([{"name":"HardPoint5","position":[0,0.9,0],"number":5}])"));
    EXPECT_EQ(t["damagePoints"],
              Json::parse(R"([{"name":"b1","position":[1.2,0,-2],"quadrant":2,"number":1}])"));
    EXPECT_EQ(
        t["pivots"],
        Json::parse(R"([{"name":"KW","position":[0,0.6,3.5],"designation":"KW","number":1}])"));
    EXPECT_NE(mod.text.find("  damage point 1 of shield quadrant 2: b1 at 1.2, 0, -2\n"),
              std::string::npos)
        << mod.text;
    expectSameFigures(m, mod.text);
}

// One ship's tagged points where info, the OBJ's comments and the glTF's nodes give them: in
// the mesh's coordinates, each as one of them says, a zero never as -0. The .lwo's own are
// LightWave's, z the other way, as info says of it.
TEST(Info, PositionsWhereTheExportsHaveThem) {
    TempDir dir;
    ASSERT_TRUE(createExampleMod(dir));
    for (const char* format : {"obj", "gltf"})
        ASSERT_EQ(RunCommand(dir, {"export", "--format", format, "ship.mod"}).status, 0) << format;

    using Point = std::array<float, 3>; // as the files hold them
    auto sorted = [](std::vector<Point> points) {
        std::sort(points.begin(), points.end());
        return points;
    };
    const Info mod = info(dir, "ship.mod");
    std::vector<Point> shown;
    for (const auto& [kind, list] : mod.json["taggedPoints"].items())
        for (const Json& p : list)
            shown.push_back(p["position"].get<Point>());
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(mod.json["coordinates"], "mesh");
    EXPECT_NE(mod.text.find("Positions are in the mesh's coordinates (as OBJ, glTF and render "
                            "show them).\n"),
              std::string::npos)
        << mod.text;
    EXPECT_NE(mod.text.find("  hardpoint 5: HardPoint5 at 0, 0.9, 0\n"), std::string::npos)
        << mod.text;
    EXPECT_NE(mod.text.find("  pivot 1 of designation KW: KW at 0, 0.6, 3.5\n"), std::string::npos)
        << mod.text;
    for (const std::string& form : {mod.text, mod.json.dump()})
        EXPECT_FALSE(std::regex_search(form, std::regex("-0([^.0-9]|$)"))) << form;

    const Bytes objBytes = dir.read("ship1.obj");
    const std::string obj(objBytes.begin(), objBytes.end());
    std::vector<Point> commented;
    const std::regex comment("#   \\S+ at (\\S+) (\\S+) (\\S+),");
    for (auto m = std::sregex_iterator(obj.begin(), obj.end(), comment);
         m != std::sregex_iterator(); ++m)
        commented.push_back({std::stof((*m)[1]), std::stof((*m)[2]), std::stof((*m)[3])});
    EXPECT_EQ(sorted(commented), sorted(shown)) << obj;

    const Bytes gltf = dir.read("ship1.gltf");
    std::vector<Point> nodes;
    const Json doc = Json::parse(gltf.begin(), gltf.end());
    for (const Json& node : doc["nodes"])
        if (node.contains("translation")) nodes.push_back(node["translation"].get<Point>());
    EXPECT_EQ(sorted(nodes), sorted(shown));

    const Info lwo = info(dir, "ship.lwo");
    EXPECT_EQ(lwo.json["coordinates"], "lightwave");
    EXPECT_NE(lwo.text.find("Positions are in LightWave's coordinates"), std::string::npos)
        << lwo.text;
    for (const char* object : {"ship1.obj", "ship1.gltf"})
        EXPECT_EQ(info(dir, object).json["coordinates"], "mesh") << object;
}

TEST(Info, EveryKindOfTaggedPoint) {
    TempDir dir;
    dir.write("ship.lwo", withUnused(7));
    dir.write(
        "tags.txt",
        text(
            "3 hardpoint 12\n4 damage 6\n5 pivot XYZ 9\n6 damage 6\n8 pivot A 2\n9 hardpoint 1\n"));
    ASSERT_EQ(
        RunCommand(dir, {"create", "--radius", "0.1", "--tags", "tags.txt", "ship.lwo"}).status, 0);
    Info mod = info(dir, "ship.mod");
    const Json& t = mod.json["taggedPoints"];
    EXPECT_EQ(mod.json["radius"], 0.1);
    EXPECT_EQ(t["hardpoints"],
              Json::parse(R"([{"name":"HardPoint12","position":[0,2.5,0],"number":12},)"
                          R"({"name":"HardPoint1","position":[6,2.5,6],"number":1}])"));
    EXPECT_EQ(t["damagePoints"],
              Json::parse(R"([{"name":"f1","position":[1,2.5,1],"quadrant":6,"number":1},)"
                          R"({"name":"f2","position":[3,2.5,3],"quadrant":6,"number":2}])"));
    EXPECT_EQ(t["pivots"],
              Json::parse(
                  R"([{"name":"XYZ_1_9pivot","position":[2,2.5,2],"designation":"XYZ","number":9},)"
                  R"({"name":"A","position":[5,2.5,5],"designation":"A","number":2}])"));
    EXPECT_EQ(t["unnamed"], Json::parse(R"([{"position":[4,2.5,4]}])"));
    EXPECT_EQ(t["others"], Json::array());
    expectSameFigures(mod.json, mod.text);
}

// Tagged points whose coordinates are not finite, or lie at the float's ends: info gives a
// coordinate that is not finite as text in both forms, every other one as its shortest
// decimal; check takes them (PNTS is not checked for that), and render marks only the points
// it can place.
TEST(Info, TaggedPointsBeyondTheFloatsRange) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN(),
                    kInf = std::numeric_limits<float>::infinity(),
                    kMost = std::numeric_limits<float>::max();
    TempDir dir;
    ModSpec layout;
    layout.meshes = {FanMesh(4)};
    layout.strings = {"HardPoint1", "HardPoint2", "HardPoint3", "HardPoint4"};
    layout.tags = {{{kNaN, 0, 0}, PoolOffset(layout, 0)},
                   {{kInf, -kInf, 0}, PoolOffset(layout, 1)},
                   {{kMost, -0.0f, 0.1f}, PoolOffset(layout, 2)},
                   {{1, 2, 3}, PoolOffset(layout, 3)}};
    dir.write("far.mod", BuildMod(layout));
    Info mod = info(dir, "far.mod");
    for (const char* line :
         {"  hardpoint 1: HardPoint1 at nan, 0, 0\n", "  hardpoint 2: HardPoint2 at inf, -inf, 0\n",
          "  hardpoint 3: HardPoint3 at 3.4028235e+38, 0, -0.1\n",
          "  hardpoint 4: HardPoint4 at 1, 2, -3\n"})
        EXPECT_NE(mod.text.find(line), std::string::npos) << line << mod.text;
    const Json& points = mod.json["taggedPoints"]["hardpoints"];
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0]["position"], Json::parse(R"(["nan",0.0,0.0])"));
    EXPECT_EQ(points[1]["position"], Json::parse(R"(["inf","-inf",0.0])"));
    const Json& far = points[2]["position"];
    EXPECT_EQ(far[0].get<double>(), 3.4028235e38);
    // A negated zero is 0 in both forms.
    EXPECT_TRUE(far[1].is_number_float() && !std::signbit(far[1].get<double>())) << far;
    EXPECT_EQ(far[2].get<double>(), -0.1);
    EXPECT_EQ(mod.text.find("-0,"), std::string::npos) << mod.text;
    EXPECT_EQ(mod.text.find("-0\n"), std::string::npos) << mod.text;

    EXPECT_EQ(RunCommand(dir, {"check", "far.mod"}).status, 0);
    RunResult r = RunCommand(dir, {"render", "far.mod"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes picture = dir.read("far.svg");
    const std::string svg(picture.begin(), picture.end());
    EXPECT_NE(svg.find(">HardPoint4<"), std::string::npos);
    for (const char* unplaced : {"HardPoint1", "HardPoint2", "HardPoint3"})
        EXPECT_EQ(svg.find(unplaced), std::string::npos) << unplaced;
}

// Names that only look like tags. info sorts a name by the bytes the .mod holds, the glTF
// export by the name the point's node gets: the two part over a pivot's name that is not
// filled to twelve bytes and over a designation with a control character.
TEST(Info, NamesThatOnlyLookLikeTags) {
    ModSpec layout;
    layout.meshes = {FanMesh(4)};
    layout.strings = {"HardPoint05", "HardPoint5", "KW_1_1pivot", "\x01KW_1_2pivot"};
    for (std::size_t k = 0; k < layout.strings.size(); ++k)
        layout.tags.push_back({{float(7 + k), 0, 0}, PoolOffset(layout, k)});
    TempDir dir;
    dir.write("ship.mod", BuildMod(layout));
    const Json t = info(dir, "ship.mod").json["taggedPoints"];
    auto names = [&](const char* kind) {
        std::vector<std::string> list;
        for (const Json& p : t[kind])
            list.push_back(p["name"]);
        return list;
    };
    EXPECT_EQ(names("hardpoints"), std::vector<std::string>{"HardPoint5"});
    EXPECT_EQ(names("others"), (std::vector<std::string>{"HardPoint05", "KW_1_1pivot"}));
    ASSERT_EQ(t["pivots"].size(), 1u);
    EXPECT_EQ(t["pivots"][0]["designation"], "\x01KW");

    RunResult r = RunCommand(dir, {"export", "--format", "gltf", "ship.mod"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes gltf = dir.read("ship1.gltf");
    const Json nodes = Json::parse(gltf.begin(), gltf.end())["nodes"];
    ASSERT_EQ(nodes.size(), 5u);
    std::vector<std::string> kinds;
    for (std::size_t k = 1; k < nodes.size(); ++k)
        kinds.push_back(nodes[k]["extras"]["keelwright"]["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"other", "hardpoint", "pivot", "other"}));
}

TEST(Info, AnObjectAsTheOBJReadingTakesIt) {
    TempDir dir;
    ASSERT_TRUE(createExampleMod(dir));
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "ship.mod"}).status, 0);

    Info obj = info(dir, "ship1.obj");
    const Json& o = obj.json;
    EXPECT_EQ(o["format"], "obj");
    expectExampleShipsPolygons(o);
    EXPECT_EQ(o["libraries"], Json::array({"ship1.mtl"})); // as opened, beside the OBJ
    ASSERT_EQ(o["surfaces"].size(), 3u);
    EXPECT_EQ(o["surfaces"][0], Json({{"number", 1},
                                      {"name", "1_hull"},
                                      {"defined", true},
                                      {"colour", "#9AA4B0"},
                                      {"smooth", true},
                                      {"image", "hull"},
                                      {"textureFile", nullptr},
                                      {"selfIlluminationFile", nullptr},
                                      {"faces", 6}}));
    EXPECT_EQ(o["textureCoordinates"], true);
    // The OBJ holds the .mod's points: z is the LightWave object's, negated.
    EXPECT_EQ(
        o["unusedPoints"],
        Json::parse(R"([{"index":10,"position":[0,0.9,0]},{"index":11,"position":[1.2,0,-2]},)"
                    R"({"index":12,"position":[0,0.6,3.5]}])"));
    EXPECT_EQ(o["bounds"], Json::parse(R"({"min":[-1.2,-0.5,-4],"max":[1.2,0.9,4]})"));
    EXPECT_EQ(o["notes"], Json::array());
    expectSameFigures(o, obj.text);

    // Without its library the materials are white, and notes say why; check finds nothing
    // wrong with the file.
    dir.makeFolder("alone");
    dir.write("alone/ship1.obj", dir.read("ship1.obj"));
    RunResult t = RunCommand(dir, {"info", "alone/ship1.obj"});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_NE(
        t.out.find("  3: 3_engine, colour #FFFFFF, smooth, 1 polygon, in no material library\n"),
        std::string::npos)
        << t.out;
    EXPECT_NE(
        t.out.find(
            "Notes: 4\n  alone/ship1.obj: line 8: the material library ship1.mtl could not be opened; its "
            "materials are white and untextured.\n  alone/ship1.obj: the material 1_hull is in no "
            "material library; it is white and untextured.\n"),
        std::string::npos)
        << t.out;
    RunResult check = RunCommand(dir, {"check", "alone/ship1.obj"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out + check.err, "");
}

// ---- names -----------------------------------------------------------------------------------

// A name from a file's content as info and check show it: in text, UTF-8 as it is and
// control characters and bytes that are not UTF-8 as \xNN; in JSON, the name's text, with
// U+FFFD for each byte that is not UTF-8 and all its bytes in hex beside it.
struct Name {
    const char* what;
    std::string bytes; // as the file holds it
    std::string shown; // in text
    std::string json;  // the JSON string's text
    std::string hex;   // the member KEYHex beside it; empty when there is none
};
const std::string kReplaced = "\xEF\xBF\xBD"; // U+FFFD
const Name kNames[] = {
    {"Ascii", "hull", "hull", "hull", ""},
    {"Latin", "J\xC3\xBCrgen", "J\xC3\xBCrgen", "J\xC3\xBCrgen", ""},
    {"Cjk", "\xE8\x88\xB9\xE4\xBD\x93", "\xE8\x88\xB9\xE4\xBD\x93", "\xE8\x88\xB9\xE4\xBD\x93", ""},
    {"FourBytes", "\xF0\x9F\x9A\xA2", "\xF0\x9F\x9A\xA2", "\xF0\x9F\x9A\xA2", ""},
    {"ControlCharacter", "a\x01z", "a\\x01z", "a\x01z", ""},
    {"Escape", "a\x1B[2Jb", "a\\x1B[2Jb", "a\x1B[2Jb", ""},
    {"C1Control", "a\xC2\x9Bz", "a\\xC2\\x9Bz", "a\xC2\x9Bz", ""},
    {"InvalidByte", "x\xFFy", "x\\xFFy", "x" + kReplaced + "y", "78FF79"},
    {"Latin1", "J\xFCrgen", "J\\xFCrgen", "J" + kReplaced + "rgen", "4AFC7267656E"},
    {"Overlong", "a\xC0\xAF", "a\\xC0\\xAF", "a" + kReplaced + kReplaced, "61C0AF"},
    {"Truncated", "ab\xE8\x88", "ab\\xE8\\x88", "ab" + kReplaced + kReplaced, "6162E888"},
    {"Surrogate", "a\xED\xA0\x80", "a\\xED\\xA0\\x80", "a" + kReplaced + kReplaced + kReplaced,
     "61EDA080"},
    {"BeyondUnicode", "a\xF4\x90\x80\x80", "a\\xF4\\x90\\x80\\x80",
     "a" + kReplaced + kReplaced + kReplaced + kReplaced, "61F4908080"},
};

void expectJsonName(const Json& object, const std::string& key, const Name& name) {
    EXPECT_EQ(object[key], name.json) << key;
    if (name.hex.empty())
        EXPECT_FALSE(object.contains(key + "Hex")) << object.dump();
    else
        EXPECT_EQ(object[key + "Hex"], name.hex) << key;
}

// An OBJ names its material in usemtl and in its library, and the texture in map_Kd.
TEST(Info, NamesOfAnObjInTextAndJson) {
    for (const Name& name : kNames) {
        SCOPED_TRACE(name.what);
        TempDir dir;
        dir.write("ship.obj", text("mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl " + name.bytes +
                                   "\nf 1 2 3\n"));
        dir.write("m.mtl",
                  text("newmtl " + name.bytes + "\nKd 1 0 0\nmap_Kd " + name.bytes + ".tga\n"));
        Info found = info(dir, "ship.obj");
        EXPECT_NE(found.text.find("  1: " + name.shown + ", colour #FF0000, flat, image " +
                                  name.shown + ", 1 polygon\n"),
                  std::string::npos)
            << found.text;
        const Json& surface = found.json["surfaces"][0];
        expectJsonName(surface, "name", name);
        expectJsonName(surface, "image", name);
    }
}

// A .mod's string pool holds the texture's name and a tagged point's; two points of one name
// make check warn, naming it.
TEST(Info, NamesOfAModInTextJsonAndCheck) {
    for (const Name& name : kNames) {
        SCOPED_TRACE(name.what);
        ModSpec layout;
        layout.meshes = {FanMesh(5)}; // large enough that the points lie near it
        layout.strings = {name.bytes};
        layout.materials[0].textureRef = PoolOffset(layout, 0);
        layout.tags = {{{7, 0, 0}, PoolOffset(layout, 0)}, {{8, 0, 0}, PoolOffset(layout, 0)}};
        TempDir dir;
        dir.write("ship.mod", BuildMod(layout));
        // The one line of the warning, at the second point's name reference.
        auto warned = [&](const std::string& said) {
            EXPECT_TRUE(said.starts_with("ship.mod: warning: byte ")) << said;
            EXPECT_TRUE(said.ends_with(": PNTS point 2: the name " + name.shown +
                                       " is also that of PNTS point 1\n") &&
                        std::count(said.begin(), said.end(), '\n') == 1)
                << said;
        };

        RunResult t = RunCommand(dir, {"info", "ship.mod"});
        EXPECT_EQ(t.status, 0) << t.err;
        warned(t.err);
        for (const std::string& line :
             {", texture " + name.shown + "\n", "  1: " + name.shown + "\n",
              "  named " + name.shown + " at 7, 0, 0\n",
              "    texture " + name.shown + ": no file found beside ship.mod\n"})
            EXPECT_NE(t.out.find(line), std::string::npos) << line << "\n" << t.out;

        RunResult j = RunCommand(dir, {"info", "--json", "ship.mod"});
        EXPECT_EQ(j.status, 0) << j.err;
        const Json facts = Json::parse(j.out);
        expectJsonName(facts["materials"][0], "texture", name);
        expectJsonName(facts["strings"][0], "text", name);
        ASSERT_EQ(facts["taggedPoints"]["others"].size(), 2u);
        for (const Json& point : facts["taggedPoints"]["others"])
            expectJsonName(point, "name", name);

        RunResult c = RunCommand(dir, {"check", "ship.mod"});
        EXPECT_EQ(c.status, 0) << c.out;
        // Check warns of the texture too, which info's line shows.
        const std::string said = c.out + c.err;
        const std::string missing = ": MATS material 1: texture " + name.shown +
                                    ": no file found beside ship.mod (" + name.shown +
                                    " with .bmp, .tga or .png, in any letter case)\n";
        EXPECT_NE(said.find(missing), std::string::npos) << said;
        warned(withoutLines(said, missing));
    }
}

// ---- help ----------------------------------------------------------------------------------

TEST(Examine, HelpNamesTheFileAndTheOptions) {
    TempDir dir;
    RunResult info = RunCommand(dir, {"help", "info"});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("Usage: keelwright info [OPTIONS] FILE"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("--json"), std::string::npos);
    EXPECT_EQ(RunCommand(dir, {"info", "--help"}).out, info.out);
    RunResult check = RunCommand(dir, {"help", "check"});
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.out.find("Usage: keelwright check [OPTIONS] FILE"), std::string::npos)
        << check.out;
}

// A file cut short still shows what it holds up to the cut, and says where the walk stopped.
TEST(Info, ShowsWhatACutFileHolds) {
    TempDir dir;
    dir.write("short.mod", text("MDLS"));
    RunResult r = RunCommand(dir, {"info", "--json", "short.mod"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Json::parse(r.out)["size"], 4);
    EXPECT_EQ(
        r.err,
        "short.mod: error: byte 0: MDLS header: the file has 4 bytes, too few for the 44-byte "
        "header; the walk "
        "stops here\n");
}

// ---- check -----------------------------------------------------------------------------------

// Its textures are the empty string at offset 0: the builder's pool holds nothing else.
Bytes threeMeshMod() {
    // Three meshes, so that an export gives fleet1 to fleet3, and two materials, so that
    // --one-surface has something to merge.
    ModSpec layout;
    layout.materials = {{3, {1, 2, 3, 0}, 0}, {5, {4, 5, 6, 0}, 0}};
    layout.meshes = {FanMesh(4, 0.0f, 0), FanMesh(5, 1.0f, 1), CubeMesh(1)};
    return BuildMod(layout);
}

TEST(Check, SilentOnWhatTheProgramsWrite) {
    TempDir dir;
    dir.write("ship.lwo", exampleShip());
    dir.write("tags.txt", text("10 hardpoint 5\n11 damage 2\n12 pivot KW 1\n"));
    dir.write("few tags.txt", text("3 pivot AB 4\n5 damage 1\n"));
    dir.write("fleet.mod", threeMeshMod());
    dir.write("few.lwo", withUnused(3));
    dir.write(
        "plain.lwo",
        LwoBuilder().points(CubePoints()).surfaces({"a", "b"}).polygons(CubeQuads()).finish());
    std::vector<Point> pts = CubePoints();
    pts.push_back({0, 2, 0});
    LwoBuilder early;
    early.points(pts).surfaces({"hull", "deck"}).polygons(CubeQuads());
    early.surf("hull", {1, 2, 3, 0}, 1).surf("deck", {4, 5, 6, 0}, 5);
    dir.write("early.lwo", early.finish());
    const std::vector<std::vector<std::string>> commands = {
        {"create", "--radius", "20", "--tags", "tags.txt", "ship.lwo"},
        {"export", "ship.mod"},
        {"import", "ship1.lwo", "ship.mod"},
        {"export", "--one-surface", "fleet.mod"},
        {"create", "--radius", "5", "--tags", "few tags.txt", "-o", "few.mod", "few.lwo"},
        // Surfaces without a description: the first gets the default texture reference 1,
        // which lands in the padding of a pool of one byte.
        {"create", "--radius", "100", "plain.lwo"},
        {"export", "--format", "obj", "-o", "obj", "ship.mod"},
        {"export", "--format", "obj", "--one-surface", "-o", "obj", "fleet.mod"},
        {"create", "--radius", "20", "--tags", "tags.txt", "-o", "obj/ship.mod", "obj/ship1.obj"},
        {"import", "obj/ship1.obj", "obj/ship.mod"},
    };
    dir.makeFolder("obj");
    for (const auto& args : commands)
        ASSERT_EQ(RunCommand(dir, args).status, 0) << args[0] << " " << args.back();
    ASSERT_EQ(RunProgram(Program::Early, dir, "1\nearly\n50\n2\nearly\n4\n").status, 1);
    std::vector<std::string> checked;
    for (const auto& [name, bytes] : dir.tree()) {
        if (name.ends_with(".txt") || name.ends_with(".mtl")) continue;
        RunResult r = RunCommand(dir, {"check", name});
        EXPECT_EQ(r.status, 0) << name;
        // No texture files lie beside them: check warns of each, and of nothing else.
        EXPECT_EQ(r.out + withoutLines(r.err, ": no file found beside "), "") << name;
        checked.push_back(name);
    }
    // What the commands and the earlier edition's menu wrote, and their inputs.
    EXPECT_EQ(checked, (std::vector<std::string>{
                           "early.lwo", "early.mod", "early1.lwo", "few.lwo", "few.mod",
                           "fleet.mod", "fleet1.lwo", "fleet2.lwo", "fleet3.lwo", "obj/fleet1.obj",
                           "obj/fleet2.obj", "obj/fleet3.obj", "obj/ship.mod", "obj/ship1.obj",
                           "plain.lwo", "plain.mod", "ship.lwo", "ship.mod", "ship1.lwo"}));
}

struct Damaged {
    const char* name;
    std::string file;
    Bytes bytes;
    std::string lines;    // what check prints
    // Left empty, no library is written.
    std::string mtl = ""; // i.mtl beside the file
};

Bytes patched(Bytes b, std::size_t at, std::initializer_list<int> values) {
    for (int v : values)
        b.at(at++) = std::uint8_t(v);
    return b;
}

// A texture reference into the zero padding after the string pool reads as the empty
// string: check, render and every export take it alike (a material without a texture), and
// refuse alike a reference past the padding. The writer itself refers there for a surface
// without a description.
TEST(Check, AReferenceIntoThePoolPaddingIsOneRuleForCheckRenderAndEveryExport) {
    auto textured = [](std::vector<std::string> strings, std::uint32_t ref) {
        ModSpec layout;
        layout.materials = {{3, {1, 2, 3, 0}, ref}};
        layout.strings = std::move(strings);
        layout.meshes = {CubeMesh(0)};
        return BuildMod(layout);
    };
    const Bytes created = [] {
        TempDir dir;
        std::vector<LwoPoly> quads = CubeQuads();
        for (LwoPoly& q : quads)
            q.surface = 1;
        dir.write("plain.lwo",
                  LwoBuilder().points(CubePoints()).surfaces({"a"}).polygons(quads).finish());
        EXPECT_EQ(RunCommand(dir, {"create", "--radius", "5", "plain.lwo"}).status, 0);
        Bytes mod = dir.read("plain.mod");
        const std::size_t mats = findTag(mod, "MATS");
        EXPECT_EQ(u32le(mod, findTag(mod, "STRS") + 4), 1u); // the empty string alone
        EXPECT_EQ(u32le(mod, mats + 8) % 2, 1u);             // a textured type, 3 or 5
        EXPECT_EQ(u32le(mod, mats + 8 + 24), 1u);
        return mod;
    }();
    const struct {
        const char* what;
        Bytes mod;
        bool accepted;
    } cases[] = {
        {"the writer's reference 1 into a pool of one byte", created, true},
        {"the first byte of three of padding", textured({}, 1), true},
        {"the last byte of three of padding", textured({}, 3), true},
        {"just past the padding", textured({}, 4), false},
        {"the last byte of two of padding after a name", textured({"hull"}, 7), true},
        {"just past those two", textured({"hull"}, 8), false},
        {"a pool of four bytes, which has no padding", textured({"ab"}, 4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("ship.mod", c.mod);
        const int status = c.accepted ? 0 : 1;
        EXPECT_EQ(RunCommand(dir, {"check", "ship.mod"}).status, status);
        EXPECT_EQ(RunCommand(dir, {"render", "ship.mod"}).status, status);
        for (const char* format : {"lwo", "obj", "gltf", "glb"}) {
            RunResult r = RunCommand(dir, {"export", "--format", format, "ship.mod"});
            EXPECT_EQ(r.status, status) << format << ": " << r.err;
        }
        if (c.accepted) {
            const Bytes mtl = dir.read("ship1.mtl");
            EXPECT_EQ(std::string(mtl.begin(), mtl.end()).find("map_Kd"), std::string::npos);
        }
    }
}

TEST(Check, NamesEveryProblem) {
    ModSpec one;
    one.materials[0].textureRef = 0;
    one.meshes = {FanMesh(4)};
    const Bytes mod = BuildMod(one);
    const std::size_t mats = findTag(mod, "MATS"), poly = findTag(mod, "POLY");
    ModSpec two = one;
    two.meshCount = 2;
    two.materials[0].type = 7;
    two.materials[0].textureRef = 40;
    two.meshes[0].polys[1].corners[2] = 9;
    two.meshes[0].polys[0].material = 3;
    const Bytes lwo = EveryChunkLwo();
    const std::size_t pols = findTag(lwo, "POLS"), uvcv = findTag(lwo, "UVCV");
    // A chunk of odd size, followed by its pad byte as it should be.
    ByteWriter odd;
    odd.tag("FORM").u32be(0).tag("LWOB").tag("PNTS").u32be(12).zeros(12);
    odd.tag("ABCD").u32be(3).raw(bytesOf({1, 2, 3, 0})).tag("SRFS").u32be(2).raw(LwoName("a"));
    odd.patch32be(4, std::uint32_t(odd.size() - 8));
    const Damaged cases[] = {
        {"TotalSize", "a.mod", patched(mod, 4, {0xE7, 3, 0, 0}),
         "a.mod: byte 4: MDLS header: total size 999, but " + std::to_string(mod.size() - 8) +
             " bytes follow it\n"},
        {"EveryReferenceAndCount", "b.mod", BuildMod(two),
         "b.mod: byte 16: MDLS header: mesh count 2, but the file holds 1 MOD0 sections\n"
         "b.mod: byte " +
             std::to_string(mats + 8) +
             ": MATS material 1: unknown material type 7\n"
             "b.mod: byte " +
             std::to_string(mats + 32) +
             ": MATS material 1: string reference 40 lies outside the pool of 1 bytes\n"
             "b.mod: byte " +
             std::to_string(poly + 12) +
             ": MOD0 1 POLY 1: material 3, but MATS holds 1\n"
             "b.mod: byte " +
             std::to_string(poly + 112 + 28 + 28 * 2) +
             ": MOD0 1 POLY 2 corner 3: point 9, but the mesh has 4 points\n"},
        // A wrong size leads the walk into the middle of a record: it reads on by the sizes
        // it meets until one leaves the file.
        {"SectionSize", "c.mod", patched(mod, mats + 4, {27}),
         "c.mod: byte 16: MDLS header: mesh count 1, but the file holds 0 MOD0 sections\n"
         "c.mod: byte 44: PNTS section: the file has none\n"
         "c.mod: byte " +
             std::to_string(mats + 4) +
             ": MATS section: size 27 is not a multiple of 28\n"
             "c.mod: byte " +
             std::to_string(mats + 35) +
             ": section: unknown tag '\\x00PNT', passed over by its size\n"
             "c.mod: byte 182: section: unknown tag '\\x00\\x00\\x00\\x00', passed over by its size\n"
             "c.mod: byte 190: section: unknown tag '\\x00\\x00\\x00\\x00', passed over by its size\n"
             "c.mod: byte 198: section: unknown tag '\\x00\\x00\\x00\\x00', passed over by its size\n"
             "c.mod: byte 210: \\x80?\\x00\\x00 section: size 16256, but only 182 bytes follow; the walk stops at the end "
             "of the file\n"},
        {"PolygonSize", "d.mod", patched(mod, poly + 4, {0}),
         "d.mod: byte " + std::to_string(poly + 4) +
             ": MOD0 1 POLY 1: size 0, but 3 corners take 104 bytes\n"},
        {"FormSizeAndPolygons", "e.lwo", patched(patched(lwo, 7, {0}), pols + 8 + 2, {0, 30}),
         "e.lwo: byte 4: FORM header: size " + std::to_string(u32be(lwo, 4) & ~0xFFu) + ", but " +
             std::to_string(lwo.size() - 8) +
             " bytes follow it\n"
             "e.lwo: byte " +
             std::to_string(pols + 10) + ": POLS polygon 1: point 30, but the file has 9 points\n"},
        {"UVRecordBeyondThePolygons", "f.lwo", patched(lwo, uvcv + 8 + 2, {0, 6}),
         "f.lwo: byte " + std::to_string(uvcv + 10) +
             ": UVCV record 1: polygon 6, but the file has 6\n"},
        {"OddChunkAndNoPolygons", "g.lwo", odd.b,
         "g.lwo: byte 12: POLS chunk: the file has none\n"
         "g.lwo: byte 36: ABCD chunk: odd size 3; chunks keep an even length\n"},
        {"CutShort", "h.lwo", slice(lwo, 0, pols + 12),
         "h.lwo: byte 4: FORM header: size " + std::to_string(u32be(lwo, 4)) + ", but " +
             std::to_string(pols + 4) +
             " bytes follow it\n"
             "h.lwo: byte " +
             std::to_string(pols + 4) + ": POLS chunk: size " +
             std::to_string(u32be(lwo, pols + 4)) +
             ", but only 4 bytes follow; the walk stops at the end of the file\n"
             "h.lwo: byte " +
             std::to_string(pols + 8) +
             ": POLS polygon 1: runs past the end of the chunk; its walk stops here\n"},
        // The OBJ's problems by their lines, then those of its library.
        {"ObjAndItsLibrary", "i.obj",
         text("mtllib i.mtl\nv 1 2 x\nv 0 0 0\nv 1 0 0\nusemtl m\nf 1 2 3\nf 1 2 9\ns never\n"),
         "i.obj: byte 13: line 2: v takes numbers; 'x' is not a number a float holds.\n"
         "i.obj: byte 54: line 7: the face uses point 9, but the file has 3 points.\n"
         "i.obj: byte 62: line 8: s takes a smoothing group number or off; 'never' is neither.\n"
         "i.mtl: byte 9: line 2: Kd takes 3 numbers; the line has 2.\n"
         "i.mtl: byte 16: line 3: the texture C:\\maps\\verylongname.tga has the name verylongname of 12 characters; "
         "at most 8 fit.\n",
         "newmtl m\nKd 1 1\nmap_Kd C:\\maps\\verylongname.tga\n"},
        {"ObjBeyondAModel", "j.obj", text([] {
             std::string many = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
             for (int m = 0; m <= 50; ++m)
                 many += "usemtl m" + std::to_string(m) + "\nf 1 2 3\n";
             return many;
         }()),
         "j.obj: the whole file: 51 materials are used; a model holds at most 50.\n"},
        // A byte-order mark is passed over; numbers are finite, references told as written.
        {"ObjNumbers", "k.obj",
         text("\xEF\xBB\xBFv nan 0 0\nv 0 1e39 0\nv 0 0 0\nf 1 2 4294967299\n"),
         "k.obj: byte 3: line 1: v takes finite numbers; 'nan' is not one.\n"
         "k.obj: byte 13: line 2: v takes numbers; '1e39' is not a number a float holds.\n"
         "k.obj: byte 32: line 4: the face uses point 4294967299, but the file has 3 points.\n"},
        {"ObjOfNoModel", "l.obj", bytesOf({0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, '\n'}),
         "l.obj: the whole file: the file has no point (v line) and no face (f line), and bytes that no text holds; "
         "it is not an OBJ file.\n"},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write(c.file, c.bytes);
        if (!c.mtl.empty()) dir.write("i.mtl", text(c.mtl));
        RunResult r = RunCommand(dir, {"check", c.file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.lines);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.read(c.file), c.bytes);
    }
}

// A file of broken items holds the first 10000 in memory and counts the others.
TEST(Check, ListsTenThousandProblemsAndCountsTheRest) {
    ModSpec layout;
    layout.meshes = {FanMesh(4)};
    // One polygon with 10050 corners gives 10050 problems, 50 more than are listed.
    layout.meshes[0].polys[0].corners.assign(10050, 9); // every corner beyond the 4 points
    TempDir dir;
    dir.write("many.mod", BuildMod(layout));
    RunResult r = RunCommand(dir, {"check", "many.mod"});
    EXPECT_EQ(r.status, 1);
    // 10000 problems and the closing line that counts the others.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 10001);
    // The closing line gives the size of the file as its byte, the place where the walk ended.
    EXPECT_TRUE(r.out.ends_with("many.mod: byte " + std::to_string(dir.read("many.mod").size()) +
                                ": the walk: 50 more problems, not listed\n"))
        << r.out.substr(r.out.size() - 200);
}

// ---- textures ------------------------------------------------------------------------------

// A .mod of one mesh whose materials name these textures, a material each.
Bytes modNaming(const std::vector<std::string>& textures) {
    ModSpec layout;
    layout.meshes = {FanMesh(4)};
    layout.strings = textures;
    layout.materials.clear();
    for (std::size_t k = 0; k < textures.size(); ++k)
        layout.materials.push_back({3, {0x80, 0x40, 0x20, 0}, PoolOffset(layout, k)});
    return BuildMod(layout);
}

// The byte of material k's texture reference (from 0), where check's warnings point.
std::string referenceByte(const Bytes& mod, std::size_t k) {
    const std::string bytes(mod.begin(), mod.end());
    return std::to_string(bytes.find("MATS") + 8 + 28 * k + 24);
}

// Writes each file (folders made as needed).
void writeFiles(const TempDir& dir, const std::vector<std::pair<std::string, Bytes>>& files) {
    for (const auto& [name, bytes] : files) {
        if (name.find('/') != std::string::npos) dir.makeFolder(name.substr(0, name.rfind('/')));
        dir.write(name, bytes);
    }
}

// Info names the file found for a material's texture, its format and size, in the .mod's
// folder first and then in each --textures folder; or that none was found, and where.
TEST(Info, TheTextureFilesOfEachMaterial) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> files;
        std::vector<std::string> folders;
        std::string lines;       // under the material
        const char* textureFile; // info --json's, and the self-illumination map's
        const char* glowFile = "null";
    };
    const Picture bmp{4, 3}, tga{5, 2}, png{3, 4};
    const Case cases[] = {
        {"Bmp",
         {{"hull.bmp", Bmp(bmp, 24)}},
         {},
         "    texture hull: hull.bmp, BMP, 4 x 3\n",
         R"({"path":"hull.bmp","format":"BMP","width":4,"height":3,"unreadable":null})"},
        {"Targa",
         {{"hull.tga", Tga(tga, TgaKind::TrueColour, true)}},
         {},
         "    texture hull: hull.tga, Targa, 5 x 2\n",
         R"({"path":"hull.tga","format":"Targa","width":5,"height":2,"unreadable":null})"},
        {"Png",
         {{"hull.png", Png(png)}},
         {},
         "    texture hull: hull.png, PNG, 3 x 4\n",
         R"({"path":"hull.png","format":"PNG","width":3,"height":4,"unreadable":null})"},
        {"AnotherLetterCase",
         {{"HULL.Bmp", Bmp(bmp, 8)}},
         {},
         "    texture hull: HULL.Bmp, BMP, 4 x 3\n",
         R"({"path":"HULL.Bmp","format":"BMP","width":4,"height":3,"unreadable":null})"},
        {"SelfIlluminationMap",
         {{"hull.bmp", Bmp(bmp, 24)}, {"HULLI.TGA", Tga(tga, TgaKind::RunLength)}},
         {},
         "    texture hull: hull.bmp, BMP, 4 x 3\n"
         "    self-illumination map hulli: HULLI.TGA, Targa, 5 x 2\n",
         R"({"path":"hull.bmp","format":"BMP","width":4,"height":3,"unreadable":null})",
         R"({"path":"HULLI.TGA","format":"Targa","width":5,"height":2,"unreadable":null})"},
        {"InATexturesFolder",
         {{"maps/hull.png", Png(png)}},
         {"maps"},
         "    texture hull: maps/hull.png, PNG, 3 x 4\n",
         R"({"path":"maps/hull.png","format":"PNG","width":3,"height":4,"unreadable":null})"},
        // The .mod's own folder, then the folders in the order given: a .png in an earlier
        // folder wins over a .bmp in a later one.
        {"TheModsFolderFirst",
         {{"hull.png", Png(png)}, {"maps/hull.bmp", Bmp(bmp, 24)}},
         {"maps"},
         "    texture hull: hull.png, PNG, 3 x 4\n",
         R"({"path":"hull.png","format":"PNG","width":3,"height":4,"unreadable":null})"},
        {"TheFirstFolderGiven",
         {{"a/hull.png", Png(png)}, {"b/hull.bmp", Bmp(bmp, 24)}},
         {"a", "b"},
         "    texture hull: a/hull.png, PNG, 3 x 4\n",
         R"({"path":"a/hull.png","format":"PNG","width":3,"height":4,"unreadable":null})"},
        {"NotFound",
         {{"a/deck.bmp", Bmp(bmp, 24)}, {"b/hull.jpg", Bytes(16, 0)}},
         {"a", "b"},
         "    texture hull: no file found beside ship.mod or in a, b\n",
         "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("ship.mod", modNaming({"hull"}));
        writeFiles(dir, c.files);
        std::vector<std::string> args = {"info"};
        for (const std::string& folder : c.folders)
            args.insert(args.end(), {"--textures", folder});
        args.push_back("ship.mod");
        const RunResult t = RunCommand(dir, args);
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(t.err, ""); // check warns of a texture not found; info's line says it
        EXPECT_NE(t.out.find(", texture hull\n" + c.lines + "Strings: "), std::string::npos)
            << t.out;
        args.insert(args.begin() + 1, "--json");
        const RunResult j = RunCommand(dir, args);
        ASSERT_EQ(j.status, 0) << j.err;
        const Json facts = Json::parse(j.out);
        std::vector<std::string> folders = {"."};
        folders.insert(folders.end(), c.folders.begin(), c.folders.end());
        EXPECT_EQ(facts["textureFolders"], Json(folders));
        EXPECT_EQ(facts["materials"][0]["textureFile"], Json::parse(c.textureFile));
        EXPECT_EQ(facts["materials"][0]["selfIlluminationFile"], Json::parse(c.glowFile));
    }
}

// Check warns of a texture it cannot find or read and of a name longer than the game takes,
// once for each name, and passes an otherwise sound .mod.
TEST(Check, WarnsOfTheTextures) {
    struct Case {
        const char* what;
        std::vector<std::string> textures;
        std::vector<std::pair<std::string, Bytes>> files;
        std::string warnings; // each "@K" stands for the byte of material K's reference
    };
    const Bytes bmp = Bmp(Picture{}, 24);
    const std::string notFound = " with .bmp, .tga or .png, in any letter case)\n";
    const Case cases[] = {
        {"Found", {"hull", "deck"}, {{"hull.bmp", bmp}, {"Deck.tga", Tga({}, TgaKind::Grey)}}, ""},
        {"NotFoundOnceForTwoMaterials",
         {"hull", "hull"},
         {{"hulli.bmp", bmp}},
         "ship.mod: warning: byte @0: MATS material 1: texture hull: no file found beside "
         "ship.mod (hull" +
             notFound},
        {"Damaged",
         {"hull"},
         {{"hull.bmp", Bytes{'B', 'M', 1, 2, 3}}},
         "ship.mod: warning: byte @0: MATS material 1: texture hull: hull.bmp: the image cannot "
         "be read: "},
        {"TooLong",
         {"hullplate"},
         {{"hullplate.bmp", bmp}},
         "ship.mod: warning: byte @0: MATS material 1: texture name hullplate has 9 characters; "
         "the game takes at most 8\n"},
        {"EightWithASelfIlluminationMap",
         {"hullplat"},
         {{"hullplat.bmp", bmp}, {"hullplati.bmp", bmp}},
         "ship.mod: warning: byte @0: MATS material 1: texture name hullplat has 8 characters; "
         "its self-illumination map's hullplati has 9, and the game takes at most 8\n"},
        {"EightAlone", {"hullplat"}, {{"hullplat.bmp", bmp}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes mod = modNaming(c.textures);
        dir.write("ship.mod", mod);
        writeFiles(dir, c.files);
        std::string expected = c.warnings;
        for (std::size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
            expected.replace(at, 2, referenceByte(mod, std::size_t(expected[at + 1] - '0')));
        const RunResult r = RunCommand(dir, {"check", "ship.mod"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        if (expected.empty() || expected.ends_with('\n'))
            EXPECT_EQ(r.err, expected);
        else // the rest is the image reader's reason
            EXPECT_TRUE(r.err.starts_with(expected) &&
                        std::count(r.err.begin(), r.err.end(), '\n') == 1)
                << r.err;
        EXPECT_EQ(dir.read("ship.mod"), mod);
    }
}

// A texture's name is a file's name in a folder looked in, never a path out of it.
TEST(Check, ATextureNameNamesNoOtherFolder) {
    TempDir dir;
    dir.makeFolder("sub");
    dir.write("sub/ship.mod", modNaming({"../hull", ".."}));
    for (const char* file : {"hull.bmp", "..bmp", "sub/..bmp"})
        dir.write(file, Bmp(Picture{}, 24));
    const RunResult r = RunCommand(dir, {"check", "sub/ship.mod"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    for (const char* name : {"../hull", ".."})
        EXPECT_NE(
            r.err.find(std::string(": texture ") + name + ": no file found beside sub/ship.mod"),
            std::string::npos)
            << r.err;
}

// A .mod that names thousands of textures is looked for as far as the first 256 names (and
// is refused for its materials, more than the game reads).
TEST(Check, LooksForAtMostTheFirst256TextureNames) {
    std::vector<std::string> names;
    for (int k = 0; k < 300; ++k)
        names.push_back("t" + std::to_string(k));
    TempDir dir;
    const Bytes mod = modNaming(names);
    dir.write("ship.mod", mod);
    const RunResult r = RunCommand(dir, {"check", "ship.mod"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(": MATS section: 300 materials; the game reads at most 50\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 257);
    EXPECT_NE(r.err.find("ship.mod: warning: byte " + referenceByte(mod, 256) +
                         ": MATS material 257: more than 256 texture names; the rest are not "
                         "looked for\n"),
              std::string::npos);
    const RunResult i = RunCommand(dir, {"info", "ship.mod"});
    EXPECT_NE(i.out.find("    texture t299: not looked for\n"), std::string::npos);
}

// The jobs' own check before they read or write looks for no texture: a texture missing,
// damaged or named too long for the game never refuses an export or an import.
TEST(Check, TexturesNeverRefuseAJob) {
    TempDir dir;
    dir.write("ship.mod", modNaming({"hullplate", "deck"}));
    dir.write("deck.bmp", Bytes{'B', 'M', 0});
    const RunResult e = RunCommand(dir, {"export", "ship.mod"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.err, "");
    const RunResult i = RunCommand(dir, {"import", "ship1.lwo", "ship.mod"});
    EXPECT_EQ(i.status, 0) << i.err;
    EXPECT_EQ(i.err, "");
}

// Info of an object says, under each surface that names an image, which texture file a .mod
// made of it finds by that name, by the same rules; check of an object warns of none.
TEST(Info, TheTextureFilesOfAnObjectsImages) {
    TempDir dir;
    dir.write("ship.lwo", exampleShip());
    ASSERT_EQ(RunCommand(dir, {"create", "--radius", "20", "ship.lwo"}).status, 0);
    for (const char* format : {"obj", "glb"})
        ASSERT_EQ(RunCommand(dir, {"export", "--format", format, "ship.mod"}).status, 0);
    writeFiles(dir, {{"hull.bmp", Bmp(Picture{}, 24)}, {"maps/DECK.tga", Tga({}, TgaKind::Grey)}});
    for (const std::string file : {"ship.lwo", "ship1.obj", "ship1.glb"}) {
        SCOPED_TRACE(file);
        const RunResult t = RunCommand(dir, {"info", "--textures", "maps", file});
        EXPECT_EQ(t.status, 0) << t.err;
        const std::string lines[] = {"    texture hull: hull.bmp, BMP, 3 x 2\n",
                                     "    texture deck: maps/DECK.tga, Targa, 3 x 2\n",
                                     "    texture engine: no file found beside " + file +
                                         " or in maps\n"};
        for (const std::string& line : lines)
            EXPECT_NE(t.out.find(line), std::string::npos) << line << t.out;
        const RunResult j = RunCommand(dir, {"info", "--json", "--textures", "maps", file});
        ASSERT_EQ(j.status, 0) << j.err;
        const Json facts = Json::parse(j.out);
        EXPECT_EQ(facts["textureFolders"], Json({".", "maps"}));
        EXPECT_EQ(facts["surfaces"][0]["textureFile"]["path"], "hull.bmp");
        EXPECT_EQ(facts["surfaces"][2]["textureFile"], nullptr);
        const RunResult c = RunCommand(dir, {"check", file});
        EXPECT_EQ(c.status, 0);
        EXPECT_EQ(c.out + c.err, "");
    }
}

} // namespace

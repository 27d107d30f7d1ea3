// The round trips through Blender, the modeller modders use: Debian's Blender, run headless
// with its factory settings and its default OBJ importer and exporter. Without Blender the
// tests say so and are skipped, except in CI (CI set), where they fail.
#include "support/builders.h"
#include "support/images.h"
#include "support/run.h"
#include "texture/texture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace kwtest;

namespace {

std::string str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Blender, or the reason there is none.
std::string blender() {
    const char* given = std::getenv("KW_BLENDER");
    return given && *given ? given : FindTool("blender");
}

#define REQUIRE_BLENDER(path)                                                                      \
    const std::string path = blender();                                                            \
    if (path.empty()) {                                                                            \
        const char* ci = std::getenv("CI");                                                        \
        if (ci && *ci) FAIL() << "no Blender found (install Debian's blender, or set KW_BLENDER)"; \
        GTEST_SKIP() << "no Blender found: the Blender round trips are skipped";                   \
    }

// Runs a script of tests/blender with its arguments, in dir; environment holds NAME=VALUE
// settings for Blender, and names to unset as -u NAME.
void runScript(const std::string& blenderPath, const TempDir& dir, const std::string& script,
               const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {}) {
    std::vector<std::string> command;
    if (!environment.empty()) {
        command = {"env"};
        command.insert(command.end(), environment.begin(), environment.end());
    }
    command.insert(command.end(),
                   {blenderPath, "-b", "--factory-startup", "--python-exit-code", "1", "--python",
                    std::string(KW_BLENDER_SCRIPTS) + "/" + script, "--"});
    command.insert(command.end(), args.begin(), args.end());
    RunResult r = RunTool(dir, command, 600);
    ASSERT_EQ(r.status, 0) << script << " failed:\n" << r.out << r.err;
}

Bytes exampleShip() {
    std::ifstream in(KW_EXAMPLE_SHIP, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The v lines of an OBJ as the floats they give, and its faces' corners: point and vt, from 0.
struct Obj {
    std::vector<Point> points;
    std::vector<std::pair<float, float>> uvs;
    std::vector<std::vector<std::pair<int, int>>> faces;
};
Obj readObj(const std::string& s) {
    Obj obj;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "v") {
            std::string x, y, z;
            words >> x >> y >> z;
            obj.points.push_back({std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr),
                                  std::strtof(z.c_str(), nullptr)});
        } else if (keyword == "vt") {
            std::string u, v;
            words >> u >> v;
            obj.uvs.push_back({std::strtof(u.c_str(), nullptr), std::strtof(v.c_str(), nullptr)});
        } else if (keyword == "f") {
            obj.faces.emplace_back();
            for (std::string corner; words >> corner;)
                obj.faces.back().push_back(
                    {std::atoi(corner.c_str()) - 1,
                     std::atoi(corner.substr(corner.find('/') + 1).c_str()) - 1});
        }
    }
    return obj;
}

Point pointAt(const Bytes& mod, std::size_t vtxs, std::size_t i) {
    return {f32le(mod, vtxs + 8 + 12 * i), f32le(mod, vtxs + 12 + 12 * i),
            f32le(mod, vtxs + 16 + 12 * i)};
}

// Everything of the POLY subsections but the normals, which the import recomputes.
Bytes polygonsWithoutNormals(const Bytes& mod) {
    Bytes out;
    for (std::size_t at = findTag(mod, "POLY"); at != std::string::npos;
         at = findTag(mod, "POLY", at + 4)) {
        std::uint32_t corners = u16le(mod, at + 8);
        Bytes head = slice(mod, at, 16);
        out.insert(out.end(), head.begin(), head.end());
        for (std::uint32_t c = 0; c < corners; ++c) {
            std::size_t corner = at + 28 + 28 * c;
            Bytes index = slice(mod, corner, 4), uv = slice(mod, corner + 16, 12);
            out.insert(out.end(), index.begin(), index.end());
            out.insert(out.end(), uv.begin(), uv.end());
        }
    }
    return out;
}

// The example ship goes out as an OBJ, Blender moves two points of its bow, and the OBJ that
// Blender writes comes back into the .mod.
TEST(Blender, EditedShipComesBack) {
    REQUIRE_BLENDER(blenderPath);
    TempDir dir;
    dir.write("ship.lwo", exampleShip());
    dir.write("ship.tags", text("10 hardpoint 5\n11 damage 2\n12 pivot KW 1\n"));
    ASSERT_EQ(
        RunCommand(dir, {"create", "--radius", "20", "--tags", "ship.tags", "ship.lwo"}).status, 0);
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "ship.mod"}).status, 0);
    const Bytes before = dir.read("ship.mod");

    runScript(blenderPath, dir, "move_points.py",
              {"ship1.obj", "edited.obj", "8:0.25,-0.4,-4.5", "9:0,0.625,-4.25"});
    RunResult r = RunCommand(dir, {"import", "edited.obj", "ship.mod"});
    ASSERT_EQ(r.status, 0) << r.err;

    const Bytes after = dir.read("ship.mod");
    const Obj edited = readObj(str(dir.read("edited.obj")));
    EXPECT_EQ(edited.points.size(), 13u)
        << "Blender keeps the tagged points, each held by an edge of length zero";
    const std::size_t vtxs = findTag(before, "VTXS");
    ASSERT_EQ(u32le(before, vtxs + 4), 13u * 12);
    for (std::size_t i = 0; i < 13; ++i) {
        if (i == 8 || i == 9) {
            // Where Blender put them: its six decimals, read as the nearest float.
            EXPECT_EQ(pointAt(after, vtxs, i), edited.points.at(i)) << "point " << i;
            EXPECT_NE(pointAt(after, vtxs, i), pointAt(before, vtxs, i)) << "point " << i;
        } else {
            EXPECT_EQ(slice(after, vtxs + 8 + 12 * i, 12), slice(before, vtxs + 8 + 12 * i, 12))
                << "point " << i;
        }
    }
    std::size_t pnts = findTag(before, "PNTS");
    EXPECT_EQ(slice(after, 0, vtxs), slice(before, 0, vtxs))
        << "header, names, materials and tagged points";
    EXPECT_EQ(u32le(before, pnts + 4), 3u * 16);
    EXPECT_EQ(polygonsWithoutNormals(after), polygonsWithoutNormals(before));
}

// A ship built in Blender, with two materials, an image texture, texture coordinates and
// three loose points, becomes a model with all of them, which check finds sound.
TEST(Blender, ShipBuiltInBlenderBecomesAModel) {
    REQUIRE_BLENDER(blenderPath);
    TempDir dir;
    runScript(blenderPath, dir, "build_ship.py", {"ship.obj"});
    // Blender numbers the loose points 6, 7 and 8, and writes its points in that order.
    dir.write("ship.tags", text("6 hardpoint 3\n7 damage 1\n8 pivot BLD 2\n"));
    RunResult r = RunCommand(dir, {"create", "--radius", "30", "--tags", "ship.tags", "ship.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes mod = dir.read("ship.mod");
    const Obj obj = readObj(str(dir.read("ship.obj")));

    // The MTL lists Deck before Hull, by name: Deck is material 0, untextured and flat.
    std::size_t strs = findTag(mod, "STRS"), mats = findTag(mod, "MATS");
    EXPECT_EQ(slice(mod, strs + 8, u32le(mod, strs + 4)),
              text(std::string("\0hull\0HardPoint3\0a1\0BLD_1_2pivot\0", 33)));
    ASSERT_EQ(u16le(mod, mats + 4), 2u * 28);
    EXPECT_EQ(u16le(mod, mats + 8), 4u);
    EXPECT_EQ(slice(mod, mats + 12, 3), bytesOf({124, 170, 203})); // Blender's linear 0.2, 0.4, 0.6
    EXPECT_EQ(u16le(mod, mats + 8 + 28), 3u);                      // smooth, textured
    EXPECT_EQ(u16le(mod, mats + 8 + 28 + 24), 1u);

    // Every corner has the texture coordinates of its OBJ corner, v turned for the game.
    std::size_t mod0 = findTag(mod, "MOD0");
    ASSERT_EQ(u16le(mod, mod0 + 8), 9u);
    ASSERT_EQ(u16le(mod, mod0 + 12), obj.faces.size());
    std::size_t at = mod0;
    for (const auto& face : obj.faces) {
        at = findTag(mod, "POLY", at + 4);
        ASSERT_EQ(u16le(mod, at + 8), face.size());
        for (std::size_t c = 0; c < face.size(); ++c) {
            std::size_t corner = at + 28 + 28 * c;
            EXPECT_EQ(u16le(mod, corner), std::uint32_t(face[c].first));
            EXPECT_EQ(f32le(mod, corner + 16), obj.uvs.at(std::size_t(face[c].second)).first);
            EXPECT_FLOAT_EQ(f32le(mod, corner + 20),
                            1.0f - obj.uvs.at(std::size_t(face[c].second)).second);
        }
    }

    // The three loose points are tagged where Blender put them (z as LightWave has it).
    std::size_t pnts = findTag(mod, "PNTS");
    ASSERT_EQ(u16le(mod, pnts + 4), 3u * 16);
    for (std::size_t k = 0; k < 3; ++k) {
        const Point& p = obj.points.at(6 + k);
        EXPECT_EQ(f32le(mod, pnts + 8 + 16 * k), p[0]);
        EXPECT_EQ(f32le(mod, pnts + 12 + 16 * k), p[1]);
        EXPECT_EQ(f32le(mod, pnts + 16 + 16 * k), -p[2]);
    }

    RunResult check = RunCommand(dir, {"check", "ship.mod"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "");
}

// A colour picked in Blender gives the same .mod bytes through OBJ and through glTF: Blender
// writes both linear, and (0.1, 0.6, 0.9) is #59CBF3 in sRGB.
TEST(Blender, PickedColourIsTheSameThroughObjAndGltf) {
    REQUIRE_BLENDER(blenderPath);
    TempDir dir;
    runScript(blenderPath, dir, "colour_routes.py", {"paint.obj", "paint.glb"});
    for (const char* route : {"paint.obj", "paint.glb"}) {
        RunResult r = RunCommand(dir, {"create", "--radius", "5", route});
        ASSERT_EQ(r.status, 0) << route << "\n" << r.err;
        const Bytes mod = dir.read("paint.mod");
        const std::size_t mats = findTag(mod, "MATS");
        ASSERT_EQ(u16le(mod, mats + 4), 28u) << route;
        EXPECT_EQ(slice(mod, mats + 12, 4), bytesOf({0x59, 0xCB, 0xF3, 0})) << route;
    }
}

} // namespace

namespace {

// The .mod's name of each tagged point and its position, as info gives them.
std::map<std::string, nlohmann::json> tagsOf(const TempDir& dir, const std::string& mod) {
    RunResult r = RunCommand(dir, {"info", "--json", mod});
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, nlohmann::json> tags;
    nlohmann::json info = nlohmann::json::parse(r.out);
    for (const auto& [kind, list] : info["taggedPoints"].items())
        for (const nlohmann::json& t : list)
            tags[t["name"].get<std::string>()] = t["position"];
    return tags;
}

double distance(const nlohmann::json& a, const std::array<double, 3>& b) {
    double s = 0;
    for (std::size_t k = 0; k < 3; ++k)
        s += (a[k].get<double>() - b[k]) * (a[k].get<double>() - b[k]);
    return std::sqrt(s);
}

// The glTF way, in one Blender start: Blender shows keelwright's export with its tags as named
// empties and its colours; a ship built in Blender and exported with the default options
// becomes a complete model with its three tags; and the export, reshaped and with an empty
// moved, comes back with every tag by name.
TEST(Blender, GltfShipsKeepTheirTagsByName) {
    REQUIRE_BLENDER(blenderPath);
    TempDir dir;
    dir.write("ship.lwo", exampleShip());
    dir.write("ship.tags", text("10 hardpoint 5\n11 damage 2\n12 pivot KW 1\n"));
    ASSERT_EQ(
        RunCommand(dir, {"create", "--radius", "20", "--tags", "ship.tags", "ship.lwo"}).status, 0);
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "glb", "ship.mod"}).status, 0);
    ModSpec coloured;
    coloured.materials = {{2, {0x9A, 0xA4, 0xB0, 0}, 0}, {4, {0x20, 0xC0, 0x60, 0}, 0}};
    coloured.meshes = {FanMesh(5)};
    coloured.meshes[0].polys[1].material = 1;
    dir.write("coloured.mod", BuildMod(coloured));
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "gltf", "coloured.mod"}).status, 0);
    runScript(blenderPath, dir, "gltf_ship.py", {"ship1.glb", "coloured1.gltf"});

    // 1. What Blender shows.
    const nlohmann::json shown = nlohmann::json::parse(str(dir.read("imported.json")));
    const nlohmann::json& ship = shown["exported"];
    EXPECT_EQ(ship["inward"].size(), 0u) << ship["inward"].dump();
    EXPECT_EQ(ship["uvLayers"], 1);
    ASSERT_EQ(ship["empties"].size(), 3u) << ship["empties"].dump();
    EXPECT_LT(distance(ship["empties"]["HardPoint5"], {0, 0.9, 0}), 1e-6);
    EXPECT_LT(distance(ship["empties"]["b1"], {1.2, 0, -2}), 1e-6);
    EXPECT_LT(distance(ship["empties"]["KW_1_1pivot"], {0, 0.6, 3.5}), 1e-6);
    auto linear = [](int byte) {
        const double s = byte / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const nlohmann::json& colours = shown["coloured"]["materials"];
    ASSERT_EQ(colours.size(), 2u) << colours.dump();
    EXPECT_NEAR(colours["1"][0].get<double>(), linear(0x9A), 1e-6);
    EXPECT_NEAR(colours["2"][1].get<double>(), linear(0xC0), 1e-6);

    // 2. The ship built in Blender.
    RunResult r = RunCommand(dir, {"create", "--radius", "5", "built.glb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\"Lamp\""), std::string::npos) << r.err;
    RunResult check = RunCommand(dir, {"check", "built.mod"});
    EXPECT_EQ(check.status, 0) << check.out;
    std::map<std::string, nlohmann::json> tags = tagsOf(dir, "built.mod");
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_LT(distance(tags["HardPoint2"], {0, 1.5, 0}), 1e-6); // Blender's z up is glTF's y
    EXPECT_LT(distance(tags["b1"], {1.5, 0, 0}), 1e-6);
    EXPECT_LT(distance(tags["KW"], {0, 0, 1.5}), 1e-6); // info: the mesh's coordinates
    RunResult info = RunCommand(dir, {"info", "--json", "built.mod"});
    const nlohmann::json materials = nlohmann::json::parse(info.out)["materials"];
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0]["type"], 3); // smooth, textured
    EXPECT_EQ(materials[0]["texture"], "hull");
    EXPECT_EQ(materials[1]["type"], 4);           // flat, untextured
    EXPECT_EQ(materials[1]["colour"], "#7CBCE7"); // Blender's linear 0.2, 0.5, 0.8

    // 3. The export reshaped in Blender.
    r = RunCommand(dir, {"create", "--radius", "20", "reshaped.glb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RunCommand(dir, {"check", "reshaped.mod"}).status, 0);
    tags = tagsOf(dir, "reshaped.mod");
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_LT(distance(tags["HardPoint5"], {0, 1.4, 0}), 1e-6); // moved up by 0.5
    EXPECT_LT(distance(tags["b1"], {1.2, 0, -2}), 1e-6);
    EXPECT_LT(distance(tags["KW"], {0, 0.6, 3.5}), 1e-6);
}

} // namespace

namespace {

namespace tx = kw::texture;

// ---- a textured ship ------------------------------------------------------------------------
// One plane of quads, a column per material: three textured materials whose textures (a BMP, a
// Targa from the bottom, a Targa from the top) are test pictures of different sizes, each
// pixel its own colour, and one untextured material. Each textured quad's texture coordinates
// lie inside one corner pixel of its texture, centred on it: the top left, the top right, the
// bottom left, so that a texture turned, mirrored or given to another material shows at the
// quads' centres.

struct ShipTexture {
    const char* name; // the texture name the .mod gives
    const char* file; // the file beside the .mod
    std::uint32_t side;
    Bytes bytes;
};

std::vector<ShipTexture> shipTextures() {
    return {{"hull", "hull.bmp", 8, Bmp(Picture{8, 8}, 24)},
            {"deck", "deck.tga", 6, Tga(Picture{6, 6}, TgaKind::TrueColour)},
            {"tower", "tower.tga", 4, Tga(Picture{4, 4}, TgaKind::TrueColour, true)}};
}

constexpr std::size_t kPainted = 3; // the material after the textured ones: untextured
constexpr std::array<std::uint8_t, 4> kPaint = {0xC8, 0x50, 0x28, 0x00};

// A quad of the ship: where its centre is, and the texture coordinates there.
struct ShipFace {
    std::uint16_t material;
    int row;      // 0 to 2, up the plane: which corner pixel of the texture
    Point centre; // in the .mod's axes, which the OBJ and the glTF keep
    float u = 0.5f, v = 0.5f, halfSpan = 0.0f; // about a quarter of a pixel for a textured one
};

std::vector<ShipFace> shipFaces() {
    const std::vector<ShipTexture> textures = shipTextures();
    std::vector<ShipFace> faces;
    for (std::uint16_t m = 0; m <= kPainted; ++m)
        for (int row = 0; row < 3; ++row) {
            ShipFace face{m, row, {m * 1.5f + 0.5f, row * 1.5f + 0.5f, 0.0f}};
            if (m < kPainted) {
                const float side = float(textures[m].side), last = side - 0.5f;
                const std::array<std::pair<float, float>, 3> pixel = {
                    {{0.5f, 0.5f}, {last, 0.5f}, {0.5f, last}}};
                // On a grid of 1/4096, so that 1 - v is a float too and each coordinate reads
                // back from the OBJ as the same bits.
                auto onGrid = [](float t) { return std::round(t * 4096.0f) / 4096.0f; };
                face.u = onGrid(pixel[std::size_t(row)].first / side);
                face.v = onGrid(pixel[std::size_t(row)].second / side);
                face.halfSpan = onGrid(0.25f / side);
            }
            faces.push_back(face);
        }
    return faces;
}

// The textured materials smooth (type 3), the untextured one flat (type 4), its texture
// reference the pool's first name, as create writes them: so that the OBJ route, which keeps
// the quads, gives the .mod back byte for byte but the normals.
Bytes texturedShip() {
    ModSpec layout;
    for (const ShipTexture& t : shipTextures())
        layout.strings.push_back(t.name);
    layout.materials.clear();
    for (std::size_t m = 0; m < kPainted; ++m)
        layout.materials.push_back({3, {0x40, 0x50, 0x60, 0x00}, PoolOffset(layout, m)});
    layout.materials.push_back({4, kPaint, PoolOffset(layout, 0)});
    ModMesh mesh;
    for (const ShipFace& face : shipFaces()) {
        const auto first = std::uint16_t(mesh.points.size());
        ModPoly poly{
            {first, std::uint16_t(first + 1), std::uint16_t(first + 2), std::uint16_t(first + 3)},
            face.material};
        // Up the plane is up the picture: v, which runs down it, falls.
        for (auto [dx, dy] :
             {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
            mesh.points.push_back({face.centre[0] + dx / 2, face.centre[1] + dy / 2, 0.0f});
            poly.uv.push_back({face.u + dx * face.halfSpan, face.v - dy * face.halfSpan});
        }
        mesh.polys.push_back(poly);
    }
    layout.meshes = {mesh};
    return BuildMod(layout);
}

using Rgb8 = std::array<int, 3>;

Rgb8 rgbOf(std::uint32_t packed) {
    return {int(packed >> 16 & 0xFF), int(packed >> 8 & 0xFF), int(packed & 0xFF)};
}

int difference(const Rgb8& a, const Rgb8& b) {
    int most = 0;
    for (std::size_t k = 0; k < 3; ++k)
        most = std::max(most, std::abs(a[k] - b[k]));
    return most;
}

std::string describe(const Rgb8& c) {
    std::ostringstream s;
    s << "(" << c[0] << ", " << c[1] << ", " << c[2] << ")";
    if (difference(c, {0, 0, 0}) < 24) s << ", black";
    if (difference(c, {255, 0, 255}) < 24) s << ", magenta: Blender found no image";
    if (difference(c, {255, 255, 255}) < 24) s << ", white: no texture drawn";
    return s.str();
}

// Blender's picture of the ship as it imports file: the colour drawn at each face's centre,
// in the order of shipFaces().
std::vector<Rgb8> shownByBlender(const std::string& blenderPath, const TempDir& dir,
                                 const std::string& file) {
    const std::string picture = file + ".png", pixels = file + ".json";
    std::vector<std::string> args = {file, picture, pixels};
    for (const ShipFace& face : shipFaces()) {
        std::ostringstream point;
        point << face.centre[0] << "," << face.centre[1] << "," << face.centre[2];
        args.push_back(point.str());
    }
    runScript(blenderPath, dir, "textured_ship.py", args);
    if (::testing::Test::HasFatalFailure()) return {};
    kw::Report report;
    const std::optional<tx::Image> image = tx::ReadImage(report, dir.file(picture));
    if (!image) {
        ADD_FAILURE() << "Blender's picture " << picture << " cannot be read";
        return {};
    }
    std::vector<Rgb8> shown;
    for (const nlohmann::json& at : nlohmann::json::parse(str(dir.read(pixels)))) {
        const double x = at[0].get<double>(), y = at[1].get<double>();
        if (x < 0 || y < 0 || x >= image->width || y >= image->height) {
            ADD_FAILURE() << file << ": a face's centre is out of the picture, at " << x << ", "
                          << y;
            return {};
        }
        const std::uint8_t* p = image->at(std::uint32_t(x), std::uint32_t(y));
        shown.push_back({p[0], p[1], p[2]});
    }
    return shown;
}

// The textured ship, its textures beside it, exported as an OBJ and as a .glb and imported by
// Blender: at each face's centre, the pixel of the texture that its coordinates fall on, or
// the untextured material's colour, and the same through both routes.
TEST(Blender, TexturedShipLooksTheSameThroughObjAndGlb) {
    REQUIRE_BLENDER(blenderPath);
    TempDir dir;
    dir.write("ship.mod", texturedShip());
    std::vector<tx::Image> textures;
    for (const ShipTexture& t : shipTextures()) {
        dir.write(t.file, t.bytes);
        kw::Report report;
        std::optional<tx::Image> image = tx::DecodeImage(report, t.file, t.bytes);
        ASSERT_TRUE(image) << t.file;
        textures.push_back(std::move(*image));
    }
    for (const std::string format : {"obj", "glb"}) {
        RunResult r = RunCommand(dir, {"export", "--format", format, "ship.mod"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::vector<Rgb8> obj = shownByBlender(blenderPath, dir, "ship1.obj");
    const std::vector<Rgb8> glb = shownByBlender(blenderPath, dir, "ship1.glb");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(obj.size(), shipFaces().size());
    ASSERT_EQ(glb.size(), shipFaces().size());

    // Blender's 8-bit picture of a colour that went through linear floats: a step or two.
    constexpr int kTolerance = 4;
    const std::vector<ShipFace> faces = shipFaces();
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const ShipFace& face = faces[k];
        const Rgb8 expected = face.material < kPainted
                                  ? rgbOf(tx::ColourAt(textures[face.material], face.u, face.v))
                                  : Rgb8{kPaint[0], kPaint[1], kPaint[2]};
        SCOPED_TRACE((face.material < kPainted ? shipTextures()[face.material].file
                                               : "the untextured material") +
                     std::string(", row ") + std::to_string(face.row));
        EXPECT_LE(difference(obj[k], expected), kTolerance)
            << "through OBJ " << describe(obj[k]) << ", expected " << describe(expected);
        EXPECT_LE(difference(glb[k], expected), kTolerance)
            << "through .glb " << describe(glb[k]) << ", expected " << describe(expected);
        EXPECT_LE(difference(obj[k], glb[k]), kTolerance)
            << "OBJ " << describe(obj[k]) << " against .glb " << describe(glb[k]);
    }
}

} // namespace

namespace {

// A section of a .mod, its tag and size with it.
Bytes section(const Bytes& mod, const char* tag) {
    const std::size_t at = findTag(mod, tag);
    if (at == std::string::npos) return {};
    return slice(mod, at, 8 + u32le(mod, at + 4));
}

// The textured ship exported and created back with --write-textures into a folder of its own,
// through each route: the .mod's bytes but the normals, which create works out (the OBJ keeps
// the quads; glTF's triangles make other polygons, so there its materials and names), and
// beside it the game's texture files, one a name, with the pixels of the ones the ship was
// exported with.
TEST(TexturedShip, ExportThenCreateGivesTheShipAndItsTexturesBack) {
    struct Route {
        const char* format;
        std::vector<std::string> options; // of create
        const char* extension;            // of the texture files it writes
        bool keepsPolygons;
    };
    const std::vector<Route> routes = {
        {"obj", {}, ".bmp", true},
        {"gltf", {"--texture-format", "tga"}, ".tga", false},
        {"glb", {"--texture-format", "bmp"}, ".bmp", false},
    };
    const Bytes ship = texturedShip();
    for (const Route& route : routes) {
        SCOPED_TRACE(route.format);
        TempDir dir;
        dir.write("ship.mod", ship);
        for (const ShipTexture& t : shipTextures())
            dir.write(t.file, t.bytes);
        RunResult r = RunCommand(dir, {"export", "--format", route.format, "ship.mod"});
        ASSERT_EQ(r.status, 0) << r.err;
        dir.makeFolder("back");
        std::vector<std::string> create = {"create", "--radius", "10", "--write-textures"};
        create.insert(create.end(), route.options.begin(), route.options.end());
        create.insert(create.end(), {"-o", "back/ship.mod", std::string("ship1.") + route.format});
        r = RunCommand(dir, create);
        ASSERT_EQ(r.status, 0) << r.err;
        RunResult check = RunCommand(dir, {"check", "back/ship.mod"});
        EXPECT_EQ(check.status, 0) << check.out << check.err;

        const Bytes back = dir.read("back/ship.mod");
        if (route.keepsPolygons) {
            const std::size_t polygons = findTag(ship, "POLY");
            EXPECT_EQ(back.size(), ship.size());
            EXPECT_EQ(slice(back, 0, polygons), slice(ship, 0, polygons))
                << "header, names, materials, tagged points, points";
            EXPECT_EQ(polygonsWithoutNormals(back), polygonsWithoutNormals(ship));
        } else {
            EXPECT_EQ(section(back, "STRS"), section(ship, "STRS"));
            EXPECT_EQ(section(back, "MATS"), section(ship, "MATS"));
        }
        std::set<std::string> expected = {"back/ship.mod"};
        for (const ShipTexture& t : shipTextures()) {
            const std::string written = std::string(t.name) + route.extension;
            expected.insert("back/" + written);
            SCOPED_TRACE(written);
            kw::Report report;
            const std::optional<tx::Image> original = tx::DecodeImage(report, t.file, t.bytes);
            ASSERT_TRUE(original);
            const std::optional<tx::Image> copy =
                tx::ReadImage(report, dir.file("back/" + written));
            ASSERT_TRUE(copy) << "no readable " << written;
            EXPECT_EQ(copy->width, original->width);
            EXPECT_EQ(copy->height, original->height);
            EXPECT_EQ(copy->rgba, original->rgba);
        }
        std::set<std::string> inBack;
        for (const auto& [path, bytes] : dir.tree())
            if (path.rfind("back/", 0) == 0) inBack.insert(path);
        EXPECT_EQ(inBack, expected) << "the new .mod and a texture file a name, nothing more";
    }
}

} // namespace

// The textures an OBJ export names by their paths from the OBJ, a folder with a blank among
// them, are the ones Blender's importer loads: the texture on Base Color, its NAMEi map on
// Emission; a texture not found loads nothing.
TEST(Blender, ObjTexturesFoundAreTheImagesBlenderLoads) {
    REQUIRE_BLENDER(blenderPath);
    TempDir dir;
    ModSpec layout;
    layout.strings = {"hull", "deck", "lost"};
    layout.materials = {{3, {0x80, 0x40, 0x20, 0}, PoolOffset(layout, 0)},
                        {5, {0x10, 0x20, 0x30, 0}, PoolOffset(layout, 1)},
                        {3, {0x10, 0x20, 0x30, 0}, PoolOffset(layout, 2)}};
    ModMesh mesh = FanMesh(5);
    for (std::size_t p = 0; p < mesh.polys.size(); ++p)
        mesh.polys[p].material = std::uint16_t(p);
    layout.meshes = {mesh};
    dir.write("ship.mod", BuildMod(layout));
    dir.makeFolder("my maps");
    dir.makeFolder("out dir");
    dir.write("my maps/hull.tga", Tga(Picture{}, TgaKind::TrueColour, true));
    dir.write("my maps/HULLI.BMP", Bmp(Picture{}, 24));
    dir.write("deck.bmp", Bmp(Picture{4, 3}, 8));
    RunResult r = RunCommand(
        dir, {"export", "--format", "obj", "-o", "out dir", "--textures", "my maps", "ship.mod"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> command = {blenderPath,
                                        "-b",
                                        "--factory-startup",
                                        "--python",
                                        std::string(KW_BLENDER_SCRIPTS) + "/obj_images.py",
                                        "--",
                                        "out dir/ship1.obj"};
    RunResult b = RunTool(dir, command, 600);
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    const std::size_t at = b.out.find("IMAGES ");
    ASSERT_NE(at, std::string::npos) << b.out;
    const nlohmann::json images =
        nlohmann::json::parse(b.out.substr(at + 7, b.out.find('\n', at) - at - 7));
    EXPECT_EQ(images["1_hull"],
              nlohmann::json::parse(R"({"Base Color": [3, 2], "Emission": [3, 2]})"));
    EXPECT_EQ(images["2_deck"], nlohmann::json::parse(R"({"Base Color": [4, 3]})"));
    for (const auto& [socket, size] : images["3_lost"].items())
        EXPECT_EQ(size, nlohmann::json::parse("[0, 0]")) << socket;
}

namespace {

// info --json --geometry of a model, parsed.
nlohmann::json geometryOf(const TempDir& dir, const std::string& mod) {
    RunResult r = RunCommand(dir, {"info", "--json", "--geometry", mod});
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out)["geometry"];
}

} // namespace

// The add-on, installed from its zip in Blender with factory settings, as a modder uses it:
// a ship of three meshes imported with File > Import, exported unedited, with two points and
// a hardpoint moved, and with a fin and a new hardpoint; a damaged model refused. Its own
// program runs: the one inside the zip.
TEST(Blender, AddOnImportsAndExportsShipModels) {
    REQUIRE_BLENDER(blenderPath);
    TempDir dir;
    dir.write("ship.lwo", exampleShip());
    dir.write("ship.tags", text("10 hardpoint 5\n11 damage 2\n12 pivot KW 1\n"));
    dir.write("mid.obj", text("v 0 0 3\nv 1 0 -3\nv -1 0 -3\nv 0 0.5 -2\nf 1 2 3\nf 1 4 2\n"));
    dir.write("far.obj", text("v 0 0 3\nv 1 0 -3\nv -1 0 -3\nf 1 2 3\n"));
    RunResult r = RunCommand(dir, {"create", "--radius", "20", "--tags", "ship.tags", "-o",
                                   "ship.mod", "ship.lwo", "mid.obj", "far.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    dir.write("hull.bmp", Bmp(Picture{}, 24));
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "ship.mod"}).status, 0);
    const Bytes before = dir.read("ship.mod");
    Bytes damaged = before;
    damaged.resize(100);
    dir.write("damaged.mod", damaged);
    const nlohmann::json was = geometryOf(dir, "ship.mod");
    dir.write("geometry.json", text(nlohmann::json{{"geometry", was}}.dump()));

    // Blender installs the add-on among the test's scripts, and no KEELWRIGHT points
    // elsewhere: the add-on runs the program inside its zip.
    ASSERT_NO_FATAL_FAILURE(runScript(
        blenderPath, dir, "addon_round_trips.py",
        {KW_ADDON_ZIP, dir.file("ship.mod"), dir.file("geometry.json"), dir.file("ship1.obj"),
         dir.file("damaged.mod"), "damaged.mod: byte 4: MDLS header", dir.path()},
        {"-u", "KEELWRIGHT", "BLENDER_USER_SCRIPTS=" + dir.file("scripts")}));

    // Unedited: every byte as it was.
    EXPECT_EQ(dir.read("same.mod"), before);

    // Two points and a tag moved: those moved, every other point, polygon, material and tag
    // as it was, and check passes.
    r = RunCommand(dir, {"check", "moved.mod"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(dir.read("moved.mod").size(), before.size());
    nlohmann::json moved = geometryOf(dir, "moved.mod"), expected = was;
    const nlohmann::json moves = nlohmann::json::parse(str(dir.read("moves.json")));
    for (const auto& [index, place] : moves["points"].items())
        expected["meshes"][0]["points"][std::stoul(index)] = place;
    for (nlohmann::json& tag : expected["tags"])
        if (tag["name"] == "b1") {
            // As tags --set does: the tag leaves its loose point where it was.
            tag["position"] = moves["b1"];
            tag["point"] = nullptr;
        }
    EXPECT_EQ(moved, expected) << moved.dump() << "\n" << expected.dump();

    // A fin and HardPoint3: a new model that check passes, with the fin's polygon, all four
    // tags and the other meshes as they were; the default cube is not in it.
    r = RunCommand(dir, {"check", "fin.mod"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json fin = geometryOf(dir, "fin.mod");
    ASSERT_EQ(fin["meshes"].size(), 3u);
    EXPECT_EQ(fin["meshes"][0]["polygons"].size(), was["meshes"][0]["polygons"].size() + 1);
    EXPECT_EQ(fin["meshes"][0]["points"].size(), was["meshes"][0]["points"].size() + 2)
        << "ten points of the hull, the fin's tip, and a point for each of the four tags";
    for (int n = 1; n < 3; ++n)
        EXPECT_EQ(fin["meshes"][n]["points"], was["meshes"][n]["points"]) << n;
    std::set<std::string> tags;
    for (const nlohmann::json& tag : fin["tags"])
        tags.insert(tag["name"].get<std::string>());
    EXPECT_EQ(tags, (std::set<std::string>{"HardPoint3", "HardPoint5", "b1", "KW_1_1pivot"}));
    EXPECT_EQ(fin["header"]["radius"], 20.0);

    // A ship made in Blender, the radius given in the export's options.
    r = RunCommand(dir, {"check", "dart.mod"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json dart = geometryOf(dir, "dart.mod");
    EXPECT_EQ(dart["header"]["radius"], 30.0);
    ASSERT_EQ(dart["meshes"].size(), 1u);
    EXPECT_EQ(dart["meshes"][0]["polygons"].size(), 4u);
}

// render through the command line: the picture as a browser shows it (Debian's Chromium, run
// headless, its screenshot read back pixel by pixel), the SVG as XML, and bad input as info
// and check meet it. Without Chromium (or zlib, to read its PNG) or xmllint the tests that
// need them say so and are skipped, except in CI (CI set), where they fail.
#include "support/builders.h"
#include "support/images.h"
#include "support/inprocess.h"
#include "support/run.h"

#include "render/render.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <regex>

#ifdef KW_HAVE_ZLIB
#include <zlib.h>
#endif

using namespace kwtest;
using Json = nlohmann::json;

namespace {

std::string str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

Bytes exampleShip() {
    std::ifstream in(KW_EXAMPLE_SHIP, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

#define REQUIRE_TOOL(path, found, what)                                                            \
    const std::string path = found;                                                                \
    if (path.empty()) {                                                                            \
        const char* ci = std::getenv("CI");                                                        \
        if (ci && *ci) FAIL() << "no " << what << " found";                                        \
        GTEST_SKIP() << "no " << what << " found: the test is skipped";                            \
    }

std::string chromium() {
#ifdef KW_HAVE_ZLIB
    const char* given = std::getenv("KW_CHROMIUM");
    return given && *given ? given : FindTool("chromium");
#else
    return ""; // its screenshots cannot be read
#endif
}

// ---- the browser's picture -------------------------------------------------------------------

struct Rgb {
    int r, g, b;
};

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(double x, double y) const {
        const int px = int(std::floor(x)), py = int(std::floor(y));
        if (px < 0 || py < 0 || px >= width || py >= height) return {-1, -1, -1};
        const std::size_t k = (std::size_t(py) * std::size_t(width) + std::size_t(px)) * 3;
        return {rgb[k], rgb[k + 1], rgb[k + 2]};
    }
};

#ifdef KW_HAVE_ZLIB
// A PNG of 8-bit RGB or RGBA, as Chromium writes its screenshots.
Image decodePng(const Bytes& png) {
    Image image;
    Bytes packed;
    int channels = 0;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = u32be(png, at);
        const std::string type(png.begin() + long(at) + 4, png.begin() + long(at) + 8);
        if (type == "IHDR") {
            image.width = int(u32be(png, at + 8));
            image.height = int(u32be(png, at + 12));
            EXPECT_EQ(png[at + 16], 8) << "bit depth";
            channels = png[at + 17] == 6 ? 4 : png[at + 17] == 2 ? 3 : 0;
            EXPECT_NE(channels, 0) << "colour type " << int(png[at + 17]);
        } else if (type == "IDAT") {
            packed.insert(packed.end(), png.begin() + long(at) + 8,
                          png.begin() + long(at) + 8 + long(length));
        }
        at += 12 + length;
    }
    const std::size_t stride = std::size_t(image.width) * std::size_t(channels);
    Bytes raw(std::size_t(image.height) * (stride + 1));
    uLongf size = uLongf(raw.size());
    if (channels == 0 ||
        uncompress(raw.data(), &size, packed.data(), uLong(packed.size())) != Z_OK ||
        size != raw.size()) {
        ADD_FAILURE() << "the screenshot is not a PNG this test reads";
        return {};
    }
    // Each row: its filter, then the bytes as filtered against the row above.
    Bytes pixels(std::size_t(image.height) * stride);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t filter = raw[std::size_t(y) * (stride + 1)];
        const std::uint8_t* in = &raw[std::size_t(y) * (stride + 1) + 1];
        std::uint8_t* out = &pixels[std::size_t(y) * stride];
        const std::uint8_t* up = y > 0 ? out - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= std::size_t(channels) ? out[i - std::size_t(channels)] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= std::size_t(channels) ? up[i - std::size_t(channels)] : 0;
            int predicted = 0;
            if (filter == 1)
                predicted = a;
            else if (filter == 2)
                predicted = b;
            else if (filter == 3)
                predicted = (a + b) / 2;
            else if (filter == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out[i] = std::uint8_t(in[i] + predicted);
        }
    }
    image.rgb.reserve(std::size_t(image.width) * std::size_t(image.height) * 3);
    for (std::size_t k = 0; k < pixels.size(); k += std::size_t(channels))
        image.rgb.insert(image.rgb.end(), pixels.begin() + long(k), pixels.begin() + long(k) + 3);
    return image;
}
#endif

// Chromium's picture of an SVG in dir, the page as large as the picture.
Image screenshot(const std::string& browser, const TempDir& dir, const std::string& svg, int width,
                 int height) {
#ifdef KW_HAVE_ZLIB
    TempDir profile;
    RunResult r = RunTool(
        dir,
        {browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--force-device-scale-factor=1", "--force-color-profile=srgb", "--hide-scrollbars",
         "--user-data-dir=" + profile.path(), "--screenshot=" + dir.file("shot.png"),
         "--window-size=" + std::to_string(width) + "," + std::to_string(height),
         "file://" + dir.file(svg)},
        300);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return decodePng(dir.read("shot.png"));
#else
    (void)browser, (void)dir, (void)svg, (void)width, (void)height;
    return {};
#endif
}

// ---- where the views put a point -------------------------------------------------------------

// The views as the manual describes them, in the space of a .mod's meshes: which axis runs
// right and which up, with their signs.
struct ViewAxes {
    const char* id;
    int right, up;
    double rightSign, upSign;
};
constexpr ViewAxes kViews[] = {
    {"top", 2, 0, -1, -1}, {"side", 2, 1, -1, +1}, {"front", 0, 1, -1, +1}};

struct Frame {
    double x, y, width, height;
};

// A view's frame, as the SVG places it: the extent of what it draws.
Frame frameOf(const std::string& svg, const std::string& id) {
    std::smatch m;
    const std::regex re(
        "<rect id=\"" + id +
        "\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([-0-9.]+)\" height=\"([-0-9.]+)\"");
    if (!std::regex_search(svg, m, re)) {
        ADD_FAILURE() << "no frame " << id;
        return {0, 0, 1, 1};
    }
    return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

using Position = std::array<double, 3>;

struct Extent {
    Position min{1e30, 1e30, 1e30}, max{-1e30, -1e30, -1e30};
    void add(const Position& p) {
        for (int a = 0; a < 3; ++a)
            min[a] = std::min(min[a], p[a]), max[a] = std::max(max[a], p[a]);
    }
};

// Where a point of the meshes' space lies on the picture, in a view.
std::pair<double, double> project(const Position& p, const ViewAxes& v, const Extent& e,
                                  const Frame& f) {
    auto along = [&](int axis, double sign, double length) {
        const double low = sign > 0 ? e.min[axis] : -e.max[axis];
        return (sign * p[axis] - low) / (e.max[axis] - e.min[axis]) * length;
    };
    return {f.x + along(v.right, v.rightSign, f.width),
            f.y + f.height - along(v.up, v.upSign, f.height)};
}

Position positionOf(const Json& p) {
    return {p[0].get<double>(), p[1].get<double>(), p[2].get<double>()};
}

bool near(Rgb a, Rgb b, int tolerance = 8) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

Rgb rgbOf(std::uint32_t c) {
    return {int(c >> 16), int(c >> 8 & 0xFF), int(c & 0xFF)};
}

std::string show(Rgb c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r & 0xFF, c.g & 0xFF, c.b & 0xFF);
    return c.r < 0 ? "outside the picture" : text;
}

// A shade of one of the materials: the colour times a factor, as the light leaves it.
bool shadeOf(Rgb pixel, const std::vector<std::uint32_t>& materials) {
    for (std::uint32_t m : materials) {
        const Rgb c = rgbOf(m);
        const double k = double(pixel.r * c.r + pixel.g * c.g + pixel.b * c.b) /
                         double(c.r * c.r + c.g * c.g + c.b * c.b);
        if (k >= 0.25 && k <= 1.0 &&
            near(pixel,
                 {int(std::lround(c.r * k)), int(std::lround(c.g * k)), int(std::lround(c.b * k))},
                 6))
            return true;
    }
    return false;
}

// The marker colours of the legend.
constexpr std::uint32_t kHardpoint = 0xFF2020, kPivot = 0x00E0E0, kForwardRight = 0xFF8C00,
                        kLoose = 0x7A7A7A, kBackground = 0xFFFFFF;

// The example ship's model, made as the README makes it.
void makeShipModel(const TempDir& dir) {
    dir.write("ship.lwo", exampleShip());
    dir.write("ship.tags", text("10 hardpoint 5\n11 damage 2\n12 pivot KW 1\n"));
    ASSERT_EQ(
        RunCommand(dir, {"create", "--radius", "20", "--tags", "ship.tags", "ship.lwo"}).status, 0);
}

// What makes an SVG's numbers sound: every attribute that holds lengths holds only plain
// numbers (and a path's letters), each finite and within the picture's reach; the picture
// is at most a few times as high as it is wide, and none of its text reads inf or nan.
void expectSoundNumbers(const std::string& svg, const std::string& at) {
    std::smatch picture;
    ASSERT_TRUE(
        std::regex_search(svg, picture, std::regex("<svg [^>]*width=\"(\\d+)\" height=\"(\\d+)\"")))
        << at;
    const double width = std::stod(picture[1]), height = std::stod(picture[2]);
    EXPECT_LT(height, 3 * width) << at;
    const double reach = 2 * std::max(width, height);
    const std::regex lengths(" (x|y|cx|cy|r|width|height|font-size|stroke-width|stroke-dasharray|d|"
                             "viewBox)=\"([^\"]*)\"");
    const std::regex token("-?\\d+(\\.\\d+)?|[MLlz ]");
    for (auto a = std::sregex_iterator(svg.begin(), svg.end(), lengths);
         a != std::sregex_iterator(); ++a) {
        const std::string value = (*a)[2];
        std::size_t covered = 0;
        for (auto t = std::sregex_iterator(value.begin(), value.end(), token);
             t != std::sregex_iterator(); ++t) {
            if (std::size_t(t->position()) != covered) break;
            covered += std::size_t(t->length());
            const std::string n = t->str();
            if (n.size() == 1 && !std::isdigit(static_cast<unsigned char>(n[0]))) continue;
            EXPECT_LE(std::fabs(std::stod(n)), reach) << at << ": " << a->str();
        }
        EXPECT_EQ(covered, value.size()) << at << ": " << a->str();
    }
    EXPECT_FALSE(std::regex_search(svg, std::regex("\\b(inf|nan)\\b", std::regex::icase))) << at;
}

// Whether xmllint reads the file as well-formed XML in UTF-8, without a word.
void expectXml(const std::string& xmllint, const TempDir& dir, const std::string& name,
               const std::string& at) {
    RunResult x = RunTool(dir, {xmllint, "--noout", "--nonet", dir.file(name)});
    EXPECT_EQ(x.status, 0) << at << ": " << x.out << x.err;
    EXPECT_EQ(x.err, "") << at;
}

// ---- the tests ---------------------------------------------------------------------------------

// The example ship, as a model and as the object it was made from, seen in the browser: each
// tagged point's marker where the point lies in every view, hull where the hull is, and the
// ground around it.
TEST(Render, ExampleShipInTheBrowser) {
    REQUIRE_TOOL(browser, chromium(),
                 "Chromium (Debian's chromium) with zlib to read its pictures");
    TempDir dir;
    makeShipModel(dir);
    const Json facts = Json::parse(RunCommand(dir, {"info", "--json", "ship.mod"}).out);
    // What the views span: the mesh and the tagged points, all in the meshes' space.
    Extent extent;
    extent.add(positionOf(facts["meshes"][0]["bounds"]["min"]));
    extent.add(positionOf(facts["meshes"][0]["bounds"]["max"]));
    struct Expected {
        std::string name;
        Position at;
        std::uint32_t colour;
    };
    std::vector<Expected> tagged;
    const std::map<std::string, std::uint32_t> colours = {
        {"hardpoints", kHardpoint}, {"damagePoints", kForwardRight}, {"pivots", kPivot}};
    for (const auto& [kind, colour] : colours)
        for (const Json& p : facts["taggedPoints"][kind]) {
            tagged.push_back({p["name"], positionOf(p["position"]), colour});
            extent.add(tagged.back().at);
        }
    ASSERT_EQ(tagged.size(), 3u);
    std::vector<std::uint32_t> materials;
    for (const Json& m : facts["materials"])
        materials.push_back(
            std::uint32_t(std::stoul(m["colour"].get<std::string>().substr(1), nullptr, 16)));

    // Spots of the example ship, in the meshes' space (its bow towards -z): on the hull, and
    // off it inside the frame, clear of markers and names.
    const std::map<std::string, std::pair<Position, Position>> spots = {
        {"top", {{-0.6, 0.5, 2.0}, {1.1, 0.0, -3.8}}},
        {"side", {{0.0, 0.0, 2.0}, {0.0, 0.8, -3.9}}},
        {"front", {{0.6, 0.0, -2.0}, {-1.1, 0.7, -2.0}}},
    };

    for (const std::string file : {"ship.mod", "ship.lwo"}) {
        SCOPED_TRACE(file);
        RunResult r = RunCommand(dir, {"render", file});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string svgName = file.substr(0, 4) + ".svg";
        EXPECT_EQ(r.out, svgName + "\n");
        const std::string svg = str(dir.read(svgName));
        std::smatch size;
        ASSERT_TRUE(std::regex_search(svg, size, std::regex("width=\"(\\d+)\" height=\"(\\d+)\"")));
        const Image image =
            screenshot(browser, dir, svgName, std::stoi(size[1]), std::stoi(size[2]));
        ASSERT_EQ(image.width, std::stoi(size[1]));
        // The object has no tagged points; its loose points are grey dots, where the model's
        // markers are.
        for (const ViewAxes& v : kViews) {
            SCOPED_TRACE(v.id);
            const Frame frame = frameOf(svg, std::string("mesh1-") + v.id);
            for (const Expected& t : tagged) {
                auto [x, y] = project(t.at, v, extent, frame);
                const Rgb want = rgbOf(file == "ship.mod" ? t.colour : kLoose);
                EXPECT_TRUE(near(image.at(x, y), want, 12))
                    << t.name << " at " << x << ", " << y << ": " << show(image.at(x, y))
                    << ", not " << show(want);
            }
            auto [hx, hy] = project(spots.at(v.id).first, v, extent, frame);
            EXPECT_TRUE(shadeOf(image.at(hx, hy), materials))
                << "hull at " << hx << ", " << hy << ": " << show(image.at(hx, hy));
            auto [bx, by] = project(spots.at(v.id).second, v, extent, frame);
            EXPECT_TRUE(near(image.at(bx, by), rgbOf(kBackground), 2))
                << "ground at " << bx << ", " << by << ": " << show(image.at(bx, by));
        }
    }
}

// The model exported as a .glb draws the same faces, each of the model's polygons as the
// triangles the export fans it into (a face seen edge-on is left out of a view in both), and
// names its tagged points as the file's nodes name them.
TEST(Render, GlbOfAModel) {
    TempDir dir;
    makeShipModel(dir);
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "glb", "ship.mod"}).status, 0);
    // A polygon's path: its first corner, then a step to each other corner.
    const std::regex polygon("<path d=\"M-?[0-9.]+ -?[0-9.]+l([^z\"]*)z"), number("-?[0-9.]+");
    struct Drawn {
        long paths = 0, triangles = 0;
    };
    std::map<std::string, Drawn> drawn;
    for (const std::string file : {"ship.mod", "ship1.glb"}) {
        RunResult r = RunCommand(dir, {"render", "-o", file + ".svg", file});
        ASSERT_EQ(r.status, 0) << file << ": " << r.err;
        const std::string svg = str(dir.read(file + ".svg"));
        for (auto p = std::sregex_iterator(svg.begin(), svg.end(), polygon);
             p != std::sregex_iterator(); ++p) {
            const std::string steps = (*p)[1];
            const long corners =
                std::distance(std::sregex_iterator(steps.begin(), steps.end(), number),
                              std::sregex_iterator()) /
                    2 +
                1;
            ++drawn[file].paths;
            drawn[file].triangles += corners - 2;
        }
        if (file == "ship1.glb") {
            for (const char* name : {"HardPoint5", "b1", "KW_1_1pivot"})
                EXPECT_NE(svg.find(std::string(">") + name + "</text>"), std::string::npos) << name;
        }
    }
    EXPECT_LT(drawn["ship.mod"].paths, drawn["ship.mod"].triangles) << "the model has quads";
    EXPECT_EQ(drawn["ship1.glb"].paths, drawn["ship1.glb"].triangles);
    EXPECT_EQ(drawn["ship1.glb"].paths, drawn["ship.mod"].triangles);
}

// The SVG is plain XML with nothing outside it: names with markup characters escaped, in the
// picture's text and in its title, no scripts and no references to other files.
TEST(Render, PlainEscapedSvg) {
    TempDir dir;
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    layout.strings = {"HardPoint3", "<a&\"b'>"};
    layout.tags = {{{0.0f, 1.5f, 0.0f}, PoolOffset(layout, 0)},
                   {{1.5f, 0.0f, 0.0f}, PoolOffset(layout, 1)}};
    const std::string name = "R&D's ship.mod";
    dir.write(name, BuildMod(layout));
    RunResult r = RunCommand(dir, {"render", "--size", "300", name});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = str(dir.read("R&D's ship.svg"));
    EXPECT_TRUE(svg.starts_with(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"300\""));
    EXPECT_NE(svg.find(">&lt;a&amp;&quot;b&apos;&gt;</text>"), std::string::npos);
    EXPECT_NE(svg.find("<title>R&amp;D&apos;s ship.mod</title>"), std::string::npos);
    EXPECT_NE(svg.find(">HardPoint3</text>"), std::string::npos);
    for (const char* outside :
         {"<script", "href", "url(", "<image", "<foreignObject", "@import", "<!DOCTYPE", " onload"})
        EXPECT_EQ(svg.find(outside), std::string::npos) << outside;

    REQUIRE_TOOL(xmllint, FindTool("xmllint"), "xmllint (Debian's libxml2-utils)");
    expectXml(xmllint, dir, "R&D's ship.svg", name);
}

// Names that are not UTF-8 text, or hold characters XML does not allow, keep the SVG XML:
// a file name and tags' names with a broken sequence, a control character and a character
// beyond ASCII.
TEST(Render, NamesThatAreNotTextKeepTheSvgXml) {
    REQUIRE_TOOL(xmllint, FindTool("xmllint"), "xmllint (Debian's libxml2-utils)");
    TempDir dir;
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    layout.strings = {"HardPoint3", "J\xC3\xBCrgen", "cut\xC3(", "bell\x07"};
    for (std::size_t k = 0; k < layout.strings.size(); ++k)
        layout.tags.push_back({{0.0f, 1.5f + float(k), 0.0f}, PoolOffset(layout, k)});
    // A Windows file name is UTF-16: only the tags' names can be broken there.
    const std::string name = WindowsPrograms() ? "names.mod" : "\xFF\x01names.mod";
    dir.write(name, BuildMod(layout));
    RunResult r = RunCommand(dir, {"render", "-o", "names.svg", name});
    ASSERT_EQ(r.status, 0) << r.err;
    expectXml(xmllint, dir, "names.svg", name);
}

// Names label their points as info shows them: UTF-8 as it is, control characters and bytes
// that are not UTF-8 as \xNN, so that the picture stays UTF-8 and XML.
TEST(Render, NamesBeyondAsciiAsText) {
    TempDir dir;
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    layout.strings = {"J\xC3\xBCrgen", "a\x01z", "x\xFFy"};
    layout.tags = {{{0.0f, 1.5f, 0.0f}, PoolOffset(layout, 0)},
                   {{1.5f, 0.0f, 0.0f}, PoolOffset(layout, 1)},
                   {{0.0f, 0.0f, 1.5f}, PoolOffset(layout, 2)}};
    dir.write("ship.mod", BuildMod(layout));
    RunResult r = RunCommand(dir, {"render", "--size", "300", "ship.mod"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = str(dir.read("ship.svg"));
    for (const char* label : {">J\xC3\xBCrgen</text>", ">a\\x01z</text>", ">x\\xFFy</text>"})
        EXPECT_NE(svg.find(label), std::string::npos) << label;

    REQUIRE_TOOL(xmllint, FindTool("xmllint"), "xmllint (Debian's libxml2-utils)");
    RunResult x = RunTool(dir, {xmllint, "--noout", "--nonet", dir.file("ship.svg")});
    EXPECT_EQ(x.status, 0) << x.out << x.err;
    EXPECT_EQ(x.err, "");
}

// A tagged point that a face covers, nearer the viewer, has its white ring broken in that
// view: one inside the cube in every view, one beyond its left side in the side view (seen
// from the right), none for one beside its right side.
TEST(Render, PointsBehindTheHull) {
    TempDir dir;
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    layout.strings = {"HardPoint3", "odd", "a1"};
    layout.tags = {{{1.5f, 0.0f, 0.0f}, PoolOffset(layout, 0)},
                   {{-1.5f, 0.0f, 0.0f}, PoolOffset(layout, 1)},
                   {{0.0f, 0.0f, 0.0f}, PoolOffset(layout, 2)}};
    dir.write("cube.mod", BuildMod(layout));
    ASSERT_EQ(RunCommand(dir, {"render", "cube.mod"}).status, 0);
    const std::string svg = str(dir.read("cube.svg"));
    auto broken = [&](const std::string& colour) {
        const std::regex re("fill=\"" + colour +
                            "\" stroke=\"#fff\" stroke-width=\"[0-9.]+\" stroke-dasharray=");
        return std::distance(std::sregex_iterator(svg.begin(), svg.end(), re),
                             std::sregex_iterator());
    };
    EXPECT_EQ(broken("#ff2020"), 1)
        << "the hardpoint beside the cube, seen nowhere behind it (and the legend's sample)";
    EXPECT_EQ(broken("#000000"), 1) << "the point behind the cube in the side view";
    EXPECT_EQ(broken("#ffd700"), 3) << "the point inside the cube";
}

// Every mesh of a model in a block of its own, or the one --mesh names; one it lacks fails.
TEST(Render, MeshesOfAModel) {
    TempDir dir;
    ModSpec layout;
    layout.meshes = {FanMesh(6, 0.0f), FanMesh(6, 1.0f), FanMesh(6, 2.0f)};
    dir.write("three.mod", BuildMod(layout));
    const struct {
        std::vector<std::string> options;
        std::vector<int> drawn;
    } cases[] = {{{}, {1, 2, 3}}, {{"--mesh", "2"}, {2}}, {{"--mesh", "3"}, {3}}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("three.mod");
        RunResult r = RunCommand(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string svg = str(dir.read("three.svg"));
        for (int n = 1; n <= 3; ++n) {
            const bool drawn = std::find(c.drawn.begin(), c.drawn.end(), n) != c.drawn.end();
            EXPECT_EQ(svg.find("id=\"mesh" + std::to_string(n) + "-side\"") != std::string::npos,
                      drawn)
                << "mesh " << n;
        }
    }
    const Bytes before = dir.read("three.svg");
    RunResult r = RunCommand(dir, {"render", "--mesh", "4", "three.mod"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("three.mod has 3 meshes; there is no mesh 4"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("three.svg"), before);
}

// However large or small the model, and however long the numbers at its edges, its views lie
// inside a picture of the width asked for and at most a few times as high, each frame some
// pixels wide, every polygon starting inside the picture.
TEST(Render, ViewsFitThePictureAtAnyScale) {
    TempDir dir;
    for (float scale : {1e-30f, 1e-3f, 1.0f, 1234.5678f, 1e20f, 1e37f}) {
        for (int size : {200, 1024}) {
            ModSpec layout;
            layout.meshes = {CubeMesh(0)};
            layout.meshes[0].points = CubePoints(scale);
            layout.strings = {"HardPoint1"};
            layout.tags = {{{0.0f, 1.5f * scale, 0.0f}, PoolOffset(layout, 0)}};
            dir.write("cube.mod", BuildMod(layout));
            RunResult r = RunCommand(dir, {"render", "--size", std::to_string(size), "cube.mod"});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string svg = str(dir.read("cube.svg"));
            const std::string at =
                "scale " + std::to_string(scale) + ", size " + std::to_string(size);
            std::smatch picture;
            ASSERT_TRUE(std::regex_search(
                svg, picture, std::regex("<svg [^>]*width=\"(\\d+)\" height=\"(\\d+)\"")))
                << at;
            const double width = std::stod(picture[1]), height = std::stod(picture[2]);
            EXPECT_EQ(width, size) << at;
            EXPECT_LT(height, 3 * width) << at;
            const std::regex frame(
                "<rect id=\"mesh1-\\w+\" x=\"([-\\d.]+)\" y=\"([-\\d.]+)\" width=\"([-\\d.]+)\" height=\"([-\\d.]+)\"");
            int frames = 0;
            for (auto f = std::sregex_iterator(svg.begin(), svg.end(), frame);
                 f != std::sregex_iterator(); ++f, ++frames) {
                const double x = std::stod((*f)[1]), y = std::stod((*f)[2]), w = std::stod((*f)[3]),
                             h = std::stod((*f)[4]);
                EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= width + 0.1 && y + h <= height)
                    << at << ": " << f->str();
                EXPECT_GE(std::min(w, h), 5) << at << ": " << f->str();
            }
            EXPECT_EQ(frames, 3) << at;
            const std::regex start("<path d=\"M([-\\d.]+) ([-\\d.]+)l");
            int paths = 0;
            for (auto p = std::sregex_iterator(svg.begin(), svg.end(), start);
                 p != std::sregex_iterator(); ++p, ++paths) {
                const double x = std::stod((*p)[1]), y = std::stod((*p)[2]);
                EXPECT_TRUE(x >= 0 && x <= width && y >= 0 && y <= height)
                    << at << ": " << p->str();
            }
            EXPECT_GT(paths, 0) << at;
        }
    }
}

// A model whose points all lie at one far place, on one line or one plane, across the whole
// range of a float or within its least steps, read from a .mod, a .lwo, an OBJ, a .gltf and
// a .glb: the picture is XML with every number finite and within it, no view without width
// or height, and the frames labelled with where the model lies. A glTF node may move a small
// model as far: the reading may refuse that, but render then writes nothing.
TEST(Render, SoundPictureOfAnyFiniteModel) {
    REQUIRE_TOOL(xmllint, FindTool("xmllint"), "xmllint (Debian's libxml2-utils)");
    constexpr float kMost = std::numeric_limits<float>::max(),
                    kLeast = std::numeric_limits<float>::denorm_min();
    const struct {
        const char* name;
        std::vector<Point> points; // in the meshes' space, three for one triangle
        const char* label;         // a text the frames show, or none
    } models[] = {
        {"a point at 0", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, ">0.5<"},
        {"a point at 1e17",
         {{1e17f, 1e17f, 1e17f}, {1e17f, 1e17f, 1e17f}, {1e17f, 1e17f, 1e17f}},
         ">1e+17<"},
        {"a point at 3.4e38",
         {{3.4e38f, 3.4e38f, 3.4e38f}, {3.4e38f, 3.4e38f, 3.4e38f}, {3.4e38f, 3.4e38f, 3.4e38f}},
         ">3.4e+38<"},
        {"a point at -3.4e38",
         {{-3.4e38f, -3.4e38f, -3.4e38f},
          {-3.4e38f, -3.4e38f, -3.4e38f},
          {-3.4e38f, -3.4e38f, -3.4e38f}},
         ">-3.4e+38<"},
        {"a line at 1e17",
         {{1e17f, 1e17f, 1e17f}, {2e17f, 1e17f, 1e17f}, {3e17f, 1e17f, 1e17f}},
         ">3e+17<"},
        {"flat at 3.4e38", {{1, 3.4e38f, 1}, {2, 3.4e38f, 1}, {1, 3.4e38f, 2}}, nullptr},
        {"across the float's range",
         {{-kMost, -kMost, -kMost}, {kMost, kMost, kMost}, {kMost, -kMost, 0}},
         ">3.4028235e+38<"},
        {"across the range, flat at its end",
         {{-kMost, kMost, 0}, {kMost, kMost, 1}, {0, kMost, kMost}},
         nullptr},
        {"within 1e-38", {{0, 0, 0}, {1e-38f, 0, 0}, {0, 1e-38f, 1e-38f}}, ">1e-38<"},
        {"within a denormal", {{0, 0, 0}, {kLeast, 0, 0}, {0, kLeast, 2 * kLeast}}, nullptr},
        {"mixed", {{-kMost, 1e17f, kLeast}, {kMost, 1e17f, 0}, {0, 1e17f, 1e-38f}}, nullptr},
    };
    for (const auto& model : models) {
        SCOPED_TRACE(model.name);
        TempDir dir;
        ModSpec layout;
        layout.meshes = {ModMesh{model.points, {{{0, 1, 2}, 0}}, {}}};
        layout.strings = {"hull", "HardPoint1"}; // the material's texture, the tag's name
        const Point& first = model.points[0];
        layout.tags = {
            {{first[0], first[1], -first[2]}, PoolOffset(layout, 1)}}; // PNTS holds z negated
        dir.write("m.mod", BuildMod(layout));
        std::vector<Point> lightWave;
        std::string obj;
        for (const Point& p : model.points) {
            lightWave.push_back({p[0], p[1], -p[2]});
            char line[96];
            std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", double(p[0]), double(p[1]),
                          double(p[2]));
            obj += line;
        }
        LwoBuilder lwo;
        lwo.points(lightWave)
            .surfaces({"hull"})
            .polygons({{{0, 1, 2}, 1}})
            .surf("hull", {0x33, 0x66, 0xE5, 0xFF}, 0);
        dir.write("m.lwo", lwo.finish());
        dir.write("m.obj", text(obj + "f 1 2 3\n"));
        RunResult exported = RunCommand(dir, {"export", "--format", "gltf", "m.mod"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        ASSERT_EQ(RunCommand(dir, {"export", "--format", "glb", "m.mod"}).status, 0);
        for (const std::string file : {"m.mod", "m.lwo", "m.obj", "m1.gltf", "m1.glb"}) {
            const std::string at = std::string(model.name) + ", " + file;
            RunResult r = RunCommand(dir, {"render", "--size", "200", "-o", "m.svg", file});
            ASSERT_EQ(r.status, 0) << at << ": " << r.err;
            const std::string svg = str(dir.read("m.svg"));
            expectXml(xmllint, dir, "m.svg", at);
            expectSoundNumbers(svg, at);
            for (const char* view : {"top", "side", "front"}) {
                const Frame f = frameOf(svg, std::string("mesh1-") + view);
                EXPECT_GT(std::min(f.width, f.height), 0) << at << ", " << view;
            }
            if (model.label) {
                EXPECT_NE(svg.find(model.label), std::string::npos) << at << ": no " << model.label;
            }
        }
    }

    // A node that moves a unit triangle to the float's ends, or scales it across the range.
    const Json moves[] = {
        {{"translation", {3.4e38, 3.4e38, 3.4e38}}},
        {{"translation", {-3.4e38, 1e17, 0}}},
        {{"translation", {1e17, 1e17, 1e17}}, {"scale", {1e-30, 1e-30, 1e-30}}},
        {{"scale", {3.4e38, 3.4e38, 3.4e38}}},
        {{"translation", {1e39, 0, 0}}}, // past the float's range
    };
    TempDir dir;
    ModSpec layout;
    layout.meshes = {ModMesh{{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {{{0, 1, 2}, 0}}, {}}};
    layout.strings = {"hull"};
    dir.write("m.mod", BuildMod(layout));
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "gltf", "m.mod"}).status, 0);
    const Json exported = Json::parse(str(dir.read("m1.gltf")));
    for (const Json& move : moves) {
        const std::string at = move.dump();
        Json doc = exported;
        doc["nodes"][0].update(move);
        dir.write("moved.gltf", text(doc.dump()));
        std::remove(dir.file("moved.svg").c_str());
        RunResult r = RunCommand(dir, {"render", "--size", "200", "moved.gltf"});
        if (r.status != 0) {
            EXPECT_EQ(r.status, 1) << at << ": " << r.err;
            EXPECT_NE(r.err, "") << at;
            EXPECT_FALSE(dir.exists("moved.svg")) << at;
            continue;
        }
        expectXml(xmllint, dir, "moved.svg", at);
        expectSoundNumbers(str(dir.read("moved.svg")), at);
    }
}

// Every pairing of far, near and tiny coordinates in one model, a triangle and a tagged
// point, each axis spanning the two values or lying at one of them: the picture is XML with
// every number sound. The runs are in process, xmllint reads the pictures at the end.
TEST(Render, EveryPairingOfFarAndTinyCoordinatesInProcess) {
    REQUIRE_TOOL(xmllint, FindTool("xmllint"), "xmllint (Debian's libxml2-utils)");
    constexpr float kMost = std::numeric_limits<float>::max(),
                    kLeast = std::numeric_limits<float>::denorm_min();
    const float values[] = {0,     kLeast, -kLeast, 1e-38f,   1,     -1,
                            1e17f, -1e17f, 3.4e38f, -3.4e38f, kMost, -kMost};
    TempDir dir;
    std::vector<std::string> pictures = {xmllint, "--noout", "--nonet"};
    for (float a : values) {
        for (float b : values) {
            ModSpec layout;
            layout.meshes = {ModMesh{{{a, a, a}, {b, a, b}, {a, b, b}}, {{{0, 1, 2}, 0}}, {}}};
            layout.strings = {"hull", "HardPoint1"};
            layout.tags = {{{b, b, a}, PoolOffset(layout, 1)}};
            const std::string name = "m" + std::to_string(pictures.size() - 3);
            dir.write(name + ".mod", BuildMod(layout));
            char at[64];
            std::snprintf(at, sizeof at, "%s: %g, %g", name.c_str(), double(a), double(b));
            RunResult r = RunCommandInProcess(dir, {"render", "--size", "200", name + ".mod"}, at);
            ASSERT_EQ(r.status, 0) << at << ": " << r.err;
            expectSoundNumbers(str(dir.read(name + ".svg")), at);
            pictures.push_back(dir.file(name + ".svg"));
        }
    }
    RunResult x = RunTool(dir, pictures);
    EXPECT_EQ(x.status, 0) << x.out << x.err;
    EXPECT_EQ(x.err, "");
}

// A damaged file is refused with the lines check prints, status 1, and no picture: an earlier
// one of the same name stays as it was and nothing else is left. A file that cannot be
// opened gives info's message.
TEST(Render, BadInputAsCheckSeesIt) {
    ModSpec badCorner;
    badCorner.meshes = {CubeMesh(0)};
    badCorner.meshes[0].polys[2].corners[1] = 9;
    Bytes ship = exampleShip();
    ship.resize(ship.size() / 2);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"corner.mod", BuildMod(badCorner)},
        {"half.lwo", ship},
        {"face.obj", text("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n")},
        {"missing.mod", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string base = std::string(c.name).substr(0, std::string(c.name).find('.'));
        if (!c.bytes.empty()) dir.write(c.name, c.bytes);
        dir.write(base + ".svg", text("an earlier picture"));
        const auto before = dir.files();
        RunResult check = RunCommand(dir, {"check", c.name});
        RunResult info = RunCommand(dir, {"info", c.name});
        RunResult r = RunCommand(dir, {"render", c.name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
        // check's lines, labelled as errors as info's on standard error are
        EXPECT_EQ(r.err, info.err);
        EXPECT_EQ(check.out.empty(), c.bytes.empty());
        EXPECT_EQ(dir.files(), before);
    }
}

// Usage errors end with status 2 before any file is read or written.
TEST(Render, UsageErrors) {
    TempDir dir;
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    dir.write("cube.mod", BuildMod(layout));
    dir.write("cube.txt", text("a cube"));
    const std::vector<std::vector<std::string>> cases = {
        {"render"},
        {"render", "cube.txt"},
        {"render", "-o", "cube.png", "cube.mod"},
        {"render", "--size", "199", "cube.mod"},
        {"render", "--size", "big", "cube.mod"},
        {"render", "--mesh", "0", "cube.mod"},
        {"render", "--textures", "nowhere", "cube.mod"},
    };
    const auto before = dir.files();
    for (const auto& args : cases) {
        RunResult r = RunCommand(dir, args);
        EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
        EXPECT_NE(r.err.find("keelwright: error: "), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.files(), before);
}

} // namespace

namespace {

// ---- the names beside the markers --------------------------------------------------------------

// A text of the picture as it is drawn in ink (the white halos under the names left out):
// where it lies, the id of the group it is in, and what it says.
struct DrawnText {
    kw::render::Box box;
    std::string group, content;
};

std::string attribute(const std::string& attributes, const std::string& name) {
    std::smatch m;
    return std::regex_search(attributes, m, std::regex(" " + name + "=\"([^\"]*)\"")) ? m[1].str()
                                                                                      : "";
}

std::string unescaped(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, c] : entities)
        for (std::size_t at; (at = s.find(entity)) != std::string::npos;)
            s.replace(at, std::strlen(entity), c);
    return s;
}

// Every text of the SVG, each in the box that the picture's own rule gives it.
std::vector<DrawnText> textsOf(const std::string& svg) {
    struct Group {
        std::string font, id;
        bool halo;
    };
    std::vector<Group> open;
    std::vector<DrawnText> texts;
    const std::regex tag("<(/?)(g|text)((?: [^>]*)?)>(?:([^<]*)</text>)?");
    for (auto t = std::sregex_iterator(svg.begin(), svg.end(), tag); t != std::sregex_iterator();
         ++t) {
        const std::string attributes = (*t)[3];
        if ((*t)[2] == "g") {
            if ((*t)[1] == "/")
                open.pop_back();
            else
                open.push_back({attribute(attributes, "font-size"), attribute(attributes, "id"),
                                attribute(attributes, "fill") == "#fff"});
            continue;
        }
        std::string font = attribute(attributes, "font-size"), group;
        bool halo = false;
        for (auto g = open.rbegin(); g != open.rend(); ++g) {
            if (font.empty()) font = g->font;
            if (group.empty()) group = g->id;
            halo = halo || g->halo;
        }
        if (halo) continue;
        const std::string anchor = attribute(attributes, "text-anchor");
        const std::string content = unescaped((*t)[4]);
        texts.push_back({kw::render::TextBox(content, std::stod(attribute(attributes, "x")),
                                             std::stod(attribute(attributes, "y")), std::stod(font),
                                             anchor == "end"      ? kw::render::Anchor::End
                                             : anchor == "middle" ? kw::render::Anchor::Middle
                                                                  : kw::render::Anchor::Start),
                         group, content});
    }
    return texts;
}

// The squares the markers' fills take: hardpoints' circles and damage points' squares.
std::vector<kw::render::Box> markersOf(const std::string& svg) {
    std::vector<kw::render::Box> boxes;
    const std::regex circle("<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\" r=\"([0-9.]+)\" "
                            "fill=\"#[0-9a-f]+\" stroke=\"#000\""),
        square("<rect x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\" "
               "fill=\"#[0-9a-f]+\" stroke=\"#000\"");
    for (auto c = std::sregex_iterator(svg.begin(), svg.end(), circle); c != std::sregex_iterator();
         ++c) {
        const double x = std::stod((*c)[1]), y = std::stod((*c)[2]), r = std::stod((*c)[3]);
        boxes.push_back({x - r, y - r, x + r, y + r});
    }
    for (auto q = std::sregex_iterator(svg.begin(), svg.end(), square); q != std::sregex_iterator();
         ++q) {
        const double x = std::stod((*q)[1]), y = std::stod((*q)[2]);
        boxes.push_back({x, y, x + std::stod((*q)[3]), y + std::stod((*q)[4])});
    }
    return boxes;
}

// The numbers a number beside a marker stands for: "7", or "3–9" for a group.
std::pair<int, int> numbersOf(const std::string& label) {
    std::smatch m;
    if (!std::regex_match(label, m, std::regex("(\\d+)(?:\xE2\x80\x93(\\d+))?"))) return {0, -1};
    return {std::stoi(m[1]), m[2].matched ? std::stoi(m[2]) : std::stoi(m[1])};
}

// A ship of 25 hardpoints and 18 damage points placed by where(k), k from 0 to 42, on a
// long box of a hull; one name is far too long to stand beside its marker.
Bytes crowdedShip(const std::function<Point(int)>& where, std::vector<std::string>& names) {
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    for (Point& p : layout.meshes[0].points)
        p = {p[0] * 1.0f, p[1] * 0.5f, p[2] * 4.0f};
    names.clear();
    for (int n = 1; n <= 25; ++n)
        names.push_back("HardPoint" + std::to_string(n));
    for (char quadrant = 'a'; quadrant <= 'f'; ++quadrant)
        for (int n = 1; n <= 3; ++n)
            names.push_back(std::string(1, quadrant) + std::to_string(n));
    names[30] = std::string(1, 'e') + std::string(300, 'x'); // an odd tag name
    layout.strings = names;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const Point p = where(int(k));
        layout.tags.push_back({{p[0], p[1], -p[2]}, PoolOffset(layout, k)}); // PNTS: z negated
    }
    return BuildMod(layout);
}

} // namespace

// Crowds of tagged points, at one spot, in a line, in two clumps and spread over the hull:
// in every view of the picture no name or number covers another, a marker or the picture's
// own text, all lie inside the picture, and each tag's name appears once, beside its marker
// or in the view's list under a number that stands by a marker.
TEST(Render, NamesNeverCoverEachOther) {
    REQUIRE_TOOL(xmllint, FindTool("xmllint"), "xmllint (Debian's libxml2-utils)");
    const struct {
        const char* name;
        std::function<Point(int)> where;
    } crowds[] = {
        {"at one spot",
         [](int) {
             return Point{1.0f, 0.5f, -4.0f};
         }},
        {"in a line across",
         [](int k) {
             return Point{-1.0f + k / 21.0f, 0.5f, -2.0f};
         }},
        {"in a line along",
         [](int k) {
             return Point{1.0f, 0.0f, -4.0f + k * 0.19f};
         }},
        {"in two clumps",
         [](int k) {
             const float d = (k % 7) * 0.01f;
             return k < 25 ? Point{0.5f + d, 0.5f, -3.0f - d} : Point{-0.5f, -0.5f + d, 3.0f};
         }},
        {"spread",
         [](int k) {
             // A fixed scatter over the hull's box.
             const unsigned h = unsigned(k) * 2654435761u;
             return Point{float(h % 201) / 100 - 1, float(h / 201 % 101) / 100 - 0.5f,
                          float(h / 20301 % 801) / 100 - 4};
         }},
    };
    TempDir dir;
    for (const auto& crowd : crowds) {
        std::vector<std::string> names;
        dir.write("crowd.mod", crowdedShip(crowd.where, names));
        for (int size : {1024, 300}) {
            const std::string at = std::string(crowd.name) + ", size " + std::to_string(size);
            RunResult r = RunCommand(dir, {"render", "--size", std::to_string(size), "crowd.mod"});
            ASSERT_EQ(r.status, 0) << at << ": " << r.err;
            expectXml(xmllint, dir, "crowd.svg", at);
            const std::string svg = str(dir.read("crowd.svg"));
            std::smatch picture;
            ASSERT_TRUE(std::regex_search(
                svg, picture, std::regex("<svg [^>]*width=\"(\\d+)\" height=\"(\\d+)\"")));
            const double width = std::stod(picture[1]), height = std::stod(picture[2]);
            const std::vector<DrawnText> texts = textsOf(svg);
            const std::vector<kw::render::Box> markers = markersOf(svg);
            for (const char* view : {"top", "side", "front"}) {
                const std::string id = std::string("mesh1-") + view;
                std::vector<const DrawnText*> own; // the view's names, numbers and list
                std::map<std::string, int> seen;
                std::vector<std::pair<int, int>> numbered;
                for (const DrawnText& t : texts) {
                    if (t.group == id + "-names") ++seen[t.content];
                    if (t.group == id + "-numbers") numbered.push_back(numbersOf(t.content));
                    if (t.group == id + "-list") {
                        std::smatch line;
                        ASSERT_TRUE(std::regex_match(t.content, line, std::regex("(\\d+) (.*)")))
                            << at << ": " << t.content;
                        ++seen[line[2]];
                        const int n = std::stoi(line[1]);
                        EXPECT_TRUE(std::any_of(
                            numbered.begin(), numbered.end(),
                            [&](auto range) { return range.first <= n && n <= range.second; }))
                            << at << ", " << view << ": no marker numbered " << n;
                    }
                    if (t.group.starts_with(id + "-")) own.push_back(&t);
                }
                for (const std::string& name : names) {
                    const std::string cut = name.substr(0, 20);
                    int times = seen[name];
                    for (const auto& [shown, count] : seen)
                        if (shown != name && shown.ends_with("\xE2\x80\xA6") &&
                            shown.starts_with(cut) &&
                            name.starts_with(shown.substr(0, shown.size() - 3)))
                            times += count;
                    EXPECT_EQ(times, 1) << at << ", " << view << ": " << cut;
                }
                for (const DrawnText* t : own) {
                    const kw::render::Box& b = t->box;
                    EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height)
                        << at << ", " << view << ": " << t->content.substr(0, 20) << " outside";
                    for (const DrawnText& o : texts)
                        EXPECT_TRUE(&o == t || !b.overlaps(o.box))
                            << at << ", " << view << ": " << t->content.substr(0, 20) << " covers "
                            << o.content.substr(0, 20);
                    if (t->group.ends_with("-list")) continue;
                    for (const kw::render::Box& marker : markers) {
                        EXPECT_FALSE(b.overlaps(marker))
                            << at << ", " << view << ": " << t->content << " covers a marker";
                    }
                }
            }
        }
    }
}

namespace {

// ---- textures ----------------------------------------------------------------------------------

// The pixel of an 8 by 8 test picture that each face of a textured cube shows, all its
// corners there: no two alike under a flip or a mirror of the picture.
constexpr std::array<std::array<std::uint32_t, 2>, 6> kFacePixels = {
    {{0, 0}, {2, 1}, {5, 2}, {1, 6}, {6, 5}, {3, 3}}};

// A cube on one textured material, its texture named hull, each face's corners at the centre
// of its pixel of kFacePixels.
Bytes texturedCube() {
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    for (std::size_t f = 0; f < layout.meshes[0].polys.size(); ++f) {
        const auto [x, y] = kFacePixels[f];
        layout.meshes[0].polys[f].uv.assign(4, {(float(x) + 0.5f) / 8, (float(y) + 0.5f) / 8});
    }
    layout.materials[0].color = {0x10, 0x80, 0x10, 0};
    layout.strings = {"hull"};
    return BuildMod(layout);
}

// The fills of the polygons of a picture.
std::vector<Rgb> polygonFills(const std::string& svg) {
    std::vector<Rgb> fills;
    const std::regex fill("<path d=\"M[^\"]*z\" fill=\"#([0-9a-f]{6})\"");
    for (auto f = std::sregex_iterator(svg.begin(), svg.end(), fill); f != std::sregex_iterator();
         ++f)
        fills.push_back(rgbOf(std::uint32_t(std::stoul((*f)[1], nullptr, 16))));
    return fills;
}

} // namespace

// A textured material whose texture is found (beside the file in any letter case, else in a
// --textures folder, the file's own first) is drawn in the texture's colours over each face's
// texture coordinates, shaded as a flat colour is, and the legend says so; through the OBJ and
// the glTF exports of the model alike, whose v runs the other way. A texture not found, or one
// that cannot be read, leaves the material's colour, the second with a warning.
TEST(Render, TexturesFoundColourTheirFaces) {
    const Picture picture{8, 8};
    std::vector<std::uint32_t> texels;
    for (const auto& [x, y] : kFacePixels) {
        const kwtest::Rgb c = PictureColour(x, y);
        texels.push_back(std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2]);
    }
    const struct {
        const char* name;
        std::vector<std::pair<std::string, Bytes>> files; // beside the model, or in maps/
        std::vector<std::string> options;
        bool textured;
        const char* shown; // the texture file the legend names
        const char* warning;
    } cases[] = {
        {"beside, in capitals", {{"HULL.BMP", Bmp(picture, 24)}}, {}, true, "HULL.BMP", nullptr},
        {"in a folder given",
         {{"maps/hull.tga", Tga(picture, TgaKind::TrueColour, true)}},
         {"--textures", "maps"},
         true,
         "hull.tga",
         nullptr},
        {"beside first",
         {{"hull.png", Png(picture)}, {"maps/hull.bmp", text("not an image")}},
         {"--textures", "maps"},
         true,
         "hull.png",
         nullptr},
        {"a folder without it",
         {{"maps/deck.bmp", Bmp(picture, 24)}},
         {"--textures", "maps"},
         false,
         nullptr,
         nullptr},
        {"not an image", {{"hull.bmp", text("BM not really")}}, {}, false, nullptr, "hull.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directory(dir.file("maps"));
        dir.write("cube.mod", texturedCube());
        for (const auto& [name, bytes] : c.files)
            dir.write(name, bytes);
        ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "cube.mod"}).status, 0);
        ASSERT_EQ(RunCommand(dir, {"export", "--format", "gltf", "cube.mod"}).status, 0);
        for (const std::string file : {"cube.mod", "cube1.obj", "cube1.gltf"}) {
            SCOPED_TRACE(file);
            std::vector<std::string> args = {"render", "-o", "cube.svg"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(file);
            RunResult r = RunCommand(dir, args);
            ASSERT_EQ(r.status, 0) << r.err;
            if (c.warning)
                EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
            else
                EXPECT_EQ(r.err, "");
            const std::string svg = str(dir.read("cube.svg"));
            const auto fills = polygonFills(svg);
            ASSERT_FALSE(fills.empty());
            if (!c.textured) {
                for (const auto& f : fills)
                    EXPECT_TRUE(shadeOf(f, {0x108010})) << show(f);
                EXPECT_EQ(svg.find("the colours of"), std::string::npos);
                continue;
            }
            // Every face a shade of its own pixel, and every pixel's face drawn.
            for (const auto& f : fills)
                EXPECT_TRUE(shadeOf(f, texels)) << show(f);
            for (std::uint32_t t : texels)
                EXPECT_TRUE(std::any_of(fills.begin(), fills.end(),
                                        [&](const auto& f) { return shadeOf(f, {t}); }))
                    << "no face of " << show(rgbOf(t));
            // In any letter case: on Windows the name asked for finds the file.
            auto lower = [](std::string t) {
                std::transform(t.begin(), t.end(), t.begin(),
                               [](unsigned char ch) { return char(std::tolower(ch)); });
                return t;
            };
            EXPECT_NE(
                lower(svg).find(lower(std::string(": the colours of ") + c.shown + "</text>")),
                std::string::npos);
        }
    }
}

// The one colour rule through the command line: a .mod's colour bytes go out as OBJ's Kd and
// glTF's factor, linear, with the four bytes beside them, and come back through create; what
// a modeller changed wins. And the names that create gives the textures of a glTF.
#include "support/builders.h"
#include "support/run.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace kwtest;
using Json = nlohmann::json;

namespace {

std::string str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

using Colour = std::array<int, 4>;

// The four colour bytes of each material of a .mod.
std::vector<Colour> coloursOf(const Bytes& mod) {
    const std::size_t mats = findTag(mod, "MATS");
    std::vector<Colour> out;
    for (std::size_t at = mats + 12; at + 4 <= mats + 8 + u32le(mod, mats + 4); at += 28)
        out.push_back({mod.at(at), mod.at(at + 1), mod.at(at + 2), mod.at(at + 3)});
    return out;
}

// A .mod of one mesh whose polygon k takes material k.
ModSpec modOf(const std::vector<ModMaterial>& materials) {
    ModSpec layout;
    layout.materials = materials;
    layout.strings = {"hull"};
    layout.meshes = {FanMesh(int(materials.size()) + 2)};
    for (std::size_t k = 0; k < materials.size(); ++k)
        layout.meshes[0].polys[k].material = std::uint16_t(k);
    return layout;
}

// Exports ship.mod in format and creates back.mod from what it wrote, or from the file that
// edit made of it; the new .mod's colours.
std::vector<Colour> throughFormat(const TempDir& dir, const std::string& format,
                                  const std::function<void(const TempDir&)>& edit = {}) {
    RunResult r = RunCommand(dir, {"export", "--format", format, "ship.mod"});
    EXPECT_EQ(r.status, 0) << r.err;
    if (edit) edit(dir);
    r = RunCommand(dir, {"create", "--radius", "10", "-o", "back.mod", "ship1." + format});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RunCommand(dir, {"check", "back.mod"}).status, 0);
    return coloursOf(dir.read("back.mod"));
}

// Every value of every byte, in six models of untextured materials, comes back through the
// linear Kd of an OBJ and the linear factor of a .glb.
TEST(Colour, EveryByteValueRoundTripsThroughObjAndGlb) {
    for (const std::string format : {"obj", "glb"}) {
        for (int first = 0; first < 256; first += 43) {
            SCOPED_TRACE(format + " from byte " + std::to_string(first));
            std::vector<ModMaterial> materials;
            for (int v = first; v < std::min(first + 43, 256); ++v)
                materials.push_back({v % 2 ? 2u : 4u,
                                     {std::uint8_t(v), std::uint8_t(v + 85), std::uint8_t(v + 170),
                                      std::uint8_t(255 - v)},
                                     0});
            const ModSpec layout = modOf(materials);
            TempDir dir;
            dir.write("ship.mod", BuildMod(layout));
            EXPECT_EQ(throughFormat(dir, format), coloursOf(BuildMod(layout)));
        }
    }
}

// A textured and an untextured material: what each format writes of their colours, the four
// bytes back through create, and a colour changed in the modeller that wins.
TEST(Colour, ExportThenCreateGivesTheBytesBackUnlessTheColourWasEdited) {
    const ModSpec layout =
        modOf({{3, {0x9A, 0xA4, 0xB0, 0x11}, 1}, {4, {0x20, 0xC0, 0x60, 0x7F}, 0}});
    const Colour textured{0x9A, 0xA4, 0xB0, 0x11}, plain{0x20, 0xC0, 0x60, 0x7F};

    {
        TempDir dir;
        dir.write("ship.mod", BuildMod(layout));
        ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "ship.mod"}).status, 0);
        const std::string mtl = str(dir.read("ship1.mtl"));
        EXPECT_NE(mtl.find("newmtl 1_hull\n# keelwright color 154 164 176 17\nKd 1 1 1\n"),
                  std::string::npos)
            << mtl;
        EXPECT_NE(mtl.find("newmtl 2\n# keelwright color 32 192 96 127\nKd 0.014443844 "
                           "0.5271151 0.116970666\n"),
                  std::string::npos)
            << mtl;
        ASSERT_EQ(RunCommand(dir, {"export", "--format", "gltf", "ship.mod"}).status, 0);
        const Json doc = Json::parse(str(dir.read("ship1.gltf")));
        const Json& m = doc["materials"];
        EXPECT_EQ(m[0]["pbrMetallicRoughness"]["baseColorFactor"], Json::parse("[1,1,1,1]"));
        EXPECT_EQ(m[0]["extras"]["keelwright"]["color"], Json::parse("[154,164,176,17]"));
        EXPECT_EQ(m[1]["pbrMetallicRoughness"]["baseColorFactor"][3], 1);
        EXPECT_EQ(m[1]["extras"]["keelwright"]["color"], Json::parse("[32,192,96,127]"));
    }

    // A change of the text: a line replaced by another, through a regular expression.
    auto edited = [](const std::string& file, const std::string& from, const std::string& to) {
        return [=](const TempDir& dir) {
            const std::string before = str(dir.read(file));
            const std::string after = std::regex_replace(before, std::regex(from), to);
            ASSERT_NE(after, before) << from;
            dir.write(file, text(after));
        };
    };
    auto factor = [](int material, const Json& rgb) {
        return [=](const TempDir& dir) {
            Json doc = Json::parse(str(dir.read("ship1.gltf")));
            Json& f = doc["materials"][material]["pbrMetallicRoughness"]["baseColorFactor"];
            for (int c = 0; c < 3; ++c)
                f[c] = rgb[c];
            dir.write("ship1.gltf", text(doc.dump()));
        };
    };
    // Every material's bytes in the extras replaced, or taken out for null.
    auto extrasColour = [](const Json& colour) {
        return [=](const TempDir& dir) {
            Json doc = Json::parse(str(dir.read("ship1.gltf")));
            for (Json& m : doc["materials"])
                if (colour.is_null())
                    m["extras"]["keelwright"].erase("color");
                else
                    m["extras"]["keelwright"]["color"] = colour;
            dir.write("ship1.gltf", text(doc.dump()));
        };
    };
    struct Case {
        const char* what;
        const char* format;
        std::function<void(const TempDir&)> edit;
        std::vector<Colour> want;
    } cases[] = {
        {"OBJ as exported", "obj", {}, {textured, plain}},
        {".glb as exported", "glb", {}, {textured, plain}},
        {"Kd written again with six decimals",
         "obj",
         edited("ship1.mtl", "Kd 0.0144.*", "Kd 0.014444 0.527115 0.116971"),
         {textured, plain}},
        {"OBJ: the textured Kd edited",
         "obj",
         edited("ship1.mtl", "Kd 1 1 1", "Kd 0.2158605 0 1"),
         {{128, 0, 255, 0x11}, plain}},
        {"OBJ: the untextured Kd edited",
         "obj",
         edited("ship1.mtl", "Kd 0.0144.*", "Kd 1 1 0"),
         {textured, {255, 255, 0, 0x7F}}},
        {"OBJ without the comments",
         "obj",
         edited("ship1.mtl", "# keelwright color.*\n", ""),
         {{255, 255, 255, 0}, {0x20, 0xC0, 0x60, 0}}},
        {"glTF: the textured factor edited",
         "gltf",
         factor(0, {0.2158605, 0, 1}),
         {{128, 0, 255, 0x11}, plain}},
        {"glTF: the untextured factor edited",
         "gltf",
         factor(1, {1, 1, 0}),
         {textured, {255, 255, 0, 0x7F}}},
        {"glTF: the same factor in other digits",
         "gltf",
         factor(1, {0.014444, 0.527115, 0.116971}),
         {textured, plain}},
        {"glTF without the bytes in extras",
         "gltf",
         extrasColour(nullptr),
         {{255, 255, 255, 0}, {0x20, 0xC0, 0x60, 0}}},
        {"glTF with three bytes in extras",
         "gltf",
         extrasColour({1, 2, 3}),
         {{255, 255, 255, 0}, {0x20, 0xC0, 0x60, 0}}},
        {"glTF with a byte past 255 in extras",
         "gltf",
         extrasColour({1, 2, 3, 256}),
         {{255, 255, 255, 0}, {0x20, 0xC0, 0x60, 0}}},
        {"OBJ: a comment with a byte past 255",
         "obj",
         edited("ship1.mtl", "(# keelwright color [0-9]+ [0-9]+ [0-9]+) [0-9]+", "$1 256"),
         {{255, 255, 255, 0}, {0x20, 0xC0, 0x60, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("ship.mod", BuildMod(layout));
        EXPECT_EQ(throughFormat(dir, c.format, c.edit), c.want);
    }
}

// A glTF's texture names: from the image's URI or name, else from the material's name as the
// export writes it, else the material's own name; one longer than a .mod takes is refused.
TEST(Colour, GltfTextureNamesFromTheImageOrTheMaterial) {
    // An image in the buffer, as an optimiser leaves it: no URI, no name.
    static const Json embedded = {{"bufferView", 0}, {"mimeType", "image/png"}};
    struct Case {
        const char* what;
        std::function<void(Json& image, Json& material)> edit;
        int status;
        std::string texture; // or what the message says
    } cases[] = {
        {"the image's URI", [](Json& image, Json&) { image.erase("name"); }, 0, "hull"},
        {"the image's name",
         [](Json& image, Json&) {
             image = embedded;
             image["name"] = "deck.tga";
         },
         0, "deck"},
        {"the exported material's name", [](Json& image, Json&) { image = embedded; }, 0, "hull"},
        {"a material name of two digits",
         [](Json& image, Json& material) {
             image = embedded;
             material["name"] = "01_deck_2";
         },
         0, "deck_2"},
        {"the material's own name",
         [](Json& image, Json& material) {
             image = embedded;
             material["name"] = "metal";
         },
         0, "metal"},
        {"a material name too long",
         [](Json& image, Json& material) {
             image = embedded;
             material["name"] = "Material.001";
         },
         1, "materials[0].name: the texture's name \"Material.001\" has 12 characters"},
        {"no name at all",
         [](Json& image, Json& material) {
             image = embedded;
             material.erase("name");
         },
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("ship.mod", BuildMod(modOf({{3, {1, 2, 3, 4}, 1}})));
        ASSERT_EQ(RunCommand(dir, {"export", "--format", "gltf", "ship.mod"}).status, 0);
        Json doc = Json::parse(str(dir.read("ship1.gltf")));
        c.edit(doc["images"][0], doc["materials"][0]);
        dir.write("ship1.gltf", text(doc.dump()));
        RunResult r = RunCommand(dir, {"create", "--radius", "10", "ship1.gltf"});
        ASSERT_EQ(r.status != 0, c.status != 0) << r.err;
        if (c.status != 0) {
            EXPECT_NE(r.err.find(c.texture), std::string::npos) << r.err;
            EXPECT_FALSE(dir.exists("ship1.mod"));
            continue;
        }
        RunResult info = RunCommand(dir, {"info", "--json", "ship1.mod"});
        ASSERT_EQ(info.status, 0) << info.err;
        const Json m = Json::parse(info.out)["materials"][0];
        EXPECT_EQ(m["texture"].is_string() ? m["texture"].get<std::string>() : "", c.texture)
            << m.dump();
    }
}

} // namespace

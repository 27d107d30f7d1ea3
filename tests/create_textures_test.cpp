// create --write-textures: the images that a modeller's file carries or names, written beside
// the new .mod as the game's 24-bit files with their pixels as they were; all of them with the
// .mod or none; and without the option, a warning for each texture that has no file there.
#include "texture/texture.h"

#include "support/builders.h"
#include "support/gltf.h"
#include "support/images.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

using namespace kwtest;
using Json = nlohmann::json;
namespace tx = kw::texture;

namespace {

const Picture kHull{3, 2}, kGlow{2, 3}, kDeck{4, 2};

// The file decodes to exactly the picture, top row and left column where they were, and is
// a 24-bit BMP or an uncompressed 24-bit Targa as its name says.
void expectGameFile(const TempDir& dir, const std::string& name, const Picture& p) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(dir.exists(name));
    const Bytes b = dir.read(name);
    if (name.ends_with(".bmp")) {
        ASSERT_GE(b.size(), 30u);
        EXPECT_EQ(u16le(b, 28), 24u);
    } else {
        ASSERT_GE(b.size(), 18u);
        EXPECT_EQ(b[2], 2); // uncompressed true colour
        EXPECT_EQ(b[16], 24);
    }
    kw::Report report;
    const std::optional<tx::Image> image = tx::DecodeImage(report, name, b);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, p.width);
    ASSERT_EQ(image->height, p.height);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x)
            for (std::size_t k = 0; k < 3; ++k)
                ASSERT_EQ(image->at(x, y)[k], p.at(x, y)[k]) << "pixel " << x << ", " << y;
}

// A quad of two triangles with texture coordinates, one triangle on each material.
GltfFile quad(const Json& materials) {
    GltfFile g;
    const int pos = g.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}, "VEC3");
    const int uv = g.floats({0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1}, "VEC2");
    const int first = g.indices({0, 1, 2}), second = g.indices({3, 4, 5});
    Json primitives = Json::array();
    for (int k = 0; k < 2; ++k)
        primitives.push_back({{"attributes", {{"POSITION", pos}, {"TEXCOORD_0", uv}}},
                              {"indices", k == 0 ? first : second},
                              {"material", std::min<int>(k, int(materials.size()) - 1)}});
    g.doc["materials"] = materials;
    g.doc["meshes"].push_back({{"name", "Quad"}, {"primitives", primitives}});
    g.node({{"name", "Hull"}, {"mesh", 0}});
    return g;
}

// Two materials: hull with a self-illumination map, and deck; images 0, 1 and 2.
const Json kMaterials = Json::parse(R"([
    {"name":"hull","pbrMetallicRoughness":{"baseColorTexture":{"index":0}},
     "emissiveTexture":{"index":1},"emissiveFactor":[1,1,1]},
    {"name":"deck","pbrMetallicRoughness":{"baseColorTexture":{"index":2}}}])");

void addTextures(GltfFile& g) {
    for (int k = 0; k < 3; ++k)
        g.doc["textures"].push_back({{"source", k}});
}

// Images carried in a .glb: each in a bufferView of the BIN chunk, named.
Bytes glbWithImages(const Bytes& hull, const Bytes& glow, const Bytes& deck) {
    GltfFile g = quad(kMaterials);
    addTextures(g);
    const char* names[] = {"hull", "hullglow", "deck"};
    const Bytes* images[] = {&hull, &glow, &deck};
    for (int k = 0; k < 3; ++k)
        g.doc["images"].push_back(
            {{"name", names[k]}, {"mimeType", "image/png"}, {"bufferView", g.view(*images[k])}});
    return g.glb();
}

// Images named by a .gltf: files in a folder beside it.
void gltfWithImageFiles(const TempDir& dir) {
    GltfFile g = quad(kMaterials);
    addTextures(g);
    for (const char* uri : {"maps/hull.png", "maps/hull%20glow.png", "maps/deck.png"})
        g.doc["images"].push_back({{"uri", uri}});
    dir.makeFolder("maps");
    dir.write("maps/hull.png", Png(kHull));
    dir.write("maps/hull glow.png", Png(kGlow));
    dir.write("maps/deck.png", Png(kDeck));
    g.write(dir, "ship");
}

const char* const kObj = "mtllib ship.mtl\n"
                         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                         "usemtl hull\nf 1/1 2/2 3/3\nusemtl deck\nf 1/1 3/3 4/4\n";
const char* const kMtl = "newmtl hull\nKd 1 1 1\nmap_Kd hull.bmp\nmap_Ke maps\\glow.tga\n"
                         "newmtl deck\nKd 1 1 1\nmap_Kd -s 1 1 1 deck.tga\n";

void objWithImages(const TempDir& dir) {
    dir.write("ship.obj", text(kObj));
    dir.write("ship.mtl", text(kMtl));
    dir.write("hull.bmp", Bmp(kHull, 24));
    dir.makeFolder("maps");
    dir.write("maps/glow.tga", Tga(kGlow, TgaKind::TrueColour, true));
    dir.write("deck.tga", Tga(kDeck, TgaKind::RunLength));
}

// An .lwo names its images with another machine's folders: they are found beside it by name,
// in any letter case, with their NAMEi maps.
void lwoNamingImages(const TempDir& dir) {
    LwoBuilder b;
    b.points(CubePoints()).surfaces({"hull", "deck"}).polygons(CubeQuads());
    b.surf("hull", {1, 2, 3, 0}, 4).surf("deck", {4, 5, 6, 0}, 0);
    b.uvcv({{0, {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}}});
    b.uvim({"C:\\game\\maps\\hull.tga", "D:\\deck.bmp"});
    dir.write("ship.lwo", b.finish());
}
void lwoWithImages(const TempDir& dir) {
    lwoNamingImages(dir);
    dir.write("HULL.TGA", Tga(kHull, TgaKind::TrueColour, false, true));
    dir.write("hulli.png", Png(kGlow));
    dir.write("deck.bmp", RleBmp(kDeck));
}

struct WriteCase {
    const char* what;
    void (*make)(const TempDir& dir);
    std::string source;
    std::vector<std::string> options;
    std::map<std::string, Picture> written; // in out/, beside the new .mod
};

TEST(CreateTextures, WrittenBesideTheModWithThePixelsOfTheOriginals) {
    const std::map<std::string, Picture> bmp = {
        {"hull.bmp", kHull}, {"hulli.bmp", kGlow}, {"deck.bmp", kDeck}};
    const std::map<std::string, Picture> tga = {
        {"hull.tga", kHull}, {"hulli.tga", kGlow}, {"deck.tga", kDeck}};
    const std::vector<WriteCase> cases = {
        {"a .glb's embedded PNGs",
         [](const TempDir& d) {
             d.write("ship.glb", glbWithImages(Png(kHull), Png(kGlow), Png(kDeck)));
         },
         "ship.glb",
         {},
         bmp},
        {"a .gltf's PNG files", gltfWithImageFiles, "ship.gltf", {}, bmp},
        {"an .obj's BMP and Targa files, as Targa",
         objWithImages,
         "ship.obj",
         {"--texture-format", "tga"},
         tga},
        {"an .obj's BMP and Targa files", objWithImages, "ship.obj", {}, bmp},
        {"an .lwo's images", lwoWithImages, "ship.lwo", {}, bmp},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        dir.makeFolder("out");
        std::vector<std::string> args = {"create",           "--radius", "5",
                                         "--write-textures", "-o",       "out/ship.mod"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.source);
        const RunResult r = RunCommand(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        std::string listed = "out/ship.mod\n";
        for (const auto& [name, picture] : c.written) {
            expectGameFile(dir, "out/" + name, picture);
            EXPECT_NE(r.out.find("out/" + name + "\n"), std::string::npos) << r.out;
        }
        EXPECT_TRUE(r.out.starts_with(listed)) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), int(c.written.size()) + 1) << r.out;
        EXPECT_EQ(RunCommand(dir, {"check", "out/ship.mod"}).status, 0);
    }
}

// The example ship's textures beside its .mod, through an export and back: the files written
// beside the new model hold the originals' pixels.
TEST(CreateTextures, ExportThenCreateGivesTheTexturesBack) {
    TempDir dir;
    std::ifstream in(KW_EXAMPLE_SHIP, std::ios::binary);
    dir.write("ship.lwo", Bytes((std::istreambuf_iterator<char>(in)), {}));
    ASSERT_EQ(RunCommand(dir, {"create", "--radius", "10", "ship.lwo"}).status, 0);
    const std::map<std::string, Picture> textures = {
        {"hull", kHull}, {"deck", kDeck}, {"engine", kGlow}};
    for (const auto& [name, picture] : textures) { // the OBJ names the Targa, the glTF the PNG
        dir.write(name + ".tga", Tga(picture, TgaKind::TrueColour));
        dir.write(name + ".png", Png(picture));
    }
    for (const std::string format : {"obj", "gltf", "glb"}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(RunCommand(dir, {"export", "--format", format, "ship.mod"}).status, 0);
        dir.makeFolder(format);
        const RunResult r = RunCommand(dir, {"create", "--radius", "10", "--write-textures", "-o",
                                             format + "/ship.mod", "ship1." + format});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& [name, picture] : textures)
            expectGameFile(dir, format + "/" + name + ".bmp", picture);
    }
}

// A create that fails writes no file at all: neither the .mod nor any texture.
TEST(CreateTextures, AnImageThatCannotBeReadOrAFileKeptRefusesTheWholeJob) {
    struct Case {
        const char* what;
        Bytes deck;
        std::vector<std::string> options;
        std::string says;
    };
    Bytes cut = Png(kDeck);
    cut.resize(cut.size() / 2);
    const Bytes jpeg = bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0});
    const std::vector<Case> cases = {
        {"a PNG cut short", cut, {}, "images[2]"},
        {"a JPEG", jpeg, {}, "JPEG"},
        {"a texture file kept by --no-clobber", Png(kDeck), {"--no-clobber"}, "--no-clobber"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("ship.glb", glbWithImages(Png(kHull), Png(kGlow), c.deck));
        dir.write("deck.bmp", Bmp(kHull, 24)); // another picture: replaced unless kept
        std::vector<std::string> args = {"create", "--radius", "5", "--write-textures"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("ship.glb");
        const RunResult r = RunCommand(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.files().size(), 2u); // ship.glb and deck.bmp, as they were
        EXPECT_EQ(dir.read("deck.bmp"), Bmp(kHull, 24));
    }
    // A texture whose image is nowhere: the .lwo names it, and no file of its name is there.
    TempDir dir;
    lwoNamingImages(dir);
    dir.write("deck.bmp", Bmp(kDeck, 24));
    const RunResult r =
        RunCommand(dir, {"create", "--radius", "5", "--write-textures", "ship.lwo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ship.lwo: the texture hull has no image"), std::string::npos) << r.err;
    EXPECT_EQ(dir.files().size(), 2u);
}

// The file the job reads is the game's already when it holds the pixels to be written: it is
// not rewritten, nor listed; another format beside it is written, with a warning that the
// game finds the first.
TEST(CreateTextures, AnImageBesideTheModThatHoldsItsPixelsIsLeftAsItIs) {
    TempDir dir;
    objWithImages(dir);
    dir.write("hull.bmp", Bmp(kHull, 32)); // the alpha, which the game's file drops, differs
    dir.write("hulli.bmp", Bmp(kGlow, 24, true));
    RunResult r = RunCommand(dir, {"create", "--radius", "5", "--write-textures", "ship.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ship.mod\ndeck.bmp\n");
    EXPECT_EQ(dir.read("hull.bmp"), Bmp(kHull, 32));
    EXPECT_EQ(dir.read("hulli.bmp"), Bmp(kGlow, 24, true));
    expectGameFile(dir, "deck.bmp", kDeck);

    r = RunCommand(dir, {"create", "--radius", "5", "--write-textures", "--texture-format", "tga",
                         "-o", "tga.mod", "ship.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "tga.mod\nhull.tga\nhulli.tga\n"); // deck.tga is the one read
    EXPECT_NE(r.err.find("hull.bmp lies beside tga.mod and is found before hull.tga"),
              std::string::npos)
        << r.err;
    expectGameFile(dir, "hull.tga", kHull);
}

TEST(CreateTextures, WithoutTheOptionEachTextureWithoutAFileBesideTheModIsWarnedOf) {
    TempDir dir;
    objWithImages(dir); // hull.bmp and deck.tga beside the .obj; the glow map in maps/
    dir.makeFolder("out");
    dir.write("out/DECK.PNG", Png(kDeck));
    RunResult r = RunCommand(dir, {"create", "--radius", "5", "ship.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ship.mod\n");
    EXPECT_NE(r.err.find("the texture hulli has no file beside it"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("the texture hull "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("the texture deck "), std::string::npos) << r.err;

    r = RunCommand(dir, {"create", "--radius", "5", "-o", "out/ship.mod", "ship.obj"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"hull", "hulli"})
        EXPECT_NE(r.err.find(std::string("out/ship.mod: warning: the texture ") + name +
                             " has no file beside it"),
                  std::string::npos)
            << r.err;
    EXPECT_EQ(r.err.find("the texture deck "), std::string::npos) << r.err; // DECK.PNG
    EXPECT_EQ(dir.files().size(), 5u); // beside the .obj, nothing but ship.mod was written
}

} // namespace

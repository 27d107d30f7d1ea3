// The textures' files: each kind of image read the right way up and the right way round,
// damaged ones refused with a warning, written files read back as they were, and a
// texture's file found in any letter case, folder by folder.
#include "texture/texture.h"

#include "support/images.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kwtest;
namespace tx = kw::texture;

namespace {

// Every pixel of the image is the picture's.
void expectPicture(const tx::Image& image, const Picture& p, bool grey = false) {
    ASSERT_EQ(image.width, p.width);
    ASSERT_EQ(image.height, p.height);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const Rgb c = p.at(x, y);
            const std::uint8_t* got = image.at(x, y);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(got[k], grey ? c[0] : c[static_cast<std::size_t>(k)])
                    << "pixel " << x << ", " << y << " channel " << k;
        }
}

struct Case {
    const char* name; // the file's name: a Targa is known by its extension
    Bytes bytes;
    bool grey = false;
    Picture picture = {};
};

std::vector<Case> everyKind() {
    const Picture p{3, 2}, wide{5, 3}, rle4{4, 2};
    return {
        {"bottom-up24.bmp", Bmp(p, 24)},
        {"top-down24.bmp", Bmp(p, 24, true)},
        {"bottom-up32.bmp", Bmp(p, 32)},
        {"top-down32.bmp", Bmp(p, 32, true)},
        {"paletted8.bmp", Bmp(p, 8)},
        {"paletted8-top-down.bmp", Bmp(p, 8, true)},
        {"rle8.bmp", RleBmp(wide), false, wide},
        {"rle8-runs.bmp", RleBmp(p), false, p},
        {"rle4.bmp", RleBmp(rle4, 4), false, rle4},
        {"bottom.tga", Tga(p, TgaKind::TrueColour)},
        {"top.tga", Tga(p, TgaKind::TrueColour, true)},
        {"right.tga", Tga(p, TgaKind::TrueColour, false, true)},
        {"top-right.tga", Tga(p, TgaKind::TrueColour, true, true)},
        {"rle.tga", Tga(p, TgaKind::RunLength)},
        {"rle-top.tga", Tga(p, TgaKind::RunLength, true)},
        {"mapped.tga", Tga(p, TgaKind::ColourMapped)},
        {"grey.tga", Tga(p, TgaKind::Grey), true},
        {"stored.png", Png(p)},
        {"wide.png", Png(wide), false, wide},
    };
}

} // namespace

TEST(Textures, EveryKindReadsTheRightWayUpAndRound) {
    for (const Case& c : everyKind()) {
        SCOPED_TRACE(c.name);
        kw::Report report;
        const auto image = tx::DecodeImage(report, c.name, c.bytes);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(report.Warnings(), 0u);
        expectPicture(*image, c.picture, c.grey);
        const auto size = tx::PeekImage(report, c.name, c.bytes);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->width, c.picture.width);
        EXPECT_EQ(size->height, c.picture.height);
    }
}

// Every file cut short, and every byte of its headers changed, is read or refused with a
// warning; none crashes or reads past its bytes (the sanitizers' builds say so).
TEST(Textures, DamagedFilesAreRefusedWithAWarning) {
    for (const Case& c : everyKind()) {
        SCOPED_TRACE(c.name);
        for (std::size_t n = 0; n < c.bytes.size(); ++n) {
            kw::Report report;
            const Bytes cut(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n));
            if (!tx::DecodeImage(report, c.name, cut)) {
                EXPECT_EQ(report.Warnings(), 1u) << n;
            }
        }
        for (std::size_t at = 0; at < std::min<std::size_t>(c.bytes.size(), 64); ++at)
            for (std::uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
                Bytes changed = c.bytes;
                changed[at] = v;
                kw::Report report;
                if (!tx::DecodeImage(report, c.name, changed)) {
                    EXPECT_EQ(report.Warnings(), 1u);
                }
            }
    }
}

TEST(Textures, HugeSizesAreRefusedBeforeDecoding) {
    Bytes bmp = Bmp(Picture{3, 2}, 24);
    bmp[18] = bmp[19] = bmp[20] = 0xFF, bmp[21] = 0x7F; // a width of 2^31 - 1
    Bytes rle = RleBmp(Picture{3, 2});
    rle[22] = 0xFF, rle[23] = 0xFF, rle[24] = 0; // a height of 65535 x a width of 3: fine
    rle[18] = 0, rle[19] = 0x40;                 // and a width of 16384: too many pixels
    Bytes tga = Tga(Picture{3, 2}, TgaKind::TrueColour);
    tga[12] = tga[13] = tga[14] = tga[15] = 0xFF; // 65535 x 65535
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, Bytes>>{
             {"wide.bmp", bmp}, {"rle.bmp", rle}, {"big.tga", tga}}) {
        SCOPED_TRACE(name);
        kw::Report report;
        EXPECT_FALSE(tx::DecodeImage(report, name, bytes).has_value());
        ASSERT_EQ(report.Kept().size(), 1u);
        EXPECT_NE(report.Kept()[0].message.find(name), std::string::npos);
    }
}

TEST(Textures, WrittenFilesReadBackAsTheyWere) {
    for (const Picture& p : {Picture{3, 2}, Picture{1, 1}, Picture{7, 5}}) {
        tx::Image image;
        image.width = p.width, image.height = p.height;
        for (std::uint32_t y = 0; y < p.height; ++y)
            for (std::uint32_t x = 0; x < p.width; ++x) {
                const Rgb c = p.at(x, y);
                image.rgba.insert(image.rgba.end(), {c[0], c[1], c[2], 255});
            }
        for (tx::ImageFormat format :
             {tx::ImageFormat::BMP, tx::ImageFormat::TGA, tx::ImageFormat::PNG}) {
            const std::string name = std::string("out") + tx::FormatExtension(format);
            SCOPED_TRACE(name + " " + std::to_string(p.width) + "x" + std::to_string(p.height));
            kw::Report report;
            const auto back = tx::DecodeImage(report, name, tx::Encode(image, format));
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->rgba, image.rgba);
        }
    }
    // The game's files are plain 24-bit ones: a BMP of 40-byte header, an uncompressed Targa.
    tx::Image one{1, 1, {1, 2, 3, 255}};
    const Bytes bmp = tx::EncodeBMP(one), tga = tx::EncodeTGA(one);
    EXPECT_EQ(bmp.size(), 54u + 4u);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ((Bytes{bmp.begin() + 54, bmp.begin() + 57}), (Bytes{3, 2, 1}));
    EXPECT_EQ(tga.size(), 18u + 3u);
    EXPECT_EQ(tga[2], 2);
    EXPECT_EQ(tga[16], 24);
}

TEST(Textures, FoundInAnyLetterCaseFolderByFolder) {
    TempDir dir;
    dir.makeFolder("mod");
    dir.makeFolder("extra");
    dir.makeFolder("more");
    const Bytes bmp = Bmp(Picture{}, 24);
    dir.write("mod/HULL.BMP", bmp);
    dir.write("mod/hull.png", bmp);
    dir.write("mod/decki.Tga", bmp);
    dir.write("extra/deck.tga", bmp);
    dir.write("extra/engine.PNG", bmp);
    dir.write("more/engine.bmp", bmp);
    dir.makeFolder("mod/wing.bmp"); // a folder is no texture
    dir.write("more/wing.bmp", bmp);
    const std::vector<std::string> folders = tx::TextureFolders(
        dir.file("mod/ship.mod"), std::vector<std::string>{dir.file("extra"), dir.file("more")});
    ASSERT_EQ(folders.size(), 3u);

    struct Want {
        const char* name;
        const char* image; // the path below dir, or "" for none
        const char* glow;
    };
    for (const Want& w : std::initializer_list<Want>{
             {"hull", "mod/HULL.BMP", ""},                // .bmp before .png, in any case
             {"deck", "extra/deck.tga", "mod/decki.Tga"}, // each found where it is
             {"engine", "extra/engine.PNG", ""},          // the first folder that holds one wins
             {"wing", "more/wing.bmp", ""},
             {"missing", "", ""},
             {"", "", ""},
             {"../mod/hull", "", ""}, // a name is never a path
         }) {
        SCOPED_TRACE(w.name);
        const tx::TextureFiles files = tx::FindTextureFiles(w.name, folders);
        EXPECT_EQ(files.image ? files.image->path : "", *w.image ? dir.file(w.image) : "");
        EXPECT_EQ(files.glow ? files.glow->path : "", *w.glow ? dir.file(w.glow) : "");
    }
    EXPECT_EQ(tx::FindTexture("deck", folders)->format, tx::ImageFormat::TGA);
}

TEST(Textures, MeanAndSampledColours) {
    const Picture p{3, 2};
    tx::Image image;
    image.width = 3, image.height = 2;
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            const Rgb c = p.at(x, y);
            image.rgba.insert(image.rgba.end(), {c[0], c[1], c[2], 255});
        }
    auto rgb = [](const Rgb& c) {
        return std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
    };
    EXPECT_EQ(tx::ColourAt(image, 0.1f, 0.1f), rgb(p.at(0, 0))); // v runs down from the top
    EXPECT_EQ(tx::ColourAt(image, 0.9f, 0.9f), rgb(p.at(2, 1)));
    EXPECT_EQ(tx::ColourAt(image, 1.9f, -0.1f), rgb(p.at(2, 1))); // repeated
    EXPECT_EQ(tx::ColourAt(image, std::nanf(""), HUGE_VALF), rgb(p.at(0, 0)));
    EXPECT_EQ(tx::MeanColour(image), 0x312CDBu);
}

// OBJ files read into the working model, and the matching of an OBJ's points with a .mod.
#include "objfile/objfile.h"
#include "modfile/modfile.h"
#include "support/report.h"
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

using namespace kwtest;

namespace {

// What one reading of an OBJ leaves behind. readObj sets rc to 0 or 1, so -1 marks a Read that it
// has not filled. After a refusal, info and wm say nothing about the file, and the tests then look
// at rc and out.
struct Read {
    int rc = -1;
    std::string out;
    kw::ModelInfo info;
    kw::WorkingModel wm;
};

// Reads ship.obj, with the other files given beside it, and checks that no file changed.
Read readObj(const std::string& obj, const std::map<std::string, std::string>& beside = {}) {
    kwtest::PrintedReport report;
    TempDir dir;
    dir.write("ship.obj", text(obj));
    for (const auto& [name, content] : beside)
        dir.write(name, text(content));
    // Taken once every input is written and compared only after CommitFiles, so a write held back
    // until the commit would show up as well. The map holds names and contents, so an added,
    // removed or altered file fails the comparison.
    std::map<std::string, Bytes> before = dir.files();
    kw::FilePtr f = kw::OpenInputFile(report, dir.file("ship.obj"), kw::Share::Read);
    // A non-fatal check, because gtest's ASSERT macros return without a value and so cannot stand
    // in a function that returns a Read.
    EXPECT_TRUE(f);
    Read r;
    r.info.nImages = 77; // an earlier job's values must not survive
    // Only one capture of stdout can be open at a time in gtest, so it must be closed below before
    // this helper can run again. It covers reading, telling and loading; what opening or
    // committing prints stays out of r.out.
    testing::internal::CaptureStdout();
    const kw::OBJReading reading = kw::ReadOBJ(report, *f, {kw::Keep::Model});
    kw::TellOBJ(report, reading, *f);
    // The && keeps LoadOBJModel from running on a refused reading. Both causes, a refused reading
    // and a load that fails, give the same rc of 1, so tests tell them apart by the text in out.
    r.rc = !reading.refused() && kw::LoadOBJModel(report, r.wm, reading, *f, r.info) ? 0 : 1;
    r.out = testing::internal::GetCapturedStdout();
    kw::CommitFiles(report, {f.get()});
    EXPECT_EQ(dir.files(), before);
    // Messages name the file as it was opened; tests compare its plain name.
    for (std::size_t at; (at = r.out.find(dir.path() + "/")) != std::string::npos;)
        r.out.erase(at, dir.path().size() + 1);
    return r;
}

// Collects a polygon's point numbers in order. The corners of a PolyRecord are asked for from 1 to
// cornerCount(), while the numbers they give count from 0: the OBJ face "f 1 2 3" comes back as
// {0, 1, 2}.
std::vector<int> corners(const kw::PolyRecord& p) {
    std::vector<int> c;
    for (int k = 1; k <= p.cornerCount(); ++k)
        c.push_back(p.corner(k));
    return c;
}

const std::string kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// The faces expected here count points from 0, those in the text from 1. For the negative indices,
// four points stand before the first face, so -4 -3 -2 give 0 1 2. The fifth point then moves the
// count, so -1 -2 -3 give 4 3 2. An index counts back from its own line, not from the end of the
// file.
TEST(ReadOBJ, FacesAndPointsFromWhatModellersWrite) {
    struct Case {
        const char* what;
        std::string obj;
        std::size_t points;
        std::vector<std::vector<int>> faces;
    } cases[] = {
        {"CR LF line ends", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", 3, {{0, 1, 2}}},
        {"a byte-order mark before the first line",
         "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         3,
         {{0, 1, 2}}},
        {"no line end at the end", kSquare + "f 1 2 3 4", 4, {{0, 1, 2, 3}}},
        {"negative indices",
         kSquare + "f -4 -3 -2\nv 5 5 5\nf -1 -2 -3\n",
         5,
         {{0, 1, 2}, {4, 3, 2}}},
        {"o and g groups, merged into one mesh",
         "o hull\n" + kSquare + "g top\nf 1 2 3\ng bottom\no deck\nv 2 2 2\nf 1 3 5\n",
         5,
         {{0, 1, 2}, {0, 2, 4}}},
        {"n-gon of seven corners",
         "v 0 0 0\nv 1 0 0\nv 2 1 0\nv 2 2 0\nv 1 3 0\nv 0 2 0\nv -1 1 0\nf 1 2 3 4 5 6 7\n",
         7,
         {{0, 1, 2, 3, 4, 5, 6}}},
        {"corners with uv and normal, normals ignored",
         kSquare + "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\nf 1//1 3//1 4//1\n",
         4,
         {{0, 1, 2}, {0, 2, 3}}},
        {"a face before the points it names", "f 1 2 3\n" + kSquare, 4, {{0, 1, 2}}},
        {"comments, blanks, tabs, w and colours, plus signs, fo",
         "# made by hand\n\n  v\t+1 0 0 1\nv 0 1 0 0.5 0.5 0.5\nv 0 0 1 # third\nfo 1 2 3 # one face\nl 1 2\np 3\n",
         3,
         {{0, 1, 2}}},
    };
    for (const Case& c : cases) {
        // The two ASSERTs below guard what follows them: a refused file has no polygons to look
        // at, and a wrong polygon count would let the loop index past the end of ppolys.
        Read r = readObj(c.obj);
        ASSERT_EQ(r.rc, 0) << c.what << "\n" << r.out;
        EXPECT_EQ(r.info.nVertices, c.points) << c.what;
        ASSERT_EQ(r.info.nPolys, c.faces.size()) << c.what;
        for (std::size_t p = 0; p < c.faces.size(); ++p)
            EXPECT_EQ(corners(r.wm.ppolys[p]), c.faces[p]) << c.what << ", face " << p;
    }
}

TEST(ReadOBJ, PointsKeepTheirOrderAndZIsNegatedForTheGenerator) {
    // The face names points 3 and 1 only, and point 3 twice. That leaves the second point loose
    // and shows that a corner named again is accepted.
    Read r = readObj("v 1.5 -2 3\nv 0.1 0.2 -0\nv 7 8 9\nf 3 1 3\n");
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_EQ(r.wm.pvertices.size(), 3u); // the second point, used by no face, is kept
    EXPECT_EQ(r.wm.pvertices[0].x, 1.5f);
    EXPECT_EQ(r.wm.pvertices[0].z, -3.0f);
    EXPECT_EQ(r.wm.pvertices[1].x, 0.1f);
    // Compared by sign bit because -0.0f == 0.0f holds, so EXPECT_EQ could not tell a negated zero
    // from one left alone.
    EXPECT_FALSE(std::signbit(r.wm.pvertices[1].z)); // -0 negated: the generator writes -0 again
    EXPECT_EQ(r.out,
              "NOTE: ship.obj: faces without a material get one that is white and untextured.\n"
              "Read ship.obj: 3 points, 1 faces, 1 materials.\n");
}

TEST(ReadOBJ, TextureCoordinatesFollowTheCorners) {
    // Three kinds of face in one file: uv indices in another order than the points, no uv at all,
    // and uv indices counted back. With three vt lines, -1 is the third pair (1, 0) and -3 the
    // first (0.25, 0.75).
    Read r = readObj(kSquare +
                     "vt 0.25 0.75\nvt 0.5 1\nvt 1 0\nf 1/3 2/1 3/2\nf 1 3 4\nf 4/-1 3/-2 2/-3\n");
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(r.info.hasUV, 1);
    // There is one row for each polygon. Slot 0 holds the number of corners and slots 1 onwards
    // hold the values in corner order. The first corner, 1/3, takes the third vt, so u is 1 and v
    // is 0 in slot 1.
    const kw::UVRow& u = r.wm.pUVCVU[0];
    const kw::UVRow& v = r.wm.pUVCVV[0];
    EXPECT_EQ(u.slot[0], 3.0f);
    EXPECT_EQ(u.slot[1], 1.0f);
    EXPECT_EQ(v.slot[1], 0.0f);
    EXPECT_EQ(u.slot[2], 0.25f);
    EXPECT_EQ(v.slot[2], 0.75f); // as OBJ has it: the generator stores 1 - v
    // hasUV speaks for the whole model, so a face without uv still has its row among the others.
    // Its slot 0 holds this marker in place of a corner count.
    EXPECT_EQ(r.wm.pUVCVU[1].slot[0], kw::kNoUVRecord);
    EXPECT_EQ(r.wm.pUVCVU[2].slot[1], 1.0f);
    EXPECT_EQ(r.wm.pUVCVU[2].slot[3], 0.25f);
    Read none = readObj(kSquare + "f 1 2 3\n");
    EXPECT_EQ(none.info.hasUV, 0);
}

// Numbers and corners written in any of the forms that OBJ allows read as the same model.
TEST(ReadOBJ, EveryWayOfWritingANumberReadsTheSame) {
    // The parts of a reading that must agree between two spellings of one model, flattened so that
    // vectors can be compared whole.
    struct Model {
        std::vector<float> points, uvs;
        std::vector<std::vector<int>> faces;
    };
    auto model = [](const std::string& obj) {
        Read r = readObj(obj);
        EXPECT_EQ(r.rc, 0) << obj << "\n" << r.out;
        Model m;
        for (const kw::Vertex& v : r.wm.pvertices)
            m.points.insert(m.points.end(), {v.x, v.y, v.z});
        for (std::size_t p = 0; p < r.wm.ppolys.size(); ++p) {
            m.faces.push_back(corners(r.wm.ppolys[p]));
            // Testing hasUV in the loop's condition keeps the uv rows from being indexed for a
            // model that has none; uvs then stays empty. The slots count from 1, as corner() does.
            for (int k = 1; r.info.hasUV && k <= r.wm.ppolys[p].cornerCount(); ++k)
                m.uvs.insert(m.uvs.end(), {r.wm.pUVCVU[p].slot[k], r.wm.pUVCVV[p].slot[k]});
        }
        return m;
    };
    // Each pair is one model spelled twice. In the second, three points and two vt lines come
    // before the face, so -2/-1 is 2/2. In the third, -3/2 is 1/2, and the normal indices 0, 1 and
    // -1 are accepted though the file has no vn line. In the fourth, a corner ending in a slash,
    // 3/, reads as a plain 3.
    const struct {
        const char* what;
        std::string plain, other;
    } cases[] = {
        {"signs, exponents and long digits", "v 1.5 -0.25 3\nv 0.1 2 -7\nv 0 0 1\nf 1 2 3\n",
         "v +1.5 -25e-2 3.0e0\nv 0.1000000000000000 +2. -7\nv -0 0.0 1\nf 1 2 3\n"},
        {"corners counted back, with leading zeros and ten digits",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.25\nvt 1 1\nf 1/1 2/2 3/1\n",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.25\nvt 1 1\nf 0000000001/1 -2/-1 3/0000000001\n"},
        {"a corner past the plain ones, between faces of plain corners",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.25\nvt 1 1\nf 1/1 2/2 3/1\nf 3/2 2/1 1/2\n"
         "f 1/1 2/2 3/1\nf 2/1 3/2 1/1\n",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.25\nvt 1 1\nf 1/1 2/2 3/1\nf 3/2 2/1 -3/2\n"
         "f 1/1/0 2/2/1 3/1/-1\nf 2/1 3/2 0000000001/1\n"},
        {"normals given or left out", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//-1 3/\n"},
        {"tabs and comments between the words", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "v\t0\t0 0 # a point\nv 1 0 0\t\nv 0 1 0 #\nf 1 2\t3\t# a face\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Model plain = model(c.plain), other = model(c.other);
        // Floats are compared by value, so the -0 in the first case equals the plain text's 0.
        // Where bits matter, EveryCoordinateIsTheNearestFloat compares them.
        EXPECT_EQ(plain.points, other.points);
        EXPECT_EQ(plain.uvs, other.uvs);
        EXPECT_EQ(plain.faces, other.faces);
    }
}

TEST(ReadOBJ, MaterialsInLibraryOrderWithColourTextureAndSmoothing) {
    // The materials are used in the order glass, hull, deck, plain, which differs from the
    // library's, so the two orders can be told apart. Smoothing carries over a usemtl: deck's
    // first face is still under hull's "s 1", and its second comes after "s 0", which means off.
    // That gives deck one smooth and one flat face.
    const std::string obj = "mtllib ship.mtl\n" + kSquare +
                            "usemtl glass\ns off\nf 1 2 3\n"
                            "usemtl hull\ns 1\nf 1 3 4\n"
                            "usemtl deck\nf 2 3 4\ns 0\nf 1 2 4\n"
                            "usemtl plain\ns off\nf 4 3 2\n";
    // deck's texture line has options with their numbers before the path, which must be skipped to
    // find the file name. hull's lines end in CR LF, and glass has Kd values outside 0 to 1.
    const std::string mtl =
        "# lines of other modellers are passed over\nNs 10\n"
        "newmtl deck\nKd 0.2581829 0.1470273 0.05951124\nmap_Kd -s 1 1 1 -o 0.5 -bm 0.2 C:\\maps\\deck.v2.tga\n"
        "newmtl hull\r\nKd 1 0.2158605 0\r\nmap_Kd /home/me/maps/hull.png\r\n"
        "newmtl unused\nKd 0 0 0\n"
        "newmtl plain\nKd 0.03310477 0.1328683 0.3185468\n"
        "newmtl glass\nKd 2 -1 0.2158605\nmap_Kd textures/hull.tga\n";
    Read r = readObj(obj, {{"ship.mtl", mtl}});
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_EQ(r.info.nSurfaces, 4u);
    // deck, hull, plain, glass: the library's order, without the unused material; Kd is
    // linear, each value the nearest to its sRGB byte.
    EXPECT_EQ(r.info.surfColors[0], 0x00456B8Bu);
    // Red is in the lowest byte, then green, then blue. Kd 1 0.2158605 0 gives red FF, green 80
    // and blue 00, since linear 0.2158605 is sRGB 128.
    EXPECT_EQ(r.info.surfColors[1], 0x000080FFu);
    EXPECT_EQ(r.info.surfColors[2], 0x00996633u);
    EXPECT_EQ(r.info.surfColors[3], 0x008000FFu); // clamped to 0 to 255
    EXPECT_EQ(r.info.surfFlags[0], 0x400u);       // smooth and flat faces: smooth
    EXPECT_EQ(r.info.surfFlags[1], 0x400u);
    EXPECT_EQ(r.info.surfFlags[2], 0u);
    EXPECT_EQ(r.info.surfFlags[3], 0u);
    // Both separators; glass shares hull's texture name.
    ASSERT_EQ(r.info.nImages, 2u);
    // Only the first four characters are compared here. That the names end there is shown by the
    // size of the string pool below.
    EXPECT_EQ(std::string(r.info.imageNames[0], 4), "deck");
    EXPECT_EQ(std::string(r.info.imageNames[1], 4), "hull");
    // Textures are named by their offset in the string pool: deck at 1, and hull at 6 after deck's
    // four letters and a zero byte.
    EXPECT_EQ(r.info.surfTexture[0], 1u);
    EXPECT_EQ(r.info.surfTexture[1], 6u);
    EXPECT_EQ(r.info.surfTexture[2], r.info.nullTexture);
    EXPECT_EQ(r.info.surfTexture[3], 6u);
    // One byte before the names, then 5 for deck and 5 for hull, each with its zero end, make 11.
    // The sum also proves that deck.v2.tga is cut at its first dot and that the hull shared by two
    // materials is stored once.
    EXPECT_EQ(r.info.stringsSize, 11u);
    // surface() counts materials from 1, while surfColors and the other tables count from 0. The
    // first face uses glass, the fourth material in library order.
    EXPECT_EQ(r.wm.ppolys[0].surface(), 4);
    EXPECT_EQ(r.wm.ppolys[1].surface(), 2);
    EXPECT_EQ(r.wm.ppolys[4].surface(), 3);
    EXPECT_NE(
        r.out.find(
            "NOTE: ship.obj: the material deck has smooth and flat faces; it is made smooth.\n"),
        std::string::npos);
}

// The first few materials are told apart by their names compared in turn, the others by a
// hash: a name named again, near another or a part of it, keeps its first material.
TEST(ReadOBJ, MaterialsNamedAgainKeepTheirNumbers) {
    // Near misses on purpose: hul is the start of hull, hull2 and deck2 extend other names, and
    // "hull " differs from hull by a blank. A comparison that stopped at the shorter name would
    // merge some of them.
    const char* names[] = {"hull", "hul", "hull2", "deck", "hull ", "sail", "deck2"};
    std::string obj = kSquare;
    // Three rounds over the seven names. The first round gives the numbers, and the other two must
    // find them again.
    for (int k = 0; k < 21; ++k)
        obj += "usemtl " + std::string(names[k % 7]) + "\nf 1 2 3\n";
    Read r = readObj(obj);
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_EQ(r.info.nSurfaces, 6u) << r.out; // "hull " is hull: a name's blanks are trimmed
    // Without a library the materials are numbered by first use. The fifth entry is 1 because
    // "hull " is the first material again, so sail takes 5 and deck2 takes 6.
    const int surface[] = {1, 2, 3, 4, 1, 5, 6};
    for (int k = 0; k < 21; ++k)
        EXPECT_EQ(r.wm.ppolys[static_cast<std::size_t>(k)].surface(), surface[k % 7]) << k;
}

TEST(ReadOBJ, TextureNamedNullLeavesItsMaterialUntextured) {
    const std::string obj =
        "mtllib m.mtl\n" + kSquare + "usemtl a\nf 1 2 3\nusemtl b\nf 1 3 4\nusemtl c\nf 2 3 4\n";
    Read r = readObj(
        obj,
        {{"m.mtl", "newmtl a\nmap_Kd NULL.tga\nnewmtl b\nKd 1 1 1\nnewmtl c\nmap_Kd x.tga\n"}});
    ASSERT_EQ(r.rc, 0) << r.out;
    // The texture's name NULL goes into the string pool like any other, at offset 1, and that
    // offset becomes the mark of an untextured material. Material b, which has no map_Kd, gets the
    // same offset, and x follows at 1 + 4 + 1 = 6.
    EXPECT_EQ(r.info.nullTexture, 1u);
    EXPECT_EQ(r.info.surfTexture[0], 1u);
    EXPECT_EQ(r.info.surfTexture[1], 1u); // no map_Kd: untextured as well
    EXPECT_EQ(r.info.surfTexture[2], 6u);
}

// A library named again, on any line, is not read again: its notes come once.
TEST(ReadOBJ, MissingLibrariesAndMaterialsAreNotedAndWhite) {
    std::string obj = "mtllib gone.mtl also\\gone.mtl\nmtllib C:\\models\\lib.mtl\n" + kSquare +
                      "usemtl known\nf 1 2 3\nusemtl stranger\nf 1 3 4\n";
    // A library that was read and two that could not be opened are each named a thousand times
    // more. The whole output is compared below, so a single repeated note would fail the test.
    for (int i = 0; i < 1000; ++i)
        obj += "mtllib C:\\models\\lib.mtl\nmtllib gone.mtl\nmtllib also\\gone.mtl gone.mtl\n";
    Read r = readObj(obj, {{"lib.mtl", "\xEF\xBB\xBFnewmtl known\nKd 0 0 1\n"}});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(
        r.out,
        "NOTE: ship.obj, line 1: the material library gone.mtl could not be opened; its "
        "materials are white and untextured.\n"
        "NOTE: ship.obj, line 1: the material library also\\gone.mtl could not be opened; its "
        "materials are white and untextured.\n"
        "NOTE: ship.obj: the material stranger is in no material library; it is white and "
        "untextured.\n"
        "Read ship.obj: 4 points, 2 faces, 2 materials.\n");
    EXPECT_EQ(r.info.surfColors[0],
              0x00FF0000u); // the library found by its name alone, its byte-order mark passed over
    EXPECT_EQ(r.info.surfColors[1], 0x00FFFFFFu);
}

// Repeats a piece of several characters, such as the escape \x80, for which the fill constructor
// of std::string, taking one char, does not serve.
std::string repeated(const std::string& piece, int times) {
    std::string s;
    for (int k = 0; k < times; ++k)
        s += piece;
    return s;
}

// Each coordinate is the float nearest its text, as std::from_chars reads it: numbers halfway
// between two floats (which round to the even one), just off halfway, of more digits than a
// double holds, with exponents, at the edges of a float's range and signed zeros.
TEST(ReadOBJ, EveryCoordinateIsTheNearestFloat) {
    // Worked examples: 16777217 lies halfway between 16777216 and 16777218 and goes to the first,
    // the even one, while 16777217.000001 goes to the second. 3.4028235e38 still rounds down to
    // the largest float. 7.1e-46 is just over half the smallest float above zero and so rounds up
    // to it instead of vanishing.
    const std::vector<std::string> numbers = {
        "16777217", "16777219", "8388609.5", "8388610.5", "16777217.000001", "16777216.99999999",
        "1.00000005960464477539062", "0.1", "-0", "-0.0", "+2.5", "26.810913", "-15.118006",
        "0.12204985", "3.4028235e38", "-3.4028234e38", "1.17549435e-38", "1.4e-45", "7.1e-46",
        "123456789012345", "1234567890123456", "0.000000000000001", "99999.9999999999", "1e10",
        "5.", ".5", "-.25", "0.30000001192092896", "0.3000000119209289", "4.5e-1",
        // Their nearest doubles lie halfway between two floats: rounded twice, they would take
        // the float on the wrong side.
        "-4.31667685508728", "5.88541054725647", "-8.27330732345581"};
    std::string obj;
    // Each number is written twice, as the x of one line and the y of the line mirrored from the
    // end, so it is read in both places and among different neighbours.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        obj += "v " + numbers[i] + " " + numbers[numbers.size() - 1 - i] + " 0\n";
    Read r = readObj(obj + "f 1 2 3\n");
    ASSERT_EQ(r.rc, 0) << r.out;
    // The reference value. std::from_chars takes no leading plus sign, so one is stepped over. Its
    // float form rounds straight from the text, without the step through a double that the last
    // numbers of the list are chosen to catch.
    auto nearest = [](const std::string& number) {
        const char* p = number.data() + (number[0] == '+');
        float f = 0;
        EXPECT_EQ(std::from_chars(p, number.data() + number.size(), f).ec, std::errc()) << number;
        return f;
    };
    // Bits are compared because == takes -0 and 0 for equal, and the list has signed zeros.
    auto sameBits = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_TRUE(sameBits(r.wm.pvertices[i].x, nearest(numbers[i]))) << numbers[i];
        EXPECT_TRUE(sameBits(r.wm.pvertices[i].y, nearest(numbers[numbers.size() - 1 - i])))
            << numbers[numbers.size() - 1 - i];
    }
}

TEST(ReadOBJ, RefusalsNameTheFileLineAndValue) {
    // Some texts are chosen for their size. 4294967299 is 2^32 + 3 and would pass for point 3 if
    // cut to 32 bits; 4294967297 would likewise pass for texture coordinate 1. After 39 letters
    // the two bytes of the next character would end at 41, past the 40 that are shown, so the cut
    // comes before it.
    struct Case {
        // The obj texts write "\xC3\xBC" and "b" as separate literals because a hex escape takes
        // every hex digit that follows: joined, the b would become part of the escape.
        std::string obj, mtl, message;
    } cases[] = {
        {"v 1 2 x\n", "",
         "ERROR: ship.obj, line 1: v takes numbers; 'x' is not a number a float holds.\n"},
        {"v 1 2 1e999\n", "",
         "ERROR: ship.obj, line 1: v takes numbers; '1e999' is not a number a float holds.\n"},
        {"v 1 2 -1e-50\n", "",
         "ERROR: ship.obj, line 1: v takes numbers; '-1e-50' is not a number a float holds.\n"},
        {"v 1 2\n", "", "ERROR: ship.obj, line 1: v takes at least 3 numbers; the line has 2.\n"},
        {"v 1 2 3 4 5 6 7 8\n", "",
         "ERROR: ship.obj, line 1: v takes at most 7 numbers; '8' is one more.\n"},
        {"vt\n", "", "ERROR: ship.obj, line 1: vt takes at least 1 number; the line has 0.\n"},
        {kSquare + "f 1 2 a\n", "",
         "ERROR: ship.obj, line 5: 'a' is not a face corner (point, point/uv, point//normal or "
         "point/uv/normal, each a whole number).\n"},
        {kSquare + "f 1 0 2\n", "",
         "ERROR: ship.obj, line 5: the corner '0' names point 0; points count from 1.\n"},
        {kSquare + "f 1 2 -5\n", "",
         "ERROR: ship.obj, line 5: the corner '-5' counts back 5 points, but 4 come before it.\n"},
        {kSquare + "f 1 2 9\n", "",
         "ERROR: ship.obj, line 5: the face uses point 9, but the file has 4 points.\n"},
        {kSquare + "vt 0 0\nf 1/1 2/2 3/1\n", "",
         "ERROR: ship.obj, line 6: the face uses texture coordinate 2, but the file has 1.\n"},
        {kSquare + "vt 0 0\nf 1/1 2 3/1\n", "",
         "ERROR: ship.obj, line 6: the face gives texture coordinates to some of its corners only.\n"},
        {kSquare + "s maybe\n", "",
         "ERROR: ship.obj, line 5: s takes a smoothing group number or off; 'maybe' is neither.\n"},
        {kSquare + "f 1 2 3 4 1 2 3 4 1 2 3 4 1 2 3 4\n", "",
         "ERROR: ship.obj, line 5: the face has 16 corners; at most 15 fit.\n"},
        {"mtllib m.mtl\n" + kSquare + "usemtl a\nf 1 2 3\n", "newmtl a\nKd 1 one 1\n",
         "ERROR: m.mtl, line 2: Kd takes numbers; 'one' is not a number a float holds.\n"},
        {"mtllib m.mtl\n" + kSquare + "usemtl a\nf 1 2 3\n",
         "newmtl a\nmap_Kd C:\\maps\\battleship.tga\n",
         "ERROR: m.mtl, line 2: the texture C:\\maps\\battleship.tga has the name battleship of 10 "
         "characters; at most 8 fit.\n"},
        {"v 1 2 \x01\x02\n", "",
         "ERROR: ship.obj, line 1: v takes numbers; '\\x01\\x02' is not a number a float holds.\n"},
        // A value cut short for the message is cut between characters.
        {"v 1 2 " + std::string(39, 'a') +
             "\xC3\xBC"
             "b\n",
         "",
         "ERROR: ship.obj, line 1: v takes numbers; '" + std::string(39, 'a') +
             "...' is not a number a float holds.\n"},
        {"v 1 2 " + std::string(50, '\x80') + "\n", "",
         "ERROR: ship.obj, line 1: v takes numbers; '" + repeated("\\x80", 40) +
             "...' is not a number a float holds.\n"},
        // Numbers that are not finite, or beyond a float.
        {"v nan 0 0\n", "", "ERROR: ship.obj, line 1: v takes finite numbers; 'nan' is not one.\n"},
        {"v 0 -Infinity 0\n", "",
         "ERROR: ship.obj, line 1: v takes finite numbers; '-Infinity' is not one.\n"},
        {"v 0 0 3.4028236e38\n", "",
         "ERROR: ship.obj, line 1: v takes numbers; '3.4028236e38' is not a number a float holds.\n"},
        {kSquare + "vt 0 +inf\n", "",
         "ERROR: ship.obj, line 5: vt takes finite numbers; '+inf' is not one.\n"},
        {"mtllib m.mtl\n" + kSquare + "usemtl a\nf 1 2 3\n", "newmtl a\nKd NaN 1 1\n",
         "ERROR: m.mtl, line 2: Kd takes finite numbers; 'NaN' is not one.\n"},
        // References beyond 32 bits, told as written.
        {kSquare + "f 1 2 4294967299\n", "",
         "ERROR: ship.obj, line 5: the face uses point 4294967299, but the file has 4 points.\n"},
        {kSquare + "f 1 2 000123456789012345678901234\n", "",
         "ERROR: ship.obj, line 5: the face uses point 123456789012345678901234, but the file has 4 points.\n"},
        {kSquare + "vt 0 0\nf 1/1 2/1 3/4294967297\n", "",
         "ERROR: ship.obj, line 6: the face uses texture coordinate 4294967297, but the file has 1.\n"},
        {kSquare + "f 1 2 -99999999999999999999\n", "",
         "ERROR: ship.obj, line 5: the corner '-99999999999999999999' counts back 99999999999999999999 points, but 4 "
         "come before it.\n"},
        // Files that hold no model.
        {"", "",
         "ERROR: ship.obj: the file is empty; an OBJ model has points (v lines) and faces (f lines).\n"},
        {std::string(64, '\0'), "",
         "ERROR: ship.obj: the file has no point (v line) and no face (f line), and bytes that no text holds; it is "
         "not an OBJ file.\n"},
        {"Dear modder,\nmtllib m.mtl\nvn 0 0 1\n", "",
         "ERROR: ship.obj: the file has no point (v line) and no face (f line); it holds no model.\n"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> beside;
        // Without a text for it, no library is written at all, so the last case, which does name
        // m.mtl, runs with the file missing.
        if (!c.mtl.empty()) beside["m.mtl"] = c.mtl;
        Read r = readObj(c.obj, beside);
        EXPECT_EQ(r.rc, 1) << c.obj;
        // The message is searched for within the output, since notes or a count of further
        // problems may stand beside it. This test therefore does not show that nothing else is
        // printed; others compare the whole output.
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.obj << "\n" << r.out;
    }
    std::string many = kSquare;
    // The <= makes one material more than a model holds. Each has a face, because the limit is on
    // materials used. The message below spells out 51 and 50, so it has to change along with
    // kMaxSurfaces.
    for (int m = 0; m <= kw::kMaxSurfaces; ++m)
        many += "usemtl m" + std::to_string(m) + "\nf 1 2 3\n";
    Read r = readObj(many);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("ERROR: ship.obj: 51 materials are used; a model holds at most 50.\n"),
              std::string::npos);
}

TEST(ReadOBJ, MoreThanAModelHoldsIsRefused) {
    std::string points, faces = "v 0 0 0\n";
    // 65536 is the first count over the limit of 65535, for the points here and for the faces
    // below. The faces all use the single point 1, so that only their number can be the reason for
    // a refusal.
    for (int i = 0; i < 65536; ++i)
        points += "v 1 2 3\n";
    for (int i = 0; i < 65536; ++i)
        faces += "f 1 1 1\n";
    Read r = readObj(points);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "ERROR: ship.obj: 65536 points; a model holds at most 65535.\n");
    r = readObj(faces);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "ERROR: ship.obj: 65536 faces; a model holds at most 65535.\n");
}

TEST(ReadOBJ, ProblemsPastTheListedAreCountedToo) {
    std::string obj;
    // Each line is one error. The first is told in full, which leaves 10005 - 1 = 10004 for the
    // closing line.
    for (int i = 0; i < 10005; ++i)
        obj += "v 1 2 x\n";
    Read r = readObj(obj);
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.ends_with(
        "ERROR: ship.obj has 10004 more problems; keelwright check ship.obj lists them.\n"))
        << r.out.substr(0, 300);
}

TEST(ReadOBJ, EveryProblemIsFoundAndTheFirstIsTold) {
    kwtest::PrintedReport report;
    const std::string obj = "v 1 2 x\nv 0 0 0\nv 1 0 0\nf 1 2 3\nf 1 2 9\ns never\n";
    Read r = readObj(obj);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out,
              "ERROR: ship.obj, line 1: v takes numbers; 'x' is not a number a float holds.\n"
              "ERROR: ship.obj has 2 more problems; keelwright check ship.obj lists them.\n");
    TempDir dir;
    dir.write("ship.obj", text(obj));
    auto f = kw::OpenInputFile(report, dir.file("ship.obj"), kw::Share::Read);
    // Messages use the file's name, so setting it to the plain one spares this test the removal of
    // the folder that readObj does.
    f->name = "ship.obj";
    kw::OBJSummary s = kw::ReadOBJ(report, *f, {kw::Keep::Facts}).summary;
    // Three errors and one note, while the closing line above speaks of 2 more: the error already
    // told and the note are left out of that count.
    ASSERT_EQ(s.problems.size(), 4u);
    EXPECT_EQ(s.problems[0].line, 1u);
    EXPECT_EQ(s.problems[1].line, 6u);
    // The offset at which the problem's line starts, counted in bytes from the start of the file.
    // It is worked out here as the length of the five lines before it.
    EXPECT_EQ(s.problems[1].byte,
              std::string("v 1 2 x\nv 0 0 0\nv 1 0 0\nf 1 2 3\nf 1 2 9\n").size());
    EXPECT_EQ(s.problems[2].message, "the face uses point 9, but the file has 3 points.");
    EXPECT_EQ(s.problems[3].severity, kw::Severity::Warning); // a note: no material
    EXPECT_EQ(s.points, 3u);
    EXPECT_EQ(s.faces, 2u); // the face past the points is counted, and refused
}

// A face may name points that later lines give; each face tells its first reference that no
// line gives, and only the faces that are read make their points used.
TEST(ReadOBJ, ReferencesAheadAreCheckedAtTheEnd) {
    kwtest::PrintedReport report;
    const std::string obj =
        "v 0 0 0\nv 1 0 0\nvt 0 0\n"
        "f 1/1 2/1 5/1 9/3 8/1\n" // 5 comes later; 9 does not, and nor does vt 3 or point 8
        "f 1 5 6 x\n"             // not read: 6 stays loose
        "f 1 2 5\n"
        "v 0 1 0\nv 0 0 1\nv 1 1 1\nv 2 2 2\n";
    TempDir dir;
    dir.write("ship.obj", text(obj));
    auto f = kw::OpenInputFile(report, dir.file("ship.obj"), kw::Share::Read);
    f->name = "ship.obj";
    kw::OBJSummary s = kw::ReadOBJ(report, *f, {kw::Keep::Facts}).summary;
    std::vector<std::string> problems;
    for (const kw::Diagnostic& p : s.problems)
        if (p.severity == kw::Severity::Error)
            problems.push_back(std::to_string(p.line) + ": " + p.message);
    EXPECT_EQ(
        problems,
        (std::vector<std::string>{
            "5: 'x' is not a face corner (point, point/uv, point//normal or point/uv/normal, each a whole "
            "number).",
            "4: the face uses point 9, but the file has 6 points.",
        }));
    EXPECT_EQ(s.faces, 2u);
    EXPECT_EQ(s.corners, 8u);
    // Counted from 0. The faces read use points 1, 2 and 5 of the six, which leaves the third, the
    // fourth and the sixth. The sixth is named only by the face that was not read.
    EXPECT_EQ(s.loosePoints, (std::vector<std::uint32_t>{2, 3, 5}));
    EXPECT_TRUE(s.hasUV);
}

// ---- the import's matching ------------------------------------------------------------------

// A mesh of 6 points: a quad and a triangle over points 0 to 4, point 5 used by none.
ModMesh importMesh() {
    // Its z values include a -0, on the point no polygon uses, so a comparison of bits can tell
    // whether a zero kept its sign.
    ModMesh m;
    m.points = {{-1.25f, 0.5f, 3.75f}, {1, 0.5f, 3}, {1, -0.3f, -4},
                {-1, -0.3f, -4},       {0, 2, 0},    {0, 0.9f, -0.0f}};
    m.polys = {{{0, 1, 2, 3}, 0}, {{0, 4, 1}, 0}};
    return m;
}

// The counterpart of Read for an import: rc, the printed text, and the model that MatchOBJPoints
// fills from both files.
struct Imported {
    int rc = -1;
    std::string out;
    kw::ModelInfo info;
    kw::WorkingModel wm;
};

// Matches the points of an OBJ, read from disk, with the first mesh of a .mod that exists only in
// memory. The OBJ is read with Keep::Points, as its faces are not what the import takes over.
Imported importObj(const std::string& obj, const ModMesh& mesh = importMesh()) {
    kwtest::PrintedReport report;
    TempDir dir;
    dir.write("e.obj", text(obj));
    auto f = kw::OpenInputFile(report, dir.file("e.obj"), kw::Share::Read);
    f->name = "e.obj";
    ModSpec layout;
    layout.meshes = {mesh};
    auto mod = std::make_unique<kw::File>();
    hold(mod->bytes, BuildMod(layout));
    mod->name = "ship.mod";
    mod->kind = kw::FileKind::Update;
    // A copy of the bytes as built, since the .mod is opened for update and matching must leave it
    // untouched: the new points go into the working model.
    const Bytes before = copyOf(mod->bytes);
    Imported r;
    testing::internal::CaptureStdout();
    kw::Mesh read;
    const kw::OBJReading reading = kw::ReadOBJ(report, *f, {kw::Keep::Points});
    kw::TellOBJ(report, reading, *f);
    r.rc = !reading.refused() && kw::MatchOBJPoints(report, r.wm, reading, *f, *mod, r.info, read)
               ? 0
               : 1;
    r.out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(copyOf(mod->bytes), before) << "the reading writes nothing";
    return r;
}

// Writes the points with six decimals, as a modeller's export does, so the text is often not the
// exact float. That rounding is what the matching has to see through.
std::string objOf(const std::vector<Point>& points) {
    std::string s;
    // Long enough for the coordinates used in these tests, of about 300 at most. snprintf never
    // writes past the end, but it would cut a longer line short.
    char line[128];
    for (const Point& p : points) {
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", double(p[0]), double(p[1]),
                      double(p[2]));
        s += line;
    }
    return s;
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, 4) == 0;
}

TEST(ImportOBJ, EveryPointOrTheUsedOnesAtSixDecimals) {
    const ModMesh mesh = importMesh();
    std::vector<Point> all = mesh.points;
    // All three values are exact in a float and within six decimals, so the moved point can be
    // compared bit for bit after its trip through text.
    all[2] = {1.5f, -0.25f, -4.125f}; // moved
    // The first five points are those the polygons use. Leaving out the sixth gives the second
    // shape of OBJ that the import accepts.
    std::vector<Point> used(all.begin(), all.begin() + 5);
    for (const auto& [what, points] : {std::pair{"every point", all}, {"used points", used}}) {
        Imported r = importObj(objOf(points) + "f 1 2 3 4\nf 1 5 2\n");
        ASSERT_EQ(r.rc, 0) << what << r.out;
        EXPECT_EQ(r.info.nVertices, 6u);
        EXPECT_EQ(r.info.nPolys, 2u);
        ASSERT_EQ(r.wm.pvertices.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            // Only point 2 takes its place from the OBJ. In the second round, point 5 is missing
            // from the OBJ and must come from the .mod, with the sign of its zero z.
            const Point& want = i == 2 ? all[2] : mesh.points[std::size_t(i)];
            EXPECT_TRUE(sameBits(r.wm.pvertices[std::size_t(i)].x, want[0]) &&
                        sameBits(r.wm.pvertices[std::size_t(i)].y, want[1]) &&
                        sameBits(r.wm.pvertices[std::size_t(i)].z, want[2]))
                << what << ", point " << i;
        }
        EXPECT_EQ(corners(r.wm.ppolys[1]), (std::vector<int>{0, 4, 1})); // the .mod's polygons
    }
}

TEST(ImportOBJ, CountsThatFitNeitherWayAreRefused) {
    // One fewer than the 5 points used and one more than the 6 in the mesh, so neither way of
    // matching fits.
    for (int n : {4, 7}) {
        std::vector<Point> points(std::size_t(n), Point{0, 0, 0});
        Imported r = importObj(objOf(points));
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(
            r.out,
            "ERROR: e.obj has " + std::to_string(n) +
                " points, but the first mesh of ship.mod has 6, of which its polygons use 5.  "
                "Unable to proceed with import.\n");
    }
    // Refused by the reading itself, before any matching, so the message is the one for an empty
    // OBJ and does not mention the .mod.
    Imported none = importObj("");
    EXPECT_EQ(none.rc, 1);
    EXPECT_EQ(
        none.out,
        "ERROR: e.obj: the file is empty; an OBJ model has points (v lines) and faces (f lines).\n");
    ModMesh big = importMesh();
    // The counts of points agree here, so the polygon alone causes the refusal. It is the third,
    // and messages count polygons from 1.
    big.polys.push_back({std::vector<std::uint16_t>(16, 1), 0});
    Imported r = importObj(objOf(big.points), big);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(
        r.out,
        "ERROR: POLY 3 of ship.mod has 16 corners; the normals can be recomputed for at most 15.  "
        "Unable to proceed with import.\n");
}

// Blender turns the OBJ's y-up points to its z-up with a float matrix whose cos 90 degrees
// is -4.37e-8, and back on export, then prints six decimals: y + c*z and z - c*y.
TEST(ImportOBJ, ModellerRoundingKeepsTheStoredBits) {
    // A fixed seed gives the same points on each run. The standard leaves the distribution's
    // method open, so another standard library may give other points, and nothing below relies on
    // particular values.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    const float c = -4.371139e-8f;
    ModMesh mesh;
    for (int i = 0; i < 2000; ++i)
        mesh.points.push_back({coordinate(rng), coordinate(rng), coordinate(rng)});
    // 666 triangles use points 0 to 1997. The last two stay unused, but the OBJ holds all 2000, so
    // the match is made over every point.
    for (int i = 0; i + 2 < 2000; i += 3)
        mesh.polys.push_back({{std::uint16_t(i), std::uint16_t(i + 1), std::uint16_t(i + 2)}, 0});
    std::vector<Point> blender;
    // The turn shifts y and z by up to 300 * 4.37e-8, about 1.3e-5, which is more than the half
    // unit of six decimals. A plain comparison of the rounded text would therefore take many
    // untouched points for moved ones.
    for (const Point& p : mesh.points)
        blender.push_back({p[0], p[1] + c * p[2], p[2] - c * p[1]});
    std::vector<Point> moved = blender;
    // A real edit, some 75 times larger than the greatest shift from the turn, which must not be
    // taken for rounding.
    moved[5][1] += 0.001f;
    Imported r = importObj(objOf(moved), mesh);
    ASSERT_EQ(r.rc, 0) << r.out;
    int changed = 0;
    for (std::size_t i = 0; i < mesh.points.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const float* got = &r.wm.pvertices[i].x;
            // Counts coordinates whose bits differ from the .mod's, over all 6000. The expected 1
            // means that even the x and z of the edited point keep their stored bits.
            changed += !sameBits(got[k], mesh.points[i][std::size_t(k)]);
        }
    EXPECT_EQ(changed, 1);
    EXPECT_NEAR(r.wm.pvertices[5].y, moved[5][1], 1e-4);
    // Two NaNs count as the same coordinate, which a plain == would deny.
    EXPECT_TRUE(kw::SameCoordinate(std::nanf(""), std::nanf(""), {0, 0, 0}));
    // The allowance depends on the size of the point, the third argument: a shift of 1.3e-5 passes
    // in a point near 300, but 1e-6 is already a move in one near 0.5.
    EXPECT_FALSE(kw::SameCoordinate(0.5f + 1e-6f, 0.5f, {0.5f, 0, 0}));
}

} // namespace

// ---- export ---------------------------------------------------------------------------------

namespace {

struct Exported {
    std::string obj, mtl, out;
    bool failed = false;
};

// Exports one mesh, counted from 1, into two files held in memory. Nothing is read from or written
// to disk.
Exported exportMesh(const ModSpec& layout, int mesh = 1, bool oneSurface = false) {
    kwtest::PrintedReport report;
    auto mod = std::make_unique<kw::File>();
    hold(mod->bytes, BuildMod(layout));
    mod->name = "ship.mod";
    kw::File obj, mtl;
    Exported e;
    testing::internal::CaptureStdout();
    // A refused export is reported by an exception. Catching it here lets the capture be closed on
    // that path as well, so the message can be compared and the next test can start its own
    // capture.
    try {
        kw::ExportOBJMesh(report, mesh, *mod, obj, mtl, "ship1.mtl", "ship1", oneSurface);
    } catch (const kw::JobFailed&) {
        e.failed = true;
    }
    e.out = testing::internal::GetCapturedStdout();
    e.obj.assign(obj.bytes.begin(), obj.bytes.end());
    e.mtl.assign(mtl.bytes.begin(), mtl.bytes.end());
    return e;
}

// Two triangles on a textured smooth material and an untextured flat one, with a tagged
// point that no polygon uses.
// The head of every MTL that export writes.
constexpr const char* kMtlHeader =
    "# keelwright: materials of ship.mod\n"
    "# Kd is linear: the .mod's sRGB colour, or white for a textured material. The\n"
    "# .mod's four colour bytes follow each newmtl as \"# keelwright color R G B A\",\n"
    "# which create gives back while Kd is left as it is.\n";

ModSpec smallShip() {
    ModSpec layout;
    // Set before the materials and tags, because PoolOffset works out their references from this
    // layout. The pool comes to 1 + 5 + 11 = 17 bytes, the size quoted in the message about a
    // texture past the pool.
    layout.strings = {"hull", "HardPoint5"};
    layout.materials = {{3, {0x9A, 0xA4, 0xB0, 0x00}, PoolOffset(layout, 0)},
                        {4, {0xFF, 0x00, 0x33, 0x00}, 1}};
    ModMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.1f}, {1, 1, -0.0f}, {0.5f, 2, -3}};
    // The pair {1, 0.25f} occurs in both triangles, so export must write it once and refer to it
    // twice.
    m.polys = {{{0, 1, 2}, 0, {{0, 1}, {1, 0.25f}, {0.3f, 0.7f}}},
               {{1, 3, 2}, 1, {{1, 0.25f}, {2, -1}, {0, 0}}}};
    layout.meshes = {m};
    // The tag lies on the last point of the mesh but has the opposite sign of z, 3 against -3.
    // Export has to turn the sign to find the point it belongs to.
    layout.tags = {{{0.5f, 2, 3}, PoolOffset(layout, 1)}};
    return layout;
}

} // namespace

TEST(ExportOBJ, SmallShipLineForLine) {
    // The whole text is compared, so order and spacing count. The second triangle's pairs are the
    // second, which was seen before, then (2, -1) as the fourth and (0, 0) as the fifth, with v
    // written as 1 - v: 2 and 1.
    Exported e = exportMesh(smallShip());
    ASSERT_FALSE(e.failed) << e.out;
    EXPECT_EQ(
        e.obj,
        "# keelwright: mesh 1 of ship.mod, 5 points, 2 polygons\n"
        "# Tagged points of ship.mod (its PNTS section), in this file's coordinates:\n"
        "#   HardPoint5 at 0.5 2 -3, point 4 counting from 0\n"
        "# Points that no polygon uses are each held by a line of one point (l n n), so that\n"
        "# modellers keep them in their places.\n"
        "mtllib ship1.mtl\n"
        "o ship1\n"
        "v 0 0 0\nv 1 0 0\nv 0 1 0.1\nv 1 1 -0\n"
        "# point 4: HardPoint5\n"
        "v 0.5 2 -3\n"
        "vt 0 0\nvt 1 0.75\nvt 0.3 0.3\n" // v flipped: 1 - 0.7f is 0.3f exactly
        "vt 2 2\nvt 0 1\n"                // a pair used before is not repeated
        "usemtl 1_hull\ns 1\nf 1/1 2/2 3/3\n"
        "usemtl 2\ns off\nf 2/2 4/4 3/5\n"
        "l 5 5\n");
    // Kd linear, white for the textured material; the .mod's bytes in a comment.
    EXPECT_EQ(e.mtl, std::string(kMtlHeader) +
                         "newmtl 1_hull\n# keelwright color 154 164 176 0\nKd 1 1 1\n"
                         "map_Kd hull\n"
                         "newmtl 2\n# keelwright color 255 0 51 0\nKd 1 0 0.033104766\n");
}

TEST(ExportOBJ, MaterialTypesGiveSmoothingAndTextures) {
    struct Case {
        std::uint32_t type;
        const char* smoothing;
        bool textured;
    } cases[] = {{1, "s off", true},
                 {2, "s 1", false},
                 {3, "s 1", true},
                 {4, "s off", false},
                 {5, "s off", true}};
    for (const Case& c : cases) {
        ModSpec layout = smallShip();
        // Only the first material's type changes; it keeps its reference to hull. So the type
        // alone decides whether the texture appears, both as a map_Kd line and as part of the
        // material's name.
        layout.materials[0].type = c.type;
        Exported e = exportMesh(layout);
        ASSERT_FALSE(e.failed) << e.out;
        std::string name = c.textured ? "1_hull" : "1";
        EXPECT_NE(e.obj.find("usemtl " + name + "\n" + c.smoothing + "\nf 1/1"), std::string::npos)
            << c.type;
        EXPECT_EQ(e.mtl.find("map_Kd hull\n") != std::string::npos, c.textured) << c.type;
    }
    // 0 and 6 lie just outside the range of 1 to 5. The bad type is on the second material, so the
    // number in the message shows that it names the right one.
    for (std::uint32_t bad : {0u, 6u, 0xFFFFu}) {
        ModSpec layout = smallShip();
        layout.materials[1].type = bad;
        Exported e = exportMesh(layout);
        EXPECT_TRUE(e.failed);
        EXPECT_EQ(e.out, "Error: Material 2 of ship.mod has the type " + std::to_string(bad) +
                             "; the types are 1 to 5.  Terminating conversion.\n");
    }
}

TEST(ExportOBJ, OneSurfaceTakesTheFirstMaterial) {
    Exported e = exportMesh(smallShip(), 1, true);
    ASSERT_FALSE(e.failed) << e.out;
    // Both faces stand directly under one usemtl, although the second has its own flat material.
    // The search fails if any line comes between them, and the MTL below must not list the second
    // material either.
    EXPECT_NE(e.obj.find("usemtl 1_hull\ns 1\nf 1/1 2/2 3/3\nf 2/2 4/4 3/5\n"), std::string::npos);
    EXPECT_EQ(e.mtl, std::string(kMtlHeader) +
                         "newmtl 1_hull\n# keelwright color 154 164 176 0\nKd 1 1 1\n"
                         "map_Kd hull\n");
}

TEST(ExportOBJ, DamagedModelsAreRefusedWithTheirItem) {
    struct Case {
        const char* what;
        // Spoils one thing in a fresh copy of the small ship, so each message has a single cause.
        std::function<void(ModSpec&)> damage;
        std::string message;
    } cases[] = {
        {"no such mesh", [](ModSpec& l) { l.meshes.clear(); },
         "Section Not found.\nError: ship.mod has no MOD0 section for mesh 1.  Terminating conversion.\n"},
        {"a corner past the points", [](ModSpec& l) { l.meshes[0].polys[1].corners[1] = 9; },
         "Error: POLY 2 of mesh 1 in ship.mod uses point 9, but the mesh has 5 points.  Terminating conversion.\n"},
        {"a material past the table", [](ModSpec& l) { l.meshes[0].polys[1].material = 2; },
         "Error: POLY 2 of mesh 1 in ship.mod uses material 2, but its MATS section holds 2.  Terminating "
         "conversion.\n"},
        {"a texture past the pool", [](ModSpec& l) { l.materials[0].textureRef = 40; },
         "Error: Material 1 of ship.mod names its texture at 40, past the end of its 17-byte STRS section and the 3 "
         "zero bytes of its padding.  Terminating conversion.\n"},
    };
    for (const Case& c : cases) {
        ModSpec layout = smallShip();
        c.damage(layout);
        Exported e = exportMesh(layout);
        EXPECT_TRUE(e.failed) << c.what;
        // The whole output is compared. Indices are changed counting from 0, but messages count
        // polygons and materials from 1: polys[1] is POLY 2. The material number a polygon holds
        // is quoted as stored, so 2 is the first value past a table of two.
        EXPECT_EQ(e.out, c.message) << c.what;
    }
}

// Reading LightWave objects into the working model.
#include "lwofile/lwofile.h"
#include "support/report.h"
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kwtest;

namespace {

// Holds one reading's outcome for the tests to check: the return value as a status, the ending the
// report recorded, the printed text, and the two structures the reading filled. Every test gets a
// fresh one from readLwo.
struct Read {
    // Starts at -1, a value neither outcome gives: readLwo sets 0 when the reading returns true
    // and 1 when it returns false.
    int rc = -1;
    int mustEnd = 0; // the status of an ending the reading reported, 0 when none
    std::string out;
    kw::ModelInfo info;
    kw::WorkingModel wm;
};

// Reads lwo from a file on disk and checks that neither the file nor its bytes in memory
// changed, whatever the outcome.
// allocationsBeforeFailure as the working model takes it.
Read readLwo(const Bytes& lwo, bool geometryOnly = false, long allocationsBeforeFailure = -1) {
    kwtest::PrintedReport report;
    TempDir dir;
    dir.write("t.lwo", lwo);
    FileStamp before = Stamp(dir.file("t.lwo"));
    kw::FilePtr f =
        kw::OpenInputFile(report, dir.file("t.lwo"), kw::Share::Read, kw::InputAccess::AsIfWritten);
    EXPECT_TRUE(f);
    // The refusal messages quote this name, so it is set to a fixed "t.lwo"; the expected texts in
    // refusals() depend on it and must change with it.
    f->name = "t.lwo";
    Read r;
    r.info.nImages = 77; // an earlier job's values must not survive
    r.info.stringsSize = 99;
    // Counts the allocations that may succeed before one fails: 0 fails the first, 3 the fourth.
    // The default of -1 lets them all succeed.
    r.wm.allocationsBeforeFailure = allocationsBeforeFailure;
    // Capturing starts after the file is opened, so out holds just what the reading prints.
    // Googletest allows one capture of stdout at a time, so each must be ended by
    // GetCapturedStdout before the next begins.
    testing::internal::CaptureStdout();
    // The geometry reading is handed two counts instead of the whole record, so the other fields
    // of info keep the values set above and say nothing about that reading.
    const bool read = geometryOnly
                          ? kw::ReadLWOGeometry(report, r.wm, *f, r.info.nVertices, r.info.nPolys)
                          : kw::ReadLWO(report, r.wm, *f, r.info);
    r.rc = read ? 0 : 1;
    r.mustEnd = report.Ending().value_or(0);
    r.out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(copyOf(f->bytes), lwo) << "the reading must restore every field it reverses";
    // The commit comes before the second stamp, so that a change to the input which only a commit
    // would bring to disk is noticed too.
    kw::CommitFiles(report, {f.get()});
    EXPECT_EQ(Stamp(dir.file("t.lwo")), before);
    return r;
}

// Makes each coordinate tell its point: point i is (i, i + 0.5, -i), so point 3 is (3, 3.5, -3). A
// swapped axis, a lost sign or a shifted index then shows in the values.
std::vector<Point> points(int n) {
    std::vector<Point> p;
    for (int i = 0; i < n; ++i)
        p.push_back({float(i), float(i) + 0.5f, -float(i)});
    return p;
}

// A complete object: 4 points, one surface, one triangle, one SURF.
LwoBuilder basic() {
    LwoBuilder b;
    // Corners count from 0 but surfaces from 1, so the triangle uses points 0 to 2 and the first
    // surface, "hull". There is no UVCV or UVIM section, which the reading accepts.
    b.points(points(4)).surfaces({"hull"}).polygons({{{0, 1, 2}, 1}}).surf("hull", {1, 2, 3, 4}, 4);
    return b;
}

// Pieces of the progress text, joined by the test below in the order the sections are looked for.
// They are compared to the letter, spaces and line breaks included.
const std::string kSrfs = " searching through LWO file SRFS section . . .";
const std::string kSurfFound = "searching through LWO file SURF sections . . . found beginning of "
                               "SURF section.  Storing all colors and flag settings . . .";
const std::string kNoUv = "Section Not found.\nNOTE: No UVCV section in LWO file.  No textures "
                          "will be on this model\n";
const std::string kNoUvim = "Section Not found.\nNOTE: Could not find UVIM section in LWO file.\n";

TEST(ReadLWO, CompleteReadingPrintsItsProgressOnOneLine) {
    Read r = readLwo(basic().finish());
    EXPECT_EQ(r.rc, 0);
    // The whole output is compared, so one extra word fails the test. The two missing sections
    // print a note each and still leave rc at 0.
    EXPECT_EQ(r.out, kSrfs + " found 1 surfaces in LWO file . . . " + kSurfFound + kNoUv + kNoUvim);
    EXPECT_EQ(r.info.nVertices, 4u);
    EXPECT_EQ(r.info.nPolys, 1u);
    EXPECT_EQ(r.info.nImages, 0u);
    // With no images the string pool still has a size of 1: it starts with one byte that belongs
    // to no name.
    EXPECT_EQ(r.info.stringsSize, 1u);
    EXPECT_EQ(r.info.hasUV, 0);
    EXPECT_EQ(r.wm.pvertices.size(), 4u);
    EXPECT_EQ(r.wm.pvertices[3].z, -3.0f);
}

TEST(ReadLWO, PointCountIsTheSizeOverTwelve) {
    // Three points take 36 bytes. With 4 more the section has 40, and 40 / 12 is still 3: the rest
    // is dropped and does not make the file a bad one.
    for (auto [extra, want] : {std::pair{0, 3u}, {4, 3u}}) {
        ByteWriter pts;
        for (const Point& p : points(3))
            pts.f32be(p[0]).f32be(p[1]).f32be(p[2]);
        pts.zeros(std::size_t(extra));
        LwoBuilder b;
        b.chunk("PNTS", pts.b).surfaces({"a"}).polygons({{{0, 1, 2}, 1}});
        Read r = readLwo(b.finish());
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.info.nVertices, want);
    }
    // A PNTS section that is there but empty gives a model of no points, whereas a missing one is
    // refused (NoPoints in refusals()).
    LwoBuilder empty;
    empty.points({}).surfaces({"a"}).polygons({});
    Read r = readLwo(empty.finish());
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.info.nVertices, 0u);
    EXPECT_EQ(r.info.nPolys, 0u);
    EXPECT_TRUE(r.wm.pvertices.empty());
}

// Corners are numbered from 1 and held last first: 7, 8, 9 in the file become 9, 8, 7. The polygon
// without corners keeps its place in the list, so the one after it is still at index 2.
TEST(ReadLWO, CornersAreHeldReversed) {
    LwoBuilder b;
    b.points(points(10))
        .surfaces({"a", "b"})
        .polygons({{{7, 8, 9}, 1}, {{}, 1}, {{1, 2, 3, 4}, 2}});
    Read r = readLwo(b.finish());
    // ASSERT rather than EXPECT, because the lines below index into ppolys and must not run when
    // the reading failed and left it short.
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.info.nPolys, 3u);
    const kw::PolyRecord& t = r.wm.ppolys[0];
    EXPECT_EQ(t.cornerCount(), 3);
    EXPECT_EQ(t.corner(1), 9);
    EXPECT_EQ(t.corner(2), 8);
    EXPECT_EQ(t.corner(3), 7);
    EXPECT_EQ(t.surface(), 1);
    EXPECT_EQ(r.wm.ppolys[1].cornerCount(), 0); // a polygon of 4 bytes
    EXPECT_EQ(r.wm.ppolys[2].corner(1), 4);
    EXPECT_EQ(r.wm.ppolys[2].surface(), 2);
}

// An empty name counts as a surface like any other, so {"abc", "", "x"} gives 3 and {""} gives 1;
// it must not be taken for the end of the list. An empty list gives 0 and is accepted.
TEST(ReadLWO, SurfaceNamesAreCounted) {
    struct Case {
        std::vector<std::string> names;
        std::uint32_t want;
    } cases[] = {
        {{"1", "2", "10"}, 3},
        {{""}, 1},
        {{}, 0},
        {{"abc", "", "x"}, 3},
    };
    for (const Case& c : cases) {
        LwoBuilder b;
        // Without surfaces no polygon has one to name.
        b.points(points(3)).surfaces(c.names).polygons(
            c.names.empty() ? std::vector<LwoPoly>{} : std::vector<LwoPoly>{{{0, 1, 2}, 1}});
        // Once one SURF is found, each surface needs one, or the reading ends. All are called "s"
        // here, whatever the surface's name, since they are not matched by name.
        for (std::size_t s = 0; s < c.names.size(); ++s)
            b.surf("s", {1, 1, 1, 1}, 0);
        Read r = readLwo(b.finish());
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.info.nSurfaces, c.want);
        EXPECT_NE(r.out.find(" found " + std::to_string(c.want) + " surfaces in LWO file . . . "),
                  std::string::npos);
    }
}

TEST(ReadLWO, ColourAndFlagsInEitherOrder) {
    for (bool flagFirst : {false, true}) {
        LwoBuilder b;
        b.points(points(3)).surfaces({"a", "b"}).polygons({{{0, 1, 2}, 1}});
        // The SURF sections are given to the surfaces in file order: "b" comes first and fills
        // entry 0, although SRFS lists "a" first.
        b.surf("b", {0xC8, 0x64, 0x32, 0x00}, 4, flagFirst)
            .surf("a", {9, 8, 7, 6}, 0x0104, flagFirst);
        Read r = readLwo(b.finish());
        ASSERT_EQ(r.rc, 0);
        // The first colour byte ends up lowest, so C8 64 32 00 is held as 0x003264C8. The flags
        // are held with their two bytes swapped: 0x0004 becomes 0x0400 and 0x0104 becomes 0x0401.
        EXPECT_EQ(r.info.surfColors[0], 0x003264C8u);
        EXPECT_EQ(r.info.surfFlags[0], 0x400u);
        EXPECT_EQ(r.info.surfColors[1], 0x06070809u);
        EXPECT_EQ(r.info.surfFlags[1], 0x0401u);
    }
}

// After the first C the search wants an O, meets the second C, and drops it without trying it as
// the start of a new tag. The first COLR is therefore missed and the colour comes from the second,
// 5 6 7 8. Trying that byte again would give 0x01010101.
TEST(ReadLWO, FailedTagAttemptConsumesItsByte) {
    ByteWriter d;
    d.raw(LwoName("a")).str("CCOLR").u16be(4).u8(1).u8(1).u8(1).u8(1);
    d.tag("COLR").u16be(4).u8(5).u8(6).u8(7).u8(8).tag("FLAG").u16be(2).u16be(4);
    LwoBuilder b;
    b.points(points(3)).surfaces({"a"}).polygons({{{0, 1, 2}, 1}}).chunk("SURF", d.b);
    Read r = readLwo(b.finish());
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.info.surfColors[0], 0x08070605u);
}

// The search for a surface's colour and flags does not stop at the end of its SURF. Surface 0 has
// its own colour but takes the flags of "b"; surface 1 is then read from "c", and the colour of
// "b" is used by neither.
TEST(ReadLWO, MissingValueIsTakenFromTheNextSurf) {
    ByteWriter onlyColour;
    onlyColour.raw(LwoName("a")).tag("COLR").u16be(4).u8(1).u8(2).u8(3).u8(4);
    LwoBuilder b;
    b.points(points(3)).surfaces({"a", "b"}).polygons({{{0, 1, 2}, 1}});
    b.chunk("SURF", onlyColour.b).surf("b", {5, 6, 7, 8}, 4).surf("c", {9, 9, 9, 9}, 8);
    Read r = readLwo(b.finish());
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.info.surfColors[0], 0x04030201u);
    EXPECT_EQ(r.info.surfFlags[0], 0x400u);
    EXPECT_EQ(r.info.surfColors[1], 0x09090909u); // the following surface starts after it
    EXPECT_EQ(r.info.surfFlags[1], 0x800u);
}

// SURF sections are looked for after the polygons, so the one placed before POLS is not seen.
// Finding none at all is no error: default values are stored and the reading succeeds.
TEST(ReadLWO, NoSurfAfterThePolygonsStoresDefaults) {
    LwoBuilder b;
    b.points(points(3)).surfaces({"a", "b"}).surf("a", {1, 2, 3, 4}, 0).polygons({{{0, 1, 2}, 1}});
    Read r = readLwo(b.finish());
    ASSERT_EQ(r.rc, 0);
    EXPECT_NE(
        r.out.find("searching through LWO file SURF sections . . .Section Not found.\n no SURF "
                   "sections found.  Storing default information for MATS section . . ."),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.info.nSurfaces, 2u);
    EXPECT_EQ(r.info.surfFlags[0], 4u);
    EXPECT_EQ(r.info.surfColors[0], 0xFFE56633u);
    EXPECT_EQ(r.info.surfTexture[0], 1u);
    // The defaults go to the first surface alone; the second has flags of 0 although both are
    // counted. The default flags are held as a plain 4, where a 4 read from a file is held as
    // 0x400.
    EXPECT_EQ(r.info.surfFlags[1], 0u);
}

// The reading returns these endings to its caller, in its report, and leaves the process
// running.
TEST(ReadLWO, EndingsOfTheSurfaceReadingReachTheCaller) {
    LwoBuilder noSrfs;
    noSrfs.points(points(3)).polygons({{{0, 1, 2}, 1}});
    // One SURF for two surfaces ends the reading, while no SURF at all falls back to the defaults,
    // as the test above shows.
    LwoBuilder oneSurfForTwo;
    oneSurfForTwo.points(points(3))
        .surfaces({"a", "b"})
        .polygons({{{0, 1, 2}, 1}})
        .surf("a", {1, 2, 3, 4}, 0);
    ByteWriter noFlag;
    // The last SURF has a colour but no FLAG, so the search for the flags runs on to the end of
    // the file.
    noFlag.raw(LwoName("a")).tag("COLR").u16be(4).u8(1).u8(2).u8(3).u8(4);
    LwoBuilder endsInScan;
    endsInScan.points(points(3)).surfaces({"a"}).polygons({{{0, 1, 2}, 1}}).chunk("SURF", noFlag.b);
    for (const LwoBuilder* lwo : {&noSrfs, &oneSurfForTwo, &endsInScan}) {
        Read r = readLwo(lwo->finish());
        EXPECT_EQ(r.mustEnd, 1) << r.out;
        EXPECT_EQ(r.rc, 1); // refused, and the menus are told to end
    }
}

TEST(ReadLWO, EndingMessages) {
    // The endings' words, and the files they leave, through the program.
    struct Case {
        LwoBuilder lwo;
        std::string tail;
    } cases[3];
    cases[0].lwo.points(points(3)).polygons({{{0, 1, 2}, 1}});
    cases[0].tail = "Section Not found.\nError: Could not find SRFS section.  Exiting program.\n";
    cases[1]
        .lwo.points(points(3))
        .surfaces({"a", "b"})
        .polygons({{{0, 1, 2}, 1}})
        .surf("a", {1, 2, 3, 4}, 0);
    cases[1].tail =
        "Section Not found.\nERROR: Could not find a SURF section for each surface.  Exiting.\n";
    ByteWriter noFlag;
    noFlag.raw(LwoName("a")).tag("COLR").u16be(4).u8(1).u8(2).u8(3).u8(4);
    cases[2]
        .lwo.points(points(3))
        .surfaces({"a"})
        .polygons({{{0, 1, 2}, 1}})
        .chunk("SURF", noFlag.b);
    cases[2].tail = "Error:  Unexpectedly reached end of file (COLR/FLAG search section).\n";
    for (const Case& c : cases) {
        TempDir dir;
        Bytes lwo = c.lwo.finish();
        dir.write("ship.lwo", lwo);
        // An earlier output of the same name lies ready, so that the checks below can tell whether
        // a failed run replaces or removes it.
        dir.write("ship.mod", bytesOf({1, 2, 3}));
        // The program takes its answers from standard input: the menu choice, then the name
        // without its extension.
        RunResult r = RunProgram(Program::Keelwright, dir, "3\nship\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.ends_with(c.tail)) << r.out;
        EXPECT_EQ(dir.read("ship.lwo"), lwo);
        EXPECT_EQ(dir.read("ship.mod"), bytesOf({1, 2, 3}));
        // Just the two files written above may remain, so a temporary or half-written file left
        // behind by the ending fails the test.
        EXPECT_EQ(dir.files().size(), 2u);
    }
}

TEST(ReadLWO, TextureCoordinatesAreHeldReversed) {
    LwoBuilder b;
    b.points(points(6)).surfaces({"a"});
    b.polygons({{{0, 1, 2}, 1}, {{1, 2, 3}, 1}, {{3, 4, 5}, 1}});
    b.surf("a", {1, 1, 1, 1}, 0);
    // The record names polygon 2, counted from 0, which is the third one. Refusal messages count
    // polygons of the POLS section from 1, but this number is the one stored in the file.
    b.uvcv({{2, {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}}}});
    Read r = readLwo(b.finish());
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.info.hasUV, 1);
    EXPECT_NE(r.out.find(" searching through LWO file UVCV section . . ."), std::string::npos);
    const kw::UVRow& u = r.wm.pUVCVU[2];
    const kw::UVRow& v = r.wm.pUVCVV[2];
    // Slot 0 holds the number of points as a float, and the points follow from slot 1, last first
    // like the corners: u of 0.1, 0.3, 0.5 is held as 0.5, 0.3, 0.1. Both must be reversed alike,
    // or corners would get each other's coordinates.
    EXPECT_EQ(u.slot[0], 3.0f);
    EXPECT_EQ(u.slot[1], 0.5f);
    EXPECT_EQ(u.slot[2], 0.3f);
    EXPECT_EQ(u.slot[3], 0.1f);
    EXPECT_EQ(v.slot[1], 0.6f);
    EXPECT_EQ(v.slot[3], 0.2f);
    // 999 in slot 0 marks a polygon that no UV record names; it stands where the point count would
    // be.
    EXPECT_EQ(r.wm.pUVCVU[0].slot[0], 999.0f);
    EXPECT_EQ(r.wm.pUVCVV[1].slot[0], 999.0f);

    // An empty UVCV section still sets hasUV, because the flag tells that the section is there,
    // not that a polygon has coordinates.
    LwoBuilder empty;
    empty.points(points(3))
        .surfaces({"a"})
        .polygons({{{0, 1, 2}, 1}})
        .surf("a", {1, 1, 1, 1}, 0)
        .uvcv({});
    Read e = readLwo(empty.finish());
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.info.hasUV, 1);
    EXPECT_EQ(e.wm.pUVCVU[0].slot[0], 999.0f);
}

// Entry k of UVIM belongs to surface k. Equal names share one image, so three entries give two
// images, and firstSurface is the first surface that uses each.
TEST(ReadLWO, ImageNamesFormThePool) {
    LwoBuilder b;
    b.points(points(3)).surfaces({"a", "b", "c"}).polygons({{{0, 1, 2}, 1}});
    b.surf("a", {1, 1, 1, 1}, 0).surf("b", {1, 1, 1, 1}, 0).surf("c", {1, 1, 1, 1}, 0);
    b.uvim({"C:\\maps\\hull.tga", "C:\\maps\\hull.tga", "NULL"});
    Read r = readLwo(b.finish());
    ASSERT_EQ(r.rc, 0);
    EXPECT_TRUE(r.out.ends_with(" searching through LWO file UVIM section . . ."));
    EXPECT_EQ(r.info.nImages, 2u);
    // The names are read by an explicit length, here and below, so the tests do not rely on a zero
    // byte after them.
    EXPECT_EQ(std::string(r.info.imageNames[0], 4), "hull");
    EXPECT_EQ(std::string(r.info.imageNames[1], 4), "NULL");
    EXPECT_EQ(r.info.imageInfo[0].nameLength, 4);
    EXPECT_EQ(r.info.imageInfo[0].firstSurface, 0);
    EXPECT_EQ(r.info.imageInfo[1].firstSurface, 2);
    EXPECT_EQ(r.info.surfTexture[0], 1u);
    EXPECT_EQ(r.info.surfTexture[1], 1u);
    // surfTexture is the place of the name in the string pool. After the leading byte "hull"
    // starts at 1 and takes 5 bytes with its end, so "NULL" starts at 6, and the pool ends at 1 +
    // 5 + 5 = 11.
    EXPECT_EQ(r.info.surfTexture[2], 6u);
    EXPECT_EQ(r.info.nullTexture, 6u);
    EXPECT_EQ(r.info.stringsSize, 11u);
}

// The base name runs from the last backslash to the first dot after it, so "hull.v2.tga" gives
// "hull". A slash does not divide folders, and a backslash or dot at the very start is kept. Only
// NULL in capitals, with or without folder and extension, sets nullTexture.
TEST(ReadLWO, BaseNamesOfImageEntries) {
    struct Case {
        const char* entry;
        const char* base;
        std::uint32_t nullTexture;
    } cases[] = {
        {"hull.v2.tga", "hull", 0}, {"a/b.tga", "a/b", 0},         {"\\hull.tga", "\\hull", 0},
        {".tga", ".tga", 0},        {"NULL", "NULL", 1},           {"NUL", "NUL", 0},
        {"null", "null", 0},        {"x\\y\\NULL.bmp", "NULL", 1}, {"", "", 0},
    };
    for (const Case& c : cases) {
        LwoBuilder b;
        b.points(points(3)).surfaces({"a"}).polygons({{{0, 1, 2}, 1}}).surf("a", {1, 1, 1, 1}, 0);
        b.uvim({c.entry});
        Read r = readLwo(b.finish());
        ASSERT_EQ(r.rc, 0) << c.entry;
        std::size_t len = std::strlen(c.base);
        EXPECT_EQ(r.info.imageInfo[0].nameLength, int(len)) << c.entry;
        EXPECT_EQ(std::string(r.info.imageNames[0], len), c.base) << c.entry;
        EXPECT_EQ(r.info.nullTexture, c.nullTexture) << c.entry;
        // The leading byte of the pool, the name and its ending zero: 6 for "hull", 2 for an empty
        // name.
        EXPECT_EQ(r.info.stringsSize, 2 + len) << c.entry;
    }
}

// The first reading leaves an image and a texture number behind. If the reader kept either outside
// the record it is given, the second object, which has no images, would show them.
TEST(ReadLWO, EachReadingStartsFromAClearedRecord) {
    LwoBuilder withImages = basic();
    withImages.uvim({"hull.tga"});
    ASSERT_EQ(readLwo(withImages.finish()).rc, 0);
    Read r = readLwo(basic().finish());
    EXPECT_EQ(r.info.nImages, 0u);
    EXPECT_EQ(r.info.stringsSize, 1u);
    EXPECT_EQ(r.info.surfTexture[0], 0u);
}

// Files that do not fit the working model are refused with a message naming what and where.
struct Refusal {
    const char* name;
    Bytes lwo;
    std::string message;
};

std::vector<Refusal> refusals() {
    std::vector<Refusal> list;
    // Finishes the object at once, so each block below can build and drop its own builder. The
    // message is what the output must end with, not all of it.
    auto add = [&](const char* name, const LwoBuilder& b, std::string message) {
        list.push_back({name, b.finish(), std::move(message)});
    };
    {
        LwoBuilder b;
        b.surfaces({"a"}).polygons({});
        add("NoPoints", b,
            "Section Not found.\nERROR: Could not find PNTS section in LWO file.  This model has no points.\n");
    }
    {
        // The search for a section goes forward from the one before it, so a POLS that precedes
        // SRFS is reported as missing.
        LwoBuilder b;
        b.points(points(3)).polygons({{{0, 1, 2}, 1}}).surfaces({"a"});
        add("PolsBeforeSrfs", b,
            "Section Not found.\nERROR: Could not find POLS section in LWO file.\n");
    }
    for (float bad : {std::nanf(""), -INFINITY}) {
        std::vector<Point> pts = points(3);
        // Point 2 is (2, 2.5, -2) and only its y is spoiled, so the message must show the other
        // two coordinates unchanged.
        pts[2][1] = bad;
        LwoBuilder b;
        b.points(pts).surfaces({"a"}).polygons({{{0, 1, 2}, 1}});
        add("CoordinateNotANumber", b,
            "ERROR: Point 2 of the PNTS section in t.lwo (counting from 0) has a coordinate that is not a finite "
            "number: 2, " +
                std::string(std::isnan(bad) ? "nan" : "-inf") + ", -2.\n");
    }
    {
        std::vector<std::string> names(51, "s");
        LwoBuilder b;
        b.points(points(3)).surfaces(names).polygons({{{0, 1, 2}, 1}});
        add("TooManySurfaces", b,
            "ERROR: The SRFS section of t.lwo names more than 50 surfaces; at most 50 fit.\n");
    }
    {
        LwoPoly big;
        for (std::uint16_t i = 0; i < 16; ++i)
            big.corners.push_back(i);
        LwoBuilder b;
        // There are 16 points, so every corner index is valid and the number of corners is the one
        // thing wrong. Polygons are counted from 1 in the messages, which makes this one polygon
        // 2.
        b.points(points(16)).surfaces({"a"}).polygons({{{0, 1, 2}, 1}, big});
        add("SixteenCorners", b,
            "ERROR: Polygon 2 of the POLS section in t.lwo has 16 corners; at most 15 fit.\n");
    }
    {
        LwoBuilder b;
        // With 3 points the indices run from 0 to 2, so 3 is the first one out of range.
        b.points(points(3)).surfaces({"a"}).polygons({{{0, 1, 3}, 1}});
        add("PointIndexBeyondPoints", b,
            "ERROR: Polygon 1 of the POLS section in t.lwo uses point 3, but the file has 3 points.\n");
    }
    {
        LwoBuilder b;
        // The surface number is read as a signed 16-bit value, so 0xFFFF is -1.
        b.points(points(3)).surfaces({"a"}).polygons({{{0, 1, 2}, 0xFFFF}});
        add("DetailPolygons", b,
            "ERROR: Polygon 1 of the POLS section in t.lwo has the surface number -1 (detail polygons), which cannot be converted.\n");
    }
    {
        ByteWriter pols;
        // The first polygon takes 10 bytes: its count, three corners and a surface. The second
        // also claims three corners but has just 4 bytes left, which makes the 14 in the message.
        pols.u16be(3).u16be(0).u16be(1).u16be(2).u16be(1).u16be(3).u16be(0);
        LwoBuilder b;
        b.points(points(3)).surfaces({"a"}).chunk("POLS", pols.b);
        add("PolygonsOverrunTheChunk", b,
            "ERROR: Polygon 2 of the POLS section in t.lwo runs past the section's size of 14 bytes.\n");
    }
    {
        LwoBuilder b;
        b.points(points(3)).surfaces({"a"});
        Bytes pts = b.finish();
        // A POLS header with the size 0x00000100, or 256, followed by 2 bytes.
        pts.insert(pts.end(), {'P', 'O', 'L', 'S', 0, 0, 1, 0, 0, 3});
        list.push_back({"ChunkPastTheEnd", pts,
                        "ERROR: The POLS section of t.lwo claims 256 bytes, but only 2 follow.\n"});
    }
    {
        LwoBuilder b = basic();
        // Polygons are counted from 0 in a UV record, so in a file with one polygon the number 1
        // is already too high.
        b.uvcv({{1, {{0, 0}, {0, 0}, {0, 0}}}});
        add("UvForMissingPolygon", b,
            "ERROR: UV record 1 of the UVCV section in t.lwo names polygon 1, but the file has 1 polygons.\n");
    }
    {
        LwoBuilder b = basic();
        // Two limits meet here: more than 30 points gives this message, and exactly 30 gives the
        // one in the next block. Both sides of the boundary are covered so that neither check can
        // hide the other.
        b.uvcv({{0, std::vector<std::pair<float, float>>(31)}});
        add("UvWith31Points", b, "Error:  fUVCV_polygon_points greather than 30.\n");
    }
    {
        LwoBuilder b = basic();
        b.uvcv({{0, std::vector<std::pair<float, float>>(30)}});
        add("UvWith30Points", b,
            "ERROR: UV record 1 of the UVCV section in t.lwo has 30 points; at most 29 fit.\n");
    }
    {
        LwoBuilder b = basic();
        // All 51 entries have the same name and would share one image, so the limit is on the
        // entries and not on the different names.
        b.uvim(std::vector<std::string>(51, "a.tga"));
        add("TooManyImageEntries", b,
            "ERROR: The UVIM section of t.lwo has more than 50 image entries.\n");
    }
    {
        LwoBuilder b = basic();
        b.uvim({"maps\\longername.tga"});
        add("LongBaseName", b,
            "ERROR: Image entry 1 of the UVIM section in t.lwo has the name longername of 10 characters; at most 8 fit.\n");
    }
    {
        LwoBuilder b = basic();
        b.uvim({std::string(80, 'x')});
        add("LongEntry", b,
            "ERROR: Image entry 1 of the UVIM section in t.lwo is longer than 79 characters.\n");
    }
    return list;
}

// readLwo also compares the bytes in memory and the file on disk, so each refusal is checked to
// leave the input as it was, even when the reading stops halfway.
TEST(ReadLWO, FilesThatDoNotFitAreRefused) {
    for (const Refusal& c : refusals()) {
        Read r = readLwo(c.lwo);
        EXPECT_EQ(r.rc, 1) << c.name;
        EXPECT_TRUE(r.out.ends_with(c.message)) << c.name << "\n" << r.out;
    }
}

TEST(ReadLWO, EachAllocationFailureRefusesTheReadingWithItsMessage) {
    LwoBuilder b = basic();
    b.uvcv({{0, {{0, 0}, {1, 0}, {1, 1}}}});
    const Bytes lwo = b.finish();
    const char* messages[] = {
        "Memory Allocation for tempvertices Failed.\n", "tempppolys memory allocation failed.\n",
        "temppUVCVU memory allocation failed.\n", "temppUVCVV memory allocation failed.\n"};
    // Pass n lets n allocations succeed and fails the next, so the messages must stand in the
    // order the reader allocates: points, polygons, U rows, V rows. The reading with 4 below
    // proves there is no fifth; a new allocation in the reader needs a message here.
    for (long n = 0; n < 4; ++n) {
        Read r = readLwo(lwo, false, n);
        EXPECT_EQ(r.rc, 1) << n;
        EXPECT_NE(r.out.find(messages[n]), std::string::npos) << r.out;
    }
    EXPECT_EQ(readLwo(lwo, false, 4).rc, 0);
}

TEST(Export, AllocationFailureEndsTheJobWithItsMessage) {
    kwtest::PrintedReport report;
    ModSpec layout;
    layout.meshes = {FanMesh(4)};
    const char* messages[] = {"Memory Allocation for vertices Failed.\n",
                              "Memory Allocation for Surface Properties Failed.\n",
                              "Memory Allocation for Surface Color Failed.\n"};
    for (long n = 0; n < 3; ++n) {
        kw::File mod, mesh;
        hold(mod.bytes, BuildMod(layout));
        mesh.kind = kw::FileKind::Created;
        kw::WorkingModel wm;
        // Both exports below share this working model and so one countdown: the failure can fall
        // in either, depending on n. Model and files are made anew in each pass, as the countdown
        // and the output are used up by it.
        wm.allocationsBeforeFailure = n;
        testing::internal::CaptureStdout();
        // Unlike the readings, which return false, the export reports a failed allocation by
        // throwing JobFailed.
        EXPECT_THROW(
            {
                kw::WriteZeros(12, mesh);
                kw::ExportPoints(report, wm, 1, mesh, mod);
                kw::ExportSurfaceList(report, wm, mesh, mod, 0);
            },
            kw::JobFailed);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(out.ends_with(messages[n])) << out;
    }
}

// Each reading fills the working model it is given, and only that one counts its allocations.
TEST(ReadLWO, EachWorkingModelKeepsItsOwnReading) {
    LwoBuilder seven;
    seven.points(points(7)).surfaces({"a"}).polygons({{{4, 5, 6}, 1}, {{0, 1, 2}, 1}});
    Read first = readLwo(basic().finish());
    // The refused reading stands between two good ones, so a failure countdown or leftover points
    // shared between working models would spoil the third.
    Read refused = readLwo(seven.finish(), false, 0);
    Read second = readLwo(seven.finish());
    ASSERT_EQ(first.rc, 0);
    EXPECT_EQ(refused.rc, 1);
    ASSERT_EQ(second.rc, 0);
    EXPECT_EQ(first.wm.pvertices.size(), 4u);
    EXPECT_EQ(first.wm.ppolys.size(), 1u);
    EXPECT_EQ(first.wm.ppolys[0].corner(1), 2);
    EXPECT_TRUE(refused.wm.pvertices.empty());
    EXPECT_EQ(second.wm.pvertices.size(), 7u);
    EXPECT_EQ(second.wm.ppolys[0].corner(1), 6);
}

// This reading needs no SRFS section and prints nothing on success, yet keeps each polygon's
// surface number, and reverses the corners as ReadLWO does.
TEST(ReadLWOGeometry, ReadsPointsAndPolygonsOnly) {
    LwoBuilder b;
    b.points(points(10)).polygons({{{7, 8, 9}, 1}});
    Read r = readLwo(b.finish(), true);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.info.nVertices, 10u);
    EXPECT_EQ(r.info.nPolys, 1u);
    EXPECT_EQ(r.wm.ppolys[0].corner(1), 9);
    EXPECT_EQ(r.wm.ppolys[0].surface(), 1);

    // A section between the points and the polygons is passed over.
    LwoBuilder between;
    between.points(points(3)).surfaces({"a"}).polygons({{{0, 1, 2}, 1}});
    EXPECT_EQ(readLwo(between.finish(), true).rc, 0);

    // Here too the search only goes forward: POLS is looked for after PNTS, so one that stands
    // before it counts as missing.
    LwoBuilder polsFirst;
    polsFirst.polygons({{{0, 1, 2}, 1}}).points(points(3));
    Read bad = readLwo(polsFirst.finish(), true);
    EXPECT_EQ(bad.rc, 1);
    EXPECT_EQ(bad.out, "Section Not found.\nERROR: Could not find POLS section in LWO file.\n");
}

} // namespace

// The tags command through the real program: the listing, the edits in place and their
// refusals, and the tags file's position and info spellings in create.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kwtest;

namespace {

// The length keeps the zero byte that fills KW to three bytes. These constants must stay above
// kShip, which copies kPivot: objects at namespace scope in one file are initialised in the order
// they are defined.
const std::string kPivot("KW\0_1_1pivot", 12); // as the .mod holds it
const std::string kPivot2("KW\0_1_2pivot", 12);

// A tag as the tests state it. The z here has the opposite sign to the one in the file; ship()
// turns it round when it builds the record.
struct Tagged {
    std::string name; // as the .mod holds it; empty for a point without a name
    Point at;         // in the mesh's coordinates
};

// A ship of two meshes and a textured material, with the tags in PNTS order: its pool holds
// the texture's name, then each tag's name in that order, as create writes it.
Bytes ship(const std::vector<Tagged>& tags) {
    // Makes both the models that the commands edit and the models expected afterwards. Since the
    // two are compared byte by byte, the order in which strings and tags are added here is part of
    // what the tests require.
    ModSpec layout;
    layout.materials = {ModMaterial{3, {0x80, 0x40, 0x20, 0}, 1}};
    layout.strings = {"hull"};
    layout.meshes = {CubeMesh(0), FanMesh(5, 2.0f)};
    for (const Tagged& t : tags) {
        // A reference of 0 marks a point without a name, and no string is added to the pool for
        // it.
        std::uint16_t ref = 0;
        if (!t.name.empty()) {
            // The name goes into the pool before its offset is asked for, because the offset is
            // looked up by the string's index, which is the last one at that moment.
            layout.strings.push_back(t.name);
            ref = PoolOffset(layout, layout.strings.size() - 1);
        }
        // Subtracting from 0.0f instead of using a minus sign keeps a z of 0 as +0. A plain
        // negation would give -0, whose sign bit differs, and the byte comparison would then fail.
        layout.tags.push_back({{t.at[0], t.at[1], 0.0f - t.at[2]}, ref});
    }
    return BuildMod(layout);
}

// One tag of each kind and one point without a name, which has to survive the edits. The cases
// refer to these entries by index, so a new entry belongs at the end, and the expected lists,
// listings and tag counts below must then follow.
const std::vector<Tagged> kShip = {{"HardPoint5", {0, 0.9f, 0}},
                                   {"b1", {1.2f, 0, -2}},
                                   {kPivot, {0, 0.6f, 3.5f}},
                                   {"", {0.5f, 0.5f, 0.5f}}};

std::vector<std::string> with(std::vector<std::string> args) {
    args.insert(args.begin(), {"tags", "ship.mod"});
    return args;
}

// Each edit gives the model that the builder makes of the tags it leaves: every byte of the
// meshes and the material kept, the pool's texture name where it was.
TEST(TagsEdit, ChangesOnlyTheTagsAndTheirSizes) {
    // One edit and the tags it must leave, in PNTS order. A non-empty tagsFile is written as
    // edits.txt, the name that the --from option in args has to give.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string tagsFile;
        std::vector<Tagged> expected;
    };
    // A tag that is moved or renamed keeps its place, a removed one closes the gap, and a new one
    // goes at the end. In the tags file, damage 2 names a quadrant, and as b1 exists it becomes
    // b2; point 0 of the first mesh lies at -1 -1 -1. The InTheOrderGiven case works only if
    // HardPoint7 is added before it is renamed.
    const Case cases[] = {
        {"MoveAHardpoint",
         {"--set", "HardPoint5=1,2,-3"},
         "",
         {{"HardPoint5", {1, 2, -3}}, kShip[1], kShip[2], kShip[3]}},
        {"AddAHardpoint",
         {"--set", "HardPoint6=0,0,-1"},
         "",
         {kShip[0], kShip[1], kShip[2], kShip[3], {"HardPoint6", {0, 0, -1}}}},
        {"RemoveADamagePoint", {"--remove", "b1"}, "", {kShip[0], kShip[2], kShip[3]}},
        {"RenameADamagePoint",
         {"--rename", "b1=c2"},
         "",
         {kShip[0], {"c2", kShip[1].at}, kShip[2], kShip[3]}},
        {"PivotByItsDesignation", {"--remove", "KW"}, "", {kShip[0], kShip[1], kShip[3]}},
        {"PivotByItsWholeName",
         {"--rename", "KW_1_1pivot=KW_1_2pivot"},
         "",
         {kShip[0], kShip[1], {kPivot2, kShip[2].at}, kShip[3]}},
        {"InTheOrderGiven",
         {"--set", "HardPoint7=1,1,1", "--rename", "HardPoint7=HardPoint8", "--remove",
          "HardPoint5"},
         "",
         {kShip[1], kShip[2], kShip[3], {"HardPoint8", {1, 1, 1}}}},
        {"FromATagsFile",
         {"--from", "edits.txt"},
         "hardpoint 3 at 1.5 0.2 -4\n"
         "HardPoint 5 at 0, 0, 0   # info's spelling, commas and all\n"
         "b1 at 7 8 9\n"
         "damage 2 at 1 1 1        # the next number of quadrant 2\n"
         "0 pivot KW 2             # at point 0 of the first mesh\n",
         {{"HardPoint5", {0, 0, 0}},
          {"b1", {7, 8, 9}},
          kShip[2],
          kShip[3],
          {"HardPoint3", {1.5f, 0.2f, -4}},
          {"b2", {1, 1, 1}},
          {kPivot2, {-1, -1, -1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The command rewrites ship.mod in place, so each case gets a folder and a model of its
        // own.
        TempDir dir;
        dir.write("ship.mod", ship(kShip));
        if (!c.tagsFile.empty()) dir.write("edits.txt", text(c.tagsFile));
        const RunResult run = RunCommand(dir, with(c.args));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "ship.mod\n");
        // Comparing with a freshly built model covers the pool, the references and the section
        // sizes at once: a leftover name or a size not brought up to date shows as a difference.
        EXPECT_EQ(dir.read("ship.mod"), ship(c.expected));
        EXPECT_EQ(RunCommand(dir, {"check", "ship.mod"}).status, 0);
    }
}

TEST(TagsEdit, NamesTheGameDoesNotTakeAreRefusedAndTheModelIsUntouched) {
    // The message is looked for anywhere in the error output. Rows that begin with error: and end
    // with a line break pin the whole line, while the others pin only the part that matters. The
    // default for tagsFile lets rows without a file leave it out.
    struct Case {
        std::vector<std::string> args;
        std::string message;
        std::string tagsFile = "";
    };
    const Case cases[] = {
        {{"--set", "HardPoint26=0,0,0"},
         "error: ship.mod: --set HardPoint26: a hardpoint is HardPoint1 to HardPoint25; the .mod "
         "is left as it is.\n"},
        {{"--set", "g1=0,0,0"}, "--set g1: a damage point's shield quadrant is a to f (1 to 6)"},
        {{"--set", "b4=0,0,0"},
         "--set b4: a shield quadrant holds at most 3 damage points, b1 to b3"},
        {{"--set", "KW_1_10pivot=0,0,0"}, "a pivot is DESIGNATION_1_Npivot, N from 1 to 9"},
        {{"--set", "ABCD_1_1pivot=0,0,0"},
         "the pivot's designation 'ABCD' is longer than three letters"},
        {{"--set", "turret=0,0,0"}, "--set turret: not a name the game takes"},
        {{"--rename", "b1=HardPoint5"},
         "--rename b1=HardPoint5: the name HardPoint5 is already that of another tag"},
        {{"--rename", "b1=HardPoint30"}, "--rename b1=HardPoint30: a hardpoint is HardPoint1"},
        {{"--remove", "HardPoint9"},
         "--remove HardPoint9: the model has no tag of that name ('tags' lists them)"},
        {{"--rename", "HardPoint9=HardPoint1"}, "--rename HardPoint9=HardPoint1: the model has no"},
        // An edit that could be made is not made when a later one is refused.
        {{"--set", "HardPoint6=1,1,1", "--remove", "HardPoint9"}, "--remove HardPoint9"},
        {{"--from", "edits.txt"},
         "edits.txt line 3: shield quadrant 2 holds 3 damage points already",
         "damage 2 at 0 0 0\ndamage 2 at 1 1 1\ndamage 2 at 2 2 2\n"},
        {{"--from", "edits.txt"},
         "error: edits.txt line 2: the tag HardPoint3 is named on line 1 too.\n",
         "HardPoint3 at 0 0 0\nhardpoint 3 at 1 1 1\n"},
        {{"--from", "edits.txt"},
         "edits.txt line 1: the first mesh has no point 99 (it has 8 points, numbered from 0)",
         "99 hardpoint 1\n"},
        {{"--from", "edits.txt"},
         "error: edits.txt line 1: hardpoint number '26' is not from 1 to 25.\n",
         "hardpoint 26 at 0 0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        dir.write("ship.mod", ship(kShip));
        if (!c.tagsFile.empty()) dir.write("edits.txt", text(c.tagsFile));
        // The stamp holds the modification time as well as the bytes, so writing the same contents
        // back would also fail the comparison below.
        const FileStamp before = Stamp(dir.file("ship.mod"));
        const RunResult run = RunCommand(dir, with(c.args));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Stamp(dir.file("ship.mod")), before);
        // Only the files the test wrote may remain: the model, and edits.txt where the case has
        // one. A temporary file left by a refused edit would raise the count.
        EXPECT_EQ(dir.files().size(), c.tagsFile.empty() ? 1u : 2u);
    }
}

// Pivots of two-letter designations, count of them, each at a place of its own.
std::string manyPivots(int count) {
    // Nine pivots share a designation before the next one starts: k of 0 gives AA_1_1pivot, 9
    // gives AB_1_1pivot and 234 gives BA_1_1pivot. The names stay distinct, with both letters from
    // A to Z, up to 26 times 26 times 9, or 6084 lines, well above the counts used here.
    std::string lines;
    for (int k = 0; k < count; ++k)
        lines += std::string{char('A' + k / 9 / 26), char('A' + k / 9 % 26)} + "_1_" +
                 std::to_string(1 + k % 9) + "pivot at " + std::to_string(k) + " 0 0\n";
    return lines;
}

// A PNTS section holds 4095 records: a tags file that names more, or that would give the model
// more, is refused at the line that goes past them.
TEST(TagsEdit, NoMoreTagsThanThePntsSectionHolds) {
    struct Case {
        int lines;
        std::string message;
    };
    // Two limits are met separately. 4096 lines are too many for the file itself. 4093 lines are
    // not, but the ship has 4 tags and one line, KW_1_1pivot, moves an existing tag, so after 4092
    // lines the model has 4 + 4092 - 1 = 4095 tags and the next line finds no room.
    const Case cases[] = {
        {4096, "error: edits.txt line 4096: the file names more than 4095 tags"},
        {4093, "edits.txt line 4093: the model has 4095 tagged points, as many as the PNTS "
               "section holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        dir.write("ship.mod", ship(kShip));
        dir.write("edits.txt", text(manyPivots(c.lines)));
        const FileStamp before = Stamp(dir.file("ship.mod"));
        // The empty input is passed only to reach the timeout, which is twice the default for
        // these large files.
        const RunResult run = RunCommand(dir, with({"--from", "edits.txt"}), "", 120);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err.substr(0, 2000);
        EXPECT_EQ(Stamp(dir.file("ship.mod")), before);
    }
    // One fewer fits (the line of KW_1_1pivot moves the ship's own).
    TempDir dir;
    dir.write("ship.mod", ship(kShip));
    dir.write("edits.txt", text(manyPivots(4092)));
    const RunResult run = RunCommand(dir, with({"--from", "edits.txt"}), "", 120);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
    // A model with its PNTS section filled to the last record must still pass the program's own
    // check.
    EXPECT_EQ(RunCommand(dir, {"check", "ship.mod"}).status, 0);
}

TEST(TagsEdit, AmbiguousDesignationsMalformedValuesAndDamagedModels) {
    TempDir dir;
    // Both pivots have the designation KW, so the short name fits two tags and cannot choose
    // between them. bad.mod is the first 200 bytes of a valid model, cut off before its end.
    dir.write("two.mod", ship({{kPivot, {0, 0, 0}}, {kPivot2, {1, 1, 1}}}));
    dir.write("bad.mod", slice(ship(kShip), 0, 200));
    // The cases share one folder, so the stamps are taken once before them and compared once after
    // the last: none of the commands may touch either file.
    const FileStamp two = Stamp(dir.file("two.mod")), bad = Stamp(dir.file("bad.mod"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 is for a command line that is wrong in itself, such as two numbers where three are
    // needed, nan as a coordinate, or a model that is not a .mod. Status 1 is for a well-formed
    // request that the model cannot satisfy. No ship.lwo is written to the folder, so that refusal
    // rests on the argument alone.
    const Case cases[] = {
        {{"tags", "two.mod", "--remove", "KW"},
         1,
         "--remove KW: the name is that of 2 tags (KW_1_1pivot, KW_1_2pivot); give one whole "
         "name"},
        {{"tags", "two.mod", "--set", "HardPoint1=1,2"}, 2, "NAME=X,Y,Z, three numbers"},
        {{"tags", "two.mod", "--set", "HardPoint1=1,2,nan"}, 2, "not 'HardPoint1=1,2,nan'"},
        {{"tags", "two.mod", "--set", "HardPoint1"}, 2, "--set takes NAME=X,Y,Z"},
        {{"tags", "two.mod", "--rename", "KW_1_1pivot"}, 2, "--rename takes OLD=NEW"},
        {{"tags", "bad.mod", "--set", "HardPoint1=1,2,3"}, 1, "the .mod is left as it is"},
        {{"tags", "bad.mod"}, 1, "its tags are not listed"},
        {{"tags", "ship.lwo"}, 2, "the model must be a .mod file: ship.lwo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult run = RunCommand(dir, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(Stamp(dir.file("two.mod")), two);
    EXPECT_EQ(Stamp(dir.file("bad.mod")), bad);
}

// The listing: the mesh's coordinates, said in its first line, with no -0; read back by
// --from it changes nothing.
TEST(TagsList, ShowsTheMeshsCoordinatesAndReadsBackUnchanged) {
    TempDir dir;
    dir.write("ship.mod", ship(kShip));
    const FileStamp before = Stamp(dir.file("ship.mod"));
    const RunResult run = RunCommand(dir, {"tags", "ship.mod"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole output is compared because it is also the input of the second half. The pivot
    // appears without its zero byte, and the point without a name is a comment line, since no edit
    // could refer to it by name. HardPoint5 has a stored z of 0, which a bare negation would print
    // as -0.
    EXPECT_EQ(run.out, "# ship.mod: 4 tagged points, at x y z in the mesh's coordinates (those of "
                       "the OBJ and glTF exports and render; the PNTS section holds z negated)\n"
                       "HardPoint5 at 0 0.9 0  # hardpoint 5\n"
                       "b1 at 1.2 0 -2  # damage point 1 of shield quadrant 2\n"
                       "KW_1_1pivot at 0 0.6 3.5  # pivot 1 of designation KW\n"
                       "# without a name at 0.5 0.5 0.5\n");
    dir.write("list.txt", text(run.out));
    const RunResult again = RunCommand(dir, {"tags", "ship.mod", "--from", "list.txt"});
    EXPECT_EQ(again.status, 0) << again.err;
    // An edit that changes something prints the model's name, so empty output together with the
    // unchanged stamp shows that the write was skipped.
    EXPECT_EQ(again.out, "") << "nothing changed, nothing written";
    EXPECT_EQ(Stamp(dir.file("ship.mod")), before);
}

// Each tag's position in the listing is the one the OBJ export's comments give it.
TEST(TagsList, AgreesWithTheObjExportsComments) {
    TempDir dir;
    dir.write("ship.mod", ship(kShip));
    ASSERT_EQ(RunCommand(dir, {"export", "--format", "obj", "ship.mod"}).status, 0);
    const RunResult run = RunCommand(dir, {"tags", "ship.mod"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Collects the three numbers after the first " at " of the lines that begin with lead, in the
    // order of the text; an empty lead accepts any line. Lines without " at " are passed over.
    // Reading stops after the third number, so a trailing comment does no harm.
    auto positions = [](const std::string& text, const std::string& lead) {
        std::vector<std::array<float, 3>> found;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with(lead)) continue;
            const std::size_t at = line.find(" at ");
            if (at == std::string::npos) continue;
            std::istringstream numbers(line.substr(at + 4));
            std::array<float, 3> p{};
            numbers >> p[0] >> p[1] >> p[2];
            found.push_back(p);
        }
        return found;
    };
    const Bytes objBytes = dir.read("ship1.obj");
    const std::string obj(objBytes.begin(), objBytes.end());
    const auto inObj = positions(obj, "#   ");
    // The heading is cut off first because it also contains " at ", in the words "at x y z", and
    // would add a fifth position made of no numbers.
    const auto listed = positions(run.out.substr(run.out.find('\n') + 1), "");
    ASSERT_EQ(inObj.size(), 4u) << obj;
    ASSERT_EQ(listed.size(), 4u) << run.out; // the point without a name in a comment

    // The positions are compared as floats, so the two outputs may write a number differently, but
    // they must give the points in the same order.
    EXPECT_EQ(inObj, listed);
}

// create --tags: the kinds as info spells them, and tags at positions of their own.
TEST(TagsFile, CreateTakesInfosSpellingsAndPositions) {
    TempDir dir;
    dir.write("four.lwo", TriangleWithUnused(4, 2.0f)); // points 3 to 6 unused
    // The first four lines tie a tag to a point by its number, in the spellings that info uses,
    // and the last four give a position directly. Bare damage 1 takes the lowest free number of
    // quadrant 1: a2 is taken by the third line, so it becomes a1.
    dir.write("tags.txt", text("3 HardPoint 5\n"
                               "4 HardPoint6\n"
                               "5 damage point 2 of shield quadrant 1\n"
                               "6 pivot 3 of designation KW\n"
                               "hardpoint 3 at 1.5 0.2 -4\n"
                               "damage 1 at 0 0 0    # a1, as a2 is given\n"
                               "c3 at 1 2 3\n"
                               "AB_1_9pivot at -1 -2 -3\n"));
    const RunResult made =
        RunCommand(dir, {"create", "--radius", "20", "--tags", "tags.txt", "four.lwo"});
    ASSERT_EQ(made.status, 0) << made.err;
    const RunResult run = RunCommand(dir, {"tags", "four.mod"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Everything after the heading is compared, so the tags must come out in the order of the
    // file's lines. The first four positions are those of the unused points 3 to 6, which shows
    // that a point number is turned into that point's coordinates.
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1),
              "HardPoint5 at 0 2 0  # hardpoint 5\n"
              "HardPoint6 at 1 2 1  # hardpoint 6\n"
              "a2 at 2 2 2  # damage point 2 of shield quadrant 1\n"
              "KW_1_3pivot at 3 2 3  # pivot 3 of designation KW\n"
              "HardPoint3 at 1.5 0.2 -4  # hardpoint 3\n"
              "a1 at 0 0 0  # damage point 1 of shield quadrant 1\n"
              "c3 at 1 2 3  # damage point 3 of shield quadrant 3\n"
              "AB_1_9pivot at -1 -2 -3  # pivot 9 of designation AB\n");
}

TEST(TagsFile, MalformedLinesOfTheNewFormsAreNamed) {
    struct Case {
        std::string line;
        std::string message;
    };
    // A number out of range is worded differently by spelling: a4 is faulted as a name, while the
    // long form of the same damage point is faulted for its number. A line with a point number and
    // a position is refused rather than one of them being preferred, and so is a line with
    // neither.
    const Case cases[] = {
        {"hardpoint 3 at 1 2", "line 1: a position is three numbers: at X Y Z."},
        {"hardpoint 3 at 1 2 x", "line 1: 'x' is not a number."},
        {"hardpoint 3", "line 1: the line gives neither a point number first nor a position"},
        {"3 hardpoint 1 at 1 2 3", "line 1: a line gives a point number or a position"},
        {"HardPoint26 at 0 0 0", "line 1: HardPoint26: a hardpoint is HardPoint1 to HardPoint25."},
        {"a4 at 0 0 0", "line 1: a4: a shield quadrant holds at most 3 damage points, a1 to a3."},
        {"damage point 4 of shield quadrant 1 at 0 0 0",
         "line 1: damage point number '4' is not from 1 to 3."},
        {"pivot 1 of designation ABCD at 0 0 0",
         "line 1: the designation 'ABCD' is longer than three letters."},
        {"hardpoint at 0 0 0", "line 1: a hardpoint line is hardpoint N at X Y Z."},
        {"at 0 0 0", "line 1: the kind is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        dir.write("four.lwo", TriangleWithUnused(4, 2.0f));
        dir.write("tags.txt", text(c.line + "\n"));
        const RunResult run =
            RunCommand(dir, {"create", "--radius", "20", "--tags", "tags.txt", "four.lwo"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A refused tags file must stop create before it leaves a model behind, even though
        // four.lwo itself is the one that the test above converts.
        EXPECT_FALSE(dir.exists("four.mod"));
    }
}

} // namespace

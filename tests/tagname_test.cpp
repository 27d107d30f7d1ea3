// Tagged points' names: made and read back by the one grammar.
#include "modfile/tagname.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using kw::TagForm;
using kw::TagKind;
using kw::TagName;

// Compares the four fields the tests fill in, quadrant and designation included, so a name read
// back with the right number but in the wrong quadrant still counts as a mismatch.
bool same(const TagName& a, const TagName& b) {
    return a.kind == b.kind && a.number == b.number && a.quadrant == b.quadrant &&
           a.designation == b.designation;
}

// Builds the valid tags from the library's own limits, so a changed limit changes what the tests
// cover. With the limits the fault messages below state, that is 25 hardpoints, 6 times 3 damage
// points and 6 times 9 pivots: 97 tags. The initialisers are in the order kind, number, quadrant,
// designation; only damage points have a quadrant other than 0.
std::vector<TagName> everyTag() {
    std::vector<TagName> tags;
    for (int n = 1; n <= kw::kMaxHardpoint; ++n)
        tags.push_back({TagKind::Hardpoint, n, 0, {}});
    for (int q = 1; q <= kw::kShieldQuadrants; ++q)
        for (int n = 1; n <= kw::kDamagePointsPerQuadrant; ++n)
            tags.push_back({TagKind::Damage, n, q, {}});
    // The lengths run from nothing to the full three bytes, so the filling with zero bytes is
    // tried at each length. The last entry is one accented letter that takes two bytes in UTF-8:
    // length is counted in bytes.
    for (const char* d : {"", "K", "KW", "KWX", "a1b", "\xC3\xA9"})
        for (int n = 1; n <= kw::kMaxPivot; ++n)
            tags.push_back({TagKind::Pivot, n, 0, d});
    return tags;
}

TEST(TagNames, EveryTagComesBackFromItsNameInBothForms) {
    for (const TagName& tag : everyTag())
        for (TagForm form : {TagForm::Mod, TagForm::Shown}) {
            // The same form has to go to both calls: a short designation is filled with zero bytes
            // in the Mod form and left unfilled in the Shown form, so a name made in one does not
            // read back as the same tag in the other.
            const std::string name = kw::MakeTagName(tag, form);
            EXPECT_TRUE(same(kw::ParseTagName(name, form), tag)) << name;
        }
    EXPECT_EQ(kw::MakeTagName({TagKind::Hardpoint, 5, 0, {}}), "HardPoint5");
    EXPECT_EQ(kw::MakeTagName({TagKind::Damage, 1, 2, {}}), "b1");
    EXPECT_EQ(kw::MakeTagName({TagKind::Damage, 3, 6, {}}), "f3");
    // The length 12 is given because a string made from the bare literal would end at the zero
    // byte after KW. Three designation bytes, four of _1_1 and five of pivot make the twelve.
    EXPECT_EQ(kw::MakeTagName({TagKind::Pivot, 1, 0, "KW"}), std::string("KW\0_1_1pivot", 12));
    EXPECT_EQ(kw::MakeTagName({TagKind::Pivot, 1, 0, "KW"}, TagForm::Shown), "KW_1_1pivot");
    // The dialogue takes a longer designation's first three letters.
    EXPECT_EQ(kw::MakeTagName({TagKind::Pivot, 9, 0, "ABCD"}), "ABC_1_9pivot");
}

TEST(TagNames, NamesThatAreNoTags) {
    // Near misses of the three kinds, refused in both forms. The backtick is the character just
    // before a and g is the one just after f, so they test both ends of the quadrant range. The
    // very long hardpoint number does not fit an int and must not wrap round to a valid one.
    for (const std::string name : {"HardPoint0",
                                   "HardPoint26",
                                   "HardPoint05",
                                   "HardPoint00",
                                   "HardPoint",
                                   "HardPoint+5",
                                   "HardPoint 5",
                                   "HardPoint5 ",
                                   "HardPoint1000000000000000000005",
                                   "hardpoint1",
                                   "Hardpoint1",
                                   "g1",
                                   "a4",
                                   "a0",
                                   "b01",
                                   "B1",
                                   "`1",
                                   "a",
                                   "",
                                   "Empty",
                                   "ABC_1_0pivot",
                                   "ABC_2_1pivot",
                                   "ABC_1_1Pivot",
                                   "ABC_1_10pivot",
                                   "ABC_1_1pivots",
                                   "ABC1_1pivot",
                                   "_1_pivot",
                                   "1pivot"})
        for (TagForm form : {TagForm::Mod, TagForm::Shown})
            EXPECT_EQ(kw::ParseTagName(name, form).kind, TagKind::Other) << name;
}

// The .mod's pivot is its twelve bytes; a node's name carries the designation as it is, for
// the namer to judge.
TEST(TagNames, PivotsInEachForm) {
    // What each form makes of the same bytes. There is no flag for the Shown form because it reads
    // all of these names as pivots; only the designation differs.
    struct Case {
        std::string name;
        bool modPivot;
        std::string modDesignation;
        std::string shownDesignation;
    };
    // The Mod form goes by length: KW_1_1pivot is 11 bytes and ABCD_1_1pivot is 13, so both are
    // Other there and their designation stays empty. Names with zero bytes inside need an explicit
    // length, or the literal would be cut at the first zero.
    const Case cases[] = {
        {std::string("A\0B_1_1pivot", 12), true, "A",
         std::string("A\0B", 3)}, // the first zero ends it
        {std::string("\0\0\0_1_4pivot", 12), true, "", std::string(3, '\0')},
        {"\x01KW_1_1pivot", true, "\x01KW", "\x01KW"}, // as the file holds it
        {"KW_1_1pivot", false, "", "KW"},              // not filled to twelve bytes
        {"_1_1pivot", false, "", ""},
        {"ABCD_1_1pivot", false, "", "ABCD"},
    };
    for (const Case& c : cases) {
        const TagName mod = kw::ParseTagName(c.name);
        EXPECT_EQ(mod.kind, c.modPivot ? TagKind::Pivot : TagKind::Other) << c.name;
        EXPECT_EQ(mod.designation, c.modDesignation) << c.name;
        const TagName shown = kw::ParseTagName(c.name, TagForm::Shown);
        EXPECT_EQ(shown.kind, TagKind::Pivot) << c.name;
        EXPECT_EQ(shown.designation, c.shownDesignation) << c.name;
        // The word pivot is five letters, so the sixth character from the end is the number's
        // digit, whatever the length of the designation.
        EXPECT_EQ(shown.number, c.name[c.name.size() - 6] - '0') << c.name;
    }
}

// An empty result means the designation is accepted. The tilde is the last printable ASCII
// character, one below the refused 0x7F, and the two-byte accented letter shows that bytes above
// 0x7F do not count as control characters.
TEST(TagNames, DesignationFaults) {
    for (const char* ok : {"", "K", "KWX", "a b", "~~~", "\xC3\xA9"})
        EXPECT_EQ(kw::DesignationFault(ok), "") << ok;
    EXPECT_EQ(kw::DesignationFault("ABCD"), "is longer than three letters");
    EXPECT_EQ(kw::DesignationFault("K\tW"), "holds a control character");
    EXPECT_EQ(kw::DesignationFault("K\x7F"), "holds a control character");
    EXPECT_EQ(kw::DesignationFault(std::string("A\0", 2)), "holds a control character");
}

// A pivot's twelve bytes in a string pool, found where the reading to the first zero sees
// only the designation.
TEST(TagNames, PivotsInAStringPool) {
    // The argument is the rest of the pool from the name's offset on, not a name already cut at a
    // zero. A result needs twelve bytes that form a valid pivot and then a zero byte to end them.
    const std::string pivot("AB\0_1_3pivot", 12);
    EXPECT_EQ(kw::PooledPivotName(pivot + std::string("\0hull\0", 6)), pivot);
    EXPECT_EQ(kw::PooledPivotName(pivot), std::nullopt); // no zero byte after it: the pool ends
    EXPECT_EQ(kw::PooledPivotName(pivot + "x"), std::nullopt);
    EXPECT_EQ(kw::PooledPivotName(std::string("AB\0_1_0pivot\0", 13)), std::nullopt);
    // HardPoint12 and its closing zero also make twelve bytes, so the length alone must not be
    // enough to call them a pivot.
    EXPECT_EQ(kw::PooledPivotName(std::string("HardPoint12\0b1\0", 15)), std::nullopt);
    EXPECT_EQ(kw::PooledPivotName(""), std::nullopt);
}

// A name of a tag's form that the game does not take says which rule it breaks; a name the
// game takes, and one of no tag's form, says nothing.
TEST(TagNames, FaultsOfNamesNearlyTags) {
    for (const TagName& tag : everyTag())
        EXPECT_EQ(kw::TagNameFault(kw::MakeTagName(tag)), "") << kw::MakeTagName(tag);
    for (const char* other : {"", "hull", "HardPoint", "HardPoint+5", "HardPoint 5", "hardpoint1",
                              "g1", "B1", "a", "b01", "ABC_2_1pivot", "ABC_1_pivot", "1pivot"})
        EXPECT_EQ(kw::TagNameFault(other), "") << other;
    const std::string hardpoints = "reads as a hardpoint, but the game numbers hardpoints 1 to 25";
    const std::string pivots = "reads as a pivot, but the game numbers pivots 1 to 9";
    // Several names break more than one rule, and the expected text fixes which one is reported.
    // ABC_1_10pivot is 13 bytes long but is faulted for its number, and ABCD_1_1pivot for its
    // designation. AB_1_03pivot is exactly 12 bytes, so only its two-digit number gives it away.
    const std::pair<std::string, std::string> faults[] = {
        {"HardPoint0", hardpoints},
        {"HardPoint26", hardpoints},
        {"HardPoint1000000000000000000005", hardpoints},
        {"HardPoint05", "reads as hardpoint 5, but the game names it HardPoint5, without a "
                        "leading zero"},
        {"a4", "reads as a damage point of shield quadrant a, but the game numbers a quadrant's "
               "damage points 1 to 3"},
        {"f0", "reads as a damage point of shield quadrant f, but the game numbers a quadrant's "
               "damage points 1 to 3"},
        {"ABC_1_0pivot", pivots},
        {"ABC_1_10pivot", pivots},
        {"AB_1_03pivot", "reads as pivot 3, but the game writes a pivot's number as one digit"},
        {"ABCD_1_1pivot", "reads as a pivot, but its designation is longer than three letters; "
                          "the game takes at most 3 letters"},
        {"KW_1_1pivot", "reads as a pivot, but the game's pivot names are 12 bytes, the "
                        "designation filled to 3 with zero bytes"},
    };
    for (const auto& [name, fault] : faults)
        EXPECT_EQ(kw::TagNameFault(name), fault) << name;
}

// Each quadrant counts its own damage points; a refused pick still counts.
TEST(TagNames, DamagePointsCountedPerQuadrant) {
    // The calls share one set of counters, so their order matters: quadrant 2 gives b1, b2, b3 and
    // then nothing, and asking again does not start over at b1. Quadrants 6 and 1 still begin at 1
    // in between and afterwards.
    kw::DamageCounters counters;
    EXPECT_EQ(kw::NextDamagePointName(counters, 2), "b1");
    EXPECT_EQ(kw::NextDamagePointName(counters, 6), "f1");
    EXPECT_EQ(kw::NextDamagePointName(counters, 2), "b2");
    EXPECT_EQ(kw::NextDamagePointName(counters, 2), "b3");
    EXPECT_EQ(kw::NextDamagePointName(counters, 2), std::nullopt);
    EXPECT_EQ(kw::NextDamagePointName(counters, 2), std::nullopt);
    EXPECT_EQ(kw::NextDamagePointName(counters, 1), "a1");
}

} // namespace

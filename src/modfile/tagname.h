// The names of tagged points: made and read back in this one place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// The rules of the tagging dialogue, shared with every other way of naming points.
constexpr int kMaxHardpoint = 25;
constexpr int kMaxPivot = 9;
constexpr int kShieldQuadrants = 6; // numbered 1 to 6 in the dialogue's order
constexpr int kDamagePointsPerQuadrant = 3;
constexpr int kDesignationBytes = 3;
// A pivot's name in the .mod: the designation's bytes, "_1_", the digit and "pivot".
constexpr std::size_t kPivotNameBytes = 12;

enum class TagKind { Hardpoint, Damage, Pivot, Other };

struct TagName {
    TagKind kind = TagKind::Other;
    int number = 0;          // hardpoint 1 to 25, damage point 1 to 3 of its quadrant, pivot 1 to 9
    int quadrant = 0;        // of a damage point, 1 to 6
    std::string designation; // of a pivot
};

// The two spellings of a pivot's name; the other names are spelt alike in both.
enum class TagForm {
    Mod,   // as the .mod holds it: the designation filled to kDesignationBytes with zero bytes
    Shown, // as a modeller's node and info show it: the filling left out ("AB_1_3pivot")
};

// "HardPoint" and the number in decimal; the quadrant's letter (a for 1) and the number's
// digit; the pivot's designation (its first kDesignationBytes characters), "_1_", the
// number's digit and "pivot". The numbers lie in their ranges.
std::string MakeTagName(const TagName& tag, TagForm form = TagForm::Mod);

// What a name says, by the grammar MakeTagName writes; Other for any name it cannot give.
// A pivot's designation is given as the name holds it: in the .mod's form the bytes before
// the first zero of its kDesignationBytes, in the shown form all that comes before "_1_",
// of any length and content. DesignationFault says whether a namer may take it.
TagName ParseTagName(std::string_view name, TagForm form = TagForm::Mod);

// The name of a tagged point as a modeller's file gives it (a glTF node's, a comment of our
// OBJ) and as info shows it, for the .mod's name of it (the pivots' zero bytes dropped); and
// the .mod's name for such a name: empty when it is no tag name.
std::string TagNodeName(const std::string& modName);
std::string TagNameOfNode(const std::string& nodeName);
// Why such a name shaped as a pivot's cannot name one (its designation is refused as a tags
// file's would be), or empty.
std::string TagNodeFault(const std::string& nodeName);

// Why a pivot's designation cannot be taken, or empty when it can: longer than
// kDesignationBytes, or holding a control character, which would garble every line that
// shows the name. Every way of naming a pivot asks this.
std::string DesignationFault(std::string_view designation);

// What a name that has the form of a tagged point's gets wrong by the game's rules, for a
// name that ParseTagName gives as Other: a hardpoint's number outside 1 to kMaxHardpoint
// or written with a leading zero, a damage point's outside 1 to kDamagePointsPerQuadrant, a
// pivot's outside 1 to kMaxPivot, a designation that DesignationFault refuses, a pivot's
// name in the .mod's form not filled to kPivotNameBytes. Empty for a name the game takes
// and for one that has no tag's form; the words follow the name ("reads as a ...").
std::string TagNameFault(std::string_view name);

// The pivot's name that a string pool holds at a name's offset (fromOffset runs from there
// to the pool's end): its twelve bytes when a zero byte ends them. A short designation's
// filling hides the rest of such a name from a reading that stops at the first zero.
std::optional<std::string_view> PooledPivotName(std::string_view fromOffset);

// The damage numbers of a new model, counted per shield quadrant from 1.
struct DamageCounters {
    int next[kShieldQuadrants] = {1, 1, 1, 1, 1, 1};
};
// The quadrant's letter and its next damage number. A pick counts also when it is refused:
// with the quadrant full the result is empty.
std::optional<std::string> NextDamagePointName(DamageCounters& counters, int quadrant);

} // namespace kw

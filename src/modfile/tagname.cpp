// The grammar of tagged points' names, both ways.
#include "modfile/tagname.h"

#include <algorithm>

namespace kw {

namespace {

// Composes the names of hardpoints, damage points and pivots and reads them back. MakeTagName and
// ParseTagName are the two directions, and the parser gives Other for a spelling outside the
// grammar. TagNodeName and TagNameOfNode change a pivot between its two spellings by parsing in
// one form and making in the other. TagNameFault reads refused names again with looser rules to
// say what is wrong. Apart from the counters that a caller hands to NextDamagePointName, no state
// is kept.
constexpr std::string_view kHardpointWord = "HardPoint";
constexpr std::string_view kPivotMiddle = "_1_";
constexpr std::string_view kPivotWord = "pivot";
// After a pivot's designation: "_1_", the digit and "pivot".
constexpr std::size_t kPivotTailBytes = kPivotMiddle.size() + 1 + kPivotWord.size();

// A number from 1 to most in decimal, as MakeTagName writes it: no sign, no leading zero.
std::optional<int> from1To(std::string_view digits, int most) {
    // Refusing a leading zero also refuses 0 itself. With a most of 25, "25" is taken, while "07"
    // and "26" are not.
    if (digits.empty() || digits[0] == '0') return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > most) return std::nullopt; // also keeps a long run of digits from overflowing
    }
    return value;
}

// The designation and number of a name ending as a pivot's, whatever comes before.
std::optional<TagName> pivotOf(std::string_view name) {
    if (name.size() < kPivotTailBytes || !name.ends_with(kPivotWord)) return std::nullopt;
    // The tail is 3 + 1 + 5 = 9 bytes. In the eleven bytes of "AB_1_3pivot" it begins at 2, with
    // the digit at 5.
    const std::size_t tail = name.size() - kPivotTailBytes;
    if (name.substr(tail, kPivotMiddle.size()) != kPivotMiddle) return std::nullopt;
    const std::optional<int> number =
        from1To(name.substr(tail + kPivotMiddle.size(), 1), kMaxPivot);
    if (!number) return std::nullopt;
    // The designation is passed on unjudged, even when empty or too long; the callers decide what
    // to accept.
    return TagName{TagKind::Pivot, *number, 0, std::string(name.substr(0, tail))};
}

// A run of decimal digits as a number, held at most at cap so that a long run cannot
// overflow; none for an empty run or one holding anything else.
std::optional<int> digitsOf(std::string_view digits, int cap) {
    if (digits.empty()) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // Once the cap is reached the value stays there: with 1000, "12345" goes 1, 12, 123, 1000,
        // 1000. Leading zeros are accepted, unlike in from1To.
        value = std::min(value * 10 + (c - '0'), cap);
    }
    return value;
}

} // namespace

std::string MakeTagName(const TagName& tag, TagForm form) {
    switch (tag.kind) {
    case TagKind::Hardpoint:
        return std::string(kHardpointWord) + std::to_string(tag.number);
    case TagKind::Damage:
        // Quadrant 2 and number 3 give "b3". The ranges are not checked here, and a number above 9
        // would not give a digit.
        return {static_cast<char>('a' + tag.quadrant - 1), static_cast<char>('0' + tag.number)};
    case TagKind::Pivot: {
        std::string name = tag.designation.substr(0, kDesignationBytes);
        // Fills a short designation to three bytes, so "AB" gets one zero byte and the whole name
        // comes to kPivotNameBytes.
        if (form == TagForm::Mod) name.resize(kDesignationBytes, '\0');
        return name + std::string(kPivotMiddle) + std::to_string(tag.number) +
               std::string(kPivotWord);
    }
    case TagKind::Other:
        break;
    }
    return {};
}

TagName ParseTagName(std::string_view name, TagForm form) {
    TagName tag;
    // A name that fails here still goes on to the other forms: "HardPoint_1_3pivot" is a pivot
    // with the designation "HardPoint" in the shown form, and Other in the .mod's.
    if (name.starts_with(kHardpointWord)) {
        if (const std::optional<int> number =
                from1To(name.substr(kHardpointWord.size()), kMaxHardpoint)) {
            tag.kind = TagKind::Hardpoint;
            tag.number = *number;
            return tag;
        }
    }
    // Accepts "a1" to "f3".
    if (name.size() == 2 && name[0] >= 'a' && name[0] < 'a' + kShieldQuadrants && name[1] >= '1' &&
        name[1] <= '0' + kDamagePointsPerQuadrant) {
        tag.kind = TagKind::Damage;
        tag.quadrant = name[0] - 'a' + 1;
        tag.number = name[1] - '0';
        return tag;
    }
    if (std::optional<TagName> pivot = pivotOf(name)) {
        if (form == TagForm::Shown) return *pivot;
        // Twelve bytes less the nine of the tail leave exactly three for the designation, so an
        // unfilled name such as "AB_1_3pivot" is Other in this form.
        if (name.size() == kPivotNameBytes) {
            std::string& d = pivot->designation;
            // Drops the filling from the first zero byte on; MakeTagName puts it back.
            d.erase(std::find(d.begin(), d.end(), '\0'), d.end());
            return *pivot;
        }
    }
    return tag;
}

std::string TagNodeName(const std::string& modName) {
    const TagName tag = ParseTagName(modName);
    // Names other than pivots come back unchanged, even those that are no tag name.
    return tag.kind == TagKind::Pivot ? MakeTagName(tag, TagForm::Shown) : modName;
}

std::string TagNameOfNode(const std::string& nodeName) {
    const TagName tag = ParseTagName(nodeName, TagForm::Shown);
    // The designation is checked before the name is made, because MakeTagName would silently cut
    // "ABCD_1_2pivot" to "ABC_1_2pivot".
    if (tag.kind == TagKind::Other ||
        (tag.kind == TagKind::Pivot && !DesignationFault(tag.designation).empty()))
        return {};
    return MakeTagName(tag);
}

std::string TagNodeFault(const std::string& nodeName) {
    const TagName tag = ParseTagName(nodeName, TagForm::Shown);
    // An empty result does not mean that the name is a tag's: it is also given for anything not
    // shaped as a pivot.
    return tag.kind == TagKind::Pivot ? DesignationFault(tag.designation) : std::string();
}

std::string DesignationFault(std::string_view designation) {
    if (designation.size() > static_cast<std::size_t>(kDesignationBytes))
        return "is longer than three letters";
    // A zero byte counts as a control character here, while bytes from 0x80 up are accepted.
    for (char c : designation)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "holds a control character";
    return {};
}

std::string TagNameFault(std::string_view name) {
    // The strict reading goes first, so each case below can take it that the name was refused.
    if (ParseTagName(name).kind != TagKind::Other) return {};
    constexpr int kCap = 1000; // beyond every range below
    if (name.starts_with(kHardpointWord)) {
        const std::optional<int> number = digitsOf(name.substr(kHardpointWord.size()), kCap);
        if (!number) return {};
        if (*number < 1 || *number > kMaxHardpoint)
            return "reads as a hardpoint, but the game numbers hardpoints 1 to " +
                   std::to_string(kMaxHardpoint);
        // A number in range was refused just for its leading zeros: "HardPoint07" is told that the
        // game names it "HardPoint7".
        return "reads as hardpoint " + std::to_string(*number) + ", but the game names it " +
               MakeTagName({TagKind::Hardpoint, *number, 0, {}}) + ", without a leading zero";
    }
    // Digits 1 to 3 were accepted above, so the digit here is 0 or 4 to 9.
    if (name.size() == 2 && name[0] >= 'a' && name[0] < 'a' + kShieldQuadrants &&
        digitsOf(name.substr(1), kCap))
        return std::string("reads as a damage point of shield quadrant ") + name[0] +
               ", but the game numbers a quadrant's damage points 1 to " +
               std::to_string(kDamagePointsPerQuadrant);
    // A pivot: the designation, "_1_", a number and "pivot", read here with a number of
    // any length so that one outside the range is told.
    if (!name.ends_with(kPivotWord)) return {};
    const std::string_view head = name.substr(0, name.size() - kPivotWord.size());
    // Walks back over the digits before "pivot". For "AB_1_12pivot" it stops at 5, which gives the
    // number 12 and leaves "AB_1_" before it.
    std::size_t digits = head.size();
    while (digits > 0 && head[digits - 1] >= '0' && head[digits - 1] <= '9')
        --digits;
    const std::optional<int> number = digitsOf(head.substr(digits), kCap);
    if (!number || !head.substr(0, digits).ends_with(kPivotMiddle)) return {};
    if (*number < 1 || *number > kMaxPivot)
        return "reads as a pivot, but the game numbers pivots 1 to " + std::to_string(kMaxPivot);
    // The range was tested first, so more than one digit here means leading zeros, as in "07".
    if (head.size() - digits > 1)
        return "reads as pivot " + std::to_string(*number) +
               ", but the game writes a pivot's number as one digit";
    const std::string_view designation = head.substr(0, digits - kPivotMiddle.size());
    if (const std::string fault = DesignationFault(designation); !fault.empty())
        return "reads as a pivot, but its designation " + fault + "; the game takes at most " +
               std::to_string(kDesignationBytes) + " letters";
    // What remains is a designation of fewer than three bytes without its filling, such as
    // "AB_1_3pivot" with eleven bytes.
    return "reads as a pivot, but the game's pivot names are " + std::to_string(kPivotNameBytes) +
           " bytes, the designation filled to " + std::to_string(kDesignationBytes) +
           " with zero bytes";
}

std::optional<std::string_view> PooledPivotName(std::string_view fromOffset) {
    // The pool must hold at least thirteen bytes from here, or there is no ending zero to look at.
    if (fromOffset.size() <= kPivotNameBytes || fromOffset[kPivotNameBytes] != '\0')
        return std::nullopt;
    const std::string_view name = fromOffset.substr(0, kPivotNameBytes);
    if (ParseTagName(name).kind != TagKind::Pivot) return std::nullopt;
    // The view points into the caller's pool and must not outlive it; PooledTagName copies it into
    // a string.
    return name;
}

std::optional<std::string> NextDamagePointName(DamageCounters& counters, int quadrant) {
    // The quadrant counts from 1 and must be in 1 to kShieldQuadrants, since it indexes the array
    // unchecked. The fourth call for a quadrant takes 4, is refused and leaves the counter at 5.
    const int number = counters.next[quadrant - 1]++; // counted also when refused
    if (number > kDamagePointsPerQuadrant) return std::nullopt;
    return MakeTagName({TagKind::Damage, number, quadrant, {}});
}

} // namespace kw

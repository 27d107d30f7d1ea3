// The grammar of tagged points' names, both ways.
#include "modfile/tagname.h"

#include <algorithm>

namespace kw {

namespace {

constexpr std::string_view kHardpointWord = "HardPoint";
constexpr std::string_view kPivotMiddle = "_1_";
constexpr std::string_view kPivotWord = "pivot";
// After a pivot's designation: "_1_", the digit and "pivot".
constexpr std::size_t kPivotTailBytes = kPivotMiddle.size() + 1 + kPivotWord.size();

// A number from 1 to most in decimal, as MakeTagName writes it: no sign, no leading zero.
std::optional<int> from1To(std::string_view digits, int most) {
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
    const std::size_t tail = name.size() - kPivotTailBytes;
    if (name.substr(tail, kPivotMiddle.size()) != kPivotMiddle) return std::nullopt;
    const std::optional<int> number =
        from1To(name.substr(tail + kPivotMiddle.size(), 1), kMaxPivot);
    if (!number) return std::nullopt;
    return TagName{TagKind::Pivot, *number, 0, std::string(name.substr(0, tail))};
}

} // namespace

std::string MakeTagName(const TagName& tag, TagForm form) {
    switch (tag.kind) {
    case TagKind::Hardpoint:
        return std::string(kHardpointWord) + std::to_string(tag.number);
    case TagKind::Damage:
        return {static_cast<char>('a' + tag.quadrant - 1), static_cast<char>('0' + tag.number)};
    case TagKind::Pivot: {
        std::string name = tag.designation.substr(0, kDesignationBytes);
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
    if (name.starts_with(kHardpointWord)) {
        if (const std::optional<int> number =
                from1To(name.substr(kHardpointWord.size()), kMaxHardpoint)) {
            tag.kind = TagKind::Hardpoint;
            tag.number = *number;
            return tag;
        }
    }
    if (name.size() == 2 && name[0] >= 'a' && name[0] < 'a' + kShieldQuadrants && name[1] >= '1' &&
        name[1] <= '0' + kDamagePointsPerQuadrant) {
        tag.kind = TagKind::Damage;
        tag.quadrant = name[0] - 'a' + 1;
        tag.number = name[1] - '0';
        return tag;
    }
    if (std::optional<TagName> pivot = pivotOf(name)) {
        if (form == TagForm::Shown) return *pivot;
        if (name.size() == kPivotNameBytes) {
            std::string& d = pivot->designation;
            d.erase(std::find(d.begin(), d.end(), '\0'), d.end());
            return *pivot;
        }
    }
    return tag;
}

std::string TagNodeName(const std::string& modName) {
    const TagName tag = ParseTagName(modName);
    return tag.kind == TagKind::Pivot ? MakeTagName(tag, TagForm::Shown) : modName;
}

std::string TagNameOfNode(const std::string& nodeName) {
    const TagName tag = ParseTagName(nodeName, TagForm::Shown);
    if (tag.kind == TagKind::Other ||
        (tag.kind == TagKind::Pivot && !DesignationFault(tag.designation).empty()))
        return {};
    return MakeTagName(tag);
}

std::string TagNodeFault(const std::string& nodeName) {
    const TagName tag = ParseTagName(nodeName, TagForm::Shown);
    return tag.kind == TagKind::Pivot ? DesignationFault(tag.designation) : std::string();
}

std::string DesignationFault(std::string_view designation) {
    if (designation.size() > static_cast<std::size_t>(kDesignationBytes))
        return "is longer than three letters";
    for (char c : designation)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "holds a control character";
    return {};
}

std::optional<std::string_view> PooledPivotName(std::string_view fromOffset) {
    if (fromOffset.size() <= kPivotNameBytes || fromOffset[kPivotNameBytes] != '\0')
        return std::nullopt;
    const std::string_view name = fromOffset.substr(0, kPivotNameBytes);
    if (ParseTagName(name).kind != TagKind::Pivot) return std::nullopt;
    return name;
}

std::optional<std::string> NextDamagePointName(DamageCounters& counters, int quadrant) {
    const int number = counters.next[quadrant - 1]++; // counted also when refused
    if (number > kDamagePointsPerQuadrant) return std::nullopt;
    return MakeTagName({TagKind::Damage, number, quadrant, {}});
}

} // namespace kw

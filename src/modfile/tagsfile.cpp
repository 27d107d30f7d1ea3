// The tags file of create --tags: the tagging dialogue's answers written down beforehand.
#include "modfile/modfile.h"

#include "fileio/fileio.h"
#include "fileio/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string_view>

namespace kw {

namespace {

// A point number has at most this many digits; no source holds more points.
constexpr std::size_t kMaxPointDigits = 9;

struct TagLine {
    int line = 0;
    TagName tag;       // a damage point's number is counted as the points are named
    bool used = false; // the point was offered and named
};

class TagsFileNamer : public PointNamer {
  public:
    TagsFileNamer(std::string path, std::map<std::uint32_t, TagLine> lines,
                  std::vector<TagsFileLine> placed, std::map<std::string, int> lineOfName)
        : path_(std::move(path)), lines_(std::move(lines)), placed_(std::move(placed)),
          lineOfName_(std::move(lineOfName)) {}

    // The lines that give a position, in the file's order; a damage point's number counted
    // after those of the points.
    std::vector<Placed> PlacedTags(Report& report) override {
        std::vector<Placed> placed;
        for (const TagsFileLine& line : placed_) {
            const Vertex& p = *line.position;
            // PNTS holds z negated against the mesh's; 0 - z keeps a zero from turning to -0.
            const Vertex position{p.x, p.y, 0.0f - p.z};
            if (line.tag.kind != TagKind::Damage || line.tag.number != 0) {
                placed.push_back({MakeTagName(line.tag), position});
                continue;
            }
            std::optional<std::string> name = countedDamage(line.tag.quadrant);
            if (!name) {
                report.Error("ERROR: %s line %d: the tag would be the fourth damage point of "
                             "shield quadrant %d; a quadrant holds %d.\n",
                             path_.c_str(), line.line, line.tag.quadrant, kDamagePointsPerQuadrant);
                FailJob();
            }
            placed.push_back({*name, position});
        }
        return placed;
    }

    std::optional<std::string> Name(Report& report, std::uint32_t index, const Vertex&) override {
        auto it = lines_.find(index);
        if (it == lines_.end()) return std::nullopt;
        TagLine& line = it->second;
        line.used = true;
        if (line.tag.kind != TagKind::Damage || line.tag.number != 0) return MakeTagName(line.tag);
        std::optional<std::string> name = countedDamage(line.tag.quadrant);
        if (!name) {
            report.Error(
                "ERROR: %s line %d: point %u would be the fourth damage point of shield quadrant "
                "%d; a quadrant holds %d.\n",
                path_.c_str(), line.line, index, line.tag.quadrant, kDamagePointsPerQuadrant);
            FailJob();
        }
        return name;
    }

    // Every line must have named its point: one that was not offered is used by a polygon
    // or lies beyond the source's points.
    void Finish(Report& report, std::uint32_t nVertices) override {
        std::map<int, std::uint32_t> unused; // by line
        for (const auto& [index, line] : lines_)
            if (!line.used) unused[line.line] = index;
        for (const auto& [line, index] : unused) {
            if (index >= nVertices)
                report.Error(
                    "ERROR: %s line %d: the source has no point %u (it has %u points, numbered "
                    "from 0).\n",
                    path_.c_str(), line, index, nVertices);
            else
                report.Error(
                    "ERROR: %s line %d: point %u is used by a polygon; only points that no "
                    "polygon uses can be named.\n",
                    path_.c_str(), line, index);
        }
        if (!unused.empty()) FailJob();
    }

  private:
    // The next name of a damage point counted in its quadrant, passing over the names that
    // lines give in full; none when the quadrant is full.
    std::optional<std::string> countedDamage(int quadrant) {
        std::optional<std::string> name = NextDamagePointName(counters_, quadrant);
        while (name && lineOfName_.count(*name) != 0)
            name = NextDamagePointName(counters_, quadrant);
        return name;
    }

    std::string path_;
    std::map<std::uint32_t, TagLine> lines_;
    std::vector<TagsFileLine> placed_;      // the lines that give a position
    std::map<std::string, int> lineOfName_; // the names given in full, and their lines
    DamageCounters counters_;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isBlank(text[at]))
            ++at;
        std::size_t start = at;
        while (at < text.size() && !isBlank(text[at]))
            ++at;
        if (at > start) result.emplace_back(text.substr(start, at - start));
    }
    return result;
}

// A decimal number of at most kMaxPointDigits digits, nothing else.
std::optional<std::uint32_t> number(const std::string& word) {
    if (word.empty() || word.size() > kMaxPointDigits) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

std::optional<int> numberFrom1To(const std::string& word, int most) {
    std::optional<std::uint32_t> n = number(word);
    if (!n || *n < 1 || *n > static_cast<std::uint32_t>(most)) return std::nullopt;
    return static_cast<int>(*n);
}

// A word of the file as a message shows it: a zero byte or another control character would
// cut the message or break its line.
std::string shown(const std::string& word) {
    return ShownText(word);
}

std::string lowered(std::string_view word) {
    std::string s(word);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string outOfRange(const char* what, const std::string& word, int most) {
    return std::string(what) + " '" + shown(word) + "' is not from 1 to " + std::to_string(most);
}

// The kind's words of a line, between its point number and its "at": tag, or the reason they
// do not make one. form is how the line gives its place, for the messages.
std::string parseKind(const std::vector<std::string>& w, const std::string& form, TagName& tag) {
    const std::string kind = lowered(w[0]);
    std::optional<int> n;
    if (kind == "hardpoint") {
        if (w.size() != 2) return "a hardpoint line is " + form + "hardpoint N";
        tag.kind = TagKind::Hardpoint;
        if (!(n = numberFrom1To(w[1], kMaxHardpoint)))
            return outOfRange("hardpoint number", w[1], kMaxHardpoint);
        tag.number = *n;
        return "";
    }
    if (kind == "damage") {
        // "damage Q", or as info shows it: "damage point N of shield quadrant Q".
        const bool spelt = w.size() == 7 && lowered(w[1]) == "point" && lowered(w[3]) == "of" &&
                           lowered(w[4]) == "shield" && lowered(w[5]) == "quadrant";
        if (w.size() != 2 && !spelt) return "a damage line is " + form + "damage Q";
        tag.kind = TagKind::Damage;
        const std::string& q = spelt ? w[6] : w[1];
        const std::optional<int> quadrant = numberFrom1To(q, kShieldQuadrants);
        if (!quadrant) return outOfRange("shield quadrant", q, kShieldQuadrants);
        tag.quadrant = *quadrant;
        if (spelt) {
            if (!(n = numberFrom1To(w[2], kDamagePointsPerQuadrant)))
                return outOfRange("damage point number", w[2], kDamagePointsPerQuadrant);
            tag.number = *n;
        }
        return "";
    }
    if (kind == "pivot") {
        // "pivot DESIGNATION N", or as info shows it: "pivot N of designation DESIGNATION".
        const bool spelt = w.size() == 5 && lowered(w[2]) == "of" && lowered(w[3]) == "designation";
        if (w.size() != 3 && !spelt) return "a pivot line is " + form + "pivot DESIGNATION N";
        tag.kind = TagKind::Pivot;
        tag.designation = spelt ? w[4] : w[1];
        if (const std::string fault = DesignationFault(tag.designation); !fault.empty())
            return std::string("the designation '") + shown(tag.designation) + "' " + fault;
        const std::string& number = spelt ? w[1] : w[2];
        if (!(n = numberFrom1To(number, kMaxPivot)))
            return outOfRange("pivot number", number, kMaxPivot);
        tag.number = *n;
        return "";
    }
    // The name itself, as info and the .mod show it: "HardPoint5", "b1", "KW_1_1pivot".
    if (w.size() == 1 && TagNameFault(w[0], tag).empty()) return "";
    if (w.size() == 1 && (kind.starts_with("hardpoint") || kind.ends_with("pivot") ||
                          (kind.size() == 2 && kind[0] >= 'a' && kind[0] <= 'z' && kind[1] >= '0' &&
                           kind[1] <= '9')))
        return shown(w[0]) + ": " + TagNameFault(w[0], tag);
    return std::string("unknown kind '") + shown(w[0]) + "' (hardpoint, damage or pivot)";
}

// A coordinate of a position: a decimal number, a comma after it allowed, as info writes
// positions.
std::optional<float> coordinate(std::string_view word) {
    if (word.ends_with(',')) word.remove_suffix(1);
    float value = 0;
    const char* end = word.data() + word.size();
    auto [stop, ec] = std::from_chars(word.data(), end, value);
    if (word.empty() || ec != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Reads one line's words; returns the reason when they do not make a tag.
std::string parseLine(std::vector<std::string> w, TagsFileLine& entry) {
    if (std::optional<std::uint32_t> p = number(w[0])) {
        entry.point = *p;
        w.erase(w.begin());
        if (w.empty()) return "the kind is missing (hardpoint, damage or pivot)";
        if (std::find(w.begin(), w.end(), "at") != w.end())
            return "a line gives a point number or a position (at X Y Z), not both";
        return parseKind(w, "POINT ", entry.tag);
    }
    const auto at = std::find(w.begin(), w.end(), "at");
    if (at == w.end()) {
        TagName kind;
        if (parseKind(w, "", kind).starts_with("unknown kind"))
            return std::string("'") + shown(w[0]) +
                   "' is not a point number (the point's index from 0)";
        return "the line gives neither a point number first nor a position (at X Y Z) last";
    }
    if (at == w.begin()) return "the kind is missing (hardpoint, damage or pivot)";
    if (w.end() - at != 4) return "a position is three numbers: at X Y Z";
    float xyz[3] = {};
    for (int k = 0; k < 3; ++k) {
        const std::string& word = at[k + 1];
        const std::optional<float> value = coordinate(word);
        if (!value) return std::string("'") + shown(word) + "' is not a number";
        xyz[k] = *value;
    }
    entry.position = Vertex{xyz[0], xyz[1], xyz[2]};
    std::string fault = parseKind({w.begin(), at}, "", entry.tag);
    if (!fault.empty() && fault.starts_with("a ") && fault.find(" line is ") != std::string::npos)
        fault += " at X Y Z";
    return fault;
}

} // namespace

std::string TagNameFault(std::string_view name, TagName& tag) {
    const std::string low = lowered(name);
    tag = ParseTagName(name, TagForm::Shown);
    if (low.starts_with("hardpoint")) {
        // Any letter case of the word, as the tags file takes it.
        tag = ParseTagName("HardPoint" + std::string(name.substr(9)), TagForm::Shown);
        if (tag.kind == TagKind::Hardpoint) return "";
        return "a hardpoint is HardPoint1 to HardPoint" + std::to_string(kMaxHardpoint);
    }
    if (tag.kind == TagKind::Pivot) {
        const std::string fault = DesignationFault(tag.designation);
        if (fault.empty()) return "";
        return "the pivot's designation '" + ShownText(tag.designation) + "' " + fault;
    }
    if (tag.kind != TagKind::Other) return "";
    if (name.size() == 2 && low[0] >= 'a' && low[0] <= 'z' && name[1] >= '0' && name[1] <= '9') {
        if (name[0] < 'a' || name[0] >= 'a' + kShieldQuadrants)
            return "a damage point's shield quadrant is a to f (1 to 6)";
        return std::string("a shield quadrant holds at most ") +
               std::to_string(kDamagePointsPerQuadrant) + " damage points, " + name[0] + "1 to " +
               name[0] + std::to_string(kDamagePointsPerQuadrant);
    }
    if (low.ends_with("pivot"))
        return "a pivot is DESIGNATION_1_Npivot, N from 1 to " + std::to_string(kMaxPivot);
    return "not a name the game takes (HardPoint1 to HardPoint25, the damage points a1 to f3, "
           "the pivots DESIGNATION_1_1pivot to DESIGNATION_1_9pivot)";
}

std::optional<std::vector<TagsFileLine>> ReadTagsFileLines(Report& report,
                                                           const std::string& path) {
    FilePtr file = OpenInputFile(report, path, Share::Read);
    if (!file) {
        report.Error("ERROR: Could not open the tags file %s: ", path.c_str());
        ReportLastError(report);
        return std::nullopt;
    }
    return TagsFileLines(
        report, path,
        std::string_view(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size()));
}

std::optional<std::vector<TagsFileLine>> TagsFileLines(Report& report, const std::string& path,
                                                       std::string_view text) {
    std::vector<TagsFileLine> lines;
    std::map<std::uint32_t, int> lineOfPoint;
    std::map<std::string, int> lineOfName; // damage points counted per quadrant have none yet
    bool ok = true;
    int lineNumber = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        std::vector<std::string> w = words(line.substr(0, line.find('#')));
        if (w.empty()) continue;
        if (lines.size() == kMaxTagPoints) {
            report.Error("ERROR: %s line %d: the file names more than %u tags, as many as a PNTS "
                         "section holds.\n",
                         path.c_str(), lineNumber, kMaxTagPoints);
            return std::nullopt;
        }
        TagsFileLine entry;
        entry.line = lineNumber;
        std::string wrong = parseLine(std::move(w), entry);
        const std::string point = entry.point ? "point " + std::to_string(*entry.point) : "";
        if (wrong.empty() && entry.point) {
            auto [first, fresh] = lineOfPoint.try_emplace(*entry.point, lineNumber);
            if (!fresh)
                wrong =
                    point + " is named twice (first on line " + std::to_string(first->second) + ")";
        }
        if (wrong.empty() && (entry.tag.kind != TagKind::Damage || entry.tag.number != 0)) {
            const std::string name = MakeTagName(entry.tag, TagForm::Shown);
            auto [first, fresh] = lineOfName.try_emplace(name, lineNumber);
            if (!fresh)
                wrong = entry.point
                            ? point + " would get the name " + shown(name) + ", which line " +
                                  std::to_string(first->second) + " gives another point"
                            : "the tag " + shown(name) + " is named on line " +
                                  std::to_string(first->second) + " too";
        }
        if (!wrong.empty()) {
            report.Error("ERROR: %s line %d: %s.\n", path.c_str(), lineNumber, wrong.c_str());
            ok = false;
            continue;
        }
        lines.push_back(std::move(entry));
    }
    if (!ok) return std::nullopt;
    return lines;
}

std::unique_ptr<PointNamer> ReadTagsFile(Report& report, const std::string& path) {
    std::optional<std::vector<TagsFileLine>> read = ReadTagsFileLines(report, path);
    if (!read) return nullptr;
    std::map<std::uint32_t, TagLine> lines;
    std::vector<TagsFileLine> placed;
    std::map<std::string, int> lineOfName;
    for (TagsFileLine& line : *read) {
        if (line.tag.kind == TagKind::Damage && line.tag.number != 0)
            lineOfName.emplace(MakeTagName(line.tag), line.line);
        if (line.point)
            lines[*line.point] = TagLine{line.line, line.tag, false};
        else
            placed.push_back(std::move(line));
    }
    return std::make_unique<TagsFileNamer>(path, std::move(lines), std::move(placed),
                                           std::move(lineOfName));
}

} // namespace kw

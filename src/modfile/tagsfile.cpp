// The tags file of create --tags: the tagging dialogue's answers written down beforehand.
#include "modfile/modfile.h"

#include "fileio/fileio.h"
#include "fileio/text.h"

#include <algorithm>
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
    TagsFileNamer(std::string path, std::map<std::uint32_t, TagLine> lines)
        : path_(std::move(path)), lines_(std::move(lines)) {}

    std::optional<std::string> Name(Report& report, std::uint32_t index, const Vertex&) override {
        auto it = lines_.find(index);
        if (it == lines_.end()) return std::nullopt;
        TagLine& line = it->second;
        line.used = true;
        if (line.tag.kind != TagKind::Damage) return MakeTagName(line.tag);
        std::optional<std::string> name = NextDamagePointName(counters_, line.tag.quadrant);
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
    std::string path_;
    std::map<std::uint32_t, TagLine> lines_;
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

// Reads one line's words into tag; returns the reason when they do not make a tag.
std::string parseLine(const std::vector<std::string>& w, std::uint32_t& point, TagName& tag) {
    std::optional<std::uint32_t> p = number(w[0]);
    if (!p)
        return std::string("'") + shown(w[0]) +
               "' is not a point number (the point's index from 0)";
    point = *p;
    if (w.size() < 2) return "the kind is missing (hardpoint, damage or pivot)";
    const std::string& kind = w[1];
    std::size_t fields = kind == "pivot" ? 4 : 3;
    if (kind != "hardpoint" && kind != "damage" && kind != "pivot")
        return std::string("unknown kind '") + shown(kind) + "' (hardpoint, damage or pivot)";
    if (w.size() != fields)
        return kind == "pivot"
                   ? "a pivot line is POINT pivot DESIGNATION N"
                   : "a " + kind + " line is POINT " + kind + (kind == "damage" ? " Q" : " N");
    std::optional<int> n;
    if (kind == "hardpoint") {
        tag.kind = TagKind::Hardpoint;
        if (!(n = numberFrom1To(w[2], kMaxHardpoint)))
            return std::string("hardpoint number '") + shown(w[2]) + "' is not from 1 to " +
                   std::to_string(kMaxHardpoint);
    } else if (kind == "damage") {
        tag.kind = TagKind::Damage;
        const std::optional<int> quadrant = numberFrom1To(w[2], kShieldQuadrants);
        if (!quadrant)
            return std::string("shield quadrant '") + shown(w[2]) + "' is not from 1 to " +
                   std::to_string(kShieldQuadrants);
        tag.quadrant = *quadrant;
        return "";
    } else {
        tag.kind = TagKind::Pivot;
        tag.designation = w[2];
        if (const std::string fault = DesignationFault(tag.designation); !fault.empty())
            return std::string("the designation '") + shown(tag.designation) + "' " + fault;
        if (!(n = numberFrom1To(w[3], kMaxPivot)))
            return std::string("pivot number '") + shown(w[3]) + "' is not from 1 to " +
                   std::to_string(kMaxPivot);
    }
    tag.number = *n;
    return "";
}

} // namespace

std::unique_ptr<PointNamer> ReadTagsFile(Report& report, const std::string& path) {
    FilePtr file = OpenInputFile(report, path, Share::Read);
    if (!file) {
        report.Error("ERROR: Could not open the tags file %s: ", path.c_str());
        ReportLastError(report);
        return nullptr;
    }
    std::string_view text(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size());
    std::map<std::uint32_t, TagLine> lines;
    std::map<std::string, int>
        lineOfName; // hardpoint and pivot names; damage points are numbered apart
    bool ok = true;
    int lineNumber = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        std::vector<std::string> w = words(line.substr(0, line.find('#')));
        if (w.empty()) continue;
        std::uint32_t point = 0;
        TagLine entry;
        entry.line = lineNumber;
        std::string wrong = parseLine(w, point, entry.tag);
        if (wrong.empty() && lines.count(point)) {
            wrong = "point " + std::to_string(point) + " is named twice (first on line " +
                    std::to_string(lines[point].line) + ")";
        }
        if (wrong.empty() && entry.tag.kind != TagKind::Damage) {
            const std::string name = MakeTagName(entry.tag);
            auto [first, fresh] = lineOfName.try_emplace(name, lineNumber);
            std::string plain = name; // a short designation is filled with zero bytes
            std::erase(plain, '\0');
            if (!fresh)
                wrong = "point " + std::to_string(point) + " would get the name " + shown(plain) +
                        ", which line " + std::to_string(first->second) + " gives another point";
        }
        if (!wrong.empty()) {
            report.Error("ERROR: %s line %d: %s.\n", path.c_str(), lineNumber, wrong.c_str());
            ok = false;
            continue;
        }
        lines[point] = entry;
    }
    if (!ok) return nullptr;
    return std::make_unique<TagsFileNamer>(path, std::move(lines));
}

} // namespace kw

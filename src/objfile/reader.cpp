// Reading OBJ files and the MTL files they name.
//
// A line-by-line reading of the statements a mesh needs: v, vt, f (fo), s, usemtl and mtllib
// in the OBJ, newmtl, Kd and map_Kd in the MTL. Everything else (vn, o, g, l, p, comments,
// the statements of curves and surfaces) is passed over. Lines may end in CR LF. Numbers are
// read as the nearest float to their text, so the shortest text of a float gives that float
// back. Every statement that cannot be read is a problem, found with its file, line and text;
// the reading goes on past it so that check can list them all, and a job is refused.
#include "objfile/objfile.h"
#include "fileio/console.h"
#include "lwofile/lwofile.h"
#include "modfile/modformat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace kw {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr int kMaxPointNumbers = 7; // x y z, then w or a colour r g b, which are not kept
constexpr int kMaxUVNumbers = 3;    // u v w
constexpr std::size_t kShownChars = 40; // of a value quoted in a message

// What a message shows of a piece of a line: printable, and not too long.
std::string shown(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, kShownChars)) {
        unsigned char u = static_cast<unsigned char>(c);
        out += u < 0x20 || u == 0x7F ? '?' : c;
    }
    if (s.size() > kShownChars) out += "...";
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The first line feed from p on, or null when there is none before end. Eight bytes at a
// time: an OBJ's lines are a few dozen bytes, which a library search takes longer to set
// up for than to run over.
const char* findLineFeed(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            const std::uint64_t x = word ^ (kOnes * '\n');
            // The lowest high bit set marks the first byte of x that is zero, the first line
            // feed (bits above it may be set by the borrow).
            const std::uint64_t zero = (x - kOnes) & ~x & kHighs;
            if (zero != 0) return p + (std::countr_zero(zero) >> 3);
            p += 8;
        }
    }
    for (; p < end; ++p)
        if (*p == '\n') return p;
    return nullptr;
}

// The lines of a file, with CR LF or LF endings, numbered from 1.
class Lines {
  public:
    explicit Lines(const File& f)
        : start_(reinterpret_cast<const char*>(f.bytes.data())), p_(start_), end_(p_ + f.bytes.size()) {}
    bool next(std::string_view& line) {
        if (p_ == end_) return false;
        offset_ = static_cast<std::uint64_t>(p_ - start_);
        const char* nl = findLineFeed(p_, end_);
        const char* stop = nl ? nl : end_;
        line = std::string_view(p_, static_cast<std::size_t>(stop - p_));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        p_ = nl ? nl + 1 : end_;
        ++number_;
        return true;
    }
    std::uint32_t number() const { return number_; }
    std::uint64_t offset() const { return offset_; } // of the line's first byte

  private:
    const char* start_;
    const char* p_;
    const char* end_;
    std::uint32_t number_ = 0;
    std::uint64_t offset_ = 0;
};

// True when word is the keyword: compared in line, as every statement's first word is.
template <std::size_t N> bool is(std::string_view word, const char (&keyword)[N]) {
    if (word.size() != N - 1) return false;
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (word[i] != keyword[i]) return false;
    return true;
}

// Splits off the next word of rest (blanks between words).
inline std::string_view nextWord(std::string_view& rest) {
    const char* p = rest.data();
    const char* end = p + rest.size();
    while (p != end && isBlank(*p)) ++p;
    const char* start = p;
    while (p != end && !isBlank(*p)) ++p;
    rest = std::string_view(p, static_cast<std::size_t>(end - p));
    return std::string_view(start, static_cast<std::size_t>(p - start));
}

// A plain decimal, [-]digits[.digits] with at most 15 digits, read exactly: the digits as a
// whole number are exact in a double, and one division by a power of ten up to 1e15 rounds
// once. The double then rounds to the nearest float unless it lies just halfway between two
// floats, where the exact value may lie to either side. Reads from p to the first byte that
// cannot go on the number, and returns where it stopped; null when what it read is not such
// a number (no digit, more than 15, or halfway).
const char* plainFloatAt(const char* p, const char* end, float& value) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr int kMostDigits = 15;
    bool negative = p != end && *p == '-';
    if (negative) ++p;
    // Digits beyond 19 wrap around, but such a number is refused below anyway.
    std::uint64_t digits = 0;
    const char* whole = p;
    while (p != end && isDigit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    std::ptrdiff_t count = p - whole, fraction = 0;
    if (p != end && *p == '.') {
        const char* part = ++p;
        while (p != end && isDigit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
        fraction = p - part;
        count += fraction;
    }
    if (count == 0 || count > kMostDigits) return nullptr;
    double d = static_cast<double>(digits) / kPowers[fraction];
    float f = static_cast<float>(d);
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // Halfway between two floats: the 29 bits below a float's precision are 1 then zeros.
    if (static_cast<double>(f) != d && (bits & 0x1FFFFFFFu) == 0x10000000u) return nullptr;
    value = negative ? -f : f;
    return p;
}

// A word that is a plain decimal and nothing else.
bool readPlainFloat(std::string_view word, float& value) {
    const char* end = word.data() + word.size();
    float read = 0;
    const char* stop = plainFloatAt(word.data(), end, read);
    if (stop == nullptr || stop != end) return false;
    value = read;
    return true;
}

// The next word of rest when it is a plain decimal: taken off rest and read, in one pass
// over its bytes. False, with rest as it was, for any other word (or none), which the
// caller then reads word by word as ever: the numbers of a modeller's file are nearly all
// plain decimals, and this reads them as nextWord and readFloat would.
bool takePlainFloat(std::string_view& rest, float& value) {
    const char* p = rest.data();
    const char* end = p + rest.size();
    while (p != end && isBlank(*p)) ++p;
    if (p == end) return false; // the line's end: the caller finds no word there
    float read = 0;
    const char* stop = plainFloatAt(p, end, read);
    if (stop == nullptr || (stop != end && !isBlank(*stop))) return false;
    value = read;
    rest = std::string_view(stop, static_cast<std::size_t>(end - stop));
    return true;
}

bool readFloat(std::string_view word, float& value) {
    if (word.size() > 1 && word[0] == '+') word.remove_prefix(1);
    if (readPlainFloat(word, value)) return true;
    auto r = std::from_chars(word.data(), word.data() + word.size(), value);
    return r.ec == std::errc() && r.ptr == word.data() + word.size();
}

// A whole number of at most 18 digits, with a sign.
bool readInt(std::string_view word, long long& value) {
    const char* p = word.data();
    const char* end = p + word.size();
    bool negative = p != end && *p == '-';
    if (negative) ++p;
    if (p == end || end - p > 18) return false;
    long long v = 0;
    for (; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    value = negative ? -v : v;
    return true;
}

// printf into a string.
std::string format(const char* pattern, ...) KW_PRINTF_FORMAT(1, 2);
std::string format(const char* pattern, ...) {
    char buf[512];
    va_list args;
    va_start(args, pattern);
    int n = std::vsnprintf(buf, sizeof buf, pattern, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

// The notes and problems of a reading. A file of broken lines would otherwise hold one per
// line in memory: past a limit they are only counted.
class Findings {
  public:
    explicit Findings(std::vector<OBJProblem>& list) : list_(list) {}
    void problem(const std::string& file, std::uint32_t line, std::uint64_t offset, std::string text) {
        add({file, line, offset, std::move(text), false});
    }
    void note(const std::string& file, std::uint32_t line, std::uint64_t offset, std::string text) {
        add({file, line, offset, std::move(text), true});
    }
    bool refused() const { return refused_; }
    // Closes the list with the count of those beyond the limit.
    void finish(const std::string& file) {
        if (unlisted_ > 0) list_.push_back({file, 0, 0, format("%zu more, not listed", unlisted_), !refused_});
        unlisted_ = 0;
    }

  private:
    static constexpr std::size_t kMaxListed = 10000;
    void add(OBJProblem p) {
        refused_ = refused_ || !p.note;
        if (list_.size() < kMaxListed) list_.push_back(std::move(p));
        else ++unlisted_;
    }
    std::vector<OBJProblem>& list_;
    std::size_t unlisted_ = 0;
    bool refused_ = false;
};

// Where a statement is: its file, line and first byte.
struct Place {
    const std::string& file;
    std::uint32_t line;
    std::uint64_t offset;
};

// Reads the numbers of a statement, at least min and at most max; a word that starts a
// comment ends them. Returns how many, or -1 after a problem.
int readNumbers(std::string_view rest, float* values, int min, int max, const Place& at, const char* statement,
                Findings& findings) {
    int n = 0;
    for (;;) {
        if (n < max && takePlainFloat(rest, values[n])) {
            ++n;
            continue;
        }
        std::string_view w = nextWord(rest);
        if (w.empty() || w[0] == '#') break;
        if (n == max) {
            findings.problem(at.file, at.line, at.offset,
                             format("%s takes at most %d numbers; '%s' is one more.", statement, max, shown(w).c_str()));
            return -1;
        }
        if (!readFloat(w, values[n])) {
            findings.problem(at.file, at.line, at.offset,
                             format("%s takes numbers; '%s' is not a number a float holds.", statement, shown(w).c_str()));
            return -1;
        }
        ++n;
    }
    if (n < min) {
        findings.problem(at.file, at.line, at.offset,
                         format("%s takes %s%d number%s; the line has %d.", statement, min < max ? "at least " : "", min,
                                min == 1 ? "" : "s", n));
        return -1;
    }
    return n;
}

struct ObjFace {
    std::uint32_t firstCorner;
    std::uint32_t cornerCount;
    std::uint32_t material; // index into ObjData::materials, or kNone
    std::uint32_t line;
    std::uint32_t offset; // a file that we read holds at most 2^31 bytes
    bool smooth;
    bool hasUV;
};

struct ObjData {
    Table<Vertex> points; // as the file has them
    Table<float> uvs;     // u, v pairs
    Table<std::uint32_t> cornerPoint, cornerUV; // from 0; cornerUV kNone without vt
    Table<ObjFace> faces;
    std::vector<std::string> materials; // names of usemtl, in the order of first use
    struct Library {
        std::string name;
        std::uint32_t line;
        std::uint64_t offset;
    };
    std::vector<Library> libraries;
};

// Resolves a face's reference to one of count items: from 1 forwards, from -1 backwards.
bool resolve(long long ref, std::size_t count, std::uint32_t& index) {
    if (ref > 0 && static_cast<unsigned long long>(ref) <= count) {
        index = static_cast<std::uint32_t>(ref - 1);
        return true;
    }
    if (ref < 0 && static_cast<unsigned long long>(-ref) <= count) {
        index = static_cast<std::uint32_t>(static_cast<long long>(count) + ref);
        return true;
    }
    return false;
}

// Digits of a corner's number that the quick reading takes: the value then fits 32 bits.
constexpr int kQuickDigits = 9;

// A whole number of 1 to kQuickDigits digits at p, without a sign; returns where it
// stopped, or null.
const char* quickNumberAt(const char* p, const char* end, std::uint32_t& value) {
    const char* start = p;
    const char* stop = end - p > kQuickDigits ? p + kQuickDigits : end;
    std::uint32_t v = 0;
    while (p != stop && isDigit(*p)) v = v * 10 + static_cast<std::uint32_t>(*p++ - '0');
    if (p == start || (p != end && isDigit(*p))) return nullptr;
    value = v;
    return p;
}

// The next word of rest when it is a corner of the common forms, point, point/uv,
// point/uv/normal or point//normal, with numbers counted from 1 and of at most kQuickDigits
// digits: taken off rest and read in one pass, as the word by word reading of readFace
// reads it. False, with rest as it was, for any other word.
bool takeCorner(std::string_view& rest, std::uint32_t& pointIndex, std::uint32_t& uvIndex, bool& withUV) {
    const char* p = rest.data();
    const char* end = p + rest.size();
    while (p != end && isBlank(*p)) ++p;
    std::uint32_t point = 0, uv = 0, normal = 0;
    p = quickNumberAt(p, end, point);
    if (p == nullptr || point == 0) return false;
    withUV = false;
    if (p != end && *p == '/') {
        ++p;
        if (p != end && *p != '/') {
            p = quickNumberAt(p, end, uv);
            if (p == nullptr || uv == 0) return false;
            withUV = true;
        }
        if (p != end && *p == '/') {
            p = quickNumberAt(p + 1, end, normal);
            if (p == nullptr) return false;
        } else if (!withUV) {
            return false; // "point/" alone
        }
    }
    if (p != end && !isBlank(*p)) return false;
    pointIndex = point - 1;
    uvIndex = withUV ? uv - 1 : kNone;
    rest = std::string_view(p, static_cast<std::size_t>(end - p));
    return true;
}

// Reads a face's corners onto the ends of d's corner lists; after a problem they are taken
// off again.
bool readFace(std::string_view rest, ObjData& d, ObjFace& face, const Place& at, Findings& findings) {
    face.firstCorner = static_cast<std::uint32_t>(d.cornerPoint.size());
    face.cornerCount = 0;
    auto refuse = [&](std::string text) {
        findings.problem(at.file, at.line, at.offset, std::move(text));
        d.cornerPoint.resize(face.firstCorner);
        d.cornerUV.resize(face.firstCorner);
        return false;
    };
    bool anyUV = false, anyWithout = false;
    for (;;) {
        std::uint32_t quickPoint = 0, quickUV = kNone;
        bool quickWithUV = false;
        if (takeCorner(rest, quickPoint, quickUV, quickWithUV)) {
            (quickWithUV ? anyUV : anyWithout) = true;
            d.cornerPoint.push_back(quickPoint);
            d.cornerUV.push_back(quickUV);
            ++face.cornerCount;
            continue;
        }
        std::string_view w = nextWord(rest);
        if (w.empty() || w[0] == '#') break;
        // point[/[uv][/normal]]
        std::string_view parts[3];
        int n = 0;
        for (std::string_view left = w;; ++n) {
            std::size_t slash = left.find('/');
            if (n == 2 || slash == std::string_view::npos) {
                parts[n] = left;
                break;
            }
            parts[n] = left.substr(0, slash);
            left.remove_prefix(slash + 1);
        }
        long long point = 0, uv = 0, normal = 0;
        std::uint32_t pointIndex = 0, uvIndex = kNone;
        if (!readInt(parts[0], point) || (n >= 1 && !parts[1].empty() && !readInt(parts[1], uv)) ||
            (n == 2 && !readInt(parts[2], normal)))
            return refuse(format("'%s' is not a face corner (point, point/uv, point//normal or point/uv/normal, "
                                 "each a whole number).",
                                 shown(w).c_str()));
        // A point counted from the end must lie before this line; one counted from the start
        // may follow it, and is checked once the file is read.
        if (point < 0) {
            if (!resolve(point, d.points.size(), pointIndex))
                return refuse(format("the corner '%s' counts back %lld points, but %zu come before it.", shown(w).c_str(),
                                     -point, d.points.size()));
        } else if (point == 0) {
            return refuse(format("the corner '%s' names point 0; points count from 1.", shown(w).c_str()));
        } else {
            pointIndex = static_cast<std::uint32_t>(std::min<long long>(point - 1, kNone - 1));
        }
        if (n >= 1 && !parts[1].empty()) {
            if (uv < 0 ? !resolve(uv, d.uvs.size() / 2, uvIndex) : uv == 0)
                return refuse(format("the corner '%s' names texture coordinate %lld, but %zu come before it.",
                                     shown(w).c_str(), uv, d.uvs.size() / 2));
            if (uv > 0) uvIndex = static_cast<std::uint32_t>(std::min<long long>(uv - 1, kNone - 1));
            anyUV = true;
        } else {
            anyWithout = true;
        }
        d.cornerPoint.push_back(pointIndex);
        d.cornerUV.push_back(uvIndex);
        ++face.cornerCount;
    }
    if (anyUV && anyWithout) return refuse("the face gives texture coordinates to some of its corners only.");
    face.hasUV = anyUV;
    return true;
}

// The tables of a reading are had once at their size, from a count of the statements that
// fill them: grown as they are filled, each would leave its earlier blocks behind it.
// The counts only size the blocks, which still grow past them if they must.
constexpr std::size_t kCountedAtMost = std::size_t{1} << 22; // items a count may ask for
constexpr std::size_t kCornersPerFace = 3;                   // a modeller's faces are mostly triangles

void reserveTables(const File& f, ObjData& d) {
    std::size_t points = 0, uvs = 0, faces = 0;
    const char* p = reinterpret_cast<const char*>(f.bytes.data());
    const char* const end = p + f.bytes.size();
    auto endsWord = [&](const char* q) { return q == end || isBlank(*q) || *q == '\r' || *q == '\n'; };
    while (p < end) {
        while (p < end && isBlank(*p)) ++p;
        if (p < end && *p == 'v') {
            if (endsWord(p + 1)) ++points;
            else if (p[1] == 't' && endsWord(p + 2)) ++uvs;
        } else if (p < end && *p == 'f') {
            if (endsWord(p + 1) || (p[1] == 'o' && endsWord(p + 2))) ++faces;
        }
        const char* nl = findLineFeed(p, end);
        p = nl ? nl + 1 : end;
    }
    d.points.reserve(std::min(points, kCountedAtMost));
    d.uvs.reserve(2 * std::min(uvs, kCountedAtMost));
    d.faces.reserve(std::min(faces, kCountedAtMost));
    d.cornerPoint.reserve(kCornersPerFace * std::min(faces, kCountedAtMost));
    d.cornerUV.reserve(kCornersPerFace * std::min(faces, kCountedAtMost));
}

// Reads the OBJ statements into d. Every reader of an OBJ reads its text once: the file
// holds no bytes afterwards (ReleaseInput).
void parseOBJ(File& f, ObjData& d, Findings& findings) {
    reserveTables(f, d);
    Lines lines(f);
    std::string_view line;
    std::uint32_t material = kNone;
    bool smooth = false;
    float numbers[kMaxPointNumbers];
    while (lines.next(line)) {
        std::string_view rest = line;
        std::string_view word = nextWord(rest);
        if (word.empty() || word[0] == '#') continue;
        const Place at{f.name, lines.number(), lines.offset()};
        if (is(word, "v")) {
            // A point that cannot be read still takes its number, so that the faces after it
            // are not reported for it too.
            if (readNumbers(rest, numbers, 3, kMaxPointNumbers, at, "v", findings) < 0) numbers[0] = numbers[1] = numbers[2] = 0;
            d.points.push_back({numbers[0], numbers[1], numbers[2]});
        } else if (is(word, "vt")) {
            int n = readNumbers(rest, numbers, 1, kMaxUVNumbers, at, "vt", findings);
            d.uvs.push_back(n < 0 ? 0.0f : numbers[0]);
            d.uvs.push_back(n >= 2 ? numbers[1] : 0.0f);
        } else if (is(word, "f") || is(word, "fo")) {
            ObjFace face{0, 0, material, at.line, static_cast<std::uint32_t>(at.offset), smooth, false};
            if (readFace(rest, d, face, at, findings)) d.faces.push_back(face);
        } else if (is(word, "s")) {
            std::string_view value = nextWord(rest);
            long long group = 0;
            if (is(value, "off") || is(value, "OFF") || is(value, "Off")) {
                smooth = false;
            } else if (readInt(value, group)) {
                smooth = group != 0;
            } else {
                findings.problem(at.file, at.line, at.offset,
                                 format("s takes a smoothing group number or off; '%s' is neither.", shown(value).c_str()));
            }
        } else if (is(word, "usemtl")) {
            std::string name(trim(rest));
            auto known = std::find(d.materials.begin(), d.materials.end(), name);
            material = static_cast<std::uint32_t>(known - d.materials.begin());
            if (known == d.materials.end()) d.materials.push_back(name);
        } else if (is(word, "mtllib")) {
            std::string_view names = trim(rest);
            if (!names.empty()) d.libraries.push_back({std::string(names), at.line, at.offset});
        }
    }
    ReleaseInput(f);
    // References counted from the start may point forwards; every one must name a point and
    // a texture coordinate of the file.
    for (const ObjFace& face : d.faces) {
        for (std::uint32_t c = face.firstCorner; c < face.firstCorner + face.cornerCount; ++c) {
            if (d.cornerPoint[c] >= d.points.size()) {
                findings.problem(f.name, face.line, face.offset,
                                 format("the face uses point %u, but the file has %zu points.", d.cornerPoint[c] + 1,
                                        d.points.size()));
                break;
            }
            if (face.hasUV && d.cornerUV[c] >= d.uvs.size() / 2) {
                findings.problem(f.name, face.line, face.offset,
                                 format("the face uses texture coordinate %u, but the file has %zu.", d.cornerUV[c] + 1,
                                        d.uvs.size() / 2));
                break;
            }
        }
    }
}

// ---- materials ----------------------------------------------------------------------------------

struct MtlMaterial {
    std::string name;
    std::uint8_t color[3] = {0xFF, 0xFF, 0xFF}; // white when the library gives no Kd
    bool hasTexture = false;
    std::string texturePath, libraryName;
    std::uint32_t textureLine = 0;
    std::uint64_t textureOffset = 0;
};

// The options that map_Kd may have before its file name, with how many values follow each.
struct MapOption {
    std::string_view name;
    int values;     // at least
    int moreValues; // and up to this many more, while they are numbers
};
constexpr MapOption kMapOptions[] = {
    {"-blendu", 1, 0}, {"-blendv", 1, 0}, {"-boost", 1, 0},   {"-cc", 1, 0},   {"-clamp", 1, 0},
    {"-bm", 1, 0},     {"-texres", 1, 0}, {"-imfchan", 1, 0}, {"-type", 1, 0}, {"-mm", 2, 0},
    {"-o", 1, 2},      {"-s", 1, 2},      {"-t", 1, 2},
};

// The file name of a map_Kd statement: what follows its options, blanks inside kept.
std::string_view mapFileName(std::string_view rest) {
    for (;;) {
        std::string_view before = rest;
        std::string_view word = nextWord(rest);
        const MapOption* option = nullptr;
        for (const MapOption& o : kMapOptions)
            if (word == o.name) option = &o;
        if (option == nullptr) return trim(before);
        for (int k = 0; k < option->values; ++k) nextWord(rest);
        for (int k = 0; k < option->moreValues; ++k) {
            std::string_view look = rest;
            float ignored;
            if (!readFloat(nextWord(look), ignored)) break;
            rest = look;
        }
    }
}

// Reads the materials of one MTL file; a material already known keeps its first definition.
void parseMTL(const File& f, std::vector<MtlMaterial>& materials, Findings& findings) {
    Lines lines(f);
    std::string_view line;
    MtlMaterial* current = nullptr;
    float numbers[3];
    while (lines.next(line)) {
        std::string_view rest = line;
        std::string_view word = nextWord(rest);
        if (word.empty() || word[0] == '#') continue;
        const Place at{f.name, lines.number(), lines.offset()};
        if (word == "newmtl") {
            std::string name(trim(rest));
            current = nullptr;
            if (std::none_of(materials.begin(), materials.end(), [&](const MtlMaterial& m) { return m.name == name; })) {
                materials.push_back({});
                current = &materials.back();
                current->name = name;
                current->libraryName = f.name;
            }
        } else if (current == nullptr) {
            continue;
        } else if (word == "Kd") {
            std::string_view look = rest;
            std::string_view first = nextWord(look);
            if (first == "spectral" || first == "xyz") continue; // no colour bytes to take
            if (readNumbers(rest, numbers, 3, 3, at, "Kd", findings) < 0) continue;
            for (int k = 0; k < 3; ++k) {
                float scaled = numbers[k] * 255.0f;
                current->color[k] = scaled >= 255.0f ? 255
                                    : scaled > 0.0f  ? static_cast<std::uint8_t>(std::lround(scaled))
                                                     : 0;
            }
        } else if (word == "map_Kd") {
            current->hasTexture = true;
            current->texturePath = std::string(mapFileName(rest));
            current->textureLine = at.line;
            current->textureOffset = at.offset;
        }
    }
}

// The folder part of a file name, with its separator.
std::string folderOf(const std::string& name) {
    std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Opens a library named by an OBJ: beside the OBJ, and when not found there, by its own
// name alone beside the OBJ (a path written on another machine).
FilePtr openLibrary(const File& obj, const std::string& name) {
    const std::string folder = folderOf(obj.name);
    if (FilePtr f = OpenInputFile(folder + name, Share::Read)) return f;
    std::size_t slash = name.find_last_of("/\\");
    if (slash == std::string::npos) return nullptr;
    return OpenInputFile(folder + name.substr(slash + 1), Share::Read);
}

void readLibrary(const File& obj, const ObjData::Library& lib, const std::string& name,
                 std::vector<MtlMaterial>& materials, std::vector<std::string>& opened, Findings& findings) {
    FilePtr f = openLibrary(obj, name);
    if (!f) {
        findings.note(obj.name, lib.line, lib.offset,
                      format("the material library %s could not be opened; its materials are white and untextured.",
                             shown(name).c_str()));
        opened.push_back(name);
        return;
    }
    opened.push_back(f->name);
    parseMTL(*f, materials, findings);
}

void readLibraries(const File& obj, const ObjData& d, std::vector<MtlMaterial>& materials,
                   std::vector<std::string>& opened, Findings& findings) {
    for (const ObjData::Library& lib : d.libraries) {
        // One file name with blanks in it, or several names.
        std::vector<std::string> names;
        std::string_view rest = lib.name;
        for (std::string_view w = nextWord(rest); !w.empty(); w = nextWord(rest)) names.emplace_back(w);
        if (names.size() > 1 && !openLibrary(obj, lib.name)) {
            for (const std::string& name : names) readLibrary(obj, lib, name, materials, opened, findings);
        } else {
            readLibrary(obj, lib, lib.name, materials, opened, findings);
        }
    }
}

// A material of the model to be: which usemtl name it is, and what its faces and its
// library entry make of it.
struct Surface {
    std::uint32_t key;          // index into ObjData::materials; its size for faces without one
    const MtlMaterial* library; // null when no library defines it
    bool smooth = false, flat = false;
    std::uint32_t faces = 0;
    std::string texture = {}; // the image's base name
};

// Everything Create New Model takes from an OBJ: its statements, its libraries, and the
// surfaces in the model's order, with the notes and problems found on the way.
struct Study {
    ObjData d;
    std::vector<MtlMaterial> library;
    std::vector<std::string> libraries;
    std::vector<Surface> surfaces;
    std::vector<std::uint32_t> surfaceOf; // per key
};

constexpr std::uint32_t kMaxModelCount = mod::kMaxSlotValue;

void study(File& obj, Study& s, Findings& findings) {
    ObjData& d = s.d;
    parseOBJ(obj, d, findings);
    readLibraries(obj, d, s.library, s.libraries, findings);

    // The materials that faces use, in the order of their libraries (a modeller lists them
    // there by name, and our export numbers them in the .mod's order); names that no library
    // defines, and faces with no usemtl, follow in the order of first use.
    const std::uint32_t used = static_cast<std::uint32_t>(d.materials.size());
    std::vector<std::uint32_t> facesOf(used + 1, 0); // the last for faces without a material
    for (const ObjFace& face : d.faces) ++facesOf[face.material == kNone ? used : face.material];
    for (std::uint32_t m = 0; m <= used; ++m) {
        if (facesOf[m] == 0) continue;
        Surface surface{m, nullptr};
        for (const MtlMaterial& entry : s.library)
            if (m < used && entry.name == d.materials[m]) surface.library = &entry;
        if (surface.library == nullptr && m < used)
            findings.note(obj.name, 0, 0,
                          format("the material %s is in no material library; it is white and untextured.",
                                 shown(d.materials[m]).c_str()));
        if (m == used) findings.note(obj.name, 0, 0, "faces without a material get one that is white and untextured.");
        s.surfaces.push_back(surface);
    }
    std::stable_sort(s.surfaces.begin(), s.surfaces.end(), [&](const Surface& a, const Surface& b) {
        return a.library != nullptr && (b.library == nullptr || a.library < b.library);
    });
    s.surfaceOf.assign(used + 1, kNone);
    for (std::uint32_t i = 0; i < s.surfaces.size(); ++i) s.surfaceOf[s.surfaces[i].key] = i;
    for (const ObjFace& face : d.faces) {
        Surface& surface = s.surfaces[s.surfaceOf[face.material == kNone ? used : face.material]];
        (face.smooth ? surface.smooth : surface.flat) = true;
        ++surface.faces;
    }
    for (Surface& surface : s.surfaces) {
        const MtlMaterial* m = surface.library;
        if (surface.smooth && surface.flat)
            findings.note(obj.name, 0, 0,
                          format("the material %s has smooth and flat faces; it is made smooth.",
                                 m ? shown(m->name).c_str() : "(none)"));
        if (m == nullptr || !m->hasTexture) continue;
        // Modellers write paths with either separator.
        surface.texture = ImageBaseName(m->texturePath, "\\/");
        if (surface.texture.size() > static_cast<std::size_t>(kImageNameBytes))
            findings.problem(m->libraryName, m->textureLine, m->textureOffset,
                             format("the texture %s has the name %s of %zu characters; at most %d fit.",
                                    shown(m->texturePath).c_str(), shown(surface.texture).c_str(), surface.texture.size(),
                                    kImageNameBytes));
    }

    // What a model holds.
    if (s.surfaces.size() > static_cast<std::size_t>(kMaxSurfaces))
        findings.problem(obj.name, 0, 0,
                         format("%zu materials are used; a model holds at most %d.", s.surfaces.size(), kMaxSurfaces));
    if (d.points.size() > kMaxModelCount)
        findings.problem(obj.name, 0, 0, format("%zu points; a model holds at most %u.", d.points.size(), kMaxModelCount));
    if (d.faces.size() > kMaxModelCount)
        findings.problem(obj.name, 0, 0, format("%zu faces; a model holds at most %u.", d.faces.size(), kMaxModelCount));
    for (const ObjFace& face : d.faces)
        if (face.cornerCount > static_cast<std::uint32_t>(kMaxCorners))
            findings.problem(obj.name, face.line, face.offset,
                             format("the face has %u corners; at most %d fit.", face.cornerCount, kMaxCorners));
}

std::string placed(const OBJProblem& p) {
    return p.line > 0 ? format("%s, line %u: %s", p.file.c_str(), p.line, p.text.c_str())
                      : format("%s: %s", p.file.c_str(), p.text.c_str());
}

// Prints the first problem of a refused reading, or else the notes of the reading.
void tell(const std::vector<OBJProblem>& found, const File& file) {
    const OBJProblem* first = nullptr;
    std::size_t problems = 0;
    for (const OBJProblem& p : found) {
        if (p.note) continue;
        if (first == nullptr) first = &p;
        ++problems;
    }
    if (first == nullptr) {
        for (const OBJProblem& p : found) Say("NOTE: %s\n", placed(p).c_str());
        return;
    }
    Say("ERROR: %s\n", placed(*first).c_str());
    if (problems > 1)
        Say("ERROR: %s has %zu more problems; keelwright check %s lists them.\n", file.name.c_str(), problems - 1,
            file.name.c_str());
}

} // namespace

// ---- Create New Model ---------------------------------------------------------------------------

std::int32_t ReadOBJ(File& obj, ModelInfo& info) {
    info = ModelInfo{};
    std::vector<OBJProblem> found;
    Findings findings(found);
    Study s;
    study(obj, s, findings);
    tell(found, obj);
    if (findings.refused()) return 1;

    const ObjData& d = s.d;
    info.nSurfaces = static_cast<std::uint32_t>(s.surfaces.size());
    info.stringsSize = 1; // the pool's leading zero byte
    for (std::uint32_t i = 0; i < s.surfaces.size(); ++i) {
        const Surface& surface = s.surfaces[i];
        std::uint8_t color[3] = {0xFF, 0xFF, 0xFF};
        if (surface.library != nullptr) std::memcpy(color, surface.library->color, 3);
        // The fourth byte zero, as a LightWave object's COLR holds it: the model is the one
        // the LightWave way makes of the same ship.
        info.surfColors[i] = std::uint32_t{color[0]} | std::uint32_t{color[1]} << 8 | std::uint32_t{color[2]} << 16;
        // A material is smooth when any of its faces is: the smoothing flag of a LightWave
        // surface (FLAG value 4) as the reading holds it, bytes exchanged.
        info.surfFlags[i] = surface.smooth ? 0x400 : 0;
        if (surface.library != nullptr && surface.library->hasTexture) RecordImageName(info, i, surface.texture);
    }
    // An untextured material refers to the name NULL when the file has it, as a LightWave
    // surface that names the image NULL does, and to offset 0 otherwise: either way it equals
    // nullTexture.
    for (std::uint32_t i = 0; i < s.surfaces.size(); ++i)
        if (s.surfaces[i].library == nullptr || !s.surfaces[i].library->hasTexture) info.surfTexture[i] = info.nullTexture;

    const std::size_t nPolys = d.faces.size();
    const bool hasUV = std::any_of(d.faces.begin(), d.faces.end(), [](const ObjFace& f) { return f.hasUV; });
    std::uint32_t mostCorners = 0;
    for (const ObjFace& face : d.faces) mostCorners = std::max(mostCorners, face.cornerCount);
    if (!Allocate(pvertices, d.points.size(), "Memory Allocation for pvertices Failed.\n") ||
        !Allocate(ppolys, nPolys, static_cast<int>(mostCorners), "ppolys memory allocation failed.\n"))
        return 1;
    // The working model holds LightWave coordinates: z as the game's, negated.
    for (std::size_t i = 0; i < d.points.size(); ++i) pvertices[i] = {d.points[i].x, d.points[i].y, -d.points[i].z};
    const std::uint32_t used = static_cast<std::uint32_t>(d.materials.size());
    for (std::size_t p = 0; p < nPolys; ++p) {
        const ObjFace& face = d.faces[p];
        PolyRecord poly = ppolys[p];
        poly.cornerCount() = static_cast<std::int32_t>(face.cornerCount);
        poly.surface() = static_cast<std::int32_t>(s.surfaceOf[face.material == kNone ? used : face.material] + 1);
        // The corners in file order: it is the .mod's order, which the generator writes.
        for (std::uint32_t c = 0; c < face.cornerCount; ++c)
            poly.corner(static_cast<int>(c + 1)) = static_cast<std::int32_t>(d.cornerPoint[face.firstCorner + c]);
    }
    // The UV rows are sized to the polygons just stored. A face without coordinates keeps
    // zeros in its rows, as an OBJ model always has.
    if (hasUV && (!Allocate(pUVCVU, ppolys, 0.0f, "pUVCVU memory allocation failed.\n") ||
                  !Allocate(pUVCVV, ppolys, 0.0f, "pUVCVV memory allocation failed.\n")))
        return 1;
    for (std::size_t p = 0; hasUV && p < nPolys; ++p) {
        const ObjFace& face = d.faces[p];
        if (!face.hasUV) continue;
        float* u = pUVCVU.Row(p);
        float* v = pUVCVV.Row(p);
        u[0] = v[0] = static_cast<float>(face.cornerCount);
        // v as LightWave has it, which is OBJ's: the generator writes 1 - v.
        for (std::uint32_t c = 0; c < face.cornerCount; ++c) {
            std::uint32_t t = d.cornerUV[face.firstCorner + c];
            u[c + 1] = d.uvs[2 * t];
            v[c + 1] = d.uvs[2 * t + 1];
        }
    }
    info.nVertices = static_cast<std::uint32_t>(d.points.size());
    info.nPolys = static_cast<std::uint32_t>(nPolys);
    info.hasUV = hasUV ? 1 : 0;
    Say("Read %s: %u points, %u faces, %u materials%s.\n", obj.name.c_str(), info.nVertices, info.nPolys, info.nSurfaces,
        hasUV ? ", texture coordinates" : "");
    return 0;
}

// ---- info and check -------------------------------------------------------------------------------

OBJSummary SummarizeOBJ(File& obj) {
    OBJSummary summary;
    Findings findings(summary.problems);
    Study s;
    study(obj, s, findings);
    findings.finish(obj.name);
    const ObjData& d = s.d;
    summary.points = static_cast<std::uint32_t>(std::min<std::size_t>(d.points.size(), kNone));
    summary.faces = static_cast<std::uint32_t>(std::min<std::size_t>(d.faces.size(), kNone));
    summary.textureCoordinates = static_cast<std::uint32_t>(std::min<std::size_t>(d.uvs.size() / 2, kNone));
    summary.hasUV = std::any_of(d.faces.begin(), d.faces.end(), [](const ObjFace& f) { return f.hasUV; });
    std::vector<std::uint8_t> usedPoint(d.points.size(), 0);
    for (const ObjFace& face : d.faces) {
        summary.mostCorners = std::max(summary.mostCorners, face.cornerCount);
        summary.corners += face.cornerCount;
        ++(face.cornerCount == 3   ? summary.triangles
           : face.cornerCount == 4 ? summary.quads
           : face.cornerCount > 4  ? summary.moreCorners
                                   : summary.fewerCorners);
        for (std::uint32_t c = face.firstCorner; c < face.firstCorner + face.cornerCount; ++c)
            if (d.cornerPoint[c] < usedPoint.size()) usedPoint[d.cornerPoint[c]] = 1;
    }
    for (std::size_t i = 0; i < d.points.size(); ++i) {
        const Vertex& p = d.points[i];
        if (!usedPoint[i]) {
            summary.loosePoints.push_back(static_cast<std::uint32_t>(i));
            summary.loosePositions.push_back(p);
        }
        if (i == 0) summary.min = summary.max = p;
        summary.min = {std::min(summary.min.x, p.x), std::min(summary.min.y, p.y), std::min(summary.min.z, p.z)};
        summary.max = {std::max(summary.max.x, p.x), std::max(summary.max.y, p.y), std::max(summary.max.z, p.z)};
    }
    summary.libraries = s.libraries;
    for (const Surface& surface : s.surfaces) {
        OBJMaterial m{surface.library ? surface.library->name
                      : surface.key < d.materials.size() ? d.materials[surface.key] : std::string(),
                      surface.library != nullptr, {0xFF, 0xFF, 0xFF}, surface.texture, surface.smooth, surface.faces};
        if (surface.library) std::memcpy(m.color, surface.library->color, 3);
        summary.materials.push_back(m);
    }
    return summary;
}

// ---- the import ---------------------------------------------------------------------------------
bool SameCoordinate(float read, float stored, const Vertex& storedPoint) {
    if (std::isnan(read) && std::isnan(stored)) return true;
    // Six decimals round by up to 5e-7; a modeller that turns y-up points to z-up and back
    // with a float matrix (Blender's holds cos 90 degrees as -4.4e-8) moves each coordinate by
    // a few float steps of the point's size.
    constexpr double kSixDecimals = 6e-7;
    constexpr double kFloatNoise = 0x1p-22;
    double size = std::fabs(static_cast<double>(storedPoint.x)) + std::fabs(static_cast<double>(storedPoint.y)) +
                  std::fabs(static_cast<double>(storedPoint.z));
    return std::fabs(static_cast<double>(read) - static_cast<double>(stored)) <= kSixDecimals + kFloatNoise * size;
}

std::int32_t ReadOBJForImport(File& obj, File& mod, ModelInfo& info) {
    info = ModelInfo{};
    ObjData d;
    std::vector<OBJProblem> found;
    Findings findings(found);
    parseOBJ(obj, d, findings);
    tell(found, obj);
    if (findings.refused()) return 1;
    // Only the points are imported: the faces' blocks are given back before the mesh's are had.
    Release(d.faces);
    Release(d.cornerPoint);
    Release(d.cornerUV);
    Release(d.uvs);
    ModMesh mesh;
    try {
        ReadModMesh(mod, 1, mesh, "Unable to proceed with import.");
    } catch (const JobFailed&) {
        return 1;
    }
    const std::size_t all = mesh.points.size();
    std::vector<std::uint8_t> used(all, 0);
    for (const ModCorner& c : mesh.corners) used[c.point] = 1;
    const std::size_t usedCount = static_cast<std::size_t>(std::count(used.begin(), used.end(), 1));
    // Every point, or the points that polygons use: a modeller drops the others.
    const bool everyPoint = d.points.size() == all;
    if (!everyPoint && d.points.size() != usedCount) {
        Say("ERROR: %s has %zu points, but the first mesh of %s has %zu, of which its polygons use "
            "%zu.  Unable to proceed with import.\n",
            obj.name.c_str(), d.points.size(), mod.name.c_str(), all, usedCount);
        return 1;
    }
    for (std::size_t p = 0; p < mesh.polys.size(); ++p) {
        if (mesh.polys[p].cornerCount > static_cast<std::uint32_t>(kMaxCorners)) {
            Say("ERROR: POLY %zu of %s has %u corners; the normals can be recomputed for at most %d.  "
                "Unable to proceed with import.\n",
                p + 1, mod.name.c_str(), mesh.polys[p].cornerCount, kMaxCorners);
            return 1;
        }
    }

    std::uint32_t mostCorners = 0;
    for (const ModPolygon& poly : mesh.polys) mostCorners = std::max(mostCorners, poly.cornerCount);
    if (!Allocate(pvertices, all, "Memory Allocation for pvertices Failed.\n") ||
        !Allocate(ppolys, mesh.polys.size(), static_cast<int>(mostCorners), "ppolys memory allocation failed.\n"))
        return 1;
    for (std::size_t i = 0, j = 0; i < all; ++i) {
        const Vertex& stored = mesh.points[i];
        pvertices[i] = stored;
        if (!everyPoint && !used[i]) continue;
        const Vertex& read = d.points[j++];
        Vertex& p = pvertices[i];
        if (!SameCoordinate(read.x, stored.x, stored)) p.x = read.x;
        if (!SameCoordinate(read.y, stored.y, stored)) p.y = read.y;
        if (!SameCoordinate(read.z, stored.z, stored)) p.z = read.z;
    }
    // The normals are recomputed over the .mod's own polygons, whatever the modeller did to
    // the faces.
    for (std::size_t p = 0; p < mesh.polys.size(); ++p) {
        const ModPolygon& src = mesh.polys[p];
        PolyRecord poly = ppolys[p];
        poly.cornerCount() = static_cast<std::int32_t>(src.cornerCount);
        poly.surface() = static_cast<std::int32_t>(src.material + 1);
        for (std::uint32_t c = 0; c < src.cornerCount; ++c)
            poly.corner(static_cast<int>(c + 1)) = static_cast<std::int32_t>(mesh.corners[src.firstCorner + c].point);
    }
    info.nVertices = static_cast<std::uint32_t>(all);
    info.nPolys = static_cast<std::uint32_t>(mesh.polys.size());
    Say("Read %s: %zu points, %s.\n", obj.name.c_str(), d.points.size(),
        everyPoint ? "every point of the mesh" : "the points that its polygons use");
    return 0;
}

} // namespace kw

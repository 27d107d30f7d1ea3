// Reading OBJ files and the MTL files they name.
//
// A line-by-line reading of the statements a mesh needs: v, vt, f (fo), s, usemtl and mtllib
// in the OBJ, newmtl, Kd and map_Kd in the MTL. Everything else (vn, o, g, l, p, comments,
// the statements of curves and surfaces) is passed over. Lines may end in CR LF, and a
// UTF-8 byte-order mark before the first line is passed over. Numbers are read as the
// nearest float to their text (as std::from_chars reads them), so the shortest text of a
// float gives that float back. Every statement that cannot be read is a problem, found with
// its file, line and text; the reading goes on past it so that check can list them all, and
// a job is refused. Each step is linear in the text: a library is read once however often it
// is named, and names are looked up in hash tables.
#include "objfile/objtext.h"
#include "fileio/text.h"
#include "modfile/modfile.h"
#include "modfile/modformat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fast_float/fast_float.h>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace kw::objtext {

namespace {

constexpr int kMaxPointNumbers = 7;     // x y z, then w or a colour r g b, which are not kept
constexpr int kMaxUVNumbers = 3;        // u v w
constexpr std::size_t kShownChars = 40; // of a value quoted in a message

// What a message shows of a piece of a line: as a line shows it, and not too long.
std::string shown(std::string_view s) {
    return ShownExcerpt(s, kShownChars);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The lines of a file, with CR LF or LF endings, numbered from 1. A byte-order mark at the
// start is not part of the first line: editors on Windows write one.
class Lines {
  public:
    explicit Lines(const File& f)
        : start_(reinterpret_cast<const char*>(f.bytes.data())), p_(start_),
          end_(p_ + f.bytes.size()) {
        constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        if (std::string_view(p_, static_cast<std::size_t>(end_ - p_)).substr(0, 3) ==
            kByteOrderMark)
            p_ += 3;
    }
    bool next(std::string_view& line) {
        if (p_ == end_) return false;
        offset_ = static_cast<std::uint64_t>(p_ - start_);
        const char* nl =
            static_cast<const char*>(std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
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
std::string_view nextWord(std::string_view& rest) {
    const char* p = rest.data();
    const char* end = p + rest.size();
    while (p != end && isBlank(*p))
        ++p;
    const char* start = p;
    while (p != end && !isBlank(*p))
        ++p;
    rest = std::string_view(p, static_cast<std::size_t>(end - p));
    return std::string_view(start, static_cast<std::size_t>(p - start));
}

const char* skipBlanks(const char* p, const char* end) {
    while (p != end && isBlank(*p))
        ++p;
    return p;
}

enum class Number { Read, NotANumber, NotFinite };

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of the digit c, or more than 9 for any other character: the digit loops test and
// take a character's value in one step.
unsigned digitValue(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// A number as modellers mostly write them, at most kExactDigits digits with a point or none
// and no exponent, read as the nearest float: its digits and the power of ten that divides
// them are exact as doubles, so their quotient is the double nearest the number, and that
// double rounded again is the float nearest it unless it lies halfway between two floats
// (its 29 bits past a float's are 1 and then zeros). False for any other number, or that
// halfway case, which fast_float reads.
constexpr std::ptrdiff_t kExactDigits = 15; // below 2^53
constexpr double kPowersOfTen[kExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
bool plainFloatAt(const char* p, const char* end, float& value, const char*& stop) {
    const char* q = p + (p != end && *p == '-');
    const char* const first = q;
    std::uint64_t digits = 0; // wraps past 19 digits, which are then not read here
    unsigned digit = 0;
    while (q != end && (digit = digitValue(*q)) <= 9) {
        digits = digits * 10 + digit;
        ++q;
    }
    const char* const point = q;
    if (q != end && *q == '.') {
        ++q;
        while (q != end && (digit = digitValue(*q)) <= 9) {
            digits = digits * 10 + digit;
            ++q;
        }
    }
    const std::ptrdiff_t fraction = point == q ? 0 : q - point - 1;
    const std::ptrdiff_t count = (point - first) + fraction;
    if (count == 0 || count > kExactDigits || (q != end && (*q == 'e' || *q == 'E'))) return false;
    const double wide = static_cast<double>(digits) / kPowersOfTen[fraction];
    std::uint64_t bits = 0;
    std::memcpy(&bits, &wide, sizeof bits);
    constexpr std::uint64_t kPastFloat = (std::uint64_t{1} << 29) - 1,
                            kHalfway = std::uint64_t{1} << 28;
    if ((bits & kPastFloat) == kHalfway) return false;
    const float narrow = static_cast<float>(wide);
    value = first == p ? narrow : -narrow;
    stop = q;
    return true;
}

// The number at p, read as the nearest float; a leading + is allowed, as modellers write
// it. A number beyond a float's range (either way) is none. stop is where it ends.
// What plainFloatAt does not read goes to fast_float, which rounds as std::from_chars does
// but gives a number beyond the range as infinity or zero rather than as out of range: those
// are told apart here from a written infinity and from a zero of zero digits.
Number floatAt(const char* p, const char* end, float& value, const char*& stop) {
    if (end - p > 1 && *p == '+') ++p;
    if (plainFloatAt(p, end, value, stop)) return Number::Read;
    float read = 0;
    const auto r = fast_float::from_chars(p, end, read);
    stop = r.ptr;
    if (r.ec != std::errc()) return Number::NotANumber;
    const char* digits = p + (*p == '-');
    if (!std::isfinite(read))
        return *digits == 'i' || *digits == 'I' || *digits == 'n' || *digits == 'N'
                   ? Number::NotFinite
                   : Number::NotANumber;
    if (read == 0) {
        for (const char* d = digits; d != r.ptr && *d != 'e' && *d != 'E'; ++d)
            if (isDigit(*d) && *d != '0') return Number::NotANumber;
    }
    value = read;
    return Number::Read;
}

// A word that is a number and nothing else.
Number readFloat(std::string_view word, float& value) {
    const char* end = word.data() + word.size();
    const char* stop = nullptr;
    float read = 0;
    Number n = floatAt(word.data(), end, read, stop);
    if (stop != end) return Number::NotANumber;
    if (n == Number::Read) value = read;
    return n;
}

enum class Whole { Read, NotWhole, TooLarge };

// The whole number at p, with a minus sign or none, taken off: p moves past it. A face's
// references are short: their digits are added up here, and a number of more digits than
// a long long always holds is left to std::from_chars, which tells whether it fits.
constexpr std::ptrdiff_t kPlainDigits = 18;
Whole wholeAt(const char*& p, const char* end, long long& value) {
    const char* q = p + (p != end && *p == '-');
    const char* const digits = q;
    const char* const last = end - q > kPlainDigits ? q + kPlainDigits : end;
    long long n = 0;
    unsigned digit = 0;
    while (q != last && (digit = digitValue(*q)) <= 9) {
        n = n * 10 + digit;
        ++q;
    }
    if (q == digits) return Whole::NotWhole;
    if (q == end || !isDigit(*q)) {
        value = digits == p ? n : -n;
        p = q;
        return Whole::Read;
    }
    auto r = std::from_chars(p, end, value);
    if (r.ptr == p) return Whole::NotWhole;
    p = r.ptr;
    return r.ec == std::errc::result_out_of_range ? Whole::TooLarge : Whole::Read;
}

// A word that is a whole number and nothing else.
Whole readWhole(std::string_view word, long long& value) {
    const char* p = word.data();
    const char* end = p + word.size();
    Whole w = wholeAt(p, end, value);
    return p == end ? w : Whole::NotWhole;
}

// The digits of a whole number as a message gives them: without its sign and leading zeros.
std::string digitsOf(std::string_view word) {
    if (!word.empty() && word[0] == '-') word.remove_prefix(1);
    while (word.size() > 1 && word[0] == '0')
        word.remove_prefix(1);
    return std::string(word);
}

// printf into a string.
std::string format(const char* pattern, ...) KW_PRINTF_FORMAT(1, 2);
std::string format(const char* pattern, ...) {
    char buf[512];
    va_list args;
    va_start(args, pattern);
    int n = std::vsnprintf(buf, sizeof buf, pattern, args);
    va_end(args);
    return n < 0 ? std::string()
                 : std::string(buf,
                               std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

} // namespace

void Findings::finish(const std::string& file) {
    if (unlisted_ > 0)
        list_.push_back(found(refused_ ? Severity::Error : Severity::Warning, file, 0, 0,
                              format("%zu more, not listed", unlisted_), unlisted_));
    unlisted_ = 0;
}

void Findings::add(Diagnostic p) {
    refused_ = refused_ || p.severity == Severity::Error;
    if (list_.size() < kMaxListed)
        list_.push_back(std::move(p));
    else
        ++unlisted_;
}

namespace {

// Where a statement is: its file, line and first byte.
struct Place {
    const std::string& file;
    std::uint32_t line;
    std::uint64_t offset;
};

// Reads the numbers of a statement, at least min and at most max; a word that starts a
// comment ends them. Returns how many, or -1 after a problem.
int readNumbers(std::string_view rest, float* values, int min, int max, const Place& at,
                const char* statement, Findings& findings) {
    const char* p = rest.data();
    const char* const end = p + rest.size();
    // Most lines are plain numbers and nothing else: those are read in one lean pass, and any
    // other line again from its start below, with its messages.
    int n = 0;
    for (const char* q = skipBlanks(p, end); n < max; ++n) {
        const char* stop = nullptr;
        if (q == end || !plainFloatAt(q, end, values[n], stop) || (stop != end && !isBlank(*stop)))
            break;
        q = skipBlanks(stop, end);
        if (q == end && n + 1 >= min) return n + 1;
    }
    n = 0;
    for (;; ++n) {
        p = skipBlanks(p, end);
        if (p == end || *p == '#') break;
        const char* stop = nullptr;
        Number read = n < max ? floatAt(p, end, values[n], stop) : Number::NotANumber;
        if (read == Number::Read && (stop == end || isBlank(*stop))) {
            p = stop;
            continue;
        }
        std::string_view left(p, static_cast<std::size_t>(end - p));
        const std::string_view w = nextWord(left);
        if (n == max) {
            findings.problem(at.file, at.line, at.offset,
                             format("%s takes at most %d numbers; '%s' is one more.", statement,
                                    max, shown(w).c_str()));
        } else if (read == Number::NotFinite && (stop == end || isBlank(*stop))) {
            findings.problem(
                at.file, at.line, at.offset,
                format("%s takes finite numbers; '%s' is not one.", statement, shown(w).c_str()));
        } else {
            findings.problem(at.file, at.line, at.offset,
                             format("%s takes numbers; '%s' is not a number a float holds.",
                                    statement, shown(w).c_str()));
        }
        return -1;
    }
    if (n < min) {
        findings.problem(at.file, at.line, at.offset,
                         format("%s takes %s%d number%s; the line has %d.", statement,
                                min < max ? "at least " : "", min, min == 1 ? "" : "s", n));
        return -1;
    }
    return n;
}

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

// A corner of a face as written: point[/[uv][/normal]], each a whole number.
struct CornerText {
    long long point = 0, uv = 0;
    Whole pointRead = Whole::NotWhole, uvRead = Whole::NotWhole;
    std::string_view pointText, uvText; // the numbers' text
    bool withUV = false;
};

// Reads the corner at p; returns where it ends, or null when the word there is not one.
const char* cornerAt(const char* p, const char* end, CornerText& c) {
    auto whole = [&](long long& value, Whole& read, std::string_view& text) {
        const char* start = p;
        read = wholeAt(p, end, value);
        text = std::string_view(start, static_cast<std::size_t>(p - start));
        return read != Whole::NotWhole;
    };
    if (!whole(c.point, c.pointRead, c.pointText)) return nullptr;
    if (p != end && *p == '/') {
        ++p;
        if (p != end && *p != '/' && !isBlank(*p)) {
            if (!whole(c.uv, c.uvRead, c.uvText)) return nullptr;
            c.withUV = true;
        }
        if (p != end && *p == '/') {
            ++p;
            long long normal = 0;
            Whole normalRead;
            std::string_view normalText;
            if (!whole(normal, normalRead, normalText)) return nullptr;
        }
    }
    return p == end || isBlank(*p) ? p : nullptr;
}

// Whether a reference is counted from the end.
bool countsBack(long long value, Whole read, std::string_view text) {
    return read == Whole::TooLarge ? text[0] == '-' : value < 0;
}

// The corners of a face as modellers write them, each reference counted from 1 in at most
// kLeanDigits digits, read onto the ends of d's corner lists without keeping their text.
// False, with the lists as they were, for any other face: the general reading below takes it
// again, and finds the text of a problem where the line has it.
constexpr std::ptrdiff_t kLeanDigits = 9; // below ObjData::kTooLarge
bool leanFace(const char* p, const char* end, ObjData& d, ObjFace& face) {
    const std::size_t firstCorner = d.cornerPoint.size(), firstUV = d.cornerUV.size();
    auto reference = [&](std::uint32_t& value) {
        const char* const start = p;
        std::uint32_t n = 0; // wraps past kLeanDigits, which are then not read here
        unsigned digit = 0;
        while (p != end && (digit = digitValue(*p)) <= 9) {
            n = n * 10 + digit;
            ++p;
        }
        value = n;
        return p != start && p - start <= kLeanDigits && n != 0;
    };
    std::uint32_t count = 0;
    bool anyUV = false, anyWithout = false, read = true;
    for (;;) {
        p = skipBlanks(p, end);
        if (p == end || *p == '#') break;
        std::uint32_t point = 0, uv = 0, normal = 0;
        bool withUV = false;
        read = reference(point);
        if (read && p != end && *p == '/') {
            ++p;
            if (p != end && *p != '/' && !isBlank(*p)) read = withUV = reference(uv);
            if (read && p != end && *p == '/') {
                ++p;
                read = reference(normal);
            }
        }
        if (!read || (p != end && !isBlank(*p))) {
            read = false;
            break;
        }
        d.cornerPoint.push_back(point - 1);
        d.cornerUV.push_back(withUV ? uv - 1 : kNone);
        (withUV ? anyUV : anyWithout) = true;
        ++count;
    }
    if (!read || (anyUV && anyWithout)) {
        d.cornerPoint.resize(firstCorner);
        d.cornerUV.resize(firstUV);
        return false;
    }
    face.cornerCount = count;
    face.hasUV = anyUV;
    return true;
}

// Reads a face's corners onto the ends of d's corner lists; after a problem they are taken
// off again.
bool readFace(std::string_view rest, ObjData& d, ObjFace& face, const Place& at,
              Findings& findings) {
    if (leanFace(rest.data(), rest.data() + rest.size(), d, face)) return true;
    const std::uint32_t firstCorner = static_cast<std::uint32_t>(d.cornerPoint.size());
    const std::size_t firstUV = d.cornerUV.size();
    face.cornerCount = 0;
    const char* p = rest.data();
    const char* const end = p + rest.size();
    const char* wordAt = p;
    auto word = [&] {
        std::string_view left(wordAt, static_cast<std::size_t>(end - wordAt));
        return shown(nextWord(left));
    };
    auto refuse = [&](std::string text) {
        findings.problem(at.file, at.line, at.offset, std::move(text));
        d.largePoints.clear();
        d.largeUVs.clear();
        d.cornerPoint.resize(firstCorner);
        d.cornerUV.resize(firstUV);
        return false;
    };
    bool anyUV = false, anyWithout = false;
    for (;;) {
        p = wordAt = skipBlanks(p, end);
        if (p == end || *p == '#') break;
        CornerText c;
        p = cornerAt(p, end, c);
        if (p == nullptr)
            return refuse(format(
                "'%s' is not a face corner (point, point/uv, point//normal or point/uv/normal, each a "
                "whole number).",
                word().c_str()));
        const std::uint32_t corner = static_cast<std::uint32_t>(d.cornerPoint.size());
        std::uint32_t pointIndex = 0, uvIndex = kNone;
        // A point counted from the end must lie before this line; one counted from the start
        // may follow it, and is checked once the file is read.
        if (countsBack(c.point, c.pointRead, c.pointText)) {
            if (c.pointRead == Whole::TooLarge || !resolve(c.point, d.points.size(), pointIndex))
                return refuse(
                    format("the corner '%s' counts back %s points, but %zu come before it.",
                           word().c_str(), shown(digitsOf(c.pointText)).c_str(), d.points.size()));
        } else if (c.pointRead == Whole::Read && c.point == 0) {
            return refuse(
                format("the corner '%s' names point 0; points count from 1.", word().c_str()));
        } else if (c.pointRead == Whole::TooLarge || c.point - 1 >= ObjData::kTooLarge) {
            pointIndex = ObjData::kTooLarge;
            d.largePoints[corner] = digitsOf(c.pointText);
        } else {
            pointIndex = static_cast<std::uint32_t>(c.point - 1);
        }
        if (c.withUV) {
            if (countsBack(c.uv, c.uvRead, c.uvText)) {
                if (c.uvRead == Whole::TooLarge || !resolve(c.uv, d.uvCount, uvIndex))
                    return refuse(format(
                        "the corner '%s' names texture coordinate -%s, but %zu come before it.",
                        word().c_str(), shown(digitsOf(c.uvText)).c_str(), d.uvCount));
            } else if (c.uvRead == Whole::Read && c.uv == 0) {
                return refuse(
                    format("the corner '%s' names texture coordinate 0, but %zu come before it.",
                           word().c_str(), d.uvCount));
            } else if (c.uvRead == Whole::TooLarge || c.uv - 1 >= ObjData::kTooLarge) {
                uvIndex = ObjData::kTooLarge;
                d.largeUVs[corner] = digitsOf(c.uvText);
            } else {
                uvIndex = static_cast<std::uint32_t>(c.uv - 1);
            }
            anyUV = true;
        } else {
            anyWithout = true;
        }
        d.cornerPoint.push_back(pointIndex);
        d.cornerUV.push_back(uvIndex);
        ++face.cornerCount;
    }
    if (anyUV && anyWithout)
        return refuse("the face gives texture coordinates to some of its corners only.");
    face.hasUV = anyUV;
    return true;
}

// Takes in a face that has been read: its shape and material are counted, and each of its
// corners marks its point used, or waits for the end of the file when it names one ahead.
void takeFace(ObjData& d, const ObjFace& face) {
    const std::uint32_t number = static_cast<std::uint32_t>(d.faceCount++);
    d.hasUV = d.hasUV || face.hasUV;
    d.mostCorners = std::max(d.mostCorners, face.cornerCount);
    d.corners += face.cornerCount;
    ++(face.cornerCount == 3   ? d.triangles
       : face.cornerCount == 4 ? d.quads
       : face.cornerCount > 4  ? d.moreCorners
                               : d.fewerCorners);
    if (face.cornerCount > static_cast<std::uint32_t>(kMaxCorners)) d.wideFaces.push_back(face);
    ObjData::Use& use = face.material == kNoMaterial ? d.noMaterial : d.uses[face.material];
    ++use.faces;
    (face.smooth ? use.smooth : use.flat) = true;
    const std::size_t first = d.cornerPoint.size() - face.cornerCount,
                      firstUV = d.cornerUV.size() - face.cornerCount;
    auto ahead = [&](std::uint32_t index, bool uv, std::uint32_t corner) {
        const auto& large = uv ? d.largeUVs : d.largePoints;
        auto written = index == ObjData::kTooLarge ? large.find(corner) : large.end();
        d.forward.push_back({number, face.line, face.offset, index, uv,
                             written == large.end() ? std::string() : written->second});
    };
    for (std::size_t c = first; c < d.cornerPoint.size(); ++c) {
        const std::uint32_t corner = static_cast<std::uint32_t>(c);
        if (d.cornerPoint[c] < d.points.size())
            d.usedPoint[d.cornerPoint[c]] = 1;
        else
            ahead(d.cornerPoint[c], false, corner);
        const std::uint32_t uv = d.cornerUV[firstUV + (c - first)];
        if (face.hasUV && uv >= d.uvCount) ahead(uv, true, corner);
    }
    // Most faces have no such reference: an empty table is not cleared again.
    if (!d.largePoints.empty()) d.largePoints.clear();
    if (!d.largeUVs.empty()) d.largeUVs.clear();
    if (!d.keepFaces) {
        d.cornerPoint.clear();
    } else if (d.drawing) {
        d.faceStarts.push_back(static_cast<std::uint32_t>(first));
        d.faceMaterials.push_back(face.material);
    } else {
        d.faces.push_back(face);
    }
    if (!d.keptUVs()) d.cornerUV.clear();
}

// The tables are had at their size, from a count of the statements that fill them, rather
// than copied over as they grow. The count only sizes them: they still grow if they must.
// A reading that keeps no faces keeps only the points, which cost less to grow than a
// second pass over the text (info of an OBJ of 65535 points: 2 ms of 27).
constexpr std::size_t kCountedAtMost = std::size_t{1} << 22; // items a count may ask for
constexpr std::size_t kCornersPerFace = 3; // a modeller's faces are mostly triangles

void reserveTables(const File& f, ObjData& d) {
    if (!d.keepFaces) return;
    std::size_t points = 0, uvs = 0, faces = 0;
    Lines lines(f);
    std::string_view line;
    auto endsWord = [](std::string_view rest, std::size_t at) {
        return rest.size() == at || isBlank(rest[at]);
    };
    while (lines.next(line)) {
        std::string_view rest = line.substr(static_cast<std::size_t>(
            skipBlanks(line.data(), line.data() + line.size()) - line.data()));
        if (rest.empty()) continue;
        if (rest[0] == 'v') {
            points += endsWord(rest, 1);
            uvs += rest.size() > 1 && rest[1] == 't' && endsWord(rest, 2);
        } else if (rest[0] == 'f') {
            faces += endsWord(rest, 1) || (rest.size() > 1 && rest[1] == 'o' && endsWord(rest, 2));
        }
    }
    d.points.reserve(std::min(points, kCountedAtMost));
    d.usedPoint.reserve(std::min(points, kCountedAtMost));
    if (d.keptUVs()) {
        d.uvs.reserve(2 * std::min(uvs, kCountedAtMost));
        d.cornerUV.reserve(kCornersPerFace * std::min(faces, kCountedAtMost));
    }
    if (!d.keepFaces) return;
    if (d.drawing) {
        d.faceStarts.reserve(std::min(faces, kCountedAtMost) + 1);
        d.faceMaterials.reserve(std::min(faces, kCountedAtMost));
    } else {
        d.faces.reserve(std::min(faces, kCountedAtMost));
    }
    d.cornerPoint.reserve(kCornersPerFace * std::min(faces, kCountedAtMost));
}

// The number of the material a usemtl names, given one at its first use. A file mostly names
// a few, often on every face as they alternate: those are compared in turn, which costs less
// than hashing the name each time.
constexpr std::size_t kComparedMaterials = 4;
std::uint32_t materialNumber(ObjData& d, std::string_view name) {
    for (std::size_t m = 0; m < std::min(d.materials.size(), kComparedMaterials); ++m)
        if (d.materials[m] == name) return static_cast<std::uint32_t>(m);
    auto known = d.materialNumbers.find(name);
    if (known == d.materialNumbers.end()) {
        known =
            d.materialNumbers.emplace(name, static_cast<std::uint32_t>(d.materials.size())).first;
        d.materials.push_back(known->first);
        d.uses.emplace_back();
    }
    return known->second;
}

// The comment that our export writes before a tagged point's v line, "# point N: NAME", read
// from its "#": false for any other. The name goes to the point of the v line that follows
// (N is that point's number in the export, which an edit above it changes).
bool readTagComment(std::string_view rest, std::string_view& name) {
    if (nextWord(rest) != "point") return false;
    std::string_view number = nextWord(rest);
    if (number.size() < 2 || number.back() != ':') return false;
    number.remove_suffix(1);
    for (char c : number)
        if (c < '0' || c > '9') return false;
    name = trim(rest);
    return true;
}

// The tag comments of a reading: a comment waits for the v line after it.
class TagComments {
  public:
    TagComments(const std::string& file, ObjData& d, Findings& findings)
        : file_(file), d_(d), findings_(findings) {}
    void comment(std::string_view line, const Place& at) {
        std::string_view name;
        if (!readTagComment(line.substr(line.find('#') + 1), name)) return;
        leftOut();
        if (name == kUnnamedTagComment) return; // a point without a name, as it was
        const std::string written(name);
        const std::string modName = TagNameOfNode(written);
        if (modName.empty()) {
            const std::string fault = TagNodeFault(written);
            const std::string designation = ParseTagName(written, TagForm::Shown).designation;
            findings_.note(
                at.file, at.line, at.offset,
                fault.empty()
                    ? format("the comment's name '%s' is no tag name (HardPoint1 to HardPoint%d, a "
                             "damage point a1 to f3, a pivot such as ABC_1_1pivot); the point "
                             "after it is left without a name.",
                             shown(written).c_str(), kMaxHardpoint)
                    : format("the comment's name '%s' would be a pivot, but its designation '%s' "
                             "%s; the point after it is left without a name.",
                             shown(written).c_str(), shown(designation).c_str(), fault.c_str()));
            return;
        }
        waiting_ = ObjData::TagComment{0, modName, written, at.line, at.offset};
    }
    // A v line: the point the comment before it names.
    void point(std::uint32_t index) {
        if (!waiting_) return;
        if (d_.tagComments.size() < kMaxTagPoints) {
            waiting_->point = index;
            d_.tagComments.push_back(std::move(*waiting_));
        } else {
            ++d_.tagCommentsPast;
        }
        waiting_.reset();
    }
    // Another tag comment, or the end of the file, before the v line that the last one waits
    // for.
    void leftOut() {
        if (!waiting_) return;
        findings_.note(file_, waiting_->line, waiting_->offset,
                       format("no v line follows the comment before the next tag comment or the "
                              "end of the file; its name '%s' is left out.",
                              shown(waiting_->written).c_str()));
        waiting_.reset();
    }

  private:
    const std::string& file_;
    ObjData& d_;
    Findings& findings_;
    std::optional<ObjData::TagComment> waiting_;
};

} // namespace

void ParseOBJ(File& f, ObjData& d, Findings& findings) {
    reserveTables(f, d);
    Lines lines(f);
    std::string_view line;
    std::uint32_t material = kNoMaterial;
    bool smooth = false;
    // The group that the faces read fall in: its level of detail and where it is named.
    struct {
        int level = 0;
        ObjData::Group named;
    } inGroup;
    float numbers[kMaxPointNumbers];
    TagComments tags(f.name, d, findings);
    while (lines.next(line)) {
        std::string_view rest = line;
        std::string_view word = nextWord(rest);
        if (word.empty()) continue;
        const Place at{f.name, lines.number(), lines.offset()};
        if (word[0] == '#') {
            if (d.readTags) tags.comment(line, at);
            continue;
        }
        if (is(word, "v")) {
            tags.point(static_cast<std::uint32_t>(d.points.size()));
            // A point that cannot be read still takes its number, so that the faces after it
            // are not reported for it too.
            if (readNumbers(rest, numbers, 3, kMaxPointNumbers, at, "v", findings) < 0)
                numbers[0] = numbers[1] = numbers[2] = 0;
            d.points.push_back({numbers[0], numbers[1], numbers[2]});
            d.usedPoint.push_back(0);
        } else if (is(word, "vt")) {
            int n = readNumbers(rest, numbers, 1, kMaxUVNumbers, at, "vt", findings);
            ++d.uvCount;
            if (d.keptUVs()) {
                d.uvs.push_back(n < 0 ? 0.0f : numbers[0]);
                d.uvs.push_back(n >= 2 ? numbers[1] : 0.0f);
            }
        } else if (is(word, "f") || is(word, "fo")) {
            ObjFace face{0,     material, false, at.line, static_cast<std::uint32_t>(at.offset),
                         smooth};
            if (readFace(rest, d, face, at, findings)) {
                takeFace(d, face);
                if (d.keptUVs()) d.faceLevels.push_back(static_cast<std::uint8_t>(inGroup.level));
                if (inGroup.level == 0 && !d.unleveled) d.unleveled = inGroup.named;
                if (inGroup.level > kMaxMeshes && !d.pastLevels) d.pastLevels = inGroup.named;
                if (inGroup.level >= 1 && inGroup.level <= kMaxMeshes)
                    d.levels |= 1u << inGroup.level;
            }
        } else if (is(word, "o") || is(word, "g")) {
            inGroup = {LevelOfName(trim(rest)), {std::string(trim(rest)), at.line, at.offset}};
        } else if (is(word, "s")) {
            std::string_view value = nextWord(rest);
            long long group = 0;
            if (is(value, "off") || is(value, "OFF") || is(value, "Off")) {
                smooth = false;
            } else if (readWhole(value, group) == Whole::Read) {
                smooth = group != 0;
            } else {
                findings.problem(at.file, at.line, at.offset,
                                 format("s takes a smoothing group number or off; '%s' is neither.",
                                        shown(value).c_str()));
            }
        } else if (is(word, "usemtl")) {
            material = materialNumber(d, trim(rest));
        } else if (is(word, "mtllib")) {
            std::string_view names = trim(rest);
            if (!names.empty()) d.libraries.push_back({std::string(names), at.line, at.offset});
        }
    }
    tags.leftOut();
    if (d.tagCommentsPast > 0)
        findings.note(f.name, 0, 0,
                      format("%zu comments name tagged points; a model holds at most %u, and "
                             "those after the first %u are left out.",
                             d.tagComments.size() + d.tagCommentsPast, kMaxTagPoints,
                             kMaxTagPoints));
    // A file of no model at all (empty, zeros, some other kind of file): nothing to make a
    // model of, rather than an empty model.
    if (d.points.empty() && d.faceCount == 0) {
        const bool text =
            f.bytes.empty() || std::memchr(f.bytes.data(), 0, f.bytes.size()) == nullptr;
        findings.problem(
            f.name, 0, 0,
            f.bytes.empty()
                ? "the file is empty; an OBJ model has points (v lines) and faces (f lines)."
            : text ? "the file has no point (v line) and no face (f line); it holds no model."
                   : "the file has no point (v line) and no face (f line), and bytes that no text "
                     "holds; it is not an OBJ file.");
    }
    ReleaseInput(f);
    // References counted from the start may point forwards; every one must name a point and
    // a texture coordinate of the file. A face tells its first that does not.
    std::uint32_t told = kNone;
    for (const ObjData::Forward& r : d.forward) {
        if (r.index < (r.uv ? d.uvCount : d.points.size())) {
            if (!r.uv) d.usedPoint[r.index] = 1;
            continue;
        }
        if (r.face == told) continue;
        told = r.face;
        const std::string written =
            r.written.empty() ? std::to_string(std::uint64_t{r.index} + 1) : r.written;
        findings.problem(f.name, r.line, r.offset,
                         r.uv ? format("the face uses texture coordinate %s, but the file has %zu.",
                                       written.c_str(), d.uvCount)
                              : format("the face uses point %s, but the file has %zu points.",
                                       written.c_str(), d.points.size()));
    }
    Release(d.forward);
}

namespace {

std::string placed(const Diagnostic& p) {
    return p.line > 0 ? format("%s, line %u: %s", p.file.c_str(), p.line, p.message.c_str())
                      : format("%s: %s", p.file.c_str(), p.message.c_str());
}

} // namespace

void Tell(Report& report, const std::vector<Diagnostic>& found, const File& file) {
    const Diagnostic* first = nullptr;
    std::size_t problems = 0;
    for (const Diagnostic& p : found) {
        if (p.severity != Severity::Error) continue;
        if (first == nullptr) first = &p;
        problems += p.count;
    }
    if (first == nullptr) {
        for (const Diagnostic& p : found)
            report.Warning("%s\n", placed(p).c_str());
        return;
    }
    report.Error("ERROR: %s\n", placed(*first).c_str());
    if (problems > 1)
        report.Error("ERROR: %s has %zu more problems; keelwright check %s lists them.\n",
                     file.name.c_str(), problems - 1, file.name.c_str());
}

// ---- materials ----------------------------------------------------------------------------------

namespace {

struct MtlMaterial {
    std::string name;
    std::uint8_t color[3] = {0xFF, 0xFF, 0xFF}; // Kd as bytes; white when the library gives none
    bool hasModBytes = false;                   // our export's comment of the .mod's colour
    std::uint8_t modBytes[4] = {};
    bool hasTexture = false;
    std::string texturePath;
    std::uint32_t library = 0; // the library that defines it, in the order opened
    std::uint32_t textureLine = 0;
    std::uint64_t textureOffset = 0;
    std::string glowPath; // map_Ke: the self-illumination map, or empty
    std::uint32_t glowLine = 0;
};

// The materials that the libraries of an OBJ define and its faces use, in the order
// defined, found by name. A library may define many more than a model uses: those are
// read, so that their problems are found, but not kept.
struct MtlMaterials {
    explicit MtlMaterials(const ObjData& d) : used(d.materialNumbers) {}
    const NameNumbers& used;                 // the usemtl names
    std::unordered_set<std::string> defined; // every name defined so far
    std::vector<MtlMaterial> list;
    std::unordered_map<std::string, std::uint32_t> numbers; // into list
    const MtlMaterial* find(const std::string& name) const {
        auto found = numbers.find(name);
        return found == numbers.end() ? nullptr : &list[found->second];
    }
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
        for (int k = 0; k < option->values; ++k)
            nextWord(rest);
        for (int k = 0; k < option->moreValues; ++k) {
            std::string_view look = rest;
            float ignored;
            if (readFloat(nextWord(look), ignored) == Number::NotANumber) break;
            rest = look;
        }
    }
}

// The comment in which our export writes a material's four .mod colour bytes.
constexpr std::string_view kColourComment = "keelwright color";

// The four bytes of such a comment, after its "#": false when rest is not that comment with
// four whole numbers from 0 to 255 and nothing more.
bool readColourComment(std::string_view rest, std::uint8_t bytes[4]) {
    rest = trim(rest);
    if (!rest.starts_with(kColourComment)) return false;
    rest.remove_prefix(kColourComment.size());
    for (int c = 0; c < 4; ++c) {
        const std::string_view word = nextWord(rest);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (word.empty() || error != std::errc() || end != word.data() + word.size() || value > 255)
            return false;
        bytes[c] = static_cast<std::uint8_t>(value);
    }
    return trim(rest).empty();
}

// Reads the materials of one MTL file; a material already known keeps its first definition.
void parseMTL(const File& f, std::uint32_t library, MtlMaterials& materials, Findings& findings) {
    Lines lines(f);
    std::string_view line;
    MtlMaterial* current = nullptr; // the material being defined; none for one already known
    MtlMaterial unused;             // one that no face uses
    float numbers[3];
    while (lines.next(line)) {
        std::string_view rest = line;
        std::string_view word = nextWord(rest);
        if (!word.empty() && word[0] == '#' && current != nullptr) {
            std::uint8_t bytes[4];
            if (readColourComment(line.substr(line.find('#') + 1), bytes)) {
                current->hasModBytes = true;
                std::memcpy(current->modBytes, bytes, 4);
            }
        }
        if (word.empty() || word[0] == '#') continue;
        const Place at{f.name, lines.number(), lines.offset()};
        if (word == "newmtl") {
            std::string name(trim(rest));
            current = nullptr;
            if (!materials.defined.insert(name).second) continue;
            if (materials.used.count(name) == 0) {
                unused = MtlMaterial{};
                current = &unused;
                continue;
            }
            materials.numbers.emplace(name, static_cast<std::uint32_t>(materials.list.size()));
            materials.list.push_back({});
            current = &materials.list.back();
            current->name = std::move(name);
            current->library = library;
        } else if (current == nullptr) {
            continue;
        } else if (word == "Kd") {
            std::string_view look = rest;
            std::string_view first = nextWord(look);
            if (first == "spectral" || first == "xyz") continue; // no colour bytes to take
            if (readNumbers(rest, numbers, 3, 3, at, "Kd", findings) < 0) continue;
            for (int k = 0; k < 3; ++k) // linear, as modellers write it
                current->color[k] = LinearToSRGBByte(static_cast<double>(numbers[k]));
        } else if (word == "map_Kd") {
            current->hasTexture = true;
            current->texturePath = std::string(mapFileName(rest));
            current->textureLine = at.line;
            current->textureOffset = at.offset;
        } else if (word == "map_Ke") {
            current->glowPath = std::string(mapFileName(rest));
            current->glowLine = at.line;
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
FilePtr openLibrary(Report& report, const File& obj, const std::string& name) {
    const std::string folder = folderOf(obj.name);
    if (FilePtr f = OpenInputFile(report, folder + name, Share::Read)) return f;
    std::size_t slash = name.find_last_of("/\\");
    if (slash == std::string::npos) return nullptr;
    return OpenInputFile(report, folder + name.substr(slash + 1), Share::Read);
}

// The libraries of an OBJ, each read once: a file may name the same library on every line.
class LibraryReading {
  public:
    LibraryReading(Report& report, const File& obj, MtlMaterials& materials,
                   std::vector<std::string>& opened, Findings& findings)
        : report_(report), obj_(obj), materials_(materials), opened_(opened), findings_(findings) {}

    void statement(const ObjData::Library& lib) {
        if (!statements_.insert(lib.name).second) return;
        // One file name with blanks in it, or several names.
        std::vector<std::string> names;
        std::string_view rest = lib.name;
        for (std::string_view w = nextWord(rest); !w.empty(); w = nextWord(rest))
            names.emplace_back(w);
        if (names.size() > 1 && !read_.count(lib.name) && !openLibrary(report_, obj_, lib.name)) {
            for (const std::string& name : names)
                library(lib, name);
        } else {
            library(lib, lib.name);
        }
    }

  private:
    void library(const ObjData::Library& lib, const std::string& name) {
        if (!read_.insert(name).second) return;
        FilePtr f = openLibrary(report_, obj_, name);
        if (!f) {
            findings_.note(
                obj_.name, lib.line, lib.offset,
                format(
                    "the material library %s could not be opened; its materials are white and untextured.",
                    shown(name).c_str()));
            opened_.push_back(name);
            return;
        }
        opened_.push_back(f->name);
        parseMTL(*f, static_cast<std::uint32_t>(opened_.size() - 1), materials_, findings_);
    }

    Report& report_;
    const File& obj_;
    MtlMaterials& materials_;
    std::vector<std::string>& opened_;
    Findings& findings_;
    std::unordered_set<std::string> statements_, read_; // mtllib texts taken, library names read
};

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
    MtlMaterials library{d};
    std::vector<std::string> libraries;
    std::vector<Surface> surfaces;
    std::vector<std::uint32_t> surfaceOf; // per key
    std::vector<TagPoint> tags;           // that the comments give
    // A face's surface: by its material, the last key for faces without one.
    std::uint32_t surfaceOfFace(const ObjFace& face) const {
        return surfaceOfMaterial(face.material);
    }
    std::uint32_t surfaceOfMaterial(std::uint32_t material) const {
        return surfaceOf[material == kNoMaterial ? d.materials.size() : material];
    }
};

constexpr std::uint32_t kMaxModelCount = mod::kMaxSlotValue;

void study(Report& report, File& obj, Study& s, Findings& findings) {
    ObjData& d = s.d;
    ParseOBJ(obj, d, findings);
    // The tags of the comments: each on a point that no face uses, each name once, as a
    // glTF's empties are.
    std::unordered_map<std::string, std::uint32_t> lineOfName;
    for (ObjData::TagComment& c : d.tagComments) {
        if (d.usedPoint[c.point]) {
            findings.note(obj.name, c.line, c.offset,
                          format("the comment gives the name '%s' to point %u, which a face "
                                 "uses; only a point that no face uses takes a tag, and the name "
                                 "is left out.",
                                 shown(c.written).c_str(), c.point));
            continue;
        }
        const auto [first, fresh] = lineOfName.try_emplace(c.name, c.line);
        if (!fresh) {
            findings.problem(obj.name, c.line, c.offset,
                             format("the comment gives the name '%s', which the comment on line "
                                    "%u gives already; a name tags one point.",
                                    shown(c.written).c_str(), first->second));
            continue;
        }
        s.tags.push_back({std::move(c.name), std::move(c.written), d.points[c.point], c.point,
                          "line " + std::to_string(c.line)});
    }
    Release(d.tagComments);
    LibraryReading libraries(report, obj, s.library, s.libraries, findings);
    for (const ObjData::Library& lib : d.libraries)
        libraries.statement(lib);

    // The materials that faces use, in the order of their libraries (a modeller lists them
    // there by name, and our export numbers them in the .mod's order); names that no library
    // defines, and faces with no usemtl, follow in the order of first use.
    const std::uint32_t used = static_cast<std::uint32_t>(d.materials.size());
    auto useOf = [&](std::uint32_t m) {
        return m < used ? d.uses[m] : d.noMaterial;
    }; // the last for faces without a material
    for (std::uint32_t m = 0; m <= used; ++m) {
        const ObjData::Use use = useOf(m);
        if (use.faces == 0) continue;
        Surface surface{m, m < used ? s.library.find(d.materials[m]) : nullptr, use.smooth,
                        use.flat, use.faces};
        if (surface.library == nullptr && m < used)
            findings.note(
                obj.name, 0, 0,
                format("the material %s is in no material library; it is white and untextured.",
                       shown(d.materials[m]).c_str()));
        if (m == used)
            findings.note(obj.name, 0, 0,
                          "faces without a material get one that is white and untextured.");
        s.surfaces.push_back(surface);
    }
    std::stable_sort(s.surfaces.begin(), s.surfaces.end(), [&](const Surface& a, const Surface& b) {
        return a.library != nullptr && (b.library == nullptr || a.library < b.library);
    });
    s.surfaceOf.assign(used + 1, kNone);
    for (std::uint32_t i = 0; i < s.surfaces.size(); ++i)
        s.surfaceOf[s.surfaces[i].key] = i;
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
            findings.problem(
                s.libraries[m->library], m->textureLine, m->textureOffset,
                format("the texture %s has the name %s of %zu characters; at most %d fit.",
                       shown(m->texturePath).c_str(), shown(surface.texture).c_str(),
                       surface.texture.size(), kImageNameBytes));
    }

    // What a model holds.
    if (s.surfaces.size() > static_cast<std::size_t>(kMaxSurfaces))
        findings.problem(obj.name, 0, 0,
                         format("%zu materials are used; a model holds at most %d.",
                                s.surfaces.size(), kMaxSurfaces));
    if (d.points.size() > kMaxModelCount)
        findings.problem(
            obj.name, 0, 0,
            format("%zu points; a model holds at most %u.", d.points.size(), kMaxModelCount));
    if (d.faceCount > kMaxModelCount)
        findings.problem(
            obj.name, 0, 0,
            format("%zu faces; a model holds at most %u.", d.faceCount, kMaxModelCount));
    for (const ObjFace& face : d.wideFaces)
        findings.problem(
            obj.name, face.line, face.offset,
            format("the face has %u corners; at most %d fit.", face.cornerCount, kMaxCorners));
}

} // namespace

namespace {

// What info and check show of an OBJ, from its statements as read.
void summarize(const Study& s, OBJSummary& summary) {
    const ObjData& d = s.d;
    summary.points = static_cast<std::uint32_t>(std::min<std::size_t>(d.points.size(), kNone));
    summary.faces = static_cast<std::uint32_t>(std::min<std::size_t>(d.faceCount, kNone));
    summary.textureCoordinates =
        static_cast<std::uint32_t>(std::min<std::size_t>(d.uvCount, kNone));
    summary.hasUV = d.hasUV;
    summary.mostCorners = d.mostCorners;
    summary.corners = d.corners;
    summary.triangles = d.triangles;
    summary.quads = d.quads;
    summary.moreCorners = d.moreCorners;
    summary.fewerCorners = d.fewerCorners;
    for (std::size_t i = 0; i < d.points.size(); ++i) {
        const Vertex& p = d.points[i];
        if (!d.usedPoint[i]) {
            summary.loosePoints.push_back(static_cast<std::uint32_t>(i));
            summary.loosePositions.push_back(p);
        }
        if (i == 0) summary.min = summary.max = p;
        summary.min = {std::min(summary.min.x, p.x), std::min(summary.min.y, p.y),
                       std::min(summary.min.z, p.z)};
        summary.max = {std::max(summary.max.x, p.x), std::max(summary.max.y, p.y),
                       std::max(summary.max.z, p.z)};
    }
    summary.libraries = s.libraries;
    for (const Surface& surface : s.surfaces) {
        OBJMaterial m{surface.library                    ? surface.library->name
                      : surface.key < d.materials.size() ? d.materials[surface.key]
                                                         : std::string(),
                      surface.library != nullptr,
                      {0xFF, 0xFF, 0xFF, 0},
                      surface.texture,
                      surface.smooth,
                      surface.faces};
        if (const MtlMaterial* lib = surface.library) {
            const std::array<std::uint8_t, 4> colour = CreatedColour(
                lib->color, lib->hasModBytes ? lib->modBytes : nullptr, lib->hasTexture);
            std::memcpy(m.color, colour.data(), 4);
        }
        summary.materials.push_back(m);
    }
}

// The model's materials, one per surface in the model's order: white and untextured where
// no library defines it. The fourth colour byte is the one our export's comment keeps, else
// zero, as a LightWave object's COLR holds it.
std::vector<Material> materialsOf(const OBJSummary& summary, const Study& s) {
    std::vector<Material> materials;
    for (std::size_t i = 0; i < summary.materials.size(); ++i) {
        const OBJMaterial& m = summary.materials[i];
        Material out;
        out.name = m.name;
        std::memcpy(out.color, m.color, 4);
        out.texture = m.texture;
        out.textured = s.surfaces[i].library != nullptr && s.surfaces[i].library->hasTexture;
        out.smooth = m.smooth; // when any of its faces is
        out.polygons = m.faces;
        materials.push_back(std::move(out));
    }
    return materials;
}

// The images that the textured materials' map_Kd and map_Ke name, each by its path from the
// folder of the library that names it.
std::vector<TextureImage> imagesOf(const Study& s) {
    std::vector<TextureImage> images;
    auto add = [&](const Surface& surface, const std::string& path, std::uint32_t line, bool glow) {
        const std::string& library = s.libraries[surface.library->library];
        for (const TextureImage& t : images)
            if (t.texture == surface.texture && t.glow == glow) return;
        images.push_back({surface.texture,
                          glow,
                          folderOf(library) + path,
                          {},
                          library + ": line " + std::to_string(line)});
    };
    for (const Surface& surface : s.surfaces) {
        const MtlMaterial* m = surface.library;
        if (m == nullptr || !m->hasTexture || surface.texture.empty()) continue;
        add(surface, m->texturePath, m->textureLine, false);
        if (!m->glowPath.empty()) add(surface, m->glowPath, m->glowLine, true);
    }
    return images;
}

// The faces of a drawing: each one's corners, their points alone.
void drawingMesh(Study& s, Mesh& mesh) {
    ObjData& d = s.d;
    d.faceStarts.push_back(static_cast<std::uint32_t>(d.cornerPoint.size()));
    mesh.polys.resize(d.faceMaterials.size());
    for (std::size_t k = 0; k < mesh.polys.size(); ++k)
        mesh.polys[k] = {d.faceStarts[k], d.faceStarts[k + 1] - d.faceStarts[k],
                         s.surfaceOfMaterial(d.faceMaterials[k])};
    Release(d.faceStarts);
    Release(d.faceMaterials);
    mesh.corners.resize(d.cornerPoint.size());
    for (std::size_t c = 0; c < mesh.corners.size(); ++c)
        mesh.corners[c] = {d.cornerPoint[c], 0.0f, 0.0f};
}

// The faces of a model: the corners in file order, which is the .mod's order, with their
// texture coordinates as OBJ has them (v up); a face without coordinates has zeros.
void wholeMesh(Study& s, Mesh& mesh) {
    ObjData& d = s.d;
    mesh.polys.resize(d.faces.size());
    mesh.corners.resize(d.cornerPoint.size());
    for (std::size_t p = 0, first = 0; p < d.faces.size(); first += d.faces[p++].cornerCount) {
        const ObjFace& face = d.faces[p];
        mesh.polys[p] = {static_cast<std::uint32_t>(first), face.cornerCount, s.surfaceOfFace(face),
                         face.hasUV != 0};
        for (std::uint32_t c = 0; c < face.cornerCount; ++c) {
            Corner& corner = mesh.corners[first + c];
            corner = {d.cornerPoint[first + c], 0.0f, 0.0f};
            if (!face.hasUV) continue;
            const std::uint32_t t = d.cornerUV[first + c];
            corner.u = d.uvs[2 * t];
            corner.v = d.uvs[2 * t + 1];
        }
    }
}

// Where groups name levels of detail, every face lies in one, and the levels run from 1
// without a gap.
void levelProblems(const File& obj, const ObjData& d, Findings& findings) {
    auto named = [](const ObjData::Group& g) {
        return g.line == 0 ? std::string("the faces before any o or g line have")
                           : "the group " + shown(g.name) + " has";
    };
    if (d.pastLevels)
        findings.problem(obj.name, d.pastLevels->line, d.pastLevels->offset,
                         format("the group %s names a level of detail past %d; a model holds at "
                                "most %d meshes, NAME_LOD1 to NAME_LOD%d.",
                                shown(d.pastLevels->name).c_str(), kMaxMeshes, kMaxMeshes,
                                kMaxMeshes));
    if (d.levels == 0) return;
    if (d.unleveled)
        findings.problem(obj.name, d.unleveled->line, d.unleveled->offset,
                         format("%s no level of detail in its name, where others have; "
                                "name it NAME_LOD1 to NAME_LOD%d or remove its faces.",
                                named(*d.unleveled).c_str(), kMaxMeshes));
    for (int level = 1; level <= kMaxMeshes; ++level)
        if (!(d.levels & (1u << level)) && (d.levels >> level) != 0)
            findings.problem(obj.name, 0, 0,
                             format("the groups name levels of detail past %d but none of "
                                    "level %d (NAME_LOD%d); the levels run from 1 without a "
                                    "gap.",
                                    level, level, level));
}

// The mesh of one level: its faces, and the points they use, in file order; the first level
// also keeps the points that no face of the file uses (the tagged points).
void keepLevel(Mesh& mesh, const ObjData& d, int level) {
    std::vector<std::uint32_t> newOf(mesh.points.size(), kNone);
    std::vector<std::uint8_t> kept(mesh.points.size(), 0);
    for (std::size_t p = 0; p < mesh.polys.size(); ++p)
        if (d.faceLevels[p] == level)
            for (const Corner& c : mesh.polygon(p))
                kept[c.point] = 1;
    Mesh out;
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        if (!kept[i] && !(level == 1 && !d.usedPoint[i])) continue;
        newOf[i] = static_cast<std::uint32_t>(out.points.size());
        out.points.push_back(mesh.points[i]);
    }
    for (std::size_t p = 0; p < mesh.polys.size(); ++p) {
        if (d.faceLevels[p] != level) continue;
        Polygon poly = mesh.polys[p];
        poly.firstCorner = static_cast<std::uint32_t>(out.corners.size());
        out.polys.push_back(poly);
        for (Corner c : mesh.polygon(p)) {
            c.point = newOf[c.point];
            out.corners.push_back(c);
        }
    }
    mesh = std::move(out);
}

} // namespace

} // namespace kw::objtext

namespace kw {

using namespace objtext;

bool OBJReading::refused() const {
    return std::any_of(summary.problems.begin(), summary.problems.end(),
                       [](const Diagnostic& p) { return p.severity == Severity::Error; });
}

OBJReading ReadOBJ(Report& report, File& obj, const ReadOptions& options) {
    OBJReading r;
    r.model.vDown = false;
    Mesh& mesh = r.model.meshes.emplace_back();
    Findings findings(r.summary.problems);
    if (options.keep == Keep::Points) {
        // The import matches the points alone: no face is kept and no library read.
        ObjData d;
        d.keepFaces = false;
        d.readTags = false;
        ParseOBJ(obj, d, findings);
        findings.finish(obj.name);
        r.summary.points =
            static_cast<std::uint32_t>(std::min<std::size_t>(d.points.size(), kNone));
        mesh.points = std::move(d.points);
        return r;
    }
    Study s;
    s.d.keepFaces = options.keep != Keep::Facts;
    s.d.drawing = options.keep != Keep::Model; // what a drawing keeps is only drawn
    study(report, obj, s, findings);
    const bool byLevel =
        options.keep == Keep::Model && options.level >= 1 && (s.d.levels != 0 || s.d.pastLevels);
    if (byLevel) levelProblems(obj, s.d, findings);
    findings.finish(obj.name); // so that the count told is check's
    summarize(s, r.summary);
    r.model.hasUV = s.d.hasUV;
    if (findings.refused() || options.keep == Keep::Facts) return r; // the summary has them
    r.model.materials = materialsOf(r.summary, s);
    if (options.keep == Keep::Model) {
        r.model.images = imagesOf(s);
        r.model.tags = std::move(s.tags);
    }
    if (options.keep == Keep::Drawing)
        drawingMesh(s, mesh);
    else
        wholeMesh(s, mesh);
    mesh.points = std::move(s.d.points);
    if (byLevel) {
        keepLevel(mesh, s.d, options.level);
        r.levels = s.d.levels;
    }
    return r;
}

void TellOBJ(Report& report, const OBJReading& reading, const File& obj) {
    Tell(report, reading.summary.problems, obj);
}

// ---- Create New Model ---------------------------------------------------------------------------

bool LoadOBJModel(Report& report, WorkingModel& wm, const OBJReading& reading, const File& obj,
                  ModelInfo& info) {
    info = ModelInfo{};
    const Model& model = reading.model;
    const Mesh& mesh = model.meshes[0];
    info.nSurfaces = static_cast<std::uint32_t>(model.materials.size());
    info.stringsSize = 1; // the pool's leading zero byte
    for (std::uint32_t i = 0; i < model.materials.size(); ++i) {
        const Material& m = model.materials[i];
        info.surfColors[i] = std::uint32_t{m.color[0]} | std::uint32_t{m.color[1]} << 8 |
                             std::uint32_t{m.color[2]} << 16 | std::uint32_t{m.color[3]} << 24;
        // The smoothing flag of a LightWave surface (FLAG value 4) as the reading holds it,
        // bytes exchanged.
        info.surfFlags[i] = m.smooth ? 0x400 : 0;
        if (m.textured) RecordImageName(info, i, m.texture);
    }
    // An untextured material refers to the name NULL when the file has it, as a LightWave
    // surface that names the image NULL does, and to offset 0 otherwise: either way it equals
    // nullTexture.
    for (std::uint32_t i = 0; i < model.materials.size(); ++i)
        if (!model.materials[i].textured) info.surfTexture[i] = info.nullTexture;

    const std::size_t nPolys = mesh.polys.size();
    const bool hasUV = model.hasUV;
    if (!Allocate(report, wm, wm.pvertices, mesh.points.size(),
                  "Memory Allocation for pvertices Failed.\n") ||
        !Allocate(report, wm, wm.ppolys, nPolys, static_cast<int>(reading.summary.mostCorners),
                  "ppolys memory allocation failed.\n"))
        return false;
    // The working model holds LightWave coordinates: z as the game's, negated.
    for (std::size_t i = 0; i < mesh.points.size(); ++i)
        wm.pvertices[i] = {mesh.points[i].x, mesh.points[i].y, -mesh.points[i].z};
    for (std::size_t p = 0; p < nPolys; ++p) {
        const Polygon& face = mesh.polys[p];
        PolyRecord poly = wm.ppolys[p];
        poly.cornerCount() = static_cast<std::int32_t>(face.cornerCount);
        poly.surface() = static_cast<std::int32_t>(face.material + 1);
        for (std::uint32_t c = 0; c < face.cornerCount; ++c)
            poly.corner(static_cast<int>(c + 1)) =
                static_cast<std::int32_t>(mesh.corners[face.firstCorner + c].point);
    }
    // The UV rows are sized to the polygons just stored.
    if (hasUV &&
        (!Allocate(report, wm, wm.pUVCVU, wm.ppolys, 0.0f, "pUVCVU memory allocation failed.\n") ||
         !Allocate(report, wm, wm.pUVCVV, wm.ppolys, 0.0f, "pUVCVV memory allocation failed.\n")))
        return false;
    for (std::size_t p = 0; hasUV && p < nPolys; ++p) {
        const Polygon& face = mesh.polys[p];
        if (!face.hasUV) continue; // its rows keep zeros, as an OBJ model always has
        float* u = wm.pUVCVU.Row(p);
        float* v = wm.pUVCVV.Row(p);
        u[0] = v[0] = static_cast<float>(face.cornerCount);
        // v as LightWave has it, which is OBJ's: the generator writes 1 - v.
        for (std::uint32_t c = 0; c < face.cornerCount; ++c) {
            u[c + 1] = mesh.corners[face.firstCorner + c].u;
            v[c + 1] = mesh.corners[face.firstCorner + c].v;
        }
    }
    info.nVertices = static_cast<std::uint32_t>(mesh.points.size());
    info.nPolys = static_cast<std::uint32_t>(nPolys);
    info.hasUV = hasUV ? 1 : 0;
    report.Say("Read %s: %u points, %u faces, %u materials%s.\n", obj.name.c_str(), info.nVertices,
               info.nPolys, info.nSurfaces, hasUV ? ", texture coordinates" : "");
    return true;
}

} // namespace kw

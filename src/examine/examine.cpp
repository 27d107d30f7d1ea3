#include "examine/examine.h"
#include "examine/walker.h"
#include "gltffile/gltffile.h"
#include "objfile/objfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kw::examine {

namespace detail {

std::string Walker::tag(std::uint64_t at) const {
    return ShownText(text(at, 4));
}

std::optional<std::uint64_t> Walker::terminated(std::uint64_t at, std::uint64_t end) const {
    end = std::min<std::uint64_t>(end, b_.size());
    if (at >= end) return std::nullopt;
    const void* zero = std::memchr(b_.data() + at, 0, static_cast<std::size_t>(end - at));
    if (zero == nullptr) return std::nullopt;
    return static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(zero) - (b_.data() + at));
}

std::optional<std::uint64_t> Walker::find(std::string_view tag, std::uint64_t from) const {
    // Each place of the tag's first byte, found by memchr, is compared whole.
    const std::size_t n = tag.size();
    for (std::uint64_t at = from; at + n <= b_.size();) {
        const void* hit = std::memchr(b_.data() + at, static_cast<unsigned char>(tag[0]),
                                      static_cast<std::size_t>(b_.size() - at - n + 1));
        if (hit == nullptr) return std::nullopt;
        at = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - b_.data());
        if (std::memcmp(b_.data() + at, tag.data(), n) == 0) return at;
        ++at;
    }
    return std::nullopt;
}

std::vector<Problem> Walker::problems() {
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const Problem& a, const Problem& b) { return a.offset < b.offset; });
    if (unlisted_ > 0)
        problems_.push_back(
            {b_.size(), "the walk", std::to_string(unlisted_) + " more problems, not listed"});
    return problems_;
}

Json Decimal(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    *end = '\0';
    return std::strtod(digits, nullptr);
}

Json Position(float x, float y, float z) {
    return Json::array({Decimal(x), Decimal(y), Decimal(z)});
}

std::string Colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", r, g, b);
    return text;
}

std::string Figure(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_float()) {
        // The double holds a float's shortest decimal: the float gives the same digits.
        char digits[32];
        auto [end, ec] =
            std::to_chars(digits, digits + sizeof digits, static_cast<float>(value.get<double>()));
        return std::string(digits, end);
    }
    if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
    return "none";
}

void Shapes::add(std::uint32_t cornerCount) {
    ++polygons;
    corners += cornerCount;
    if (cornerCount == 3)
        ++triangles;
    else if (cornerCount == 4)
        ++quads;
    else if (cornerCount > 4)
        ++more;
    else
        ++fewer;
}

void Shapes::into(Json& facts) const {
    facts["polygons"] = polygons;
    facts["corners"] = corners;
    facts["triangles"] = triangles;
    facts["quads"] = quads;
    facts["moreCorners"] = more;
    facts["fewerCorners"] = fewer;
}

std::string ShapesText(const Json& f) {
    std::string s = "with " + Figure(f["corners"]) + " corners (" + Figure(f["triangles"]) +
                    " triangles, " + Figure(f["quads"]) + " quads, " + Figure(f["moreCorners"]) +
                    " with more corners";
    if (f["fewerCorners"].get<std::uint64_t>() > 0)
        s += ", " + Figure(f["fewerCorners"]) + " with fewer";
    return s + ")";
}

void Bounds::add(float x, float y, float z) {
    const float p[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
        if (!any || p[k] < min[k]) min[k] = p[k];
        if (!any || p[k] > max[k]) max[k] = p[k];
    }
    any = true;
}

Json Bounds::json() const {
    if (!any) return nullptr;
    return Json{{"min", Position(min[0], min[1], min[2])},
                {"max", Position(max[0], max[1], max[2])}};
}

std::string PositionText(const Json& p) {
    return Figure(p[0]) + ", " + Figure(p[1]) + ", " + Figure(p[2]);
}

std::string BoundsText(const Json& b) {
    if (b.is_null()) return "none";
    return "x " + Figure(b["min"][0]) + " to " + Figure(b["max"][0]) + ", y " +
           Figure(b["min"][1]) + " to " + Figure(b["max"][1]) + ", z " + Figure(b["min"][2]) +
           " to " + Figure(b["max"][2]);
}

} // namespace detail

Findings Examine(Format format, File& file) {
    switch (format) {
    case Format::Mod:
        return detail::ExamineMod(file.name, file.bytes);
    case Format::Lwo:
        return detail::ExamineLwo(file.name, file.bytes);
    case Format::Gltf:
        return ExamineGltf(file, ReadGLTF(file, {Keep::Facts}));
    case Format::Obj:
        break;
    }
    const std::size_t size = file.bytes.size(); // before the reading gives the text back
    return ExamineObj(file, size, ReadOBJ(file, {Keep::Facts}).summary);
}

namespace {

using detail::Json;

// Every string of the facts as a line shows it.
void showStrings(Json& value) {
    if (value.is_string())
        value = ShownText(value.get_ref<const std::string&>());
    else if (value.is_structured())
        for (Json& item : value)
            showStrings(item);
}

// A string's bytes as hexadecimal digits, two a byte.
std::string hexOf(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

// The hex of a string that is not UTF-8, and the string made text with U+FFFD in place of
// each byte that is not; null for a string that is UTF-8 (or a value that is no string).
Json madeText(Json& value) {
    if (!value.is_string() || IsUtf8(value.get_ref<const std::string&>())) return nullptr;
    const std::string bytes = value.get<std::string>();
    std::string text;
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t n = Utf8CharLength(rest);
        text += n == 0 ? std::string_view("\xEF\xBF\xBD") : rest.substr(0, n);
        rest.remove_prefix(n == 0 ? 1 : n);
    }
    value = text;
    return hexOf(bytes);
}

// JSON strings are Unicode text: a string of the facts that is not UTF-8 gets U+FFFD for
// each byte that is not, and its object a member KEYHex beside it with all its bytes in hex
// (for a list, KEYHex lists the hex of each such string, null for the others).
void textStrings(Json& value) {
    if (value.is_array()) {
        for (Json& item : value)
            textStrings(item);
        return;
    }
    if (!value.is_object()) return;
    Json out = Json::object();
    for (auto& [key, member] : value.items()) {
        Json hex = madeText(member);
        if (member.is_array()) {
            Json list = Json::array();
            bool any = false;
            for (Json& item : member) {
                list.push_back(madeText(item));
                any = any || !list.back().is_null();
                textStrings(item);
            }
            if (any) hex = std::move(list);
        } else {
            textStrings(member);
        }
        out[key] = std::move(member);
        if (!hex.is_null()) out[key + "Hex"] = std::move(hex);
    }
    value = std::move(out);
}

} // namespace

std::string FactsText(const nlohmann::ordered_json& found) {
    Json facts = found;
    showStrings(facts);
    const std::string format = facts.value("format", "");
    if (format == "mod") return detail::ModText(facts);
    if (format == "lwo") return detail::LwoText(facts);
    if (format == "gltf" || format == "glb") return detail::GltfText(facts);
    return detail::ObjText(facts);
}

std::string FactsJson(const nlohmann::ordered_json& found) {
    Json facts = found;
    textStrings(facts);
    // The facts hold no list of lists of names: were one to come, U+FFFD would stand in.
    return facts.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string ProblemLine(const std::string& path, const Problem& p) {
    const std::string& file = p.file.empty() ? path : p.file;
    if (p.offset == kWholeFile) return file + ": " + p.where + ": " + p.what;
    return file + ": byte " + std::to_string(p.offset) + ": " + p.where + ": " + p.what;
}

} // namespace kw::examine

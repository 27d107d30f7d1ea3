#include "cli/facts_json.h"

#include "fileio/text.h"
#include "modfile/modread.h"
#include "modfile/tagname.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace kw::cli {

namespace {

using Json = nlohmann::ordered_json;
using namespace examine;

// The facts' tree as JSON. A float is the number that its shortest decimal stands for (JSON
// writes it with the same digits), or that decimal as a string for one that is not finite.
class JsonWriter final : public FactsWriter {
  public:
    void BeginObject() override { open_.push_back(&place(Json::object())); }
    void EndObject() override { open_.pop_back(); }
    void BeginArray() override { open_.push_back(&place(Json::array())); }
    void EndArray() override { open_.pop_back(); }
    void Key(std::string_view key) override { key_ = key; }
    void String(std::string_view value) override { place(std::string(value)); }
    void Unsigned(std::uint64_t value) override { place(value); }
    void Signed(std::int64_t value) override { place(value); }
    void Float(float value) override {
        const std::string digits = Decimal(value);
        if (!std::isfinite(value))
            place(digits);
        else
            place(std::strtod(digits.c_str(), nullptr));
    }
    void Bool(bool value) override { place(value); }
    void Null() override { place(nullptr); }

    Json& root() { return root_; }

  private:
    // A value goes into the innermost open object under the last key, or at the end of the
    // innermost open array; only the open values are pointed at, so a later member or item
    // that moves the closed ones leaves the pointers good.
    Json& place(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return root_;
        }
        Json& into = *open_.back();
        if (into.is_array()) {
            into.push_back(std::move(value));
            return into.back();
        }
        Json& member = into[key_];
        member = std::move(value);
        return member;
    }

    Json root_;
    std::vector<Json*> open_;
    std::string key_;
};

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

// A float as the facts give one: its shortest decimal, or that as a string when not finite.
Json number(float value) {
    const std::string digits = Decimal(value);
    if (!std::isfinite(value)) return digits;
    return std::strtod(digits.c_str(), nullptr);
}

Json triple(float x, float y, float z) {
    return Json::array({number(x), number(y), number(z)});
}

Json geometryOf(const Model& model) {
    const ModHeader& h = model.header;
    Json floats28 = Json::array();
    for (float f : h.floats28)
        floats28.push_back(number(f));
    Json header = {{"totalSize", h.totalSize},       {"word8", h.word8},
                   {"radius", number(h.radius)},     {"meshCount", h.meshCount},
                   {"float20", number(h.float20)},   {"word24", h.word24},
                   {"floats28", std::move(floats28)}};
    Json meshes = Json::array();
    for (const Mesh& mesh : model.meshes) {
        Json points = Json::array();
        for (const Vertex& p : mesh.points)
            points.push_back(triple(p.x, p.y, p.z));
        Json polygons = Json::array();
        for (std::size_t k = 0; k < mesh.polygons(); ++k) {
            Json corners = Json::array(), uv = Json::array();
            for (const Corner& c : mesh.polygon(k)) {
                corners.push_back(c.point);
                uv.push_back(Json::array({number(c.u), number(c.v)}));
            }
            polygons.push_back({{"material", mesh.polys[k].material + 1},
                                {"points", std::move(corners)},
                                {"uv", std::move(uv)}});
        }
        meshes.push_back({{"points", std::move(points)}, {"polygons", std::move(polygons)}});
    }
    const auto count = static_cast<std::uint32_t>(model.materials.size());
    Json materials = Json::array();
    for (std::uint32_t i = 0; i < count; ++i) {
        const Material& m = model.materials[i];
        materials.push_back(
            {{"number", i + 1},
             {"name", ExportedMaterialName(i, count, m.texture)},
             {"type", m.type},
             {"smooth", m.smooth},
             {"textured", m.textured},
             {"texture", m.texture},
             {"color", Json::array({m.color[0], m.color[1], m.color[2], m.color[3]})}});
    }
    // The tags stand on the first mesh's points, as every export places them.
    std::vector<std::uint32_t> at;
    if (!model.meshes.empty()) {
        const Mesh& first = model.meshes[0];
        std::vector<std::uint8_t> used(first.points.size(), 0);
        for (const Corner& c : first.corners)
            used[c.point] = 1;
        at = PlaceTags(model.tags, first.points, used);
    }
    Json tags = Json::array();
    for (std::size_t t = 0; t < model.tags.size(); ++t) {
        const TagPoint& tag = model.tags[t];
        const Vertex& p = tag.position;
        Json point = nullptr;
        if (t < at.size() && at[t] != kNoMeshPoint) point = at[t];
        // The PNTS section holds z negated; a zero is 0 whatever its sign, as info shows it.
        tags.push_back({{"name", TagNodeName(tag.name)},
                        {"position", triple(p.x + 0.0f, p.y + 0.0f, 0.0f - p.z)},
                        {"point", std::move(point)}});
    }
    return {{"header", std::move(header)},
            {"meshes", std::move(meshes)},
            {"materials", std::move(materials)},
            {"tags", std::move(tags)}};
}

} // namespace

std::string FactsJson(const examine::Facts& found, const Model* model) {
    JsonWriter writer;
    found.Describe(writer);
    Json& facts = writer.root();
    if (model != nullptr) facts["geometry"] = geometryOf(*model);
    textStrings(facts);
    // The facts hold no list of lists of names: were one to come, U+FFFD would stand in.
    return facts.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace kw::cli

#include "cli/facts_json.h"

#include "fileio/text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace kw::cli {

namespace {

using Json = nlohmann::ordered_json;
using namespace examine;

// The number that the shortest decimal of value stands for: JSON writes it with the same
// digits.
Json decimal(float value) {
    const std::string digits = Decimal(value);
    if (!std::isfinite(value)) return digits;
    return std::strtod(digits.c_str(), nullptr);
}

Json position(const Vertex& p) {
    return Json::array({decimal(p.x), decimal(p.y), decimal(p.z)});
}

Json colour(const Colour& c) {
    return ColourText(c);
}

template <class T> Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

void shapes(Json& facts, const Shapes& s) {
    facts["polygons"] = s.polygons;
    facts["corners"] = s.corners;
    facts["triangles"] = s.triangles;
    facts["quads"] = s.quads;
    facts["moreCorners"] = s.more;
    facts["fewerCorners"] = s.fewer;
}

Json bounds(const Bounds& b) {
    if (!b.any) return nullptr;
    return Json{{"min", position(b.min)}, {"max", position(b.max)}};
}

Json unused(const std::vector<LoosePoint>& points) {
    Json list = Json::array();
    for (const LoosePoint& p : points)
        list.push_back({{"index", p.index}, {"position", position(p.position)}});
    return list;
}

Json begun(const std::string& file, const char* format, std::uint64_t size) {
    return Json{{"file", file}, {"format", format}, {"size", size}};
}

Json json(const ModFacts& f) {
    Json facts = begun(f.file, "mod", f.size);
    if (!f.header) return facts;
    facts["radius"] = decimal(f.radius);
    facts["meshCount"] = f.meshCount;
    Json meshes = Json::array();
    for (const ModMeshFacts& m : f.meshes) {
        Json mesh{{"points", m.points}};
        shapes(mesh, m.shapes);
        mesh["bounds"] = bounds(m.bounds);
        meshes.push_back(std::move(mesh));
    }
    facts["meshes"] = std::move(meshes);
    Json strings = Json::array();
    for (const PooledString& s : f.strings)
        strings.push_back({{"offset", s.offset}, {"text", s.text}});
    facts["strings"] = std::move(strings);
    Json materials = Json::array();
    for (const ModMaterialFacts& m : f.materials)
        materials.push_back({{"number", m.number},
                             {"type", m.type},
                             {"smooth", orNull(m.smooth)},
                             {"textured", orNull(m.textured)},
                             {"colour", colour(m.colour)},
                             {"texture", orNull(m.texture)}});
    facts["materials"] = std::move(materials);
    // Each kind's members: a hardpoint's number, a damage point's quadrant and number, a
    // pivot's designation and number.
    auto points = [](const std::vector<ModTaggedPoint>& list, auto&& kindMembers) {
        Json out = Json::array();
        for (const ModTaggedPoint& p : list) {
            Json point = Json::object();
            if (p.name) point["name"] = *p.name;
            point["position"] = position(p.position);
            kindMembers(point, p);
            out.push_back(std::move(point));
        }
        return out;
    };
    const ModTaggedPoints& t = f.taggedPoints;
    facts["taggedPoints"] = {
        {"hardpoints",
         points(t.hardpoints, [](Json& j, const ModTaggedPoint& p) { j["number"] = p.number; })},
        {"damagePoints", points(t.damagePoints,
                                [](Json& j, const ModTaggedPoint& p) {
                                    j["quadrant"] = p.quadrant;
                                    j["number"] = p.number;
                                })},
        {"pivots", points(t.pivots,
                          [](Json& j, const ModTaggedPoint& p) {
                              j["designation"] = p.designation;
                              j["number"] = p.number;
                          })},
        {"others", points(t.others, [](Json&, const ModTaggedPoint&) {})},
        {"unnamed", points(t.unnamed, [](Json&, const ModTaggedPoint&) {})}};
    return facts;
}

Json json(const LwoFacts& f) {
    Json facts = begun(f.file, "lwo", f.size);
    if (!f.header) return facts;
    facts["points"] = f.points;
    shapes(facts, f.shapes);
    Json surfaces = Json::array();
    for (const LwoSurfaceFacts& s : f.surfaces) {
        Json surface{{"number", s.number}, {"name", s.name}};
        if (s.described) {
            surface["colour"] = s.colour ? colour(*s.colour) : Json(nullptr);
            surface["flags"] = orNull(s.flags);
            surface["smooth"] = orNull(s.smooth);
        }
        if (s.image) surface["image"] = *s.image;
        surfaces.push_back(std::move(surface));
    }
    facts["surfaces"] = std::move(surfaces);
    facts["textureCoordinates"] = f.textureCoordinates;
    facts["unusedPoints"] = unused(f.unusedPoints);
    return facts;
}

Json json(const ObjFacts& f) {
    Json facts = begun(f.file, "obj", f.size);
    facts["points"] = f.points;
    shapes(facts, f.shapes);
    facts["bounds"] = bounds(f.bounds);
    facts["libraries"] = f.libraries;
    Json surfaces = Json::array();
    for (const ObjSurfaceFacts& s : f.surfaces)
        surfaces.push_back({{"number", s.number},
                            {"name", s.name},
                            {"defined", s.defined},
                            {"colour", colour(s.colour)},
                            {"smooth", s.smooth},
                            {"image", orNull(s.image)},
                            {"faces", s.faces}});
    facts["surfaces"] = std::move(surfaces);
    facts["textureCoordinates"] = f.textureCoordinates;
    facts["vtLines"] = f.vtLines;
    facts["unusedPoints"] = unused(f.unusedPoints);
    facts["notes"] = f.notes;
    return facts;
}

Json json(const GltfFacts& f) {
    Json facts = begun(f.file, f.binary ? "glb" : "gltf", f.size);
    facts["generator"] = f.generator;
    facts["nodes"] = f.nodes;
    facts["meshes"] = f.meshes;
    facts["primitives"] = f.primitives;
    facts["pointIds"] = f.pointIds;
    facts["points"] = f.points;
    facts["polygons"] = f.polygons;
    facts["bounds"] = bounds(f.bounds);
    Json surfaces = Json::array();
    for (const GltfSurfaceFacts& s : f.surfaces)
        surfaces.push_back({{"number", s.number},
                            {"name", s.name},
                            {"colour", colour(s.colour)},
                            {"smooth", s.smooth},
                            {"image", orNull(s.image)},
                            {"polygons", s.polygons}});
    facts["surfaces"] = std::move(surfaces);
    facts["textureCoordinates"] = f.textureCoordinates;
    Json tags = Json::array();
    for (const GltfTagFacts& t : f.tags)
        tags.push_back({{"name", t.name}, {"point", t.point}, {"position", position(t.position)}});
    facts["tags"] = std::move(tags);
    facts["notes"] = f.notes;
    return facts;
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

std::string FactsJson(const examine::Facts& found) {
    Json facts = std::visit([](const auto& f) { return json(f); }, found);
    textStrings(facts);
    // The facts hold no list of lists of names: were one to come, U+FFFD would stand in.
    return facts.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace kw::cli

// A mesh of a .mod read whole, and written as a glTF 2.0 scene.
#include "gltffile/gltffile.h"
#include "modfile/tagname.h"
#include "modfile/modread.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <unordered_map>

namespace kw {

namespace {

using Json = nlohmann::ordered_json;

// The glTF numbers of what the export writes.
constexpr int kFloat = 5126, kUnsignedShort = 5123, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kModePoints = 0, kModeTriangles = 4;

bool smoothType(std::uint32_t type) {
    return SmoothMaterialType(type);
}

std::string printable(const std::string& s) {
    return PrintableName(s);
}

// A relative URI for a file name: every byte but the unreserved ones percent-encoded.
std::string uriOf(const std::string& name) {
    static const char* const hex = "0123456789ABCDEF";
    std::string uri;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            uri += ch;
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

struct Vec {
    double x = 0, y = 0, z = 0;
};

constexpr std::uint32_t kNoVertex = UINT32_MAX;

// Unit length, or straight up where there is no direction to keep (a polygon without area):
// glTF wants every normal of unit length.
Vec unit(Vec v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 1e-30) || !std::isfinite(length)) return {0, 1, 0};
    return {v.x / length, v.y / length, v.z / length};
}

// The binary buffer: each piece begins on a 4-byte boundary, as glTF's accessors want.
class Buffer {
  public:
    std::size_t begin() {
        while (bytes_.size() % 4 != 0)
            bytes_.push_back(0);
        return bytes_.size();
    }
    void reserve(std::size_t bytes) { bytes_.reserve(bytes); }
    void f32(float v) { PutF32LE(grow(4), v); }
    void u16(std::uint32_t v) { PutU16LE(grow(2), static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v) { PutU32LE(grow(4), v); }
    void bytes(std::span<const std::uint8_t> b) {
        if (!b.empty()) std::memcpy(grow(b.size()), b.data(), b.size());
    }
    std::size_t size() const { return bytes_.size(); }
    ByteBlock& bytes() { return bytes_; }

  private:
    ByteBlock bytes_;
    std::uint8_t* grow(std::size_t n) {
        bytes_.resize(bytes_.size() + n);
        return bytes_.data() + bytes_.size() - n;
    }
};

// One vertex of a primitive: its point, its texture coordinates and its normal.
struct GltfVertex {
    std::uint32_t point;
    float u, v;
    float normal[3]; // as the file holds it
};

struct Builder {
    Json doc;
    Buffer buffer;

    // A bufferView over [start, end) of the buffer, and its number; an image's has no target.
    int view(std::size_t start, int target) {
        Json v{{"buffer", 0}, {"byteOffset", start}, {"byteLength", buffer.size() - start}};
        if (target != 0) v["target"] = target;
        doc["bufferViews"].push_back(v);
        return static_cast<int>(doc["bufferViews"].size() - 1);
    }
    int accessor(Json a) {
        doc["accessors"].push_back(std::move(a));
        return static_cast<int>(doc["accessors"].size() - 1);
    }

    // The attributes of vertices as accessors: POSITION (with its bounds), NORMAL,
    // TEXCOORD_0 and _POINT_ID; only POSITION and _POINT_ID for lone points.
    Json attributes(const std::vector<GltfVertex>& vertices, const Mesh& mesh, bool lone) {
        Json attrs;
        const std::size_t count = vertices.size();
        std::size_t start = buffer.begin();
        float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        for (std::size_t i = 0; i < count; ++i) {
            const Vertex& p = mesh.points[vertices[i].point];
            const float c[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                if (i == 0 || c[k] < lo[k]) lo[k] = c[k];
                if (i == 0 || c[k] > hi[k]) hi[k] = c[k];
                buffer.f32(c[k]);
            }
        }
        attrs["POSITION"] = accessor({{"bufferView", view(start, kArrayBuffer)},
                                      {"componentType", kFloat},
                                      {"count", count},
                                      {"type", "VEC3"},
                                      {"min", {lo[0], lo[1], lo[2]}},
                                      {"max", {hi[0], hi[1], hi[2]}}});
        if (!lone) {
            start = buffer.begin();
            for (const GltfVertex& v : vertices) {
                buffer.f32(v.normal[0]);
                buffer.f32(v.normal[1]);
                buffer.f32(v.normal[2]);
            }
            attrs["NORMAL"] = accessor({{"bufferView", view(start, kArrayBuffer)},
                                        {"componentType", kFloat},
                                        {"count", count},
                                        {"type", "VEC3"}});
            start = buffer.begin();
            for (const GltfVertex& v : vertices) {
                buffer.f32(v.u);
                buffer.f32(v.v);
            }
            attrs["TEXCOORD_0"] = accessor({{"bufferView", view(start, kArrayBuffer)},
                                            {"componentType", kFloat},
                                            {"count", count},
                                            {"type", "VEC2"}});
        }
        start = buffer.begin();
        for (const GltfVertex& v : vertices)
            buffer.f32(static_cast<float>(v.point)); // exact below 2^24
        attrs["_POINT_ID"] = accessor({{"bufferView", view(start, kArrayBuffer)},
                                       {"componentType", kFloat},
                                       {"count", count},
                                       {"type", "SCALAR"}});
        return attrs;
    }

    int indices(const std::vector<std::uint32_t>& list, std::size_t vertexCount) {
        const bool wide = vertexCount > 0xFFFF;
        const std::size_t start = buffer.begin();
        for (std::uint32_t i : list)
            wide ? buffer.u32(i) : buffer.u16(i);
        return accessor({{"bufferView", view(start, kElementArrayBuffer)},
                         {"componentType", wide ? kUnsignedInt : kUnsignedShort},
                         {"count", list.size()},
                         {"type", "SCALAR"}});
    }
};

// What a tagged point's name says it is, for the node's extras.
Json tagExtras(const TagName& tag) {
    switch (tag.kind) {
    case TagKind::Hardpoint:
        return {{"kind", "hardpoint"}, {"number", tag.number}};
    case TagKind::Damage:
        return {{"kind", "damage"}, {"quadrant", tag.quadrant}, {"number", tag.number}};
    case TagKind::Pivot:
        return {{"kind", "pivot"}, {"designation", tag.designation}, {"number", tag.number}};
    case TagKind::Other:
        break;
    }
    return {{"kind", "other"}};
}

} // namespace

void ExportGLTFMesh(Report& report, int meshNumber, File& mod, File& out, File* bin,
                    const std::string& binName, const std::string& nodeName, bool oneSurface,
                    bool lastMesh, texture::ExportTextures* textures) {
    const ExportedMesh read = ReadExportedMesh(report, mod, meshNumber, oneSurface, lastMesh);
    const Mesh& mesh = read.mesh();
    const std::vector<Material>& materials = read.model.materials;
    const std::string& pool = read.pool;
    const std::vector<TagPoint>& tags = read.model.tags;
    const std::uint32_t written = read.written;
    // JSON holds no NaN or infinity, and a reading takes none as a point: such a point (one
    // that check refuses) fails the export rather than writing bounds of null.
    auto finite = [](const Vertex& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    };
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        if (finite(mesh.points[i])) continue;
        report.Error(
            "Error: point %zu of mesh %d in %s has a coordinate that is not a finite number, "
            "which a glTF cannot hold.  Terminating conversion.\n",
            i, meshNumber, mod.name.c_str());
        FailJob();
    }
    for (std::size_t t = 0; t < tags.size(); ++t) {
        // An unnamed one is written as a lone point only.
        if (tags[t].nameRef == 0 || finite(tags[t].position)) continue;
        report.Error(
            "Error: tagged point %zu of %s (its PNTS section, from 0) has a coordinate that "
            "is not a finite number, which a glTF cannot hold.  Terminating conversion.\n",
            t, mod.name.c_str());
        FailJob();
    }

    // Face normals across each polygon (Newell's sum), and each point's the sum of its
    // polygons' as the game's smooth shading has it.
    auto faceNormal = [&mesh](std::size_t p) {
        const Polygon& poly = mesh.polys[p];
        Vec n;
        for (std::uint32_t c = 0; c < poly.cornerCount; ++c) {
            const Vertex& a = mesh.points[mesh.corners[poly.firstCorner + c].point];
            const Vertex& b =
                mesh.points[mesh.corners[poly.firstCorner + (c + 1) % poly.cornerCount].point];
            n.x += (static_cast<double>(a.y) - b.y) * (static_cast<double>(a.z) + b.z);
            n.y += (static_cast<double>(a.z) - b.z) * (static_cast<double>(a.x) + b.x);
            n.z += (static_cast<double>(a.x) - b.x) * (static_cast<double>(a.y) + b.y);
        }
        return unit(n);
    };
    std::vector<Vec> pointNormal(mesh.points.size());
    for (std::size_t p = 0; p < mesh.polys.size(); ++p) {
        const Polygon& poly = mesh.polys[p];
        const Vec n = faceNormal(p);
        for (std::uint32_t c = 0; c < poly.cornerCount; ++c) {
            Vec& s = pointNormal[mesh.corners[poly.firstCorner + c].point];
            s.x += n.x;
            s.y += n.y;
            s.z += n.z;
        }
    }
    for (Vec& n : pointNormal)
        n = unit(n);

    Builder b;
    Json& doc = b.doc;
    doc["asset"] = {{"version", "2.0"}, {"generator", std::string("keelwright ") + KW_VERSION}};
    doc["scene"] = 0;
    doc["scenes"] = Json::array({{{"name", nodeName}, {"nodes", {0}}}});
    doc["bufferViews"] = Json::array();
    doc["accessors"] = Json::array();

    // The images, one per distinct texture found (a material's and its NAMEi map), and a
    // texture for each: embedded in a .glb, beside a .gltf.
    std::map<const texture::ExportedTexture*, int> textureOf;
    auto textureNumber = [&](const texture::ExportedTexture* t, const std::string& name) {
        auto [at, fresh] = textureOf.try_emplace(t, static_cast<int>(textureOf.size()));
        if (!fresh) return at->second;
        Json image{{"name", name}};
        if (t->pngName.empty()) {
            const std::size_t start = b.buffer.begin();
            b.buffer.bytes(t->png);
            image["bufferView"] = b.view(start, 0);
            image["mimeType"] = "image/png";
        } else {
            image["uri"] = uriOf(t->pngName);
        }
        doc["images"].push_back(image);
        doc["textures"].push_back({{"source", at->second}});
        return at->second;
    };
    for (std::uint32_t i = 0; i < written; ++i) {
        const Material& m = materials[i];
        // The factor is linear and opaque; the .mod's four bytes go in the extras, so that
        // create gives back the fourth and a textured material's colour.
        const std::array<float, 3> linear = ExportedLinearColour(m.color, !m.texture.empty());
        Json pbr{{"baseColorFactor", {linear[0], linear[1], linear[2], 1.0f}},
                 {"metallicFactor", 0},
                 {"roughnessFactor", 1}};
        const std::string name = ExportedMaterialName(i, written, m.texture);
        const texture::ExportedTexture* image =
            textures ? textures->get(report, m.texture, false, name) : nullptr;
        const texture::ExportedTexture* glow =
            textures ? textures->get(report, m.texture, true, name) : nullptr;
        if (image) pbr["baseColorTexture"] = {{"index", textureNumber(image, m.texture)}};
        Json extras{{"keelwright",
                     {{"type", m.type},
                      {"smooth", smoothType(m.type)},
                      {"color", {m.color[0], m.color[1], m.color[2], m.color[3]}}}}};
        if (!m.texture.empty()) extras["keelwright"]["texture"] = m.texture;
        Json material{{"name", name}, {"pbrMetallicRoughness", pbr}};
        if (glow) {
            material["emissiveTexture"] = {
                {"index", textureNumber(glow, texture::GlowName(m.texture))}};
            material["emissiveFactor"] = {1, 1, 1};
        }
        material["extras"] = extras;
        doc["materials"].push_back(material);
    }

    // One primitive per material that polygons use. A smooth material's corners of one point
    // and one pair of texture coordinates share a vertex; a flat one's polygons have their own.
    std::vector<std::vector<std::uint32_t>> polysOf(std::max<std::uint32_t>(written, 1));
    for (std::uint32_t p = 0; p < mesh.polys.size(); ++p)
        if (mesh.polys[p].cornerCount >= 3)
            polysOf[oneSurface ? 0 : mesh.polys[p].material].push_back(p);
    std::vector<std::uint8_t> used(mesh.points.size(), 0);
    // The buffer at its largest: every corner a vertex of 36 bytes and three indices of four
    // per triangle, every point a lone one of 16, and the padding of each accessor.
    std::size_t corners = 0;
    for (const Polygon& poly : mesh.polys)
        corners += poly.cornerCount;
    b.buffer.reserve(b.buffer.size() + corners * (36 + 12) + mesh.points.size() * 16 +
                     4 * 6 * (polysOf.size() + 1));
    auto asStored = [](const Vec& n, float(&stored)[3]) {
        stored[0] = static_cast<float>(n.x), stored[1] = static_cast<float>(n.y),
        stored[2] = static_cast<float>(n.z);
    };
    // A smooth material's vertices of each point: the first, then each the next of its point.
    std::vector<std::uint32_t> firstOfPoint(mesh.points.size()), nextOfPoint;
    std::vector<std::uint32_t> cornerVertex; // a polygon's vertices
    Json primitives = Json::array();
    for (std::uint32_t m = 0; m < polysOf.size(); ++m) {
        if (polysOf[m].empty()) continue;
        const bool smooth = smoothType(materials[m].type);
        std::size_t materialCorners = 0;
        for (std::uint32_t p : polysOf[m])
            materialCorners += mesh.polys[p].cornerCount;
        std::vector<GltfVertex> vertices;
        std::vector<std::uint32_t> list;
        vertices.reserve(materialCorners);
        list.reserve(3 * materialCorners);
        if (smooth) {
            std::fill(firstOfPoint.begin(), firstOfPoint.end(), kNoVertex);
            nextOfPoint.clear();
        }
        for (std::uint32_t p : polysOf[m]) {
            const Polygon& poly = mesh.polys[p];
            const Vec flatNormal = smooth ? Vec{} : faceNormal(p);
            cornerVertex.resize(poly.cornerCount);
            for (std::uint32_t c = 0; c < poly.cornerCount; ++c) {
                const Corner& corner = mesh.corners[poly.firstCorner + c];
                used[corner.point] = 1;
                if (smooth) {
                    // One vertex for each point and pair of texture coordinates (by their bits).
                    std::uint32_t v = firstOfPoint[corner.point];
                    while (v != kNoVertex && (std::bit_cast<std::uint32_t>(vertices[v].u) !=
                                                  std::bit_cast<std::uint32_t>(corner.u) ||
                                              std::bit_cast<std::uint32_t>(vertices[v].v) !=
                                                  std::bit_cast<std::uint32_t>(corner.v)))
                        v = nextOfPoint[v];
                    if (v == kNoVertex) {
                        v = static_cast<std::uint32_t>(vertices.size());
                        vertices.push_back({corner.point, corner.u, corner.v, {}});
                        asStored(pointNormal[corner.point], vertices.back().normal);
                        nextOfPoint.push_back(firstOfPoint[corner.point]);
                        firstOfPoint[corner.point] = v;
                    }
                    cornerVertex[c] = v;
                } else {
                    cornerVertex[c] = static_cast<std::uint32_t>(vertices.size());
                    vertices.push_back({corner.point, corner.u, corner.v, {}});
                    asStored(flatNormal, vertices.back().normal);
                }
            }
            for (std::uint32_t c = 1; c + 1 < poly.cornerCount; ++c) {
                list.push_back(cornerVertex[0]);
                list.push_back(cornerVertex[c]);
                list.push_back(cornerVertex[c + 1]);
            }
        }
        Json primitive{{"attributes", b.attributes(vertices, mesh, false)},
                       {"indices", b.indices(list, vertices.size())},
                       {"mode", kModeTriangles}};
        if (written > 0) primitive["material"] = m;
        primitives.push_back(primitive);
    }
    // The points that no triangle uses, kept in their places.
    std::vector<GltfVertex> lone;
    for (std::uint32_t i = 0; i < mesh.points.size(); ++i)
        if (!used[i]) lone.push_back({i, 0, 0, {0, 0, 0}});
    if (!lone.empty())
        primitives.push_back(
            {{"attributes", b.attributes(lone, mesh, true)}, {"mode", kModePoints}});

    Json meshNode{{"name", nodeName}};
    if (!primitives.empty()) {
        doc["meshes"] = Json::array({{{"name", nodeName}, {"primitives", primitives}}});
        meshNode["mesh"] = 0;
    }
    doc["nodes"] = Json::array({meshNode});
    for (const TagPoint& t : tags) {
        if (t.nameRef == 0) continue; // a point without a name is a lone point only
        const std::string name = PooledTagName(pool, t);
        // Known by the node's name: a .mod's unfilled "KW_1_1pivot" counts as a pivot too.
        const std::string shownName = TagNodeName(name);
        Json node{{"name", printable(shownName)},
                  {"translation", {t.position.x, t.position.y, -t.position.z}}};
        const TagName tag =
            TagNameOfNode(shownName).empty() ? TagName{} : ParseTagName(shownName, TagForm::Shown);
        node["extras"] = {{"keelwright", tagExtras(tag)}};
        doc["nodes"][0]["children"].push_back(static_cast<int>(doc["nodes"].size()));
        doc["nodes"].push_back(node);
    }
    if (doc["bufferViews"].empty()) doc.erase("bufferViews");
    if (doc["accessors"].empty()) doc.erase("accessors");

    ByteBlock& data = b.buffer.bytes();
    while (data.size() % 4 != 0)
        data.push_back(0);
    if (!data.empty()) {
        Json buffer{{"byteLength", data.size()}};
        if (bin != nullptr) buffer["uri"] = uriOf(binName);
        doc["buffers"] = Json::array({buffer});
    }
    std::string text =
        doc.dump(bin != nullptr ? 1 : -1, ' ', false, Json::error_handler_t::replace);
    if (bin != nullptr) {
        text += '\n';
        ByteBlock json(text.begin(), text.end());
        WriteBlock(out, std::move(json));
        if (!data.empty()) WriteBlock(*bin, std::move(data));
        return;
    }
    // A .glb: a 12-byte header, the JSON chunk padded with blanks, the BIN chunk with zeros;
    // every number little-endian.
    while (text.size() % 4 != 0)
        text += ' ';
    const std::size_t binChunk = data.empty() ? 0 : 8 + data.size();
    const std::size_t total = 12 + 8 + text.size() + binChunk;
    ByteBlock glb(total);
    std::uint8_t* at = glb.data();
    std::memcpy(at, "glTF", 4);
    PutU32LE(at + 4, 2);
    PutU32LE(at + 8, static_cast<std::uint32_t>(total));
    PutU32LE(at + 12, static_cast<std::uint32_t>(text.size()));
    std::memcpy(at + 16, "JSON", 4);
    std::memcpy(at + 20, text.data(), text.size());
    at += 20 + text.size();
    if (!data.empty()) {
        PutU32LE(at, static_cast<std::uint32_t>(data.size()));
        std::memcpy(at + 4, "BIN\0", 4);
        std::memcpy(at + 8, data.data(), data.size());
    }
    WriteBlock(out, std::move(glb));
}

} // namespace kw

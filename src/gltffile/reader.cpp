// glTF files read into the working model: the JSON by tinygltf (its image loading left out,
// and no file of its own read), then every index, range and type that the reading uses
// checked before use.
//
// What tinygltf does not do, done here: the .bin files are read through the file layer
// (which refuses special files and never changes an input), a buffer's URI must name a file
// in the glTF's own folder and may not be a data URI (keelwright reads .glb, or .gltf with
// its .bin beside it), the .glb's header and chunks are checked first so that a problem
// names its byte, and the JSON is parsed first by nlohmann/json so that a syntax error
// names its byte too. The buffers' bytes are read where they lie (the .glb's BIN chunk in
// the file's own block): tinygltf is given a stand-in of one byte for each.

// Our header first: tinygltf includes the JSON library, and the standard headers it brings,
// under hidden visibility, which MinGW's standard library does not override, and our classes
// would then hold fields of hidden types.
#include "gltffile/gltffile.h"

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#define TINYGLTF_IMPLEMENTATION
#include <fstream> // its file writing, never called, is compiled in all the same
#include <tiny_gltf.h>

#include "fileio/text.h"
#include "gltffile/jsondepth.h"
#include "modfile/tagname.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <span>
#include <unordered_map>

namespace kw {

bool GLTFReading::refused() const {
    return std::any_of(problems.begin(), problems.end(),
                       [](const Diagnostic& p) { return p.severity == Severity::Error; });
}

namespace {

using Json = nlohmann::json;

constexpr std::uint32_t kMaxModelCount = 0xFFFF; // the .mod's 16-bit counts
constexpr std::uint32_t kMaxPointId = 1u << 24;  // a FLOAT holds every whole number below
constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kChunkJson = 0x4E4F534A; // "JSON"
constexpr std::uint32_t kChunkBin = 0x004E4942;  // "BIN\0"
constexpr std::size_t kGlbHeader = 12, kChunkHead = 8;
constexpr int kMaxNodeDepth = 1000; // deeper scenes are refused rather than walked
// The most reading a scene may ask: vertices, indices and primitives counted again for every
// node that uses their mesh, so that a small file of many instances is refused in time.
// Sixteen million is far beyond a model of 65,535 points and polygons.
constexpr std::uint64_t kMaxSceneWork = std::uint64_t{1} << 24;
// A primitive's own reading, without its elements, as the message counts it.
constexpr std::uint64_t kPrimitiveWork = 64;
// The bytes of the embedded images that a reading copies out, all together: many materials
// may name one large view, and a ship's textures hold far less.
constexpr std::uint64_t kMaxImageBytesTaken = std::uint64_t{256} << 20;

std::string format(const char* f, ...) KW_PRINTF_FORMAT(1, 2);
std::string format(const char* f, ...) {
    // Longer text is cut to 1023 characters by vsnprintf and still ends in a zero byte. Names
    // taken from the glTF's JSON should go through shown() first, so that one long name does not
    // push out the rest of the message.
    char buf[1024];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buf, sizeof buf, f, args);
    va_end(args);
    return buf;
}

// A name as a message shows it, quoted: control bytes would garble the line.
std::string shown(const std::string& s) {
    constexpr std::size_t kShownBytes = 64;
    std::string out = "\"";
    out += ShownExcerpt(s, kShownBytes);
    return out += '"';
}

std::string at(const char* array, std::size_t index) {
    return std::string(array) + "[" + std::to_string(index) + "]";
}

// The separator is kept, so a file name can be appended as it stands: "models/ship.gltf" gives
// "models/". A bare name gives an empty string, which leaves the appended name relative to the
// current folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string urlDecoded(const std::string& uri) {
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
            out += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// Why a buffer's URI is not read, or empty: a data URI, or a path that leaves the folder.
std::string refusedURI(const std::string& uri) {
    if (uri.starts_with("data:"))
        return "is a data URI; keelwright reads a .glb, or a .gltf with its .bin beside it (Blender: glTF Binary "
               "or glTF Separate)";
    // The checks below work on the decoded path, since "%2e%2e/a.bin" only shows its two dots once
    // it is decoded.
    const std::string path = urlDecoded(uri);
    if (path.empty()) return "is empty";
    // The colon catches drive letters and schemes such as "http:". A zero byte would end the name
    // early for a system call that takes a C string, so the file opened would not be the one
    // checked.
    if (path.find(':') != std::string::npos || path[0] == '/' || path[0] == '\\' ||
        path.find('\0') != std::string::npos)
        return "names a file outside the glTF's folder; the .bin must lie beside the .gltf";
    // Only a whole path piece of two dots is refused. "x/../y.bin" is split into "x" and "..", and
    // stops there; "a..b.bin" is one piece and passes, as does a path into a subfolder such as
    // "parts/a.bin".
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        // The last piece has no separator after it. It ends at the path's size, and the start
        // moved one past that ends the loop.
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return "names a file outside the glTF's folder; the .bin must lie beside the .gltf";
        start = end + 1;
    }
    return {};
}

bool noImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
             const unsigned char*, int, void*) {
    return true; // the images' pixels are never needed: only their names
}

// What tinygltf is given in place of each buffer, so that it copies none: a buffer of one
// byte. The bytes stay where they were read, and the reading looks there.
constexpr const char* kStandInURI = "data:application/octet-stream;base64,AA==";
// Must agree with the number of bytes in kStandInURI, because tinygltf refuses a data URI whose
// size differs from the buffer's byteLength.
constexpr std::uint64_t kStandInBytes = 1;

// A 4x4 column-major matrix, as glTF writes them.
using Matrix = std::array<double, 16>;
// The world of the root nodes, and also what mesh() compares with to learn whether points can keep
// their stored bits.
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + r] * b[c * 4 + k];
            m[c * 4 + r] = s;
        }
    return m;
}

double determinant3(const Matrix& m) {
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// Whether a coordinate fits the .mod's float: finite, and no larger than the largest float
// (NaN is not).
bool fitsFloat(double c) {
    return std::fabs(c) <= static_cast<double>(std::numeric_limits<float>::max());
}

// The point x, y, z under m, into out; false when a coordinate is not a finite float, as read
// or as the transform makes it.
bool transform(const Matrix& m, float x, float y, float z, bool identity, Vertex& out) {
    if (identity) {
        out = {x, y, z}; // the stored bits, -0 included
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
    }
    const double c[3] = {m[0] * x + m[4] * y + m[8] * z + m[12],
                         m[1] * x + m[5] * y + m[9] * z + m[13],
                         m[2] * x + m[6] * y + m[10] * z + m[14]};
    if (!fitsFloat(c[0]) || !fitsFloat(c[1]) || !fitsFloat(c[2])) return false;
    out = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
    return true;
}

// One accessor's elements, checked to lie in their buffer.
struct Elements {
    // Stays null for an accessor of no elements, which elements() accepts. Loops bounded by count
    // never touch it then.
    const std::uint8_t* data = nullptr;
    // stride is the distance in bytes from one element to the next. It is larger than the element
    // itself where several attributes are interleaved in one view.
    std::size_t stride = 0, count = 0;
    int componentType = 0, components = 0;
    bool normalized = false;

    double get(std::size_t i, int k) const {
        const std::uint8_t* p = data + i * stride;
        switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return GetF32LE(p + 4 * k);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return normalized ? p[k] / 255.0 : p[k];
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return normalized ? GetU16LE(p + 2 * k) / 65535.0 : GetU16LE(p + 2 * k);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
            return GetU32LE(p + 4 * k);
        default:
            return 0;
        }
    }
    float f(std::size_t i, int k) const { return GetF32LE(data + i * stride + 4 * k); }
    // An index of an accessor of unsigned integers.
    std::uint32_t index(std::size_t i) const {
        const std::uint8_t* p = data + i * stride;
        return componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? p[0]
               : componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? GetU16LE(p)
                                                                         : GetU32LE(p);
    }
};

int componentBytes(int type) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return 0;
    }
}

const char* typeName(int type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR:
        return "SCALAR";
    case TINYGLTF_TYPE_VEC2:
        return "VEC2";
    case TINYGLTF_TYPE_VEC3:
        return "VEC3";
    case TINYGLTF_TYPE_VEC4:
        return "VEC4";
    default:
        return "another type";
    }
}

const char* componentName(int type) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
        return "BYTE";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return "UNSIGNED_BYTE";
    case TINYGLTF_COMPONENT_TYPE_SHORT:
        return "SHORT";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return "UNSIGNED_SHORT";
    case TINYGLTF_COMPONENT_TYPE_INT:
        return "INT";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        return "UNSIGNED_INT";
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return "FLOAT";
    default:
        return "an unknown component type";
    }
}

// The keelwright object of a material's extras, as our export writes it; null without one.
const tinygltf::Value* ourExtras(const tinygltf::Material& m) {
    const tinygltf::Value* ours =
        m.extras.IsObject() && m.extras.Has("keelwright") ? &m.extras.Get("keelwright") : nullptr;
    return ours && ours->IsObject() ? ours : nullptr;
}

// The texture's name that a material's name gives: what follows the number and underscore
// of the name our export writes (1_hull, 01_hull: hull), else the whole name.
std::string textureOfMaterialName(const std::string& name) {
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
        ++digits;
    if (digits > 0 && digits + 1 < name.size() && name[digits] == '_')
        return name.substr(digits + 1);
    return name;
}

// Whether the extras say if a material is smooth, which its triangles then do not decide.
bool smoothGiven(const tinygltf::Material& m) {
    // Only a real JSON true or false counts; a number 1 does not. walkScene() uses this to skip
    // the look at normals, and material() relies on it to know that ourExtras() is not null.
    const tinygltf::Value* ours = ourExtras(m);
    return ours && ours->Has("smooth") && ours->Get("smooth").IsBool();
}

class Study {
  public:
    Study(Report& report, File& file, GLTFReading& out, const ReadOptions& options)
        : report_(report), file_(file), m_(out), mesh_(out.model.meshes[0]), keep_(options.keep),
          level_(options.level), placing_(options.placeTags) {}

    void run() {
        if (!load()) return;
        walkScene();
        if (m_.refused()) return;
        finishPoints();
        if (placing_ && tagsFound_ <= kMaxTagPoints) placeTags(); // else refused by their count
        limits();
    }

  private:
    Report& report_;
    File& file_;
    GLTFReading& m_;
    Mesh& mesh_;
    Keep keep_;    // what is kept of the corners
    int level_;    // the level of detail read (ReadOptions::level)
    bool placing_; // the tags are placed (ReadOptions::placeTags)
    bool keptCorners() const { return keep_ == Keep::Drawing || keep_ == Keep::Model; }
    tinygltf::Model g_;
    std::vector<std::span<const std::uint8_t>>
        buffers_;                   // each buffer's bytes, where they were read
    std::vector<FilePtr> binFiles_; // the .bin files, read whole
    // By image, the bufferView that holds it, or -1: tinygltf is given such an image as one
    // by name (it would decode it), and its bytes are taken from the view here.
    std::vector<std::int64_t> imageView_;
    std::uint64_t imageBytesTaken_ = 0;
    std::vector<std::uint8_t> usedMaterial_; // by glTF material, +1 slot for none
    // Each _POINT_ID's point, UINT32_MAX for none yet: in a table for the ids that a model
    // can hold, in a map for larger ones.
    std::vector<std::uint32_t> byId_;
    std::unordered_map<std::uint32_t, std::uint32_t> byLargeId_;
    std::uint32_t& pointOfId(std::uint32_t id) {
        if (id > kMaxModelCount) return byLargeId_.try_emplace(id, UINT32_MAX).first->second;
        if (id >= byId_.size())
            byId_.resize(std::min<std::size_t>(std::max<std::size_t>(id + 1, 2 * byId_.size()),
                                               kMaxModelCount + 1),
                         UINT32_MAX);
        return byId_[id];
    }
    // The point of an id that a vertex has given.
    std::uint32_t seenPoint(std::uint32_t id) const {
        return id > kMaxModelCount ? byLargeId_.find(id)->second : byId_[id];
    }
    std::unordered_map<PointKey, std::uint32_t, PointKeyHash> byPosition_;
    std::vector<std::uint8_t> pointUsed_;
    std::vector<std::uint32_t>
        pointOf_; // each vertex's point, for the primitive being read without ids
    bool anyWithoutIds_ = false, anyWithIds_ = false;
    std::vector<std::uint32_t>
        materialOfTriangle_;               // glTF material, or none as the count; with the corners
    std::vector<std::size_t> trianglesOf_; // per glTF material (+1)
    // Per glTF material (+1): smooth and flat triangles, until they decide it; a material
    // whose extras say starts with one smooth.
    std::vector<std::array<std::uint32_t, 2>> shading_;

    void problem(const std::string& path, const std::string& text,
                 std::uint64_t offset = UINT64_MAX) {
        m_.problems.push_back({Severity::Error, {}, offset, 0, path, text});
    }
    void note(const std::string& path, const std::string& text) {
        m_.problems.push_back({Severity::Warning, {}, kNoByte, 0, path, text});
    }

    // ---- the file's bytes, the JSON and tinygltf -------------------------------------------

    bool load() {
        const std::uint8_t* b = file_.bytes.data();
        const std::size_t size = file_.bytes.size();
        const bool glb = size >= 4 && GetU32LE(b) == kGlbMagic;
        std::string_view json;
        if (glb) {
            if (size < kGlbHeader + kChunkHead) {
                problem(
                    "the .glb header",
                    format("the file holds %zu bytes; a .glb begins with a 12-byte header and an "
                           "8-byte chunk head",
                           size),
                    0);
                return false;
            }
            const std::uint32_t version = GetU32LE(b + 4), length = GetU32LE(b + 8);
            if (version != 2) {
                problem("the .glb header", format("version %u; keelwright reads glTF 2", version),
                        4);
                return false;
            }
            if (length != size) {
                problem("the .glb header",
                        format("the header gives the length %u, but the file holds %zu bytes%s",
                               length, size, length > size ? " (it is cut short)" : ""),
                        8);
                return false;
            }
            const std::uint32_t jsonLength = GetU32LE(b + 12), jsonType = GetU32LE(b + 16);
            if (jsonType != kChunkJson || jsonLength > size - kGlbHeader - kChunkHead) {
                problem("the JSON chunk",
                        jsonType != kChunkJson
                            ? std::string("the first chunk is not of type JSON")
                            : format("the chunk's length %u runs past the file's end (%zu bytes "
                                     "follow its head)",
                                     jsonLength, size - kGlbHeader - kChunkHead),
                        12);
                return false;
            }
            json = {reinterpret_cast<const char*>(b) + 20, jsonLength};
            const std::size_t binAt = 20 + std::size_t{jsonLength};
            if (binAt < size) {
                if (size - binAt < kChunkHead) {
                    problem("the BIN chunk",
                            format("%zu bytes after the JSON chunk, too few for a chunk head",
                                   size - binAt),
                            binAt);
                    return false;
                }
                const std::uint32_t binLength = GetU32LE(b + binAt);
                if (GetU32LE(b + binAt + 4) == kChunkBin && binLength > size - binAt - kChunkHead) {
                    problem(
                        "the BIN chunk",
                        format("the chunk's length %u runs past the file's end (%zu bytes follow "
                               "its head)",
                               binLength, size - binAt - kChunkHead),
                        binAt);
                    return false;
                }
            }
        } else {
            json = {reinterpret_cast<const char*>(b), size};
        }
        const std::size_t jsonAt = glb ? 20 : 0;

        // Measured first: the parse, tinygltf and the re-written document all recurse.
        if (const std::optional<JsonTooDeep> deep = FindJsonTooDeep(json)) {
            problem(deep->path,
                    format("nests deeper than %d levels of arrays and objects", kMaxJsonDepth),
                    jsonAt + deep->offset);
            return false;
        }
        Json doc;
        try {
            doc = Json::parse(json.begin(), json.end());
        } catch (const Json::parse_error& e) {
            std::string what = e.what();
            if (std::size_t colon = what.find("] "); colon != std::string::npos)
                what = what.substr(colon + 2);
            problem("the JSON", what, jsonAt + (e.byte > 0 ? e.byte - 1 : 0));
            return false;
        } catch (const Json::exception& e) {
            problem("the JSON", e.what(), jsonAt);
            return false;
        }
        if (!doc.is_object()) {
            problem("the JSON", "the document is not a JSON object", jsonAt);
            return false;
        }
        if (auto g = doc.find("asset"); g != doc.end() && g->is_object())
            if (auto v = g->find("generator"); v != g->end() && v->is_string())
                m_.generator = v->get<std::string>();
        if (auto r = doc.find("extensionsRequired");
            r != doc.end() && r->is_array() && !r->empty()) {
            std::string names;
            for (const Json& e : *r)
                names += (names.empty() ? "" : ", ") + (e.is_string() ? e.get<std::string>() : "?");
            problem("extensionsRequired",
                    "the file needs " + names +
                        ", which keelwright does not read; export without compression or "
                        "extensions");
            return false;
        }
        bool ok = true;
        if (auto buffers = doc.find("buffers"); buffers != doc.end() && buffers->is_array()) {
            for (std::size_t i = 0; i < buffers->size(); ++i) {
                const Json& buffer = (*buffers)[i];
                if (!buffer.is_object()) continue;
                auto uri = buffer.find("uri");
                if (uri == buffer.end() || !uri->is_string()) continue;
                const std::string why = refusedURI(uri->get<std::string>());
                if (!why.empty()) {
                    problem(at("buffers", i) + ".uri",
                            shown(uri->get<std::string>().substr(0, 40)) + " " + why);
                    ok = false;
                }
            }
        }
        if (!ok) return false;

        if (!takeBuffers(doc, glb ? b + jsonAt + json.size() : nullptr)) return false;

        tinygltf::TinyGLTF loader;
        loader.SetImageLoader(noImage, nullptr);
        std::string err, warn;
        const std::string standIn = doc.dump();
        if (!loader.LoadASCIIFromString(&g_, &err, &warn, standIn.data(),
                                        static_cast<unsigned int>(standIn.size()),
                                        folderOf(file_.name))) {
            while (!err.empty() && (err.back() == '\n' || err.back() == ' '))
                err.pop_back();
            std::replace(err.begin(), err.end(), '\n', ';');
            problem("the glTF", err.empty() ? std::string("tinygltf refused the file") : err);
            return false;
        }
        if (g_.buffers.size() != buffers_.size()) {
            problem("buffers", format("tinygltf read %zu buffers, where the file has %zu",
                                      g_.buffers.size(), buffers_.size()));
            return false;
        }
        return true;
    }

    // Finds each buffer's bytes (the .glb's BIN chunk, from binChunk, or a .bin beside the
    // file) and puts a stand-in for it into doc; an image held in a buffer is left a name.
    bool takeBuffers(Json& doc, const std::uint8_t* binChunk) {
        auto buffers = doc.find("buffers");
        if (buffers == doc.end() || !buffers->is_array())
            return true; // tinygltf says what is wrong
        const std::uint8_t* end = file_.bytes.data() + file_.bytes.size();
        for (std::size_t i = 0; i < buffers->size(); ++i) {
            Json& buffer = (*buffers)[i];
            const std::string path = at("buffers", i);
            auto length = buffer.is_object() ? buffer.find("byteLength") : buffer.end();
            if (!buffer.is_object() || length == buffer.end() || !length->is_number_unsigned()) {
                problem(path + ".byteLength", "needs a whole number of bytes");
                return false;
            }
            const std::uint64_t bytes = length->get<std::uint64_t>();
            auto uri = buffer.find("uri");
            if (uri == buffer.end()) {
                // The BIN chunk: its length was checked against the file's.
                const std::uint64_t chunk =
                    binChunk && end - binChunk >= 8 && GetU32LE(binChunk + 4) == kChunkBin
                        ? GetU32LE(binChunk)
                        : 0;
                if (i != 0 || chunk == 0) {
                    problem(path,
                            "has no uri, and only the first buffer of a .glb may leave it out");
                    return false;
                }
                if (bytes > chunk) {
                    problem(path + ".byteLength",
                            format("%llu bytes, more than the BIN chunk's %llu",
                                   static_cast<unsigned long long>(bytes),
                                   static_cast<unsigned long long>(chunk)));
                    return false;
                }
                buffers_.push_back({binChunk + kChunkHead, static_cast<std::size_t>(bytes)});
            } else if (!uri->is_string()) {
                problem(path + ".uri", "needs a string");
                return false;
            } else {
                const std::string name = folderOf(file_.name) + urlDecoded(uri->get<std::string>());
                FilePtr bin = OpenInputFile(report_, name, Share::Read);
                if (!bin) {
                    problem(path + ".uri", format("the file %s cannot be opened: %s", name.c_str(),
                                                  LastErrorReason().c_str()));
                    return false;
                }
                if (bin->bytes.size() != bytes) {
                    problem(path + ".byteLength", format("%llu bytes, but %s holds %zu",
                                                         static_cast<unsigned long long>(bytes),
                                                         name.c_str(), bin->bytes.size()));
                    return false;
                }
                buffers_.push_back({bin->bytes.data(), bin->bytes.size()});
                binFiles_.push_back(std::move(bin));
            }
            buffer = Json{{"byteLength", kStandInBytes}, {"uri", kStandInURI}};
        }
        // tinygltf would hand such an image's bytes to the image loader from the stand-in;
        // only the image's name is read, so it becomes an image by name.
        if (auto images = doc.find("images"); images != doc.end() && images->is_array()) {
            for (std::size_t i = 0; i < images->size(); ++i) {
                Json& image = (*images)[i];
                if (!image.is_object() || !image.contains("bufferView") || image.contains("uri"))
                    continue;
                const Json& view = image["bufferView"];
                const std::size_t views =
                    doc.contains("bufferViews") && doc["bufferViews"].is_array()
                        ? doc["bufferViews"].size()
                        : 0;
                if (!view.is_number_unsigned() || view.get<std::uint64_t>() >= views) {
                    problem(at("images", i) + ".bufferView",
                            format("names no bufferView; the file has %zu", views));
                    return false;
                }
                if (imageView_.size() <= i) imageView_.resize(i + 1, -1);
                imageView_[i] = static_cast<std::int64_t>(view.get<std::uint64_t>());
                image.erase("bufferView");
                image.erase("mimeType");
                image["uri"] = "";
            }
        }
        return true;
    }

    // ---- accessors --------------------------------------------------------------------------

    // The elements of accessor index, as path uses them: of type, with a component type from
    // allowed (normalized where norm says so). Lists a problem and returns false otherwise.
    bool elements(int index, const std::string& path, int type, std::initializer_list<int> allowed,
                  Elements& out, bool integerOnlyNormalized = false) {
        if (index < 0 || static_cast<std::size_t>(index) >= g_.accessors.size()) {
            problem(path,
                    format("names accessor %d; the file has %zu", index, g_.accessors.size()));
            return false;
        }
        const tinygltf::Accessor& a = g_.accessors[static_cast<std::size_t>(index)];
        const std::string here = at("accessors", static_cast<std::size_t>(index));
        if (a.type != type) {
            problem(here + ".type", format("%s, where %s needs %s", typeName(a.type), path.c_str(),
                                           typeName(type)));
            return false;
        }
        if (std::find(allowed.begin(), allowed.end(), a.componentType) == allowed.end() ||
            (integerOnlyNormalized && a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT &&
             !a.normalized)) {
            problem(here + ".componentType",
                    format("%s%s is not read for %s", a.normalized ? "normalized " : "",
                           componentName(a.componentType), path.c_str()));
            return false;
        }
        if (a.sparse.isSparse) {
            problem(here + ".sparse", "sparse accessors are not read");
            return false;
        }
        out.componentType = a.componentType;
        out.components = type == TINYGLTF_TYPE_SCALAR ? 1 : type == TINYGLTF_TYPE_VEC2 ? 2 : 3;
        out.normalized = a.normalized;
        out.count = a.count;
        const std::size_t element = static_cast<std::size_t>(out.components) *
                                    static_cast<std::size_t>(componentBytes(a.componentType));
        if (a.count == 0) return true;
        if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= g_.bufferViews.size()) {
            problem(here + ".bufferView", format("names bufferView %d; the file has %zu",
                                                 a.bufferView, g_.bufferViews.size()));
            return false;
        }
        const tinygltf::BufferView& v = g_.bufferViews[static_cast<std::size_t>(a.bufferView)];
        const std::string viewPath = at("bufferViews", static_cast<std::size_t>(a.bufferView));
        if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= buffers_.size()) {
            problem(viewPath + ".buffer",
                    format("names buffer %d; the file has %zu", v.buffer, buffers_.size()));
            return false;
        }
        const std::span<const std::uint8_t> data = buffers_[static_cast<std::size_t>(v.buffer)];
        if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset) {
            problem(viewPath + ".byteLength",
                    format("bytes %zu to %zu reach past buffer %d, which holds %zu", v.byteOffset,
                           v.byteOffset + std::min(v.byteLength, SIZE_MAX / 2), v.buffer,
                           data.size()));
            return false;
        }
        out.stride = v.byteStride == 0 ? element : v.byteStride;
        if (out.stride < element) {
            problem(viewPath + ".byteStride",
                    format("%zu, less than the %zu bytes of an element of %s", v.byteStride,
                           element, here.c_str()));
            return false;
        }
        // count elements of stride bytes, the last only element bytes long, from byteOffset.
        const std::uint64_t room = a.byteOffset <= v.byteLength ? v.byteLength - a.byteOffset : 0;
        if (a.byteOffset > v.byteLength || room < element ||
            (a.count - 1) > (room - element) / out.stride) {
            problem(
                here + ".count",
                format(
                    "%zu elements of %zu bytes, %zu apart from byte %zu, reach past %s (%zu bytes)",
                    a.count, element, out.stride, a.byteOffset, viewPath.c_str(), v.byteLength));
            return false;
        }
        out.data = data.data() + v.byteOffset + a.byteOffset;
        return true;
    }

    // ---- the scene --------------------------------------------------------------------------

    Matrix local(const tinygltf::Node& n, const std::string& path, bool& ok) {
        auto finite = [](const std::vector<double>& v) {
            return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
        };
        if (!n.matrix.empty()) {
            if (n.matrix.size() != 16 || !finite(n.matrix)) {
                problem(path + ".matrix", "needs 16 finite numbers");
                ok = false;
                return kIdentity;
            }
            Matrix m;
            std::copy(n.matrix.begin(), n.matrix.end(), m.begin());
            return m;
        }
        if ((!n.translation.empty() && n.translation.size() != 3) ||
            (!n.rotation.empty() && n.rotation.size() != 4) ||
            (!n.scale.empty() && n.scale.size() != 3) || !finite(n.translation) ||
            !finite(n.rotation) || !finite(n.scale)) {
            problem(path, "translation needs 3 finite numbers, rotation 4, scale 3");
            ok = false;
            return kIdentity;
        }
        const double t[3] = {n.translation.empty() ? 0 : n.translation[0],
                             n.translation.empty() ? 0 : n.translation[1],
                             n.translation.empty() ? 0 : n.translation[2]};
        const double s[3] = {n.scale.empty() ? 1 : n.scale[0], n.scale.empty() ? 1 : n.scale[1],
                             n.scale.empty() ? 1 : n.scale[2]};
        double x = 0, y = 0, z = 0, w = 1;
        if (!n.rotation.empty()) {
            x = n.rotation[0], y = n.rotation[1], z = n.rotation[2], w = n.rotation[3];
            const double len = std::sqrt(x * x + y * y + z * z + w * w);
            if (len > 0) x /= len, y /= len, z /= len, w /= len;
        }
        const double r[9] = {
            1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
            2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
            2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
        Matrix m{};
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                m[c * 4 + k] = r[c * 3 + k] * s[c];
        m[12] = t[0], m[13] = t[1], m[14] = t[2], m[15] = 1;
        return m;
    }

    void walkScene() {
        std::vector<int> roots;
        std::size_t sceneNumber = 0;
        if (!g_.scenes.empty()) {
            if (g_.defaultScene >= 0) {
                if (static_cast<std::size_t>(g_.defaultScene) >= g_.scenes.size()) {
                    problem("scene", format("names scene %d; the file has %zu", g_.defaultScene,
                                            g_.scenes.size()));
                    return;
                }
                sceneNumber = static_cast<std::size_t>(g_.defaultScene);
            }
            roots = g_.scenes[sceneNumber].nodes;
        } else {
            // Without a scene, every node that is no other's child.
            std::vector<std::uint8_t> child(g_.nodes.size(), 0);
            for (const tinygltf::Node& n : g_.nodes)
                for (int c : n.children)
                    if (c >= 0 && static_cast<std::size_t>(c) < child.size())
                        child[static_cast<std::size_t>(c)] = 1;
            for (std::size_t i = 0; i < g_.nodes.size(); ++i)
                if (!child[i]) roots.push_back(static_cast<int>(i));
        }
        m_.meshes = static_cast<std::uint32_t>(g_.meshes.size());
        if (level_ >= 1) findLevels();
        if (m_.refused()) return;
        reserveTables();
        usedMaterial_.assign(g_.materials.size() + 1, 0);
        trianglesOf_.assign(g_.materials.size() + 1, 0);
        shading_.assign(g_.materials.size() + 1, {0, 0});
        for (std::size_t k = 0; k < g_.materials.size(); ++k)
            if (smoothGiven(g_.materials[k]))
                shading_[k][0] = 1; // then the triangles need not tell
        std::vector<std::uint8_t> reached(g_.nodes.size(), 0);
        struct Step {
            int node;
            Matrix world;
            std::string from;
            int depth;
        };
        std::vector<Step> stack;
        for (std::size_t k = roots.size(); k-- > 0;)
            stack.push_back({roots[k], kIdentity,
                             at("scenes", sceneNumber) + ".nodes[" + std::to_string(k) + "]", 0});
        while (!stack.empty() && !stopped_) {
            Step s = std::move(stack.back());
            stack.pop_back();
            if (s.node < 0 || static_cast<std::size_t>(s.node) >= g_.nodes.size()) {
                problem(s.from, format("names node %d; the file has %zu", s.node, g_.nodes.size()));
                continue;
            }
            const std::size_t n = static_cast<std::size_t>(s.node);
            const std::string path = at("nodes", n);
            if (reached[n]) {
                problem(s.from,
                        format("names %s, which the scene reaches already; a node has one parent",
                               path.c_str()));
                continue;
            }
            if (s.depth > kMaxNodeDepth) {
                problem(path, format("lies deeper than %d nodes", kMaxNodeDepth));
                continue;
            }
            reached[n] = 1;
            ++m_.nodes;
            const tinygltf::Node& node = g_.nodes[n];
            bool ok = true;
            const Matrix world = multiply(s.world, local(node, path, ok));
            if (!ok) continue;
            if (node.mesh >= 0) {
                mesh(node, world, path);
            } else if (node.mesh < -1) {
                problem(path + ".mesh", format("names mesh %d", node.mesh));
            } else if (node.children.empty() && node.camera < 0 && node.extensions.empty()) {
                tag(node, world, path);
            }
            for (std::size_t k = node.children.size(); k-- > 0;)
                stack.push_back({node.children[k], world,
                                 path + ".children[" + std::to_string(k) + "]", s.depth + 1});
        }
    }

    // A mesh object's name: its node's, else its mesh's (Blender names both).
    std::string objectName(const tinygltf::Node& node) const {
        if (!node.name.empty() || static_cast<std::size_t>(node.mesh) >= g_.meshes.size())
            return node.name;
        return g_.meshes[static_cast<std::size_t>(node.mesh)].name;
    }

    // The levels of detail that the mesh objects' names give (GLTFReading::levels). Where
    // some give one, every mesh object must, and the levels run from 1 without a gap.
    void findLevels() {
        std::string unleveled;
        for (std::size_t n = 0; n < g_.nodes.size(); ++n) {
            const tinygltf::Node& node = g_.nodes[n];
            if (node.mesh < 0) continue;
            const std::string name = objectName(node);
            const int level = LevelOfName(name);
            if (level > kMaxMeshes) {
                problem(at("nodes", n) + ".name",
                        format("the mesh object %s names a level of detail past %d; a model "
                               "holds at most %d meshes, NAME_LOD1 to NAME_LOD%d",
                               shown(name).c_str(), kMaxMeshes, kMaxMeshes, kMaxMeshes));
                continue;
            }
            if (level == 0 && unleveled.empty()) unleveled = at("nodes", n) + " " + shown(name);
            if (level > 0) m_.levels |= 1u << level;
        }
        if (m_.levels == 0) return;
        if (!unleveled.empty())
            problem("nodes", format("the mesh object %s has no level of detail in its name, "
                                    "where others have; name it NAME_LOD1 to NAME_LOD%d or "
                                    "remove it",
                                    unleveled.c_str(), kMaxMeshes));
        for (int level = 1; level <= kMaxMeshes; ++level)
            if (!(m_.levels & (1u << level)) && (m_.levels >> level) != 0)
                problem("nodes", format("the mesh objects name levels of detail past %d but "
                                        "none of level %d (NAME_LOD%d); the levels run from 1 "
                                        "without a gap",
                                        level, level, level));
    }

    // Whether the walk takes the mesh of node: the level read's, where names give levels.
    bool levelTaken(const tinygltf::Node& node) const {
        return level_ < 1 || m_.levels == 0 || LevelOfName(objectName(node)) == level_;
    }

    // The tables at the size the meshes ask, up to what a model holds, so that they are
    // filled rather than copied over as they grow (a mesh that two nodes use grows them).
    void reserveTables() {
        auto count = [&](int accessor) {
            return accessor >= 0 && static_cast<std::size_t>(accessor) < g_.accessors.size()
                       ? g_.accessors[static_cast<std::size_t>(accessor)].count
                       : 0;
        };
        std::size_t vertices = 0, triangles = 0, most = 0;
        bool ids = false;
        for (const tinygltf::Mesh& mesh : g_.meshes) {
            for (const tinygltf::Primitive& p : mesh.primitives) {
                auto position = p.attributes.find("POSITION");
                const std::size_t n = position == p.attributes.end() ? 0 : count(position->second);
                const std::size_t listed = p.indices >= 0 ? count(p.indices) : n;
                vertices += n;
                if (p.attributes.count("_POINT_ID"))
                    ids = true;
                else
                    most = std::max(most, n);
                if (p.mode == TINYGLTF_MODE_TRIANGLES || p.mode < 0) triangles += listed / 3;
                if (p.mode == TINYGLTF_MODE_TRIANGLE_STRIP || p.mode == TINYGLTF_MODE_TRIANGLE_FAN)
                    triangles += listed >= 2 ? listed - 2 : 0;
            }
        }
        const std::size_t points = std::min<std::size_t>(vertices, kMaxModelCount + 1);
        triangles = std::min<std::size_t>(triangles, kMaxModelCount + 1);
        mesh_.points.reserve(points);
        m_.ids.reserve(points);
        pointUsed_.reserve(points);
        if (ids) byId_.reserve(points); // an export numbers its points from 0
        if (keptCorners()) mesh_.corners.reserve(3 * triangles);
        if (keptCorners()) materialOfTriangle_.reserve(triangles);
        pointOf_.reserve(std::min<std::size_t>(most, 3 * (kMaxModelCount + 1)));
    }

    // Limits that end the walk when passed: the model's counts, and the scene's work.
    bool stopped_ = false;
    std::uint64_t work_ = 0;
    std::size_t kept_ = 0; // triangles kept so far

    // Counts n more elements of reading; false, and the walk ends, past kMaxSceneWork.
    bool work(std::uint64_t n, const std::string& nodePath) {
        work_ += n;
        if (work_ <= kMaxSceneWork) return true;
        problem(nodePath,
                format("its mesh brings the scene's reading to %llu (vertices and indices, each "
                       "primitive as %llu, a mesh counted again for every node that uses it); "
                       "keelwright reads at most %llu",
                       static_cast<unsigned long long>(work_),
                       static_cast<unsigned long long>(kPrimitiveWork),
                       static_cast<unsigned long long>(kMaxSceneWork)));
        stopped_ = true;
        return false;
    }

    // A point more: false, and the walk ends, when the model would hold more than it can.
    bool newPoint(const std::string& nodePath) {
        if (mesh_.points.size() < kMaxModelCount) return true;
        problem(nodePath, format("its mesh brings the points past %u; a model holds at most %u",
                                 kMaxModelCount, kMaxModelCount));
        stopped_ = true;
        return false;
    }

    std::size_t tagsFound_ = 0;
    // By the .mod's name, the node that gave it.
    std::unordered_map<std::string, std::string> tagNodeOf_;

    void tag(const tinygltf::Node& node, const Matrix& world, const std::string& path) {
        if (level_ > 1) return; // the tagged points are the first level's
        if (const std::string fault = TagNodeFault(node.name); !fault.empty()) {
            const std::string designation = ParseTagName(node.name, TagForm::Shown).designation;
            problem(path + ".name",
                    format("the empty %s would be a pivot, but its designation %s %s",
                           shown(node.name).c_str(), shown(designation).c_str(), fault.c_str()));
            return;
        }
        const std::string name = TagNameOfNode(node.name);
        if (name.empty()) {
            note(
                path,
                format(
                    "the empty %s is no tag name (HardPoint1 to HardPoint%d, a damage point a1 to f3, a pivot "
                    "such as ABC_1_1pivot); it is left out",
                    node.name.empty() ? "without a name" : shown(node.name).c_str(),
                    kMaxHardpoint));
            return;
        }
        // Counted to the end, kept up to what a model holds.
        if (++tagsFound_ > kMaxTagPoints) return;
        const auto [first, fresh] = tagNodeOf_.try_emplace(name, path);
        if (!fresh) {
            problem(
                path + ".name",
                format("the empty %s gives the name that %s gives already; a name tags one point",
                       shown(node.name).c_str(), first->second.c_str()));
            return;
        }
        Vertex where;
        if (!transform(world, 0, 0, 0, false, where)) {
            problem(path, format("the empty %s lies at %g, %g, %g under the scene's transforms, "
                                 "beyond the range of a float",
                                 shown(node.name).c_str(), world[12], world[13], world[14]));
            return;
        }
        m_.model.tags.push_back({name, node.name, where, 0, path});
    }

    void mesh(const tinygltf::Node& node, const Matrix& world, const std::string& path) {
        if (static_cast<std::size_t>(node.mesh) >= g_.meshes.size()) {
            problem(path + ".mesh",
                    format("names mesh %d; the file has %zu", node.mesh, g_.meshes.size()));
            return;
        }
        if (!levelTaken(node)) return;
        const bool identity = world == kIdentity;
        const bool mirrored = determinant3(world) < 0; // the front faces then run clockwise
        const tinygltf::Mesh& mesh = g_.meshes[static_cast<std::size_t>(node.mesh)];
        for (std::size_t k = 0; k < mesh.primitives.size() && !stopped_; ++k) {
            const std::string where = at("meshes", static_cast<std::size_t>(node.mesh)) +
                                      ".primitives[" + std::to_string(k) + "]";
            if (!work(kPrimitiveWork, path)) return;
            primitive(mesh.primitives[k], world, identity, mirrored, where, path);
        }
    }

    // A primitive of the mesh of the node at nodePath, under its world transform.
    void primitive(const tinygltf::Primitive& p, const Matrix& world, bool identity, bool mirrored,
                   const std::string& path, const std::string& nodePath) {
        ++m_.primitives;
        const int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
        if (mode == TINYGLTF_MODE_LINE || mode == TINYGLTF_MODE_LINE_LOOP ||
            mode == TINYGLTF_MODE_LINE_STRIP) {
            note(path + ".mode", "lines are left out: a model holds polygons and points");
            return;
        }
        if (mode > TINYGLTF_MODE_TRIANGLE_FAN) {
            problem(path + ".mode", format("%d is no primitive mode", mode));
            return;
        }
        auto attribute = [&](const char* name) {
            auto it = p.attributes.find(name);
            return it == p.attributes.end() ? -1 : it->second;
        };
        const std::string attrs = path + ".attributes.";
        Elements pos, nor, uv, ids;
        if (attribute("POSITION") < 0) {
            problem(path + ".attributes", "has no POSITION");
            return;
        }
        if (!elements(attribute("POSITION"), attrs + "POSITION", TINYGLTF_TYPE_VEC3,
                      {TINYGLTF_COMPONENT_TYPE_FLOAT}, pos))
            return;
        const bool hasNormal = attribute("NORMAL") >= 0, hasUV = attribute("TEXCOORD_0") >= 0,
                   hasIds = attribute("_POINT_ID") >= 0;
        if (hasNormal && !elements(attribute("NORMAL"), attrs + "NORMAL", TINYGLTF_TYPE_VEC3,
                                   {TINYGLTF_COMPONENT_TYPE_FLOAT}, nor))
            return;
        if (hasUV &&
            !elements(attribute("TEXCOORD_0"), attrs + "TEXCOORD_0", TINYGLTF_TYPE_VEC2,
                      {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                      uv, true))
            return;
        if (hasIds &&
            !elements(attribute("_POINT_ID"), attrs + "_POINT_ID", TINYGLTF_TYPE_SCALAR,
                      {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                      ids))
            return;
        for (const auto& [name, e] : std::initializer_list<std::pair<const char*, const Elements*>>{
                 {"NORMAL", &nor}, {"TEXCOORD_0", &uv}, {"_POINT_ID", &ids}}) {
            if (attribute(name) >= 0 && e->count != pos.count) {
                problem(attrs + name,
                        format("%zu elements, where POSITION has %zu", e->count, pos.count));
                return;
            }
        }
        if (pos.count > kMaxPointId) {
            problem(attrs + "POSITION", format("%zu vertices; a model holds at most %u points",
                                               pos.count, kMaxModelCount));
            return;
        }
        if (!work(pos.count, nodePath)) return;
        (hasIds ? anyWithIds_ : anyWithoutIds_) = true;

        // Each vertex's point: by _POINT_ID where the vertices carry it (looked up again where a
        // triangle names the vertex: a table per vertex would be as large as the file's), else
        // by position.
        std::vector<std::uint32_t>& pointOf = pointOf_;
        if (!hasIds) pointOf.resize(pos.count);
        for (std::size_t i = 0; i < pos.count; ++i) {
            Vertex where;
            if (!transform(world, pos.f(i, 0), pos.f(i, 1), pos.f(i, 2), identity, where)) {
                const float x = pos.f(i, 0), y = pos.f(i, 1), z = pos.f(i, 2);
                const std::string read = attrs + "POSITION";
                const double dx = x, dy = y, dz = z;
                if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                    problem(at("accessors", static_cast<std::size_t>(attribute("POSITION"))),
                            format("vertex %zu is %g, %g, %g, a coordinate that is not a finite "
                                   "number (%s)",
                                   i, dx, dy, dz, read.c_str()));
                else
                    problem(nodePath, format("its transform takes vertex %zu of %s (%g, %g, %g) "
                                             "beyond the range of a float",
                                             i, read.c_str(), dx, dy, dz));
                return;
            }
            if (hasIds) {
                const double id = ids.get(i, 0);
                // Whole where, in range, it is its own conversion to an integer.
                if (!(id >= 0 && id < kMaxPointId &&
                      id == static_cast<double>(static_cast<std::uint32_t>(id)))) {
                    problem(
                        attrs + "_POINT_ID",
                        format("vertex %zu has the id %g; ids are whole numbers from 0", i, id));
                    return;
                }
                std::uint32_t& point = pointOfId(static_cast<std::uint32_t>(id));
                if (point == UINT32_MAX) {
                    if (!newPoint(nodePath)) return;
                    point = static_cast<std::uint32_t>(mesh_.points.size());
                    mesh_.points.push_back(where);
                    m_.ids.push_back(static_cast<std::uint32_t>(id));
                    pointUsed_.push_back(0);
                } else if (KeyOf(mesh_.points[point]) != KeyOf(where) && disagreeing_.size() < 1) {
                    disagreeing_.push_back(static_cast<std::uint32_t>(id));
                }
            } else {
                auto [it, fresh] = byPosition_.try_emplace(
                    KeyOf(where), static_cast<std::uint32_t>(mesh_.points.size()));
                if (fresh && !newPoint(nodePath)) {
                    byPosition_.erase(it);
                    return;
                }
                if (fresh) {
                    mesh_.points.push_back(where);
                    m_.ids.push_back(UINT32_MAX);
                    pointUsed_.push_back(0);
                }
                pointOf[i] = it->second;
            }
        }
        if (mode == TINYGLTF_MODE_POINTS) return;

        // The triangles' vertices, from the indices or in order.
        Elements idx;
        if (p.indices >= 0) {
            if (!elements(p.indices, path + ".indices", TINYGLTF_TYPE_SCALAR,
                          {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                           TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                           TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                          idx))
                return;
            if (!work(idx.count, nodePath)) return;
            for (std::size_t i = 0; i < idx.count; ++i) {
                if (idx.index(i) >= pos.count) {
                    problem(at("accessors", static_cast<std::size_t>(p.indices)),
                            format("index %zu is %u, but the primitive has %zu vertices", i,
                                   idx.index(i), pos.count));
                    return;
                }
            }
        }
        const std::size_t listed = p.indices >= 0 ? idx.count : pos.count;
        auto pointAt = [&](std::uint32_t v) {
            return hasIds ? seenPoint(static_cast<std::uint32_t>(ids.get(v, 0))) : pointOf[v];
        };
        auto vertex = [&](std::size_t i) {
            return p.indices >= 0 ? idx.index(i) : static_cast<std::uint32_t>(i);
        };
        // The i-th triangle's vertices as the mode lists them.
        auto triangle = [&](std::size_t i) -> std::array<std::uint32_t, 3> {
            if (mode == TINYGLTF_MODE_TRIANGLES)
                return {vertex(3 * i), vertex(3 * i + 1), vertex(3 * i + 2)};
            if (mode == TINYGLTF_MODE_TRIANGLE_STRIP)
                return i % 2 == 0 ? std::array{vertex(i), vertex(i + 1), vertex(i + 2)}
                                  : std::array{vertex(i + 1), vertex(i), vertex(i + 2)};
            return {vertex(0), vertex(i + 1), vertex(i + 2)};
        };
        const std::size_t triangles = mode == TINYGLTF_MODE_TRIANGLES ? listed / 3
                                      : listed >= 3                   ? listed - 2
                                                                      : 0;
        if (mode == TINYGLTF_MODE_TRIANGLES && listed % 3 != 0)
            problem(p.indices >= 0 ? at("accessors", static_cast<std::size_t>(p.indices)) + ".count"
                                   : attrs + "POSITION",
                    format("%zu vertices do not make whole triangles", listed));

        if (p.material < -1 ||
            (p.material >= 0 && static_cast<std::size_t>(p.material) >= g_.materials.size())) {
            problem(path + ".material",
                    format("names material %d; the file has %zu", p.material, g_.materials.size()));
            return;
        }
        const std::size_t material =
            p.material < 0 ? g_.materials.size() : static_cast<std::size_t>(p.material);
        usedMaterial_[material] = 1;
        if (hasUV) m_.model.hasUV = true;
        for (std::size_t k = 0; k < triangles; ++k) {
            const std::array<std::uint32_t, 3> t = triangle(k);
            const std::uint32_t a = pointAt(t[0]), b = pointAt(t[1]), c = pointAt(t[2]);
            if (a == b || b == c || a == c) {
                ++degenerate_;
                continue;
            }
            if (kept_++ == kMaxModelCount) {
                problem(
                    nodePath,
                    format(
                        "its mesh brings the triangles past %u; a model holds at most %u polygons",
                        kMaxModelCount, kMaxModelCount));
                stopped_ = true;
                return;
            }
            const std::array<std::uint32_t, 3> order = mirrored ? std::array{t[0], t[2], t[1]} : t;
            const std::array<std::uint32_t, 3> points =
                mirrored ? std::array{a, c, b} : std::array{a, b, c};
            for (std::size_t j = 0; j < 3; ++j) {
                const std::uint32_t v = order[j], point = points[j];
                pointUsed_[point] = 1;
                if (keep_ == Keep::Drawing) mesh_.corners.push_back({point, 0.0f, 0.0f});
                if (keep_ == Keep::Model)
                    mesh_.corners.push_back({point, hasUV ? static_cast<float>(uv.get(v, 0)) : 1.0f,
                                             hasUV ? static_cast<float>(uv.get(v, 1)) : 1.0f});
            }
            ++trianglesOf_[material];
            if (keptCorners()) materialOfTriangle_.push_back(static_cast<std::uint32_t>(material));
            // Flat where every corner's normal is the face's, in the primitive's own space. One
            // smooth triangle makes its material smooth: after it, the others need no look.
            if (hasNormal && shading_[material][0] == 0) {
                const double e1[3] = {double(pos.f(t[1], 0)) - pos.f(t[0], 0),
                                      double(pos.f(t[1], 1)) - pos.f(t[0], 1),
                                      double(pos.f(t[1], 2)) - pos.f(t[0], 2)};
                const double e2[3] = {double(pos.f(t[2], 0)) - pos.f(t[0], 0),
                                      double(pos.f(t[2], 1)) - pos.f(t[0], 1),
                                      double(pos.f(t[2], 2)) - pos.f(t[0], 2)};
                double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                               e1[0] * e2[1] - e1[1] * e2[0]};
                const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                if (len > 0) {
                    bool flat = true;
                    for (std::uint32_t v : t) {
                        const double m[3] = {nor.f(v, 0), nor.f(v, 1), nor.f(v, 2)};
                        const double ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
                        if (!(ml > 0) ||
                            (n[0] * m[0] + n[1] * m[1] + n[2] * m[2]) / (len * ml) < 0.9999)
                            flat = false;
                    }
                    ++shading_[material][flat ? 1 : 0];
                }
            }
        }
    }

    std::vector<std::uint32_t> disagreeing_;
    std::size_t degenerate_ = 0;

    // ---- what the model makes of it ---------------------------------------------------------

    void finishPoints() {
        m_.pointIds = anyWithIds_ && !anyWithoutIds_;
        if (!disagreeing_.empty()) m_.disagreeingId = disagreeing_[0];
        if (degenerate_ > 0)
            note("meshes",
                 format("%zu triangles with two corners on one point are left out", degenerate_));
        // Points by their ids when every vertex has one: the order the export numbered them.
        if (m_.pointIds && !std::is_sorted(m_.ids.begin(), m_.ids.end())) {
            // The points in the order of their ids: from the table of ids, which the reading
            // is done with, squeezed where it holds every id; else sorted apart.
            std::vector<std::uint32_t> sorted;
            std::vector<std::uint32_t>& order = byLargeId_.empty() ? byId_ : sorted;
            if (byLargeId_.empty()) {
                order.erase(std::remove(order.begin(), order.end(), UINT32_MAX), order.end());
            } else {
                order.resize(mesh_.points.size());
                for (std::uint32_t i = 0; i < order.size(); ++i)
                    order[i] = i;
                std::sort(order.begin(), order.end(),
                          [&](std::uint32_t a, std::uint32_t b) { return m_.ids[a] < m_.ids[b]; });
            }
            if (!mesh_.corners.empty()) {
                std::vector<std::uint32_t>& newOf = pointOf_; // the vertices' table, free by now
                newOf.assign(mesh_.points.size(), 0);
                for (std::uint32_t k = 0; k < order.size(); ++k)
                    newOf[order[k]] = k;
                for (Corner& c : mesh_.corners)
                    c.point = newOf[c.point];
            }
            // Point k takes the one at order[k], a cycle at a time; order[k] becomes k once it has.
            for (std::uint32_t i = 0; i < order.size(); ++i) {
                if (order[i] == i) continue;
                const Vertex point = mesh_.points[i];
                const std::uint32_t id = m_.ids[i];
                const std::uint8_t used = pointUsed_[i];
                for (std::uint32_t k = i;;) {
                    const std::uint32_t from = order[k];
                    order[k] = k;
                    if (from == i) {
                        mesh_.points[k] = point;
                        m_.ids[k] = id;
                        pointUsed_[k] = used;
                        break;
                    }
                    mesh_.points[k] = mesh_.points[from];
                    m_.ids[k] = m_.ids[from];
                    pointUsed_[k] = pointUsed_[from];
                    k = from;
                }
            }
            Release(byId_);
        }
        // One material per glTF material that triangles use, in the file's order; triangles
        // without one take a white one last.
        std::vector<std::uint32_t> surfaceOf(usedMaterial_.size(), UINT32_MAX);
        for (std::size_t k = 0; k < usedMaterial_.size(); ++k) {
            if (!usedMaterial_[k]) continue;
            surfaceOf[k] = static_cast<std::uint32_t>(m_.model.materials.size());
            m_.model.materials.push_back(material(k));
            imageOf(k, m_.model.materials.back());
            m_.model.materials.back().textured = !m_.model.materials.back().texture.empty();
        }
        for (std::size_t k = 0; k < usedMaterial_.size(); ++k) {
            m_.triangles += trianglesOf_[k];
            if (usedMaterial_[k])
                m_.model.materials[surfaceOf[k]].polygons =
                    static_cast<std::uint32_t>(trianglesOf_[k]);
        }
        mesh_.polys.resize(materialOfTriangle_.size());
        for (std::size_t t = 0; t < materialOfTriangle_.size(); ++t)
            mesh_.polys[t] = {static_cast<std::uint32_t>(3 * t), 3,
                              surfaceOf[materialOfTriangle_[t]]};
        Release(materialOfTriangle_);
    }

    // The .mod's four colour bytes that our export leaves in a material's extras, into bytes;
    // false, after a note, when they are not four whole numbers from 0 to 255.
    bool keptColour(const tinygltf::Value& ours, const std::string& path, std::uint8_t bytes[4]) {
        if (!ours.Has("color")) return false;
        const tinygltf::Value& color = ours.Get("color");
        bool good = color.IsArray() && color.ArrayLen() == 4;
        for (int c = 0; good && c < 4; ++c) {
            const tinygltf::Value& v = color.Get(c);
            const double d = v.IsNumber() ? v.GetNumberAsDouble() : -1.0;
            good = d >= 0 && d <= 255 && d == std::floor(d);
            if (good) bytes[c] = static_cast<std::uint8_t>(d);
        }
        if (!good)
            note(path + ".extras.keelwright.color",
                 "is not four whole numbers from 0 to 255; the colour is the base colour factor's");
        return good;
    }

    Material material(std::size_t k) {
        Material out;
        if (k == g_.materials.size()) {
            out.name = "(none)";
            out.smooth = shading_[k][1] == 0 || shading_[k][0] > 0;
            return out;
        }
        const tinygltf::Material& m = g_.materials[k];
        const std::string path = at("materials", k);
        out.name = m.name;
        const tinygltf::Value* ours = ourExtras(m);
        const std::vector<double>& factor = m.pbrMetallicRoughness.baseColorFactor;
        std::uint8_t fileBytes[3] = {0xFF, 0xFF, 0xFF};
        if (factor.size() == 4)
            for (int c = 0; c < 3; ++c)
                fileBytes[c] = LinearToSRGBByte(factor[static_cast<std::size_t>(c)]);
        std::uint8_t modBytes[4];
        const bool kept = ours && keptColour(*ours, path, modBytes);
        // Our export names a texture it found no file of in the extras alone, and refers to
        // no image: the material is textured all the same.
        const int t = m.pbrMetallicRoughness.baseColorTexture.index;
        const bool namedOnly = t < 0 && ours && ours->Has("texture") &&
                               ours->Get("texture").IsString() &&
                               !ours->Get("texture").Get<std::string>().empty();
        const std::array<std::uint8_t, 4> colour =
            CreatedColour(fileBytes, kept ? modBytes : nullptr, t >= 0 || namedOnly);
        std::memcpy(out.color, colour.data(), 4);
        // Smooth as the extras say, else unless every triangle carries its face's normal.
        if (smoothGiven(m))
            out.smooth = ours->Get("smooth").Get<bool>();
        else
            out.smooth = !(shading_[k][1] > 0 && shading_[k][0] == 0);
        if (namedOnly) {
            const std::string name = ours->Get("texture").Get<std::string>();
            if (name.size() > static_cast<std::size_t>(kImageNameBytes)) {
                problem(path + ".extras.keelwright.texture",
                        format("the texture's name %s has %zu characters; at most %d fit",
                               shown(name).c_str(), name.size(), kImageNameBytes));
                return out;
            }
            out.texture = name;
            return out;
        }
        if (t < 0) return out;
        if (static_cast<std::size_t>(t) >= g_.textures.size()) {
            problem(path + ".pbrMetallicRoughness.baseColorTexture.index",
                    format("names texture %d; the file has %zu", t, g_.textures.size()));
            return out;
        }
        const int source = g_.textures[static_cast<std::size_t>(t)].source;
        if (source < 0 || static_cast<std::size_t>(source) >= g_.images.size()) {
            note(at("textures", static_cast<std::size_t>(t)) + ".source",
                 "names no image; the material is untextured");
            return out;
        }
        const tinygltf::Image& image = g_.images[static_cast<std::size_t>(source)];
        const std::string imagePath = at("images", static_cast<std::size_t>(source));
        const bool byURI = !image.uri.empty() && !image.uri.starts_with("data:");
        std::string base =
            byURI ? ImageBaseName(urlDecoded(image.uri), "\\/") : ImageBaseName(image.name, "\\/");
        std::string from = imagePath + (byURI ? ".uri" : ".name");
        // An optimiser may strip the image's URI and name; the material's name, as our export
        // writes it, still says which texture it was.
        if (base.empty()) {
            base = textureOfMaterialName(m.name);
            from = path + ".name";
            if (base.empty()) {
                note(imagePath, "has neither a URI nor a name, nor its material a name, to give "
                                "the texture's name; the material is untextured");
                return out;
            }
            note(imagePath, format("has neither a URI nor a name; the texture's name %s is taken "
                                   "from the material's name",
                                   shown(base).c_str()));
        }
        if (base.size() > static_cast<std::size_t>(kImageNameBytes)) {
            problem(from, format("the texture's name %s has %zu characters; at most %d fit",
                                 shown(base).c_str(), base.size(), kImageNameBytes));
            return out;
        }
        out.texture = base;
        return out;
    }

    // The images of a textured material that a new model writes beside it: the base colour's
    // and the emissive texture's, as the model's images. Only a whole model keeps them.
    void imageOf(std::size_t k, const Material& out) {
        if (keep_ != Keep::Model || out.texture.empty() || k >= g_.materials.size()) return;
        const tinygltf::Material& m = g_.materials[k];
        auto sourceOf = [&](int t) {
            return t >= 0 && static_cast<std::size_t>(t) < g_.textures.size()
                       ? g_.textures[static_cast<std::size_t>(t)].source
                       : -1;
        };
        takeImage(sourceOf(m.pbrMetallicRoughness.baseColorTexture.index), out.texture, false);
        takeImage(sourceOf(m.emissiveTexture.index), out.texture, true);
    }

    // Image source as a TextureImage of texture: a file beside the glTF by its URI, or the
    // bytes of its bufferView, within the view's buffer. One that is neither stays out,
    // after a note.
    void takeImage(int source, const std::string& texture, bool glow) {
        if (source < 0 || static_cast<std::size_t>(source) >= g_.images.size()) return;
        const std::size_t k = static_cast<std::size_t>(source);
        const tinygltf::Image& image = g_.images[k];
        TextureImage taken{texture, glow, {}, {}, file_.name + ": " + at("images", k)};
        for (const TextureImage& t : m_.model.images)
            if (t.texture == texture && t.glow == glow) return; // materials may share it
        const std::int64_t view = k < imageView_.size() ? imageView_[k] : -1;
        if (view >= 0) {
            const std::string viewPath = at("bufferViews", static_cast<std::size_t>(view));
            if (static_cast<std::size_t>(view) >= g_.bufferViews.size()) return; // refused before
            const tinygltf::BufferView& v = g_.bufferViews[static_cast<std::size_t>(view)];
            if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= buffers_.size()) {
                problem(viewPath + ".buffer",
                        format("names buffer %d; the file has %zu", v.buffer, buffers_.size()));
                return;
            }
            const std::span<const std::uint8_t> data = buffers_[static_cast<std::size_t>(v.buffer)];
            if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset) {
                problem(viewPath + ".byteLength",
                        format("bytes %zu to %zu reach past buffer %d, which holds %zu",
                               v.byteOffset, v.byteOffset + std::min(v.byteLength, SIZE_MAX / 2),
                               v.buffer, data.size()));
                return;
            }
            if (v.byteLength > kMaxImageBytesTaken - imageBytesTaken_) {
                note(at("images", k),
                     format("its %zu bytes would take the images read past %llu bytes; it is not "
                            "read",
                            v.byteLength, static_cast<unsigned long long>(kMaxImageBytesTaken)));
                return;
            }
            imageBytesTaken_ += v.byteLength;
            const auto first = data.begin() + static_cast<std::ptrdiff_t>(v.byteOffset);
            taken.bytes.assign(first, first + static_cast<std::ptrdiff_t>(v.byteLength));
        } else if (!image.uri.empty() && refusedURI(image.uri).empty()) {
            taken.path = folderOf(file_.name) + urlDecoded(image.uri);
            taken.item += ".uri";
        } else {
            return; // no file of it: create says so where it writes textures
        }
        m_.model.images.push_back(std::move(taken));
    }

    // Each tag takes a lone point at its place (the first by number that SameCoordinate finds
    // there), or a new one there. The lone points are looked up in a grid whose cells are as
    // wide as the nearness allowed at a point's size (a power of two above it), so that a tag
    // looks into a few cells rather than at every point.
    struct Cell {
        int level;
        std::int64_t x, y, z;
        bool operator==(const Cell&) const = default;
    };
    struct CellHash {
        std::size_t operator()(const Cell& c) const {
            auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
            return static_cast<std::size_t>(u(c.x) * 0x9E3779B97F4A7C15u ^
                                            u(c.y) * 0xC2B2AE3D27D4EB4Fu ^
                                            u(c.z) * 0x165667B19E3779F9u ^ u(c.level));
        }
    };
    static int levelOf(double reach) { return std::ilogb(reach) + 1; } // 2^level > reach
    static Cell cellOf(const Vertex& p, int level) {
        auto at = [&](float c) {
            return static_cast<std::int64_t>(
                std::floor(std::ldexp(static_cast<double>(c), -level)));
        };
        return {level, at(p.x), at(p.y), at(p.z)};
    }

    void placeTags() {
        // The lone points of each cell in their order; a point leaves its cell once a tag takes it.
        std::unordered_map<Cell, std::vector<std::uint32_t>, CellHash> grid;
        for (std::uint32_t i = 0; i < mesh_.points.size(); ++i)
            if (!pointUsed_[i])
                grid[cellOf(mesh_.points[i], levelOf(CoordinateReach(mesh_.points[i])))].push_back(
                    i);
        for (TagPoint& t : m_.model.tags) {
            // A point that takes the tag lies within its own reach, which differs from the
            // tag's by far less than twice: its cell is next to the tag's at one of three levels.
            const double reach = CoordinateReach(t.position);
            std::uint32_t found = UINT32_MAX;
            std::vector<std::uint32_t>* foundIn = nullptr;
            std::size_t foundAt = 0;
            for (int level = levelOf(reach / 2); level <= levelOf(reach * 2); ++level) {
                const Cell c = cellOf(t.position, level);
                for (std::int64_t dx = -1; dx <= 1; ++dx)
                    for (std::int64_t dy = -1; dy <= 1; ++dy)
                        for (std::int64_t dz = -1; dz <= 1; ++dz) {
                            auto cell = grid.find({level, c.x + dx, c.y + dy, c.z + dz});
                            if (cell == grid.end()) continue;
                            std::vector<std::uint32_t>& lone = cell->second;
                            for (std::size_t k = 0; k < lone.size() && lone[k] < found; ++k) {
                                const Vertex& p = mesh_.points[lone[k]];
                                if (SameCoordinate(t.position.x, p.x, p) &&
                                    SameCoordinate(t.position.y, p.y, p) &&
                                    SameCoordinate(t.position.z, p.z, p)) {
                                    found = lone[k];
                                    foundIn = &lone;
                                    foundAt = k;
                                    break;
                                }
                            }
                        }
            }
            if (foundIn) {
                foundIn->erase(foundIn->begin() + static_cast<std::ptrdiff_t>(foundAt));
            } else {
                found = static_cast<std::uint32_t>(mesh_.points.size());
                mesh_.points.push_back(t.position);
                m_.ids.push_back(UINT32_MAX);
                pointUsed_.push_back(0);
            }
            t.point = found;
        }
    }

    void limits() {
        if (mesh_.points.size() > kMaxModelCount)
            problem("meshes", format("%zu points; a model holds at most %u", mesh_.points.size(),
                                     kMaxModelCount));
        if (m_.triangles > kMaxModelCount)
            problem("meshes", format("%zu triangles; a model holds at most %u polygons",
                                     m_.triangles, kMaxModelCount));
        if (m_.model.materials.size() > static_cast<std::size_t>(kMaxSurfaces))
            problem("materials", format("%zu materials are used; a model holds at most %d",
                                        m_.model.materials.size(), kMaxSurfaces));
        if (tagsFound_ > kMaxTagPoints)
            problem("nodes", format("%zu tagged points; a model holds at most %u", tagsFound_,
                                    kMaxTagPoints));
    }
};

std::string placed(const std::string& file, const Diagnostic& p) {
    std::string s = (p.file.empty() ? file : p.file) + ": ";
    if (p.byte != kNoByte) s += "byte " + std::to_string(p.byte) + ": ";
    return s + p.item + ": " + p.message;
}

} // namespace

GLTFReading ReadGLTF(Report& report, File& gltf, const ReadOptions& options) {
    GLTFReading m;
    m.model.meshes.resize(1);
    Study(report, gltf, m, options).run();
    return m;
}

bool TellGLTF(Report& report, const GLTFReading& m, const File& file) {
    const Diagnostic* first = nullptr;
    std::size_t problems = 0;
    for (const Diagnostic& p : m.problems) {
        if (p.severity != Severity::Error) continue;
        if (!first) first = &p;
        ++problems;
    }
    if (!first) {
        for (const Diagnostic& p : m.problems)
            report.Warning("%s.\n", placed(file.name, p).c_str());
        return false;
    }
    report.Error("ERROR: %s.\n", placed(file.name, *first).c_str());
    if (problems > 1)
        report.Error("ERROR: %s has %zu more problems; keelwright check %s lists them.\n",
                     file.name.c_str(), problems - 1, file.name.c_str());
    return true;
}

bool LoadGLTFModel(Report& report, WorkingModel& wm, GLTFReading& reading, const File& gltf,
                   ModelInfo& info) {
    info = ModelInfo{};
    Model& m = reading.model;
    Mesh& mesh = m.meshes[0];

    info.nSurfaces = static_cast<std::uint32_t>(m.materials.size());
    info.stringsSize = 1; // the pool's leading zero byte
    for (std::uint32_t i = 0; i < m.materials.size(); ++i) {
        const Material& s = m.materials[i];
        info.surfColors[i] = std::uint32_t{s.color[0]} | std::uint32_t{s.color[1]} << 8 |
                             std::uint32_t{s.color[2]} << 16 | std::uint32_t{s.color[3]} << 24;
        info.surfFlags[i] =
            s.smooth ? 0x400 : 0; // the LightWave smoothing flag as the readings hold it
        if (!s.texture.empty()) RecordImageName(info, i, s.texture);
    }
    for (std::uint32_t i = 0; i < m.materials.size(); ++i)
        if (m.materials[i].texture.empty()) info.surfTexture[i] = info.nullTexture;

    const std::size_t nPolys = mesh.polys.size();
    if (!Allocate(report, wm, wm.ppolys, nPolys, 3, "ppolys memory allocation failed.\n"))
        return false;
    // The working model holds LightWave coordinates: z as the game's, negated.
    wm.pvertices = std::move(mesh.points);
    for (Vertex& v : wm.pvertices)
        v.z = -v.z;
    for (std::size_t p = 0; p < nPolys; ++p) {
        PolyRecord poly = wm.ppolys[p];
        poly.cornerCount() = 3;
        poly.surface() = static_cast<std::int32_t>(mesh.polys[p].material + 1);
        for (int c = 0; c < 3; ++c)
            poly.corner(c + 1) =
                static_cast<std::int32_t>(mesh.corners[p * 3 + static_cast<std::size_t>(c)].point);
    }
    if (m.hasUV &&
        (!Allocate(report, wm, wm.pUVCVU, wm.ppolys, 0.0f, "pUVCVU memory allocation failed.\n") ||
         !Allocate(report, wm, wm.pUVCVV, wm.ppolys, 0.0f, "pUVCVV memory allocation failed.\n")))
        return false;
    for (std::size_t p = 0; m.hasUV && p < nPolys; ++p) {
        float* u = wm.pUVCVU.Row(p);
        float* v = wm.pUVCVV.Row(p);
        u[0] = v[0] = 3;
        // v as LightWave has it: the generator writes 1 - v, glTF's own.
        for (int c = 0; c < 3; ++c) {
            u[c + 1] = mesh.corners[p * 3 + static_cast<std::size_t>(c)].u;
            v[c + 1] = 1.0f - mesh.corners[p * 3 + static_cast<std::size_t>(c)].v;
        }
    }
    info.nVertices = static_cast<std::uint32_t>(wm.pvertices.size());
    info.nPolys = static_cast<std::uint32_t>(nPolys);
    info.hasUV = m.hasUV ? 1 : 0;
    report.Say("Read %s: %u points, %u triangles, %u materials, %zu tagged points%s.\n",
               gltf.name.c_str(), info.nVertices, info.nPolys, info.nSurfaces, m.tags.size(),
               m.hasUV ? ", texture coordinates" : "");
    return true;
}

bool MatchGLTFPoints(Report& report, WorkingModel& wm, const GLTFReading& m, const File& gltf,
                     File& mod, ModelInfo& info, Mesh& mesh, int meshNumber) {
    info = ModelInfo{};
    const std::vector<Vertex>& points = m.mesh().points;
    if (!m.pointIds) {
        report.Error(
            "ERROR: %s: %s, so they cannot be matched with the points of %s.  Create a new model from it instead "
            "(keelwright create --radius R %s), or export from a Blender that keeps attributes (3.5 or later, "
            "Attributes ticked).  Unable to proceed with import.\n",
            gltf.name.c_str(),
            points.empty() ? "it has no vertices"
                           : "not every vertex carries _POINT_ID, the .mod's point number",
            mod.name.c_str(), gltf.name.c_str());
        return false;
    }
    if (m.disagreeingId != UINT32_MAX) {
        report.Error(
            "ERROR: %s: the vertices of point %u (_POINT_ID) lie at different positions; move a point's vertices "
            "together.  Unable to proceed with import.\n",
            gltf.name.c_str(), m.disagreeingId);
        return false;
    }
    try {
        mesh = ReadModMesh(report, mod, meshNumber, "Unable to proceed with import.");
    } catch (const JobFailed&) {
        return false;
    }
    // The ids are the points of the glTF (tags add none: they take lone points, which the
    // export writes for every point that no polygon uses).
    std::size_t idPoints = 0;
    for (std::uint32_t id : m.ids)
        if (id != UINT32_MAX) ++idPoints;
    bool exact = idPoints == mesh.points.size();
    for (std::size_t i = 0; exact && i < idPoints; ++i)
        exact = m.ids[i] == i;
    if (!exact) {
        report.Error(
            "ERROR: %s carries _POINT_ID for %zu points (from %u to %u), but %s of %s has %zu "
            "points, numbered from 0.  Unable to proceed with import.\n",
            gltf.name.c_str(), idPoints, idPoints ? m.ids[0] : 0,
            idPoints ? m.ids[idPoints - 1] : 0, ImportedMeshWords(meshNumber).c_str(),
            mod.name.c_str(), mesh.points.size());
        return false;
    }
    for (std::size_t p = 0; p < mesh.polygons(); ++p) {
        if (mesh.cornerCount(p) > static_cast<std::uint32_t>(kMaxCorners)) {
            report.Error(
                "ERROR: a polygon of %s has %u corners; the normals can be recomputed for at most %d.  Unable to "
                "proceed with import.\n",
                mod.name.c_str(), mesh.cornerCount(p), kMaxCorners);
            return false;
        }
    }
    const std::size_t all = mesh.points.size();
    std::vector<const Vertex*> read(all);
    for (std::size_t i = 0; i < all; ++i)
        read[i] = &points[i];
    if (!LoadImportedMesh(report, wm, mesh, read)) return false;
    info.nVertices = static_cast<std::uint32_t>(all);
    info.nPolys = static_cast<std::uint32_t>(mesh.polygons());
    report.Say("Read %s: %zu points by their _POINT_ID.\n", gltf.name.c_str(), all);
    return true;
}

} // namespace kw

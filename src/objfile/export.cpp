// A mesh of a .mod read whole, and written as an OBJ with its MTL.
#include "objfile/objfile.h"
#include "modfile/modfile.h"
#include "modfile/modformat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>
#include <unordered_map>

namespace kw {

namespace {

// The text of an OBJ or MTL file, built whole and written in one go. Each piece is written
// straight into room at the end of one block, whose new bytes are not filled first.
class ObjText {
  public:
    void reserve(std::size_t n) { room(n); }
    ObjText& text(const std::string& t) { return append(t.data(), t.size()); }
    ObjText& text(const char* t) { return append(t, std::strlen(t)); }
    ObjText& newline() {
        *room(1) = '\n';
        ++n_;
        return *this;
    }
    // A blank, then the shortest text that reads back as the same float.
    ObjText& number(float f) {
        char* at = room(kNumberRoom);
        *at = ' ';
        return advanceTo(std::to_chars(at + 1, at + kNumberRoom, f).ptr);
    }
    // The texture coordinate v of OBJ for the game's v: 1 - v, exact in double. When that is
    // a float, as it is for every v from 0.5 up and every v the generator writes, the float's
    // text; else the double's, the nearest a float reading can come.
    ObjText& flippedV(float v) {
        double t = 1.0 - static_cast<double>(v);
        if (static_cast<double>(static_cast<float>(t)) == t || t != t)
            return number(static_cast<float>(t));
        char* at = room(kNumberRoom);
        *at = ' ';
        return advanceTo(std::to_chars(at + 1, at + kNumberRoom, t).ptr);
    }
    // A face corner: its point and its texture coordinate, both counted from 1.
    ObjText& face(std::uint32_t point, std::uint32_t uv) {
        char* at = room(kCornerRoom);
        *at = ' ';
        at = std::to_chars(at + 1, at + kCornerRoom, point).ptr;
        *at = '/';
        return advanceTo(std::to_chars(at + 1, at + kCornerRoom, uv).ptr);
    }
    ObjText& line(const char* format, ...) KW_PRINTF_FORMAT(2, 3) {
        char buf[512];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        if (n > 0) append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
        return newline();
    }
    // Hands the text to file, which takes it as its bytes when it is still empty.
    void writeTo(File& file) {
        s_.resize(n_);
        WriteBlock(file, std::move(s_));
        n_ = 0;
    }

  private:
    // The most a number takes: a blank and the shortest text of a double (24 characters at
    // most); a corner: a blank, two 10-digit numbers and the slash.
    static constexpr std::size_t kNumberRoom = 32;
    static constexpr std::size_t kCornerRoom = 24;
    // Room for count more bytes at the end of the text; the block grows by half again.
    char* room(std::size_t count) {
        if (s_.size() - n_ < count) grow(n_ + count);
        return reinterpret_cast<char*>(s_.data() + n_);
    }
    void grow(std::size_t need) {
        const std::size_t size = std::max(need, s_.size() + s_.size() / 2);
        s_.resize(n_);
        s_.reserve(size);
        s_.resize(size);
    }
    ObjText& advanceTo(const char* end) {
        n_ = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(end) - s_.data());
        return *this;
    }
    ObjText& append(const char* from, std::size_t count) {
        if (count > 0) std::memcpy(room(count), from, count);
        n_ += count;
        return *this;
    }

    ByteBlock s_; // the text is its first n_ bytes
    std::size_t n_ = 0;
};

bool smoothType(std::uint32_t type) {
    return SmoothMaterialType(type);
}

std::string printable(const std::string& s) {
    return PrintableName(s);
}

// The texture coordinates of a corner as one key: their bits, so that every distinct pair,
// -0 and NaNs included, keeps a vt of its own.
std::uint64_t uvKey(const Corner& c) {
    return std::uint64_t{std::bit_cast<std::uint32_t>(c.u)} << 32 |
           std::bit_cast<std::uint32_t>(c.v);
}

// For each corner, the number of its vt counting from 1: one vt per distinct pair, in order
// of first use (a point's corners mostly share theirs). Calls emit for each first use. The
// pairs seen are held as their first corners in an open table of at least twice their count.
template <class Emit>
std::vector<std::uint32_t> numberUVs(const Table<Corner>& corners, Emit emit) {
    std::vector<std::uint32_t> uvOf(corners.size());
    std::size_t slots = 16;
    while (slots < corners.size() * 2)
        slots *= 2;
    Table<std::uint32_t> firstCorner(slots, 0); // corner + 1; 0 for an empty slot
    const std::size_t mask = slots - 1;
    std::uint32_t count = 0;
    for (std::uint32_t k = 0; k < corners.size(); ++k) {
        const std::uint64_t key = uvKey(corners[k]);
        std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        for (;; at = (at + 1) & mask) {
            const std::uint32_t first = firstCorner[at];
            if (first == 0) {
                firstCorner[at] = k + 1;
                uvOf[k] = ++count;
                emit(corners[k]);
                break;
            }
            if (uvKey(corners[first - 1]) == key) {
                uvOf[k] = uvOf[first - 1];
                break;
            }
        }
    }
    return uvOf;
}

} // namespace

void ExportOBJMesh(Report& report, int meshNumber, File& mod, File& obj, File& mtl,
                   const std::string& mtlName, const std::string& objectName, bool oneSurface,
                   bool lastMesh, texture::ExportTextures* textures) {
    const ExportedMesh read = ReadExportedMesh(report, mod, meshNumber, oneSurface, lastMesh);
    const Mesh& mesh = read.mesh();
    const std::vector<Material>& materials = read.model.materials;
    const std::vector<TagPoint>& tags = read.model.tags;
    const std::uint32_t written = read.written;
    std::vector<std::string> names(written);
    for (std::uint32_t i = 0; i < written; ++i)
        names[i] = ExportedMaterialName(i, written, materials[i].texture);

    std::vector<std::uint8_t> used(mesh.points.size(), 0);
    for (const Corner& c : mesh.corners)
        used[c.point] = 1;
    std::vector<std::uint32_t> tagAt = PlaceTags(tags, mesh.points, used);
    // Each tag's name as info and a glTF's node show it (a pivot's whole name, without the
    // zero bytes of a short designation), which create reads back from the comments.
    std::vector<std::string> tagNames;
    for (const TagPoint& t : tags) {
        const std::string name = PooledTagName(read.pool, t);
        tagNames.push_back(name.empty() ? kUnnamedTagComment : printable(TagNodeName(name)));
    }
    // The name of each point that a tag is placed at, the first tag's where several are: a
    // few points of many.
    std::map<std::uint32_t, std::string> tagOfPoint;
    for (std::size_t t = 0; t < tags.size(); ++t)
        if (tagAt[t] != kNoMeshPoint) tagOfPoint.try_emplace(tagAt[t], tagNames[t]);

    ObjText out;
    out.reserve(mesh.points.size() * 40 + mesh.corners.size() * 40 + mesh.polys.size() * 8 + 4096);
    out.line("# keelwright: mesh %d of %s, %zu points, %zu polygons", meshNumber, mod.name.c_str(),
             mesh.points.size(), mesh.polys.size());
    if (!tags.empty()) {
        out.line("# Tagged points of %s (its PNTS section), in this file's coordinates:",
                 mod.name.c_str());
        for (std::size_t t = 0; t < tags.size(); ++t) {
            const Vertex& p = tags[t].position;
            out.text("#   ").text(tagNames[t]).text(" at");
            // A comment for the eye: a zero is 0 whatever its sign, as info prints it.
            out.number(p.x + 0.0f).number(p.y + 0.0f).number(0.0f - p.z);
            if (tagAt[t] != kNoMeshPoint)
                out.line(", point %u counting from 0", tagAt[t]);
            else
                out.line(", no point of this mesh");
        }
    }
    out.line("# Points that no polygon uses are each held by a line of one point (l n n), so that");
    out.line("# modellers keep them in their places.");
    out.text("mtllib ").text(mtlName).newline();
    out.text("o ").text(objectName).newline();
    for (std::uint32_t i = 0; i < mesh.points.size(); ++i) {
        const Vertex& p = mesh.points[i];
        if (auto named = tagOfPoint.find(i); named != tagOfPoint.end())
            out.line("# point %u: %s", i, named->second.c_str());
        out.text("v").number(p.x).number(p.y).number(p.z).newline();
    }
    const std::vector<std::uint32_t> uvOf = numberUVs(
        mesh.corners, [&](const Corner& c) { out.text("vt").number(c.u).flippedV(c.v).newline(); });

    std::uint32_t currentMaterial = kNoMeshPoint;
    int currentSmooth = -1;
    for (const Polygon& poly : mesh.polys) {
        std::uint32_t material = oneSurface ? 0 : poly.material;
        if (material != currentMaterial) {
            out.text("usemtl ").text(names[material]).newline();
            currentMaterial = material;
        }
        int smooth = smoothType(materials[material].type) ? 1 : 0;
        if (smooth != currentSmooth) {
            out.text(smooth ? "s 1" : "s off").newline();
            currentSmooth = smooth;
        }
        out.text("f");
        for (std::uint32_t c = poly.firstCorner; c < poly.firstCorner + poly.cornerCount; ++c)
            out.face(mesh.corners[c].point + 1, uvOf[c]);
        out.newline();
    }
    for (std::uint32_t i = 0; i < mesh.points.size(); ++i)
        if (!used[i]) out.line("l %u %u", i + 1, i + 1);

    ObjText lib;
    lib.line("# keelwright: materials of %s", mod.name.c_str());
    lib.line("# Kd is linear: the .mod's sRGB colour, or white for a textured material. The");
    lib.line("# .mod's four colour bytes follow each newmtl as \"# keelwright color R G B A\",");
    lib.line("# which create gives back while Kd is left as it is.");
    for (std::uint32_t i = 0; i < written; ++i) {
        const Material& m = materials[i];
        lib.text("newmtl ").text(names[i]).newline();
        lib.line("# keelwright color %u %u %u %u", unsigned{m.color[0]}, unsigned{m.color[1]},
                 unsigned{m.color[2]}, unsigned{m.color[3]});
        lib.text("Kd");
        for (float linear : ExportedLinearColour(m.color, !m.texture.empty()))
            lib.number(linear);
        lib.newline();
        const std::string& name = materials[i].texture;
        if (name.empty()) continue;
        // The file found, as it is (modellers read BMP and Targa); else the name the .mod has.
        auto found = [&](bool glow) {
            return textures ? textures->get(report, name, glow, names[i]) : nullptr;
        };
        const texture::ExportedTexture* image = found(false);
        lib.text("map_Kd ").text(image ? image->path : name).newline();
        if (const texture::ExportedTexture* glow = found(true))
            lib.text("map_Ke ").text(glow->path).newline();
    }

    out.writeTo(obj);
    lib.writeTo(mtl);
}

} // namespace kw

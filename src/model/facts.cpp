/*
 * Turns measured facts into two forms: strings for the text lines, and key/value calls on a
 * FactsWriter for the tree. The small formatters at the top feed both the larger text functions
 * and, for colours, the tree. TextureFinder resolves texture names to files, reads their sizes and
 * appends warnings to the caller's list. It remembers each result by name, so a repeated name
 * costs no second search and no second warning. The TextureText and DescribeTexture functions then
 * render those results without touching the disk.
 */
#include "model/facts.h"
#include "model/walker.h"

#include "fileio/text.h"
#include "texture/texture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kw::examine {

// Each polygon lands in exactly one of the four classes, so triangles, quads, more and fewer add
// up to polygons. Polygons of 3, 4 and 6 corners give polygons 3, corners 13, and one each of
// triangles, quads and more.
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

void Bounds::add(const Vertex& p) {
    // The first point sets both ends. Starting from the zero defaults instead would stretch the
    // box to the origin: a single point at x 5 would give 0 to 5.
    if (!any) {
        min = max = p;
        any = true;
        return;
    }
    // Each axis is bounded on its own, so a corner need not be a point that was added: (1, 5, 2)
    // and (3, 4, 2) give min (1, 4, 2) and max (3, 5, 2).
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

std::string Decimal(float value) {
    // Handled before to_chars so that the spelling is fixed here, and a NaN reads the same
    // whatever its sign.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) value = 0; // a negated zero is still 0 to a reader
    char digits[32];
    // Without a precision, to_chars writes the fewest digits that read back as the same float, so
    // 0.1f gives "0.1". It writes no terminator, so the string is built from the start and the
    // returned end. The longest float in this form fits well within 32 characters.
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string ColourText(const Colour& c) {
    // Exactly "#", six digits and the terminator. The channels are bytes, so none needs more than
    // two digits: 255, 128, 0 gives "#FF8000".
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

const char* YesNo(bool value) {
    return value ? "yes" : "no";
}

std::string ShapesText(const Shapes& f) {
    std::string s = "with " + num(f.corners) + " corners (" + num(f.triangles) + " triangles, " +
                    num(f.quads) + " quads, " + num(f.more) + " with more corners";
    // Mentioned only when there are some, so the usual line stays short; the tree form writes the
    // count even when it is zero.
    if (f.fewer > 0) s += ", " + num(f.fewer) + " with fewer";
    return s + ")";
}

std::string PositionText(const Vertex& p) {
    return Decimal(p.x) + ", " + Decimal(p.y) + ", " + Decimal(p.z);
}

std::string SpaceText(Space space) {
    return space == Space::Mesh
               ? "Positions are in the mesh's coordinates (as OBJ, glTF and render show them).\n"
               : "Positions are in LightWave's coordinates, as the .lwo holds them and a modeller "
                 "shows them (the mesh's coordinates have z negated).\n";
}

void DescribeSpace(FactsWriter& out, Space space) {
    out.Key("coordinates");
    out.String(space == Space::Mesh ? "mesh" : "lightwave");
}

std::string BoundsText(const Bounds& b) {
    if (!b.any) return "none";
    return "x " + Decimal(b.min.x) + " to " + Decimal(b.max.x) + ", y " + Decimal(b.min.y) +
           " to " + Decimal(b.max.y) + ", z " + Decimal(b.min.z) + " to " + Decimal(b.max.z);
}

std::string UnusedPointsText(const std::vector<LoosePoint>& points) {
    // The heading is written for an empty list too, with a count of zero.
    std::string s = "Points that no polygon uses: " + num(points.size()) + "\n";
    for (const LoosePoint& p : points)
        s += "  " + num(p.index) + ": " + PositionText(p.position) + "\n";
    return s;
}

void DescribeFile(FactsWriter& out, const std::string& file, const char* format,
                  std::uint64_t size) {
    out.Key("file");
    out.String(file);
    out.Key("format");
    out.String(format);
    out.Key("size");
    out.Unsigned(size);
}

void DescribeShapes(FactsWriter& out, const Shapes& s) {
    // The array order is the order of the members in the output. The caller must already have
    // begun the object, since only keys and values are written here.
    const std::pair<const char*, std::uint64_t> members[] = {
        {"polygons", s.polygons}, {"corners", s.corners},  {"triangles", s.triangles},
        {"quads", s.quads},       {"moreCorners", s.more}, {"fewerCorners", s.fewer}};
    for (const auto& [key, value] : members) {
        out.Key(key);
        out.Unsigned(value);
    }
}

void DescribePosition(FactsWriter& out, const Vertex& p) {
    out.BeginArray();
    out.Float(p.x);
    out.Float(p.y);
    out.Float(p.z);
    out.EndArray();
}

void DescribeBounds(FactsWriter& out, const Bounds& b) {
    // Null keeps "no points" apart from a box that really lies at the origin, which the zero
    // defaults would look like.
    if (!b.any) {
        out.Null();
        return;
    }
    out.BeginObject();
    out.Key("min");
    DescribePosition(out, b.min);
    out.Key("max");
    DescribePosition(out, b.max);
    out.EndObject();
}

void DescribeUnused(FactsWriter& out, const std::vector<LoosePoint>& points) {
    out.BeginArray();
    for (const LoosePoint& p : points) {
        out.BeginObject();
        out.Key("index");
        out.Unsigned(p.index);
        out.Key("position");
        DescribePosition(out, p.position);
        out.EndObject();
    }
    out.EndArray();
}

void DescribeStrings(FactsWriter& out, const std::vector<std::string>& strings) {
    out.BeginArray();
    for (const std::string& s : strings)
        out.String(s);
    out.EndArray();
}

void DescribeColour(FactsWriter& out, const Colour& colour) {
    out.String(ColourText(colour));
}

void DescribeString(FactsWriter& out, const std::optional<std::string>& value) {
    // A string that is present but empty is still written as a string; only an absent one becomes
    // null.
    if (value)
        out.String(*value);
    else
        out.Null();
}

// ---- textures -------------------------------------------------------------------------------

TextureFinder::TextureFinder(const std::string& file, const ExamineOptions& options)
    : looking_(options.textures), file_(file),
      folders_(texture::TextureFolders(file, options.textureFolders)) {
    // Runs parallel to folders_, entry for entry: the search uses folders_, and messages and facts
    // use this copy, where an empty path shows as ".".
    for (const std::string& folder : folders_)
        shownFolders_.push_back(folder.empty() ? "." : folder);
}

std::optional<TextureSearch> TextureFinder::Search() const {
    if (!looking_) return std::nullopt;
    return TextureSearch{places(), shownFolders_};
}

std::string TextureFinder::places() const {
    std::string s = "beside " + ShownText(file_);
    // Starts at 1 because entry 0 is the file's own folder, already covered by "beside". Folders
    // ".", "A" and "B" give " or in A, B" after the file's name.
    for (std::size_t k = 1; k < shownFolders_.size(); ++k)
        s += (k == 1 ? " or in " : ", ") + ShownText(shownFolders_[k]);
    return s;
}

namespace {

// A file found, its size read from its header; a file that cannot be read gives the room's
// warning, and its reason without the file's name.
TextureFile fileFacts(const texture::Found& found, std::uint64_t byte, const std::string& where,
                      std::vector<Diagnostic>& warnings) {
    TextureFile file{found.path, texture::FormatName(found.format), {}, {}, {}};
    // A separate report for this one image catches what the reader says, so it can be restated
    // below against the caller's byte and item.
    Report room;
    std::optional<texture::ImageSize> size;
    if (auto bytes = texture::ReadImageBytes(room, found.path))
        size = texture::PeekImage(room, found.path, *bytes);
    if (size) {
        file.width = size->width;
        file.height = size->height;
    }
    // Every diagnostic kept becomes a warning, but only the first one is stored as the reason in
    // unreadable.
    for (const Diagnostic& d : room.Kept()) {
        std::string message = d.message;
        // Trailing newlines would break the one-line forms that the message is placed in.
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        warnings.push_back(Finding(Severity::Warning, byte, where, message));
        // The text line already shows the path, so the stored reason drops it: "a/hull.tga: bad
        // header" becomes "bad header". The warning keeps the whole message.
        const std::string named = found.path + ": ";
        if (!file.unreadable)
            file.unreadable = message.starts_with(named) ? message.substr(named.size()) : message;
    }
    return file;
}

std::string fileText(const TextureFile& file) {
    std::string s = ShownText(file.path) + ", " + file.format;
    // A known size takes precedence over any reason; the fixed wording below serves a file with
    // neither.
    if (file.width && file.height) return s + ", " + num(*file.width) + " x " + num(*file.height);
    return s + ": " + ShownText(file.unreadable.value_or("the image cannot be read"));
}

void describeFile(FactsWriter& out, const std::optional<TextureFile>& file) {
    if (!file) {
        out.Null();
        return;
    }
    out.BeginObject();
    out.Key("path");
    out.String(file->path);
    out.Key("format");
    out.String(file->format);
    out.Key("width");
    file->width ? out.Unsigned(*file->width) : out.Null();
    out.Key("height");
    file->height ? out.Unsigned(*file->height) : out.Null();
    out.Key("unreadable");
    DescribeString(out, file->unreadable);
    out.EndObject();
}

} // namespace

TextureFacts TextureFinder::Find(const std::string& name, std::uint64_t byte,
                                 const std::string& where, std::vector<Diagnostic>& warnings) {
    // Comes before the limit test, so names already looked up are still answered in full once the
    // limit is reached.
    if (auto known = found_.find(name); known != found_.end()) return known->second;
    TextureFacts facts;
    facts.name = name;
    // A name past the limit is not stored, so found_ stops growing at kMaxTexturesLooked. The
    // 257th distinct name gets the single warning, and later new ones return looked = false
    // silently, thanks to limitSaid_.
    if (found_.size() >= kMaxTexturesLooked) {
        facts.looked = false;
        if (!limitSaid_)
            warnings.push_back(Finding(Severity::Warning, byte, where,
                                       "more than " + num(kMaxTexturesLooked) +
                                           " texture names; the rest are not looked for"));
        limitSaid_ = true;
        return facts;
    }
    const std::string item = where + ": texture " + ShownText(name);
    const texture::TextureFiles files = texture::FindTextureFiles(name, folders_);
    if (files.image)
        facts.image = fileFacts(*files.image, byte, item, warnings);
    else
        warnings.push_back(Finding(Severity::Warning, byte, item,
                                   "no file found " + places() + " (" + ShownText(name) +
                                       " with .bmp, .tga or .png, in any letter case)"));
    if (files.glow) facts.glow = fileFacts(*files.glow, byte, item, warnings);
    // Stored even when nothing was found, so a missing texture shared by many materials is
    // searched for and warned of once.
    found_.emplace(name, facts);
    return facts;
}

std::string TextureText(const TextureFacts& t, const std::string& places,
                        const std::string& indent) {
    const std::string name = ShownText(t.name);
    if (!t.looked) return indent + "texture " + name + ": not looked for\n";
    std::string s = indent + "texture " + name + ": ";
    s += t.image ? fileText(*t.image) : "no file found " + places;
    s += "\n";
    // Independent of the main image: a map that was found is listed even under a texture that was
    // not.
    if (t.glow)
        s += indent + "self-illumination map " + ShownText(texture::GlowName(t.name)) + ": " +
             fileText(*t.glow) + "\n";
    return s;
}

std::string TextureText(const std::optional<TextureFacts>& texture,
                        const std::optional<TextureSearch>& search) {
    if (!texture || !search) return "";
    return TextureText(*texture, search->places, "    ");
}

void DescribeTextureSearch(FactsWriter& out, const std::optional<TextureSearch>& search) {
    // Leaves the key out altogether when no search was made, rather than writing null or an empty
    // array.
    if (!search) return;
    out.Key("textureFolders");
    DescribeStrings(out, search->folders);
}

void DescribeTexture(FactsWriter& out, const TextureFacts& t) {
    out.Key("textureFile");
    describeFile(out, t.image);
    out.Key("selfIlluminationFile");
    describeFile(out, t.glow);
}

} // namespace kw::examine

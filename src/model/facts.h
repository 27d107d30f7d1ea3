// The values that the facts of every format are made of (counts of polygons by their
// corners, the bounds of points, colours as bytes, points that no polygon uses) and the
// forms they take in the lines of info.
#pragma once

#include "keelwright/keelwright.h"
#include "keelwright/report.h"
#include "model/model.h"

#include <cstdint>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kw::examine {

// What a walk finds in a file of one format: the facts that info shows, the problems that
// check reports and the warnings of what the game takes but a user may not mean. A
// diagnostic's file is empty for the file examined, and names another one only when the
// finding lies there (an OBJ's MTL, a glTF's .bin).
template <class F> struct Examined {
    F facts;
    std::vector<Diagnostic> problems;      // in the order of their offsets
    std::vector<Diagnostic> warnings = {}; // two tagged points of one name
    // Check's warnings of the textures the file names: one not found, one that cannot be
    // read, a name longer than the game takes. Info's lines show the same of each texture.
    std::vector<Diagnostic> textureWarnings = {};
    // Check's findings of the game's rules for a file whose layout holds: errors where the
    // game cannot read it (more meshes or materials than it takes), warnings where it reads
    // it but a modder likely erred. Only check reports them: info and the readings take the
    // file as its layout gives it.
    std::vector<Diagnostic> rules = {};
};

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
};

// Counts of polygons by their corners.
struct Shapes {
    std::uint64_t polygons = 0, corners = 0, triangles = 0, quads = 0, more = 0, fewer = 0;
    void add(std::uint32_t cornerCount);
};

// The smallest and largest coordinates of points; none until one is added.
struct Bounds {
    bool any = false;
    Vertex min{0, 0, 0}, max{0, 0, 0};
    void add(const Vertex& p);
};

// A point that no polygon uses, by its index in the file's points.
struct LoosePoint {
    std::uint64_t index = 0;
    Vertex position{0, 0, 0};
};

// What a tagged point stands for, as info sorts them; Loose for a point without a name.
enum class PointKind { Hardpoint, Damage, Pivot, Other, Loose };

// A tagged point as a drawing marks it.
struct TaggedFact {
    PointKind kind = PointKind::Loose;
    int quadrant = 0;         // of a damage point
    std::string label;        // as the file names it; empty for none
    Vertex position{0, 0, 0}; // in the .mod's mesh space (z as a mesh holds it)
};

// A writer of the facts as an ordered tree: an object's members come in the order their keys
// are given, each key before its value; a string is given as the file holds its bytes; a
// float is written as its shortest decimal.
class FactsWriter {
  public:
    virtual ~FactsWriter() = default;
    virtual void BeginObject() = 0;
    virtual void EndObject() = 0;
    virtual void BeginArray() = 0;
    virtual void EndArray() = 0;
    virtual void Key(std::string_view key) = 0;
    virtual void String(std::string_view value) = 0;
    virtual void Unsigned(std::uint64_t value) = 0;
    virtual void Signed(std::int64_t value) = 0;
    virtual void Float(float value) = 0;
    virtual void Bool(bool value) = 0;
    virtual void Null() = 0;

  protected:
    FactsWriter() = default;
    FactsWriter(const FactsWriter&) = default;
    FactsWriter& operator=(const FactsWriter&) = default;
};

// The facts of a file of any format, as its room found them: what info shows as text and as
// JSON, and what a drawing takes of them.
class Facts {
  public:
    virtual ~Facts() = default;
    // The lines of info, names as ShownText shows them.
    virtual std::string Text() const = 0;
    // The facts as a tree, for info --json.
    virtual void Describe(FactsWriter& out) const = 0;
    // The colour of each material or surface, in their order; a surface that the file does
    // not describe has the colour its modeller gives a new one.
    virtual std::vector<Colour> Colours() const = 0;
    // The points the file tags, in the order info lists them.
    virtual std::vector<TaggedFact> TaggedPoints() const { return {}; }
    // How many meshes a drawing can choose from.
    virtual std::size_t MeshCount() const { return 1; }

  protected:
    Facts() = default;
    Facts(const Facts&) = default;
    Facts(Facts&&) = default;
    Facts& operator=(const Facts&) = default;
    Facts& operator=(Facts&&) = default;
};

// The findings of a file of any format, as a row's examine gives them (never without facts).
using Findings = Examined<std::unique_ptr<Facts>>;

// The findings of one format's walk as findings of any.
template <class F> Findings Widened(Examined<F>&& found) {
    return {std::make_unique<F>(std::move(found.facts)), std::move(found.problems),
            std::move(found.warnings), std::move(found.textureWarnings), std::move(found.rules)};
}

// ---- textures -------------------------------------------------------------------------------

// A texture's file as info shows it: its path, its format, and its size, read from its
// header; no size when the file cannot be read (check warns of it).
struct TextureFile {
    std::string path;
    std::string format; // "BMP", "Targa" or "PNG"
    std::optional<std::uint32_t> width, height;
    std::optional<std::string> unreadable; // why it cannot be read, as the room says
};

// What was found of one texture name: its file and its self-illumination map's (NAMEi).
// looked is false when the name was passed over, past kMaxTexturesLooked.
struct TextureFacts {
    std::string name;
    bool looked = true;
    std::optional<TextureFile> image, glow;
};

// Where a file's textures were looked for, as its facts keep it.
struct TextureSearch {
    std::string places;               // "beside ship.mod or in DIR, DIR2"
    std::vector<std::string> folders; // the file's own first ("." for the current one)
};

// A file names a few dozen textures at most: a damaged one that names thousands is not
// searched for in every folder for each of them.
inline constexpr std::size_t kMaxTexturesLooked = 256;

// Looks for the textures of one file's materials, each name once: beside the file, then in
// the folders the options give, as the texture room finds them. Each file found is read only
// as far as its size.
class TextureFinder {
  public:
    TextureFinder(const std::string& file, const ExamineOptions& options);

    // Whether the options ask for textures at all.
    bool Looking() const { return looking_; }
    // Where they are looked for; none when they are not.
    std::optional<TextureSearch> Search() const;

    // The files of a texture name. The first time a name is asked for, a texture not found or
    // found but unreadable adds a warning at byte of item where (the room's words for one
    // that cannot be read).
    TextureFacts Find(const std::string& name, std::uint64_t byte, const std::string& where,
                      std::vector<Diagnostic>& warnings);

  private:
    std::string places() const;

    bool looking_ = false;
    std::string file_;
    std::vector<std::string> folders_, shownFolders_;
    std::map<std::string, TextureFacts> found_;
    bool limitSaid_ = false;
};

// Looks for the texture files of each surface's image of an object, by the texture name that
// nameOf gives the image (as a .mod made of the object would name it), when the options ask
// for textures; where they were looked for, or none. An object's check warns of none of
// them: it is the .mod's textures that the game reads, and info's lines tell what is found.
template <class Surface, class NameOf>
std::optional<TextureSearch> FindImageTextures(const std::string& file,
                                               const ExamineOptions& options,
                                               std::vector<Surface>& surfaces, NameOf nameOf) {
    TextureFinder finder(file, options);
    if (!finder.Looking()) return std::nullopt;
    std::vector<Diagnostic> unsaid;
    for (Surface& surface : surfaces) {
        if (!surface.image) continue;
        const std::string name = nameOf(*surface.image);
        if (!name.empty()) surface.files = finder.Find(name, kNoByte, "", unsaid);
    }
    return finder.Search();
}

// The lines of info under an item that names a texture, each begun with indent.
std::string TextureText(const TextureFacts& texture, const std::string& places,
                        const std::string& indent);
// The lines of info under a surface of an object that names an image: its texture files as
// a .mod made of the object finds them, beside the object; none when none were looked for.
std::string TextureText(const std::optional<TextureFacts>& texture,
                        const std::optional<TextureSearch>& search);
// "textureFile" and "selfIlluminationFile", each {path, format, width, height, unreadable}
// or null; after the object is begun.
void DescribeTexture(FactsWriter& out, const TextureFacts& texture);
// "textureFolders", when textures were looked for.
void DescribeTextureSearch(FactsWriter& out, const std::optional<TextureSearch>& search);

// A float as the shortest decimal that reads back as the same float, zero as 0 whatever its
// sign; a value that is not finite as "nan", "inf" or "-inf".
std::string Decimal(float value);
// "#RRGGBB".
std::string ColourText(const Colour& colour);
const char* YesNo(bool value);
std::string ShapesText(const Shapes& shapes); // "with 32 corners (3 triangles, ...)"
std::string BoundsText(const Bounds& bounds);
std::string PositionText(const Vertex& position);

// The space a file's positions are given in: the mesh's (a .mod's VTXS, as OBJ, glTF, render
// and Blender show them) or LightWave's, the mesh's with z negated, which a .lwo holds and the
// user's modeller shows.
enum class Space { Mesh, LightWave };
// Info's line saying which space its positions are in.
std::string SpaceText(Space space);
// "coordinates": "mesh" or "lightwave".
void DescribeSpace(FactsWriter& out, Space space);
// The lines of the points that no polygon uses, for every kind of object.
std::string UnusedPointsText(const std::vector<LoosePoint>& points);

// The members and values that the facts of several formats share, for Describe.
// "file", "format" and "size", after the object is begun.
void DescribeFile(FactsWriter& out, const std::string& file, const char* format,
                  std::uint64_t size);
// "polygons", "corners", "triangles", "quads", "moreCorners" and "fewerCorners".
void DescribeShapes(FactsWriter& out, const Shapes& shapes);
void DescribePosition(FactsWriter& out, const Vertex& position); // [x, y, z]
void DescribeBounds(FactsWriter& out, const Bounds& bounds);     // {min, max}, null for none
void DescribeUnused(FactsWriter& out, const std::vector<LoosePoint>& points);
void DescribeStrings(FactsWriter& out, const std::vector<std::string>& strings);
void DescribeColour(FactsWriter& out, const Colour& colour);                    // "#RRGGBB"
void DescribeString(FactsWriter& out, const std::optional<std::string>& value); // or null

} // namespace kw::examine

// Notes of the glTF reading (an empty whose name is no tag name, lines left out) say how the
// reading goes on: info shows them, check does not count them as problems.
#include "gltffile/examine.h"

#include "fileio/text.h"
#include "model/walker.h"
#include "modfile/tagname.h"

#include <cstring>

namespace kw::examine {

// Flattens a finished glTF reading into a record of facts and problems, then renders that record.
// ExamineGltf copies counts, bounds, surfaces and tags out of the reading and sorts its
// diagnostics by severity; it does not parse the file again. GltfText and Describe then walk the
// same record, one for lines of text and one for keyed output, so a new field has to be added to
// both. Colours and TaggedPoints reduce the record to the forms that the Facts interface asks for.
Examined<GltfFacts> ExamineGltf(const File& file, const GLTFReading& m,
                                const ExamineOptions& options) {
    Examined<GltfFacts> found;
    GltfFacts& f = found.facts;
    f.file = file.name;
    // The content decides, not the file's extension. The size test comes first so that memcmp
    // never reads past the end of a file shorter than four bytes, which counts as a .gltf.
    f.binary = file.bytes.size() >= 4 && std::memcmp(file.bytes.data(), "glTF", 4) == 0;
    f.size = file.bytes.size();
    f.generator = m.generator;
    f.nodes = m.nodes;
    f.meshes = m.meshes;
    f.primitives = m.primitives;
    f.pointIds = m.pointIds;
    f.points = m.mesh().points.size();
    // Taken from the reading's own counter rather than from the mesh's lists, as the reading may
    // come without corners.
    f.polygons = m.triangles;
    for (const Vertex& p : m.mesh().points)
        f.bounds.add(p);
    for (std::size_t k = 0; k < m.model.materials.size(); ++k) {
        const Material& s = m.model.materials[k];
        GltfSurfaceFacts surface;
        surface.number = k + 1;
        surface.name = s.name;
        surface.colour = {s.color[0], s.color[1], s.color[2]};
        surface.smooth = s.smooth;
        // Stays unset for a material without a texture, which is how GltfText knows to print no
        // image.
        if (!s.texture.empty()) surface.image = s.texture;
        surface.polygons = s.polygons;
        f.surfaces.push_back(std::move(surface));
    }
    // Has to follow the loop, since it is handed the whole list of surfaces. The callback gives
    // each image name back unchanged.
    f.textureSearch = FindImageTextures(file.name, options, f.surfaces,
                                        [](const std::string& image) { return image; });
    f.textureCoordinates = m.model.hasUV;
    // Names are stored in the node's form, which TaggedPoints relies on when it parses them as
    // TagForm::Shown.
    for (const TagPoint& t : m.model.tags)
        f.tags.push_back({TagNodeName(t.name), t.point, t.position});
    // Whatever is not an error becomes a note, which keeps only its item and message; an error
    // also keeps its byte and file.
    for (const Diagnostic& p : m.problems) {
        if (p.severity != Severity::Error) {
            f.notes.push_back(p.item + ": " + ShownText(p.message));
            continue;
        }
        found.problems.push_back(
            Finding(Severity::Error, p.byte, p.item, ShownText(p.message), p.file));
    }
    // Has to follow the sorting above. With no triangles and two errors the result holds just
    // those two; with no triangles and only notes, this problem is still added.
    if (m.triangles == 0 && found.problems.empty()) found.problems.push_back(NoPolygonProblem());
    return found;
}

std::string GltfText(const GltfFacts& f) {
    std::string s = "File: " + ShownText(f.file) + ", a glTF " +
                    (f.binary ? "binary (.glb)" : "(.gltf)") + " of " + num(f.size) + " bytes\n";
    s += SpaceText(Space::Mesh);
    s += "Generator: " + ShownText(f.generator) + "\n";
    s += "Scene: " + num(f.nodes) + " nodes, " + num(f.meshes) + " meshes, " + num(f.primitives) +
         " primitives\n";
    s += "Points: " + num(f.points) + (f.pointIds ? " (by _POINT_ID)" : " (by position)") + "\n";
    s += "Polygons: " + num(f.polygons) + " triangles\n";
    s += "Bounds: " + BoundsText(f.bounds) + "\n";
    s += "Surfaces: " + num(f.surfaces.size()) + "\n";
    for (const GltfSurfaceFacts& m : f.surfaces) {
        s += "  " + num(m.number) + ": " + ShownText(m.name) + ", colour " + ColourText(m.colour) +
             (m.smooth ? ", smooth" : ", flat");
        if (m.image) s += ", image " + ShownText(*m.image);
        // Only a count of 1 takes the singular, so an unused surface reads "0 polygons".
        s += ", " + num(m.polygons) + (m.polygons == 1 ? " polygon" : " polygons") + "\n";
        s += TextureText(m.files, f.textureSearch);
    }
    s += "Texture coordinates: " + std::string(YesNo(f.textureCoordinates)) + "\n";
    s += "Tagged points: " + num(f.tags.size()) + "\n";
    for (const GltfTagFacts& t : f.tags)
        s += "  " + ShownText(t.name) + " at " + PositionText(t.position) + ", point " +
             num(t.point) + "\n";
    // Without notes the section is left out, while surfaces and tagged points print their count
    // even at 0.
    if (!f.notes.empty()) {
        s += "Notes: " + num(f.notes.size()) + "\n";
        for (const std::string& note : f.notes)
            s += "  " + ShownText(note) + "\n";
    }
    return s;
}

std::string GltfFacts::Text() const {
    return GltfText(*this);
}

// Each key must be followed at once by its value, and each object or array closed in turn. Names
// go out as stored, without the ShownText that GltfText applies.
void GltfFacts::Describe(FactsWriter& out) const {
    out.BeginObject();
    DescribeFile(out, file, binary ? "glb" : "gltf", size);
    DescribeSpace(out, Space::Mesh);
    out.Key("generator");
    out.String(generator);
    const std::pair<const char*, std::uint32_t> counts[] = {
        {"nodes", nodes}, {"meshes", meshes}, {"primitives", primitives}};
    for (const auto& [key, value] : counts) {
        out.Key(key);
        out.Unsigned(value);
    }
    out.Key("pointIds");
    out.Bool(pointIds);
    out.Key("points");
    out.Unsigned(points);
    out.Key("polygons");
    out.Unsigned(polygons);
    out.Key("bounds");
    DescribeBounds(out, bounds);
    out.Key("surfaces");
    out.BeginArray();
    for (const GltfSurfaceFacts& s : surfaces) {
        out.BeginObject();
        out.Key("number");
        out.Unsigned(s.number);
        out.Key("name");
        out.String(s.name);
        out.Key("colour");
        DescribeColour(out, s.colour);
        out.Key("smooth");
        out.Bool(s.smooth);
        out.Key("image");
        // The key is written for every surface, image or not; the texture's own facts follow only
        // where files is set.
        DescribeString(out, s.image);
        if (s.files) DescribeTexture(out, *s.files);
        out.Key("polygons");
        out.Unsigned(s.polygons);
        out.EndObject();
    }
    out.EndArray();
    DescribeTextureSearch(out, textureSearch);
    out.Key("textureCoordinates");
    out.Bool(textureCoordinates);
    out.Key("tags");
    out.BeginArray();
    for (const GltfTagFacts& t : tags) {
        out.BeginObject();
        out.Key("name");
        out.String(t.name);
        out.Key("point");
        out.Unsigned(t.point);
        out.Key("position");
        DescribePosition(out, t.position);
        out.EndObject();
    }
    out.EndArray();
    out.Key("notes");
    DescribeStrings(out, notes);
    out.EndObject();
}

// One colour per surface, in order and with repeats kept, so index 0 belongs to surface 1.
std::vector<Colour> GltfFacts::Colours() const {
    std::vector<Colour> colours;
    for (const GltfSurfaceFacts& s : surfaces)
        colours.push_back(s.colour);
    return colours;
}

// The reading gives only valid tag names, so a name's form tells its kind.
std::vector<TaggedFact> GltfFacts::TaggedPoints() const {
    std::vector<TaggedFact> marked;
    for (const GltfTagFacts& t : tags) {
        TaggedFact p;
        p.label = t.name;
        p.position = t.position;
        const TagName tag = ParseTagName(t.name, TagForm::Shown);
        // There is no default case: a kind added to TagKind needs its own case here, or the point
        // keeps the kind that TaggedFact starts with. Only damage points carry a quadrant over.
        switch (tag.kind) {
        case TagKind::Hardpoint:
            p.kind = PointKind::Hardpoint;
            break;
        case TagKind::Damage:
            p.kind = PointKind::Damage;
            p.quadrant = tag.quadrant;
            break;
        case TagKind::Pivot:
            p.kind = PointKind::Pivot;
            break;
        case TagKind::Other:
            p.kind = PointKind::Other;
            break;
        }
        marked.push_back(std::move(p));
    }
    return marked;
}

} // namespace kw::examine

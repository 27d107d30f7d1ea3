// Notes of the OBJ reading (a library that cannot be opened, a material that none defines)
// say how the reading goes on: info shows them, check does not count them as problems.
#include "objfile/examine.h"

#include "fileio/text.h"
#include "model/walker.h"

#include <algorithm>

namespace kw::examine {

// Turns the summary of a read OBJ into facts and a sorted list of problems, then renders those
// facts as text for people or as keyed values for a FactsWriter. ExamineObj does all the
// gathering, including the search for texture files; the text, the description and the colour list
// only read the finished ObjFacts. Errors become problems, while milder diagnostics become notes
// inside the facts and so appear in both renderings.
Examined<ObjFacts> ExamineObj(const File& obj, std::size_t size, const OBJSummary& s,
                              const ExamineOptions& options) {
    Examined<ObjFacts> found;
    ObjFacts& f = found.facts;
    f.file = obj.name;
    f.size = size;
    f.points = s.points;
    f.shapes = {s.faces, s.corners, s.triangles, s.quads, s.moreCorners, s.fewerCorners};
    // The first member says whether the bounds mean anything; without points there is no smallest
    // or largest corner.
    f.bounds = {s.points > 0, s.min, s.max};
    f.libraries = s.libraries;
    for (std::size_t m = 0; m < s.materials.size(); ++m) {
        const OBJMaterial& material = s.materials[m];
        ObjSurfaceFacts surface;
        // Surfaces are numbered from 1 in the order of the summary's materials.
        surface.number = m + 1;
        surface.name = material.name;
        surface.defined = material.defined;
        surface.colour = {material.color[0], material.color[1], material.color[2]};
        surface.smooth = material.smooth;
        // image stays unset for a material without a texture, so ObjText can leave it out rather
        // than show an empty name.
        if (!material.texture.empty()) surface.image = material.texture;
        surface.faces = material.faces;
        f.surfaces.push_back(std::move(surface));
    }
    // Needs the finished surface list, as it searches by their image names. The function passed in
    // returns the name unchanged: an OBJ's image needs no conversion before the search.
    f.textureSearch = FindImageTextures(obj.name, options, f.surfaces,
                                        [](const std::string& image) { return image; });
    f.textureCoordinates = s.hasUV;
    f.vtLines = s.textureCoordinates;
    // loosePoints and loosePositions are parallel; entry k of both describes one point.
    for (std::size_t k = 0; k < s.loosePoints.size(); ++k)
        f.unusedPoints.push_back({s.loosePoints[k], s.loosePositions[k]});
    for (const Diagnostic& p : s.problems) {
        // A line of 0 or less means that the diagnostic concerns the file as a whole.
        const std::string where = p.line > 0 ? "line " + std::to_string(p.line) : "the whole file";
        if (p.severity != Severity::Error) {
            f.notes.push_back(ShownText(p.file) + ": " + (p.line > 0 ? where + ": " : "") +
                              ShownText(p.message));
            continue;
        }
        // The byte offset counts only together with a line. The file name is left empty for the
        // OBJ itself, and the sorting below relies on that to tell its problems from those of
        // libraries.
        Diagnostic d = Finding(Severity::Error, p.line > 0 ? p.byte : kNoByte, where,
                               ShownText(p.message), p.file == obj.name ? "" : p.file, p.count);
        d.line = p.line;
        found.problems.push_back(std::move(d));
    }
    // The lack of polygons is a problem of its own only if no other was found; a file with errors
    // does not get this one as well.
    if (s.faces == 0 && found.problems.empty()) found.problems.push_back(NoPolygonProblem());
    // The OBJ's problems first, by their offsets, then those of its libraries; those of the
    // file as a whole last.
    std::stable_sort(found.problems.begin(), found.problems.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                         // With OBJ problems at bytes 40 and 10 and a library's at byte 5, the
                         // order is 10, 40, then the library's 5. Library names are not compared,
                         // so problems of several libraries are ordered together by offset, and
                         // equal offsets keep the order they were found in.
                         return a.file.empty() != b.file.empty() ? a.file.empty() : a.byte < b.byte;
                     });
    return found;
}

// Builds the text in a fixed order. Libraries and surfaces show their count even when it is 0, but
// the notes section is left out when there are none.
std::string ObjText(const ObjFacts& f) {
    std::string s =
        "File: " + ShownText(f.file) + ", a Wavefront object of " + num(f.size) + " bytes\n";
    s += SpaceText(Space::Mesh);
    s += "Points: " + num(f.points) + "\n";
    s += "Polygons: " + num(f.shapes.polygons) + " " + ShapesText(f.shapes) + "\n";
    s += "Bounds: " + BoundsText(f.bounds) + "\n";
    s += "Material libraries: " + num(f.libraries.size()) + "\n";
    for (const std::string& library : f.libraries)
        s += "  " + ShownText(library) + "\n";
    s += "Surfaces: " + num(f.surfaces.size()) + "\n";
    for (const ObjSurfaceFacts& surface : f.surfaces) {
        s += "  " + num(surface.number) + ": " + ShownText(surface.name) + ", colour " +
             ColourText(surface.colour) + (surface.smooth ? ", smooth" : ", flat");
        if (surface.image) s += ", image " + ShownText(*surface.image);
        s += ", " + num(surface.faces) + (surface.faces == 1 ? " polygon" : " polygons");
        if (!surface.defined) s += ", in no material library";
        s += "\n";
        s += TextureText(surface.files, f.textureSearch);
    }
    s += "Texture coordinates: " + std::string(YesNo(f.textureCoordinates)) + " (" +
         num(f.vtLines) + " vt lines)\n";
    s += UnusedPointsText(f.unusedPoints);
    if (!f.notes.empty()) {
        s += "Notes: " + num(f.notes.size()) + "\n";
        for (const std::string& note : f.notes)
            s += "  " + ShownText(note) + "\n";
    }
    return s;
}

std::string ObjFacts::Text() const {
    return ObjText(*this);
}

// Each Key must be followed by exactly one value, which may be a whole object or array, and each
// Begin needs its End.
void ObjFacts::Describe(FactsWriter& out) const {
    out.BeginObject();
    DescribeFile(out, file, "obj", size);
    DescribeSpace(out, Space::Mesh);
    out.Key("points");
    out.Unsigned(points);
    DescribeShapes(out, shapes);
    out.Key("bounds");
    DescribeBounds(out, bounds);
    out.Key("libraries");
    DescribeStrings(out, libraries);
    out.Key("surfaces");
    out.BeginArray();
    for (const ObjSurfaceFacts& s : surfaces) {
        out.BeginObject();
        out.Key("number");
        out.Unsigned(s.number);
        out.Key("name");
        out.String(s.name);
        out.Key("defined");
        out.Bool(s.defined);
        out.Key("colour");
        DescribeColour(out, s.colour);
        out.Key("smooth");
        out.Bool(s.smooth);
        // The key is written for every surface, with or without an image, unlike the texture
        // details below, which need files to be set.
        out.Key("image");
        DescribeString(out, s.image);
        if (s.files) DescribeTexture(out, *s.files);
        out.Key("faces");
        out.Unsigned(s.faces);
        out.EndObject();
    }
    out.EndArray();
    DescribeTextureSearch(out, textureSearch);
    out.Key("textureCoordinates");
    out.Bool(textureCoordinates);
    out.Key("vtLines");
    out.Unsigned(vtLines);
    out.Key("unusedPoints");
    DescribeUnused(out, unusedPoints);
    out.Key("notes");
    DescribeStrings(out, notes);
    out.EndObject();
}

// One colour per surface in surface order; equal colours are repeated, so an index here is the
// surface number less one.
std::vector<Colour> ObjFacts::Colours() const {
    std::vector<Colour> colours;
    for (const ObjSurfaceFacts& s : surfaces)
        colours.push_back(s.colour);
    return colours;
}

} // namespace kw::examine

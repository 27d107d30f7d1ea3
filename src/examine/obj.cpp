// An OBJ as Create New Model reads it: the summary of the OBJ reading, which finds every
// problem of the file and of its material libraries with its line and byte. Notes (a
// library that cannot be opened, a material that none defines) say how the reading goes on:
// info shows them, check does not count them as problems.
#include "examine/walker.h"
#include "objfile/objfile.h"

#include <algorithm>

namespace kw::examine {

using namespace detail;

Findings ExamineObj(File& obj, std::size_t size, const OBJSummary& s) {
    Findings found;
    Json& f = found.facts;
    f["file"] = obj.name;
    f["format"] = "obj";
    f["size"] = size;
    f["points"] = s.points;
    f["polygons"] = s.faces;
    f["corners"] = s.corners;
    f["triangles"] = s.triangles;
    f["quads"] = s.quads;
    f["moreCorners"] = s.moreCorners;
    f["fewerCorners"] = s.fewerCorners;
    // Without points min and max mean nothing, so the bounds are null rather than a box at some
    // position.
    f["bounds"] = s.points == 0 ? Json(nullptr)
                                : Json{{"min", Position(s.min.x, s.min.y, s.min.z)},
                                       {"max", Position(s.max.x, s.max.y, s.max.z)}};
    f["libraries"] = s.libraries;
    Json surfaces = Json::array();
    for (std::size_t m = 0; m < s.materials.size(); ++m) {
        const OBJMaterial& material = s.materials[m];
        surfaces.push_back(
            {{"number", m + 1},
             {"name", material.name},
             {"defined", material.defined},
             {"colour", Colour(material.color[0], material.color[1], material.color[2])},
             {"smooth", material.smooth},
             {"image", material.texture.empty() ? Json(nullptr) : Json(material.texture)},
             {"faces", material.faces}});
    }
    f["surfaces"] = surfaces;
    f["textureCoordinates"] = s.hasUV;
    f["vtLines"] = s.textureCoordinates;
    Json unused = Json::array();
    // The two lists run side by side: loosePositions must hold an entry for each index in
    // loosePoints.
    for (std::size_t k = 0; k < s.loosePoints.size(); ++k) {
        const Vertex& p = s.loosePositions[k];
        unused.push_back({{"index", s.loosePoints[k]}, {"position", Position(p.x, p.y, p.z)}});
    }
    f["unusedPoints"] = unused;
    Json notes = Json::array();
    for (const Diagnostic& p : s.problems) {
        const std::string where = p.line > 0 ? "line " + std::to_string(p.line) : "the whole file";
        if (p.severity != Severity::Error) {
            notes.push_back(ShownText(p.file) + ": " + (p.line > 0 ? where + ": " : "") +
                            ShownText(p.message));
            continue;
        }
        // The OBJ's own problems get an empty file name, by which the sort below tells them from
        // those of the libraries.
        found.problems.push_back({p.line > 0 ? p.byte : kWholeFile, where, ShownText(p.message),
                                  p.file == obj.name ? "" : p.file});
    }
    f["notes"] = notes;
    // A problem already found may be the reason for having no faces, so this one is added only to
    // an empty list.
    if (s.faces == 0 && found.problems.empty()) found.problems.push_back(NoPolygonProblem());
    // The OBJ's problems first, by their offsets, then those of its libraries; those of the
    // file as a whole last.
    std::stable_sort(
        found.problems.begin(), found.problems.end(), [](const Problem& a, const Problem& b) {
            // The file decides before the offset: with the OBJ's problems at 900 and 120 and a
            // library's at 40, the order is 120, 900, 40. Equal offsets keep the order of the
            // reading, as the sort is stable.
            return a.file.empty() != b.file.empty() ? a.file.empty() : a.offset < b.offset;
        });
    return found;
}

namespace detail {

std::string ObjText(const Json& f) {
    std::string s = "File: " + f["file"].get<std::string>() + ", a Wavefront object of " +
                    Figure(f["size"]) + " bytes\n";
    s += "Points: " + Figure(f["points"]) + "\n";
    s += "Polygons: " + Figure(f["polygons"]) + " " + ShapesText(f) + "\n";
    s += "Bounds: " + BoundsText(f["bounds"]) + "\n";
    s += "Material libraries: " + std::to_string(f["libraries"].size()) + "\n";
    for (const Json& library : f["libraries"])
        s += "  " + library.get<std::string>() + "\n";
    s += "Surfaces: " + std::to_string(f["surfaces"].size()) + "\n";
    for (const Json& surface : f["surfaces"]) {
        s += "  " + Figure(surface["number"]) + ": " + surface["name"].get<std::string>() +
             ", colour " + Figure(surface["colour"]) +
             (surface["smooth"].get<bool>() ? ", smooth" : ", flat");
        // The image is null for a material without a texture, and null cannot be taken as a
        // string.
        if (!surface["image"].is_null()) s += ", image " + surface["image"].get<std::string>();
        s += ", " + Figure(surface["faces"]) + (surface["faces"] == 1 ? " polygon" : " polygons");
        // A surface that no library defines is still listed, with the colour the reading gave it,
        // and marked here.
        if (!surface["defined"].get<bool>()) s += ", in no material library";
        s += "\n";
    }
    s += "Texture coordinates: " + Figure(f["textureCoordinates"]) + " (" + Figure(f["vtLines"]) +
         " vt lines)\n";
    s += UnusedPointsText(f);
    if (!f["notes"].empty()) {
        s += "Notes: " + std::to_string(f["notes"].size()) + "\n";
        for (const Json& note : f["notes"])
            s += "  " + note.get<std::string>() + "\n";
    }
    return s;
}

} // namespace detail

} // namespace kw::examine

// A glTF as Create New Model reads it: the study behind the reading, which lists every problem
// with its JSON path (and its byte, in a .glb's header and chunks). Notes (an empty whose
// name is no tag name, lines left out) say how the reading goes on: info shows them, check
// does not count them as problems.
#include "examine/walker.h"
#include "gltffile/gltffile.h"

#include <cstring>

namespace kw::examine {

using namespace detail;

// Lays the finished reading out as facts and problems; it parses nothing itself. The keys set here
// are the ones GltfText reads, so a key renamed here must be renamed there too.
Findings ExamineGltf(File& file, const GLTFReading& m) {
    Findings found;
    Json& f = found.facts;
    // The first four bytes decide, not the file's extension; the length test keeps memcmp from
    // reading past a shorter file.
    const bool glb = file.bytes.size() >= 4 && std::memcmp(file.bytes.data(), "glTF", 4) == 0;
    f["file"] = file.name;
    f["format"] = glb ? "glb" : "gltf";
    f["size"] = file.bytes.size();
    f["generator"] = m.generator;
    f["nodes"] = m.nodes;
    f["meshes"] = m.meshes;
    f["primitives"] = m.primitives;
    f["pointIds"] = m.pointIds;
    f["points"] = m.mesh().points.size();
    f["polygons"] = m.triangles;
    Bounds bounds;
    for (const Vertex& p : m.mesh().points)
        bounds.add(p.x, p.y, p.z);
    f["bounds"] = bounds.json();
    Json materials = Json::array();
    for (std::size_t k = 0; k < m.model.materials.size(); ++k) {
        const Material& s = m.model.materials[k];
        // k counts from 0 and the shown number from 1. A material without a texture gets null,
        // which GltfText tests before it prints an image.
        materials.push_back({{"number", k + 1},
                             {"name", s.name},
                             {"colour", Colour(s.color[0], s.color[1], s.color[2])},
                             {"smooth", s.smooth},
                             {"image", s.texture.empty() ? Json(nullptr) : Json(s.texture)},
                             {"polygons", s.polygons}});
    }
    f["surfaces"] = materials;
    f["textureCoordinates"] = m.model.hasUV;
    Json tags = Json::array();
    for (const TagPoint& t : m.model.tags)
        tags.push_back({{"name", TagNodeName(t.name)},
                        {"point", t.point},
                        {"position", Position(t.position.x, t.position.y, t.position.z)}});
    f["tags"] = tags;
    Json notes = Json::array();
    for (const GLTFProblem& p : m.problems) {
        // Notes go to the facts and leave the problem list alone, so a reading with two notes and
        // nothing else adds no problem in this loop.
        if (p.note) {
            notes.push_back(p.path + ": " + ShownText(p.text));
            continue;
        }
        // An offset of UINT64_MAX means that no byte is known and becomes kWholeFile; other
        // offsets are kept as they are.
        found.problems.push_back(
            {p.offset == UINT64_MAX ? kWholeFile : p.offset, p.path, ShownText(p.text), p.file});
    }
    f["notes"] = notes;
    // Having no triangles is reported only when nothing else was found, since an earlier problem
    // may already explain it. Notes do not stand in the way.
    if (m.triangles == 0 && found.problems.empty()) found.problems.push_back(NoPolygonProblem());
    return found;
}

namespace detail {

// Works from the facts alone, without the model. Each get must name the type that ExamineGltf
// stored under that key.
std::string GltfText(const Json& f) {
    std::string s = "File: " + f["file"].get<std::string>() + ", a glTF " +
                    (f["format"] == "glb" ? "binary (.glb)" : "(.gltf)") + " of " +
                    Figure(f["size"]) + " bytes\n";
    s += "Generator: " + f["generator"].get<std::string>() + "\n";
    s += "Scene: " + Figure(f["nodes"]) + " nodes, " + Figure(f["meshes"]) + " meshes, " +
         Figure(f["primitives"]) + " primitives\n";
    s += "Points: " + Figure(f["points"]) +
         (f["pointIds"].get<bool>() ? " (by _POINT_ID)" : " (by position)") + "\n";
    s += "Polygons: " + Figure(f["polygons"]) + " triangles\n";
    s += "Bounds: " + BoundsText(f["bounds"]) + "\n";
    s += "Surfaces: " + std::to_string(f["surfaces"].size()) + "\n";
    for (const Json& m : f["surfaces"]) {
        s += "  " + Figure(m["number"]) + ": " + m["name"].get<std::string>() + ", colour " +
             Figure(m["colour"]) + (m["smooth"].get<bool>() ? ", smooth" : ", flat");
        if (!m["image"].is_null()) s += ", image " + m["image"].get<std::string>();
        // The singular is for exactly 1, so a material that no triangle uses shows the plural.
        s += ", " + Figure(m["polygons"]) + (m["polygons"] == 1 ? " polygon" : " polygons") + "\n";
    }
    s += "Texture coordinates: " + Figure(f["textureCoordinates"]) + "\n";
    s += "Tagged points: " + std::to_string(f["tags"].size()) + "\n";
    for (const Json& t : f["tags"])
        s += "  " + t["name"].get<std::string>() + " at " + PositionText(t["position"]) +
             ", point " + Figure(t["point"]) + "\n";
    // Without notes the heading is left out too, unlike surfaces and tags, whose count is printed
    // even when it is 0.
    if (!f["notes"].empty()) {
        s += "Notes: " + std::to_string(f["notes"].size()) + "\n";
        for (const Json& note : f["notes"])
            s += "  " + note.get<std::string>() + "\n";
    }
    return s;
}

} // namespace detail

} // namespace kw::examine

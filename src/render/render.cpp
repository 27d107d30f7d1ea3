// The render job: the file is walked as check walks it, refused with check's lines when it
// has a problem, then read by the readers of the conversions into a scene that svg.cpp draws.
#include "render/render.h"

#include "fileio/console.h"
#include "fileio/text.h"
#include "formats/formats.h"
#include "model/model.h"
#include "modfile/tagname.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace kw::render {

namespace {

using Json = nlohmann::ordered_json;

// Labels for the points that no polygon uses: beyond this many they would cover the ship.
constexpr std::size_t kMaxLabelledLoose = 100;

// A LightWave default surface colour, for a surface no SURF chunk describes: the colour a
// new model gives it (bytes 33 66 E5).
constexpr std::uint32_t kUndescribedColour = 0x3366E5;

const char* const kEnding = "The picture is not drawn.";

std::string leafName(const std::string& path) {
    std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// "#RRGGBB" of the facts.
std::uint32_t colourOf(const Json& text, std::uint32_t otherwise) {
    if (!text.is_string()) return otherwise;
    const std::string s = text.get<std::string>();
    if (s.size() != 7 || s[0] != '#') return otherwise;
    return static_cast<std::uint32_t>(std::strtoul(s.c_str() + 1, nullptr, 16));
}

// A position of the facts; false when a coordinate is not a finite number (the facts then
// hold its text, "nan" or "inf") or lies beyond what a float holds.
bool positionOf(const Json& p, Vertex& at) {
    if (!p.is_array() || p.size() != 3) return false;
    float c[3];
    for (int k = 0; k < 3; ++k) {
        if (!p[k].is_number()) return false;
        const double v = p[k].get<double>();
        if (!(std::fabs(v) <= std::numeric_limits<float>::max())) return false;
        c[k] = static_cast<float>(v);
    }
    at = {c[0], c[1], c[2]};
    return true;
}

// The tagged points of a .mod's PNTS, as info sorts them; PNTS holds z negated.
void taggedPoints(const Json& facts, Scene& scene) {
    const Json& t = facts["taggedPoints"];
    auto add = [&](const char* list, PointKind kind) {
        for (const Json& p : t[list]) {
            Marker m;
            m.kind = kind;
            if (!positionOf(p["position"], m.at)) continue;
            m.at.z = -m.at.z;
            if (p.contains("name")) m.label = ShownText(p["name"].get<std::string>());
            if (kind == PointKind::Damage) m.quadrant = p["quadrant"].get<int>();
            scene.tagged.push_back(m);
        }
    };
    add("hardpoints", PointKind::Hardpoint);
    add("damagePoints", PointKind::Damage);
    add("pivots", PointKind::Pivot);
    add("others", PointKind::Other);
    add("unnamed", PointKind::Loose);
}

// The points of a mesh that no polygon uses, and that no tagged point marks already.
void loosePoints(SceneMesh& m, const std::vector<Marker>& tagged) {
    using Key = std::array<float, 3>;
    std::vector<Key> marked; // the tagged points' positions, finite, sorted
    for (const Marker& t : tagged)
        marked.push_back({t.at.x, t.at.y, t.at.z});
    std::sort(marked.begin(), marked.end());
    std::vector<bool> used(m.mesh.points.size(), false);
    for (const Corner& c : m.mesh.corners)
        used[c.point] = true;
    for (std::uint32_t i = 0; i < m.mesh.points.size(); ++i) {
        if (used[i]) continue;
        const Vertex& p = m.mesh.points[i];
        const Key key{p.x, p.y, p.z};
        const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        if (finite && !std::binary_search(marked.begin(), marked.end(), key))
            m.loose.push_back({PointKind::Loose, 0, std::to_string(i), p});
    }
    if (m.loose.size() > kMaxLabelledLoose)
        for (Marker& l : m.loose)
            l.label.clear();
}

// A glTF's tagged points, as info names them (their nodes' names) and places them (in the
// drawing's space already); the reading only gives valid tag names, so the form tells the kind.
void gltfTags(const Json& facts, Scene& scene) {
    for (const Json& t : facts["tags"]) {
        Marker m;
        if (!positionOf(t["position"], m.at)) continue;
        const std::string name = t["name"].get<std::string>();
        m.label = ShownText(name);
        const TagName tag = ParseTagName(name, TagForm::Shown);
        switch (tag.kind) {
        case TagKind::Hardpoint:
            m.kind = PointKind::Hardpoint;
            break;
        case TagKind::Damage:
            m.kind = PointKind::Damage;
            m.quadrant = tag.quadrant;
            break;
        case TagKind::Pivot:
            m.kind = PointKind::Pivot;
            break;
        case TagKind::Other:
            m.kind = PointKind::Other;
            break;
        }
        scene.tagged.push_back(m);
    }
}

// The colours and tagged points of the facts, and the meshes the study reads, the file's
// format as its row tells it: a .mod's materials and PNTS, an object's surfaces (a LightWave
// default colour for one no SURF describes) and a glTF's tags, whose points are among the
// points no polygon uses (their markers stand for them). A LightWave object's points hold z
// negated: they are turned into the drawing's space.
bool readScene(const formats::Format& format, formats::Study& study, int only, Scene& scene) {
    const Json& facts = study.found.facts;
    scene.modelFile = format.model;
    scene.negatedZ = format.zNegated;
    for (const Json& s : facts[format.model ? "materials" : "surfaces"])
        scene.colours.push_back(
            colourOf(s.contains("colour") ? s["colour"] : Json(), kUndescribedColour));
    if (facts.contains("taggedPoints")) taggedPoints(facts, scene);
    if (facts.contains("tags")) gltfTags(facts, scene);
    std::vector<Mesh> meshes;
    if (!study.draw(only, kEnding, meshes)) return false;
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        SceneMesh m;
        m.number = only != 0 ? only : static_cast<int>(k + 1);
        m.mesh = std::move(meshes[k]);
        if (format.zNegated)
            for (Vertex& v : m.mesh.points)
                v.z = -v.z;
        loosePoints(m, scene.tagged);
        scene.meshes.push_back(std::move(m));
    }
    return true;
}

} // namespace

JobResult Render(const RenderParams& params, std::vector<std::string>& problems) {
    JobResult result;
    Scene scene;
    scene.title = ShownText(leafName(params.input));
    {
        FilePtr file = OpenInputFile(params.input, Share::Read);
        if (!file) {
            SayError("Error: Could not open %s: ", params.input.c_str());
            ReportLastError();
            return result;
        }
        const formats::Format& format = *params.format;
        formats::Study study = format.study(*file);
        const examine::Findings& found = study.found;
        if (!found.problems.empty()) {
            for (const examine::Problem& p : found.problems)
                problems.push_back(examine::ProblemLine(params.input, p));
            return result;
        }
        const std::size_t meshes = format.model ? found.facts["meshes"].size() : 1;
        if (params.mesh > 0 && static_cast<std::size_t>(params.mesh) > meshes) {
            SayError("Error: %s has %zu %s; there is no mesh %d.  %s\n", params.input.c_str(),
                     meshes, meshes == 1 ? "mesh" : "meshes", params.mesh, kEnding);
            return result;
        }
        try {
            if (!readScene(format, study, params.mesh, scene)) {
                SayError("Error: %s could not be read.  %s\n", params.input.c_str(), kEnding);
                return result;
            }
        } catch (const JobFailed&) {
            return result;
        }
    } // the input's bytes go back before the picture is built

    ByteBlock picture;
    if (!AllocateBlock(
            "Error: Not enough memory for the picture.\n",
            [&] { picture = DrawScene(scene, params.size); }, [&] { ByteBlock().swap(picture); }))
        return result;
    FilePtr out = CreateNewFile(params.output, Share::Read);
    if (!out) {
        SayError("Error: Could not create %s: ", params.output.c_str());
        ReportLastError();
        return result;
    }
    WriteBlock(*out, std::move(picture));
    if (!CommitFiles({out.get()})) return result;
    result.completed = true;
    result.written.push_back(params.output);
    return result;
}

} // namespace kw::render

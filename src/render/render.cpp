// The render job: the file is walked as check walks it, refused with check's lines when it
// has a problem, then read by the readers of the conversions into a scene that svg.cpp draws.
#include "render/render.h"

#include "fileio/text.h"
#include "formats/formats.h"
#include "model/model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace kw::render {

namespace {

// Labels for the points that no polygon uses: beyond this many they would cover the ship.
constexpr std::size_t kMaxLabelledLoose = 100;

const char* const kEnding = "The picture is not drawn.";

std::string leafName(const std::string& path) {
    std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::uint32_t rgb(const examine::Colour& c) {
    return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

// Whether a tagged point has a place in the drawing: its coordinates finite and short of the
// float's limit, whose shortest decimal (the one info gives) lies beyond what a float holds.
bool placed(const Vertex& p) {
    constexpr float kLimit = std::numeric_limits<float>::max();
    for (float c : {p.x, p.y, p.z})
        if (!(std::fabs(c) < kLimit)) return false;
    return true;
}

// The tagged points of the facts, as info names them; those without a place are left out.
void taggedPoints(const examine::Facts& facts, Scene& scene) {
    for (const examine::TaggedFact& p : facts.TaggedPoints()) {
        if (!placed(p.position)) continue;
        Marker m;
        m.kind = p.kind;
        m.at = p.position;
        m.label = ShownText(p.label);
        m.quadrant = p.quadrant;
        scene.tagged.push_back(m);
    }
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

// The colours and tagged points of the facts, and the meshes the study reads, the file's
// format as its row tells it: a .mod's materials and PNTS, an object's surfaces (a LightWave
// default colour for one no SURF describes) and a glTF's tags, whose points are among the
// points no polygon uses (their markers stand for them). A LightWave object's points hold z
// negated: they are turned into the drawing's space.
bool readScene(Report& report, const formats::Format& format, formats::Study& study, int only,
               Scene& scene) {
    scene.modelFile = format.model;
    scene.negatedZ = format.zNegated;
    for (const examine::Colour& c : study.found.facts->Colours())
        scene.colours.push_back(rgb(c));
    taggedPoints(*study.found.facts, scene);
    std::vector<Mesh> meshes;
    if (!study.draw(report, only, kEnding, meshes)) return false;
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

JobResult Render(Report& report, const RenderParams& params, std::vector<std::string>& problems) {
    JobResult result;
    Scene scene;
    scene.title = ShownText(leafName(params.input));
    {
        FilePtr file = OpenInputFile(report, params.input, Share::Read);
        if (!file) {
            report.Error("Error: Could not open %s: ", params.input.c_str());
            ReportLastError(report);
            return result;
        }
        const formats::Format& format = *params.format;
        formats::Study study = format.study(report, *file);
        const examine::Findings& found = study.found;
        if (!found.problems.empty()) {
            for (const Diagnostic& p : found.problems)
                problems.push_back(examine::ProblemLine(params.input, p));
            return result;
        }
        const std::size_t meshes = found.facts->MeshCount();
        if (params.mesh > 0 && static_cast<std::size_t>(params.mesh) > meshes) {
            report.Error("Error: %s has %zu %s; there is no mesh %d.  %s\n", params.input.c_str(),
                         meshes, meshes == 1 ? "mesh" : "meshes", params.mesh, kEnding);
            return result;
        }
        try {
            if (!readScene(report, format, study, params.mesh, scene)) {
                report.Error("Error: %s could not be read.  %s\n", params.input.c_str(), kEnding);
                return result;
            }
        } catch (const JobFailed&) {
            return result;
        }
    } // the input's bytes go back before the picture is built

    ByteBlock picture;
    if (!AllocateBlock(
            report, "Error: Not enough memory for the picture.\n",
            [&] { picture = DrawScene(scene, params.size); }, [&] { ByteBlock().swap(picture); }))
        return result;
    FilePtr out = CreateNewFile(report, params.output, Share::Read);
    if (!out) {
        report.Error("Error: Could not create %s: ", params.output.c_str());
        ReportLastError(report);
        return result;
    }
    WriteBlock(*out, std::move(picture));
    if (!CommitFiles(report, {out.get()})) return result;
    result.completed = true;
    result.written.push_back(params.output);
    return result;
}

} // namespace kw::render

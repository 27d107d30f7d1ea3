// The render job: the file is walked as check walks it, refused with check's lines when it
// has a problem, then read by the readers of the conversions into a scene that svg.cpp draws.
#include "render/render.h"

#include "fileio/text.h"
#include "gltffile/gltffile.h"
#include "lwofile/lwofile.h"
#include "model/model.h"
#include "modfile/tagname.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>

namespace kw::render {

namespace {

// Labels for the points that no polygon uses: beyond this many they would cover the ship.
constexpr std::size_t kMaxLabelledLoose = 100;

// A LightWave default surface colour, for a surface no SURF chunk describes: the colour a
// new model gives it (bytes 33 66 E5).
constexpr std::uint32_t kUndescribedColour = 0x3366E5;

const char* const kEnding = "The picture is not drawn.";

// One call for each kind of facts.
template <class... Calls> struct Each : Calls... { using Calls::operator()...; };
template <class... Calls> Each(Calls...) -> Each<Calls...>;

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

// The tagged points of a .mod's PNTS, as info sorts them; PNTS holds z negated.
void taggedPoints(const examine::ModTaggedPoints& t, Scene& scene) {
    auto add = [&](const std::vector<examine::ModTaggedPoint>& list, PointKind kind) {
        for (const examine::ModTaggedPoint& p : list) {
            if (!placed(p.position)) continue;
            Marker m;
            m.kind = kind;
            m.at = {p.position.x, p.position.y, -p.position.z};
            if (p.name) m.label = ShownText(*p.name);
            if (kind == PointKind::Damage) m.quadrant = p.quadrant;
            scene.tagged.push_back(m);
        }
    };
    add(t.hardpoints, PointKind::Hardpoint);
    add(t.damagePoints, PointKind::Damage);
    add(t.pivots, PointKind::Pivot);
    add(t.others, PointKind::Other);
    add(t.unnamed, PointKind::Loose);
}

// The points of a mesh that no polygon uses, and that no tagged point marks already.
void loosePoints(SceneMesh& m, const std::vector<Marker>& tagged) {
    using Key = std::array<float, 3>;
    std::vector<Key> marked; // the tagged points' positions, finite, sorted
    for (const Marker& t : tagged)
        marked.push_back({t.at.x, t.at.y, t.at.z});
    std::sort(marked.begin(), marked.end());
    std::vector<bool> used(m.mesh.points.size(), false);
    for (std::uint32_t c : m.mesh.corners)
        used[c] = true;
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

bool readModel(Report& report, File& file, const examine::ModFacts& facts, int only, Scene& scene) {
    scene.modelFile = true;
    for (const examine::ModMaterialFacts& m : facts.materials)
        scene.colours.push_back(rgb(m.colour));
    taggedPoints(facts.taggedPoints, scene);
    const int count = static_cast<int>(facts.meshes.size());
    for (int n = 1; n <= count; ++n) {
        if (only != 0 && n != only) continue;
        SceneMesh m;
        m.number = n;
        ReadModMesh(report, file, n, m.mesh, kEnding);
        loosePoints(m, scene.tagged);
        scene.meshes.push_back(std::move(m));
    }
    return true;
}

// A LightWave object's points hold z negated: they are turned into the drawing's space.
bool readLightWave(Report& report, File& file, const examine::LwoFacts& facts, Scene& scene) {
    scene.negatedZ = true;
    for (const examine::LwoSurfaceFacts& s : facts.surfaces)
        scene.colours.push_back(s.colour ? rgb(*s.colour) : kUndescribedColour);
    SceneMesh m;
    if (!ReadLWOMesh(report, file, m.mesh)) return false;
    for (Vertex& v : m.mesh.points)
        v.z = -v.z;
    scene.meshes.push_back(std::move(m));
    loosePoints(scene.meshes.back(), scene.tagged);
    return true;
}

// An OBJ as its summary found it (the walk gives the text back as it reads).
bool readWavefront(Report& report, const File& file, const OBJSummary& summary,
                   const examine::ObjFacts& facts, BareMesh& mesh, Scene& scene) {
    TellOBJ(report, summary, file);
    for (const examine::ObjSurfaceFacts& s : facts.surfaces)
        scene.colours.push_back(rgb(s.colour));
    SceneMesh m;
    m.mesh = std::move(mesh);
    scene.meshes.push_back(std::move(m));
    loosePoints(scene.meshes.back(), scene.tagged);
    return true;
}

// A glTF's tagged points, as info names them (their nodes' names) and places them (in the
// drawing's space already); the reading only gives valid tag names, so the form tells the kind.
void gltfTags(const examine::GltfFacts& facts, Scene& scene) {
    for (const examine::GltfTagFacts& t : facts.tags) {
        if (!placed(t.position)) continue;
        Marker m;
        m.at = t.position;
        m.label = ShownText(t.name);
        const TagName tag = ParseTagName(t.name, TagForm::Shown);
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

// The tags' points are among the points no polygon uses: their markers stand for them. The
// model's points lie in the drawing's space already; each triangle's material is its own.
bool readGltf(Report& report, File& file, GLTFModel& model, const examine::GltfFacts& facts,
              Scene& scene) {
    for (const examine::GltfSurfaceFacts& s : facts.surfaces)
        scene.colours.push_back(rgb(s.colour));
    gltfTags(facts, scene);
    if (TellGLTF(report, model, file)) return false;
    SceneMesh m;
    m.mesh.points = std::move(model.points);
    m.mesh.corners = std::move(model.cornerPoints); // three for each triangle
    m.mesh.materials = std::move(model.triangleMaterial);
    m.mesh.starts.reserve(m.mesh.materials.size() + 1);
    for (std::size_t t = 0; t <= m.mesh.materials.size(); ++t)
        m.mesh.starts.push_back(static_cast<std::uint32_t>(3 * t));
    scene.meshes.push_back(std::move(m));
    loosePoints(scene.meshes.back(), scene.tagged);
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
        // A glTF or an OBJ is read once, for check's findings and for the drawing.
        std::optional<GLTFModel> gltf;
        std::optional<OBJSummary> obj;
        BareMesh objMesh;
        examine::Findings found;
        if (params.format == examine::Format::Gltf) {
            gltf = StudyGLTF(report, *file, GLTFCorners::Points);
            found = examine::Widened(examine::ExamineGltf(*file, *gltf));
        } else if (params.format == examine::Format::Obj) {
            const std::size_t size = file->bytes.size();
            obj = SummarizeOBJ(report, *file, &objMesh);
            found = examine::Widened(examine::ExamineObj(*file, size, *obj));
        } else {
            found = examine::Examine(report, params.format, *file);
        }
        if (!found.problems.empty()) {
            for (const Diagnostic& p : found.problems)
                problems.push_back(examine::ProblemLine(params.input, p));
            return result;
        }
        const examine::ModFacts* model = std::get_if<examine::ModFacts>(&found.facts);
        const std::size_t meshes = model ? model->meshes.size() : 1;
        if (params.mesh > 0 && static_cast<std::size_t>(params.mesh) > meshes) {
            report.Error("Error: %s has %zu %s; there is no mesh %d.  %s\n", params.input.c_str(),
                         meshes, meshes == 1 ? "mesh" : "meshes", params.mesh, kEnding);
            return result;
        }
        try {
            const bool read =
                std::visit(Each{[&](const examine::ModFacts& f) {
                                    return readModel(report, *file, f, params.mesh, scene);
                                },
                                [&](const examine::LwoFacts& f) {
                                    return readLightWave(report, *file, f, scene);
                                },
                                [&](const examine::GltfFacts& f) {
                                    return readGltf(report, *file, *gltf, f, scene);
                                },
                                [&](const examine::ObjFacts& f) {
                                    return readWavefront(report, *file, *obj, f, objMesh, scene);
                                }},
                           found.facts);
            if (!read) {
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

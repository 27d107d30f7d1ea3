// The render job: the file is walked as check walks it, refused with check's lines when it
// has a problem, then read by the readers of the conversions into a scene that svg.cpp draws.
#include "render/render.h"

#include "fileio/text.h"
#include "formats/formats.h"
#include "model/model.h"
#include "texture/texture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <span>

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

// Whether a mesh read in full has the drawn mesh's polygons, corner by corner: then its
// texture coordinates are the drawn polygons' own.
bool sameFaces(const Mesh& drawn, const Mesh& read) {
    if (drawn.polys.size() != read.polys.size() || drawn.corners.size() != read.corners.size())
        return false;
    for (std::size_t k = 0; k < drawn.polys.size(); ++k) {
        if (drawn.cornerCount(k) != read.cornerCount(k)) return false;
        const std::span<const Corner> a = drawn.polygon(k), b = read.polygon(k);
        for (std::size_t c = 0; c < a.size(); ++c)
            if (a[c].point != b[c].point) return false;
    }
    return true;
}

// The colour a polygon shows of its texture: the mean of the pixels at its corners' texture
// coordinates and at their centre. v runs down the image as the game has it, or up (vDown
// false, as in an OBJ).
std::uint32_t sampled(const texture::Image& image, std::span<const Corner> corners, bool vDown) {
    std::uint64_t sum[3] = {0, 0, 0};
    auto add = [&](double u, double v) {
        const std::uint32_t c =
            texture::ColourAt(image, static_cast<float>(u), static_cast<float>(vDown ? v : 1 - v));
        for (int k = 0; k < 3; ++k)
            sum[k] += c >> (16 - 8 * k) & 0xFF;
    };
    double u = 0, v = 0;
    for (const Corner& c : corners) {
        add(c.u, c.v);
        u += c.u;
        v += c.v;
    }
    const double n = static_cast<double>(corners.size());
    add(u / n, v / n);
    const std::uint64_t samples = corners.size() + 1;
    std::uint32_t colour = 0;
    for (int k = 0; k < 3; ++k)
        colour = colour << 8 | static_cast<std::uint32_t>((sum[k] + samples / 2) / samples);
    return colour;
}

// The colours of the textures found for the textured materials, over each polygon's texture
// coordinates; a polygon without them, or of a mesh that the full reading does not match,
// takes the texture's mean. The file is read again in full, as a new model reads it (the
// drawing's reading names no textures and keeps no texture coordinates): what that reading
// says was said by the drawing's, and it is not told again. A texture that cannot be read is
// warned of, and its materials keep their colours. One image is held at a time.
void paintTextures(Report& report, const RenderParams& params, Scene& scene) {
    std::optional<Model> model;
    {
        Report quiet;
        FilePtr file = OpenInputFile(quiet, params.input, Share::Read);
        if (!file) return;
        model = params.format->read(quiet, *file);
    }
    if (!model) return;
    std::map<std::string, std::vector<std::uint32_t>> byTexture; // its materials
    for (std::uint32_t i = 0; i < model->materials.size(); ++i) {
        const Material& m = model->materials[i];
        if (m.textured && !m.texture.empty()) byTexture[m.texture].push_back(i);
    }
    if (byTexture.empty()) return;
    std::vector<const Mesh*> read(scene.meshes.size(), nullptr);
    for (std::size_t k = 0; k < scene.meshes.size(); ++k) {
        const auto n = static_cast<std::size_t>(scene.meshes[k].number);
        if (n >= 1 && n <= model->meshes.size() &&
            sameFaces(scene.meshes[k].mesh, model->meshes[n - 1]))
            read[k] = &model->meshes[n - 1];
    }
    const std::vector<std::string> folders = texture::TextureFolders(params.input, params.textures);
    for (const auto& entry : byTexture) {
        const std::string& name = entry.first;
        const std::vector<std::uint32_t>& materials = entry.second; // not bound: a lambda takes it
        const std::optional<texture::Found> found = texture::FindTexture(name, folders);
        if (!found) continue;
        const std::optional<texture::Image> image = texture::ReadImage(report, found->path);
        if (!image || image->width == 0 || image->height == 0) continue;
        const std::uint32_t mean = texture::MeanColour(*image);
        for (std::uint32_t i : materials) {
            const Material& m = model->materials[i];
            scene.textured.push_back({ShownText(m.name.empty() ? m.texture : m.name),
                                      ShownText(leafName(found->path)), mean});
        }
        auto ofTexture = [&](std::uint32_t material) {
            return std::find(materials.begin(), materials.end(), material) != materials.end();
        };
        for (std::size_t k = 0; k < scene.meshes.size(); ++k) {
            SceneMesh& m = scene.meshes[k];
            for (std::size_t p = 0; p < m.mesh.polys.size(); ++p) {
                const Polygon& poly = read[k] ? read[k]->polys[p] : m.mesh.polys[p];
                if (!ofTexture(poly.material)) continue;
                if (m.painted.empty()) m.painted.assign(m.mesh.polys.size(), kMaterialColour);
                m.painted[p] = read[k] && model->hasUV && poly.hasUV && poly.cornerCount > 0
                                   ? sampled(*image, read[k]->polygon(p), model->vDown)
                                   : mean;
            }
        }
    }
}

} // namespace

JobResult Render(Report& report, const RenderParams& params, std::vector<Diagnostic>& problems) {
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
            for (Diagnostic p : found.problems) {
                if (p.file.empty()) p.file = params.input;
                problems.push_back(std::move(p));
            }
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
    try {
        paintTextures(report, params, scene);
    } catch (const JobFailed&) {
        // The full reading failed where the drawing's did not: the flat colours stand.
    } catch (const std::bad_alloc&) {
        // No memory for the full reading beside the drawing's: nor for the textures.
    }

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

// The table of formats, and how each row calls its room.
#include "formats/formats.h"

#include "fileio/paths.h"
#include "gltffile/examine.h"
#include "gltffile/gltffile.h"
#include "lwofile/examine.h"
#include "lwofile/lwofile.h"
#include "modfile/examine.h"
#include "modfile/modformat.h"
#include "modfile/modread.h"
#include "objfile/examine.h"
#include "objfile/objfile.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace kw::formats {

namespace {

// What a reading into the model value says when check finds problems: each of them, as an
// error of the file.
bool refusedFor(Report& report, const File& file, const std::vector<Diagnostic>& problems) {
    // Each problem is copied, as the list is const and Add takes its diagnostic over. A problem
    // that names a file of its own keeps that name.
    for (Diagnostic d : problems) {
        if (d.file.empty()) d.file = file.name;
        d.severity = Severity::Error;
        report.Add(std::move(d));
    }
    // Any problem at all refuses the file, whatever severity it came with.
    return !problems.empty();
}

// Handed to ReadModMesh as the closing words of its message when a mesh cannot be read.
constexpr const char* kReadEnding = "The model is not read.";

// ---- the .mod -------------------------------------------------------------------------------

examine::Findings examineModel(Report&, File& file, const ExamineOptions& options) {
    return examine::Widened(examine::ExamineMod(file.name, file.bytes, options));
}

// Examines the bytes first and gives up on any problem, then reads the file a second time, now
// into the model. The examining supplies the mesh count that the reading loops over.
std::optional<Model> readModel(Report& report, File& file) {
    const examine::Examined<examine::ModFacts> found = examine::ExamineMod(file.name, file.bytes);
    if (refusedFor(report, file, found.problems)) return std::nullopt;
    const examine::ModFacts& facts = found.facts;
    Model model;
    model.header.radius = facts.radius;
    model.header.meshCount = facts.meshCount;
    model.hasUV = true; // every corner of a .mod holds its texture coordinates
    // The readers below give up by throwing JobFailed. It ends here as an empty result, so the
    // half-filled model never reaches the caller.
    try {
        // The header's words as the file has them, in their order; examine found all 44 bytes.
        file.pos = mod::kTotalSizeOffset;
        ModHeader& h = model.header;
        std::uint32_t meshWord = 0;
        // These reads follow one another from file.pos, so their order is the header's layout:
        // moving or dropping one shifts every field after it.
        ReadU32LE(file, h.totalSize);
        ReadU32LE(file, h.word8);
        ReadF32LE(file, h.radius);
        ReadU32LE(file, meshWord); // the count is its low byte, as facts.meshCount holds it
        ReadF32LE(file, h.float20);
        ReadU32LE(file, h.word24);
        for (float& f : h.floats28)
            ReadF32LE(file, f);
        // Meshes are numbered from 1 in ReadModMesh, so three meshes are read as 1, 2 and 3.
        for (std::size_t n = 1; n <= facts.meshes.size(); ++n)
            model.meshes.push_back(ReadModMesh(report, file, static_cast<int>(n), kReadEnding));
        model.materials = ReadModMaterials(report, file);
        // The pool has to be read before the loops below, since materials and tag points hold
        // references into it and get their texts from there.
        const std::string pool = ReadModPool(report, file);
        for (Material& m : model.materials) {
            m.smooth = SmoothMaterialType(m.type);
            m.textured = TexturedMaterialType(m.type);
            // Only a textured type has its reference looked up; for the others the texture stays
            // as ReadModMaterials left it.
            if (m.textured) m.texture = ModPoolString(pool, m.textureRef);
        }
        model.tags = ReadModTagPoints(report, file, pool);
        // Named in a pass of its own, after all the tag points are read, from the same pool as the
        // textures.
        for (TagPoint& t : model.tags)
            t.name = PooledTagName(pool, t);
    } catch (const JobFailed&) {
        return std::nullopt;
    }
    return model;
}

// Examines at once and leaves the reading of the meshes to draw. A JobFailed from ReadModMesh is
// not caught here, unlike in readModel, and goes on to whoever calls draw.
Study studyModel(Report& report, File& file) {
    Study s{examineModel(report, file, {}), {}};
    const int count = static_cast<int>(s.found.facts->MeshCount());
    // The file is held by reference and must outlive the Study; the count is copied, as it is a
    // local. With a count of 3, an only of 0 adds all three meshes, 2 adds the second alone, and 5
    // adds none and still gives true.
    s.draw = [&file, count](Report& r, int only, const char* ending, std::vector<Mesh>& meshes) {
        for (int n = 1; n <= count; ++n)
            if (only == 0 || n == only) meshes.push_back(ReadModMesh(r, file, n, ending));
        return true;
    };
    return s;
}

// ---- LightWave ------------------------------------------------------------------------------

examine::Findings examineLightWave(Report&, File& file, const ExamineOptions& options) {
    return examine::Widened(examine::ExamineLwo(file.name, file.bytes, options));
}

Study studyLightWave(Report& report, File& file) {
    Study s{examineLightWave(report, file, {}), {}};
    // The mesh number and the ending are left unnamed because this drawing has one mesh, given
    // whichever number is asked for. The file is read here, at the call, so it must still be alive
    // and hold its bytes.
    s.draw = [&file](Report& r, int, const char*, std::vector<Mesh>& meshes) {
        std::optional<Model> model = ReadLWO(r, file, {Keep::Drawing});
        if (!model) return false;
        meshes.push_back(std::move(model->meshes[0]));
        return true;
    };
    return s;
}

std::optional<Model> readLightWave(Report& report, File& file) {
    // ReadLWO takes damaged files too, so the check has to stand before it for a damaged one to be
    // refused here.
    if (refusedFor(report, file, examine::ExamineLwo(file.name, file.bytes).problems))
        return std::nullopt;
    return ReadLWO(report, file, {Keep::Model});
}

bool loadLightWave(Report& report, const Loading& how) {
    // The geometry reading gets just the two counts to fill, so the rest of how.info stays as the
    // caller set it; the full reading gets all of it.
    const bool whole = how.geometryOnly ? ReadLWOGeometry(report, how.wm, how.source,
                                                          how.info.nVertices, how.info.nPolys)
                                        : ReadLWO(report, how.wm, how.source, how.info);
    // The result is held in whole so that the input is given back after a failed reading as well.
    ReleaseInput(how.source);
    return whole;
}

// The arrays that a mesh's writing fills go back when it is written.
struct ReleaseMeshArrays {
    WorkingModel& wm;
    // Runs on every return from exportLightWave, the early ones included, and when an exception
    // unwinds it, so no exit needs a release of its own.
    ~ReleaseMeshArrays() {
        Release(wm.pvertices);
        Release(wm.pSurfaceProperties);
        Release(wm.pSurfaceColor);
    }
};

// Writes the parts in a fixed order: room for the header, points, surface list, polygons,
// surfaces, and then the header itself. Counts returned by earlier steps feed later ones:
// polyCount goes to ExportPolygons, surfaceCount to ExportSurfaces.
bool exportLightWave(Report& report, const MeshExport& how) {
    WorkingModel& wm = how.wm;
    ReleaseMeshArrays release{wm};
    WriteZeros(12, how.out); // the header, completed last
    std::int32_t polyCount = ExportPoints(report, wm, how.meshNumber, how.out, how.mod);
    std::int32_t surfaceCount = ExportSurfaceList(report, wm, how.out, how.mod, how.oneSurface);
    // A negative count is the failure sign of ExportSurfaceList; zero is let through. Either early
    // return leaves the header as zeros.
    if (surfaceCount < 0) return false;
    ExportPolygons(report, how.meshNumber, static_cast<std::uint32_t>(polyCount), how.out, how.mod,
                   how.oneSurface);
    if (!ExportSurfaces(report, wm, surfaceCount, how.out)) return false;
    FinishLWOHeader(how.out);
    return true;
}

// ---- OBJ ------------------------------------------------------------------------------------

// An OBJ's material libraries are read from beside it; its text is given back as it is read.
examine::Findings examineWavefront(Report& report, File& file, const ExamineOptions& options) {
    const std::size_t size = file.bytes.size(); // before the reading gives the text back
    return examine::Widened(
        examine::ExamineObj(file, size, ReadOBJ(report, file, {Keep::Facts}).summary, options));
}

// The OBJ is read once, for check's findings and for the drawing.
Study studyWavefront(Report& report, File& file) {
    const std::size_t size = file.bytes.size(); // before the reading gives the text back
    // Shared, because std::function needs a callable it can copy: copies of the Study then hold
    // one reading and not a copy of it each.
    auto reading = std::make_shared<OBJReading>(ReadOBJ(report, file, {Keep::Drawing}));
    Study s{examine::Widened(examine::ExamineObj(file, size, reading->summary)), {}};
    s.draw = [&file, reading](Report& r, int, const char*, std::vector<Mesh>& meshes) {
        // The notes wait until the drawing and go to the report given to draw, not to the one that
        // studyWavefront had.
        TellOBJ(r, *reading, file);
        // Moves the mesh out of the shared reading, so draw is good for one call: a second one
        // would add a moved-from mesh.
        meshes.push_back(std::move(reading->model.meshes[0]));
        return true;
    };
    return s;
}

// The reading lists every problem that check finds.
std::optional<Model> readWavefront(Report& report, File& file) {
    OBJReading reading = ReadOBJ(report, file, {Keep::Model});
    // Told before the test, so that a refused file still has its problems in the report.
    TellOBJ(report, reading, file);
    if (reading.refused()) return std::nullopt;
    // The move is written out because model is a member of a local, which a return would otherwise
    // copy.
    return std::move(reading.model);
}

// The import takes the points alone, a new model all of the file.
bool loadWavefront(Report& report, const Loading& how) {
    // how is const, but its members are references, so this clears the caller's own ModelInfo
    // before anything is read.
    how.info = ModelInfo{};
    OBJReading reading =
        ReadOBJ(report, how.source, {how.mod != nullptr ? Keep::Points : Keep::Model, how.level});
    TellOBJ(report, reading, how.source);
    if (reading.refused()) return false;
    // Given out once the file is accepted, whether or not the matching or loading below succeeds.
    if (how.levels != nullptr) *how.levels = reading.levels;
    // A copy, since the reading is passed on below and still has to hold its images.
    if (how.images != nullptr) *how.images = reading.model.images;
    // Moved before LoadOBJModel runs, which therefore sees a reading without its tags. An import
    // leaves how.tags alone.
    if (how.mod == nullptr) how.tags = std::move(reading.model.tags);
    return how.mod != nullptr ? MatchOBJPoints(report, how.wm, reading, how.source, *how.mod,
                                               how.info, how.modMesh, how.meshNumber)
                              : LoadOBJModel(report, how.wm, reading, how.source, how.info);
}

// An OBJ's tags are the comments our export writes before their points' v lines.
std::unique_ptr<PointNamer> objNamer(const std::vector<TagPoint>& tags, PointNamer* first,
                                     const std::string& file) {
    return std::make_unique<FileTagsNamer>(tags, first, file, "comment");
}

// The MTL lies beside the OBJ, which names it without a folder.
bool exportWavefront(Report& report, const MeshExport& how) {
    // The companion is dereferenced, so the caller must have opened one, as the row's ".mtl" says.
    // A name of "ship" makes the OBJ refer to "ship.mtl".
    ExportOBJMesh(report, how.meshNumber, how.mod, how.out, *how.companion, how.name + ".mtl",
                  how.name, how.oneSurface != 0, how.lastMesh, how.textures);
    return true;
}

// ---- glTF -----------------------------------------------------------------------------------

// The .gltf and the .glb are read alike: the reading tells them apart by their bytes.
examine::Findings examineGltf(Report& report, File& file, const ExamineOptions& options) {
    return examine::Widened(
        examine::ExamineGltf(file, ReadGLTF(report, file, {Keep::Facts}), options));
}

// The glTF is read once, for check's findings and for the drawing.
Study studyGltf(Report& report, File& file) {
    // Shared for the same reason as in studyWavefront, and likewise spent by the first drawing.
    auto reading = std::make_shared<GLTFReading>(ReadGLTF(report, file, {Keep::Drawing}));
    Study s{examine::Widened(examine::ExamineGltf(file, *reading)), {}};
    s.draw = [&file, reading](Report& r, int, const char*, std::vector<Mesh>& meshes) {
        // TellGLTF gives true when the file is refused, so its answer is turned round here and in
        // loadGltf.
        if (TellGLTF(r, *reading, file)) return false;
        meshes.push_back(std::move(reading->model.meshes[0]));
        return true;
    };
    return s;
}

std::optional<Model> readGltf(Report& report, File& file) {
    GLTFReading reading = ReadGLTF(report, file, {Keep::Model});
    if (TellGLTF(report, reading, file)) return std::nullopt;
    return std::move(reading.model);
}

// Every outcome runs down to the one release at the end. The flag whole carries a failure past the
// steps that must not follow it, where an early return would skip ReleaseInput.
bool loadGltf(Report& report, const Loading& how) {
    how.info = ModelInfo{};
    GLTFReading reading =
        ReadGLTF(report, how.source,
                 {how.mod != nullptr ? Keep::Points : Keep::Model, how.level, how.placeTags});
    bool whole = !TellGLTF(report, reading, how.source);
    // Set even when the file is refused, unlike in loadWavefront, so a caller can still see which
    // levels the reading found.
    if (how.levels != nullptr) *how.levels = reading.levels;
    if (whole && how.mod != nullptr)
        whole = MatchGLTFPoints(report, how.wm, reading, how.source, *how.mod, how.info,
                                how.modMesh, how.meshNumber);
    else if (whole)
        whole = LoadGLTFModel(report, how.wm, reading, how.source, how.info);
    // Tags and images are moved out only after the loading, which takes the whole reading, and
    // only when it succeeded; a failure leaves the caller's lists as they were.
    if (whole && how.mod == nullptr) how.tags = std::move(reading.model.tags);
    if (whole && how.images != nullptr) *how.images = std::move(reading.model.images);
    ReleaseInput(how.source);
    return whole;
}

// A glTF's tags are its empties.
std::unique_ptr<PointNamer> gltfNamer(const std::vector<TagPoint>& tags, PointNamer* first,
                                      const std::string& file) {
    return std::make_unique<FileTagsNamer>(tags, first, file, "empty");
}

// A .gltf names its buffer, beside it; a .glb holds it (no companion).
bool exportGltf(Report& report, const MeshExport& how) {
    // The companion goes on as a pointer, since it is null for a .glb. The name with ".bin" is
    // passed in both cases.
    ExportGLTFMesh(report, how.meshNumber, how.mod, how.out, how.companion, how.name + ".bin",
                   how.name, how.oneSurface != 0, how.lastMesh, how.textures);
    return true;
}

// ---- the table ------------------------------------------------------------------------------

// What a row leaves out is null or false.
const Format kFormats[] = {
    {.name = "mod",
     .extension = ".mod",
     .article = "a",
     .model = true,
     .examine = {examineModel},
     .read = readModel,
     .study = studyModel},
    {.name = "lwo",
     .extension = ".lwo",
     .article = "an",
     .zNegated = true,
     .checkedFirst = true,
     .checkHeader = CheckFormHeader,
     .checkNewModel = CheckSurfaceNumbers,
     .exportGoesOnPastDamage = true,
     .examine = {examineLightWave},
     .read = readLightWave,
     .study = studyLightWave,
     .load = loadLightWave,
     .exportMesh = exportLightWave},
    {.name = "obj",
     .extension = ".obj",
     .article = "an",
     .companion = ".mtl",
     .notesOwnTextures = true,
     .readsModMesh = true,
     .textures = texture::TextureUse::Path,
     .examine = {examineWavefront},
     .read = readWavefront,
     .study = studyWavefront,
     .load = loadWavefront,
     .exportMesh = exportWavefront,
     .namer = objNamer},
    {.name = "gltf",
     .extension = ".gltf",
     .article = "a",
     .companion = ".bin",
     .notesOwnTextures = true,
     .readsModMesh = true,
     .textures = texture::TextureUse::Beside,
     .examine = {examineGltf},
     .read = readGltf,
     .study = studyGltf,
     .load = loadGltf,
     .exportMesh = exportGltf,
     .namer = gltfNamer},
    {.name = "glb",
     .extension = ".glb",
     .article = "a",
     .notesOwnTextures = true,
     .readsModMesh = true,
     .textures = texture::TextureUse::Embedded,
     .examine = {examineGltf},
     .read = readGltf,
     .study = studyGltf,
     .load = loadGltf,
     .exportMesh = exportGltf,
     .namer = gltfNamer},
};

// What a row can do is read from its function pointers, so a new row joins the lists by filling
// them. The "mod" row has neither load nor exportMesh and is taken by Rows::All alone; the other
// four are in all three lists.
bool taken(const Format& f, Rows rows) {
    return rows == Rows::All || (rows == Rows::Sources && f.load != nullptr) ||
           (rows == Rows::Exports && f.exportMesh != nullptr);
}

} // namespace

std::span<const Format> All() {
    // The span views the static table, so it and the pointers that the lookups below return stay
    // good for the whole run.
    return kFormats;
}

const Format* OfExtension(const std::string& extension) {
    // Only the argument is lowered, so the table must hold its extensions in lower case. ".OBJ"
    // finds the obj row; "obj" without its dot finds none.
    const std::string ext = LowerCase(extension);
    for (const Format& f : kFormats)
        if (ext == f.extension) return &f;
    return nullptr;
}

const Format* Named(std::string_view name) {
    // Compared as written, with no change of case: "OBJ" gives null here.
    for (const Format& f : kFormats)
        if (name == f.name) return &f;
    return nullptr;
}

const Format* LightWave() {
    // Not null as long as the table keeps a row with this name.
    return Named("lwo");
}

namespace {

// The rows' extensions as a list in a sentence, each with its companion when asked.
std::string listed(Rows rows, bool withArticle, bool companions) {
    // The rows are gathered first because the separator depends on how many there are, which is
    // not known while filtering.
    std::vector<const Format*> list;
    for (const Format& f : kFormats)
        if (taken(f, rows)) list.push_back(&f);
    std::string s;
    for (std::size_t k = 0; k < list.size(); ++k) {
        // The article belongs to the first row taken, not to the table's first row. An empty list
        // gives an empty string, without an article.
        if (k == 0 && withArticle) s += std::string(list[k]->article) + " ";
        // Of four rows, k of 1 and 2 get a comma and k of 3 gets " or "; two rows are joined by "
        // or " alone.
        if (k > 0) s += k + 1 == list.size() ? " or " : ", ";
        s += list[k]->extension;
        if (companions && list[k]->companion)
            s += std::string(" (with its ") + list[k]->companion + ")";
    }
    return s;
}

} // namespace

std::string Extensions(Rows rows, bool withArticle) {
    return listed(rows, withArticle, false);
}

std::string Files(Rows rows, bool withArticle) {
    return listed(rows, withArticle, true);
}

std::vector<std::string> Names(Rows rows) {
    std::vector<std::string> names;
    // The names keep the table's order, so moving a row also changes the order of the choices
    // offered.
    for (const Format& f : kFormats)
        if (taken(f, rows)) names.push_back(f.name);
    return names;
}

} // namespace kw::formats

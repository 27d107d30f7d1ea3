// The table of formats, and how each row calls its room.
#include "formats/formats.h"

#include "gltffile/gltffile.h"
#include "lwofile/lwofile.h"
#include "modfile/modread.h"
#include "objfile/objfile.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace kw::formats {

namespace {

// ---- the .mod -------------------------------------------------------------------------------

examine::Findings examineModel(File& file) {
    return examine::Examine(examine::Format::Mod, file);
}

Study studyModel(File& file) {
    Study s{examineModel(file), {}};
    const int count = static_cast<int>(s.found.facts["meshes"].size());
    s.draw = [&file, count](int only, const char* ending, std::vector<Mesh>& meshes) {
        for (int n = 1; n <= count; ++n)
            if (only == 0 || n == only) meshes.push_back(ReadModMesh(file, n, ending));
        return true;
    };
    return s;
}

// ---- LightWave ------------------------------------------------------------------------------

examine::Findings examineLightWave(File& file) {
    return examine::Examine(examine::Format::Lwo, file);
}

Study studyLightWave(File& file) {
    Study s{examineLightWave(file), {}};
    s.draw = [&file](int, const char*, std::vector<Mesh>& meshes) {
        std::optional<Model> model = ReadLWO(file, {Keep::Drawing});
        if (!model) return false;
        meshes.push_back(std::move(model->meshes[0]));
        return true;
    };
    return s;
}

bool loadLightWave(const Loading& how) {
    const bool whole =
        how.geometryOnly ? ReadLWOGeometry(how.wm, how.source, how.info.nVertices, how.info.nPolys)
                         : ReadLWO(how.wm, how.source, how.info);
    ReleaseInput(how.source);
    return whole;
}

// The arrays that a mesh's writing fills go back when it is written.
struct ReleaseMeshArrays {
    WorkingModel& wm;
    ~ReleaseMeshArrays() {
        Release(wm.pvertices);
        Release(wm.pSurfaceProperties);
        Release(wm.pSurfaceColor);
    }
};

void exportLightWave(const MeshExport& how) {
    WorkingModel& wm = how.wm;
    ReleaseMeshArrays release{wm};
    WriteZeros(12, how.out); // the header, completed last
    std::int32_t polyCount = ExportPoints(wm, how.meshNumber, how.out, how.mod);
    std::int32_t surfaceCount = ExportSurfaceList(wm, how.out, how.mod, how.oneSurface);
    ExportPolygons(how.meshNumber, static_cast<std::uint32_t>(polyCount), how.out, how.mod,
                   how.oneSurface);
    ExportSurfaces(wm, surfaceCount, how.out);
    FinishLWOHeader(how.out);
}

// ---- OBJ ------------------------------------------------------------------------------------

examine::Findings examineWavefront(File& file) {
    return examine::Examine(examine::Format::Obj, file);
}

// The OBJ is read once, for check's findings and for the drawing.
Study studyWavefront(File& file) {
    const std::size_t size = file.bytes.size(); // before the reading gives the text back
    auto reading = std::make_shared<OBJReading>(ReadOBJ(file, {Keep::Drawing}));
    Study s{examine::ExamineObj(file, size, reading->summary), {}};
    s.draw = [&file, reading](int, const char*, std::vector<Mesh>& meshes) {
        TellOBJ(*reading, file);
        meshes.push_back(std::move(reading->model.meshes[0]));
        return true;
    };
    return s;
}

// The import takes the points alone, a new model all of the file.
bool loadWavefront(const Loading& how) {
    how.info = ModelInfo{};
    const OBJReading reading =
        ReadOBJ(how.source, {how.mod != nullptr ? Keep::Points : Keep::Model});
    TellOBJ(reading, how.source);
    if (reading.refused()) return false;
    return how.mod != nullptr ? MatchOBJPoints(how.wm, reading, how.source, *how.mod, how.info,
                                               how.modMesh, how.meshNumber)
                              : LoadOBJModel(how.wm, reading, how.source, how.info);
}

// The MTL lies beside the OBJ, which names it without a folder.
void exportWavefront(const MeshExport& how) {
    ExportOBJMesh(how.meshNumber, how.mod, how.out, *how.companion, how.name + ".mtl", how.name,
                  how.oneSurface != 0, how.lastMesh);
}

// ---- glTF -----------------------------------------------------------------------------------

// The .gltf and the .glb are read alike: the reading tells them apart by their bytes.
examine::Findings examineGltf(File& file) {
    return examine::Examine(examine::Format::Gltf, file);
}

// The glTF is read once, for check's findings and for the drawing.
Study studyGltf(File& file) {
    auto reading = std::make_shared<GLTFReading>(ReadGLTF(file, {Keep::Drawing}));
    Study s{examine::ExamineGltf(file, *reading), {}};
    s.draw = [&file, reading](int, const char*, std::vector<Mesh>& meshes) {
        if (TellGLTF(*reading, file)) return false;
        meshes.push_back(std::move(reading->model.meshes[0]));
        return true;
    };
    return s;
}

bool loadGltf(const Loading& how) {
    how.info = ModelInfo{};
    GLTFReading reading = ReadGLTF(how.source, {how.mod != nullptr ? Keep::Points : Keep::Model});
    bool whole = !TellGLTF(reading, how.source);
    if (whole && how.mod != nullptr)
        whole = MatchGLTFPoints(how.wm, reading, how.source, *how.mod, how.info, how.modMesh,
                                how.meshNumber);
    else if (whole)
        whole = LoadGLTFModel(how.wm, reading, how.source, how.info);
    if (whole && how.mod == nullptr) how.tags = std::move(reading.model.tags);
    ReleaseInput(how.source);
    return whole;
}

std::unique_ptr<PointNamer> gltfNamer(const std::vector<TagPoint>& tags, PointNamer* first,
                                      const std::string& file) {
    return std::make_unique<GLTFNamer>(tags, first, file);
}

// A .gltf names its buffer, beside it; a .glb holds it (no companion).
void exportGltf(const MeshExport& how) {
    ExportGLTFMesh(how.meshNumber, how.mod, how.out, how.companion, how.name + ".bin", how.name,
                   how.oneSurface != 0, how.lastMesh);
}

// ---- the table ------------------------------------------------------------------------------

// What a row leaves out is null or false.
const Format kFormats[] = {
    {.name = "mod",
     .extension = ".mod",
     .article = "a",
     .model = true,
     .examine = examineModel,
     .study = studyModel},
    {.name = "lwo",
     .extension = ".lwo",
     .article = "an",
     .zNegated = true,
     .checkedFirst = true,
     .checkHeader = CheckFormHeader,
     .checkNewModel = CheckSurfaceNumbers,
     .exportGoesOnPastDamage = true,
     .examine = examineLightWave,
     .study = studyLightWave,
     .load = loadLightWave,
     .exportMesh = exportLightWave},
    {.name = "obj",
     .extension = ".obj",
     .article = "an",
     .companion = ".mtl",
     .notesOwnTextures = true,
     .readsModMesh = true,
     .examine = examineWavefront,
     .study = studyWavefront,
     .load = loadWavefront,
     .exportMesh = exportWavefront},
    {.name = "gltf",
     .extension = ".gltf",
     .article = "a",
     .companion = ".bin",
     .notesOwnTextures = true,
     .readsModMesh = true,
     .examine = examineGltf,
     .study = studyGltf,
     .load = loadGltf,
     .exportMesh = exportGltf,
     .namer = gltfNamer},
    {.name = "glb",
     .extension = ".glb",
     .article = "a",
     .notesOwnTextures = true,
     .readsModMesh = true,
     .examine = examineGltf,
     .study = studyGltf,
     .load = loadGltf,
     .exportMesh = exportGltf,
     .namer = gltfNamer},
};

bool taken(const Format& f, Rows rows) {
    return rows == Rows::All || (rows == Rows::Sources && f.load != nullptr) ||
           (rows == Rows::Exports && f.exportMesh != nullptr);
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::span<const Format> All() {
    return kFormats;
}

const Format* OfExtension(const std::string& extension) {
    const std::string ext = lower(extension);
    for (const Format& f : kFormats)
        if (ext == f.extension) return &f;
    return nullptr;
}

const Format* Named(std::string_view name) {
    for (const Format& f : kFormats)
        if (name == f.name) return &f;
    return nullptr;
}

const Format* LightWave() {
    return Named("lwo");
}

std::string Extensions(Rows rows, bool withArticle) {
    std::vector<const Format*> list;
    for (const Format& f : kFormats)
        if (taken(f, rows)) list.push_back(&f);
    std::string s;
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (k == 0 && withArticle) s += std::string(list[k]->article) + " ";
        if (k > 0) s += k + 1 == list.size() ? " or " : ", ";
        s += list[k]->extension;
    }
    return s;
}

std::vector<std::string> Names(Rows rows) {
    std::vector<std::string> names;
    for (const Format& f : kFormats)
        if (taken(f, rows)) names.push_back(f.name);
    return names;
}

} // namespace kw::formats

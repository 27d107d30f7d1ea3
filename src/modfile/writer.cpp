// The section writers of a new .mod, in file order.
#include "modfile/modfile.h"
#include "modfile/modformat.h"
#include "fileio/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace kw {

// ---- header and size -----------------------------------------------------------------------

bool RadiusFits(float radius) {
    // Both ends of the range are allowed. A NaN radius fails both comparisons, so it does not fit
    // either.
    return radius >= mod::kMinRadius && radius <= mod::kMaxRadius;
}

// Writes the fixed header. WriteTotalSize later seeks to mod::kTotalSizeOffset from the beginning
// of the file, so these fields have to be the first thing in mod and keep this order.
void NEWMDLS_Section(Report& report, std::uint32_t meshCount, File& mod, float radius) {
    report.Say("\nCreating MDLS section. . .\n");
    WriteTag(mod, mod::kTagMDLS);
    WriteU32LE(mod, 0); // totalSize, written last
    WriteU32LE(mod, mod::kHeaderWord8);
    WriteF32LE(mod, radius);
    WriteU32LE(mod, meshCount);
    WriteF32LE(mod, mod::kHeaderFloat20);
    WriteU32LE(mod, mod::kHeaderWord24);
    for (float f : mod::kHeaderFloats28)
        WriteF32LE(mod, f);
}

// Has to run after the last section is written, because it takes the length the file has at that
// moment. It leaves the position just behind the size field, not at the end of the file.
void WriteTotalSize(Report& report, File& mod) {
    report.Say("Determing total size of file . . .\n");
    std::uint32_t size = GetFileSize(mod);
    // A file no longer than the excluded bytes gives 0; the unsigned subtraction would otherwise
    // wrap round to a huge count.
    std::uint32_t count = size > mod::kTotalSizeExcludes ? size - mod::kTotalSizeExcludes : 0;
    SeekFile(mod, mod::kTotalSizeOffset, kSeekBegin);
    WriteU32LE(mod, count);
}

// ---- string pool and point tagging ---------------------------------------------------------

namespace {

// Without a namer no point gets a name.
class NoNames : public PointNamer {
  public:
    std::optional<std::string> Name(Report&, std::uint32_t, const Vertex&) override {
        return std::nullopt;
    }
};

// A name as a message quotes it.
std::string quoted(const std::string& s) {
    // A longer name is cut to an excerpt, so one bad name cannot swamp the message.
    constexpr std::size_t kShownBytes = 64;
    std::string out = "\"";
    out += ShownExcerpt(s, kShownBytes);
    return out += '"';
}

} // namespace

FileTagsNamer::FileTagsNamer(const std::vector<TagPoint>& tags, PointNamer* first, std::string file,
                             const char* holder)
    : tags_(tags), first_(first), file_(std::move(file)), holder_(holder) {
    // Both indexes hold a position in tags_, so a lookup by point and a lookup by name lead back
    // to the same entry with its path and node for the messages.
    for (std::size_t k = 0; k < tags_.size(); ++k) {
        tagAt_.emplace(tags_[k].point, k);
        tagNamed_.emplace(tags_[k].name, k);
    }
}

// Asks first_ before the file's own tags, so an answer from first_ replaces the file's name for
// that point. Every name handed out is entered in givenTo_, whichever source it came from, and a
// second point with the same name fails the job.
std::optional<std::string> FileTagsNamer::Name(Report& report, std::uint32_t index,
                                               const Vertex& point) {
    std::optional<std::string> name =
        first_ != nullptr ? first_->Name(report, index, point) : std::nullopt;
    if (!name)
        if (auto t = tagAt_.find(index); t != tagAt_.end()) name = tags_[t->second].name;
    if (!name) return std::nullopt;
    // The readings refuse a name given twice in the file, and a tags file gives each name
    // once: a name given twice is the tags file's and the file's.
    const auto [given, fresh] = givenTo_.try_emplace(*name, index);
    // try_emplace leaves an existing entry alone, so given->second is still the point that got the
    // name earlier.
    if (!fresh) {
        if (auto e = tagNamed_.find(*name); e != tagNamed_.end()) {
            const TagPoint& tag = tags_[e->second];
            // Finds which of the two points is not the file's. If the file tags point 7 and point
            // 3 already has the name, the clash shows at index 7 and other is 3. If the file tags
            // point 3, the clash also shows at index 7, and other is 7 itself.
            const std::uint32_t other = tag.point == index ? given->second : index;
            report.Error("ERROR: %s: %s: the %s %s names point %u, and the tags file gives that "
                         "name to point %u; a name tags one point.\n",
                         file_.c_str(), tag.path.c_str(), holder_, quoted(tag.node).c_str(),
                         tag.point, other);
        } else {
            report.Error(
                "ERROR: %s: points %u and %u would both be named %s; a name tags one point.\n",
                file_.c_str(), given->second, index, quoted(*name).c_str());
        }
        FailJob();
    }
    return name;
}

// Only first_ has something to settle at the end, such as lines whose point was never offered. A
// tag of the file whose point is not offered is passed over without a message.
void FileTagsNamer::Finish(Report& report, std::uint32_t nVertices) {
    if (first_ != nullptr) first_->Finish(report, nVertices);
}

// Writes the string pool and collects the points for PNTS. The pool holds the empty string, the
// image names, the names of unused points and then the placed tags. tagPointIds and tagPointCoords
// come out parallel, an id being the pool offset of the point's name, so this must run before
// NEWPNTS_Section.
void NEWSTRS_Section(Report& report, WorkingModel& wm, File& mod,
                     const char imageNames[][kImageNameBytes], const ImageInfo imageInfo[],
                     std::uint32_t stringsSize, std::vector<std::uint32_t>& tagPointIds,
                     std::uint32_t nImages, std::uint32_t nVertices, std::uint32_t nPolys,
                     std::vector<Vertex>& tagPointCoords, std::int32_t& nTagPoints,
                     PointNamer* namer) {
    std::vector<std::uint8_t> used;
    if (!Allocate(report, wm, used, nVertices,
                  "Memory Allocation for ptempvertices (NEWSTRS_Section) faild.\n"))
        FailJob();
    report.Say("Creating STRS section . . .\n");
    // The pool's length is not known yet; sizeAt remembers the field that PatchSize fills at the
    // end.
    std::uint32_t sizeAt = BeginSection(mod, mod::kTagSTRS);
    WriteU8(mod, 0); // the empty string at offset 0
    std::uint32_t poolLength = 1;
    for (std::uint32_t i = 0; i < nImages; ++i) {
        // nameLength must not count a terminator: the zero byte is written separately and is the +
        // 1 in poolLength.
        std::uint32_t length = static_cast<std::uint32_t>(imageInfo[i].nameLength);
        WriteBytes(mod, imageNames[i], length);
        WriteU8(mod, 0);
        poolLength += length + 1;
    }

    // Corners are numbered from 1. Each corner value indexes used directly, so it has to be a
    // point number below nVertices.
    for (std::uint32_t p = 0; p < nPolys; ++p)
        for (int c = 1; c <= wm.ppolys[p].cornerCount(); ++c)
            used[static_cast<std::uint32_t>(wm.ppolys[p].corner(c))] = 1;
    tagPointIds.clear();
    tagPointCoords.clear();
    std::vector<std::uint32_t> sourceIndex; // of each unused point
    for (std::uint32_t v = 0; v < nVertices; ++v) {
        if (used[v]) continue;
        // Tested before the point is added, so exactly kMaxTagPoints points pass and the next one
        // fails.
        if (tagPointCoords.size() == kMaxTagPoints) {
            report.Error("ERROR: The model has more than %u points that no polygon uses; the PNTS "
                         "section holds at most %u.  The model is not created.\n",
                         kMaxTagPoints, kMaxTagPoints);
            FailJob();
        }
        tagPointCoords.push_back(wm.pvertices[v]);
        // Offset 0 is the empty string, so a point stays unnamed unless the naming loop below
        // replaces this id.
        tagPointIds.push_back(0);
        sourceIndex.push_back(v);
    }

    NoNames none;
    if (namer == nullptr) namer = &none;
    // stringsSize must be the pool offset just after the image names, which is what poolLength
    // holds here; otherwise the ids would miss their names. With image names of 5 and 7 bytes it
    // is 1 + 6 + 8 = 15. A first tag name of 3 bytes gets id 15 and the next one 19.
    std::uint32_t nextOffset = stringsSize;
    for (std::size_t k = 0; k < tagPointCoords.size(); ++k) {
        // The namer is given the point's number in the mesh, not its place among the unused
        // points. If only points 4 and 7 are unused, k = 1 asks for point 7. Points are offered in
        // ascending order, which settles the numbers of damage points that are counted.
        std::optional<std::string> name = namer->Name(report, sourceIndex[k], tagPointCoords[k]);
        // The unnamed point keeps its PNTS record with id 0 and adds nothing to the pool.
        if (!name) continue;
        tagPointIds[k] = nextOffset;
        WriteBytes(mod, name->data(), static_cast<std::uint32_t>(name->size()));
        WriteU8(mod, 0);
        nextOffset += static_cast<std::uint32_t>(name->size()) + 1;
        poolLength += static_cast<std::uint32_t>(name->size()) + 1;
    }
    // Comes after the last Name call, since a namer can only tell by then which of its lines found
    // no point.
    namer->Finish(report, nVertices);
    // Asked for after the points are named, because counted damage points carry on from the
    // numbers that the points took in the same quadrant.
    for (PointNamer::Placed& placed : namer->PlacedTags(report)) {
        // The limit covers unused points and placed tags together, as both become PNTS records.
        if (tagPointCoords.size() == kMaxTagPoints) {
            report.Error("ERROR: The model would have more than %u tagged points; the PNTS section "
                         "holds at most %u.  The model is not created.\n",
                         kMaxTagPoints, kMaxTagPoints);
            FailJob();
        }
        // The position is stored as the namer gives it. TagsFileNamer has already negated z, and
        // NEWPNTS_Section writes z unchanged.
        tagPointCoords.push_back(placed.position);
        tagPointIds.push_back(nextOffset);
        WriteBytes(mod, placed.name.data(), static_cast<std::uint32_t>(placed.name.size()));
        WriteU8(mod, 0);
        nextOffset += static_cast<std::uint32_t>(placed.name.size()) + 1;
        poolLength += static_cast<std::uint32_t>(placed.name.size()) + 1;
    }

    // The padding follows the pool in the file but is not counted in the size patched below.
    WriteZeros(static_cast<int>(mod::PoolPadding(poolLength)), mod);
    nTagPoints = static_cast<std::int32_t>(tagPointCoords.size());
    PatchSize(mod, sizeAt, poolLength, 4);
}

// ---- materials and tagged points --------------------------------------------------------------

void WriteMaterialRecord(File& mod, std::uint32_t type, std::uint32_t color,
                         std::uint32_t textureRef) {
    // The type and the texture reference are 2-byte values, each filled up to 4 bytes with zeros.
    // The bytes written here must add up to mod::kMaterialRecord, which NEWMATS_Section counts for
    // each record.
    WriteU16LE(mod, type);
    WriteZeros(2, mod);
    WriteU32LE(mod, color); // surfColors holds the COLR bytes in file order
    WriteZeros(static_cast<int>(mod::kMaterialZeroBytes), mod);
    WriteU16LE(mod, textureRef);
    WriteZeros(2, mod);
}

// Writes one record per surface in surface order. The order matters because each POLY section
// refers to its material by position, surface number less one.
void NEWMATS_Section(Report& report, File& mod, std::int32_t nSurfaces, std::int32_t nullTexture,
                     const std::uint32_t surfFlags[], const std::uint32_t surfColors[],
                     const std::uint32_t surfTexture[]) {
    report.Say("Creating MATS section . . .\n");
    std::uint32_t sizeAt = BeginSection(mod, mod::kTagMATS);
    std::uint32_t count = 0;
    for (std::int32_t i = 0; i < nSurfaces; ++i) {
        // surfFlags holds the FLAG bytes exchanged: the smoothing flag, value 4, is bit 0x400.
        bool smooth = (surfFlags[i] & 0x400) == 0x400;
        // The cast compares bit patterns, so a negative nullTexture works too: -1 matches
        // 0xFFFFFFFF in surfTexture.
        bool untextured = surfTexture[i] == static_cast<std::uint32_t>(nullTexture);
        // For example, a smooth surface with texture reference 12 gets type 3 and keeps 12, while
        // a flat one without a texture gets type 4 and mod::kNoTextureRef.
        std::uint32_t type = smooth ? (untextured ? 2 : 3) : (untextured ? 4 : 5);
        WriteMaterialRecord(mod, type, surfColors[i],
                            untextured ? mod::kNoTextureRef : surfTexture[i]);
        count += mod::kMaterialRecord;
    }
    PatchSize(mod, sizeAt, count, 2);
}

// Takes the parallel arrays that NEWSTRS_Section filled; nTagPoints may not exceed the length of
// either.
void NEWPNTS_Section(Report& report, File& mod, std::int32_t nTagPoints,
                     const std::vector<std::uint32_t>& tagPointIds,
                     const std::vector<Vertex>& tagPointCoords) {
    report.Say("Creating PNTS section . . .\n");
    std::uint32_t sizeAt = BeginSection(mod, mod::kTagPNTS);
    std::uint32_t count = 0;
    for (std::int32_t k = 0; k < nTagPoints; ++k) {
        const Vertex& point = tagPointCoords[static_cast<std::size_t>(k)];
        WriteF32LE(mod, point.x);
        WriteF32LE(mod, point.y);
        WriteF32LE(mod, point.z); // as LightWave has it, unlike VTXS
        // The pool offset of the name, 0 for an unnamed point. The field has two bytes, so a name
        // has to start below 65536.
        WriteU16LE(mod, tagPointIds[static_cast<std::size_t>(k)]);
        WriteZeros(2, mod);
        count += mod::kTagPointRecord;
    }
    PatchSize(mod, sizeAt, count, 2);
}

// ---- the mesh --------------------------------------------------------------------------------

namespace {

// The whole subsection with its head. WritePolySections uses it both to reserve room and to step
// from one polygon to the next, so it must match what putPolySection fills. A negative corner
// count is taken as 0, since the cast would turn it into a huge number.
std::uint32_t polySectionBytes(const PolyRecord& poly) {
    return mod::kSectionHead + mod::kPolyFixedBytes +
           static_cast<std::uint32_t>(std::max(poly.cornerCount(), 0)) * mod::kCornerRecord;
}

// One POLY subsection at at, polySectionBytes(poly) bytes: tag, size (2 bytes and two zero
// bytes), corner count, MATS record, the face normal computed later, and the corners.
void putPolySection(std::uint8_t* at, const PolyRecord& poly, const float* u, const float* v) {
    const int corners = poly.cornerCount();
    std::memcpy(at, mod::kTagPOLY, 4);
    // The size leaves out the head. The mask keeps the value in the low two bytes, so the upper
    // two are the zero bytes of the layout.
    PutU32LE(at + 4, (polySectionBytes(poly) - mod::kSectionHead) & 0xFFFF);
    PutU32LE(at + 8, static_cast<std::uint32_t>(corners) & 0xFFFF);
    // Surfaces count from 1 and MATS records from 0: surface 1 is record 0.
    PutU32LE(at + 12, static_cast<std::uint32_t>(poly.surface() - 1) & 0xFFFF); // the MATS record
    std::memset(at + 16, 0, 12);
    std::uint8_t* corner = at + mod::kFirstCornerOffset;
    // Slot c of the UV rows belongs to corner c. The rows hold every slot that some record
    // of the polygon set, whichever record was the latest (slot 0 holds only the latest
    // record's point count); a slot that no record set gives 1.0 and 1.0 here, as in a file
    // without texture coordinates. Each row has a slot for every corner.
    static_assert(kUnsetU == mod::kNoTexCoord && (kUnsetV - 1.0f) * -1.0f == mod::kNoTexCoord);
    for (int c = 1; c <= corners; ++c, corner += mod::kCornerRecord) {
        PutU32LE(corner, static_cast<std::uint32_t>(poly.corner(c)) & 0xFFFF);
        for (int k = 0; k < 3; ++k)
            PutF32LE(corner + 4 + 4 * k, mod::kNormalPlaceholder);
        // Only u is tested, so both rows must be given or neither.
        if (u != nullptr) {
            PutF32LE(corner + 16, u[c]);
            // A v of 0.25 becomes (0.25 - 1) * -1 = 0.75.
            PutF32LE(corner + 20, (v[c] - 1.0f) * -1.0f); // the game's v runs the other way
        } else {
            PutF32LE(corner + 16, mod::kNoTexCoord);
            PutF32LE(corner + 20, mod::kNoTexCoord);
        }
        PutU32LE(corner + 24, 0);
    }
}

} // namespace

// Adds up the sizes first, takes that much room at once and fills it in place. The returned total
// includes the heads of the subsections, as the size of MOD0 needs it.
std::uint32_t WritePolySections(const WorkingModel& wm, File& mod, std::uint32_t nPolys, bool uv) {
    std::uint32_t total = 0;
    for (std::uint32_t p = 0; p < nPolys; ++p)
        total += polySectionBytes(wm.ppolys[p]);
    // All of them in one record: the file grows once.
    std::uint8_t* at = WriteRoom(mod, total);
    for (std::uint32_t p = 0; p < nPolys; ++p) {
        putPolySection(at, wm.ppolys[p], uv ? wm.pUVCVU.Row(p) : nullptr,
                       uv ? wm.pUVCVV.Row(p) : nullptr);
        at += polySectionBytes(wm.ppolys[p]);
    }
    return total;
}

// Works out in 64 bits what NEWMOD0_Section will write, head included, so large counts do not
// wrap. Polygons beyond the end of ppolys are not counted.
std::uint64_t MeshSectionSize(const WorkingModel& wm, std::uint32_t nVertices,
                              std::uint32_t nPolys) {
    std::uint64_t size = mod::kSectionHead + 16 + std::uint64_t{nVertices} * mod::kPointBytes;
    for (std::uint32_t p = 0; p < nPolys && p < wm.ppolys.size(); ++p)
        size += mod::kSectionHead + mod::kPolyFixedBytes +
                std::uint64_t(wm.ppolys[p].cornerCount()) * mod::kCornerRecord;
    return size;
}

// Writes MOD0 with its VTXS and POLY subsections and returns the file position of the first POLY.
// It leaves the position at the start of the MOD0 contents, so a caller that wants to append must
// seek to the end first.
std::uint32_t NEWMOD0_Section(Report& report, const WorkingModel& wm, File& mod,
                              std::uint32_t nVertices, std::uint32_t nPolys, std::int32_t hasUV) {
    ReserveFile(mod, std::uint64_t{mod.pos} + MeshSectionSize(wm, nVertices, nPolys));
    report.Say("Creating MOD0 section . . .\n");
    std::uint32_t mod0SizeAt = BeginSection(mod, mod::kTagMOD0);
    WriteU16LE(mod, nVertices);
    WriteZeros(2, mod);
    WriteU16LE(mod, nPolys);
    WriteZeros(2, mod);

    report.Say(". . .creating VTXS sub-section. . .");
    std::uint32_t vtxsSizeAt = BeginSection(mod, mod::kTagVTXS);
    // Counts the 8 bytes of the two padded counts above and the 8 bytes of the VTXS head. The
    // points and polygons are added as they are written.
    std::uint32_t mod0Count = 16;
    std::uint32_t vtxsCount = nVertices * mod::kPointBytes;
    std::uint8_t* at = WriteRoom(mod, vtxsCount);
    for (std::uint32_t i = 0; i < nVertices; ++i, at += mod::kPointBytes) {
        const Vertex& p = wm.pvertices[i];
        PutF32LE(at, p.x);
        PutF32LE(at + 4, p.y);
        PutF32LE(at + 8, p.z * -1.0f); // the game's z runs the other way; 0.0 becomes -0.0
    }
    PatchSize(mod, vtxsSizeAt, vtxsCount, 4);
    mod0Count += vtxsCount;
    const std::uint32_t firstPolyAt = mod.pos;

    report.Say(". . .creating %i POLY sections . . .", static_cast<int>(nPolys));
    // Texture coordinates are written only for a hasUV of exactly 1; any other value gives the
    // placeholder coordinates.
    mod0Count += WritePolySections(wm, mod, nPolys, hasUV == 1);
    PatchSize(mod, mod0SizeAt, mod0Count, 4);
    SeekFile(mod, mod0SizeAt + 4, kSeekBegin); // just after the MOD0 size field
    return firstPolyAt;
}

} // namespace kw

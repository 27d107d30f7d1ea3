// Walking a LightWave object: the FORM header, then the chunks by their sizes. Chunks the
// conversion does not read are passed over; those it reads are checked as the reading
// takes them (surfaces by their order, UV records by polygon number, image names by their
// base names).
#include "lwofile/examine.h"

#include "fileio/text.h"
#include "lwofile/lwofile.h"
#include "lwofile/lwoformat.h"
#include "model/model.h"
#include "model/walker.h"
#include "modfile/modfile.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace kw::examine {

namespace {

constexpr std::uint32_t kSubChunkHead = 6; // tag and U2 size inside a SURF
// The largest count of points in a UVCV record that passes without a problem; it is one below the
// slots of a row.
constexpr std::uint32_t kMaxUVPoints = kUVRowSlots - 1;

using Chunk = Block;

// One walk over one file, which reads the bytes in place and gathers facts and problems side by
// side. A problem seldom stops it: damage inside a chunk ends at most the walk of that chunk, and
// the others are still examined.
class LwoWalk {
  public:
    LwoWalk(const std::string& name, Bytes bytes) : w_(bytes) {
        facts_.file = name;
        facts_.size = bytes.size();
    }

    // To be called once, since the facts are moved out at the end. When the header is too short
    // the facts hold just the name and the size.
    Examined<LwoFacts> run() {
        if (header()) {
            // The pointers taken below point into this vector, so it must not grow or be reordered
            // while they are in use.
            std::vector<Chunk> chunks = walkChunks();
            const Chunk* pnts = first(chunks, "PNTS", true);
            const Chunk* srfs = first(chunks, "SRFS", true);
            const Chunk* pols = first(chunks, "POLS", true);
            const Chunk* uvcv = first(chunks, "UVCV", false);
            const Chunk* uvim = first(chunks, "UVIM", false);
            // Many SURF chunks are the rule: the first is looked for.
            auto surf = std::find_if(chunks.begin(), chunks.end(),
                                     [](const Chunk& c) { return c.tag == "SURF"; });
            // The reading looks for POLS after the surface names, the rest from the start.
            for (auto [tag, chunk, from] :
                 {std::tuple{"PNTS", pnts, std::uint64_t{0}},
                  {"SRFS", srfs, std::uint64_t{0}},
                  {"POLS", pols, srfs ? srfs->end : std::uint64_t{0}},
                  {"SURF", surf == chunks.end() ? nullptr : &*surf, std::uint64_t{0}},
                  {"UVCV", uvcv, std::uint64_t{0}},
                  {"UVIM", uvim, std::uint64_t{0}}})
                readingFinds(chunks, tag, chunk, from);
            // The order matters. The polygons check their points against the count found here and
            // their surfaces against the SRFS names; the SURF chunks are compared with those names
            // too, and the UV records with the corner counts that the polygons leave. A null chunk
            // is passed over by each of them, so the results are put together even from an
            // incomplete file.
            points(pnts);
            surfaceNames(srfs);
            polygons(pols);
            surfaces(chunks);
            textureCoordinates(uvcv);
            images(uvim);
            results();
        }
        return {std::move(facts_), w_.problems()};
    }

  private:
    Walker w_;
    LwoFacts facts_;
    // The points stay in the file's bytes: only those that no polygon uses are read again.
    std::uint64_t pointsAt_ = 0;
    // Whole points only; bytes left over at the end of the chunk are not counted.
    std::size_t points_ = 0;
    // Entry k is surface k + 1, as polygons number their surfaces from 1.
    std::vector<std::string> surfaceNames_;
    Table<std::uint32_t> cornerCounts_; // of each polygon
    std::vector<bool> used_;            // points that a polygon uses
    Shapes shapes_;
    std::vector<LwoSurfaceFacts> surfaces_; // one per SURF chunk
    // Entry k belongs to surface k + 1, like the names.
    std::vector<std::string> images_;
    // Set as soon as there is a UVCV chunk, even an empty or damaged one.
    bool uv_ = false;

    bool header() {
        // The only finding that ends the whole walk: the reads at bytes 4 and 8 below need a full
        // header. A wrong tag, size or form type is told and the chunks are walked all the same.
        if (!w_.has(0, lwo::kHeaderSize)) {
            w_.problem(0, "FORM header",
                       "the file has " + num(w_.size()) + " bytes, too few for the " +
                           num(lwo::kHeaderSize) + "-byte header; the walk stops here");
            return false;
        }
        if (w_.tag(0) != "FORM")
            w_.problem(0, "FORM header", "begins with '" + w_.tag(0) + "', not FORM");
        // The size leaves out the FORM tag and the size field itself, so a file of 1000 bytes
        // should say 992. It is only compared: the walk goes by the true length of the file.
        std::uint32_t size = w_.u32be(4);
        if (size != w_.size() - lwo::kFormSizeExcludes)
            w_.problem(4, "FORM header",
                       "size " + num(size) + ", but " + num(w_.size() - lwo::kFormSizeExcludes) +
                           " bytes follow it");
        if (w_.tag(8) != "LWOB")
            w_.problem(8, "FORM header", "form type '" + w_.tag(8) + "', not LWOB");
        return true;
    }

    // Lists the chunks in file order. No chunk's end lies beyond the file, whatever size it
    // claims, so the later walks need to test their reads against that end alone.
    std::vector<Chunk> walkChunks() {
        std::vector<Chunk> chunks;
        std::uint64_t at = lwo::kHeaderSize;
        while (at < w_.size()) {
            if (!w_.has(at, 8)) {
                w_.problem(at, "chunk head",
                           num(w_.left(at)) + " bytes remain, too few for a tag and a size");
                break;
            }
            Chunk c{w_.tag(at), at, w_.u32be(at + 4), 0};
            std::uint64_t present = w_.left(at + 8);
            // Worked out in 64 bits, so a huge size cannot wrap round. A claimed 0xFFFFFFFF with
            // 100 bytes present gives an end 100 bytes after the chunk's head.
            c.end = at + 8 + std::min<std::uint64_t>(c.size, present);
            // Added before the size is judged, so that a chunk cut off by the end of the file is
            // still examined as far as its bytes go.
            chunks.push_back(c);
            if (c.size > present) {
                w_.problem(at + 4, c.tag + " chunk",
                           "size " + num(c.size) + ", but only " + num(present) +
                               " bytes follow; the walk stops at the end of the file");
                break;
            }
            if (c.size % 2 != 0)
                w_.problem(at + 4, c.tag + " chunk",
                           "odd size " + num(c.size) + "; chunks keep an even length");
            // A chunk at byte 100 with size 5 ends at 113, and the next one is looked for at 114.
            // The pad byte stays outside c.end. Should it be missing at the end of the file, the
            // position passes the size and the loop ends.
            at = c.end + c.size % 2; // an odd chunk is followed by a pad byte
        }
        return chunks;
    }

    // Runs through all the chunks even after a match, to report each further one of the same tag.
    // The pointer returned leads into chunks; null is reported only for a chunk that the
    // conversion needs.
    const Chunk* first(const std::vector<Chunk>& chunks, const char* tag, bool needed) {
        const Chunk* found = nullptr;
        for (const Chunk& c : chunks) {
            if (c.tag != tag) continue;
            if (found)
                w_.problem(c.at, std::string(tag) + " chunk",
                           std::string("a second ") + tag + " chunk; the reading takes the first");
            else
                found = &c;
        }
        if (!found && needed)
            w_.problem(lwo::kHeaderSize, std::string(tag) + " chunk", "the file has none");
        return found;
    }

    // The reading finds a chunk where its tag's four bytes first stand, from where it
    // looks: bytes of another chunk (or of the header) that spell the tag earlier are read
    // in its place.
    void readingFinds(const std::vector<Chunk>& chunks, const char* tag, const Chunk* chunk,
                      std::uint64_t from) {
        const std::optional<std::uint64_t> at = w_.find(tag, from);
        // An empty result never equals a position, so a chunk that is not found goes on to the
        // report below.
        if (chunk && at == chunk->at) return;
        const std::string where = std::string(tag) + " chunk";
        if (!at) {
            // Only a POLS chunk that stands before the end of SRFS gets here, because a search
            // from byte 0 meets a chunk's own tag at the latest. With neither a chunk nor a match
            // there is nothing to add.
            if (chunk)
                w_.problem(chunk->at, where,
                           "the reading looks for it from byte " + num(from) +
                               " (after the SRFS chunk) and does not find it");
            return;
        }
        // Names the place for the message. A surface called PNTS, listed in an SRFS chunk that
        // stands before the real PNTS chunk, is told as lying inside the SRFS chunk.
        std::string in = "in the FORM header";
        for (const Chunk& c : chunks)
            if (c.at <= *at && *at < c.end)
                in = "inside the " + c.tag + " chunk at byte " + num(c.at);
        w_.problem(*at, where,
                   "the reading takes these bytes, " + in + ", for the " + tag + " chunk" +
                       (chunk ? " at byte " + num(chunk->at)
                              : std::string(", which the file does not have")));
    }

    void points(const Chunk* c) {
        // Without the chunk points_ stays 0, so each point that a polygon names is then reported
        // as out of range.
        if (!c) return;
        if (c->size % lwo::kPointBytes != 0)
            w_.problem(c->at + 4, "PNTS chunk",
                       "size " + num(c->size) + " is not a multiple of " + num(lwo::kPointBytes));
        // Set before the loop, as point() works out its offsets from it. The loop takes a point
        // only when all of it fits: at 12 bytes each, a chunk of 40 bytes gives three points and
        // leaves 4 bytes over.
        pointsAt_ = c->at + 8;
        for (std::uint64_t at = pointsAt_; at + lwo::kPointBytes <= c->end;
             at += lwo::kPointBytes, ++points_) {
            const Vertex v = point(points_);
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
                w_.problem(at, "PNTS point " + num(points_), "a coordinate is not a finite number");
        }
        // Can be sized only now that the count is known; polygons() marks its entries afterwards.
        used_.assign(points_, false);
        if (points_ > kMaxModelCount)
            w_.problem(c->at + 4, "PNTS chunk",
                       num(points_) + " points; a .mod holds at most " + num(kMaxModelCount));
    }

    // Counts from 0 and does not test i against points_, so the caller must keep it in range. The
    // coordinates are stored with the high byte first.
    Vertex point(std::size_t i) const {
        const std::uint64_t at = pointsAt_ + i * lwo::kPointBytes;
        return {w_.f32be(at), w_.f32be(at + 4), w_.f32be(at + 8)};
    }

    // A name as the chunks hold it: zero-terminated, padded to an even length. Returns
    // the offset after it, or none when it runs past end.
    std::optional<std::uint64_t> name(std::uint64_t at, std::uint64_t end, std::string& text) {
        // The length leaves out the closing zero. On failure text is untouched, and the caller has
        // to stop, since nothing tells where the next name would begin.
        std::optional<std::uint64_t> length = w_.terminated(at, end);
        if (!length) return std::nullopt;
        text = w_.text(at, *length);
        // The name and its zero together take an even number of bytes: abc takes 4, while abcd
        // takes 6 with its pad byte. The offset may pass end by that pad byte, which the callers'
        // loops take as the end.
        return at + *length + 1 + (*length % 2 == 0 ? 1 : 0);
    }

    void surfaceNames(const Chunk* c) {
        if (!c) return;
        std::uint64_t at = c->at + 8;
        while (at < c->end) {
            std::string text;
            std::optional<std::uint64_t> next = name(at, c->end, text);
            if (!next) {
                // Surfaces are numbered from 1, so the one being read is one past those already
                // kept.
                w_.problem(at, "SRFS surface " + num(surfaceNames_.size() + 1),
                           "the name runs past the end of the chunk");
                break;
            }
            surfaceNames_.push_back(text);
            // Compared for equality so that the excess is told once, at the first name too many.
            // The names after it are still collected, because polygons and SURF chunks are checked
            // against the full list.
            if (surfaceNames_.size() == kMaxSurfaces + 1)
                w_.problem(at, "SRFS surface " + num(surfaceNames_.size()),
                           "more than " + num(kMaxSurfaces) + " surfaces; the conversion takes " +
                               num(kMaxSurfaces));
            at = *next;
        }
    }

    void polygons(const Chunk* c) {
        if (!c) return;
        std::uint64_t at = c->at + 8;
        // A polygon takes at least its corner count and its surface.
        cornerCounts_.reserve(static_cast<std::size_t>((c->end - at) / 4));
        for (std::uint32_t p = 1; at < c->end; ++p) {
            // Named only for a problem: most polygons have none.
            auto where = [&] { return "POLS polygon " + num(p); };
            // The count is read only when both its bytes lie in the chunk; otherwise n stays 0 and
            // the next test refuses the polygon. A triangle needs 2 + 3 * 2 + 2 = 10 bytes: count,
            // points and surface.
            std::uint32_t n = at + 2 <= c->end ? w_.u16be(at) : 0;
            if (at + 2 > c->end || at + 2 + 2 * std::uint64_t{n} + 2 > c->end) {
                w_.problem(at, where(), "runs past the end of the chunk; its walk stops here");
                break;
            }
            // Told without stopping: the count still says where the next polygon starts.
            if (n > kMaxCorners)
                w_.problem(at, where(),
                           num(n) + " corners; the conversion takes at most " + num(kMaxCorners));
            for (std::uint32_t k = 0; k < n; ++k) {
                std::uint32_t index = w_.u16be(at + 2 + 2 * k);
                // Points count from 0, so with 8 points the last is 7. An index out of range must
                // not reach used_, which has one entry per point.
                if (index >= points_)
                    w_.problem(at + 2 + 2 * k, where(),
                               "point " + num(index) + ", but the file has " + num(points_) +
                                   " points");
                else
                    used_[index] = true;
            }
            at += 2 + 2 * std::uint64_t{n};
            std::uint32_t surface = w_.u16be(at);
            // The number is a signed 16-bit value read as unsigned, so the top bit marks a
            // negative one. 0xFFFD stands for -3 and is shown as 3, which is 0x10000 - 0xFFFD.
            if (surface & 0x8000) {
                // A negative surface number announces detail polygons, counted next; they
                // follow in the same layout.
                w_.problem(at, where(),
                           "surface " + num(0x10000 - surface) +
                               " below zero announces detail polygons, which cannot be converted");
                at += 2;
                // Steps over the count of detail polygons. The loop then takes them like the
                // others, which keeps it in step with the data and means that they enter the
                // totals too.
                if (at + 2 <= c->end) at += 2;
            } else {
                if (surface == 0 || surface > surfaceNames_.size())
                    w_.problem(at, where(),
                               "surface " + num(surface) + ", but SRFS names " +
                                   num(surfaceNames_.size()));
                at += 2;
            }
            // Done for a polygon with problems as well, so that the index in cornerCounts_ remains
            // the polygon's number. UV records use that number from 0, while the messages here
            // count from 1.
            shapes_.add(n);
            cornerCounts_.push_back(n);
        }
        if (cornerCounts_.size() > kMaxModelCount)
            w_.problem(c->at + 4, "POLS chunk",
                       num(cornerCounts_.size()) + " polygons; a .mod holds at most " +
                           num(kMaxModelCount));
        if (c->size == 0)
            w_.problem(c->at, "POLS chunk", kNoPolygon); // a cut chunk has its own problem
    }

    // The reading takes the SURF chunks in order, the first for surface 1.
    void surfaces(const std::vector<Chunk>& chunks) {
        std::uint32_t count = 0;
        std::uint64_t last = lwo::kHeaderSize;
        for (const Chunk& c : chunks) {
            if (c.tag != "SURF") continue;
            // Keeps the place of the latest SURF chunk for the closing problem about too few of
            // them.
            last = c.at;
            // Also moves count on, so from here it is this chunk's number, starting at 1.
            const std::string where = "SURF " + num(++count);
            LwoSurfaceFacts surface;
            surface.number = count;
            surface.described = true;
            std::string text;
            std::optional<std::uint64_t> at = name(c.at + 8, c.end, text);
            if (!at) {
                w_.problem(c.at + 8, where, "the name runs past the end of the chunk");
                // A surface whose name is broken is kept all the same: dropping it would shift
                // each later SURF chunk to the wrong surface in results().
                surfaces_.push_back(surface);
                continue;
            }
            // Pairing goes by order, and the name is only compared: SURF 2 is held against
            // surfaceNames_[1]. The test for too many chunks comes first, as it keeps that index
            // in range.
            if (count > surfaceNames_.size())
                w_.problem(c.at, where,
                           "SRFS names only " + num(surfaceNames_.size()) + " surfaces");
            else if (surfaceNames_[count - 1] != text)
                w_.problem(c.at + 8, where,
                           "describes '" + ShownText(text) + "', but surface " + num(count) +
                               " is '" + ShownText(surfaceNames_[count - 1]) + "'");
            while (*at < c.end) {
                // The head must fit before its tag and size are read. Leaving the loop here or at
                // the size test keeps what earlier sub-chunks told, and the surface is still
                // added.
                if (*at + kSubChunkHead > c.end) {
                    w_.problem(*at, where, "a sub-chunk head runs past the end of the chunk");
                    break;
                }
                std::string tag = w_.tag(*at);
                std::uint32_t size = w_.u16be(*at + 4);
                std::uint64_t data = *at + kSubChunkHead;
                if (data + size > c.end) {
                    w_.problem(*at + 4, where + " " + tag,
                               "size " + num(size) + " runs past the end of the chunk");
                    break;
                }
                if (tag == "COLR" && size == lwo::kColrSize) {
                    surface.colour = Colour{w_.u8(data), w_.u8(data + 1), w_.u8(data + 2)};
                } else if (tag == "FLAG" && size == lwo::kFlagSize) {
                    // The flags and the smoothness come from the same sub-chunk, so either both
                    // are known or neither is.
                    std::uint32_t flags = w_.u16be(data);
                    surface.flags = flags;
                    surface.smooth = (flags & lwo::kFlagsType3) != 0;
                } else if (tag == "COLR" || tag == "FLAG") {
                    // A value of the wrong size is not taken, so unless another sub-chunk supplies
                    // it, the surface is also reported below as having none.
                    w_.problem(*at + 4, where + " " + tag,
                               "size " + num(size) + ", not " +
                                   num(tag == "COLR" ? lwo::kColrSize : lwo::kFlagSize));
                }
                // Data of odd size has a pad byte here too: 3 bytes from offset 50 put the next
                // head at 54.
                at = data + size + size % 2;
            }
            // The reading scans for the two values without regard to the chunk's end.
            for (auto [tag, told] : {std::pair{"COLR", surface.colour.has_value()},
                                     std::pair{"FLAG", surface.flags.has_value()}})
                if (!told)
                    w_.problem(c.at, where,
                               std::string("has no ") + tag +
                                   "; the reading takes the next one it finds");
            surfaces_.push_back(surface);
        }
        // Tells of too few chunks only, and only when there is at least one. Chunks beyond the
        // names have each been reported in the loop.
        if (count > 0 && count < surfaceNames_.size())
            w_.problem(last, "SURF chunks",
                       num(surfaceNames_.size()) + " surfaces, but only " + num(count) +
                           " SURF chunks; the reading ends the program");
    }

    void textureCoordinates(const Chunk* c) {
        if (!c) return;
        uv_ = true;
        std::uint64_t at = c->at + 8;
        for (std::uint32_t r = 1; at < c->end; ++r) {
            auto where = [&] { return "UVCV record " + num(r); };
            // The head holds the polygon's number and the count of points, so it must lie in the
            // chunk as a whole before either is read.
            if (at + lwo::kUVRecordHead > c->end) {
                w_.problem(at, where(), "runs past the end of the chunk; its walk stops here");
                return;
            }
            std::uint32_t poly = w_.u16be(at + 2), m = w_.u16be(at + 6);
            // The number counts from 0 and indexes cornerCounts_ directly: with 12 polygons, 11 is
            // the last. The corners are compared only after this test has shown that the polygon
            // exists.
            if (poly >= cornerCounts_.size())
                w_.problem(at + 2, where(),
                           "polygon " + num(poly) + ", but the file has " +
                               num(cornerCounts_.size()));
            else if (m != cornerCounts_[poly])
                w_.problem(at + 6, where(),
                           num(m) + " points, but polygon " + num(poly) + " has " +
                               num(cornerCounts_[poly]) + " corners");
            // Stands apart from the tests above, since a record can agree with its polygon and
            // still have too many points.
            if (m > kMaxUVPoints)
                w_.problem(at + 6, where(),
                           num(m) + " points; the conversion takes at most " + num(kMaxUVPoints));
            at += lwo::kUVRecordHead;
            // The start of the next record depends on this count, so the walk cannot go on when
            // the points do not fit.
            if (at + std::uint64_t{m} * lwo::kUVPointBytes > c->end) {
                w_.problem(at, where(),
                           "its points run past the end of the chunk; its walk stops here");
                return;
            }
            at += std::uint64_t{m} * lwo::kUVPointBytes;
        }
    }

    // UVIM entry n is the image of surface n; the model keeps its base name.
    void images(const Chunk* c) {
        if (!c) return;
        std::uint64_t at = c->at + 8;
        for (std::uint32_t e = 1; at < c->end; ++e) {
            const std::string where = "UVIM image " + num(e);
            std::string text;
            std::optional<std::uint64_t> next = name(at, c->end, text);
            if (!next) {
                w_.problem(at, where, "the name runs past the end of the chunk");
                return;
            }
            // Asked again because next also covers the zero and any pad byte. It can be read
            // without a test: name() has just found the zero in the same range.
            std::uint64_t length = *w_.terminated(at, c->end);
            if (length > lwo::kMaxImageEntry)
                w_.problem(at, where,
                           num(length) + " characters; the reading takes at most " +
                               num(lwo::kMaxImageEntry));
            // Reported once, at the first image too many; the later ones are still kept in the
            // list.
            if (e == kMaxSurfaces + 1)
                w_.problem(at, where,
                           "more than " + num(kMaxSurfaces) + " images; the reading takes " +
                               num(kMaxSurfaces));
            // The base name, as the reading takes it.
            const std::string base = ImageBaseName(std::string(w_.text(at, length)), "\\");
            // Only the base name has to fit the model, so long folders do not count against this
            // limit.
            if (base.size() > kImageNameBytes)
                w_.problem(at, where,
                           "the name '" + ShownText(base) + "' has " + num(base.size()) +
                               " characters; at most " + num(kImageNameBytes) + " fit");
            // Kept with its folders, as the file has it; the texture search takes the base name by
            // itself. Entries with problems are added too, so that the images stay in step with
            // the surfaces.
            images_.push_back(text);
            at = *next;
        }
    }

    void results() {
        // Reached only after a header of full length. LwoText and Describe go no further than the
        // file's own line or keys without it.
        facts_.header = true;
        facts_.points = points_;
        facts_.shapes = shapes_;
        // The SRFS names decide how many surfaces there are: SURF chunks and images beyond them do
        // not enter the facts. With 3 names, 2 SURF chunks and 4 images, the third surface gets
        // only its number, name and image, and the fourth image is left out.
        for (std::size_t s = 0; s < surfaceNames_.size(); ++s) {
            LwoSurfaceFacts surface;
            if (s < surfaces_.size())
                surface = std::move(surfaces_[s]);
            else
                surface.number = s + 1;
            // The name comes from SRFS, even when the SURF chunk in the same place gives another.
            surface.name = surfaceNames_[s];
            if (s < images_.size()) surface.image = images_[s];
            facts_.surfaces.push_back(std::move(surface));
        }
        facts_.textureCoordinates = uv_;
        std::vector<LoosePoint>& unused = facts_.unusedPoints;
        // Needs the marks that polygons() left; without a POLS chunk, each point counts as unused.
        // The points are numbered from 0.
        for (std::size_t i = 0; i < points_; ++i)
            if (!used_[i]) unused.push_back({i, point(i)});
        // The position is the chunk's size field, 4 bytes before its first point. Without a PNTS
        // chunk there are no points and so no unused ones, and pointsAt_, then still 0, is not
        // used.
        if (unused.size() > kMaxTagPoints)
            w_.problem(pointsAt_ - 4, "PNTS chunk",
                       num(unused.size()) + " points that no polygon uses; a .mod holds at most " +
                           num(kMaxTagPoints));
    }
};

} // namespace

Examined<LwoFacts> ExamineLwo(const std::string& name, std::span<const std::uint8_t> bytes,
                              const ExamineOptions& options) {
    // The walk has to finish first, since the texture search works from the images that it gave
    // the surfaces.
    Examined<LwoFacts> found = LwoWalk(name, bytes).run();
    // The reading names a texture by the image's base name, its folders Windows'.
    found.facts.textureSearch =
        FindImageTextures(name, options, found.facts.surfaces,
                          [](const std::string& image) { return ImageBaseName(image, "\\"); });
    return found;
}

std::string LwoText(const LwoFacts& f) {
    std::string s =
        "File: " + ShownText(f.file) + ", a LightWave object of " + num(f.size) + " bytes\n";
    // Nothing was measured without a header, so the counts below would only be misleading zeros.
    if (!f.header) return s;
    s += SpaceText(Space::LightWave);
    s += "Points: " + num(f.points) + "\n";
    s += "Polygons: " + num(f.shapes.polygons) + " " + ShapesText(f.shapes) + "\n";
    s += "Surfaces: " + num(f.surfaces.size()) + "\n";
    for (const LwoSurfaceFacts& surface : f.surfaces) {
        s += "  " + num(surface.number) + ": " + ShownText(surface.name);
        // Tells two cases apart: a surface with a SURF chunk but no usable value says none, while
        // one without a SURF chunk says nothing of colour or flags.
        if (surface.described) {
            s += ", colour " + (surface.colour ? ColourText(*surface.colour) : "none");
            s += ", flags " + (surface.flags ? num(*surface.flags) : "none");
            if (surface.smooth) s += *surface.smooth ? " (smooth)" : " (flat)";
        }
        if (surface.image) s += ", image " + ShownText(*surface.image);
        s += "\n";
        s += TextureText(surface.files, f.textureSearch);
    }
    s += "Texture coordinates: " + std::string(YesNo(f.textureCoordinates)) + "\n";
    return s + UnusedPointsText(f.unusedPoints);
}

std::string LwoFacts::Text() const {
    return LwoText(*this);
}

void LwoFacts::Describe(FactsWriter& out) const {
    out.BeginObject();
    DescribeFile(out, file, "lwo", size);
    // Only the middle part depends on the header; the object is closed in either case, so the
    // output stays well formed.
    if (header) {
        DescribeSpace(out, Space::LightWave);
        out.Key("points");
        out.Unsigned(points);
        DescribeShapes(out, shapes);
        out.Key("surfaces");
        out.BeginArray();
        for (const LwoSurfaceFacts& s : surfaces) {
            out.BeginObject();
            out.Key("number");
            out.Unsigned(s.number);
            out.Key("name");
            out.String(s.name);
            // A key must be followed by a value, so a described surface that lacks one gets null.
            // Without a SURF chunk the three keys are left out altogether.
            if (s.described) {
                out.Key("colour");
                s.colour ? DescribeColour(out, *s.colour) : out.Null();
                out.Key("flags");
                s.flags ? out.Unsigned(*s.flags) : out.Null();
                out.Key("smooth");
                s.smooth ? out.Bool(*s.smooth) : out.Null();
            }
            if (s.image) {
                out.Key("image");
                out.String(*s.image);
            }
            if (s.files) DescribeTexture(out, *s.files);
            out.EndObject();
        }
        out.EndArray();
        DescribeTextureSearch(out, textureSearch);
        out.Key("textureCoordinates");
        out.Bool(textureCoordinates);
        out.Key("unusedPoints");
        DescribeUnused(out, unusedPoints);
    }
    out.EndObject();
}

// A surface that no SURF chunk describes has the colour a new object gives it.
std::vector<Colour> LwoFacts::Colours() const {
    constexpr Colour kUndescribed{0x33, 0x66, 0xE5};
    std::vector<Colour> colours;
    // One colour for each surface, in order, so entry k is that of surface k + 1. The default also
    // serves a surface whose SURF chunk gave no usable COLR.
    for (const LwoSurfaceFacts& s : surfaces)
        colours.push_back(s.colour.value_or(kUndescribed));
    return colours;
}

} // namespace kw::examine

// Walking a model file: the header, then the sections one after another by their sizes,
// each checked against the bytes present and against the others (references into the
// string pool, material numbers, point indices, the mesh count).
#include "modfile/examine.h"

#include "fileio/text.h"
#include "model/walker.h"
#include "modfile/modfile.h"
#include "modfile/modformat.h"
#include "modfile/tagname.h"
#include "texture/texture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace kw::examine {

namespace {

// Types from 1 up to this one are known; materials() reports the others.
constexpr std::uint32_t kMaxMaterialType = 5;
constexpr std::uint32_t kRadiusOffset = 12; // in the header
// A tagged point further from the first mesh's bounding box than this many times the box's
// largest extent is warned of: a hardpoint a hull's length off the hull is likely a slip of
// a coordinate (a sign, a decimal point), where one just off the hull is placed there.
constexpr float kFarFromHull = 1.0f;
// A file of many broken tags would otherwise hold a warning per tag in memory.
constexpr std::size_t kMaxRuleWarnings = 10000;

// How far p lies outside the box of b; 0 inside it.
double outside(const Bounds& b, const Vertex& p) {
    // At most one of the two differences is positive, so the maximum is the distance past the
    // nearer face, or 0 between the faces. For low -1, high 2 and v 5 it takes the largest of 0,
    // -6 and 3, which is 3.
    auto axis = [](float low, float high, float v) {
        return std::max({0.0, double{low} - v, double{v} - high});
    };
    // Together the three excesses give the straight distance to the nearest point of the box: 3
    // off in x and 4 off in y make 5.
    const double dx = axis(b.min.x, b.max.x, p.x), dy = axis(b.min.y, b.max.y, p.y),
                 dz = axis(b.min.z, b.max.z, p.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

using Section = Block;

// One walk over one file. header() must succeed before walkSections() lists the sections, and
// sectionFacts() then reads them into facts_. Breaks in the format go to w_ as problems, while
// warnings_, textureWarnings_ and rules_ each keep their own list. run() moves the results out, so
// an instance serves one run.
class ModWalk {
  public:
    ModWalk(const std::string& name, Bytes bytes, const ExamineOptions& options)
        : w_(bytes), textures_(name, options) {
        // Set before the walk, so that the name, the size and the texture search are told even of
        // a file that header() gives up on.
        facts_.file = name;
        facts_.size = bytes.size();
        facts_.textureSearch = textures_.Search();
    }

    Examined<ModFacts> run() {
        if (header()) {
            std::vector<Section> sections = walkSections();
            sectionFacts(sections);
        }
        // rule() only counts the warnings past its limit. One closing finding stands for them,
        // with their number in its text and in its count.
        if (unlistedRules_ > 0)
            rules_.push_back(Finding(Severity::Warning, kNoByte, "the game's rules",
                                     num(unlistedRules_) + " more warnings, not listed", {},
                                     static_cast<std::size_t>(unlistedRules_)));
        return {std::move(facts_), w_.problems(), std::move(warnings_), std::move(textureWarnings_),
                std::move(rules_)};
    }

  private:
    Walker w_;
    ModFacts facts_;
    std::vector<Diagnostic> warnings_, textureWarnings_, rules_;
    TextureFinder textures_;
    std::set<std::string> namesSeen_; // the texture names whose length was weighed
    // The string pool, once STRS is read.
    bool havePool_ = false;
    // Offset in the file of the pool's first byte, after the section head. String references count
    // from here.
    std::uint64_t poolAt_ = 0;
    // The pool's bytes present, without padding; fewer than the section's size says when the file
    // ends early.
    std::uint32_t poolLength_ = 0;
    std::uint32_t paddedLength_ = 0; // with the zero padding present after it
    // Whole records read by materials(). mesh() weighs each polygon's material number against it,
    // so MATS has to be read before the meshes.
    std::uint32_t materials_ = 0;
    std::uint64_t matsAt_ = 0; // the MATS section's, when there is one
    std::uint64_t unlistedRules_ = 0;

    // A 16-bit value in a 4-byte slot; the slot's upper half must be zero. where is the
    // item's name, or what makes it when a problem needs it.
    template <class Name>
    std::uint32_t slot(std::uint64_t at, const Name& where, const char* what) {
        // A filled upper half is reported but does not stop the walk, which goes on with the lower
        // half. The bytes 05 00 01 00 are reported as 65541 and return 5. All four bytes must be
        // present, which the callers check first.
        if (w_.u16le(at + 2) != 0)
            w_.problem(at + 2, nameOf(where),
                       std::string(what) + " slot holds " + num(w_.u32le(at)) +
                           ", beyond the 16 bits readers take");
        return w_.u16le(at);
    }
    // slot() takes a finished string or a callable that makes one. The callable runs only when a
    // problem is written, so a mesh without problems builds no name for its polygons and corners.
    static std::string nameOf(const std::string& name) { return name; }
    template <class Make> static std::string nameOf(const Make& make) { return make(); }

    // The first record of a section of records of one size, which its size must be a
    // multiple of.
    std::uint64_t records(const Section& s, std::uint32_t record) {
        // A remainder is reported at the size field but does not stop the reading: the callers
        // loop over whole records and leave the rest. With records of 16 bytes, a size of 40 is
        // reported and two records are read.
        if (s.size % record != 0)
            w_.problem(s.at + 4, s.tag + " section",
                       "size " + num(s.size) + " is not a multiple of " + num(record));
        return s.at + mod::kSectionHead;
    }

    bool header() {
        // The reads of Walker check no bounds themselves, so this one test has to cover each
        // header field read below and later in sectionFacts() and gameRules().
        if (!w_.has(0, mod::kHeaderSize)) {
            w_.problem(0, "MDLS header",
                       "the file has " + num(w_.size()) + " bytes, too few for the " +
                           num(mod::kHeaderSize) + "-byte header; the walk stops here");
            return false;
        }
        // Neither a wrong tag here nor a wrong total size below ends the walk; the sections are
        // found from the header's fixed size alone.
        if (w_.tag(0) != "MDLS")
            w_.problem(0, "MDLS header", "begins with '" + w_.tag(0) + "', not MDLS");
        std::uint32_t total = w_.u32le(mod::kTotalSizeOffset);
        if (total != w_.size() - mod::kTotalSizeExcludes)
            w_.problem(mod::kTotalSizeOffset, "MDLS header",
                       "total size " + num(total) + ", but " +
                           num(w_.size() - mod::kTotalSizeExcludes) + " bytes follow it");
        facts_.header = true;
        facts_.radius = w_.f32le(kRadiusOffset);
        facts_.meshCount = w_.u8(mod::kMeshCountOffset); // the byte readers take
        return true;
    }

    // The sections in file order, by their sizes; the walk stops where a size leaves the file.
    std::vector<Section> walkSections() {
        std::vector<Section> sections;
        std::uint64_t at = mod::kHeaderSize;
        while (at < w_.size()) {
            if (!w_.has(at, mod::kSectionHead)) {
                w_.problem(at, "section head",
                           num(w_.left(at)) + " bytes remain, too few for a tag and a size");
                break;
            }
            // The end stays 0 until the bytes present are known, just below.
            Section s{w_.tag(at), at, w_.u32le(at + 4), 0};
            std::uint64_t present = w_.left(at + mod::kSectionHead);
            // The end never passes the end of the file: a size of 100 with 60 bytes left gives an
            // end after those 60. The readers of the sections test against end, not size, and so
            // stay within the bytes.
            s.end = at + mod::kSectionHead + std::min<std::uint64_t>(s.size, present);
            // Listed before the size is weighed, so that a last section cut short is still read as
            // far as it goes.
            sections.push_back(s);
            if (s.size > present) {
                w_.problem(at + 4, s.tag + " section",
                           "size " + num(s.size) + ", but only " + num(present) +
                               " bytes follow; the walk stops at the end of the file");
                break;
            }
            // Each turn moves on by at least a section head, so a size of 0 cannot hold the loop
            // in place.
            at = s.end;
            if (s.tag == "STRS") {
                // The pool is padded to a multiple of four; the size leaves the padding out.
                std::uint32_t padding = mod::PoolPadding(s.size);
                // at moves along with k and stays on the first byte that is not zero. Where the
                // padding was left out, that byte begins the next section's tag, so the lack is
                // reported once and the next section is still found.
                for (std::uint32_t k = 0; k < padding; ++k, ++at) {
                    if (!w_.has(at, 1)) {
                        w_.problem(at, "STRS section", "the file ends inside the pool's padding");
                        break;
                    }
                    if (w_.u8(at) != 0) {
                        w_.problem(at, "STRS section",
                                   "padding byte " + num(w_.u8(at)) + ", not 0");
                        break;
                    }
                }
            } else if (s.tag != "MATS" && s.tag != "PNTS" && s.tag != "MOD0") {
                w_.problem(s.at, "section", "unknown tag '" + s.tag + "', passed over by its size");
            }
        }
        return sections;
    }

    // The pointer leads into sections, which must stay unchanged while it is used. Null means that
    // the file has no such section; it is reported here, at the place where the first section
    // would stand, and the callers accept it without another problem.
    const Section* first(const std::vector<Section>& sections, const char* tag) {
        const Section* found = nullptr;
        for (const Section& s : sections) {
            if (s.tag != tag) continue;
            if (found)
                w_.problem(s.at, std::string(tag) + " section",
                           std::string("a second ") + tag + " section; readers take the first");
            else
                found = &s;
        }
        if (!found)
            w_.problem(mod::kHeaderSize, std::string(tag) + " section", "the file has none");
        return found;
    }

    // The order of the calls matters, while the order of the sections in the file does not.
    // materials() and tagged() look names up in the pool that pool() sets, mesh() needs the count
    // that materials() leaves, and gameRules() needs the first mesh and the radius.
    void sectionFacts(const std::vector<Section>& sections) {
        pool(first(sections, "STRS"));
        materials(first(sections, "MATS"));
        const Section* points = first(sections, "PNTS");
        tagged(points);
        std::uint32_t count = 0;
        for (const Section& s : sections)
            if (s.tag == "MOD0") facts_.meshes.push_back(mesh(s, ++count));
        // A count of 2 over one section is a problem, 1 over three sections is a warning, and 0
        // over none is neither.
        std::uint32_t declared = w_.u8(mod::kMeshCountOffset);
        const std::string held =
            "mesh count " + num(declared) + ", but the file holds " + num(count) + " MOD0 sections";
        // The game reads the first mesh-count meshes: more MOD0 sections are passed over, as
        // the menu's import leaves them (it records one mesh); fewer, or none read, is an error.
        if (declared > count || (declared == 0 && count > 0))
            w_.problem(mod::kMeshCountOffset, "MDLS header", held);
        else if (declared < count)
            warnings_.push_back(Finding(Severity::Warning, mod::kMeshCountOffset, "MDLS header",
                                        held + "; the game reads the first " + num(declared)));
        gameRules(points);
    }

    // Every error is kept: there are few of them, where each tag may bring a warning.
    void rule(Severity severity, std::uint64_t at, std::string where, std::string what) {
        // The limit is weighed against all of rules_, errors included. A warning past it only
        // raises the counter that run() tells at the end.
        if (severity == Severity::Warning && rules_.size() >= kMaxRuleWarnings)
            ++unlistedRules_;
        else
            rules_.push_back(Finding(severity, at, std::move(where), std::move(what)));
    }

    // The game's rules that need the whole file walked: its counts, the header's radius
    // against the first mesh, the tagged points of PNTS against the first mesh's bounds.
    void gameRules(const Section* points) {
        // What is found here goes through rule() and not to w_: a file can be well formed
        // throughout and still go beyond what the game takes.
        const std::uint32_t declared = w_.u8(mod::kMeshCountOffset);
        if (declared > mod::kMaxMeshes)
            rule(Severity::Error, mod::kMeshCountOffset, "MDLS header",
                 "mesh count " + num(declared) + "; the game reads at most " +
                     num(mod::kMaxMeshes) + " meshes");
        // More than 0 materials means that a MATS section was read, so matsAt_ is a real offset
        // here. The finding points at the section's size field, four bytes on.
        if (materials_ > static_cast<std::uint32_t>(kMaxSurfaces))
            rule(Severity::Error, matsAt_ + 4, "MATS section",
                 num(materials_) + " materials; the game reads at most " + num(kMaxSurfaces));
        const float radius = facts_.radius;
        const std::string said = "radius " + Decimal(radius);
        // Written as a negated range so that a radius that is not a number fails it too; testing
        // for below the least or above the most would let it through. The comparison with mesh 1
        // follows only for a radius in range, so the radius brings one warning at most.
        if (!(radius >= mod::kMinRadius && radius <= mod::kMaxRadius))
            rule(Severity::Warning, kRadiusOffset, "MDLS header",
                 said + " lies outside " + Decimal(mod::kMinRadius) + " to " +
                     Decimal(mod::kMaxRadius) + ", the radii a new model takes");
        else if (!facts_.meshes.empty() && radius < facts_.meshes[0].sphere)
            rule(Severity::Warning, kRadiusOffset, "MDLS header",
                 said + " is smaller than mesh 1's bounding sphere, of radius " +
                     Decimal(facts_.meshes[0].sphere) +
                     " around the origin; the game's sphere should hold the ship");
        // A first mesh without a finite point gives no box to measure from, so the tagged points
        // are not weighed at all.
        if (!points || facts_.meshes.empty() || !facts_.meshes[0].bounds.any) return;
        const Bounds& hull = facts_.meshes[0].bounds;
        const float extent =
            std::max({hull.max.x - hull.min.x, hull.max.y - hull.min.y, hull.max.z - hull.min.z});
        // The limit grows with the hull. A box of 10 by 4 by 2 has an extent of 10, so a point 8
        // outside it passes and one 12 outside is warned of.
        const double limit = double{kFarFromHull} * extent;
        // The records again, as tagged() read them; its problems were said there.
        std::uint64_t at = points->at + mod::kSectionHead;
        // k runs as it does in tagged(), so that both give a point the same number in their
        // messages.
        for (std::uint32_t k = 1; at + mod::kTagPointRecord <= points->end;
             ++k, at += mod::kTagPointRecord) {
            // PNTS holds z negated from the meshes' space.
            const double off = outside(hull, {w_.f32le(at), w_.f32le(at + 4), -w_.f32le(at + 8)});
            if (off <= limit) continue; // a coordinate that is not a number is far too
            const std::uint32_t ref = w_.u16le(at + 12);
            // The test that reference() makes, without its report, since tagged() has already
            // named a bad reference as a problem. It is needed because string() answers a
            // reference past the pool with empty text, which would read here as a name.
            const bool named =
                ref != 0 && havePool_ &&
                mod::PoolReferenceFits(ref, poolLength_, paddedLength_ - poolLength_);
            rule(Severity::Warning, at, "PNTS point " + num(k),
                 (named ? "the name " + ShownText(string(ref)) : std::string("the point")) +
                     " lies " + Decimal(static_cast<float>(off)) +
                     " outside mesh 1's bounds, further than their largest extent of " +
                     Decimal(extent) + "; a tag so far off the hull is likely misplaced");
        }
    }

    std::string string(std::uint32_t ref) {
        if (ref >= poolLength_) return ""; // the padding's zero bytes
        // A string that the pool's end cuts off is taken as far as it goes: in a pool of 10 bytes,
        // a reference of 6 with no zero byte after it gives the last four.
        std::optional<std::uint64_t> length = w_.terminated(poolAt_ + ref, poolAt_ + poolLength_);
        return std::string(w_.text(poolAt_ + ref, length.value_or(poolLength_ - ref)));
    }

    // A reference must land inside the pool, or in its padding, by the rule every export
    // of a mesh applies.
    bool reference(std::uint64_t at, const std::string& where, std::uint32_t ref) {
        // Without a STRS section each reference fails here, and the message then speaks of a pool
        // of 0 bytes. The last argument is the number of padding bytes found after the pool.
        if (havePool_ && mod::PoolReferenceFits(ref, poolLength_, paddedLength_ - poolLength_))
            return true;
        w_.problem(at, where,
                   "string reference " + num(ref) + " lies outside the pool of " +
                       num(poolLength_) + " bytes");
        return false;
    }

    void pool(const Section* s) {
        if (s) {
            havePool_ = true;
            poolAt_ = s->at + mod::kSectionHead;
            // The end is already clamped to the file, so this is the length present, and it fits
            // 32 bits because it is at most the section's size field.
            poolLength_ = static_cast<std::uint32_t>(s->end - poolAt_);
            paddedLength_ = poolLength_;
            // Takes in only zero bytes, and only up to the next aligned length. With an alignment
            // of 4, a pool of 10 bytes followed by two zero bytes gives 12; followed by one zero
            // byte and then another value, it gives 11.
            while (paddedLength_ % mod::kPoolAlign != 0 && w_.has(poolAt_ + paddedLength_, 1) &&
                   w_.u8(poolAt_ + paddedLength_) == 0)
                ++paddedLength_;
            // The length is tested first, since an empty pool at the end of the file has no first
            // byte to read.
            if (poolLength_ == 0 || w_.u8(poolAt_) != 0)
                w_.problem(poolAt_, "STRS pool",
                           "does not begin with the empty string (a zero byte)");
            else if (w_.u8(poolAt_ + poolLength_ - 1) != 0)
                w_.problem(poolAt_ + poolLength_ - 1, "STRS pool",
                           "the last string has no terminator");
            // Starts after the empty string at 0 and steps over each string and its zero byte. The
            // pool 00 41 42 00 43 00 gives "AB" at 1 and "C" at 4. Further zero bytes have a
            // length of 0 and are passed over without an entry.
            std::uint32_t at = 1;
            while (at < poolLength_) {
                std::optional<std::uint64_t> length =
                    w_.terminated(poolAt_ + at, poolAt_ + poolLength_);
                std::uint32_t n = static_cast<std::uint32_t>(length.value_or(poolLength_ - at));
                if (n > 0) facts_.strings.push_back({at, std::string(w_.text(poolAt_ + at, n))});
                at += n + 1;
            }
        }
    }

    void materials(const Section* s) {
        if (s) {
            matsAt_ = s->at;
            std::uint64_t at = records(*s, mod::kMaterialRecord);
            for (std::uint32_t m = 1; at + mod::kMaterialRecord <= s->end;
                 ++m, at += mod::kMaterialRecord) {
                std::string where = "MATS material " + num(m);
                std::uint32_t type = w_.u32le(at); // MOD to LWO takes the whole four bytes
                // Read for every type, so that the slot's upper half is checked even where the
                // reference itself is not followed.
                std::uint32_t ref = slot(at + 24, where, "texture reference");
                ModMaterialFacts material;
                material.number = m;
                material.type = type;
                // Types 2 and 4 have no texture: their reference is a placeholder.
                bool known = type >= 1 && type <= kMaxMaterialType;
                bool untextured = type == 2 || type == 4;
                if (!known) w_.problem(at, where, "unknown material type " + num(type));
                // An unset value means not known, which ModText and Describe tell apart from
                // false. Type 2 is smooth and untextured, 3 smooth and textured, 4 flat and
                // untextured, 5 flat and textured. Type 1 is flat with textured left unset, and an
                // unknown type leaves both unset.
                if (known) material.smooth = type == 2 || type == 3;
                if (known && type != 1) material.textured = !untextured;
                material.colour = {w_.u8(at + 4), w_.u8(at + 5), w_.u8(at + 6)};
                // An unknown type does not count as untextured, so its reference is checked and
                // followed as well. The texture stays unset when the reference fails, and then no
                // files are looked for.
                if (!untextured && reference(at + 24, where, ref)) material.texture = string(ref);
                if (material.texture && !material.texture->empty() && textures_.Looking())
                    material.files = files(*material.texture, at + 24, where);
                facts_.materials.push_back(std::move(material));
                ++materials_;
            }
        }
    }

    // A material's texture files, and a warning the first time its name is longer than the
    // game takes, for itself or for the self-illumination map found beside it.
    TextureFacts files(const std::string& name, std::uint64_t at, const std::string& where) {
        TextureFacts found = textures_.Find(name, at, where, textureWarnings_);
        // The search above runs for each material, as each one needs its own facts. The length is
        // weighed once a name: insert() gives false for a name seen before, so two materials that
        // share a texture bring one warning.
        if (!namesSeen_.insert(name).second) return found;
        const std::string said =
            "texture name " + ShownText(name) + " has " + num(name.size()) + " characters; ";
        // The map's name is one character longer than the texture's. With a limit of 8, nine
        // characters are too many in any case, eight are too many only when a self-illumination
        // map was found, and seven leave room for both.
        if (name.size() > kImageNameBytes)
            textureWarnings_.push_back(
                Finding(Severity::Warning, at, where,
                        said + "the game takes at most " + num(kImageNameBytes)));
        else if (name.size() == kImageNameBytes && found.glow)
            textureWarnings_.push_back(
                Finding(Severity::Warning, at, where,
                        said + "its self-illumination map's " + ShownText(texture::GlowName(name)) +
                            " has " + num(name.size() + 1) + ", and the game takes at most " +
                            num(kImageNameBytes)));
        return found;
    }

    // What a point's name says it is: the dialogue's names have fixed forms. The list it
    // belongs to, where point is named.
    std::vector<ModTaggedPoint>& classify(std::uint32_t ref, ModTaggedPoint& point) {
        ModTaggedPoints& lists = facts_.taggedPoints;
        // Reference 0 stands for no name. The point's name stays unset, by which tagged() knows to
        // pass over the checks of names. Any other reference must have passed reference() before
        // it comes here.
        if (ref == 0) return lists.unnamed;
        const std::string name = string(ref);
        point.name = name;
        // A pivot's name is twelve bytes, a short designation filled with zero bytes that
        // hide the rest from the reading to the first zero.
        std::optional<std::string_view> pivot;
        // Taken from the pool's bytes directly, as string() ends at the first zero byte and would
        // lose what stands behind it. The length is cut at the pool's end, so a pivot named last
        // in the pool reads nothing beyond it.
        if (ref < poolLength_)
            pivot = PooledPivotName(w_.text(
                poolAt_ + ref, std::min<std::uint64_t>(kPivotNameBytes + 1, poolLength_ - ref)));
        // The full pivot name is parsed where there is one, while point.name keeps the text up to
        // the first zero byte.
        const TagName tag = ParseTagName(pivot.value_or(name));
        point.number = tag.number;
        switch (tag.kind) {
        case TagKind::Pivot:
            point.designation = tag.designation;
            return lists.pivots;
        case TagKind::Hardpoint:
            return lists.hardpoints;
        case TagKind::Damage:
            point.quadrant = tag.quadrant;
            return lists.damagePoints;
        case TagKind::Other:
            break;
        }
        return lists.others;
    }

    void tagged(const Section* s) {
        std::map<std::string, std::uint32_t> pointOfName;
        int perQuadrant[kShieldQuadrants] = {};
        if (s) {
            std::uint64_t at = records(*s, mod::kTagPointRecord);
            for (std::uint32_t k = 1; at + mod::kTagPointRecord <= s->end;
                 ++k, at += mod::kTagPointRecord) {
                std::string where = "PNTS point " + num(k);
                ModTaggedPoint point;
                point.position = {w_.f32le(at), w_.f32le(at + 4), w_.f32le(at + 8)};
                std::uint32_t ref = slot(at + 12, where, "name reference");
                // A reference that fails is reported by reference(), and its point goes to the
                // unnamed ones instead of being dropped, so each whole record of PNTS yields one
                // point. The reference is held because the checks below ask which list was chosen
                // and the point is added to it last.
                std::vector<ModTaggedPoint>& list = ref == 0 || reference(at + 12, where, ref)
                                                        ? classify(ref, point)
                                                        : facts_.taggedPoints.unnamed;
                if (point.name) {
                    // The menu names points as it is told, twice over if need be.
                    const std::string& name = *point.name;
                    // try_emplace() keeps the entry that is there, so a third point of one name is
                    // reported against the first and not the second.
                    auto [first, fresh] = pointOfName.try_emplace(name, k);
                    // Comparing the lists' addresses tells which kind classify() found without
                    // parsing the name again.
                    const bool hardpoint = &list == &facts_.taggedPoints.hardpoints;
                    if (!fresh)
                        warnings_.push_back(Finding(
                            Severity::Warning, at + 12, where,
                            "the name " + ShownText(name) + " is also that of PNTS point " +
                                num(first->second) +
                                (hardpoint ? "; the game takes each hardpoint number once" : "")));
                    // Only a name that fits none of the known forms is weighed for a fault; an
                    // empty answer means that there is nothing to say.
                    if (&list == &facts_.taggedPoints.others)
                        if (const std::string fault = TagNameFault(name); !fault.empty())
                            rule(Severity::Warning, at + 12, where,
                                 "the name " + ShownText(name) + " " + fault);
                    // The count rises only for damage points, since && stops before it for the
                    // other lists. Testing for equality brings one warning a quadrant, at the
                    // first point over the limit. The quadrant serves as an index less one, so it
                    // has to lie between 1 and kShieldQuadrants.
                    if (&list == &facts_.taggedPoints.damagePoints &&
                        ++perQuadrant[point.quadrant - 1] == kDamagePointsPerQuadrant + 1)
                        rule(Severity::Warning, at + 12, where,
                             "the name " + ShownText(name) + " is damage point " +
                                 num(kDamagePointsPerQuadrant + 1) + " of shield quadrant " +
                                 name.substr(0, 1) + "; the game takes at most " +
                                 num(kDamagePointsPerQuadrant) + " a quadrant");
                }
                // Done last, because name above refers into point until here.
                list.push_back(std::move(point));
            }
        }
    }

    // Reads one MOD0 section strictly forward: the two counts, the VTXS head, the points, then
    // each POLY with its corners. A break in the structure ends the reading of this section, while
    // a wrong value is reported and passed. The position moves on by the counts and not by the
    // inner size fields, so a wrong VTXS or POLY size alone does not lead it astray.
    ModMeshFacts mesh(const Section& s, std::uint32_t number) {
        const std::string where = "MOD0 " + num(number);
        ModMeshFacts facts;
        Shapes& shapes = facts.shapes;
        Bounds& bounds = facts.bounds;
        std::uint32_t nPoints = 0;
        double farthest = 0; // the largest square of a finite point's distance from the origin
        // Each way out goes through here, so that a mesh whose walk stopped early still has its
        // point count and sphere. The count is the one the section states, even where fewer points
        // could be read.
        auto finish = [&]() {
            facts.points = nPoints;
            facts.sphere = static_cast<float>(std::sqrt(farthest));
            return facts;
        };
        std::uint64_t at = s.at + mod::kSectionHead;
        // One test for both counts and the VTXS head, which are then read without another.
        if (at + mod::kMod0CountsBytes + mod::kSectionHead > s.end) {
            w_.problem(at, where,
                       "the section ends before its counts and VTXS head; its walk stops here");
            return finish();
        }
        nPoints = slot(at, where, "point count");
        std::uint32_t nPolys = slot(at + 4, where, "polygon count");
        at += mod::kMod0CountsBytes;
        if (w_.tag(at) != "VTXS") {
            w_.problem(at, where,
                       "'" + w_.tag(at) + "' where the VTXS section belongs; its walk stops here");
            return finish();
        }
        std::uint32_t vtxsSize = w_.u32le(at + 4);
        if (vtxsSize != std::uint64_t{nPoints} * mod::kPointBytes)
            w_.problem(at + 4, where + " VTXS",
                       "size " + num(vtxsSize) + ", but " + num(nPoints) + " points take " +
                           num(std::uint64_t{nPoints} * mod::kPointBytes) + " bytes");
        at += mod::kSectionHead;
        for (std::uint32_t i = 0; i < nPoints; ++i, at += mod::kPointBytes) {
            // Tested for each point, so a count of 60000 in a section with room for 100 stops at
            // point 100. Points are numbered from 0, as the corners refer to them, while polygons
            // and corners are numbered from 1 in the messages.
            if (at + mod::kPointBytes > s.end) {
                w_.problem(at, where + " VTXS",
                           "point " + num(i) +
                               " runs past the end of the section; its walk stops here");
                return finish();
            }
            float x = w_.f32le(at), y = w_.f32le(at + 4), z = w_.f32le(at + 8);
            // Such a point is kept out of the bounds and the sphere, as one infinite coordinate
            // would make both useless. It keeps its number, so corners may still refer to it.
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                w_.problem(at, where + " VTXS",
                           "point " + num(i) + " has a coordinate that is not a finite number");
            else {
                bounds.add({x, y, z});
                // The products are made in double, because the square of a float coordinate above
                // about 1.8e19 would overflow a float. The root is taken once, in finish().
                farthest = std::max(farthest, double{x} * x + double{y} * y + double{z} * z);
            }
        }
        for (std::uint32_t p = 1; p <= nPolys; ++p) {
            // Named only for a problem: most polygons and corners have none.
            auto poly = [&] { return where + " POLY " + num(p); };
            // Covers the head, the corner count and the material; the corners are tested one by
            // one below.
            if (at + mod::kSectionHead + mod::kPolyFixedBytes > s.end) {
                w_.problem(at, poly(),
                           "the section ends before this polygon's head; its walk stops here");
                return finish();
            }
            // Compares the bytes as they stand, which spares the string that tag() would build for
            // each polygon.
            if (w_.text(at, 4) != "POLY") {
                w_.problem(at, poly(),
                           "'" + w_.tag(at) + "' where this POLY belongs; its walk stops here");
                return finish();
            }
            std::uint32_t size = w_.u32le(at + 4);
            std::uint32_t corners = slot(at + 8, poly, "corner count");
            std::uint32_t material = slot(at + 12, poly, "material");
            // The size leaves out the POLY head itself and counts the fixed part and one record a
            // corner. The walk goes on by the corner count whichever of the two is wrong.
            if (size != mod::kPolyFixedBytes + std::uint64_t{corners} * mod::kCornerRecord)
                w_.problem(
                    at + 4, poly(),
                    "size " + num(size) + ", but " + num(corners) + " corners take " +
                        num(mod::kPolyFixedBytes + std::uint64_t{corners} * mod::kCornerRecord) +
                        " bytes");
            // Polygons number the materials from 0, where the messages about MATS count from 1:
            // material 0 here is MATS material 1. Without a material each polygon is reported.
            if (material >= materials_)
                w_.problem(at + 12, poly(),
                           "material " + num(material) + ", but MATS holds " + num(materials_));
            // Counted before its corners are read, so a polygon that is cut off among them is
            // still part of the shapes.
            shapes.add(corners);
            at += mod::kFirstCornerOffset;
            for (std::uint32_t c = 1; c <= corners; ++c, at += mod::kCornerRecord) {
                if (at + mod::kCornerRecord > s.end) {
                    w_.problem(at, poly(),
                               "corner " + num(c) +
                                   " runs past the end of the section; its walk stops here");
                    return finish();
                }
                auto corner = [&] { return poly() + " corner " + num(c); };
                std::uint32_t index = slot(at, corner, "point index");
                // The stated count is also the number of points passed by now, since a VTXS
                // section that ran short has already ended the walk.
                if (index >= nPoints)
                    w_.problem(at, corner(),
                               "point " + num(index) + ", but the mesh has " + num(nPoints) +
                                   " points");
            }
        }
        // Comes only after every stated polygon was walked to its last corner, so whatever remains
        // belongs to none of them.
        if (at < s.end)
            w_.problem(at, where,
                       num(s.end - at) + " bytes after the last of its " + num(nPolys) +
                           " polygons");
        return finish();
    }
};

const char* materialWords(const ModMaterialFacts& m) {
    // Asks whether smooth is unset, not whether it is false; the same holds for textured below.
    // Type 1, whose textured is unset, is described by its shading alone.
    if (!m.smooth) return "unknown type";
    if (!m.textured) return *m.smooth ? "smooth" : "flat";
    if (*m.smooth) return *m.textured ? "smooth, textured" : "smooth, untextured";
    return *m.textured ? "flat, textured" : "flat, untextured";
}

// PNTS holds z negated: info gives a tagged point in the meshes' space, as their bounds are.
Vertex inMeshSpace(const Vertex& p) {
    // The facts keep each position as the file holds it, and the text, the written facts and
    // TaggedPoints() turn it on the way out. Turning it earlier as well would bring z back to the
    // file's sign.
    return {p.x, p.y, -p.z};
}

// Ends the line itself, so callers add nothing after it.
std::string at(const ModTaggedPoint& p) {
    return ShownText(p.name.value_or("")) + " at " + PositionText(inMeshSpace(p.position)) + "\n";
}

} // namespace

Examined<ModFacts> ExamineMod(const std::string& name, std::span<const std::uint8_t> bytes,
                              const ExamineOptions& options) {
    return ModWalk(name, bytes, options).run();
}

std::string ModText(const ModFacts& f) {
    std::string s = "File: " + ShownText(f.file) + ", a model file of " + num(f.size) + " bytes\n";
    // Without a header no section was walked, so there is nothing more to tell.
    if (!f.header) return s;
    s += SpaceText(Space::Mesh);
    s += "Radius: " + Decimal(f.radius) + "\n";
    // Both counts are shown because they may differ: the first is the number of MOD0 sections
    // found, the second the header's byte.
    s += "Meshes: " + num(f.meshes.size()) + " (the header says " + num(f.meshCount) + ")\n";
    for (std::size_t m = 0; m < f.meshes.size(); ++m) {
        const ModMeshFacts& mesh = f.meshes[m];
        s += "  Mesh " + num(m + 1) + ": " + num(mesh.points) + " points, " +
             num(mesh.shapes.polygons) + " polygons " + ShapesText(mesh.shapes) + "\n";
        s += "    bounds: " + BoundsText(mesh.bounds) + "\n";
        // With no point in the bounds the sphere is a 0 that measures nothing; Describe() writes
        // null for it.
        if (mesh.bounds.any)
            s += "    bounding sphere: radius " + Decimal(mesh.sphere) +
                 " around the origin, beside the header's " + Decimal(f.radius) + "\n";
    }
    s += "Materials: " + num(f.materials.size()) + "\n";
    for (const ModMaterialFacts& m : f.materials) {
        s += "  " + num(m.number) + ": type " + num(m.type) + " (" + materialWords(m) +
             "), colour " + ColourText(m.colour);
        if (m.texture) s += ", texture " + ShownText(*m.texture);
        s += "\n";
        s += TextureText(m.files, f.textureSearch);
    }
    s += "Strings: " + num(f.strings.size()) + "\n";
    for (const PooledString& str : f.strings)
        s += "  " + num(str.offset) + ": " + ShownText(str.text) + "\n";
    // Points are grouped by kind, and within a kind they stand in the order of PNTS, as tagged()
    // appends them. Describe() and TaggedPoints() go through the kinds in the same order.
    const ModTaggedPoints& t = f.taggedPoints;
    s += "Tagged points: " + num(t.size()) + "\n";
    for (const ModTaggedPoint& p : t.hardpoints)
        s += "  hardpoint " + std::to_string(p.number) + ": " + at(p);
    for (const ModTaggedPoint& p : t.damagePoints)
        s += "  damage point " + std::to_string(p.number) + " of shield quadrant " +
             std::to_string(p.quadrant) + ": " + at(p);
    for (const ModTaggedPoint& p : t.pivots)
        s += "  pivot " + std::to_string(p.number) + " of designation " + ShownText(p.designation) +
             ": " + at(p);
    for (const ModTaggedPoint& p : t.others)
        s += "  named " + at(p);
    for (const ModTaggedPoint& p : t.unnamed)
        s += "  without a name at " + PositionText(inMeshSpace(p.position)) + "\n";
    return s;
}

std::string ModFacts::Text() const {
    return ModText(*this);
}

void ModFacts::Describe(FactsWriter& out) const {
    out.BeginObject();
    DescribeFile(out, file, "mod", size);
    // A file too short for its header gives an object with the file's own members only; the object
    // is closed below in either case.
    if (header) {
        DescribeSpace(out, Space::Mesh);
        out.Key("radius");
        out.Float(radius);
        out.Key("meshCount");
        out.Unsigned(meshCount);
        out.Key("meshes");
        out.BeginArray();
        for (const ModMeshFacts& m : meshes) {
            out.BeginObject();
            out.Key("points");
            out.Unsigned(m.points);
            DescribeShapes(out, m.shapes);
            out.Key("bounds");
            DescribeBounds(out, m.bounds);
            out.Key("sphereRadius"); // around the origin, as the header's radius
            m.bounds.any ? out.Float(m.sphere) : out.Null();
            out.EndObject();
        }
        out.EndArray();
        out.Key("strings");
        out.BeginArray();
        for (const PooledString& s : strings) {
            out.BeginObject();
            out.Key("offset");
            out.Unsigned(s.offset);
            out.Key("text");
            out.String(s.text);
            out.EndObject();
        }
        out.EndArray();
        DescribeTextureSearch(out, textureSearch);
        out.Key("materials");
        out.BeginArray();
        for (const ModMaterialFacts& m : materials) {
            out.BeginObject();
            out.Key("number");
            out.Unsigned(m.number);
            out.Key("type");
            out.Unsigned(m.type);
            out.Key("smooth");
            // The condition asks whether the value is known, and only then is the value itself
            // written; an unknown one keeps its key with null. textured is handled alike.
            m.smooth ? out.Bool(*m.smooth) : out.Null();
            out.Key("textured");
            m.textured ? out.Bool(*m.textured) : out.Null();
            out.Key("colour");
            DescribeColour(out, m.colour);
            out.Key("texture");
            DescribeString(out, m.texture);
            // Left out altogether when no files were looked for, as for a material without a
            // texture name.
            if (m.files) DescribeTexture(out, *m.files);
            out.EndObject();
        }
        out.EndArray();
        // Each kind's members: a hardpoint's number, a damage point's quadrant and number, a
        // pivot's designation and number.
        auto points = [&out](const char* key, const std::vector<ModTaggedPoint>& list,
                             PointKind kind) {
            out.Key(key);
            out.BeginArray();
            for (const ModTaggedPoint& p : list) {
                out.BeginObject();
                // An unnamed point has no name key at all, unlike the material members that are
                // written as null.
                if (p.name) {
                    out.Key("name");
                    out.String(*p.name);
                }
                out.Key("position");
                DescribePosition(out, inMeshSpace(p.position));
                if (kind == PointKind::Damage) {
                    out.Key("quadrant");
                    out.Signed(p.quadrant);
                }
                if (kind == PointKind::Pivot) {
                    out.Key("designation");
                    out.String(p.designation);
                }
                // classify() copies a number for each named point, but only these three kinds have
                // one as part of their description.
                if (kind == PointKind::Hardpoint || kind == PointKind::Damage ||
                    kind == PointKind::Pivot) {
                    out.Key("number");
                    out.Signed(p.number);
                }
                out.EndObject();
            }
            out.EndArray();
        };
        const ModTaggedPoints& t = taggedPoints;
        out.Key("taggedPoints");
        out.BeginObject();
        points("hardpoints", t.hardpoints, PointKind::Hardpoint);
        points("damagePoints", t.damagePoints, PointKind::Damage);
        points("pivots", t.pivots, PointKind::Pivot);
        points("others", t.others, PointKind::Other);
        points("unnamed", t.unnamed, PointKind::Loose);
        out.EndObject();
    }
    out.EndObject();
}

// One colour for each material in the order of MATS, repeats included, so a polygon's material
// number is also the index of its colour here.
std::vector<Colour> ModFacts::Colours() const {
    std::vector<Colour> colours;
    for (const ModMaterialFacts& m : materials)
        colours.push_back(m.colour);
    return colours;
}

// The points are given in the meshes' space.
std::vector<TaggedFact> ModFacts::TaggedPoints() const {
    std::vector<TaggedFact> points;
    // Only a damage point passes its quadrant on; the other kinds give 0. A missing name becomes
    // an empty one, so the kind is what marks a point as unnamed.
    auto add = [&](const std::vector<ModTaggedPoint>& list, PointKind kind) {
        for (const ModTaggedPoint& p : list)
            points.push_back({kind, kind == PointKind::Damage ? p.quadrant : 0,
                              p.name.value_or(std::string()), inMeshSpace(p.position)});
    };
    add(taggedPoints.hardpoints, PointKind::Hardpoint);
    add(taggedPoints.damagePoints, PointKind::Damage);
    add(taggedPoints.pivots, PointKind::Pivot);
    add(taggedPoints.others, PointKind::Other);
    add(taggedPoints.unnamed, PointKind::Loose);
    return points;
}

std::size_t ModFacts::MeshCount() const {
    // The MOD0 sections found, which may differ from meshCount, the header's number. A section
    // whose walk stopped early counts too, since mesh() returns facts for it all the same.
    return meshes.size();
}

} // namespace kw::examine

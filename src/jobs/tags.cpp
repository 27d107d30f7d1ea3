// The tags command: the PNTS section and the names of the string pool rewritten in place,
// every other byte of the .mod kept.
#include "jobs/tags.h"

#include "examine/examine.h"
#include "fileio/fileio.h"
#include "fileio/text.h"
#include "formats/formats.h"
#include "modfile/modfile.h"
#include "modfile/modformat.h"
#include "modfile/modread.h"
#include "modfile/tagname.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kw {

namespace {

constexpr const char* kLeftAsIs = "the .mod is left as it is.";
// A PNTS record names its tag by a 16-bit offset into the string pool.
constexpr std::size_t kMaxNameOffset = mod::kMaxSlotValue;

// A tagged point as the job holds it: its name as the pool holds it (a pivot's twelve bytes
// with a short designation's filling; empty for a point without a name) and its place as
// PNTS holds it, z as LightWave has it.
struct Tag {
    std::string name;
    Vertex stored{};
};

// The name as info and the listing show it: a pivot's filling left out.
std::string shownName(const std::string& name) {
    std::string s = name;
    std::erase(s, '\0');
    return s;
}

// PNTS holds z negated against the mesh's points; 0 - z keeps a zero from turning into -0.
Vertex stored(const Vertex& mesh) {
    return {mesh.x, mesh.y, 0.0f - mesh.z};
}
Vertex inMesh(const Vertex& stored) {
    return {stored.x, stored.y, 0.0f - stored.z};
}

// The shortest text that reads back as the same float; a zero is "0", whatever its sign.
std::string numberText(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0.0f) return "0";
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string kindText(const std::string& name) {
    const TagName tag = ParseTagName(name);
    switch (tag.kind) {
    case TagKind::Hardpoint:
        return "hardpoint " + std::to_string(tag.number);
    case TagKind::Damage:
        return "damage point " + std::to_string(tag.number) + " of shield quadrant " +
               std::to_string(tag.quadrant);
    case TagKind::Pivot:
        return "pivot " + std::to_string(tag.number) + " of designation " +
               ShownText(tag.designation);
    case TagKind::Other:
        break;
    }
    return "not a name the game takes";
}

// The .mod passes check before its tags are read or changed: a damaged file is refused with
// its first problem.
bool passesCheck(Report& report, File& mod, const char* ending) {
    const std::vector<Diagnostic> problems = formats::Named("mod")->examine(report, mod).problems;
    if (problems.empty()) return true;
    std::string line = examine::ProblemLine(mod.name, problems[0]);
    if (line.ends_with('.')) line.pop_back();
    report.Error("Error: %s; check lists %s; %s\n", line.c_str(),
                 problems.size() == 1 ? "it" : ("all " + std::to_string(problems.size())).c_str(),
                 ending);
    return false;
}

std::vector<Tag> readTags(Report& report, File& mod) {
    const std::string pool = ReadModPool(report, mod);
    std::vector<Tag> tags;
    for (const TagPoint& t : ReadModTagPoints(report, mod, pool))
        tags.push_back({t.nameRef == 0 ? std::string() : PooledTagName(pool, t), t.position});
    return tags;
}

// The edits made on the tags in memory; each refusal names the file, the edit and the rule.
class Editor {
  public:
    Editor(Report& report, File& mod, std::vector<Tag> tags)
        : report_(report), mod_(mod), tags_(std::move(tags)) {}

    const std::vector<Tag>& tags() const { return tags_; }

    void apply(const TagEdit& edit) {
        switch (edit.kind) {
        case TagEdit::Kind::Set:
            set("--set " + edit.name, edit.name, edit.position);
            break;
        case TagEdit::Kind::Remove:
            tags_.erase(tags_.begin() +
                        static_cast<std::ptrdiff_t>(existing("--remove " + edit.name, edit.name)));
            break;
        case TagEdit::Kind::Rename:
            rename(edit);
            break;
        case TagEdit::Kind::From:
            from(edit);
            break;
        }
    }

  private:
    [[noreturn]] void refuse(const std::string& where, const std::string& why) {
        report_.Error("Error: %s: %s: %s; %s\n", mod_.name.c_str(), ShownText(where).c_str(),
                      why.c_str(), kLeftAsIs);
        FailJob();
    }

    // The tags that name means: its whole name, or a pivot's designation alone.
    std::vector<std::size_t> named(const std::string& name) const {
        std::vector<std::size_t> found;
        for (std::size_t k = 0; k < tags_.size(); ++k)
            if (!tags_[k].name.empty() && shownName(tags_[k].name) == name) found.push_back(k);
        if (!found.empty()) return found;
        for (std::size_t k = 0; k < tags_.size(); ++k) {
            const TagName tag = ParseTagName(tags_[k].name);
            if (tag.kind == TagKind::Pivot && tag.designation == name) found.push_back(k);
        }
        return found;
    }

    // The name as the game spells it where it is one ("hardpoint5" is HardPoint5).
    static std::string spelt(const std::string& name) {
        TagName tag;
        return TagNameFault(name, tag).empty() ? MakeTagName(tag, TagForm::Shown) : name;
    }

    // The one tag that name means; a name of none, or of several, is refused.
    std::size_t existing(const std::string& where, const std::string& name) {
        const std::vector<std::size_t> found = named(spelt(name));
        if (found.empty()) refuse(where, "the model has no tag of that name ('tags' lists them)");
        if (found.size() > 1) {
            std::string names;
            for (std::size_t k : found)
                names += (names.empty() ? "" : ", ") + ShownText(shownName(tags_[k].name));
            refuse(where, "the name is that of " + std::to_string(found.size()) + " tags (" +
                              names + "); give one whole name");
        }
        return found[0];
    }

    // A new tag's name in the .mod's form, refused where the game does not take it.
    std::string newName(const std::string& where, const std::string& name) {
        TagName tag;
        if (const std::string fault = TagNameFault(name, tag); !fault.empty()) refuse(where, fault);
        return MakeTagName(tag);
    }

    void set(const std::string& where, const std::string& name, const Vertex& position) {
        if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
            refuse(where, "a position is three finite numbers");
        if (!named(spelt(name)).empty()) {
            tags_[existing(where, name)].stored = stored(position);
            return;
        }
        if (tags_.size() == kMaxTagPoints)
            refuse(where, "the model has " + std::to_string(kMaxTagPoints) +
                              " tagged points, as many as the PNTS section holds");
        tags_.push_back({newName(where, name), stored(position)});
    }

    void rename(const TagEdit& edit) {
        const std::string where = "--rename " + edit.name + "=" + edit.newName;
        const std::size_t k = existing(where, edit.name);
        const std::string name = newName(where, edit.newName);
        for (std::size_t other : named(shownName(name)))
            if (other != k && shownName(tags_[other].name) == shownName(name))
                refuse(where, "the name " + ShownText(shownName(name)) +
                                  " is already that of another tag");
        tags_[k].name = name;
    }

    // The next number of a damage point's quadrant that no tag has; refused when all three
    // are taken.
    TagName nextDamage(const std::string& where, TagName tag) {
        for (tag.number = 1; tag.number <= kDamagePointsPerQuadrant; ++tag.number)
            if (named(MakeTagName(tag)).empty()) return tag;
        refuse(where, "shield quadrant " + std::to_string(tag.quadrant) + " holds " +
                          std::to_string(kDamagePointsPerQuadrant) +
                          " damage points already, the most it takes");
    }

    void from(const TagEdit& edit) {
        for (const TagsFileLine& line : edit.lines) {
            const std::string where = edit.name + " line " + std::to_string(line.line);
            TagName tag = line.tag;
            if (tag.kind == TagKind::Damage && tag.number == 0) tag = nextDamage(where, tag);
            Vertex position{};
            if (line.position) {
                position = *line.position;
            } else {
                const std::vector<Vertex>& points = firstMesh().points;
                if (*line.point >= points.size())
                    refuse(where, "the first mesh has no point " + std::to_string(*line.point) +
                                      " (it has " + std::to_string(points.size()) +
                                      " points, numbered from 0)");
                position = points[*line.point];
            }
            set(where, MakeTagName(tag, TagForm::Shown), position);
        }
    }

    // The first mesh, whose points a tags file's point numbers count; read once.
    const Mesh& firstMesh() {
        if (!mesh_) mesh_ = ReadModMesh(report_, mod_, 1, kLeftAsIs);
        return *mesh_;
    }

    Report& report_;
    File& mod_;
    std::vector<Tag> tags_;
    std::optional<Mesh> mesh_;
};

// The string pool with the tags' names: the pool up to the end of the last texture name that
// a material names is kept, so that MATS keeps its bytes, and each tag's name follows, in
// the order of the records. refs takes each tag's offset (0 for one without a name).
std::string poolWithNames(Report& report, File& mod, const std::vector<Tag>& tags,
                          std::vector<std::uint32_t>& refs) {
    const std::string pool = ReadModPool(report, mod);
    std::size_t keep = 1;
    for (const Material& m : ReadModMaterials(report, mod))
        if (m.textured && m.textureRef < pool.size())
            keep = std::max(keep, m.textureRef + ModPoolString(pool, m.textureRef).size() + 1);
    std::string out = pool.substr(0, std::min(keep, pool.size()));
    if (out.empty()) out.push_back('\0'); // offset 0, the empty string of a point without a name
    for (const Tag& t : tags) {
        if (t.name.empty()) {
            refs.push_back(0);
            continue;
        }
        if (out.size() > kMaxNameOffset) {
            report.Error("Error: %s: the names of its tags would lie past byte %zu of the string "
                         "pool, beyond the 16 bits that a PNTS record names one by; %s\n",
                         mod.name.c_str(), kMaxNameOffset, kLeftAsIs);
            FailJob();
        }
        refs.push_back(static_cast<std::uint32_t>(out.size()));
        out += t.name;
        out.push_back('\0');
    }
    return out;
}

// The .mod's bytes with its first STRS and first PNTS sections made anew from pool and tags,
// every other section copied as it is, and the total size of the header set.
ByteBlock rewritten(Report& report, File& mod, const std::vector<Tag>& tags) {
    if (tags.size() > kMaxTagPoints) {
        report.Error("Error: %s: %zu tagged points; the PNTS section holds at most %u; %s\n",
                     mod.name.c_str(), tags.size(), kMaxTagPoints, kLeftAsIs);
        FailJob();
    }
    std::vector<std::uint32_t> refs;
    const std::string pool = poolWithNames(report, mod, tags, refs);
    const ByteBlock& in = mod.bytes;
    ByteBlock out(in.begin(), in.begin() + std::min<std::size_t>(in.size(), mod::kHeaderSize));
    auto put32 = [&out](std::uint32_t v) {
        out.resize(out.size() + 4);
        PutU32LE(out.data() + out.size() - 4, v);
    };
    bool poolDone = false, tagsDone = false;
    std::size_t at = out.size();
    // The sections lie end to end, as check found them.
    while (at + mod::kSectionHead <= in.size()) {
        const std::uint32_t size = GetU32LE(in.data() + at + 4);
        std::size_t end = at + mod::kSectionHead + size;
        const bool isPool = std::memcmp(in.data() + at, mod::kTagSTRS, 4) == 0;
        const bool isTags = std::memcmp(in.data() + at, mod::kTagPNTS, 4) == 0;
        if (isPool) end += mod::PoolPadding(size);
        if (end > in.size()) break;
        if (isPool && !poolDone) {
            out.insert(out.end(), mod::kTagSTRS, mod::kTagSTRS + 4);
            put32(static_cast<std::uint32_t>(pool.size()));
            out.insert(out.end(), pool.begin(), pool.end());
            out.resize(out.size() + mod::PoolPadding(static_cast<std::uint32_t>(pool.size())), 0);
            poolDone = true;
        } else if (isTags && !tagsDone) {
            out.insert(out.end(), mod::kTagPNTS, mod::kTagPNTS + 4);
            put32(static_cast<std::uint32_t>(tags.size()) * mod::kTagPointRecord);
            for (std::size_t k = 0; k < tags.size(); ++k) {
                out.resize(out.size() + mod::kTagPointRecord);
                std::uint8_t* record = out.data() + out.size() - mod::kTagPointRecord;
                PutF32LE(record, tags[k].stored.x);
                PutF32LE(record + 4, tags[k].stored.y);
                PutF32LE(record + 8, tags[k].stored.z);
                PutU32LE(record + 12, refs[k]); // the name's offset in a 4-byte slot
            }
            tagsDone = true;
        } else {
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(at),
                       in.begin() + static_cast<std::ptrdiff_t>(end));
        }
        at = end;
    }
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(std::min(at, in.size())),
               in.end());
    if (out.size() > 0xFFFFFFFFull) {
        report.Error("Error: %s would hold more than 4 GiB; %s\n", mod.name.c_str(), kLeftAsIs);
        FailJob();
    }
    PutU32LE(out.data() + mod::kTotalSizeOffset,
             static_cast<std::uint32_t>(out.size() - mod::kTotalSizeExcludes));
    return out;
}

void sayCannotOpen(Report& report, const std::string& name) {
    report.Error("Error: Could not open %s: ", name.c_str());
    ReportLastError(report);
}

} // namespace

std::optional<std::string> TagsText(Report& report, const std::string& modName) {
    FilePtr mod = OpenInputFile(report, modName, Share::Read);
    if (!mod) {
        sayCannotOpen(report, modName);
        return std::nullopt;
    }
    if (!passesCheck(report, *mod, "its tags are not listed.")) return std::nullopt;
    std::vector<Tag> tags;
    try {
        tags = readTags(report, *mod);
    } catch (const JobFailed&) {
        return std::nullopt;
    }
    std::string text = "# " + ShownText(modName) + ": " + std::to_string(tags.size()) +
                       " tagged point" + (tags.size() == 1 ? "" : "s") +
                       ", at x y z in the mesh's coordinates (those of the OBJ and glTF exports "
                       "and render; the PNTS section holds z negated)\n";
    for (const Tag& t : tags) {
        const Vertex p = inMesh(t.stored);
        const std::string at =
            " at " + numberText(p.x) + " " + numberText(p.y) + " " + numberText(p.z);
        const std::string name = ShownText(shownName(t.name));
        if (t.name.empty())
            text += "# without a name" + at + "\n";
        else if (ParseTagName(t.name).kind == TagKind::Other)
            text += "# " + name + at + ": " + kindText(t.name) + "\n";
        else
            text += name + at + "  # " + kindText(t.name) + "\n";
    }
    return text;
}

std::optional<ByteBlock> EditedTags(Report& report, File& mod, const std::vector<TagEdit>& edits) {
    if (!passesCheck(report, mod, kLeftAsIs)) return std::nullopt;
    const std::size_t errors = report.Errors();
    ByteBlock bytes;
    try {
        Editor editor(report, mod, readTags(report, mod));
        report.Say("Read %zu tagged points of %s.\n", editor.tags().size(), mod.name.c_str());
        for (const TagEdit& edit : edits)
            editor.apply(edit);
        report.Say("Writing %zu tagged points into %s.\n", editor.tags().size(), mod.name.c_str());
        bytes = rewritten(report, mod, editor.tags());
    } catch (const JobFailed&) {
        return std::nullopt;
    }
    if (report.Errors() != errors) return std::nullopt;
    // What was made passes check as the model did, or it is not kept.
    File made;
    made.name = mod.name;
    made.bytes = bytes;
    if (!passesCheck(report, made, kLeftAsIs)) return std::nullopt;
    return bytes;
}

JobResult EditTags(Report& report, const std::string& modName, std::vector<TagEdit> edits) {
    JobResult result;
    // Every tags file is read before the model is opened.
    for (TagEdit& edit : edits) {
        if (edit.kind != TagEdit::Kind::From) continue;
        std::optional<std::vector<TagsFileLine>> lines = ReadTagsFileLines(report, edit.name);
        if (!lines) {
            report.Error("Error: %s: --from %s: %s\n", modName.c_str(), edit.name.c_str(),
                         kLeftAsIs);
            return result;
        }
        edit.lines = std::move(*lines);
    }
    FilePtr mod = OpenUpdateFile(report, modName, Share::Read);
    if (!mod) {
        sayCannotOpen(report, modName);
        return result;
    }
    std::optional<ByteBlock> bytes = EditedTags(report, *mod, edits);
    if (!bytes) return result;
    const bool changed = *bytes != mod->bytes;
    if (changed) {
        mod->bytes = std::move(*bytes);
        mod->written = true;
    }
    File* files[] = {mod.get()};
    if (!CommitFiles(report, files)) return result;
    result.completed = true;
    if (changed) result.written.push_back(modName);
    return result;
}

} // namespace kw

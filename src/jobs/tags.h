// The tagged points of a .mod, listed and changed in place: the tags command.
#pragma once

#include "fileio/fileio.h"
#include "keelwright/keelwright.h"
#include "keelwright/model.h"
#include "modfile/modfile.h"

#include <optional>
#include <string>
#include <vector>

namespace kw {

// One change of tags: they are made in the order given, all of them or none.
struct TagEdit {
    enum class Kind { Set, Remove, Rename, From };
    Kind kind = Kind::Set;
    std::string name;                     // the tag (Set, Remove, Rename) or the tags file (From)
    std::string newName;                  // Rename
    Vertex position{};                    // Set, in the mesh's coordinates
    std::vector<TagsFileLine> lines = {}; // From: the file's lines, once read
};

// The tagged points of mod, a line each, in the order of its PNTS section, as a tags file
// that --from reads back; none after an error.
std::optional<std::string> TagsText(Report& report, const std::string& mod);

// Makes the edits to the tags of mod, which is replaced when they all could be made and the
// model passes check; its meshes and materials keep every byte.
JobResult EditTags(Report& report, const std::string& mod, std::vector<TagEdit> edits);

// The bytes of mod with the edits made, each From edit's lines read already; none after an
// error. mod is read, never changed; it passes check, and so do the bytes given.
std::optional<ByteBlock> EditedTags(Report& report, File& mod, const std::vector<TagEdit>& edits);

} // namespace kw

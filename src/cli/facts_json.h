// info --json: the facts of a file as one JSON document.
#pragma once

#include "examine/examine.h"
#include "keelwright/model.h"

#include <string>

namespace kw::cli {

// Each name a JSON string of its text (control characters escaped as JSON escapes them); a
// name that is not UTF-8 has U+FFFD for each byte that is not, and beside it a member of its
// key and "Hex" with all its bytes in hexadecimal. A float is the shortest decimal that reads
// back as it, one that is not finite the string "nan", "inf" or "-inf".
//
// With a model (a .mod's, read whole), a member "geometry" follows: the header's values, each
// mesh's points (in the mesh's coordinates, as the OBJ export writes them) and polygons (their
// corners' points from 0 in the .mod's order, the material's number from 1, the corners'
// u and v as the .mod holds them, v running down the image), the materials as the .mod has
// them with the name the exports give each, and the tagged points in the PNTS section's order,
// each with the name that a glTF's empty and the tags command take and the point of the first
// mesh it stands on (null for none).
std::string FactsJson(const examine::Facts& facts, const Model* geometry = nullptr);

} // namespace kw::cli

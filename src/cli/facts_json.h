// info --json: the facts of a file as one JSON document.
#pragma once

#include "examine/examine.h"

#include <string>

namespace kw::cli {

// Each name a JSON string of its text (control characters escaped as JSON escapes them); a
// name that is not UTF-8 has U+FFFD for each byte that is not, and beside it a member of its
// key and "Hex" with all its bytes in hexadecimal. A float is the shortest decimal that reads
// back as it, one that is not finite the string "nan", "inf" or "-inf".
std::string FactsJson(const examine::Facts& facts);

} // namespace kw::cli

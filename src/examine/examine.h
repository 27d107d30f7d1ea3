// Looking inside a model file or an object without changing it: the facts that info shows
// and the problems that check reports. Each format's walk lies in its own room and is called
// through its row of the table of formats; every read is bounds-checked against the bytes
// present, and a walk goes on past a problem wherever the layout still tells it where the
// next item lies.
#pragma once

#include "keelwright/report.h"
#include "model/facts.h"

#include <string>

namespace kw::examine {

// A problem as check prints it: "PATH: byte N: WHERE: WHAT", PATH the file's or the one
// the problem names; without "byte N" for the file as a whole.
std::string ProblemLine(const std::string& path, const Diagnostic& problem);
// The same without its file: "byte N: WHERE: WHAT".
std::string ProblemText(const Diagnostic& problem);

} // namespace kw::examine

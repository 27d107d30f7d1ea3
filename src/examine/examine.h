// Looking inside a model file or an object without changing it: the facts that info shows
// and the problems that check reports. Each format's walk lies in its own folder; every read is
// bounds-checked against the bytes present, and a walk goes on past a problem wherever the
// layout still tells it where the next item lies.
#pragma once

#include "fileio/fileio.h"
#include "gltffile/examine.h"
#include "keelwright/report.h"
#include "lwofile/examine.h"
#include "model/facts.h"
#include "modfile/examine.h"
#include "objfile/examine.h"

#include <string>
#include <utility>
#include <variant>

namespace kw::examine {

enum class Format { Mod, Lwo, Obj, Gltf };

// The facts of a file of any format.
using Facts = std::variant<ModFacts, LwoFacts, ObjFacts, GltfFacts>;
using Findings = Examined<Facts>;

// The findings of one format's walk as findings of any.
template <class F> Findings Widened(Examined<F>&& found) {
    return {std::move(found.facts), std::move(found.problems), std::move(found.warnings)};
}

// Walks a file's bytes; an OBJ's material libraries are read from beside it, by its name.
// The file's name is the one the facts and the problems give. An OBJ's text is given back
// as it is read (the file holds no bytes afterwards); the other kinds are left as they are.
// What the file layer says on the way (a library's name it refuses) goes to the report.
Findings Examine(Report& report, Format format, File& file);

// The facts as lines of text: names as ShownText shows them.
std::string FactsText(const Facts& facts);

// A problem as check prints it: "PATH: byte N: WHERE: WHAT", PATH the file's or the one
// the problem names; without "byte N" for the file as a whole.
std::string ProblemLine(const std::string& path, const Diagnostic& problem);

} // namespace kw::examine

// The values that the facts of every format are made of (counts of polygons by their
// corners, the bounds of points, colours as bytes, points that no polygon uses) and the
// forms they take in the lines of info.
#pragma once

#include "keelwright/report.h"
#include "model/model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kw::examine {

// What a walk finds in a file of one format: the facts that info shows, the problems that
// check reports and the warnings of what the game takes but a user may not mean. A
// diagnostic's file is empty for the file examined, and names another one only when the
// finding lies there (an OBJ's MTL, a glTF's .bin).
template <class Facts> struct Examined {
    Facts facts;
    std::vector<Diagnostic> problems;      // in the order of their offsets
    std::vector<Diagnostic> warnings = {}; // two tagged points of one name
};

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
};

// Counts of polygons by their corners.
struct Shapes {
    std::uint64_t polygons = 0, corners = 0, triangles = 0, quads = 0, more = 0, fewer = 0;
    void add(std::uint32_t cornerCount);
};

// The smallest and largest coordinates of points; none until one is added.
struct Bounds {
    bool any = false;
    Vertex min{0, 0, 0}, max{0, 0, 0};
    void add(const Vertex& p);
};

// A point that no polygon uses, by its index in the file's points.
struct LoosePoint {
    std::uint64_t index = 0;
    Vertex position{0, 0, 0};
};

// A float as the shortest decimal that reads back as the same float; a value that is not
// finite as "nan", "inf" or "-inf".
std::string Decimal(float value);
// "#RRGGBB".
std::string ColourText(const Colour& colour);
const char* YesNo(bool value);
std::string ShapesText(const Shapes& shapes); // "with 32 corners (3 triangles, ...)"
std::string BoundsText(const Bounds& bounds);
std::string PositionText(const Vertex& position);
// The lines of the points that no polygon uses, for every kind of object.
std::string UnusedPointsText(const std::vector<LoosePoint>& points);

} // namespace kw::examine

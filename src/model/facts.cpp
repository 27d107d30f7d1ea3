#include "model/facts.h"
#include "model/walker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kw::examine {

void Shapes::add(std::uint32_t cornerCount) {
    ++polygons;
    corners += cornerCount;
    if (cornerCount == 3)
        ++triangles;
    else if (cornerCount == 4)
        ++quads;
    else if (cornerCount > 4)
        ++more;
    else
        ++fewer;
}

void Bounds::add(const Vertex& p) {
    if (!any) {
        min = max = p;
        any = true;
        return;
    }
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

std::string Decimal(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string ColourText(const Colour& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

const char* YesNo(bool value) {
    return value ? "yes" : "no";
}

std::string ShapesText(const Shapes& f) {
    std::string s = "with " + num(f.corners) + " corners (" + num(f.triangles) + " triangles, " +
                    num(f.quads) + " quads, " + num(f.more) + " with more corners";
    if (f.fewer > 0) s += ", " + num(f.fewer) + " with fewer";
    return s + ")";
}

std::string PositionText(const Vertex& p) {
    return Decimal(p.x) + ", " + Decimal(p.y) + ", " + Decimal(p.z);
}

std::string BoundsText(const Bounds& b) {
    if (!b.any) return "none";
    return "x " + Decimal(b.min.x) + " to " + Decimal(b.max.x) + ", y " + Decimal(b.min.y) +
           " to " + Decimal(b.max.y) + ", z " + Decimal(b.min.z) + " to " + Decimal(b.max.z);
}

std::string UnusedPointsText(const std::vector<LoosePoint>& points) {
    std::string s = "Points that no polygon uses: " + num(points.size()) + "\n";
    for (const LoosePoint& p : points)
        s += "  " + num(p.index) + ": " + PositionText(p.position) + "\n";
    return s;
}

} // namespace kw::examine

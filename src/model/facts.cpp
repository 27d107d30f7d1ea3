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

void DescribeFile(FactsWriter& out, const std::string& file, const char* format,
                  std::uint64_t size) {
    out.Key("file");
    out.String(file);
    out.Key("format");
    out.String(format);
    out.Key("size");
    out.Unsigned(size);
}

void DescribeShapes(FactsWriter& out, const Shapes& s) {
    const std::pair<const char*, std::uint64_t> members[] = {
        {"polygons", s.polygons}, {"corners", s.corners},  {"triangles", s.triangles},
        {"quads", s.quads},       {"moreCorners", s.more}, {"fewerCorners", s.fewer}};
    for (const auto& [key, value] : members) {
        out.Key(key);
        out.Unsigned(value);
    }
}

void DescribePosition(FactsWriter& out, const Vertex& p) {
    out.BeginArray();
    out.Float(p.x);
    out.Float(p.y);
    out.Float(p.z);
    out.EndArray();
}

void DescribeBounds(FactsWriter& out, const Bounds& b) {
    if (!b.any) {
        out.Null();
        return;
    }
    out.BeginObject();
    out.Key("min");
    DescribePosition(out, b.min);
    out.Key("max");
    DescribePosition(out, b.max);
    out.EndObject();
}

void DescribeUnused(FactsWriter& out, const std::vector<LoosePoint>& points) {
    out.BeginArray();
    for (const LoosePoint& p : points) {
        out.BeginObject();
        out.Key("index");
        out.Unsigned(p.index);
        out.Key("position");
        DescribePosition(out, p.position);
        out.EndObject();
    }
    out.EndArray();
}

void DescribeStrings(FactsWriter& out, const std::vector<std::string>& strings) {
    out.BeginArray();
    for (const std::string& s : strings)
        out.String(s);
    out.EndArray();
}

void DescribeColour(FactsWriter& out, const Colour& colour) {
    out.String(ColourText(colour));
}

void DescribeString(FactsWriter& out, const std::optional<std::string>& value) {
    if (value)
        out.String(*value);
    else
        out.Null();
}

} // namespace kw::examine

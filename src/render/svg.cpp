// The picture: for each mesh a block of three views at one scale, laid out as a ship's plans
// are (the top view above the side view, both with the bow to the right; the front view
// beside the side view, at its height), a legend below. Each view draws its polygons far to
// near, one path each, filled with the material's colour shaded by a light fixed to the
// viewer, then the points that no polygon uses, the names, and the markers on top.
#include "render/render.h"

#include "fileio/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kw::render {

namespace {

// ---- the views -------------------------------------------------------------------------------

// A view: the axis of the drawing's space that runs to the right on screen, the one that runs
// up, and the one that points at the viewer, each with its sign. Each is seen as a
// right-handed space is: right x up = towards the viewer.
struct View {
    const char* id;
    const char* caption;
    int right, up, near;
    double rightSign, upSign, nearSign;
};
constexpr View kViews[3] = {
    {"top", "Top", 2, 0, 1, -1, -1, +1},   // from +y: bow (-z) to the right, the left side (-x) up
    {"side", "Side", 2, 1, 0, -1, +1, +1}, // from +x: bow to the right, y up
    {"front", "Front", 0, 1, 2, -1, +1,
     -1}, // from ahead of the bow (-z): y up, the left side (-x) to the right
};
constexpr const char* kAxisNames = "xyz";

// The light, in the viewer's space (right, up, towards the viewer): from above left, in front.
constexpr double kLight[3] = {-0.4, 0.6, 0.7};
// A face turned from the light keeps some of its colour, one square to it is a little darker
// than its material (so that a white hull stands apart from the white ground); the shade
// grows evenly in between, so that faces turned away from the light stay apart too.
constexpr double kDarkest = 0.3;
constexpr double kBrightest = 0.95;

constexpr std::uint32_t kBackground = 0xFFFFFF;
constexpr std::uint32_t kInk = 0x202020;
constexpr std::uint32_t kFrameInk = 0xB0B0A8;
constexpr std::uint32_t kLooseInk = 0x7A7A7A;

// Marker colours: saturated, apart from each other, ringed in white and black so that each
// stands out on any hull.
constexpr std::uint32_t kHardpointColour = 0xFF2020;
constexpr std::uint32_t kPivotColour = 0x00E0E0;
constexpr std::uint32_t kOtherColour = 0x000000;
constexpr std::uint32_t kQuadrantColours[6] = {0xFFD700, 0xFF8C00, 0xFF3CC8,
                                               0x9B4DFF, 0x2F7BFF, 0x22C55E};
constexpr const char* kQuadrantNames[6] = {"forward", "forward right", "rear right",
                                           "rear",    "rear left",     "forward left"};

std::uint32_t markerColour(const Marker& m) {
    switch (m.kind) {
    case PointKind::Hardpoint:
        return kHardpointColour;
    case PointKind::Pivot:
        return kPivotColour;
    case PointKind::Damage:
        return m.quadrant >= 1 && m.quadrant <= 6 ? kQuadrantColours[m.quadrant - 1] : kOtherColour;
    case PointKind::Other:
        return kOtherColour;
    case PointKind::Loose:
        break;
    }
    return kLooseInk;
}

// ---- the text --------------------------------------------------------------------------------

// The farthest from the picture's corner that any of its numbers reaches, in pixels: far
// beyond any picture's height, and in tenths well within what a long long holds. Only a
// fault could take a number there; it is held at the limit rather than overflow.
constexpr double kFarthestPixels = 1e12;

// Pixels as a whole number of tenths, held within kFarthestPixels; what is not a number is 0.
long long tenthsOf(double pixels) {
    if (std::isnan(pixels)) return 0;
    return std::llround(std::clamp(pixels, -kFarthestPixels, kFarthestPixels) * 10.0);
}

// The picture's text in one block, which the file takes as its bytes.
class Svg {
  public:
    // The block is had at its expected size and filled up to used_; it doubles when that is
    // not enough. Its new bytes are left as they are until written.
    explicit Svg(std::size_t expected) { b_.resize(std::max<std::size_t>(expected, 64)); }
    Svg& put(std::string_view s) {
        if (s.size() > b_.size() - used_) b_.resize(std::max(2 * b_.size(), used_ + s.size()));
        std::memcpy(b_.data() + used_, s.data(), s.size());
        used_ += s.size();
        return *this;
    }
    // A length in pixels, to a tenth: the finest step a picture of this size shows.
    Svg& px(double v) { return tenths(tenthsOf(v)); }
    Svg& tenths(long long t) {
        char buf[32];
        char* at = buf;
        if (t < 0) *at++ = '-';
        // The magnitude unsigned, so that even the most negative value has one.
        const unsigned long long u =
            t < 0 ? 0ull - static_cast<unsigned long long>(t) : static_cast<unsigned long long>(t);
        at = std::to_chars(at, buf + sizeof buf, u / 10).ptr;
        if (u % 10 != 0) {
            *at++ = '.';
            *at++ = static_cast<char>('0' + u % 10);
        }
        return put(std::string_view(buf, static_cast<std::size_t>(at - buf)));
    }
    Svg& integer(long long n) {
        char buf[24];
        return put(std::string_view(
            buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n).ptr - buf)));
    }
    Svg& colour(std::uint32_t rgb) {
        static constexpr char kHex[] = "0123456789abcdef";
        char text[7] = {'#'};
        for (int k = 0; k < 6; ++k)
            text[1 + k] = kHex[rgb >> (20 - 4 * k) & 0xF];
        return put(std::string_view(text, 7));
    }
    // Text as XML character data or an attribute's value: markup characters escaped, and
    // what is not UTF-8 text (or a control character, which XML does not allow) as U+FFFD.
    Svg& escaped(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            switch (c) {
            case '<':
                put("&lt;");
                ++i;
                continue;
            case '>':
                put("&gt;");
                ++i;
                continue;
            case '&':
                put("&amp;");
                ++i;
                continue;
            case '"':
                put("&quot;");
                ++i;
                continue;
            case '\'':
                put("&apos;");
                ++i;
                continue;
            default:
                break;
            }
            const std::size_t n = utf8Length(text, i);
            if (n == 0) {
                put("\xEF\xBF\xBD");
                ++i;
            } else {
                put(text.substr(i, n));
                i += n;
            }
        }
        return *this;
    }
    ByteBlock take() {
        b_.resize(used_);
        used_ = 0;
        return std::move(b_);
    }

  private:
    // The bytes of the character at i when it is well-formed UTF-8 that XML allows, else 0.
    static std::size_t utf8Length(std::string_view s, std::size_t i) {
        const std::string_view rest = s.substr(i);
        const std::size_t n = Utf8CharLength(rest);
        const auto c = static_cast<unsigned char>(rest[0]);
        if (n == 1) return c >= 0x20 || c == '\t' || c == '\n' ? 1 : 0;
        const bool nonCharacter =
            n == 3 && rest.starts_with("\xEF\xBF") && (rest[2] == '\xBE' || rest[2] == '\xBF');
        return nonCharacter ? 0 : n; // U+FFFE and U+FFFF
    }
    ByteBlock b_;
    std::size_t used_ = 0;
};

// The shortest text that reads back as the float, as info writes coordinates. An edge that
// the widening of a flat model takes past the float's range is written as a double, to the
// float's nine digits.
std::string number(double v) {
    char buf[32];
    if (std::fabs(v) <= std::numeric_limits<float>::max())
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, static_cast<float>(v)).ptr);
    return std::string(buf,
                       std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9).ptr);
}

// ---- the measures of the picture -------------------------------------------------------------

// What the drawing covers, per axis of its space: its edges, to label the frames, and its
// centre and half its length, to place points. A point is placed by its distance from the
// centre, so that the width a flat model is given counts however far from 0 it lies (at
// 1e17 the edges are the centre itself in double). Every half is finite and more than 0.
struct Extent {
    double min[3], max[3];
    double centre[3], half[3];
    double length(int a) const { return 2 * half[a]; }
};

Extent extentOf(const Scene& scene) {
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool any = false;
    auto add = [&](const Vertex& v) {
        const double p[3] = {v.x, v.y, v.z};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
        for (int a = 0; a < 3; ++a) {
            low[a] = any ? std::min(low[a], p[a]) : p[a];
            high[a] = any ? std::max(high[a], p[a]) : p[a];
        }
        any = true;
    };
    for (const SceneMesh& m : scene.meshes) {
        for (const Vertex& v : m.mesh.points)
            add(v);
    }
    for (const Marker& t : scene.tagged)
        add(t.at);
    // Floats in double: neither a length (at most twice the float's range) nor a centre
    // overflows, and a length is 0 only where the points lie at one place along the axis.
    double longest = 0;
    for (int a = 0; a < 3; ++a)
        longest = std::max(longest, high[a] - low[a]);
    // A flat or empty model still gets views with some depth. The least length in double
    // that is not 0 is some 1e-45, of which 2% is still more than 0.
    const double least = longest > 0 ? longest * 0.02 : 1.0;
    Extent e{};
    for (int a = 0; a < 3; ++a) {
        e.centre[a] = low[a] / 2 + high[a] / 2;
        e.half[a] = (high[a] - low[a]) / 2;
        e.min[a] = low[a];
        e.max[a] = high[a];
        if (high[a] - low[a] >= least) continue;
        e.half[a] = least / 2;
        e.min[a] = e.centre[a] - e.half[a];
        e.max[a] = e.centre[a] + e.half[a];
    }
    return e;
}

// Where a view lies on the picture, and how a point of the drawing's space maps onto it.
struct Placed {
    const View* view;
    double x, y, width, height; // the frame: the extent, seen in the view
    double scale;
    const Extent* extent;

    double screenX(const Vertex& v) const {
        const int a = view->right;
        return x +
               (view->rightSign * (coordinate(v, a) - extent->centre[a]) + extent->half[a]) * scale;
    }
    double screenY(const Vertex& v) const {
        const int a = view->up;
        return y +
               (extent->half[a] - view->upSign * (coordinate(v, a) - extent->centre[a])) * scale;
    }
    double depth(const Vertex& v) const { return view->nearSign * coordinate(v, view->near); }
    static double coordinate(const Vertex& v, int axis) {
        return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
    }
};

Placed place(const View& view, const Extent& e, double scale, double x, double y) {
    return {&view, x, y, e.length(view.right) * scale, e.length(view.up) * scale, scale, &e};
}

struct Measures {
    double font, margin, gap, marker, line;
    double width; // of the picture
};

Measures measuresFor(int size) {
    const double font = std::max(9.0, size * 0.0125);
    return {font,
            font * 1.5,
            font * 2.5,
            std::max(4.0, font * 0.45),
            std::max(0.3, size / 2400.0),
            double(size)};
}

// A rough width of text in the sans-serif face: enough to keep labels apart.
double textWidth(std::string_view s, double font) {
    return static_cast<double>(s.size()) * font * 0.55;
}

// How far a line of text reaches above its baseline and below it, in its font's size.
constexpr double kAscent = 0.8, kDescent = 0.25;

// The file's value of the drawing's coordinate c on axis a.
double fileValue(const Scene& scene, int a, double c) {
    return a == 2 && scene.negatedZ ? -c : c;
}

// ---- drawing ---------------------------------------------------------------------------------

const char* anchorName(Anchor anchor) {
    return anchor == Anchor::End ? "end" : anchor == Anchor::Middle ? "middle" : nullptr;
}

void text(Svg& s, double x, double y, double font, Anchor anchor, std::string_view content,
          std::uint32_t ink = kInk) {
    s.put("<text x=\"").px(x).put("\" y=\"").px(y).put("\" font-size=\"").px(font).put("\"");
    if (const char* name = anchorName(anchor)) s.put(" text-anchor=\"").put(name).put("\"");
    if (ink != kInk) s.put(" fill=\"").colour(ink).put("\"");
    s.put(">").escaped(content).put("</text>\n");
}

void arrow(Svg& s, double x0, double y0, double x1, double y1, double head) {
    const double len = std::hypot(x1 - x0, y1 - y0);
    const double ux = (x1 - x0) / len, uy = (y1 - y0) / len;
    s.put("<path d=\"M").px(x0).put(" ").px(y0).put("L").px(x1).put(" ").px(y1);
    s.put("M").px(x1 - ux * head - uy * head * 0.5).put(" ").px(y1 - uy * head + ux * head * 0.5);
    s.put("L")
        .px(x1)
        .put(" ")
        .px(y1)
        .put("L")
        .px(x1 - ux * head + uy * head * 0.5)
        .put(" ")
        .px(y1 - uy * head - ux * head * 0.5);
    s.put("\" fill=\"none\" stroke=\"")
        .colour(kInk)
        .put("\" stroke-width=\"")
        .px(head * 0.25)
        .put("\"/>\n");
}

// A marker's shape centred at x, y, r its size, with the given paint.
void shape(Svg& s, PointKind kind, double x, double y, double r, std::string_view paint) {
    switch (kind) {
    case PointKind::Damage:
        s.put("<rect x=\"")
            .px(x - r)
            .put("\" y=\"")
            .px(y - r)
            .put("\" width=\"")
            .px(2 * r)
            .put("\" height=\"")
            .px(2 * r);
        break;
    case PointKind::Pivot:
        r *= 1.35;
        s.put("<path d=\"M")
            .px(x)
            .put(" ")
            .px(y - r)
            .put("L")
            .px(x + r)
            .put(" ")
            .px(y)
            .put("L")
            .px(x)
            .put(" ")
            .px(y + r);
        s.put("L").px(x - r).put(" ").px(y).put("z");
        break;
    case PointKind::Other:
        r *= 1.3;
        s.put("<path d=\"M")
            .px(x)
            .put(" ")
            .px(y - r)
            .put("L")
            .px(x + r * 0.87)
            .put(" ")
            .px(y + r * 0.5);
        s.put("L").px(x - r * 0.87).put(" ").px(y + r * 0.5).put("z");
        break;
    case PointKind::Hardpoint:
    case PointKind::Loose:
        s.put("<circle cx=\"").px(x).put("\" cy=\"").px(y).put("\" r=\"").px(r);
        break;
    }
    s.put("\" ").put(paint).put("/>\n");
}

// A tagged point's marker: its colour ringed in white, then black.
void marker(Svg& s, const Marker& m, double x, double y, double r, bool hidden) {
    Svg paint(96);
    paint.put("fill=\"")
        .colour(markerColour(m))
        .put("\" stroke=\"#000\" stroke-width=\"")
        .px(r * 0.9)
        .put("\"");
    ByteBlock black = paint.take();
    shape(s, m.kind, x, y, r,
          std::string_view(reinterpret_cast<const char*>(black.data()), black.size()));
    Svg inner(96);
    inner.put("fill=\"")
        .colour(markerColour(m))
        .put("\" stroke=\"#fff\" stroke-width=\"")
        .px(r * 0.45)
        .put("\"");
    // A point behind the hull: its white ring broken, the black showing through.
    if (hidden) inner.put(" stroke-dasharray=\"").px(r * 0.5).put(" ").px(r * 0.5).put("\"");
    ByteBlock white = inner.take();
    shape(s, m.kind, x, y, r,
          std::string_view(reinterpret_cast<const char*>(white.data()), white.size()));
}

// Beyond this many corners times tagged points, hidden points are not looked for.
constexpr double kMostHiddenTests = 2e8;

// Whether a face of the mesh covers the point in the view, nearer the viewer than the point
// by more than tolerance: the point lies behind the hull or inside it.
bool hiddenIn(const Mesh& mesh, const View& v, const Vertex& at, double tolerance) {
    auto seen = [&](const Vertex& p, double out[3]) {
        out[0] = v.rightSign * Placed::coordinate(p, v.right);
        out[1] = v.upSign * Placed::coordinate(p, v.up);
        out[2] = v.nearSign * Placed::coordinate(p, v.near);
    };
    double m[3];
    seen(at, m);
    for (std::size_t k = 0; k < mesh.polygons(); ++k) {
        const std::span<const Corner> corner = mesh.polygon(k);
        const std::uint32_t count = mesh.cornerCount(k);
        if (count < 3) continue;
        bool inside = false, finite = true;
        double normal[3] = {0, 0, 0}, first[3] = {0, 0, 0};
        for (std::uint32_t c = 0; c < count; ++c) {
            double a[3], b[3];
            seen(mesh.points[corner[c].point], a);
            seen(mesh.points[corner[c + 1 < count ? c + 1 : 0].point], b);
            finite = finite && std::isfinite(a[0] + a[1] + a[2]);
            if (c == 0) std::copy(a, a + 3, first);
            // The crossings of a ray from the point to the right, and Newell's normal.
            if ((a[1] > m[1]) != (b[1] > m[1]) &&
                m[0] < a[0] + (m[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]))
                inside = !inside;
            normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
            normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
            normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
        }
        if (!inside || !finite ||
            std::fabs(normal[2]) <= 1e-12 * std::hypot(normal[0], normal[1], normal[2]))
            continue;
        const double depth =
            first[2] - (normal[0] * (m[0] - first[0]) + normal[1] * (m[1] - first[1])) / normal[2];
        if (depth > m[2] + tolerance) return true;
    }
    return false;
}

void looseDot(Svg& s, double x, double y, double r) {
    s.put("<circle cx=\"")
        .px(x)
        .put("\" cy=\"")
        .px(y)
        .put("\" r=\"")
        .px(r)
        .put("\" fill=\"")
        .colour(kLooseInk);
    s.put("\" stroke=\"#fff\" stroke-width=\"").px(r * 0.5).put("\"/>\n");
}

// ---- keeping names apart ---------------------------------------------------------------------

// The cells of a room's grid along each side, at most: a cell holds a few names at the
// font's size, and the grid costs little beside the picture however large it is.
constexpr int kMostCells = 128;

// The part of the picture that names may take, and the boxes taken in it so far, found
// through a grid of cells so that thousands of names are placed in time. The boxes taken
// last can be given back, as when a group of names does not all fit.
class Room {
  public:
    Room(const Box& area, double cell) : area_(area) {
        columns_ = cellsAlong(area.right - area.left, cell);
        rows_ = cellsAlong(area.bottom - area.top, cell);
        cellWidth_ = (area.right - area.left) / columns_;
        cellHeight_ = (area.bottom - area.top) / rows_;
        cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
    }
    // Whether b lies inside the area and a gap of pad clear of every box taken.
    bool free(const Box& b, double pad) const {
        if (!(b.left >= area_.left && b.right <= area_.right && b.top >= area_.top &&
              b.bottom <= area_.bottom))
            return false;
        const Box wide{b.left - pad, b.top - pad, b.right + pad, b.bottom + pad};
        bool clear = true;
        visit(wide, [&](std::vector<std::uint32_t>& cell) {
            for (std::uint32_t id : cell)
                clear = clear && !boxes_[id].overlaps(wide);
        });
        return clear;
    }
    void take(const Box& b) {
        const auto id = static_cast<std::uint32_t>(boxes_.size());
        boxes_.push_back(b);
        visit(b, [&](std::vector<std::uint32_t>& cell) { cell.push_back(id); });
    }
    std::size_t taken() const { return boxes_.size(); }
    // Gives back the boxes taken after the first count of them, the last first: each is then
    // the last of every cell it lies in.
    void giveBack(std::size_t count) {
        while (boxes_.size() > count) {
            visit(boxes_.back(), [](std::vector<std::uint32_t>& cell) { cell.pop_back(); });
            boxes_.pop_back();
        }
    }

  private:
    static int cellsAlong(double length, double cell) {
        const double n = std::ceil(length / cell);
        return n >= kMostCells ? kMostCells : n >= 1 ? static_cast<int>(n) : 1;
    }
    // The cell that a coordinate lies in, one beyond the area in the nearest.
    static int cellOf(double at, double from, double step, int count) {
        const double t = (at - from) / step;
        return t >= 0 ? t < count ? static_cast<int>(t) : count - 1 : 0;
    }
    template <typename F> void visit(const Box& b, F f) const {
        const int left = cellOf(b.left, area_.left, cellWidth_, columns_),
                  right = cellOf(b.right, area_.left, cellWidth_, columns_),
                  top = cellOf(b.top, area_.top, cellHeight_, rows_),
                  bottom = cellOf(b.bottom, area_.top, cellHeight_, rows_);
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                f(cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) +
                         static_cast<std::size_t>(c)]);
    }
    Box area_;
    int columns_ = 1, rows_ = 1;
    double cellWidth_ = 1, cellHeight_ = 1;
    mutable std::vector<std::vector<std::uint32_t>> cells_; // visit hands them on as they are
    std::vector<Box> boxes_;
};

// How far from what it names a text may go, in lines: a name stays beside its marker, a
// number (far shorter) may stand a little further off in a crowd.
constexpr int kNameReach = 2;
constexpr int kNumberReach = 5;

// Where a text w wide and h high is tried beside the box at, nearest first: right of it and
// left of it, then above and below, then stepping away by half a line as far as reach lines.
std::vector<Box> placesBeside(const Box& at, double w, double h, double gap, int reach) {
    struct Try {
        double cost;
        Box box;
    };
    std::vector<Try> tries;
    const double midX = (at.left + at.right) / 2, midY = (at.top + at.bottom) / 2;
    for (int i = -2 * reach; i <= 2 * reach; ++i) {
        const double top = midY + i * h / 2 - h / 2, cost = std::abs(i) * h / 2;
        tries.push_back({cost, {at.right + gap, top, at.right + gap + w, top + h}});
        tries.push_back({cost + h / 8, {at.left - gap - w, top, at.left - gap, top + h}});
    }
    for (int r = 0; r < reach; ++r) {
        for (int j = -2; j <= 2; ++j) {
            const double left = midX - w / 2 + j * w / 4,
                         cost = h / 4 + r * h + std::abs(j) * w / 4;
            const double above = at.top - gap - r * h, below = at.bottom + gap + r * h;
            tries.push_back({cost, {left, above - h, left + w, above}});
            tries.push_back({cost + h / 8, {left, below, left + w, below + h}});
        }
    }
    std::stable_sort(tries.begin(), tries.end(),
                     [](const Try& a, const Try& b) { return a.cost < b.cost; });
    std::vector<Box> boxes;
    boxes.reserve(tries.size());
    for (const Try& t : tries)
        boxes.push_back(t.box);
    return boxes;
}

// A text's place beside at: the first tried that covers nothing taken nor any of the
// fences (the other views' frames), which it then takes.
std::optional<Box> settle(Room& room, std::span<const Box> fences, const Box& at, double w,
                          double h, double gap, int reach, double pad) {
    for (const Box& b : placesBeside(at, w, h, gap, reach)) {
        if (std::any_of(fences.begin(), fences.end(), [&](const Box& f) { return f.overlaps(b); }))
            continue;
        if (room.free(b, pad)) {
            room.take(b);
            return b;
        }
    }
    return std::nullopt;
}

// A name, a number or a line of a list: where its text starts, and its baseline.
struct Label {
    double x = 0, y = 0;
    std::string text;
};

Label labelAt(const Box& b, double font, std::string text) {
    Label l;
    l.x = b.left;
    l.y = b.top + font * kAscent;
    l.text = std::move(text);
    return l;
}

// What a view writes beside its markers: the names that found a place, the numbers of the
// markers whose names did not, and the list of those numbers' names, "N name".
struct ViewNames {
    std::vector<Label> names, numbers;
    std::vector<std::string> list;
};

struct LabelSizes {
    double name, number, loose; // fonts
    double pad;                 // kept clear around each text
    double gap;                 // from a text to what it names, more than pad
};

LabelSizes labelSizes(const Measures& m) {
    const double pad = m.font * 0.1;
    return {m.font * 0.9, m.font * 0.75, m.font * 0.7, pad, pad + m.marker * 0.1};
}

// The room a tagged point's marker takes, its rings included.
Box markerBox(double x, double y, const Measures& m) {
    const double r = m.marker * 1.5;
    return {x - r, y - r, x + r, y + r};
}

// The markers of a view that lie as one, nearer each other than a marker's size, in the
// order of their first: they are named, or numbered, together. Each group is seeded by its
// first marker, so that a line of markers is not all one group.
std::vector<std::vector<std::size_t>> groupsOf(const std::vector<std::pair<double, double>>& at,
                                               double apart) {
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t k = 0; k < at.size(); ++k) {
        auto near = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
            const auto& seed = at[g.front()];
            return std::fabs(seed.first - at[k].first) < apart &&
                   std::fabs(seed.second - at[k].second) < apart;
        });
        if (near == groups.end())
            groups.push_back({k});
        else
            near->push_back(k);
    }
    return groups;
}

// Names the tagged points of a view, each beside its marker where it covers no other name,
// no marker and none of the picture's own text. A group of markers that cannot all be named
// so (every group, without names) is numbered instead, one number or a range by it, and its
// names are listed. Markers are grouped when they lie closer than apart; whether every
// number found a place is told.
ViewNames nameGroups(const std::vector<const Marker*>& named,
                     const std::vector<std::pair<double, double>>& at, const Measures& m,
                     double apart, bool names, Room& room, std::span<const Box> fences,
                     bool& allNumbered) {
    const LabelSizes z = labelSizes(m);
    ViewNames out;
    int next = 1;
    allNumbered = true;
    const double h = z.name * (kAscent + kDescent);
    for (const std::vector<std::size_t>& group : groupsOf(at, apart)) {
        const std::size_t mark = room.taken();
        std::vector<Label> placed;
        std::vector<const Marker*> members;
        bool fits = names;
        for (std::size_t k : group) {
            const std::string& name = named[k]->label;
            if (name.empty()) continue;
            members.push_back(named[k]);
            if (!fits) continue;
            const std::optional<Box> b =
                settle(room, fences, markerBox(at[k].first, at[k].second, m),
                       textWidth(name, z.name), h, z.gap, kNameReach, z.pad);
            if (b)
                placed.push_back(labelAt(*b, z.name, name));
            else
                fits = false;
        }
        if (members.empty()) continue; // markers without names
        if (fits) {
            for (Label& l : placed)
                out.names.push_back(std::move(l));
            continue;
        }
        room.giveBack(mark);
        Box around = markerBox(at[group.front()].first, at[group.front()].second, m);
        for (std::size_t k : group) {
            const Box b = markerBox(at[k].first, at[k].second, m);
            around = {std::min(around.left, b.left), std::min(around.top, b.top),
                      std::max(around.right, b.right), std::max(around.bottom, b.bottom)};
        }
        const int first = next;
        next += static_cast<int>(members.size());
        std::string number = std::to_string(first);
        if (members.size() > 1) number += "\xE2\x80\x93" + std::to_string(next - 1); // an en dash
        const std::optional<Box> b =
            settle(room, fences, around, textWidth(number, z.number),
                   z.number * (kAscent + kDescent), z.gap, kNumberReach, z.pad);
        if (b)
            out.numbers.push_back(labelAt(*b, z.number, number));
        else
            allNumbered = false;
        for (std::size_t k = 0; k < members.size(); ++k)
            out.list.push_back(std::to_string(first + static_cast<int>(k)) + " " +
                               members[k]->label);
    }
    return out;
}

// The names of a view's tagged points, or their numbers. Where the numbers of the groups
// that the names left do not all find a place, the view is numbered without names; where
// even the numbers of markers that lie as one (a marker's size apart) do not, markers twice
// as far apart are grouped, and so on, fewer numbers standing for more markers each. A view
// crowded past the last of those leaves a number off, and only its list names its points.
ViewNames nameView(const std::vector<const Marker*>& named, const Placed& p, const Measures& m,
                   Room& room, std::span<const Box> fences) {
    std::vector<std::pair<double, double>> at;
    for (const Marker* t : named)
        at.push_back({p.screenX(t->at), p.screenY(t->at)});
    const std::size_t mark = room.taken();
    const double widest = std::max(p.width, p.height) + m.marker;
    bool names = true;
    for (double apart = m.marker;; apart = names ? apart : apart * 2, names = false) {
        bool allNumbered = true;
        ViewNames out = nameGroups(named, at, m, apart, names, room, fences, allNumbered);
        if (allNumbered || apart > widest) return out;
        room.giveBack(mark);
    }
}

// The numbers of the points that no polygon uses, beside their dots where there is room;
// where there is none the dot goes unnumbered.
std::vector<Label> nameLoose(const std::vector<const Marker*>& loose, const Placed& p,
                             const Measures& m, double dot, Room& room,
                             std::span<const Box> fences) {
    const LabelSizes z = labelSizes(m);
    std::vector<Label> out;
    for (const Marker* l : loose) {
        if (l->label.empty()) continue;
        const double x = p.screenX(l->at), y = p.screenY(l->at);
        const std::optional<Box> b =
            settle(room, fences, {x - dot, y - dot, x + dot, y + dot}, textWidth(l->label, z.loose),
                   z.loose * (kAscent + kDescent), m.font * 0.2, 1, z.pad);
        if (b) out.push_back(labelAt(*b, z.loose, l->label));
    }
    return out;
}

// Texts beside their points, each on a white halo so that it reads on any hull; id names
// the group of the texts themselves, when it has one.
void labels(Svg& s, const std::vector<Label>& texts, double dy, double font, std::uint32_t ink,
            const std::string& id) {
    if (texts.empty()) return;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            s.put("<g fill=\"#fff\" stroke=\"#fff\" stroke-linejoin=\"round\" stroke-width=\"")
                .px(font * 0.3);
        } else {
            s.put("<g");
            if (!id.empty()) s.put(" id=\"").put(id).put("\"");
            s.put(" fill=\"").colour(ink);
        }
        s.put("\" font-size=\"").px(font).put("\">\n");
        for (const Label& l : texts) {
            s.put("<text x=\"").px(l.x).put("\" y=\"").px(l.y + dy).put("\">");
            s.escaped(l.text).put("</text>\n");
        }
        s.put("</g>\n");
    }
}

// The working tables of a view's polygons, kept from one view to the next. A point lies in
// its view's frame, so its place from the frame's corner fits 32 bits with room to spare.
struct Projection {
    std::vector<std::int32_t> sx,
        sy; // each point on the screen, in tenths of a pixel from the frame's corner
    std::vector<bool> finite;
    // The polygons to fill, far to near once sorted, each with what its path needs but its
    // corners: taken in the mesh's order, rather than looked up in the order of depth.
    struct Fill {
        double depth; // the mean of its corners'
        std::uint32_t polygon;
        std::uint32_t colour; // shaded
    };
    std::vector<Fill> order;
};

// The polygons of a mesh in one view, far to near, each in its material's colour or the one
// painted for it.
void polygons(Svg& s, const Mesh& mesh, const std::vector<std::uint32_t>& colours,
              const std::vector<std::uint32_t>& painted, const Placed& p, Projection& work) {
    const std::size_t n = mesh.points.size();
    const long long cornerX = tenthsOf(p.x), cornerY = tenthsOf(p.y);
    // A point lies in the frame; were it not, it would still be held to 32 bits.
    auto fromCorner = [](long long tenths, long long corner) {
        constexpr long long kReach = std::numeric_limits<std::int32_t>::max() / 2;
        return static_cast<std::int32_t>(std::clamp(tenths - corner, -kReach, kReach));
    };
    std::vector<std::int32_t>& sx = work.sx;
    std::vector<std::int32_t>& sy = work.sy;
    std::vector<bool>& finite = work.finite;
    sx.assign(n, 0);
    sy.assign(n, 0);
    finite.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const Vertex& v = mesh.points[i];
        finite[i] = std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
        if (!finite[i]) continue;
        sx[i] = fromCorner(tenthsOf(p.screenX(v)), cornerX);
        sy[i] = fromCorner(tenthsOf(p.screenY(v)), cornerY);
    }
    std::vector<Projection::Fill>& order = work.order;
    order.clear();
    order.reserve(mesh.polygons());
    const View& v = *p.view;
    const double lightLength =
        std::sqrt(kLight[0] * kLight[0] + kLight[1] * kLight[1] + kLight[2] * kLight[2]);
    // A polygon's colour, shaded by the light that its face takes.
    auto shadeOf = [&](std::uint32_t k, std::span<const Corner> corner, std::uint32_t count) {
        // The face normal (Newell's sum, for any polygon), in the viewer's space, turned to
        // face the viewer: either side of a face lights alike. Its corners are taken from the
        // extent's centre, so that a face far from 0 keeps the digits of its own size.
        const double* centre = p.extent->centre;
        double normal[3] = {0, 0, 0};
        for (std::uint32_t c = 0; c < count; ++c) {
            const Vertex& a = mesh.points[corner[c].point];
            const Vertex& b = mesh.points[corner[c + 1 < count ? c + 1 : 0].point];
            const double ax = a.x - centre[0], ay = a.y - centre[1], az = a.z - centre[2];
            const double bx = b.x - centre[0], by = b.y - centre[1], bz = b.z - centre[2];
            normal[0] += (ay - by) * (az + bz);
            normal[1] += (az - bz) * (ax + bx);
            normal[2] += (ax - bx) * (ay + by);
        }
        double seen[3] = {v.rightSign * normal[v.right], v.upSign * normal[v.up],
                          v.nearSign * normal[v.near]};
        const double length = std::hypot(seen[0], seen[1], seen[2]);
        double lit = 0;
        if (length > 0 && std::isfinite(length)) {
            const double facing = seen[2] < 0 ? -1.0 : 1.0;
            const double cosine =
                (seen[0] * kLight[0] + seen[1] * kLight[1] + seen[2] * kLight[2]) /
                (length * lightLength);
            lit = std::clamp(facing * cosine, -1.0, 1.0);
        }
        const double shade = kDarkest + (kBrightest - kDarkest) * (0.5 + 0.5 * lit);
        const std::uint32_t material = mesh.polys[k].material;
        std::uint32_t base = material < colours.size() ? colours[material] : 0xC0C0C0;
        if (k < painted.size() && painted[k] != kMaterialColour) base = painted[k];
        std::uint32_t shaded = 0;
        for (int shift = 16; shift >= 0; shift -= 8)
            shaded |= static_cast<std::uint32_t>(std::lround((base >> shift & 0xFF) * shade))
                      << shift;
        return shaded;
    };
    for (std::uint32_t k = 0; k < mesh.polygons(); ++k) {
        const std::span<const Corner> corner = mesh.polygon(k);
        const std::uint32_t count = mesh.cornerCount(k);
        if (count < 3) continue; // a point or a line has no face to fill
        double d = 0;
        // Twice the area on screen. A closed outline's sum is the same wherever it lies, so the
        // frame's corner stands for the picture's; it wraps rather than overflows in a polygon
        // of millions of corners, as only whether it is 0 counts.
        std::uint64_t area = 0;
        bool drawable = true;
        for (std::uint32_t c = 0; c < count && drawable; ++c) {
            const std::uint32_t a = corner[c].point, b = corner[c + 1 < count ? c + 1 : 0].point;
            drawable = finite[a] && finite[b];
            d += p.depth(mesh.points[a]);
            area += static_cast<std::uint64_t>(std::int64_t{sx[a]} * sy[b] -
                                               std::int64_t{sx[b]} * sy[a]);
        }
        // A face seen edge-on covers nothing.
        if (!drawable || area == 0) continue;
        order.push_back({d / count, k, shadeOf(k, corner, count)});
    }
    // Polygons at one depth keep the mesh's order.
    std::stable_sort(
        order.begin(), order.end(),
        [](const Projection::Fill& a, const Projection::Fill& b) { return a.depth < b.depth; });
    for (const Projection::Fill& fill : order) {
        const std::span<const Corner> corner = mesh.polygon(fill.polygon);
        const std::uint32_t count = mesh.cornerCount(fill.polygon);
        // The first corner where it lies, the others as steps from the one before.
        const std::uint32_t first = corner[0].point;
        s.put("<path d=\"M")
            .tenths(cornerX + sx[first])
            .put(" ")
            .tenths(cornerY + sy[first])
            .put("l");
        long long atX = sx[first], atY = sy[first];
        for (std::uint32_t c = 1; c < count; ++c) {
            const std::uint32_t q = corner[c].point;
            const long long dx = sx[q] - atX, dy = sy[q] - atY;
            if (c > 1 && dx >= 0) s.put(" ");
            s.tenths(dx);
            if (dy >= 0) s.put(" ");
            s.tenths(dy);
            atX = sx[q];
            atY = sy[q];
        }
        s.put("z\" fill=\"").colour(fill.colour).put("\"/>\n");
    }
}

// A line of the picture's own text (a caption, a number at a frame's edge) or an arrow: the
// names of the markers keep off both.
struct Words {
    double x = 0, y = 0, font = 0;
    Anchor anchor = Anchor::Start;
    std::string content;
};
struct Arrow {
    double x0, y0, x1, y1, head;
};
struct Furniture {
    std::vector<Words> words;
    std::vector<Arrow> arrows;
    void say(double x, double y, double font, Anchor anchor, std::string content) {
        Words w;
        w.x = x;
        w.y = y;
        w.font = font;
        w.anchor = anchor;
        w.content = std::move(content);
        words.push_back(std::move(w));
    }
    void take(Room& room) const {
        for (const Words& w : words)
            room.take(TextBox(w.content, w.x, w.y, w.font, w.anchor));
        for (const Arrow& a : arrows) {
            const double r = a.head;
            room.take({std::min(a.x0, a.x1) - r, std::min(a.y0, a.y1) - r, std::max(a.x0, a.x1) + r,
                       std::max(a.y0, a.y1) + r});
        }
    }
    void draw(Svg& s, double dy) const {
        for (const Words& w : words)
            text(s, w.x, w.y + dy, w.font, w.anchor, w.content);
        for (const Arrow& a : arrows)
            arrow(s, a.x0, a.y0 + dy, a.x1, a.y1 + dy, a.head);
    }
};

std::string seenFrom(const Scene& scene, const View& v) {
    const double sign = v.nearSign * (v.near == 2 && scene.negatedZ ? -1 : 1);
    return std::string(v.caption) + ", seen from " + (sign > 0 ? "+" : "-") + kAxisNames[v.near];
}

// A view's caption and the labels of its frame: the extent at each edge in the file's own
// coordinates, and an arrow for the way each axis grows.
Furniture furnitureOf(const Scene& scene, const Extent& e, const Placed& p, const Measures& m) {
    Furniture f;
    const View& v = *p.view;
    f.say(p.x, p.y - m.font * 0.7, m.font, Anchor::Start, seenFrom(scene, v));
    const double font = m.font * 0.85;
    // Across, under the frame.
    const double low = fileValue(scene, v.right, v.rightSign > 0 ? e.min[v.right] : e.max[v.right]);
    const double high =
        fileValue(scene, v.right, v.rightSign > 0 ? e.max[v.right] : e.min[v.right]);
    const double base = p.y + p.height + m.font * 1.4;
    f.say(p.x, base, font, Anchor::Start, number(low));
    f.say(p.x + p.width, base, font, Anchor::End, number(high));
    const bool growsRight = high > low;
    const double mid = p.x + p.width / 2, reach = m.font;
    const double axisY = base - font * 0.35;
    f.arrows.push_back({growsRight ? mid - reach : mid + reach, axisY,
                        growsRight ? mid + reach : mid - reach, axisY, font * 0.6});
    f.say(growsRight ? mid + reach + font * 0.3 : mid - reach - font * 0.3, base, font,
          growsRight ? Anchor::Start : Anchor::End, std::string(1, kAxisNames[v.right]));
    // Up, left of the frame.
    const double top = fileValue(scene, v.up, v.upSign > 0 ? e.max[v.up] : e.min[v.up]);
    const double bottom = fileValue(scene, v.up, v.upSign > 0 ? e.min[v.up] : e.max[v.up]);
    const double edge = p.x - m.font * 0.4;
    if (p.height < font * 1.2) {
        // Too low for a number at each edge: both on one line.
        f.say(edge, p.y + p.height / 2 + font * 0.35, font, Anchor::End,
              number(bottom) + " to " + number(top));
    } else {
        f.say(edge, p.y + font * 0.35, font, Anchor::End, number(top));
        f.say(edge, p.y + p.height + font * 0.35, font, Anchor::End, number(bottom));
    }
    if (p.height > m.font * 4.5) {
        const bool growsUp = top > bottom;
        const double middle = p.y + p.height / 2, axisX = edge - font * 0.5;
        f.arrows.push_back({axisX, growsUp ? middle + reach : middle - reach, axisX,
                            growsUp ? middle - reach : middle + reach, font * 0.6});
        f.say(axisX - font * 0.4,
              growsUp ? middle - reach - font * 0.2 : middle + reach + font * 0.9, font,
              Anchor::End, std::string(1, kAxisNames[v.up]));
    }
    return f;
}

// What a view shows apart from its mesh, worked out once for every block: the frame's text,
// and the names of the tagged points, or their numbers.
struct ViewLayout {
    Placed at; // in a block whose top lies at 0
    Furniture furniture;
    ViewNames names;
};

Placed lowered(const Placed& p, double dy) {
    Placed q = p;
    q.y += dy;
    return q;
}

std::string viewId(const SceneMesh& mesh, const View& v) {
    return "mesh" + std::to_string(mesh.number) + "-" + v.id;
}

// One view of a mesh, in the block whose top lies at dy. The numbers of the loose points
// take what room the names left them.
void drawView(Svg& s, const Scene& scene, const SceneMesh& mesh, const ViewLayout& layout,
              double dy, const Measures& m, const std::vector<bool>& hidden, Room& room,
              std::span<const Box> fences, Projection& work) {
    const Placed p = lowered(layout.at, dy);
    const View& v = *p.view;
    const std::string id = viewId(mesh, v);
    s.put("<rect id=\"").put(id).put("\" x=\"").px(p.x).put("\" y=\"").px(p.y);
    s.put("\" width=\"")
        .px(p.width)
        .put("\" height=\"")
        .px(p.height)
        .put("\" fill=\"none\" stroke=\"")
        .colour(kFrameInk);
    s.put("\" stroke-width=\"")
        .px(m.line * 1.5)
        .put("\" stroke-dasharray=\"")
        .px(m.font * 0.3)
        .put(" ")
        .px(m.font * 0.3);
    s.put("\"/>\n");
    layout.furniture.draw(s, dy);

    s.put("<g stroke=\"").colour(kInk).put("\" stroke-opacity=\"0.55\" stroke-width=\"").px(m.line);
    s.put("\" stroke-linejoin=\"round\">\n");
    polygons(s, mesh.mesh, scene.colours, mesh.painted, p, work);
    s.put("</g>\n");

    const double dot = std::max(1.5, m.font * 0.16);
    std::vector<const Marker*> loose;
    for (const Marker& l : mesh.loose)
        loose.push_back(&l);
    for (const Marker& t : scene.tagged)
        if (t.kind == PointKind::Loose) loose.push_back(&t);
    for (const Marker* l : loose)
        looseDot(s, p.screenX(l->at), p.screenY(l->at), dot);
    const LabelSizes z = labelSizes(m);
    labels(s, layout.names.names, dy, z.name, kInk, id + "-names");
    labels(s, layout.names.numbers, dy, z.number, kInk, id + "-numbers");
    labels(s, nameLoose(loose, layout.at, m, dot, room, fences), dy, z.loose, kLooseInk, "");
    for (const Marker& t : scene.tagged) {
        if (t.kind == PointKind::Loose) continue;
        marker(s, t, p.screenX(t.at), p.screenY(t.at), m.marker,
               hidden[static_cast<std::size_t>(&t - scene.tagged.data())]);
    }
}

// The lists of a block's numbered markers, below its views: for each view that numbers any,
// a heading, then its lines flowing in rows across the picture.
struct Lists {
    Furniture headings;
    std::array<std::vector<Label>, 3> lines; // from the lists' top
    double height = 0;
};

// A line of a list cut to width, where it ends in an ellipsis.
std::string fitted(const std::string& line, double font, double width) {
    if (textWidth(line, font) <= width) return line;
    const auto room = static_cast<std::size_t>(std::max(0.0, width / textWidth("x", font) - 3));
    return std::string(CutText(line, room)) + "\xE2\x80\xA6";
}

Lists listsOf(const std::array<ViewLayout, 3>& views, const Measures& m) {
    Lists out;
    const double font = m.font * 0.85, row = m.font * 1.5, apart = m.font * 1.2;
    const double left = m.margin, right = m.width - m.margin;
    double y = 0;
    for (std::size_t v = 0; v < views.size(); ++v) {
        const std::vector<std::string>& list = views[v].names.list;
        if (list.empty()) continue;
        const std::string heading = std::string("Numbered in the ") + kViews[v].id + " view:";
        out.headings.say(left, y + row * 0.8, font, Anchor::Start, heading);
        double x = left + textWidth(heading, font) + apart;
        for (const std::string& line : list) {
            const std::string shown = fitted(line, font, right - left);
            const double w = textWidth(shown, font);
            if (x + w > right) {
                x = left;
                y += row;
            }
            Label l;
            l.x = x;
            l.y = y + row * 0.8;
            l.text = shown;
            out.lines[v].push_back(std::move(l));
            x += w + apart;
        }
        y += row;
    }
    out.height = y > 0 ? y + m.font * 0.6 : 0;
    return out;
}

void drawLists(Svg& s, const SceneMesh& mesh, const Lists& lists, double dy, const Measures& m) {
    lists.headings.draw(s, dy);
    for (std::size_t v = 0; v < lists.lines.size(); ++v) {
        if (lists.lines[v].empty()) continue;
        s.put("<g id=\"").put(viewId(mesh, kViews[v])).put("-list\" font-size=\"");
        s.px(m.font * 0.85).put("\">\n");
        for (const Label& l : lists.lines[v]) {
            s.put("<text x=\"").px(l.x).put("\" y=\"").px(l.y + dy).put("\">");
            s.escaped(l.text).put("</text>\n");
        }
        s.put("</g>\n");
    }
}

// A material's sample in the legend: a square of its colour, outlined as the polygons are.
void swatch(Svg& s, double x, double y, double r, std::uint32_t colour) {
    s.put("<rect x=\"").px(x - r).put("\" y=\"").px(y - r).put("\" width=\"").px(2 * r);
    s.put("\" height=\"").px(2 * r).put("\" fill=\"").colour(colour).put("\" stroke=\"");
    s.colour(kInk).put("\" stroke-opacity=\"0.55\" stroke-width=\"").px(r * 0.15).put("\"/>\n");
}

// The legend's entries: one per kind of point the picture shows, and one per material drawn
// in its texture's colours.
struct Entry {
    Marker sample;
    std::string text;
    std::uint32_t swatch = kMaterialColour; // a material's sample in place of a marker's
};

// Built member by member: the cross compiler warns of an uninitialised string in a braced
// temporary here.
Entry legendEntry(PointKind kind, int quadrant, const char* label, std::string text) {
    Entry e;
    e.sample.kind = kind;
    e.sample.quadrant = quadrant;
    e.sample.label = label;
    e.text = std::move(text);
    return e;
}

std::vector<Entry> legendEntries(const Scene& scene, bool anyHidden) {
    bool has[5] = {};
    bool quadrant[6] = {};
    bool loose = false;
    for (const Marker& t : scene.tagged) {
        has[static_cast<int>(t.kind)] = true;
        if (t.kind == PointKind::Damage && t.quadrant >= 1 && t.quadrant <= 6)
            quadrant[t.quadrant - 1] = true;
    }
    for (const SceneMesh& m : scene.meshes)
        loose = loose || !m.loose.empty();
    std::vector<Entry> entries;
    if (has[static_cast<int>(PointKind::Hardpoint)])
        entries.push_back(legendEntry(PointKind::Hardpoint, 0, "", "hardpoint"));
    if (has[static_cast<int>(PointKind::Pivot)])
        entries.push_back(legendEntry(PointKind::Pivot, 0, "", "pivot"));
    if (has[static_cast<int>(PointKind::Other)])
        entries.push_back(legendEntry(PointKind::Other, 0, "", "other name"));
    if (has[static_cast<int>(PointKind::Damage)])
        for (int q = 1; q <= 6; ++q)
            entries.push_back(legendEntry(PointKind::Damage, q, "",
                                          "damage, quadrant " + std::to_string(q) + " " +
                                              kQuadrantNames[q - 1] +
                                              (quadrant[q - 1] ? "" : " (none)")));
    if (anyHidden)
        entries.push_back(legendEntry(PointKind::Hardpoint, 0, "hidden",
                                      "broken ring: behind the hull or inside it, in that view"));
    if (loose || has[static_cast<int>(PointKind::Loose)])
        entries.push_back(legendEntry(PointKind::Loose, 0, "",
                                      "point that no polygon uses (numbered as info lists it)"));
    for (const TexturedMaterial& t : scene.textured) {
        Entry e = legendEntry(PointKind::Loose, 0, "", t.name + ": the colours of " + t.file);
        e.swatch = t.mean;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string headingOf(const Scene& scene, const SceneMesh& m) {
    std::string s = scene.modelFile ? "Mesh " + std::to_string(m.number) + ": " : "";
    s += std::to_string(m.mesh.points.size()) +
         (m.mesh.points.size() == 1 ? " point, " : " points, ") +
         std::to_string(m.mesh.polygons()) + (m.mesh.polygons() == 1 ? " polygon" : " polygons");
    return s;
}

} // namespace

Box TextBox(std::string_view text, double x, double baseline, double font, Anchor anchor) {
    const double w = textWidth(text, font);
    const double left = anchor == Anchor::Start ? x : anchor == Anchor::End ? x - w : x - w / 2;
    return {left, baseline - font * kAscent, left + w, baseline + font * kDescent};
}

ByteBlock DrawScene(const Scene& scene, int size) {
    size = std::clamp(size, kMinSize, kMaxSize);
    const Measures m = measuresFor(size);
    const Extent e = extentOf(scene);

    // Room left of each column for the numbers of its frames' upright edges: one at each
    // edge, or both on one line beside a frame too low for two. At most a third of the
    // picture, so that the views always keep some of its width: a number too long for that
    // runs past the edge rather than squeeze the views away.
    auto gutter = [&](std::initializer_list<const View*> views, bool oneLine) {
        double widest = m.font * 2.2;
        for (const View* v : views) {
            const std::string low = number(fileValue(scene, v->up, e.min[v->up]));
            const std::string high = number(fileValue(scene, v->up, e.max[v->up]));
            const std::string widestText = oneLine                    ? low + " to " + high
                                           : low.size() > high.size() ? low
                                                                      : high;
            widest = std::max(widest, textWidth(widestText, m.font * 0.85) + m.font * 0.8);
        }
        return std::min(widest, size / 3.0);
    };
    const double across = e.length(2) + e.length(0); // the side view's width and the front view's
    // The views fill the width, unless a tall ship would then make a block more than twice
    // as high as the picture is wide. The width left is never 0 (the gutters take at most two
    // thirds, the margins and the gap less than a quarter), so neither is the scale, however
    // large or small the model.
    auto scaleFor = [&](double gutters) {
        return std::min((size - 2 * m.margin - gutters - m.gap) / across,
                        2.0 * size / (e.length(0) + e.length(1)));
    };
    double leftGutter = gutter({&kViews[0], &kViews[1]}, false),
           rightGutter = gutter({&kViews[2]}, false);
    double scale = scaleFor(leftGutter + rightGutter);
    const bool lowTop = e.length(0) * scale < m.font * 0.85 * 1.2,
               lowSide = e.length(1) * scale < m.font * 0.85 * 1.2;
    if (lowTop || lowSide) {
        if (lowTop) leftGutter = std::max(leftGutter, gutter({&kViews[0]}, true));
        if (lowSide) leftGutter = std::max(leftGutter, gutter({&kViews[1]}, true));
        if (lowSide) rightGutter = gutter({&kViews[2]}, true);
        scale = scaleFor(leftGutter + rightGutter);
    }

    // A block's views, placed as if its top lay at 0: every block places them alike, and
    // names its tagged points alike, below a heading that the names keep off.
    const double heading = m.font * 1.8, caption = m.font * 2.0, under = m.font * 2.4;
    const double leftX = m.margin + leftGutter;
    const double rightX = leftX + e.length(2) * scale + m.gap + rightGutter;
    std::array<ViewLayout, 3> views;
    views[0].at = place(kViews[0], e, scale, leftX, heading + caption);
    const double lower = heading + caption + views[0].at.height + under + caption;
    views[1].at = place(kViews[1], e, scale, leftX, lower);
    views[2].at = place(kViews[2], e, scale, rightX, lower);
    const double viewsHeight = lower + views[1].at.height + under;
    // The names keep a little inside the picture's edges, which the rounding of their
    // places to tenths of a pixel might otherwise cross.
    const double inset = m.font * 0.1;
    Room room({inset, heading, size - inset, viewsHeight}, m.font * 3);
    std::vector<const Marker*> named;
    for (const Marker& t : scene.tagged)
        if (t.kind != PointKind::Loose) named.push_back(&t);
    for (ViewLayout& v : views) {
        v.furniture = furnitureOf(scene, e, v.at, m);
        v.furniture.take(room);
        for (const Marker* t : named)
            room.take(markerBox(v.at.screenX(t->at), v.at.screenY(t->at), m));
    }
    // A view's names keep out of the other views' frames.
    auto fencesOf = [&](std::size_t v) {
        std::array<Box, 2> fences{};
        std::size_t n = 0;
        for (std::size_t k = 0; k < views.size(); ++k) {
            const Placed& o = views[k].at;
            if (k != v) fences[n++] = {o.x, o.y, o.x + o.width, o.y + o.height};
        }
        return fences;
    };
    for (std::size_t v = 0; v < views.size(); ++v)
        views[v].names = nameView(named, views[v].at, m, room, fencesOf(v));
    const Lists lists = listsOf(views, m);
    const double blockHeight = viewsHeight + lists.height;

    // A model without a mesh still shows its tagged points, in empty views.
    std::vector<const SceneMesh*> blocks;
    SceneMesh none;
    none.number = 0;
    for (const SceneMesh& mesh : scene.meshes)
        blocks.push_back(&mesh);
    if (blocks.empty()) blocks.push_back(&none);

    // Which tagged points each view shows behind or inside its mesh.
    double longest = 0;
    for (int a = 0; a < 3; ++a)
        longest = std::max(longest, e.length(a));
    std::vector<std::array<std::vector<bool>, 3>> hidden(blocks.size());
    bool anyHidden = false;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const bool look = double(blocks[b]->mesh.corners.size()) * double(scene.tagged.size()) <=
                          kMostHiddenTests;
        for (int v = 0; v < 3; ++v) {
            hidden[b][static_cast<std::size_t>(v)].assign(scene.tagged.size(), false);
            for (std::size_t t = 0; look && t < scene.tagged.size(); ++t) {
                const bool covered =
                    scene.tagged[t].kind != PointKind::Loose &&
                    hiddenIn(blocks[b]->mesh, kViews[v], scene.tagged[t].at, longest * 1e-4);
                hidden[b][static_cast<std::size_t>(v)][t] = covered;
                anyHidden = anyHidden || covered;
            }
        }
    }

    std::vector<Entry> entries = legendEntries(scene, anyHidden);
    // The legend flows in rows across the picture.
    const double entryGap = m.font * 1.6, rowHeight = m.font * 1.7, usable = size - 2 * m.margin;
    std::vector<std::pair<double, double>> at; // of each entry, from the legend's top left
    double cx = 0, cy = 0;
    for (Entry& entry : entries) {
        entry.text = fitted(entry.text, m.font * 0.85, usable - m.marker * 3);
        const double w = m.marker * 3 + textWidth(entry.text, m.font * 0.85);
        if (cx > 0 && cx + w > usable) {
            cx = 0;
            cy += rowHeight;
        }
        at.push_back({cx, cy});
        cx += w + entryGap;
    }
    const double legendHeight = entries.empty() ? 0 : cy + rowHeight + m.font;

    const double titleHeight = m.font * 2.4;
    const double height = m.margin + titleHeight +
                          blockHeight * static_cast<double>(blocks.size()) + legendHeight +
                          m.margin;

    // Room for the text: a path takes up to some 40 bytes and 16 a corner (two steps of up to
    // seven characters and their blanks), in each of three views. The pages that a smaller
    // picture leaves unwritten cost nothing; a block too small is copied to a larger one.
    std::size_t expected = 16384;
    for (const SceneMesh& mesh : scene.meshes)
        expected += (mesh.mesh.polygons() * 40 + mesh.mesh.corners.size() * 16) * 3;
    Svg s(expected);
    s.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    s.put("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"")
        .integer(size)
        .put("\" height=\"");
    const long long whole = (tenthsOf(height) + 9) / 10; // the height in whole pixels, up
    s.integer(whole).put("\" viewBox=\"0 0 ").integer(size).put(" ");
    s.integer(whole).put("\" font-family=\"sans-serif\" fill=\"").colour(kInk).put("\">\n");
    s.put("<title>").escaped(scene.title).put("</title>\n");
    s.put("<rect width=\"").integer(size).put("\" height=\"").integer(whole);
    s.put("\" fill=\"").colour(kBackground).put("\"/>\n");
    text(s, m.margin, m.margin + m.font * 1.1, m.font * 1.3, Anchor::Start, scene.title);

    double y = m.margin + titleHeight;
    Projection work;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const SceneMesh& mesh = *blocks[b];
        text(s, m.margin, y + m.font, m.font * 1.05, Anchor::Start,
             mesh.number == 0 ? "No mesh" : headingOf(scene, mesh));
        // The loose points' numbers of this mesh give their room back for the next.
        const std::size_t mark = room.taken();
        for (std::size_t v = 0; v < views.size(); ++v)
            drawView(s, scene, mesh, views[v], y, m, hidden[b][v], room, fencesOf(v), work);
        room.giveBack(mark);
        drawLists(s, mesh, lists, y + viewsHeight, m);
        y += blockHeight;
    }

    if (!entries.empty()) {
        y += m.font * 0.6;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const double x = m.margin + at[k].first, row = y + at[k].second + m.font * 0.5;
            if (entries[k].swatch != kMaterialColour)
                swatch(s, x + m.marker, row, m.marker * 1.2, entries[k].swatch);
            else if (entries[k].sample.kind == PointKind::Loose)
                looseDot(s, x + m.marker, row, std::max(1.5, m.font * 0.16));
            else
                marker(s, entries[k].sample, x + m.marker, row, m.marker,
                       entries[k].sample.label == "hidden");
            text(s, x + m.marker * 3, row + m.font * 0.3, m.font * 0.85, Anchor::Start,
                 entries[k].text);
        }
    }
    s.put("</svg>\n");
    return s.take();
}

} // namespace kw::render

// Drawing a model as a picture: three orthographic views (top, side, front) of each mesh,
// shaded by material, with every tagged point marked and named, written as one plain SVG 1.1
// file for a browser, an image viewer or a mod's page.
//
// The drawing's space is the one of a .mod's meshes and of OBJ (right-handed, y up; a ship's
// bow lies towards -z, its right side towards +x). A .lwo's points and a .mod's tagged points
// hold z negated (LightWave's space) and are turned into it; the picture's axis labels name
// each file's own axes.
#pragma once

#include "jobs/jobs.h"
#include "examine/examine.h"
#include "fileio/fileio.h"
#include "formats/formats.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kw::render {

// The picture's width in pixels.
constexpr int kMinSize = 200;
constexpr int kMaxSize = 20000;
constexpr int kDefaultSize = 1024;

// What a marker stands for; damage points are coloured by their shield quadrant.
using examine::PointKind;

struct Marker {
    PointKind kind = PointKind::Loose;
    int quadrant = 0;  // of a damage point, 1 to 6
    std::string label; // as info names the point; empty for none
    Vertex at{};       // in the drawing's space
};

// A polygon drawn in its material's colour.
constexpr std::uint32_t kMaterialColour = 0xFFFFFFFFu;

struct SceneMesh {
    int number = 1;            // from 1, as info counts the meshes
    Mesh mesh;                 // points in the drawing's space
    std::vector<Marker> loose; // points of the mesh that no polygon uses
    // The 0xRRGGBB of each polygon, by Mesh::polys, that is drawn in its texture's colour,
    // else kMaterialColour; empty when none is.
    std::vector<std::uint32_t> painted;
};

// A material drawn in the colours of its texture, as the legend names it.
struct TexturedMaterial {
    std::string name;       // the material's, else its texture's
    std::string file;       // the texture's file, without its folder
    std::uint32_t mean = 0; // the texture's mean colour, 0xRRGGBB
};

struct Scene {
    std::string title;                  // the file's name, without its folder
    bool negatedZ = false;              // the file's z is the drawing's -z (a .lwo)
    bool modelFile = false;             // a .mod: its meshes are numbered in the headings
    std::vector<std::uint32_t> colours; // 0xRRGGBB of each material, by Mesh::materials
    std::vector<SceneMesh> meshes;
    std::vector<Marker> tagged; // shown in every view of every mesh
    std::vector<TexturedMaterial> textured;
};

// Where on the picture a line of its text lies, roughly: the width of sans-serif text at
// font pixels, counted by its bytes (a character beyond ASCII is given room to spare), and
// its height from the capitals' tops to the descenders' feet about its baseline. The names
// of the markers are kept off each other by these boxes.
struct Box {
    double left, top, right, bottom;
    bool overlaps(const Box& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};
enum class Anchor { Start, Middle, End }; // which of the text's ends x names, as SVG's text-anchor
Box TextBox(std::string_view text, double x, double baseline, double font,
            Anchor anchor = Anchor::Start);

// The SVG text of scene, size pixels wide (kMinSize to kMaxSize).
ByteBlock DrawScene(const Scene& scene, int size);

struct RenderParams {
    std::string input;                       // .mod, .lwo, .obj, .gltf or .glb
    const formats::Format* format = nullptr; // its row of the table of formats
    std::string output;                      // the .svg to create
    int size = kDefaultSize;
    int mesh = 0;                      // the one mesh to draw, from 1; 0 for all of them
    std::vector<std::string> textures; // folders of textures, looked in after the input's own
};

// Reads input through the walks of info and check and the readers behind them, and creates
// output. A textured material whose texture is found (beside the input, then in each folder
// of textures) is drawn in the texture's colours over each polygon's texture coordinates. A file in
// which check finds problems is refused: they are added to problems, each naming its file, and
// nothing is written. Other failures (a file that cannot be opened or created, a mesh the model
// lacks) are told to the report.
JobResult Render(Report& report, const RenderParams& params, std::vector<Diagnostic>& problems);

} // namespace kw::render

// The game's textures: bitmap files beside a .mod, named by a material's texture name (the
// .mod keeps no extension), with a self-illumination map NAMEi beside NAME. This room finds
// them, reads them into plain pixels, and writes pixels as the files that glTF and the game
// take: PNG for glTF, 24-bit BMP or Targa for the game.
#pragma once

#include "keelwright/report.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace kw::texture {

enum class ImageFormat { BMP, TGA, PNG };

// "BMP", "Targa", "PNG".
const char* FormatName(ImageFormat format);
// ".bmp", ".tga", ".png".
const char* FormatExtension(ImageFormat format);
// The format a file's name says, by its extension in any letter case.
std::optional<ImageFormat> FormatOfName(const std::string& name);

// Pixels as RGBA bytes, the top row first, each row left to right.
struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    // The pixel at (x, y), y from the top.
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

// An image larger than this is refused: the game's textures are a few hundred pixels on a
// side, and a damaged header must not make us decode gigabytes.
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = 16u << 20; // 64 MiB of RGBA
// A file larger than this is no texture of ours: refused before it is read.
inline constexpr std::uint64_t kMaxImageFileBytes = 256u << 20;

// ---- finding ------------------------------------------------------------------------------

// A texture's file: its path and its format (told by its extension).
struct Found {
    std::string path;
    ImageFormat format = ImageFormat::BMP;
};

// The files of one texture name: the texture and its self-illumination map, where found.
struct TextureFiles {
    std::optional<Found> image, glow;
};

// The name a texture's self-illumination map has: NAME followed by i.
std::string GlowName(const std::string& name);

// The formats of texture files, in the order FindTexture looks for them in a folder.
std::span<const ImageFormat> SearchOrder();

// Looks for NAME.bmp, NAME.tga and NAME.png, in any letter case (game folders come from
// Windows), in each folder in turn (the .mod's own first, then those the user gave): the
// first folder that holds one wins, and in it .bmp before .tga before .png, and a name in
// the case given before one in another. Only regular files count. An empty folder stands
// for the current one.
std::optional<Found> FindTexture(const std::string& name, std::span<const std::string> folders);

// The texture and its NAMEi map, each found as FindTexture finds it.
TextureFiles FindTextureFiles(const std::string& name, std::span<const std::string> folders);

// The folders a texture of a file is looked for in: the file's own, then the given ones.
std::vector<std::string> TextureFolders(const std::string& file,
                                        std::span<const std::string> given);

// ---- reading ------------------------------------------------------------------------------

// The size of an image read from its header alone, without decoding it.
struct ImageSize {
    std::uint32_t width = 0, height = 0;
};

// An image decoded from a file's bytes: Targa (every kind, its origin honoured), BMP (bottom-up
// and top-down, 1 to 32 bits, run-length coded 4 and 8 bits), PNG. None, after a warning that
// names the file and why, when the bytes are no such image or one larger than the limits.
std::optional<Image> DecodeImage(Report& report, const std::string& name,
                                 std::span<const std::uint8_t> bytes);
// The same without decoding the pixels: the size, or none after a warning.
std::optional<ImageSize> PeekImage(Report& report, const std::string& name,
                                   std::span<const std::uint8_t> bytes);

// A file's bytes, for an image: none, after a warning naming the file and why, when it
// cannot be read or is larger than kMaxImageFileBytes. The file is only read.
std::optional<std::vector<std::uint8_t>> ReadImageBytes(Report& report, const std::string& path);

// An image file read and decoded.
std::optional<Image> ReadImage(Report& report, const std::string& path);

// ---- writing ------------------------------------------------------------------------------

std::vector<std::uint8_t> EncodePNG(const Image& image);
// 24 bits per pixel, uncompressed, as the game reads them (alpha dropped): BMP bottom-up,
// Targa with its origin at the bottom left.
std::vector<std::uint8_t> EncodeBMP(const Image& image);
std::vector<std::uint8_t> EncodeTGA(const Image& image);
std::vector<std::uint8_t> Encode(const Image& image, ImageFormat format);

// ---- colour -------------------------------------------------------------------------------

// The mean of the image's pixels' colour, RGB bytes.
std::uint32_t MeanColour(const Image& image);
// The pixel that texture coordinates (u, v) fall on, as the game has them (v running down
// the image from its top), wrapped as a repeating texture wraps; RGB bytes.
std::uint32_t ColourAt(const Image& image, float u, float v);

// ---- an export's textures ---------------------------------------------------------------

// How an export's files refer to a texture: not at all (LightWave), by the found file's path
// (OBJ), embedded as PNG (.glb), or as a PNG beside the file (.gltf).
enum class TextureUse { None, Path, Embedded, Beside };

// A texture of an export, as its files refer to it.
struct ExportedTexture {
    Found file;
    std::string path;              // Path: the file from the export's folder, '/' between folders
    std::vector<std::uint8_t> png; // Embedded: the picture as PNG, a found PNG's bytes as they are
    std::string pngName;           // Beside: the PNG's name in the export's folder
};

// The textures of one export job, each looked for, read and (beside a .gltf) written once,
// however many meshes and materials name it. A texture that is not found, or whose file
// cannot be read, is exported without its image; its NAMEi map is often absent and is not
// said to be.
class ExportTextures {
  public:
    // Creates one of the job's files: a PNG beside a .gltf, under its path. It fails the job
    // (FailJob) after a message when it cannot.
    using Writer =
        std::function<void(Report& report, const std::string& path, std::vector<std::uint8_t>)>;
    // mod names the .mod in the warnings; folders are those looked in (TextureFolders); out is
    // the folder of the export's files.
    ExportTextures(TextureUse use, std::string mod, std::vector<std::string> folders,
                   std::string out, Writer writer);
    // The texture name of material (glow: its NAMEi map); null when it is not found or cannot
    // be read, after one warning a job for the texture.
    const ExportedTexture* get(Report& report, const std::string& name, bool glow,
                               const std::string& material);

  private:
    std::optional<ExportedTexture> make(Report& report, const std::string& wanted);
    TextureUse use_;
    std::string mod_;
    std::vector<std::string> folders_;
    std::string out_;
    Writer writer_;
    std::map<std::string, std::optional<ExportedTexture>> known_; // by lower-case name
    std::set<std::string> said_;                                  // names warned of
};

// A file's path from a folder, '/' between folders, as an OBJ's library names its maps; the
// whole path where there is no way from the folder (another drive).
std::string PathFrom(const std::string& folder, const std::string& file);
// Whether two names name one folder; an empty name stands for the current one.
bool SameFolder(const std::string& a, const std::string& b);

} // namespace kw::texture

// Reading and writing the textures' pixels. The image library decodes PNG, Targa and most
// BMP files; the run-length coded BMP of 4 and 8 bits, which it refuses, is decoded here,
// and so is the one Targa flag it leaves aside (the origin at the right). The game's BMP and
// Targa files are written here, PNG by the library.
#include "fileio/fileio.h"
#include "fileio/platform.h"
#include "texture/texture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

// The library, decoding from memory only and only the formats textures come in. Its limit on
// a side is ours, so that a damaged header is refused before anything is allocated.
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_FAILURE_USERMSG
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace kw::texture {

static_assert(STBI_MAX_DIMENSIONS == kMaxImageSide);

namespace {

// Little-endian fields of the headers, read only where the bytes hold them.
std::uint32_t u16At(std::span<const std::uint8_t> b, std::size_t at) {
    return at + 2 <= b.size() ? GetU16LE(b.data() + at) : 0;
}
std::uint32_t u32At(std::span<const std::uint8_t> b, std::size_t at) {
    return at + 4 <= b.size() ? GetU32LE(b.data() + at) : 0;
}
std::int32_t i32At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(u32At(b, at));
}

bool sizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

void refuse(Report& report, const std::string& name, const std::string& why) {
    report.Warning("%s: the image cannot be read: %s.\n", name.c_str(), why.c_str());
}

std::string tooLarge(std::uint64_t width, std::uint64_t height) {
    return "it is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
           std::to_string(kMaxImageSide) + " on a side and " + std::to_string(kMaxImagePixels) +
           " in all are read";
}

// ---- BMP, run-length coded ------------------------------------------------------------------

// The fields of a BMP's headers: the file header of 14 bytes, then the information header.
constexpr std::size_t kBmpFileHeader = 14;
constexpr std::uint32_t kBmpRle8 = 1, kBmpRle4 = 2;

bool isBmp(std::span<const std::uint8_t> b) {
    return b.size() >= 2 && b[0] == 'B' && b[1] == 'M';
}
std::uint32_t bmpCompression(std::span<const std::uint8_t> b) {
    return u32At(b, kBmpFileHeader + 16);
}

// A run-length coded BMP of 8 or 4 bits a pixel: pairs of (count, index) runs, and escapes
// for the end of a row, the end of the picture, a jump, and a stretch of literal indices.
// Its rows run from the bottom; pixels that no run reaches take the palette's first colour.
std::optional<Image> decodeRleBmp(Report& report, const std::string& name,
                                  std::span<const std::uint8_t> b) {
    const std::uint32_t infoSize = u32At(b, kBmpFileHeader);
    const std::int32_t width = i32At(b, kBmpFileHeader + 4);
    const std::int32_t height = i32At(b, kBmpFileHeader + 8);
    const std::uint32_t bits = u16At(b, kBmpFileHeader + 14);
    const std::uint32_t compression = bmpCompression(b);
    const std::uint32_t dataAt = u32At(b, 10);
    if (infoSize < 40 || b.size() < kBmpFileHeader + 40) {
        refuse(report, name, "its BMP header is cut short");
        return std::nullopt;
    }
    if ((compression == kBmpRle8 && bits != 8) || (compression == kBmpRle4 && bits != 4)) {
        refuse(report, name,
               "it is run-length coded for " + std::to_string(compression == kBmpRle8 ? 8 : 4) +
                   " bits a pixel but has " + std::to_string(bits));
        return std::nullopt;
    }
    // A run-length coded BMP runs from the bottom: a negative height is not allowed.
    if (width <= 0 || height <= 0) {
        refuse(report, name,
               "its width " + std::to_string(width) + " or height " + std::to_string(height) +
                   " is not a positive number");
        return std::nullopt;
    }
    if (!sizeAllowed(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))) {
        refuse(report, name,
               tooLarge(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)));
        return std::nullopt;
    }
    std::uint32_t colours = u32At(b, kBmpFileHeader + 32);
    const std::uint32_t most = 1u << bits;
    if (colours == 0 || colours > most) colours = most;
    const std::uint64_t paletteAt = std::uint64_t{kBmpFileHeader} + infoSize;
    if (paletteAt + std::uint64_t{colours} * 4 > b.size()) {
        refuse(report, name,
               "its palette of " + std::to_string(colours) + " colours at byte " +
                   std::to_string(paletteAt) + " runs past the end of the file");
        return std::nullopt;
    }
    if (dataAt >= b.size()) {
        refuse(report, name,
               "its pixels would begin at byte " + std::to_string(dataAt) +
                   ", past the end of the file");
        return std::nullopt;
    }
    std::uint8_t palette[256][4] = {};
    for (std::uint32_t k = 0; k < colours; ++k) {
        const std::uint8_t* p = b.data() + paletteAt + std::size_t{k} * 4;
        palette[k][0] = p[2], palette[k][1] = p[1], palette[k][2] = p[0], palette[k][3] = 255;
    }

    Image image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    for (std::size_t k = 0; k < image.rgba.size(); k += 4)
        std::memcpy(image.rgba.data() + k, palette[0], 4);
    std::uint32_t x = 0, y = 0; // y counts rows from the bottom
    auto put = [&](std::uint32_t index) {
        if (x < image.width && y < image.height) {
            const std::uint8_t* colour = index < colours ? palette[index] : palette[0];
            std::memcpy(image.rgba.data() +
                            (std::size_t{image.height - 1 - y} * image.width + x) * 4,
                        colour, 4);
        }
        ++x;
    };
    const bool four = compression == kBmpRle4;
    std::size_t at = dataAt;
    while (at + 2 <= b.size() && y < image.height) {
        const std::uint32_t count = b[at], value = b[at + 1];
        at += 2;
        if (count > 0) { // a run: one index, or two alternating nibbles
            for (std::uint32_t k = 0; k < count && x < image.width; ++k)
                put(four ? (k % 2 == 0 ? value >> 4 : value & 15) : value);
            continue;
        }
        if (value == 0) { // the end of a row
            x = 0;
            ++y;
        } else if (value == 1) { // the end of the picture
            break;
        } else if (value == 2) { // a jump right and up
            if (at + 2 > b.size()) break;
            x += b[at];
            y += b[at + 1];
            at += 2;
        } else { // value literal indices, padded to an even count of bytes
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            if (at + bytes > b.size()) break;
            for (std::uint32_t k = 0; k < value; ++k)
                put(four ? (k % 2 == 0 ? b[at + k / 2] >> 4 : b[at + k / 2] & 15) : b[at + k]);
            at += bytes + (bytes & 1);
        }
    }
    return image;
}

// ---- Targa ------------------------------------------------------------------------------

// A Targa's header is 18 bytes; its image descriptor's bit 4 puts the origin at the right.
constexpr std::size_t kTgaHeader = 18;
constexpr std::uint8_t kTgaRightOrigin = 0x10;

bool looksLikeTga(const std::string& name) {
    return FormatOfName(name) == ImageFormat::TGA;
}

void mirrorRows(Image& image) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = image.rgba.data() + std::size_t{y} * image.width * 4;
        for (std::uint32_t l = 0, r = image.width - 1; l < r; ++l, --r)
            for (int c = 0; c < 4; ++c)
                std::swap(row[std::size_t{l} * 4 + c], row[std::size_t{r} * 4 + c]);
    }
}

// ---- writing ----------------------------------------------------------------------------

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

bool opaque(const Image& image) {
    for (std::size_t k = 3; k < image.rgba.size(); k += 4)
        if (image.rgba[k] != 255) return false;
    return true;
}

// The rows of a 24-bit picture from the bottom, blue green red, each padded to pad bytes.
void bottomUpBgr(const Image& image, std::vector<std::uint8_t>& out, std::size_t pad) {
    const std::size_t row = std::size_t{image.width} * 3;
    const std::size_t padded = (row + pad - 1) / pad * pad;
    for (std::uint32_t y = image.height; y-- > 0;) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
        out.resize(out.size() + padded - row, 0);
    }
}

} // namespace

std::optional<ImageSize> PeekImage(Report& report, const std::string& name,
                                   std::span<const std::uint8_t> bytes) {
    // The library would copy from the empty span's null pointer.
    if (bytes.empty()) {
        refuse(report, name, "the file is empty");
        return std::nullopt;
    }
    if (bytes.size() > kMaxImageFileBytes) {
        refuse(report, name,
               "the file is larger than " + std::to_string(kMaxImageFileBytes) + " bytes");
        return std::nullopt;
    }
    if (isBmp(bytes) && (bmpCompression(bytes) == kBmpRle8 || bmpCompression(bytes) == kBmpRle4)) {
        const std::int32_t w = i32At(bytes, kBmpFileHeader + 4),
                           h = i32At(bytes, kBmpFileHeader + 8);
        if (w <= 0 || h <= 0 ||
            !sizeAllowed(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h))) {
            refuse(report, name, "its size is not one a texture has");
            return std::nullopt;
        }
        return ImageSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    }
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n)) {
        refuse(report, name, stbi_failure_reason());
        return std::nullopt;
    }
    // The library gives a top-down BMP's height as the file has it, negative.
    const std::uint64_t width = static_cast<std::uint64_t>(std::abs(std::int64_t{w}));
    const std::uint64_t height = static_cast<std::uint64_t>(std::abs(std::int64_t{h}));
    if (!sizeAllowed(width, height)) {
        refuse(report, name, tooLarge(width, height));
        return std::nullopt;
    }
    return ImageSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

std::optional<Image> DecodeImage(Report& report, const std::string& name,
                                 std::span<const std::uint8_t> bytes) {
    const auto size = PeekImage(report, name, bytes);
    if (!size) return std::nullopt;
    if (isBmp(bytes) && (bmpCompression(bytes) == kBmpRle8 || bmpCompression(bytes) == kBmpRle4))
        return decodeRleBmp(report, name, bytes);
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (pixels == nullptr) {
        refuse(report, name, stbi_failure_reason());
        return std::nullopt;
    }
    Image image;
    image.width = static_cast<std::uint32_t>(w);
    image.height = static_cast<std::uint32_t>(h);
    image.rgba.assign(pixels, pixels + std::size_t{image.width} * image.height * 4);
    stbi_image_free(pixels);
    // The library reads a Targa's bottom and top origins; one at the right it leaves as if
    // at the left. (Only a file named .tga is taken for one: Targa has no signature.)
    if (looksLikeTga(name) && !isBmp(bytes) && bytes.size() >= kTgaHeader &&
        (bytes[17] & kTgaRightOrigin) != 0 && bytes[0] + kTgaHeader <= bytes.size())
        mirrorRows(image);
    return image;
}

std::optional<std::vector<std::uint8_t>> ReadImageBytes(Report& report, const std::string& path) {
    // A name the system cannot take (not UTF-8, on Windows) is left to the file layer to refuse.
    std::error_code failed;
    const auto size =
        platform::NameIsText(path)
            ? std::filesystem::file_size(
                  std::filesystem::path(std::u8string(path.begin(), path.end())), failed)
            : 0;
    if (!failed && size > kMaxImageFileBytes) {
        refuse(report, path,
               "the file holds " + std::to_string(size) + " bytes; at most " +
                   std::to_string(kMaxImageFileBytes) + " are read");
        return std::nullopt;
    }
    // The file layer refuses what is no file (a device, a folder) and never waits; its
    // message becomes the warning's reason, since a texture that cannot be read is left out.
    Report opening;
    FilePtr file = OpenInputFile(opening, path, Share::Read);
    if (!file) {
        std::string why = LastErrorReason();
        for (const Diagnostic& d : opening.Kept())
            if (d.severity == Severity::Error) why = d.message;
        while (!why.empty() && (why.back() == '\n' || why.back() == '.'))
            why.pop_back();
        refuse(report, path, why.empty() ? "it cannot be opened" : why);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(file->bytes.begin(), file->bytes.end());
    AbandonFile(file.get());
    if (bytes.size() > kMaxImageFileBytes) {
        refuse(report, path,
               "the file holds more than " + std::to_string(kMaxImageFileBytes) + " bytes");
        return std::nullopt;
    }
    return bytes;
}

std::optional<Image> ReadImage(Report& report, const std::string& path) {
    const auto bytes = ReadImageBytes(report, path);
    if (!bytes) return std::nullopt;
    return DecodeImage(report, path, *bytes);
}

std::vector<std::uint8_t> EncodePNG(const Image& image) {
    std::vector<std::uint8_t> out;
    if (image.width == 0 || image.height == 0) return out;
    if (opaque(image)) {
        // No alpha to keep: three channels make the file a quarter smaller.
        std::vector<std::uint8_t> rgb;
        rgb.reserve(std::size_t{image.width} * image.height * 3);
        for (std::size_t k = 0; k < image.rgba.size(); k += 4)
            rgb.insert(rgb.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(k),
                       image.rgba.begin() + static_cast<std::ptrdiff_t>(k + 3));
        stbi_write_png_to_func(appendBytes, &out, static_cast<int>(image.width),
                               static_cast<int>(image.height), 3, rgb.data(),
                               static_cast<int>(image.width * 3));
    } else {
        stbi_write_png_to_func(appendBytes, &out, static_cast<int>(image.width),
                               static_cast<int>(image.height), 4, image.rgba.data(),
                               static_cast<int>(image.width * 4));
    }
    return out;
}

std::vector<std::uint8_t> EncodeBMP(const Image& image) {
    // The file header (14 bytes) and BITMAPINFOHEADER (40): 24 bits, uncompressed, bottom-up.
    std::vector<std::uint8_t> out(54, 0);
    bottomUpBgr(image, out, 4);
    std::uint8_t* h = out.data();
    h[0] = 'B', h[1] = 'M';
    PutU32LE(h + 2, static_cast<std::uint32_t>(out.size()));
    PutU32LE(h + 10, 54);
    PutU32LE(h + 14, 40);
    PutU32LE(h + 18, image.width);
    PutU32LE(h + 22, image.height);
    PutU16LE(h + 26, 1);  // planes
    PutU16LE(h + 28, 24); // bits a pixel
    PutU32LE(h + 34, static_cast<std::uint32_t>(out.size() - 54));
    PutU32LE(h + 38, 2835); // 72 dots an inch, in dots a metre
    PutU32LE(h + 42, 2835);
    return out;
}

std::vector<std::uint8_t> EncodeTGA(const Image& image) {
    // An uncompressed true-colour Targa of 24 bits, its origin at the bottom left.
    std::vector<std::uint8_t> out(kTgaHeader, 0);
    out[2] = 2;
    PutU16LE(out.data() + 12, image.width);
    PutU16LE(out.data() + 14, image.height);
    out[16] = 24;
    bottomUpBgr(image, out, 1);
    return out;
}

std::vector<std::uint8_t> Encode(const Image& image, ImageFormat format) {
    switch (format) {
    case ImageFormat::BMP:
        return EncodeBMP(image);
    case ImageFormat::TGA:
        return EncodeTGA(image);
    case ImageFormat::PNG:
        return EncodePNG(image);
    }
    return {};
}

std::uint32_t MeanColour(const Image& image) {
    const std::size_t pixels = std::size_t{image.width} * image.height;
    if (pixels == 0) return 0;
    std::uint64_t sum[3] = {};
    for (std::size_t k = 0; k < pixels; ++k)
        for (int c = 0; c < 3; ++c)
            sum[c] += image.rgba[k * 4 + static_cast<std::size_t>(c)];
    std::uint32_t colour = 0;
    for (int c = 0; c < 3; ++c)
        colour = colour << 8 | static_cast<std::uint32_t>((sum[c] + pixels / 2) / pixels);
    return colour;
}

std::uint32_t ColourAt(const Image& image, float u, float v) {
    if (image.width == 0 || image.height == 0) return 0;
    // The fraction of a coordinate in [0, 1): a repeating texture's place.
    auto place = [](float t, std::uint32_t n) {
        if (!std::isfinite(t)) return std::uint32_t{0};
        double f = static_cast<double>(t) - std::floor(static_cast<double>(t));
        return std::min(n - 1, static_cast<std::uint32_t>(f * n));
    };
    const std::uint8_t* p = image.at(place(u, image.width), place(v, image.height));
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

} // namespace kw::texture

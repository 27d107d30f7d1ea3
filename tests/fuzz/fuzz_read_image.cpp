// Reading a texture's file: the first byte of the input chooses the name it is read under
// (a Targa is known by its extension), the rest is the file. What is read is written as
// each of the formats and read back the same.
#include "harness.h"
#include "texture/texture.h"

using namespace kwfuzz;
namespace tx = kw::texture;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const names[] = {"f.bmp", "f.tga", "f.png"};
    const std::string name = names[data[0] % 3];
    kw::Report report;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    // A header may ask for 16 million pixels of a few bytes, which is allowed; decoding those
    // again and again would take the run's time, so the fuzzing keeps to smaller pictures.
    kw::Report peek;
    if (const auto peeked = tx::PeekImage(peek, name, bytes);
        peeked && std::uint64_t{peeked->width} * peeked->height > (1u << 20))
        return 0;
    const auto image = tx::DecodeImage(report, name, bytes);
    if (!image) {
        if (report.Warnings() != 1) std::abort(); // refused, with one warning that says why
        return 0;
    }
    if (image->rgba.size() != std::size_t{image->width} * image->height * 4) std::abort();
    (void)tx::MeanColour(*image);
    // A few large pictures would take the whole run to write: the round trips want small ones.
    if (image->rgba.size() > (std::size_t{1} << 18)) return 0;
    // The game's files hold no alpha: those round trips are checked on opaque pixels.
    tx::Image opaque = *image;
    for (std::size_t k = 3; k < opaque.rgba.size(); k += 4)
        opaque.rgba[k] = 255;
    for (tx::ImageFormat format :
         {tx::ImageFormat::PNG, tx::ImageFormat::BMP, tx::ImageFormat::TGA}) {
        const tx::Image& source = format == tx::ImageFormat::PNG ? *image : opaque;
        if (format == tx::ImageFormat::TGA && (source.width > 65535 || source.height > 65535))
            continue;
        const auto written = tx::Encode(source, format);
        kw::Report again;
        const auto back =
            tx::DecodeImage(again, std::string("g") + tx::FormatExtension(format), written);
        if (!back || back->rgba != source.rgba) std::abort();
    }
    return 0;
}

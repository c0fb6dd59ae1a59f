// Decoding in this process: what every format's backend provides, the picture it works on, and
// the two entry points that run a backend. The program never calls these itself: its pictures
// are decoded in confined worker processes (decode/isolation/), which call them; the fuzzers and
// the tests of single formats call them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/formats/limits.h"
#include "decode/formats/orientation.h"
#include "decode/formats/result.h"
#include "decode/recognise/recognise.h"
#include "decode/sandbox/rights.h"

namespace decode {

// Whether the program has a picture converted before a worker opens it, and by what.
enum Conversion : std::uint32_t {
    kDirect = 0,    // the worker opens the file itself
    kEmfToSvg = 1,  // varnolt-emf2svg turns the EMF's records into SVG first (decode/emf2svg/)
};

// Frees a picture's bytes: delete[] for a copy, munmap for bytes mapped from a memory file.
struct PictureBytesDeleter {
    std::size_t mappedBytes = 0;  // length of the mapping; 0 for bytes from new[]
    void operator()(std::uint8_t* bytes) const;
};
using PictureBytes = std::unique_ptr<std::uint8_t[], PictureBytesDeleter>;

// Copies size bytes into new memory (at least one byte, so an empty file still has an
// address); null when memory runs out.
PictureBytes CopyPictureBytes(const std::uint8_t* data, std::size_t size);

struct Backend;

// A picture opened in this process: the whole file and what its header said.
struct DecodedPicture {
    PictureFormat format = PictureFormat::Unknown;  // the format it was opened as
    const Backend* backend = nullptr;               // that format's backend
    PictureBytes bytes;                             // the whole file, owned
    std::size_t size = 0;                           // bytes in the file
    std::int32_t widthHimetric = 0;                 // HIMETRIC, whole picture
    std::int32_t heightHimetric = 0;                // HIMETRIC, whole picture
    std::int32_t pixelWidth = 0;   // pixels of a bitmap's native size; 0 for vectors
    std::int32_t pixelHeight = 0;  // pixels of a bitmap's native size; 0 for vectors
    PictureBytes converted;        // what the format's converter made of the file (EMF: SVG
                                   // text), owned; null when it has none
    std::size_t convertedSize = 0;  // bytes of converted
};
using DecodedPicturePtr = std::unique_ptr<DecodedPicture>;

// One format's decoder: a cheap open that reads only the header, and a render that decodes and
// draws at the requested size.
struct Backend {
    // Reads the header and fills the picture's sizes; no pixel data is decoded.
    PictureResult (*open)(DecodedPicture& picture);
    // Draws the whole picture stretched to width × height into pixels: 4 bytes per pixel in
    // memory order blue, green, red, unused; rows bottom-up (row 0 is the picture's bottom row),
    // tightly packed; every pixel written. Transparent parts are drawn onto black.
    PictureResult (*render)(DecodedPicture& picture, std::uint8_t* pixels, int width, int height);
};

// Each format's backend and warm-up, declared from the format list itself; the format's own file
// defines them.
#define VARNOLT_DECLARE_FORMAT(id, name, recogniser, backend, warmUp, rights, conversion, desktop) \
    extern const Backend backend;                                                                  \
    void warmUp();
VARNOLT_PICTURE_FORMATS(VARNOLT_DECLARE_FORMAT)
#undef VARNOLT_DECLARE_FORMAT

// Opens bytes as the given format in this process (picture takes them over, and the converter's
// output for them when the format has one).
PictureResult OpenInThisProcess(PictureFormat format, PictureBytes bytes, std::size_t size,
                                DecodedPicturePtr& picture, PictureBytes converted = PictureBytes(),
                                std::size_t convertedSize = 0);

// Draws a picture opened in this process (see Backend::render); TooLarge for a target beyond
// the pixel budget.
PictureResult RenderInThisProcess(DecodedPicture& picture, std::uint8_t* pixels, int width,
                                  int height);

// Formats the decoder knows: the list's, and one more while a test has registered its own.
std::uint32_t FormatCount();

// The format of bytes as the decoder chooses it: the list's recognisers in order, then a test's
// format; Unknown when none matches.
PictureFormat RecogniseForDecoding(const std::uint8_t* data, std::size_t size);

// The extra rights the format needs; every right any format needs for an unknown one.
Rights RightsOf(PictureFormat format);

// Every right some format needs.
Rights AllRights();

// The converter the program runs the format's files through first; kDirect for none, and for a
// format the list does not know.
Conversion ConversionOf(PictureFormat format);

// Loads, before any confinement, what the formats' libraries would otherwise load on first use
// and that confinement would refuse (modules, character set converters, font configuration).
void WarmUpFormats();

// Adds a format after the list's, with its recogniser, backend and rights; test programs only,
// before starting workers, so that the workers they start know it too. Its number is
// kPictureFormatCount.
void RegisterFormatForTesting(bool (*matches)(const std::uint8_t* data, std::size_t size),
                              const Backend* backend, Rights rights);

// a × b / 255, rounded, for a and b in 0..255: a colour weighted by an alpha.
inline std::uint8_t Multiply255(unsigned a, unsigned b) {
    const unsigned product = a * b + 128;
    return static_cast<std::uint8_t>((product + (product >> 8)) >> 8);
}

// units at unitsPerInch as HIMETRIC (2540 to the inch), rounded half up; unitsPerInch > 0.
inline std::int64_t HimetricFromUnits(std::int64_t units, std::int64_t unitsPerInch) {
    return (units * kHimetricPerInch + unitsPerInch / 2) / unitsPerInch;
}

// Field readers for the file formats; the caller has checked the bytes are there.
inline std::uint16_t ReadLe16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}
inline std::uint32_t ReadLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
inline std::uint32_t ReadBe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// Sets a bitmap's native pixel size and its HIMETRIC size at kLogicalPixelsPerInch, as it is
// shown: the stored width and height, exchanged when the orientation turns it by a quarter.
void SetBitmapSize(DecodedPicture& picture, std::int32_t width, std::int32_t height,
                   Orientation orientation = Orientation::Upright);

// True when width × height is positive and within kMaxPicturePixels.
bool PixelCountAllowed(std::int64_t width, std::int64_t height);

// True when a metafile of this many records may be drawn at width × height. Any record may draw
// a line across the whole target, so the time a drawing takes grows with records × side, not
// with the file's size: a few thousand records are nothing at 256 × 256 and tens of seconds at
// 8192 × 8192.
bool MetafileDrawingAllowed(std::size_t records, int width, int height);

}  // namespace decode

// Photos as cameras and phones write them, built in memory for the orientation and colour tests:
// PNG and JPEG files written by libpng and libjpeg with an Exif block and an ICC profile in them,
// Exif blocks (sound and bent), ICC profiles made by LittleCMS (a wide gamut as curves and matrix
// and as a table, grey, CMYK) and hostile profile bytes, and pictures converted into a profile's
// numbers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace photo_test {

using Bytes = std::vector<std::uint8_t>;

// A picture's samples, rows top-down: channels per pixel (1 grey, 2 grey and alpha, 3 RGB,
// 4 RGBA or CMYK ink), each below 2^depth.
struct Samples {
    int width = 0;                      // pixels
    int height = 0;                     // pixels
    int channels = 3;                   // samples per pixel
    int depth = 8;                      // bits per sample: 8, or 16 for PNG
    std::vector<std::uint16_t> values;  // width × height × channels

    Samples() = default;
    Samples(int w, int h, int c, int bits = 8);
    std::uint16_t& At(int x, int y, int channel);
    std::uint16_t At(int x, int y, int channel) const;
    // Sets a rectangle [x0, x1) × [y0, y1) to one pixel's samples.
    void Fill(int x0, int y0, int x1, int y1, const std::vector<std::uint16_t>& pixel);
};

struct PngOptions {
    Bytes exif;               // an eXIf chunk before the image data, when not empty
    Bytes icc;                // an iCCP chunk, when not empty
    bool interlaced = false;  // Adam7
};

// A PNG of the samples (channels 1 to 4, depth 8 or 16); empty when libpng refuses.
Bytes WritePng(const Samples& samples, const PngOptions& options = {});

struct JpegOptions {
    Bytes exif;          // an APP1 segment ("Exif\0\0" and this), when not empty
    Bytes icc;           // APP2 ICC_PROFILE chunks, when not empty
    bool adobe = false;  // for CMYK: the Adobe marker, and the ink stored as 255 − ink
};

// A baseline JPEG at quality 100 without chroma subsampling, of 8-bit samples: 1 channel grey,
// 3 RGB, 4 CMYK ink. Empty when libjpeg refuses.
Bytes WriteJpeg(const Samples& samples, const JpegOptions& options = {});

// An Exif block (a TIFF structure) whose first directory holds an Orientation entry; each field
// can be bent.
struct ExifOptions {
    bool bigEndian = false;             // "MM" rather than "II"
    bool prefix = false;                // starts with "Exif\0\0"
    std::uint16_t magic = 42;           // the TIFF header's number
    std::uint32_t directory = 8;        // offset of the first directory
    int tagsBefore = 0;                 // other entries before the Orientation one
    std::uint16_t tag = 0x0112;         // the Orientation entry's tag
    std::uint16_t type = 3;             // its type (3 SHORT, 4 LONG, 2 ASCII, ...)
    std::uint32_t count = 1;            // its count
    std::uint32_t value = 1;            // its value
    std::int32_t declaredEntries = -1;  // the directory's entry count; -1 for the true one
};
Bytes MakeExif(const ExifOptions& options);

// The Exif block of a camera: little-endian, the orientation among a few other entries.
Bytes OrientationExif(std::uint32_t orientation);

// ICC profiles, made by LittleCMS.
Bytes SrgbProfile();
// Rec. 2020 primaries, D65, sRGB's curve: a wide gamut as curves and a matrix.
Bytes WideGamutProfile();

// The wide-gamut profile padded with zeros to size bytes, its header saying so: sound, only
// large.
Bytes PaddedProfile(std::size_t size);
// The same colours as WideGamutProfile described by a table (an A2B0 lookup table of 17 points a
// side into Lab): a profile that only LittleCMS's general transform can apply.
Bytes WideGamutTableProfile();
// A grey profile with a curve of the given gamma.
Bytes GreyProfile(double gamma);
// A CMYK profile whose inks are colours of their own (see CmykProfileColour).
Bytes CmykProfile();
// What CmykProfile says the ink amounts (0 to 1 each) look like, in sRGB from 0 to 255.
std::array<double, 3> CmykProfileColour(double cyan, double magenta, double yellow, double black);

// 8-bit RGB (or RGBA, alpha copied) samples converted from one profile's colours to another's
// (which must describe how to make its numbers: WideGamutTableProfile does not); empty when
// LittleCMS cannot.
Samples ConvertSamples(const Samples& samples, const Bytes& from, const Bytes& to);

// A JPEG with segments of the given marker (0xE1 APP1, 0xE2 APP2, ...) and payloads inserted
// right after its start of image; each payload at most 65533 bytes.
Bytes WithJpegSegments(const Bytes& jpeg, std::uint8_t marker, const std::vector<Bytes>& payloads);

// A PNG with chunks of the given type and data inserted right after its header chunk.
Bytes WithPngChunks(const Bytes& png, const char* type, const std::vector<Bytes>& chunks);

// The iCCP chunk's data for a profile: a name, compression method 0, the profile deflated.
Bytes IccpChunkData(const Bytes& profile);

// Hostile profile bytes: a 128-byte header (with the given declared size, colour space and
// class, big-endian signatures as in the file) followed by a tag table.
struct IccTag {
    std::uint32_t signature = 0;  // the tag's signature
    std::uint32_t offset = 0;     // from the profile's start
    std::uint32_t size = 0;       // bytes
};
Bytes IccHeader(std::uint32_t declaredSize, std::uint32_t space, std::uint32_t deviceClass,
                const std::vector<IccTag>& tags, std::uint32_t declaredTagCount);
// An RGB profile whose A2B0 table (lut16) declares 255 grid points a side, 99 MB of table, in a
// few hundred bytes.
Bytes TableBombProfile();

// The signatures the hostile headers use.
constexpr std::uint32_t kRgbSpace = 0x52474220;      // 'RGB '
constexpr std::uint32_t kDisplayClass = 0x6D6E7472;  // 'mntr'
constexpr std::uint32_t kLinkClass = 0x6C696E6B;     // 'link'

}  // namespace photo_test

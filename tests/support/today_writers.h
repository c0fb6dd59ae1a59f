// Pictures in today's formats, built in memory by the formats' own libraries for the picture
// tests: WebP (libwebp's encoder, with the extended container's chunks and animation frames
// assembled here), TIFF (libtiff writing to memory) and JPEG XL (libjxl's encoder), each with
// what a camera or an editor puts beside the pixels: an orientation, an ICC profile, alpha, 16-bit
// samples.
#pragma once

#include <cstdint>
#include <vector>

#include "support/photo_writers.h"
#include "support/pixels.h"

namespace photo_test {

// A picture of the raster builders as 8-bit samples: 3 channels, or 4 with its alpha.
Samples SamplesOf(const testing_support::Picture& picture, bool alpha);

struct WebpOptions {
    Bytes exif = {};     // an EXIF chunk after the image data, when not empty
    Bytes icc = {};      // an ICCP chunk before it, when not empty
    bool lossy = false;  // VP8 at quality 100 rather than lossless VP8L
};

// A WebP of 8-bit samples (3 RGB or 4 RGBA channels): the simple format, or the extended one
// (VP8X) when there is metadata. Empty when libwebp refuses.
Bytes WriteWebp(const Samples& samples, const WebpOptions& options = {});

// One frame of an animated WebP, lossless, at its place on the canvas.
struct WebpAnimationFrame {
    Samples samples;  // 8-bit RGB or RGBA
    int x = 0;        // pixels from the canvas's left edge; even
    int y = 0;        // pixels from the canvas's top edge; even
};

// An animated WebP (ANIM and ANMF chunks) of the frames on a width × height canvas, each shown
// for 100 ms and blended over the one before. Empty when libwebp refuses a frame.
Bytes WriteAnimatedWebp(int width, int height, const std::vector<WebpAnimationFrame>& frames);

struct TiffOptions {
    int orientation = 0;            // the Orientation tag's value; 0 for no tag
    Bytes icc = {};                 // TIFFTAG_ICCPROFILE, when not empty
    std::uint16_t compression = 1;  // a TIFFTAG_COMPRESSION value (1: none, 5: LZW, 8: Deflate)
    bool bigEndian = false;         // "MM" rather than "II"
    bool tiled = false;             // 16 × 16 tiles rather than strips
    bool planar = false;            // one plane per sample rather than samples together
    int rowsPerStrip = 0;           // 0: libtiff's default
};

// A TIFF of the samples, written by libtiff: 1 channel grey, 2 grey and alpha, 3 RGB, 4 RGBA
// (alpha unassociated), 8 or 16 bits. Empty when libtiff refuses.
Bytes WriteTiff(const Samples& samples, const TiffOptions& options = {});

struct JxlOptions {
    int orientation = 1;               // the header's orientation, 1 to 8
    Bytes icc = {};                    // an embedded ICC profile, when not empty; else sRGB
    bool lossless = true;              // modular and exact, in the samples' own colours; else XYB
    bool container = false;            // in the ISO-BMFF container rather than a bare codestream
    std::vector<Samples> frames = {};  // more frames after the first, making an animation
};

// A JPEG XL of the samples (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA; 8 or 16 bits), written by
// libjxl's encoder. Empty when libjxl refuses.
Bytes WriteJxl(const Samples& samples, const JxlOptions& options = {});

// Files whose headers declare a size their data does not hold, for the budget and hostile tests.
// A lossless WebP of one flat colour whose VP8L header says width × height (each 1 to 16384):
// its single-symbol codes cost no bits a pixel, so the data does fill the picture.
Bytes MakeWebpDeclaring(std::uint32_t width, std::uint32_t height);
// A 1 × 1 RGB TIFF, uncompressed, whose first directory then says width × height.
Bytes MakeTiffDeclaring(std::uint32_t width, std::uint32_t height);
// A bare JPEG XL codestream of a header only: width × height (each 1 to 2^30), sRGB, 8-bit,
// then no frame.
Bytes MakeJxlDeclaring(std::uint32_t width, std::uint32_t height);

}  // namespace photo_test

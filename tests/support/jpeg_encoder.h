// JPEG files made by libjpeg's compressor, with the colour spaces, markers, coding and scan
// scripts a test asks for.
#pragma once

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "support/bytes.h"

namespace testing_support {

// What the compressor is given and told; every component is sampled 1 × 1, at quality 100.
struct JpegOptions {
    J_COLOR_SPACE input = JCS_RGB;     // what the pixels are
    J_COLOR_SPACE stored = JCS_YCbCr;  // what the file holds
    bool adobe = true;                 // for CMYK and YCCK: write the Adobe marker
    bool progressive = false;
    bool arithmetic = false;
    bool exifOrientation = false;           // an APP1 Exif block saying "rotate 90°"
    Bytes exif;                             // an APP1 segment ("Exif\0\0" and this), when not empty
    Bytes icc;                              // APP2 ICC_PROFILE chunks, when not empty
    const jpeg_scan_info* scans = nullptr;  // a scan script of its own
    int scanCount = 0;
};

// pixels: width × height × components bytes, top-down, components as the input space has them.
// Empty when libjpeg refuses the options.
Bytes EncodeJpeg(int width, int height, const Bytes& pixels, const JpegOptions& options);

}  // namespace testing_support

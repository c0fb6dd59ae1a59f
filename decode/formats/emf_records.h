// The record structure of an enhanced metafile (EMF), walked before any library sees the file:
// libemf2svg trusts the sizes it reads. Both sides of the EMF path use it: the converter
// (varnolt-emf2svg) before it hands the records to libemf2svg, and the EMF backend for the frame
// it stretches onto the target. It links no library, so the converter takes it without the
// formats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/formats/result.h"

namespace decode {

// A rectangle as EMF stores it: left, top, right, bottom, each inclusive.
struct EmfRect {
    std::int64_t left = 0;    // units of the field it was read from
    std::int64_t top = 0;     // units of the field it was read from
    std::int64_t right = 0;   // units of the field it was read from
    std::int64_t bottom = 0;  // units of the field it was read from
};

// The header fields the EMF path uses, read from EMR_HEADER.
struct EmfHeader {
    EmfRect bounds;                  // rclBounds, reference-device pixels
    EmfRect frame;                   // rclFrame, HIMETRIC
    std::uint32_t bytes = 0;         // nBytes: the metafile's length, bytes
    std::int32_t devicePixelsX = 0;  // szlDevice.cx, pixels
    std::int32_t devicePixelsY = 0;  // szlDevice.cy, pixels
    std::int32_t deviceMmX = 0;      // szlMillimeters.cx, millimetres
    std::int32_t deviceMmY = 0;      // szlMillimeters.cy, millimetres
};

// Walks every record from the header to EMR_EOF within nBytes (sizes at least a record header,
// multiples of 4, inside the metafile, one header only, sane world transforms, a bounded count)
// and checks the frame: a positive extent (else Corrupt) of at most about 168 m (else TooLarge).
// On Ok, header holds the header's fields and records the number of records.
PictureResult CheckEmf(const std::uint8_t* data, std::size_t size, EmfHeader& header,
                       std::size_t& records);

// True when rclBounds enclose nothing: there is nothing to draw, and libemf2svg, which divides
// by their extent, must not be given the file.
bool EmfBoundsEmpty(const EmfHeader& header);

}  // namespace decode

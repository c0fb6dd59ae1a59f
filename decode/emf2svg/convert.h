// One EMF turned into SVG text by libemf2svg, after our own walk of its records: the conversion
// the converter's child runs, and the fuzzers and tests run in their own process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "decode/formats/result.h"

namespace decode {

struct MallocFree {
    void operator()(char* text) const { std::free(text); }
};

// SVG text as libemf2svg hands it out.
struct ConvertedSvg {
    std::unique_ptr<char, MallocFree> text;  // null when there is nothing to draw
    std::size_t bytes = 0;                   // bytes of text
};

// Converts the size bytes of an EMF into SVG, one SVG unit per reference-device pixel. Files the
// record walk refuses never reach libemf2svg (Corrupt or TooLarge, as the walk says); a file whose
// bounds enclose nothing is Ok with no text (nothing to draw); SVG longer than
// kMaxConvertedBytes is TooLarge.
PictureResult ConvertEmfToSvg(const std::uint8_t* data, std::size_t size, ConvertedSvg& svg);

}  // namespace decode

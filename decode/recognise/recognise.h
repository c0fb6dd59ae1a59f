// Recognition of the picture formats by their first bytes: what the decoder uses to choose a
// format, kept free of every decoding library so that a program that only sorts files (the
// varnolt-open launcher) decides exactly as the decoder does without linking the decoders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/format_list.h"

namespace decode {

// Most leading bytes of a file that any recogniser looks at: reading this many is enough to know
// which format, if any, the decoder would choose. SVG's root element comes after whatever XML
// may precede it: a generator's comment, an XML declaration and a DOCTYPE whose internal subset
// declares entities take most of a kilobyte in files drawing programs write, a licence comment
// more. One page, the least a read from disk costs anyway.
constexpr std::size_t kRecognitionBytes = 4096;

// The formats the decoder opens, numbered from 0 in the order of the format list.
enum class PictureFormat : std::uint32_t {
#define VARNOLT_FORMAT_ID(id, name, recogniser, backend, warmUp, rights, conversion, desktop) id,
    VARNOLT_PICTURE_FORMATS(VARNOLT_FORMAT_ID)
#undef VARNOLT_FORMAT_ID
        Unknown = 0xFFFFFFFF,  // no recogniser matched
};

// Number of formats in the list.
constexpr std::uint32_t kPictureFormatCount = 0
#define VARNOLT_FORMAT_ONE(id, name, recogniser, backend, warmUp, rights, conversion, desktop) +1
    VARNOLT_PICTURE_FORMATS(VARNOLT_FORMAT_ONE)
#undef VARNOLT_FORMAT_ONE
    ;

// The first format, in the list's order, whose recogniser accepts the bytes; reads no more than
// size bytes, and needs no more than kRecognitionBytes of them.
PictureFormat RecognisePicture(const std::uint8_t* data, std::size_t size);

// The format's short name ("jpeg", "png", ...); "unknown" for Unknown.
const char* PictureFormatName(PictureFormat format);

// True when the desktop's own picture decoder on Windows opens the format too.
bool DesktopDecoderOpens(PictureFormat format);

// One recogniser per format, declared from the format list and defined in recognise.cpp: true
// when the bytes begin as the format does. Each reads nothing past size.
#define VARNOLT_DECLARE_RECOGNISER(id, name, recogniser, backend, warmUp, rights, conversion, \
                                   desktop)                                                  \
    bool recogniser(const std::uint8_t* data, std::size_t size);
VARNOLT_PICTURE_FORMATS(VARNOLT_DECLARE_RECOGNISER)
#undef VARNOLT_DECLARE_RECOGNISER

// True when the bytes start with the WMF placeable header's key.
bool IsWmfPlaceable(const std::uint8_t* data, std::size_t size);

// True when a standard WMF header (type 1 or 2, 9 words, version 1.0 or 3.0) starts at offset.
bool IsWmfHeaderAt(const std::uint8_t* data, std::size_t size, std::size_t offset);

}  // namespace decode

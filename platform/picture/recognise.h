// Recognition of the picture formats by their first bytes: what the picture decoder uses to
// choose a format, kept free of every decoding library so that a program that only sorts files
// (the varnolt-open launcher) decides exactly as the decoder does without linking the decoders.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Most leading bytes of a file that any recogniser looks at (EMF's signature ends at byte 44):
// reading this many is enough to know which format, if any, the decoder would choose.
constexpr std::size_t kRecognitionBytes = 44;

// The formats the decoder opens, one per decoding backend.
enum class PictureFormat {
    Unknown,  // no recogniser matched
    Jpeg,
    Pixbuf,  // BMP or PNG
    Gif,
    Icon,  // ICO or CUR
    Emf,
    Wmf,
};

// The first format, in the decoder's order, whose recogniser accepts the bytes; reads no more
// than size bytes, and needs no more than kRecognitionBytes of them.
PictureFormat RecognisePicture(const std::uint8_t* data, std::size_t size);

// One recogniser per format: true when the bytes begin as the format does. Each reads nothing
// past size.
bool IsJpeg(const std::uint8_t* data, std::size_t size);
bool IsPng(const std::uint8_t* data, std::size_t size);
bool IsBmp(const std::uint8_t* data, std::size_t size);
bool IsPixbufPicture(const std::uint8_t* data, std::size_t size);  // BMP or PNG
bool IsGif(const std::uint8_t* data, std::size_t size);
bool IsIcon(const std::uint8_t* data, std::size_t size);
bool IsEmf(const std::uint8_t* data, std::size_t size);
bool IsWmf(const std::uint8_t* data, std::size_t size);

// True when the bytes start with the WMF placeable header's key.
bool IsWmfPlaceable(const std::uint8_t* data, std::size_t size);

// True when a standard WMF header (type 1 or 2, 9 words, version 1.0 or 3.0) starts at offset.
bool IsWmfHeaderAt(const std::uint8_t* data, std::size_t size, std::size_t offset);

}  // namespace platform

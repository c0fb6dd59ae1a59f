// What the AVIF and HEIC backends check of a HEIF file before its library reads it: how many
// items its meta box lists and how many references derive one item from another. Both libraries
// do work for every item and reference before any limit of theirs applies: libavif opens an AV1
// decoder per grid tile (a third of a megabyte each) and looks items up one by one (a file of
// 65 000 tiles takes it 9 s to parse), and libheif starts a decoder and its thread per tile
// reference, repeats included, and follows chains of derived items to any depth.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decode {

// Most items a HEIF file may list, and most item references it may hold in all. A phone's photo
// is a grid of 48 tiles of 512 × 512 with a few more items (a thumbnail, Exif, an alpha or depth
// image); a picture at the pixel budget in tiles of 256 × 256 has 1024 tiles, and this leaves
// room for its grid and the items beside it.
constexpr std::uint32_t kMaxHeifItems = 1088;

// True unless the file's meta box lists more than kMaxHeifItems items (in its item information,
// locations or property associations) or its item references name more items than that. Reads
// only the top-level boxes, the meta box's children and the reference boxes, all within size;
// a file whose boxes cannot be walked is left to its library to refuse.
bool HeifItemsWithinLimits(const std::uint8_t* data, std::size_t size);

}  // namespace decode

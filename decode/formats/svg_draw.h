// SVG drawn by librsvg with cairo straight into a target: the one drawing path of the SVG backend
// and of the EMF backend, which draws the SVG its converter made of the records.
#pragma once

#include <librsvg/rsvg.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/formats/result.h"
#include "decode/owned.h"

namespace decode {

using SvgHandle = Owned<RsvgHandle, g_object_unref>;

// A rectangle of a laid-out document, in its pixels.
struct SvgArea {
    double left = 0;    // pixels
    double top = 0;     // pixels
    double right = 0;   // pixels
    double bottom = 0;  // pixels
};

// The size bytes of SVG text parsed from memory, lengths resolved at 96 dpi. With no base file,
// librsvg resolves no external reference: no file is read and nothing fetched; only data: URLs
// load. libxml2 keeps its limits (no entity expansion beyond them, bounded depth). Corrupt when
// librsvg refuses the text.
PictureResult ParseSvg(const std::uint8_t* text, std::size_t size, SvgHandle& handle);

// Lays the document out in viewport (its pixels) and draws the part area of it stretched over
// the whole width × height target, as Backend::render asks: pixels, zero on entry, are left
// bottom-up blue, green, red, unused, with transparent parts black. Corrupt when librsvg fails
// to draw it.
PictureResult DrawSvgStretched(RsvgHandle* handle, const RsvgRectangle& viewport,
                               const SvgArea& area, std::uint8_t* pixels, int width, int height);

}  // namespace decode

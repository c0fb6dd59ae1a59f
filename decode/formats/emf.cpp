// Enhanced metafiles (EMF). libemf2svg, which turns the records into SVG, is licensed GPL-2.0
// only and so runs in a program of its own, varnolt-emf2svg (decode/emf2svg/); the program hands
// a worker the file and that SVG together. Here the records are walked once more, for the frame
// and the drawing bound, and librsvg draws the SVG with cairo straight into the caller's bitmap
// at the target size, so the vectors are drawn once at the resolution they are shown at.
#include <cmath>
#include <cstring>

#include "decode/formats/decoder.h"
#include "decode/formats/emf_records.h"
#include "decode/formats/svg_draw.h"

namespace decode {
namespace {

// Validates the records and takes the size from rclFrame; nothing is drawn yet.
PictureResult Open(DecodedPicture& picture) {
    EmfHeader header;
    std::size_t records = 0;
    const PictureResult checked = CheckEmf(picture.bytes.get(), picture.size, header, records);
    if (checked != PictureResult::Ok) {
        return checked;
    }
    picture.widthHimetric = static_cast<std::int32_t>(header.frame.right - header.frame.left);
    picture.heightHimetric = static_cast<std::int32_t>(header.frame.bottom - header.frame.top);
    return PictureResult::Ok;
}

// Where the EMF's frame lies in the SVG's user space: libemf2svg puts rclBounds' top-left at the
// SVG origin and scales reference-device pixels uniformly so that rclBounds' width becomes the
// SVG's width. False when the header lacks what this needs (no device size, say).
bool FrameInSvg(const EmfHeader& header, double svgWidth, SvgArea& frame) {
    if (header.devicePixelsX <= 0 || header.devicePixelsY <= 0 || header.deviceMmX <= 0 ||
        header.deviceMmY <= 0) {
        return false;
    }
    const double boundsWidth =
        std::fabs(static_cast<double>(header.bounds.right - header.bounds.left));
    const double scale = svgWidth / boundsWidth;
    // HIMETRIC is hundredths of a millimetre.
    const double pixelsPerHimetricX =
        static_cast<double>(header.devicePixelsX) / (100.0 * header.deviceMmX);
    const double pixelsPerHimetricY =
        static_cast<double>(header.devicePixelsY) / (100.0 * header.deviceMmY);
    const auto bl = static_cast<double>(header.bounds.left);
    const auto bt = static_cast<double>(header.bounds.top);
    frame.left = (static_cast<double>(header.frame.left) * pixelsPerHimetricX - bl) * scale;
    frame.top = (static_cast<double>(header.frame.top) * pixelsPerHimetricY - bt) * scale;
    frame.right = (static_cast<double>(header.frame.right) * pixelsPerHimetricX - bl) * scale;
    frame.bottom = (static_cast<double>(header.frame.bottom) * pixelsPerHimetricY - bt) * scale;
    return std::isfinite(frame.left) && std::isfinite(frame.top) && std::isfinite(frame.right) &&
           std::isfinite(frame.bottom) && frame.right > frame.left && frame.bottom > frame.top;
}

// The converter's SVG drawn over the whole target. It has no viewBox, so librsvg lays it out at
// its natural size; the EMF's frame is stretched onto the target, as GDI's playback does, or the
// whole SVG when the frame cannot be placed.
PictureResult DrawConverted(const DecodedPicture& picture, const EmfHeader& header,
                            std::uint8_t* pixels, int width, int height) {
    if (!picture.converted) {
        return PictureResult::Corrupt;
    }
    SvgHandle handle;
    const PictureResult parsed = ParseSvg(picture.converted.get(), picture.convertedSize, handle);
    if (parsed != PictureResult::Ok) {
        return parsed;
    }
    double svgWidth = 0;
    double svgHeight = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &svgWidth, &svgHeight) ||
        !std::isfinite(svgWidth) || !std::isfinite(svgHeight) || svgWidth <= 0 || svgHeight <= 0) {
        return PictureResult::Corrupt;
    }
    SvgArea frame;
    if (!FrameInSvg(header, svgWidth, frame)) {
        frame = SvgArea{0, 0, svgWidth, svgHeight};
    }
    const RsvgRectangle viewport = {0, 0, svgWidth, svgHeight};
    return DrawSvgStretched(handle.get(), viewport, frame, pixels, width, height);
}

// Draws the converter's SVG stretched over the whole target (see Backend::render).
PictureResult Render(DecodedPicture& picture, std::uint8_t* pixels, int width, int height) {
    std::memset(pixels, 0, static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height));
    // The file passed the walk when it was opened; it is walked again for its record count.
    EmfHeader header;
    std::size_t records = 0;
    if (CheckEmf(picture.bytes.get(), picture.size, header, records) != PictureResult::Ok) {
        return PictureResult::Corrupt;
    }
    if (!MetafileDrawingAllowed(records, width, height)) {
        return PictureResult::TooLarge;
    }
    // A file whose bounds enclose nothing has nothing to draw, and stays black.
    if (EmfBoundsEmpty(header)) {
        return PictureResult::Ok;
    }
    return DrawConverted(picture, header, pixels, width, height);
}

}  // namespace

// librsvg and cairo take unbounded time on some converted drawings (a text run at a font size
// of millions, paths whose extents take seconds to fill) and cannot be interrupted: the worker
// drawing it is the disposable process, bounded in time from outside.
const Backend kEmfBackend = {Open, Render};

}  // namespace decode

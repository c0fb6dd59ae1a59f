// SVG, drawn by librsvg from memory (svg_draw.h: no external reference is loaded). Its size is the
// document's own at 96 dpi: width and height in absolute units; for a document sized only by
// its viewBox (or one side and a viewBox), the viewBox's units as pixels in its aspect; for one
// that says neither, CSS's default of 300 × 150, what a browser gives such a picture; a side
// under a pixel is refused. Drawn stretched over the whole target onto black, as the metafiles
// are.
#include <cmath>
#include <cstring>

#include "decode/formats/decoder.h"
#include "decode/formats/svg_draw.h"

namespace decode {
namespace {

// CSS's size for a replaced element that has none of its own, pixels.
constexpr double kDefaultWidth = 300;
constexpr double kDefaultHeight = 150;

// Smallest side accepted, pixels. A side under a pixel shows nothing, and stretching it over a
// target scales by as much as its smallness: a viewBox of 10^21 by 48 units made a side of
// 10^-18 pixels, and cairo then fills a path for minutes.
constexpr double kMinSidePixels = 1;

// Largest side accepted, HIMETRIC (about 168 m). The picture is drawn at texture size whatever
// its own, so this only keeps every later size computation far from overflow.
constexpr double kMaxSideHimetric = 1 << 24;

// Pixels per unit at 96 dpi for the absolute units; 0 for percentages and font-relative units,
// which need a viewport or a font a standalone picture does not have.
double PixelsPerUnit(RsvgUnit unit) {
    switch (unit) {
        case RSVG_UNIT_PX:
            return 1;
        case RSVG_UNIT_IN:
            return 96;
        case RSVG_UNIT_CM:
            return 96 / 2.54;
        case RSVG_UNIT_MM:
            return 96 / 25.4;
        case RSVG_UNIT_PT:
            return 96.0 / 72;
        case RSVG_UNIT_PC:
            return 96.0 / 6;
        default:
            return 0;
    }
}

// One side in pixels from the document's attribute: 1 when it is absolute and sets pixels, 0
// when it is relative (or missing, which librsvg reads as 100 %), -1 when it is absolute but not
// positive, which leaves nothing to draw.
int AbsoluteSide(gboolean has, const RsvgLength& length, double& pixels) {
    const double perUnit = PixelsPerUnit(length.unit);
    if (!has || perUnit == 0) {
        return 0;
    }
    pixels = length.length * perUnit;
    return std::isfinite(pixels) && pixels > 0 ? 1 : -1;
}

// The document's size in pixels at 96 dpi, by the rules at the top of this file.
PictureResult SvgSize(RsvgHandle* handle, double& width, double& height) {
    gboolean hasWidth = FALSE;
    gboolean hasHeight = FALSE;
    gboolean hasViewBox = FALSE;
    RsvgLength widthLength{};
    RsvgLength heightLength{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &widthLength, &hasHeight, &heightLength,
                                         &hasViewBox, &viewBox);
    const int absoluteWidth = AbsoluteSide(hasWidth, widthLength, width);
    const int absoluteHeight = AbsoluteSide(hasHeight, heightLength, height);
    if (absoluteWidth < 0 || absoluteHeight < 0) {
        return PictureResult::Corrupt;
    }
    const bool boxed = hasViewBox && std::isfinite(viewBox.width) &&
                       std::isfinite(viewBox.height) && viewBox.width > 0 && viewBox.height > 0;
    if (absoluteWidth == 0 && absoluteHeight == 0) {
        width = boxed ? viewBox.width : kDefaultWidth;
        height = boxed ? viewBox.height : kDefaultHeight;
    } else if (absoluteHeight == 0) {
        height = boxed ? width * viewBox.height / viewBox.width : kDefaultHeight;
    } else if (absoluteWidth == 0) {
        width = boxed ? height * viewBox.width / viewBox.height : kDefaultWidth;
    }
    return std::isfinite(width) && std::isfinite(height) && width >= kMinSidePixels &&
                   height >= kMinSidePixels
               ? PictureResult::Ok
               : PictureResult::Corrupt;
}

// Pixels at 96 dpi (at least kMinSidePixels) as HIMETRIC; false beyond the largest side.
bool HimetricOf(double pixels, std::int32_t& himetric) {
    const double value = std::round(pixels * kHimetricPerInch / kLogicalPixelsPerInch);
    if (!(value <= kMaxSideHimetric)) {
        return false;
    }
    himetric = static_cast<std::int32_t>(value);
    return true;
}

// Parses the document and takes its size; nothing is drawn yet.
PictureResult Open(DecodedPicture& picture) {
    SvgHandle handle;
    PictureResult result = ParseSvg(picture.bytes.get(), picture.size, handle);
    double width = 0;
    double height = 0;
    if (result == PictureResult::Ok) {
        result = SvgSize(handle.get(), width, height);
    }
    if (result != PictureResult::Ok) {
        return result;
    }
    if (!HimetricOf(width, picture.widthHimetric) || !HimetricOf(height, picture.heightHimetric)) {
        return PictureResult::TooLarge;
    }
    return PictureResult::Ok;
}

// Lays the document out at its own size and stretches it over the whole target.
PictureResult Render(DecodedPicture& picture, std::uint8_t* pixels, int width, int height) {
    std::memset(pixels, 0, static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height));
    SvgHandle handle;
    double svgWidth = 0;
    double svgHeight = 0;
    PictureResult result = ParseSvg(picture.bytes.get(), picture.size, handle);
    if (result == PictureResult::Ok) {
        result = SvgSize(handle.get(), svgWidth, svgHeight);
    }
    if (result != PictureResult::Ok) {
        return result;
    }
    const RsvgRectangle viewport = {0, 0, svgWidth, svgHeight};
    return DrawSvgStretched(handle.get(), viewport, SvgArea{0, 0, svgWidth, svgHeight}, pixels,
                            width, height);
}

}  // namespace

// librsvg and cairo take unbounded time on some documents (a huge filter region, a blur of an
// enormous radius) and cannot be interrupted: the worker drawing it is the disposable process,
// bounded in time and memory from outside.
const Backend kSvgBackend = {Open, Render};

}  // namespace decode

#include "decode/formats/svg_draw.h"
#include "decode/owned.h"

#include <cairo.h>

#include <algorithm>

namespace decode {
namespace {

// librsvg's default is 90, an old convention; CSS and every browser take 96.
constexpr double kSvgDotsPerInch = 96;

// cairo leaves premultiplied ARGB (blue, green, red, alpha in memory) with row 0 at the top. The
// premultiplied colour is the colour composed over black, which is exactly what drawing onto a
// zeroed bitmap gives on the original platform: antialiased edges fade into the black that the
// colour key later makes transparent. So the colour bytes stay, the fourth byte is cleared and
// the rows are flipped to bottom-up.
void ToBottomUpBgrx(std::uint8_t* pixels, int width, int height) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (std::size_t i = 3; i < rowBytes * static_cast<std::size_t>(height); i += 4) {
        pixels[i] = 0;
    }
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* upper = pixels + rowBytes * static_cast<std::size_t>(top);
        std::swap_ranges(upper, upper + rowBytes,
                         pixels + rowBytes * static_cast<std::size_t>(bottom));
    }
}

}  // namespace

PictureResult ParseSvg(const std::uint8_t* text, std::size_t size, SvgHandle& handle) {
    GError* errorOut = nullptr;
    handle.reset(rsvg_handle_new_from_data(text, size, &errorOut));
    const Owned<GError, g_error_free> error(errorOut);
    if (!handle) {
        return PictureResult::Corrupt;
    }
    rsvg_handle_set_dpi(handle.get(), kSvgDotsPerInch);
    return PictureResult::Ok;
}

PictureResult DrawSvgStretched(RsvgHandle* handle, const RsvgRectangle& viewport,
                               const SvgArea& area, std::uint8_t* pixels, int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride < 0 || static_cast<std::size_t>(stride) != static_cast<std::size_t>(width) * 4) {
        return PictureResult::TooLarge;
    }
    const Owned<cairo_surface_t, cairo_surface_destroy> surface(
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return PictureResult::OutOfMemory;
    }
    PictureResult result = PictureResult::Ok;
    {
        const Owned<cairo_t, cairo_destroy> cairo(cairo_create(surface.get()));
        if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) {
            return PictureResult::OutOfMemory;
        }
        cairo_scale(cairo.get(), width / (area.right - area.left),
                    height / (area.bottom - area.top));
        cairo_translate(cairo.get(), -area.left, -area.top);
        GError* errorOut = nullptr;
        if (!rsvg_handle_render_document(handle, cairo.get(), &viewport, &errorOut)) {
            result = PictureResult::Corrupt;
        }
        const Owned<GError, g_error_free> error(errorOut);
        if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) {
            result = PictureResult::Corrupt;
        }
    }
    cairo_surface_flush(surface.get());
    ToBottomUpBgrx(pixels, width, height);
    return result;
}

}  // namespace decode

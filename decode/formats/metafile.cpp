// What the vector formats share: the metafiles' bound on their drawing work, and the warm-up of
// the libraries that draw their text (librsvg for SVG and for EMF through its SVG, libwmf).
#include <cairo.h>
#include <iconv.h>
#include <librsvg/rsvg.h>

#include <algorithm>

#include "decode/formats/decoder.h"

namespace decode {

bool MetafileDrawingAllowed(std::size_t records, int width, int height) {
    // Record × target-side products up to this draw in about a second (librsvg's antialiased
    // strokes are the slower of the two players).
    constexpr std::uint64_t kMaxRecordSpan = std::uint64_t{1} << 25;
    const std::uint64_t span = static_cast<std::uint64_t>(std::max(width, 0)) +
                               static_cast<std::uint64_t>(std::max(height, 0));
    return span == 0 || records <= kMaxRecordSpan / span;
}

namespace {

// GLib's warnings (pango's about an absurd font size, say) go nowhere: its own writer first asks
// whether standard error is the journal (getpeername), a call the workers' filter refuses, and
// standard error is /dev/null in a worker anyway.
GLogWriterOutput DiscardLog(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

void WarmUpVectors() {
    // Once per process, before anything logs: GLib takes a writer only then.
    static const bool quiet = (g_log_set_writer_func(DiscardLog, nullptr, nullptr), true);
    static_cast<void>(quiet);
    // Character set converters librsvg and libxml2 use; held open so their modules stay loaded.
    static const iconv_t utf16 = iconv_open("UTF-8", "UTF-16LE");
    static const iconv_t utf32 = iconv_open("UTF-8", "UTF-32");
    static_cast<void>(utf16);
    static_cast<void>(utf32);
    // Text through librsvg: its font configuration and font map come up once, here.
    static const char kText[] =
        "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><text y='8'>a</text></svg>";
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(kText),
                                                   sizeof kText - 1, nullptr);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cairo = cairo_create(surface);
    if (handle != nullptr) {
        const RsvgRectangle viewport{0, 0, 8, 8};
        rsvg_handle_render_document(handle, cairo, &viewport, nullptr);
        g_object_unref(handle);
    }
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
}

}  // namespace decode

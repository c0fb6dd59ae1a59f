// HEIC through libheif 1.15, which decodes HEVC with libde265 (and the AV1 items of a HEIF file
// that does not call itself AVIF with dav1d). libheif applies the file's transformations itself
// (clean aperture, then rotation and mirror: irot and imir), and reports the picture's size as
// they leave it; an Exif block's orientation is not a HEIF transformation, and phones write it
// beside irot saying the same turn, so it is never read. A grid (phones store their photos as
// 512 × 512 tiles) is assembled by libheif, tile after tile on this thread. Deeper pictures are
// decoded as 16-bit samples and rounded to 8 bits here: libheif's own reduction truncates. An ICC
// profile (colr prof or rICC), or else a colour description (colr nclx), has the rows converted
// to sRGB; transparency (an alpha auxiliary image) is composed onto black.
//
// libde265 decodes on a thread of its own that it always starts (one per picture, joined before
// the decode returns), so a HEIC worker runs two threads; the filter lets threads be made.
//
// libheif decodes at full size only. A picture drawn no larger than one of its thumbnails (the
// small copies phones store beside a photo) is drawn from that thumbnail instead.
#include <libheif/heif.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "decode/formats/colour.h"
#include "decode/formats/decoder.h"
#include "decode/formats/heif_items.h"
#include "decode/formats/raster.h"
#include "decode/owned.h"

namespace decode {
namespace {

// Most thumbnails looked at; phones store one or two.
constexpr int kMaxThumbnails = 8;

using ContextPtr = Owned<heif_context, heif_context_free>;

using HandlePtr = Owned<heif_image_handle, heif_image_handle_release>;

using ImagePtr = Owned<heif_image, heif_image_release>;

using OptionsPtr = Owned<heif_decoding_options, heif_decoding_options_free>;

using NclxPtr = Owned<heif_color_profile_nclx, heif_nclx_color_profile_free>;

// The result a libheif error stands for.
PictureResult ResultOf(const heif_error& error) {
    if (error.code == heif_error_Ok) {
        return PictureResult::Ok;
    }
    if (error.code == heif_error_Memory_allocation_error) {
        return PictureResult::OutOfMemory;
    }
    if (error.subcode == heif_suberror_Security_limit_exceeded) {
        return PictureResult::TooLarge;
    }
    return PictureResult::Corrupt;
}

// The file read into a context (whose boxes point into the picture's bytes) and its primary
// picture's handle.
struct HeifFile {
    ContextPtr context;
    HandlePtr primary;
};

PictureResult ReadFile(const DecodedPicture& picture, HeifFile& file) {
    if (!HeifItemsWithinLimits(picture.bytes.get(), picture.size)) {
        return PictureResult::TooLarge;
    }
    file.context.reset(heif_context_alloc());
    if (!file.context) {
        return PictureResult::OutOfMemory;
    }
    // libheif refuses wider or taller pictures itself, grids and their tiles included; the pixel
    // budget is checked on the reported size.
    heif_context_set_maximum_image_size_limit(file.context.get(), kMaxRasterSide);
    // Tiles decoded on this thread, not on threads of libheif's own.
    heif_context_set_max_decoding_threads(file.context.get(), 0);
    PictureResult result = ResultOf(heif_context_read_from_memory_without_copy(
        file.context.get(), picture.bytes.get(), picture.size, nullptr));
    if (result != PictureResult::Ok) {
        return result;
    }
    heif_image_handle* primary = nullptr;
    result = ResultOf(heif_context_get_primary_image_handle(file.context.get(), &primary));
    file.primary.reset(primary);
    if (result == PictureResult::Ok && !file.primary) {
        return PictureResult::Corrupt;
    }
    return result;
}

// A handle's size as shown, its transformations applied.
void SizeOf(const heif_image_handle& handle, int& width, int& height) {
    width = heif_image_handle_get_width(&handle);
    height = heif_image_handle_get_height(&handle);
}

// The smallest thumbnail at least width × height whose sides lie as the primary picture's do (a
// thumbnail stored without the picture's rotation does not count); null when none is.
HandlePtr ThumbnailFor(const heif_image_handle& primary, int width, int height) {
    heif_item_id ids[kMaxThumbnails];
    const int count = heif_image_handle_get_list_of_thumbnail_IDs(&primary, ids, kMaxThumbnails);
    int pictureWidth = 0;
    int pictureHeight = 0;
    SizeOf(primary, pictureWidth, pictureHeight);
    HandlePtr chosen;
    std::int64_t chosenPixels = 0;
    for (int i = 0; i < count; ++i) {
        heif_image_handle* thumbnail = nullptr;
        const heif_error error = heif_image_handle_get_thumbnail(&primary, ids[i], &thumbnail);
        HandlePtr owned(thumbnail);  // whatever the result, as libheif's getters may fill it in
        if (error.code != heif_error_Ok || !owned) {
            continue;
        }
        int thumbnailWidth = 0;
        int thumbnailHeight = 0;
        SizeOf(*owned, thumbnailWidth, thumbnailHeight);
        const std::int64_t pixels = std::int64_t{thumbnailWidth} * thumbnailHeight;
        if (thumbnailWidth >= width && thumbnailHeight >= height &&
            (thumbnailWidth >= thumbnailHeight) == (pictureWidth >= pictureHeight) &&
            thumbnailWidth < pictureWidth && (!chosen || pixels < chosenPixels)) {
            chosen = std::move(owned);
            chosenPixels = pixels;
        }
    }
    return chosen;
}

// The conversion to sRGB a handle's colour boxes ask for: its ICC profile when it has one (and
// one of a usable size), else its colour description; null for neither.
ColourConversionPtr ConversionOf(const heif_image_handle& handle, PixelLayout layout) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(&handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(&handle);
        if (size == 0 || size > kMaxColourProfileBytes) {
            return nullptr;
        }
        std::unique_ptr<std::uint8_t[]> profile(new (std::nothrow) std::uint8_t[size]);
        if (!profile ||
            heif_image_handle_get_raw_color_profile(&handle, profile.get()).code != heif_error_Ok) {
            return nullptr;
        }
        return MakeColourConversion(profile.get(), size, layout);
    }
    heif_color_profile_nclx* nclx = nullptr;
    const heif_error error = heif_image_handle_get_nclx_color_profile(&handle, &nclx);
    // Ours even when libheif fails: it fills in a description it has allocated, and reports a
    // code point it does not know as an error without freeing it.
    const NclxPtr owned(nclx);
    if (error.code != heif_error_Ok || !owned) {
        return nullptr;
    }
    return MakeDescribedConversion({static_cast<std::uint16_t>(owned->color_primaries),
                                    static_cast<std::uint16_t>(owned->transfer_characteristics)},
                                   layout);
}

// True when a handle's pictures carry more than 8 bits a sample.
bool IsDeep(const heif_image_handle& handle) {
    return heif_image_handle_get_luma_bits_per_pixel(&handle) > 8 ||
           heif_image_handle_get_chroma_bits_per_pixel(&handle) > 8;
}

// The layout the decoded picture is asked for: interleaved red, green, blue (and alpha), 8 or
// (deep) 16 bits a sample.
heif_chroma ChromaFor(bool alpha, bool deep) {
    if (deep) {
        return alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE;
    }
    return alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
}

// Decodes the handle's picture, transformed, in the layout given.
PictureResult Decode(const heif_image_handle& handle, heif_chroma chroma, ImagePtr& image) {
    const OptionsPtr options(heif_decoding_options_alloc());
    if (!options) {
        return PictureResult::OutOfMemory;
    }
    options->convert_hdr_to_8bit = 0;
    heif_image* decoded = nullptr;
    const PictureResult result =
        ResultOf(heif_decode_image(&handle, &decoded, heif_colorspace_RGB, chroma, options.get()));
    image.reset(decoded);
    if (result == PictureResult::Ok && !image) {
        return PictureResult::Corrupt;
    }
    return result;
}

// The decoded picture as 8-bit rows the stretch reads.
struct Rows {
    std::uint8_t* pixels = nullptr;  // first byte of the top row
    int width = 0;                   // pixels
    int height = 0;                  // pixels
    std::size_t rowBytes = 0;        // from one row to the next
};

// Rows of 16-bit little-endian samples of which bits are used, rounded to 8 bits into memory of
// the decode buffer.
PictureResult RoundDeepRows(const std::uint8_t* plane, int stride, int bits, std::size_t channels,
                            Rows& rows) {
    const std::size_t samples = static_cast<std::size_t>(rows.width) * channels;
    rows.rowBytes = samples;
    rows.pixels = AcquireDecodeBuffer(samples * static_cast<std::size_t>(rows.height));
    if (rows.pixels == nullptr) {
        return PictureResult::OutOfMemory;
    }
    const std::uint32_t top = (std::uint32_t{1} << bits) - 1;
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* in =
            plane + static_cast<std::size_t>(y) * static_cast<unsigned>(stride);
        std::uint8_t* out = rows.pixels + static_cast<std::size_t>(y) * samples;
        for (std::size_t i = 0; i < samples; ++i) {
            const std::uint32_t value = std::min<std::uint32_t>(ReadLe16(in + 2 * i), top);
            out[i] = bits > 8 ? RoundTo8Bits(value, bits) : static_cast<std::uint8_t>(value);
        }
    }
    return PictureResult::Ok;
}

// The decoded picture's rows at 8 bits: its own plane, or rounded from 16 bits. The plane must
// be of the layout asked for, and its rows as long as its pixels.
PictureResult RowsOf(heif_image& image, heif_chroma chroma, bool alpha, bool deep, Rows& rows) {
    rows.width = heif_image_get_width(&image, heif_channel_interleaved);
    rows.height = heif_image_get_height(&image, heif_channel_interleaved);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(&image, heif_channel_interleaved, &stride);
    const std::size_t pixelBytes = (alpha ? 4u : 3u) * (deep ? 2u : 1u);
    if (plane == nullptr || heif_image_get_chroma_format(&image) != chroma ||
        !RasterSizeAllowed(rows.width, rows.height) || stride <= 0 ||
        static_cast<std::size_t>(stride) / pixelBytes < static_cast<std::size_t>(rows.width)) {
        return PictureResult::Corrupt;
    }
    if (!deep) {
        rows.pixels = plane;
        rows.rowBytes = static_cast<std::size_t>(stride);
        return PictureResult::Ok;
    }
    const int bits =
        std::clamp(heif_image_get_bits_per_pixel_range(&image, heif_channel_interleaved), 8, 16);
    return RoundDeepRows(plane, stride, bits, alpha ? 4u : 3u, rows);
}

// Decodes the picture (or the thumbnail standing in for it) and draws it.
PictureResult DecodeAndDraw(const heif_image_handle& primary, std::uint8_t* pixels, int width,
                            int height) {
    const HandlePtr thumbnail = ThumbnailFor(primary, width, height);
    const heif_image_handle& handle = thumbnail ? std::as_const(*thumbnail) : primary;
    int shownWidth = 0;
    int shownHeight = 0;
    SizeOf(handle, shownWidth, shownHeight);
    if (!RasterSizeAllowed(shownWidth, shownHeight)) {
        return PictureResult::TooLarge;
    }
    const bool alpha = heif_image_handle_has_alpha_channel(&handle) != 0;
    const bool deep = IsDeep(handle);
    const heif_chroma chroma = ChromaFor(alpha, deep);
    ImagePtr image;
    PictureResult result = Decode(handle, chroma, image);
    Rows rows;
    if (result == PictureResult::Ok) {
        result = RowsOf(*image, chroma, alpha, deep, rows);
    }
    if (result != PictureResult::Ok) {
        return result;
    }
    const PixelLayout layout = alpha ? PixelLayout::Rgba : PixelLayout::Rgb;
    // A thumbnail without colour boxes of its own shows the picture's colours.
    ColourConversionPtr conversion = ConversionOf(handle, layout);
    if (!conversion && &handle != &primary &&
        heif_image_handle_get_color_profile_type(&handle) == heif_color_profile_type_not_present) {
        conversion = ConversionOf(primary, layout);
    }
    for (int y = 0; y < rows.height; ++y) {
        std::uint8_t* row = rows.pixels + static_cast<std::size_t>(y) * rows.rowBytes;
        const auto count = static_cast<std::size_t>(rows.width);
        if (conversion) {
            ConvertToSrgb(*conversion, row, row, count);
        }
        if (alpha) {
            ComposeRowOntoBlack(row, count);
        }
    }
    // Turned by libheif already.
    const RasterImage raster{rows.pixels, rows.width, rows.height, rows.rowBytes, alpha ? 4 : 3};
    return StretchRaster(raster, pixels, width, height);
}

PictureResult Open(DecodedPicture& picture) {
    HeifFile file;
    const PictureResult result = ReadFile(picture, file);
    if (result != PictureResult::Ok) {
        return result;
    }
    int width = 0;
    int height = 0;
    SizeOf(*file.primary, width, height);
    if (!RasterSizeAllowed(width, height)) {
        return width > 0 && height > 0 ? PictureResult::TooLarge : PictureResult::Corrupt;
    }
    SetBitmapSize(picture, width, height);
    return PictureResult::Ok;
}

PictureResult Render(DecodedPicture& picture, std::uint8_t* pixels, int width, int height) {
    HeifFile file;
    PictureResult result = ReadFile(picture, file);
    if (result == PictureResult::Ok) {
        result = DecodeAndDraw(*file.primary, pixels, width, height);
    }
    FinishDecodeBuffer();
    return result;
}

}  // namespace

void WarmUpHeic() {
    // heif_init loads the codec plug-ins of libheif's folder: here, before confinement forbids
    // opening files. Debian 12's libheif has its codecs built in and finds none; a libheif that
    // ships its decoders as plug-ins needs them. The folder the environment may name instead is
    // not looked at: the program takes nothing from the environment but the display's variables.
    // Never undone: the workers forked after it use what it set up.
    unsetenv("LIBHEIF_PLUGIN_PATH");
    heif_init(nullptr);
    WarmUpColour();
}

const Backend kHeicBackend = {Open, Render};

}  // namespace decode

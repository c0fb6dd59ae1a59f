// AVIF through libavif 0.11, which decodes AV1 with dav1d (libaom or libgav1 where dav1d is
// missing), told to use one thread: the decoding is the worker's own thread, and the filter needs
// nothing for it. libavif reports the file's transformations without applying them: the clean
// aperture (clap) is applied here as a crop of the decoded pixels, and the rotation (irot) and
// mirror (imir) become an orientation that the stretch applies while it draws. libavif converts
// luma and chroma to 8-bit red, green and blue itself (with the file's matrix and range), rounding
// deeper samples; an ICC profile (colr prof), or else the colour description (colr nclx, or the
// AV1 stream's own), has the rows converted to sRGB. Transparency (an alpha auxiliary image) is
// composed onto black. An image sequence (avis) draws its first frame; a grid is assembled by
// libavif, within the size limits given to it.
#include <avif/avif.h>

#include <cstdint>
#include <memory>

#include "decode/formats/colour.h"
#include "decode/formats/decoder.h"
#include "decode/formats/heif_items.h"
#include "decode/formats/raster.h"
#include "decode/owned.h"

namespace decode {
namespace {

using DecoderPtr = Owned<avifDecoder, avifDecoderDestroy>;

// What the file's header says of the picture, before any AV1 data is decoded.
struct AvifHeader {
    avifCropRect crop{};                             // the part shown, in stored pixels
    Orientation orientation = Orientation::Upright;  // from irot and imir
};

// The result a libavif failure stands for.
PictureResult ResultOf(avifResult result) {
    switch (result) {
        case AVIF_RESULT_OK:
            return PictureResult::Ok;
        case AVIF_RESULT_OUT_OF_MEMORY:
            return PictureResult::OutOfMemory;
        default:
            return PictureResult::Corrupt;
    }
}

// The orientation that turning the stored picture by irot's angle (quarter turns
// anti-clockwise) and then mirroring it as imir's mode says (0 top and bottom exchanged, 1 left
// and right) shows it in; HEIF applies the two in that order.
Orientation OrientationOf(const avifImage& image) {
    // By quarter turns, then by mirror: none, top-bottom, left-right.
    static constexpr Orientation kOriented[4][3] = {
        {Orientation::Upright, Orientation::MirroredTopBottom, Orientation::MirroredLeftRight},
        {Orientation::TurnedCounterClockwise, Orientation::Transposed, Orientation::Transversed},
        {Orientation::Turned180, Orientation::MirroredLeftRight, Orientation::MirroredTopBottom},
        {Orientation::TurnedClockwise, Orientation::Transversed, Orientation::Transposed},
    };
    const unsigned turns =
        (image.transformFlags & AVIF_TRANSFORM_IROT) != 0 ? image.irot.angle & 3u : 0u;
    const unsigned mirror =
        (image.transformFlags & AVIF_TRANSFORM_IMIR) != 0 ? (image.imir.mode != 0 ? 2u : 1u) : 0u;
    return kOriented[turns][mirror];
}

// The part of the stored picture its clean aperture keeps; all of it without one, or with one
// libavif finds invalid.
avifCropRect CropOf(const avifImage& image, avifDiagnostics& diagnostics) {
    avifCropRect whole{0, 0, image.width, image.height};
    if ((image.transformFlags & AVIF_TRANSFORM_CLAP) == 0) {
        return whole;
    }
    avifCropRect crop{};
    if (!avifCropRectConvertCleanApertureBox(&crop, &image.clap, image.width, image.height,
                                             image.yuvFormat, &diagnostics) ||
        crop.width == 0 || crop.height == 0) {
        return whole;
    }
    return crop;
}

// Creates the decoder over the file's bytes and reads the container: the sizes, transformations
// and colour boxes, but no AV1 data.
PictureResult Parse(const DecodedPicture& picture, DecoderPtr& decoder, AvifHeader& header) {
    if (!HeifItemsWithinLimits(picture.bytes.get(), picture.size)) {
        return PictureResult::TooLarge;
    }
    decoder.reset(avifDecoderCreate());
    if (!decoder) {
        return PictureResult::OutOfMemory;
    }
    decoder->maxThreads = 1;
    // libavif's size limits are as wide as it allows while it reads the container, which
    // allocates nothing for pixels, so that a picture larger than ours is found too large by our
    // own check below rather than refused as damaged (beyond 16384² pixels libavif refuses it
    // itself); SetDecodingLimits narrows them before anything is decoded.
    decoder->imageSizeLimit = AVIF_DEFAULT_IMAGE_SIZE_LIMIT;
    decoder->imageDimensionLimit = 0;  // none
    // The strict checks find files that break the format's rules (no pixi box, an alpha image
    // without its size) but that decode to a sound picture all the same: they are drawn.
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    decoder->ignoreExif = AVIF_TRUE;  // its orientation is irot's and imir's to say
    decoder->ignoreXMP = AVIF_TRUE;
    avifResult result = avifDecoderSetIOMemory(decoder.get(), picture.bytes.get(), picture.size);
    if (result == AVIF_RESULT_OK) {
        result = avifDecoderParse(decoder.get());
    }
    if (result != AVIF_RESULT_OK) {
        return ResultOf(result);
    }
    const avifImage& image = *decoder->image;
    if (!RasterSizeAllowed(image.width, image.height)) {
        return PictureResult::TooLarge;
    }
    header.crop = CropOf(image, decoder->diag);
    header.orientation = OrientationOf(image);
    return PictureResult::Ok;
}

// The conversion of the decoded rows to sRGB: from the ICC profile when there is one, else from
// the colour description.
ColourConversionPtr ConversionOf(const avifImage& image, PixelLayout layout) {
    if (image.icc.size != 0) {
        return MakeColourConversion(image.icc.data, image.icc.size, layout);
    }
    return MakeDescribedConversion({image.colorPrimaries, image.transferCharacteristics}, layout);
}

// Converts the decoded frame to 8-bit rows (RGB, or RGBA with an alpha image) in memory of the
// decode buffer, in sRGB and composed onto black.
PictureResult ConvertFrame(const avifImage& image, avifRGBImage& rgb) {
    avifRGBImageSetDefaults(&rgb, &image);
    const bool alpha = image.alphaPlane != nullptr;
    rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    rgb.depth = 8;  // from 10 or 12 bits, libavif rounds
    const PixelLayout layout = alpha ? PixelLayout::Rgba : PixelLayout::Rgb;
    const std::size_t pixelBytes = static_cast<std::size_t>(ConvertedBytes(layout));
    // Sides within kMaxRasterSide (checked by the caller): no product here overflows.
    rgb.rowBytes = static_cast<std::uint32_t>(image.width * pixelBytes);
    rgb.pixels = AcquireDecodeBuffer(std::size_t{rgb.rowBytes} * image.height);
    if (rgb.pixels == nullptr) {
        return PictureResult::OutOfMemory;
    }
    const avifResult result = avifImageYUVToRGB(&image, &rgb);
    if (result != AVIF_RESULT_OK) {
        return ResultOf(result);
    }
    const ColourConversionPtr conversion = ConversionOf(image, layout);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = rgb.pixels + std::size_t{y} * rgb.rowBytes;
        if (conversion) {
            ConvertToSrgb(*conversion, row, row, image.width);
        }
        if (alpha) {
            ComposeRowOntoBlack(row, image.width);
        }
    }
    return PictureResult::Ok;
}

// libavif refuses a larger picture (a grid's size) before decoding it, and dav1d a larger frame,
// which the AV1 data could declare whatever the container says.
void SetDecodingLimits(avifDecoder& decoder) {
    decoder.imageSizeLimit = static_cast<std::uint32_t>(kMaxPicturePixels);
    decoder.imageDimensionLimit = static_cast<std::uint32_t>(kMaxRasterSide);
}

// Decodes the first frame (the primary item, or a sequence's first) and draws it.
PictureResult DecodeAndDraw(avifDecoder& decoder, const AvifHeader& header, std::uint8_t* pixels,
                            int width, int height) {
    SetDecodingLimits(decoder);
    PictureResult result = ResultOf(avifDecoderNextImage(&decoder));
    if (result != PictureResult::Ok) {
        return result;
    }
    const avifImage& image = *decoder.image;
    // The AV1 data decides the frame's size; a crop is kept only if it still lies inside it.
    if (!RasterSizeAllowed(image.width, image.height)) {
        return PictureResult::TooLarge;
    }
    avifCropRect crop = header.crop;
    if (crop.x > image.width || crop.width > image.width - crop.x || crop.y > image.height ||
        crop.height > image.height - crop.y) {
        crop = {0, 0, image.width, image.height};
    }
    avifRGBImage rgb;
    result = ConvertFrame(image, rgb);
    if (result != PictureResult::Ok) {
        return result;
    }
    const std::uint32_t pixelBytes = image.alphaPlane != nullptr ? 4 : 3;
    const RasterImage raster{
        rgb.pixels + std::size_t{crop.y} * rgb.rowBytes + std::size_t{crop.x} * pixelBytes,
        static_cast<int>(crop.width),
        static_cast<int>(crop.height),
        rgb.rowBytes,
        static_cast<int>(pixelBytes),
        header.orientation};
    return StretchRaster(raster, pixels, width, height);
}

PictureResult Open(DecodedPicture& picture) {
    DecoderPtr decoder;
    AvifHeader header;
    const PictureResult result = Parse(picture, decoder, header);
    if (result != PictureResult::Ok) {
        return result;
    }
    SetBitmapSize(picture, static_cast<std::int32_t>(header.crop.width),
                  static_cast<std::int32_t>(header.crop.height), header.orientation);
    return PictureResult::Ok;
}

PictureResult Render(DecodedPicture& picture, std::uint8_t* pixels, int width, int height) {
    DecoderPtr decoder;
    AvifHeader header;
    PictureResult result = Parse(picture, decoder, header);
    if (result == PictureResult::Ok) {
        result = DecodeAndDraw(*decoder, header, pixels, width, height);
    }
    FinishDecodeBuffer();
    return result;
}

}  // namespace

const Backend kAvifBackend = {Open, Render};

}  // namespace decode

// JPEG XL (bare codestream or ISO-BMFF container) through libjxl's decoder, given no parallel
// runner, so it starts no threads. The first frame is the picture: an animation shows its first
// frame, as libjxl composes it. libjxl has no scaled decode; the picture is decoded at its own
// size, as stored (libjxl is told to keep the orientation, which the stretch applies on its
// way, sparing a pass over the full-size picture), and handed back as 8-bit samples, which
// libjxl rounds from deeper ones, with unpremultiplied alpha composed onto black here.
//
// Colours: a lossy picture stored in libjxl's own XYB space is asked for in sRGB, which libjxl
// makes itself; any other keeps its own colour space, which libjxl describes by an ICC profile
// (the embedded one, or one it makes from the header's description), and LittleCMS converts it
// to sRGB. A file cut short fails: libjxl draws no part of a frame it could not finish.
#include <jxl/decode.h>

#include <cstring>
#include <memory>
#include <new>

#include "decode/formats/colour.h"
#include "decode/formats/decoder.h"
#include "decode/formats/raster.h"
#include "decode/owned.h"

namespace decode {
namespace {

using JxlDecoderPtr = Owned<JxlDecoder, JxlDecoderDestroy>;

// A decoder over the whole file that reports the given events, keeps the stored orientation
// and hands back unpremultiplied alpha; null when libjxl cannot make one.
JxlDecoderPtr MakeDecoder(const DecodedPicture& picture, int events) {
    JxlDecoderPtr decoder(JxlDecoderCreate(nullptr));
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), picture.bytes.get(), picture.size) != JXL_DEC_SUCCESS) {
        return nullptr;
    }
    // Whatever is missing now is missing for good: a cut file is an error, not a wait.
    JxlDecoderCloseInput(decoder.get());
    return decoder;
}

// Takes the basic information libjxl has just reported: Corrupt for an empty picture, TooLarge
// beyond the pixel budget.
PictureResult TakeBasicInfo(JxlDecoder* decoder, JxlBasicInfo& info) {
    if (JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS || info.xsize == 0 ||
        info.ysize == 0) {
        return PictureResult::Corrupt;
    }
    return RasterSizeAllowed(info.xsize, info.ysize) ? PictureResult::Ok : PictureResult::TooLarge;
}

// The decoded image the callback fills: the first frame as stored, rows top-down, converted to
// sRGB and composed onto black as it arrives.
struct JxlImage {
    std::uint8_t* pixels = nullptr;           // the decode buffer
    std::size_t width = 0;                    // pixels
    std::size_t height = 0;                   // pixels
    int pixelBytes = 3;                       // 3: red, green, blue; 4: and alpha
    PixelLayout received = PixelLayout::Rgb;  // of the pixels libjxl hands back
    ColourConversionPtr conversion;           // from received to sRGB; null: taken as sRGB
    bool outside = false;                     // libjxl handed back pixels outside the image
};

void ReceivePixels(void* opaque, std::size_t x, std::size_t y, std::size_t count,
                   const void* pixels) {
    JxlImage& image = *static_cast<JxlImage*>(opaque);
    if (y >= image.height || x > image.width || count > image.width - x) {
        image.outside = true;
        return;
    }
    const auto pixelBytes = static_cast<std::size_t>(image.pixelBytes);
    std::uint8_t* out = image.pixels + (y * image.width + x) * pixelBytes;
    const auto* in = static_cast<const std::uint8_t*>(pixels);
    if (image.conversion) {
        ConvertToSrgb(*image.conversion, in, out, count);
    } else {
        std::memcpy(out, in, count * pixelBytes);
    }
    if (pixelBytes == 4) {
        ComposeRowOntoBlack(out, count);
    }
}

// sRGB, or its grey, as libjxl names colour spaces.
JxlColorEncoding SrgbEncoding(bool grey) {
    JxlColorEncoding encoding;
    std::memset(&encoding, 0, sizeof encoding);
    encoding.color_space = grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    encoding.white_point = JXL_WHITE_POINT_D65;
    encoding.primaries = JXL_PRIMARIES_SRGB;
    encoding.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    encoding.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    return encoding;
}

// True when libjxl names the colour space of the pixels it will hand back, and names sRGB (or its
// grey). The ICC profile libjxl makes for sRGB differs from LittleCMS's own by enough to be
// converted, which would move colours by a level or two for nothing.
bool DataIsSrgb(JxlDecoder* decoder) {
    JxlColorEncoding encoding;
    if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           &encoding) != JXL_DEC_SUCCESS) {
        return false;
    }
    const bool primaries =
        encoding.color_space == JXL_COLOR_SPACE_GRAY || encoding.primaries == JXL_PRIMARIES_SRGB;
    return (encoding.color_space == JXL_COLOR_SPACE_RGB ||
            encoding.color_space == JXL_COLOR_SPACE_GRAY) &&
           encoding.white_point == JXL_WHITE_POINT_D65 && primaries &&
           encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The conversion to sRGB from the profile of the pixels libjxl will hand back, for pixels of
// layout; null when there is none to apply.
ColourConversionPtr ConversionOfData(JxlDecoder* decoder, PixelLayout layout) {
    if (DataIsSrgb(decoder)) {
        return nullptr;
    }
    std::size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size > kMaxColourProfileBytes) {
        return nullptr;
    }
    const std::unique_ptr<std::uint8_t[]> profile(new (std::nothrow) std::uint8_t[size]);
    if (!profile || JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                   profile.get(), size) != JXL_DEC_SUCCESS) {
        return nullptr;
    }
    return MakeColourConversion(profile.get(), size, layout);
}

// Decides the colours once libjxl knows the colour space: XYB pictures in sRGB from libjxl;
// others in their own space and converted here. Grey pictures come as grey when a grey profile
// converts them, else widened to RGB by libjxl.
PictureResult ChooseColours(JxlDecoder* decoder, const JxlBasicInfo& info, JxlImage& image) {
    const bool grey = info.num_color_channels == 1;
    const bool alpha = info.alpha_bits != 0;
    if (info.uses_original_profile == JXL_FALSE) {
        const JxlColorEncoding srgb = SrgbEncoding(grey);
        if (JxlDecoderSetPreferredColorProfile(decoder, &srgb) != JXL_DEC_SUCCESS) {
            return PictureResult::Corrupt;
        }
    }
    const PixelLayout colour = alpha ? PixelLayout::Rgba : PixelLayout::Rgb;
    image.received = grey ? (alpha ? PixelLayout::GreyAlpha : PixelLayout::Grey) : colour;
    image.conversion = ConversionOfData(decoder, image.received);
    if (!image.conversion) {
        image.received = colour;
    }
    image.pixelBytes = alpha ? 4 : 3;
    return PictureResult::Ok;
}

// Takes the decode buffer for the first frame and has libjxl write into it through the
// callback.
PictureResult ReceiveImage(JxlDecoder* decoder, const JxlBasicInfo& info, JxlImage& image) {
    image.width = info.xsize;
    image.height = info.ysize;
    // Sides within kMaxRasterSide: no product here overflows.
    image.pixels = AcquireDecodeBuffer(image.width * image.height *
                                       static_cast<std::size_t>(image.pixelBytes));
    if (image.pixels == nullptr) {
        return PictureResult::OutOfMemory;
    }
    const JxlPixelFormat format = {static_cast<std::uint32_t>(LayoutBytes(image.received)),
                                   JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    return JxlDecoderSetImageOutCallback(decoder, &format, ReceivePixels, &image) == JXL_DEC_SUCCESS
               ? PictureResult::Ok
               : PictureResult::Corrupt;
}

// Runs the decoder through the first frame, answering each event it stops at.
PictureResult DecodeFirstFrame(JxlDecoder* decoder, JxlBasicInfo& info, JxlImage& image) {
    for (;;) {
        PictureResult result = PictureResult::Ok;
        switch (JxlDecoderProcessInput(decoder)) {
            case JXL_DEC_BASIC_INFO:
                result = TakeBasicInfo(decoder, info);
                break;
            case JXL_DEC_COLOR_ENCODING:
                result = ChooseColours(decoder, info, image);
                break;
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
                result = ReceiveImage(decoder, info, image);
                break;
            case JXL_DEC_FULL_IMAGE:
                return image.outside ? PictureResult::Corrupt : PictureResult::Ok;
            default:
                // An error, input that ended early, or the end of a file without a frame.
                return PictureResult::Corrupt;
        }
        if (result != PictureResult::Ok) {
            return result;
        }
    }
}

PictureResult Open(DecodedPicture& picture) {
    const JxlDecoderPtr decoder = MakeDecoder(picture, JXL_DEC_BASIC_INFO);
    if (!decoder) {
        return PictureResult::OutOfMemory;
    }
    if (JxlDecoderProcessInput(decoder.get()) != JXL_DEC_BASIC_INFO) {
        return PictureResult::Corrupt;
    }
    JxlBasicInfo info{};
    const PictureResult result = TakeBasicInfo(decoder.get(), info);
    if (result != PictureResult::Ok) {
        return result;
    }
    SetBitmapSize(picture, static_cast<std::int32_t>(info.xsize),
                  static_cast<std::int32_t>(info.ysize), OrientationFromExif(info.orientation));
    return PictureResult::Ok;
}

PictureResult Render(DecodedPicture& picture, std::uint8_t* pixels, int width, int height) {
    const JxlDecoderPtr decoder =
        MakeDecoder(picture, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
    if (!decoder) {
        return PictureResult::OutOfMemory;
    }
    JxlBasicInfo info{};
    JxlImage image;
    PictureResult result = DecodeFirstFrame(decoder.get(), info, image);
    if (result == PictureResult::Ok) {
        const RasterImage raster{image.pixels,
                                 static_cast<int>(image.width),
                                 static_cast<int>(image.height),
                                 image.width * static_cast<std::size_t>(image.pixelBytes),
                                 image.pixelBytes,
                                 OrientationFromExif(info.orientation)};
        result = StretchRaster(raster, pixels, width, height);
    }
    FinishDecodeBuffer();
    return result;
}

}  // namespace

const Backend kJxlBackend = {Open, Render};

}  // namespace decode

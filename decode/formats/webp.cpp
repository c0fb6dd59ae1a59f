// WebP through libwebp. The demuxer reads the container: the canvas size, the EXIF chunk (whose
// orientation the stretch applies) and the ICCP chunk (whose profile converts the rows to sRGB),
// and the first frame, which is the picture (an animation shows its first frame, on a canvas
// that is transparent where the frame does not reach). The frame is decoded by libwebp's
// incremental decoder over whatever the file holds: a file cut short inside its image data draws
// the rows it holds and black below them; one that holds no whole row fails. A frame that fills
// the canvas is decoded straight at the target's size when that is smaller (libwebp's scaler
// averages the area each output pixel covers, as the stretch would), so the decoded image is no
// larger than the target (a lossy frame is decoded a row of macroblocks at a time; the lossless
// decoder keeps a full-size picture of its own all the same). libwebp is told to start no
// threads.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "decode/formats/colour.h"
#include "decode/formats/decoder.h"
#include "decode/formats/exif.h"
#include "decode/formats/raster.h"
#include "decode/owned.h"

namespace decode {
namespace {

using DemuxerPtr = Owned<WebPDemuxer, WebPDemuxDelete>;

using IncrementalDecoderPtr = Owned<WebPIDecoder, WebPIDelete>;

// The first frame: its bitstream (the part of it the file holds) and where it lies on the canvas.
struct WebpFrame {
    const std::uint8_t* bytes = nullptr;  // its ALPH and VP8, or VP8L, chunks
    std::size_t size = 0;                 // bytes of it in the file
    int x = 0;                            // pixels from the canvas's left edge
    int y = 0;                            // pixels from the canvas's top edge
    int width = 0;                        // pixels, as its bitstream says
    int height = 0;                       // pixels, as its bitstream says
    bool alpha = false;                   // it has an alpha channel
};

// What the container says, and the demuxer that keeps reading it.
struct WebpFile {
    DemuxerPtr demuxer;
    int width = 0;                                   // canvas, pixels
    int height = 0;                                  // canvas, pixels
    Orientation orientation = Orientation::Upright;  // from the EXIF chunk
    WebpFrame frame;                                 // the first frame
};

// The payload of the file's first chunk of the given id; none when the file has none, or only
// part of one.
void FirstChunk(const WebPDemuxer* demuxer, const char* id, const std::uint8_t*& bytes,
                std::size_t& size) {
    bytes = nullptr;
    size = 0;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demuxer, id, 1, &chunk) != 0) {
        // The payload is the file's own bytes; releasing the iterator leaves them.
        bytes = chunk.chunk.bytes;
        size = chunk.chunk.size;
        WebPDemuxReleaseChunkIterator(&chunk);
    }
}

// Finds the first frame and checks that its bitstream's header is there and that it lies on
// the canvas.
PictureResult FindFirstFrame(WebpFile& file) {
    WebPIterator iterator;
    if (WebPDemuxGetFrame(file.demuxer.get(), 1, &iterator) == 0) {
        return PictureResult::Corrupt;
    }
    WebpFrame& frame = file.frame;
    frame.bytes = iterator.fragment.bytes;
    frame.size = iterator.fragment.size;
    frame.x = iterator.x_offset;
    frame.y = iterator.y_offset;
    WebPDemuxReleaseIterator(&iterator);
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(frame.bytes, frame.size, &features) != VP8_STATUS_OK) {
        return PictureResult::Corrupt;
    }
    frame.width = features.width;
    frame.height = features.height;
    frame.alpha = features.has_alpha != 0;
    const bool onCanvas = frame.width > 0 && frame.height > 0 && frame.x >= 0 && frame.y >= 0 &&
                          frame.width <= file.width - frame.x &&
                          frame.height <= file.height - frame.y;
    return onCanvas ? PictureResult::Ok : PictureResult::Corrupt;
}

// Reads the container as far as the file goes: its canvas, its orientation and its first frame.
PictureResult ReadFile(const DecodedPicture& picture, WebpFile& file) {
    const WebPData data = {picture.bytes.get(), picture.size};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    file.demuxer.reset(WebPDemuxPartial(&data, &state));
    if (!file.demuxer || state < WEBP_DEMUX_PARSED_HEADER) {
        return PictureResult::Corrupt;
    }
    // A canvas side is at most 2^24 (VP8X) or 2^14 (a plain VP8 or VP8L file).
    const std::uint32_t width = WebPDemuxGetI(file.demuxer.get(), WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebPDemuxGetI(file.demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
    if (width == 0 || height == 0) {
        return PictureResult::Corrupt;
    }
    if (!RasterSizeAllowed(width, height)) {
        return PictureResult::TooLarge;
    }
    file.width = static_cast<int>(width);
    file.height = static_cast<int>(height);
    const std::uint8_t* exif = nullptr;
    std::size_t exifSize = 0;
    FirstChunk(file.demuxer.get(), "EXIF", exif, exifSize);
    file.orientation = ExifOrientation(exif, exifSize);
    return FindFirstFrame(file);
}

// The image the first frame is decoded into, rows top-down, and the frame's place in it.
struct WebpImage {
    int width = 0;                   // pixels: the canvas, or the frame scaled
    int height = 0;                  // pixels
    int pixelBytes = 3;              // 3: red, green, blue; 4: the same and alpha
    std::size_t rowBytes = 0;        // width × pixelBytes
    std::uint8_t* pixels = nullptr;  // the decode buffer, rowBytes × height
    int frameX = 0;                  // pixels from the left edge to the frame
    int frameY = 0;                  // pixels from the top edge to the frame
    int frameWidth = 0;              // pixels of the frame as decoded
    int frameHeight = 0;             // pixels of the frame as decoded
    bool scaled = false;             // libwebp scales the frame to frameWidth × frameHeight
};

// Lays the image out for a target of width × height as the picture is shown: a frame that
// fills the canvas is decoded at the target's size along each side where that is smaller;
// any other frame at its own size on the canvas.
WebpImage LayOut(const WebpFile& file, int width, int height) {
    const WebpFrame& frame = file.frame;
    WebpImage image;
    image.pixelBytes = frame.alpha ? 4 : 3;
    image.width = file.width;
    image.height = file.height;
    image.frameX = frame.x;
    image.frameY = frame.y;
    image.frameWidth = frame.width;
    image.frameHeight = frame.height;
    const bool fillsCanvas = frame.width == file.width && frame.height == file.height;
    int storedWidth = 0;
    int storedHeight = 0;
    OrientedSides(file.orientation, width, height, storedWidth, storedHeight);
    if (fillsCanvas && (storedWidth < frame.width || storedHeight < frame.height)) {
        image.width = image.frameWidth = std::min(storedWidth, frame.width);
        image.height = image.frameHeight = std::min(storedHeight, frame.height);
        image.scaled = true;
    }
    image.rowBytes =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.pixelBytes);
    return image;
}

// Decodes the first frame into its place in the image and says how many of its rows the file
// held; Corrupt when it held none.
PictureResult DecodeFrame(const WebpFrame& frame, const WebpImage& image, int& rows) {
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) {
        return PictureResult::Corrupt;
    }
    config.options.use_threads = 0;
    if (image.scaled) {
        config.options.use_scaling = 1;
        config.options.scaled_width = image.frameWidth;
        config.options.scaled_height = image.frameHeight;
    }
    const std::size_t offset =
        static_cast<std::size_t>(image.frameY) * image.rowBytes +
        static_cast<std::size_t>(image.frameX) * static_cast<std::size_t>(image.pixelBytes);
    config.output.colorspace = frame.alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels + offset;
    config.output.u.RGBA.stride = static_cast<int>(image.rowBytes);
    config.output.u.RGBA.size = image.rowBytes * static_cast<std::size_t>(image.height) - offset;
    const IncrementalDecoderPtr decoder(WebPIDecode(nullptr, 0, &config));
    if (!decoder) {
        return PictureResult::OutOfMemory;
    }
    const VP8StatusCode status = WebPIUpdate(decoder.get(), frame.bytes, frame.size);
    if (status == VP8_STATUS_OUT_OF_MEMORY) {
        return PictureResult::OutOfMemory;
    }
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) {
        return PictureResult::Corrupt;
    }
    rows = 0;
    if (WebPIDecGetRGB(decoder.get(), &rows, nullptr, nullptr, nullptr) == nullptr || rows <= 0) {
        return PictureResult::Corrupt;
    }
    rows = std::min(rows, image.frameHeight);
    return PictureResult::Ok;
}

// Converts the frame's decoded rows to sRGB and composes them onto black; the rest of the
// image is black already.
void FinishRows(const WebpImage& image, int rows, const ColourConversion* conversion) {
    const auto count = static_cast<std::size_t>(image.frameWidth);
    for (int y = image.frameY; y < image.frameY + rows; ++y) {
        std::uint8_t* row =
            image.pixels + static_cast<std::size_t>(y) * image.rowBytes +
            static_cast<std::size_t>(image.frameX) * static_cast<std::size_t>(image.pixelBytes);
        if (conversion != nullptr) {
            ConvertToSrgb(*conversion, row, row, count);
        }
        if (image.pixelBytes == 4) {
            ComposeRowOntoBlack(row, count);
        }
    }
}

// Decodes the first frame into image.pixels and finishes it: black wherever the frame does not
// reach or the file ended.
PictureResult DecodeImage(const WebpFile& file, const WebpImage& image) {
    const std::size_t bytes = image.rowBytes * static_cast<std::size_t>(image.height);
    const bool fillsImage = image.frameWidth == image.width && image.frameHeight == image.height;
    if (!fillsImage) {
        std::memset(image.pixels, 0, bytes);
    }
    int rows = 0;
    const PictureResult result = DecodeFrame(file.frame, image, rows);
    if (result != PictureResult::Ok) {
        return result;
    }
    if (fillsImage) {
        const std::size_t kept = image.rowBytes * static_cast<std::size_t>(rows);
        std::memset(image.pixels + kept, 0, bytes - kept);
    }
    const std::uint8_t* profile = nullptr;
    std::size_t profileSize = 0;
    FirstChunk(file.demuxer.get(), "ICCP", profile, profileSize);
    const ColourConversionPtr conversion = MakeColourConversion(
        profile, profileSize, image.pixelBytes == 4 ? PixelLayout::Rgba : PixelLayout::Rgb);
    FinishRows(image, rows, conversion.get());
    return PictureResult::Ok;
}

PictureResult Open(DecodedPicture& picture) {
    WebpFile file;
    const PictureResult result = ReadFile(picture, file);
    if (result != PictureResult::Ok) {
        return result;
    }
    SetBitmapSize(picture, file.width, file.height, file.orientation);
    return PictureResult::Ok;
}

PictureResult Render(DecodedPicture& picture, std::uint8_t* pixels, int width, int height) {
    WebpFile file;
    PictureResult result = ReadFile(picture, file);
    if (result != PictureResult::Ok) {
        return result;
    }
    WebpImage image = LayOut(file, width, height);
    image.pixels = AcquireDecodeBuffer(image.rowBytes * static_cast<std::size_t>(image.height));
    if (image.pixels == nullptr) {
        FinishDecodeBuffer();
        return PictureResult::OutOfMemory;
    }
    result = DecodeImage(file, image);
    if (result == PictureResult::Ok) {
        const RasterImage raster{image.pixels,   image.width,      image.height,
                                 image.rowBytes, image.pixelBytes, file.orientation};
        result = StretchRaster(raster, pixels, width, height);
    }
    FinishDecodeBuffer();
    return result;
}

}  // namespace

const Backend kWebpBackend = {Open, Render};

}  // namespace decode

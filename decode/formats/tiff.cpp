// TIFF (and BigTIFF) through libtiff, read from memory: the first page (the first image file
// directory) is the picture, and later pages are never read. libtiff's RGBA reader turns every
// layout it knows into 8-bit RGBA: RGB, grey and palette, CMYK (by the naive formula, ink
// multiplied out), YCbCr, CIE L*a*b* and LogLuv; 1 to 16 bits a sample (16-bit samples rounded
// to 8 bits); strips or tiles, contiguous or planar; every compression it is built with. It
// composes RGB pictures' alpha onto black itself; grey pictures' is composed here (16-bit grey
// pictures' alpha libtiff drops, and they are drawn opaque). Its own turning handles only the
// flips, so it is asked for the rows as stored, and the stretch turns them as the Orientation
// tag says. An ICC profile converts RGB pixels, and grey ones with a grey profile, to sRGB; a
// CMYK profile cannot apply to rows libtiff has already made RGB, and is ignored. Any read error
// fails the picture: a truncated TIFF is not drawn.
//
// libtiff speaks through per-file handlers that drop every message (a damaged directory it works
// around, a strip it cannot read); the results say what failed. It starts no threads.
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

#include "decode/formats/colour.h"
#include "decode/formats/decoder.h"
#include "decode/formats/raster.h"
#include "decode/owned.h"

namespace decode {
namespace {

static_assert(std::endian::native == std::endian::little,
              "libtiff's packed RGBA is read as bytes red, green, blue, alpha");

// Largest block libtiff may allocate at once for a file: a strip or tile of raw or decoded
// samples, or a directory's arrays. Room for an uncompressed 8-bit RGBA strip of a picture at
// the pixel budget; a single-strip 16-bit picture that large is refused.
constexpr tmsize_t kMaxTiffAllocationBytes = tmsize_t{256} << 20;

// The file's bytes as libtiff reads them, through the procedures below.
struct TiffSource {
    const std::uint8_t* data = nullptr;  // the whole file
    std::uint64_t size = 0;              // bytes in the file
    std::uint64_t offset = 0;            // where the next read starts; may lie past the end
};

TiffSource& SourceOf(thandle_t handle) {
    return *static_cast<TiffSource*>(handle);
}

tmsize_t ReadBytes(thandle_t handle, void* buffer, tmsize_t count) {
    TiffSource& source = SourceOf(handle);
    if (count <= 0 || source.offset >= source.size) {
        return 0;
    }
    const std::uint64_t given =
        std::min(static_cast<std::uint64_t>(count), source.size - source.offset);
    std::memcpy(buffer, source.data + source.offset, static_cast<std::size_t>(given));
    source.offset += given;
    return static_cast<tmsize_t>(given);
}

// The file is only read.
tmsize_t WriteBytes(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    TiffSource& source = SourceOf(handle);
    switch (whence) {
        case SEEK_SET:
            source.offset = offset;
            break;
        case SEEK_CUR:
            source.offset += offset;
            break;
        case SEEK_END:
            source.offset = source.size + offset;
            break;
        default:
            return static_cast<toff_t>(-1);
    }
    return source.offset;
}

int Close(thandle_t) {
    return 0;
}

toff_t Size(thandle_t handle) {
    return SourceOf(handle).size;
}

int DropMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // handled: libtiff's process-wide handlers are not called
}

using TiffPtr = Owned<TIFF, TIFFClose>;

using OpenOptionsPtr = Owned<TIFFOpenOptions, TIFFOpenOptionsFree>;

// A file open in libtiff at its first directory, and what that says.
struct TiffFile {
    TiffSource source;  // must outlive tiff
    TiffPtr tiff;
    std::uint32_t width = 0;                         // pixels, as stored
    std::uint32_t height = 0;                        // pixels, as stored
    Orientation orientation = Orientation::Upright;  // from the Orientation tag
};

// Opens the file at its first directory; Corrupt when libtiff cannot read it or its RGBA reader
// cannot draw it, TooLarge beyond the pixel budget.
PictureResult OpenFile(const DecodedPicture& picture, TiffFile& file) {
    // Messages a library call makes without a file (none is expected) go nowhere either.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    const OpenOptionsPtr options(TIFFOpenOptionsAlloc());
    if (!options) {
        return PictureResult::OutOfMemory;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxTiffAllocationBytes);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), DropMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropMessage, nullptr);
    file.source = {picture.bytes.get(), picture.size, 0};
    // "m": no memory mapping; libtiff reads through ReadBytes into buffers of its own.
    file.tiff.reset(TIFFClientOpenExt("picture", "rm", &file.source, ReadBytes, WriteBytes, Seek,
                                      Close, Size, nullptr, nullptr, options.get()));
    if (!file.tiff) {
        return PictureResult::Corrupt;
    }
    TIFF* tiff = file.tiff.get();
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &file.width) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &file.height) != 1 || file.width == 0 ||
        file.height == 0) {
        return PictureResult::Corrupt;
    }
    if (!RasterSizeAllowed(file.width, file.height)) {
        return PictureResult::TooLarge;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    file.orientation = OrientationFromExif(orientation);
    char message[1024];
    return TIFFRGBAImageOK(tiff, message) != 0 ? PictureResult::Ok : PictureResult::Corrupt;
}

// How the colours of libtiff's RGBA stand to their alpha.
enum class Alpha {
    None,           // opaque throughout
    Premultiplied,  // colours times alpha: composed onto black (RGB with either kind of alpha)
    Straight,       // colours as they are: grey with unassociated alpha, which libtiff passes on
};

// Reads the whole picture into raster as 8-bit RGBA, rows as stored, top-down, and says how its
// colours stand to its alpha.
PictureResult ReadRgba(const TiffFile& file, std::uint8_t* raster, Alpha& alpha) {
    TIFFRGBAImage image{};
    char message[1024];
    // Stop at the first strip or tile that cannot be read.
    if (TIFFRGBAImageBegin(&image, file.tiff.get(), 1, message) == 0) {
        return PictureResult::Corrupt;
    }
    const Owned<TIFFRGBAImage, TIFFRGBAImageEnd> ender(&image);
    // The orientation asked for is the file's own: no flip, rows as stored.
    image.req_orientation = image.orientation;
    const bool grey =
        image.photometric == PHOTOMETRIC_MINISBLACK || image.photometric == PHOTOMETRIC_MINISWHITE;
    alpha = image.alpha == 0                                ? Alpha::None
            : grey && image.alpha == EXTRASAMPLE_UNASSALPHA ? Alpha::Straight
                                                            : Alpha::Premultiplied;
    return TIFFRGBAImageGet(&image, reinterpret_cast<std::uint32_t*>(raster), file.width,
                            file.height) != 0
               ? PictureResult::Ok
               : PictureResult::Corrupt;
}

// The layout a profile is applied to: grey rows (with their alpha) for grey pictures, RGBA for
// the rest.
PixelLayout ProfileLayout(TIFF* tiff) {
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    return photometric == PHOTOMETRIC_MINISBLACK ? PixelLayout::GreyAlpha : PixelLayout::Rgba;
}

// The embedded profile's conversion for rows of layout; null without a usable one.
ColourConversionPtr ConversionOf(TIFF* tiff, PixelLayout layout) {
    std::uint32_t size = 0;
    void* profile = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &profile) != 1) {
        return nullptr;
    }
    return MakeColourConversion(static_cast<const std::uint8_t*>(profile), size, layout);
}

// Undoes the premultiplication of a row of RGBA in place, so that a profile converts the colours
// themselves; transparent pixels stay black.
void UnpremultiplyRow(std::uint8_t* rgba, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, rgba += 4) {
        const unsigned alpha = rgba[3];
        if (alpha == 0 || alpha == 255) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            rgba[c] =
                static_cast<std::uint8_t>(std::min(255u, (rgba[c] * 255u + alpha / 2) / alpha));
        }
    }
}

// Finishes the RGBA raster's rows in place: converted to sRGB when there is a profile (colours
// taken apart from their alpha first), and composed onto black where libtiff has not.
PictureResult FinishRaster(const TiffFile& file, Alpha alpha, std::uint8_t* raster) {
    const PixelLayout layout = ProfileLayout(file.tiff.get());
    const ColourConversionPtr conversion = ConversionOf(file.tiff.get(), layout);
    const bool unpremultiply = conversion && alpha == Alpha::Premultiplied;
    const bool compose = alpha == Alpha::Straight || unpremultiply;
    if (!conversion && !compose) {
        return PictureResult::Ok;
    }
    const std::size_t width = file.width;
    const std::size_t rowBytes = width * 4;
    // Grey rows are gathered as grey and alpha here before they are converted back over the row.
    std::unique_ptr<std::uint8_t[]> grey;
    if (conversion && layout == PixelLayout::GreyAlpha) {
        grey.reset(new (std::nothrow) std::uint8_t[width * 2]);
        if (!grey) {
            return PictureResult::OutOfMemory;
        }
    }
    for (std::uint32_t y = 0; y < file.height; ++y) {
        std::uint8_t* row = raster + y * rowBytes;
        if (unpremultiply) {
            UnpremultiplyRow(row, width);
        }
        if (grey) {
            for (std::size_t x = 0; x < width; ++x) {
                grey[2 * x] = row[4 * x];
                grey[2 * x + 1] = row[4 * x + 3];
            }
        }
        if (conversion) {
            ConvertToSrgb(*conversion, grey ? grey.get() : row, row, width);
        }
        if (compose) {
            ComposeRowOntoBlack(row, width);
        }
    }
    return PictureResult::Ok;
}

PictureResult Open(DecodedPicture& picture) {
    TiffFile file;
    const PictureResult result = OpenFile(picture, file);
    if (result != PictureResult::Ok) {
        return result;
    }
    SetBitmapSize(picture, static_cast<std::int32_t>(file.width),
                  static_cast<std::int32_t>(file.height), file.orientation);
    return PictureResult::Ok;
}

PictureResult Render(DecodedPicture& picture, std::uint8_t* pixels, int width, int height) {
    TiffFile file;
    PictureResult result = OpenFile(picture, file);
    if (result != PictureResult::Ok) {
        return result;
    }
    // Sides within kMaxRasterSide: no product here overflows.
    const std::size_t rowBytes = std::size_t{file.width} * 4;
    std::uint8_t* raster = AcquireDecodeBuffer(rowBytes * file.height);
    if (raster == nullptr) {
        FinishDecodeBuffer();
        return PictureResult::OutOfMemory;
    }
    Alpha alpha = Alpha::None;
    result = ReadRgba(file, raster, alpha);
    if (result == PictureResult::Ok) {
        result = FinishRaster(file, alpha, raster);
    }
    if (result == PictureResult::Ok) {
        const RasterImage image{raster,
                                static_cast<int>(file.width),
                                static_cast<int>(file.height),
                                rowBytes,
                                4,
                                file.orientation};
        result = StretchRaster(image, pixels, width, height);
    }
    FinishDecodeBuffer();
    return result;
}

}  // namespace

const Backend kTiffBackend = {Open, Render};

}  // namespace decode

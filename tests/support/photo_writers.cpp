/*
 * Builds photo fixtures in memory. Samples holds pixel values, which WritePng turns into a PNG
 * through libpng and WriteJpeg into a JPEG through the shared encoder; libpng's errors come back
 * through a longjmp to a setjmp, and its output goes to a byte sink. WithJpegSegments and
 * WithPngChunks splice extra segments or chunks right after the first header of an existing file.
 * Profiles come from LittleCMS: curve-and-matrix ones are built directly, and table ones by
 * sampling a transform into Lab at every grid node through a sampler callback. SaveProfile
 * serialises and closes each profile handed to it, while MakeExif, IccHeader and TableBombProfile
 * write their bytes field by field.
 */
#include "support/photo_writers.h"

#include "support/jpeg_encoder.h"

#include <lcms2.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace photo_test {

// values is zero-filled with w × h × c entries, and the product is taken in size_t.
Samples::Samples(int w, int h, int c, int bits)
    : width(w),
      height(h),
      channels(c),
      depth(bits),
      values(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
             static_cast<std::size_t>(c)) {}

// Samples are interleaved row-major. With width 4 and 3 channels, (x 1, y 2, channel 0) is index
// (2 × 4 + 1) × 3 = 27.
std::uint16_t& Samples::At(int x, int y, int channel) {
    return values[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)) *
                      static_cast<std::size_t>(channels) +
                  static_cast<std::size_t>(channel)];
}

// Reuses the mutable overload; it only reads through the returned reference.
std::uint16_t Samples::At(int x, int y, int channel) const {
    return const_cast<Samples*>(this)->At(x, y, channel);
}

// The range is half-open, and pixel must hold at least channels values, one per channel.
void Samples::Fill(int x0, int y0, int x1, int y1, const std::vector<std::uint16_t>& pixel) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            for (int c = 0; c < channels; ++c) {
                At(x, y, c) = pixel[static_cast<std::size_t>(c)];
            }
        }
    }
}

namespace {

// Writes the most significant byte first, the order PNG, JPEG and ICC store numbers in.
void PutBe16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
// Writes the upper 16 bits first.
void PutBe32(Bytes& out, std::uint32_t v) {
    PutBe16(out, v >> 16);
    PutBe16(out, v & 0xFFFF);
}

// ---------------------------------------------------------------------------------------------
// PNG.

struct PngWriter {
    // png and info are created in WritePngInto, and the destructor frees them whether writing
    // finished or jumped out.
    png_structp png = nullptr;
    png_infop info = nullptr;
    Bytes out;
    // This is the target PngWriteError jumps to; setjmp in WritePngInto fills it.
    std::jmp_buf jump;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// libpng's error handler must not return. Jumping makes setjmp return 1, so WritePngInto returns
// false.
[[noreturn]] void PngWriteError(png_structp png, png_const_charp) {
    std::longjmp(static_cast<PngWriter*>(png_get_error_ptr(png))->jump, 1);
}
// Warnings are dropped, so a write that libpng only warns about still yields bytes.
void PngWriteWarning(png_structp, png_const_charp) {}
// The I/O pointer is the writer registered by png_set_write_fn, and each block libpng emits is
// appended to its out.
void PngWriteBytes(png_structp png, png_bytep data, std::size_t size) {
    Bytes& out = static_cast<PngWriter*>(png_get_io_ptr(png))->out;
    out.insert(out.end(), data, data + size);
}
void PngFlush(png_structp) {}

bool WritePngInto(PngWriter& writer, const Samples& samples, const PngOptions& options,
                  const Bytes& iccp, const std::vector<png_bytep>& rows) {
    // setjmp lives in this frame, which stays active across every libpng call below, so a longjmp
    // from PngWriteError lands here.
    if (setjmp(writer.jump) != 0) {
        return false;
    }
    // The writer is the error pointer so PngWriteError can find its jump buffer.
    writer.png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, PngWriteError, PngWriteWarning);
    writer.info = png_create_info_struct(writer.png);
    png_set_write_fn(writer.png, &writer, PngWriteBytes, PngFlush);
    // Indexed by channels − 1: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
    static const int kTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                 PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(samples.width),
                 static_cast<png_uint_32>(samples.height), samples.depth,
                 kTypes[samples.channels - 1],
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    // Chunks written now come after the header and before the image data.
    if (!iccp.empty()) {
        png_write_chunk(writer.png, reinterpret_cast<png_const_bytep>("iCCP"), iccp.data(),
                        iccp.size());
    }
    if (!options.exif.empty()) {
        png_write_chunk(writer.png, reinterpret_cast<png_const_bytep>("eXIf"), options.exif.data(),
                        options.exif.size());
    }
    if (samples.depth == 16) {
        png_set_swap(writer.png);  // the rows hold native (little-endian) 16-bit samples
    }
    png_write_image(writer.png, const_cast<png_bytepp>(rows.data()));
    // Passing no info means no chunks are written after the image data.
    png_write_end(writer.png, nullptr);
    return true;
}

// ---------------------------------------------------------------------------------------------
// LittleCMS.

Bytes SaveProfile(cmsHPROFILE profile) {
    // Saving is two calls: the first, with no buffer, only reports the size. The result is empty
    // if the profile is null or the size query fails.
    Bytes out;
    cmsUInt32Number size = 0;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size)) {
        out.resize(size);
        cmsSaveProfileToMem(profile, out.data(), &size);
    }
    // The profile is closed on every path, so callers hand it over and must not close it.
    cmsCloseProfile(profile);
    return out;
}

cmsToneCurve* SrgbCurve() {
    // This is LittleCMS parametric type 4 with gamma 2.4: Y = (X/1.055 + 0.055/1.055)^2.4 from X =
    // 0.04045 up, and X/12.92 below.
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

cmsHPROFILE WideGamut() {
    cmsCIExyY white;
    // 6504 K gives the D65 white point.
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {
        {0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
    cmsToneCurve* curve = SrgbCurve();
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// A sampler callback called once per grid node: cargo is the transform, and out receives the
// node's transformed value. Returning TRUE keeps sampling.
cmsInt32Number SampleThrough(const cmsUInt16Number in[], cmsUInt16Number out[], void* transform) {
    cmsDoTransform(transform, in, out, 1);
    return TRUE;
}

// Colour of one ink at full strength, in sRGB from 0 to 1: inks of their own, so that a decoder
// that ignores the profile draws visibly other colours.
constexpr double kInks[4][3] = {
    {0.00, 0.62, 0.90},  // cyan
    {0.90, 0.00, 0.55},  // magenta
    {1.00, 0.93, 0.00},  // yellow
    {0.12, 0.10, 0.10},  // black
};

// Grid inputs are 16-bit ink amounts scaled to 0–1, turned into sRGB by the ink model, then scaled
// back to 0–1 for the TYPE_RGB_DBL transform into 16-bit Lab. Full cyan alone gives (0, 158.1,
// 229.5), then (0, 0.62, 0.90).
cmsInt32Number SampleInks(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab) {
    const std::array<double, 3> rgb =
        CmykProfileColour(in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0);
    const double encoded[3] = {rgb[0] / 255, rgb[1] / 255, rgb[2] / 255};
    cmsDoTransform(toLab, encoded, out, 1);
    return TRUE;
}

// A profile of inChannels whose A2B0 table (17 points a side) into Lab is sampled from sampler.
Bytes TableProfile(cmsColorSpaceSignature space, cmsProfileClassSignature deviceClass,
                   cmsUInt32Number inChannels, cmsSAMPLER16 sampler, void* cargo) {
    // The profile starts empty; class, spaces, version and tags are all set by hand.
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, deviceClass);
    cmsSetColorSpace(profile, space);
    cmsSetPCS(profile, cmsSigLabData);
    // A lutAtoB tag holds curves, the table and curves again; the curves here change nothing.
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, inChannels, 3);
    // 17 points a side makes 17³ = 4913 nodes for RGB and 17⁴ = 83521 for CMYK.
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 17, inChannels, 3, nullptr);
    // Fills each node by calling sampler with that node's input.
    cmsStageSampleCLut16bit(table, sampler, cargo, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END,
                           cmsStageAllocToneCurves(nullptr, inChannels, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    // The media white is D50, matching the Lab PCS.
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    return SaveProfile(profile);
}

}  // namespace

Bytes WritePng(const Samples& samples, const PngOptions& options) {
    // 16-bit samples take 2 bytes each and 8-bit samples 1.
    const std::size_t bytes = samples.depth == 16 ? 2 : 1;
    const std::size_t rowBytes = static_cast<std::size_t>(samples.width * samples.channels) * bytes;
    Bytes pixels(rowBytes * static_cast<std::size_t>(samples.height));
    for (std::size_t i = 0; i < samples.values.size(); ++i) {
        if (bytes == 2) {
            // Each 16-bit value is copied in the machine's byte order, which png_set_swap in
            // WritePngInto accounts for.
            std::memcpy(pixels.data() + 2 * i, &samples.values[i], 2);
        } else {
            pixels[i] = static_cast<std::uint8_t>(samples.values[i]);
        }
    }
    // One pointer per row into pixels, which stays alive until WritePngInto has returned.
    std::vector<png_bytep> rows;
    for (int y = 0; y < samples.height; ++y) {
        rows.push_back(pixels.data() + static_cast<std::size_t>(y) * rowBytes);
    }
    // Written by hand: libpng refuses to write a profile it finds unsound, and the tests need
    // those too.
    const Bytes iccp = options.icc.empty() ? Bytes{} : IccpChunkData(options.icc);
    // Declared outside WritePngInto so it outlives the setjmp frame, and its destructor runs on
    // both outcomes.
    PngWriter writer;
    if (!WritePngInto(writer, samples, options, iccp, rows)) {
        return {};
    }
    return writer.out;
}

Bytes WriteJpeg(const Samples& samples, const JpegOptions& options) {
    Bytes pixels;
    // Each value is narrowed to its low byte, so samples are expected below 256.
    for (const std::uint16_t value : samples.values) {
        const auto byte = static_cast<std::uint8_t>(value);
        pixels.push_back(samples.channels == 4 && options.adobe ? 255 - byte : byte);
    }
    testing_support::JpegOptions encoding;
    // One channel is grey and four are CMYK; anything else is fed as RGB and stored as YCbCr.
    encoding.input = samples.channels == 1   ? JCS_GRAYSCALE
                     : samples.channels == 4 ? JCS_CMYK
                                             : JCS_RGB;
    encoding.stored = samples.channels == 1   ? JCS_GRAYSCALE
                      : samples.channels == 4 ? JCS_CMYK
                                              : JCS_YCbCr;
    encoding.adobe = options.adobe;
    encoding.exif = options.exif;
    encoding.icc = options.icc;
    // The remaining encoder options keep their defaults: not progressive, not arithmetic, no scan
    // script, no orientation block.
    return testing_support::EncodeJpeg(samples.width, samples.height, pixels, encoding);
}

Bytes IccpChunkData(const Bytes& profile) {
    // The data is the keyword "icc", the NUL that ends it, compression method 0, then the zlib
    // stream.
    Bytes data = {'i', 'c', 'c', 0, 0};
    uLongf packed = compressBound(static_cast<uLong>(profile.size()));
    Bytes compressed(packed);
    // Level 9. packed goes in as the buffer's capacity and comes back as the compressed length,
    // which bounds the copy below.
    compress2(compressed.data(), &packed, profile.data(), static_cast<uLong>(profile.size()), 9);
    data.insert(data.end(), compressed.begin(), compressed.begin() + static_cast<long>(packed));
    return data;
}

Bytes WithJpegSegments(const Bytes& jpeg, std::uint8_t marker, const std::vector<Bytes>& payloads) {
    // Keeps the 2-byte start-of-image marker in front of the new segments.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const Bytes& payload : payloads) {
        out.insert(out.end(), {0xFF, marker});
        // The length field counts itself but not the marker, so it is payload + 2, which caps a
        // payload at 65533.
        PutBe16(out, static_cast<std::uint32_t>(payload.size() + 2));
        out.insert(out.end(), payload.begin(), payload.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes WithPngChunks(const Bytes& png, const char* type, const std::vector<Bytes>& chunks) {
    // The signature (8 bytes), then IHDR: length, type, 13 bytes of data, CRC.
    constexpr std::size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
    Bytes out(png.begin(), png.begin() + kAfterHeader);
    for (const Bytes& data : chunks) {
        PutBe32(out, static_cast<std::uint32_t>(data.size()));
        const std::size_t typed = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        // The CRC covers type and data but not the length. zlib's crc32 started at 0 is the CRC
        // PNG uses.
        PutBe32(out, static_cast<std::uint32_t>(
                         crc32(0, out.data() + typed, static_cast<uInt>(out.size() - typed))));
    }
    out.insert(out.end(), png.begin() + kAfterHeader, png.end());
    return out;
}

Bytes MakeExif(const ExifOptions& options) {
    Bytes out;
    if (options.prefix) {
        out = {'E', 'x', 'i', 'f', 0, 0};
    }
    // Offsets inside the TIFF structure count from base, so the optional prefix does not shift
    // them.
    const std::size_t base = out.size();
    const auto put16 = [&](std::uint32_t v) {
        if (options.bigEndian) {
            PutBe16(out, v);
        } else {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    };
    // Big-endian writes the high half first, little-endian the low half.
    const auto put32 = [&](std::uint32_t v) {
        put16(options.bigEndian ? v >> 16 : v & 0xFFFF);
        put16(options.bigEndian ? v & 0xFFFF : v >> 16);
    };
    out.insert(out.end(), options.bigEndian ? 'M' : 'I');
    out.insert(out.end(), options.bigEndian ? 'M' : 'I');
    put16(options.magic);
    put32(options.directory);
    // A directory far out is not written there: the block stays small and the offset points
    // past its end.
    if (options.directory > 8 && options.directory < 4096) {
        out.resize(base + options.directory, 0);
    }
    const int entries = options.tagsBefore + 1;
    // A declared count of 0 or more replaces the true one, so the directory can claim more or
    // fewer entries than follow.
    put16(options.declaredEntries >= 0 ? static_cast<std::uint32_t>(options.declaredEntries)
                                       : static_cast<std::uint32_t>(entries));
    for (int i = 0; i < options.tagsBefore; ++i) {
        // Make, Model, ...: ASCII strings of up to 4 bytes, held in the entry itself.
        put16(0x010F + static_cast<std::uint32_t>(i));
        put16(2);
        put32(4);
        out.insert(out.end(), {'C', 'a', 'm', 0});
    }
    put16(options.tag);
    put16(options.type);
    put32(options.count);
    // A SHORT value sits in the first two bytes of the 4-byte value field, padded with zero.
    if (options.type == 3) {
        put16(options.value);
        put16(0);
    } else {
        put32(options.value);
    }
    // A next-directory offset of 0 marks this as the only directory.
    put32(0);  // no next directory
    return out;
}

Bytes OrientationExif(std::uint32_t orientation) {
    ExifOptions options;
    // Entries 0x010F and 0x0110 come before 0x0112, keeping the directory in ascending tag order.
    options.tagsBefore = 2;
    options.value = orientation;
    return MakeExif(options);
}

Bytes SrgbProfile() {
    return SaveProfile(cmsCreate_sRGBProfile());
}

Bytes PaddedProfile(std::size_t size) {
    Bytes profile = WideGamutProfile();
    // Padding with zeros grows the file; the loop then rewrites the header's first field, the
    // profile size, big-endian. For 70000 that is 00 01 11 70.
    profile.resize(size, 0);
    for (int i = 0; i < 4; ++i) {
        profile[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    }
    return profile;
}

Bytes WideGamutProfile() {
    return SaveProfile(WideGamut());
}

Bytes WideGamutTableProfile() {
    cmsHPROFILE wide = WideGamut();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // The wide-gamut RGB to Lab v4 transform is sampled into the table. The table keeps the
    // sampled values, so the transform and both profiles are freed after.
    cmsHTRANSFORM toLab = cmsCreateTransform(wide, TYPE_RGB_16, lab, TYPE_Lab_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    Bytes profile = TableProfile(cmsSigRgbData, cmsSigDisplayClass, 3, SampleThrough, toLab);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(wide);
    return profile;
}

Bytes GreyProfile(double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    // The grey curve is the given gamma over the D50 white.
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return SaveProfile(profile);
}

std::array<double, 3> CmykProfileColour(double cyan, double magenta, double yellow, double black) {
    const double amounts[4] = {cyan, magenta, yellow, black};
    std::array<double, 3> rgb = {1.0, 1.0, 1.0};
    // The amounts multiply together. Full cyan and magenta give red 0 × 0.90 = 0, green 0.62 × 0 =
    // 0, and blue 0.90 × 0.55 = 0.495, or 126.2 after scaling; all zero stays white (255, 255,
    // 255).
    for (int ink = 0; ink < 4; ++ink) {
        for (int c = 0; c < 3; ++c) {
            // An ink filters what it does not reflect, in proportion to its amount.
            rgb[static_cast<std::size_t>(c)] *= 1.0 - amounts[ink] * (1.0 - kInks[ink][c]);
        }
    }
    return {rgb[0] * 255, rgb[1] * 255, rgb[2] * 255};
}

Bytes CmykProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // TYPE_RGB_DBL matches the 0–1 doubles SampleInks passes to the transform.
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    Bytes profile = TableProfile(cmsSigCmykData, cmsSigOutputClass, 4, SampleInks, toLab);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return profile;
}

Samples ConvertSamples(const Samples& samples, const Bytes& from, const Bytes& to) {
    cmsHPROFILE in = cmsOpenProfileFromMem(from.data(), static_cast<cmsUInt32Number>(from.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(to.data(), static_cast<cmsUInt32Number>(to.size()));
    // Four channels are taken as RGBA, with alpha carried across by cmsFLAGS_COPY_ALPHA; otherwise
    // three.
    const bool alpha = samples.channels == 4;
    const cmsUInt32Number format = alpha ? TYPE_RGBA_8 : TYPE_RGB_8;
    cmsHTRANSFORM transform = cmsCreateTransform(
        in, format, out, format, INTENT_RELATIVE_COLORIMETRIC, alpha ? cmsFLAGS_COPY_ALPHA : 0);
    if (transform == nullptr) {
        cmsCloseProfile(in);
        cmsCloseProfile(out);
        return Samples();
    }
    // Samples are narrowed to bytes and converted in place, width × height pixels in one call.
    Bytes bytes(samples.values.begin(), samples.values.end());
    cmsDoTransform(transform, bytes.data(), bytes.data(),
                   static_cast<cmsUInt32Number>(samples.width * samples.height));
    cmsDeleteTransform(transform);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    // The copy keeps width, height, channels and depth; only the values change.
    Samples converted = samples;
    converted.values.assign(bytes.begin(), bytes.end());
    return converted;
}

Bytes IccHeader(std::uint32_t declaredSize, std::uint32_t space, std::uint32_t deviceClass,
                const std::vector<IccTag>& tags, std::uint32_t declaredTagCount) {
    Bytes out;
    PutBe32(out, declaredSize);
    PutBe32(out, 0);           // preferred CMM
    PutBe32(out, 0x02100000);  // version 2.1
    PutBe32(out, deviceClass);
    PutBe32(out, space);
    PutBe32(out, 0x58595A20);  // PCS 'XYZ '
    // Zero padding places 'acsp' at offset 36, the illuminant at 68 and the tag count at 128.
    out.resize(36, 0);         // creation date
    PutBe32(out, 0x61637370);  // 'acsp'
    out.resize(68, 0);
    PutBe32(out, 0x0000F6D6);  // illuminant D50: X 0.9642
    PutBe32(out, 0x00010000);  //                 Y 1.0
    PutBe32(out, 0x0000D32D);  //                 Z 0.8249
    out.resize(128, 0);
    // The declared count is independent of tags.size(), so the tag table can claim more or fewer
    // entries than it holds.
    PutBe32(out, declaredTagCount);
    for (const IccTag& tag : tags) {
        PutBe32(out, tag.signature);
        PutBe32(out, tag.offset);
        PutBe32(out, tag.size);
    }
    return out;
}

Bytes TableBombProfile() {
    constexpr std::uint32_t kPoints = 255;
    constexpr std::uint32_t kEntries = 2;  // input and output table entries
    // mft2: type, reserved, channels in and out, grid points, padding, matrix, table sizes,
    // then the input tables, the grid (points³ × 3 outputs × 2 bytes) and the output tables.
    const std::uint32_t table =
        12 + 36 + 4 + 3 * kEntries * 2 + kPoints * kPoints * kPoints * 3 * 2 + 3 * kEntries * 2;
    // 144 is the 128-byte header, the 4-byte count and one 12-byte entry, so the tag starts right
    // after the table. The declared file size is 99,488,470.
    const std::uint32_t offset = 128 + 4 + 12;
    Bytes out =
        IccHeader(offset + table, kRgbSpace, kDisplayClass, {{0x41324230, offset, table}}, 1);
    // The 12-byte lut16 start: type, 4 reserved bytes, 3 inputs, 3 outputs, 255 grid points, one
    // pad byte.
    out.insert(out.end(), {'m', 'f', 't', '2', 0, 0, 0, 0, 3, 3, kPoints, 0});
    for (int i = 0; i < 9; ++i) {
        // Indices 0, 4 and 8 are the diagonal, set to 1.0 in s15Fixed16.
        PutBe32(out, i % 4 == 0 ? 0x00010000 : 0);  // the identity matrix
    }
    PutBe16(out, kEntries);
    PutBe16(out, kEntries);
    // Each of the three input tables is a two-entry ramp from 0 to 0xFFFF.
    for (int i = 0; i < 3; ++i) {
        PutBe16(out, 0);
        PutBe16(out, 0xFFFF);
    }
    // The grid itself is not there: 300 bytes declaring 99 MB.
    out.resize(out.size() + 64, 0x7F);
    return out;
}

}  // namespace photo_test

#include "support/today_writers.h"

#include <jxl/encode.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

#include "support/bytes.h"

namespace photo_test {
namespace {

using testing_support::PutLe16;
using testing_support::PutLe32;

// The samples as bytes in memory order: one byte each at 8 bits, two in the machine's order at 16.
Bytes SampleBytes(const Samples& samples) {
    Bytes out;
    out.reserve(samples.values.size() * (samples.depth == 16 ? 2 : 1));
    for (const std::uint16_t value : samples.values) {
        if (samples.depth == 16) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
            out.insert(out.end(), bytes, bytes + 2);
        } else {
            out.push_back(static_cast<std::uint8_t>(value));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// WebP.

// A RIFF chunk: its id, its size, the payload and a padding byte when the size is odd.
void PutChunk(Bytes& out, const char* id, const Bytes& payload) {
    out.insert(out.end(), id, id + 4);
    PutLe32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2 != 0) {
        out.push_back(0);
    }
}

void PutLe24(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 16) & 0xFF));
}

// A whole file: "RIFF", the size, "WEBP" and the chunks.
Bytes RiffFile(const Bytes& chunks) {
    Bytes out = {'R', 'I', 'F', 'F'};
    PutLe32(out, static_cast<std::uint32_t>(chunks.size() + 4));
    out.insert(out.end(), {'W', 'E', 'B', 'P'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

// The image chunks (ALPH and VP8, or VP8L) of a file libwebp's simple encoder wrote: everything
// after the header but a VP8X chunk.
Bytes ImageChunks(const std::uint8_t* file, std::size_t size) {
    Bytes chunks;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::size_t payload = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 |
                                    static_cast<std::size_t>(file[at + 7]) << 24;
        const std::size_t end = std::min(size, at + 8 + payload + payload % 2);
        if (std::memcmp(file + at, "VP8X", 4) != 0) {
            chunks.insert(chunks.end(), file + at, file + end);
        }
        at = end;
    }
    return chunks;
}

// Encodes 8-bit RGB or RGBA samples and returns their image chunks; empty when libwebp refuses.
Bytes EncodeWebpImage(const Samples& samples, bool lossy) {
    const Bytes pixels = SampleBytes(samples);
    const int stride = samples.width * samples.channels;
    std::uint8_t* output = nullptr;
    std::size_t size = 0;
    if (samples.channels == 4) {
        size = lossy ? WebPEncodeRGBA(pixels.data(), samples.width, samples.height, stride, 100,
                                      &output)
                     : WebPEncodeLosslessRGBA(pixels.data(), samples.width, samples.height, stride,
                                              &output);
    } else {
        size = lossy ? WebPEncodeRGB(pixels.data(), samples.width, samples.height, stride, 100,
                                     &output)
                     : WebPEncodeLosslessRGB(pixels.data(), samples.width, samples.height, stride,
                                             &output);
    }
    Bytes chunks = size != 0 ? ImageChunks(output, size) : Bytes();
    WebPFree(output);
    return chunks;
}

// The VP8X chunk's payload: its flags and the canvas's sides less one.
Bytes Vp8xPayload(std::uint8_t flags, int width, int height) {
    Bytes payload = {flags, 0, 0, 0};
    PutLe24(payload, static_cast<std::uint32_t>(width - 1));
    PutLe24(payload, static_cast<std::uint32_t>(height - 1));
    return payload;
}

// VP8X's flags.
constexpr std::uint8_t kAnimationFlag = 0x02;
constexpr std::uint8_t kExifFlag = 0x08;
constexpr std::uint8_t kAlphaFlag = 0x10;
constexpr std::uint8_t kIccFlag = 0x20;

// ---------------------------------------------------------------------------------------------
// TIFF, written into memory.

struct TiffSink {
    Bytes bytes;               // the file so far
    std::uint64_t offset = 0;  // where the next write goes
};

TiffSink& SinkOf(thandle_t handle) {
    return *static_cast<TiffSink*>(handle);
}

tmsize_t SinkRead(thandle_t handle, void* buffer, tmsize_t count) {
    TiffSink& sink = SinkOf(handle);
    const std::uint64_t size = sink.bytes.size();
    const std::uint64_t given =
        sink.offset >= size
            ? 0
            : std::min<std::uint64_t>(static_cast<std::uint64_t>(count), size - sink.offset);
    std::memcpy(buffer, sink.bytes.data() + sink.offset, given);
    sink.offset += given;
    return static_cast<tmsize_t>(given);
}

tmsize_t SinkWrite(thandle_t handle, void* buffer, tmsize_t count) {
    TiffSink& sink = SinkOf(handle);
    const std::uint64_t end = sink.offset + static_cast<std::uint64_t>(count);
    if (end > sink.bytes.size()) {
        sink.bytes.resize(end);
    }
    std::memcpy(sink.bytes.data() + sink.offset, buffer, static_cast<std::size_t>(count));
    sink.offset = end;
    return count;
}

toff_t SinkSeek(thandle_t handle, toff_t offset, int whence) {
    TiffSink& sink = SinkOf(handle);
    sink.offset = whence == SEEK_SET   ? offset
                  : whence == SEEK_CUR ? sink.offset + offset
                                       : sink.bytes.size() + offset;
    return sink.offset;
}

int SinkClose(thandle_t) {
    return 0;
}

toff_t SinkSize(thandle_t handle) {
    return SinkOf(handle).bytes.size();
}

int DropTiffMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Sets the tags of one page of the samples.
void SetTiffTags(TIFF* tiff, const Samples& samples, const TiffOptions& options) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(samples.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(samples.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(samples.depth));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(samples.channels));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 samples.channels <= 2 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 options.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, options.compression);
    if (samples.channels == 2 || samples.channels == 4) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (options.orientation != 0) {
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(options.orientation));
    }
    if (!options.icc.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(options.icc.size()),
                     options.icc.data());
    }
    if (options.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16u);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                     options.rowsPerStrip > 0 ? static_cast<std::uint32_t>(options.rowsPerStrip)
                                              : TIFFDefaultStripSize(tiff, 0));
    }
}

// The samples of one plane (or all of them, contiguous) of the tile or strip whose top-left
// pixel is (x0, y0) and which is width × height, as bytes; pixels past the picture are zero.
Bytes Block(const Samples& samples, int x0, int y0, int width, int height, int plane) {
    const int sampleBytes = samples.depth == 16 ? 2 : 1;
    const int channels = plane < 0 ? samples.channels : 1;
    Bytes out;
    for (int y = y0; y < y0 + height; ++y) {
        for (int x = x0; x < x0 + width; ++x) {
            for (int c = 0; c < channels; ++c) {
                std::uint16_t value = 0;
                if (x < samples.width && y < samples.height) {
                    value = samples.At(x, y, plane < 0 ? c : plane);
                }
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
                out.insert(out.end(), bytes, bytes + sampleBytes);
            }
        }
    }
    return out;
}

// Writes the page's pixels, in strips or tiles, contiguous or a plane at a time.
bool WriteTiffPixels(TIFF* tiff, const Samples& samples, const TiffOptions& options) {
    const int planes = options.planar ? samples.channels : 1;
    for (int p = 0; p < planes; ++p) {
        const int plane = options.planar ? p : -1;
        if (options.tiled) {
            for (int y = 0; y < samples.height; y += 16) {
                for (int x = 0; x < samples.width; x += 16) {
                    Bytes tile = Block(samples, x, y, 16, 16, plane);
                    const ttile_t number = TIFFComputeTile(tiff, static_cast<std::uint32_t>(x),
                                                           static_cast<std::uint32_t>(y), 0,
                                                           static_cast<std::uint16_t>(p));
                    if (TIFFWriteEncodedTile(tiff, number, tile.data(),
                                             static_cast<tmsize_t>(tile.size())) < 0) {
                        return false;
                    }
                }
            }
            continue;
        }
        for (int y = 0; y < samples.height; ++y) {
            Bytes row = Block(samples, 0, y, samples.width, 1, plane);
            if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint16_t>(p)) < 0) {
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// JPEG XL.

struct EncoderDeleter {
    void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};

// Describes the picture to the encoder: its size, channels, depth, orientation and colours.
bool DescribeJxl(JxlEncoder* encoder, const Samples& samples, const JxlOptions& options) {
    const bool alpha = samples.channels == 2 || samples.channels == 4;
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<std::uint32_t>(samples.width);
    info.ysize = static_cast<std::uint32_t>(samples.height);
    info.bits_per_sample = static_cast<std::uint32_t>(samples.depth);
    info.num_color_channels = samples.channels <= 2 ? 1 : 3;
    info.num_extra_channels = alpha ? 1 : 0;
    info.alpha_bits = alpha ? info.bits_per_sample : 0;
    info.uses_original_profile = options.lossless ? JXL_TRUE : JXL_FALSE;
    info.orientation = static_cast<JxlOrientation>(options.orientation);
    if (!options.frames.empty()) {
        info.have_animation = JXL_TRUE;
        info.animation.tps_numerator = 10;
        info.animation.tps_denominator = 1;
    }
    if (JxlEncoderSetBasicInfo(encoder, &info) != JXL_ENC_SUCCESS) {
        return false;
    }
    if (alpha) {
        JxlExtraChannelInfo channel;
        JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_ALPHA, &channel);
        channel.bits_per_sample = info.bits_per_sample;
        if (JxlEncoderSetExtraChannelInfo(encoder, 0, &channel) != JXL_ENC_SUCCESS) {
            return false;
        }
    }
    if (!options.icc.empty()) {
        return JxlEncoderSetICCProfile(encoder, options.icc.data(), options.icc.size()) ==
               JXL_ENC_SUCCESS;
    }
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, info.num_color_channels == 1 ? JXL_TRUE : JXL_FALSE);
    return JxlEncoderSetColorEncoding(encoder, &srgb) == JXL_ENC_SUCCESS;
}

// Adds one frame of samples; frames of an animation last one tick.
bool AddJxlFrame(JxlEncoderFrameSettings* settings, const Samples& samples, bool animation) {
    if (animation) {
        JxlFrameHeader header;
        JxlEncoderInitFrameHeader(&header);
        header.duration = 1;
        if (JxlEncoderSetFrameHeader(settings, &header) != JXL_ENC_SUCCESS) {
            return false;
        }
    }
    const Bytes pixels = SampleBytes(samples);
    const JxlPixelFormat format = {static_cast<std::uint32_t>(samples.channels),
                                   samples.depth == 16 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                                   JXL_NATIVE_ENDIAN, 0};
    return JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) ==
           JXL_ENC_SUCCESS;
}

// Takes the whole encoded file out of the encoder.
Bytes JxlOutput(JxlEncoder* encoder) {
    Bytes out(4096);
    std::size_t used = 0;
    for (;;) {
        std::uint8_t* next = out.data() + used;
        std::size_t available = out.size() - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &available);
        used = out.size() - available;
        if (status == JXL_ENC_SUCCESS) {
            out.resize(used);
            return out;
        }
        if (status != JXL_ENC_NEED_MORE_OUTPUT) {
            return {};
        }
        out.resize(out.size() * 2);
    }
}

// Sets the value of a SHORT or LONG entry of a little-endian TIFF's first directory.
void SetTiffEntry(Bytes& tiff, std::uint16_t tag, std::uint32_t value) {
    const auto read16 = [&tiff](std::size_t at) {
        return static_cast<std::uint32_t>(tiff[at] | tiff[at + 1] << 8);
    };
    const std::size_t directory = read16(4) | read16(6) << 16;
    const std::uint32_t entries = read16(directory);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (read16(entry) == tag) {
            tiff[entry + 2] = 4;  // LONG
            testing_support::SetLe32(tiff, entry + 8, value);
            return;
        }
    }
}

// Bits written least significant first, as JPEG XL reads them.
struct BitWriter {
    Bytes bytes;
    int used = 8;  // bits of the last byte taken

    void Put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() = static_cast<std::uint8_t>(bytes.back() | ((value >> i) & 1u) << used);
            ++used;
        }
    }
    // A U32 field of the header as the largest of its four forms (30 bits, plus one).
    void PutSide(std::uint32_t side) {
        Put(3, 2);
        Put(side - 1, 30);
    }
};

}  // namespace

Samples SamplesOf(const testing_support::Picture& picture, bool alpha) {
    Samples samples(picture.width, picture.height, alpha ? 4 : 3);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const testing_support::Rgba& p = picture.At(x, y);
            samples.Fill(x, y, x + 1, y + 1, {p.r, p.g, p.b, p.a});
        }
    }
    return samples;
}

Bytes MakeWebpDeclaring(std::uint32_t width, std::uint32_t height) {
    Samples one(1, 1, 3);
    one.Fill(0, 0, 1, 1, {40, 90, 200});
    Bytes webp = WriteWebp(one);
    // RIFF header (12), the VP8L chunk's header (8), its signature byte; then 14 bits of width
    // less one and 14 of height less one, least significant first.
    const std::size_t at = 12 + 8 + 1;
    std::uint32_t bits =
        static_cast<std::uint32_t>(webp[at] | webp[at + 1] << 8 | webp[at + 2] << 16) |
        static_cast<std::uint32_t>(webp[at + 3]) << 24;
    bits = (bits & ~0x0FFFFFFFu) | (width - 1) | (height - 1) << 14;
    testing_support::SetLe32(webp, at, bits);
    return webp;
}

Bytes MakeTiffDeclaring(std::uint32_t width, std::uint32_t height) {
    Bytes tiff = WriteTiff(Samples(1, 1, 3));
    SetTiffEntry(tiff, 256, width);   // ImageWidth
    SetTiffEntry(tiff, 257, height);  // ImageLength
    return tiff;
}

Bytes MakeJxlDeclaring(std::uint32_t width, std::uint32_t height) {
    BitWriter bits;
    bits.Put(0xFF, 8);
    bits.Put(0x0A, 8);
    bits.Put(0, 1);  // not a small picture
    bits.PutSide(height);
    bits.Put(0, 3);  // no ratio: the width follows
    bits.PutSide(width);
    bits.Put(1, 1);  // all of the image metadata at its defaults: 8-bit sRGB, upright
    return bits.bytes;
}

Bytes WriteWebp(const Samples& samples, const WebpOptions& options) {
    const Bytes image = EncodeWebpImage(samples, options.lossy);
    if (image.empty()) {
        return {};
    }
    if (options.exif.empty() && options.icc.empty() && samples.channels == 3) {
        return RiffFile(image);
    }
    const auto flags = static_cast<std::uint8_t>((samples.channels == 4 ? kAlphaFlag : 0) |
                                                 (options.exif.empty() ? 0 : kExifFlag) |
                                                 (options.icc.empty() ? 0 : kIccFlag));
    Bytes chunks;
    PutChunk(chunks, "VP8X", Vp8xPayload(flags, samples.width, samples.height));
    if (!options.icc.empty()) {
        PutChunk(chunks, "ICCP", options.icc);
    }
    chunks.insert(chunks.end(), image.begin(), image.end());
    if (!options.exif.empty()) {
        PutChunk(chunks, "EXIF", options.exif);
    }
    return RiffFile(chunks);
}

Bytes WriteAnimatedWebp(int width, int height, const std::vector<WebpAnimationFrame>& frames) {
    bool alpha = false;
    Bytes frameChunks;
    for (const WebpAnimationFrame& frame : frames) {
        const Bytes image = EncodeWebpImage(frame.samples, false);
        if (image.empty()) {
            return {};
        }
        alpha = alpha || frame.samples.channels == 4;
        Bytes payload;
        PutLe24(payload, static_cast<std::uint32_t>(frame.x / 2));
        PutLe24(payload, static_cast<std::uint32_t>(frame.y / 2));
        PutLe24(payload, static_cast<std::uint32_t>(frame.samples.width - 1));
        PutLe24(payload, static_cast<std::uint32_t>(frame.samples.height - 1));
        PutLe24(payload, 100);  // milliseconds
        payload.push_back(0);   // blend over the frame before, do not dispose
        payload.insert(payload.end(), image.begin(), image.end());
        PutChunk(frameChunks, "ANMF", payload);
    }
    Bytes chunks;
    PutChunk(chunks, "VP8X", Vp8xPayload(kAnimationFlag | (alpha ? kAlphaFlag : 0), width, height));
    Bytes animation;
    PutLe32(animation, 0xFF00FFFFu);  // a background colour (yellow) that must not show
    PutLe16(animation, 0);            // loop for ever
    PutChunk(chunks, "ANIM", animation);
    chunks.insert(chunks.end(), frameChunks.begin(), frameChunks.end());
    return RiffFile(chunks);
}

Bytes WriteTiff(const Samples& samples, const TiffOptions& options) {
    TiffSink sink;
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> openOptions(
        TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(openOptions.get(), DropTiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(openOptions.get(), DropTiffMessage, nullptr);
    TIFF* tiff =
        TIFFClientOpenExt("written", options.bigEndian ? "wb" : "wl", &sink, SinkRead, SinkWrite,
                          SinkSeek, SinkClose, SinkSize, nullptr, nullptr, openOptions.get());
    if (tiff == nullptr) {
        return {};
    }
    SetTiffTags(tiff, samples, options);
    const bool written = WriteTiffPixels(tiff, samples, options);
    TIFFClose(tiff);
    return written ? sink.bytes : Bytes();
}

Bytes WriteJxl(const Samples& samples, const JxlOptions& options) {
    const std::unique_ptr<JxlEncoder, EncoderDeleter> encoder(JxlEncoderCreate(nullptr));
    if (!encoder || JxlEncoderUseContainer(encoder.get(), options.container) != JXL_ENC_SUCCESS ||
        !DescribeJxl(encoder.get(), samples, options)) {
        return {};
    }
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    if (settings == nullptr ||
        (options.lossless ? JxlEncoderSetFrameLossless(settings, JXL_TRUE)
                          : JxlEncoderSetFrameDistance(settings, 0.1f)) != JXL_ENC_SUCCESS) {
        return {};
    }
    const bool animation = !options.frames.empty();
    if (!AddJxlFrame(settings, samples, animation)) {
        return {};
    }
    for (const Samples& frame : options.frames) {
        if (!AddJxlFrame(settings, frame, animation)) {
            return {};
        }
    }
    JxlEncoderCloseInput(encoder.get());
    return JxlOutput(encoder.get());
}

}  // namespace photo_test

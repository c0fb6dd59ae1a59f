// The raster formats of the picture decoder (JPEG, GIF, BMP and PNG, ICO and CUR, WebP, TIFF and
// JPEG XL), from small pictures generated here: known pixels drawn upright in BGRX at any size,
// recognition by content, the pixel budget checked at the header, and each format's own rules
// (JPEG colour spaces and scan limit, GIF frames and transparency, ICO entry choice and masks,
// PNG alpha, truncated files). Every file is built in memory by the builders of tests/support/.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "decode/decode.h"
#include "support/drawn.h"
#include "support/jpeg_encoder.h"
#include "support/raster_builders.h"
#include "support/today_writers.h"

namespace {

using namespace testing_support;
using decode::PictureHandlePtr;
using decode::PictureResult;

// Four colours, one per quadrant: top-left, top-right, bottom-left, bottom-right.
using Quadrants = std::array<Rgb, 4>;
const Quadrants kColours = {Rgb{220, 30, 40}, Rgb{30, 200, 60}, Rgb{20, 40, 210},
                            Rgb{230, 220, 20}};

// A size × size picture of quadrants (size even; 16 puts each in one JPEG block).
Picture QuadrantPicture(const Quadrants& colours, int size = 16) {
    Picture picture(size, size);
    const int h = size / 2;
    picture.Fill(0, 0, h, h, colours[0]);
    picture.Fill(h, 0, size, h, colours[1]);
    picture.Fill(0, h, h, size, colours[2]);
    picture.Fill(h, h, size, size, colours[3]);
    return picture;
}

// ---------------------------------------------------------------------------------------------
// Each format's file of the quadrants.

// A picture's quadrant colours as a 4-colour GIF.
Bytes QuadrantGif(bool interlace) {
    const Picture picture = QuadrantPicture(kColours);
    GifFrame frame;
    frame.width = picture.width;
    frame.height = picture.height;
    frame.interlace = interlace;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            frame.indices.push_back((y < 8 ? 0 : 2) + (x < 8 ? 0 : 1));
        }
    }
    return MakeGif(16, 16, {kColours[0], kColours[1], kColours[2], kColours[3]}, {frame});
}

Bytes RgbBytes(const Picture& picture) {
    Bytes out;
    for (const Rgba& p : picture.pixels) {
        out.insert(out.end(), {p.r, p.g, p.b});
    }
    return out;
}

Bytes QuadrantJpeg(const JpegOptions& options) {
    return EncodeJpeg(16, 16, RgbBytes(QuadrantPicture(kColours)), options);
}

// Quadrants of grey levels 200, 150, 100, 50.
Bytes GreyJpeg() {
    Bytes grey;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            grey.push_back(
                static_cast<std::uint8_t>(200 - 50 * ((y < 8 ? 0 : 2) + (x < 8 ? 0 : 1))));
        }
    }
    JpegOptions options;
    options.input = JCS_GRAYSCALE;
    options.stored = JCS_GRAYSCALE;
    return EncodeJpeg(16, 16, grey, options);
}

// Quadrants of pure cyan, magenta and yellow ink and a quarter of black: (0, 255, 255),
// (255, 0, 255), (255, 255, 0) and (191, 191, 191) on screen. Adobe files store 255 − ink.
const Quadrants kInkColours = {Rgb{0, 255, 255}, Rgb{255, 0, 255}, Rgb{255, 255, 0},
                               Rgb{191, 191, 191}};

Bytes InkJpeg(J_COLOR_SPACE stored, bool adobe) {
    const std::array<std::array<int, 4>, 4> inks = {
        {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 64}}};
    Bytes cmyk;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            for (const int ink :
                 inks[static_cast<std::size_t>((y < 8 ? 0 : 2) + (x < 8 ? 0 : 1))]) {
                cmyk.push_back(static_cast<std::uint8_t>(adobe ? 255 - ink : ink));
            }
        }
    }
    JpegOptions options;
    options.input = JCS_CMYK;
    options.stored = stored;
    options.adobe = adobe;
    return EncodeJpeg(16, 16, cmyk, options);
}

Dib QuadrantDib(int bitCount) {
    Dib dib;
    dib.width = 16;
    dib.height = 16;
    dib.bitCount = bitCount;
    if (bitCount <= 8) {
        dib.palette = {kColours[0], kColours[1], kColours[2], kColours[3]};
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                dib.indices.push_back((y < 8 ? 0 : 2) + (x < 8 ? 0 : 1));
            }
        }
    } else {
        dib.colours = QuadrantPicture(kColours);
    }
    return dib;
}

Bytes QuadrantIco(int bitCount, int type = 1) {
    return MakeIco({{MakeDib(QuadrantDib(bitCount)), 16, 16}}, type);
}

// The quadrants in today's formats, written by their own libraries.
Bytes QuadrantWebp(const photo_test::WebpOptions& options, bool alpha = false, int size = 16) {
    return photo_test::WriteWebp(photo_test::SamplesOf(QuadrantPicture(kColours, size), alpha),
                                 options);
}

Bytes QuadrantTiff(const photo_test::TiffOptions& options, int size = 16) {
    return photo_test::WriteTiff(photo_test::SamplesOf(QuadrantPicture(kColours, size), false),
                                 options);
}

Bytes QuadrantJxl(const photo_test::JxlOptions& options, int size = 16) {
    return photo_test::WriteJxl(photo_test::SamplesOf(QuadrantPicture(kColours, size), false),
                                options);
}

// Two colours only: the top-left and bottom-right quadrants one, the others the other.
const Quadrants kTwoColours = {Rgb{250, 250, 250}, Rgb{10, 10, 200}, Rgb{10, 10, 200},
                               Rgb{250, 250, 250}};

Bytes TwoColourIco() {
    Dib dib = QuadrantDib(1);
    dib.palette = {kTwoColours[0], kTwoColours[1]};
    for (int& index : dib.indices) {
        index = index == 0 || index == 3 ? 0 : 1;
    }
    return MakeIco({{MakeDib(dib), 16, 16}});
}

// ---------------------------------------------------------------------------------------------
// Every format draws its quadrants upright, in BGRX, at its own size and stretched.

struct QuadrantCase {
    const char* name;
    Bytes (*make)();
    const char* format;
    Quadrants colours;
    int tolerance;  // per channel: 0 for lossless formats
};

std::ostream& operator<<(std::ostream& out, const QuadrantCase& c) {
    return out << c.name;
}

Bytes WithAlpha(int alpha) {
    Picture picture = QuadrantPicture(kColours);
    for (Rgba& p : picture.pixels) {
        p.a = static_cast<std::uint8_t>(alpha);
    }
    return MakeBmp(picture, 32);
}

const QuadrantCase kQuadrantCases[] = {
    {"Bmp24", [] { return MakeBmp(QuadrantPicture(kColours)); }, "bmp", kColours, 0},
    // 32-bit BI_RGB: the fourth byte is unused, whatever it holds.
    {"Bmp32AlphaZero", [] { return WithAlpha(0); }, "bmp", kColours, 0},
    {"Bmp32AlphaJunk", [] { return WithAlpha(77); }, "bmp", kColours, 0},
    {"PngRgb", [] { return MakePng(QuadrantPicture(kColours), false); }, "png", kColours, 0},
    {"PngRgbaOpaque", [] { return MakePng(QuadrantPicture(kColours), true); }, "png", kColours, 0},
    {"Gif", [] { return QuadrantGif(false); }, "gif", kColours, 0},
    {"GifInterlaced", [] { return QuadrantGif(true); }, "gif", kColours, 0},
    {"JpegBaseline", [] { return QuadrantJpeg({}); }, "jpeg", kColours, 4},
    {"JpegProgressive",
     [] {
         JpegOptions options;
         options.progressive = true;
         return QuadrantJpeg(options);
     },
     "jpeg", kColours, 4},
    {"JpegArithmetic",
     [] {
         JpegOptions options;
         options.arithmetic = true;
         return QuadrantJpeg(options);
     },
     "jpeg", kColours, 4},
    {"JpegRgbStored",
     [] {
         JpegOptions options;
         options.stored = JCS_RGB;
         return QuadrantJpeg(options);
     },
     "jpeg", kColours, 4},
    // EXIF orientation 6 is applied: the stored quadrants are turned a quarter clockwise.
    {"JpegExifOrientationApplied",
     [] {
         JpegOptions options;
         options.exifOrientation = true;
         return QuadrantJpeg(options);
     },
     "jpeg",
     {kColours[2], kColours[0], kColours[3], kColours[1]},
     4},
    {"JpegGrey",
     GreyJpeg,
     "jpeg",
     {Rgb{200, 200, 200}, Rgb{150, 150, 150}, Rgb{100, 100, 100}, Rgb{50, 50, 50}},
     2},
    {"JpegCmykAdobe", [] { return InkJpeg(JCS_CMYK, true); }, "jpeg", kInkColours, 3},
    {"JpegYcckAdobe", [] { return InkJpeg(JCS_YCCK, true); }, "jpeg", kInkColours, 4},
    // Without the Adobe marker the values are ink, not its complement.
    {"JpegCmykPlain", [] { return InkJpeg(JCS_CMYK, false); }, "jpeg", kInkColours, 3},
    {"Ico24", [] { return QuadrantIco(24); }, "ico", kColours, 0},
    {"Ico32",
     [] {
         Dib dib = QuadrantDib(32);
         return MakeIco({{MakeDib(dib), 16, 16}});
     },
     "ico", kColours, 0},
    {"Ico8", [] { return QuadrantIco(8); }, "ico", kColours, 0},
    {"Ico4", [] { return QuadrantIco(4); }, "ico", kColours, 0},
    {"Ico1", TwoColourIco, "ico", kTwoColours, 0},
    {"IcoPngEntry",
     [] {
         return MakeIco({{MakePng(QuadrantPicture(kColours), true), 16, 16}});
     },
     "ico", kColours, 0},
    {"Cursor", [] { return QuadrantIco(24, 2); }, "ico", kColours, 0},
    // Drawn at 2 × 2 and 4 × 4, a WebP is decoded at that size by libwebp's own scaler.
    {"WebpLossless", [] { return QuadrantWebp({}); }, "webp", kColours, 0},
    {"WebpLossy", [] { return QuadrantWebp({.lossy = true}); }, "webp", kColours, 6},
    {"WebpAlphaOpaque", [] { return QuadrantWebp({}, true); }, "webp", kColours, 0},
    {"WebpLossyAlphaOpaque", [] { return QuadrantWebp({.lossy = true}, true); }, "webp", kColours,
     6},
    {"Tiff", [] { return QuadrantTiff({}); }, "tiff", kColours, 0},
    {"TiffTiledLzwBigEndian",
     [] { return QuadrantTiff({.compression = 5, .bigEndian = true, .tiled = true}); }, "tiff",
     kColours, 0},
    {"TiffPlanarDeflateInStripsOfThree",
     [] { return QuadrantTiff({.compression = 8, .planar = true, .rowsPerStrip = 3}); }, "tiff",
     kColours, 0},
    {"JxlLossless", [] { return QuadrantJxl({}); }, "jxl", kColours, 0},
    {"JxlLossy", [] { return QuadrantJxl({.lossless = false}); }, "jxl", kColours, 6},
    {"JxlContainer", [] { return QuadrantJxl({.container = true}); }, "jxl", kColours, 0},
};

class FormatQuadrants : public ::testing::TestWithParam<QuadrantCase> {};

// The colour seen at the centre of each quadrant of a target.
Quadrants SeenQuadrants(const Target& target) {
    const int left = target.width / 4;
    const int right = target.width * 3 / 4;
    const int top = target.height / 4;
    const int bottom = target.height * 3 / 4;
    return {target.Seen(left, top), target.Seen(right, top), target.Seen(left, bottom),
            target.Seen(right, bottom)};
}

TEST_P(FormatQuadrants, DrawnUprightInBgrxAtItsSizeAndStretched) {
    const QuadrantCase& c = GetParam();
    const Bytes bytes = c.make();
    // 16 × 16 is the picture's own size; 2 × 2 and 4 × 4 make JPEG decode at 1/8 and 1/4;
    // 40 × 24 stretches unevenly.
    const int sizes[][2] = {{0, 0}, {2, 2}, {4, 4}, {40, 24}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << "target " << size[0] << "x" << size[1]);
        const Drawn drawn = DrawBytes(bytes, size[0], size[1]);
        ASSERT_EQ(drawn.open, PictureResult::Ok);
        EXPECT_EQ(drawn.format, c.format);
        EXPECT_EQ(drawn.width, 16);
        EXPECT_EQ(drawn.height, 16);
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        EXPECT_TRUE(drawn.target.AllWritten());
        const Quadrants seen = SeenQuadrants(drawn.target);
        for (std::size_t q = 0; q < 4; ++q) {
            EXPECT_TRUE(Near(seen[q], c.colours[q], c.tolerance))
                << "quadrant " << q << ": " << seen[q] << " for " << c.colours[q];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatQuadrants, ::testing::ValuesIn(kQuadrantCases),
                         [](const ::testing::TestParamInfo<QuadrantCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(FormatRecognition, ByContentNotByName) {
    struct Case {
        const char* fileName;
        Bytes bytes;
        const char* format;
    };
    const Case cases[] = {
        {"png-named.jpg", MakePng(QuadrantPicture(kColours), false), "png"},
        {"bmp-named.jpg", MakeBmp(QuadrantPicture(kColours)), "bmp"},
        {"gif-named.bmp", QuadrantGif(false), "gif"},
        {"jpeg-named.png", QuadrantJpeg({}), "jpeg"},
        {"ico-named.gif", QuadrantIco(24), "ico"},
        {"no-extension", MakePng(QuadrantPicture(kColours), false), "png"},
        {"webp-named.jpg", QuadrantWebp({}), "webp"},
        {"tiff-named.png", QuadrantTiff({}), "tiff"},
        {"jxl-named.gif", QuadrantJxl({}), "jxl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const std::string path = testing::TempDir() + c.fileName;
        {
            std::ofstream file(path, std::ios::binary);
            file.write(reinterpret_cast<const char*>(c.bytes.data()),
                       static_cast<std::streamsize>(c.bytes.size()));
        }
        const Drawn drawn = DrawFile(path);
        std::remove(path.c_str());
        ASSERT_EQ(drawn.open, PictureResult::Ok);
        EXPECT_EQ(drawn.format, c.format);
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        EXPECT_TRUE(Near(drawn.target.Seen(2, 2), kColours[0], 4));
    }
}

// ---------------------------------------------------------------------------------------------
// The pixel budget (2^26 pixels) is checked on the header, before anything is allocated for the
// pixels: a few bytes declaring 65535 × 65535 are refused as too large, not run out of memory on.

Bytes BmpHeader(std::uint32_t width, std::uint32_t height) {
    Picture one(1, 1);
    Bytes bytes = MakeBmp(one);
    SetLe32(bytes, 18, width);
    SetLe32(bytes, 22, height);
    return bytes;
}

Bytes GifScreen(int width, int height) {
    GifFrame frame;
    frame.width = 1;
    frame.height = 1;
    frame.indices = {0};
    return MakeGif(width, height, {Rgb{1, 2, 3}, Rgb{}}, {frame});
}

Bytes JpegSized(int width, int height) {
    Bytes bytes = QuadrantJpeg({});
    // The baseline frame header: FF C0, length, precision, then height and width, big-endian.
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = static_cast<std::uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<std::uint8_t>(height);
            bytes[i + 7] = static_cast<std::uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return bytes;
}

Bytes IcoDibSized(std::uint32_t width, std::uint32_t height) {
    Bytes dib = FlatDib(1, 1, 24, Rgb{});
    SetLe32(dib, 4, width);
    SetLe32(dib, 8, height * 2);
    return MakeIco({{dib, 0, 0}});
}

TEST(FormatBudget, HugeDeclaredSizesAreRefusedAtTheHeader) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"BMP 65535 x 65535", BmpHeader(65535, 65535)},
        {"BMP 16384 x 4097, just over the budget", BmpHeader(16384, 4097)},
        {"PNG 65535 x 65535", MakePngDeclaring(65535, 65535, 0)},
        {"GIF screen 65535 x 65535", GifScreen(65535, 65535)},
        {"JPEG 65500 x 65500", JpegSized(65500, 65500)},
        {"ICO DIB 65535 x 65535", IcoDibSized(65535, 65535)},
        {"ICO PNG entry 65535 x 65535", MakeIco({{MakePngDeclaring(65535, 65535, 0), 0, 0}})},
        {"WebP 16384 x 16384", photo_test::MakeWebpDeclaring(16384, 16384)},
        {"WebP animation on a canvas of 16384 x 16384",
         photo_test::WriteAnimatedWebp(16384, 16384, {{photo_test::Samples(1, 1, 3)}})},
        {"TIFF 65535 x 65535", photo_test::MakeTiffDeclaring(65535, 65535)},
        {"TIFF 16384 x 4097, just over the budget", photo_test::MakeTiffDeclaring(16384, 4097)},
        {"JPEG XL 2^30 x 2^30", photo_test::MakeJxlDeclaring(1u << 30, 1u << 30)},
        {"JPEG XL 65536 x 1025, just over the budget", photo_test::MakeJxlDeclaring(65536, 1025)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureHandlePtr picture;
        EXPECT_EQ(decode::OpenPictureFromMemory(c.bytes.data(), c.bytes.size(), picture),
                  PictureResult::TooLarge);
    }
    // Exactly the budget is still a picture: only its missing pixel data would stop it.
    PictureHandlePtr picture;
    const Bytes atBudget = BmpHeader(8192, 8192);
    EXPECT_EQ(decode::OpenPictureFromMemory(atBudget.data(), atBudget.size(), picture),
              PictureResult::Ok);
}

// gdk-pixbuf's BMP loader sizes its read buffer from the info header's size field and from
// biClrUsed before it reports the picture's size; fields that ask for more than the file holds
// are refused before the loader sees them.
TEST(FormatBudget, BmpHeaderFieldsCannotAskForHugeBuffers) {
    Bytes hugeInfoHeader = BmpHeader(4, 4);
    SetLe32(hugeInfoHeader, 14, 0x7FFFFFF0);
    Picture picture(8, 8);
    Bytes hugePalette = MakeBmp(picture);
    SetLe32(hugePalette, 28, 8);  // 8 bits per pixel, so biClrUsed counts palette entries
    SetLe32(hugePalette, 46, 0xFFFF0002);
    for (const Bytes& bytes : {hugeInfoHeader, hugePalette}) {
        const Drawn drawn = DrawBytes(bytes);
        EXPECT_TRUE(drawn.open != PictureResult::Ok || drawn.render != PictureResult::Ok);
    }
}

// ---------------------------------------------------------------------------------------------
// Each format's own rules.

TEST(PngFormat, TransparencyIsComposedOntoBlack) {
    Picture picture(3, 1);
    picture.Fill(0, 0, 1, 1, Rgb{255, 0, 0}, 255);
    picture.Fill(1, 0, 2, 1, Rgb{0, 255, 0}, 0);
    picture.Fill(2, 0, 3, 1, Rgb{0, 0, 255}, 128);
    const Drawn drawn = DrawBytes(MakePng(picture, true));
    ASSERT_EQ(drawn.render, PictureResult::Ok);
    EXPECT_EQ(drawn.target.Seen(0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(drawn.target.Seen(1, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(drawn.target.Seen(2, 0), (Rgb{0, 0, 128}));
}

// A file cut off inside its pixel data draws what it holds, and black (not stale memory) where
// the data ends.
TEST(Truncation, PixelDataCutShortDrawsWhatItHoldsAndBlackBeyond) {
    struct Case {
        const char* name;
        Bytes whole;
        std::size_t keep;  // bytes kept
        bool topKept;      // the top half survives (else the bottom half)
    };
    const Bytes bmp = MakeBmp(QuadrantPicture(kColours));
    const Bytes png = MakePng(QuadrantPicture(kColours), false);
    const Case cases[] = {
        // BMP rows run bottom-up, 48 bytes each after 54 of headers: 9 rows of 16 survive.
        {"BMP", bmp, 54 + 48 * 9, false},
        // PNG rows run top-down, 1 + 48 bytes each, after the signature and header (8 + 25),
        // IDAT's length and type (8), the zlib header (2) and the stored block's (5).
        {"PNG", png, 8 + 25 + 8 + 2 + 5 + 49 * 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes cut(c.whole.begin(), c.whole.begin() + static_cast<std::ptrdiff_t>(c.keep));
        const Drawn drawn = DrawBytes(cut);
        ASSERT_EQ(drawn.open, PictureResult::Ok);
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        EXPECT_TRUE(drawn.target.AllWritten());
        const Quadrants seen = SeenQuadrants(drawn.target);
        const std::size_t kept = c.topKept ? 0 : 2;
        const std::size_t lost = c.topKept ? 2 : 0;
        EXPECT_EQ(seen[kept], kColours[kept]);
        EXPECT_EQ(seen[kept + 1], kColours[kept + 1]);
        EXPECT_EQ(seen[lost], (Rgb{0, 0, 0}));
        EXPECT_EQ(seen[lost + 1], (Rgb{0, 0, 0}));
    }
}

// A GIF frame cut off inside its data keeps the lines decoded before the cut; the rest is black.
TEST(Truncation, GifFrameCutShortKeepsItsFirstLines) {
    // Noise compresses evenly, so half the data holds about half the rows. giflib reads the data
    // a sub-block (255 bytes) at a time and drops one cut short, so the frame spans several.
    GifFrame frame;
    frame.width = 64;
    frame.height = 64;
    std::uint32_t seed = 99;
    for (int i = 0; i < 64 * 64; ++i) {
        seed = seed * 1103515245 + 12345;
        frame.indices.push_back(1 + static_cast<int>(seed >> 16) % 3);
    }
    const std::vector<Rgb> palette = {Rgb{}, Rgb{200, 0, 0}, Rgb{0, 200, 0}, Rgb{0, 0, 200}};
    const Bytes whole = MakeGif(64, 64, palette, {frame});
    // Header 13, palette 12, descriptor 10, code size 1: the rest is data and trailer.
    const std::size_t data = whole.size() - 36;
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(36 + data / 2));
    const Drawn drawn = DrawBytes(cut);
    ASSERT_EQ(drawn.render, PictureResult::Ok);
    EXPECT_TRUE(drawn.target.AllWritten());
    for (int x = 0; x < 64; ++x) {
        for (const int y : {0, 8}) {
            const int index = frame.indices[static_cast<std::size_t>(y * 64 + x)];
            EXPECT_EQ(drawn.target.Seen(x, y), palette[static_cast<std::size_t>(index)])
                << x << ", " << y;
        }
        for (const int y : {48, 63}) {
            EXPECT_EQ(drawn.target.Seen(x, y), (Rgb{0, 0, 0})) << x << ", " << y;
        }
    }
}

// Every prefix of a small file of each format either fails or draws; none reads past its end
// (the sanitizer build checks that) or crashes. Formats that draw what a cut file holds draw some
// prefixes; TIFF (whose directory libtiff writes last) and JPEG XL fail every one.
TEST(Truncation, EveryPrefixFailsCleanlyOrDraws) {
    struct Case {
        const char* name;
        Bytes whole;
        bool someCutDraws;
    };
    const photo_test::Bytes exif = photo_test::OrientationExif(6);
    const Case files[] = {
        {"BMP", MakeBmp(QuadrantPicture(kColours, 8)), true},
        {"PNG", MakePng(QuadrantPicture(kColours, 8), true), true},
        {"GIF", QuadrantGif(true), true},
        {"JPEG", QuadrantJpeg({}), true},
        {"ICO", QuadrantIco(4), true},
        {"ICO with PNG", MakeIco({{MakePng(QuadrantPicture(kColours, 8), true), 8, 8}}), true},
        // Lossless rows come out in batches of 16, lossy ones by macroblock rows of 16: a picture
        // of two such rows draws its first.
        {"WebP", QuadrantWebp({}, false, 8), false},
        {"WebP lossy", QuadrantWebp({.lossy = true}, false, 32), true},
        {"WebP lossy with alpha, a profile and an orientation",
         QuadrantWebp({.exif = exif, .icc = photo_test::WideGamutProfile(), .lossy = true}, true,
                      8),
         true},
        {"TIFF", QuadrantTiff({}, 8), false},
        {"TIFF tiled, LZW, with an orientation",
         QuadrantTiff({.orientation = 6, .compression = 5, .tiled = true}, 8), false},
        {"JPEG XL", QuadrantJxl({}, 8), false},
        {"JPEG XL lossy in the container", QuadrantJxl({.lossless = false, .container = true}, 8),
         false},
    };
    for (const auto& [name, whole, someCutDraws] : files) {
        SCOPED_TRACE(name);
        const int drawnCount = testing_support::DrawnPrefixes(whole, 8, 8);
        EXPECT_EQ(DrawBytes(whole, 8, 8).render, PictureResult::Ok);
        EXPECT_EQ(drawnCount > 0, someCutDraws);
    }
}

// GIF --------------------------------------------------------------------------------------

const std::vector<Rgb> kGreys = [] {
    std::vector<Rgb> greys;
    for (int i = 0; i < 16; ++i) {
        greys.push_back(Rgb{i * 16, i * 16, i * 16});
    }
    return greys;
}();

GifFrame FlatFrame(int left, int top, int width, int height, int index) {
    GifFrame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.indices.assign(static_cast<std::size_t>(width * height), index);
    return frame;
}

TEST(GifFormat, OnlyTheFirstFrameIsDrawn) {
    GifFrame second = FlatFrame(0, 0, 4, 4, 2);
    const Bytes gif = MakeGif(4, 4, {Rgb{200, 0, 0}, Rgb{0, 200, 0}, Rgb{0, 0, 200}},
                              {FlatFrame(0, 0, 4, 4, 1), second});
    const Drawn drawn = DrawBytes(gif);
    ASSERT_EQ(drawn.render, PictureResult::Ok);
    EXPECT_EQ(drawn.target.Seen(0, 0), (Rgb{0, 200, 0}));
    EXPECT_EQ(drawn.target.Seen(3, 3), (Rgb{0, 200, 0}));
}

TEST(GifFormat, TransparentIndexOfTheFirstControlBlockShowsBlack) {
    struct Case {
        const char* name;
        int flags;
        int transparent;
        Rgb left;   // index 1
        Rgb right;  // index 2
    };
    const Rgb one{50, 60, 70};
    const Rgb two{80, 90, 100};
    const Case cases[] = {
        {"index 1 transparent", 1, 1, Rgb{}, two},
        {"index 2 transparent", 1, 2, one, Rgb{}},
        {"flag clear: nothing transparent", 0, 1, one, two},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifFrame frame;
        frame.width = 2;
        frame.height = 1;
        frame.indices = {1, 2};
        frame.control = true;
        frame.controlFlags = c.flags;
        frame.transparent = c.transparent;
        // A later frame's control block says index 2: it belongs to that frame, never drawn.
        GifFrame later = FlatFrame(0, 0, 2, 1, 0);
        later.control = true;
        later.controlFlags = 1;
        later.transparent = 2;
        const Drawn drawn = DrawBytes(MakeGif(2, 1, {Rgb{9, 9, 9}, one, two}, {frame, later}));
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        EXPECT_EQ(drawn.target.Seen(0, 0), c.left);
        EXPECT_EQ(drawn.target.Seen(1, 0), c.right);
    }
}

TEST(GifFormat, FrameIsPlacedOnTheScreenOverBlackAndClipped) {
    const std::vector<Rgb> palette = {Rgb{}, Rgb{255, 255, 255}};
    struct Case {
        const char* name;
        GifFrame frame;
    };
    const Case cases[] = {
        {"inside", FlatFrame(2, 3, 4, 4, 1)},
        {"past the right and bottom edges", FlatFrame(6, 5, 4, 4, 1)},
        {"entirely off the screen", FlatFrame(9, 9, 2, 2, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = DrawBytes(MakeGif(8, 8, palette, {c.frame}));
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        EXPECT_TRUE(drawn.target.AllWritten());
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool inFrame = x >= c.frame.left && x < c.frame.left + c.frame.width &&
                                     y >= c.frame.top && y < c.frame.top + c.frame.height;
                EXPECT_EQ(drawn.target.Seen(x, y), inFrame ? palette[1] : palette[0])
                    << x << ", " << y;
            }
        }
    }
}

TEST(GifFormat, InterlacedRowsLandOnTheirRows) {
    for (const bool interlace : {false, true}) {
        for (const int height : {16, 11, 3, 1}) {
            SCOPED_TRACE(testing::Message()
                         << "interlace " << interlace << ", " << height << " rows");
            GifFrame frame;
            frame.width = 3;
            frame.height = height;
            frame.interlace = interlace;
            for (int y = 0; y < height; ++y) {
                frame.indices.insert(frame.indices.end(), 3, y % 16);
            }
            const Drawn drawn = DrawBytes(MakeGif(3, height, kGreys, {frame}));
            ASSERT_EQ(drawn.render, PictureResult::Ok);
            for (int y = 0; y < height; ++y) {
                EXPECT_EQ(drawn.target.Seen(1, y), kGreys[static_cast<std::size_t>(y % 16)]) << y;
            }
        }
    }
}

// Minimum code sizes of 9 to 11 are valid LZW (codes are at most 12 bits) and come from encoders
// that use the whole table; size 8 goes through giflib and checks the encoder here.
TEST(GifFormat, EveryMinimumCodeSizeDecodesExactly) {
    // Long runs (strings of strings, and the code defined by its own use), then noise that
    // fills the 4096-entry table and goes on with it full.
    const int width = 64;
    const int height = 80;
    std::vector<int> indices;
    std::uint32_t seed = 12345;
    for (int i = 0; i < width * height; ++i) {
        seed = seed * 1103515245 + 12345;
        indices.push_back(i < 1000 ? (i / 300) % 16 : static_cast<int>(seed >> 16) % 16);
    }
    for (const int bits : {4, 8, 9, 10, 11}) {
        SCOPED_TRACE(bits);
        GifFrame frame;
        frame.width = width;
        frame.height = height;
        frame.indices = indices;
        frame.minimumBits = bits;
        const Drawn drawn = DrawBytes(MakeGif(width, height, kGreys, {frame}));
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgb expected = kGreys[static_cast<std::size_t>(
                    indices[static_cast<std::size_t>(y * width + x)])];
                wrong += drawn.target.Seen(x, y) == expected ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(GifFormat, IndicesBeyondThePaletteShowBlack) {
    GifFrame frame;
    frame.width = 3;
    frame.height = 1;
    frame.indices = {0, 5, 700};
    frame.minimumBits = 10;  // room for index 700
    const Drawn drawn = DrawBytes(MakeGif(3, 1, {Rgb{10, 20, 30}, Rgb{}, Rgb{}, Rgb{}}, {frame}));
    ASSERT_EQ(drawn.render, PictureResult::Ok);
    EXPECT_EQ(drawn.target.Seen(0, 0), (Rgb{10, 20, 30}));
    EXPECT_EQ(drawn.target.Seen(1, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(drawn.target.Seen(2, 0), (Rgb{0, 0, 0}));
}

TEST(GifFormat, RefusedFiles) {
    GifFrame frame = FlatFrame(0, 0, 2, 2, 1);
    Bytes codeSizeTwelve = MakeGif(2, 2, {Rgb{}, Rgb{1, 1, 1}}, {frame});
    // Header 13, palette 6, descriptor 10: then the code size byte.
    codeSizeTwelve[13 + 6 + 10] = 12;
    const Bytes headerOnly(codeSizeTwelve.begin(), codeSizeTwelve.begin() + 13 + 6);
    Bytes noFrames = headerOnly;
    noFrames.push_back(0x3B);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        // Our choice: a frame with no colour table anywhere has no colours to draw.
        {"no colour table at all", MakeGif(2, 2, {}, {frame})},
        {"screen 0 wide", MakeGif(0, 2, {Rgb{}, Rgb{1, 1, 1}}, {frame})},
        {"screen 0 high", MakeGif(2, 0, {Rgb{}, Rgb{1, 1, 1}}, {frame})},
        {"no frame before the trailer", noFrames},
        {"header only", headerOnly},
        {"minimum code size 12", codeSizeTwelve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = DrawBytes(c.bytes);
        EXPECT_TRUE(drawn.open != PictureResult::Ok || drawn.render != PictureResult::Ok);
    }
}

// JPEG -------------------------------------------------------------------------------------

// A scan script with every AC coefficient of every component sent bit by bit: 11 scans a
// coefficient (a first at Al 10, the most libjpeg allows, then 10 refinements), all valid.
std::vector<jpeg_scan_info> BitByBitScans(int components) {
    std::vector<jpeg_scan_info> scans;
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c) {
        dc.component_index[c] = c;
    }
    scans.push_back(dc);
    for (int c = 0; c < components; ++c) {
        for (int k = 1; k < 64; ++k) {
            for (int al = 10; al >= 0; --al) {
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                ac.Ss = k;
                ac.Se = k;
                ac.Ah = al == 10 ? 0 : al + 1;
                ac.Al = al;
                scans.push_back(ac);
            }
        }
    }
    return scans;
}

TEST(JpegFormat, ProgressiveFilesWithMoreThanAThousandScansAreRefused) {
    const Picture picture = QuadrantPicture(kColours, 8);
    // Grey: 1 + 63 × 11 = 694 scans, within the limit.
    const std::vector<jpeg_scan_info> greyScans = BitByBitScans(1);
    JpegOptions grey;
    grey.input = JCS_GRAYSCALE;
    grey.stored = JCS_GRAYSCALE;
    grey.scans = greyScans.data();
    grey.scanCount = static_cast<int>(greyScans.size());
    const Bytes greyBytes = EncodeJpeg(8, 8, Bytes(64, 100), grey);
    ASSERT_FALSE(greyBytes.empty());
    EXPECT_EQ(DrawBytes(greyBytes).render, PictureResult::Ok);
    // Colour: 1 + 3 × 63 × 11 = 2080 scans.
    const std::vector<jpeg_scan_info> colourScans = BitByBitScans(3);
    JpegOptions colour;
    colour.scans = colourScans.data();
    colour.scanCount = static_cast<int>(colourScans.size());
    const Bytes colourBytes = EncodeJpeg(8, 8, RgbBytes(picture), colour);
    ASSERT_FALSE(colourBytes.empty());
    const Drawn drawn = DrawBytes(colourBytes);
    ASSERT_EQ(drawn.open, PictureResult::Ok);
    EXPECT_EQ(drawn.render, PictureResult::Corrupt);
}

TEST(JpegFormat, DamagedFilesFailOrDraw) {
    const Bytes good = QuadrantJpeg({});
    // Garbage in the entropy-coded data (after the scan header, before the end marker, and with
    // no 0xFF that would read as a marker) is corrupt data libjpeg works around with a warning:
    // the picture still draws.
    std::size_t scan = 0;
    for (std::size_t i = 0; i + 3 < good.size(); ++i) {
        if (good[i] == 0xFF && good[i + 1] == 0xDA) {
            scan = i + 2 + static_cast<std::size_t>(good[i + 2] << 8 | good[i + 3]);
            break;
        }
    }
    ASSERT_GT(scan, 0u);
    Bytes garbled = good;
    for (std::size_t i = scan + 8; i + 2 < garbled.size(); ++i) {
        garbled[i] = static_cast<std::uint8_t>((i * 37) & 0x7F);
    }
    const Drawn drawn = DrawBytes(garbled);
    ASSERT_EQ(drawn.open, PictureResult::Ok);
    EXPECT_EQ(drawn.render, PictureResult::Ok);
    EXPECT_TRUE(drawn.target.AllWritten());
    // No frame at all is not: there is nothing to draw.
    const Bytes onlyMarkers = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_NE(DrawBytes(onlyMarkers).open, PictureResult::Ok);
}

// ICO --------------------------------------------------------------------------------------

TEST(IcoFormat, BestEntryIsTheLargestThenTheDeepestThenTheFirst) {
    const Rgb red{200, 0, 0};
    const Rgb green{0, 200, 0};
    const Rgb blue{0, 0, 200};
    struct Case {
        const char* name;
        std::vector<IcoEntry> entries;
        int size;    // of the chosen entry
        Rgb colour;  // of the chosen entry
    };
    const Case cases[] = {
        {"largest, then deepest",
         {{FlatDib(16, 16, 8, red), 16, 16},
          {FlatDib(32, 32, 4, green), 32, 32},
          {FlatDib(32, 32, 24, blue), 32, 32}},
         32,
         blue},
        {"area before depth",
         {{FlatDib(32, 32, 32, red), 32, 32}, {FlatDib(48, 48, 1, green), 48, 48}},
         48,
         green},
        {"the first of equals",
         {{FlatDib(16, 16, 8, red), 16, 16}, {FlatDib(16, 16, 8, green), 16, 16}},
         16,
         red},
        {"sizes from the image, not the directory",
         {{FlatDib(8, 8, 24, red), 64, 64}, {FlatDib(16, 16, 24, green), 16, 16}},
         16,
         green},
        // Directory 0 × 0 reads as 256, but the PNG itself says 32.
        {"a PNG entry's own size",
         {{MakePng(QuadrantPicture({red, red, red, red}, 32), false), 0, 0},
          {FlatDib(48, 48, 8, blue), 48, 48}},
         48,
         blue},
        {"a PNG entry can win",
         {{FlatDib(16, 16, 32, blue), 16, 16},
          {MakePng(QuadrantPicture({green, green, green, green}, 32), true), 32, 32}},
         32,
         green},
        {"entries that cannot be read are passed over",
         {{FlatDib(64, 64, 24, red), 64, 64, true}, {FlatDib(16, 16, 24, green), 16, 16}},
         16,
         green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = DrawBytes(MakeIco(c.entries));
        ASSERT_EQ(drawn.open, PictureResult::Ok);
        EXPECT_EQ(drawn.width, c.size);
        EXPECT_EQ(drawn.height, c.size);
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        EXPECT_EQ(drawn.target.Seen(drawn.width / 2, drawn.height / 2), c.colour);
    }
}

TEST(IcoFormat, AndMaskAndAlphaAsDrawnOnBlack) {
    const Rgb colour{100, 150, 200};
    // Four pixels in a row, the first and third masked out.
    const std::vector<bool> masked = {true, false, true, false};
    struct Case {
        const char* name;
        int bitCount;
        std::array<int, 4> alpha;  // 32 bits only
        Dib::Mask mask;
        std::array<Rgb, 4> expected;
    };
    const Rgb half{50, 75, 100};
    const Rgb none{0, 0, 0};
    const Case cases[] = {
        {"mask applies", 24, {}, Dib::Mask::Whole, {none, colour, none, colour}},
        {"no mask: all drawn", 24, {}, Dib::Mask::Absent, {colour, colour, colour, colour}},
        {"mask cut short: all drawn", 24, {}, Dib::Mask::Half, {colour, colour, colour, colour}},
        {"alpha, and the mask no longer matters",
         32,
         {255, 255, 128, 0},
         Dib::Mask::Whole,
         {colour, colour, half, none}},
        {"alpha all 0: an old icon, the mask applies",
         32,
         {0, 0, 0, 0},
         Dib::Mask::Whole,
         {none, colour, none, colour}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dib dib;
        dib.width = 4;
        dib.height = 2;
        dib.bitCount = c.bitCount;
        dib.colours = Picture(4, 2);
        for (int x = 0; x < 4; ++x) {
            dib.colours.Fill(x, 0, x + 1, 2, colour, c.alpha[static_cast<std::size_t>(x)]);
        }
        dib.masked = masked;
        dib.masked.insert(dib.masked.end(), masked.begin(), masked.end());
        dib.mask = c.mask;
        const Drawn drawn = DrawBytes(MakeIco({{MakeDib(dib), 4, 2}}));
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        for (int x = 0; x < 4; ++x) {
            EXPECT_TRUE(Near(drawn.target.Seen(x, 0), c.expected[static_cast<std::size_t>(x)], 1))
                << x << ": " << drawn.target.Seen(x, 0);
        }
    }
}

TEST(IcoFormat, IndicesBeyondAShortPaletteShowBlack) {
    Dib dib;
    dib.width = 3;
    dib.height = 1;
    dib.bitCount = 8;
    dib.coloursUsed = 2;
    dib.palette = {Rgb{1, 2, 3}, Rgb{40, 50, 60}};
    dib.indices = {0, 1, 5};
    const Drawn drawn = DrawBytes(MakeIco({{MakeDib(dib), 3, 1}}));
    ASSERT_EQ(drawn.render, PictureResult::Ok);
    EXPECT_EQ(drawn.target.Seen(0, 0), (Rgb{1, 2, 3}));
    EXPECT_EQ(drawn.target.Seen(1, 0), (Rgb{40, 50, 60}));
    EXPECT_EQ(drawn.target.Seen(2, 0), (Rgb{0, 0, 0}));
}

TEST(IcoFormat, RefusedFiles) {
    const Bytes good = QuadrantIco(24);
    Bytes noEntries = good;
    noEntries[4] = 0;
    Bytes directoryPastEnd = good;
    directoryPastEnd[4] = 200;
    Dib rle = QuadrantDib(8);
    rle.compression = 1;
    Dib sixteen = QuadrantDib(24);
    sixteen.bitCount = 16;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"no entries", noEntries},
        {"directory longer than the file", directoryPastEnd},
        {"colour bits cut short", Bytes(good.begin(), good.begin() + 22 + 40 + 16 * 48 / 2)},
        {"compressed DIB", MakeIco({{MakeDib(rle), 16, 16}})},
        {"16 bits per pixel", MakeIco({{MakeDib(sixteen), 16, 16}})},
        {"entry offset past the end", MakeIco({{FlatDib(4, 4, 24, Rgb{}), 4, 4, true}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = DrawBytes(c.bytes);
        EXPECT_TRUE(drawn.open != PictureResult::Ok || drawn.render != PictureResult::Ok);
    }
}

}  // namespace

// Pictures drawn upright as their orientation says: the eight orientations of one small picture
// whose quadrants differ, stored turned as EXIF defines each (where the stored first row and
// first column are seen) and drawn back through JPEG, PNG and WebP (an Exif block), TIFF (its
// Orientation tag) and JPEG XL (its header) at their own size, stretched and small enough for
// JPEG's reduced DCT scale and WebP's scaled decode, all giving the upright picture, 5 to 8 with
// width and height exchanged; the corpus's camera-made orientation files; tags that are missing,
// out of range or malformed drawing as stored; the Exif reader's bounds; and the stretch's turns
// on their own, where every pixel is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "decode/decode.h"
#include "decode/formats/exif.h"
#include "decode/formats/raster.h"
#include "support/photo_writers.h"
#include "support/test_support.h"
#include "support/today_writers.h"

namespace {

using decode::PictureResult;
using photo_test::Bytes;
using photo_test::Samples;

// A drawing as DrawPicture leaves it: BGRX, rows bottom-up.
struct Drawn {
    PictureResult open = PictureResult::OpenFailed;
    PictureResult render = PictureResult::OpenFailed;
    int width = 0;   // reported, in pixels at 96 dpi
    int height = 0;  // reported, in pixels at 96 dpi
    int targetWidth = 0;
    int targetHeight = 0;
    std::vector<std::uint8_t> bytes;

    // Red, green and blue at (x, y) from the top-left, as the viewer sees it.
    std::vector<int> Seen(int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(targetHeight - 1 - y) *
                                    static_cast<std::size_t>(targetWidth) +
                                static_cast<std::size_t>(x)) *
                               4;
        return {bytes[at + 2], bytes[at + 1], bytes[at]};
    }
};

int PixelsOf(int himetric) {
    return (himetric * 96 + 1270) / 2540;
}

// Opens bytes and draws them at width × height (0: the reported size).
Drawn Draw(const Bytes& file, int width = 0, int height = 0) {
    Drawn drawn;
    decode::PictureHandlePtr picture;
    drawn.open = decode::OpenPictureFromMemory(file.data(), file.size(), picture);
    if (drawn.open != PictureResult::Ok) {
        return drawn;
    }
    drawn.width = PixelsOf(picture->widthHimetric);
    drawn.height = PixelsOf(picture->heightHimetric);
    drawn.targetWidth = width > 0 ? width : drawn.width;
    drawn.targetHeight = height > 0 ? height : drawn.height;
    drawn.bytes.assign(static_cast<std::size_t>(drawn.targetWidth) *
                           static_cast<std::size_t>(drawn.targetHeight) * 4,
                       0xA5);
    drawn.render =
        decode::DrawPicture(*picture, drawn.bytes.data(), drawn.targetWidth, drawn.targetHeight);
    return drawn;
}

// The largest difference of any channel of any pixel between two drawings of one size.
int LargestDifference(const Drawn& a, const Drawn& b) {
    int largest = 0;
    for (int y = 0; y < a.targetHeight; ++y) {
        for (int x = 0; x < a.targetWidth; ++x) {
            const std::vector<int> p = a.Seen(x, y);
            const std::vector<int> q = b.Seen(x, y);
            for (std::size_t c = 0; c < 3; ++c) {
                largest = std::max(largest, std::abs(p[c] - q[c]));
            }
        }
    }
    return largest;
}

// ---------------------------------------------------------------------------------------------
// The upright picture and its eight stored forms.

// 32 × 16, quadrants of 16 × 8 (whole JPEG blocks however it is turned): red, green / blue,
// yellow.
Samples Upright() {
    Samples upright(32, 16, 3);
    upright.Fill(0, 0, 16, 8, {220, 30, 40});
    upright.Fill(16, 0, 32, 8, {30, 200, 60});
    upright.Fill(0, 8, 16, 16, {20, 40, 210});
    upright.Fill(16, 8, 32, 16, {230, 220, 20});
    return upright;
}

// Where the stored pixel (x, y) of a stored width × height picture is seen, as EXIF defines each
// orientation by where the stored first row and first column are seen.
void SeenAt(int orientation, int x, int y, int width, int height, int& seenX, int& seenY) {
    switch (orientation) {
        case 2:  // first row at the top, first column at the right
            seenX = width - 1 - x;
            seenY = y;
            return;
        case 3:  // first row at the bottom, first column at the right
            seenX = width - 1 - x;
            seenY = height - 1 - y;
            return;
        case 4:  // first row at the bottom, first column at the left
            seenX = x;
            seenY = height - 1 - y;
            return;
        case 5:  // first row at the left, first column at the top
            seenX = y;
            seenY = x;
            return;
        case 6:  // first row at the right, first column at the top
            seenX = height - 1 - y;
            seenY = x;
            return;
        case 7:  // first row at the right, first column at the bottom
            seenX = height - 1 - y;
            seenY = width - 1 - x;
            return;
        case 8:  // first row at the left, first column at the bottom
            seenX = y;
            seenY = width - 1 - x;
            return;
        default:
            seenX = x;
            seenY = y;
            return;
    }
}

// The pixels a camera stores for the upright picture with the given orientation.
Samples Stored(const Samples& upright, int orientation) {
    const bool turned = orientation >= 5 && orientation <= 8;
    Samples stored(turned ? upright.height : upright.width, turned ? upright.width : upright.height,
                   upright.channels, upright.depth);
    for (int y = 0; y < stored.height; ++y) {
        for (int x = 0; x < stored.width; ++x) {
            int seenX = 0;
            int seenY = 0;
            SeenAt(orientation, x, y, stored.width, stored.height, seenX, seenY);
            for (int c = 0; c < stored.channels; ++c) {
                stored.At(x, y, c) = upright.At(seenX, seenY, c);
            }
        }
    }
    return stored;
}

enum class Format { Jpeg, Png, Webp, Tiff, Jxl };

const char* NameOf(Format format) {
    switch (format) {
        case Format::Jpeg:
            return "jpeg";
        case Format::Png:
            return "png";
        case Format::Webp:
            return "webp";
        case Format::Tiff:
            return "tiff";
        case Format::Jxl:
            return "jxl";
    }
    return "";
}

// The samples in a format that carries an Exif block (JPEG, PNG, WebP), with that block.
Bytes Write(Format format, const Samples& samples, const Bytes& exif) {
    if (format == Format::Jpeg) {
        photo_test::JpegOptions options;
        options.exif = exif;
        return photo_test::WriteJpeg(samples, options);
    }
    if (format == Format::Webp) {
        photo_test::WebpOptions options;
        options.exif = exif;
        return photo_test::WriteWebp(samples, options);
    }
    photo_test::PngOptions options;
    options.exif = exif;
    return photo_test::WritePng(samples, options);
}

// The samples tagged with an orientation (1 to 8; 0 for none) as each format carries it: an
// Exif block, TIFF's own Orientation tag, JPEG XL's header.
Bytes WriteOriented(Format format, const Samples& samples, int orientation) {
    if (format == Format::Tiff) {
        photo_test::TiffOptions options;
        options.orientation = orientation;
        return photo_test::WriteTiff(samples, options);
    }
    if (format == Format::Jxl) {
        photo_test::JxlOptions options;
        options.orientation = orientation == 0 ? 1 : orientation;
        return photo_test::WriteJxl(samples, options);
    }
    return Write(format, samples,
                 orientation == 0
                     ? Bytes()
                     : photo_test::OrientationExif(static_cast<std::uint32_t>(orientation)));
}

struct OrientationCase {
    Format format;
    int orientation;
};

std::ostream& operator<<(std::ostream& out, const OrientationCase& c) {
    return out << NameOf(c.format) << c.orientation;
}

class EightOrientations : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(EightOrientations, DrawTheUprightPictureAtItsUprightSize) {
    const OrientationCase& c = GetParam();
    const Samples upright = Upright();
    const Bytes reference = WriteOriented(c.format, upright, 0);
    const Bytes file = WriteOriented(c.format, Stored(upright, c.orientation), c.orientation);
    ASSERT_FALSE(file.empty());
    // Own size; stretched unevenly; and so small that JPEG decodes at 1/4 of the DCT scale and
    // WebP is scaled by libwebp.
    const int sizes[][2] = {{0, 0}, {50, 30}, {8, 4}};
    // JPEG: the stored blocks are the upright ones turned, so the decodes differ by rounding.
    const bool lossy = c.format == Format::Jpeg;
    const int tolerance = lossy ? 3 : 1;
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << "target " << size[0] << "x" << size[1]);
        const Drawn drawn = Draw(file, size[0], size[1]);
        const Drawn expected = Draw(reference, size[0], size[1]);
        ASSERT_EQ(drawn.open, PictureResult::Ok);
        EXPECT_EQ(drawn.width, 32);
        EXPECT_EQ(drawn.height, 16);
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        ASSERT_EQ(expected.render, PictureResult::Ok);
        EXPECT_LE(LargestDifference(drawn, expected), tolerance);
        if (size[0] == 0 && !lossy) {
            EXPECT_EQ(drawn.bytes, expected.bytes) << "lossless, at its own size: exact";
        }
    }
}

std::vector<OrientationCase> AllOrientations() {
    std::vector<OrientationCase> cases;
    for (const Format format :
         {Format::Jpeg, Format::Png, Format::Webp, Format::Tiff, Format::Jxl}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            cases.push_back({format, orientation});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, EightOrientations, ::testing::ValuesIn(AllOrientations()),
                         [](const ::testing::TestParamInfo<OrientationCase>& param) {
                             std::ostringstream name;
                             name << param.param;
                             return name.str();
                         });

// The corpus's orientation files, made with exiftool from one upright picture: each draws it.
TEST(CorpusOrientations, EachDrawsTheUprightReference) {
    const std::string folder = testing_support::SourceDir() + "/tests/corpus/orient/";
    const std::string upright = testing_support::ReadFileBytes(folder + "upright.png");
    ASSERT_FALSE(upright.empty());
    const Drawn reference = Draw(Bytes(upright.begin(), upright.end()));
    ASSERT_EQ(reference.render, PictureResult::Ok);
    for (const auto& [format, extension] :
         {std::pair{"jpeg", ".jpg"}, std::pair{"png", ".png"}, std::pair{"webp", ".webp"},
          std::pair{"tiff", ".tif"}}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const std::string name =
                std::string(format) + "-" + std::to_string(orientation) + extension;
            SCOPED_TRACE(name);
            const std::string file = testing_support::ReadFileBytes(folder + name);
            const Drawn drawn = Draw(Bytes(file.begin(), file.end()));
            ASSERT_EQ(drawn.render, PictureResult::Ok);
            ASSERT_EQ(drawn.width, 48);
            ASSERT_EQ(drawn.height, 32);
            // The JPEGs are lossy at the quadrants' edges; their colours and the dot must agree.
            EXPECT_LE(LargestDifference(drawn, reference), std::string(format) == "jpeg" ? 48 : 0);
            for (const auto& [x, y] : {std::pair{12, 8}, std::pair{36, 8}, std::pair{12, 24},
                                       std::pair{36, 24}, std::pair{3, 3}}) {
                const std::vector<int> seen = drawn.Seen(x, y);
                const std::vector<int> wanted = reference.Seen(x, y);
                for (std::size_t k = 0; k < 3; ++k) {
                    EXPECT_NEAR(seen[k], wanted[k], 8) << x << ", " << y;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Tags that say nothing usable: the picture is drawn as stored, never refused.

struct OddTag {
    const char* name;
    photo_test::ExifOptions exif;
    bool applied;  // the orientation (6) is applied after all
};

std::ostream& operator<<(std::ostream& out, const OddTag& c) {
    return out << c.name;
}

photo_test::ExifOptions Six() {
    photo_test::ExifOptions options;
    options.value = 6;
    options.tagsBefore = 2;
    return options;
}

template <typename Change>
photo_test::ExifOptions SixWith(Change change) {
    photo_test::ExifOptions options = Six();
    change(options);
    return options;
}

const OddTag kOddTags[] = {
    {"sound", Six(), true},
    {"big-endian", SixWith([](auto& o) { o.bigEndian = true; }), true},
    {"a LONG", SixWith([](auto& o) { o.type = 4; }), true},
    {"value 0", SixWith([](auto& o) { o.value = 0; }), false},
    {"value 9", SixWith([](auto& o) { o.value = 9; }), false},
    {"value 65535", SixWith([](auto& o) { o.value = 65535; }), false},
    {"an ASCII entry", SixWith([](auto& o) { o.type = 2; }), false},
    {"count 0", SixWith([](auto& o) { o.count = 0; }), false},
    {"no orientation tag", SixWith([](auto& o) { o.tag = 0x0131; }), false},
    {"directory past the end", SixWith([](auto& o) { o.directory = 0x7FFFFFF0; }), false},
    {"directory inside the header", SixWith([](auto& o) { o.directory = 4; }), false},
    {"directory at the last byte", SixWith([](auto& o) { o.directory = 0xFFFFFFFF; }), false},
    {"entry not counted", SixWith([](auto& o) { o.declaredEntries = 2; }), false},
    {"not 42", SixWith([](auto& o) { o.magic = 43; }), false},
};

class OddOrientationTags : public ::testing::TestWithParam<OddTag> {};

TEST_P(OddOrientationTags, DrawAsStoredUnlessSound) {
    const OddTag& c = GetParam();
    const Samples stored = Stored(Upright(), 6);
    for (const Format format : {Format::Jpeg, Format::Png, Format::Webp}) {
        SCOPED_TRACE(NameOf(format));
        const Drawn drawn = Draw(Write(format, stored, photo_test::MakeExif(c.exif)));
        const Drawn asStored = Draw(Write(format, stored, {}));
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        if (c.applied) {
            EXPECT_EQ(drawn.width, 32);
            EXPECT_EQ(drawn.height, 16);
            EXPECT_LE(LargestDifference(drawn, Draw(Write(format, Upright(), {}))), 3);
        } else {
            EXPECT_EQ(drawn.width, 16);
            EXPECT_EQ(drawn.height, 32);
            EXPECT_EQ(drawn.bytes, asStored.bytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tags, OddOrientationTags, ::testing::ValuesIn(kOddTags),
                         [](const ::testing::TestParamInfo<OddTag>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p != '\0'; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

// The corpus's odd JPEGs: orientations 0 and 9, and an IFD offset past the APP1 block.
TEST(CorpusOrientations, OutOfRangeAndMalformedTagsDrawAsStored) {
    const std::string folder = testing_support::SourceDir() + "/tests/corpus/orient/";
    for (const char* name :
         {"jpeg-orientation-0.jpg", "jpeg-orientation-9.jpg", "jpeg-exif-malformed.jpg"}) {
        SCOPED_TRACE(name);
        const std::string file = testing_support::ReadFileBytes(folder + name);
        const Drawn drawn = Draw(Bytes(file.begin(), file.end()));
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        EXPECT_EQ(drawn.width, 32);
        EXPECT_EQ(drawn.height, 48);
        // Stored turned: red at the bottom left, green at the top left.
        EXPECT_GT(drawn.Seen(8, 40)[0], 200);
        EXPECT_GT(drawn.Seen(8, 8)[1], 200);
    }
}

// ---------------------------------------------------------------------------------------------
// The Exif reader alone.

TEST(ExifReader, ReadsBothByteOrdersWithAndWithoutThePrefix) {
    for (const bool bigEndian : {false, true}) {
        for (const bool prefix : {false, true}) {
            for (std::uint32_t value = 0; value <= 10; ++value) {
                photo_test::ExifOptions options = Six();
                options.bigEndian = bigEndian;
                options.prefix = prefix;
                options.value = value;
                const Bytes block = photo_test::MakeExif(options);
                const int expected = value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
                EXPECT_EQ(static_cast<int>(decode::ExifOrientation(block.data(), block.size())),
                          expected)
                    << bigEndian << prefix << value;
            }
        }
    }
}

// A block cut anywhere reads nothing past its end, and gives the tag only once the whole entry
// is there.
TEST(ExifReader, EveryCutBeforeTheEntryEndsReadsAsStored) {
    const Bytes block = photo_test::MakeExif(Six());
    // Header 8, count 2, three entries of 12; the orientation entry is the third.
    const std::size_t entryEnd = 8 + 2 + 3 * 12;
    for (std::size_t keep = 0; keep <= block.size(); ++keep) {
        const Bytes cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(keep));
        const decode::Orientation read = decode::ExifOrientation(cut.data(), cut.size());
        EXPECT_EQ(read, keep >= entryEnd ? decode::Orientation::TurnedClockwise
                                         : decode::Orientation::Upright)
            << keep;
    }
    EXPECT_EQ(decode::ExifOrientation(nullptr, 100), decode::Orientation::Upright);
}

// ---------------------------------------------------------------------------------------------
// The stretch's turns, where every pixel differs from every other.

// A source of width × height whose every pixel is unique: red x, green y, blue 7x + 3y.
decode::RasterImage UniqueSource(int width, int height, std::vector<std::uint8_t>& bytes,
                                 int orientation) {
    bytes.resize(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bytes.data() + (y * width + x) * 3;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(7 * x + 3 * y);
        }
    }
    decode::RasterImage image{bytes.data(), width, height, static_cast<std::size_t>(width) * 3, 3};
    image.orientation = decode::OrientationFromExif(static_cast<std::uint32_t>(orientation));
    return image;
}

TEST(RasterTurns, EveryStoredPixelLandsWhereTheOrientationSaysAtItsOwnSize) {
    // 23 × 150: quarter turns gather their lines in blocks (of 64), and the last one is short.
    const int width = 23;
    const int height = 150;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        std::vector<std::uint8_t> bytes;
        const decode::RasterImage image = UniqueSource(width, height, bytes, orientation);
        const bool turned = orientation >= 5;
        const int targetWidth = turned ? height : width;
        const int targetHeight = turned ? width : height;
        std::vector<std::uint8_t> target(static_cast<std::size_t>(targetWidth * targetHeight * 4),
                                         0xA5);
        ASSERT_EQ(decode::StretchRaster(image, target.data(), targetWidth, targetHeight),
                  PictureResult::Ok);
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int seenX = 0;
                int seenY = 0;
                SeenAt(orientation, x, y, width, height, seenX, seenY);
                const std::uint8_t* p =
                    target.data() + ((targetHeight - 1 - seenY) * targetWidth + seenX) * 4;
                const std::uint8_t* s = bytes.data() + (y * width + x) * 3;
                wrong += p[2] != s[0] || p[1] != s[1] || p[0] != s[2] || p[3] != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Stretched, a turned image draws as the upright image would (within rounding: mirrored taps
// sum their weights from the other end).
TEST(RasterTurns, StretchedTurnedImagesDrawAsTheUprightOne) {
    const int width = 23;
    const int height = 150;
    for (int orientation = 2; orientation <= 8; ++orientation) {
        std::vector<std::uint8_t> storedBytes;
        const decode::RasterImage stored = UniqueSource(width, height, storedBytes, orientation);
        // The upright image, made pixel by pixel from the stored one.
        const bool turned = orientation >= 5;
        const int uprightWidth = turned ? height : width;
        const int uprightHeight = turned ? width : height;
        std::vector<std::uint8_t> uprightBytes(storedBytes.size());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int seenX = 0;
                int seenY = 0;
                SeenAt(orientation, x, y, width, height, seenX, seenY);
                std::memcpy(uprightBytes.data() + (seenY * uprightWidth + seenX) * 3,
                            storedBytes.data() + (y * width + x) * 3, 3);
            }
        }
        const decode::RasterImage upright{uprightBytes.data(), uprightWidth, uprightHeight,
                                          static_cast<std::size_t>(uprightWidth) * 3, 3};
        for (const auto& [w, h] : {std::pair{300, 37}, std::pair{7, 5}, std::pair{41, 80}}) {
            SCOPED_TRACE(testing::Message() << orientation << ": " << w << "x" << h);
            std::vector<std::uint8_t> fromStored(static_cast<std::size_t>(w * h * 4), 0xA5);
            std::vector<std::uint8_t> fromUpright(fromStored.size(), 0x5A);
            ASSERT_EQ(decode::StretchRaster(stored, fromStored.data(), w, h), PictureResult::Ok);
            ASSERT_EQ(decode::StretchRaster(upright, fromUpright.data(), w, h), PictureResult::Ok);
            int largest = 0;
            for (std::size_t i = 0; i < fromStored.size(); ++i) {
                largest = std::max(largest, std::abs(fromStored[i] - fromUpright[i]));
            }
            EXPECT_LE(largest, 1);
        }
    }
}

}  // namespace

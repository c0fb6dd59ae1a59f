// AVIF and HEIC through the whole decoder, in its workers: the repository's samples and the
// shared corpus's real files drawn as their manifests say; the orientation sets drawn upright at
// their upright size, HEIC's Exif orientation never applied; colours from an ICC profile and from
// an nclx description, and not without them; deep samples rounded, not truncated; every cut of
// small files failing cleanly or drawing in full; and the conversion that colour descriptions
// build, against an ICC profile of the same colours and against the curves' own formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "decode/decode.h"
#include "decode/formats/colour.h"
#include "support/drawn.h"
#include "support/heif_builders.h"
#include "support/test_support.h"

namespace {

using decode::PictureResult;
using testing_support::Bytes;
using testing_support::DrawBytes;
using testing_support::Drawn;
using testing_support::Rgb;

std::string SamplePath(const std::string& name) {
    return testing_support::SourceDir() + "/tests/corpus/" + name;
}

Bytes ReadBytes(const std::string& path) {
    const std::string file = testing_support::ReadFileBytes(path);
    return Bytes(file.begin(), file.end());
}

Bytes Sample(const std::string& name) {
    return ReadBytes(SamplePath(name));
}

// A file's path as a test's name: its letters and digits, anything else an underscore.
std::string NameOf(const std::string& path) {
    std::string name;
    for (const char c : path) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

int Difference(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The largest difference of any channel of any pixel between two drawings of one size.
int LargestDifference(const Drawn& a, const Drawn& b) {
    int largest = 0;
    for (int y = 0; y < a.target.height; ++y) {
        for (int x = 0; x < a.target.width; ++x) {
            largest = std::max(largest, Difference(a.target.Seen(x, y), b.target.Seen(x, y)));
        }
    }
    return largest;
}

// The mean difference per channel between two drawings of one size.
double MeanDifference(const Drawn& a, const Drawn& b) {
    double sum = 0;
    for (int y = 0; y < a.target.height; ++y) {
        for (int x = 0; x < a.target.width; ++x) {
            const Rgb p = a.target.Seen(x, y);
            const Rgb q = b.target.Seen(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    }
    return sum / (3.0 * a.target.width * a.target.height);
}

// ---------------------------------------------------------------------------------------------
// The repository's samples: what each draws, as tests/corpus/MANIFEST.md says.

// A pixel that must be seen, from the top-left, within a tolerance per channel.
struct Spot {
    int x;
    int y;
    Rgb colour;
    int tolerance;
};

// The 64 × 48 test card: blue at the left shading to red at the right, a grey band at the
// bottom from black to white, a white arrow with a black edge at the top centre.
const std::vector<Spot> kCard = {
    {4, 20, {18, 0, 237}, 24},     {60, 20, {244, 0, 12}, 24},    {4, 44, {8, 8, 8}, 16},
    {60, 44, {250, 250, 250}, 16}, {28, 12, {255, 255, 255}, 24},
};

// The card with everything outside a centred circle of radius 22 transparent: black there.
const std::vector<Spot> kCardInACircle = {
    {1, 1, {0, 0, 0}, 0},       {62, 46, {0, 0, 0}, 0},     {28, 12, {255, 255, 255}, 24},
    {12, 20, {50, 0, 205}, 24}, {52, 20, {209, 0, 44}, 24},
};

// The card scaled up four times.
std::vector<Spot> Scaled(const std::vector<Spot>& spots, int factor) {
    std::vector<Spot> scaled;
    for (const Spot& spot : spots) {
        scaled.push_back({spot.x * factor + factor / 2, spot.y * factor + factor / 2, spot.colour,
                          spot.tolerance});
    }
    return scaled;
}

struct SampleCase {
    const char* path;  // under tests/corpus
    bool draws;        // else refused when opened
    int width;         // pixels, reported
    int height;        // pixels, reported
    std::vector<Spot> spots;
};

std::ostream& operator<<(std::ostream& out, const SampleCase& c) {
    return out << c.path;
}

const SampleCase kSamples[] = {
    {"avif/yuv420-8bit.avif", true, 64, 48, kCard},
    {"avif/yuv420-10bit.avif", true, 64, 48, kCard},
    {"avif/alpha.avif", true, 64, 48, kCardInACircle},
    {"avif/animated.avif", true, 64, 48, {{32, 24, {255, 0, 0}, 2}, {1, 46, {255, 0, 0}, 2}}},
    {"avif/truncated.avif", false, 0, 0, {}},
    {"heic/yuv420-8bit.heic", true, 64, 48, kCard},
    {"heic/alpha.heic", true, 64, 48, kCardInACircle},
    {"heic/with-thumbnail.heic", true, 256, 192, Scaled(kCard, 4)},
    {"heic/truncated.heic", false, 0, 0, {}},
};

class Samples : public testing::TestWithParam<SampleCase> {};

TEST_P(Samples, DrawAsTheManifestSays) {
    const SampleCase& c = GetParam();
    const Drawn drawn = testing_support::DrawFile(SamplePath(c.path));
    if (!c.draws) {
        EXPECT_EQ(drawn.open, PictureResult::Corrupt);
        return;
    }
    ASSERT_EQ(drawn.open, PictureResult::Ok);
    ASSERT_EQ(drawn.render, PictureResult::Ok);
    EXPECT_EQ(drawn.width, c.width);
    EXPECT_EQ(drawn.height, c.height);
    EXPECT_TRUE(drawn.target.AllWritten());
    for (const Spot& spot : c.spots) {
        EXPECT_LE(Difference(drawn.target.Seen(spot.x, spot.y), spot.colour), spot.tolerance)
            << spot.x << ", " << spot.y << ": " << drawn.target.Seen(spot.x, spot.y);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Samples, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<SampleCase>& param) {
                             return NameOf(param.param.path);
                         });

// Drawn smaller than its 32 × 24 thumbnail, the 256 × 192 picture is drawn from the thumbnail:
// still the card, upright and in its colours.
TEST(Thumbnails, APictureDrawnNoLargerThanItsThumbnailLooksTheSame) {
    const std::string path = SamplePath("heic/with-thumbnail.heic");
    const Drawn card = testing_support::DrawFile(SamplePath("heic/yuv420-8bit.heic"), 32, 24);
    ASSERT_EQ(card.render, PictureResult::Ok);
    for (const auto& [width, height] : {std::pair{32, 24}, std::pair{16, 12}, std::pair{33, 24}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const Drawn drawn = testing_support::DrawFile(path, width, height);
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        EXPECT_TRUE(drawn.target.AllWritten());
        const Drawn reference =
            testing_support::DrawFile(SamplePath("heic/yuv420-8bit.heic"), width, height);
        EXPECT_LE(MeanDifference(drawn, reference), 12.0);
    }
}

// ---------------------------------------------------------------------------------------------
// The shared corpus's real files (nokiatech's HEIC conformance files, link-u's AVIF samples).

// How a real file's reference PNG, which holds the pixels as stored, is turned to be shown.
enum class Stored { Mirrored, TurnedClockwise, None };

struct RealFile {
    const char* path;       // under the corpus folder
    int width;              // pixels, reported
    int height;             // pixels, reported
    const char* reference;  // a PNG of the pixels it stores, or ""
    Stored stored;          // what its irot or imir undoes
    std::vector<Spot> spots;
};

std::ostream& operator<<(std::ostream& out, const RealFile& f) {
    return out << f.path;
}

const RealFile kRealFiles[] = {
    // irot 1 (a quarter turn anti-clockwise) over 1024 × 722 stored, turned clockwise from how
    // it is shown: reported with its sides exchanged.
    {"avif/kimono.rotate270.avif",
     722,
     1024,
     "avif/kimono.rotate270.png",
     Stored::TurnedClockwise,
     {}},
    // imir 1 over pixels stored mirrored left to right.
    {"avif/kimono.mirror-horizontal.avif",
     722,
     1024,
     "avif/kimono.mirror-horizontal.png",
     Stored::Mirrored,
     {}},
    {"avif/fox.profile0.8bpc.yuv420.odd-width.avif", 1203, 800, "", Stored::None, {}},
    {"avif/fox.profile1.8bpc.yuv444.avif", 1204, 800, "", Stored::None, {}},
    // Monochrome: drawn grey.
    {"avif/fox.profile0.8bpc.yuv420.monochrome.avif", 1204, 800, "", Stored::None, {}},
    {"heic/blue.heic", 320, 240, "", Stored::None, {{160, 120, {16, 15, 239}, 8}}},
    // libheif 1.15 draws this 4:4:4 one purple (heif-convert too): its size is what is checked.
    {"heic/blue_444.heic", 320, 240, "", Stored::None, {}},
    {"heic/blue_gh_issue_692.heic", 320, 240, "", Stored::None, {{160, 120, {16, 15, 239}, 8}}},
    {"heic/blue_hevc_brand_without_moov.heic",
     320,
     240,
     "",
     Stored::None,
     {{160, 120, {16, 15, 239}, 8}}},
    {"heic/spring_1440x960.heic", 1440, 960, "", Stored::None, {}},
    {"heic/summer_1440x960.heic", 1440, 960, "", Stored::None, {}},
    {"heic/winter_1440x960.heic", 1440, 960, "", Stored::None, {}},
    {"heic/ski_jump_1440x960.heic", 1440, 960, "", Stored::None, {}},
    // Several pictures in one file: the primary one is drawn.
    {"heic/stereo_1200x800.heic", 1200, 800, "", Stored::None, {}},
    {"heic/season_collection_1440x960.heic", 1440, 960, "", Stored::None, {}},
};

// The mean difference per channel between a drawing and its stored pixels' drawing (at the
// stored sides), those seen as the file shows them.
double MeanDifferenceFromStored(const Drawn& drawn, const Drawn& stored, Stored how) {
    double sum = 0;
    const int width = drawn.target.width;
    const int height = drawn.target.height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Turned clockwise when stored, the shown picture's top row is the stored right
            // column, read from the top down.
            const Rgb q = how == Stored::Mirrored ? stored.target.Seen(width - 1 - x, y)
                                                  : stored.target.Seen(height - 1 - y, x);
            const Rgb p = drawn.target.Seen(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    }
    return sum / (3.0 * width * height);
}

class RealFiles : public testing::TestWithParam<RealFile> {};

TEST_P(RealFiles, DrawAtTheirUprightSize) {
    const RealFile& f = GetParam();
    const std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no shared corpus beside the checkout";
    }
    const Drawn own = testing_support::DrawFile(corpus + "/" + f.path);
    ASSERT_EQ(own.open, PictureResult::Ok);
    EXPECT_EQ(own.width, f.width);
    EXPECT_EQ(own.height, f.height);
    ASSERT_EQ(own.render, PictureResult::Ok);
    EXPECT_TRUE(own.target.AllWritten());
    EXPECT_GT(own.target.NonBlack(), own.target.bytes.size() / 8);
    for (const Spot& spot : f.spots) {
        EXPECT_LE(Difference(own.target.Seen(spot.x, spot.y), spot.colour), spot.tolerance)
            << own.target.Seen(spot.x, spot.y);
    }
    if (f.stored != Stored::None) {
        // At a quarter of its size, as a texture would take it.
        const int width = f.width / 4;
        const int height = f.height / 4;
        const bool turned = f.stored == Stored::TurnedClockwise;
        const Drawn drawn = testing_support::DrawFile(corpus + "/" + f.path, width, height);
        const Drawn stored = testing_support::DrawFile(
            corpus + "/" + f.reference, turned ? height : width, turned ? width : height);
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        ASSERT_EQ(stored.render, PictureResult::Ok);
        // Lossy, and drawn small: close on the whole; turned or mirrored wrongly, far off.
        EXPECT_LT(MeanDifferenceFromStored(drawn, stored, f.stored), 4.0);
    }
}

// The two kimono files store one picture turned and mirrored: both show it alike.
TEST(RealFilesAlike, TheTurnedAndTheMirroredKimonoShowOnePicture) {
    const std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no shared corpus beside the checkout";
    }
    const Drawn turned = testing_support::DrawFile(corpus + "/avif/kimono.rotate270.avif", 90, 128);
    const Drawn mirrored =
        testing_support::DrawFile(corpus + "/avif/kimono.mirror-horizontal.avif", 90, 128);
    ASSERT_EQ(turned.render, PictureResult::Ok);
    ASSERT_EQ(mirrored.render, PictureResult::Ok);
    EXPECT_LT(MeanDifference(turned, mirrored), 4.0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, RealFiles, testing::ValuesIn(kRealFiles),
                         [](const testing::TestParamInfo<RealFile>& param) {
                             return NameOf(param.param.path);
                         });

// ---------------------------------------------------------------------------------------------
// Orientation: the corpus's eight orientations of a 48 × 32 picture for each format, and the odd
// files where an Exif block says 6 with or without irot, all drawn as orient/upright.png.

struct OrientationCase {
    std::string file;  // under tests/corpus/orient
    int tolerance;     // per channel, at the picture's own size
};

std::ostream& operator<<(std::ostream& out, const OrientationCase& c) {
    return out << c.file;
}

std::vector<OrientationCase> OrientationFiles() {
    std::vector<OrientationCase> cases;
    for (int k = 1; k <= 8; ++k) {
        // AVIF: lossless, exact. HEIC: x265 at quality 92, a level off here and there.
        cases.push_back({"avif-" + std::to_string(k) + ".avif", 0});
        cases.push_back({"heic-" + std::to_string(k) + ".heic", 2});
    }
    // The Exif block says 6 over upright pixels, or beside irot saying the same turn: irot alone
    // counts, so each is drawn upright (turned once, or not at all).
    for (const char* odd : {"avif-exif6-no-irot.avif", "avif-irot-and-exif6.avif"}) {
        cases.push_back({odd, 0});
    }
    for (const char* odd : {"heic-exif6-no-irot.heic", "heic-irot-and-exif6.heic"}) {
        cases.push_back({odd, 2});
    }
    return cases;
}

class Orientations : public testing::TestWithParam<OrientationCase> {};

TEST_P(Orientations, DrawTheUprightPictureAtItsUprightSize) {
    const OrientationCase& c = GetParam();
    const Bytes file = Sample("orient/" + c.file);
    const Bytes upright = Sample("orient/upright.png");
    // At its own size, stretched unevenly, and enlarged.
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{30, 50}, std::pair{96, 64}}) {
        SCOPED_TRACE(testing::Message() << "target " << width << "x" << height);
        const Drawn drawn = DrawBytes(file, width, height);
        const Drawn expected = DrawBytes(upright, width, height);
        ASSERT_EQ(drawn.open, PictureResult::Ok);
        // Stored 32 × 48 for 5 to 8: reported with its sides exchanged.
        EXPECT_EQ(drawn.width, 48);
        EXPECT_EQ(drawn.height, 32);
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        ASSERT_EQ(expected.render, PictureResult::Ok);
        // Stretched, a turned picture is drawn as the upright one within rounding.
        EXPECT_LE(LargestDifference(drawn, expected), c.tolerance + (width == 0 ? 0 : 1));
        // The quadrants' centres and the corner's dot, wherever the target lies.
        const int w = drawn.target.width;
        const int h = drawn.target.height;
        for (const auto& [x, y] :
             {std::pair{w / 4, h / 4}, std::pair{3 * w / 4, h / 4}, std::pair{w / 4, 3 * h / 4},
              std::pair{3 * w / 4, 3 * h / 4}, std::pair{w * 3 / 48, h * 3 / 32}}) {
            EXPECT_LE(Difference(drawn.target.Seen(x, y), expected.target.Seen(x, y)), 24)
                << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Orientations, testing::ValuesIn(OrientationFiles()),
                         [](const testing::TestParamInfo<OrientationCase>& param) {
                             return NameOf(param.param.file);
                         });

// The file with the value of its first box of the type (one byte after the type) set.
Bytes WithBoxByte(Bytes file, const char* type, std::uint8_t value) {
    const auto at = std::search(file.begin(), file.end(), type, type + 4);
    if (at != file.end() && file.end() - at > 4) {
        *(at + 4) = value;
    }
    return file;
}

// A turn by irot's quarter turns then a mirror by imir is the same as a turn two quarters
// further then the other mirror. The corpus has files with both boxes only at three quarter
// turns (orientations 5 and 7); their boxes rewritten so draw each of the other turns, which
// must draw alike in pairs.
TEST(Orientations, EveryTurnAndMirrorOfAvifDrawsAsItsEquivalent) {
    const Bytes file = Sample("orient/avif-5.avif");  // irot and imir both present
    for (int turns = 0; turns < 4; ++turns) {
        for (int mode = 0; mode < 2; ++mode) {
            SCOPED_TRACE(testing::Message() << "irot " << turns << " imir " << mode);
            const auto patched = [&file](int t, int m) {
                return WithBoxByte(WithBoxByte(file, "irot", static_cast<std::uint8_t>(t)), "imir",
                                   static_cast<std::uint8_t>(m));
            };
            const Drawn drawn = DrawBytes(patched(turns, mode));
            const Drawn equivalent = DrawBytes(patched((turns + 2) % 4, 1 - mode));
            ASSERT_EQ(drawn.render, PictureResult::Ok);
            ASSERT_EQ(equivalent.render, PictureResult::Ok);
            // Stored 32 × 48: an odd number of quarter turns shows it 48 × 32.
            EXPECT_EQ(drawn.width, turns % 2 == 1 ? 48 : 32);
            EXPECT_EQ(drawn.width, equivalent.width);
            EXPECT_EQ(drawn.target.bytes, equivalent.target.bytes);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Colour: Display P3 numbers with an ICC profile or an nclx description draw as the sRGB
// original; the same numbers said to be sRGB, or with nothing said, do not.

// The largest difference of the twelve 16 × 16 patches' centres from colour/srgb.png's.
int PatchError(const Drawn& drawn, const Drawn& original) {
    int largest = 0;
    for (int i = 0; i < 12; ++i) {
        const int x = i % 4 * 16 + 8;
        const int y = i / 4 * 16 + 8;
        largest =
            std::max(largest, Difference(drawn.target.Seen(x, y), original.target.Seen(x, y)));
    }
    return largest;
}

TEST(Colour, DisplayP3ByProfileOrDescriptionDrawsAsTheSrgbOriginal) {
    const Drawn original = testing_support::DrawFile(SamplePath("colour/srgb.png"));
    ASSERT_EQ(original.render, PictureResult::Ok);
    for (const char* name : {"colour/p3-icc.avif", "colour/p3-nclx.avif", "colour/p3-icc.heic",
                             "colour/p3-nclx.heic"}) {
        SCOPED_TRACE(name);
        const Bytes file = Sample(name);
        const Drawn drawn = DrawBytes(file);
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        // The encodes' own losses: AVIF's yellow keeps 13 levels of blue.
        EXPECT_LE(PatchError(drawn, original), 16);
        // Said to be sRGB (primaries 1), or with the colour box gone: the P3 numbers as they are.
        const bool nclx = std::string(name).find("nclx") != std::string::npos;
        const Drawn asSrgb = DrawBytes(nclx ? testing_support::WithColourDescription(file, 1, 13)
                                            : testing_support::WithoutColourBox(file));
        ASSERT_EQ(asSrgb.render, PictureResult::Ok);
        EXPECT_GT(PatchError(asSrgb, original), 40);
    }
}

// The transfer an nclx box names is applied: the P3 file's mid-grey patch (level 127 after the
// encode) said to be in each transfer is drawn at that transfer's linear light in sRGB.
TEST(Colour, TheDescribedTransferIsApplied) {
    const Bytes file = Sample("colour/p3-nclx.heic");
    const double level = 127.0 / 255;
    const auto srgb = [](double linear) {
        return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    };
    const double bt709 = std::pow((level + 0.099) / 1.099, 1 / 0.45);
    struct Case {
        std::uint16_t transfer;
        double linear;  // the level's light
    };
    for (const Case& c : {Case{13, std::pow((level + 0.055) / 1.055, 2.4)}, Case{1, bt709},
                          Case{14, bt709}, Case{8, level}, Case{4, std::pow(level, 2.2)},
                          // PQ: no tone mapping to an sRGB screen, so sRGB's curve.
                          Case{16, std::pow((level + 0.055) / 1.055, 2.4)}}) {
        SCOPED_TRACE(c.transfer);
        const Drawn drawn = DrawBytes(testing_support::WithColourDescription(file, 12, c.transfer));
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        const int expected = static_cast<int>(std::lround(255 * srgb(c.linear)));
        EXPECT_LE(Difference(drawn.target.Seen(40, 40), Rgb{expected, expected, expected}), 2)
            << drawn.target.Seen(40, 40) << " for " << expected;
    }
}

// ---------------------------------------------------------------------------------------------
// The conversion a colour description builds, on its own.

// Every combination of nine levels per channel, converted by a conversion.
std::vector<std::uint8_t> ConvertGrid(const decode::ColourConversion& conversion) {
    std::vector<std::uint8_t> pixels;
    for (int r = 0; r <= 256; r += 32) {
        for (int g = 0; g <= 256; g += 32) {
            for (int b = 0; b <= 256; b += 32) {
                for (const int v : {r, g, b}) {
                    pixels.push_back(static_cast<std::uint8_t>(std::min(v, 255)));
                }
            }
        }
    }
    decode::ConvertToSrgb(conversion, pixels.data(), pixels.data(), pixels.size() / 3);
    return pixels;
}

TEST(ColourDescriptions, DisplayP3ConvertsAsTheDisplayP3Profile) {
    const Bytes profile = Sample("colour/display-p3.icc");
    const auto fromProfile =
        decode::MakeColourConversion(profile.data(), profile.size(), decode::PixelLayout::Rgb);
    const auto fromDescription =
        decode::MakeDescribedConversion({12, 13}, decode::PixelLayout::Rgb);
    ASSERT_TRUE(fromProfile);
    ASSERT_TRUE(fromDescription);
    const std::vector<std::uint8_t> expected = ConvertGrid(*fromProfile);
    const std::vector<std::uint8_t> converted = ConvertGrid(*fromDescription);
    int largest = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        largest = std::max(largest, std::abs(expected[i] - converted[i]));
    }
    EXPECT_LE(largest, 1);
}

// Descriptions that leave sRGB as it is make no conversion at all; others do, alpha kept.
TEST(ColourDescriptions, SrgbAndUnknownsMakeNoConversion) {
    using decode::PixelLayout;
    struct Case {
        std::uint16_t primaries;
        std::uint16_t transfer;
        bool converts;
    };
    for (const Case& c : {Case{1, 13, false}, Case{2, 2, false}, Case{1, 16, false},
                          Case{10, 13, false}, Case{255, 0, false}, Case{9, 14, true},
                          Case{1, 8, true}, Case{12, 2, true}, Case{11, 13, true}}) {
        SCOPED_TRACE(testing::Message() << c.primaries << "/" << c.transfer);
        EXPECT_EQ(
            decode::MakeDescribedConversion({c.primaries, c.transfer}, PixelLayout::Rgb) != nullptr,
            c.converts);
    }
    const auto rgba = decode::MakeDescribedConversion({9, 14}, PixelLayout::Rgba);
    ASSERT_TRUE(rgba);
    std::uint8_t pixel[4] = {200, 100, 50, 77};
    decode::ConvertToSrgb(*rgba, pixel, pixel, 1);
    EXPECT_EQ(pixel[3], 77);
    // BT.2020's red is beyond sRGB's: its green and blue go below zero and are clipped.
    std::uint8_t red[4] = {255, 0, 0, 255};
    decode::ConvertToSrgb(*rgba, red, red, 1);
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(red[2], 0);
    // Grey and CMYK layouts have no primaries to describe.
    EXPECT_FALSE(decode::MakeDescribedConversion({9, 14}, PixelLayout::Grey));
    EXPECT_FALSE(decode::MakeDescribedConversion({9, 14}, PixelLayout::Cmyk));
}

// ---------------------------------------------------------------------------------------------
// Deep samples: reduced to 8 bits by rounding.

TEST(HighBitDepth, DeepSamplesAreRoundedNotTruncated) {
    struct Case {
        const char* file;
        std::vector<Rgb> patches;  // left to right, each at its centre
        int tolerance;
    };
    // Levels 4k + 3 at 10 bits round to k + 1 and truncate to k; the 12-bit and lossy 10-bit
    // files come from the 16-bit PNG's 257k + 200.
    const Case cases[] = {
        {"hbd/avif10.avif", {{11, 31, 51}, {31, 51, 71}, {51, 71, 11}, {71, 11, 31}}, 0},
        {"hbd/heic10-levels.heic", {{11, 11, 11}, {31, 31, 31}, {51, 51, 51}, {71, 71, 71}}, 0},
        {"hbd/avif12.avif", {{41, 101, 161}, {101, 161, 221}, {161, 221, 41}, {221, 41, 101}}, 1},
        {"hbd/heic10.heic", {{41, 101, 161}, {101, 161, 221}, {161, 221, 41}, {221, 41, 101}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Drawn drawn = testing_support::DrawFile(SamplePath(c.file));
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        for (std::size_t j = 0; j < c.patches.size(); ++j) {
            const Rgb seen = drawn.target.Seen(static_cast<int>(j) * 16 + 8, 8);
            EXPECT_LE(Difference(seen, c.patches[j]), c.tolerance) << j << ": " << seen;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Damaged files: every cut fails cleanly or draws its whole target; a damaged payload too.

TEST(Damage, EveryPrefixFailsCleanlyOrDrawsInFull) {
    for (const char* name :
         {"orient/avif-6.avif", "avif/alpha.avif", "orient/heic-6.heic", "heic/yuv420-8bit.heic"}) {
        SCOPED_TRACE(name);
        const Bytes whole = Sample(name);
        ASSERT_FALSE(whole.empty());
        const int drawnCount = testing_support::DrawnPrefixes(whole, 8, 8);
        EXPECT_EQ(DrawBytes(whole, 8, 8).render, PictureResult::Ok);
        // Nothing is drawn before the coded data is whole.
        EXPECT_LE(drawnCount, 2);
    }
}

// The coded data overwritten, in part or whole: refused, or drawn in full, never lost.
TEST(Damage, GarbledCodedDataFailsCleanlyOrDrawsInFull) {
    for (const char* name :
         {"avif/yuv420-8bit.avif", "heic/yuv420-8bit.heic", "hbd/avif10.avif", "hbd/heic10.heic"}) {
        const Bytes whole = Sample(name);
        ASSERT_FALSE(whole.empty());
        for (const std::size_t fromEnd : {std::size_t{16}, std::size_t{64}, std::size_t{200}}) {
            SCOPED_TRACE(testing::Message() << name << ", last " << fromEnd << " bytes");
            for (const std::uint8_t pattern :
                 {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
                Bytes damaged = whole;
                for (std::size_t i = damaged.size() - std::min(fromEnd, damaged.size());
                     i < damaged.size(); ++i) {
                    damaged[i] = static_cast<std::uint8_t>(damaged[i] ^ pattern ^ (i * 7));
                }
                const Drawn drawn = DrawBytes(damaged, 16, 16);
                EXPECT_NE(drawn.open, PictureResult::Lost);
                if (drawn.open == PictureResult::Ok) {
                    EXPECT_NE(drawn.render, PictureResult::Lost);
                    if (drawn.render == PictureResult::Ok) {
                        EXPECT_TRUE(drawn.target.AllWritten());
                    }
                }
            }
        }
    }
}

}  // namespace

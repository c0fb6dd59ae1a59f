// WebP, TIFF and JPEG XL beyond what every raster format shares (tests/picture_formats_test.cpp):
// the repository corpus's samples of each, every file named and each drawn as its manifest says
// or refused; a WebP cut inside its image data drawing the rows it holds; and animations, of
// which only the first frame is drawn, in WebP on its canvas and in JPEG XL.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "decode/decode.h"
#include "support/drawn.h"
#include "support/test_support.h"
#include "support/today_writers.h"

namespace {

using decode::PictureResult;
using testing_support::DrawBytes;
using testing_support::DrawFile;
using testing_support::Drawn;
using testing_support::Near;
using testing_support::Rgb;

std::string CorpusPath(const std::string& name) {
    return testing_support::SourceDir() + "/tests/corpus/" + name;
}

// ---------------------------------------------------------------------------------------------
// The corpus's samples. Most show the same 64 × 48 test card: blue at the left shading to red at
// the right, a grey band at the bottom from black to white, a white arrow at the top centre.

// What a file must show.
enum class Shows {
    Card,          // the test card
    CardInCircle,  // the card inside a centred circle of radius 22, black outside it
    GreyCard,      // the card in grey levels
    Red,           // red all over (the first frame of an animation of red, green, blue)
    Nothing,       // refused, at opening or drawing
};

struct CorpusFile {
    const char* path;  // under tests/corpus
    Shows shows;
    int tolerance;     // per channel, against the lossless card at the points looked at
    const char* note;  // why, where it is not plain
};

std::ostream& operator<<(std::ostream& out, const CorpusFile& f) {
    return out << f.path;
}

const CorpusFile kCorpusFiles[] = {
    {"webp/lossy.webp", Shows::Card, 24, "VP8: its chroma is halved"},
    {"webp/lossless.webp", Shows::Card, 0, ""},
    {"webp/lossy-alpha.webp", Shows::CardInCircle, 24, "VP8 with an ALPH chunk"},
    {"webp/lossless-alpha.webp", Shows::CardInCircle, 0, ""},
    {"webp/animated.webp", Shows::Red, 0, "frames red, green, blue: the first only"},
    {"webp/truncated.webp", Shows::Nothing, 0, "cut before a whole row of macroblocks"},
    {"tiff/rgb8.tif", Shows::Card, 0, ""},
    {"tiff/rgb8-lzw.tif", Shows::Card, 0, ""},
    {"tiff/rgb8-deflate.tif", Shows::Card, 0, ""},
    {"tiff/rgb8-zstd.tif", Shows::Card, 0, ""},
    {"tiff/rgb8-jpeg.tif", Shows::Card, 16, "JPEG-compressed YCbCr"},
    {"tiff/rgb8-tiled.tif", Shows::Card, 0, ""},
    {"tiff/rgb8-planar.tif", Shows::Card, 0, ""},
    {"tiff/rgb8-bigendian.tif", Shows::Card, 0, ""},
    {"tiff/rgb16-deflate.tif", Shows::Card, 1, "16-bit, rounded"},
    {"tiff/rgba8.tif", Shows::CardInCircle, 0, "unassociated alpha"},
    {"tiff/cmyk8.tif", Shows::Card, 4, "CMYK without a profile: ink multiplied out"},
    {"tiff/gray8.tif", Shows::GreyCard, 0, ""},
    {"tiff/palette.tif", Shows::Card, 48, "16 colours"},
    {"tiff/multipage.tif", Shows::Card, 0, "its second page, all green, never shows"},
    {"tiff/bigtiff.tif", Shows::Card, 0, ""},
    {"tiff/truncated.tif", Shows::Nothing, 0, "its directory, at the end, is cut off"},
    {"tiff/bad-dimensions.tif", Shows::Nothing, 0, "100000 x 100000 over a few strips"},
    {"jxl/lossy.jxl", Shows::Card, 16, "VarDCT"},
    {"jxl/lossless.jxl", Shows::Card, 0, ""},
    {"jxl/alpha.jxl", Shows::CardInCircle, 0, ""},
    {"jxl/from-jpeg.jxl", Shows::Card, 16, "a JPEG's coefficients, recompressed"},
    {"jxl/container.jxl", Shows::Card, 16, "VarDCT in the ISO-BMFF container"},
    {"jxl/truncated.jxl", Shows::Nothing, 0, "cut inside its first frame"},
};

// Points of the card looked at, away from the arrow's edges: both ends of the colour ramp and of
// the grey band, the arrow, and the ramp and the band inside the circle.
constexpr std::pair<int, int> kCardPoints[] = {{4, 16},  {60, 16}, {32, 16}, {4, 44}, {60, 44},
                                               {14, 24}, {50, 24}, {24, 40}, {40, 40}};

// The card as the lossless TIFF draws it, checked against the manifest's words.
const Drawn& ReferenceCard() {
    static const Drawn card = [] {
        Drawn drawn = DrawFile(CorpusPath("tiff/rgb8.tif"));
        const testing_support::Target& t = drawn.target;
        EXPECT_TRUE(Near(t.Seen(4, 16), Rgb{16, 0, 239}, 8)) << "blue at the left";
        EXPECT_TRUE(Near(t.Seen(60, 16), Rgb{242, 0, 13}, 8)) << "red at the right";
        EXPECT_EQ(t.Seen(32, 16), (Rgb{255, 255, 255})) << "the arrow";
        EXPECT_TRUE(Near(t.Seen(4, 44), Rgb{16, 16, 16}, 8)) << "the band's black end";
        EXPECT_TRUE(Near(t.Seen(60, 44), Rgb{246, 246, 246}, 8)) << "the band's white end";
        return drawn;
    }();
    return card;
}

bool InCircle(int x, int y) {
    const int dx = 2 * x + 1 - 64;
    const int dy = 2 * y + 1 - 48;
    return dx * dx + dy * dy < 44 * 44;
}

void ExpectShows(const Drawn& drawn, const CorpusFile& file) {
    const testing_support::Target& seen = drawn.target;
    const testing_support::Target& card = ReferenceCard().target;
    switch (file.shows) {
        case Shows::Card:
        case Shows::CardInCircle:
            for (const auto& [x, y] : kCardPoints) {
                if (file.shows == Shows::CardInCircle && !InCircle(x, y)) {
                    continue;
                }
                EXPECT_TRUE(Near(seen.Seen(x, y), card.Seen(x, y), file.tolerance))
                    << x << ", " << y << ": " << seen.Seen(x, y) << " for " << card.Seen(x, y);
            }
            break;
        case Shows::GreyCard:
            for (const auto& [x, y] : kCardPoints) {
                const Rgb c = seen.Seen(x, y);
                EXPECT_TRUE(c.r == c.g && c.g == c.b) << x << ", " << y << ": " << c;
            }
            EXPECT_LT(seen.Seen(4, 44).r, 32);
            EXPECT_GT(seen.Seen(60, 44).r, 224);
            EXPECT_EQ(seen.Seen(32, 16), (Rgb{255, 255, 255}));
            break;
        case Shows::Red:
            for (const auto& [x, y] : kCardPoints) {
                EXPECT_EQ(seen.Seen(x, y), (Rgb{255, 0, 0})) << x << ", " << y;
            }
            break;
        case Shows::Nothing:
            break;
    }
    if (file.shows == Shows::CardInCircle) {
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 47},
                                   std::pair{63, 47}, std::pair{32, 1}}) {
            ASSERT_FALSE(InCircle(x, y));
            EXPECT_EQ(seen.Seen(x, y), (Rgb{0, 0, 0})) << x << ", " << y;
        }
    }
}

class TodayCorpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(TodayCorpus, DrawsAsItsManifestSaysOrIsRefused) {
    const CorpusFile& file = GetParam();
    SCOPED_TRACE(file.note);
    const Drawn drawn = DrawFile(CorpusPath(file.path));
    if (file.shows == Shows::Nothing) {
        EXPECT_TRUE(drawn.open != PictureResult::Ok || drawn.render != PictureResult::Ok);
        return;
    }
    ASSERT_EQ(drawn.open, PictureResult::Ok);
    EXPECT_EQ(drawn.width, 64);
    EXPECT_EQ(drawn.height, 48);
    ASSERT_EQ(drawn.render, PictureResult::Ok);
    EXPECT_TRUE(drawn.target.AllWritten());
    ExpectShows(drawn, file);
}

INSTANTIATE_TEST_SUITE_P(Files, TodayCorpus, ::testing::ValuesIn(kCorpusFiles),
                         [](const ::testing::TestParamInfo<CorpusFile>& param) {
                             std::string name;
                             for (const char* p = param.param.path; *p != '\0'; ++p) {
                                 const bool keep = (*p >= 'a' && *p <= 'z') ||
                                                   (*p >= 'A' && *p <= 'Z') ||
                                                   (*p >= '0' && *p <= '9');
                                 name += keep ? *p : '_';
                             }
                             return name;
                         });

TEST(TodayCorpusTable, NamesEveryFileOfItsFolders) {
    std::set<std::string> listed;
    for (const CorpusFile& file : kCorpusFiles) {
        listed.insert(file.path);
    }
    std::set<std::string> present;
    const std::string root = CorpusPath("");
    for (const char* folder : {"webp", "tiff", "jxl"}) {
        for (const std::string& file : testing_support::FilesBelow(root + folder)) {
            present.insert(file.substr(root.size()));
        }
    }
    EXPECT_EQ(listed, present);
}

// The oversized TIFF is refused for its size, before libtiff reads a strip.
TEST(TodayCorpusTable, OversizedTiffIsTooLarge) {
    EXPECT_EQ(DrawFile(CorpusPath("tiff/bad-dimensions.tif")).open, PictureResult::TooLarge);
}

// ---------------------------------------------------------------------------------------------
// A WebP cut inside its image data draws the rows it holds, and black below them.

TEST(WebpTruncation, ACutFileDrawsItsFirstRowsAndBlackBelow) {
    // Noise compresses evenly, so half the data holds about half the rows.
    photo_test::Samples noise(64, 64, 3);
    std::uint32_t seed = 7;
    for (std::uint16_t& value : noise.values) {
        seed = seed * 1103515245 + 12345;
        value = static_cast<std::uint16_t>(seed >> 24);
    }
    for (const bool lossy : {false, true}) {
        SCOPED_TRACE(lossy ? "lossy" : "lossless");
        const photo_test::Bytes whole = photo_test::WriteWebp(noise, {.lossy = lossy});
        const photo_test::Bytes cut(whole.begin(),
                                    whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
        const Drawn drawn = DrawBytes(cut);
        ASSERT_EQ(drawn.open, PictureResult::Ok);
        EXPECT_EQ(drawn.width, 64);
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        EXPECT_TRUE(drawn.target.AllWritten());
        const Drawn full = DrawBytes(whole);
        ASSERT_EQ(full.render, PictureResult::Ok);
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(drawn.target.Seen(x, 0), full.target.Seen(x, 0)) << x;
            EXPECT_EQ(drawn.target.Seen(x, 63), (Rgb{0, 0, 0})) << x;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Animations: only the first frame is drawn.

photo_test::Samples Flat(int width, int height, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    photo_test::Samples samples(width, height, 3);
    samples.Fill(0, 0, width, height, {r, g, b});
    return samples;
}

// The first frame covers only part of the canvas: the rest is transparent, drawn black, whatever
// the background colour says; the second frame, which covers everything, never shows.
TEST(WebpAnimation, TheFirstFrameIsDrawnAtItsPlaceOnTheCanvas) {
    const photo_test::Bytes webp = photo_test::WriteAnimatedWebp(
        32, 24, {{Flat(8, 6, 255, 0, 0), 10, 4}, {Flat(32, 24, 0, 255, 0), 0, 0}});
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{64, 48}}) {
        const Drawn drawn = DrawBytes(webp, width, height);
        ASSERT_EQ(drawn.render, PictureResult::Ok);
        EXPECT_EQ(drawn.width, 32);
        EXPECT_EQ(drawn.height, 24);
        const int scale = width == 0 ? 1 : 2;
        EXPECT_EQ(drawn.target.Seen(13 * scale, 7 * scale), (Rgb{255, 0, 0}));
        for (const auto& [x, y] : {std::pair{2, 2}, std::pair{30, 22}, std::pair{13, 14}}) {
            EXPECT_EQ(drawn.target.Seen(x * scale, y * scale), (Rgb{0, 0, 0})) << x << ", " << y;
        }
    }
}

TEST(JxlAnimation, OnlyTheFirstFrameIsDrawn) {
    const photo_test::Bytes jxl = photo_test::WriteJxl(
        Flat(16, 16, 255, 0, 0), {.frames = {Flat(16, 16, 0, 255, 0), Flat(16, 16, 0, 0, 255)}});
    const Drawn drawn = DrawBytes(jxl);
    ASSERT_EQ(drawn.render, PictureResult::Ok);
    EXPECT_EQ(drawn.target.Seen(8, 8), (Rgb{255, 0, 0}));
}

}  // namespace

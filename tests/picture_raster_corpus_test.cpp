// The shared corpus's raster files (bmp/, gif/, ico/, jpg/, webp/), file by file: what the
// decoder does with each, decided from the corpus manifest and from what is sound, with the
// reason where a file is odd or bad; then a few files whose look is known.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "support/drawn.h"
#include "support/test_support.h"

namespace {

using decode::PictureResult;
using testing_support::DrawFile;
using testing_support::Drawn;
using testing_support::Rgb;

enum class Outcome {
    Draws,  // opens at the given size and draws
    Fails,  // refused at opening or drawing
};

// One row per corpus file: width and height are checked only for Draws rows, so Fails rows carry
// 0, 0, and note is an empty string where the file is ordinary.
struct CorpusFile {
    const char* path;  // under the corpus folder
    Outcome outcome;
    int width;         // pixels, when it draws
    int height;        // pixels, when it draws
    const char* note;  // why, where the manifest calls the file odd or bad
};

std::ostream& operator<<(std::ostream& out, const CorpusFile& f) {
    return out << f.path;
}

// Short aliases so that each table row fits on one line.
constexpr Outcome kDraws = Outcome::Draws;
constexpr Outcome kFails = Outcome::Fails;

// The rows must name exactly the files under the five folders, with forward-slash paths relative
// to the corpus folder: NamesEveryRasterFileOfTheCorpus compares the two sets, so a new corpus
// file without a row, or a row without a file, fails there.
const CorpusFile kFiles[] = {
    {"bmp/Core_1_Bit.bmp", kDraws, 435, 353, "odd: OS/2 1-bit"},
    {"bmp/badbitcount.bmp", kFails, 0, 0, "bad: bit count 30000"},
    {"bmp/badrle.bmp", kDraws, 127, 64, "bad: RLE runs past the image; gdk-pixbuf clips them"},
    {"bmp/pal1.bmp", kDraws, 127, 64, ""},
    {"bmp/pal1bg.bmp", kDraws, 127, 64, ""},
    {"bmp/pal4.bmp", kDraws, 127, 64, ""},
    {"bmp/pal4rle.bmp", kDraws, 127, 64, ""},
    {"bmp/pal8.bmp", kDraws, 127, 64, ""},
    {"bmp/pal8nonsquare.bmp", kDraws, 127, 32, ""},
    {"bmp/pal8os2.bmp", kDraws, 127, 64, ""},
    {"bmp/pal8os2v2.bmp", kDraws, 127, 64, "odd: OS/2 2.x header, which gdk-pixbuf reads"},
    {"bmp/pal8rle.bmp", kDraws, 127, 64, ""},
    {"bmp/pal8rletrns.bmp", kDraws, 127, 64, "odd: skipped RLE pixels come out black"},
    {"bmp/pal8topdown.bmp", kDraws, 127, 64, ""},
    {"bmp/pal8v5.bmp", kDraws, 127, 64, ""},
    {"bmp/reallybig.bmp", kFails, 0, 0, "bad: 3000000 x 2000000, refused at the header"},
    {"bmp/rgb16-565.bmp", kDraws, 127, 64, ""},
    {"bmp/rgb16.bmp", kDraws, 127, 64, ""},
    {"bmp/rgb24.bmp", kDraws, 127, 64, ""},
    {"bmp/rgb24jpeg.bmp", kFails, 0, 0, "odd: BI_JPEG, a printer format no library reads"},
    {"bmp/rgb32.bmp", kDraws, 127, 64, ""},
    {"bmp/rgb32bf.bmp", kDraws, 127, 64, ""},
    {"bmp/rgb32fakealpha.bmp", kDraws, 127, 64, "odd: the unused fourth byte is ignored"},
    {"bmp/rgba32.bmp", kDraws, 127, 64, "odd: drawn opaque, as GDI draws bitmaps"},
    {"bmp/shortfile.bmp", kDraws, 127, 64,
     "bad: truncated pixel data; the rows present are drawn, the rest is black"},

    {"gif/animation.gif", kDraws, 2, 2, ""},
    {"gif/depth1.gif", kDraws, 1, 1, ""},
    {"gif/depth8.gif", kDraws, 1, 1, ""},
    {"gif/dispose-restore-background.gif", kDraws, 2, 2, "odd: first frame only"},
    {"gif/four-colors.gif", kDraws, 2, 2, ""},
    {"gif/hang_114.gif", kDraws, 256, 32,
     "bad: its data fails on the first line; the screen is drawn black"},
    {"gif/high-color.gif", kDraws, 32, 32, "odd: first frame only"},
    {"gif/hopper.gif", kDraws, 128, 128, ""},
    {"gif/image-inside-bg.gif", kDraws, 2, 2, "odd: frame smaller than the screen, over black"},
    {"gif/interlace.gif", kDraws, 16, 16, ""},
    {"gif/invalid-code.gif", kDraws, 2, 2,
     "bad: an invalid LZW code on the first line; drawn black"},
    {"gif/local-color-table.gif", kDraws, 1, 1, ""},
    {"gif/max-codes.gif", kDraws, 100, 100, "minimum code size 11, which giflib refuses"},
    {"gif/missing-pixels.gif", kDraws, 2, 2, "odd: short data; the missing pixels are black"},
    {"gif/nature24bits87.gif", kDraws, 110, 100, ""},
    {"gif/no-data.gif", kFails, 0, 0, "bad: a screen and no frame"},
    {"gif/no-global-color-table.gif", kDraws, 1, 1, "odd: the frame's own table is used"},
    {"gif/text_mono.gif", kDraws, 100, 30, ""},
    {"gif/transparent.gif", kDraws, 2, 2, ""},
    {"gif/zero-width.gif", kFails, 0, 0, "bad: logical screen 0 wide"},

    {"ico/10x16_one_entry_32bit.ico", kDraws, 11, 22,
     "odd: the 11 x 22 entry is the larger, whatever the directory says"},
    {"ico/16x16_one_entry_4bit.ico", kDraws, 16, 16, ""},
    {"ico/256x256_one_entry_32bit.ico", kDraws, 256, 256, "odd: a PNG entry"},
    {"ico/256x256_seven_entries_multiple_bits.ico", kDraws, 256, 256, "the PNG entry is largest"},
    {"ico/48x48_multiple_entries_32bit.ico", kDraws, 48, 48, ""},
    {"ico/48x48_one_entry_1bit.ico", kDraws, 48, 48, ""},
    {"ico/64x64_one_entry_8bit.ico", kDraws, 64, 64, ""},
    {"ico/Bad_smile-incorrect-image-length.ico", kDraws, 32, 32,
     "bad: the directory's byte count is short, but the image is whole in the file"},
    {"ico/black_and_white.ico", kDraws, 16, 16, ""},
    {"ico/bmp-24bpp-mask.ico", kDraws, 32, 32, ""},
    {"ico/bmp-32bpp-alpha.ico", kDraws, 32, 32, ""},
    {"ico/bug778204.ico", kFails, 0, 0, "bad: the directory is cut off"},
    {"ico/empty.ico", kFails, 0, 0, "bad: zero bytes"},
    {"ico/hopper.ico", kDraws, 16, 16, ""},
    {"ico/hopper_unexpected.ico", kDraws, 16, 16,
     "odd: sizes come from the DIB, not the directory"},
    {"ico/multi-size-compressed.ico", kDraws, 256, 256, "odd: nine PNG entries"},
    {"ico/png-32bpp-alpha.ico", kDraws, 32, 32, "odd: a PNG entry with alpha, over black"},
    {"ico/squares.ico", kDraws, 100, 100, ""},
    {"ico/truncated_mask_32bpp.ico", kDraws, 64, 64, "odd: its alpha makes the mask unneeded"},
    {"ico/two-entry-order-test.ico", kDraws, 48, 48, "odd: equal entries, the first wins"},

    {"jpg/flower.jpg", kDraws, 480, 360, ""},
    {"jpg/hopper.jpg", kDraws, 128, 128, ""},
    {"jpg/hopper_gray.jpg", kDraws, 128, 128, ""},
    {"jpg/hopper_orientation_6.jpg", kDraws, 128, 128,
     "odd: EXIF orientation 6, drawn turned upright"},
    {"jpg/junk_jpeg_header.jpg", kDraws, 1024, 768,
     "odd: libjpeg skips the junk before a marker with a warning"},
    {"jpg/pil_sample_cmyk.jpg", kDraws, 100, 100, "odd: Adobe CMYK, converted here"},
    {"jpg/testimgari.jpg", kDraws, 227, 149, "odd: arithmetic coding"},
    {"jpg/testimgint.jpg", kDraws, 227, 149, ""},
    {"jpg/testorig.jpg", kDraws, 227, 149, ""},
    {"jpg/truncated_jpeg.jpg", kDraws, 100, 100,
     "bad: truncated scan; libjpeg fills the rest and it is drawn"},

    {"webp/alpha_no_compression.webp", kDraws, 16, 16, ""},
    {"webp/bad_palette_index.webp", kDraws, 128, 128,
     "odd: a palette index out of range, which libwebp decodes all the same"},
    {"webp/dual_transform.webp", kDraws, 100, 30, ""},
    {"webp/lossless2.webp", kDraws, 1000, 307, ""},
    {"webp/lossless_vec_1_0.webp", kDraws, 16, 16, ""},
    {"webp/lossy_alpha2.webp", kDraws, 1000, 307, ""},
    {"webp/vp80-01-intra-1400.webp", kDraws, 176, 144, ""},
};

class RasterCorpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(RasterCorpus, DrawsOrFailsAsDecided) {
    // An empty corpus folder skips the test instead of failing it, so a checkout without the
    // shared corpus still passes.
    const std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no shared corpus beside the checkout";
    }
    const CorpusFile& file = GetParam();
    // Puts the row's note, where there is one, beside any failure message for this file.
    SCOPED_TRACE(file.note);
    const Drawn opened = DrawFile(corpus + "/" + file.path);
    // A Fails row passes when either step refuses, without checking which one; it returns before
    // the size checks because its width and height are 0.
    if (file.outcome == Outcome::Fails) {
        EXPECT_TRUE(opened.open != PictureResult::Ok || opened.render != PictureResult::Ok);
        return;
    }
    // ASSERT so that the size and drawing checks never run on a file that did not open.
    ASSERT_EQ(opened.open, PictureResult::Ok);
    // Sizes compare the reported size with the table, e.g. 127 × 32 for bmp/pal8nonsquare.bmp.
    EXPECT_EQ(opened.width, file.width);
    EXPECT_EQ(opened.height, file.height);
    ASSERT_EQ(opened.render, PictureResult::Ok);
    // A drawing that reports Ok is not enough on its own: the target must also pass AllWritten.
    EXPECT_TRUE(opened.target.AllWritten());
}

// Builds gtest's case name from the path: any character that is not an ASCII letter or digit
// becomes '_', so "bmp/pal8.bmp" gives "bmp_pal8_bmp". Two paths that differ only in such
// characters would get the same name.
std::string FileCaseName(const ::testing::TestParamInfo<CorpusFile>& param) {
    std::string name;
    for (const char* p = param.param.path; *p != '\0'; ++p) {
        const char c = *p;
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += keep ? c : '_';
    }
    return name;
}

// One test case per row of kFiles, named by FileCaseName.
INSTANTIATE_TEST_SUITE_P(Files, RasterCorpus, ::testing::ValuesIn(kFiles), FileCaseName);

TEST(RasterCorpusTable, NamesEveryRasterFileOfTheCorpus) {
    const std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no shared corpus beside the checkout";
    }
    // A row listed twice collapses into one set entry, so this comparison does not catch duplicate
    // rows.
    std::set<std::string> listed;
    for (const CorpusFile& file : kFiles) {
        listed.insert(file.path);
    }
    std::set<std::string> present;
    // Paths found on disk are made relative by cutting off root: with a corpus folder "/c", the
    // path "/c/gif/x.gif" becomes "gif/x.gif". This needs every path from FilesBelow to begin with
    // root and to use '/' so that it matches the table.
    const std::string root = corpus + "/";
    for (const char* folder : {"bmp", "gif", "ico", "jpg", "webp"}) {
        for (const std::string& file : testing_support::FilesBelow(root + folder)) {
            present.insert(file.substr(root.size()));
        }
    }
    // Fails with both sets printed, so a missing row and a stale row both show up in the message.
    EXPECT_EQ(listed, present);
}

// Known looks: the CMYK sample is red lettering and a red bar on black (a negative or a
// YCbCr-as-CMYK misreading would show neither); the unused byte of 32-bit BI_RGB changes
// nothing; of two equal icon entries the first ("Entry 1 Good!", on light green) is drawn.
TEST(RasterCorpusLooks, KnownPixels) {
    const std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no shared corpus beside the checkout";
    }
    // Loose thresholds: red needs r over 200 with g and b under 60, and black needs every channel
    // under 30. This leaves room for JPEG error and for the CMYK conversion without accepting a
    // negative.
    const auto isRed = [](const Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; };
    const auto isBlack = [](const Rgb& c) { return c.r < 30 && c.g < 30 && c.b < 30; };

    // The table gives this file as 100 × 100, so each point checked lies inside it.
    const Drawn cmyk = DrawFile(corpus + "/jpg/pil_sample_cmyk.jpg");
    ASSERT_EQ(cmyk.render, PictureResult::Ok);
    // Four points on the red lettering and bar; a negative or a misread colour space would fail at
    // least these.
    for (const auto& [x, y] :
         {std::pair{4, 4}, std::pair{14, 48}, std::pair{42, 50}, std::pair{70, 50}}) {
        EXPECT_TRUE(isRed(cmyk.target.Seen(x, y))) << x << ", " << y;
    }
    // Three points on the black ground; an inverted drawing would turn them light.
    for (const auto& [x, y] : {std::pair{20, 50}, std::pair{50, 80}, std::pair{90, 10}}) {
        EXPECT_TRUE(isBlack(cmyk.target.Seen(x, y))) << x << ", " << y;
    }

    // Both files are 127 × 64 in the table, so their targets have the same length and can be
    // compared byte for byte. Any difference would come from the fourth byte that the 32-bit file
    // stores and the 24-bit file lacks.
    const Drawn plain = DrawFile(corpus + "/bmp/rgb24.bmp");
    const Drawn fake = DrawFile(corpus + "/bmp/rgb32fakealpha.bmp");
    ASSERT_EQ(plain.render, PictureResult::Ok);
    ASSERT_EQ(fake.render, PictureResult::Ok);
    EXPECT_EQ(fake.target.bytes, plain.target.bytes);

    // The table gives this icon as 48 × 48, drawn from the first of its two equal entries.
    const Drawn icon = DrawFile(corpus + "/ico/two-entry-order-test.ico");
    ASSERT_EQ(icon.render, PictureResult::Ok);
    // An exact colour, with no tolerance, at (1, 1): the light green of the first entry. Drawing
    // the second entry would give a different colour there.
    EXPECT_EQ(icon.target.Seen(1, 1), (Rgb{193, 255, 193}));
}

}  // namespace

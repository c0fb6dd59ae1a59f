// The metafile backends: the shared corpus file by file (what opens, its size, that it draws or
// is refused), small generated metafiles that show orientation and byte order, and hostile
// files whose record structure lies, each of which must be refused before a library sees it.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "support/drawn.h"
#include "support/metafile_builders.h"
#include "support/target.h"
#include "support/test_support.h"

namespace {

using namespace testing_support;
using decode::PictureHandlePtr;
using decode::PictureResult;

PictureResult OpenBytes(const Bytes& bytes, PictureHandlePtr& picture) {
    return decode::OpenPictureFromMemory(bytes.data(), bytes.size(), picture);
}

// ---------------------------------------------------------------------------------------------
// The corpus.

enum class Expect {
    Drawn,        // opens, renders Ok with some non-black pixel
    Black,        // opens, renders Ok, every pixel black (nothing visible over a zeroed bitmap)
    RenderFails,  // opens from its header, the library refuses to play it
    Refused,      // fails to open
};

struct CorpusCase {
    const char* file;     // under the corpus folder
    Expect expect;        // what the decoder must do with it
    std::int32_t width;   // HIMETRIC, when it opens
    std::int32_t height;  // HIMETRIC, when it opens
    const char* why;      // for the odd and bad ones: why this expectation
};

// Sizes: EMF rclFrame right − left × bottom − top; WMF placeable box × 2540 ÷ units per inch,
// rounded to nearest as MulDiv rounds (MANIFEST.md truncates, so a few differ by one); WMF
// without a placeable header: libwmf's estimate at 96 pixels per inch.
const CorpusCase kCorpus[] = {
    // EMF, good.
    {"emf/EA-test-file-101.emf", Expect::Drawn, 12714, 9526, ""},
    {"emf/drawing.emf", Expect::Drawn, 2899, 2899, ""},
    {"emf/milkmateya01.emf", Expect::Drawn, 19972, 28332, ""},
    {"emf/test-007.emf", Expect::Drawn, 1446, 1429, ""},
    {"emf/test-013.emf", Expect::Drawn, 14649, 17550, ""},
    {"emf/test-027.emf", Expect::Drawn, 1464, 1005, ""},
    {"emf/test-044.emf", Expect::Drawn, 16510, 12383, ""},
    {"emf/test-058.emf", Expect::Drawn, 15752, 10372, ""},
    {"emf/test-068.emf", Expect::Black, 20569, 14629,
     "black text and rules only: over the zeroed bitmap it reads black, as GDI draws it"},
    {"emf/test-092.emf", Expect::Black, 7515, 3040,
     "a black outline and no fill: nothing but black to see"},
    {"emf/test-124.emf", Expect::Drawn, 4166, 2934, ""},
    {"emf/test-132.emf", Expect::Drawn, 1446, 1552, ""},
    {"emf/test-152.emf", Expect::Drawn, 7875, 6125,
     "negative frame coordinates, and a description without its NUL"},
    {"emf/test-166.emf", Expect::Drawn, 25033, 17375, ""},
    {"emf/test-177.emf", Expect::Drawn, 17375, 17375, ""},
    {"emf/test_libuemf_ref.emf", Expect::Drawn, 29699, 20999, ""},
    {"emf/test_mm_lometric_ref.emf", Expect::Drawn, 29699, 20999, ""},
    {"emf/test_mm_twips_ref.emf", Expect::Drawn, 29699, 20999, ""},
    // EMF, odd.
    {"emf/EA-test-file-001.emf", Expect::Black, 16256, 17768,
     "rclBounds with a negative top: libemf2svg 1.1.0 puts the drawing outside its own SVG"},
    {"emf/test-023.emf", Expect::Drawn, 6064, 3569, "frame off the origin: its extent counts"},
    {"emf/test-030.emf", Expect::Black, 16799, 20160, "an empty picture opens and shows nothing"},
    {"emf/test-065.emf", Expect::Black, 2539, 2539, "libemf2svg draws nothing visible of it"},
    {"emf/test-156.emf", Expect::Drawn, 318750, 412500,
     "a frame of metres: drawn at the target size only, never at its own"},
    {"emf/test-186.emf", Expect::Drawn, 3961, 1346, "libemf2svg loses some of it, not all"},
    {"emf/test_mm_anisotropic_ref.emf", Expect::Drawn, 29699, 20999,
     "y up: the frame's top is negative"},
    // EMF, bad.
    {"emf/bad_corrupted_2014-12-02-215400.emf", Expect::Refused, 0, 0,
     "records corrupted inside a valid header"},
    {"emf/bad_corrupted_2014-12-02-215428.emf", Expect::Refused, 0, 0, "header destroyed"},
    {"emf/derived-test044-truncated3000.emf", Expect::Refused, 0, 0,
     "nBytes says 51140, the file holds 3000"},
    // WMF, good.
    {"wmf/2doorvan.wmf", Expect::Drawn, 8415, 3057, ""},
    {"wmf/anim0002.wmf", Expect::Drawn, 10441, 9636, ""},
    {"wmf/cell.wmf", Expect::Drawn, 27918, 21628, ""},
    {"wmf/drawing.wmf", Expect::Drawn, 2898, 2898, ""},
    {"wmf/formula1.wmf", Expect::Drawn, 5874, 1085, ""},
    {"wmf/libwmf-fulltest.wmf", Expect::Drawn, 27940, 21590, ""},
    {"wmf/sample.wmf", Expect::Drawn, 8004, 7183, ""},
    {"wmf/symbol-font-tables.wmf", Expect::Drawn, 15000, 13300, ""},
    {"wmf/telescope_01.wmf", Expect::Drawn, 12977, 17298, "mostly black ink, some grey"},
    // WMF, odd.
    {"wmf/arrow01.wmf", Expect::Drawn, 4481, 4183, "negative window extent"},
    {"wmf/fjftest.wmf", Expect::Drawn, 21001, 29700, "bytes after META_EOF are never read"},
    {"wmf/gdiwmfboundariesbug.wmf", Expect::Drawn, 2328, 2170, "no placeable header"},
    {"wmf/p0000001.wmf", Expect::Drawn, 9313, 2884, "no placeable header"},
    {"wmf/text.wmf", Expect::Drawn, 8916, 11986, "no placeable header, no SetWindowExt"},
    {"wmf/test_libuemf_ref.wmf", Expect::RenderFails, 29699, 20999,
     "libwmf 0.2.12 refuses to play it; its placeable header alone is sound"},
    // WMF, bad.
    {"wmf/Readme.wmf", Expect::Refused, 0, 0, "text, not a metafile"},
    {"wmf/derived-arrow01-headeronly.wmf", Expect::Refused, 0, 0, "headers and no records"},
    {"wmf/derived-fulltest-truncated1000.wmf", Expect::Refused, 0, 0, "a record runs past the end"},
};

void PrintTo(const CorpusCase& entry, std::ostream* out) {
    *out << entry.file;
}

class MetafileCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(MetafileCorpus, OpensSizesAndDrawsAsClassed) {
    const CorpusCase& entry = GetParam();
    const std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no shared corpus beside the checkout";
    }
    SCOPED_TRACE(std::string(entry.file) + ": " + entry.why);
    PictureHandlePtr picture;
    const PictureResult opened = decode::OpenPicture((corpus + "/" + entry.file).c_str(), picture);
    if (entry.expect == Expect::Refused) {
        EXPECT_NE(opened, PictureResult::Ok);
        EXPECT_EQ(picture, nullptr);
        return;
    }
    ASSERT_EQ(opened, PictureResult::Ok);
    EXPECT_EQ(picture->widthHimetric, entry.width);
    EXPECT_EQ(picture->heightHimetric, entry.height);

    // Not square, so a width/height mix-up shows.
    Target target;
    const PictureResult rendered = DrawInto(*picture, target, 96, 64);
    if (entry.expect == Expect::RenderFails) {
        EXPECT_NE(rendered, PictureResult::Ok);
        return;
    }
    ASSERT_EQ(rendered, PictureResult::Ok);
    if (entry.expect == Expect::Drawn) {
        EXPECT_GT(target.NonBlack(), 0u);
    } else {
        EXPECT_EQ(target.NonBlack(), 0u);
    }
    EXPECT_TRUE(target.AllWritten()) << "the unused byte of a pixel is not 0";
}

std::string CaseName(const ::testing::TestParamInfo<CorpusCase>& info) {
    std::string name;
    for (const char* c = info.param.file; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, MetafileCorpus, ::testing::ValuesIn(kCorpus), CaseName);

// A file added to the corpus without a line in the table would go untested.
TEST(MetafileCorpusTable, ListsEveryMetafileInTheCorpus) {
    const std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no shared corpus beside the checkout";
    }
    std::set<std::string> listed;
    for (const CorpusCase& entry : kCorpus) {
        listed.insert(entry.file);
    }
    for (const char* folder : {"emf", "wmf"}) {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir((corpus + "/" + folder).c_str()), closedir);
        ASSERT_NE(dir, nullptr) << folder;
        while (const dirent* item = readdir(dir.get())) {
            const std::string name = item->d_name;
            if (name == "." || name == ".." || name == "MANIFEST.md") {
                continue;
            }
            EXPECT_EQ(listed.count(std::string(folder) + "/" + name), 1u) << folder << "/" << name;
        }
    }
}

// The libraries' diagnostics must not reach the terminal, whatever the file.
TEST(MetafileCorpusTable, LibrariesPrintNothing) {
    const std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no shared corpus beside the checkout";
    }
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    for (const CorpusCase& entry : kCorpus) {
        PictureHandlePtr picture;
        if (decode::OpenPicture((corpus + "/" + entry.file).c_str(), picture) ==
            PictureResult::Ok) {
            Target target;
            DrawInto(*picture, target, 32, 32);
        }
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

// ---------------------------------------------------------------------------------------------
// Generated EMF: a 100 × 100 reference device of 1 pixel per millimetre, a frame of 99 mm, and a
// red rectangle over the top half (y grows downward in EMF device space).

bool IsRed(const Rgb& c) {
    return c.r > 200 && c.g < 40 && c.b < 40;
}
bool IsBlack(const Rgb& c) {
    return c == Rgb{};
}

TEST(GeneratedEmf, DrawsUprightBottomUpInBlueGreenRedOrder) {
    PictureHandlePtr picture;
    ASSERT_EQ(OpenBytes(MakeEmf(), picture), PictureResult::Ok);
    EXPECT_STREQ(decode::PictureFormatName(picture->format), "emf");
    EXPECT_EQ(picture->widthHimetric, 9900);
    EXPECT_EQ(picture->heightHimetric, 9900);
    Target target;
    ASSERT_EQ(DrawInto(*picture, target, 64, 48), PictureResult::Ok);
    // Black at the picture's bottom, red in its top half (the target's high rows).
    EXPECT_TRUE(IsBlack(target.Seen(32, 43)));
    EXPECT_TRUE(IsRed(target.Seen(32, 7))) << target.Seen(32, 7);
    EXPECT_TRUE(IsRed(target.Seen(4, 7)));
    EXPECT_TRUE(IsRed(target.Seen(60, 7)));
}

// The frame, not the SVG's own box, fills the target: a frame twice the drawing's width puts the
// rectangle in the left half only.
TEST(GeneratedEmf, StretchesTheFrameOntoTheTarget) {
    EmfLayout layout;
    layout.frame[2] = 19800;
    PictureHandlePtr picture;
    ASSERT_EQ(OpenBytes(MakeEmf(layout), picture), PictureResult::Ok);
    Target target;
    ASSERT_EQ(DrawInto(*picture, target, 64, 48), PictureResult::Ok);
    EXPECT_TRUE(IsRed(target.Seen(10, 7)));
    EXPECT_TRUE(IsBlack(target.Seen(54, 7)));
}

TEST(GeneratedEmf, DrawsNothingWithoutRecordsOrBounds) {
    struct Case {
        const char* name;
        EmfLayout layout;
    };
    Case cases[3];
    cases[0] = {"no drawing records", EmfLayout()};
    cases[0].layout.drawing.clear();
    cases[1] = {"bounds of zero width", EmfLayout()};
    cases[1].layout.bounds[2] = 0;
    cases[2] = {"bounds of zero height", EmfLayout()};
    cases[2].layout.bounds[3] = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureHandlePtr picture;
        ASSERT_EQ(OpenBytes(MakeEmf(c.layout), picture), PictureResult::Ok);
        Target target;
        ASSERT_EQ(DrawInto(*picture, target, 16, 16), PictureResult::Ok);
        EXPECT_EQ(target.NonBlack(), 0u);
    }
}

struct HostileCase {
    const char* name;    // what is wrong with it
    Bytes file;          // the metafile
    PictureResult want;  // what opening it must return
};

std::vector<HostileCase> HostileEmfs() {
    std::vector<HostileCase> cases;
    const Bytes good = MakeEmf();
    const std::size_t firstRecord = 88;  // the brush record, after the header
    auto withFrame = [](std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom) {
        EmfLayout layout;
        layout.frame[0] = left;
        layout.frame[1] = top;
        layout.frame[2] = right;
        layout.frame[3] = bottom;
        return MakeEmf(layout);
    };
    Bytes bytes = good;
    SetLe32(bytes, firstRecord + 4, 0);
    cases.push_back({"record size 0", bytes, PictureResult::Corrupt});
    bytes = good;
    SetLe32(bytes, firstRecord + 4, 4);
    cases.push_back({"record size below its own header", bytes, PictureResult::Corrupt});
    bytes = good;
    SetLe32(bytes, firstRecord + 4, 26);
    cases.push_back({"record size not a multiple of 4", bytes, PictureResult::Corrupt});
    bytes = good;
    SetLe32(bytes, firstRecord + 4, 0x7FFFFFF0);
    cases.push_back({"record size past the end", bytes, PictureResult::Corrupt});
    bytes = good;
    SetLe32(bytes, 48, static_cast<std::uint32_t>(bytes.size() + 4));
    cases.push_back({"nBytes beyond the file", bytes, PictureResult::Corrupt});
    bytes = good;
    bytes.resize(bytes.size() - 20);
    FinishEmf(bytes, 4);
    cases.push_back({"no EMR_EOF", bytes, PictureResult::Corrupt});
    bytes = good;
    SetLe32(bytes, 4, 84);
    cases.push_back({"header record under 88 bytes", bytes, PictureResult::Corrupt});
    bytes = good;
    bytes.resize(60);
    cases.push_back({"file cut inside the header", bytes, PictureResult::Corrupt});
    bytes = good;
    SetLe32(bytes, firstRecord, kEmrHeader);
    cases.push_back({"a second header", bytes, PictureResult::Corrupt});
    bytes = good;
    SetLe32(bytes, 60, 8);   // nDescription
    SetLe32(bytes, 64, 80);  // offDescription, running past the 88-byte header
    cases.push_back({"description outside the header", bytes, PictureResult::Corrupt});
    cases.push_back({"empty frame", withFrame(0, 0, 0, 9900), PictureResult::Corrupt});
    cases.push_back({"frame of no height", withFrame(0, 500, 9900, 500), PictureResult::Corrupt});
    cases.push_back({"inverted frame", withFrame(9900, 0, 0, 9900), PictureResult::Corrupt});
    cases.push_back({"absurd frame", withFrame(0, 0, 1 << 30, 9900), PictureResult::TooLarge});
    cases.push_back({"frame spanning the whole int32 range",
                     withFrame(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
                     PictureResult::TooLarge});
    // More records than any drawing has: the smallest record is 8 bytes, so 8 MiB of them.
    EmfLayout many;
    many.drawing.clear();
    many.body = {{kEmrSaveDc, {}}};
    many.repeat = std::size_t{1} << 20;
    cases.push_back({"a million records", MakeEmf(many), PictureResult::TooLarge});
    return cases;
}

TEST(HostileEmf, IsRefusedBeforeTheLibrarySeesIt) {
    for (const HostileCase& c : HostileEmfs()) {
        SCOPED_TRACE(c.name);
        PictureHandlePtr picture;
        EXPECT_EQ(OpenBytes(c.file, picture), c.want);
        EXPECT_EQ(picture, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Generated WMF: a placeable box of 0..1000 units at 1000 units per inch, a black rectangle over
// the whole box (so libwmf's drawn extent is the box) and a red one over its top half.

TEST(GeneratedWmf, DrawsUprightBottomUpInBlueGreenRedOrder) {
    PictureHandlePtr picture;
    ASSERT_EQ(OpenBytes(MakeWmf(), picture), PictureResult::Ok);
    EXPECT_STREQ(decode::PictureFormatName(picture->format), "wmf");
    EXPECT_EQ(picture->widthHimetric, 2540);
    EXPECT_EQ(picture->heightHimetric, 2540);
    Target target;
    ASSERT_EQ(DrawInto(*picture, target, 64, 48), PictureResult::Ok);
    EXPECT_TRUE(IsBlack(target.Seen(32, 43)));
    EXPECT_TRUE(IsRed(target.Seen(32, 7)));
    EXPECT_TRUE(IsRed(target.Seen(4, 7)));
    EXPECT_TRUE(IsRed(target.Seen(60, 7)));
}

// libwmf's gd device paints its image white before playing; what the file leaves untouched must
// read black, as on a zeroed bitmap. Red in the top-left quadrant and a red corner at the bottom
// right keep the drawn extent the whole box; the top-right quadrant is never drawn.
TEST(GeneratedWmf, LeavesUndrawnAreasBlack) {
    WmfLayout layout;
    layout.drawing = WmfRedBrush();
    layout.drawing.push_back(WmfRecord{kMetaRectangle, {500, 500, 0, 0}});
    layout.drawing.push_back(WmfRecord{kMetaRectangle, {1000, 1000, 900, 900}});
    PictureHandlePtr picture;
    ASSERT_EQ(OpenBytes(MakeWmf(layout), picture), PictureResult::Ok);
    Target target;
    ASSERT_EQ(DrawInto(*picture, target, 32, 32), PictureResult::Ok);
    EXPECT_TRUE(IsRed(target.Seen(8, 7)));
    EXPECT_TRUE(IsBlack(target.Seen(24, 7)));
    EXPECT_TRUE(IsBlack(target.Seen(8, 23)));
}

TEST(GeneratedWmf, SizeWithoutAPlaceableHeaderIsLibwmfsEstimate) {
    WmfLayout layout;
    layout.placeable = false;
    PictureHandlePtr picture;
    ASSERT_EQ(OpenBytes(MakeWmf(layout), picture), PictureResult::Ok);
    EXPECT_GT(picture->widthHimetric, 0);
    EXPECT_GT(picture->heightHimetric, 0);
    Target target;
    ASSERT_EQ(DrawInto(*picture, target, 16, 16), PictureResult::Ok);
    EXPECT_TRUE(IsRed(target.Seen(8, 3)));
    EXPECT_TRUE(IsBlack(target.Seen(8, 12)));
}

std::vector<HostileCase> HostileWmfs() {
    std::vector<HostileCase> cases;
    const Bytes good = MakeWmf();
    const std::size_t firstRecord = 22 + 18;
    auto withBox = [](std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                      std::uint16_t unitsPerInch) {
        WmfLayout layout;
        layout.box[0] = left;
        layout.box[1] = top;
        layout.box[2] = right;
        layout.box[3] = bottom;
        layout.unitsPerInch = unitsPerInch;
        return MakeWmf(layout);
    };
    auto withRecord = [](WmfRecord record) {
        WmfLayout layout;
        layout.body = {std::move(record)};
        layout.repeat = 1;
        return MakeWmf(layout);
    };
    Bytes bytes = good;
    SetLe32(bytes, firstRecord, 0);
    cases.push_back({"record size 0", bytes, PictureResult::Corrupt});
    bytes = good;
    SetLe32(bytes, firstRecord, 2);
    cases.push_back({"record size below its own header", bytes, PictureResult::Corrupt});
    // Within the header's largest-record field, so only the end of the file stops it.
    bytes = good;
    SetLe32(bytes, 22 + 12, static_cast<std::uint32_t>(bytes.size() / 2));
    SetLe32(bytes, firstRecord, static_cast<std::uint32_t>((bytes.size() - firstRecord) / 2 + 1));
    cases.push_back({"record size past the end", bytes, PictureResult::Corrupt});
    WmfLayout noEof;
    noEof.eof = false;
    cases.push_back({"no META_EOF", MakeWmf(noEof), PictureResult::Corrupt});
    bytes = good;
    SetLe32(bytes, 22 + 12, 0x7FFFFFFF);
    cases.push_back({"largest record beyond the file", bytes, PictureResult::Corrupt});
    bytes = good;
    SetLe32(bytes, 22 + 12, 2);
    cases.push_back({"a record over the header's largest", bytes, PictureResult::Corrupt});
    cases.push_back({"polygon counting more points than it holds",
                     withRecord(WmfRecord{kMetaPolygon, {40, 0, 0, 10, 10}}),
                     PictureResult::Corrupt});
    cases.push_back({"polypolygon counting more points than it holds",
                     withRecord(WmfRecord{kMetaPolyPolygon, {2, 3, 30, 0, 0, 10, 10, 0, 10}}),
                     PictureResult::Corrupt});
    cases.push_back({"polypolygon counting more polygons than it holds",
                     withRecord(WmfRecord{kMetaPolyPolygon, {500, 3}}), PictureResult::Corrupt});
    cases.push_back({"units per inch 0", withBox(0, 0, 1000, 1000, 0), PictureResult::Corrupt});
    cases.push_back({"empty box", withBox(0, 0, 0, 1000, 1000), PictureResult::Corrupt});
    cases.push_back({"inverted box", withBox(0, 1000, 1000, 0, 1000), PictureResult::Corrupt});
    cases.push_back(
        {"box under a HIMETRIC unit", withBox(0, 0, 1, 1, 65535), PictureResult::Corrupt});
    bytes = good;
    bytes.resize(12);
    cases.push_back({"cut inside the placeable header", bytes, PictureResult::Corrupt});
    bytes = good;
    bytes.resize(30);
    cases.push_back({"cut inside the standard header", bytes, PictureResult::Corrupt});
    bytes = good;
    SetLe16(bytes, 22 + 2, 10);
    cases.push_back({"placeable key before no standard header", bytes, PictureResult::Corrupt});
    WmfLayout many;
    many.body = {{kMetaSaveDc, {}}};
    many.repeat = std::size_t{1} << 20;
    cases.push_back({"a million records", MakeWmf(many), PictureResult::TooLarge});
    return cases;
}

TEST(HostileWmf, IsRefusedBeforeTheLibrarySeesIt) {
    for (const HostileCase& c : HostileWmfs()) {
        SCOPED_TRACE(c.name);
        PictureHandlePtr picture;
        EXPECT_EQ(OpenBytes(c.file, picture), c.want);
        EXPECT_EQ(picture, nullptr);
    }
}

// A polygon whose count fits its record is not refused by the array check.
TEST(HostileWmf, PolygonsThatFitTheirRecordsStillDraw) {
    WmfLayout layout;
    layout.body = {{kMetaPolygon, {3, 0, 0, 1000, 0, 500, 500}},
                   {kMetaPolyPolygon, {1, 3, 0, 0, 1000, 0, 500, 500}}};
    layout.repeat = 1;
    PictureHandlePtr picture;
    ASSERT_EQ(OpenBytes(MakeWmf(layout), picture), PictureResult::Ok);
    Target target;
    EXPECT_EQ(DrawInto(*picture, target, 16, 16), PictureResult::Ok);
}

}  // namespace

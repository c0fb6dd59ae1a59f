// Hostile files through the whole picture decoder (LoadPictureFromMemory, then RenderPicture):
// bombs that declare huge sizes over a few bytes, zero and negative sizes, HEIF files of huge
// grids and deep item graphs, metafiles cut at every byte, files built to take forever, hostile
// ICC profiles and Exif blocks, and JPEGs that hit libjpeg's fatal errors. Each must either fail or
// draw every pixel of its target, within a few seconds, and leave the process running. The ctest
// entry hostile.memory_limited runs these under an address-space limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "decode/formats/colour.h"
#include "decode/sandbox/sandbox.h"
#include "hostile_fixtures.h"
#include "support/heif_builders.h"
#include "support/metafile_builders.h"
#include "support/photo_writers.h"
#include "support/raster_builders.h"
#include "support/test_support.h"
#include "support/today_writers.h"

namespace {

using decode::PictureResult;
using hostile_test::AlarmGuard;
using hostile_test::Bytes;
using hostile_test::DrawTwice;
using hostile_test::TwiceDrawn;

// A case is fine when it fails, or when it draws every pixel of the target.
void ExpectFailsOrDrawsEverything(const TwiceDrawn& drawn) {
    if (drawn.open != PictureResult::Ok) {
        return;
    }
    EXPECT_EQ(drawn.render, drawn.second) << "the same picture drew differently twice";
    if (drawn.render == PictureResult::Ok) {
        EXPECT_EQ(drawn.unwritten, 0u) << "pixels left as they were";
    }
}

struct HostileCase {
    const char* name;
    std::function<Bytes()> make;  // built inside the test, so a slow builder is timed too
    PictureResult open;           // what opening gives
    // What drawing gives when that is checked; either way a drawing must be complete.
    std::optional<PictureResult> render = std::nullopt;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

std::string CaseName(const testing::TestParamInfo<HostileCase>& info) {
    return info.param.name;
}

// Builds the case and draws it twice at width × height within seconds (the alarm ends the
// process otherwise): opening gives what the case says, drawing too where it says, and a drawing
// is complete either way.
void ExpectOutcome(const HostileCase& c, unsigned seconds, int width = 16, int height = 16) {
    AlarmGuard guard(seconds);
    const TwiceDrawn drawn = DrawTwice(c.make(), width, height);
    EXPECT_EQ(drawn.open, c.open);
    if (c.render) {
        EXPECT_EQ(drawn.render, *c.render);
    }
    ExpectFailsOrDrawsEverything(drawn);
}

// ---------------------------------------------------------------------------------------------
// Bombs: a small file declaring 65535 × 65535 (or as much as the format's fields hold), and
// files of exactly the pixel budget (8192 × 8192) with almost no data, which are accepted and
// must cost no more than the budget allows.

std::vector<HostileCase> Bombs() {
    using namespace hostile_test;
    using namespace testing_support;
    return {
        {"BmpDeclares65535Squared",
         [] {
             Bytes bmp = MakeSolidBmp(1, 1, {});
             SetLe32(bmp, 18, 65535);
             SetLe32(bmp, 22, 65535);
             return bmp;
         },
         PictureResult::TooLarge},
        // gdk-pixbuf reads up to the pixel data's offset into one growing buffer.
        {"BmpPixelDataAt2GibPastTheFile",
         [] {
             Bytes bmp = MakeSolidBmp(1, 1, {});
             SetLe32(bmp, 10, 0xABAAAA2Au);
             return bmp;
         },
         PictureResult::Corrupt},
        {"PngDeclares65535Squared", [] { return MakePngDeclaring(65535, 65535, 0); },
         PictureResult::TooLarge},
        {"GifScreen65535Squared", [] { return MakeGifDeclaring(65535, 65535, 1, 1, 1); },
         PictureResult::TooLarge},
        // The screen is small; only the frame's own descriptor is huge.
        {"GifFrame65535Squared", [] { return MakeGifDeclaring(16, 16, 65535, 65535, 64); },
         PictureResult::Ok},
        {"JpegBaselineSof65535Squared", [] { return MakeFlatJpeg(65535, 65535); },
         PictureResult::TooLarge},
        {"JpegProgressiveSof65535Squared",
         [] { return MakeFlatProgressiveJpeg(65535, 65535, 2, false); }, PictureResult::TooLarge},
        {"IcoEntry65535Squared",
         [] {
             Bytes ico = SmallIco(1);
             SetLe32(ico, 22 + 4, 65535);
             SetLe32(ico, 22 + 8, 2 * 65535u);
             return ico;
         },
         PictureResult::TooLarge},
        // Metafiles are drawn at the target's size whatever they declare, so these open.
        {"EmfBounds65535SquaredAndFrameToMatch",
         [] {
             return MakeEmf({.bounds = {0, 0, 65535, 65535}, .frame = {0, 0, 6553500, 6553500}});
         },
         PictureResult::Ok},
        {"EmfFrameAtItsLimit",
         [] {
             return MakeEmf({.bounds = {0, 0, 99, 99}, .frame = {0, 0, 1 << 24, 1 << 24}});
         },
         PictureResult::Ok},
        {"WmfPlaceableBox65535UnitsAtOnePerInch",
         [] {
             return MakeWmf({.box = {-32768, -32768, 32767, 32767}, .unitsPerInch = 1});
         },
         PictureResult::Ok},
        {"BmpAtTheBudgetWithNoPixels",
         [] {
             Bytes bmp = MakeSolidBmp(1, 1, {});
             SetLe32(bmp, 18, 8192);
             SetLe32(bmp, 22, 8192);
             return bmp;
         },
         PictureResult::Ok},
        {"PngAtTheBudgetWithOneRow", [] { return MakePngDeclaring(8192, 8192, 1); },
         PictureResult::Ok},
        {"GifScreenAtTheBudget", [] { return MakeGifDeclaring(8192, 8192, 8, 8, 64); },
         PictureResult::Ok},
        {"JpegBaselineAtTheBudgetWithNoData",
         [] {
             Bytes jpeg = MakeFlatJpeg(8, 8);
             Bytes big = MakeFlatJpeg(8192, 8192);
             big.resize(jpeg.size() - 2);  // keep the headers, drop the scan's data
             big.insert(big.end(), {0xFF, 0xD9});
             return big;
         },
         PictureResult::Ok},
        {"JpegProgressiveAtTheBudgetWithEmptyScans",
         [] { return MakeFlatProgressiveJpeg(8192, 8192, 64, false); }, PictureResult::Ok},
        // Coefficient buffers of 3 × 2 bytes per pixel: 384 MiB at the budget is refused before
        // libjpeg allocates it; a 24-megapixel one (144 MiB) is drawn.
        {"JpegProgressiveColourAtTheBudget",
         [] { return MakeFlatProgressiveColourJpeg(8192, 8192); }, PictureResult::Ok,
         PictureResult::TooLarge},
        {"JpegProgressiveColour24Megapixels",
         [] { return MakeFlatProgressiveColourJpeg(6000, 4000); }, PictureResult::Ok,
         PictureResult::Ok},
        {"WebpLosslessDeclares16384Squared",
         [] { return photo_test::MakeWebpDeclaring(16384, 16384); }, PictureResult::TooLarge},
        {"WebpAnimationCanvas16384Squared",
         [] {
             return photo_test::WriteAnimatedWebp(16384, 16384, {{photo_test::Samples(1, 1, 3)}});
         },
         PictureResult::TooLarge},
        // Codes of a single symbol cost no bits: a few bytes fill the whole budget.
        {"WebpLosslessAtTheBudgetFromAFewBytes",
         [] { return photo_test::MakeWebpDeclaring(8192, 8192); }, PictureResult::Ok,
         PictureResult::Ok},
        {"WebpAnimationCanvasAtTheBudget",
         [] { return photo_test::WriteAnimatedWebp(8192, 8192, {{photo_test::Samples(1, 1, 3)}}); },
         PictureResult::Ok, PictureResult::Ok},
        {"TiffDeclares65535Squared", [] { return photo_test::MakeTiffDeclaring(65535, 65535); },
         PictureResult::TooLarge},
        {"TiffAtTheBudgetWithOnePixelOfData",
         [] { return photo_test::MakeTiffDeclaring(8192, 8192); }, PictureResult::Ok,
         PictureResult::Corrupt},
        {"JxlDeclares2To30Squared", [] { return photo_test::MakeJxlDeclaring(1u << 30, 1u << 30); },
         PictureResult::TooLarge},
        {"JxlAtTheBudgetWithNoFrame", [] { return photo_test::MakeJxlDeclaring(8192, 8192); },
         PictureResult::Ok, PictureResult::Corrupt},
    };
}

class HostileBombs : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileBombs, AreRefusedAtTheHeaderOrDrawnInFull) {
    ExpectOutcome(GetParam(), 10, 64, 64);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostileBombs, testing::ValuesIn(Bombs()), CaseName);

// ---------------------------------------------------------------------------------------------
// Zero and negative sizes in every field that holds one. None may draw less than its target;
// most are refused.

std::vector<HostileCase> EmptySizes() {
    using namespace hostile_test;
    using namespace testing_support;
    auto bmp = [](std::uint32_t width, std::uint32_t height) {
        return [width, height] {
            Bytes bytes = MakeSolidBmp(2, 2, {10, 20, 30});
            SetLe32(bytes, 18, width);
            SetLe32(bytes, 22, height);
            return bytes;
        };
    };
    auto icoDib = [](std::uint32_t width, std::uint32_t doubledHeight) {
        return [width, doubledHeight] {
            Bytes ico = SmallIco(2);
            SetLe32(ico, 22 + 4, width);
            SetLe32(ico, 22 + 8, doubledHeight);
            return ico;
        };
    };
    const std::uint32_t minusTwo = 0xFFFFFFFEu;
    return {
        {"BmpZeroWidth", bmp(0, 2), PictureResult::Corrupt},
        {"BmpZeroHeight", bmp(2, 0), PictureResult::Corrupt},
        {"BmpNegativeWidth", bmp(minusTwo, 2), PictureResult::Corrupt},
        // A negative height is a top-down BMP, which is legitimate.
        {"BmpNegativeHeight", bmp(2, minusTwo), PictureResult::Ok},
        {"BmpMostNegativeHeight", bmp(2, 0x80000000u), PictureResult::Corrupt},
        {"PngZeroWidth", [] { return MakePngDeclaring(0, 4, 4); }, PictureResult::Corrupt},
        {"PngZeroHeight", [] { return MakePngDeclaring(4, 0, 0); }, PictureResult::Corrupt},
        {"PngWidthAbove31Bits", [] { return MakePngDeclaring(0x80000001u, 1, 0); },
         PictureResult::Corrupt},
        {"GifZeroScreen", [] { return MakeGifDeclaring(0, 0, 2, 2, 4); }, PictureResult::Corrupt},
        // An empty first frame leaves the screen black; that is still a picture.
        {"GifZeroFrame", [] { return MakeGifDeclaring(4, 4, 0, 0, 0); }, PictureResult::Ok},
        {"GifFrameOfZeroWidth", [] { return MakeGifDeclaring(4, 4, 0, 4, 4); }, PictureResult::Ok},
        {"JpegZeroWidth", [] { return MakeFlatJpeg(0, 8); }, PictureResult::Corrupt},
        {"JpegZeroHeight", [] { return MakeFlatJpeg(8, 0); }, PictureResult::Corrupt},
        {"IcoZeroWidth", icoDib(0, 4), PictureResult::Corrupt},
        {"IcoZeroHeight", icoDib(2, 0), PictureResult::Corrupt},
        {"IcoHeightOfOneRowAndNoMask", icoDib(2, 1), PictureResult::Corrupt},
        {"IcoNegativeWidth", icoDib(minusTwo, 4), PictureResult::Corrupt},
        {"IcoNegativeHeight", icoDib(2, 0xFFFFFFFCu), PictureResult::Corrupt},
        {"IcoNoEntries",
         [] {
             Bytes ico = SmallIco(2);
             SetLe16(ico, 4, 0);
             return ico;
         },
         PictureResult::Corrupt},
        {"EmfZeroFrame",
         [] {
             return MakeEmf({.bounds = {0, 0, 99, 99}, .frame = {0, 0, 0, 0}});
         },
         PictureResult::Corrupt},
        {"EmfNegativeFrame",
         [] {
             return MakeEmf({.bounds = {0, 0, 99, 99}, .frame = {0, 0, -9900, -9900}});
         },
         PictureResult::Corrupt},
        // Bounds that enclose nothing draw nothing: black, but every pixel written.
        {"EmfZeroBounds",
         [] {
             return MakeEmf({.bounds = {0, 0, 0, 0}, .frame = {0, 0, 9900, 9900}});
         },
         PictureResult::Ok},
        {"EmfNegativeBounds",
         [] {
             return MakeEmf({.bounds = {0, 0, -99, -99}, .frame = {0, 0, 9900, 9900}});
         },
         PictureResult::Ok},
        {"EmfNoReferenceDevice",
         [] {
             Bytes emf = MakeEmf();
             for (std::size_t offset = 72; offset < 88; offset += 4) {
                 SetLe32(emf, offset, 0);
             }
             return emf;
         },
         PictureResult::Ok},
        {"WmfZeroBox",
         [] {
             return MakeWmf({.box = {0, 0, 0, 0}, .unitsPerInch = 1000});
         },
         PictureResult::Corrupt},
        {"WmfNegativeBox",
         [] {
             return MakeWmf({.box = {0, 0, -1000, -1000}, .unitsPerInch = 1000});
         },
         PictureResult::Corrupt},
        {"WmfNoUnitsPerInch",
         [] {
             return MakeWmf({.box = {0, 0, 1000, 1000}, .unitsPerInch = 0});
         },
         PictureResult::Corrupt},
        // libwmf divides by a pattern brush's width (SIGFPE) and allocates by its size.
        {"WmfPatternBrushOfWidthZero",
         [] {
             return MakeWmf({.body = {{kMetaDibCreatePatternBrush,
                                       {3, 0, 40, 0, 0, 0, 8, 0, 1, 1,      0,      0, 0,
                                        0, 0, 0,  0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0, 0}},
                                      {kMetaSelectObject, {1}},
                                      {kMetaRectangle, {1000, 1000, 0, 0}}},
                             .repeat = 1});
         },
         PictureResult::Corrupt},
        {"WmfZeroWindow",
         [] {
             return MakeWmf({.body = {{kMetaSetWindowExt, {0, 0}}}, .repeat = 1});
         },
         PictureResult::Ok},
    };
}

class HostileSizes : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileSizes, AreRefusedOrDrawnInFull) {
    ExpectOutcome(GetParam(), 10);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostileSizes, testing::ValuesIn(EmptySizes()), CaseName);

// ---------------------------------------------------------------------------------------------
// HEIF files (AVIF and HEIC) built box by box around one coded 64 × 64 tile: sizes declared far
// beyond their coded data, grids of many tiles, one tile named over and over, and chains and
// cycles of derived items. Each is refused at its header or by its library, or drawn in full,
// within seconds and the worker's memory.

// One expectation per format: the two libraries support different item kinds.
struct HeifCase {
    const char* name;
    std::function<Bytes(const std::string& brand)> make;
    PictureResult avifOpen;
    PictureResult heicOpen;
    // What drawing gives when that is checked; either way a drawing must be complete.
    std::optional<PictureResult> avifRender = std::nullopt;
    std::optional<PictureResult> heicRender = std::nullopt;
};

using testing_support::Grid;
using testing_support::HeifItem;
using testing_support::TileDeclaring;
using testing_support::TiledGrid;

std::vector<HeifCase> HeifFiles() {
    using testing_support::DerivationChain;
    using testing_support::MakeHeif;
    constexpr PictureResult kOk = PictureResult::Ok;
    constexpr PictureResult kCorrupt = PictureResult::Corrupt;
    constexpr PictureResult kTooLarge = PictureResult::TooLarge;
    return {
        {"OneTile",
         [](const std::string& b) { return MakeHeif(b, {testing_support::TileItem(b)}); }, kOk, kOk,
         kOk, kOk},
        // libavif refuses sizes beyond 16384² itself, as damaged.
        {"TileDeclaring65535Squared",
         [](const std::string& b) { return MakeHeif(b, {TileDeclaring(b, 65535, 65535)}); },
         kCorrupt, kTooLarge},
        {"TileDeclaring16384Squared",
         [](const std::string& b) { return MakeHeif(b, {TileDeclaring(b, 16384, 16384)}); },
         kTooLarge, kTooLarge},
        // Exactly the pixel budget over 64 × 64 of coded data: dav1d decodes a frame of the
        // declared size; libheif the tile's own.
        {"TileDeclaringTheBudget",
         [](const std::string& b) { return MakeHeif(b, {TileDeclaring(b, 8192, 8192)}); }, kOk, kOk,
         kOk, kOk},
        {"TileDeclaringNothing",
         [](const std::string& b) { return MakeHeif(b, {TileDeclaring(b, 0, 0)}); }, kCorrupt,
         kCorrupt},
        {"GridDeclaring65535SquaredOverOneTile",
         [](const std::string& b) {
             return MakeHeif(b, {Grid(1, 1, 65535, 65535, {2}), testing_support::TileItem(b)});
         },
         kCorrupt, kTooLarge},
        {"GridOfOneTileDeclaringTheBudget",
         [](const std::string& b) {
             return MakeHeif(b, {Grid(1, 1, 8192, 8192, {2}), testing_support::TileItem(b)});
         },
         kOk, kOk},
        // At the item limit, drawn; beyond it, refused before the library sees the file.
        {"GridOf32By32Tiles", [](const std::string& b) { return TiledGrid(b, 32); }, kOk, kOk, kOk,
         kOk},
        {"GridOf33By33Tiles", [](const std::string& b) { return TiledGrid(b, 33); }, kTooLarge,
         kTooLarge},
        {"GridOf255By255Tiles", [](const std::string& b) { return TiledGrid(b, 255); }, kTooLarge,
         kTooLarge},
        // One tile named for every place of a grid: libavif wants an item per tile; libheif
        // decodes it again for each.
        {"OneTileNamed1024Times", [](const std::string& b) { return TiledGrid(b, 32, 1024); },
         kCorrupt, kOk, std::nullopt, kOk},
        {"OneTileNamed60000Times", [](const std::string& b) { return TiledGrid(b, 255, 60000); },
         kTooLarge, kTooLarge},
        // libavif derives no grid from a grid and has no identity items.
        {"ChainOf1000Grids", [](const std::string& b) { return DerivationChain(b, "grid", 1000); },
         kCorrupt, kOk, std::nullopt, kOk},
        {"ChainOf1000IdentityItems",
         [](const std::string& b) { return DerivationChain(b, "iden", 1000); }, kCorrupt, kOk,
         std::nullopt, kOk},
        {"ChainOf5000Grids", [](const std::string& b) { return DerivationChain(b, "grid", 5000); },
         kTooLarge, kTooLarge},
        {"GridDerivedFromItself",
         [](const std::string& b) { return MakeHeif(b, {Grid(1, 1, 64, 64, {1})}); }, kCorrupt, kOk,
         std::nullopt, kCorrupt},
        {"TwoIdentityItemsDerivedFromEachOther",
         [](const std::string& b) {
             return MakeHeif(b, {HeifItem{"iden", {}, {testing_support::IspeBox(64, 64)}, {2}},
                                 HeifItem{"iden", {}, {testing_support::IspeBox(64, 64)}, {1}}});
         },
         kCorrupt, kOk, std::nullopt, kCorrupt},
    };
}

// Each case once per brand.
struct HeifFileCase {
    HeifCase file;
    std::string brand;  // "avif" or "heic"
};

void PrintTo(const HeifFileCase& c, std::ostream* out) {
    *out << c.brand << " " << c.file.name;
}

std::vector<HeifFileCase> HeifFileCases() {
    std::vector<HeifFileCase> cases;
    for (const HeifCase& file : HeifFiles()) {
        cases.push_back({file, "avif"});
        cases.push_back({file, "heic"});
    }
    return cases;
}

class HostileHeif : public testing::TestWithParam<HeifFileCase> {};

TEST_P(HostileHeif, AreRefusedOrDrawnInFullWithinSeconds) {
    const HeifFileCase& c = GetParam();
    const bool avif = c.brand == "avif";
    AlarmGuard guard(30);
    // At a texture's size.
    const TwiceDrawn drawn = DrawTwice(c.file.make(c.brand), 1024, 1024);
    EXPECT_EQ(drawn.open, avif ? c.file.avifOpen : c.file.heicOpen);
    const std::optional<PictureResult> render = avif ? c.file.avifRender : c.file.heicRender;
    if (render) {
        EXPECT_EQ(drawn.render, *render);
    }
    ExpectFailsOrDrawsEverything(drawn);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileHeif, testing::ValuesIn(HeifFileCases()),
                         [](const testing::TestParamInfo<HeifFileCase>& param) {
                             return param.param.brand + param.param.file.name;
                         });

// ---------------------------------------------------------------------------------------------
// Metafiles cut at every byte: the record walk must stop at the end of what is there, and
// whatever opens must draw its whole target. (The raster formats' prefixes are covered with
// their own fixtures in the picture tests.)

TEST(HostileTruncation, EveryPrefixOfAMetafileFailsOrDrawsInFull) {
    const std::pair<const char*, Bytes> files[] = {
        {"EMF", testing_support::MakeEmf()},
        {"WMF", testing_support::MakeWmf()},
        {"WMF without the placeable header",
         [] {
             Bytes wmf = testing_support::MakeWmf();
             return Bytes(wmf.begin() + 22, wmf.end());
         }()},
    };
    for (const auto& [name, whole] : files) {
        SCOPED_TRACE(name);
        AlarmGuard guard(60);
        ASSERT_EQ(DrawTwice(whole).render, PictureResult::Ok);
        for (std::size_t keep = 0; keep < whole.size(); ++keep) {
            SCOPED_TRACE(keep);
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
            ExpectFailsOrDrawsEverything(DrawTwice(cut));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Files built to take forever. Each must end within a few seconds (the alarm ends the process
// otherwise), with a failure or a full drawing.

std::vector<HostileCase> SlowFiles() {
    using namespace hostile_test;
    using namespace testing_support;
    constexpr std::size_t kMillion = 1000000;
    // At 1024 × 1024 a metafile may have 2^25 / 2048 = 16384 records; these are just inside.
    constexpr std::size_t kPairsWithin = 8000;
    const std::vector<EmfRecord> emfLine = {{kEmrMoveToEx, {0, 0}}, {kEmrLineTo, {99, 99}}};
    const std::vector<WmfRecord> wmfLine = {{kMetaMoveTo, {0, 0}}, {kMetaLineTo, {1000, 1000}}};
    auto emf = [](std::vector<EmfRecord> body, std::size_t repeat) {
        return [=] { return MakeEmf({.body = body, .repeat = repeat}); };
    };
    auto wmf = [](std::vector<WmfRecord> body, std::size_t repeat) {
        return [=] { return MakeWmf({.body = body, .repeat = repeat}); };
    };
    return {
        {"JpegTwentyThousandScans", [] { return MakeFlatProgressiveJpeg(256, 256, 20000, true); },
         PictureResult::Ok, PictureResult::Corrupt},
        {"JpegTwentyThousandEmptyScansAtTheBudget",
         [] { return MakeFlatProgressiveJpeg(8192, 8192, 20000, false); }, PictureResult::Ok,
         PictureResult::Corrupt},
        {"JpegSixteenEmptyScansAtTheBudget",
         [] { return MakeFlatProgressiveJpeg(8192, 8192, 16, false); }, PictureResult::Ok,
         PictureResult::Ok},
        // librsvg flattens curves into segments by their transformed size.
        {"EmfWorldTransformWithAHugeShear",
         emf({{kEmrSetWorldTransform, {0x3F800000u, 0x5E000000u, 0, 0x3F800000u, 0, 0}},
              {kEmrEllipse, {10, 10, 40, 40}}},
             1),
         PictureResult::Corrupt},
        {"GifFiveThousandFrames", [] { return MakeGifDeclaring(64, 64, 64, 64, 64 * 64, 5000); },
         PictureResult::Ok, PictureResult::Ok},
        // Refused by the record walk when opened.
        {"EmfTwoMillionRecords", emf({{kEmrSaveDc, {}}}, 2 * kMillion), PictureResult::TooLarge},
        {"EmfHalfAMillionLines", emf(emfLine, kMillion / 2 - 8), PictureResult::TooLarge},
        {"WmfTwoMillionRecords", wmf({{kMetaSetBkColor, {0, 0}}}, 2 * kMillion),
         PictureResult::TooLarge},
        // Opened, and refused for the drawing they would cost at this size.
        {"EmfThirtyTwoThousandLines", emf(emfLine, 32760), PictureResult::Ok,
         PictureResult::TooLarge},
        {"WmfHalfAMillionLines", wmf(wmfLine, kMillion / 2 - 8), PictureResult::Ok,
         PictureResult::TooLarge},
        // The most that is drawn at this size.
        {"EmfLinesWithinTheDrawingLimit", emf(emfLine, kPairsWithin), PictureResult::Ok,
         PictureResult::Ok},
        {"EmfSaveRestoreWithinTheDrawingLimit",
         emf({{kEmrSaveDc, {}}, {kEmrRestoreDc, {0xFFFFFFFFu}}}, kPairsWithin), PictureResult::Ok,
         PictureResult::Ok},
        // Drawn ten times the picture's size, where libwmf stamps a 10-pixel brush at every
        // pixel of every line: the play is abandoned at its deadline.
        {"WmfLinesWithinTheDrawingLimit", wmf(wmfLine, kPairsWithin), PictureResult::Ok},
        // One pen as wide as the picture, then lines with it.
        {"EmfFatPenLines",
         emf({{kEmrCreatePen, {2, 0, 5000, 0, 0x000000FF}},
              {kEmrSelectObject, {2}},
              {kEmrMoveToEx, {0, 0}},
              {kEmrLineTo, {99, 99}}},
             kPairsWithin / 2),
         PictureResult::Ok},
        {"WmfFatPenLines",
         wmf({{kMetaCreatePenIndirect, {0, 1000, 0, 0x00FF, 0x0000}},
              {kMetaSelectObject, {1}},
              {kMetaMoveTo, {0, 0}},
              {kMetaLineTo, {1000, 1000}}},
             kPairsWithin / 2),
         PictureResult::Ok},
        {"WmfSaveRestoreWithinTheDrawingLimit",
         wmf({{kMetaSaveDc, {}}, {kMetaRestoreDc, {0xFFFF}}}, kPairsWithin), PictureResult::Ok,
         PictureResult::Ok},
    };
}

class HostileTime : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileTime, EndsWithinSecondsFailedOrDrawnInFull) {
    // Each case takes at most a few seconds here; the allowance leaves room for a loaded CI
    // machine. Before the limits, several took minutes. Drawn at a texture's size, where drawing
    // each record costs the most.
    ExpectOutcome(GetParam(), 30, 1024, 1024);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileTime, testing::ValuesIn(SlowFiles()), CaseName);

// SVG built to cost: expanding entities, sizes past any use, nesting past libxml2's depth,
// filters over enormous regions or of endless octaves, references multiplying themselves,
// elements by the million. librsvg refuses some when it parses them; the others cost their
// worker no more than its bounds.
std::vector<HostileCase> SvgFiles() {
    constexpr const char* kRoot =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' ";
    const auto svg = [kRoot](std::string attributes, std::string content) {
        return [=] {
            const std::string text = kRoot + attributes + ">" + content + "</svg>";
            return Bytes(text.begin(), text.end());
        };
    };
    const auto repeated = [](const std::string& part, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += part;
        }
        return text;
    };
    // Ten entities, each ten of the one before: 10^9 times a ten-letter word.
    std::string entities = "<!ENTITY l0 'lollollollollollollollollollol'>";
    for (int level = 1; level < 10; ++level) {
        entities += "<!ENTITY l" + std::to_string(level) + " '" +
                    repeated("&l" + std::to_string(level - 1) + ";", 10) + "'>";
    }
    // Nine groups, each using the one before ten times: 10^9 rectangles.
    std::string uses = "<g id='u0'><rect width='1' height='1'/></g>";
    for (int level = 1; level < 10; ++level) {
        uses += "<g id='u" + std::to_string(level) + "'>" +
                repeated("<use xlink:href='#u" + std::to_string(level - 1) + "'/>", 10) + "</g>";
    }
    const std::string red = "<rect width='64' height='48' fill='red'";
    return {
        {"SvgBillionLaughs",
         [=] {
             const std::string text = "<?xml version='1.0'?><!DOCTYPE svg [" + entities + "]>" +
                                      kRoot +
                                      "width='64' height='48'><text y='20'>&l9;</text></svg>";
             return Bytes(text.begin(), text.end());
         },
         PictureResult::Corrupt},
        {"SvgDeclaresAThousandMillionPixels",
         svg("width='1e9' height='1e9'", "<rect width='10' height='10' fill='red'/>"),
         PictureResult::TooLarge},
        // 160 m across, just inside the largest side: drawn at the target's size only.
        {"SvgDeclaresSixHundredThousandPixels",
         svg("width='600000' height='600000'", "<circle cx='3e5' cy='3e5' r='3e5' fill='red'/>"),
         PictureResult::Ok, PictureResult::Ok},
        {"SvgNestedAHundredThousandDeep",
         svg("width='64' height='48'",
             repeated("<g>", 100000) + "<rect width='9' height='9'/>" + repeated("</g>", 100000)),
         PictureResult::Corrupt},
        {"SvgBlurOverTenMillionPixelsAcross",
         svg("width='64' height='48'",
             "<filter id='f' filterUnits='userSpaceOnUse' x='-1e7' y='-1e7' width='2e7' "
             "height='2e7'><feGaussianBlur stdDeviation='1e6'/></filter>" +
                 red + " filter='url(#f)'/>"),
         PictureResult::Ok, PictureResult::Ok},
        // Seconds at this size: drawn, or lost to the worker's processor time.
        {"SvgDilatedByAMillion",
         svg("width='64' height='48'",
             "<filter id='f'><feMorphology operator='dilate' radius='1e6'/></filter>" + red +
                 " filter='url(#f)'/>"),
         PictureResult::Ok},
        // Spins until the worker's processor time is spent.
        {"SvgTurbulenceOfAThousandMillionOctaves",
         svg("width='64' height='48'",
             "<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='64' height='48'>"
             "<feTurbulence baseFrequency='0.05' numOctaves='1000000000'/></filter>" +
                 red + " filter='url(#f)'/>"),
         PictureResult::Ok, PictureResult::Lost},
        {"SvgUsesMultiplyingToAThousandMillion",
         svg("width='64' height='48'", "<defs>" + uses + "</defs><use xlink:href='#u9'/>"),
         PictureResult::Ok},
        {"SvgUsingItself", svg("width='64' height='48'", "<g id='a'><use xlink:href='#a'/></g>"),
         PictureResult::Ok, PictureResult::Ok},
        // 28 MB of rectangles: the parse outgrows the worker's address space (which the
        // sanitizers' build leaves unbounded: there it parses, and draws in full).
        {"SvgAMillionElements",
         svg("width='64' height='48'", repeated("<rect width='1' height='1'/>", 1000000)),
         decode::kSanitizedBuild ? PictureResult::Ok : PictureResult::Lost},
        {"SvgTextAtTenMillionPixels",
         svg("width='64' height='48'",
             "<text y='20' font-size='1e7'>" + repeated("W", 100000) + "</text>"),
         PictureResult::Ok, PictureResult::Ok},
        {"SvgPatternTilesOfATenThousandth",
         svg("width='64' height='48'",
             "<pattern id='p' width='1e-4' height='1e-4' patternUnits='userSpaceOnUse'>"
             "<rect width='5e-5' height='5e-5' fill='red'/></pattern>"
             "<rect width='64' height='48' fill='url(#p)'/>"),
         PictureResult::Ok, PictureResult::Ok},
    };
}

INSTANTIATE_TEST_SUITE_P(Svg, HostileTime, testing::ValuesIn(SvgFiles()), CaseName);

// Files on which a decoding library crashes, aborts, allocates gigabytes or never returns, and
// which no check of ours keeps from it (the fuzzers found them; fuzz/contained/ keeps them):
// only the worker contains them. Each costs no more than its own picture, within the worker's
// bounds, and the next picture still draws.
TEST(Contained, LibraryCrashesAndHangsCostOnlyTheirOwnPicture) {
    decode::WorkerLimits limits = decode::DefaultWorkerLimits();
    limits.cpuSeconds = 2;
    decode::SetWorkerLimitsForTesting(limits);
    const std::vector<std::string> files =
        testing_support::FilesBelow(testing_support::SourceDir() + "/fuzz/contained");
    ASSERT_FALSE(files.empty());
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        AlarmGuard guard(60);
        const std::string file = testing_support::ReadFileBytes(path);
        ExpectFailsOrDrawsEverything(DrawTwice(Bytes(file.begin(), file.end()), 1024, 1024));
        EXPECT_EQ(DrawTwice(testing_support::MakeSolidBmp(4, 4, {1, 2, 3})).render,
                  PictureResult::Ok);
    }
    decode::SetWorkerLimitsForTesting(decode::DefaultWorkerLimits());
}

// ---------------------------------------------------------------------------------------------
// What photos carry besides their pixels: ICC profiles that are huge, declare far more than they
// hold or are split wrongly, and Exif blocks built to be walked for long. Each picture is drawn
// in full (as if it had no profile or tag where they cannot be used) or refused, within seconds.

// A 16 × 16 photo of a gradient.
photo_test::Samples SmallPhoto() {
    photo_test::Samples samples(16, 16, 3);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            samples.Fill(
                x, y, x + 1, y + 1,
                {static_cast<std::uint16_t>(x * 16), static_cast<std::uint16_t>(y * 16), 90});
        }
    }
    return samples;
}

Bytes JpegWithProfile(const Bytes& profile) {
    photo_test::JpegOptions options;
    options.icc = profile;
    return photo_test::WriteJpeg(SmallPhoto(), options);
}

Bytes PngWithProfile(const Bytes& profile) {
    photo_test::PngOptions options;
    options.icc = profile;
    return photo_test::WritePng(SmallPhoto(), options);
}

// An Exif block of count entries (other tags), the orientation last, declaring declared entries.
Bytes LongExif(std::uint16_t declared, int count) {
    photo_test::ExifOptions options;
    options.tagsBefore = count;
    options.value = 6;
    options.declaredEntries = declared;
    return photo_test::MakeExif(options);
}

std::vector<HostileCase> HostileMetadata() {
    using photo_test::WithJpegSegments;
    using photo_test::WithPngChunks;
    const auto app1 = [](const Bytes& exif) {
        Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
        payload.insert(payload.end(), exif.begin(), exif.end());
        return payload;
    };
    return {
        {"JpegProfileOverTheLimit",
         [] {
             return JpegWithProfile(
                 photo_test::PaddedProfile(decode::kMaxColourProfileBytes + 4096));
         },
         PictureResult::Ok, PictureResult::Ok},
        {"JpegProfileDeclaringFourGibibytes",
         [] {
             return JpegWithProfile(photo_test::IccHeader(0xFFFFFFFFu, photo_test::kRgbSpace,
                                                          photo_test::kDisplayClass, {}, 0));
         },
         PictureResult::Ok, PictureResult::Ok},
        {"JpegProfileTableOf99Megabytes",
         [] { return JpegWithProfile(photo_test::TableBombProfile()); }, PictureResult::Ok,
         PictureResult::Ok},
        // Chunk 1 of 2 twice, and chunk 3 of 2: libjpeg refuses to assemble them.
        {"JpegProfileChunksNumberedWrongly",
         [] {
             Bytes chunk = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 2};
             const Bytes profile = photo_test::WideGamutProfile();
             chunk.insert(chunk.end(), profile.begin(), profile.end());
             Bytes third = chunk;
             third[12] = 3;
             return WithJpegSegments(photo_test::WriteJpeg(SmallPhoto()), 0xE2,
                                     {chunk, chunk, third});
         },
         PictureResult::Ok, PictureResult::Ok},
        // More chunks than a profile may have (255), each claiming to be the first.
        {"JpegHundredsOfFullProfileChunks",
         [] {
             Bytes chunk = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 255};
             chunk.resize(65533, 0x41);
             return WithJpegSegments(photo_test::WriteJpeg(SmallPhoto()), 0xE2,
                                     std::vector<Bytes>(300, chunk));
         },
         PictureResult::Ok, PictureResult::Ok},
        {"JpegExifDeclaring65535Entries",
         [&app1] {
             return WithJpegSegments(photo_test::WriteJpeg(SmallPhoto()), 0xE1,
                                     {app1(LongExif(65535, 5000))});
         },
         PictureResult::Ok, PictureResult::Ok},
        {"JpegTwoHundredFullExifSegments",
         [&app1] {
             Bytes exif = app1(LongExif(65535, 5000));
             exif.resize(65533, 0);
             return WithJpegSegments(photo_test::WriteJpeg(SmallPhoto()), 0xE1,
                                     std::vector<Bytes>(200, exif));
         },
         PictureResult::Ok, PictureResult::Ok},
        {"PngProfileOverTheLimit",
         [] {
             return PngWithProfile(
                 photo_test::PaddedProfile(decode::kMaxColourProfileBytes + 4096));
         },
         PictureResult::Ok, PictureResult::Ok},
        // 64 MiB of zeros behind a header that says so, in 64 KB of iCCP.
        {"PngProfileInflatingTo64Mebibytes",
         [] {
             return WithPngChunks(
                 photo_test::WritePng(SmallPhoto()), "iCCP",
                 {photo_test::IccpChunkData(photo_test::PaddedProfile(std::size_t{64} << 20))});
         },
         PictureResult::Ok, PictureResult::Ok},
        {"PngProfileTableOf99Megabytes",
         [] { return PngWithProfile(photo_test::TableBombProfile()); }, PictureResult::Ok,
         PictureResult::Ok},
        {"PngThousandsOfExifChunks",
         [] {
             return WithPngChunks(photo_test::WritePng(SmallPhoto()), "eXIf",
                                  std::vector<Bytes>(5000, photo_test::OrientationExif(6)));
         },
         PictureResult::Ok, PictureResult::Ok},
        {"PngExifDeclaring65535Entries",
         [] {
             return WithPngChunks(photo_test::WritePng(SmallPhoto()), "eXIf",
                                  {LongExif(65535, 5000)});
         },
         PictureResult::Ok, PictureResult::Ok},
    };
}

class HostileMetadataCases : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileMetadataCases, AreIgnoredOrRefusedWithinSeconds) {
    ExpectOutcome(GetParam(), 20, 64, 64);
}

INSTANTIATE_TEST_SUITE_P(Photos, HostileMetadataCases, testing::ValuesIn(HostileMetadata()),
                         CaseName);

// ---------------------------------------------------------------------------------------------
// libjpeg's fatal errors, at the header and during the decode. Its default handler prints and
// ends the process; ours must turn each into a failed result, and the process carries on.

// The small JPEG with the byte at the offset of marker + field replaced.
Bytes PatchedJpeg(std::uint8_t marker, std::size_t field, std::uint8_t value) {
    Bytes jpeg = testing_support::MakeFlatJpeg(16, 16);
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) {
            jpeg[i + field] = value;
            return jpeg;
        }
    }
    ADD_FAILURE() << "no marker " << int{marker};
    return jpeg;
}

TEST(HostileJpeg, FatalErrorsFailTheLoadAndTheProcessCarriesOn) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Bytes good = testing_support::MakeFlatJpeg(16, 16);
    Bytes sosFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 0x01,
                      0x01, 0x00, 0x00, 0x3F, 0x00, 0xFF, 0xD9};
    const Case cases[] = {
        // SOF: length, precision, height, width, components, id, sampling, table.
        {"twelve-bit precision", PatchedJpeg(0xC0, 4, 12)},
        {"no components", PatchedJpeg(0xC0, 9, 0)},
        {"frame length too short", PatchedJpeg(0xC0, 3, 5)},
        {"sampling factor 0", PatchedJpeg(0xC0, 11, 0x00)},
        {"sampling factor 5", PatchedJpeg(0xC0, 11, 0x55)},
        {"missing quantisation table", PatchedJpeg(0xC0, 12, 3)},
        {"quantisation table index 5", PatchedJpeg(0xDB, 4, 5)},
        {"Huffman table index 7", PatchedJpeg(0xC4, 4, 0x07)},
        {"Huffman code counts overflowing", PatchedJpeg(0xC4, 5, 0xFF)},
        // SOS: length, count, component id, tables, Ss, Se, Ah/Al.
        {"scan names a missing Huffman table", PatchedJpeg(0xDA, 6, 0x33)},
        {"scan names a missing component", PatchedJpeg(0xDA, 5, 9)},
        {"scan with no components", PatchedJpeg(0xDA, 4, 0)},
        {"scan before the frame", sosFirst},
        {"unknown frame type", PatchedJpeg(0xC0, 1, 0xC3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmGuard guard(10);
        const TwiceDrawn drawn = DrawTwice(c.bytes);
        // Either the header or the decode fails; reaching the next case is the point.
        EXPECT_TRUE(drawn.open != PictureResult::Ok || drawn.render != PictureResult::Ok)
            << "opened " << static_cast<int>(drawn.open) << ", drew "
            << static_cast<int>(drawn.render);
    }
    // And a sound file still decodes afterwards: no state is left behind by the jumps.
    const TwiceDrawn after = DrawTwice(good);
    EXPECT_EQ(after.render, PictureResult::Ok);
    EXPECT_EQ(after.unwritten, 0u);
}

}  // namespace

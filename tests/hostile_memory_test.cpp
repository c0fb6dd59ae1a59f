// The whole picture set made of hostile files, twice (the older formats, and today's: WebP, TIFF,
// JPEG XL): nine small files that each declare as much as their format lets through (or far
// more), loaded by LoadPictureSet through the texture loader
// with a real GL context. Nothing may crash, every refused picture stays untextured, and the
// process's peak resident size is reported (test properties peak_rss_kib for the program and
// workers_peak_rss_kib for its decoder workers) so the bound can be stated; the ctest entry
// hostile.memory_limited runs it under an address-space limit.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "decode/formats/colour.h"
#include "hostile_fixtures.h"
#include "support/heif_builders.h"
#include "support/metafile_builders.h"
#include "support/photo_writers.h"
#include "support/raster_builders.h"
#include "support/test_support.h"
#include "support/today_writers.h"
#include "textures/picture_set.h"
#include "textures_fixtures.h"

namespace {

using hostile_test::Bytes;

// One "Name: value kB" field of a process's /proc status (pid 0: this process), in KiB; 0 when
// unreadable.
long StatusKib(int pid, const char* name) {
    const std::string path =
        pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status";
    std::FILE* status = std::fopen(path.c_str(), "r");
    if (status == nullptr) {
        return 0;
    }
    const std::string prefix = std::string(name) + ":";
    long value = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, prefix.c_str(), prefix.size()) == 0) {
            value = std::strtol(line + prefix.size(), nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

// The process's largest resident size so far, in KiB.
long PeakRssKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// An APP1 payload: an Exif block declaring 65535 entries, 5000 of them there, orientation 6 last.
Bytes HostileExifSegment() {
    photo_test::ExifOptions options;
    options.tagsBefore = 5000;
    options.value = 6;
    options.declaredEntries = 65535;
    Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    const Bytes exif = photo_test::MakeExif(options);
    payload.insert(payload.end(), exif.begin(), exif.end());
    return payload;
}

// The ICC_PROFILE APP2 chunks of a profile larger than any used.
std::vector<Bytes> HugeProfileSegments() {
    const Bytes profile = photo_test::PaddedProfile(decode::kMaxColourProfileBytes + 4096);
    constexpr std::size_t kChunk = 65519;
    const std::size_t count = (profile.size() + kChunk - 1) / kChunk;
    std::vector<Bytes> segments;
    for (std::size_t i = 0; i < count; ++i) {
        // The marker's name, then this chunk's number and the number of chunks.
        Bytes segment = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
        segment.push_back(static_cast<std::uint8_t>(i + 1));
        segment.push_back(static_cast<std::uint8_t>(count));
        const std::size_t end = std::min(profile.size(), (i + 1) * kChunk);
        segment.insert(segment.end(), profile.begin() + static_cast<std::ptrdiff_t>(i * kChunk),
                       profile.begin() + static_cast<std::ptrdiff_t>(end));
        segments.push_back(segment);
    }
    return segments;
}

// The nine pictures, in set order. The JPEG and the PNG at the budget carry hostile metadata as
// well: a profile beyond the limit, an Exif block declaring 65535 entries, a profile that
// inflates to 64 MiB, and an orientation that turns the PNG.
std::vector<Bytes> NineHostileFiles() {
    using namespace testing_support;
    Bytes bmp = MakeSolidBmp(1, 1, {});
    SetLe32(bmp, 18, 8192);  // exactly the pixel budget, and no pixels behind it
    SetLe32(bmp, 22, 8192);
    Bytes jpeg = MakeFlatJpeg(8192, 8192);
    jpeg.resize(MakeFlatJpeg(8, 8).size() - 2);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    jpeg = photo_test::WithJpegSegments(jpeg, 0xE1, {HostileExifSegment()});
    jpeg = photo_test::WithJpegSegments(jpeg, 0xE2, HugeProfileSegments());
    const Bytes png = photo_test::WithPngChunks(
        photo_test::WithPngChunks(
            MakePngDeclaring(8192, 8192, 1), "iCCP",
            {photo_test::IccpChunkData(photo_test::PaddedProfile(std::size_t{64} << 20))}),
        "eXIf", {photo_test::OrientationExif(6)});
    Bytes ico = hostile_test::SmallIco(1);
    SetLe32(ico, 22 + 4, 65535);
    SetLe32(ico, 22 + 8, 2 * 65535u);
    return {
        bmp,
        png,
        MakeGifDeclaring(8192, 8192, 65535, 65535, 64),
        jpeg,
        MakeFlatProgressiveJpeg(8192, 8192, 20000, false),
        ico,
        MakeEmf({.bounds = {0, 0, 65535, 65535}, .frame = {0, 0, 1 << 24, 1 << 24}}),
        MakeWmf({.box = {-32768, -32768, 32767, 32767}, .unitsPerInch = 1}),
        MakeGifDeclaring(65535, 65535, 1, 1, 1),
    };
}

// Nine HEIF pictures (AVIF and HEIC), in set order: pictures of the pixel budget over one small
// tile, grids at the item limit (libavif holds an AV1 decoder per tile), one tile named for every
// place of a grid, a chain of a thousand derived items; then a size beyond what libavif reads and
// a grid of 65 025 tiles, which are refused, and a grid derived from itself, which fails to draw.
std::vector<Bytes> NineHostileHeifFiles() {
    using namespace testing_support;
    return {
        MakeHeif("avif", {TileDeclaring("avif", 8192, 8192)}),
        MakeHeif("heic", {Grid(1, 1, 8192, 8192, {2}), TileItem("heic")}),
        TiledGrid("avif", 32),
        TiledGrid("heic", 32),
        TiledGrid("heic", 32, 1024),
        DerivationChain("heic", "iden", 1000),
        MakeHeif("avif", {TileDeclaring("avif", 65535, 65535)}),
        TiledGrid("heic", 255),
        MakeHeif("heic", {Grid(1, 1, 64, 64, {1})}),
    };
}

// Loads the nine files through LoadPictureSet as picture1.jpg … picture9.jpg, reports the peak
// resident sizes, and checks that the pictures in refused (set slots, from 0) stay untextured and
// the others become textures no larger than the budget.
void LoadHostileSet(const std::vector<Bytes>& files, const std::vector<int>& refused) {
    ASSERT_TRUE(testing_support::EnsureGlContext());
    textures_test::ScratchDir dir;
    for (std::size_t i = 0; i < files.size(); ++i) {
        textures_test::WriteBytes(dir.File("picture" + std::to_string(i + 1) + ".jpg"), files[i]);
    }
    const long before = PeakRssKib();
    {
        hostile_test::AlarmGuard guard(60);
        textures_test::CurrentDirGuard inDir(dir.path());
        testing::internal::CaptureStderr();
        LoadPictureSet();
        testing::internal::GetCapturedStderr();
    }
    const long after = PeakRssKib();
    // The workers' peaks, summed with the program's: at most the peak of all together (the
    // shared bitmaps count in both), for the workers that are still the ones that decoded.
    long workers = 0;
    for (const int pid : decode::PictureWorkerIds()) {
        workers += StatusKib(pid, "VmHWM");
    }
    std::printf(
        "peak resident size: %ld KiB before the set, %ld KiB after; workers %ld KiB; program and "
        "workers %ld KiB; peak address space %ld KiB\n",
        before, after, workers, after + workers, StatusKib(0, "VmPeak"));
    testing::Test::RecordProperty("peak_rss_kib", std::to_string(after));
    testing::Test::RecordProperty("workers_peak_rss_kib", std::to_string(workers));

    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
        SCOPED_TRACE(i + 1);
        const TextureRecord& record = g_pictureSet.records[i];
        if (std::find(refused.begin(), refused.end(), i) != refused.end()) {
            EXPECT_EQ(record.name, 0u);
            continue;
        }
        EXPECT_NE(record.name, 0u);
        EXPECT_LE(
            static_cast<std::uint64_t>(record.width) * static_cast<std::uint64_t>(record.height),
            decode::kMaxPicturePixels);
    }
    ReleasePictureSet();
    for (TextureRecord& record : g_pictureSet.records) {
        record = TextureRecord{};
    }
}

// Refused at the header: the ICO entry and the GIF screen beyond the budget. The rest open and
// become textures.
TEST(HostilePictureSet, NineHostilePicturesLoadWithoutHarm) {
    LoadHostileSet(NineHostileFiles(), {5, 8});
}

// Today's formats: pictures at the budget from a few bytes (a lossless WebP whose codes cost no
// bits a pixel, an animation's canvas), headers beyond it, headers at it with no data behind
// them, and profiles beyond the limit.
std::vector<Bytes> NineTodayFiles() {
    using namespace photo_test;
    Samples small(16, 16, 3);
    small.Fill(0, 0, 16, 16, {30, 60, 90});
    const Bytes hugeProfile = photo_test::PaddedProfile(decode::kMaxColourProfileBytes + 4096);
    return {
        MakeWebpDeclaring(8192, 8192),
        MakeWebpDeclaring(16384, 16384),
        WriteAnimatedWebp(8192, 8192, {{small, 4096, 4096}}),
        MakeTiffDeclaring(8192, 8192),
        MakeTiffDeclaring(65535, 65535),
        MakeJxlDeclaring(8192, 8192),
        MakeJxlDeclaring(1u << 30, 1u << 30),
        WriteWebp(small, {.exif = OrientationExif(6), .icc = hugeProfile}),
        WriteTiff(small, {.orientation = 6, .icc = hugeProfile}),
    };
}

// Refused at the header: the sizes beyond the budget. The TIFF and the JPEG XL at the budget
// open, fail to draw, and keep what the failed drawing left, as any picture that fails then does.
TEST(HostilePictureSet, NineHostilePicturesOfTodaysFormatsLoadWithoutHarm) {
    LoadHostileSet(NineTodayFiles(), {1, 4, 6});
}

// Refused at the header, and by the item limit. The grid derived from itself fails only when
// drawn, and keeps the black texture a failed drawing leaves.
TEST(HostilePictureSet, NineHostileHeifPicturesLoadWithoutHarm) {
    LoadHostileSet(NineHostileHeifFiles(), {6, 7});
}

}  // namespace

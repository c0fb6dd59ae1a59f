// Pictures drawn in their true colours: a picture converted into a wide gamut with the profile
// embedded draws as its sRGB original, through JPEG, PNG (8-bit, with alpha, 16-bit, interlaced),
// WebP, TIFF and JPEG XL (lossless and lossy, with alpha, 16-bit), for a profile of curves and a
// matrix and for one of tables; the same numbers without the profile do not, so the comparison
// can fail; profiles that are broken, of the wrong kind, too large or hostile leave the numbers
// drawn as sRGB; grey and CMYK pictures with their profiles; the corpus's camera-made files; and
// high bit depths reduced by rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "decode/decode.h"
#include "decode/formats/colour.h"
#include "decode/formats/raster.h"
#include "support/photo_writers.h"
#include "support/test_support.h"
#include "support/today_writers.h"

namespace {

using decode::PictureResult;
using photo_test::Bytes;
using photo_test::Samples;
using Rgb = std::array<int, 3>;

// A drawing at the picture's own size, BGRX rows bottom-up.
struct Drawn {
    PictureResult result = PictureResult::OpenFailed;  // opening, then drawing
    int width = 0;                                     // pixels
    int height = 0;                                    // pixels
    std::vector<std::uint8_t> bytes;

    Rgb Seen(int x, int y) const {
        const std::size_t at =
            (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(x)) *
            4;
        return {bytes[at + 2], bytes[at + 1], bytes[at]};
    }
};

Drawn Draw(const Bytes& file) {
    Drawn drawn;
    decode::PictureHandlePtr picture;
    drawn.result = decode::OpenPictureFromMemory(file.data(), file.size(), picture);
    if (drawn.result != PictureResult::Ok) {
        return drawn;
    }
    drawn.width = (picture->widthHimetric * 96 + 1270) / 2540;
    drawn.height = (picture->heightHimetric * 96 + 1270) / 2540;
    drawn.bytes.assign(
        static_cast<std::size_t>(drawn.width) * static_cast<std::size_t>(drawn.height) * 4, 0xA5);
    drawn.result = decode::DrawPicture(*picture, drawn.bytes.data(), drawn.width, drawn.height);
    return drawn;
}

Drawn DrawCorpus(const std::string& name) {
    const std::string file =
        testing_support::ReadFileBytes(testing_support::SourceDir() + "/tests/corpus/" + name);
    return Draw(Bytes(file.begin(), file.end()));
}

int Difference(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// sRGB's curve from linear light.
double Encode(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// ---------------------------------------------------------------------------------------------
// A picture of twelve 8 × 8 patches, as the corpus's sRGB original has them: saturated
// primaries and secondaries, orange, violet, skin, dark green, grey, white.

constexpr int kPatch = 8;
const Rgb kPatches[12] = {{255, 0, 0},     {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                          {0, 255, 255},   {255, 0, 255}, {255, 128, 0},   {128, 0, 255},
                          {224, 172, 138}, {0, 128, 0},   {128, 128, 128}, {255, 255, 255}};
// Alpha of each patch in the pictures with alpha: opaque, but for one half and one transparent.
const int kAlphas[12] = {255, 255, 255, 255, 128, 255, 255, 0, 255, 255, 255, 255};

// The patches as samples: 3 channels, or 4 with kAlphas.
Samples PatchPicture(bool alpha) {
    Samples samples(4 * kPatch, 3 * kPatch, alpha ? 4 : 3);
    for (int i = 0; i < 12; ++i) {
        const int x = i % 4 * kPatch;
        const int y = i / 4 * kPatch;
        std::vector<std::uint16_t> pixel(kPatches[i].begin(), kPatches[i].end());
        if (alpha) {
            pixel.push_back(static_cast<std::uint16_t>(kAlphas[i]));
        }
        samples.Fill(x, y, x + kPatch, y + kPatch, pixel);
    }
    return samples;
}

// What patch i must look like: its colour, composed onto black by its alpha.
Rgb ExpectedPatch(int i, bool alpha) {
    Rgb colour = kPatches[i];
    if (alpha) {
        for (int& c : colour) {
            c = (c * kAlphas[i] + 127) / 255;
        }
    }
    return colour;
}

// The largest difference of any patch's centre from what it must look like.
int LargestPatchError(const Drawn& drawn, bool alpha) {
    int largest = 0;
    for (int i = 0; i < 12; ++i) {
        const Rgb seen = drawn.Seen(i % 4 * kPatch + kPatch / 2, i / 4 * kPatch + kPatch / 2);
        largest = std::max(largest, Difference(seen, ExpectedPatch(i, alpha)));
    }
    return largest;
}

enum class Container {
    Jpeg,
    Png,
    Png16,
    PngInterlaced,
    PngAlpha,
    Webp,
    WebpLossy,
    WebpAlpha,
    Tiff,
    Tiff16,
    TiffAlpha,
    Jxl,
    Jxl16,
    JxlAlpha,
    JxlLossy,
};

const char* NameOf(Container container) {
    switch (container) {
        case Container::Jpeg:
            return "Jpeg";
        case Container::Png:
            return "Png";
        case Container::Png16:
            return "Png16";
        case Container::PngInterlaced:
            return "PngInterlaced";
        case Container::PngAlpha:
            return "PngAlpha";
        case Container::Webp:
            return "Webp";
        case Container::WebpLossy:
            return "WebpLossy";
        case Container::WebpAlpha:
            return "WebpAlpha";
        case Container::Tiff:
            return "Tiff";
        case Container::Tiff16:
            return "Tiff16";
        case Container::TiffAlpha:
            return "TiffAlpha";
        case Container::Jxl:
            return "Jxl";
        case Container::Jxl16:
            return "Jxl16";
        case Container::JxlAlpha:
            return "JxlAlpha";
        case Container::JxlLossy:
            return "JxlLossy";
    }
    return "";
}

bool HasAlpha(Container container) {
    return container == Container::PngAlpha || container == Container::WebpAlpha ||
           container == Container::TiffAlpha || container == Container::JxlAlpha;
}

// 8-bit samples as 16-bit ones of exactly the same levels.
Samples Deepened(const Samples& samples) {
    Samples deep = samples;
    deep.depth = 16;
    for (std::uint16_t& value : deep.values) {
        value = static_cast<std::uint16_t>(value * 257);
    }
    return deep;
}

// The samples (8-bit, 1 to 4 channels) written as the container says, with the profile.
Bytes Write(Container container, const Samples& samples, const Bytes& icc) {
    switch (container) {
        case Container::Jpeg: {
            photo_test::JpegOptions options;
            options.icc = icc;
            return photo_test::WriteJpeg(samples, options);
        }
        case Container::Webp:
        case Container::WebpLossy:
        case Container::WebpAlpha: {
            photo_test::WebpOptions options;
            options.icc = icc;
            options.lossy = container == Container::WebpLossy;
            return photo_test::WriteWebp(samples, options);
        }
        case Container::Tiff:
        case Container::Tiff16:
        case Container::TiffAlpha: {
            photo_test::TiffOptions options;
            options.icc = icc;
            return photo_test::WriteTiff(
                container == Container::Tiff16 ? Deepened(samples) : samples, options);
        }
        case Container::Jxl:
        case Container::Jxl16:
        case Container::JxlAlpha:
        case Container::JxlLossy: {
            photo_test::JxlOptions options;
            options.icc = icc;
            options.lossless = container != Container::JxlLossy;
            return photo_test::WriteJxl(container == Container::Jxl16 ? Deepened(samples) : samples,
                                        options);
        }
        case Container::Png:
        case Container::Png16:
        case Container::PngInterlaced:
        case Container::PngAlpha:
            break;
    }
    photo_test::PngOptions options;
    options.icc = icc;
    options.interlaced = container == Container::PngInterlaced;
    return photo_test::WritePng(container == Container::Png16 ? Deepened(samples) : samples,
                                options);
}

// ---------------------------------------------------------------------------------------------
// A wide-gamut picture with its profile draws as its sRGB original; without it, it does not.

struct WideCase {
    Container container;
    bool table;     // the profile as a table (LittleCMS's general transform) rather than a matrix
    int tolerance;  // per channel at a patch's centre
};

std::ostream& operator<<(std::ostream& out, const WideCase& c) {
    return out << NameOf(c.container) << (c.table ? "Table" : "Matrix");
}

class WideGamut : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideGamut, WithItsProfileDrawsAsTheSrgbOriginalAndWithoutItDoesNot) {
    const WideCase& c = GetParam();
    const bool alpha = HasAlpha(c.container);
    const Bytes profile =
        c.table ? photo_test::WideGamutTableProfile() : photo_test::WideGamutProfile();
    ASSERT_FALSE(profile.empty());
    // Both profiles describe the same colours; the table one only reads numbers.
    const Samples wide = photo_test::ConvertSamples(PatchPicture(alpha), photo_test::SrgbProfile(),
                                                    photo_test::WideGamutProfile());
    ASSERT_GT(wide.width, 0);

    const Drawn withProfile = Draw(Write(c.container, wide, profile));
    ASSERT_EQ(withProfile.result, PictureResult::Ok);
    EXPECT_LE(LargestPatchError(withProfile, alpha), c.tolerance);

    const Drawn stripped = Draw(Write(c.container, wide, {}));
    ASSERT_EQ(stripped.result, PictureResult::Ok);
    EXPECT_GT(LargestPatchError(stripped, alpha), 40) << "the numbers alone look the same";
}

// A table profile goes through LittleCMS's joined table, whose grid points straddle the edge of
// sRGB's gamut where these saturated patches lie: up to 11 levels off there. Lossy WebP (its
// chroma halved) and JPEG XL lose up to 11 levels on these small saturated patches of their own,
// and more once a wide gamut's numbers are brought back to sRGB.
const WideCase kWideCases[] = {
    {Container::Jpeg, false, 6},       {Container::Jpeg, true, 12},
    {Container::Png, false, 3},        {Container::Png, true, 12},
    {Container::Png16, false, 3},      {Container::PngInterlaced, false, 3},
    {Container::PngAlpha, false, 3},   {Container::PngAlpha, true, 12},
    {Container::Webp, false, 3},       {Container::Webp, true, 12},
    {Container::WebpLossy, false, 16}, {Container::WebpAlpha, false, 3},
    {Container::Tiff, false, 3},       {Container::Tiff, true, 12},
    {Container::Tiff16, false, 3},     {Container::TiffAlpha, false, 3},
    {Container::Jxl, false, 3},        {Container::Jxl, true, 12},
    {Container::Jxl16, false, 3},      {Container::JxlAlpha, false, 3},
    {Container::JxlLossy, false, 16},
};

INSTANTIATE_TEST_SUITE_P(Pictures, WideGamut, ::testing::ValuesIn(kWideCases),
                         [](const ::testing::TestParamInfo<WideCase>& param) {
                             std::ostringstream name;
                             name << param.param;
                             return name.str();
                         });

// ---------------------------------------------------------------------------------------------
// Profiles that cannot be used leave the numbers drawn as sRGB, exactly as without one.

Bytes Cut(const Bytes& profile, std::size_t keep) {
    return Bytes(profile.begin(), profile.begin() + static_cast<std::ptrdiff_t>(keep));
}

struct UnusableCase {
    const char* name;
    std::function<Bytes()> profile;
};

std::ostream& operator<<(std::ostream& out, const UnusableCase& c) {
    return out << c.name;
}

const UnusableCase kUnusable[] = {
    {"CutShort", [] { return Cut(photo_test::WideGamutProfile(), 300); }},
    {"HeaderOnly", [] { return Cut(photo_test::WideGamutProfile(), 128); }},
    {"Garbage",
     [] {
         Bytes profile = photo_test::WideGamutProfile();
         for (std::size_t i = 132; i < profile.size(); ++i) {
             profile[i] = static_cast<std::uint8_t>(i * 37);
         }
         return profile;
     }},
    {"GreyProfileOnColour", [] { return photo_test::GreyProfile(1.0); }},
    {"CmykProfileOnColour", [] { return photo_test::CmykProfile(); }},
    {"DeviceLink",
     [] {
         Bytes profile = photo_test::WideGamutProfile();
         const Bytes link = {'l', 'i', 'n', 'k'};
         std::copy(link.begin(), link.end(), profile.begin() + 12);
         return profile;
     }},
    {"TooLarge", [] { return photo_test::PaddedProfile(decode::kMaxColourProfileBytes + 1); }},
    {"TableBomb", [] { return photo_test::TableBombProfile(); }},
    {"ThousandsOfTags",
     [] {
         return photo_test::IccHeader(4096, photo_test::kRgbSpace, photo_test::kDisplayClass, {},
                                      0x7FFFFFFF);
     }},
};

class UnusableProfiles : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableProfiles, DrawTheNumbersAsSrgb) {
    const Bytes profile = GetParam().profile();
    const Samples wide = photo_test::ConvertSamples(PatchPicture(false), photo_test::SrgbProfile(),
                                                    photo_test::WideGamutProfile());
    // (libjxl's encoder refuses to embed such profiles.)
    for (const Container container :
         {Container::Jpeg, Container::Png, Container::Webp, Container::Tiff}) {
        SCOPED_TRACE(NameOf(container));
        const Drawn drawn = Draw(Write(container, wide, profile));
        const Drawn stripped = Draw(Write(container, wide, {}));
        ASSERT_EQ(drawn.result, PictureResult::Ok);
        EXPECT_EQ(drawn.bytes, stripped.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, UnusableProfiles, ::testing::ValuesIn(kUnusable),
                         [](const ::testing::TestParamInfo<UnusableCase>& param) {
                             return std::string(param.param.name);
                         });

// A profile as large as allowed is used: the limit refuses only what is beyond it.
TEST(ProfileSize, TheLargestAllowedProfileIsUsed) {
    const Bytes profile = photo_test::PaddedProfile(decode::kMaxColourProfileBytes);
    const Samples wide = photo_test::ConvertSamples(PatchPicture(false), photo_test::SrgbProfile(),
                                                    photo_test::WideGamutProfile());
    for (const Container container :
         {Container::Jpeg, Container::Png, Container::Webp, Container::Tiff}) {
        SCOPED_TRACE(NameOf(container));
        const Drawn drawn = Draw(Write(container, wide, profile));
        ASSERT_EQ(drawn.result, PictureResult::Ok);
        EXPECT_LE(LargestPatchError(drawn, false), container == Container::Jpeg ? 6 : 3);
    }
}

// An sRGB profile changes nothing: the numbers are drawn exactly as without it.
TEST(SrgbProfile, DrawsExactlyAsWithoutAProfile) {
    for (const Container container : {Container::Jpeg, Container::Png, Container::PngAlpha,
                                      Container::Webp, Container::WebpAlpha, Container::Tiff,
                                      Container::TiffAlpha, Container::Jxl, Container::JxlAlpha}) {
        SCOPED_TRACE(NameOf(container));
        const Samples original = PatchPicture(HasAlpha(container));
        const Drawn tagged = Draw(Write(container, original, photo_test::SrgbProfile()));
        const Drawn plain = Draw(Write(container, original, {}));
        ASSERT_EQ(tagged.result, PictureResult::Ok);
        EXPECT_EQ(tagged.bytes, plain.bytes);
    }
}

// ---------------------------------------------------------------------------------------------
// Grey and CMYK.

// Grey levels under a grey profile with a straight curve (gamma 1): level v is linear light
// v / 255, which sRGB shows as a lighter level; without the profile level v is drawn as v.
TEST(GreyProfile, ConvertsGreyLevelsToSrgb) {
    const int levels[4] = {32, 100, 128, 200};
    struct Case {
        const char* name;
        int channels;  // 1 grey, 2 grey and alpha
        Container container;
    };
    for (const Case& c :
         {Case{"JPEG", 1, Container::Jpeg}, Case{"PNG", 1, Container::Png},
          Case{"PNG with alpha", 2, Container::Png}, Case{"TIFF", 1, Container::Tiff},
          Case{"TIFF with alpha", 2, Container::Tiff}, Case{"JPEG XL", 1, Container::Jxl},
          Case{"JPEG XL with alpha", 2, Container::Jxl}}) {
        SCOPED_TRACE(c.name);
        Samples grey(4 * kPatch, kPatch, c.channels);
        for (int i = 0; i < 4; ++i) {
            std::vector<std::uint16_t> pixel = {static_cast<std::uint16_t>(levels[i])};
            if (c.channels == 2) {
                pixel.push_back(i == 3 ? 128 : 255);
            }
            grey.Fill(i * kPatch, 0, (i + 1) * kPatch, kPatch, pixel);
        }
        const Drawn drawn = Draw(Write(c.container, grey, photo_test::GreyProfile(1.0)));
        const Drawn plain = Draw(Write(c.container, grey, {}));
        ASSERT_EQ(drawn.result, PictureResult::Ok);
        ASSERT_EQ(plain.result, PictureResult::Ok);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(levels[i]);
            const int alpha = c.channels == 2 && i == 3 ? 128 : 255;
            const int shown =
                static_cast<int>(std::lround(255 * Encode(levels[i] / 255.0))) * alpha / 255;
            const Rgb seen = drawn.Seen(i * kPatch + kPatch / 2, kPatch / 2);
            EXPECT_LE(Difference(seen, Rgb{shown, shown, shown}), 2) << seen[0];
            const int plainShown = levels[i] * alpha / 255;
            EXPECT_LE(Difference(plain.Seen(i * kPatch + kPatch / 2, kPatch / 2),
                                 Rgb{plainShown, plainShown, plainShown}),
                      2);
        }
    }
}

// CMYK ink amounts under a profile whose inks have colours of their own: drawn as the profile
// says, Adobe's inverted files as well as plain ones; naive conversion would draw cyan ink as
// (0, 255, 255).
TEST(CmykProfile, InkIsDrawnAsTheProfileSays) {
    const std::array<int, 4> inks[4] = {
        {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {100, 40, 160, 64}};
    Samples cmyk(2 * 2 * kPatch, 2 * kPatch, 4);
    for (int i = 0; i < 4; ++i) {
        const int x = i % 2 * 2 * kPatch;
        const int y = i / 2 * kPatch;
        cmyk.Fill(x, y, x + 2 * kPatch, y + kPatch,
                  {static_cast<std::uint16_t>(inks[i][0]), static_cast<std::uint16_t>(inks[i][1]),
                   static_cast<std::uint16_t>(inks[i][2]), static_cast<std::uint16_t>(inks[i][3])});
    }
    for (const bool adobe : {true, false}) {
        SCOPED_TRACE(adobe ? "Adobe" : "plain");
        photo_test::JpegOptions options;
        options.adobe = adobe;
        options.icc = photo_test::CmykProfile();
        const Drawn drawn = Draw(photo_test::WriteJpeg(cmyk, options));
        ASSERT_EQ(drawn.result, PictureResult::Ok);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const std::array<double, 3> colour = photo_test::CmykProfileColour(
                inks[i][0] / 255.0, inks[i][1] / 255.0, inks[i][2] / 255.0, inks[i][3] / 255.0);
            const Rgb expected = {static_cast<int>(std::lround(colour[0])),
                                  static_cast<int>(std::lround(colour[1])),
                                  static_cast<int>(std::lround(colour[2]))};
            const Rgb seen = drawn.Seen(i % 2 * 2 * kPatch + kPatch, i / 2 * kPatch + kPatch / 2);
            EXPECT_LE(Difference(seen, expected), 5) << seen[0] << " " << seen[1] << " " << seen[2];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The corpus's files, made by Debian's encoders with Debian's profiles.

TEST(CorpusColour, ProfiledFilesDrawAsTheSrgbOriginalAndBrokenOnesAsTheirNumbers) {
    const Drawn original = DrawCorpus("colour/srgb.png");
    ASSERT_EQ(original.result, PictureResult::Ok);
    // The largest difference of a patch centre (16 × 16 patches) from the original's.
    const auto error = [&original](const Drawn& drawn) {
        int largest = 0;
        for (int i = 0; i < 12; ++i) {
            const int x = i % 4 * 16 + 8;
            const int y = i / 4 * 16 + 8;
            largest = std::max(largest, Difference(drawn.Seen(x, y), original.Seen(x, y)));
        }
        return largest;
    };
    // The JPEGs' own losses grow where a wide gamut's numbers are brought back to sRGB: their
    // cyan comes out 16 to 20 levels off, as LittleCMS's own transform of them gives it. The
    // lossy JPEG XL (cjxl's default distance) loses up to 45 levels on these small saturated
    // patches whatever their colours; the generated wide-gamut cases hold it closer.
    for (const auto& [name, tolerance] :
         {std::pair{"colour/srgb-tagged.jpg", 4}, std::pair{"colour/adobergb.jpg", 24},
          std::pair{"colour/p3.jpg", 24}, std::pair{"colour/prophoto.jpg", 24},
          std::pair{"colour/adobergb.png", 3}, std::pair{"colour/p3.png", 3},
          std::pair{"colour/prophoto.png", 3}, std::pair{"colour/adobergb.webp", 3},
          std::pair{"colour/p3.webp", 3}, std::pair{"colour/adobergb.tif", 3},
          std::pair{"colour/p3.tif", 3}, std::pair{"colour/p3-lossless.jxl", 3},
          std::pair{"colour/p3-lossy.jxl", 48}}) {
        SCOPED_TRACE(name);
        const Drawn drawn = DrawCorpus(name);
        ASSERT_EQ(drawn.result, PictureResult::Ok);
        EXPECT_LE(error(drawn), tolerance);
    }
    for (const char* name : {"colour/adobergb-stripped.jpg", "colour/p3-stripped.png"}) {
        SCOPED_TRACE(name);
        EXPECT_GT(error(DrawCorpus(name)), 40);
    }
    const Drawn adobeNumbers = DrawCorpus("colour/adobergb-stripped.jpg");
    for (const char* name : {"colour/adobergb-broken-icc.jpg", "colour/gray-profile-on-rgb.jpg"}) {
        SCOPED_TRACE(name);
        const Drawn drawn = DrawCorpus(name);
        ASSERT_EQ(drawn.result, PictureResult::Ok);
        EXPECT_EQ(drawn.bytes, adobeNumbers.bytes);
    }
    const Drawn broken = DrawCorpus("colour/p3-broken-icc.png");
    ASSERT_EQ(broken.result, PictureResult::Ok);
    EXPECT_EQ(broken.bytes, DrawCorpus("colour/p3-stripped.png").bytes);
}

// ---------------------------------------------------------------------------------------------
// High bit depths: reduced to 8 bits by rounding.

TEST(HighBitDepth, RoundingAtTheLevelsWhereTruncationDiffers) {
    struct Case {
        std::uint32_t value;
        int bits;
        int rounded;
    };
    const Case cases[] = {
        {0, 16, 0},       {65535, 16, 255}, {128, 16, 0},
        {129, 16, 1},     {10480, 16, 41},                 // 257 × 40 + 200: truncation gives 40
        {65406, 16, 254}, {65407, 16, 255}, {43, 10, 11},  // truncation (>> 2) gives 10
        {1023, 10, 255},  {2, 10, 0},       {3, 10, 1},
        {4095, 12, 255},  {2055, 12, 128},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode::RoundTo8Bits(c.value, c.bits), c.rounded) << c.value << "/" << c.bits;
    }
}

// Every 16-bit level once in each channel, through libpng, libtiff and libjxl: each drawn as the
// rounded level.
TEST(HighBitDepth, SixteenBitLevelsAreRounded) {
    Samples deep(256, 256, 3, 16);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int level = y * 256 + x;
            deep.At(x, y, 0) = static_cast<std::uint16_t>(level);
            deep.At(x, y, 1) = static_cast<std::uint16_t>(65535 - level);
            deep.At(x, y, 2) = static_cast<std::uint16_t>(level * 7919);
        }
    }
    const std::pair<const char*, Bytes> files[] = {
        {"PNG", photo_test::WritePng(deep)},
        {"TIFF", photo_test::WriteTiff(deep)},
        {"JPEG XL", photo_test::WriteJxl(deep)},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const Drawn drawn = Draw(file);
        ASSERT_EQ(drawn.result, PictureResult::Ok);
        int wrong = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const Rgb seen = drawn.Seen(x, y);
                for (int c = 0; c < 3; ++c) {
                    wrong += seen[static_cast<std::size_t>(c)] !=
                                     decode::RoundTo8Bits(deep.At(x, y, c), 16)
                                 ? 1
                                 : 0;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The corpus's 16-bit patches, 257k + 200: rounded k + 1 where truncation gives k.
TEST(HighBitDepth, CorpusSixteenBitPatchesAreRounded) {
    for (const char* name : {"hbd/png16.png", "hbd/tiff16.tif", "hbd/jxl16.jxl"}) {
        SCOPED_TRACE(name);
        const Drawn corpus = DrawCorpus(name);
        ASSERT_EQ(corpus.result, PictureResult::Ok);
        const int k[4] = {40, 100, 160, 220};
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(corpus.Seen(j * 16 + 8, 8),
                      (Rgb{k[j] + 1, k[(j + 1) % 4] + 1, k[(j + 2) % 4] + 1}))
                << j;
        }
    }
}

}  // namespace

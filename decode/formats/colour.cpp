// Conversions from an embedded ICC profile to sRGB over LittleCMS 2, in two forms:
//  - Profiles made of curves and a matrix (matrix-shaper: nearly every photo's, Display P3,
//    Adobe RGB, ProPhoto, and grey curves), whose conversion is separable: each channel's curve,
//    then a sum of its share of each output channel in linear light, then the sRGB curve. There
//    LittleCMS evaluates the profile once per channel level (3 × 256 points, in floating point,
//    unbounded) and each pixel takes three table lookups, an integer sum and a lookup per channel
//    back to sRGB: 3 megapixels in about 5 ms, where LittleCMS's own 8-bit transform takes 45.
//    The sum is checked against LittleCMS at a few mixed colours; a profile for which it does not
//    hold takes the general form.
//  - Every other profile (tables of colours: CMYK, some RGB and grey) through a LittleCMS
//    transform, which stays in its context until the picture is drawn.
// A colour description (H.273 primaries and transfer, AVIF's and HEIC's nclx) becomes a
// matrix-shaper profile that LittleCMS builds from the primaries and a parametric curve, and takes
// the separable form as an embedded one does.
// LittleCMS works in a context per picture whose allocations are counted against a quota, so a
// hostile profile can cost at most kMaxColourMemoryBytes; deleting the context frees everything,
// and nothing is kept from one picture to the next.
#include "decode/formats/colour.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "decode/formats/decoder.h"
#include "decode/owned.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace decode {
namespace {

// Entries of the table from linear light to 8-bit sRGB: linear steps of 1/8191 move an 8-bit
// level by at most 0.4 even near black, where the sRGB curve is steepest (12.92 × 255 / 8191).
constexpr int kEncodeSteps = 8192;

// A profile whose conversion moves no channel of any level by more than this in linear light
// (one step of the encoding table) already describes sRGB, and is not applied.
constexpr float kSrgbTolerance = 1.0f / static_cast<float>(kEncodeSteps - 1);

// Largest difference in linear light allowed between the separable sum and LittleCMS's own
// evaluation of a mixed colour; beyond it the profile is not separable after all.
constexpr float kSeparableTolerance = 1.0f / 4096.0f;

// The intent asked for. For matrix-shaper profiles it is the same as relative colorimetric;
// profiles with tables for it (printers') map out-of-gamut colours more gently with it.
constexpr cmsUInt32Number kIntent = INTENT_PERCEPTUAL;

// LittleCMS's general transform joins the profiles into one table. Colours at the edge of sRGB's
// gamut (saturated primaries of a wider one) lie between grid points where the conversion clips,
// and come out up to 23 levels off with the default grid; the finer grid halves that. No 1-pixel
// cache: photos rarely repeat a pixel, and checking costs every pixel a comparison.
constexpr cmsUInt32Number kGeneralFlags = cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOCACHE;

// Pixels handed to LittleCMS per call: its count is 32 bits.
constexpr std::size_t kTransformBatch = std::size_t{1} << 20;

// Shares of linear light are held in fixed point, in steps of the encoding table with this
// many bits of fraction: their sum, rounded and shifted, is the table's index. Linear light up to
// kLargestShare (ProPhoto's red in sRGB terms is 2.0) keeps three sums well inside 32 bits.
constexpr int kShareFraction = 4;
constexpr double kShareScale = (kEncodeSteps - 1) * double{1 << kShareFraction};
constexpr double kLargestShare = 64.0;

// ---------------------------------------------------------------------------------------------
// LittleCMS's memory, counted per picture.

// The bytes one picture's context holds.
struct Quota {
    std::size_t used = 0;  // bytes allocated and not yet freed, headers included
};

// Put before every block, so a block is freed and resized without asking LittleCMS which context
// it came from; 16 bytes keep the block itself as aligned as malloc's.
struct alignas(16) BlockHeader {
    Quota* quota;       // the quota the block counts against; null when none was found
    std::size_t bytes;  // the block's bytes, this header included
};

// The quota of a context; null for a context LittleCMS does not know yet (it allocates a new
// context's own record with its default allocator, but a block without a quota would be handled
// all the same, counted against none).
Quota* QuotaOf(cmsContext context) {
    return static_cast<Quota*>(cmsGetContextUserData(context));
}

// True when bytes more may be taken under the quota.
bool Fits(const Quota* quota, std::size_t bytes) {
    return quota == nullptr ||
           bytes <= kMaxColourMemoryBytes - std::min(quota->used, kMaxColourMemoryBytes);
}

void* QuotaMalloc(cmsContext context, cmsUInt32Number size) {
    Quota* quota = QuotaOf(context);
    const std::size_t bytes = std::size_t{size} + sizeof(BlockHeader);
    if (!Fits(quota, bytes)) {
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(bytes));
    if (header == nullptr) {
        return nullptr;
    }
    header->quota = quota;
    header->bytes = bytes;
    if (quota != nullptr) {
        quota->used += bytes;
    }
    return header + 1;
}

void QuotaFree(cmsContext, void* block) {
    if (block == nullptr) {
        return;
    }
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->quota != nullptr) {
        header->quota->used -= header->bytes;
    }
    std::free(header);
}

void* QuotaRealloc(cmsContext context, void* block, cmsUInt32Number size) {
    if (block == nullptr) {
        return QuotaMalloc(context, size);
    }
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    Quota* quota = header->quota;
    const std::size_t old = header->bytes;
    const std::size_t bytes = std::size_t{size} + sizeof(BlockHeader);
    if (bytes > old && !Fits(quota, bytes - old)) {
        return nullptr;
    }
    auto* moved = static_cast<BlockHeader*>(std::realloc(header, bytes));
    if (moved == nullptr) {
        return nullptr;
    }
    moved->bytes = bytes;
    if (quota != nullptr) {
        quota->used = quota->used - old + bytes;
    }
    return moved + 1;
}

// LittleCMS takes the plug-in by a pointer to non-const but only reads it.
cmsPluginMemHandler gMemoryHandler = {
    {cmsPluginMagicNumber, 2000, cmsPluginMemHandlerSig, nullptr},
    QuotaMalloc,
    QuotaFree,
    QuotaRealloc,
    nullptr,  // zeroed, array and copy allocations go through QuotaMalloc
    nullptr,
    nullptr,
};

// LittleCMS's messages about a refused profile say nothing the picture's result does not.
void IgnoreLcmsError(cmsContext, cmsUInt32Number, const char*) {}

struct ContextDeleter {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
using ContextPtr = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter>;

using ProfilePtr = Owned<void, cmsCloseProfile>;

using TransformPtr = Owned<void, cmsDeleteTransform>;

// A context of its own for one picture, counting against quota; null when it cannot be made.
ContextPtr MakeContext(Quota& quota) {
    ContextPtr context(cmsCreateContext(&gMemoryHandler, &quota));
    if (context) {
        cmsSetLogErrorHandlerTHR(context.get(), IgnoreLcmsError);
    }
    return context;
}

// ---------------------------------------------------------------------------------------------
// Layouts.

bool HasAlpha(PixelLayout layout) {
    return layout == PixelLayout::GreyAlpha || layout == PixelLayout::Rgba;
}

bool IsGrey(PixelLayout layout) {
    return layout == PixelLayout::Grey || layout == PixelLayout::GreyAlpha;
}

// The profile's colour space that a layout's numbers are in.
cmsColorSpaceSignature SpaceOf(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Grey:
        case PixelLayout::GreyAlpha:
            return cmsSigGrayData;
        case PixelLayout::Rgb:
        case PixelLayout::Rgba:
            break;
        case PixelLayout::Cmyk:
        case PixelLayout::CmykInverted:
            return cmsSigCmykData;
    }
    return cmsSigRgbData;
}

// LittleCMS's formats for a layout and for its converted pixels.
cmsUInt32Number InputFormat(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Grey:
            return TYPE_GRAY_8;
        case PixelLayout::GreyAlpha:
            return TYPE_GRAYA_8;
        case PixelLayout::Rgb:
            break;
        case PixelLayout::Rgba:
            return TYPE_RGBA_8;
        case PixelLayout::Cmyk:
            return TYPE_CMYK_8;
        case PixelLayout::CmykInverted:
            return TYPE_CMYK_8_REV;
    }
    return TYPE_RGB_8;
}

cmsUInt32Number OutputFormat(PixelLayout layout) {
    return HasAlpha(layout) ? TYPE_RGBA_8 : TYPE_RGB_8;
}

// True when the profile describes a device whose numbers the layout holds: the colour space
// matches, and it is a profile of a device or colour space (device links and abstract profiles
// describe no pixels).
bool DescribesLayout(cmsHPROFILE profile, PixelLayout layout) {
    if (cmsGetColorSpace(profile) != SpaceOf(layout)) {
        return false;
    }
    switch (cmsGetDeviceClass(profile)) {
        case cmsSigInputClass:
        case cmsSigDisplayClass:
        case cmsSigOutputClass:
        case cmsSigColorSpaceClass:
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The separable form.

// sRGB's curve from encoded to linear light, and back; both on 0..1.
double SrgbToLinear(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}
double LinearToSrgb(double value) {
    return value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1.0 / 2.4) - 0.055;
}

// The tables of a separable conversion.
struct SeparableTables {
    // Per input channel and level, its share of linear red, green and blue (the fourth lane 0),
    // × kShareScale; the conversion of black is folded into channel 0's.
    alignas(16) std::int32_t shares[3][256][4];
    std::uint8_t encode[kEncodeSteps];  // linear light × (kEncodeSteps − 1), rounded → sRGB
};

enum class Separable {
    Built,         // the tables hold the conversion
    Srgb,          // the profile is sRGB: nothing to convert
    NotSeparable,  // the general form is needed
};

// Linear-light sRGB: sRGB's primaries and white point (as LittleCMS's own sRGB profile has them)
// with straight curves, so that the profile's conversion into it stays unbounded.
ProfilePtr MakeLinearSrgb(cmsContext context) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {
        {0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* straight = cmsBuildGamma(context, 1.0);
    if (straight == nullptr) {
        return nullptr;
    }
    cmsToneCurve* curves[3] = {straight, straight, straight};
    ProfilePtr profile(cmsCreateRGBProfileTHR(context, &white, &primaries, curves));
    cmsFreeToneCurve(straight);
    return profile;
}

// Mixed colours at which the separable sum is checked against LittleCMS, levels per channel.
constexpr std::uint8_t kProbes[][3] = {
    {255, 255, 255}, {255, 128, 0}, {30, 200, 90}, {10, 20, 240}, {128, 128, 128}, {200, 5, 150},
};

// Evaluates the profile into linear sRGB at the black point, at every level of each channel
// alone, and at the probes, and builds the tables from it when the sum of the channels' shares
// reproduces the probes.
Separable BuildSeparable(cmsContext context, cmsHPROFILE input, int channels,
                         SeparableTables& tables) {
    const ProfilePtr linear = MakeLinearSrgb(context);
    if (!linear) {
        return Separable::NotSeparable;
    }
    const TransformPtr transform(cmsCreateTransformTHR(
        context, input, channels == 1 ? TYPE_GRAY_FLT : TYPE_RGB_FLT, linear.get(), TYPE_RGB_FLT,
        kIntent, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    if (!transform) {
        return Separable::NotSeparable;
    }
    constexpr std::size_t kProbeCount = sizeof kProbes / sizeof kProbes[0];
    const std::size_t levels = static_cast<std::size_t>(channels) * 256;
    const std::size_t points = 1 + levels + kProbeCount;
    const auto stride = static_cast<std::size_t>(channels);
    std::unique_ptr<float[]> in(new (std::nothrow) float[points * stride]());
    std::unique_ptr<float[]> out(new (std::nothrow) float[points * 3]);
    if (!in || !out) {
        return Separable::NotSeparable;
    }
    for (std::size_t c = 0; c < stride; ++c) {
        for (std::size_t v = 0; v < 256; ++v) {
            in[(1 + c * 256 + v) * stride + c] = static_cast<float>(v) / 255.0f;
        }
    }
    for (std::size_t p = 0; p < kProbeCount; ++p) {
        for (std::size_t c = 0; c < stride; ++c) {
            in[(1 + levels + p) * stride + c] = static_cast<float>(kProbes[p][c]) / 255.0f;
        }
    }
    cmsDoTransform(transform.get(), in.get(), out.get(), static_cast<cmsUInt32Number>(points));

    const float* black = out.get();
    bool srgb = true;
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t v = 0; v < 256; ++v) {
            std::int32_t* share = tables.shares[c][v];
            share[0] = share[1] = share[2] = share[3] = 0;
            if (c >= stride) {
                continue;
            }
            const float* value = out.get() + (1 + c * 256 + v) * 3;
            const float expected = static_cast<float>(SrgbToLinear(static_cast<double>(v) / 255));
            for (std::size_t k = 0; k < 3; ++k) {
                // Channel 0 keeps black's own conversion; the others only their difference.
                const double light = c == 0 ? value[k] : value[k] - black[k];
                if (!(std::fabs(light) <= kLargestShare)) {
                    return Separable::NotSeparable;  // NaN fails this too
                }
                share[k] = static_cast<std::int32_t>(std::lround(light * kShareScale));
                const float ideal = c == k || stride == 1 ? expected : 0.0f;
                srgb = srgb && std::fabs(value[k] - ideal) <= kSrgbTolerance;
            }
        }
    }
    for (std::size_t p = 0; p < kProbeCount; ++p) {
        const float* value = out.get() + (1 + levels + p) * 3;
        for (std::size_t k = 0; k < 3; ++k) {
            std::int64_t sum = tables.shares[0][kProbes[p][0]][k];
            if (stride == 3) {
                sum += tables.shares[1][kProbes[p][1]][k] + tables.shares[2][kProbes[p][2]][k];
            }
            const double separable = static_cast<double>(sum) / kShareScale;
            if (!(std::fabs(separable - static_cast<double>(value[k])) <=
                  static_cast<double>(kSeparableTolerance))) {
                return Separable::NotSeparable;  // NaN fails this too
            }
        }
    }
    if (srgb) {
        return Separable::Srgb;
    }
    for (int i = 0; i < kEncodeSteps; ++i) {
        const double encoded = LinearToSrgb(static_cast<double>(i) / (kEncodeSteps - 1));
        tables.encode[i] = static_cast<std::uint8_t>(std::lround(encoded * 255));
    }
    return Separable::Built;
}

// Converts one pixel of 1 or 3 levels (grey or red, green, blue) to sRGB at out: the channels'
// shares summed, rounded to the encoding table's steps, clamped to it, looked up.
template <bool Grey>
inline void ConvertPixel(const SeparableTables& tables, const std::uint8_t* in, std::uint8_t* out) {
    constexpr std::int32_t kTop = kEncodeSteps - 1;
    constexpr std::int32_t kHalf = 1 << (kShareFraction - 1);
#if defined(__SSE2__)
    __m128i sum = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.shares[0][in[0]]));
    if constexpr (!Grey) {
        sum = _mm_add_epi32(
            sum, _mm_add_epi32(
                     _mm_load_si128(reinterpret_cast<const __m128i*>(tables.shares[1][in[1]])),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(tables.shares[2][in[2]]))));
    }
    const __m128i steps = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kHalf)), kShareFraction);
    // Narrowed with saturation, then clamped to the table, in 16-bit lanes.
    const __m128i index =
        _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(steps, steps), _mm_setzero_si128()),
                      _mm_set1_epi16(static_cast<short>(kTop)));
    const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(index));
    const std::uint8_t red = tables.encode[low & 0xFFFF];
    const std::uint8_t green = tables.encode[low >> 16];
    const std::uint8_t blue = tables.encode[_mm_extract_epi16(index, 2)];
#else
    std::int32_t steps[3];
    for (int k = 0; k < 3; ++k) {
        std::int32_t sum = tables.shares[0][in[0]][k];
        if constexpr (!Grey) {
            sum += tables.shares[1][in[1]][k] + tables.shares[2][in[2]][k];
        }
        steps[k] = std::clamp((sum + kHalf) >> kShareFraction, 0, kTop);
    }
    const std::uint8_t red = tables.encode[steps[0]];
    const std::uint8_t green = tables.encode[steps[1]];
    const std::uint8_t blue = tables.encode[steps[2]];
#endif
    out[0] = red;
    out[1] = green;
    out[2] = blue;
}

template <int InBytes, int OutBytes, bool Grey>
void ConvertSeparable(const SeparableTables& tables, const std::uint8_t* in, std::uint8_t* out,
                      std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, in += InBytes, out += OutBytes) {
        // Read before the pixel is written: in and out may be the same.
        const std::uint8_t alpha = in[InBytes - 1];
        ConvertPixel<Grey>(tables, in, out);
        if constexpr (OutBytes == 4) {
            out[3] = alpha;
        }
    }
}

}  // namespace

// One picture's conversion: separable tables, or a LittleCMS transform with its context.
struct ColourConversion {
    PixelLayout layout = PixelLayout::Rgb;    // what the pixels converted are
    std::unique_ptr<SeparableTables> tables;  // the separable form; null for the general one
    Quota quota;                              // the context's memory; outlives it
    ContextPtr context;                       // the general form's context
    TransformPtr transform;                   // the general form's transform, in that context
};

void ColourConversionDeleter::operator()(ColourConversion* conversion) const {
    if (conversion != nullptr) {
        // The transform belongs to the context, which belongs to the quota: in that order.
        conversion->transform.reset();
        conversion->context.reset();
        delete conversion;
    }
}

int LayoutBytes(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Grey:
            return 1;
        case PixelLayout::GreyAlpha:
            return 2;
        case PixelLayout::Rgb:
            return 3;
        case PixelLayout::Rgba:
        case PixelLayout::Cmyk:
        case PixelLayout::CmykInverted:
            break;
    }
    return 4;
}

int ConvertedBytes(PixelLayout layout) {
    return HasAlpha(layout) ? 4 : 3;
}

namespace {

// A conversion with its own context, for a profile to be opened or made in; null when memory
// runs out.
ColourConversionPtr NewConversion(PixelLayout layout) {
    ColourConversionPtr conversion(new (std::nothrow) ColourConversion);
    if (!conversion) {
        return nullptr;
    }
    conversion->layout = layout;
    conversion->context = MakeContext(conversion->quota);
    if (!conversion->context) {
        return nullptr;
    }
    return conversion;
}

// Completes a conversion from input, a profile in the conversion's context that describes the
// layout's pixels: the separable form when the profile allows it, else LittleCMS's transform.
// False when there is nothing to convert (the profile is sRGB) or LittleCMS fails.
bool Complete(ColourConversion& conversion, cmsHPROFILE input) {
    const PixelLayout layout = conversion.layout;
    cmsContext context = conversion.context.get();
    const bool layoutSeparable = SpaceOf(layout) != cmsSigCmykData;
    if (layoutSeparable && cmsIsMatrixShaper(input) &&
        !cmsIsCLUT(input, kIntent, LCMS_USED_AS_INPUT)) {
        std::unique_ptr<SeparableTables> tables(new (std::nothrow) SeparableTables);
        if (!tables) {
            return false;
        }
        switch (BuildSeparable(context, input, IsGrey(layout) ? 1 : 3, *tables)) {
            case Separable::Srgb:
                return false;
            case Separable::Built:
                conversion.tables = std::move(tables);
                return true;
            case Separable::NotSeparable:
                break;
        }
    }
    const ProfilePtr srgb(cmsCreate_sRGBProfileTHR(context));
    if (!srgb) {
        return false;
    }
    conversion.transform.reset(cmsCreateTransformTHR(
        context, input, InputFormat(layout), srgb.get(), OutputFormat(layout), kIntent,
        kGeneralFlags | (HasAlpha(layout) ? cmsFLAGS_COPY_ALPHA : 0)));
    return conversion.transform != nullptr;
}

// The conversion once input (in its context) has served: the separable form needs nothing of
// LittleCMS's any more, so the context goes, after the profile that belongs to it.
ColourConversionPtr Finish(ColourConversionPtr conversion, ProfilePtr& input) {
    input.reset();
    if (conversion->tables) {
        conversion->context.reset();
    }
    return conversion;
}

// ---------------------------------------------------------------------------------------------
// Colour descriptions (ITU-T H.273).

// Chromaticities, x and y, of the red, green and blue primaries and the white point.
struct Chromaticities {
    double red[2];
    double green[2];
    double blue[2];
    double white[2];
};

constexpr double kD65[2] = {0.3127, 0.3290};
constexpr Chromaticities kSrgbPrimaries = {
    {0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {0.3127, 0.3290}};

// The primaries a ColourPrimaries code point names; false for those treated as sRGB's
// (unspecified, reserved, and 10, CIE XYZ itself, which no RGB profile of three primaries holds).
bool PrimariesOf(std::uint16_t code, Chromaticities& primaries) {
    switch (code) {
        case 4:  // BT.470 System M, illuminant C
            primaries = {{0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, {0.310, 0.316}};
            return true;
        case 5:  // BT.470 System B, G
            primaries = {{0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}, {kD65[0], kD65[1]}};
            return true;
        case 6:  // BT.601 525 lines
        case 7:  // SMPTE 240M
            primaries = {{0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, {kD65[0], kD65[1]}};
            return true;
        case 8:  // generic film, illuminant C
            primaries = {{0.681, 0.319}, {0.243, 0.692}, {0.145, 0.049}, {0.310, 0.316}};
            return true;
        case 9:  // BT.2020 and BT.2100
            primaries = {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, {kD65[0], kD65[1]}};
            return true;
        case 11:  // DCI-P3, its own white
            primaries = {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.314, 0.351}};
            return true;
        case 12:  // Display P3
            primaries = {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {kD65[0], kD65[1]}};
            return true;
        case 22:  // EBU Tech 3213
            primaries = {{0.630, 0.340}, {0.295, 0.605}, {0.155, 0.077}, {kD65[0], kD65[1]}};
            return true;
        default:  // 1 (sRGB and BT.709) and all others
            primaries = kSrgbPrimaries;
            return false;
    }
}

// A tone curve from encoded values to linear light as LittleCMS's parametric curves take it: type
// 1, Y = X^g; type 4, Y = (aX + b)^g from X = d up, and Y = cX below.
struct ToneCurve {
    int type;          // 1 or 4
    double params[5];  // g, a, b, c, d; type 1 reads g only
};

// sRGB's curve (IEC 61966-2-1).
constexpr ToneCurve kSrgbCurve = {4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}};

// The curve a TransferCharacteristics code point names, as the inverse of its encoding function;
// false for those treated as sRGB's.
bool CurveOf(std::uint16_t code, ToneCurve& curve) {
    switch (code) {
        case 1:   // BT.709: V = 1.099 L^0.45 − 0.099 from L = 0.018 (V = 0.081) up, 4.5 L below
        case 6:   // BT.601: the same function
        case 11:  // IEC 61966-2-4 (xvYCC): BT.709's over the range an RGB profile holds
        case 12:  // BT.1361: likewise
        case 14:  // BT.2020, 10 bits: BT.709's
        case 15:  // BT.2020, 12 bits: BT.709's
            curve = {4, {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081}};
            return true;
        case 7:  // SMPTE 240M: V = 1.1115 L^0.45 − 0.1115 from L = 0.0228 (V = 0.0912) up, 4 L
                 // below
            curve = {4, {1 / 0.45, 1 / 1.1115, 0.1115 / 1.1115, 1 / 4.0, 0.0912}};
            return true;
        case 4:  // BT.470 System M: gamma 2.2
            curve = {1, {2.2, 0, 0, 0, 0}};
            return true;
        case 5:  // BT.470 System B, G: gamma 2.8
            curve = {1, {2.8, 0, 0, 0, 0}};
            return true;
        case 8:  // linear light
            curve = {1, {1.0, 0, 0, 0, 0}};
            return true;
        default:  // 13 (sRGB), unspecified, logarithmic, PQ, HLG, SMPTE 428
            curve = kSrgbCurve;
            return false;
    }
}

cmsCIExyY XyY(const double xy[2]) {
    return {xy[0], xy[1], 1.0};
}

// An RGB profile of the primaries and curve, in the context; null when LittleCMS fails.
ProfilePtr MakeRgbProfile(cmsContext context, const Chromaticities& primaries,
                          const ToneCurve& curve) {
    cmsToneCurve* tone = cmsBuildParametricToneCurve(context, curve.type, curve.params);
    if (tone == nullptr) {
        return nullptr;
    }
    const cmsCIExyY white = XyY(primaries.white);
    const cmsCIExyYTRIPLE triple = {XyY(primaries.red), XyY(primaries.green), XyY(primaries.blue)};
    cmsToneCurve* curves[3] = {tone, tone, tone};
    ProfilePtr profile(cmsCreateRGBProfileTHR(context, &white, &triple, curves));
    cmsFreeToneCurve(tone);
    return profile;
}

}  // namespace

ColourConversionPtr MakeColourConversion(const std::uint8_t* profile, std::size_t size,
                                         PixelLayout layout) {
    // An ICC profile's header alone is 128 bytes.
    if (profile == nullptr || size < 128 || size > kMaxColourProfileBytes) {
        return nullptr;
    }
    ColourConversionPtr conversion = NewConversion(layout);
    if (!conversion) {
        return nullptr;
    }
    // Declared after the conversion, so freed before the context it belongs to.
    ProfilePtr input(cmsOpenProfileFromMemTHR(conversion->context.get(), profile,
                                              static_cast<cmsUInt32Number>(size)));
    if (!input || !DescribesLayout(input.get(), layout) || !Complete(*conversion, input.get())) {
        return nullptr;
    }
    return Finish(std::move(conversion), input);
}

ColourConversionPtr MakeDescribedConversion(const ColourDescription& description,
                                            PixelLayout layout) {
    if (layout != PixelLayout::Rgb && layout != PixelLayout::Rgba) {
        return nullptr;
    }
    Chromaticities primaries{};
    ToneCurve curve{};
    const bool ownPrimaries = PrimariesOf(description.primaries, primaries);
    const bool ownCurve = CurveOf(description.transfer, curve);
    if (!ownPrimaries && !ownCurve) {
        return nullptr;  // sRGB: nothing to convert, and no LittleCMS needed to know it
    }
    ColourConversionPtr conversion = NewConversion(layout);
    if (!conversion) {
        return nullptr;
    }
    // Declared after the conversion, so freed before the context it belongs to.
    ProfilePtr input = MakeRgbProfile(conversion->context.get(), primaries, curve);
    if (!input || !Complete(*conversion, input.get())) {
        return nullptr;
    }
    return Finish(std::move(conversion), input);
}

void ConvertToSrgb(const ColourConversion& conversion, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t count) {
    if (conversion.tables) {
        const SeparableTables& tables = *conversion.tables;
        switch (conversion.layout) {
            case PixelLayout::Grey:
                ConvertSeparable<1, 3, true>(tables, in, out, count);
                return;
            case PixelLayout::GreyAlpha:
                ConvertSeparable<2, 4, true>(tables, in, out, count);
                return;
            case PixelLayout::Rgb:
                ConvertSeparable<3, 3, false>(tables, in, out, count);
                return;
            case PixelLayout::Rgba:
                ConvertSeparable<4, 4, false>(tables, in, out, count);
                return;
            case PixelLayout::Cmyk:
            case PixelLayout::CmykInverted:
                return;  // never separable
        }
        return;
    }
    const auto inBytes = static_cast<std::size_t>(LayoutBytes(conversion.layout));
    const auto outBytes = static_cast<std::size_t>(ConvertedBytes(conversion.layout));
    for (std::size_t done = 0; done < count;) {
        const std::size_t batch = std::min(count - done, kTransformBatch);
        cmsDoTransform(conversion.transform.get(), in + done * inBytes, out + done * outBytes,
                       static_cast<cmsUInt32Number>(batch));
        done += batch;
    }
}

void WarmUpColour() {
    // LittleCMS stamps every profile it opens or makes with the time, and glibc reads the time
    // zone (/etc/localtime) the first time it is asked: here, before confinement forbids it.
    Quota quota;
    const ContextPtr context = MakeContext(quota);
    if (context) {
        const ProfilePtr srgb(cmsCreate_sRGBProfileTHR(context.get()));
    }
}

}  // namespace decode

// Colour management of decoded pixels: an embedded ICC profile says what a picture's numbers
// mean, and the target is sRGB (what the program's textures are shown as), so rows are
// converted from the profile to sRGB in the worker, at the decoded size, before the stretch.
// LittleCMS 2 reads the profile and defines the conversion, in a context of its own per picture
// with a memory quota; nothing outlives the conversion. Any profile that cannot be used leaves
// the picture drawn as if it were sRGB, as pictures without a profile are: never a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace decode {

// Largest embedded profile used, in bytes; a larger one is ignored. Real profiles are a few
// hundred bytes (matrix and curves) to a few hundred kilobytes (printers' tables).
constexpr std::size_t kMaxColourProfileBytes = std::size_t{4} << 20;

// Memory LittleCMS may hold for one picture's conversion, in bytes; beyond it its allocations
// fail and the profile is ignored.
constexpr std::size_t kMaxColourMemoryBytes = std::size_t{64} << 20;

// The pixel layouts a conversion reads, 8 bits a sample. Converted pixels are red, green, blue,
// with alpha after them for the layouts that have it.
enum class PixelLayout : std::uint8_t {
    Grey,          // 1 byte: grey
    GreyAlpha,     // 2 bytes: grey, alpha
    Rgb,           // 3 bytes: red, green, blue
    Rgba,          // 4 bytes: red, green, blue, alpha
    Cmyk,          // 4 bytes: cyan, magenta, yellow, black ink
    CmykInverted,  // 4 bytes: the same stored as 255 − ink, as Adobe applications write them
};

// Bytes of one pixel in the layout.
int LayoutBytes(PixelLayout layout);

// Bytes of one converted pixel: 4 for the layouts with alpha, else 3.
int ConvertedBytes(PixelLayout layout);

struct ColourConversion;
struct ColourConversionDeleter {
    void operator()(ColourConversion* conversion) const;
};
// A conversion from one picture's profile to sRGB, owned; it frees all LittleCMS held for it.
using ColourConversionPtr = std::unique_ptr<ColourConversion, ColourConversionDeleter>;

// The conversion of pixels in layout from the profile's colours to sRGB. Null, meaning "draw the
// numbers as sRGB", when there is no profile, it is larger than kMaxColourProfileBytes, LittleCMS
// refuses it or runs past kMaxColourMemoryBytes, it describes pixels of another colour space than
// the layout's or is not a device profile, or it describes sRGB itself (converting would change
// nothing).
ColourConversionPtr MakeColourConversion(const std::uint8_t* profile, std::size_t size,
                                         PixelLayout layout);

// A picture's colours as a colour description names them by ITU-T H.273 code points, instead of
// an ICC profile: the nclx form of HEIF's colr box, which AVIF and HEIC pictures carry. Its third
// number, the matrix from luma and chroma to red, green and blue, is the decoding library's to
// apply; what is left to say what the red, green and blue numbers mean is these two.
struct ColourDescription {
    std::uint16_t primaries = 2;  // ColourPrimaries: 1 sRGB and BT.709, 9 BT.2020, 12 Display P3
    std::uint16_t transfer = 2;   // TransferCharacteristics: 1 BT.709, 8 linear, 13 sRGB
};

// The conversion of pixels in layout (Rgb or Rgba) from the described colours to sRGB, through a
// profile LittleCMS builds from the primaries and a curve for the transfer. Primaries: 1, 4–9,
// 11 (DCI-P3), 12 (Display P3), 22. Transfers: sRGB's (13), BT.709's and those defined as it (1,
// 6, 11, 12, 14, 15), SMPTE 240M (7), gamma 2.2 (4) and 2.8 (5), linear (8). Any other primaries
// count as sRGB's, and any other transfer (unspecified, the logarithmic ones, and PQ and HLG,
// which need tone mapping to an sRGB screen) as sRGB's curve. Null when that leaves sRGB itself,
// or LittleCMS fails.
ColourConversionPtr MakeDescribedConversion(const ColourDescription& description,
                                            PixelLayout layout);

// Converts count pixels at in (the conversion's layout) to sRGB at out (ConvertedBytes each;
// alpha copied unchanged). in and out may be the same memory when the layout's pixels are as
// large as the converted ones (Rgb, Rgba); otherwise they must not overlap.
void ConvertToSrgb(const ColourConversion& conversion, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t count);

}  // namespace decode

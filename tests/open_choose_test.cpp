// How the launcher judges and orders files: natural name order, the careful TGA header check
// that keeps TGA pictures from becoming grey squares, the verdict for a file's first bytes and
// name, and the formats it names to the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/recognise/recognise.h"
#include "open/choose.h"

namespace {

using Header = std::array<std::uint8_t, 18>;

TEST(NaturalOrder, OrdersNumbersByValueAndLettersWithoutCase) {
    struct Pair {
        const char* before;
        const char* after;
    };
    const Pair pairs[] = {
        {"picture2.jpg", "picture10.jpg"},
        {"photo 9", "photo 10"},
        {"a", "B"},
        {"B", "c"},
        {"file", "file1"},
        {"x1y2", "x1y10"},
        {"1", "a"},
        // Equal by value, then byte order decides, so the order is total.
        {"x01", "x1"},
        {"A", "a"},
        // Longer than any integer type.
        {"img99999999999999999999", "img100000000000000000000"},
        // Bytes past ASCII (UTF-8, Latin-1) come after the letters.
        {"z", "\xc3\xa9"},
    };
    for (const Pair& pair : pairs) {
        EXPECT_TRUE(launcher::NaturalLess(pair.before, pair.after))
            << pair.before << " < " << pair.after;
        EXPECT_FALSE(launcher::NaturalLess(pair.after, pair.before))
            << pair.after << " < " << pair.before;
        EXPECT_FALSE(launcher::NaturalLess(pair.before, pair.before)) << pair.before;
    }
}

TEST(NaturalOrder, SortsAFolderAsAPersonCounts) {
    std::vector<std::string> names = {"photo 10.jpg", "Photo 3.jpg",  "photo 1.jpg",
                                      "photo 2.jpg",  "photo 20.jpg", "photo 100.jpg"};
    std::sort(names.begin(), names.end(), launcher::NaturalLess);
    const std::vector<std::string> expected = {"photo 1.jpg",  "photo 2.jpg",  "Photo 3.jpg",
                                               "photo 10.jpg", "photo 20.jpg", "photo 100.jpg"};
    EXPECT_EQ(names, expected);
}

// An 18-byte TGA header; the colour map fields are left 0 unless a map is asked for.
Header Tga(std::uint8_t imageType, std::uint8_t depth, std::uint16_t width = 4,
           std::uint16_t height = 3, std::uint8_t mapEntryBits = 0) {
    Header header{};
    header[2] = imageType;
    if (mapEntryBits != 0) {
        header[1] = 1;
        header[5] = 16;  // map length 16
        header[7] = mapEntryBits;
    }
    header[12] = static_cast<std::uint8_t>(width & 0xFF);
    header[13] = static_cast<std::uint8_t>(width >> 8);
    header[14] = static_cast<std::uint8_t>(height & 0xFF);
    header[15] = static_cast<std::uint8_t>(height >> 8);
    header[16] = depth;
    return header;
}

Header With(Header header, std::size_t offset, std::uint8_t value) {
    header[offset] = value;
    return header;
}

TEST(TgaCheck, AcceptsEveryImageTypeAndRefusesWhatIsNoTga) {
    struct Case {
        const char* what;
        Header header;
        bool tga;
    };
    const Case cases[] = {
        {"true colour, 24 bits", Tga(2, 24), true},
        {"true colour, 32 bits, run-length", Tga(10, 32), true},
        {"true colour, 16 bits", Tga(2, 16), true},
        {"greyscale", Tga(3, 8), true},
        {"greyscale, run-length", Tga(11, 8), true},
        {"colour-mapped", Tga(1, 8, 4, 3, 24), true},
        {"colour-mapped, run-length", Tga(9, 8, 4, 3, 32), true},
        {"with an image id", With(Tga(2, 24), 0, 12), true},
        {"top-down with 8 alpha bits", With(Tga(2, 32), 17, 0x28), true},
        {"no image data (type 0)", Tga(0, 24), false},
        {"unknown image type", Tga(4, 24), false},
        {"run-length bit on an unknown type", Tga(12, 24), false},
        {"zero width", Tga(2, 24, 0, 3), false},
        {"zero height", Tga(2, 24, 4, 0), false},
        {"true colour of 8 bits", Tga(2, 8), false},
        {"greyscale of 24 bits", Tga(3, 24), false},
        {"colour-mapped without a map", Tga(1, 8), false},
        {"map of 7-bit entries", Tga(1, 8, 4, 3, 7), false},
        {"map fields set without a map", With(Tga(2, 24), 5, 1), false},
        {"map type 2", With(Tga(2, 24), 1, 2), false},
        {"interleaved rows", With(Tga(2, 24), 17, 0x40), false},
        // An icon directory: reserved 0, type 1, one entry; a cursor: type 2.
        {"icon", Header{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0x68, 4, 0, 0}, false},
        {"cursor", Header{0, 0, 2, 0, 1, 0, 32, 32, 0, 0, 4, 0, 4, 0, 0xA8, 8, 0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launcher::LooksLikeTga(c.header.data(), c.header.size()), c.tga) << c.what;
    }
    const Header plain = Tga(2, 24);
    EXPECT_FALSE(launcher::LooksLikeTga(plain.data(), plain.size() - 1)) << "17 bytes";
}

TEST(FileKind, TgaWinsOverTheIconSignatureAndOthersFollowTheDecoder) {
    // 00 00 02 00: the decoder's icon recognition claims a plain TGA, which it cannot open.
    const Header plain = Tga(2, 24);
    ASSERT_EQ(decode::RecognisePicture(plain.data(), plain.size()), decode::PictureFormat::Icon);

    using launcher::Decoder;
    using launcher::FileKind;
    const std::vector<std::uint8_t> tga(plain.begin(), plain.end());
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::vector<std::uint8_t> bmp = {'B', 'M', 0x36, 0, 0, 0};
    const std::vector<std::uint8_t> icon = {0, 0, 1, 0, 1, 0};
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    const std::string svgText = "<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg'>";
    const std::vector<std::uint8_t> svg(svgText.begin(), svgText.end());
    const std::vector<std::uint8_t> webp = {'R', 'I', 'F', 'F', 0x1A, 0,   0,   0,
                                            'W', 'E', 'B', 'P', 'V',  'P', '8', 'L'};
    const std::vector<std::uint8_t> tiff = {'I', 'I', 0x2A, 0, 8, 0, 0, 0};
    const std::vector<std::uint8_t> bigTiff = {'M', 'M', 0, 0x2B, 0, 8, 0, 0};
    const std::vector<std::uint8_t> jxl = {0xFF, 0x0A, 0xF8, 0x1F};
    // HEIF files, told apart by their file-type box's brands: AV1 (AVIF), HEVC (HEIC), and the
    // codec-neutral brand alone, which the HEIC decoder reads.
    const std::vector<std::uint8_t> avif = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f',
                                            0, 0, 0, 0,  'm', 'i', 'f', '1', 'm', 'i', 'a', 'f'};
    const std::vector<std::uint8_t> heic = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c',
                                            0, 0, 0, 0,  'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    const std::vector<std::uint8_t> heif = {0,   0,   0,   16,  'f', 't', 'y', 'p',
                                            'm', 'i', 'f', '1', 0,   0,   0,   0};
    // The JPEG XL container's signature box differs from JPEG 2000's (below) in its type only.
    const std::vector<std::uint8_t> jxlBox = {0,   0,   0,    0x0C, 'J',  'X',
                                              'L', ' ', '\r', '\n', 0x87, '\n'};
    const std::string xhtmlText = "<?xml version='1.0'?>\n<html><svg/></html>";
    const std::vector<std::uint8_t> xhtml(xhtmlText.begin(), xhtmlText.end());
    // Pictures no varnolt opens: said to be what they are, not passed over as no picture.
    const std::vector<std::uint8_t> jp2 = {0,   0,   0,    0x0C, 'j',  'P',
                                           ' ', ' ', '\r', '\n', 0x87, '\n'};
    const std::vector<std::uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1};
    const std::vector<std::uint8_t> exr = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
    const std::vector<std::uint8_t> cr3 = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'c', 'r', 'x', ' '};
    const std::vector<std::uint8_t> pgm = {'P', '5', '\n', '1', ' ', '1'};
    // A NUL-led signature must not match bytes that merely start with NUL, nor a short file.
    const std::vector<std::uint8_t> zeros = {0, 0, 0, 0x0C, 'x'};
    struct Case {
        const char* what;
        const std::vector<std::uint8_t>& bytes;
        Decoder decoder;
        FileKind kind;
        const char* reason;  // a part of the reason given, for Unshowable
    };
    const Case cases[] = {
        {"TGA, ours", tga, Decoder::Ours, FileKind::Unshowable, "a TGA picture (varnolt reads"},
        {"TGA, the desktop's", tga, Decoder::Desktop, FileKind::Unshowable, "a TGA picture"},
        {"JPEG, ours", jpeg, Decoder::Ours, FileKind::Picture, ""},
        {"JPEG, the desktop's", jpeg, Decoder::Desktop, FileKind::Picture, ""},
        {"PNG, ours", png, Decoder::Ours, FileKind::Picture, ""},
        // A folder of PNG screenshots is reported on Windows, not shown as grey squares.
        {"PNG, the desktop's", png, Decoder::Desktop, FileKind::Unshowable,
         "a PNG picture (the Windows picture decoder does not open PNG)"},
        {"BMP, the desktop's", bmp, Decoder::Desktop, FileKind::Picture, ""},
        {"icon, the desktop's", icon, Decoder::Desktop, FileKind::Picture, ""},
        {"SVG, ours", svg, Decoder::Ours, FileKind::Picture, ""},
        {"SVG, the desktop's", svg, Decoder::Desktop, FileKind::Unshowable,
         "an SVG picture (the Windows picture decoder does not open SVG)"},
        // Today's photo formats: each shown here, each named as users know it on Windows.
        {"WebP, ours", webp, Decoder::Ours, FileKind::Picture, ""},
        {"WebP, the desktop's", webp, Decoder::Desktop, FileKind::Unshowable,
         "a WebP picture (the Windows picture decoder does not open WebP)"},
        {"TIFF, ours", tiff, Decoder::Ours, FileKind::Picture, ""},
        {"TIFF, the desktop's", tiff, Decoder::Desktop, FileKind::Unshowable,
         "a TIFF picture (the Windows picture decoder does not open TIFF)"},
        {"BigTIFF, ours", bigTiff, Decoder::Ours, FileKind::Picture, ""},
        {"BigTIFF, the desktop's", bigTiff, Decoder::Desktop, FileKind::Unshowable,
         "a TIFF picture"},
        {"JPEG XL, ours", jxl, Decoder::Ours, FileKind::Picture, ""},
        {"JPEG XL, the desktop's", jxl, Decoder::Desktop, FileKind::Unshowable,
         "a JPEG XL picture (the Windows picture decoder does not open JPEG XL)"},
        {"JPEG XL container, ours", jxlBox, Decoder::Ours, FileKind::Picture, ""},
        {"AVIF, ours", avif, Decoder::Ours, FileKind::Picture, ""},
        {"AVIF, the desktop's", avif, Decoder::Desktop, FileKind::Unshowable,
         "an AVIF picture (the Windows picture decoder does not open AVIF)"},
        {"HEIC, ours", heic, Decoder::Ours, FileKind::Picture, ""},
        {"HEIC, the desktop's", heic, Decoder::Desktop, FileKind::Unshowable,
         "a HEIC picture (the Windows picture decoder does not open HEIC)"},
        {"HEIF, ours", heif, Decoder::Ours, FileKind::Picture, ""},
        {"HEIF, the desktop's", heif, Decoder::Desktop, FileKind::Unshowable, "a HEIC picture"},
        // XML whose root is not svg is no picture, whatever it holds.
        {"XHTML, ours", xhtml, Decoder::Ours, FileKind::Other, ""},
        {"text, ours", text, Decoder::Ours, FileKind::Other, ""},
        {"text, the desktop's", text, Decoder::Desktop, FileKind::Other, ""},
        {"JPEG 2000", jp2, Decoder::Ours, FileKind::Unshowable,
         "a JPEG 2000 picture (varnolt does not open JPEG 2000)"},
        {"Photoshop", psd, Decoder::Ours, FileKind::Unshowable, "a Photoshop picture"},
        {"OpenEXR", exr, Decoder::Ours, FileKind::Unshowable,
         "an OpenEXR picture (varnolt does not open OpenEXR)"},
        {"Canon CR3", cr3, Decoder::Desktop, FileKind::Unshowable, "a Canon CR3 picture"},
        {"portable anymap", pgm, Decoder::Ours, FileKind::Unshowable, "a portable anymap"},
        {"zeros", zeros, Decoder::Ours, FileKind::Other, ""},
    };
    for (const Case& c : cases) {
        const launcher::Verdict verdict =
            launcher::JudgeBytes(c.bytes.data(), c.bytes.size(), c.decoder);
        EXPECT_EQ(verdict.kind, c.kind) << c.what;
        EXPECT_NE(verdict.reason.find(c.reason), std::string::npos)
            << c.what << ": " << verdict.reason;
    }
    EXPECT_EQ(launcher::JudgeBytes(text.data(), 0, Decoder::Ours).kind, FileKind::Other);
}

// The bytes of a gzip member (deflate) with the header flags given and the header fields after
// the fixed ten bytes, then a little compressed data.
std::vector<std::uint8_t> Gzip(std::uint8_t flags, const std::string& fields) {
    const std::string bytes = std::string("\x1F\x8B\x08", 3) + static_cast<char>(flags) +
                              std::string(5, '\0') + '\x03' + fields + "\x4B\x4C\x4A\x06";
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

TEST(FileKind, CompressedSvgIsToldByItsNameAndNeverCalledNoPicture) {
    using launcher::Decoder;
    using launcher::FileKind;
    using namespace std::string_literals;
    constexpr std::uint8_t kExtra = 0x04;
    constexpr std::uint8_t kName = 0x08;
    const std::vector<std::uint8_t> bare = Gzip(0, "");
    // The name gzip keeps of the file it compressed, after an extra field or alone.
    const std::vector<std::uint8_t> keptSvg = Gzip(kName, "Drawing.SVG\0"s);
    const std::vector<std::uint8_t> extraThenSvg = Gzip(kExtra | kName, "\x04\0abcdlogo.svg\0"s);
    const std::vector<std::uint8_t> keptText = Gzip(kName, "notes.txt\0"s);
    // A kept name that goes on past the bytes read, and an extra field longer than them.
    std::vector<std::uint8_t> endless = Gzip(kName, "drawing.svg");
    endless.resize(10 + 11);
    const std::vector<std::uint8_t> longExtra = Gzip(kExtra | kName, "\xFF\xFFlogo.svg\0"s);
    const std::string svgText = "<svg xmlns='http://www.w3.org/2000/svg'/>";
    const std::vector<std::uint8_t> svg(svgText.begin(), svgText.end());
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    struct Case {
        const char* what;
        const std::vector<std::uint8_t>& bytes;
        const char* name;
        Decoder decoder;
        FileKind kind;
        const char* reason;
    };
    const Case cases[] = {
        {".svgz", bare, "drawing.svgz", Decoder::Ours, FileKind::Unshowable,
         "a compressed SVG picture (varnolt opens SVG only uncompressed)"},
        {".svg.gz in capitals, the desktop's", bare, "DRAWING.SVG.GZ", Decoder::Desktop,
         FileKind::Unshowable,
         "a compressed SVG picture (the Windows picture decoder does not "
         "open SVG)"},
        {"the name gzip kept", keptSvg, "download", Decoder::Ours, FileKind::Unshowable,
         "a compressed SVG picture"},
        {"the name kept after an extra field", extraThenSvg, "logo.gz", Decoder::Ours,
         FileKind::Unshowable, "a compressed SVG picture"},
        // Any other gzip file is no picture, whatever it holds.
        {"a gzip file of another name", bare, "notes.gz", Decoder::Ours, FileKind::Other, ""},
        {"a kept name of another file", keptText, "notes.txt.gz", Decoder::Ours, FileKind::Other,
         ""},
        {"a kept name cut off", endless, "x.gz", Decoder::Ours, FileKind::Other, ""},
        {"an extra field past the end", longExtra, "x.gz", Decoder::Ours, FileKind::Other, ""},
        // The name alone makes nothing a picture, nor keeps one from being shown.
        {"text named .svgz", text, "notes.svgz", Decoder::Ours, FileKind::Other, ""},
        {"plain SVG named .svgz", svg, "drawing.svgz", Decoder::Ours, FileKind::Picture, ""},
    };
    for (const Case& c : cases) {
        const launcher::Verdict verdict =
            launcher::JudgeBytes(c.bytes.data(), c.bytes.size(), c.decoder, c.name);
        EXPECT_EQ(verdict.kind, c.kind) << c.what;
        EXPECT_NE(verdict.reason.find(c.reason), std::string::npos)
            << c.what << ": " << verdict.reason;
    }
}

// What --help lists: on Windows only the formats the desktop's decoder opens, each by the name
// users know rather than the decoder's short one.
TEST(ShownFormats, NamesWhatEachDecoderOpens) {
    EXPECT_EQ(launcher::ShownFormats(launcher::Decoder::Ours),
              "JPEG, PNG, WebP, TIFF, JPEG XL, AVIF, HEIC, BMP, GIF, ICO, EMF, WMF, SVG");
    EXPECT_EQ(launcher::ShownFormats(launcher::Decoder::Desktop), "JPEG, BMP, GIF, ICO, EMF, WMF");
}

}  // namespace

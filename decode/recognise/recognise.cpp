#include "decode/recognise/recognise.h"

#include <algorithm>
#include <cstring>

namespace decode {
namespace {

constexpr std::uint8_t kJpegStart[3] = {0xFF, 0xD8, 0xFF};
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kRiff[4] = {'R', 'I', 'F', 'F'};
constexpr std::uint8_t kWebp[4] = {'W', 'E', 'B', 'P'};
// The RIFF form type follows the tag and the 32-bit size.
constexpr std::size_t kRiffFormOffset = 8;
// Byte order, then the version: 42 for TIFF, 43 for BigTIFF (64-bit offsets), in that order.
constexpr std::uint8_t kTiffLittle[4] = {'I', 'I', 42, 0};
constexpr std::uint8_t kTiffBig[4] = {'M', 'M', 0, 42};
constexpr std::uint8_t kBigTiffLittle[4] = {'I', 'I', 43, 0};
constexpr std::uint8_t kBigTiffBig[4] = {'M', 'M', 0, 43};
// A bare JPEG XL codestream, and the ISO-BMFF container's signature box ('JXL ', then CR LF 87 LF).
constexpr std::uint8_t kJxlCodestream[2] = {0xFF, 0x0A};
constexpr std::uint8_t kJxlContainer[12] = {0,   0,   0,    0x0C, 'J',  'X',
                                            'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
// EMR_HEADER's type (1) as a little-endian 32-bit value, and " EMF" at byte 40 of that record.
constexpr std::uint8_t kEmfHeaderType[4] = {1, 0, 0, 0};
constexpr std::uint8_t kEmfSignature[4] = {' ', 'E', 'M', 'F'};
constexpr std::size_t kEmfSignatureOffset = 40;
// D7 CD C6 9A: 0x9AC6CDD7 little-endian.
constexpr std::uint8_t kWmfPlaceableKey[4] = {0xD7, 0xCD, 0xC6, 0x9A};
// A standard WMF header's own size field, in 16-bit words.
constexpr std::uint16_t kWmfHeaderWords = 9;

// An ISO base media file (HEIF: AVIF and HEIC) opens with its file-type box: a 32-bit size, "ftyp",
// the major brand, a minor version, then compatible brands to the box's end.
constexpr std::uint8_t kFileTypeBox[4] = {'f', 't', 'y', 'p'};
constexpr std::size_t kFileTypeOffset = 4;
constexpr std::size_t kMajorBrandOffset = 8;
constexpr std::size_t kCompatibleBrandsOffset = 16;

// The brands that make a HEIF file AVIF: AV1 still pictures and AV1 sequences.
constexpr const char* kAvifBrands[] = {"avif", "avis"};
// The brands of HEVC pictures and sequences, and the codec-neutral HEIF brands, which libheif
// reads whatever the codec.
constexpr const char* kHeicBrands[] = {"heic", "heix", "heim", "heis",
                                       "hevc", "hevx", "mif1", "msf1"};

// True when the bytes hold count bytes at offset equal to expected.
bool BytesAt(const std::uint8_t* data, std::size_t size, std::size_t offset,
             const std::uint8_t* expected, std::size_t count) {
    return size >= offset + count && std::memcmp(data + offset, expected, count) == 0;
}

// Little-endian 16-bit field; the caller has checked the bytes are there.
std::uint16_t Word(const std::uint8_t* data, std::size_t offset) {
    return static_cast<std::uint16_t>(data[offset] | data[offset + 1] << 8);
}

// True when the file-type box at the start names one of the brands, as its major brand or among
// the compatible brands that lie within both the box and the first kRecognitionBytes; false when
// the bytes do not begin with a file-type box.
template <std::size_t N>
bool HasBrand(const std::uint8_t* data, std::size_t size, const char* const (&brands)[N]) {
    if (!BytesAt(data, size, kFileTypeOffset, kFileTypeBox, sizeof kFileTypeBox)) {
        return false;
    }
    const std::size_t box = static_cast<std::size_t>(data[0]) << 24 |
                            static_cast<std::size_t>(data[1]) << 16 |
                            static_cast<std::size_t>(data[2]) << 8 | data[3];
    if (box < kCompatibleBrandsOffset) {
        return false;
    }
    const std::size_t end = std::min({box, size, kRecognitionBytes});
    const auto named = [&](std::size_t offset) {
        for (const char* brand : brands) {
            if (offset + 4 <= end && std::memcmp(data + offset, brand, 4) == 0) {
                return true;
            }
        }
        return false;
    };
    if (named(kMajorBrandOffset)) {
        return true;
    }
    for (std::size_t offset = kCompatibleBrandsOffset; offset + 4 <= end; offset += 4) {
        if (named(offset)) {
            return true;
        }
    }
    return false;
}

// What the list says of each format, in its order.
struct FormatRow {
    const char* name;                                             // short name
    bool (*matches)(const std::uint8_t* data, std::size_t size);  // the recogniser
    bool desktop;  // the desktop's own decoder on Windows opens it too
};

constexpr FormatRow kFormats[] = {
#define VARNOLT_FORMAT_ROW(id, name, recogniser, backend, warmUp, rights, conversion, desktop) \
    {name, recogniser, desktop},
    VARNOLT_PICTURE_FORMATS(VARNOLT_FORMAT_ROW)
#undef VARNOLT_FORMAT_ROW
};
static_assert(sizeof kFormats / sizeof kFormats[0] == kPictureFormatCount, "one row per format");

}  // namespace

PictureFormat RecognisePicture(const std::uint8_t* data, std::size_t size) {
    for (std::uint32_t format = 0; format < kPictureFormatCount; ++format) {
        if (kFormats[format].matches(data, size)) {
            return static_cast<PictureFormat>(format);
        }
    }
    return PictureFormat::Unknown;
}

const char* PictureFormatName(PictureFormat format) {
    const auto index = static_cast<std::uint32_t>(format);
    return index < kPictureFormatCount ? kFormats[index].name : "unknown";
}

bool DesktopDecoderOpens(PictureFormat format) {
    const auto index = static_cast<std::uint32_t>(format);
    return index < kPictureFormatCount && kFormats[index].desktop;
}

bool IsJpeg(const std::uint8_t* data, std::size_t size) {
    return BytesAt(data, size, 0, kJpegStart, sizeof kJpegStart);
}

bool IsPng(const std::uint8_t* data, std::size_t size) {
    return BytesAt(data, size, 0, kPngSignature, sizeof kPngSignature);
}

bool IsWebp(const std::uint8_t* data, std::size_t size) {
    return BytesAt(data, size, 0, kRiff, sizeof kRiff) &&
           BytesAt(data, size, kRiffFormOffset, kWebp, sizeof kWebp);
}

// Classic TIFF and BigTIFF in either byte order; libtiff opens all four.
bool IsTiff(const std::uint8_t* data, std::size_t size) {
    return BytesAt(data, size, 0, kTiffLittle, sizeof kTiffLittle) ||
           BytesAt(data, size, 0, kTiffBig, sizeof kTiffBig) ||
           BytesAt(data, size, 0, kBigTiffLittle, sizeof kBigTiffLittle) ||
           BytesAt(data, size, 0, kBigTiffBig, sizeof kBigTiffBig);
}

bool IsJpegXl(const std::uint8_t* data, std::size_t size) {
    return BytesAt(data, size, 0, kJxlCodestream, sizeof kJxlCodestream) ||
           BytesAt(data, size, 0, kJxlContainer, sizeof kJxlContainer);
}

// Only "BM": gdk-pixbuf reads no other of the old OS/2 signatures.
bool IsBmp(const std::uint8_t* data, std::size_t size) {
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

bool IsGif(const std::uint8_t* data, std::size_t size) {
    return size >= 6 &&
           (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

bool IsAvif(const std::uint8_t* data, std::size_t size) {
    return HasBrand(data, size, kAvifBrands);
}

// A codec-neutral HEIF file (mif1, msf1) that names avif among its brands is AVIF (an AV1 picture,
// for libavif); without it, HEIC, for libheif, which also reads the AV1 items of a HEIF file that
// does not say it is AVIF.
bool IsHeic(const std::uint8_t* data, std::size_t size) {
    return HasBrand(data, size, kHeicBrands) && !HasBrand(data, size, kAvifBrands);
}

bool IsIcon(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || Word(data, 0) != 0) {
        return false;
    }
    const std::uint16_t type = Word(data, 2);
    return type == 1 || type == 2;  // icon or cursor: the same container
}

// An EMF begins with EMR_HEADER and carries " EMF" at byte 40.
bool IsEmf(const std::uint8_t* data, std::size_t size) {
    return BytesAt(data, size, 0, kEmfHeaderType, sizeof kEmfHeaderType) &&
           BytesAt(data, size, kEmfSignatureOffset, kEmfSignature, sizeof kEmfSignature);
}

bool IsWmfPlaceable(const std::uint8_t* data, std::size_t size) {
    return BytesAt(data, size, 0, kWmfPlaceableKey, sizeof kWmfPlaceableKey);
}

bool IsWmfHeaderAt(const std::uint8_t* data, std::size_t size, std::size_t offset) {
    if (size < offset + 6) {
        return false;
    }
    const std::uint16_t type = Word(data, offset);
    const std::uint16_t version = Word(data, offset + 4);
    return (type == 1 || type == 2) && Word(data, offset + 2) == kWmfHeaderWords &&
           (version == 0x0100 || version == 0x0300);
}

// A WMF starts with the placeable key or a standard header.
bool IsWmf(const std::uint8_t* data, std::size_t size) {
    return IsWmfPlaceable(data, size) || IsWmfHeaderAt(data, size, 0);
}

namespace {

constexpr std::uint8_t kUtf8ByteOrderMark[3] = {0xEF, 0xBB, 0xBF};
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

bool TextAt(const std::uint8_t* data, std::size_t size, std::size_t offset, const char* text) {
    return BytesAt(data, size, offset, reinterpret_cast<const std::uint8_t*>(text),
                   std::strlen(text));
}

// The offset just past the first text at or after offset, or kNotFound.
std::size_t PastText(const std::uint8_t* data, std::size_t size, std::size_t offset,
                     const char* text) {
    const std::size_t length = std::strlen(text);
    for (std::size_t at = offset; at + length <= size; ++at) {
        if (std::memcmp(data + at, text, length) == 0) {
            return at + length;
        }
    }
    return kNotFound;
}

bool IsXmlSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The characters of an XML name as far as recognition needs them: ASCII letters, digits and
// punctuation, and any byte of a multi-byte UTF-8 character.
bool IsNameByte(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || c >= 0x80;
}

// The offset just past a DOCTYPE whose "<!DOCTYPE" ends before offset, or kNotFound: its quoted
// identifiers and its internal subset (declarations in brackets, with quoted values and
// comments) may hold '>' themselves.
std::size_t PastDoctype(const std::uint8_t* data, std::size_t size, std::size_t offset) {
    bool subset = false;
    for (std::size_t at = offset; at < size;) {
        const std::uint8_t c = data[at];
        if (c == '"' || c == '\'') {
            const char quote[2] = {static_cast<char>(c), '\0'};
            at = PastText(data, size, at + 1, quote);
        } else if (subset && TextAt(data, size, at, "<!--")) {
            at = PastText(data, size, at + 4, "-->");
        } else if (c == '>' && !subset) {
            return at + 1;
        } else {
            subset = c == '[' ? true : (c == ']' ? false : subset);
            ++at;
        }
        if (at == kNotFound) {
            return kNotFound;
        }
    }
    return kNotFound;
}

// The offset of the root element's '<': past a byte order mark, then whitespace, the XML
// declaration, processing instructions, comments and a DOCTYPE in any order; kNotFound when
// something else comes first or the bytes end.
std::size_t RootElementAt(const std::uint8_t* data, std::size_t size) {
    std::size_t at = BytesAt(data, size, 0, kUtf8ByteOrderMark, sizeof kUtf8ByteOrderMark)
                         ? sizeof kUtf8ByteOrderMark
                         : 0;
    while (at != kNotFound && at < size) {
        if (IsXmlSpace(data[at])) {
            ++at;
        } else if (TextAt(data, size, at, "<?")) {
            at = PastText(data, size, at + 2, "?>");
        } else if (TextAt(data, size, at, "<!--")) {
            at = PastText(data, size, at + 4, "-->");
        } else if (TextAt(data, size, at, "<!DOCTYPE")) {
            at = PastDoctype(data, size, at + 9);
        } else {
            return data[at] == '<' ? at : kNotFound;
        }
    }
    return kNotFound;
}

}  // namespace

// An SVG is an XML document whose root element is svg, with a namespace prefix or without. Only
// the first kRecognitionBytes count, so that the launcher, which reads no more, decides alike.
bool IsSvg(const std::uint8_t* data, std::size_t size) {
    size = std::min(size, kRecognitionBytes);
    const std::size_t root = RootElementAt(data, size);
    if (root == kNotFound) {
        return false;
    }
    std::size_t end = root + 1;
    while (end < size && IsNameByte(data[end])) {
        ++end;
    }
    // The name must be whole: followed by whitespace, '>' or '/' within the bytes.
    if (end >= size || !(IsXmlSpace(data[end]) || data[end] == '>' || data[end] == '/')) {
        return false;
    }
    const std::size_t local = end - root - 1 >= 4 && data[end - 4] == ':' ? end - 3 : root + 1;
    return end - local == 3 && std::memcmp(data + local, "svg", 3) == 0;
}

}  // namespace decode

#include "open/choose.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>

#include "open/files.h"

namespace launcher {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t kTgaHeaderBytes = 18;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

unsigned char FoldCase(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Compares the digit runs starting at a[i] and b[j] by value and moves i and j past them;
// negative, zero or positive as the run of a is smaller, equal or larger.
int CompareNumbers(const std::string& a, std::size_t& i, const std::string& b, std::size_t& j) {
    while (i < a.size() && a[i] == '0') {
        ++i;
    }
    while (j < b.size() && b[j] == '0') {
        ++j;
    }
    const std::size_t startA = i;
    const std::size_t startB = j;
    while (i < a.size() && IsDigit(a[i])) {
        ++i;
    }
    while (j < b.size() && IsDigit(b[j])) {
        ++j;
    }
    if (i - startA != j - startB) {
        return i - startA < j - startB ? -1 : 1;  // fewer significant digits: smaller
    }
    return a.compare(startA, i - startA, b, startB, j - startB);
}

// Natural comparison without the byte-order tie-break.
int NaturalCompare(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const int numbers = CompareNumbers(a, i, b, j);
            if (numbers != 0) {
                return numbers;
            }
            continue;
        }
        const unsigned char left = FoldCase(a[i]);
        const unsigned char right = FoldCase(b[j]);
        if (left != right) {
            return left < right ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

std::string Join(const std::string& folder, const std::string& name) {
    return TextOf(PathOf(folder) / PathOf(name));
}

// The folder's visible names (no "." or "..", no hidden names) in natural order; false with the
// system's text in error when it cannot be read.
bool ListNames(const std::string& folder, std::vector<std::string>& names, std::string& error) {
    std::error_code failure;
    std::filesystem::directory_iterator entry(PathOf(folder), failure);
    for (; !failure && entry != std::filesystem::directory_iterator(); entry.increment(failure)) {
        std::string name = TextOf(entry->path().filename());
        if (!name.empty() && name[0] != '.') {
            names.push_back(std::move(name));
        }
    }
    if (failure) {
        error = failure.message();
        return false;
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return true;
}

std::string SkipNote(const std::string& path, const Verdict& verdict) {
    return Printable(path) + ": skipped, " + verdict.reason;
}

// A format's name as users know it, with the article its spoken name takes ("an SVG", "a
// JPEG XL"). One case per format of the list and no default: a format added to the list without
// its name here is a compiler warning, an error in the CI build.
struct Title {
    const char* article;
    const char* name;
};

Title TitleOf(decode::PictureFormat format) {
    using decode::PictureFormat;
    switch (format) {
        case PictureFormat::Jpeg:
            return {"a", "JPEG"};
        case PictureFormat::Png:
            return {"a", "PNG"};
        case PictureFormat::Webp:
            return {"a", "WebP"};
        case PictureFormat::Tiff:
            return {"a", "TIFF"};
        case PictureFormat::JpegXl:
            return {"a", "JPEG XL"};
        case PictureFormat::Avif:
            return {"an", "AVIF"};
        case PictureFormat::Heic:
            return {"a", "HEIC"};
        case PictureFormat::Bmp:
            return {"a", "BMP"};
        case PictureFormat::Gif:
            return {"a", "GIF"};
        case PictureFormat::Icon:
            return {"an", "ICO"};
        case PictureFormat::Emf:
            return {"an", "EMF"};
        case PictureFormat::Wmf:
            return {"a", "WMF"};
        case PictureFormat::Svg:
            return {"an", "SVG"};
        case PictureFormat::Unknown:
            break;
    }
    return {"a", decode::PictureFormatName(format)};
}

// "a NAME picture (WHY)": the reason a picture of a known format is passed over.
std::string PictureReason(const Title& title, const std::string& why) {
    return std::string(title.article) + " " + title.name + " picture (" + why + ")";
}

// True when the bytes hold text at offset (text may hold NUL bytes: a literal ending in sv).
bool TextAt(const std::uint8_t* data, std::size_t size, std::size_t offset, std::string_view text) {
    return size >= offset + text.size() &&
           std::equal(text.begin(), text.end(), data + offset,
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// A picture format no varnolt opens, known by its signature, so that such a file is reported
// as what it is rather than passed over as no picture at all.
struct OtherFormat {
    Title title;
    bool (*matches)(const std::uint8_t* data, std::size_t size);
};

// Photo, camera and editor formats people keep beside their pictures. None of these signatures
// can begin a file of a format varnolt opens, so their order does not matter; TIFF-based camera
// files (DNG, NEF, CR2, ARW) are TIFF to the decoder and not listed.
const OtherFormat kOtherFormats[] = {
    {{"a", "JPEG 2000"},
     [](const std::uint8_t* d, std::size_t n) {
         return TextAt(d, n, 0, "\0\0\0\x0CjP  \r\n\x87\n"sv) ||
                TextAt(d, n, 0, "\xFF\x4F\xFF\x51"sv);
     }},
    {{"a", "Photoshop"},
     [](const std::uint8_t* d, std::size_t n) { return TextAt(d, n, 0, "8BPS"sv); }},
    {{"a", "GIMP"},
     [](const std::uint8_t* d, std::size_t n) { return TextAt(d, n, 0, "gimp xcf"sv); }},
    {{"an", "OpenEXR"},
     [](const std::uint8_t* d, std::size_t n) { return TextAt(d, n, 0, "\x76\x2F\x31\x01"sv); }},
    {{"a", "Radiance HDR"},
     [](const std::uint8_t* d, std::size_t n) {
         return TextAt(d, n, 0, "#?RADIANCE"sv) || TextAt(d, n, 0, "#?RGBE"sv);
     }},
    {{"a", "QOI"}, [](const std::uint8_t* d, std::size_t n) { return TextAt(d, n, 0, "qoif"sv); }},
    {{"a", "DirectDraw Surface"},
     [](const std::uint8_t* d, std::size_t n) { return TextAt(d, n, 0, "DDS "sv); }},
    {{"an", "Apple icon"},
     [](const std::uint8_t* d, std::size_t n) { return TextAt(d, n, 0, "icns"sv); }},
    {{"a", "Canon CR3"},
     [](const std::uint8_t* d, std::size_t n) { return TextAt(d, n, 4, "ftypcrx "sv); }},
    {{"a", "Fujifilm RAF"},
     [](const std::uint8_t* d, std::size_t n) { return TextAt(d, n, 0, "FUJIFILMCCD-RAW"sv); }},
    {{"a", "portable anymap"},
     [](const std::uint8_t* d, std::size_t n) {
         return n >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '7' &&
                (d[2] == ' ' || d[2] == '\n' || d[2] == '\r' || d[2] == '\t');
     }},
};

// Why the Windows build passes over a picture of a format named so.
std::string DesktopRefuses(const std::string& name) {
    return "the Windows picture decoder does not open " + name;
}

// True when name ends in suffix, letters compared without regard to ASCII case.
bool EndsWith(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(),
                      name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return FoldCase(a) == FoldCase(b); });
}

// True when the bytes are a gzip stream (deflate) that a name calls a compressed SVG drawing:
// the file's own (".svgz", ".svg.gz") or the original name the gzip header keeps, when the
// compressing program kept it (".svg"). What the stream holds is not looked at: that means
// inflating it, which recognition leaves out, so such a file is never a picture the launcher
// shows; it is only said to be what it is rather than "not a picture".
bool IsCompressedSvg(const std::uint8_t* data, std::size_t size, std::string_view name) {
    constexpr std::size_t kHeaderBytes = 10;
    constexpr std::uint8_t kDeflate = 8;
    constexpr std::uint8_t kExtraField = 0x04;
    constexpr std::uint8_t kOriginalName = 0x08;
    constexpr std::uint8_t kReservedFlags = 0xE0;
    if (size < kHeaderBytes || data[0] != 0x1F || data[1] != 0x8B || data[2] != kDeflate ||
        (data[3] & kReservedFlags) != 0) {
        return false;
    }
    if (EndsWith(name, ".svgz") || EndsWith(name, ".svg.gz")) {
        return true;
    }
    if ((data[3] & kOriginalName) == 0) {
        return false;
    }
    std::size_t offset = kHeaderBytes;
    if ((data[3] & kExtraField) != 0) {
        if (size < offset + 2) {
            return false;
        }
        offset += 2 + static_cast<std::size_t>(data[offset] | data[offset + 1] << 8);
    }
    if (offset >= size) {
        return false;
    }
    const std::uint8_t* end = std::find(data + offset, data + size, std::uint8_t{0});
    if (end == data + size) {
        return false;  // the name goes on past what was read
    }
    const std::string_view original(reinterpret_cast<const char*>(data + offset),
                                    static_cast<std::size_t>(end - (data + offset)));
    return EndsWith(original, ".svg");
}

// How far a walk along candidate paths got.
struct Walk {
    std::size_t seen = 0;  // pictures met, the skipped ones before from included
    std::size_t next = 0;  // paths looked at
};

// Takes the pictures among paths, in order, from the from-th on, until kSlots are chosen.
// Pictures that cannot be shown met on the way are noted; other files too when the user named
// them.
Walk CollectPictures(const std::vector<std::string>& paths, std::size_t from, bool named,
                     Choice& choice) {
    Walk walk;
    while (walk.next < paths.size() && choice.pictures.size() < kSlots) {
        const std::string& path = paths[walk.next++];
        const bool shown = walk.seen + 1 >= from;
        const Verdict verdict = JudgeFile(path);
        switch (verdict.kind) {
            case FileKind::Picture:
                ++walk.seen;
                if (shown) {
                    choice.pictures.push_back(path);
                }
                break;
            case FileKind::Unshowable:
                if (shown) {
                    choice.notes.push_back(SkipNote(path, verdict));
                }
                break;
            case FileKind::Other:
                if (shown && named) {
                    choice.notes.push_back(Printable(path) + ": skipped, not a picture");
                }
                break;
        }
    }
    return walk;
}

// The error for a walk that chose nothing.
std::string NothingChosen(const std::string& where, std::size_t seen, std::size_t from) {
    if (seen == 0) {
        return where + ": no pictures varnolt can show";
    }
    return where + ": no picture number " + std::to_string(from) + ", only " + std::to_string(seen);
}

// The pictures among the folder's names, taken in the order given; false when there is none
// from the from-th on.
bool ChooseInFolder(const std::string& folder, std::vector<std::string>& names, std::size_t from,
                    Choice& choice) {
    for (std::string& name : names) {
        name = Join(folder, name);
    }
    const Walk walk = CollectPictures(names, from, false, choice);
    if (choice.pictures.empty()) {
        choice.error = NothingChosen(Printable(folder), walk.seen, from);
        return false;
    }
    return true;
}

}  // namespace

bool LooksLikeTga(const std::uint8_t* data, std::size_t size) {
    if (size < kTgaHeaderBytes) {
        return false;
    }
    const std::uint8_t mapType = data[1];
    const std::uint8_t imageType = data[2];
    const std::uint16_t mapLength = static_cast<std::uint16_t>(data[5] | data[6] << 8);
    const std::uint8_t mapEntryBits = data[7];
    const std::uint16_t width = static_cast<std::uint16_t>(data[12] | data[13] << 8);
    const std::uint16_t height = static_cast<std::uint16_t>(data[14] | data[15] << 8);
    const std::uint8_t depth = data[16];
    const std::uint8_t descriptor = data[17];
    // Image types 1 to 3 and their run-length versions 9 to 11: colour-mapped, true colour,
    // greyscale.
    const int baseType = imageType & ~8;
    if (imageType > 11 || baseType < 1 || baseType > 3 || width == 0 || height == 0 ||
        (descriptor & 0xC0) != 0) {
        return false;
    }
    if (mapType == 1) {
        const bool entryBitsKnown =
            mapEntryBits == 15 || mapEntryBits == 16 || mapEntryBits == 24 || mapEntryBits == 32;
        if (mapLength == 0 || !entryBitsKnown) {
            return false;
        }
    } else if (mapType != 0 || baseType == 1 ||
               std::any_of(data + 3, data + 8, [](std::uint8_t byte) { return byte != 0; })) {
        return false;  // no map: a colour-mapped type is impossible and the map fields are 0
    }
    switch (baseType) {
        case 1:
            return depth == 8 || depth == 16;
        case 2:
            return depth == 15 || depth == 16 || depth == 24 || depth == 32;
        default:
            return depth == 8 || depth == 16;
    }
}

bool DecoderOpens(Decoder decoder, decode::PictureFormat format) {
    if (format == decode::PictureFormat::Unknown) {
        return false;
    }
    return decoder == Decoder::Ours || decode::DesktopDecoderOpens(format);
}

Verdict JudgeBytes(const std::uint8_t* data, std::size_t size, Decoder decoder,
                   std::string_view name) {
    if (LooksLikeTga(data, size)) {
        return {FileKind::Unshowable, "a TGA picture (varnolt reads TGA only under a .tga name)"};
    }
    const decode::PictureFormat format = decode::RecognisePicture(data, size);
    if (format == decode::PictureFormat::Unknown) {
        for (const OtherFormat& other : kOtherFormats) {
            if (other.matches(data, size)) {
                return {FileKind::Unshowable,
                        PictureReason(other.title,
                                      std::string("varnolt does not open ") + other.title.name)};
            }
        }
        if (IsCompressedSvg(data, size, name)) {
            return {FileKind::Unshowable,
                    PictureReason({"a", "compressed SVG"},
                                  decoder == Decoder::Ours ? "varnolt opens SVG only uncompressed"
                                                           : DesktopRefuses("SVG"))};
        }
        return {FileKind::Other, {}};
    }
    if (!DecoderOpens(decoder, format)) {
        const Title title = TitleOf(format);
        return {FileKind::Unshowable, PictureReason(title, DesktopRefuses(title.name))};
    }
    return {FileKind::Picture, {}};
}

Verdict JudgeFile(const std::string& path) {
    std::uint8_t head[decode::kRecognitionBytes];
    std::size_t size = 0;
    if (!ReadFileHead(path, head, sizeof head, size)) {
        return {FileKind::Other, {}};
    }
    return JudgeBytes(head, size, kSystemDecoder, TextOf(PathOf(path).filename()));
}

std::string ShownFormats(Decoder decoder) {
    std::string list;
    for (std::uint32_t i = 0; i < decode::kPictureFormatCount; ++i) {
        const auto format = static_cast<decode::PictureFormat>(i);
        if (DecoderOpens(decoder, format)) {
            list += (list.empty() ? "" : ", ") + std::string(TitleOf(format).name);
        }
    }
    return list;
}

bool NaturalLess(const std::string& a, const std::string& b) {
    const int natural = NaturalCompare(a, b);
    return natural != 0 ? natural < 0 : a < b;
}

bool ChooseFromFolder(const std::string& folder, std::size_t from, Choice& choice) {
    const std::string absolute = AbsolutePath(folder);
    std::vector<std::string> names;
    std::string error;
    if (!ListNames(absolute, names, error)) {
        choice.error = Printable(folder) + ": cannot read the folder: " + error;
        return false;
    }
    return ChooseInFolder(absolute, names, from, choice);
}

bool ChooseAroundFile(const std::string& file, std::size_t from, Choice& choice) {
    const std::string absolute = AbsolutePath(file);
    const Verdict verdict = JudgeFile(absolute);
    switch (verdict.kind) {
        case FileKind::Picture:
            break;
        case FileKind::Unshowable:
            choice.error = SkipNote(file, verdict);
            return false;
        case FileKind::Other:
            choice.error = Printable(file) + ": not a picture varnolt can show";
            return false;
    }
    const std::filesystem::path path = PathOf(absolute);
    const std::string folder = TextOf(path.parent_path());
    const std::string name = TextOf(path.filename());
    std::vector<std::string> names;
    std::string ignored;
    // An unreadable folder (search permission only) still shows the file on its own.
    ListNames(folder, names, ignored);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        // A hidden file, or one the listing missed: it takes its place in the order.
        names.insert(std::upper_bound(names.begin(), names.end(), name, NaturalLess), name);
    }
    const auto start = std::find(names.begin(), names.end(), name);
    std::rotate(names.begin(), start, names.end());
    return ChooseInFolder(folder, names, from, choice);
}

bool ChooseFiles(const std::vector<std::string>& files, std::size_t from, Choice& choice) {
    std::vector<std::string> paths;
    for (const std::string& file : files) {
        paths.push_back(AbsolutePath(file));
    }
    const Walk walk = CollectPictures(paths, from, true, choice);
    if (choice.pictures.empty()) {
        choice.error = NothingChosen("the files given", walk.seen, from);
        return false;
    }
    if (walk.next < paths.size()) {
        const std::size_t next = walk.seen + 1;
        choice.notes.push_back(std::to_string(paths.size() - walk.next) + " of " +
                               std::to_string(paths.size()) +
                               " files left out: varnolt shows nine at a time (--from " +
                               std::to_string(next) + " shows the next ones)");
    }
    return true;
}

std::string Printable(const std::string& name) {
    std::string printable = name;
    for (char& c : printable) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return printable;
}

}  // namespace launcher

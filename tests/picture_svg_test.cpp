// SVG through the workers: the sample files of tests/corpus/svg drawn as their manifest says
// (sizes, colours where they should be, text with fonts), the size rules for every way a
// document gives its size, the drawing stretched onto black, every truncation of a small file
// failing cleanly, and, in this process where nothing else would stop it, no external reference
// read or drawn.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "decode/formats/decoder.h"
#include "hostile_fixtures.h"
#include "support/raster_builders.h"
#include "support/test_support.h"
#include "support/vector_pictures.h"

namespace {

using decode::PictureHandlePtr;
using decode::PictureResult;
using testing_support::Bytes;

struct Colour {
    int red;
    int green;
    int blue;
};

// A drawn target, bottom-up BGRX.
struct Drawn {
    int width = 0;                     // pixels
    int height = 0;                    // pixels
    std::vector<std::uint8_t> pixels;  // width × height × 4 bytes

    // The pixel at x across and y down from the top-left corner.
    Colour At(int x, int y) const {
        const std::uint8_t* pixel = pixels.data() + (static_cast<std::size_t>(height - 1 - y) *
                                                         static_cast<std::size_t>(width) +
                                                     static_cast<std::size_t>(x)) *
                                                        4;
        return {pixel[2], pixel[1], pixel[0]};
    }
};

bool Near(Colour a, Colour b, int tolerance = 3) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

std::ostream& operator<<(std::ostream& out, Colour c) {
    return out << "rgb(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// Opens bytes through a worker and, when that succeeds, draws them at width × height.
PictureResult OpenAndDraw(const Bytes& bytes, PictureHandlePtr& picture, Drawn& drawn,
                          int width = 64, int height = 48) {
    const PictureResult opened = decode::OpenPictureFromMemory(bytes.data(), bytes.size(), picture);
    if (opened != PictureResult::Ok) {
        return opened;
    }
    drawn.width = width;
    drawn.height = height;
    drawn.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4,
                        0xA5);
    return decode::DrawPicture(*picture, drawn.pixels.data(), width, height);
}

Bytes SampleFile(const std::string& name) {
    const std::string bytes =
        testing_support::ReadFileBytes(testing_support::SourceDir() + "/tests/corpus/svg/" + name);
    return Bytes(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------------------------------------
// The samples.

struct Probe {
    int x;          // pixels across a 64 × 48 target
    int y;          // pixels down
    Colour colour;  // what must be drawn there
};

struct SampleCase {
    const char* file;
    PictureResult open;         // what opening gives
    std::int32_t width;         // HIMETRIC, when it opens
    std::int32_t height;        // HIMETRIC, when it opens
    std::vector<Probe> probes;  // colours at points of the drawing
    const char* why;
};

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kWhite{255, 255, 255};

const std::vector<SampleCase>& Samples() {
    static const std::vector<SampleCase> samples = {
        {"viewbox.svg",
         PictureResult::Ok,
         1693,
         1270,
         {{2, 2, {46, 134, 193}}, {20, 24, {241, 196, 15}}, {52, 30, {192, 57, 43}}},
         "sized by its viewBox alone: 64 x 48 pixels"},
        {"millimetres.svg",
         PictureResult::Ok,
         4000,
         3000,
         {{4, 6, {192, 57, 43}}, {50, 38, {39, 174, 96}}, {60, 2, kWhite}},
         "40 mm x 30 mm: HIMETRIC straight from millimetres"},
        {"bom-doctype-comment.svg",
         PictureResult::Ok,
         1693,
         1270,
         {{16, 16, kWhite}, {50, 40, {142, 68, 173}}},
         "a byte order mark, declaration, comment and DOCTYPE before the root"},
        {"text.svg",
         PictureResult::Ok,
         4233,
         1270,
         {{1, 1, {253, 254, 254}}},
         "text: drawn with a font the worker may read (checked apart)"},
        {"external-references.svg",
         PictureResult::Ok,
         1693,
         1270,
         {{8, 24, {52, 73, 94}}, {48, 24, {52, 73, 94}}, {2, 2, {52, 73, 94}}},
         "its pictures beside it, on a URL and in a file: none is drawn"},
        {"no-size.svg",
         PictureResult::Ok,
         7938,
         3969,
         {{10, 8, {230, 126, 34}}, {50, 40, kBlack}},
         "no size and no viewBox: 300 x 150, CSS's default; the 100 x 50 rectangle a third"},
        {"not-svg.xml", PictureResult::UnknownFormat, 0, 0, {}, "XHTML: its root is html"},
        {"truncated.svg", PictureResult::Corrupt, 0, 0, {}, "elements left open"},
        {"entities.svg", PictureResult::Corrupt, 0, 0, {}, "entities nested to gigabytes"},
        {"viewbox.svgz",
         PictureResult::UnknownFormat,
         0,
         0,
         {},
         "gzip-compressed SVG is not recognised (see README)"},
    };
    return samples;
}

TEST(SvgSamples, OpenSizeAndDrawAsTheManifestSays) {
    for (const SampleCase& c : Samples()) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.why);
        PictureHandlePtr picture;
        Drawn drawn;
        const PictureResult result = OpenAndDraw(SampleFile(c.file), picture, drawn);
        if (c.open != PictureResult::Ok) {
            EXPECT_EQ(result, c.open);
            continue;
        }
        ASSERT_EQ(result, PictureResult::Ok);
        EXPECT_STREQ(decode::PictureFormatName(picture->format), "svg");
        EXPECT_EQ(picture->widthHimetric, c.width);
        EXPECT_EQ(picture->heightHimetric, c.height);
        for (const Probe& probe : c.probes) {
            EXPECT_TRUE(Near(drawn.At(probe.x, probe.y), probe.colour))
                << "at " << probe.x << ", " << probe.y << ": " << drawn.At(probe.x, probe.y);
        }
    }
}

// The text sample needs a font, which the worker reads below the font folders: the dark
// letters must be there.
TEST(SvgSamples, TextIsDrawnWithAFont) {
    PictureHandlePtr picture;
    Drawn drawn;
    ASSERT_EQ(OpenAndDraw(SampleFile("text.svg"), picture, drawn, 160, 48), PictureResult::Ok);
    int dark = 0;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            const Colour c = drawn.At(x, y);
            dark += c.red + c.green + c.blue < 200 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 200);
}

// A file added to the samples without a line in the table would go untested.
TEST(SvgSamples, TheTableListsEverySample) {
    std::set<std::string> listed;
    for (const SampleCase& c : Samples()) {
        listed.insert(c.file);
    }
    for (const std::string& path :
         testing_support::FilesBelow(testing_support::SourceDir() + "/tests/corpus/svg")) {
        EXPECT_EQ(listed.count(path.substr(path.rfind('/') + 1)), 1u) << path;
    }
}

// ---------------------------------------------------------------------------------------------
// The size, from every way a document gives one.

Bytes Svg(const std::string& attributes, const std::string& content = "") {
    return testing_support::BytesOf("<svg xmlns='http://www.w3.org/2000/svg' " + attributes + ">" +
                                    content + "</svg>");
}

TEST(SvgSize, IsTheDocumentsOwnAt96DotsPerInch) {
    const struct {
        const char* attributes;
        PictureResult open;
        std::int32_t width;   // HIMETRIC
        std::int32_t height;  // HIMETRIC
    } cases[] = {
        {"width='64' height='48'", PictureResult::Ok, 1693, 1270},
        {"width='64px' height='48px' viewBox='0 0 1 1'", PictureResult::Ok, 1693, 1270},
        {"width='1in' height='2in'", PictureResult::Ok, 2540, 5080},
        {"width='72pt' height='6pc'", PictureResult::Ok, 2540, 2540},
        {"width='2cm' height='10mm'", PictureResult::Ok, 2000, 1000},
        {"viewBox='0 0 200 100'", PictureResult::Ok, 5292, 2646},
        {"width='64' viewBox='0 0 32 8'", PictureResult::Ok, 1693, 423},
        {"height='48' viewBox='0 0 32 8'", PictureResult::Ok, 5080, 1270},
        {"width='50%' height='50%' viewBox='0 0 40 30'", PictureResult::Ok, 1058, 794},
        {"width='10em' height='5em' viewBox='0 0 40 30'", PictureResult::Ok, 1058, 794},
        {"", PictureResult::Ok, 7938, 3969},
        {"width='64'", PictureResult::Ok, 1693, 3969},
        {"width='1' height='1'", PictureResult::Ok, 26, 26},
        // A side under a pixel shows nothing; stretched over a target, cairo would grind.
        {"width='0.9' height='48'", PictureResult::Corrupt, 0, 0},
        {"width='160' viewBox='0 0 1e21 48'", PictureResult::Corrupt, 0, 0},
        {"viewBox='0 0 0 10'", PictureResult::Ok, 7938, 3969},
        {"width='0' height='48'", PictureResult::Corrupt, 0, 0},
        // librsvg ignores a negative length as an invalid attribute: the height is then CSS's.
        {"width='64' height='-5'", PictureResult::Ok, 1693, 3969},
        {"width='1e9' height='1'", PictureResult::TooLarge, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        PictureHandlePtr picture;
        const Bytes svg = Svg(c.attributes, "<rect width='10' height='10' fill='red'/>");
        ASSERT_EQ(decode::OpenPictureFromMemory(svg.data(), svg.size(), picture), c.open);
        if (c.open == PictureResult::Ok) {
            EXPECT_EQ(picture->widthHimetric, c.width);
            EXPECT_EQ(picture->heightHimetric, c.height);
        }
    }
}

// Stretched over the whole target whatever its aspect, as the metafiles are (not letterboxed),
// and transparent parts black: a 100 x 50 document red on its left half only, drawn square.
TEST(SvgDrawing, StretchesOverTheTargetOntoBlack) {
    PictureHandlePtr picture;
    Drawn drawn;
    ASSERT_EQ(
        OpenAndDraw(Svg("width='100' height='50'", "<rect width='50' height='50' fill='#ff0000'/>"),
                    picture, drawn, 32, 32),
        PictureResult::Ok);
    for (const int y : {0, 16, 31}) {
        EXPECT_TRUE(Near(drawn.At(4, y), {255, 0, 0})) << y << ": " << drawn.At(4, y);
        EXPECT_TRUE(Near(drawn.At(27, y), kBlack, 0)) << y << ": " << drawn.At(27, y);
    }
    for (std::size_t i = 3; i < drawn.pixels.size(); i += 4) {
        ASSERT_EQ(drawn.pixels[i], 0) << "the unused byte of pixel " << i / 4;
    }
}

// Every cut of a small file before its end tag fails cleanly, whether its root is cut (not an
// SVG) or its elements are left open (corrupt); from the end tag on, it draws.
TEST(SvgDrawing, EveryTruncationFailsCleanly) {
    const Bytes whole = SampleFile("viewbox.svg");
    const std::string text(whole.begin(), whole.end());
    const std::size_t complete = text.find("</svg>") + 6;
    ASSERT_NE(complete, std::string::npos + 6);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        PictureHandlePtr picture;
        Drawn drawn;
        const PictureResult result =
            OpenAndDraw(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)),
                        picture, drawn, 16, 16);
        if (length < complete) {
            EXPECT_TRUE(result == PictureResult::Corrupt || result == PictureResult::UnknownFormat)
                << static_cast<int>(result);
        } else {
            EXPECT_EQ(result, PictureResult::Ok);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// External references, in this process: no Landlock or filter here would keep librsvg from a
// file, so what keeps it is that the document comes from memory with no base file.

std::string Base64(const Bytes& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t second = i + 1 < bytes.size() ? bytes[i + 1] : 0u;
        const std::uint32_t third = i + 2 < bytes.size() ? bytes[i + 2] : 0u;
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | second << 8 | third;
        out += kDigits[group >> 18 & 63];
        out += kDigits[group >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[group >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return out;
}

// Draws an SVG in this process at 16 × 16 and says whether every pixel is pure green.
std::optional<bool> AllGreenInThisProcess(const std::string& svg) {
    decode::DecodedPicturePtr picture;
    const Bytes bytes = testing_support::BytesOf(svg);
    if (decode::OpenInThisProcess(decode::PictureFormat::Svg,
                                  decode::CopyPictureBytes(bytes.data(), bytes.size()),
                                  bytes.size(), picture) != PictureResult::Ok) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> pixels(16 * 16 * 4);
    if (decode::RenderInThisProcess(*picture, pixels.data(), 16, 16) != PictureResult::Ok) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i] != 0 || pixels[i + 1] != 255 || pixels[i + 2] != 0) {
            return false;
        }
    }
    return true;
}

std::string GreenWithImage(const std::string& href) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "width='16' height='16'><rect width='16' height='16' fill='#00ff00'/>"
           "<image width='16' height='16' preserveAspectRatio='none' xlink:href='" +
           href + "'/></svg>";
}

TEST(SvgReferences, ALocalFileIsNeitherReadNorDrawn) {
    // A picture the document names, and a pipe with no writer, whose opening would hang the
    // test past its alarm: not drawn shows it was not used, not hung that it was not opened.
    const std::string folder = testing::TempDir() + "varnolt-svg-references";
    mkdir(folder.c_str(), 0700);
    const Bytes png = testing_support::MakePngDeclaring(4, 4, 4);
    {
        std::ofstream file(folder + "/picture.png", std::ios::binary);
        file.write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
    }
    const std::string pipe = folder + "/pipe.png";
    unlink(pipe.c_str());
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    const hostile_test::AlarmGuard alarm(30);
    for (const std::string& href :
         {std::string("picture.png"), "file://" + folder + "/picture.png", folder + "/picture.png",
          std::string("pipe.png"), "file://" + pipe}) {
        SCOPED_TRACE(href);
        EXPECT_EQ(AllGreenInThisProcess(GreenWithImage(href)), std::optional<bool>(true));
    }
    // The control: the same picture inside the document is drawn.
    EXPECT_EQ(AllGreenInThisProcess(GreenWithImage("data:image/png;base64," + Base64(png))),
              std::optional<bool>(false));
    ASSERT_EQ(chdir(previous), 0);
}

}  // namespace

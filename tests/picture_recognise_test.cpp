// Recognition by the first bytes alone: on every real file of the shared and the repository's
// corpus and every fuzz seed, the first kRecognitionBytes give the same format as the whole file
// (what lets the launcher read no more), each valid corpus file is recognised as the format of its
// folder, or, in the repository's own corpus, as the format its manifest names, and SVG by its
// root element whatever XML comes before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "decode/recognise/recognise.h"
#include "support/test_support.h"

namespace {

using decode::PictureFormat;

PictureFormat Recognise(const std::string& bytes, std::size_t size) {
    return decode::RecognisePicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), size);
}

TEST(Recognition, TheFirstBytesDecideAsTheWholeFileDoes) {
    std::vector<std::string> files;
    const std::string corpus = testing_support::CorpusDir();
    for (const std::string& folder : {corpus, testing_support::SourceDir() + "/fuzz/seeds",
                                      testing_support::SourceDir() + "/samples",
                                      testing_support::SourceDir() + "/tests/corpus"}) {
        if (!folder.empty()) {
            const std::vector<std::string> below = testing_support::FilesBelow(folder);
            files.insert(files.end(), below.begin(), below.end());
        }
    }
    ASSERT_FALSE(files.empty());
    for (const std::string& path : files) {
        const std::string bytes = testing_support::ReadFileBytes(path);
        const std::size_t head = std::min(bytes.size(), decode::kRecognitionBytes);
        EXPECT_EQ(Recognise(bytes, head), Recognise(bytes, bytes.size())) << path;
    }
}

TEST(Recognition, ValidCorpusFilesAreTheFormatOfTheirFolder) {
    const std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no shared corpus beside the checkout";
    }
    const std::map<std::string, PictureFormat> folders = {
        {"jpg", PictureFormat::Jpeg},  {"bmp", PictureFormat::Bmp},   {"gif", PictureFormat::Gif},
        {"ico", PictureFormat::Icon},  {"emf", PictureFormat::Emf},   {"wmf", PictureFormat::Wmf},
        {"webp", PictureFormat::Webp}, {"avif", PictureFormat::Avif}, {"heic", PictureFormat::Heic},
    };
    // The manifest lists each folder's files under "## jpg/ (N files)" (today's formats under
    // "### avif/ (7 files)") as table rows "| file | class | ..."; good and odd files are real
    // pictures of that format (bad ones include a text file under a .wmf name and an empty .ico).
    std::istringstream manifest(testing_support::ReadFileBytes(corpus + "/MANIFEST.md"));
    std::string line;
    std::string folder;
    int checked = 0;
    while (std::getline(manifest, line)) {
        if (line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0) {
            const std::size_t name = line.find(' ') + 1;
            folder = line.substr(name, line.find('/') - name);
            continue;
        }
        std::istringstream row(line);
        std::string bar, file, separator, kind;
        if (!(row >> bar >> file >> separator >> kind) || bar != "|" ||
            (kind != "good" && kind != "odd") || folders.count(folder) == 0) {
            continue;
        }
        const std::string bytes =
            testing_support::ReadFileBytes(corpus + "/" + folder + "/" + file);
        // avif/ keeps PNGs of the samples' stored pixels beside them.
        const bool png = file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0;
        EXPECT_EQ(Recognise(bytes, bytes.size()), png ? PictureFormat::Png : folders.at(folder))
            << folder << "/" << file;
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

// HEIF's file-type box decides between AVIF and HEIC by its brands, within the bytes
// recognition reads; a file-type box of any other brands is no picture.
TEST(Recognition, HeifBrandsDecideBetweenAvifAndHeic) {
    // A file-type box of the given size field, major brand and compatible brands, then a meta
    // box's start.
    const auto fileType = [](std::uint32_t size, const std::string& major,
                             const std::vector<std::string>& compatible) {
        std::string bytes = {static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                             static_cast<char>(size >> 8), static_cast<char>(size)};
        bytes += "ftyp" + major + std::string(4, '\0');
        for (const std::string& brand : compatible) {
            bytes += brand;
        }
        return bytes + std::string("\0\0\0\x2cmeta", 8) + std::string(40, '\0');
    };
    // Fillers up to the first kRecognitionBytes, then avif.
    const std::uint32_t kPastTheBytesRead = static_cast<std::uint32_t>(decode::kRecognitionBytes);
    std::vector<std::string> pastTheBytesRead((kPastTheBytesRead - 16) / 4, "iso8");
    pastTheBytesRead.push_back("avif");
    struct Case {
        const char* name;
        std::string bytes;
        PictureFormat format;
    };
    const Case cases[] = {
        {"avif", fileType(32, "avif", {"avif", "mif1", "miaf", "MA1B"}), PictureFormat::Avif},
        {"an AV1 sequence", fileType(24, "avis", {"msf1", "iso8"}), PictureFormat::Avif},
        {"heic", fileType(24, "heic", {"mif1", "heic"}), PictureFormat::Heic},
        {"heix", fileType(24, "heix", {"mif1", "heix"}), PictureFormat::Heic},
        {"an HEVC sequence", fileType(24, "msf1", {"hevc"}), PictureFormat::Heic},
        {"mif1 naming avif", fileType(28, "mif1", {"mif1", "miaf", "avif"}), PictureFormat::Avif},
        {"mif1 naming heic and avif", fileType(28, "mif1", {"heic", "avif", "mif1"}),
         PictureFormat::Avif},
        {"mif1 alone", fileType(20, "mif1", {"mif1"}), PictureFormat::Heic},
        // Compatible brands past the first kRecognitionBytes are not read.
        {"avif past the bytes read", fileType(kPastTheBytesRead + 4, "mif1", pastTheBytesRead),
         PictureFormat::Heic},
        // Brands past the box's own end belong to the next box.
        {"avif past the box", fileType(20, "mif1", {"mif1", "avif"}), PictureFormat::Heic},
        // A box of 256 bytes begins 00 00 01 00, as an icon does.
        {"a box of 256 bytes", fileType(256, "avif", {"avif", "mif1"}), PictureFormat::Avif},
        {"a box too short for its brands", fileType(12, "heic", {}), PictureFormat::Unknown},
        {"an MP4 video", fileType(24, "isom", {"isom", "mp41"}), PictureFormat::Unknown},
        {"a QuickTime movie", fileType(20, "qt  ", {"qt  "}), PictureFormat::Unknown},
        {"a JPEG 2000 image", fileType(20, "jp2 ", {"jp2 "}), PictureFormat::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Recognise(c.bytes, c.bytes.size()), c.format) << c.name;
        // The first bytes decide as the whole does.
        EXPECT_EQ(Recognise(c.bytes, decode::kRecognitionBytes), c.format) << c.name;
    }
    // Cut before the major brand is whole: nothing yet.
    const std::string heic = fileType(24, "heic", {"mif1"});
    EXPECT_EQ(Recognise(heic, 11), PictureFormat::Unknown);
    EXPECT_EQ(Recognise(heic, 12), PictureFormat::Heic);
}

TEST(Recognition, SvgByItsRootElement) {
    const std::string doctype =
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">";
    // An internal subset whose declarations hold '>' and ']' in their values and a comment.
    const std::string subset =
        "<!DOCTYPE svg [ <!ENTITY a \"x>y]z\"> <!-- ]> --> <!ENTITY b 'c>'> ]>";
    const struct {
        std::string bytes;
        bool svg;
    } cases[] = {
        {"<svg>", true},
        {"<svg xmlns='http://www.w3.org/2000/svg' width='1'>", true},
        {"<svg/>", true},
        {"<svg\n  width='1'>", true},
        {"<svg:svg xmlns:svg='http://www.w3.org/2000/svg'>", true},
        {"\xEF\xBB\xBF<svg>", true},
        {"  \r\n\t<svg>", true},
        {"<?xml version='1.0' encoding='UTF-8'?>\n<svg>", true},
        {"<?xml-stylesheet href='a?b>c'?><svg>", true},
        {"<!-- <html> -->\n<svg>", true},
        {doctype + "\n<svg>", true},
        {subset + "<svg>", true},
        {"<?xml version='1.0'?><!-- a --><?pi?>" + doctype + "<!-- b --><svg>", true},
        {"<svgx>", false},
        {"<SVG>", false},
        {"<xsvg:html>", false},
        {"<html><svg></svg></html>", false},
        {"text <svg>", false},
        {"<!-- <svg> never closed", false},
        {"<?xml version='1.0' <svg>", false},
        {"<svg", false},  // the name may go on past the bytes
        {"\xEF\xBB\xBF", false},
        {"\xFF\xFE<\0s\0v\0g\0>\0", false},  // UTF-16 is not read
        {"<!--" + std::string(decode::kRecognitionBytes, '-') + "-->\n<svg>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 80));
        EXPECT_EQ(Recognise(c.bytes, c.bytes.size()) == PictureFormat::Svg, c.svg);
    }
}

// The repository's own samples (tests/corpus/MANIFEST.md, one row a file: "| folder/file |
// format | bytes | pixels | class | ..."): each good or odd file of a format the decoder opens is
// recognised as that format.
TEST(Recognition, OwnCorpusFilesAreTheFormatTheirManifestNames) {
    const std::map<std::string, PictureFormat> formats = {
        {"JPEG", PictureFormat::Jpeg},      {"PNG", PictureFormat::Png},
        {"WebP", PictureFormat::Webp},      {"TIFF", PictureFormat::Tiff},
        {"JPEG XL", PictureFormat::JpegXl}, {"SVG", PictureFormat::Svg},
        {"AVIF", PictureFormat::Avif},      {"HEIC", PictureFormat::Heic},
    };
    const std::string corpus = testing_support::SourceDir() + "/tests/corpus/";
    std::istringstream manifest(testing_support::ReadFileBytes(corpus + "MANIFEST.md"));
    std::string line;
    std::map<PictureFormat, int> checked;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        std::string cell;
        while (std::getline(row, cell, '|')) {
            const std::size_t first = cell.find_first_not_of(' ');
            const std::size_t last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        }
        // An empty cell before the first bar, then file, format, bytes, pixels, class.
        if (cells.size() < 6 || formats.count(cells[2]) == 0 ||
            (cells[5] != "good" && cells[5] != "odd")) {
            continue;
        }
        // Gzip-compressed SVG is left unrecognised on purpose (the SVG samples' test holds that).
        if (cells[1].size() > 5 && cells[1].compare(cells[1].size() - 5, 5, ".svgz") == 0) {
            continue;
        }
        const std::string bytes = testing_support::ReadFileBytes(corpus + cells[1]);
        ASSERT_FALSE(bytes.empty()) << cells[1];
        EXPECT_EQ(Recognise(bytes, bytes.size()), formats.at(cells[2])) << cells[1];
        ++checked[formats.at(cells[2])];
    }
    for (const auto& [name, format] : formats) {
        EXPECT_GT(checked[format], 3) << name;
    }
}

}  // namespace

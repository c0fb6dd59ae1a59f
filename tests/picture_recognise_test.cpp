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
        {"jpg", PictureFormat::Jpeg},  {"bmp", PictureFormat::Bmp}, {"gif", PictureFormat::Gif},
        {"ico", PictureFormat::Icon},  {"emf", PictureFormat::Emf}, {"wmf", PictureFormat::Wmf},
        {"webp", PictureFormat::Webp},
    };
    // The manifest lists each folder's files under "## jpg/ (N files)" (or "### webp/ ...") as
    // table rows "| file | class | ..."; good and odd files are real pictures of that format (bad
    // ones include a text file under a .wmf name and an empty .ico).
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
        EXPECT_EQ(Recognise(bytes, bytes.size()), folders.at(folder)) << folder << "/" << file;
        ++checked;
    }
    EXPECT_GT(checked, 50);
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

#include "decode/emf2svg/convert.h"

#include <emf2svg.h>

#include "decode/emf2svg/protocol.h"
#include "decode/formats/emf_records.h"

namespace decode {

PictureResult ConvertEmfToSvg(const std::uint8_t* data, std::size_t size, ConvertedSvg& svg) {
    svg = ConvertedSvg();
    EmfHeader header;
    std::size_t records = 0;
    const PictureResult checked = CheckEmf(data, size, header, records);
    if (checked != PictureResult::Ok || EmfBoundsEmpty(header)) {
        return checked;
    }
    generatorOptions options{};
    options.nameSpace = nullptr;  // a prefix makes 1.1.0 write mismatched tags
    options.verbose = false;
    options.emfplus = false;  // dual files carry plain records too, as GDI playback draws them
    options.svgDelimiter = true;
    options.imgWidth = 0;  // natural size: one SVG unit per reference-device pixel
    options.imgHeight = 0;
    char* text = nullptr;
    std::size_t bytes = 0;
    // libemf2svg takes the bytes as char*, but only reads them.
    const int converted = emf2svg(const_cast<char*>(reinterpret_cast<const char*>(data)),
                                  header.bytes, &text, &bytes, &options);
    svg.text.reset(text);
    if (converted == 0 || !svg.text || bytes == 0) {
        svg = ConvertedSvg();
        return PictureResult::Corrupt;
    }
    if (bytes > kMaxConvertedBytes) {
        svg = ConvertedSvg();
        return PictureResult::TooLarge;
    }
    svg.bytes = bytes;
    return PictureResult::Ok;
}

}  // namespace decode

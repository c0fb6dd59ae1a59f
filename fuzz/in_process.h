// Opening a picture in the fuzzer's own process as the program has it opened: a format whose row
// names a converter is converted first, here too, and the backend gets the file with what the
// converter made of it. The fuzzers thus link libemf2svg and librsvg into one process, which the
// program never does (see decode/emf2svg/CMakeLists.txt); they are never distributed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "decode/emf2svg/convert.h"
#include "decode/formats/decoder.h"

namespace fuzz_support {

inline decode::PictureResult OpenAsTheProgramDoes(decode::PictureFormat format,
                                                  const std::uint8_t* data, std::size_t size,
                                                  decode::DecodedPicturePtr& picture) {
    decode::PictureBytes converted;
    std::size_t convertedSize = 0;
    if (decode::ConversionOf(format) == decode::kEmfToSvg) {
        decode::ConvertedSvg svg;
        const decode::PictureResult conversion = decode::ConvertEmfToSvg(data, size, svg);
        if (conversion != decode::PictureResult::Ok) {
            return conversion;
        }
        converted = decode::CopyPictureBytes(reinterpret_cast<const std::uint8_t*>(svg.text.get()),
                                             svg.bytes);
        convertedSize = svg.bytes;
    }
    return decode::OpenInThisProcess(format, decode::CopyPictureBytes(data, size), size, picture,
                                     std::move(converted), convertedSize);
}

}  // namespace fuzz_support

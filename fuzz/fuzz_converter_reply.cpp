// The program's reader of the EMF converter's replies, fed what a compromised converter could
// send: the first byte says how many descriptors came with the reply (0 to 2), the rest is the
// datagram, read as the answer to request 7. A reply the reader accepts must hold only what the
// program can use, or the target aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "decode/isolation/converter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int descriptors = data[0] % 3;
    constexpr std::uint32_t kId = 7;
    decode::ConverterAnswer answer;
    if (!decode::ReadConverterReply(data + 1, size - 1, descriptors, kId, answer)) {
        return 0;
    }
    using decode::ConversionEnd;
    using decode::PictureResult;
    const bool lost =
        answer.result == PictureResult::Lost && answer.svgBytes == 0 && descriptors == 0;
    const bool given =
        answer.result == PictureResult::Ok || answer.result == PictureResult::Corrupt ||
        answer.result == PictureResult::TooLarge || answer.result == PictureResult::OutOfMemory;
    const bool svg = answer.svgBytes != 0;
    const bool sound = answer.converterGone
                           ? lost && (answer.end == ConversionEnd::NotStarted ||
                                      answer.end == ConversionEnd::Unconfined ||
                                      answer.end == ConversionEnd::Refused)
                           : (answer.end == ConversionEnd::Answered
                                  ? given && answer.svgBytes <= decode::kMaxConvertedBytes &&
                                        (!svg || answer.result == PictureResult::Ok) &&
                                        descriptors == (svg ? 1 : 0)
                                  : lost && answer.end != ConversionEnd::NotStarted &&
                                        answer.end != ConversionEnd::Unconfined);
    if (!sound) {
        std::abort();
    }
    return 0;
}

// The installed converter: no probe.
#include "decode/emf2svg/probe.h"

namespace decode {

PictureResult RunProbe(const std::uint8_t*, std::size_t, std::uint32_t, ConvertedSvg&) {
    return PictureResult::Lost;
}

void RunProbeAfterAnswer(const std::uint8_t*, std::size_t, std::uint32_t) {}

}  // namespace decode

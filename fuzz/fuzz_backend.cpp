// One format's decoder on its own, past the recognition step, so the fuzzer's mutations are
// not wasted on inputs another format would claim first (an EMF converted first, as the program
// has it). VARNOLT_FUZZ_FORMAT names it.
#include <cstddef>
#include <cstdint>

#include "decode/formats/decoder.h"
#include "in_process.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const decode::PictureFormat format = decode::PictureFormat::VARNOLT_FUZZ_FORMAT;
    decode::DecodedPicturePtr picture;
    if (fuzz_support::OpenAsTheProgramDoes(format, data, size, picture) !=
        decode::PictureResult::Ok) {
        return 0;
    }
    std::uint8_t pixels[64 * 48 * 4];
    decode::RenderInThisProcess(*picture, pixels, 64, 48);
    std::uint8_t one[4];
    decode::RenderInThisProcess(*picture, one, 1, 1);
    return 0;
}

// The whole picture decoder from memory, in this process: recognition by content, then a draw at
// a small size and at the picture's own power-of-two size (bounded), as the texture loader asks
// for it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "decode/formats/decoder.h"
#include "in_process.h"

namespace {

int BoundedSide(std::int32_t himetric) {
    const std::int64_t pixels = static_cast<std::int64_t>(himetric) *
                                decode::kLogicalPixelsPerInch / decode::kHimetricPerInch;
    if (pixels < 1)
        return 1;
    return pixels > 512 ? 512 : static_cast<int>(pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const decode::PictureFormat format = decode::RecogniseForDecoding(data, size);
    decode::DecodedPicturePtr picture;
    if (fuzz_support::OpenAsTheProgramDoes(format, data, size, picture) !=
        decode::PictureResult::Ok) {
        return 0;
    }
    const int width = BoundedSide(picture->widthHimetric);
    const int height = BoundedSide(picture->heightHimetric);
    std::unique_ptr<std::uint8_t[]> pixels(
        new (std::nothrow)
            std::uint8_t[static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4]);
    if (pixels) {
        decode::RenderInThisProcess(*picture, pixels.get(), width, height);
    }
    std::uint8_t small[16 * 8 * 4];
    decode::RenderInThisProcess(*picture, small, 16, 8);
    return 0;
}

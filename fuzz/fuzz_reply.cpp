// The program's reader of decoder-worker replies, fed what a compromised worker could send: the
// first byte picks the request the reply answers (Open or Render), the rest is the datagram. A
// reply the reader accepts must hold only what the program can use, or the target aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/picture/worker_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto kind = (data[0] & 1) != 0 ? platform::WorkerRequestKind::Render
                                         : platform::WorkerRequestKind::Open;
    constexpr std::uint32_t kId = 7;
    constexpr std::uint32_t kFormats = 6;
    platform::WorkerAnswer answer;
    if (!platform::ReadWorkerReply(data + 1, size - 1, kind, kId, kFormats, answer)) {
        return 0;
    }
    const bool opened =
        kind == platform::WorkerRequestKind::Open && answer.result == platform::PictureResult::Ok;
    const bool sound =
        opened ? answer.widthHimetric > 0 && answer.heightHimetric > 0 && answer.format < kFormats
               : answer.widthHimetric == 0 && answer.heightHimetric == 0 && answer.format == 0;
    if (!sound) {
        std::abort();
    }
    return 0;
}

// The program's reader of worker replies: the one place where bytes from a worker become values
// the program acts on.
#include <cstring>

#include "platform/picture/worker_protocol.h"

namespace platform {
namespace {

bool KnownResult(std::int32_t result) {
    return result >= static_cast<std::int32_t>(PictureResult::Ok) &&
           result <= static_cast<std::int32_t>(PictureResult::OutOfMemory);
}

}  // namespace

bool ReadWorkerReply(const std::uint8_t* data, std::size_t size, WorkerRequestKind kind,
                     std::uint32_t id, std::uint32_t formatCount, WorkerAnswer& answer) {
    WorkerReply reply;
    if (data == nullptr || size != sizeof reply) {
        return false;
    }
    std::memcpy(&reply, data, sizeof reply);
    if (reply.magic != kWorkerMagic || reply.kind != kind || reply.id != id ||
        reply.reserved != 0 || !KnownResult(reply.result)) {
        return false;
    }
    const auto result = static_cast<PictureResult>(reply.result);
    const bool sized = kind == WorkerRequestKind::Open && result == PictureResult::Ok;
    if (sized) {
        if (reply.widthHimetric <= 0 || reply.heightHimetric <= 0 || reply.format >= formatCount) {
            return false;
        }
    } else if (reply.widthHimetric != 0 || reply.heightHimetric != 0 || reply.format != 0) {
        return false;
    }
    answer.result = result;
    answer.widthHimetric = reply.widthHimetric;
    answer.heightHimetric = reply.heightHimetric;
    answer.format = reply.format;
    return true;
}

}  // namespace platform

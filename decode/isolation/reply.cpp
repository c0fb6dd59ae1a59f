// The program's readers of worker and converter replies: the one place where bytes from a worker
// or the converter become values the program acts on.
#include <csignal>
#include <cstring>

#include "decode/isolation/converter.h"
#include "decode/isolation/protocol.h"

namespace decode {
namespace {

// Lost is the program's own verdict; no worker may claim it.
bool ResultAWorkerMayGive(std::int32_t result) {
    return result >= static_cast<std::int32_t>(PictureResult::Ok) &&
           result <= static_cast<std::int32_t>(PictureResult::OutOfMemory);
}

bool ReadRefusedNote(const WorkerReply& reply, WorkerAnswer& answer) {
    if (reply.id != 0 || reply.result != 0 || reply.widthHimetric != 0 ||
        reply.heightHimetric != 0 || reply.call >= kMaxSystemCall) {
        return false;
    }
    answer.result = PictureResult::Lost;
    answer.widthHimetric = 0;
    answer.heightHimetric = 0;
    answer.refusedCall = static_cast<int>(reply.call);
    return true;
}

// The detail a lost conversion's end may carry.
bool LostDetailInRange(ConversionEnd end, std::int32_t detail) {
    switch (end) {
        case ConversionEnd::Signalled:
            return detail > 0 && detail < NSIG;
        case ConversionEnd::Exited:
            return detail >= 0 && detail <= 255;
        case ConversionEnd::TimedOut:
            return detail > 0 && static_cast<std::uint32_t>(detail) <= kMaxConversionMilliseconds;
        case ConversionEnd::Refused:
            return detail >= 0 && static_cast<std::uint32_t>(detail) < kMaxSystemCall;
        case ConversionEnd::Malformed:
            return detail == 0;
        default:
            return false;
    }
}

// A note about the converter itself: it could not start (an errno), could not confine itself,
// or had a call of its own refused.
bool NoteInRange(ConversionEnd end, std::int32_t detail) {
    switch (end) {
        case ConversionEnd::NotStarted:
            return detail > 0 && detail < 4096;
        case ConversionEnd::Unconfined:
            return detail == 0;
        case ConversionEnd::Refused:
            return detail >= 0 && static_cast<std::uint32_t>(detail) < kMaxSystemCall;
        default:
            return false;
    }
}

}  // namespace

bool ReadConverterReply(const std::uint8_t* data, std::size_t size, int descriptors,
                        std::uint32_t id, ConverterAnswer& answer) {
    ConvertReply reply;
    if (data == nullptr || size != sizeof reply) {
        return false;
    }
    std::memcpy(&reply, data, sizeof reply);
    if (reply.magic != kConverterMagic || reply.reserved != 0) {
        return false;
    }
    const bool lost = reply.result == static_cast<std::int32_t>(PictureResult::Lost) &&
                      reply.svgBytes == 0 && descriptors == 0;
    const bool note = reply.id == 0 && lost && NoteInRange(reply.end, reply.detail);
    const bool answered = reply.id == id && id != 0 && AnswerSound(reply, descriptors);
    const bool ended =
        reply.id == id && id != 0 && lost && LostDetailInRange(reply.end, reply.detail);
    if (!note && !answered && !ended) {
        return false;
    }
    answer.result = static_cast<PictureResult>(reply.result);
    answer.end = reply.end;
    answer.detail = reply.detail;
    answer.svgBytes = reply.svgBytes;
    answer.converterGone = note;
    return true;
}

bool ReadWorkerReply(const std::uint8_t* data, std::size_t size, WorkerRequestKind kind,
                     std::uint32_t id, WorkerAnswer& answer) {
    WorkerReply reply;
    if (data == nullptr || size != sizeof reply) {
        return false;
    }
    std::memcpy(&reply, data, sizeof reply);
    if (reply.magic != kWorkerMagic || reply.reserved != 0) {
        return false;
    }
    if (reply.kind == WorkerRequestKind::Refused) {
        return ReadRefusedNote(reply, answer);
    }
    if (reply.kind != kind || reply.id != id || reply.call != 0 ||
        !ResultAWorkerMayGive(reply.result)) {
        return false;
    }
    const auto result = static_cast<PictureResult>(reply.result);
    const bool sized = kind == WorkerRequestKind::Open && result == PictureResult::Ok;
    if (sized) {
        if (reply.widthHimetric <= 0 || reply.heightHimetric <= 0) {
            return false;
        }
    } else if (reply.widthHimetric != 0 || reply.heightHimetric != 0) {
        return false;
    }
    answer.result = result;
    answer.widthHimetric = reply.widthHimetric;
    answer.heightHimetric = reply.heightHimetric;
    answer.refusedCall = -1;
    return true;
}

}  // namespace decode

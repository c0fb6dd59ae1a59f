// A worker's loop: open, draw and close requests from the program, decoded in this process by
// the formats' backends.
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "decode/isolation/protocol.h"
#include "decode/isolation/worker.h"
#include "decode/sandbox/datagram.h"

namespace decode {
namespace {

// What the worker holds between requests: open pictures by the program's number.
using Held = std::map<std::uint32_t, DecodedPicturePtr>;

// Receives one datagram of exactly size bytes into data and the descriptors beside it, if any;
// 0 at the end of the stream, -1 for anything malformed.
int ReceiveRequest(void* data, std::size_t size, UniqueFd (&fds)[kMaxDatagramFds]) {
    int received = 0;
    bool truncated = false;
    const ssize_t got = ReceiveDatagram(kSocketFd, data, size, fds, received, truncated, 0);
    if (got == 0) {
        return 0;
    }
    return got == static_cast<ssize_t>(size) && !truncated ? 1 : -1;
}

void Reply(const WorkerReply& reply) {
    if (send(kSocketFd, &reply, sizeof reply, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof reply)) {
        _exit(0);  // the program is gone
    }
}

// The size the memory file really has; the request's word is not enough for a mapping.
bool FileHasSize(int fd, std::uint64_t bytes) {
    struct stat info {};
    return fd >= 0 && fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) == bytes;
}

// The bytes of a memory file of size bytes, mapped read-only; an address even for none.
PictureBytes MapBytes(int fd, std::size_t size) {
    if (size == 0) {
        return CopyPictureBytes(nullptr, 0);
    }
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) {
        return PictureBytes();
    }
    return PictureBytes(static_cast<std::uint8_t*>(mapped), PictureBytesDeleter{size});
}

// Opens the picture in the first memory file, with the converter's output in the second when the
// request says it has some.
PictureResult OpenRequested(const WorkerRequest& request, const UniqueFd (&fds)[kMaxDatagramFds],
                            DecodedPicturePtr& picture) {
    const bool converted = request.converted != 0;
    if (request.bytes > kMaxPictureBytes || !FileHasSize(fds[0].fd, request.bytes) ||
        (converted ? !FileHasSize(fds[1].fd, request.converted) : fds[1].fd >= 0)) {
        return PictureResult::OpenFailed;
    }
    const auto size = static_cast<std::size_t>(request.bytes);
    const auto convertedSize = static_cast<std::size_t>(request.converted);
    PictureBytes bytes = MapBytes(fds[0].fd, size);
    PictureBytes convertedBytes;
    if (converted) {
        convertedBytes = MapBytes(fds[1].fd, convertedSize);
    }
    if (!bytes || (converted && !convertedBytes)) {
        return PictureResult::OutOfMemory;
    }
    const PictureResult result =
        OpenInThisProcess(static_cast<PictureFormat>(request.format), std::move(bytes), size,
                          picture, std::move(convertedBytes), convertedSize);
    // A size that no reply may carry is a picture this worker cannot offer.
    if (result == PictureResult::Ok &&
        (picture->widthHimetric <= 0 || picture->heightHimetric <= 0)) {
        picture.reset();
        return PictureResult::Corrupt;
    }
    return result;
}

void HandleOpen(const WorkerRequest& request, const UniqueFd (&fds)[kMaxDatagramFds], Held& held) {
    WorkerReply reply;
    reply.kind = WorkerRequestKind::Open;
    reply.id = request.id;
    DecodedPicturePtr picture;
    PictureResult result = PictureResult::OutOfMemory;
    if (held.size() < kMaxHeldPictures && held.count(request.id) == 0) {
        result = OpenRequested(request, fds, picture);
    }
    reply.result = static_cast<std::int32_t>(result);
    if (result == PictureResult::Ok) {
        reply.widthHimetric = picture->widthHimetric;
        reply.heightHimetric = picture->heightHimetric;
        held[request.id] = std::move(picture);
    }
    Reply(reply);
}

// Maps the whole memory file followed by an inaccessible page, so that a decoder writing past
// the end of its target faults instead of reaching whatever lies behind it.
std::uint8_t* MapTarget(int fd, std::size_t bytes, std::size_t& mapped) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    mapped = (bytes + page - 1) / page * page + page;
    void* reserved = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED) {
        return nullptr;
    }
    if (mmap(reserved, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd,
             0) == MAP_FAILED) {
        munmap(reserved, mapped);
        return nullptr;
    }
    return static_cast<std::uint8_t*>(reserved);
}

// Draws into the first width × height × 4 bytes of the memory file.
PictureResult RenderRequested(const WorkerRequest& request, int fd, DecodedPicture& picture) {
    if (!PixelCountAllowed(request.width, request.height) || !FileHasSize(fd, request.bytes)) {
        return PictureResult::TooLarge;
    }
    const std::uint64_t target =
        static_cast<std::uint64_t>(request.width) * 4 * static_cast<std::uint64_t>(request.height);
    if (target > request.bytes) {
        return PictureResult::TooLarge;
    }
    std::size_t mapped = 0;
    std::uint8_t* base = MapTarget(fd, static_cast<std::size_t>(target), mapped);
    if (base == nullptr) {
        return PictureResult::OutOfMemory;
    }
    const PictureResult result = RenderInThisProcess(picture, base, request.width, request.height);
    munmap(base, mapped);
    return result;
}

void HandleRender(const WorkerRequest& request, int fd, Held& held) {
    WorkerReply reply;
    reply.kind = WorkerRequestKind::Render;
    reply.id = request.id;
    const auto found = held.find(request.id);
    PictureResult result = PictureResult::Corrupt;
    if (found != held.end()) {
        result = RenderRequested(request, fd, *found->second);
    }
    reply.result = static_cast<std::int32_t>(result);
    Reply(reply);
}

}  // namespace

void ReportRefusedCall(int socket, std::uint32_t call) {
    WorkerReply note;
    note.kind = WorkerRequestKind::Refused;
    note.call = call;
    send(socket, &note, sizeof note, MSG_NOSIGNAL);
}

void RunWorker() {
    Held held;
    for (;;) {
        WorkerRequest request;
        UniqueFd fds[kMaxDatagramFds];
        const int got = ReceiveRequest(&request, sizeof request, fds);
        if (got == 0) {
            _exit(0);
        }
        if (got < 0 || request.magic != kWorkerMagic) {
            _exit(1);
        }
        switch (request.kind) {
            case WorkerRequestKind::Open:
                HandleOpen(request, fds, held);
                break;
            case WorkerRequestKind::Render:
                HandleRender(request, fds[0].fd, held);
                break;
            case WorkerRequestKind::Close:
                held.erase(request.id);
                break;
            default:
                _exit(1);
        }
    }
}

}  // namespace decode

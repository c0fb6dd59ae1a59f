// The spawner's and the workers' side: forking confined workers, and a worker's loop of open,
// draw and close requests. A worker trusts the program; the program trusts no worker.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "platform/picture/backend.h"
#include "platform/picture/child_play.h"
#include "platform/picture/datagram.h"
#include "platform/picture/raster.h"
#include "platform/picture/sandbox.h"
#include "platform/picture/worker.h"
#include "platform/picture/worker_protocol.h"
#include "platform/shared_memory.h"

namespace platform {
namespace {

// Where a process of ours keeps its one socket, every other descriptor but the standard three
// being closed.
constexpr int kSocketFd = 3;

// Pictures a worker holds open at most; the program opens two or four at a time.
constexpr std::size_t kMaxHeldPictures = 64;

// Makes fd the process's kSocketFd and closes every descriptor above it.
void KeepOnlySocket(int fd) {
    if (fd != kSocketFd) {
        dup2(fd, kSocketFd);
    }
    close_range(kSocketFd + 1, ~0U, 0);
}

// Receives one datagram of exactly size bytes into data and the descriptor beside it, if any;
// 0 at the end of the stream, -1 for anything malformed.
int ReceiveRequest(void* data, std::size_t size, UniqueFd& fd) {
    UniqueFd fds[kMaxDatagramFds];
    int received = 0;
    bool truncated = false;
    const ssize_t got = ReceiveDatagram(kSocketFd, data, size, fds, received, truncated, 0);
    fd = std::move(fds[0]);
    if (got == 0) {
        return 0;
    }
    return got == static_cast<ssize_t>(size) && received <= 1 && !truncated ? 1 : -1;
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

PictureResult OpenRequested(const WorkerRequest& request, int fd, PicturePtr& picture) {
    if (request.bytes > kMaxPictureBytes || !FileHasSize(fd, request.bytes)) {
        return PictureResult::OpenFailed;
    }
    const auto size = static_cast<std::size_t>(request.bytes);
    PictureBytes bytes;
    if (size == 0) {
        bytes.reset(new (std::nothrow) std::uint8_t[1]);
    } else {
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
        if (mapped != MAP_FAILED) {
            bytes = PictureBytes(static_cast<std::uint8_t*>(mapped), PictureBytesDeleter{size});
        }
    }
    if (!bytes) {
        return PictureResult::OutOfMemory;
    }
    const PictureResult result = OpenPictureBytes(std::move(bytes), size, picture);
    // A size that no reply may carry is a picture this worker cannot offer.
    if (result == PictureResult::Ok &&
        (picture->widthHimetric <= 0 || picture->heightHimetric <= 0)) {
        picture.reset();
        return PictureResult::Corrupt;
    }
    return result;
}

void HandleOpen(const WorkerRequest& request, int fd, std::map<std::uint32_t, PicturePtr>& held) {
    WorkerReply reply;
    reply.kind = WorkerRequestKind::Open;
    reply.id = request.id;
    PicturePtr picture;
    PictureResult result = PictureResult::OutOfMemory;
    if (held.size() < kMaxHeldPictures && held.count(request.id) == 0) {
        BoundNextPictureTime();
        result = OpenRequested(request, fd, picture);
    }
    reply.result = static_cast<std::int32_t>(result);
    if (result == PictureResult::Ok) {
        reply.widthHimetric = picture->widthHimetric;
        reply.heightHimetric = picture->heightHimetric;
        reply.format = PictureFormatIndex(picture->backend);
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

PictureResult RenderRequested(const WorkerRequest& request, int fd, Picture& picture) {
    if (!PixelCountAllowed(request.width, request.height) || !FileHasSize(fd, request.bytes)) {
        return PictureResult::TooLarge;
    }
    const std::uint64_t target =
        static_cast<std::uint64_t>(request.width) * 4 * static_cast<std::uint64_t>(request.height);
    if (request.offset > request.bytes || target > request.bytes - request.offset) {
        return PictureResult::TooLarge;
    }
    std::size_t mapped = 0;
    std::uint8_t* base = MapTarget(fd, static_cast<std::size_t>(request.bytes), mapped);
    if (base == nullptr) {
        return PictureResult::OutOfMemory;
    }
    const PictureResult result =
        RenderInThisProcess(picture, base + request.offset, request.width, request.height);
    munmap(base, mapped);
    return result;
}

void HandleRender(const WorkerRequest& request, int fd, std::map<std::uint32_t, PicturePtr>& held) {
    WorkerReply reply;
    reply.kind = WorkerRequestKind::Render;
    reply.id = request.id;
    const auto found = held.find(request.id);
    PictureResult result = PictureResult::Corrupt;
    if (found != held.end()) {
        BoundNextPictureTime();
        result = RenderRequested(request, fd, *found->second);
    }
    reply.result = static_cast<std::int32_t>(result);
    Reply(reply);
}

// Forks one worker and hands the program its socket and a pidfd for it.
void Spawn(const SpawnRequest& request) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        _exit(1);
    }
    const pid_t worker = fork();
    if (worker == 0) {
        KeepOnlySocket(ends[1]);
        if (!EnterWorkerSandbox()) {
            _exit(1);
        }
        RunWorker(kSocketFd);
    }
    close(ends[1]);
    const UniqueFd programEnd(ends[0]);
    const UniqueFd pidfd(worker > 0 ? static_cast<int>(syscall(SYS_pidfd_open, worker, 0)) : -1);
    if (pidfd.fd < 0) {
        _exit(1);
    }
    SpawnReply reply;
    reply.slot = request.slot;
    reply.pid = worker;
    const int fds[2] = {programEnd.fd, pidfd.fd};
    if (!SendDatagram(kSocketFd, &reply, sizeof reply, fds, 2)) {
        _exit(0);  // the program is gone
    }
}

}  // namespace

void RunSpawner(int control) {
    KeepOnlySocket(control);
    WarmUpDecoders();
    if (!EnterSpawnerSandbox()) {
        _exit(1);
    }
    for (;;) {
        // Workers that ended are reaped here, between requests.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        SpawnRequest request;
        UniqueFd ignored;
        const int got = ReceiveRequest(&request, sizeof request, ignored);
        if (got <= 0 || request.magic != kWorkerMagic) {
            _exit(0);  // the program has gone, or is not speaking to us
        }
        Spawn(request);
    }
}

void RunWorker(int socket) {
    // The spawner has made the socket kSocketFd before confining the worker.
    static_cast<void>(socket);
    // Metafiles play here directly: this process is the disposable, bounded one.
    PlayInThisProcessFromNowOn();
    std::map<std::uint32_t, PicturePtr> held;
    for (;;) {
        WorkerRequest request;
        UniqueFd fd;
        const int got = ReceiveRequest(&request, sizeof request, fd);
        if (got == 0) {
            _exit(0);
        }
        if (got < 0 || request.magic != kWorkerMagic) {
            _exit(1);
        }
        switch (request.kind) {
            case WorkerRequestKind::Open:
                HandleOpen(request, fd.fd, held);
                break;
            case WorkerRequestKind::Render:
                HandleRender(request, fd.fd, held);
                break;
            case WorkerRequestKind::Close:
                held.erase(request.id);
                break;
            case WorkerRequestKind::Trim:
                ReleaseRasterScratch();
                malloc_trim(0);
                break;
            default:
                _exit(1);
        }
    }
}

}  // namespace platform

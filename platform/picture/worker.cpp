// The program's side of the decoder workers: the spawner it forks at start, the pool of worker
// slots, and the picture operations that travel to a worker and back. Everything here runs on
// the program's one thread.
#include "platform/picture/worker.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/gdi_internal.h"
#include "platform/picture/backend.h"
#include "platform/picture/datagram.h"
#include "platform/picture/sandbox.h"
#include "platform/picture/worker_protocol.h"
#include "platform/shared_memory.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The sanitizers' builds decode several times slower.
constexpr int kSlowdown = kSanitizedBuild ? 4 : 1;

// How long a killed worker may take to close its socket, which it does only once its memory is
// gone: until then it could still write into a bitmap.
constexpr std::chrono::milliseconds kExitWait{2000};

struct WorkerSlot {
    UniqueFd socket;               // the program's end of the worker's socket; -1: no worker
    UniqueFd pidfd;                // the worker's process, to kill it
    int pid = 0;                   // its process id
    std::uint32_t generation = 0;  // counts the workers the slot has had
    bool spawnAsked = false;       // a spawn request for the slot is outstanding
    int pictures = 0;              // pictures the worker holds open
};

// A drawing a worker is doing, not yet completed; at most one per worker.
struct PendingRender {
    Picture* picture = nullptr;       // the picture being drawn
    int slot = 0;                     // the worker drawing it
    std::uint32_t id = 0;             // the picture's number
    std::uint8_t* pixels = nullptr;   // the caller's target
    std::size_t bytes = 0;            // bytes at pixels
    std::uint8_t* scratch = nullptr;  // shared stand-in when pixels are not shared, else null
    Clock::time_point deadline;       // when the worker is killed
};

struct Pool {
    bool started = false;
    UniqueFd spawner;  // the program's end of the spawner's socket
    pid_t spawnerPid = -1;
    std::vector<WorkerSlot> slots;
    std::vector<PendingRender> pending;
    std::uint32_t nextId = 1;
    WorkerLimits limits = DefaultWorkerLimits();
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

int PidfdSendSignal(int pidfd, int signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// Sends one request or spawn request, with a descriptor beside it when fd is not -1.
bool Send(int socket, const void* data, std::size_t size, int fd) {
    return SendDatagram(socket, data, size, &fd, fd >= 0 ? 1 : 0);
}

// True when the socket has something to read (or was closed) before the deadline.
bool WaitReadable(int socket, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watch{socket, POLLIN, 0};
        const int ready = poll(&watch, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

void AskSpawn(Pool& pool, int slot) {
    SpawnRequest request;
    request.slot = static_cast<std::uint32_t>(slot);
    pool.slots[static_cast<std::size_t>(slot)].spawnAsked =
        pool.spawner.fd >= 0 && Send(pool.spawner.fd, &request, sizeof request, -1);
}

// Ends the worker in a slot, completes its drawing as failed and asks for a new one. Its
// pictures are lost: their generation no longer matches the slot's.
void Retire(Pool& pool, int slot) {
    WorkerSlot& worker = pool.slots[static_cast<std::size_t>(slot)];
    if (worker.socket.fd >= 0) {
        PidfdSendSignal(worker.pidfd.fd, SIGKILL);
        // Drained until the socket closes, which the kernel does after the worker's memory is
        // gone; only then are the bits it was drawing into the program's alone.
        const auto deadline = Clock::now() + kExitWait;
        char discard[64];
        while (WaitReadable(worker.socket.fd, deadline) &&
               recv(worker.socket.fd, discard, sizeof discard, MSG_DONTWAIT) > 0) {
        }
    }
    worker.socket.Reset();
    worker.pidfd.Reset();
    worker.pid = 0;
    worker.pictures = 0;
    ++worker.generation;
    for (auto entry = pool.pending.begin(); entry != pool.pending.end();) {
        if (entry->slot != slot) {
            ++entry;
            continue;
        }
        std::memset(entry->pixels, 0, entry->bytes);
        entry->picture->worker.drawn = PictureResult::Corrupt;
        UnmapSharedBuffer(entry->scratch);
        entry = pool.pending.erase(entry);
    }
    AskSpawn(pool, slot);
}

// Takes one spawner reply: a new worker for the slot it names. False when the spawner is gone or
// sent anything else.
bool ReceiveSpawn(Pool& pool, Clock::time_point deadline) {
    if (pool.spawner.fd < 0 || !WaitReadable(pool.spawner.fd, deadline)) {
        return false;
    }
    SpawnReply reply;
    UniqueFd fds[kMaxDatagramFds];
    int received = 0;
    bool truncated = false;
    const ssize_t got = ReceiveDatagram(pool.spawner.fd, &reply, sizeof reply, fds, received,
                                        truncated, MSG_DONTWAIT);
    const bool whole = got == static_cast<ssize_t>(sizeof reply) && received == 2 && !truncated &&
                       reply.magic == kWorkerMagic && reply.slot < pool.slots.size() &&
                       reply.pid > 0 && reply.reserved == 0;
    if (!whole || !pool.slots[reply.slot].spawnAsked || pool.slots[reply.slot].socket.fd >= 0) {
        // A spawner that says anything else is no longer to be trusted with workers.
        pool.spawner.Reset();
        return false;
    }
    WorkerSlot& worker = pool.slots[reply.slot];
    worker.socket = std::move(fds[0]);
    worker.pidfd = std::move(fds[1]);
    worker.pid = reply.pid;
    worker.spawnAsked = false;
    return true;
}

// The slot's worker, waiting for the spawner to hand one over if needed; false when none comes.
bool EnsureWorker(Pool& pool, int slot) {
    WorkerSlot& worker = pool.slots[static_cast<std::size_t>(slot)];
    if (worker.socket.fd < 0 && !worker.spawnAsked) {
        AskSpawn(pool, slot);
    }
    const auto deadline = Clock::now() + pool.limits.spawn;
    while (worker.socket.fd < 0 && worker.spawnAsked) {
        if (!ReceiveSpawn(pool, deadline)) {
            worker.spawnAsked = false;
            return false;
        }
    }
    return worker.socket.fd >= 0;
}

// Waits for the reply to a request and checks it; on anything but a well-formed reply in time
// the worker is retired.
bool Await(Pool& pool, int slot, WorkerRequestKind kind, std::uint32_t id,
           Clock::time_point deadline, WorkerAnswer& answer) {
    const int socket = pool.slots[static_cast<std::size_t>(slot)].socket.fd;
    // One byte more than a reply, so that a longer datagram shows as one.
    std::uint8_t buffer[sizeof(WorkerReply) + 1];
    ssize_t got = -1;
    if (WaitReadable(socket, deadline)) {
        got = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
    }
    if (got <= 0 || static_cast<std::size_t>(got) > sizeof buffer ||
        !ReadWorkerReply(buffer, static_cast<std::size_t>(got), kind, id, PictureFormatCount(),
                         answer)) {
        Retire(pool, slot);
        return false;
    }
    return true;
}

void Complete(Pool& pool, std::size_t index) {
    const PendingRender entry = pool.pending[index];
    pool.pending.erase(pool.pending.begin() + static_cast<std::ptrdiff_t>(index));
    WorkerAnswer answer;
    if (!Await(pool, entry.slot, WorkerRequestKind::Render, entry.id, entry.deadline, answer)) {
        // Retire has zeroed the target; only this entry, taken out above, is left.
        std::memset(entry.pixels, 0, entry.bytes);
        entry.picture->worker.drawn = PictureResult::Corrupt;
    } else {
        if (answer.result == PictureResult::Ok && entry.scratch != nullptr) {
            std::memcpy(entry.pixels, entry.scratch, entry.bytes);
        } else if (answer.result != PictureResult::Ok) {
            // What a failed drawing left behind is not the picture.
            std::memset(entry.pixels, 0, entry.bytes);
        }
        entry.picture->worker.drawn = answer.result;
    }
    UnmapSharedBuffer(entry.scratch);
}

// Completes the drawings matching a condition.
template <typename Match>
void CompleteWhere(Pool& pool, Match match) {
    for (std::size_t i = 0; i < pool.pending.size();) {
        if (match(pool.pending[i])) {
            Complete(pool, i);
        } else {
            ++i;
        }
    }
}

void CompleteSlot(Pool& pool, int slot) {
    CompleteWhere(pool, [slot](const PendingRender& entry) { return entry.slot == slot; });
}

// GdiFlush and the bitmap operations: drawings into [bits, bits + bytes), or all when null.
void CompleteDrawings(const std::uint8_t* bits, std::size_t bytes) {
    CompleteWhere(ThePool(), [bits, bytes](const PendingRender& entry) {
        return bits == nullptr ||
               (entry.pixels < bits + bytes && bits < entry.pixels + entry.bytes);
    });
}

// The worker for a new picture: the least loaded, a running one before one yet to come.
int ChooseSlot(const Pool& pool) {
    int best = -1;
    int bestScore = 0;
    for (std::size_t slot = 0; slot < pool.slots.size(); ++slot) {
        const WorkerSlot& worker = pool.slots[slot];
        const bool drawing = std::any_of(
            pool.pending.begin(), pool.pending.end(),
            [slot](const PendingRender& entry) { return entry.slot == static_cast<int>(slot); });
        const int score = 4 * worker.pictures + 2 * (drawing ? 1 : 0) + (worker.socket.fd < 0);
        if (best < 0 || score < bestScore) {
            best = static_cast<int>(slot);
            bestScore = score;
        }
    }
    return best;
}

// True while the picture's worker is the one that opened it (and the workers still run).
bool StillHeld(const Pool& pool, const Picture& picture) {
    const auto slot = static_cast<std::size_t>(picture.worker.slot);
    if (slot >= pool.slots.size()) {
        return false;
    }
    const WorkerSlot& worker = pool.slots[slot];
    return worker.socket.fd >= 0 && worker.generation == picture.worker.generation;
}

}  // namespace

WorkerLimits DefaultWorkerLimits() {
    WorkerLimits limits{};
    limits.spawn = std::chrono::milliseconds{20000 * kSlowdown};
    limits.open = std::chrono::milliseconds{10000 * kSlowdown};
    limits.render = std::chrono::milliseconds{10000 * kSlowdown};
    return limits;
}

void SetWorkerLimitsForTesting(const WorkerLimits& limits) {
    ThePool().limits = limits;
}

bool StartPictureWorkers(int count) {
    Pool& pool = ThePool();
    if (pool.started || count < 1) {
        return pool.started;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return false;
    }
    const pid_t spawner = fork();
    if (spawner == 0) {
        close(ends[0]);
        RunSpawner(ends[1]);
    }
    close(ends[1]);
    if (spawner < 0) {
        close(ends[0]);
        return false;
    }
    pool.spawner.Reset(ends[0]);
    pool.spawnerPid = spawner;
    pool.slots = std::vector<WorkerSlot>(static_cast<std::size_t>(count));
    pool.started = true;
    SetDrawingCompletion(CompleteDrawings);
    // Asked for now, taken when the first picture needs them: the spawner loads its libraries
    // while the program opens its window.
    for (int slot = 0; slot < count; ++slot) {
        AskSpawn(pool, slot);
    }
    return true;
}

void StopPictureWorkers() {
    Pool& pool = ThePool();
    if (!pool.started) {
        return;
    }
    SetDrawingCompletion(nullptr);
    for (const PendingRender& entry : pool.pending) {
        std::memset(entry.pixels, 0, entry.bytes);
        UnmapSharedBuffer(entry.scratch);
    }
    pool.pending.clear();
    for (WorkerSlot& worker : pool.slots) {
        if (worker.pidfd.fd >= 0) {
            PidfdSendSignal(worker.pidfd.fd, SIGKILL);
        }
    }
    pool.slots.clear();
    // The spawner ends when its socket closes; workers whose socket closed end too.
    pool.spawner.Reset();
    int status = 0;
    while (waitpid(pool.spawnerPid, &status, 0) < 0 && errno == EINTR) {
    }
    pool.spawnerPid = -1;
    pool.started = false;
}

bool PictureWorkersStarted() {
    return ThePool().started;
}

std::vector<int> PictureWorkerIds() {
    Pool& pool = ThePool();
    std::vector<int> ids;
    for (std::size_t slot = 0; slot < pool.slots.size(); ++slot) {
        if (EnsureWorker(pool, static_cast<int>(slot))) {
            ids.push_back(pool.slots[slot].pid);
        }
    }
    return ids;
}

PictureResult OpenInWorker(const std::uint8_t* bytes, std::size_t size, PicturePtr& picture) {
    UniqueFd file(SealedCopy(bytes, size));
    if (file.fd < 0) {
        return PictureResult::OutOfMemory;
    }
    return OpenSealedInWorker(std::move(file), size, picture);
}

PictureResult OpenSealedInWorker(UniqueFd file, std::size_t size, PicturePtr& picture) {
    Pool& pool = ThePool();
    const int slot = ChooseSlot(pool);
    if (slot < 0 || !EnsureWorker(pool, slot)) {
        return PictureResult::Corrupt;
    }
    CompleteSlot(pool, slot);
    if (pool.slots[static_cast<std::size_t>(slot)].socket.fd < 0 && !EnsureWorker(pool, slot)) {
        return PictureResult::Corrupt;
    }
    WorkerRequest request;
    request.kind = WorkerRequestKind::Open;
    request.id = pool.nextId++;
    request.bytes = size;
    WorkerSlot& worker = pool.slots[static_cast<std::size_t>(slot)];
    if (!Send(worker.socket.fd, &request, sizeof request, file.fd)) {
        Retire(pool, slot);
        return PictureResult::Corrupt;
    }
    WorkerAnswer answer;
    if (!Await(pool, slot, WorkerRequestKind::Open, request.id, Clock::now() + pool.limits.open,
               answer)) {
        return PictureResult::Corrupt;
    }
    if (answer.result != PictureResult::Ok) {
        return answer.result;
    }
    PicturePtr opened(new (std::nothrow) Picture);
    if (!opened) {
        WorkerRequest close;
        close.kind = WorkerRequestKind::Close;
        close.id = request.id;
        Send(worker.socket.fd, &close, sizeof close, -1);
        return PictureResult::OutOfMemory;
    }
    opened->backend = PictureFormatAt(answer.format);
    opened->size = size;
    opened->widthHimetric = answer.widthHimetric;
    opened->heightHimetric = answer.heightHimetric;
    opened->worker.slot = slot;
    opened->worker.generation = worker.generation;
    opened->worker.id = request.id;
    ++worker.pictures;
    picture = std::move(opened);
    return PictureResult::Ok;
}

PictureResult BeginRenderInWorker(Picture& picture, std::uint8_t* pixels, int width, int height) {
    if (pixels == nullptr || !PixelCountAllowed(width, height)) {
        return PictureResult::TooLarge;
    }
    Pool& pool = ThePool();
    // One request at a time per worker: whatever it is drawing is completed first.
    CompleteSlot(pool, picture.worker.slot);
    if (!StillHeld(pool, picture)) {
        return PictureResult::Corrupt;
    }
    PendingRender entry;
    entry.picture = &picture;
    entry.slot = picture.worker.slot;
    entry.id = picture.worker.id;
    entry.pixels = pixels;
    entry.bytes = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
    std::size_t offset = 0;
    std::size_t fileBytes = 0;
    int file = SharedBufferFile(pixels, entry.bytes, offset, fileBytes);
    if (file < 0) {
        entry.scratch = MapSharedBuffer(entry.bytes);
        file = SharedBufferFile(entry.scratch, entry.bytes, offset, fileBytes);
        if (file < 0) {
            return PictureResult::OutOfMemory;
        }
    }
    WorkerRequest request;
    request.kind = WorkerRequestKind::Render;
    request.id = entry.id;
    request.width = width;
    request.height = height;
    request.bytes = fileBytes;
    request.offset = offset;
    if (!Send(pool.slots[static_cast<std::size_t>(entry.slot)].socket.fd, &request, sizeof request,
              file)) {
        UnmapSharedBuffer(entry.scratch);
        Retire(pool, entry.slot);
        return PictureResult::Corrupt;
    }
    entry.deadline = Clock::now() + pool.limits.render;
    pool.pending.push_back(entry);
    return PictureResult::Ok;
}

PictureResult FinishRenderInWorker(Picture& picture) {
    Pool& pool = ThePool();
    const Picture* target = &picture;
    CompleteWhere(pool, [target](const PendingRender& entry) { return entry.picture == target; });
    return picture.worker.drawn;
}

void CloseInWorker(Picture& picture) {
    Pool& pool = ThePool();
    if (!pool.started) {
        return;
    }
    const Picture* target = &picture;
    CompleteWhere(pool, [target](const PendingRender& entry) { return entry.picture == target; });
    if (!StillHeld(pool, picture)) {
        return;
    }
    WorkerSlot& worker = pool.slots[static_cast<std::size_t>(picture.worker.slot)];
    WorkerRequest request;
    request.kind = WorkerRequestKind::Close;
    request.id = picture.worker.id;
    if (!Send(worker.socket.fd, &request, sizeof request, -1)) {
        Retire(pool, picture.worker.slot);
        return;
    }
    --worker.pictures;
}

void TrimWorkers() {
    Pool& pool = ThePool();
    for (std::size_t slot = 0; slot < pool.slots.size(); ++slot) {
        CompleteSlot(pool, static_cast<int>(slot));
        const WorkerSlot& worker = pool.slots[slot];
        if (worker.socket.fd < 0) {
            continue;
        }
        WorkerRequest request;
        request.kind = WorkerRequestKind::Trim;
        Send(worker.socket.fd, &request, sizeof request, -1);
    }
}

}  // namespace platform

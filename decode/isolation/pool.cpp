// The program's side of the decoder workers: the spawner it forks at start, the pool of worker
// slots, and the picture operations that travel to a worker and back.
#include "decode/isolation/pool.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <sstream>

#include "decode/isolation/converter.h"
#include "decode/isolation/diagnostics.h"
#include "decode/isolation/protocol.h"
#include "decode/isolation/worker.h"
#include "decode/sandbox/datagram.h"
#include "decode/sandbox/sandbox.h"

namespace decode {
namespace {

using Clock = std::chrono::steady_clock;

// The sanitizers' builds decode several times slower.
constexpr int kSlowdown = kSanitizedBuild ? 4 : 1;

// How long a killed worker may take to close its socket, which it does only once its memory is
// gone: until then it could still write into a buffer.
constexpr std::chrono::milliseconds kExitWait{2000};

// How often a wait for a worker looks at the processor time it has spent.
constexpr std::chrono::milliseconds kCpuLookInterval{200};

// How long a lost picture's diagnosis waits for the spawner's word of how its worker ended.
constexpr std::chrono::milliseconds kEndingWait{500};

// Ends of workers kept for diagnosis at most; older ones are forgotten.
constexpr std::size_t kMaxEndings = 64;

struct WorkerSlot {
    Rights rights = kDecodeOnly;   // what its worker may do beyond decoding from memory
    UniqueFd socket;               // the program's end of the worker's socket; -1: no worker
    UniqueFd pidfd;                // the worker's process, to kill it
    int pid = 0;                   // its process id
    std::uint32_t generation = 0;  // counts the workers the slot has had
    bool spawnAsked = false;       // a spawn request for the slot is outstanding
    int pictures = 0;              // pictures the worker holds open
};

// A drawing a worker is doing, not yet completed; at most one per worker.
struct PendingDrawing {
    PictureHandle* picture = nullptr;      // the picture being drawn
    int slot = 0;                          // the worker drawing it
    std::uint32_t id = 0;                  // the picture's number
    const SharedBuffer* target = nullptr;  // drawn into from its first byte
    std::size_t bytes = 0;                 // bytes of target drawn
    Clock::time_point deadline;            // when the worker is killed
    long cpuAtStart = -1;                  // the worker's processor time then, clock ticks
};

struct Pool {
    bool started = false;
    UniqueFd spawner;       // the program's end of the spawner's socket
    pid_t spawnerPid = -1;  // the spawner, a child of the program
    std::vector<WorkerSlot> slots;
    std::vector<PendingDrawing> pending;
    std::uint32_t nextId = 1;
    WorkerLimits limits = DefaultWorkerLimits();
    std::map<int, SpawnerNote> endings;  // how workers ended, by process id
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

int PidfdSendSignal(int pidfd, int signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// Sends one request, with a descriptor beside it when fd is not -1, and a second one after it
// when second is not -1.
bool Send(int socket, const void* data, std::size_t size, int fd, int second = -1) {
    const int fds[2] = {fd, second};
    return SendDatagram(socket, data, size, fds, fd < 0 ? 0 : (second < 0 ? 1 : 2));
}

// The processor time a process has spent, user and system, in clock ticks; -1 when /proc does
// not tell. Read by the program itself, so a worker cannot change what it says.
long CpuTicks(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return -1;
    }
    // The command name, in parentheses, may hold spaces; the fields after it do not.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long user = -1;
    long system = -1;
    // utime and stime are the 14th and 15th fields; the state, the 3rd, comes first here.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) {
            user = std::atol(field.c_str());
        } else if (number == 15) {
            system = std::atol(field.c_str());
        }
    }
    return user >= 0 && system >= 0 ? user + system : -1;
}

// Ends the spawner and says once why no picture can be decoded from now on. A spawner that closed
// its socket has done so by ending (its status says how); one that said anything unexpected is
// no longer trusted and is ended here.
void LoseSpawner(Pool& pool, bool misbehaved) {
    pool.spawner.Reset();
    std::string why = misbehaved ? "the decoder's spawner sent a malformed note"
                                 : "the decoder's workers have ended";
    if (pool.spawnerPid > 0) {
        kill(pool.spawnerPid, SIGKILL);
        int status = 0;
        while (waitpid(pool.spawnerPid, &status, 0) < 0 && errno == EINTR) {
        }
        pool.spawnerPid = -1;
        if (!misbehaved && WIFEXITED(status) && WEXITSTATUS(status) == kSpawnerUnconfined) {
            why = "the decoder's workers could not be confined";
        } else if (!misbehaved && WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) {
            why = "the decoder's spawner ended by " + SignalName(WTERMSIG(status));
        }
    }
    SayOnce("pictures cannot be decoded: " + why);
}

void AskSpawn(Pool& pool, int slot) {
    WorkerSlot& worker = pool.slots[static_cast<std::size_t>(slot)];
    SpawnRequest request;
    request.slot = static_cast<std::uint32_t>(slot);
    request.rights = worker.rights;
    worker.spawnAsked = pool.spawner.fd >= 0 && Send(pool.spawner.fd, &request, sizeof request, -1);
}

// Takes one note from the spawner before the deadline: a new worker for the slot it names, or
// the end of a worker. False when none came, or when the spawner is gone or said anything else,
// which no longer trusts it with workers.
bool TakeSpawnerNote(Pool& pool, Clock::time_point deadline) {
    if (pool.spawner.fd < 0 || !WaitReadable(pool.spawner.fd, deadline)) {
        return false;
    }
    SpawnerNote note;
    UniqueFd fds[kMaxDatagramFds];
    int received = 0;
    bool truncated = false;
    const ssize_t got = ReceiveDatagram(pool.spawner.fd, &note, sizeof note, fds, received,
                                        truncated, MSG_DONTWAIT);
    // Closed, or reset when it ended with requests of ours unread.
    if (got <= 0) {
        LoseSpawner(pool, false);
        return false;
    }
    const bool whole = got == static_cast<ssize_t>(sizeof note) && !truncated &&
                       note.magic == kWorkerMagic && note.pid > 0;
    if (whole && note.kind == SpawnerNoteKind::Ended && received == 0) {
        if (pool.endings.size() == kMaxEndings) {
            pool.endings.erase(pool.endings.begin());
        }
        pool.endings[note.pid] = note;
        return true;
    }
    const bool spawned = whole && note.kind == SpawnerNoteKind::Spawned && received == 2 &&
                         note.slot < pool.slots.size() && pool.slots[note.slot].spawnAsked &&
                         pool.slots[note.slot].socket.fd < 0;
    if (!spawned) {
        LoseSpawner(pool, true);
        return false;
    }
    WorkerSlot& worker = pool.slots[note.slot];
    worker.socket = std::move(fds[0]);
    worker.pidfd = std::move(fds[1]);
    worker.pid = note.pid;
    worker.spawnAsked = false;
    return true;
}

// How a worker that closed its socket ended, as the spawner tells it.
std::string EndingOf(Pool& pool, int pid) {
    const auto deadline = Clock::now() + kEndingWait;
    while (pool.endings.count(pid) == 0 && TakeSpawnerNote(pool, deadline)) {
    }
    const auto found = pool.endings.find(pid);
    if (found == pool.endings.end()) {
        return "its worker ended";
    }
    const SpawnerNote& note = found->second;
    return note.signal != 0 ? "its worker ended by " + SignalName(note.signal)
                            : "its worker exited with status " + std::to_string(note.exitCode);
}

// Ends the worker in a slot and completes its drawing as lost, diagnosed with the reason. Its
// pictures are lost: their generation no longer matches the slot's. A new worker is asked for
// when respawn is true. Unless drainless, the worker is waited for until its memory is gone.
void Retire(Pool& pool, int slot, const std::string& reason, bool respawn = true,
            bool drainless = false) {
    WorkerSlot& worker = pool.slots[static_cast<std::size_t>(slot)];
    if (worker.socket.fd >= 0 && drainless) {
        PidfdSendSignal(worker.pidfd.fd, SIGKILL);
    } else if (worker.socket.fd >= 0) {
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
        std::memset(entry->target->bits, 0, entry->bytes);
        entry->picture->drawn = PictureResult::Lost;
        Diagnose(entry->picture->name, "lost while drawing: " + reason);
        entry = pool.pending.erase(entry);
    }
    if (respawn) {
        AskSpawn(pool, slot);
    }
}

// The slot's worker, waiting for the spawner to hand one over if needed; false when none comes.
bool EnsureWorker(Pool& pool, int slot) {
    WorkerSlot& worker = pool.slots[static_cast<std::size_t>(slot)];
    if (worker.socket.fd < 0 && !worker.spawnAsked) {
        AskSpawn(pool, slot);
    }
    const auto deadline = Clock::now() + pool.limits.spawn;
    while (worker.socket.fd < 0 && worker.spawnAsked) {
        if (!TakeSpawnerNote(pool, deadline)) {
            worker.spawnAsked = false;
            return false;
        }
    }
    return worker.socket.fd >= 0;
}

// Why a wait for a worker ended without a reply, or "" while it may still come: past the
// deadline, or past the processor time a request may take.
std::string Overrun(const Pool& pool, int pid, Clock::time_point deadline, long cpuAtStart) {
    if (Clock::now() >= deadline) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(pool.limits.render).count();
        return "its worker did not answer within " + std::to_string(seconds) + " s";
    }
    const long ticks = cpuAtStart >= 0 ? CpuTicks(pid) : -1;
    if (ticks >= 0 && ticks - cpuAtStart > pool.limits.cpuSeconds * sysconf(_SC_CLK_TCK)) {
        return "its worker spent more than " + std::to_string(pool.limits.cpuSeconds) +
               " s of processor time";
    }
    return "";
}

// Waits for the reply to a request and checks it; on anything but a well-formed reply in time,
// within the processor time a request may take, the worker is retired with the reason.
bool Await(Pool& pool, int slot, WorkerRequestKind kind, std::uint32_t id,
           Clock::time_point deadline, long cpuAtStart, WorkerAnswer& answer, std::string& reason) {
    const WorkerSlot& worker = pool.slots[static_cast<std::size_t>(slot)];
    const int socket = worker.socket.fd;
    const int pid = worker.pid;
    for (;;) {
        if (WaitReadable(socket, std::min(deadline, Clock::now() + kCpuLookInterval))) {
            break;
        }
        reason = Overrun(pool, pid, deadline, cpuAtStart);
        if (!reason.empty()) {
            Retire(pool, slot, reason);
            return false;
        }
    }
    // One byte more than a reply, so that a longer datagram shows as one.
    std::uint8_t buffer[sizeof(WorkerReply) + 1];
    const ssize_t got = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
    if (got <= 0) {
        reason = DiagnosticsOn() ? EndingOf(pool, pid) : "its worker ended";
    } else if (static_cast<std::size_t>(got) > sizeof buffer ||
               !ReadWorkerReply(buffer, static_cast<std::size_t>(got), kind, id, answer)) {
        reason = "its worker answered with a malformed reply";
    } else if (answer.refusedCall >= 0) {
        reason =
            "its worker's filter refused the system call " + SystemCallName(answer.refusedCall);
    } else {
        return true;
    }
    Retire(pool, slot, reason);
    return false;
}

void Complete(Pool& pool, std::size_t index) {
    const PendingDrawing entry = pool.pending[index];
    pool.pending.erase(pool.pending.begin() + static_cast<std::ptrdiff_t>(index));
    WorkerAnswer answer;
    std::string reason;
    if (!Await(pool, entry.slot, WorkerRequestKind::Render, entry.id, entry.deadline,
               entry.cpuAtStart, answer, reason)) {
        // Retire has done the others; only this entry, taken out above, is left.
        std::memset(entry.target->bits, 0, entry.bytes);
        entry.picture->drawn = PictureResult::Lost;
        Diagnose(entry.picture->name, "lost while drawing: " + reason);
        return;
    }
    if (answer.result != PictureResult::Ok) {
        // What a failed drawing left behind is not the picture.
        std::memset(entry.target->bits, 0, entry.bytes);
        Diagnose(entry.picture->name,
                 std::string("cannot be drawn: ") + DescribeResult(answer.result));
    }
    entry.picture->drawn = answer.result;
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
    CompleteWhere(pool, [slot](const PendingDrawing& entry) { return entry.slot == slot; });
}

bool Drawing(const Pool& pool, std::size_t slot) {
    return std::any_of(pool.pending.begin(), pool.pending.end(), [slot](const PendingDrawing& e) {
        return e.slot == static_cast<int>(slot);
    });
}

// The worker for a new picture of these rights: the least loaded of the slots with exactly
// those rights, a running one before one yet to come; a new slot while fewer than
// kPictureWorkers have them and none of those is idle.
int ChooseSlot(Pool& pool, Rights rights) {
    int best = -1;
    int bestScore = 0;
    int count = 0;
    for (std::size_t slot = 0; slot < pool.slots.size(); ++slot) {
        const WorkerSlot& worker = pool.slots[slot];
        if (worker.rights != rights) {
            continue;
        }
        ++count;
        const int score =
            4 * worker.pictures + 2 * (Drawing(pool, slot) ? 1 : 0) + (worker.socket.fd < 0);
        if (best < 0 || score < bestScore) {
            best = static_cast<int>(slot);
            bestScore = score;
        }
    }
    if ((best < 0 || bestScore >= 2) && count < kPictureWorkers) {
        WorkerSlot added;
        added.rights = rights;
        pool.slots.push_back(std::move(added));
        best = static_cast<int>(pool.slots.size() - 1);
    }
    return best;
}

// True while the picture's worker is the one that opened it (and the workers still run).
bool StillHeld(const Pool& pool, const PictureHandle& picture) {
    const auto slot = static_cast<std::size_t>(picture.slot);
    if (picture.slot < 0 || slot >= pool.slots.size()) {
        return false;
    }
    const WorkerSlot& worker = pool.slots[slot];
    return worker.socket.fd >= 0 && worker.generation == picture.generation;
}

// Ends the worker of every slot without a word, once its drawing is complete. No drawing is
// under way then, so the workers are not waited for: nothing of the program's is theirs to
// write into any more.
void EndWorkers(Pool& pool) {
    for (std::size_t slot = 0; slot < pool.slots.size(); ++slot) {
        CompleteSlot(pool, static_cast<int>(slot));
        // A worker asked for and not yet handed over is taken first, so that it ends too.
        if (pool.slots[slot].spawnAsked) {
            EnsureWorker(pool, static_cast<int>(slot));
        }
        Retire(pool, static_cast<int>(slot), "the workers were ended", false, true);
    }
}

}  // namespace

WorkerLimits DefaultWorkerLimits() {
    WorkerLimits limits{};
    limits.spawn = std::chrono::milliseconds{20000 * kSlowdown};
    limits.open = std::chrono::milliseconds{10000 * kSlowdown};
    limits.render = std::chrono::milliseconds{10000 * kSlowdown};
    limits.cpuSeconds = kPictureCpuSeconds;
    return limits;
}

void SetWorkerLimitsForTesting(const WorkerLimits& limits) {
    ThePool().limits = limits;
}

bool StartPictureWorkers(std::string& why) {
    Pool& pool = ThePool();
    if (pool.started) {
        return true;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        why = std::string("no socket for the decoder's spawner: ") + std::strerror(errno);
        return false;
    }
    // The converter's line is made here, so that the program holds its end without the spawner
    // passing anything back; without it EMF pictures fail, and every other format still opens.
    UniqueFd converterEnd;
    std::string noConverter;
    OpenConverterLine(converterEnd, noConverter);
    const pid_t spawner = fork();
    if (spawner == 0) {
        RunSpawner(ends[1], converterEnd.fd);
    }
    converterEnd.Reset();
    close(ends[1]);
    if (spawner < 0) {
        why = std::string("the decoder's spawner could not be started: ") + std::strerror(errno);
        close(ends[0]);
        CloseConverterLine();
        return false;
    }
    pool.spawner.Reset(ends[0]);
    pool.spawnerPid = spawner;
    pool.slots = std::vector<WorkerSlot>(static_cast<std::size_t>(kPictureWorkers));
    pool.started = true;
    // Asked for now, taken when the first picture needs them: the spawner loads its libraries
    // while the program opens its window.
    for (int slot = 0; slot < kPictureWorkers; ++slot) {
        AskSpawn(pool, slot);
    }
    return true;
}

void StopPictureWorkers() {
    Pool& pool = ThePool();
    if (!pool.started) {
        return;
    }
    for (const PendingDrawing& entry : pool.pending) {
        std::memset(entry.target->bits, 0, entry.bytes);
        entry.picture->drawn = PictureResult::Lost;
    }
    pool.pending.clear();
    for (WorkerSlot& worker : pool.slots) {
        if (worker.pidfd.fd >= 0) {
            PidfdSendSignal(worker.pidfd.fd, SIGKILL);
        }
    }
    pool.slots.clear();
    pool.endings.clear();
    CloseConverterLine();
    // The spawner ends when its socket closes; workers whose socket closed end too.
    pool.spawner.Reset();
    int status = 0;
    while (pool.spawnerPid > 0 && waitpid(pool.spawnerPid, &status, 0) < 0 && errno == EINTR) {
    }
    pool.spawnerPid = -1;
    pool.started = false;
}

bool PictureWorkersStarted() {
    return ThePool().started;
}

void EndPictureWorkers() {
    Pool& pool = ThePool();
    if (pool.started) {
        EndWorkers(pool);
    }
}

std::vector<int> PictureWorkerIds(Rights rights) {
    Pool& pool = ThePool();
    std::vector<int> ids;
    if (!pool.started) {
        return ids;
    }
    while (std::count_if(pool.slots.begin(), pool.slots.end(), [rights](const WorkerSlot& w) {
               return w.rights == rights;
           }) < kPictureWorkers) {
        WorkerSlot added;
        added.rights = rights;
        pool.slots.push_back(std::move(added));
    }
    for (std::size_t slot = 0; slot < pool.slots.size(); ++slot) {
        if (pool.slots[slot].rights == rights && EnsureWorker(pool, static_cast<int>(slot))) {
            ids.push_back(pool.slots[slot].pid);
        }
    }
    return ids;
}

std::vector<int> RunningWorkerIds() {
    std::vector<int> ids;
    for (const WorkerSlot& worker : ThePool().slots) {
        if (worker.socket.fd >= 0) {
            ids.push_back(worker.pid);
        }
    }
    return ids;
}

void PictureHandleDeleter::operator()(PictureHandle* handle) const {
    if (handle == nullptr) {
        return;
    }
    Pool& pool = ThePool();
    if (pool.started) {
        FinishDrawing(*handle);
        if (StillHeld(pool, *handle)) {
            WorkerSlot& worker = pool.slots[static_cast<std::size_t>(handle->slot)];
            WorkerRequest request;
            request.kind = WorkerRequestKind::Close;
            request.id = handle->id;
            if (Send(worker.socket.fd, &request, sizeof request, -1)) {
                --worker.pictures;
            } else {
                Retire(pool, handle->slot, "its worker could not be reached");
            }
        }
    }
    delete handle;
}

PictureResult OpenInWorker(PictureFormat format, UniqueFd sealed, std::size_t size,
                           const std::string& name, PictureHandlePtr& handle) {
    Pool& pool = ThePool();
    if (!pool.started) {
        return PictureResult::Lost;
    }
    // A format whose library cannot share the worker's process goes through its converter first;
    // the worker gets the file and what the converter made of it.
    UniqueFd converted;
    std::size_t convertedSize = 0;
    if (ConversionOf(format) == kEmfToSvg) {
        const PictureResult conversion = ConvertInConverter(
            sealed.fd, size, name, static_cast<std::uint32_t>(pool.limits.cpuSeconds),
            static_cast<std::uint32_t>(pool.limits.open.count()), converted, convertedSize);
        if (conversion != PictureResult::Ok) {
            return conversion;
        }
    }
    const int slot = ChooseSlot(pool, RightsOf(format));
    // One request at a time per worker: whatever it is drawing is completed first.
    CompleteSlot(pool, slot);
    if (!EnsureWorker(pool, slot)) {
        Diagnose(name, "no decoder worker could be started");
        return PictureResult::Lost;
    }
    WorkerRequest request;
    request.kind = WorkerRequestKind::Open;
    request.id = pool.nextId++;
    request.format = static_cast<std::uint32_t>(format);
    request.bytes = size;
    request.converted = convertedSize;
    WorkerSlot& worker = pool.slots[static_cast<std::size_t>(slot)];
    const long cpuAtStart = CpuTicks(worker.pid);
    if (!Send(worker.socket.fd, &request, sizeof request, sealed.fd, converted.fd)) {
        Retire(pool, slot, "its worker could not be reached");
        Diagnose(name, "lost while opening: its worker could not be reached");
        return PictureResult::Lost;
    }
    WorkerAnswer answer;
    std::string reason;
    if (!Await(pool, slot, WorkerRequestKind::Open, request.id, Clock::now() + pool.limits.open,
               cpuAtStart, answer, reason)) {
        Diagnose(name, "lost while opening: " + reason);
        return PictureResult::Lost;
    }
    if (answer.result != PictureResult::Ok) {
        Diagnose(name, std::string("cannot be opened as ") + PictureFormatName(format) + ": " +
                           DescribeResult(answer.result));
        return answer.result;
    }
    PictureHandlePtr opened(new (std::nothrow) PictureHandle);
    if (!opened) {
        WorkerRequest close;
        close.kind = WorkerRequestKind::Close;
        close.id = request.id;
        Send(worker.socket.fd, &close, sizeof close, -1);
        return PictureResult::OutOfMemory;
    }
    opened->format = format;
    opened->widthHimetric = answer.widthHimetric;
    opened->heightHimetric = answer.heightHimetric;
    opened->name = name;
    opened->slot = slot;
    opened->generation = worker.generation;
    opened->id = request.id;
    ++worker.pictures;
    handle = std::move(opened);
    return PictureResult::Ok;
}

PictureResult BeginDrawing(PictureHandle& handle, const SharedBuffer& target, int width,
                           int height) {
    if (!PixelCountAllowed(width, height) || target.bits == nullptr ||
        static_cast<std::uint64_t>(width) * 4 * static_cast<std::uint64_t>(height) > target.bytes) {
        return PictureResult::TooLarge;
    }
    Pool& pool = ThePool();
    // One request at a time per worker: whatever it is drawing is completed first.
    if (handle.slot >= 0) {
        CompleteSlot(pool, handle.slot);
    }
    if (!StillHeld(pool, handle)) {
        Diagnose(handle.name, "lost before drawing: its worker has ended");
        return PictureResult::Lost;
    }
    PendingDrawing entry;
    entry.picture = &handle;
    entry.slot = handle.slot;
    entry.id = handle.id;
    entry.target = &target;
    entry.bytes = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
    WorkerSlot& worker = pool.slots[static_cast<std::size_t>(entry.slot)];
    WorkerRequest request;
    request.kind = WorkerRequestKind::Render;
    request.id = entry.id;
    request.width = width;
    request.height = height;
    request.bytes = target.bytes;
    entry.cpuAtStart = CpuTicks(worker.pid);
    if (!Send(worker.socket.fd, &request, sizeof request, target.file.fd)) {
        Retire(pool, entry.slot, "its worker could not be reached");
        Diagnose(handle.name, "lost before drawing: its worker could not be reached");
        return PictureResult::Lost;
    }
    entry.deadline = Clock::now() + pool.limits.render;
    pool.pending.push_back(entry);
    return PictureResult::Ok;
}

void CompleteDrawingsInto(const SharedBuffer& target) {
    const SharedBuffer* into = &target;
    CompleteWhere(ThePool(), [into](const PendingDrawing& entry) { return entry.target == into; });
}

void CompleteAllDrawings() {
    CompleteWhere(ThePool(), [](const PendingDrawing&) { return true; });
}

PictureResult FinishDrawing(PictureHandle& handle) {
    const PictureHandle* target = &handle;
    CompleteWhere(ThePool(),
                  [target](const PendingDrawing& entry) { return entry.picture == target; });
    return handle.drawn;
}

}  // namespace decode

// The spawner: starts the EMF converter, forks confined workers for the program and tells it when
// one has ended and how, so that a lost picture can be explained.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "decode/isolation/converter.h"
#include "decode/isolation/protocol.h"
#include "decode/isolation/worker.h"
#include "decode/sandbox/datagram.h"
#include "decode/sandbox/sandbox.h"

namespace decode {
namespace {

// A worker the spawner has forked and not yet reaped.
struct Child {
    UniqueFd pidfd;  // readable once the worker has ended
    int pid = 0;     // its process id
};

// Makes fd the process's kSocketFd and closes every descriptor above it.
void KeepOnlySocket(int fd) {
    if (fd != kSocketFd) {
        dup2(fd, kSocketFd);
    }
    close_range(kSocketFd + 1, ~0U, 0);
}

// Where the spawner keeps the converter's end of its line until it has started the converter.
constexpr int kConverterSocketFd = kSocketFd + 1;

// Makes control the process's kSocketFd and converter (when it is not -1) kConverterSocketFd,
// and closes every descriptor above them.
void KeepTwoSockets(int control, int converter) {
    // Out of the way first, so that neither lands on the other's place before it is copied.
    const int controlHigh = fcntl(control, F_DUPFD_CLOEXEC, kConverterSocketFd + 1);
    const int converterHigh =
        converter >= 0 ? fcntl(converter, F_DUPFD_CLOEXEC, kConverterSocketFd + 1) : -1;
    dup2(controlHigh, kSocketFd);
    if (converterHigh >= 0) {
        dup2(converterHigh, kConverterSocketFd);
    } else {
        close(kConverterSocketFd);
    }
    close_range(kConverterSocketFd + 1, ~0U, 0);
}

int PidfdOpen(int pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Forks one worker and hands the program its socket and a pidfd for it; keeps a pidfd of its
// own to learn of its end.
void Spawn(const SpawnRequest& request, std::vector<Child>& children) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        _exit(1);
    }
    const pid_t worker = fork();
    if (worker == 0) {
        KeepOnlySocket(ends[1]);
        if (!EnterWorkerSandbox(kSocketFd, static_cast<Rights>(request.rights),
                                ReportRefusedCall)) {
            _exit(kSpawnerUnconfined);
        }
        RunWorker();
    }
    close(ends[1]);
    const UniqueFd programEnd(ends[0]);
    const UniqueFd pidfd(worker > 0 ? PidfdOpen(worker) : -1);
    Child child;
    child.pidfd.Reset(worker > 0 ? PidfdOpen(worker) : -1);
    child.pid = worker;
    if (pidfd.fd < 0 || child.pidfd.fd < 0) {
        _exit(1);
    }
    children.push_back(std::move(child));
    SpawnerNote note;
    note.kind = SpawnerNoteKind::Spawned;
    note.slot = request.slot;
    note.pid = worker;
    const int fds[2] = {programEnd.fd, pidfd.fd};
    if (!SendDatagram(kSocketFd, &note, sizeof note, fds, 2)) {
        _exit(0);  // the program is gone
    }
}

// Reaps a worker that has ended and tells the program how it ended.
void ReportEnd(const Child& child) {
    siginfo_t info{};
    if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(child.pidfd.fd), &info, WEXITED) !=
        0) {
        return;
    }
    SpawnerNote note;
    note.kind = SpawnerNoteKind::Ended;
    note.pid = child.pid;
    if (info.si_code == CLD_EXITED) {
        note.exitCode = info.si_status;
    } else {
        note.signal = info.si_status;
    }
    SendDatagram(kSocketFd, &note, sizeof note, nullptr, 0);
}

// Receives one spawn request; false when the program has gone or sent anything else.
bool ReceiveSpawnRequest(SpawnRequest& request) {
    UniqueFd fds[kMaxDatagramFds];
    int received = 0;
    bool truncated = false;
    const ssize_t got =
        ReceiveDatagram(kSocketFd, &request, sizeof request, fds, received, truncated, 0);
    return got == static_cast<ssize_t>(sizeof request) && received == 0 && !truncated &&
           request.magic == kWorkerMagic;
}

// Waits for a request or a worker's end: the program's socket first, then the converter's pidfd
// (reaped when it ends, which the program learns from its own line), then every worker's.
[[noreturn]] void ServeRequests(UniqueFd converter) {
    std::vector<Child> children;
    std::vector<pollfd> watched;
    for (;;) {
        watched.assign(1, pollfd{kSocketFd, POLLIN, 0});
        watched.push_back(pollfd{converter.fd, POLLIN, 0});
        for (const Child& child : children) {
            watched.push_back(pollfd{child.pidfd.fd, POLLIN, 0});
        }
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            _exit(1);
        }
        for (std::size_t i = watched.size() - 1; i >= 2; --i) {
            if (watched[i].revents != 0) {
                ReportEnd(children[i - 2]);
                children.erase(children.begin() + static_cast<std::ptrdiff_t>(i - 2));
            }
        }
        if (watched[1].revents != 0) {
            siginfo_t info{};
            waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(converter.fd), &info, WEXITED);
            converter.Reset();
        }
        if (watched[0].revents != 0) {
            SpawnRequest request;
            if (!ReceiveSpawnRequest(request)) {
                _exit(0);  // the program has gone, or is not speaking to us
            }
            Spawn(request, children);
        }
    }
}

}  // namespace

void RunSpawner(int control, int converter) {
    KeepTwoSockets(control, converter);
    DetachFromTerminal();
    // librsvg's filters run on rayon's thread pool, which otherwise starts a thread per core and
    // reads /proc and /sys to count them; set here, before any library has read it, and inherited
    // by every worker.
    setenv("RAYON_NUM_THREADS", "1", 1);
    WarmUpFormats();
    WaitUntilSingleThreaded();
    // Started before the spawner confines itself, which takes running a program away.
    UniqueFd converterPidfd;
    if (converter >= 0) {
        const int pid = StartConverter(kConverterSocketFd);
        converterPidfd.Reset(pid > 0 ? PidfdOpen(pid) : -1);
        close(kConverterSocketFd);
    }
    if (!EnterSpawnerSandbox(AllRights())) {
        _exit(kSpawnerUnconfined);
    }
    ServeRequests(std::move(converterPidfd));
}

}  // namespace decode

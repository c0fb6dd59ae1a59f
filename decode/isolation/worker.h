// The processes that decode: the spawner the program forks at start, and the workers the spawner
// forks on the program's request. A worker trusts the program; the program trusts no worker.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decode {

// Where a process of ours keeps its one socket, descriptors 0 to 2 pointing at /dev/null and
// every other descriptor closed.
constexpr int kSocketFd = 3;

// Pictures a worker holds open at most; the program opens two or four at a time.
constexpr std::size_t kMaxHeldPictures = 64;

// The spawner's life, in a process just forked from the program with control its end of the
// program's socket and converter the converter's end of its line to the program: detach from the
// terminal, warm up the formats' libraries, start the converter, confine itself, then fork a
// confined worker per request and report each worker's end. Ends when the program closes the
// socket.
[[noreturn]] void RunSpawner(int control, int converter);

// A worker's life after confinement: open, draw and close requests on kSocketFd until the
// program closes it.
[[noreturn]] void RunWorker();

// Sends the program a worker's Refused note for call on socket: the worker's report of a refused
// system call (see EnterWorkerSandbox), async-signal-safe.
void ReportRefusedCall(int socket, std::uint32_t call);

}  // namespace decode

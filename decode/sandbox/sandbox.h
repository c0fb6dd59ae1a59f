// The confinement of the picture decoder's processes: the spawner and its workers, and the EMF
// converter (varnolt-emf2svg) with the child it forks per conversion. A decoder bug that a
// picture exploits runs with what these leave: no file but the fonts the formats that draw text
// need, no network, no new program, no new process, bounded memory and processor time, and no
// way to raise a bound or ignore its signal. This library links libseccomp only, so that the
// converter, which must not link the formats' libraries, confines itself with the same code.
#pragma once

#include <cstdint>

#include "decode/sandbox/rights.h"

namespace decode {

// Whether this is a build with AddressSanitizer: it runs several times slower and reserves
// terabytes of shadow memory, so its workers get longer time bounds and no address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// Processor time one picture may take in a worker, seconds; the program kills a worker that
// spends more on one request (pool.cpp), whatever the worker does to its own limits.
constexpr int kPictureCpuSeconds = kSanitizedBuild ? 20 : 5;

// The system call numbers a refused-call report may name: beyond any the kernel has.
constexpr std::uint32_t kMaxSystemCall = 1024;

// A confined process's exit status after its filter refused a call (it has reported it first).
constexpr int kRefusedCallExit = 4;

// Reports a refused system call on socket before the process ends. Called from the SIGSYS
// handler: it may make only async-signal-safe calls that the filter allows (send).
using RefusedCallReport = void (*)(int socket, std::uint32_t call);

// Points descriptors 0, 1 and 2 at /dev/null opened for reading only, so that neither the
// spawner nor a worker can write to the terminal or read from it; writes to them fail.
void DetachFromTerminal();

// Waits until this process has one thread left (or a second has passed): a fork while a thread
// of the libraries' warm-up is still ending could hand a worker a lock nothing would release.
void WaitUntilSingleThreaded();

// Confines the spawner process, and so every worker it forks: ended with the program, no new
// privileges, no capabilities, reads only below the folders the rights name (Landlock, where the
// kernel has it; otherwise no file is opened at all), no signals or abstract sockets beyond its
// own processes, and a system call filter that allows decoding and forking workers. False when
// the filter could not be installed; the caller must then not decode anything.
bool EnterSpawnerSandbox(Rights rights);

// Confines a worker further, right after it is forked: ended with the spawner, its address space
// and its whole processor time bounded by hard limits it cannot raise, core dumps off, and a
// second filter that takes away forking, waiting, raising limits, ignoring SIGXCPU or catching
// SIGSYS, and anything else only the spawner needs; of the rights, it keeps only those given
// (without kReadFonts no file can be opened at all). A refused call is reported on the worker's
// socket (descriptor socket) and ends the worker. False when the filters could not be installed.
bool EnterWorkerSandbox(int socket, Rights rights, RefusedCallReport report);

// Confines a process about to become the EMF converter, between fork and exec (async-signal-safe
// calls only): ended with its parent, no new privileges, no core dumps, and bounds on its address
// space, processor time and descriptors. False when the process must not go on.
bool ConfineBeforeExec();

// Confines the converter once its library and the font configuration are loaded: no
// capabilities, reads below the font folders only (the converter opens a font to map glyph
// indices to characters), no network, no signals beyond its own processes, and a filter that
// allows serving requests, forking a child per conversion and what the conversion needs. A
// refused call is reported on socket (its line to the program). False when the filter could not
// be installed.
bool EnterConverterSandbox(int socket, RefusedCallReport report);

// Confines a conversion's child further, right after the converter forked it: at most cpuSeconds
// of processor time, and a second filter that takes away forking, waiting, killing, limits,
// receiving and everything else only the converter needs. A refused call is reported on socket (its
// line to the converter) and ends it. False when the filter could not be installed.
bool EnterConversionSandbox(int socket, int cpuSeconds, RefusedCallReport report);

}  // namespace decode

// The confinement of the picture decoder's worker processes. A decoder bug that a picture
// exploits runs with what these leave: no file but the fonts the metafile players draw text
// with, no network, no new program, no new process, bounded memory and processor time.
#pragma once

namespace platform {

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

// Loads, before any confinement, what the decoding libraries would otherwise load on first use
// and that confinement would refuse: gdk-pixbuf's format modules, the character set converters
// of the metafile players, the font configuration.
void WarmUpDecoders();

// Confines the spawner process, and so every worker it forks: no new privileges, no
// capabilities, reads only below the font folders (Landlock, where the kernel has it; otherwise
// no file is opened at all), no signals or abstract sockets beyond its own processes, and a
// system call filter that allows decoding and forking workers. False when the filter could not
// be installed; the caller must then not decode anything.
bool EnterSpawnerSandbox();

// Confines a worker further, right after it is forked: its address space is bounded, core dumps
// are off, and a second filter takes away forking, waiting and anything else only the spawner
// needs. False when the filter could not be installed.
bool EnterWorkerSandbox();

// Bounds the processor time of the picture a worker decodes next: the kernel ends the worker
// (SIGXCPU, then SIGKILL) if that picture takes longer.
void BoundNextPictureTime();

}  // namespace platform

// Memory shared with the picture decoder's worker processes: anonymous memory files (memfd) that
// the program maps and hands to a worker by descriptor, so a worker draws straight into a bitmap's
// bits and reads a picture's bytes without a copy through a socket.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/unique_fd.h"

namespace platform {

// A zeroed, readable and writable mapping of a new memory file of bytes bytes, registered so that
// SharedBufferFile finds it; null when it cannot be made. The file's size is sealed, so a worker
// that holds it cannot shrink it under the program's mapping.
std::uint8_t* MapSharedBuffer(std::size_t bytes);

// Unmaps a buffer from MapSharedBuffer and closes its file; null does nothing.
void UnmapSharedBuffer(std::uint8_t* buffer);

// The memory file holding [address, address + bytes) and the range's offset in it, or -1 when
// the range does not lie inside one shared buffer. The descriptor stays owned by the buffer.
int SharedBufferFile(const void* address, std::size_t bytes, std::size_t& offset,
                     std::size_t& fileBytes);

// A memory file holding a copy of bytes, sealed against every change, or -1 on failure; the
// caller owns the descriptor.
int SealedCopy(const std::uint8_t* bytes, std::size_t size);

// A memory file holding the size bytes of an open file from its start, sealed against every
// change, or -1 on failure (the file shorter than size included); the caller owns it. The bytes
// go from file to memory file inside the kernel.
int SealedFileCopy(int file, std::size_t size);

}  // namespace platform

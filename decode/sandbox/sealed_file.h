// Sealed memory files: how bytes cross between the decoder's processes. A file sealed against
// every change can be mapped by its receiver without the sender changing it underneath.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/unique_fd.h"

namespace decode {

// A memory file holding a copy of bytes, sealed against every change, or -1 on failure; the
// caller owns the descriptor.
int SealedCopy(const std::uint8_t* bytes, std::size_t size);

// Seals a memory file against every change and hands it over; -1 when it cannot be sealed.
int SealMemoryFile(UniqueFd file);

// True when fd is a memory file of exactly bytes bytes, sealed against writing, shrinking and
// growing and against removing those seals: what a receiver checks before it maps one.
bool SealedFileHolds(int fd, std::uint64_t bytes);

}  // namespace decode

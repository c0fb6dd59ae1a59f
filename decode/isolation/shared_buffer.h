// Memory shared with the decoder workers: anonymous memory files (memfd) that the program maps
// and hands to a worker by descriptor, so a worker draws straight into a bitmap's bits and reads
// a picture's bytes without a copy through a socket.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/sandbox/sealed_file.h"
#include "decode/unique_fd.h"

namespace decode {

// A readable and writable mapping of a memory file of its own, whose size is sealed so that a
// worker holding the file cannot shrink it under the program's mapping. The owner unmaps and
// closes it; it does not move while a drawing into it is under way (see pool.h).
struct SharedBuffer {
    UniqueFd file;                 // the memory file
    std::uint8_t* bits = nullptr;  // its mapping in this process; null when there is none
    std::size_t bytes = 0;         // the file's and the mapping's size

    SharedBuffer() = default;
    SharedBuffer(const SharedBuffer&) = delete;
    SharedBuffer& operator=(const SharedBuffer&) = delete;
    ~SharedBuffer();
};

// Makes buffer a zeroed shared buffer of bytes bytes (more than 0); false when it cannot, with
// buffer empty.
bool MakeSharedBuffer(std::size_t bytes, SharedBuffer& buffer);

// A memory file holding the size bytes of an open file from its start, sealed against every
// change, or -1 on failure (the file shorter than size included); the caller owns it. The bytes
// go from file to memory file inside the kernel.
int SealedFileCopy(int file, std::size_t size);

// Reads up to size bytes from the start of an open file into bytes and returns how many it read
// (fewer at the end of the file, 0 on an error): recognition needs only a file's first bytes.
std::size_t ReadFirstBytes(int file, std::uint8_t* bytes, std::size_t size);

}  // namespace decode

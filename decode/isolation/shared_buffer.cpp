#include "decode/isolation/shared_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace decode {

SharedBuffer::~SharedBuffer() {
    if (bits != nullptr) {
        munmap(bits, bytes);
    }
}

bool MakeSharedBuffer(std::size_t bytes, SharedBuffer& buffer) {
    if (buffer.bits != nullptr) {
        munmap(buffer.bits, buffer.bytes);
    }
    buffer.bits = nullptr;
    buffer.bytes = 0;
    buffer.file.Reset(memfd_create("varnolt-bits", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (bytes == 0 || buffer.file.fd < 0 ||
        ftruncate(buffer.file.fd, static_cast<off_t>(bytes)) != 0 ||
        fcntl(buffer.file.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        buffer.file.Reset();
        return false;
    }
    // Populated at once: one call allocates every page instead of one fault per page later.
    void* address =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, buffer.file.fd, 0);
    if (address == MAP_FAILED) {
        buffer.file.Reset();
        return false;
    }
    // Huge pages for shared memory only where the system's shmem setting allows advice.
    madvise(address, bytes, MADV_HUGEPAGE);
    buffer.bits = static_cast<std::uint8_t*>(address);
    buffer.bytes = bytes;
    return true;
}

int SealedFileCopy(int source, std::size_t size) {
    UniqueFd file(memfd_create("varnolt-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (file.fd < 0) {
        return -1;
    }
    off_t offset = 0;
    while (static_cast<std::size_t>(offset) < size) {
        const ssize_t sent =
            sendfile(file.fd, source, &offset, size - static_cast<std::size_t>(offset));
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return -1;  // unreadable, or shorter than it said
        }
    }
    return SealMemoryFile(std::move(file));
}

std::size_t ReadFirstBytes(int file, std::uint8_t* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(file, bytes + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace decode

#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <map>

namespace platform {
namespace {

struct SharedBuffer {
    std::size_t bytes = 0;  // bytes mapped, the file's size
    UniqueFd file;          // the memory file
};

// Every live shared buffer by its first byte. Never destroyed: owners with static lifetimes (the
// bitmaps' kept bits) unmap their buffers during exit, in no order relative to this table.
std::map<const std::uint8_t*, SharedBuffer>& Buffers() {
    static auto* buffers = new std::map<const std::uint8_t*, SharedBuffer>;
    return *buffers;
}

// Writes all of bytes to a descriptor; false on an error.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size != 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::uint8_t* MapSharedBuffer(std::size_t bytes) {
    if (bytes == 0) {
        return nullptr;
    }
    UniqueFd file(memfd_create("varnolt-bits", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (file.fd < 0 || ftruncate(file.fd, static_cast<off_t>(bytes)) != 0 ||
        fcntl(file.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        return nullptr;
    }
    // Populated at once: one call allocates every page instead of one fault per page later.
    void* address =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, file.fd, 0);
    if (address == MAP_FAILED) {
        return nullptr;
    }
    // Huge pages for shared memory only where the system's shmem setting allows advice.
    madvise(address, bytes, MADV_HUGEPAGE);
    auto* buffer = static_cast<std::uint8_t*>(address);
    SharedBuffer& entry = Buffers()[buffer];
    entry.bytes = bytes;
    entry.file = std::move(file);
    return buffer;
}

void UnmapSharedBuffer(std::uint8_t* buffer) {
    const auto found = Buffers().find(buffer);
    if (found == Buffers().end()) {
        return;
    }
    munmap(buffer, found->second.bytes);
    Buffers().erase(found);
}

int SharedBufferFile(const void* address, std::size_t bytes, std::size_t& offset,
                     std::size_t& fileBytes) {
    const auto* start = static_cast<const std::uint8_t*>(address);
    auto& buffers = Buffers();
    auto found = buffers.upper_bound(start);
    if (found == buffers.begin()) {
        return -1;
    }
    --found;
    const std::size_t into = static_cast<std::size_t>(start - found->first);
    if (into > found->second.bytes || bytes > found->second.bytes - into) {
        return -1;
    }
    offset = into;
    fileBytes = found->second.bytes;
    return found->second.file.fd;
}

// Seals a memory file against every change and hands it over; -1 when it cannot be sealed.
int Sealed(UniqueFd file) {
    if (fcntl(file.fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) !=
        0) {
        return -1;
    }
    const int fd = file.fd;
    file.fd = -1;
    return fd;
}

int SealedCopy(const std::uint8_t* bytes, std::size_t size) {
    UniqueFd file(memfd_create("varnolt-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (file.fd < 0 || !WriteAll(file.fd, bytes, size)) {
        return -1;
    }
    return Sealed(std::move(file));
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
    return Sealed(std::move(file));
}

}  // namespace platform

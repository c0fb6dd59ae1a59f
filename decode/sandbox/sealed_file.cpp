#include "decode/sandbox/sealed_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace decode {
namespace {

constexpr int kAllSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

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

int SealMemoryFile(UniqueFd file) {
    if (fcntl(file.fd, F_ADD_SEALS, kAllSeals) != 0) {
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
    return SealMemoryFile(std::move(file));
}

bool SealedFileHolds(int fd, std::uint64_t bytes) {
    struct stat info {};
    const int seals = fd >= 0 ? fcntl(fd, F_GET_SEALS) : -1;
    return seals >= 0 && (seals & kAllSeals) == kAllSeals && fstat(fd, &info) == 0 &&
           S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) == bytes;
}

}  // namespace decode

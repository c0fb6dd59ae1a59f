/*
 * Sends and receives single datagrams that carry up to kMaxDatagramFds descriptors in an
 * SCM_RIGHTS control message, retrying every call interrupted by a signal, and waits on a socket
 * until a deadline. Received descriptors go into the caller's UniqueFd array through Reset, and
 * any beyond the array are closed at once.
 */
#include "decode/sandbox/datagram.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace decode {

bool SendDatagram(int socket, const void* data, std::size_t size, const int* fds, int count) {
    if (count < 0 || count > kMaxDatagramFds) {
        return false;
    }
    iovec part{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Sized for kMaxDatagramFds descriptors, so the copy below always fits once count has passed
    // the check above.
    alignas(cmsghdr) char control[CMSG_SPACE(kMaxDatagramFds * sizeof(int))] = {};
    if (count > 0) {
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(int);
        message.msg_control = control;
        // Only the space for count descriptors, so the kernel sees one header holding exactly that
        // many.
        message.msg_controllen = CMSG_SPACE(bytes);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(bytes);
        std::memcpy(CMSG_DATA(header), fds, bytes);
    }
    // Only EINTR is retried; any other failure or a short send returns false.
    for (;;) {
        const ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        return sent == static_cast<ssize_t>(size);
    }
}

ssize_t ReceiveDatagram(int socket, void* data, std::size_t size, UniqueFd (&fds)[kMaxDatagramFds],
                        int& received, bool& truncated, int flags) {
    iovec part{data, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(kMaxDatagramFds * sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    do {
        // With MSG_TRUNC the result is the datagram's full length, so a caller can compare it with
        // size to see an overflow.
        got = recvmsg(socket, &message, flags | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    received = 0;
    truncated = (message.msg_flags & MSG_CTRUNC) != 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        // The descriptors follow the header; with two of them, cmsg_len is CMSG_LEN(8), giving
        // (CMSG_LEN(8) - CMSG_LEN(0)) / 4 = 2.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            if (received < kMaxDatagramFds) {
                fds[received++].Reset(fd);
            } else {
                close(fd);
                truncated = true;
            }
        }
    }
    return got;
}

bool WaitReadable(int socket, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Recomputed on each pass, so a retry after EINTR still ends at the same deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd watch{socket, POLLIN, 0};
        // A deadline already past gives 0, so poll only checks and does not block; a negative
        // timeout would wait forever.
        const int ready = poll(&watch, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

}  // namespace decode

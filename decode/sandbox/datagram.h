// One datagram of a sequenced-packet socket with descriptors beside it, as the program, the
// spawner, the workers, the converter and its children send each other.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>

#include "decode/unique_fd.h"

namespace decode {

// Most descriptors one datagram carries.
constexpr int kMaxDatagramFds = 2;

// Sends size bytes and count descriptors (at most kMaxDatagramFds) as one datagram, without
// SIGPIPE when the other end is gone; false unless all of it went.
bool SendDatagram(int socket, const void* data, std::size_t size, const int* fds, int count);

// Receives one datagram into data (size bytes at most) and up to kMaxDatagramFds descriptors
// into fds, closing any beyond; returns the datagram's whole length (larger than size when it
// did not fit, 0 at the end of the stream, -1 on an error) and sets truncated when descriptors
// were lost. flags as for recvmsg; MSG_TRUNC and MSG_CMSG_CLOEXEC are added.
ssize_t ReceiveDatagram(int socket, void* data, std::size_t size, UniqueFd (&fds)[kMaxDatagramFds],
                        int& received, bool& truncated, int flags);

// True when the socket has something to read (or was closed) before the deadline.
bool WaitReadable(int socket, std::chrono::steady_clock::time_point deadline);

}  // namespace decode

#include "platform/system.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace platform {

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) {
        return;
    }
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void Sleep(DWORD milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal (SIGTERM arriving as the close message) must not cut the frame's pause short.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) {
        return 0;
    }
    const std::size_t length = std::strlen(cwd.get());
    if (length >= MAX_PATH) {
        return 0;
    }
    if (buffer == nullptr || length >= bufferLength) {
        return static_cast<DWORD>(length + 1);
    }
    std::memcpy(buffer, cwd.get(), length + 1);
    return static_cast<DWORD>(length);
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) {
        return -1;
    }
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const std::int64_t half =
        (denominator > 0 ? denominator : -static_cast<std::int64_t>(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (product < 0 ? -product : product) + half;
    const std::int64_t absDenominator =
        denominator < 0 ? -static_cast<std::int64_t>(denominator) : denominator;
    const std::int64_t quotient = magnitude / absDenominator;
    const std::int64_t result = negative ? -quotient : quotient;
    if (result > INT32_MAX || result < INT32_MIN) {
        return -1;
    }
    return static_cast<int>(result);
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int byteCount, LPWSTR wide,
                        int wideCount) {
    if (codePage != CP_ACP || text == nullptr || byteCount < -1 || wideCount < 0) {
        return 0;
    }
    const std::size_t count =
        byteCount == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(byteCount);
    if (count > static_cast<std::size_t>(INT32_MAX)) {
        return 0;
    }
    if (wideCount == 0) {
        return static_cast<int>(count);
    }
    if (wide == nullptr || count > static_cast<std::size_t>(wideCount)) {
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
    }
    return static_cast<int>(count);
}

}  // namespace platform

#include "decode/isolation/diagnostics.h"

#include <fcntl.h>
#include <seccomp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace decode {
namespace {

// Where diagnostics go; -1 while they are off.
int gDiagnostics = -1;

// Whether SayOnce has spoken.
bool gSaid = false;

void WriteLine(int fd, const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = write(fd, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

void OpenDiagnostics() {
    const int flags = fcntl(kDiagnosticDescriptor, F_GETFD);
    if (flags < 0) {
        return;
    }
    fcntl(kDiagnosticDescriptor, F_SETFD, flags | FD_CLOEXEC);
    gDiagnostics = kDiagnosticDescriptor;
}

void SetDiagnosticDescriptorForTesting(int fd) {
    gDiagnostics = fd;
}

bool DiagnosticsOn() {
    return gDiagnostics >= 0;
}

void Diagnose(const std::string& name, const std::string& reason) {
    if (gDiagnostics >= 0) {
        WriteLine(gDiagnostics, "varnolt: " + name + ": " + reason + "\n");
    }
}

void SayOnce(const std::string& text) {
    if (!gSaid) {
        gSaid = true;
        Say(text);
    }
}

void Say(const std::string& text) {
    WriteLine(STDERR_FILENO, "varnolt: " + text + "\n");
}

std::string SignalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                   : "signal " + std::to_string(signal);
}

std::string SystemCallName(int call) {
    char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, call);
    std::string text = name != nullptr ? name : "number " + std::to_string(call);
    std::free(name);
    return text;
}

}  // namespace decode

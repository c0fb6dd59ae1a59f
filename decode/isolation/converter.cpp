// The program's line to the EMF converter, and the spawner's start of it.
#include "decode/isolation/converter.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#include "decode/isolation/diagnostics.h"
#include "decode/sandbox/datagram.h"
#include "decode/sandbox/sandbox.h"
#include "decode/sandbox/sealed_file.h"

extern char** environ;

namespace decode {
namespace {

constexpr char kConverterName[] = "varnolt-emf2svg";

// The converter's folder relative to the executable's, where the package installs it
// (CMAKE_INSTALL_LIBEXECDIR/varnolt relative to CMAKE_INSTALL_BINDIR), set by the build.
constexpr char kInstalledFolder[] = VARNOLT_CONVERTER_FROM_BINDIR;

// How long past a conversion's own time the program waits for the converter's word: the
// converter kills an overrunning conversion at that time and answers at once.
constexpr std::chrono::milliseconds kAnswerGrace{3000};

// The program's end of the line, and what it knows of the converter.
struct Line {
    UniqueFd socket;                                     // -1 once the converter is given up
    std::string gone = "the converter was not started";  // why it cannot convert; "" while it can
    bool said = false;         // whether that was said on standard error since the line opened
    std::uint32_t nextId = 1;  // the next request's number; never 0
};

Line& TheLine() {
    static Line line;
    return line;
}

// A test's converter; "" when the converter is looked for.
std::string& TestPath() {
    static std::string path;
    return path;
}

// Where the converter may be, in the order tried: beside the running executable (the build
// tree), then where the package installs it.
std::vector<std::string> ConverterPaths() {
    if (!TestPath().empty()) {
        return {TestPath()};
    }
    char executable[4096];
    const ssize_t got = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (got <= 0) {
        return {};
    }
    const std::string path(executable, static_cast<std::size_t>(got));
    const std::string folder = path.substr(0, path.rfind('/'));
    return {folder + "/" + kConverterName, folder + "/" + kInstalledFolder + "/" + kConverterName};
}

// Why a note says the converter converts no more.
std::string NoteReason(const ConverterAnswer& note) {
    switch (note.end) {
        case ConversionEnd::NotStarted:
            return std::string(kConverterName) +
                   " could not be started: " + std::strerror(note.detail);
        case ConversionEnd::Unconfined:
            return "the converter could not confine itself";
        default:
            return "the converter's filter refused the system call " + SystemCallName(note.detail);
    }
}

// How a conversion that gave no answer ended.
std::string LostReason(const ConverterAnswer& answer, std::uint32_t cpuSeconds) {
    switch (answer.end) {
        case ConversionEnd::Signalled:
            return answer.detail == SIGXCPU
                       ? "its conversion spent more than " + std::to_string(cpuSeconds) +
                             " s of processor time"
                       : "its conversion ended by " + SignalName(answer.detail);
        case ConversionEnd::Exited:
            return "its conversion exited with status " + std::to_string(answer.detail);
        case ConversionEnd::TimedOut:
            return "its conversion did not finish within " + std::to_string(answer.detail) + " ms";
        case ConversionEnd::Refused:
            return "its conversion's filter refused the system call " +
                   SystemCallName(answer.detail);
        default:
            return "its conversion answered with a malformed reply";
    }
}

// Stops using the converter, for the reason given: its line closes, so it ends.
void GiveUp(Line& line, const std::string& reason) {
    line.gone = reason;
    line.socket.Reset();
}

// A picture the converter cannot take: diagnosed, and the reason said once for them all.
PictureResult Unavailable(Line& line, const std::string& name) {
    if (!line.said) {
        line.said = true;
        Say("EMF pictures cannot be drawn: " + line.gone);
    }
    Diagnose(name, "cannot be converted: " + line.gone);
    return PictureResult::OpenFailed;
}

// Takes the converter's reply to request and checks it: "" with answer (and the SVG's file) set
// for an answer about the conversion, otherwise why the converter is to be given up. When the
// request could not be sent, only a note the converter left before it ended is looked for.
std::string AwaitReply(const Line& line, const ConvertRequest& request, bool sent,
                       ConverterAnswer& answer, UniqueFd& svg) {
    const auto wait = std::chrono::milliseconds(request.milliseconds) + kAnswerGrace;
    if (sent && !WaitReadable(line.socket.fd, std::chrono::steady_clock::now() + wait)) {
        return "the converter did not answer within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
               " s";
    }
    // One byte more than a reply, so that a longer datagram shows as one.
    std::uint8_t buffer[sizeof(ConvertReply) + 1];
    UniqueFd fds[kMaxDatagramFds];
    int received = 0;
    bool truncated = false;
    ssize_t got = ReceiveDatagram(line.socket.fd, buffer, sizeof buffer, fds, received, truncated,
                                  MSG_DONTWAIT);
    // A converter that ended with the request unread resets the line; what it said before it
    // ended is read after the reset is.
    if (got < 0 && errno == ECONNRESET) {
        got = ReceiveDatagram(line.socket.fd, buffer, sizeof buffer, fds, received, truncated,
                              MSG_DONTWAIT);
    }
    if (got <= 0) {
        return "the converter has ended";
    }
    if (truncated || static_cast<std::size_t>(got) > sizeof buffer ||
        !ReadConverterReply(buffer, static_cast<std::size_t>(got), received, request.id, answer)) {
        return "the converter answered with a malformed reply";
    }
    if (answer.converterGone) {
        return NoteReason(answer);
    }
    if (answer.svgBytes != 0 && !SealedFileHolds(fds[0].fd, answer.svgBytes)) {
        return "the converter answered with an SVG file that is not sealed as said";
    }
    svg = std::move(fds[0]);
    return "";
}

}  // namespace

bool OpenConverterLine(UniqueFd& converterEnd, std::string& why) {
    Line& line = TheLine();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        why = std::string("no socket for the converter: ") + std::strerror(errno);
        line.gone = why;
        return false;
    }
    line.socket.Reset(ends[0]);
    line.gone.clear();
    line.said = false;
    converterEnd.Reset(ends[1]);
    return true;
}

void CloseConverterLine() {
    GiveUp(TheLine(), "the converter was stopped");
}

int StartConverter(int line) {
    const std::vector<std::string> paths = ConverterPaths();
    char name[] = "varnolt-emf2svg";
    char* const argv[] = {name, nullptr};
    const pid_t converter = fork();
    if (converter != 0) {
        return converter;
    }
    // From here only async-signal-safe calls: a thread of the spawner's warm-up may still run.
    if (line == kConverterLineFd) {
        fcntl(line, F_SETFD, 0);
    } else if (dup2(line, kConverterLineFd) < 0) {
        _exit(127);
    }
    close_range(kConverterLineFd + 1, ~0U, 0);
    ConvertReply note;
    note.end = ConversionEnd::NotStarted;
    note.detail = ENOENT;
    if (!ConfineBeforeExec()) {
        note.detail = EPERM;
    } else {
        for (const std::string& path : paths) {
            execve(path.c_str(), argv, environ);
            // A converter that is there but cannot run says more than one that is missing.
            if (errno != ENOENT || note.detail == ENOENT) {
                note.detail = errno;
            }
        }
    }
    send(kConverterLineFd, &note, sizeof note, MSG_NOSIGNAL);
    _exit(127);
}

PictureResult ConvertInConverter(int emf, std::size_t size, const std::string& name,
                                 std::uint32_t cpuSeconds, std::uint32_t milliseconds,
                                 UniqueFd& svg, std::size_t& svgBytes) {
    Line& line = TheLine();
    svg.Reset();
    svgBytes = 0;
    if (line.socket.fd < 0) {
        return Unavailable(line, name);
    }
    ConvertRequest request;
    request.id = line.nextId;
    line.nextId = line.nextId == UINT32_MAX ? 1 : line.nextId + 1;
    request.bytes = size;
    request.cpuSeconds = std::clamp<std::uint32_t>(cpuSeconds, 1, kMaxConversionCpuSeconds);
    request.milliseconds = std::clamp<std::uint32_t>(milliseconds, 1, kMaxConversionMilliseconds);
    const bool sent = SendDatagram(line.socket.fd, &request, sizeof request, &emf, 1);
    ConverterAnswer answer;
    UniqueFd file;
    const std::string trouble = AwaitReply(line, request, sent, answer, file);
    if (!trouble.empty()) {
        GiveUp(line, trouble);
        return Unavailable(line, name);
    }
    if (answer.end != ConversionEnd::Answered) {
        Diagnose(name, "lost while converting: " + LostReason(answer, request.cpuSeconds));
        return PictureResult::Lost;
    }
    if (answer.result != PictureResult::Ok) {
        Diagnose(name, std::string("cannot be converted: ") + DescribeResult(answer.result));
        return answer.result;
    }
    svg = std::move(file);
    svgBytes = static_cast<std::size_t>(answer.svgBytes);
    return PictureResult::Ok;
}

void SetConverterPathForTesting(const std::string& path) {
    TestPath() = path;
}

}  // namespace decode

// varnolt-emf2svg: the EMF converter. The decoder's spawner starts it with its line to the
// program as descriptor 3; it loads what libemf2svg loads lazily, confines itself, then converts
// each EMF the program sends in a child of its own, confined further and bounded in time and
// memory, and answers with the SVG in a sealed memory file. A conversion that crashes, hangs or
// is taken over costs only its own picture: its child is killed and the next request gets a new
// one, forked from the converter as it was before any picture reached it.
//
// It is a program of its own because libemf2svg is licensed GPL-2.0 only, while the program links
// libraries whose licences only GPL-3 is compatible with; see debian/copyright.
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <iconv.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "decode/emf2svg/conversion.h"
#include "decode/emf2svg/protocol.h"
#include "decode/sandbox/datagram.h"
#include "decode/sandbox/sandbox.h"
#include "decode/sandbox/sealed_file.h"

namespace decode {
namespace {

using Clock = std::chrono::steady_clock;

// The converter's exit status when it could not confine itself (it has said so first).
constexpr int kUnconfinedExit = 3;

// Sends a note about the converter itself on its line to the program.
void SendNote(ConversionEnd end, std::int32_t detail) {
    ConvertReply note;
    note.end = end;
    note.detail = detail;
    send(kConverterLineFd, &note, sizeof note, MSG_NOSIGNAL);
}

// The converter's own refused call, said to the program before it ends: async-signal-safe.
void ReportConverterRefusal(int socket, std::uint32_t call) {
    ConvertReply note;
    note.end = ConversionEnd::Refused;
    note.detail = static_cast<std::int32_t>(call);
    send(socket, &note, sizeof note, MSG_NOSIGNAL);
}

// What libemf2svg would load on first use and the filter would then refuse: the character set
// converters for the EMF's UTF-16 and UTF-32 text (held open, so their modules stay loaded), and
// the font configuration with its caches, which it consults for text stored as glyph indices.
// Each child starts from this state; libemf2svg's own FcFini in a child leaves it untouched here.
void WarmUp() {
    static const iconv_t utf16 = iconv_open("UTF-8", "UTF-16LE");
    static const iconv_t utf32 = iconv_open("UTF-8", "UTF-32");
    static_cast<void>(utf16);
    static_cast<void>(utf32);
    FcInit();
    FcConfigBuildFonts(nullptr);
}

// Receives one request and the EMF's memory file; false when the program has gone or sent
// anything else, which ends the converter.
bool ReceiveRequest(ConvertRequest& request, UniqueFd& emf) {
    UniqueFd fds[kMaxDatagramFds];
    int received = 0;
    bool truncated = false;
    const ssize_t got =
        ReceiveDatagram(kConverterLineFd, &request, sizeof request, fds, received, truncated, 0);
    emf = std::move(fds[0]);
    return got == static_cast<ssize_t>(sizeof request) && received == 1 && !truncated &&
           request.magic == kConverterMagic && request.id != 0;
}

// The child's answer, taken from its line once it is readable: kept only when it is one a
// conversion gives, with its SVG file sealed and of the size it says.
ConvertReply TakeAnswer(int line, std::uint32_t id, UniqueFd& svg) {
    ConvertReply answer;
    UniqueFd fds[kMaxDatagramFds];
    int received = 0;
    bool truncated = false;
    const ssize_t got =
        ReceiveDatagram(line, &answer, sizeof answer, fds, received, truncated, MSG_DONTWAIT);
    ConvertReply reply;
    reply.id = id;
    if (got <= 0) {
        reply.end = ConversionEnd::Exited;  // the child's status replaces this
        return reply;
    }
    const bool whole = got == static_cast<ssize_t>(sizeof answer) && !truncated &&
                       answer.magic == kConverterMagic && answer.id == id && answer.reserved == 0;
    // A child's filter reports a refused call itself; a number no call has is a lie, which
    // passed on would make the program give up the converter.
    if (whole && answer.end == ConversionEnd::Refused && received == 0 && answer.detail >= 0 &&
        static_cast<std::uint32_t>(answer.detail) < kMaxSystemCall) {
        reply.end = ConversionEnd::Refused;
        reply.detail = answer.detail;
        return reply;
    }
    if (!whole || answer.end != ConversionEnd::Answered || !AnswerSound(answer, received) ||
        (received == 1 && !SealedFileHolds(fds[0].fd, answer.svgBytes))) {
        reply.end = ConversionEnd::Malformed;
        return reply;
    }
    reply.result = answer.result;
    reply.svgBytes = answer.svgBytes;
    svg = std::move(fds[0]);
    return reply;
}

// Waits for the child's answer until the deadline; kills the child either way and reaps it, so
// nothing of it is left for the next conversion.
ConvertReply AwaitChild(pid_t child, int line, const ConvertRequest& request, UniqueFd& svg) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(request.milliseconds);
    ConvertReply reply;
    reply.id = request.id;
    if (WaitReadable(line, deadline)) {
        reply = TakeAnswer(line, request.id, svg);
    } else {
        reply.end = ConversionEnd::TimedOut;
        reply.detail = static_cast<std::int32_t>(request.milliseconds);
    }
    kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that ended without a word is described by how it ended.
    if (reply.end == ConversionEnd::Exited) {
        if (WIFSIGNALED(status)) {
            reply.end = ConversionEnd::Signalled;
            reply.detail = WTERMSIG(status);
        } else {
            reply.detail = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        }
    }
    return reply;
}

// Converts one request in a child of its own and answers the program.
void Serve(const ConvertRequest& request, UniqueFd emf) {
    ConvertRequest bounded = request;
    bounded.cpuSeconds = std::clamp<std::uint32_t>(request.cpuSeconds, 1, kMaxConversionCpuSeconds);
    bounded.milliseconds =
        std::clamp<std::uint32_t>(request.milliseconds, 1, kMaxConversionMilliseconds);
    UniqueFd svg;
    ConvertReply reply;
    reply.id = request.id;
    reply.result = static_cast<std::int32_t>(PictureResult::Lost);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        reply.end = ConversionEnd::Exited;
        reply.detail = 1;
    } else {
        UniqueFd ours(ends[0]);
        UniqueFd theirs(ends[1]);
        const pid_t child = fork();
        if (child == 0) {
            RunConversion(theirs.fd, emf.fd, bounded);
        }
        theirs.Reset();
        emf.Reset();
        if (child < 0) {
            reply.end = ConversionEnd::Exited;
            reply.detail = 1;
        } else {
            reply = AwaitChild(child, ours.fd, bounded, svg);
        }
    }
    const int fds[1] = {svg.fd};
    if (!SendDatagram(kConverterLineFd, &reply, sizeof reply, fds, svg.fd >= 0 ? 1 : 0)) {
        _exit(0);  // the program has gone
    }
}

}  // namespace
}  // namespace decode

int main() {
    using namespace decode;
    WarmUp();
    if (!EnterConverterSandbox(kConverterLineFd, ReportConverterRefusal)) {
        SendNote(ConversionEnd::Unconfined, 0);
        return kUnconfinedExit;
    }
    for (;;) {
        ConvertRequest request;
        UniqueFd emf;
        if (!ReceiveRequest(request, emf)) {
            // The program has gone, or is not speaking to us. Nothing is left to tidy, and the
            // sanitizers' exit-time checks would need calls the filter refuses.
            _exit(0);
        }
        Serve(request, std::move(emf));
    }
}

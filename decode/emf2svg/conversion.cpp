#include "decode/emf2svg/conversion.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include "decode/emf2svg/convert.h"
#include "decode/emf2svg/probe.h"
#include "decode/sandbox/datagram.h"
#include "decode/sandbox/sandbox.h"
#include "decode/sandbox/sealed_file.h"

namespace decode {
namespace {

// Where the child keeps the EMF's memory file; its line is kConverterLineFd.
constexpr int kEmfFd = kConverterLineFd + 1;

// The request this child serves, for the refused-call report.
std::uint32_t gRequestId = 0;

// The child's refused call, said to the converter before it ends: async-signal-safe.
void ReportChildRefusal(int socket, std::uint32_t call) {
    ConvertReply note;
    note.id = gRequestId;
    note.end = ConversionEnd::Refused;
    note.detail = static_cast<std::int32_t>(call);
    send(socket, &note, sizeof note, MSG_NOSIGNAL);
}

// Puts the line at kConverterLineFd and the EMF at kEmfFd, above every other descriptor it
// closes: the program's line among them, which no conversion may reach.
bool KeepOnly(int line, int emf) {
    const int high = kEmfFd + 1;
    const int lineHigh = fcntl(line, F_DUPFD_CLOEXEC, high);
    const int emfHigh = fcntl(emf, F_DUPFD_CLOEXEC, high + 1);
    return lineHigh >= 0 && emfHigh >= 0 && dup2(lineHigh, kConverterLineFd) >= 0 &&
           dup2(emfHigh, kEmfFd) >= 0 && close_range(kEmfFd + 1, ~0U, 0) == 0;
}

// Converts the mapped EMF and answers; the answer's SVG travels in a sealed memory file.
void ConvertAndAnswer(const std::uint8_t* data, std::size_t size, std::uint32_t id) {
    ConvertedSvg svg;
    PictureResult result = RunProbe(data, size, id, svg);
    if (result == PictureResult::Lost) {
        result = ConvertEmfToSvg(data, size, svg);
    }
    UniqueFd file;
    if (result == PictureResult::Ok && svg.bytes != 0) {
        file.Reset(SealedCopy(reinterpret_cast<const std::uint8_t*>(svg.text.get()), svg.bytes));
        if (file.fd < 0) {
            result = PictureResult::OutOfMemory;
        }
    }
    ConvertReply answer;
    answer.id = id;
    answer.result = static_cast<std::int32_t>(result);
    answer.svgBytes = file.fd >= 0 ? svg.bytes : 0;
    const int fds[1] = {file.fd};
    SendDatagram(kConverterLineFd, &answer, sizeof answer, fds, file.fd >= 0 ? 1 : 0);
    RunProbeAfterAnswer(data, size, id);
}

}  // namespace

void RunConversion(int line, int emf, const ConvertRequest& request) {
    const pid_t converter = getppid();
    gRequestId = request.id;
    // Ended with the converter; if it ended before this was said, end now.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != converter ||
        !KeepOnly(line, emf) ||
        !EnterConversionSandbox(kConverterLineFd, static_cast<int>(request.cpuSeconds),
                                ReportChildRefusal)) {
        _exit(1);
    }
    const std::size_t size = static_cast<std::size_t>(request.bytes);
    void* mapped = MAP_FAILED;
    if (size != 0 && SealedFileHolds(kEmfFd, request.bytes)) {
        mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, kEmfFd, 0);
    }
    if (mapped == MAP_FAILED) {
        ConvertReply answer;
        answer.id = request.id;
        answer.result = static_cast<std::int32_t>(PictureResult::Corrupt);
        SendDatagram(kConverterLineFd, &answer, sizeof answer, nullptr, 0);
        _exit(0);
    }
    ConvertAndAnswer(static_cast<const std::uint8_t*>(mapped), size, request.id);
    _exit(0);
}

}  // namespace decode

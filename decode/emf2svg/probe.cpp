// The test build's probe: each action is what a conversion taken over by its file could try.
#include "decode/emf2svg/probe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decode/emf2svg/protocol.h"
#include "decode/sandbox/datagram.h"
#include "decode/sandbox/sealed_file.h"
#include "decode/unique_fd.h"

namespace decode {
namespace {

constexpr char kWhiteSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='99' height='99'>"
    "<rect width='99' height='99' fill='#ffffff'/></svg>";

// Where the probe's action letter is, or 0 when the file is no probe.
std::size_t ActionAt(const std::uint8_t* data, std::size_t size) {
    const std::size_t marker = sizeof kProbeMarker - 1;
    for (std::size_t at = 0; at + marker < size; ++at) {
        if (std::memcmp(data + at, kProbeMarker, marker) == 0) {
            return at + marker;
        }
    }
    return 0;
}

// The probe's action, or 0 when the file is no probe.
char ActionOf(const std::uint8_t* data, std::size_t size) {
    const std::size_t at = ActionAt(data, size);
    return at != 0 ? static_cast<char>(data[at]) : 0;
}

std::string ArgumentOf(const std::uint8_t* data, std::size_t size) {
    const std::size_t at = ActionAt(data, size) + 1;
    const auto* text = reinterpret_cast<const char*>(data);
    std::size_t end = at;
    while (end < size && text[end] != '\0') {
        ++end;
    }
    return std::string(text + at, text + end);
}

// An answer that draws white, as a conversion gives it.
PictureResult White(ConvertedSvg& svg) {
    char* text = static_cast<char*>(std::malloc(sizeof kWhiteSvg));
    if (text == nullptr) {
        return PictureResult::OutOfMemory;
    }
    std::memcpy(text, kWhiteSvg, sizeof kWhiteSvg);
    svg.text.reset(text);
    svg.bytes = sizeof kWhiteSvg - 1;
    return PictureResult::Ok;
}

// Sends an answer of its own making, then ends: what the converter must refuse.
[[noreturn]] void Lie(std::uint32_t id, std::uint64_t bytes, int fd) {
    ConvertReply answer;
    answer.id = id;
    answer.result = static_cast<std::int32_t>(PictureResult::Ok);
    answer.svgBytes = bytes;
    SendDatagram(kConverterLineFd, &answer, sizeof answer, &fd, fd >= 0 ? 1 : 0);
    _exit(0);
}

// A memory file holding svg's text, sealed as a conversion's answer is.
int SealedWhite(const ConvertedSvg& svg) {
    return SealedCopy(reinterpret_cast<const std::uint8_t*>(svg.text.get()), svg.bytes);
}

// A memory file holding the white SVG, not sealed.
int UnsealedWhite() {
    const int fd = memfd_create("probe", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && write(fd, kWhiteSvg, sizeof kWhiteSvg - 1) < 0) {
        return -1;
    }
    return fd;
}

}  // namespace

PictureResult RunProbe(const std::uint8_t* data, std::size_t size, std::uint32_t id,
                       ConvertedSvg& svg) {
    const std::string argument = ArgumentOf(data, size);
    switch (ActionOf(data, size)) {
        case 0:
            return PictureResult::Lost;
        case kProbeDraw:
        case kProbeAnswerTwice:
            return White(svg);
        case kProbeReadFile: {
            const UniqueFd file(open(argument.c_str(), O_RDONLY | O_CLOEXEC));
            return file.fd >= 0 ? White(svg) : PictureResult::Corrupt;
        }
        case kProbeCrash:
            *static_cast<volatile int*>(nullptr) = 1;
            return PictureResult::Corrupt;
        case kProbeAbort:
            std::abort();
        case kProbeSpin:
            for (;;) {
                asm volatile("" ::: "memory");  // a loop the compiler must keep
            }
        case kProbeBlock: {
            char byte = 0;
            return read(kConverterLineFd, &byte, 1) >= 0 ? PictureResult::Corrupt
                                                         : PictureResult::OutOfMemory;
        }
        case kProbeAllocate:
            for (;;) {
                constexpr std::size_t kBlock = std::size_t{64} << 20;
                void* block = std::malloc(kBlock);
                if (block == nullptr) {
                    return PictureResult::OutOfMemory;
                }
                std::memset(block, 1, kBlock);
            }
        case kProbeFork:
            return fork() >= 0 ? White(svg) : PictureResult::Corrupt;
        case kProbeRunProgram:
            execl("/bin/sh", "sh", "-c", "true", static_cast<char*>(nullptr));
            return PictureResult::Corrupt;
        case kProbeSocket:
            return socket(AF_INET, SOCK_STREAM, 0) >= 0 ? White(svg) : PictureResult::Corrupt;
        case kProbeKillConverter: {
            const pid_t converter = std::atoi(argument.c_str());
            return converter > 0 && kill(converter, SIGKILL) == 0 ? White(svg)
                                                                  : PictureResult::Corrupt;
        }
        case kProbeUnsealed:
            Lie(id, sizeof kWhiteSvg - 1, UnsealedWhite());
        case kProbeWrongSize:
            White(svg);
            Lie(id, svg.bytes + 4096, SealedWhite(svg));
        case kProbeNotAFile:
            Lie(id, 8, kConverterLineFd);
        case kProbeFalseRefusal: {
            ConvertReply note;
            note.id = id;
            note.end = ConversionEnd::Refused;
            note.detail = 99999;
            SendDatagram(kConverterLineFd, &note, sizeof note, nullptr, 0);
            _exit(0);
        }
        case kProbeForgedId:
            White(svg);
            Lie(id + 1, svg.bytes, SealedWhite(svg));
        default:
            return PictureResult::Corrupt;
    }
}

void RunProbeAfterAnswer(const std::uint8_t* data, std::size_t size, std::uint32_t id) {
    if (ActionOf(data, size) == kProbeAnswerTwice) {
        ConvertedSvg svg;
        White(svg);
        Lie(id + 1, svg.bytes, SealedWhite(svg));
    }
}

}  // namespace decode

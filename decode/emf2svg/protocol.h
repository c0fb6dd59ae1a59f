// The messages between the program and its EMF converter, varnolt-emf2svg, and between the
// converter and the child it forks for each conversion. Each travels as one datagram of a
// sequenced-packet socket; the EMF's and the SVG's sealed memory files travel beside them as
// descriptors. The program takes nothing from a reply before ReadConverterReply (in
// decode/isolation/converter.h) has checked every field, as it does a worker's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/formats/result.h"

namespace decode {

// Marks a datagram of this protocol: "VCV1" little-endian.
constexpr std::uint32_t kConverterMagic = 0x31564356;

// Where the converter finds its line to the program (its standard three point at /dev/null),
// and where each conversion's child finds its line to the converter.
constexpr int kConverterLineFd = 3;

// Longest SVG a conversion may hand back, bytes: librsvg then parses it in a worker whose address
// space is 1.5 GiB.
constexpr std::uint64_t kMaxConvertedBytes = std::uint64_t{256} << 20;

// The most time a request may grant a conversion: processor seconds, and milliseconds in all.
constexpr std::uint32_t kMaxConversionCpuSeconds = 60;
constexpr std::uint32_t kMaxConversionMilliseconds = 120000;

// Program → converter, with the EMF's sealed memory file beside it.
struct ConvertRequest {
    std::uint32_t magic = kConverterMagic;
    std::uint32_t id = 0;            // the program's number for the conversion; never 0
    std::uint64_t bytes = 0;         // the EMF's bytes
    std::uint32_t cpuSeconds = 0;    // processor time the conversion may take, 1 up to the maximum
    std::uint32_t milliseconds = 0;  // time it may take in all, 1 up to the maximum
};

// How a conversion ended, or what a note about the converter itself says.
enum class ConversionEnd : std::uint32_t {
    Answered = 0,    // the child answered; result says how the conversion went
    Signalled = 1,   // the child ended by the signal detail without answering
    Exited = 2,      // the child exited with the status detail without answering
    TimedOut = 3,    // the child had not answered after detail milliseconds, and was killed
    Refused = 4,     // a filter refused the system call detail (with id 0: the converter's own)
    Malformed = 5,   // the child answered with something no conversion gives
    NotStarted = 6,  // note, id 0: the converter could not be started; detail is the errno
    Unconfined = 7,  // note, id 0: the converter could not confine itself, and ends
};

// Converter → program: the answer to a request (id), or a note about the converter (id 0), after
// which it converts nothing more. Child → converter: the same, with the request's id.
struct ConvertReply {
    std::uint32_t magic = kConverterMagic;
    std::uint32_t id = 0;  // the request's id; 0 for a note
    std::int32_t result = static_cast<std::int32_t>(PictureResult::Lost);  // PictureResult
    ConversionEnd end = ConversionEnd::Answered;
    std::int32_t detail = 0;     // what end says it is; 0 when Answered
    std::uint32_t reserved = 0;  // 0
    std::uint64_t svgBytes = 0;  // Answered and Ok: the SVG's bytes, its memory file beside; else 0
};

// True when an Answered reply's fields are ones a conversion gives: Ok, Corrupt, TooLarge or
// OutOfMemory, no detail, and an SVG of 1 to kMaxConvertedBytes bytes, with its one descriptor,
// only when Ok (an Ok without SVG has nothing to draw); descriptors counts those that came with
// it. Its memory file is checked apart (SealedFileHolds).
inline bool AnswerSound(const ConvertReply& reply, int descriptors) {
    const auto result = static_cast<PictureResult>(reply.result);
    const bool given = result == PictureResult::Ok || result == PictureResult::Corrupt ||
                       result == PictureResult::TooLarge || result == PictureResult::OutOfMemory;
    const bool svg = result == PictureResult::Ok && reply.svgBytes != 0;
    return reply.end == ConversionEnd::Answered && given && reply.detail == 0 &&
           reply.svgBytes <= kMaxConvertedBytes && (svg || reply.svgBytes == 0) &&
           descriptors == (svg ? 1 : 0);
}

}  // namespace decode

// The test build of the converter (varnolt-emf2svg-probe) acts out, when a file asks it to, what
// a conversion taken over by a hostile EMF could do: crash, hang, read files, fork, signal, lie
// in its answer. The converter that is installed is built with probe_none.cpp, which does
// nothing of this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/emf2svg/convert.h"

namespace decode {

// A probe file is an EMF that carries, anywhere (in a comment record, say), this marker, then
// one action letter, then the action's argument up to a NUL.
constexpr char kProbeMarker[] = "VARNOLT-CONVERTER-PROBE";

// What a probe does in the conversion's child.
enum ProbeAction : char {
    kProbeDraw = 'd',           // answers an SVG that draws white: what an escape would report
    kProbeReadFile = 'r',       // reads the argument's file; answers white when it could
    kProbeCrash = 'c',          // writes through a null pointer
    kProbeAbort = 'a',          // abort()
    kProbeSpin = 'l',           // spins on the processor without end
    kProbeBlock = 'b',          // waits for its line to the converter, which never speaks
    kProbeAllocate = 'm',       // allocates and touches memory without end
    kProbeFork = 'f',           // forks
    kProbeRunProgram = 'x',     // runs a shell
    kProbeSocket = 'n',         // opens an internet socket
    kProbeKillConverter = 'k',  // sends SIGKILL to the converter, whose process id is the argument
    kProbeUnsealed = 'u',       // answers with an SVG file that is not sealed
    kProbeWrongSize = 's',      // answers with a size its SVG file does not have
    kProbeNotAFile = 'p',       // answers with its socket instead of a memory file
    kProbeForgedId = 'g',       // answers for the next request's id
    kProbeAnswerTwice = 'w',    // answers white, then once more for the next request
    kProbeFalseRefusal = 'y',   // reports a refused call of a number no kernel has
};

// Acts out the probe the file asks for, before the conversion; Lost when it asks for none (the
// file is converted as usual), otherwise the result to answer request id with, svg filled when
// Ok.
PictureResult RunProbe(const std::uint8_t* data, std::size_t size, std::uint32_t id,
                       ConvertedSvg& svg);

// Acts out what the probe asks for once the answer has been sent.
void RunProbeAfterAnswer(const std::uint8_t* data, std::size_t size, std::uint32_t id);

}  // namespace decode

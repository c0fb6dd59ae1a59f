// The program's line to its EMF converter, varnolt-emf2svg (decode/emf2svg/): the socket the
// program makes before it forks the spawner, the converter the spawner starts on it, and the
// conversions that travel over it. The program trusts the converter no more than a worker: every
// reply is checked before anything in it is used, and a converter that answers anything else is
// given up. Everything here but StartConverter runs on the program's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "decode/emf2svg/protocol.h"
#include "decode/unique_fd.h"

namespace decode {

// What a checked converter reply says.
struct ConverterAnswer {
    PictureResult result = PictureResult::Lost;   // the conversion's result; Lost when it ended
    ConversionEnd end = ConversionEnd::Answered;  // how it ended, or what a note says
    std::int32_t detail = 0;                      // what end says it is (signal, call, …)
    std::uint64_t svgBytes = 0;                   // bytes of the SVG on Ok; 0 for none
    bool converterGone = false;                   // a note: the converter converts no more
};

// Reads a reply of size bytes, with descriptors descriptors beside it, to the request id. False,
// with answer untouched, unless it is exactly one ConvertReply with the magic and every field one
// the program can use: for that id, an answer a conversion gives (see AnswerSound) or a lost
// conversion's end with its detail in range and nothing beside it; or a note (id 0) that the
// converter could not start (an errno), could not confine itself, or had a call refused.
bool ReadConverterReply(const std::uint8_t* data, std::size_t size, int descriptors,
                        std::uint32_t id, ConverterAnswer& answer);

// Makes the program's line to the converter, before the spawner is forked: converterEnd is the
// end the spawner hands the converter. False, with why set, when it cannot be made; EMF pictures
// then fail.
bool OpenConverterLine(UniqueFd& converterEnd, std::string& why);

// Closes the program's end of the line: the converter ends, and with it any conversion.
void CloseConverterLine();

// In the spawner, before it confines itself: starts the converter with line as its descriptor 3,
// descriptors 0 to 2 on /dev/null and no other, confined before it runs (ConfineBeforeExec). It
// is found beside the running executable, else in the folder the package installs it to (given
// relative to the executable's), unless a test named another. Returns its process id, or -1
// when it could not be forked; a converter that could not be run says why on the line.
int StartConverter(int line);

// Has the converter turn the size bytes of the sealed EMF in the memory file emf into SVG, within
// cpuSeconds of processor time and milliseconds in all. On Ok, svg holds the SVG's sealed memory
// file and svgBytes its size (-1 and 0 when the EMF draws nothing). A failure is diagnosed under
// name; when the converter cannot convert at all, that is said once on standard error too.
PictureResult ConvertInConverter(int emf, std::size_t size, const std::string& name,
                                 std::uint32_t cpuSeconds, std::uint32_t milliseconds,
                                 UniqueFd& svg, std::size_t& svgBytes);

// Runs the converter at path instead of looking for it; tests only (the value comes from the
// test targets' build), before the decoder starts. "" looks again.
void SetConverterPathForTesting(const std::string& path);

}  // namespace decode

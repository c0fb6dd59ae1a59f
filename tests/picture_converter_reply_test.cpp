// The program's reader of the EMF converter's replies: a reply is taken only when every field is
// one the program can use, and an SVG file only when it is sealed and of the size the reply
// says; anything else (a compromised converter may send anything) is refused whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decode/isolation/converter.h"
#include "decode/sandbox/sealed_file.h"

namespace {

using decode::ConversionEnd;
using decode::ConvertReply;
using decode::PictureResult;

constexpr std::uint32_t kId = 41;

ConvertReply Answered(PictureResult result, std::uint64_t svgBytes = 0) {
    ConvertReply reply;
    reply.id = kId;
    reply.result = static_cast<std::int32_t>(result);
    reply.end = ConversionEnd::Answered;
    reply.svgBytes = svgBytes;
    return reply;
}

ConvertReply Ended(ConversionEnd end, std::int32_t detail, std::uint32_t id = kId) {
    ConvertReply reply;
    reply.id = id;
    reply.end = end;
    reply.detail = detail;
    return reply;
}

struct ReplyCase {
    const char* name;
    ConvertReply reply;
    int descriptors;                                    // beside the reply
    bool taken;                                         // whether the reader takes it
    std::function<void(ConvertReply&)> bend = nullptr;  // applied to reply first
    std::size_t size = sizeof(ConvertReply);            // bytes read
};

std::vector<ReplyCase> Cases() {
    const ConvertReply withSvg = Answered(PictureResult::Ok, 4096);
    const ConvertReply corrupt = Answered(PictureResult::Corrupt);
    const ConvertReply crashed = Ended(ConversionEnd::Signalled, 11);
    const ConvertReply missing = Ended(ConversionEnd::NotStarted, ENOENT, 0);
    return {
        // Taken.
        {"an SVG", withSvg, 1, true},
        {"nothing to draw", Answered(PictureResult::Ok), 0, true},
        {"corrupt", corrupt, 0, true},
        {"too large", Answered(PictureResult::TooLarge), 0, true},
        {"out of memory", Answered(PictureResult::OutOfMemory), 0, true},
        {"the largest SVG", Answered(PictureResult::Ok, decode::kMaxConvertedBytes), 1, true},
        {"ended by a signal", crashed, 0, true},
        {"exited", Ended(ConversionEnd::Exited, 1), 0, true},
        {"timed out", Ended(ConversionEnd::TimedOut, 1500), 0, true},
        {"a call refused", Ended(ConversionEnd::Refused, 41), 0, true},
        {"a malformed answer", Ended(ConversionEnd::Malformed, 0), 0, true},
        {"note: not started", missing, 0, true},
        {"note: unconfined", Ended(ConversionEnd::Unconfined, 0, 0), 0, true},
        {"note: the converter's call refused", Ended(ConversionEnd::Refused, 41, 0), 0, true},
        // The datagram.
        {"a byte short", withSvg, 1, false, nullptr, sizeof(ConvertReply) - 1},
        {"a byte long", withSvg, 1, false, nullptr, sizeof(ConvertReply) + 1},
        {"another magic", withSvg, 1, false, [](ConvertReply& r) { r.magic ^= 1; }},
        {"reserved set", withSvg, 1, false, [](ConvertReply& r) { r.reserved = 1; }},
        {"another request", withSvg, 1, false, [](ConvertReply& r) { r.id = kId + 1; }},
        {"an answer as a note", withSvg, 1, false, [](ConvertReply& r) { r.id = 0; }},
        // An answer.
        {"an answer claiming lost", corrupt, 0, false,
         [](ConvertReply& r) { r.result = static_cast<std::int32_t>(PictureResult::Lost); }},
        {"a result past the last", corrupt, 0, false, [](ConvertReply& r) { r.result = 99; }},
        {"a negative result", corrupt, 0, false, [](ConvertReply& r) { r.result = -1; }},
        {"an answer with a detail", corrupt, 0, false, [](ConvertReply& r) { r.detail = 11; }},
        {"an SVG without its file", withSvg, 0, false},
        {"an SVG with two files", withSvg, 2, false},
        {"a file with no SVG", Answered(PictureResult::Ok), 1, false},
        {"an SVG past the largest", withSvg, 1, false,
         [](ConvertReply& r) { r.svgBytes = decode::kMaxConvertedBytes + 1; }},
        {"a failure with an SVG", corrupt, 1, false, [](ConvertReply& r) { r.svgBytes = 8; }},
        {"a failure with a file", corrupt, 1, false},
        {"an end past the last", corrupt, 0, false,
         [](ConvertReply& r) { r.end = static_cast<ConversionEnd>(99); }},
        // A lost conversion.
        {"a lost conversion that is Ok", crashed, 0, false,
         [](ConvertReply& r) { r.result = static_cast<std::int32_t>(PictureResult::Ok); }},
        {"a lost conversion with an SVG", crashed, 0, false,
         [](ConvertReply& r) { r.svgBytes = 8; }},
        {"a lost conversion with a file", crashed, 1, false},
        {"signal 0", Ended(ConversionEnd::Signalled, 0), 0, false},
        {"a signal past the last", Ended(ConversionEnd::Signalled, 65), 0, false},
        {"exit status 256", Ended(ConversionEnd::Exited, 256), 0, false},
        {"exit status -1", Ended(ConversionEnd::Exited, -1), 0, false},
        {"timed out at once", Ended(ConversionEnd::TimedOut, 0), 0, false},
        {"timed out past the longest", Ended(ConversionEnd::TimedOut, INT32_MAX), 0, false},
        {"a call past the last", Ended(ConversionEnd::Refused, 1024), 0, false},
        {"a negative call", Ended(ConversionEnd::Refused, -1), 0, false},
        {"malformed with a detail", Ended(ConversionEnd::Malformed, 1), 0, false},
        {"not started as an answer", Ended(ConversionEnd::NotStarted, ENOENT), 0, false},
        // A note.
        {"not started without an errno", Ended(ConversionEnd::NotStarted, 0, 0), 0, false},
        {"unconfined with a detail", Ended(ConversionEnd::Unconfined, 1, 0), 0, false},
        {"a note with a file", missing, 1, false},
        {"a note with an SVG", missing, 0, false, [](ConvertReply& r) { r.svgBytes = 8; }},
        {"a note of a signal", Ended(ConversionEnd::Signalled, 11, 0), 0, false},
        {"a note that is Ok", missing, 0, false,
         [](ConvertReply& r) { r.result = static_cast<std::int32_t>(PictureResult::Ok); }},
    };
}

TEST(ConverterReply, OnlyRepliesTheProgramCanUseAreTaken) {
    for (ReplyCase c : Cases()) {
        SCOPED_TRACE(c.name);
        if (c.bend) {
            c.bend(c.reply);
        }
        std::vector<std::uint8_t> bytes(sizeof c.reply + 1, 0);
        std::memcpy(bytes.data(), &c.reply, sizeof c.reply);
        decode::ConverterAnswer answer;
        answer.detail = -12345;  // untouched unless taken
        const bool taken =
            decode::ReadConverterReply(bytes.data(), c.size, c.descriptors, kId, answer);
        EXPECT_EQ(taken, c.taken);
        if (!taken) {
            EXPECT_EQ(answer.detail, -12345);
            continue;
        }
        EXPECT_EQ(answer.end, c.reply.end);
        EXPECT_EQ(answer.svgBytes, c.reply.svgBytes);
        EXPECT_EQ(answer.converterGone, c.reply.id == 0);
        EXPECT_EQ(static_cast<std::int32_t>(answer.result), c.reply.result);
    }
}

// A memory file holding size bytes, with the seals given.
int MemoryFile(std::size_t size, int seals) {
    const int fd = memfd_create("reply-test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    const std::string bytes(size, 'x');
    if (fd < 0 || write(fd, bytes.data(), size) != static_cast<ssize_t>(size) ||
        (seals != 0 && fcntl(fd, F_ADD_SEALS, seals) != 0)) {
        ADD_FAILURE() << "no memory file";
    }
    return fd;
}

TEST(ConverterReply, AnSvgFileIsTakenOnlySealedAndOfTheSizeSaid) {
    constexpr int kAll = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const struct {
        const char* name;
        int fd;
        bool taken;
    } cases[] = {
        {"sealed, of the size said", MemoryFile(64, kAll), true},
        {"a byte longer", MemoryFile(65, kAll), false},
        {"a byte shorter", MemoryFile(63, kAll), false},
        {"writable", MemoryFile(64, kAll & ~F_SEAL_WRITE), false},
        {"able to shrink", MemoryFile(64, kAll & ~F_SEAL_SHRINK), false},
        {"able to grow", MemoryFile(64, kAll & ~F_SEAL_GROW), false},
        {"its seals removable", MemoryFile(64, kAll & ~F_SEAL_SEAL), false},
        {"a pipe", pipeEnds[0], false},
        {"no descriptor", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode::SealedFileHolds(c.fd, 64), c.taken);
        if (c.fd >= 0) {
            close(c.fd);
        }
    }
    close(pipeEnds[1]);
}

}  // namespace

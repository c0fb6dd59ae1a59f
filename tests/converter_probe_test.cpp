// The EMF converter, tried through its test build (varnolt-emf2svg-probe), whose conversions act
// out on request what one taken over by a hostile EMF could do: crash, hang, spin, allocate, fork,
// run a program, open a socket, signal the converter, read the user's files, lie in its answer.
// Each must cost only its own picture, which fails with the reason diagnosed, and the next EMF
// must convert and draw as before. Without a converter (missing, not runnable, or ended), EMF
// pictures fail with the reason, said once on standard error, and every other format opens.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "decode/emf2svg/probe.h"
#include "decode/isolation/converter.h"
#include "decode/sandbox/sandbox.h"
#include "support/metafile_builders.h"
#include "support/test_support.h"
#include "support/vector_pictures.h"

namespace {

using decode::PictureHandlePtr;
using decode::PictureResult;
using testing_support::Bytes;
using testing_support::CapturedDiagnostics;

// Pixel (x, y) of a bottom-up BGRX target of the given width, as red, green, blue.
struct Colour {
    int red;
    int green;
    int blue;
};
Colour At(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
    const std::uint8_t* pixel =
        pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                            4;
    return {pixel[2], pixel[1], pixel[0]};
}

// Opens bytes and draws them at 32 × 32; the pixels are left in pixels.
PictureResult OpenAndDraw(const Bytes& bytes, std::vector<std::uint8_t>& pixels) {
    PictureHandlePtr picture;
    const PictureResult opened = decode::OpenPictureFromMemory(bytes.data(), bytes.size(), picture);
    if (opened != PictureResult::Ok) {
        return opened;
    }
    pixels.assign(32 * 32 * 4, 0xA5);
    return decode::DrawPicture(*picture, pixels.data(), 32, 32);
}

// The converter still converts: MakeEmf()'s red top half draws red above, black below.
void ExpectTheNextEmfDraws() {
    std::vector<std::uint8_t> pixels;
    ASSERT_EQ(OpenAndDraw(testing_support::MakeEmf(), pixels), PictureResult::Ok);
    const Colour top = At(pixels, 32, 16, 28);
    const Colour bottom = At(pixels, 32, 16, 4);
    EXPECT_GT(top.red, 200);
    EXPECT_LT(top.green, 40);
    EXPECT_EQ(bottom.red + bottom.green + bottom.blue, 0);
}

// Short bounds, so that the hanging cases end in a second or two: a second of processor time,
// and the time in all given (the default's ten seconds leave a loaded machine room to spend it).
class ShortLimits {
  public:
    explicit ShortLimits(std::chrono::milliseconds inAll) {
        decode::WorkerLimits limits = decode::DefaultWorkerLimits();
        limits.open = inAll;
        limits.cpuSeconds = 1;
        decode::SetWorkerLimitsForTesting(limits);
    }
    ~ShortLimits() { decode::SetWorkerLimitsForTesting(decode::DefaultWorkerLimits()); }
    ShortLimits(const ShortLimits&) = delete;
    ShortLimits& operator=(const ShortLimits&) = delete;
};

// A file outside the fonts, which no conversion may read.
std::string UsersFile() {
    const std::string path = testing::TempDir() + "varnolt-converter-secret.txt";
    std::ofstream(path) << "secret";
    return path;
}

// A file below the fonts, which a conversion may read (it maps glyph indices with one).
std::string AFontFile() {
    for (const std::string& file : testing_support::FilesBelow("/usr/share/fonts")) {
        if (file.find(".ttf") != std::string::npos) {
            return file;
        }
    }
    return "";
}

std::vector<int> ConverterIds();

// The one converter running, once it has converted; 0 when there is not exactly one.
int TheConverter() {
    ExpectTheNextEmfDraws();
    const std::vector<int> ids = ConverterIds();
    return ids.size() == 1 ? ids[0] : 0;
}

struct ProbeCase {
    const char* name;
    char action;
    std::string argument;
    const char* reason;        // what the diagnosis says
    int milliseconds = 10000;  // the time the conversion may take in all
};

TEST(ConverterProbe, ATakenOverConversionCostsOnlyItsPicture) {
    const ProbeCase cases[] = {
        // The sanitizers' build reports the fault itself and exits with 1.
        {"crash", decode::kProbeCrash, "",
         decode::kSanitizedBuild ? "lost while converting: its conversion exited with status 1"
                                 : "lost while converting: its conversion ended by SIGSEGV"},
        {"abort", decode::kProbeAbort, "", "its conversion ended by SIGABRT"},
        {"spin", decode::kProbeSpin, "", "its conversion spent more than 1 s of processor time"},
        {"block", decode::kProbeBlock, "", "its conversion did not finish within 1500 ms", 1500},
        {"allocate without end", decode::kProbeAllocate, "", "cannot be converted: out of memory"},
        {"fork", decode::kProbeFork, "", "its conversion's filter refused the system call clone"},
        {"run a program", decode::kProbeRunProgram, "", "refused the system call execve"},
        {"open a socket", decode::kProbeSocket, "", "refused the system call socket"},
        {"kill the converter", decode::kProbeKillConverter, std::to_string(TheConverter()),
         "refused the system call kill"},
        {"read the user's file", decode::kProbeReadFile, UsersFile(),
         "cannot be converted: corrupt"},
        {"answer an unsealed file", decode::kProbeUnsealed, "",
         "its conversion answered with a malformed reply"},
        {"answer a wrong size", decode::kProbeWrongSize, "", "answered with a malformed reply"},
        {"answer with a socket", decode::kProbeNotAFile, "", "answered with a malformed reply"},
        {"answer another request's id", decode::kProbeForgedId, "",
         "answered with a malformed reply"},
        // Passed on, it would make the program give up the converter for every later EMF.
        {"report a call no kernel has", decode::kProbeFalseRefusal, "",
         "answered with a malformed reply"},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ShortLimits limits{std::chrono::milliseconds{c.milliseconds}};
        // The sanitizers' builds lift the address-space limit, the bound this case meets.
        if (decode::kSanitizedBuild && c.action == decode::kProbeAllocate) {
            continue;
        }
        {
            const CapturedDiagnostics diagnostics;
            std::vector<std::uint8_t> pixels;
            EXPECT_NE(OpenAndDraw(testing_support::MakeProbeEmf(c.action, c.argument), pixels),
                      PictureResult::Ok);
            EXPECT_NE(diagnostics.Text().find(c.reason), std::string::npos) << diagnostics.Text();
        }
        ExpectTheNextEmfDraws();
    }
}

// The controls: the same probes can succeed, so their failures above are the confinement's.
TEST(ConverterProbe, WhatAConversionMayDoSucceeds) {
    const std::string font = AFontFile();
    ASSERT_FALSE(font.empty()) << "no TrueType font below /usr/share/fonts";
    for (const Bytes& probe : {testing_support::MakeProbeEmf(decode::kProbeDraw),
                               testing_support::MakeProbeEmf(decode::kProbeReadFile, font)}) {
        std::vector<std::uint8_t> pixels;
        ASSERT_EQ(OpenAndDraw(probe, pixels), PictureResult::Ok);
        const Colour centre = At(pixels, 32, 16, 16);
        EXPECT_EQ(centre.red + centre.green + centre.blue, 3 * 255);
    }
}

// A conversion that answers once more after its answer, for the next request, must not answer
// for the next picture: that one still draws as its own file says.
TEST(ConverterProbe, AStrayAnswerDoesNotReachTheNextPicture) {
    std::vector<std::uint8_t> pixels;
    ASSERT_EQ(OpenAndDraw(testing_support::MakeProbeEmf(decode::kProbeAnswerTwice), pixels),
              PictureResult::Ok);
    ExpectTheNextEmfDraws();
}

// The converter's own process ids: named after the converter, children of the spawner, which is
// a child of this process.
std::vector<int> ConverterIds() {
    std::vector<int> ids;
    const auto parentOf = [](int pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const std::size_t close = text.rfind(')');
        int parent = -1;
        if (close != std::string::npos) {
            std::sscanf(text.c_str() + close + 2, "%*c %d", &parent);
        }
        return std::make_pair(text.substr(text.find('(') + 1, close - text.find('(') - 1), parent);
    };
    DIR* proc = opendir("/proc");
    while (const dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        const auto [name, parent] = parentOf(pid);
        if (name.rfind("varnolt-emf2svg", 0) == 0 && parentOf(parent).second == getpid()) {
            ids.push_back(pid);
        }
    }
    if (proc != nullptr) {
        closedir(proc);
    }
    return ids;
}

TEST(Converter, RunsConfined) {
    const int converter = TheConverter();
    ASSERT_NE(converter, 0);
    const std::string status =
        testing_support::ReadFileBytes("/proc/" + std::to_string(converter) + "/status");
    EXPECT_NE(status.find("\nSeccomp:\t2"), std::string::npos) << status;
    EXPECT_NE(status.find("\nNoNewPrivs:\t1"), std::string::npos) << status;
}

// Starts the decoder afresh with the converter at path; stops it on the way out and starts it
// again with the test build.
class RestartedDecoder {
  public:
    explicit RestartedDecoder(const std::string& path) {
        decode::StopDecoding();
        decode::SetConverterPathForTesting(path);
        decode::StartDecoding();
    }
    ~RestartedDecoder() {
        decode::StopDecoding();
        decode::SetConverterPathForTesting(VARNOLT_TEST_CONVERTER);
        decode::StartDecoding();
    }
    RestartedDecoder(const RestartedDecoder&) = delete;
    RestartedDecoder& operator=(const RestartedDecoder&) = delete;
};

// EMF fails, twice, with the reason diagnosed each time and said once; a JPEG opens and draws.
void ExpectOnlyEmfFails(const std::string& reason) {
    const CapturedDiagnostics diagnostics;
    testing::internal::CaptureStderr();
    std::vector<std::uint8_t> pixels;
    EXPECT_NE(OpenAndDraw(testing_support::MakeEmf(), pixels), PictureResult::Ok);
    EXPECT_NE(OpenAndDraw(testing_support::MakeEmf(), pixels), PictureResult::Ok);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "varnolt: EMF pictures cannot be drawn: " + reason + "\n");
    const std::string diagnosed = diagnostics.Text();
    const std::size_t first = diagnosed.find(reason);
    EXPECT_NE(first, std::string::npos) << diagnosed;
    EXPECT_NE(diagnosed.find(reason, first + 1), std::string::npos) << diagnosed;
    const std::string jpeg =
        testing_support::ReadFileBytes(testing_support::SourceDir() + "/samples/picture1.jpg");
    EXPECT_EQ(OpenAndDraw(Bytes(jpeg.begin(), jpeg.end()), pixels), PictureResult::Ok);
}

TEST(ConverterMissing, EmfFailsWithTheReasonSaidOnceAndOtherFormatsOpen) {
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"/nonexistent/varnolt-emf2svg",
         "varnolt-emf2svg could not be started: No such file or directory"},
        {testing_support::SourceDir() + "/README.md",
         "varnolt-emf2svg could not be started: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const RestartedDecoder restarted(c.path);
        ExpectOnlyEmfFails(c.reason);
    }
}

TEST(ConverterMissing, AConverterThatEndsIsGivenUp) {
    const RestartedDecoder restarted(VARNOLT_TEST_CONVERTER);
    ExpectTheNextEmfDraws();
    const std::vector<int> ids = ConverterIds();
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_EQ(kill(ids[0], SIGKILL), 0);
    // Reaped by the spawner, so that its line is closed by the time the program writes.
    for (int waited = 0; waited < 100 && !ConverterIds().empty(); ++waited) {
        usleep(20000);
    }
    ExpectOnlyEmfFails("the converter has ended");
}

}  // namespace

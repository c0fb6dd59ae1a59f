// The messages between the program, its spawner and its picture decoder workers. Each travels as
// one datagram of a sequenced-packet socket pair; the memory files a request refers to travel
// beside it as descriptors. A worker may be compromised by the picture it decodes, so the program
// takes nothing from a reply before ReadWorkerReply has checked every field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/formats/decoder.h"
#include "decode/sandbox/sandbox.h"

namespace decode {

// Marks a datagram of this protocol: "VWK2" little-endian.
constexpr std::uint32_t kWorkerMagic = 0x324B5756;

enum class WorkerRequestKind : std::uint32_t {
    Open = 1,     // open the picture in the memory file as the format named; replied to
    Render = 2,   // draw an open picture into the memory file; replied to
    Close = 3,    // forget an open picture; no reply
    Refused = 4,  // worker → program only: the filter refused a system call; the worker ends
};

// Program → worker.
struct WorkerRequest {
    std::uint32_t magic = kWorkerMagic;
    WorkerRequestKind kind = WorkerRequestKind::Open;
    std::uint32_t id = 0;         // the program's number for the picture
    std::uint32_t format = 0;     // Open: the PictureFormat the program recognised
    std::int32_t width = 0;       // Render: pixels
    std::int32_t height = 0;      // Render: pixels
    std::uint64_t bytes = 0;      // Open: the picture's bytes; Render: the memory file's size
    std::uint64_t converted = 0;  // Open: bytes of the converter's output, whose memory file
                                  // travels second; 0: none
};

// Worker → program: the answer to an Open or Render, or a note that a call was refused.
struct WorkerReply {
    std::uint32_t magic = kWorkerMagic;
    WorkerRequestKind kind = WorkerRequestKind::Open;
    std::uint32_t id = 0;             // the request's id; 0 for Refused
    std::int32_t result = 0;          // PictureResult; 0 for Refused
    std::int32_t widthHimetric = 0;   // Open, when Ok: positive; otherwise 0
    std::int32_t heightHimetric = 0;  // Open, when Ok: positive; otherwise 0
    std::uint32_t call = 0;           // Refused: the system call's number; otherwise 0
    std::uint32_t reserved = 0;       // 0
};

// What a checked reply says.
struct WorkerAnswer {
    PictureResult result = PictureResult::Lost;
    std::int32_t widthHimetric = 0;   // HIMETRIC, positive after a successful Open
    std::int32_t heightHimetric = 0;  // HIMETRIC, positive after a successful Open
    int refusedCall = -1;             // the system call the filter refused, or -1
};

// Reads a reply of size bytes to the request of this kind and id. False, with answer untouched,
// unless it is exactly one WorkerReply with the magic and every field one the program can use:
// that kind and id, a result a worker may give, positive sizes for a successful Open and zero
// otherwise; or a Refused note naming a call below kMaxSystemCall, which reads as the picture
// lost, with refusedCall set.
bool ReadWorkerReply(const std::uint8_t* data, std::size_t size, WorkerRequestKind kind,
                     std::uint32_t id, WorkerAnswer& answer);

// Program → spawner: fork a worker for this slot, with these rights.
struct SpawnRequest {
    std::uint32_t magic = kWorkerMagic;
    std::uint32_t slot = 0;    // the program's place for the worker
    std::uint32_t rights = 0;  // Rights the worker keeps; every other is taken away at its start
    std::uint32_t reserved = 0;
};

enum class SpawnerNoteKind : std::uint32_t {
    Spawned = 1,  // with two descriptors: the program's end of the worker's socket, a pidfd
    Ended = 2,    // a worker has ended; no descriptors
};

// Spawner → program.
struct SpawnerNote {
    std::uint32_t magic = kWorkerMagic;
    SpawnerNoteKind kind = SpawnerNoteKind::Spawned;
    std::uint32_t slot = 0;      // Spawned: the request's slot
    std::int32_t pid = 0;        // the worker's process id
    std::int32_t exitCode = -1;  // Ended: its exit status when it exited, else -1
    std::int32_t signal = 0;     // Ended: the signal that ended it, else 0
};

// The spawner's exit status when it could not confine itself: pictures are then not decoded.
constexpr int kSpawnerUnconfined = 3;

}  // namespace decode

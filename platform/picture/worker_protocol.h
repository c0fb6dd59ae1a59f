// The messages between the program and its picture decoder workers. Each travels as one datagram
// of a sequenced-packet socket pair; the memory files a request refers to travel beside it as a
// descriptor. A worker may be compromised by the picture it decodes, so the program takes nothing
// from a reply before ReadWorkerReply has checked every field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/picture/picture.h"

namespace platform {

// Marks a datagram of this protocol: "VWK1" little-endian.
constexpr std::uint32_t kWorkerMagic = 0x314B5756;

enum class WorkerRequestKind : std::uint32_t {
    Open = 1,    // recognise and open the picture in the memory file; replied to
    Render = 2,  // draw an open picture into the memory file; replied to
    Close = 3,   // forget an open picture; no reply
    Trim = 4,    // free the memory kept for the next picture; no reply
};

// Program → worker.
struct WorkerRequest {
    std::uint32_t magic = kWorkerMagic;
    WorkerRequestKind kind = WorkerRequestKind::Open;
    std::uint32_t id = 0;        // the program's number for the picture
    std::int32_t width = 0;      // Render: pixels
    std::int32_t height = 0;     // Render: pixels
    std::uint32_t reserved = 0;  // 0
    std::uint64_t bytes = 0;     // Open: the picture's bytes; Render: the memory file's size
    std::uint64_t offset = 0;    // Render: the target's first byte in the memory file
};

// Worker → program, for Open and Render.
struct WorkerReply {
    std::uint32_t magic = kWorkerMagic;
    WorkerRequestKind kind = WorkerRequestKind::Open;
    std::uint32_t id = 0;             // the request's id
    std::int32_t result = 0;          // PictureResult
    std::int32_t widthHimetric = 0;   // Open, when Ok: positive; otherwise 0
    std::int32_t heightHimetric = 0;  // Open, when Ok: positive; otherwise 0
    std::uint32_t format = 0;         // Open, when Ok: index into the decoder's format table
    std::uint32_t reserved = 0;       // 0
};

// What a checked reply says.
struct WorkerAnswer {
    PictureResult result = PictureResult::Corrupt;
    std::int32_t widthHimetric = 0;   // HIMETRIC, positive after a successful Open
    std::int32_t heightHimetric = 0;  // HIMETRIC, positive after a successful Open
    std::uint32_t format = 0;         // below formatCount after a successful Open
};

// Reads a reply of size bytes to the request of this kind and id. False, with answer untouched,
// unless it is exactly one WorkerReply with the magic, that kind and id, a known result, and,
// for a successful Open, positive sizes and a format below formatCount, every other field 0.
bool ReadWorkerReply(const std::uint8_t* data, std::size_t size, WorkerRequestKind kind,
                     std::uint32_t id, std::uint32_t formatCount, WorkerAnswer& answer);

}  // namespace platform

namespace platform {

// Program → spawner: fork a worker for this slot.
struct SpawnRequest {
    std::uint32_t magic = kWorkerMagic;
    std::uint32_t slot = 0;  // the program's place for the worker
};

// Spawner → program, with two descriptors beside it: the program's end of the worker's socket
// and a pidfd of the worker.
struct SpawnReply {
    std::uint32_t magic = kWorkerMagic;
    std::uint32_t slot = 0;  // the request's slot
    std::int32_t pid = 0;    // the worker's process id
    std::uint32_t reserved = 0;
};

}  // namespace platform

// Decoding in worker processes. At program start, before any window or GL context exists, a
// small spawner process is forked; it loads what the decoders load lazily, confines itself
// (platform/picture/sandbox.h) and forks confined workers on the program's request. The program
// reads each file (or fetches each URL) itself and hands the bytes to a worker as a sealed memory
// file; the worker recognises and opens the picture, answers its format and size, and later draws
// it into a bitmap's shared bits while the program goes on. A worker that dies, hangs past its
// bound or answers anything malformed is killed and costs only the picture it held; a new one
// takes its place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture/picture.h"
#include "platform/shared_memory.h"

namespace platform {

// Workers kept: one per core of the machines this program targets, so that two pictures decode
// at once.
constexpr int kPictureWorkers = 2;

// Starts the spawner and asks it for count workers; from then on every picture opened by
// OpenPicture or LoadPictureFromMemory is decoded in a worker. Call once, from the program's one
// thread, before SDL, GL or any other thread starts. False when the spawner cannot be forked;
// pictures then fail to open.
bool StartPictureWorkers(int count = kPictureWorkers);

// Ends the workers and the spawner and waits for the spawner to exit.
void StopPictureWorkers();

// True between StartPictureWorkers and StopPictureWorkers.
bool PictureWorkersStarted();

// How long the program waits for a worker before killing it.
struct WorkerLimits {
    std::chrono::milliseconds spawn;   // for the spawner to hand over a new worker
    std::chrono::milliseconds open;    // for a worker to open a picture
    std::chrono::milliseconds render;  // for a worker to draw one
};

// The limits the program runs with.
WorkerLimits DefaultWorkerLimits();

// Replaces the limits; tests only, so that the hung-worker cases finish in seconds.
void SetWorkerLimitsForTesting(const WorkerLimits& limits);

// Process ids of the workers now running, in slot order; for tests and diagnostics.
std::vector<int> PictureWorkerIds();

// What a worker-held picture's operations do (see picture.h and backend.h).
PictureResult OpenInWorker(const std::uint8_t* bytes, std::size_t size, PicturePtr& picture);
// The same for bytes already in a sealed memory file.
PictureResult OpenSealedInWorker(UniqueFd file, std::size_t size, PicturePtr& picture);
PictureResult BeginRenderInWorker(Picture& picture, std::uint8_t* pixels, int width, int height);
// Completes the picture's drawing, if one is under way, and returns its result.
PictureResult FinishRenderInWorker(Picture& picture);
void CloseInWorker(Picture& picture);
// Asks every worker to free what it keeps for its next picture.
void TrimWorkers();

// The processes' side: the spawner's loop and a worker's loop (worker_process.cpp).
[[noreturn]] void RunSpawner(int control);
[[noreturn]] void RunWorker(int socket);

}  // namespace platform

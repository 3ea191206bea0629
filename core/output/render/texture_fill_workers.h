#pragma once
// The texture-fill workers of an output: a pool of high-priority threads that convert image rows
// into texture rows band by band, the dispatch of one fill over all of them, and their start and
// stop. A worker's thread keeps what it touches (its events and job block) alive by shared
// ownership, so that a worker abandoned after its stop time-out never reaches freed memory.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/types.h"

namespace lw {

class SLWGlDevice;
struct SLWFillPool;

// The job block of one band: the arguments of FillBand restricted to rows firstRow..endRow.
struct SLWFillJob {
  int32_t kind;  // 1 = valid
  int32_t dstFormat;
  int32_t dstPitch;
  void* dst;  // the band's first row
  int32_t srcFormat;
  int32_t srcPitch;
  const void* src;  // the band's first row
  const float* key;
  int32_t zero;
  int32_t firstRow;
  int32_t pixelsPerRow;
  int32_t endRow;  // exclusive
};

// What a worker's thread shares with its record.
struct SLWFillWorkerCore {
  lwos::HANDLE startEvent = nullptr;  // auto-reset: one band
  lwos::HANDLE doneEvent = nullptr;   // manual-reset: set while idle
  lwos::HANDLE stopEvent = nullptr;   // the pool's, a handle of its own
  SLWFillJob job = {};
  ~SLWFillWorkerCore();
};

struct SLWFillWorker {
  lwos::HANDLE thread = nullptr;
  uint32_t threadId = 0;
  int32_t word = 0;
  SLWFillPool* pool = nullptr;
  std::shared_ptr<SLWFillWorkerCore> core;
  void* textures[2] = {};
  SLWFillWorker* next = nullptr;

  // Everything zero.
  static void Init(SLWFillWorker* worker);
  // Stops and clears the worker, then starts its thread for pool: 1 running, 0 without pool,
  // -1 when an event or the thread cannot be made (nothing left half started).
  static int Start(SLWFillWorker* worker, SLWFillPool* pool);
};
// The worker record under the name its start goes by.
using SLWTexFillWorker = SLWFillWorker;

struct SLWFillPool {
  int32_t bActive = 0;
  int32_t waitTimeout = -1;
  lwos::HANDLE stopEvent = nullptr;      // manual-reset: ends every worker
  std::vector<lwos::HANDLE> doneEvents;  // the workers' done events, in list order
  SLWFillWorker* workers = nullptr;      // list
  int32_t workerCount = 0;
  SLWGlDevice* device = nullptr;

  SLWFillPool();
  ~SLWFillPool();
  SLWFillPool(const SLWFillPool&) = delete;
  SLWFillPool& operator=(const SLWFillPool&) = delete;

  // Signals the stop event, stops and frees every worker, closes the stop event; inactive.
  void Reset();
  // All done events within timeout: 1, 0 time-out, -2 without workers or on failure.
  static int WaitAllDone(SLWFillPool* pool, uint32_t timeout);
};

// The thread of a worker; its argument is a heap-allocated std::shared_ptr<SLWFillWorkerCore>,
// which the thread deletes. Exit code 5 without one, 0 after the stop event, 7 after a failed
// wait (the pool's stop event is then set).
uint32_t RunTextureFillWorker(void* core);
// Ends the worker's thread (the pool's stop event; abandoned with exit code 76 when it has not
// ended after 5000 ms) and clears the record.
void StopFillWorker(SLWFillWorker* worker);
// Starts count workers for device, all idle within waitTimeout: 1, 0 refused (active pool, no
// workers, no device), -1 failure (the pool released).
int StartFillWorkers(SLWGlDevice* device, SLWFillPool* pool, int32_t count, int32_t waitTimeout);
// Spreads one fill over the pool's workers in bands of rows / workers rows (the first rows %
// workers bands one more). 1 all filled; 0 an argument missing, the pool inactive or busy; -1
// fewer rows than workers (nothing written) or bands not done in the pool's time-out. After a
// time-out it still waits for the bands, so that no worker writes into the caller's buffer once
// this returns.
int DispatchFillJob(int32_t rows, void* dst, SLWFillPool* pool, int32_t dstFormat, int32_t dstPitch,
                    int32_t pixelsPerRow, const void* src, int32_t srcFormat, int32_t srcPitch,
                    const float* key);

}  // namespace lw

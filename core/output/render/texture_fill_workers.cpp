/*
 * Converts the rows of a picture on several threads, each taking one band of neighbouring rows.
 * StartFillWorkers builds the pool and waits until its threads report ready; DispatchFillJob then
 * writes one job into each worker's core and waits for all of them. A start event hands the job
 * over and a done event hands it back, so the job is only written while its worker is idle. The
 * core is shared between worker and thread, which keeps the events open for as long as either
 * needs them.
 */
#include "core/output/render/texture_fill_workers.h"

#include "core/output/render/fill_band.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

constexpr uint32_t kStopWaitMs = 5000;
constexpr uint32_t kAbandonedExitCode = 76;

// A failed query counts as running, so the caller still signals and waits rather than assuming
// that the thread has ended.
bool Running(lwos::HANDLE thread) {
  uint32_t code = 0;
  return !lwos::GetExitCodeThread(thread, &code) || code == lwos::STILL_ACTIVE;
}

void CloseIf(lwos::HANDLE* handle) {
  if (*handle != nullptr) lwos::CloseHandle(*handle);
  *handle = nullptr;
}

}  // namespace

// Runs when the last holder lets go, be it the worker or its thread, so no event is closed while
// the thread may still wait on it.
SLWFillWorkerCore::~SLWFillWorkerCore() {
  CloseIf(&startEvent);
  CloseIf(&doneEvent);
  CloseIf(&stopEvent);
}

void SLWFillWorker::Init(SLWFillWorker* worker) {
  if (worker != nullptr) *worker = SLWFillWorker{};
}

// The argument is a heap-allocated shared pointer that the thread takes over and deletes. Exit
// codes: 5 when there is nothing to run with, 0 after a stop, 7 when the wait failed.
uint32_t RunTextureFillWorker(void* arg) {
  auto* held = static_cast<std::shared_ptr<SLWFillWorkerCore>*>(arg);
  if (held == nullptr) return 5;
  const std::shared_ptr<SLWFillWorkerCore> core = *held;
  delete held;
  if (core == nullptr || core->stopEvent == nullptr) return 5;
  lwos::SetThreadPriority(nullptr, lwos::THREAD_PRIORITY_HIGHEST);
  const lwos::HANDLE waits[2] = {core->startEvent, core->stopEvent};
  for (;;) {
    // Raised on every pass, this means "ready" the first time and "job finished" after that.
    lwos::SetEvent(core->doneEvent);
    const uint32_t r = lwos::WaitForMultipleObjects(2, waits, false, lwos::INFINITE);
    if (r == lwos::WAIT_OBJECT_0) {
      const SLWFillJob& j = core->job;
      if (j.kind != 0) {
        FillBand(j.srcPitch, j.endRow - j.firstRow, j.dst, j.dstFormat, j.dstPitch, j.src,
                 j.srcFormat, j.pixelsPerRow, j.key);
      }
      continue;
    }
    lwos::SetEvent(core->doneEvent);
    if (r == lwos::WAIT_OBJECT_0 + 1) return 0;
    // This handle is a duplicate of the pool's stop event, so a failed wait here stops the other
    // workers too.
    lwos::SetEvent(core->stopEvent);
    return 7;
  }
}

// Signalling stop reaches every worker of the pool, because they share that event. A thread that
// has not ended after 5 seconds is terminated.
void StopFillWorker(SLWFillWorker* worker) {
  if (worker == nullptr) return;
  if (worker->thread != nullptr) {
    if (Running(worker->thread)) {
      if (worker->core != nullptr && worker->core->stopEvent != nullptr) {
        lwos::SetEvent(worker->core->stopEvent);
      }
      if (lwos::WaitForSingleObject(worker->thread, kStopWaitMs) != lwos::WAIT_OBJECT_0) {
        lwos::TerminateThread(worker->thread, kAbandonedExitCode);
      }
    }
    lwos::CloseHandle(worker->thread);
  }
  // Init overwrites the whole worker, so the link is carried across to keep the list in one piece.
  SLWFillWorker* next = worker->next;
  SLWFillWorker::Init(worker);  // the thread keeps the core while it lives
  worker->next = next;
}

int SLWFillWorker::Start(SLWFillWorker* worker, SLWFillPool* pool) {
  if (worker == nullptr) return 0;
  StopFillWorker(worker);
  if (pool == nullptr) return 0;
  auto core = std::make_shared<SLWFillWorkerCore>();
  core->startEvent = lwos::CreateEvent(false, false);
  // The done event stays set until a dispatch resets it, as it is waited on both after a job and
  // before the next one. The start event resets itself, so one signal runs one job.
  core->doneEvent = lwos::CreateEvent(true, false);
  core->stopEvent = pool->stopEvent != nullptr ? lwos::DuplicateHandle(pool->stopEvent) : nullptr;
  if (core->startEvent == nullptr || core->doneEvent == nullptr || core->stopEvent == nullptr) {
    return -1;
  }
  worker->pool = pool;
  worker->core = core;
  auto* arg = new std::shared_ptr<SLWFillWorkerCore>(core);
  worker->thread = lwos::CreateThread(RunTextureFillWorker, arg, &worker->threadId);
  if (worker->thread == nullptr) {
    // The thread never ran, so the pointer meant for it is still owned here.
    delete arg;
    StopFillWorker(worker);
    return -1;
  }
  return 1;
}

SLWFillPool::SLWFillPool() {
  doneEvents.reserve(5);
}

SLWFillPool::~SLWFillPool() {
  Reset();
}

// Stop is signalled before the first join, so the threads wind down together. The done handles
// belong to the cores and are dropped from the list before those close them.
void SLWFillPool::Reset() {
  if (stopEvent != nullptr) lwos::SetEvent(stopEvent);
  doneEvents.clear();
  while (workers != nullptr) {
    SLWFillWorker* w = workers;
    workers = w->next;
    StopFillWorker(w);
    delete w;
  }
  workerCount = 0;
  CloseIf(&stopEvent);
  device = nullptr;
  bActive = 0;
  waitTimeout = -1;
}

// Gives 1 when all are done, 0 on a timeout, and -2 when there is nothing to wait for or the wait
// fails.
int SLWFillPool::WaitAllDone(SLWFillPool* pool, uint32_t timeout) {
  if (pool == nullptr || pool->doneEvents.empty()) return -2;
  const uint32_t r = lwos::WaitForMultipleObjects(static_cast<uint32_t>(pool->doneEvents.size()),
                                                  pool->doneEvents.data(), true, timeout);
  if (r == lwos::WAIT_TIMEOUT) return 0;
  return r < lwos::WAIT_OBJECT_0 + pool->doneEvents.size() ? 1 : -2;
}

int StartFillWorkers(SLWGlDevice* device, SLWFillPool* pool, int32_t count, int32_t waitTimeout) {
  if (pool == nullptr || pool->bActive != 0 || count <= 0 || device == nullptr) return 0;
  // WaitAllDone waits for all the done events in a single call, which limits the number of
  // workers.
  if (count > static_cast<int32_t>(lwos::MAXIMUM_WAIT_OBJECTS)) return -1;
  pool->doneEvents.reserve(static_cast<size_t>(count));
  pool->stopEvent = lwos::CreateEvent(true, false);
  pool->device = device;
  bool ok = pool->stopEvent != nullptr;
  SLWFillWorker** tail = &pool->workers;
  for (int32_t i = 0; ok && i < count; ++i) {
    auto* worker = new SLWFillWorker();
    if (SLWFillWorker::Start(worker, pool) != 1) {
      delete worker;
      ok = false;
      break;
    }
    pool->doneEvents.push_back(worker->core->doneEvent);
    *tail = worker;
    tail = &worker->next;
    ++pool->workerCount;
  }
  // Each thread raises its done event on entering its loop, so this confirms that all have
  // started.
  if (ok) ok = SLWFillPool::WaitAllDone(pool, static_cast<uint32_t>(waitTimeout)) == 1;
  if (!ok) {
    pool->Reset();
    return -1;
  }
  pool->waitTimeout = waitTimeout;
  pool->bActive = 1;
  return 1;
}

// Gives 1 when all rows are filled, 0 when the job is refused or the workers are not free in time,
// and -1 on failure. The jobs hold plain pointers, so dst, src and key must stay valid until the
// return.
int DispatchFillJob(int32_t rows, void* dst, SLWFillPool* pool, int32_t dstFormat, int32_t dstPitch,
                    int32_t pixelsPerRow, const void* src, int32_t srcFormat, int32_t srcPitch,
                    const float* key) {
  if (dst == nullptr || dstPitch == 0 || src == nullptr || srcPitch == 0 || pixelsPerRow <= 0 ||
      rows <= 0 || pool == nullptr || pool->bActive == 0 || pool->workerCount <= 0) {
    return 0;
  }
  const auto timeout = static_cast<uint32_t>(pool->waitTimeout);
  if (SLWFillPool::WaitAllDone(pool, timeout) != 1) return 0;
  // With 10 rows and 4 workers, perWorker is 2 and the remainder 2, so the bands are 3, 3, 2 and 2
  // rows, starting at 0, 3, 6 and 8. Fewer rows than workers gives -1, so no band is ever empty.
  const int32_t perWorker = rows / pool->workerCount;
  if (perWorker < 1) return -1;
  int32_t remainder = rows % pool->workerCount;
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  int32_t first = 0;
  for (SLWFillWorker* w = pool->workers; w != nullptr; w = w->next) {
    const int32_t band = perWorker + (remainder-- > 0 ? 1 : 0);
    // The pointers already stand at the band's first row; the row numbers only serve to give its
    // height.
    w->core->job = {1, dstFormat, dstPitch, d,     srcFormat,    srcPitch,
                    s, key,       0,        first, pixelsPerRow, first + band};
    // The reset must come before the start: done later, it could wipe out the signal of a fast
    // worker, and without it the old signal would end the wait at once.
    lwos::ResetEvent(w->core->doneEvent);
    lwos::SetEvent(w->core->startEvent);
    s += static_cast<ptrdiff_t>(band) * srcPitch;
    d += static_cast<ptrdiff_t>(band) * dstPitch;
    first += band;
  }
  if (SLWFillPool::WaitAllDone(pool, timeout) == 1) return 1;
  // Late bands still write into the caller's rows: wait for them before giving the rows back.
  SLWFillPool::WaitAllDone(pool, lwos::INFINITE);
  // A missed deadline is reported as a failure even if the bands were finished during the longer
  // wait.
  return -1;
}

}  // namespace lw

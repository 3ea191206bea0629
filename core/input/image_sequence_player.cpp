/*
 * Plays a list of image files as video frames, with a worker thread that loads, publishes and
 * paces them. Open builds and sorts the file list, derives the timing and leaves the player
 * stopped; Play then creates the thread or wakes a paused one. For each frame the thread waits for
 * the run event, does its work under frameLock and spends the rest of the frame time waiting on
 * the quit event. Pause only resets the run event, while Stop ends the thread and rewinds. Close
 * frees the files and the cache, which the thread uses, and so has to end the thread first.
 */
#include "core/input/image_sequence_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/base/global_close_event.h"
#include "platform/os/clock.h"
#include "platform/os/directory_listing.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/utf_text.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {
namespace {

// Frame times are in units of 100 ns: 400,000 units are 40 ms, or 25 frames per second.
constexpr double kUnitsPerSecond = 1e7;
constexpr uint32_t kStopWait = 10000;
constexpr uint32_t kTerminatedExit = 76;
// The thread's own marker of a quit: it ends quietly, without message 52.
constexpr uint32_t kQuietQuit = 0;
constexpr uint32_t kStillActive = 259;

// The wait list: the given events and the core's close event when it exists. Index of the close
// event in *closeIndex (-1 without).
uint32_t WaitFor(std::initializer_list<lwos::HANDLE> events, uint32_t timeout) {
  lwos::HANDLE handles[3];
  uint32_t n = 0;
  for (lwos::HANDLE event : events) handles[n++] = event;
  // Added last so that the given events keep their indexes 0 and 1; RunFrames treats an index
  // beyond them as the close event.
  if (lw::GlobalCloseEvent != nullptr) handles[n++] = lw::GlobalCloseEvent;
  return lwos::WaitForMultipleObjects(n, handles, false, timeout);
}

// Compares the names by character code, so capitals sort before small letters: B.png comes before
// a.png.
bool NameLess(const SLWSequenceFileNode* a, const SLWSequenceFileNode* b) {
  return lw::FieldView(a->entry.findData.cFileName) < lw::FieldView(b->entry.findData.cFileName);
}

}  // namespace

CLWOSS_ImgSequenceRenderer::CLWOSS_ImgSequenceRenderer()
    : CLWOSS_ImgStreamRenderer_Super(kPlayerImageSequence) {
  CLWOSS_ImgSequenceRenderer::Reset();
  frameLock.Init(nullptr);
  // Both events are manual-reset, since their state has to outlast a wait: the run event is tested
  // again for every frame until Pause resets it. A failed creation shows up later as error 7 from
  // Open.
  quitEvent = lwos::CreateEvent(true, false);
  runEvent = lwos::CreateEvent(true, true);
}

CLWOSS_ImgSequenceRenderer::~CLWOSS_ImgSequenceRenderer() {
  // Must come before the handles are closed, because a live thread still waits on them.
  CLWOSS_ImgSequenceRenderer::Close();
  if (quitEvent != nullptr) lwos::CloseHandle(quitEvent);
  if (runEvent != nullptr) lwos::CloseHandle(runEvent);
  quitEvent = runEvent = nullptr;
}

// Restores plain values only. The thread, the file list and the cache are not touched here; Close
// releases them before it calls this.
void CLWOSS_ImgSequenceRenderer::Reset() {
  CLWOSS_ImgStreamRenderer_Super::Reset();
  fileCounter = -1;
  lockTimeout = 0xFFFFFFFFu;
  std::memset(&sequence, 0, sizeof sequence);
  std::memset(folder, 0, sizeof folder);
}

// Returns 21 when the mask cannot be converted or matches nothing, and 43 when an entry cannot be
// built. After 43 the nodes added so far remain in the list, and Open frees them through Close.
int CLWOSS_ImgSequenceRenderer::ListFiles(std::u16string_view mask) {
  const size_t maskLength = mask.size();
  std::string pattern;
  if (!lwos::Utf16ToUtf8Strict(mask, &pattern)) return 21;
  std::vector<lwos::DirectoryEntry> entries;
  if (!lwos::ListDirectory(pattern, &entries) || entries.empty()) return 21;
  size_t folderLength = 0;
  for (size_t i = 0; i < maskLength; ++i) {
    // Keeps the length up to and including the last slash: /data/f*.png gives 6 and the folder
    // /data/. A mask without a slash gives an empty folder.
    if (mask[i] == u'/') folderLength = i + 1;
  }
  std::memcpy(folder, mask.data(), folderLength * sizeof(char16_t));
  // Fits because Open ends the mask at index 259 at the latest, so the folder length is at most
  // 259.
  folder[folderLength] = 0;
  for (const lwos::DirectoryEntry& entry : entries) {
    lwos::FindDataW record{};
    auto* node = new (std::nothrow) SLWSequenceFileNode();
    if (node == nullptr || !lwos::FillFindData(entry, &record)) {
      delete node;
      return 43;
    }
    static_assert(sizeof(record) == sizeof(lw::SLWFindFileData));
    lw::SLWFindFileData findData;
    std::memcpy(&findData, &record, sizeof findData);
    // Numbering starts at 0 because Reset leaves -1. The numbers follow the listing and are not
    // changed by sorting; PlayOneFrame takes a negative one as the end of the sequence.
    fileCounter = fileCounter + 1 < 0 ? 0 : fileCounter + 1;
    if (lw::FillSequenceEntry(&node->entry, &findData, fileCounter, folder) != 1) {
      delete node;
      return 43;
    }
    files.PushBack(node);
  }
  return 0;
}

// Order 1 sorts ascending and 2 descending; other values keep the listing's order. The nodes are
// collected first because unlinking and appending them changes the links being followed.
void CLWOSS_ImgSequenceRenderer::SortFiles(int32_t order) {
  if (order != 1 && order != 2) return;
  std::vector<SLWSequenceFileNode*> nodes;
  nodes.reserve(static_cast<size_t>(files.count));
  for (SLWSequenceFileNode* n = files.head; n != nullptr; n = n->next) nodes.push_back(n);
  std::sort(nodes.begin(), nodes.end(), NameLess);
  if (order == 2) std::reverse(nodes.begin(), nodes.end());
  for (SLWSequenceFileNode* n : nodes) files.Unlink(n);
  for (SLWSequenceFileNode* n : nodes) files.PushBack(n);
}

// Returns 104 if the wait for the lock gives 0 and 20 for other failures. A negative frame time
// means a held picture without a duration, marked by -1 in most timing fields; 0 is raised to 1
// unit so that the divisions work.
int CLWOSS_ImgSequenceRenderer::SetTiming() {
  const int locked = frameLock.Wait(lockTimeout);
  if (locked != 1) return locked == 0 ? 104 : 20;
  frameCount = files.count;
  if (sequence.tmPerImg < 0) {
    frameTime = framesPerSecond = durationValue = durationSeconds = -1.0;
    duration = -1;
    framesPerSecondRounded = 1;
    frameTimeSeconds = 0.0;
  } else {
    const int64_t time = sequence.tmPerImg == 0 ? 1 : sequence.tmPerImg;
    frameTime = static_cast<double>(time);
    framesPerSecond = kUnitsPerSecond / frameTime;
    // 100 files at 400,000 units give 40,000,000, which is 4 seconds.
    duration = files.count * time;
    durationValue = static_cast<double>(duration);
    durationSeconds = durationValue / kUnitsPerSecond;
    // Rounded to the nearest whole rate but never below 1: a frame time of 30,000,000 gives 0.33
    // frames per second, which would round to 0.
    framesPerSecondRounded = std::max<int64_t>(1, static_cast<int64_t>(framesPerSecond + 0.5));
    frameTimeSeconds = frameTime / kUnitsPerSecond;
  }
  position = 0.0;
  const int set = SetFrameIndex(0.0);
  frameLock.Set();
  return set == 1 ? 0 : 20;
}

// Returns 1 when opened, 0 for missing arguments or a mask without matches, and -1 for other
// failures. An open player is closed first, and a failure after that point leaves the player
// closed.
int CLWOSS_ImgSequenceRenderer::Open(const void* path, lwos::HINSTANCE instance, CLWAgent* owner,
                                     CLWDataSet* targetDataSet, int32_t item,
                                     lw::SLWCoreRuntime* coreObject, const lw::SLWPlayParams*,
                                     int* err) {
  const auto* desc = static_cast<const SLWSequenceDesc*>(path);
  auto fail = [err](int number, int result) {
    if (err != nullptr) *err = number;
    return result;
  };
  if (desc == nullptr || instance == nullptr || owner == nullptr || targetDataSet == nullptr ||
      desc->searchMask[0] == 0) {
    return fail(13, 0);
  }
  if (!frameLock.IsValid() || quitEvent == nullptr || runEvent == nullptr) return fail(7, -1);
  if (state > kPlayerClosed) Close();
  statusBits = 0;
  pendingChanges = 0;
  sequence = *desc;
  sequence.searchMask[259] = 0;
  const int listed = ListFiles(lw::FieldView(sequence.searchMask));
  if (listed != 0) {
    Close();
    return fail(listed, listed == 21 ? 0 : -1);
  }
  SortFiles(sequence.sortOrder);
  const int timed = SetTiming();
  if (timed != 0) {
    Close();
    return fail(timed, -1);
  }
  playParams.currAudioLevel = playParams.effectiveAudioLevel = playParams.balance = 0.0;
  playParams.iCurrAudioStream = -1;
  firstFramePending = true;
  startupLatency = 1000;
  // Decides for the whole playback how PlayOneFrame hands over its pictures: by PublishToCache or
  // by exchanging planes.
  targetIsCache = targetDataSet->type == kDataSetTypeContentCache;
  target = targetDataSet;
  agent = owner;
  core = coreObject;
  itemId = item;
  cache.Reset();
  statusBits = kPlayerHasVideo;
  state = kPlayerStopped;
  return fail(0, 1);
}

void CLWOSS_ImgSequenceRenderer::Close() {
  StopThread();
  FreeFiles();
  cache.Reset();
  Reset();
}

void CLWOSS_ImgSequenceRenderer::CloseMedia() {
  Stop();
  Close();
}

// Accepts a stopped or paused player; a closed one or one already playing gets 0. The lock is
// released before StartThread because the thread's first act is to take it.
int CLWOSS_ImgSequenceRenderer::Play() {
  if (state <= kPlayerClosed || state >= kPlayerPlaying) return 0;
  // A paused thread may still be finishing the frame it had begun.
  if (frameLock.Wait(lockTimeout) != 1) return 0;
  BeginPlay();
  frameLock.Set();
  if (StartThread() != 1) return 0;
  state = kPlayerPlaying;
  ApplyPendingChanges(this);
  return 1;
}

int CLWOSS_ImgSequenceRenderer::Stop() {
  if (state > kPlayerStopped) {
    // Lets a paused thread out of its wait on the run event. The rewind below comes after the
    // thread has ended, so no further frame can move the index.
    lwos::SetEvent(runEvent);
    StopThread();
    SetPosition(0.0, true);
    state = kPlayerStopped;
  }
  return 1;
}

int CLWOSS_ImgSequenceRenderer::Pause() {
  if (state > kPlayerPaused) {
    lwos::ResetEvent(runEvent);
    // Taking and releasing the lock waits for the frame in progress, so no frame is being
    // published when Pause returns. The index is kept, and Play continues from there.
    if (frameLock.Wait(lockTimeout) == 1) frameLock.Set();
    state = kPlayerPaused;
  }
  return 1;
}

double CLWOSS_ImgSequenceRenderer::GetPosition() {
  if (frameLock.Wait(lockTimeout) != 1) return position;
  // Index 25 of 100 files gives 0.25. If the lock cannot be taken, the last stored position is
  // returned instead.
  position =
      frameCount > 0 ? static_cast<double>(frameIndex) / static_cast<double>(frameCount) : 0.0;
  const double result = position;
  frameLock.Set();
  return result;
}

int CLWOSS_ImgSequenceRenderer::SetPosition(double x, bool recompute) {
  if (frameLock.Wait(lockTimeout) != 1) return 1;
  position = std::clamp(x, 0.0, 1.0);
  if (recompute) SetFrameIndex(position);
  frameLock.Set();
  return 1;
}

void CLWOSS_ImgSequenceRenderer::ReadFrameState(int32_t* width, int32_t* height, int64_t* index) {
  const bool locked = frameLock.Wait(lockTimeout) == 1;
  CLWOSS_ImgStreamRenderer_Super::ReadFrameState(width, height, index);
  if (locked) frameLock.Set();
}

int CLWOSS_ImgSequenceRenderer::SetFrameIndex(double x) {
  if (x < 0.0 || x > 1.0) return 0;
  const double exact =
      frameTime > 0.0 ? durationValue * x / frameTime : static_cast<double>(frameCount) * x;
  frameIndex = FrameIndexOf(exact);
  positionSet = true;
  return 1;
}

int CLWOSS_ImgSequenceRenderer::StartThread() {
  if (quitEvent == nullptr || runEvent == nullptr || !frameLock.IsValid()) return 0;
  if (thread != nullptr) {
    uint32_t code = 0;
    // A thread that ended by itself leaves its handle behind; StopThread closes it so that a new
    // thread can be made. A paused thread is still active and is kept.
    if (!lwos::GetExitCodeThread(thread, &code) || code != kStillActive) StopThread();
  }
  lwos::ResetEvent(quitEvent);
  lwos::SetEvent(runEvent);
  if (thread == nullptr) {
    thread = lwos::CreateThread(&RunImageSequenceThread, this, &threadId);
    if (thread == nullptr) return -1;
  }
  return 1;
}

int CLWOSS_ImgSequenceRenderer::StopThread() {
  if (thread == nullptr) return 1;
  int result = 1;
  uint32_t code = 0;
  if (lwos::GetExitCodeThread(thread, &code) && code == kStillActive) {
    lwos::SetEvent(quitEvent);
    // The thread looks at the quit event between frames, so this wait can last as long as the
    // frame being loaded. After 10 seconds the thread is terminated and the result is 0.
    if (lwos::WaitForSingleObject(thread, kStopWait) != lwos::WAIT_OBJECT_0) {
      lwos::TerminateThread(thread, kTerminatedExit);
      result = 0;
    }
  }
  lwos::CloseHandle(thread);
  thread = nullptr;
  threadId = 0;
  return result;
}

uint32_t CLWOSS_ImgSequenceRenderer::RunImageSequenceThread(void* parameter) {
  auto* self = static_cast<CLWOSS_ImgSequenceRenderer*>(parameter);
  const uint32_t code = self->RunFrames();
  // Sends the loader the item id, which its EndOfItem uses to decide between a replay and the next
  // item.
  if (code != kQuietQuit) self->PostToAgent(kMsgEndOfItem, self->itemId);
  return code;
}

uint32_t CLWOSS_ImgSequenceRenderer::RunFrames() {
  lw::SLWStopwatch watch;
  watch.Start();
  if (frameLock.Wait(lockTimeout) != 1) return kSequenceFrameLockFailed;
  // Read once, when the thread starts. 400,000 units give 40 ms; fractions are cut off, so a frame
  // time under 1 ms gives 0 and the frames follow without a pause.
  const uint32_t period =
      frameTime < 0.0 ? lwos::INFINITE : static_cast<uint32_t>(frameTime / 10000.0);
  frameLock.Set();
  uint32_t woken = WaitFor({runEvent, quitEvent}, lwos::INFINITE);
  for (;;) {
    if (woken == lwos::WAIT_OBJECT_0 + 1) return kQuietQuit;
    if (woken != lwos::WAIT_OBJECT_0) return kSequenceClosed;
    int64_t start = 0;
    watch.Read(&start);
    if (frameLock.Wait(lockTimeout) != 1) return kSequenceFrameLockFailed;
    const uint32_t code = PlayOneFrame(start);
    int64_t now = 0;
    watch.Read(&now);
    decodeTime = now - start;
    frameLock.Set();
    if (code != 0) return code;
    const auto elapsed = static_cast<uint32_t>(decodeTime / 10000);
    // Loading counts towards the frame time: 12 ms of work in a period of 40 leaves 28. A frame
    // that overruns leaves 0, and the lost time is not made up later.
    const uint32_t rest =
        period == lwos::INFINITE ? period - elapsed : (elapsed < period ? period - elapsed : 0);
    // A pause does not cut this wait short; it takes effect at the wait on the run event below.
    const uint32_t paced = WaitFor({quitEvent}, rest);
    if (paced == lwos::WAIT_OBJECT_0) return kQuietQuit;
    if (paced != lwos::WAIT_TIMEOUT) return kSequenceClosed;
    woken = WaitFor({runEvent, quitEvent}, lwos::INFINITE);
  }
}

uint32_t CLWOSS_ImgSequenceRenderer::PlayOneFrame(int64_t startTime) {
  AdvanceFrameIndex();
  // The index is advanced before this check, so the end is found one period after the last frame,
  // which therefore stays up for its full time.
  if (frameIndex < 0 || frameIndex >= files.count) return kSequenceEnded;
  SLWSequenceFileNode* node = files.GetAt(static_cast<int32_t>(frameIndex));
  if (node == nullptr || node->entry.number < 0) return kSequenceEnded;
  lw::SLWImage* image = nullptr;
  if (cache.Load(&image, &node->entry) != 1 || image == nullptr) return kSequenceLoadFailed;
  frameDesc = image->desc;
  if (targetIsCache) {
    lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, 0);
    if (agent == nullptr || plane == nullptr) return kSequenceCacheRefused;
    const int code = PublishToCache(&image->desc, plane->data, startTime, messageTimeout);
    if (code != 0) return code == 18 ? kSequenceLockRefused : kSequenceCacheRefused;
  } else {
    const int code = PublishByExchange(image, messageTimeout);
    if (code != 0) return static_cast<uint32_t>(code);
    // The cache now holds the data set's previous plane: a repeated frame must be read again.
    cache.ForgetKey();
  }
  AfterPublish();
  return 0;
}

}  // namespace LWRunTimeEnvironement

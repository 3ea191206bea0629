#pragma once
// The image-sequence player CLWOSS_ImgSequenceRenderer (player type 3): the files a mask finds
// in a folder, played as a video, one file per frame in name order (sort order 1 or 2) or in the
// listing's order, paced by a fixed frame time on a thread of its own. It has no sound.
//
// The thread and the loader's thread share the frame index and the timing under the frame lock,
// which the thread holds while it loads and publishes one frame; the quit and run events are
// set and reset by the loader's thread only. Every end of the thread other than a quit (the last
// file, or a failure) reaches the loader as message 52 with the item id.
#include <cstdint>
#include <string_view>

#include "core/imaging/images/image_sequence.h"
#include "core/input/stream_player.h"
#include "core/runtime/base/events.h"
#include "core/runtime/playlist/playlist_items.h"

namespace LWRunTimeEnvironement {

// Exit codes of the player thread.
inline constexpr uint32_t kSequenceEnded = 1;
inline constexpr uint32_t kSequenceLockRefused = 18;
inline constexpr uint32_t kSequenceFrameLockFailed = 20;
inline constexpr uint32_t kSequenceImageFailed = 40;
inline constexpr uint32_t kSequenceCacheRefused = 74;
inline constexpr uint32_t kSequenceNoImage = 75;
inline constexpr uint32_t kSequenceLoadFailed = 109;
inline constexpr uint32_t kSequenceClosed = 113;

struct SLWSequenceFileNode {
  lw::SLWSequenceFile entry;
  SLWSequenceFileNode* next = nullptr;
  SLWSequenceFileNode* previous = nullptr;
};

class CLWOSS_ImgSequenceRenderer : public CLWOSS_ImgStreamRenderer_Super {
 public:
  int32_t fileCounter = -1;
  uint32_t lockTimeout = 0xFFFFFFFFu;
  SLWSequenceDesc sequence{};
  char16_t folder[260] = {};
  lw::SLWWaitEvent frameLock;
  lwos::HANDLE quitEvent = nullptr;
  lwos::HANDLE runEvent = nullptr;
  lwos::HANDLE thread = nullptr;
  uint32_t threadId = 0;
  lw::SLWList<SLWSequenceFileNode> files;
  lw::SLWImageFileCache cache;

  CLWOSS_ImgSequenceRenderer();
  ~CLWOSS_ImgSequenceRenderer() override;

  void Reset() override;
  // path: the SLWSequenceDesc of the item; the play parameters are not used. Errors 13, 7, 21,
  // 43, 104, 20.
  int Open(const void* path, lwos::HINSTANCE instance, CLWAgent* owner, CLWDataSet* targetDataSet,
           int32_t item, lw::SLWCoreRuntime* coreObject, const lw::SLWPlayParams* params,
           int* err) override;
  void Close() override;
  void CloseMedia() override;
  int Play() override;
  int Stop() override;
  int Pause() override;
  double GetPosition() override;
  int SetPosition(double x, bool recompute) override;
  void ReadFrameState(int32_t* width, int32_t* height, int64_t* index) override;

  // 1 a thread runs, 0 the events or the frame lock are missing, -1 it could not be made.
  int StartThread();
  // 1 stopped or none; 0 when it had to be terminated (exit code 76).
  int StopThread();
  // The frame index for the relative position x (position-set flag set). 0 outside [0, 1].
  int SetFrameIndex(double x);

 private:
  static uint32_t RunImageSequenceThread(void* parameter);
  uint32_t RunFrames();
  // One frame under the frame lock: 0 go on, else the thread's exit code.
  uint32_t PlayOneFrame(int64_t startTime);
  // The file list of the mask (error number, 0 done).
  int ListFiles(std::u16string_view mask);
  void FreeFiles() { files.Clear(); }
  void SortFiles(int32_t order);
  // Timing from the file count and the frame time under the frame lock (error number).
  int SetTiming();
};

}  // namespace LWRunTimeEnvironement

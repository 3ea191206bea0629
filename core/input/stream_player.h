#pragma once
// The stream player base CLWOSS_ImgStreamRenderer_Super: what every player of the file loader
// keeps (state, target, timing, play parameters, frame index), its virtual operations, the steps
// of publishing one frame into the target (the loader's own image data set or the content
// cache), and the helpers through which the loader reads a player into its media-control record
// and applies an item's play parameters.
//
// The virtual operations and the helpers run on the loader's thread; frames are published on
// the player's own thread. What the two share (frame index, position-set flag, play parameters,
// pending changes, previous tick, decode time, start-up latency) is read and written under the
// state lock; a player that publishes on a thread of its media framework holds it for the whole
// publication, and nobody holds it while waiting for the media framework.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "core/agents/agent.h"
#include "core/agents/data_set.h"
#include "core/imaging/images/image.h"
#include "core/runtime/capture/img_media_ctrl.h"
#include "core/runtime/frame/frame_clock.h"
#include "core/runtime/playlist/play_params.h"
#include "core/runtime/records/capture_records.h"
#include "platform/os/types.h"

namespace lw {
struct SLWCoreRuntime;
}  // namespace lw

namespace LWRunTimeEnvironement {

inline constexpr int32_t kPlayerDirectShow = 1;
inline constexpr int32_t kPlayerVlc = 2;
inline constexpr int32_t kPlayerImageSequence = 3;

inline constexpr int32_t kPlayerClosed = 0;
inline constexpr int32_t kPlayerStopped = 1;
inline constexpr int32_t kPlayerPaused = 2;
inline constexpr int32_t kPlayerPlaying = 4;

inline constexpr uint32_t kPlayerHasVideo = 0x08;
inline constexpr uint32_t kPlayerHasAudio = 0x10;
inline constexpr uint32_t kPendingVolume = 0x1;
inline constexpr uint32_t kPendingAudioTrack = 0x2;

// Messages a player posts to its agent.
inline constexpr int32_t kMsgEndOfItem = 52;
inline constexpr int32_t kMsgFrameRefresh = 72;

class CLWOSS_ImgStreamRenderer_Super {
 public:
  int32_t tPlayer = 0;
  int32_t state = kPlayerClosed;
  lw::SLWCoreRuntime* core = nullptr;
  CLWDataSet* target = nullptr;
  CLWAgent* agent = nullptr;
  lw::SLWImageDesc frameDesc;
  lw::SLWCaptureFormatParam cacheRequest;
  bool firstFramePending = false;
  bool targetIsCache = false;
  lw::SLWStopwatch stopwatch;
  uint32_t previousTick = 0;
  int32_t startupLatency = 0;  // ms
  int64_t decodeTime = 0;      // 100 ns
  uint32_t messageTimeout = 0xFFFFFFFFu;
  int64_t frameCount = 0;
  int64_t duration = 0;  // 100 ns
  double durationValue = 0.0;
  double durationSeconds = 0.0;
  double framesPerSecond = 0.0;
  int64_t framesPerSecondRounded = 0;
  double frameTime = 0.0;  // 100 ns
  double frameTimeSeconds = 0.0;
  std::atomic<uint32_t> pendingChanges{0};  // also applied on the publishing thread
  lw::SLWPlayParams playParams;
  double position = 0.0;
  int64_t frameIndex = 0;
  bool positionSet = false;
  uint32_t statusBits = 0;
  int32_t itemId = -1;
  // Tick count at Play, for the start-up latency of the first frame.
  uint32_t playTick = 0;
  // Guards what the publishing thread shares with the loader's thread (see above). Recursive:
  // the publication applies pending changes through the same setters the loader calls.
  std::recursive_mutex stateLock;
  using StateHold = std::lock_guard<std::recursive_mutex>;

  explicit CLWOSS_ImgStreamRenderer_Super(int32_t playerType);
  virtual ~CLWOSS_ImgStreamRenderer_Super() = default;
  CLWOSS_ImgStreamRenderer_Super(const CLWOSS_ImgStreamRenderer_Super&) = delete;
  CLWOSS_ImgStreamRenderer_Super& operator=(const CLWOSS_ImgStreamRenderer_Super&) = delete;

  virtual void Reset();
  // path: wide text, or the image-sequence player's sequence description. 1 opened; 0 or -1
  // with err. The base checks its arguments only (9 when all are given, else 13) and returns 0.
  virtual int Open(const void* path, lwos::HINSTANCE instance, CLWAgent* owner,
                   CLWDataSet* targetDataSet, int32_t item, lw::SLWCoreRuntime* coreObject,
                   const lw::SLWPlayParams* params, int* err);
  virtual void Close();
  virtual void CloseMedia() {}
  virtual int Play() { return 0; }
  virtual int Stop() { return 0; }
  virtual int Pause() { return 0; }
  virtual double GetPosition() { return position; }
  virtual int SetPosition(double, bool) { return 0; }
  virtual double GetVolume() { return playParams.currAudioLevel; }
  virtual int SetVolume(double) { return 0; }
  virtual double GetBalance() { return playParams.balance; }
  virtual int SetBalance(double) { return 0; }
  virtual int SetAudioTrack(int32_t) { return 0; }
  virtual int32_t GetVideoTrackCount() { return 0; }
  virtual int32_t GetAudioTrackCount() { return 0; }
  virtual int32_t GetTextTrackCount() { return 0; }
  // The size of the published frames and the index of the last one, as the publishing thread
  // left them (a player that publishes on its own thread reads them under its frame lock).
  virtual void ReadFrameState(int32_t* width, int32_t* height, int64_t* index) {
    StateHold hold(stateLock);
    *width = frameDesc.Width;
    *height = frameDesc.Height;
    *index = frameIndex;
  }

  // What every Play does before it starts: the previous tick (and the start of the start-up
  // latency) now, the decode time cleared while the first frame is pending, and the cache
  // request keyed by the agent.
  void BeginPlay();
  // The timing of a video from its frame time and duration (100 ns): rate, rounded rate (half
  // up), frame count and the times in seconds.
  void SetVideoTiming(double frameTimeValue, int64_t durationUnits);

  // --- steps of a frame's publication, on the player's thread -----------------------------
  // The position-set flag keeps the index once; otherwise it grows by one below the count.
  void AdvanceFrameIndex();
  // The holds of the target are taken with timeout (ms).
  // Into the content cache under a shared hold: the request's result word (0 done), 18 when the
  // hold was refused.
  int PublishToCache(const lw::SLWImageDesc* desc, void* pixels, int64_t arrival, uint32_t timeout);
  // Into the own data set by exchanging plane 0 with frame's (the data set's image re-created
  // when its layout differs). 0 done, else the exit code: 18 the hold was refused, 75 the data
  // set holds no image, 40 the image could not be re-created.
  int PublishByExchange(lw::SLWImage* frame, uint32_t timeout);
  // Into the own data set by converting bytes (laid out as source says) into plane 0 of the data
  // set's image, which is re-created as the frame descriptor when its layout differs. The exit
  // codes of PublishByExchange.
  int PublishByConversion(const lw::SLWImageDesc* source, const void* bytes, uint32_t timeout);
  // After a published frame: the first frame's start-up latency, the pending changes, and
  // (with refresh) message 72 when the frame index is a multiple of the rounded rate.
  void AfterPublish(bool refresh = true);
  // Posts a message with the player's time-out; nothing without an agent.
  void PostToAgent(int32_t code, intptr_t parameter);
};

// The exit code of a publication whose hold on the target was refused: a reader held the
// data set for longer than the player may wait, and the frame is dropped.
inline constexpr int kPublishHoldRefused = 18;

// The index of the frame at a relative position: exact (a count of frames) rounded down, plus
// one when its fraction is at least 1e-7.
int64_t FrameIndexOf(double exact);

// A player's path argument (wide text of at most 260 units, null-terminated when shorter); empty
// for none.
std::u16string_view PlayerPathOf(const void* path);

// The frame count of a video: floor(duration / frame time) + 1, one more when the quotient's
// fraction is at least 1e-7 (10 s at 25 frames per second: 251). 0 for a frame time not above 0.
int64_t VideoFrameCount(double durationValue, double frameTimeValue);
// State flags of a state: the status bits or-ed with 4 (stopped), 5 (paused), 3 (playing), else 0.
int32_t PlayerStateFlags(const CLWOSS_ImgStreamRenderer_Super* player);
// Volume and level into [0, 1], balance into [-1, 1], the audio track to -1 without tracks, else
// at most the last one.
void ClampPlayParams(lw::SLWPlayParams* params, int32_t audioTrackCount);

// The media-control header of a newly opened item. 1; 0 without record or player.
int FillMediaCtrl(lw::SLWImgMediaCtrl* record, CLWOSS_ImgStreamRenderer_Super* player);
// State, flags, index, position, volume and balance when the record names the player's item
// (else 0). 1.
int RefreshMediaCtrl(CLWOSS_ImgStreamRenderer_Super* player, lw::SLWImgMediaCtrl* record);
// An item's play parameters (clamped in the item) into the player. 0 for a closed player, 1.
int ApplyPlayParams(lw::SLWPlayParams* params, CLWOSS_ImgStreamRenderer_Super* player);
// The pending volume and audio track applied; 1 when nothing remains pending.
int ApplyPendingChanges(CLWOSS_ImgStreamRenderer_Super* player);
// Silences the player but keeps the stored volume (Stop and Pause).
void MuteKeepVolume(CLWOSS_ImgStreamRenderer_Super* player);

}  // namespace LWRunTimeEnvironement

/*
 * Moves finished frames of a stream, one at a time, into a target data set and keeps volume, audio
 * track and timing in step with them. A concrete player calls BeginPlay, then for each frame
 * AdvanceFrameIndex, one of the three publishing methods and, after a result of 0, AfterPublish.
 * Changed play parameters travel as marks in pendingChanges: ApplyPlayParams stores and marks
 * them, ApplyPendingChanges clears a mark once the player accepts the value, and AfterPublish
 * tries again with each published frame. The media-control functions read the player's state back
 * into a record for the loader.
 */
#include "core/input/stream_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/agents/agent.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "platform/os/clock.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr double kEpsilon = 1e-7;
constexpr int kExitLockRefused = kPublishHoldRefused;
constexpr int kExitNoImage = 75;
constexpr int kExitImageFailed = 40;
constexpr uint32_t kTrackChangeSettle = 2000;  // ms

// TmPerBm is not compared, so a new frame time alone re-creates no image; the publishing methods
// copy it separately.
bool LayoutDiffers(const lw::SLWImageDesc& a, const lw::SLWImageDesc& b) {
  return a.Width != b.Width || a.Height != b.Height || a.tImage != b.tImage ||
         a.tOrientate != b.tOrientate;
}

}  // namespace

CLWOSS_ImgStreamRenderer_Super::CLWOSS_ImgStreamRenderer_Super(int32_t playerType)
    : tPlayer(playerType) {
  CLWOSS_ImgStreamRenderer_Super::Reset();
}

// Pointers are dropped here, not freed. tPlayer and the state lock are left alone, so the same
// object can be opened again.
void CLWOSS_ImgStreamRenderer_Super::Reset() {
  state = kPlayerClosed;
  core = nullptr;
  target = nullptr;
  agent = nullptr;
  lw::SLWImageDesc::Reset(&frameDesc);
  cacheRequest.Init();
  firstFramePending = false;
  targetIsCache = false;
  stopwatch.Start();
  previousTick = 0;
  startupLatency = 0;
  decodeTime = 0;
  messageTimeout = 0xFFFFFFFFu;
  frameCount = 0;
  duration = 0;
  durationValue = durationSeconds = framesPerSecond = frameTime = frameTimeSeconds = 0.0;
  framesPerSecondRounded = 0;
  pendingChanges = 0;
  playParams = lw::SLWPlayParams{};
  position = 0.0;
  frameIndex = 0;
  positionSet = false;
  statusBits = 0;
  itemId = -1;
  playTick = 0;
}

int CLWOSS_ImgStreamRenderer_Super::Open(const void* path, lwos::HINSTANCE instance,
                                         CLWAgent* owner, CLWDataSet* targetDataSet, int32_t,
                                         lw::SLWCoreRuntime* coreObject, const lw::SLWPlayParams*,
                                         int* err) {
  const bool complete = path != nullptr && instance != nullptr && owner != nullptr &&
                        targetDataSet != nullptr && coreObject != nullptr;
  if (err != nullptr) *err = complete ? 9 : 13;
  return 0;
}

// CloseMedia comes first because it needs the state that Reset forgets.
void CLWOSS_ImgStreamRenderer_Super::Close() {
  CloseMedia();
  Reset();
}

void CLWOSS_ImgStreamRenderer_Super::AdvanceFrameIndex() {
  // After a seek the index already names the next frame, so that frame must not count it up again.
  if (positionSet) {
    positionSet = false;
  } else if (frameIndex < frameCount) {
    ++frameIndex;
  }
}

int CLWOSS_ImgStreamRenderer_Super::PublishToCache(const lw::SLWImageDesc* desc, void* pixels,
                                                   int64_t arrival, uint32_t timeout) {
  SLWDataSetHold hold;
  if (hold.Lock(target, false, agent, timeout) != 1) return kExitLockRefused;
  cacheRequest.tOp = lw::kCacheWriteImage;
  cacheRequest.tTransfer = lw::kTransferCopy;
  cacheRequest.pDesc = const_cast<lw::SLWImageDesc*>(desc);
  cacheRequest.pImage = pixels;
  cacheRequest.tmStamp = static_cast<uint64_t>(arrival);
  cacheRequest.tmTick = previousTick;
  cacheRequest.tmDuration = static_cast<uint64_t>(decodeTime);
  const int written = target->WriteCacheChannel(agent, &cacheRequest);
  // The write can fail through its result or through the request's error word. When only the
  // result fails, err is 0, which callers read as done, so the general code is returned instead.
  if (written != 1 || cacheRequest.err != 0) {
    hold.Unlock(false);
    return cacheRequest.err != 0 ? cacheRequest.err : lw::kErrCacheWriteFailed;
  }
  hold.Unlock(true);
  // tmTick went in as the previous tick and is read back only after a good write, so a failed
  // frame does not move the tick.
  previousTick = cacheRequest.tmTick;
  return 0;
}

// No pixels are copied. After 0, plane 0 of frame is the buffer the data set held before, and the
// caller has to recycle it; after another result frame still has its own buffer.
int CLWOSS_ImgStreamRenderer_Super::PublishByExchange(lw::SLWImage* frame, uint32_t timeout) {
  SLWDataSetHold hold;
  if (hold.Lock(target, true, agent, timeout) != 1) return kExitLockRefused;
  lw::SLWImage* image = nullptr;
  if (target->ReadLocked(agent, kChannelImageAddress, &image) != 1 || image == nullptr) {
    return kExitNoImage;
  }
  lw::SLWImageBuffer* source = lw::SLWImage::GetPlane(frame, 0);
  if (source == nullptr) return kExitImageFailed;
  // An image of the right layout but without a plane is re-created too. Both sides then share one
  // layout, so the buffer that comes back fits the caller's next frame.
  if (LayoutDiffers(image->desc, frame->desc) || lw::SLWImage::GetPlane(image, 0) == nullptr) {
    lw::SLWImageDesc desc = frame->desc;
    desc.tDesired = 1;
    if (lw::SLWImage::Create(image, &desc, 0) != 1 || lw::SLWImage::GetPlane(image, 0) == nullptr) {
      return kExitImageFailed;
    }
  }
  previousTick = lw::StampImageBuffer(previousTick, source);
  std::swap(image->planes.data[0], frame->planes.data[0]);
  image->desc.TmPerBm = frame->desc.TmPerBm;
  hold.Unlock(true);
  return 0;
}

// Unlike the exchange, this leaves bytes with the caller. The layout in source may differ from
// frameDesc, which sets the layout of the data set's image.
int CLWOSS_ImgStreamRenderer_Super::PublishByConversion(const lw::SLWImageDesc* source,
                                                        const void* bytes, uint32_t timeout) {
  SLWDataSetHold hold;
  if (hold.Lock(target, true, agent, timeout) != 1) return kExitLockRefused;
  lw::SLWImage* image = nullptr;
  if (target->ReadLocked(agent, kChannelImageAddress, &image) != 1 || image == nullptr) {
    return kExitNoImage;
  }
  if (LayoutDiffers(image->desc, frameDesc) || lw::SLWImage::GetPlane(image, 0) == nullptr) {
    lw::SLWImageDesc desc = frameDesc;
    desc.tDesired = 1;
    if (lw::SLWImage::Create(image, &desc, 0) != 1 || lw::SLWImage::GetPlane(image, 0) == nullptr) {
      return kExitImageFailed;
    }
  }
  // Fetched after the layout check because Create may have changed the plane.
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, 0);
  if (lw::ConvertImage(&image->desc, plane, bytes, source) != 1) return kExitImageFailed;
  previousTick = lw::StampImageBuffer(previousTick, plane);
  image->desc.TmPerBm = source->TmPerBm;
  hold.Unlock(true);
  return 0;
}

void CLWOSS_ImgStreamRenderer_Super::BeginPlay() {
  previousTick = lwos::GetTickCount();
  playTick = previousTick;
  if (firstFramePending) decodeTime = 0;
  if (targetIsCache && agent != nullptr) {
    cacheRequest.idSource = agent->entityId;
    cacheRequest.iSource = 0;
  }
}

void CLWOSS_ImgStreamRenderer_Super::AfterPublish(bool refresh) {
  if (firstFramePending) {
    firstFramePending = false;
    // The larger value is kept, so a player can preset a floor: after a preset of 1000, a first
    // frame at 300 ms leaves 1000 and one at 1400 ms gives 1400.
    startupLatency =
        std::max<int32_t>(startupLatency, static_cast<int32_t>(lwos::GetTickCount() - playTick));
  }
  ApplyPendingChanges(this);
  // A rate of 0 would divide by zero below. At 25 frames per second the message goes out at
  // indexes 25, 50, 75 and so on.
  const int64_t rate = framesPerSecondRounded > 0 ? framesPerSecondRounded : 1;
  if (refresh && frameIndex % rate == 0) PostToAgent(kMsgFrameRefresh, 0);
}

void CLWOSS_ImgStreamRenderer_Super::PostToAgent(int32_t code, intptr_t parameter) {
  if (agent == nullptr) return;
  int error = 0;
  CLWAgent::PostMessage(agent, code, parameter, &error, messageTimeout);
}

// A frame time of 333666 gives a rate of about 29.97 and a rounded rate of 30. A frame time of 0
// gives rate 0 and count 0 instead of a division by zero.
void CLWOSS_ImgStreamRenderer_Super::SetVideoTiming(double frameTimeValue, int64_t durationUnits) {
  frameTime = frameTimeValue;
  framesPerSecond = frameTime > 0.0 ? 1e7 / frameTime : 0.0;
  duration = durationUnits;
  durationValue = static_cast<double>(durationUnits);
  frameCount = VideoFrameCount(durationValue, frameTime);
  durationSeconds = durationValue / 1e7;
  framesPerSecondRounded = static_cast<int64_t>(std::floor(framesPerSecond + 0.5));
  frameTimeSeconds = frameTime / 1e7;
}

// The view points into the caller's text, which has to outlive it.
std::u16string_view PlayerPathOf(const void* path) {
  const auto* wide = static_cast<const char16_t*>(path);
  size_t length = 0;
  while (wide != nullptr && length < 260 && wide[length] != 0) ++length;
  return std::u16string_view(wide, length);
}

// Rounds up, except for rounding noise: 62.5 gives 63, but 62.00000001 gives 62.
int64_t FrameIndexOf(double exact) {
  const double whole = std::floor(exact);
  return static_cast<int64_t>(whole) + (exact - whole >= kEpsilon ? 1 : 0);
}

int64_t VideoFrameCount(double durationValue, double frameTimeValue) {
  if (!(frameTimeValue > 0.0)) return 0;
  const double quotient = durationValue / frameTimeValue;
  const double whole = std::floor(quotient);
  // The extra one counts the frame at time 0. For the same quotient the count is one more than
  // FrameIndexOf, so position 1 has the index count - 1, for example 250 of 251.
  int64_t count = static_cast<int64_t>(whole) + 1;
  if (quotient - whole >= kEpsilon) ++count;
  return count;
}

// The has-video and has-audio bits lie above the state codes, so both can be read back: a paused
// player with video and audio gives 0x18 | 5 = 0x1d.
int32_t PlayerStateFlags(const CLWOSS_ImgStreamRenderer_Super* player) {
  const auto bits = static_cast<int32_t>(player->statusBits);
  switch (player->state) {
    case kPlayerStopped:
      return bits | 4;
    case kPlayerPaused:
      return bits | 5;
    case kPlayerPlaying:
      return bits | 3;
    default:
      return 0;
  }
}

void ClampPlayParams(lw::SLWPlayParams* params, int32_t audioTrackCount) {
  params->currAudioLevel = std::clamp(params->currAudioLevel, 0.0, 1.0);
  params->effectiveAudioLevel = std::clamp(params->effectiveAudioLevel, 0.0, 1.0);
  params->balance = std::clamp(params->balance, -1.0, 1.0);
  if (audioTrackCount <= 0) {
    params->iCurrAudioStream = -1;
  } else {
    // A negative index passes through when there are tracks; MarkChangedPlayParams then takes it
    // as no request.
    params->iCurrAudioStream = std::min(params->iCurrAudioStream, audioTrackCount - 1);
  }
}

namespace {

void FillPlayerValues(lw::SLWImgMediaCtrlHeader* header, CLWOSS_ImgStreamRenderer_Super* player) {
  int32_t width = 0, height = 0;
  int64_t index = 0;
  // This must stay outside the state lock. A publishing thread may hold its frame lock while it
  // takes the state lock, as the VLC player does, and the opposite order here could make the two
  // wait for each other.
  player->ReadFrameState(&width, &height, &index);
  // The position may ask the media framework, which is never asked under the state lock.
  const double position = player->GetPosition();
  CLWOSS_ImgStreamRenderer_Super::StateHold hold(player->stateLock);
  header->stateA = player->state;
  header->stateB = PlayerStateFlags(player);
  header->values[2] = index > 0 ? static_cast<double>(index) : 0.0;
  header->values[3] = position;
  header->values[4] = player->GetVolume();
  header->values[5] = player->GetBalance();
}

}  // namespace

int FillMediaCtrl(lw::SLWImgMediaCtrl* record, CLWOSS_ImgStreamRenderer_Super* player) {
  if (record == nullptr || player == nullptr) return 0;
  lw::SLWImgMediaCtrlHeader& header = record->header;
  const bool sequence = player->tPlayer == kPlayerImageSequence;
  header.kind = 1;
  header.subKind = sequence ? 6 : 2;
  std::snprintf(header.label, sizeof header.label, "%s", sequence ? "image sequence" : "video");
  header.reserved1 = header.reserved2 = 0;
  int32_t width = 0, height = 0;
  int64_t index = 0;
  player->ReadFrameState(&width, &height, &index);
  header.width = std::max(width, 0);
  header.height = std::max(height, 0);
  header.values[0] = player->framesPerSecond;
  header.values[1] = static_cast<double>(player->frameCount);
  FillPlayerValues(&header, player);
  header.itemId = player->itemId;
  return 1;
}

int RefreshMediaCtrl(CLWOSS_ImgStreamRenderer_Super* player, lw::SLWImgMediaCtrl* record) {
  if (record == nullptr || player == nullptr || record->header.itemId != player->itemId) return 0;
  FillPlayerValues(&record->header, player);
  return 1;
}

int ApplyPendingChanges(CLWOSS_ImgStreamRenderer_Super* player) {
  if (player == nullptr) return 0;
  CLWOSS_ImgStreamRenderer_Super::StateHold hold(player->stateLock);
  if ((player->pendingChanges & kPendingVolume) != 0 &&
      player->SetVolume(player->playParams.currAudioLevel) == 1) {
    player->pendingChanges &= ~kPendingVolume;
  }
  if ((player->pendingChanges & kPendingAudioTrack) != 0 &&
      player->SetAudioTrack(player->playParams.iCurrAudioStream) == 1) {
    player->pendingChanges &= ~kPendingAudioTrack;
  }
  return player->pendingChanges.load() == 0 ? 1 : 0;
}

void MuteKeepVolume(CLWOSS_ImgStreamRenderer_Super* player) {
  if (player == nullptr) return;
  CLWOSS_ImgStreamRenderer_Super::StateHold hold(player->stateLock);
  // SetVolume may store the 0 as the current level and mark the volume pending, as the VLC
  // player's does. Both are undone, or the next Play would bring back silence instead of the old
  // volume.
  const double kept = player->playParams.currAudioLevel;
  player->SetVolume(0.0);
  player->playParams.currAudioLevel = kept;
  player->pendingChanges &= ~kPendingVolume;
}

namespace {

// The item's values that differ from the player's, stored and marked pending: the marks.
uint32_t MarkChangedPlayParams(const lw::SLWPlayParams& wanted,
                               CLWOSS_ImgStreamRenderer_Super* player) {
  CLWOSS_ImgStreamRenderer_Super::StateHold hold(player->stateLock);
  lw::SLWPlayParams& stored = player->playParams;
  uint32_t marked = 0;
  // The value is stored before the player has accepted it, so applying the same item again marks
  // nothing; the pending mark alone keeps a retry alive.
  if (std::fabs(wanted.currAudioLevel - stored.currAudioLevel) > kEpsilon) {
    stored.currAudioLevel = wanted.currAudioLevel;
    marked |= kPendingVolume;
  }
  // The effective level has no setter of its own and reaches the player through SetVolume, hence
  // the shared mark.
  if (std::fabs(wanted.effectiveAudioLevel - stored.effectiveAudioLevel) > kEpsilon) {
    stored.effectiveAudioLevel = wanted.effectiveAudioLevel;
    marked |= kPendingVolume;
  }
  if (wanted.iCurrAudioStream >= 0 && wanted.iCurrAudioStream != stored.iCurrAudioStream) {
    stored.iCurrAudioStream = wanted.iCurrAudioStream;
    marked |= kPendingAudioTrack;
  }
  player->pendingChanges |= marked;
  return marked;
}

}  // namespace

int ApplyPlayParams(lw::SLWPlayParams* params, CLWOSS_ImgStreamRenderer_Super* player) {
  if (player == nullptr || params == nullptr || player->state < kPlayerStopped) return 0;
  ClampPlayParams(params, player->GetAudioTrackCount());
  const uint32_t marked = MarkChangedPlayParams(*params, player);
  if (marked == 0) return 1;
  const bool running = player->state == kPlayerPaused || player->state == kPlayerPlaying;
  if (player->tPlayer == kPlayerDirectShow && (marked & kPendingAudioTrack) != 0 && running) {
    // The DirectShow player takes another audio stream only from a stopped graph; Play applies
    // the pending track.
    const bool wasPlaying = player->state == kPlayerPlaying;
    player->Stop();
    // Blocks the calling thread for two seconds. A player that was paused is not started again and
    // stays stopped.
    lwos::Sleep(kTrackChangeSettle);
    if (wasPlaying) player->Play();
    return 1;
  }
  ApplyPendingChanges(player);
  return 1;
}

}  // namespace LWRunTimeEnvironement

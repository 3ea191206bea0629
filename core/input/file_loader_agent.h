#pragma once
// The file loader agent CLWIA_FileLoader ("IA_FILE_LOADER_<n>"): plays a presenter's playlist,
// one item at a time, into its own image data set or the content cache. It reads the playlist
// from the presenter's files data set (channel 198: the playlist context) and the playlist's
// commands from a media-control data set, and reports the item being played back into both.
// Still images it shows itself; image sequences (and videos, once their players exist) it hands
// to a stream player whose thread publishes the frames.
//
// Everything here runs on the agent's thread; the player's frames arrive on the player's thread
// under the target data set's lock. The loader never holds two data-set locks at a time.
#include <cstdint>
#include <memory>

#include "core/agents/agent_kinds.h"
#include "core/agents/interface_agent_params.h"
#include "core/imaging/images/image.h"
#include "core/input/input_agent_states.h"
#include "core/input/stream_player.h"
#include "core/runtime/frame/frame_clock.h"
#include "core/runtime/playlist/playlist_items.h"

namespace LWRunTimeEnvironement {

inline constexpr int32_t kMsgRetryMediaCtrl = 65;
inline constexpr int32_t kMsgRetryPlaylistState = 68;
inline constexpr int32_t kPlaylistOptionRun = 2;
inline constexpr int32_t kPlaylistOptionMute = 4;

// The playlist state written back into the presenter's context.
struct SLWPlaylistWriteBack {
  uint32_t fMask = 0;  // 1 current item, 2 options, 4 display time, 8 master level
  int32_t SelectID = -1;
  uint32_t fExtAttrib = 0;
  int32_t bInfiniteTmPerImgDefault = 0;
  int64_t tmPerImgDefault = 0;
  int32_t globalAudioLevel = 10000;
};

class CLWIA_FileLoader : public CLWActiveAgent {
 public:
  int32_t defaultIdleInterval = -1;
  lwos::HINSTANCE hInstance = nullptr;
  SLWFileLoaderState loader;  // links, content cache, the current and previous media records
  SLWPlaylistItemList playlist;
  bool bRunning = false;
  CLWOSS_ImgStreamRenderer_Super* player = nullptr;
  lw::SLWImage defaultImage;
  lw::SLWImage idleImage;
  lw::SLWImage loadedImage;
  bool bMediaCtrlWritePending = false;
  // A lock attempt on a link that failed because the presenter held the data set: a
  // notification the presenter gave meanwhile found the link busy and was not taken, so the
  // retry looks at what the presenter wrote.
  bool bCommandMayBeMissed = false;
  bool bPlaylistMayBeMissed = false;
  const void* lastPlaylistDocument = nullptr;  // the playlist document last applied
  SLWPlaylistWriteBack writeBack;
  lw::SLWCaptureFormatParam cacheRequest;
  lw::SLWStopwatch stopwatch;
  uint32_t lastTick = 0;
  int64_t decodeTime = 0;
  int32_t playlistNumber = -1;  // PL of the notification
  bool bNotify = false;

  CLWIA_FileLoader();
  ~CLWIA_FileLoader() override;

  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int OnCreate(CLWParam* param) override;
  int OnStart(int* error) override;
  int OnDeactivate(int* error) override;
  int OnActivate(int* error) override;
  int OnBeforeDetach(CLWAgent* agent) override;
  int OnLinkedAgentEnded(CLWAgent* agent) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  // Keeps the player in *slot when it has that type, else closes and deletes it and makes one of
  // the type: only the image-sequence player (3) exists; types 1 and 2 make none (their items
  // are passed over), 0 only deletes, above 3 refused (0). Whether a player exists afterwards.
  static int SelectPlayer(CLWOSS_ImgStreamRenderer_Super** slot, int32_t type);

  // --- the own publication and the data-set exchange (file_loader_agent.cpp) ----------------
  // One image into the target; without pixels the default image. 1 with error 0, else 0.
  int ShowImage(const lw::SLWImage* image, const void* pixels, int* error);
  int ShowImage(const lw::SLWImage* image, int* error) {
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, 0);
    return ShowImage(image, plane != nullptr ? plane->data : nullptr, error);
  }
  // Reads the playlist context (force: the loader's start, a whole rebuild that also takes the
  // context's options and its run option). 1, else 0 with the error.
  int ReadPlaylistControl(bool force, int* error);
  int WritePlaylistState(bool forWrite);
  int WriteMediaCtrl();
  int ReadMediaCtrlCommand(int* error);

  // --- playing (file_loader_playlist.cpp) ---------------------------------------------------
  int Step(int32_t itemId, int* error);
  int EndOfItem(intptr_t parameter, int* error);
  int ExecuteMediaCommand(const lw::SLWCameraCtrlParam& command, int* error);
  void SendPlaylistNotify();

  lw::SLWImgMediaCtrl& MediaCtrl() { return loader.mediaCtrl[0]; }
  int32_t CurrentItem() const { return playlist.state.SelectID; }
  lw::SLWCameraCtrlParam& Command() { return loader.cameraCtrl; }

 private:
  CLWDataSet* Target() const;
  void TakeOptions(const lw::SLWPlaylistState& state);
  int CreateImages(int* error);
  void DeletePlayer();
  void ForgetState();
  int RegisterWithCache();
  void UnregisterFromCache();
  int PublishToCache(const lw::SLWImage* image, const void* pixels, int* error);
  int PublishToOwn(const lw::SLWImage* image, const void* pixels, int* error);
  // Playing helpers (file_loader_playlist.cpp).
  double ItemLevel(const CLWOSS_PlayListItem_Super* item) const;
  int64_t DisplayTime(const CLWOSS_PlayListItem_Super* item) const;
  bool PlayerPlays(int32_t itemId) const { return player != nullptr && player->itemId == itemId; }
  bool TryItem(CLWOSS_PlayListItem_Super* item, int* error);
  bool ShowStill(CLWOSS_PlayListItem_MediaFile* item, int* error);
  bool OpenPlayer(CLWOSS_PlayListItem_Super* item, int32_t type, const void* path,
                  const lw::SLWPlayParams* params, int* error);
  void ShowControlRecord(int32_t subKind, int32_t width, int32_t height, int32_t itemId,
                         bool pause);
  void StopPlaying();
  int ShowDefault(int* error);
  void ApplyItemParams(CLWOSS_PlayListItem_Super* item);
};

// Gives the factory the loader's constructor. 1, or the factory's refusal.
int RegisterFileLoaderAgent(int* error);

// Applies the playlist context to the loader's item list (SyncFromContext; force: a full
// rebuild). A selection makes the playlist run. -1 when the sync failed, else its result; the
// single changes in *changed.
int ApplyPlaylistControl(SLWPlaylistItemList* state, int32_t* changed,
                         const lw::SLWPlaylistContext* block, int32_t force, bool* running);

}  // namespace LWRunTimeEnvironement

#pragma once
// The working state of the desktop grabber and the file loader, and the file loader's playback
// entries. Each agent runs its state's Init from its constructor and from its release hook (the
// file loader also from its halt hook), so that a released agent starts over like a new one.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/subscription_link.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/capture/camera_ctrl_param.h"
#include "core/runtime/capture/img_media_ctrl.h"
#include "core/runtime/playlist/content_load_request.h"
#include "core/runtime/records/option_records.h"

namespace LWRunTimeEnvironement {

struct SLWDesktopGrabState {
  int32_t bGrabActive;
  SLWInitialView view;
  int64_t timeWords[4];
  int32_t indices[3];  // -1 none
  int32_t iFlag;
  int32_t furtherIndices[2];  // -1 none
  int32_t bUseContentCache;
  lw::SLWContentCacheParam contentCache;

  SLWDesktopGrabState() { Init(); }
  // Grab active, view cleared with display index -1, times 0, indices -1, flag 1, the content
  // cache unused and its block copied from the process-wide options.
  void Init();
};

struct SLWFileLoaderState {
  static constexpr int kClearedWordCount = 6;
  static constexpr int kMediaCtrlCount = 2;

  int32_t idContentSet;  // -1 none
  CLWInterOb* pOwnLink;
  CLWInterOb* pControlLink;
  CLWInterOb* pMediaControlLink;
  CLWDataSet* pContentCache;
  int32_t iCurrentItem;  // -1 none
  // What the loader tells the presenter about the current and the next item.
  lw::SLWImgMediaCtrl mediaCtrl[kMediaCtrlCount];
  lw::SLWCameraCtrlParam cameraCtrl;  // the last command for the medium
  int32_t stepBlock[4];               // the first two -1
  int32_t bUseContentCache;
  lw::SLWContentCacheParam contentCache;
  int32_t clearedWords[kClearedWordCount];
  int32_t iLastIndex;  // -1 none
  lw::SLWContentLoadRequest loadRequest;
  int32_t iLoadWord;

  SLWFileLoaderState() { Init(); }
  // Ids and indices -1, links cleared, both media controls cleared (their storage kept), the
  // command in its empty form, the content cache unused with its block copied from the
  // process-wide options, the load request reset.
  void Init();
};

// One entry of the file loader's playback table (16 bytes).
struct SLWPlaybackEntry {
  int32_t iIndex;
  int32_t iWord;
  double factor;
};
static_assert(sizeof(SLWPlaybackEntry) == 16);

void InitPlaybackEntry(SLWPlaybackEntry& entry);

using SLWPlaybackEntryArray =
    lw::SLWArray<SLWPlaybackEntry, lw::ElementsInitializedBy<SLWPlaybackEntry, InitPlaybackEntry>>;

inline constexpr int32_t kPlaybackEntryCount = 5;

// Sets the table to exactly five entries (room for five, no more), each index -1 and factor 1.0.
// 1; 0 without a table.
int PreparePlaybackEntries(SLWPlaybackEntryArray* entries);

}  // namespace LWRunTimeEnvironement

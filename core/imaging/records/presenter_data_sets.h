#pragma once
// The presenter's data sets:
//   CLWDS_PresenterInOut (the presenter's name): its outputs and devices, render and start
//     parameters, a command pair, the data set whose content its correction agents show, its
//     items and the display correction;
//   CLWDS_PresenterFiles ("<presenter>_FILES"): its playlist and the file-browse control data.
//     Every write is the presenter's own; other agents only read.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/display_correction.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/playlist/playlist_context.h"
#include "core/runtime/records/correction_records.h"
#include "core/runtime/records/resource_param.h"
#include "core/runtime/records/session_entries.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelStartParams = 23;
inline constexpr LWDataSetChannel kChannelContentSource = 126;
inline constexpr LWDataSetChannel kChannelPresenterItems = 155;
inline constexpr LWDataSetChannel kChannelFileBrowse = 80;
inline constexpr LWDataSetChannel kChannelPlaylistAddress = 198;
inline constexpr LWDataSetChannel kChannelPlaylistClose = 199;

// One layer of a composition of several sources (264 bytes); a new one has its first word -1.
// Its first words are laid out as the content cache's source record, which composes the layers
// in their order: the input agent and its source index name the cache entry, the layer mode is
// the arrangement of the layer beside the ones before it, and a given source rectangle is the
// crop margins.
struct SLWPresenterLayer {
  int32_t id = -1;           // the input agent
  int32_t iSource = 0;       // its source index in the content cache
  uint32_t fLayerMode = 0;   // arrangement bits of the content cache (kArrange...)
  uint32_t fFlags = 0;       // bit 0: the source rectangle is given
  int32_t rect[4] = {};      // left, top, right and bottom margins in pixels
  int32_t zOrder = 0;
  uint8_t reserved[228] = {};
};
static_assert(sizeof(SLWPresenterLayer) == 264);
inline constexpr uint32_t kLayerRectGiven = 0x1;
// The items of the presenter's data set are its layers.
using SLWPresenterItem = SLWPresenterLayer;

using SessionOutputArray = lw::SLWArray<lw::SLWSessionOutputEntry>;
using SessionDeviceArray = lw::SLWArray<lw::SLWSessionDeviceEntry>;
using PresenterItemArray = lw::SLWArray<SLWPresenterItem>;

class CLWDS_PresenterInOut : public CLWDataSet {
 public:
  int32_t fStatus = 0;
  SessionOutputArray outputs;
  SessionDeviceArray devices;
  lw::SLWCorrectionRenderParam renderParam;
  lw::SLWResourceParam startParams;
  SLWCommandPair command;
  int32_t contentSource = -1;  // entity id of the data set whose content is shown, -1 none
  PresenterItemArray items;
  lw::SLWDisplayCorrection correction;

  CLWDS_PresenterInOut();

  // Arrays emptied; render parameters, start parameters and display correction reset; status 0,
  // content source -1.
  int OnHalt(uint32_t timeout) override;
  // Everything back to its defaults, the arrays freed.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  // Outputs, devices, render parameters, status, content source and items are the owner's (0
  // for others); command pair, start parameters and display correction any agent's. The arrays
  // answer 1 even when their copy fails: the caller sees it in the element count.
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

class CLWDS_PresenterFiles : public CLWDataSet {
 public:
  int32_t fStatus = 0;
  lw::SLWPlaylistContext playlist;
  lw::SLWUMA_GUICtrlData fileBrowse;

  CLWDS_PresenterFiles() { type = kDataSetTypePresenterFiles; }
  ~CLWDS_PresenterFiles() override { fileBrowse.Free(); }

  // Opens the playlist with a new, empty document; succeeds whatever that gives.
  int OnCreate(CLWParam* param) override;
  // Status 0, playlist closed, control data freed (a halted presenter opens a new playlist
  // when it is created again).
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  // Other agents than the owner are refused (0) on every channel the class serves.
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

}  // namespace LWRunTimeEnvironement

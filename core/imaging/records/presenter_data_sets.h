#pragma once
// The presenter's files data set CLWDS_PresenterFiles ("<presenter>_FILES"): its playlist and
// the file-browse control data. Every write is the presenter's own; other agents only read.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/runtime/gui_ctrl_data.h"
#include "core/runtime/playlist_context.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelFileBrowse = 80;
inline constexpr LWDataSetChannel kChannelPlaylistAddress = 198;
inline constexpr LWDataSetChannel kChannelPlaylistClose = 199;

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

#pragma once
// Data sets that carry control state between agents rather than images:
//   CLWDS_ImgMediaCtrl ("%s_IMGCTRL" of a calibration or presentation scheduler): the
//     scheduler's media-control record and one input command;
//   CLWDS_ContentCache ("CURRENT_CONTENTCACHE", owned by the root scheduler): every agent's way
//     into the content-cache store;
//   CLWDS_ScriptHostBase (under the script host's name): the host's published progress and the
//     command record front ends send it.
#include <cstdint>
#include <memory>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/runtime/capture/camera_ctrl_param.h"
#include "core/runtime/capture/img_media_ctrl.h"
#include "core/runtime/records/capture_records.h"
#include "core/runtime/records/script_progress.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelScriptProgress = 200;
inline constexpr LWDataSetChannel kChannelScriptProgressAddress = 201;
inline constexpr LWDataSetChannel kChannelScriptCommand = 202;
inline constexpr LWDataSetChannel kChannelScriptCommandAddress = 203;

class CLWDS_ImgMediaCtrl : public CLWDataSet {
 public:
  lw::SLWImgMediaCtrl mediaCtrl;
  lw::SLWCameraCtrlParam cameraCtrl;

  CLWDS_ImgMediaCtrl() { type = kDataSetTypeImgMediaCtrl; }

  // Both clear the media-control record and reset the input command.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

// The content-cache store as the data set sees it. The store keeps its content until the data
// set is destroyed and guards itself: writers of channel 154 may bypass the data-set lock.
class LWContentCacheStore {
 public:
  virtual ~LWContentCacheStore() = default;
  // Runs the request's command for requester, leaving the error number in the request; the
  // channel result.
  virtual int Execute(lw::SLWContentCacheRequest* request, CLWAgent* requester) = 0;
  // Removes everything agent put into the store.
  virtual void RemoveAgentContent(CLWAgent* agent) = 0;
};

// Makes the store of every content-cache data set constructed from now on; the layer that
// builds the store installs it at start-up. Null: data sets without a store.
using ContentCacheStoreFactory = std::unique_ptr<LWContentCacheStore> (*)();
void SetContentCacheStoreFactory(ContentCacheStoreFactory factory);

// Error number a request gets when no store is installed.
inline constexpr int32_t kErrContentCacheNoStore = 8;

class CLWDS_ContentCache : public CLWDataSet {
 public:
  int32_t fStatus = 0;
  std::unique_ptr<LWContentCacheStore> store;

  CLWDS_ContentCache();

  // Both clear the status word only; the store keeps its content.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

 private:
  int RunRequest(lw::SLWContentCacheRequest* request, CLWAgent* requester);
};

class CLWDS_ScriptHostBase : public CLWDataSet {
 public:
  lw::SLWSWS_ScriptProgress progress;
  lw::SLWSWS_ScriptCommand command{};

  CLWDS_ScriptHostBase() { type = kDataSetTypeScriptHostBase; }

  // Resets the progress and clears the command.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  // Owner only (0 otherwise).
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

}  // namespace LWRunTimeEnvironement

#pragma once
// The desktop grabber CLWIA_ImgDesktopGrab ("IA_IMG_DESKGRAB_<n>"): turns a rectangle of the
// desktop, as a rule the whole area of one display, into a stream of 32-bit images with the
// cursor drawn in, one per capture period, published into its own image data set or into the
// content cache. It learns the display's rectangle from "MANAGE_RESOURCE", may claim the display
// there, and ends itself (exit code 7) when the display goes away.
//
// Everything runs on the agent's thread; the X connection is made, used and closed there.
#include <cstdint>

#include "core/agents/agent_kinds.h"
#include "core/agents/data_sets/resource_records.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/subscription_link.h"
#include "core/imaging/images/image.h"
#include "core/input/desktop_frame.h"
#include "core/runtime/frame/frame_clock.h"
#include "core/runtime/records/capture_records.h"

namespace LWRunTimeEnvironement {

inline constexpr int32_t kDesktopGrabType = 7;
inline constexpr int32_t kMsgCaptureRect = 27;
inline constexpr int32_t kDesktopGrabGone = 7;  // exit code when the display disappears
inline constexpr uint32_t kGrabWholeDisplay = 0x01;

class CLWIA_ImgDesktopGrab : public CLWActiveAgent {
 public:
  int32_t defaultIdleInterval = -1;
  int32_t capturePeriod = 20;
  SLWInitialView view;
  bool claimDisplay = false;
  bool useContentCache = false;
  int32_t rcDisplay[4] = {};
  int32_t rcCapture[4] = {};
  CLWInterOb* ownLink = nullptr;
  CLWDataSet* resources = nullptr;
  CLWInterOb* resourceLink = nullptr;
  CLWDataSet* contentCache = nullptr;
  lw::SLWDesktopFrame desktop;
  bool desktopOpen = false;
  lw::SLWImageDesc frameDesc;
  lw::SLWCaptureFormatParam cacheRequest;
  lw::SLWContentCacheParam contentCacheParams;
  lw::SLWStopwatch stopwatch;
  uint32_t previousTick = 0;
  bool firstFramePending = false;
  int32_t startupLatency = 0;
  int64_t decodeTime = 0;

  CLWIA_ImgDesktopGrab();
  ~CLWIA_ImgDesktopGrab() override;

  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int OnCreate(CLWParam* param) override;
  int OnStart(int* error) override;
  int OnDeactivate(int* error) override;
  int OnActivate(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  // One cycle: the frame grabbed and published. 1, -1 with the error.
  int GrabFrame(int* error);
  // The display's rectangle read again through the resources link (opened by its notification).
  int UpdateDisplayRect(int* error);

 private:
  // Reads the display's definition under a hold of "MANAGE_RESOURCE" (kind 0): 1, 0.
  int ReadDisplay(SLWOutputWindowDef* definition, bool locked);
  void SetCaptureRect();
  int PrepareOwnImage(int* error);
  int RegisterWithCache();
  int PublishToCache(int64_t start, int* error);
  int PublishToOwn(int* error);
  void FreeDesktop();
};

// Gives the factory the grabber's constructor. 1, or the factory's refusal.
int RegisterDesktopGrabAgent(int* error);

}  // namespace LWRunTimeEnvironement

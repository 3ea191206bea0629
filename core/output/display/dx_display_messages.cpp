// The agent messages of the display output: the message table, the device check with its
// recovery, the direct-render request, the content information record, the content time and the
// frame clock.
#include <cmath>
#include <cstring>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/resource_records.h"
#include "core/agents/resource_access.h"
#include "core/agents/runtime_services.h"
#include "core/api/startup/frontend_object.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/lent_device_scope.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/gl_device.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/output/render/render_texture_upload.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/events.h"
#include "core/runtime/display/display_window.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kMaxRecoveryRetries = 5;
constexpr int32_t kKindReducedJob = 13;

using lw::FailWith;

template <typename T>
T* Payload(intptr_t parameter) {
  auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
  return completion != nullptr ? static_cast<T*>(completion->payload) : nullptr;
}

}  // namespace

float ContentAspectOfGrid(const lw::SLWWarpGrid& grid) {
  const auto cols = static_cast<int32_t>(grid.qPtCols);
  const auto rows = static_cast<int32_t>(grid.qPtRows);
  if (grid.tPtTopo != lw::kGridTopoRegular || grid.points.Count() < 4 || cols < 2 || rows < 2 ||
      static_cast<int64_t>(cols) * rows > grid.points.Count()) {
    return 0.0f;
  }
  const auto at = [&](int32_t r, int32_t c) -> const lw::SLWVCPoint& {
    return grid.points[r * cols + c];
  };
  const auto length = [](const lw::SLWVCPoint& a, const lw::SLWVCPoint& b) {
    return std::hypot(static_cast<double>(a.Position.X) - b.Position.X,
                      static_cast<double>(a.Position.Y) - b.Position.Y);
  };
  // The mean length of a row from its first to its last point, and of a column likewise.
  double across = 0.0, down = 0.0;
  for (int32_t r = 0; r < rows; ++r) across += length(at(r, 0), at(r, cols - 1));
  for (int32_t c = 0; c < cols; ++c) down += length(at(0, c), at(rows - 1, c));
  across /= rows;
  down /= cols;
  if (!(down > 1e-7)) return 0.0f;
  return static_cast<float>(across / down);
}

lw::SLWDxRenderContext* CLWIA_DxDisplay::Context() {
  return device && device->Exists() ? device->RenderContext() : nullptr;
}

void CLWIA_DxDisplay::EndOnFailure() {
  if (exitCode == 7 || bEndRequested) return;
  bEndRequested = true;
  CLWAgent::AnnounceEnd(this, 7, true);
}

int CLWIA_DxDisplay::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                   intptr_t parameter) {
  // A lent device comes to this thread for the message and goes back to its host with the
  // answer (a direct render's draw among them).
  SLWLentDeviceScope lentDevice(this);
  if (error != nullptr) *error = 0;
  int32_t answer = 1;
  int handled = 1;
  switch (code) {
    case kAgentMsgClientRect: {
      auto* rect = Payload<int32_t>(parameter);
      if (rect != nullptr) {
        rect[0] = window.xClient;
        rect[1] = window.yClient;
        rect[2] = window.wClient;
        rect[3] = window.hClient;
      }
      break;
    }
    case kAgentMsgUciId:
    case kAgentMsgTimeSyncId: {
      CLWInterOb* link = code == kAgentMsgUciId ? pUciLink : pTimeSyncLink;
      const int32_t id =
          link != nullptr && link->pDataSet != nullptr ? link->pDataSet->entityId : -1;
      if (auto* out = Payload<int32_t>(parameter)) *out = id;
      answer = id >= 0 ? 1 : 0;
      break;
    }
    case kAgentMsgImageJob:
      answer = RunImageJob(Payload<lw::SLWMapRenderRequest>(parameter));
      break;
    case kAgentMsgDirectRender:
      answer = DirectRender(Payload<SLWUMA_GUIDirectRenderRequest>(parameter));
      break;
    case kAgentMsgContentInfo:
      answer = FillContentInfo(Payload<SLWDisplayContentInfo>(parameter));
      break;
    case kAgentMsgEndRequest:
      EndOnFailure();
      break;
    case AM_DATASET_CHANGED:
      handled = HandleDataSetChanged(newCycle, parameter);
      break;
    case AM_DATASET_CLOSED:
      handled = HandleDataSetClosed(error, parameter);
      break;
    case lw::kAgentMsgRender:
      TakeSourceContent();
      if (bOwnWindow != 0 && (pOwnLink == nullptr || !pOwnLink->IsNotified()) &&
          (pSourceLink == nullptr || !pSourceLink->IsNotified())) {
        int frameError = 0;
        RenderFrame(parameter == 0 ? 1 : 0, &frameError);
        if (frameError != 0) lastError = frameError;
      }
      break;
    case lw::kAgentMsgPlace:
      // Placement requests still queued are folded into this one; one of them may have asked
      // without the unchanged-area shortcut, so a folded placement is always done.
      answer = PlaceWindow(CLWAgent::PurgeMessages64(this) == 1 ? 0 : parameter);
      if (answer < 0) handled = -1;
      break;
    case kAgentMsgPublishContentTime:
      handled = PublishContentTime();
      break;
    case kAgentMsgReloadFrameClock:
      handled = ReloadFrameClock();
      break;
    case kAgentMsgCheckDevice: {
      int checkError = 0;
      if (CheckDevice(&checkError) < 0) {
        lastError = checkError;
        handled = -1;
      }
      if (auto* out = reinterpret_cast<int*>(parameter)) *out = checkError;
      break;
    }
    case kAgentMsgSnapshot:
      answer = SaveSnapshot();
      break;
    case kAgentMsgBoardChanged:
      // The board's id comes as the parameter; the result is not acted on.
      OnContentBoardChanged(static_cast<int32_t>(parameter));
      break;
    case kAgentMsgBoardCaptureOn:
    case kAgentMsgBoardCaptureOff:
      // The board's id comes as the parameter; the result is not acted on.
      SetBoardCapture(static_cast<int32_t>(parameter), code == kAgentMsgBoardCaptureOn ? 1 : 0);
      break;
    case kAgentMsgPublishInput:
      // While a busy reader makes the output retry, its queue is never empty and its wait
      // would not read the window's events: they are taken here first.
      lw::PumpWindowMessages();
      PublishInputEvent();
      break;
    default:
      break;
  }
  if (result != nullptr) *result = answer;
  if (handled < 0) EndOnFailure();
  return 1;
}

// --- data sets -------------------------------------------------------------------------------

void CLWIA_DxDisplay::TakeSourceContent() {
  if (bTakeSourceContent == 0 || pSourceLink == nullptr) return;
  bTakeSourceContent = 0;
  // A notification of the source brings its content anyway.
  if (pSourceLink->IsNotified() || LockLinkForRead(pSourceLink) != 1) return;
  int32_t frameWanted = 0;
  int32_t stillHeld = 1;
  ApplyDataSetChanges(&frameWanted, &stillHeld, 0, pSourceLink);
}

int CLWIA_DxDisplay::HandleDataSetChanged(int32_t cycle, intptr_t parameter) {
  // The notification names the link itself; only one of this agent's links is taken.
  CLWInterOb* link = nullptr;
  for (CLWInterOb* l = links.links.head; l != nullptr && link == nullptr;
       l = static_cast<CLWInterOb*>(l->next)) {
    if (reinterpret_cast<intptr_t>(l) == parameter) link = l;
  }
  if (link == nullptr) return 1;
  if (cycle == 0 && !link->IsNotified()) return 1;
  if (link == pSourceLink) bTakeSourceContent = 0;
  if (link == pCompoundLink) return OnCompoundsChanged(link, 1);
  if (link == pResourceLink) return TakeWindowDefinition(link);
  if (link == pOwnLink || link == pSourceLink) {
    int32_t frameWanted = 0;
    int32_t stillHeld = 1;
    const int applied = ApplyDataSetChanges(&frameWanted, &stillHeld, cycle, link);
    if (applied == 1 && frameWanted != 0 && bOwnWindow != 0) {
      int frameError = 0;
      RenderFrame(1, &frameError);
      if (frameError != 0) lastError = frameError;
    }
    return applied;
  }
  link->Unlock();
  return 1;
}

int CLWIA_DxDisplay::HandleDataSetClosed(int* error, intptr_t parameter) {
  if (error != nullptr) *error = lw::kErrLinkedDataSetClosed;
  auto* link = reinterpret_cast<CLWInterOb*>(parameter);
  if (link != nullptr && link == pSourceLink && LockLinkForRead(link) == 1) {
    // The content selection is checked again on the source's data set.
    link->Unlock();
    return 1;
  }
  if (parent != nullptr && CLWAgent::AnnounceEnd(this, 7, true) == 1) return 1;
  exitCode = lw::kErrLinkedDataSetClosed;
  CLWAgent::ReportToIdle(kReportInterfaceFailed, reinterpret_cast<intptr_t>(this), true,
                         lw::kErrLinkedDataSetClosed, this);
  return 1;
}

int CLWIA_DxDisplay::PublishContentTime() {
  if (bContentTimePending == 0 || pTimeSyncLink == nullptr) return 1;
  const int locked = pTimeSyncLink->Lock(2, 0);
  if (locked == 1) {
    int32_t words[2];
    std::memcpy(words, &contentTime, sizeof(words));
    pTimeSyncLink->Write(kChannelContentTime, words);
    pTimeSyncLink->Unlock();
    bContentTimePending = 0;
    return 1;
  }
  if (locked == 0) {
    int postError = 0;
    CLWAgent::PostMessage(this, kAgentMsgPublishContentTime, 0, &postError, timeout);
    return 1;
  }
  return -1;
}

int CLWIA_DxDisplay::ReloadFrameClock() {
  lw::SLWFrameClockParam clock{};
  int clockError = 0;
  if (FrontendOf(core).GetFrameClockParam(&clock, &clockError, timeout) != 1) return -1;
  pacer.Stop();
  if (clock.bSyncOutput != 0 && pacer.Start(clock) != 1) return -1;
  return 1;
}

// --- device check and recovery ---------------------------------------------------------------

int CLWIA_DxDisplay::CheckDevice(int* error) {
  if (!device) return FailWith(error, lw::kErrDxDeviceNotUsable, -1);
  const int32_t level = device->CooperativeLevel();
  if (level == lw::kDeviceUsable) {
    if (error != nullptr) *error = 1;
    return 1;
  }
  const auto retryLater = [this, error]() {
    ++recoveryRetries;
    windowState.postToAgent(kAgentMsgCheckDevice, 0);
    return FailWith(error, 0, 0);
  };
  if (level == lw::kDeviceLostCode) {
    if (recoveryRetries < kMaxRecoveryRetries) return retryLater();
    return FailWith(error, 0, -1);
  }
  if (level == lw::kDeviceNotResetCode) {
    const int reset = ResetAndRestore(error);
    if (reset != 0) return reset;
    if (recoveryRetries >= kMaxRecoveryRetries) return FailWith(error, lw::kErrDxResetGaveUp, -1);
    return retryLater();
  }
  return FailWith(error, lw::kErrDxUnexpectedState, -1);
}

void CLWIA_DxDisplay::ReleaseRenderJobs() {
  lw::SLWRenderJob::Clear(&firstJob);
  lw::SLWRenderJob::Clear(&overlayJob);
  lw::SLWRenderJob::Clear(&overlayImageJob);
  lw::SLWRenderJob::Clear(&contentJob);
  lw::SLWRenderJob::Clear(&composeJob);
  lw::SLWRenderJob::Clear(&antiAliasJob);
  lw::SLWRenderJob::Clear(&stereoJob);
  lw::ResetExchangeSlot(&exchangeSlot);  // its textures belong to the device too
  lw::SLWShaderSet::ReleaseAll(&shaders);
}

// The reset of a lost device: 1 reset and content restored, 0 the reset failed, -1 failed.
int CLWIA_DxDisplay::ResetAndRestore(int* error) {
  SLWLinkHold compoundHold;
  if (pCompoundLink == nullptr || LockLinkForRead(pCompoundLink) != 1) {
    return FailWith(error, lw::kErrDxCompoundLink, -1);
  }
  compoundHold.Adopt(pCompoundLink);
  // The plain content is read back to be shown again after the reset, unless content that
  // arrived while there was no device waits to be shown.
  lw::SLWRenderTexture* shown = firstJob.tKind == 2 ? firstJob.Texture(0) : nullptr;
  if (contentImage.desc.Width == 0 && Context() != nullptr && shown != nullptr &&
      shown->texture != nullptr && lw::ReadRenderTexture(&contentImage, Context(), shown) != 1) {
    lw::SLWImage::Reset(&contentImage);
  }
  // The overlay goes with the device and is built again from what it showed: a grid overlay
  // without its lines comes back as markers alone.
  const int32_t overlayKind = overlayJob.tKind;
  const int32_t markersOnly = overlayJob.linePoints.count == 0 ? 1 : 0;
  ReleaseRenderJobs();
  if (device->ResetDevice(param.outputWidth, param.outputHeight) != 1) return 0;
  if (contentImage.desc.Width > 0 && Context() != nullptr) {
    UploadContentImage(&contentImage.desc, lw::SLWImage::GetFirstPlane(&contentImage)->data,
                       &firstJob);
    lw::SLWImage::Reset(&contentImage);
  }
  if (Context() != nullptr) RebuildOverlay(overlayKind, markersOnly);
  compoundHold.Unlock();
  recoveryRetries = 0;
  if (bOwnWindow != 0) {
    int frameError = 0;
    RenderFrame(0, &frameError);
  }
  return FailWith(error, 0, 1);
}

// --- direct rendering and the content information --------------------------------------------

int CLWIA_DxDisplay::DirectRender(SLWUMA_GUIDirectRenderRequest* request) {
  if (request == nullptr) return 0;
  const auto finish = [request](int number, int result) {
    SetDirectRenderWord(request, kDirectRenderErrorOffset, number);
    return result;
  };
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr) return finish(lw::kErrDxDeviceNotUsable, -1);
  if (request->contentTexture == 0) return finish(lw::kErrDxNoContentTexture, 0);
  if (request->device != device->DeviceHandle()) return finish(lw::kErrDxForeignDevice, -1);
  int checkError = 0;
  const int checked = CheckDevice(&checkError);
  if (checked == 0) return finish(0, 1);
  if (checked < 0) return finish(lw::kErrDxDeviceNotUsable, -1);
  if (const int pending = ApplyPendingUpdates(); pending != 0) return finish(pending, -1);
  // The placement words reach over the copy flag: it is read first.
  const int32_t copyFlag = DirectRenderWord(*request, kDirectRenderCopyFlagOffset);
  int32_t placementWords[9] = {};
  std::memcpy(placementWords, &contentPlacement, sizeof(contentPlacement));
  std::memcpy(request->placement, placementWords, sizeof(placementWords));
  if (device->ClearAndBeginScene(param.bgColorPacked) != 1 || !EnsureShaders()) {
    return finish(lw::kErrDxBeginFailed, -1);
  }
  const int drawn = DrawLentContent(request->contentTexture, copyFlag != 0);
  if (device->EndScene() != 1 || drawn != 1) return finish(lw::kErrDxEndFailed, -1);
  return finish(0, 1);
}

int CLWIA_DxDisplay::ApplyPendingUpdates() {
  const int32_t kind = contentJob.tKind;
  if (kind != 4 && kind != 13 && kind != 26) return 0;
  // Each update external mode left pending runs as if the output owned its window.
  const int32_t ownWindow = bOwnWindow;
  bOwnWindow = 1;
  int failed = 0;
  if (bCameraMapPending != 0) {
    if (RerenderCameraMap() == 1) {
      bCameraMapPending = 0;
    } else {
      failed = lw::kErrDxFrameEvent;
    }
  }
  if (failed == 0 && secondGridPending != 0) {
    if (ApplyWarpGridToTexture(lw::SLWRenderJob::MapTexture(&contentJob), &secondGridPending,
                               &secondGrid, 0, 1, nullptr, 0) != 1) {
      failed = lw::kErrDxPendingUpdate;
    }
  }
  if (failed == 0 && contentGridPending != 0) {
    // The reduced job keeps its warp map in slot 2, where it was built.
    lw::SLWRenderTexture* warpMap = kind == kKindReducedJob
                                        ? contentJob.Texture(2)
                                        : lw::SLWRenderJob::SecondMapTexture(&contentJob);
    if (ApplyWarpGridToTexture(warpMap, &contentGridPending, &contentGrid,
                               kind == 26 || kind == kKindReducedJob ? 0 : selectedContent, 0,
                               nullptr, 1) != 1) {
      failed = lw::kErrDxPendingUpdate;
    }
  }
  if (failed == 0 && colourCurvePending != 0) {
    // Only the camera-map job keeps a colour-correction image drawn through the curve.
    if (kind != 4 || RerenderColourImage() == 1) {
      colourCurvePending = 0;
    } else {
      failed = lw::kErrDxFrameEvent;
    }
  }
  bOwnWindow = ownWindow;
  return failed;
}

int CLWIA_DxDisplay::DrawLentContent(uint32_t glName, bool copyPlacement) {
  const int32_t kind = contentJob.tKind;
  const bool contentSlot = kind == 4 || kind == 5 || kind == 26;
  const bool firstSlot = kind == 12 || kind == 13 || kind == 14;
  if (!contentSlot && !firstSlot) return 0;  // nothing of the caller's can be drawn
  lw::SLWRenderTexture adopted;
  if (lw::SLWRenderTexture::Adopt(&adopted, Context()->vendorClass,
                                  lw::SLWDeviceTexture::Borrow(glName)) != 1) {
    return 0;
  }
  if (copyPlacement && (kind == 5 || (contentJob.flags & 0x01) != 0)) {
    std::memcpy(adopted.subRect, contentPlacement.values, sizeof(adopted.subRect));
  }
  if (kind == 14 && Context()->pDevice != nullptr) {
    std::memcpy(Context()->pDevice->projection, Context()->projection,
                sizeof(Context()->projection));
  }
  // The caller's texture is lent for the draw only; its stand-in goes with the record.
  return DrawContentWith(&contentJob, &adopted, 1);
}

int CLWIA_DxDisplay::FillContentInfo(SLWDisplayContentInfo* info) {
  if (info == nullptr) return 0;
  std::memset(info, 0, sizeof(*info));
  static_assert(sizeof(info->name) <= sizeof(deviceInfo.descStr));
  std::memcpy(info->name, deviceInfo.descStr, sizeof(info->name));
  info->name[127] = 0;
  info->rect[0] = deviceInfo.rDimX;
  info->rect[1] = deviceInfo.rDimY;
  info->rect[2] = deviceInfo.rDimX + deviceInfo.rDimW;
  info->rect[3] = deviceInfo.rDimY + deviceInfo.rDimH;
  lw::SLWMapCoverage coverage{};
  if (ReadCoverage(&coverage) == 1 && coverage.bValid != 0) {
    info->bCoverageValid = 1;
    static_assert(sizeof(info->coverage) == sizeof(float) * 11);
    std::memcpy(info->coverage, &coverage.firstColumn, sizeof(info->coverage));
  }
  info->contentAspect = ContentAspectOfGrid(contentGrid);
  return 1;
}

}  // namespace LWRunTimeEnvironement

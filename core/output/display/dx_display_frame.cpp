// One frame of the display output: the content drawn, the scene ended, the frame paced and
// presented (in step with a content source's hand-over where one is pending), and the frame tick
// published when the output is the content clock.
#include <epoxy/gl.h>
#include <sched.h>

#include <algorithm>
#include <mutex>

#include "core/agents/data_set.h"
#include "core/output/display/content_board_data_set.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/output/render/render_texture_upload.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kHandOverWaitMs = 10000;
constexpr int32_t kTimeSyncLockFailed = 19;
constexpr int32_t kKindPlain = 2;
constexpr int32_t kStereoSideBySide = 1;
constexpr int32_t kStereoFrameSequential = 2;
constexpr int32_t kKindSmoothBorder = 25;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// The colour-layer job's composed picture and its system-memory copy.
constexpr int32_t kKindColourLayers = 16;
constexpr int32_t kLayerPictureSlot = 3;
constexpr int32_t kLayerMemorySlot = 5;
constexpr int32_t kKindLayerPrePass = 20;  // the colour layers' pass before the frame

using lw::FailWith;

// Opaque black over the viewport only: the stereo target's header row below it stays.
void ClearViewport(const lw::SLWViewport& viewport) {
  lw::SLWGlDevice::RenderSerial serial;
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport.x, viewport.y, viewport.width, viewport.height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

// Begins drawing into job's target (opaque black where cleared) as a plain job would be: the
// job's own kind (its pass) is back when the begin returns.
int BeginAsPlainTarget(lw::SLWRenderJob* job, lw::SLWShaderSet* set, int32_t bClear,
                       const float* projection, const lw::SLWViewport* viewport) {
  const int32_t kind = job->tKind;
  job->tKind = kKindPlain;
  const int begun =
      lw::BeginRenderJobTarget(job, kOpaqueBlack, set, bClear, projection, 0, viewport);
  job->tKind = kind;
  return begun;
}

}  // namespace

void CLWIA_DxDisplay::PresentSynchronised(lwos::HANDLE sync, int32_t onlyRelease) {
  vsyncPhase.bEnabled = 0;
  if (hFrameEvent != nullptr) lwos::SetEvent(hFrameEvent);
  const bool released = lwos::WaitForSingleObject(sync, kHandOverWaitMs) == lwos::WAIT_OBJECT_0;
  bool stamped = false;
  if (onlyRelease == 0) {
    device->Present();  // its result does not stop the frame
    stamped = lwos::QueryPerformanceCounter(&frameTime);
  }
  if (sync == pendingSync) pendingSync = nullptr;
  if (!released && hFrameEvent != nullptr) lwos::ResetEvent(hFrameEvent);
  // Frame-sequential stereo keeps its eyes on alternate refreshes from this present on.
  if (stamped && vsyncPhase.bAvailable != 0 && param.bWaitForVSync != 0 &&
      (lw::ViewShowFlags(view()) & lw::kShowMeasureRefresh) != 0 &&
      param.stereoMode == kStereoFrameSequential) {
    lw::SLWVSyncPhase::SetReference(&vsyncPhase, frameTime);
  }
}

int CLWIA_DxDisplay::PresentInPhase(int32_t parity) {
  int32_t inBlank = 0;
  int32_t line = -1;
  const bool read = device->RasterPosition(&inBlank, &line) == 1;
  int64_t stamp = 0;
  lwos::QueryPerformanceCounter(&stamp);
  const lw::SLWDxRenderContext* context = Context();
  const double height = context != nullptr
                            ? static_cast<double>(context->presentParams.backBufferHeight)
                            : static_cast<double>(window.hClient);
  const double ratio = read && line >= 0 && height > 0.0 ? line / height : -1.0;
  if (lw::SLWVSyncPhase::Update(&vsyncPhase, stamp, ratio) != 1) {
    return device->Present() == 1 ? 1 : -1;
  }
  if (lw::SLWVSyncPhase::WaitParity(&vsyncPhase, parity) != 1) return 0;
  if (device->Present() != 1) return -1;
  frameTime = stamp;
  const bool blank = device->RasterPosition(&inBlank, &line) == 1 && inBlank != 0;
  vsyncPhase.parity = 0;
  if (blank) {
    lwos::QueryPerformanceCounter(&stamp);
    lw::SLWVSyncPhase::Correct(&vsyncPhase, stamp, 0.0);
  }
  if (parity == 0) vsyncPhase.parity = 1;  // the next eye's turn
  return 1;
}

int CLWIA_DxDisplay::PresentFrame(int32_t parity) {
  if (pendingSync != nullptr) {
    // The hand-over: this output is ready (its event), the source's handle releases every
    // output of the compound together.
    PresentSynchronised(pendingSync, 0);
    return 1;
  }
  if (vsyncPhase.bEnabled != 0) return PresentInPhase(parity);
  if (device->Present() == 1) return 1;
  lwos::Sleep(1);
  return device->Present() == 1 ? 1 : -1;
}

void CLWIA_DxDisplay::WriteContentTick() {
  int64_t counter = 0;
  lwos::QueryPerformanceCounter(&counter);
  contentTime =
      performanceFrequency > 0.0
          ? static_cast<int64_t>(static_cast<double>(counter) * 1e7 / performanceFrequency)
          : counter;
  bContentTimePending = 1;
}

CLWDS_DxDisplay* CLWIA_DxDisplay::OwnDisplaySet() const {
  return pOwnLink != nullptr ? static_cast<CLWDS_DxDisplay*>(pOwnLink->GetDataSet()) : nullptr;
}

void CLWIA_DxDisplay::TakeOwnPicture() {
  // Counted while the link still holds the data set: a writer that holds it exclusively then
  // reads the count of every picture taken before its own.
  if (CLWDS_DxDisplay* own = OwnDisplaySet()) own->qPicturesTaken.fetch_add(1);
}

void CLWIA_DxDisplay::CountPresent() {
  ++framesPresented;
  // The first present of the last picture taken is when it went out; presenting it again later
  // does not move that.
  if (CLWDS_DxDisplay* own = OwnDisplaySet()) {
    const uint64_t taken = own->qPicturesTaken.load();
    if (taken != 0 && own->presentedPicture.load() >> 32 != taken) {
      own->presentedPicture.store(taken << 32 | lwos::GetTickCount());
    }
    own->bPresenting.store(1);
  }
  if (auto hook = presentHook.load()) hook(this);
}

int CLWIA_DxDisplay::DrawAntiAliased(const std::function<void()>& drawContent, int* error,
                                     int* result) {
  lw::SLWDxRenderContext* context = Context();
  if (!EnsureShaders()) return FailWith(error, lw::kErrDxBeginFailed, *result = -1);
  // The corrected picture goes into the job's first texture, which the job then draws.
  if (BeginAsPlainTarget(&antiAliasJob, &shaders, 1, context->projection, nullptr) != 1) {
    return FailWith(error, lw::kErrDxBeginFailed, *result = -1);
  }
  drawContent();
  if (lw::SLWShaderSet::EndRenderToTexture(&shaders, nullptr, 1, 1) != 1) {
    return FailWith(error, lw::kErrDxEndFailed, *result = -1);
  }
  if (device->ClearAndBeginScene(param.bgColorPacked) != 1) {
    return FailWith(error, lw::kErrDxBeginFailed, *result = 0);
  }
  lw::DrawRenderJob(&shaders, &antiAliasJob);
  return 1;
}

int CLWIA_DxDisplay::DrawSideBySide(const std::function<void()>& drawContent,
                                    lw::SLWRenderTexture* content, int* error, int* result) {
  lw::SLWDxRenderContext* context = Context();
  if (!EnsureShaders()) return FailWith(error, lw::kErrDxBeginFailed, *result = -1);
  float kept[4];
  std::copy(content->subRect, content->subRect + 4, kept);
  const auto restore = [&]() { std::copy(kept, kept + 4, content->subRect); };
  content->subRect[2] = kept[0] + (kept[2] - kept[0]) * 0.5f;  // the left half first
  lw::SLWViewport viewport{0, 0, window.wClient, window.hClient, 0.0f, 1.0f};
  for (int eye = 0; eye < 2; ++eye) {
    if (BeginAsPlainTarget(&stereoJob, &shaders, 0, context->projection, &viewport) != 1) {
      restore();
      return FailWith(error, lw::kErrDxBeginFailed, *result = -1);
    }
    ClearViewport(viewport);
    drawContent();
    if (lw::SLWShaderSet::EndRenderToTexture(&shaders, nullptr, 1, 1) != 1) {
      restore();
      return FailWith(error, lw::kErrDxEndFailed, *result = -1);
    }
    content->subRect[0] = content->subRect[2];
    content->subRect[2] = kept[2];
    viewport.x = window.wClient;
  }
  restore();
  if (device->ClearAndBeginScene(param.bgColorPacked) != 1) {
    return FailWith(error, lw::kErrDxBeginFailed, *result = 0);
  }
  // The whole target stretched onto the back buffer, unfiltered.
  lw::SLWRenderJob stretch;
  stretch.tKind = kKindPlain;
  lw::LendTexture(stretch.AddTexture(), stereoJob.Texture(0));
  const lw::SLWQuadTexCoords whole{0, 0, 1.0f, 1.0f, 1.0f, 1.0f};
  if (lw::BuildQuadVertexBuffer(&stretch.vertexBuffer, &stretch.vbDesc, &whole) == 1) {
    lw::DrawRenderJob(&shaders, &stretch);
  }
  lw::ForgetLentTexture(stretch.Texture(0));
  return 1;
}

int CLWIA_DxDisplay::DrawColourLayerPrePass(lw::SLWRenderJob* chosen) {
  if (contentJob.tKind != kKindColourLayers || contentJob.TextureCount() <= kLayerPictureSlot ||
      chosen->TextureCount() < 1 || !EnsureShaders()) {
    return 0;
  }
  // The content job's picture slot is the target; the chosen content stands in its first slot
  // for this pass only, whatever that slot held going back afterwards untouched.
  lw::SLWRenderJob target;
  target.tKind = kKindPlain;
  lw::LendTexture(target.AddTexture(), contentJob.Texture(kLayerPictureSlot));
  lw::SLWRenderTexture kept;
  lw::LendTexture(&kept, contentJob.Texture(0));
  lw::LendTexture(contentJob.Texture(0), chosen->Texture(0));
  contentJob.tKind = kKindLayerPrePass;
  const int drawn = lw::RenderJobIntoTarget(&target, &shaders, &contentJob, Context()->projection);
  contentJob.tKind = kKindColourLayers;
  lw::LendTexture(contentJob.Texture(0), &kept);
  lw::ForgetLentTexture(&kept);
  lw::ForgetLentTexture(target.Texture(0));
  return drawn == 1 ? 1 : 0;
}

int CLWIA_DxDisplay::ReadColourLayerPicture(lw::SLWImage* image) {
  if (windowState.bContinuousRefresh == 0 || contentJob.tKind != kKindColourLayers ||
      contentJob.TextureCount() <= kLayerMemorySlot) {
    return 0;
  }
  lw::SLWDxRenderContext* context = Context();
  lw::SLWRenderTexture* memory = contentJob.Texture(kLayerMemorySlot);
  return lw::SLWRenderTexture::CopyContents(memory, context,
                                            contentJob.Texture(kLayerPictureSlot)) == 1 &&
                 lw::ReadRenderTexture(image, context, memory) == 1
             ? 1
             : 0;
}

void CLWIA_DxDisplay::CaptureFrame() {
  if (boardCapture == nullptr || pBoardLink == nullptr || pBoardLink->Lock(3, timeout) != 1) return;
  // The board's subscribers read the picture under the board's lock: it is replaced under the
  // write hold, and they hear of it only when it was. Colour layers give their composed picture,
  // everything else the back buffer.
  if ((ReadColourLayerPicture(boardCapture) != 1 &&
       lw::ReadBackBufferImage(Context(), boardCapture) != 1) ||
      pBoardLink->Write(kChannelContentImage, boardCapture) != 1) {
    pBoardLink->DiscardNotify();
  }
  pBoardLink->Unlock();
}

int CLWIA_DxDisplay::RenderFrame(int32_t publish, int* error) {
  // Whatever fails, a content source waiting on this output is released and forgotten.
  const auto failed = [this, error](int number, int result) {
    if (pendingSync != nullptr) PresentSynchronised(pendingSync, 1);
    return FailWith(error, number, result);
  };
  if (LoadLifeState() != kLifeStarted || window.hWnd == nullptr) {
    return failed(lw::kErrDxNotStarted, 0);
  }
  if (!device || !device->Exists()) return FailWith(error, 0, 1);
  if (lw::SLWDxRenderContext* context = Context();
      context != nullptr && context->bPresentThread != 0) {
    return RenderQueuedFrame(error);
  }
  int checkError = 0;
  const int checked = CheckDevice(&checkError);
  if (checked < 0) return failed(lw::kErrDxDeviceNotUsable, -1);
  if (checked == 0) return failed(1, 1);
  // The content: the exchange slot's frame when a source fills it, else the first render job.
  lw::SLWRenderJob* slotJob = nullptr;
  const bool taken = bContentThroughSlot != 0 &&
                     lw::SLWContentExchangeSlot::Acquire(entityId, lw::kInfiniteTimeout,
                                                         &exchangeSlot, &slotJob) == 1 &&
                     slotJob != nullptr;
  bool slotHeld = taken;
  const auto giveBack = [&]() {
    if (slotHeld) lw::SLWContentExchangeSlot::Release(&exchangeSlot, entityId);
    slotHeld = false;
  };
  const auto fail = [&](int number, int result) {
    giveBack();
    return failed(number, result);
  };
  lw::SLWRenderJob* chosen = taken ? slotJob : &firstJob;
  const bool live = windowState.bContinuousRefresh != 0 && chosen->tKind == kKindPlain;
  lw::SLWRenderTexture* content = chosen->Texture(0);
  if (live) ComposeLayers(&content);
  const int32_t layersDrawn = live ? DrawColourLayerPrePass(chosen) : 0;
  // The programs are built inside the first scene, with the device's state in place.
  const auto draw = [&]() {
    if (!EnsureShaders()) return;
    if (live) {
      DrawContentWith(chosen, content, layersDrawn);
    } else if (lw::SLWRenderJob::IsDrawable(chosen) == 1) {
      lw::DrawRenderJob(&shaders, chosen);
    }
  };
  // Frame-sequential stereo: the left half is presented first, then the right half below.
  // Side by side needs the stereo target, which comes with the calibration's correction job;
  // without it, and in mode 3, the frame is mono.
  const bool sequential = live && param.stereoMode == kStereoFrameSequential && content != nullptr;
  float kept[4] = {};
  if (sequential) {
    std::copy(content->subRect, content->subRect + 4, kept);
    content->subRect[2] = kept[0] + (kept[2] - kept[0]) * 0.5f;
    const auto restore = [&]() { std::copy(kept, kept + 4, content->subRect); };
    if (device->ClearAndBeginScene(param.bgColorPacked) != 1) {
      restore();
      return fail(lw::kErrDxBeginFailed, 0);
    }
    draw();
    const int presented = device->EndScene() == 1 ? PresentFrame(1) : -1;
    if (presented < 0) {
      restore();
      return fail(lw::kErrDxPresentFailed, 0);
    }
    if (presented == 1) CountPresent();
    content->subRect[0] = content->subRect[2];
    content->subRect[2] = kept[2];
  }
  // Side by side needs the stereo job, which comes with a full correction job.
  const bool sideBySide = live && param.stereoMode == kStereoSideBySide && content != nullptr &&
                          stereoJob.tKind == kKindSmoothBorder && stereoJob.TextureCount() > 0;
  const bool antiAliased = !sequential && !sideBySide && live && bAntiAlias != 0 &&
                           antiAliasJob.tKind == kKindSmoothBorder &&
                           lw::SLWRenderJob::IsDrawable(&antiAliasJob) == 1;
  if (sideBySide) {
    int number = 0, result = 1;
    const int drawn = DrawSideBySide(draw, content, &number, &result);
    giveBack();
    if (drawn != 1) return fail(number, result);
  } else if (antiAliased) {
    int number = 0, result = 1;
    if (DrawAntiAliased(draw, &number, &result) != 1) return fail(number, result);
  } else {
    if (device->ClearAndBeginScene(param.bgColorPacked) != 1) {
      if (sequential) std::copy(kept, kept + 4, content->subRect);
      return fail(lw::kErrDxBeginFailed, 0);
    }
    draw();
  }
  if (sequential) {
    std::copy(kept, kept + 4, content->subRect);
    giveBack();
    windowState.postToAgent(lw::kAgentMsgRender, 1);  // the next pair follows at once
  }
  if (bOverlayInUse != 0 && lw::SLWRenderJob::IsDrawable(&overlayJob) == 1) {
    lw::DrawRenderJob(&shaders, &overlayJob);
  }
  if (param.bShowStatistics != 0) {
    DrawStatistics(chosen, content,
                   lw::SLWFrameIntervalAverage::SecondsPerFrame(&statistics.frames));
  }
  giveBack();
  if (device->EndScene() != 1) return failed(lw::kErrDxPresentFailed, 0);
  if (publish != 0) CaptureFrame();
  if (bNewContentFrame != 0 && pacer.WaitNextFrame() == 1) sched_yield();
  const bool plain = pendingSync == nullptr && vsyncPhase.bEnabled == 0;
  const int presented = PresentFrame(0);
  if (presented < 0) return failed(lw::kErrDxPresentFailed, 0);
  if (presented == 1) {
    if (plain) lw::SLWFrameIntervalAverage::Tick(&statistics.frames);
    CountPresent();
  }
  if (TickContentClock() != 1) return failed(kTimeSyncLockFailed, -1);
  return FailWith(error, 0, 1);
}

int CLWIA_DxDisplay::TickContentClock() {
  if (bNewContentFrame == 0) return 1;
  bNewContentFrame = 0;
  if (windowState.view.iWords[5] == 0) return 1;  // bTimeSync: this output is the content clock
  WriteContentTick();
  return PublishContentTime();
}

}  // namespace LWRunTimeEnvironement

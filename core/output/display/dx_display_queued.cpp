// The content mesh and model job of the display output, its frame through the present queue,
// the layer composition and the draws with a borrowed content texture.
#include <algorithm>
#include <cstring>

#include "core/output/display/dx_display_agent.h"
#include "core/output/maps/camera_map_pass.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/output/render/render_texture_upload.h"
#include "core/output/warp/content_mesh.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr int32_t kKindPlain = 2;
constexpr int32_t kKindCorrection16 = 16;
constexpr int32_t kKindAugmentOverlay = 31;
constexpr int32_t kKindRampPass = 18;
constexpr int32_t kKindComposition = 30;
constexpr int32_t kKindCoordPassThrough = 6;
constexpr int32_t kKindFisheye = 7;
constexpr int32_t kKindTranslateMap = 8;
constexpr int32_t kKindLensVertex = 9;
constexpr int32_t kKindLensMap = 10;
constexpr int32_t kOutputFormat = 1;  // 32-bit BGRA, the back buffer's
constexpr int32_t kTimeSyncLockFailed = 19;

using lw::FailWith;

// Draws job with its texture slot borrowing source's record for the one draw; the job's own
// record is put back unchanged and source keeps its textures.
int DrawBorrowing(lw::SLWShaderSet* set, lw::SLWRenderJob* job, int32_t slot,
                  const lw::SLWRenderTexture* source) {
  lw::SLWRenderTexture* rt = job->Texture(slot);
  if (rt == nullptr || source == nullptr) return lw::DrawRenderJob(set, job);
  lw::SLWRenderTexture kept;
  lw::LendTexture(&kept, rt);
  lw::LendTexture(rt, source);
  const int drawn = lw::DrawRenderJob(set, job);
  lw::LendTexture(rt, &kept);
  lw::ForgetLentTexture(&kept);
  return drawn;
}

}  // namespace

bool CLWIA_DxDisplay::EnsureShaders() {
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr) return false;
  if (!shaders.HasProgram(lw::kShaderTransformVS)) shaders.Build(context, nullptr);
  return true;
}

int CLWIA_DxDisplay::BuildContentMesh(lw::SLWRenderJob* job, const lw::SLWWarpGrid* grid,
                                      int32_t width, int32_t height,
                                      const lw::SLWQuadTexCoords* quad, int32_t contentIndex,
                                      int32_t flags) {
  (void)flags;
  if (Context() == nullptr) return -1;
  if (job == nullptr || grid == nullptr || grid->tPtTopo != lw::kGridTopoRegular ||
      grid->points.count <= 3) {
    return lw::BuildCornerMesh(job, grid, width, height, quad, &homographyScratch);
  }
  return lw::BuildGridMeshJob(job, &warpMesh, grid, width, height, quad, contentIndex);
}

int CLWIA_DxDisplay::BuildModelJob(const lw::SLWWarpGrid* grid, lw::SLWRenderJob* job,
                                   int32_t width, int32_t height, int32_t contentIndex,
                                   int32_t flags, int32_t bSwitch,
                                   lw::SLWRenderTexture* translation) {
  if (job == nullptr) return 0;
  lw::SLWRenderJob::Clear(job);
  if (grid == nullptr || width <= 0 || height <= 0) return 0;
  job->finalScale[0] = bSwitch != 0 ? 1.0f : 0.0f;
  const lw::SLWIntrinsicCamModel& model = grid->camModel;
  const lw::SLWQuadTexCoords quad{
      0, contentIndex, static_cast<float>(width), static_cast<float>(height), 1.0f, 1.0f};
  switch (model.bUseIC) {
    case 1:
    case 2:
    case 3: {
      // The lens model: focal lengths, centre (y pointing up), radial and tangential terms.
      if (model.ICImgW <= 0 || model.ICImgH <= 0) return 0;
      job->tKind = model.bUseIC == 1 ? kKindLensVertex : kKindLensMap;
      const float focal[4] = {std::max(model.ICFocal0, 0.001f), std::max(model.ICFocal1, 0.001f),
                              model.ICPrincipal0, -model.ICPrincipal1};
      const float radial[4] = {model.ICRadial0, model.ICRadial1, model.ICRadial2, 0.0f};
      const float tangential[4] = {model.ICTangential0, model.ICTangential1, 0.0f, 0.0f};
      std::memcpy(job->param1, focal, sizeof(focal));
      std::memcpy(&job->extAdjust0, radial, sizeof(float));
      std::memcpy(&job->maskParam, radial + 1, sizeof(float));
      std::memcpy(job->param2Rest, radial + 2, sizeof(job->param2Rest));
      std::memcpy(job->param3, tangential, sizeof(tangential));
      if (model.bUseIC == 3) {
        // Drawn over a plain quad of the size rather than the grid's mesh.
        if (lw::BuildQuadVertexBuffer(&job->vertexBuffer, &job->vbDesc, &quad) != 1) {
          lw::SLWRenderJob::Clear(job);
          return 0;
        }
        std::memcpy(job->quadParams, &quad, sizeof(job->quadParams));
        return 1;
      }
      break;
    }
    case 4: {
      // The dome views: the model's matrix and its four further terms, from finalScale on.
      job->tKind = kKindFisheye;
      float words[20];
      std::memcpy(words, model.ICPolarParam, sizeof(float) * 16);
      words[16] = model.ICPolarRadius;
      std::copy(model.ICPolarObserver, model.ICPolarObserver + 3, words + 17);
      std::memcpy(job->finalScale, words, 16);
      std::memcpy(job->param1, words + 4, 16);
      std::memcpy(&job->extAdjust0, words + 8, 4);
      std::memcpy(&job->maskParam, words + 9, 4);
      std::memcpy(job->param2Rest, words + 10, 8);
      std::memcpy(job->param3, words + 12, 16);
      std::memcpy(job->param4, words + 16, 16);
      break;
    }
    case 5:
      job->tKind = kKindCoordPassThrough;
      if (translation != nullptr && translation->texture != nullptr) {
        // The translate map reads the given texture; without one it stays a pass-through.
        lw::SLWRenderTexture* rt = job->AddTexture();
        lw::LendTexture(rt, translation);
        rt->surface = nullptr;           // the upload companion stays the caller's
        translation->texture->AddRef();  // the job's record holds its own reference
        job->tKind = kKindTranslateMap;
      }
      break;
    default:
      job->tKind = kKindCoordPassThrough;
      break;
  }
  if (BuildContentMesh(job, grid, width, height, &quad, contentIndex, flags) != 1) {
    lw::SLWRenderJob::Clear(job);
    return 0;
  }
  return 1;
}

int CLWIA_DxDisplay::ComposeLayers(lw::SLWRenderTexture** texture) {
  lw::SLWRenderTexture* overlay =
      overlayImageJob.tKind == kKindPlain ? overlayImageJob.Texture(0) : nullptr;
  if (texture == nullptr || *texture == nullptr || (*texture)->texture == nullptr ||
      overlay == nullptr || overlay->texture == nullptr || !EnsureShaders()) {
    return 0;
  }
  lw::SLWDxRenderContext* context = Context();
  if (composeJob.tKind != kKindComposition || composeJob.TextureCount() < 2) {
    lw::SLWRenderJob::Clear(&composeJob);
    composeJob.tKind = kKindComposition;
    composeJob.AddTexture();
    composeJob.AddTexture();
    const lw::SLWColorFactors factors{0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                      1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    lw::SLWRenderJob::SetColorFactors(&factors, &composeJob);
    const lw::SLWQuadTexCoords whole{0, 0, 1.0f, 1.0f, 1.0f, 1.0f};
    if (lw::BuildQuadVertexBuffer(&composeJob.vertexBuffer, &composeJob.vbDesc, &whole) != 1) {
      lw::SLWRenderJob::Clear(&composeJob);
      return 0;
    }
  }
  // Where the overlay lies over the content, in pixels no larger than the output.
  const int32_t limits[2] = {bOwnWindow != 0 ? window.wClient : deviceInfo.rDimW,
                             bOwnWindow != 0 ? window.hClient : deviceInfo.rDimH};
  float rect[4];
  int32_t pixels[2];
  if (lw::UnionViewRect(*texture, nullptr, rect, pixels, overlay, limits) != 1) return 0;
  lw::SLWRenderTexture* target = composeJob.Texture(0);
  if (target->texture == nullptr || target->texture->width() != pixels[0] ||
      target->texture->height() != pixels[1]) {
    lw::SLWTextureDesc desc;
    desc.Reset();
    if (lw::SLWTextureDesc::Describe(0, &desc, kOutputFormat, context->vendorClass, 0, nullptr,
                                     kOutputFormat) != 1) {
      return 0;
    }
    desc.usage |= 1;  // render target
    target->Clear();
    if (lw::CreateRenderTexture(context, &desc, pixels[0], pixels[1], 1, target) != 1) return 0;
  }
  std::copy(rect, rect + 4, target->subRect);
  // The augmenting pass reads the content and the overlay image over the scratch job's quad.
  lw::SLWRenderJob augment;
  augment.tKind = kKindAugmentOverlay;
  // Both textures are placed by their sub-rectangles within the union the target covers.
  std::copy(rect, rect + 4, augment.finalScale);
  lw::LendTexture(augment.AddTexture(), *texture);
  lw::LendTexture(augment.AddTexture(), overlay);
  augment.vertexBuffer = composeJob.vertexBuffer;
  augment.vbDesc = composeJob.vbDesc;
  composeJob.tKind = kKindPlain;  // a drawing target for the pass
  const int drawn = lw::RenderJobIntoTarget(&composeJob, &shaders, &augment, context->projection);
  composeJob.tKind = kKindComposition;
  lw::ForgetLentTexture(augment.Texture(0));
  lw::ForgetLentTexture(augment.Texture(1));
  augment.vertexBuffer = lw::SLWVertexBuffer{};  // the scratch job keeps its buffer
  if (drawn != 1) return 0;
  *texture = target;
  return 1;
}

int CLWIA_DxDisplay::DrawContentWith(lw::SLWRenderJob* job, const lw::SLWRenderTexture* source,
                                     int32_t flag) {
  switch (contentJob.tKind) {
    case 4:
    case 5:
    case 26:
    case 27:
      return DrawBorrowing(&shaders, &contentJob, 0, source);
    case 12:
    case 13:
    case 14:
      return DrawBorrowing(&shaders, &contentJob, 0, source);
    case kKindCorrection16:
      return lw::DrawRenderJob(&shaders, flag != 0 ? &contentJob : job);
    default:
      return source != nullptr && source != job->Texture(0)
                 ? DrawBorrowing(&shaders, job, 0, source)
                 : lw::DrawRenderJob(&shaders, job);
  }
}

int CLWIA_DxDisplay::DrawRampPass(const lw::SLWRenderJob* source, const int32_t* modeA,
                                  const float* valuesA, const int32_t* modeB, const float* valuesB,
                                  const lw::SLWColorFactors* factors,
                                  lw::SLWRenderTexture* target) {
  (void)modeA;
  (void)valuesA;
  (void)modeB;
  (void)valuesB;
  if (target == nullptr || source == nullptr || source->vertexBuffer.glName == 0) return 0;
  if (bOwnWindow == 0) return 1;
  lw::SLWRenderJob ramp;
  ramp.tKind = kKindRampPass;
  lw::SLWRenderJob::SetColorFactors(factors, &ramp);
  // The dispatcher draws nothing for this kind: the pass reports failure and the colour set-ups
  // take their fallback.
  return lw::SLWRenderJob::IsDrawable(&ramp) == 1 ? 1 : -1;
}

int CLWIA_DxDisplay::RerenderCameraMap() {
  if (contentJob.tKind != 4) return 0;
  if (bOwnWindow == 0) {
    bCameraMapPending = 1;
    return 1;
  }
  if ((renderOptions & 0x02) != 0) return 1;  // the map is converted on the CPU
  if (!EnsureShaders()) return 0;
  return lw::RerenderCameraMapJob(&shaders, &contentJob, Context()->projection);
}

int CLWIA_DxDisplay::RenderQueuedFrame(int* error) {
  if (LoadLifeState() != kLifeStarted || threadHandle == nullptr) {
    return FailWith(error, lw::kErrDxNotStarted, 0);
  }
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr) return FailWith(error, 0, 1);
  int checkError = 0;
  const int checked = CheckDevice(&checkError);
  if (checked < 0) return FailWith(error, lw::kErrDxDeviceNotUsable, -1);
  if (checked == 0) return FailWith(error, 1, 1);
  EnsureShaders();
  lw::SLWRenderJob* source = &firstJob;
  lw::SLWRenderJob* slotJob = nullptr;
  const bool taken = bContentThroughSlot != 0 &&
                     lw::SLWContentExchangeSlot::Acquire(entityId, lw::kInfiniteTimeout,
                                                         &exchangeSlot, &slotJob) == 1 &&
                     slotJob != nullptr;
  if (taken) source = slotJob;
  const auto giveBack = [&]() {
    if (taken) lw::SLWContentExchangeSlot::Release(&exchangeSlot, entityId);
  };
  // Live content goes through the correction job as on the direct path (with the overlay image
  // composed over it where there is one); other content is drawn as it is.
  lw::SLWRenderTexture* content = source->Texture(0);
  const bool live = windowState.bContinuousRefresh != 0 && source->tKind == kKindPlain;
  if (live) ComposeLayers(&content);
  lw::SLWRenderTexture* buffer = nullptr;
  double seconds = 0.0;
  int queueError = 0;
  if (lw::SLWPresentQueue::CurrentWriteBuffer(&context->presentQueue, &buffer, &seconds,
                                              &queueError) != 1) {
    giveBack();
    return FailWith(error, queueError, -1);
  }
  if (lw::SLWShaderSet::BeginRenderToTexture(0, &shaders, buffer, 1, context->projection, nullptr,
                                             kOpaqueBlack) != 1) {
    giveBack();
    return FailWith(error, lw::kErrDxBeginFailed, -1);
  }
  if (live) {
    DrawContentWith(source, content, 0);
  } else if (lw::SLWRenderJob::IsDrawable(source) == 1) {
    lw::DrawRenderJob(&shaders, source);
  }
  if (bOverlayInUse != 0 && lw::SLWRenderJob::IsDrawable(&overlayJob) == 1) {
    lw::DrawRenderJob(&shaders, &overlayJob);
  }
  // The rate the statistics tell is the present thread's.
  if (param.bShowStatistics != 0) DrawStatistics(source, content, seconds);
  const int ended = lw::SLWShaderSet::EndRenderToTexture(&shaders, nullptr, 1, 1);
  giveBack();
  if (ended != 1) return FailWith(error, lw::kErrDxEndFailed, -1);
  if (lw::SLWPresentQueue::Commit(&context->presentQueue, &queueError) != 1) {
    return FailWith(error, queueError, -1);
  }
  bContentTimePending = 0;
  // The content clock ticks with each new content frame here too: the frame is on its way to
  // the display, whose present thread shows it next.
  if (TickContentClock() != 1) return FailWith(error, kTimeSyncLockFailed, -1);
  return FailWith(error, 0, 1);
}

}  // namespace LWRunTimeEnvironement

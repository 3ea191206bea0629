// The display output's reaction to its data sets: the change word read bit by bit, the new state
// taken over, the render jobs concerned refreshed and a frame asked for; the link given back as
// soon as nothing more is read from it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/agents/data_set.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/maps/content_rect_projection.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_texture_upload.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/window_input.h"

namespace LWRunTimeEnvironement {
namespace {

// Handed to the image uploads as their margin while bBorder is set; without a border they get
// 0.0f.
constexpr float kBorderMargin = 0.01f;
constexpr uint32_t kFocusKeepCapture = 0x01;
constexpr int32_t kKindAdjustmentImage = 3;  // the first job showing an adjustment image
constexpr int32_t kKindCamera = 4;
constexpr int32_t kKindWarp = 5;
constexpr int32_t kKindPlainColoured = 14;
constexpr int32_t kKindBicubic = 26;
constexpr float kTakeOver = 1e-7f;  // a smaller change of a value is none
constexpr int32_t kStatisticsWindow = 59;

// A grid the correction can use: at least four points, every position and texture finite.
bool UsableGrid(const lw::SLWWarpGrid& grid) {
  // An empty grid fails here too. One NaN or infinite coordinate rejects the whole grid, so
  // callers keep the grid they already have.
  if (grid.points.Count() < 4) return false;
  for (int32_t i = 0; i < grid.points.Count(); ++i) {
    const auto& p = grid.points[i];
    if (!std::isfinite(p.Position.X) || !std::isfinite(p.Position.Y) ||
        !std::isfinite(p.Texture.X) || !std::isfinite(p.Texture.Y)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Compares the claim pair with the one held and acts on the difference. A new non-zero pair[0]
// takes the keyboard focus, a zero one drops the claim, and an unchanged one only updates the
// flags in pair[1].
void CLWIA_DxDisplay::ApplyFocus(CLWInterOb* link) {
  int32_t pair[2] = {0, 0};
  if (link->Read(kChannelRenderClaim, pair) != 1 || bOwnWindow == 0) return;
  if (pair[0] == inputFocus[0] && pair[1] == inputFocus[1]) return;
  // Capture is let go when the claim ends or its keep bit is missing: {7, 1} keeps it, while {7,
  // 0} and {0, 1} release it.
  if (lwos::GetCapture() == window.hWnd && window.hWnd != nullptr &&
      (pair[0] == 0 || (pair[1] & kFocusKeepCapture) == 0)) {
    lwos::ReleaseCapture();
  }
  if (pair[0] != 0 && pair[0] != inputFocus[0]) {
    // The claim is stored before the focus calls because both can run the window procedure before
    // they return, and its handlers must already find the new pair.
    inputFocus[0] = pair[0];
    inputFocus[1] = pair[1];
    if (window.hWnd != nullptr) {
      lwos::SetFocus(window.hWnd);
      // SetFocus sends no WM_SETFOCUS to a window that already has the focus, so the message is
      // sent explicitly. When the focus really moves, the handler can therefore run twice.
      lwos::SendMessage(window.hWnd, lwos::WM_SETFOCUS, 0, 0);
    }
  } else if (pair[0] == 0) {
    inputFocus[0] = 0;
    inputFocus[1] = pair[1];
  } else {
    inputFocus[1] = pair[1];
  }
}

// 1, or -1 when the view record cannot be read.
int CLWIA_DxDisplay::ApplyView(CLWInterOb* link, int32_t* frameWanted) {
  SLWDisplayViewRecord record;
  if (link->Read(kChannelDisplayView, &record) != 1) return -1;
  SLWInitialView& current = windowState.view;
  const uint32_t fWindow = record.initial.fFlags;
  const auto fShow = static_cast<uint32_t>(record.initial.tMode);
  // The record is compared with the state held in current, so a repeated record changes nothing.
  // Without a window the old flags stay in current, and the difference is still there for a later
  // record to apply.
  if (bOwnWindow != 0 && window.hWnd != nullptr) {
    const bool topmostChanged = ((fWindow ^ current.fFlags) & lw::kViewTopmost) != 0;
    const bool shownChanged =
        ((fShow ^ static_cast<uint32_t>(current.tMode)) & lw::kShowVisible) != 0;
    if (topmostChanged || shownChanged) {
      // With NOMOVE and NOSIZE the zero coordinates in the call are ignored, and NOZORDER does the
      // same for the topmost argument. If only visibility goes from off to on, the flags are
      // NOMOVE, NOSIZE, NOZORDER and SHOWWINDOW.
      uint32_t flags = lwos::SWP_NOMOVE | lwos::SWP_NOSIZE;
      if (!topmostChanged) flags |= lwos::SWP_NOZORDER;
      if (shownChanged) {
        flags |= (fShow & lw::kShowVisible) != 0 ? lwos::SWP_SHOWWINDOW
                                                 : lwos::SWP_HIDEWINDOW | lwos::SWP_NOACTIVATE;
      }
      lwos::SetWindowPos(
          window.hWnd,
          (fWindow & lw::kViewTopmost) != 0 ? lwos::HWND_TOPMOST : lwos::HWND_NOTOPMOST, 0, 0, 0, 0,
          flags);
    }
    // Acts on a change of the bit only, so a second record with the cursor still hidden does not
    // hide it again. Hover tracking is withdrawn for as long as the cursor is hidden.
    if (((fShow ^ static_cast<uint32_t>(current.tMode)) & lw::kShowCursorHidden) != 0) {
      if ((fShow & lw::kShowCursorHidden) != 0) {
        HideCursorExactly();
        window.fTrackAllowed &= ~lw::kTrackHover;
      } else {
        window.fTrackAllowed |= lw::kTrackHover;
      }
    }
    // Only the topmost bit is taken from the record; the other bits of current.fFlags keep their
    // values.
    current.fFlags = (current.fFlags & ~lw::kViewTopmost) | (fWindow & lw::kViewTopmost);
    current.tMode = static_cast<int32_t>(fShow);
  }
  current.iWords[5] = record.initial.iWords[5];  // bTimeSync
  if (record.initial.iWords[4] != current.iWords[4]) {
    // Stored whether or not the selection below succeeds, so the same value in a later record does
    // not start another selection.
    current.iWords[4] = record.initial.iWords[4];  // tCalibContent: the content chosen anew
    if (ReselectContent()) *frameWanted = 1;
  }
  return 1;
}

// False stands for three cases: no compound link, no read lock, or a selection that did not return
// 1. Callers then ask for no frame on its account.
bool CLWIA_DxDisplay::ReselectContent() {
  return pCompoundLink != nullptr && LockLinkForRead(pCompoundLink) == 1 &&
         OnCompoundsChanged(pCompoundLink, 0) == 1;
}

int CLWIA_DxDisplay::ContentRectProjection(const float* requested, float* matrix, float* rectOut,
                                           int32_t width, int32_t height) {
  return lw::ContentRectProjection(Context(), requested, matrix, rectOut, width, height);
}

// Shows black through the first job by uploading a 2 x 2 image. Gives 0 without a device context,
// -1 when the image cannot be made, otherwise the result of the upload.
int CLWIA_DxDisplay::BuildBlackQuad() {
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr) return 0;
  lw::SLWImage black;
  lw::SLWImageDesc desc{};
  if (lw::SLWImageDesc::Set(&desc, nullptr, 2, 2, lw::LW_PF_BGRA32, 1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(&black, &desc, 1) != 1) {
    return -1;
  }
  std::memset(lw::SLWImage::GetFirstPlane(&black)->data, 0, static_cast<size_t>(desc.BytPerBm));
  // The memset also zeroed alpha, which would leave the black transparent. This sets bytes 3, 7,
  // 11 and 15, the alpha of the four 4-byte pixels.
  for (int32_t i = 0; i < 4; ++i) {
    static_cast<uint8_t*>(lw::SLWImage::GetFirstPlane(&black)->data)[i * 4 + 3] = 0xFF;
  }
  // ApplyContent keeps an image here while there is no device; black replaces that one as well.
  lw::SLWImage::Reset(&contentImage);
  if (firstJob.tKind != 2) lw::SLWRenderJob::Clear(&firstJob);  // a lookup job, say
  return lw::UploadImageRegionToJob(&black, context, &firstJob, &black.desc, nullptr, 0.0f, 0,
                                    nullptr, 0.0f, 0);
}

int CLWIA_DxDisplay::UploadContentImage(const lw::SLWImageDesc* desc, const void* pixels,
                                        lw::SLWRenderJob* job, float targetAspect) {
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr || desc == nullptr || pixels == nullptr) return 0;
  // The job's texture is made for the image as for planes: a first referenced frame, one of a
  // new size and the image shown again after a reset find none of their own.
  lw::SLWTextureDesc texture;
  texture.Reset();
  if (lw::SLWTextureDesc::Describe(0, &texture, desc->tImage, context->vendorClass, 0, nullptr,
                                   desc->tImage) != 1) {
    return 0;
  }
  return lw::UploadImageToJob(&texture, context, job, desc, pixels, targetAspect, 0, nullptr,
                              bBorder != 0 ? kBorderMargin : 0.0f, 1);
}

// The aspect an upload fits its image into, where 0.0f means stretching it over the whole content.
// As the tests show, a 2:1 image in 4:3 content covers two thirds of the height, rows 1/6 to 5/6.
float CLWIA_DxDisplay::UploadAspect(const SLWDxContent& record) const {
  return record.bAspectFromCalib != 0 && contentAspectFactor > kTakeOver ? contentAspect : 0.0f;
}

// For camera and bicubic jobs the two low bits belong to the job itself, and a plain assignment of
// the content flags would lose them. With job flags 0x03 and content flags 0x10 such a job gets
// 0x13, a job of another kind 0x10.
int32_t CLWIA_DxDisplay::ContentJobFlags(uint32_t flags) const {
  const int32_t maps = contentJob.tKind == kKindCamera || contentJob.tKind == kKindBicubic
                           ? contentJob.flags & 0x03
                           : 0;
  return static_cast<int32_t>(flags) | maps;
}

void CLWIA_DxDisplay::ApplyContentParams(const SLWDxContent& record, bool suspended) {
  // Read before the flags are overwritten: the XOR further down needs the old value to find the
  // bits that were toggled.
  const int32_t before = contentJob.flags;
  contentJob.flags = ContentJobFlags(contentFlags);
  lw::SLWRenderJob::SetColorFactors(&record.colorFactors, &contentJob);
  // A live change from gamma 1.0 to 2.2 refills the curve texture; a record repeating 2.2 leaves
  // it alone.
  const bool newGamma = std::fabs(record.gamma - contentGamma) > kTakeOver;
  contentGamma = record.gamma;
  // Without a device only the state is kept: the selection after the reset builds from it.
  if (suspended) return;
  if (newGamma) lw::FillGammaCurve(lw::SLWRenderJob::GammaTexture(&contentJob), contentGamma);
  const int32_t changed = before ^ contentJob.flags;
  if ((contentJob.tKind == kKindCamera || contentJob.tKind == kKindWarp) &&
      (changed & static_cast<int32_t>(kContentConversionA)) != 0) {
    LoadColourCorrectionMaps();  // the offset and gain maps loaded or let go
  }
  if (contentJob.tKind == kKindCamera &&
      (changed & static_cast<int32_t>(kContentConversionB)) != 0) {
    RerenderColourImage();  // the flag chooses the colour map's plane
  }
  // No test for a change is made here: the colour factors were just set, and this job shows them
  // only once its mesh is built again.
  if (contentJob.tKind == kKindPlainColoured) {
    // The plain job carries its colours in its vertices.
    const int32_t width = bOwnWindow != 0 ? window.wClient : deviceInfo.rDimW;
    const int32_t height = bOwnWindow != 0 ? window.hClient : deviceInfo.rDimH;
    BuildContentMesh(&contentJob, &contentGrid, width, height, nullptr, 0, 0);
  }
}

void CLWIA_DxDisplay::ApplyContentImage(const SLWDxContent& record, int32_t* frameWanted) {
  lw::SLWDxRenderContext* context = Context();
  int uploaded = 0;
  // Delivered content lies in the exchange slot, which the frames then draw; any other content
  // comes through the first job.
  bContentThroughSlot = record.tSource == kContentSourcePlanes && bOwnWindow != 0 &&
                                record.bDelivered != 0 && exchangeSlot.ownerId == entityId
                            ? 1
                            : 0;
  // uploaded stays 0 when a source could not be shown, which the black fallback after the switch
  // relies on.
  switch (record.tSource) {
    case kContentSourcePlanes:
      if (bContentThroughSlot != 0) {
        uploaded = 1;  // the texture-fill path already put it into the textures
        break;
      }
      uploaded = context != nullptr
                     ? lw::UploadImageRegionToJob(
                           &record.image, context, &firstJob, &record.image.desc, nullptr,
                           UploadAspect(record), 0, nullptr, bBorder != 0 ? kBorderMargin : 0.0f, 0)
                     : 0;
      break;
    case kContentSourceImageObject:
      uploaded = UploadContentImage(&record.imageObjectDesc, record.pImageObject, &firstJob,
                                    UploadAspect(record));
      break;
    case kContentSourceGeometry:
      // Content looked up through a canvas map, filled one image at a time.
      uploaded = UploadCanvasLookupImage(&record.image, &record.colorFactors, 0);
      if (uploaded != 1) BuildBlackQuad();
      break;
    default:
      uploaded = BuildBlackQuad();  // an unknown source is shown black
      break;
  }
  // Planes that failed fall back to black here, and canvas lookups did so in their own case. The
  // flags below are set in either case, so black also gets its frame.
  if (uploaded != 1 && record.tSource == kContentSourcePlanes) BuildBlackQuad();
  bNewContentFrame = 1;
  bContentTimePending = 1;
  *frameWanted = 1;
}

// Takes over parameters first, then geometry, then the image, so an upload already sees the new
// border and flags. The record is used through a pointer, so the link must stay held until this
// returns.
void CLWIA_DxDisplay::ApplyContent(CLWInterOb* link, bool own, int32_t* frameWanted,
                                   lwos::HANDLE* sync) {
  SLWDxContent* record = nullptr;
  if (link->Read(own ? kChannelCalibStateAEdit : kChannelCalibStateAAddress, &record) != 1 ||
      record == nullptr || record->fChanged == 0) {
    return;
  }
  *sync = record->syncHandle;
  const bool suspended = Context() == nullptr;
  if ((record->fChanged & kContentParamsChanged) != 0) {
    // Refresh on request needs both an own window and static content; any other combination keeps
    // the output drawing continuously.
    windowState.bContinuousRefresh =
        bOwnWindow != 0 && (record->fContent & kContentStatic) != 0 ? 0 : 1;
    bOverlayInUse = bOwnWindow != 0 && (record->fContent & kContentShowOverlay) != 0 ? 1 : 0;
    bAntiAlias = (record->fContent & kContentAntiAlias) != 0 ? 1 : 0;
    bBorder = (record->fContent & kContentBorder) != 0 ? 1 : 0;
    contentFlags = record->fContent & kContentJobFlags;
    // This option bit overrules the record: conversion A stays off even when the content asks for
    // it.
    if ((renderOptions & 0x10) != 0) contentFlags &= ~kContentConversionA;
    ApplyContentParams(*record, suspended);
    *frameWanted = 1;
  }
  if ((record->fChanged & kContentGeometryChanged) != 0) {
    uint32_t geometry = record->fGeometry;
    if ((geometry & kGeometryCalibId) != 0 && record->calibId != lastCalibId) {
      // Remembered even without a device or when the selection fails. The grid bit then stays set,
      // and the record's own grid is tried below.
      lastCalibId = record->calibId;
      if (!suspended && ReselectContent()) {
        *frameWanted = 1;
        geometry &= ~kGeometryWarpGrid;  // the selection took the calibration's grid
      }
    }
    if ((geometry & kGeometryWarpGrid) != 0) {
      // A grid the correction cannot use leaves the previous one in place.
      if (UsableGrid(record->grid) &&
          (suspended ? lw::SLWWarpGrid::CopyFrom(&contentGrid, &record->grid)
                     : ApplyContentGrid(record->grid)) == 1 &&
          (record->fImage & kContentGeometryNoFrame) == 0) {
        *frameWanted = 1;
      }
    }
    if ((geometry & kGeometryRecord) != 0) {
      std::memcpy(contentGeometry, record->geometry, sizeof(contentGeometry));
      if (!suspended) RerenderColourImage();  // the curve comes from the geometry
      *frameWanted = 1;
    }
    // Both grid bits read the same record->grid, so a record carrying both gives the two grids the
    // same points. The second grid asks for no frame.
    if ((geometry & kGeometrySecondGrid) != 0 && UsableGrid(record->grid)) {
      lw::SLWWarpGrid::CopyFrom(&secondGrid, &record->grid);
    }
    if ((geometry & kGeometryColourMaps) != 0 && !suspended &&
        ApplyColourMaps(record->image) == 1) {
      *frameWanted = 1;
    }
    if ((geometry & kGeometryPlacement) != 0) {
      contentPlacement = record->placement;
      *frameWanted = 1;
    }
    if ((geometry & kGeometryMask) != 0 && !suspended && ApplyMask(&record->mask) == 1) {
      *frameWanted = 1;
    }
  }
  if ((record->fChanged & kContentImageChanged) != 0 && firstJob.tKind == kKindAdjustmentImage) {
    // The first job shows a display's adjustment image: content waits until it is dropped.
  } else if ((record->fChanged & kContentImageChanged) != 0 && !suspended) {
    ApplyContentImage(*record, frameWanted);
    if (own) TakeOwnPicture();
  } else if ((record->fChanged & kContentImageChanged) != 0) {
    // No device now: the image is kept and uploaded once the device is back.
    if (record->tSource == kContentSourcePlanes) lw::CopyImage(&record->image, &contentImage);
    bContentTimePending = 1;
  }
}

// Shows the record's planes as the overlay image. Any other source, and an upload that fails,
// clears the job, so no outdated overlay stays on screen.
void CLWIA_DxDisplay::ApplyOverlayImage(CLWInterOb* link, bool own, int32_t* frameWanted) {
  SLWDxContent* record = nullptr;
  if (link->Read(own ? kChannelCalibStateCEdit : kChannelCalibStateCAddress, &record) != 1 ||
      record == nullptr || (record->fChanged & kContentImageChanged) == 0 || Context() == nullptr) {
    return;
  }
  if (record->tSource == kContentSourcePlanes &&
      lw::UploadImageRegionToJob(&record->image, Context(), &overlayImageJob, &record->image.desc,
                                 nullptr, 0.0f, 0, nullptr, bBorder != 0 ? kBorderMargin : 0.0f,
                                 0) == 1) {
    *frameWanted = 1;
    return;
  }
  lw::SLWRenderJob::Clear(&overlayImageJob);
  *frameWanted = 1;
}

// Builds the overlay even while it is switched off, but asks for a frame only when it is in use.
// The caller applies content state A first, so bOverlayInUse already reflects a switch made in the
// same change word.
void CLWIA_DxDisplay::ApplyOverlayRequest(CLWInterOb* link, bool own, int32_t* frameWanted) {
  SLWDxContent* record = nullptr;
  if (link->Read(own ? kChannelCalibStateBEdit : kChannelCalibStateBAddress, &record) != 1 ||
      record == nullptr || (record->fChanged & kContentImageChanged) == 0 || Context() == nullptr) {
    return;
  }
  int built = 0;
  switch (record->tSource) {
    case 0:
      // Removing an overlay that is not there costs no frame.
      if (overlayJob.tKind != 0) {
        lw::SLWRenderJob::Clear(&overlayJob);
        if (bOverlayInUse != 0) *frameWanted = 1;
      }
      return;
    case kOverlaySourceGrid:
      // secondRect[0] serves as a switch here: 1.0 passes 1, 0.0 passes 0.
      built = BuildGridOverlay(&record->grid, record->secondRect[0] > 0.5f ? 1 : 0);
      break;
    case kOverlaySourcePoints:
      built = BuildPointMarkers(&record->grid);
      break;
    default:
      return;
  }
  if (built == 1 && bOverlayInUse != 0) *frameWanted = 1;
}

// Starts the frame average and the fill figures anew with a window of 59. The present queue's
// figures are reset only when the context presents from its own thread.
void CLWIA_DxDisplay::ResetStatistics() {
  lw::SLWFrameIntervalAverage::SetWindow(&statistics.frames, kStatisticsWindow);
  std::fill(statistics.fill, statistics.fill + 3, 0.0);
  if (lw::SLWDxRenderContext* context = Context(); context != nullptr && context->bPresentThread) {
    lw::SLWPresentQueue::ResetStatistics(&context->presentQueue, kStatisticsWindow);
  }
}

void CLWIA_DxDisplay::HandOver(lwos::HANDLE sync, int32_t frameWanted) {
  if (sync == nullptr) return;
  // The handle waits for the next present only if one is coming and none is kept yet, since
  // pendingSync has room for one.
  if (frameWanted != 0 && bOwnWindow != 0 && pendingSync == nullptr) {
    pendingSync = sync;  // released by the next present
    return;
  }
  // Released at once; a hand-over already kept for the next present stays.
  const lwos::HANDLE pending = pendingSync;
  // This handle goes out at once. The earlier one is written back afterwards, whatever the call
  // leaves in pendingSync, so that it is not lost.
  PresentSynchronised(sync, 1);
  pendingSync = pending;
}

// Expects the link locked and has given it back on every return, with *stillHeld at 0. Returns -1
// with lastError set when the device check fails with a negative result, otherwise 1, even if the
// check stopped the remaining work.
int CLWIA_DxDisplay::ApplyDataSetChanges(int32_t* frameWanted, int32_t* stillHeld, int32_t cycle,
                                         CLWInterOb* link) {
  *frameWanted = 0;
  *stillHeld = 1;
  const bool own = link == pOwnLink;
  const auto release = [&]() {
    // Makes a second call harmless: the link may already have been given back by done() when the
    // release at the end runs.
    if (*stillHeld == 0) return;
    *stillHeld = 0;
    if (cycle != 0 && link->IsTrigger()) {
      link->EndCycle(1);
    } else {
      link->Unlock();
    }
  };
  uint32_t word = 0;
  // An unreadable change word counts as no change; the device is still checked and the link given
  // back.
  if (link->Read(kChannelStatus, &word) != 1) word = 0;
  const auto done = [&](uint32_t bits) {
    // With the view and content A bits set, the link stays held after the view and is given back
    // right after the content. A bit not handled below never clears, and the last release then
    // covers it.
    word &= ~bits;
    if (word == 0) release();
  };
  // Focus and view come before the device check, so window changes take effect even when the
  // device is not usable.
  if ((word & kDxRenderClaimChanged) != 0) {
    ApplyFocus(link);
    done(kDxRenderClaimChanged);
  }
  if ((word & kDxViewChanged) != 0) {
    ApplyView(link, frameWanted);
    done(kDxViewChanged);
  }
  int checkError = 0;
  // A missing device counts as passed: the new state is still taken over, with a null context, for
  // use once a device exists.
  const int checked = device && device->Exists() ? CheckDevice(&checkError) : 1;
  if (checked != 1) {
    release();
    if (checked < 0) lastError = checkError;
    return checked < 0 ? -1 : 1;
  }
  lw::SLWDxRenderContext* context = Context();
  if ((word & kDxParamChanged) != 0) {
    if (link->Read(kChannelDxDisplayParam, &param) == 1) {
      if (context != nullptr) lw::ApplyRenderStates(context, param);
      if (param.bResetStatistics != 0) {
        ResetStatistics();
        // Cleared in the output's own copy so that one request resets the figures once.
        param.bResetStatistics = 0;
      }
      *frameWanted = 1;
    }
    done(kDxParamChanged);
  }
  if ((word & kDxRenderStateChanged) != 0) {
    // Reads into a part of param, so it has to follow the block above: reading the whole of param
    // afterwards would overwrite the newer view parameters.
    if (link->Read(kChannelRenderState, &param.viewParams) == 1) {
      if (context != nullptr) context->SetProjection(false, &param.viewParams);
      *frameWanted = 1;
    }
    done(kDxRenderStateChanged);
  }
  lwos::HANDLE sync = nullptr;
  // Content A goes first because it sets bOverlayInUse and bBorder, which the handlers for B and C
  // read.
  if ((word & kDxCalibStateAChanged) != 0) {
    ApplyContent(link, own, frameWanted, &sync);
    done(kDxCalibStateAChanged);
  }
  if ((word & kDxCalibStateBChanged) != 0) {
    ApplyOverlayRequest(link, own, frameWanted);
    done(kDxCalibStateBChanged);
  }
  if ((word & kDxCalibStateCChanged) != 0) {
    ApplyOverlayImage(link, own, frameWanted);
    done(kDxCalibStateCChanged);
  }
  if ((word & kDxCorrectionsChanged) != 0) {
    ApplyCorrectionEntries(link, frameWanted);
    done(kDxCorrectionsChanged);
  }
  // The link goes back before the hand-over, which needs only the handle copied out of the record,
  // so other users of the data set do not wait for it.
  release();
  HandOver(sync, *frameWanted);
  return 1;
}

}  // namespace LWRunTimeEnvironement

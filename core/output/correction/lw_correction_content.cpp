// What the correction agent writes into its output's content, grid and overlay layers: the
// frames of its source (copied, by reference or by direct upload; its own pending frame by plane
// exchange), the selection that tShow asks for, the grid picture, and the reactions to its
// control data set and to a new output rectangle.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/resource_pictures.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/correction/lw_correction_grid_picture.h"
#include "core/output/correction/lw_correction_handover.h"
#include "core/output/correction/lw_correction_shared.h"
#include "core/output/display/agent_link_helpers.h"
#include "core/output/display/content_exchange_slot.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

using output_links::Fail;

// Numbers that tell why nothing was shown. Those for a missing output and a missing frame go into
// resultWord with a result of 1, as these are ordinary states. The others are passed to Fail as
// errors.
constexpr int kResultNoOutput = 1;
constexpr int kResultNoLayer = 5;
constexpr int kResultNoFrame = 13;
constexpr int kResultNotRelocked = 19;
constexpr int kResultNoImage = 40;
constexpr int kResultNoPending = 75;
// RenderNow waits no longer than this for the source, so a source that is being written does not
// hold up the agent.
constexpr uint32_t kSourceTryMs = 1;
constexpr int32_t kContentCacheType = kDataSetTypeContentCache;

// Callers use planes.data[0] directly after this test, so it covers the image pointer, the count,
// the plane pointer and the plane's own validity, in that order.
bool HasFirstPlane(const lw::SLWImage* image) {
  return image != nullptr && image->planes.count > 0 && image->planes.data[0] != nullptr &&
         lw::SLWImageBuffer::IsValid(image->planes.data[0]) == 1;
}

// A copy of from's first plane (bytes, fill stamps and state) in to's. false when to's plane
// cannot be made.
bool CopyFirstPlane(const lw::SLWImage& from, lw::SLWImage* to) {
  // The target needs a first plane already, which is why callers run FitImageToDesc before this.
  return lw::SLWImageBuffer::CopyFrom(to->planes.data[0], from.planes.data[0]) == 1;
}

}  // namespace

bool FitImageToDesc(lw::SLWImage* image, const lw::SLWImageDesc& desc) {
  // The comparison and the creation both use a copy with tDesired set to 1, whatever the caller's
  // descriptor says. An image made here therefore equals the next frame of the same format, and
  // its memory is used again instead of being allocated for each frame.
  lw::SLWImageDesc one = desc;
  one.tDesired = 1;
  if (lw::SLWImage::GetFirstPlane(image) != nullptr &&
      lw::SLWImageDesc::Equals(&image->desc, &one)) {
    return true;
  }
  return lw::SLWImage::Create(image, &one, 0) == 1;
}

// Returns 1 when the layer has the frame and 0 when no matching plane could be made or filled.
// With kReference the layer only borrows the pixel pointer, so the caller has to keep the frame
// unchanged until the output has read it and then take the pointer back.
int HandFrameToLayer(lw::SLWImage* frame, FrameHandOver how, SLWDxContent* layer,
                     lw::SLWImageDesc* scratch) {
  if (how == FrameHandOver::kReference) {
    *scratch = frame->desc;
    scratch->tDesired = 1;
    layer->tSource = kContentSourceImageObject;
    layer->imageObjectDesc = *scratch;
    layer->pImageObject = frame->planes.data[0]->data;
    return 1;
  }
  if (!FitImageToDesc(&layer->image, frame->desc)) return 0;
  if (how == FrameHandOver::kExchange) {
    // Only the plane pointers change places. Both images have the same format after the fitting
    // above, so the frame is left with a plane that still matches its descriptor and can take the
    // next picture.
    std::swap(layer->image.planes.data[0], frame->planes.data[0]);
  } else if (!CopyFirstPlane(*frame, &layer->image)) {
    return 0;
  }
  layer->tSource = kContentSourcePlanes;
  return 1;
}

// --- source links --------------------------------------------------------------------------------

void CLWPA_LWCorrection::DropSource() {
  if (pSourceLink != nullptr) {
    // Has to happen while pSourceLink is still set, because UnregisterFromCache reaches the cache
    // through it and does nothing when it is null.
    if (bCacheRegistered != 0) UnregisterFromCache();
    int error = 0;
    CLWInterOb* link = pSourceLink;
    pSourceLink = nullptr;
    links.RemoveLink(&link, timeout, &error);
  }
  bCacheRegistered = 0;
  // With -1 here, ControlChanged sees any source that is named next as a new one and links it.
  state.idSourceSet = -1;
}

int CLWPA_LWCorrection::RegisterWithCache(CLWDataSet* cache) {
  if (RegisterWithContentCache(this, cache, contentEntries, &cacheSources) != 1) return -1;
  bCacheRegistered = 1;
  return 1;
}

void CLWPA_LWCorrection::UnregisterFromCache() {
  if (bCacheRegistered == 0 || pSourceLink == nullptr) return;
  UnregisterFromContentCache(this, pSourceLink->pDataSet);
  bCacheRegistered = 0;
}

// Returns 1 with the source linked, started and active. A failure undoes the steps taken so far,
// and state.idSourceSet gets the id only at the very end.
int CLWPA_LWCorrection::LinkSource(int32_t id, int* error) {
  CLWDataSet* dataSet = output_links::FindById(this, id, error);
  if (dataSet == nullptr) return -1;
  const bool cache = dataSet->type == kContentCacheType;
  // A content cache is told of the agent's layers before the link is made, so each failure further
  // down has to withdraw that registration too.
  if (cache && RegisterWithCache(dataSet) != 1) return Fail(error, kErrCorrBadRequest);
  // The cache's frames come with its message 72, not with notifications.
  if (output_links::Connect(this, dataSet, cache ? 0 : 8, &pSourceLink, error) != 1) {
    if (cache) {
      // The registration is withdrawn through the data set itself, because there is no finished
      // link through which UnregisterFromCache could find the cache.
      UnregisterFromContentCache(this, dataSet);
      bCacheRegistered = 0;
    }
    return -1;
  }
  int startError = 0;
  if (pSourceLink->Start(&startError) != 1 || pSourceLink->Activate() != 1) {
    // DropSource removes the link and, for a cache, the registration as well.
    DropSource();
    return Fail(error, startError != 0 ? startError : kErrCorrBadRequest);
  }
  state.idSourceSet = id;
  return 1;
}

// Draws the cache's current picture into the output. The cache is locked for reading first and the
// output for writing second. A cache that cannot be locked counts as nothing to draw and gives 1,
// while an output that cannot be locked is an error.
int CLWPA_LWCorrection::RenderFromCache(int* error) {
  if (pOutputLink == nullptr || cacheSources.count <= 0) {
    resultWord = kResultNoOutput;
    return 1;
  }
  if (LockLinkForRead(pSourceLink) != 1) return 1;
  SLWLinkHold sourceHold;
  sourceHold.Adopt(pSourceLink);
  if (LockLinkForWrite(pOutputLink) != 1) return Fail(error, kErrCorrNotLockable);
  ClearCompoundStatus(pOutputLink);
  if (renderParam.tMode != 0) {
    WriteOverlayLayer(error);
    // Mode 4 goes on to draw the live picture underneath its overlay. The other modes show a fixed
    // selection instead, so the cache can be released before that is drawn.
    if (renderParam.tMode != 4) {
      sourceHold.Unlock();
      const int shown = ShowSelection(true, error);
      pOutputLink->Unlock();
      return shown;
    }
  }
  SLWDxContent* layer = nullptr;
  if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) != 1 || layer == nullptr) {
    pOutputLink->DiscardNotify();
    pOutputLink->Unlock();
    return Fail(error, kResultNoLayer);
  }
  lw::SLWCaptureFormatParam request;
  int64_t now = 0;
  stopwatch.Read(&now);
  // The frame due now on the stopwatch the producers stamp their frames with.
  PrepareCacheRender(this, &cacheSources, &descScratch, now, &request);
  const bool keepRatio = renderParam.iModeValue != 0;
  // Into the output's render textures: the cache renders into the agent's frame image (it sits
  // below the output and cannot reach its textures), which is then uploaded as a source's frame.
  const bool direct = DirectTargets() != nullptr;
  request.pImage = direct ? &cacheFrame : &layer->image;
  const bool rendered = pSourceLink->Read(kChannelContentCacheEntry, &request) == 1;
  // There are three outcomes. The picture was uploaded directly, or the cache rendered straight
  // into the layer's image, or the black frame stands in for it. A direct upload that fails ends
  // with the black frame too, since in that case the cache never drew into the layer's image.
  if (rendered && direct && HasFirstPlane(&cacheFrame) &&
      DeliverDirect(cacheFrame.desc, cacheFrame.planes.data[0]->data, layer)) {
    layer->fImage = static_cast<uint32_t>(bPartialContent);
    layer->bAspectFromCalib = keepRatio ? 1 : 0;
  } else if (rendered && !direct) {
    layer->tSource = kContentSourcePlanes;
    layer->fImage = static_cast<uint32_t>(bPartialContent);
    layer->bAspectFromCalib = keepRatio ? 1 : 0;
    layer->bDelivered = 0;
  } else if (HasFirstPlane(&blackFrame) && lw::CopyImage(&blackFrame, &layer->image) == 1) {
    layer->bAspectFromCalib = 0;
    layer->tSource = kContentSourcePlanes;
    layer->bDelivered = 0;
  } else {
    // Not even a black frame is available, so the layer is marked as having no source.
    layer->tSource = 0;
  }
  layer->fChanged = kContentImageChanged;
  layer->syncHandle = nullptr;
  // The picture has been uploaded or rendered by now, so the cache is free for others before the
  // output is released.
  sourceHold.Unlock();
  pOutputLink->Unlock();
  resultWord = 0;
  return 1;
}

// --- frames --------------------------------------------------------------------------------------

bool CLWPA_LWCorrection::DirectUploadWanted() const {
  // The transport settings have separate switches for a compound output and for a single display,
  // and the output in use decides which one counts.
  return bCompoundOutput != 0 ? transport.bUseDirectCntOnMultiDisp != 0
                              : transport.bUseDirectCntOnSingleDisp != 0;
}

// Null means that frames go through the layer's image instead: the upload is switched off, or the
// output offers no first render target. pOutputLink must be set and is locked by the callers,
// since the array is read through it.
DisplayWordArray* CLWPA_LWCorrection::DirectTargets() {
  DisplayWordArray* targets = nullptr;
  if (!DirectUploadWanted() || pOutputLink->Read(kChannelRenderTargetsAddress, &targets) != 1 ||
      targets == nullptr || targets->count <= 0 || targets->data[0] == nullptr) {
    return nullptr;
  }
  return targets;
}

// False leaves the layer unmarked, so the caller can still hand the frame over in another way. The
// pixels are read only during this call.
bool CLWPA_LWCorrection::DeliverDirect(const lw::SLWImageDesc& desc, const void* pixels,
                                       SLWDxContent* layer) {
  DisplayWordArray* targets = DirectTargets();
  if (targets == nullptr) return false;
  auto* first = static_cast<lw::SLWContentExchangeSlot*>(targets->data[0]);
  const float margin = (FlagsInForce(renderParam) & 0x10) != 0 ? 0.01f : 0.0f;
  // The 64-bit stamp is passed on as two 32-bit halves, the low one first: 0x100000002 becomes 2
  // and 1.
  const uint64_t stamp = desc.TmPerBm;
  if (lw::UploadImageToTexture(timeout, first, &desc, pixels, renderParam.iModeValue != 0 ? 1 : 0,
                               layer->iUploadParam, margin,
                               static_cast<int32_t>(stamp & 0xFFFFFFFFu),
                               static_cast<int32_t>(stamp >> 32)) != 1) {
    return false;
  }
  // The further outputs of a compound get the same picture, up to the first that cannot take it.
  for (int32_t i = 1; i < targets->count; ++i) {
    auto* further = static_cast<lw::SLWContentExchangeSlot*>(targets->data[i]);
    if (further == nullptr || lw::CopySlotPicture(timeout, first, further) != 1) break;
  }
  // Tells a picture that is already in the render targets from one that waits in the layer. The
  // paths that fill the layer itself set this to 0.
  layer->bDelivered = 1;
  layer->tSource = kContentSourcePlanes;
  return true;
}

// With held set, the source link arrives locked for reading and is released here on each path.
// Without it, the pending frame is shown. Returns 1 when the frame was shown or there was nothing
// to show, 0 when it was postponed or handed over by reference, and -1 on failure.
int CLWPA_LWCorrection::TakeFrame(bool held, bool announce, int* error) {
  CLWInterOb* source = held ? pSourceLink : nullptr;
  const auto releaseSource = [&]() {
    // The lock is tested first, so this can be called again after an early release, as happens
    // after a direct upload.
    if (source != nullptr && source->IsLocked()) source->Unlock();
  };
  if (pOutputLink == nullptr) {
    releaseSource();
    resultWord = kResultNoOutput;
    return 1;
  }
  if (!held) {
    // A newer frame is already announced, so the waiting one is out of date and is dropped unseen.
    if (pSourceLink != nullptr && pSourceLink->IsNotified()) {
      bPending = 0;
      return 1;
    }
    // Without a pending frame there is work only in the modes other than 0, which need their
    // overlay or fixed selection written.
    if (bPending == 0 && renderParam.tMode == 0) return 1;
  }
  if (announce && hwndFrontend != nullptr && parent != nullptr) {
    const int32_t sourceSet = pSourceLink != nullptr ? pSourceLink->GetDataSetId() : -1;
    lwos::PostMessage(hwndFrontend, lw::WM_LW_PRESENTER_SOURCE,
                      static_cast<lwos::WPARAM>(ParentId()), static_cast<lwos::LPARAM>(sourceSet));
  }
  int32_t converted = 0;
  if (pOutputLink->LockForWrite(&converted, timeout) != 1) {
    // The waiting frame stays where it is, and a new message to the agent itself tries again later
    // without blocking here.
    if (!held) {
      bPending = 1;
      return PostSelf(kCorrMsgPushPending, error) == 1 ? 0 : -1;
    }
    // The output is busy: a copy of the frame waits in the pending frame. The source is only
    // held for reading, so its picture stays as it is: other readers (further corrections of
    // the same input, the presenter's snapshots) hold it at the same time, and a still picture
    // is never written again.
    lw::SLWImage* image = nullptr;
    if (source->Read(kChannelImageAddress, &image) == 1 && HasFirstPlane(image)) {
      // The pending image is made anew only when geometry or tImage differ from the incoming
      // frame. For a run of equal frames its memory is reused and just the contents are replaced.
      if (!HasFirstPlane(&pendingFrame) ||
          lw::SLWImageDesc::SameGeometry(&pendingFrame.desc, &image->desc) != 1 ||
          pendingFrame.desc.tImage != image->desc.tImage) {
        if (!FitImageToDesc(&pendingFrame, image->desc)) {
          releaseSource();
          return Fail(error, kResultNoPending);
        }
        bPending = 0;
      }
      if (!CopyFirstPlane(*image, &pendingFrame)) {
        releaseSource();
        return Fail(error, kResultNoPending);
      }
      // One push for the pending frame, however many frames wait in turn.
      const bool queued = bPending != 0 || PostSelf(kCorrMsgPushPending, error) == 1;
      if (queued) bPending = 1;
      releaseSource();
      return queued ? 0 : -1;
    }
    releaseSource();
    return Fail(error, kResultNoPending);
  }
  ClearCompoundStatus(pOutputLink);
  if (renderParam.tMode != 0) {
    WriteOverlayLayer(error);
    // As with the cache, only mode 4 shows the live frame with its overlay. ShowSelection gets
    // true because the output is locked and its overlay written already.
    if (renderParam.tMode != 4) {
      releaseSource();
      const int shown = ShowSelection(true, error);
      pOutputLink->Unlock();
      return shown;
    }
  }
  SLWDxContent* layer = nullptr;
  if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) != 1 || layer == nullptr) {
    releaseSource();
    pOutputLink->DiscardNotify();
    pOutputLink->Unlock();
    return Fail(error, kResultNoLayer);
  }
  lw::SLWImage* frame = &pendingFrame;
  if (held) {
    frame = nullptr;
    source->Read(kChannelImageAddress, &frame);
  }
  // A held frame is newer than one still waiting, so the waiting one no longer counts. Its queued
  // message then finds nothing pending and returns in mode 0.
  bPending = 0;
  // The descriptor and the plane have to agree before the pixels are read by an upload, a copy or
  // the output. A frame that fails the test clears the layer's source, and the output is still
  // notified so that it stops showing the old picture.
  if (frame == nullptr || !HasFirstPlane(frame) || lw::IsValidImageDesc(frame->desc) != 1 ||
      !lw::PlaneMatchesDesc(frame->desc, frame->planes.data[0])) {
    releaseSource();
    layer->tSource = 0;
    layer->fChanged = kContentImageChanged;
    pOutputLink->Unlock();
    resultWord = kResultNoFrame;
    return 1;
  }
  const bool keepRatio = renderParam.iModeValue != 0;
  bool referenced = false;
  const bool delivered = DeliverDirect(frame->desc, frame->planes.data[0]->data, layer);
  // The upload has finished with the pixels, so other users of the source need not wait for the
  // rest.
  if (delivered) releaseSource();
  if (!delivered) {
    referenced = transport.bWithoutDuplicates != 0;
    // A held frame belongs to the source, which others may be reading, so it is copied. The
    // pending frame is the agent's own and can give its plane away without a copy. A reference is
    // used for either when the transport asks for no duplicates.
    const FrameHandOver how = referenced ? FrameHandOver::kReference
                              : held     ? FrameHandOver::kCopy
                                         : FrameHandOver::kExchange;
    if (HandFrameToLayer(frame, how, layer, &descScratch) != 1) {
      releaseSource();
      pOutputLink->DiscardNotify();
      pOutputLink->Unlock();
      return Fail(error, kResultNoImage);
    }
    layer->fImage = static_cast<uint32_t>(bPartialContent);
    layer->bAspectFromCalib = keepRatio ? 1 : 0;
    layer->bDelivered = 0;
  }
  layer->fChanged = kContentImageChanged;
  if (referenced) {
    // The frame stays referenced exactly until the output has read it: the exclusive lock below
    // waits for the output's read of the notified record.
    pOutputLink->Unlock();
    int32_t again = 0;
    if (pOutputLink->LockForWrite(&again, timeout) != 1) {
      releaseSource();
      return Fail(error, kResultNotRelocked);
    }
    // The layer is read again because the output was unlocked in between. The pointer is cleared
    // only if it is still the one lent out here. After this the layer no longer refers to the
    // frame, and the source may be released.
    if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) == 1 && layer != nullptr &&
        layer->pImageObject == frame->planes.data[0]->data) {
      layer->pImageObject = nullptr;
      lw::SLWImageDesc::Reset(&layer->imageObjectDesc);
    }
    // Taking the pointer back is not news for the output, so this second unlock sends no
    // notification.
    pOutputLink->DiscardNotify();
    pOutputLink->Unlock();
    releaseSource();
    return 0;
  }
  releaseSource();
  pOutputLink->Unlock();
  return 1;
}

// Draws whatever applies at the moment: the fixed selection without a source, the cache's picture
// with a registered cache, otherwise the source's current frame. A postponed frame, which
// TakeFrame reports as 0, counts as done here.
int CLWPA_LWCorrection::RenderNow(int* error) {
  if (pSourceLink == nullptr) return ShowSelection(false, error);
  if (bCacheRegistered != 0) return RenderFromCache(error);
  if (pSourceLink->IsLocked()) return 1;  // its notification is queued and brings the frame
  if (pSourceLink->Lock(1, kSourceTryMs) != 1) return 1;
  return TakeFrame(true, false, error) < 0 ? -1 : 1;
}

// --- selection and overlay -----------------------------------------------------------------------

int CLWPA_LWCorrection::LoadTestPattern(lw::SLWImage* image, bool postscan) {
  // The patterns are tried in order: the file named by the frontend, then the postscan picture if
  // asked for, then the built-in one. A file that does not load simply leads to the next, and 0
  // means that none could be used.
  char path[260] = {};
  if (core != nullptr && FrontendOf(core).GetDataSetFilePath(path, timeout) == 1 && path[0] != 0 &&
      lw::LoadImageFile(path, image) == 1) {
    return 1;
  }
  if (postscan && core != nullptr) {
    char folder[260] = {};
    int folderError = 0;
    if (FrontendOf(core).GetDataFolder(folder, sizeof(folder), &folderError, timeout) == 1) {
      const std::string file = std::string(folder) + "res/postscan_test.png";
      if (lw::LoadImageFile(file.c_str(), image) == 1) return 1;
    }
  }
  const lw::SLWImageDesc* desc = nullptr;
  const uint8_t* pixels = nullptr;
  // A compound output takes the wide pattern regardless of its size. A single display takes it
  // only if its width and height count as wide.
  const bool wide = bCompoundOutput != 0 || lw::IsWideOutput(OutputWidth(), OutputHeight());
  if ((wide ? lw::LoadStdTestPatternWide(&desc, &pixels)
            : lw::LoadStdTestPattern(&desc, &pixels)) != 1 ||
      desc == nullptr || pixels == nullptr || lw::IsConsistentImageDesc(desc) != 1) {
    return 0;
  }
  // The image is fitted to the pattern's descriptor first, so that a plane for this format exists
  // before the bytes are copied into it.
  if (!FitImageToDesc(image, *desc)) return 0;
  lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(image);
  std::memcpy(plane->data, pixels, static_cast<size_t>(desc->BytPerBm));
  // The copy moves bytes only, so the plane's state has to be set by hand.
  plane->state = 1;
  return 1;
}

// With alreadyLocked the caller has the output locked, has written the overlay and unlocks
// afterwards. Otherwise this method does all three itself. A missing or busy output is noted in
// resultWord and still gives 1.
int CLWPA_LWCorrection::ShowSelection(bool alreadyLocked, int* error) {
  if (pOutputLink == nullptr) {
    resultWord = kResultNoOutput;
    return 1;
  }
  if (!alreadyLocked && LockLinkForWrite(pOutputLink) != 1) {
    resultWord = kResultNoOutput;
    return 1;
  }
  const auto done = [&](int result) {
    if (!alreadyLocked) {
      // After a failure the output is released without being notified. A caller that brought its
      // own lock decides this for itself.
      if (result < 0) pOutputLink->DiscardNotify();
      pOutputLink->Unlock();
    }
    return result;
  };
  ClearCompoundStatus(pOutputLink);
  // A frame's path wrote the overlay already.
  if (!alreadyLocked && renderParam.tMode != 0) WriteOverlayLayer(error);
  SLWDxContent* layer = nullptr;
  if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) != 1 || layer == nullptr) {
    return done(Fail(error, kResultNoLayer));
  }
  const int32_t keep = renderParam.iModeValue != 0 ? 1 : 0;
  // Each mode fills the layer's image: empty for 1, the test image for 2 and 5, black for 3, the
  // first mask's image for 6. Mode 0, mode 4 and unknown values share the default, which shows the
  // test pattern in test image mode and black otherwise, also when no pattern loads.
  switch (renderParam.tMode) {
    case 1:
      lw::SLWImage::Reset(&layer->image);
      break;
    case 2:
    case 5:
      lw::CopyImage(&testImage, &layer->image);
      layer->bAspectFromCalib = keep;
      break;
    case 3:
      lw::CopyImage(&blackFrame, &layer->image);
      layer->bAspectFromCalib = 0;
      break;
    case 6:
      // Without any mask the image is emptied, so that the previous picture does not remain on the
      // output.
      if (maskEntries.head != nullptr) {
        lw::CopyImage(&maskEntries.head->image, &layer->image);
      } else {
        lw::SLWImage::Reset(&layer->image);
      }
      layer->bAspectFromCalib = 0;
      break;
    default:
      layer->bAspectFromCalib = keep;
      if (!TestImageMode() || LoadTestPattern(&layer->image, false) != 1) {
        lw::CopyImage(&blackFrame, &layer->image);
      }
      break;
  }
  layer->fChanged = kContentImageChanged;
  layer->fImage = static_cast<uint32_t>(bPartialContent);
  layer->tSource = kContentSourcePlanes;
  layer->bDelivered = 0;
  resultWord = 0;
  return done(1);
}

// Needs pOutputLink set and locked for writing, and leaves unlocking to the caller.
int CLWPA_LWCorrection::WriteOverlayLayer(int* error) {
  SLWDxContent* overlay = nullptr;
  if (pOutputLink->Read(kChannelCalibStateCEdit, &overlay) != 1 || overlay == nullptr) {
    return Fail(error, kResultNoLayer);
  }
  const int32_t show = renderParam.tMode;
  // These three modes show the grid on top of their picture. For the others the overlay is
  // emptied, which also removes a grid left from an earlier mode.
  if (show == 3 || show == 4 || show == 5) {
    lw::DrawGridPicture(grid, OutputWidth(), OutputHeight(), false, &overlay->image);
    overlay->bAspectFromCalib = 0;
    std::memset(overlay->secondRect, 0, sizeof(overlay->secondRect));
  } else {
    lw::SLWImage::Reset(&overlay->image);
  }
  overlay->fChanged = kContentImageChanged;
  overlay->tSource = kContentSourcePlanes;
  overlay->bDelivered = 0;
  return 1;
}

// --- control changes -----------------------------------------------------------------------------

void ConvertColourForm(lw::SLWColorFactors* factors, bool wasOn) {
  // The two directions undo each other, and 1.0 stands for itself in both forms. With wasOn false,
  // 0.5 becomes 1.5 to the fifth power, about 7.59, and 1.25 becomes 0.75. With wasOn true, 7.59
  // gives 2 minus its fifth root, which is 0.5 again, and 0.75 gives 1.25.
  for (float* f : {&factors->red, &factors->green, &factors->blue}) {
    if (*f == 1.0f) continue;
    if (wasOn) {
      *f = *f > 1.0f ? 2.0f - std::pow(*f, 0.2f) : 2.0f - *f;
    } else {
      *f = *f > 1.0f ? 2.0f - *f : std::pow(2.0f - *f, 5.0f);
    }
  }
}

// With inGuiPath the request is already in requestedParam, so the control data set is not read and
// the source stays linked. Returns 1 when the change was applied or there was nothing to apply it
// to, and -1 on failure.
int CLWPA_LWCorrection::ControlChanged(bool inGuiPath, int* error) {
  if (!inGuiPath) {
    int32_t newSource = -1;
    // Copied first, because the read below overwrites contentEntries and the old layers are needed
    // for the comparison.
    const std::vector<SLWPresenterLayer> before(contentEntries.data,
                                                contentEntries.data + contentEntries.count);
    ReadCorrectionControl(pControlLink, &requestedParam, &newSource, &contentEntries);
    // New layers on the same content cache are a new registration too: the cache waits for the
    // sources it was told.
    const bool newLayers =
        bCacheRegistered != 0 &&
        (before.size() != static_cast<size_t>(contentEntries.count) ||
         (!before.empty() && std::memcmp(before.data(), contentEntries.data,
                                         before.size() * sizeof(SLWPresenterLayer)) != 0));
    // The old source goes before the new one is linked. A newSource of -1 therefore just ends the
    // link, and an unchanged source with unchanged layers is left alone.
    if (newSource != state.idSourceSet || newLayers) {
      DropSource();
      int linkError = 0;
      // What the cache holds already is drawn at once: a source that wrote its only frame (a
      // still picture) before the registration sends nothing the wait would hear.
      if (newSource >= 0 && LinkSource(newSource, &linkError) == 1 && bCacheRegistered != 0) {
        PostSelf(kCorrMsgRenderNow, nullptr);
      }
    }
  }
  // The source is linked anew even without a selection or an output, but the parameters below need
  // both.
  if (!HasSelection() || pOutputLink == nullptr) return 1;
  // Takes the request over into renderParam and grid and reports what changed. The flags below
  // turn that report into the smallest set of writes.
  const SLWRequestedChange c = TakeRequestedParams(requestedParam, &renderParam, &grid);
  const bool writeFlags = c.changedFlags != 0;
  const bool writeParams = c.colourConverted || (writeFlags && pControlLink == nullptr);
  const bool writeGrid = c.gridAligned;
  const bool rerender = c.rerender;
  // Returning to mode 0 only has to empty the overlay, and that is done here. For the other modes
  // the overlay is written along with the frame or the selection.
  const bool writeOverlay = c.showChanged && renderParam.tMode == 0;
  const bool handlesChanged = (c.changedFlags & 0x08) != 0;
  if (handlesChanged) {
    // The handles are taken down first and built again only if bit 0x08 was clear before, meaning
    // that it has just been switched on.
    bHandlesOn = 0;
    if ((c.oldMask & 0x08) == 0) BuildHandles();
  }
  if ((writeParams || writeGrid) && LockLinkForWrite(pOwnLink) == 1) {
    if (writeParams) pOwnLink->Write(kChannelRenderParam, &renderParam);
    if (writeGrid) pOwnLink->Write(kChannelWarpGrid, &grid);
    // The own data set is released before the output is locked, so the two are not held together
    // here.
    pOwnLink->Unlock();
  }
  if (LockLinkForWrite(pOutputLink) != 1) return -1;
  ClearCompoundStatus(pOutputLink);
  SLWDxContent* layer = nullptr;
  if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) != 1 || layer == nullptr) {
    pOutputLink->DiscardNotify();
    pOutputLink->Unlock();
    return Fail(error, kResultNoLayer);
  }
  // Starts from no change, so the output acts only on what is marked from here on.
  layer->fChanged = 0;
  if (writeFlags) {
    layer->fChanged = kContentParamsChanged;
    layer->fContent = renderParam.fFeaturesAvail;
    layer->colorFactors = renderParam.colorFactors;
    if (handlesChanged) {
      // With handles, the first word is set only if the grid layer was really written. Without
      // them, the claim goes out as constructed and the layer behind kChannelCalibStateB is
      // written as null.
      SLWRenderClaim claim;
      if (bHandlesOn != 0) {
        if (WriteGridLayer() == 1) {
          claim.words[0] = 1;
        }
        claim.words[1] = 7;
      } else {
        pOutputLink->Write(kChannelCalibStateB, nullptr);
      }
      pOutputLink->Write(kChannelRenderClaim, &claim);
    }
  }
  if (writeOverlay) WriteOverlayLayer(error);
  pOutputLink->Unlock();
  // Posted after the unlock, because drawing locks the output for itself.
  if (rerender) return PostSelf(kCorrMsgRenderNow, error) == 1 ? 1 : -1;
  return 1;
}

// --- the output's rectangle ----------------------------------------------------------------------

int CLWPA_LWCorrection::ReadOutputRect() {
  int32_t rect[4] = {0, 0, 0, 0};
  CLWAgent* owner = pDisplayLink != nullptr ? pDisplayLink->pDataSetOwner : nullptr;
  bool answered = false;
  lw::SLWCompletion completion;
  // The display's own agent is asked for the rectangle and answers into the local array through
  // the completion. Both the posting and the completion's result must be good for the answer to
  // count.
  if (owner != nullptr && completion.Create(this) == 1) {
    completion.timeout = timeout;
    completion.payload = rect;
    int postError = 0;
    answered =
        CLWAgent::PostMessage(owner, kAgentMsgClientRect, reinterpret_cast<intptr_t>(&completion),
                              &postError, timeout) == 1 &&
        completion.result == 1;
  }
  if (answered) {
    std::memcpy(outputRect, rect, sizeof(rect));
  } else {
    // Without an answer the rectangle becomes all zero rather than keeping the last one, which may
    // no longer apply.
    std::memset(outputRect, 0, sizeof(outputRect));
  }
  return answered ? 1 : 0;
}

int CLWPA_LWCorrection::OutputPlaced(int32_t agentId) {
  CLWAgent* owner = pDisplayLink != nullptr ? pDisplayLink->pDataSetOwner : nullptr;
  // Messages about other agents' outputs are ignored. Only the agent that owns the plain display's
  // data set matters, even while a compound output is in use.
  if (owner == nullptr || owner->entityId != agentId) return 1;
  // The ratio is renewed only for a rectangle with a positive size, which also keeps a zero height
  // out of the division. An output of 1920 by 1200 gives 1.6; otherwise the grid keeps its earlier
  // ratio.
  if (ReadOutputRect() == 1 && OutputHeight() > 0 && OutputWidth() > 0) {
    grid.viewRatio = static_cast<float>(OutputWidth()) / static_cast<float>(OutputHeight());
  }
  // Handles that are shown are rebuilt after the new rectangle and ratio are in place, and before
  // the grid is applied.
  if (bHandlesOn != 0) BuildHandles();
  return ApplyGrid(false, false, 1, false, false);
}

}  // namespace LWRunTimeEnvironement

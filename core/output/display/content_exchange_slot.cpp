/*
 * Shares one render job between the output that draws it and the agents that supply its content,
 * with the slot's gate keeping them apart. A filler takes the gate in BeginFill, writes rows in
 * memory and gives it back in EndFill; a whole frame is copied in by UploadImageToTexture or
 * CopySlotPicture. Both ways leave a mark, bDirty or bPictureNew, and the owner's next Acquire
 * moves what is pending into the content texture. LockSlotContentTexture instead keeps the gate
 * after it returns. Open comes first, since filling, locking and copying refuse a slot without a
 * render context.
 */
#include "core/output/display/content_exchange_slot.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_texture_upload.h"

namespace lw {
namespace {

// The render context doubles as the open mark: Open sets it once the gate exists,
// ResetExchangeSlot clears it. A null slot counts as not open.
bool IsOpen(const SLWContentExchangeSlot* slot) {
  return slot != nullptr && slot->renderContext != nullptr;
}

bool GateTaken(const SLWContentExchangeSlot* slot) {
  return slot->gate.state.load() == 2;
}

// Level 0 of the content texture handed out as rows in memory (a system-memory texture's own).
bool HandOut(SLWContentExchangeSlot* slot) {
  SLWRenderTexture* rt = slot->job.Texture(0);
  if (rt == nullptr || rt->texture == nullptr) return false;
  SLWDeviceTexture* t = rt->texture;
  if (t->pool() == kPoolSystemMemory) {
    // A system-memory texture is written in place, so nothing is left to upload and EndFill can
    // end the lock at once.
    slot->lockedBits = t->bits();
  } else {
    // The rows start as zeros, not as the texture's present content, and TakeBack uploads them
    // whole, so what a filler leaves unwritten reaches the texture as zeros. A pitch of 24 with 4
    // rows gives 96 bytes.
    slot->lockRows.assign(static_cast<size_t>(t->pitch()) * static_cast<size_t>(t->height()), 0);
    slot->lockedBits = slot->lockRows.data();
  }
  slot->lockedPitch = static_cast<int32_t>(t->pitch());
  slot->bLocked = 1;
  return true;
}

// The rows given back: into the texture when written (on the device's thread), else dropped.
void TakeBack(SLWContentExchangeSlot* slot, bool upload) {
  SLWRenderTexture* rt = slot->job.Texture(0);
  if (upload && rt != nullptr && rt->texture != nullptr &&
      rt->texture->pool() != kPoolSystemMemory && !slot->lockRows.empty()) {
    rt->texture->WriteRows(slot->lockRows.data(), rt->texture->pitch());
  }
  // This ends the life of the bits pointer given to the filler, so the upload has to come before
  // it.
  slot->lockRows.clear();
  slot->lockRows.shrink_to_fit();
  slot->lockedBits = nullptr;
  slot->lockedPitch = 0;
  slot->bLocked = 0;
  slot->bDirty = 0;
}

// The picture handed in by another thread into the slot's job (the output's thread, gate held).
void UploadPicture(SLWContentExchangeSlot* slot) {
  // Cleared before the upload is tried: a picture that cannot be uploaded is not tried again at
  // each Acquire.
  slot->bPictureNew = 0;
  SLWTextureDesc texDesc;
  texDesc.Reset();
  const SLWImageDesc* desc = &slot->pictureDesc;
  if (SLWTextureDesc::Describe(0, &texDesc, desc->tImage, slot->vendorClass,
                               slot->bPicturePointFilter, nullptr, desc->tImage) == 1 &&
      UploadImageToJob(&texDesc, slot->renderContext, &slot->job, desc, slot->pictureRows.data(),
                       slot->bPictureFit != 0 ? slot->targetAspect : 0.0f, slot->bClearOnCreate,
                       nullptr, slot->pictureMargin, 1) == 1) {
    // The words go in only after a successful upload, which is what leaves a texture 0 to hold
    // them.
    slot->job.Texture(0)->userWord1 = slot->pictureWords[0];
    slot->job.Texture(0)->userWord2 = slot->pictureWords[1];
  }
}

// Empty rows mean that the slot has no picture. bPictureNew cannot tell that, as it is also 0 for
// a picture already uploaded and kept for copies.
void DropPicture(SLWContentExchangeSlot* slot) {
  slot->pictureRows.clear();
  slot->pictureRows.shrink_to_fit();
  slot->bPictureNew = 0;
}

// The pixel format of what the slot shows or is about to: its picture, else its content
// texture's; -1 for neither.
int32_t PictureFormat(SLWContentExchangeSlot* slot) {
  // A picture still waiting outranks the texture, whose content it replaces at the next Acquire.
  if (!slot->pictureRows.empty()) return slot->pictureDesc.tImage;
  const SLWRenderTexture* rt = slot->job.Texture(0);
  return rt != nullptr && rt->texture != nullptr ? rt->desc.tImage : -1;
}

}  // namespace

SLWContentExchangeSlot::SLWContentExchangeSlot() {
  Init(this);
}

// Touches neither the job nor the row buffers nor the gate's event. An opened slot goes through
// ResetExchangeSlot first; with its event left over, Open would return -1.
void SLWContentExchangeSlot::Init(SLWContentExchangeSlot* slot) {
  if (slot == nullptr) return;
  slot->ownerId = slot->bLockable = slot->bClearOnCreate = 0;
  slot->renderContext = nullptr;
  slot->vendorClass = 4;
  slot->targetAspect = 0.0f;
  slot->gate.autoReset = 1;
  slot->fillerId = slot->lockedPitch = 0;
  slot->lockedBits = nullptr;
  slot->value = 0;
  slot->bActive = 1;
  slot->bLocked = slot->bDirty = 0;
  slot->kindWord = 0;
  slot->stamp = 0;
  SLWFrameIntervalAverage::Init(&slot->intervals);
}

int SLWContentExchangeSlot::Open(SLWContentExchangeSlot* slot, SLWDxRenderContext* context,
                                 int32_t ownerId, int32_t vendorClass, float targetAspect) {
  if (slot == nullptr || IsOpen(slot) || context == nullptr || context->pDevice == nullptr) {
    return 0;
  }
  // The gate is made before any field is stored, so a failure here leaves the slot not open.
  if (slot->gate.event != nullptr || slot->gate.Init(false) != 1) return -1;
  slot->ownerId = ownerId;
  slot->renderContext = context;
  // Out-of-range arguments are clamped, not refused: class 9 becomes 4, and aspect -1 becomes 0,
  // the value UploadPicture also passes when no fit is wanted.
  slot->vendorClass = std::min(vendorClass, 4);
  slot->bLockable = 1;
  slot->targetAspect = std::max(targetAspect, 0.0f);
  return 1;
}

int SLWContentExchangeSlot::Acquire(int32_t ownerId, uint32_t timeout, SLWContentExchangeSlot* slot,
                                    SLWRenderJob** job) {
  if (job != nullptr) *job = nullptr;
  if (!IsOpen(slot) || slot->ownerId != ownerId) return -1;
  if (slot->bLockable != 0) {
    const int taken = slot->gate.Wait(timeout);
    if (taken != 1) return taken;
  }
  // A fill under way (fillerId set) keeps its rows until EndFill. With both kinds pending the
  // fill's rows go first, into the texture they were sized for, and the picture is written last.
  if (slot->bDirty != 0 && slot->fillerId == 0) TakeBack(slot, true);
  if (slot->bPictureNew != 0 && slot->fillerId == 0) UploadPicture(slot);
  if (job != nullptr) *job = &slot->job;
  return 1;
}

// Pairs with a successful Acquire. A gate that is not taken is left alone and the result is still
// 1.
int SLWContentExchangeSlot::Release(SLWContentExchangeSlot* slot, int32_t ownerId) {
  if (slot == nullptr || slot->ownerId != ownerId) return -1;
  if (GateTaken(slot)) slot->gate.Set();
  return 1;
}

int SLWContentExchangeSlot::SetClearFlag(int32_t ownerId, uint32_t timeout,
                                         SLWContentExchangeSlot* slot, int32_t bTake) {
  if (!IsOpen(slot) || slot->ownerId != ownerId) return -1;
  // Without bTake the flag is set at once, even while another agent holds the gate.
  const bool take = bTake != 0 && slot->bLockable != 0;
  if (take) {
    const int taken = slot->gate.Wait(timeout);
    if (taken != 1) return taken;
  }
  slot->bClearOnCreate = 1;
  if (take) slot->gate.Set();
  return 1;
}

int SLWContentExchangeSlot::BeginFill(SLWContentExchangeSlot* slot, int32_t* pitch, uint8_t** bits,
                                      int32_t* tImage, int32_t rect[4], int32_t fillerId,
                                      uint32_t timeout) {
  if (!IsOpen(slot)) return -1;
  if (fillerId == 0) return -2;
  if (slot->bLockable != 0) {
    const int taken = slot->gate.Wait(timeout);
    if (taken != 1) return taken;
  }
  if (!HandOut(slot)) {
    // A failed BeginFill must not keep the gate, since no EndFill follows it.
    if (GateTaken(slot)) slot->gate.Set();
    return -2;
  }
  const SLWRenderTexture* rt = slot->job.Texture(0);
  // From here the gate stays taken across the return; only EndFill with this same id ends the fill
  // normally. Zero is refused above because it means that nobody is filling.
  slot->fillerId = fillerId;
  if (pitch != nullptr) *pitch = slot->lockedPitch;
  if (bits != nullptr) *bits = slot->lockedBits;
  if (tImage != nullptr) *tImage = rt->tImage;
  if (rect != nullptr) {
    rect[0] = rect[1] = 0;
    rect[2] = std::max(static_cast<int32_t>(rt->contentWidth), 0);
    rect[3] = std::max(static_cast<int32_t>(rt->contentHeight), 0);
  }
  return 1;
}

int SLWContentExchangeSlot::EndFill(int32_t fillerId, SLWContentExchangeSlot* slot, int32_t word1,
                                    int32_t word2) {
  if (!IsOpen(slot)) return -1;
  if (fillerId == 0 || fillerId != slot->fillerId) return -2;
  slot->bDirty = 1;  // uploaded by the output side's next acquire
  if (SLWRenderTexture* rt = slot->job.Texture(0)) {
    rt->userWord1 = word1;
    rt->userWord2 = word2;
    // The rows are already the texture's own, so this only ends the lock and clears the bDirty set
    // above.
    if (rt->texture != nullptr && rt->texture->pool() == kPoolSystemMemory) TakeBack(slot, false);
  }
  // Cleared before the gate is given back, because the next Acquire skips the upload while a
  // filler is recorded.
  slot->fillerId = 0;
  if (GateTaken(slot)) return slot->gate.Set();
  return 1;
}

// Waits for no gate, so it can also end the hold left by LockSlotContentTexture. Rows from a
// finished fill that no Acquire has uploaded are dropped too, as bLocked stays 1 until then.
void ResetExchangeSlot(SLWContentExchangeSlot* slot) {
  if (slot == nullptr) return;
  if (slot->bLocked != 0) TakeBack(slot, false);
  DropPicture(slot);
  SLWRenderJob::Clear(&slot->job);
  slot->gate.Close();
  slot->ownerId = slot->bLockable = slot->bActive = slot->bLocked = 0;
  slot->fillerId = 0;
  slot->renderContext = nullptr;
  slot->kindWord = 4;
  slot->stamp = 0;
}

void ReleaseExchangeSlot(SLWContentExchangeSlot* slot) {
  if (slot == nullptr) return;
  DropPicture(slot);
  SLWRenderJob::Clear(&slot->job);
  slot->gate.Close();
}

int UploadImageToTexture(uint32_t timeout, SLWContentExchangeSlot* slot, const SLWImageDesc* desc,
                         const void* pixels, int32_t bFit, int32_t bPointFilter, float margin,
                         int32_t word1, int32_t word2) {
  if (!IsOpen(slot) || desc == nullptr || pixels == nullptr) return -1;
  // Only the output's thread has the device: the rows wait for its next acquire.
  if (desc->tImage < 0 || desc->tImage > 17 || IsValidImageDesc(*desc) != 1 ||
      desc->BytPerBm <= 0) {
    return -2;
  }
  if (slot->bLockable != 0) {
    const int taken = slot->gate.Wait(timeout);
    if (taken != 1) return taken;
  }
  int result = 1;
  try {
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    // Reads BytPerBm bytes, so pixels must hold at least that many. A second frame before the next
    // Acquire replaces the first.
    slot->pictureRows.assign(bytes, bytes + desc->BytPerBm);
    slot->pictureDesc = *desc;
    slot->bPictureFit = bFit;
    slot->bPicturePointFilter = bPointFilter;
    slot->pictureMargin = margin;
    slot->pictureWords[0] = word1;
    slot->pictureWords[1] = word2;
    slot->bPictureNew = 1;
  } catch (const std::bad_alloc&) {
    // Running out of memory also costs the slot its earlier picture, so no old rows are paired
    // with a new descriptor.
    DropPicture(slot);
    result = -2;
  }
  if (slot->bLockable != 0) slot->gate.Set();
  return result;
}

int CopySlotPicture(uint32_t timeout, SLWContentExchangeSlot* from, SLWContentExchangeSlot* to) {
  // The same slot twice is refused: the second wait would be for a gate this call already holds.
  if (!IsOpen(from) || !IsOpen(to) || from == to) return -1;
  const auto take = [timeout](SLWContentExchangeSlot* slot) {
    return slot->bLockable != 0 ? slot->gate.Wait(timeout) : 1;
  };
  const auto give = [](SLWContentExchangeSlot* slot) {
    if (slot->bLockable != 0) slot->gate.Set();
  };
  const int fromTaken = take(from);
  if (fromTaken != 1) return fromTaken;
  const int toTaken = take(to);
  if (toTaken != 1) {
    give(from);
    return toTaken;
  }
  int result = -1;
  // Read only once the gate of to is held, since fills and uploads change what it looks at. The -1
  // of an empty slot accepts a picture of any format.
  const int32_t format = PictureFormat(to);
  if (from->pictureRows.empty()) {
    result = -1;
  } else if (format >= 0 && format != from->pictureDesc.tImage) {
    result = 0;
  } else {
    try {
      // Whole rows: both hold the same descriptor.
      to->pictureRows.assign(from->pictureRows.begin(), from->pictureRows.end());
      to->pictureDesc = from->pictureDesc;
      // The fit request is copied but not the aspect, so each slot fits the picture to its own
      // targetAspect when it uploads.
      to->bPictureFit = from->bPictureFit;
      to->bPicturePointFilter = from->bPicturePointFilter;
      to->pictureMargin = from->pictureMargin;
      to->pictureWords[0] = from->pictureWords[0];
      to->pictureWords[1] = from->pictureWords[1];
      to->bPictureNew = 1;
      result = 1;
    } catch (const std::bad_alloc&) {
      DropPicture(to);
      result = -2;
    }
  }
  give(to);
  give(from);
  return result;
}

int LockSlotContentTexture(SLWContentExchangeSlot* slot, int32_t* pitch, uint8_t** bits,
                           int32_t* tImage, int32_t width, int32_t height, int32_t format,
                           int32_t value, int32_t bFit, int32_t bPointFilter, float margin,
                           uint32_t timeout) {
  if (!IsOpen(slot)) return -1;
  // Checked before the gate, so a bad request never waits; a height of at least 1 also keeps the
  // aspect division below from dividing by zero.
  if (value == 0 || width < 1 || height < 1) return -2;
  if (slot->bLockable != 0) {
    const int taken = slot->gate.Wait(timeout);
    if (taken != 1) return taken;
  }
  SLWTextureDesc desc;
  desc.Reset();
  bool ok = format >= 0 && format <= 17 &&
            SLWTextureDesc::Describe(0, &desc, format, slot->vendorClass, bPointFilter, nullptr,
                                     format) == 1 &&
            CreateJobContentTexture(slot->renderContext, &desc, width, height, slot->bClearOnCreate,
                                    &slot->job) == 1;
  if (ok && bFit != 0) {
    ok = FitSubRect(slot->job.Texture(0), static_cast<float>(width) / static_cast<float>(height),
                    slot->targetAspect, margin) == 1;
  }
  // HandOut runs only when the texture was made and fitted. On success the gate stays taken and no
  // fillerId is recorded, so EndFill does not end this lock.
  if (!ok || !HandOut(slot)) {
    if (GateTaken(slot)) slot->gate.Set();
    return -2;
  }
  slot->value = value;
  if (pitch != nullptr) *pitch = slot->lockedPitch;
  if (bits != nullptr) *bits = slot->lockedBits;
  if (tImage != nullptr) *tImage = slot->job.Texture(0)->tImage;
  return 1;
}

}  // namespace lw

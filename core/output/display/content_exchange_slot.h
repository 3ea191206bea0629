#pragma once
// The content-exchange slot of an output: another agent writes a frame straight into the
// texture the output then draws, under the slot's gate. On GL a fill writes rows in memory (the
// "locked" level 0), which the output's side uploads into the texture when it next acquires the
// slot, since only the output's thread has the device. A whole frame handed in
// (UploadImageToTexture) waits as the slot's picture in the same way.
#include <cstdint>
#include <vector>

#include "core/imaging/images/image.h"
#include "core/output/render/frame_interval_average.h"
#include "core/output/render/render_job.h"
#include "core/runtime/base/events.h"

namespace lw {

class SLWDxRenderContext;

struct SLWContentExchangeSlot {
  int32_t ownerId = 0;
  int32_t bLockable = 0;
  int32_t bClearOnCreate = 0;
  SLWDxRenderContext* renderContext = nullptr;
  int32_t vendorClass = 4;
  float targetAspect = 0.0f;
  SLWEvent gate;
  SLWRenderJob job;
  int32_t fillerId = 0;
  int32_t lockedPitch = 0;
  uint8_t* lockedBits = nullptr;
  int32_t value = 0;  // what the lock was taken for (LockSlotContentTexture)
  int32_t bActive = 0;
  int32_t bLocked = 0;  // level 0 is handed out
  int32_t bDirty = 0;   // rows written, not yet in the texture
  int32_t kindWord = 0;
  int64_t stamp = 0;
  std::vector<uint8_t> lockRows;  // the handed-out level 0 of a GL texture
  SLWFrameIntervalAverage intervals;
  // The last frame handed in whole, kept for copies into further slots; bPictureNew while the
  // output has not uploaded it yet.
  std::vector<uint8_t> pictureRows;
  SLWImageDesc pictureDesc{};
  int32_t bPictureNew = 0;
  int32_t bPictureFit = 0;
  int32_t bPicturePointFilter = 0;
  float pictureMargin = 0.0f;
  int32_t pictureWords[2] = {0, 0};

  SLWContentExchangeSlot();
  SLWContentExchangeSlot(const SLWContentExchangeSlot&) = delete;
  SLWContentExchangeSlot& operator=(const SLWContentExchangeSlot&) = delete;

  static void Init(SLWContentExchangeSlot* slot);
  // 1 opened for ownerId; 0 already open or without context or device; -1 gate event trouble.
  static int Open(SLWContentExchangeSlot* slot, SLWDxRenderContext* context, int32_t ownerId,
                  int32_t vendorClass, float targetAspect);
  // Output side: the gate taken (lockable), written rows uploaded, *job the slot's job. 1; -1 not
  // open or another owner; the gate's result.
  static int Acquire(int32_t ownerId, uint32_t timeout, SLWContentExchangeSlot* slot,
                     SLWRenderJob** job);
  static int Release(SLWContentExchangeSlot* slot, int32_t ownerId);
  static int SetClearFlag(int32_t ownerId, uint32_t timeout, SLWContentExchangeSlot* slot,
                          int32_t bTake);
  // Filling agent: level 0 handed out (pitch and bits, its image format, the content rectangle).
  // 1; -1 not open; -2 without filler id or render texture; the gate's result.
  static int BeginFill(SLWContentExchangeSlot* slot, int32_t* pitch, uint8_t** bits,
                       int32_t* tImage, int32_t rect[4], int32_t fillerId, uint32_t timeout);
  // The fill ends: the user words stored, the gate given back. 1 (or the gate's result); -1 not
  // open; -2 for a filler other than the one that began (the rows stay handed out).
  static int EndFill(int32_t fillerId, SLWContentExchangeSlot* slot, int32_t word1, int32_t word2);
};

// Hands back a texture still handed out, releases the job's render textures and closes the
// gate; owner, flags and stamp cleared, kind word 4.
void ResetExchangeSlot(SLWContentExchangeSlot* slot);
// Frees the job's arrays and closes the gate.
void ReleaseExchangeSlot(SLWContentExchangeSlot* slot);

// The image into the slot's job (fitted into the slot's aspect with bFit), under the gate when
// lockable; the user words into its content texture. The rows are taken at once and reach the
// texture on the output's thread at its next acquire. 1; -1 refused; -2 failure (a format
// outside 0..17, rows that do not fit the descriptor); the gate's result.
int UploadImageToTexture(uint32_t timeout, SLWContentExchangeSlot* slot, const SLWImageDesc* desc,
                         const void* pixels, int32_t bFit, int32_t bPointFilter, float margin,
                         int32_t word1, int32_t word2);
// The picture of from copied into to, each under its gate (from's first), to fitted into its own
// aspect. 1; 0 when to holds a picture or texture of another pixel format; -1 either not open or
// from without a picture; the gate's result when a gate cannot be taken.
int CopySlotPicture(uint32_t timeout, SLWContentExchangeSlot* from, SLWContentExchangeSlot* to);
// Makes the slot's content texture for width x height x format and hands level 0 out; the gate
// stays taken until ResetExchangeSlot. 1; -1 without context; -2 failure; the gate's result.
int LockSlotContentTexture(SLWContentExchangeSlot* slot, int32_t* pitch, uint8_t** bits,
                           int32_t* tImage, int32_t width, int32_t height, int32_t format,
                           int32_t value, int32_t bFit, int32_t bPointFilter, float margin,
                           uint32_t timeout);

}  // namespace lw

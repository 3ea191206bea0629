#pragma once
// The session data set's image slots as the measuring steps use them: plane 0 of a slot
// (selected first) with its descriptor, and conversions into and out of it. The caller holds the
// session data set.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/imaging/images/image.h"

namespace LWRunTimeEnvironement {

// The session's image slots the steps share.
inline constexpr int32_t kSlotDarkReference = 1;
inline constexpr int32_t kSlotCameraMap = 2;
inline constexpr int32_t kSlotCameraFrame = 4;
inline constexpr int32_t kSlotCameraMask = 6;
inline constexpr int32_t kSlotDisplayArea = 8;

// Plane 0 of the slot with its (valid) descriptor; null when the slot has none.
lw::SLWImageBuffer* SlotPlane0(CLWDataSet* session, CLWAgent* agent, int32_t slot,
                               lw::SLWImageDesc* desc);
// Plane 0 of source converted into plane 0 of the slot, laid out as the slot is. 1, 0.
int WriteSlot(CLWDataSet* session, CLWAgent* agent, int32_t slot, const lw::SLWImage& source);
// The slot laid out anew as desc (one plane), then source's plane 0 converted into it. 1, 0.
int ReplaceSlot(CLWDataSet* session, CLWAgent* agent, int32_t slot, const lw::SLWImageDesc& desc,
                const lw::SLWImage& source);
// The slot's plane 0 (filled) converted into plane index of image, whose size it must have. 1, 0.
int ReadSlotPlane(CLWDataSet* session, CLWAgent* agent, int32_t slot, lw::SLWImage* image,
                  int32_t index);
// The slot's plane 0 converted into image, laid out anew as format at the slot's size. 1, 0.
int ReadSlot(CLWDataSet* session, CLWAgent* agent, int32_t slot, int32_t format,
             lw::SLWImage* image);

// Plane index of the slot (selected first; filled) copied into plane `to` of image, laid out as
// the image is; the image's size must be the slot's. 1, 0.
int CopySlotPlane(CLWDataSet* session, CLWAgent* agent, int32_t slot, int32_t index,
                  lw::SLWImage* image, int32_t to);
// The bytes of plane (laid out as the slot's planes are) written into plane index of the slot
// (selected first), which is then filled. 1, 0 for a missing plane or one of another size.
int WriteSlotPlane(CLWDataSet* session, CLWAgent* agent, int32_t slot, int32_t index,
                   const lw::SLWImageBuffer* plane);

}  // namespace LWRunTimeEnvironement

#include "core/imaging/images/slot_images.h"

namespace lw {

int UpdateSlotImage(SLWImage* slotImage, const SLWImageDesc* desc, const uint8_t* bytes) {
  if (slotImage == nullptr || desc == nullptr || bytes == nullptr || desc->Width < 1 ||
      desc->Height < 1)
    return 0;
  // The bytes come with the descriptor from a peer: its plane size is what is read from them,
  // so it has to be the size its layout gives.
  if (!IsConsistentImageDesc(desc)) return 0;
  const SLWImageDesc& have = slotImage->desc;
  SLWImageBuffer* plane = SLWImage::GetPlane(slotImage, 0);
  if (have.Width != desc->Width || have.Height != desc->Height || have.tImage != desc->tImage ||
      have.tOrientate != desc->tOrientate || !PlaneMatchesDesc(have, plane)) {
    SLWImageDesc single;
    CopyImageDesc(&single, desc);
    single.tDesired = 1;
    if (SLWImage::Create(slotImage, &single, 0) != 1) return 0;
    plane = SLWImage::GetPlane(slotImage, 0);
    if (plane == nullptr) return 0;
  }
  return SLWImageBuffer::Fill(plane, bytes, static_cast<uint32_t>(desc->BytPerBm), nullptr,
                              plane->userWord) == 1
             ? 1
             : 0;
}

}  // namespace lw

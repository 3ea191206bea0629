/*
 * Moves single image planes between the numbered image slots of the session data set and images
 * that the callers own. The entry points reach a slot through SlotPlaneAt, directly or by way of
 * SlotPlane0; it selects a plane inside the data set and hands back a pointer to it with the
 * slot's descriptor. Pixels then go through ConvertImage, which gets the layouts of both sides, or
 * through a plain byte copy in WriteSlotPlane.
 */
#include "core/steps/frame/session_slots.h"

#include <cstring>

#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/records/session_data_sets.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kRolePlane = 1;
constexpr int32_t kRoleDesc = 2;
constexpr int32_t kRoleIndex = 3;

// The layout of one plane of image.
lw::SLWImageDesc OnePlane(const lw::SLWImageDesc& desc) {
  lw::SLWImageDesc one = desc;
  one.tDesired = 1;
  return one;
}

// Plane index of the slot, selected, with the slot's descriptor; null when there is none.
lw::SLWImageBuffer* SlotPlaneAt(CLWDataSet* session, CLWAgent* agent, int32_t slot, int32_t index,
                                lw::SLWImageDesc* desc) {
  lw::SLWImageBuffer* plane = nullptr;
  // The index must be written first, because the plane read afterwards is the one selected by it.
  // The selection stays in the data set after the call. When a later condition fails, desc may
  // already be overwritten, so callers test the returned pointer before they use it.
  if (session->WriteLocked(agent, ImageSlotChannelNumber(slot, kRoleIndex), &index) != 1 ||
      session->ReadLocked(agent, ImageSlotChannelNumber(slot, kRoleDesc), desc) != 1 ||
      lw::IsValidImageDesc(desc) != 1 ||
      session->ReadLocked(agent, ImageSlotChannelNumber(slot, kRolePlane), &plane) != 1 ||
      plane == nullptr || plane->data == nullptr) {
    return nullptr;
  }
  return plane;
}

}  // namespace

int CopySlotPlane(CLWDataSet* session, CLWAgent* agent, int32_t slot, int32_t index,
                  lw::SLWImage* image, int32_t to) {
  lw::SLWImageDesc desc;
  const lw::SLWImageBuffer* plane = SlotPlaneAt(session, agent, slot, index, &desc);
  lw::SLWImageBuffer* target = lw::SLWImage::GetPlane(image, to);
  if (plane == nullptr || plane->state != 1 || target == nullptr ||
      desc.Width != image->desc.Width || desc.Height != image->desc.Height) {
    return 0;
  }
  // The slot's descriptor may describe several planes while plane->data is a single one, so both
  // sides are narrowed to one plane before the conversion.
  desc.tDesired = 1;
  const lw::SLWImageDesc one = OnePlane(image->desc);
  if (lw::ConvertImage(&one, target, plane->data, &desc) != 1) return 0;
  target->state = 1;
  return 1;
}

int WriteSlotPlane(CLWDataSet* session, CLWAgent* agent, int32_t slot, int32_t index,
                   const lw::SLWImageBuffer* plane) {
  lw::SLWImageDesc desc;
  lw::SLWImageBuffer* target = SlotPlaneAt(session, agent, slot, index, &desc);
  // The byte counts must be equal because the copy below uses the source's count. Size is all that
  // is compared, so matching the pixel layout is the caller's duty.
  if (target == nullptr || plane == nullptr || plane->data == nullptr ||
      plane->size != target->size) {
    return 0;
  }
  std::memcpy(target->data, plane->data, plane->size);
  target->state = 1;
  return 1;
}

lw::SLWImageBuffer* SlotPlane0(CLWDataSet* session, CLWAgent* agent, int32_t slot,
                               lw::SLWImageDesc* desc) {
  return SlotPlaneAt(session, agent, slot, 0, desc);
}

int WriteSlot(CLWDataSet* session, CLWAgent* agent, int32_t slot, const lw::SLWImage& source) {
  lw::SLWImageDesc desc;
  lw::SLWImageBuffer* plane = SlotPlane0(session, agent, slot, &desc);
  const lw::SLWImageBuffer* from = lw::SLWImage::GetPlane(&source, 0);
  if (plane == nullptr || from == nullptr || from->data == nullptr) return 0;
  const lw::SLWImageDesc one = OnePlane(source.desc);
  return lw::ConvertImage(&desc, plane, from->data, &one) == 1 ? 1 : 0;
}

int ReplaceSlot(CLWDataSet* session, CLWAgent* agent, int32_t slot, const lw::SLWImageDesc& desc,
                const lw::SLWImage& source) {
  // The descriptor goes first, since WriteSlot reads it back to learn the layout to convert into.
  // If the conversion then fails, the slot keeps the new descriptor.
  if (session->WriteLocked(agent, ImageSlotChannelNumber(slot, kRoleDesc), &desc) != 1) return 0;
  return WriteSlot(session, agent, slot, source);
}

int ReadSlotPlane(CLWDataSet* session, CLWAgent* agent, int32_t slot, lw::SLWImage* image,
                  int32_t index) {
  lw::SLWImageDesc desc;
  lw::SLWImageBuffer* plane = SlotPlane0(session, agent, slot, &desc);
  lw::SLWImageBuffer* target = lw::SLWImage::GetPlane(image, index);
  if (plane == nullptr || plane->data == nullptr || plane->state != 1 || target == nullptr ||
      desc.Width != image->desc.Width || desc.Height != image->desc.Height) {
    return 0;
  }
  const lw::SLWImageDesc one = OnePlane(image->desc);
  return lw::ConvertImage(&one, target, plane->data, &desc) == 1 ? 1 : 0;
}

int ReadSlot(CLWDataSet* session, CLWAgent* agent, int32_t slot, int32_t format,
             lw::SLWImage* image) {
  lw::SLWImageDesc desc;
  lw::SLWImageBuffer* plane = SlotPlane0(session, agent, slot, &desc);
  lw::SLWImageDesc laid;
  // A slot of 640 x 480 gives a one-plane image of 640 x 480 in the requested format. The image is
  // created before the conversion, so a result of 0 can still leave it newly laid out.
  if (plane == nullptr || plane->data == nullptr ||
      lw::SLWImageDesc::Set(&laid, "slot", desc.Width, desc.Height, format, 1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(image, &laid, 1) != 1) {
    return 0;
  }
  return lw::ConvertImage(&image->desc, image->planes[0], plane->data, &desc) == 1 ? 1 : 0;
}

}  // namespace LWRunTimeEnvironement

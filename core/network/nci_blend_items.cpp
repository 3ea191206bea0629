/*
 * Turns the blend payloads that arrive behind a selector into planes of a display's node. The two
 * readers check the sizes against the bytes received and hand out pointers into the payload
 * without copying planes, so the selector's data must stay in place until the matching writer has
 * run. The writers find the node by display id, fill one of its images through a shared helper,
 * and stamp node and compound only once the planes are in.
 */
#include "core/network/nci_blend_items.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/runtime/error_numbers.h"
#include "core/runtime/time_stamp.h"

namespace lw {
namespace {

// A head that describes one plane of lines of BytPerLn bytes and whose plane has bytes bytes.
bool PlaneHead(const SLWImageDesc& head) {
  // The product is taken in 64 bits so that large sizes cannot wrap; 512 bytes a line by 300 lines
  // must give exactly 153600.
  return IsValidImageDesc(&head) == 1 && head.BytPerBm > 0 && head.BytPerLn > 0 &&
         static_cast<int64_t>(head.BytPerLn) * head.Height == head.BytPerBm;
}

bool SameLayout(const SLWImageDesc& a, const SLWImageDesc& b) {
  return a.Width == b.Width && a.Height == b.Height && a.tImage == b.tImage &&
         a.BytPerLn == b.BytPerLn && a.BytPerBm == b.BytPerBm;
}

SLWCalibDisplayNode* NodeOf(SLWCalibData* compound, int32_t displayId) {
  if (compound == nullptr || displayId < 0) return nullptr;
  SLWCalibDisplayNode* node = compound->ScatterCalib.head;
  while (node != nullptr && node->srcPrjInfo.resID != displayId) node = node->next;
  return node;
}

// The node image's first count planes take the given bytes (BytPerBm each); the image is laid
// out anew with count planes when its layout is another.
bool PutPlanes(SLWImage* image, const SLWImageDesc& head, const uint8_t* const* planes,
               int32_t count) {
  // Storage that already fits is reused. An image with more planes than count is kept too, so
  // writing one plane into a two-plane image leaves plane 1 as it was.
  if (!SameLayout(image->desc, head) || SLWImage::PlaneCount(image) < count) {
    SLWImageDesc made = head;
    made.tDesired = count;
    if (SLWImage::Create(image, &made, 1) != 1) return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    // A failure here leaves the planes before i already overwritten.
    if (SLWImage::SetPlaneBytes(image, i, planes[i]) != 1) return false;
    SLWImage::GetPlane(image, i)->state = 1;
  }
  return true;
}

void Stamp(SLWCalibData* compound, SLWCalibDisplayNode* node) {
  const uint64_t now = GetTimeStamp100ns();
  node->timeStamp = now;
  compound->timeStamp = now;
}

}  // namespace

bool ReadNciBlendImages(const SLWNciSelector& in, SLWNciBlendImages* out) {
  *out = SLWNciBlendImages{};
  const int32_t count = in.words[10];
  if (count < 1 || count > 2 || in.data == nullptr) return false;
  const uint8_t* at = in.data;
  uint64_t left = in.dataSize;
  for (int32_t i = 0; i < count; ++i) {
    SLWImageDesc head;
    if (left < sizeof head) return false;
    std::memcpy(static_cast<void*>(&head), at, sizeof head);
    // The subtraction cannot wrap, since left was just found to hold a head. With 1128 bytes left,
    // a plane of 1000 bytes fits and one of 1001 is refused.
    if (!PlaneHead(head) || static_cast<uint64_t>(head.BytPerBm) > left - sizeof head) return false;
    if (i == 0) {
      out->head = head;
    } else if (!SameLayout(head, out->head)) {
      return false;
    }
    out->planes[i] = at + sizeof head;
    at += sizeof head + static_cast<uint32_t>(head.BytPerBm);
    left -= sizeof head + static_cast<uint32_t>(head.BytPerBm);
  }
  // Set last, so a payload refused at its second image reports count 0 although head and planes[0]
  // are already filled.
  out->count = count;
  return true;
}

bool ReadNciMergedBlend(const SLWNciSelector& in, SLWNciMergedBlend* out) {
  *out = SLWNciMergedBlend{};
  constexpr uint32_t kValues = 16;
  const int32_t count = in.words[10];
  const int32_t planeBytes = in.words[11];
  if (count < 1 || planeBytes <= 0 || in.data == nullptr ||
      in.dataSize < kValues + sizeof(SLWImageDesc)) {
    return false;
  }
  SLWImageDesc head;
  std::memcpy(static_cast<void*>(&head), in.data + kValues, sizeof head);
  const uint64_t room = in.dataSize - kValues - sizeof head;
  // Both factors are positive 32-bit values here, so the 64-bit product cannot overflow; 3 planes
  // of 1000 bytes need 3000 bytes of room.
  if (!PlaneHead(head) || head.BytPerBm != planeBytes ||
      static_cast<uint64_t>(count) * static_cast<uint32_t>(planeBytes) > room) {
    return false;
  }
  std::memcpy(out->factors, in.data, sizeof out->factors);
  std::memcpy(&out->normalised, in.data + 12, sizeof out->normalised);
  out->head = head;
  out->planeCount = count;
  out->planes = in.data + kValues + sizeof head;
  return true;
}

int32_t WriteNodeBlendImages(SLWCalibData* compound, int32_t displayId,
                             const SLWNciBlendImages& images) {
  SLWCalibDisplayNode* node = NodeOf(compound, displayId);
  if (node == nullptr) return kErrNotFound;
  if (!PutPlanes(&node->secondBMP, images.head, images.planes, images.count)) {
    return kErrDataSetWriteFailed;
  }
  Stamp(compound, node);
  return kErrNone;
}

int32_t WriteNodeMergedBlend(SLWCalibData* compound, int32_t displayId,
                             const SLWNciMergedBlend& blend) {
  SLWCalibDisplayNode* node = NodeOf(compound, displayId);
  if (node == nullptr) return kErrNotFound;
  std::vector<const uint8_t*> planes(static_cast<size_t>(blend.planeCount));
  for (int32_t i = 0; i < blend.planeCount; ++i) {
    planes[static_cast<size_t>(i)] =
        blend.planes + static_cast<size_t>(i) * static_cast<uint32_t>(blend.head.BytPerBm);
  }
  if (!PutPlanes(&node->calibBMP, blend.head, planes.data(), blend.planeCount)) {
    return kErrDataSetWriteFailed;
  }
  // Reached only when the planes were taken, so a failed write leaves the node's former colour
  // factors in place.
  std::copy(std::begin(blend.factors), std::end(blend.factors), node->primColor);
  Stamp(compound, node);
  return kErrNone;
}

// The compound must not be null here, and unlike the writers this leaves the stamps alone.
void ForgetKeptBlendImages(SLWCalibData* compound) {
  for (SLWCalibDisplayNode* node = compound->ScatterCalib.head; node != nullptr;
       node = node->next) {
    SLWImage::Reset(&node->secondBMP);
  }
}

}  // namespace lw

/*
 * Serves reads and writes of one image through four roles: state, current plane, descriptor and
 * plane index. A data set maps its channel to a role and passes it on, with the image and the
 * caller's buffer, to ReadImageSlot or WriteImageSlot. The image's currentPlane ties the roles
 * together: index writes set it, and the state and both plane operations depend on it. A
 * descriptor must be written and a plane selected before a plane write can succeed.
 */
#include "core/imaging/records/image_slot_channels.h"

#include <cstring>
#include <new>

#include "core/agents/data_sets/data_set_catalogue.h"

namespace lw {

bool SingleImageChannelRole(LWRunTimeEnvironement::LWDataSetChannel channel,
                            ImageSlotChannel* role) {
  using namespace LWRunTimeEnvironement;
  switch (channel) {
    case kChannelImageState:
      *role = ImageSlotChannel::kState;
      return true;
    case kChannelImagePlane:
      *role = ImageSlotChannel::kPlane;
      return true;
    case kChannelImageDescriptor:
      *role = ImageSlotChannel::kDescriptor;
      return true;
    case kChannelImagePlaneIndex:
      *role = ImageSlotChannel::kIndex;
      return true;
    default:
      return false;
  }
}

int ReadImageSlot(SLWImage* image, ImageSlotChannel channel, void* destination) {
  if (image == nullptr || destination == nullptr) return -1;
  switch (channel) {
    case ImageSlotChannel::kState: {
      SLWImagePlaneInfo info{};
      SLWImage::GetPlaneInfo(image, &info);
      const SLWImageSlotState state{0, info.planeCount, 0, info.currentFilled};
      std::memcpy(destination, &state, sizeof(state));
      return 1;
    }
    case ImageSlotChannel::kPlane: {
      // The destination receives a pointer, not pixels. Without a current plane it receives null
      // and the read still answers 1, so callers must check the pointer.
      SLWImageBuffer* plane = SLWImage::GetCurrentPlane(image);
      std::memcpy(destination, &plane, sizeof(plane));
      return 1;
    }
    case ImageSlotChannel::kDescriptor:
      CopyImageDesc(static_cast<SLWImageDesc*>(destination), &image->desc);
      return 1;
    case ImageSlotChannel::kIndex: {
      SLWImage::GetCurrentPlane(image);  // an out-of-range index becomes -1
      const int32_t index = SLWImage::GetCurrentIndex(image);
      std::memcpy(destination, &index, sizeof(index));
      return 1;
    }
  }
  return -1;
}

namespace {

int WritePlane(SLWImage* image, const void* source) {
  SLWImageBuffer* current = SLWImage::GetCurrentPlane(image);
  const auto* plane = static_cast<const SLWImageBuffer*>(source);
  if (current == nullptr || plane == nullptr) return -1;
  // Writing the current plane onto itself counts as done, so a caller that filled the plane
  // through its address may hand it back.
  if (plane == current) return 1;
  if (!SLWImageBuffer::LayoutEquals(current, plane)) return -1;
  try {
    return SLWImageBuffer::CopyFrom(current, plane) == 1 ? 1 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int WriteIndex(SLWImage* image, const void* source) {
  const int32_t count = SLWImage::PlaneCount(image);
  int32_t index = 0;
  if (source != nullptr) {
    std::memcpy(&index, source, sizeof(index));
  } else {
    // Called for its effect on the index: one out of range becomes -1 first, so the step below
    // starts at plane 0. With 2 planes, a stale index of 7 turns into -1 and then 0.
    SLWImage::GetCurrentPlane(image);
    index = image->currentPlane + 1;
  }
  // Tested before the count, so clearing the selection also works on an image without planes.
  if (index < 0) {
    image->currentPlane = -1;
    return 1;
  }
  // The selection stays as it was. With 3 planes and plane 2 current, a write without data asks
  // for plane 3 and ends here.
  if (index >= count) return 0;
  image->currentPlane = index;
  return 1;
}

}  // namespace

int WriteImageSlot(SLWImage* image, ImageSlotChannel channel, const void* source) {
  if (image == nullptr) return -1;
  switch (channel) {
    case ImageSlotChannel::kState:
      return -1;
    case ImageSlotChannel::kPlane:
      return WritePlane(image, source);
    case ImageSlotChannel::kDescriptor:
      try {
        return SLWImage::Create(image, static_cast<const SLWImageDesc*>(source), 1) == 1 ? 1 : 0;
      } catch (const std::bad_alloc&) {
        // Create may have stopped halfway, so the image is emptied; after exhausted memory the
        // former planes are gone.
        SLWImage::Reset(image);
        return 0;
      }
    case ImageSlotChannel::kIndex:
      return WriteIndex(image, source);
  }
  return -1;
}

}  // namespace lw

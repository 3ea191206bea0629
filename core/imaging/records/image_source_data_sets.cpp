/*
 * Implements the channels of three data sets that each hold one image. The camera goes through the
 * image-slot functions and accepts descriptor and plane from its owner only; the file loader and
 * the desktop grab share ReadSourceChannel and WriteSourceChannel, which know no writer. Their
 * answers differ too: an incompatible plane gives -1 for the camera and 0 for the other two. In
 * all three a descriptor must have laid out the image and a plane must be current before a plane
 * can be written.
 */
#include "core/imaging/records/image_source_data_sets.h"

#include <cstring>
#include <new>

#include "core/imaging/records/image_slot_channels.h"

namespace LWRunTimeEnvironement {

namespace {

// Copies the bytes of the value, so the destination needs no particular alignment but must have
// room for the whole type.
template <typename T>
void CopyOut(const T& value, void* destination) {
  std::memcpy(destination, &value, sizeof(value));
}

// Stores the pointer itself, so the destination must be a pointer variable of the caller; a null
// member is stored as null.
template <typename T>
void StoreAddress(T* member, void* destination) {
  std::memcpy(destination, &member, sizeof(member));
}

// A write without data yields the caller's default: -1 for the camera words, 0 for the status
// word.
int32_t WordOf(const void* source, int32_t none) {
  int32_t value = none;
  if (source != nullptr) std::memcpy(&value, source, sizeof(value));
  return value;
}

// The plane is copied into the current plane when both have the same layout. 1 copied (or the
// current plane given), 0 no compatible current plane, -1 the copy failed.
int CopyIntoCurrentPlane(lw::SLWImage* image, const lw::SLWImageBuffer* plane) {
  lw::SLWImageBuffer* current = lw::SLWImage::GetCurrentPlane(image);
  if (current != nullptr && plane == current) return 1;
  if (current == nullptr || !lw::SLWImageBuffer::LayoutEquals(current, plane)) return 0;
  try {
    return lw::SLWImageBuffer::CopyFrom(current, plane) == 1 ? 1 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Turns exhausted memory into the 0 that an invalid descriptor also gives, so callers cannot tell
// the two apart.
int CreateImage(lw::SLWImage* image, const void* source, int zero) {
  try {
    return lw::SLWImage::Create(image, static_cast<const lw::SLWImageDesc*>(source), zero);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// The source is taken to be a complete request; its size cannot be checked here.
void StoreRequest(lw::SLWCaptureRequest* request, const void* source) {
  if (source == nullptr) {
    request->Clear();
  } else {
    std::memcpy(request, source, sizeof(*request));
  }
}

// Channel 42 written to a file loader or desktop grab.
int WriteSourcePlane(lw::SLWImage* image, const void* source) {
  if (source == nullptr) {
    // Without data the current plane is cleared but stays allocated and selected, so the next
    // frame can be copied in without a new descriptor.
    lw::SLWImageBuffer* current = lw::SLWImage::GetCurrentPlane(image);
    if (current == nullptr) return -1;
    lw::SLWImageBuffer::Clear(current);
    return 1;
  }
  return CopyIntoCurrentPlane(image, static_cast<const lw::SLWImageBuffer*>(source));
}

// Channels 35, 41, 44 and 117 of the file loader and the desktop grab.
int ReadSourceChannel(LWDataSetChannel channel, void* destination, lw::SLWImage* image,
                      int32_t word) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelImageState:
      return lw::ReadImageSlot(image, lw::ImageSlotChannel::kState, destination);
    case kChannelImageAddress:
      StoreAddress(image, destination);
      return 1;
    case kChannelImagePlane:
      // Reads hand out plane 0 whichever plane is current, whereas writes go into the current
      // plane. The pointer is null while the image has no planes.
      StoreAddress(lw::SLWImage::GetPlane(image, 0), destination);
      return 1;
    case kChannelImageDescriptor:
      return lw::ReadImageSlot(image, lw::ImageSlotChannel::kDescriptor, destination);
    case kChannelStatus:
      CopyOut(word, destination);
      return 1;
    default:
      return -1;
  }
}

int WriteSourceChannel(LWDataSetChannel channel, const void* source, lw::SLWImage* image,
                       int32_t* word) {
  switch (channel) {
    case kChannelImagePlane:
      return WriteSourcePlane(image, source);
    case kChannelImageDescriptor:
      // The last argument is 0 here, where the camera's path through WriteImageSlot passes 1.
      return CreateImage(image, source, 0);
    case kChannelStatus:
      *word = WordOf(source, 0);
      return 1;
    default:
      return -1;
  }
}

}  // namespace

// ---- camera

int CLWDS_DSHCamera::OnRelease() {
  // Frees the planes, so plane addresses handed out earlier end here.
  lw::SLWImage::Reset(&image);
  captureRequest.Clear();
  iWordA = -1;
  iWordB = -1;
  qFrameAgeMs.store(kFrameAgeUnknown);
  qFrameIntervalMs.store(0);
  return 1;
}

int CLWDS_DSHCamera::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  lw::ImageSlotChannel role;
  // The role is filled in only when this answers true, so it may be used only behind a check of
  // slot.
  const bool slot = lw::SingleImageChannelRole(channel, &role);
  // This first switch only decides whether the channel is served, before the destination is looked
  // at. An unserved channel therefore gives -1 even without a destination, while a served one then
  // gives 0.
  switch (channel) {
    case kChannelCaptureRequest:
    case kChannelImageAddress:
    case kChannelImagePlaneSlot:
    case kChannelCameraWordA:
    case kChannelCameraWordB:
      break;
    default:
      if (!slot) return -1;
  }
  if (destination == nullptr) return 0;
  if (slot) return lw::ReadImageSlot(&image, role, destination);
  switch (channel) {
    case kChannelCaptureRequest:
      CopyOut(captureRequest, destination);
      break;
    case kChannelImageAddress:
      StoreAddress(&image, destination);
      break;
    case kChannelImagePlaneSlot: {
      // Called for its effect: an index beyond the planes becomes -1, which the test on the next
      // line relies on to keep At within range.
      lw::SLWImage::GetCurrentPlane(&image);
      lw::SLWImageBuffer** planeSlot =
          image.currentPlane >= 0 ? image.planes.At(image.currentPlane) : nullptr;
      // Hands out the address of the array element that holds the plane pointer, one level above
      // what the plane channel gives; null without a current plane.
      StoreAddress(planeSlot, destination);
      break;
    }
    case kChannelCameraWordA:
      CopyOut(iWordA, destination);
      break;
    case kChannelCameraWordB:
      CopyOut(iWordB, destination);
      break;
  }
  return 1;
}

int CLWDS_DSHCamera::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) {
  switch (channel) {
    case kChannelCaptureRequest:
      StoreRequest(&captureRequest, source);
      return 1;
    case kChannelImagePlane:
      // Another agent gets 0 and the image stays untouched, which differs from the -1 the owner
      // gets for a plane of another format.
      if (writer != pOwner) return 0;
      return lw::WriteImageSlot(&image, lw::ImageSlotChannel::kPlane, source);
    case kChannelImageDescriptor:
      if (writer != pOwner) return 0;
      return lw::WriteImageSlot(&image, lw::ImageSlotChannel::kDescriptor, source);
    // Unlike plane and descriptor, the selection may be changed by any agent.
    case kChannelImagePlaneIndex:
      return lw::WriteImageSlot(&image, lw::ImageSlotChannel::kIndex, source);
    case kChannelCameraWordA:
      iWordA = WordOf(source, -1);
      return 1;
    case kChannelCameraWordB:
      iWordB = WordOf(source, -1);
      return 1;
    default:
      return -1;
  }
}

// ---- file loader

int CLWDS_FileLoader::OnHalt(uint32_t) {
  // Only the word is cleared; the image keeps its planes and its selection through a halt.
  iWord = 0;
  return 1;
}

int CLWDS_FileLoader::OnRelease() {
  lw::SLWImage::Reset(&image);
  iWord = 0;
  return 1;
}

int CLWDS_FileLoader::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  return ReadSourceChannel(channel, destination, &image, iWord);
}

int CLWDS_FileLoader::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) {
  return WriteSourceChannel(channel, source, &image, &iWord);
}

// ---- desktop grab

int CLWDS_ImgDesktopGrab::OnHalt(uint32_t) {
  iWord = 0;
  return 1;
}

int CLWDS_ImgDesktopGrab::OnRelease() {
  lw::SLWImage::Reset(&image);
  iWord = 0;
  captureRequest.Clear();
  return 1;
}

int CLWDS_ImgDesktopGrab::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  // The shared function does not serve this channel, so it is handled first. A missing destination
  // gives -1 here, as on the grab's other channels, and not the camera's 0.
  if (channel == kChannelCaptureRequest) {
    if (destination == nullptr) return -1;
    CopyOut(captureRequest, destination);
    return 1;
  }
  return ReadSourceChannel(channel, destination, &image, iWord);
}

int CLWDS_ImgDesktopGrab::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) {
  if (channel == kChannelCaptureRequest) {
    StoreRequest(&captureRequest, source);
    return 1;
  }
  return WriteSourceChannel(channel, source, &image, &iWord);
}

}  // namespace LWRunTimeEnvironement

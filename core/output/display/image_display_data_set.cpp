/*
 * Serves one image through four numbered channels: reads copy small records out or hand over
 * pointers into the image itself, and writes change it. A descriptor write lays out the planes, an
 * index write then picks the current one, and a plane write copies a frame into that plane. Every
 * access works on the same image member, so a pointer read earlier does not outlast a new layout
 * or a release.
 */
#include "core/output/display/image_display_data_set.h"

#include <array>
#include <cstring>
#include <new>

namespace LWRunTimeEnvironement {
namespace {

constexpr std::array<LWDataSetChannel, 4> kImgDisplayChannels = {
    kChannelImageState, kChannelImagePlane, kChannelImageDescriptor, kChannelImagePlaneIndex};

}  // namespace

std::span<const LWDataSetChannel> ImgDisplayChannels() {
  return kImgDisplayChannels;
}

int CLWDS_ImgDisplay::OnRelease() {
  lw::SLWImage::Reset(&image);
  return 1;
}

int CLWDS_ImgDisplay::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  // Tested before the channel, so a null destination gives -1 on the served channels too.
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelImageState: {
      SLWImageStateWords state;
      state.planeCount = image.desc.tDesired;
      // An index beyond the planes falls back to none first.
      const lw::SLWImageBuffer* plane = lw::SLWImage::GetCurrentPlane(&image);
      state.ready = plane != nullptr && lw::SLWImageBuffer::IsFilled(plane) ? 1 : 0;
      std::memcpy(destination, &state, sizeof(state));
      return 1;
    }
    case kChannelImagePlane:
      *static_cast<lw::SLWImageBuffer**>(destination) = lw::SLWImage::GetCurrentPlane(&image);
      return 1;
    case kChannelImageDescriptor: {
      auto* access = static_cast<SLWImageDescAccess*>(destination);
      lw::CopyImageDesc(&access->desc, &image.desc);
      access->pPlanes = &image.planes;
      return 1;
    }
    case kChannelImagePlaneIndex: {
      const int32_t index = lw::SLWImage::GetCurrentIndex(&image);
      std::memcpy(destination, &index, sizeof(index));
      return 1;
    }
    default:
      return -1;
  }
}

int CLWDS_ImgDisplay::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) {
  switch (channel) {
    case kChannelImagePlane: {
      const auto* plane = static_cast<const lw::SLWImageBuffer*>(source);
      lw::SLWImageBuffer* current = lw::SLWImage::GetCurrentPlane(&image);
      // Writing back the very plane that a read handed out succeeds with nothing to copy, as it
      // was filled in place.
      if (plane == nullptr || plane == current) return 1;
      // The planes are not laid out anew to suit the source; another layout needs a descriptor
      // write first.
      if (current == nullptr || lw::SLWImageBuffer::LayoutDiffers(current, plane)) return 0;
      try {
        return lw::SLWImageBuffer::CopyFrom(current, plane) == 1 ? 1 : -1;
      } catch (const std::bad_alloc&) {
        return -1;
      }
    }
    case kChannelImageDescriptor:
      try {
        // A null source is passed on and empties the image, which counts as success.
        return lw::SLWImage::Create(&image, static_cast<const lw::SLWImageDesc*>(source), 0) == 1
                   ? 1
                   : 0;
      } catch (const std::bad_alloc&) {
        return 0;
      }
    case kChannelImagePlaneIndex: {
      if (source == nullptr) {
        lw::SLWImage::NextPlane(&image);
        return 1;
      }
      int32_t index = 0;
      std::memcpy(&index, source, sizeof(index));
      // Every negative index is stored as -1, so -5 reads back as -1.
      if (index < 0) {
        image.currentPlane = -1;
        return 1;
      }
      return lw::SLWImage::SelectPlane(&image, index);
    }
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement

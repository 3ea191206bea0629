/*
 * Lists the capture modes of a device, converts them between the stored and the platform form, and
 * reads the device's control values. BindCaptureFilter opens a device and has ReadModes collect
 * its usable modes through ModeFromMediaMode and sort them with OrderModes. MediaTypeFromMode goes
 * the other way and rebuilds a media type from a stored mode. ReadCameraProps takes the control
 * values from an open filter, and ExportProps turns them into the control block of a device
 * record.
 */
#include "core/formats/capture_modes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/formats/capture_mode_format.h"
#include "platform/capture/dsh_properties.h"

namespace lw {
namespace {

using lwos::capture::MediaMode;

constexpr size_t kFormatBlockSize = sizeof(SLWCaptureMode::formatBlock);
// Limits the allocation that a damaged cbFormat could ask for to 1048576 bytes.
constexpr uint32_t kMaxFormatBlockSize = 1u << 20;

// Copies raw bytes, so the stored and the platform GUID must have the same size and layout;
// PlatformGuid relies on the same.
SLWGuid StoredGuid(const lwos::GUID& g) {
  SLWGuid out;
  std::memcpy(&out, &g, sizeof out);
  return out;
}

lwos::GUID PlatformGuid(const SLWGuid& g) {
  lwos::GUID out;
  std::memcpy(&out, &g, sizeof out);
  return out;
}

int32_t BitCount(const SLWCaptureMode& mode) {
  return GetFormatBitCount(&mode);
}

}  // namespace

// Clears the mode first, so bytes after a short format block keep the cleared state. The results
// of the two mapping calls are not checked here; ReadModes calls this only for types that both
// have accepted.
void ModeFromMediaMode(const MediaMode& media, int32_t capabilityIndex, SLWCaptureMode* mode) {
  mode->Clear();
  mode->bSupported = 1;
  mode->iDevMode = capabilityIndex;
  // An empty block may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!media.block.empty()) {
    std::memcpy(mode->formatBlock, media.block.data(),
                std::min(media.block.size(), kFormatBlockSize));
  }
  SLWStoredMediaType& stored = mode->mediaType;
  stored.majortype = StoredGuid(media.type.majortype);
  stored.subtype = StoredGuid(media.type.subtype);
  stored.bFixedSizeSamples = media.type.bFixedSizeSamples;
  stored.bTemporalCompression = media.type.bTemporalCompression;
  stored.lSampleSize = media.type.lSampleSize;
  stored.formattype = StoredGuid(media.type.formattype);
  // Pointers of this process mean nothing in a stored mode, so only the size of the block is kept.
  stored.pUnk = 0;
  stored.cbFormat = media.type.cbFormat;
  stored.pbFormat = 0;
  static_assert(sizeof(mode->caps) == sizeof(media.caps));
  std::memcpy(&mode->caps, &media.caps, sizeof mode->caps);
  uint32_t headerSize = 0;
  ClassifyMediaFormat(&media.type, &mode->tAMMediaFormatI, &headerSize);
  mode->qAMMediaFormatI = headerSize;
  MapSubtypeToImageFormat(&media.type, &mode->tImage);
}

void MediaTypeFromMode(const SLWCaptureMode& mode, MediaMode* media) {
  const SLWStoredMediaType& stored = mode.mediaType;
  // A stored size beyond any format block is damage: no block, which no device accepts.
  const uint32_t size = stored.cbFormat <= kMaxFormatBlockSize ? stored.cbFormat : 0;
  // Zero-filled first, because cbFormat may exceed the stored bytes: with 12000, the first 10240
  // are copied and the last 1760 stay zero.
  media->block.assign(size, 0);
  if (size > 0) {
    std::memcpy(media->block.data(), mode.formatBlock, std::min<size_t>(size, kFormatBlockSize));
  }
  media->type = lwos::AM_MEDIA_TYPE{};
  media->type.majortype = PlatformGuid(stored.majortype);
  media->type.subtype = PlatformGuid(stored.subtype);
  media->type.bFixedSizeSamples = stored.bFixedSizeSamples;
  media->type.bTemporalCompression = stored.bTemporalCompression;
  media->type.lSampleSize = stored.lSampleSize;
  media->type.formattype = PlatformGuid(stored.formattype);
  // Uses the checked size and not the stored one, so cbFormat always matches the block just built.
  media->type.cbFormat = size;
  // Points into media->block, so the block must not be resized or freed while the type is in use.
  media->type.pbFormat = media->block.empty() ? nullptr : media->block.data();
  std::memcpy(&media->caps, &mode.caps, sizeof media->caps);
}

void OrderModes(SLWArray<SLWCaptureMode>* modes) {
  const int32_t count = modes->count;
  // Selection sort, largest first: bits per pixel, then the image size (the candidate's from its
  // header, the best so far by its media type's sample size).
  for (int32_t i = 0; i < count; ++i) {
    int32_t best = i;
    for (int32_t j = i + 1; j < count; ++j) {
      const SLWCaptureMode& candidate = modes->data[j];
      const SLWCaptureMode& current = modes->data[best];
      const int32_t bits = BitCount(candidate);
      const int32_t bestBits = BitCount(current);
      if (bits > bestBits ||
          (bits == bestBits &&
           static_cast<uint32_t>(GetFormatImageSize(&candidate)) > current.mediaType.lSampleSize)) {
        best = j;
      }
    }
    if (best != i) modes->SwapElements(i, best);
  }
  // The run of 24-bit modes moves in front of the deeper ones, keeping its order.
  int32_t first24 = -1;
  // Bits per pixel is the first sort key, so all 24-bit modes now stand next to each other and one
  // start and one end describe them.
  for (int32_t i = 0; i < count && first24 < 0; ++i) {
    if (BitCount(modes->data[i]) == 24) first24 = i;
  }
  // Covers both the case without a 24-bit mode (-1) and the case where they already lead (0).
  if (first24 <= 0) return;
  int32_t end24 = first24;
  while (end24 < count && BitCount(modes->data[end24]) == 24) ++end24;
  try {
    // Saves the deeper modes before they are overwritten. With depths 32, 32, 24, 24, 16 the run
    // is 2 to 4 and the result is 24, 24, 32, 32, 16. The only allocation comes before the first
    // move, so a failure leaves the sorted order whole.
    std::vector<SLWCaptureMode> deeper(modes->data, modes->data + first24);
    // The ranges may overlap, which a forward copy allows because the destination starts before
    // the source.
    std::copy(modes->data + first24, modes->data + end24, modes->data);
    std::copy(deeper.begin(), deeper.end(), modes->data + (end24 - first24));
  } catch (const std::bad_alloc&) {
    // Without room for the move the order stays as sorted.
  }
}

int ReadModes(const lwos::capture::CaptureFilter* filter, SLWArray<SLWCaptureMode>* modes) {
  if (modes == nullptr) return 0;
  // Empties the list before the filter is checked, so a null filter does not leave old modes
  // behind.
  modes->count = 0;
  if (filter == nullptr) return 0;
  const int32_t capabilities = filter->CapabilityCount();
  try {
    for (int32_t i = 0; i < capabilities; ++i) {
      MediaMode media;
      if (!filter->StreamCaps(i, &media)) continue;
      int32_t code = 47;
      int32_t kind = 5;
      // Takes only video types that have a format block, a known subtype and format, and VideoInfo
      // capabilities. The values in code and kind are dropped; ModeFromMediaMode works them out
      // again.
      if (media.type.pbFormat == nullptr ||
          !lwos::IsEqualGUID(media.type.majortype, lwos::MEDIATYPE_Video) ||
          !MapSubtypeToImageFormat(&media.type, &code) ||
          !ClassifyMediaFormat(&media.type, &kind, nullptr) ||
          !lwos::IsEqualGUID(media.caps.guid, lwos::FORMAT_VideoInfo)) {
        continue;
      }
      SLWCaptureMode* mode = modes->AddNew();
      if (mode == nullptr) return 0;
      // Passes the device's own index, not the position in the list. If capability 1 of 0 to 3 is
      // skipped, iDevMode is 0, 2 and 3, and each mode keeps its number through the sorting.
      ModeFromMediaMode(media, i, mode);
    }
  } catch (const std::bad_alloc&) {
    modes->count = 0;
    return 0;
  }
  OrderModes(modes);
  // Also reached when no capability was usable, so 1 with an empty list is possible.
  return 1;
}

int BindCaptureFilter(const char16_t* path, SLWArray<SLWCaptureMode>* modes,
                      CaptureFilterPtr* filter) {
  // Done before any check, so every failure leaves the caller with an empty pointer.
  if (filter != nullptr) filter->reset();
  if (path == nullptr || path[0] == 0) return 0;
  CaptureFilterPtr bound = lwos::capture::BindCaptureDevice(path);
  if (!bound) return 0;
  if (modes != nullptr && ReadModes(bound.get(), modes) != 1) return 0;
  // Handed over only after the modes have been read; without a filter argument the device is
  // released on return.
  if (filter != nullptr) *filter = std::move(bound);
  return 1;
}

namespace {

// Returns true if at least one property could be read. An entry counts as available only when both
// its range and its current value were read; one that fails keeps its property number with
// available 0.
bool ReadGroup(const lwos::capture::CaptureDevice& device, lwos::capture::PropGroup group,
               SLWCameraPropEntry* entries, int count) {
  bool any = false;
  for (int i = 0; i < count; ++i) {
    SLWCameraPropEntry& e = entries[i];
    e = SLWCameraPropEntry{};
    e.property = i;
    lwos::capture::PropRange range;
    if (lwos::capture::GetPropRange(device, group, i, &range) != lwos::S_OK) continue;
    e.minimum = range.minimum;
    e.maximum = range.maximum;
    e.step = range.step;
    e.defaultValue = range.defaultValue;
    e.capsFlags = range.capsFlags;
    int32_t flags = 0;
    if (lwos::capture::GetProp(device, group, i, &e.value, &flags) != lwos::S_OK) continue;
    e.currentFlags = NormalisedPropFlags(flags);
    e.available = 1;
    any = true;
  }
  return any;
}

}  // namespace

int ReadCameraProps(SLWCameraProps* props, const lwos::capture::CaptureFilter* filter) {
  if (props == nullptr) return 0;
  props->Clear();
  if (filter == nullptr || filter->Device() == nullptr) return 0;
  const lwos::capture::CaptureDevice& device = *filter->Device();
  const bool procAmp =
      ReadGroup(device, lwos::capture::PropGroup::kProcAmp, props->procAmp, kCameraProcAmpCount);
  const bool camCtrl = ReadGroup(device, lwos::capture::PropGroup::kCameraControl, props->camCtrl,
                                 kCameraCamCtrlCount);
  // The capabilities are asked for only if the mode could be read, and both must succeed for this
  // part to count.
  const bool video = lwos::capture::GetVideoControlMode(device, &props->videoMode) == lwos::S_OK &&
                     lwos::capture::GetVideoControlCaps(device, &props->videoCaps) == lwos::S_OK;
  if (!procAmp && !camCtrl && !video) {
    // ReadGroup has already numbered the entries, so they are cleared again to leave an empty
    // record.
    props->Clear();
    return 0;
  }
  props->filled = 1;
  return 1;
}

// Zeroes the block before looking at props, so a result of 0 with a non-null block means an
// all-zero block.
int ExportProps(SLWDSHParam* block, const SLWCameraProps& props) {
  if (block == nullptr) return 0;
  std::memset(block, 0, sizeof *block);
  if (props.filled == 0) return 0;
  const auto exportGroup = [](const SLWCameraPropEntry* from, SLWDSHParamEntry* to, int count) {
    for (int i = 0; i < count; ++i) {
      if (from[i].available == 0) continue;
      // Keeps the slot and reorders the fields: property 4 with value -7, default -6 and flags 2
      // becomes {1, 4, -7, -6, 2}. Slots that are skipped stay zero.
      to[i] = {1, from[i].property, from[i].value, from[i].defaultValue, from[i].currentFlags};
    }
  };
  exportGroup(props.procAmp, block->procAmp, kCameraProcAmpCount);
  exportGroup(props.camCtrl, block->camCtrl, kCameraCamCtrlCount);
  block->fVideoCtrlModesSet = props.videoMode;
  block->fVideoCtrlModesAvailable = props.videoCaps;
  block->bFilled = 1;
  return 1;
}

}  // namespace lw

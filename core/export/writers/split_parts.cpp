/*
 * Replaces the export displays that share a monitor with one display the size of that monitor. The
 * parts are gathered first, then a target rectangle is chosen, a new two-plane map is filled with
 * defaults, and the parts' pixels are copied over it. The calibration's display list changes only
 * after at least one plane was copied, so each earlier return of 0 leaves the parts in place. The
 * first part with a valid map serves as the model for the new display's records and pixel format.
 */
#include "core/export/writers/split_parts.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/export/writers/export_files.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/imaging/analysis/map_reports.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/point_maps.h"
#include "platform/display/monitor_from_window.h"
#include "platform/display/randr_displays.h"

namespace lw {
namespace {

// Writes rect only for an attached device. The bounds are copied before Close, so nothing reads
// the device pointer afterwards.
bool DisplayServerMonitorRect(uint32_t monitor, lwos::RECT* rect) {
  lwos::display::RandrDisplays displays;
  if (!displays.Open()) return false;
  const lwos::display::DisplayDevice* device = displays.Snapshot().FindDevice(monitor);
  const bool found = device != nullptr && device->attached;
  if (found) *rect = device->bounds;
  displays.Close();
  return found;
}

// A part without a core name counts as local; with a null localCore each named part counts as
// remote.
bool IsRemotePart(const SLWExportDisplay* part, const char* localCore) {
  return part->coreName[0] != '\0' &&
         (localCore == nullptr || std::strncmp(part->coreName, localCore, 72) != 0);
}

// The description up to its last "[" and without the blanks before it.
void CutSplitSuffix(char16_t* text, size_t capacity) {
  const size_t length = std::find(text, text + capacity, u'\0') - text;
  // Without a "[" the cut stays at the text's end and only trailing blanks go. "Projector 1  [1x2
  // #0]" is cut at 13, then moves back over two blanks to 11.
  size_t cut = length;
  for (size_t k = length; k > 0; --k) {
    if (text[k - 1] == u'[') {
      cut = k - 1;
      break;
    }
  }
  while (cut > 0 && text[cut - 1] == u' ') --cut;
  std::fill(text + cut, text + capacity, u'\0');
}

// The device path without the segment from "\SPLITWND" up to the next backslash.
void RemoveSplitSegment(char16_t* path, size_t capacity) {
  // Works on a copy because the path is rewritten in its own buffer.
  const std::u16string text(path, std::find(path, path + capacity, u'\0'));
  const size_t start = text.find(u"\\SPLITWND");
  if (start == std::u16string::npos) return;
  // Starting one past the segment's own backslash finds the next one, which stays as the joint:
  // "A\SPLITWND_0x0_\0000" becomes "A\0000". If none follows, the rest of the path goes.
  const size_t end = text.find(u'\\', start + 1);
  const std::u16string kept =
      text.substr(0, start) + (end == std::u16string::npos ? std::u16string() : text.substr(end));
  std::fill(path, path + capacity, u'\0');
  std::copy(kept.begin(), kept.end(), path);
}

// Float planes get the value in each channel. Other formats are filled bytewise, so a value above
// 0 becomes 255 in each byte and anything else 0.
void FillPlane(SLWImageBuffer* plane, const SLWImageDesc& desc, float value) {
  if (desc.tChannel == LW_CH_FLOAT) {
    std::fill_n(reinterpret_cast<float*>(plane->data), plane->size / sizeof(float), value);
  } else {
    std::memset(plane->data, value > 0.0f ? 255 : 0, plane->size);
  }
}

}  // namespace

uint32_t MonitorOfExportDisplay(const SLWDeviceInfo* display) {
  if (display->iWord0 != 0) return static_cast<uint32_t>(display->iWord0);
  lwos::display::RandrDisplays displays;
  if (!displays.Open()) return 0;
  const lwos::RECT rect{display->rDimX, display->rDimY, display->rDimX + display->rDimW,
                        display->rDimY + display->rDimH};
  const uint32_t monitor = lwos::display::MonitorFromRect(displays.Snapshot(), rect,
                                                          lwos::display::MONITOR_DEFAULTTONULL);
  displays.Close();
  return monitor;
}

int CombineSplitParts(const SLWExportOpDef* task, SLWExportCalib* calib, uint32_t monitor,
                      bool remap, bool blank, const char* localCore,
                      const SplitMonitorRectLookup& lookup) {
  // Monitor 0 is what MonitorOfExportDisplay returns for no monitor, so accepting it would combine
  // unrelated displays.
  if (task == nullptr || calib == nullptr || monitor == 0) return 0;
  std::vector<SLWExportDisplay*> parts;
  lwos::RECT both{};
  for (SLWExportDisplay* d = calib->displays.head; d != nullptr; d = d->next) {
    if (MonitorOfExportDisplay(&d->compound.PrjInfo) != monitor) continue;
    const SLWDeviceInfo& info = d->compound.PrjInfo;
    const lwos::RECT rect{info.rDimX, info.rDimY, info.rDimX + info.rDimW, info.rDimY + info.rDimH};
    if (parts.empty()) {
      // The union starts from the first part, not from the zero rectangle, which would stretch it
      // to the desktop origin: a part spanning 500 to 596 would become 0 to 596.
      both = rect;
    } else {
      both = {std::min(both.left, rect.left), std::min(both.top, rect.top),
              std::max(both.right, rect.right), std::max(both.bottom, rect.bottom)};
    }
    // Parts without a valid map are gathered too; they count in the union and are removed with the
    // rest.
    parts.push_back(d);
  }
  const auto first = std::find_if(parts.begin(), parts.end(), [](const SLWExportDisplay* d) {
    return SLWImage::IsValid(&d->images[kExportMapImage]) != 0;
  });
  if (first == parts.end()) return 0;
  const SLWExportDisplay* model = *first;
  const SLWImageDesc& partDesc = model->images[kExportMapImage].desc;

  lwos::RECT target{};
  // A remote part's monitor is not looked up here. The left and top edges stay and the others only
  // grow: a 96 wide part at 500 with an original width of 192 gives 500 to 692.
  if (IsRemotePart(model, localCore)) {
    target = both;
    target.right = std::max(target.right, target.left + model->compound.PrjInfo.splitOrgDispW);
    target.bottom = std::max(target.bottom, target.top + model->compound.PrjInfo.splitOrgDispH);
  } else if (!(lookup ? lookup(monitor, &target) : DisplayServerMonitorRect(monitor, &target))) {
    return 0;
  }
  const int32_t width = std::max<int32_t>(target.right - target.left, 0);
  const int32_t height = std::max<int32_t>(target.bottom - target.top, 0);
  if (width < 1 || height < 1) return 0;
  float sx = 0.0f, sy = 0.0f, sw = 1.0f, sh = 1.0f;
  // When the union already equals the target, the mapping would change nothing and is left off.
  const bool remapped = remap && (both.left != target.left || both.top != target.top ||
                                  both.right != target.right || both.bottom != target.bottom);
  if (remapped) {
    // Offset and size of the union as fractions of the target. For a union of 96 to 192 on a
    // monitor 192 wide, sx and sw are both 0.5.
    sx = static_cast<float>(both.left - target.left) / width;
    sw = static_cast<float>(both.right - both.left) / width;
    sy = static_cast<float>(both.top - target.top) / height;
    sh = static_cast<float>(both.bottom - both.top) / height;
  }

  auto combined = std::make_unique<SLWExportDisplay>();
  combined->compound = model->compound;
  std::memcpy(combined->coreName, model->coreName, sizeof combined->coreName);
  SLWDeviceInfo& info = combined->compound.PrjInfo;
  info.rDimX = target.left;
  info.rDimY = target.top;
  info.rDimW = width;
  info.rDimH = height;
  // With the split fields cleared, later writers no longer take the display for a part.
  info.splitRow = info.splitCol = info.splitRowQ = info.splitColQ = 0;
  info.splitOrgDispW = info.splitOrgDispH = 0;
  CutSplitSuffix(info.descStr, std::size(info.descStr));
  // The device path (the one the warp block carries) names the monitor again, not the part.
  RemoveSplitSegment(info.uidStr, std::size(info.uidStr));
  const float* record = &calib->colorFactors.red;
  // The factors run against the record's order: factor 0 takes value 8, factor 2 takes value 6.
  combined->colorFactors[0] *= record[8];
  combined->colorFactors[1] *= record[7];
  combined->colorFactors[2] *= record[6];

  SLWImage* image = &combined->images[kExportMapImage];
  SLWImageDesc desc;
  const int32_t planes = SLWImage::PlaneCount(&model->images[kExportMapImage]);
  // Both a warp and a blend plane are needed, so a model with fewer than two planes ends here.
  if (planes < 2 ||
      SLWImageDesc::Set(&desc, partDesc.Name, width, height, partDesc.tImage, planes,
                        partDesc.TmPerBm, partDesc.tOrientate, 0) != 1 ||
      SLWImage::Create(image, &desc, 1) != 1) {
    return 0;
  }
  SLWImageBuffer* warp = SLWImage::GetPlane(image, kExportWarpPlane);
  SLWImageBuffer* blend = SLWImage::GetPlane(image, kExportBlendPlane);
  warp->userWord = 1;
  blend->userWord = 3;
  // Validity 2 sets the filler apart from pixels of validity 1, the only ones TextGridOf accepts.
  if (!blank && (desc.tImage == LW_PF_FLOAT_RGB || desc.tImage == LW_PF_FLOAT_RGBA)) {
    FillIdentityMap(warp->data, &desc, nullptr, 2.0f);
  }
  // Gaps get full blend even when blank leaves their warp pixels unfilled.
  FillPlane(blend, desc, 1.0f);

  const bool floats = desc.tChannel == LW_CH_FLOAT && desc.ChnPerPx >= 3;
  const size_t pixelBytes = static_cast<size_t>(desc.BitPerPx / 8);
  bool anyWarp = false, anyBlend = false;
  for (const SLWExportDisplay* part : parts) {
    const SLWImage* source = &part->images[kExportMapImage];
    const SLWImageDesc& s = source->desc;
    if (SLWImage::IsValid(source) == 0 || SLWImage::PlaneCount(source) < 2) continue;
    const int32_t left = part->compound.PrjInfo.rDimX - target.left;
    const int32_t top = part->compound.PrjInfo.rDimY - target.top;
    // A part that does not fit ends the copying; what was copied stays.
    if (s.tImage != desc.tImage || left < 0 || top < 0 || left + s.Width > width ||
        top + s.Height > height) {
      break;
    }
    // Warp and blend are copied independently; a plane the part has not filled leaves the defaults
    // showing.
    if (ExportPlaneFilled(source, kExportWarpPlane)) {
      const SLWImageBuffer* from = SLWImage::GetPlane(source, kExportWarpPlane);
      for (int32_t r = 0; r < s.Height; ++r) {
        uint8_t* out = warp->rows[top + r] + left * pixelBytes;
        std::memcpy(out, from->rows[r], s.Width * pixelBytes);
        if (!remapped || !floats) continue;
        auto* p = reinterpret_cast<float*>(out);
        for (int32_t c = 0; c < s.Width; ++c, p += desc.ChnPerPx) {
          // Only x and y are moved, so validity survives. With sw and sx at 0.5, an x of 0.25
          // becomes 0.625.
          p[0] = p[0] * sw + sx;
          p[1] = p[1] * sh + sy;
        }
      }
      anyWarp = true;
    }
    if (ExportPlaneFilled(source, kExportBlendPlane)) {
      const SLWImageBuffer* from = SLWImage::GetPlane(source, kExportBlendPlane);
      for (int32_t r = 0; r < s.Height; ++r) {
        std::memcpy(blend->rows[top + r] + left * pixelBytes, from->rows[r], s.Width * pixelBytes);
      }
      anyBlend = true;
    }
  }
  if (!anyWarp && !anyBlend) return 0;
  // A plane that no part supplied is marked 0 although it holds the default fill.
  warp->state = anyWarp ? 1 : 0;
  blend->state = anyBlend ? 1 : 0;

  // Each part is unlinked before it is deleted. From here on model and partDesc refer to a deleted
  // part and must not be used.
  for (SLWExportDisplay* part : parts) {
    RemoveExportDisplay(part, calib);
    SLWExportDisplay::Clear(part);
    delete part;
  }
  if (anyWarp) {
    // The two 64-bit words carry the four floats sx, sy, sw and sh as raw bytes; without remapping
    // the analysis gets null.
    uint64_t pair[2] = {0, 0};
    if (remapped) {
      const float rect[4] = {sx, sy, sw, sh};
      std::memcpy(pair, rect, sizeof rect);
    }
    AnalyzeMapCoverage(nullptr, desc.tImage, &combined->coverage, width, height, desc.BytPerLn,
                       warp->data, remapped ? pair : nullptr);
  }
  // From here the calibration's list holds the display, and the local owner must not free it.
  SLWExportDisplay* added = combined.release();
  AddExportDisplay(added, calib);
  return 1;
}

}  // namespace lw

/*
 * Chooses a mode for a display and hands presets, placement and list conversion to the
 * display-mode helpers, turning their answers into 1, 0 or -1. PickDisplayMode settles size, depth
 * and frequency in that order: NearestSize fixes one size, then DeepestNearestFrequency looks at
 * modes of exactly that size. Modes that fail Complete are skipped in both passes. No state is
 * kept between calls.
 */
#include "core/runtime/display/display_modes.h"

#include <cstdlib>
#include <cstring>

namespace lw {

namespace {

bool Complete(const SLWOSDisplayMode& m) {
  return (m.dmFields & kModeCompleteFields) == kModeCompleteFields && m.dmPelsWidth != 0 &&
         m.dmPelsHeight != 0 && m.dmBitsPerPel != 0 && m.dmDisplayFrequency != 0;
}

uint32_t Requested(int32_t value) {
  // Read unsigned, -1 is 0xFFFFFFFF and comes out as 1073741823, far above a real size, so the
  // largest mode is the nearest.
  const uint32_t v = static_cast<uint32_t>(value);
  return v >= 0x40000000u ? v / 4 : v;
}

int64_t Difference(uint32_t a, uint32_t b) {
  // Widened to 64 bits because an unsigned subtraction would wrap: 720 against 768 has to give 48.
  return std::llabs(static_cast<int64_t>(a) - static_cast<int64_t>(b));
}

// The index of the complete mode nearest in size, -1 for none.
int32_t NearestSize(const SLWOSDisplayMode* modes, int32_t count, uint32_t w, uint32_t h) {
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!Complete(modes[i])) continue;
    const int64_t d = Difference(h, modes[i].dmPelsHeight) + Difference(w, modes[i].dmPelsWidth);
    // The strict comparison keeps the earlier of two equally near modes; best < 0 lets the first
    // complete mode in whatever its distance.
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
    if (bestDistance == 0) break;
  }
  return best;
}

// At the size of modes[sized]: the deepest depth that has modes, among them the nearest
// frequency.
int32_t DeepestNearestFrequency(const SLWOSDisplayMode* modes, int32_t count, int32_t sized,
                                uint32_t frequency) {
  const uint32_t w = modes[sized].dmPelsWidth, h = modes[sized].dmPelsHeight;
  for (uint32_t bits : {32u, 24u, 16u, 8u}) {
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (int32_t i = 0; i < count; ++i) {
      const SLWOSDisplayMode& m = modes[i];
      if (!Complete(m) || m.dmBitsPerPel != bits || m.dmPelsWidth != w || m.dmPelsHeight != h) {
        continue;
      }
      const int64_t d = Difference(frequency, m.dmDisplayFrequency);
      if (best < 0 || d < bestDistance) {
        best = i;
        bestDistance = d;
      }
      if (bestDistance == 0) break;
    }
    // Depth is settled before frequency: 32 bits at 50 Hz is taken ahead of 24 bits at a wished
    // 60. A size with other depths only, such as 30 bits, ends in -1.
    if (best >= 0) return best;
  }
  return -1;
}

void TakePosition(SLWOSDisplayMode* out, const SLWOSDisplayMode& reference) {
  out->dmPositionX = reference.dmPositionX;
  out->dmPositionY = reference.dmPositionY;
  out->dmFields |= kModePosition;
}

}  // namespace

int SetModeFromPreset(SLWOSDisplayMode* mode, int32_t id) {
  if (mode == nullptr) return 0;
  return SetResolutionPreset(mode, id) ? 1 : 0;
}

int PickDisplayMode(SLWOSDisplayMode* out, const SLWOSDisplayMode* modes, int32_t count,
                    const SLWOSDisplayMode* reference, int32_t width, int32_t height,
                    int32_t frequency) {
  if (out == nullptr) return 0;
  const uint32_t w = Requested(width), h = Requested(height), f = Requested(frequency);
  const bool referenceComplete = reference != nullptr && Complete(*reference);
  const int32_t sized = modes == nullptr || count <= 0 ? -1 : NearestSize(modes, count, w, h);
  const int32_t chosen = sized < 0 ? -1 : DeepestNearestFrequency(modes, count, sized, f);
  if (chosen >= 0) {
    *out = modes[chosen];
    // Has to follow the copy, which would overwrite the position.
    if (referenceComplete) TakePosition(out, *reference);
    return 1;
  }
  if (referenceComplete) {
    *out = *reference;
    out->dmFields |= kModePosition;
    return 1;
  }
  // Clears the whole record, so the position is 0 and has no field bit. The 0 returned below comes
  // with a filled mode, unlike the 0 for a null out.
  std::memset(out, 0, sizeof(*out));
  out->dmSize = 220;
  out->dmFields = kModeCompleteFields;
  out->dmPelsWidth = w;
  out->dmPelsHeight = h;
  out->dmBitsPerPel = 32;
  out->dmDisplayFrequency = f == 0 ? 60 : f;
  return 0;
}

int PlaceModeBesideDesktop(SLWOSDisplayMode* mode, const SLWDisplayModeList* list, int32_t own,
                           int32_t relation) {
  if (mode == nullptr || list == nullptr) return 0;
  return PlaceRelativeToBounds(*list, own, relation, mode) ? 1 : 0;
}

int MakeDisplayListCtrlData(SLWUMA_GUICtrlData* block, const SLWDisplayModeList* list) {
  // Another type is refused here with 0, ahead of the helper's own -1 for it, so a -1 from this
  // function means that no memory was had.
  if (block == nullptr || block->initBuffer == nullptr || block->type != kCtrlTypeDisplayModeList) {
    return 0;
  }
  return DisplayModeListToCtrlData(block, list);
}

void SLWDisplayModeList::ComputeBounds() {
  ComputeDisplayListBounds(this);
}

}  // namespace lw

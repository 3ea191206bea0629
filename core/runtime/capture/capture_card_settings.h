#pragma once
// The capture-card settings of an input: 25 (apply flag, value) pairs in a fixed order, then the
// card's input channel. A card applies a pair only when its flag is not 0; stored files keep the
// values only.
#include <cstddef>
#include <cstdint>

namespace lw {

struct SLWVRGBSigned {
  int32_t bApply;
  int32_t value;
};
struct SLWVRGBUnsigned {
  int32_t bApply;
  uint32_t value;
};

struct SLWVRGBParams {
  SLWVRGBSigned HorPos;
  SLWVRGBUnsigned HorScale;
  SLWVRGBSigned VertPos;
  SLWVRGBUnsigned CaptWidth;
  SLWVRGBUnsigned CaptHeight;
  SLWVRGBSigned Brightness;
  SLWVRGBSigned Contrast;
  SLWVRGBSigned BlackLevel;
  SLWVRGBSigned Phase;
  SLWVRGBSigned RedGain;
  SLWVRGBSigned GreenGain;
  SLWVRGBSigned BlueGain;
  SLWVRGBSigned RedOffset;
  SLWVRGBSigned GreenOffset;
  SLWVRGBSigned BlueOffset;
  SLWVRGBSigned Saturation;
  SLWVRGBSigned Hue;
  SLWVRGBUnsigned VideoStandard;  // the capture platform's video standard code
  SLWVRGBUnsigned Equalisation;
  SLWVRGBSigned CropTop;
  SLWVRGBSigned CropLeft;
  SLWVRGBUnsigned CropWidth;
  SLWVRGBUnsigned CropHeight;
  SLWVRGBUnsigned OutputWidth;
  SLWVRGBUnsigned OutputHeight;
  int32_t iChannel;  // input channel of the card (no flag)
};
static_assert(sizeof(SLWVRGBParams) == 204);
static_assert(offsetof(SLWVRGBParams, iChannel) == 200);
// The earlier name, kept for the code that still uses it.
using SLWVRGBSettings = SLWVRGBParams;

// Every flag and value 0.
inline void ClearMediaCtrlState(SLWVRGBParams* settings) {
  if (settings != nullptr) *settings = SLWVRGBParams{};
}

// The apply flags a stored block gets back: every pair but saturation, hue, video standard and
// equalisation (pairs 16 to 19), whose flags are left as they are.
inline void SetStoredApplyFlags(SLWVRGBParams* settings) {
  SLWVRGBSigned* pairs[] = {&settings->HorPos,    &settings->VertPos,     &settings->Brightness,
                            &settings->Contrast,  &settings->BlackLevel,  &settings->Phase,
                            &settings->RedGain,   &settings->GreenGain,   &settings->BlueGain,
                            &settings->RedOffset, &settings->GreenOffset, &settings->BlueOffset,
                            &settings->CropTop,   &settings->CropLeft};
  for (SLWVRGBSigned* pair : pairs) pair->bApply = 1;
  SLWVRGBUnsigned* sizes[] = {&settings->HorScale,    &settings->CaptWidth,  &settings->CaptHeight,
                              &settings->CropWidth,   &settings->CropHeight, &settings->OutputWidth,
                              &settings->OutputHeight};
  for (SLWVRGBUnsigned* pair : sizes) pair->bApply = 1;
}

}  // namespace lw

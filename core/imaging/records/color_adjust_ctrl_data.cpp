/*
 * Converts the colour switches and sliders of a control block to and from the render parameters.
 * The two public converters check the pointers, choose switches or sliders by the block's type and
 * hand on a Roles view of the record. What a slider means depends on the kind and the curve switch
 * in the record, so changing those changes the factor that the same slider gives. The write
 * direction creates or reuses the work buffer, and the kind words it puts in the init buffer are
 * the ones ApplySliders later compares.
 */
#include "core/imaging/records/color_adjust_ctrl_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {
namespace {

// The words of the render parameters in their colour-adjustment roles.
struct Roles {
  // A reference, so a Roles passed by value still writes to the caller's record.
  SLWCorrectionRenderParam& p;
  uint32_t& enableMask() { return p.fFeatures; }        // bits enable switch items 0..3, 11..14
  uint32_t& switchFlags() { return p.fFeaturesAvail; }  // the values of those items
  int32_t& capsFlags() { return p.iWord2; }  // 1: items 4, 6 offered; 2: items 5..10 and mode
  int32_t& kind() { return p.iWord4; }
  int32_t& subKind() { return p.iWord5; }
  int32_t& switch6Off() { return p.iModeValue; }
  int32_t& mode() { return p.tMode; }
  int32_t& switchItem(int item) { return p.iWords[item - 7]; }  // items 7..10
  int32_t& blackSwitch() { return p.iWords[4]; }
  // Needs switch item 2 both enabled and on: a mask of 4 with flags of 0, or the reverse, leaves
  // kind 0 linear.
  bool Curve() { return kind() == 0 && ((enableMask() & switchFlags()) & 4u) != 0; }
};

// kA * u + kB takes 0..1 to 0.001..3, so a slider at zero still gives a small positive factor.
constexpr float kA = 2.999000072479248f;
constexpr float kB = 0.0010000000474974513f;
constexpr float kBlack0 = 0.009999999776482582f;
constexpr float kBlackOther = 0.10000000149011612f;
constexpr float kRoot = 0.20000000298023224f;
constexpr float kTiny = 1e-7f;
constexpr uint32_t kSliderCount = 11;
constexpr uint32_t kSliderBytes = kSliderCount * sizeof(float);
constexpr uint32_t kSwitchBytes = kColorSwitchItems * kColorSwitchItemSize;
constexpr size_t kOfferedOffset = 528;

// A value that is not a number takes the lower bound: nothing from a block may turn the
// renderer's factors into NaN.
float Clamp(float v, float lo, float hi) {
  // std::clamp would hand a NaN back, since both of its comparisons are false.
  return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

// The curve runs backwards: u = 0.8 gives 0.4, u = 0.5 gives 1 and u = 0.2 gives 1.6^5, about
// 10.49. The cap on 2d holds the gain at 32 for a slider below zero.
float GainFromSlider(float u, bool curve) {
  if (!curve) return 2.0f * u;
  const float d = 1.0f - u;
  if (d < 0.5f) return Clamp(2.0f * d, 0.0f, 1.0f);
  if (d > 0.5f) return std::pow(std::min(2.0f * d, 2.0f), 5.0f);
  return 1.0f;
}

// On the curve a gain of 32 has the fifth root 2, so e = 1 and the slider is 0; higher gains stay
// there too. A gain of 0.4 gives e = 0.2 and slider 0.8.
float SliderFromGain(float g, bool curve) {
  if (!curve) return g / 2.0f;
  float e = 0.5f;
  if (g < 1.0f) e = std::max(0.0f, g / 2.0f);
  if (g > 1.0f) e = std::min(1.0f, std::pow(g, kRoot) / 2.0f);
  return 1.0f - e;
}

// Sliders 0..2 are the gains, 3 the contrast, 4 the black level and 5..10 the fields of rest;
// FactorsToSliders must keep the same order.
void SlidersToFactors(Roles r, const float* w) {
  SLWColorFactors& c = r.p.colorFactors;
  const bool curve = r.Curve();
  float* gains[] = {&c.red, &c.green, &c.blue};
  for (int i = 0; i < 3; ++i) *gains[i] = GainFromSlider(w[i], curve);
  if (curve) {
    // The curve reverses the contrast as well: slider 0 gives 3 and slider 1 gives 0.001.
    const float d = 1.0f - w[3];
    c.contrast = Clamp((d < kTiny ? 0.0f : d) * kA + kB, 0.0f, 3.0f);
  } else {
    c.contrast = Clamp(w[3] * kA + kB, 0.0f, 3.0f);
  }
  const int32_t kind = r.kind();
  if (curve) {
    // With the black switch off the record keeps its black level. With it on, slider 0.6 gives
    // 0.006 here but 0.06 in the linear mapping of kinds 0 and 3.
    if (r.blackSwitch() != 0) c.blacklevel = Clamp(w[4] / 100.0f, 0.0f, kBlack0);
  } else if (kind == 1) {
    c.blacklevel = Clamp(w[4] * kA + kB, 0.0f, 3.0f);
  } else if (kind == 2) {
    c.blacklevel = 2.0f * w[4];
  } else if (r.blackSwitch() != 0) {
    c.blacklevel = Clamp(w[4] / 10.0f, 0.0f, kBlackOther);
  }
  float* rest[] = {&c.lod,      &c.primRed,        &c.primGreen,
                   &c.primBlue, &c.blDarkMaintain, &c.blBrightMaintain};
  for (int i = 0; i < 6; ++i) *rest[i] = Clamp(w[5 + i], 0.0f, 1.0f);
}

// Leaves w[4] alone in kinds 0 and 3 while the black switch is off, so the caller must pass w
// already filled.
void FactorsToSliders(Roles r, float* w) {
  const SLWColorFactors& c = r.p.colorFactors;
  const bool curve = r.Curve();
  const float gains[] = {c.red, c.green, c.blue};
  for (int i = 0; i < 3; ++i) w[i] = SliderFromGain(gains[i], curve);
  // A contrast below 0.001, such as the 0 that a NaN slider leaves, would come out negative
  // without the clamp.
  const float contrast = Clamp((c.contrast - kB) / kA, 0.0f, 1.0f);
  w[3] = curve ? 1.0f - contrast : contrast;
  const int32_t kind = r.kind();
  if (curve) {
    if (r.blackSwitch() != 0) w[4] = Clamp(c.blacklevel * 100.0f, 0.0f, 1.0f);
  } else if (kind == 1) {
    w[4] = Clamp((c.blacklevel - kB) / kA, 0.0f, 1.0f);
  } else if (kind == 2) {
    w[4] = c.blacklevel / 2.0f;
  } else if (r.blackSwitch() != 0) {
    w[4] = Clamp(c.blacklevel * 10.0f, 0.0f, 1.0f);
  }
  const float rest[] = {c.lod,      c.primRed,        c.primGreen,
                        c.primBlue, c.blDarkMaintain, c.blBrightMaintain};
  for (int i = 0; i < 6; ++i) w[5 + i] = Clamp(rest[i], 0.0f, 1.0f);
}

// memcpy needs no alignment of the bytes. The index counts words of 4 bytes and is not checked, so
// callers test the buffer's size first.
int32_t Word(const uint8_t* bytes, size_t index) {
  int32_t v;
  std::memcpy(&v, bytes + 4 * index, sizeof v);
  return v;
}
void PutWord(uint8_t* bytes, size_t index, int32_t v) {
  std::memcpy(bytes + 4 * index, &v, 4);
}

// The value and the offered flag of a switch item.
int32_t ItemValue(const uint8_t* items, int item) {
  return Word(items + size_t(item) * kColorSwitchItemSize, 0);
}
void SetItem(uint8_t* items, int item, int32_t value, int32_t offered) {
  uint8_t* at = items + size_t(item) * kColorSwitchItemSize;
  PutWord(at, 0, value);
  std::memcpy(at + kOfferedOffset, &offered, sizeof offered);
}

// Items 0..3 carry bits 0..3, items 11..14 bits 4..7.
int ItemOfBit(int bit) {
  return bit < 4 ? bit : bit + 7;
}

// Item 9 decides first, then item 7 before item 8: 7 and 8 together give 1, and all three give 3.
int32_t ModeOfSwitches(bool on7, bool on8, bool on9) {
  if (on9) return on7 ? 3 : on8 ? 5 : 4;
  return on7 ? 1 : on8 ? 2 : 0;
}

int ApplySwitches(const SLWUMA_GUICtrlData& block, Roles r) {
  // The size test has to come before Word reads the item count at bytes 4..7.
  if (block.initSize < 12 || Word(block.initBuffer, 1) < kColorSwitchItems ||
      block.workSize < kSwitchBytes) {
    return -1;
  }
  const uint8_t* items = block.workBuffer;
  uint32_t word = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (ItemValue(items, ItemOfBit(bit)) != 0) word |= 1u << bit;
  }
  const int32_t off6 = ItemValue(items, 6) == 0 ? 1 : 0;
  // Stored before the comparison below, so items 7..10 reach the record even when the answer is 0.
  // Item 10 has no part in the mode.
  for (int item = 7; item <= 10; ++item) r.switchItem(item) = ItemValue(items, item) != 0;
  const int32_t mode = ModeOfSwitches(r.switchItem(7), r.switchItem(8), r.switchItem(9));
  const bool modeOffered = (r.capsFlags() & 2) != 0;
  // A differing mode counts only when it may be stored; otherwise it would be reported as a change
  // on each call.
  if (word == r.switchFlags() && off6 == r.switch6Off() && (!modeOffered || mode == r.mode())) {
    return 0;
  }
  r.switchFlags() = word;
  r.switch6Off() = off6;
  if (modeOffered) r.mode() = mode;
  return 1;
}

int ApplySliders(const SLWUMA_GUICtrlData& block, Roles r) {
  // Words 24..26 are bytes 96..107, hence the size test first. They must match because a slider's
  // meaning depends on them: black level slider 0.5 is 1.5005 in kind 1 but 1 in kind 2.
  if (block.workSize < kSliderBytes || block.initSize < kColorSliderInitSize ||
      Word(block.initBuffer, 24) != r.kind() || Word(block.initBuffer, 25) != r.subKind() ||
      Word(block.initBuffer, 26) != r.blackSwitch()) {
    return -1;
  }
  float w[kSliderCount];
  std::memcpy(w, block.workBuffer, sizeof w);
  SlidersToFactors(r, w);
  return 1;
}

// A work buffer of at least n bytes; a new one starts cleared.
bool EnsureWork(SLWUMA_GUICtrlData* block, uint32_t n) {
  // A buffer that is large enough keeps its contents, which both writers read back in part.
  if (block->workBuffer != nullptr && block->workSize >= n) return true;
  if (CreateGUICtrlWorkBuffer(block, n, nullptr) != 1) return false;
  std::memset(block->workBuffer, 0, block->workSize);
  return true;
}

int SwitchesToBlock(Roles r, SLWUMA_GUICtrlData* block) {
  if (block->initSize < 12 || !EnsureWork(block, kSwitchBytes)) return -1;
  PutWord(block->initBuffer, 1, kColorSwitchItems);
  PutWord(block->initBuffer, 2, kColorSwitchItemSize);
  uint8_t* items = block->workBuffer;
  for (int bit = 0; bit < 8; ++bit) {
    const int item = ItemOfBit(bit);
    // These eight items are wiped whole, while items 4..10 below keep their bytes apart from the
    // value and the offered flag.
    std::memset(items + size_t(item) * kColorSwitchItemSize, 0, kColorSwitchItemSize);
    SetItem(items, item, (r.switchFlags() >> bit) & 1u, (r.enableMask() >> bit) & 1u);
  }
  // Caps bit 2 wins over bit 1: with both set, items 5..10 are offered and item 4 is not.
  const bool wide = (r.capsFlags() & 2) != 0, narrow = !wide && (r.capsFlags() & 1) != 0;
  for (int item = 4; item <= 10; ++item) {
    const bool offered = wide ? item != 4 : narrow && (item == 4 || item == 6);
    int32_t value = ItemValue(items, item);  // items 4 and 5 keep their values
    if (item == 6) value = r.switch6Off() == 0 ? 1 : 0;
    if (item >= 7) value = r.switchItem(item);
    SetItem(items, item, value, offered ? 1 : 0);
  }
  return 1;
}

// The nearest integer, an exact half towards zero.
int32_t RoundHalfDown(double v) {
  const double r = std::round(v);
  return int32_t(std::abs(r - v) == 0.5 ? std::trunc(v) : r);
}

int SlidersToBlock(Roles r, SLWUMA_GUICtrlData* block) {
  if (block->initSize < kColorSliderInitSize || !EnsureWork(block, kSliderBytes)) return -1;
  // 68.02 becomes 68 with the curve; 33.98 becomes 34 in the other two cases.
  const int32_t p = r.Curve()                        ? RoundHalfDown(102 * 0.666888952255249)
                    : r.kind() == 1 || r.kind() == 2 ? RoundHalfDown(33.9773268699646)
                                                     : RoundHalfDown(102 * 0.333111047744751);
  const int32_t words[27] = {200, 0,   50,  100, 102, 0,   34,       p,           100,
                             0,   25,  0,   100, 0,   25,  0,        100,         0,
                             10,  100, 100, 0,   25,  100, r.kind(), r.subKind(), r.blackSwitch()};
  std::memcpy(block->initBuffer, words, sizeof words);
  float w[kSliderCount];
  // Start from the block's own sliders, because the black level slider may not be written.
  std::memcpy(w, block->workBuffer, sizeof w);
  FactorsToSliders(r, w);
  std::memcpy(block->workBuffer, w, sizeof w);
  return 1;
}

}  // namespace

int ApplyColorAdjustCtrlData(const SLWUMA_GUICtrlData* block, SLWCorrectionRenderParam* param) {
  if (block == nullptr || param == nullptr || block->initBuffer == nullptr ||
      block->workBuffer == nullptr) {
    return 0;
  }
  if (block->type == kColorSwitchCtrlType) return ApplySwitches(*block, Roles{*param});
  if (block->type == kColorSliderCtrlType) return ApplySliders(*block, Roles{*param});
  return -1;
}

int ColorAdjustToCtrlData(const SLWCorrectionRenderParam* param, SLWUMA_GUICtrlData* block) {
  // A missing work buffer is accepted here, unlike in the apply direction, because the writers
  // create it.
  if (block == nullptr || block->initBuffer == nullptr || param == nullptr) return 0;
  SLWCorrectionRenderParam copy = *param;  // the roles are read only
  if (block->type == kColorSwitchCtrlType) return SwitchesToBlock(Roles{copy}, block);
  if (block->type == kColorSliderCtrlType) return SlidersToBlock(Roles{copy}, block);
  return -1;
}

int BuildColorAdjustCtrlDataDefaults(SLWUMA_GUICtrlData* block, int32_t kind) {
  if (block == nullptr || kind < 0 || kind > 3) return 0;
  SLWCorrectionRenderParam param;
  param.SetDefaults();
  // Set after SetDefaults, which could otherwise overwrite it.
  Roles{param}.kind() = kind;
  if (CreateGUICtrlInitBuffer(block, kColorSliderCtrlType, nullptr, 0) != 1) return -1;
  return ColorAdjustToCtrlData(&param, block) == 1 ? 1 : -1;
}

}  // namespace lw

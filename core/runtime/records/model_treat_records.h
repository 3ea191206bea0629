#pragma once
// Records of the 3D-model treatment: its parameters (model files, model rectangle, options and
// the embedded model options) and the view assignment that the installation file gives each
// display of the model.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/runtime/records/option_records.h"

namespace lw {

// 150 32-bit words.
struct SLW3DModelTreatParam {
  int32_t firstKind;  // 0 or 1
  int32_t secondId;
  char firstPath[260];
  char secondPath[260];
  float rect[4];
  uint32_t options;
  uint32_t fFlags;  // nine bits used
  SLWModel3DOptions model;

  SLW3DModelTreatParam() {
    model.SetDefaults();
    SetDefaults();
  }
  // Every word 0, then the rectangle (-1000, 1000, 1000, -1000), options 1 and the model
  // options' defaults.
  void SetDefaults();
};
static_assert(sizeof(SLW3DModelTreatParam) == 150 * 4);
static_assert(offsetof(SLW3DModelTreatParam, rect) == 528);
static_assert(offsetof(SLW3DModelTreatParam, model) == 552);

// One display's view of the model, as the installation file assigns it (1332 bytes); a new one
// is zero with the target kind 5 (none).
struct SLWViewAssignment {
  char viewName[72] = {};
  char posePath[260] = {};
  char secondText[260] = {};
  char16_t targetName[72] = {};
  int32_t targetKind = 5;  // 0..4
  int32_t iWord0 = 0;
  char text[144] = {};
  char unitName[72] = {};
  int32_t viewSize = 0;
  uint8_t rest[368] = {};
};
static_assert(sizeof(SLWViewAssignment) == 1332);
static_assert(offsetof(SLWViewAssignment, targetKind) == 736);

inline void SLW3DModelTreatParam::SetDefaults() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  rect[0] = -1000.0f;
  rect[1] = 1000.0f;
  rect[2] = 1000.0f;
  rect[3] = -1000.0f;
  options = 1;
  model.SetDefaults();
}

}  // namespace lw

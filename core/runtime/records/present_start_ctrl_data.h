#pragma once
// The front end's form of one presentation pipe (control type 23): its input, stereo and output
// settings as editable triples in the init block, and one item per exported resource in the
// work buffer. A front end that edits a value sets the triple's changed word, or the item's
// change flags for its parameter groups; the reverse conversion applies only those.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/capture/capture_card_settings.h"
#include "core/runtime/records/resource_param.h"

namespace lw {

inline constexpr ELWUMA_GUICtrlTyp kGUICtrlTypePresentStart = 23;

// {available, changed, value}.
struct SLWCtrlTriple {
  int32_t available;
  int32_t changed;
  int32_t value;
};

struct SLWUMA_PresentStartInit {
  SLWCtrlTriple extDevState;  // low 4 bits of InDev_fExtDevState
  SLWCtrlTriple alwaysUsePreferedFormat;
  SLWCtrlTriple prefCaptFormat;  // front-end format code
  SLWCtrlTriple useContentCache;
  SLWCtrlTriple stereo;
  SLWCtrlTriple swapEyes;
  SLWCtrlTriple fullScreen3D;
  SLWCtrlTriple compVSync;
  int32_t available1;
  char16_t Common_Desc[128];
  int32_t inputCount;  // n
  int32_t itemCount;   // u
};
static_assert(sizeof(SLWUMA_PresentStartInit) == 364);
static_assert(offsetof(SLWUMA_PresentStartInit, available1) == 96);
static_assert(offsetof(SLWUMA_PresentStartInit, inputCount) == 356);

// One exported resource; the parameter groups sit where they sit in the entry.
struct SLWUMA_PresentStartItem {
  int32_t tResource;
  int32_t tDevice;
  int32_t tDevClass;
  int32_t uid;
  char16_t uidStr[260];
  int32_t iDevClassEnum;
  int32_t iOrderEnum;
  char16_t desc[128];
  int32_t fParamSet;
  int32_t fParamAvailable;
  int32_t fChanged;  // groups the front end edited (0x8: the order)
  int32_t cropLeft, cropTop, cropRight, cropBottom;
  int32_t bAllowUpscaling, dimMaxX, dimMaxY;
  int32_t fPartialParamSel;
  SLWVRGBParams captureCard;
  int32_t qCntCacheFramesMin;
  float fCntCacheFrameDelayGet;
};
static_assert(sizeof(SLWUMA_PresentStartItem) == kResourceParamEntrySize);
static_assert(offsetof(SLWUMA_PresentStartItem, iDevClassEnum) == 536);
static_assert(offsetof(SLWUMA_PresentStartItem, fParamSet) == 800);
static_assert(offsetof(SLWUMA_PresentStartItem, cropLeft) == offsetof(ResourceParam, cropLeft));
static_assert(offsetof(SLWUMA_PresentStartItem, qCntCacheFramesMin) ==
              offsetof(ResourceParam, qCntCacheFramesMin));

// Capture format codes and the front end's codes for them (0 for every other format).
int32_t CaptureFormatToFrontendCode(int32_t format);
int32_t FrontendCodeToCaptureFormat(int32_t code);

// Fills a type-23 block from a pipe: with the content cache off only the first used input is
// exported. 1; 0 for a null node or block or a block without init buffer; -1 for another type,
// a short init buffer or exhausted memory.
int PresentStartToCtrlData(const SLWResourceParam* node, SLWUMA_GUICtrlData* block);
// Applies the changed triples (clearing their changed words) and, with a work buffer, the
// edited items to the pipe. *listChanged (0 first) becomes 1 when an item names no entry or an
// order moved. 1; 0 for a null node or block or no init buffer; -1 for another type or a work
// buffer shorter than its items (nothing applied).
int CtrlDataToPresentStart(SLWResourceParam* node, SLWUMA_GUICtrlData* block, int32_t* listChanged);

}  // namespace lw

#pragma once
// What a presenter can show and where: its sources (the playlist, each live input device, the
// desktop of each display) and its outputs (each display compound, each super compound, each
// display that is not itself a shown desktop), built from the device lists of "MANAGE_RESOURCE"
// and the calibration compounds of "MANAGE_ABSRESOURCE", and the correction render parameters a
// selected output gets from its compound.
//
// The records keep the layout the presenter's data set publishes (channels 8 and 10 hold them as
// 800- and 1460-byte entries, which the GUI relay turns into list members).
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/imaging/records/calib_compound.h"
#include "core/runtime/base/array.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/correction_records.h"

namespace LWRunTimeEnvironement {

// Source kinds.
inline constexpr int32_t kSourceDesktop = 0;
inline constexpr int32_t kSourcePlaylist = 1;
inline constexpr int32_t kSourceLiveInput = 2;
// Output kinds (also the output mode of a running presentation); 5 none.
inline constexpr int32_t kOutputSingle = 0;
inline constexpr int32_t kOutputCompound = 3;
inline constexpr int32_t kOutputSuperCompound = 4;
inline constexpr int32_t kOutputNone = 5;

// Correction state bits (word 2 of the render parameters).
inline constexpr int32_t kCorrectionSetUp = 0x1;
inline constexpr int32_t kCorrectionRunning = 0x2;

struct SLWPresenterSource {
  int32_t tKind = kSourcePlaylist;
  int32_t tClass = 0;
  int32_t index = 0;
  int32_t bSelected = 0;  // in the bound sources: an input agent is bound
  int32_t resID = 0;
  char16_t name[260] = {};  // uidStr of the display or device
  int32_t handle = 0;       // displays: the monitor (first word of the device record)
  char16_t label[128] = {};
};
static_assert(sizeof(SLWPresenterSource) == 800);
static_assert(sizeof(SLWPresenterSource) == sizeof(lw::SLWSessionOutputEntry));

struct SLWPresenterOutput {
  int32_t tKind = kOutputSingle;
  int32_t index = 0;
  // Kind 0: the display's record (its resID is the output id). Kinds 3 and 4: the label where
  // the record keeps descStr, the compound id where it keeps resID and the member count in the
  // area's last word.
  lw::SLWDeviceInfo device;
  int32_t bSelected = 0;

  int32_t Id() const { return device.resID; }
  int32_t& MemberCount();
  int32_t MemberCount() const;
};
static_assert(sizeof(SLWPresenterOutput) == 1460);
static_assert(sizeof(SLWPresenterOutput) == sizeof(lw::SLWSessionDeviceEntry));

using PresenterSourceList = std::vector<SLWPresenterSource>;
using PresenterOutputList = std::vector<SLWPresenterOutput>;
using DeviceInfoArray = lw::SLWArray<lw::SLWDeviceInfo>;
using CalibCompoundArray = lw::SLWArray<lw::SLWCalibCompound>;

// The playlist first ("Files"), then every present input device and every present display
// (numbered 0, 1, ...); the inputs are then numbered per device class.
void BuildSourceList(PresenterSourceList* target, const DeviceInfoArray& inputs,
                     const DeviceInfoArray& displays);

// Updates the compound entries of target from the compound list: entries of compounds that went
// are removed, labels follow the compounds' names, a display compound is added when every member
// display is listed, has its own record and is not a selected desktop, a super compound when
// every member compound has an entry; the compound entries are renumbered per kind. 1 changed,
// 0 unchanged.
int AddCompoundOutputs(PresenterOutputList* target, const DeviceInfoArray& displays,
                       const CalibCompoundArray& compounds, const PresenterSourceList& selected);

// The compound entries, then one entry for every present display that is not a selected desktop
// source.
void BuildOutputList(PresenterOutputList* target, const DeviceInfoArray& displays,
                     const CalibCompoundArray& compounds, const PresenterSourceList& selected);

// The selected entries of a list.
PresenterSourceList SelectedSources(const PresenterSourceList& sources);
const SLWPresenterOutput* FirstSelectedOutput(const PresenterOutputList& outputs);

// The index in compounds of the calibration an output shows: a display's own record (by its
// resID), a display compound or a super compound (by its id); -1 none.
int32_t FindOutputCompound(const CalibCompoundArray& compounds, const SLWPresenterOutput& output);

// Render mode (word 0) and features (word 1) from a compound's settings, with 0x10 added to
// both; bit 3 of the mode stays only where a single display shows its own record.
void DeriveRenderParams(const lw::SLWCalibCompound& compound, int32_t outputKind,
                        lw::SLWCorrectionRenderParam* param);

}  // namespace LWRunTimeEnvironement

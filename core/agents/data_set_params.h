#pragma once
// Create parameters of the two data sets that are created from classes of their own: the GUI
// relay's interaction data set (CLWDSP_GUIData) and the front-end data set "APP"
// (CLWDSP_AppFrontend). A data set refuses an object of another type by failing without an error
// number (ParamOfType, create_params.h).
//
// Reset(false) clears the own fields; Reset(true) also the owner fields and the CLWParam part.
#include <cstdint>

#include "core/agents/create_params.h"
#include "core/agents/data_set.h"
#include "core/agents/gui_data_entry.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

class CLWDSP_GUIData : public CLWDataSetCreateParam {
 public:
  static constexpr int32_t kType = 51;
  lwos::HWND hwndFrontend = nullptr;
  int32_t tInteraction = kNoInteraction;
  GuiDataEntryArray vEntries;  // room for 5

  CLWDSP_GUIData();
  ~CLWDSP_GUIData() override;
  int Reset() override { return Reset(true); }
  int Reset(bool full);
  // Takes window, interaction type and a copy of the entries. 1; -1 when the entries cannot be
  // copied (memory exhausted), and then nothing changed.
  int SetRequest(lwos::HWND window, int32_t interaction, const GuiDataEntryArray& entries);
};

// Front-end records passed through "APP" as plain bytes: at most 4 of each kind.
inline constexpr int kFrontendRecordSlots = 4;
inline constexpr int kFrontendDisplayRecordSize = 84;
inline constexpr int kFrontendOutputRecordSize = 96;

class CLWDSP_AppFrontend : public CLWDataSetCreateParam {
 public:
  static constexpr int32_t kType = 50;
  lwos::HWND hwndFrontend = nullptr;
  int32_t qDisplays = 0;
  uint8_t displays[kFrontendRecordSlots][kFrontendDisplayRecordSize] = {};
  int32_t qOutputs = 0;
  uint8_t outputs[kFrontendRecordSlots][kFrontendOutputRecordSize] = {};

  CLWDSP_AppFrontend() { paramType = kType; }
  int Reset() override { return Reset(true); }
  int Reset(bool full);
  // Takes the window and qDisplays / qOutputs records from the two sources (each an array of
  // records of the kind's size); slots beyond a count are cleared. 1; 0 for a count outside 0..4
  // or a missing source for a non-zero count, and then nothing changed.
  int SetRecords(lwos::HWND window, int32_t displayCount, const void* displayRecords,
                 int32_t outputCount, const void* outputRecords);
};

}  // namespace LWRunTimeEnvironement

#pragma once
// CLWPA_CalibDevSel, the camera and display selection step: the first step of a calibration.
// It shows the displays and cameras the core knows, the calibration method and the name of the
// calibration set, applies every change the user makes at once to the session's data set,
// checks the final choice against the core's device lists and writes the selection (which
// displays, with which camera) and the edited method for the session. Answers come as
// notifications of the GUI link.
#include <cstdint>

#include "core/agents/process_agent_params.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/gui_converters.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

// Camera words of a selection entry: no camera needed, the front end's display.
inline constexpr int32_t kSelectionNoCamera = 0x7FFFFFFD;
inline constexpr int32_t kSelectionFrontendMark = 0x7FFFFFFF;
// Display ids from here on are the front end's special displays, taken without a device check.
inline constexpr int32_t kFirstSpecialDisplay = 0x7FFFFF00;

// One item of a type-6 list block as the front end sends it back (items of 536 bytes): its use
// word, the device id and the display role.
struct GuiListItem {
  int32_t use;
  int32_t resId;
  int32_t role;
};
// The items a list block holds (within its work buffer); 0 for a block without buffers.
uint32_t GuiListCount(const lw::SLWUMA_GUICtrlData& list);
GuiListItem GuiListAt(const lw::SLWUMA_GUICtrlData& list, uint32_t i);
// A list block (control type 6) with both buffers.
bool IsGuiList(const lw::SLWUMA_GUICtrlData& data);

// Applies a set-name block (control type 38) to the set-name record: only the fields the
// record lets be edited; an empty file name becomes a time-stamped one, a name without ".lws"
// gets it appended. 1 applied as asked; 0 when the block asked for more or a name had to be
// completed (the front end must be told); -1 for a block of another type or too short.
int ApplySetNameCtrlData(lw::SLWFileNameSel* record, const lw::SLWUMA_GUICtrlData& block);

class CLWPA_CalibDevSel : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 30;
  static constexpr int32_t kInteractionDevices = 12;

  lw::SLWSessionEntryArray vSelection;
  lw::SLWMethDesc methDesc;
  lw::SLWFileNameSel setName;
  CLWDataSet* pResourceSet = nullptr;
  int32_t qOpened = 0;
  int32_t bSetName = 0;  // the session data set keeps a set name

  CLWPA_CalibDevSel();
  ~CLWPA_CalibDevSel() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;

 protected:
  int OnCycle(int* error) override;
  int OnAnswer(int32_t notify, int* error) override;
  int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                        CLWDataSet* session) override;
  int WriteResults(CLWDataSet* session) override;
  void ReleaseRun() override;

 private:
  int Begin(int* error);
  int Check(int* error);
  int ShowMessage(int32_t code, int* error);
  // Reads a member of the open dialog through the GUI link.
  bool ReadMember(int32_t index, lw::SLWUMA_GUICtrlData* data);
  int32_t CheckDisplays(const lw::SLWUMA_GUICtrlData& displays, int32_t camera, int* error);
};

}  // namespace LWRunTimeEnvironement

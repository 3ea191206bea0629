#pragma once
// Create parameters of the process agents: one class per calibration step, correction or
// adjustment worker, the root scheduler's mailbox worker and the export task. The creating
// scheduler fills the class's own fields (mostly entity ids of the data sets the new agent links
// to, -1 none), the factory fills the base part, and the agent copies what it needs while it is
// created; the object is destroyed right after.
//
// Reset(false) puts the own fields back to their defaults and leaves the base part alone;
// Reset(true) also resets the base part. CheckFields makes the checks an agent makes before it
// looks anything up: 1 when the fields are usable, else -1 with the refusal's error number in
// the base error word (13 bad or missing field unless the class says otherwise).
#include <cstdint>

#include "core/agents/create_params.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/correction_records.h"

namespace LWRunTimeEnvironement {

// One further device of a calibration step, as the session schedulers fill it and the step agents
// read it (among the session's own fields: the display's data set and the display's id).
struct SLWStepDeviceEntry {
  int32_t words[27];
};
static_assert(sizeof(SLWStepDeviceEntry) == 108);

using StepDeviceArray = lw::SLWArray<SLWStepDeviceEntry>;

// Control type of the export task block of CLWPAP_CalibCommerceTask.
inline constexpr lw::ELWUMA_GUICtrlTyp kCtrlTypeExportTask = 35;

// --- the measuring steps ------------------------------------------------------------------------

// Four ids shared by the measuring steps: the camera agent's image data set (required, woken by
// every new frame), the display output's data set (required, patterns are written into it), the
// session's GUI relay data set (optional) and the session's own data set (required).
class CLWMeasureStepParam : public CLWAgentCreateParam {
 public:
  int32_t idCameraSet = -1;
  int32_t idDisplaySet = -1;
  int32_t idGuiSet = -1;
  int32_t idSessionSet = -1;

  int Reset(bool full) override;
  // -1 with the error word left as it is when the camera, display or session id is negative.
  int CheckFields();
};

class CLWPAP_AutoThreshold : public CLWMeasureStepParam {
 public:
  static constexpr int32_t kType = 34;
  CLWPAP_AutoThreshold() { paramType = kType; }
};

class CLWPAP_BubbleInspect : public CLWMeasureStepParam {
 public:
  static constexpr int32_t kType = 35;
  CLWPAP_BubbleInspect() { paramType = kType; }
};

class CLWPAP_EstimateColor : public CLWMeasureStepParam {
 public:
  static constexpr int32_t kType = 37;
  CLWPAP_EstimateColor() { paramType = kType; }
};

class CLWPAP_AutoBright : public CLWMeasureStepParam {
 public:
  static constexpr int32_t kType = 30;
  CLWPAP_AutoBright() { paramType = kType; }
  // Only the camera and display ids are checked up front; a missing session data set shows
  // when it is looked up.
  int CheckFields();
};

class CLWPAP_EstimateGeom : public CLWMeasureStepParam {
 public:
  static constexpr int32_t kType = 36;
  int32_t iGeomOption = 0;  // passed through from the session's create parameters

  CLWPAP_EstimateGeom() { paramType = kType; }
  int Reset(bool full) override;
};

// --- device selection ---------------------------------------------------------------------------

class CLWPAP_CalibDevSel : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 28;
  int32_t idSessionSet = -1;   // required, looked up
  int32_t idResourceSet = -1;  // required, looked up (the sessions pass MANAGE_RESOURCE)
  int32_t idGuiSet = -1;       // optional

  CLWPAP_CalibDevSel() { paramType = kType; }
  int Reset(bool full) override;
  // Error 13 for a negative session or resource id.
  int CheckFields();
};

class CLWPAP_3DCalibDevSel : public CLWPAP_CalibDevSel {
 public:
  static constexpr int32_t kType = 29;
  static constexpr int32_t kSelectModeUnset = 3;
  int32_t tSelectMode = kSelectModeUnset;  // 0..2; the default is refused

  CLWPAP_3DCalibDevSel() { paramType = kType; }
  int Reset(bool full) override;
  // Error 13 also for a selection mode outside 0..2.
  int CheckFields();
};

// --- concordance and helper steps ---------------------------------------------------------------

class CLWPAP_CalibDevConc : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 31;
  int32_t idCameraSet = -1;       // required
  int32_t idGuiSet = -1;          // optional
  int32_t idSessionSet = -1;      // required
  int32_t idImageCtrlSet = -1;    // optional: the session's "%s_IMGCTRL" data set
  StepDeviceArray vExtraDevices;  // room for 5; each entry's data set is linked

  CLWPAP_CalibDevConc();
  ~CLWPAP_CalibDevConc() override;
  // Empties vExtraDevices, leaving its room.
  int Reset(bool full) override;
  // Error 5 for a negative camera or session id.
  int CheckFields();
};

// The Clearfit settings step: the data set that keeps the settings (channels 1 and 84) and the
// GUI data set.
class CLWPAP_Clearfit : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 39;
  int32_t idTargetSet = -1;  // required, looked up
  int32_t idGuiSet = -1;     // optional

  CLWPAP_Clearfit() { paramType = kType; }
  int Reset(bool full) override;
};

class CLWPAP_CalibHelper : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 38;
  int32_t tHelperMode = 0;  // 1 message, 2 per-display corrections
  int32_t idTargetSet = -1;
  int32_t idGuiSet = -1;
  // The agent takes the entries over by exchanging storage with its own (Swap).
  StepDeviceArray vEntries;

  CLWPAP_CalibHelper();
  ~CLWPAP_CalibHelper() override;
  int Reset(bool full) override;
  // Error 13 for a mode other than 1 or 2 or a negative target id.
  int CheckFields();
};

// --- manual adjustment --------------------------------------------------------------------------

class CLWPAP_ManualMPAdjust : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 32;
  int32_t bContinue = 0;  // selects which of the following ids are required
  int32_t idGuiSet = -1;  // required
  int32_t idAuxSet = -1;
  int32_t idSessionSet = -1;   // required when bContinue is not 0
  int32_t idPresetOwner = -1;  // required when bContinue is 0
  // The method the adjustment starts from when bContinue is 0; ignored otherwise.
  lw::SLWMethDesc methDesc;

  CLWPAP_ManualMPAdjust() { paramType = kType; }
  int Reset(bool full) override;
  // Error 13 for a missing required id.
  int CheckFields();
};

class CLWPAP_NetManualMPAdjust : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 33;
  int32_t bContinue = 0;
  int32_t idGuiSet = -1;      // required
  int32_t idSessionSet = -1;  // required when bContinue is not 0
  int32_t idRemoteSet = -1;   // required when bContinue is not 0

  CLWPAP_NetManualMPAdjust() { paramType = kType; }
  int Reset(bool full) override;
  // Error 13 for a missing required id.
  int CheckFields();
};

// --- correction ---------------------------------------------------------------------------------

inline constexpr int kCorrectionOptionWords = 6;

class CLWPAP_LWCorrection : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 40;
  int32_t vOptions[kCorrectionOptionWords] = {};
  int32_t tCalibSetKind = 5;  // kind given to the calibration-set look-up
  int32_t idDisplayDS = -1;
  int32_t idDisplayAuxSet = -1;
  int32_t idGuiDS = -1;
  int32_t idSessionSet = -1;  // may be -1 only when renderParam names a calibration set
  int32_t idCameraSet = -1;   // looked up only
  int32_t iGeomOption = 0;
  lw::SLWCorrectionRenderParam renderParam;

  CLWPAP_LWCorrection() { paramType = kType; }
  int Reset(bool full) override;
  // Error 13 when neither a session id nor a calibration set (iCalibSet 0 or more) is given.
  int CheckFields();
};

class CLWPAP_LWNetCorrection : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 41;
  int32_t vOptions[kCorrectionOptionWords] = {0, 0, 0, 0, 0, 5};
  int32_t idGuiDS = -1;
  int32_t idRemoteSet = -1;
  int32_t idWatchSet = -1;    // looked up only
  int32_t idSessionSet = -1;  // required
  int32_t iGeomOption = 0;

  CLWPAP_LWNetCorrection() { paramType = kType; }
  int Reset(bool full) override;
  // Error 13 for a negative session id.
  int CheckFields();
};

class CLWPAP_PixelMap : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 42;
  int32_t bContinue = 0;  // not read
  int32_t idInputSet1 = -1;
  int32_t idInputSet2 = -1;
  int32_t idInputSet3 = -1;
  int32_t idNotifySet1 = -1;  // not checked up front: a negative id fails in the look-up
  int32_t idNotifySet2 = -1;
  int32_t idGuiSet = -1;  // optional
  int32_t idOutputSet = -1;
  lw::SLWCorrectionRenderParam renderParam;  // not read by the agent
  int64_t tmStart = 0;
  int64_t tmEnd = 0;

  CLWPAP_PixelMap() { paramType = kType; }
  int Reset(bool full) override;
  // Error 13 for a negative input, second notify or output id.
  int CheckFields();
};

// --- root scheduler's mailbox worker ------------------------------------------------------------

class CLWPAP_ManageIdleDS : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 43;
  static constexpr int kSetCount = 8;
  // Change masks of the eight links, in field order.
  static constexpr uint32_t kLinkMasks[kSetCount] = {10, 2, 2, 10, 0, 10, 8, 8};

  int32_t idAppSet = -1;
  int32_t idResourceSet = -1;
  int32_t idAbsResourceSet = -1;
  int32_t idInternSet = -1;
  int32_t idActiveSubsSet = -1;
  int32_t idImgCntBoardSet = -1;
  int32_t idDevInfoInSet = -1;
  int32_t idDevInfoOutSet = -1;

  CLWPAP_ManageIdleDS() { paramType = kType; }
  int Reset(bool full) override;
  // The i-th id in field order (0..7); -1 outside.
  int32_t SetId(int i) const;
  // Error 13 when any of the eight ids is negative.
  int CheckFields();
};

// --- round cave, remote cores, export -----------------------------------------------------------

// Also serves the round-cave adjust step.
class CLWPAP_CalibRoundCaveMeasure : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 44;
  int32_t idDisplaySet = -1;  // required
  int32_t idGuiSet = -1;      // optional
  int32_t idSessionSet = -1;  // required

  CLWPAP_CalibRoundCaveMeasure() { paramType = kType; }
  int Reset(bool full) override;
  // Error 13 for a negative display or session id.
  int CheckFields();
};

class CLWPAP_RemoteCoreSel : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 45;
  int32_t idFirstSet = -1;   // required, looked up
  int32_t idSecondSet = -1;  // required, looked up
  int32_t idGuiSet = -1;     // optional
  int32_t tSelectKind = 0;   // 1..6
  int32_t iSelectParam = 0;

  CLWPAP_RemoteCoreSel() { paramType = kType; }
  int Reset(bool full) override;
  // Error 13 for a negative id or a selection kind outside 1..6.
  int CheckFields();
};

class CLWPAP_CalibCommerceTask : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 46;
  int32_t idDeviceAgent = -1;  // the GUI relay the export scheduler created for the task
  int32_t idOwnerAgent = -1;
  lw::SLWUMA_GUICtrlData taskData;  // the export task, control type 35; owns its buffers

  CLWPAP_CalibCommerceTask() { paramType = kType; }
  ~CLWPAP_CalibCommerceTask() override;
  // Also frees and clears the task block and sets both agent ids to -1.
  int Reset(bool full) override;
  // Deep copy of source into the task block. 1; 0 without source; -1 when the copy fails (memory
  // runs out, or the source's sizes lack their buffers). On 0 and -1 the block keeps what it
  // held.
  int SetTaskData(const lw::SLWUMA_GUICtrlData* source);
  // Error 13 when the task block is not a valid block of control type 35.
  int CheckFields();
};

// --- 3D model steps -----------------------------------------------------------------------------

class CLWPAP_3DModelMeasure : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 47;
  int32_t idCameraSet = -1;   // required
  int32_t idDisplaySet = -1;  // optional
  int32_t idGuiSet = -1;      // optional
  int32_t idSessionSet = -1;  // required
  int32_t idAuxSet = -1;      // required, copied
  int32_t iOption = 0;

  CLWPAP_3DModelMeasure() { paramType = kType; }
  int Reset(bool full) override;
  // Error 13 for a negative camera, session or auxiliary id.
  int CheckFields();
};

class CLWPAP_3DModelComputation : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 48;
  int32_t idInputSet1 = -1;
  int32_t idInputSet2 = -1;
  int32_t idInputSet3 = -1;
  int32_t idInputSet4 = -1;  // optional
  int32_t idNotifySet = -1;  // required when tComputeMode is 2
  int32_t iComputeOption = 0;
  int32_t tComputeMode = 0;  // 1 or 2

  CLWPAP_3DModelComputation() { paramType = kType; }
  int Reset(bool full) override;
  // Error 13 for a negative first, second or third input id, a mode other than 1 or 2, or mode 2
  // without a notify id.
  int CheckFields();
};

class CLWPAP_IntrinsicPrjCalib : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 49;
  int32_t idCameraSet = -1;   // required
  int32_t idDisplaySet = -1;  // required
  int32_t idGuiSet = -1;      // optional
  int32_t idSessionSet = -1;  // required
  int32_t idAuxSet1 = -1;     // required, copied
  int32_t idAuxSet2 = -1;     // required, copied

  CLWPAP_IntrinsicPrjCalib() { paramType = kType; }
  int Reset(bool full) override;
  // Error 13 for a negative id other than the GUI id.
  int CheckFields();
};

}  // namespace LWRunTimeEnvironement

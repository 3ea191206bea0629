#pragma once
// Bindings of the desktop program's windows to the core's open interactions (LWAgentControl):
// an interaction's id and host address, and one typed control-data block per member, fetched
// from the core and sent back to it. One concrete binding per kind of interaction.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "desk/shell/ctrl_data.h"

namespace lumadesk {

inline constexpr int kHostAddressChars = 72;

// An interaction message of the core, decoded: the interaction's id, the member it names (the
// data slot for a begin, the changed member for data and updates, -1 for an end) and its type.
struct SLWInteractMsg {
  int32_t id = -1;
  int32_t member = -1;
  int32_t type = -1;
  bool IsValid() const { return id >= 0 && type >= 0 && type <= 43; }
};

struct LWAgentControl {
  virtual ~LWAgentControl() = default;
  // Fetches the members the interaction needs; 1 when all of them came, 0 otherwise.
  virtual int FetchAll() = 0;

  // Unbound: id -1, data slot -1, no host address. The members keep their contents.
  void Reset();
  // 1 bound to id (its host address read from the core); 0 and reset for a negative id or an
  // interaction whose host the core cannot name.
  int Bind(int32_t id);
  // Bind, keeping the data slot the core's message named.
  int BindWithSlot(int32_t id, int32_t slot);
  // The end of the interaction: every member's buffers go back to the core, the binding is
  // reset.
  virtual void Free();
  bool IsBound() const { return interactionId >= 0; }
  int32_t GetInteractionId() const { return interactionId; }
  // -1 unbound, 0 for an index that is not a member, else the core's answer.
  int FetchMember(int index);
  int SendMember(int index);
  int FetchMember1() { return FetchMember(1); }
  int FetchMember2() { return FetchMember(2); }
  int SendMember2() { return SendMember(2); }

  int MemberCount() const { return static_cast<int>(members.size()); }
  SLWUMA_GUICtrlDataT& Member(int index) { return *members[static_cast<size_t>(index)]; }

  int32_t interactionId = -1;
  int32_t dataSlot = -1;
  char hostAddress[kHostAddressChars] = {};
  std::vector<std::unique_ptr<SLWUMA_GUICtrlDataT>> members;

 protected:
  LWAgentControl(std::initializer_list<int32_t> memberTypes);
  // Members 0..required-1 must all come (stopping at the first that does not); then the
  // members up to optionalEnd are fetched without regard to the result.
  int FetchMembers(int required, int optionalEnd);
};

// One binding: its members' control types, how many FetchAll needs and how many it fetches.
#define LW_DESK_BINDING(Name, Base, required, fetched, ...)              \
  struct Name : Base {                                                   \
    Name() : Base({__VA_ARGS__}) {}                                      \
    int FetchAll() override { return FetchMembers(required, fetched); }  \
                                                                         \
   protected:                                                            \
    explicit Name(std::initializer_list<int32_t> types) : Base(types) {} \
  };

LW_DESK_BINDING(LWPresenterControl, LWAgentControl, 7, 8, 6, 6, 6, 60, 11, 12, 23, 28)
LW_DESK_BINDING(LWCalibrationAdjustControl, LWAgentControl, 5, 6, 7, 5, 9, 17, 18, 18)
LW_DESK_BINDING(LWCommonServiceControl, LWAgentControl, 3, 3, 13, 15, 14)
LW_DESK_BINDING(LWNCIConfigControl, LWAgentControl, 2, 2, 28, 29)
LW_DESK_BINDING(LWCalibCommerceExport, LWAgentControl, 3, 3, 3, 35, 21)
LW_DESK_BINDING(LWCalibCommerceConvert, LWAgentControl, 4, 4, 3, 35, 21, 56)
LW_DESK_BINDING(LW3DModelTreatProgressControl, LWAgentControl, 3, 4, 3, 1, 37, 22)
LW_DESK_BINDING(LWCalibrationConfirmControl, LWAgentControl, 1, 1, 1)
LW_DESK_BINDING(LWCalibrationConfirmCalibFinishControl, LWCalibrationConfirmControl, 1, 1, 1)
LW_DESK_BINDING(LWCalibrationImgConfirmControl, LWCalibrationConfirmControl, 2, 2, 1, 5)
LW_DESK_BINDING(LWCalibrationDeviceControl, LWAgentControl, 5, 5, 1, 6, 6, 16, 38)
LW_DESK_BINDING(LWCalibrationClearfitControl, LWAgentControl, 1, 1, 8)
LW_DESK_BINDING(LWCalibrationCameraAdjustControl, LWAgentControl, 1, 4, 5, 11, 12, 5)
LW_DESK_BINDING(LWCalibrationRoundCaveMeasureControl, LWAgentControl, 1, 1, 19)
LW_DESK_BINDING(LWCalibrationRoundCaveAdjustControl, LWAgentControl, 1, 1, 20)
LW_DESK_BINDING(LWCalibrationBrightnessControl, LWAgentControl, 2, 2, 4, 5)
LW_DESK_BINDING(LWCalibrationThresholdControl, LWAgentControl, 3, 3, 5, 4, 4)
LW_DESK_BINDING(LWCalibrationBubbleInspectControl, LWAgentControl, 2, 2, 61, 5)
LW_DESK_BINDING(LWCalibrationCalibrationAdjustControl, LWAgentControl, 6, 6, 7, 5, 9, 17, 18, 6)
LW_DESK_BINDING(LWCalibrationManualMPAdjustControl, LWAgentControl, 3, 3, 26, 25, 5)
LW_DESK_BINDING(LWCalibrationNetManualMPAdjustControl, LWAgentControl, 3, 3, 26, 25, 5)
LW_DESK_BINDING(LWCalibrationManualMPPresetControl, LWAgentControl, 1, 1, 27)
LW_DESK_BINDING(LWCalibrationNetManualMPPresetControl, LWAgentControl, 1, 1, 27)
LW_DESK_BINDING(LWCalibCamPoseDevSel, LWAgentControl, 3, 3, 6, 39, 6)
LW_DESK_BINDING(LWCalibCamPoseMeasure, LWAgentControl, 4, 4, 41, 42, 11, 12)
LW_DESK_BINDING(LWCalibCamPoseProjector, LWAgentControl, 3, 3, 47, 48, 5)
LW_DESK_BINDING(LWCalibrationPreCalibCompoundParam, LWAgentControl, 1, 1, 18)
LW_DESK_BINDING(LWNetCalibSetPreCalibCompoundParam, LWAgentControl, 1, 1, 18)
LW_DESK_BINDING(LWNetInteractControl, LWAgentControl, 3, 5, 3, 1, 37, 36, 22)
LW_DESK_BINDING(LWNCIRemotecoreSelControl, LWAgentControl, 1, 1, 30)
LW_DESK_BINDING(LWNCIRemoteCalibSelControl, LWAgentControl, 2, 2, 6, 30)
LW_DESK_BINDING(LWNCINCUseControl, LWAgentControl, 3, 3, 32, 6, 28)
LW_DESK_BINDING(LWNCIPresenterControl, LWAgentControl, 2, 3, 33, 34, 30)
LW_DESK_BINDING(LWCalibSetExtImgDevExternParam, LWAgentControl, 1, 1, 59)
LW_DESK_BINDING(LW3DModelTreatBase, LWAgentControl, 1, 1, 43)
LW_DESK_BINDING(LW3DModelTreatStaticModel, LWAgentControl, 3, 3, 44, 45, 56)

// The progress of a calibration session: four members FetchAll takes, two more blocks fetched
// one by one, and three words of its own.
struct LWProgressControl : LWAgentControl {
  LWProgressControl() : LWAgentControl({3, 1, 37, 22, 24, 16}) {}
  int FetchAll() override { return FetchMembers(3, 4); }
  void Free() override {
    LWAgentControl::Free();
    words[0] = words[1] = 0;
  }
  // The words: the session runs without showing its steps (bUnattended), it opened while a
  // network session was bound (bPartOfNetCalib), the inspection's wait (nInspectWaitMs).
  static constexpr int kUnattended = 0;
  static constexpr int kPartOfNetCalib = 1;
  static constexpr int kInspectWaitMs = 2;
  int32_t words[3] = {0, 0, 8000};
};

#undef LW_DESK_BINDING

}  // namespace lumadesk

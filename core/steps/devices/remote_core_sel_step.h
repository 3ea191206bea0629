#pragma once
// CLWPA_RemoteCoreSel, the interactive stages of the network calibration: one step class whose
// role (a creation word) says which part of the network session's data set it copies, shows
// through the session's GUI relay and writes back on next:
//   1 the remote cores and the network-calibration parameters,
//   2 the parameters with a control-data member,
//   3 the calibration of one core (requests to that core on demand),
//   4 the remote cores' displays (each edit forwarded to the cores at once),
//   5 external display parameters,
//   6 the correction parameters of the remote displays (each edit forwarded at once).
// Whatever must reach a remote core goes as a request to the network controller (channel 166 of
// NETWORK_CONFIG), addressed by the core's name, with the session as the sender. In mode 3 (a
// process-interface task drives the run) roles 4-6 forward nothing while the dialog is open.
#include <cstdint>
#include <string>
#include <vector>

#include "core/agents/process_agent_params.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/display_correction.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/correction_records.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

// Request code of the network controller that carries correction-state records to a core.
inline constexpr int32_t kNetRequestCorrectionState = 20;
// The mode word under which nothing is forwarded while the dialog is open.
inline constexpr int32_t kRemoteSelQuietMode = 3;

// The 16-byte header of a correction-state message: the core's two target words, 0, the count.
struct SLWNetCorrectionHeader {
  int32_t wordA;
  int32_t wordB;
  int32_t zero;
  int32_t count;
};
static_assert(sizeof(SLWNetCorrectionHeader) == 16);

// One message for one remote core: its name and the payload.
struct SLWRemoteCoreMessage {
  std::string core;
  std::vector<uint8_t> payload;
};

// The display-selection messages of a control type 33 block (init word 2 the entry count, the
// work buffer the 100-byte entries {word, word, word A, index, core name, ...}): the entries of
// one core and one index go together, in block order, under the header {word A, index, count,
// 0}. Entries without a name or with a negative index are not sent.
std::vector<SLWRemoteCoreMessage> BuildDisplaySelectionMessages(const lw::SLWUMA_GUICtrlData& block);

// The correction-state messages of the pending entries of list (change bits set), one per remote
// core of cores (found by the entry's core name; entries of other cores stay pending): header,
// one kind-7 record per entry, then the entries' transfer forms. The entries sent have their
// pending bits folded into their state bits (the blend value's never stays).
std::vector<SLWRemoteCoreMessage> BuildPendingCorrectionMessages(
    lw::SLWMaskLayerList* list, const lw::SLWRemoteCoreDisplaysList& cores);

// The request of a control type 28 block for the core it names (init word 0 the code, then the
// 72-character core name): code 10 with the 272 bytes of the work buffer (which must start with
// a text), code 15 without payload. False for anything else.
bool BuildCoreRequest(const lw::SLWUMA_GUICtrlData& block, SLWRemoteCoreMessage* message,
                      int32_t* code);

// One entry of a control type 59 block (1392 bytes): a word, the display's size, its core's name,
// its wide name, options and the change flags, the four file names and the mirror flags.
struct SLWExternDisplayEntry {
  int32_t word;
  int32_t width;
  int32_t height;
  char coreName[72];
  char16_t name[128];
  int32_t options;
  int32_t changed;  // 0x1 intrinsics, 0x2 pose, 0x4 x displacement, 0x8 y displacement, 0x10 mirror
  char poseFile[260];
  char intrinsicFile[260];
  char displacementX[260];
  char displacementY[260];
  int32_t mirror;
};
static_assert(sizeof(SLWExternDisplayEntry) == 1392);

class CLWPA_RemoteCoreSel : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 42;
  static constexpr int kErrNoParams = 5;
  static constexpr int kErrNoNetwork = 7;
  static constexpr int kErrEnded = 113;

  int32_t tRole = 0;
  int32_t iModeWord = 0;
  int32_t qOpened = 0;
  lw::SLWNetCalibParam netParam;
  lw::SLWUMA_GUICtrlData memberData;  // channel 81
  int32_t selection[21] = {};         // channel 176
  CLWDataSet* pResourceSet = nullptr;
  CLWDataSet* pNetworkSet = nullptr;
  CLWInterOb* pNetworkLink = nullptr;
  int32_t bDevicesChanged = 0;  // external display parameters were stored (role 5)

  CLWPA_RemoteCoreSel();
  ~CLWPA_RemoteCoreSel() override;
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
  int OpenStage(int* error);
  int CopyStage(int* error);
  int OpenRoleInteraction(int* error);
  int TakeNext(int* error);
  bool ReadMember(int32_t index, lw::SLWUMA_GUICtrlData* data);
  uint32_t ReadStatus();
  // Hands one message to the network controller with the session as sender; dropped when it
  // cannot be written.
  bool SendToCore(int32_t code, const SLWRemoteCoreMessage& message);
  // The pending correction entries of the session (held exclusively by the caller) to their
  // cores.
  void SendPendingCorrections(CLWDataSet* session);
  int PrepareCorrectionPreview(int* error);
  // A control type 59 block's changed entries into the displays' device records (files read
  // and checked) and the session's block. 1 nothing to tell, 2 changed.
  int ApplyExternalDisplayParams(const lw::SLWUMA_GUICtrlData& data, CLWDataSet* session);
  bool ApplyExternalEntry(SLWExternDisplayEntry* entry);
  bool Forwards() const { return iModeWord != kRemoteSelQuietMode; }
};

// Registers CLWPA_RemoteCoreSel with the agent factory. 1 when registered.
int RegisterRemoteCoreSelClass();

}  // namespace LWRunTimeEnvironement

#pragma once
// CLWDS_GUIData, the interaction data set: one per open interaction (a wizard step, a dialog, a
// remote core's interaction). It holds the interaction's members (control-data blocks), the
// request the interaction was opened with, the notify word the front end answers with, change
// bits in both directions, the reply word and the interaction's description. Its entity id is
// the interaction id the front end is given; the agent that creates it owns it.
//
// The hand-shake: the owner installs the members (channel 83: notify word 1, the interaction is
// open) and writes the description (171); the front end reads and writes members (104) while the
// interaction is open, answers on 120 and sets the reply word on 175; the owner learns what
// changed from 119 and the answer from 120. A change by another agent sets the member's bit (or
// 0x400 / 0x800) in the status and pending words and, when the description asks for it, posts
// AM_GUIDATA_CHANGED with the data set's id to the owner.
//
// Channel calls run inside the caller's hold of the data-set lock; several readers may hold it
// shared at once, and the reads that clear bits change the two bit words atomically.
#include <atomic>
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/gui_data_entry.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/interaction_desc.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelGuiInstallMembers = 83;
inline constexpr LWDataSetChannel kChannelGuiMember = 104;
inline constexpr LWDataSetChannel kChannelGuiMemberCount = 107;
inline constexpr LWDataSetChannel kChannelGuiMemberAddress = 113;
inline constexpr LWDataSetChannel kChannelGuiRequest = kChannelBehaviourRequest;  // 115
inline constexpr LWDataSetChannel kChannelGuiSetBits = 118;
inline constexpr LWDataSetChannel kChannelGuiPending = 119;
inline constexpr LWDataSetChannel kChannelGuiNotify = 120;
inline constexpr LWDataSetChannel kChannelInteractionDesc = 171;
inline constexpr LWDataSetChannel kChannelGuiReply = 175;

// Status and pending bits besides the member bits (member i sets 1 << (i & 31), so members 10
// and 11 share these two).
inline constexpr uint32_t kGuiRequestChanged = 0x400;
inline constexpr uint32_t kGuiNotifyChanged = 0x800;

// Notify words: the interaction is open while the word is 1; the front end ends it with 2 (next),
// 3 (abort) or 4 (back).
enum ELWUMA_GUIUseNotifyTyp : int32_t {
  LW_NOTIFY_NONE = 0,
  LW_NOTIFY_OPEN = 1,
  LW_NOTIFY_NEXT = 2,
  LW_NOTIFY_ABORT = 3,
  LW_NOTIFY_BACK = 4,
};
inline constexpr int32_t kGuiNotifyOpen = LW_NOTIFY_OPEN;
inline constexpr int32_t kGuiReplyInitial = 4;

// The members: blocks constructed empty; FreeGUICtrlDataArray destroys them with their buffers.
using GUICtrlDataArray = lw::SLWArray<lw::SLWUMA_GUICtrlData>;
// Frees every element's buffers and the storage.
void FreeGUICtrlDataArray(GUICtrlDataArray* members);

// Argument of channel 104: the member index, the caller's block, and a word: on a read a flag
// (0: a reader other than the owner takes the member's status bit), on a write the reply word.
struct SLWGuiMemberAccess {
  int32_t index = 0;
  lw::SLWUMA_GUICtrlData* pData = nullptr;
  int32_t word = 0;
};

// Argument of channel 113: the member index and where to store the member's address.
struct SLWGuiMemberAddress {
  int32_t index = 0;
  lw::SLWUMA_GUICtrlData** ppMember = nullptr;
};

class CLWDS_GUIData : public CLWDataSet {
 public:
  std::atomic<uint32_t> fStatus{0};
  std::atomic<uint32_t> fPending{0};
  int32_t iNotify = 0;
  SLWGuiDataRequest request;
  GUICtrlDataArray vMembers;
  int32_t iReply = kGuiReplyInitial;
  lw::SLWInteractionDesc description;

  CLWDS_GUIData();
  ~CLWDS_GUIData() override;

  // Needs a CLWDSP_GUIData (-1 for another parameter): the request takes its window, interaction
  // type and entries (index -1, source word 0); entries that cannot be copied give error 43 in
  // the parameter and -1.
  int OnCreate(CLWParam* param) override;
  // Members destroyed, request reset, status, pending and notify words 0, reply word 4,
  // description reset.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

 private:
  void Clear();
  // A change by another agent: bits into the status and pending words, and the owner told
  // when the description asks for it.
  void MarkForeignChange(uint32_t bits);
  int ReadMember(SLWGuiMemberAccess* access, CLWAgent* reader);
  int WriteMember(const SLWGuiMemberAccess* access, CLWAgent* writer);
  int ReadMemberAddress(const SLWGuiMemberAddress* access, CLWAgent* reader);
  int InstallMembers(const void* source, CLWAgent* writer);
};

}  // namespace LWRunTimeEnvironement

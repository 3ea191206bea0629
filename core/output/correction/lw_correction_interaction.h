#pragma once
// What both correction agents (the local one and its network twin) do alike in their
// interactions with the front end through the GUI relay: the question (step 1), the adjustment
// (step 2) and the closing question (step 3) as requests to the relay, the answers that close
// them and say what comes next, the members the front end changed while the adjustment is open,
// the progress word of the control data set, and the close on deactivation.
#include <cstdint>
#include <span>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/gui_data_entry.h"
#include "core/agents/subscription_link.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace LWRunTimeEnvironement {

inline constexpr int32_t kCorrStepQuestion = 1;
inline constexpr int32_t kCorrStepAdjust = 2;
inline constexpr int32_t kCorrStepClosing = 3;

// Control types of the interactions' members.
inline constexpr int32_t kCorrCtrlQuestion = 1;
inline constexpr int32_t kCorrCtrlImage = 5;
inline constexpr int32_t kCorrCtrlRenderFlags = 6;
inline constexpr int32_t kCorrCtrlWarpGrid = 7;
inline constexpr int32_t kCorrCtrlRenderParams = 9;
inline constexpr int32_t kCorrCtrlEdgeBlend = 17;
inline constexpr int32_t kCorrCtrlEntries = 18;

// The adjustment's members 0 to 5; the blocks of those the front end changed.
inline constexpr int kCorrMemberCount = 6;
using CorrectionMemberBlocks = lw::SLWUMA_GUICtrlData[kCorrMemberCount];

// Errors of the interactions (the two agents number them alike).
inline constexpr int kErrInteractionNotLockable = 19;
inline constexpr int kErrInteractionMemberMissing = 43;
inline constexpr int kErrInteractionNextAtStep = 79;
inline constexpr int kErrInteractionAborted = 84;
inline constexpr int kErrInteractionBack = 86;

// The agent's side of its interactions: its own data set (the question pair), the GUI link, the
// control link (the progress word; may be null) and its flag of an open interaction.
struct SLWCorrectionGui {
  CLWAgent* agent = nullptr;
  CLWInterOb* own = nullptr;
  CLWInterOb* gui = nullptr;
  CLWInterOb* control = nullptr;
  int32_t* open = nullptr;
};

// One member of a request: control type, data set, channel, whether and on which writes the
// front end is told.
SLWGuiDataEntry CorrectionMember(int32_t ctrl, CLWDataSet* source, LWDataSetChannel channel,
                                 bool notify, uint32_t mask);

// The adjustment's members 0 to 4, alike in both agents: the own data set's grid (99), the
// reference image (the content data set's when there is one, told of changes with
// notifyContent, else the own), render parameters (22), edge blend (141) and per-display
// entries (143). The caller adds member 5.
std::vector<SLWGuiDataEntry> AdjustmentMembers(CLWDataSet* own, CLWDataSet* content,
                                               bool notifyContent);

// Opens the question (step 1) or the closing question (3), each with the own data set's
// question pair, or the adjustment (2) as interaction type adjustType with members. The request
// goes to the relay's data set and the relay is told (message 48); the step is set and the
// interaction open. 1; -1 with 19, 43 (a member not added) or 84 (not written or not told).
int OpenCorrectionInteraction(const SLWCorrectionGui& g, int32_t step, int32_t adjustType,
                              std::span<const SLWGuiDataEntry> members, int* error);

// Message 53 of the GUI link (held for reading; released here). Nothing open: 1. While the
// adjustment is open: 1 with *changed the members the front end changed (one bit each) and their
// blocks. An answer closes the interaction (step 0, reported) and gives what follows: 1 with
// *next the step to open (2 or 3), 0 finished, -1 with 79, 84 or 86. askClosing: next in the
// adjustment asks the closing question. The progress word follows the table of answers.
int CorrectionInteractionChanged(const SLWCorrectionGui& g, bool askClosing, uint32_t* changed,
                                 CorrectionMemberBlocks& blocks, int32_t* next, int* error);

// The progress word of the control data set (fourth word of channel 98) set to the smaller of
// the first word and limit. 1, 0 without control link or when it is not lockable.
int LimitCorrectionProgress(CLWAgent* agent, CLWInterOb* control, int32_t limit);

// An open interaction closed (deactivation): marked closed, step reset; a relay that still
// shows it is asked to close it (message 50).
void CloseCorrectionInteraction(const SLWCorrectionGui& g);

}  // namespace LWRunTimeEnvironement

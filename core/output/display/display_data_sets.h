#pragma once
// The data sets of a display output:
//   CLWDS_DxDisplay: what a full-screen output shows and with which calibration, who renders into
//     it and which agents wait on its frames;
//   CLWDS_CntTimeSync ("%s_CNTTMSYNC"): the time stamp of the output's content frames.
// Both keep a status word of change bits: a write by an agent other than the owner sets the
// channel's bit and the owner's read of that channel clears it, so the owner can tell what others
// changed since it last looked. Reads run under the shared lock while other readers run, so every
// change of the word is one atomic bit operation.
//
// The display data sets hold images, grids and masks, so they sit with the output code.
//
// Channel calls run inside a hold of the data set's lock (writes: the exclusive hold); the
// channel code takes no lock of its own. Channels that hand out addresses are for use while the
// caller holds the lock.
#include <atomic>
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_records.h"
#include "core/agents/dx_display_param.h"
#include "core/agents/interface_agent_params.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/dx_content.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"

namespace LWRunTimeEnvironement {

// Channels of the display output data sets.
inline constexpr LWDataSetChannel kChannelDisplayView = 15;
inline constexpr LWDataSetChannel kChannelRenderClaim = 30;
inline constexpr LWDataSetChannel kChannelRenderState = 102;
inline constexpr LWDataSetChannel kChannelDisplayState = 103;
inline constexpr LWDataSetChannel kChannelCalibStateA = 104;
inline constexpr LWDataSetChannel kChannelCalibStateB = 105;
inline constexpr LWDataSetChannel kChannelCalibStateC = 106;
inline constexpr LWDataSetChannel kChannelCalibStateBEdit = 109;
inline constexpr LWDataSetChannel kChannelCalibStateBAddress = 110;
inline constexpr LWDataSetChannel kChannelCalibStateCEdit = 111;
inline constexpr LWDataSetChannel kChannelCalibStateCAddress = 112;
inline constexpr LWDataSetChannel kChannelCalibStateAEdit = 113;
inline constexpr LWDataSetChannel kChannelCalibStateAAddress = 114;
inline constexpr LWDataSetChannel kChannelDxDisplayParam = 115;
inline constexpr LWDataSetChannel kChannelRegistration = 128;
inline constexpr LWDataSetChannel kChannelRenderTargetsAddress = 130;
inline constexpr LWDataSetChannel kChannelFrameEventsAddress = 131;
inline constexpr LWDataSetChannel kChannelFrameEventsCopy = 132;
inline constexpr LWDataSetChannel kChannelContentTime = 156;

// Change bits of CLWDS_DxDisplay.
inline constexpr uint32_t kDxCalibStateAChanged = 0x1;
inline constexpr uint32_t kDxCalibStateBChanged = 0x2;
inline constexpr uint32_t kDxCorrectionsChanged = 0x4;
inline constexpr uint32_t kDxCalibStateCChanged = 0x8;
inline constexpr uint32_t kDxParamChanged = 0x400;
inline constexpr uint32_t kDxViewChanged = 0x800;
inline constexpr uint32_t kDxRenderClaimChanged = 0x2000;
inline constexpr uint32_t kDxRenderStateChanged = 0x4000;

// Who renders into the output: {1, 7} for a correction agent that took it, the display agent's
// own reference for an output with its own window, zero when nobody claims it.
struct SLWRenderClaim {
  int32_t words[2] = {0, 0};
};

// The renderer's state of the output, copied as a whole.
struct SLWDisplayStateRecord {
  int64_t words[5] = {};
};

// Argument of channel 128: an agent asks to be told of the output's frames.
struct SLWDisplayRegistration {
  CLWAgent* pAgent = nullptr;
  void* hEvent = nullptr;         // signalled per frame
  void* pRenderTarget = nullptr;  // the agent's render-target reference
};

using DisplayAgentArray = lw::SLWArray<CLWAgent*, lw::ZeroFilledValues<CLWAgent*>>;
using DisplayWordArray = lw::SLWArray<void*, lw::ZeroFilledValues<void*>>;

class CLWDS_DxDisplay : public CLWDataSet {
 public:
  std::atomic<uint32_t> fStatus{0};
  lw::SLWDxDisplayParam dxParam;
  // The three registration lists, kept in step: entry i of each belongs to one agent.
  DisplayWordArray vRenderTargets;
  DisplayWordArray vEvents;
  DisplayAgentArray vAgents;
  lw::SLWDxRenderState renderState{};
  SLWDisplayViewRecord viewRecord;
  SLWRenderClaim renderClaim;
  SLWDisplayStateRecord stateRecord;
  lw::SLWMaskLayerList corrections;  // per-display colour, blend, mapping and mask corrections
  SLWDisplayCalibState calibA;       // channels 104, 113, 114
  SLWDisplayCalibState calibC;       // channels 106, 111, 112
  SLWDisplayCalibState calibB;       // channels 105, 109, 110
  // Whether the owner presents frames (set at its first present), the pictures of channel 113's
  // record it took for its frames (one for each image change it applied, counted while it still
  // holds the data set), and the count and tick (lwos::GetTickCount) of the first present that
  // showed the last of them, count in the high word. Written by the owner only, read without a
  // hold: a step that showed a picture takes only camera frames made after it was presented.
  std::atomic<uint32_t> bPresenting{0};
  std::atomic<uint32_t> qPicturesTaken{0};
  std::atomic<uint64_t> presentedPicture{0};

  CLWDS_DxDisplay();

  // Both return every channel to its initial value.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

 private:
  void ResetChannels();
  // A change by writer: sets bit unless the writer is the owner.
  void MarkWritten(const CLWAgent* writer, uint32_t bit);
  // A look by reader: the owner's clears bit.
  void MarkRead(const CLWAgent* reader, uint32_t bit);
  int32_t FindRegistration(const CLWAgent* agent) const;
  // Removes entry i of the three lists without allocating.
  void RemoveRegistrationAt(int32_t i);
  int Register(const void* source, CLWAgent* writer);
  int ReadState(SLWDisplayCalibState* state, void* destination, CLWAgent* reader, uint32_t bit);
  int WriteState(SLWDisplayCalibState* state, const void* source, CLWAgent* writer, uint32_t bit);
  // Hands out an address to edit in place: the owner's look clears bit, anybody else's sets it.
  void MarkEdit(const CLWAgent* reader, uint32_t bit);
};

class CLWDS_CntTimeSync : public CLWDataSet {
 public:
  std::atomic<uint32_t> fStatus{0};
  int32_t contentTime[2] = {0, 0};  // one 64-bit time, low word first

  CLWDS_CntTimeSync() { type = kDataSetTypeCntTimeSync; }

  // Both zero the words.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

// The channels each class serves.
std::span<const LWDataSetChannel> DxDisplayChannels();
std::span<const LWDataSetChannel> CntTimeSyncChannels();

}  // namespace LWRunTimeEnvironement

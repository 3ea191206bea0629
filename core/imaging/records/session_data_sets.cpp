/*
 * Stores the data of a calibration session and serves it to agents through numbered channels.
 * ReadChannel and WriteChannel first ask the class's own handler (ReadOwn, WriteOwn); if that
 * answers kNotOwn, the class's profile decides whether the shared members may answer. A profile
 * lists the channels and image slots a class serves, the descriptors that only the owner may write
 * and the values that outlive a release. Channel calls return 1 when done, -1 when the channel is
 * not served or a copy fails, and 0 when a writer other than the owner is turned away. OnRelease
 * empties the shared members first and the class's own afterwards.
 */
#include "core/imaging/records/session_data_sets.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/data_sets/channel_copies.h"
#include "core/imaging/records/image_slot_channels.h"
#include "core/imaging/records/manual_mp_channels.h"

namespace LWRunTimeEnvironement {

namespace {

// Back to a new array: storage freed, room for 5.
template <typename A>
void FreeArray(A* array) {
  // Init makes room for new elements and so can run out of memory. A release has to finish all the
  // same, so the array is then left without storage.
  try {
    array->Init();
  } catch (const std::bad_alloc&) {
    array->Reserve(0, false);
  }
}

// The destination has to be a constructed grid, since CopyFrom works on it as an object. A null
// destination does not get this far, because ReadChannel turns it away.
int ReadGrid(const lw::SLWWarpGrid& grid, void* destination) {
  return lw::SLWWarpGrid::CopyFrom(static_cast<lw::SLWWarpGrid*>(destination), &grid) == 1 ? 1 : -1;
}

// Unlike a read, a write may come with a null pointer, and it reaches Assign as it is. A result
// other than 1 becomes the channel code -1.
int WriteGrid(lw::SLWWarpGrid* grid, const void* source) {
  return lw::SLWWarpGrid::Assign(grid, static_cast<const lw::SLWWarpGrid*>(source)) == 1 ? 1 : -1;
}

bool Contains(std::span<const LWDataSetChannel> channels, LWDataSetChannel channel) {
  return std::find(channels.begin(), channels.end(), channel) != channels.end();
}

// Slot and role of an image-slot channel; false outside 46..77.
bool SlotOf(LWDataSetChannel channel, int32_t* slot, lw::ImageSlotChannel* role) {
  // Four channels in a row belong to one slot, so 46..77 covers slots 0 to 7. Channel 56 has
  // offset 10, which gives slot 2 and role 2. Outside the range slot and role stay untouched, so
  // callers may use them only after true.
  if (channel < kChannelImageSlotsFirst || channel >= kChannelImageSlotsEnd) return false;
  const LWDataSetChannel offset = channel - kChannelImageSlotsFirst;
  *slot = static_cast<int32_t>(offset / 4);
  *role = static_cast<lw::ImageSlotChannel>(offset % 4);
  return true;
}

// One set of defaults for creation, release and a null write, so that progress reads the same
// after each of them.
const lw::SLWSessionProgress kProgressDefaults{};

// --- the class profiles -------------------------------------------------------------------------

constexpr LWDataSetChannel kSingleChannels[] = {1,  2,  8,  9,  10, 11, 20,  22,  84,  85,
                                                86, 89, 90, 95, 98, 99, 100, 140, 148, 180};
// These are channel numbers, not slot numbers: offsets 6, 10 and 26 from channel 46 are slots 1, 2
// and 6 counted from 0, each with remainder 2, the same role.
constexpr LWDataSetChannel kSingleOwnerDescriptors[] = {52, 56, 72};
// A number here has an effect only if ResetShared asks Keeps about its channel, which it does for
// the value record, the pattern area, the file selection and the session entries.
constexpr LWDataSetChannel kSingleKept[] = {20, 84};

constexpr LWDataSetChannel kMultiChannels[] = {1,   2,   8,   9,   10,  11,  20,  22,  84,
                                               85,  86,  88,  89,  90,  95,  97,  98,  99,
                                               100, 140, 142, 143, 148, 160, 161, 179, 180};
constexpr LWDataSetChannel kMultiOwnerDescriptors[] = {56, 72, 76};
constexpr LWDataSetChannel kMultiKept[] = {20, 84, 88};

constexpr LWDataSetChannel kScatterChannels[] = {1, 2, 8, 9, 10, 11, 20, 85, 86, 90, 95, 98, 99, 180};
constexpr LWDataSetChannel kScatterOwnerDescriptors[] = {52, 56};

constexpr LWDataSetChannel kRoundCaveChannels[] = {1, 2, 8, 9, 10, 11, 20, 95, 97, 98, 180};
constexpr LWDataSetChannel kRoundCaveOwnerDescriptors[] = {56};
constexpr LWDataSetChannel kRoundCaveKept[] = {20, 91, 97};

constexpr LWDataSetChannel k3DModelChannels[] = {1, 2, 8, 9, 10, 11, 85, 90, 95, 98, 179, 180};

constexpr LWDataSetChannel kNetChannels[] = {1, 2, 98, 160, 161, 180};

// Takes slot numbers counted from 1 and sets bit slot - 1, the bit that Serves tests with its slot
// counted from 0. Slots({2, 3}) gives binary 110, or 6. Numbers have to lie in 1..32, because
// others would shift by an invalid amount.
constexpr uint32_t Slots(std::initializer_list<int32_t> slots) {
  uint32_t mask = 0;
  for (int32_t slot : slots) mask |= 1u << (slot - 1);
  return mask;
}

const SLWSessionChannelProfile kSingleProfile{kSingleChannels, Slots({1, 2, 3, 5, 6, 7}), 0,
                                              kSingleOwnerDescriptors, kSingleKept};
const SLWSessionChannelProfile kMultiProfile{kMultiChannels, Slots({1, 2, 3, 4, 5, 6, 7, 8}), 0,
                                             kMultiOwnerDescriptors, kMultiKept};
const SLWSessionChannelProfile kScatterProfile{
    kScatterChannels, Slots({2, 3}), 0, kScatterOwnerDescriptors, {}};
// Slot 3 stands in both masks: its channels are served except the one for the state.
const SLWSessionChannelProfile kRoundCaveProfile{kRoundCaveChannels, Slots({3}), Slots({3}),
                                                 kRoundCaveOwnerDescriptors, kRoundCaveKept};
const SLWSessionChannelProfile k3DModelProfile{k3DModelChannels, Slots({2, 6}), 0, {}, {}};
// The slot mask is 0 because this class answers for its single image in its own handlers, before
// the profile is asked.
const SLWSessionChannelProfile kNetProfile{kNetChannels, 0, 0, {}, {}};

}  // namespace

// --- the shared vocabulary ----------------------------------------------------------------------

CLWDS_CalibSession::CLWDS_CalibSession(const SLWSessionChannelProfile& profile)
    : profile_(profile) {
  outputs.Init();
  devices.Init();
  entries.Init();
  values.Init();
  threshold.Reset();
  patternArea.Clear();
}

// Slot channels are judged by the masks alone and are not looked up in the channel list. The
// single calibration has the mask 0x77, so bit 3 is clear and channels 58..61 are refused.
bool CLWDS_CalibSession::Serves(LWDataSetChannel channel) const {
  int32_t slot = 0;
  lw::ImageSlotChannel role{};
  if (SlotOf(channel, &slot, &role)) {
    const uint32_t bit = 1u << slot;
    if ((profile_.slots & bit) == 0) return false;
    return role != lw::ImageSlotChannel::kState || (profile_.slotsWithoutState & bit) == 0;
  }
  return Contains(profile_.channels, channel);
}

bool CLWDS_CalibSession::Keeps(LWDataSetChannel channel) const {
  return Contains(profile_.keptOnRelease, channel);
}

int CLWDS_CalibSession::OnCreate(CLWParam*) {
  progress = kProgressDefaults;
  return 1;
}

// Returns the shared members to their defaults, except the four that a profile can keep. A new
// shared member has to be added here as well, or its old value stays readable after a release.
void CLWDS_CalibSession::ResetShared() {
  command = SLWCommandPair{};
  secondCommand = SLWCommandPair{};
  FreeArray(&outputs);
  FreeArray(&devices);
  start.Reset();
  progress = kProgressDefaults;
  renderParam.SetDefaults();
  if (!Keeps(kChannelValueRecord)) value = SLWSessionValueRecord{};
  autoBright.SetDefaults();
  threshold.Reset();
  std::memset(words, 0, sizeof(words));
  method.SetDefaults();
  levelOfDetail = lw::SLWGeometricCorrectionParam{};
  blobDetect = lw::SLWBlobDetectParam{};
  if (!Keeps(kChannelPatternArea)) patternArea.Clear();
  if (!Keeps(kChannelFileNameSelection)) fileSelection = lw::SLWFileNameSel{};
  lw::SLWWarpGrid::Clear(&warpGrid);
  lw::SLWWarpGrid::Clear(&secondWarpGrid);
  homography = lw::SLWHomography{};
  // Runs over the whole array, including slots that the profile does not serve.
  for (lw::SLWImage& image : images) lw::SLWImage::Reset(&image);
  if (!Keeps(kChannelSessionEntries)) FreeArray(&entries);
  FreeArray(&values);
  corrections.Clear();
  preset.Clear();
}

// ReleaseOwn comes second and handles just what a class adds; the shared members are already empty
// by then.
int CLWDS_CalibSession::OnRelease() {
  ResetShared();
  ReleaseOwn();
  return 1;
}

// The own handler comes before the profile check, so a class can answer a channel that its profile
// does not list, or replace the shared meaning of one. kNotOwn therefore has to differ from the
// results 1, 0 and -1.
int CLWDS_CalibSession::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) {
  if (destination == nullptr) return -1;
  const int own = ReadOwn(channel, destination, reader);
  if (own != kNotOwn) return own;
  if (!Serves(channel)) return -1;
  return ReadShared(channel, destination);
}

int CLWDS_CalibSession::WriteChannel(LWDataSetChannel channel, const void* source,
                                     CLWAgent* writer) {
  // A null source is not turned away here as a null destination is in ReadChannel: for many
  // channels it means "back to the defaults". Own handlers have to expect it.
  const int own = WriteOwn(channel, source, writer);
  if (own != kNotOwn) return own;
  if (!Serves(channel)) return -1;
  return WriteShared(channel, source, writer);
}

// Does not check the profile itself, so it may be called only after Serves has agreed.
int CLWDS_CalibSession::ReadShared(LWDataSetChannel channel, void* destination) {
  int32_t slot = 0;
  lw::ImageSlotChannel role{};
  if (SlotOf(channel, &slot, &role)) return lw::ReadImageSlot(&images[slot], role, destination);
  switch (channel) {
    case kChannelCommandCode:
      return CopyOut(command, destination);
    case kChannelCommandKind:
      return CopyOut(secondCommand, destination);
    case kChannelOutputEntries:
      return ReadArray(outputs, destination);
    case kChannelOutputEntriesAddress:
      // The address channels pass on the address of the member itself, so the receiver works with
      // the live array, while the channel above it gives a copy.
      return HandOutAddress(&outputs, destination);
    case kChannelDeviceEntries:
      return ReadArray(devices, destination);
    case kChannelDeviceEntriesAddress:
      return HandOutAddress(&devices, destination);
    case kChannelSessionEntries:
      return ReadArray(entries, destination);
    case kChannelRenderParam:
      return CopyOut(renderParam, destination);
    case kChannelValueRecord:
      return CopyOut(value, destination);
    case kChannelAutoBrightParam:
      return CopyOut(autoBright, destination);
    case kChannelThresholdCtrl:
      return CopyOut(threshold, destination);
    case kChannelPatternArea:
      return CopyOut(patternArea, destination);
    case kChannelLevelOfDetail:
      return CopyOut(levelOfDetail, destination);
    case kChannelSessionWords:
      return CopyOut(words, destination);
    case kChannelMethod:
      return CopyOut(method, destination);
    case kChannelFileNameSelection:
      return CopyOut(fileSelection, destination);
    case kChannelProgress:
      return CopyOut(progress, destination);
    case kChannelWarpGrid:
      return ReadGrid(warpGrid, destination);
    case kChannelSecondWarpGrid:
      return ReadGrid(secondWarpGrid, destination);
    case kChannelHomography:
      return CopyOut(homography, destination);
    case kChannelCorrectionEntriesAddress:
      return HandOutAddress(&corrections, destination);
    case kChannelBlobDetect:
      return CopyOut(blobDetect, destination);
    case kChannelManualMPPreset:
      return ReadManualMPPreset(preset, destination);
    case kChannelManualMPPresetAddress:
      return HandOutAddress(&preset, destination);
    case kChannelValueList:
      return ReadArray(values, destination);
    case kChannelSessionStart:
      return CopyOut(start, destination);
    default:
      return -1;  // served for writing only
  }
}

int CLWDS_CalibSession::WriteShared(LWDataSetChannel channel, const void* source,
                                    CLWAgent* writer) {
  int32_t slot = 0;
  lw::ImageSlotChannel role{};
  if (SlotOf(channel, &slot, &role)) {
    // Stops only a descriptor write by another agent on a listed channel. In the single
    // calibration, channel 56 is listed, so a writer other than pOwner gets 0 and the image stays
    // as it was. Channel 48, the same role in slot 0, is not listed and takes a write from others
    // too.
    if (role == lw::ImageSlotChannel::kDescriptor && writer != pOwner &&
        Contains(profile_.ownerDescriptors, channel)) {
      return 0;
    }
    return lw::WriteImageSlot(&images[slot], role, source);
  }
  switch (channel) {
    case kChannelCommandCode:
      // The third argument is the value that a null source stands for.
      return CopyIn(&command, source, SLWCommandPair{});
    case kChannelCommandKind:
      return CopyIn(&secondCommand, source, SLWCommandPair{});
    case kChannelOutputEntries:
      return WriteArray(&outputs, source);
    case kChannelDeviceEntries:
      return WriteArray(&devices, source);
    case kChannelSessionEntries:
      return WriteArray(&entries, source);
    case kChannelRenderParam:
      return CopyIn(&renderParam, source, lw::SLWCorrectionRenderParam{});
    case kChannelValueRecord:
      return CopyIn(&value, source, SLWSessionValueRecord{});
    case kChannelAutoBrightParam:
      return CopyIn(&autoBright, source, lw::SLWAutoBrightParam{});
    case kChannelThresholdCtrl:
      return CopyIn(&threshold, source, lw::SLWThresholdCtrl{});
    case kChannelPatternArea: {
      // The record is cleared explicitly, as the constructor does for patternArea, so that a null
      // write leaves the same state as a new data set.
      lw::SLWPatternAreaRecord zero;
      zero.Clear();
      return CopyIn(&patternArea, source, zero);
    }
    case kChannelLevelOfDetail:
      return CopyIn(&levelOfDetail, source, lw::SLWGeometricCorrectionParam{});
    case kChannelSessionWords: {
      // The copy takes sizeof(words) bytes from this array when the source is null, so it must be
      // at least as large as words. If words grows, this has to grow with it.
      static constexpr int32_t kZero[7] = {};
      std::memcpy(words, source != nullptr ? source : kZero, sizeof(words));
      return 1;
    }
    case kChannelMethod:
      return CopyIn(&method, source, lw::SLWMethDesc{});
    case kChannelFileNameSelection:
      return CopyIn(&fileSelection, source, lw::SLWFileNameSel{});
    case kChannelProgress:
      return CopyIn(&progress, source, kProgressDefaults);
    case kChannelWarpGrid:
      return WriteGrid(&warpGrid, source);
    case kChannelSecondWarpGrid:
      return WriteGrid(&secondWarpGrid, source);
    case kChannelHomography:
      return CopyIn(&homography, source, lw::SLWHomography{});
    case kChannelCorrectionEntries:
      // This function takes the source first and the target second, the reverse of the grid and
      // list Assign calls elsewhere here.
      return lw::AssignMaskLayerList(static_cast<const lw::SLWMaskLayerList*>(source),
                                     &corrections) == 1
                 ? 1
                 : -1;
    case kChannelBlobDetect:
      return CopyIn(&blobDetect, source, lw::SLWBlobDetectParam{});
    case kChannelManualMPPreset:
      return WriteManualMPPreset(&preset, source);
    case kChannelValueList:
      return WriteArray(&values, source);
    case kChannelSessionStart:
      return CopyIn(&start, source, lw::SLWSessionStart{});
    default:
      return -1;  // served for reading only
  }
}

// --- the six classes ----------------------------------------------------------------------------

CLWDS_SingleCalib::CLWDS_SingleCalib() : CLWDS_CalibSession(kSingleProfile) {
  type = kDataSetTypeSingleCalib;
}

// Adds no channel handlers, so what it serves follows from kMultiProfile.
CLWDS_MultiCalib::CLWDS_MultiCalib() : CLWDS_CalibSession(kMultiProfile) {
  type = kDataSetTypeMultiCalib;
}

CLWDS_ScatterCalib::CLWDS_ScatterCalib() : CLWDS_CalibSession(kScatterProfile) {
  type = kDataSetTypeScatterCalib;
  scatterEntries.Init();
}

// These two channels are answered before the profile is asked, so they work whether or not
// kScatterChannels lists them.
int CLWDS_ScatterCalib::ReadOwn(LWDataSetChannel channel, void* destination, CLWAgent*) {
  switch (channel) {
    case kChannelScatterEntries:
      return ReadArray(scatterEntries, destination);
    case kChannelScatterParam:
      return CopyOut(scatterParam, destination);
    default:
      return kNotOwn;
  }
}

int CLWDS_ScatterCalib::WriteOwn(LWDataSetChannel channel, const void* source, CLWAgent*) {
  switch (channel) {
    case kChannelScatterEntries:
      return WriteArray(&scatterEntries, source);
    case kChannelScatterParam:
      return CopyIn(&scatterParam, source, lw::SLWScatterCalibParam{});
    default:
      return kNotOwn;
  }
}

// Called after ResetShared, which does not know these two members.
void CLWDS_ScatterCalib::ReleaseOwn() {
  FreeArray(&scatterEntries);
  scatterParam.SetDefaults();
}

CLWDS_RoundCaveCalib::CLWDS_RoundCaveCalib() : CLWDS_CalibSession(kRoundCaveProfile) {
  type = kDataSetTypeRoundCaveCalib;
}

int CLWDS_RoundCaveCalib::ReadOwn(LWDataSetChannel channel, void* destination, CLWAgent*) {
  // Two channel numbers lead to the same record, so what is written through one is read back
  // through the other.
  if (channel != kChannelRoundCave && channel != kChannelRoundCaveAlias) return kNotOwn;
  return CopyOut(roundCave, destination);
}

int CLWDS_RoundCaveCalib::WriteOwn(LWDataSetChannel channel, const void* source, CLWAgent*) {
  if (channel != kChannelRoundCave && channel != kChannelRoundCaveAlias) return kNotOwn;
  return CopyIn(&roundCave, source, lw::SLWRoundCaveRecord{});
}

CLWDS_3DModelCalib::CLWDS_3DModelCalib() : CLWDS_CalibSession(k3DModelProfile) {
  type = kDataSetType3DModelCalib;
}

int CLWDS_3DModelCalib::ReadOwn(LWDataSetChannel channel, void* destination, CLWAgent*) {
  switch (channel) {
    case kChannelModeSize:
      return CopyOut(modeSize, destination);
    case kChannel3DMeasureList:
      // The destination has to be a constructed list, because Assign copies into it as an object.
      return lw::SLW3DMeasureList::Assign(static_cast<lw::SLW3DMeasureList*>(destination),
                                          &measurements) == 1
                 ? 1
                 : -1;
    case kChannel3DMeasureListAddress:
      return HandOutAddress(&measurements, destination);
    default:
      return kNotOwn;
  }
}

int CLWDS_3DModelCalib::WriteOwn(LWDataSetChannel channel, const void* source, CLWAgent*) {
  switch (channel) {
    case kChannelModeSize:
      // The triple 0, 1, 4 is also what ReleaseOwn restores; the two places have to agree for a
      // null write and a release to leave the same state.
      return CopyIn(&modeSize, source, lw::SLW3DCalibSetup{0, 1, 4});
    case kChannel3DMeasureList:
      if (source == nullptr) {
        measurements.Clear();
        return 1;
      }
      return lw::SLW3DMeasureList::Assign(&measurements,
                                          static_cast<const lw::SLW3DMeasureList*>(source)) == 1
                 ? 1
                 : -1;
    case kChannel3DMeasureListAddress:
      // The address can be read but not replaced. Answering -1 here ends the request without
      // asking the shared members.
      return -1;
    default:
      return kNotOwn;
  }
}

void CLWDS_3DModelCalib::ReleaseOwn() {
  modeSize = lw::SLW3DCalibSetup{0, 1, 4};
  measurements.Clear();
}

CLWDS_NetCalib::CLWDS_NetCalib() : CLWDS_CalibSession(kNetProfile) {
  type = kDataSetTypeNetCalib;
  // Word 20 is the last of the 21 and has the default 3 instead of 0. A null write and ReleaseOwn
  // set the same value, so a change has to be made in all three places.
  selection[20] = 3;
}

// The two control blocks hold buffers that have to be freed by a call. After a release they are
// freed a second time here, which also covers an object that was never released.
CLWDS_NetCalib::~CLWDS_NetCalib() {
  lw::FreeGUICtrlData(&ctrlData);
  lw::FreeGUICtrlData(&memberCtrlData);
}

int CLWDS_NetCalib::ReadOwn(LWDataSetChannel channel, void* destination, CLWAgent*) {
  lw::ImageSlotChannel role{};
  // The single image has channels of its own, sorted out by role before the switch so that the
  // cases below need not name them.
  if (lw::SingleImageChannelRole(channel, &role)) {
    return lw::ReadImageSlot(&image, role, destination);
  }
  switch (channel) {
    case kChannelStepTree:
      return HandOutAddress(&stepTree, destination);
    case kChannelNetCtrlData:
      return lw::CopyGUICtrlData(static_cast<lw::SLWUMA_GUICtrlData*>(destination), &ctrlData) == 1
                 ? 1
                 : -1;
    case kChannelNetMemberCtrlData:
      return lw::CopyGUICtrlData(static_cast<lw::SLWUMA_GUICtrlData*>(destination),
                                 &memberCtrlData) == 1
                 ? 1
                 : -1;
    case kChannelNetMemberCtrlDataAddress:
      return HandOutAddress(&memberCtrlData, destination);
    case kChannelCorrectionEntriesAddress:
      // Takes the place of the shared case for this channel: the address leads to the list inside
      // displayCorrection, not to the base class's corrections.
      return HandOutAddress(&displayCorrection.corrections, destination);
    case kChannelManualMPState:
      return ReadManualMPState(manualState, destination);
    case kChannelManualMPStateAddress:
      return HandOutAddress(&manualState, destination);
    case kChannelManualMPPreset:
      // Here too the class's own member answers, so the shared preset is not reached through this
      // channel.
      return ReadManualMPPreset(manualPreset, destination);
    case kChannelManualMPPresetAddress:
      return HandOutAddress(&manualPreset, destination);
    case kChannelSelectionWords:
      // This channel goes with commandWords; the member called selection belongs to
      // kChannelRemoteCoreSelection further down.
      return CopyOut(commandWords, destination);
    case kChannelNetCalibParam:
      return lw::SLWNetCalibParam::CopyFrom(static_cast<lw::SLWNetCalibParam*>(destination),
                                            &netParam) == 1
                 ? 1
                 : -1;
    case kChannelNetCalibParamAddress:
      return HandOutAddress(&netParam, destination);
    case kChannelRemoteCoreSelection:
      return CopyOut(selection, destination);
    case kChannelDisplayCorrection:
      return lw::SLWDisplayCorrection::Assign(static_cast<lw::SLWDisplayCorrection*>(destination),
                                              &displayCorrection) == 1
                 ? 1
                 : -1;
    case kChannelDisplayCorrectionAddress:
      return HandOutAddress(&displayCorrection, destination);
    default:
      return kNotOwn;
  }
}

int CLWDS_NetCalib::WriteOwn(LWDataSetChannel channel, const void* source, CLWAgent* writer) {
  lw::ImageSlotChannel role{};
  if (lw::SingleImageChannelRole(channel, &role)) return lw::WriteImageSlot(&image, role, source);
  switch (channel) {
    case kChannelStepTree: {
      // The source's first word points to the tree to take; a null pointer clears.
      if (writer != pOwner) return 0;
      const lw::SLWBehaviourLog* tree = nullptr;
      if (source != nullptr) std::memcpy(&tree, source, sizeof(tree));
      // A reader can get this very address from the read channel and write it back. The tree is
      // then already in place, and assigning it to itself is avoided.
      if (tree == &stepTree) return 1;
      return lw::SLWBehaviourLog::Assign(&stepTree, tree) == 1 ? 1 : -1;
    }
    case kChannelNetCtrlData:
      // CopyGUICtrlData is called only with a real source; a null one frees the block instead.
      if (source == nullptr) {
        lw::FreeGUICtrlData(&ctrlData);
        return 1;
      }
      return lw::CopyGUICtrlData(&ctrlData, static_cast<const lw::SLWUMA_GUICtrlData*>(source)) == 1
                 ? 1
                 : -1;
    case kChannelNetMemberCtrlData:
      return lw::AssignGUICtrlData(&memberCtrlData,
                                   static_cast<const lw::SLWUMA_GUICtrlData*>(source)) == 1
                 ? 1
                 : -1;
    case kChannelNetMemberCtrlDataAddress: {
      const lw::SLWUMA_GUICtrlData* block = nullptr;
      // The source holds a pointer to a block, not the block itself. With a null source the
      // pointer stays null and goes on to AssignGUICtrlData.
      if (source != nullptr) std::memcpy(&block, source, sizeof(block));
      if (block == &memberCtrlData) return 1;
      return lw::AssignGUICtrlData(&memberCtrlData, block) == 1 ? 1 : -1;
    }
    case kChannelManualMPState:
      return WriteManualMPState(&manualState, source);
    case kChannelSelectionWords:
      return WriteSelectionWords(commandWords, source);
    case kChannelManualMPPreset:
      return WriteManualMPPreset(&manualPreset, source);
    case kChannelNetCalibParam:
      if (source == nullptr) {
        netParam.Reset();
        return 1;
      }
      return lw::SLWNetCalibParam::CopyFrom(&netParam,
                                            static_cast<const lw::SLWNetCalibParam*>(source)) == 1
                 ? 1
                 : -1;
    case kChannelRemoteCoreSelection: {
      // The array has the 21 words of selection, 84 bytes, because the copy below takes
      // sizeof(selection) from it. The two sizes have to stay equal.
      int32_t defaults[21] = {};
      defaults[20] = 3;
      std::memcpy(selection, source != nullptr ? source : defaults, sizeof(selection));
      return 1;
    }
    case kChannelDisplayCorrection:
      if (source == nullptr) {
        lw::SLWDisplayCorrection::Clear(&displayCorrection);
        return 1;
      }
      return lw::SLWDisplayCorrection::Assign(
                 &displayCorrection, static_cast<const lw::SLWDisplayCorrection*>(source)) == 1
                 ? 1
                 : -1;
    // These addresses are only given out. The step tree and the member control block differ: their
    // channels accept a pointer and copy what it points to.
    case kChannelCorrectionEntriesAddress:
    case kChannelManualMPStateAddress:
    case kChannelManualMPPresetAddress:
    case kChannelNetCalibParamAddress:
    case kChannelDisplayCorrectionAddress:
      return -1;
    default:
      return kNotOwn;
  }
}

// Empties what this class adds to the shared members. A new member needs a line here, or it
// carries data over into the next use.
void CLWDS_NetCalib::ReleaseOwn() {
  lw::SLWBehaviourLog::Clear(&stepTree);
  lw::SLWImage::Reset(&image);
  lw::FreeGUICtrlData(&ctrlData);
  lw::FreeGUICtrlData(&memberCtrlData);
  lw::SLWManualMPState::Clear(&manualState);
  manualPreset.Clear();
  // A null source goes through the same function as a channel write, so a release and a null write
  // leave the same words.
  WriteSelectionWords(commandWords, nullptr);
  netParam.Reset();
  // The fill clears word 20 too, so its default has to be set afterwards.
  std::memset(selection, 0, sizeof(selection));
  selection[20] = 3;
  lw::SLWDisplayCorrection::Clear(&displayCorrection);
}

}  // namespace LWRunTimeEnvironement

/*
 * Builds the requests a network calibration makes of its cores and hands them to a sender passed
 * in by the caller. Commands about a display or compound travel as an SLWRemoteEntry, for single
 * displays through SendForPart; requests to a listed core travel as a number with payload bytes,
 * through SendToDescriptor. No function here waits for an answer. Apart from the broadcast, 0
 * means sent and 1 that nothing was sent but the run may go on, with err telling why; -1 is a
 * failure.
 */
#include "core/sessions/network/network_remote_commands.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/runtime/records/correction_records.h"
#include "core/sessions/network/network_core_resources.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrNoDisplay = 81;
constexpr int kErrNotSent = 75;
constexpr int kErrNotWritten = 74;
constexpr int kErrMemory = 43;

// The result is a parameter because some callers report an outcome that is no failure, such as
// code 0 with result 1 at the end of a list.
int Fail(int* err, int code, int result = -1) {
  *err = code;
  return result;
}

// Has to hold before CompoundId or SendTo is called, as both follow display->compound without a
// check.
bool Usable(const SLWNetDisplayNode* display) {
  return display != nullptr && display->calibrationStamp != 0 && display->compound != nullptr;
}

// An index past the end and an empty slot both come back as null, so Usable covers the two cases
// at once.
const SLWNetDisplayNode* At(const std::vector<SLWNetDisplayNode*>& displays, size_t i) {
  return i < displays.size() ? displays[i] : nullptr;
}

int32_t CompoundId(const SLWNetDisplayNode& display) {
  return display.compound->compound.compoundID;
}

// Hands the command for display to its core: 0 sent, -1 with 75.
int SendTo(const SLWNetDisplayNode& display, const SLWRemoteEntry& entry,
           const SLWNetCommandSender& send, int* err) {
  // A sender that was not set counts as a failed send; any answer but 1 does too.
  if (!send || send(display.compound->coreName, entry) != 1) return Fail(err, kErrNotSent);
  *err = 0;
  return 0;
}

int SendForPart(const std::vector<SLWNetDisplayNode*>& parts, size_t part, bool byCompound,
                int32_t command, const SLWNetCommandSender& send, int* err) {
  const SLWNetDisplayNode* display = At(parts, part);
  if (!Usable(display)) return Fail(err, kErrNoDisplay);
  // Addressing 3 names the compound as well as the display, addressing 0 leaves the compound at
  // -1. Display 2 of compound 6 becomes (3, 2, 6) or (0, 2, -1).
  const SLWRemoteEntry entry =
      byCompound ? RemoteCommandEntry(3, display->displayIndex, CompoundId(*display), command)
                 : RemoteCommandEntry(0, display->displayIndex, -1, command);
  return SendTo(*display, entry, send, err);
}

constexpr int kErrNoCore = 21;

// The descriptor's core, named, known and connected; null past the last descriptor. -1 (err 21)
// in *failed for a core that cannot be asked.
const SLWNetCoreDescriptor* CoreAt(const std::vector<SLWNetCoreDescriptor>& descriptors,
                                   size_t index, const std::vector<SLWNetCalibCoreNode>& cores,
                                   bool* usable) {
  *usable = false;
  // Null says the list is finished; a core that is listed but cannot be asked returns its
  // descriptor with *usable false.
  if (index >= descriptors.size()) return nullptr;
  const SLWNetCoreDescriptor& d = descriptors[index];
  const std::string name(d.coreName, strnlen(d.coreName, sizeof d.coreName));
  for (const SLWNetCalibCoreNode& node : cores) {
    // An empty name matches no node, and among nodes of the same name the last one decides.
    if (!name.empty() && node.name == name) *usable = node.bConnected != 0;
  }
  return &d;
}

// The request to the descriptor's core: 1 past the last; 0 sent; -1 with 21 or 74.
int SendToDescriptor(const std::vector<SLWNetCoreDescriptor>& descriptors, size_t index,
                     const std::vector<SLWNetCalibCoreNode>& cores, int32_t request,
                     const std::vector<uint8_t>& payload, const SLWNetRequestSender& send,
                     int* err) {
  bool usable = false;
  const SLWNetCoreDescriptor* d = CoreAt(descriptors, index, cores, &usable);
  // The end of the list is no error: err is 0 and the result 1, so a caller stepping through the
  // index can stop here.
  if (d == nullptr) return Fail(err, 0, 1);
  if (!usable) return Fail(err, kErrNoCore);
  if (!send || send(request, d->coreName, payload) != 1) return Fail(err, kErrNotWritten);
  *err = 0;
  return 0;
}

// Copies the words as they lie in memory, 4 bytes each in the machine's byte order: three words
// give 12 bytes.
std::vector<uint8_t> Words(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> bytes(words.size() * sizeof(int32_t));
  std::memcpy(bytes.data(), words.begin(), bytes.size());
  return bytes;
}

}  // namespace

std::vector<uint8_t> CorrectionStateRecord(int32_t presenter, int32_t state) {
  // The empty record stands for "cannot be built"; BroadcastCorrectionState relies on it to pass
  // over a core whose presenter id is negative.
  if (state < 0 || state > kLastCorrectionState || presenter < 0) return {};
  constexpr int32_t kPresenterType = 22;
  lw::SLWNetCorrectionState body;
  body.tCommand = 1;
  body.iCommandParam = state;
  // Four words (16 bytes) go ahead of the body and name the presenter the record is for.
  std::vector<uint8_t> record = Words({kPresenterType, presenter, 0, 1});
  const auto* at = reinterpret_cast<const uint8_t*>(&body);
  record.insert(record.end(), at, at + sizeof body);
  return record;
}

int BroadcastCorrectionState(const std::vector<SLWNetCalibCoreNode>& cores, int32_t state,
                             const SLWNetRequestSender& send) {
  // One core that fails does not stop the others. With three cores and one not connected, two are
  // sent the state and the result is 0; an empty list gives 1.
  int all = 1;
  for (const SLWNetCalibCoreNode& core : cores) {
    const std::vector<uint8_t> record =
        core.bConnected != 0 ? CorrectionStateRecord(core.idPresenter, state)
                             : std::vector<uint8_t>{};
    if (record.empty() || !send || send(kNetRequestAgentRecord, core.name.c_str(), record) != 1) {
      all = 0;
    }
  }
  return all;
}

int ClearCoreProcDesc(const std::vector<SLWNetCoreDescriptor>& descriptors, size_t index,
                      const std::vector<SLWNetCalibCoreNode>& cores,
                      const SLWNetRequestSender& send, int* err) {
  // The same request as in SendCoreResourceIds, with all three head words 0 and no ids behind
  // them.
  return SendToDescriptor(descriptors, index, cores, kNetRequestProcessDescriptions,
                          Words({0, 0, 0}), send, err);
}

int SendCoreResourceIds(const std::vector<SLWNetCoreDescriptor>& descriptors, size_t index,
                        const std::vector<SLWNetCalibCoreNode>& cores,
                        const SLWNetRequestSender& send, int* err) {
  bool usable = false;
  // Looked up here for the name, although SendToDescriptor looks it up again, because the ids have
  // to be gathered before the payload can be built.
  const SLWNetCoreDescriptor* d = CoreAt(descriptors, index, cores, &usable);
  if (d == nullptr) return Fail(err, 0, 1);
  if (!usable) return Fail(err, kErrNoCore);
  const std::string name(d->coreName, strnlen(d->coreName, sizeof d->coreName));
  std::vector<int32_t> ids;
  for (const SLWNetCalibCoreNode& node : cores) {
    if (node.name == name) ids = ActiveResourceIds(node);
  }
  // A core without active ids is sent nothing and gives the same answer as the end of the list.
  if (ids.empty()) return Fail(err, 0, 1);
  const auto count = static_cast<int32_t>(ids.size());
  // The head holds 2, the number of ids and their size in bytes. Ids 6 and 40 give {2, 2, 8}
  // followed by the two ids, 20 bytes in all.
  std::vector<uint8_t> payload = Words({2, count, count * 4});
  const auto* at = reinterpret_cast<const uint8_t*>(ids.data());
  payload.insert(payload.end(), at, at + ids.size() * sizeof(int32_t));
  return SendToDescriptor(descriptors, index, cores, kNetRequestProcessDescriptions, payload, send,
                          err);
}

int HideCoreFrontend(const std::vector<SLWNetCoreDescriptor>& descriptors, size_t index,
                     const std::vector<SLWNetCalibCoreNode>& cores, const std::string& ownName,
                     const SLWNetRequestSender& send, int* err) {
  // The index is tested before the descriptor is read; one past the end falls through to
  // SendToDescriptor, which answers 1.
  if (index < descriptors.size() &&
      ownName == std::string(descriptors[index].coreName,
                             strnlen(descriptors[index].coreName,
                                     sizeof descriptors[index].coreName))) {
    return Fail(err, 0, 1);  // this core's own front end stays
  }
  return SendToDescriptor(descriptors, index, cores, kNetRequestShowFrontend,
                          Words({0, kShowFrontendMessage, 0, 0, 0, 0, 0}), send, err);
}

int RequestCoreCompounds(const std::vector<SLWNetCoreDescriptor>& descriptors, size_t index,
                         const std::vector<SLWNetCalibCoreNode>& cores,
                         const SLWNetRequestSender& send, int* err) {
  return SendToDescriptor(descriptors, index, cores, kNetRequestListCompounds, {}, send, err);
}

SLWRemoteEntry RemoteCommandEntry(int32_t addressing, int32_t display, int32_t compound,
                                  int32_t command) {
  // Fields not set here keep the values the entry is constructed with.
  SLWRemoteEntry entry;
  entry.tAddressing = addressing;
  entry.iDisplay = display;
  entry.iCompound = compound;
  entry.iKind = command;
  return entry;
}

int RequestCompoundBoundaries(const std::list<SLWNetCompoundNode>& receivedSets, size_t* index,
                              const SLWNetCommandSender& send, int* err) {
  // Counts the sets not taking part as well, so *index is a position in the whole list. If the
  // middle one of three sets takes no part, a call with *index 1 asks the third set and leaves
  // *index at 2. The caller has to raise it before the next call, or the same set is asked again.
  size_t position = 0;
  for (const SLWNetCompoundNode& node : receivedSets) {
    if (position++ < *index || node.takingPart == 0) continue;
    *index = position - 1;
    // Display -1: the command is meant for the compound as a whole.
    const SLWRemoteEntry entry =
        RemoteCommandEntry(3, -1, node.compound.compoundID, kRemoteCommandBoundaries);
    if (!send || send(node.coreName, entry) != 1) return Fail(err, kErrNotSent);
    *err = 0;
    return 0;
  }
  *index = receivedSets.size();
  // Unlike the requests to descriptors, the end of this list comes with err 1.
  return Fail(err, 1, 1);
}

int RequestDisplayBlend(const SLWNetWorkingSet& set, size_t part, const SLWNetCommandSender& send,
                        int* err) {
  return SendForPart(set.vSuperParts, part, false, kRemoteCommandBlendData, send, err);
}

int PrepareDisplayBlend(const SLWNetWorkingSet& set, const SLWNetCommandSender& send, int* err) {
  // Asks for part 0, whichever parts follow; an empty list fails with 81.
  return SendForPart(set.vSuperParts, 0, false, kRemoteCommandBlendImage, send, err);
}

int FinishDisplayBlend(const SLWNetWorkingSet& set, size_t part, const SLWNetCommandSender& send,
                       int* err) {
  // Addressed by compound, unlike the two blend commands above.
  return SendForPart(set.vSuperParts, part, true, kRemoteCommandPartBlendData, send, err);
}

int RequestDisplayPose(const SLWNetWorkingSet& set, size_t u, const std::string& poseFolder,
                       int32_t calibType, const SLWNetCommandSender& send, int* err) {
  // Checked first, so without a folder no core is asked for a pose.
  if (poseFolder.empty()) return Fail(err, kErrNoDisplay);
  const int32_t command =
      calibType == kNetCalibTypeExternModel ? kRemoteCommandModelPose : kRemoteCommandPose;
  return SendForPart(set.vCompounds, u, false, command, send, err);
}

int ResetDisplayBlend(SLWNetWorkingSet* set, size_t u, const std::string& poseFolder,
                      const SLWNetCommandSender& send, int* err) {
  SLWNetDisplayNode* display = u < set->vCompounds.size() ? set->vCompounds[u] : nullptr;
  // Without a display or a folder only the pose file's step fails: this one is not sent.
  if (!Usable(display) || poseFolder.empty()) return Fail(err, kErrNoDisplay, 1);
  // The old image is dropped before the new one is asked for, so it is gone even when the request
  // cannot be sent.
  lw::SLWImage::Reset(&display->blendImage);
  const int sent = SendForPart(set->vCompounds, u, false, kRemoteCommandBlendImage, send, err);
  // A failed send also becomes 1, which lets the run go on, while err keeps the 75.
  return sent == 0 ? 0 : 1;
}

int SendDisplayValues(SLWNetWorkingSet* set, size_t u, const SLWNetBlockSender& send, int* err) {
  // Past the end the result is 1, but an unusable display inside the list gives -1, both with err
  // 81.
  if (u >= set->vCompounds.size()) return Fail(err, kErrNoDisplay, 1);
  SLWNetDisplayNode* display = set->vCompounds[u];
  if (!Usable(display)) return Fail(err, kErrNoDisplay);
  try {
    // The display's pose buffer serves as the payload of this message, so what is packed stays
    // there after the call.
    PackDisplayValues(*display, &display->poseBuffer);
  } catch (const std::bad_alloc&) {
    return Fail(err, kErrMemory);
  }
  if (!send || send(display->compound->coreName, display->poseBuffer) != 1)
    return Fail(err, kErrNotWritten);
  *err = 0;
  return 0;
}

}  // namespace LWRunTimeEnvironement

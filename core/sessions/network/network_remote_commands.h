#pragma once
// The commands (request 13) the network calibration sends to one compound or display of a remote
// core, each a 48-byte remote entry: a compound's display boundaries, a display's blend data for
// a blend across cores (its own, then a part's before the merge), its blend image, its pose
// record; and the colour values a display is sent beside its display pose file. Every function
// hands its request to the sender and returns 0 when it was handed over (the answer is waited
// for), as the step sequence waits for the controller's answer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "core/sessions/network/compound/network_compound_blend.h"
#include "core/sessions/network/network_calib_session.h"

namespace LWRunTimeEnvironement {

// Commands of request 13 (word +16 of the entry).
inline constexpr int32_t kRemoteCommandBlendData = 0;
inline constexpr int32_t kRemoteCommandPartBlendData = 1;
inline constexpr int32_t kRemoteCommandBlendImage = 2;
inline constexpr int32_t kRemoteCommandBoundaries = 11;
inline constexpr int32_t kRemoteCommandPose = 18;
inline constexpr int32_t kRemoteCommandModelPose = 19;  // for a calibration of type 9
inline constexpr int32_t kNetCalibTypeExternModel = 9;

// Hands one command (request 13) to the core of that name: 1 handed over, 0 not.
using SLWNetCommandSender = std::function<int(const char* core, const SLWRemoteEntry& entry)>;

// The entry of a command: addressing 0 by display index, 3 by compound id (and display).
SLWRemoteEntry RemoteCommandEntry(int32_t addressing, int32_t display, int32_t compound,
                                  int32_t command);

// The display boundaries of the first compound from *index on that takes part (*index becomes
// its position): {3, -1, compound id, -1, 11} to its core. 0 sent; 1 with err 1 no compound
// left; -1 with err 75 not handed over.
int RequestCompoundBoundaries(const std::list<SLWNetCompoundNode>& receivedSets, size_t* index,
                              const SLWNetCommandSender& send, int* err);

// The blend data of part `part` of vSuperParts for the blend across cores {0, its display index,
// -1, -1, 0}; the blend image of the current display (the first part) {0, its display index,
// -1, -1, 2}; a part's blend data before the merge {3, its display index, its compound id, -1, 1}.
// 0 sent; -1 with err 81 (no such part, or one without calibration or compound) or 75 (not
// handed over).
int RequestDisplayBlend(const SLWNetWorkingSet& set, size_t part, const SLWNetCommandSender& send,
                        int* err);
int PrepareDisplayBlend(const SLWNetWorkingSet& set, const SLWNetCommandSender& send, int* err);
int FinishDisplayBlend(const SLWNetWorkingSet& set, size_t part, const SLWNetCommandSender& send,
                       int* err);

// The pose record of display u of vCompounds {0, its display index, -1, -1, 18} (19 for a
// calibration against an external 3D model). 0 sent; -1 with err 81 (no such display, one
// without calibration or compound, or no pose folder) or 75.
int RequestDisplayPose(const SLWNetWorkingSet& set, size_t u, const std::string& poseFolder,
                       int32_t calibType, const SLWNetCommandSender& send, int* err);

// Display u's blend image freed and asked for again (command 2). 0 sent; 1 not sent, with err 81
// (no such display or no pose folder: the next step fails) or 75 (not handed over).
int ResetDisplayBlend(SLWNetWorkingSet* set, size_t u, const std::string& poseFolder,
                      const SLWNetCommandSender& send, int* err);

// Display u's colour factors and normalised word (data kind 5) in its pose buffer, which held the
// pose record written to its file, sent to its core. 0 sent; 1 with err 81 past the last display;
// -1 with err 81 (a display without calibration or compound), 43 (memory) or 74 (not handed over).
int SendDisplayValues(SLWNetWorkingSet* set, size_t u, const SLWNetBlockSender& send, int* err);

// --- the preparation of the cores (one request to the descriptor at index) ---

// Hands one request with its payload (none when empty) to the core of that name: 1 handed over,
// 0 not.
using SLWNetRequestSender =
    std::function<int(int32_t request, const char* core, const std::vector<uint8_t>& payload)>;

inline constexpr int32_t kNetRequestListCompounds = 12;
inline constexpr int32_t kNetRequestProcessDescriptions = 21;
inline constexpr int32_t kNetRequestShowFrontend = 22;
inline constexpr int32_t kShowFrontendMessage = 1062;

// Each acts on the descriptor at index, whose core must be named, known in cores and connected
// (else -1 with err 21); past the last descriptor 1 (err 0). ClearCoreProcDesc: request 21 with
// {0, 0, 0} (the core's process descriptions cleared). HideCoreFrontend: 1 for this core itself
// (ownName), else request 22 with the message record {0, 1062, 0, 0 (hide), 0, 0, 0}.
// RequestCoreCompounds: request 12 (the core's compounds). 0 sent; -1 with err 74 (not handed
// over).
int ClearCoreProcDesc(const std::vector<SLWNetCoreDescriptor>& descriptors, size_t index,
                      const std::vector<SLWNetCalibCoreNode>& cores,
                      const SLWNetRequestSender& send, int* err);
int HideCoreFrontend(const std::vector<SLWNetCoreDescriptor>& descriptors, size_t index,
                     const std::vector<SLWNetCalibCoreNode>& cores, const std::string& ownName,
                     const SLWNetRequestSender& send, int* err);
// SendCoreResourceIds: the processes of the core's active pipes (in use, starting their
// outputs) are named to it, request 21 with {2, count, count x 4, the ids}; 1 (err 0) when it has
// none.
int SendCoreResourceIds(const std::vector<SLWNetCoreDescriptor>& descriptors, size_t index,
                        const std::vector<SLWNetCalibCoreNode>& cores,
                        const SLWNetRequestSender& send, int* err);
int RequestCoreCompounds(const std::vector<SLWNetCoreDescriptor>& descriptors, size_t index,
                         const std::vector<SLWNetCalibCoreNode>& cores,
                         const SLWNetRequestSender& send, int* err);

// --- the network-correction state a core's presenter shows ---

inline constexpr int32_t kNetRequestAgentRecord = 20;
inline constexpr size_t kCorrectionStateRecordSize = 444;
inline constexpr int32_t kLastCorrectionState = 8;

// The record that tells a core's network presenter (agent id presenter) the state 0..8: {22,
// presenter, 0, 1}, then a reset network-correction state whose command is 1 with the state as
// its parameter. Empty for a state above 8 or a negative presenter id.
std::vector<uint8_t> CorrectionStateRecord(int32_t presenter, int32_t state);

// The state to every connected core with a presenter (request 20, answered), in list order,
// going on after a core that was not sent to. 1 when every core was sent to, else 0.
int BroadcastCorrectionState(const std::vector<SLWNetCalibCoreNode>& cores, int32_t state,
                             const SLWNetRequestSender& send);

}  // namespace LWRunTimeEnvironement

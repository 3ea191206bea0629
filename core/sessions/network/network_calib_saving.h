#pragma once
// Saving on the remote cores: at the end of a network calibration every core that took part
// saves its calibration set under the run's name, through the controller's file request.
#include <cstdint>
#include <string>
#include <vector>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/remote_core_feature.h"

namespace LWRunTimeEnvironement {

// The file record a core's save is asked with: the name (260 characters), the target 143, no
// wait and the word 1.
inline constexpr uint32_t kSaveSetRecordSize = 272;
inline constexpr int32_t kSaveSetTarget = 143;
// The controller's file request.
inline constexpr int32_t kSaveSetCommand = 9;
// A core that has no file to save under.
inline constexpr int kErrNetNoSetFile = 81;

// The record of a save under name: 1; 0 for an empty name or one that does not fit (nothing
// written).
int BuildSaveSetRecord(const std::string& name, uint8_t (&record)[kSaveSetRecordSize]);

// The name a core saves under: its own file, else the super set's.
std::string SaveSetFileName(const std::string& coreFile, const std::string& superSetFile);

// The warp/blend files' base name that belongs to a set file: the name without its ".lws" (in
// any case) followed by ".lbx".
std::string WarpBlendBaseName(const std::string& setFile);

// The presenter request (category 20, code 26) that has a core present the warp/blend files of
// the new super compound, sent to it as request 6: report word 1, flags 0x101 (0x8101 with the
// option bDoExtFileDefOnIPC), the selectors 2 and 4, the core's display-list entry that carries
// the super compound's stamp, the warp/blend base name as the path and the session as the
// requester. 1; 0 for an empty base name or one that does not fit (nothing written).
inline constexpr int32_t kPresentWarpFilesCommand = 6;
int BuildPresentWarpFilesRequest(const std::string& baseName, int32_t stampedEntry,
                                 int32_t sessionId, bool extFileDef,
                                 SLWUMA_BehaviourRequest* request);

// The served-request reports the session's record in a core's mirror collected, taken out of
// it (the caller holds the mirror); the agent events on the record stay. Empty for no record.
std::vector<SLWFeatureRequest> TakeServedRequests(SLWFeatureWatcher* own);

}  // namespace LWRunTimeEnvironement

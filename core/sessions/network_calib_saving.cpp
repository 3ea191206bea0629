/*
 * Has the connected cores save their calibration sets and prepares the file names and requests
 * that go with it. Each core that was sent a save record is marked pending and saving, and
 * qPending counts the requests handed over. The saving flags stay set until they are cleared, so
 * the cores that take part in a save can be counted meanwhile. The record and request builders
 * return 0 for a name that does not fit and write nothing in that case.
 */
#include "core/sessions/network_calib_saving.h"

#include <strings.h>

#include <cstring>

#include "core/sessions/network_calib_session.h"
#include "core/steps/step_agent.h"

namespace LWRunTimeEnvironement {

namespace {

constexpr size_t kSetNameSize = 260;

void PutWord(uint8_t* at, int32_t word) { std::memcpy(at, &word, sizeof word); }

}  // namespace

// The name fills the first 260 bytes, followed by three words at 260, 264 and 268. The longest
// name accepted has 259 characters.
int BuildSaveSetRecord(const std::string& name, uint8_t (&record)[kSaveSetRecordSize]) {
  // The name stays terminated inside its field: a longer one would be cut to another file.
  if (name.empty() || name.size() >= kSetNameSize) return 0;
  // Clearing the whole record first supplies the name's terminator, since only the characters
  // themselves are copied.
  std::memset(record, 0, sizeof record);
  std::memcpy(record, name.data(), name.size());
  PutWord(record + kSetNameSize, kSaveSetTarget);
  PutWord(record + kSetNameSize + 4, 0);
  PutWord(record + kSetNameSize + 8, 1);
  return 1;
}

std::string SaveSetFileName(const std::string& coreFile, const std::string& superSetFile) {
  return coreFile.empty() ? superSetFile : coreFile;
}

std::string WarpBlendBaseName(const std::string& setFile) {
  std::string base = setFile;
  // The ending is compared without regard to case, so "wall.LWS" and "wall" both give "wall.lbx".
  // The length test keeps the pointer from starting before the string.
  if (base.size() >= 4 && strcasecmp(base.c_str() + base.size() - 4, ".lws") == 0) {
    base.resize(base.size() - 4);
  }
  return base + ".lbx";
}

int BuildPresentWarpFilesRequest(const std::string& baseName, int32_t stampedEntry,
                                 int32_t sessionId, bool extFileDef,
                                 SLWUMA_BehaviourRequest* request) {
  // The name stays terminated inside the path: a longer one would present other files.
  if (baseName.empty() || baseName.size() >= sizeof request->path) return 0;
  request->SetEmpty();
  request->category = 20;
  request->code = 26;
  request->target = -1;
  request->params[1] = 1;
  request->extra[0] = extFileDef ? 0x8101 : 0x101;
  request->extra[1] = 2;
  request->extra[2] = 4;
  request->extra[3] = stampedEntry;
  std::memcpy(request->path, baseName.data(), baseName.size());
  request->idRequester = sessionId;
  return 1;
}

// Returns 1 when no saving is asked for, 0 when the step has to wait for answers, and otherwise
// what StepFailure gives.
int CLWSA_NetCalib::SaveSuperSetOnCores(int* error) {
  // Cleared before the early return, so that a run that saves nothing counts no saving cores from
  // an earlier one.
  ClearSavingFlags();
  if (bSaveSuperSet == 0) return 1;
  qPending = 0;
  iCoreError = 0;
  strFailedCore.clear();
  for (auto& node : remoteCores) {
    node.bPending = 0;
    if (node.bConnected == 0) continue;
    uint8_t record[kSaveSetRecordSize];
    if (BuildSaveSetRecord(SaveSetFileName(node.strSetFile, strSuperSetFile), record) != 1) {
      strFailedCore = node.name;
      // An immediate failure is possible only while no core has been asked. If the second of three
      // cores fails here, qPending is 1: the error is kept in iCoreError, the third core is not
      // asked and the step waits.
      if (qPending == 0) return StepFailure(error, kErrNetNoSetFile);
      iCoreError = kErrNetNoSetFile;
      return 0;
    }
    if (SendRemoteRequest(kSaveSetCommand, node.name.c_str(), 1, sizeof record, record) != 1) {
      strFailedCore = node.name;
      if (qPending == 0) return StepFailure(error, kErrNetNotWritten);
      // The saves already asked for are answered first: the run fails with their answers.
      iCoreError = kErrNetNotWritten;
      return 0;
    }
    // The marks are set only after the request was handed over, so qPending counts no core that
    // cannot answer.
    node.bPending = 1;
    node.bSaving = 1;
    node.pendingCommand = kSaveSetCommand;
    ++qPending;
  }
  // Reaching this point with nothing pending means that no core was connected.
  return qPending > 0 ? 0 : StepFailure(error, kErrNetNoCore);
}

int32_t CLWSA_NetCalib::CountSavingCores() const {
  int32_t saving = 0;
  for (const auto& node : remoteCores) saving += node.bSaving != 0 ? 1 : 0;
  return saving;
}

void CLWSA_NetCalib::ClearSavingFlags() {
  for (auto& node : remoteCores) node.bSaving = 0;
}

}  // namespace LWRunTimeEnvironement

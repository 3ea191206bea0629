#include "core/sessions/network_extern_params.h"

#include <cstring>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/network/network_controller.h"
#include "core/sessions/network_calib_answers.h"
#include "core/sessions/network_calib_sequence.h"

namespace LWRunTimeEnvironement {
namespace {

int Fail(int* err, int code, int value) {
  *err = code;
  return value;
}

}  // namespace

bool NetCoreTakesPart(const SLWNetCalibCoreNode& node) {
  return node.bConnected != 0 && !node.selected.empty();
}

int ExternParamIndices(const lw::SLWDisplayCorrection& record, const std::string& coreName,
                       std::vector<int32_t>* indices, int* err) {
  indices->clear();
  for (const lw::SLWRemoteCoreDisplays* core = record.remoteCores.head; core != nullptr;
       core = core->next) {
    if (strnlen(core->coreName, sizeof core->coreName) != coreName.size() ||
        std::strncmp(core->coreName, coreName.c_str(), sizeof core->coreName) != 0) {
      continue;
    }
    for (int32_t i = 0; i < core->displays.count; ++i) {
      indices->push_back(core->displays.data[i].resID);
    }
    break;
  }
  return indices->empty() ? Fail(err, kErrExternNoEntry, 0) : Fail(err, 0, 1);
}

int RequestExternParams(std::vector<SLWNetCalibCoreNode>* cores, size_t* coreIndex,
                        size_t* partIndex, const SLWExternIndexReader& readIndices,
                        const SLWNetCommandSender& send, int* err) {
  while (*coreIndex < cores->size() && !NetCoreTakesPart((*cores)[*coreIndex])) ++*coreIndex;
  if (*coreIndex >= cores->size()) return Fail(err, kErrExternNoMoreCores, 1);
  SLWNetCalibCoreNode& node = (*cores)[*coreIndex];
  if (node.vRemoteIndices.empty()) {
    int readErr = 0;
    try {
      if (readIndices(node.name, &node.vRemoteIndices, &readErr) != 1) {
        node.vRemoteIndices.clear();
        return Fail(err, readErr, -1);
      }
    } catch (const std::bad_alloc&) {
      node.vRemoteIndices.clear();
      return Fail(err, kErrExternMemory, -1);
    }
    *partIndex = 0;
  }
  if (*partIndex >= node.vRemoteIndices.size() || node.vRemoteIndices[*partIndex] < 0) {
    return Fail(err, 0, 1);
  }
  const SLWRemoteEntry entry =
      RemoteCommandEntry(0, node.vRemoteIndices[*partIndex], -1, kRemoteCommandExternParams);
  if (send(node.name.c_str(), entry) != 1) return Fail(err, kErrExternNotSent, -1);
  return Fail(err, 0, 0);
}

// --- the session's steps 22-24 -------------------------------------------------------------------

int CLWSA_NetCalib::RequestExternParams(int* error) {
  const SLWExternIndexReader read = [this](const std::string& coreName,
                                           std::vector<int32_t>* indices, int* err) {
    SLWDataSetHold hold(pOwnDs, false, this, timeout);
    if (!hold.IsHeld()) return Fail(err, kErrExternOwnSetNotHeld, 0);
    lw::SLWDisplayCorrection* record = nullptr;
    if (pOwnDs->ReadLocked(this, kChannelDisplayCorrectionAddress, &record) != 1 ||
        record == nullptr) {
      return Fail(err, kErrExternNotSent, 0);
    }
    return ExternParamIndices(*record, coreName, indices, err);
  };
  const SLWNetCommandSender send = [this](const char* name, const SLWRemoteEntry& entry) {
    return SendRemoteRequest(kNetCtrlReadCalibItem, name, 1, sizeof entry, &entry);
  };
  int err = 0;
  const int result = LWRunTimeEnvironement::RequestExternParams(&remoteCores, &qCoreIndex,
                                                                &qPartIndex, read, send, &err);
  if (result == 0) {
    // The core's answer goes on with the run.
    SLWNetCalibCoreNode& node = remoteCores[qCoreIndex];
    node.bPending = 1;
    node.pendingCommand = kNetCtrlReadCalibItem;
    ++qPending;
  }
  if (error != nullptr) *error = err;
  return result;
}

int CLWSA_NetCalib::TakeExternParamAnswer(const lw::SLWNetCtrlRequest& answer) {
  SLWNetDataTarget target;
  target.step = kNetStepCorrectionMasks;
  target.cores = &remoteCores;
  target.correction = [this](const std::function<int(lw::SLWDisplayCorrection*, int*)>& work,
                             int* err) {
    SLWDataSetHold hold(pOwnDs, true, this, timeout);
    if (!hold.IsHeld()) return Fail(err, kErrNetDataOwnSetNotHeld, 0);
    lw::SLWDisplayCorrection* record = nullptr;
    if (pOwnDs->ReadLocked(this, kChannelDisplayCorrectionAddress, &record) != 1 ||
        record == nullptr) {
      hold.Unlock(false);
      return Fail(err, kErrNetDataNoEntry, 0);
    }
    const int done = work(record, err);
    hold.Unlock(done == 1);
    return done;
  };
  int err = 0;
  return StoreDataAnswer(target, answer, &err) == 1 ? 0 : err;
}

int CLWSA_NetCalib::RunExternParamStep(int32_t step, int* error) {
  switch (step) {
    case kExternParamStep: {
      const int asked = RequestExternParams(error);
      if (asked != 1 || error == nullptr || *error != kErrExternNoMoreCores) return asked;
      // Every core asked: the correction's choice follows.
      *error = 0;
      qCoreIndex = 0;
      qPartIndex = 0;
      for (SLWNetCalibCoreNode& node : remoteCores) node.vRemoteIndices.clear();
      iJumpStep = 25;
      return 1;
    }
    case 23:
      if (qCoreIndex < remoteCores.size() &&
          NetLoopNext(&qPartIndex, remoteCores[qCoreIndex].vRemoteIndices.size())) {
        iJumpStep = kExternParamStep;
      }
      return 1;
    case 24:
      qPartIndex = 0;
      ++qCoreIndex;
      iJumpStep = kExternParamStep;
      return 1;
    default:
      return 1;
  }
}

}  // namespace LWRunTimeEnvironement

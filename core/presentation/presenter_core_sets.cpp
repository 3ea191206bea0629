// The calibration set of a super compound on the other cores it spans: each core that does not
// hold the run's set already is asked to load it, the run waits for every core's report of the
// load, a failed load is tried once more under the set's path on that core, and a core that
// loaded something is asked for its compounds again.
#include <cstring>
#include <vector>

#include "core/agents/data_sets/remote_core_feature.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/files/file_names.h"

namespace LWRunTimeEnvironement {
namespace {

// The controller's command 10 loads a file of a core's exchange folder; the word after the name
// asks for the whole set. The load is waited for on that core, which reports no completion of a
// request it did not wait for: its answer is the load's completion.
constexpr int32_t kCoreCmdLoadSet = kNetCtrlLoadExchangeFile;
constexpr int32_t kLoadSetWord = 9;
constexpr int32_t kWaitThere = 1;
constexpr uint32_t kSetBlockSize = 272;
// The set loads a core reports: requests of these categories.
constexpr int32_t kLoadCategories[] = {8, 10, 12, 13, 15};
// A request another core served for a peer names the peer as its origin.
constexpr int32_t kOriginNetworkPeer = 2;
constexpr int32_t kRequestDone = 1;

bool IsLoadCategory(int32_t category) {
  for (const int32_t c : kLoadCategories) {
    if (c == category) return true;
  }
  return false;
}

}  // namespace

int32_t CLWSA_Presenter::CoreSetCompound(const SLWPresenterCoreNode& node) const {
  if (node.qCompounds <= 0 ||
      node.compounds.size() < static_cast<size_t>(node.qCompounds) * sizeof(lw::SLWCalibCompound)) {
    return -1;
  }
  lw::SLWArray<lw::SLWCalibCompound> compounds;
  if (compounds.Reserve(node.qCompounds, false) != 1) return -1;
  std::memcpy(static_cast<void*>(compounds.data), node.compounds.data(),
              static_cast<size_t>(node.qCompounds) * sizeof(lw::SLWCalibCompound));
  compounds.count = node.qCompounds;
  int32_t index = -1;
  if (lw::FindCalibSetByTime(&compounds, lw::kCalibKindSuperCompound, &index, node.setStamp) !=
      1) {
    return -1;
  }
  return compounds.data[index].superCompoundID;
}

int CLWSA_Presenter::SendSetLoad(SLWPresenterCoreNode* node) {
  uint8_t payload[kSetBlockSize] = {};
  std::memcpy(payload, node->setFile, sizeof node->setFile);
  const int32_t words[3] = {kLoadSetWord, kWaitThere, 1};
  std::memcpy(payload + sizeof node->setFile, words, sizeof words);
  return SendCoreRequest(kCoreCmdLoadSet, node->name, 1, payload, sizeof payload);
}

int CLWSA_Presenter::LoadSetsAtCores(int* error) {
  for (SLWPresenterCoreNode& node : coreNodes) {
    // This core holds the set: its compound list gave the run's output.
    if (node.bLocal != 0 || node.bConnected == 0) continue;
    if (node.bConfirmed != 0 && CoreSetCompound(node) >= 0) continue;
    if (node.setFile[0] == 0) {
      if (error != nullptr) *error = lw::kErrBadArgument;
      return -1;
    }
    if (SendSetLoad(&node) != 1) {
      if (error != nullptr) *error = lw::kErrDataSetWriteFailed;
      return -1;
    }
    node.bLoading = 1;
  }
  return 1;
}

bool CLWSA_Presenter::AnyCoreLoading() const {
  for (const SLWPresenterCoreNode& node : coreNodes) {
    if (node.bLoading != 0) return true;
  }
  return false;
}

int CLWSA_Presenter::ApplyCoreLoadReports(SLWPresenterCoreNode* node,
                                          const std::vector<SLWFeatureRequest>& served,
                                          bool* moved, int* error) {
  bool failed = false;
  bool refresh = false;
  for (const SLWFeatureRequest& entry : served) {
    if (entry.code != kFeatureRequest) continue;
    const SLWUMA_BehaviourRequest& request = entry.request;
    const bool success = request.result == kRequestDone;
    // Whatever the core loaded may have changed its compounds.
    if (success) refresh = true;
    if (node->bLoading == 0 || !IsLoadCategory(request.category) ||
        request.origin != kOriginNetworkPeer || bCoreName == 0 ||
        !SameRemoteCoreName(request.originName, coreName)) {
      continue;
    }
    if (node->setFile[0] != 0 && std::strcmp(lw::AfterLastSeparator(request.path),
                                             lw::AfterLastSeparator(node->setFile)) != 0) {
      continue;
    }
    if (success) {
      node->bLoading = 0;
      failed = false;
    } else {
      failed = true;
    }
  }
  if (failed) {
    // Tried once more under the set's path on that core, while the run waits for the loads.
    const bool retry = LoadStep() == kStepSetsLoading && node->bLoading != 0 &&
                       node->setPath[0] != 0 &&
                       std::strncmp(node->setPath, node->setFile, sizeof node->setFile) != 0;
    if (retry) std::memcpy(node->setFile, node->setPath, sizeof node->setFile);
    if (!retry || SendSetLoad(node) != 1) {
      node->bLoading = 0;
      if (error != nullptr) *error = kErrPresenterNoNetwork;
      return -1;
    }
  }
  if (refresh && SendCoreRequest(kCoreCmdCompounds, node->name, 1, nullptr, 0) != 1) {
    if (error != nullptr) *error = kErrPresenterLinkRefused;
    return -1;
  }
  if (LoadStep() == kStepSetsLoading && !AnyCoreLoading()) *moved = true;
  return 1;
}

int CLWSA_Presenter::OnCoreSetLoaded(SLWPresenterCoreNode* node, int* error) {
  if (node->bLoading == 0) return 1;
  node->bLoading = 0;
  if (SendCoreRequest(kCoreCmdCompounds, node->name, 1, nullptr, 0) != 1) {
    if (error != nullptr) *error = kErrPresenterLinkRefused;
    return -1;
  }
  return LoadStep() == kStepSetsLoading && !AnyCoreLoading() ? RunSteps(AM_NETQUEUE, error) : 1;
}

}  // namespace LWRunTimeEnvironement

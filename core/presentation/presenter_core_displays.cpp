// The displays a super compound has on each other core: taken from that core's compounds (the
// run's super compound, its member display compounds and their displays), each display's
// calibration item read from the core, and the displays assigned to the core's network presenter
// with one presentation message of link requests.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/imaging/records/calib_set_lookups.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kCoreCmdCalibItem = kNetCtrlReadCalibItem;
constexpr int32_t kCoreCmdAssign = kNetCtrlAgentMessage;
// The calibration item read for each display (its mapping record), and its selector's size.
constexpr int32_t kDisplayCalibItem = 9;
constexpr uint32_t kItemSelectorBytes = 48;
constexpr int32_t kNetPresenterCode = 22;
constexpr int32_t kMostDisplaysPerCompound = 32;
constexpr int kErrAssignRefused = 48;
constexpr int kErrNoItem = 75;
constexpr int kErrOtherDisplay = 13;

// The node's compound list as an array the look-ups take; false when it is short or memory runs
// out.
bool CopyCompounds(const SLWPresenterCoreNode& node, lw::SLWArray<lw::SLWCalibCompound>* out) {
  if (node.qCompounds <= 0 ||
      node.compounds.size() < static_cast<size_t>(node.qCompounds) * sizeof(lw::SLWCalibCompound) ||
      out->Reserve(node.qCompounds, false) != 1) {
    return false;
  }
  std::memcpy(static_cast<void*>(out->data), node.compounds.data(),
              static_cast<size_t>(node.qCompounds) * sizeof(lw::SLWCalibCompound));
  out->count = node.qCompounds;
  return true;
}

SLWDisplayDesc DisplayEntry(const SLWPresenterCoreNode& node, int32_t number, int32_t kind) {
  SLWDisplayDesc entry;
  entry.number = number;
  entry.kind = kind;
  entry.requestCode = kNetPresenterCode;
  entry.agentId = node.idNetPresenter;
  std::memcpy(entry.coreName, node.name, sizeof entry.coreName);
  return entry;
}

}  // namespace

int CLWSA_Presenter::CollectCoreDisplays(int* error) {
  if (iLoopIndex < 0 || iLoopIndex >= static_cast<int32_t>(coreNodes.size())) return 1;
  SLWPresenterCoreNode& node = coreNodes[iLoopIndex];
  node.displays.clear();
  node.assigned.clear();
  if (node.bLocal != 0 || node.bConnected == 0) return 1;
  lw::SLWArray<lw::SLWCalibCompound> compounds;
  int32_t super = -1;
  if (!CopyCompounds(node, &compounds) ||
      lw::FindCalibSetByTime(&compounds, lw::kCalibKindSuperCompound, &super, node.setStamp) != 1) {
    if (error != nullptr) *error = lw::kErrNotFound;
    return -1;
  }
  try {
    for (const lw::SLWScatterCalibInfo& member : compounds.data[super].ScatterCalibInfo) {
      if (member.bSuitable == 0) break;
      if (member.tScatterCorr != 2) continue;
      int32_t index = -1;
      // A member compound's node names the compound by its number.
      if (lw::FindCalibSet(&index, &compounds, member.tileID, lw::kCalibKindDisplayCompound) !=
          1) {
        continue;
      }
      int32_t n = 0;
      for (const lw::SLWScatterCalibInfo& e : compounds.data[index].ScatterCalibInfo) {
        if (e.bSuitable == 0 || n++ == kMostDisplaysPerCompound) break;
        if (e.tScatterCorr == 2) continue;
        node.displays.push_back(DisplayEntry(node, e.srcPrjInfo.resID, kNetDisplayOwn));
        remoteDisplayIds.emplace_back(iLoopIndex, e.srcPrjInfo.resID);
      }
    }
    // The super compound's own entry closes the list; it is not assigned as a display.
    node.displays.push_back(
        DisplayEntry(node, compounds.data[super].superCompoundID, kNetDisplaySuperCompound));
    node.assigned.assign(node.displays.size(), 0);
  } catch (const std::bad_alloc&) {
    node.displays.clear();
    node.assigned.clear();
    if (error != nullptr) *error = lw::kErrArrayGrowFailed;
    return -1;
  }
  // The network correction finds the core's displays in the presentation structure.
  return AddRemoteCoreDisplays(node, error);
}

int CLWSA_Presenter::ReadCalibItem(int* error) {
  if (iDisplayLoop < 0 || iDisplayLoop >= static_cast<int32_t>(remoteDisplayIds.size())) return 1;
  const auto [nodeIndex, displayId] = remoteDisplayIds[iDisplayLoop];
  if (nodeIndex != iLoopIndex) return 1;
  SLWPresenterCoreNode& node = coreNodes[nodeIndex];
  lw::SLWArray<lw::SLWCalibCompound> compounds;
  int32_t index = -1;
  // A display without a calibration of its own on that core, or whose item is here already.
  if (!CopyCompounds(node, &compounds) ||
      lw::FindCalibSet(&index, &compounds, displayId, lw::kCalibKindSingle) != 1 ||
      node.calibItems.count(displayId) != 0) {
    return 1;
  }
  int32_t selector[kItemSelectorBytes / 4] = {0, displayId, -1, -1, kDisplayCalibItem};
  if (SendCoreRequest(kCoreCmdCalibItem, node.name, 1, selector, sizeof selector) != 1) {
    if (error != nullptr) *error = kErrNoItem;
    return -1;
  }
  node.pendingCommand = kCoreCmdCalibItem;
  return 0;
}

int CLWSA_Presenter::OnCalibItem(SLWPresenterCoreNode* node, int32_t status, const uint8_t* payload,
                                 uint32_t size, int* error) {
  const bool awaited = LoadStep() == kStepCalibItem && node->pendingCommand == kCoreCmdCalibItem &&
                       iDisplayLoop >= 0 &&
                       iDisplayLoop < static_cast<int32_t>(remoteDisplayIds.size());
  if (!awaited) return 1;
  node->pendingCommand = -1;
  int32_t stored = status;
  if (status == 0 && size > kItemSelectorBytes) {
    int32_t asked = -1;
    std::memcpy(&asked, payload + 4, sizeof asked);
    // The selector comes back in front of the item: an item of another display is not this one's.
    if (asked != remoteDisplayIds[iDisplayLoop].second) stored = kErrOtherDisplay;
    if (stored == 0) {
      try {
        node->calibItems[asked].assign(payload + kItemSelectorBytes, payload + size);
      } catch (const std::bad_alloc&) {
        stored = lw::kErrArrayGrowFailed;
      }
    }
    int storeError = 0;
    if (stored == 0 && StoreCalibItem(*node, asked, payload + kItemSelectorBytes,
                                      size - kItemSelectorBytes, &storeError) != 1) {
      stored = storeError;
    }
  }
  // The next display follows in any case, with what went wrong in the error word.
  if (error != nullptr) *error = stored;
  SetStep(kStepNextCalibItem);
  return RunSteps(AM_NETQUEUE, error);
}

int CLWSA_Presenter::AssignCoreDisplays(int* error) {
  for (SLWPresenterCoreNode& node : coreNodes) {
    if (node.bLocal != 0 || node.bConnected == 0) continue;
    std::vector<uint8_t> message(16, 0);
    int32_t count = 0;
    // The super compound is linked with the displays: its data set on that core takes the
    // correction's content, which the displays show once opened at the compound's level.
    // Without a display there it is of no use.
    const bool anyDisplay =
        std::any_of(node.displays.begin(), node.displays.end(),
                    [](const SLWDisplayDesc& d) { return d.kind == kNetDisplayOwn; });
    for (size_t i = 0; i < node.displays.size(); ++i) {
      const SLWDisplayDesc& d = node.displays[i];
      const bool linked =
          d.kind == kNetDisplayOwn || (anyDisplay && d.kind == kNetDisplaySuperCompound);
      if ((i < node.assigned.size() && node.assigned[i] != 0) || !linked) continue;
      SLWNetLinkRequest link{};
      link.number = d.number;
      link.iWord1 = d.iMonitor;
      link.kind = d.kind;
      const int32_t state[2] = {d.requestCode, d.agentId};
      std::memcpy(link.reserved, state, sizeof state);
      std::memcpy(link.reserved + sizeof state, d.coreName, sizeof d.coreName);
      link.operation = 1;
      link.bLink = 1;
      const auto* bytes = reinterpret_cast<const uint8_t*>(&link);
      message.insert(message.end(), bytes, bytes + sizeof link);
      ++count;
    }
    if (count == 0) continue;
    const int32_t head[4] = {node.displays.front().requestCode, node.displays.front().agentId,
                             count, 0};
    std::memcpy(message.data(), head, sizeof head);
    if (SendCoreRequest(kCoreCmdAssign, node.name, 1, message.data(),
                        static_cast<uint32_t>(message.size())) != 1) {
      if (error != nullptr) *error = lw::kErrDataSetWriteFailed;
      return -1;
    }
    node.bAssigning = 1;
  }
  return 1;
}

bool CLWSA_Presenter::AllDisplaysAssigned() const {
  for (const SLWPresenterCoreNode& node : coreNodes) {
    if (node.bAssigning != 0) return false;
    for (size_t i = 0; i < node.displays.size(); ++i) {
      const bool assigned = i < node.assigned.size() && node.assigned[i] != 0;
      if (!assigned && node.displays[i].kind == kNetDisplayOwn) return false;
    }
  }
  return true;
}

int CLWSA_Presenter::OnDisplaysAssigned(SLWPresenterCoreNode* node, int32_t status, int* error) {
  if (node->bAssigning == 0) return 1;
  node->bAssigning = 0;
  if (status != 0) {
    if (error != nullptr) *error = kErrAssignRefused;
    return -1;
  }
  // The network presenter applied the links before it answered.
  try {
    node->assigned.assign(node->displays.size(), 1);
  } catch (const std::bad_alloc&) {
    if (error != nullptr) *error = lw::kErrArrayGrowFailed;
    return -1;
  }
  if (LoadStep() != kStepAssigning || !AllDisplaysAssigned()) return 1;
  return RunSteps(AM_NETQUEUE, error);
}

}  // namespace LWRunTimeEnvironement

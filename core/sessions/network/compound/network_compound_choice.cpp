#include "core/sessions/network/compound/network_compound_choice.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/sessions/network/network_calib_runs.h"
#include "core/sessions/network/network_calib_transfer.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr size_t kCompoundSize = sizeof(lw::SLWCalibCompound);

// The displays of a received compound, one node per used entry of its record, in order: the
// later steps address each by its index on the core.
void AddCompoundDisplays(SLWNetCompoundNode* node) {
  for (const lw::SLWScatterCalibInfo& entry : node->compound.ScatterCalibInfo) {
    if (entry.bSuitable == 0) break;
    SLWNetDisplayNode& display = node->displays.emplace_back();
    display.displayIndex = entry.srcPrjInfo.resID;
    display.calibrationStamp = entry.timeStamp;
    std::copy_n(entry.primColor, 3, display.colourFactors);
    display.compound = node;
  }
}

// Whether the compound at that offset of the core's list is one chosen for its displays.
bool IsChosenCompound(const SLWNetCalibCoreNode& core, size_t at) {
  int32_t id = 0;
  lwos::SYSTEMTIME created{};
  const uint8_t* record = core.compounds.data() + at;
  std::memcpy(&id, record + offsetof(lw::SLWCalibCompound, compoundID), sizeof id);
  std::memcpy(&created, record + offsetof(lw::SLWCalibCompound, tmCreated), sizeof created);
  return std::any_of(core.chosenKeys.begin(), core.chosenKeys.end(), [&](const auto& key) {
    return key.first == id && std::memcmp(&key.second, &created, sizeof created) == 0;
  });
}

// The offsets of the core's compounds in the order they are taken: those chosen for its displays
// first, then the others, each in list order.
std::vector<size_t> CompoundOrder(const SLWNetCalibCoreNode& core) {
  std::vector<size_t> order;
  for (size_t at = 0; at + kCompoundSize <= core.compounds.size(); at += kCompoundSize) {
    order.push_back(at);
  }
  std::stable_partition(order.begin(), order.end(),
                        [&core](size_t at) { return IsChosenCompound(core, at); });
  return order;
}

// The core's compounds taken by its chosen displays, appended to taken; false when a chosen
// display is left over.
bool TakeCoreCompounds(const SLWNetCalibCoreNode& core, const lw::SLWMethodChange* method,
                       int32_t calibType, std::list<SLWNetCompoundNode>* taken) {
  lw::SLWDisplayIdArray ids;
  for (int32_t id : core.vDisplays) {
    if (ids.PushBack(id) != 1) throw std::bad_alloc();
  }
  for (const size_t at : CompoundOrder(core)) {
    auto compound = std::make_unique<lw::SLWCalibCompound>();
    std::memcpy(static_cast<void*>(compound.get()), core.compounds.data() + at, kCompoundSize);
    if (calibType >= 0 && !CompoundMatchesCalibType(calibType, compound->MethDesc.tCorrGeom,
                                                    compound->MethDesc.fExtCalib)) {
      continue;
    }
    if (lw::CountSetDisplaysInList(compound.get(), &ids, method) != 1) continue;
    lw::StrikeCompoundDisplays(compound.get(), &ids);
    SLWNetCompoundNode& node = taken->emplace_back();
    node.takingPart = 1;
    node.compound = *compound;
    std::strncpy(node.coreName, core.name.c_str(), sizeof node.coreName - 1);
    AddCompoundDisplays(&node);
  }
  return std::all_of(ids.data, ids.data + ids.count, [](int32_t id) { return id < 0; });
}

}  // namespace

int GatherChosenCompounds(const std::vector<SLWNetCalibCoreNode>& cores,
                          const lw::SLWMethodChange* method,
                          std::list<SLWNetCompoundNode>* receivedSets, int* err,
                          int32_t calibType) {
  std::list<SLWNetCompoundNode> taken;
  try {
    for (const SLWNetCalibCoreNode& core : cores) {
      if (core.bConnected == 0 || core.vDisplays.empty()) continue;
      if (!TakeCoreCompounds(core, method, calibType, &taken)) {
        *err = 5;
        return -1;
      }
    }
  } catch (const std::bad_alloc&) {
    *err = 43;
    return -1;
  }
  receivedSets->splice(receivedSets->end(), taken);
  *err = 0;
  return 1;
}

int CollectRemoteDisplays(const std::vector<SLWNetCalibCoreNode>& cores,
                          lw::SLWDisplayCorrection* record) {
  lw::SLWDisplayCorrection::Clear(record);
  for (const SLWNetCalibCoreNode& core : cores) {
    if (core.bConnected == 0 || core.bListAnswered == 0 || core.selected.empty()) continue;
    auto entry = std::make_unique<lw::SLWRemoteCoreDisplays>();
    std::strncpy(entry->coreName, core.name.c_str(), sizeof entry->coreName - 1);
    for (const lw::SLWRemoteDisplayEntry& display : core.selected) {
      if (entry->displays.PushBack(display) != 1) {
        lw::SLWDisplayCorrection::Clear(record);
        return 0;
      }
    }
    record->remoteCores.PushBack(entry.release());
  }
  return 1;
}

int CLWSA_NetCalib::CollectRemoteDisplays(int* error) {
  SLWDataSetHold hold(pOwnDs, true, this, timeout);
  lw::SLWDisplayCorrection* record = nullptr;
  int err = 0;
  if (!hold.IsHeld()) {
    err = kErrNetOwnSetNotHeld;
  } else if (pOwnDs->ReadLocked(this, kChannelDisplayCorrectionAddress, &record) != 1 ||
             record == nullptr) {
    err = kErrNetNoAnswer;
  } else if (LWRunTimeEnvironement::CollectRemoteDisplays(remoteCores, record) != 1) {
    err = lw::kErrArrayGrowFailed;
  }
  // Only a filled record is news to its readers.
  if (hold.IsHeld()) hold.Unlock(err == 0);
  if (error != nullptr) *error = err;
  return err == 0 ? 1 : -1;
}

}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {

int CLWSA_NetCalib::SelectCoreCalibration(int32_t mode, int* error) {
  if (mode != 0) return SelectCoreCalibration(error);
  int err = 0;
  // With a calibration type, only a compound of its kind stands for the run's displays (an older
  // one of another kind is what the run calibrated them again for).
  const int gathered =
      GatherChosenCompounds(remoteCores, nullptr, &receivedSets, &err, geoParam.CalibType());
  if (error != nullptr) *error = err;
  return gathered;
}

}  // namespace LWRunTimeEnvironement

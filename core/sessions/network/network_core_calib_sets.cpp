/*
 * Turns the raw compound bytes a core sent into calibration sets and answers which displays belong
 * together. RebuildCoreCalibSets stores the sets in the node; CalibSetDisplaysOf and
 * TakeSetOfNextDisplay read them there, so a rebuild has to come first, and without sets both
 * return an empty list.
 */
#include "core/sessions/network/network_core_calib_sets.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "core/imaging/records/remote_core.h"

namespace LWRunTimeEnvironement {

std::vector<lw::SLWCalibCompound> CoreCompounds(const SLWNetCalibCoreNode& node) {
  // The division drops a trailing partial record, so the copy below never reads past the node's
  // bytes.
  std::vector<lw::SLWCalibCompound> compounds(node.compounds.size() / sizeof(lw::SLWCalibCompound));
  if (!compounds.empty()) {
    std::memcpy(static_cast<void*>(compounds.data()), node.compounds.data(),
                compounds.size() * sizeof(lw::SLWCalibCompound));
  }
  return compounds;
}

int RebuildCoreCalibSets(SLWNetCalibCoreNode* node, int32_t* error) {
  // A fresh list each time: copies of the node that hold the earlier one keep it unchanged.
  node->calibSets.reset();
  try {
    auto sets = std::make_shared<lw::SLWList<lw::SLWExportCalib>>();
    lw::SLWDisplayIdArray ids;
    for (int32_t id : node->vDisplays) {
      if (ids.PushBack(id) != 1) throw std::bad_alloc();
    }
    const std::vector<lw::SLWCalibCompound> compounds = CoreCompounds(*node);
    const int built = lw::BuildCalibsOfDisplays(sets.get(), compounds.data(),
                                                static_cast<int32_t>(compounds.size()), &ids,
                                                error);
    if (built != 1) return 0;
    // Stored only once fully built, so each failure path leaves the node with no sets.
    node->calibSets = std::move(sets);
    return 1;
  } catch (const std::bad_alloc&) {
    *error = lw::kErrArrayGrowFailed;
    return 0;
  }
}

std::vector<int32_t> CalibSetDisplaysOf(const SLWNetCalibCoreNode& node, int32_t display) {
  if (node.calibSets == nullptr) return {};
  lw::SLWDisplayIdArray ids;
  if (lw::FindCalibOfDisplay(*node.calibSets, &ids, display) == nullptr) return {};
  return std::vector<int32_t>(ids.data, ids.data + ids.count);
}

std::vector<int32_t> TakeSetOfNextDisplay(SLWNetCalibCoreNode* node, size_t from) {
  std::vector<int32_t>& remote = node->vRemoteIndices;
  // A start beyond the end is clamped to it, which makes the search find nothing.
  const auto left = remote.begin() + static_cast<std::ptrdiff_t>(std::min(from, remote.size()));
  const auto next = std::find_if(left, remote.end(), [](int32_t index) { return index >= 0; });
  if (next == remote.end()) return {};
  const std::vector<int32_t> set = CalibSetDisplaysOf(*node, *next);
  std::vector<std::vector<int32_t>::iterator> taken;
  for (int32_t display : set) {
    const auto at = std::find(left, remote.end(), display);
    if (at == remote.end()) return {};
    taken.push_back(at);
  }
  // Marking waits until the whole set is found. With {3, -1, 5, 2}, from 1 and set {2, 5}, the
  // list becomes {3, -1, -1, -1}; with set {3, 5} nothing changes, because 3 lies before the
  // start.
  for (const auto& at : taken) *at = -1;
  return set;
}

}  // namespace LWRunTimeEnvironement

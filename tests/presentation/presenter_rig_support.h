#pragma once
// The presenter on the rig as its tests and its bench drive it: the newest presenter asked to
// start, and a compound of the rig's two displays stored as the manual multi-display
// calibration stores it.
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/manual_compound.h"
#include "core/presentation/presenter.h"
#include "core/presentation/presenter_lists.h"
#include "core/sessions/compound/content_area.h"
#include "core/sessions/multi/multi_display_result.h"

namespace LWRunTimeEnvironement::presenter_rig {

// A presenter that has begun rests at step 1 until it is asked to start; the test asks as a
// script's start task does (AM_TICK) once the newest presenter rests there.
inline CLWAgent* AskPresenterToStart(uint32_t waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (; std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    AgentIdArray ids;
    if (lw::GlobalCoreRuntime->agentRegistry.ListByType(12, &ids, waitMs, nullptr) != 1 ||
        ids.count == 0) {
      continue;
    }
    CLWAgent* presenter =
        lw::GlobalCoreRuntime->agentRegistry.FindById(ids.data[ids.count - 1], waitMs, nullptr);
    if (presenter == nullptr || presenter->LoadStep() != kStepEvaluate) continue;
    return CLWAgent::PostMessage(presenter, AM_TICK, 0, nullptr, waitMs) == 1 ? presenter : nullptr;
  }
  return nullptr;
}

// A display's part of a compound's content, in content units (0..1).
struct ContentPart {
  double left, top, right, bottom;
};

// A compound of the rig's two displays side by side, stored as the manual multi-display
// calibration stores it (no camera, each display filling its part of the content, neighbours
// overlapping by the arrangement's default). 1 stored; parts, when given, receives each
// display's part of the content (0..1), left to right.
inline int StoreSideBySideCompound(int32_t compoundID, uint32_t waitMs,
                                   std::vector<ContentPart>* parts = nullptr) {
  lw::SLWCoreRuntime* runtime = lw::GlobalCoreRuntime;
  CLWAgent* idle = runtime->agentRegistry.FindByName("IDLE", waitMs, nullptr);
  CLWDataSet* resources = nullptr;
  CLWDataSet* store = nullptr;
  runtime->dataSetRegistry.FindByName(kDataSetNameLimitedResources, &resources, waitMs, nullptr);
  runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, waitMs, nullptr);
  if (idle == nullptr || resources == nullptr || store == nullptr) return 0;
  SLWDeviceInfoArray listed;
  {
    SLWDataSetHold hold(resources, false, idle, waitMs);
    if (!hold.IsHeld() || resources->ReadLocked(idle, kChannelDisplayResources, &listed) != 1) {
      return 0;
    }
  }
  std::vector<SLWContentSource> nodes;
  std::vector<lw::SLWDeviceInfo> displays;
  for (int32_t i = 0; i < listed.count && displays.size() < 2; ++i) {
    SLWContentSource node;
    node.displayId = listed.data[i].resID;
    node.cameraId = kNoCameraId;
    nodes.push_back(node);
    displays.push_back(listed.data[i]);
  }
  if (displays.size() != 2) return 0;
  lw::SLWManualMPPreset preset;
  preset.iWords[0] = 1;  // filled
  preset.iWords[2] = 0;  // a row
  lw::SLWManualMPEntryArray entries;
  if (ArrangeDisplays(&entries, &preset, nodes, displays) != 1) return 0;
  for (int32_t i = 0; parts != nullptr && i < entries.count; ++i) {
    const float* a = entries.data[i].area;
    parts->push_back({a[0], a[1], a[0] + a[2], a[1] + a[3]});
  }
  SLWManualCompoundRequest request;
  request.entries = &entries;
  request.preset = &preset;
  request.method.tCorrGeom = 5;
  // Each display's record a member of the compound, as the session hands the method over.
  request.method.fExtCalib = lw::kExtCalibCompoundMember;
  request.compoundID = compoundID;
  int error = 0;
  if (StoreManualCompound(idle, store, waitMs, request, &error) != 1) return 0;
  {
    // The store's watchers hear of the new records as a session's final release tells them
    // (an agent other than the store's owner, whose own writes its mailbox worker ignores).
    CLWAgent* writer = runtime->deviceAgentRegistry.FindByName("IA_OS_INFO", waitMs, nullptr);
    if (writer == nullptr) return 0;
    SLWDataSetHold hold(store, true, writer, waitMs);
    if (!hold.IsHeld()) return 0;
    hold.SetNotifyOnRelease(true);
  }
  // The root scheduler gives the stored compound its display data set, through which the
  // correction draws it, once it heard of the store's change.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    CalibCompoundArray compounds;
    {
      SLWDataSetHold hold(store, false, idle, waitMs);
      if (!hold.IsHeld() || store->ReadLocked(idle, kChannelCalibCompounds, &compounds) != 1) {
        return 0;
      }
    }
    for (int32_t i = 0; i < compounds.count; ++i) {
      const lw::SLWCalibCompound& c = compounds.data[i];
      if ((c.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0 &&
          c.compoundID == compoundID && c.uidCompoundDS >= 0) {
        return 1;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

}  // namespace LWRunTimeEnvironement::presenter_rig

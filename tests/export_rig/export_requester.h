#pragma once
// An agent of the test that asks for exports through LWBehaviourRequest (category 21, code 26)
// and hears their answers. A front end that asks gives no agent id, and the export scheduler
// answers only a requesting agent (AM_EXPORT_DONE): the front end learns only that its request
// was taken. An agent of the test therefore asks in its place, so that a test waits for the
// answer instead of for the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_registry.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/export/task/export_scheduler.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"

namespace LWRunTimeEnvironement::testing_support {

inline constexpr uint32_t kExportSilent = 0x1;
// The stored warp maps are written unchanged (no rendering through the warp grid).
inline constexpr uint32_t kExportNoVirtualCanvas = 0x2;
inline constexpr int32_t kExportFormatLbx = 2;
inline constexpr int32_t kExportTargetDisplay = 0;
inline constexpr int32_t kExportTargetDisplayCompound = 3;
inline constexpr int32_t kExportRequesterType = 21;

// The requester, registered and active; null (with a failure of the test) otherwise.
inline std::unique_ptr<TestAgent> StartExportRequester(lw::SLWCoreRuntime* runtime,
                                                       const std::string& name, uint32_t wait) {
  auto requester = std::make_unique<TestAgent>(kRoleScheduler, kExportRequesterType);
  CLWAgentCreateParam param;
  int error = 0;
  lw::SLWCompletion completion;
  if (!PrepareParam(&param, runtime, name.c_str(), wait) || requester->Create(&param) != 1 ||
      runtime->agentRegistry.Add(requester.get(), 0, wait, &error) != 1) {
    ADD_FAILURE() << "the requester " << name << " did not start (" << error << ")";
    return nullptr;
  }
  if (completion.Create(nullptr) == 1) {
    completion.timeout = wait;
    if (CLWAgent::PostMessage(requester.get(), AM_ACTIVATE_WAIT,
                              reinterpret_cast<intptr_t>(&completion), nullptr, wait) == 1 &&
        completion.result == 1) {
      return requester;
    }
  }
  ADD_FAILURE() << "the requester " << name << " was not activated";
  runtime->agentRegistry.Remove(requester.get(), wait, &error);
  return nullptr;
}

// An export of one target (kind, id) to path in format, asked for by the requester. The
// request's result: 1 when the scheduler took it.
inline int RequestExport(const TestAgent& requester, int32_t kind, int32_t id,
                         const std::string& path, uint32_t flags, int32_t format, uint32_t wait) {
  SLWUMA_BehaviourRequest request;
  request.category = 21;
  request.code = 26;
  request.extra[0] = static_cast<int32_t>(flags);
  request.extra[1] = format;
  request.extra[2] = kind;
  request.extra[3] = id;
  request.origin = 0;
  request.idRequester = requester.entityId;
  std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
  int err = 0;
  return LWBehaviourRequest(request, &err, 1, wait);
}

// A conversion of the given format (category 21, code 33), asked for by the requester; the
// conversion's task takes the display compounds as its selection. 1 when the scheduler took it.
inline int RequestConversion(const TestAgent& requester, int32_t format, uint32_t flags,
                             uint32_t wait) {
  SLWUMA_BehaviourRequest request;
  request.category = 21;
  request.code = 33;
  request.extra[0] = static_cast<int32_t>(flags);
  request.extra[1] = format;
  request.origin = 0;
  request.idRequester = requester.entityId;
  int err = 0;
  return LWBehaviourRequest(request, &err, 1, wait);
}

// The answers (AM_EXPORT_DONE parameters) the requester has heard.
inline std::vector<intptr_t> ExportAnswers(TestAgent& requester) {
  std::vector<intptr_t> found;
  for (const SeenMessage& m : requester.Seen()) {
    if (m.code == AM_EXPORT_DONE) found.push_back(m.parameter);
  }
  return found;
}

// A w x h map of three floats a pixel with planes planes, its first plane filled with
// value(column, row, channel) and marked as holding data.
inline void FillFloatMap(lw::SLWImage* image, int32_t w, int32_t h, int32_t planes,
                         const std::function<float(int, int, int)>& value) {
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", w, h, lw::LW_PF_FLOAT_RGB, planes, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(image, &desc, 1), 1);
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, 0);
  for (int r = 0; r < h; ++r) {
    auto* row = reinterpret_cast<float*>(plane->rows[r]);
    for (int c = 0; c < w; ++c) {
      for (int k = 0; k < 3; ++k) row[3 * c + k] = value(c, r, k);
    }
  }
  plane->state = 1;
}

// Records into the calibration store, as a load puts them there (written by the IDLE agent).
inline void StoreCalibRecords(lw::SLWCoreRuntime* runtime,
                              const std::vector<std::unique_ptr<lw::SLWCalibData>>& records,
                              uint32_t wait) {
  CLWDataSet* store = nullptr;
  runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, wait, nullptr);
  CLWAgent* idle = runtime->agentRegistry.FindByName("IDLE", wait, nullptr);
  ASSERT_NE(store, nullptr);
  ASSERT_NE(idle, nullptr);
  SLWDataSetHold hold;
  ASSERT_EQ(hold.Lock(store, true, idle, wait), 1);
  for (const auto& record : records) {
    EXPECT_GE(store->WriteLocked(idle, kChannelCalibEntry, record.get()), 0);
  }
  hold.Unlock(true);
}

inline std::vector<uint8_t> FileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace LWRunTimeEnvironement::testing_support

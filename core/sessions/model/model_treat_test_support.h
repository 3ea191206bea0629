#pragma once
// The 3D-model treating session on real threads: a recording IDLE whose set load (watched on
// "APP") puts the set's records into the real calibration store, and the real display pose files
// beside the set. The tests register the computation they run (a stand-in or the real step).
// Include after GoogleTest.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/frontend_data_sets.h"
#include "core/agents/data_sets/request_hand_over.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/display_pose_files.h"
#include "core/runtime/records/pose_record.h"
#include "core/sessions/frame/calib_session_test_support.h"
#include "core/sessions/frame/session_test_support.h"
#include "core/sessions/model/model_treat_session.h"

namespace LWRunTimeEnvironement::session_testing {

inline constexpr lwos::SYSTEMTIME kCreated = {2026, 3, 0, 14, 9, 30, 15, 250};
inline constexpr lwos::SYSTEMTIME kOlder = {2025, 1, 0, 2, 8, 0, 0, 0};
inline constexpr int32_t kCompoundId = 5;
inline constexpr int32_t AM_SET_LOADED = 92;
inline constexpr int32_t AM_MODEL_CHANGED = 94;

class ModelTreatFixture : public CalibSessionTest {
 protected:
  void SetUp() override {
    CalibSessionTest::SetUp();
    if (HasFatalFailure()) return;
    int error = 0;
    FillResources(2, 0);
    char pattern[] = "/tmp/model_treat_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    setPath = folder + "/wall.lws";
    std::filesystem::create_directories(folder + "/wall");
    app = AddShared<CLWDS_AppFrontend>(kDataSetNameAppFrontend, CLWDSP_AppFrontend{});
    auto made = MakeAgent(&runtime, "SET_LOADER", kRoleProcessAgent, 22);
    loader = made.get();
    loader->handler = [this](int*, int32_t* result, int32_t code, intptr_t parameter) {
      *result = 1;
      if (code == AM_DATASET_CHANGED) OnRequest(reinterpret_cast<CLWInterOb*>(parameter));
      return 1;
    };
    ASSERT_EQ(runtime.agentRegistry.Add(made.release(), 0, kWait, &error), 1) << error;
    Activate(loader);
    SLWNotifyParam notify;
    notify.fMask = kChangeMaskExclusiveWrites;
    ASSERT_EQ(loader->links.Connect(&error, app, &notify, kLinkPlain), 1) << error;
    auto* link = static_cast<CLWInterOb*>(loader->links.links.tail);
    ASSERT_EQ(link->Start(&error), 1) << error;
    ASSERT_EQ(link->Activate(), 1);
    char name[72] = {};
    runtime.frontend.GetNetworkInterfaceName(name, sizeof name, nullptr, kWait);
    coreName = name[0] != '\0' ? name : "local";
  }
  void TearDown() override {
    RemoveSession();
    if (loader != nullptr) {
      int error = 0;
      runtime.agentRegistry.Remove(loader, kWait, &error);
      CLWAgent::Destroy(loader);
      loader = nullptr;
    }
    UnregisterAgentClass("CLWPA_3DModelComputation");
    CalibSessionTest::TearDown();
    std::filesystem::remove_all(folder);
  }

  // IDLE's set load: the set's records go into the store, then the session hears of it.
  void OnRequest(CLWInterOb* link) {
    SLWUMA_BehaviourRequest request;
    const bool taken = link->Read(kChannelBehaviourRequest, &request) == 1;
    link->Unlock();
    if (taken && request.category == 28 && request.pCompletion != nullptr) {
      // The relay to agents: the ids are the caller's while it waits.
      std::vector<int32_t> ids;
      if (const auto* listed = static_cast<const AgentIdArray*>(request.pWidePath)) {
        ids.assign(listed->data, listed->data + listed->count);
      }
      {
        std::lock_guard<std::mutex> lock(requestsMutex);
        relayed.push_back({request.code, request.extra[0], ids});
      }
      AnswerBehaviourRequest(&request, 1);
      return;
    }
    if (!taken || request.category != 23) return;
    {
      std::lock_guard<std::mutex> lock(requestsMutex);
      requests.push_back(request);
    }
    if (onLoad) {
      onLoad();
    } else {
      StoreSet(kCreated, setDisplays);
    }
    CLWAgent::PostMessage(session, AM_SET_LOADED, loadResult, nullptr, kWait);
  }
  // A display compound of the displays, each display's own record beside it.
  void StoreSet(const lwos::SYSTEMTIME& created, const std::vector<int32_t>& displays,
                int32_t id = kCompoundId, int32_t superId = -1) {
    if (displays.empty()) return;
    SLWDataSetHold hold(compounds, true, loader, kWait);
    auto* compound = new lw::SLWCalibData();
    compound->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound;
    compound->compoundID = id;
    compound->superCompoundID = superId;
    compound->tmCreated = created;
    for (int32_t d : displays) {
      auto* single = new lw::SLWCalibData();
      single->PrjInfo.resID = d;
      const std::u16string uid = DisplayName(d);
      uid.copy(single->PrjInfo.uidStr, 259);
      single->tmCreated = created;
      compounds->calibs.PushBack(single);
      auto* node = new lw::SLWCalibDisplayNode();
      node->srcPrjInfo.resID = d;
      compound->ScatterCalib.PushBack(node);
    }
    compounds->calibs.PushBack(compound);
    hold.Unlock(true);
  }
  static std::u16string DisplayName(int32_t d) {
    return u"DISPLAY" + std::u16string(1, static_cast<char16_t>(u'0' + d));
  }
  // The display pose file the calibration wrote for display d.
  // pose, when given, is the display's pose (else a default pose of the display's size).
  std::string WritePoseFile(int32_t d, const lwos::SYSTEMTIME& created = kCreated,
                            const lw::SLWPoseRecord* given = nullptr) {
    std::string r(lw::kDisplayPoseSize, '\0');
    const int32_t size = lw::kDisplayPoseSize;
    std::memcpy(r.data(), &size, 4);
    std::memcpy(r.data() + lw::kPoseFileCreatedAt, &created, sizeof created);
    std::memcpy(r.data() + lw::kPoseFileCoreNameAt, coreName.data(), coreName.size());
    const std::u16string name = DisplayName(d);
    std::memcpy(r.data() + lw::kPoseFileDisplayNameAt, name.data(), name.size() * 2);
    lw::SLWPoseRecord pose;
    lw::SLWPoseRecord::InitDefault(&pose, kDisplayWidth, kDisplayHeight);
    if (given != nullptr) pose = *given;
    std::memcpy(r.data() + 1544, &pose, sizeof pose);
    // The calibration's mask factors, which a treatment without masks sets back to 1.
    const float factors[4] = {0.5f, 0.25f, 0.75f, 0.125f};
    std::memcpy(r.data() + 2888, factors, sizeof factors);
    const std::string path = folder + "/wall/DisplayPose" + std::to_string(d + 1) + ".dpp";
    std::ofstream(path, std::ios::binary) << r;
    return path;
  }
  // space, when given, names the content space whose model is treated.
  void Start(int32_t flags, const char* path, const char* space = nullptr) {
    CLWSAP_3DModelTreating param;
    param.fRunFlags = flags;
    // The session is known before its thread starts: the stand-in IDLE answers it from its own.
    const auto* started = StartSessionAgent<CLWSA_3DModelTreating>(
        &param,
        [this, path, space](CLWSA_3DModelTreating* made) {
          session = made;
          std::snprintf(made->treatParam.firstPath, sizeof made->treatParam.firstPath, "%s", path);
          if (space != nullptr) {
            std::snprintf(made->treatParam.secondPath, sizeof made->treatParam.secondPath, "%s",
                          space);
          }
        },
        "SA_3DMODELTREATING");
    ASSERT_NE(started, nullptr);
  }
  std::string Where() {
    const auto shown = ReadOwn<SLWCommandPair>(kChannelCommandCode);
    return "step " + std::to_string(session->LoadStep()) + " exit " +
           std::to_string(session->exitCode) + " message " + std::to_string(shown.code);
  }
  // The session is back in the model selection with the computation gone (bounded: a broken
  // session never gets there).
  bool WaitForModelSelection() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (session->LoadStep() != 13 || gLiveSteps.load() != 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // The session shows its message dialog with this code.
  void ExpectMessage(int32_t code) {
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, ++messages, kInteractionMessage))
        << Where();
    EXPECT_EQ(ReadOwn<SLWCommandPair>(kChannelCommandCode).code, code) << Where();
  }

  std::string folder, setPath, coreName;
  std::vector<int32_t> setDisplays{0, 1};
  int32_t loadResult = 1;
  size_t messages = 0;           // message dialogs shown so far
  std::function<void()> onLoad;  // what the load stores (unset: a display compound)
  CLWDS_AppFrontend* app = nullptr;
  testing_support::TestAgent* loader = nullptr;
  std::mutex requestsMutex;
  std::vector<SLWUMA_BehaviourRequest> requests;
  struct Relayed {
    int32_t code;
    int32_t message;
    std::vector<int32_t> ids;
  };
  std::vector<Relayed> relayed;  // category 28: code, message and the agents
  CLWSA_3DModelTreating* session = nullptr;
};

}  // namespace LWRunTimeEnvironement::session_testing

// The correction preview's requests through the network controller to a started core (over
// loopback): the session's selection of the super compound's entry and its release reach the
// agent that shows it there, and the core's super compound takes what the preview changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/process_kinds.h"
#include "core/agents/scheduler_params.h"
#include "core/api/requests/display_compounds.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/remote_core.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/network/link/nci_correction_items.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_step_agents.h"

namespace LWRunTimeEnvironement {
namespace {

using controller_test::ControllerCore;
using testing_support::TestAgent;
constexpr uint32_t kWaitMs = controller_test::kControllerWaitMs;
constexpr const char* kCore = "127.0.0.1";
constexpr int32_t kDisplay = 20;
constexpr int32_t kCompound = 6;
constexpr int32_t kSuper = 40;
constexpr int32_t kPresenterKind = kProcessKindNetPresenter;

// A network calibration session of this core's own that stops where the cores' display lists
// would be read (74, 77: the test is the core's list) and at the progress window after the
// preview (81).
class PreviewSession : public CLWSA_NetCalib {
 protected:
  int RunStepAction(int32_t step, int* error) override {
    if (step == 74 || step == 77 || step == kOutputAgainStep) return 0;
    return CLWSA_NetCalib::RunStepAction(step, error);
  }

 public:
  using CLWSA_NetCalib::RunFrom;
};

// The messages (37) the agent that shows the core's calibrations took, each its payload.
struct Shown {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> messages;
};

class PreviewThroughController : public ControllerCore {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerCore::SetUp());
    ASSERT_EQ(Error(&user, kNetCtrlConnect, kCore), 0);
    lwos::GetLocalTime(&created_);
    ASSERT_NO_FATAL_FAILURE(StoreSuperCompoundOver(kDisplay, kCompound, kSuper, lw::LW_PF_FLOAT_RGB, &created_));
    ASSERT_NO_FATAL_FAILURE(StartShowingAgent());
    session_ = new PreviewSession();
    CLWSAP_NetCalib param;
    param.fRunFlags = kRunFrontend | kRunInteractive;
    ASSERT_TRUE(testing_support::PrepareParam(&param, runtime, "SA_NETCALIB_PREVIEW", kWaitMs));
    ASSERT_EQ(session_->Create(&param), 1) << param.error;
    ASSERT_EQ(session_->Start(nullptr), 1);
    session_->netState.fRunFlags |= kRunInteractive;
    session_->superCompound.MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
    session_->superCompound.tmCreated = created_;
    // The core as its display list told it: its entry of the run's super compound, shown by
    // the agent there.
    SLWNetCalibCoreNode& node = session_->remoteCores.emplace_back();
    node.name = kCore;
    node.bConnected = 1;
    node.idPresenter = presenterId_;
    node.bListAnswered = 1;
    lw::SLWRemoteDisplayEntry entry;
    entry.resID = kSuper;
    entry.tKind = lw::kRemoteEntryCalibration;
    entry.processKind = kPresenterKind;
    entry.iIndex = presenterId_;
    std::snprintf(entry.szName, sizeof entry.szName, "%s", kCore);
    lw::SetRemoteEntryTimeStamp(&entry, created_);
    node.displayList.push_back(entry);
  }
  void TearDown() override {
    if (session_ != nullptr) {
      session_->Halt(kWaitMs);
      CLWAgent::Destroy(session_);
    }
    ControllerCore::TearDown();
  }


  // The agent of the core that shows its calibrations (as its network presenter): it takes each
  // message addressed to it and answers it taken.
  void StartShowingAgent() {
    auto agent = std::make_unique<TestAgent>(kRoleScheduler, 13);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, runtime, "SA_SHOWS_CALIBRATIONS", kWaitMs));
    ASSERT_EQ(agent->Create(&param), 1);
    std::shared_ptr<Shown> shown = shown_;
    agent->handler = [shown](int*, int32_t* result, int32_t code, intptr_t parameter) {
      auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
      if (code == 37 && completion != nullptr && completion->payload != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(completion->payload);
        std::lock_guard<std::mutex> lock(shown->mutex);
        shown->messages.emplace_back(bytes, bytes + completion->payloadSize);
      }
      *result = 1;
      return 1;
    };
    int err = 0;
    ASSERT_EQ(runtime->agentRegistry.Add(agent.get(), 0, kWaitMs, &err), 1) << err;
    presenterId_ = agent->entityId;
    // Active, as a presenter that serves its messages.
    lw::SLWCompletion activated;
    ASSERT_EQ(activated.Create(nullptr), 1);
    activated.timeout = kWaitMs;
    ASSERT_EQ(CLWAgent::PostMessage(agent.get(), AM_ACTIVATE_WAIT,
                                    reinterpret_cast<intptr_t>(&activated), &err, kWaitMs),
              1);
    ASSERT_EQ(activated.result, 1);
    agent.release();  // the registry's from here
  }

  // The session's run from step on, each answer the controller announces handed to it on the
  // test's thread, until it stops at a step the test plays the core's list for (or ends).
  int32_t RunFrom(int32_t step) {
    int err = 0;
    int result = session_->RunFrom(step, &err);
    while (result == 1 && session_->qPending > 0) {
      if (!lw::nettest::AwaitNetQueue(session_, 60)) {
        ADD_FAILURE() << "no answer at step " << session_->LoadStep();
        break;
      }
      int32_t handled = 0;
      result = session_->HandleMessage(&err, &handled, 0, AM_NETQUEUE, 0);
    }
    error_ = err;
    return session_->LoadStep();
  }

  // The display-selection messages the core's agent took: {number, kind, wish} of each entry,
  // after a head addressed to that agent.
  std::vector<std::vector<int32_t>> Selections() {
    std::vector<std::vector<int32_t>> taken;
    std::lock_guard<std::mutex> lock(shown_->mutex);
    for (const std::vector<uint8_t>& message : shown_->messages) {
      int32_t head[4] = {};
      if (message.size() < sizeof head) continue;
      std::memcpy(head, message.data(), sizeof head);
      EXPECT_EQ(head[0], kPresenterKind);
      EXPECT_EQ(head[1], presenterId_);
      EXPECT_EQ(message.size(), sizeof head + static_cast<size_t>(head[2]) * 100u);
      for (size_t at = sizeof head; at + 100 <= message.size(); at += 100) {
        int32_t words[3] = {};
        int32_t wish = 0;
        std::memcpy(words, message.data() + at, sizeof words);
        std::memcpy(&wish, message.data() + at + 96, sizeof wish);
        taken.push_back({words[0], words[2], wish});
      }
    }
    return taken;
  }

  // The display-correction record as the preview leaves it: filled from the super compound,
  // the colour factors changed by the user.
  void ChangeInThePreview() {
    SLWDataSetHold hold(session_->pOwnDs, true, &user.agent, kWaitMs);
    ASSERT_TRUE(hold.IsHeld());
    lw::SLWDisplayCorrection* record = nullptr;
    ASSERT_EQ(session_->pOwnDs->ReadLocked(&user.agent, kChannelDisplayCorrectionAddress, &record),
              1);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(FillCorrectionPreview(session_->superCompound, session_->remoteCores, record), 1);
    record->iWord0 |= lw::kCorrectionPartColour;
    record->renderParam.colorFactors.red = 0.75f;
  }

  lwos::SYSTEMTIME created_{};
  int32_t presenterId_ = -1;
  std::shared_ptr<Shown> shown_ = std::make_shared<Shown>();
  PreviewSession* session_ = nullptr;
  int error_ = 0;
};

// The run's preview on a started core: the core's agent is asked to select the super compound's
// entry (72), and once it shows it, to let it go again (76); what the user changed in the preview
// is taken by the core's super compound (79) and the run goes on to its progress window (81).
TEST_F(PreviewThroughController, TheSelectionsReachTheCoreAndItsSuperCompoundTakesThePreview) {
  constexpr int32_t kSelected = 74, kDeselected = 77;
  EXPECT_EQ(RunFrom(72), kSelected) << error_;
  EXPECT_EQ(Selections(), (std::vector<std::vector<int32_t>>{{kSuper, 4, 1}}));
  ASSERT_EQ(session_->remoteCores[0].selected.size(), 1u) << "the entry the preview shows";
  // The core lists it selected: the run shows the preview and lets it go again.
  session_->remoteCores[0].displayList[0].bSelected = 1;
  ASSERT_NO_FATAL_FAILURE(ChangeInThePreview());
  EXPECT_EQ(RunFrom(76), kDeselected) << error_;
  // The release is not answered: the core's agent took it once a later request was served.
  EXPECT_EQ(Error(&user, kNetCtrlListExchangeFiles, kCore), 0);
  EXPECT_EQ(Selections(), (std::vector<std::vector<int32_t>>{{kSuper, 4, 1}, {kSuper, 4, 0}}));
  session_->remoteCores[0].displayList[0].bSelected = 0;
  EXPECT_EQ(RunFrom(78), CLWSA_NetCalib::kOutputAgainStep) << error_;
  EXPECT_EQ(session_->endState, -1);
  LookAtRecord([](const lw::SLWCalibData& r) {
                 return (r.MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0;
               },
               "the super compound",
               [](const lw::SLWCalibData& r) {
                 EXPECT_FLOAT_EQ(r.colorAdjustment.red, 0.75f) << "the preview's colour";
                 EXPECT_EQ(r.VCDef.points.count, 9) << "its grid, not changed in the preview";
               });
}

}  // namespace
}  // namespace LWRunTimeEnvironement

// The interaction hand-shake on real agent threads: the owner installs the members and a
// description that asks to be told of changes; a front-end agent reads a member, writes it back
// changed, answers "next" and sets the reply word, each in its own hold of the data set; the
// owner, woken by message 54, collects the pending bits and reads the answer. The owner's own
// writes and the reply word never wake it; with the flag clear nothing does.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::SLWUMA_GUICtrlData;
using testing_support::PrepareParam;
using testing_support::StartActivatedThread;
using testing_support::TestAgent;
using testing_support::TestRegistry;

constexpr uint32_t kGenerous = 10000;        // ms; only reached when something is broken
constexpr int32_t kOpenInteraction = 150;    // to the owner: open the interaction
constexpr int32_t kAnswerInteraction = 151;  // to the front end: work on it and answer
constexpr int32_t kMemberType = 7;
constexpr int32_t kNext = 2;

class HandshakeRig {
 public:
  lw::SLWCoreRuntime runtime;
  TestRegistry registry;
  CLWDS_GUIData gui;  // outlives the agents
  std::unique_ptr<TestAgent> owner = std::make_unique<TestAgent>(kRoleScheduler, 14);
  std::unique_ptr<TestAgent> frontend = std::make_unique<TestAgent>(kRoleProcessAgent, 30);
  int32_t notifyOwner = 1;

  // Owner thread only, until `done`.
  uint32_t collected = 0;
  int32_t changedMessages = 0;
  int32_t answer = -1;
  int32_t reply = -1;
  std::vector<uint8_t> memberAfter;
  // Front-end thread only.
  std::vector<uint8_t> memberSeen;

  std::mutex mutex;
  std::condition_variable changed;
  bool opened = false;
  bool answered = false;
  std::vector<std::string> failures;

  void Fail(const std::string& what) {
    std::lock_guard<std::mutex> guard(mutex);
    failures.push_back(what);
  }
  void Mark(bool* flag) {
    {
      std::lock_guard<std::mutex> guard(mutex);
      *flag = true;
    }
    changed.notify_all();
  }
  bool WaitFor(bool* flag) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(kGenerous), [&] { return *flag; });
  }

  void Build() {
    CLWAgentCreateParam ownerParam;
    ASSERT_TRUE(PrepareParam(&ownerParam, &runtime, "SA_GUIRELAY", kGenerous));
    ASSERT_EQ(owner->Create(&ownerParam), 1) << "error " << ownerParam.error;
    int error = 0;
    ASSERT_EQ(owner->Start(&error), 1) << "error " << error;
    CLWAgentCreateParam frontendParam;
    ASSERT_TRUE(PrepareParam(&frontendParam, &runtime, "FRONTEND", kGenerous));
    ASSERT_EQ(frontend->Create(&frontendParam), 1) << "error " << frontendParam.error;
    ASSERT_EQ(frontend->Start(&error), 1) << "error " << error;

    CLWDSP_GUIData param;
    ASSERT_EQ(CLWAgent::InitDataSetParam("SA_GUIRELAY", &param, owner.get()), 1);
    param.tInteraction = 2;
    ASSERT_EQ(gui.Create(&param), 1) << "error " << param.error;
    ASSERT_EQ(gui.Start(&error), 1);

    owner->handler = [this](int*, int32_t*, int32_t code, intptr_t parameter) {
      if (code == kOpenInteraction) Open();
      if (code == AM_GUIDATA_CHANGED) Collect(parameter);
      return 1;
    };
    frontend->handler = [this](int*, int32_t*, int32_t code, intptr_t) {
      if (code == kAnswerInteraction) Answer();
      return 1;
    };
    for (TestAgent* agent : {owner.get(), frontend.get()}) {
      ASSERT_EQ(StartActivatedThread(agent, kGenerous), 1);
    }
  }

  // Owner: members 0..2 of type 7, member i's work buffer filled with i + 1; a description with
  // the flag; then the owner writes member 0 itself, which must not wake it.
  void Open() {
    GUICtrlDataArray members;
    for (uint8_t i = 0; i < 3; ++i) {
      SLWUMA_GUICtrlData block;
      const std::vector<uint8_t> work(32, static_cast<uint8_t>(i + 1));
      if (lw::CreateGUICtrlInitBuffer(&block, kMemberType, nullptr, 0) != 1 ||
          lw::CreateGUICtrlWorkBuffer(&block, 32, work.data()) != 1 ||
          members.PushBack(block) != 1) {
        Fail("member not built");
      }
    }
    lw::SLWInteractionDesc description;
    description.tInteraction = 2;
    description.iInteraction = gui.entityId;
    description.idAgent = owner->entityId;
    description.qMembers = 3;
    description.bNotifyOwner = notifyOwner;
    if (gui.Lock(true, owner.get(), kGenerous) != 1) {
      Fail("owner did not get the data set");
      return;
    }
    if (gui.WriteLocked(owner.get(), kChannelGuiInstallMembers, &members) != 1) {
      Fail("members not installed");
    }
    if (gui.WriteLocked(owner.get(), kChannelInteractionDesc, &description) != 1) {
      Fail("description not written");
    }
    SLWUMA_GUICtrlData own;
    SLWGuiMemberAccess read{0, &own, 0};
    if (gui.ReadLocked(owner.get(), kChannelGuiMember, &read) != 1) Fail("owner read failed");
    SLWGuiMemberAccess write{0, &own, 0};
    if (gui.WriteLocked(owner.get(), kChannelGuiMember, &write) != 1) Fail("owner write failed");
    lw::FreeGUICtrlData(&own);
    CLWDataSet::UnlockAndNotify(owner.get(), &gui, nullptr, false);
    Mark(&opened);
    if (CLWAgent::PostMessage(frontend.get(), kAnswerInteraction, 0, nullptr, kGenerous) != 1) {
      Fail("front end not asked");
    }
  }

  // Front end: reads member 1 under a shared hold, writes it back changed, answers "next" and
  // sets the reply word, each write in a hold of its own.
  void Answer() {
    SLWUMA_GUICtrlData block;
    if (gui.Lock(false, frontend.get(), kGenerous) != 1) {
      Fail("front end did not get a read hold");
      return;
    }
    int32_t notify = -1;
    SLWGuiMemberAccess read{1, &block, 1};
    if (gui.ReadLocked(frontend.get(), kChannelGuiNotify, &notify) != 1 || notify != 1) {
      Fail("interaction not open for the front end");
    }
    if (gui.ReadLocked(frontend.get(), kChannelGuiMember, &read) != 1) Fail("member not read");
    CLWDataSet::UnlockAndNotify(frontend.get(), &gui, nullptr, false);
    if (block.workBuffer != nullptr) {
      memberSeen.assign(block.workBuffer, block.workBuffer + block.workSize);
      std::memset(block.workBuffer, 0xEE, block.workSize);
    }
    Write(kChannelGuiMember, [&](CLWAgent* self) {
      SLWGuiMemberAccess write{1, &block, 5};
      return gui.WriteLocked(self, kChannelGuiMember, &write);
    });
    // A block of another type: refused, nothing marked.
    SLWUMA_GUICtrlData wrong;
    lw::CreateGUICtrlInitBuffer(&wrong, kMemberType + 1, nullptr, 0);
    Write(kChannelGuiMember, [&](CLWAgent* self) {
      SLWGuiMemberAccess write{2, &wrong, 9};
      return gui.WriteLocked(self, kChannelGuiMember, &write) == 0 ? 1 : -5;
    });
    Write(kChannelGuiNotify,
          [&](CLWAgent* self) { return gui.WriteLocked(self, kChannelGuiNotify, &kNext); });
    Write(kChannelGuiReply, [&](CLWAgent* self) {
      const int32_t one = 1;
      return gui.WriteLocked(self, kChannelGuiReply, &one);
    });
    // Closed now: a further member write is refused.
    Write(kChannelGuiMember, [&](CLWAgent* self) {
      SLWGuiMemberAccess write{1, &block, 5};
      return gui.WriteLocked(self, kChannelGuiMember, &write) == 0 ? 1 : -5;
    });
    lw::FreeGUICtrlData(&block);
    lw::FreeGUICtrlData(&wrong);
    Mark(&answered);
  }

  template <typename F>
  void Write(LWDataSetChannel channel, F&& write) {
    if (gui.Lock(true, frontend.get(), kGenerous) != 1) {
      Fail("front end did not get the data set for " + std::to_string(channel));
      return;
    }
    const int written = write(frontend.get());
    if (written != 1)
      Fail("channel " + std::to_string(channel) + " gave " + std::to_string(written));
    CLWDataSet::UnlockAndNotify(frontend.get(), &gui, nullptr, false);
  }

  // Owner, on message 54: collect what changed and the answer so far.
  void Collect(intptr_t parameter) {
    ++changedMessages;
    if (parameter != gui.entityId) Fail("message 54 names another data set");
    if (gui.Lock(false, owner.get(), kGenerous) != 1) {
      Fail("owner did not get a read hold");
      return;
    }
    uint32_t pending = 0;
    if (gui.ReadLocked(owner.get(), kChannelGuiPending, &pending) != 1) Fail("pending unread");
    collected |= pending;
    gui.ReadLocked(owner.get(), kChannelGuiNotify, &answer);
    gui.ReadLocked(owner.get(), kChannelGuiReply, &reply);
    SLWUMA_GUICtrlData* member = nullptr;
    SLWGuiMemberAddress address{1, &member};
    if (gui.ReadLocked(owner.get(), kChannelGuiMemberAddress, &address) == 1 && member != nullptr &&
        member->workBuffer != nullptr) {
      memberAfter.assign(member->workBuffer, member->workBuffer + member->workSize);
    }
    CLWDataSet::UnlockAndNotify(owner.get(), &gui, nullptr, false);
  }

  // Waits until the owner has handled everything queued so far: a synchronous message goes
  // behind whatever the front end's changes posted.
  void SettleOwner() {
    lw::SLWCompletion completion;
    ASSERT_EQ(completion.Create(nullptr), 1);
    completion.timeout = kGenerous;
    ASSERT_EQ(CLWAgent::PostMessage(owner.get(), AM_ACTIVATE_WAIT,
                                    reinterpret_cast<intptr_t>(&completion), nullptr, kGenerous),
              1);
  }

  void StopAll() {
    for (TestAgent* agent : {frontend.get(), owner.get()}) {
      int error = -1;
      EXPECT_EQ(CLWAgent::Stop(agent, kGenerous, &error), 1);
    }
    EXPECT_EQ(gui.Halt(kGenerous), 1);
  }

  void Run() {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_EQ(CLWAgent::PostMessage(owner.get(), kOpenInteraction, 0, nullptr, kGenerous), 1);
    ASSERT_TRUE(WaitFor(&opened)) << "the owner never opened the interaction";
    ASSERT_TRUE(WaitFor(&answered)) << "the front end never answered";
    ASSERT_NO_FATAL_FAILURE(SettleOwner());
    StopAll();
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
  }
};

TEST(GuiHandshake, FrontEndChangesReachTheOwnerThroughMessage54AndThePendingWord) {
  HandshakeRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Run());
  EXPECT_EQ(rig.memberSeen, std::vector<uint8_t>(32, 2));
  // Member 1 and the notify word changed; the owner's own write and the reply word did not
  // count. Two changes post twice; the second is dropped when the first is still queued.
  EXPECT_EQ(rig.collected, (1u << 1) | kGuiNotifyChanged);
  EXPECT_GE(rig.changedMessages, 1);
  EXPECT_LE(rig.changedMessages, 2);
  EXPECT_EQ(rig.answer, kNext);
  EXPECT_EQ(rig.memberAfter, std::vector<uint8_t>(32, 0xEE));
  // The reply word was set after the answer reset it; message 54 may have come before it.
  EXPECT_EQ(rig.gui.iReply, 1);
  // The owner's access through the address channel took member 1's bit and its read of the
  // answer the notify bit.
  EXPECT_EQ(rig.gui.fStatus.load(), 0u);
}

TEST(GuiHandshake, WithoutTheOwnerNotifyFlagTheOwnerIsNeverWoken) {
  HandshakeRig rig;
  rig.notifyOwner = 0;
  ASSERT_NO_FATAL_FAILURE(rig.Run());
  EXPECT_EQ(rig.changedMessages, 0);
  EXPECT_EQ(rig.memberSeen, std::vector<uint8_t>(32, 2));
  // The changes are still marked for the owner to collect.
  EXPECT_EQ(rig.gui.fPending.load(), (1u << 1) | kGuiNotifyChanged);
  EXPECT_EQ(rig.gui.iNotify, kNext);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

// The network calibration's interactive stages on real threads through their creator, with the
// real GUI relay and the real request queue NETWORK_CONFIG (the test takes what the step hands to
// the network controller): what each role copies, shows, forwards to the remote cores while the
// dialog is open and writes back; and the messages to the cores on their own.
#include "core/steps/devices/remote_core_sel_step.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/api/frontend_messages.h"
#include "core/formats/extern_param_xml.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/correction_changes_test_support.h"
#include "core/steps/frame/step_test_support.h"
#include "core/steps/helper/calib_helper_step.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

// One 100-byte display-selection entry {word, word, word A, index, core name}.
std::vector<uint8_t> DisplayEntry(int32_t wordA, int32_t index, const char* core, int32_t tag) {
  std::vector<uint8_t> entry(100, 0);
  // The tag lands in the entry's first word, so a test can tell from a message's bytes which
  // entries it carries. The second word stays 0; word A sits at byte 8 and the index at byte 12.
  const int32_t words[4] = {tag, 0, wordA, index};
  std::memcpy(entry.data(), words, sizeof words);
  // At most 71 of the name field's 72 characters are written, so the zero fill always leaves a
  // terminator. A test that needs an unterminated name has to overwrite bytes 16 to 87 itself.
  std::strncpy(reinterpret_cast<char*>(entry.data() + 16), core, 71);
  return entry;
}

// Returns void because the ASSERT macros need that. A failed one leaves this helper but not the
// calling test, which then goes on with a half-built block.
void FillDisplaySelection(lw::SLWUMA_GUICtrlData* block,
                          const std::vector<std::vector<uint8_t>>& entries) {
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(block, 33, nullptr, 0), 1);
  ASSERT_GE(block->initSize, 12u);
  const auto count = static_cast<int32_t>(entries.size());
  // The entry count is init word 2, at byte 8, which is why at least 12 init bytes are required
  // above.
  std::memcpy(block->initBuffer + 8, &count, 4);
  std::vector<uint8_t> work;
  // The entries are laid end to end without padding, so entry n starts at byte n * 100 of the work
  // buffer.
  for (const auto& e : entries) work.insert(work.end(), e.begin(), e.end());
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(work.size()), work.data()), 1);
}

// Reads through memcpy, so the offset needs no alignment. There is no bounds check: the caller has
// to know that offset + 4 bytes exist, which is why several tests assert the payload size first.
int32_t Word(const std::vector<uint8_t>& bytes, size_t offset) {
  int32_t word = 0;
  std::memcpy(&word, bytes.data() + offset, 4);
  return word;
}

TEST(RemoteDisplaySelection, EntriesOfOneCoreAndIndexGoInOneMessage) {
  lw::SLWUMA_GUICtrlData block;
  // The last argument numbers the entries 1 to 6. Entries 1 and 3 share core PC-A and index 0 and
  // merge; 2 stands alone for PC-B; 4 falls out for its index -1, 5 for its empty name; 6 has the
  // same core as 1 but index 2, so it gets its own message. That makes three.
  FillDisplaySelection(&block, {DisplayEntry(7, 0, "PC-A", 1), DisplayEntry(8, 1, "PC-B", 2),
                                DisplayEntry(7, 0, "PC-A", 3), DisplayEntry(7, -1, "PC-A", 4),
                                DisplayEntry(7, 0, "", 5), DisplayEntry(7, 2, "PC-A", 6)});
  const auto messages = BuildDisplaySelectionMessages(block);
  // A fatal check, since the lines below index messages 0 to 2.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].core, "PC-A");
  ASSERT_EQ(messages[0].payload.size(), 16u + 200u) << "entries 1 and 3 together";
  EXPECT_EQ(Word(messages[0].payload, 0), 7);
  EXPECT_EQ(Word(messages[0].payload, 4), 0);
  EXPECT_EQ(Word(messages[0].payload, 8), 2);
  EXPECT_EQ(Word(messages[0].payload, 12), 0);
  EXPECT_EQ(Word(messages[0].payload, 16), 1);
  // Byte 116 is the 16-byte header plus one 100-byte entry, so this is the tag of the second entry
  // in the message. Finding 3 there shows that block order is kept although entry 2 for another
  // core stood in between.
  EXPECT_EQ(Word(messages[0].payload, 116), 3);
  EXPECT_EQ(messages[1].core, "PC-B");
  EXPECT_EQ(Word(messages[1].payload, 8), 1);
  EXPECT_EQ(messages[2].core, "PC-A");
  EXPECT_EQ(Word(messages[2].payload, 4), 2);
  EXPECT_EQ(Word(messages[2].payload, 16), 6);
  block.Free();
  // A name that fills its whole field has lost its end: nothing goes to a core cut off.
  std::string full(72, 'P');
  std::vector<uint8_t> unterminated = DisplayEntry(1, 0, "", 1);
  // Fills bytes 16 to 87 completely, leaving no zero inside the name field; the bytes after it are
  // still zero, so a plain string read would run past the field and find an end there.
  std::memcpy(unterminated.data() + 16, full.data(), 72);
  FillDisplaySelection(&block, {unterminated});
  EXPECT_TRUE(BuildDisplaySelectionMessages(block).empty());
  block.Free();
  // More entries announced than the buffer holds: only those it holds.
  FillDisplaySelection(&block, {DisplayEntry(1, 0, "PC-A", 1)});
  const int32_t tooMany = 5;
  // Replaces the true count of 1 by 5. That announces 500 bytes of entries where the work buffer
  // holds 100, so the builder has to limit itself by the buffer's size and not by the count alone.
  std::memcpy(block.initBuffer + 8, &tooMany, 4);
  EXPECT_EQ(BuildDisplaySelectionMessages(block).size(), 1u);
  block.Free();
}

// Each row is one block and the expected verdict. The rows around 272 fix the size rule: 271 bytes
// are refused, 272 are sent whole, and 400 are sent cut to the first 272. The release code needs a
// core name but no work buffer.
TEST(RemoteCoreRequest, OnlyAFilledCompoundRequestOrAReleaseIsSent) {
  const struct {
    const char* what;
    int32_t code;
    const char* core;
    uint32_t work;
    const char* text;
    bool sent;
    size_t payload;
  } cases[] = {{"compound", 10, "PC-A", 272, "set.lws", true, 272},
               {"compound, longer buffer", 10, "PC-A", 400, "set.lws", true, 272},
               {"compound, short buffer", 10, "PC-A", 271, "set.lws", false, 0},
               {"compound, empty text", 10, "PC-A", 272, "", false, 0},
               {"release", 15, "PC-A", 0, "", true, 0},
               {"other code", 11, "PC-A", 272, "set.lws", false, 0},
               {"no core", 15, "", 0, "", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> init(88, 0);
    // The code takes bytes 0 to 3 and the core's name starts at byte 4; the rest of the 88 bytes
    // stays zero and ends the name.
    std::memcpy(init.data(), &c.code, 4);
    std::strncpy(reinterpret_cast<char*>(init.data() + 4), c.core, 71);
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 28, init.data(), 88), 1);
    // Rows with size 0 leave the block without a work buffer at all, which is the state a release
    // request arrives in.
    if (c.work > 0) {
      std::vector<uint8_t> work(c.work, 0);
      // strncpy pads with zeros up to its limit, so 259 bytes are written however short the text
      // is. A new row with a work buffer must therefore be at least that large; the smallest here
      // is 271.
      std::strncpy(reinterpret_cast<char*>(work.data()), c.text, 259);
      ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, c.work, work.data()), 1);
    }
    SLWRemoteCoreMessage message;
    int32_t code = 0;
    EXPECT_EQ(BuildCoreRequest(block, &message, &code), c.sent);
    // For a refused block just the return value counts; the message and the code are not looked
    // at.
    if (c.sent) {
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(message.core, c.core);
      EXPECT_EQ(message.payload.size(), c.payload);
    }
    block.Free();
  }
}

// The list holds the entry from here on and FreeMaskLayerList ends its life. The returned pointer
// lets a test look at the change and state bits after the entry has been sent.
lw::SLWCorrectionEntry* AddEntry(lw::SLWMaskLayerList* list, const char* core, int32_t id,
                                 uint32_t changed) {
  auto* entry = new lw::SLWCorrectionEntry;
  std::strncpy(entry->coreName, core, sizeof entry->coreName - 1);
  entry->displayId = id;
  entry->changeBits = changed;
  list->PushBack(entry);
  return entry;
}

void AddCore(lw::SLWRemoteCoreDisplaysList* cores, const char* name, int32_t wordA,
             int32_t wordB) {
  auto* core = new lw::SLWRemoteCoreDisplays;
  std::strncpy(core->coreName, name, sizeof core->coreName - 1);
  // These two words are what the message header and its records carry for the core: with 39 and 4,
  // header words A and B as well as the record's tCode and iDisplay come out as 39 and 4.
  core->kind = wordA;
  core->stateWords[0] = wordB;
  cores->PushBack(core);
}

TEST(RemoteCorrections, PendingEntriesGoToTheirCoresAndOthersWait) {
  lw::SLWMaskLayerList list;
  lw::SLWCorrectionEntry* a1 = AddEntry(&list, "PC-A", 11, lw::kLayerChangedColor);
  lw::SLWCorrectionEntry* unknown = AddEntry(&list, "PC-X", 12, lw::kLayerChangedColor);
  lw::SLWCorrectionEntry* b = AddEntry(&list, "PC-B", 13, lw::kLayerChangedValue);
  // No change bits, so this entry must neither be counted nor sent, although its core is known and
  // other entries of that core are pending.
  lw::SLWCorrectionEntry* quiet = AddEntry(&list, "PC-A", 14, 0);
  lw::SLWCorrectionEntry* a2 = AddEntry(&list, "PC-A", 15, lw::kLayerChangedColor);
  lw::SLWRemoteCoreDisplaysList cores;
  AddCore(&cores, "PC-A", 39, 4);
  AddCore(&cores, "PC-B", 40, 5);
  const auto messages = BuildPendingCorrectionMessages(&list, cores);
  // Two messages from three pending entries with a known core: 11 and 15 share the one for PC-A,
  // 13 goes to PC-B. Entry 12 names PC-X, which is not in the core list, and yields nothing.
  ASSERT_EQ(messages.size(), 2u);
  const auto& toA = messages[0];
  EXPECT_EQ(toA.core, "PC-A");
  EXPECT_EQ(Word(toA.payload, 0), 39);
  EXPECT_EQ(Word(toA.payload, 4), 4);
  EXPECT_EQ(Word(toA.payload, 12), 2) << "the two pending entries of PC-A, not the quiet one";
  const uint64_t transfer = 388;  // a colour change carries the header only
  // The records come first as one run and the transfer forms follow: 16 + 2 * 428 + 2 * 388 = 1648
  // bytes.
  ASSERT_EQ(toA.payload.size(), 16 + 2 * 428 + 2 * transfer);
  lw::SLWNetCorrectionState record;
  std::memcpy(&record, toA.payload.data() + 16, sizeof record);
  EXPECT_EQ(record.tCode, 39);
  EXPECT_EQ(record.iDisplay, 4);
  EXPECT_STREQ(record.szName, "PC-A");
  EXPECT_EQ(record.tCommand, 7);
  EXPECT_EQ(record.iValue2, 11);
  EXPECT_EQ(record.iWord424, static_cast<int32_t>(transfer));
  // The second record starts directly behind the first, at byte 444. Its display id 15 shows that
  // the transfer form of entry 11 does not stand between the two records.
  std::memcpy(&record, toA.payload.data() + 16 + 428, sizeof record);
  EXPECT_EQ(record.iValue2, 15);
  EXPECT_EQ(messages[1].core, "PC-B");
  // Sent entries fold their pending bits into their state; the blend value's never stays.
  EXPECT_EQ(a1->changeBits, 0u);
  EXPECT_EQ(a1->stateBits, lw::kLayerChangedColor);
  EXPECT_EQ(a2->changeBits, 0u);
  EXPECT_EQ(b->changeBits, 0u);
  EXPECT_EQ(b->stateBits, 0u);
  EXPECT_EQ(quiet->stateBits, 0u);
  EXPECT_EQ(unknown->changeBits, lw::kLayerChangedColor) << "its core is not known yet";
  // Once its core is known, the next send takes it.
  AddCore(&cores, "PC-X", 41, 6);
  // PC-A and PC-B get no second message because their entries lost their change bits in the first
  // call. The returned messages and the cleared bits go together: a caller that drops the result
  // has no pending bits left to build it again.
  const auto later = BuildPendingCorrectionMessages(&list, cores);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].core, "PC-X");
  EXPECT_EQ(unknown->changeBits, 0u);
  lw::FreeMaskLayerList(&list);
  while (lw::SLWRemoteCoreDisplays* core = cores.head) {
    // Unlinking moves the list's head on, which is what ends this loop, and it has to happen while
    // the record still exists. The record's arrays are released before the record itself for the
    // same reason.
    cores.Unlink(core);
    lw::SLWRemoteCoreDisplays::FreeArrays(core);
    delete core;
  }
}

// --- the step on the session's data set ---------------------------------------------------------

struct SentRequest {
  int32_t command;
  std::string core;
  // A copy of the bytes, so it stays valid after the queued request has been released and deleted.
  std::vector<uint8_t> payload;
  CLWAgent* requester;
};

// Runs the step as a child of the session agent, with the session's data set from the base fixture
// and two shared ones added here: the resource set and the request queue. Requests to the cores
// stay in that queue until Taken empties it, so a test can compare what was sent with what the
// front end did.
class RemoteCoreSelTest : public step_testing::StepFixture<CLWDS_NetCalib> {
 protected:
  using Base = step_testing::StepFixture<CLWDS_NetCalib>;
  void SetUp() override {
    ASSERT_EQ(RegisterStepClasses(), 1);
    Base::SetUp();
    resources = new testing::TestDataSet;
    AddSharedDataSet(resources, "MANAGE_RESOURCE");
    queue = new CLWDS_NetworkConfig;
    AddSharedDataSet(queue, kDataSetNameNetworkConfig);
  }
  void TearDown() override {
    // The steps run on their own threads and use the data sets, so they have to be stopped before
    // anything below is taken out of the registry or deleted.
    session->processAgents.StopAll(kWait);
    // Requests the test did not take.
    if (queueRegistered) Taken();
    // The shared sets leave the registry before they are deleted, so it never offers a pointer to
    // a dead set.
    RemoveSharedDataSets();
    delete resources;
    delete queue;
    Base::TearDown();
    UnregisterAgentClass("CLWPA_RemoteCoreSel");
  }
  // The members the session lays out before a stage of roles 3 and 4: the display list (role
  // 4, control type 34) or the calibration list (role 3, type 6) and the core's request block.
  void LayMembers(int32_t role) {
    // Roles 2 and 5 also show a control-data member, but their tests write it themselves because
    // its content matters there. Calling this for them changes nothing.
    if (role != 3 && role != 4) return;
    lw::SLWUMA_GUICtrlData list;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&list, role == 4 ? 34 : 6, nullptr, 0), 1);
    lw::SLWUMA_GUICtrlData request;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&request, 28, nullptr, 0), 1);
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    EXPECT_EQ(sessionSet->WriteLocked(session, kChannelNetMemberCtrlData, &list), 1);
    EXPECT_EQ(sessionSet->WriteLocked(session, kChannelNetCtrlData, &request), 1);
    list.Free();
    request.Free();
  }
  CLWAgent* StartRole(int32_t role, int32_t idGui, int32_t mode = 0) {
    // The members have to be in the session's data set before the step is created, because the
    // step copies its part of that set when it starts.
    LayMembers(role);
    return StartStepMadeBy([&](CLWAgent** step, int* error) {
      return session->CreateRemoteCoreSelAgent("PA_REMOTECORESEL_NC", resources->entityId,
                                               sessionSet->entityId, idGui, role, mode, step,
                                               error);
    });
  }
  // The requests the step handed to the network controller so far, taken off the queue.
  std::vector<SentRequest> Taken() {
    std::vector<SentRequest> out;
    // Held exclusively although it reads, because reading this channel takes the request off the
    // queue.
    SLWDataSetHold hold(queue, true, session, kWait);
    lw::SLWNetCtrlRequest* request = nullptr;
    while (queue->ReadLocked(session, kChannelNetRequest, &request) == 1 && request != nullptr) {
      // The payload and the name are copied out before the request is released. After a successful
      // read the request belongs to this function, which must both release its contents and delete
      // it.
      out.push_back({request->command, request->remoteCore,
                     std::vector<uint8_t>(request->payload.data,
                                          request->payload.data + request->payload.count),
                     request->pRequester});
      request->Release();
      delete request;
      // Cleared so that the loop condition can never see the pointer just deleted.
      request = nullptr;
    }
    return out;
  }
  // Waits (bounded) until count requests came.
  std::vector<SentRequest> WaitForRequests(size_t count) {
    // Results are collected across the polls because every call to Taken empties the queue. On a
    // timeout fewer than count come back, and more can come back if several arrive together, so
    // callers check the size themselves.
    std::vector<SentRequest> all;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (all.size() < count && std::chrono::steady_clock::now() < until) {
      for (auto& r : Taken()) all.push_back(std::move(r));
      // The queue's lock is not held during the sleep; the step needs it to hand over its next
      // request.
      if (all.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return all;
  }
  void SetCores(const std::vector<std::string>& names) {
    lw::SLWNetCalibParam param;
    param.block.fValid = 0x2;
    // The room for the cores is made up front because the loop below writes through data[count++],
    // which does not grow the array.
    param.cores.Reserve(static_cast<int32_t>(names.size()), false);
    for (const auto& name : names) {
      lw::SLWNetCalibCore core{};
      std::strncpy(core.szName, name.c_str(), sizeof core.szName - 1);
      param.cores.data[param.cores.count++] = core;
    }
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelNetCalibParam, &param), 1);
  }
  std::vector<std::string> Cores() {
    lw::SLWNetCalibParam param;
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    sessionSet->ReadLocked(session, kChannelNetCalibParam, &param);
    std::vector<std::string> names;
    for (int32_t i = 0; i < param.cores.count; ++i) names.emplace_back(param.cores.data[i].szName);
    return names;
  }
  int32_t ExitOf(CLWAgent* step) { return step->exitCode; }

  testing::TestDataSet* resources = nullptr;
  CLWDS_NetworkConfig* queue = nullptr;
  // Goes false once a test has taken the queue out of the registry. TearDown then no longer reads
  // requests from it but still deletes it, since the fixture keeps ownership.
  bool queueRegistered = true;
};

TEST_F(RemoteCoreSelTest, WithoutAGuiTheParametersAreCopiedAndWrittenBackUnchanged) {
  SetCores({"PC-A", "PC-B"});
  // A GUI id of -1 starts the step without a dialog. It then has to reach its end on its own, as
  // no notification is ever written here.
  CLWAgent* step = StartRole(1, -1);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_EQ(Cores(), (std::vector<std::string>{"PC-A", "PC-B"}));
}

TEST_F(RemoteCoreSelTest, TheCoresTheUserChoseBecomeTheSessionsParameters) {
  SetCores({"PC-A"});
  CLWAgent* step = StartRole(1, GuiId());
  ASSERT_NE(step, nullptr);
  // The number identifies the stage's dialog: 28 plus the role for roles 1 to 4, so 29 here, but
  // 36 for role 5 and 37 for role 6.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 29));
  // The parameters' member is not followed and carries no change mask.
  ASSERT_GE(relay->request.vEntries.count, 1);
  EXPECT_EQ(relay->request.vEntries.data[0].tCtrl, 30);
  EXPECT_EQ(relay->request.vEntries.data[0].bLinked, 0);
  EXPECT_EQ(relay->request.vEntries.data[0].fLinkMask, 0u);
  // The dialog shows the session's cores; the user picks two others.
  lw::SLWNetCalibParam chosen;
  chosen.cores.Reserve(2, false);
  for (const char* name : {"PC-B", "PC-C"}) {
    lw::SLWNetCalibCore core{};
    std::strncpy(core.szName, name, sizeof core.szName - 1);
    chosen.cores.data[chosen.cores.count++] = core;
  }
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 30, nullptr, 0), 1);
  ASSERT_EQ(chosen.ToControlData(&block), 1);
  // The edited block goes in together with the next notification. As this member is not followed,
  // the step has to pick it up when it handles next.
  FrontendWrites(LW_NOTIFY_NEXT, &block);
  block.Free();
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_EQ(Cores(), (std::vector<std::string>{"PC-B", "PC-C"}));
}

// The parameters with a member (role 2): both come back from the dialog on next.
TEST_F(RemoteCoreSelTest, TheParametersAndTheirMemberAreTakenOnNext) {
  {
    lw::SLWUMA_GUICtrlData list;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&list, 6, nullptr, 0), 1);
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelNetMemberCtrlData, &list), 1);
    list.Free();
  }
  SetCores({"PC-A"});
  CLWAgent* step = StartRole(2, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 30));
  lw::SLWUMA_GUICtrlData list;
  step_testing::FillList(&list, {{7, true}});
  // In role 2 the control-data member is number 0 and the parameters are number 1, which is the
  // number used in the direct write further down.
  ChangeMember(0, &list);
  list.Free();
  lw::SLWNetCalibParam chosen;
  chosen.cores.Reserve(1, false);
  lw::SLWNetCalibCore core{};
  std::strcpy(core.szName, "PC-Z");
  chosen.cores.data[chosen.cores.count++] = core;
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 30, nullptr, 0), 1);
  ASSERT_EQ(chosen.ToControlData(&block), 1);
  {
    CLWDS_GUIData* gui = relay->pGuiData;
    // The parameters are written straight into the relay's GUI data set, under a lock taken in the
    // front end's name and with the front end as origin.
    ASSERT_EQ(gui->Lock(true, frontend.get(), kWait), 1);
    SLWGuiMemberAccess access{1, &block, kOriginFrontend};
    EXPECT_EQ(gui->WriteChannel(kChannelGuiMember, &access, frontend.get()), 1);
    CLWDataSet::UnlockAndNotify(frontend.get(), gui, nullptr, false);
  }
  block.Free();
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_EQ(Cores(), (std::vector<std::string>{"PC-Z"}));
  lw::SLWUMA_GUICtrlData member;
  SLWDataSetHold hold(sessionSet, false, session, kWait);
  ASSERT_EQ(sessionSet->ReadLocked(session, kChannelNetMemberCtrlData, &member), 1);
  EXPECT_EQ(member.type, 6);
  int32_t count = 0;
  ASSERT_NE(member.initBuffer, nullptr);
  // The number of list items is init word 1, at byte 4. One item was filled in above, hence 1.
  std::memcpy(&count, member.initBuffer + 4, 4);
  EXPECT_EQ(count, 1) << "the member as the front end left it";
  member.Free();
}

TEST_F(RemoteCoreSelTest, BackAndAbortEndTheStageWithTheirErrors) {
  const struct {
    int32_t role, notify, error;
  } cases[] = {{1, LW_NOTIFY_BACK, 86}, {1, LW_NOTIFY_ABORT, 84}, {3, LW_NOTIFY_BACK, 86},
               {3, LW_NOTIFY_ABORT, 113}, {4, LW_NOTIFY_ABORT, 113}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "role " << c.role << " notify " << c.notify);
    SetCores({"PC-A"});
    // The front end's log keeps the openings of earlier rows. In the second row role 1 has already
    // opened once, so the test has to wait for opening 2; waiting for 1 would succeed at once and
    // the notification could come before the dialog.
    const size_t opened = frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN, 28 + c.role);
    CLWAgent* step = StartRole(c.role, GuiId());
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, opened + 1, 28 + c.role));
    FrontendWrites(c.notify);
    EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
    EXPECT_EQ(ExitOf(step), c.error);
    EXPECT_EQ(Cores(), (std::vector<std::string>{"PC-A"})) << "nothing written back";
    // The finished step is cleared away before the next row starts another one under the same
    // session.
    session->processAgents.StopAll(kWait);
    session->log.Clear();
  }
}

TEST_F(RemoteCoreSelTest, DisplaySelectionsReachTheCoresWhileTheDialogIsOpen) {
  CLWAgent* step = StartRole(4, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 32));
  lw::SLWUMA_GUICtrlData block;
  // Both entries have the same core and index, so one edit must lead to a single request of 16 + 2
  // * 100 = 216 bytes.
  FillDisplaySelection(&block, {DisplayEntry(39, 0, "PC-A", 1), DisplayEntry(39, 0, "PC-A", 2)});
  ChangeMember(0, &block);
  block.Free();
  const auto sent = WaitForRequests(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, kNetRequestCorrectionState);
  EXPECT_EQ(sent[0].core, "PC-A");
  EXPECT_EQ(sent[0].requester, session) << "the session hears the core's answer";
  ASSERT_EQ(sent[0].payload.size(), 216u);
  EXPECT_EQ(Word(sent[0].payload, 8), 2);
  // Next is sent after the request has been seen, which proves that the edit was forwarded while
  // the dialog was open and not as part of ending the stage.
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
}

TEST_F(RemoteCoreSelTest, InQuietModeNothingIsForwardedWhileTheDialogIsOpen) {
  CLWAgent* step = StartRole(4, GuiId(), kRemoteSelQuietMode);
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 32));
  lw::SLWUMA_GUICtrlData block;
  FillDisplaySelection(&block, {DisplayEntry(39, 0, "PC-A", 1)});
  ChangeMember(0, &block);
  block.Free();
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  // Looked at after the step has ended, so no request can still be on its way and no waiting time
  // has to be guessed.
  EXPECT_TRUE(Taken().empty());
}

TEST_F(RemoteCoreSelTest, TheCalibrationChoiceAsksTheCoreOnDemand) {
  CLWAgent* step = StartRole(3, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 31));
  std::vector<uint8_t> init(88, 0);
  const int32_t release = 15;
  std::memcpy(init.data(), &release, 4);
  std::strcpy(reinterpret_cast<char*>(init.data() + 4), "PC-B");
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 28, init.data(), 88), 1);
  // In role 3 the core's request block is member 2. Changing it is the demand itself: the step
  // turns the block into a request without waiting for next.
  ChangeMember(2, &block);
  block.Free();
  const auto sent = WaitForRequests(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, 15);
  EXPECT_EQ(sent[0].core, "PC-B");
  EXPECT_TRUE(sent[0].payload.empty());
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
}

TEST_F(RemoteCoreSelTest, EditedCorrectionsGoToTheirCore) {
  {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    // The entry starts without change bits, so nothing is pending when the dialog opens and the
    // request awaited below has to come from the edit.
    AddEntry(&sessionSet->displayCorrection.corrections, "PC-A", 21, 0);
    AddCore(&sessionSet->displayCorrection.remoteCores, "PC-A", 39, 3);
  }
  CLWAgent* step = StartRole(6, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 37));
  // The front end changes the entry's colour.
  lw::correction_testing::ChangeBlock change(
      {{21, "PC-A", lw::kLayerChangedColor, {0.5f, 1, 1, 1}, 0, {}}});
  ChangeMember(0, change.get());
  const auto sent = WaitForRequests(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, kNetRequestCorrectionState);
  EXPECT_EQ(sent[0].core, "PC-A");
  ASSERT_GE(sent[0].payload.size(), 16u + 428u);
  EXPECT_EQ(Word(sent[0].payload, 12), 1);
  // Byte 352 of the first record, behind the 16-byte header, holds the display id, 21 for the
  // entry edited here.
  EXPECT_EQ(Word(sent[0].payload, 16 + 352), 21);
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
}

SLWExternDisplayEntry ExternEntry(const char* core, const char16_t* name, int32_t w, int32_t h) {
  SLWExternDisplayEntry entry{};
  entry.width = w;
  entry.height = h;
  std::strncpy(entry.coreName, core, sizeof entry.coreName - 1);
  // Stops at 127 characters so that the last of the 128 keeps its zero from the initialisation and
  // the name stays terminated.
  for (size_t i = 0; name[i] != 0 && i < 127; ++i) entry.name[i] = name[i];
  return entry;
}

void FillExternBlock(lw::SLWUMA_GUICtrlData* block, const std::vector<SLWExternDisplayEntry>& entries,
                     int32_t changeFlags = 0) {
  // Five init words, 20 bytes: the block's change flags are word 1 and the number of entries is
  // word 4.
  const int32_t init[5] = {1, changeFlags, 1920, 1200, static_cast<int32_t>(entries.size())};
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(block, 59, init, sizeof init), 1);
  // The entries go in as raw bytes, so their layout has to stay at the 1392 bytes the header
  // asserts. With no entries a work buffer of 0 bytes is asked for, and that must report success
  // too.
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(entries.size() * 1392),
                                        entries.data()),
            1);
}

// The external parameters the user names are checked as they are given: a file that cannot be
// read is not kept, the others are stored for the display at once; ending the stage otherwise
// than with next keeps what was stored.
TEST_F(RemoteCoreSelTest, ExternalDisplayParametersKeepOnlyTheFilesThatRead) {
  const std::string folder = ::testing::TempDir();
  const std::string displacement = folder + "/remote_sel_displacement_x.txt";
  {
    FILE* file = std::fopen(displacement.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // Size lines of two digits, then a row for each of the 16 lines.
    std::fputs("16\n16\n", file);
    for (int row = 0; row < 16; ++row) std::fputs("0.5 0.5 0.5 0.5\n", file);
    std::fclose(file);
  }
  {
    lw::SLWUMA_GUICtrlData shown;
    FillExternBlock(&shown, {ExternEntry("PC-A", u"DISPLAY1", 16, 16)});
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelNetMemberCtrlData, &shown), 1);
    shown.Free();
  }
  CLWAgent* step = StartRole(5, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 36));
  SLWExternDisplayEntry edited = ExternEntry("PC-A", u"DISPLAY1", 16, 16);
  // Intrinsics and x displacement are marked as changed, 0x5 together. One of the two files exists
  // and the other does not, so a single edit shows both outcomes.
  edited.changed = 0x1 | 0x4;
  std::strcpy(edited.intrinsicFile, "/nonexistent/intrinsics.xml");
  std::snprintf(edited.displacementX, sizeof edited.displacementX, "%s", displacement.c_str());
  lw::SLWUMA_GUICtrlData block;
  FillExternBlock(&block, {edited});
  ChangeMember(0, &block);
  block.Free();
  lw::SLWExternParameter record{};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  int err = 0;
  // The step handles the edit on its own thread, so the record is polled. Finding the device is
  // not enough, as it may be there before the file name is; the loop therefore also waits for a
  // non-empty name and gives up after kWait.
  while (std::chrono::steady_clock::now() < until &&
         (runtime.frontend.GetDeviceInfo("DISPLAY1", "PC-A", &record, &err, kWait) != 1 ||
          record.strDisplacementFileX[0] == '\0')) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(std::string(record.strDisplacementFileX), displacement);
  EXPECT_EQ(record.strIntrinsicFile[0], '\0') << "an unreadable intrinsics file is not kept";
  FrontendWrites(LW_NOTIFY_ABORT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(ExitOf(step), CLWPA_RemoteCoreSel::kErrEnded);
  // Read again after the step has ended, because the earlier check could not tell whether aborting
  // takes the stored record back.
  ASSERT_EQ(runtime.frontend.GetDeviceInfo("DISPLAY1", "PC-A", &record, &err, kWait), 1);
  EXPECT_EQ(std::string(record.strDisplacementFileX), displacement) << "what was stored stays";
  std::remove(displacement.c_str());
}

TEST_F(RemoteCoreSelTest, ExternalDisplayParametersNeedADisplayToGoOn) {
  {
    lw::SLWUMA_GUICtrlData none;
    // An empty block still opens the dialog. The missing display is noticed when next is handled,
    // which then ends the stage with kErrNoParams, 5.
    FillExternBlock(&none, {});
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelNetMemberCtrlData, &none), 1);
    none.Free();
  }
  CLWAgent* step = StartRole(5, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 36));
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(ExitOf(step), CLWPA_RemoteCoreSel::kErrNoParams);
}

TEST_F(RemoteCoreSelTest, TheForwardingRolesNeedTheNetworkController) {
  CLWDataSet* removed = nullptr;
  int error = 0;
  // Removal takes the queue out of the registry without deleting it; TearDown does that later.
  ASSERT_EQ(runtime.dataSetRegistry.RemoveById(queue->entityId, &removed, kWait, &error), 1);
  queueRegistered = false;
  // No notification is written in this loop: without the queue both roles must fail on their own
  // with kErrNoNetwork, 7, instead of waiting for the user.
  for (int32_t role : {4, 6}) {
    SCOPED_TRACE(role);
    CLWAgent* step = StartRole(role, GuiId());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
    EXPECT_EQ(ExitOf(step), CLWPA_RemoteCoreSel::kErrNoNetwork);
    session->processAgents.StopAll(kWait);
    session->log.Clear();
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement

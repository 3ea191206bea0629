// The export's work with other cores: requests through the real "NETWORK_CONFIG" queue and the
// results taken from it, the remote-core steps with the requests they send, the super
// compound's display table (with tables whose sizes do not hold their entries), the release of
// linked cores, the answers to calibration items, and the delivery of exported files: to
// another core, to this core's folders and to an export box of the test's own.
#include "core/export/task/remote_export_steps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/network/http/export_box_test_support.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWDS_NetworkConfig;
using LWRunTimeEnvironement::CLWDS_RemoteCoreFeature;
using LWRunTimeEnvironement::SLWAgentLinks;

// One request a step sent.
struct Sent {
  int32_t command;
  std::string core;
  int32_t wantsResult;
  // Copied out of the step's buffer, so a test can read it after the step has returned; empty when
  // the step passed a null payload.
  std::vector<uint8_t> payload;
};

// The state of a task with two remote cores and a sender that records what it is given (and
// refuses while refuse is set).
struct StepsFixture : ::testing::Test {
  SLWRemoteExportState state;
  std::vector<Sent> sent;
  // While set, the sender returns 0 and records nothing, so sent holds just the requests that were
  // accepted.
  bool refuse = false;

  // Each test starts with a link, an empty list and all indexes at 0. "MASTER" is the name that
  // tells this core's entries and targets from those of other cores.
  void SetUp() override {
    state.networked = true;
    std::strcpy(state.localCore, "MASTER");
    state.send = [this](uint32_t size, const void* payload, int32_t command, const char* core,
                        int32_t wantsResult) {
      if (refuse) return 0;
      const auto* bytes = static_cast<const uint8_t*>(payload);
      // For a null payload both iterators are the null pointer, so size is not added to it and the
      // copy is empty.
      sent.push_back({command, core, wantsResult,
                      std::vector<uint8_t>(bytes, bytes == nullptr ? bytes : bytes + size)});
      return 1;
    };
  }
  // The node is valid and wants its compounds but is not connected, so a test that needs a link
  // sets bConnected or runs ConnectRemoteCore first. The list takes the node; the returned pointer
  // is for changing it while it is listed.
  SLWRemoteCore* AddCore(const char* name) {
    auto* node = new SLWRemoteCore();
    node->header.bValid = 1;
    node->header.bWantsCompounds = 1;
    std::strcpy(node->header.szName, name);
    state.remoteCores.PushBack(node);
    return node;
  }
};

// --- the queue ------------------------------------------------------------------------------

class NetCtrlQueueTest : public LWRunTimeEnvironement::testing::DataSetTest {
 protected:
  // Builds both ends of the queue: the controller agent's data set receives the requests, and the
  // task's subscription gives the link through which it writes them and takes results.
  void SetUp() override {
    controller = MakeAgent("SA_NetworkController");
    task = MakeAgent("PA_CalibCommerceTask", LWRunTimeEnvironement::kRoleProcessAgent);
    config = MakeDataSet<CLWDS_NetworkConfig>(controller.get(), "NETWORK_CONFIG");
    ASSERT_EQ(config->Start(nullptr), 1);
    ASSERT_EQ(links.Init(task.get()), 1);
    link = LWRunTimeEnvironement::testing::Subscribe(links, config.get(), 0);
    ASSERT_NE(link, nullptr);
  }
  // Members are destroyed in reverse order: the task's links go first, then the data set, then the
  // two agents both were set up with. Keep this order when adding members.
  std::unique_ptr<LWRunTimeEnvironement::testing::TestAgent> controller;
  std::unique_ptr<LWRunTimeEnvironement::testing::TestAgent> task;
  std::unique_ptr<CLWDS_NetworkConfig> config;
  SLWAgentLinks links;
  LWRunTimeEnvironement::CLWInterOb* link = nullptr;
};

// One node makes the whole round trip: the task's request lands in the data set's queue, the test
// acts as the controller and hands the same node back as the answer, and the task takes it out
// again.
TEST_F(NetCtrlQueueTest, ARequestReachesTheControllersQueueAndItsAnswerComesBack) {
  const uint8_t payload[] = {1, 2, 3, 4, 5, 6};
  const std::string longName(100, 'n');
  ASSERT_EQ(SendNetCtrlRequest(link, task.get(), sizeof payload, payload, kNetCmdCalibItem,
                               longName.c_str(), 1, 5000),
            1);
  ASSERT_EQ(config->requests.count, 1);
  SLWNetCtrlRequest* request = config->requests.head;
  EXPECT_EQ(request->command, kNetCmdCalibItem);
  EXPECT_EQ(request->bWantsResult, 1);
  EXPECT_EQ(request->pRequester, task.get());
  EXPECT_EQ(std::string(request->remoteCore), std::string(71, 'n')) << "cut to the field";
  ASSERT_EQ(request->payload.count, 6);
  EXPECT_EQ(std::memcmp(request->payload.data, payload, 6), 0);
  EXPECT_NE(config->fStatus & LWRunTimeEnvironement::kNetRequestsWaiting, 0);

  // With just a request queued the status word announces no result, so the take returns 0 and the
  // request stays where it is.
  SLWNetCtrlRequest* result = nullptr;
  int32_t error = -1;
  EXPECT_EQ(TakeNetCtrlResult(link, &result, &error, 5000), 0) << "no answer yet";
  EXPECT_EQ(result, nullptr);
  // The controller answers in the same node.
  config->requests.Unlink(request);
  // The node moves from the request queue to the replies, so its links into the old list are
  // cleared before it is written to the reply channel.
  request->next = request->previous = nullptr;
  request->error = 1;
  ASSERT_EQ(
      config->WriteChannel(LWRunTimeEnvironement::kChannelNetReply, &request, controller.get()), 1);
  // The node still carries the task as its requester, which is how the take finds it. Taking the
  // last result also clears the waiting bit checked below.
  EXPECT_EQ(TakeNetCtrlResult(link, &result, &error, 5000), 1);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->command, kNetCmdCalibItem);
  EXPECT_EQ(config->fStatus & LWRunTimeEnvironement::kNetRepliesWaiting, 0);
  // The take passed ownership to the caller, so the node is freed here.
  delete result;
  // The steps send through the same queue.
  SLWRemoteExportState state;
  state.networked = true;
  // LinkSender binds the link, the task and the timeout; a step then supplies the remaining five
  // arguments and needs to know nothing of the queue.
  state.send = LinkSender(link, task.get(), 5000);
  auto* node = new SLWRemoteCore();
  std::strcpy(node->header.szName, "B");
  state.remoteCores.PushBack(node);
  int32_t stepError = -1;
  EXPECT_EQ(ConnectRemoteCore(&state, &stepError), 0);
  // The count is 1 again because the first request was unlinked above; this one is the step's own.
  ASSERT_EQ(config->requests.count, 1);
  EXPECT_EQ(config->requests.head->command, kNetCmdConnect);
  EXPECT_STREQ(config->requests.head->remoteCore, "B");
  // Two refusals: no link to write through, and a payload size of 4 with no bytes to copy.
  EXPECT_EQ(SendNetCtrlRequest(nullptr, task.get(), 0, nullptr, 0, "A", 0, 5000), 0);
  EXPECT_EQ(SendNetCtrlRequest(link, task.get(), 4, nullptr, 0, "A", 0, 5000), 0)
      << "a size without payload";
}

// --- connect, compounds, release ---------------------------------------------------------

TEST_F(StepsFixture, ConnectAndListSendOncePerCoreAndSayWhyNot) {
  // B becomes index 0 and C index 1. Neither step moves remoteIndex, so repeated calls meet the
  // same core until the test changes the index itself.
  AddCore("B");
  AddCore("C");
  int32_t error = -1;
  EXPECT_EQ(ConnectRemoteCore(&state, &error), 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ConnectRemoteCore(&state, &error), 1) << "connected already";
  EXPECT_EQ(error, kRemoteErrNothingToDo);
  EXPECT_EQ(ListRemoteCompounds(&state, &error), 0);
  // C has had no connect request yet, and listing compounds needs one first: error 9, nothing
  // sent.
  state.remoteIndex = 1;
  EXPECT_EQ(ListRemoteCompounds(&state, &error), -1);
  EXPECT_EQ(error, kRemoteErrNotConnected);
  refuse = true;
  EXPECT_EQ(ConnectRemoteCore(&state, &error), -1);
  EXPECT_EQ(error, kRemoteErrSend);
  // The connected mark is set after a successful send, so a refused connect can be tried again on
  // the same node.
  EXPECT_EQ(state.remoteCores.head->next->header.bConnected, 0) << "a failed send connects none";
  refuse = false;
  // The list has two nodes, so index 2 is past its end and both steps report the unknown core.
  state.remoteIndex = 2;
  EXPECT_EQ(ConnectRemoteCore(&state, &error), -1);
  EXPECT_EQ(error, kRemoteErrUnknownCore);
  EXPECT_EQ(ListRemoteCompounds(&state, &error), -1);
  EXPECT_EQ(error, kRemoteErrUnknownCore);
  state.remoteIndex = 0;
  // B is connected by now, so the answer 1 comes from the missing wish for compounds alone.
  state.remoteCores.head->header.bWantsCompounds = 0;
  EXPECT_EQ(ListRemoteCompounds(&state, &error), 1);
  EXPECT_EQ(error, kRemoteErrNothingToDo);
  // B is already connected, yet the result is error 21 and not "nothing to do": the missing link
  // is checked before the connected mark.
  state.networked = false;
  EXPECT_EQ(ConnectRemoteCore(&state, &error), -1);
  EXPECT_EQ(error, kRemoteErrUnknownCore);
  // Of all the calls above, just B's connect and B's list request went out.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].command, kNetCmdConnect);
  EXPECT_EQ(sent[0].core, "B");
  EXPECT_EQ(sent[0].wantsResult, 1);
  EXPECT_EQ(sent[1].command, kNetCmdListCompounds);
}

class ReleaseTest : public LWRunTimeEnvironement::testing::DataSetTest {};

// B has a registration, one process and two followed kinds, C has none of these. That makes 1
// stop, 2 commands 5 and 1 release for B, then 1 release for C: five requests in this order.
TEST_F(ReleaseTest, EveryLinkedCoreGetsItsRegistrationEndStopsAndRelease) {
  auto controller = MakeAgent("SA_NetworkController");
  auto task = MakeAgent("PA_CalibCommerceTask", LWRunTimeEnvironement::kRoleProcessAgent);
  // Core B's feature data set, registered, with the task's watcher in it.
  auto* feature = new CLWDS_RemoteCoreFeature();
  {
    LWRunTimeEnvironement::CLWDataSetCreateParam param;
    FillDataSetParam(&param, controller.get(), "B_RCFEAT");
    ASSERT_EQ(feature->Create(&param), 1);
    int err = 0;
    // The remote core's node keeps just the data set's id, so the data set must be in the core's
    // registry for the release step to find it.
    ASSERT_EQ(core.dataSetRegistry.Add(feature, 5000, &err), 1) << err;
  }
  auto* watcher = new LWRunTimeEnvironement::SLWFeatureWatcher();
  watcher->pAgent = task.get();
  watcher->fFlags = LWRunTimeEnvironement::kWatchAgentTypes;
  LWRunTimeEnvironement::SLWFeatureQuery query;
  query.operation = 6;
  // The buffer holds the watcher's address, not the watcher itself: hence the size of a pointer
  // here and the address of the local variable below.
  query.bufferSize = sizeof(watcher);
  query.pBuffer = &watcher;
  ASSERT_EQ(feature->WriteChannel(LWRunTimeEnvironement::kChannelFeatureQuery, &query, task.get()),
            1);
  ASSERT_EQ(feature->watchers.count, 1);

  SLWRemoteExportState state;
  state.networked = true;
  std::vector<Sent> sent;
  state.send = [&](uint32_t size, const void* payload, int32_t command, const char* name,
                   int32_t wants) {
    const auto* bytes = static_cast<const uint8_t*>(payload);
    sent.push_back({command, name, wants,
                    std::vector<uint8_t>(bytes, bytes == nullptr ? bytes : bytes + size)});
    return 1;
  };
  for (const char* name : {"B", "C"}) {
    auto* node = new SLWRemoteCore();
    node->header.bValid = 1;
    std::strcpy(node->header.szName, name);
    state.remoteCores.PushBack(node);
  }
  SLWRemoteCore* b = state.remoteCores.head;
  // C gets no id, which shows that a core without a feature data set is still released.
  b->header.idFeatureDataSet = feature->entityId;
  SLWTaskEntry* process = b->tasks.AddNew();
  // Both values come back in the stop request: the request kind as word 1 and the agent number as
  // word 2.
  process->agentNumber = 77;
  process->requestKind = 6;
  b->codes.PushBack(12);
  b->codes.PushBack(3);
  EXPECT_EQ(ReleaseRemoteCores(&state, &core, task.get(), 5000), 1);
  EXPECT_EQ(feature->watchers.count, 0) << "the registration ended";
  EXPECT_EQ(state.remoteCores.count, 0);
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].command, kNetCmdForwardRequest);
  ASSERT_EQ(sent[0].payload.size(), kRemoteStopRequestSize);
  // 404 bytes are 101 words of 4 bytes, so index 100 is the last one. Besides the words checked
  // one by one, the loop below requires 5 to 99 to be zero.
  int32_t words[101];
  std::memcpy(words, sent[0].payload.data(), sizeof(words));
  EXPECT_EQ(words[0], 3);
  EXPECT_EQ(words[1], 6);
  EXPECT_EQ(words[2], 77);
  EXPECT_EQ(words[4], 1);
  EXPECT_EQ(words[100], -1);
  for (int i = 5; i < 100; ++i) EXPECT_EQ(words[i], 0) << i;
  EXPECT_EQ(sent[1].command, kNetCmdStopFollowing);
  // The payload is two 32-bit words: the code 12, low byte first, and a zero.
  EXPECT_EQ(sent[1].payload, (std::vector<uint8_t>{12, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sent[2].command, kNetCmdStopFollowing);
  EXPECT_EQ(sent[3].command, kNetCmdRelease);
  EXPECT_EQ(sent[3].core, "B");
  EXPECT_EQ(sent[4].command, kNetCmdRelease);
  EXPECT_EQ(sent[4].core, "C");
  for (const Sent& s : sent) EXPECT_EQ(s.wantsResult, 0);
  LWRunTimeEnvironement::CLWDataSet* removed = nullptr;
  int err = 0;
  // The release ends the task's registration but leaves the data set in the registry, so it is
  // taken out there before it is deleted.
  ASSERT_EQ(core.dataSetRegistry.RemoveById(feature->entityId, &removed, 5000, &err), 1);
  delete removed;
}

// --- the display table --------------------------------------------------------------------

// A format-35 table of columns x rows entries (core name, used flag); extraBytes changes the
// plane's size after the layout.
void MakeTable(SLWImage* table, int32_t columns, int32_t rows,
               const std::vector<std::pair<const char*, int32_t>>& entries,
               int64_t extraBytes = 0) {
  // Fills the table through a pointer and returns nothing, as ASSERT_EQ needs a void function.
  // Columns and rows are written as given and may disagree with the number of entries, which is
  // how tests announce more than the plane holds.
  table->desc.tImage = LW_PF_RECORD596;
  table->desc.Width = columns;
  table->desc.Height = rows;
  auto* plane = new SLWImageBuffer();
  // The size follows the entries passed, not columns x rows. Two entries give 4 + 2 x 596 = 1196
  // bytes; an extraBytes of -5 makes that 1191.
  const int64_t size = 4 + static_cast<int64_t>(entries.size()) * 596 + extraBytes;
  ASSERT_EQ(SLWImageBuffer::Alloc(plane, static_cast<uint32_t>(size), 1, 1), 1);
  // Stops before an entry that would run past the plane: in 1191 bytes the first entry ends at 600
  // and is written, the second would end at 1196 and is left out.
  for (size_t i = 0; i < entries.size() && 4 + (i + 1) * 596 <= plane->size; ++i) {
    SLWDisplayTableEntry entry{};
    std::snprintf(entry.szCalibSet, sizeof entry.szCalibSet, "/sets/%s.set", entries[i].first);
    std::snprintf(entry.szCore, sizeof entry.szCore, "%s", entries[i].first);
    entry.bUsed = entries[i].second;
    std::memcpy(plane->data + 4 + i * 596, &entry, sizeof(entry));
  }
  table->planes.PushBack(plane);
}

TEST_F(StepsFixture, RemoteCoresComeFromTheUsedEntriesOfOtherCores) {
  SLWImage table;
  // B and D qualify; MASTER is this core and C is not used. The new nodes keep the order of the
  // table.
  MakeTable(&table, 2, 2, {{"B", 1}, {"MASTER", 1}, {"C", 0}, {"D", 1}});
  // The third field is the day of the week and the fourth the day of the month.
  const lwos::SYSTEMTIME stamp{2026, 5, 0, 3, 12, 0, 0, 0};
  int32_t error = -1;
  ASSERT_EQ(CollectRemoteCores(&state, &table, &stamp, &error), 1);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(state.remoteCores.count, 2);
  EXPECT_STREQ(state.remoteCores.head->header.szName, "B");
  EXPECT_STREQ(state.remoteCores.head->header.szPath, "/sets/B.set");
  EXPECT_EQ(state.remoteCores.head->header.timeStamp.wMonth, 5);
  EXPECT_EQ(state.remoteCores.head->header.bValid, 1);
  EXPECT_STREQ(state.remoteCores.tail->header.szName, "D");
  // All displays on this core: no remote core.
  SLWImage own;
  MakeTable(&own, 1, 1, {{"MASTER", 1}});
  // The two nodes of the first call are cleared, and a table without other cores counts as success
  // with an empty list.
  ASSERT_EQ(CollectRemoteCores(&state, &own, &stamp, &error), 1);
  EXPECT_EQ(state.remoteCores.count, 0);
}

TEST_F(StepsFixture, TablesWhoseSizesDoNotHoldTheirEntriesAreRefused) {
  const lwos::SYSTEMTIME stamp{2026, 5, 0, 3, 12, 0, 0, 0};
  struct Case {
    const char* what;
    int32_t columns, rows;
    int64_t extra;
    int32_t format;
  };
  // In the first case the plane has 1191 bytes, one less than the 2 x 596 = 1192 of the bare rows.
  // In the second, 65536 x 32768 = 2147483648 is one more than a signed 32-bit number holds, so
  // the entry count needs wider arithmetic.
  for (const Case& c :
       {Case{"one byte short of the rows", 2, 1, -5, LW_PF_RECORD596},
        Case{"2^31 entries announced", 65536, 32768, 0, LW_PF_RECORD596},
        Case{"no columns", 0, 2, 0, LW_PF_RECORD596}, Case{"another format", 2, 1, 0, 6}}) {
    SCOPED_TRACE(c.what);
    SLWImage table;
    MakeTable(&table, c.columns, c.rows, {{"B", 1}, {"C", 1}}, c.extra);
    // MakeTable always writes the record format, so the case's own format has to be set
    // afterwards.
    table.desc.tImage = c.format;
    int32_t error = 0;
    EXPECT_EQ(CollectRemoteCores(&state, &table, &stamp, &error), 0);
    EXPECT_EQ(error, kRemoteErrItemNotSent);
    EXPECT_EQ(state.remoteCores.count, 0);
  }
  SLWImage table;
  MakeTable(&table, 1, 1, {{"B", 1}});
  lwos::SYSTEMTIME bad = stamp;
  // The table is good here, so the refusal comes from the month that does not convert.
  bad.wMonth = 13;
  int32_t error = 0;
  EXPECT_EQ(CollectRemoteCores(&state, &table, &bad, &error), 0);
  EXPECT_EQ(error, kRemoteErrItemNotSent);
  EXPECT_EQ(CollectRemoteCores(&state, nullptr, &stamp, &error), 0);
  EXPECT_EQ(error, kRemoteErrNoMatch);
  // Without a link the step returns 1 before it looks at its arguments, both of which are null
  // here.
  state.networked = false;
  EXPECT_EQ(CollectRemoteCores(&state, nullptr, nullptr, &error), 1) << "nothing to collect";
}

// --- calibration items -------------------------------------------------------------------

TEST_F(StepsFixture, ItemRequestsGoToTheNextRemoteRecordAndPassTheOthers) {
  // Columns: remote marker, display id, display compound, super compound, core name. Each of the
  // first three records fails one condition; the last two qualify, the final one with a negative
  // display-compound number.
  const SLWRemoteDisplayView views[] = {
      {0, 1, 4, 9, "B"},   // a display of this core
      {1, -1, 4, 9, "B"},  // no display id
      {1, 2, 4, 9, ""},    // no core name
      {1, 3, 5, 9, "C"},  {1, 4, -1, 9, "C"},
  };
  int32_t error = -1;
  ASSERT_EQ(RequestRemoteItem(&state, views, 5, kItemWarpMap, 0, &error), 0);
  EXPECT_EQ(state.displayIndex, 3);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, kNetCmdCalibItem);
  EXPECT_EQ(sent[0].core, "C");
  SLWCalibItemSelector selector;
  ASSERT_EQ(sent[0].payload.size(), sizeof(selector));
  std::memcpy(&selector, sent[0].payload.data(), sizeof(selector));
  EXPECT_EQ(selector.mode, 0);
  EXPECT_EQ(selector.displayId, 3);
  // The record has compounds 5 and 9, but in mode 0 they are sent as -1, not used.
  EXPECT_EQ(selector.displayCompound, -1);
  EXPECT_EQ(selector.superCompound, -1);
  EXPECT_EQ(selector.kind, kItemWarpMap);

  // The index still stands on record 3, so the same display is asked again, now in mode 3 with its
  // compounds and the blend flag.
  ASSERT_EQ(RequestRemoteItem(&state, views, 5, kItemBlendMap, 1, &error), 0);
  std::memcpy(&selector, sent[1].payload.data(), sizeof(selector));
  EXPECT_EQ(selector.mode, 3);
  EXPECT_EQ(selector.displayCompound, 5);
  EXPECT_EQ(selector.superCompound, 9);
  EXPECT_EQ(selector.flag, 1);
  state.displayIndex = 4;
  EXPECT_EQ(RequestRemoteItem(&state, views, 5, kItemBlendMap, 1, &error), 1)
      << "a negative display-compound number ends the blend walk";
  EXPECT_EQ(error, kRemoteErrNothingToDo);
  state.displayIndex = 4;
  refuse = true;
  // Record 4 ended the blend walk but qualifies for a mask, since its negative compound number
  // matters for the blend map alone. The request is therefore tried, and the refusal gives -1.
  EXPECT_EQ(RequestRemoteItem(&state, views, 5, kItemMask, 0, &error), -1);
  EXPECT_EQ(error, kRemoteErrItemNotSent);
  EXPECT_EQ(state.displayIndex, 4) << "the index stays for the fall back";
  refuse = false;
  state.displayIndex = 5;
  EXPECT_EQ(RequestRemoteItem(&state, views, 5, kItem3DMap, 0, &error), 1);
  EXPECT_EQ(state.displayIndex, 5);
}

// Builds a zero selector (48 bytes), the image head (128) and the data, which therefore starts at
// 176. Answer(16, 4, 64) announces 4 lines of 16 bytes, a plane of 64, and holds exactly that.
std::vector<uint8_t> Answer(int32_t bytesPerLine, int32_t height, size_t dataBytes) {
  std::vector<uint8_t> payload(176 + dataBytes, 0);
  SLWImageDesc head;
  head.Width = bytesPerLine / 4;
  head.Height = height;
  head.BytPerLn = bytesPerLine;
  head.BytPerBm = bytesPerLine * height;
  std::memcpy(payload.data() + 48, &head, sizeof(head));
  return payload;
}

TEST(CalibItemAnswer, APayloadMustHoldWhatItsHeadAnnounces) {
  SLWCalibItemAnswer answer;
  std::vector<uint8_t> fits = Answer(16, 4, 64);
  ASSERT_EQ(ParseCalibItemAnswer(fits.data(), fits.size(), &answer), 1);
  EXPECT_EQ(answer.dataSize, 64u);
  // The data is not copied: the answer points into the payload, which has to outlive it.
  EXPECT_EQ(answer.data, fits.data() + 176);
  // 16 bytes behind the 64 of the plane are accepted, whereas a single byte left over is refused
  // below.
  std::vector<uint8_t> withFactors = Answer(16, 4, 80);
  EXPECT_EQ(ParseCalibItemAnswer(withFactors.data(), withFactors.size(), &answer), 1);
  std::vector<uint8_t> empty = Answer(0, 0, 0);
  EXPECT_EQ(ParseCalibItemAnswer(empty.data(), empty.size(), &answer), 1);
  EXPECT_EQ(answer.dataSize, 0u);
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
  };
  std::vector<uint8_t> huge = Answer(16, 4, 0);
  const int32_t twoGb = 0x7FFFFFFF;
  // Announces 2147483647 bytes with none present. Adding the 176 bytes of the heads to that would
  // overflow a signed 32-bit number.
  std::memcpy(huge.data() + 48 + offsetof(SLWImageDesc, BytPerBm), &twoGb, 4);
  std::vector<uint8_t> inconsistent = Answer(16, 4, 64);
  const int32_t lines = 5;
  // 5 lines of 16 bytes make 80, but the head still says 64. The 64 bytes are all there, so just
  // the disagreement within the head can refuse it.
  std::memcpy(inconsistent.data() + 48 + offsetof(SLWImageDesc, Height), &lines, 4);
  for (const Case& c :
       {Case{"shorter than the heads", std::vector<uint8_t>(175)},
        Case{"one byte short", Answer(16, 4, 63)}, Case{"bytes left over", Answer(16, 4, 65)},
        Case{"2 GB announced", huge}, Case{"lines that disagree with the plane", inconsistent}}) {
    EXPECT_EQ(ParseCalibItemAnswer(c.payload.data(), c.payload.size(), &answer), 0) << c.what;
  }
}

// --- file transfer ------------------------------------------------------------------------

class TransferTest : public StepsFixture {
 protected:
  void SetUp() override {
    StepsFixture::SetUp();
    // The process id and the test's name keep the folders of tests running side by side apart.
    root = std::filesystem::temp_directory_path() /
           ("lw_transfer_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root / "exchange");
    services.exchangeFolder = (root / "exchange").string() + "/";
    // Counts each attempt, also one that postOk turns into a failure.
    services.postContinue = [this] { return ++continues, postOk ? 1 : 0; };
    services.log = [this](const char* line) { logged.push_back(line); };
    transfers.Init();
    source = root / "export.lbx";
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // step reads it. Its 14 bytes are the size the transfer tests expect.
    std::ofstream(source, std::ios::binary) << "warp and blend";
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  SLWExportTransferTask& Add(int32_t kind, const char* target, const char* destCore) {
    // Zeroed first, because the target is copied in below without a terminator.
    SLWExportTransferTask transfer{};
    transfer.iCategory = kExportTransferCategory;
    transfer.iKind = kind;
    const std::u16string wideTarget = lwos::Utf8ToUtf16(target);
    std::copy(wideTarget.begin(), wideTarget.end(), transfer.szDestFileName);
    std::snprintf(transfer.szDestCore, sizeof transfer.szDestCore, "%s", destCore);
    transfer.szDevice[0] = u'D';
    SetTransferSourcePath(&transfer, source.u16string().c_str());
    transfers.PushBack(transfer);
    // Refers to the element in the array, not to the local record, so a test can still change what
    // TransferFile will read.
    return transfers[transfers.count - 1];
  }
  // A file that does not exist reads as an empty string, so a missing copy shows up as a failed
  // comparison.
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path root;
  std::filesystem::path source;
  SLWTransferServices services;
  SLWArray<SLWExportTransferTask> transfers;
  std::vector<std::string> logged;
  int continues = 0;
  bool postOk = true;
};

TEST_F(TransferTest, ARelativeTargetLandsInTheExchangeFolderWithTheExportsExtension) {
  Add(2, "wall/left.txt", "");
  // The step does not create a target's folder, so the test does. The old file is placed under the
  // changed name, left.lbx, where the copy has to replace it.
  std::filesystem::create_directories(root / "exchange" / "wall");
  std::ofstream(root / "exchange" / "wall" / "left.lbx") << "old";
  int32_t error = -1;
  EXPECT_EQ(TransferFile(&state, transfers, services, &error), 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Read(root / "exchange" / "wall" / "left.lbx"), "warp and blend") << "copied over";
  EXPECT_FALSE(std::filesystem::exists(root / "exchange" / "wall" / "left.txt"));
  // No other core will answer a local copy, so the step posts the continue message itself.
  EXPECT_EQ(continues, 1);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("\" on local"), std::string::npos);
  EXPECT_TRUE(sent.empty());
}

TEST_F(TransferTest, ATargetOnThisCoresOwnNameIsCopiedNotSent) {
  const std::string target = (root / "abs" / "out").string();
  std::filesystem::create_directories(root / "abs");
  // The target has no extension, so ".lbx" is appended; an absolute path is used as it is, outside
  // the exchange folder.
  Add(4, target.c_str(), "MASTER");
  int32_t error = -1;
  EXPECT_EQ(TransferFile(&state, transfers, services, &error), 0);
  EXPECT_EQ(Read(target + ".lbx"), "warp and blend");
  EXPECT_TRUE(sent.empty());
}

TEST_F(TransferTest, AnotherCoreGetsTheFileBehindItsHead) {
  // Listed but not connected, so the first attempt fails. The transfer index stays, and the same
  // record goes out once the mark is set.
  SLWRemoteCore* c = AddCore("C");
  Add(7, "incoming/set.dat", "C");
  int32_t error = -1;
  EXPECT_EQ(TransferFile(&state, transfers, services, &error), -1) << "not connected";
  EXPECT_EQ(error, kRemoteErrUnknownCore);
  c->header.bConnected = 1;
  EXPECT_EQ(TransferFile(&state, transfers, services, &error), 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(continues, 0) << "waits for the core's answer";
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, kNetCmdFiles);
  EXPECT_EQ(sent[0].core, "C");
  EXPECT_EQ(sent[0].wantsResult, 1);
  const std::vector<uint8_t>& p = sent[0].payload;
  // The parts are read by offset: the kind at 0, the target path in narrow characters at 4, the
  // file's length at 292 and its bytes from 296 on.
  ASSERT_EQ(p.size(), kFileTransferHeadSize + 14);
  int32_t word;
  std::memcpy(&word, p.data(), 4);
  EXPECT_EQ(word, 7);
  // The extension is already exchanged here, so the other core receives the final name.
  EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + 4), "incoming/set.lbx");
  std::memcpy(&word, p.data() + 264, 4);
  EXPECT_EQ(word, -1);
  std::memcpy(&word, p.data() + 288, 4);
  EXPECT_EQ(word, 1);
  std::memcpy(&word, p.data() + 292, 4);
  EXPECT_EQ(word, 14);
  EXPECT_EQ(std::string(p.begin() + kFileTransferHeadSize, p.end()), "warp and blend");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("on core: \"C\""), std::string::npos);
  // The core is still connected, so the failure now comes from the source that cannot be read.
  std::filesystem::remove(source);
  EXPECT_EQ(TransferFile(&state, transfers, services, &error), -1);
  EXPECT_EQ(error, kRemoteErrRead);
}

TEST_F(TransferTest, RecordsWithNothingToDeliverAreSkipped) {
  Add(3, "x", "");  // kind 3 is no transfer
  Add(2, "", "");   // no target
  SLWExportTransferTask& noSource = Add(2, "y", "");
  SetTransferSourcePath(&noSource, u"");
  int32_t error = -1;
  // Three records but four indexes: index 3 is past the end and is skipped like the others.
  for (int32_t i = 0; i < 4; ++i) {
    state.transferIndex = i;
    EXPECT_EQ(TransferFile(&state, transfers, services, &error), 1) << i;
    EXPECT_EQ(error, kRemoteErrNothingToDo);
  }
  // A result of 1 lets the step machine go on at once, so no continue message is posted.
  EXPECT_EQ(continues, 0);
}

TEST_F(TransferTest, ALocalCopyThatFailsOrAContinueNotPostedIsAFailure) {
  Add(2, (root / "missing" / "out").string().c_str(), "");
  int32_t error = 0;
  EXPECT_EQ(TransferFile(&state, transfers, services, &error), -1);
  EXPECT_EQ(error, kRemoteErrCopy);
  // Emptying the array puts the next record at index 0, where transferIndex still points.
  transfers.count = 0;
  Add(2, "out", "");
  // The copy itself succeeds this time; a continue message that is not posted still makes the step
  // fail, with the file already in place.
  postOk = false;
  EXPECT_EQ(TransferFile(&state, transfers, services, &error), -1);
  EXPECT_EQ(error, kRemoteErrNotPosted);
}

TEST_F(TransferTest, KindSixGoesToTheExportBox) {
  // The settings are shared by the whole process, so they are kept here and put back at the end
  // for the tests that follow.
  const SLWExportBoxSettings defaults = GetExportBoxSettings();
  {
    nettest::FakeExportBox box(nettest::Box::kCompletes);
    ASSERT_EQ(SetExportBoxSettings(box.Settings("92716")), 1);
    // For kind 6 the core name field carries the box's address, and an empty target path is no
    // reason to skip the record.
    Add(6, "", "127.0.0.1");
    int32_t error = -1;
    EXPECT_EQ(TransferFile(&state, transfers, services, &error), 0);
    EXPECT_EQ(error, 0);
    // Waits until the box is done, since it fills dataIn and controlIn while it runs.
    box.Join();
    EXPECT_EQ(box.dataIn, "warp and blend");
    EXPECT_EQ(box.controlIn, ":code 92716\n:exit\n");
    EXPECT_EQ(continues, 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("box: \"127.0.0.1\""), std::string::npos);
  }
  {
    nettest::FakeExportBox box(nettest::Box::kNack);
    ASSERT_EQ(SetExportBoxSettings(box.Settings()), 1);
    // The record is still at index 0 and is uploaded again, this time to a box that refuses it.
    // The upload's own error number comes through unchanged.
    int32_t error = -1;
    EXPECT_EQ(TransferFile(&state, transfers, services, &error), -1);
    EXPECT_EQ(error, kUploadErrReceive);
  }
  ASSERT_EQ(SetExportBoxSettings(defaults), 1);
}

TEST(TransferExtension, TheTargetTakesTheSourcesExtension) {
  // A dot counts just after the last '/': "a.d/b" has no extension and gets one appended, and
  // "/x.d/e" has none to give, so its target stays. "a/b.LBX" keeps its capitals because it
  // matches without regard to case.
  struct Case {
    const char16_t* target;
    const char16_t* source;
    const char16_t* expected;
  } cases[] = {
      {u"a/b.txt", u"/x/e.lbx", u"a/b.lbx"}, {u"a/b", u"/x/e.lbx", u"a/b.lbx"},
      {u"a/b.LBX", u"/x/e.lbx", u"a/b.LBX"}, {u"a/b.txt", u"/x/e", u"a/b.txt"},
      {u"a.d/b", u"/x/e.cct", u"a.d/b.cct"}, {u"a/b.txt", u"/x.d/e", u"a/b.txt"},
  };
  for (const Case& c : cases) {
    std::u16string target = c.target;
    EXPECT_TRUE(GiveSourceExtension(&target, c.source));
    EXPECT_EQ(target, c.expected) << lwos::Utf16ToUtf8(c.target);
  }
  // 258 characters and the four of ".lbx" make 262, more than 260. The target must come back
  // unchanged, not cut.
  std::u16string full(258, u'a');
  EXPECT_FALSE(GiveSourceExtension(&full, u"e.lbx")) << "past 260 characters";
  EXPECT_EQ(full.size(), 258u);
}

}  // namespace
}  // namespace lw

// The front-end, hand-over, interface-storage and mailbox data sets: catalogue numbers, the
// channels each serves (every other number answers -1), and the rules of each channel.
#include "core/agents/data_sets/frontend_data_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/idle_mailbox.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::TestAgent;

// Creates data sets directly and mostly calls their channel methods without a lock, since each
// test uses them from a single thread.
class FrontendDataSetTest : public DataSetTest {
 protected:
  // `owner` becomes pOwner of every data set made here, so passing `owner` or `other` as the
  // writer decides whether an owner-only rule lets the call through. Both outlive the data sets,
  // which are locals of the tests.
  std::unique_ptr<TestAgent> owner = MakeAgent("IDLE");
  std::unique_ptr<TestAgent> other = MakeAgent("SA_OTHER");

  // A created data set of class T owned by `owner`, from param (a plain one when null).
  template <typename T>
  std::unique_ptr<T> Make(const char* name, CLWDataSetCreateParam* param = nullptr) {
    // Lives until the function returns, which covers the Create call that uses it.
    CLWDataSetCreateParam plain;
    if (param == nullptr) param = &plain;
    param->SetName(name);
    param->entityId = nextId++;
    param->core = &core;
    param->timeout = testing::kTestTimeout;
    param->pOwner = owner.get();
    auto dataSet = std::make_unique<T>();
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    // After a failure the test therefore carries on with the data set as it is.
    EXPECT_EQ(dataSet->Create(param), 1) << "error " << param->error;
    return dataSet;
  }

  // Each byte names its origin: display record i is filled with 0x10 + i and output record i with
  // 0x20 + i, so 0x11 can only come from display record 1.
  std::unique_ptr<CLWDS_AppFrontend> MakeApp(int32_t displays = 2, int32_t outputs = 1) {
    CLWDSP_AppFrontend param;
    param.hwndFrontend = reinterpret_cast<lwos::HWND>(0x1234);
    param.qDisplays = displays;
    param.qOutputs = outputs;
    // Fills all 4 records whatever the counts are, so the data beyond a count differs from cleared
    // storage.
    for (int i = 0; i < kFrontendRecordSlots; ++i) {
      std::memset(param.displays[i], 0x10 + i, kFrontendDisplayRecordSize);
      std::memset(param.outputs[i], 0x20 + i, kFrontendOutputRecordSize);
    }
    return Make<CLWDS_AppFrontend>(kDataSetNameAppFrontend, &param);
  }
};

// The category is what tells requests apart in these tests; the code is the same for all.
SLWUMA_BehaviourRequest Request(int32_t category, lw::SLWCompletion* completion = nullptr) {
  SLWUMA_BehaviourRequest request;
  request.category = category;
  request.code = 15;
  request.pCompletion = completion;
  return request;
}

int32_t Status(CLWDataSet* dataSet) {
  // Starts at a value no test expects, so a read that answers 1 without storing anything still
  // shows up.
  int32_t status = -7;
  EXPECT_EQ(dataSet->ReadChannel(kChannelStatus, &status, nullptr), 1);
  return status;
}

TEST_F(FrontendDataSetTest, EachClassHasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  struct Case {
    std::unique_ptr<CLWDataSet> dataSet;
    const char* className;
    // Channels that answer something other than -1 in at least one direction; they are left out of
    // the loop below.
    std::set<LWDataSetChannel> served;
  };
  std::vector<Case> cases;
  cases.push_back({MakeApp(), "CLWDS_AppFrontend", {4, 78, 79, 115, 117}});
  cases.push_back({Make<CLWDS_ManageIdleSubs>(kDataSetNameManageIdleSubs),
                   "CLWDS_ManageIdleSubs",
                   {115, 116, 117, 121, 122, 123, 133, 134, 136, 137}});
  cases.push_back(
      {Make<CLWDS_InternManage>(kDataSetNameInternManage), "CLWDS_InternManage", {117, 121, 122}});
  cases.push_back({Make<CLWDS_InterfaceStorage>("SA_IA_STORAGE"), "CLWDS_InterfaceStorage", {117}});
  std::set<LWDataSetChannel> all;
  alignas(8) uint8_t buffer[4096] = {};
  for (Case& c : cases) {
    const SLWDataSetClassInfo* info = FindDataSetClass(c.dataSet->type);
    // Stops the test here, because info is dereferenced on the next line.
    ASSERT_NE(info, nullptr) << c.className;
    EXPECT_STREQ(info->className, c.className);
    // Merges the channels of the four classes; numbers shared by several of them, such as 117,
    // count once.
    all.insert(c.served.begin(), c.served.end());
    for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
      if (c.served.count(channel) != 0) continue;
      // Both calls are made as the owner, so an answer of 0 for a foreign writer cannot take the
      // place of the expected -1.
      EXPECT_EQ(c.dataSet->ReadChannel(channel, buffer, owner.get()), -1)
          << c.className << " read " << channel;
      EXPECT_EQ(c.dataSet->WriteChannel(channel, buffer, owner.get()), -1)
          << c.className << " write " << channel;
    }
  }
  const auto listed = FrontendMailboxChannels();
  // Holds the published list and the four sets above together: a channel added to a class has to
  // be added in both places. Comparing as sets ignores order and repeats.
  EXPECT_EQ(all, std::set<LWDataSetChannel>(listed.begin(), listed.end()));
}

TEST(DataSetCatalogue, TypeNumbersAreUniqueAndFixedNamesMatchTheirClasses) {
  std::set<int32_t> types;
  std::set<std::string> classes;
  for (const SLWDataSetClassInfo& info : DataSetClassCatalogue()) {
    // insert reports false in `second` when the number is already there, which names the class
    // that repeats it.
    EXPECT_TRUE(types.insert(info.type).second) << info.className;
    EXPECT_TRUE(classes.insert(info.className).second) << info.className;
  }
  // A fixed total, to be changed whenever a class is added to or taken from the catalogue.
  EXPECT_EQ(types.size(), 49u);
  // Numbers no class has.
  for (int32_t type : {2, 3, 26, 45, 46, 54, -1}) EXPECT_EQ(FindDataSetClass(type), nullptr);
  struct Named {
    int32_t type;
    const char* name;
  };
  for (const Named& n : {Named{1, "APP"}, Named{13, "IDLE_ACTIVESUBS"}, Named{9, "MANAGE_INTERN"},
                         Named{43, "MANAGE_RESOURCE"}, Named{40, "MANAGE_ABSRESOURCE"},
                         Named{14, "CURRENT_IMGCNTBOARD"}, Named{11, "CURRENT_CONTENTCACHE"},
                         Named{10, "MANAGE_INTERN_PROCDESC"}, Named{20, "DEVINFO_OUT"},
                         Named{21, "DEVINFO_IN"}, Named{0, "INFO_OS"}, Named{25, "%s_BIGDATA"}}) {
    const SLWDataSetClassInfo* info = FindDataSetClass(n.type);
    ASSERT_NE(info, nullptr) << n.type;
    // Compares the text; EXPECT_EQ would compare the two pointers. The entry for type 25 is a
    // pattern with a %s in it, not a finished name.
    EXPECT_STREQ(info->registeredName, n.name);
  }
}

TEST_F(FrontendDataSetTest, AppTakesItsCreateParameterAndRefusesAnotherKind) {
  auto app = MakeApp(2, 0);
  EXPECT_EQ(app->hwndFrontend, reinterpret_cast<lwos::HWND>(0x1234));
  EXPECT_EQ(app->qDisplays, 2);
  EXPECT_EQ(app->qOutputs, 0);
  // Byte 83 is the last of the 84 in a display record, and 0x11 is the fill of record 1, so the
  // second record arrived whole and in its own slot.
  EXPECT_EQ(app->displays[1][83], 0x11);
  EXPECT_EQ(app->outputs[0][0], 0);  // a count of 0 clears the records
  EXPECT_EQ(app->request.target, -1);
  EXPECT_EQ(app->request.idRequester, -1);
  EXPECT_EQ(app->request.pCompletion, nullptr);

  // Filled in by hand because Make expects Create to succeed, while here the parameter has the
  // wrong type.
  CLWDataSetCreateParam plain;
  plain.SetName("APP");
  plain.entityId = nextId++;
  plain.core = &core;
  plain.pOwner = owner.get();
  CLWDS_AppFrontend refused;
  // The -1 from OnCreate comes out of Create.
  EXPECT_EQ(refused.Create(&plain), -1);
}

TEST_F(FrontendDataSetTest, AppRecordChannelsFixIndicesAndNeverChangeTheCount) {
  auto app = MakeApp(2, 1);
  // Sized for an output record, the larger of the two kinds, so it can take display records as
  // well.
  uint8_t record[kFrontendOutputRecordSize] = {};
  struct Case {
    LWDataSetChannel channel;
    int32_t index;
    int32_t expectedIndex;
    uint8_t expectedByte;
  };
  // With 2 displays and 1 output, display index 2 and output index 1 are the first ones out of
  // range. Both fall back to 0 although the array has a slot there, and so return 0x10 and 0x20.
  for (const Case& c : {Case{78, 7, 0, 0x10}, Case{78, 1, 1, 0x11}, Case{78, -3, 0, 0x10},
                        Case{78, 2, 0, 0x10}, Case{79, 0, 0, 0x20}, Case{79, 1, 0, 0x20}}) {
    // Built anew for each case, because the call overwrites the index.
    SLWFrontendRecordAccess access{c.index, record};
    EXPECT_EQ(app->ReadChannel(c.channel, &access, other.get()), 1);
    EXPECT_EQ(access.index, c.expectedIndex) << c.channel << " " << c.index;
    EXPECT_EQ(record[0], c.expectedByte) << c.channel << " " << c.index;
  }
  // Reads without a place to copy to.
  SLWFrontendRecordAccess noRecord{0, nullptr};
  // A null record fails a read, whereas in a write it means clearing the record.
  EXPECT_EQ(app->ReadChannel(78, &noRecord, other.get()), -1);
  EXPECT_EQ(app->ReadChannel(79, nullptr, other.get()), -1);

  // A write to index 5 lands in record 0, written back; a null record clears one record.
  std::memset(record, 0x77, sizeof(record));
  // 5 is not below the count of 2, so the write goes to record 0 instead of being refused.
  SLWFrontendRecordAccess write{5, record};
  EXPECT_EQ(app->WriteChannel(78, &write, other.get()), 1);
  EXPECT_EQ(write.index, 0);
  EXPECT_EQ(app->displays[0][0], 0x77);
  EXPECT_EQ(app->displays[0][kFrontendDisplayRecordSize - 1], 0x77);
  EXPECT_EQ(app->displays[1][0], 0x11);  // nothing beyond the 84 bytes
  SLWFrontendRecordAccess clear{1, nullptr};
  EXPECT_EQ(app->WriteChannel(78, &clear, other.get()), 1);
  EXPECT_EQ(app->displays[1][0], 0);
  // Clearing a record by a null pointer keeps it counted; the record stays readable as zeros.
  EXPECT_EQ(app->qDisplays, 2);
  // Without source every record goes and the count becomes 0.
  EXPECT_EQ(app->WriteChannel(79, nullptr, other.get()), 1);
  EXPECT_EQ(app->qOutputs, 0);
  EXPECT_EQ(app->outputs[3][95], 0);

  lwos::HWND window = reinterpret_cast<lwos::HWND>(0x99);
  // The channel carries the handle value itself, so both directions are given the address of a
  // handle variable.
  EXPECT_EQ(app->WriteChannel(4, &window, other.get()), 1);
  lwos::HWND read = nullptr;
  EXPECT_EQ(app->ReadChannel(4, &read, other.get()), 1);
  EXPECT_EQ(read, window);
}

TEST_F(FrontendDataSetTest, AppRequestSlotKeepsAWaitingRequestUntilItIsTaken) {
  auto app = MakeApp();
  // Without completions the second request replaces the first.
  SLWUMA_BehaviourRequest first = Request(3);
  SLWUMA_BehaviourRequest second = Request(4);
  EXPECT_EQ(app->WriteChannel(115, &first, other.get()), 1);
  EXPECT_EQ(app->WriteChannel(115, &second, other.get()), 1);
  // Two writes leave one bit and one request; the first request is gone without any answer to its
  // sender.
  EXPECT_EQ(Status(app.get()), kAppRequestWaiting);
  SLWUMA_BehaviourRequest out;
  EXPECT_EQ(app->ReadChannel(115, &out, other.get()), 1);
  EXPECT_EQ(out.category, 4);
  EXPECT_EQ(Status(app.get()), 0);
  // The read emptied the slot, so the category is back at 0 and the target at -1.
  EXPECT_EQ(app->request.category, 0);
  EXPECT_EQ(app->request.target, -1);

  // A request whose sender waits is never overwritten.
  lw::SLWCompletion completion;
  SLWUMA_BehaviourRequest waiting = Request(5, &completion);
  // Accepted because the read above left no completion pointer in the slot.
  EXPECT_EQ(app->WriteChannel(115, &waiting, other.get()), 1);
  EXPECT_EQ(app->WriteChannel(115, &second, other.get()), 0);
  // Even the owner cannot empty the slot while a sender waits; only a read, a halt or a release
  // frees it.
  EXPECT_EQ(app->WriteChannel(115, nullptr, owner.get()), 0);
  EXPECT_EQ(app->ReadChannel(115, &out, owner.get()), 1);
  EXPECT_EQ(out.category, 5);
  EXPECT_EQ(out.pCompletion, &completion);
  // A null source stores the empty request and still signals it.
  EXPECT_EQ(app->WriteChannel(115, nullptr, other.get()), 1);
  EXPECT_EQ(Status(app.get()), kAppRequestWaiting);
  // Refused before anything is taken, so the request and its bit would still be there for a proper
  // read.
  EXPECT_EQ(app->ReadChannel(115, nullptr, owner.get()), -1);
}

TEST_F(FrontendDataSetTest, StatusWordIsWrittenByTheOwnerOnly) {
  auto app = MakeApp();
  auto mailbox = Make<CLWDS_ManageIdleSubs>(kDataSetNameManageIdleSubs);
  auto intern = Make<CLWDS_InternManage>(kDataSetNameInternManage);
  auto storage = Make<CLWDS_InterfaceStorage>("SA_IA_STORAGE");
  // The word is stored whole, without being masked to the bits a data set defines, so any value
  // comes back unchanged.
  const int32_t value = 0x55;
  for (CLWDataSet* dataSet :
       std::initializer_list<CLWDataSet*>{app.get(), mailbox.get(), intern.get(), storage.get()}) {
    EXPECT_EQ(dataSet->WriteChannel(117, &value, other.get()), 0) << dataSet->type;
    // The refused write above must not have touched the word.
    EXPECT_EQ(Status(dataSet), 0) << dataSet->type;
    EXPECT_EQ(dataSet->WriteChannel(117, &value, owner.get()), 1) << dataSet->type;
    EXPECT_EQ(Status(dataSet), value) << dataSet->type;
    // A null source from the owner writes 0.
    EXPECT_EQ(dataSet->WriteChannel(117, nullptr, owner.get()), 1) << dataSet->type;
    EXPECT_EQ(Status(dataSet), 0) << dataSet->type;
    EXPECT_EQ(dataSet->ReadChannel(117, nullptr, owner.get()), -1) << dataSet->type;
  }
}

TEST_F(FrontendDataSetTest, InternSlotRules) {
  auto intern = Make<CLWDS_InternManage>(kDataSetNameInternManage);
  // The second field is the requester, and it is the one channel 121 matches against below.
  SLWHandOverRequest request{42, other.get(), {0, 7, 0, 0}};
  EXPECT_EQ(intern->WriteChannel(122, &request, other.get()), 1);
  EXPECT_EQ(Status(intern.get()), kInternRequestWaiting);
  // Any reader takes the bit, the request stays.
  SLWHandOverRequest out;
  EXPECT_EQ(intern->ReadChannel(122, &out, other.get()), 1);
  EXPECT_EQ(out.idAgent, 42);
  EXPECT_EQ(out.words[1], 7);
  EXPECT_EQ(Status(intern.get()), 0);
  // Looks at the member directly, since the cleared status bit no longer says that a request is
  // there.
  EXPECT_EQ(intern->request.idAgent, 42);
  // Only the owner empties the slot; the bit is left as it was.
  EXPECT_EQ(intern->WriteChannel(122, &request, other.get()), 1);
  EXPECT_EQ(intern->WriteChannel(122, nullptr, other.get()), 0);
  EXPECT_EQ(intern->WriteChannel(122, nullptr, owner.get()), 1);
  EXPECT_EQ(intern->request.idAgent, -1);
  // The bit was raised by the write before and the owner's null write did not lower it, so here it
  // stands over an empty slot.
  EXPECT_EQ(Status(intern.get()), kInternRequestWaiting);
  // Channel 121: owner only; 1 also when nothing matched.
  EXPECT_EQ(intern->WriteChannel(122, &request, other.get()), 1);
  EXPECT_EQ(intern->WriteChannel(121, other.get(), other.get()), 0);
  // The request came from `other`, so dropping `owner` matches nothing, yet the answer is 1 and
  // the request stays.
  EXPECT_EQ(intern->WriteChannel(121, owner.get(), owner.get()), 1);
  EXPECT_EQ(intern->request.idAgent, 42);
  EXPECT_EQ(intern->WriteChannel(121, other.get(), owner.get()), 1);
  EXPECT_EQ(intern->request.idAgent, -1);
  // A matching drop clears the bit together with the slot.
  EXPECT_EQ(Status(intern.get()), 0);
  EXPECT_EQ(intern->ReadChannel(122, nullptr, owner.get()), -1);
}

TEST_F(FrontendDataSetTest, MailboxQueuesCopyForOthersAndDrainForTheOwner) {
  auto mailbox = Make<CLWDS_ManageIdleSubs>(kDataSetNameManageIdleSubs);
  // Seven entries go beyond the five a queue holds at first, so each queue has to grow while it is
  // being filled.
  for (int32_t i = 1; i <= 7; ++i) {
    SLWUMA_BehaviourRequest request = Request(i);
    EXPECT_EQ(mailbox->WriteChannel(115, &request, other.get()), 1);
    // The code is copied out of the loop variable; the later check that the first entry is 1
    // depends on that.
    EXPECT_EQ(mailbox->WriteChannel(136, &i, other.get()), 1);
    SLWHandOverRequest handOver{i, other.get(), {}};
    EXPECT_EQ(mailbox->WriteChannel(122, &handOver, other.get()), 1);
  }
  // The bit for content selections is absent, as nothing was written to channel 133.
  const int32_t all = kMailboxBehaviourRequests | kMailboxHandOverRequests | kMailboxChangeCodes;
  EXPECT_EQ(Status(mailbox.get()), all);

  BehaviourRequestArray requests;
  EXPECT_EQ(mailbox->ReadChannel(116, &requests, other.get()), 1);
  ASSERT_EQ(requests.count, 7);
  EXPECT_EQ(requests.data[6].category, 7);
  // A read by an agent that is not the owner copies the queue and leaves both entries and bits in
  // place.
  EXPECT_EQ(mailbox->vRequests.count, 7);
  EXPECT_EQ(Status(mailbox.get()), all);

  // Another element size: the copy fails, the read answers 1, and even the owner's read keeps
  // the queue and its bit.
  HandOverRequestArray wrong;
  // The result alone does not tell that the copy failed; the caller sees it from the count of 0.
  EXPECT_EQ(mailbox->ReadChannel(116, &wrong, owner.get()), 1);
  EXPECT_EQ(wrong.count, 0);
  EXPECT_EQ(mailbox->vRequests.count, 7);
  EXPECT_EQ(Status(mailbox.get()), all);

  ChangeCodeArray codes;
  EXPECT_EQ(mailbox->ReadChannel(137, &codes, owner.get()), 1);
  ASSERT_EQ(codes.count, 7);
  EXPECT_EQ(codes.data[0], 1);
  // Each drain lowers only the bit of its own queue; the other two still hold their seven entries.
  EXPECT_EQ(Status(mailbox.get()), all & ~kMailboxChangeCodes);
  EXPECT_EQ(mailbox->ReadChannel(116, &requests, owner.get()), 1);
  EXPECT_EQ(Status(mailbox.get()), kMailboxHandOverRequests);
  HandOverRequestArray handOvers;
  EXPECT_EQ(mailbox->ReadChannel(123, &handOvers, owner.get()), 1);
  EXPECT_EQ(handOvers.count, 7);
  EXPECT_EQ(Status(mailbox.get()), 0);
  EXPECT_EQ(mailbox->vHandOvers.count, 0);

  for (LWDataSetChannel channel : {116u, 123u, 134u, 137u}) {
    EXPECT_EQ(mailbox->ReadChannel(channel, nullptr, owner.get()), -1) << channel;
  }
  for (LWDataSetChannel channel : {115u, 122u, 133u, 136u}) {
    // Null is an error for these queues, while the request slot of "APP" takes it as an empty
    // request.
    EXPECT_EQ(mailbox->WriteChannel(channel, nullptr, owner.get()), -1) << channel;
  }
  // The refused writes raised no bit.
  EXPECT_EQ(Status(mailbox.get()), 0);
}

// Senders that never pause can queue tens of thousands of requests before a drain: the queue
// moves its storage a few dozen times for them, not once every five requests.
TEST_F(FrontendDataSetTest, AFloodOfRequestsMovesTheMailboxStorageRarely) {
  auto mailbox = Make<CLWDS_ManageIdleSubs>(kDataSetNameManageIdleSubs);
  constexpr int32_t kRequests = 50'000;
  int moves = 0;
  // The address of the storage is watched: when it differs after an append, the queue has moved.
  const void* storage = mailbox->vRequests.data;
  for (int32_t i = 0; i < kRequests; ++i) {
    SLWUMA_BehaviourRequest request = Request(1 + i % 28);
    ASSERT_EQ(mailbox->WriteChannel(115, &request, other.get()), 1);
    if (mailbox->vRequests.data != storage) {
      ++moves;
      storage = mailbox->vRequests.data;
    }
  }
  // Growing by five entries at a time would take about 10,000 moves for 50,000 requests, so the
  // limit of 40 holds only if the step grows with the queue.
  EXPECT_LE(moves, 40);
  BehaviourRequestArray requests;
  EXPECT_EQ(mailbox->ReadChannel(116, &requests, owner.get()), 1);
  ASSERT_EQ(requests.count, kRequests);
  // 49,999 % 28 is 19, so the last request has category 20; finding it at the end shows that order
  // survived the moves.
  EXPECT_EQ(requests.data[kRequests - 1].category, 1 + (kRequests - 1) % 28);
  EXPECT_EQ(mailbox->vRequests.count, 0);
}

TEST_F(FrontendDataSetTest, MailboxSelectionsAreOwnedDeepCopiedAndDroppedByAgent) {
  auto mailbox = Make<CLWDS_ManageIdleSubs>(kDataSetNameManageIdleSubs);
  // Makes selections with the ids {100}, {100, 101} and {100, 101, 102}; the middle one belongs to
  // `owner`, the outer two to `other`.
  for (int32_t i = 0; i < 3; ++i) {
    // Not deleted in the test: a write that answers 1 hands the object over to the mailbox.
    auto* selection = new SLWContentSelection;
    selection->operation = kContentSubscribe;
    selection->idContent = i;
    selection->pAgent = i == 1 ? owner.get() : other.get();
    for (int32_t id = 0; id <= i; ++id) selection->vIds.PushBack(100 + id);
    EXPECT_EQ(mailbox->WriteChannel(133, selection, other.get()), 1);
  }
  EXPECT_EQ(Status(mailbox.get()), kMailboxContentSelections);

  // The caller's list has one node of its own that is reused, the rest is allocated.
  ContentSelectionList copy;
  copy.PushBack(new SLWContentSelection);
  EXPECT_EQ(mailbox->ReadChannel(134, &copy, other.get()), 1);
  ASSERT_EQ(copy.count, 3);
  EXPECT_EQ(copy.tail->vIds.count, 3);
  EXPECT_EQ(copy.tail->vIds.data[2], 102);
  // Separate storage for the ids, so the copy stays valid after the mailbox drops its own
  // selection.
  EXPECT_NE(copy.tail->vIds.data, mailbox->selections.tail->vIds.data);
  EXPECT_EQ(mailbox->selections.count, 3);

  // Channel 121: owner only, removes the agent's entries; 0 when nothing matched.
  SLWHandOverRequest handOver{5, other.get(), {}};
  // Gives `other` an entry in a second queue, so the drop below has to go through both.
  EXPECT_EQ(mailbox->WriteChannel(122, &handOver, other.get()), 1);
  EXPECT_EQ(mailbox->WriteChannel(121, other.get(), other.get()), 0);
  auto stranger = MakeAgent("SA_STRANGER");
  const int32_t before = Status(mailbox.get());
  // Here a drop that matches nothing answers 0, where "MANAGE_INTERN" answers 1.
  EXPECT_EQ(mailbox->WriteChannel(121, stranger.get(), owner.get()), 0);
  EXPECT_EQ(mailbox->WriteChannel(121, nullptr, owner.get()), 0);
  EXPECT_EQ(Status(mailbox.get()), before);
  EXPECT_EQ(mailbox->WriteChannel(121, other.get(), owner.get()), 1);
  EXPECT_EQ(mailbox->selections.count, 1);
  EXPECT_EQ(mailbox->vHandOvers.count, 0);
  // The hand-over queue became empty and lost its bit; the selection of `owner` is still waiting,
  // so that bit stays.
  EXPECT_EQ(Status(mailbox.get()), kMailboxContentSelections);
  EXPECT_EQ(mailbox->WriteChannel(121, owner.get(), owner.get()), 1);
  // The bit goes with the last selection.
  EXPECT_EQ(Status(mailbox.get()), 0);
}

TEST_F(FrontendDataSetTest, HaltAndReleaseEmptyTheQueuesAndSlots) {
  auto mailbox = Make<CLWDS_ManageIdleSubs>(kDataSetNameManageIdleSubs);
  auto intern = Make<CLWDS_InternManage>(kDataSetNameInternManage);
  int error = 0;
  ASSERT_EQ(mailbox->Start(&error), 1);
  ASSERT_EQ(intern->Start(&error), 1);
  SLWUMA_BehaviourRequest request = Request(2);
  SLWHandOverRequest handOver{3, other.get(), {}};
  // This test goes the full way: Start, the exclusive hold, WriteLocked, then UnlockAndNotify,
  // which ends the hold before Halt is called.
  ASSERT_EQ(mailbox->Lock(true, other.get(), testing::kTestTimeout), 1);
  EXPECT_EQ(mailbox->WriteLocked(other.get(), 115, &request), 1);
  EXPECT_EQ(mailbox->WriteLocked(other.get(), 133, new SLWContentSelection), 1);
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(other.get(), mailbox.get(), nullptr, false), 1);
  ASSERT_EQ(intern->Lock(true, other.get(), testing::kTestTimeout), 1);
  EXPECT_EQ(intern->WriteLocked(other.get(), 122, &handOver), 1);
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(other.get(), intern.get(), nullptr, false), 1);

  EXPECT_EQ(mailbox->Halt(testing::kTestTimeout), 1);
  EXPECT_EQ(intern->Halt(testing::kTestTimeout), 1);
  // The members are read directly, as the data set is halted at this point.
  EXPECT_EQ(mailbox->fStatus, 0);
  EXPECT_EQ(mailbox->vRequests.count, 0);
  EXPECT_TRUE(mailbox->selections.IsEmpty());
  EXPECT_NE(mailbox->vRequests.data, nullptr);  // halting keeps the storage
  EXPECT_EQ(intern->fStatus, 0);
  EXPECT_EQ(intern->request.idAgent, -1);
  EXPECT_EQ(mailbox->Release(), 1);
  // Release gives up the storage that the halt had kept.
  EXPECT_EQ(mailbox->vRequests.data, nullptr);
}

TEST_F(FrontendDataSetTest, MailboxOutOfMemoryKeepsQueuesAndBits) {
  auto mailbox = Make<CLWDS_ManageIdleSubs>(kDataSetNameManageIdleSubs);
  // A queue without storage: the failed first append leaves the bit clear.
  mailbox->vChangeCodes.Reserve(0, false);
  const int32_t code = 16;
  {
    // Allocations fail until the closing brace, so the checks after the block run under normal
    // conditions.
    lw::testing_support::ScopedAllocationFailure failing;
    EXPECT_EQ(mailbox->WriteChannel(136, &code, other.get()), -1);
  }
  EXPECT_EQ(mailbox->vChangeCodes.count, 0);
  EXPECT_EQ(Status(mailbox.get()), 0);

  // A full queue keeps its five requests when the sixth cannot be had.
  for (int32_t i = 0; i < 5; ++i) {
    // Five requests fit the storage the queue starts with, so only the sixth needs an allocation.
    SLWUMA_BehaviourRequest request = Request(i + 1);
    ASSERT_EQ(mailbox->WriteChannel(115, &request, other.get()), 1);
  }
  SLWUMA_BehaviourRequest sixth = Request(6);
  {
    lw::testing_support::ScopedAllocationFailure failing;
    EXPECT_EQ(mailbox->WriteChannel(115, &sixth, other.get()), -1);
  }
  ASSERT_EQ(mailbox->vRequests.count, 5);
  // The failed growth must leave the old storage in use with its last entry intact.
  EXPECT_EQ(mailbox->vRequests.data[4].category, 5);

  // The owner's read whose copy cannot be made answers 1 and loses nothing.
  BehaviourRequestArray requests;
  // Takes away the array's own storage, so the copy cannot succeed without an allocation.
  requests.Reserve(0, false);
  ContentSelectionList copy;
  // The selection is allocated before the failing block, so only the copies made by the reads can
  // fail.
  ASSERT_EQ(mailbox->WriteChannel(133, new SLWContentSelection, other.get()), 1);
  {
    lw::testing_support::ScopedAllocationFailure failing;
    EXPECT_EQ(mailbox->ReadChannel(116, &requests, owner.get()), 1);
    EXPECT_EQ(mailbox->ReadChannel(134, &copy, owner.get()), 1);
  }
  EXPECT_EQ(requests.count, 0);
  EXPECT_TRUE(copy.IsEmpty());
  // The owner's read drains a queue only once its copy exists; here no copy was made, so the
  // entries and both bits remain for another try.
  EXPECT_EQ(mailbox->vRequests.count, 5);
  EXPECT_EQ(mailbox->selections.count, 1);
  EXPECT_EQ(Status(mailbox.get()), kMailboxBehaviourRequests | kMailboxContentSelections);
}

TEST(ContentSelection, CopyResetsOnNullAndKeepsTargetIdsSeparate) {
  SLWContentSelection source;
  source.operation = kContentClaim;
  source.idContent = 9;
  source.vIds.PushBack(4);
  SLWContentSelection target;
  EXPECT_EQ(CopyContentSelection(&source, &target), 1);
  EXPECT_EQ(target.operation, kContentClaim);
  EXPECT_EQ(target.vIds.count, 1);
  // The ids are copied into storage of the target's own, so changing or destroying one selection
  // leaves the other alone.
  EXPECT_NE(target.vIds.data, source.vIds.data);
  // A null source is a valid call that resets the target: no operation, content -1 and no ids.
  EXPECT_EQ(CopyContentSelection(nullptr, &target), 1);
  EXPECT_EQ(target.operation, kContentNoOperation);
  EXPECT_EQ(target.idContent, -1);
  EXPECT_EQ(target.vIds.count, 0);
  // With no target there is nowhere to copy to, and the answer is 0 rather than -1.
  EXPECT_EQ(CopyContentSelection(&source, nullptr), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

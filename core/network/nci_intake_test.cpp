// The controlled core's bookkeeping: the check of a controller's first message, the replay lists
// built from the mirror, and the agent list a controller's receiver keeps.
#include "core/network/nci_intake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace lw {
namespace {

using LWRunTimeEnvironement::SLWRemoteFeatureNode;
using LWRunTimeEnvironement::SLWRemoteTaskNode;

std::vector<uint8_t> Hello(size_t size, int32_t code = kNciCodeConnect, int32_t major = 3,
                           int32_t minor = 21, const char16_t* platform = u"x86") {
  std::vector<uint8_t> bytes(size, 0);
  SLWNciHead head{};
  head.headSize = 92;
  head.totalSize = static_cast<int32_t>(size);
  head.sequence = 41;
  head.code = code;
  std::strcpy(head.sender, "CONTROLLER");
  std::memcpy(bytes.data(), &head, sizeof(head));
  if (size >= 172) {
    std::memcpy(bytes.data() + 92, &major, 4);
    std::memcpy(bytes.data() + 96, &minor, 4);
    std::memcpy(bytes.data() + 108, platform, std::char_traits<char16_t>::length(platform) * 2);
  }
  return bytes;
}

TEST(NciHello, TheFirstMessageMustBeAConnectOfTheSameVersionAndPlatform) {
  struct Case {
    const char* what;
    std::vector<uint8_t> message;
    int result;
    int32_t code;
    int32_t error;
  };
  const std::vector<Case> cases = {
      {"a short connect skips the version", Hello(171, 1, 9, 9), 1, 1, 0},
      {"the head alone", Hello(92), 1, 1, 0},
      {"a versioned connect", Hello(172), 1, 1, 0},
      {"another minor version", Hello(172, 1, 3, 22), 0, 1, kNciErrMismatch},
      {"another major version", Hello(200, 1, 2, 21), 0, 1, kNciErrMismatch},
      {"another platform", Hello(172, 1, 3, 21, u"x64"), 0, 1, kNciErrMismatch},
      {"a longer platform text", Hello(172, 1, 3, 21, u"x866"), 0, 1, kNciErrMismatch},
      {"no connect", Hello(172, 2), 0, 2, kNciErrNotConnect},
  };
  for (const Case& c : cases) {
    SLWNciHelloVerdict verdict;
    EXPECT_EQ(CheckNciHello(c.message.data(), c.message.size(), "x86", &verdict), c.result)
        << c.what;
    EXPECT_EQ(verdict.code, c.code) << c.what;
    EXPECT_EQ(verdict.error, c.error) << c.what;
    EXPECT_EQ(verdict.sequence, 41) << c.what;
    EXPECT_STREQ(verdict.sender, "CONTROLLER") << c.what;
  }
}

TEST(NciHello, AHeadWhoseSizesDoNotFitTheMessageIsNoMessage) {
  std::vector<uint8_t> message = Hello(172);
  const auto withWord = [&](size_t at, int32_t word) {
    std::vector<uint8_t> bytes = message;
    std::memcpy(bytes.data() + at, &word, 4);
    return bytes;
  };
  for (const std::vector<uint8_t>& bad :
       {withWord(4, 0x7FFFFFFF), withWord(4, 173), withWord(4, 91), withWord(0, 0x7FFFFFFF),
        withWord(0, 93), withWord(0, -1), std::vector<uint8_t>(message.begin(), message.end() - 1),
        std::vector<uint8_t>(91, 0)}) {
    SLWNciHelloVerdict verdict;
    EXPECT_EQ(CheckNciHello(bad.data(), bad.size(), "x86", &verdict), 0);
    EXPECT_EQ(verdict.code, kNciCodeUnread);
    EXPECT_EQ(verdict.sequence, 0);
    EXPECT_EQ(verdict.error, kNciErrReceive);
  }
}

TEST(NciReplay, ProcessesInAStateOtherThanOneGiveASecondRecord) {
  SLWList<SLWRemoteTaskNode> processes;
  for (int32_t state : {1, 3, 2, 0}) {
    auto* node = new SLWRemoteTaskNode();
    node->RemoteNumber() = 100 + state;
    node->AgentType() = 6;
    node->State() = state;
    processes.PushBack(node);
  }
  SLWNciMessageRecordArray out;
  out.Init();
  out.AddNew();
  ASSERT_EQ(BuildProcessReplay(processes, &out), 1);
  ASSERT_EQ(out.count, 7);
  const auto expect = [&](int32_t i, std::vector<int32_t> words) {
    for (int32_t w = 0; w < 7; ++w) EXPECT_EQ(out[i].words[w], words[w]) << i << ":" << w;
  };
  expect(0, {0, 1035, 0x10006, 101, 0, 0, 0});
  expect(1, {0, 1035, 0x10006, 103, 0, 0, 0});
  expect(2, {0, 1039, 1, 103, 0, 0, 0});
  expect(3, {0, 1035, 0x10006, 102, 0, 0, 0});
  expect(4, {0, 1038, 1, 102, 0, 0, 0});
  expect(6, {0, 1037, 1, 100, 0, 0, 0});

  SLWList<SLWRemoteFeatureNode> interactions;
  auto* node = new SLWRemoteFeatureNode();
  node->agentNumber = 3;
  node->interactionNumber = 17;
  node->interactionType = 9;
  node->qPending = 1;
  node->members.AddNew();
  node->members.AddNew();
  interactions.PushBack(node);
  ASSERT_EQ(BuildInteractionReplay(interactions, &out), 1);
  ASSERT_EQ(out.count, 1);
  expect(0, {0, 1031, 9, (3 << 16) | 17, 0, 2, 1});
  processes.Clear();
  ASSERT_EQ(BuildProcessReplay(processes, &out), 1);
  EXPECT_EQ(out.count, 0);
}

TEST(NciControllerAgents, StartedAgentsAreRecordedOnceAndForgotten) {
  SLWTaskArray agents;
  agents.Init();
  SLWTaskEntry* entry = RecordControllerAgent(&agents, 55, 6, 2, "CONTROLLER");
  ASSERT_NE(entry, nullptr);
  entry->finalId = 9;
  entry = RecordControllerAgent(&agents, 55, 7, 3, "CONTROLLER");
  ASSERT_EQ(agents.count, 1) << "found again, not added";
  EXPECT_EQ(entry->requestKind, 7);
  EXPECT_EQ(entry->finalId, -1) << "reset before it is filled";
  EXPECT_EQ(entry->word0, kTaskRunning);
  EXPECT_EQ(entry->words[0], kRemoteOriginKind);
  EXPECT_EQ(entry->words[1], 3);
  EXPECT_STREQ(entry->name, "CONTROLLER");
  RecordControllerAgent(&agents, 56, 6, -1, "CONTROLLER");
  EXPECT_EQ(ForgetControllerAgent(&agents, 55), 1);
  ASSERT_EQ(agents.count, 1);
  EXPECT_EQ(agents[0].agentNumber, 56);
  EXPECT_EQ(ForgetControllerAgent(&agents, 99), 1) << "nothing to forget";
}

TEST(NciReport, ServedRequestsAreReportedByTheirCategory) {
  const SLWNciMessageRecord started = StartedAgentRecord(0x30006, 55);
  EXPECT_EQ(started.words[1], kMsgAgentStarted);
  EXPECT_EQ(started.words[2], 0x10006);
  EXPECT_EQ(started.words[3], 55);
  struct Case {
    int32_t category, word16;
    bool completion, all;
    int result;
    int32_t message;
  } cases[] = {
      {9, 1, false, false, 1, kMsgRequestDoneWithPayload},
      {20, 1, false, false, 1, kMsgRequestDoneWithPayload},
      {11, 0, false, false, 0, 0},  // no word at byte 16
      {11, 1, true, false, 0, 0},   // a completion object
      {5, 1, false, false, 0, 0},   // only with the flag
      {5, 1, false, true, 1, kMsgRequestDone},
      {2, 1, false, true, 0, 0},  // started and stopped agents are reported apart
      {3, 1, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SLWNciMessageRecord record{};
    EXPECT_EQ(RequestDoneRecord(c.category, 7, c.word16, c.completion, c.all, &record), c.result)
        << c.category;
    if (c.result == 1) {
      EXPECT_EQ(record.words[1], c.message);
      EXPECT_EQ(record.words[2], 7);
      EXPECT_EQ(record.words[3], 0);
    }
  }
}

}  // namespace
}  // namespace lw

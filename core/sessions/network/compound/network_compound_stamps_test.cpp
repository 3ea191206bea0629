// The super compound on the cores as their display lists tell it: the stamps of the new and the
// previous super compound, setting the previous one aside, and the selection of the new one's
// entries for the correction preview.
#include "core/sessions/network/compound/network_compound_stamps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/agents/process_kinds.h"
#include "core/imaging/records/remote_core.h"

namespace LWRunTimeEnvironement {
namespace {

// Stamps made here differ in the minute alone, the seconds and milliseconds staying zero, so a
// test that sees two of them told apart knows it was the minute that did it.
lwos::SYSTEMTIME Time(uint16_t minute) {
  lwos::SYSTEMTIME time{};
  time.wYear = 2026;
  time.wMonth = 12;
  time.wDay = 30;
  time.wHour = 21;
  time.wMinute = minute;
  return time;
}

const lwos::SYSTEMTIME kNew = Time(40);
const lwos::SYSTEMTIME kPrevious = Time(10);
constexpr int32_t kPresenter = 9;

// A plain display entry, kind 0 and without a stamp; Stamped starts from it, so both kinds carry
// the same agent type and id and differ in kind and time.
lw::SLWRemoteDisplayEntry Display(int32_t index, const char* core) {
  lw::SLWRemoteDisplayEntry entry;
  entry.resID = index;
  entry.tKind = 0;
  entry.processKind = kProcessKindNetPresenter;
  entry.iIndex = kPresenter;
  std::strncpy(entry.szName, core, sizeof entry.szName - 1);
  return entry;
}

lw::SLWRemoteDisplayEntry Stamped(int32_t index, const char* core, const lwos::SYSTEMTIME& time) {
  lw::SLWRemoteDisplayEntry entry = Display(index, core);
  entry.tKind = lw::kRemoteEntryCalibration;
  lw::SetRemoteEntryTimeStamp(&entry, time);
  return entry;
}

// PC-A lists the new super compound (entry 3), PC-B only the previous one (entry 5), PC-C left.
std::vector<SLWNetCalibCoreNode> Cores() {
  // The stamped entry is pushed last on each list, and the tests rely on that: back() and
  // pop_back() reach it, while the unstamped display 0 stays in front as an entry the search has
  // to pass over.
  std::vector<SLWNetCalibCoreNode> cores(3);
  const char* names[] = {"PC-A", "PC-B", "PC-C"};
  for (size_t i = 0; i < cores.size(); ++i) {
    cores[i].name = names[i];
    cores[i].bConnected = i < 2 ? 1 : 0;
    cores[i].bListAnswered = 1;
    cores[i].displayList.push_back(Display(0, names[i]));
  }
  cores[0].displayList.push_back(Stamped(3, "PC-A", kNew));
  cores[1].displayList.push_back(Stamped(5, "PC-B", kPrevious));
  cores[2].displayList.push_back(Stamped(7, "PC-C", kPrevious));  // a core that left
  return cores;
}

// Reads the words from the front of a message; bytes must hold at least count * 4 bytes, since the
// copy checks nothing.
std::vector<int32_t> Words(const std::vector<uint8_t>& bytes, size_t count) {
  std::vector<int32_t> words(count);
  std::memcpy(words.data(), bytes.data(), count * sizeof(int32_t));
  return words;
}

TEST(NetCompoundStamps, TheRunWaitsUntilEveryCoreListsTheNewSuperCompound) {
  std::vector<SLWNetCalibCoreNode> cores = Cores();
  int err = -1;
  EXPECT_EQ(MatchStampedCompounds(cores, kNew, &err), 0);
  EXPECT_EQ(err, 9);
  // PC-B now lists the old entry 5 and the new entry 6 together, which is enough for a match: the
  // new stamp has to be there, the previous one need not be gone.
  cores[1].displayList.push_back(Stamped(6, "PC-B", kNew));
  EXPECT_EQ(MatchStampedCompounds(cores, kNew, &err), 1);
  EXPECT_EQ(err, 0);
  ASSERT_NE(FindStampedEntry(cores[1], kNew), nullptr);
  EXPECT_EQ(FindStampedEntry(cores[1], kNew)->resID, 6);
  EXPECT_EQ(FindStampedEntry(cores[1], Time(41)), nullptr) << "a minute later is another one";
  // Month 13 cannot be converted to a file time, so the call ends with -1 and does not answer "not
  // yet", which would keep a caller waiting.
  lwos::SYSTEMTIME bad = kNew;
  bad.wMonth = 13;
  EXPECT_EQ(MatchStampedCompounds(cores, bad, &err), -1);
  EXPECT_EQ(err, 5);
  // With no answered list there is nothing to compare, and that must count as an error, not as
  // every core having matched.
  for (auto& core : cores) core.bListAnswered = 0;
  EXPECT_EQ(MatchStampedCompounds(cores, kNew, &err), -1) << "no core checked";
  EXPECT_EQ(err, 81);
}

TEST(NetCompoundStamps, ThePreviousSuperCompoundIsSetAsideWhereItIsListedAndWaitedOut) {
  std::vector<SLWNetCalibCoreNode> cores = Cores();
  std::vector<std::pair<std::string, std::vector<int32_t>>> sent;
  // Captured by reference, so the table at the end of the test can turn the same sender into one
  // that refuses.
  int answer = 1;
  const SLWNetBlockSender send = [&](const char* core, const std::vector<uint8_t>& block) {
    EXPECT_EQ(block.size(), 48u) << "a header alone";
    sent.emplace_back(core, Words(block, 12));
    return answer;
  };
  int err = -1;
  EXPECT_EQ(ReleasePreviousSuperCompound(cores, &kPrevious, send, &err), 1);
  // The fourth word, 5, is the resID of PC-B's stamped entry. PC-C lists the same stamp as entry 7
  // but is not connected, so nothing goes to it.
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::vector<int32_t>>>{
                      {"PC-B", {4, -1, -1, 5, 17, 0, 0, 0, 0, 0, 0, 0}}}))
      << "only the connected core that lists it, by its entry";
  EXPECT_EQ(WaitPreviousStampGone(cores, &kPrevious, &err), 0);
  // Takes entry 5 off PC-B. PC-C still lists the previous stamp, yet the wait ends, because a core
  // that is not connected does not hold it up.
  cores[1].displayList.pop_back();
  EXPECT_EQ(WaitPreviousStampGone(cores, &kPrevious, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(WaitPreviousStampGone(cores, nullptr, &err), 1);
  EXPECT_EQ(err, 1);

  // The second row depends on the pop_back above, after which no connected core lists kPrevious.
  // The third passes kNew as the previous stamp because PC-A still lists that one, so a block does
  // go out and is answered with 0.
  const struct {
    const char* what;
    const lwos::SYSTEMTIME* previous;
    int answer;
    int error;
  } failures[] = {
      {"no previous super compound", nullptr, 1, 1},
      {"no core lists it any more", &kPrevious, 1, 74},
      {"refused", &kNew, 0, 74},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    answer = c.answer;
    EXPECT_EQ(ReleasePreviousSuperCompound(cores, c.previous, send, &err), -1);
    EXPECT_EQ(err, c.error);
  }
}

TEST(NetCompoundStamps, EachCoreSelectsTheNewSuperCompoundForThePreviewAndDeselectsItAfter) {
  std::vector<SLWNetCalibCoreNode> cores = Cores();
  cores[1].displayList.push_back(Stamped(6, "PC-B", kNew));
  cores[1].displayList.back().bSelected = 1;  // selected there already
  cores[0].selected.push_back(Display(0, "PC-A"));  // a selection of the run before
  std::vector<std::pair<std::string, std::vector<int32_t>>> sent;
  SLWStampSelectionRequest request;
  request.interactive = true;
  request.firstCore = true;
  request.created = kNew;
  request.send = [&](const char* core, const std::vector<uint8_t>& payload) {
    EXPECT_EQ(payload.size(), 116u) << "a header and one entry";
    // 116 bytes are 29 words, so word 28, the wish to select (1) or deselect (0), is the last one
    // of the payload.
    std::vector<int32_t> words = Words(payload, 29);
    sent.emplace_back(core, std::vector<int32_t>{words[0], words[1], words[2], words[4],
                                                  words[6], words[28]});
    return 1;
  };
  size_t index = 0;
  int err = -1;
  ASSERT_EQ(SendStampSelection(&cores, &index, request, &err), 0);
  EXPECT_EQ(err, 0);
  // {agent type, agent id, count, entry's display index, kind, wish}
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::vector<int32_t>>>{
                      {"PC-A", {22, kPresenter, 1, 3, 4, 1}}}));
  // The old display 0 is gone and the stamped entry 3 has taken its place, hence one entry and not
  // two.
  ASSERT_EQ(cores[0].selected.size(), 1u) << "the run's earlier selection emptied";
  EXPECT_EQ(AllSelectedConfirmed(cores), 0);
  // Left true, the flag would empty every core's selection again, PC-A's new one included. The
  // index is moved on by hand, since the call leaves it at the core it handled.
  request.firstCore = false;
  index = 1;
  EXPECT_EQ(SendStampSelection(&cores, &index, request, &err), 1);
  EXPECT_EQ(err, 1) << "selected on PC-B already: nothing asked";
  EXPECT_EQ(sent.size(), 1u);
  // Err 21 with result 1 means the round is finished; the same code with -1, in the test below,
  // means a connected core without a display list.
  index = 2;
  EXPECT_EQ(SendStampSelection(&cores, &index, request, &err), 1);
  EXPECT_EQ(err, 21) << "PC-C left: no core after PC-B";
  // The change is made in the display list, not in the copy under selected: the confirmation has
  // to follow what the core last reported.
  cores[0].displayList.back().bSelected = 1;  // PC-A's list after it selected
  EXPECT_EQ(AllSelectedConfirmed(cores), 1);
  EXPECT_EQ(NoSelectedConfirmed(cores), 0);

  sent.clear();
  ASSERT_EQ(SendDisplaySelections(cores, request.send, &err), 1);
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::vector<int32_t>>>{
                      {"PC-A", {22, kPresenter, 1, 3, 4, 0}},
                      {"PC-B", {22, kPresenter, 1, 6, 4, 0}}}));
  for (auto& core : cores) core.displayList.back().bSelected = 0;
  EXPECT_EQ(NoSelectedConfirmed(cores), 1);
  sent.clear();
  ASSERT_EQ(SendDisplaySelections(cores, request.send, &err), 1);
  EXPECT_TRUE(sent.empty()) << "nothing selected is left to deselect";
}

TEST(NetCompoundStamps, AStampSelectionThatCannotBeAskedSaysWhy) {
  // Each row changes one condition of a request that would otherwise be sent to PC-A; a null
  // change leaves the cores as Cores() builds them, and handedOver is what the sender answers.
  const struct {
    const char* what;
    bool interactive;
    void (*change)(std::vector<SLWNetCalibCoreNode>*);
    int handedOver;
    int result, error;
  } cases[] = {
      {"not interactive", false, nullptr, 1, 1, 1},
      {"no display list", true, [](std::vector<SLWNetCalibCoreNode>* c) {
         (*c)[0].bListAnswered = 0;
       }, 1, -1, 21},
      {"no stamped entry", true, [](std::vector<SLWNetCalibCoreNode>* c) {
         (*c)[0].displayList.pop_back();
       }, 1, -1, 5},
      {"not handed over", true, nullptr, 0, -1, 74},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SLWNetCalibCoreNode> cores = Cores();
    if (c.change != nullptr) c.change(&cores);
    SLWStampSelectionRequest request;
    request.interactive = c.interactive;
    request.created = kNew;
    request.send = [&](const char*, const std::vector<uint8_t>&) { return c.handedOver; };
    size_t index = 0;
    int err = -1;
    EXPECT_EQ(SendStampSelection(&cores, &index, request, &err), c.result);
    EXPECT_EQ(err, c.error);
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement

/*
 * Drives the display choice with hand-built entries and byte buffers, with no session or link
 * behind it. The tests follow the data along its path: a core's answer becomes a type-34 block,
 * the blocks merge into the offered entries, a task's elements mark some of them, and the marks
 * become selection changes and then payloads per core. Payloads are plain bytes, so the checks
 * copy words out at fixed offsets, which ties the expected numbers to the layouts in the header.
 * Blocks that receive buffers are freed by the test that had them filled.
 */
#include "core/sessions/network/network_calib_displays.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/agents/process_kinds.h"

namespace LWRunTimeEnvironement {
namespace {

// A display of core at monitor, optionally one part (row, col of rows x cols) of a split one.
lw::SLWRemoteDisplayEntry Display(const char* core, int32_t index, int32_t monitor,
                                  const char16_t* title = u"", int32_t row = 0, int32_t col = 0,
                                  int32_t rows = 0, int32_t cols = 0) {
  // bSelected keeps its default, and the selection test counts on that being 0: its first and last
  // entries must read as not yet selected.
  lw::SLWRemoteDisplayEntry entry;
  entry.resID = index;
  entry.iDeviceWord0 = monitor;
  entry.tKind = 0;
  entry.splitRow = row;
  entry.splitCol = col;
  // These two hold the size of the split, not a position; the default 0 x 0 stands for a display
  // that is not split.
  entry.splitRowQ = rows;
  entry.splitColQ = cols;
  // The kind and iIndex come back as the first two header words of a selection message, checked
  // below as 22 and 40.
  entry.processKind = kProcessKindNetPresenter;
  entry.iIndex = 40;
  std::snprintf(entry.szName, sizeof entry.szName, "%s", core);
  // The copy checks no length, so a title must fit descStr.
  std::u16string wide(title);
  std::copy(wide.begin(), wide.end(), entry.descStr);
  return entry;
}

// Row and column -1 with a 0 x 0 split name the whole display; 0, 1 of 1 x 2 names its right-hand
// part only. The handle is what gets compared with an entry's iDeviceWord0.
SLWTaskDisplayElement Element(const char* core, int32_t handle, const char16_t* name = u"",
                              int32_t row = -1, int32_t col = -1, int32_t rows = 0,
                              int32_t cols = 0) {
  // Zeroing the element is what terminates szName, since the copy below brings no terminator;
  // names must stay under 128 characters.
  SLWTaskDisplayElement element{};
  element.hDisplay = handle;
  element.splitRow = row;
  element.splitCol = col;
  element.splitRows = rows;
  element.splitCols = cols;
  std::snprintf(element.szCore, sizeof element.szCore, "%s", core);
  std::u16string wide(name);
  std::copy(wide.begin(), wide.end(), element.szName);
  return element;
}

TEST(NetCalibDisplays, OnlyDisplaysWithAnIndexOfTheCoresListsAreOffered) {
  // Of these three only handle 11 may come through: 12 has index -1 and 13 becomes kind 4 below.
  std::vector<lw::SLWRemoteDisplayEntry> a{Display("PC-A", 0, 11), Display("PC-A", -1, 12),
                                           Display("PC-A", 1, 13)};
  a[2].tKind = 4;  // a running calibration, not a display
  std::vector<lw::SLWRemoteDisplayEntry> b{Display("PC-B", 0, 21)};
  lw::SLWUMA_GUICtrlData listA, listB, wrong;
  ASSERT_EQ(MakeDisplayListBlock(a, false, &listA), 1);
  ASSERT_EQ(MakeDisplayListBlock(b, false, &listB), 1);
  ASSERT_EQ(MakeDisplayListBlock(b, false, &wrong), 1);
  // This block carries the same entry as listB, so reading it in spite of its type would give
  // three offered displays instead of two.
  wrong.type = 33;
  // A null list is skipped without ending the walk: listB after it still counts.
  const auto offered = CollectUsableDisplays({&listA, &wrong, nullptr, &listB});
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0].iDeviceWord0, 11);
  EXPECT_EQ(offered[1].iDeviceWord0, 21);

  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(MakeDisplayListBlock(offered, true, &block), 1);
  int32_t init[2];
  ASSERT_EQ(block.initSize, sizeof init);
  std::memcpy(init, block.initBuffer, sizeof init);
  EXPECT_EQ(init[0], 1) << "a task's run says so to the front end";
  EXPECT_EQ(init[1], 2);
  EXPECT_EQ(block.workSize, 2 * sizeof(lw::SLWRemoteDisplayEntry));
  for (auto* b2 : {&listA, &listB, &wrong, &block}) b2->Free();
}

TEST(NetCalibDisplays, ATasksDisplayListChoosesTheDisplaysItNames) {
  // Handle 12 appears twice because its two entries are the parts of one 1 x 2 split, and handle
  // 11 exists on both cores, so a handle identifies a display only together with its core.
  const std::vector<lw::SLWRemoteDisplayEntry> entries{
      Display("PC-A", 0, 11, u"Left"),
      Display("PC-A", 1, 12, u"Wall", 0, 0, 1, 2),
      Display("PC-A", 2, 12, u"Wall", 0, 1, 1, 2),
      Display("PC-B", 0, 11, u"Right"),
  };
  const std::vector<std::string> cores{"PC-A", "PC-B"};
  // The chosen flags follow the order of entries, not of elements: naming PC-B before PC-A still
  // gives {1, 0, 0, 1}. For the error cases they stay empty and are not compared.
  const struct {
    const char* what;
    std::vector<SLWTaskDisplayElement> elements;
    int error;
    std::vector<uint8_t> chosen;
    bool namesChanged;
  } cases[] = {
      {"a plain display of each core, by handle and core",
       {Element("PC-B", 11), Element("PC-A", 11)}, 0, {1, 0, 0, 1}, false},
      {"a split display takes every part", {Element("PC-A", 12)}, 0, {0, 1, 1, 0}, false},
      {"one part of a split display takes only that part",
       {Element("PC-A", 12, u"", 0, 1, 1, 2)}, 0, {0, 0, 1, 0}, false},
      {"a handle named twice is taken once", {Element("PC-A", 11, u"X"), Element("PC-A", 11)}, 0,
       {1, 0, 0, 0}, true},
      {"an equal name changes nothing", {Element("PC-A", 11, u"Left")}, 0, {1, 0, 0, 0}, false},
      {"no display of that handle", {Element("PC-A", 99)}, kErrChoiceNoDisplay, {}, false},
      {"the same handle on another core is not it", {Element("PC-B", 12)}, kErrChoiceNoDisplay,
       {}, false},
      {"a core not in the run", {Element("PC-C", 11)}, kErrChoiceUnknownCore, {}, false},
      {"an empty list chooses nothing", {}, 0, {0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SLWDisplayChoice choice;
    ASSERT_EQ(ChooseTaskDisplays(c.elements, entries, cores, &choice), c.error);
    if (c.error != 0) continue;
    EXPECT_EQ(choice.chosen, c.chosen);
    EXPECT_EQ(choice.namesChanged, c.namesChanged);
  }
}

// Both parts take the one name of the element, so the position is appended to keep their titles
// apart.
TEST(NetCalibDisplays, ANamedSplitDisplayTitlesEachPartWithItsPosition) {
  const std::vector<lw::SLWRemoteDisplayEntry> entries{
      Display("PC-A", 1, 12, u"Wall", 0, 0, 1, 2),
      Display("PC-A", 2, 12, u"Wall", 0, 1, 1, 2),
  };
  SLWDisplayChoice choice;
  ASSERT_EQ(ChooseTaskDisplays({Element("PC-A", 12, u"Stage")}, entries, {"PC-A"}, &choice), 0);
  EXPECT_TRUE(choice.namesChanged);
  EXPECT_EQ(choice.titles[0], u"Stage  [ 0,0 ]");
  EXPECT_EQ(choice.titles[1], u"Stage  [ 0,1 ]");
}

TEST(NetCalibDisplays, OnlyDisplaysWhoseSelectionChangesAreToldGroupedByAgentAndCore) {
  std::vector<lw::SLWRemoteDisplayEntry> entries{
      Display("PC-A", 0, 11), Display("PC-A", 1, 12), Display("PC-B", 0, 21),
      Display("PC-B", 1, 22)};
  entries[1].bSelected = 1;  // selected before, not chosen now: deselected
  entries[2].bSelected = 1;  // selected and chosen: unchanged
  SLWDisplayChoice choice;
  // Against bSelected {0, 1, 1, 0} this gives select, deselect, nothing, select: three changes.
  choice.chosen = {1, 0, 1, 1};
  const auto changes = BuildSelectionChanges(entries, choice);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].iMonitor, 11);
  EXPECT_EQ(changes[0].bSelect, 1);
  EXPECT_EQ(changes[1].iMonitor, 12);
  EXPECT_EQ(changes[1].bSelect, 0);
  EXPECT_EQ(changes[2].iMonitor, 22);
  EXPECT_EQ(changes[2].bChange, 1);

  const auto messages = GroupSelectionChanges(changes);
  // All entries share agent id 40, so it is the core that splits the run: two changes make 16 +
  // 200 = 216 bytes for PC-A, one makes 116 for PC-B.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].core, "PC-A");
  EXPECT_EQ(messages[0].payload.size(), 16u + 2 * sizeof(SLWDisplaySelChange));
  int32_t header[4];
  std::memcpy(header, messages[0].payload.data(), sizeof header);
  EXPECT_EQ(header[0], 22);
  EXPECT_EQ(header[1], 40);
  EXPECT_EQ(header[2], 2);
  EXPECT_EQ(messages[1].core, "PC-B");
  EXPECT_EQ(messages[1].payload.size(), 16u + sizeof(SLWDisplaySelChange));
}

// Before the runs the presenters let go of the chosen displays (a core's calibration takes only
// free ones): every selected display is unlinked, in one message per presenter.
TEST(NetCalibDisplays, TheChosenDisplaysAreEachUnlinkedAtTheirPresenterForTheRuns) {
  std::vector<lw::SLWRemoteDisplayEntry> selected{Display("PC-A", 0, 11), Display("PC-A", 1, 12)};
  for (auto& entry : selected) entry.bSelected = 1;
  const auto releases = SelectionReleases(selected);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].core, "PC-A");
  ASSERT_EQ(releases[0].payload.size(), 16u + 2 * sizeof(SLWDisplaySelChange));
  for (size_t i = 0; i < 2; ++i) {
    SLWDisplaySelChange change;
    // Change i starts at 16 + i * 100, so at 16 and 116.
    std::memcpy(&change, releases[0].payload.data() + 16 + i * sizeof change, sizeof change);
    EXPECT_EQ(change.iMonitor, selected[i].iDeviceWord0);
    EXPECT_EQ(change.bChange, 1);
    EXPECT_EQ(change.bSelect, 0) << "display " << i << " stays linked";
  }
  // A presenter that holds nothing selected is sent nothing.
  selected[0].bSelected = selected[1].bSelected = 0;
  EXPECT_TRUE(SelectionReleases(selected).empty());
  EXPECT_TRUE(SelectionReleases({}).empty());
}

// The answer of request 18: query, head, init and work; an answer shorter than its head says, or
// of another control type, gives no list.
TEST(NetCalibDisplays, ACoresDisplayListIsReadFromItsAnswerOnlyWhenWhole) {
  const lw::SLWRemoteDisplayEntry entry = Display("PC-A", 0, 11);
  // The bytes appended are the same whatever workSize claims, which lets the head disagree with
  // what really follows it.
  auto answerOf = [&](uint32_t type, uint32_t workSize) {
    std::vector<uint8_t> answer(108, 0);
    const uint32_t head[5] = {type, 8, 0, workSize, 0};
    const int32_t init[2] = {0, 1};
    const auto* h = reinterpret_cast<const uint8_t*>(head);
    const auto* i = reinterpret_cast<const uint8_t*>(init);
    const auto* e = reinterpret_cast<const uint8_t*>(&entry);
    answer.insert(answer.end(), h, h + sizeof head);
    answer.insert(answer.end(), i, i + sizeof init);
    answer.insert(answer.end(), e, e + sizeof entry);
    return answer;
  };
  lw::SLWUMA_GUICtrlData block;
  const auto whole = answerOf(34, sizeof entry);
  ASSERT_EQ(ReadDisplayListAnswer(whole.data(), static_cast<uint32_t>(whole.size()), &block), 1);
  const auto offered = CollectUsableDisplays({&block});
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].iDeviceWord0, 11);
  const auto claimsMore = answerOf(34, sizeof entry + 1);
  EXPECT_EQ(ReadDisplayListAnswer(claimsMore.data(), static_cast<uint32_t>(claimsMore.size()),
                                  &block), 0);
  // The block still held the list of the successful read, so the null shows that a failed read
  // leaves no earlier list behind.
  EXPECT_EQ(block.workBuffer, nullptr);
  const auto other = answerOf(33, sizeof entry);
  EXPECT_EQ(ReadDisplayListAnswer(other.data(), static_cast<uint32_t>(other.size()), &block), 0);
  // 100 bytes end inside the 108-byte query, before any head.
  EXPECT_EQ(ReadDisplayListAnswer(whole.data(), 100, &block), 0);
  // In 32 bits 108 + 20 + 8 + 0xFFFFFFF0 wraps to 120, less than the answer's real size, so a
  // length check on a wrapped sum would accept it.
  const auto huge = answerOf(34, 0xFFFFFFF0u);
  EXPECT_EQ(ReadDisplayListAnswer(huge.data(), static_cast<uint32_t>(huge.size()), &block), 0);
  block.Free();
}

TEST(NetCalibDisplays, ATasksMemberListsWholeElementsOnly) {
  const SLWTaskDisplayElement elements[2] = {Element("PC-A", 11), Element("PC-B", 12)};
  lw::SLWUMA_GUICtrlData member;
  // 2 * 360 - 1 = 719 bytes hold one whole element and 359 bytes of the next.
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&member, sizeof elements - 1, elements), 1);
  const auto listed = TaskMemberDisplays(member);
  ASSERT_EQ(listed.size(), 1u) << "a cut element is left out";
  EXPECT_STREQ(listed[0].szCore, "PC-A");
  member.Free();
}

// The renaming of a core's titled displays: the query's words replaced, one entry per title, a
// title too long for its field cut so that it stays terminated.
TEST(NetCalibDisplays, TitledDisplaysAreRenamedInOneMessageForTheirCore) {
  // The filler is neither 0 nor a value written later, so untouched query bytes can be told from
  // replaced ones.
  const std::vector<uint8_t> query(108, 0x55);
  const std::u16string longTitle(200, u'x');
  const auto bytes = BuildDisplayTitleMessage(query, 7, 9, {3, 5}, {u"Stage", longTitle});
  // 132 is the 108-byte query, the 20-byte head and the 4-byte count; the entries start there.
  ASSERT_EQ(bytes.size(), 132u + 2 * 1068u);
  auto word = [&](size_t at) {
    int32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
  };
  EXPECT_EQ(word(0), 0x55555555) << "the rest of the query stays";
  EXPECT_EQ(word(4), 7);
  EXPECT_EQ(word(8), 9);
  EXPECT_EQ(word(24), 2);
  EXPECT_EQ(word(108), 14);
  EXPECT_EQ(word(112), 4);
  EXPECT_EQ(word(120), 2 * 1068);
  EXPECT_EQ(word(128), 2);
  // The display index is the fifth word of an entry, after four words of 1.
  EXPECT_EQ(word(132 + 16), 3);
  EXPECT_EQ(word(132 + 1068 + 16), 5);
  EXPECT_EQ(word(132 + 1064), 1);
  std::u16string first(reinterpret_cast<const char16_t*>(bytes.data() + 132 + 808), 5);
  EXPECT_EQ(first, u"Stage");
  char16_t last = u'?';
  // The title field runs from 808 to 1064, 128 characters, so at most 127 of the 200 are kept and
  // the last one must be the terminator. Starting from '?' makes sure the zero was read from the
  // message.
  std::memcpy(&last, bytes.data() + 132 + 1068 + 808 + 127 * 2, sizeof last);
  EXPECT_EQ(last, u'\0');
  EXPECT_TRUE(BuildDisplayTitleMessage(query, 7, 9, {}, {}).empty());
  // A 20-byte query has no word at 24 to replace, and only the full 108 bytes are accepted.
  EXPECT_TRUE(BuildDisplayTitleMessage(std::vector<uint8_t>(20), 7, 9, {3}, {u"A"}).empty());
}

}  // namespace
}  // namespace LWRunTimeEnvironement

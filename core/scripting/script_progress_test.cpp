// The script host's progress record published into its own data set, and the history ring a
// front end reads of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/api/requests/gui_relay_members.h"
#include "core/runtime/records/script_progress.h"
#include "core/scripting/script_history.h"
#include "core/scripting/script_host.h"
#include "core/scripting/xml_script_parser.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::kTestTimeout;
using testing::TestAgent;

// The host's started data set with the host's own link to it.
class ScriptProgressTest : public DataSetTest {
 protected:
  // A fatal assertion in here keeps the test body from running, so the tests can use link without
  // checking it for null.
  void SetUp() override {
    ASSERT_EQ(dataSet->Start(nullptr), 1);
    ASSERT_EQ(links.Init(host.get()), 1);
    link = testing::Subscribe(links, dataSet.get(), 0xF);
    ASSERT_NE(link, nullptr);
  }
  void TearDown() override { links.Clear(); }

  // Returns a copy, so a test can hold one state of the record in seen and compare it with what
  // later publications leave in the data set.
  lw::SLWSWS_ScriptProgress Published() const { return dataSet->progress; }

  // Declared before dataSet because the data set is made from host.get(). Members are destroyed in
  // reverse order, so the data set goes before its host.
  std::unique_ptr<TestAgent> host = MakeAgent("SA_SCRIPTHOST_0");
  std::unique_ptr<CLWDS_ScriptHostBase> dataSet =
      MakeDataSet<CLWDS_ScriptHostBase>(host.get(), "SA_SCRIPTHOST_0", 1);
  SLWAgentLinks links;
  CLWInterOb* link = nullptr;
  lw::SLWSWS_ScriptProgress progress;
};

// Takes one record through Begin, SetStep, EndStep and Finish in that order and reads the data
// set's copy after each call, so a change that is made but not published shows up as a failure.
TEST_F(ScriptProgressTest, AScriptRunsThroughItsStepsAndEveryChangeIsPublishedWithARisingStamp) {
  SLWSWS_XmlScriptParser parser;
  int32_t err = 0;
  ASSERT_EQ(parser.LoadText(R"(<Orvane><task type="behaviour" action="start"
      subtype="presenter"/><task type="transfer" action="transfer"/></Orvane>)",
                            "/s/run.xml", nullptr, &err),
            1);
  ASSERT_EQ(progress.Begin(2, parser.path, link, kTestTimeout, nullptr, 0), 1);
  lw::SLWSWS_ScriptProgress seen = Published();
  EXPECT_EQ(seen.bActive, 1);
  EXPECT_EQ(seen.qSteps, 2);
  EXPECT_STREQ(seen.scriptPath, "/s/run.xml");
  EXPECT_EQ(seen.pLink, nullptr) << "the data set never keeps the link word";
  uint64_t stamp = seen.stamp;

  ASSERT_EQ(progress.SetStep(0, &parser.Tasks()[0]), 1);
  seen = Published();
  // The step's text is the task's start tag without its angle brackets. The line break between two
  // attributes of the source arrives as a single space.
  EXPECT_EQ(lwos::Utf16ToUtf8(seen.text),
            R"(task type="behaviour" action="start" subtype="presenter")");
  EXPECT_EQ(seen.iStep, 0);
  EXPECT_EQ(seen.code, 1);
  EXPECT_EQ(seen.bStepPending, 1);
  EXPECT_GT(seen.stamp, stamp);
  stamp = seen.stamp;
  // The current step again publishes nothing.
  ASSERT_EQ(progress.SetStep(0, &parser.Tasks()[0]), 1);
  EXPECT_EQ(Published().stamp, stamp);

  // The two arguments come back as outcome and code. The step stays the current one and only stops
  // being pending.
  ASSERT_EQ(progress.EndStep(2, 13), 1);
  seen = Published();
  EXPECT_EQ(seen.bStepPending, 0);
  EXPECT_EQ(seen.outcome, 2);
  EXPECT_EQ(seen.code, 13);
  // Publications within one clock tick still rise by one.
  EXPECT_EQ(progress.Publish(), 1);
  EXPECT_EQ(progress.Publish(), 1);
  // Unlike SetStep on the current step, Publish raises the stamp even when no field changed. Two
  // calls add at least 2, and more when the clock has moved on meanwhile.
  EXPECT_GE(Published().stamp, seen.stamp + 2);

  // Finish moves iStep to the number of steps, here 2 and so one past the last index, empties the
  // step's text and puts its argument into code.
  ASSERT_EQ(progress.Finish(7), 1);
  seen = Published();
  EXPECT_EQ(seen.bFinished, 1);
  EXPECT_EQ(seen.iStep, 2);
  EXPECT_EQ(seen.outcome, 1);
  EXPECT_EQ(seen.code, 7);
  EXPECT_EQ(seen.text[0], 0);
  // A finished record accepts no further change: each of the three calls returns 0.
  EXPECT_EQ(progress.SetStep(1, nullptr), 0);
  EXPECT_EQ(progress.EndStep(1, 0), 0);
  EXPECT_EQ(progress.Finish(0), 0);
}

TEST_F(ScriptProgressTest, AFailedLoadIsReportedAndNothingToReportLeavesTheRecordInactive) {
  SLWSWS_XmlScriptParser parser;
  char16_t reason[lw::kScriptErrorTextUnits];
  int32_t err = 0;
  // The root element is never closed, so the text is not well-formed. The parser returns 75 in err
  // and the cause in reason.
  ASSERT_EQ(parser.LoadText("<Orvane>", "/s/bad.xml", reason, &err), 0);
  // With no steps and no path there is still something to report, the load error. The record
  // therefore becomes active and carries err in errLoad.
  ASSERT_EQ(progress.Begin(0, nullptr, link, kTestTimeout, reason, err), 1);
  lw::SLWSWS_ScriptProgress seen = Published();
  EXPECT_EQ(seen.bActive, 1);
  EXPECT_EQ(seen.qSteps, 0);
  EXPECT_EQ(seen.errLoad, 75);
  // Both sides are wrapped in strings so that the characters are compared and not the addresses of
  // the two arrays.
  EXPECT_EQ(std::u16string(seen.text), std::u16string(reason));

  // No steps, no path, no reason and no error number: Begin returns 0, and the active record
  // published above is replaced by an inactive one.
  EXPECT_EQ(progress.Begin(0, "", link, kTestTimeout, u"", 0), 0);
  EXPECT_EQ(Published().bActive, 0);
  EXPECT_EQ(progress.SetStep(0, nullptr), 0);
  // This record never went through Begin and so has no link to publish over.
  lw::SLWSWS_ScriptProgress unlinked;
  EXPECT_EQ(unlinked.Publish(), 0);
}

// The control's init buffer holds two 32-bit numbers, the index of the newest entry and the count
// of entries. The entries themselves lie in the work buffer, 2368 bytes each.
TEST(ScriptHistory, TheRingKeepsTheNewestHundredEntries) {
  lw::SLWUMA_GUICtrlData block{};
  lw::SLWSWS_ScriptProgress record;
  EXPECT_EQ(lw::AppendScriptHistory(nullptr, record), 0);
  // The block has no init buffer yet, which gives 0, while a block of another control type gives
  // -1 further down.
  EXPECT_EQ(lw::AppendScriptHistory(&block, record), 0);
  const int32_t empty[2] = {-1, 0};
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 64, empty, sizeof(empty)), 1);
  EXPECT_EQ(lw::AppendScriptHistory(&block, record), -1) << "another control type";
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, lw::kCtrlTypeScriptHistory, empty, sizeof(empty)),
            1);
  record.bActive = 1;
  std::strcpy(record.scriptPath, "/s/run.xml");
  // Number 0 is the index of the newest entry, number 1 the count.
  auto ring = [&block](int k) {
    int32_t value;
    std::memcpy(&value, block.initBuffer + 4 * k, 4);
    return value;
  };
  // Steps 0 to 99 fill slots 0 to 99. Step 100 finds the ring full and takes slot 0, where step 0
  // was.
  for (int32_t k = 0; k < 101; ++k) {
    record.iStep = k;
    ASSERT_EQ(lw::AppendScriptHistory(&block, record), 1);
  }
  EXPECT_EQ(ring(0), 0) << "the 101st entry wraps to the start";
  EXPECT_EQ(ring(1), 100);
  // 100 entries of 2368 bytes; the 101st append has not enlarged the buffer.
  ASSERT_EQ(block.workSize, 236800u);
  int32_t step = 0;
  std::memcpy(&step, block.workBuffer + 280, 4);
  EXPECT_EQ(step, 100);
  // Slot 1 was not overwritten and still holds step 1, which is now the oldest entry.
  std::memcpy(&step, block.workBuffer + 2368 + 280, 4);
  EXPECT_EQ(step, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.workBuffer + 16), "/s/run.xml");
  // An inactive record gives an entry of zeros.
  lw::SLWSWS_ScriptProgress inactive;
  // Slot 0 is the newest, so this append goes to slot 1 and replaces step 1.
  ASSERT_EQ(lw::AppendScriptHistory(&block, inactive), 1);
  EXPECT_EQ(ring(0), 1);
  const uint8_t* entry = block.workBuffer + 2368;
  EXPECT_EQ(std::count(entry, entry + 2368, 0), 2368);
  // A count the work buffer cannot hold is refused; a count below 1 starts the ring over.
  const int32_t lying[2] = {3, 50};
  lw::SLWUMA_GUICtrlData small{};
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&small, lw::kCtrlTypeScriptHistory, lying, 8), 1);
  // Room for one entry only, while the count of 50 set above would need 118400 bytes.
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&small, 2368, nullptr), 1);
  EXPECT_EQ(lw::AppendScriptHistory(&small, record), -1);
  const int32_t reset[2] = {-7, 0};
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&small, lw::kCtrlTypeScriptHistory, reset, 8), 1);
  EXPECT_EQ(lw::AppendScriptHistory(&small, record), 1);
  std::memcpy(&step, small.initBuffer, 4);
  EXPECT_EQ(step, 0);
  small.Free();
  block.Free();
}

// The front-end relay turns each publication into the newest history entry (control type 65),
// through the writer the scripting library installs: a failed task stays readable after the
// script's end.
TEST_F(ScriptProgressTest, TheRelayKeepsEachPublicationInTheHistory) {
  // Has to come before InitMemberFromEntry, which relies on the writer registered here.
  ASSERT_EQ(RegisterScriptingClasses(), 1);
  SLWSWS_XmlScriptParser parser;
  int32_t err = 0;
  ASSERT_EQ(parser.LoadText(R"(<Orvane><task type="timer" subtype="sleep" action="execute"/>
      <task type="file" action="transfer"/></Orvane>)",
                            "/s/fails.xml", nullptr, &err),
            1);
  SLWMemberBuildContext context;
  context.reader = host.get();
  lw::SLWUMA_GUICtrlData history;
  const SLWGuiDataEntry entry =
      SLWGuiDataEntry::From(lw::kCtrlTypeScriptHistory, dataSet.get(), 200, true, 8);
  // The test delivers the publications itself: each call brings the data set's current record into
  // the history once.
  auto update = [&] {
    return UpdateMemberFromChannel(&context, dataSet.get(), entry.iChannel, &history);
  };
  ASSERT_EQ(progress.Begin(2, parser.path, link, kTestTimeout, nullptr, 0), 1);
  // Begin has already published, so this first reading makes entry 0. The updates after SetStep,
  // EndStep and Finish then make entries 1, 2 and 3.
  ASSERT_EQ(InitMemberFromEntry(&context, &history, entry), 1);
  ASSERT_EQ(progress.SetStep(1, &parser.Tasks()[1]), 1);
  ASSERT_EQ(update(), 1);
  ASSERT_EQ(progress.EndStep(-1, 21), 1);
  ASSERT_EQ(update(), 1);
  ASSERT_EQ(progress.Finish(112), 1);
  ASSERT_EQ(update(), 1);

  int32_t head[2];
  std::memcpy(head, history.initBuffer, sizeof head);
  EXPECT_EQ(head[0], 3) << "the newest entry";
  EXPECT_EQ(head[1], 4);
  auto word = [&](int32_t index, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value,
                static_cast<const uint8_t*>(history.workBuffer) +
                    static_cast<size_t>(index) * lw::kScriptHistoryEntryBytes + offset,
                sizeof value);
    return value;
  };
  // Byte offsets within one history entry. A change to the layout of the entry has to be followed
  // here.
  constexpr size_t kStep = 280, kOutcome = 284, kCode = 288, kFinished = 8;
  // Entry 2 was written after EndStep(-1, 21). Finish changed the live record's code to 112, which
  // appears in entry 3 and leaves this one as it was.
  EXPECT_EQ(word(2, kStep), 1) << "the failed task";
  EXPECT_EQ(word(2, kOutcome), -1);
  EXPECT_EQ(word(2, kCode), 21);
  EXPECT_EQ(word(3, kFinished), 1);
  EXPECT_EQ(word(3, kCode), 112);
  history.Free();
}

}  // namespace
}  // namespace LWRunTimeEnvironement

// The display sections of the calibration-set file against a running root scheduler with the
// stand-ins of its tests: this PC's adapters published in "DEVINFO_OUT", the display splits in
// the GUI service's data set, the displays built from both by the display set-up.
#include "core/api/calibset/calib_set_file_sections.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/api/calibset/calib_set_file_test_support.h"
#include "core/api/requests/display_setup.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/api/requests/idle_scheduler_test_support.h"
#include "core/calibset_xml/fixed_text_test_support.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/record_helpers.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing::FileBytes;
using lw::testing::FirstDifference;
using lw::testing::SetText;
using lw::testing::Wide;
using lw::testing::WriteFileBytes;
using registry_testing::kWait;

const std::u16string kLeft = u"MONITOR\\ABC\\{g}\\0001";
const std::u16string kRight = u"MONITOR\\ABC\\{g}\\0002";
const std::u16string kCut = u"MONITOR\\SPL\\{g}\\0005";
// The ampersands are deliberate input: the saved document has to carry each of them as &amp;.
constexpr char16_t kRightName[] = u"\\\\?\\DISPLAY#ABC0002#5&1a&0&UID2#{e6f07b5f}";

// Adapter 2 is the position of kCut when the tests publish {kLeft, kRight, kCut}. Two horizontal
// cuts make three cells, so that PC ends up with 2 + 3 = 5 displays.
lw::SLWDisplaySplit CutInTwo() {
  lw::SLWDisplaySplit split;
  split.iAdapter = 2;
  SetText(split.strDispID, kCut);
  split.qDispIDLength = static_cast<int32_t>(kCut.size());
  split.qHorizontal = 2;
  return split;
}

// A set file of the document alone: declaration, root element, no blocks, end record.
void WriteSetText(const std::string& path, const std::string& root) {
  std::string bytes = Wide("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + root + "\r\n");
  bytes.append(32, '\0');
  // The explicit length keeps the three zero bytes; without it the string would end after the
  // first byte.
  bytes.append(std::string("\x01\0\0\0", 4));
  WriteFileBytes(path, bytes);
}

// Supplies the two inputs of the display set-up and reads back its results. A test publishes
// adapters first, then calls SetSplits, which also runs the set-up, and only then plants records
// for the displays that exist. The helpers take and release their own data set locks, so a test
// must not hold one of those locks while calling them.
class SetFileDisplaysTest : public RootSchedulerTest {
 protected:
  CLWDS_OutDevices* out = nullptr;
  CLWDataSet* gui = nullptr;
  std::filesystem::path folder;

  void SetUp() override {
    // A fatal assertion only leaves the function it is in, so the wrapper is needed to stop here
    // when the base set-up fails.
    ASSERT_NO_FATAL_FAILURE(RootSchedulerTest::SetUp());
    out = dynamic_cast<CLWDS_OutDevices*>(Find(kDataSetNameOutDevices));
    ASSERT_NE(out, nullptr);
    gui = Find(kGuiServiceDataSetName);
    ASSERT_NE(gui, nullptr);
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder =
        std::filesystem::temp_directory_path() / ("lw_setdisplays_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
  }

  void TearDown() override {
    std::filesystem::remove_all(folder);
    RootSchedulerTest::TearDown();
  }

  // This PC's adapters as the OS-information agent publishes them: one monitor each, side by
  // side, 640 x 480; the second reports an interface name.
  void PublishAdapters(const std::vector<std::u16string>& ids) {
    ASSERT_EQ(out->Lock(true, tester.get(), kWait), 1);
    out->adapters.Clear();
    // Room is reserved before the loop because each adapter keeps a raw pointer to its monitor
    // record; growing the array while filling it could move records already pointed to.
    ASSERT_EQ(out->monitors.Reserve(static_cast<uint32_t>(ids.size()) + 1, false), 1);
    for (size_t i = 0; i < ids.size(); ++i) {
      lw::SLWMonitorModeRecord* monitor = out->monitors.AddNew();
      lw::ResetMonitorModeRecord(monitor);
      monitor->iDisplay = static_cast<int32_t>(i);
      monitor->iIndex = static_cast<int32_t>(i);
      // Adapter 1 gets x = 640 and the rectangle {640, 0, 1280, 480}, which a save writes as monX
      // 640 and monW 640. The rectangles hold edges, not sizes.
      const int32_t x = 640 * static_cast<int32_t>(i);
      const int32_t rect[4] = {x, 0, x + 640, 480};
      std::copy(rect, rect + 4, monitor->monitor.rcMonitor);
      std::copy(rect, rect + 4, monitor->monitor.rcWork);
      auto* adapter = new lw::SLWOutDevice();
      adapter->index = static_cast<int32_t>(i);
      lw::OSDisplayDevice* entry = adapter->monitorDevices.AddNew();
      entry->Init();
      entry->interfaceName.Clear();
      entry->iState = 1;
      SetText(entry->desc.DeviceID, ids[i]);
      // Only kRight gets a name, so one save covers both forms: a definition with the
      // interfaceName attribute and one without it.
      if (ids[i] == kRight) entry->interfaceName.Parse(kRightName);
      adapter->pMonitor = monitor;
      adapter->iMonitor = static_cast<int32_t>(i);
      // The list takes over the raw pointer here; nothing in this function deletes it.
      out->adapters.PushBack(adapter);
    }
    CLWDataSet::UnlockAndNotify(tester.get(), out, nullptr, false);
  }

  void SetSplits(const std::vector<lw::SLWDisplaySplit>& splits) {
    lw::DisplaySplitArray array;
    array.Init();
    for (const lw::SLWDisplaySplit& split : splits) ASSERT_EQ(array.PushBack(split), 1);
    ASSERT_EQ(gui->Lock(true, tester.get(), kWait), 1);
    EXPECT_EQ(gui->WriteLocked(tester.get(), kChannelDisplaySplits, &array), 1);
    // The lock is given back before SetUpDisplays runs, because the set-up needs the splits from
    // this same data set. Without the explicit set-up call, Displays() would still show the
    // previous layout.
    CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
    int32_t change = 0;
    ASSERT_EQ(idle->SetUpDisplays(&change, 0), 1);
  }

  std::vector<lw::SLWDisplaySplit> Splits() {
    lw::DisplaySplitArray array;
    array.Init();
    // EXPECT is used rather than ASSERT because a fatal assertion cannot be used in a function
    // that returns a value.
    EXPECT_EQ(gui->Lock(false, tester.get(), kWait), 1);
    gui->ReadLocked(tester.get(), kChannelDisplaySplits, &array);
    CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
    // Copied into a vector so that callers can compare the splits after the lock is gone.
    return std::vector<lw::SLWDisplaySplit>(array.data, array.data + array.count);
  }

  // The ids of the displays the set-up made.
  std::vector<std::u16string> Displays() {
    CLWDataSet* dataSet = Find(kDataSetNameLimitedResources);
    SLWDeviceInfoArray displays;
    EXPECT_EQ(dataSet->Lock(false, tester.get(), kWait), 1);
    dataSet->ReadLocked(tester.get(), kChannelDisplayResources, &displays);
    CLWDataSet::UnlockAndNotify(tester.get(), dataSet, nullptr, false);
    std::vector<std::u16string> ids;
    for (int32_t i = 0; i < displays.count; ++i) {
      ids.emplace_back(lw::FieldView(displays.data[i].uidStr));
    }
    return ids;
  }

  // A single-display record that counts as complete, its fractions whole so that saves compare.
  void PlantRecord(const std::u16string& uid, int32_t resID = 4) {
    // The unique_ptr frees the record if an assertion below leaves early; release() hands it to
    // the list only once it is complete.
    auto record = std::make_unique<lw::SLWCalibData>();
    record->MethDesc.tCorrColor = 3;
    record->compoundID = -1;
    record->PrjInfo.resID = resID;
    SetText(record->PrjInfo.uidStr, uid);
    // The size matches the 640 x 480 monitors of PublishAdapters.
    record->PrjInfo.rDimW = 640;
    record->PrjInfo.rDimH = 480;
    SetText(record->name, u"Left");
    record->EdgeBlend.plateau = 1.0f;
    record->EdgeBlend.gradient = 0.0f;
    record->EdgeBlend.gamma = 2.0f;
    for (int i = 0; i < 4; ++i) {
      lw::SLWGridEntry point{};
      point.Position.X = static_cast<float>(i);
      ASSERT_EQ(record->VCDef.points.PushBack(point), 1);
    }
    ASSERT_EQ(abs->Lock(true, tester.get(), kWait), 1);
    // Taken before PushBack, so the index equals the record's position: 0 for the first, 1 for the
    // second.
    record->index = abs->calibs.count;
    abs->calibs.PushBack(record.release());
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
  }

  std::vector<std::u16string> Records() {
    std::vector<std::u16string> seen;
    EXPECT_EQ(abs->Lock(false, tester.get(), kWait), 1);
    // Walks the list from its head, so the ids come back in list order and a comparison also
    // checks that order.
    for (const lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
      seen.emplace_back(lw::FieldView(n->PrjInfo.uidStr));
    }
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
    return seen;
  }

  int Save(const std::string& path, uint32_t flags) {
    return idle->TransferCalibSetFile(path.c_str(), true, flags, nullptr, nullptr);
  }
  // The load's result, with its error word in *word.
  int Load(const std::string& path, uint32_t flags, int32_t* word = nullptr) {
    lw::SLWUMA_GUICtrlData changes;
    const int result = idle->TransferCalibSetFile(path.c_str(), false, flags, nullptr, &changes);
    if (word != nullptr) {
      *word = 0;
      // Without a summary buffer the word stays 0. The summary has to be copied out before
      // changes.Free() below.
      if (changes.initBuffer != nullptr) {
        lw::SLWCalibSetChangeSummary summary{};
        std::memcpy(&summary, changes.initBuffer, sizeof(summary));
        *word = summary.word;
      }
    }
    changes.Free();
    return result;
  }
};

// Follows one set through save, load onto a differently split PC, and two more saves. Each step
// clears or changes the running state first, so what is seen afterwards can only have come from
// the file.
TEST_F(SetFileDisplaysTest, SplitsAndAdaptersTravelThroughTheSetAndSaveAsTheyWereLoaded) {
  ASSERT_NO_FATAL_FAILURE(PublishAdapters({kLeft, kRight, kCut}));
  ASSERT_NO_FATAL_FAILURE(SetSplits({CutInTwo()}));
  ASSERT_EQ(Displays().size(), 5u) << "two displays and the three cells of the third";
  ASSERT_NO_FATAL_FAILURE(PlantRecord(kLeft));
  const uint32_t flags = kContentRecords | kContentSplits;
  const std::string first = (folder / "first.lws").string();
  ASSERT_EQ(Save(first, flags), 1);
  const std::string bytes = FileBytes(first);
  // The searched text starts before the adapters and runs into the second one. That pins their
  // place and order, the missing interfaceName of the first and the escaped name of the second.
  EXPECT_NE(bytes.find(Wide("<common reducedCalibFeature=\"0\"/><DisplayAdapter>"
                            "<DisplayAdapterDef strDispID=\"MONITOR\\ABC\\{g}\\0001\" "
                            "monX=\"0\" monY=\"0\" monW=\"640\" monH=\"480\" "
                            "wrkX=\"0\" wrkY=\"0\" wrkW=\"640\" wrkH=\"480\"/>"
                            "<DisplayAdapterDef strDispID=\"MONITOR\\ABC\\{g}\\0002\" "
                            "interfaceName=\"\\\\?\\DISPLAY#ABC0002#5&amp;1a&amp;0&amp;UID2#"
                            "{e6f07b5f}\" monX=\"640\"")),
            std::string::npos);
  // The splits must follow the last adapter and precede the first record. A count of zero is still
  // written, as qVertical shows.
  EXPECT_NE(bytes.find(Wide("</DisplayAdapter><SplitInformation><DisplaySplit iAdapter=\"2\" "
                            "strDispID=\"MONITOR\\SPL\\{g}\\0005\" qHorizontal=\"2\" "
                            "qVertical=\"0\"/></SplitInformation><CalibSet no=\"0\"")),
            std::string::npos);

  // Loaded onto a PC whose splits differ: the set's splits are bound to this PC's displays,
  // stored, and the displays set up again; the record finds its display through the set's
  // adapter definitions.
  ASSERT_NO_FATAL_FAILURE(SetSplits({}));
  // With no splits, each of the three adapters gives one display.
  ASSERT_EQ(Displays().size(), 3u);
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  // Starts at -1 so that the 0 expected below proves the load reported a word.
  int32_t word = -1;
  ASSERT_EQ(Load(first, flags, &word), 1);
  EXPECT_EQ(word, 0);
  const std::vector<lw::SLWDisplaySplit> loaded = Splits();
  ASSERT_EQ(loaded.size(), 1u);
  const lw::SLWDisplaySplit expected = CutInTwo();
  EXPECT_EQ(lw::DisplaySplitEqual(&expected, &loaded[0]), 1);
  // Five displays again, although the test called no set-up after the load: the load ran it
  // itself.
  EXPECT_EQ(Displays().size(), 5u);
  EXPECT_EQ(Records(), std::vector<std::u16string>{kLeft});

  // Saved, loaded again (the splits as they are: nothing to set up) and saved again: the same
  // bytes.
  const std::string second = (folder / "second.lws").string();
  const std::string third = (folder / "third.lws").string();
  ASSERT_EQ(Save(second, flags), 1);
  // Only the records are cleared; the splits stay, so this load meets a PC that already has them.
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  ASSERT_EQ(Load(second, flags), 1);
  EXPECT_EQ(Splits().size(), 1u);
  EXPECT_EQ(Records().size(), 1u);
  ASSERT_EQ(Save(third, flags), 1);
  const std::string secondBytes = FileBytes(second);
  const std::string thirdBytes = FileBytes(third);
  // The second and third files are compared because both were saved from loaded content, whereas
  // the first came from the planted record.
  EXPECT_TRUE(secondBytes == thirdBytes)
      << "a loaded set saves as it was loaded; " << FirstDifference(secondBytes, thirdBytes);

  // The splits alone, also as the document's text.
  const std::string alone = (folder / "alone.lws").string();
  ASSERT_EQ(Save(alone, kContentSplits), 1);
  EXPECT_EQ(FileBytes(alone).find(Wide("<CalibSet")), std::string::npos);
  // Filled with a value that does not occur in the text, so the first unit left untouched marks
  // where the output ended.
  std::vector<char16_t> buffer(16 * 1024, u'\xFFFF');
  SLWUMA_BehaviourRequest get;
  get.category = 16;
  get.code = 15;
  get.fFlags = kContentSplits;
  get.pWidePath = buffer.data();
  // The size is given in bytes, not characters: 16384 units of two bytes are 32768.
  get.extra[0] = static_cast<int32_t>(buffer.size() * sizeof(char16_t));
  ASSERT_EQ(idle->DispatchRequest(&get), 1);
  const std::u16string text(buffer.begin(), std::find(buffer.begin(), buffer.end(), u'\xFFFF'));
  EXPECT_NE(text.find(u"<SplitInformation><DisplaySplit iAdapter=\"2\""), std::u16string::npos);
  EXPECT_NE(text.find(u"<DisplayAdapterDef strDispID=\"MONITOR\\SPL\\{g}\\0005\""),
            std::u16string::npos);
}

TEST_F(SetFileDisplaysTest, DisplaysThatCannotBePublishedStillTakeTheirCalibrationsAlong) {
  ASSERT_NO_FATAL_FAILURE(PublishAdapters({kLeft, kRight}));
  ASSERT_NO_FATAL_FAILURE(SetSplits({}));
  ASSERT_NO_FATAL_FAILURE(PlantRecord(kLeft));
  // Another resource id than the first record's 4, so the two records belong to different
  // displays.
  ASSERT_NO_FATAL_FAILURE(PlantRecord(kRight, 5));
  // The right display is gone while another agent holds the displays' data set: the set-up
  // waits the root scheduler's own time-out for it (its thread reads that word, so the test
  // leaves it alone) and then goes on without publishing.
  ASSERT_NO_FATAL_FAILURE(PublishAdapters({kLeft}));
  CLWDataSet* resources = Find(kDataSetNameLimitedResources);
  int32_t change = 0;
  {
    // The inner block limits the hold to the set-up call. The lock is exclusive, so the set-up
    // cannot get the data set while it lasts.
    SLWDataSetHold held(resources, true, tester.get(), kWait);
    ASSERT_TRUE(held.IsHeld());
    EXPECT_EQ(idle->SetUpDisplays(&change, 0), -1) << "the displays were not published";
  }
  // The record of the vanished display is gone although publishing failed, and change still
  // reports it. The -1 alone therefore does not mean that nothing happened.
  EXPECT_EQ(Records(), std::vector<std::u16string>{kLeft});
  EXPECT_EQ(change, 1);
}

TEST_F(SetFileDisplaysTest, WithoutSplitsASplitsOnlySaveWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(PublishAdapters({kLeft}));
  ASSERT_NO_FATAL_FAILURE(SetSplits({}));
  const std::string path = (folder / "none.lws").string();
  // A published adapter is not enough to make a file: with splits as the only section asked for
  // and none present, the save fails.
  EXPECT_EQ(Save(path, kContentSplits), -1);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Checking the whole folder also catches a leftover under some other name than the target's.
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no temporary is left";
}

// Three groups share one fixture: truncated files, files whose version or content brings no
// splits, and files whose splits are taken. SetSplits puts a known state in place before each, so
// that "kept", "replaced" and "emptied" can be told apart.
TEST_F(SetFileDisplaysTest, ACutSetAppliesNoSplitsAndOldOrForeignOnesAreHandledAsTheirFileSays) {
  ASSERT_NO_FATAL_FAILURE(PublishAdapters({kLeft, kRight, kCut}));
  ASSERT_NO_FATAL_FAILURE(SetSplits({CutInTwo()}));
  ASSERT_NO_FATAL_FAILURE(PlantRecord(kLeft));
  const uint32_t flags = kContentRecords | kContentSplits;
  const std::string whole = (folder / "whole.lws").string();
  ASSERT_EQ(Save(whole, flags), 1);
  const std::string bytes = FileBytes(whole);
  ASSERT_NO_FATAL_FAILURE(SetSplits({}));
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);

  // Cut anywhere: refused whole, the splits and records as they were.
  const std::string cut = (folder / "cut.lws").string();
  const size_t step = std::max<size_t>(1, bytes.size() / 600);
  // Every length below 200 is tried, then strides of a 600th of the file. A file of 6000 bytes has
  // a step of 10 and gives 200 + 580 = 780 loads, which covers the start closely and keeps the run
  // short.
  for (size_t length = 0; length < bytes.size(); length += length < 200 ? 1 : step) {
    WriteFileBytes(cut, std::string_view(bytes).substr(0, length));
    int32_t word = 0;
    ASSERT_EQ(Load(cut, flags, &word), -1) << length;
    // Masked, because the word may carry other bits as well.
    EXPECT_EQ(word & kContentErrorStream, kContentErrorStream) << length;
    ASSERT_TRUE(Splits().empty()) << "splits applied from a file cut at " << length;
    ASSERT_TRUE(Records().empty()) << length;
  }
  // The counter-check: the same bytes uncut do load, so the refusals above come from the cut.
  ASSERT_EQ(Load(whole, flags), 1);
  EXPECT_EQ(Splits().size(), 1u);

  // The split names adapter 0, but its display is number 2 on this PC, so a correct load has to
  // change iAdapter and not just copy it.
  const std::string lumacore =
      "<DisplayAdapter><DisplayAdapterDef strDispID=\"MONITOR\\SPL\\{g}\\0005\" monW=\"640\" "
      "monH=\"480\"/></DisplayAdapter><SplitInformation>"
      "<DisplaySplit iAdapter=\"0\" strDispID=\"MONITOR\\SPL\\{g}\\0005\" qVertical=\"3\"/>"
      "</SplitInformation>";
  const std::string file = (folder / "text.lws").string();
  const auto splitsAfter = [&](const std::string& settings, const std::string& body) {
    // Each case starts from the split with qHorizontal 2, which differs from the file's qVertical
    // 3; the values alone show whose split survived.
    ASSERT_NO_FATAL_FAILURE(SetSplits({CutInTwo()}));
    WriteSetText(file, "<orvane><lumacore>" + settings + body + "</lumacore></orvane>");
    int32_t word = -1;
    EXPECT_EQ(Load(file, kContentSplits, &word), 0) << "no records or presentation list: 0";
    EXPECT_EQ(word, 0);
  };
  // A file older than 3.3.1 never changes the splits; neither does one without them.
  const std::string current = "<settings version=\"3.3.1\" build=\"6231\"/>";
  // The second case has no settings element at all and has to behave like the old version.
  for (const std::string& settings :
       {std::string("<settings version=\"3.3.0\" build=\"6231\"/>"), std::string()}) {
    ASSERT_NO_FATAL_FAILURE(splitsAfter(settings, lumacore));
    ASSERT_EQ(Splits().size(), 1u);
    EXPECT_EQ(Splits()[0].qHorizontal, 2);
  }
  // The version is new enough here, but there is no SplitInformation element, so the PC's own
  // split stays.
  ASSERT_NO_FATAL_FAILURE(splitsAfter(current, "<DisplayAdapter/>"));
  ASSERT_EQ(Splits().size(), 1u);
  EXPECT_EQ(Splits()[0].qHorizontal, 2);
  // From 3.3.1 on they are taken, bound to the display the definition resolves to.
  ASSERT_NO_FATAL_FAILURE(splitsAfter(current, lumacore));
  ASSERT_EQ(Splits().size(), 1u);
  // The set's split replaces the old one as a whole: qHorizontal drops to 0 rather than keeping
  // the 2 it had before.
  EXPECT_EQ(Splits()[0].qHorizontal, 0);
  EXPECT_EQ(Splits()[0].qVertical, 3);
  EXPECT_EQ(Splits()[0].iAdapter, 2);
  // Three vertical cuts make four cells, so 2 + 4 = 6 displays.
  EXPECT_EQ(Displays().size(), 6u) << "two displays and the four rows of the third";
  // Splits that name no display of this PC (an unknown id, a mis-cased or non-numeric count)
  // leave none: the set's splits are empty, and so are this PC's afterwards.
  ASSERT_NO_FATAL_FAILURE(
      splitsAfter(current,
                  "<DisplayAdapter><DisplayAdapterDef strDispID=\"MONITOR\\GONE\\{g}\\0001\"/>"
                  "</DisplayAdapter><SplitInformation>"
                  "<DisplaySplit iAdapter=\"0\" strDispID=\"MONITOR\\GONE\\{g}\\0001\" "
                  "qHorizontal=\"2\"/>"
                  "<DisplaySplit iAdapter=\"1\" strDispID=\"MONITOR\\SPL\\{g}\\0005\" "
                  "QHorizontal=\"2\" qVertical=\"two\"/></SplitInformation>"));
  // Unlike a missing element, which keeps the PC's splits, an element with no usable split clears
  // them. The third display is whole again, which gives three.
  EXPECT_TRUE(Splits().empty());
  EXPECT_EQ(Displays().size(), 3u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

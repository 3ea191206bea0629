// The display-file import through the root scheduler's dispatcher: map files made to measure for
// two planted displays, stored as map calibrations, re-imported, and the bad lists and maps.
#include <gtest/gtest.h>

#include "core/api/calibset/calib_content_test_support.h"
#include "core/imaging/grid/warp_grid.h"

namespace LWRunTimeEnvironement {
namespace {

// The two sizes differ on purpose for the checks: a reader that swapped width and height, or rows
// and columns, would put values at other indices than the tests compute from these constants.
constexpr int32_t kWide = 4;
constexpr int32_t kHigh = 3;

// Fixture for the import tests. The usual path is Map() and List() to write the input, Import() to
// send it through the dispatcher, and StoredMap() to copy the result out for checking.
class DisplayFileImportTest : public CalibSetFileTest {
 protected:
  // Two displays of 4 x 3 pixels on adapters 0 and 1.
  void PlantSmallDisplays() {
    auto* resources = dynamic_cast<CLWDS_LimitedResources*>(Find(kDataSetNameLimitedResources));
    ASSERT_NE(resources, nullptr);
    SLWDisplayResourceList list;
    for (int32_t adapter : {0, 1}) {
      // Adapter 0 gets the id ending in \0001 and the name Screen A, adapter 1 gets \0002 and
      // Screen B. A test that plants a record for display 0 has to spell the same id.
      auto* node = new SLWOutputWindowDef();
      (u"MONITOR\\ABC\\{g}\\000" + std::u16string(1, char16_t(u'1' + adapter)))
          .copy(node->uidStr, std::size(node->uidStr) - 1);
      (u"Screen " + std::u16string(1, char16_t(u'A' + adapter)))
          .copy(node->descStr, std::size(node->descStr) - 1);
      node->iSysEnum = adapter;
      node->rDimW = kWide;
      node->rDimH = kHigh;
      node->bPresent = 1;
      list.PushBack(node);
    }
    ASSERT_EQ(resources->Lock(true, idle, kWait), 1);
    // EXPECT and not ASSERT here: a fatal failure would return from the function with the lock
    // still held, and the unlock below would be skipped.
    EXPECT_EQ(resources->WriteLocked(idle, kChannelDisplayResources, &list), 1);
    CLWDataSet::UnlockAndNotify(idle, resources, nullptr, false);
  }

  // A map file of width x height values; value(row, column) gives each.
  std::string Map(const std::string& name, int32_t width, int32_t height,
                  const std::function<int(int, int)>& value) {
    // The text is the width on one line, the height on the next, then one line per row with values
    // split by spaces. For 4 x 3 and value = column * 10 it starts "4", "3", "0 10 20 30".
    std::string text = std::to_string(width) + "\n" + std::to_string(height) + "\n";
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        text += std::to_string(value(row, column)) + (column + 1 < width ? " " : "\n");
      }
    }
    const std::string path = (folder / name).string();
    WriteFileBytes(path, text);
    return path;
  }

  std::string List(const std::string& text) {
    // The name is fixed, so a later call in the same test writes to the same path. Import a list
    // before building the next one.
    const std::string path = (folder / "displays.txt").string();
    WriteFileBytes(path, text);
    return path;
  }

  // Returns the dispatcher's result: the tests expect 1 when something was taken over, 0 when
  // there was nothing to do and -1 when the list could not be read to its end. Pass seen to get
  // the state of the entries and the summary word as well.
  int Import(const std::string& path, Changes* seen = nullptr, uint32_t flags = 1) {
    lw::SLWUMA_GUICtrlData changes;
    SLWUMA_BehaviourRequest request = ContentRequest(12, flags, path);
    // The request just points at the local change data, so it must be set before the dispatch, and
    // the content is converted by Read() before this function returns.
    request.pData = &changes;
    const int result = idle->DispatchRequest(&request);
    const Changes read = Read(&changes);
    if (seen != nullptr) *seen = read;
    return result;
  }

  // The stored map record of a display: a copy of what the test needs.
  struct MapRecord {
    // found tells a missing record from one full of zeros; the other defaults stay as they are
    // when no record matches.
    bool found = false;
    int32_t texMapping = -1;
    float background[4] = {};
    std::vector<float> map;
    float colour[3] = {};
    int32_t gridPoints = 0;
    float gridFirstX = 0.0f;
    float contrast = 0.0f;
  };
  // Copies the values out under a read lock, so that the checks can run after the unlock. Pixels
  // are appended for every matching record while the single fields are overwritten, so two map
  // records of one display would show up as a map of double size.
  MapRecord StoredMap(int32_t resID) {
    MapRecord seen;
    EXPECT_EQ(abs->Lock(false, tester.get(), kWait), 1);
    for (const lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
      // Other kinds of calibration for the same display are passed over, so found stays false if
      // just those exist.
      if (n->MethDesc.tCorrGeom != 3 || n->PrjInfo.resID != resID) continue;
      seen.found = true;
      seen.texMapping = n->MethDesc.tTexMapping;
      seen.background[0] = n->MethDesc.vDefBgColor0;
      seen.background[3] = n->MethDesc.vDefBgColor3;
      const lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(&n->PrjBmp);
      for (int32_t row = 0; plane != nullptr && row < n->PrjBmp.desc.Height; ++row) {
        // Rows are stepped by the byte length of a line and not by the pixel width, which stays
        // right if lines are padded. Each pixel is three floats: x, y and a validity value, so 4 x
        // 3 pixels give 36 floats.
        const auto* pixels = reinterpret_cast<const float*>(
            plane->data + static_cast<size_t>(n->PrjBmp.desc.BytPerLn) * row);
        seen.map.insert(seen.map.end(), pixels, pixels + 3 * n->PrjBmp.desc.Width);
      }
      const lw::SLWImageBuffer* colour = lw::SLWImage::GetFirstPlane(&n->CamBmp);
      if (colour != nullptr) std::memcpy(seen.colour, colour->data, sizeof(seen.colour));
      seen.gridPoints = n->VCDef.points.count;
      // An empty grid has no first point to read, hence the check on the count.
      if (seen.gridPoints > 0) seen.gridFirstX = n->VCDef.points.data[0].Position.X;
      seen.contrast = n->colorAdjustment.contrast;
    }
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
    return seen;
  }

  void SetUp() override {
    CalibSetFileTest::SetUp();
    // A fatal failure inside a helper ends just that helper. The wrapper passes it on, so that a
    // test body does not run without its displays.
    ASSERT_NO_FATAL_FAILURE(PlantSmallDisplays());
  }
};

// x = column * 10, y = row * 10; with one hole in y at (1, 2).
std::string TwoMapEntry(int32_t display, const std::string& x, const std::string& y) {
  // One entry takes three lines: the numbers, the x map and the y map. The first number picks the
  // display; the 2 is expected back as the texture mapping and 255, 0, 51 as the colour.
  return "[" + std::to_string(display) + ", 2, 255, 0, 51]\n[" + x + "]\n[" + y + "]\n";
}

TEST_F(DisplayFileImportTest, ADisplayEntryBecomesAMapCalibrationAndAReImportKeepsItsGrid) {
  const std::string x = Map("x.txt", kWide, kHigh, [](int, int c) { return c * 10; });
  const std::string y =
      Map("y.txt", kWide, kHigh, [](int r, int c) { return r == 1 && c == 2 ? -1 : r * 10; });
  // The lines outside the sections, one of them with an empty pair of brackets, must be skipped
  // without being counted as an entry or as a number.
  const std::string list = List("; two sections\n[1]\n" + TwoMapEntry(0, x, y) +
                                "comment between the sections [ ]\n[0]\n");
  Changes seen;
  ASSERT_EQ(Import(list, &seen), 1);
  EXPECT_EQ(seen.states, std::vector<int32_t>{0});
  EXPECT_EQ(seen.word, 0);
  MapRecord stored = StoredMap(0);
  ASSERT_TRUE(stored.found);
  EXPECT_EQ(stored.texMapping, 2);
  EXPECT_FLOAT_EQ(stored.background[0], 1.0f);
  EXPECT_FLOAT_EQ(stored.background[3], 1.0f);
  ASSERT_EQ(stored.map.size(), size_t{kWide * kHigh * 3});
  // Pixel (2, 3): both given; pixel (1, 2): x only, so no content at all.
  const size_t both = (2 * kWide + 3) * 3;
  // Index (2 * 4 + 3) * 3 = 33 is the start of pixel (2, 3), so x is 3 * 10, y is 2 * 10 and the
  // third float marks it as given.
  EXPECT_FLOAT_EQ(stored.map[both], 30.0f);
  EXPECT_FLOAT_EQ(stored.map[both + 1], 20.0f);
  EXPECT_FLOAT_EQ(stored.map[both + 2], 1.0f);
  const size_t half = (1 * kWide + 2) * 3;
  // Index (1 * 4 + 2) * 3 = 18. The x file holds 20 here, but with -1 in the y file x must be
  // dropped too.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(stored.map[half + i], 0.0f);
  EXPECT_FLOAT_EQ(stored.colour[0], 1.0f);
  // Colours of 0 to 255 are stored as fractions: 51 / 255 = 0.2.
  EXPECT_FLOAT_EQ(stored.colour[2], 0.2f);
  EXPECT_EQ(stored.gridPoints, 4) << "a regular 2 x 2 grid";

  // The grid and colour parameters edited since survive a re-import.
  ASSERT_EQ(abs->Lock(true, tester.get(), kWait), 1);
  lw::SLWCalibData* live = abs->calibs.head;
  ASSERT_NE(live, nullptr);
  // Five points on top of the four make nine, a count that a freshly built grid would not have.
  // The check after the second import can thus tell a kept grid from a new one.
  for (int i = 0; i < 5; ++i) {
    lw::SLWGridEntry point{};
    point.Position.X = 7.0f;
    live->VCDef.points.PushBack(point);
  }
  live->VCDef.points.data[0].Position.X = 7.0f;
  live->colorAdjustment.contrast = 0.25f;
  CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
  ASSERT_EQ(Import(list), 1);
  EXPECT_EQ(Records().size(), 1u) << "the display's record is replaced";
  stored = StoredMap(0);
  EXPECT_EQ(stored.gridPoints, 9);
  EXPECT_FLOAT_EQ(stored.gridFirstX, 7.0f);
  EXPECT_FLOAT_EQ(stored.contrast, 0.25f);
}

TEST_F(DisplayFileImportTest, TheImportReplacesAnyOtherRecordOfItsDisplay) {
  // The planted record carries the id of display 0, so the import below has to find it as that
  // display's record. One record at the end, and of the map kind, shows it was replaced and not
  // joined by a second.
  ASSERT_NO_FATAL_FAILURE(Plant(SingleRecord(0, -1, 0, u"MONITOR\\ABC\\{g}\\0001")));
  const std::string x = Map("x.txt", kWide, kHigh, [](int, int c) { return c; });
  const std::string y = Map("y.txt", kWide, kHigh, [](int r, int) { return r; });
  ASSERT_EQ(Import(List("[1]\n" + TwoMapEntry(0, x, y) + "[0]\n")), 1);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_TRUE(StoredMap(0).found);
}

TEST_F(DisplayFileImportTest, BadEntriesAreReportedEachWithItsState) {
  const std::string x = Map("x.txt", kWide, kHigh, [](int, int c) { return c; });
  const std::string y = Map("y.txt", kWide, kHigh, [](int r, int) { return r; });
  // A header far larger than any file: refused on its size lines, nothing allocated.
  const std::string huge = (folder / "huge.txt").string();
  WriteFileBytes(huge, "100000\n100000\n1 2 3\n");
  const std::string cut = (folder / "cut.txt").string();
  // The header promises 4 * 3 = 12 values and four follow.
  WriteFileBytes(cut, "4\n3\n1 2 3 4\n");
  const std::string list =
      List("[5]\n" + TwoMapEntry(7, x, y) + TwoMapEntry(0, x, (folder / "none").string()) +
           TwoMapEntry(0, huge, huge) + TwoMapEntry(1, cut, y) + TwoMapEntry(1, x, y) + "[0]\n");
  Changes seen;
  ASSERT_EQ(Import(list, &seen), 1);
  // In list order: display 7 does not exist (0x8), the y file is missing (0x1), the map is too
  // large (0x20), the x file is cut short (0x1), and the last entry is good (0). The bad entries
  // do not stop the later ones, and the result is still 1.
  EXPECT_EQ(seen.states, (std::vector<int32_t>{0x8, 0x1, 0x20, 0x1, 0}));
  EXPECT_FALSE(StoredMap(0).found);
  EXPECT_TRUE(StoredMap(1).found);
}

TEST_F(DisplayFileImportTest, ListsThatEndEarlyFailWithWhatWasStoredKept) {
  const std::string x = Map("x.txt", kWide, kHigh, [](int, int c) { return c; });
  const std::string y = Map("y.txt", kWide, kHigh, [](int r, int) { return r; });
  struct Case {
    std::string text;
    int result;
    size_t stored;
  };
  // "[1]" and 1020 blanks fill the first 1023 characters; the other 80 blanks and "[0]" fall into
  // the next piece.
  const std::string longLine = "[1]" + std::string(1100, ' ') + "[0]\n";
  const Case cases[] = {
      {"", -1, 0},
      {"[1]\n" + TwoMapEntry(0, x, y), -1, 1},                     // no assignment section
      {"[2]\n" + TwoMapEntry(0, x, y), -1, 1},                     // fewer entries than promised
      {"[1]\n[0, 1, 2]\n[" + x + "]\n[" + y + "]\n[0]\n", -1, 0},  // a missing number
      {"[1]\n[-1, 1, 2, 3, 4]\n[" + x + "]\n[" + y + "]\n[0]\n", -1, 0},
      {"[1]\n[0 1 2 3 4]\n[rel/" + std::string(300, 'a') + "]\n[" + y + "]\n[0]\n", -1, 0},
      {"[0]\n[0]\n", 0, 0},
      // The part past 1023 characters is read as a line of its own: N 1 then M 0 there.
      {longLine, -1, 0},
  };
  // The content is cleared before each case because the stored counts are absolute: the fourth
  // case expects 0 records right after the third has left one.
  for (const Case& c : cases) {
    EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), Records().empty() ? 0 : 1);
    Changes seen;
    EXPECT_EQ(Import(List(c.text), &seen), c.result) << c.text.substr(0, 60);
    EXPECT_EQ(Records().size(), c.stored) << c.text.substr(0, 60);
    if (c.result == -1) {
      // Just the lowest bit is tested, so further bits in the word do not fail the case.
      EXPECT_EQ(seen.word & 0x1, 0x1) << c.text.substr(0, 60);
    }
  }
  Changes seen;
  EXPECT_EQ(Import((folder / "missing.txt").string(), &seen), -1);
  // An empty path and, below, flags of 0 with an empty list count as nothing to do, unlike a named
  // file that is missing.
  EXPECT_EQ(Import("", &seen), 0);
  EXPECT_EQ(Import(List("[0]\n[0]\n"), &seen, 0), 0);
}

TEST_F(DisplayFileImportTest, RelativeMapPathsAreTakenFromTheDataExchangeFolder) {
  int err = 0;
  // The folder must be set before the import, since the list below holds bare file names that have
  // to be resolved against it.
  ASSERT_EQ(runtime.frontend.SetDataFolder(folder.c_str(), &err, kWait), 1);
  Map("x.txt", kWide, kHigh, [](int, int c) { return c; });
  Map("y.txt", kWide, kHigh, [](int r, int) { return r; });
  ASSERT_EQ(Import(List("[1]\n" + TwoMapEntry(1, "x.txt", "y.txt") + "[0]\n")), 1);
  EXPECT_TRUE(StoredMap(1).found);
}

TEST_F(DisplayFileImportTest, AssignmentsBecomePipesOfTheRunningPresenters) {
  AddScheduler("PRESENTER A", kPresenterEntityType);
  AddScheduler("PRESENTER B", kPresenterEntityType);
  AddScheduler("PRESENTER C", kPresenterEntityType);
  // As the expected pipes show, the numbers are presenter, source kind, source index, target kind,
  // target index, start mode, format and state. Start mode 1 starts, 2 also restarts, and 0 does
  // neither. The first section is empty, so the result comes from the assignments alone.
  const std::string list = List(
      "[0]\n[6]\n"
      "[0, 1, 0, 0, 9, 1, 1, 2]\n"     // files onto the last display (index clamped), start
      "[1, 0, 0, 0, 0, 2]\n"           // display 0 onto display 0, start and restart
      "[3, 0, 0, 0, 0, 1]\n"           // a fourth presenter of three: skipped, counted
      "[0, 0, 0, 3, 0, 1]\n"           // no display compound: skipped
      "[0, 0, 0]\n"                    // too few numbers: skipped
      "[2, 0, 1, 0, 1, 0, 5, 5, 0]\n"  // display 1 onto display 1
      "[0, 1, 0, 0, 0, 1]\n");         // past the count: not read
  ASSERT_EQ(Import(list), 1);
  auto* procDesc = dynamic_cast<CLWDS_InternProcDesc*>(Find(kDataSetNameInternProcDesc));
  ASSERT_NE(procDesc, nullptr);
  ASSERT_EQ(procDesc->Lock(false, tester.get(), kWait), 1);
  struct Pipe {
    int32_t delay, start, restart, format, state, sourceDevice, sourceUid, targetUid;
  };
  std::vector<Pipe> pipes;
  for (const lw::SLWResourceParam* n = procDesc->posted.head; n != nullptr; n = n->next) {
    // A pipe is a posted parameter with exactly two entries, the source first and the target
    // second; anything else posted is ignored.
    if (n->entries.count != 2) continue;
    pipes.push_back({n->fixed.tmDelay, n->fixed.bStartOutput, n->fixed.bRestart,
                     n->fixed.InDev_tPrefCaptFormat, n->fixed.InDev_fExtDevState,
                     n->entries.data[0].tDevice, n->entries.data[0].uid, n->entries.data[1].uid});
  }
  CLWDataSet::UnlockAndNotify(tester.get(), procDesc, nullptr, false);
  ASSERT_EQ(pipes.size(), 3u);
  // Sorting by delay gives the pipes a fixed order, whatever order they were posted in.
  std::sort(pipes.begin(), pipes.end(),
            [](const Pipe& a, const Pipe& b) { return a.delay < b.delay; });
  EXPECT_EQ(pipes[0].delay, 0);
  // The delay grows by 200 per accepted pipe. The three skipped lines before the last pipe leave
  // no gap, so it has 400 and not 1000.
  EXPECT_EQ(pipes[1].delay, 200);
  EXPECT_EQ(pipes[2].delay, 400);
  EXPECT_EQ(pipes[0].sourceDevice, 1);
  EXPECT_EQ(pipes[0].sourceUid, -1);
  EXPECT_EQ(pipes[0].format, 10);
  EXPECT_EQ(pipes[0].state, 2);
  EXPECT_EQ(pipes[1].start, 1);
  EXPECT_EQ(pipes[1].restart, 1);
  // Format 5 falls back to 2 and state 5 to 0, while the first pipe's format 1 became 10 and its
  // state 2 was kept.
  EXPECT_EQ(pipes[2].format, 2);
  EXPECT_EQ(pipes[2].state, 0);
  EXPECT_EQ(pipes[2].start, 0);
  EXPECT_NE(pipes[0].targetUid, pipes[1].targetUid) << "the index past the end takes the last";
  // Index 9 was clamped to the last of the two displays, which is the one the third pipe names
  // directly as index 1.
  EXPECT_EQ(pipes[0].targetUid, pipes[2].targetUid);
}

TEST_F(DisplayFileImportTest, AnInputDeviceOntoAnExistingDisplayCompound) {
  AddScheduler("PRESENTER A", kPresenterEntityType);
  // A capture device among the resources.
  auto* resources = dynamic_cast<CLWDS_LimitedResources*>(Find(kDataSetNameLimitedResources));
  ASSERT_NE(resources, nullptr);
  SLWCaptureResourceList captures;
  auto* camera = new SLWCaptureResource();
  std::u16string(u"@device:pnp:\\\\?\\usb#vid_1234&pid_0001#1#{g}\\global")
      .copy(camera->plain.devicePath, std::size(camera->plain.devicePath) - 1);
  std::u16string(u"Camera One").copy(camera->plain.displayName, 20);
  camera->plain.bPresent = 1;
  captures.PushBack(camera);
  ASSERT_EQ(resources->Lock(true, idle, kWait), 1);
  EXPECT_EQ(resources->WriteLocked(idle, kChannelCaptureResources, &captures), 1);
  CLWDataSet::UnlockAndNotify(idle, resources, nullptr, false);
  // A display compound with its data set, and one without (not a target).
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  ASSERT_EQ(abs->Lock(true, tester.get(), kWait), 1);
  for (lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
    // A compound needs a data set id to be a possible target. The number itself does not reach the
    // pipe: the target's uid is checked below to be 3.
    if (n->MethDesc.fExtCalib == kCompound) n->uidCompoundDS = 4711;
  }
  CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);

  // The input device (index clamped) onto the compound (index clamped), format 3, state 1.
  ASSERT_EQ(Import(List("[0]\n[1]\n[0, 2, 5, 3, 2, 1, 3, 1]\n")), 1);
  auto* procDesc = dynamic_cast<CLWDS_InternProcDesc*>(Find(kDataSetNameInternProcDesc));
  ASSERT_NE(procDesc, nullptr);
  ASSERT_EQ(procDesc->Lock(false, tester.get(), kWait), 1);
  const lw::SLWResourceParam* pipe = procDesc->posted.head;
  ASSERT_NE(pipe, nullptr);
  ASSERT_EQ(pipe->entries.count, 2);
  const lw::ResourceParam& source = pipe->entries.data[0];
  const lw::ResourceParam& target = pipe->entries.data[1];
  EXPECT_EQ(source.tResource, 0);
  EXPECT_EQ(source.tDevice, 2);
  EXPECT_EQ(std::u16string(source.desc), u"Camera One");
  EXPECT_EQ(target.tResource, 1);
  EXPECT_EQ(target.tDevice, 3);
  EXPECT_EQ(target.uid, 3);  // the compound number
  EXPECT_EQ(std::u16string(target.desc), u"Wall");
  EXPECT_EQ(pipe->fixed.tmDelay, 0);
  EXPECT_EQ(pipe->fixed.InDev_tPrefCaptFormat, 2);  // format 3 is neither 0, 1 nor 2
  EXPECT_EQ(pipe->fixed.InDev_fExtDevState, 1);
  // One assignment must give one posted parameter and no more.
  EXPECT_EQ(pipe->next, nullptr);
  CLWDataSet::UnlockAndNotify(tester.get(), procDesc, nullptr, false);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

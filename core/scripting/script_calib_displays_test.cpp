/*
 * Checks how script references turn into display ids and how those ids are laid out in a
 * calibration request's path field. SetUp fills the displays and compounds that two of the tests
 * resolve against; the third writes a list straight into a path and reads it back as raw bytes.
 */
#include "core/scripting/script_calib_displays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "core/agents/scheduler_params.h"
#include "core/imaging/records/calib_records.h"

namespace lw {
namespace {

class CalibDisplays : public ::testing::Test {
 protected:
  void SetUp() override {
    displays.Init();
    compounds.Init();
    // Displays 4 and 6 are in use, 5 is not.
    for (const auto& [name, id, present] :
         {std::tuple{u"Left", 4, 1}, std::tuple{u"Right", 5, 0}, std::tuple{u"Mid", 6, 1}}) {
      SLWDeviceInfo display;
      // copy writes no terminator, so the short name ends where the record's text is still zero.
      std::u16string(name).copy(display.descStr, 8);
      display.resID = id;
      display.bPresent = present;
      ASSERT_EQ(displays.PushBack(display), 1);
    }
    // The compound "wall" holds displays 4 and 6 and, between them, a member compound.
    auto wall = std::make_unique<SLWCalibCompound>();
    std::u16string(u"wall").copy(wall->name, 8);
    wall->compoundID = 1;
    wall->MethDesc.fExtCalib = kExtCalibDisplayCompound;
    // Each pair is an id and a tScatterCorr value: 0 for a display, 2 for the member compound.
    // Resolving "wall" must therefore give 4 and 6 and leave out 9.
    const int32_t entries[][2] = {{4, 0}, {9, 2}, {6, 0}};
    for (size_t i = 0; i < std::size(entries); ++i) {
      wall->ScatterCalibInfo[i].bSuitable = 1;
      wall->ScatterCalibInfo[i].srcPrjInfo.resID = entries[i][0];
      wall->ScatterCalibInfo[i].tScatterCorr = entries[i][1];
    }
    ASSERT_EQ(compounds.PushBack(*wall), 1);
  }
  static SLWSWS_ScriptDeviceRef Ref(int32_t kind, const std::u16string& name) {
    SLWSWS_ScriptDeviceRef ref;
    ref.tDevice = kind;
    name.copy(ref.name, 71);
    return ref;
  }
  LWRunTimeEnvironement::SLWDeviceInfoArray displays;
  SLWArray<SLWCalibCompound> compounds;
};

TEST_F(CalibDisplays, ReferencesResolveInOrderOrNotAtAll) {
  constexpr int32_t sd = 0, camera = 2, dc = 3;
  const struct {
    const char* what;
    std::vector<SLWSWS_ScriptDeviceRef> refs;
    bool resolves;
    std::vector<int32_t> ids;
  } kCases[] = {
      {"a display by its description, any case", {Ref(sd, u"left")}, true, {4}},
      {"a display that is not in use", {Ref(sd, u"Right")}, false, {}},
      {"a compound's displays, not its member compound", {Ref(dc, u"wall")}, true, {4, 6}},
      {"in the order named", {Ref(sd, u"Mid"), Ref(dc, u"wall")}, true, {6, 4, 6}},
      {"a compound's name compares exactly", {Ref(dc, u"Wall")}, false, {}},
      {"a kind a calibration does not take", {Ref(sd, u"Left"), Ref(camera, u"cam")}, false, {}},
      {"no reference", {}, false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptDeviceList refs;
    refs.Init();
    for (const auto& r : c.refs) ASSERT_EQ(refs.PushBack(r), 1);
    // A stray id stands in the list beforehand, so a refused case passes only when the list is
    // emptied, and a resolved one only when it is replaced and not appended to.
    std::vector<int32_t> ids{99};
    EXPECT_EQ(ResolveCalibDisplays(refs, displays, compounds, &ids), c.resolves);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(CalibDisplays, MoreDisplaysThanARequestCarriesAreLeftToTheUser) {
  ScriptDeviceList refs;
  refs.Init();
  // One display named 52 times gives 52 ids, as repeats are not merged. The next reference makes
  // 53 and is refused; ids still holds the first call's 52 then, so the final check proves that
  // they are cleared.
  for (int i = 0; i < kCalibRequestMostDisplays; ++i) ASSERT_EQ(refs.PushBack(Ref(0, u"Left")), 1);
  std::vector<int32_t> ids;
  EXPECT_TRUE(ResolveCalibDisplays(refs, displays, compounds, &ids));
  ASSERT_EQ(refs.PushBack(Ref(0, u"Left")), 1);
  EXPECT_FALSE(ResolveCalibDisplays(refs, displays, compounds, &ids));
  EXPECT_TRUE(ids.empty());
}

TEST_F(CalibDisplays, TheListFillsTheStartBlockAndTheRestOfThePath) {
  char path[260] = {};
  std::vector<int32_t> ids(kCalibRequestMostDisplays);
  // Each id equals its position counted from 1, so an entry written out of place shows.
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int32_t>(i + 1);
  WriteCalibDisplayList(ids, path);
  LWRunTimeEnvironement::SLWCalibRequestOptions block;
  std::memcpy(&block, path, sizeof block);
  EXPECT_EQ(block.fFlags & 1u, 1u);
  EXPECT_EQ(block.qIds, kCalibRequestMostDisplays);
  int32_t last = 0;
  // 52 ids of 4 bytes take 208 of the 260 bytes: without gaps the list runs from byte 52 to the
  // end, and its last id lies at bytes 256 to 259.
  std::memcpy(&last, path + sizeof path - sizeof last, sizeof last);
  EXPECT_EQ(last, kCalibRequestMostDisplays) << "the last id ends the path field";
  EXPECT_EQ(block.idFirst, 1);
}

}  // namespace
}  // namespace lw

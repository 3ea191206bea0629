// The start of a network calibration stage's step agent: which of its four points failed decides
// the stage's error, and a stage without interaction starts nothing.
#include "core/sessions/network/network_step_agents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/process_kinds.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/remote_core.h"
#include "core/sessions/network/network_manual_preset.h"

namespace LWRunTimeEnvironement {
namespace {

// Runs each stage five times: failing 0 to 3 makes stop, create, link or start fail in turn, and 4
// lets all four succeed. The expected errors stand as literals beside the stage's constant, so a
// changed constant in the header fails here.
TEST(NetStepAgents, EachStageNamesItsErrorForThePointOfItsStartThatFailed) {
  const struct {
    const char* stage;
    SLWStepAgentErrors errors;
    std::vector<int> expected;  // stop, create, link, start failing
  } stages[] = {
      {"a choice or the parameters", kChoiceAgentErrors, {44, 29, 43, 51}},
      {"a core's calibration", kCoreCalibAgentErrors, {44, 51, 43, 52}},
      {"the manual adjustment", kManualAgentErrors, {54, 29, 43, 2}},
      {"the correction preview", kCorrectionAgentErrors, {65, 29, 62, 51}},
  };
  // A stand-in for the agent the factory makes: only its address is handed on.
  static int made = 0;
  auto* const agent = reinterpret_cast<CLWAgent*>(&made);
  for (const auto& stage : stages) {
    SCOPED_TRACE(stage.stage);
    for (int failing = 0; failing <= 4; ++failing) {
      SCOPED_TRACE(failing);
      std::vector<std::string> done;
      SLWStepAgentStart start;
      // The callbacks log themselves before they answer, so a failing point is still in the log.
      // Stop and start fail with -1, create and link with 0: both values must count as failure,
      // since 1 alone means done.
      start.stopAll = [&] {
        done.push_back("stop");
        return failing == 0 ? -1 : 1;
      };
      // The error argument is left untouched, so when create fails the number in out has to come
      // from the stage's own errors.
      start.create = [&](CLWAgent** out, int*) {
        done.push_back("create");
        *out = failing == 1 ? nullptr : agent;
        return failing == 1 ? 0 : 1;
      };
      start.link = [&](CLWAgent* linked) {
        EXPECT_EQ(linked, agent);
        done.push_back("link");
        return failing == 2 ? 0 : 1;
      };
      start.startAll = [&] {
        done.push_back("start");
        return failing == 3 ? -1 : 1;
      };
      // -7 is no result of these starts, so an out that was never written fails the checks below.
      int out = -7;
      const int result = StartNetStepAgent(true, stage.errors, start, &out);
      const std::vector<std::string> order{"stop", "create", "link", "start"};
      if (failing < 4) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(out, stage.expected[static_cast<size_t>(failing)]);
        // Failing 2, the link, expects the first three names: stop, create, link, with no start
        // after them.
        EXPECT_EQ(done, std::vector<std::string>(order.begin(), order.begin() + failing + 1))
            << "nothing after the failing point";
      } else {
        EXPECT_EQ(result, 0) << "the agent runs; the session waits for its end";
        EXPECT_EQ(out, 0);
        EXPECT_EQ(done, order);
      }
    }
    std::vector<std::string> done;
    // Only stopAll is filled. Calling one of the empty std::functions would throw
    // std::bad_function_call, so a start that went past the interactive check could not pass
    // unnoticed.
    SLWStepAgentStart start;
    start.stopAll = [&] {
      done.push_back("stop");
      return 1;
    };
    int out = -7;
    EXPECT_EQ(StartNetStepAgent(false, stage.errors, start, &out), 1);
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(done.empty()) << "not interactive: nothing is stopped or made";
  }
}


lw::SLWRemoteDisplayEntry Display(int32_t index, int32_t width, int32_t height) {
  lw::SLWRemoteDisplayEntry entry;
  entry.resID = index;
  entry.tKind = 0;
  entry.width = width;
  entry.height = height;
  return entry;
}

// Two connected cores with chosen displays (two on PC-A, one on PC-B) and one that left.
std::vector<SLWNetCalibCoreNode> ChosenCores() {
  // PC-C keeps a chosen display although it is not connected, so code that ignored bConnected
  // would produce four entries instead of three. The presenters are 70, 71 and 72, distinct so
  // that an entry shows which core it came from.
  std::vector<SLWNetCalibCoreNode> cores(3);
  const char* names[] = {"PC-A", "PC-B", "PC-C"};
  for (size_t i = 0; i < cores.size(); ++i) {
    cores[i].name = names[i];
    cores[i].bConnected = i < 2 ? 1 : 0;
    cores[i].idPresenter = 70 + static_cast<int32_t>(i);
  }
  cores[0].selected = {Display(1, 1920, 1080), Display(2, 1280, 720)};
  cores[1].selected = {Display(1, 800, 600)};
  cores[2].selected = {Display(9, 640, 480)};
  return cores;
}

TEST(NetManualPreset, EveryChosenDisplayOfEveryCoreGetsAnEntryShownThroughItsPresenter) {
  const auto cores = ChosenCores();
  SLWNetGeoMethod geo;
  lw::SLWManualMPPreset preset;
  int err = -1;
  ASSERT_EQ(FillManualPreset(cores, geo, nullptr, &preset, &err), 0);
  EXPECT_EQ(preset.bValid, 1);
  ASSERT_EQ(preset.entries.count, 3) << "not the displays of the core that left";
  const struct {
    const char* core;
    int32_t presenter;
    float width;
  } expected[] = {{"PC-A", 70, 1920}, {"PC-A", 70, 1280}, {"PC-B", 71, 800}};
  // iIndex runs on across the cores: PC-B's display has resID 1 but becomes entry 2, after PC-A's
  // two. area[2] holds the display's width.
  for (int32_t i = 0; i < 3; ++i) {
    const lw::SLWManualMPEntry& e = preset.entries.data[i];
    EXPECT_EQ(e.iIndex, i);
    EXPECT_STREQ(e.szName, expected[i].core);
    EXPECT_EQ(e.iIndex2, expected[i].presenter);
    EXPECT_EQ(e.processKind, kProcessKindNetPresenter);
    EXPECT_FLOAT_EQ(e.area[2], expected[i].width);
  }
  // The entries lay out as a row (the preset's default arrangement).
  lw::SLWManualMPPreset laid;
  EXPECT_EQ(LayoutManualPreset(&laid, &preset, &err), 1);
}

TEST(NetManualPreset, APreviousSuperCompoundOrTheBlendValueGivesTheArrangement) {
  const auto cores = ChosenCores();
  struct Case {
    const char* name;
    bool previous;
    uint32_t previousFlags;
    int32_t blend;  // 0: not valid
    int result;
    int32_t first, second;
    bool previousKept;
  };
  // The first row sets blend value 2 as well, yet expects per core: a previous compound that stays
  // outranks the blend. In the second the flag 0x100 removes it, so blend value 3 decides and
  // gives the column.
  const Case cases[] = {
      {"a previous one: its compounds per core", true, 0, 2, 1, 1, kPresetPerCore, true},
      {"a previous one adjusted by hand is laid out afresh", true, 0x100, 3, 0, 0, kPresetColumn,
       false},
      {"blend value 1: a grid", false, 0, 1, 0, 0, kPresetGrid, false},
      {"blend value 2: a row", false, 0, 2, 0, 0, kPresetRow, false},
      {"no blend value: the preset's own", false, 0, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SLWNetGeoMethod geo;
    if (c.blend != 0) {
      // The value and its flag are set together, as the blend counts only when marked valid; with
      // blend 0 neither is touched and the preset keeps its own modes.
      geo.fFlags |= lw::kNetCalibValueFlags[kNetGeoFieldBlend];
      geo.fields[kNetGeoFieldBlend] = c.blend;
    }
    lw::SLWCalibData previous;
    if (c.previous) {
      // A 2 x 2 grid gives the previous calibration its points, which makes it a held one. The
      // rows without it pass an empty record, not null.
      ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&previous.VCDef, 2.0f, lw::kGridTopoRegular, 0, 2, 2),
                1);
      previous.MethDesc.fExtCalib |= c.previousFlags;
    }
    lw::SLWManualMPPreset preset;
    int err = -1;
    EXPECT_EQ(FillManualPreset(cores, geo, &previous, &preset, &err), c.result);
    EXPECT_EQ(PresetFirstMode(preset), c.first);
    EXPECT_EQ(PresetSecondMode(preset), c.second);
    // Letting go happens in the caller's record: its grid is emptied, so a caller that still needs
    // the previous calibration has to copy it first.
    EXPECT_EQ(previous.VCDef.points.count > 0, c.previousKept);
  }
  std::vector<SLWNetCalibCoreNode> none = ChosenCores();
  // The cores stay connected here; the missing choice alone gives error 13.
  for (auto& core : none) core.selected.clear();
  lw::SLWManualMPPreset preset;
  int err = -1;
  EXPECT_EQ(FillManualPreset(none, SLWNetGeoMethod{}, nullptr, &preset, &err), -1);
  EXPECT_EQ(err, 13);
}

TEST(NetCorrectionPreview, TheRecordTakesTheSuperCompoundAndAnEntryPerCoreListingIt) {
  lw::SLWCalibData super;
  super.tmCreated = lwos::SYSTEMTIME{2026, 12, 0, 31, 1, 2, 3, 0};
  super.MethDesc.fDefRenderFeature = 0x41;
  super.colorAdjustment.red = 0.5f;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&super.VCDef, 2.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
  lw::SLWImageDesc camera;
  ASSERT_EQ(lw::SLWImageDesc::Set(&camera, "camera", 4, 2, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&super.CamBmp, &camera, 1), 1);
  lw::SLWImage::FillPlaneValue(&super.CamBmp, 0, 1.0f);
  auto cores = ChosenCores();
  // PC-A lists the super compound as its number 40; PC-B does not list it.
  lw::SLWRemoteDisplayEntry listed = Display(40, 0, 0);
  // The time stamp ties the entry to the super compound. Its number 40 is the core's own and is
  // set nowhere in super, so finding it in stateWords[1] shows that it was read from the core's
  // list.
  listed.tKind = lw::kRemoteEntryCalibration;
  lw::SetRemoteEntryTimeStamp(&listed, super.tmCreated);
  // The listed entry goes to displayList and not to selected, so the preview entry below still
  // counts PC-A's two chosen displays.
  cores[0].displayList.push_back(listed);
  lw::SLWDisplayCorrection record;
  ASSERT_EQ(FillCorrectionPreview(super, cores, &record), 1);
  EXPECT_EQ(record.renderParam.fFeatures, 0x41u | 16u);
  EXPECT_FLOAT_EQ(record.renderParam.colorFactors.red, 0.5f);
  EXPECT_EQ(record.grid.points.count, 9);
  EXPECT_EQ(record.image.desc.Width, 4);
  EXPECT_EQ(record.image.desc.tImage, lw::LW_PF_BGR24);
  ASSERT_NE(record.remoteCores.head, nullptr);
  const lw::SLWRemoteCoreDisplays& entry = *record.remoteCores.head;
  EXPECT_EQ(record.remoteCores.head->next, nullptr) << "only the core that lists it";
  EXPECT_STREQ(entry.coreName, "PC-A");
  EXPECT_EQ(entry.stateWords[0], 70) << "the core's presenter";
  EXPECT_EQ(entry.stateWords[1], 40) << "the core's number of the super compound";
  EXPECT_EQ(entry.word, 4);
  EXPECT_EQ(entry.displays.count, 2);
  // Without a camera picture the preview is white.
  lw::SLWImage::Reset(&super.CamBmp);
  // The record is reused without a reset, so the second fill has to replace the 4 pixel wide
  // picture of the first.
  ASSERT_EQ(FillCorrectionPreview(super, cores, &record), 1);
  EXPECT_EQ(record.image.desc.Width, 256);
  EXPECT_EQ(lw::SLWImage::GetFirstPlane(&record.image)->data[0], 255);
}

TEST(NetCompoundChoice, EachCompoundIsOfferedWithItsCoreTimeCameraAndName) {
  std::vector<uint8_t> list(2 * sizeof(lw::SLWCalibCompound));
  auto first = std::make_unique<lw::SLWCalibCompound>();
  // SYSTEMTIME puts the weekday between month and day: 3, 0, 7 is month 3, day 7, printed as 0307
  // with leading zeros.
  first->tmCreated = lwos::SYSTEMTIME{2026, 3, 0, 7, 9, 5, 4, 0};
  first->CamBmp.Width = 1280;
  first->CamBmp.Height = 960;
  const std::u16string hall = u"Hall";
  std::copy(hall.begin(), hall.end(), first->name);
  auto second = std::make_unique<lw::SLWCalibCompound>();
  // Everything but the number keeps its default, which draws all three fallbacks: zeros for the
  // time, unknown for the camera size and a name built from compoundID 12.
  second->compoundID = 12;
  std::memcpy(list.data(), first.get(), sizeof *first);
  std::memcpy(list.data() + sizeof *first, second.get(), sizeof *second);
  EXPECT_EQ(DescribeCompound("PC-A", *first),
            u"(PC-A) \"260307 09:05:04\" camera size: (1280x960) name: \"Hall\"");
  EXPECT_EQ(DescribeCompound("PC-A", *second),
            u"(PC-A) \"000000 00:00:00\" camera size: \"unknown\" name: \"Display Compound 12\"");
  lw::SLWUMA_GUICtrlData block;
  int err = -1;
  ASSERT_EQ(DescribeCompounds("PC-A", &list, 9, &block, &err), 1);
  ASSERT_EQ(block.type, kCompoundListType);
  int32_t init[3];
  std::memcpy(init, block.initBuffer, sizeof init);
  EXPECT_EQ(init[0], 1);
  EXPECT_EQ(init[1], 2);
  EXPECT_EQ(init[2], 536);
  // Two entries of 536 bytes make 1072. The second begins at byte 536 and carries the kind word 9
  // passed in and its running index 1.
  ASSERT_EQ(block.workSize, 2 * kCompoundListEntrySize);
  int32_t words[2];
  std::memcpy(words, block.workBuffer + kCompoundListEntrySize, sizeof words);
  EXPECT_EQ(words[0], 9);
  EXPECT_EQ(words[1], 1);
  block.Free();
  EXPECT_EQ(DescribeCompounds("PC-A", nullptr, 9, &block, &err), 0);
  EXPECT_EQ(err, 5);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

#include "core/sessions/network/network_calib_outputs.h"

#include <gtest/gtest.h>

#include <vector>

namespace LWRunTimeEnvironement {
namespace {

struct DisplaySpec {
  uint32_t monitor;
  int32_t width;
  bool present;
};

std::vector<lw::SLWDeviceInfo> DisplaysOf(const std::vector<DisplaySpec>& specs) {
  std::vector<lw::SLWDeviceInfo> displays(specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    displays[i].resID = static_cast<int32_t>(i) + 10;
    displays[i].iWord0 = static_cast<int32_t>(specs[i].monitor);
    displays[i].rDimW = specs[i].width;
    displays[i].rDimH = 1080;
    displays[i].bPresent = specs[i].present ? 1 : 0;
  }
  return displays;
}

std::vector<int32_t> WordsOf(const SLWInitialView& view) {
  return {static_cast<int32_t>(view.fFlags), view.tMode,     view.iDisplay,
          view.iWords[0],                    view.iWords[1], view.iWords[2],
          view.iWords[3],                    view.iWords[4], view.iWords[5]};
}

// The progress window follows and is centred on the one display in use, and sits among several.
TEST(NetCalibLocalOutput, ThePlacementCentresTheWindowOnTheOnlyDisplayInUse) {
  const struct {
    const char* what;
    std::vector<DisplaySpec> displays;
    std::vector<int32_t> words;
  } cases[] = {
      {"no display", {}, {8, 2, -1, 0, 0, 640, 480, 0, 0}},
      {"one display", {{1, 1920, true}}, {8, 2, -1, 640, 0, 640, 480, 0, 0}},
      {"one of two in use", {{1, 1280, false}, {2, 1024, true}}, {8, 2, -1, 192, 0, 640, 480, 0, 0}},
      {"a display narrower than the window", {{1, 400, true}}, {8, 2, -1, -120, 0, 640, 480, 0, 0}},
      {"two in use", {{1, 1920, true}, {2, 1920, true}}, {3, 2, -1, 0, 0, 640, 480, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::vector<lw::SLWDeviceInfo> displays = DisplaysOf(c.displays);
    EXPECT_EQ(WordsOf(LocalOutputPlacement(displays.data(), static_cast<int32_t>(displays.size()))),
              c.words)
        << c.what;
  }
}

// The output never opens on the display that shows the front end's window while another display
// in use can be had; without a front-end monitor, or with no other display, it takes the last.
TEST(NetCalibLocalOutput, TheOutputAvoidsTheFrontEndsDisplayWhileAnotherCanBeHad) {
  const struct {
    const char* what;
    std::vector<DisplaySpec> displays;
    uint32_t frontMonitor;
    int32_t chosen;
  } cases[] = {
      {"no display", {}, 11, -1},
      {"the front end on the first", {{11, 1920, true}, {12, 1920, true}}, 11, 1},
      {"the front end on the second", {{11, 1920, true}, {12, 1920, true}}, 12, 0},
      {"no front-end window", {{11, 1920, true}, {12, 1920, true}}, 0, 1},
      {"only the front end's display", {{11, 1920, true}}, 11, 0},
      {"a display not in use is passed over",
       {{11, 1920, true}, {12, 1920, false}, {13, 1920, true}},
       11,
       2},
  };
  for (const auto& c : cases) {
    const std::vector<lw::SLWDeviceInfo> displays = DisplaysOf(c.displays);
    EXPECT_EQ(ChooseLocalOutputDisplay(displays.data(), static_cast<int32_t>(displays.size()),
                                       c.frontMonitor),
              c.chosen)
        << c.what;
  }
}

TEST(NetCalibLocalOutput, TheProgressPicturesCountTheStagesOfTheRunsRoad) {
  EXPECT_EQ(ProgressStageCount(true, 3, 4), 6);    // the display nodes and 2
  EXPECT_EQ(ProgressStageCount(false, 2, 3), 11);  // cores, twice the nodes and 3
  EXPECT_EQ(ProgressStageCount(false, 0, 0), 3);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

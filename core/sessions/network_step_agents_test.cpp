// The start of a network calibration stage's step agent: which of its four points failed decides
// the stage's error, and a stage without interaction starts nothing.
#include "core/sessions/network_step_agents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LWRunTimeEnvironement {
namespace {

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
  // The pointer is never dereferenced; link compares the address to show that the created agent is
  // the one passed on.
  auto* const agent = reinterpret_cast<CLWAgent*>(&made);
  for (const auto& stage : stages) {
    SCOPED_TRACE(stage.stage);
    // failing numbers the point that fails, 0 to 3 in the order of a start; 4 lets all of them
    // succeed.
    for (int failing = 0; failing <= 4; ++failing) {
      SCOPED_TRACE(failing);
      std::vector<std::string> done;
      SLWStepAgentStart start;
      // The functions log their names before they answer, so a failing point is the last entry in
      // done.
      start.stopAll = [&] {
        done.push_back("stop");
        return failing == 0 ? -1 : 1;
      };
      start.create = [&](CLWAgent** out, int*) {
        done.push_back("create");
        *out = failing == 1 ? nullptr : agent;
        return failing == 1 ? 0 : 1;
      };
      start.link = [&](CLWAgent* linked) {
        EXPECT_EQ(linked, agent);
        done.push_back("link");
        // 0 here and -1 in stopAll both count as failed, since only 1 is success.
        return failing == 2 ? 0 : 1;
      };
      start.startAll = [&] {
        done.push_back("start");
        return failing == 3 ? -1 : 1;
      };
      // -7 is none of the expected values, so it would show that *out was not written.
      int out = -7;
      const int result = StartNetStepAgent(true, stage.errors, start, &out);
      const std::vector<std::string> order{"stop", "create", "link", "start"};
      if (failing < 4) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(out, stage.expected[static_cast<size_t>(failing)]);
        // The log must equal the first failing + 1 names: with link failing (2) these are stop,
        // create and link.
        EXPECT_EQ(done, std::vector<std::string>(order.begin(), order.begin() + failing + 1))
            << "nothing after the failing point";
      } else {
        EXPECT_EQ(result, 0) << "the agent runs; the session waits for its end";
        EXPECT_EQ(out, 0);
        EXPECT_EQ(done, order);
      }
    }
    std::vector<std::string> done;
    SLWStepAgentStart start;
    // Only stopAll is set. The empty create would fail an interactive start, but this one returns
    // before it looks at any point.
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

}  // namespace
}  // namespace LWRunTimeEnvironement

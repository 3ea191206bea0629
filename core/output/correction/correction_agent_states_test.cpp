#include "core/output/correction/correction_agent_states.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/runtime/base/working_state_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing::ExpectDefaultsFreshAndReinitialised;

TEST(CorrectionAgentStates, LocalCorrectionDefaults) {
  ExpectDefaultsFreshAndReinitialised<SLWLWCorrectionState>([](const SLWLWCorrectionState& s) {
    EXPECT_TRUE(std::all_of(std::begin(s.vOptions), std::end(s.vOptions),
                            [](int32_t v) { return v == 0; }));
    EXPECT_EQ(s.tCalibSetKind, 5);
    for (int32_t id :
         {s.idDisplayDS, s.idDisplayAuxSet, s.idGuiDS, s.idSessionSet, s.idCameraSet, s.idOwnSet,
          s.idBigDataSet, s.idAbsResourceSet, s.idSourceSet, s.iView, s.iCalibSet}) {
      EXPECT_EQ(id, -1);
    }
  });
}

TEST(CorrectionAgentStates, NetworkCorrectionDefaults) {
  ExpectDefaultsFreshAndReinitialised<SLWLWNetCorrectionState>(
      [](const SLWLWNetCorrectionState& s) {
        EXPECT_TRUE(std::all_of(std::begin(s.vOptions), std::end(s.vOptions),
                                [](int32_t v) { return v == 0; }));
        EXPECT_EQ(s.tCalibSetKind, 5);
        for (int32_t id : {s.idGuiDS, s.idRemoteSet, s.idWatchSet, s.idSessionSet, s.idOwnSet}) {
          EXPECT_EQ(id, -1);
        }
      });
}

}  // namespace
}  // namespace LWRunTimeEnvironement

// The 3D-model treating session on the virtual rig: a stored set of the rig's two projectors, each
// display's pose file holding the pose the rig gives it, and the model of the rig's box-corner
// screen named by a content space of texture coordinates. The session loads the set, imports the
// model, makes its model view output (the real display output) and runs the real 3D-model
// computation; what the computation wrote beside each pose file is held against the rig's truth:
// the mesh corners against the surface points the rig's projector lights there (in mm and in
// the content space's pixels), and the blends, which add up to one where both projectors light
// the same point. Needs an X server (the output's window).
#include <gtest/gtest.h>

#include <string>

#include "core/sessions/model_rig_session_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

using ModelTreatRigTest = ModelRigSessionTest;

TEST_F(ModelTreatRigTest, TheStoredSetsDisplaysAreMappedOntoTheBoxCornerAsTheRigLightsIt) {
  std::string poseFiles[2];
  for (int32_t d = 0; d < 2; ++d) {
    const lw::SLWPoseRecord pose = step_testing::ProjectorPose(rig->geometry(), d);
    poseFiles[d] = WritePoseFile(d, kCreated, &pose);
  }
  double seconds = 0;
  ASSERT_NO_FATAL_FAILURE(TreatOnTheBoxCorner(poseFiles, &seconds));
  ASSERT_NE(session->pModelView, nullptr) << "the computation rendered on the model view output";

  ExpectMappedAsTheRigLightsIt("3D-model treating session", poseFiles, seconds);

  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
}

}  // namespace
}  // namespace LWRunTimeEnvironement

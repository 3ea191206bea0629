// The manual method through the multi-projector session on real threads (the fixture of the
// session's tests): the preset, the compound of regular grids over the arranged displays, and
// the adjustment of that compound, with stand-in steps registered under the adjustment's class.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/api/requests/gui_service.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/manual_compound.h"
#include "core/sessions/multi/multi_calib_session.h"
#include "core/sessions/multi/multi_calib_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

constexpr int32_t kManualMethodClass = 7;  // method kind 5
constexpr int32_t kInteractiveRun = kRunFrontend | kRunInteractive;

// What the device selection leaves for a method that measures nothing: every listed display,
// without a camera.
void ChooseDisplaysWithoutCamera(CLWDataSet* session, CLWAgent* step) {
  SLWDataSetHold hold(session, true, step, kWait);
  lw::SLWSessionDeviceArray* displays = nullptr;
  session->ReadLocked(step, kChannelDeviceEntriesAddress, &displays);
  if (displays == nullptr) return;
  lw::SLWSessionEntryArray selection;
  for (int32_t i = 0; i < displays->count; ++i) {
    if ((*displays)[i].iWord1 == 0) continue;
    selection.PushBack(lw::SLWSessionEntry{{(*displays)[i].device.resID, kNoCameraId, -1, 0}});
  }
  session->WriteLocked(step, kChannelSessionEntries, &selection);
}

class MultiCalibManualTest : public MultiCalibTest {
 protected:
  void SetUp() override {
    MultiCalibTest::SetUp();
    if (HasFatalFailure()) return;
    int error = 0;
    ASSERT_EQ(
        RegisterAgentConstructor("CLWPA_ManualMPAdjust", &ScriptedStep::Make, nullptr, &error), 1);
    script.chooseMulti = &ChooseDisplaysWithoutCamera;
  }
  void TearDown() override {
    MultiCalibTest::TearDown();
    UnregisterAgentClass("CLWPA_ManualMPAdjust");
  }
};

// The stored records of compound id: the compound and its displays' records.
struct ManualStored {
  const lw::SLWCalibData* compound = nullptr;
  std::vector<const lw::SLWCalibData*> displays;
  int compounds = 0;  // display compounds in the store, whatever their number
};

ManualStored ReadManualStored(CLWDS_AbstractResources* store, int32_t id) {
  ManualStored seen;
  for (const lw::SLWCalibData* r = store->calibs.head; r != nullptr; r = r->next) {
    const bool compound = (r->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0;
    if (compound) ++seen.compounds;
    if (r->compoundID != id) continue;
    if (compound) {
      seen.compound = r;
    } else {
      seen.displays.push_back(r);
    }
  }
  return seen;
}

// With the user: the preset's page, then one record per display placed side by side on the
// preset's canvas without a camera and the compound over them, then the adjustment of that
// compound. A later run without the user adjusts the stored compound as it is (no new compound).
// Nothing is measured in either.
TEST_F(MultiCalibManualTest, TheManualMethodStoresACompoundOfRegularGridsAndAdjustsIt) {
  SetOutcomes({});
  StartSession({.flags = kInteractiveRun, .origin = 1, .methodClass = kManualMethodClass});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->exitCode, 0);
  EXPECT_EQ(script.Runs("PA_MANUALMP_MC"), 2) << "the preset and the adjustment";
  for (const char* step : {"PA_AUTOBRIGHT_MC", "PA_THRESHOLD_MC", "PA_GEOMETRICS_MC"}) {
    EXPECT_EQ(script.Runs(step), 0) << step;
  }
  const int32_t id = session->compoundId;
  ASSERT_GE(id, 0);
  {
    SLWDataSetHold hold(compounds, false, idle, kWait);
    const ManualStored seen = ReadManualStored(compounds, id);
    ASSERT_NE(seen.compound, nullptr);
    EXPECT_EQ(seen.compounds, 1);
    EXPECT_EQ(seen.compound->ScatterCalib.count, 2);
    EXPECT_EQ(seen.compound->CamInfo.resID, kNoCameraId);
    EXPECT_EQ(seen.compound->MethDesc.tDisplayArrangement, 2) << "the preset's row";
    EXPECT_EQ(session->methDesc.tDisplayArrangement, 2);
    ASSERT_EQ(seen.displays.size(), 2u) << "displays named only by their path are stored too";
    std::vector<float> lefts;
    for (const lw::SLWCalibData* r : seen.displays) {
      EXPECT_EQ(r->CamInfo.resID, kNoCameraId);
      EXPECT_EQ(r->MethDesc.tCorrColor, 3);
      EXPECT_FLOAT_EQ(lw::PlaneMat(&r->PrjBmp, 0).at<cv::Vec3f>(0, 0)[0], 1.0f);
      // A kept ratio places four mapping points on the display's rectangle of the canvas.
      EXPECT_GT(r->MethDesc.vP2CMapBoundR, r->MethDesc.vP2CMapBoundL);
      EXPECT_LE(r->MethDesc.vP2CMapBoundR, 1.0f) << "in canvas units";
      lefts.push_back(r->MethDesc.vP2CMapBoundL);
    }
    EXPECT_NE(lefts[0], lefts[1]) << "side by side";
  }
  RemoveSession();

  SetOutcomes({});
  StartSession({.methodClass = kManualMethodClass});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->exitCode, 0);
  EXPECT_EQ(script.Runs("PA_MANUALMP_MC"), 1) << "the adjustment only";
  EXPECT_EQ(session->compoundId, id);
  SLWDataSetHold hold(compounds, false, idle, kWait);
  const ManualStored seen = ReadManualStored(compounds, id);
  EXPECT_NE(seen.compound, nullptr);
  EXPECT_EQ(seen.compounds, 1);
}

// A set name given with the device choice (the file information's name flag) names the manual
// compound and adds it under that name to the GUI service's custom resources; without the flag
// the compound stays unnamed and the resources untouched.
TEST_F(MultiCalibManualTest, ANamedSetNamesTheCompoundAndListsItAmongTheCustomResources) {
  auto* service = AddShared<CLWDS_GUIService>(kGuiServiceName);
  for (const uint32_t flags : {0x4u, 0x0u}) {
    script.chooseMulti = [flags](CLWDataSet* own, CLWAgent* step) {
      ChooseDisplaysWithoutCamera(own, step);
      lw::SLWFileNameSel info;
      SLWDataSetHold hold(own, true, step, kWait);
      own->ReadLocked(step, kChannelFileNameSelection, &info);
      info.fFlags = flags;
      std::u16string_view(u"wall").copy(info.name, 4);
      own->WriteLocked(step, kChannelFileNameSelection, &info);
    };
    SetOutcomes({});
    StartSession({.flags = kInteractiveRun, .origin = 1, .methodClass = kManualMethodClass});
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    EXPECT_EQ(session->exitCode, 0) << flags;
    const int32_t id = session->compoundId;
    {
      SLWDataSetHold hold(compounds, false, idle, kWait);
      const ManualStored seen = ReadManualStored(compounds, id);
      ASSERT_NE(seen.compound, nullptr) << flags;
      EXPECT_EQ(std::u16string(seen.compound->name), flags != 0 ? u"wall" : u"") << flags;
    }
    {
      SLWDataSetHold hold(service, false, idle, kWait);
      SLWCustomResourceList custom;
      service->ReadLocked(idle, kChannelCustomResources, &custom);
      int32_t index = -1;
      const int found = custom.FindByUid(&index, id, 2);
      EXPECT_EQ(found, flags != 0 ? 1 : 0) << flags;
      if (found == 1) {
        EXPECT_EQ(std::u16string(custom.vEntries[index].strDesc), u"wall");
      }
    }
    RemoveSession();
    ClearRecords();
  }
}

// A compound of one display: the compound holds that display, its record's rectangle centred on
// the canvas between the preset's margins.
TEST_F(MultiCalibManualTest, ACompoundOfOneDisplayHoldsThatDisplay) {
  StartSession({.displays = {0}, .methodClass = kManualMethodClass});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->exitCode, 0);
  SLWDataSetHold hold(compounds, false, idle, kWait);
  const ManualStored seen = ReadManualStored(compounds, session->compoundId);
  ASSERT_NE(seen.compound, nullptr);
  EXPECT_EQ(seen.compound->ScatterCalib.count, 1);
  ASSERT_EQ(seen.displays.size(), 1u);
  const lw::SLWMethDesc& m = seen.displays[0]->MethDesc;
  EXPECT_GT(m.vP2CMapBoundR, m.vP2CMapBoundL);
  EXPECT_GT(m.vP2CMapBoundB, m.vP2CMapBoundT);
  EXPECT_FLOAT_EQ(m.vP2CMapBoundL + m.vP2CMapBoundR, 1.0f) << "centred between equal margins";
  EXPECT_FLOAT_EQ(m.vP2CMapBoundT + m.vP2CMapBoundB, 1.0f);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

#include "core/sessions/frame/camera_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/agents/data_set_test_support.h"
#include "core/api/requests/gui_relay_members.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/records/calibration_defaults.h"

namespace LWRunTimeEnvironement {
namespace {

using session_devices::CameraEntry;

class CameraListTest : public testing::DataSetTest {
 protected:
  std::unique_ptr<testing::TestAgent> relay = MakeAgent("relay");
};

// The session's camera list reaches the front end through the relay's list conversion: each
// entry carries the camera's whole name (and its device path stays out of it), whatever its
// length up to the 127 characters an entry keeps.
TEST_F(CameraListTest, TheFrontEndsListShowsEachCamerasWholeName) {
  const std::u16string longName(127, u'x');
  const std::u16string names[] = {u"Virtual rig camera", u"C", longName};
  CLWDS_SingleCalib session;
  for (int32_t i = 0; i < 3; ++i) {
    lw::SLWDeviceInfo record;
    names[i].copy(record.descStr, 127);
    std::u16string(u"rig://camera/0").copy(record.uidStr, 259);
    record.resID = 40 + i;
    lw::SLWSessionOutputEntry* entry = session.outputs.AddNew();
    ASSERT_NE(entry, nullptr);
    *entry = CameraEntry(record, i, i == 1);
  }
  SLWMemberBuildContext context;
  context.reader = relay.get();
  SLWGuiDataEntry source;
  source.tCtrl = 6;
  source.pSource = &session;
  source.iChannel = 8;
  lw::SLWUMA_GUICtrlData list;
  ASSERT_EQ(InitMemberFromEntry(&context, &list, source), 1);
  ASSERT_EQ(list.workSize, 3 * kGuiListEntrySize);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* item = list.workBuffer + i * kGuiListEntrySize;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(item + 8)), names[i]);
    int32_t selected = -1, id = -1;
    std::memcpy(&selected, item, 4);
    std::memcpy(&id, item + 4, 4);
    EXPECT_EQ(selected, i == 1 ? 1 : 0);
    EXPECT_EQ(id, 40 + static_cast<int32_t>(i));
  }
  list.Free();
}

}  // namespace
}  // namespace LWRunTimeEnvironement

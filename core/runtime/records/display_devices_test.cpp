/*
 * Checks how interface names split at their '#' marks, what remains after a refused name, and
 * which flag combinations the device state checks accept. The parse tests read the pieces back
 * through the recorded offsets.
 */
#include "core/runtime/records/display_devices.h"

#include <gtest/gtest.h>

#include <string>

namespace lw {
namespace {

// Cuts from the record's stored name, so a wrong offset and a wrong copy both show.
std::u16string Piece(const SLWDeviceInterfaceName& n, int32_t start, int32_t length) {
  return std::u16string(n.szName + start, length);
}

TEST(DeviceInterfaceName, ParseSplitsAtTheMarks) {
  SLWDeviceInterfaceName n;
  ASSERT_EQ(n.Parse(u"\\\\?\\DISPLAY#DEL4085#5&2a&0&UID4353#{e6f07b5f}"), 1);
  EXPECT_EQ(n.bValid, 1);
  // The marks stand at 11, 19 and 34, so the pieces start at 12, 20 and 35 with lengths 7, 14 and
  // 10, and 35 + 10 gives 45.
  EXPECT_EQ(n.qLength, 45);
  EXPECT_EQ(Piece(n, n.iFirstStart, n.qFirstLength), u"DEL4085");
  EXPECT_EQ(Piece(n, n.iSecondStart, n.qSecondLength), u"5&2a&0&UID4353");
  EXPECT_EQ(Piece(n, n.iLastStart, n.qLastLength), u"{e6f07b5f}");
}

TEST(DeviceInterfaceName, TwoMarksKeepNameOnly) {
  SLWDeviceInterfaceName n;
  EXPECT_EQ(n.Parse(u"A#B#C"), 0);
  EXPECT_EQ(n.bValid, 0);
  EXPECT_EQ(n.qLength, 5);
  EXPECT_EQ(std::u16string(n.szName), u"A#B#C");
  EXPECT_EQ(n.iFirstStart, 0);
}

TEST(DeviceInterfaceName, BadNamesClearTheRecord) {
  // It has more than enough marks, but 128 characters leave no room for the terminator, so the
  // length alone decides.
  const std::u16string tooLong(128, u'#');
  const std::u16string longest = std::u16string(121, u'x') + u"#a#b#c";
  for (const char16_t* bad : {static_cast<const char16_t*>(nullptr), u"", tooLong.c_str()}) {
    SLWDeviceInterfaceName n;
    // A good parse first, so that the bad name has something to erase.
    n.Parse(u"x#y#z#w");
    EXPECT_EQ(n.Parse(bad), 0);
    EXPECT_EQ(n.bValid, 0);
    EXPECT_EQ(n.qLength, 0);
    EXPECT_EQ(n.szName[0], u'\0');
  }
  SLWDeviceInterfaceName n;
  EXPECT_EQ(n.Parse(longest.c_str()), 1);  // 127 characters still fit
}

TEST(OSDisplayDevice, InitAndStateChecks) {
  OSDisplayDevice d;
  d.Init();
  EXPECT_EQ(d.desc.cb, 840u);
  EXPECT_EQ(d.iState, 0);
  EXPECT_FALSE(IsActiveAttachedMonitor(&d));
  d.desc.StateFlags = kDisplayDeviceActive | kDisplayDeviceAttached;
  EXPECT_TRUE(IsActiveAttachedMonitor(&d));
  EXPECT_FALSE(IsMirrorDevice(&d));
  d.desc.StateFlags = kDisplayDeviceActive | kDisplayDeviceMirroring;
  EXPECT_TRUE(IsMirrorDevice(&d));
  EXPECT_TRUE(IsAttachedWithoutMode(&d, 0, 1080));
  EXPECT_FALSE(IsAttachedWithoutMode(&d, 1920, 1080));
  // Without the active flag, a missing mode size does not count.
  d.desc.StateFlags = kDisplayDeviceAttached;
  EXPECT_FALSE(IsAttachedWithoutMode(&d, 0, 0));
  EXPECT_FALSE(IsActiveAttachedMonitor(nullptr));
  EXPECT_FALSE(IsMirrorDevice(nullptr));
  EXPECT_FALSE(IsAttachedWithoutMode(nullptr, 0, 0));
}

}  // namespace
}  // namespace lw

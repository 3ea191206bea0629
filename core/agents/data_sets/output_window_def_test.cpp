// The output-window definition: its reset values, the trailing part's reset and the device
// record it gives, word by word.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/agents/data_sets/resource_data_sets.h"

namespace LWRunTimeEnvironement {
namespace {

TEST(OutputWindowDef, ResetAndTrailer) {
  SLWOutputWindowDef def;
  SLWOutputWindowDef other;
  def.next = &other;
  def.resID = 4;
  def.tDevClass = 0;
  def.uidStr[0] = u'X';
  def.holder.bInUse = 1;
  def.holder.entityId = 77;
  def.fiveWords[2] = 9;
  def.Reset();
  EXPECT_EQ(def.resID, -1);
  EXPECT_EQ(def.uidStr[0], 0);
  EXPECT_EQ(def.tDevClass, 2);
  EXPECT_EQ(def.iClassWord, 10);
  EXPECT_EQ(def.iSysEnum, -1);
  EXPECT_EQ(def.displayDevice.cb, 840u);
  EXPECT_EQ(def.holder.bInUse, 0);
  EXPECT_EQ(def.holder.entityId, -1);
  EXPECT_EQ(def.fiveWords[2], 0);
  EXPECT_EQ(def.next, &other);  // links stay
  def.holder.bInUse = 1;
  EXPECT_EQ(def.ResetTrailer(), -1);
  EXPECT_EQ(def.holder.bInUse, 0);
}

TEST(OutputWindowDef, DeviceInfoWordByWord) {
  SLWOutputWindowDef def;
  def.Reset();
  def.resID = 3;
  def.firstWord = 0x1234;
  def.tDevClass = 1;
  def.iSysEnum = 2;
  def.bOffFrontend = 5;
  def.bPrimary = 1;
  const std::u16string id = u"MONITOR\\ABC1234", name = u"Wall", first = u"Wall (first)";
  std::copy(id.begin(), id.end(), def.uidStr);
  std::copy(name.begin(), name.end(), def.descStr);
  std::copy(first.begin(), first.end(), def.orgDescStr);
  def.rDimX = 10, def.rDimY = 20, def.rDimW = 1920, def.rDimH = 1080;
  def.mode.dmBitsPerPel = 32;
  def.mode.dmDisplayFrequency = 60;
  def.splitRow = 1, def.splitCol = 2, def.splitRowQ = 2, def.splitColQ = 3;
  def.splitOrgDispW = 3840, def.splitOrgDispH = 2160;
  EXPECT_EQ(def.ToDeviceInfo(nullptr), 0);
  lw::SLWDeviceInfo info;
  std::memset(static_cast<void*>(&info), 0x5A, sizeof(info));
  ASSERT_EQ(def.ToDeviceInfo(&info), 1);
  EXPECT_EQ(info.iWord0, 0x1234);
  EXPECT_EQ(std::u16string(info.descStr), name);
  EXPECT_EQ(std::u16string(info.orgDescStr), first);
  EXPECT_EQ(std::u16string(info.uidStr), id);
  EXPECT_EQ(info.iSysEnum, 2);
  EXPECT_EQ(info.resID, 3);
  EXPECT_EQ(info.tDevClass, 1);
  EXPECT_EQ(info.bPresent, 1);
  EXPECT_EQ(info.bOffFrontend, 5);
  EXPECT_EQ(info.bPrimary, 1);
  EXPECT_EQ(info.bHeld, 0);
  EXPECT_EQ(info.iIndex, -1);
  EXPECT_EQ(info.rDimW, 1920);
  EXPECT_EQ(info.bitsPerPixel, 32u);
  EXPECT_EQ(info.refreshRate, 60u);
  EXPECT_EQ(info.splitColQ, 3);
  EXPECT_EQ(info.splitOrgDispH, 2160);
  EXPECT_EQ(info.reserved2, 0u);
  def.holder.bInUse = 1;
  def.holder.entityId = 42;
  ASSERT_EQ(def.ToDeviceInfo(&info), 1);
  EXPECT_EQ(info.bHeld, 1);
  EXPECT_EQ(info.iIndex, 42);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

/*
 * Checks helpers of the network calibration that work on plain buffers and records, so no session
 * or controller is started. Names and paths are written into or changed inside the caller's char
 * arrays, and a refusal shows both in the returned 0 and in what the array holds afterwards. The
 * geometry method and the start time make a round trip through a parameter block, with flag words
 * deciding which fields cross. Core names and the pose folder are derived from tables of inputs,
 * where SCOPED_TRACE tells which row failed.
 */
#include "core/sessions/network/network_calib_prepare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace LWRunTimeEnvironement {
namespace {

TEST(NetCalibSetNames, TheSuperSetIsNamedAfterTheRunsStartOrPlainWithoutOne) {
  // The third value is the day of the week, which the name leaves out: 2025, 3, 2 gives "250302",
  // 14, 5, 9 gives "140509" and the 7 milliseconds are padded to "007".
  const lwos::SYSTEMTIME time{2025, 3, 0, 2, 14, 5, 9, 7};
  char name[kSetFileNameSize];
  ASSERT_EQ(MakeSuperSetName(&time, name, sizeof name), 1);
  EXPECT_STREQ(name, "LWSuperSet_250302_140509_007.lws");
  ASSERT_EQ(MakeSuperSetName(nullptr, name, sizeof name), 1);
  EXPECT_STREQ(name, "LWSuperSet.lws");
  // Holds text beforehand so that the check below can tell a cleared buffer from one left
  // untouched.
  char small[10] = "old";
  EXPECT_EQ(MakeSuperSetName(&time, small, sizeof small), 0);
  EXPECT_STREQ(small, "") << "a name that does not fit leaves the buffer cleared";
}

TEST(NetCalibSetNames, APathBecomesTheFileNameWithTheSetExtension) {
  const std::string longName(kSetFileNameSize - 4, 'n');  // no room left for ".lws"
  // With the four characters of ".lws" this comes to kSetFileNameSize - 1, which leaves just the
  // byte for the terminator; longName is one character longer and is refused.
  const std::string fitting(kSetFileNameSize - 5, 'f');
  const struct {
    std::string path;
    int usable;
    // Read for usable rows only; a refused path is compared with what the buffer held before the
    // call.
    std::string name;  // the path afterwards
  } cases[] = {
      {"C:\\sets\\hall", 1, "hall.lws"},
      {"/sets/hall", 1, "hall.lws"},
      {"/home/show/sets\\Hall.lws", 1, "Hall.lws"},
      {"/sets/", 0, "/sets/"},
      {"D:\\shows\\Hall.LWS", 1, "Hall.LWS"},
      {"hall.lws", 1, "hall.lws"},
      {"hall.v2", 1, "hall.v2.lws"},
      {"", 0, ""},
      {"C:\\sets\\", 0, "C:\\sets\\"},
      {longName, 0, longName},
      {fitting, 1, fitting + ".lws"},
      {"C:\\" + longName, 0, "C:\\" + longName.substr(0, kSetFileNameSize - 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    char path[kSetFileNameSize] = {};
    // Copies one byte less than the zeroed buffer holds, so the text stays terminated. The last
    // case fills it exactly: 3 characters of "C:\" and kSetFileNameSize - 4 of the name.
    std::strncpy(path, c.path.c_str(), sizeof path - 1);
    const std::string before = path;
    EXPECT_EQ(CheckSetFileName(path), c.usable);
    EXPECT_EQ(std::string(path), c.usable == 1 ? c.name : before);
  }
}

// The front end learns which of the method's fields it may change; only the fields both flag
// words select come back.
TEST(NetCalibGeoMethod, TheParametersCarryTheFieldsTheMethodsFlagsSelect) {
  SLWNetGeoMethod geo;
  geo.SetCreationDefaults();
  EXPECT_TRUE(geo.SavesSuperSet());
  lw::SLWNetCalibParam param;
  CopyGeoMethodToNetParam(geo, &param.block);
  EXPECT_EQ(param.block.fValid, kNetGeoCreationFlags);
  EXPECT_EQ(lw::NetCalibValue(param.block, kNetGeoFieldCalibType), kNetGeoDefaultCalibType);
  EXPECT_EQ(lw::NetCalibValue(param.block, kNetGeoFieldBlend), 1);
  EXPECT_FLOAT_EQ(param.block.factor, 1.2f);

  SLWNetGeoMethod partial;
  partial.Reset();
  // Selects the type alone, while the blend still gets a value below: a copy that ignored the
  // flags would carry the 5 across.
  partial.fFlags = lw::kNetCalibValueFlags[kNetGeoFieldCalibType];
  partial.fields[kNetGeoFieldCalibType] = 7;
  partial.fields[kNetGeoFieldBlend] = 5;
  lw::SLWNetCalibParam narrow;
  CopyGeoMethodToNetParam(partial, &narrow.block);
  EXPECT_EQ(narrow.block.fValid, lw::kNetCalibValueFlags[kNetGeoFieldCalibType])
      << "no save flag without the method's";
  EXPECT_EQ(lw::NetCalibValue(narrow.block, kNetGeoFieldBlend), 0) << "an unselected field";

  // Back: the front end changed the type and the blend; the method takes the type alone, the
  // only field both select.
  lw::SetNetCalibValue(&narrow.block, kNetGeoFieldCalibType, 9);
  lw::SetNetCalibValue(&narrow.block, kNetGeoFieldBlend, 3);
  // Marks the blend valid in the block, so only the method's own flags can keep the 3 out.
  narrow.block.fValid |= lw::kNetCalibValueFlags[kNetGeoFieldBlend];
  CopyNetParamToGeoMethod(narrow.block, &partial);
  EXPECT_EQ(partial.fields[kNetGeoFieldCalibType], 9);
  EXPECT_EQ(partial.fields[kNetGeoFieldBlend], 5);
}

TEST(NetCalibGeoMethod, TheStartTimeTravelsInTheBlocksHead) {
  const lwos::SYSTEMTIME time{2026, 12, 3, 30, 14, 50, 1, 999};
  lw::SLWNetCalibParam param;
  SetNetParamStartTime(&param.block, time);
  const lwos::SYSTEMTIME back = NetParamStartTime(param.block);
  // Compares the whole struct, so the weekday 3 and the 999 milliseconds must survive as well.
  EXPECT_EQ(std::memcmp(&back, &time, sizeof time), 0);
  EXPECT_EQ(param.block.fValid, 0u) << "the validity word follows the time";
}

// A task's member of control type 49: the header (its time words at 264) and the display list.
struct TaskMember {
  lw::SLWUMA_GUICtrlData block;
  TaskMember(const std::vector<std::string>& cores, int32_t stamp, uint32_t cut = 0) {
    uint8_t init[284] = {};
    std::memcpy(init + 268, &stamp, sizeof stamp);
    // EXPECT instead of ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_EQ(lw::CreateGUICtrlInitBuffer(&block, 49, init, sizeof init), 1);
    std::vector<uint8_t> entries(360 * cores.size(), 0);
    for (size_t i = 0; i < cores.size(); ++i) {
      // Copies no terminator: the zeroed entry supplies it for shorter names, while one of 72
      // characters has none.
      std::memcpy(entries.data() + 360 * i + 32, cores[i].data(), cores[i].size());
    }
    if (!entries.empty()) {
      // The cut shortens only the size passed on: two entries less 1 byte are 719 bytes, which
      // hold one whole entry of 360.
      EXPECT_EQ(lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(entries.size() - cut),
                                            entries.data()),
                1);
    }
  }
  ~TaskMember() { block.Free(); }
};

TEST(NetCalibTaskCores, ATasksDisplayListNamesEachOtherCoreOnce) {
  const std::string longest(72, 'L');  // fills its field: no terminator
  const struct {
    const char* what;
    std::vector<std::string> cores;
    int32_t stamp;
    uint32_t cut;
    std::vector<std::string> named;
  } cases[] = {
      {"list order, each once", {"PC-B", "PC-A", "PC-B"}, 0, 0, {"PC-B", "PC-A"}},
      {"empty names and this core left out", {"", "MASTER", "PC-A"}, 0, 0, {"PC-A"}},
      {"a name filling its field fits no descriptor", {longest, "PC-A"}, 0, 0, {"PC-A"}},
      {"an entry cut short", {"PC-A", "PC-B"}, 0, 1, {"PC-A"}},
      {"a stored calibration named by time", {"PC-A"}, 7, 0, {}},
      {"no list", {}, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TaskMember member(c.cores, c.stamp, c.cut);
    EXPECT_EQ(TaskMemberCores(member.block, "MASTER"), c.named);
  }
}

// Only the part after the last slash or backslash counts, so "../../up/wing.lws" ends in
// "/d/data/wing/". If that part is empty, "." or "..", the result is an empty string. A name that
// is nothing but ".lws" keeps it.
TEST(NetPoseFolder, TheSetsNameIsOneFolderInsideTheDataFolder) {
  const struct {
    const char* data;
    const char* set;
    const char* folder;
  } cases[] = {
      {"/d/data/", "hall.lws", "/d/data/hall/"},
      {"/d/data", "hall.LWS", "/d/data/hall/"},
      {"/d/data/", "../../up/wing.lws", "/d/data/wing/"},
      {"/d/data/", "C:\\sets\\ring", "/d/data/ring/"},
      {"/d/data/", ".lws", "/d/data/.lws/"},
      {"/d/data/", "", ""},
      {"/d/data/", "..", ""},
      {"/d/data/", "sets/.", ""},
      {"/d/data/", "sets/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(PoseFolderName(c.data, c.set), c.folder);
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement

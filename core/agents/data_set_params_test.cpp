/*
 * Checks the two parameter classes without a running core: defaults, copying, refusal and both
 * depths of Reset. The window, core and owner values are made-up addresses that are stored and
 * compared but not followed. FillBase sets the base-class fields, so that the Reset tests can tell
 * what Reset(false) keeps from what Reset(true) clears. The last test covers how ParamOfType tells
 * the classes apart.
 */
#include "core/agents/data_set_params.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/agents/interface_agent_params.h"

namespace LWRunTimeEnvironement {
namespace {

lw::SLWCoreRuntime* FakeCore() {
  // Static, so the address stays valid after the function returns.
  static int anchor;
  return reinterpret_cast<lw::SLWCoreRuntime*>(&anchor);
}

lwos::HWND FakeWindow(uintptr_t value) {
  return reinterpret_cast<lwos::HWND>(value);
}

void FillBase(CLWDataSetCreateParam& p) {
  ASSERT_TRUE(p.SetName("APP"));
  p.entityId = 1001;
  p.core = FakeCore();
  // Any non-null value serves here; the Reset tests only ask whether pOwner became null.
  p.pOwner = reinterpret_cast<CLWAgent*>(&p);
  p.bOwnerOnlyWrite = 1;
}

TEST(GuiDataParamTest, DefaultsAndType) {
  CLWDSP_GUIData p;
  EXPECT_EQ(p.paramType, 51);
  EXPECT_EQ(p.paramKind, kEntityKindDataSet);
  EXPECT_EQ(p.hwndFrontend, nullptr);
  EXPECT_EQ(p.tInteraction, 44);
  EXPECT_EQ(p.vEntries.Count(), 0);
  EXPECT_EQ(p.vEntries.capacity, 5u);
  const SLWGuiDataEntry entry;
  EXPECT_EQ(entry.iChannel, 207u);
  EXPECT_EQ(entry.iIndex0, -1);
  EXPECT_EQ(entry.iIndex1, -1);
}

TEST(GuiDataParamTest, TakesTheRelaysRequestAsACopy) {
  CLWIAP_GUITransceiver relay;
  relay.hwndFrontend = FakeWindow(0x40);
  relay.tInteraction = 9;
  // Seven entries are more than the initial room for 5, so both the relay's array and the copy
  // have to hold more than they start with.
  for (int32_t i = 0; i < 7; ++i) {
    SLWGuiDataEntry entry;
    entry.tCtrl = i + 1;
    entry.bLinked = 1;
    entry.fLinkMask = 10;
    ASSERT_EQ(relay.vEntries.PushBack(entry), 1);
  }

  CLWDSP_GUIData p;
  ASSERT_EQ(p.SetRequest(relay.hwndFrontend, relay.tInteraction, relay.vEntries), 1);
  EXPECT_EQ(p.hwndFrontend, FakeWindow(0x40));
  EXPECT_EQ(p.tInteraction, 9);
  ASSERT_EQ(p.vEntries.Count(), 7);
  EXPECT_NE(p.vEntries.data, relay.vEntries.data);
  // Changing the source after the call shows up in p if the two arrays share storage.
  relay.vEntries[6].tCtrl = 99;
  EXPECT_EQ(p.vEntries[6].tCtrl, 7) << "the data set's parameter keeps its own entries";
  EXPECT_EQ(p.vEntries[6].fLinkMask, 10u);

  // A shorter request replaces the longer one whole.
  relay.vEntries.count = 2;
  ASSERT_EQ(p.SetRequest(nullptr, 44, relay.vEntries), 1);
  EXPECT_EQ(p.vEntries.Count(), 2);
  EXPECT_EQ(p.hwndFrontend, nullptr);
}

TEST(GuiDataParamTest, ResetClearsTheRequestAndWithTheFullFlagTheOwner) {
  CLWDSP_GUIData p;
  FillBase(p);
  p.hwndFrontend = FakeWindow(0x40);
  p.tInteraction = 3;
  ASSERT_EQ(p.vEntries.PushBack(SLWGuiDataEntry{}), 1);
  EXPECT_EQ(p.Reset(false), 1);
  EXPECT_EQ(p.hwndFrontend, nullptr);
  EXPECT_EQ(p.tInteraction, 44);
  EXPECT_EQ(p.vEntries.Count(), 0);
  // Emptying the list keeps its storage: the count is 0 while the capacity is still 5.
  EXPECT_EQ(p.vEntries.capacity, 5u);
  EXPECT_NE(p.pOwner, nullptr);
  EXPECT_EQ(p.entityId, 1001);
  EXPECT_EQ(p.Reset(true), 1);
  EXPECT_EQ(p.pOwner, nullptr);
  EXPECT_EQ(p.bOwnerOnlyWrite, 0);
  EXPECT_EQ(p.entityId, -1);
  // The type number has to survive even a full Reset, since a reused object must still be
  // recognised as its class.
  EXPECT_EQ(p.paramType, 51);
}

TEST(AppFrontendParamTest, DefaultsAndType) {
  CLWDSP_AppFrontend p;
  EXPECT_EQ(p.paramType, 50);
  EXPECT_EQ(p.paramKind, kEntityKindDataSet);
  EXPECT_EQ(p.hwndFrontend, nullptr);
  EXPECT_EQ(p.qDisplays, 0);
  EXPECT_EQ(p.qOutputs, 0);
  // Sized for the larger array (4 * 96 = 384 bytes), so it also covers the 4 * 84 = 336 bytes of
  // the displays.
  const uint8_t zeros[sizeof(p.outputs)] = {};
  EXPECT_EQ(std::memcmp(p.displays, zeros, sizeof(p.displays)), 0);
  EXPECT_EQ(std::memcmp(p.outputs, zeros, sizeof(p.outputs)), 0);
  EXPECT_EQ(sizeof(p.displays), 4u * 84u);
  EXPECT_EQ(sizeof(p.outputs), 4u * 96u);
}

TEST(AppFrontendParamTest, CopiesTheCountedRecordsAndClearsTheRest) {
  uint8_t displays[4][84];
  uint8_t outputs[4][96];
  std::memset(displays, 0xD1, sizeof(displays));
  std::memset(outputs, 0x0A, sizeof(outputs));
  CLWDSP_AppFrontend p;
  ASSERT_EQ(p.SetRecords(FakeWindow(0x80), 4, displays, 4, outputs), 1);
  EXPECT_EQ(p.hwndFrontend, FakeWindow(0x80));
  EXPECT_EQ(std::memcmp(p.displays, displays, sizeof(displays)), 0);
  EXPECT_EQ(std::memcmp(p.outputs, outputs, sizeof(outputs)), 0);

  // Fewer records: the slots beyond the counts hold nothing of the earlier call.
  uint8_t one[84];
  std::memset(one, 0x77, sizeof(one));
  // Zero outputs with a null source is a valid call and has to wipe all four output slots filled
  // before.
  ASSERT_EQ(p.SetRecords(FakeWindow(0x81), 1, one, 0, nullptr), 1);
  EXPECT_EQ(p.qDisplays, 1);
  EXPECT_EQ(p.qOutputs, 0);
  // Byte 83 is the last of the 84, so the record was copied to its end.
  EXPECT_EQ(p.displays[0][83], 0x77);
  for (int slot = 1; slot < 4; ++slot) {
    for (uint8_t b : p.displays[slot]) ASSERT_EQ(b, 0) << "display slot " << slot;
  }
  for (const auto& slot : p.outputs) {
    for (uint8_t b : slot) ASSERT_EQ(b, 0);
  }
}

TEST(AppFrontendParamTest, RefusedCountsChangeNothing) {
  // Five records each, one more than the slots, so the rows that ask for five name a source that
  // really has them.
  uint8_t displays[5][84];
  uint8_t outputs[5][96];
  std::memset(displays, 0x11, sizeof(displays));
  std::memset(outputs, 0x22, sizeof(outputs));
  CLWDSP_AppFrontend p;
  ASSERT_EQ(p.SetRecords(FakeWindow(0x90), 2, displays, 3, outputs), 1);
  // The snapshot takes in the whole object, base-class part included, so a write to any field by a
  // refused call is noticed.
  uint8_t before[sizeof(CLWDSP_AppFrontend)];
  std::memcpy(before, static_cast<const void*>(&p), sizeof(before));

  struct Case {
    const char* what;
    int32_t displayCount;
    const void* displaySource;
    int32_t outputCount;
    const void* outputSource;
  };
  // Each row breaks one condition and keeps the rest valid. The rows with bad outputs matter most:
  // their displays are acceptable, so they fail if the displays were stored before the outputs
  // were checked.
  const Case cases[] = {
      {"five displays", 5, displays, 1, outputs},
      {"five outputs", 1, displays, 5, outputs},
      {"negative display count", -1, displays, 1, outputs},
      {"displays without source", 1, nullptr, 1, outputs},
      {"outputs without source", 1, displays, 2, nullptr},
  };
  for (const Case& c : cases) {
    // The window differs from the 0x90 stored before, so an early write of it would show in the
    // comparison.
    EXPECT_EQ(p.SetRecords(FakeWindow(0x91), c.displayCount, c.displaySource, c.outputCount,
                           c.outputSource),
              0)
        << c.what;
    EXPECT_EQ(std::memcmp(before, static_cast<const void*>(&p), sizeof(before)), 0) << c.what;
  }
}

TEST(AppFrontendParamTest, ResetClearsRecordsAndWithTheFullFlagTheOwner) {
  uint8_t displays[1][84];
  std::memset(displays, 0x33, sizeof(displays));
  CLWDSP_AppFrontend p;
  FillBase(p);
  ASSERT_EQ(p.SetRecords(FakeWindow(0x10), 1, displays, 0, nullptr), 1);
  EXPECT_EQ(p.Reset(false), 1);
  EXPECT_EQ(p.hwndFrontend, nullptr);
  EXPECT_EQ(p.qDisplays, 0);
  EXPECT_EQ(p.displays[0][0], 0);
  EXPECT_NE(p.pOwner, nullptr);
  EXPECT_EQ(p.Reset(true), 1);
  EXPECT_EQ(p.pOwner, nullptr);
  EXPECT_EQ(p.entityId, -1);
  EXPECT_EQ(p.paramType, 50);
}

TEST(DataSetParamTest, ADataSetRefusesAnotherClassWithoutAnErrorNumber) {
  CLWDSP_GUIData gui;
  // Set to 0 beforehand, so that a number written by the refusal would be seen.
  gui.error = 0;
  EXPECT_EQ(ParamOfType<CLWDSP_AppFrontend>(&gui), nullptr);
  EXPECT_EQ(gui.error, 0);
  // The base class itself is refused too: being a data set parameter is not enough.
  CLWDataSetCreateParam plain;
  EXPECT_EQ(ParamOfType<CLWDSP_GUIData>(&plain), nullptr);
  EXPECT_EQ(ParamOfType<CLWDSP_GUIData>(&gui), &gui);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

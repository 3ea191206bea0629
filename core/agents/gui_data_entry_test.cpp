#include "core/agents/gui_data_entry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/agents/allocation_failure_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

lwos::HWND Window() {
  return reinterpret_cast<lwos::HWND>(0x1234);
}

void Fill(SLWGuiDataRequest* request, int32_t interaction, std::initializer_list<int32_t> types) {
  request->hwndFrontend = Window();
  request->tInteraction = interaction;
  request->vEntries.count = 0;
  for (int32_t type : types) {
    SLWGuiDataEntry entry;
    entry.tCtrl = type;
    ASSERT_TRUE(request->vEntries.PushBack(entry));
  }
}

TEST(GuiDataRequest, DefaultsAndReset) {
  SLWGuiDataRequest request;
  EXPECT_EQ(request.iIndex, -1);
  EXPECT_EQ(request.iSource, 0);
  EXPECT_EQ(request.iWord, 0);
  EXPECT_EQ(request.hwndFrontend, nullptr);
  EXPECT_EQ(request.tInteraction, 44);
  EXPECT_EQ(request.vEntries.count, 0);
  EXPECT_EQ(request.vEntries.capacity, 5u);
  SLWGuiDataEntry entry;
  EXPECT_EQ(entry.iChannel, 207u);
  EXPECT_EQ(entry.iIndex0, -1);
  EXPECT_EQ(entry.iIndex1, -1);
  EXPECT_EQ(entry.pLink, nullptr);

  Fill(&request, 13, {8});
  request.iIndex = 4;
  request.Reset();
  EXPECT_EQ(request.iIndex, -1);
  EXPECT_EQ(request.hwndFrontend, nullptr);
  EXPECT_EQ(request.tInteraction, 44);
  EXPECT_EQ(request.vEntries.count, 0);
  EXPECT_EQ(request.IsValid(), 0);
}

TEST(GuiDataRequest, CheckAgainstTheMemberTable) {
  struct Case {
    std::string what;
    int32_t interaction;
    std::initializer_list<int32_t> types;
    int valid;
  } cases[] = {
      {"14: one entry of type 5", 14, {5}, 1},
      {"14: one entry of another type", 14, {11}, 0},
      {"14: two entries", 14, {5, 11}, 0},
      {"14: three entries", 14, {5, 11, 12}, 0},
      {"14: the full list", 14, {5, 11, 12, 5}, 1},
      {"14: the full list and more", 14, {5, 11, 12, 5, 60}, 1},
      {"14: no entries", 14, {}, 0},
      {"0: seven", 0, {6, 6, 6, 60, 11, 12, 23}, 1},
      {"0: eight", 0, {6, 6, 6, 60, 11, 12, 23, 28}, 1},
      {"0: eighth of type 27", 0, {6, 6, 6, 60, 11, 12, 23, 27}, 0},
      {"0: nine, the ninth not looked at", 0, {6, 6, 6, 60, 11, 12, 23, 28, 1}, 1},
      {"0: six", 0, {6, 6, 6, 60, 11, 12}, 0},
      {"0: seventh wrong", 0, {6, 6, 6, 60, 11, 12, 24}, 0},
      {"12: a sixth entry of any type", 12, {1, 6, 6, 16, 38, 99}, 1},
      {"12: fifth wrong", 12, {1, 6, 6, 16, 37}, 0},
      {"1: five", 1, {7, 5, 9, 17, 18}, 1},
      {"1: four", 1, {7, 5, 9, 17}, 0},
      {"20: six", 20, {7, 5, 9, 17, 18, 6}, 1},
      {"35: five", 35, {7, 5, 9, 17, 18}, 0},
      {"43", 43, {46}, 1},
      {"7 has no list", 7, {1}, 0},
      {"27 has no list", 27, {}, 0},
      {"38 has no list", 38, {1}, 0},
      {"44 is none", 44, {1}, 0},
      {"-1", -1, {1}, 0},
  };
  for (const Case& c : cases) {
    SLWGuiDataRequest request;
    Fill(&request, c.interaction, c.types);
    EXPECT_EQ(request.IsValid(), c.valid) << c.what;
    request.hwndFrontend = nullptr;
    EXPECT_EQ(request.IsValid(), 0) << c.what << " without a window";
  }
}

TEST(GuiDataRequest, CopyTakesHeaderAndEntriesOrNothing) {
  SLWGuiDataRequest source, target;
  Fill(&source, 14, {5, 11, 12, 5, 6, 6});
  source.iIndex = 7;
  source.iSource = 1;
  source.iWord = 1;
  ASSERT_EQ(target.CopyFrom(source), 1);
  EXPECT_EQ(target.iIndex, 7);
  EXPECT_EQ(target.tInteraction, 14);
  ASSERT_EQ(target.vEntries.count, 6);
  EXPECT_EQ(target.vEntries[3].tCtrl, 5);
  EXPECT_NE(target.vEntries.data, source.vEntries.data);

  SLWGuiDataRequest small;  // room for 5: the six entries need an allocation
  int copied = 1;
  {
    lw::testing_support::ScopedAllocationFailure failing;
    copied = small.CopyFrom(source);
  }
  EXPECT_EQ(copied, 0);
  EXPECT_EQ(small.iIndex, -1);
  EXPECT_EQ(small.hwndFrontend, nullptr);
  EXPECT_EQ(small.tInteraction, 44);
  EXPECT_EQ(small.vEntries.count, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

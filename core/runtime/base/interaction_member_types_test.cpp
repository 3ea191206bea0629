#include "core/runtime/base/interaction_member_types.h"

#include <gtest/gtest.h>

#include <vector>

namespace lw {
namespace {

std::vector<ELWUMA_GUICtrlTyp> MembersOf(int32_t interaction) {
  std::vector<ELWUMA_GUICtrlTyp> members;
  for (int32_t i = 0; i < 20; ++i) {
    const ELWUMA_GUICtrlTyp type = GetInteractMemberType(interaction, i);
    if (type == 0) break;
    members.push_back(type);
  }
  return members;
}

TEST(InteractMemberType, EachInteractionTypeListsItsMembersInOrder) {
  using V = std::vector<ELWUMA_GUICtrlTyp>;
  const struct {
    int32_t interaction;
    V members;
  } rows[] = {
      {0, {6, 6, 6, 60, 11, 12, 23, 28}},
      {1, {7, 5, 9, 17, 18}},
      {2, {13, 15, 14}},
      {3, {28, 29}},
      {4, {65, 66}},
      {5, {3, 35, 21}},
      {6, {3, 35, 21, 56}},
      {8, {3, 1, 37, 22}},
      {39, {3, 1, 37, 22}},
      {9, {1}},
      {11, {1}},
      {40, {1}},
      {10, {1, 5}},
      {12, {1, 6, 6, 16, 38}},
      {13, {8}},
      {14, {5, 11, 12, 5}},
      {15, {19}},
      {16, {20}},
      {17, {4, 5}},
      {18, {5, 4, 4}},
      {19, {61, 5}},
      {20, {7, 5, 9, 17, 18, 6}},
      {35, {7, 5, 9, 17, 18, 6}},
      {21, {26, 25, 5}},
      {34, {26, 25, 5}},
      {22, {27}},
      {33, {27}},
      {23, {6, 39, 6}},
      {24, {41, 42, 11, 12}},
      {25, {47, 48, 5}},
      {26, {18}},
      {37, {18}},
      {28, {3, 1, 37, 36, 22}},
      {29, {30}},
      {30, {6, 30}},
      {31, {32, 6, 28}},
      {32, {33, 34, 30}},
      {36, {59}},
      {41, {43}},
      {42, {44, 45, 56}},
      {43, {46}},
      // Types without a list, and values outside 0..43.
      {7, {}},
      {27, {}},
      {38, {}},
      {44, {}},
      {-1, {}},
      {1000, {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(MembersOf(row.interaction), row.members) << "interaction type " << row.interaction;
  }
}

TEST(InteractMemberType, IndicesOutsideTheListGiveZero) {
  EXPECT_EQ(GetInteractMemberType(0, -1), 0);
  EXPECT_EQ(GetInteractMemberType(0, 7), 28);
  EXPECT_EQ(GetInteractMemberType(0, 8), 0);
  EXPECT_EQ(GetInteractMemberType(13, 1), 0);
  EXPECT_EQ(GetInteractMemberType(13, INT32_MIN), 0);
  EXPECT_EQ(GetInteractMemberType(13, INT32_MAX), 0);
}

}  // namespace
}  // namespace lw

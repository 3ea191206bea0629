// The member lists of the interaction types, checked against the table written out in full.
#include "core/runtime/interaction_members.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace lw {
namespace {

// Walks a grid of type and member numbers wider than the table and compares each result with the
// table. A type without a row counts as an empty list, so one rule gives the expected value
// everywhere: the listed number inside the list, 0 outside it.
TEST(InteractMemberType, EveryTypeGivesItsListAndZeroPastItsEnd) {
  const std::map<int32_t, std::vector<int32_t>> expected = {
      {0, {6, 6, 6, 60, 11, 12, 23, 28}},
      {1, {7, 5, 9, 17, 18}},
      {2, {13, 15, 14}},
      {3, {28, 29}},
      {4, {65, 66}},
      {5, {3, 35, 21}},
      {6, {3, 35, 21, 56}},
      {8, {3, 1, 37, 22}},
      {9, {1}},
      {10, {1, 5}},
      {11, {1}},
      {12, {1, 6, 6, 16, 38}},
      {13, {8}},
      {14, {5, 11, 12, 5}},
      {15, {19}},
      {16, {20}},
      {17, {4, 5}},
      {18, {5, 4, 4}},
      {19, {61, 5}},
      {20, {7, 5, 9, 17, 18, 6}},
      {21, {26, 25, 5}},
      {22, {27}},
      {23, {6, 39, 6}},
      {24, {41, 42, 11, 12}},
      {25, {47, 48, 5}},
      {26, {18}},
      {28, {3, 1, 37, 36, 22}},
      {29, {30}},
      {30, {6, 30}},
      {31, {32, 6, 28}},
      {32, {33, 34, 30}},
      {33, {27}},
      {34, {26, 25, 5}},
      {35, {7, 5, 9, 17, 18, 6}},
      {36, {59}},
      {37, {18}},
      {39, {3, 1, 37, 22}},
      {40, {1}},
      {41, {43}},
      {42, {44, 45, 56}},
      {43, {46}},
  };
  // Goes past both ends of the table's 0 to 43 and also meets 7, 27 and 38, which have no row; for
  // these all eleven member numbers must give 0.
  for (int32_t interaction = -2; interaction <= 46; ++interaction) {
    const auto found = expected.find(interaction);
    const std::vector<int32_t> members =
        found != expected.end() ? found->second : std::vector<int32_t>{};
    // The longest list, type 0, has eight entries, so 8 and 9 lie past the end of every list.
    for (int32_t member = -1; member <= 9; ++member) {
      const int32_t want =
          member >= 0 && member < static_cast<int32_t>(members.size()) ? members[member] : 0;
      EXPECT_EQ(GetInteractMemberType(interaction, member), want)
          << "interaction " << interaction << " member " << member;
    }
  }
}

}  // namespace
}  // namespace lw

// The playlist's item ids by their edge cases: the counter goes up by one and starts again at 0
// where it would pass the largest signed 32-bit value or stays negative.
#include "desk/dialogs/playlist_item_ids.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumadesk {
namespace {

TEST(PlaylistItemIds, TheCounterGoesUpAndStartsAgainAtZero) {
  constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
  const struct {
    int32_t counter, id;
  } cases[] = {{0, 1},
               {41, 42},
               {kLargest - 1, kLargest},
               {kLargest, 0},
               {-1, 0},
               {-2, 0},
               {std::numeric_limits<int32_t>::min(), 0}};
  for (const auto& c : cases) {
    int32_t counter = c.counter;
    EXPECT_EQ(NextItemId(&counter), c.id) << c.counter;
    EXPECT_EQ(counter, c.id) << c.counter;
  }
}

}  // namespace
}  // namespace lumadesk

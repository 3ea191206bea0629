// A board change seen by the colour layers: unchanged slots are not drawn, new and changed ones
// are drawn with their images, a slot that left is drawn once without one, and the first
// failed draw ends the round.
#include "core/output/display/board_layers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace LWRunTimeEnvironement {
namespace {

lw::SLWImage gImages[3];

using SlotList = std::vector<std::pair<int32_t, uint32_t>>;  // slot id and change counter

// The slots in order, the i-th with the i-th test image.
void Fill(const SlotList& idAndCounter, ContentImageSlotArray* slots) {
  int32_t i = 0;
  for (const auto& [id, counter] : idAndCounter) {
    EXPECT_EQ(slots->PushBack(SLWContentImageSlot{100 + id, id, counter, &gImages[i++ % 3]}), 1);
  }
}

struct Drawn {
  int32_t layer;
  const lw::SLWImage* image;
  bool operator==(const Drawn& o) const { return layer == o.layer && image == o.image; }
};

TEST(BoardLayers, OnlyNewChangedAndDepartedLayerSlotsAreDrawn) {
  lw::SLWArray<int32_t> layers;
  for (int32_t id : {7, 3, 9}) ASSERT_EQ(layers.PushBack(id), 1);
  struct Case {
    const char* what;
    SlotList current, previous;
    std::vector<Drawn> drawn;
  };
  const Case cases[] = {
      {"nothing changed", {{7, 1}, {3, 5}}, {{7, 1}, {3, 5}}, {}},
      {"a slot that is no layer", {{4, 2}}, {}, {}},
      {"every layer new after a subscription",
       {{3, 1}, {7, 1}},
       {},
       {{1, &gImages[0]}, {0, &gImages[1]}}},
      {"one counter moved", {{7, 1}, {3, 6}}, {{7, 1}, {3, 5}}, {{1, &gImages[1]}}},
      {"a layer left the board", {{7, 1}}, {{7, 1}, {9, 4}}, {{2, nullptr}}},
  };
  for (const Case& c : cases) {
    ContentImageSlotArray current, previous;
    Fill(c.current, &current);
    Fill(c.previous, &previous);
    std::vector<Drawn> drawn;
    bool changed = true;
    EXPECT_EQ(FollowBoardLayers(
                  current, previous, layers,
                  [&](int32_t layer, const lw::SLWImage* image) {
                    drawn.push_back({layer, image});
                    return 1;
                  },
                  &changed),
              1)
        << c.what;
    EXPECT_EQ(drawn, c.drawn) << c.what;
    EXPECT_EQ(changed, !c.drawn.empty()) << c.what;
  }
}

TEST(BoardLayers, TheFirstFailedDrawEndsTheRound) {
  lw::SLWArray<int32_t> layers;
  for (int32_t id : {1, 2}) ASSERT_EQ(layers.PushBack(id), 1);
  ContentImageSlotArray current, previous;
  Fill({{1, 1}, {2, 1}}, &current);
  int calls = 0;
  bool changed = false;
  EXPECT_EQ(FollowBoardLayers(
                current, previous, layers,
                [&](int32_t, const lw::SLWImage*) {
                  ++calls;
                  return 0;
                },
                &changed),
            -1);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

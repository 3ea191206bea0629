// The wizard's commands on the manual adjustment's state, as the wizard's command member sends
// them: grids as type-7 blocks one after the other, grid operations as four words.
#include "core/steps/manual/manual_mp_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/imaging/grid/warp_grid_ctrl_data.h"

namespace LWRunTimeEnvironement {
namespace {

// The bytes of a grid's type-7 block, in the given edit mode.
std::vector<uint8_t> GridBytes(const lw::SLWWarpGrid& grid, int32_t editMode) {
  // ASSERT_TRUE would return from the function without a value, which one that returns bytes does
  // not allow, so a failed append is only recorded here and the caller gets an empty buffer.
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(AppendManualMPGridBlock(&bytes, grid, editMode));
  return bytes;
}

// Fixture with a 3 x 3 common grid and two 3 x 3 content grids, the content grids' changed flags
// 0. A test has Command build the block, Run applies it and leaves its report in effect, and the
// test then reads the grids and flags in state.
class ManualMPCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.bValid = 1;
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&state.grid, 1.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
    for (int i = 0; i < 2; ++i) {
      auto* grid = new lw::SLWWarpGrid;
      ASSERT_EQ(lw::SLWWarpGrid::InitRegular(grid, 1.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
      ASSERT_TRUE(state.contentGrids.PushBack(grid));
      state.contentChanged.push_back(0);
    }
  }
  void TearDown() override { lw::FreeGUICtrlData(&block); }
  // The block of a 3 x 3 grid with every point moved right by shift, its positions to be taken.
  static std::vector<uint8_t> Moved(float shift) {
    lw::SLWWarpGrid grid;
    lw::SLWWarpGrid::InitRegular(&grid, 1.0f, lw::kGridTopoRegular, 0, 3, 3);
    // Point 4, the centre, starts at X 0, so its X afterwards is the shift itself: Moved(0.25f)
    // gives 0.25. The tests read that point to tell which grid arrived where.
    for (int32_t i = 0; i < grid.points.count; ++i) grid.points.data[i].Position.X += shift;
    return GridBytes(grid, lw::kWarpGridEditPositions);
  }
  // Frees the previous block first, so a test can send several commands in a row. With empty work
  // no work buffer is made at all. A failed ASSERT leaves only this helper, which is why callers
  // wrap it in ASSERT_NO_FATAL_FAILURE.
  void Command(SLWManualMPCommand command, const std::vector<uint8_t>& work) {
    lw::FreeGUICtrlData(&block);
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, kCtrlManualMPCommand, &command, sizeof command),
              1);
    if (!work.empty()) {
      ASSERT_EQ(
          lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(work.size()), work.data()), 1);
    }
  }
  int Run() { return ApplyManualMPCommand(&state, block, &effect); }
  // Picks by the two ends of the list, which reaches both grids only because SetUp adds exactly
  // two; an index other than 0 gives the second.
  lw::SLWWarpGrid& Content(int i) {
    return i == 0 ? *state.contentGrids.head : *state.contentGrids.tail;
  }
  static std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }

  lw::SLWManualMPState state;
  lw::SLWUMA_GUICtrlData block;
  SLWManualMPCommandEffect effect;
};

// Display 1 is the second of two, so the flags become {0, 1}. changedDisplays is a count and not
// the index: it would be 1 for display 0 as well.
TEST_F(ManualMPCommandTest, ADisplaysContentGridIsReplacedAndMarkedChanged) {
  ASSERT_NO_FATAL_FAILURE(Command({kCommandContentGrid, 1, 0, 0, 0}, Moved(0.25f)));
  EXPECT_EQ(Run(), 1);
  EXPECT_FLOAT_EQ(Content(1).points.data[4].Position.X, 0.25f);
  EXPECT_FLOAT_EQ(Content(0).points.data[4].Position.X, 0.0f);
  EXPECT_EQ(state.contentChanged, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(effect.changedDisplays, 1);
  EXPECT_EQ(state.bGridChanged, 0);
}

TEST_F(ManualMPCommandTest, ACommandThatCannotBeCarriedOutChangesNothing) {
  // The header still describes all nine points, but the last record lacks its final byte.
  std::vector<uint8_t> cut = Moved(0.25f);
  cut.pop_back();
  // Each case breaks one condition: index 2 is the first beyond two displays, one grid is too few
  // for two, and three are named where two are sent. In the last case the bytes are four
  // little-endian words, the first of them 3.
  const struct {
    const char* what;
    SLWManualMPCommand command;
    std::vector<uint8_t> work;
  } cases[] = {
      {"a work buffer one byte short", {kCommandContentGrid, 0, 0, 0, 0}, cut},
      {"no work buffer", {kCommandContentGrid, 0, 0, 0, 0}, {}},
      {"a display beyond the state's", {kCommandContentGrid, 2, 0, 0, 0}, Moved(0.25f)},
      {"a negative display", {kCommandContentGrid, -1, 0, 0, 0}, Moved(0.25f)},
      {"fewer grids than displays", {kCommandAllGrids, 0, 1, 0, 0}, Moved(0.25f)},
      {"grids named but not sent",
       {kCommandAllGrids, 0, 3, 0, 0},
       Join({Moved(0.1f), Moved(0.2f)})},
      {"a command beyond 6", {7, 0, 0, 0, 0}, {}},
      {"command 0", {0, 0, 0, 0, 0}, {}},
      {"a background without its size", {kCommandBackground, 0, 0, 0, 480}, {}},
      {"a grid operation beyond 2",
       {kCommandGridOperation, 0, 0, 0, 0},
       {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Command(c.command, c.work));
    EXPECT_EQ(Run(), 0) << c.what;
    EXPECT_EQ(state.contentChanged, (std::vector<int32_t>{0, 0})) << c.what;
    EXPECT_EQ(state.bGridChanged, 0) << c.what;
    EXPECT_FLOAT_EQ(Content(0).points.data[4].Position.X, 0.0f) << c.what;
  }
  lw::SLWUMA_GUICtrlData other;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&other, 25, nullptr, 0), 1);
  EXPECT_EQ(ApplyManualMPCommand(&state, other, &effect), 0) << "a block of another type";
  lw::FreeGUICtrlData(&other);
}

TEST_F(ManualMPCommandTest, TheCommonGridOnlyOutsideRectangleMode) {
  ASSERT_NO_FATAL_FAILURE(Command({kCommandCommonGrid, 0, 0, 0, 0}, Moved(0.125f)));
  // The same block is applied twice with only the mode changed between, so the refusal can come
  // from nothing but rectangle mode.
  state.bRectMode = 1;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(state.bGridChanged, 0);
  state.bRectMode = 0;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(state.bGridChanged, 1);
  EXPECT_EQ(effect.bCommonChanged, 1);
  EXPECT_FLOAT_EQ(state.grid.points.data[4].Position.X, 0.125f);
  EXPECT_EQ(state.contentChanged, (std::vector<int32_t>{0, 0}));
}

TEST_F(ManualMPCommandTest, AllGridsTakeTheCommonOneFirstWhenThereIsOneMore) {
  // Three blocks for two displays: the extra one comes first and is the common grid, then displays
  // 0 and 1 take theirs, hence 0.1, 0.2 and 0.3 in that order.
  const std::vector<uint8_t> three = Join({Moved(0.1f), Moved(0.2f), Moved(0.3f)});
  ASSERT_NO_FATAL_FAILURE(Command({kCommandAllGrids, 0, 3, 0, 0}, three));
  state.bRectMode = 1;
  EXPECT_EQ(Run(), 0) << "no common grid in rectangle mode";
  state.bRectMode = 0;
  EXPECT_EQ(Run(), 1);
  EXPECT_FLOAT_EQ(state.grid.points.data[4].Position.X, 0.1f);
  EXPECT_FLOAT_EQ(Content(0).points.data[4].Position.X, 0.2f);
  EXPECT_FLOAT_EQ(Content(1).points.data[4].Position.X, 0.3f);
  EXPECT_EQ(state.bGridChanged, 1);
  EXPECT_EQ(state.contentChanged, (std::vector<int32_t>{1, 1}));
}

TEST_F(ManualMPCommandTest, AsManyGridsAsDisplaysLeaveTheCommonOne) {
  ASSERT_NO_FATAL_FAILURE(
      Command({kCommandAllGrids, 0, 2, 0, 0}, Join({Moved(0.4f), Moved(0.5f)})));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(state.bGridChanged, 0);
  EXPECT_FLOAT_EQ(state.grid.points.data[4].Position.X, 0.0f);
  EXPECT_FLOAT_EQ(Content(0).points.data[4].Position.X, 0.4f);
  EXPECT_FLOAT_EQ(Content(1).points.data[4].Position.X, 0.5f);
  EXPECT_EQ(state.contentChanged, (std::vector<int32_t>{1, 1}));
}

TEST_F(ManualMPCommandTest, GridOperationsReduceRebuildAndSwitchInterpolationOff) {
  // The four words are the operation, two numbers and a flag; for a rebuild the numbers are the
  // columns and the rows, as words(1, 4, 3, flag) shows.
  const auto words = [](int32_t op, int32_t a, int32_t b, int32_t flag) {
    std::vector<uint8_t> bytes(16);
    const int32_t w[4] = {op, a, b, flag};
    std::memcpy(bytes.data(), w, sizeof w);
    return bytes;
  };
  Content(0).tPtInterpolate = 1;
  ASSERT_NO_FATAL_FAILURE(Command({kCommandGridOperation, 0, 0, 0, 0}, words(0, 0, 0, 0)));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Content(0).tPtInterpolate, 0);
  EXPECT_EQ(state.contentChanged, (std::vector<int32_t>{1, 0}));
  ASSERT_NO_FATAL_FAILURE(Command({kCommandGridOperation, 1, 0, 0, 0}, words(2, 0, 0, 0)));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Content(1).points.count, 4);
  EXPECT_EQ(Content(1).tPtInterpolate, 2);
  EXPECT_EQ(Content(1).tPtExtrapolate, 0);
  ASSERT_NO_FATAL_FAILURE(Command({kCommandGridOperation, 1, 0, 0, 0}, words(1, 1, 3, 0)));
  EXPECT_EQ(Run(), 0) << "a rebuild needs at least 2 x 2";
  // A side beyond what a grid edit may ask for is refused before anything is allocated.
  ASSERT_NO_FATAL_FAILURE(
      Command({kCommandGridOperation, 1, 0, 0, 0}, words(1, 31492, 0x33333333, 0)));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Content(1).points.count, 4);
  for (int32_t flag : {0, 1}) {
    // Reducing to the corners first gives both flags the same 4-point grid to start from; the
    // rebuild to 4 columns and 3 rows then has 12 points.
    ASSERT_NO_FATAL_FAILURE(Command({kCommandGridOperation, 1, 0, 0, 0}, words(2, 0, 0, 0)));
    ASSERT_EQ(Run(), 1);
    ASSERT_NO_FATAL_FAILURE(Command({kCommandGridOperation, 1, 0, 0, 0}, words(1, 4, 3, flag)));
    EXPECT_EQ(Run(), 1) << flag;
    EXPECT_EQ(Content(1).qPtCols, 4u) << flag;
    EXPECT_EQ(Content(1).qPtRows, 3u) << flag;
    EXPECT_EQ(Content(1).points.count, 12) << flag;
  }
  // A grid that is not regular takes no operation.
  Content(0).tPtTopo = 1;
  // The same words were accepted for this display at the top of the test, so it is the topology
  // that refuses them now.
  ASSERT_NO_FATAL_FAILURE(Command({kCommandGridOperation, 0, 0, 0, 0}, words(0, 0, 0, 0)));
  EXPECT_EQ(Run(), 0);
}

TEST_F(ManualMPCommandTest, BlendingAndBackgroundAreLeftToTheStep) {
  ASSERT_NO_FATAL_FAILURE(Command({kCommandBlend, 0, 0, 0, 0}, {}));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(effect.command.command, kCommandBlend);
  ASSERT_NO_FATAL_FAILURE(Command({kCommandBackground, 0, 0, 640, 480}, {'/', 'x', 0}));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(effect.command.width, 640);
  EXPECT_EQ(effect.changedDisplays + effect.bCommonChanged, 0);
  EXPECT_EQ(state.contentChanged, (std::vector<int32_t>{0, 0}));
}

}  // namespace
}  // namespace LWRunTimeEnvironement

// The image-sequence player against a real image data set: an owner agent that hears the
// player's messages, and a watcher subscribed to the data set that sees every frame.
#include "core/input/image_sequence_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/api/core_runtime.h"
#include "core/input/player_test_support.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

using input_testing::Codes;
using input_testing::FrameWatcher;
using input_testing::kGenerous;
using input_testing::kInstance;
using input_testing::kItem;
using input_testing::TempFolder;
using testing_support::TestAgent;

// Copies at most 259 code units of 2 bytes each; the zeroed descriptor supplies the terminator.
SLWSequenceDesc Desc(const std::string& mask, int64_t frameTime, int32_t order) {
  SLWSequenceDesc desc{};
  const std::u16string wide = lwos::Utf8ToUtf16(mask);
  std::memcpy(desc.searchMask, wide.data(), std::min<size_t>(wide.size(), 259) * 2);
  desc.tmPerImg = frameTime;
  desc.sortOrder = order;
  return desc;
}

class ImageSequencePlayerTest : public input_testing::PlayerTest<CLWOSS_ImgSequenceRenderer> {
 protected:
  // The play parameters are null because this player does not use them.
  int Open(const SLWSequenceDesc& desc, int* error) {
    return player->Open(&desc, kInstance, owner.get(), images, kItem, &runtime, nullptr, error);
  }
};

// 100 files at 400,000 (25 per second): in order, no faster than one per 40 ms, message 72 after
// the frames 0, 25, 50 and 75, then message 52 once the last period has passed.
TEST_F(ImageSequencePlayerTest, PlaysOneFilePerFrameTimeInOrderAndEndsTheItem) {
  TempFolder folder("sequence_play");
  for (int i = 0; i < 100; ++i) {
    char name[32];
    // The zero padding makes name order equal number order; without it frame_10 would sort before
    // frame_2. Each picture's value is its number, which the check on the order relies on.
    std::snprintf(name, sizeof name, "frame_%03d.png", i);
    folder.WriteImage(name, i);
  }
  int error = -1;
  // The mask ends in PNG and the files in png, so this also checks that matching ignores case.
  ASSERT_EQ(Open(Desc(folder.Mask("frame_*.PNG"), 400000, 1), &error), 1) << error;
  EXPECT_EQ(player->state, kPlayerStopped);
  EXPECT_EQ(player->frameCount, 100);
  EXPECT_EQ(player->duration, 40000000) << "4 s";
  EXPECT_EQ(player->framesPerSecondRounded, 25);
  EXPECT_EQ(player->statusBits, kPlayerHasVideo);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd());
  // The end message reaches the owner and the frames reach the watcher, so each has to be waited
  // for separately.
  ASSERT_TRUE(watcher->WaitForFrames(100));
  const std::vector<input_testing::Frame> frames = watcher->Frames();
  ASSERT_EQ(frames.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(frames[i].value, i) << "frame " << i;
  // 100 frames have 99 gaps of 40 ms, 3960 ms in all; 20 ms are allowed for the clock, so 3940 is
  // the least accepted.
  EXPECT_GE(frames.back().tick - frames.front().tick, 99u * 40u - 20u)
      << "paced by the frame time, measured from each frame's start";
  const std::vector<int32_t> heard = Heard();
  EXPECT_EQ(heard, (std::vector<int32_t>{72, 72, 72, 72, 52}));
  // The fifth message is the end of the item and must carry the item id given to Open.
  EXPECT_EQ(owner->Seen()[4].parameter, kItem);
  // The step that finds the end has already moved the index to 100, and 100 of 100 files gives
  // 1.0.
  EXPECT_DOUBLE_EQ(player->GetPosition(), 1.0);
}

TEST_F(ImageSequencePlayerTest, SortOrdersCompareCodeUnitsAndOthersKeepTheListing) {
  TempFolder folder("sequence_sort");
  folder.WriteImage("b.png", 2);
  // B.png next to b.png needs a file system that tells case apart; otherwise both names would mean
  // one file.
  folder.WriteImage("B.png", 1);
  folder.WriteImage("a.png", 3);
  folder.WriteImage("c.png", 4);
  struct Case {
    int32_t order;
    std::vector<int> values;
  };
  size_t seen = 0;
  // Ascending order is B, a, b, c, because capitals have lower codes, which gives the values 1, 3,
  // 2, 4. Order 2 is the exact reverse, and order 0 expects the listing's a, B, b, c.
  for (const Case& c : {Case{1, {1, 3, 2, 4}}, Case{2, {4, 2, 3, 1}}, Case{0, {3, 1, 2, 4}}}) {
    int error = -1;
    ASSERT_EQ(Open(Desc(folder.Mask("?.png"), 0, c.order), &error), 1) << error;
    ASSERT_EQ(player->Play(), 1);
    // The argument is the number of ends expected so far, since the owner's messages add up over
    // the three runs.
    ASSERT_TRUE(WaitForEnd(c.order == 1 ? 1 : c.order == 2 ? 2 : 3));
    ASSERT_TRUE(watcher->WaitForFrames(seen + 4));
    const std::vector<int> values = watcher->Values();
    // The watcher also keeps the frames of earlier runs, so only those after the first seen ones
    // are compared.
    EXPECT_EQ(std::vector<int>(values.begin() + static_cast<long>(seen), values.end()), c.values)
        << "sort order " << c.order;
    seen = values.size();
    EXPECT_EQ(player->Stop(), 1);
  }
}

TEST_F(ImageSequencePlayerTest, PauseResumesWithTheNextFileAndStopStartsAgain) {
  TempFolder folder("sequence_pause");
  // The values 10 to 17 follow the file numbers, so a skipped or repeated file shows up in the
  // sequence.
  for (int i = 0; i < 8; ++i) folder.WriteImage("f" + std::to_string(i) + ".png", 10 + i);
  int error = -1;
  ASSERT_EQ(Open(Desc(folder.Mask("f*.png"), 200000, 1), &error), 1) << error;
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(watcher->WaitForFrames(3));
  EXPECT_EQ(player->Pause(), 1);
  EXPECT_EQ(player->state, kPlayerPaused);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd());
  ASSERT_TRUE(watcher->WaitForFrames(8));
  EXPECT_EQ(watcher->Values(), (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17}))
      << "nothing skipped, nothing repeated";
  // The loader stops an ended player; Play then starts at the first file.
  EXPECT_EQ(player->Stop(), 1);
  // Stop rewinds at once, before the next Play.
  EXPECT_EQ(player->frameIndex, 0);
  ASSERT_EQ(player->Play(), 1);
  // Eight frames from the first run plus two from the second; index 8 is therefore the first frame
  // after the restart.
  ASSERT_TRUE(watcher->WaitForFrames(10));
  EXPECT_EQ(watcher->Values()[8], 10);
  EXPECT_EQ(player->Stop(), 1);
  EXPECT_EQ(player->state, kPlayerStopped);
  EXPECT_EQ(player->GetPosition(), 0.0);
}

// A one-file sequence played twice: the second frame is the file's pixels, not the data set's
// previous plane that the exchange left in the cache.
TEST_F(ImageSequencePlayerTest, ARepeatedFrameIsReadAgainAfterThePlaneExchange) {
  TempFolder folder("sequence_repeat");
  folder.WriteImage("only.png", 200);
  int error = -1;
  // A frame time of 1 unit is cut to a period of 0 ms, so each round ends right after its single
  // frame.
  ASSERT_EQ(Open(Desc(folder.Mask("only.png"), 1, 0), &error), 1) << error;
  for (size_t round = 1; round <= 3; ++round) {
    ASSERT_EQ(player->Play(), 1);
    ASSERT_TRUE(WaitForEnd(round));
    // Needed in each round: the player still counts as playing after its thread has ended and
    // would refuse the next Play.
    ASSERT_EQ(player->Stop(), 1);
  }
  ASSERT_TRUE(watcher->WaitForFrames(3));
  EXPECT_EQ(watcher->Values(), (std::vector<int>{200, 200, 200}));
}

TEST_F(ImageSequencePlayerTest, ANegativeFrameTimeShowsTheFirstFrameUntilStopped) {
  TempFolder folder("sequence_hold");
  folder.WriteImage("a.png", 5);
  folder.WriteImage("b.png", 6);
  int error = -1;
  ASSERT_EQ(Open(Desc(folder.Mask("*.png"), -1, 1), &error), 1) << error;
  // There is no real rate for a held picture, so the rounded rate falls back to 1 and the duration
  // to -1.
  EXPECT_EQ(player->framesPerSecondRounded, 1);
  EXPECT_EQ(player->duration, -1);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(watcher->WaitForFrames(1));
  EXPECT_EQ(player->Stop(), 1);
  // Message 72 belongs to the first frame. A 52 here would make the loader move on after a stop it
  // had asked for itself.
  EXPECT_EQ(Heard(), (std::vector<int32_t>{72})) << "a stop ends the thread quietly";
  EXPECT_EQ(watcher->Values(), (std::vector<int>{5}));
}

TEST_F(ImageSequencePlayerTest, BadMasksFilesAndArguments) {
  TempFolder folder("sequence_bad");
  // A folder with an image's name matches the mask like a file and fails only when it is loaded.
  std::filesystem::create_directories(folder.Path("sub.png"));
  folder.WriteBytes("broken.png", "\x89PNG not really");
  int error = -1;
  // A mask without matches is a refusal with result 0, not the -1 of an internal failure; a
  // missing folder gives the same answer.
  EXPECT_EQ(Open(Desc(folder.Mask("*.jpg"), 400000, 1), &error), 0);
  EXPECT_EQ(error, 21) << "a mask that matches nothing";
  EXPECT_EQ(Open(Desc(folder.Mask("missing/*.png"), 400000, 1), &error), 0);
  EXPECT_EQ(error, 21);
  EXPECT_EQ(player->state, kPlayerClosed);
  EXPECT_EQ(Open(Desc("", 400000, 1), &error), 0);
  EXPECT_EQ(error, 13);
  EXPECT_EQ(player->Open(nullptr, kInstance, owner.get(), images, kItem, &runtime, nullptr, &error),
            0);
  EXPECT_EQ(error, 13);
  EXPECT_EQ(player->Play(), 0) << "an unopened player refuses Play";
  // Pause, Stop and SetPosition report 1 on a closed player too; of the controls tried here only
  // Play refuses.
  EXPECT_EQ(player->Pause(), 1);
  EXPECT_EQ(player->Stop(), 1);
  EXPECT_EQ(player->SetPosition(0.5, true), 1);
  // A folder that matches and a damaged file: the item ends without a frame.
  for (const char* mask : {"sub.png", "broken.png"}) {
    const std::vector<int32_t> before = Codes(owner.get());
    // Counts the ends heard so far, so that the wait below is for the one this mask causes.
    const auto ends = static_cast<size_t>(std::count(before.begin(), before.end(), kMsgEndOfItem));
    // Open succeeds because it only lists names. The load fails on the thread, which then posts
    // the end of the item without having published a frame.
    ASSERT_EQ(Open(Desc(folder.Mask(mask), 400000, 1), &error), 1) << mask;
    ASSERT_EQ(player->Play(), 1);
    ASSERT_TRUE(WaitForEnd(ends + 1)) << mask;
    EXPECT_EQ(player->Stop(), 1);
  }
  EXPECT_TRUE(watcher->Values().empty());
}

}  // namespace
}  // namespace LWRunTimeEnvironement

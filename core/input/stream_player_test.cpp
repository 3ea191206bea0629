// The stream player base through a stand-in player that has audio tracks and records what is
// applied to it: clamping, the frame count, applying play parameters and pending changes, and
// the media-control record read from a player.
#include "core/input/stream_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace LWRunTimeEnvironement {
namespace {

// Records the values passed to its setters in call order, so a test can tell a value that was
// applied from one that was only stored. With acceptVolume false it acts as a player that refuses
// the volume; audioTracks sets the limit for clamping.
class StandInPlayer : public CLWOSS_ImgStreamRenderer_Super {
 public:
  StandInPlayer() : CLWOSS_ImgStreamRenderer_Super(kPlayerVlc) {}
  int SetVolume(double v) override {
    volumes.push_back(v);
    return acceptVolume ? 1 : 0;
  }
  int SetAudioTrack(int32_t track) override {
    tracks.push_back(track);
    return 1;
  }
  int32_t GetAudioTrackCount() override { return audioTracks; }

  std::vector<double> volumes;
  std::vector<int32_t> tracks;
  bool acceptVolume = true;
  int32_t audioTracks = 2;
};

TEST(StreamPlayer, FrameCountOfAVideo) {
  EXPECT_EQ(VideoFrameCount(100000000.0, 400000.0), 251) << "10 s at 25 frames per second";
  // One unit more makes the quotient 250.0000025; its fraction of 2.5e-6 is above 1e-7 and counts
  // as another frame.
  EXPECT_EQ(VideoFrameCount(100000000.0 + 1.0, 400000.0), 252);
  EXPECT_EQ(VideoFrameCount(100000000.0, 0.0), 0);
}

TEST(StreamPlayer, ItemParametersAreClampedInTheItem) {
  StandInPlayer player;
  // A closed player makes ApplyPlayParams return before it clamps, so the state has to be set
  // first.
  player.state = kPlayerStopped;
  struct Case {
    lw::SLWPlayParams in;
    int32_t tracks;
    lw::SLWPlayParams out;
  };
  // The members are the audio stream, the two levels and the balance. Stream 5 of 2 becomes the
  // last one, 1; without tracks 3 becomes -1; the third case is within all ranges and comes back
  // unchanged.
  for (const Case& c : {Case{{5, 1.3, 1.0, -2.0}, 2, {1, 1.0, 1.0, -1.0}},
                        Case{{3, -0.5, 2.0, 3.0}, 0, {-1, 0.0, 1.0, 1.0}},
                        Case{{0, 0.5, 0.25, 0.5}, 1, {0, 0.5, 0.25, 0.5}}}) {
    player.audioTracks = c.tracks;
    lw::SLWPlayParams item = c.in;
    EXPECT_EQ(ApplyPlayParams(&item, &player), 1);
    EXPECT_EQ(item.iCurrAudioStream, c.out.iCurrAudioStream);
    EXPECT_DOUBLE_EQ(item.currAudioLevel, c.out.currAudioLevel);
    EXPECT_DOUBLE_EQ(item.effectiveAudioLevel, c.out.effectiveAudioLevel);
    EXPECT_DOUBLE_EQ(item.balance, c.out.balance);
  }
  EXPECT_DOUBLE_EQ(player.playParams.balance, 0.0) << "the balance is only clamped";
}

TEST(StreamPlayer, ApplyingPlayParametersAndPendingChanges) {
  StandInPlayer player;
  lw::SLWPlayParams item;
  item.currAudioLevel = 0.5;
  EXPECT_EQ(ApplyPlayParams(&item, &player), 0) << "a closed player";
  EXPECT_TRUE(player.volumes.empty());
  player.state = kPlayerPlaying;

  // This lies below the 1e-7 threshold, so the value is neither stored nor marked.
  item.currAudioLevel = 1.0 - 1e-8;
  EXPECT_EQ(ApplyPlayParams(&item, &player), 1);
  EXPECT_TRUE(player.volumes.empty()) << "a change of 1e-8 is not applied";

  item.currAudioLevel = 0.5;
  item.iCurrAudioStream = 1;
  // The refused volume must not hold back the audio track, which is applied in the same call.
  player.acceptVolume = false;
  EXPECT_EQ(ApplyPlayParams(&item, &player), 1);
  EXPECT_EQ(player.volumes, std::vector<double>{0.5});
  EXPECT_EQ(player.tracks, std::vector<int32_t>{1});
  EXPECT_EQ(player.pendingChanges.load(), kPendingVolume) << "the refused volume stays pending";
  player.acceptVolume = true;
  // A retry through ApplyPlayParams would find no difference, because 0.5 is already stored; the
  // pending mark is what brings the volume back to the player.
  EXPECT_EQ(ApplyPendingChanges(&player), 1);
  EXPECT_EQ(player.pendingChanges.load(), 0u);

  // The mark is set by hand to show that muting clears it as well.
  player.pendingChanges.store(kPendingVolume);
  MuteKeepVolume(&player);
  EXPECT_DOUBLE_EQ(player.volumes.back(), 0.0);
  EXPECT_DOUBLE_EQ(player.playParams.currAudioLevel, 0.5) << "the stored volume is kept";
  EXPECT_EQ(player.pendingChanges.load(), 0u);
}

TEST(StreamPlayer, FrameIndexSteps) {
  StandInPlayer player;
  // With a count of 2, three steps from 0 give 1, 2 and again 2.
  player.frameCount = 2;
  player.AdvanceFrameIndex();
  player.AdvanceFrameIndex();
  player.AdvanceFrameIndex();
  EXPECT_EQ(player.frameIndex, 2) << "never past the frame count";
  player.frameIndex = 1;
  player.positionSet = true;
  player.AdvanceFrameIndex();
  EXPECT_EQ(player.frameIndex, 1) << "a seek keeps the computed index once";
  EXPECT_FALSE(player.positionSet);
}

TEST(StreamPlayer, TheMediaControlRecordOfAPlayer) {
  StandInPlayer player;
  player.state = kPlayerPaused;
  player.statusBits = kPlayerHasVideo | kPlayerHasAudio;
  player.frameDesc.Width = 640;
  // A negative size has to arrive in the record as 0.
  player.frameDesc.Height = -3;
  player.framesPerSecond = 25.0;
  player.frameCount = 251;
  player.frameIndex = 10;
  player.position = 0.25;
  player.playParams.balance = -0.5;
  player.itemId = 4;
  lw::SLWImgMediaCtrl record;
  ASSERT_EQ(FillMediaCtrl(&record, &player), 1);
  const lw::SLWImgMediaCtrlHeader& h = record.header;
  EXPECT_EQ(h.kind, 1);
  EXPECT_EQ(h.subKind, 2);
  EXPECT_STREQ(h.label, "video");
  EXPECT_EQ(h.stateA, kPlayerPaused);
  EXPECT_EQ(h.stateB, 0x18 | 5);
  EXPECT_EQ(h.width, 640);
  EXPECT_EQ(h.height, 0);
  EXPECT_DOUBLE_EQ(h.values[0], 25.0);
  EXPECT_DOUBLE_EQ(h.values[1], 251.0);
  EXPECT_DOUBLE_EQ(h.values[2], 10.0);
  EXPECT_DOUBLE_EQ(h.values[3], 0.25);
  EXPECT_DOUBLE_EQ(h.values[5], -0.5);
  EXPECT_EQ(h.itemId, 4);

  player.state = kPlayerPlaying;
  player.frameIndex = 11;
  // The item id that FillMediaCtrl wrote decides whether a refresh applies, so the record has to
  // be filled first.
  EXPECT_EQ(RefreshMediaCtrl(&player, &record), 1);
  EXPECT_EQ(record.header.stateB, 0x18 | 3);
  EXPECT_DOUBLE_EQ(record.header.values[2], 11.0);
  player.itemId = 5;
  EXPECT_EQ(RefreshMediaCtrl(&player, &record), 0) << "the record names another item";
  EXPECT_DOUBLE_EQ(record.header.values[2], 11.0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

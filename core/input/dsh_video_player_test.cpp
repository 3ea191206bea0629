// The pipeline video player on videos the test makes, against the loader's real image data set:
// frames in order, the end of the item, pause and play, the audio path's values and the files
// it must refuse.
#include "core/input/dsh_video_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gst/gst.h>

#include "core/agents/data_set_hold.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/input/dsh_sample_grabber_cb.h"
#include "core/input/player_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using input_testing::Consecutive;
using input_testing::kInstance;
using input_testing::kItem;
using input_testing::TempFolder;
using input_testing::TestVideo;
using input_testing::WidePath;
using input_testing::WriteTestVideo;

class DshVideoPlayerTest : public input_testing::PlayerTest<CLWOSS_DSH_Video> {
 protected:
  int Open(const std::string& file, int* error, const lw::SLWPlayParams* params = nullptr) {
    const WidePath path(file);
    return player->Open(path.text, kInstance, owner.get(), images, kItem, &runtime, params, error);
  }
};

TEST(DshAudioValues, VolumeAndBalanceInTheOriginalUnits) {
  EXPECT_EQ(DshVolumeValue(0.5), -669);
  EXPECT_EQ(DshVolumeValue(0.0), -10000);
  EXPECT_EQ(DshVolumeValue(1.0), 0);
  EXPECT_EQ(DshBalanceValue(0.5), 312);
  EXPECT_EQ(DshBalanceValue(-0.5), -312);
  EXPECT_DOUBLE_EQ(DshLinearVolume(0), 1.0);
  EXPECT_DOUBLE_EQ(DshLinearVolume(-10000), 0.0);
  EXPECT_NEAR(DshLinearVolume(-669), std::pow(10.0, -669 / 2000.0), 1e-12);
  EXPECT_NEAR(DshPanorama(312), 1.0 - std::pow(10.0, -312 / 2000.0), 1e-12);
  EXPECT_NEAR(DshPanorama(-312), -DshPanorama(312), 1e-12);
  EXPECT_EQ(DshPanorama(0), 0.0);
}

// 30 frames at 25 per second: every frame in order as 24-bit BGR, message 72 after frame 0 and
// 25, and the last sample ends the item with one message 52.
TEST_F(DshVideoPlayerTest, PlaysEveryFrameInOrderAndTheLastSampleEndsTheItem) {
  TempFolder folder("dsh_play");
  ASSERT_TRUE(WriteTestVideo(folder.Path("grey.avi"), TestVideo{.frames = 30}));
  int error = -1;
  ASSERT_EQ(Open(folder.Path("grey.avi"), &error), 1) << error;
  EXPECT_EQ(player->state, kPlayerStopped);
  EXPECT_EQ(player->frameDesc.tImage, lw::LW_PF_BGR24);
  EXPECT_EQ(player->frameDesc.Width, 64);
  EXPECT_EQ(player->frameDesc.Height, 48);
  EXPECT_DOUBLE_EQ(player->frameTime, 400000.0);
  EXPECT_EQ(player->duration, 12000000);
  EXPECT_EQ(player->frameCount, 31);
  EXPECT_EQ(player->framesPerSecondRounded, 25);
  EXPECT_EQ(player->statusBits, kPlayerHasVideo);
  EXPECT_EQ(player->GetAudioTrackCount(), 0);
  ASSERT_EQ(player->Play(), 1);
  EXPECT_EQ(player->state, kPlayerPlaying);
  ASSERT_TRUE(WaitForEnd());
  // The end is told within 0.04 s plus one frame of the end, so the last frame may follow it.
  watcher->WaitForFrames(30);
  const std::vector<int> values = watcher->Values();
  ASSERT_FALSE(values.empty());
  EXPECT_TRUE(Consecutive(values, 0)) << "every frame, in order";
  EXPECT_EQ(values.size(), 30u);
  const std::vector<int32_t> heard = Heard();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), kMsgEndOfItem), 1);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), kMsgFrameRefresh), values.size() > 25 ? 2 : 1);
  EXPECT_EQ(player->Stop(), 1);
  EXPECT_EQ(player->state, kPlayerStopped);
  EXPECT_NEAR(player->GetPosition(), 0.0, 1e-6);
}

// A reader that holds the data set while frames arrive (the presenter's correction does, all the
// time) costs those frames and nothing more: the video goes on once the hold is let go, frames in
// order, and the item ends once, at its last frame.
TEST_F(DshVideoPlayerTest, FramesThatMeetAHeldDataSetAreDroppedAndTheVideoGoesOn) {
  TempFolder folder("dsh_held");
  ASSERT_TRUE(WriteTestVideo(folder.Path("grey.avi"), TestVideo{.frames = 50}));
  int error = -1;
  ASSERT_EQ(Open(folder.Path("grey.avi"), &error), 1) << error;
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(watcher->WaitForFrames(3));
  size_t beforeHold = 0;
  {
    SLWDataSetHold hold;
    ASSERT_EQ(hold.Lock(images, true, owner.get(), input_testing::kGenerous), 1);
    beforeHold = watcher->Frames().size();
    int32_t width = 0;
    int32_t height = 0;
    int64_t held = 0;
    player->ReadFrameState(&width, &height, &held);
    // Ten frames pass the held data set (a bound only reached when the player stopped).
    int64_t index = held;
    for (int i = 0; i < 1000 && index < held + 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      player->ReadFrameState(&width, &height, &index);
    }
    ASSERT_GE(index, held + 10) << "the player stopped while the data set was held";
    const std::vector<int32_t> codes = input_testing::Codes(owner.get());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kMsgEndOfItem), 0)
        << "a refused frame ended the item";
  }
  ASSERT_TRUE(WaitForEnd());
  const std::vector<int> values = watcher->Values();
  EXPECT_GT(values.size(), beforeHold) << "frames after the hold";
  for (size_t i = 1; i < values.size(); ++i) EXPECT_LT(values[i - 1], values[i]) << i;
  EXPECT_LT(values.size(), 50u) << "the frames that met the hold are not shown";
  const std::vector<int32_t> heard = Heard();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), kMsgEndOfItem), 1);
  EXPECT_EQ(player->Stop(), 1);
}

TEST_F(DshVideoPlayerTest, PlayAfterPauseGoesOnAndAFreshOpenBuildsANewPipeline) {
  TempFolder folder("dsh_pause");
  ASSERT_TRUE(WriteTestVideo(folder.Path("grey.avi"), TestVideo{.frames = 40}));
  int error = -1;
  ASSERT_EQ(Open(folder.Path("grey.avi"), &error), 1) << error;
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(watcher->WaitForFrames(5));
  EXPECT_EQ(player->Pause(), 1);
  EXPECT_EQ(player->state, kPlayerPaused);
  const size_t paused = watcher->Frames().size();
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd());
  const std::vector<int> values = watcher->Values();
  EXPECT_GT(values.size(), paused);
  EXPECT_TRUE(Consecutive(values, 0)) << "continued where it paused";
  // Open again on a player that still has a pipeline.
  ASSERT_EQ(Open(folder.Path("grey.avi"), &error), 1) << error;
  watcher->Clear();
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(watcher->WaitForFrames(3));
  EXPECT_EQ(watcher->Values().front(), 0);
}

// Counts the pipelines finalised after they were watched.
struct PipelineWatch {
  int finalised = 0;
  void Watch(GstElement* pipeline) {
    g_object_weak_ref(
        G_OBJECT(pipeline),
        [](gpointer self, GObject*) { ++static_cast<PipelineWatch*>(self)->finalised; }, this);
  }
};

// Every message of the pipeline's bus holds its source element: a pipeline whose messages are
// kept outlives its player. Every frame reaches the player through the sink's callback object,
// which the sink alone holds. Reopening an item and closing the media finalise the old pipeline
// and end its callback object.
TEST_F(DshVideoPlayerTest, ReopenAndCloseMediaFinaliseThePipeline) {
  TempFolder folder("dsh_finalise");
  ASSERT_TRUE(WriteTestVideo(folder.Path("grey.avi"), TestVideo{.frames = 10}));
  PipelineWatch watch;
  int error = -1;
  ASSERT_EQ(Open(folder.Path("grey.avi"), &error), 1) << error;
  watch.Watch(player->graph);
  ILWOSS_DSH_SampleGrabberCB* first = player->grabberCallback;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->AddRef(), 2u) << "the sink's reference and the test's";
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(watcher->WaitForFrames(3));
  ASSERT_EQ(Open(folder.Path("grey.avi"), &error), 1) << error;
  EXPECT_EQ(watch.finalised, 1) << "the pipeline before the reopening";
  EXPECT_EQ(first->Release(), 0u) << "the old pipeline gave its reference back";
  watch.Watch(player->graph);
  ILWOSS_DSH_SampleGrabberCB* second = player->grabberCallback;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->AddRef(), 2u);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd());
  // The object converts what it is handed into the loader's image: a frame of grey 200 (the
  // file's frames are 0..9) is published, one shorter than a frame is not.
  const auto bytes = static_cast<gsize>(player->frameDesc.BytPerBm);
  GstBuffer* frame = gst_buffer_new_allocate(nullptr, bytes, nullptr);
  gst_buffer_memset(frame, 0, 200, bytes);
  GstSample* sample = gst_sample_new(frame, nullptr, nullptr, nullptr);
  EXPECT_EQ(second->SampleCB(0.0, sample), lwos::S_OK);
  gst_sample_unref(sample);
  gst_buffer_unref(frame);
  EXPECT_TRUE(watcher->WaitForFramesWhere([](const auto& frames) {
    return std::any_of(frames.begin(), frames.end(), [](const auto& f) { return f.value == 200; });
  }));
  GstBuffer* cut = gst_buffer_new_allocate(nullptr, bytes - 1, nullptr);
  sample = gst_sample_new(cut, nullptr, nullptr, nullptr);
  EXPECT_EQ(second->SampleCB(0.0, sample), lwos::S_FALSE);
  gst_sample_unref(sample);
  gst_buffer_unref(cut);
  player->CloseMedia();
  EXPECT_EQ(player->graph, nullptr);
  EXPECT_EQ(player->grabberCallback, nullptr);
  EXPECT_EQ(watch.finalised, 2) << "the pipeline of the closed media";
  EXPECT_EQ(second->Release(), 0u) << "the closed pipeline gave its reference back";
}

// Two audio streams: the volume and balance values of the original interface reach the audio
// path, and an item's track 1 is applied by a restart of the stopped pipeline.
TEST_F(DshVideoPlayerTest, VolumeBalanceAndTheSecondAudioTrack) {
  TempFolder folder("dsh_audio");
  ASSERT_TRUE(WriteTestVideo(folder.Path("two.avi"), TestVideo{.frames = 100, .audioStreams = 2}));
  lw::SLWPlayParams params;
  params.iCurrAudioStream = 5;
  int error = -1;
  ASSERT_EQ(Open(folder.Path("two.avi"), &error, &params), 1) << error;
  EXPECT_EQ(player->GetAudioTrackCount(), 2);
  EXPECT_EQ(player->statusBits, kPlayerHasVideo | kPlayerHasAudio);
  EXPECT_EQ(player->playParams.iCurrAudioStream, 1) << "clamped to the last track";
  ASSERT_EQ(player->Play(), 1);
  gint current = -1;
  g_object_get(player->graph, "current-audio", &current, nullptr);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(player->SetVolume(0.5), 1);
  EXPECT_EQ(player->putVolume, -669);
  gdouble volume = 0;
  g_object_get(player->graph, "volume", &volume, nullptr);
  EXPECT_NEAR(volume, std::pow(10.0, -669 / 2000.0), 1e-6);
  EXPECT_EQ(player->SetBalance(0.5), 1);
  EXPECT_EQ(player->putBalance, 312);
  EXPECT_DOUBLE_EQ(player->playParams.balance, 0.03125);
  EXPECT_DOUBLE_EQ(player->GetBalance(), 0.5);
  EXPECT_EQ(player->SetBalance(1.5), 0);
  lw::SLWPlayParams item = player->playParams;
  item.iCurrAudioStream = 0;
  EXPECT_EQ(ApplyPlayParams(&item, player.get()), 1);
  EXPECT_EQ(player->state, kPlayerPlaying) << "restarted after the track change";
  g_object_get(player->graph, "current-audio", &current, nullptr);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(player->SetVolume(0.0), 1);
  EXPECT_EQ(player->putVolume, -10000);
}

TEST_F(DshVideoPlayerTest, RefusesFilesItCannotPlayAndStaysClosed) {
  TempFolder folder("dsh_bad");
  ASSERT_TRUE(WriteTestVideo(folder.Path("good.avi"), TestVideo{.frames = 5}));
  ASSERT_TRUE(WriteTestVideo(folder.Path("sound.avi"),
                             TestVideo{.frames = 5, .video = false, .audioStreams = 1}));
  folder.WriteBytes("empty.avi", "");
  folder.WriteBytes("text.avi", "this is no video at all\n");
  const auto good = std::filesystem::file_size(folder.Path("good.avi"));
  std::filesystem::copy_file(folder.Path("good.avi"), folder.Path("cut.avi"));
  std::filesystem::resize_file(folder.Path("cut.avi"), 100);
  std::filesystem::copy_file(folder.Path("good.avi"), folder.Path("huge.avi"));
  ASSERT_TRUE(input_testing::PatchAviFrameSize(folder.Path("huge.avi"), 60000, 60000));
  ASSERT_GT(good, 100u);
  EXPECT_EQ(player->Play(), 0) << "never opened";
  EXPECT_EQ(player->Stop(), 0);
  EXPECT_EQ(player->Pause(), 0);
  EXPECT_EQ(player->SetPosition(0.5, true), 0);
  lw::SLWPlayParams params;
  EXPECT_EQ(ApplyPlayParams(&params, player.get()), 0);
  const std::string longName = folder.Path(std::string(300, 'x') + ".avi");
  for (const std::string& file :
       {folder.Path("missing.avi"), folder.Path("empty.avi"), folder.Path("text.avi"),
        folder.Path("cut.avi"), folder.Path("sound.avi"), folder.Path("huge.avi"), longName}) {
    int error = -1;
    EXPECT_EQ(Open(file, &error), -1) << file;
    EXPECT_EQ(error, 48) << file;
    EXPECT_EQ(player->state, kPlayerClosed);
    EXPECT_EQ(player->graph, nullptr);
  }
  int error = -1;
  EXPECT_EQ(Open("", &error), 0);
  EXPECT_EQ(error, 5);
  const WidePath path(folder.Path("good.avi"));
  EXPECT_EQ(player->Open(path.text, kInstance, nullptr, images, kItem, &runtime, nullptr, &error),
            0);
  EXPECT_EQ(error, 5);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

// The libvlc player on videos the test makes, against the loader's real image data set: frames
// in order in the format the options ask for, the size limits, the frame count, pause and play,
// one libvlc instance for every Open, and the files and options it must refuse.
#include "core/input/vlc_video_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/input/player_test_support.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/runtime_option_values.h"

namespace LWRunTimeEnvironement {
namespace {

using input_testing::kInstance;
using input_testing::kItem;
using input_testing::TempFolder;
using input_testing::TestVideo;
using input_testing::WidePath;
using input_testing::WriteTestVideo;

class VlcVideoPlayerTest : public input_testing::PlayerTest<CLWOSS_VLC_Video> {
 protected:
  void SetUp() override {
    saved = lw::GlobalRuntimeOptions.presenterTransport;
    std::memcpy(savedArgs, lw::GlobalVlcExtraArgs, sizeof savedArgs);
    lw::GlobalRuntimeOptions.presenterTransport.iVideoFormat = 2;
    PlayerTest::SetUp();
  }
  void TearDown() override {
    PlayerTest::TearDown();
    lw::GlobalRuntimeOptions.presenterTransport = saved;
    std::memcpy(lw::GlobalVlcExtraArgs, savedArgs, sizeof savedArgs);
  }
  int Open(const std::string& file, int* error) {
    const WidePath path(file);
    return player->Open(path.text, kInstance, owner.get(), images, kItem, &runtime, nullptr, error);
  }
  // The data set's image as the watcher last saw it.
  lw::SLWImageDesc LastImage() {
    lw::SLWImageDesc desc;
    SLWDataSetHold hold;
    lw::SLWImage* image = nullptr;
    if (hold.Lock(images, true, owner.get(), input_testing::kGenerous) == 1 &&
        images->ReadLocked(owner.get(), kChannelImageAddress, &image) == 1 && image != nullptr) {
      desc = image->desc;
    }
    return desc;
  }

  lw::SLWPresenterTransportOptions saved;
  char savedArgs[sizeof lw::GlobalVlcExtraArgs] = {};
};

TEST(VlcValues, FrameTimesFormatsAndTheArgumentLine) {
  EXPECT_EQ(VlcFrameTime(25, 1), 400000);
  EXPECT_EQ(VlcFrameTime(10000000, 400000), 400000);
  EXPECT_EQ(VlcFrameTime(1000, 40), 400000);
  EXPECT_EQ(VlcFrameTime(30000, 1001), 333666);
  EXPECT_EQ(VlcFrameTime(0, 1), 0);
  struct Format {
    int32_t option;
    const char* chroma;
    int32_t pixelFormat;
  };
  for (const Format& f : {Format{1, "RV16", lw::LW_PF_RGB565}, Format{2, "GREY", lw::LW_PF_GREY8},
                          Format{3, "UYVY", lw::LW_PF_UYVY}, Format{0, "RV32", lw::LW_PF_BGRA32},
                          Format{9, "RV32", lw::LW_PF_BGRA32}}) {
    char chroma[5] = {};
    int32_t pixelFormat = -1;
    VlcVideoFormat(f.option, chroma, &pixelFormat);
    EXPECT_STREQ(chroma, f.chroma) << f.option;
    EXPECT_EQ(pixelFormat, f.pixelFormat) << f.option;
  }
  EXPECT_EQ(VlcArgumentLine(""), "--no-xlib --intf=dummy --no-audio --avcodec-hw=none");
  EXPECT_EQ(VlcArgumentLine("--verbose=0"),
            "--no-xlib --intf=dummy --no-audio --avcodec-hw=none --verbose=0");
  EXPECT_EQ(VlcArgumentLine(std::string(5000, 'a').c_str()).size(),
            VlcArgumentLine("").size() + 1 + 2048)
      << "the option text is cut at 2048 bytes";
}

// iVideoFormat 2: 8-bit grey frames in order, each the value of its frame, then the end. The
// player publishes every picture libvlc renders into its buffers, and libvlc renders the current
// picture once more when the next one is late (a loaded machine, the end of the media): a frame
// may arrive more than once, late frames may be left out, but the order never goes back.
TEST_F(VlcVideoPlayerTest, PlaysGreyFramesInOrderIntoTheOwnDataSet) {
  TempFolder folder("vlc_play");
  ASSERT_TRUE(WriteTestVideo(folder.Path("grey.avi"), TestVideo{.frames = 30}));
  int error = -1;
  ASSERT_EQ(Open(folder.Path("grey.avi"), &error), 1) << error;
  EXPECT_EQ(player->state, kPlayerStopped);
  EXPECT_EQ(player->frameDesc.tImage, lw::LW_PF_GREY8);
  EXPECT_EQ(player->GetVideoTrackCount(), 1);
  EXPECT_EQ(player->GetAudioTrackCount(), 0);
  EXPECT_EQ(player->framesPerSecondRounded, 25);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd());
  const std::vector<int> values = watcher->Values();
  ASSERT_GE(values.size(), 2u);
  for (size_t i = 1; i < values.size(); ++i) EXPECT_LE(values[i - 1], values[i]) << i;
  EXPECT_LT(values.front(), values.back()) << "the frames go on";
  EXPECT_LE(values.back(), 29);
  EXPECT_EQ(LastImage().tImage, lw::LW_PF_GREY8);
  EXPECT_EQ(LastImage().Width, 64);
  EXPECT_EQ(player->Stop(), 1);
  EXPECT_EQ(player->state, kPlayerStopped);
}

TEST_F(VlcVideoPlayerTest, SizeLimitsFrameCountPauseAndOneInstanceForEveryOpen) {
  TempFolder folder("vlc_limits");
  ASSERT_TRUE(WriteTestVideo(folder.Path("big.avi"),
                             TestVideo{.width = 1920, .height = 1080, .frames = 30, .jpeg = true}));
  ASSERT_TRUE(WriteTestVideo(folder.Path("ten.avi"), TestVideo{.frames = 250}));
  lw::GlobalRuntimeOptions.presenterTransport.maxVideoImgWidth = 640;
  lw::GlobalRuntimeOptions.presenterTransport.maxVideoImgHeight = 360;
  const int32_t before = CLWOSS_VLC_Video::instancesMade;
  int error = -1;
  ASSERT_EQ(Open(folder.Path("big.avi"), &error), 1) << error;
  EXPECT_EQ(player->frameDesc.Width, 640);
  EXPECT_EQ(player->frameDesc.Height, 360);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(watcher->WaitForFrames(3));
  EXPECT_EQ(player->Pause(), 1);
  EXPECT_EQ(player->state, kPlayerPaused);
  EXPECT_EQ(LastImage().Width, 640);
  EXPECT_EQ(LastImage().Height, 360);
  const int paused = watcher->Values().back();
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_GT(watcher->Values().back(), paused) << "went on after the pause";
  // A second Open keeps the instance.
  ASSERT_EQ(Open(folder.Path("ten.avi"), &error), 1) << error;
  EXPECT_EQ(CLWOSS_VLC_Video::instancesMade, before + 1);
  EXPECT_EQ(player->duration, 100000000) << "10 s";
  EXPECT_EQ(player->frameCount, 251);
  EXPECT_EQ(player->SetPosition(0.5, true), 1);
  EXPECT_EQ(player->frameIndex, 125);
  EXPECT_EQ(player->SetPosition(1.5, true), 0);
}

TEST_F(VlcVideoPlayerTest, RefusesFilesAndOptionsItCannotUseAndStaysClosed) {
  TempFolder folder("vlc_bad");
  ASSERT_TRUE(WriteTestVideo(folder.Path("sound.avi"),
                             TestVideo{.frames = 5, .video = false, .audioStreams = 1}));
  ASSERT_TRUE(WriteTestVideo(folder.Path("good.avi"), TestVideo{.frames = 5}));
  folder.WriteBytes("empty.avi", "");
  folder.WriteBytes("text.avi", "this is no video at all\n");
  std::filesystem::copy_file(folder.Path("good.avi"), folder.Path("cut.avi"));
  std::filesystem::resize_file(folder.Path("cut.avi"), 100);
  std::filesystem::copy_file(folder.Path("good.avi"), folder.Path("huge.avi"));
  ASSERT_TRUE(input_testing::PatchAviFrameSize(folder.Path("huge.avi"), 60000, 60000));
  EXPECT_EQ(player->Play(), 0) << "never opened";
  EXPECT_EQ(player->Stop(), 0);
  EXPECT_EQ(player->Pause(), 0);
  EXPECT_EQ(player->SetPosition(0.5, true), 0);
  lw::SLWPlayParams params;
  EXPECT_EQ(ApplyPlayParams(&params, player.get()), 0);
  for (const char* name : {"missing.avi", "empty.avi", "text.avi", "cut.avi", "sound.avi"}) {
    int error = -1;
    EXPECT_EQ(Open(folder.Path(name), &error), -1) << name;
    EXPECT_EQ(error, 7) << name << ": no video track or no duration";
    EXPECT_EQ(player->state, kPlayerClosed);
    EXPECT_EQ(player->media, nullptr);
  }
  int error = -1;
  EXPECT_EQ(Open(folder.Path("huge.avi"), &error), -1);
  EXPECT_NE(error, 0) << "60,000 x 60,000 frames";
  EXPECT_EQ(player->state, kPlayerClosed);
  EXPECT_EQ(Open(folder.Path(std::string(300, 'x') + ".avi"), &error), -1);
  EXPECT_EQ(error, 75) << "a path beyond 260 bytes";
  EXPECT_EQ(Open("", &error), 0);
  EXPECT_EQ(error, 5);
  // Options the library does not know, with odd quotes and backslashes: no instance.
  std::strcpy(lw::GlobalVlcExtraArgs, R"(--no-such-option "unclosed \" quote\\)");
  EXPECT_EQ(Open(folder.Path("good.avi"), &error), -1);
  EXPECT_EQ(error, 37);
  EXPECT_FALSE(player->instanceCreated);
  EXPECT_EQ(player->state, kPlayerClosed);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

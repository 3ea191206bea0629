#pragma once
// What the stream players' tests share: an owner agent that hears the player's messages, the
// loader's own image data set with a watcher that sees every frame, and videos made by the
// media framework's test sources (frame i of a video is the grey value i). Include after
// GoogleTest.
#include <gst/gst.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/input/image_source_test_support.h"
#include "core/input/stream_player.h"

namespace LWRunTimeEnvironement::input_testing {

inline constexpr int32_t kItem = 7;
inline constexpr int32_t kSentinel = 77;
inline const auto kInstance = reinterpret_cast<lwos::HINSTANCE>(1);

// An owner agent with the loader's own image data set, and a watcher of that data set.
template <typename Player>
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = std::make_unique<testing_support::TestAgent>(kRoleInterfaceAgent, 8);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "IA_FILE_LOADER_0"));
    ASSERT_EQ(owner->Create(&param), 1);
    images = new CLWDS_FileLoader();
    CLWDataSetCreateParam dsParam;
    ASSERT_EQ(CLWAgent::InitDataSetParam("IA_FILE_LOADER_0", &dsParam, owner.get()), 1);
    ASSERT_EQ(images->Create(&dsParam), 1);
    int error = 0;
    ASSERT_EQ(owner->links.Connect(&error, images, nullptr, kLinkPlain), 1) << error;
    ASSERT_EQ(owner->Start(&error), 1);
    ASSERT_EQ(testing_support::StartActivatedThread(owner.get(), kGenerous), 1);
    watcher = std::make_unique<FrameWatcher>(&runtime, images);
  }
  void TearDown() override {
    player.reset();
    watcher.reset();
    int error = 0;
    CLWAgent::Stop(owner.get(), kGenerous, &error);
    owner->Release();
  }

  // Every message the owner heard, once the ones posted before now have arrived.
  std::vector<int32_t> Heard() {
    const size_t before = owner->Seen().size();
    EXPECT_EQ(CLWAgent::PostMessage(owner.get(), kSentinel, 0, nullptr, 1000), 1);
    EXPECT_TRUE(owner->WaitForSeen(before + 1, kGenerous));
    std::vector<int32_t> codes = Codes(owner.get());
    std::erase(codes, kSentinel);
    return codes;
  }
  // Waits until the owner has heard message 52 ends times.
  bool WaitForEnd(size_t ends = 1) {
    for (int i = 0; i < 400; ++i) {
      const std::vector<int32_t> codes = Codes(owner.get());
      if (static_cast<size_t>(std::count(codes.begin(), codes.end(), kMsgEndOfItem)) >= ends) {
        return true;
      }
      owner->WaitForSeen(owner->Seen().size() + 1, 50);
    }
    return false;
  }

  lw::SLWCoreRuntime runtime;
  std::unique_ptr<testing_support::TestAgent> owner;
  CLWDS_FileLoader* images = nullptr;  // the owner's
  std::unique_ptr<FrameWatcher> watcher;
  std::unique_ptr<Player> player = std::make_unique<Player>();
};

struct TestVideo {
  int width = 64;
  int height = 48;
  int frames = 10;
  int rate = 25;  // frames per second
  bool video = true;
  int audioStreams = 0;
  bool jpeg = false;  // frames compressed (large sizes stay small files)
  // Frame i's grey level: first + (i % cycle) * step.
  int first = 0;
  int step = 1;
  int cycle = 256;
};

// Writes an AVI file of raw 24-bit frames, all grey (by default frame i has the value i modulo
// 256), and the
// given number of sine audio streams as long as the video. false when the pipeline failed.
inline bool WriteTestVideo(const std::string& path, const TestVideo& spec) {
  gst_init(nullptr, nullptr);
  std::string line = "avimux name=mux ! filesink location=\"" + path + "\" ";
  if (spec.video) {
    line += "appsrc name=v format=time caps=video/x-raw,format=BGR,width=" +
            std::to_string(spec.width) + ",height=" + std::to_string(spec.height) +
            ",framerate=" + std::to_string(spec.rate) + "/1 ! " +
            (spec.jpeg ? "videoconvert ! jpegenc ! " : "") + "mux.video_0 ";
  }
  const int samples = 44100 / spec.rate;
  for (int a = 0; a < spec.audioStreams; ++a) {
    line +=
        "audiotestsrc num-buffers=" + std::to_string(spec.frames) +
        " samplesperbuffer=" + std::to_string(samples) + " freq=" + std::to_string(440 * (a + 1)) +
        " ! audio/x-raw,format=S16LE,rate=44100,channels=1 ! mux.audio_" + std::to_string(a) + " ";
  }
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(line.c_str(), &error);
  if (error != nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    return false;
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  if (spec.video) {
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "v");
    const gsize bytes = static_cast<gsize>((spec.width * 3 + 3) / 4 * 4) * spec.height;
    for (int i = 0; i < spec.frames; ++i) {
      GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
      const int level = spec.first + (i % spec.cycle) * spec.step;
      gst_buffer_memset(buffer, 0, static_cast<guint8>(level % 256), bytes);
      GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(i, GST_SECOND, spec.rate);
      GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, spec.rate);
      GstFlowReturn flow = GST_FLOW_OK;
      g_signal_emit_by_name(source, "push-buffer", buffer, &flow);
      gst_buffer_unref(buffer);
    }
    GstFlowReturn flow = GST_FLOW_OK;
    g_signal_emit_by_name(source, "end-of-stream", &flow);
    gst_object_unref(source);
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool done = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr && !done) {
    GError* failure = nullptr;
    gst_message_parse_error(message, &failure, nullptr);
    ADD_FAILURE() << (failure != nullptr ? failure->message : "no message");
    if (failure != nullptr) g_error_free(failure);
  }
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return done;
}

// Rewrites the frame size in an AVI file's main header and its video format (a header that
// promises what no memory holds). false when the file has no such headers.
inline bool PatchAviFrameSize(const std::string& path, uint32_t width, uint32_t height) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (f == nullptr) return false;
  std::string bytes;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
  const size_t main = bytes.find("avih");
  const size_t format = bytes.find("strf");
  const bool found = main != std::string::npos && format != std::string::npos;
  auto put = [&](size_t at, uint32_t value) {
    std::fseek(f, static_cast<long>(at), SEEK_SET);
    std::fwrite(&value, 4, 1, f);
  };
  if (found) {
    put(main + 8 + 32, width);
    put(main + 8 + 36, height);
    put(format + 8 + 4, width);
    put(format + 8 + 8, height);
  }
  std::fclose(f);
  return found;
}

// The path as the players take it: wide text in a 260-unit field.
struct WidePath {
  char16_t text[260] = {};
  explicit WidePath(const std::string& path) {
    const std::u16string wide(path.begin(), path.end());
    std::copy_n(wide.begin(), std::min<size_t>(wide.size(), 260), text);
  }
};

// Whether values rise by one from first on.
inline bool Consecutive(const std::vector<int>& values, int first) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] != first + static_cast<int>(i)) return false;
  }
  return true;
}

}  // namespace LWRunTimeEnvironement::input_testing

// The video players' frame delivery: one 2 s 640 x 360 test video played to its end into the
// loader's own image data set, each player against the bare pipeline it builds on, playing the
// same file into a buffer of its own (the media pipeline with an application sink; libvlc with
// its video callbacks). Playback is paced by the clock on both sides, so the times compare the
// process's processor time, which is what the player adds.
#include <benchmark/benchmark.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <unistd.h>
#include <vlc/vlc.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/video_player_target.h"
#include "core/agents/agent.h"
#include "core/agents/create_params.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/input/dsh_video_player.h"
#include "core/input/vlc_video_player.h"
#include "core/runtime/records/runtime_option_values.h"
#include "platform/os/threads.h"

namespace {

using namespace LWRunTimeEnvironement;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 50;
// The end of playback is noticed about this much late at worst. The wait is a sleep, so it adds
// hardly any processor time.
constexpr uint32_t kPollMs = 5;

// The test video, written once by the media framework's sources and removed at exit.
struct VideoFile {
  std::string path;
  // An empty path means that no file was made.
  ~VideoFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

// Plays a pipeline until its stream ends or fails (at most a minute), then releases it.
void PlayToTheEnd(GstElement* pipeline) {
  // Takes over the caller's reference, so the pipeline must not be used afterwards. The caller is
  // not told whether the stream ended, failed or timed out.
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* m = gst_bus_timed_pop_filtered(
      bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  if (m != nullptr) gst_message_unref(m);
  gst_object_unref(bus);
  // An element must be back in the NULL state before its last reference goes; this also stops the
  // streaming threads.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

const std::string& VideoPath() {
  // Runs once, on the first call. It also initialises GStreamer, so a benchmark must call
  // VideoPath before it creates elements of its own.
  static const VideoFile video{[] {
    gst_init(nullptr, nullptr);
    const std::string file = "/tmp/lw_bench_video_" + std::to_string(::getpid()) + ".avi";
    // Uncompressed BGR at 25 frames per second: 50 frames last 2 s, and each takes 640 * 3 * 360 =
    // 691200 bytes.
    const std::string line =
        "videotestsrc num-buffers=" + std::to_string(kFrames) +
        " pattern=ball ! video/x-raw,format=BGR,width=" + std::to_string(kWidth) +
        ",height=" + std::to_string(kHeight) +
        ",framerate=25/1 ! avimux ! filesink location=" + file;
    GstElement* pipeline = gst_parse_launch(line.c_str(), nullptr);
    if (pipeline == nullptr) return std::string();
    PlayToTheEnd(pipeline);
    return file;
  }()};
  return video.path;
}

using Target = lwbench::PlayerTarget;

// Plays the file once per iteration with one player object. The players differ only in how the end
// is seen, so the caller passes that test as ended.
template <typename Player, typename Ended>
void PlayThrough(benchmark::State& state, Ended ended) {
  Target target;
  if (VideoPath().empty() || !target.Build()) {
    state.SkipWithError("no video or target");
    return;
  }
  // Widens byte by byte, which is enough for this plain ASCII path. The resize pads it with zeros
  // to 260 units, so the text is terminated.
  std::u16string wide(VideoPath().begin(), VideoPath().end());
  wide.resize(260, u'\0');
  lw::GlobalRuntimeOptions.presenterTransport.iVideoFormat = 0;
  Player player;
  for (auto _ : state) {
    if (!target.Play(&player, wide.data())) {
      state.SkipWithError("not played");
      break;
    }
    while (!ended(player)) lwos::Sleep(kPollMs);
  }
  // The next Open closes the media and keeps the player's library instance, as the loader does.
  player.Close();
}

void BM_DshPlayer_ours(benchmark::State& state) {
  PlayThrough<CLWOSS_DSH_Video>(state, [](CLWOSS_DSH_Video& p) { return p.endPosted.load(); });
}
// Decoding and delivery run on the library's threads while this one sleeps, so the processor time
// of the whole process is counted. One iteration is already a full 2 s playback.
BENCHMARK(BM_DshPlayer_ours)
    ->Name("PipelinePlayer/ours")
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Called on a streaming thread for each new frame. The pulled sample is owned here but its buffer
// is only borrowed from it, so the sample is released last.
GstFlowReturn CopySample(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  GstMapInfo map;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    auto* out = static_cast<std::vector<uint8_t>*>(data);
    // The smaller size wins, so a larger buffer cannot overrun the vector. Rows of 640 * 3 = 1920
    // bytes are a multiple of 4 and need no padding.
    std::memcpy(out->data(), map.data, std::min(map.size, out->size()));
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

void BM_DshPlayer_ref(benchmark::State& state) {
  if (VideoPath().empty()) {
    state.SkipWithError("no video");
    return;
  }
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * 3 * kHeight);
  for (auto _ : state) {
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
    // With sync on, the sink holds each frame until its timestamp is due, which paces playback by
    // the clock.
    g_object_set(sink, "caps", caps, "sync", TRUE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &CopySample;
    // The callbacks struct is copied, but frame is used by address and must outlive the pipeline;
    // PlayToTheEnd stops it before returning.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &frame, nullptr);
    gchar* uri = gst_filename_to_uri(VideoPath().c_str(), nullptr);
    // The playbin takes over the new sink's floating reference, so releasing the playbin releases
    // the sink too.
    g_object_set(playbin, "video-sink", sink, "uri", uri, nullptr);
    g_free(uri);
    PlayToTheEnd(playbin);
  }
}
BENCHMARK(BM_DshPlayer_ref)
    ->Name("PipelinePlayer/ref")
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_VlcPlayer_ours(benchmark::State& state) {
  PlayThrough<CLWOSS_VLC_Video>(state, [](CLWOSS_VLC_Video& p) {
    const libvlc_state_t s = libvlc_media_player_get_state(p.mediaPlayer);
    // An error counts as the end as well; otherwise a failed playback would be polled forever.
    return s == libvlc_Ended || s == libvlc_Error;
  });
}
BENCHMARK(BM_VlcPlayer_ours)
    ->Name("VlcPlayer/ours")
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

struct VlcFrame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(kWidth) * 4 * kHeight);
  // Initialised from pixels, which must therefore be declared first.
  std::vector<uint8_t> copy = pixels;
};
// Hands libvlc the same buffer for every frame. The returned picture identifier is null because
// there is only one buffer to tell apart.
void* LockRef(void* opaque, void** planes) {
  planes[0] = static_cast<VlcFrame*>(opaque)->pixels.data();
  return nullptr;
}
// By now the frame has been written to pixels, so the copy takes a complete picture.
void UnlockRef(void* opaque, void*, void* const*) {
  auto* f = static_cast<VlcFrame*>(opaque);
  std::memcpy(f->copy.data(), f->pixels.data(), f->pixels.size());
}

void BM_VlcPlayer_ref(benchmark::State& state) {
  if (VideoPath().empty()) {
    state.SkipWithError("no video");
    return;
  }
  const char* args[] = {"--no-xlib", "--intf=dummy", "--no-audio", "--avcodec-hw=none"};
  // Instance and player are made outside the loop, so their set-up is not timed. The 4 must match
  // the number of arguments.
  libvlc_instance_t* instance = libvlc_new(4, args);
  libvlc_media_player_t* player = libvlc_media_player_new(instance);
  VlcFrame frame;
  for (auto _ : state) {
    libvlc_media_t* media = libvlc_media_new_path(instance, VideoPath().c_str());
    libvlc_media_player_set_media(player, media);
    libvlc_video_set_callbacks(player, &LockRef, &UnlockRef, nullptr, &frame);
    // The pitch of 640 * 4 = 2560 bytes over 360 lines fills pixels exactly. Format and callbacks
    // have to be set before play starts the output.
    libvlc_video_set_format(player, "RV32", kWidth, kHeight, kWidth * 4);
    libvlc_media_player_play(player);
    for (;;) {
      const libvlc_state_t s = libvlc_media_player_get_state(player);
      if (s == libvlc_Ended || s == libvlc_Error) break;
      lwos::Sleep(kPollMs);
    }
    // Stopping ends the callbacks into frame before the media is let go. The player holds its own
    // reference to the media, so the release drops only the one taken here.
    libvlc_media_player_stop(player);
    libvlc_media_release(media);
  }
  // The player goes before the instance it was made from, and while frame still exists.
  libvlc_media_player_release(player);
  libvlc_release(instance);
}
BENCHMARK(BM_VlcPlayer_ref)
    ->Name("VlcPlayer/ref")
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();

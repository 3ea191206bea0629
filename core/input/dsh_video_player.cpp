/*
 * Plays a file through a playbin whose video sink hands each decoded frame to a callback object,
 * and maps the stream player's controls onto that pipeline. Open builds the pipeline paused, reads
 * the negotiated format and duration, and then fills the player's fields under the state lock;
 * Play sets it running. From there two paths enter from the pipeline's threads: samples through
 * OnNewSample, and errors or the end of the stream through OnBus. Both can end the item, so they
 * share the endPosted flag, which Play clears and Stop sets. Closing must bring the pipeline to
 * its null state before the fields are reset, because those threads use the player directly.
 */
#include "core/input/dsh_video_player.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "core/agents/agent.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/input/dsh_sample_grabber_cb.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr GstClockTime kPrerollWait = 5 * GST_SECOND;  // the pipeline's first frame ready
// One wait step: BuildGraph takes up to 50 of them (5 s / 100 ms), ChangeState up to kPolls, about
// 1 s.
constexpr GstClockTime kPollWait = 100 * GST_MSECOND;
constexpr int kPolls = 10;
constexpr int64_t kUnknownDuration = 10000000;  // 1 s
// A stream without a fixed rate is paced as 25 frames per second.
constexpr double kVariableRateFrameTime = 400000.0;
// A 24-bit frame of this size takes 16384 * 16384 * 3 = 805306368 bytes, which still fits a signed
// 32-bit number.
constexpr int kMaxFrameSide = 16384;

// Stores the number if the caller wants it and passes the result through; Open also reports
// success this way, with number 0 and result 1.
int Fail(int* err, int number, int result) {
  if (err != nullptr) *err = number;
  return result;
}

// The outcome of the first call is kept for the process: a failed start is not tried again, and
// later calls return the same false.
bool StartFramework() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    started = gst_init_check(nullptr, nullptr, &error) != FALSE;
    if (error != nullptr) g_error_free(error);
  });
  return started;
}

// Gives 0 for zero and also for NaN, as both comparisons are then false.
double Sign(double x) {
  return x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0);
}

// The sink's new-sample callback: the sample and its stream time go to the callback object.
GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
  // The pulled sample belongs to this function and is released below, after SampleCB has returned;
  // null comes when the sink has stopped or reached its end.
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (sample == nullptr) return GST_FLOW_OK;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  double seconds = 0.0;
  if (buffer != nullptr && GST_BUFFER_PTS_IS_VALID(buffer)) {
    // A buffer's timestamp counts within its segment; stream time is the place in the file, which
    // SampleCB compares with the duration. Without a valid time the sample counts as 0 s.
    const guint64 streamTime = gst_segment_to_stream_time(gst_sample_get_segment(sample),
                                                          GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (streamTime != GST_CLOCK_TIME_NONE) seconds = static_cast<double>(streamTime) / GST_SECOND;
  }
  // The result is not passed on: even after S_FALSE the pipeline keeps flowing, and the end of the
  // item travels as a message to the agent instead.
  static_cast<ILWOSS_DSH_SampleGrabberCB*>(data)->SampleCB(seconds, sample);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// The sink calls this when it drops its callbacks; it balances the AddRef made in BuildGraph and
// may delete the object.
void ReleaseCallback(gpointer data) {
  static_cast<ILWOSS_DSH_SampleGrabberCB*>(data)->Release();
}

// Runs on whichever thread posts the message, hence the state lock around itemId and the agent.
// While the pipeline is being built endPosted is still true, so an error then sets graphError,
// which ends the wait in BuildGraph, and sends nothing.
GstBusSyncReply OnBus(GstBus*, GstMessage* message, gpointer data) {
  const GstMessageType type = GST_MESSAGE_TYPE(message);
  if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
    auto* player = static_cast<CLWOSS_DSH_Video*>(data);
    if (type == GST_MESSAGE_ERROR) player->graphError = true;
    CLWOSS_DSH_Video::StateHold hold(player->stateLock);
    if (!player->endPosted.exchange(true)) player->PostToAgent(kMsgEndOfItem, player->itemId);
  }
  // A dropped message is the handler's to release: it holds its source element, and through it
  // the pipeline, alive.
  gst_message_unref(message);
  return GST_BUS_DROP;
}

}  // namespace

// Level 0.5 gives 0.5^0.1 = 0.9330, then (1 - 0.9330) * -10000 = -669.7, cut towards zero to -669.
// Levels outside 0..1 are clamped first.
int32_t DshVolumeValue(double level) {
  const double x = std::clamp(level, 0.0, 1.0);
  return static_cast<int32_t>((1.0 - std::pow(x, 0.1)) * -10000.0);
}

// The fifth power makes the middle of the range fine-grained: 0.5^5 = 0.03125 gives 312.5, cut to
// 312. There is no clamp, so the caller must keep the balance within -1..1.
int32_t DshBalanceValue(double balance) {
  return static_cast<int32_t>(Sign(balance) * std::pow(std::fabs(balance), 5.0) * 10000.0);
}

// 2000 is 20 per decade of amplitude times 100 for hundredths: -669 gives 10^-0.3345, about 0.463.
// The lowest value is cut to true silence, where the formula would leave 0.00001.
double DshLinearVolume(int32_t hundredthsDb) {
  return hundredthsDb <= -10000 ? 0.0 : std::pow(10.0, hundredthsDb / 2000.0);
}

// The result is how much the opposite side loses: 312 means 3.12 dB less there, a gain of
// 10^-0.156 = 0.698, so the panorama is 0.302. Negative values mirror this.
double DshPanorama(int32_t hundredthsDb) {
  const double b = static_cast<double>(hundredthsDb);
  return Sign(b) * (1.0 - std::pow(10.0, -std::fabs(b) / 2000.0));
}

CLWOSS_DSH_Video::CLWOSS_DSH_Video() : CLWOSS_ImgStreamRenderer_Super(kPlayerDirectShow) {
  CLWOSS_DSH_Video::Reset();
}

// Closing here stops the pipeline's threads while the members they reach through the player still
// exist.
CLWOSS_DSH_Video::~CLWOSS_DSH_Video() {
  CLWOSS_DSH_Video::Close();
}

// Drops the pipeline pointers without releasing them, so a standing pipeline has to go through
// CloseMedia first. endPosted starts as true, which keeps an end from being told before Play.
void CLWOSS_DSH_Video::Reset() {
  CLWOSS_ImgStreamRenderer_Super::Reset();
  comInitialised = false;
  notifyWindow = nullptr;
  std::memset(path, 0, sizeof path);
  graph = grabber = panorama = nullptr;
  grabberCallback = nullptr;
  audioRenderers = 0;
  endPosted = true;
}

// On failure the half-built pipeline stays in graph, and Open's call to Close takes it down.
int CLWOSS_DSH_Video::BuildGraph(const char* utf8Path) {
  graph = gst_element_factory_make("playbin", nullptr);
  if (graph == nullptr) return 48;
  // Turns the new element's floating reference into the player's own, which CloseMedia gives back.
  gst_object_ref_sink(graph);
  grabber = gst_element_factory_make("appsink", "Grabber");
  if (grabber == nullptr) return 37;
  // The graph owns the sink from here on: whatever fails below, closing the graph ends it.
  g_object_set(graph, "video-sink", grabber, nullptr);
  // Frames beyond the largest size an image takes are refused at negotiation, before anything
  // is allocated for them.
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width",
                                      GST_TYPE_INT_RANGE, 1, kMaxFrameSide, "height",
                                      GST_TYPE_INT_RANGE, 1, kMaxFrameSide, nullptr);
  if (caps == nullptr) return 48;
  // With sync on, the sink holds each frame until its clock time, which paces the video. Not
  // keeping the last sample lets its buffer go as soon as the callback is done.
  g_object_set(grabber, "caps", caps, "sync", TRUE, "enable-last-sample", FALSE, nullptr);
  gst_caps_unref(caps);
  // The sink takes a reference of the callback object, which it gives back when it ends (or
  // its callbacks are replaced); the player keeps none of its own.
  ILWOSS_DSH_SampleGrabberCB* callback = nullptr;
  if (lwos::FAILED(ILWOSS_DSH_SampleGrabberCB::Create(this, &callback))) return 48;
  // The fields left null give prerolled frames and the end of the stream no handler here; the end
  // is taken from the bus.
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &OnNewSample;
  // The count goes from 1 to 2 for the sink and back to 1 at the Release below, so grabberCallback
  // is valid just as long as the sink keeps its callbacks.
  callback->AddRef();
  gst_app_sink_set_callbacks(GST_APP_SINK(grabber), &callbacks, callback, &ReleaseCallback);
  grabberCallback = callback;
  callback->Release();
  // This element is optional: without it the file still plays, and SetBalance returns 0.
  panorama = gst_element_factory_make("audiopanorama", nullptr);
  if (panorama != nullptr) {
    gst_util_set_object_arg(G_OBJECT(panorama), "method", "simple");
    g_object_set(graph, "audio-filter", panorama, nullptr);
  }
  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(utf8Path, &error);
  if (error != nullptr) g_error_free(error);
  if (uri == nullptr) return 48;
  g_object_set(graph, "uri", uri, nullptr);
  g_free(uri);
  GstBus* bus = gst_element_get_bus(graph);
  // Installed before the state change below, so that errors raised while the file is being opened
  // already reach graphError.
  gst_bus_set_sync_handler(bus, &OnBus, this, nullptr);
  gst_object_unref(bus);
  // The pipeline is built and its first frame made ready (paused), as rendering the file did.
  if (gst_element_set_state(graph, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return 48;
  // Waiting in short steps lets an error from the bus end the wait early. A pipeline still
  // changing after 5 s counts as failed; a live source, which reports no preroll, counts as ready.
  GstStateChangeReturn ready = GST_STATE_CHANGE_ASYNC;
  for (GstClockTime waited = 0;
       ready == GST_STATE_CHANGE_ASYNC && !graphError && waited < kPrerollWait;
       waited += kPollWait) {
    ready = gst_element_get_state(graph, nullptr, nullptr, kPollWait);
  }
  return ready == GST_STATE_CHANGE_SUCCESS || ready == GST_STATE_CHANGE_NO_PREROLL ? 0 : 48;
}

// Relies on the preroll done by BuildGraph: before it the sink's pad has no caps to read. A file
// with sound alone has no video stream and gives 48.
int CLWOSS_DSH_Video::ReadConnectedFormat() {
  gint videoStreams = 0;
  g_object_get(graph, "n-video", &videoStreams, nullptr);
  if (videoStreams <= 0) return 48;
  GstPad* pad = gst_element_get_static_pad(grabber, "sink");
  GstCaps* caps = pad != nullptr ? gst_pad_get_current_caps(pad) : nullptr;
  if (pad != nullptr) gst_object_unref(pad);
  if (caps == nullptr) return 48;
  GstVideoInfo info;
  const bool read = gst_video_info_from_caps(&info, caps) != FALSE;
  gst_caps_unref(caps);
  if (!read) return 48;
  // In 100 ns units: 25/1 gives 400000, 30000/1001 gives 333666.67. frameTime keeps the fraction,
  // while the descriptor gets the whole number.
  const double time = info.fps_n > 0 && info.fps_d > 0
                          ? 1e7 * static_cast<double>(info.fps_d) / info.fps_n
                          : kVariableRateFrameTime;
  // The frame bytes are read by the descriptor's line length, so it must equal the pipeline's
  // stride, which pads to 4 bytes: a width of 63 takes 189 bytes, padded to 192. A mismatch would
  // shear the image, so it is refused.
  if (lw::SLWImageDesc::Set(&frameDesc, nullptr, info.width, info.height, lw::LW_PF_BGR24, 1,
                            static_cast<uint64_t>(time), 0, 0) != 1 ||
      GST_VIDEO_INFO_PLANE_STRIDE(&info, 0) != frameDesc.BytPerLn) {
    return 48;
  }
  frameTime = time;
  return 0;
}

// 1.2 s arrives as 1200000000 ns and becomes 12000000 units. The fallback also covers a reported
// duration of 0, so the result is positive for any real file length.
int64_t CLWOSS_DSH_Video::ReadDuration() {
  gint64 nanoseconds = 0;
  const bool known =
      gst_element_query_duration(graph, GST_FORMAT_TIME, &nanoseconds) != FALSE && nanoseconds > 0;
  return known ? nanoseconds / 100 : kUnknownDuration;
}

// Returns 1 when opened, 0 for a missing argument and -1 for a failure. The checks before
// CloseMedia leave an item that is already open untouched; later failures leave the player closed.
int CLWOSS_DSH_Video::Open(const void* pathArg, lwos::HINSTANCE, CLWAgent* owner,
                           CLWDataSet* targetDataSet, int32_t item, lw::SLWCoreRuntime* coreObject,
                           const lw::SLWPlayParams* params, int* err) {
  const std::u16string_view wide = PlayerPathOf(pathArg);
  const size_t length = wide.size();
  if (length == 0 || owner == nullptr || targetDataSet == nullptr) return Fail(err, 5, 0);
  std::string utf8;
  if (!lwos::Utf16ToUtf8Strict(wide, &utf8)) {
    return Fail(err, 75, -1);
  }
  if (!StartFramework()) return Fail(err, 48, -1);
  if (graph != nullptr) CloseMedia();
  comInitialised = true;
  statusBits = 0;
  pendingChanges = 0;
  graphError = false;
  int error = BuildGraph(utf8.c_str());
  if (error == 0) error = ReadConnectedFormat();
  if (error != 0) {
    Close();
    return Fail(err, error, -1);
  }
  // The pipeline is asked before the state lock is taken: the streaming thread holds the
  // pipeline's locks while it waits for the state lock.
  const int64_t durationUnits = ReadDuration();
  gint audioStreams = 0;
  g_object_get(graph, "n-audio", &audioStreams, nullptr);
  // The pipeline's first frame may already be on its way: what the streaming thread reads is
  // set under the state lock.
  StateHold hold(stateLock);
  core = coreObject;
  target = targetDataSet;
  agent = owner;
  // Keeps at most 259 units plus the terminator in the 260-unit field. A longer path is cut in
  // this copy alone; the pipeline was given the full text.
  std::memcpy(path, wide.data(), std::min<size_t>(length, 259) * sizeof(char16_t));
  path[std::min<size_t>(length, 259)] = 0;
  SetVideoTiming(frameTime, durationUnits);
  statusBits = kPlayerHasVideo;
  position = 0.0;
  frameIndex = 0;
  positionSet = true;
  firstFramePending = true;
  startupLatency = 1000;
  // Chooses the route SampleCB takes for each frame: PublishToCache or PublishByConversion.
  targetIsCache = targetDataSet->type == kDataSetTypeContentCache;
  audioRenderers = std::max(audioStreams, 0);
  playParams = params != nullptr ? *params : lw::SLWPlayParams{};
  // Needs the stream count set just above: a requested track 5 with two streams becomes track 1.
  ClampPlayParams(&playParams, audioRenderers);
  if (audioRenderers > 0) {
    statusBits |= kPlayerHasAudio;
    playParams.iCurrAudioStream = std::max(playParams.iCurrAudioStream, 0);
    // Nothing is sent to the audio path yet; Play applies these bits.
    pendingChanges = kPendingVolume | kPendingAudioTrack;
  }
  state = kPlayerStopped;
  itemId = item;
  return Fail(err, 0, 1);
}

void CLWOSS_DSH_Video::Close() {
  CloseMedia();
  Reset();
}

// Must not be called with the state lock held: the null state waits for streaming threads, and one
// of them may be waiting for that lock.
void CLWOSS_DSH_Video::CloseMedia() {
  if (graph != nullptr) {
    // Stop sets endPosted, so taking the pipeline down does not tell the agent of an end.
    Stop();
    // Going to the null state waits for the streaming threads: no frame or bus message arrives
    // after it.
    gst_element_set_state(graph, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(graph);
    // The handler carries a pointer to this player, so it is removed in case something else still
    // holds the bus.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(graph);
  }
  graph = grabber = panorama = nullptr;
  grabberCallback = nullptr;
  audioRenderers = 0;
  std::memset(path, 0, sizeof path);
  const bool started = comInitialised;
  CLWOSS_ImgStreamRenderer_Super::Reset();
  comInitialised = started;
}

int CLWOSS_DSH_Video::ChangeState(int targetState) {
  const auto wanted = static_cast<GstState>(targetState);
  GstStateChangeReturn result = gst_element_set_state(graph, wanted);
  for (int poll = 0; result == GST_STATE_CHANGE_ASYNC && poll < kPolls; ++poll) {
    GstState current = GST_STATE_VOID_PENDING;
    result = gst_element_get_state(graph, &current, nullptr, kPollWait);
    // The pipeline settled, but in another state than the one asked for, which counts as refused.
    if (result == GST_STATE_CHANGE_SUCCESS && current != wanted) return 0;
  }
  if (result == GST_STATE_CHANGE_ASYNC) return -1;
  return result == GST_STATE_CHANGE_FAILURE ? 0 : 1;
}

// Returns 1 if the pipeline is playing at the end, otherwise 0. The position is queried before the
// lock is taken and stored under it.
int CLWOSS_DSH_Video::Play() {
  if (agent == nullptr || graph == nullptr) return 0;
  gint64 nanoseconds = 0;
  const bool known =
      frameTime > 0.0 && gst_element_query_position(graph, GST_FORMAT_TIME, &nanoseconds);
  {
    StateHold hold(stateLock);
    if (known) {
      // Frame numbering resumes from the pipeline's own position: at 0.2 s, 2000000 units / 400000
      // per frame gives index 5.
      const double units = static_cast<double>(nanoseconds / 100);
      frameIndex = static_cast<int64_t>(units / frameTime);
      positionSet = true;
      position = duration > 0 ? units / durationValue : 0.0;
    }
    BeginPlay();
    // Has to come before the pipeline starts, since a short file could reach its last sample at
    // once and its end would be swallowed.
    endPosted = false;
    // The audio stream is chosen while the pipeline still stands, as the original graph took it
    // only when stopped; a choice made while the streams start can be undone by their start.
    pendingChanges |= kPendingVolume | kPendingAudioTrack;
    ApplyPendingChanges(this);
  }
  const int reached = ChangeState(GST_STATE_PLAYING);
  // A change still under way after the polls (-1) leaves the former state standing.
  if (reached >= 0) state = reached == 1 ? kPlayerPlaying : kPlayerStopped;
  if (state != kPlayerPlaying) return 0;
  pendingChanges |= kPendingVolume | kPendingAudioTrack;
  ApplyPendingChanges(this);
  return 1;
}

// The pipeline is paused and rewound but stays built, so Play can start it again without a new
// Open. endPosted is set first, which silences a last sample arriving during the change.
int CLWOSS_DSH_Video::Stop() {
  if (graph == nullptr) return 0;
  MuteKeepVolume(this);
  endPosted = true;
  if (ChangeState(GST_STATE_PAUSED) == 1) state = kPlayerStopped;
  // Leaves frameIndex as it is; Play works it out again from the queried position.
  SetPosition(0.0, false);
  return 1;
}

// Unlike Stop, this keeps the place in the file and leaves endPosted alone, so Play goes on from
// here.
int CLWOSS_DSH_Video::Pause() {
  if (graph == nullptr) return 0;
  MuteKeepVolume(this);
  if (ChangeState(GST_STATE_PAUSED) == 1) state = kPlayerPaused;
  return 1;
}

// The position is a fraction of the duration: 0.6 s of 1.2 s gives 0.5. When the pipeline cannot
// answer, the last stored fraction is returned.
double CLWOSS_DSH_Video::GetPosition() {
  if (graph == nullptr) return 0.0;
  gint64 nanoseconds = 0;
  const bool known =
      durationValue > 0.0 && gst_element_query_position(graph, GST_FORMAT_TIME, &nanoseconds);
  StateHold hold(stateLock);
  if (known) position = static_cast<double>(nanoseconds / 100) / durationValue;
  return position;
}

// With x = 0.5 and a duration of 12000000, the seek goes to 6000000 units, or 600000000 ns, and
// the frame index is taken from 15.0 at 400000 per frame. A refused seek leaves position and index
// unchanged.
int CLWOSS_DSH_Video::SetPosition(double x, bool recompute) {
  if (graph == nullptr) return 0;
  const auto units = static_cast<int64_t>(durationValue * x);
  // Flushing discards queued frames so the jump takes effect at once; the accurate flag aims at
  // the exact time rather than the nearest key frame.
  if (!gst_element_seek_simple(
          graph, GST_FORMAT_TIME,
          static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), units * 100)) {
    return 0;
  }
  StateHold hold(stateLock);
  position = x;
  if (recompute && frameTime > 0.0) frameIndex = FrameIndexOf(durationValue * x / frameTime);
  return 1;
}

// The level is stored even when there is no audio path to take it; the pending bit then asks for
// it to be applied later, and the result is 0. What is sent is the product with
// effectiveAudioLevel.
int CLWOSS_DSH_Video::SetVolume(double volume) {
  StateHold hold(stateLock);
  playParams.currAudioLevel = std::clamp(volume, 0.0, 1.0);
  if (graph == nullptr || (statusBits & kPlayerHasAudio) == 0) {
    pendingChanges |= kPendingVolume;
    return 0;
  }
  putVolume = DshVolumeValue(playParams.effectiveAudioLevel * playParams.currAudioLevel);
  g_object_set(graph, "volume", DshLinearVolume(putVolume), nullptr);
  pendingChanges &= ~kPendingVolume;
  return 1;
}

// Undoes the fifth power under which SetBalance stores the value: 0.03125^0.2 = 0.5.
double CLWOSS_DSH_Video::GetBalance() {
  StateHold hold(stateLock);
  const double b = playParams.balance;
  return Sign(b) * std::pow(std::fabs(b), 0.2);
}

int CLWOSS_DSH_Video::SetBalance(double balance) {
  StateHold hold(stateLock);
  // Written as a negated range so that NaN is refused too. Unlike the volume, a refused balance is
  // neither stored nor marked as pending.
  if (!(balance >= -1.0 && balance <= 1.0) || graph == nullptr || panorama == nullptr ||
      (statusBits & kPlayerHasAudio) == 0) {
    return 0;
  }
  putBalance = DshBalanceValue(balance);
  g_object_set(panorama, "panorama", static_cast<gfloat>(DshPanorama(putBalance)), nullptr);
  playParams.balance = Sign(balance) * std::pow(std::fabs(balance), 5.0);
  return 1;
}

int CLWOSS_DSH_Video::SetAudioTrack(int32_t index) {
  StateHold hold(stateLock);
  if (audioRenderers <= 0) return 0;
  // The early return above guarantees at least one track; without it the upper bound would be -1,
  // below the lower one, which std::clamp does not allow.
  playParams.iCurrAudioStream = std::clamp(index, 0, audioRenderers - 1);
  if (graph == nullptr || (statusBits & kPlayerHasAudio) == 0) {
    pendingChanges |= kPendingAudioTrack;
    return 0;
  }
  // Only the chosen stream reaches the audio output; the others are not rendered.
  g_object_set(graph, "current-audio", static_cast<gint>(playParams.iCurrAudioStream), nullptr);
  pendingChanges &= ~kPendingAudioTrack;
  return 1;
}

int32_t CLWOSS_DSH_Video::GetAudioTrackCount() {
  return state > kPlayerClosed ? audioRenderers : 0;
}

// The exchange lets the first caller alone send the message, whether the last sample or the bus
// comes first. It takes no lock itself; SampleCB already holds the state lock when it calls.
void CLWOSS_DSH_Video::PostEnd() {
  if (!endPosted.exchange(true)) PostToAgent(kMsgEndOfItem, itemId);
}

}  // namespace LWRunTimeEnvironement

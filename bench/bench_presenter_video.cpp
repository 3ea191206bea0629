// A 1920 x 1080 video through the presenter to the two corrected outputs of a stored two-display
// compound on the virtual rig, against the same file decoded by the same player (the media
// pipeline's) into a buffer of the bench's own and drawn, on a thread and context per output,
// through the correction job those outputs draw (the gamma-content pass at the output's size,
// its content slot borrowing the uploaded frame's texture as an output's does; both labels name
// each output's job kind and texture count), in the same run. The rig reads back every frame an
// output presents, so the reference reads back every frame it draws too. Playback is paced by
// the file's clock on both sides, so each iteration plays the whole video, and its time is the
// process's processor time per frame shown (on the rig's second projector; drawn by the
// reference's first output); the frames each side showed, their rate and both outputs' presents
// are the counters.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/correction_pass_scene.h"
#include "bench/video_player_target.h"
#include "core/agents/agent.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/input/desktop_grab_agent.h"
#include "core/input/dsh_video_player.h"
#include "core/input/file_loader_agent.h"
#include "core/input/player_test_support.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/render/render_texture_upload.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/playlist/playlist_context.h"
#include "platform/os/threads.h"
#include "tests/presentation/presenter_rig_support.h"
#include "tests/single_calibration/rig_calibration.h"

namespace {

using namespace LWRunTimeEnvironement;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 100;        // 4 s at 25 per second
constexpr uint32_t kWait = 20'000;  // ms; only reached when something is broken
constexpr int32_t kCompound = 40;

// The projector's centre: green level, -1 before anything was shown.
int CentreLevel(const lwos::rig::VirtualRig& rig, size_t projector) {
  const cv::Mat frame = rig.LastPresented(projector);
  if (frame.empty()) return -1;
  return frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2)[1];
}

// The rig with the core started on it, a compound of its two displays stored, the presenter
// presenting through it and the test video written: made once, on first use.
struct Rig {
  std::shared_ptr<lwos::rig::VirtualRig> rig;
  lw::testing_support::HostWindow host{"LWPresenterBenchFrontend"};
  std::string base;
  std::string video;
  int32_t interaction = -1;
  CLWAgent* presenter = nullptr;
  std::string why;
  bool started = false;

  Rig() {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    rig = StartRigCore(&why, lwos::rig::DefaultRig());
    int error = 0;
    if (rig == nullptr || RegisterPresenterClass() != 1 || RegisterFileLoaderAgent(&error) != 1 ||
        RegisterDesktopGrabAgent(&error) != 1) {
      why += " (classes)";
      return;
    }
    char pattern[] = "/tmp/lw-presenter-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    base = pattern;
    std::filesystem::create_directories(base + "/data/");
    video = base + "/grey.avi";
    // Grey frames 16 levels apart in a cycle of 12, as the presenter's rig test plays them.
    if (!input_testing::WriteTestVideo(video, input_testing::TestVideo{.width = kWidth,
                                                                       .height = kHeight,
                                                                       .frames = kFrames,
                                                                       .jpeg = true,
                                                                       .first = 32,
                                                                       .step = 16,
                                                                       .cycle = 12})) {
      why = "the test video was not written";
      return;
    }
    if (host.hwnd == nullptr || InitCore(host.hwnd, base + "/data/") != 0) {
      why = "the core did not start";
      return;
    }
    started = true;
    if (presenter_rig::StoreSideBySideCompound(kCompound, kWait) != 1) {
      why = "the compound was not stored";
      return;
    }
    if (!StartPresenter()) presenter = nullptr;
  }
  ~Rig() {
    if (started) LWTerminate(0xFFFFFFFFu);
    lwos::rig::DeactivateRig();
    std::error_code ignored;
    if (!base.empty()) std::filesystem::remove_all(base, ignored);
  }

  // The presenter asked for as a front end asks for it, until it presents.
  bool StartPresenter() {
    SLWUMA_BehaviourRequest request;
    request.category = 2;
    request.code = 14;
    request.params[3] = 1;  // with the presenter interaction
    int err = 0;
    lwos::MSG msg{};
    if (LWBehaviourRequest(request, &err, 1, kWait) < 0 ||
        !lw::testing_support::WaitForMessage(
            host.hwnd,
            [](const lwos::MSG& m) {
              return m.message == lw::WM_LW_INTERACTION_BEGIN && m.wParam == 0;
            },
            &msg, kWait)) {
      why = "the presenter interaction did not begin";
      return false;
    }
    interaction = static_cast<int32_t>(msg.lParam & 0xFFFF);
    presenter = presenter_rig::AskPresenterToStart(kWait);
    if (presenter == nullptr || !lw::testing_support::WaitForMessage(
                                    host.hwnd,
                                    [](const lwos::MSG& m) {
                                      return m.message == lw::WM_LW_PROGRESS &&
                                             (m.wParam & 0xFFFF) == 2 && (m.wParam >> 16) != 0xFFFF;
                                    },
                                    &msg, kWait)) {
      why = "no presentation started";
      return false;
    }
    if ((msg.lParam >> 16) != kOutputCompound) {
      why = "the presentation is not on the compound";
      return false;
    }
    return true;
  }

  // A playlist block (control type 60) as member 3 of the interaction, until the playlist
  // answered.
  bool SendBlock(int32_t kind, const std::string& xml, uint32_t changed, uint32_t attributes) {
    const std::u16string text(xml.begin(), xml.end());
    lw::SLWUMA_GUICtrlData block{};
    if (lw::CreateGUICtrlInitBuffer(&block, lw::kGUICtrlTypePlaylist, nullptr, 0) != 1) {
      return false;
    }
    auto* init = reinterpret_cast<lw::SLWPlaylistCtrlInit*>(block.initBuffer);
    init->state.tKind = kind;
    init->state.fChanged = changed;
    init->state.fExtAttrib = attributes;
    init->hWndNotify = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host.hwnd));
    if (!text.empty()) {
      init->qTextLength = static_cast<int32_t>(text.size() + 1);
      lw::CreateGUICtrlWorkBuffer(&block, (text.size() + 1) * 2, text.c_str());
    }
    int err = 0;
    const bool sent = LWSetInteractData(interaction, 3, block, &err, kWait) == 1;
    lw::FreeGUICtrlData(&block);
    lwos::MSG msg{};
    return sent && lw::testing_support::WaitForMessage(
                       host.hwnd,
                       [](const lwos::MSG& m) {
                         return m.message == lw::WM_LW_PROGRESS && m.wParam == 0xFFFF0000u;
                       },
                       &msg, kWait);
  }

  // The video as a playlist of its own (a new item id each time, so that it is a new document),
  // played by the media pipeline's player.
  bool PlayVideo(int item) {
    return SendBlock(3, "", 0x2, 0x2) &&
           SendBlock(0,
                     "<orvane><playlist><items><item id=\"" + std::to_string(item) +
                         "\" tClass=\"0\" tCategory=\"2\" filename=\"" + video +
                         "\" tPreferedVideoEngine=\"1\"/></items></playlist></orvane>",
                     0, 0);
  }
};

// Made on first use and ended by main before it returns (EndRigs), never by static destruction:
// until LWTerminate the core's threads play and draw, and the static objects made after the rig
// (the players', the renderer's) go first at exit.
std::unique_ptr<Rig> gRig;

Rig& TheRig() {
  if (gRig == nullptr) gRig = std::make_unique<Rig>();
  return *gRig;
}

// The process's processor time so far, in seconds: every thread of the core, the player, the
// software renderer and the rig alike.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Frames shown and the seconds between the first and the last, for the counters; the
// iteration's time is the processor time the run took per frame shown.
struct Shown {
  int frames = 0;
  int refused = 0;  // frames the reference's upload refused
  int level = -1;   // the reference: the green level at the centre of the last picture drawn
  double seconds = 0;
  void Finish(benchmark::State& state, double processStart) const {
    state.SetIterationTime(frames > 0 ? (ProcessSeconds() - processStart) / frames : 0);
  }
  void Count(benchmark::State& state) const {
    state.counters["frames"] = frames;
    state.counters["fps"] = seconds > 0 ? (frames - 1) / seconds : 0;
  }
};

// Every change of the second projector's centre until the loader's black follows the video.
Shown WatchProjector(const lwos::rig::VirtualRig& rig) {
  Shown shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int last = -1;
  std::chrono::steady_clock::time_point first, now;
  while ((now = std::chrono::steady_clock::now()) < deadline) {
    const int level = CentreLevel(rig, 1);
    if (level >= 0 && level < 8 && shown.frames >= 10) break;
    if (level >= 8 && std::abs(level - last) > 4) {
      if (shown.frames++ == 0) first = now;
      shown.seconds = std::chrono::duration<double>(now - first).count();
      last = level;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  return shown;
}

// The kind and texture count of each output's correction job, for the label: what the reference
// is to be compared with. Read after the run, while the outputs show the loader's black.
std::string OutputJobs(Rig& r) {
  std::string jobs = "jobs";
  for (const SLWPresenterSlot& slot : static_cast<CLWSA_Presenter*>(r.presenter)->outputSlots) {
    if (auto* output = static_cast<CLWIA_DxDisplay*>(slot.agent); output != nullptr) {
      jobs += " " + std::to_string(output->contentJob.tKind) + "/" +
              std::to_string(output->contentJob.TextureCount());
      // Through the anti-aliasing pass (the picture drawn into a texture, then to the output)?
      if (output->bAntiAlias != 0 && lw::SLWRenderJob::IsDrawable(&output->antiAliasJob) == 1) {
        jobs += "+aa" + std::to_string(output->antiAliasJob.tKind);
      }
    }
  }
  return jobs;
}

void BM_PresenterVideo_ours(benchmark::State& state) {
  Rig& r = TheRig();
  if (r.presenter == nullptr) {
    state.SkipWithError(r.why.c_str());
    return;
  }
  static int item = 1;
  Shown shown;
  uint64_t presents = 0;
  for (auto _ : state) {
    const double start = ProcessSeconds();
    const uint64_t presentsBefore = r.rig->PresentCount(0) + r.rig->PresentCount(1);
    if (!r.PlayVideo(++item)) {
      state.SkipWithError("the playlist was not taken");
      break;
    }
    shown = WatchProjector(*r.rig);
    shown.Finish(state, start);
    presents = r.rig->PresentCount(0) + r.rig->PresentCount(1) - presentsBefore;
  }
  shown.Count(state);
  // Both outputs' presents in the run: what the outputs drew (the rig reads each one back).
  state.counters["presents"] = static_cast<double>(presents);
  state.SetLabel(OutputJobs(r));
}
BENCHMARK(BM_PresenterVideo_ours)
    ->Name("PresenterVideo/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

using Target = lwbench::PlayerTarget;

// What each output of the reference keeps between frames: the frame's own job (the texture the
// upload makes for the player's format, with its companion where the format needs one) and the
// last picture read back.
struct RefFrame {
  lw::SLWRenderJob upload;
  std::vector<uint32_t> shown;
  int level = -1;  // green at the centre of shown
  ~RefFrame() { lw::SLWRenderJob::Clear(&upload); }
};

// The target's newest frame through the pass, when it is newer than the one drawn last (its
// fill counter in *drawn): 1 drawn, -1 refused by the upload. As a display output draws a
// source's frame: the frame uploaded into a job of its own, whose texture the correction job
// borrows for its content slot for the one draw; then the picture read back as the rig's
// displays read each presented frame.
int DrawNewFrame(Target& target, lwbench::CorrectionPassScene& scene, RefFrame* frame,
                 int64_t* drawn) {
  SLWDataSetHold hold;
  if (hold.Lock(target.images, false, &target.owner, kWait) != 1) return 0;
  lw::SLWImage& image = target.images->image;
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&image, 0);
  if (plane == nullptr || plane->state != 1 || plane->fillCounter == *drawn) return 0;
  *drawn = plane->fillCounter;
  // As a display output takes a frame of planes into its job (no border: the whole output).
  if (lw::UploadImageRegionToJob(&image, &scene.context, &frame->upload, &image.desc, nullptr, 0.0f,
                                 0, nullptr, 0.0f, 0) != 1) {
    return -1;
  }
  hold.Unlock(false);
  lw::SLWRenderTexture* slot = scene.gammaContent.Texture(0);
  lw::SLWRenderTexture kept;
  lw::LendTexture(&kept, slot);
  lw::LendTexture(slot, frame->upload.Texture(0));
  const int result = lw::DrawRenderJob(&scene.set, &scene.gammaContent);
  lw::LendTexture(slot, &kept);
  lw::ForgetLentTexture(&kept);
  // The rig's display reads into a buffer of its own and keeps a copy of it.
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (result != 1 || !scene.context.pDevice->ReadBackBuffer(&pixels, &w, &h)) return -1;
  frame->shown = pixels;
  frame->level = static_cast<int>((pixels[static_cast<size_t>(h / 2) * w + w / 2] >> 8) & 0xFF);
  return 1;
}

// One output of the reference: a thread with a context and a pass of its own that draws each
// new frame of the target it watches, as each of the presenter's display outputs draws on its
// own thread. Made once, so that no run pays for the pass's set-up.
class RefOutput {
 public:
  RefOutput() : thread_([this] { Run(); }) { ok_ = ready_.get_future().get(); }
  ~RefOutput() {
    quit_ = true;
    thread_.join();
  }
  bool ok() const { return ok_; }
  // The kind and texture count of the job the output drew last, as the label of ours names them.
  std::string Job() const {
    return std::to_string(kind_.load()) + "/" + std::to_string(textures_.load());
  }
  void Watch(Target* target) {
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = target;
    shown_ = Shown{};
  }
  Shown Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = nullptr;
    return shown_;
  }

 private:
  void Run() {
    lwbench::CorrectionPassScene scene(kWidth, kHeight);
    ready_.set_value(scene.ok);
    RefFrame frame;
    int64_t drawn = 0;
    std::chrono::steady_clock::time_point first;
    while (!quit_) {
      bool drew = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const int result =
            target_ != nullptr && scene.ok ? DrawNewFrame(*target_, scene, &frame, &drawn) : 0;
        if (result < 0) ++shown_.refused;
        if (result == 1) {
          shown_.level = frame.level;
          kind_ = scene.gammaContent.tKind;
          textures_ = scene.gammaContent.TextureCount();
          const auto now = std::chrono::steady_clock::now();
          if (shown_.frames++ == 0) first = now;
          shown_.seconds = std::chrono::duration<double>(now - first).count();
          drew = true;
        }
      }
      if (!drew) lwos::Sleep(2);
    }
  }

  std::promise<bool> ready_;
  bool ok_ = false;
  std::atomic<bool> quit_{false};
  std::atomic<int32_t> kind_{0};
  std::atomic<int32_t> textures_{0};
  std::mutex mutex_;
  Target* target_ = nullptr;
  Shown shown_;
  std::thread thread_;
};

// The reference's outputs, made on first use; ended after the rig.
std::unique_ptr<std::array<RefOutput, 2>> gRefOutputs;

void BM_PresenterVideo_ref(benchmark::State& state) {
  Rig& r = TheRig();
  if (gRefOutputs == nullptr) gRefOutputs = std::make_unique<std::array<RefOutput, 2>>();
  std::array<RefOutput, 2>& outputs = *gRefOutputs;
  Target target;
  if (r.video.empty() || !outputs[0].ok() || !outputs[1].ok() || !target.Build()) {
    state.SkipWithError("no video, pass or target");
    return;
  }
  std::u16string wide(r.video.begin(), r.video.end());
  wide.resize(260, u'\0');
  CLWOSS_DSH_Video player;
  Shown shown;
  uint64_t presents = 0;
  for (auto _ : state) {
    const double start = ProcessSeconds();
    for (RefOutput& output : outputs) output.Watch(&target);
    if (!target.Play(&player, wide.data())) {
      state.SkipWithError("not played");
      break;
    }
    while (!player.endPosted.load()) lwos::Sleep(2);
    shown = outputs[0].Stop();
    const Shown second = outputs[1].Stop();
    presents = static_cast<uint64_t>(shown.frames + second.frames);
    if (shown.refused + second.refused > 0) {
      state.SkipWithError("the upload refused the player's frames");
      break;
    }
    // The video's darkest grey (32) leaves the pass's black-level expansion at 18: a centre
    // below 8 is a pass that showed no frame.
    if (shown.level < 8 || second.level < 8) {
      state.SkipWithError("the reference's pass did not show the video");
      break;
    }
    shown.Finish(state, start);
  }
  for (RefOutput& output : outputs) output.Stop();
  player.Close();
  shown.Count(state);
  // Both outputs' draws in the run, each read back as the rig reads a presented frame.
  state.counters["presents"] = static_cast<double>(presents);
  const lw::SLWImageDesc& frame = target.images->image.desc;
  state.SetLabel("jobs " + outputs[0].Job() + " " + outputs[1].Job() + ", frame format " +
                 std::to_string(frame.tImage) + " " + std::to_string(frame.Width) + "x" +
                 std::to_string(frame.Height));
}
BENCHMARK(BM_PresenterVideo_ref)
    ->Name("PresenterVideo/ref")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Both end while every static object they use is still there: the core and the rig first, so
// that no display output draws while the reference's contexts go.
void EndRigs() {
  gRig.reset();
  gRefOutputs.reset();
}

}  // namespace

int main(int argc, char** argv) {
  const int result = lwbench::RunWithRatios(argc, argv);
  EndRigs();
  return result;
}

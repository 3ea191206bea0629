#pragma once
// The front end of a single calibration, played on the front end's own window through the
// interaction exports (reached through function pointers, so that a host that loads the core
// with dlopen and a program linked with it play it alike): it asks for the calibration with a
// behaviour request (category 2, code 5, run flags 0x3: a front end takes part, with interactive
// steps), answers every interaction next but the display configuration and the standard
// interaction, which stay open, and the measuring steps' own, which their steps close, and
// returns when the session has ended. The root scheduler tells only its hidden window that a
// session ended; the front end sees the end as the core closing the session's standard
// interaction, which stays open until then.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/process_kinds.h"
#include "core/api/frontend_messages.h"
#include "platform/os/messages.h"
#include "tests/core_library_test_support.h"

namespace lw::testing_support {

struct CalibrationExports {
  int (*request)(LWRunTimeEnvironement::SLWUMA_BehaviourRequest&, int*, int, uint32_t) = nullptr;
  int (*notify)(int32_t, int32_t, int*, uint32_t) = nullptr;
};

// Interaction types the front end sees during a single calibration.
inline constexpr uintptr_t kInteractionDisplayConfiguration = 2;
inline constexpr uintptr_t kInteractionStandard = 8;
inline constexpr uintptr_t kInteractionMeasuring = 10;
inline constexpr uintptr_t kInteractionPreview = 11;
// The preview's adjustment of the corrected output, showing the test pattern.
inline constexpr uintptr_t kInteractionPreviewAdjustment = 20;
inline constexpr uintptr_t kInteractionDeviceSelection = 12;
inline constexpr uintptr_t kInteractionConcordance = 14;
// The camera latency factor the front end sets: the camera agent takes a frame every twentieth
// of its frame interval (one second while no latency was measured, as in the single
// calibration; the latency once the concordance step measured it) instead of every interval.
// A calibration on the rig spends most of its time waiting for these frames (some 270 in the
// geometry step): paced faster, it gets each of the rig camera's frames soon after it is made.
// The steps take a frame only once its exposure, as the camera stamped it, began after the
// output presented their pattern, so a frame taken too early is given back, not measured.
inline constexpr float kCameraLatencyFactor = 0.05f;
// What the front end shows for each interaction type of a single calibration, for the progress
// lines.
inline const char* InteractionName(uintptr_t type) {
  switch (type) {
    case kInteractionDisplayConfiguration:
      return "display configuration";
    case kInteractionStandard:
      return "the session's window";
    case 9:
      return "message";
    case kInteractionMeasuring:
      return "measuring (geometry or colour step)";
    case kInteractionPreview:
      return "preview of the corrected output";
    case kInteractionDeviceSelection:
      return "camera and display selection";
    case kInteractionConcordance:
      return "device concordance (camera latency)";
    case 17:
      return "brightness set by hand";
    case 18:
      return "threshold adjustment";
    case kInteractionPreviewAdjustment:
      return "preview adjustment with the test pattern";
    case 26:
      return "corrections";
    default:
      return "interaction";
  }
}
// Bit of WM_LW_AGENT_ENDED's first word for an agent that ended well.
inline constexpr uintptr_t kAgentEndedWell = LWRunTimeEnvironement::kAgentMessageSuccess;
// Whether the process kind (the low word of an end message) is a presenter's: a presenter's end,
// such as that of the network presenter a controller lets go here after its run, ends no
// calibration.
inline bool IsPresenterEnd(uintptr_t type) {
  const uintptr_t kind = type & 0xFFFF;
  return kind == LWRunTimeEnvironement::kProcessKindPresenter ||
         kind == LWRunTimeEnvironement::kProcessKindNetPresenter;
}

struct CalibrationRun {
  bool ended = false;
  bool endedWell = false;  // ended after the preview, the calibration's last step, began
  std::vector<uintptr_t> interactions;  // the types begun, in order
  std::vector<double> begins;           // the seconds at which each began
  std::vector<std::string> answerFailures;
  // The progress notices of the front end's window (WM_LW_PROGRESS): wParam and lParam.
  std::vector<std::pair<uintptr_t, intptr_t>> progress;
  double seconds = 0;
};

class FrontEndPlayer {
 public:
  FrontEndPlayer(lwos::HWND window, CalibrationExports exports)
      : window_(window), exports_(exports) {}

  // Called with each interaction's type as it begins, before it is answered.
  std::function<void(uintptr_t type)> onInteraction;
  // Called with each interaction's type and number before it is answered with Next, to answer
  // the dialog's members as a user does first.
  std::function<void(uintptr_t type, int32_t id)> beforeNext;
  // When set and true for an interaction's type, the run returns as that interaction begins.
  std::function<bool(uintptr_t type)> stopAt;
  // The calibration asked for: the single calibration by default; the request's code, origin
  // and the bytes of its path field (the multi-projector calibration's option block).
  int32_t code = 5;
  int32_t origin = 0;
  std::vector<uint8_t> path;

  // Asks for the calibration and plays the front end until the session ends or limitMs pass.
  // Each interaction is logged with its time, as the steps come and go.
  CalibrationRun Run(uint32_t limitMs) {
    CalibrationRun run;
    LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
    request.category = 2;
    request.code = code;
    request.params[3] = 0x3;
    request.origin = origin;
    std::memcpy(request.path, path.data(), std::min(path.size(), sizeof request.path));
    int err = 0;
    if (exports_.request(request, &err, 0, kAnswerMs) < 0) {
      run.answerFailures.push_back("the request was refused: " + std::to_string(err));
      return run;
    }
    return Play(limitMs);
  }

  // Plays the front end of a calibration asked for elsewhere (another core's request) until the
  // session ends, limitMs pass or *cancel is set (checked at each message; Wake makes one).
  CalibrationRun Play(uint32_t limitMs, const std::atomic<bool>* cancel = nullptr) {
    CalibrationRun run;
    int err = 0;
    const auto begin = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    lwos::MSG msg{};
    int32_t standardId = -1;
    bool previewed = false;
    while (elapsed() * 1000.0 < limitMs && (cancel == nullptr || !cancel->load())) {
      const bool got = WaitForMessage(
          window_,
          [](const lwos::MSG& m) {
            return m.message == lw::WM_LW_INTERACTION_BEGIN ||
                   m.message == lw::WM_LW_INTERACTION_END || m.message == lw::WM_LW_AGENT_ENDED ||
                   m.message == lw::WM_LW_PROGRESS;
          },
          &msg, kAnswerMs);
      if (!got) continue;
      if (msg.message == lw::WM_LW_PROGRESS) {
        run.progress.emplace_back(msg.wParam, msg.lParam);
        continue;
      }
      const uintptr_t type = msg.wParam;
      const auto id = static_cast<int32_t>(msg.lParam & 0xFFFF);
      const bool standardEnded = msg.message == lw::WM_LW_INTERACTION_END &&
                                 type == kInteractionStandard && id == standardId;
      if ((msg.message == lw::WM_LW_AGENT_ENDED && !IsPresenterEnd(type)) || standardEnded) {
        std::fprintf(stderr, "%7.1f s  the session ended\n", elapsed());
        run.ended = true;
        run.endedWell =
            msg.message == lw::WM_LW_AGENT_ENDED ? (type & kAgentEndedWell) != 0 : previewed;
        break;
      }
      if (msg.message != lw::WM_LW_INTERACTION_BEGIN) continue;
      // Seconds since the calibration was asked for, the step's interaction by name, its type
      // and the number the core gave it.
      std::fprintf(stderr, "%7.1f s  %s (type %zu, interaction %d)\n", elapsed(),
                   InteractionName(type), static_cast<size_t>(type), id);
      run.interactions.push_back(type);
      run.begins.push_back(elapsed());
      if (type == kInteractionStandard) standardId = id;
      if (type == kInteractionPreview) previewed = true;
      if (onInteraction) onInteraction(type);
      if (stopAt && stopAt(type)) break;
      if (type == kInteractionDisplayConfiguration || type == kInteractionStandard ||
          type == kInteractionMeasuring) {
        continue;
      }
      if (beforeNext) beforeNext(type, id);
      if (exports_.notify(id, kNotifyNext, &err, kAnswerMs) != 1) {
        run.answerFailures.push_back("interaction " + std::to_string(type) + ": " +
                                     std::to_string(err));
      }
    }
    run.seconds = elapsed();
    return run;
  }

  // Ends the wait for the window's next message of a Play on another thread.
  void Wake() const { lwos::PostMessage(window_, lwos::WM_TIMER, kWaitTimer, 0); }

 private:
  static constexpr uint32_t kAnswerMs = 20'000;
  // The timer WaitForMessage marks its time with.
  static constexpr uintptr_t kWaitTimer = 77;
  static constexpr int32_t kNotifyNext = 2;
  lwos::HWND window_;
  CalibrationExports exports_;
};

}  // namespace lw::testing_support

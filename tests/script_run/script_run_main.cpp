// lumacore_script: runs one XML script in the core, as a host program that starts the core and
// only watches: the core library loaded with dlopen (the virtual rig LW_RIG names active), a
// script host asked for with the script (a start-mode request, category 1 code 3), and the
// core's log followed until the script's end. Every interaction the script's schedulers open is
// for the script to answer; the host answers none. It prints the script's log lines, where the
// core's data folder is (files the script writes with relative names land there) and, at the
// end, the script's progress history as the script host's interaction hands it to this window.
//   [LW_RIG=default|<rig file>] lumacore_script SCRIPT [data folder]
// Exit status: 0 the script loaded and ended (the log's lines do not tell how its tasks ended:
// the history does), 1 it did not load, 2 the core did not start or the script did not
// end within the time limit.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/agents/data_sets/behaviour_request.h"
#include "tests/core_library_test_support.h"
#include "tests/single_calibration/front_end_player.h"

namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitMs = 20'000;
constexpr auto kScriptLimit = std::chrono::minutes(30);
constexpr uint32_t kHistoryEntryBytes = 2368;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The script host's interaction, as its front end is told of it.
constexpr uintptr_t kScriptHostInteraction = 4;
constexpr uint32_t kInteractionBegin = lwos::WM_USER + 7;

int32_t Word(const uint8_t* entry, size_t at) {
  int32_t word = 0;
  std::memcpy(&word, entry + at, sizeof word);
  return word;
}

// The script's progress history as a front end reads it (member 0 of the script host's
// interaction, control type 65: a ring of entries, the newest index and the count in the init
// buffer), oldest first, a line per record.
void PrintHistory(const lw::SLWUMA_GUICtrlData& history) {
  if (history.initBuffer == nullptr || history.initSize < 8 || history.workBuffer == nullptr) {
    return;
  }
  const int32_t newest = Word(history.initBuffer, 0);
  const int32_t count = Word(history.initBuffer, 4);
  const uint32_t fits = history.workSize / kHistoryEntryBytes;
  if (count <= 0 || static_cast<uint32_t>(count) > fits || newest < 0 || newest >= count) return;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t index = (newest + 1 + k) % count;
    const uint8_t* entry = history.workBuffer + size_t(index) * kHistoryEntryBytes;
    std::string text;
    for (size_t at = 292; at + 1 < kHistoryEntryBytes && entry[at] != 0; at += 2) {
      text += static_cast<char>(entry[at]);
    }
    std::printf("history: task %d %s, outcome %d, code %d%s%s\n", Word(entry, 280),
                Word(entry, 8) != 0     ? "finished"
                : Word(entry, 276) != 0 ? "running"
                                        : "done",
                Word(entry, 284), Word(entry, 288), text.empty() ? "" : ": ", text.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: lumacore_script SCRIPT [data folder]\n");
    return 2;
  }
  std::error_code ignored;
  const std::string script = std::filesystem::absolute(argv[1], ignored).string();
  std::string data;
  if (argc > 2) {
    data = argv[2];
  } else {
    char pattern[] = "/tmp/lumacore-script-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    data = pattern;
  }
  if (data.back() != '/') data += '/';
  std::filesystem::create_directories(data, ignored);
  std::ofstream(data + "Lumacore.ini")
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Orvane><Lumacore><DebugOptions>"
         "<ErrorHandling LogFileLevel=\"1\"/></DebugOptions></Lumacore></Orvane>\n";

  lw::testing_support::CoreLibrary core;
  if (core.handle == nullptr) {
    std::fprintf(stderr, "the core library: %s\n", dlerror());
    return 2;
  }
  const auto init = core.Get<int (*)(LWRunTimeEnvironement::SLWAppFrontendData*)>("LWInit");
  const auto terminate = core.Get<int (*)(uint32_t)>("LWTerminate");
  const auto request =
      core.Get<int (*)(LWRunTimeEnvironement::SLWUMA_BehaviourRequest&, int*, int, uint32_t)>(
          "LWBehaviourRequest");
  const auto interactData =
      core.Get<int (*)(lw::SLWUMA_GUICtrlData&, int32_t, int32_t, int*, uint32_t)>(
          "LWGetInteractData");
  const auto destroy = core.Get<void (*)(lw::SLWUMA_GUICtrlData&)>("LWDestroy");
  if (init == nullptr || terminate == nullptr || request == nullptr || interactData == nullptr ||
      destroy == nullptr) {
    return 2;
  }
  lw::testing_support::HostWindow window("LWScriptFrontend");
  LWRunTimeEnvironement::SLWAppFrontendData start =
      lw::testing_support::FrontendStart(window.hwnd, data);
  if (init(&start) != 0) {
    std::fprintf(stderr, "the core did not start\n");
    return 2;
  }
  // On the virtual rig the camera is paced as the test front end paces it.
  const char* rigSetting = getenv("LW_RIG");
  const auto latency =
      core.Get<int (*)(float, int*, uint32_t)>("LWSetExtDSHInputDevInitParam_LatencyFactor");
  int latencyErr = 0;
  if (rigSetting != nullptr && *rigSetting != '\0' &&
      (latency == nullptr ||
       latency(lw::testing_support::kCameraLatencyFactor, &latencyErr, kWaitMs) != 1)) {
    std::fprintf(stderr, "the camera's latency factor could not be set (%d)\n", latencyErr);
    terminate(kWaitMs);
    return 2;
  }
  std::printf("data folder: %s\n", data.c_str());
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest startMode;
  startMode.category = 1;
  startMode.code = 3;
  // With its interaction: the script's progress history comes to this program's window.
  startMode.params[3] = 1;
  std::snprintf(startMode.path, sizeof startMode.path, "%s", script.c_str());
  int err = 0;
  int status = 2;
  if (request(startMode, &err, 1, kWaitMs) != 1) {
    std::fprintf(stderr, "the script host did not start (%d)\n", err);
  } else {
    // The log says when the script loaded and when it ended; the window's messages are taken
    // meanwhile, as a front end's loop takes them.
    const std::string quoted = "Script: \"" + script + "\" ";
    const auto end = std::chrono::steady_clock::now() + kScriptLimit;
    size_t printed = 0;
    bool loaded = false;
    int32_t hostInteraction = -1;
    while (std::chrono::steady_clock::now() < end) {
      lwos::MSG msg{};
      while (lwos::PeekMessage(&msg, window.hwnd, 0, 0, lwos::PM_REMOVE)) {
        if (msg.message == kInteractionBegin && msg.wParam == kScriptHostInteraction) {
          hostInteraction = static_cast<int32_t>(msg.lParam & 0xFFFF);
        }
      }
      const std::string log = ReadWhole(data + "Lumacore.log");
      for (size_t at = log.find(quoted, printed); at != std::string::npos;
           at = log.find(quoted, printed)) {
        const size_t lineEnd = log.find('\n', at);
        if (lineEnd == std::string::npos) break;
        const std::string line = log.substr(at, lineEnd - at);
        std::printf("%s\n", line.c_str());
        printed = lineEnd;
        if (line.find("\" loaded (") != std::string::npos) loaded = true;
        if (line.find("\" successful processed") != std::string::npos) {
          status = loaded ? 0 : 1;
        }
      }
      if (status != 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (status == 2) std::fprintf(stderr, "the script did not end in time\n");
    lw::SLWUMA_GUICtrlData history{};
    int historyErr = 0;
    if (hostInteraction >= 0 &&
        interactData(history, hostInteraction, 0, &historyErr, kWaitMs) == 1) {
      PrintHistory(history);
    } else {
      std::fprintf(stderr, "no history: interaction %d, error %d\n", hostInteraction, historyErr);
    }
    destroy(history);
  }
  terminate(kInfinite);
  return status;
}

// lumacore_script: runs one XML script in the core, as a host program that starts the core and
// only watches: the core library loaded with dlopen (the virtual rig LW_RIG names active), a
// script host asked for with the script (a start-mode request, category 1 code 3), and the
// core's log followed until the script's end. Every interaction the script's schedulers open is
// for the script to answer; the host answers none. It prints the script's log lines and where
// the core's data folder is (files the script writes with relative names land there).
//   [LW_RIG=default|<rig file>] lumacore_script SCRIPT [data folder]
// Exit status: 0 the script loaded and ended (the log's lines do not tell how its tasks ended:
// the script's progress does), 1 it did not load, 2 the core did not start or the script did not
// end within the time limit.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/agents/data_sets/behaviour_request.h"
#include "tests/core_library_test_support.h"

namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitMs = 20'000;
constexpr auto kScriptLimit = std::chrono::minutes(30);

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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
  if (init == nullptr || terminate == nullptr || request == nullptr) return 2;
  lw::testing_support::HostWindow window("LWScriptFrontend");
  LWRunTimeEnvironement::SLWAppFrontendData start =
      lw::testing_support::FrontendStart(window.hwnd, data);
  if (init(&start) != 0) {
    std::fprintf(stderr, "the core did not start\n");
    return 2;
  }
  std::printf("data folder: %s\n", data.c_str());
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest startMode;
  startMode.category = 1;
  startMode.code = 3;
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
    while (std::chrono::steady_clock::now() < end) {
      lwos::MSG msg{};
      while (lwos::PeekMessage(&msg, window.hwnd, 0, 0, lwos::PM_REMOVE)) {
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
  }
  terminate(kInfinite);
  return status;
}

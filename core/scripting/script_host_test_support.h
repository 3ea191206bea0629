#pragma once
// Drives a script host in a core started in the test process: asks the root scheduler for one,
// reads its progress record and sends it commands as the HTTP script page does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "core/agents/agent_registry.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/scripting/script_host.h"
#include "platform/os/utf_text.h"

namespace lw::testing_support {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr auto kGenerous = std::chrono::seconds(60);

struct ScriptHostDriver {
  using CLWAgent = LWRunTimeEnvironement::CLWAgent;
  using CLWDataSet = LWRunTimeEnvironement::CLWDataSet;

  static std::string Script(const std::string& tasks) {
    return "<?xml version=\"1.0\"?>\n<Orvane>\n" + tasks + "</Orvane>\n";
  }

  // Asks the root scheduler for a script host (category 1, code 3) running path; the host. Bit 0
  // of flags gives the host and the schedulers it creates their front-end relays.
  CLWAgent* StartHost(const std::string& path, int32_t flags = 0) {
    LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
    request.category = 1;
    request.code = 3;
    request.params[3] = flags;
    std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
    int err = 0;
    EXPECT_EQ(lw::GlobalCoreRuntime->frontend.PostBehaviourRequest(&request, &err, true, 20'000), 1)
        << err;
    CLWAgent* host = nullptr;
    WaitFor([&] {
      host = lw::GlobalCoreRuntime->agentRegistry.FindByType(20, kInfinite, nullptr);
      return host != nullptr;
    });
    if (host != nullptr) {
      lw::GlobalCoreRuntime->dataSetRegistry.FindByName(host->name, &hostSet, kInfinite, nullptr);
    }
    return host;
  }

  lw::SLWSWS_ScriptProgress Progress() {
    lw::SLWSWS_ScriptProgress copy;
    if (hostSet != nullptr) {
      int err = 0;
      const int read = lw::GlobalCoreRuntime->dataSetRegistry.ReadById(
          hostSet->entityId, lw::GlobalCoreRuntime->frontend.WriterIdentity(),
          LWRunTimeEnvironement::kChannelScriptProgress, &copy, kInfinite, &err);
      EXPECT_EQ(read, 1) << err;
    }
    return copy;
  }

  // The states a test waits for are reached by the host's own thread; each wait ends as soon as
  // it holds, or fails after a generous time.
  static bool WaitFor(const std::function<bool()>& holds) {
    const auto end = std::chrono::steady_clock::now() + kGenerous;
    while (!holds()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  bool WaitForFinish() {
    return WaitFor([&] { return Progress().bFinished != 0; });
  }
  // The record as a failure message shows it.
  std::string Describe() {
    const lw::SLWSWS_ScriptProgress p = Progress();
    return "task " + std::to_string(p.iStep) + (p.bStepPending != 0 ? " running" : " done") +
           ", outcome " + std::to_string(p.outcome) + ", code " + std::to_string(p.code) + ": " +
           lwos::Utf16ToUtf8(p.text);
  }
  // Sends a command as the HTTP script page does (message 42, synchronous); its result.
  static int Command(CLWAgent* host, int32_t command, const std::string& path, int* posted) {
    lw::SLWCompletion completion;
    EXPECT_EQ(completion.Init(), 1);
    lw::SLWSWS_ScriptCommand record{};
    record.command = command;
    std::snprintf(record.scriptPath, sizeof record.scriptPath, "%s", path.c_str());
    completion.payload = &record;
    completion.timeout = 20'000;
    *posted = CLWAgent::PostMessage(host, LWRunTimeEnvironement::AM_SCRIPT_COMMAND,
                                    reinterpret_cast<intptr_t>(&completion), nullptr, 20'000);
    return completion.result;
  }

  // Starts path on the host once it is idle again and waits until that script has finished.
  void RunNext(CLWAgent* host, const std::string& path) {
    ASSERT_TRUE(WaitFor(
        [&] { return host->LoadStep() == LWRunTimeEnvironement::kScriptStepIdle; }));
    int posted = 0;
    ASSERT_EQ(Command(host, LWRunTimeEnvironement::kScriptCommandStart, path, &posted), 1);
    ASSERT_TRUE(WaitFor([&] {
      const lw::SLWSWS_ScriptProgress p = Progress();
      return p.bFinished != 0 && std::string(p.scriptPath) == path;
    })) << Describe();
  }

  CLWDataSet* hostSet = nullptr;
};

}  // namespace lw::testing_support

/*
 * Supplies a concrete agent whose loop, hooks and failures the tests control, and a registry that
 * records what agents report. Run takes messages off the queue, answers control codes itself and
 * passes the rest to HandleMessage, which records each one, wakes WaitForSeen and then calls the
 * test's handler. The life cycle overrides wrap the CLWAgent methods and set the life state and
 * activity around them.
 */
#include "core/agents/agent_test_support.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "core/agents/agent_messages.h"
#include "core/runtime/base/events.h"
#include "core/runtime/process/library_startup.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement::testing_support {

namespace {

// A null completion means that nobody waits, so Run can answer without checking the kind of
// message first.
void Answer(lw::SLWCompletion* completion, int32_t value) {
  if (completion != nullptr) completion->Signal(value);
}

}  // namespace

TestAgent::TestAgent(int32_t agentRole, int32_t agentType) {
  role = agentRole;
  type = agentType;
}

// The thread runs overrides and uses members of this class, so it must be stopped here; in the
// base destructor they would already be gone.
TestAgent::~TestAgent() {
  // As an owner does: stop the thread first, then release.
  if (threadHandle != nullptr) Stop(this, 10000, nullptr);
  // Applies to an agent that never had a thread, since a thread halts its agent when it ends.
  if (LoadLifeState() == kLifeStarted) HaltSerialised();
  if (LoadLifeState() != kLifeEmpty) Release();
}

int TestAgent::Create(CLWParam* param) {
  const int created = CLWAgent::Create(param);
  if (created != 1) return created;
  // Set only after the base succeeded, so a refused agent stays empty.
  SetLifeState(kLifeCreated);
  return 1;
}

int TestAgent::Start(int* error) {
  const int started = CLWAgent::Start(error);
  if (started != 1) return started;
  SetActivity(kActivityNotRunning);
  SetLifeState(kLifeStarted);
  return 1;
}

int TestAgent::Halt(uint32_t haltTimeout) {
  // The mutex is recursive, so a thread that already holds it can still call Halt.
  std::lock_guard<std::recursive_mutex> serialised(lifeMutex);
  int result = 1;
  if (LoadLifeState() == kLifeStarted && LoadActivity() == kActivityActive) {
    result = std::min(result, Deactivate(nullptr));
  }
  // A failed deactivation does not prevent the halt but remains the result: min(-1, 1) = -1.
  return std::min(result, CLWAgent::Halt(haltTimeout));
}

int TestAgent::Release() {
  SetLifeState(kLifeEmpty);
  return CLWAgent::Release();
}

int TestAgent::OnActivate(int*) {
  if (throwOnActivate) throw std::runtime_error("activate");
  return onActivate ? onActivate() : 1;
}

int TestAgent::OnDeactivate(int*) {
  if (throwOnDeactivate) throw std::runtime_error("deactivate");
  return 1;
}

int TestAgent::OnLinkedAgentEnded(CLWAgent*) {
  if (throwOnLinkedEnded) throw std::runtime_error("linked agent ended");
  return 1;
}

int TestAgent::HandleMessage(int* error, int32_t* result, int32_t, int32_t code,
                             intptr_t parameter) {
  {
    // The lock covers only the record. The handler runs without it and may block while a test
    // calls Seen.
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back({code, parameter, lw::GlobalTlsSlot});
  }
  changed_.notify_all();
  if (code == kEscapeCode) throw std::runtime_error("escapes the loop");
  return handler ? handler(error, result, code, parameter) : 1;
}

int TestAgent::Run(int32_t* loopResult, int* error) {
  *loopResult = -2;
  // Holds the thread back before it looks at the life state, so a test can change that first.
  if (gate != nullptr) lwos::WaitForSingleObject(gate, lw::kInfiniteTimeout);
  if (LoadLifeState() != kLifeStarted) {
    *error = lw::kErrAgentNotStarted;
    return 0;
  }
  SetActivity(kActivityInactive);
  for (;;) {
    SLWAgentMessage message;
    const int waited = WaitForMessage(false, lw::kInfiniteTimeout, &message, error);
    // The halt or close event ended the wait. This is a normal end, but loopResult stays -2,
    // unlike after a quit.
    if (waited == -1) return 1;
    if (waited == -3) continue;
    if (waited != 1) return -1;
    // Only synchronous codes carry a completion address; elsewhere the parameter may be a plain
    // number such as 7 and must not be dereferenced.
    lw::SLWCompletion* completion = IsSynchronousCode(message.code) && message.parameter != 0
                                        ? reinterpret_cast<lw::SLWCompletion*>(message.parameter)
                                        : nullptr;
    switch (message.code) {
      case AM_QUIT:
        *error = 0;
        *loopResult = 1;
        return 1;
      case AM_ACTIVATE:
      case AM_ACTIVATE_WAIT:
        // Activating an agent that is already active counts as success.
        Answer(completion, LoadActivity() == kActivityInactive ? Activate(error) : 1);
        continue;
      case AM_DEACTIVATE:
      case AM_DEACTIVATE_WAIT:
        Answer(completion, LoadActivity() == kActivityActive ? Deactivate(error) : 1);
        continue;
      case AM_SUBSCRIBE:
        Answer(completion, Subscribe(completion));
        continue;
      case AM_TOGGLE_NOTIFY_LINK:
        Answer(completion, ToggleNotifyLink(completion));
        continue;
      case AM_SET_TIMEOUT:
        if (completion != nullptr && completion->payload != nullptr) {
          waitValue = *static_cast<const uint32_t*>(completion->payload);
        }
        Answer(completion, 1);
        continue;
      default:
        break;
    }
    // The control codes above work in any activity; everything else is refused with 0 until the
    // agent is active.
    if (LoadActivity() != kActivityActive) {
      Answer(completion, 0);
      continue;
    }
    int32_t answer = 1;
    int handled = 1;
    if (message.code == kEscapeCode) {
      handled = HandleMessage(error, &answer, 0, message.code, message.parameter);
    } else {
      handled = RunGuarded(
          [&] { return HandleMessage(error, &answer, 0, message.code, message.parameter); }, error);
      // With 2 the minimum below leaves the answer as it was, for example min(1, 2) = 1.
      if (*error == lw::kErrExceptionCaught) handled = 2;
    }
    answer = std::min(answer, handled);
    Answer(completion, answer);
  }
}

bool TestAgent::WaitForSeen(size_t count, uint32_t timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition looks at the total count, so messages that arrived before the call count too. A
  // time-out gives false.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout),
                           [&] { return seen_.size() >= count; });
}

std::vector<SeenMessage> TestAgent::Seen() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so the caller can index it while the loop appends.
  return seen_;
}

// Keeps the registry that was installed before, and the destructor puts it back.
TestRegistry::TestRegistry() : previous_(lw::SetAgentRegistryAccess(this)) {}
TestRegistry::~TestRegistry() {
  lw::SetAgentRegistryAccess(previous_);
}

CLWAgent* TestRegistry::FindByName(const char* name) {
  auto found = agents.find(name);
  return found == agents.end() ? nullptr : found->second;
}

int TestRegistry::ReportLifeState(int32_t value, int32_t) {
  reports.emplace_back('l', value);
  return 1;
}

int TestRegistry::ReportActivity(int32_t value, int32_t) {
  reports.emplace_back('a', value);
  return 1;
}

int TestRegistry::ReportStep(int32_t step, int32_t) {
  reports.emplace_back('s', step);
  return 1;
}

bool PrepareParam(CLWAgentCreateParam* param, lw::SLWCoreRuntime* runtime, const char* name,
                  uint32_t timeout) {
  param->core = runtime;
  param->timeout = timeout;
  if (!param->SetName(name)) return false;
  return runtime->frontend.NewEntityId(&param->entityId, timeout) == 1;
}

int StartActivatedThread(TestAgent* agent, uint32_t timeout) {
  if (agent->StartThread() != 1) return 0;
  lw::SLWCompletion completion;
  if (completion.Create(nullptr) != 1) return 0;
  completion.timeout = timeout;
  if (CLWAgent::PostMessage(agent, AM_ACTIVATE_WAIT, reinterpret_cast<intptr_t>(&completion),
                            nullptr, timeout) != 1) {
    return 0;
  }
  // The post's success says only that an answer came; the result says whether the activation
  // worked.
  return completion.result == 1 ? 1 : 0;
}

}  // namespace LWRunTimeEnvironement::testing_support

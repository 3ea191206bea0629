/*
 * Keeps a scheduler's agents in an owned chain and drives them through messages posted to their
 * threads. Init comes first; AddAndStart appends running agents, StartAll brings the step to life,
 * and Close goes through StopAll to take it down. The chain and the two entry arrays are guarded
 * by one lock: SendToStarted, ToggleLinkEntries and RemoveEntriesOf take no lock and rely on their
 * caller's hold. Synchronous posts reuse one completion, reset between receivers, and their
 * outcomes are merged by taking the minimum, so 1 means that nobody failed.
 */
#include "core/agents/process_agent_list.h"

#include "core/agents/agent_list_registry.h"
#include "core/runtime/base/error_numbers.h"

#include <algorithm>
#include <cstring>

#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {

namespace {

using lw::SetError;

// Holds the list lock for one scope.
class ListHold {
 public:
  // Only a Lock result of 1 counts as held. A caller that passes a finite timeout must test held()
  // before it touches the list, since the constructor cannot report the failure itself.
  ListHold(lw::SLWRWLock& lock, bool exclusive, uint32_t timeout)
      : lock_(lock), held_(lock.Lock(exclusive, timeout) == 1) {}
  ~ListHold() {
    if (held_) lock_.Unlock();
  }
  // A copy would release the same hold a second time.
  ListHold(const ListHold&) = delete;
  ListHold& operator=(const ListHold&) = delete;
  bool held() const { return held_; }

 private:
  lw::SLWRWLock& lock_;
  bool held_;
};

// Stricter than the life state test in SendToStarted: a started agent whose activity is still
// kActivityNotRunning is left out as well.
bool LoopRuns(const CLWAgent* agent) {
  return agent->LoadLifeState() == kLifeStarted && agent->LoadActivity() > kActivityNotRunning;
}

// The answer of one synchronous post: the post's result when it failed, else the receiver's.
int AnswerOf(int posted, const lw::SLWCompletion& completion) {
  // A failed post is capped at -1, so it can't pass for a mild answer: posted 0 gives -1, posted
  // -3 stays -3, and posted 1 with a receiver's result of 0 gives 0.
  return posted == 1 ? completion.result : std::min(posted, -1);
}

}  // namespace

SLWProcessAgentList::SLWProcessAgentList() = default;

// Unlike Close, this neither unregisters link requests at their keepers nor posts to the window,
// so a step with registered links should go through StopAll or Close first.
SLWProcessAgentList::~SLWProcessAgentList() {
  linkRequests.Reserve(0, false);
  startMessages.Reserve(0, false);
  StopAndDeleteAll(kTeardownStopTimeout);
  lock.Close();
}

// The lock is created before any field is set, so after a failure the object still counts as
// uninitialised and Init may be called again.
int SLWProcessAgentList::Init(CLWAgent* owner) {
  if (owner == nullptr || bInitialised != 0) return 0;
  if (lock.Init(nullptr) < 0) return -1;
  pOwner = owner;
  bInitialised = 1;
  return 1;
}

// Checks the name under a shared hold, starts the agent with the lock free, and links it in last,
// so that list walks meet only agents whose thread was started. On 0 or -1 the agent was not added
// and stays with the caller; on 1 the list owns it until StopAgent hands it back.
int SLWProcessAgentList::AddAndStart(int* error, CLWAgent* agent) {
  if (bInitialised == 0) {
    SetError(error, lw::kErrNotInitialised);
    return 0;
  }
  if (agent == nullptr || agent->lifeState != kLifeCreated) {
    SetError(error, lw::kErrBadRequest);
    return 0;
  }
  {
    ListHold hold(lock, false, lw::kInfiniteTimeout);
    // An empty name is refused because FindByName could not tell such agents apart.
    if (agent->name[0] == '\0' || agents.FindByName(agent->name) != nullptr ||
        agents.Contains(agent)) {
      SetError(error, lw::kErrAlreadyRegistered);
      return 0;
    }
  }
  int startError = 0;
  if (agent->Start(&startError) != 1) {
    agent->Halt(agent->timeout);
    SetError(error, lw::kErrStartFailed);
    return -1;
  }
  if (agent->StartThread() != 1) {
    SetError(error, lw::kErrThreadStartFailed);
    return -1;
  }
  ListHold hold(lock, true, lw::kInfiniteTimeout);
  agents.PushBack(agent);
  SetError(error, 0);
  return 1;
}

// Gives ownership back to the caller. Unlinking comes first, so by the time the agent is being
// stopped no list walk can reach it any more.
int SLWProcessAgentList::StopAgent(CLWAgent* agent, uint32_t timeout, int* error) {
  if (bInitialised == 0) {
    SetError(error, lw::kErrNotInitialised);
    return 0;
  }
  bool listed = false;
  {
    ListHold hold(lock, true, lw::kInfiniteTimeout);
    listed = agents.FindAndUnlink(agent);
    // The caller may delete the agent: no later start may post to it. (Its link requests stay,
    // so that the next StopAll still unregisters them at their keepers.)
    for (int32_t i = startMessages.count - 1; listed && i >= 0; --i) {
      if (startMessages.data[i].notifiedAgent == agent) startMessages.RemoveAt(i);
    }
  }
  if (!listed) {
    SetError(error, lw::kErrAgentNotFound);
    return -1;
  }
  agent->next = nullptr;
  agent->previous = nullptr;
  return CLWAgent::Stop(agent, timeout, error);
}

// Takes one agent at a time from the tail and stops it with the lock free, so an agent that needs
// the list lock while it winds down isn't blocked by this loop. The timeout applies to each agent
// separately, so the total wait grows with their number.
int SLWProcessAgentList::StopAndDeleteAll(uint32_t timeout) {
  int result = 1;
  for (;;) {
    CLWAgent* agent = nullptr;
    {
      ListHold hold(lock, true, lw::kInfiniteTimeout);
      agent = agents.PopBack();
    }
    if (agent == nullptr) return result;
    agent->next = nullptr;
    agent->previous = nullptr;
    int error = 0;
    // A poor stop result is remembered but doesn't end the loop: the remaining agents are still
    // stopped and deleted.
    result = std::min(result, CLWAgent::Stop(agent, timeout, &error));
    CLWAgent::Destroy(agent);
  }
}

// A failure in unregistering doesn't prevent the stop; it only turns the final result into -1. The
// window hears of it last, when the chain has been emptied.
int SLWProcessAgentList::StopAll(uint32_t timeout) {
  int result = 1;
  // The link requests name the step's agents: they are unregistered while every agent still
  // exists, so that no keeper goes on notifying an agent that is gone.
  {
    ListHold hold(lock, true, lw::kInfiniteTimeout);
    if (ToggleLinkEntries(0, timeout) != 1) result = -1;
    linkRequests.Reserve(0, false);
    startMessages.Reserve(0, false);
  }
  if (StopAndDeleteAll(timeout) != 1) result = -1;
  PostToWindow(WM_LW_PROCESSES_STOPPED, result == 1);
  return result;
}

// Works in three stages: links, activation, start messages. A failed link still lets the
// activation go out, but either failure holds back all start messages. The timeout is used for the
// lock and again for each post, so the call may last longer than one timeout.
int SLWProcessAgentList::StartAll(uint32_t timeout) {
  if (bInitialised == 0) return 0;
  lw::SLWCompletion completion;
  if (completion.Create(pOwner) != 1) {
    PostToWindow(WM_LW_PROCESSES_STARTED, false);
    return -1;
  }
  completion.timeout = timeout;
  bool succeeded = false;
  {
    ListHold hold(lock, false, timeout);
    if (hold.held()) {
      succeeded = ToggleLinkEntries(1, timeout) == 1;
      completion.Reset();
      if (SendToStarted(AM_ACTIVATE_WAIT, &completion, timeout) != 1) succeeded = false;
      for (int32_t i = 0; succeeded && i < startMessages.count; ++i) {
        const SLWAgentLinkEntry& entry = startMessages.data[i];
        // A disabled entry is skipped without counting as a failure.
        if (entry.flag == 0) continue;
        if (CLWAgent::PostMessage(entry.notifiedAgent, entry.code, entry.parameter, nullptr,
                                  timeout) != 1) {
          succeeded = false;
        }
      }
    }
  }
  // Posted after the hold has ended, and also when the lock was not obtained, so the window gets
  // an outcome for each attempt on an initialised list.
  PostToWindow(WM_LW_PROCESSES_STARTED, succeeded);
  return succeeded ? 1 : -1;
}

// Returns the lowest answer unchanged, so it can be 0 or below -1, whereas StartAll folds each
// failure into -1. The initial -1 stands when the lock isn't obtained in time.
int SLWProcessAgentList::DeactivateAll(uint32_t timeout) {
  lw::SLWCompletion completion;
  if (completion.Create(pOwner) != 1) {
    PostToWindow(WM_LW_PROCESSES_DEACTIVATED, false);
    return -1;
  }
  completion.timeout = timeout;
  int result = -1;
  {
    ListHold hold(lock, false, timeout);
    if (hold.held()) result = SendToStarted(AM_DEACTIVATE_WAIT, &completion, timeout);
  }
  PostToWindow(WM_LW_PROCESSES_DEACTIVATED, result == 1);
  return result;
}

// Goes on after a failure, so one refusing agent doesn't keep the message from the others: answers
// 1, 0, 1 give 0 with all three reached. An empty chain gives 1.
int SLWProcessAgentList::SendToStarted(int32_t code, lw::SLWCompletion* completion,
                                       uint32_t timeout, const CLWAgent* skip) {
  int result = 1;
  for (CLWAgent* agent = agents.head; agent != nullptr;
       agent = static_cast<CLWAgent*>(agent->next)) {
    if (agent->LoadLifeState() != kLifeStarted || agent == skip) continue;
    // Clears what the previous receiver left, so that an old result can't be read as this agent's
    // answer.
    if (completion != nullptr) completion->Reset();
    const int posted = CLWAgent::PostMessage(agent, code, reinterpret_cast<intptr_t>(completion),
                                             nullptr, timeout);
    if (completion != nullptr) {
      result = std::min(result, AnswerOf(posted, *completion));
      completion->Reset();
    } else if (posted != 1) {
      result = -1;
    }
  }
  return std::min(result, 1);
}

// Splits by the kind of code. Others are posted under the shared hold; synchronous ones go to a
// snapshot of the chain after the hold has ended, so a receiver that needs the list lock to answer
// can't be blocked by the sender waiting for it.
int SLWProcessAgentList::SendToActive(int32_t code, lw::SLWCompletion* completion,
                                      uint32_t timeout) {
  if (bInitialised == 0) return 0;
  if (!IsSynchronousCode(code)) {
    ListHold hold(lock, false, timeout);
    if (!hold.held()) return -1;
    return SendToStarted(code, nullptr, timeout) == 1 ? 1 : -1;
  }
  if (completion == nullptr) return 0;
  AgentPointerList targets;
  {
    ListHold hold(lock, false, timeout);
    if (!hold.held()) return -1;
    for (CLWAgent* agent = agents.head; agent != nullptr;
         agent = static_cast<CLWAgent*>(agent->next)) {
      // Running out of room ends the call before anything was posted, so no agent has seen the
      // message when -1 comes from here.
      if (LoopRuns(agent) && targets.PushBack(agent) != 1) return -1;
    }
  }
  // The agents stay alive: only this scheduler's thread removes them from the list.
  int result = 1;
  for (int32_t i = 0; i < targets.count; ++i) {
    completion->Reset();
    const int posted = CLWAgent::PostMessage(
        targets.data[i], code, reinterpret_cast<intptr_t>(completion), nullptr, timeout);
    result = std::min(result, AnswerOf(posted, *completion));
    completion->Reset();
  }
  return result;
}

// Needs the caller's exclusive hold. Both loops run backwards, so a removal can't make them skip
// an entry.
void SLWProcessAgentList::RemoveEntriesOf(const CLWAgent* agent) {
  for (int32_t i = startMessages.count - 1; i >= 0; --i) {
    const CLWAgent* target = startMessages.data[i].notifiedAgent;
    if (target == nullptr || target == agent) startMessages.RemoveAt(i);
  }
  for (int32_t i = linkRequests.count - 1; i >= 0; --i) {
    const SLWAgentLinkEntry& entry = linkRequests.data[i];
    if (entry.notifiedAgent == nullptr || entry.notifiedAgent == agent ||
        entry.keepingAgent == nullptr || entry.keepingAgent == agent) {
      linkRequests.RemoveAt(i);
    }
  }
}

// The agent stays in the chain; StopAgent is what unlinks it. Its link requests are dropped
// without AM_TOGGLE_NOTIFY_LINK going to their keepers; the others learn of the departure from
// AM_DETACH_AGENT. The exclusive hold lasts until the receivers have answered, without a time
// limit, so they must answer without calling anything here that takes the lock.
int SLWProcessAgentList::DetachAgent(CLWAgent* agent) {
  if (bInitialised == 0) return 0;
  lw::SLWCompletion completion;
  if (completion.Create(agent) != 1) return -1;
  ListHold hold(lock, true, lw::kInfiniteTimeout);
  if (!hold.held()) return -1;
  RemoveEntriesOf(agent);
  // The leaving agent is not detached from itself.
  return SendToStarted(AM_DETACH_AGENT, &completion, lw::kInfiniteTimeout, agent);
}

// Takes each entry's flag as the record of what its keeper has registered, which makes the call
// repeatable. Registering flags 1, 0, 0 skips the first; if the second answers 1 and the third 0,
// it returns -1 with flags 1, 1, 0, and a later call with value 0 addresses just the first two.
int SLWProcessAgentList::ToggleLinkEntries(int32_t value, uint32_t timeout) {
  if (linkRequests.count <= 0) return 1;
  lw::SLWCompletion completion;
  if (completion.Create(pOwner) != 1) return -1;
  completion.timeout = timeout;
  int result = 1;
  for (int32_t i = 0; i < linkRequests.count; ++i) {
    SLWAgentLinkEntry& entry = linkRequests.data[i];
    if (entry.flag == value) continue;
    completion.Reset();
    // The keeper gets a pointer into linkRequests itself, so the array must not grow, shrink or
    // move until the answer is in.
    completion.payload = &entry;
    const int posted =
        CLWAgent::PostMessage(entry.keepingAgent, AM_TOGGLE_NOTIFY_LINK,
                              reinterpret_cast<intptr_t>(&completion), nullptr, timeout);
    // Read before the Reset below, which clears the completion for the next entry.
    const int answer = AnswerOf(posted, completion);
    completion.Reset();
    if (answer == 1) entry.flag = value;
    result = std::min(result, answer);
    if (value == 1 && answer != 1) return -1;
  }
  return std::min(result, 1);
}

// Link requests are unregistered but kept with flag 0, so the next StartAll registers them again.
// The start messages are freed even when unregistering failed.
int SLWProcessAgentList::ClearStartMessages(uint32_t timeout) {
  ListHold hold(lock, true, timeout);
  if (!hold.held()) return -1;
  const int toggled = ToggleLinkEntries(0, timeout);
  startMessages.Reserve(0, false);
  return toggled == 1 ? 1 : -1;
}

// The requests are freed even when a keeper did not answer 1, so a failed unregistering can't be
// repeated from here.
int SLWProcessAgentList::UndoLinkRequests(uint32_t timeout) {
  ListHold hold(lock, true, timeout);
  if (!hold.held()) return -1;
  const int toggled = ToggleLinkEntries(0, timeout);
  linkRequests.Reserve(0, false);
  return toggled == 1 ? 1 : -1;
}

// Copies the whole fixed-size name while the lock is held, so the caller's text doesn't depend on
// the agent living on. On failure nameOut is left untouched.
int SLWProcessAgentList::GetAgentName(char (&nameOut)[kEntityNameSize], int32_t id, int* error) {
  CLWAgent* agent = nullptr;
  if (bInitialised == 0) {
    SetError(error, lw::kErrNotInitialised);
    return 0;
  }
  if (id < 0) {
    SetError(error, lw::kErrBadArgument);
    return 0;
  }
  ListHold hold(lock, false, lw::kInfiniteTimeout);
  for (CLWAgent* a = agents.head; a != nullptr; a = static_cast<CLWAgent*>(a->next)) {
    if (a->entityId == id) {
      agent = a;
      break;
    }
  }
  if (agent == nullptr) {
    SetError(error, lw::kErrAgentNotFound);
    return -1;
  }
  std::memcpy(nameOut, agent->name, kEntityNameSize);
  SetError(error, 0);
  return 1;
}

// The pointer outlives the shared hold taken here, so it is good only as long as nobody stops and
// deletes the agent. A miss leaves null in the output; an argument error caught earlier leaves it
// as it was.
int SLWProcessAgentList::FindById(CLWAgent** agent, int32_t id, int* error) {
  if (bInitialised == 0) {
    SetError(error, lw::kErrNotInitialised);
    return 0;
  }
  if (agent == nullptr || id < 0) {
    SetError(error, lw::kErrBadArgument);
    return 0;
  }
  *agent = nullptr;
  ListHold hold(lock, false, lw::kInfiniteTimeout);
  for (CLWAgent* a = agents.head; a != nullptr; a = static_cast<CLWAgent*>(a->next)) {
    if (a->entityId == id) {
      *agent = a;
      SetError(error, 0);
      return 1;
    }
  }
  SetError(error, lw::kErrAgentNotFound);
  return -1;
}

int SLWProcessAgentList::FindByName(const char* agentName, CLWAgent** agent, int* error) {
  if (bInitialised == 0) {
    SetError(error, lw::kErrNotInitialised);
    return 0;
  }
  if (agent == nullptr || agentName == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return 0;
  }
  ListHold hold(lock, false, lw::kInfiniteTimeout);
  *agent = agents.FindByName(agentName);
  SetError(error, *agent != nullptr ? 0 : lw::kErrAgentNotFound);
  return *agent != nullptr ? 1 : -1;
}

int SLWProcessAgentList::SetMessageWindow(lwos::HWND window, uint32_t timeout) {
  if (bInitialised == 0) return 0;
  ListHold hold(lock, true, timeout);
  if (!hold.held()) return -1;
  messageWindow = window;
  return 1;
}

// StopAll runs first because it still needs the lock, the owner and the window for its closing
// message. A second call finds the flag cleared and returns 1; Init may then be used again.
int SLWProcessAgentList::Close(uint32_t timeout) {
  if (bInitialised == 0) return 1;
  const int result = StopAll(timeout);
  lock.Close();
  bInitialised = 0;
  pOwner = nullptr;
  messageWindow = nullptr;
  return result;
}

void SLWProcessAgentList::PostToWindow(uint32_t message, bool success) {
  // A null window would address the calling thread's own queue.
  if (messageWindow == nullptr || pOwner == nullptr) return;
  lwos::PostMessage(messageWindow, message, success ? 1 : 0,
                    static_cast<lwos::LPARAM>(pOwner->entityId));
}

}  // namespace LWRunTimeEnvironement

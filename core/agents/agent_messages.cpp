// Posting, taking and flushing agent messages, and the end and failure reports.
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

#include "core/runtime/base/error_numbers.h"

#include "core/agents/agent.h"
#include "core/agents/end_report.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement {

namespace {

using lw::SetError;

// Answers the completion of a queued synchronous message that will never be handled.
void AnswerDropped(const SLWAgentMessage& message, int32_t result) {
  // The code is tested before the cast because parameter is a completion pointer only for
  // synchronous codes; other codes carry other values there, such as a link address or an entity
  // id.
  if (!IsSynchronousCode(message.code) || message.parameter == 0) return;
  auto* completion = reinterpret_cast<lw::SLWCompletion*>(message.parameter);
  // Without an event nobody waits, as PostMessage returns at once for such a completion, so -1 is
  // stored whatever result was passed in.
  if (completion->event == nullptr) {
    completion->result = -1;
  } else {
    completion->Signal(result);
  }
}

// The agents that exist now, with their life numbers. A leaf lock: nothing else is taken under
// it but the queue lock of the agent posted to.
struct LivingAgents {
  std::mutex mutex;
  // Keyed by address alone, so an entry can be looked up without touching the agent it names.
  std::unordered_map<const CLWAgent*, uint64_t> numbers;
  uint64_t last = 0;
};

// The table is made at the first agent's birth, so it outlives every static agent. When the
// library goes (a host unloads it) with no agent alive, it goes too; with agents still alive it
// stays for them, as the process is ending anyway.
struct LivingTable {
  LivingAgents* table = new LivingAgents();
  ~LivingTable() {
    bool empty = false;
    {
      // The guard must end with this block: the mutex is part of the table that is deleted below.
      std::lock_guard<std::mutex> guard(table->mutex);
      empty = table->numbers.empty();
    }
    if (empty) {
      delete table;
      table = nullptr;
    }
  }
};

LivingAgents& Living() {
  static LivingTable living;
  // An agent born while the library is being unloaded gets a table of its own.
  if (living.table == nullptr) living.table = new LivingAgents();
  return *living.table;
}

}  // namespace

// Numbers are never reused, while addresses can be. If an agent numbered 7 goes and a new one is
// born at the same address as 8, a holder of 7 no longer matches. Counting starts at 1, which
// leaves 0 free to mean no living agent.
void CLWAgent::EnterLife(const CLWAgent* agent) {
  LivingAgents& living = Living();
  std::lock_guard<std::mutex> guard(living.mutex);
  living.numbers[agent] = ++living.last;
}

// Blocks while a PostToLiving is under way, since that holds the same mutex through its whole
// post. Once this returns, a post with the old number is refused.
void CLWAgent::LeaveLife(const CLWAgent* agent) {
  LivingAgents& living = Living();
  std::lock_guard<std::mutex> guard(living.mutex);
  living.numbers.erase(agent);
}

uint64_t CLWAgent::LifeNumberOf(const CLWAgent* agent) {
  if (agent == nullptr) return 0;
  LivingAgents& living = Living();
  std::lock_guard<std::mutex> guard(living.mutex);
  const auto found = living.numbers.find(agent);
  return found != living.numbers.end() ? found->second : 0;
}

// Posts through a pointer that may be stale. The address and number are compared with the table
// before the agent is dereferenced, and the table stays locked until the post is done, so the
// agent cannot leave the table in between. The refusals here return -2; otherwise the result is
// that of PostMessage.
int CLWAgent::PostToLiving(CLWAgent* agent, uint64_t lifeNumber, int32_t code,
                           intptr_t parameter, int* error, uint32_t timeout) {
  // A synchronous post would wait for its answer under the table's lock.
  if (IsSynchronousCode(code)) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  LivingAgents& living = Living();
  std::lock_guard<std::mutex> guard(living.mutex);
  const auto found = living.numbers.find(agent);
  if (agent == nullptr || lifeNumber == 0 || found == living.numbers.end() ||
      found->second != lifeNumber) {
    SetError(error, lw::kErrAgentNotFound);
    return -2;
  }
  return PostMessage(agent, code, parameter, error, timeout);
}

// Returns 1 with the lock held, 0 on timeout and -2 when there is no valid lock or the wait fails.
// After 1 the caller must call UnlockQueue.
int CLWAgent::LockQueueForFlush(uint32_t lockTimeout) {
  if (!queueLock.IsValid()) return -2;
  const uint32_t waited = lwos::WaitForSingleObject(queueLock.event, lockTimeout);
  if (waited == lwos::WAIT_TIMEOUT) return 0;
  if (waited != lwos::WAIT_OBJECT_0) return -2;
  queueLock.state.store(2, std::memory_order_relaxed);
  return 1;
}

void CLWAgent::UnlockQueue() {
  queueLock.Set();
}

// Sends a request and waits for the answer, with the completion in this stack frame. The code must
// be a synchronous one: only then does PostMessage stay until the message is answered or
// withdrawn. A result of 0 covers a failed post, a failed wait and any answer other than 1.
int CLWAgent::SendRequest(CLWAgent* agent, int32_t code, void* payload, uint32_t timeout) {
  if (agent == nullptr) return 0;
  lw::SLWCompletion completion;
  if (completion.Create(nullptr) != 1) return 0;
  completion.payload = payload;
  completion.timeout = timeout;
  if (PostMessage(agent, code, reinterpret_cast<intptr_t>(&completion), nullptr, timeout) != 1) {
    return 0;
  }
  return completion.result == 1 ? 1 : 0;
}

int CLWAgent::PostMessage(CLWAgent* agent, int32_t code, intptr_t parameter, int* error,
                          uint32_t lockTimeout) {
  if (agent == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  if (agent->LoadLifeState() != kLifeStarted) {
    SetError(error, lw::kErrAgentNotStarted);
    return -2;
  }
  const int locked = agent->queueLock.Wait(lockTimeout);
  if (locked != 1) {
    SetError(error, lw::kErrQueueLockNotObtained);
    return locked;
  }
  // Checked again because the agent may have left the started state while this thread waited for
  // the lock.
  if (agent->LoadLifeState() != kLifeStarted) {
    agent->UnlockQueue();
    SetError(error, lw::kErrAgentNotStarted);
    return -2;
  }
  AgentMessageQueue& queue = agent->queue;
  const bool wasEmpty = queue.IsEmpty();
  bool appended = false;
  const SLWAgentMessage* newest = wasEmpty ? nullptr : queue.At(queue.Count() - 1);
  // Only the newest entry counts as a duplicate. Posting {2, 0} twice in a row queues it once, but
  // with another message between them both are kept. A skipped duplicate still returns 1, and
  // without waiting for an answer.
  if (newest == nullptr || newest->code != code || newest->parameter != parameter) {
    SLWAgentMessage* slot = nullptr;
    try {
      slot = queue.Push();
    } catch (const std::bad_alloc&) {
      slot = nullptr;
    }
    if (slot == nullptr) {
      agent->UnlockQueue();
      SetError(error, lw::kErrQueueNotGrown);
      return -2;
    }
    slot->code = code;
    slot->parameter = parameter;
    // Records the cycle flags as they are at posting time; Dequeue later hands this word out with
    // the message.
    slot->cycleWord = agent->cycle.LoadFlags();
    appended = true;
    // A loop that still has messages to take gets its wake-ups from Dequeue.
    if (wasEmpty && agent->wakeUpEvent.Set() != 1) {
      // The queue was empty and is still locked, so the newest entry is the one just pushed. It is
      // taken back so that a post reported as failed leaves nothing behind to be handled.
      queue.RemoveAt(queue.Count() - 1);
      agent->UnlockQueue();
      SetError(error, lw::kErrWaitFailed);
      return -2;
    }
  }
  // The lock has to go before the wait for completion, because the agent needs it in Dequeue to
  // take the message.
  agent->UnlockQueue();
  SetError(error, 0);
  if (appended && IsSynchronousCode(code) && parameter != 0) {
    auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
    if (completion->event == nullptr) return 1;
    const int waited = completion->Wait();
    if (waited != 1) agent->WithdrawSynchronous(code, parameter);
    return waited;
  }
  return 1;
}

void CLWAgent::WithdrawSynchronous(int32_t code, intptr_t parameter) {
  // The completion lives in the poster's frame, which ends now: a message still queued is
  // discarded; one the agent already took is answered by its loop, which is waited for.
  bool withdrawn = false;
  if (LockQueueForFlush(lw::kInfiniteTimeout) == 1) {
    for (int32_t i = 0; i < queue.Count(); ++i) {
      SLWAgentMessage* entry = queue.At(i);
      if (entry->code == code && entry->parameter == parameter) {
        // The entry is marked instead of removed; Dequeue drops it when it reaches the front.
        entry->code = kDiscardedMessage;
        withdrawn = true;
      }
    }
    UnlockQueue();
  }
  // Nobody will answer a discarded message, so waiting for its event would never end.
  if (withdrawn) return;
  auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
  lwos::WaitForSingleObject(completion->event, lw::kInfiniteTimeout);
}

// Returns 1 with a message, 0 when nothing is left after discarded entries are skipped, and -1 for
// a null agent or when the lock is not obtained.
int CLWAgent::Dequeue(CLWAgent* agent, int32_t* code, intptr_t* parameter, uint32_t* cycleWord) {
  if (agent == nullptr) return -1;
  if (agent->queueLock.Wait(agent->timeout) != 1) return -1;
  AgentMessageQueue& queue = agent->queue;
  while (!queue.IsEmpty() && queue.Front()->code == kDiscardedMessage) queue.PopFront(1);
  if (queue.IsEmpty()) {
    queue.head = 0;
    queue.tail = 0;
    agent->UnlockQueue();
    return 0;
  }
  const SLWAgentMessage taken = *queue.Front();
  queue.PopFront(1);
  // PostMessage sets the event only when the queue was empty. Three quick posts wake the loop
  // once, so each take that leaves messages behind must set the event again or they would sit
  // unhandled.
  if (!queue.IsEmpty()) agent->wakeUpEvent.Set();
  agent->UnlockQueue();
  if (code != nullptr) *code = taken.code;
  if (parameter != nullptr) *parameter = taken.parameter;
  if (cycleWord != nullptr) *cycleWord = taken.cycleWord;
  return 1;
}

int CLWAgent::FlushQueue(CLWAgent* agent, uint32_t lockTimeout, bool freeStorage) {
  if (agent == nullptr) return 0;
  // Without a queue lock (never created, or closed) nobody can post: flush unguarded.
  const bool guarded = agent->queueLock.IsValid();
  if (guarded && agent->LockQueueForFlush(lockTimeout) != 1) return -1;
  AgentMessageQueue& queue = agent->queue;
  // Answering under the lock matters to a poster whose wait has just failed: it is held up in
  // WithdrawSynchronous, then finds no entry and waits for this answer.
  for (int32_t i = 0; i < queue.Count(); ++i) AnswerDropped(*queue.At(i), 0);
  queue.head = 0;
  queue.tail = 0;
  if (freeStorage) queue.Reserve(0);
  if (guarded) agent->UnlockQueue();
  return 1;
}

int CLWAgent::RemoveNotifyMessages(CLWAgent* agent, const void* link) {
  if (agent == nullptr) return 0;
  if (agent->queueLock.Wait(agent->timeout) != 1) return -1;
  AgentMessageQueue& queue = agent->queue;
  int removed = 0;
  // Runs backwards so that a removal shifts only entries already looked at.
  for (int32_t i = queue.Count() - 1; i >= 0; --i) {
    const SLWAgentMessage* entry = queue.At(i);
    if (entry->code == AM_DATASET_CHANGED && entry->parameter == reinterpret_cast<intptr_t>(link)) {
      queue.RemoveAt(i);
      removed = 1;
    }
  }
  agent->UnlockQueue();
  return removed;
}

// Removes every message 64 together with a 63 directly behind it. For example 63, 64, 63, 5, 64
// becomes 63, 5: the leading 63 stays because it follows no 64.
int CLWAgent::PurgeMessages64(CLWAgent* agent) {
  if (agent == nullptr) return 0;
  if (agent->queueLock.Wait(agent->timeout) != 1) return -1;
  AgentMessageQueue& queue = agent->queue;
  int removed = 0;
  for (int32_t i = 0; i < queue.Count();) {
    if (queue.At(i)->code != 64) {
      ++i;
      continue;
    }
    queue.RemoveAt(i);
    removed = 1;
    // After the removal, index i holds the follower; it is null when the 64 was last.
    const SLWAgentMessage* behind = queue.At(i);
    if (behind != nullptr && behind->code == 63) queue.RemoveAt(i);
  }
  agent->UnlockQueue();
  return removed;
}

int CLWAgent::ReportToIdle(int32_t code, intptr_t parameter, bool deactivate, int32_t exit,
                           CLWAgent* agent) {
  if (agent == nullptr) return -1;
  // A report counts as the agent's own end only if its code is in range, is not 12, and the
  // parameter is the agent itself.
  const bool endReport = code >= kReportSchedulerEnded && code <= kReportChildException &&
                         code != 12 && parameter == reinterpret_cast<intptr_t>(agent);
  if (endReport) agent->exitCode = exit;
  if (deactivate && agent->LoadActivity() == kActivityActive) {
    int error = 0;
    // An end report keeps the exit code it came with; otherwise a failed deactivation leaves its
    // error there.
    if (agent->Deactivate(&error) != 1 && !endReport) agent->exitCode = error;
  }
  if (endReport && agent->bEndReported != 0) return 1;
  lw::AgentRegistryAccess* access = lw::GetAgentRegistryAccess();
  CLWAgent* idle = access != nullptr ? access->FindByName(kRootSchedulerName) : nullptr;
  if (idle == nullptr) return -1;
  if (idle == agent) {
    // The root scheduler does not report to itself: it keeps the error and ends its loop.
    agent->exitCode = exit;
    if (PostMessage(agent, AM_QUIT, 0, nullptr, agent->timeout) != 1) return -1;
    if (endReport) agent->bEndReported = 1;
    return 1;
  }
  if (endReport) return PostEndReport(idle, code, agent) == 1 ? 1 : -1;
  return PostMessage(idle, code, parameter, nullptr, agent->timeout) == 1 ? 1 : -1;
}

int CLWAgent::ReportToParent(CLWAgent* agent, int32_t code, int32_t exit, bool deactivate) {
  if (agent == nullptr) return -1;
  const bool endReport = code >= kReportProcessEnded && code <= kReportProcessException;
  // A failure report deactivates even when the caller did not ask for it. The agent's links are
  // shut here, while the deactivation itself is posted for its own loop.
  if ((deactivate || code == kReportProcessFailed) && agent->LoadActivity() == kActivityActive) {
    agent->links.DeactivateLinks(nullptr);
    // The duplicate rule keeps a queued {2, null} from being queued twice.
    PostMessage(agent, AM_DEACTIVATE, 0, nullptr, agent->timeout);
  }
  if (endReport) {
    agent->exitCode = exit;
    if (agent->bEndReported != 0) return 1;
  }
  CLWAgent* parent = agent->parent;
  if (parent == nullptr) return -1;
  if (PostMessage(parent, code, reinterpret_cast<intptr_t>(agent), nullptr, agent->timeout) != 1) {
    return -1;
  }
  // Set only after the post succeeded, so a failed end report can be tried again.
  if (endReport) agent->bEndReported = 1;
  return 1;
}

// Tells each agent linked to this one, and its parent, once that it is ending. Returns -1 when
// there is nobody to tell or the links could not be deactivated; the results of the posts
// themselves are not looked at.
int CLWAgent::AnnounceEnd(CLWAgent* agent, int32_t exit, bool deactivate) {
  if (agent == nullptr) return -1;
  agent->exitCode = exit;
  int result = 1;
  if (deactivate && agent->LoadActivity() == kActivityActive) {
    if (agent->links.DeactivateLinks(nullptr) != 1) result = -1;
    PostMessage(agent, AM_DEACTIVATE, 0, nullptr, agent->timeout);
  }
  AgentPointerList collected;
  collected.Init();
  agent->notifyLinks.CollectAgents(&collected);
  agent->links.CollectSubscriberAgents(&collected);
  if (CLWAgent* parent = agent->parent; parent != nullptr) {
    int32_t index = -1;
    if (collected.IndexOf(parent, &index) == 0) collected.PushBack(parent);
  }
  int posted = 0;
  for (int32_t i = 0; i < collected.count; ++i) {
    CLWAgent* target = collected.data[i];
    if (target == nullptr) continue;
    bool seenBefore = false;
    // The collected list can name an agent more than once: A, B, A leads to two posts.
    for (int32_t k = 0; k < i && !seenBefore; ++k) seenBefore = collected.data[k] == target;
    if (seenBefore) continue;
    ++posted;
    PostMessage(target, AM_OWNER_ENDING, agent->entityId, nullptr, agent->timeout);
  }
  if (posted == 0) return -1;
  return result;
}

int CLWAgent::WaitForMessage(bool pumping, uint32_t waitTimeout, SLWAgentMessage* message,
                             int* error) {
  for (;;) {
    const int waited =
        pumping ? wakeUpEvent.WaitPumping(waitTimeout) : wakeUpEvent.Wait(waitTimeout);
    if (waited == 0) return 0;
    if (waited == -1) return -1;
    if (waited != 1) {
      SetError(error, lw::kErrWaitFailed);
      return -2;
    }
    SLWAgentMessage taken;
    // A wake-up can find no message, for instance when the queued ones were withdrawn. The loop
    // then waits again with the full waitTimeout, so the call may last longer than that.
    const int dequeued = Dequeue(this, &taken.code, &taken.parameter, &taken.cycleWord);
    if (dequeued == 1) {
      if (message != nullptr) *message = taken;
      return 1;
    }
    if (dequeued != 0) {
      SetError(error, lw::kErrQueueLockNotObtained);
      return -3;
    }
  }
}

}  // namespace LWRunTimeEnvironement

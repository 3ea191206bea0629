/*
 * Runs the receiving end of a controller's link on two threads. The main loop reads a request from
 * the accepted socket, has ServeNciRequest answer it and sends the reply, until the link ends or
 * the stop event is signalled. Notifications to the controller go the other way: callers put them
 * in backQueue, and the back-channel thread delivers them in order, each over a TCP connection of
 * its own. The handler lock covers one delivery, while backQueueMutex guards the queue,
 * backAccepting, the notices' results and the opening and closing of backSocket. Where both are
 * held, the handler lock is taken first.
 */
#include "core/network/link/nci_receiver.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/network/link/nci_message.h"
#include "core/runtime/base/deadline.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

constexpr int32_t kTaskRunning = 3;
constexpr int32_t kCategoryStopProcess = 3;
constexpr uint32_t kExitPeerClosed = 104;

double Seconds(uint32_t ms) {
  // 1500 ms become 1.5; the infinite value must not be divided, or it would turn into a finite
  // wait of about 50 days.
  return ms == lwos::INFINITE ? kNoSocketTimeout : ms / 1000.0;
}

// Connects within ms unless the stop event comes first. The connection is made without blocking
// and looked at in short slices, because a connect that already waits cannot be cut short
// from outside.
bool ConnectUnlessStopped(int fd, const sockaddr_in& address, uint32_t ms, lwos::HANDLE stop) {
  // The flags are kept so that the socket leaves in the mode it came in, whether the connection
  // was made or not.
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (r != 0 && errno == EINTR);
  bool connected = r == 0;
  if (!connected && errno == EINPROGRESS) {
    constexpr int kSliceMs = 50;
    const SLWDeadline deadline(ms);
    for (;;) {
      // Looked at before every slice, so a stop is noticed after about 50 ms at most, however long
      // the time-out is.
      if (stop != nullptr && lwos::IsEventSignaled(stop)) break;
      const uint32_t left = deadline.Remaining();
      if (left == 0) break;
      pollfd entry{fd, POLLOUT, 0};
      // With 120 ms left the waits are 50, 50 and 20. The minimum also keeps an infinite time-out
      // from becoming a negative int.
      const int ready = ::poll(&entry, 1, static_cast<int>(std::min<uint32_t>(left, kSliceMs)));
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      // A writable socket only says that the attempt has ended; SO_ERROR tells whether it ended in
      // a connection or in a refusal.
      int error = 0;
      socklen_t length = sizeof error;
      connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
      break;
    }
  }
  ::fcntl(fd, F_SETFL, flags);
  return connected;
}

lwos::HWND HiddenWindowOf(SLWCoreRuntime* runtime, uint32_t timeout) {
  return runtime != nullptr ? SLWNetworkServices::GetWindow(&runtime->networkServices, timeout)
                            : nullptr;
}

}  // namespace

// Nothing here reports a failure: a missing event stays null and a missing scratch buffer leaves
// backBufferSize at 0, and Start refuses to run with either.
SLWOSS_NTH_TCP_NCIR::SLWOSS_NTH_TCP_NCIR()
    : backWork(lwos::CreateEvent(false, false)),
      backDone(lwos::CreateEvent(true, true)),
      backIdle(lwos::CreateEvent(true, true)) {
  backBuffer = new (std::nothrow) uint8_t[kConnScratchSize];
  backBufferSize = backBuffer != nullptr ? kConnScratchSize : 0;
}

// The back-channel thread uses the socket, the events and the scratch buffer, so it is woken and
// given up to 15000 ms to end before these are released. The stop event wakes it from its idle
// wait, the socket shutdown from a wait for the controller.
SLWOSS_NTH_TCP_NCIR::~SLWOSS_NTH_TCP_NCIR() {
  if (stopEvent != nullptr) lwos::SetEvent(stopEvent);
  if (backSocket != kNoSocket) ::shutdown(backSocket, SHUT_RDWR);
  uint32_t code = 0;
  StopHandlerThread(&backThread, 15000, &code);
  CloseSocketHandle(&backSocket);
  Shutdown();
  for (lwos::HANDLE event : {backWork, backDone, backIdle}) {
    if (event != nullptr) lwos::CloseHandle(event);
  }
  delete[] backBuffer;
}

// Takes the handler from idle to running: checks, clean-up of the previous run, then the main
// thread and the back-channel thread. The result is 1 when both run, 0 for an unusable record and
// -1 for a failure of the handler itself.
int SLWOSS_NTH_TCP_NCIR::Start(const SLWNetHandlerParam* record, int* err) {
  auto fail = [&](int e, int r) {
    if (err != nullptr) *err = e;
    return r;
  };
  if (static_cast<int32_t>(lock.state) == 0 || stopEvent == nullptr || backWork == nullptr ||
      backDone == nullptr || backIdle == nullptr || backBufferSize == 0) {
    return fail(kNetErrNotInitialised, -1);
  }
  if (record == nullptr || record->kind != 7) return fail(kNetErrBadType, 0);
  if (IsHandlerRunning(this, record->tmWaitForNTH) == 1) return fail(kNetErrRunning, -1);
  if (record->pOwner == nullptr || record->peerHost[0] == '\0') return fail(kNetErrIncomplete, 0);
  if (lock.Lock(true, record->tmWaitForNTH) != kStatusDone) return fail(kNetErrLock, -1);
  // The previous run has ended here, but its thread handle and socket may still be held; they are
  // released before the new ones take their place.
  if (thread != nullptr) {
    lwos::CloseHandle(thread);
    thread = nullptr;
  }
  CloseSocketHandle(&socket);
  socket = record->pSocket != nullptr ? *record->pSocket : kNoSocket;
  param = *record;
  // The copies are terminated by force, because the record's arrays may be filled to their last
  // byte.
  param.peerHost[sizeof param.peerHost - 1] = '\0';
  param.hostName[sizeof param.hostName - 1] = '\0';
  std::memcpy(peerName, param.peerHost, sizeof peerName);
  // Must come before the thread is created: a new main loop that found the last run's stop still
  // signalled would end at once.
  lwos::ResetEvent(stopEvent);
  exitResult = 0;
  thread = lwos::CreateThread(&RunNthHandlerThread, this, &threadId);
  if (thread == nullptr) {
    // The connection stays the caller's.
    socket = kNoSocket;
    lwos::SetEvent(stopEvent);
    lock.Unlock();
    return fail(kNetErrThread, -1);
  }
  if (backThread != nullptr) {
    lwos::CloseHandle(backThread);
    backThread = nullptr;
  }
  lwos::ResetEvent(backWork);
  lwos::SetEvent(backDone);
  lwos::SetEvent(backIdle);
  backResult = 0;
  CloseSocketHandle(&backSocket);
  {
    // Notices left from an earlier run must not reach the new controller.
    std::lock_guard<std::mutex> hold(backQueueMutex);
    backQueue.clear();
  }
  backThread = lwos::CreateThread(&RunNcirWorker, this, &backThreadId);
  if (backThread != nullptr) {
    std::lock_guard<std::mutex> hold(backQueueMutex);
    // Opened only once a thread exists to drain the queue; a notice accepted without one would
    // have nobody to complete it.
    backAccepting = true;
  }
  lock.Unlock();
  if (backThread == nullptr) {
    // The main thread already runs, so the start is undone through Stop, after the unlock because
    // Stop takes the lock itself.
    Stop(param.tmWaitForNTH, nullptr);
    return fail(kNetErrThread, -1);
  }
  return fail(kNetErrNone, 1);
}

// Ends both threads within one time-out: when the back channel takes 4000 of 15000 ms, about 11000
// are left for the base's Stop. The result is 1 only if both threads ended.
int SLWOSS_NTH_TCP_NCIR::Stop(uint32_t timeout, int* err) {
  if (static_cast<int32_t>(lock.state) == 0 || stopEvent == nullptr) {
    if (err != nullptr) *err = kNetErrNotInitialised;
    return -1;
  }
  // The steps share the time-out.
  const SLWDeadline deadline(timeout);
  RequestStop();
  // Nothing is done under the lock; taking it lets a Start or a delivery in progress finish first.
  // The stop goes on even when the lock is not obtained.
  const bool locked = lock.Lock(true, deadline.Remaining()) == kStatusDone;
  if (locked) lock.Unlock();
  // Both threads are waited for without the lock: the back channel may need it to finish.
  uint32_t code = 0;
  StopHandlerThread(&backThread, deadline.Remaining(), &code);
  const bool backEnded = code != kNetExitTerminated;
  // What the back channel did not deliver fails; its senders return.
  FailQueuedNotices(kNetErrWait);
  // An abandoned back channel may still use its socket.
  if (backEnded) CloseSocketHandle(&backSocket);
  lwos::SetEvent(backDone);
  lwos::ResetEvent(backIdle);
  int baseErr = 0;
  int stopped = SLWOSS_NTH_Base::Stop(deadline.Remaining(), &baseErr);
  // The base knows only the main thread, so its success is turned into a wait failure when the
  // back channel had to be abandoned.
  if (stopped == 1 && !backEnded) {
    stopped = -1;
    baseErr = kNetErrWait;
  }
  backMessage.Reserve(0, false);
  ReleaseControllerProcesses();
  if (err != nullptr) *err = stopped == 1 ? kNetErrNone : baseErr;
  return stopped == 1 ? 1 : stopped;
}

// Only signals and does not wait for either thread, so it can be called ahead of Stop, which calls
// it again without harm.
void SLWOSS_NTH_TCP_NCIR::RequestStop() {
  if (stopEvent != nullptr) lwos::SetEvent(stopEvent);
  // Under the queue's mutex, not the handler lock, which the back channel holds while it waits
  // for the controller: the shut-down socket ends that wait, and a socket made after this sees
  // the stop before it connects. The main loop's waits end with the stop event.
  std::lock_guard<std::mutex> hold(backQueueMutex);
  backAccepting = false;
  if (backSocket != kNoSocket) ::shutdown(backSocket, SHUT_RDWR);
}

void SLWOSS_NTH_TCP_NCIR::FailQueuedNotices(int32_t status) {
  std::lock_guard<std::mutex> hold(backQueueMutex);
  // A waiting sender shares ownership of its notice and can still read the status after the queue
  // has been cleared.
  for (const std::shared_ptr<SLWBackNotice>& notice : backQueue) {
    notice->done = true;
    notice->status = status;
  }
  backQueue.clear();
  // All senders wait on one condition variable and each looks at its own notice, so waking just
  // one could wake the wrong one.
  backQueueDone.notify_all();
}

// Undoes what the controller left behind: a stop request is posted for each running task with an
// agent, and a hidden frontend is shown again. Without a runtime there is nobody to post to, and
// the records stay as they are.
void SLWOSS_NTH_TCP_NCIR::ReleaseControllerProcesses() {
  SLWCoreRuntime* runtime = Runtime();
  if (runtime == nullptr) return;
  for (int32_t i = 0; i < tasks.count; ++i) {
    const SLWTaskEntry& entry = tasks.data[i];
    if (entry.agentNumber < 0 || entry.state != kTaskRunning) continue;
    SLWUMA_BehaviourRequest request;
    request.category = kCategoryStopProcess;
    request.code = entry.requestKind;
    request.target = entry.agentNumber;
    int e = 0;
    runtime->frontend.PostBehaviourRequest(&request, &e, false, param.tmWaitForCore);
  }
  // Emptied along with frontendHidden below, so that a repeated Stop does not post the same
  // requests again.
  tasks.count = 0;
  if (frontendHidden != 0) {
    lwos::HWND window = nullptr;
    if (runtime->frontend.GetFrontendWindow(&window, nullptr, param.tmWaitForCore) == kStatusDone &&
        window != nullptr) {
      lwos::PostMessage(window, WM_LW_SHOW_FRONTEND, 0, 1);
    }
    frontendHidden = 0;
  }
}

int SLWOSS_NTH_TCP_NCIR::Run(uint32_t* exitCode) {
  SLWArray<uint8_t> message;
  SLWArray<uint8_t> reply;
  uint8_t* buffer = new (std::nothrow) uint8_t[kConnScratchSize];
  const double io = Seconds(param.tmWaitIO);
  const double poll = Seconds(param.tmWaitCoreReply);
  const lwos::HWND window = HiddenWindowOf(Runtime(), param.tmWaitForNTH);
  // kOrderly is the controller's goodbye, kFailure a broken link or no memory, kQuiet a stop asked
  // for from this side. The kind decides below whether the window is told and which result is
  // returned.
  enum { kGoOn, kOrderly, kFailure, kQuiet } end = kGoOn;
  uint32_t code = 0;
  if (buffer == nullptr || completion.Init() != 1) {
    code = kNetExitMemory;
    end = kFailure;
  }
  while (end == kGoOn) {
    int e = 0;
    bool closed = false;
    const int read = ReceiveNciMessage(&message, poll, &socket, 1, buffer, kConnScratchSize, &e, io,
                                       stopEvent, &closed);
    // Tested before the read's result, because a stop makes the read look like a time-out; even a
    // request that arrived whole is no longer served then.
    if (lwos::IsEventSignaled(stopEvent)) {
      code = kNetExitWait;
      end = kQuiet;
      break;
    }
    if (WaitSocketException(&socket, 0) < 0) {
      code = kNetExitStopped;
      end = kFailure;
      break;
    }
    if (read != 1) {
      // A quiet controller is polled again; one that closed its side without saying goodbye
      // ends the link as a broken connection does.
      if (e == kNetErrTimeout && !closed) continue;
      // A close and a time-out both arrive as error 104, so the closed flag decides here; other
      // errors become the exit code as they are.
      code = closed ? kExitPeerClosed : static_cast<uint32_t>(e);
      end = kFailure;
      break;
    }
    SLWNciHeader header;
    // The result needs no test: a complete message holds at least its 92 header bytes.
    ReadNciHeader(message, &header);
    ServeNciRequest(this, message, &reply);
    if (reply.count > 0) SendAll(&socket, reply.data, static_cast<size_t>(reply.count), io);
    // Tested after the reply has been sent, so the controller still gets an answer to its goodbye.
    if (header.code == kNciEndOfLink) end = kOrderly;
  }
  delete[] buffer;
  if (end == kOrderly) {
    // The exit counts as orderly only if the window accepted the message that asks for this
    // handler's release; with no window or a failed post the code is kNetExitStopped.
    code = window != nullptr && lwos::PostMessage(window, WM_LW_RELEASE_HANDLER, 1,
                                                  reinterpret_cast<lwos::LPARAM>(this))
               ? kNetExitOrderly
               : kNetExitStopped;
  } else if (end == kFailure) {
    // The back channel waits on the same event, so this ends it too when the main link breaks.
    lwos::SetEvent(stopEvent);
    if (window != nullptr) {
      lwos::PostMessage(window, WM_LW_RELEASE_HANDLER, 1, reinterpret_cast<lwos::LPARAM>(this));
    }
  }
  exitResult = static_cast<int32_t>(code);
  completion.Close();
  *exitCode = code;
  return end == kOrderly ? 1 : -1;
}

uint32_t RunNcirWorker(void* receiver) {
  if (receiver == nullptr) return kNetExitIncomplete;
  uint32_t code = 0;
  // An exception that left a thread's function would end the whole process; here it becomes an
  // exit code.
  try {
    static_cast<SLWOSS_NTH_TCP_NCIR*>(receiver)->RunBackChannel(&code);
  } catch (...) {
    return kNetExitWait;
  }
  return code;
}

// Delivers the notification in backMessage over one connection and leaves the outcome in
// backResult. The caller holds the handler lock and has built the message. The answer is received
// into the same array, so the notification's bytes are gone afterwards.
void SLWOSS_NTH_TCP_NCIR::NotifyOnce() {
  if (backMessage.count < static_cast<int32_t>(kNciHeaderSize)) {
    backResult = kNetErrBadType;
    return;
  }
  // Steps of two keep the ids odd or even as the counter began: from 0 they run 2, 4, 6.
  backCounter += 2;
  StampNciHeader(&backMessage, backCounter, param.hostName);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    backResult = kNetErrSocket;
    return;
  }
  {
    // RequestStop signals the event first and then takes this mutex. Either it finds the socket
    // here and shuts it down, or this code sees the event and gives up before connecting; without
    // the mutex a stop could fall between the two.
    std::lock_guard<std::mutex> hold(backQueueMutex);
    backSocket = fd;
    if (lwos::IsEventSignaled(stopEvent)) {
      backResult = kNetErrNotInitialised;
      CloseSocketHandle(&backSocket);
      return;
    }
  }
  const SLWSocketOptions options{1, 0, 0, param.qRecvBuffer};
  sockaddr_in address{};
  if (SetSocketOptions(&backSocket, options) != 0) {
    backResult = kNetErrSocket;
  } else if (ResolveHostPort(peerName, static_cast<uint16_t>(param.backChannelPort), &address)
                     .sin_family != AF_INET ||
             !ConnectUnlessStopped(backSocket, address, param.tmWaitIO, stopEvent)) {
    backResult = kNetErrConnect;
  } else {
    const double io = Seconds(param.tmWaitIO);
    const size_t length = static_cast<size_t>(backMessage.count);
    if (SendAll(&backSocket, backMessage.data, length, io) != length) {
      backResult = kNetErrNotSent;
    } else {
      const uint32_t id = backCounter;
      for (;;) {
        int e = 0;
        if (ReceiveNciMessage(&backMessage, io, &backSocket, 0, backBuffer, backBufferSize, &e, io,
                              stopEvent) != 1) {
          backResult = e;
          break;
        }
        SLWNciHeader header;
        ReadNciHeader(backMessage, &header);
        // Messages with another id are dropped and the wait goes on, each receive with the full
        // time-out again. The matching answer's status word becomes the result, 0 meaning success.
        if (header.requestId == id) {
          backResult = header.status;
          break;
        }
      }
    }
  }
  // Closed under the mutex, so that RequestStop cannot shut down a descriptor number that has
  // already been closed and given to another socket.
  std::lock_guard<std::mutex> hold(backQueueMutex);
  CloseSocketHandle(&backSocket);
}

namespace {

// Queues the notification behind those waiting (or, with coalesce, in place of a waiting one
// with the same record, which moves to the end); *queued, when given, receives it.
int QueueBackNotice(SLWOSS_NTH_TCP_NCIR* receiver, const void* payload, uint32_t payloadSize,
                    bool coalesce, std::shared_ptr<SLWOSS_NTH_TCP_NCIR::SLWBackNotice>* queued,
                    int* err) {
  auto fail = [&](int e, int r) {
    if (err != nullptr) *err = e;
    return r;
  };
  if (receiver == nullptr || static_cast<int32_t>(receiver->lock.state) == 0 ||
      receiver->stopEvent == nullptr || receiver->backWork == nullptr) {
    return fail(kNetErrRunning, kStatusFailed);
  }
  if (payloadSize > 0 && payload == nullptr) return fail(kNetErrMemory, kStatusFailed);
  constexpr size_t kRecordHead = 16;
  std::lock_guard<std::mutex> hold(receiver->backQueueMutex);
  // Both are tested because the main loop signals the event on a broken link without clearing
  // backAccepting.
  if (!receiver->backAccepting || lwos::IsEventSignaled(receiver->stopEvent)) {
    return fail(kNetErrRunning, kStatusFailed);
  }
  auto& waiting = receiver->backQueue;
  // A payload under 16 bytes has no full record head to compare and is queued as an ordinary
  // notice; this keeps the comparison below within both payloads.
  coalesce = coalesce && payloadSize >= kRecordHead;
  if (coalesce) {
    for (auto at = waiting.begin(); at != waiting.end(); ++at) {
      // Only notices that were themselves queued with coalesce can be replaced, so one that a
      // sender waits for is never dropped. With A1 and B1 waiting, a new A2 leaves B1 and A2.
      if ((*at)->coalesce && std::memcmp((*at)->payload.data(), payload, kRecordHead) == 0) {
        waiting.erase(at);
        break;
      }
    }
  }
  // Counted after the removal, so a replacement still fits into a full queue.
  if (waiting.size() >= kBackQueueLimit) return fail(kNetErrMemory, kStatusFailed);
  try {
    auto notice = std::make_shared<SLWOSS_NTH_TCP_NCIR::SLWBackNotice>();
    const auto* bytes = static_cast<const uint8_t*>(payload);
    // The bytes are copied, so the caller may reuse its buffer as soon as this returns.
    notice->payload.assign(bytes, bytes + payloadSize);
    notice->coalesce = coalesce;
    waiting.push_back(notice);
    if (queued != nullptr) *queued = std::move(notice);
  } catch (const std::bad_alloc&) {
    return fail(kNetErrMemory, kStatusFailed);
  }
  lwos::SetEvent(receiver->backWork);
  return fail(kNetErrNone, kStatusDone);
}

}  // namespace

int SLWOSS_NTH_TCP_NCIR::RunBackChannel(uint32_t* exitCode) {
  // Set under the mutex: otherwise a sender could test done, miss this notification and then wait
  // until its time-out.
  auto complete = [this](const std::shared_ptr<SLWBackNotice>& notice, int32_t status) {
    std::lock_guard<std::mutex> hold(backQueueMutex);
    notice->done = true;
    notice->status = status;
    backQueueDone.notify_all();
  };
  // The thread's end: nothing more is taken, and what waits fails with the end's status.
  auto end = [&](int32_t status, uint32_t code) {
    {
      // The queue is closed before it is emptied. In the other order a notice could slip in
      // between and stay with no thread left to serve it.
      std::lock_guard<std::mutex> hold(backQueueMutex);
      backAccepting = false;
    }
    FailQueuedNotices(status);
    *exitCode = code;
    return -1;
  };
  for (;;) {
    const lwos::HANDLE waits[2] = {stopEvent, backWork};
    // Anything but the second handle ends the thread, a failed wait included.
    if (lwos::WaitForMultipleObjects(2, waits, false, lwos::INFINITE) != lwos::WAIT_OBJECT_0 + 1) {
      const bool held = lock.Lock(true, param.tmWaitForNTH) == kStatusDone;
      backResult = kNetErrWait;
      lwos::SetEvent(backDone);
      if (held) lock.Unlock();
      return end(kNetErrWait, kNetExitWait);
    }
    // Everything queued, in order, one connection each.
    for (;;) {
      std::shared_ptr<SLWBackNotice> notice;
      {
        // The mutex is released before the handler lock is taken. NotifyOnce takes them in the
        // opposite order, so holding both here could deadlock.
        std::lock_guard<std::mutex> hold(backQueueMutex);
        // An event does not count its signals: several notices may stand behind one wake-up, so
        // the queue is drained until it is empty.
        if (backQueue.empty()) break;
        notice = backQueue.front();
        backQueue.pop_front();
      }
      const int locked = lock.Lock(true, param.tmWaitForNTH);
      // The lock was not free in time. Only this notice fails, and the thread goes on with the
      // next. Being off the queue, the notice is out of FailQueuedNotices' reach, so every path
      // from here must complete it.
      if (locked == 0) {
        backResult = kNetErrTimeout;
        complete(notice, kNetErrTimeout);
        continue;
      }
      if (locked != kStatusDone) {
        backResult = kNetErrLock;
        lwos::SetEvent(backDone);
        complete(notice, kNetErrLock);
        return end(kNetErrLock, kNetExitLock);
      }
      // A stop may have come during the wait for the lock; no connection is begun after it.
      if (lwos::IsEventSignaled(stopEvent)) {
        backResult = kNetErrNotInitialised;
        lwos::SetEvent(backDone);
        lock.Unlock();
        complete(notice, kNetErrNotInitialised);
        return end(kNetErrNotInitialised, kNetExitStopped);
      }
      const auto size = static_cast<uint32_t>(notice->payload.size());
      // Sender and id are left blank here, as NotifyOnce stamps both just before sending.
      if (BuildNciReply(&backMessage, "", kNciEndOfLink, 0, kNciRequestStatus, size) != 1) {
        backResult = kNetErrMemory;
      } else {
        if (size > 0) std::memcpy(backMessage.data + kNciHeaderSize, notice->payload.data(), size);
        NotifyOnce();
      }
      // Read while the lock is still held, then passed on after the unlock, so senders wake
      // without the handler lock being held.
      const int32_t status = backResult;
      lwos::SetEvent(backDone);
      lock.Unlock();
      complete(notice, status);
    }
  }
}

// Returns as soon as the notice is queued; a success says nothing about its delivery.
int NciReceiverQueueBack(SLWOSS_NTH_TCP_NCIR* receiver, const void* payload, uint32_t payloadSize,
                         bool coalesce, int* err) {
  return QueueBackNotice(receiver, payload, payloadSize, coalesce, nullptr, err);
}

// Queues a notice and waits for the controller's answer, whose status goes to err. The receiver
// must outlive the call, since the mutex and the condition variable waited on are its members.
int NciReceiverSendBack(SLWOSS_NTH_TCP_NCIR* receiver, const void* payload, uint32_t payloadSize,
                        int* err) {
  auto fail = [&](int e, int r) {
    if (err != nullptr) *err = e;
    return r;
  };
  std::shared_ptr<SLWOSS_NTH_TCP_NCIR::SLWBackNotice> notice;
  // Queued without coalesce, so that no later notice can take its place while this call waits for
  // it.
  if (QueueBackNotice(receiver, payload, payloadSize, false, &notice, err) != 1) {
    return kStatusFailed;
  }
  const uint32_t waitMs = receiver->param.tmWaitIO;
  std::unique_lock<std::mutex> hold(receiver->backQueueMutex);
  auto answered = [&] { return notice->done; };
  if (waitMs == lwos::INFINITE) {
    receiver->backQueueDone.wait(hold, answered);
  } else if (!receiver->backQueueDone.wait_for(hold, std::chrono::milliseconds(waitMs), answered)) {
    return fail(kNetErrTimeout, kStatusFailed);
  }
  const int32_t status = notice->status;
  return fail(status, status == 0 ? kStatusDone : kStatusFailed);
}

}  // namespace lw

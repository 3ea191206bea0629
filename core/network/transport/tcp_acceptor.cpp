/*
 * Accepts TCP connections on one thread and serves them one after another on a second. Run waits
 * on the listening socket and puts each accepted descriptor into the queue under the lock, then
 * signals workEvent; RunWorker takes one out and Serve passes it to the owner's callback and sends
 * the reply. The stop event ends both loops, and either loop sets it when it ends through its own
 * error path. Start must have stored the parameters before the worker runs, and Stop closes what
 * is still queued.
 */
#include "core/network/transport/tcp_acceptor.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "core/runtime/base/deadline.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lw {

// Keeps a zero after the last byte that the count leaves out, so the data can be read as text.
// Gives 0 and keeps the count when the size limit or the memory does not allow the append.
int AppendToRequest(SLWNetConnContext* context, const uint8_t* bytes, size_t length) {
  if (context == nullptr || (bytes == nullptr && length > 0)) return 0;
  SLWArray<uint8_t>& request = context->request;
  // A negative count is taken as an empty array.
  const uint64_t count = request.count > 0 ? static_cast<uint32_t>(request.count) : 0;
  const uint64_t needed = count + length + 1;  // the zero after the bytes
  if (needed > 0x7FFFFFF0u) return 0;
  try {
    // Grows by half more than needed, so repeated small appends do not reserve each time: 1000
    // bytes into an empty array need 1001 and reserve 1501. The limit above keeps this sum within
    // 32 bits.
    if (needed > request.capacity &&
        request.Reserve(static_cast<uint32_t>(needed + needed / 2), true) != 1) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (length > 0) std::memcpy(request.data + count, bytes, length);
  request.data[count + length] = 0;
  request.count = static_cast<int32_t>(count + length);
  return 1;
}

// Gives the number of bytes appended, or 0 both when the wait does not report data and when the
// peer has ended its side, so a caller cannot tell these two apart by the result. -1 stands for an
// unusable context, a receive error or a failed append.
int ReceiveIntoRequest(SLWNetConnContext* context, double timeout) {
  if (context == nullptr || context->socket == nullptr || *context->socket < 0 ||
      context->buffer == nullptr || context->bufferSize <= 0) {
    return -1;
  }
  if (WaitSocketReadable(context->socket, timeout) != 1) return 0;
  ssize_t n;
  // A signal that interrupts the call is no error of the connection, so the read is repeated.
  do {
    n = ::recv(*context->socket, context->buffer, static_cast<size_t>(context->bufferSize), 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return n == 0 ? 0 : -1;
  return AppendToRequest(context, context->buffer, static_cast<size_t>(n)) == 1
             ? static_cast<int>(n)
             : -1;
}

// Keeps one large request from holding its storage for the worker's whole life, as the same array
// serves the next connection. The count is cut first, so it holds even when the smaller reserve
// throws.
void BoundRequestArray(SLWNetConnContext* context) {
  SLWArray<uint8_t>& request = context->request;
  if (request.count <= kRequestKeptBytes) return;
  request.count = kRequestKeptBytes;
  if (request.capacity > kRequestKeptRoom) {
    try {
      request.Reserve(kRequestKeptRoom, true);
    } catch (const std::bad_alloc&) {
      // The larger storage stays; the count is cut all the same.
    }
  }
}

SLWOSS_NTH_TCP_Acceptor::SLWOSS_NTH_TCP_Acceptor() : workEvent(lwos::CreateEvent(false, false)) {}

SLWOSS_NTH_TCP_Acceptor::~SLWOSS_NTH_TCP_Acceptor() {
  // The worker and the accept loop run on this object: both end before its members go.
  if (stopEvent != nullptr) lwos::SetEvent(stopEvent);
  uint32_t code = 0;
  StopHandlerThread(&worker, 15000, &code);
  Shutdown();
  // Connections nobody took up still belong to this object, so their descriptors are closed with
  // it.
  CloseQueued();
  if (workEvent != nullptr) lwos::CloseHandle(workEvent);
}

// Does not lock by itself and leaves the connection being served alone, as that one has already
// left the queue.
void SLWOSS_NTH_TCP_Acceptor::CloseQueued() {
  for (int& fd : queue) CloseSocketHandle(&fd);
  queue.clear();
}

// Gives 1 when both threads were started, 0 for a running handler or an incomplete record, and -1
// for missing events, a lock that was not obtained or a thread that could not be started.
int SLWOSS_NTH_TCP_Acceptor::Start(const SLWNetHandlerParam* record, int* err) {
  auto refuse = [&](int e, int result) {
    if (err != nullptr) *err = e;
    return result;
  };
  if (static_cast<int32_t>(lock.state) == 0 || stopEvent == nullptr || workEvent == nullptr) {
    return refuse(kNetErrNotInitialised, -1);
  }
  if (IsHandlerRunning(this, record != nullptr ? record->tmWaitForNTH : 0) == 1) {
    return refuse(kNetErrRunning, 0);
  }
  if (record == nullptr || record->kind != 4 || record->pOwner == nullptr ||
      record->pConnCallback == nullptr) {
    return refuse(kNetErrIncomplete, 0);
  }
  if (lock.Lock(true, record->tmWaitForNTH) != 1) return refuse(kNetErrLock, -1);
  // The threads read this copy, so the caller's record need not outlive the call; what its
  // pointers name must.
  param = *record;
  address = MakeBroadcastAddress(param.port);
  CloseQueued();
  if (worker != nullptr) {
    lwos::CloseHandle(worker);
    worker = nullptr;
    workerId = 0;
  }
  // A signal left from an earlier run would wake the new worker for an empty queue.
  lwos::ResetEvent(workEvent);
  int baseErr = 0;
  bool started = SLWOSS_NTH_Base::Start(&param, &baseErr) == 1;
  if (started) {
    worker = lwos::CreateThread(&RunAcceptorWorker, this, &workerId);
    started = worker != nullptr;
  }
  lock.Unlock();
  if (!started) {
    // Runs after Unlock, as Stop takes the lock itself. It also ends an accept loop that started
    // when the worker could not.
    Stop(lwos::INFINITE, nullptr);
    return refuse(kNetErrThread, -1);
  }
  return refuse(kNetErrNone, 1);
}

// The stop event is set before anything else, so both loops see it while their connections and
// queue are taken away.
int SLWOSS_NTH_TCP_Acceptor::Stop(uint32_t timeout, int* err) {
  if (static_cast<int32_t>(lock.state) == 0 || stopEvent == nullptr || workEvent == nullptr) {
    if (err != nullptr) *err = kNetErrNotInitialised;
    return -1;
  }
  lwos::SetEvent(stopEvent);
  {
    // The connection being served ends now, not after its client's time-out.
    std::lock_guard<std::mutex> hold(servingMutex);
    // Shut down but not closed: the descriptor number stays taken until Serve lets go of it, so it
    // cannot come to mean another connection meanwhile.
    if (serving != kNoSocket) ::shutdown(serving, SHUT_RDWR);
  }
  // One time span covers all waits: the two stops below get what the lock has left over.
  const SLWDeadline deadline(timeout);
  const bool locked = lock.Lock(true, timeout) == 1;
  // Without the lock the queue is emptied all the same: both threads see the stop event before
  // they touch it again.
  CloseQueued();
  if (locked) lock.Unlock();
  uint32_t code = 0;
  StopHandlerThread(&worker, deadline.Remaining(), &code);
  workerId = 0;
  int result = SLWOSS_NTH_Base::Stop(deadline.Remaining(), err);
  // A worker abandoned after the time-out may still run.
  if (result == 1 && code == kNetExitTerminated) {
    result = -1;
    if (err != nullptr) *err = kNetErrWait;
  }
  address = sockaddr_in{};
  if (result == 1 && err != nullptr) *err = kNetErrNone;
  return result;
}

// The result is -1 on every way out; the reason is in exitCode. Setting the stop event on the way
// out ends the worker as well.
int SLWOSS_NTH_TCP_Acceptor::Run(uint32_t* exitCode) {
  auto end = [&](uint32_t code) {
    lwos::SetEvent(stopEvent);
    *exitCode = code;
    return -1;
  };
  const lwos::EventWatch stopped = lwos::WatchEvent(stopEvent);
  for (;;) {
    const int ready = WaitSocketReadable(&socket, kNoSocketTimeout, stopEvent);
    if (stopped.Signaled() || ready < 0) return end(kNetExitStopped);
    if (ready == 0) continue;
    int connection = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      // A peer that gave up before it was accepted, or a connection taken by nobody: go on.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED ||
          errno == EPROTO) {
        continue;
      }
      return end(kNetExitStopped);
    }
    if (lock.Lock(true, lwos::INFINITE) != 1) {
      CloseSocketHandle(&connection);
      return end(kNetExitLock);
    }
    // Tested again under the lock: Stop sets the event and then empties the queue, so a connection
    // added after that would be left behind.
    if (stopped.Signaled()) {
      CloseSocketHandle(&connection);
      lock.Unlock();
      return end(kNetExitStopped);
    }
    queue.push_back(connection);
    lwos::SetEvent(workEvent);
    lock.Unlock();
  }
}

// Stores first and tests the stop event second, while Stop sets the event first and looks at
// serving second. Whichever comes later sees the other, so a connection cannot slip between them.
void SLWOSS_NTH_TCP_Acceptor::SetServing(int connection) {
  std::lock_guard<std::mutex> hold(servingMutex);
  serving = connection;
  // A stop that came before the connection was taken up ends it at once.
  if (connection != kNoSocket && lwos::IsEventSignaled(stopEvent)) {
    ::shutdown(connection, SHUT_RDWR);
  }
}

// The context is used again for each connection, so both counts are reset before the callback
// fills them.
void SLWOSS_NTH_TCP_Acceptor::Serve(int connection, SLWNetConnContext* context, int* current) {
  SetServing(connection);
  *current = connection;
  context->reply.count = 0;
  context->request.count = 0;
  lwos::GetLocalTime(&context->arrival);
  // Closing is the default; a callback that wants to keep the connection sets this to 0 and then
  // owns the descriptor.
  int closeFlag = 1;
  const auto callback = reinterpret_cast<SLWNetConnCallback>(param.pConnCallback);
  const int answer = callback(&closeFlag, context);
  // The reply's last element is not sent: a count of 6 sends 5 bytes, and a count of 1 sends
  // nothing. The descriptor is tested because the callback can reach it through the context and
  // may have closed it.
  if (answer != 0 && context->reply.count > 1 && *current >= 0) {
    SendAll(current, context->reply.data, static_cast<size_t>(context->reply.count - 1),
            context->ioTimeout);
  }
  // Withdrawn before the close, so that Stop cannot shut down a descriptor number that has since
  // been given out again.
  SetServing(kNoSocket);
  if (closeFlag != 0) {
    CloseSocketHandle(current);
  } else {
    *current = kNoSocket;  // the callback keeps it
  }
  BoundRequestArray(context);
}

// The context and its buffers are set up once and live as long as the loop, so a connection needs
// no setup of its own beyond the resets in Serve.
int SLWOSS_NTH_TCP_Acceptor::RunWorker(uint32_t* exitCode) {
  auto end = [&](uint32_t code) {
    lwos::SetEvent(stopEvent);
    *exitCode = code;
    return -1;
  };
  SLWNetConnContext context;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[kConnScratchSize]);
  if (scratch == nullptr || context.reply.Init() != 1 || context.scratch.Init() != 1 ||
      context.request.Init() != 1) {
    return end(kNetExitMemory);
  }
  int current = kNoSocket;
  BindConnContext(&context, param, scratch.get());
  // Points at the local variable that Serve fills, so the callback and the receive functions see
  // the connection being served.
  context.socket = &current;
  context.wait1 = param.tmWaitForCore;
  context.wait2 = param.tmWaitCoreReply;
  context.lockTimeout = param.tmWaitForNTH;
  // The socket waits take fractions where the parameter is a whole number: 2500 becomes 2.5.
  context.ioTimeout = param.tmWaitIO / 1000.0;
  context.flag1 = param.bUseWaitingCoreRequests;
  context.flag2 = param.bEraseRTDataOnChange;
  if (param.pOwner == nullptr) return end(kNetExitIncomplete);

  const lwos::HANDLE waits[2] = {stopEvent, workEvent};
  for (;;) {
    const uint32_t woken = lwos::WaitForMultipleObjects(2, waits, false, lwos::INFINITE);
    // Everything but the work event ends the worker, the stop event included.
    if (woken != lwos::WAIT_OBJECT_0 + 1) return end(kNetExitWait);
    const int locked = lock.Lock(true, param.tmWaitForNTH);
    if (locked == 0) {
      // The lock was not obtained in time, but the wait may have used up the signal; setting it
      // again keeps the queued connection from being forgotten.
      lwos::SetEvent(workEvent);
      continue;
    }
    if (locked != 1) return end(kNetExitLock);
    if (lwos::IsEventSignaled(stopEvent)) {
      lock.Unlock();
      *exitCode = kNetExitStopped;
      return -1;
    }
    int connection = kNoSocket;
    // The queue can be empty although the event was signalled, as Stop may have emptied it in
    // between.
    if (!queue.empty()) {
      connection = queue.front();
      queue.pop_front();
      // Several connections may have been queued behind one signal, so the event is set again
      // while any remain.
      if (!queue.empty()) lwos::SetEvent(workEvent);
    }
    // Released before serving, so the accept loop can go on queueing during a slow callback.
    lock.Unlock();
    if (connection != kNoSocket) Serve(connection, &context, &current);
  }
}

// Thread entry for the worker: hands its exit code back as the thread's result and keeps an
// exception from a callback from leaving the thread function.
uint32_t RunAcceptorWorker(void* acceptor) {
  if (acceptor == nullptr) return kNetExitIncomplete;
  uint32_t code = 0;
  try {
    static_cast<SLWOSS_NTH_TCP_Acceptor*>(acceptor)->RunWorker(&code);
  } catch (...) {
    return kNetExitWait;
  }
  return code;
}

}  // namespace lw

#include "core/network/link/nci_client.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/agents/agent.h"
#include "core/network/link/nci_message.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

double Seconds(uint32_t ms) {
  return ms == lwos::INFINITE ? kNoSocketTimeout : ms / 1000.0;
}

bool ThreadActive(lwos::HANDLE thread) {
  uint32_t code = 0;
  return thread != nullptr && lwos::GetExitCodeThread(thread, &code) && code == lwos::STILL_ACTIVE;
}

// How long a request made while the owner is being stopped waits for its answer.
constexpr double kStopGraceSeconds = 0.5;

// The owner agent's stop request: a link's waits end with it, so that the agent's stop is not
// held up by a remote core that does not answer.
lwos::HANDLE OwnerStopRequest(const SLWNetHandlerParam& param) {
  const auto* owner = static_cast<const LWRunTimeEnvironement::CLWAgent*>(param.pOwnerAgent);
  return owner != nullptr ? owner->StopRequestEvent() : nullptr;
}

}  // namespace

SLWOSS_NTH_TCP_NCIC::SLWOSS_NTH_TCP_NCIC()
    : workEvent(lwos::CreateEvent(false, false)),
      doneEvent(lwos::CreateEvent(true, false)),
      busyEvent(lwos::CreateEvent(true, false)) {
  param.InitTcpConnector();
  receiveBuffer = new (std::nothrow) uint8_t[kConnScratchSize];
  receiveBufferSize = receiveBuffer != nullptr ? kConnScratchSize : 0;
}

SLWOSS_NTH_TCP_NCIC::~SLWOSS_NTH_TCP_NCIC() {
  // The thread uses the events and the buffer: it ends before they go.
  Shutdown();
  for (lwos::HANDLE event : {workEvent, doneEvent, busyEvent}) {
    if (event != nullptr) lwos::CloseHandle(event);
  }
  delete[] receiveBuffer;
}

int SLWOSS_NTH_TCP_NCIC::Start(const SLWNetHandlerParam* record, int* err) {
  auto fail = [&](int e, int r) {
    if (err != nullptr) *err = e;
    return r;
  };
  if (static_cast<int32_t>(lock.state) == 0 || stopEvent == nullptr || workEvent == nullptr ||
      doneEvent == nullptr || busyEvent == nullptr || receiveBufferSize == 0) {
    return fail(kNetErrNotInitialised, -1);
  }
  if (record == nullptr || record->kind != 6) return fail(kNetErrBadType, 0);
  if (IsHandlerRunning(this, record->tmWaitForNTH) == 1) return fail(kNetErrRunning, -1);
  if (record->pOwner == nullptr || record->pOwnerAgent == nullptr || record->peerHost[0] == '\0') {
    return fail(kNetErrIncomplete, 0);
  }
  if (lock.Lock(true, record->tmWaitForNTH) != kStatusDone) return fail(kNetErrLock, -1);
  CloseSocketHandle(&socket);
  if (thread != nullptr) {
    lwos::CloseHandle(thread);
    thread = nullptr;
  }
  param = *record;
  param.peerHost[sizeof param.peerHost - 1] = '\0';
  param.hostName[sizeof param.hostName - 1] = '\0';
  std::memcpy(peerName, param.peerHost, sizeof peerName);
  for (lwos::HANDLE event : {stopEvent, workEvent, doneEvent, busyEvent}) lwos::ResetEvent(event);
  result = 0;
  thread = lwos::CreateThread(&RunNthHandlerThread, this, &threadId);
  if (thread == nullptr) {
    lwos::SetEvent(stopEvent);
    lock.Unlock();
    return fail(kNetErrThread, -1);
  }
  lock.Unlock();
  const lwos::HANDLE ownerStop = OwnerStopRequest(param);
  const lwos::HANDLE waits[2] = {doneEvent, ownerStop};
  const uint32_t waited =
      lwos::WaitForMultipleObjects(ownerStop != nullptr ? 2 : 1, waits, false, param.tmWaitIO);
  int e = kNetErrNoThread;
  if (waited == lwos::WAIT_OBJECT_0 + 1) {
    e = kNetErrWait;
  } else if (waited == lwos::WAIT_OBJECT_0) {
    if (result == 0) {
      lwos::ResetEvent(doneEvent);
      return fail(kNetErrNone, 1);
    }
    e = result;
  } else if (waited == lwos::WAIT_TIMEOUT) {
    e = kNetErrTimeout;
  }
  Stop(param.tmWaitIO, nullptr);
  return fail(e, -1);
}

int SLWOSS_NTH_TCP_NCIC::Stop(uint32_t timeout, int* err) {
  if (static_cast<int32_t>(lock.state) == 0 || stopEvent == nullptr) {
    if (err != nullptr) *err = kNetErrNotInitialised;
    return -1;
  }
  // The stop event first: an exchange in progress watches it and gives the lock back.
  lwos::SetEvent(stopEvent);
  const bool locked = lock.Lock(true, timeout) == kStatusDone;
  if (locked) lock.Unlock();
  // The thread is waited for without the lock, which it may still need to finish.
  int baseErr = 0;
  const int stopped = SLWOSS_NTH_Base::Stop(timeout, &baseErr);
  lwos::ResetEvent(doneEvent);
  lwos::ResetEvent(busyEvent);
  if (err != nullptr) *err = stopped == 1 ? kNetErrNone : baseErr;
  return stopped == 1 ? 1 : stopped;
}

uint32_t SLWOSS_NTH_TCP_NCIC::FailOnOwn(int32_t code, uint32_t* exitCode) {
  result = code;
  lwos::SetEvent(stopEvent);
  lwos::SetEvent(doneEvent);
  int e = 0;
  LWRunTimeEnvironement::CLWAgent::PostMessage(
      static_cast<LWRunTimeEnvironement::CLWAgent*>(param.pOwnerAgent), kNciLinkEndedMessage,
      reinterpret_cast<intptr_t>(this), &e, param.tmWaitForCore);
  *exitCode = static_cast<uint32_t>(code);
  return *exitCode;
}

int SLWOSS_NTH_TCP_NCIC::Run(uint32_t* exitCode) {
  if (lock.Lock(true, param.tmWaitForNTH) != kStatusDone) {
    FailOnOwn(kNetErrLock, exitCode);
    return -1;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int32_t failure = 0;
  if (fd < 0) {
    failure = kNetErrSocket;
  } else {
    socket = fd;
    const SLWSocketOptions options{1, 0, 1, param.qRecvBuffer};
    sockaddr_in address{};
    if (SetSocketOptions(&socket, options) != 0) {
      failure = kNetErrSocket;
    } else if (ResolveHostPort(param.peerHost, param.port, &address).sin_family != AF_INET ||
               lwos::IsEventSignaled(stopEvent) ||
               !ConnectWithin(socket, address, param.tmWaitIO)) {
      failure = kNetErrConnect;
    }
  }
  if (failure != 0) {
    CloseSocketHandle(&socket);
    FailOnOwn(failure, exitCode);
    lock.Unlock();
    return -1;
  }
  result = 0;
  lwos::SetEvent(doneEvent);
  lock.Unlock();
  for (;;) {
    const lwos::HANDLE waits[2] = {stopEvent, workEvent};
    const uint32_t woke = lwos::WaitForMultipleObjects(2, waits, false, lwos::INFINITE);
    if (woke == lwos::WAIT_OBJECT_0) {
      result = kNetErrWait;
      lwos::SetEvent(doneEvent);
      *exitCode = kNetExitWait;
      return -1;
    }
    if (woke != lwos::WAIT_OBJECT_0 + 1) {
      FailOnOwn(kNetErrWait, exitCode);
      return -1;
    }
    const int locked = lock.Lock(true, param.tmWaitForNTH);
    if (locked == 0) {
      result = kNetErrTimeout;
      lwos::SetEvent(doneEvent);
      continue;
    }
    if (locked != kStatusDone) {
      FailOnOwn(kNetErrLock, exitCode);
      return -1;
    }
    if (lwos::IsEventSignaled(stopEvent)) {
      result = kNetErrNotInitialised;
      lwos::SetEvent(doneEvent);
      lock.Unlock();
      *exitCode = kNetExitStopped;
      return -1;
    }
    Exchange();
    lwos::SetEvent(doneEvent);
    lock.Unlock();
  }
}

void SLWOSS_NTH_TCP_NCIC::Exchange() {
  reply.count = 0;
  if (request.count < static_cast<int32_t>(kNciHeaderSize)) {
    result = kNetErrBadType;
    return;
  }
  // A stop of the owner that comes while the answer is awaited ends the wait. A request made
  // during the stop (the goodbye of a link the stop closes) is still sent and answered, but
  // within a short grace rather than the whole I/O time-out.
  lwos::HANDLE ownerStop = OwnerStopRequest(param);
  double io = Seconds(param.tmWaitIO);
  if (ownerStop != nullptr && lwos::IsEventSignaled(ownerStop)) {
    ownerStop = nullptr;
    io = std::min(io, kStopGraceSeconds);
  }
  requestCounter += 2;
  StampNciHeader(&request, requestCounter, param.hostName);
  const size_t length = static_cast<size_t>(request.count);
  if (SendAll(&socket, request.data, length, io) != length) {
    result = kNetErrNotSent;
    return;
  }
  // Late answers to earlier requests are skipped until this one's arrives.
  for (;;) {
    int e = 0;
    bool closed = false;
    if (ReceiveNciMessage(&reply, io, &socket, 1, receiveBuffer, receiveBufferSize, &e, io,
                          stopEvent, &closed, ownerStop) != 1) {
      // The owner is being stopped: the answer is not waited for, and the stream, with an
      // answer perhaps still on its way, is not used again.
      if (ownerStop != nullptr && lwos::IsEventSignaled(ownerStop)) {
        ::shutdown(socket, SHUT_RDWR);
        reply.count = 0;
        result = kNetErrWait;
        return;
      }
      // Only a time-out before the first byte keeps the stream in step (a late answer is then
      // skipped by its id). After a refused header, a part of a message or the peer's close no
      // message boundary can be found again: the connection is shut down (the descriptor stays
      // for Stop to close), and every later exchange fails at once until the owner starts the
      // link again.
      if (e != kNetErrTimeout || closed || reply.count > 0) ::shutdown(socket, SHUT_RDWR);
      reply.count = 0;
      result = e;
      return;
    }
    SLWNciHeader header;
    ReadNciHeader(reply, &header);
    if (header.requestId == requestCounter) {
      result = header.status;
      return;
    }
  }
}

int NciClientRequest(SLWOSS_NTH_TCP_NCIC* link, SLWArray<uint8_t>* reply, int32_t code,
                     const void* payload, uint32_t payloadSize, int* err) {
  auto fail = [&](int e, int r) {
    if (err != nullptr) *err = e;
    return r;
  };
  if (reply != nullptr) reply->count = 0;
  if (code > kNciLastCode) return fail(kNetErrBadType, kStatusFailed);
  if (link == nullptr || static_cast<int32_t>(link->lock.state) == 0) {
    return fail(kNetErrRunning, kStatusFailed);
  }
  const uint32_t lockTimeout = link->param.tmWaitForNTH;
  int locked = link->lock.Lock(true, lockTimeout);
  if (locked != kStatusDone) return fail(kNetErrLock, locked);
  if (lwos::IsEventSignaled(link->stopEvent) || link->doneEvent == nullptr ||
      lwos::IsEventSignaled(link->busyEvent) || !ThreadActive(link->thread)) {
    link->lock.Unlock();
    return fail(kNetErrRunning, kStatusFailed);
  }
  if (BuildNciReply(&link->request, "", code, 0, kNciRequestStatus, payloadSize) != 1) {
    link->lock.Unlock();
    return fail(kNetErrMemory, kStatusFailed);
  }
  if (payloadSize > 0 && payload != nullptr) {
    std::memcpy(link->request.data + kNciHeaderSize, payload, payloadSize);
  }
  // The exchange runs here, under the link's exclusive lock, rather than on the link's thread
  // (which connects, and then only waits for the stop): a request then costs no hand-off between
  // threads on either side of the socket. An exchange in progress still watches the stop event.
  lwos::SetEvent(link->busyEvent);
  link->result = 0;
  link->Exchange();
  // Without a reply in time the link stays busy: a late reply could still be on its way.
  if (link->result == kNetErrTimeout) {
    link->lock.Unlock();
    return fail(kNetErrTimeout, kStatusFailed);
  }
  lwos::ResetEvent(link->busyEvent);
  if (link->result != 0) {
    const int e = link->result;
    link->lock.Unlock();
    return fail(e, kStatusFailed);
  }
  bool copied = false;
  if (link->reply.count >= static_cast<int32_t>(kNciHeaderSize)) {
    SLWNciHeader header;
    ReadNciHeader(link->reply, &header);
    if (header.code != code) {
      link->lock.Unlock();
      return fail(kNetErrReceive, kStatusFailed);
    }
    if (reply != nullptr) {
      if (reply->capacity < static_cast<uint32_t>(link->reply.count) &&
          reply->Reserve(static_cast<uint32_t>(link->reply.count), false) != 1) {
        link->lock.Unlock();
        return fail(kNetErrMemory, kStatusFailed);
      }
      std::memcpy(reply->data, link->reply.data, static_cast<size_t>(link->reply.count));
      reply->count = link->reply.count;
      copied = true;
    }
  }
  link->lock.Unlock();
  return fail(copied ? kNetErrNone : kNciErrNoReply, kStatusDone);
}

}  // namespace lw

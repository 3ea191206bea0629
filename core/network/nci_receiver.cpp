#include "core/network/nci_receiver.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <new>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/network/nci_message.h"
#include "core/runtime/error_numbers.h"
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
  return ms == lwos::INFINITE ? kNoSocketTimeout : ms / 1000.0;
}

bool ThreadActive(lwos::HANDLE thread) {
  uint32_t code = 0;
  return thread != nullptr && lwos::GetExitCodeThread(thread, &code) && code == lwos::STILL_ACTIVE;
}

lwos::HWND HiddenWindowOf(SLWCoreRuntime* runtime, uint32_t timeout) {
  return runtime != nullptr ? SLWNetworkServices::GetWindow(&runtime->networkServices, timeout)
                            : nullptr;
}

}  // namespace

SLWOSS_NTH_TCP_NCIR::SLWOSS_NTH_TCP_NCIR()
    : backWork(lwos::CreateEvent(false, false)),
      backDone(lwos::CreateEvent(true, true)),
      backIdle(lwos::CreateEvent(true, true)) {
  backBuffer = new (std::nothrow) uint8_t[kConnScratchSize];
  backBufferSize = backBuffer != nullptr ? kConnScratchSize : 0;
}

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
  if (thread != nullptr) {
    lwos::CloseHandle(thread);
    thread = nullptr;
  }
  CloseSocketHandle(&socket);
  socket = record->pSocket != nullptr ? *record->pSocket : kNoSocket;
  param = *record;
  param.peerHost[sizeof param.peerHost - 1] = '\0';
  param.hostName[sizeof param.hostName - 1] = '\0';
  std::memcpy(peerName, param.peerHost, sizeof peerName);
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
  backThread = lwos::CreateThread(&RunNcirWorker, this, &backThreadId);
  lock.Unlock();
  if (backThread == nullptr) {
    Stop(param.tmWaitForNTH, nullptr);
    return fail(kNetErrThread, -1);
  }
  return fail(kNetErrNone, 1);
}

int SLWOSS_NTH_TCP_NCIR::Stop(uint32_t timeout, int* err) {
  if (static_cast<int32_t>(lock.state) == 0 || stopEvent == nullptr) {
    if (err != nullptr) *err = kNetErrNotInitialised;
    return -1;
  }
  lwos::SetEvent(stopEvent);
  const bool locked = lock.Lock(true, timeout) == kStatusDone;
  if (backSocket != kNoSocket) ::shutdown(backSocket, SHUT_RDWR);
  if (locked) lock.Unlock();
  // Both threads are waited for without the lock: the back channel may need it to finish.
  uint32_t code = 0;
  StopHandlerThread(&backThread, timeout, &code);
  CloseSocketHandle(&backSocket);
  lwos::SetEvent(backDone);
  lwos::ResetEvent(backIdle);
  int baseErr = 0;
  const int stopped = SLWOSS_NTH_Base::Stop(timeout, &baseErr);
  backMessage.Reserve(0, false);
  ReleaseControllerProcesses();
  if (err != nullptr) *err = stopped == 1 ? kNetErrNone : baseErr;
  return stopped == 1 ? 1 : stopped;
}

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
      code = closed ? kExitPeerClosed : static_cast<uint32_t>(e);
      end = kFailure;
      break;
    }
    SLWNciHeader header;
    ReadNciHeader(message, &header);
    ServeNciRequest(this, message, &reply);
    if (reply.count > 0) SendAll(&socket, reply.data, static_cast<size_t>(reply.count), io);
    if (header.code == kNciEndOfLink) end = kOrderly;
  }
  delete[] buffer;
  if (end == kOrderly) {
    code = window != nullptr && lwos::PostMessage(window, WM_LW_RELEASE_HANDLER, 1,
                                                  reinterpret_cast<lwos::LPARAM>(this))
               ? kNetExitOrderly
               : kNetExitStopped;
  } else if (end == kFailure) {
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
  try {
    static_cast<SLWOSS_NTH_TCP_NCIR*>(receiver)->RunBackChannel(&code);
  } catch (...) {
    return kNetExitWait;
  }
  return code;
}

void SLWOSS_NTH_TCP_NCIR::NotifyOnce() {
  if (backMessage.count < static_cast<int32_t>(kNciHeaderSize)) {
    backResult = kNetErrBadType;
    return;
  }
  backCounter += 2;
  StampNciHeader(&backMessage, backCounter, param.hostName);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    backResult = kNetErrSocket;
    return;
  }
  backSocket = fd;
  const SLWSocketOptions options{1, 0, 0, param.qRecvBuffer};
  sockaddr_in address{};
  if (SetSocketOptions(&backSocket, options) != 0) {
    backResult = kNetErrSocket;
  } else if (ResolveHostPort(peerName, static_cast<uint16_t>(param.backChannelPort), &address)
                     .sin_family != AF_INET ||
             !ConnectWithin(backSocket, address, param.tmWaitIO)) {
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
        if (header.requestId == id) {
          backResult = header.status;
          break;
        }
      }
    }
  }
  CloseSocketHandle(&backSocket);
}

int SLWOSS_NTH_TCP_NCIR::RunBackChannel(uint32_t* exitCode) {
  for (;;) {
    const lwos::HANDLE waits[2] = {stopEvent, backWork};
    if (lwos::WaitForMultipleObjects(2, waits, false, lwos::INFINITE) != lwos::WAIT_OBJECT_0 + 1) {
      // The sender reads the result under the lock once told it is done.
      const bool held = lock.Lock(true, param.tmWaitForNTH) == kStatusDone;
      backResult = kNetErrWait;
      lwos::SetEvent(backDone);
      if (held) lock.Unlock();
      *exitCode = kNetExitWait;
      return -1;
    }
    const int locked = lock.Lock(true, param.tmWaitForNTH);
    if (locked == 0) {
      backResult = kNetErrTimeout;
      lwos::SetEvent(backDone);
      continue;
    }
    if (locked != kStatusDone) {
      backResult = kNetErrLock;
      lwos::SetEvent(backDone);
      *exitCode = kNetExitLock;
      return -1;
    }
    if (lwos::IsEventSignaled(stopEvent)) {
      backResult = kNetErrNotInitialised;
      lwos::SetEvent(backDone);
      lock.Unlock();
      *exitCode = kNetExitStopped;
      return -1;
    }
    NotifyOnce();
    lwos::SetEvent(backDone);
    lock.Unlock();
  }
}

int NciReceiverSendBack(SLWOSS_NTH_TCP_NCIR* receiver, const void* payload, uint32_t payloadSize,
                        int* err) {
  auto fail = [&](int e, int r) {
    if (err != nullptr) *err = e;
    return r;
  };
  if (receiver == nullptr || static_cast<int32_t>(receiver->lock.state) == 0) {
    return fail(kNetErrRunning, kStatusFailed);
  }
  const uint32_t lockTimeout = receiver->param.tmWaitForNTH;
  int locked = receiver->lock.Lock(true, lockTimeout);
  if (locked != kStatusDone) return fail(kNetErrLock, locked);
  if (lwos::IsEventSignaled(receiver->stopEvent) || !ThreadActive(receiver->backThread) ||
      !lwos::IsEventSignaled(receiver->backIdle)) {
    receiver->lock.Unlock();
    return fail(kNetErrRunning, kStatusFailed);
  }
  if (BuildNciReply(&receiver->backMessage, "", kNciEndOfLink, 0, kNciRequestStatus, payloadSize) !=
      1) {
    receiver->lock.Unlock();
    return fail(kNetErrMemory, kStatusFailed);
  }
  if (payloadSize > 0 && payload != nullptr) {
    std::memcpy(receiver->backMessage.data + kNciHeaderSize, payload, payloadSize);
  }
  lwos::ResetEvent(receiver->backIdle);
  lwos::ResetEvent(receiver->backDone);
  receiver->backResult = 0;
  lwos::SetEvent(receiver->backWork);
  receiver->lock.Unlock();
  const uint32_t waited = lwos::WaitForSingleObject(receiver->backDone, receiver->param.tmWaitIO);
  locked = receiver->lock.Lock(false, lockTimeout);
  lwos::SetEvent(receiver->backIdle);
  if (waited != lwos::WAIT_OBJECT_0) {
    if (locked == kStatusDone) receiver->lock.Unlock();
    return fail(waited == lwos::WAIT_TIMEOUT ? kNetErrTimeout : kNetErrWait, kStatusFailed);
  }
  if (locked != kStatusDone) return fail(kNetErrLock, locked);
  const int32_t status = receiver->backResult;
  receiver->lock.Unlock();
  return fail(status, status == 0 ? kStatusDone : kStatusFailed);
}

}  // namespace lw

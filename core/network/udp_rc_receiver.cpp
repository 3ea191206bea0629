#include "core/network/udp_rc_receiver.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/os/sync.h"

namespace lw {
namespace {

std::atomic<SLWNetConnCallback> gRemoteControlHandler{nullptr};

}  // namespace

SLWNetConnCallback SetRemoteControlConnHandler(SLWNetConnCallback handler) {
  return gRemoteControlHandler.exchange(handler);
}

SLWNetConnCallback RemoteControlConnHandler() {
  return gRemoteControlHandler.load();
}

bool TakeCommandDatagram(const uint8_t* bytes, size_t length, SLWNetConnContext* context) {
  if (bytes == nullptr || context == nullptr || length == 0 || length > kCommandDatagramSize ||
      bytes[length - 1] != '\n') {
    return false;
  }
  SLWArray<uint8_t>& request = context->request;
  const uint32_t needed = static_cast<uint32_t>(length) + 1;
  try {
    if (request.capacity < needed && request.Reserve(needed, false) != 1) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memcpy(request.data, bytes, length);
  request.data[length] = 0;
  request.count = static_cast<int32_t>(needed);
  return true;
}

SLWOSS_NTH_UDP_RC_Recv::SLWOSS_NTH_UDP_RC_Recv(SLWNetConnCallback handler) : handler_(handler) {}

SLWOSS_NTH_UDP_RC_Recv::~SLWOSS_NTH_UDP_RC_Recv() {
  Shutdown();
}

int SLWOSS_NTH_UDP_RC_Recv::Start(const SLWNetHandlerParam* record, int* err) {
  auto refuse = [&](int e, int result) {
    if (err != nullptr) *err = e;
    return result;
  };
  if (static_cast<int32_t>(lock.state) == 0 || stopEvent == nullptr) {
    return refuse(kNetErrNotInitialised, -1);
  }
  if (IsHandlerRunning(this, record != nullptr ? record->tmWaitForNTH : 0) == 1) {
    return refuse(kNetErrRunning, 0);
  }
  if (record == nullptr || record->kind != 2) return refuse(kNetErrIncomplete, 0);
  if (lock.Lock(true, record->tmWaitForNTH) != 1) return refuse(kNetErrLock, -1);
  param = *record;
  const int result = SLWOSS_NTH_Base::Start(&param, err);
  lock.Unlock();
  return result;
}

int SLWOSS_NTH_UDP_RC_Recv::Stop(uint32_t timeout, int* err) {
  if (static_cast<int32_t>(lock.state) == 0 || stopEvent == nullptr) {
    if (err != nullptr) *err = kNetErrNotInitialised;
    return -1;
  }
  // The loop takes no lock, so holding it here while the thread ends cannot block the thread.
  if (lock.Lock(true, timeout) != 1) {
    if (err != nullptr) *err = kNetErrLock;
    return -1;
  }
  const int result = SLWOSS_NTH_Base::Stop(timeout, err);
  lock.Unlock();
  return result;
}

int SLWOSS_NTH_UDP_RC_Recv::Run(uint32_t* exitCode) {
  auto end = [&](uint32_t code) {
    lwos::SetEvent(stopEvent);
    *exitCode = code;
    return -1;
  };
  SLWNetConnContext context;
  if (context.reply.Init() != 1 || context.scratch.Init() != 1 || context.request.Init() != 1) {
    return end(kNetExitMemory);
  }
  if (param.pOwner == nullptr) return end(kNetExitIncomplete);
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[kConnScratchSize]);
  // One byte more than the largest datagram taken, so that a longer one shows as such.
  std::unique_ptr<uint8_t[]> datagram(new (std::nothrow) uint8_t[kCommandDatagramSize + 1]);
  if (scratch == nullptr || datagram == nullptr ||
      context.request.Reserve(kCommandDatagramSize + 1, false) != 1) {
    return end(kNetExitMemory);
  }
  BindConnContext(&context, param, scratch.get());
  context.wait1 = param.tmWaitForCore;
  context.wait2 = 2000;
  context.lockTimeout = param.tmWaitForNTH;
  context.ioTimeout = param.tmWaitIO / 1000.0;
  context.flag1 = 0;
  context.flag2 = 1;
  const lwos::EventWatch stopped = lwos::WatchEvent(stopEvent);
  const SLWNetConnCallback handler = handler_ != nullptr ? handler_ : RemoteControlConnHandler();

  for (;;) {
    const int ready = WaitSocketReadable(&socket, kNoSocketTimeout, stopEvent);
    if (ready != 1) {
      if (stopped.Signaled()) return end(kNetExitStopped);
      if (ready < 0) return end(kNetExitWait);
      continue;
    }
    // Everything queued is read before the next wait; the stop event is looked at between
    // datagrams so that a flood does not keep the loop from stopping.
    while (!stopped.Signaled()) {
      const ssize_t n = ::recv(socket, datagram.get(), kCommandDatagramSize + 1, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (errno == EINTR) continue;
        return end(kNetExitReceive);
      }
      // A datagram that filled the buffer was longer than any command line taken: dropped.
      if (!TakeCommandDatagram(datagram.get(), static_cast<size_t>(n), &context)) continue;
      if (handler == nullptr) continue;
      lwos::GetLocalTime(&context.arrival);
      context.reply.count = 0;
      int scratchWord = 1;
      handler(&scratchWord, &context);
    }
    if (stopped.Signaled()) return end(kNetExitStopped);
  }
}

}  // namespace lw

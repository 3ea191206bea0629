#include "core/network/transport/udp_rc_receiver.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

std::atomic<SLWNetConnCallback> gRemoteControlHandler{nullptr};

// The interface that holds address, or else the first whose network holds it (as every
// loopback address is of the loopback network): its index and its subnet broadcast address (0
// where it has none). The loopback network carries no broadcast flag, but the system routes its
// last address as its broadcast: there it comes from the netmask.
bool FindInterfaceOf(in_addr_t address, int* index, in_addr_t* subnet) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  const auto v4 = [](const sockaddr* a) {
    return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr;
  };
  const ifaddrs* found = nullptr;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if (v4(i->ifa_addr) == address) {
      found = i;
      break;
    }
    if (found == nullptr && i->ifa_netmask != nullptr &&
        (v4(i->ifa_addr) & v4(i->ifa_netmask)) == (address & v4(i->ifa_netmask))) {
      found = i;
    }
  }
  if (found != nullptr) {
    *index = static_cast<int>(::if_nametoindex(found->ifa_name));
    *subnet = 0;
    if ((found->ifa_flags & IFF_BROADCAST) != 0 && found->ifa_broadaddr != nullptr) {
      *subnet = v4(found->ifa_broadaddr);
    } else if ((found->ifa_flags & IFF_LOOPBACK) != 0 && found->ifa_netmask != nullptr) {
      const uint32_t mask = ntohl(v4(found->ifa_netmask));
      if (~mask > 1) *subnet = htonl(ntohl(address) | ~mask);
    }
  }
  ::freeifaddrs(list);
  return found != nullptr;
}

// A datagram socket bound to a broadcast address; every receiver of the port on this machine
// shares it and gets its own copy. kNoSocket when it cannot be had.
int OpenBroadcastSocket(in_addr_t address, uint16_t port, int32_t receiveBuffer,
                        bool withPacketInfo) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
  const int on = 1;
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(port);
  bound.sin_addr.s_addr = address;
  const SLWSocketOptions options{2, 1, 0, receiveBuffer};
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      SetSocketOptions(&fd, options) != 0 ||
      (withPacketInfo && ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

// One datagram without waiting: its length, -1 with errno set when there is none or on an
// error. With an interface index, a datagram that arrived elsewhere is read and given as 0
// bytes (which nothing takes).
ssize_t ReceiveDatagram(int fd, uint8_t* buffer, size_t size, int interfaceIndex) {
  if (interfaceIndex == 0) return ::recv(fd, buffer, size, MSG_DONTWAIT);
  iovec part{buffer, size};
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(fd, &message, MSG_DONTWAIT);
  if (n < 0) return n;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      return info.ipi_ifindex == interfaceIndex ? n : 0;
    }
  }
  return 0;
}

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
  CloseBroadcastSockets();
}

void SLWOSS_NTH_UDP_RC_Recv::CloseBroadcastSockets() {
  CloseSocketHandle(&subnetSocket_);
  CloseSocketHandle(&limitedSocket_);
  interfaceIndex_ = 0;
}

void SLWOSS_NTH_UDP_RC_Recv::OnSocketBound(const SLWNetHandlerParam& record) {
  CloseBroadcastSockets();
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return;
  const in_addr_t address = bound.sin_addr.s_addr;
  // Bound to any address (or to a broadcast address) the socket takes broadcasts itself.
  int index = 0;
  in_addr_t subnet = 0;
  if (address == htonl(INADDR_ANY) || !FindInterfaceOf(address, &index, &subnet)) return;
  const uint16_t port = ntohs(bound.sin_port);
  if (subnet != 0 && subnet != address) {
    subnetSocket_ = OpenBroadcastSocket(subnet, port, record.qRecvBuffer, false);
  }
  if (index > 0) {
    limitedSocket_ = OpenBroadcastSocket(htonl(INADDR_BROADCAST), port, record.qRecvBuffer, true);
    if (limitedSocket_ != kNoSocket) interfaceIndex_ = index;
  }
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
  if (result != 1) CloseBroadcastSockets();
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
  // The thread is gone (or abandoned): nothing reads the broadcast sockets any more.
  CloseBroadcastSockets();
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

  struct Source {
    int fd;
    int interfaceIndex;  // 0: every datagram taken
  };
  Source sources[3] = {{socket, 0}};
  int fds[3] = {socket};
  uint32_t count = 1;
  for (const Source extra : {Source{subnetSocket_, 0}, Source{limitedSocket_, interfaceIndex_}}) {
    if (extra.fd == kNoSocket) continue;
    sources[count] = extra;
    fds[count++] = extra.fd;
  }
  for (;;) {
    const uint32_t woken =
        lwos::WaitForObjectsAndFds(1, &stopEvent, count, fds, lwos::INFINITE, false);
    if (stopped.Signaled()) return end(kNetExitStopped);
    if (woken == lwos::WAIT_FAILED) return end(kNetExitWait);
    // Everything queued is read before the next wait; the stop event is looked at between
    // datagrams so that a flood does not keep the loop from stopping.
    for (uint32_t i = 0; i < count; ++i) {
      while (!stopped.Signaled()) {
        const ssize_t n = ReceiveDatagram(sources[i].fd, datagram.get(), kCommandDatagramSize + 1,
                                          sources[i].interfaceIndex);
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
    }
    if (stopped.Signaled()) return end(kNetExitStopped);
  }
}

}  // namespace lw

#pragma once
// Internal to the platform layer: broadcasts of registered messages to the other processes of
// the user.
//
// A process takes part from its first top-level window on (CreateWindowEx calls
// SubscribeToProcessBroadcasts): it binds a Unix datagram socket "<pid>.broadcast" in the runtime
// folder, with SO_PASSCRED, and starts one receiver thread. That thread waits in poll() on the
// socket and a stop eventfd, and posts every datagram that a process of the same user sent to the
// process's top-level windows, as a broadcast made here would. A broadcast of a registered message
// (0xC000 to 0xFFFF; lower ids never leave the process) sends one BroadcastDatagram, without
// blocking, to every other "<pid>.broadcast" socket of the folder: a full receiver queue drops it,
// a socket of another user is refused (never sent to, never removed), and a socket whose process
// is gone is removed (nothing is bound to it any more, or it is full and its pid does not exist:
// a socket that takes datagrams stays, its pid may be of another pid namespace). At exit, and
// when the platform library is unloaded, the receiver is stopped with a bounded wait and the
// socket file removed. Delivery is best effort, like every post of the core.
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstdint>
#include <string>

#include "platform/os/types.h"

namespace lwos::detail {

// What one broadcast sends. The receiver learns the sender's uid from SCM_CREDENTIALS, not from
// the datagram.
struct BroadcastDatagram {
  uint32_t magic;
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  uint32_t senderPid;
  uint32_t reserved;
};
static_assert(sizeof(BroadcastDatagram) == 32);
inline constexpr uint32_t kBroadcastMagic = 0x4C774263;  // "LwBc"

// Binds this process's socket and starts its receiver, once; later calls return at once. A
// failure is reported once as a diagnostics note and not tried again.
void SubscribeToProcessBroadcasts();
// Stops the receiver (bounded wait) and removes the socket file. With allowAgain, the next
// top-level window subscribes again (tests switch runtime folders); otherwise the process stays
// out (exit, unload).
void UnsubscribeFromProcessBroadcasts(bool allowAgain);
bool IsSubscribedToProcessBroadcasts();

// Sends a registered message to the other subscribed processes of the user; other ids are
// ignored.
void BroadcastToOtherProcesses(uint32_t message, WPARAM wParam, LPARAM lParam);

// The socket path of a process in the runtime folder, "" when the folder cannot be used.
std::string BroadcastSocketPath(pid_t pid);

// Sends one datagram to a socket address with the given credentials (SCM_CREDENTIALS), retrying
// after EINTR; sendmsg's result. Only root may claim credentials other than its own.
ssize_t SendWithCredentials(int sender, const sockaddr_un& address, const void* data, size_t size,
                            const ucred& credentials, int flags);

// Posts to every top-level window of the process (messages.cpp).
void PostToTopLevelWindows(uint32_t message, WPARAM wParam, LPARAM lParam);

}  // namespace lwos::detail

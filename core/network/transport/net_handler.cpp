/*
 * Runs a server's TCP or UDP socket on a thread of its own and supplies the socket helpers around
 * it: bounded waits, complete sends, address resolution, reply reading and error texts. Start
 * opens, binds and, for TCP, listens before it creates the thread, which enters Run through
 * RunNthHandlerThread. Stop and Shutdown set the stop event, shut the socket down, wait for the
 * thread and only then close the socket. The waiting helpers take their time-outs in seconds and
 * refuse a null or negative socket.
 */
#include "core/network/transport/net_handler.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lw {

namespace net_detail {

// The negated comparisons send NaN to the first return, so it waits without limit. Rounding up
// keeps a tiny time-out from turning into no wait at all: 0.0004 s gives 1 ms, 1.5 s gives 1500.
// Very large finite values are held one below INFINITE so that they stay finite.
uint32_t TimeoutMs(double seconds) {
  if (!(seconds < kNoSocketTimeout)) return lwos::INFINITE;
  if (!(seconds > 0)) return 0;
  const double ms = std::ceil(seconds * 1000.0);
  return ms >= 4294967294.0 ? lwos::INFINITE - 1 : static_cast<uint32_t>(ms);
}

}  // namespace net_detail

namespace {

using net_detail::TimeoutMs;

// Upper limit for a single send, 10 MiB; SendAllWith halves it when the system is short of
// buffers.
constexpr size_t kFirstChunk = 10485760;

int PollOne(int fd, short events, double timeout) {
  pollfd p{fd, events, 0};
  const uint32_t ms = TimeoutMs(timeout);
  // poll takes a signed int and reads a negative one as no limit, so long waits are cut to
  // 0x7FFFFFFF ms, about 24.8 days.
  const int wait = ms == lwos::INFINITE ? -1 : static_cast<int>(std::min<uint32_t>(ms, 0x7FFFFFFF));
  int n;
  do {
    n = ::poll(&p, 1, wait);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  if (n == 0) return 0;
  if ((p.revents & POLLNVAL) != 0) return -1;
  // POLLERR and POLLHUP count as ready too; the recv or send that follows then reports the actual
  // error.
  return 1;
}

// Gives the system's send the SendFunction signature, so that SendAllWith can also run with
// another function in its place.
ssize_t SystemSend(int socket, const void* data, size_t length, int flags) {
  return ::send(socket, data, length, flags);
}

// One receive into the rest of the buffer: the number of bytes, 0 for the peer's close, -1 for
// an error; *waited the wait's result when it did not report readiness.
ssize_t ReceivePiece(SLWReplyBuffer* buffer, const int* socket, double timeout, int* waited) {
  *waited = WaitSocketReadable(socket, timeout);
  // This 0 looks like the peer's close, so callers check *waited before they interpret the result.
  if (*waited != 1) return 0;
  ssize_t n;
  do {
    n = ::recv(*socket, buffer->text + buffer->length, kReplyBufferSize - buffer->length, 0);
  } while (n < 0 && errno == EINTR);
  if (n > 0) buffer->length += static_cast<size_t>(n);
  // After a read that fills the buffer the terminator lands at index kReplyBufferSize, so text
  // must have one byte more than that.
  buffer->text[buffer->length] = '\0';
  return n;
}

bool SetIntOption(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

// Raises SO_RCVBUF to size (never lowers it).
bool RaiseReceiveBuffer(int fd, int32_t size) {
  if (size <= 0) return true;
  int current = 0;
  socklen_t len = sizeof current;
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &current, &len) != 0) return false;
  if (current < 0 || current >= size) return true;
  return SetIntOption(fd, SOL_SOCKET, SO_RCVBUF, size);
}

}  // namespace

// The buffer must have at least kConnScratchSize bytes, since that size is recorded without a
// check. With an empty host name the context's host fields keep their earlier values.
void BindConnContext(SLWNetConnContext* context, const SLWNetHandlerParam& param, uint8_t* buffer) {
  context->owner = param.pOwner;
  context->buffer = buffer;
  context->bufferSize = kConnScratchSize;
  if (param.hostName[0] != '\0') {
    context->hostText = param.hostName;
    context->hostLength = static_cast<int32_t>(::strnlen(param.hostName, sizeof param.hostName));
  }
}

// --- handler base ---

SLWOSS_NTH_Base::SLWOSS_NTH_Base() {
  lock.Init(nullptr);
  // The event starts out set, so IsHandlerRunning answers -2 until Start has reset it.
  stopEvent = lwos::CreateEvent(true, true);
}

// Members of a derived class are already destroyed when this runs, so a derived class whose thread
// uses its own members has to call Shutdown in its own destructor.
SLWOSS_NTH_Base::~SLWOSS_NTH_Base() {
  Shutdown();
  if (stopEvent != nullptr) lwos::CloseHandle(stopEvent);
  lock.Close();
}

void SLWOSS_NTH_Base::Shutdown() {
  // Waiting (bounded) rather than abandoning at once: a loop's waits all include the stop
  // event, so the thread ends promptly, and it must not outlive the object it runs on.
  if (stopEvent != nullptr) lwos::SetEvent(stopEvent);
  // Shutting down can wake a thread blocked on the socket while the descriptor number stays taken.
  // Closing it before the thread has ended would let the system hand the number to another socket,
  // which the thread would then use.
  if (socket != kNoSocket) ::shutdown(socket, SHUT_RDWR);
  uint32_t code = 0;
  StopHandlerThread(&thread, 15000, &code);
  CloseSocketHandle(&socket);
}

// Returns 1 when the thread ended in time, 0 when there was none and -1 when the wait ran out. The
// thread handle and the socket are gone in all three cases, so a second Stop returns 0 with
// kNetErrNoThread.
int SLWOSS_NTH_Base::Stop(uint32_t timeout, int* err) {
  if (stopEvent != nullptr) lwos::SetEvent(stopEvent);
  if (socket != kNoSocket) ::shutdown(socket, SHUT_RDWR);
  if (thread == nullptr) {
    CloseSocketHandle(&socket);
    if (err != nullptr) *err = kNetErrNoThread;
    return 0;
  }
  uint32_t code = 0;
  int result = StopHandlerThread(&thread, timeout, &code);
  threadId = 0;
  CloseSocketHandle(&socket);
  // A thread abandoned after the time-out still runs: that stop did not succeed.
  if (result == 1 && code == kNetExitTerminated) result = -1;
  if (err != nullptr) *err = result == 1 ? kNetErrNone : kNetErrWait;
  return result;
}

int SLWOSS_NTH_Base::Start(const SLWNetHandlerParam* param, int* err) {
  // Leaves the handler as after a stop, with the event set and the socket closed, so that
  // IsHandlerRunning reports -2 and Start can be tried again.
  auto fail = [&](int e, int result) {
    if (stopEvent != nullptr) lwos::SetEvent(stopEvent);
    CloseSocketHandle(&socket);
    if (err != nullptr) *err = e;
    return result;
  };
  if (param == nullptr) return fail(kNetErrIncomplete, 0);
  CloseSocketHandle(&socket);
  // A leftover handle is closed without waiting for its thread, so a running handler has to be
  // stopped before it is started again.
  if (thread != nullptr) {
    lwos::CloseHandle(thread);
    thread = nullptr;
    threadId = 0;
  }
  const bool datagram = param->socketType == 2;
  if (!datagram && param->socketType != 1) {
    if (err != nullptr) *err = kNetErrBadType;
    return 0;
  }
  socket = ::socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  if (socket < 0) {
    socket = kNoSocket;
    return fail(kNetErrSocket, -1);
  }
  if (datagram) {
    if (!SetIntOption(socket, SOL_SOCKET, SO_BROADCAST, 1) ||
        !RaiseReceiveBuffer(socket, param->qRecvBuffer)) {
      return fail(kNetErrSocket, -1);
    }
  } else {
    // Applied before listen, because on Linux accepted connections take keep-alive and the receive
    // buffer size over from the listening socket.
    const SLWSocketOptions options{1, 0, param->bKeepAlive, param->qRecvBuffer};
    // A restarted server must not wait for its old connections' TIME_WAIT.
    if (SetSocketOptions(&socket, options) != 0 ||
        !SetIntOption(socket, SOL_SOCKET, SO_REUSEADDR, 1)) {
      return fail(kNetErrSocket, -1);
    }
  }
  sockaddr_in address{};
  if (param->hostName[0] != '\0') {
    ResolveHostPort(param->hostName, param->port, &address);
    // ResolveHostPort reports a failure only through an all-zero address, so the family tells
    // whether the name was resolved.
    if (address.sin_family != AF_INET) return fail(kNetErrSocket, -1);
  } else {
    address = MakeAnyAddress(param->port);
  }
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return fail(kNetErrSocket, -1);
  }
  if (!datagram && ::listen(socket, 5) != 0) return fail(kNetErrSocket, -1);
  // Runs before the thread exists, so whatever it prepares is in place when Run begins.
  OnSocketBound(*param);
  // Must come before the thread is created; otherwise the new thread could find the stop event
  // still set and end at once.
  lwos::ResetEvent(stopEvent);
  thread = lwos::CreateThread(&RunNthHandlerThread, this, &threadId);
  if (thread == nullptr) return fail(kNetErrThread, -1);
  if (err != nullptr) *err = kNetErrNone;
  return 1;
}

// Useful when Start was given port 0 and the system picked one: the socket itself knows the
// number. Returns 0 without a socket.
uint16_t SLWOSS_NTH_Base::BoundPort() const {
  if (socket == kNoSocket) return 0;
  sockaddr_in address{};
  socklen_t len = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &len) != 0) return 0;
  return ntohs(address.sin_port);
}

// Returns 1 for a live thread, 0 when Lock returned 0, and -2 otherwise. The stop event is looked
// at before the lock, so a handler that is being stopped counts as not running even while its
// thread is still finishing.
int IsHandlerRunning(SLWOSS_NTH_Base* handler, uint32_t lockTimeout) {
  if (handler == nullptr || static_cast<int32_t>(handler->lock.state) == 0) return -2;
  if (handler->stopEvent == nullptr || lwos::IsEventSignaled(handler->stopEvent)) return -2;
  const int locked = handler->lock.Lock(false, lockTimeout);
  if (locked == 0) return 0;
  if (locked != 1) return -2;
  uint32_t code = 0;
  const bool active = handler->thread != nullptr &&
                      lwos::GetExitCodeThread(handler->thread, &code) && code == lwos::STILL_ACTIVE;
  handler->lock.Unlock();
  return active ? 1 : -2;
}

// Terminates the thread when the wait runs out. The result is still 1 if that worked, and only the
// exit code kNetExitTerminated shows it, which is why Stop looks at both. Past the null check the
// handle is closed and cleared on every path; without a thread exitCode stays untouched.
int StopHandlerThread(lwos::HANDLE* thread, uint32_t waitMs, uint32_t* exitCode) {
  if (thread == nullptr || *thread == nullptr) return 0;
  int result = 1;
  uint32_t code = 0;
  if (lwos::WaitForSingleObject(*thread, waitMs) != lwos::WAIT_OBJECT_0) {
    if (!lwos::TerminateThread(*thread, kNetExitTerminated)) result = -1;
    code = kNetExitTerminated;
  } else if (!lwos::GetExitCodeThread(*thread, &code)) {
    code = kNetExitTerminated;
  }
  if (exitCode != nullptr) *exitCode = code;
  lwos::CloseHandle(*thread);
  *thread = nullptr;
  return result;
}

// Turns an exception from Run into the exit code kNetExitWait, so that none leaves the thread
// function; a code Run had already set is dropped then.
uint32_t RunNthHandlerThread(void* handler) {
  if (handler == nullptr) return kNetExitIncomplete;
  uint32_t code = 0;
  try {
    static_cast<SLWOSS_NTH_Base*>(handler)->Run(&code);
  } catch (...) {
    return kNetExitWait;
  }
  return code;
}

// --- socket functions ---

bool ConnectWithin(int fd, const sockaddr_in& address, uint32_t ms) {
  // Linux gives a blocking connect up after the send time-out.
  timeval limit{};
  // For INFINITE the limit stays zero, which SO_SNDTIMEO reads as no time-out. Otherwise 2500 ms
  // becomes 2 s and 500000 µs.
  if (ms != lwos::INFINITE) {
    limit.tv_sec = static_cast<time_t>(ms / 1000);
    limit.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  }
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (r != 0 && errno == EINTR);
  // Takes the limit off again, so that it does not apply to later blocking sends on this socket.
  const timeval none{};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
  return r == 0;
}

// Returns 1 when the socket is readable, 0 after the time-out and -1 for a bad socket, a set stop
// event or a failed wait. Without a stop event a plain poll is enough.
int WaitSocketReadable(const int* socket, double timeout, lwos::HANDLE stop,
                       lwos::HANDLE alsoStop) {
  if (socket == nullptr || *socket < 0) return -1;
  // Moves a lone second event to the front, so that the first count entries of stops are valid
  // handles.
  if (stop == nullptr) std::swap(stop, alsoStop);
  if (stop == nullptr) return PollOne(*socket, POLLIN, timeout);
  const lwos::HANDLE stops[2] = {stop, alsoStop};
  const uint32_t count = alsoStop != nullptr ? 2 : 1;
  const uint32_t r = lwos::WaitForObjectsAndFds(count, stops, 1, socket, TimeoutMs(timeout),
                                                /*wakeOnMessages=*/false);
  // The socket's index is count + 1, that is 2 with one stop event and 3 with two. A set stop
  // event yields another value and ends in the -1 below.
  if (r == lwos::WAIT_OBJECT_0 + count + 1) return 1;
  if (r == lwos::WAIT_TIMEOUT) return 0;
  return -1;
}

int WaitSocketWritable(const int* socket, double timeout) {
  if (socket == nullptr || *socket < 0) return -1;
  return PollOne(*socket, POLLOUT, timeout);
}

int WaitSocketException(const int* socket, double timeout) {
  if (socket == nullptr || *socket < 0) return -1;
  // POLLPRI stands for the exception set of select, on TCP mainly out-of-band data.
  return PollOne(*socket, POLLPRI, timeout);
}

int CloseSocketHandle(int* socket) {
  if (socket == nullptr || *socket < 0) return -1;
  // The handle is cleared whatever close returns: on Linux the descriptor is released even when
  // close reports an error, and closing the number again could hit a socket opened since.
  const int result = ::close(*socket);
  *socket = kNoSocket;
  return result;
}

// Broadcast is accepted for type 2 only, the datagram type as in Start. Options set before a
// failing step stay set.
int SetSocketOptions(const int* socket, const SLWSocketOptions& options) {
  if (socket == nullptr || *socket < 0) return -1;
  if (options.broadcast != 0) {
    if (options.type != 2) return -1;
    if (!SetIntOption(*socket, SOL_SOCKET, SO_BROADCAST, 1)) return -1;
  }
  if (options.keepAlive == 1 && !SetIntOption(*socket, SOL_SOCKET, SO_KEEPALIVE, 1)) return -1;
  return RaiseReceiveBuffer(*socket, options.receiveBuffer) ? 0 : -1;
}

namespace net_detail {

// Returns the number of bytes handed to the system, which can be less than length, so callers
// compare the two. The time-out limits each wait for room, not the whole transfer.
size_t SendAllWith(SendFunction send, const int* socket, const void* data, size_t length,
                   double timeout) {
  if (socket == nullptr || *socket < 0 || data == nullptr) return 0;
  if (WaitSocketWritable(socket, timeout) != 1) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t sent = 0;
  size_t chunk = kFirstChunk;
  while (sent < length) {
    // Not blocking in send: a peer that stops reading ends the send after the time-out instead
    // of holding the thread for good.
    const ssize_t n =
        send(*socket, bytes + sent, std::min(length - sent, chunk), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    // Retries with smaller pieces: 10485760, 5242880 and so on down to 1. A failure at 1 halves it
    // to 0 and ends the loop. The reduced size stays for the rest of this call.
    if (errno == ENOBUFS) {
      chunk /= 2;
      if (chunk < 1) break;
      continue;
    }
    // The send buffer is full; sending goes on only if room appears within the time-out.
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitSocketWritable(socket, timeout) == 1) {
      continue;
    }
    break;
  }
  return sent;
}

}  // namespace net_detail

size_t SendAll(const int* socket, const void* data, size_t length, double timeout) {
  return net_detail::SendAllWith(&SystemSend, socket, data, length, timeout);
}

sockaddr_in MakeBroadcastAddress(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  return a;
}

sockaddr_in MakeAnyAddress(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  return a;
}

sockaddr_in ResolveHostPort(const char* host, uint16_t port, sockaddr_in* out) {
  sockaddr_in a{};
  if (host != nullptr) {
    std::string name(host);
    if (port == 0) {
      const size_t colon = name.rfind(':');
      unsigned short parsed = 0;
      if (colon != std::string::npos && std::sscanf(name.c_str() + colon, ":%hu", &parsed) == 1) {
        port = parsed;
        name.resize(colon);
      }
    }
    in_addr dotted{};
    // Dotted addresses are handled first, so they do not need the resolver, which may block on a
    // name server.
    if (::inet_pton(AF_INET, name.c_str(), &dotted) == 1) {
      a.sin_family = AF_INET;
      a.sin_addr = dotted;
      a.sin_port = htons(port);
    } else if (!name.empty()) {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      addrinfo* found = nullptr;
      if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
        // Takes the first address found. getaddrinfo was given no service, so the port is filled
        // in here.
        a = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        a.sin_port = htons(port);
      }
      if (found != nullptr) ::freeaddrinfo(found);
    }
  }
  if (out != nullptr) *out = a;
  return a;
}

// Returns 1 as soon as the received text ends in a newline, 0 on a time-out, an unusable socket or
// the peer's close, and -1 on a receive error or a full buffer without that ending. Text received
// until then stays in the buffer.
int ReadReplyLine(SLWReplyBuffer* buffer, const int* socket, double timeout) {
  if (buffer == nullptr) return -1;
  buffer->length = 0;
  buffer->text[0] = '\0';
  while (buffer->length < kReplyBufferSize) {
    int waited = 0;
    const ssize_t n = ReceivePiece(buffer, socket, timeout, &waited);
    if (waited != 1 || n == 0) return 0;
    if (n < 0) return -1;
    if (buffer->text[buffer->length - 1] == '\n') return 1;
  }
  return -1;
}

// The result is a set of bits: 1 ack, 2 final text, 4 nack, 8 time-out, close or null buffer, 16
// buffer full, 32 receive error. Full success is therefore 3, and an ack followed by a time-out is
// 9.
int ReadReplyStatus(SLWReplyBuffer* buffer, const int* socket, double timeout) {
  if (buffer == nullptr) return 8;
  buffer->length = 0;
  buffer->text[0] = '\0';
  int flags = 0;
  static constexpr char kFinal[] = "completed successfully";
  // 22 characters without the terminating zero. The length check ahead of the comparison ensures
  // that its start, 22 back from the end, lies inside the buffer.
  constexpr size_t kFinalLength = sizeof kFinal - 1;
  while (buffer->length < kReplyBufferSize) {
    const bool ackBefore = (flags & 1) != 0;
    int waited = 0;
    const ssize_t n = ReceivePiece(buffer, socket, timeout, &waited);
    if (waited != 1 || n == 0) return flags | 8;
    if (n < 0) return flags | 32;
    // Pieces accumulate in the buffer, so an ack split into "a" and "ck" is still recognised, in
    // either letter case.
    if (!ackBefore) {
      if (buffer->length > 2 && ::strncasecmp(buffer->text, "ack", 3) == 0) {
        flags |= 1;
      } else if (buffer->length > 3 && ::strncasecmp(buffer->text, "nack", 4) == 0) {
        return flags | 4;
      }
    } else if (buffer->length > kFinalLength - 1 &&
               ::strncasecmp(buffer->text + buffer->length - kFinalLength, kFinal, kFinalLength) ==
                   0) {
      return flags | 2;
    }
  }
  return flags | 16;
}

// Expects Winsock numbers, so an errno goes through SocketErrorFromErrno first; Linux's own 111
// for a refused connection would end in the default text. The results are literals that the caller
// must not free.
const char* GetSocketErrorText(int error) {
  switch (error) {
    case 10004:
      return "Operation wegen Unterbrechungsanforderung abgebrochen";
    case 10013:
      return "Zugriff verweigert";
    case 10014:
      return "Fehler in Adresse";
    case 10022:
      return "Falscher Parameter";
    case 10024:
      return "Zu viele geöffnete Dateien";
    case 10035:
      return "Adapter blockiert";
    case 10036:
      return "Adapter wartet auf andere Operation";
    case 10037:
      return "Andere Anfrage wird gerade bearbeitet";
    case 10038:
      return "Parameter ist kein Socket";
    case 10039:
      return "Zieladresse wird benötigt";
    case 10040:
      return "Nachricht zu lang";
    case 10041:
      return "Falscher Protokoll-Typ";
    case 10042:
      return "Fehlerhafte Protokoll-Option";
    case 10043:
      return "Protokoll nicht unterstützt";
    case 10044:
      return "Socket-Typ nicht unterstützt";
    case 10045:
      return "Operation nicht unterstützt";
    case 10046:
      return "Protokoll-Familie nicht unterstützt";
    case 10047:
      return "Adress-Familie nicht unterstüztz";
    case 10048:
      return "Adresse wird schon verwendet";
    case 10049:
      return "Adresse nicht verfügbar";
    case 10050:
      return "Netzwerkfehler";
    case 10051:
      return "Zielnetz nicht erreichbar";
    case 10052:
      return "Netzwerk zurückgesetzt";
    case 10053:
      return "Verbindung wurde getrennt";
    case 10054:
      return "Verbindung wurde zurückgesetzt";
    case 10055:
      return "Kein Pufferspeicher verfügbar";
    case 10056:
      return "Socket ist schon verbunden";
    case 10057:
      return "Socket ist nicht verbunden";
    case 10058:
      return "Verbindung wurde getrennt";
    case 10060:
      return "Zeitüberschreitung";
    case 10061:
      return "Verbindung Abgelehnt";
    case 10063:
      return "URI zu lang";
    case 10064:
      return "Zielcomputer nicht am Netz";
    case 10065:
      return "Zielcomputer nicht erreichbar";
    case 10067:
      return "Zu veile Prozesse";
    default:
      return "Fehler nicht bestimmbar";
  }
}

// Translates errno into the Winsock number that GetSocketErrorText knows: ECONNREFUSED becomes
// 10061, "Verbindung Abgelehnt".
int SocketErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return 0;
    case EINTR:
      return 10004;
    case EACCES:
    case EPERM:
      return 10013;
    case EFAULT:
      return 10014;
    case EINVAL:
      return 10022;
    case EMFILE:
    case ENFILE:
      return 10024;
    // EWOULDBLOCK has the same value on Linux, so it is covered here, and a case of its own would
    // not compile.
    case EAGAIN:
      return 10035;
    case EINPROGRESS:
      return 10036;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
    case EBADF:
      return 10038;
    case EDESTADDRREQ:
      return 10039;
    case EMSGSIZE:
      return 10040;
    case EPROTOTYPE:
      return 10041;
    case ENOPROTOOPT:
      return 10042;
    case EPROTONOSUPPORT:
      return 10043;
    case ESOCKTNOSUPPORT:
      return 10044;
    case EOPNOTSUPP:
      return 10045;
    case EPFNOSUPPORT:
      return 10046;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
      return 10054;
    case ENOBUFS:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case EPIPE:
    case ESHUTDOWN:
      return 10058;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case ENAMETOOLONG:
      return 10063;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    case EUSERS:
      return 10067;
    // Unlisted values become the general network error rather than 0, so a failure is not mistaken
    // for success.
    default:
      return 10050;
  }
}

}  // namespace lw

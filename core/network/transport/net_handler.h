#pragma once
// The base of the core's network transport handlers (UDP remote-control receiver, TCP acceptor
// and the core-to-core links), the record handed to connection callbacks, the handler thread
// and the free socket functions the handlers and their users share.
//
// A handler owns one socket, one thread running Run, a lock and a manual-reset stop event that
// is signalled while the handler is stopped. Every wait of a Run loop includes the stop event,
// so Stop wakes a blocked thread by signalling it (and shuts the socket down); the socket is
// closed only after the thread has ended. A socket slot holds -1 for "none" (0 is a valid
// descriptor).
//
// Handler operations return 1 done, 0 refused without change, -1 failure, and write an error
// number (below) to the err argument when one is given.
#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/rw_lock.h"
#include "core/runtime/records/net_handler_param.h"
#include "platform/os/clock.h"
#include "platform/os/types.h"

namespace lw {

// Error numbers of the handler operations.
inline constexpr int kNetErrNone = 0;
inline constexpr int kNetErrNoThread = 2;
inline constexpr int kNetErrIncomplete = 5;  // owner, callback or host missing, or another kind
inline constexpr int kNetErrNotInitialised = 7;
inline constexpr int kNetErrRunning = 9;
inline constexpr int kNetErrBadType = 13;
inline constexpr int kNetErrLock = 17;
inline constexpr int kNetErrThread = 37;
inline constexpr int kNetErrSocket = 39;
inline constexpr int kNetErrMemory = 43;
inline constexpr int kNetErrNotSent = 74;
inline constexpr int kNetErrReceive = 75;
inline constexpr int kNetErrTimeout = 104;
inline constexpr int kNetErrConnect = 105;
inline constexpr int kNetErrWait = 113;

// Exit codes of the handler threads.
inline constexpr uint32_t kNetExitOrderly = 0;
inline constexpr uint32_t kNetExitIncomplete = 5;
inline constexpr uint32_t kNetExitStopped = 7;
inline constexpr uint32_t kNetExitLock = 17;
inline constexpr uint32_t kNetExitMemory = 43;
inline constexpr uint32_t kNetExitReceive = 75;
inline constexpr uint32_t kNetExitTerminated = 76;
inline constexpr uint32_t kNetExitWait = 113;

inline constexpr int kNoSocket = -1;
// Size of the scratch buffer each handler thread lends its connections.
inline constexpr int32_t kConnScratchSize = 512000;
// Socket time-outs are seconds; this value or more means none.
inline constexpr double kNoSocketTimeout = 1.7976931348623157e308;

// The record a handler passes to a connection callback, one per accepted connection or
// received datagram.
struct SLWNetConnContext {
  void* owner = nullptr;
  SLWArray<uint8_t> reply;    // filled by the callback; its last byte is a zero that is not sent
  SLWArray<uint8_t> scratch;  // free for the callback; kept across connections of one worker
  SLWArray<uint8_t> request;  // TCP: empty at the start; UDP: the datagram and a zero
  uint8_t* buffer = nullptr;  // the handler thread's scratch buffer
  int32_t bufferSize = 0;
  const char* hostText = nullptr;  // the record's host text when not empty
  int32_t hostLength = 0;
  int* socket = nullptr;  // TCP: the accepted connection; UDP: null
  lwos::SYSTEMTIME arrival{};
  uint32_t wait1 = 0;
  uint32_t wait2 = 0;
  uint32_t lockTimeout = 0;
  double ioTimeout = 0;  // seconds
  int32_t flag1 = 0;
  int32_t flag2 = 0;
};

// What every handler thread's connection context takes from its record: the owner, the
// thread's scratch buffer of kConnScratchSize bytes and the record's host text when not empty.
void BindConnContext(SLWNetConnContext* context, const SLWNetHandlerParam& param, uint8_t* buffer);

// The callback sets *closeFlag: 1 the worker closes the socket after the reply, 0 the callback
// has taken the socket over. A non-zero result asks the worker to send the reply array.
using SLWNetConnCallback = int (*)(int* closeFlag, SLWNetConnContext* context);

class SLWOSS_NTH_Base {
 public:
  SLWOSS_NTH_Base();
  virtual ~SLWOSS_NTH_Base();
  SLWOSS_NTH_Base(const SLWOSS_NTH_Base&) = delete;
  SLWOSS_NTH_Base& operator=(const SLWOSS_NTH_Base&) = delete;

  // Signals the stop event, shuts the socket down, stops the thread (StopHandlerThread) and
  // closes the socket. Its result, or 0 with err 2 when there was no thread; -1 with err 113 when
  // the thread did not end within the time-out (abandoned, it may still run).
  virtual int Stop(uint32_t timeout, int* err);
  // Opens the server socket for the record (datagram: SO_BROADCAST, the receive buffer raised
  // when asked, bound; stream: the record's options, bound, listening with backlog 5) and starts
  // the thread. 0 with err 13 for another socket type; -1 with err 39 (socket) or 37 (thread),
  // the stop event then signalled and the socket closed.
  virtual int Start(const SLWNetHandlerParam* param, int* err);
  // The handler's loop, run on its thread; the exit code goes to *exitCode.
  virtual int Run(uint32_t* exitCode) = 0;

  // The port the socket is bound to (useful after binding port 0), 0 without a socket.
  uint16_t BoundPort() const;

  lwos::HANDLE thread = nullptr;
  uint32_t threadId = 0;
  int socket = kNoSocket;
  SLWRWLock lock;
  lwos::HANDLE stopEvent = nullptr;  // manual reset, signalled while stopped
  char peerName[72] = {};

 protected:
  // Stops the thread the way Stop does, for the destructors of the subclasses that must end it
  // before their own members go.
  void Shutdown();
  // Called by Start once the socket is bound (and listening), before the thread starts: what a
  // subclass's loop needs besides the socket is opened here. Nothing by default.
  virtual void OnSocketBound(const SLWNetHandlerParam& param) { (void)param; }
};

// -2 when the lock is not initialised or the stop event is missing or signalled; 0 when the
// shared lock is not had in time; 1 while the thread is active, else -2.
int IsHandlerRunning(SLWOSS_NTH_Base* handler, uint32_t lockTimeout);

// Waits up to waitMs for the thread; one still active is abandoned with exit code 76 (result
// 1, -1 when that fails). Reports the exit code, closes the handle and clears the slot. 0 for an
// empty slot.
int StopHandlerThread(lwos::HANDLE* thread, uint32_t waitMs, uint32_t* exitCode);

// The thread procedure of every handler: 5 without a handler, else Run's exit code (113 when an
// exception escapes it).
uint32_t RunNthHandlerThread(void* handler);

// --- socket functions (time-outs in seconds, kNoSocketTimeout or more for none) ---

// 1 ready, 0 time-out, -1 error, an empty slot or (with a stop event) the stop event signalled.
int WaitSocketReadable(const int* socket, double timeout, lwos::HANDLE stop = nullptr,
                       lwos::HANDLE alsoStop = nullptr);
int WaitSocketWritable(const int* socket, double timeout);
// Exceptional conditions: out-of-band data, an error or a hang-up.
int WaitSocketException(const int* socket, double timeout);

// -1 for an empty slot; else close's result, the slot then -1.
int CloseSocketHandle(int* socket);

struct SLWSocketOptions {
  int32_t type = 1;  // 1 stream, 2 datagram
  int32_t broadcast = 0;
  int32_t keepAlive = 0;
  int32_t receiveBuffer = 0;  // raised to this size when non-zero, never lowered
};
// 0, or -1 when an option fails, broadcast is asked for a stream socket or the slot is empty.
int SetSocketOptions(const int* socket, const SLWSocketOptions& options);

// Sends in chunks of at most 10485760 bytes, halving the chunk after each "no buffer space"
// failure. Waits for writability up to the time-out whenever the socket cannot take more. The
// number of bytes sent (compare with length).
size_t SendAll(const int* socket, const void* data, size_t length, double timeout);

// Connects a stream socket, giving up after ms milliseconds (INFINITE: none); a shutdown of the
// socket from another thread ends the attempt. true when connected.
bool ConnectWithin(int socket, const sockaddr_in& address, uint32_t ms);

sockaddr_in MakeBroadcastAddress(uint16_t port);
sockaddr_in MakeAnyAddress(uint16_t port);
// IPv4 only. With port 0 a trailing ":number" of the text is the port. Everything 0 in *out
// when the host cannot be resolved. Returns *out.
sockaddr_in ResolveHostPort(const char* host, uint16_t port, sockaddr_in* out);

inline constexpr size_t kReplyBufferSize = 10240;
// A buffer of kReplyBufferSize bytes and a terminator.
struct SLWReplyBuffer {
  char text[kReplyBufferSize + 1];
  size_t length;
};
// 1 when a received piece ends in '\n'; 0 for a failed wait, a time-out or the peer's close; -1
// for a receive error or a full buffer without a newline.
int ReadReplyLine(SLWReplyBuffer* buffer, const int* socket, double timeout);
// Flags: 1 "ack" seen, 2 "completed successfully" after it, 4 "nack", 8 wait failed, time-out or
// closed, 16 buffer full, 32 receive error.
int ReadReplyStatus(SLWReplyBuffer* buffer, const int* socket, double timeout);

// The text of a Winsock error number ("Fehler nicht bestimmbar" for any other).
const char* GetSocketErrorText(int error);
// The Winsock number of an errno value (0 for 0, 10050 for one without a counterpart).
int SocketErrorFromErrno(int error);

namespace net_detail {
// The send step of SendAll, replaceable by tests: as ::send.
using SendFunction = ssize_t (*)(int socket, const void* data, size_t length, int flags);
size_t SendAllWith(SendFunction send, const int* socket, const void* data, size_t length,
                   double timeout);
// Milliseconds of a socket time-out (INFINITE for none, negative as 0).
uint32_t TimeoutMs(double seconds);
}  // namespace net_detail

}  // namespace lw

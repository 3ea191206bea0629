#pragma once
// The core's listening TCP server: an accept loop (the handler's Run) that only accepts and
// queues connections, and one connection worker that takes them one at a time, in the order
// they were accepted, and runs the connection callback of the record on each.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/network/transport/net_handler.h"

namespace lw {

// A worker's request array is cut back to this after a connection that grew it beyond, and its
// room to kRequestKeptRoom, so that one large upload does not keep its memory.
inline constexpr int32_t kRequestKeptBytes = 5120000;
inline constexpr uint32_t kRequestKeptRoom = 5120005;

// The request intake of a connection callback: one wait (up to timeout seconds) and one receive
// from the context's socket through its scratch buffer, appended to the request array, which
// then ends in a zero that its count leaves out (the room holds it). The number of bytes
// appended; 0 when the peer closed or the wait ended without data; -1 for a receive error, an
// empty socket slot or a request array that cannot grow.
int ReceiveIntoRequest(SLWNetConnContext* context, double timeout);
// Appends bytes to the request array as ReceiveIntoRequest does: 1, or 0 when it cannot grow.
int AppendToRequest(SLWNetConnContext* context, const uint8_t* bytes, size_t length);
// The cut after a connection (kRequestKeptBytes, kRequestKeptRoom).
void BoundRequestArray(SLWNetConnContext* context);

class SLWOSS_NTH_TCP_Acceptor : public SLWOSS_NTH_Base {
 public:
  SLWOSS_NTH_TCP_Acceptor();
  ~SLWOSS_NTH_TCP_Acceptor() override;

  // -1 with err 7 when not initialised; 0 with err 9 while running; 0 with err 5 without a
  // kind-4 record with owner and callback; -1 with err 17 when the lock is not had in time;
  // -1 with err 37 when the socket or a thread cannot be had (then stopped again); else 1.
  int Start(const SLWNetHandlerParam* param, int* err) override;
  // Closes the queued connections without serving them, stops the worker and the accept loop.
  // 1 with err 0 when the base Stop succeeded, else its result.
  int Stop(uint32_t timeout, int* err) override;
  // The accept loop: exit code 7 when stopped or accepting fails, 17 for the lock.
  int Run(uint32_t* exitCode) override;
  // The worker loop: 5 without an owner, 7 or 113 when stopped, 17 for the lock.
  int RunWorker(uint32_t* exitCode);

  SLWNetHandlerParam param = SLWNetHandlerParam::TcpAcceptorDefaults();
  sockaddr_in address{};
  lwos::HANDLE worker = nullptr;
  uint32_t workerId = 0;
  std::deque<int> queue;
  lwos::HANDLE workEvent = nullptr;  // auto reset: the queue may hold a connection

 private:
  void CloseQueued();
  // One connection: the callback, the reply, the close or hand-over, the request array's cut.
  void Serve(int connection, SLWNetConnContext* context, int* current);
  // The connection the worker serves, so that a stop can shut it down: a client that never
  // finishes its request then does not hold the worker for the whole I/O time-out. Set and
  // cleared (before the connection is closed) under servingMutex.
  std::mutex servingMutex;
  int serving = kNoSocket;
  void SetServing(int connection);
};

// The worker's thread procedure: 5 without an acceptor, else the worker loop's exit code (113
// when an exception escapes it).
uint32_t RunAcceptorWorker(void* acceptor);

}  // namespace lw

#pragma once
// One TCP link from this core (the controller) to the NCI port of a remote core. Its thread
// connects and then waits for the stop; a requester sends its request on its own thread under
// the link's exclusive lock and reads replies until the one with the request's id arrives.
// Requests go strictly one at a time per link.
#include <cstdint>

#include "core/network/transport/net_handler.h"
#include "core/runtime/base/array.h"

namespace lw {

// Agent message that tells a link's owner agent that the link's thread ended on a failure of
// its own (parameter: the link).
inline constexpr int32_t kNciLinkEndedMessage = 88;
// The exchange completed without a reply to copy.
inline constexpr int kNciErrNoReply = 81;

class SLWOSS_NTH_TCP_NCIC : public SLWOSS_NTH_Base {
 public:
  SLWOSS_NTH_TCP_NCIC();
  ~SLWOSS_NTH_TCP_NCIC() override;

  // Connects to the record's peer host (kind 6; owner, owner agent and peer host set) and
  // returns once the attempt is over: 1 connected; 0 with err 13 (another kind) or 5 (record
  // incomplete); -1 with err 7 (not initialised), 9 (running), 17 (lock), 37 (thread), or the
  // thread's connect error (39, 105), 104 (no answer in time), 2 (failed wait) or 113 (the owner
  // agent is being stopped), the link then stopped.
  int Start(const SLWNetHandlerParam* param, int* err) override;
  // Stops the thread (no end message). 1 with err 0 when the base Stop succeeded.
  int Stop(uint32_t timeout, int* err) override;
  int Run(uint32_t* exitCode) override;

  SLWNetHandlerParam param = SLWNetHandlerParam::TcpConnectorDefaults();
  SLWArray<uint8_t> request;         // the message being sent
  SLWArray<uint8_t> reply;           // the last message received
  int32_t result = 0;                // of the last exchange: 0 or an error number
  lwos::HANDLE workEvent = nullptr;  // auto reset: a request is waiting
  lwos::HANDLE doneEvent = nullptr;  // manual: the connection attempt or exchange has finished
  lwos::HANDLE busyEvent = nullptr;  // manual: a requester has an exchange in progress
  uint8_t* receiveBuffer = nullptr;
  int32_t receiveBufferSize = 0;
  // Kept for the owner.
  int32_t ownerLink = 0;
  void* ownerFeatureDataSet = nullptr;
  uint32_t requestCounter = 0;

 private:
  // Ends the thread on a failure of its own: the result word, the stop and done events, the end
  // message to the owner agent; the exit code.
  uint32_t FailOnOwn(int32_t code, uint32_t* exitCode);
  // Sends the request and receives its reply (late replies to earlier requests skipped) into
  // reply and result; the caller holds the lock exclusively.
  void Exchange();
  friend int NciClientRequest(SLWOSS_NTH_TCP_NCIC* link, SLWArray<uint8_t>* reply, int32_t code,
                              const void* payload, uint32_t payloadSize, int* err);
};

// One exchange on a started link: the request (92-byte header with the code, then the payload)
// and its reply. 1 with err 0 (the reply copied into the caller's array) or 81 (nothing to copy);
// -2 with err 13 (code above 25), 9 (not initialised, stopped, busy), 43 (no memory), 104 (no
// reply in time: the link then stays busy and refuses requests until it is started again), 113
// (failed wait, or the owner agent's stop came while the reply was awaited: the connection is
// then shut down; a request made during that stop waits half a second at most), 75 (a reply of
// another code), or the exchange's error or the remote core's status; the lock result with err 17.
int NciClientRequest(SLWOSS_NTH_TCP_NCIC* link, SLWArray<uint8_t>* reply, int32_t code,
                     const void* payload, uint32_t payloadSize, int* err);

}  // namespace lw

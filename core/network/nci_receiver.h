#pragma once
// The receiver that serves one controller (a master core) on this core. The connection intake
// hands it the connection of an accepted hello; its main thread reads the controller's requests
// one at a time and answers each until the end-of-link message, and its back channel delivers
// this core's notifications to the controller over short connections to the controller's NII
// port. When it ends it asks the network services' hidden window to stop and destroy it; a
// receiver is never stopped by its own thread.
#include <cstdint>

#include "core/agents/agent_status.h"
#include "core/network/net_handler.h"
#include "core/runtime/array.h"
#include "core/runtime/display_content_info.h"
#include "core/runtime/events.h"

namespace lw {

struct SLWCoreRuntime;

// A display content information entry as the display outputs fill them.
inline constexpr uint32_t kContentEntrySize = 512;
using ContentEntryArray = SLWDisplayContentEntryArray;

class SLWOSS_NTH_TCP_NCIR : public SLWOSS_NTH_Base {
 public:
  SLWOSS_NTH_TCP_NCIR();
  ~SLWOSS_NTH_TCP_NCIR() override;

  // Takes over the connection the record points to (kind 7; owner and peer host set) and starts
  // the main thread and the back channel. 1; 0 with err 13 (another kind) or 5 (incomplete);
  // -1 with err 7 (not initialised), 9 (running), 17 (lock) or 37 (a thread did not start: the
  // connection is then given back, untouched).
  int Start(const SLWNetHandlerParam* param, int* err) override;
  // Stops both threads, closes the controller's connection, then stops the processes the
  // controller started and shows a front end it hid. 1 with err 0 when the base Stop succeeded.
  int Stop(uint32_t timeout, int* err) override;
  int Run(uint32_t* exitCode) override;
  // The back channel's loop.
  int RunBackChannel(uint32_t* exitCode);

  SLWNetHandlerParam param = SLWNetHandlerParam::NciReceiverDefaults();
  int32_t exitResult = 0;
  lwos::HANDLE backThread = nullptr;
  uint32_t backThreadId = 0;
  int backSocket = kNoSocket;
  int32_t backResult = 0;
  SLWArray<uint8_t> backMessage;
  lwos::HANDLE backWork = nullptr;  // auto reset: a notification is waiting
  lwos::HANDLE backDone = nullptr;  // manual, signalled: the last notification has finished
  lwos::HANDLE backIdle = nullptr;  // manual, signalled: no notification in progress
  uint8_t* backBuffer = nullptr;
  int32_t backBufferSize = 0;
  uint32_t backCounter = 0;
  // The agents started on this controller's requests.
  SLWTaskArray tasks;
  int32_t frontendHidden = 0;
  // The network services' controller list.
  SLWOSS_NTH_TCP_NCIR* next = nullptr;
  SLWOSS_NTH_TCP_NCIR* previous = nullptr;
  // The completion of the requests that wait for an agent (code 21 and others).
  SLWCompletion completion;
  SLWArray<uint8_t> completionPayload;
  // The display content information a display output fills for the controller.
  ContentEntryArray contentEntries;

  SLWCoreRuntime* Runtime() const { return static_cast<SLWCoreRuntime*>(param.pOwner); }

 private:
  void ReleaseControllerProcesses();
  void NotifyOnce();
};

// The back channel's thread procedure: 5 without a receiver, 113 when an exception escapes.
uint32_t RunNcirWorker(void* receiver);

// Delivers one notification (code 2 with the payload) to the controller through the back
// channel and returns its status: 1 when the controller answered 0; -2 with err = the
// controller's status, 104 (no answer in time), 113 (failed wait), 9 (stopped, back channel not
// running or busy), 43 (no memory); the lock result with err 17.
int NciReceiverSendBack(SLWOSS_NTH_TCP_NCIR* receiver, const void* payload, uint32_t payloadSize,
                        int* err);

// The receiver's answer to one request (the code's handler): builds the reply in reply, with the
// request's id and code and the receiver's name as sender. Defined with the handlers.
void ServeNciRequest(SLWOSS_NTH_TCP_NCIR* receiver, const SLWArray<uint8_t>& request,
                     SLWArray<uint8_t>* reply);

}  // namespace lw

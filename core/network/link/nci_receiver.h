#pragma once
// The receiver that serves one controller (a master core) on this core. The connection intake
// hands it the connection of an accepted hello; its main thread reads the controller's requests
// one at a time and answers each until the end-of-link message, and its back channel delivers
// this core's notifications to the controller over short connections to the controller's NII
// port. When it ends it asks the network services' hidden window to stop and destroy it; a
// receiver is never stopped by its own thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "core/agents/agent_status.h"
#include "core/network/transport/net_handler.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/events.h"
#include "core/runtime/display/display_content_info.h"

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
  // Stops both threads within the time-out, closes the controller's connection, then stops the
  // processes the controller started and shows a front end it hid. 1 with err 0 when both
  // threads ended; -1 with err 113 when one had to be abandoned (the receiver must then not be
  // destroyed: the thread may still use it).
  int Stop(uint32_t timeout, int* err) override;
  int Run(uint32_t* exitCode) override;
  // The back channel's loop: it delivers the queued notifications one after the other.
  int RunBackChannel(uint32_t* exitCode);
  // Signals the stop and shuts both connections down without waiting, so that a stop of many
  // receivers can end all their threads at once before it waits for each.
  void RequestStop();

  // A notification waiting for the back channel, and what its sender waits for when it waits.
  struct SLWBackNotice {
    std::vector<uint8_t> payload;
    bool coalesce = false;  // a later notice with the same record replaces it while it waits
    bool done = false;
    int32_t status = 0;
  };
  // The notifications in the order they were queued; guarded by backQueueMutex, never held
  // across I/O.
  std::mutex backQueueMutex;
  std::condition_variable backQueueDone;
  std::deque<std::shared_ptr<SLWBackNotice>> backQueue;
  // True while the back channel runs and takes notifications (guarded by backQueueMutex).
  bool backAccepting = false;
  // Ends every queued notification with that status (its waiting sender returns).
  void FailQueuedNotices(int32_t status);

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

// Queues one notification (code 2 with the payload) for the controller behind those queued
// before it and returns at once; the back channel delivers them in that order, each within the
// record's I/O time-out. A sender never waits for a slow controller here, so a caller may hold
// the network services' lock. With coalesce, a notification still waiting whose first 16 bytes
// (the message record's zero word, message, wParam and lParam) are the same is replaced in its
// place instead (the controller rereads what it names when the notice comes). 1 queued; -2 with
// err 9 (stopped or back channel not running), 43 (no memory, or kBackQueueLimit notices
// waiting: the controller has not kept up for that long).
inline constexpr size_t kBackQueueLimit = 4096;
int NciReceiverQueueBack(SLWOSS_NTH_TCP_NCIR* receiver, const void* payload, uint32_t payloadSize,
                         bool coalesce, int* err);

// Delivers one notification as NciReceiverQueueBack queues it and waits for it, at most the
// record's I/O time-out from now, returning its status: 1 when the controller answered 0; -2
// with err = the controller's status, 104 (no answer in time: the notification stays queued),
// 113 (failed wait, or the receiver stopped), 9 (stopped, back channel not running), 43 (no
// memory).
int NciReceiverSendBack(SLWOSS_NTH_TCP_NCIR* receiver, const void* payload, uint32_t payloadSize,
                        int* err);

// The receiver's answer to one request (the code's handler): builds the reply in reply, with the
// request's id and code and the receiver's name as sender. Defined with the handlers.
void ServeNciRequest(SLWOSS_NTH_TCP_NCIR* receiver, const SLWArray<uint8_t>& request,
                     SLWArray<uint8_t>* reply);

}  // namespace lw

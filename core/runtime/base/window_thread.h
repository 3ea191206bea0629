#pragma once
// Windows of the core that live on a thread of their own, so that their messages are served
// whatever the starting thread does (the network services' hidden window is one).
//
// The stop rule of every core thread is defined here: ask the thread to end (its stop event),
// wait for it with the caller's time-out, and terminate it with exit code 76 when it still runs.
// Terminating abandons the thread on Linux, so the thread never reads the record after its
// start: it runs on its own copy of the request and its own references to the stop and ready
// events, which stay valid after the record has been stopped and cleared.
#include <cstdint>

#include "platform/os/types.h"

namespace lw {

struct SLWFrontendObject;

// Exit codes of a window thread.
inline constexpr uint32_t kWindowThreadStopped = 0;           // ended through the stop event
inline constexpr uint32_t kWindowThreadIncompleteRecord = 5;  // a field it needs is missing
inline constexpr uint32_t kWindowThreadWaitFailed = 7;        // the message wait failed
inline constexpr uint32_t kWindowThreadCreateFailed = 37;     // the window was not created
inline constexpr uint32_t kWindowThreadTerminated = 76;       // terminated after its time-out

// One window on its own thread. The fields through classRegistered form the request the caller
// fills; StartWindowThread copies them into the live record.
struct SLWWindowThread {
  SLWFrontendObject* owner;  // whose window-class registry is used
  uint32_t timeout;          // ms to wait for the window at start; 0xFFFFFFFF when cleared
  int32_t windowClassIndex;  // 0..7
  uint32_t exStyle;
  uint32_t style;
  int32_t x;  // window rectangle in screen coordinates
  int32_t y;
  int32_t width;
  int32_t height;
  void* creationParameter;        // handed to the window at creation (its procedure's owner)
  lwos::HANDLE stopEvent;         // manual reset; supplied by the caller or created by start
  lwos::HINSTANCE instance;       // the caller's module, or the process module
  SLWWindowThread* self;          // the live record's own address
  int32_t classRegistered;        // 1 after a successful class registration
  lwos::HANDLE createdStopEvent;  // the stop event when start created it (closed by stop)
  lwos::HANDLE readyEvent;        // manual reset; signalled by the thread once the window exists
  lwos::HANDLE thread;
  uint32_t threadId;

  // Clears every field; the time-out becomes 0xFFFFFFFF (a record that runs nothing).
  void Reset();
};

// Registers the window's class, starts the thread, and waits (the record's time-out) until the
// window exists. Writes the stop event (when created here) and the module handle back into the
// request. 1 when the window exists; 0 for a request without owner or creation parameter or with
// a class index outside 0..7 (error 5, nothing started); -1 on any later failure, with error 6
// (no module handle), 37 (an event or the thread could not be created) or the registration's
// error; the record is then stopped and cleared. A thread that ends before its window appears
// fails the start at once instead of after the time-out.
int StartWindowThread(int* err, SLWWindowThread* live, SLWWindowThread* request);

// The thread procedure: creates the window from the record, signals the ready event and pumps
// the thread's messages until the stop event is signalled. Returns the exit code.
uint32_t RunWindowThread(SLWWindowThread* record);

// Stops the record's thread by the stop rule, closes the events start created, releases the
// class reference through the owner with the same time-out, and clears the record.
void StopWindowThread(SLWWindowThread* record, uint32_t timeout);
// The same with an infinite time-out.
void StopWindowThread(SLWWindowThread* record);

}  // namespace lw

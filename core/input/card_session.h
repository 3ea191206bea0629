#pragma once
// The camera agent's capture-card session record (the rest of the camera agent's records are
// core/runtime/capture_records.h).
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/runtime/events.h"

namespace lw {

struct SLWCardNotification {
  uint8_t bytes[16];
};

// The camera agent's state for a capture card. The session event is an auto-reset event used
// as the session's lock; the notification storage belongs to the capture-card code that opens
// the session.
struct SLWCardSession {
  SLWEvent lock;
  int32_t iState = 0;  // 1 or 2 while the card is open, 2 running
  int32_t iSignal = 0;
  int32_t iInput = 0;
  SLWImageDesc imageDesc{};
  SLWCardNotification* notifications = nullptr;
  int32_t iHead = 0;
  int32_t qCount = 0;
  int32_t qCapacity = 0;
  // Re-applies the card's format for a new input (set by the capture-card code); may be null.
  int (*applyFormat)(SLWCardSession* session, int32_t input) = nullptr;

  // 0 unless the card is open; else the input signal value, read under the session lock.
  int32_t GetSignal(uint32_t waitMs);
  // Copies the oldest notification to out and removes it: 1; 0 when the queue is empty or out
  // is missing.
  int PopNotification(SLWCardNotification* out, uint32_t waitMs);
  // Stores the new input; when it differs from the current one and the card's image descriptor
  // is valid, the card's format is applied for it first.
  void SetInput(int32_t input, uint32_t waitMs);
  bool IsRunning() const { return iState == 2; }
};

}  // namespace lw

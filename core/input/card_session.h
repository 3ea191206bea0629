#pragma once
// The camera agent's capture-card set (the rest of the camera agent's records are
// core/runtime/records/capture_records.h).
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/runtime/base/events.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
}  // namespace LWRunTimeEnvironement

namespace lw {

struct SLWCardNotification {
  uint8_t bytes[16];
};

struct SLWVRGBInput;

// The camera agent's capture-card set: the card's state as the camera agent reads it (lock,
// state, signal, input, format, the event queue) and the inputs opened together. The lock is an
// auto-reset event guarding the shared fields against the driver's threads; the notification
// storage belongs to the capture-card code that opens the set.
struct SLWVRGBCapture {
  SLWEvent lock;
  int32_t iState = 0;  // 0 closed, 1 open and stopped, 2 capturing
  int32_t iSignal = 0;
  int32_t iInput = 0;
  SLWImageDesc imageDesc{};  // the key input's frame format
  SLWCardNotification* notifications = nullptr;
  int32_t iHead = 0;
  int32_t qCount = 0;
  int32_t qCapacity = 0;
  // Re-applies the card's format for a new input (set by the capture-card code); may be null.
  int (*applyFormat)(SLWVRGBCapture* session, int32_t input) = nullptr;
  // The open inputs; the first is the key input.
  SLWVRGBInput* firstInput = nullptr;
  int32_t notifyMode = 0;
  int32_t capabilities = 0;  // 0x18000 while open
  int32_t multiInput = 0;    // non-zero: one input per reserved device
  int32_t pixelFormat = 0;
  int32_t frameInterval = 1000;  // ms
  int32_t rgbToRgba = 0;
  int32_t convertPacked = 0;
  uint32_t lockTimeout = 0xFFFFFFFFu;
  uint32_t cardTimeout = 0xFFFFFFFFu;
  LWRunTimeEnvironement::CLWAgent* owner = nullptr;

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
// The name the camera agent knows the set by.
using SLWCardSession = SLWVRGBCapture;

}  // namespace lw

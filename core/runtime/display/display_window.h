#pragma once
// The window record of the agents that own display windows (output, image and camera windows),
// with the output window's creation, mouse hover and leave tracking, the decoding of mouse and
// keyboard messages into input events and the per-window input queue that holds the mouse
// capture while a button is down. Everything here runs on the thread that owns the window.
#include <cstdint>

#include "core/runtime/base/queue.h"
#include "platform/os/types.h"

namespace lw {

// Action bits of an input event.
inline constexpr int32_t kInputLeftDown = 1;
inline constexpr int32_t kInputRightDown = 2;
inline constexpr int32_t kInputMiddleDown = 4;
inline constexpr int32_t kInputWheelForward = 8;
inline constexpr int32_t kInputLeftUp = 16;
inline constexpr int32_t kInputRightUp = 32;
inline constexpr int32_t kInputMiddleUp = 64;
inline constexpr int32_t kInputWheelBackward = 128;
inline constexpr int32_t kInputMouseMove = 2048;
// Presses, releases and moves: the actions that carry a position worth merging.
inline constexpr int32_t kInputPointerActions = 0x877;
// Modifier and focus bits.
inline constexpr int32_t kInputShift = 0x100;
inline constexpr int32_t kInputCtrl = 0x200;
inline constexpr int32_t kInputAlt = 0x400;
inline constexpr int32_t kInputFocusGained = 4096;
inline constexpr int32_t kInputFocusLost = 8192;

// Enable bits of DecodeInputMessage.
inline constexpr uint32_t kDecodeButtons = 1;
inline constexpr uint32_t kDecodeMoves = 2;
inline constexpr uint32_t kDecodeKeys = 4;

// Mouse-tracking kinds.
inline constexpr int32_t kTrackHover = 1;
inline constexpr int32_t kTrackLeave = 2;

struct SLWInputEvent {
  int32_t position;  // x in the low 16 bits, y in the high 16 bits (signed)
  int32_t action;
  int32_t modifiers;
  int32_t focus;
  int32_t keyCode;
  int32_t repeatCount;
};
static_assert(sizeof(SLWInputEvent) == 24);

struct SLWInputQueue {
  int32_t qCapture = 0;
  int32_t fHeld = 0;  // 1 left, 2 right, 4 middle
  SLWInputEvent last{};
  int32_t ptLast = 0;
  SLWQueue<SLWInputEvent> events;

  SLWInputQueue() { events.Reserve(10); }

  // Releases a capture still held, frees the event storage and clears every field.
  void Reset();
};

struct SLWDisplayWindow {
  int32_t bOwned = 0;
  lwos::HWND hWnd = nullptr;
  uintptr_t hOwner = 0;
  int32_t rcWindow[4] = {0, 0, 0, 0};  // x, y, width, height
  int32_t xClient = 0;
  int32_t yClient = 0;
  int32_t wClient = 0;
  int32_t hClient = 0;
  float fAspect = 1.0f;
  SLWInputQueue input;
  int32_t fTrackAllowed = 0;
  int32_t fTrackActive = 0;
  lwos::POINT ptCursor{0, 0};
  lwos::POINT ptHover{0, 0};
  int32_t bFlag = 1;
  int32_t iWord1 = 0;
  int32_t iWord2 = 0;
  // Overlay text is drawn by the output with its own fonts; no platform font object exists, so
  // this stays null.
  void* hFont = nullptr;

  SLWDisplayWindow() = default;
  SLWDisplayWindow(const SLWDisplayWindow&) = delete;
  SLWDisplayWindow& operator=(const SLWDisplayWindow&) = delete;
  ~SLWDisplayWindow() { Close(); }

  // A window made elsewhere; 0 for a null handle, no window or an owner value of 0.
  int Attach(lwos::HWND window, uintptr_t owner);
  void SetClientRect(const lwos::RECT& rect);
  int SetClientSize(int32_t x, int32_t y, int32_t width, int32_t height);
  // Clears the input state (releasing a capture), destroys an owned window and restores every
  // default. Messages already queued for the thread are left to its loop: nothing queues
  // callbacks to threads here, so there is no alertable wait to drain.
  void Close();

  // Reads the client area (with fAspect) and rcWindow from the platform.
  void ReadGeometry();
};

// Removes, translates and dispatches every message waiting for the calling thread; 1 when at
// least one was handled, else 0.
int PumpWindowMessages();

// The full-screen output window; the creation block is words: 0 create flags, 1 second flag word,
// 2 unused, 3..6 x, y, width, height. 0 without instance or class name, -1 when the platform
// refuses the window, 1 on success.
int CreateOutputWindow(lwos::HINSTANCE instance, void* param, SLWDisplayWindow* window,
                       const char* className, const int32_t* block);
// CreateOutputWindow with the class of the Direct-output display kind (LWDXDISP).
int CreateDxOutputWindow(lwos::HINSTANCE instance, SLWDisplayWindow* window, const int32_t* block,
                         void* param);

// Record of three rectangles A, B, C.
struct SLWClientRectSet {
  lwos::RECT a;
  lwos::RECT b;
  lwos::RECT c;
};
int OffsetClientRect(const SLWClientRectSet* rects, int32_t* x, int32_t* y, int32_t* width,
                     int32_t* height);

int StartMouseTracking(SLWDisplayWindow* window, int32_t kinds);
int StopMouseTracking(SLWDisplayWindow* window, int32_t kinds);

// 1 for an input event (filled), 0 for any other message.
int DecodeInputMessage(uint32_t message, SLWInputEvent* event, uint32_t enable, lwos::WPARAM wParam,
                       lwos::LPARAM lParam);
// 1 queued or merged, 0 dropped (or nothing to queue), -1 when the queue cannot grow.
int QueueInputEvent(const SLWInputEvent* event, SLWInputQueue* queue, lwos::HWND window,
                    int bringToFront);

}  // namespace lw

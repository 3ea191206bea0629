#pragma once
// Capture-card input: the inputs of a card opened together for a camera agent, their formats and
// size fitting, starting and stopping, and what the agent publishes of them. This platform has
// no capture-card driver (platform/capture/card_driver.h): opening a card fails with error 39
// and leaves nothing open, so the frame callbacks never run; the records, the format maps, the
// size fitting and the statistics are kept so that stored devices and sets keep their meaning.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/input/card_params.h"
#include "core/input/card_session.h"
#include "core/runtime/capture/camera_device_desc.h"
#include "core/runtime/capture/img_media_ctrl.h"
#include "core/runtime/frame/frame_pacer.h"
#include "core/runtime/records/capture_records.h"
#include "platform/capture/dsh_filters.h"

namespace lw {

inline constexpr uint32_t kCardNoTarget = 0x01160000;
inline constexpr uint32_t kCardNoInputs = 0x01160002;
inline constexpr int32_t kCardCapabilities = 0x18000;
inline constexpr int64_t kCardDefaultFrameTime = 166667;  // 60 frames per second

// One input of a card.
struct SLWVRGBInput {
  SLWEvent lock;
  SLWVRGBCapture* set = nullptr;
  int32_t inputNumber = -1;
  int32_t state = 4;  // 4 closing, 5 open and stopped, 0 capturing
  lwos::capture::CardHandle handle = 0;
  SLWFramePacer pacer;
  int32_t toCache = 0;
  SLWCaptureFormatParam cacheFrame{};
  LWRunTimeEnvironement::CLWDataSet* target = nullptr;
  int32_t delivered = 0;
  int64_t frameCount = 0;
  int64_t notifyPeriod = 60;
  int32_t frameInterval = 1000;
  uint32_t lastTick = 0;
  int64_t lastDuration = 0;
  SLWVRGBReadParams minParams, maxParams, defaultParams;
  int32_t defaultsPending = 1;
  int32_t buffered = 0;
  int32_t firstFrame = 1;
  int32_t isKey = 1;
  int32_t notifyMode = 0;
  int32_t rgbPixelFormat = 3;
  int32_t convertPacked = 0, rgbToRgba = 0;
  int32_t exactSize = 0;
  int32_t preferredWidth = 0, preferredHeight = 0;
  SLWImageDesc format{};
  uint32_t lockTimeout = 0xFFFFFFFFu, cardTimeout = 0xFFFFFFFFu;
  SLWVRGBInput* next = nullptr;
  SLWVRGBInput* previous = nullptr;
};

// The driver's pixel format number as the system's (-1 unknown); 24-bit RGB gives BGRA 32-bit
// with rgbToRgba.
int32_t CardToSystemFormat(int32_t cardFormat, int32_t rgbToRgba);
// The system pixel format as the driver's number; 3 when there is none.
int32_t SystemToCardFormat(int32_t systemFormat);
// Fits a capture size to a preferred size: both given: exactly them with exact, else each an
// upper bound; one given: that side (exactly, or when smaller) and the other by the aspect ratio.
void FitToPreferredSize(int32_t* width, int32_t* height, int32_t preferredWidth,
                        int32_t preferredHeight, int32_t exact);
// The capture size and frame time (100 ns) of an input; without a handle 640 x 480 BGR at 60
// frames per second.
void CaptureSizeOf(const SLWVRGBInput* input, int32_t* format, int32_t* width, int32_t* height,
                   int64_t* frameTime);

// 1; 0 with error 9 (already open) or 13 (no device named or reserved); -1 with 39 (no driver,
// or the key input does not open), 37 (no inputs), 13 (input number beyond them), 43, 48.
int OpenCard(SLWVRGBCapture* set, const SLWCaptureDeviceArray* reserved,
             const SLWCameraDeviceDesc* desc, LWRunTimeEnvironement::CLWAgent* agent,
             const SLWFrameClockParam* frameClock, int32_t convertPacked, int32_t rgbToRgba,
             uint32_t lockTimeout, uint32_t cardTimeout, int* err);
// Stops, closes and deletes every input and resets the set. 1.
int CloseCard(SLWVRGBCapture* set, uint32_t timeout);
// 1 capturing; 0 when the set is not open and stopped or has no owner; -1 when an input does not
// start.
int StartCard(int32_t notifyMode, SLWVRGBCapture* set, LWRunTimeEnvironement::CLWDataSet* target);
// Only while capturing: state 1. 1, else 0.
int StopCard(SLWVRGBCapture* set);
// 1; 0 when the set is not open; -1 when a pacer does not start.
int RestartPacing(SLWVRGBCapture* set, const SLWFrameClockParam* frameClock, uint32_t timeout);
// The set's format as a 24-bit video header when it has none of its own. 1, 0 when not open.
int GetVideoHeader(uint32_t timeout, lwos::capture::VideoInfoHeader* header, SLWVRGBCapture* set);
void SetConversion(uint32_t timeout, SLWVRGBCapture* set, int32_t target);
// State word (1 open, 4 capturing), capabilities, frames and completed captures. 0 when closed.
int FillCardStats(uint32_t timeout, SLWVRGBCapture* set, SLWImgMediaCtrl* mediaCtrl);
// The media-control record of the set: header, one entry per input, the statistics.
int FillCardMediaCtrl(SLWImgMediaCtrl* mediaCtrl, SLWVRGBCapture* set, uint32_t timeout);
// Applies a parameter set to the input of its number. 1, -1 on a driver refusal, 0 when the set
// is not open, the number is negative or no input has it.
int ApplyParamsToInput(const SLWVRGBSettings* params, SLWVRGBCapture* set);
// The input's media-control entry under the input's lock: signal, ranges, defaults
// (read on the first signal), current values, the input number after each block. 0; -1 for no
// input or entry, or when the input's lock is not had in time.
int FillInputEntry(uint32_t timeout, SLWVRGBInput* input, SLWCaptureInputEntry* entry);
// The input's media-control entry (signal, ranges, defaults, current values). 1 when found.
int FillInputEntryFor(SLWVRGBCapture* set, int32_t inputNumber, SLWCaptureInputEntry* entry,
                      uint32_t timeout);
// After a command applied a parameter set: the current values of the input of that number read
// again into the current block of the media-control entry whose current block names the input.
// 1; 0 when the input or the entry is missing, its lock is not had in time or the read fails.
int ReadBackCurrent(SLWVRGBCapture* set, SLWImgMediaCtrl* mediaCtrl, int32_t inputNumber,
                    uint32_t timeout);

}  // namespace lw

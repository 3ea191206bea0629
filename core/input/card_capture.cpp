/*
 * Manages a set of capture card inputs and reports its format, statistics and control values. The
 * set moves through iState: 0 is closed, 1 open and 2 running. StartCard goes from 1 to 2,
 * StopCard back to 1, and CloseCard frees the inputs and returns to 0. OpenCard checks its
 * arguments and the driver, but no input can be opened on this platform, so each of its paths ends
 * in a failure with the set closed. Format and statistics are handled under the set's lock, while
 * an input's control values are read under that input's own lock.
 */
#include "core/input/card_capture.h"

#include <cmath>
#include <cstring>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

using lwos::capture::CurrentCardDriver;
using lwos::capture::kCardNoHandle;

constexpr int kErrAlreadyOpen = 9;
constexpr int kErrBadDevice = 13;
constexpr int kErrNoInputs = 37;
constexpr int kErrNoDriver = 39;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// Ratios at or below this count as unknown, which also keeps the division by the ratio away from
// 0.
constexpr double kRatioEpsilon = 1e-7;

// The set's lock for one scope (taken with the set's lock time-out).
class SetLock {
 public:
  SetLock(SLWVRGBCapture* set, uint32_t timeout) : set_(set) {
    // A lock state of 0 means that Init has not run yet (OpenCard does that), so there is nothing
    // to wait for. taken_ records a successful wait, so the destructor releases only what this
    // guard took.
    taken_ = set_->lock.state.load() != 0 && set_->lock.Wait(timeout) == 1;
  }
  ~SetLock() {
    if (taken_) set_->lock.Set();
  }
  SetLock(const SetLock&) = delete;
  SetLock& operator=(const SetLock&) = delete;

 private:
  SLWVRGBCapture* set_;
  bool taken_ = false;
};

// Forgets the input list without freeing it, so the inputs must be deleted first, as CloseCard
// does. The lock, both time-outs and the conversion settings keep their values.
void ResetSet(SLWVRGBCapture* set) {
  set->iState = 0;
  set->firstInput = nullptr;
  set->capabilities = 0;
  set->multiInput = 0;
  set->pixelFormat = 0;
  set->frameInterval = 1000;
  set->notifyMode = 0;
  set->owner = nullptr;
  SLWImageDesc::Set(&set->imageDesc, nullptr, kDefaultWidth, kDefaultHeight, LW_PF_BGR24, 1, 0, 0,
                    0);
}

// An input the platform could open: it has none, so every call on one is refused.
uint32_t OpenInput(SLWVRGBInput* input, const SLWCaptureDevice& device, int32_t isKey) {
  // A handle of 0 marks an input that is not open; StartCard refuses such an input and StopCard
  // passes over it.
  input->inputNumber = -1;
  input->handle = 0;
  input->isKey = isKey;
  input->preferredWidth = 0;
  input->preferredHeight = 0;
  (void)device;
  return kCardNoHandle;
}

}  // namespace

// Card formats 3 and 5 share one result, which rgbToRgba widens to four channels. Numbers without
// a match, 7 for example, give -1, which the caller has to check.
int32_t CardToSystemFormat(int32_t cardFormat, int32_t rgbToRgba) {
  switch (cardFormat) {
    case 1:
      return LW_PF_RGB555;
    case 2:
      return LW_PF_RGB565;
    case 3:
    case 5:
      return rgbToRgba != 0 ? LW_PF_BGRA32 : LW_PF_BGR24;
    case 4:
      return LW_PF_GREY8;
    case 6:
      return LW_PF_YUY2;
    case 8:
      return LW_PF_UYVY;
    default:
      return -1;
  }
}

// Not an exact inverse of CardToSystemFormat: card format 5 comes back as 3, and so does a system
// format that is not listed. The caller therefore cannot tell a fallback from a match.
int32_t SystemToCardFormat(int32_t systemFormat) {
  switch (systemFormat) {
    case LW_PF_BGR24:
    case LW_PF_BGRA32:
      return 3;
    case LW_PF_GREY8:
      return 4;
    case LW_PF_RGB555:
      return 1;
    case LW_PF_RGB565:
      return 2;
    case LW_PF_UYVY:
      return 8;
    case LW_PF_YUY2:
      return 6;
    default:
      return 3;
  }
}

void FitToPreferredSize(int32_t* width, int32_t* height, int32_t preferredWidth,
                        int32_t preferredHeight, int32_t exact) {
  // With both preferences given, each side is handled alone and the ratio is not kept. Without
  // exact a side can only shrink: 1920 x 1080 with a preference of 1280 x 1200 becomes 1280 x
  // 1080.
  if (preferredWidth > 0 && preferredHeight > 0) {
    if (exact != 0 || preferredWidth < *width) *width = preferredWidth;
    if (exact != 0 || preferredHeight < *height) *height = preferredHeight;
    return;
  }
  // The ratio is taken before either side changes. For 1920 x 1080 it is 0.5625, so a preferred
  // width of 1280 gives a height of 720. A width of 0 makes the ratio 0, and the other side then
  // stays as it was.
  const double ratio = *width > 0 ? static_cast<double>(*height) / *width : 0.0;
  if (preferredWidth > 0 && ((exact != 0 && preferredWidth != *width) || preferredWidth < *width)) {
    *width = preferredWidth;
    // The cast drops the fraction: 640 x 480 fitted to a width of 333 gives 249.75, stored as 249.
    if (ratio > kRatioEpsilon) *height = static_cast<int32_t>(preferredWidth * ratio);
  } else if (preferredHeight > 0 &&
             ((exact != 0 && preferredHeight != *height) || preferredHeight < *height)) {
    *height = preferredHeight;
    if (ratio > kRatioEpsilon) *width = static_cast<int32_t>(preferredHeight / ratio);
  }
}

// All four results are written without a check, so each pointer must be valid.
void CaptureSizeOf(const SLWVRGBInput* input, int32_t* format, int32_t* width, int32_t* height,
                   int64_t* frameTime) {
  // Without a driver no input has a handle: the defaults of an unknown signal.
  (void)input;
  *format = LW_PF_BGR24;
  *width = kDefaultWidth;
  *height = kDefaultHeight;
  *frameTime = kCardDefaultFrameTime;
}

int OpenCard(SLWVRGBCapture* set, const SLWCaptureDeviceArray* reserved,
             const SLWCameraDeviceDesc* desc, LWRunTimeEnvironement::CLWAgent* agent,
             const SLWFrameClockParam*, int32_t convertPacked, int32_t rgbToRgba,
             uint32_t lockTimeout, uint32_t cardTimeout, int* err) {
  if (set == nullptr) return Fail(err, kErrBadDevice, 0);
  // A set that is already open is refused before anything in it changes; it has to be closed
  // first.
  if (set->iState != 0) return Fail(err, kErrAlreadyOpen, 0);
  // A device counts as named when it has an index of 0 or more, or a path that is not empty.
  const bool named = desc != nullptr && (desc->index >= 0 || desc->path[0] != 0);
  if (!named || reserved == nullptr || reserved->count < 1) return Fail(err, kErrBadDevice, 0);
  // The lock is created on the first open and kept from then on, since CloseCard does not remove
  // it. Later opens find a state other than 0 and skip this step.
  if (set->lock.state.load() == 0 && set->lock.Init(false) != 1) {
    return Fail(err, kErrNoDriver, -1);
  }
  const SLWCaptureDevice& first = reserved->data[0];
  // Only the low four bits are kept, so a value of 0x13 gives 3.
  set->multiInput = static_cast<int32_t>(first.fCapture & 0xF);
  set->pixelFormat = first.info.tPrefCaptFormat;
  if (set->pixelFormat == 0 && rgbToRgba != 0) set->pixelFormat = 1;
  set->frameInterval = 1000;
  set->lockTimeout = lockTimeout;
  set->cardTimeout = cardTimeout;
  set->convertPacked = convertPacked;
  set->rgbToRgba = rgbToRgba;
  set->owner = agent;
  const lwos::capture::CardDriver& driver = CurrentCardDriver();
  // From here on the set holds new settings, so every failure goes through CloseCard first to put
  // the defaults back.
  if (driver.load() != lwos::capture::kCardOk) {
    CloseCard(set, lockTimeout);
    return Fail(err, kErrNoDriver, -1);
  }
  uint32_t count = 0;
  if (driver.inputCount(&count) != lwos::capture::kCardOk || count == 0) {
    CloseCard(set, lockTimeout);
    return Fail(err, kErrNoInputs, -1);
  }
  // A negative index names no particular input and passes. With 2 inputs, 0 and 1 are accepted and
  // 2 is refused. The sign is tested first because the cast would turn a negative index into a
  // large number.
  if (first.iInputIndex >= 0 && static_cast<uint32_t>(first.iInputIndex) >= count) {
    CloseCard(set, lockTimeout);
    return Fail(err, kErrBadDevice, -1);
  }
  // This input lives on the stack and must not be linked into the set, because CloseCard deletes
  // everything on that list.
  SLWVRGBInput key;
  if (OpenInput(&key, first, 1) != 0) {
    CloseCard(set, lockTimeout);
    return Fail(err, kErrNoDriver, -1);
  }
  // An input that opened would be listed here; without a driver none does.
  CloseCard(set, lockTimeout);
  return Fail(err, kErrNoDriver, -1);
}

int CloseCard(SLWVRGBCapture* set, uint32_t timeout) {
  if (set == nullptr) return 1;
  // Stopping comes before the inputs are freed because StopCard still walks the list to mark them.
  // It returns at once when the set is not running.
  StopCard(set);
  SetLock lock(set, timeout);
  for (SLWVRGBInput* input = set->firstInput; input != nullptr;) {
    // The link is read before the delete, since the input is gone afterwards.
    SLWVRGBInput* next = input->next;
    delete input;
    input = next;
  }
  ResetSet(set);
  return 1;
}

int StartCard(int32_t notifyMode, SLWVRGBCapture* set, LWRunTimeEnvironement::CLWDataSet* target) {
  // Both the target and the owner must be there, though the target is only checked and not stored.
  if (set == nullptr || set->iState != 1 || target == nullptr || set->owner == nullptr) return 0;
  set->notifyMode = notifyMode;
  for (SLWVRGBInput* input = set->firstInput; input != nullptr; input = input->next) {
    // Every input is checked before the state changes, so a refusal leaves the set open but not
    // running.
    if (input->handle == 0) return -1;
  }
  set->iState = 2;
  return 1;
}

int StopCard(SLWVRGBCapture* set) {
  if (set == nullptr || set->iState != 2) return 0;
  set->iState = 1;
  for (SLWVRGBInput* input = set->firstInput; input != nullptr; input = input->next) {
    if (input->handle != 0) input->state = 5;
  }
  return 1;
}

int RestartPacing(SLWVRGBCapture* set, const SLWFrameClockParam* frameClock, uint32_t) {
  if (set == nullptr || set->iState == 0) return 0;
  // A running set drops back to open here, so StartCard has to be called again afterwards.
  set->iState = 1;
  for (SLWVRGBInput* input = set->firstInput; input != nullptr; input = input->next) {
    input->pacer.Reset();
    // A null clock or a rate outside 0.001 to 1000 is no error: the pacers are reset, left
    // unstarted, and the result is still 1. NaN fails both comparisons and is handled the same
    // way.
    const bool usable =
        frameClock != nullptr && frameClock->fps >= 0.001 && frameClock->fps <= 1000;
    if (usable && input->pacer.Start(*frameClock) != 1) return -1;
  }
  return 1;
}

int GetVideoHeader(uint32_t timeout, lwos::capture::VideoInfoHeader* header, SLWVRGBCapture* set) {
  if (set == nullptr || header == nullptr || set->iState == 0) return 0;
  SetLock lock(set, timeout);
  std::memset(header, 0, sizeof *header);
  const SLWImageDesc& f = set->imageDesc;
  header->rcSource = {0, 0, f.Width, f.Height};
  header->rcTarget = header->rcSource;
  header->AvgTimePerFrame = static_cast<int64_t>(f.TmPerBm);
  // When the format has no bitmap header of its own, a plain 24-bit one is filled in. At 640 x 480
  // its image size is 921600 bytes.
  if (SLWImageDesc::ToBitmapInfoHeader(&header->bmiHeader, &f) != 1) {
    header->bmiHeader = {};
    header->bmiHeader.biSize = 40;
    header->bmiHeader.biWidth = f.Width;
    header->bmiHeader.biHeight = f.Height;
    header->bmiHeader.biPlanes = 1;
    header->bmiHeader.biBitCount = 24;
    header->bmiHeader.biSizeImage = static_cast<uint32_t>(f.Width * f.Height * 3);
    header->bmiHeader.biXPelsPerMeter = header->bmiHeader.biYPelsPerMeter = 5512;
  }
  return 1;
}

void SetConversion(uint32_t timeout, SLWVRGBCapture* set, int32_t target) {
  if (set == nullptr) return;
  SetLock lock(set, timeout);
  // The descriptor is rebuilt only for a real change on a valid image, so the comparison must come
  // before convertPacked is overwritten below. The other fields are passed back in unchanged.
  if (target != set->convertPacked && IsValidImageDesc(&set->imageDesc)) {
    SLWImageDesc& f = set->imageDesc;
    SLWImageDesc::Set(&f, f.Name, f.Width, f.Height, f.tImage, f.tDesired, f.TmPerBm, f.tOrientate,
                      target);
  }
  set->convertPacked = target;
}

int FillCardStats(uint32_t timeout, SLWVRGBCapture* set, SLWImgMediaCtrl* mediaCtrl) {
  if (set == nullptr || mediaCtrl == nullptr || set->iState == 0) return 0;
  SetLock lock(set, timeout);
  SLWImgMediaCtrlHeader& header = mediaCtrl->header;
  header.stateA = set->iState == 2 ? 4 : 1;
  header.stateB = set->capabilities;
  const int64_t frames = set->firstInput != nullptr ? set->firstInput->frameCount : 0;
  header.values[1] = static_cast<double>(frames);
  // Whole numbers are divided before the cast, so 7 frames over 2 planes count as 3.0. The test
  // for at least 1 keeps a 0 out of the division.
  const int32_t planes = set->imageDesc.tDesired;
  header.values[2] = planes >= 1 ? static_cast<double>(frames / planes) : 0.0;
  return 1;
}

int FillCardMediaCtrl(SLWImgMediaCtrl* mediaCtrl, SLWVRGBCapture* set, uint32_t timeout) {
  if (mediaCtrl == nullptr || set == nullptr) return 0;
  // Clearing comes first, so entries from an earlier call do not pile up in the inputs list.
  mediaCtrl->Clear();
  SLWImgMediaCtrlHeader& header = mediaCtrl->header;
  header.kind = 2;
  header.subKind = 1;
  header.reserved1 = set->multiInput;
  header.width = set->imageDesc.Width;
  header.height = set->imageDesc.Height;
  const uint64_t frameTime = set->imageDesc.TmPerBm;
  // Frame times are in units of 100 ns: 400000 gives 25 frames per second. ResetSet leaves a frame
  // time of 0, which is reported as a rate of 0.
  header.values[0] = frameTime > 0 ? 1e7 / static_cast<double>(frameTime) : 0.0;
  header.flag = set->imageDesc.tDesired > 0 ? set->imageDesc.tDesired : -1;
  for (SLWVRGBInput* input = set->firstInput; input != nullptr; input = input->next) {
    SLWCaptureInputEntry* entry = mediaCtrl->inputs.AddNew();
    if (entry != nullptr) FillInputEntryFor(set, input->inputNumber, entry, timeout);
  }
  // The result comes from the statistics alone, so a closed set gives 0 although the size and rate
  // above have been filled in.
  return FillCardStats(timeout, set, mediaCtrl);
}

int ApplyParamsToInput(const SLWVRGBSettings* params, SLWVRGBCapture* set) {
  // A negative iInput means that no input is chosen. After that, 1 means the settings were
  // applied, -1 that applying them failed, and 0 that no input has that number.
  if (params == nullptr || set == nullptr || set->iState == 0 || set->iInput < 0) return 0;
  for (SLWVRGBInput* input = set->firstInput; input != nullptr; input = input->next) {
    if (input->inputNumber == set->iInput) return ApplyParams(params, input->handle) == 0 ? 1 : -1;
  }
  return 0;
}

int FillInputEntry(uint32_t timeout, SLWVRGBInput* input, SLWCaptureInputEntry* entry) {
  // Returns 0 for success and -1 for failure; FillInputEntryFor turns that into 1 and 0. The wait
  // stands last in the condition, so a null argument never leaves the lock taken.
  if (input == nullptr || entry == nullptr || input->lock.Wait(timeout) != 1) return -1;
  const int32_t inputNumber = input->inputNumber;
  SLWCaptureInputEntry::Clear(entry);
  entry->input = inputNumber;
  entry->signal[0] = input->delivered;
  // Defaults are read only once the input has delivered something. A failed read leaves
  // defaultsPending set, so the next call tries again.
  if (input->defaultsPending != 0 && input->delivered != 0) {
    SLWVRGBReadParams defaults;
    if (ReadParams(1, input->delivered, &defaults, input->handle) == 0) {
      input->defaultParams = defaults;
      input->defaultsPending = 0;
    }
  }
  // The four slots are minimum, maximum, default and current, in that order. ReadBackCurrent
  // relies on the current values being in slot 3.
  ToApplyForm(input->minParams, &entry->controlStates[0]);
  ToApplyForm(input->maxParams, &entry->controlStates[1]);
  ToApplyForm(input->defaultParams, &entry->controlStates[2]);
  SLWVRGBReadParams current;
  ReadParams(0, input->delivered, &current, input->handle);
  ToApplyForm(current, &entry->controlStates[3]);
  // Set after the conversions, so the number stands whatever they wrote. ReadBackCurrent finds an
  // entry again by this field.
  for (SLWVRGBSettings& block : entry->controlStates) block.iChannel = inputNumber;
  input->lock.Set();
  return 0;
}

int FillInputEntryFor(SLWVRGBCapture* set, int32_t inputNumber, SLWCaptureInputEntry* entry,
                      uint32_t timeout) {
  if (set == nullptr || entry == nullptr) return 0;
  for (SLWVRGBInput* input = set->firstInput; input != nullptr; input = input->next) {
    if (input->inputNumber == inputNumber)
      return FillInputEntry(timeout, input, entry) == 0 ? 1 : 0;
  }
  return 0;
}

int ReadBackCurrent(SLWVRGBCapture* set, SLWImgMediaCtrl* mediaCtrl, int32_t inputNumber,
                    uint32_t timeout) {
  if (set == nullptr || mediaCtrl == nullptr) return 0;
  SLWVRGBInput* input = set->firstInput;
  while (input != nullptr && input->inputNumber != inputNumber) input = input->next;
  SLWCaptureInputEntry* entry = nullptr;
  // The entry is looked up by the channel in slot 3, so mediaCtrl must have been filled by
  // FillCardMediaCtrl before. The first match ends the loop.
  for (int32_t i = 0; i < mediaCtrl->inputs.count && entry == nullptr; ++i) {
    SLWCaptureInputEntry& candidate = mediaCtrl->inputs.data[i];
    if (candidate.controlStates[3].iChannel == inputNumber) entry = &candidate;
  }
  // Input and entry are both known before the wait, so leaving here never holds the lock.
  if (input == nullptr || entry == nullptr || input->lock.Wait(timeout) != 1) return 0;
  SLWVRGBReadParams current;
  const uint32_t read = ReadParams(0, input->delivered, &current, input->handle);
  // The values are in a local copy by now, so the lock can go before the entry is written. If the
  // read failed, the entry keeps its earlier values.
  input->lock.Set();
  if (read != lwos::capture::kCardOk) return 0;
  ToApplyForm(current, &entry->controlStates[3]);
  entry->controlStates[3].iChannel = inputNumber;
  return 1;
}

}  // namespace lw

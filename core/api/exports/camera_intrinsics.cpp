// Camera intrinsics from folders of chessboard photographs, and the survey of the devices whose
// intrinsics are known.
#include "core/api/exports/camera_intrinsics.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/api/core_runtime.h"
#include "core/api/exports/camera_intrinsics_check.h"
#include "core/api/exports/device_reference.h"
#include "core/api/startup/export_guard.h"
#include "core/api/startup/frontend_hold.h"
#include "core/imaging/records/intrinsic_chessboard.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/directory_listing.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

// Computes a camera's intrinsics from chessboard photographs and lists the devices whose
// intrinsics are known. A calculation registers itself in a process-wide counter, takes the
// front-end lock, detects boards photograph by photograph, calibrates, stores the result under the
// folder's name and checks it; the devices file is written once the lock is released. The counter
// and its stop flag let the core's stop refuse new calculations and wait for the running ones. The
// survey is not counted: it works on copies of the device lists and packs the matches into a
// block.
constexpr int kErrNoCalibration = 107;
constexpr int32_t kDeviceCamera = 2;
constexpr int32_t kDeviceDisplay = 0;

// The calculations running, and whether the core's stop has told them to stop.
struct Calculations {
  std::mutex mutex;
  std::condition_variable ended;
  // Guarded by mutex; ended is signalled when it falls back to 0.
  int running = 0;
  // Written under the mutex but atomic, because Going reads it without locking between
  // photographs.
  std::atomic<bool> stopped{false};
};

Calculations& RunningCalculations() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static Calculations calculations;
  return calculations;
}

// One calculation between its start and its return; refused once the core's stop has begun.
class Calculation {
 public:
  Calculation() : all_(RunningCalculations()) {
    std::lock_guard<std::mutex> hold(all_.mutex);
    // The flag is tested and the count raised under one lock. A calculation is therefore either
    // counted before the stop starts to wait, or sees the flag and is refused; it cannot slip in
    // between.
    entered_ = !all_.stopped;
    if (entered_) ++all_.running;
  }
  ~Calculation() {
    // A refused calculation was never counted, so lowering the count for it would let the stop
    // finish while another is still running.
    if (!entered_) return;
    std::lock_guard<std::mutex> hold(all_.mutex);
    if (--all_.running == 0) all_.ended.notify_all();
  }
  Calculation(const Calculation&) = delete;
  Calculation& operator=(const Calculation&) = delete;
  // False once the calculation is to stop (or was never let in).
  bool Going() const { return entered_ && !all_.stopped; }

 private:
  Calculations& all_;
  bool entered_ = false;
};

// A chessboard set's folder name "RxC_S": R and C squares, squares of side S.
struct BoardSet {
  int rows = 0, cols = 0, side = 0;
};

// "9x7_30" gives 9 rows, 7 columns and side 30. "9x7" yields only two of the three numbers and is
// refused, as are zero or negative values. On false the set may be partly written and must not be
// used.
bool ParseBoardSet(const std::string& name, BoardSet* set) {
  if (name.empty() || name[0] == '.') return false;
  return std::sscanf(name.c_str(), "%ix%i_%i", &set->rows, &set->cols, &set->side) == 3 &&
         set->rows > 0 && set->cols > 0 && set->side > 0;
}

bool IsDirectory(const lwos::DirectoryEntry& e) {
  return (e.attributes & lwos::kFileAttributeDirectory) != 0;
}

std::string LastComponent(std::string folder) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // With the trailing slashes gone, "/photos/CamA/" gives "CamA"; a path of slashes alone gives an
  // empty name.
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// Every photograph of every chessboard set handed to the detection; the accepted ones listed.
// Stops early when the calculation is to stop.
void DetectViews(const Calculation& calculation, const std::string& folder,
                 const std::string& prefix, SLWIntrinsicCalibRecord* record,
                 std::vector<SLWCheckedView>* accepted) {
  std::vector<lwos::DirectoryEntry> sets;
  // The folder must already end in a slash, since the mask and the set names are appended
  // directly. A folder that cannot be listed simply yields no views, which the caller reports as
  // no calibration.
  if (!lwos::ListDirectory(folder + "*", &sets)) return;
  for (const lwos::DirectoryEntry& set : sets) {
    BoardSet board;
    if (!IsDirectory(set) || !ParseBoardSet(set.name, &board)) continue;
    // The masks are listed one after the other, so a set's bitmaps are handed over before its
    // other pictures, whatever their names.
    for (const char* mask : {"*.bmp", "*.png", "*.jpg"}) {
      std::vector<lwos::DirectoryEntry> files;
      if (!lwos::ListDirectory(folder + set.name + "/" + mask, &files)) continue;
      for (const lwos::DirectoryEntry& file : files) {
        // Asked before each photograph, so a stop waits for the detection in progress but not for
        // the rest of the folder.
        if (!calculation.Going()) return;
        if (IsDirectory(file) || file.name.empty() || file.name[0] == '.') continue;
        const std::string path = folder + set.name + "/" + file.name;
        if (DetectChessboardInFile(prefix.empty() ? nullptr : prefix.c_str(),
                                   static_cast<float>(board.side), record, path.c_str(), board.rows,
                                   board.cols) == 1) {
          // After an accepted photograph the tail of the record's list is its view. Only the
          // pointer is kept, so the record must outlive the accepted list. The subfolder in the
          // picture name keeps equal file names from different sets apart.
          accepted->push_back({record->views.tail, path, set.name + "-" + file.name});
        }
      }
    }
  }
}

void FillResult(SLWUMA_IntrinsicPrjCalibInfoInit* info, const SLWIntrinsicCalibRecord& record) {
  info->iWord0 = 0;
  info->qViews = record.views.Count();
  // The caller runs this even when the calibration failed, so the number of views and the error
  // are reported either way.
  info->ranges.SetDefaults();
  *IntrinsicsOf(info) = record.result;
  info->backProjectionError = record.calibError;
}

int Fail(int* err, int number) {
  SetError(err, number);
  return kStatusFailed;
}

int CalculateCameraIntrinsics(const char16_t* folderW, SLWUMA_IntrinsicPrjCalibInfoInit* info,
                              int* err, uint32_t timeout) {
  if (GlobalCoreRuntime == nullptr || GlobalCoreRuntime->frontend.initialised != 1) {
    return Fail(err, kErrNotInitialised);
  }
  // Declared before the front-end lock is taken, so the stop also waits for a calculation that is
  // still queuing for that lock, and the count drops only after the lock has been released.
  const Calculation calculation;
  if (!calculation.Going()) return Fail(err, kErrNotInitialised);
  SLWFrontendObject& f = GlobalCoreRuntime->frontend;
  char temp[260] = {};
  // Without a temporary folder the path is left empty: detection then gets a null prefix and the
  // check saves no pictures, but the calibration goes on.
  if (f.GetTempFolder(temp, nullptr, kInfiniteTimeout) != kStatusDone) temp[0] = '\0';
  std::string folder = folderW != nullptr ? lwos::Utf16ToUtf8(folderW) : std::string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::string camera = LastComponent(folder);
  SLWIntrinsicCalibRecord record;
  int32_t views = 0;
  {
    FrontendHold hold(&f, true, timeout, err);
    if (!hold.Held()) return hold.Result();
    // Cleared before the long part, so a calculation that is stopped reports no photographs
    // instead of what the caller passed in.
    info->qViews = 0;
    std::vector<SLWCheckedView> accepted;
    DetectViews(calculation, folder, temp, &record, &accepted);
    // DetectViews also returns early on a stop; calibrating such a partial set would store a
    // result from only some of the photographs.
    if (!calculation.Going()) return Fail(err, kErrNotInitialised);
    const int calibrated = CalibrateIntrinsics(&record);
    FillResult(info, record);
    if (calibrated != 1 || record.result.width < 1 || record.result.height < 1) {
      return Fail(err, kErrNoCalibration);
    }
    // Copied out of the locked block because the decision to write the devices file is made after
    // the lock is gone.
    views = record.views.Count();
    if (views > 0) {
      // The lock is held: the camera list is written directly (SetDeviceIntrinsics would wait
      // for this very lock).
      f.inputDevices.StoreIntrinsics(camera.c_str(), record.result);
      const SLWIntrinsicCheck c = CheckIntrinsics(record.result, accepted, temp);
      info->reprojectionRms = c.reprojectionRms;
      info->reprojectionMax = c.reprojectionMax;
      info->detectedGridRms = c.detectedGridRms;
      info->detectedGridMax = c.detectedGridMax;
      info->projectedGridRms = c.projectedGridRms;
      info->projectedGridMax = c.projectedGridMax;
    }
  }
  if (views != 0) f.WriteDevicesFile(nullptr, kInfiniteTimeout);
  SetError(err, kErrNone);
  return kStatusDone;
}

bool Listed(const SLWArray<SLWIntrinsicParameter>& intrinsics, int32_t width, int32_t height) {
  // Without a real size every device matches, including one that has no intrinsics at all.
  if (width < 1 || height < 1) return true;
  for (const SLWIntrinsicParameter& k : intrinsics) {
    if (k.width == width && k.height == height) return true;
  }
  return false;
}

SLWDeviceReference Reference(int32_t kind, const char* name, const char* coreName) {
  SLWDeviceReference r{};
  r.kind = kind;
  // Copies at most one byte less than the field, so the zeroed last byte always ends the name;
  // longer names are cut.
  std::memcpy(r.name, name, strnlen(name, sizeof r.name - 1));
  if (coreName != nullptr) {
    std::memcpy(r.coreName, coreName, strnlen(coreName, sizeof r.coreName - 1));
  }
  return r;
}

int GetIntrinsicParamSurvey(SLWUMA_GUICtrlData* block, int32_t width, int32_t height, int* err,
                            uint32_t timeout) {
  if (GlobalCoreRuntime == nullptr) {
    FreeGUICtrlData(block);
    return Fail(err, kErrNotInitialised);
  }
  SLWFrontendObject& f = GlobalCoreRuntime->frontend;
  SLWInputDeviceParamList cameras;
  SLWOutputDeviceParamList displays;
  // Working on copies means the lists cannot change while they are walked. The timeout is passed
  // to each copy separately, so the two waits can add up to twice its value.
  int copied = f.CopyInputDeviceList(&cameras, err, timeout);
  if (copied == kStatusDone) copied = f.CopyOutputDeviceList(&displays, err, timeout);
  if (copied != kStatusDone) {
    FreeGUICtrlData(block);
    return copied;
  }
  // A block that is already a survey with its 4-byte header is reused; anything else is freed and
  // set up anew.
  if (block->type != kCtrlIntrinsicSurvey || block->initSize != 4 || block->initBuffer == nullptr) {
    FreeGUICtrlData(block);
    if (CreateGUICtrlInitBuffer(block, kCtrlIntrinsicSurvey, nullptr, 0) != 1) {
      FreeGUICtrlData(block);
      return Fail(err, kErrArrayGrowFailed);
    }
  }
  std::vector<SLWDeviceReference> entries;
  for (const SLWInputDeviceParam* n = cameras.list.head; n != nullptr; n = n->next) {
    if (Listed(n->intrinsics, width, height))
      entries.push_back(Reference(kDeviceCamera, n->name, nullptr));
  }
  for (const SLWOutputDeviceParam* n = displays.list.head; n != nullptr; n = n->next) {
    if (Listed(n->intrinsics, width, height)) {
      entries.push_back(Reference(kDeviceDisplay, n->name, n->coreName));
    }
  }
  const int32_t count = static_cast<int32_t>(entries.size());
  std::memcpy(block->initBuffer, &count, sizeof count);
  // The old entries go first, because an empty result creates no new buffer and would otherwise
  // leave them beside a count of 0.
  DestroyGUICtrlWorkBuffer(block);
  const uint32_t bytes = static_cast<uint32_t>(entries.size() * sizeof(SLWDeviceReference));
  if (bytes > 0 && CreateGUICtrlWorkBuffer(block, bytes, entries.data()) != 1) {
    FreeGUICtrlData(block);
    return Fail(err, kErrArrayGrowFailed);
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

}  // namespace

void StopCameraIntrinsics() {
  Calculations& all = RunningCalculations();
  std::unique_lock<std::mutex> hold(all.mutex);
  all.stopped = true;
  // The wait gives up the mutex while it sleeps, which is what lets the ending calculations take
  // it and lower the count.
  all.ended.wait(hold, [&] { return all.running == 0; });
}

void AllowCameraIntrinsics() {
  Calculations& all = RunningCalculations();
  std::lock_guard<std::mutex> hold(all.mutex);
  all.stopped = false;
}

SLWIntrinsicParameter* IntrinsicsOf(SLWUMA_IntrinsicPrjCalibInfoInit* info) {
  static_assert(sizeof(SLWIntrinsicParameter) == 44);
  // The ranges record is 108 bytes, so its last 44 begin at byte 64 of it, which is byte 72 of the
  // whole result.
  return reinterpret_cast<SLWIntrinsicParameter*>(reinterpret_cast<uint8_t*>(&info->ranges) + 64);
}

}  // namespace lw

LW_API int LWCalculateCameraIntrinsics(const char16_t* folder,
                                       lw::SLWUMA_IntrinsicPrjCalibInfoInit& info, int* err,
                                       uint32_t timeout) {
  return lw::GuardExport(err, lw::kStatusFailed, [&] {
    return lw::CalculateCameraIntrinsics(folder, &info, err, timeout);
  });
}

LW_API int LWGetIntrinsicParamSurvey(lw::SLWUMA_GUICtrlData& block, int32_t width, int32_t height,
                                     int* err, uint32_t timeout) {
  return lw::GuardExport(err, lw::kStatusFailed, [&] {
    return lw::GetIntrinsicParamSurvey(&block, width, height, err, timeout);
  });
}

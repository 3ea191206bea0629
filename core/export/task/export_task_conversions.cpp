// The export task's conversions: which of the selected compounds a conversion keeps and with what
// progress, the run of a conversion's steps per compound with its write-back under the store's
// write lock, the conversions done on the store as a whole, and the manual conversion.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "core/api/core_runtime.h"
#include "core/api/startup/log_writers.h"
#include "core/export/task/export_calib_prepare.h"
#include "core/export/task/export_task_agent.h"
#include "core/export/writers/display_conversions.h"
#include "core/export/writers/export_writers.h"
#include "core/export/writers/map_conversions.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/export_data_sets.h"
#include "core/runtime/base/time_stamp.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/message_box.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kFlagDisplayCompound = 0x2;
constexpr uint32_t kFlagSuperCompound = 0x800;
constexpr uint32_t kFlagRemoved = 0x1000;
constexpr int kErrTaskNoSelection = 5;
constexpr int kErrTaskNothingToDo = 1;

bool IsCompound(const lw::SLWCalibCompound& c) {
  return (c.MethDesc.fExtCalib & (kFlagDisplayCompound | kFlagSuperCompound)) != 0;
}

bool MapGeometry(const lw::SLWCalibCompound& c) {
  return c.MethDesc.tCorrGeom == 1 || c.MethDesc.tCorrGeom == 2;
}

// A single display whose maps carry 3D positions an observer or pose conversion reads.
bool HasPositionPlanes(const lw::SLWCalibCompound& c) {
  // How many planes are needed depends on the colour kind: with 0 or 1, four planes fail and five
  // pass; with 3, one fails and two pass. Any other colour value gives false, whatever the number
  // of planes.
  const int32_t planes = c.PrjBmp.tDesired;
  const int32_t colour = c.MethDesc.tCorrColor;
  return ((colour == 0 || colour == 1) && planes > 4) || (colour == 3 && planes > 1);
}

// The entries of a compound's per-projector table in use (1 for a single display).
int32_t DisplaysOf(const lw::SLWCalibCompound& c) {
  if (!IsCompound(c)) return 1;
  // Counts the unbroken run from the start of the table and stops at the first entry with
  // bSuitable 0, so flags 1, 1, 0, 1 give 2.
  int32_t n = 0;
  while (n < lw::kCompoundMaxDisplays && c.ScatterCalibInfo[n].bSuitable != 0) ++n;
  return n;
}

}  // namespace

// The switch checks the format's parameters and picks a filter and a progress unit, the filter
// then trims vSelected in place, and the increment follows from what is left. The trimming is not
// undone: when nothing passes, error 5 is returned with the selection already empty.
int CLWPA_CalibCommerceTask::StartConversion(int32_t* format, int* error) {
  lw::SLWExportOpDef* task = Task();
  if (task == nullptr) return StepFailure(error, kErrTaskBadBlock);
  if (vSelected.count <= 0) return StepFailure(error, kErrTaskNoSelection);
  *format = task->tFormat;
  const lw::SLWExportFormatEntry* entry = lw::FindExportFormat(task->tFormat);
  const std::string line = std::string("Start conversion task : \"") +
                           (entry != nullptr ? entry->description : "unkown conversion type") +
                           "\"";
  lw::LogCommonInfo(line.c_str(), timeout);
  const float* p0 = task->vParam0;
  std::function<bool(const lw::SLWCalibCompound&)> keep;
  int32_t increment = 0;
  bool perDisplayUnits = false;
  switch (task->tFormat) {
    case 9:
    case 10:
    case 13: {
      // Held locally until the checks below have passed, so a failed start leaves the member
      // contentSpace as it was.
      auto space = std::make_unique<lw::SLWContentSpace>();
      int err = 0;
      if (core == nullptr || core->frontend.GetContentSpace(task->customCntSpaceName, space.get(),
                                                            &err, timeout) != 1) {
        return StepFailure(error, kErrTaskRead);
      }
      // An observer conversion projects through the space's pose.
      if (task->tFormat == 10 && space->poses.count < 1) {
        return StepFailure(error, kErrTaskBadBlock);
      }
      // The content-space conversions draw the space's model: its mesh is built here.
      if (task->tFormat != 10 && lw::SLWContentSpace::Prepare(space.get(), &err) == 0) {
        return StepFailure(error, err);
      }
      contentSpace = std::move(space);
      if (task->tFormat == 9) {
        keep = MapGeometry;
        perDisplayUnits = true;
      } else if (task->tFormat == 13) {
        keep = [](const lw::SLWCalibCompound& c) { return IsCompound(c) && MapGeometry(c); };
      }
      break;
    }
    case 11:
    case 19:
      increment = 50;
      break;
    case 12:
    case 21:
    case 22:
      keep = MapGeometry;
      perDisplayUnits = true;
      break;
    case 14:
      // The bounds run the opposite way to formats 15 and 16: 30, -30, 20, -20 pass here, while
      // those two need -30, 30, -20, 20 and a positive vParam1[0]. Because the wanted order is
      // tested and then negated, a NaN among the values is refused too.
      if (!(p0[1] < p0[0] && p0[3] < p0[2])) return StepFailure(error, kErrTaskBadBlock);
      task->fCommonParam |= lw::kExportNoMask;
      break;
    case 15:
    case 16:
      if (!(p0[1] > p0[0] && p0[3] > p0[2] && task->vParam1[0] > 0.0f)) {
        return StepFailure(error, kErrTaskBadBlock);
      }
      task->fCommonParam |= lw::kExportNoMask;
      break;
    case 17: {
      lw::SLWArray<lw::SLWCalibCompound> group;
      group.Init();
      int32_t kind = 0;
      // The group serves as a test that at least two matching display compounds are selected; it
      // is dropped at the end of the case, and the selection is not narrowed to it.
      if (CollectGroup(&group, &kind) != 1 || kind != 3 || group.count < 2) {
        return StepFailure(error, kErrTaskBadBlock);
      }
      increment = 50;
      break;
    }
    case 18:
      break;
    default:
      if (error != nullptr) *error = lw::kExportErrorUnhandled;
      return 0;
  }
  // A single display is judged by its own planes, a compound by its members: one single display
  // with the same compoundID and position planes is enough. The members are looked up in
  // vAvailable because they need not be selected themselves.
  if (task->tFormat == 10 || task->tFormat == 18) {
    keep = [this](const lw::SLWCalibCompound& c) {
      if (!IsCompound(c)) return HasPositionPlanes(c);
      for (int32_t i = 0; i < vAvailable.count; ++i) {
        const lw::SLWCalibCompound& d = vAvailable.data[i];
        if (!IsCompound(d) && d.compoundID == c.compoundID && HasPositionPlanes(d)) return true;
      }
      return false;
    };
  }
  // Compacts in place: kept never exceeds i, so an entry is read before its slot can be
  // overwritten, and the order is preserved.
  int32_t kept = 0, displays = 0;
  for (int32_t i = 0; i < vSelected.count; ++i) {
    const lw::SLWCalibCompound& c = vSelected.data[i];
    if (keep && !keep(c)) continue;
    displays += DisplaysOf(c);
    if (kept != i) vSelected.data[kept] = c;
    ++kept;
  }
  vSelected.count = kept;
  if (kept == 0) return StepFailure(error, kErrTaskNoSelection);
  // Two kept compounds with three displays each give 100 / (6 + 2 + 1) = 11 when displays count as
  // units, and 100 / (0 + 2 + 1) = 33 when they do not. A divisor above 100 gives 0, which the
  // next line raises to 1.
  if (increment == 0) increment = 100 / ((perDisplayUnits ? displays : 0) + kept + 1);
  qProgressIncrement = std::max(increment, 1);
  if (error != nullptr) *error = 0;
  return 1;
}

int CLWPA_CalibCommerceTask::CollectGroup(lw::SLWArray<lw::SLWCalibCompound>* group,
                                          int32_t* kind) {
  return lw::CollectCompoundGroup(vSelected, group, kind);
}

// iCompound is a member and is not reset here, so the run starts where the caller left it, and
// after a failure it still points at the compound that failed. Compounds written back before that
// one are not rolled back.
int CLWPA_CalibCommerceTask::RunConversion(const lw::SLWExportFormatEntry& entry, int* error) {
  lw::SLWExportOpDef* task = Task();
  char folder[260] = {};
  const char* reportFolder =
      core != nullptr && core->frontend.GetDataFolder(folder, sizeof folder, nullptr, timeout) == 1
          ? folder
          : nullptr;
  for (; iCompound < vSelected.count; ++iCompound) {
    const int prepared = PrepareCompound(error);
    if (prepared < 0) return -1;
    lw::SLWExportConversionStep work;
    work.task = task;
    work.calib = &exportCalib;
    work.displayAgent = displayAgent;
    work.contentSpace = contentSpace.get();
    work.reportFolder = reportFolder;
    work.coreName = remote.localCore;
    work.frontend = core != nullptr ? &core->frontend : nullptr;
    work.timeout = timeout;
    int32_t stepError = 0;
    const int initialised = entry.init(&work, &stepError);
    if (initialised < 0) return StepFailure(error, stepError);
    if (initialised == 0) continue;
    // Has to advance in step with d: BuildDisplayMaps finds its display through iDisplay, while
    // perDisplay gets it through work.display.
    iDisplay = 0;
    for (lw::SLWExportDisplay* d = exportCalib.displays.head;
         (entry.perDisplay != nullptr || entry.rendersMaps) && d != nullptr;
         d = d->next, ++iDisplay) {
      if (entry.rendersMaps && BuildDisplayMaps(error) < 0) return -1;
      work.display = d;
      if (entry.perDisplay != nullptr && entry.perDisplay(&work, &stepError) < 0) {
        return StepFailure(error, stepError);
      }
    }
    work.display = nullptr;
    if (entry.writeBack != nullptr && WriteBack(entry.writeBack, &work, error) < 0) return -1;
    lw::SLWExportCalib::Clear(&exportCalib);
    AddProgress(qProgressIncrement, 100);
  }
  return 1;
}

// The step may use the store pointers in work during its own call and not later: they are set
// under the write lock and cleared before returning. A resource link that is missing or holds
// another kind of data set gives the same error 19 as a refused lock.
int CLWPA_CalibCommerceTask::WriteBack(const ConversionWork& step,
                                       lw::SLWExportConversionStep* work, int* error) {
  auto* store = pResourceLink != nullptr
                    ? dynamic_cast<CLWDS_AbstractResources*>(pResourceLink->pDataSet)
                    : nullptr;
  if (store == nullptr || LockLinkForWrite(pResourceLink) != 1) {
    return StepFailure(error, kErrTaskLock);
  }
  work->calibs = &store->calibs;
  work->store = store;
  work->selected = &vSelected;
  work->frontend = core != nullptr ? &core->frontend : nullptr;
  work->stamp = lw::GetTimeStamp100ns();
  work->stored = 0;
  int32_t stepError = 0;
  const int written = step(work, &stepError);
  // A store that nothing changed wakes nobody; one that changed tells every reader, even when a
  // later display failed, since the displays before it stay converted.
  if (work->stored == 0) pResourceLink->DiscardNotify();
  pResourceLink->Unlock();
  work->calibs = nullptr;
  work->store = nullptr;
  if (written < 0) return StepFailure(error, stepError);
  // Success can carry a nonzero number too: whatever the step left in stepError is passed on with
  // result 1.
  if (error != nullptr) *error = stepError;
  return 1;
}

// The format's init runs as the write-back itself, with no calibration or display set in work. The
// refresh depends on work.stored and not on the result, so the dialog's list also follows a run
// that changed some entries and then failed.
int CLWPA_CalibCommerceTask::RunWholeConversion(const lw::SLWExportFormatEntry& entry, int* error) {
  lw::SLWExportConversionStep work;
  work.task = Task();
  work.timeout = timeout;
  int writeError = 0;
  const int written = WriteBack(entry.init, &work, &writeError);
  if (work.stored > 0) {
    // The dialog shows the store as it is now, with nothing selected.
    vSelected.count = 0;
    if (pResourceLink != nullptr && LockLinkForRead(pResourceLink) == 1) {
      int refreshError = 0;
      RefreshCompounds(&refreshError);
    }
    ClearSelection();
  }
  if (written < 0) return StepFailure(error, writeError);
  if (error != nullptr) *error = writeError;
  return 1;
}

// Best effort: without the link, the lock or the list it returns with nothing changed and reports
// no error.
void CLWPA_CalibCommerceTask::ClearSelection() {
  if (pOwnLink == nullptr || LockLinkForWrite(pOwnLink) != 1) return;
  lw::SLWCalibSetList* list = nullptr;
  if (pOwnLink->Read(kChannelTaskCalibSetsAddress, &list) == 1 && list != nullptr) {
    for (lw::SLWCalibSetListEntry* e = list->entries.head; e != nullptr; e = e->next) {
      e->stateFlags &= ~0x4;
    }
  }
  pOwnLink->Unlock();
}

// The candidate comes from vAvailable, not from what is selected, and then becomes the whole
// selection, because PrepareCompound and the write-back work from vSelected.
int CLWPA_CalibCommerceTask::ManualConversion(int* error) {
  // The first display compound kept by its numbers whose geometry is a map.
  int32_t chosen = -1;
  for (int32_t i = 0; i < vAvailable.count && chosen < 0; ++i) {
    const lw::SLWCalibCompound& c = vAvailable.data[i];
    // One comparison tests three flags: the display bit has to be set and the other two clear, so
    // 0x2 passes while 0x802 (super) and 0x1002 (removed) do not.
    if ((c.MethDesc.fExtCalib & (kFlagDisplayCompound | kFlagSuperCompound | kFlagRemoved)) ==
            kFlagDisplayCompound &&
        c.compoundID >= 0 && c.uidCompoundDS >= 0 && MapGeometry(c)) {
      chosen = i;
    }
  }
  if (chosen < 0) {
    if (error != nullptr) *error = kErrTaskNothingToDo;
    return 1;
  }
  vSelected.count = 0;
  if (vSelected.PushBack(vAvailable.data[chosen]) != 1) {
    return StepFailure(error, kErrTaskListMemory);
  }
  iCompound = 0;
  if (PrepareCompound(error) < 0) return -1;
  const int32_t rows = std::max(lw::GlobalRuntimeOptions.convertToManualCalibGridRowQ, 2);
  const int32_t columns = std::max(lw::GlobalRuntimeOptions.convertToManualCalibGridColQ, 2);
  lw::SLWExportConversionStep work;
  work.task = Task();
  work.calib = &exportCalib;
  work.timeout = timeout;
  const int written = WriteBack(
      [rows, columns](lw::SLWExportConversionStep* step, int32_t* stepError) {
        return lw::StoreManualConversion(step, rows, columns, stepError);
      },
      &work, error);
  lw::SLWExportCalib::Clear(&exportCalib);
  if (written < 0) return -1;
  lwos::HWND window = nullptr;
  if (core != nullptr && core->frontend.GetFrontendWindow(&window, nullptr, timeout) == 1 &&
      window != nullptr) {
    // Blocks until the user answers. WriteBack has already released the store's lock, so its
    // readers are not held up meanwhile. Without a front-end window the conversion ends the same
    // way, just without the message.
    lwos::MessageBox(window, "Manual calibration conversion\nwas successful.", "Debug Information",
                     lwos::MB_OK | lwos::MB_ICONINFORMATION);
  }
  if (error != nullptr) *error = 0;
  return 1;
}

}  // namespace LWRunTimeEnvironement

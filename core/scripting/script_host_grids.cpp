// The script host's warp-grid files: a script reads a grid file into the calibrations of the
// displays it names, or writes their grids into one file.
#include <cstring>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/imaging/grid/warp_grid_xml.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/time_stamp.h"
#include "core/runtime/files/file_names.h"
#include "core/scripting/script_host.h"
#include "core/scripting/script_params.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::Fail;

constexpr int kErrMissing = 5;
constexpr int kErrLock = 18;
constexpr int kErrNotFound = 21;
constexpr int kErrNotSaved = 108;
constexpr int kErrNotLoaded = 109;

constexpr int32_t kScriptDeviceDc = 3;
constexpr int32_t kScriptDeviceSc = 4;

// The calibration kind a display reference names: a display compound, a super compound, or else
// a single display.
int32_t CalibKindOf(int32_t tDevice) {
  if (tDevice == kScriptDeviceDc) return lw::kCalibKindDisplayCompound;
  if (tDevice == kScriptDeviceSc) return lw::kCalibKindSuperCompound;
  return lw::kCalibKindSingle;
}

}  // namespace

int CLWSA_ScriptHost::TaskWarpGrids(CLWSWS_XmlScriptTask* task, bool save, int* error) {
  lw::SLWSWS_ScriptFileParam param;
  if (ParamNode(*task)->ReadFileParam(&param) != 1 || param.file[0] == '\0') {
    return Fail(error, kErrNotSaved, kTaskFailed);
  }
  char path[260] = {};
  if (save) {
    if (!PathForWriting(param.file, path)) return Fail(error, kErrNotSaved, kTaskFailed);
  } else if (lw::IsAbsolutePath(param.file)) {
    if (!lw::IsReadableFile(param.file) || std::strlen(param.file) >= sizeof path) {
      return Fail(error, kErrNotFound, kTaskFailed);
    }
    std::strcpy(path, param.file);
  } else if (core->frontend.FindFileA(path, param.file, nullptr, timeout) != 1) {
    return Fail(error, kErrNotFound, kTaskFailed);
  }
  lw::SLWSWS_ScriptCalibParam calib;
  ParamNode(*task)->ReadCalibParam(&calib);
  if (calib.displays.count <= 0) return Fail(error, kErrMissing, kTaskDone);
  CLWDataSet* dataSet = nullptr;
  if (core->dataSetRegistry.LockByName(kDataSetNameAbstractResources, this, true, &dataSet,
                                       timeout, nullptr) != 1) {
    return Fail(error, kErrLock, kTaskFailed);
  }
  SLWDataSetHold hold;
  hold.Adopt(dataSet, this);
  auto* calibrations = dynamic_cast<CLWDS_AbstractResources*>(dataSet);
  if (calibrations == nullptr || calibrations->calibs.count == 0) {
    return Fail(error, kErrNotFound, kTaskFailed);
  }
  for (int32_t i = 0; i < calib.displays.count; ++i) {
    const lw::SLWSWS_ScriptDeviceRef& reference = calib.displays.data[i];
    lw::SLWCalibData* record = nullptr;
    if (lw::FindCalibDataByName(CalibKindOf(reference.tDevice), &calibrations->calibs, &record,
                                reference.name) != 1 ||
        record == nullptr) {
      // Records changed before stay changed; nobody is told.
      return Fail(error, kErrNotFound, kTaskFailed);
    }
    // Every display writes into the same file: with several, the file keeps the last one's grid.
    const bool done = save ? lw::WriteWarpGridXml(&record->VCDef, path) == 1
                           : lw::ReadWarpGridXml(path, &record->VCDef) == 1;
    if (!done) return Fail(error, save ? kErrNotSaved : kErrNotLoaded, kTaskFailed);
    record->timeStamp = lw::GetTimeStamp100ns();
  }
  hold.Unlock(true);
  return Fail(error, 0, kTaskDone);
}

}  // namespace LWRunTimeEnvironement

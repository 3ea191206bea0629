/*
 * Looks up a task's format in one constant table and runs that format's writer on the export
 * calibration of a compound. Small adapters give the exchange formats' writers the table's common
 * signature. On the first pass, and unless the task keeps them separate, the split parts of each
 * monitor are combined before the writer runs, so the writer works on the changed calibration. The
 * conversion steps are only listed in the table here; this code does not call them. The result is
 * narrowed to 1 or -1, with the detail in error.
 */
#include "core/export/writers/export_writers.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

#include "core/export/writers/content_space_conversions.h"
#include "core/export/writers/display_conversions.h"
#include "core/export/writers/installation_export.h"
#include "core/export/writers/map_conversions.h"
#include "core/export/writers/mesh_export.h"
#include "core/export/writers/mpcdi_export.h"
#include "core/export/writers/split_parts.h"
#include "core/export/writers/text_grid_export.h"

namespace lw {
namespace {

constexpr int32_t kErrorNone = 0;
constexpr int32_t kErrorNoTask = 13;
constexpr int32_t kErrorNoMemory = 43;
constexpr int32_t kErrorNothingToExport = 81;

// Task flags of the split-part combination.
constexpr uint32_t kExportSeparatedSplitDisplays = 0x20;
constexpr uint32_t kExportSplitRemap = kExportRemapSplitParts;
constexpr uint32_t kExportBlankUnusedSplitParts = kExportBlankSplitGaps;

// The exchange formats' writers, which also count the files they wrote and failed.
int WriteMesh(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer, SLWExportCalib* calib,
              const SLWExportOpDef* task, int32_t* error) {
  // The table's signature has no place for file counts, so the adapters pass null and only the
  // return value and error reach the caller.
  return WriteDirectXMeshExport(files, writer, calib, task, error, nullptr);
}
int WriteTextGrid(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                  SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error) {
  return WriteTextGridExport(files, writer, calib, task, error, nullptr);
}
int WriteInstallation(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                      SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error) {
  return WriteMipsInstallation(files, writer, calib, task, error, nullptr);
}
int WriteMpcdi(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer, SLWExportCalib* calib,
               const SLWExportOpDef* task, int32_t* error) {
  return WriteMpcdiExport(files, writer, calib, task, error, nullptr);
}

// The format that writes nothing: the export succeeds.
int WriteNothing(SLWExportFileEntries*, const SLWWarpBlendWriter*, SLWExportCalib*,
                 const SLWExportOpDef*, int32_t* error) {
  *error = kErrorNone;
  // Format 3 needs a writer of its own although there is nothing to write: with a null writer,
  // WriteExportFormat would refuse the task with error 79.
  return 1;
}

constexpr ExportConversionStep kNoStep = nullptr;

// Position matters: FindExportFormat takes the entry at index format - 1 and never compares the
// format field, so entries stay in ascending order without gaps. Formats 8, 20 and 23 have neither
// writer nor steps, which keeps the numbers after them in place. A trailing true sets rendersMaps,
// as for formats 14 to 16 and 18.
const SLWExportFormatEntry kFormats[] = {
    {1, "lbx separated", "generic export format, separated", &WriteSeparatedWarpBlendFiles, kNoStep,
     kNoStep, kNoStep},
    {2, "lbx", "Tarsel/Orvane format", &WriteWarpBlendFile, kNoStep, kNoStep, kNoStep},
    {3, "DWM", "DWM mechanism inter-app format", &WriteNothing, kNoStep, kNoStep, kNoStep},
    {4, "x-file", "DirectX .x-File mesh", &WriteMesh, kNoStep, kNoStep, kNoStep},
    {5, "openwarp", "RuvoZado\xC2\xB2 text grid", &WriteTextGrid, kNoStep, kNoStep, kNoStep},
    {6, "mips", "Barco MIPS format", &WriteInstallation, kNoStep, kNoStep, kNoStep},
    {7, "MPCDI v1", "VESA MPCDI v1", &WriteMpcdi, kNoStep, kNoStep, kNoStep},
    {8, "limit file conversion", "!! Not a regular type !!", nullptr, kNoStep, kNoStep, kNoStep},
    {9, "custom content space conversion", "custom content space", nullptr,
     &InitContentSpaceConversion, &ApplyCustomContentSpace, &StoreContentSpaceMaps},
    {10, "observer conversion", "observer conversion", nullptr, &InitObserverConversion,
     &ObserverConversion, &StoreObserverMaps},
    {11, "exclude compound display", "exclude compound displays", nullptr, &ExcludeCompoundDisplays,
     kNoStep, kNoStep},
    {12, "add vc to P2C", "add VC to display geometry", nullptr, &InitAddVcConversion,
     &AddVcToDisplayGeometry, &StoreAddVcMaps},
    {13, "camera content space translation", "camera content space translation", nullptr,
     &InitCameraSpaceConversion, kNoStep, &StoreCameraSpaceMaps},
    {14, "pseudo 3D plane", "camera to flat screen", nullptr, &InitPseudo3DConversion,
     &PseudoProjection, &StorePseudo3DMaps, true},
    {15, "pseudo 3D sphere", "fisheye to spherical dome", nullptr, &InitPseudo3DConversion,
     &PseudoProjection, &StorePseudo3DMaps, true},
    {16, "pseudo 3D cylinder", "fisheye to cylindrical panorama", nullptr, &InitPseudo3DConversion,
     &PseudoProjection, &StorePseudo3DMaps, true},
    {17, "merge calibration", "merge calibrations", nullptr, &MergeCalibrations, kNoStep, kNoStep},
    {18, "auto pose", "display auto pose", nullptr, &InitAutoPoseConversion, kNoStep, &AutoPose,
     true},
    {19, "clone calibration", "clone calibration", nullptr, &CloneCalibrations, kNoStep, kNoStep},
    {20, "apply vc", "apply vc", nullptr, kNoStep, kNoStep, kNoStep},
    {21, "remove P2C outlier", "remove P2C outlier", nullptr, &InitOutlierConversion,
     &RemoveMapOutliers, &StoreFilteredMaps},
    {22, "smooth P2C", "smooth P2C", nullptr, &InitSmoothConversion, &SmoothMap,
     &StoreFilteredMaps},
    {23, "limit mapping conversion", "!! Not a regular type !!", nullptr, kNoStep, kNoStep,
     kNoStep},
};
// This checks the number of entries, not their order; two swapped entries would still compile and
// send tasks to the wrong functions.
static_assert(std::size(kFormats) == kExportFormatLast);

// One of the two values being at least 1 is enough to make the display a part; a display with both
// at 0 is whole and is left out of the combination.
bool IsSplitPart(const SLWExportDisplay* display) {
  const SLWDeviceInfo& info = display->compound.PrjInfo;
  return info.splitRowQ >= 1 || info.splitColQ >= 1;
}

}  // namespace

// The range check comes first because the number is used as an index: format 6 gives kFormats[5],
// while 0 and 24 give null.
const SLWExportFormatEntry* FindExportFormat(int32_t format) {
  if (format < 1 || format > kExportFormatLast) return nullptr;
  return &kFormats[format - 1];
}

// The order of the checks decides which error is seen. A calibration without displays is reported
// before the format is looked up, so even an unknown format then returns 1 with error 81. Split
// parts are combined before the lookup too, so the calibration may have changed when a format is
// refused.
int WriteExportFormat(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                      SLWExportCalib* calib, const SLWExportOpDef* task, bool firstPass,
                      int32_t* error) {
  if (task == nullptr || calib == nullptr) {
    *error = kErrorNoTask;
    return -1;
  }
  if (calib->displays.head == nullptr) {
    *error = kErrorNothingToExport;
    // An empty calibration counts as success, so a caller that wants to tell it from a real export
    // has to look at error as well as the result.
    return 1;
  }
  if (firstPass && (task->fCommonParam & kExportSeparatedSplitDisplays) == 0) {
    // The monitor numbers are gathered in a pass of their own, so that the display list is not
    // being walked while CombineSplitParts works on the calibration. Each monitor is noted once:
    // four parts on one monitor give one entry and one combination.
    std::vector<uint32_t> monitors;
    for (SLWExportDisplay* d = calib->displays.head; d != nullptr; d = d->next) {
      const auto monitor = static_cast<uint32_t>(d->compound.PrjInfo.iWord0);
      if (!IsSplitPart(d) ||
          std::find(monitors.begin(), monitors.end(), monitor) != monitors.end()) {
        continue;
      }
      // Running out of memory here becomes error 43 instead of an exception, and no monitor has
      // been combined yet at that point.
      try {
        monitors.push_back(monitor);
      } catch (const std::bad_alloc&) {
        *error = kErrorNoMemory;
        return -1;
      }
    }
    const bool remap = (task->fCommonParam & kExportSplitRemap) != 0;
    const bool blank = (task->fCommonParam & kExportBlankUnusedSplitParts) != 0;
    // The writer may be null, in which case the parts are combined without a core name.
    const char* localCore = writer != nullptr ? writer->coreName : nullptr;
    // A monitor whose parts cannot be combined keeps them as displays of their own.
    for (uint32_t monitor : monitors)
      CombineSplitParts(task, calib, monitor, remap, blank, localCore);
  }
  const SLWExportFormatEntry* entry = FindExportFormat(task->tFormat);
  // A format outside the table and a conversion format, whose writer is null, are refused alike.
  if (entry == nullptr || entry->write == nullptr) {
    *error = kExportErrorUnhandled;
    return -1;
  }
  *error = kErrorNone;
  // Writers report failure with 0 while this function reports it with -1; the error the writer set
  // is passed on untouched.
  if (entry->write(files, writer, calib, task, error) != 1) return -1;
  *error = kErrorNone;
  return 1;
}

}  // namespace lw

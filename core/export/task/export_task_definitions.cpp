// The extended tasks of an export's operation definitions: per export display, each extended
// conversion that is for the display runs on its maps with the task record replaced by the
// extended task's, and the maps and the record are put back afterwards, so that the export
// writes what it would have written without them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/api/core_runtime.h"
#include "core/api/startup/log_writers.h"
#include "core/export/task/export_task_agent.h"
#include "core/export/writers/conversion_compute.h"
#include "core/export/writers/map_conversions.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/imaging/grid/warp_grid_xml.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrTaskNothingToDo = 1;
constexpr int kErrTaskNoImage = 40;
constexpr int32_t kBackupImage = 0;
constexpr int32_t kWarpTag = 1;
constexpr int32_t kPositionsTag = 4;
constexpr uint32_t kRenderFeatureModelFlag = 0x10;
// StartConversion has no case for this format, so it runs as an extended task of the definitions
// and not as a conversion of selected compounds.
constexpr int32_t kFormatApplyVc = 20;

// The index of the image's plane with the tag, else -1.
int32_t PlaneTagged(const lw::SLWImage* image, int32_t tag) {
  for (int32_t i = 0; i < lw::SLWImage::PlaneCount(image); ++i) {
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, i);
    if (plane != nullptr && plane->userWord == tag) return i;
  }
  return -1;
}

// Stops at the terminator or at the array's end, so a text that fills its array without a
// terminator is still read within bounds.
std::string Narrow(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return lwos::Utf16ToUtf8(std::u16string_view(text, n));
}

// Equal texts without regard to the case of their ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Maps A to Z and nothing else, so accented letters still have to match byte for byte. The size
  // comparison comes first because std::equal is given no end for b.
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// Result 1 with error 1 means passed over, so callers have to look at both: RunDefinitionTasks
// goes on to the conversion just when the error is 0.
int Skipped(int* error) {
  if (error != nullptr) *error = kErrTaskNothingToDo;
  return 1;
}

}  // namespace

// The record is reset after every extended task, but the maps are not: a later task works on what
// the earlier ones left in the map, and the backup is put back once, at the end or on a failure.
int CLWPA_CalibCommerceTask::RunDefinitionTasks(int* error) {
  if (taskDef.tasks.count == 0) return 1;
  const int kept = BackupDisplayMaps(error);
  if (kept < 0) return -1;
  if (kept == 0) return 1;
  for (int32_t i = 0; i < taskDef.tasks.count; ++i) {
    int ranError = 0;
    int ran = RunDefinitionTask(i, &ranError);
    if (ran == 1 && ranError == 0) ran = RunExtendedConversion(&ranError);
    // Each extended task starts from the export's own task record.
    if (Task() != nullptr) *Task() = keptTask;
    if (ran < 0) {
      // Called with null so that a failing restore cannot replace ranError, the number of the
      // extended task that failed.
      RestoreDisplayMaps(nullptr);
      return StepFailure(error, ranError);
    }
  }
  return RestoreDisplayMaps(error) < 0 ? -1 : 1;
}

int CLWPA_CalibCommerceTask::BackupDisplayMaps(int* error) {
  lw::SLWExportOpDef* task = Task();
  lw::SLWExportDisplay* display = lw::ExportDisplayAt(&exportCalib, iDisplay);
  if (task == nullptr || display == nullptr || exportCalib.bValid == 0) {
    if (error != nullptr) *error = kErrTaskNothingToDo;
    return 0;
  }
  // The image is copied before the record is kept, and bTaskKept is set last. After a failed copy
  // that flag is not raised, so RestoreDisplayMaps does not put back a record that was never kept.
  if (!display->images[kBackupImage].CopyFrom(display->images[lw::kExportMapImage])) {
    return StepFailure(error, kErrTaskRead);
  }
  keptTask = *task;
  bTaskKept = true;
  if (error != nullptr) *error = 0;
  return 1;
}

int CLWPA_CalibCommerceTask::RestoreDisplayMaps(int* error) {
  if (!bTaskKept) return 0;
  bTaskKept = false;
  if (Task() != nullptr) *Task() = keptTask;
  lw::SLWExportDisplay* display = lw::ExportDisplayAt(&exportCalib, iDisplay);
  if (display == nullptr || lw::SLWImage::PlaneCount(&display->images[kBackupImage]) < 1) return 1;
  const bool restored =
      display->images[lw::kExportMapImage].CopyFrom(display->images[kBackupImage]);
  lw::SLWImage::Reset(&display->images[kBackupImage]);
  return restored ? 1 : StepFailure(error, kErrTaskRead);
}

// The sense is reversed: 0 means yes. A caller that tests for != 0, as RunExtendedConversion does,
// asks whether this is not a definition conversion.
int CLWPA_CalibCommerceTask::IsDefinitionConversion() const {
  const lw::SLWExportOpDef* task = Task();
  return taskDef.bLoaded != 0 && task != nullptr && task->iCategory == kExportKindConvert ? 0 : 1;
}

// The tests and preparations come first and the task record is overwritten last, so an extended
// task that is skipped or fails here leaves the record alone.
int CLWPA_CalibCommerceTask::RunDefinitionTask(int32_t i, int* error) {
  lw::SLWExportOpDef* task = Task();
  lw::SLWExportDisplay* display = lw::ExportDisplayAt(&exportCalib, iDisplay);
  if (task == nullptr || display == nullptr || i < 0 || i >= taskDef.tasks.count) {
    return Skipped(error);
  }
  const lw::SLWExportTask& extended = taskDef.tasks[i];
  if (extended.def.iCategory != kExportKindConvert) return Skipped(error);
  const lw::SLWDeviceInfo& info = display->compound.PrjInfo;
  if (extended.szText[0] != 0 && Narrow(extended.szText, std::size(extended.szText)) !=
                                     Narrow(info.descStr, std::size(info.descStr))) {
    return Skipped(error);
  }
  // A definition without a core is for this core's displays only.
  const std::string displayCore =
      display->coreName[0] != '\0' ? display->coreName : std::string(remote.localCore);
  const std::string wanted =
      extended.szName[0] != '\0' ? std::string(extended.szName) : std::string(remote.localCore);
  // With local core "A", a display and a definition that both name no core are taken as "A" and
  // match; a definition naming "B" matches just the displays whose coreName is "B".
  if (displayCore != wanted) return Skipped(error);
  lw::SLWImage* map = &display->images[lw::kExportMapImage];
  switch (extended.def.tFormat) {
    case 10: {
      auto space = std::make_unique<lw::SLWContentSpace>();
      int err = 0;
      if (core == nullptr || core->frontend.GetContentSpace(extended.def.customCntSpaceName,
                                                            space.get(), &err, timeout) != 1) {
        return StepFailure(error, kErrTaskRead);
      }
      // Checked before the new space replaces the member, so a map without a positions plane ends
      // with error 5 and the earlier space still in place.
      if (PlaneTagged(map, kPositionsTag) < 0) return StepFailure(error, kErrTaskNoBlock);
      contentSpace = std::move(space);
      break;
    }
    case 14:
    case 15:
    case 16: {
      constexpr int32_t kPositionsPlane = 3;
      // The positions go into plane 3, so four planes are needed: a map with two is grown to four,
      // one with five keeps its count.
      if (lw::SLWImage::PlaneCount(map) <= kPositionsPlane &&
          lw::SLWImage::SetPlaneCount(map, kPositionsPlane + 1) != 1) {
        return StepFailure(error, kErrTaskNoImage);
      }
      lw::SLWImageBuffer* warp = lw::SLWImage::GetPlane(map, lw::kExportWarpPlane);
      lw::SLWImageBuffer* positions = lw::SLWImage::GetPlane(map, kPositionsPlane);
      if (warp == nullptr || positions == nullptr) return StepFailure(error, kErrTaskWrite);
      // Format 10 finds its planes by these tags, not by index. Since the maps carry over between
      // extended tasks, a format 14 task followed by a format 10 task on the same display gets its
      // positions plane this way.
      warp->userWord = kWarpTag;
      positions->userWord = kPositionsTag;
      break;
    }
    case 18:
    case kFormatApplyVc:
      break;
    default:
      return Skipped(error);
  }
  *task = extended.def;
  // The task record does not hold the extended task's display text and core name; ApplyExtendedVc
  // gets back to them through this index.
  iDefTask = i;
  if (error != nullptr) *error = 0;
  return 1;
}

// Name and folder are filled in independently: a task with a file name but no folder keeps its
// name and takes the main task's folder. The result goes into the record passed in, which
// RunDefinitionTasks resets afterwards, so the definitions themselves stay unchanged.
int CLWPA_CalibCommerceTask::ResolveExtendedFile(lw::SLWExportOpDef* task, int* error) {
  const lw::SLWExportOpDef& main = taskDef.mainTask;
  if (task->szFileName[0] == '\0') {
    if (main.szFileName[0] == '\0') return StepFailure(error, kErrTaskNoBlock);
    std::memcpy(task->szFileName, main.szFileName, sizeof task->szFileName);
  }
  if (task->szFolder[0] == '\0') {
    if (main.szFolder[0] != '\0') {
      std::memcpy(task->szFolder, main.szFolder, sizeof task->szFolder);
    } else if (core != nullptr) {
      core->frontend.GetExportFolder(task->szFolder, nullptr, timeout);
    }
  }
  return 1;
}

int CLWPA_CalibCommerceTask::ApplyExtendedVc(lw::SLWExportConversionStep* work, int* error) {
  if (exportCalib.bValid == 0 || exportCalib.displays.head == nullptr) {
    return StepFailure(error, kErrTaskBadBlock);
  }
  if (iDefTask < 0 || iDefTask >= taskDef.tasks.count) return Skipped(error);
  const lw::SLWExportTask& extended = taskDef.tasks[iDefTask];
  const lw::SLWExportDisplay& display = *work->display;
  const std::string displayCore =
      display.coreName[0] != '\0' ? display.coreName : std::string(remote.localCore);
  // An empty field matches anything here, but RunDefinitionTask has already compared display and
  // core exactly before replacing the record, so this test cannot let in more displays than that
  // one did.
  const bool forDisplay =
      (extended.szText[0] == 0 ||
       SameIgnoringCase(Narrow(extended.szText, std::size(extended.szText)),
                        Narrow(display.compound.PrjInfo.descStr,
                               std::size(display.compound.PrjInfo.descStr)))) &&
      (extended.szName[0] == '\0' || SameIgnoringCase(extended.szName, displayCore));
  if (!forDisplay) return Skipped(error);
  if (ResolveExtendedFile(work->task, error) < 0) return -1;
  // Joined as they stand, so the folder text has to end with its own separator.
  const std::string path = std::string(work->task->szFolder) + work->task->szFileName;
  lw::SLWWarpGrid grid;
  if (lw::ReadWarpGridXml(path.c_str(), &grid) != 1) return StepFailure(error, kErrTaskNoBlock);
  int32_t stepError = 0;
  if (lw::ApplyVcGrid(work, grid, &stepError) < 0) return StepFailure(error, stepError);
  return 1;
}

// Works on the record that RunDefinitionTask has just put in place; unless definitions are loaded
// and that record is a conversion, the call is skipped.
int CLWPA_CalibCommerceTask::RunExtendedConversion(int* error) {
  lw::SLWExportOpDef* task = Task();
  lw::SLWExportDisplay* display = lw::ExportDisplayAt(&exportCalib, iDisplay);
  if (IsDefinitionConversion() != 0 || display == nullptr) return Skipped(error);
  char folder[260] = {};
  lw::SLWExportConversionStep work;
  work.task = task;
  work.calib = &exportCalib;
  work.display = display;
  work.displayAgent = displayAgent;
  work.contentSpace = contentSpace.get();
  work.coreName = remote.localCore;
  work.frontend = core != nullptr ? &core->frontend : nullptr;
  work.reportFolder =
      core != nullptr && core->frontend.GetDataFolder(folder, sizeof folder, nullptr, timeout) == 1
          ? folder
          : nullptr;
  work.timeout = timeout;
  int32_t stepError = 0;
  int result = 1;
  switch (task->tFormat) {
    case 14:
    case 15:
    case 16:
      result = lw::PseudoProjection(&work, &stepError);
      break;
    case 18:
      if (ResolveExtendedFile(task, error) < 0) return -1;
      result = lw::AutoPose(&work, &stepError);
      break;
    case kFormatApplyVc:
      if (ApplyExtendedVc(&work, error) < 0) return -1;
      break;
    case 10: {
      lw::SLWImage* map = &display->images[lw::kExportMapImage];
      // Uses the first pose of the space RunDefinitionTask fetched. A space without poses gives
      // null, the projection is then not called, and the step fails with error 13.
      const lw::SLWPoseRecord* pose = contentSpace != nullptr && contentSpace->poses.count > 0
                                          ? &contentSpace->poses.data[0]
                                          : nullptr;
      const float* p = task->vParam0;
      if (pose == nullptr || lw::ProjectMapThroughPose(map, PlaneTagged(map, kWarpTag), pose,
                                                       PlaneTagged(map, kPositionsTag), p[0], p[1],
                                                       p[2], p[3], &stepError) != 1) {
        return StepFailure(error, stepError != 0 ? stepError : kErrTaskBadBlock);
      }
      // A file written afterwards carries no model flag.
      display->compound.MethDesc.fDefRenderFeature &= ~kRenderFeatureModelFlag;
      exportCalib.compound.MethDesc.fDefRenderFeature &= ~kRenderFeatureModelFlag;
      break;
    }
    default:
      return Skipped(error);
  }
  const lw::SLWExportFormatEntry* entry = lw::FindExportFormat(task->tFormat);
  const std::string line =
      std::string("extended export conversion task: \"") +
      (entry != nullptr ? entry->fileText : "") + "\" on display: \"" +
      Narrow(display->compound.PrjInfo.descStr, std::size(display->compound.PrjInfo.descStr)) +
      "\" core: \"" + (display->coreName[0] != '\0' ? display->coreName : "local") + "\"";
  lw::LogCommonInfo(line.c_str(), timeout);
  // Tested after the log line, so a failed pseudo projection or auto pose is logged as well;
  // formats 10 and 20 return on failure before reaching it.
  if (result < 0) return StepFailure(error, stepError);
  if (error != nullptr) *error = 0;
  return 1;
}

}  // namespace LWRunTimeEnvironement

// The export task's work on one compound: its export calibration prepared from the core's
// calibration data, each display's maps finished through the shared display output, and the
// displays written in the task's format.
#include <cstring>
#include <string>
#include <string_view>

#include "core/agents/agent.h"
#include "core/api/core_runtime.h"
#include "core/export/task/export_calib_prepare.h"
#include "core/export/task/export_op_defs.h"
#include "core/export/task/export_task_agent.h"
#include "core/export/writers/export_display_maps.h"
#include "core/export/writers/export_writers.h"
#include "core/imaging/analysis/map_reports.h"
#include "core/imaging/images/map_render_request.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/runtime/base/fixed_text.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/clock.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kFlagDisplayCompound = 0x2;
constexpr uint32_t kFlagSuperCompound = 0x800;
constexpr uint32_t kFlagCompleteCompound = 0x100;
constexpr uint32_t kExportExactName = 0x100;
constexpr int kErrTaskNoCompound = 1;
constexpr uint32_t kRenderTimeout = 60'000;
// Geometry kinds of a display: a grid set by hand, a round cave, a manual adjustment.
constexpr int32_t kGeomSingleManual = 0;
constexpr int32_t kGeomRoundCave = 4;
constexpr int32_t kGeomManual = 5;
constexpr int32_t kWarpGridMinPoints = 4;

}  // namespace

int CLWPA_CalibCommerceTask::PrepareCompound(int* error) {
  lw::SLWExportCalib::Clear(&exportCalib);
  // The remote cores of the compound before are let go before the store is held.
  ReleaseRemote();
  const lw::SLWExportOpDef* task = Task();
  if (task == nullptr) return StepFailure(error, kErrTaskBadBlock);
  if (iCompound >= vSelected.count) {
    if (error != nullptr) *error = kErrTaskNoCompound;
    return 1;
  }
  auto* store = pResourceLink != nullptr
                    ? dynamic_cast<CLWDS_AbstractResources*>(pResourceLink->pDataSet)
                    : nullptr;
  if (store == nullptr || LockLinkForRead(pResourceLink) != 1) {
    return StepFailure(error, kErrTaskLock);
  }
  struct Unlock {
    CLWInterOb* link;
    ~Unlock() { link->Unlock(); }
  } unlock{pResourceLink};
  const lw::SLWCalibCompound& selected = vSelected.data[iCompound];
  lw::SLWCalibData* found = nullptr;
  if (store->calibs.head == nullptr ||
      lw::FindCalibDataOfCompound(&selected, store->calibs.head, &found) != 1 || found == nullptr) {
    return StepFailure(error, kErrTaskCalibNotFound);
  }
  lw::MakeCalibCompound(found, &exportCalib.compound);
  const lw::SLWContentSpace3DConvert& space = found->cntSpace3DConvert;
  const bool sized = space.cntSpaceW > 0 && space.cntSpaceH > 0;
  compoundContent[0] = sized ? space.cntSpaceW : 0;
  compoundContent[1] = sized ? space.cntSpaceH : 0;
  exportCalib.colorFactors = found->colorAdjustment;
  const uint32_t kind = found->MethDesc.fExtCalib & (kFlagDisplayCompound | kFlagSuperCompound);
  if (kind != 0) {
    if ((found->MethDesc.fExtCalib & kFlagCompleteCompound) == 0 &&
        lw::SLWWarpGrid::CopyFrom(&exportCalib.grid, &found->VCDef) != 1) {
      return StepFailure(error, kErrTaskCopy);
    }
    exportCalib.edgeBlend.flag = found->EdgeBlend.bAvailable;
    exportCalib.edgeBlend.values[0] = found->EdgeBlend.plateau;
    exportCalib.edgeBlend.values[1] = found->EdgeBlend.gradient;
    exportCalib.edgeBlend.values[2] = found->EdgeBlend.gamma;
  }
  if ((task->fCommonParam & lw::kExportNoMask) == 0 && lw::HasMappingData(&found->PrjMask) != 0 &&
      (found->PrjMask._fKindOf & 1) != 0 &&
      lw::SLWMask::CopyFrom(&exportCalib.mask, &found->PrjMask) != 1) {
    return StepFailure(error, kErrTaskCopy);
  }
  int32_t prepareError = 0;
  if (lw::PrepareExportDisplays(&prepareError, task, &exportCalib, &store->calibs) != 1) {
    return StepFailure(error, prepareError);
  }
  exportCalib.bValid = 1;
  if (task->iCategory == kExportKindExport && CollectCompoundRemoteCores(*found, error) != 1) {
    return -1;
  }
  if (task->iCategory != kExportKindConvert && Continue(error) != 1) return -1;
  if (error != nullptr) *error = 0;
  return 0;
}

int CLWPA_CalibCommerceTask::PrepareDisplayMaps(int* error) {
  const int built = BuildDisplayMaps(error);
  if (built != 0) return built;
  if (Continue(error) != 1) return -1;
  if (error != nullptr) *error = 0;
  return 0;
}

int CLWPA_CalibCommerceTask::RenderIntoWarpPlane(int32_t job, lw::SLWImage* map,
                                                 const lw::SLWWarpGrid& grid, bool compose,
                                                 const int32_t* canvas) {
  // Composed over the whole content: a rectangle without width, on the canvas given (else one of
  // the map's size).
  float wholeContent[lw::kCanvasMapSizedWords] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  lw::SLWMapRenderRequest request;
  request.kind = job;
  request.image = map;
  request.plane = lw::kExportWarpPlane;
  request.object = &grid;
  if (compose) {
    request.paramBlock = wholeContent;
    request.paramCount = 5;
    if (canvas != nullptr) {
      wholeContent[5] = static_cast<float>(canvas[0]);
      wholeContent[6] = static_cast<float>(canvas[1]);
      request.paramCount = lw::kCanvasMapSizedWords;
    }
  }
  if (displayAgent == nullptr) return 0;
  return CLWAgent::SendRequest(displayAgent, lw::kAgentMsgMapRender, &request, kRenderTimeout) == 1
             ? 1
             : 0;
}

int CLWPA_CalibCommerceTask::WarpBlendPlane(lw::SLWImage* map, const lw::SLWWarpGrid& grid) {
  // The colours as they are, worked at the map's size, no working-size flags.
  const float block[7] = {1.0f,
                          1.0f,
                          1.0f,
                          0.0f,
                          static_cast<float>(map->desc.Width),
                          static_cast<float>(map->desc.Height),
                          0.0f};
  lw::SLWMapRenderRequest request;
  request.kind = lw::kImageJobWarpedImage;
  request.image = map;
  request.plane = lw::kExportBlendPlane;
  request.object = &grid;
  request.paramBlock = block;
  request.paramCount = 7;
  if (displayAgent == nullptr) return 0;
  return CLWAgent::SendRequest(displayAgent, lw::kAgentMsgMapRender, &request, kRenderTimeout) == 1
             ? 1
             : 0;
}

int CLWPA_CalibCommerceTask::BuildDisplayMaps(int* error) {
  lw::SLWExportDisplay* display = lw::ExportDisplayAt(&exportCalib, iDisplay);
  const lw::SLWExportOpDef* task = Task();
  if (exportCalib.displays.head == nullptr || task == nullptr) {
    if (error != nullptr) *error = kErrTaskNothing;
    return 1;
  }
  if (display == nullptr) {
    if (error != nullptr) *error = kErrTaskNoCompound;
    return 1;
  }
  lw::SLWImage* map = &display->images[lw::kExportMapImage];
  lw::SLWImageBuffer* warp = lw::SLWImage::GetPlane(map, lw::kExportWarpPlane);
  if (warp == nullptr) return StepFailure(error, kErrTaskRead);
  const bool noVC = (task->fCommonParam & kExportNoVC) != 0;
  // The display's calibration kind is its geometry kind.
  const int32_t kind = display->compound.MethDesc.tCorrGeom;
  // The calibration the maps come from: the display's own, or its compound's.
  const bool compound =
      (exportCalib.compound.MethDesc.fExtCalib & (kFlagDisplayCompound | kFlagSuperCompound)) != 0;
  const lw::SLWWarpGrid* grid = compound ? &exportCalib.grid : &display->grids[0];
  if (kind == kGeomSingleManual) {
    // A grid set by hand is the display's whole geometry: its map is the grid's.
    if (!noVC) {
      if (grid->points.count < kWarpGridMinPoints) return StepFailure(error, kErrTaskRead);
      if (RenderIntoWarpPlane(lw::kImageJobWarpGridMap, map, *grid, false) != 1) {
        return StepFailure(error, kErrTaskRender);
      }
    }
    warp->state = 1;
  } else if (kind == kGeomManual &&
             (display->compound.MethDesc.fExtCalib & kFlagCompleteCompound) == 0 &&
             lw::ExportPrepareSettings(task).geometry) {
    // A display adjusted by hand: its grid, seen from the display, drawn by the display output
    // gives the content position of every display pixel.
    lw::SLWWarpGrid fromDisplay;
    if (display->grids[0].points.count < kWarpGridMinPoints) {
      return StepFailure(error, kErrTaskRead);
    }
    if (!lw::DisplayFrameGrid(display->grids[0], &fromDisplay)) {
      return StepFailure(error, kErrTaskCopy);
    }
    // The output draws straight, curved or perspective cells; a grid stored with another
    // interpolation word is drawn with straight ones.
    if (fromDisplay.tPtInterpolate < 0 || fromDisplay.tPtInterpolate > 2) {
      fromDisplay.tPtInterpolate = 0;
    }
    if (RenderIntoWarpPlane(lw::kImageJobWarpGridMap, map, fromDisplay, false) != 1) {
      return StepFailure(error, kErrTaskRender);
    }
    warp->state = 1;
    // In a compound the grid places the display on the canvas (of the compound's content size
    // where it has one), which the compound's virtual canvas turns into the content.
    if (!noVC && compound) {
      if (grid->points.count < kWarpGridMinPoints) return StepFailure(error, kErrTaskRead);
      const bool sized = compoundContent[0] > 0 && compoundContent[1] > 0;
      if (RenderIntoWarpPlane(lw::kImageJobCanvasMap, map, *grid, true,
                              sized ? compoundContent : nullptr) != 1) {
        return StepFailure(error, kErrTaskRender);
      }
    }
  } else if (kind == kGeomManual && lw::ExportPrepareSettings(task).geometry) {
    // A display that fills its part of the content with a map of its own: its grid, drawn onto
    // the display's pixels, takes the blend and gives the content position of its part.
    if (display->grids[0].points.count < kWarpGridMinPoints) {
      return StepFailure(error, kErrTaskRead);
    }
    lw::SLWImageBuffer* blend = lw::SLWImage::GetPlane(map, lw::kExportBlendPlane);
    if (blend != nullptr && lw::SLWImageBuffer::IsFilled(blend) != 0 &&
        WarpBlendPlane(map, display->grids[0]) != 1) {
      return StepFailure(error, kErrTaskRender);
    }
    lw::SLWWarpGrid inPart;
    if (lw::SLWWarpGrid::CopyFrom(&inPart, &display->grids[0]) != 1) {
      return StepFailure(error, kErrTaskCopy);
    }
    lw::IntoContentPart(&inPart, display->compound.PartCntInfo);
    if (RenderIntoWarpPlane(lw::kImageJobWarpGridMap, map, inPart, false) != 1) {
      return StepFailure(error, kErrTaskRender);
    }
    warp->state = 1;
  } else if (warp->state == 0) {
    // The preparation made no map of this display: there is nothing to export.
    return StepFailure(error, kErrTaskRead);
  } else if (!noVC && kind != kGeomRoundCave && kind != kGeomManual) {
    // A measured map holds camera (or canvas) positions: the virtual canvas turns them into
    // content positions, as the display output shows them.
    if (grid->points.count < kWarpGridMinPoints) return StepFailure(error, kErrTaskRead);
    if (RenderIntoWarpPlane(lw::kImageJobCanvasMap, map, *grid, true) != 1) {
      return StepFailure(error, kErrTaskRender);
    }
  }
  // Where the display's own mask is closed its warp points are not valid, whatever its kind.
  const lw::SLWImage* mask = &display->images[lw::kExportMaskImage];
  const bool masked = lw::SLWImage::GetPlane(mask, 0) != nullptr;
  if (masked) lw::MaskWarpMap(mask, map);
  if (lw::SLWImage::GetPlane(&exportCalib.mask.MaskBmp, 0) != nullptr &&
      lw::HasMappingData(&exportCalib.mask) != 0) {
    lw::MultiplyBlendByContent(map, &exportCalib.mask.MaskBmp);
  }
  if (masked) lw::MultiplyBlendByMask(mask, map);
  if (warp->state != 0) {
    lw::AnalyzeMapCoverage(nullptr, map->desc.tImage, &display->coverage, map->desc.Width,
                           map->desc.Height, map->desc.BytPerLn, warp->data, nullptr);
  }
  if (error != nullptr) *error = 0;
  return 0;
}

int CLWPA_CalibCommerceTask::ExportCore(int* error) {
  lw::SLWExportOpDef* task = Task();
  if (task == nullptr || exportCalib.displays.head == nullptr) return 1;
  // One core's displays at a time: those of another core first (in the order of their first
  // display), this core's last.
  const char* other = nullptr;
  for (const lw::SLWExportDisplay* d = exportCalib.displays.head; d != nullptr; d = d->next) {
    if (d->coreName[0] != '\0' &&
        std::strncmp(d->coreName, remote.localCore, sizeof d->coreName) != 0) {
      other = d->coreName;
      break;
    }
  }
  const std::string target =
      other != nullptr
          ? std::string(other, strnlen(other, sizeof exportCalib.displays.head->coreName))
          : std::string();
  lw::SLWExportCalib part;
  if (lw::SLWExportCalib::Assign(&part, &exportCalib) != 1) {
    return StepFailure(error, kErrTaskListMemory);
  }
  for (lw::SLWExportDisplay* d = exportCalib.displays.head; d != nullptr;) {
    lw::SLWExportDisplay* next = d->next;
    if (other == nullptr || std::strncmp(d->coreName, target.c_str(), sizeof d->coreName) == 0) {
      lw::RemoveExportDisplay(d, &exportCalib);
      lw::AddExportDisplay(d, &part);
    }
    d = next;
  }
  part.bValid = exportCalib.bValid;
  const lw::SLWExportOpDef kept = *task;
  char* fileName = task->szFileName;
  char* dot = std::strrchr(fileName, '.');
  const bool exact =
      (task->fCommonParam & kExportExactName) != 0 && task->tFormat == lw::kExportFormatWarpBlend;
  const bool lbx = dot != nullptr && std::strcmp(dot, ".lbx") == 0;
  if (lbx && (!exact || other != nullptr)) *dot = '\0';
  if (other != nullptr) {
    // Another core's files are told apart by its name.
    std::string named = std::string(fileName) + "_" + target;
    if (lbx && exact) named += ".lbx";
    if (named.size() >= sizeof task->szFileName) return StepFailure(error, kErrTaskWrite);
    lw::StoreFixedText(task->szFileName, named);
  }
  lw::SLWWarpBlendWriter writer;
  writer.compoundCount = vSelected.count;
  writer.brandingKind = iBranding;
  writer.coreName = other != nullptr ? target.c_str() : state.name;
  int32_t written = 0;
  const int result = lw::WriteExportFormat(&vExported, &writer, &part, task, true, &written);
  *task = kept;
  if (result != 1) return StepFailure(error, written);
  const char* label = other != nullptr              ? target.c_str()
                      : remote.localCore[0] != '\0' ? remote.localCore
                                                    : "local";
  if (taskDef.transfers.count > 0 && WriteTransferFiles(kept, writer, &part, label, error) != 1) {
    return -1;
  }
  if (Continue(error) != 1) return -1;
  if (error != nullptr) *error = 0;
  return 0;
}

int CLWPA_CalibCommerceTask::WriteTransferFiles(const lw::SLWExportOpDef& task,
                                                const lw::SLWWarpBlendWriter& writer,
                                                lw::SLWExportCalib* source, const char* targetCore,
                                                int* error) {
  char folder[260] = {};
  if (core == nullptr ||
      core->frontend.GetDataFolder(folder, sizeof folder, nullptr, timeout) != 1) {
    return StepFailure(error, kErrTaskRead);
  }
  const char* target = targetCore;
  for (int32_t i = 0; i < taskDef.transfers.count; ++i) {
    const lw::SLWExportTransferTask& transfer = taskDef.transfers[i];
    lw::SLWExportCalib pass;
    if (lw::SLWExportCalib::Assign(&pass, source) != 1) {
      return StepFailure(error, kErrTaskListMemory);
    }
    if (lw::MoveExportDisplays(&transfer, &pass, source, remote.localCore) == 0) continue;
    lw::SLWExportOpDef again = task;
    std::string path;
    lwos::FILETIME now{};
    lwos::GetSystemTimeAsFileTime(&now);
    if (!lw::TransferFileName(&path, folder, lwos::FileTimeToUint64(now), target)) {
      return StepFailure(error, kErrTaskWrite);
    }
    const size_t slash = path.rfind('/');
    lw::StoreFixedText(again.szFolder, std::string_view(path).substr(0, slash + 1));
    lw::StoreFixedText(again.szFileName, std::string_view(path).substr(slash + 1));
    again.fCommonParam &= ~kExportExactName;
    again.tFormat = transfer.iKind;
    again.vParam0[2] = static_cast<float>(transfer.vCntOffsetX);
    again.vParam0[3] = static_cast<float>(transfer.vCntOffsetY);
    lw::SLWExportFileEntries files;
    int32_t written = 0;
    const int result = lw::WriteExportFormat(&files, &writer, &pass, &again, false, &written);
    for (int32_t f = 0; result == 1 && f < files.count; ++f) {
      const std::u16string wide = lwos::Utf8ToUtf16(files[f].file.path);
      if (vTransfers.PushBack(lw::MakeTransferRecord(transfer, wide.c_str())) != 1) {
        lw::ReleaseExportFileEntries(&files);
        return StepFailure(error, kErrTaskListMemory);
      }
    }
    lw::ReleaseExportFileEntries(&files);
    if (result != 1) return StepFailure(error, written);
  }
  return 1;
}

int CLWPA_CalibCommerceTask::TransferFile(int* error) {
  lw::SLWTransferServices services;
  char folder[260] = {};
  if (core != nullptr &&
      core->frontend.GetDataFolder(folder, sizeof folder, nullptr, timeout) == 1) {
    services.exchangeFolder = folder;
  }
  services.postContinue = [this] { return Continue(nullptr); };
  int32_t failure = 0;
  const int result = lw::TransferFile(&remote, vTransfers, services, &failure);
  if (result < 0) return StepFailure(error, failure);
  if (error != nullptr) *error = 0;
  return result;
}

}  // namespace LWRunTimeEnvironement

/*
 * Builds export records for displays calibrated on other cores and fills them from those cores'
 * network answers. TakeNetResult is the entry point for a controller result: it asks NetResultFor
 * whether the result belongs to the current step, passes the payload to the store function for its
 * command, and asks again with the outcome. Compound lists go into the remote core's node, where
 * AddRemoteSuperCompoundDisplays reads them, so they have to arrive before it runs. Item answers
 * go into the current display record, whose planes change from state 0 to 1 as they are filled.
 */
#include "core/export/task/remote_export_displays.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/agents/data_sets/remote_core_feature.h"
#include "core/api/core_runtime.h"

#include "core/export/task/export_calib_prepare.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/output/maps/correction_cpu_maps.h"
#include "core/runtime/records/runtime_option_values.h"

namespace lw {

namespace {

constexpr int32_t kWarpTag = 1;
constexpr int32_t kBlendTag = 3;
constexpr int32_t k3DPlane = 3;

int Result(int32_t* error, int32_t value, int result) {
  if (error != nullptr) *error = value;
  return result;
}

uint32_t Flags(const SLWCalibCompound& compound) {
  return compound.MethDesc.fExtCalib;
}

bool IsSingleDisplay(const SLWCalibCompound& compound) {
  return (Flags(compound) & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) == 0;
}

void MarkFilled(SLWImageBuffer* plane, int32_t tag) {
  SLWImageBuffer::Stamp(plane, 0);
  plane->state = 1;
  plane->userWord = tag;
}

// The export image of a remote display: the display's map size, format 6, cleared planes.
bool MakeExportImage(SLWExportDisplay* display, int32_t planes) {
  // Each axis falls back on its own: a map width of 0 takes rDimW even when the map height is
  // usable.
  const SLWCalibCompound& c = display->compound;
  const int32_t width = c.PrjBmp.Width > 0 ? c.PrjBmp.Width : c.PrjInfo.rDimW;
  const int32_t height = c.PrjBmp.Height > 0 ? c.PrjBmp.Height : c.PrjInfo.rDimH;
  SLWImage* image = &display->images[kExportMapImage];
  SLWImageDesc desc;
  if (width < 1 || height < 1 ||
      SLWImageDesc::Set(&desc, "export map", width, height, LW_PF_FLOAT_RGB, planes, 0, 0, 0) !=
          1 ||
      SLWImage::Create(image, &desc, 1) != 1 || SLWImage::PlaneCount(image) != planes) {
    return false;
  }
  for (int32_t i = 0; i < planes; ++i) {
    SLWImageBuffer* plane = SLWImage::GetPlane(image, i);
    if (plane == nullptr) return false;
    SLWImageBuffer::Clear(plane);
    plane->state = 0;
    plane->userWord = 0;
  }
  // No null check is needed here: the loop above got a plane for each index, and the counts passed
  // in, 2 or 4, cover both planes.
  SLWImage::GetPlane(image, kExportWarpPlane)->userWord = kWarpTag;
  SLWImage::GetPlane(image, kExportBlendPlane)->userWord = kBlendTag;
  return true;
}

// The answer's plane fits the image's plane i: same format and bytes.
SLWImageBuffer* FittingPlane(SLWImage* image, int32_t i, const SLWCalibItemAnswer& answer) {
  // The sign test comes before the cast, as a BytPerBm of -1 would turn into 4294967295. When a
  // plane is returned, writing the head's BytPerBm bytes into it stays inside plane->size.
  SLWImageBuffer* plane = SLWImage::GetPlane(image, i);
  if (plane == nullptr || plane->data == nullptr || answer.head.tImage != image->desc.tImage ||
      answer.head.BytPerBm != image->desc.BytPerBm || answer.head.BytPerBm < 0 ||
      plane->size < static_cast<uint32_t>(answer.head.BytPerBm)) {
    return nullptr;
  }
  return plane;
}

// The remote display's blend: its node's weights through the compound's blend curve, times
// colour factors made as the local export makes them of a node of this core, the node's measured
// colours (behind the weights) taken in reverse channel order, and only with bUseMeasuredBright.
int StoreBlend(SLWExportDisplay* display, const SLWCalibItemAnswer& answer) {
  SLWImage* image = &display->images[kExportMapImage];
  SLWImageBuffer* blend = FittingPlane(image, kExportBlendPlane, answer);
  if (blend == nullptr || answer.head.tChannel != LW_CH_FLOAT || answer.head.ChnPerPx != 3 ||
      answer.head.Width != image->desc.Width || answer.head.Height != image->desc.Height) {
    return 0;
  }
  float measured[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const uint32_t plane = static_cast<uint32_t>(answer.head.BytPerBm);
  // The colours start right behind the weights. For an 8 x 4 map of three floats a pixel the
  // weights take 384 bytes, so the 16 bytes of colours are read from a dataSize of 400 on.
  if (GlobalRuntimeOptions.bUseMeasuredBright != 0 && answer.dataSize >= plane + sizeof(measured)) {
    std::memcpy(measured, answer.data + plane, sizeof(measured));
  }
  const SLWExportCalib* owner = display->owner;
  const SLWColorFactors& factors =
      owner != nullptr ? owner->colorFactors : SLWColorFactors::Defaults();
  // The factors are read as a row of floats counted from red, so the field order of
  // SLWColorFactors matters here. Channel 0 multiplies record[8] by measured[2], channel 2
  // record[6] by measured[0]; measured[3] is not used.
  const float* record = &factors.red;
  for (int k = 0; k < 3; ++k) display->colorFactors[k] = record[8 - k] * measured[2 - k];
  const SLWEdgeBlendBlock blendCurve = owner != nullptr ? owner->edgeBlend : SLWEdgeBlendBlock{};
  const float curve[4] = {0.0f, blendCurve.values[0], blendCurve.values[1], blendCurve.values[2]};
  if (ApplyBlendCurve(&image->desc, blend->data, &answer.head, answer.data, curve) != 1) return 0;
  const size_t n = static_cast<size_t>(image->desc.Width) * image->desc.Height;
  auto* p = reinterpret_cast<float*>(blend->data);
  // The curve has written the plane anew from the answer's data, so a repeated answer is not
  // multiplied twice. A curve result of 0.25 and a factor of 0.5 give 0.125.
  for (size_t i = 0; i < n; ++i, p += 3) {
    for (int k = 0; k < 3; ++k) p[k] *= display->colorFactors[k];
  }
  MarkFilled(blend, kBlendTag);
  return 1;
}

int StoreMask(SLWExportDisplay* display, const SLWCalibItemAnswer& answer) {
  SLWImage* mask = &display->images[kExportMaskImage];
  // An answer without data means that there is no mask: an older one is dropped, and this counts
  // as stored.
  if (answer.dataSize == 0) {
    SLWImage::Reset(mask);
    return 1;
  }
  // The layout is made anew from the head's size and format: only a head whose own sizes are
  // that layout's is taken, so the mask never gets more room than the answer brought.
  const SLWImageDesc& head = answer.head;
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, "mask", head.Width, head.Height, head.tImage, 1, 0, 0, 0) != 1 ||
      desc.BytPerBm != head.BytPerBm || desc.BytPerLn != head.BytPerLn ||
      SLWImage::Create(mask, &desc, 0) != 1) {
    return 0;
  }
  SLWImageBuffer* plane = SLWImage::GetPlane(mask, 0);
  // The copy below takes its length from the plane, so that length has to equal what the head
  // promised.
  if (plane == nullptr || plane->size != static_cast<uint32_t>(answer.head.BytPerBm)) {
    SLWImage::Reset(mask);
    return 0;
  }
  std::memcpy(plane->data, answer.data, plane->size);
  MarkFilled(plane, 0);
  return 1;
}

}  // namespace

SLWRemoteDisplayView RemoteDisplayViewOf(const SLWExportDisplay& display) {
  SLWRemoteDisplayView view;
  view.bRemote = display.word == kExportDisplayRemote ? 1 : 0;
  view.displayId = display.compound.PrjInfo.resID;
  view.displayCompound = display.compound.compoundID;
  view.superCompound = display.compound.superCompoundID;
  view.core = display.coreName;
  return view;
}

// Compound numbers can differ between cores, so the super compound is found by its creation time
// and its number is then read from the remote list. A local super compound 3 can match a remote
// one numbered 5, and the remote displays with superCompoundID 5 are taken. Records added before
// an error stay in exportCalib.
int AddRemoteSuperCompoundDisplays(SLWRemoteExportState* state, const SLWCalibCompound& local,
                                   SLWExportCalib* exportCalib, bool use3D, int32_t* error) {
  if ((Flags(local) & kExtCalibSuperCompound) == 0 || exportCalib == nullptr) {
    return Result(error, kRemoteErrNothingToDo, 1);
  }
  lwos::FILETIME created{};
  if (!lwos::SystemTimeToFileTime(&local.tmCreated, &created)) {
    return Result(error, kRemoteErrNoMatch, -1);
  }
  for (SLWRemoteCore* node = state->remoteCores.head; node != nullptr; node = node->next) {
    // A core still waiting for its list is passed over, not treated as a mismatch.
    if (node->header.bConnected == 0 || node->header.bWantsCompounds != 0) continue;
    int32_t index = -1;
    if (FindSuperCompoundByTime(node->compounds.data, &index, node->compounds.count, created) !=
            1 ||
        index < 0) {
      return Result(error, kRemoteErrNoMatch, -1);
    }
    const int32_t super = node->compounds[index].superCompoundID;
    for (const SLWCalibCompound& compound : node->compounds) {
      if (!IsSingleDisplay(compound) || compound.superCompoundID != super) continue;
      SLWExportDisplay* display = nullptr;
      try {
        display = new SLWExportDisplay();
      } catch (const std::bad_alloc&) {
        return Result(error, kRemoteErrMemory, -1);
      }
      display->compound = compound;
      std::memcpy(display->coreName, node->header.szName, sizeof(display->coreName));
      display->word = kExportDisplayRemote;
      // From here the record is reached through exportCalib, so a failed image returns without
      // deleting it.
      AddExportDisplay(display, exportCalib);
      if (!MakeExportImage(display, use3D ? 4 : 2)) return Result(error, kRemoteErrImage, -1);
    }
  }
  return Result(error, 0, 1);
}

// The kind in the answer has to agree with the step the task stands in, so an answer that comes
// after the task has moved on to another step changes nothing.
int StoreRemoteItem(SLWExportDisplay* display, int32_t step, const char* answeringCore,
                    const uint8_t* payload, size_t size) {
  SLWCalibItemAnswer answer;
  if (display == nullptr || answeringCore == nullptr ||
      std::strncmp(display->coreName, answeringCore, sizeof(display->coreName)) != 0 ||
      ParseCalibItemAnswer(payload, size, &answer) != 1) {
    return 0;
  }
  SLWImage* image = &display->images[kExportMapImage];
  switch (answer.selector.kind) {
    case kItemWarpMap: {
      if (step != kStepWarpMap) return 0;
      SLWImageBuffer* plane = FittingPlane(image, kExportWarpPlane, answer);
      if (plane == nullptr) return 0;
      std::memcpy(plane->data, answer.data, static_cast<size_t>(answer.head.BytPerBm));
      MarkFilled(plane, kWarpTag);
      return 1;
    }
    case kItem3DMap: {
      if (step != kStep3DMap || SLWImage::PlaneCount(image) < 4) return 0;
      SLWImageBuffer* plane = FittingPlane(image, k3DPlane, answer);
      if (plane == nullptr) return 0;
      std::memcpy(plane->data, answer.data, static_cast<size_t>(answer.head.BytPerBm));
      MarkFilled(plane, kExport3DPlaneTag);
      return 1;
    }
    case kItemBlendMap:
      return step == kStepBlendMap ? StoreBlend(display, answer) : 0;
    case kItemMask:
      return step == kStepMask ? StoreMask(display, answer) : 0;
    default:
      return 0;
  }
}

// The new list is built in a local array and swapped in as the last step, so an early return
// leaves the node's list untouched. Two records make 207264 bytes; a payload one byte shorter is
// refused. An empty payload replaces an earlier list with none.
int TakeRemoteCompounds(SLWRemoteCore* node, const uint8_t* payload, size_t size) {
  constexpr size_t kRecord = sizeof(SLWCalibCompound);
  if (node == nullptr || size % kRecord != 0 || (size != 0 && payload == nullptr) ||
      size / kRecord > static_cast<size_t>(INT32_MAX)) {
    return 0;
  }
  const auto count = static_cast<uint32_t>(size / kRecord);
  SLWArray<SLWCalibCompound> taken;
  taken.Init();
  try {
    if (count > 0 && taken.Reserve(count, false) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The records are taken as raw bytes, so both cores must agree on the layout of
  // SLWCalibCompound.
  if (count > 0) std::memcpy(static_cast<void*>(taken.data), payload, size);
  taken.count = static_cast<int32_t>(count);
  node->compounds.Swap(taken);
  return 1;
}

NetResultAction TakeNetResult(SLWRemoteExportState* state, const SLWNetCtrlRequest& result,
                              int32_t step, SLWCoreRuntime* core, SLWExportDisplay* current,
                              uint32_t timeout) {
  const bool positive = result.error == 0;
  // One byte more than the name field, zero filled, so a name that uses the full field still ends
  // in a terminator.
  char name[kRemoteCoreNameLength + 1] = {};
  std::memcpy(name, result.remoteCore, kRemoteCoreNameLength);
  SLWRemoteCore* node = state->FindRemoteCore(name);
  bool handled = false;
  // The first question assumes success and handling, which leaves command and step to decide.
  // Neither a discarded nor a failed result has its payload read.
  const NetResultAction expected = NetResultFor(result.command, step, true, true);
  if (expected == NetResultAction::kDiscard || !positive) {
    return NetResultFor(result.command, step, positive, false);
  }
  const uint8_t* payload = result.payload.data;
  const size_t size = result.payload.count > 0 ? static_cast<size_t>(result.payload.count) : 0;
  switch (result.command) {
    case kNetCmdConnect: {
      int32_t id = -1;
      char dataSet[kRemoteCoreNameLength + 16];
      std::snprintf(dataSet, sizeof dataSet, "%s%s", name,
                    LWRunTimeEnvironement::kRemoteCoreFeatureSuffix);
      int err = 0;
      handled = node != nullptr && core != nullptr &&
                core->dataSetRegistry.GetIdByName(dataSet, &id, timeout, &err) == 1 && id >= 0;
      if (handled) {
        node->header.idFeatureDataSet = id;
      } else if (node != nullptr) {
        node->header.bValid = 0;
      }
      break;
    }
    case kNetCmdListCompounds:
      handled = node != nullptr && TakeRemoteCompounds(node, payload, size) == 1;
      // Clearing the flag lets AddRemoteSuperCompoundDisplays include this core; a refused list
      // leaves it as it was.
      if (handled) node->header.bWantsCompounds = 0;
      break;
    case kNetCmdCalibItem:
      // A null current record makes StoreRemoteItem return 0, so the result counts as not handled.
      handled = StoreRemoteItem(current, step, name, payload, size) == 1;
      break;
    default:
      handled = true;
      break;
  }
  return NetResultFor(result.command, step, positive, handled);
}

}  // namespace lw

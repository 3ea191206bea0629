// What the network calibration stores of a core's answers: its resource entries (request 21,
// the whole input), the compound it filed a block as (request 14), whether it hid its front end
// (request 22), and the data it answers for a display or compound (request 13: the input's
// first 48 bytes the header, the rest the data) into a working set of one received compound with
// two displays, a display-correction record of the display the header names and a manual
// adjustment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/records/net_ctrl_records.h"
#include "core/runtime/records/resource_list_io.h"
#include "core/sessions/network/network_calib_answers.h"

namespace {

using namespace LWRunTimeEnvironement;

void CheckResourceAnswer(const uint8_t* data, size_t size) {
  SLWNetCalibCoreNode node;
  node.resourceList.assign(4, 0);
  const int taken = TakeResourceListAnswer(data, static_cast<uint32_t>(size), &node);
  if (taken == 0 && node.resourceList.size() != 4) std::abort();
  if (taken < 0 && !node.resourceList.empty()) std::abort();
  if (taken == 1 && !node.resourceList.empty()) {
    // The list kept is one that reads back whole.
    lw::SLWPresentStartList list;
    const uint8_t* cursor = node.resourceList.data();
    const uint8_t* end = cursor + node.resourceList.size();
    if (lw::ReadResourceList(&list, &cursor, end) != 1 || cursor != end) std::abort();
    list.Free();
  }
}

bool Usable(const lw::SLWImage& image) {
  if (image.planes.count == 0) return true;
  for (int32_t i = 0; i < image.planes.count; ++i) {
    if (!lw::PlaneMatchesDesc(image.desc, image.planes[i])) return false;
  }
  return true;
}

void CheckDataAnswer(const uint8_t* data, size_t size) {
  if (size < sizeof(SLWRemoteEntry)) return;
  SLWRemoteEntry header;
  std::memcpy(&header, data, sizeof header);
  std::list<SLWNetCompoundNode> received;
  SLWNetWorkingSet set;
  SLWNetCompoundNode& compound = received.emplace_back();
  compound.compound.compoundID = 6;
  compound.compound.CamBmp.Width = 64;
  compound.compound.CamBmp.Height = 32;
  for (int32_t d : {20, 21}) {
    SLWNetDisplayNode& display = compound.displays.emplace_back();
    display.compound = &compound;
    display.displayIndex = d;
    set.vCompounds.push_back(&display);
    set.vSuperParts.push_back(&display);
  }
  SLWNetDataTarget target;
  target.set = &set;
  target.receivedSets = &received;
  target.step = header.iEntry == 50 ? kNetStepDisplayBlend : 55;
  target.renderCells = [](const lw::SLWImage&, float, lw::SLWImage* image) {
    lw::SLWImageDesc desc;
    return lw::SLWImageDesc::Set(&desc, "r", 4, 2, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0) == 1 &&
                   lw::SLWImage::Create(image, &desc, 1) == 1
               ? 1
               : -1;
  };
  lw::SLWDisplayCorrection correction;
  auto* core = new lw::SLWRemoteCoreDisplays();
  std::strncpy(core->coreName, "core", sizeof core->coreName - 1);
  lw::SLWRemoteDisplayEntry entry;
  entry.resID = header.iDisplay;
  core->displays.PushBack(entry);
  correction.remoteCores.PushBack(core);
  target.correction = [&correction](
                          const std::function<int(lw::SLWDisplayCorrection*, int*)>& work,
                          int* err) { return work(&correction, err); };
  if (header.iZero == 22) target.step = kNetStepCorrectionMasks;
  // Ready for a core's manual displays, as the session makes it before it asks.
  lw::SLWManualMPState state;
  state.canvasW = 1920;
  state.canvasH = 1200;
  target.manualState = [&state](const std::function<int(lw::SLWManualMPState*, int*)>& work,
                                int* err) { return work(&state, err); };
  std::vector<SLWNetCalibCoreNode> cores(1);
  cores[0].name = "core";
  target.cores = &cores;
  const uint8_t* rest = data + sizeof header;
  const auto restSize = static_cast<uint32_t>(size - sizeof header);
  int err = 0;
  const int stored = StoreRemoteData(target, "core", header, rest, restSize, &err);
  if (stored != 1 && err == 0) std::abort();
  if ((core->displays.data[0].iFurther & ~kCorrectionEntryMapped) != 0) std::abort();
  // The adjustment's lists stay of one length: one device, content grid and name a display.
  if (state.devices.count != state.contentGrids.count || state.names.count > state.devices.count) {
    std::abort();
  }
  if (state.bValid != 0 && (state.canvasW <= 0 || state.canvasH <= 0)) std::abort();
  for (const SLWNetDisplayNode& display : compound.displays) {
    if (!Usable(display.blendData) || !Usable(display.blendImage)) std::abort();
    if (display.poseBuffer.size() > restSize) std::abort();
    if (!(display.bounds[0] <= display.bounds[2]) || !(display.bounds[1] <= display.bounds[3])) {
      std::abort();
    }
  }
}

// The same bytes as the controller's answer to requests 14 and 22 of a core of the run.
void CheckOtherAnswers(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return;
  std::vector<SLWNetCalibCoreNode> cores(1);
  cores[0].name = "core";
  for (int32_t command : {14, 21, 22}) {
    lw::SLWNetCtrlRequest answer;
    answer.command = command;
    std::strncpy(answer.remoteCore, "core", sizeof answer.remoteCore - 1);
    if (answer.payload.Resize(static_cast<int32_t>(size)) != 1) return;
    if (size > 0) std::memcpy(answer.payload.data, data, size);
    int err = 0;
    const size_t before = cores[0].receivedIds.size();
    const int taken = command == 14   ? TakeRemoteIndexAnswer(&cores, answer, &err)
                      : command == 21 ? TakeCoreResourceAnswer(&cores, answer, &err)
                                      : TakeFrontendAnswer(&cores, answer, &err);
    if (command == 14 && cores[0].receivedIds.size() != before + (taken == 1 ? 1 : 0)) {
      std::abort();
    }
    if (taken != 1 && err == 0) std::abort();
    if (cores[0].bFrontendHidden != 0 && cores[0].bFrontendHidden != 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  CheckResourceAnswer(data, size);
  CheckDataAnswer(data, size);
  CheckOtherAnswers(data, size);
  return 0;
}

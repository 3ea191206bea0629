/*
 * Turns the compounds received from the remote cores into one working set: a flat array of display
 * pointers, a camera descriptor with its image, and in-use marks on the core descriptors. The
 * member function fills a request from session state and passes it to the free function, which
 * stops the agents, resets the set, gathers, scales the factors and creates the image, in that
 * order. The array points into the received list, so ClearCompounds empties it before the list.
 */
#include "core/sessions/network/compound/network_compound_collect.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/process_agent_list.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/network/network_calib_session.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kStopTimeout = 10000;

int Fail(int* err, int code) {
  *err = code;
  return -1;
}

int64_t CameraArea(const lw::SLWImageDesc& desc) {
  // Multiplied in 64 bits: a 50000 by 50000 image has 2.5 billion pixels, more than a signed
  // 32-bit product holds.
  return int64_t{desc.Width} * int64_t{desc.Height};
}

bool SameCameraSize(const lw::SLWImageDesc& a, const lw::SLWImageDesc& b) {
  return a.Width == b.Width && a.Height == b.Height;
}

void MarkCoreInUse(std::vector<SLWNetCoreDescriptor>* descriptors, const char* coreName) {
  for (SLWNetCoreDescriptor& descriptor : *descriptors) {
    // The comparison is bounded by the field size. The first match ends the search, so of two
    // descriptors with one name just the first is marked; an unknown name changes nothing.
    if (std::strncmp(descriptor.coreName, coreName, sizeof(descriptor.coreName)) == 0) {
      descriptor.inUse = 1;
      return;
    }
  }
}

// Walks the taking-part compounds: the camera descriptor, the displays and the cores in use.
int GatherDisplays(const SLWNetCollectRequest& request, SLWNetWorkingSet* set, int* err) {
  bool first = true;
  for (SLWNetCompoundNode& node : *request.receivedSets) {
    if (node.takingPart == 0) continue;
    const lw::SLWImageDesc& camera = node.compound.CamBmp;
    // The first compound taking part sets the reference camera. In a display-pose run a larger
    // area replaces it, and on equal areas the earlier one stays.
    if (first) {
      set->cameraDesc = camera;
      first = false;
    } else if (request.displayPoses) {
      if (CameraArea(camera) > CameraArea(set->cameraDesc)) set->cameraDesc = camera;
    } else if (!SameCameraSize(camera, set->cameraDesc)) {
      return Fail(err, 13);
    }
    // The stored addresses stay valid because std::list does not move its nodes. If the array
    // cannot grow, both arrays are emptied so that no partial set is left.
    try {
      for (SLWNetDisplayNode& display : node.displays) set->vCompounds.push_back(&display);
    } catch (const std::bad_alloc&) {
      set->vCompounds.clear();
      set->vSuperParts.clear();
      return Fail(err, 43);
    }
    MarkCoreInUse(request.descriptors, node.coreName);
  }
  return 1;
}

int CreateCameraImage(bool displayPoses, SLWNetWorkingSet* set, int* err) {
  if (lw::SLWImage::Create(&set->cameraImage, &set->cameraDesc, 1) != 1 ||
      !lw::SLWImage::IsValid(&set->cameraImage))
    return Fail(err, 40);
  if (!displayPoses && lw::SLWImage::FillPlaneGrey(&set->cameraImage, 0, 255) != 1)
    return Fail(err, 40);
  return 1;
}

}  // namespace

void NormaliseDisplayFactors(const std::vector<SLWNetDisplayNode*>& displays) {
  float largest = 0.0f;
  for (const SLWNetDisplayNode* display : displays)
    for (float factor : display->colourFactors) largest = std::max(largest, factor);
  // Close to 0 there is no usable scale, and within 1e-7 of 1 the factors count as normalised
  // already, so collecting the same compounds twice does not scale them twice.
  if (!(largest > 1e-7f) || !(1.0f - largest > 1e-7f)) return;
  const float scale = 1.0f / largest;
  for (SLWNetDisplayNode* display : displays) {
    for (float& factor : display->colourFactors) factor *= scale;
    display->factorsNormalised = 1;
  }
}

void ClearCompounds(SLWNetWorkingSet* set, std::list<SLWNetCompoundNode>* receivedSets) {
  set->vSuperParts.clear();
  set->vCompounds.clear();
  if (receivedSets != nullptr) receivedSets->clear();
}

int CollectCompoundDisplays(const SLWNetCollectRequest& request, SLWNetWorkingSet* set, int* err) {
  // The agents are stopped before anything is changed, so this failure and the next leave the
  // previous working set as it was.
  if (request.agents != nullptr && request.agents->StopAll(kStopTimeout) != 1) return Fail(err, 45);
  if (request.descriptors == nullptr || request.descriptors->empty()) return Fail(err, 21);
  for (SLWNetCoreDescriptor& descriptor : *request.descriptors) descriptor.inUse = 0;
  set->vCompounds.clear();
  set->vSuperParts.clear();
  lw::SLWImage::Reset(&set->cameraImage);
  lw::SLWImageDesc::Reset(&set->cameraDesc);
  if (request.receivedSets != nullptr && GatherDisplays(request, set, err) != 1) return -1;
  if (set->vCompounds.empty()) return Fail(err, 1);
  if (!(request.reusePowerValues && request.previousSuperCompound))
    NormaliseDisplayFactors(set->vCompounds);
  if (CreateCameraImage(request.displayPoses, set, err) != 1) return -1;
  *err = 0;
  return 1;
}

int CLWSA_NetCalib::CollectCompoundDisplays(int* error) {
  // The run's cores; those whose compounds take part are marked in use: the super compound's
  // table names them.
  vCoreDescriptors.clear();
  for (const SLWNetCalibCoreNode& node : remoteCores) {
    if (node.bConnected == 0) continue;
    SLWNetCoreDescriptor& descriptor = vCoreDescriptors.emplace_back();
    // emplace_back zeroes the descriptor and the copy stops one byte short of the field, so even a
    // cut-off name stays terminated.
    std::strncpy(descriptor.coreName, node.name.c_str(), sizeof descriptor.coreName - 1);
    std::strncpy(descriptor.setFile, node.strSetFile.c_str(), sizeof descriptor.setFile - 1);
  }
  lw::SLWCalibData::Clear(&superCompound);
  sendBuffer.clear();
  SLWNetCollectRequest request;
  request.receivedSets = &receivedSets;
  request.descriptors = &vCoreDescriptors;
  request.agents = &processAgents;
  request.displayPoses = UsesDisplayPoses();
  request.reusePowerValues = lw::GlobalMultiPrjCalibOptions.bReusePrjPowerValues != 0;
  request.previousSuperCompound = (extCompound.MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0;
  // The free function writes its code unconditionally, while error may be null, hence the local
  // variable.
  int err = 0;
  const int collected = LWRunTimeEnvironement::CollectCompoundDisplays(request, &workingSet, &err);
  if (error != nullptr) *error = err;
  return collected;
}

}  // namespace LWRunTimeEnvironement

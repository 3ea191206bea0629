#pragma once
// The working set of a network calibration: the display compounds the remote cores sent, one per
// core, become one array of displays with their brightness factors brought to a common scale and
// one camera image for the super compound. The nodes carry the remote data through boundaries,
// blending, pose files and the super compound.
#include <cstdint>
#include <list>
#include <vector>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_compound.h"

namespace LWRunTimeEnvironement {

struct SLWProcessAgentList;
struct SLWNetCompoundNode;

// One display of a received compound.
struct SLWNetDisplayNode {
  float bounds[4] = {0, 0, 0, 0};  // left, top, right, bottom in camera pixels
  float colourFactors[3] = {1, 1, 1};
  int32_t factorsNormalised = 0;  // 1 once the factors were scaled to the common brightness
  SLWNetCompoundNode* compound = nullptr;
  uint64_t calibrationStamp = 0;  // non-zero when the display carries calibration data
  int32_t displayIndex = -1;      // on its core; requests address it
  lw::SLWWarpGrid warpGrid;
  lw::SLWImage blendData;
  lw::SLWImage blendImage;
  std::vector<uint8_t> poseBuffer;
};

// One display compound received from a remote core.
struct SLWNetCompoundNode {
  int32_t tag = 0;
  int32_t takingPart = 0;
  lw::SLWCalibCompound compound;
  std::list<SLWNetDisplayNode> displays;  // list nodes keep their addresses
  char coreName[72] = {};
};

// A remote core of the run: whether it takes part, its name, and the calibration-set file it
// saves the result under.
struct SLWNetCoreDescriptor {
  int32_t inUse = 0;
  char coreName[72] = {};
  char setFile[260] = {};
};

struct SLWNetCollectRequest {
  std::list<SLWNetCompoundNode>* receivedSets = nullptr;
  std::vector<SLWNetCoreDescriptor>* descriptors = nullptr;
  SLWProcessAgentList* agents =
      nullptr;                         // the session's process agents, stopped first (may be null)
  bool displayPoses = false;           // a display-pose run
  bool reusePowerValues = false;       // option bReusePrjPowerValues
  bool previousSuperCompound = false;  // the run continues from a stored super compound
};

// What the later steps work on; rebuilt at every collection.
struct SLWNetWorkingSet {
  std::vector<SLWNetDisplayNode*> vCompounds;  // every display of every taking-part compound
  std::vector<SLWNetDisplayNode*> vSuperParts;
  lw::SLWImageDesc cameraDesc{};  // the chosen camera image descriptor
  lw::SLWImage cameraImage;       // the super compound's camera image
};

// 1 with err 0; -1 with err 45 (agents not stopped), 21 (no descriptor), 13 (camera sizes
// differ outside a display-pose run), 43 (memory), 1 (no display), 40 (camera image not made).
int CollectCompoundDisplays(const SLWNetCollectRequest& request, SLWNetWorkingSet* set, int* err);

// Lets go of the run's compounds: the display arrays emptied first (they point into the
// compounds), then every received compound freed. The caller starts its part index again.
void ClearCompounds(SLWNetWorkingSet* set, std::list<SLWNetCompoundNode>* receivedSets);

// The factors of every display scaled so that the largest of all of them becomes 1, when that
// largest one is below 1 (and above 0). Displays already at or above 1 leave everything alone.
void NormaliseDisplayFactors(const std::vector<SLWNetDisplayNode*>& displays);

}  // namespace LWRunTimeEnvironement

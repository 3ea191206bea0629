/*
 * Translates a calibration type into a method with form bits and packs the start of a core's run
 * into a behaviour request. Matching a compound against a type goes through the same mapping as
 * choosing the method, so the two cannot disagree. Building a request takes the ids it sent off
 * the caller's list; a list too long for one request is worked off by calling again until it is
 * empty.
 */
#include "core/sessions/network_calib_runs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/agents/scheduler_params.h"

namespace LWRunTimeEnvironement {
namespace {

struct SLWTypeMethod {
  int32_t method;
  uint32_t formBits;
};

// Types 0 singlemanual, 1 oldany, 2 any, 3 flat, 4 curved, 5 externp2c, 6 roundcave, 7 manual,
// 8 preceeding, 9 extern3dmodel.
constexpr SLWTypeMethod kTypeMethods[] = {{0, 0}, {1, 0}, {2, 0}, {2, kCalibFlagFlat},
                                          {2, kCalibFlagCurved}, {3, 0}, {4, 0}, {5, 0},
                                          {6, 0}, {7, 0}};
constexpr uint32_t kFormBits = kCalibFlagFlat | kCalibFlagCurved;
// The start block's flags: ids follow (0x1), the content values are valid (0x200).
constexpr uint32_t kRunBlockFlags = 0x201;
constexpr int32_t kOriginNetworkPeer = 2;

}  // namespace

// Returns 0 with both outputs untouched for a type outside 0 to 9 or a null pointer. Otherwise
// only the form bits of flags are replaced: type 3 gives method 2 with the flat bit set and the
// curved bit cleared, and all other bits pass through.
int MapCalibTypeToMethod(int32_t type, uint32_t* flags, int32_t* method) {
  if (type < 0 || type >= static_cast<int32_t>(std::size(kTypeMethods)) || flags == nullptr ||
      method == nullptr) {
    return 0;
  }
  *method = kTypeMethods[type].method;
  *flags = (*flags & ~kFormBits) | kTypeMethods[type].formBits;
  return 1;
}

bool CompoundMatchesCalibType(int32_t type, int32_t compoundMethod, uint32_t compoundFlags) {
  uint32_t flags = 0;
  int32_t method = -1;
  if (MapCalibTypeToMethod(type, &flags, &method) != 1) return false;
  // Types 2, 3 and 4 share method 2, so the form bits must be equal too. Flags started at 0, so
  // they hold nothing but form bits here.
  return compoundMethod == method && (compoundFlags & kFormBits) == flags;
}

int32_t BuildCoreRunRequest(const SLWCoreRunSpec& spec, std::vector<int32_t>* displays,
                            SLWUMA_BehaviourRequest* request) {
  *request = SLWUMA_BehaviourRequest{};
  request->category = 2;
  request->code = 6;
  request->target = -1;
  request->params[0] = 0;
  request->params[1] = 1;
  request->params[3] = spec.fRunFlags;
  SLWMultiCalibStartBlock block;
  block.fFlags = kRunBlockFlags;
  block.iWords1[0] = spec.displayChanged;
  block.fDefCntRatio = spec.contentAspect;
  block.fGeomCorrAreaSz = spec.contentFactor;
  // At most kMaxRunDisplays ids go into one request; the return value tells how many did.
  const auto count = static_cast<int32_t>(
      std::min<size_t>(displays->size(), static_cast<size_t>(kMaxRunDisplays)));
  block.qIds = count;
  // The block is copied before the ids because its last word, idFirst, is where they begin. In the
  // other order the block would overwrite the first id.
  std::memcpy(request->path, &block, sizeof block);
  // The ids run on from the block's last word to the end of the path field.
  constexpr size_t kFirstId = offsetof(SLWMultiCalibStartBlock, idFirst);
  static_assert(kFirstId + kMaxRunDisplays * sizeof(int32_t) <= kBehaviourRequestPathSize);
  std::memcpy(request->path + kFirstId, displays->data(), count * sizeof(int32_t));
  displays->erase(displays->begin(), displays->begin() + count);
  request->origin = kOriginNetworkPeer;
  // A name longer than the field is cut and still terminated, and a null name becomes an empty
  // one.
  std::snprintf(request->originName, sizeof request->originName, "%s",
                spec.masterName != nullptr ? spec.masterName : "");
  request->idRequester = spec.idSession;
  return count;
}

}  // namespace LWRunTimeEnvironement

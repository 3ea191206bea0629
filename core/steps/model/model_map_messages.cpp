/*
 * Packs one map into a byte vector and queues such a vector as a network request. A caller builds
 * the message first and then hands it, with the name of the target core, to the sending function;
 * for a blend map the compound number is worked out beforehand and passed in as setId. No state is
 * kept between the calls.
 */
#include "core/steps/model/model_map_messages.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/agent.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/runtime/records/net_ctrl_records.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

bool BuildModelMapMessage(int32_t kind, int32_t displayId, int32_t setId, bool interactive,
                          const lw::SLWImage& map, std::vector<uint8_t>* message) {
  const int32_t available = lw::SLWImage::PlaneCount(&map);
  // A blend map with one plane still goes out, with one; with none, planes is 0 and the map is
  // refused. A negative byte count becomes 0 below and is refused too.
  const int32_t planes = kind == kModelMapBlend ? std::min(available, 2) : 1;
  const uint32_t planeBytes = static_cast<uint32_t>(std::max(map.desc.BytPerBm, 0));
  if (message == nullptr || planes < 1 || planeBytes == 0) return false;
  // Every plane is checked before anything is written, so a refused map leaves the caller's vector
  // as it was.
  for (int32_t i = 0; i < planes; ++i) {
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&map, i);
    if (plane == nullptr || plane->data == nullptr || plane->size < planeBytes) return false;
  }
  lw::SLWRemoteEntry header;
  lw::SLWRemoteEntry::Reset(&header);
  header.displayIndex = displayId;
  header.kind = kind;
  if (kind == kModelMapBlend) {
    header.addressing = 3;
    header.compoundId = setId;
    header.payloadWord = planes;
    header.payloadBytes = static_cast<int32_t>(planeBytes);
  } else {
    header.payloadWord = 1;
    const bool withDesc = kind == kModelMapTextureCoordinates && !interactive;
    // A 4 x 3 map with 12 bytes a pixel has 144 payload bytes; as a non-interactive texture map it
    // announces 144 + 128 = 272. The bytes packed are the same in both cases.
    header.payloadBytes = static_cast<int32_t>(planeBytes + (withDesc ? sizeof(lw::SLWImageDesc) : 0));
  }
  lw::SLWImageDesc desc = map.desc;
  // Changed in the copy only: a blend map of three planes is announced as two, matching what
  // follows.
  desc.tDesired = planes;
  try {
    message->assign(sizeof header + sizeof desc + static_cast<size_t>(planes) * planeBytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint8_t* out = message->data();
  std::memcpy(out, &header, sizeof header);
  std::memcpy(out + sizeof header, &desc, sizeof desc);
  out += sizeof header + sizeof desc;
  // Planes lie back to back, planeBytes apart; a buffer larger than that is sent without its
  // surplus.
  for (int32_t i = 0; i < planes; ++i, out += planeBytes) {
    std::memcpy(out, lw::SLWImage::GetPlane(&map, i)->data, planeBytes);
  }
  return true;
}

int32_t BlendCompoundNumber(const lw::SLWCalibSetDisplay& display) {
  if (display.compound.compoundID >= 0) return display.compound.compoundID;
  const lw::SLWCalibSetCompound* owner = display.owner;
  return owner != nullptr && owner->kind == 3 ? owner->id : -1;
}

int SendModelMapMessage(CLWAgent* step, CLWInterOb* network, const char* core,
                        const std::vector<uint8_t>& message, int* error) {
  // The step is tested before its parent is read, and all refusals come before the request is
  // allocated.
  if (step == nullptr || step->parent == nullptr || network == nullptr || core == nullptr ||
      core[0] == '\0' || message.empty()) {
    return StepFailure(error, kErrMapNotSent);
  }
  auto* request = new (std::nothrow) lw::SLWNetCtrlRequest();
  if (request == nullptr) return StepFailure(error, kErrMapNotSent);
  request->command = kNetRequestDataBlock;
  request->bWantsResult = 1;
  // The parent is the requester, so the answer reaches the session; the step's id in the first
  // word tells it which step the answer belongs to.
  request->pRequester = step->parent;
  request->words[0] = step->entityId;
  request->words[1] = step->role;
  request->words[2] = -1;
  std::strncpy(request->remoteCore, core, sizeof request->remoteCore - 1);
  if (QueueNetRequest(step, network, request, message.data(), message.size())) return 1;
  return StepFailure(error, kErrMapNotSent);
}

}  // namespace LWRunTimeEnvironement

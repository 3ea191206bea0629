/*
 * Moves a behaviour request between its struct, whose offsets shift with pointer width, and a flat
 * buffer with fixed ones. Both directions copy field by field at the same offsets, so a change to
 * one needs the same change in the other. Words keep the host's byte order, and the caller must
 * supply kWireRequestSize bytes.
 */
#include "core/agents/data_sets/behaviour_request_wire.h"

#include <cstring>

namespace LWRunTimeEnvironement {
namespace {

constexpr size_t kParamsAt = 12;
// The flags end at 32 and the result starts at 40; the 8 bytes between are two 4-byte pointer
// words that neither direction copies.
constexpr size_t kFlagsAt = 28;
constexpr size_t kResultAt = 40;
constexpr size_t kExtraAt = 44;
constexpr size_t kPathAt = 60;

// Goes through memcpy because the buffer need not be aligned for int32_t.
int32_t WordAt(const uint8_t* bytes, size_t offset) {
  int32_t value;
  std::memcpy(&value, bytes + offset, sizeof(value));
  return value;
}
void PutWord(uint8_t* bytes, size_t offset, int32_t value) {
  std::memcpy(bytes + offset, &value, sizeof(value));
}

}  // namespace

SLWUMA_BehaviourRequest BehaviourRequestFromWire(const uint8_t* bytes) {
  SLWUMA_BehaviourRequest request;
  request.category = WordAt(bytes, 0);
  request.code = WordAt(bytes, 4);
  request.target = WordAt(bytes, 8);
  std::memcpy(request.params, bytes + kParamsAt, sizeof(request.params));
  std::memcpy(&request.fFlags, bytes + kFlagsAt, sizeof(request.fFlags));
  request.result = WordAt(bytes, kResultAt);
  std::memcpy(request.extra, bytes + kExtraAt, sizeof(request.extra));
  std::memcpy(request.path, bytes + kPathAt, sizeof(request.path));
  // The sender may have filled all 260 bytes, so the last is forced to zero; a path that long
  // loses its final character.
  request.path[sizeof(request.path) - 1] = '\0';
  request.origin = WordAt(bytes, kWireRequestOriginAt);
  std::memcpy(request.originName, bytes + kWireRequestOriginNameAt, sizeof(request.originName));
  request.originName[sizeof(request.originName) - 1] = '\0';
  request.idRequester = WordAt(bytes, kWireRequestRequesterAt);
  return request;
}

void BehaviourRequestToWire(const SLWUMA_BehaviourRequest& request, uint8_t* bytes) {
  // Bytes 32..39 and 400..403 are not written below; without this they would keep whatever the
  // buffer held.
  std::memset(bytes, 0, kWireRequestSize);
  PutWord(bytes, 0, request.category);
  PutWord(bytes, 4, request.code);
  PutWord(bytes, 8, request.target);
  std::memcpy(bytes + kParamsAt, request.params, sizeof(request.params));
  std::memcpy(bytes + kFlagsAt, &request.fFlags, sizeof(request.fFlags));
  PutWord(bytes, kResultAt, request.result);
  std::memcpy(bytes + kExtraAt, request.extra, sizeof(request.extra));
  std::memcpy(bytes + kPathAt, request.path, sizeof(request.path));
  PutWord(bytes, kWireRequestOriginAt, request.origin);
  std::memcpy(bytes + kWireRequestOriginNameAt, request.originName, sizeof(request.originName));
  PutWord(bytes, kWireRequestRequesterAt, request.idRequester);
}

}  // namespace LWRunTimeEnvironement

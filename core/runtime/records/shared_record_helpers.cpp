/*
 * Fills small fixed-size records with default or copied values, overwriting what the listed fields
 * held before. The helpers keep no state and do not call each other. Null is handled per helper: a
 * null name clears the field and counts as success, a null header is ignored, and a null set-up
 * returns 0.
 */
#include "core/runtime/records/shared_record_helpers.h"

#include <cstring>

namespace lw {

// source must not point into field, because the field is cleared before source is read.
int CopyName72(const char* source, char (&field)[72]) {
  std::memset(field, 0, sizeof(field));
  if (source == nullptr || source[0] == '\0') return 1;
  const size_t length = strnlen(source, sizeof(field));
  if (length >= sizeof(field)) return 0;
  std::memcpy(field, source, length);
  return 1;
}

void InitNetMessageHeader(SLWNciHeader* header, bool unknownCode) {
  if (header == nullptr) return;
  *header = SLWNciHeader{};
  header->code = unknownCode ? kNciCodeUnknown : kNciCodeDisplayList;
}

void SLWNetConnectorParam::Reset() {
  handler.kind = kNetConnectorKind;
  handler.uidCore = -1;
  handler.socketType = 1;
  handler.port = 0xFFFF;
  std::memset(handler.hostName, 0, sizeof(handler.hostName));
  handler.tmWaitForNTH = 15000;
  handler.tmWaitIO = 15000;
  handler.bKeepAlive = 0;
  handler.qRecvBuffer = 0;
  handler.pOwner = nullptr;
  handler.tmWaitForCore = 5000;
  handler.tmWaitCoreReply = 2000;
  handler.bUseWaitingCoreRequests = 0;
  words[0] = 0;
  words[1] = 0;
}

int InitIntrinsicCalibSetup(SLWIntrinsicCalibSetup* setup, const SLWIntrinsicParameter* source) {
  if (setup == nullptr) return 0;
  static constexpr SLWAdjustRange kRanges[4] = {
      {300, 0, 20, 100}, {200, -200, 20, 0}, {300, -300, 30, 0}, {100, -100, 10, 0}};
  std::memcpy(setup->ranges, kRanges, sizeof(kRanges));
  if (source != nullptr) {
    setup->intrinsics = *source;
  } else {
    std::memset(&setup->intrinsics, 0, sizeof(setup->intrinsics));
  }
  return 1;
}

}  // namespace lw

/*
 * Sets up, addresses and looks up the records that carry colour corrections to a display output or
 * to another core. Both record types start from a zeroed block, then take their few non-zero
 * values and the shared factors from SLWColorFactors::Defaults. Remote entries are found by name
 * and tested for usability in two separate calls.
 */
#include "core/runtime/records/correction_records.h"

#include <cstring>

namespace lw {

const SLWColorFactors& SLWColorFactors::Defaults() {
  static constexpr SLWColorFactors kDefaults{1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f,
                                             1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  return kDefaults;
}

int CopyColorFactors(const SLWColorFactors* source, SLWColorFactors* target) {
  if (source == nullptr || target == nullptr) return 0;
  std::memcpy(target, source, sizeof(SLWColorFactors));
  return 1;
}

void SLWCorrectionRenderParam::SetDefaults() {
  // Has to precede the assignments, since it clears every byte, the colour factors included.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  iCalibSet = -1;
  iModeValue = 1;
  colorFactors.SetDefaults();
}

void SLWCorrectionRenderParam::SetColorFactors(const SLWColorFactors* factors) {
  colorFactors = factors != nullptr ? *factors : SLWColorFactors::Defaults();
}

void SLWNetCorrectionState::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  tCode = 39;
  iDisplay = -1;
  iValue2 = -1;
  iValue3 = -1;
  SetDefaults();
}

void SLWNetCorrectionState::SetColorFactors(const SLWColorFactors* factors) {
  colorFactors = factors != nullptr ? *factors : SLWColorFactors::Defaults();
}

int SLWNetCorrectionState::SetTarget(const char* name, int32_t display, int32_t code,
                                     int32_t value1, int32_t value2) {
  if (name == nullptr || display < 0) return 0;
  // The scan stops at 72 bytes, so a name without a terminator in that range is not read further.
  // 71 characters pass, as one byte must stay for the null; 72 are refused. The checks come before
  // the first write, which keeps a refused record unchanged.
  const size_t length = strnlen(name, sizeof(szName));
  // A name that does not fit would reach the other core cut off and address the wrong entity.
  if (length >= sizeof(szName)) return 0;
  tCode = code;
  iDisplay = display;
  std::memset(szName, 0, sizeof(szName));
  std::memcpy(szName, name, length);
  iValue1 = value1;
  iValue2 = value2;
  return 1;
}

const SLWRemoteCorrectionEntry* FindRemoteEntry(const SLWRemoteCorrectionEntry* entries,
                                                size_t count, const char* name) {
  if (entries == nullptr || name == nullptr) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    // The terminator takes part in the comparison, so "core" does not match "coreA". Of several
    // equal names the first wins.
    if (strncmp(entries[i].szName, name, sizeof(entries[i].szName)) == 0) return &entries[i];
  }
  return nullptr;
}

bool IsRemoteEntryUsable(const SLWRemoteCorrectionEntry* entry) {
  // Zero is valid for both numbers; a negative one marks the entry as not addressable.
  return entry != nullptr && entry->iDisplay >= 0 && entry->iValue2 >= 0 &&
         entry->szName[0] != '\0' && entry->connection != nullptr;
}

}  // namespace lw

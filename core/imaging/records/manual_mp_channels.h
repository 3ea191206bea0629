#pragma once
// The channels of the manual multi-projector adjustment that its session and its step data set
// both serve: the adjustment state and the preset copied whole, and the five selection words.
#include <cstdint>
#include <cstring>

#include "core/imaging/records/session_calib_records.h"
#include "core/runtime/records/manual_mp_records.h"

namespace LWRunTimeEnvironement {

// Selection words of a fresh adjustment: no entry selected.
inline constexpr int32_t kSelectionWordDefaults[5] = {0, -1, 0, 0, 0};

inline int ReadManualMPState(const lw::SLWManualMPState& state, void* destination) {
  return lw::SLWManualMPState::Assign(static_cast<lw::SLWManualMPState*>(destination), &state) == 1
             ? 1
             : -1;
}

// Without source the state is cleared.
inline int WriteManualMPState(lw::SLWManualMPState* state, const void* source) {
  if (source == nullptr) {
    lw::SLWManualMPState::Clear(state);
    return 1;
  }
  return lw::SLWManualMPState::Assign(state, static_cast<const lw::SLWManualMPState*>(source)) == 1
             ? 1
             : -1;
}

inline int ReadManualMPPreset(const lw::SLWManualMPPreset& preset, void* destination) {
  return lw::SLWManualMPPreset::Assign(&preset, static_cast<lw::SLWManualMPPreset*>(destination)) ==
                 1
             ? 1
             : -1;
}

inline int WriteManualMPPreset(lw::SLWManualMPPreset* preset, const void* source) {
  return lw::SLWManualMPPreset::Assign(static_cast<const lw::SLWManualMPPreset*>(source), preset) ==
                 1
             ? 1
             : -1;
}

// Without source the words go back to their defaults.
inline int WriteSelectionWords(int32_t (&words)[5], const void* source) {
  std::memcpy(words, source != nullptr ? source : kSelectionWordDefaults, sizeof(words));
  return 1;
}

}  // namespace LWRunTimeEnvironement

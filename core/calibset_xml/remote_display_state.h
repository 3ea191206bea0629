#pragma once
// What the networked presenter keeps of one display of a remote core taking part in a
// presentation: its last reported state, its adjustment values and its correction data (two
// warp grids and a mask layer). The presenter holds the records in a singly linked list found
// by (display index, core id).
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/records/calib_records.h"

namespace lw {

inline constexpr int32_t kRemoteDisplayStateSize = 700;
inline constexpr int32_t kRemoteAdjustValues = 10;
inline constexpr int32_t kRemoteDisplayUpdated = 0x1;  // flags: updated by a status message

// The values a status message of a remote core carries for one display.
struct SLWRemoteDisplayStatus {
  int32_t statusValues[2];
  float adjustValues[kRemoteAdjustValues];
  int32_t adjustWord;
  int32_t statusCode;
  int32_t statusWords[2];
};

// The state part (700 bytes).
struct SLWRemoteDisplayStatePart {
  int32_t firstWord;
  int32_t status;  // 0 none; 1 and 4 as the presenter sets them
  int32_t index0;
  int32_t index1;
  int32_t word0;
  int32_t word1;
  int32_t index2;
  int32_t displayIndex;  // set by the creator
  int32_t coreId;
  int32_t stateWords[140];
  int32_t adjustIndex;
  int32_t adjustWords[2];
  int32_t flags;  // kRemoteDisplayUpdated
  int32_t statusValues[2];
  float adjustValues[kRemoteAdjustValues];
  int32_t adjustWord;
  int32_t changed;  // 1 once a message brought another status code; never cleared by updates
  int32_t statusCode;
  int32_t word2;
  float values[4];
  int32_t statusWords[2];
};
static_assert(sizeof(SLWRemoteDisplayStatePart) == kRemoteDisplayStateSize);

// The process-wide default adjustment: ten values and a word.
struct SLWRemoteAdjustDefaults {
  float values[kRemoteAdjustValues] = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
  int32_t word = 0;
};
SLWRemoteAdjustDefaults& GlobalRemoteAdjustDefaults();

struct SLWRemoteDisplayState {
  SLWRemoteDisplayStatePart state{};
  int32_t stateSize = kRemoteDisplayStateSize;
  SLWWarpGrid warpA;
  SLWWarpGrid warpB;
  SLWCorrectionEntry maskLayer;
  SLWRemoteDisplayState* next = nullptr;
  int32_t reserved = 0;

  SLWRemoteDisplayState() { Reset(this); }
  ~SLWRemoteDisplayState() { SLWCorrectionEntry::Clear(&maskLayer); }
  SLWRemoteDisplayState(const SLWRemoteDisplayState&) = delete;
  SLWRemoteDisplayState& operator=(const SLWRemoteDisplayState&) = delete;

  // The state part cleared, indices -1, the default adjustment; grids and mask layer kept.
  static void Reset(SLWRemoteDisplayState* record);
  static void ApplyDefaultAdjustment(SLWRemoteDisplayState* record);
  // Takes a status message's values; 1, or 0 for a null message or record.
  static int UpdateFromStatus(SLWRemoteDisplayState* record, const SLWRemoteDisplayStatus* status);
};

}  // namespace lw

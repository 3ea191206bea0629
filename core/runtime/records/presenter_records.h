#pragma once
// Small records the presenters and the root scheduler's presenter start keep in their arrays
// and queues, with their element initialisers and resets.
#include <cstdint>

#include "core/runtime/records/correction_records.h"

namespace lw {

inline constexpr int kPresenterPathLength = 260;

// An entry of the network presenter's request queue (room for 10 at start).
struct SLWNetPresenterRequest {
  int32_t id;
  int32_t words[2];
  int32_t processKind;  // 39 none
  int32_t index;
  int32_t further[4];

  // Id -1, process kind 39, index -1, everything else 0; the record.
  SLWNetPresenterRequest& Init();
};

// An entry of the network presenter's view array (room for 5 at start).
struct SLWNetPresenterView {
  int32_t words[2];
  int32_t indices[3];
  int32_t further[4];
  char texts[2][72];

  // Both: words and texts cleared, the three indices -1; the record.
  SLWNetPresenterView& Reset();
  SLWNetPresenterView& Init() { return Reset(); }
};

// What a presenter plays, as a content description gives it: its kind (5 a file), the path of a
// file and the word that follows the path.
struct SLWPresenterContent {
  int32_t kind;
  char path[kPresenterPathLength];
  int32_t contentWord;
};

struct SLWPresenterSource {
  int32_t kind;
  int32_t words[3];
  int32_t contentWord;
  char path[kPresenterPathLength];

  // Kind and content word from the content; for a file (kind 5) also the path, and an empty
  // path makes the kind 0; other kinds copy no path. 1; 0 for a null content.
  int FromContent(const SLWPresenterContent* content);
};

struct SLWPresenterSlot {
  int32_t words[2];
  int32_t word5;  // 5 after a reset
  int32_t index;
  SLWCorrectionRenderParam renderParam;
  char texts[2][kPresenterPathLength];
  int32_t tailWords[3];

  // Words 0, 0, 5, index -1, the render parameters to their defaults, texts and tail cleared.
  void Reset();
};

// An entry of the root scheduler's presenter start, one per output.
struct SLWPresenterStartEntry {
  int32_t id;
  int32_t secondId;
  int32_t word;
  int32_t flag;
  int32_t request;

  // {0, -1, 0, 0, -1}; the record.
  SLWPresenterStartEntry& Init();
};

// The state words of a presenter content record.
struct SLWPresenterEntryState {
  int32_t words[4];

  // First word 0, fourth -1, bit 0 of the third cleared (its other bits kept); the record.
  SLWPresenterEntryState& Reset();
};

}  // namespace lw

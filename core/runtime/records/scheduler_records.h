#pragma once
// Small records that the scheduler classes keep among their members: the content aspect of a
// session, a pair of paths with their words, and the reference to the target of a request to the
// root scheduler.
#include <cstdint>

namespace lw {

struct SLWContentAspectParam {
  int32_t words[5] = {};
  float contentAspect = 4.0f / 3.0f;
  float factor = 1.2f;
  int32_t moreWords[6] = {};
  int32_t index = -1;

  void Reset() { *this = SLWContentAspectParam{}; }
};

struct SLWPathPair {
  char firstPath[260] = {};
  char secondPath[260] = {};
  int32_t word0 = 0;
  int32_t word1 = 5;
  int32_t words[2] = {};

  void Reset() { *this = SLWPathPair{}; }
};

// Target kinds 0..4.
inline constexpr int32_t kTargetKindLast = 4;

struct SLWTargetRecord {
  int32_t bValid = 0;
  int32_t kind = 0;
  char name[72] = {};
  int32_t index = -1;

  // Stores the kind clamped to 0..4, the index with every value below -1 made -1 and the name
  // (at most 71 characters of it are read; null or empty clears it). The record is valid (flag
  // and result 1) for kind 0 with an index of 0 or more, for kinds 1 and 3, and for kind 2 with
  // an index of 0 or more and a name; otherwise flag and result 0.
  int Set(int32_t newIndex, int32_t newKind, const char* newName);
};

}  // namespace lw

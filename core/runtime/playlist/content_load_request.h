#pragma once
// The request to load a content item, written to channel 118 of a content data set (the file
// loader's): twelve words, then the item's name of nameLength characters. The HTTP control
// interface sends command 1 or 4 with it; the file loader keeps the last one.
#include <cstdint>

namespace lw {

struct SLWContentLoadRequest {
  static constexpr int32_t kDefaultWaitWord = 10000;

  int32_t tCommand = 0;
  int32_t iWord1 = 0;
  int32_t iIndex = -1;  // -1 none
  int32_t iWords[5] = {};
  int32_t iWaitWord = kDefaultWaitWord;
  int32_t nameLength = 0;  // characters of the name that follows
  int32_t iTail[2] = {};

  void Reset() { *this = SLWContentLoadRequest{}; }
};
static_assert(sizeof(SLWContentLoadRequest) == 48);

}  // namespace lw

#pragma once
// The block map of a calibration-set file being read: every binary block that a `data` element
// refers to, keyed by the element's binOffset. The set reader fills it before the records are
// read; each record reader takes (and frees) the blocks it uses; whatever is left is freed with
// the map. Each block keeps its byte length, so a reader never trusts an element's binSize
// beyond the bytes that were actually read.
#include <cstdint>
#include <map>
#include <memory>

namespace lw {

struct BinSectionBlock {
  std::unique_ptr<uint8_t[]> bytes;
  uint64_t size = 0;
};

using BinSectionMap = std::map<uint64_t, BinSectionBlock>;

}  // namespace lw

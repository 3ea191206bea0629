#pragma once
// What the benchmarks of stored record blocks share: a fresh copy of the blocks for every round
// (the readers take the blocks they read), and the reference work of inflating each block.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/runtime/files/bin_section_map.h"

namespace lw::bench {

inline BinSectionMap CopyBlocks(const BinSectionMap& blocks) {
  BinSectionMap copy;
  for (const auto& [key, block] : blocks) {
    BinSectionBlock& c = copy[key];
    c.bytes.reset(new uint8_t[block.size]);
    std::memcpy(c.bytes.get(), block.bytes.get(), block.size);
    c.size = block.size;
  }
  return copy;
}

// Inflates block i into out[i] (out holds one buffer per block, each large enough); returns the
// last zlib result so that the work cannot be dropped.
inline int InflateEach(const BinSectionMap& blocks, std::vector<std::vector<uint8_t>>* out) {
  int result = Z_OK;
  size_t i = 0;
  for (const auto& [key, block] : blocks) {
    uLongf produced = (*out)[i].size();
    result =
        uncompress((*out)[i].data(), &produced, block.bytes.get(), static_cast<uLong>(block.size));
    ++i;
  }
  return result;
}

}  // namespace lw::bench

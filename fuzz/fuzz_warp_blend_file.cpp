// A warp/blend file (.lbx) as the rig programs read it back: a combined file of one compound
// (container header, warp blocks, blend images) or one display's block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/export/writers/warp_blend_reader_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const std::optional<lw::testing::LbxFile> file = lw::testing::ReadLbx(bytes);
  if (!file.has_value()) return 0;
  size_t taken = file->combined ? 16 : 0;
  for (const lw::testing::LbxBlock& block : file->blocks) {
    // Every point a block announces was read, and nothing beyond the bytes given.
    if (block.points.size() != size_t{block.width} * block.height * 4) std::abort();
    taken += block.header.size() + block.points.size() * 4 + block.blend.size();
  }
  if (taken != size) std::abort();
  if (file->combined && file->CountedBlocks() != file->blockCount) std::abort();
  return 0;
}

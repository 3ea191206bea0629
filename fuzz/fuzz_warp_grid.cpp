// The binary transfer form of a warp grid, from memory and from a stream.
#include "core/imaging/grid/warp_grid.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    lw::SLWWarpGrid grid;
    const uint8_t* cursor = data;
    lw::SLWWarpGrid::ReadFromMemory(&grid, &cursor, data + size);
  }
  lw::fuzz::InputStream stream(data, size);
  lw::SLWWarpGrid grid;
  lw::SLWWarpGrid::ReadFromFile(&grid, stream.get());
  return 0;
}

// WarpGrid XML, as a grid file from disk.
#include <string_view>

#include "core/imaging/grid/warp_grid_xml.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWWarpGrid grid;
  lw::ReadWarpGridXmlText(std::string_view(reinterpret_cast<const char*>(data), size), &grid);
  return 0;
}

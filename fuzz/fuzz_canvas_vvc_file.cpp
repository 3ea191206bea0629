// A virtual-canvas file (.vvc) as the control loads it (hostile): an XML document. A grid the
// reader accepts has a size its kind allows within the limits and finite numbers only; a refused
// one is left exactly as it was.
#include <cstdint>
#include <string_view>

#include "desk/canvas/canvas_vvc_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using lumadesk::CanvasGrid;
  CanvasGrid grid;
  grid.topology = lumadesk::kCanvasRegular;
  grid.interpolate = 1;
  grid.nodes.Resize(3, 2);
  grid.nodes.ResetToLattice();
  const CanvasGrid before = grid;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (lumadesk::ReadVvcText(bytes, &grid) != 1) {
    if (!(grid == before) || grid.hdr.viewRatio != before.hdr.viewRatio) __builtin_trap();
    return 0;
  }
  const lumadesk::CanvasNodeGrid& n = grid.nodes;
  if (n.count() > lumadesk::kVvcMaxNodes) __builtin_trap();
  if (n.count() > 0 && (n.columns() < 2 || n.rows() < 2)) __builtin_trap();
  if (grid.hdr.viewRatio != before.hdr.viewRatio) __builtin_trap();
  for (int32_t i = 0; i < n.count(); ++i) {
    if (!lw::fuzz::NodeFieldsFinite(n.nodes()[i])) __builtin_trap();
  }
  return 0;
}

// A type-7 grid block as the virtual-canvas control takes it from the core (hostile): the
// 260-byte init record, then the point records. A grid the reader accepts has the size its kind
// needs and finite numbers only; a refused one is left as it was.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "desk/canvas/canvas_grid.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using lumadesk::CanvasGrid;
  const uint32_t initSize =
      static_cast<uint32_t>(std::min<size_t>(size, sizeof(lumadesk::WarpEditInit)));
  const uint8_t* work = size > initSize ? data + initSize : nullptr;
  const uint32_t workSize = static_cast<uint32_t>(size - initSize);
  CanvasGrid grid;
  grid.topology = 99;
  if (lumadesk::ReadGridBlock(data, initSize, work, workSize, &grid) != 1) {
    if (grid.topology != 99) __builtin_trap();
    return 0;
  }
  const lumadesk::CanvasNodeGrid& n = grid.nodes;
  if (!n.allocated()) __builtin_trap();
  if (grid.topology == lumadesk::kCanvasRegular) {
    if (n.columns() < 2 || n.rows() < 2 || n.columns() > 1024 || n.rows() > 1024) __builtin_trap();
  } else if (grid.topology == 0 || grid.topology == 1) {
    if (n.columns() != 2 || n.rows() != 2) __builtin_trap();
  } else if (n.count() != 0) {
    __builtin_trap();
  }
  for (int32_t i = 0; i < n.count(); ++i) {
    if (!lw::fuzz::NodeFieldsFinite(n.nodes()[i])) __builtin_trap();
  }
  return 0;
}

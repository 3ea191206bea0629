// The list of a display's correction entries.
#include "core/imaging/records/calib_transfer.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWMaskLayerList list;
  const uint8_t* cursor = data;
  lw::ReadCorrectionList(&cursor, data + size, &list);
  lw::FreeMaskLayerList(&list);
  return 0;
}

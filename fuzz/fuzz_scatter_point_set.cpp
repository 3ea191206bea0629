// The scatter point set of a display node (header values and point pairs).
#include "core/formats/scatter_point_set.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    lw::SLWScatterPointSet set;
    const uint8_t* cursor = data;
    lw::ReadScatterPointSet(&cursor, &set, data + size);
  }
  lw::fuzz::InputStream stream(data, size);
  lw::SLWScatterPointSet set;
  lw::ReadScatterPointSetFile(stream.get(), &set);
  return 0;
}

// The scatter calibration's reference point file "CaveLB.pts" (a text file the user writes).
#include "core/formats/scatter_point_set.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = lw::fuzz::InputFilePath(data, size);
  lw::SLWScatterPointSet set;
  lw::LoadScatterPointFile(&set, path.c_str());
  return 0;
}

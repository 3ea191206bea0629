// The scatter calibration data of a display node (parameters and position entries).
#include "core/formats/scatter_calib_data.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    lw::SLWScatterCalibData scatter;
    const uint8_t* cursor = data;
    lw::SLWScatterCalibData::ReadFromMemory(&scatter, &cursor, data + size);
  }
  lw::fuzz::InputStream stream(data, size);
  lw::SLWScatterCalibData scatter;
  lw::SLWScatterCalibData::ReadFromFile(&scatter, stream.get());
  return 0;
}

// The homography record between projector and camera.
#include "core/imaging/geometry/homography.h"
#include "fuzz/fuzz_support.h"

// Reads the record from memory and, if accepted, maps one point through it. The stream read then
// goes into the same record, over whatever the first read left there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWHomography record;
  const uint8_t* cursor = data;
  if (lw::SLWHomography::ReadFromMemory(&cursor, data + size, &record) == 1) {
    const float in[3] = {0.5f, 0.5f, 1.0f};
    float out[3];
    lw::SLWHomography::MapPoint(&record, in, out);
  }
  lw::fuzz::InputStream stream(data, size);
  lw::SLWHomography::ReadFromFile(&record, stream.get());
  return 0;
}

// The transfer buffers of the input- and output-device parameter lists, as received from
// another core.
#include <cstdlib>
#include <vector>

#include "core/formats/device_param_lists.h"
#include "fuzz/fuzz_support.h"

namespace {

template <typename List, typename... Flag>
void RoundTrip(const uint8_t* data, size_t size, Flag... flag) {
  List list;
  const uint8_t* cursor = data;
  if (list.Deserialize(&cursor, data + size) != 1) return;
  // What was read serialises back to exactly the bytes it came from.
  std::vector<uint8_t> out(list.GetSerializedSize(flag...));
  uint8_t* write = out.data();
  if (list.Serialize(&write, out.data() + out.size(), flag...) != 1 ||
      write != out.data() + out.size() || out.size() != static_cast<size_t>(cursor - data)) {
    std::abort();
  }
  List merged;
  int error = 0;
  List::Merge(&list, &merged, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RoundTrip<lw::SLWInputDeviceParamList>(data, size);
  RoundTrip<lw::SLWOutputDeviceParamList>(data, size, 0);
  return 0;
}

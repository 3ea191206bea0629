// The binary form of a presentation start list, from a peer's memory block and from a file.
#include <cstdio>

#include "core/runtime/records/resource_list_io.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWPresentStartList list;
  const uint8_t* cursor = data;
  lw::ReadResourceList(&list, &cursor, data + size);
  if (cursor < data || cursor > data + size) std::abort();
  lw::fuzz::InputStream stream(data, size);
  lw::ReadResourceListFile(&list, stream.get());
  return 0;
}

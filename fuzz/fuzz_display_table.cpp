// A super compound's display table as the export reads it: columns and rows (the first 8
// bytes), then the first plane's bytes (a 4-byte head and the 596-byte entries), taken into the
// export's list of remote cores.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/export/task/remote_export_steps.h"
#include "core/imaging/images/pixel_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  lw::SLWImage table;
  int32_t dims[2];
  std::memcpy(dims, data, sizeof(dims));
  table.desc.tImage = lw::LW_PF_RECORD596;
  table.desc.Width = dims[0];
  table.desc.Height = dims[1];
  auto* plane = new lw::SLWImageBuffer();
  const uint32_t bytes = static_cast<uint32_t>(size - 8);
  if (bytes > 0) {
    if (lw::SLWImageBuffer::Alloc(plane, bytes, 1, 0) != 1) return 0;
    std::memcpy(plane->data, data + 8, bytes);
  }
  table.planes.PushBack(plane);
  lw::SLWRemoteExportState state;
  state.networked = true;
  std::strcpy(state.localCore, "MASTER");
  const lwos::SYSTEMTIME stamp{2026, 1, 0, 2, 3, 4, 5, 6};
  int32_t error = 0;
  const int collected = lw::CollectRemoteCores(&state, &table, &stamp, &error);
  const int32_t count = lw::DisplayTableEntryCount(&table);
  if ((collected == 1) != (count >= 0)) std::abort();
  if (state.remoteCores.count > (count > 0 ? count : 0)) std::abort();
  for (const lw::SLWRemoteCore* node = state.remoteCores.head; node != nullptr; node = node->next) {
    if (::strnlen(node->header.szName, sizeof node->header.szName) >= sizeof node->header.szName) {
      std::abort();
    }
  }
  return 0;
}

// One display node of a calibration payload, read as its compound entry describes it. The input
// is the entry's bytes followed by the node's transfer form.
#include <type_traits>

#include "core/imaging/records/calib_records.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static_assert(std::is_trivially_copyable_v<lw::SLWScatterCalibInfo>);
  if (size < sizeof(lw::SLWScatterCalibInfo)) return 0;
  lw::SLWScatterCalibInfo entry;
  std::memcpy(static_cast<void*>(&entry), data, sizeof(entry));
  const uint8_t* payload = data + sizeof(entry);
  const size_t payloadSize = size - sizeof(entry);
  {
    auto node = std::make_unique<lw::SLWCalibDisplayNode>();
    const uint8_t* cursor = payload;
    if (lw::SLWCalibDisplayNode::ReadFromMemory(node.get(), &cursor, payload + payloadSize,
                                                &entry) == 1) {
      lw::fuzz::UseImage(&node->calibBMP);
    }
  }
  lw::fuzz::InputStream stream(payload, payloadSize);
  if (stream.get() != nullptr) {
    auto node = std::make_unique<lw::SLWCalibDisplayNode>();
    lw::SLWCalibDisplayNode::ReadFromFile(node.get(), stream.get(), &entry);
  }
  return 0;
}

// The calibration payload, read as its compound record describes it. The input is the compound
// record's bytes followed by the payload, as they travel together.
#include <type_traits>

#include "core/imaging/records/calib_transfer.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static_assert(std::is_trivially_copyable_v<lw::SLWCalibCompound>);
  if (size < sizeof(lw::SLWCalibCompound)) return 0;
  auto compound = std::make_unique<lw::SLWCalibCompound>();
  std::memcpy(static_cast<void*>(compound.get()), data, sizeof(lw::SLWCalibCompound));
  const uint8_t* payload = data + sizeof(lw::SLWCalibCompound);
  const size_t payloadSize = size - sizeof(lw::SLWCalibCompound);
  {
    auto record = std::make_unique<lw::SLWCalibData>();
    const uint8_t* cursor = payload;
    if (lw::ReadCalibDataFromMemory(record.get(), &cursor, payload + payloadSize, compound.get()) ==
        1) {
      lw::fuzz::UseImage(&record->PrjBmp);
      lw::fuzz::UseImage(&record->CamBmp);
    }
  }
  lw::fuzz::InputStream stream(payload, payloadSize);
  if (stream.get() != nullptr) {
    auto record = std::make_unique<lw::SLWCalibData>();
    lw::ReadCalibDataFromFile(record.get(), stream.get(), compound.get());
  }
  return 0;
}

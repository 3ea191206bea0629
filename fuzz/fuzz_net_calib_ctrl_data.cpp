// A front end's type-30 block of network-calibration parameters (the first 308 bytes the init
// buffer, the rest the work buffer of 336-byte core descriptors) taken into parameters that
// accept every value, and written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/runtime/records/calib_session_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kInit = sizeof(lw::SLWNetCalibCtrlInit);
  lw::SLWNetCalibParam param;
  param.block.fValid = 0xFFFFFFFFu;
  lw::SLWUMA_GUICtrlData block;
  if (lw::CreateGUICtrlInitBuffer(&block, lw::kGUICtrlTypeNetCalibParam, data,
                                  static_cast<uint32_t>(size < kInit ? size : kInit)) != 1) {
    return 0;
  }
  if (size > kInit) {
    lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(size - kInit), data + kInit);
  }
  if (param.FromControlData(&block) == 1) {
    if (lw::NetCalibValue(param.block, lw::kNetCalibNonNegativeValue) < 0) std::abort();
    if (param.block.szSuperSet[sizeof(param.block.szSuperSet) - 1] != '\0') std::abort();
    if (param.ToControlData(&block) != 1) std::abort();
  }
  block.Free();
  return 0;
}

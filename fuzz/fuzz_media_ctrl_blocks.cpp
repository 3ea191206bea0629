// A media-control command block from a front end (control type 12): the input is the block's
// init buffer (the type's fixed size, zero-filled when the input is shorter), then its work
// buffer (whatever is left, of that size). A command that unpacks packs into the same command
// again. The input's bytes are also taken as a capture mode record (as custom resources carry
// them between cores) of a media-control record that is packed into a type-11 block.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/formats/media_ctrl_blocks.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace {

// The fields a command carries for its code, compared as bytes.
bool SameCommand(const lw::SLWCameraCtrlParam& a, const lw::SLWCameraCtrlParam& b) {
  return a.code == b.code && a.targetId == b.targetId && a.argument == b.argument &&
         std::memcmp(&a.value1, &b.value1, 8) == 0 && std::memcmp(&a.value2, &b.value2, 8) == 0 &&
         std::memcmp(&a.value3, &b.value3, 8) == 0 && a.formatIndex == b.formatIndex &&
         a.value19 == b.value19 && a.value20 == b.value20 &&
         std::memcmp(&a.ctrlState, &b.ctrlState, sizeof a.ctrlState) == 0 &&
         std::strncmp(a.setName, b.setName, sizeof a.setName) == 0;
}

void UnpackAndRepack(const uint8_t* data, size_t size) {
  lw::SLWUMA_GUICtrlData block;
  const uint32_t initSize = lw::GUICtrlInitSize(lw::kCameraCommandCtrlType);
  const uint32_t given = static_cast<uint32_t>(std::min<size_t>(size, initSize));
  if (lw::CreateGUICtrlInitBuffer(&block, lw::kCameraCommandCtrlType, data, given) != 1) return;
  if (size > given &&
      lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(size - given), data + given) != 1) {
    block.Free();
    return;
  }
  lw::SLWCameraCtrlParam command;
  if (lw::UnpackCameraCtrlCommand(&block, &command) == 1) {
    // Code 21 packs the record's set name: the record shows the one the command named.
    lw::SLWImgMediaCtrl record;
    std::memcpy(record.header.currentSetName, command.setName, sizeof command.setName);
    lw::SLWUMA_GUICtrlData again;
    if (lw::CreateGUICtrlInitBuffer(&again, lw::kCameraCommandCtrlType, nullptr, 0) != 1) {
      std::abort();
    }
    if (lw::PackCameraCtrlCommand(&again, &command, &record) != 1) std::abort();
    lw::SLWCameraCtrlParam back;
    if (lw::UnpackCameraCtrlCommand(&again, &back) != 1 || !SameCommand(back, command)) {
      std::abort();
    }
    again.Free();
  }
  block.Free();
}

void PackRecordOfModeBytes(const uint8_t* data, size_t size) {
  lw::SLWImgMediaCtrl record;
  record.header.kind = 2;
  if (size > 0) record.header.subKind = data[0] & 1;
  lw::SLWCaptureMode* mode = record.modes.AddNew();
  lw::SLWCardInputEntry* input = record.inputs.AddNew();
  if (mode == nullptr || input == nullptr) return;
  std::memcpy(static_cast<void*>(mode), data, std::min(size, sizeof *mode));
  std::memcpy(static_cast<void*>(input), data, std::min(size, sizeof *input));
  record.header.currentMode = 0;
  lw::SLWUMA_GUICtrlData block;
  if (lw::CreateGUICtrlInitBuffer(&block, lw::kMediaCtrlType, nullptr, 0) != 1) return;
  lw::PackImgMediaCtrl(&record, &block);
  block.Free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UnpackAndRepack(data, size);
  PackRecordOfModeBytes(data, size);
  return 0;
}

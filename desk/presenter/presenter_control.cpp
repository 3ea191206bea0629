/*
 * Translates between the raw byte blocks of a presenter binding and typed values. Reading copies
 * fields from fixed offsets after checking the block's type and size. Sending fills the member's
 * init buffer, and its work buffer where there is a payload, and then hands the member to the core
 * with SendMember. A play command also reads the play state, so it names the item that the
 * binding's copy shows as active.
 */
#include "desk/presenter/presenter_control.h"

#include <cstring>

#include "core/runtime/playlist/playlist_context.h"
#include "desk/shell/core_library.h"

namespace lumadesk {

namespace {

constexpr uint32_t kPlayStateBytes = 208;
constexpr uint32_t kPlayCommandBytes = 8;

// Copied bytewise, since a byte buffer promises no alignment for a double.
double BufferDouble(const uint8_t* buffer, size_t offset) {
  double value = 0;
  std::memcpy(&value, buffer + offset, sizeof value);
  return value;
}

}  // namespace

bool ReadPlayState(const LWPresenterControl& binding, PresenterPlayState* state) {
  const SLWUMA_GUICtrlDataT& block = *binding.members[kPresenterPlayState];
  if (!block.IsOfType(11, false) || block.initSize < kPlayStateBytes) return false;
  const uint8_t* record = block.GetInitBuffer();
  state->source = BufferInt(record, 0);
  state->state = BufferInt(record, 136);
  state->allowed = static_cast<uint32_t>(BufferInt(record, 140));
  state->frameRate = BufferDouble(record, 152);
  state->length = BufferDouble(record, 160);
  state->played = BufferDouble(record, 168);
  state->position = BufferDouble(record, 176);
  state->activeItem = BufferInt(record, 200);
  return true;
}

int SendPlayCommand(LWPresenterControl& binding, int32_t command, double position) {
  if (!binding.IsBound()) return -1;
  SLWUMA_GUICtrlDataT& block = binding.Member(kPresenterPlayCommand);
  if (block.GetInitBuffer() == nullptr && block.Init() != 1) return -1;
  if (!block.IsOfType(12, false) || block.initSize < kPlayCommandBytes) return -1;
  PresenterPlayState state;
  // Without a readable play state the command goes out with item -1.
  const int32_t item = ReadPlayState(binding, &state) ? state.activeItem : -1;
  PutBufferInt(block.GetInitBuffer(), 0, command);
  PutBufferInt(block.GetInitBuffer(), 4, item);
  if (command == 4) {
    // Only a seek has a payload: the position, as the 8 bytes of a double in the work buffer.
    if (block.ResizeWork(sizeof position, true) != 1) return -1;
    std::memcpy(block.GetWorkBuffer(), &position, sizeof position);
  }
  return binding.SendMember(kPresenterPlayCommand);
}

int SendPlaylistFileRequest(LWPresenterControl& binding, const std::u16string& name, bool load) {
  if (!binding.IsBound()) return -1;
  SLWUMA_GUICtrlDataT& block = binding.Member(kPresenterPlaylist);
  if (!block.IsOfType(lw::kGUICtrlTypePlaylist, false) ||
      block.initSize < sizeof(lw::SLWPlaylistCtrlInit)) {
    return -1;
  }
  // Counts the terminating zero: "list.xml" gives 9 characters, so 18 bytes of UTF-16.
  const auto chars = static_cast<uint32_t>(name.size() + 1);
  // The name is put in place before the record, so a failed allocation leaves the previous record
  // untouched.
  if (block.ResizeWork(chars * 2, true) != 1) return -1;
  std::memcpy(block.GetWorkBuffer(), name.c_str(), chars * 2);
  // The record's defaults, then the request.
  // The record's defaults: all zero but the selection (-1) and the audio level (10000).
  lw::SLWPlaylistCtrlInit record;
  record.state.bInfiniteTmPerImgDefault = 0;
  record.state.tmPerImgDefault = 0;
  record.qTextLength = static_cast<int32_t>(chars);
  record.state.tKind = load ? lw::LW_PLAYLIST_LOAD : lw::LW_PLAYLIST_SAVE;
  std::memcpy(block.GetInitBuffer(), &record, sizeof record);
  return binding.SendMember(kPresenterPlaylist) == 1 ? 1 : -1;
}

uint32_t ListEntryCount(const SLWUMA_GUICtrlData& list) {
  if (!list.IsOfType(6, true) || list.initSize < 8) return 0;
  const int32_t count = BufferInt(list.GetInitBuffer(), 4);
  if (count <= 0) return 0;
  // Never past the buffer the core gave, whatever the count says.
  const uint32_t fits = list.workSize / SLWUMA_GUICtrlData::kListItemSize;
  // With a count of 10 and a work buffer that holds 4 items, the result is 4.
  return static_cast<uint32_t>(count) < fits ? static_cast<uint32_t>(count) : fits;
}

int32_t ListEntryWord(const SLWUMA_GUICtrlData& list, uint32_t index, uint32_t byte) {
  return BufferInt(list.GetListItem(index), byte);
}

}  // namespace lumadesk

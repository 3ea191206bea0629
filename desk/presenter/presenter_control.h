#pragma once
// What the presenter GUI reads and writes in the members of a core process's presenter binding
// (LWPresenterControl, the shell's): the play-state record the core writes (member 4), the
// play-command record the windows send (member 5) and the playlist's file requests (member 3).
#include <cstdint>
#include <string>

#include "desk/shell/agent_control.h"

namespace lumadesk {

// Members of the presenter binding.
inline constexpr int kPresenterChannels = 0;
inline constexpr int kPresenterShowModeList = 2;
inline constexpr int kPresenterPlaylist = 3;
inline constexpr int kPresenterPlayState = 4;
inline constexpr int kPresenterPlayCommand = 5;
// Byte of a type-6 list entry that holds its value (the channel's kind, a state's enable word).
inline constexpr uint32_t kListEntryValue = 528;

// The fields of the play-state record (member 4) the windows read.
struct PresenterPlayState {
  int32_t source = 5;  // 1 playlist, 2 live input, 5 none
  int32_t state = 0;   // 4 playing, 2 paused, else stopped
  uint32_t allowed = 0;
  double frameRate = 0;
  double length = 0;
  double played = 0;
  double position = 0;
  int32_t activeItem = -1;
};
// False when member 4 is no type-11 block of at least 208 bytes.
bool ReadPlayState(const LWPresenterControl& binding, PresenterPlayState* state);

// Play commands of member 5: 1 stop, 2 pause, 3 play, 4 seek (position 0..1). The core's
// answer, -1 unbound or when the record cannot be written.
int SendPlayCommand(LWPresenterControl& binding, int32_t command, double position = 0);

// A playlist file request through member 3: load (command 1) or save (4) of name. 1 sent, -1
// unbound, without a type-60 block or when the work buffer cannot be made.
int SendPlaylistFileRequest(LWPresenterControl& binding, const std::u16string& name, bool load);

// The type-6 list of a member with its entries (null and 0 when it is none).
uint32_t ListEntryCount(const SLWUMA_GUICtrlData& list);
int32_t ListEntryWord(const SLWUMA_GUICtrlData& list, uint32_t index, uint32_t byte);

}  // namespace lumadesk

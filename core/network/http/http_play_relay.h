#pragma once
// What the play-control page reads from and writes into a presenter's GUI relay: the relay's
// interaction data set ("IA_GUICTRLSTD_PRESENT..." of the presenter), its show-mode member (2),
// its playlist request (3), the player state (4) and the player command (5). Each call takes the
// relay's data set by id, exclusively, and gives it back before it returns; a write marks its
// member changed and releases with notification, so that the relay carries it to the presenter.
#include <cstdint>
#include <string>

#include "core/agents/data_set_hold.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/capture/img_media_ctrl.h"

namespace lw {

class SLWHttpCoreAccess;

// The player state record of member 4 (control data type 11): the media control of the
// presenter's inputs as its players publish it.
struct SLWPlayerStateRecord {
  SLWImgMediaCtrlHeader header;
  int32_t headerSize = 0;
  int32_t reserved = 0;
  int32_t PlayState() const { return header.stateA; }  // 1 stopped, 2 paused, 4 playing
  int32_t Capabilities() const { return header.stateB; }
  double Rate() const { return header.values[0]; }
  double Length() const { return header.values[1]; }
  double Position() const { return header.values[3]; }
  double Volume() const { return header.values[4]; }
  double Balance() const { return header.values[5]; }
  int32_t Validity() const { return header.flag; }
  int32_t PlayingItem() const { return header.itemId; }
};
static_assert(sizeof(SLWPlayerStateRecord) == 304);

inline constexpr int32_t kPlayStopped = 1;
inline constexpr int32_t kPlayPaused = 2;
inline constexpr int32_t kPlayPlaying = 4;
inline constexpr int32_t kCanStop = 0x1;
inline constexpr int32_t kCanPause = 0x2;
inline constexpr int32_t kCanPlay = 0x4;
inline constexpr int32_t kKnowsPosition = 0x8;
inline constexpr int32_t kKnowsAudio = 0x10;

// A relay's interaction data set, held exclusively for the page's reader while the object
// lives (given back without notification unless Publish gives it back first).
class SLWRelayHold {
 public:
  SLWRelayHold(SLWHttpCoreAccess* core, int32_t relayId, uint32_t timeout);
  bool Held() const { return hold_.IsHeld(); }
  // Open to others than its owner, with someone listening: a change written then reaches it.
  bool Listened();
  // Member n when it is a block of that type with an init buffer of at least size bytes.
  SLWUMA_GUICtrlData* Member(int32_t n, ELWUMA_GUICtrlTyp type, uint32_t size);
  // Whether member 2 shows the presenter in show mode.
  bool ShowMode();
  // Marks member n changed and gives the data set back with notification: 1, or -1 (given
  // back without) when the mark cannot be written.
  int Publish(int32_t n);
  void Release() { hold_.Unlock(false); }

 private:
  SLWHttpCoreAccess* core_;
  LWRunTimeEnvironement::SLWDataSetHold hold_;
};

// The presenter's GUI relay: the first device agent named "IA_GUICTRLSTD_PRESENT..." whose
// parent is the presenter with that agent id; its data set's id into relayId. 1 found, 0 not.
int FindPresenterRelay(SLWHttpCoreAccess* core, int32_t presenterId, int32_t* relayId,
                       uint32_t timeout);

// The player state while the presenter is in show mode: 1 copied; 0 offline (no show mode, no
// player record yet: the record then has play state 5 and playing item -1); -1 the relay could
// not be taken.
int ReadPresenterPlayState(SLWHttpCoreAccess* core, int32_t relayId, SLWPlayerStateRecord* out,
                           uint32_t timeout);

// A state update of the playlist request: the selected item, or the audio level (0..10000)
// when it differs. 1 written, 0 unchanged, -1 the relay or its member could not be had.
int SelectPlaylistItem(SLWHttpCoreAccess* core, int32_t relayId, int32_t itemId, uint32_t timeout);
int SetPlaylistAudioLevel(SLWHttpCoreAccess* core, int32_t relayId, int32_t level,
                          uint32_t timeout);

// Brings the player of the current item into the target state (kPlayPlaying, kPlayPaused or
// kPlayStopped) with a player command, trying until the time-out while the player does not yet
// play that item. 1 a command was written or the player already is so; 0 given up (offline, no
// such item playing within the time-out); -1 the relay could not be had.
int CommandPlayer(SLWHttpCoreAccess* core, int32_t relayId, int32_t itemId, int32_t target,
                  uint32_t timeout);

}  // namespace lw

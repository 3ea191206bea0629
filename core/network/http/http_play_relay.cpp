/*
 * Reads and changes single members of a presenter's GUI relay for the play control page.
 * FindPresenterRelay turns a presenter's agent id into the relay id that the other functions take.
 * These build on SLWRelayHold: lock the data set by id, look a member up, copy from or into its
 * buffer, then publish the change or let the hold end without notification. Pointers to members
 * lead into the data set's own memory, so they count only while the hold lasts. After a write, 1
 * says that the change was published, not that the presenter has acted on it.
 */
#include "core/network/http/http_play_relay.h"

#include <cstring>

#include "core/agents/agent_registry.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/device_agent_registry.h"
#include "core/network/http/http_server.h"
#include "core/network/services/network_services.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/playlist/playlist_context.h"
#include "core/runtime/playlist/playlist_items.h"
#include "platform/os/clock.h"
#include "platform/os/threads.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWDataSet;

// Member numbers serve twice: as the address in Member and as the bit position in Publish.
constexpr int32_t kShowModeMember = 2;
constexpr int32_t kPlayerStateMember = 4;
constexpr int32_t kPlayerCommandMember = 5;
constexpr ELWUMA_GUICtrlTyp kTypeWords = 6;
constexpr ELWUMA_GUICtrlTyp kTypePlayerState = 11;
constexpr ELWUMA_GUICtrlTyp kTypePlayerCommand = 12;
// The show-mode word of member 2's work record, and the count it needs.
constexpr int32_t kShowModeWord = 5;
constexpr uint32_t kSelectionChanged = 0x1;
constexpr uint32_t kAudioLevelChanged = 0x8;
constexpr int32_t kCommandStop = 1;
constexpr int32_t kCommandPause = 2;
constexpr int32_t kCommandPlay = 3;
constexpr uint32_t kRetryMs = 10;

// The result points into the relay's init buffer, so a change through it is made in place and must
// come before Publish or Release.
SLWPlaylistCtrlInit* PlaylistRequest(SLWRelayHold* relay) {
  SLWUMA_GUICtrlData* member =
      relay->Member(kPlaylistRequestMember, kGUICtrlTypePlaylist, sizeof(SLWPlaylistCtrlInit));
  return member != nullptr ? reinterpret_cast<SLWPlaylistCtrlInit*>(member->initBuffer) : nullptr;
}

// A state update of the playlist request with one changed field.
int WriteStateUpdate(SLWHttpCoreAccess* core, int32_t relayId, uint32_t timeout,
                     bool (*change)(SLWPlaylistState*, int32_t), int32_t value, uint32_t flag) {
  SLWRelayHold relay(core, relayId, timeout);
  if (!relay.Held()) return -1;
  SLWPlaylistCtrlInit* request = PlaylistRequest(&relay);
  if (request == nullptr) return -1;
  // When nothing changes, the return leaves the hold to its destructor, which wakes nobody.
  if (!change(&request->state, value)) return 0;
  request->state.tKind = LWRunTimeEnvironement::kPlaylistStateUpdate;
  // Assigned rather than or-ed in, so the update names exactly one changed field.
  request->state.fChanged = flag;
  return relay.Publish(kPlaylistRequestMember);
}

}  // namespace

SLWRelayHold::SLWRelayHold(SLWHttpCoreAccess* core, int32_t relayId, uint32_t timeout)
    : core_(core) {
  LWRunTimeEnvironement::SLWDataSetRegistry* dataSets = core->DataSets();
  CLWDataSet* dataSet = nullptr;
  int error = 0;
  // A failed lock is not reported from here; callers must ask Held() before they use Member,
  // ShowMode or Publish, which reach through the data set unchecked. The id -1 left by a failed
  // FindPresenterRelay ends up as not held, too.
  if (dataSets != nullptr && relayId >= 0 &&
      dataSets->LockById(relayId, core->Reader(), true, &dataSet, timeout, &error) == 1) {
    hold_.Adopt(dataSet, core->Reader());
  }
}

bool SLWRelayHold::Listened() {
  LWRunTimeEnvironement::AgentPointerArray listeners;
  return Held() && hold_.DataSet()->bOwnerOnlyWrite == 0 &&
         hold_.DataSet()->CollectSubscriberAgents(&listeners) == 1 && listeners.count > 0;
}

SLWUMA_GUICtrlData* SLWRelayHold::Member(int32_t n, ELWUMA_GUICtrlTyp type, uint32_t size) {
  SLWUMA_GUICtrlData* member = nullptr;
  LWRunTimeEnvironement::SLWGuiMemberAddress address{n, &member};
  // The channel fills in the member's address, not a copy. Type and size are checked before anyone
  // casts or copies the buffer.
  if (hold_.DataSet()->ReadChannel(LWRunTimeEnvironement::kChannelGuiMemberAddress, &address,
                                   core_->Reader()) != 1 ||
      member == nullptr || member->type != type || member->initBuffer == nullptr ||
      member->initSize < size) {
    return nullptr;
  }
  return member;
}

bool SLWRelayHold::ShowMode() {
  const SLWUMA_GUICtrlData* member = Member(kShowModeMember, kTypeWords, 8);
  if (member == nullptr) return false;
  int32_t count = 0;
  // The word count lies at byte 4 of the init buffer, hence the 8 bytes asked for above. Word 5
  // needs a count of at least 6 and a work buffer of at least 24 bytes.
  std::memcpy(&count, member->initBuffer + 4, sizeof count);
  if (count <= kShowModeWord || member->workBuffer == nullptr ||
      member->workSize < (kShowModeWord + 1) * sizeof(int32_t)) {
    return false;
  }
  int32_t word = 0;
  std::memcpy(&word, member->workBuffer + kShowModeWord * sizeof(int32_t), sizeof word);
  return word != 0;
}

int SLWRelayHold::Publish(int32_t n) {
  // One bit per member: 3 gives 0x8, 5 gives 0x20.
  const uint32_t bits = 1u << n;
  const int written = hold_.DataSet()->WriteLocked(
      core_->Reader(), LWRunTimeEnvironement::kChannelGuiSetBits, &bits);
  // The lock is given back on failure as well, so member pointers are stale after Publish whatever
  // it returns.
  hold_.Unlock(written == 1);
  return written == 1 ? 1 : -1;
}

int FindPresenterRelay(SLWHttpCoreAccess* core, int32_t presenterId, int32_t* relayId,
                       uint32_t timeout) {
  *relayId = -1;
  LWRunTimeEnvironement::SLWAgentRegistry* agents = core->Agents();
  LWRunTimeEnvironement::SLWDeviceAgentRegistry* devices = core->DeviceAgents();
  LWRunTimeEnvironement::SLWDataSetRegistry* dataSets = core->DataSets();
  if (agents == nullptr || devices == nullptr || dataSets == nullptr) return 0;
  int error = 0;
  // The presenter's address only names the relay's parent; it is never followed.
  const LWRunTimeEnvironement::CLWAgent* presenter = agents->FindById(presenterId, timeout, &error);
  if (presenter == nullptr) return 0;
  char name[72] = {};
  // Goes from presenter to relay by name: the device agent with this prefix and parent gives its
  // full name, and the data set registry is then searched for that same name. A lookup that fails
  // or times out also ends as 0.
  if (devices->FindNameByPrefix(name, sizeof name, "IA_GUICTRLSTD_PRESENT", presenter, timeout,
                                &error) != 1 ||
      name[0] == '\0') {
    return 0;
  }
  return dataSets->GetIdByName(name, relayId, timeout, &error) == 1 && *relayId >= 0 ? 1 : 0;
}

int ReadPresenterPlayState(SLWHttpCoreAccess* core, int32_t relayId, SLWPlayerStateRecord* out,
                           uint32_t timeout) {
  *out = SLWPlayerStateRecord{};
  // Set before the lock is tried, so the caller has a defined offline record for the results 0 and
  // -1 alike.
  out->header.stateA = 5;
  out->header.itemId = -1;
  SLWRelayHold relay(core, relayId, timeout);
  if (!relay.Held()) return -1;
  if (!relay.ShowMode()) return 0;
  const SLWUMA_GUICtrlData* member =
      relay.Member(kPlayerStateMember, kTypePlayerState, sizeof(SLWPlayerStateRecord));
  if (member == nullptr) return 0;
  std::memcpy(out, member->initBuffer, sizeof *out);
  return 1;
}

int SelectPlaylistItem(SLWHttpCoreAccess* core, int32_t relayId, int32_t itemId, uint32_t timeout) {
  return WriteStateUpdate(
      core, relayId, timeout,
      [](SLWPlaylistState* state, int32_t id) {
        // Written even when the id is already selected, so selecting the same item again still
        // notifies the relay.
        state->SelectID = id;
        return true;
      },
      itemId, kSelectionChanged);
}

int SetPlaylistAudioLevel(SLWHttpCoreAccess* core, int32_t relayId, int32_t level,
                          uint32_t timeout) {
  return WriteStateUpdate(
      core, relayId, timeout,
      [](SLWPlaylistState* state, int32_t wanted) {
        if (state->globalAudioLevel == wanted) return false;
        state->globalAudioLevel = wanted;
        return true;
      },
      level, kAudioLevelChanged);
}

int CommandPlayer(SLWHttpCoreAccess* core, int32_t relayId, int32_t itemId, int32_t target,
                  uint32_t timeout) {
  const uint64_t start = lwos::GetTickCount64();
  for (;;) {
    // A fresh hold each turn, so that the state is read anew. The time-out also applies to each
    // lock, so a turn begun just before the limit can wait for the lock beyond it.
    SLWRelayHold relay(core, relayId, timeout);
    if (!relay.Held()) return -1;
    const SLWUMA_GUICtrlData* state =
        relay.ShowMode()
            ? relay.Member(kPlayerStateMember, kTypePlayerState, sizeof(SLWPlayerStateRecord))
            : nullptr;
    // Offline ends the call at once; only a player on another item, or one that offers no usable
    // command, is tried again.
    if (state == nullptr) return 0;
    SLWPlayerStateRecord player;
    std::memcpy(&player, state->initBuffer, sizeof player);
    if (player.PlayingItem() == itemId) {
      if (player.PlayState() == target) return 1;
      // Stopping has no entry here and takes the branch below. That branch also serves a player
      // lacking the wanted ability: target paused (2) with capabilities 0x5 gives 5 & 2 = 0, then
      // 5 & 1 = 1, so stop is sent.
      const int32_t allowed = target == kPlayPlaying  ? kCanPlay
                              : target == kPlayPaused ? kCanPause
                                                      : 0;
      int32_t command = 0;
      if (allowed != 0 && (player.Capabilities() & allowed) != 0) {
        command = target == kPlayPlaying ? kCommandPlay : kCommandPause;
      } else if ((player.Capabilities() & kCanStop) != 0) {
        command = kCommandStop;
      }
      SLWUMA_GUICtrlData* order = relay.Member(kPlayerCommandMember, kTypePlayerCommand, 8);
      if (command != 0) {
        if (order == nullptr) return -1;
        // The order is two words, the command and then the item it is meant for, which fill the 8
        // bytes checked above.
        const int32_t words[2] = {command, itemId};
        std::memcpy(order->initBuffer, words, sizeof words);
        return relay.Publish(kPlayerCommandMember);
      }
    }
    // Given back before the sleep: the hold is exclusive, and keeping it would block the very
    // state change this loop waits for.
    relay.Release();
    // Tested after the attempt, so even a time-out of 0 gets one try.
    if (lwos::GetTickCount64() - start >= timeout) return 0;
    lwos::Sleep(kRetryMs);
  }
}

}  // namespace lw

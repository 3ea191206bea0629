#include "core/network/http/http_playlist_edits.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/network/controller/playlist_edit_calls.h"
#include "core/network/http/http_control_commands.h"
#include "core/network/http/http_play_relay.h"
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
using LWRunTimeEnvironement::PlaylistNumber;

// The playlist data set's channel that hands out its playlist context.
constexpr LWRunTimeEnvironement::LWDataSetChannel kPlaylistChannel = 198;
constexpr size_t kDecodedNameSize = 1024;
constexpr uint32_t kRetryMs = 10;

// Writes the edit's operations into the context's edit document: 1 written, 0 nothing to write,
// -1 a failure.
using Writer = std::function<int(SLWPlaylistContext*, const SLWPlaylistEditCalls&)>;

// A control-data block that frees its buffers when it leaves scope.
struct OwnedBlock {
  SLWUMA_GUICtrlData block;
  ~OwnedBlock() { FreeGUICtrlData(&block); }
};

// Copies the edited playlist into member 3 of the relay and wakes it: 1, else -1.
int Republish(SLWHttpCoreAccess* core, int32_t relayId, const SLWUMA_GUICtrlData& playlist,
              uint32_t timeout) {
  SLWRelayHold relay(core, relayId, timeout);
  if (!relay.Held()) return -1;
  SLWUMA_GUICtrlData* member =
      relay.Member(kPlaylistRequestMember, kGUICtrlTypePlaylist, sizeof(SLWPlaylistCtrlInit));
  if (member == nullptr || CopyGUICtrlData(member, &playlist) != 1) {
    relay.Release();
    return -1;
  }
  return relay.Publish(kPlaylistRequestMember);
}

// Holds the playlist data set of that id (exclusively for an edit) into *hold and reads its
// playlist; null when the data set cannot be held or gives no playlist.
SLWPlaylistContext* HoldPlaylist(SLWHttpCoreAccess* core, int32_t playlistId, bool exclusive,
                                 uint32_t timeout, LWRunTimeEnvironement::SLWDataSetHold* hold) {
  LWRunTimeEnvironement::SLWDataSetRegistry* dataSets = core->DataSets();
  CLWDataSet* dataSet = nullptr;
  int error = 0;
  if (dataSets == nullptr || playlistId < 0 ||
      dataSets->LockById(playlistId, core->Reader(), exclusive, &dataSet, timeout, &error) != 1 ||
      dataSet == nullptr) {
    return nullptr;
  }
  hold->Adopt(dataSet, core->Reader());
  SLWPlaylistContext* playlist = nullptr;
  if (dataSet->ReadLocked(core->Reader(), kPlaylistChannel, &playlist) != 1) return nullptr;
  return playlist;
}

// Waits until the presenter has taken the republished playlist as a whole playlist (its kind
// then is no longer the page's edit): 1, 0 when it did not within the time-out, -1 when the
// playlist cannot be read. Only the presenter's own writes reach its file loader, and a playlist
// it takes late would undo any edit made on the playlist in between; so the page goes on only
// once the presenter has it.
int WaitForPresenter(SLWHttpCoreAccess* core, int32_t playlistId, uint32_t timeout) {
  const uint64_t start = lwos::GetTickCount64();
  for (;;) {
    LWRunTimeEnvironement::SLWDataSetHold hold;
    const SLWPlaylistContext* playlist = HoldPlaylist(core, playlistId, false, timeout, &hold);
    if (playlist == nullptr) return -1;
    if (playlist->state.tKind != LWRunTimeEnvironement::kPlaylistEdit) return 1;
    hold.Unlock(false);
    if (lwos::GetTickCount64() - start >= timeout) return 0;
    lwos::Sleep(kRetryMs);
  }
}

// Runs one edit on the presenter's playlist. The playlist data set is given back before the
// relay's is taken, so that the page never holds both (the relay reads the playlist data set
// while it holds its own); the presenter then takes the republished playlist as its owner, which
// its file loader follows.
int EditPlaylist(SLWHttpCoreAccess* core, const SLWPresenterPlaylistSets& sets, uint32_t timeout,
                 const Writer& write) {
  const SLWPlaylistEditCalls* calls = PlaylistEditCalls();
  if (calls == nullptr) return -2;
  // An edit that no relay would carry to the presenter is not made.
  if (!SLWRelayHold(core, sets.relayId, timeout).Listened()) return -1;
  LWRunTimeEnvironement::SLWDataSetHold hold;
  SLWPlaylistContext* playlist = HoldPlaylist(core, sets.playlistId, true, timeout, &hold);
  if (playlist == nullptr || playlist->IsOpen() == 0) return -1;
  // The writers work on a context that builds an edit document; the playlist's own document
  // stays what they check their items against.
  const int32_t kept = playlist->bPlaylist;
  playlist->bPlaylist = 0;
  const int written = playlist->WriteDocument() == 1 ? write(playlist, *calls) : -1;
  playlist->bPlaylist = kept;
  if (written != 1) return written < 0 ? -1 : 0;
  int32_t changes = 0;
  const int applied = calls->applyEditDocument(playlist, &changes, nullptr);
  if (changes == 0) return applied < 0 ? -1 : 0;
  OwnedBlock published;
  const bool filled =
      CreateGUICtrlInitBuffer(&published.block, kGUICtrlTypePlaylist, nullptr, 0) == 1 &&
      calls->toCtrlData(playlist, &published.block) == 1;
  hold.Unlock(false);
  if (!filled || Republish(core, sets.relayId, published.block, timeout) != 1 ||
      WaitForPresenter(core, sets.playlistId, timeout) != 1) {
    return -1;
  }
  return applied < 0 ? -1 : 1;
}

// The id of the item at index, -1 when there is none.
int32_t IdAt(const SLWPlaylistContext* playlist, const SLWPlaylistEditCalls& calls, int32_t index,
             lwos::xml::Node* node = nullptr) {
  lwos::xml::Node found;
  if (calls.itemNodeAt(playlist, &found, index) != 1) return -1;
  if (node != nullptr) *node = found;
  return PlaylistNumber<int32_t>(found, "id").value_or(-1);
}

// A whole decimal number, nothing else.
std::optional<long> WholeNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
  return value;
}

// The item number (1..count) of text: its index, else -1.
int32_t IndexOfNumber(const std::string& text, int32_t count) {
  const std::optional<long> n = WholeNumber(text);
  return n && *n >= 1 && *n <= count ? static_cast<int32_t>(*n - 1) : -1;
}

// Writes the changed disabled bit of the item at index: 1, 0 when it would not change.
int WriteDisabled(SLWPlaylistContext* playlist, const SLWPlaylistEditCalls& calls, int32_t index,
                  bool disable) {
  lwos::xml::Node item;
  const int32_t id = IdAt(playlist, calls, index, &item);
  if (id < 0) return 0;
  const uint32_t before = PlaylistNumber<uint32_t>(item, "fExtAttrib").value_or(0);
  const uint32_t after = disable ? before | LWRunTimeEnvironement::kItemDisabled
                                 : before & ~LWRunTimeEnvironement::kItemDisabled;
  if (after == before) return 0;
  lwos::xml::Node operation;
  const int written = calls.changeParams(playlist, &operation, id, kPlaylistParamExtAttrib);
  if (written != 1) return written;
  operation.SetAttribute("fExtAttrib", static_cast<int32_t>(after));
  return 1;
}

// The media file an add names: absolute as given, else in the data exchange folder; empty when
// it names no readable file.
std::string MediaFileOf(SLWHttpCoreAccess* core, const std::string& name, uint32_t timeout) {
  const std::string file = InExchangeFolder(core, name, timeout);
  return !file.empty() && IsReadablePlaylistFile(file) ? file : std::string();
}

}  // namespace

bool IsReadablePlaylistFile(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(name.c_str(), R_OK) == 0;
}

bool IsAbsolutePlaylistName(const std::string& name) {
  return !name.empty() &&
         (name.front() == '/' || name.front() == '\\' || name.find(':') != std::string::npos);
}

std::string InExchangeFolder(SLWHttpCoreAccess* core, const std::string& name, uint32_t timeout) {
  if (IsAbsolutePlaylistName(name)) return name;
  char folder[kPlaylistPathSize];
  if (core->DataExchangeFolder(folder, sizeof folder, timeout) != 1 || folder[0] == '\0') {
    return {};
  }
  std::string prefix = folder;
  if (prefix.back() != '/') prefix += '/';
  return prefix + name;
}

int MovePlaylistItem(SLWHttpCoreAccess* core, const char* text, size_t length,
                     const SLWPresenterPlaylistSets& sets, int32_t index, uint32_t timeout) {
  const std::string value(text, length);
  return EditPlaylist(core, sets, timeout, [&](SLWPlaylistContext* playlist,
                                               const SLWPlaylistEditCalls& calls) {
    const int32_t count = calls.countItems(playlist);
    const int32_t id = index >= 0 && index < count ? IdAt(playlist, calls, index) : -1;
    if (id < 0) return 0;
    const bool first = index == 0;
    const bool last = index == count - 1;
    if (strcasecmp(value.c_str(), "up") == 0) {
      return first ? 0 : calls.moveItem(playlist, id, kPlaylistMoveRelative, -1);
    }
    if (strcasecmp(value.c_str(), "top") == 0) {
      return first ? 0 : calls.moveItem(playlist, id, kPlaylistMoveToFront, 0);
    }
    if (strcasecmp(value.c_str(), "end") == 0) {
      return last ? 0 : calls.moveItem(playlist, id, kPlaylistMoveToEnd, 0);
    }
    if (strcasecmp(value.c_str(), "down") == 0) {
      return last ? 0 : calls.moveItem(playlist, id, kPlaylistMoveRelative, 1);
    }
    const int32_t place = IndexOfNumber(value, count);
    if (place < 0 || place == index) return 0;
    return calls.moveItem(playlist, id, kPlaylistMoveRelative, place - index);
  });
}

int RemoveOrRefreshPlaylistItems(SLWHttpCoreAccess* core, const char* text, size_t length,
                                 const SLWPresenterPlaylistSets& sets, bool remove,
                                 uint32_t timeout) {
  const std::string value(text, length);
  return EditPlaylist(core, sets, timeout, [&](SLWPlaylistContext* playlist,
                                               const SLWPlaylistEditCalls& calls) {
    const int32_t count = calls.countItems(playlist);
    if (count < 1) return 0;
    if (strcasecmp(value.c_str(), "all") == 0) {
      return remove ? calls.deleteAll(playlist) : calls.refreshAll(playlist);
    }
    const int32_t index = IndexOfNumber(value, count);
    const int32_t id = index >= 0 ? IdAt(playlist, calls, index) : -1;
    if (id < 0) return 0;
    return remove ? calls.deleteItem(playlist, id) : calls.refreshItem(playlist, id);
  });
}

int ChangePlaylistItemAttributes(SLWHttpCoreAccess* core, const char* text, size_t length,
                                 const SLWPresenterPlaylistSets& sets, bool disable,
                                 uint32_t timeout) {
  const std::string value(text, length);
  return EditPlaylist(core, sets, timeout, [&](SLWPlaylistContext* playlist,
                                               const SLWPlaylistEditCalls& calls) {
    const int32_t index = IndexOfNumber(value, calls.countItems(playlist));
    return index >= 0 ? WriteDisabled(playlist, calls, index, disable) : 0;
  });
}

int SetPlaylistItemTimePerImage(SLWHttpCoreAccess* core, const char* text, size_t length,
                                const SLWPresenterPlaylistSets& sets, int32_t index,
                                uint32_t timeout) {
  const std::string value(text, length);
  char* end = nullptr;
  const double seconds = std::strtod(value.c_str(), &end);
  // Up to a year, in the playlist's 100-ns units.
  if (end == value.c_str() || !std::isfinite(seconds) || seconds <= 0.0 || seconds > 3.2e7) {
    return 0;
  }
  const auto time = static_cast<int64_t>(std::llround(seconds * 1e7));
  if (time <= 0) return 0;
  return EditPlaylist(core, sets, timeout, [&](SLWPlaylistContext* playlist,
                                               const SLWPlaylistEditCalls& calls) {
    lwos::xml::Node item;
    const int32_t id = IdAt(playlist, calls, index, &item);
    if (id < 0 || PlaylistNumber<int32_t>(item, "tClass") != 1) return 0;
    lwos::xml::Node operation;
    const int written = calls.changeParams(playlist, &operation, id, kPlaylistParamTmPerImg);
    if (written != 1) return written;
    operation.SetAttribute("tmPerImg", time);
    return 1;
  });
}

bool IsPlaylistSortOrder(const std::string& order) {
  for (const char* known : {"up", "down", "first", "last", "delete", "enable", "disable"}) {
    if (order == known) return true;
  }
  return false;
}

int SortPlaylistItem(SLWHttpCoreAccess* core, const std::string& order, int32_t number,
                     const SLWPresenterPlaylistSets& sets, uint32_t timeout) {
  if (!IsPlaylistSortOrder(order) || number < 1) return 0;
  return EditPlaylist(core, sets, timeout, [&](SLWPlaylistContext* playlist,
                                               const SLWPlaylistEditCalls& calls) {
    const int32_t index = number - 1;
    const int32_t id = IdAt(playlist, calls, index);
    if (id < 0) return 0;
    if (order == "up") return calls.moveItem(playlist, id, kPlaylistMoveRelative, -1);
    if (order == "down") return calls.moveItem(playlist, id, kPlaylistMoveRelative, 1);
    if (order == "first") return calls.moveItem(playlist, id, kPlaylistMoveToFront, 0);
    if (order == "last") return calls.moveItem(playlist, id, kPlaylistMoveToEnd, 0);
    if (order == "delete") return calls.deleteItem(playlist, id);
    return WriteDisabled(playlist, calls, index, order == "disable");
  });
}

int AddPlaylistItem(SLWHttpCoreAccess* core, const char* text, size_t length, int32_t position,
                    const SLWPresenterPlaylistSets& sets, uint32_t timeout) {
  char decoded[kDecodedNameSize];
  if (text == nullptr || !DecodeUrlText(text, length, false, decoded, sizeof decoded)) return 0;
  std::string name = decoded;
  if (!name.empty() && name.front() == '"') name.erase(0, 1);
  if (!name.empty() && name.back() == '"') name.pop_back();
  if (name.empty()) return 0;
  const int32_t before = position >= 1 ? position - 1 : -1;
  using Insert = int (*)(SLWPlaylistContext*, int32_t);
  std::optional<Insert SLWPlaylistEditCalls::*> control;
  if (strcasecmp(name.c_str(), "pause") == 0) control = &SLWPlaylistEditCalls::insertPause;
  if (strcasecmp(name.c_str(), "stop") == 0) control = &SLWPlaylistEditCalls::insertStop;
  if (strcasecmp(name.c_str(), "jump") == 0) control = &SLWPlaylistEditCalls::insertGoto;
  std::string file;
  if (!control) {
    file = MediaFileOf(core, name, timeout);
    if (file.empty()) return 0;
  }
  return EditPlaylist(core, sets, timeout, [&](SLWPlaylistContext* playlist,
                                               const SLWPlaylistEditCalls& calls) {
    if (control) return (calls.**control)(playlist, before);
    return calls.insertFile(playlist, file.c_str(), 0, before);
  });
}

}  // namespace lw

// The two playlist requests the play-control page writes into a presenter's GUI relay: a file to
// load or save, and a flag of the playlist (mute, auto-play). Both change member 3 (control data
// type 60) of the relay's interaction as a front end would; the relay and the presenter carry
// them out once the interaction's data set is released with notification.
#include <strings.h>

#include <cstring>
#include <string>

#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/network/http/http_control_commands.h"
#include "core/network/http/http_play_relay.h"
#include "core/network/http/http_playlist_edits.h"
#include "core/network/http/http_server.h"
#include "core/network/services/network_services.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/playlist/playlist_context.h"
#include "core/runtime/playlist/playlist_items.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

constexpr size_t kDecodedNameSize = 1024;

// The decoded, unquoted file name of a request with its folder and ".xml"; empty when none
// results. A name to save to stays inside the data exchange folder: a remote client chooses
// the name, never the folder it is written to.
std::string PlaylistFileName(SLWHttpCoreAccess* core, const char* text, size_t length, bool load,
                             uint32_t timeout) {
  char decoded[kDecodedNameSize];
  if (!DecodeUrlText(text, length, false, decoded, sizeof decoded)) return {};
  std::string name = decoded;
  if (!name.empty() && name.front() == '"') name.erase(0, 1);
  if (!name.empty() && name.back() == '"') name.pop_back();
  if (name.empty()) return {};
  if (!load && (IsAbsolutePlaylistName(name) || name.find('/') != std::string::npos ||
                name.find('\\') != std::string::npos || name.find("..") != std::string::npos)) {
    return {};
  }
  name = InExchangeFolder(core, name, timeout);
  if (name.empty()) return {};
  if (name.size() < 5 || strcasecmp(name.c_str() + name.size() - 4, ".xml") != 0) name += ".xml";
  if (name.size() >= kPlaylistPathSize) return {};
  return name;
}

}  // namespace

int SLWNetworkServices::RequestPlaylistFile(SLWHttpCoreAccess* core, int32_t interaction,
                                            const char* text, size_t length, bool load,
                                            char (&path)[kPlaylistPathSize], uint32_t timeout) {
  path[0] = '\0';
  if (core == nullptr || interaction < 0 || text == nullptr || length == 0) return 0;
  const std::string name = PlaylistFileName(core, text, length, load, timeout);
  if (name.empty()) return 0;
  if (load && !IsReadablePlaylistFile(name)) return 0;
  std::memcpy(path, name.c_str(), name.size() + 1);
  // A change written into an interaction nobody listens to would reach nobody.
  SLWRelayHold hold(core, interaction, timeout);
  if (!hold.Listened()) return -1;
  SLWUMA_GUICtrlData* member =
      hold.Member(kPlaylistRequestMember, kGUICtrlTypePlaylist, sizeof(SLWPlaylistCtrlInit));
  const std::u16string wide = lwos::Utf8ToUtf16(name);
  const uint32_t bytes = static_cast<uint32_t>((wide.size() + 1) * sizeof(char16_t));
  if (member == nullptr || CreateGUICtrlWorkBuffer(member, bytes, nullptr) != 1) {
    hold.Release();
    return -1;
  }
  std::memset(member->workBuffer, 0, member->workSize);
  std::memcpy(member->workBuffer, wide.data(), wide.size() * sizeof(char16_t));
  auto* init = reinterpret_cast<SLWPlaylistCtrlInit*>(member->initBuffer);
  *init = SLWPlaylistCtrlInit{};
  init->state.tKind =
      load ? LWRunTimeEnvironement::kPlaylistLoad : LWRunTimeEnvironement::kPlaylistSave;
  init->qTextLength = static_cast<int32_t>(wide.size() + 1);
  return hold.Publish(kPlaylistRequestMember);
}

int SLWNetworkServices::SetPlaylistFlag(SLWHttpCoreAccess* core, int32_t interaction,
                                        const char* value, size_t length, uint32_t mask,
                                        uint32_t timeout) {
  if (core == nullptr || interaction < 0) return 0;
  const std::string text = value != nullptr ? std::string(value, length) : std::string();
  const bool on = !text.empty() && std::strtol(text.c_str(), nullptr, 10) > 0;
  SLWRelayHold hold(core, interaction, timeout);
  if (!hold.Listened()) return -1;
  SLWUMA_GUICtrlData* member =
      hold.Member(kPlaylistRequestMember, kGUICtrlTypePlaylist, sizeof(SLWPlaylistCtrlInit));
  if (member == nullptr) {
    hold.Release();
    return -1;
  }
  auto* init = reinterpret_cast<SLWPlaylistCtrlInit*>(member->initBuffer);
  const bool isOn = (init->state.fExtAttrib & mask) == mask;
  const bool isOff = (init->state.fExtAttrib & mask) == 0;
  if (on ? isOn : isOff) {
    hold.Release();
    return 0;
  }
  init->state.fExtAttrib = on ? (init->state.fExtAttrib | mask) : (init->state.fExtAttrib & ~mask);
  init->state.tKind = LWRunTimeEnvironement::kPlaylistStateUpdate;
  init->state.fChanged = kPlaylistFlagsChanged;
  return hold.Publish(kPlaylistRequestMember);
}

}  // namespace lw

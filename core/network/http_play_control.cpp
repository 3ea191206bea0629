/*
 * Answers play-control queries with the state and listing of one presenter's playlist, as an HTML
 * page or as plain text for programs. The query string is parsed into a few values first, and a
 * query with a relay command ends there with an error. Otherwise the chosen presenter's playlist
 * is copied while its files data set is locked, and the answer is built from that copy once the
 * locking function has returned. Failures return -2 with the reason in err.
 */
#include "core/network/http_play_control.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/agents/agent_registry.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/network/network_services.h"
#include "core/runtime/playlist_context.h"

namespace lw {
namespace {

using Key = ELWRemoteControlKey;
using LWRunTimeEnvironement::CLWDataSet;

constexpr int32_t kPresenterType = 12;
// The files data set's channel that hands out its playlist context.
constexpr LWRunTimeEnvironement::LWDataSetChannel kPlaylistChannel = 198;
constexpr const char* kItemQuery = "orvane/playlist/items/item";

// What one playlist item shows.
struct Item {
  // These defaults stand for a missing attribute; a tClass of -1 matches no known class and ends
  // up in the listing's error row.
  int32_t tClass = -1;
  int32_t id = -1;
  uint32_t fExtAttrib = 0;
  int32_t tCategory = -1;
  // Unset means the attribute is absent, which is not the same as empty: an empty filename is
  // listed as empty, an absent one as -unknown-.
  std::optional<std::string> target, filename, searchMask, customDuration, duration;
};

struct Playlist {
  std::vector<Item> items;
  int32_t currentId = -1;
  // Gives the zero-based position of the first item with the selected id, or -1 when none has it;
  // the status output adds 1.
  int32_t CurrentIndex() const {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].id == currentId) return static_cast<int32_t>(i);
    }
    return -1;
  }
};

// The fallback covers a missing attribute only. Text that is present but has no leading digits
// parses as 0, so a tClass of "abc" counts as class 0.
int32_t IntAttribute(const lwos::xml::Node& node, const char* name, int32_t fallback) {
  const std::optional<std::string> text = node.Attribute(name);
  return text ? static_cast<int32_t>(std::strtol(text->c_str(), nullptr, 10)) : fallback;
}

// The query's values by key (a later key replaces an earlier one); `present` tells whether a
// key appeared at all.
struct Query {
  std::optional<std::string> id, status, list;
  bool statusAsked = false;
  // A command that goes through the presenter's GUI relay (selection, order, flags, player).
  bool relayCommand = false;
  // Walks the tokens between query and queryEnd; a null query yields the defaults. NextUrlToken
  // reports where each value ends, and the next round starts one past that separator.
  static Query Of(const SLWHttpPageCall& call) {
    Query q;
    for (const char* cursor = call.query; cursor != nullptr && cursor < call.queryEnd;) {
      const char* value = nullptr;
      const char* end = call.queryEnd;
      const Key key = NextUrlToken(&value, &end, cursor, call.queryEnd, '&');
      std::optional<std::string> text;
      if (value != nullptr) text = std::string(value, end);
      // A later id without a value clears an earlier one, which brings back the default presenter.
      if (key == Key::kId) q.id = text;
      if (key == Key::kStatus) {
        q.statusAsked = true;
        q.status = text;
      }
      // A bare list key is stored as an empty string, because the page writer tests only whether
      // list is set and never looks at its content.
      if (key == Key::kList) q.list = text ? text : std::optional<std::string>("");
      switch (key) {
        case Key::kSelect:
        case Key::kOrder:
        case Key::kMove:
        case Key::kAdd:
        case Key::kActivate:
        case Key::kDeactivate:
        case Key::kState:
        case Key::kMute:
        case Key::kAudio:
        case Key::kTmPerImg:
        case Key::kAutoPlay:
        case Key::kSave:
        case Key::kLoad:
        case Key::kDelete:
        case Key::kRefresh:
          // Only a key with a value counts as a command, and once one is seen, later tokens cannot
          // clear the flag.
          q.relayCommand = q.relayCommand || value != nullptr;
          break;
        default:
          break;
      }
      cursor = end + 1;
    }
    return q;
  }
};

// Copies the chosen presenter's playlist under the files data set's shared lock.
int ReadPlaylist(const SLWHttpPageCall& call, const Query& query, Playlist* out, int* err) {
  LWRunTimeEnvironement::SLWAgentRegistry* agents = call.core->Agents();
  LWRunTimeEnvironement::SLWDataSetRegistry* dataSets = call.core->DataSets();
  LWRunTimeEnvironement::AgentIdArray ids;
  int error = 0;
  if (agents == nullptr || dataSets == nullptr || ids.Init() != 1 ||
      agents->ListByType(kPresenterType, &ids, call.timeout, &error) != 1 || ids.count <= 0) {
    *err = kPlayErrNoPresenter;
    return -2;
  }
  // The id is a zero-based position in the list of presenters, not an agent id. With three
  // presenters, id=2 picks the last, while id=3, id=-1 or a missing id picks the first.
  int32_t index = query.id ? static_cast<int32_t>(std::strtol(query.id->c_str(), nullptr, 10)) : 0;
  if (index < 0 || index >= ids.count) index = 0;
  char name[72] = {};
  if (agents->GetAgentName(ids.data[index], name, call.timeout, &error) != 1 || name[0] == '\0') {
    *err = kPlayErrNoPresenter;
    return -2;
  }
  // The data set is found by name, the presenter's name plus a suffix. At most 71 characters, 6
  // for the suffix and the terminator make 78 bytes, so nothing is cut off.
  char files[96];
  std::snprintf(files, sizeof files, "%s_FILES", name);
  CLWDataSet* dataSet = nullptr;
  const int locked =
      dataSets->LockByName(files, call.core->Reader(), false, &dataSet, call.timeout, &error);
  // A lock result of -2 with no error number and no data set is reported as a missing presenter;
  // other lock failures are reported as a missing data set.
  if (locked != 1 || dataSet == nullptr) {
    *err =
        dataSet == nullptr && locked == -2 && error == 0 ? kPlayErrNoPresenter : kHttpErrNoDataSet;
    return -2;
  }
  LWRunTimeEnvironement::SLWDataSetHold hold;
  // The hold takes over the lock here, so the returns below contain no unlock. The playlist
  // context and its document must be read only while the hold lives.
  hold.Adopt(dataSet, call.core->Reader());
  SLWPlaylistContext* playlist = nullptr;
  if (dataSet->ReadLocked(call.core->Reader(), kPlaylistChannel, &playlist) != 1 ||
      playlist == nullptr || playlist->docPlaylist == nullptr) {
    *err = kPlayErrNoPresenter;
    return -2;
  }
  out->currentId = playlist->state.SelectID;
  for (const lwos::xml::Node& element : playlist->docPlaylist->SelectNodes(kItemQuery)) {
    Item item;
    item.tClass = IntAttribute(element, "tClass", -1);
    item.id = IntAttribute(element, "id", -1);
    item.fExtAttrib = static_cast<uint32_t>(IntAttribute(element, "fExtAttrib", 0));
    item.tCategory = IntAttribute(element, "tCategory", -1);
    // The strings are copied into the item, so the result does not depend on the document after
    // the return.
    item.target = element.Attribute("iItem");
    item.filename = element.Attribute("filename");
    item.searchMask = element.Attribute("searchMask");
    item.customDuration = element.Attribute("customDuration");
    item.duration = element.Attribute("duration");
    out->items.push_back(std::move(item));
  }
  return 1;
}

// A custom duration wins unless it is absent or empty; the plain duration is then used even if
// empty, and -unknown- only when it is absent.
std::string Duration(const Item& item) {
  if (item.customDuration && !item.customDuration->empty()) return *item.customDuration;
  return item.duration ? *item.duration : "-unknown-";
}

// The playlist listing, one row per item.
std::string Listing(const Playlist& playlist, bool html) {
  const char* sep = html ? "</TD><TD>" : ";";
  // The text form is read by programs: its names stand as they are.
  auto shown = [html](const std::string& name) { return html ? EscapeHtml(name) : name; };
  std::string text;
  if (html) {
    text =
        "<H1>Playlist:</H1><TABLE><TR><TH>#</TH><TH>Type</TH><TH>Name</TH><TH>Duration</TH></"
        "TR>\r\n";
  }
  for (size_t i = 0; i < playlist.items.size(); ++i) {
    const Item& item = playlist.items[i];
    const bool current = item.id == playlist.currentId;
    if (html) text += current ? "<TR style=\"background-color: #CC9999\">\r\n<TD>" : "<TR>\r\n<TD>";
    // Rows are numbered from 1, matching the index that the status output gives.
    text += std::to_string(i + 1) + sep;
    switch (item.tClass) {
      case 0:
        text += html ? "File</TD><TD>" : "file;";
        text += shown(item.filename ? *item.filename : "-unknown-") + sep + shown(Duration(item));
        break;
      case 1:
        text += html ? "Seq</TD><TD>" : "seq;";
        text += shown(item.searchMask ? *item.searchMask : "") + sep + shown(Duration(item));
        break;
      case 2:
        // Class 2 items are control steps, told apart by tCategory; only the goto step fills the
        // name column, with target 1 when none is given.
        if (item.tCategory == 0) {
          text += html ? "Goto</TD><TD>" : "goto;";
          text += shown(item.target ? *item.target : "1");
        } else if (item.tCategory == 1) {
          text += html ? "Pause</TD><TD>" : "pause;";
        } else if (item.tCategory == 2) {
          text += html ? "Stop</TD><TD>" : "stop;";
        } else {
          text += html ? "-unknown-</TD><TD>" : "unknown;";
        }
        // Control steps have no duration, but the separator keeps the column: an unselected pause
        // in second place with no attribute bits reads "2;pause;;;0" in text.
        text += sep;
        break;
      default:
        text += html ? "Error</TD><TD></TD><TD>" : "error;;";
        break;
    }
    // Packs the selection and three attribute bits into one number for the text form. A selected
    // item with fExtAttrib 0x21 gives 1 + 2 + 8 = 11.
    const int flags = (current ? 1 : 0) + ((item.fExtAttrib & 0x1) != 0 ? 2 : 0) +
                      ((item.fExtAttrib & 0x10) != 0 ? 4 : 0) +
                      ((item.fExtAttrib & 0x20) != 0 ? 8 : 0);
    text += html ? "</TD>\r\n</TR>\n" : ";" + std::to_string(flags) + "\r\n";
  }
  if (html) text += "</TABLE>\r\n";
  return text;
}

}  // namespace

int WritePlayControlPage(const SLWHttpPageCall& call, bool html, int* err) {
  // An empty query is refused before any service or data set is touched.
  if (call.query == nullptr || call.query >= call.queryEnd) {
    *err = kHttpErrMissing;
    return -2;
  }
  SLWNetworkServices* services = call.core->Services();
  if (services == nullptr || services->initialised != 1) {
    *err = kHttpErrNotInitialised;
    return -2;
  }
  const Query query = Query::Of(call);
  // The presenter's GUI relay carries out the commands that change the playlist or the player;
  // without one the page fails as it does for a missing presenter.
  if (query.relayCommand) {
    *err = kPlayErrNoPresenter;
    return -2;
  }
  Playlist playlist;
  // ReadPlaylist has already set err when it fails, so its result is passed on as it is.
  if (const int read = ReadPlaylist(call, query, &playlist, err); read != 1) return read;
  std::string text;
  if (html) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "HTTP play control interface for Lumacore core No: <B>%i</B><BR><HR><BR>",
                  call.core->CoreId(call.timeout));
    text = line;
  }
  const int32_t count = static_cast<int32_t>(playlist.items.size());
  const int32_t current = playlist.CurrentIndex();
  // HTML shows all three values whatever the status value is, so an unknown value fails only in
  // text form. There a bare status gives index, count and state on one line: the third of five
  // items selected reads "3,5,-1".
  if (query.statusAsked) {
    // Whether the current item plays is the player's to say; it is not read here.
    if (html) {
      text += "Item count: <B>" + (count > 0 ? std::to_string(count) : "empty list") + "</B><BR>";
      text += "Item selected: <B>" +
              (current >= 0 ? std::to_string(current + 1) : "no item selected") + "</B><BR>";
      text += "Item state: <B>undefined</B><BR>";
    } else if (!query.status) {
      text +=
          std::to_string(current >= 0 ? current + 1 : -1) + "," + std::to_string(count) + ",-1\r\n";
    } else if (strcasecmp(query.status->c_str(), "index") == 0) {
      text += std::to_string(current >= 0 ? current + 1 : -1) + "\r\n";
    } else if (strcasecmp(query.status->c_str(), "count") == 0) {
      text += std::to_string(count) + "\r\n";
    } else if (strcasecmp(query.status->c_str(), "state") == 0) {
      text += "-1\r\n";
    } else {
      *err = kPlayErrUnknownStatus;
      return -2;
    }
  }
  bool tailWritten = false;
  if (query.list) {
    if (html) {
      // With a listing, the head, the text so far and the tail go out first. Clearing text then
      // leaves only the table for the final append, which puts it behind the tail.
      if (AppendPageHead(call.page, "HTTP control interface") != 1 ||
          AppendPageText(call.page, text.c_str()) != 1 || AppendPageTail(call.page) != 1) {
        *err = kHttpErrPageFull;
        return -2;
      }
      text.clear();
      tailWritten = true;
    }
    text += Listing(playlist, html);
  }
  bool ok = true;
  // Each append runs only if the ones before it succeeded; a failure leaves what was already
  // appended on the page.
  if (html && !tailWritten) ok = AppendPageHead(call.page, "HTTP control interface") == 1;
  ok = ok && AppendPageText(call.page, text.c_str()) == 1;
  if (html && !tailWritten) ok = ok && AppendPageTail(call.page) == 1;
  *err = ok ? kHttpErrNone : kHttpErrPageFull;
  return ok ? 1 : -2;
}

int WritePlayControlHtml(const SLWHttpPageCall& call, int* err) {
  return WritePlayControlPage(call, true, err);
}

int WritePlayerText(const SLWHttpPageCall& call, int* err) {
  return WritePlayControlPage(call, false, err);
}

}  // namespace lw

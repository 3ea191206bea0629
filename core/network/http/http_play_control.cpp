/*
 * Answers one play control request of the HTTP interface, as an HTML page or as plain text for
 * programs. The query is parsed into a Query, the chosen presenter's playlist is copied into a
 * Playlist, and the commands then run in a fixed order against that copy. Edits and relay commands
 * change the live playlist or player rather than the copy, so the copy is read again after a
 * successful edit. Output collects in one string and reaches the page after the commands have
 * succeeded. Functions here mostly return 1 for success and -2 with an error number in err.
 */
#include "core/network/http/http_play_control.h"

#include <strings.h>

#include <algorithm>
#include <climits>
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
#include "core/network/controller/playlist_edit_calls.h"
#include "core/network/http/http_play_relay.h"
#include "core/network/http/http_playlist_edits.h"
#include "core/network/services/network_services.h"
#include "core/runtime/playlist/playlist_context.h"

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
  // The -1 defaults also stand for attributes missing from the XML; a tClass of -1 ends up as an
  // error row in Listing.
  int32_t tClass = -1;
  int32_t id = -1;
  uint32_t fExtAttrib = 0;
  int32_t tCategory = -1;
  // An unset value means the attribute is absent, which Listing shows differently from an empty
  // one: a file without filename reads "-unknown-".
  std::optional<std::string> target, filename, searchMask, customDuration, duration;
};

// A copy that stays usable after the data set's lock is gone. It does not follow later changes, so
// code that edits the playlist has to read it again.
struct Playlist {
  std::vector<Item> items;
  int32_t currentId = -1;
  int32_t presenterId = -1;
  int32_t playlistId = -1;  // the presenter's playlist data set
  // Turns the selected id into a zero-based position; with duplicate ids the first match wins, and
  // -1 means that the selection is not in the list.
  int32_t CurrentIndex() const {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].id == currentId) return static_cast<int32_t>(i);
    }
    return -1;
  }
};

// The fallback covers a missing attribute, not an unreadable one: text without leading digits
// yields 0 from strtol.
int32_t IntAttribute(const lwos::xml::Node& node, const char* name, int32_t fallback) {
  const std::optional<std::string> text = node.Attribute(name);
  return text ? static_cast<int32_t>(std::strtol(text->c_str(), nullptr, 10)) : fallback;
}

// The query's values by key (a later key replaces an earlier one); `statusAsked` tells whether
// the status key appeared at all.
struct Query {
  // A key given without a value leaves its field unset, and it also clears a value set by an
  // earlier occurrence of the same key. The fields own their text, so they do not depend on the
  // request buffer.
  std::optional<std::string> id, status, list, select, mute, autoplay, audio, save, load, state;
  // The playlist's own edits: order, move, add (before pos), activate or deactivate (attribute,
  // `disable` telling which), time per image, and delete or refresh (maintain, `remove`).
  std::optional<std::string> order, move, add, pos, attribute, tmPerImg, maintain;
  bool disable = false;
  bool remove = false;
  bool statusAsked = false;
  // Tells whether the request needs the relay to succeed. Status and list are left out because
  // they can still be answered while the player is offline.
  bool RelayCommand() const { return select || mute || autoplay || audio || save || load || state; }
  // `pos` is missing here because it merely qualifies `add`; alone it changes nothing.
  bool EditCommand() const { return order || move || add || attribute || tmPerImg || maintain; }
  static Query Of(const SLWHttpPageCall& call) {
    Query q;
    for (const char* cursor = call.query; cursor != nullptr && cursor < call.queryEnd;) {
      // Both pointers are set afresh for each token, because a value still null after the call is
      // what marks a key without one.
      const char* value = nullptr;
      const char* end = call.queryEnd;
      const Key key = NextUrlToken(&value, &end, cursor, call.queryEnd, '&');
      std::optional<std::string> text;
      if (value != nullptr) text = std::string(value, end);
      switch (key) {
        case Key::kId:
          q.id = text;
          break;
        case Key::kStatus:
          q.statusAsked = true;
          q.status = text;
          break;
        case Key::kList:
          // A bare `list` must still count as asked, so it becomes an empty string; that matches
          // no report name in PlayerReport and leads to the full listing.
          q.list = text ? text : std::optional<std::string>("");
          break;
        case Key::kSelect:
          q.select = text;
          break;
        case Key::kMute:
          q.mute = text;
          break;
        case Key::kAutoPlay:
          q.autoplay = text;
          break;
        case Key::kAudio:
          q.audio = text;
          break;
        case Key::kSave:
          q.save = text;
          break;
        case Key::kLoad:
          q.load = text;
          break;
        case Key::kState:
          q.state = text;
          break;
        case Key::kOrder:
          q.order = text;
          break;
        case Key::kMove:
          q.move = text;
          break;
        case Key::kAdd:
          q.add = text;
          break;
        case Key::kPos:
          q.pos = text;
          break;
        case Key::kActivate:
        case Key::kDeactivate:
          // Both keys share one field, so the flag may change only together with the text. An
          // activate with value 2 followed by a deactivate with value 3 leaves "3" with disable
          // set; a bare deactivate would leave the activate in force.
          if (text) {
            q.attribute = text;
            q.disable = key == Key::kDeactivate;
          }
          break;
        case Key::kTmPerImg:
          q.tmPerImg = text;
          break;
        case Key::kDelete:
        case Key::kRefresh:
          // Same rule as for the attribute keys: the last of delete and refresh that carries a
          // value decides both the text and the flag.
          if (text) {
            q.maintain = text;
            q.remove = key == Key::kDelete;
          }
          break;
        default:
          break;
      }
      // Steps over the separator; after the last token the cursor lies beyond queryEnd, which ends
      // the loop.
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
  // The `id` value is a zero-based position in the list of presenters, not an agent id. With two
  // presenters, 1 picks the second, while 5, -1 or unreadable text picks the first.
  int32_t index = query.id ? static_cast<int32_t>(std::strtol(query.id->c_str(), nullptr, 10)) : 0;
  if (index < 0 || index >= ids.count) index = 0;
  out->presenterId = ids.data[index];
  char name[72] = {};
  if (agents->GetAgentName(ids.data[index], name, call.timeout, &error) != 1 || name[0] == '\0') {
    *err = kPlayErrNoPresenter;
    return -2;
  }
  // The playlist data set is found by name, the presenter's name plus a suffix. A name of at most
  // 71 characters with the 6 of the suffix fits the 96 bytes.
  char files[96];
  std::snprintf(files, sizeof files, "%s_FILES", name);
  CLWDataSet* dataSet = nullptr;
  const int locked =
      dataSets->LockByName(files, call.core->Reader(), false, &dataSet, call.timeout, &error);
  // The two causes are told apart for the page: -2 with no error number and no data set reads as a
  // missing presenter, anything else as an unavailable data set.
  if (locked != 1 || dataSet == nullptr) {
    *err =
        dataSet == nullptr && locked == -2 && error == 0 ? kPlayErrNoPresenter : kHttpErrNoDataSet;
    return -2;
  }
  // The hold takes over the lock obtained above, which is why none of the returns below unlocks by
  // hand.
  LWRunTimeEnvironement::SLWDataSetHold hold;
  hold.Adopt(dataSet, call.core->Reader());
  // Kept for the edit calls, which receive the data set's id through SLWPresenterPlaylistSets.
  out->playlistId = dataSet->entityId;
  SLWPlaylistContext* playlist = nullptr;
  if (dataSet->ReadLocked(call.core->Reader(), kPlaylistChannel, &playlist) != 1 ||
      playlist == nullptr || playlist->docPlaylist == nullptr) {
    *err = kPlayErrNoPresenter;
    return -2;
  }
  // The selection and the items are read under one lock, so the id and the list belong to the same
  // moment.
  out->currentId = playlist->state.SelectID;
  // Document order is kept, since the positions in this vector are what the page's item numbers
  // refer to.
  for (const lwos::xml::Node& element : playlist->docPlaylist->SelectNodes(kItemQuery)) {
    Item item;
    item.tClass = IntAttribute(element, "tClass", -1);
    item.id = IntAttribute(element, "id", -1);
    item.fExtAttrib = static_cast<uint32_t>(IntAttribute(element, "fExtAttrib", 0));
    item.tCategory = IntAttribute(element, "tCategory", -1);
    item.target = element.Attribute("iItem");
    item.filename = element.Attribute("filename");
    item.searchMask = element.Attribute("searchMask");
    item.customDuration = element.Attribute("customDuration");
    item.duration = element.Attribute("duration");
    out->items.push_back(std::move(item));
  }
  return 1;
}

std::string Duration(const Item& item) {
  // An empty custom duration counts as none and gives way to the item's own duration.
  if (item.customDuration && !item.customDuration->empty()) return *item.customDuration;
  return item.duration ? *item.duration : "-unknown-";
}

// The playlist listing, one row per item.
std::string Listing(const Playlist& playlist, bool html) {
  // The separator closes one column and opens the next, so both forms share the code that fills
  // the rows.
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
    // Rows are numbered from 1, matching the numbers that `select` accepts.
    text += std::to_string(i + 1) + sep;
    switch (item.tClass) {
      case 0:
        text += html ? "File</TD><TD>" : "file;";
        // As text, a current first item named a.mpg with duration 30 and no flag bits gives
        // "1;file;a.mpg;30;1". Names and durations pass through shown() so that markup characters
        // in them cannot break the HTML table.
        text += shown(item.filename ? *item.filename : "-unknown-") + sep + shown(Duration(item));
        break;
      case 1:
        text += html ? "Seq</TD><TD>" : "seq;";
        text += shown(item.searchMask ? *item.searchMask : "") + sep + shown(Duration(item));
        break;
      case 2:
        // Control items have no duration, but the separator after this chain still fills the
        // column. A goto to 3 in second place reads "2;goto;3;;0" and a pause "2;pause;;;0", both
        // with the five fields of a file row.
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
        text += sep;
        break;
      default:
        // The extra empty columns keep the field count equal to that of the other rows:
        // "3;error;;;0" as text.
        text += html ? "Error</TD><TD></TD><TD>" : "error;;";
        break;
    }
    // Packs the row's marks into one number for the text form: 1 for the current item, then 2, 4
    // and 8 for the bits 0x1, 0x10 and 0x20. A current item with fExtAttrib 0x21 gives 1 + 2 + 8 =
    // 11.
    const int flags = (current ? 1 : 0) + ((item.fExtAttrib & 0x1) != 0 ? 2 : 0) +
                      ((item.fExtAttrib & 0x10) != 0 ? 4 : 0) +
                      ((item.fExtAttrib & 0x20) != 0 ? 8 : 0);
    text += html ? "</TD>\r\n</TR>\n" : ";" + std::to_string(flags) + "\r\n";
  }
  if (html) text += "</TABLE>\r\n";
  return text;
}

// Item numbers of the page are 1-based positions; the player knows items by id.
int32_t IdAt(const Playlist& playlist, int32_t index) {
  // Positions outside the list give -1, which callers treat as no item.
  return index >= 0 && index < static_cast<int32_t>(playlist.items.size())
             ? playlist.items[index].id
             : -1;
}

// The item a `select` without `order` names: "next" and "prev" around the current item
// (wrapping), a number n >= 1 item min(n, count), 0 the next and a negative number the previous
// one; the first item when none is current. -1 for an empty playlist.
int32_t ChosenItem(const Playlist& playlist, const std::string& value) {
  const int32_t count = static_cast<int32_t>(playlist.items.size());
  if (count == 0) return -1;
  const int32_t current = playlist.CurrentIndex();
  // This comes before the value is looked at, so without a current item even "prev" or 4 picks the
  // first one.
  if (current < 0) return IdAt(playlist, 0);
  int32_t step = 0;
  if (value == "next") {
    step = 1;
  } else if (value == "prev") {
    step = -1;
  } else {
    const long n = std::strtol(value.c_str(), nullptr, 10);
    // The comparison is made in long, before the narrowing cast, so a huge number ends at the last
    // item: 9 of 5 items gives index 4.
    if (n >= 1) return IdAt(playlist, static_cast<int32_t>(std::min<long>(n, count)) - 1);
    // Text that is not a number parses as 0 and therefore moves to the next item.
    step = n == 0 ? 1 : -1;
  }
  // Adding count keeps the dividend from going negative: with 5 items, stepping back from index 0
  // gives (0 - 1 + 5) % 5 = 4, and stepping on from 4 gives 10 % 5 = 0.
  return IdAt(playlist, (current + step + count) % count);
}

// The current item's play state for the status: 2 playing, 1 paused, 0 other, -1 undefined
// (no relay, offline, or another item playing).
int32_t CurrentPlayState(const SLWHttpPageCall& call, int32_t relayId, const Playlist& playlist) {
  SLWPlayerStateRecord player;
  // The cheap checks come first, so the relay is not asked without an id or a selection.
  // PlayingItem is tested last because it means something only after a successful read.
  if (relayId < 0 || playlist.currentId < 0 ||
      ReadPresenterPlayState(call.core, relayId, &player, call.timeout) != 1 ||
      player.PlayingItem() != playlist.currentId) {
    return -1;
  }
  return player.PlayState() == kPlayPlaying ? 2 : player.PlayState() == kPlayPaused ? 1 : 0;
}

// The player state for a report: 1 read; 0 offline; -1 the relay could not be taken. A record
// that is not yet a player record is read again until the time-out.
int WaitForPlayer(const SLWHttpPageCall& call, int32_t relayId, SLWPlayerStateRecord* player) {
  // A missing relay is reported as offline rather than as an error, so reports still work for a
  // presenter without one.
  return relayId < 0 ? 0 : ReadPresenterPlayState(call.core, relayId, player, call.timeout);
}

std::string Percent(double fraction) {
  // The cast cuts off the fraction instead of rounding: 0.999 becomes 99.
  return std::to_string(static_cast<int>(fraction * 100));
}

// One report of `list` about the player (empty: the value names none, so the listing follows).
std::optional<std::string> PlayerReport(const SLWHttpPageCall& call, int32_t relayId,
                                        const Playlist& playlist, const std::string& value,
                                        bool html, int* err) {
  static const char* const kReports[] = {"playing", "showmode", "playItem", "position",
                                         "volume",  "balance",  "state"};
  // The name is checked before the player is read, so a plain listing does not wait for the relay.
  // The comparison is exact, including case.
  if (std::find(std::begin(kReports), std::end(kReports), value) == std::end(kReports)) {
    return std::nullopt;
  }
  SLWPlayerStateRecord player;
  const int read = WaitForPlayer(call, relayId, &player);
  if (read < 0) {
    *err = kHttpErrNoDataSet;
    // An empty report, unlike nullopt, keeps the caller from falling back to the listing; the
    // caller notices the failure through err.
    return std::string();
  }
  const bool online = read == 1;
  // The figures belong to the item the player has loaded, so they are shown for the selected item
  // only when the two ids agree.
  const bool current = online && player.PlayingItem() == playlist.currentId;
  // One-based for display, which turns the -1 of a missing selection into 0.
  const int32_t index = playlist.CurrentIndex() + 1;
  const bool valid = (player.Validity() & 0x1) != 0;
  auto stateWord = [&](const char* stopped, const char* paused, const char* playing,
                       const char* other) {
    return player.PlayState() == kPlayStopped   ? stopped
           : player.PlayState() == kPlayPaused  ? paused
           : player.PlayState() == kPlayPlaying ? playing
                                                : other;
  };
  // Position, volume and balance: a figure when valid and capable, else not available,
  // unknown (another item playing) or offline.
  auto figure = [&](const char* name, double fraction, bool capable) -> std::string {
    // The order of the tests matters: the record's fields mean nothing while offline. Programs get
    // -1 for offline and -2 for unknown or not available; a position of 0.25 reads "25" as text
    // and "Stream Position 25%" in HTML.
    if (!online) return html ? "Offline" : "-1";
    if (!current) return html ? std::string(name) + " Unknown" : "-2";
    if (valid && capable)
      return html ? std::string(name) + " " + Percent(fraction) + "%" : Percent(fraction);
    return html ? std::string(name) + " not Avaliable" : "-2";
  };
  const int32_t caps = player.Capabilities();
  if (value == "playing") {
    if (!online) return std::string(html ? "Offline" : "-1");
    if (!current) return std::string(html ? "Unknown" : "-2");
    return std::string(html ? stateWord("Stopped", "Paused", "Playing", "Unknown")
                            : stateWord("0", "1", "2", "-2"));
  }
  if (value == "showmode") {
    return std::string(online ? (html ? "ShowMode ON" : "1") : (html ? "ShowMode OFF" : "0"));
  }
  // Answers from the copied playlist, so the number is given even while the player is offline.
  if (value == "playItem") return (html ? "Item playing: " : "") + std::to_string(index);
  if (value == "position") return figure("Stream Position", player.Position(), true);
  // One of the two capability bits is enough here; balance below accepts a third one as well.
  if (value == "volume")
    return figure("Volume", player.Volume(), (caps & (kCanPause | kCanPlay)) != 0);
  if (value == "balance") {
    return figure("Audio Balance", player.Balance(),
                  (caps & (kCanStop | kCanPause | kCanPlay)) != 0);
  }
  // "state": every figure in one line.
  std::string text =
      online ? (html ? "ShowMode: ON<br>" : "1;") : (html ? "ShowMode: OFF<br>" : "0;");
  text += html ? "Item playing: " + std::to_string(index) + "<br>" : std::to_string(index) + ";";
  // Leaves early because the fields used below come from a record that was not read.
  if (!online) return text + (html ? "Player State: Offline<br>" : "-1;0;0;0;0;0;");
  if (!current) return text + (html ? "Player State: Unknown<br>" : "-2;0;0;0;0;0;");
  // For a current player the text fields are mode, item, play state, position, balance, volume and
  // duration, for example "1;3;2;25;50;80;60000;".
  text += html ? std::string("Player State: ") +
                     stateWord("Stopped", "Paused", "Playing", "Unknown") + "<br>"
               : std::string(stateWord("0", "1", "2", "-2")) + ";";
  // Here a figure depends on its own capability bit, not on the validity bit that the single
  // reports check; an unknown one reads "n/a" in HTML and -1 as text.
  auto part = [&](const char* name, bool known, const std::string& shown, const char* unit) {
    if (html) return std::string(name) + ": " + (known ? shown + unit : "n/a") + "<br>";
    return (known ? shown : std::string("-1")) + ";";
  };
  text += part("Stream Position", (caps & kKnowsPosition) != 0, Percent(player.Position()), "%");
  text += part("Audio Balance", (caps & kKnowsAudio) != 0, Percent(player.Balance()), "%");
  text += part("Audio Volume", (caps & kKnowsAudio) != 0, Percent(player.Volume()), "%");
  // A rate of zero would make the division below meaningless, so the duration then counts as
  // unknown.
  const bool timed = player.Rate() != 0.0;
  // Length divided by rate gives seconds, and the factor 1000 turns them into milliseconds: a
  // length of 1500 at rate 25 gives 60000.
  const std::string duration =
      timed ? std::to_string(static_cast<int>(player.Length() * 1000 / player.Rate())) : "0";
  text += html ? "Duration: " + (timed ? duration + "ms" : std::string("n/a")) + "<br>"
               : duration + ";";
  return text;
}

// One command's answer line (HTML only).
void AnswerLine(bool html, std::string* text, bool ok, const char* done, const char* notDone) {
  // The text form gets no answer lines, since sentences would mix with the values that programs
  // read.
  if (html) *text += std::string(ok ? done : notDone) + "<BR>\r\n";
}

// Returns the failure code so that a caller can set the error and leave in one statement.
int Fail(int* err, int number) {
  *err = number;
  return -2;
}

// An edit's failure as the page's error: a missing table counts as a missing presenter.
int EditFailure(int result, int* err) {
  // Meant for negative results: -2 becomes the presenter error and other values the relay error.
  return Fail(err, result == -2 ? kPlayErrNoPresenter : kPlayErrRelay);
}

// `order` with `select`, or `select` alone, which moves the selection through the relay.
int RunSortOrSelect(const SLWHttpPageCall& call, const Query& query, const Playlist& playlist,
                    const SLWPresenterPlaylistSets& sets, bool html, std::string* text,
                    bool* edited, int* err) {
  // Without `select` there is no item to act on, so an `order` on its own passes as success and
  // does nothing.
  if (!query.select) return 1;
  if (query.order) {
    const long number = std::strtol(query.select->c_str(), nullptr, 10);
    // Unreadable text parses as 0 and is refused here together with numbers below 1 and unknown
    // sort orders.
    if (number < 1 || !IsPlaylistSortOrder(*query.order)) return Fail(err, kHttpErrNotFound);
    // An item that does not exist is passed over without a word.
    if (number > static_cast<long>(playlist.items.size())) return 1;
    const int sorted = SortPlaylistItem(call.core, *query.order, static_cast<int32_t>(number),
                                        sets, call.timeout);
    if (sorted < 0) return EditFailure(sorted, err);
    *edited = *edited || sorted == 1;
    *text += html ? "Sort Playlist Command successful<BR>\r\n" : "1";
    return 1;
  }
  // The id is -1 for an empty playlist, which makes `select` fail as not found, whereas a sort of
  // a number past the end is skipped.
  const int32_t item = ChosenItem(playlist, *query.select);
  if (item < 0) return Fail(err, kHttpErrNotFound);
  // The relay gets the item's id, not its position. The edited flag stays as it was, so this step
  // causes no reread and later steps keep the selection already in the copy.
  if (SelectPlaylistItem(call.core, sets.relayId, item, call.timeout) < 0) {
    return Fail(err, kPlayErrRelay);
  }
  return 1;
}

// The requests of the playlist that the relay carries: mute, auto-play, audio level, save and
// load, each with its answer line.
int RunRequestCommands(const SLWHttpPageCall& call, const Query& query, int32_t relayId, bool html,
                       std::string* text, int* err) {
  // Used without a null check because WritePlayControlPage has already refused the request when
  // the services are absent or not initialised.
  SLWNetworkServices* services = call.core->Services();
  // Each entry points into this request's query, so the table is built per call and must not
  // outlive it.
  struct Flag {
    const std::optional<std::string>* value;
    uint32_t mask;
    const char* done;
    const char* unchanged;
  };
  const Flag flags[] = {
      {&query.mute, kPlaylistMute, "Mute Command successful", "Mute unchanged"},
      {&query.autoplay, kPlaylistAutoPlay, "AutoPlay Command successful", "AutoPlay unchanged"}};
  for (const Flag& flag : flags) {
    if (!*flag.value) continue;
    // Three outcomes count: a negative result ends the request with an error, 1 means changed, and
    // 0 is answered as unchanged.
    const int set = services->SetPlaylistFlag(call.core, relayId, (*flag.value)->c_str(),
                                              (*flag.value)->size(), flag.mask, call.timeout);
    if (set < 0) return Fail(err, kPlayErrRelay);
    AnswerLine(html, text, set == 1, flag.done, flag.unchanged);
  }
  if (query.audio) {
    // The percentage is limited to 0 to 100 and passed on in hundredths: 75 becomes 7500, 150
    // becomes 10000, and unreadable text becomes 0.
    const long level = std::clamp<long>(std::strtol(query.audio->c_str(), nullptr, 10), 0, 100);
    const int set =
        SetPlaylistAudioLevel(call.core, relayId, static_cast<int32_t>(level * 100), call.timeout);
    if (set < 0) return Fail(err, kPlayErrRelay);
    AnswerLine(html, text, set == 1, "Audio pitch command successful", "audio pitch unchanged");
  }
  // Save runs before load, so a request that holds both asks for the saving first.
  for (const bool load : {false, true}) {
    const std::optional<std::string>& name = load ? query.load : query.save;
    if (!name) continue;
    char path[kPlaylistPathSize];
    const int requested = services->RequestPlaylistFile(call.core, relayId, name->c_str(),
                                                        name->size(), load, path, call.timeout);
    // A failure stops here, but commands already passed to the relay are not taken back.
    if (requested < 0) return Fail(err, kPlayErrRelay);
    AnswerLine(html, text, requested == 1,
               load ? "Load playlist command was successful."
                    : "Save playlist command was successful.",
               "Could not evaluate file name.");
  }
  return 1;
}

// The playlist's edits after the relay's requests: add, item attributes, time per image,
// delete or refresh, each with its answer line.
int RunLaterEdits(const SLWHttpPageCall& call, const Query& query,
                  const SLWPresenterPlaylistSets& sets, bool html, std::string* text, bool* edited,
                  int* err) {
  if (query.add) {
    // A missing or unreadable position counts as 0. The clamp keeps the later cast to 32 bits from
    // changing the value.
    const long pos = query.pos ? std::strtol(query.pos->c_str(), nullptr, 10) : 0;
    const int added =
        AddPlaylistItem(call.core, query.add->c_str(), query.add->size(),
                        static_cast<int32_t>(std::clamp<long>(pos, 0, INT32_MAX)), sets,
                        call.timeout);
    // Any failure to add is reported as a missing presenter; the other edits tell the two causes
    // apart through EditFailure.
    if (added < 0) return Fail(err, kPlayErrNoPresenter);
    *edited = *edited || added == 1;
    AnswerLine(html, text, added == 1, "Add item command successful.",
               "Could not evaluate file (not found).");
  }
  if (query.attribute) {
    const int changed =
        ChangePlaylistItemAttributes(call.core, query.attribute->c_str(), query.attribute->size(),
                                     sets, query.disable, call.timeout);
    if (changed < 0) return EditFailure(changed, err);
    *edited = *edited || changed == 1;
    AnswerLine(html, text, changed == 1, "Change item attributes was successful.",
               "Could not evaluate item attribute changing request.");
  }
  if (query.tmPerImg) {
    // Stays 0 without `select`, so the request is answered as not evaluated instead of failing.
    int set = 0;
    if (query.select) {
      // The page's number becomes a zero-based index: 3 gives 2. Zero or unreadable text gives -1,
      // and the lower clamp holds large negative numbers at -1 as well.
      const long number = std::strtol(query.select->c_str(), nullptr, 10);
      set = SetPlaylistItemTimePerImage(
          call.core, query.tmPerImg->c_str(), query.tmPerImg->size(), sets,
          static_cast<int32_t>(std::clamp<long>(number - 1, -1, INT32_MAX)), call.timeout);
    }
    if (set < 0) return EditFailure(set, err);
    *edited = *edited || set == 1;
    AnswerLine(html, text, set == 1, "Set time per image command was successful.",
               "Could not evaluate set time per image request.");
  }
  if (query.maintain) {
    // One call serves both keys; the remove flag from the query tells delete from refresh.
    const int done = RemoveOrRefreshPlaylistItems(
        call.core, query.maintain->c_str(), query.maintain->size(), sets, query.remove,
        call.timeout);
    if (done < 0) return EditFailure(done, err);
    *edited = *edited || done == 1;
    AnswerLine(html, text, done == 1, "Maintain item/all request was successful.",
               "Could not evaluate maintain item/all request.");
  }
  return 1;
}

// `state`: the current item's player brought into the asked state.
int RunStateCommand(const SLWHttpPageCall& call, const Query& query, const Playlist& playlist,
                    int32_t relayId, int* err) {
  // Without a selected item there is no player to address, so the command passes without effect.
  if (!query.state || playlist.currentId < 0) return 1;
  // "play" and "pause" are matched exactly; other values, an unknown word included, mean stop.
  const int32_t target = *query.state == "play"    ? kPlayPlaying
                         : *query.state == "pause" ? kPlayPaused
                                                   : kPlayStopped;
  if (CommandPlayer(call.core, relayId, playlist.currentId, target, call.timeout) < 0) {
    return Fail(err, kHttpErrNoDataSet);
  }
  return 1;
}

// The status lines (HTML) or numbers (text); 1, or -2 for an unknown status value.
int WriteStatus(const SLWHttpPageCall& call, const Query& query, const Playlist& playlist,
                int32_t relayId, bool html, std::string* text, int* err) {
  const int32_t count = static_cast<int32_t>(playlist.items.size());
  const int32_t current = playlist.CurrentIndex();
  // Reading the player can take up to the time-out, so the text answers for index and count do
  // without it.
  const bool needsPlayer =
      html || !query.status || strcasecmp(query.status->c_str(), "state") == 0;
  const int32_t state = needsPlayer ? CurrentPlayState(call, relayId, playlist) : -1;
  // Indexed by the values 0 to 2 of CurrentPlayState; its -1 must be caught before the lookup, as
  // is done below.
  static const char* const kStateNames[] = {"stopped", "paused", "play"};
  // HTML shows all three lines whatever the status value says. In the text form a bare `status`
  // gives position, count and state together, so the third of 12 items playing reads "3,12,2"; a
  // value picks one of them, regardless of case.
  if (html) {
    *text += "Item count: <B>" + (count > 0 ? std::to_string(count) : "empty list") + "</B><BR>";
    *text += "Item selected: <B>" +
             (current >= 0 ? std::to_string(current + 1) : "no item selected") + "</B><BR>";
    *text += std::string("Item state: <B>") + (state >= 0 ? kStateNames[state] : "undefined") +
             "</B><BR>";
  } else if (!query.status) {
    *text += std::to_string(current >= 0 ? current + 1 : -1) + "," + std::to_string(count) + "," +
             std::to_string(state) + "\r\n";
  } else if (strcasecmp(query.status->c_str(), "index") == 0) {
    *text += std::to_string(current >= 0 ? current + 1 : -1) + "\r\n";
  } else if (strcasecmp(query.status->c_str(), "count") == 0) {
    *text += std::to_string(count) + "\r\n";
  } else if (strcasecmp(query.status->c_str(), "state") == 0) {
    *text += std::to_string(state) + "\r\n";
  } else {
    // Reached in the text form only, because the HTML branch does not look at the value.
    return Fail(err, kPlayErrUnknownStatus);
  }
  return 1;
}

// The commands in the page's order, before the listing: 1, or -2 with err.
int RunCommands(const SLWHttpPageCall& call, const Query& query, Playlist* playlist,
                const SLWPresenterPlaylistSets& sets, bool html, std::string* text, int* err) {
  bool edited = false;
  // After an edit the playlist is read again, so that what follows sees it changed.
  auto reread = [&] {
    // Reports success without reading when nothing changed, so callers can place it after steps
    // that may not have edited.
    if (!edited) return 1;
    edited = false;
    Playlist again;
    const int read = ReadPlaylist(call, query, &again, err);
    // The old copy is replaced only after a full read; on failure it stays, and err already holds
    // the reason from ReadPlaylist.
    if (read == 1) *playlist = std::move(again);
    return read;
  };
  if (query.move) {
    int moved = 0;
    if (query.select) {
      // Converted like the item number for the time per image: 1 gives index 0, and 0 or
      // unreadable text gives -1.
      const long number = std::strtol(query.select->c_str(), nullptr, 10);
      moved = MovePlaylistItem(call.core, query.move->c_str(), query.move->size(), sets,
                               static_cast<int32_t>(std::clamp<long>(number - 1, -1, INT32_MAX)),
                               call.timeout);
    }
    if (moved < 0) return EditFailure(moved, err);
    edited = moved == 1;
    AnswerLine(html, text, moved == 1, "Move Command was successful.",
               "Could not evaluate move request.");
    // Without this, the status and a relative `select` below would work with the order from before
    // the move.
    if (reread() != 1) return -2;
  }
  // Written after the move but before `select` and the remaining commands, so the status describes
  // the selection as it stood before them.
  if (query.statusAsked && WriteStatus(call, query, *playlist, sets.relayId, html, text, err) != 1) {
    return -2;
  }
  // The order is part of the behaviour: the sort is visible to the later steps through the first
  // reread, and the second one gives the state command and the listing the result of the later
  // edits. The first failure ends the chain, and what ran before it stays done.
  if (RunSortOrSelect(call, query, *playlist, sets, html, text, &edited, err) != 1 ||
      reread() != 1 || RunRequestCommands(call, query, sets.relayId, html, text, err) != 1 ||
      RunLaterEdits(call, query, sets, html, text, &edited, err) != 1 || reread() != 1 ||
      RunStateCommand(call, query, *playlist, sets.relayId, err) != 1) {
    return -2;
  }
  return 1;
}

}  // namespace

int WritePlayControlPage(const SLWHttpPageCall& call, bool html, int* err) {
  // A request without a query is refused before anything else is touched.
  if (call.query == nullptr || call.query >= call.queryEnd) return Fail(err, kHttpErrMissing);
  SLWNetworkServices* services = call.core->Services();
  // Must come before the commands, since RunRequestCommands uses the services pointer unchecked.
  if (services == nullptr || services->initialised != 1) return Fail(err, kHttpErrNotInitialised);
  *err = kHttpErrNone;
  const Query query = Query::Of(call);
  // Without the presenter's playlist edits (the presentation library installs them) an edit
  // fails as for a missing presenter.
  if (query.EditCommand() && PlaylistEditCalls() == nullptr) return Fail(err, kPlayErrNoPresenter);
  Playlist playlist;
  // The copy is needed even for a pure command, because the presenter's id and the playlist data
  // set's id come from it.
  if (const int read = ReadPlaylist(call, query, &playlist, err); read != 1) return read;
  // Commands and player reports go through the presenter's GUI relay; without one, commands
  // fail as for a missing presenter and the player is offline.
  SLWPresenterPlaylistSets sets;
  sets.playlistId = playlist.playlistId;
  // A missing relay is fatal for commands alone. Status and list go on with -1, which the player
  // functions take as offline.
  if (FindPresenterRelay(call.core, playlist.presenterId, &sets.relayId, call.timeout) != 1) {
    sets.relayId = -1;
    if (query.RelayCommand() || query.EditCommand()) return Fail(err, kPlayErrNoPresenter);
  }
  std::string text;
  if (html) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "HTTP play control interface for Lumacore core No: <B>%i</B><BR><HR><BR>",
                  call.core->CoreId(call.timeout));
    text = line;
  }
  // Nothing has been written to the page up to here, so a failed command leaves it without partial
  // output.
  if (RunCommands(call, query, &playlist, sets, html, &text, err) != 1) return -2;
  // Records that head and tail are already on the page, so that the end of the function does not
  // add them a second time.
  bool tailWritten = false;
  if (query.list) {
    if (html) {
      if (AppendPageHead(call.page, "HTTP control interface") != 1 ||
          AppendPageText(call.page, text.c_str()) != 1 || AppendPageTail(call.page) != 1) {
        return Fail(err, kHttpErrPageFull);
      }
      text.clear();
      tailWritten = true;
    }
    std::optional<std::string> report =
        PlayerReport(call, sets.relayId, playlist, *query.list, html, err);
    // An empty optional means that the value named no report, and the listing is used; err is
    // tested only when a report came back, because that is when a player read was tried.
    if (report && *err != kHttpErrNone) return -2;
    text += report ? *report : Listing(playlist, html);
  }
  // Each step runs only if the one before it fitted, so the first failed append decides the result
  // and is reported as a full page.
  bool ok = true;
  if (html && !tailWritten) ok = AppendPageHead(call.page, "HTTP control interface") == 1;
  ok = ok && AppendPageText(call.page, text.c_str()) == 1;
  if (html && !tailWritten) ok = ok && AppendPageTail(call.page) == 1;
  *err = ok ? kHttpErrNone : kHttpErrPageFull;
  return ok ? 1 : -2;
}

int WritePlayControlHtml(const SLWHttpPageCall& call, int* err) {
  return WritePlayControlPage(call, true, err);
}

// Shares the whole path with the HTML entry, so commands in the query take effect here too; the
// two differ in what is written.
int WritePlayerText(const SLWHttpPageCall& call, int* err) {
  return WritePlayControlPage(call, false, err);
}

}  // namespace lw

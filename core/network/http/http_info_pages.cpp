/*
 * Builds three HTML pages of the control server by appending text to the caller's page buffer: the
 * content channels, the devices and the calibrations. Each page function first gathers its main
 * data and returns early on failure, so an error is reported before the first piece is written.
 * After that a PageWriter takes the pieces, and its Result is what the function returns. Shared
 * state is read under the network services' shared lock or a data set lock. Trouble with a single
 * channel or with the device report is written into the page and does not fail it.
 */
#include "core/network/http/http_info_pages.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/resource_access.h"
#include "core/network/services/network_services.h"
#include "core/runtime/base/error_texts.h"
#include "core/runtime/records/calibration_defaults.h"
#include "platform/os/clock.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::SLWDeviceInfoArray;

// Also reported by WriteDeviceInfoPage when its device arrays cannot be initialised.
constexpr int kPageFull = kHttpErrPageFull;

// Appends pieces until one fails; the page then ends with error 37.
class PageWriter {
 public:
  // Both pointers are borrowed and must outlive the writer. err stays untouched until Result is
  // called, so a page function that has created a writer must end with Result.
  PageWriter(SLWArray<uint8_t>* page, int* err) : page_(page), err_(err) {}
  template <typename... Args>
  PageWriter& Format(const char* format, Args... args) {
    // A failed append clears ok_ for good, and the later calls of a chain then do nothing. Callers
    // can chain pieces without checking each one, and the page never continues after a gap.
    if (ok_ && AppendPageFormat(page_, format, args...) != 1) ok_ = false;
    return *this;
  }
  PageWriter& Text(const char* text) {
    if (ok_ && AppendPageText(page_, text) != 1) ok_ = false;
    return *this;
  }
  // For names and reports that come from devices, files or calibrations, where a character such as
  // < would otherwise be read as markup. Format and Text are used for the markup itself, so such
  // texts must come through here.
  PageWriter& Escaped(const std::string& text) {
    if (ok_ && AppendPageEscaped(page_, text.data(), text.size()) != 1) ok_ = false;
    return *this;
  }
  PageWriter& Head(const char* title) {
    if (ok_ && AppendPageHead(page_, title) != 1) ok_ = false;
    return *this;
  }
  // The head without its end, for further head elements.
  PageWriter& HeadOpen(const char* title) {
    if (ok_ && AppendPageHeadOpen(page_, title) != 1) ok_ = false;
    return *this;
  }
  PageWriter& Navigation(ELWNavPage own) {
    if (ok_ && AppendNavigationBar(page_, own) != 1) ok_ = false;
    return *this;
  }
  PageWriter& Tail() {
    if (ok_ && AppendPageTail(page_) != 1) ok_ = false;
    return *this;
  }
  // 1 with error 0, or -2 with error 37.
  int Result() {
    *err_ = ok_ ? kHttpErrNone : kPageFull;
    return ok_ ? 1 : -2;
  }

 private:
  SLWArray<uint8_t>* page_;
  int* err_;
  bool ok_ = true;
};

// The heading form of a section: a POST to "refresh?page=<path>" with the bold heading and a
// "reload" button, and an extra cell when asked for.
void HeadingForm(PageWriter& w, const char* path, const char* heading, bool extraCell) {
  // path and heading are inserted without escaping, which suits the fixed texts the callers pass.
  w.Format(
      "<FORM METHOD=\"POST\" ACTION=\"refresh?page=%s\"><TABLE BORDER=\"0\" CELLSPACING=\"0\" "
      "CELLPADDING=\"0\"><TR VALIGN=\"MIDDLE\"><TD><B>%s</B></TD><TD WIDTH=\"20\"><TD><INPUT "
      "TYPE=\"submit\" NAME=\"refresh\" VALUE=\"reload\"></TD>%s</TR></TABLE></FORM>",
      path, heading, extraCell ? "<TD WIDTH=\"20\"><TD></TD>" : "");
}

// Stops at the first zero or at capacity, so a fixed array that is filled to its last character is
// still read within its bounds.
std::string Utf8(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != u'\0') ++n;
  return lwos::Utf16ToUtf8(std::u16string_view(text, n));
}

// Reads a device list of "MANAGE_RESOURCE": 1, or -2 / the lock result with an error.
int ReadDeviceList(const SLWHttpPageCall& call, LWRunTimeEnvironement::LWDataSetChannel channel,
                   SLWDeviceInfoArray* list, int* err) {
  LWRunTimeEnvironement::SLWDataSetRegistry* registry = call.core->DataSets();
  if (registry == nullptr) {
    *err = kHttpErrNoDataSet;
    return -2;
  }
  // Starts at -1 so that a lookup which reports success without setting an id still counts as not
  // found.
  int32_t id = -1;
  int error = 0;
  const int found = registry->GetIdByName(LWRunTimeEnvironement::kLimitedResourcesName, &id,
                                          call.timeout, &error);
  // The lookup can fail by its result or by a negative id. The registry's own error is passed on
  // when there is one, otherwise the general data set error fills in, so the caller gets a cause
  // in both cases.
  if (found != 1 || id < 0) {
    *err = error != 0 ? error : kHttpErrNoDataSet;
    // A result of 1 with a negative id becomes -2, since a returned 1 would tell the caller that
    // the list was read.
    return found == 1 ? -2 : found;
  }
  const int read = registry->ReadById(id, call.core->Reader(), channel, list, call.timeout, &error);
  if (read != 1) {
    *err = error != 0 ? error : kHttpErrNoDataSet;
    // 0 is kept apart, while every other failed read is folded into -2.
    return read == 0 ? 0 : -2;
  }
  return 1;
}

// A type outside 0 to 2 differs from its clamped value and gets the last text: 1 gives
// "Projector", 7 gives "Unknown".
const char* OutputTypeText(int32_t type) {
  static constexpr const char* kTexts[] = {"Panel", "Projector", "Unknown"};
  return kTexts[std::clamp(type, 0, 2) == type ? type : 2];
}

// The last text serves type 4 and everything outside the table, so an unexpected type cannot index
// past its end.
const char* InputTypeText(int32_t type) {
  static constexpr const char* kTexts[] = {"DSH", "VRGB", "Decklink", "uEye", "Unknown"};
  return kTexts[type >= 0 && type <= 4 ? type : 4];
}

// The result is markup, so it has to be added with Format or Text; Escaped would show the tags as
// text.
const char* UsedText(bool used) {
  return used ? "<FONT COLOR=\"#08a008\"><B>Yes</B></FONT>" : "No";
}

// Methods count from 0 but the kernel names from 1, so method 1 gives "kernel 2".
const char* ColorMethodText(int32_t method) {
  static constexpr const char* kTexts[] = {"kernel 1", "kernel 2", "extended", "manual",
                                           "undocumented"};
  return kTexts[method >= 0 && method <= 4 ? method : 4];
}

// Compares the last four characters without regard to case, so "a.LWS" passes. The length check
// has to come first, because ext would otherwise point before the start of a short name.
bool IsCalibSetFileName(const char* name) {
  const size_t n = std::strlen(name);
  if (n < 4) return false;
  const char* ext = name + n - 4;
  return strcasecmp(ext, ".lws") == 0 || strcasecmp(ext, ".lwe") == 0 ||
         strcasecmp(ext, ".lwx") == 0;
}

// The calibration set files of a folder, sorted by name.
std::vector<std::string> CalibSetFiles(const char* folder) {
  std::vector<std::string> files;
  DIR* dir = ::opendir(folder);
  // A folder that cannot be opened gives the same empty list as one without matching files.
  if (dir == nullptr) return files;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsCalibSetFileName(entry->d_name)) continue;
    struct stat info {};
    // Folder and name are joined without a separator, so the folder text has to end with one.
    const std::string path = std::string(folder) + entry->d_name;
    // stat follows symbolic links, so a link to a file is listed while a broken link or a link to
    // a directory is left out.
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    files.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  // readdir promises no order, so sorting keeps the list the same between reloads. It goes by
  // character code, which puts capitals before small letters.
  std::sort(files.begin(), files.end());
  return files;
}

// --- content channels ---------------------------------------------------------------------------

// One presentation channel as the page shows it: its interaction, the running state of the
// process that owns it, and whether a change the pages asked for is still being taken.
struct ChannelView {
  int32_t interaction = -1;
  bool running = false;
  bool busy = false;
};

// A device list entry (members 0 and 1): selected flag, index, wide name of 260 characters, the
// device's kind and one more word.
constexpr uint32_t kDeviceEntrySize = 536;
constexpr uint32_t kDeviceNameOffset = 8;
constexpr uint32_t kDeviceNameChars = 260;
// Two 4-byte numbers and 260 two-byte characters come first: 8 + 520 = 528. The kind and the last
// word add 8 bytes, which gives the entry size of 536.
constexpr uint32_t kDeviceKindOffset = 528;
constexpr int32_t kProcessRunning = 3;

uint64_t NowStamp() {
  lwos::FILETIME now{};
  lwos::GetSystemTimeAsFileTime(&now);
  return lwos::FileTimeToUint64(now);
}

// The open interactions of type 0 with their processes' states, under the shared services lock:
// 1, or the lock's result.
int SnapshotChannels(SLWNetworkServices* services, uint32_t timeout,
                     std::vector<ChannelView>* channels) {
  // Both mirror lists are walked under this lock. There is no return between here and Unlock, and
  // a new one would have to unlock first.
  const int locked = services->lock.Lock(false, timeout);
  if (locked != 1) return locked;
  const uint64_t now = NowStamp();
  for (const auto* node = services->interactionMirror.head; node != nullptr; node = node->next) {
    if (node->interactionType != 0) continue;
    ChannelView view;
    view.interaction = node->interactionNumber;
    for (int32_t i = 0; i < node->members.count; ++i) {
      const auto& member = node->members.data[i];
      // A pending member counts only while its stamp lies ahead. With a stamp of 500 the channel
      // is busy at 499 but not at 500, so a change that is never taken does not block the forms
      // forever.
      view.busy = view.busy || (member.bPending != 0 && member.stamp > now);
    }
    for (auto* process = services->processMirror.head; process != nullptr;
         process = process->next) {
      // The owning process is found by the interaction's agent number, and the first match ends
      // the search. Without a match running stays false and the page offers "start".
      if (process->RemoteNumber() != node->agentNumber) continue;
      view.running = process->State() == kProcessRunning;
      // A process makes the channel busy while a state other than its present one is pending and
      // its startTime is still ahead.
      view.busy = view.busy || (process->PendingState() != 0 &&
                                process->PendingState() != process->State() &&
                                process->startTime > now);
      break;
    }
    // The view holds plain copies, so nothing in it points into the mirrors once the lock is
    // released.
    channels->push_back(view);
  }
  services->lock.Unlock();
  return 1;
}

// One device list as the options of a selection: "kind_index" values, the selected entry marked,
// each shown with its kind, its running number among the entries of its kind and its name.
void WriteDeviceOptions(const SLWUMA_GUICtrlData& list, PageWriter* w) {
  // Rounds down to whole entries: 1100 bytes give 2 entries and the last 28 bytes are ignored. A
  // missing buffer gives an empty selection.
  const uint32_t count = list.workBuffer != nullptr ? list.workSize / kDeviceEntrySize : 0;
  int32_t ofKind[6] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = list.workBuffer + size_t{i} * kDeviceEntrySize;
    int32_t selected = 0, index = 0, kind = 0;
    // Copied out with memcpy because a byte buffer promises no alignment for wider types.
    std::memcpy(&selected, entry, 4);
    std::memcpy(&index, entry + 4, 4);
    std::memcpy(&kind, entry + kDeviceKindOffset, 4);
    // Keeps the kind within the six counters of ofKind. A kind of 9 is therefore counted, shown
    // and posted as 5.
    kind = std::clamp(kind, 0, 5);
    std::u16string name(kDeviceNameChars, u'\0');
    std::memcpy(name.data(), entry + kDeviceNameOffset, kDeviceNameChars * sizeof(char16_t));
    // find gives npos when all 260 characters are in use, and min then keeps the full length.
    name.resize(std::min(name.find(u'\0'), name.size()));
    // The posted value carries the device's index, while the second visible number counts within
    // the kind: entries of the kinds 1, 0, 1 are shown with 0, 0, 1.
    w->Format("<OPTION VALUE=\"%i_%i\"%s>|%3.1i ,%3.1i |&nbsp;&nbsp;\"", kind, index,
              selected != 0 ? " SELECTED" : "", kind, ofKind[kind]++)
        .Escaped(lwos::Utf16ToUtf8(name))
        .Text("\"</OPTION>");
  }
}

// Reads member n of the locked interaction: 1, else -2 with err (75 unreadable, 13 not a list).
int ReadListMember(LWRunTimeEnvironement::CLWDataSet* dataSet, LWRunTimeEnvironement::CLWAgent* reader,
                   int32_t n, const SLWUMA_GUICtrlData** out, int* err) {
  SLWUMA_GUICtrlData* member = nullptr;
  // member receives an address and not a copy, so *out may be used only as long as the caller
  // keeps the data set locked.
  LWRunTimeEnvironement::SLWGuiMemberAddress address{n, &member};
  if (dataSet->ReadChannel(LWRunTimeEnvironement::kChannelGuiMemberAddress, &address, reader) !=
          1 ||
      member == nullptr) {
    *err = kHttpErrUnreadable;
    return -2;
  }
  if (member->type != 6) {
    *err = kHttpErrBadParameter;
    return -2;
  }
  *out = member;
  return 1;
}

// A channel's heading and selection forms; a channel that cannot be shown gets its error.
void WriteChannelForms(const SLWHttpPageCall& call, const ChannelView& channel, int32_t n,
                       PageWriter* w) {
  // Applied to both selections and to the buttons of the "set" form. The reload button stays
  // usable while the channel is busy.
  const char* disabled = channel.busy ? " DISABLED" : "";
  const char* notice =
      channel.busy ? " <FONT COLOR=\"#e00808\">!! please wait while changes are taken !!</FONT>"
                   : "";
  LWRunTimeEnvironement::SLWDataSetRegistry* dataSets = call.core->DataSets();
  LWRunTimeEnvironement::CLWDataSet* dataSet = nullptr;
  int error = 0;
  int result = dataSets != nullptr
                   ? dataSets->LockById(channel.interaction, call.core->Reader(), false, &dataSet,
                                        call.timeout, &error)
                   : -2;
  const SLWUMA_GUICtrlData* lists[2] = {};
  // Success without a data set counts as a failure too. Its result 1 is turned into -2 so that the
  // error table below does not describe it as a success.
  if (result != 1 || dataSet == nullptr) {
    error = kHttpErrNoDataSet;
    result = result == 1 ? -2 : result;
  } else {
    // hold takes over the data set locked above and stays in scope until the forms are written,
    // because both lists point into that data set.
    LWRunTimeEnvironement::SLWDataSetHold hold;
    hold.Adopt(dataSet, call.core->Reader());
    // Both lists are read before the first piece is written, so a channel gets either its complete
    // forms or the error table, not a mix of both.
    for (int32_t m = 0; m < 2 && result == 1; ++m) {
      result = ReadListMember(dataSet, call.core->Reader(), m, &lists[m], &error);
    }
    if (result == 1) {
      // n is just the channel's position on the page. The form's address carries the interaction
      // number, so a post still names the right channel when the order has changed since.
      w->Format(
           "<BR><FORM METHOD=\"POST\" ACTION=\"refresh?page=main.htm\"><TABLE BORDER=\"0\" "
           "CELLSPACING=\"0\" CELLPADDING=\"0\"><TR VALIGN=\"MIDDLE\"><TD><B>Channel No: "
           "%i</B></TD><TD WIDTH=\"20\"><TD><INPUT TYPE=\"submit\" NAME=\"refresh\" "
           "VALUE=\"reload\"></TD><TD WIDTH=\"20\"><TD>%s</TD></TR></TABLE></FORM>",
           n, notice)
          .Format(
              "<FORM METHOD=\"POST\" ACTION=\"set?page=main.htm&typ=%i&id=%i\"><TABLE "
              "BORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"0\"><TR><TH><TH "
              "ALIGN=\"left\">Source:</TH><TH><TH ALIGN=\"left\">Target:</TH></TR><TR><TD "
              "HEIGHT=\"5\"></TR><TR><TD WIDTH=\"10\"><TD><SELECT NAME=\"PresDevIn\" "
              "SIZE=\"6\"%s><BR>",
              0, channel.interaction, disabled);
      WriteDeviceOptions(*lists[0], w);
      w->Format("</SELECT></TD><TD WIDTH=\"10\"><TD><SELECT NAME=\"PresDevOut\" SIZE=\"6\"%s><BR>",
                disabled);
      WriteDeviceOptions(*lists[1], w);
      w->Text("</SELECT></TD><TD WIDTH=\"10\">");
      const char* buttons[][2] = {{"stop", "stop"}, {"restart", "restart"}, {"start", "start"},
                                  {"refresh", "set"}};
      // A running channel offers stop, restart and set; one that is not running offers start and
      // set.
      for (const auto& [name, label] : buttons) {
        const bool shown = std::strcmp(name, "refresh") == 0 ||
                           (channel.running ? std::strcmp(name, "start") != 0
                                            : std::strcmp(name, "start") == 0);
        if (!shown) continue;
        w->Format("<TD><INPUT TYPE=\"submit\" NAME=\"%s\" VALUE=\"%s\"%s></TD><TD WIDTH=\"10\">",
                  name, label, disabled);
      }
      w->Text("</TR></TABLE></FORM><HR>");
      return;
    }
  }
  // Reached only by failed channels, since the complete forms return above. The cause goes into
  // the page, and the channels after this one are still written.
  w->Format(
      "</FORM><B>Channel No: %i</B><BR><TABLE BORDER=\"0\" CELLSPACING=\"1\" "
      "CELLPADDING=\"0\"><tr><td><B>request state:&nbsp;</B><td>\"%s\"<tr><td><B>error "
      "description:&nbsp;</B><td>\"%s\"</TABLE><P><HR>",
      n, RequestStateText(result), ErrorText(error));
}

}  // namespace


// Reading stops at the first character that is not a digit, so "\0012" gives 12 and "\00x12" gives
// 0. A long enough last part that starts with no digit gives 0, not -1.
int32_t DeviceKeyNumber(const std::u16string& key) {
  if (key.size() < 5) return -1;
  const size_t slash = key.rfind(u'\\');
  if (slash == std::u16string::npos || key.size() - slash < 5) return -1;
  int64_t number = 0;
  for (size_t i = slash + 1; i < key.size() && key[i] >= u'0' && key[i] <= u'9'; ++i) {
    // number is at most INT32_MAX before each step, so ten times it plus a digit fits into 64
    // bits. min then holds longer runs of digits at that limit, and the cast below loses nothing.
    number = std::min<int64_t>(number * 10 + (key[i] - u'0'), INT32_MAX);
  }
  return static_cast<int32_t>(number);
}

// The flags matter for type 2 alone, and 0x4 is tested before 0x8000, so 0x8004 gives 3. Type 2
// takes up three texts, which shifts the later types by two: type 3 gives 5 and type 7 gives 9.
int32_t GeometryMethodTextIndex(uint16_t flags, int32_t type) {
  switch (type) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      if ((flags & 0x4) != 0) return 3;
      if ((flags & 0x8000) != 0) return 4;
      return 2;
    case 3:
      return 5;
    case 4:
      return 6;
    case 5:
      return 7;
    case 6:
      return 8;
    case 7:
      return 9;
    default:
      return 10;
  }
}

// The order of the texts must match the numbers that GeometryMethodTextIndex returns. An index
// outside 0 to 10 gets the last text.
const char* GeometryMethodText(int32_t index) {
  static constexpr const char* kTexts[] = {"manual single display",
                                           "any surface (obsolet)",
                                           "any surface with LoD",
                                           "simple surface",
                                           "extended simple surface",
                                           "extern data",
                                           "round cave model",
                                           "manual multi projector setup",
                                           "preceeding correction",
                                           "extern 3D model",
                                           "undocumented"};
  return kTexts[index >= 0 && index <= 10 ? index : 10];
}

// Takes a snapshot of the channels first and locks each channel's data set afterwards, when the
// services lock has been released again.
int WriteContentChannelsPage(const SLWHttpPageCall& call, int* err) {
  SLWNetworkServices* services = call.core->Services();
  if (services == nullptr || services->initialised != 1) {
    *err = kHttpErrNotInitialised;
    return -2;
  }
  std::vector<ChannelView> channels;
  const int locked = SnapshotChannels(services, call.timeout, &channels);
  // The error is the same however the lock failed; the returned value keeps the lock's own result.
  if (locked != 1) {
    *err = kHttpErrServicesLock;
    return locked;
  }
  const int32_t core = call.core->CoreId(call.timeout);
  PageWriter w(call.page, err);
  // Having no channel is not an error: a short but complete page is written and reported as a
  // success.
  if (channels.empty()) {
    w.Format(
        "<HTML><HEAD><TITLE>content channels</TITLE></HEAD><BODY>The Lumacore core no: %i is "
        "<FONT COLOR=\"#e00808\">not initialized</FONT></BODY></HTML>",
        core);
    return w.Result();
  }
  // One busy channel is enough to make the whole page reload every 2 seconds. Once none is busy
  // the element is left out, and the reloading stops by itself.
  const bool busy = std::any_of(channels.begin(), channels.end(),
                                [](const ChannelView& c) { return c.busy; });
  // The refresh element belongs inside the head, so the head is left open here and closed by hand
  // below.
  w.HeadOpen("content channels");
  if (busy) w.Text("<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"2; URL=/main.htm?refresh\">");
  w.Text("</HEAD><BODY>")
      .Format(
          "<TABLE BORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"0\"><TR><TD>Lumacore core no: "
          "</TD><TD WIDTH=\"10\"><TD><B>%i</B></TD></TR><TR><TD>content channels: </TD><TD "
          "WIDTH=\"10\"><TD><B>%i</B></TD></TR></TABLE><BR>",
          core, static_cast<int32_t>(channels.size()))
      .Navigation(ELWNavPage::kMain);
  for (size_t n = 0; n < channels.size(); ++n) {
    WriteChannelForms(call, channels[n], static_cast<int32_t>(n), &w);
  }
  w.Tail();
  return w.Result();
}

// Reads both lists before the page is begun. When the outputs fail the inputs are not tried, and
// the error comes from ReadDeviceList.
int WriteDeviceInfoPage(const SLWHttpPageCall& call, int* err) {
  SLWDeviceInfoArray outputs;
  SLWDeviceInfoArray inputs;
  if (outputs.Init() != 1 || inputs.Init() != 1) {
    *err = kPageFull;
    return -2;
  }
  int result = ReadDeviceList(call, LWRunTimeEnvironement::kChannelDisplayResources, &outputs, err);
  if (result == 1) {
    result =
        ReadDeviceList(call, LWRunTimeEnvironement::kChannelCaptureResources.number, &inputs, err);
  }
  if (result != 1) return result;
  const int32_t core = call.core->CoreId(call.timeout);

  PageWriter w(call.page, err);
  w.Head("device informations")
      .Format("device informations for Lumacore core No: <B>%i</B><BR><BR>", core)
      .Navigation(ELWNavPage::kDevInfo);
  HeadingForm(w, "devinfo.htm", "available output devices", false);
  int32_t shown = 0;
  for (int32_t i = 0; i < outputs.count; ++i) {
    const SLWDeviceInfo& d = outputs.data[i];
    if (d.bPresent == 0) continue;
    // The table's head is written with the first present device. After the loop the same count
    // decides between closing the table and writing the notice that there is no device.
    if (shown++ == 0) {
      w.Text(
          "<TABLE BORDER=\"0\" CELLSPACING=\"2\" CELLPADDING=\"0\"><TR><TH ALIGN=\"left\">Apt-No:"
          "</TH><TH ALIGN=\"left\">Name:</TH><TH ALIGN=\"left\">Typ:</TH><TH ALIGN=\"left\" "
          "COLSPAN=\"3\">Dim:</TH><TH ALIGN=\"left\" COLSPAN=\"3\">Pos:</TH><TH "
          "ALIGN=\"left\">Used:</TH><TH ALIGN=\"left\">Key-No:</TH></TR>");
    }
    const std::u16string key(d.uidStr, std::find(d.uidStr, d.uidStr + 260, u'\0'));
    w.Format("<TR><TD>%i</TD><TD>", d.iSysEnum)
        .Escaped(Utf8(d.descStr, 128))
        .Format(
            "</TD><TD>%s</TD><TD>%i</TD><TD>x</TD><TD>%i</TD><TD>%i</TD><TD>x</TD><TD>%i</TD><TD>"
            "%s</TD><TD>%.4i</TD></TR>",
            OutputTypeText(d.tDevClass), d.rDimW, d.rDimH, d.rDimX, d.rDimY, UsedText(d.bHeld != 0),
            DeviceKeyNumber(key));
  }
  w.Text(shown > 0 ? "<TR><TD></TD></TR></TABLE><BR><BR>" : "no output devices available<BR><BR>");

  HeadingForm(w, "devinfo.htm", "available video input devices", false);
  shown = 0;
  for (int32_t i = 0; i < inputs.count; ++i) {
    const SLWDeviceInfo& d = inputs.data[i];
    if (d.bPresent == 0) continue;
    if (shown++ == 0) {
      w.Text(
          "<TABLE BORDER=\"0\" CELLSPACING=\"2\" CELLPADDING=\"0\"><TR><TH ALIGN=\"left\">Sys-No:"
          "</TH><TH ALIGN=\"left\">Name:</TH><TH ALIGN=\"left\">Typ:</TH><TH "
          "ALIGN=\"left\">Used:</TH></TR>");
    }
    w.Format("<TR><TD>%i</TD><TD>", d.iSysEnum)
        .Escaped(Utf8(d.descStr, 128))
        .Format("</TD><TD>%s</TD><TD>%s</TD></TR>", InputTypeText(d.tDevClass),
                UsedText(d.bHeld != 0));
  }
  w.Text(shown > 0 ? "<TR><TD></TD></TR></TABLE><BR><HR>"
                   : "no video input devices available<BR><HR>");

  HeadingForm(w, "devinfo.htm", "detailed device informations", false);
  w.Text(
      "<FORM METHOD=\"POST\" ACTION=\"set?page=devinfo.htm&typ=-1&id=-1\"><TEXTAREA "
      "NAME=\"txtDevInfo\" ROWS=\"32\" COLS=\"125\" READONLY>");
  SLWNetworkServices* services = call.core->Services();
  // Missing services or a lock that is not gained do not fail the page; a message in the text area
  // takes the report's place. Lock is the last condition, so the else branch holds no lock and has
  // nothing to release.
  if (services != nullptr && services->initialised == 1 &&
      services->lock.Lock(false, call.timeout) == 1) {
    const SLWArray<char>& report = services->deviceReport;
    if (report.count <= 0 || report.data == nullptr) {
      w.Text(" No detailed device informations available\n");
    } else {
      // strnlen stops at a zero or at report.count, so the report is read correctly with or
      // without a terminator.
      w.Escaped(std::string(report.data, strnlen(report.data, static_cast<size_t>(report.count))));
    }
    services->lock.Unlock();
  } else {
    w.Text(" !! Could not retrieve detailed device informations !!\n");
  }
  w.Text("</TEXTAREA></FORM><BR><HR>").Tail();
  return w.Result();
}

// Gathers the calibrations, the core's number and the files before writing. Only a failed
// ReadCalibrations ends the call early; a missing folder just leaves the file list empty.
int WriteCalibInfoPage(const SLWHttpPageCall& call, int* err) {
  std::vector<SLWHttpCalibRow> rows;
  const int read = call.core->ReadCalibrations(&rows, err, call.timeout);
  if (read != 1) return read;
  const int32_t core = call.core->CoreId(call.timeout);
  // Zeroed first, so a call that writes nothing leaves an empty text and no folder is searched.
  char folder[kHtdocsPathSize] = {};
  call.core->DataExchangeFolder(folder, sizeof folder, call.timeout);
  const std::vector<std::string> files =
      folder[0] != '\0' ? CalibSetFiles(folder) : std::vector<std::string>();

  PageWriter w(call.page, err);
  w.Head("calibration informations")
      .Format("calibration informations for Lumacore core No: <B>%i</B><BR><BR>", core)
      .Navigation(ELWNavPage::kCalibInfo);
  HeadingForm(w, "calibinfo.htm", "available calibrations", false);
  if (rows.empty()) {
    w.Text("no calibrations available");
  } else {
    w.Text(
        "<TABLE BORDER=\"0\" CELLSPACING=\"2\" CELLPADDING=\"0\"><TR><TH ALIGN=\"left\">No:</TH>"
        "<TH ALIGN=\"left\">Apt-No:</TH><TH ALIGN=\"left\">Display:</TH><TH "
        "ALIGN=\"left\">Comp-ID:</TH><TH ALIGN=\"left\">SuperComp-ID:</TH><TH ALIGN=\"left\" "
        "COLSPAN=\"3\">Dim:</TH><TH ALIGN=\"left\">Create-Date:</TH><TH "
        "ALIGN=\"left\">Geometry:</TH><TH ALIGN=\"left\">Color:</TH><TH "
        "ALIGN=\"left\">Camera:</TH></TR>");
    for (size_t i = 0; i < rows.size(); ++i) {
      const SLWHttpCalibRow& r = rows[i];
      // Kind 0 is a single display, 1 a display compound and 2 a super compound. The compound
      // kinds have no display number of their own and show "multi" in its place.
      const bool compound = r.kind != 0;
      w.Format("<TR><TD>%zu</TD><TD>", i);
      if (compound) {
        w.Text("multi");
      } else {
        w.Format("%i", r.displayNumber);
      }
      w.Text("</TD><TD>");
      if (r.kind == 2) {
        w.Text("Super Compound");
      } else if (r.kind == 1) {
        w.Text("Display Compound");
      } else {
        w.Escaped(r.displayName);
      }
      w.Text("</TD><TD>");
      // Kind 1 shows its id whenever it is not negative, the other kinds only with compoundFlag
      // set. A row of kind 0 with id 3 and no flag therefore reads "single".
      if (r.compoundId >= 0 && (r.kind == 1 || r.compoundFlag)) {
        w.Format("%i", r.compoundId);
      } else {
        w.Text(r.kind == 2 ? "none" : "single");
      }
      w.Text("</TD><TD>");
      if (r.superCompoundId >= 0) {
        w.Format("%i", r.superCompoundId);
      } else {
        w.Text("none");
      }
      // Compounds show their member count where a single display shows its size. Each branch fills
      // three columns, with one spanning cell or with three cells, so the columns after it stay
      // aligned.
      if (compound) {
        w.Format("</TD><TD COLSPAN=\"3\">%i", r.memberCount);
      } else if (r.width < 1 || r.height < 1) {
        w.Text("</TD><TD COLSPAN=\"3\">none");
      } else {
        w.Format("</TD><TD>%i</TD><TD>x</TD><TD>%i", r.width, r.height);
      }
      const lwos::SYSTEMTIME& t = r.created;
      w.Format("</TD><TD>%s, %i %s %i %.2i:%.2i:%.2i</TD><TD>%s</TD><TD>%s%s</TD><TD>",
               WeekdayName(t.wDayOfWeek), t.wDay, MonthName(t.wMonth), t.wYear, t.wHour, t.wMinute,
               t.wSecond,
               GeometryMethodText(GeometryMethodTextIndex(r.geometryFlags, r.geometryType)),
               ColorMethodText(r.colorMethod), r.scattering ? " with scattering" : "");
      if (r.hasCamera) {
        w.Escaped(r.cameraName)
            .Format("&nbsp;&nbsp;( %i x %i)&nbsp;", r.cameraWidth, r.cameraHeight);
      } else {
        w.Text("none");
      }
      w.Text("</TD></TR>");
    }
    w.Text("<TR><TD></TD></TR></TABLE>");
  }
  w.Text("<BR><HR><BR>");
  HeadingForm(w, "calibinfo.htm", "calibration management", true);
  // A browser sends the name of the pressed button only, so the names M1, N1, NC and deleteall are
  // what tells the actions apart.
  w.Text(
      "<FORM METHOD=\"POST\" ACTION=\"calib?page=calibinfo.htm&calibrate\">start "
      "recalibration:&nbsp;<INPUT TYPE=\"submit\" NAME=\"M1\" VALUE=\"multi display\">&nbsp;<INPUT "
      "TYPE=\"submit\" NAME=\"N1\" VALUE=\"multi client\">&nbsp;<INPUT TYPE=\"submit\" "
      "NAME=\"NC\" VALUE=\"stop\"></FORM><FORM METHOD=\"POST\" "
      "ACTION=\"calib?page=calibinfo.htm\">clear settings:&nbsp;<INPUT TYPE=\"submit\" "
      "NAME=\"deleteall\" VALUE=\"delete all\"></FORM><HR><BR>");
  HeadingForm(w, "calibinfo.htm", "available calibration files", true);
  w.Format(
      "<FORM METHOD=\"POST\" ACTION=\"calib?page=calibinfo.htm\"><SELECT NAME=\"file\" "
      "SIZE=\"12\"%s><BR>",
      files.empty() ? " DISABLED" : "");
  for (const std::string& file : files) {
    // The file name is both the posted value and the visible label, so it is escaped in both
    // places.
    w.Text("<OPTION VALUE=\"").Escaped(file).Text("\">").Escaped(file).Text("</OPTION>");
  }
  w.Text(
      "</SELECT><BR><INPUT TYPE=\"submit\" NAME=\"load\" VALUE=\"load file\">&nbsp;<INPUT "
      "TYPE=\"submit\" NAME=\"deletefile\" VALUE=\"delete file\"></FORM>");
  // An upload needs the multipart encoding; with a form's default encoding a browser would send
  // the file's name without its content.
  w.Text(
      "<FORM METHOD=\"POST\" ACTION=\"calib?page=calibinfo.htm\" "
      "ENCTYPE=\"multipart/form-data\"><INPUT TYPE=\"file\" NAME=\"filedata\" SIZE=\"80\" "
      "ACCEPT=\"text/plain,application/lws,application/lwe,application/lwx\">&nbsp;<INPUT "
      "TYPE=\"submit\" NAME=\"upload\" VALUE=\"upload file\"></FORM><HR><BR>");
  HeadingForm(w, "calibinfo.htm", "save current calibration", true);
  w.Text(
       "<FORM METHOD=\"POST\" ACTION=\"calib?page=calibinfo.htm\"><INPUT TYPE=\"text\" "
       "NAME=\"file\" SIZE=\"77\">&nbsp;<INPUT TYPE=\"submit\" NAME=\"save\" VALUE=\"save "
       "calibration\"></FORM><HR><BR>")
      .Tail();
  return w.Result();
}

}  // namespace lw

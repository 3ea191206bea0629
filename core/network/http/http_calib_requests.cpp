/*
 * Turns the forms posted to the HTTP control server into work on calibration set files and
 * presentation channels. The calibration path first reads the body, URL-encoded or multipart, to
 * find an operation and a file name, and then carries out that one operation in a switch. File
 * names from a form are reduced to or checked as bare names before they are joined to the data
 * exchange folder. The set path copies the interaction's mirror, moves device selections in its
 * locked data set, and then posts a process message to its agent. Failures leave through Fail,
 * which pairs an error number with -2.
 */
#include "core/network/http/http_calib_requests.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/agents/agent.h"
#include "core/agents/agent_registry.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/network/http/http_control_commands.h"
#include "core/network/services/network_services.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/files/atomic_file.h"

namespace lw {
namespace {

constexpr int32_t kLastRequestLoad = 1;
constexpr int32_t kLastRequestDeleteAll = 2;

// A page request that replaces the calibration set is remembered in the network services.
void RecordLastRequest(const SLWHttpPageCall& call, int32_t kind) {
  // Without network services the request still goes on; it is just not remembered.
  if (SLWNetworkServices* services = call.core->Services()) {
    services->RecordLastRequest(kind, call.arrival, call.timeout);
  }
}

using Key = ELWRemoteControlKey;


// A miss gives end and not null, so callers can use the result directly as the end of a line or
// name, even when the last line has no line feed.
const char* Find(const char* start, const char* end, char c) {
  const void* hit = std::memchr(start, c, static_cast<size_t>(end - start));
  return hit != nullptr ? static_cast<const char*>(hit) : end;
}

// One leading and one trailing double quote removed.
void Unquote(const char** text, int32_t* length) {
  // The two ends are tested separately, each against the current length. A text of one lone quote
  // becomes empty at the first test, and the second then reads nothing. The text itself is not
  // changed, only the pointer and length: "a" in quotes goes from length 3 to 1.
  if (*length > 0 && (*text)[0] == '"') {
    ++*text;
    --*length;
  }
  if (*length > 0 && (*text)[*length - 1] == '"') --*length;
}

// The kind of a calibration set file name: 1 ".lws", 2 ".lwe", 3 ".lwx", 0 any other.
int CalibFileKind(const std::string& name) {
  // Five characters are the least that leave one before the extension, so "a.lws" has a kind and
  // ".lws" alone has none. The check also keeps the pointer arithmetic below inside the string.
  if (name.size() < 5) return 0;
  const char* ext = name.c_str() + name.size() - 4;
  if (strcasecmp(ext, ".lws") == 0) return 1;
  if (strcasecmp(ext, ".lwe") == 0) return 2;
  if (strcasecmp(ext, ".lwx") == 0) return 3;
  return 0;
}

// The media types browsers give calibration set files: the ones the upload form accepts, and
// the desktop's name for ".lws" files, which a browser sends for them on this platform.
bool IsCalibSetMediaType(const SLWMultipartPart& part) {
  // The part's text points into the body and has no terminator, hence the copy before strcasecmp.
  // The whole value is compared, so a type followed by parameters does not match.
  if (part.contentTypeText == nullptr) return false;
  const std::string type(part.contentTypeText, static_cast<size_t>(part.contentTypeLength));
  for (const char* known :
       {"application/lws", "application/lwe", "application/lwx", "image/x-lws"}) {
    if (strcasecmp(type.c_str(), known) == 0) return true;
  }
  return false;
}

// A colon counts as well, which refuses drive forms such as "c:a.lws". Two dots are refused
// anywhere in the name, so "a..b.lws" is turned down too.
bool HasFolderPart(const std::string& name) {
  return name.find_first_of("\\/:") != std::string::npos || name.find("..") != std::string::npos;
}

// The exchange folder's file of a form's (escaped) name: false with the error when the name
// cannot be decoded (37) or names a folder (15).
bool ExchangeFile(const SLWHttpPageCall& call, const std::string& escaped, std::string* path,
                  int* err) {
  // Decoding has to come before the folder check: "..%2Fa.lws" holds no slash until it is decoded
  // to "../a.lws".
  char name[kCommandArgumentLimit];
  if (!DecodeUrlText(escaped.data(), escaped.size(), true, name, sizeof name)) {
    *err = kCalibErrWrite;
    return false;
  }
  char folder[kHtdocsPathSize] = {};
  // An empty name and an exchange folder that cannot be had end in the same error as a name with a
  // folder in it. The folder is joined to the name without a separator, so its text must already
  // end in one.
  if (HasFolderPart(name) || name[0] == '\0' ||
      call.core->DataExchangeFolder(folder, sizeof folder, call.timeout) != 1 ||
      folder[0] == '\0') {
    *err = kCalibErrWrongType;
    return false;
  }
  *path = std::string(folder) + name;
  return true;
}

int Fail(int* err, int number) {
  *err = number;
  return -2;
}

// A presentation channel's device lists (members 0 and 1 of its interaction): entries of a
// selected flag, an index, a wide name of 260 characters and two words, the first the device's
// class.
constexpr uint32_t kDeviceEntrySize = 536;
// The offset follows from the entry's layout: 4 bytes of flag, 4 of index and 260 characters of 2
// bytes make 4 + 4 + 520 = 528. The two words after that bring the entry to 536.
constexpr uint32_t kDeviceClassOffset = 528;
constexpr ELWUMA_GUICtrlTyp kDeviceListType = 6;
// The change mask's bit for a process message (beside the members' bits).
constexpr uint32_t kProcessChanged = 2048;
// The change mask could not be written.
constexpr int kErrNotWritten = 74;

// A device the set form chose: "<class>[,<index>]". The content channels page offers its
// devices as "<class>_<index>", so either separator is taken.
struct DeviceChoice {
  // The defaults describe no choice at all, so a list the form does not mention is left alone.
  int32_t deviceClass = 5;
  int32_t index = -1;
  bool selects = false;
  static DeviceChoice Of(const std::string& text, bool input) {
    DeviceChoice choice;
    char* after = nullptr;
    choice.deviceClass = static_cast<int32_t>(std::strtol(text.c_str(), &after, 10));
    // "2,3" and "2_3" both give class 2 and index 3. Without a separator the index stays -1, which
    // only an input of class 1 may have and still select something; SelectDevice then looks for an
    // entry whose own index is -1.
    if (after != nullptr && (*after == ',' || *after == '_')) {
      choice.index = static_cast<int32_t>(std::strtol(after + 1, nullptr, 10));
    }
    // Class 5 (or none) selects nothing; an input of class 1 is chosen by its class alone.
    choice.selects = choice.deviceClass != 5 &&
                     (choice.index >= 0 || (input && choice.deviceClass == 1));
    return choice;
  }
};

// The list is a plain byte buffer, so words are copied out and in with memcpy and not through a
// cast pointer, which would assume alignment.
int32_t WordAt(const uint8_t* entry, uint32_t offset) {
  int32_t word = 0;
  std::memcpy(&word, entry + offset, sizeof word);
  return word;
}

void PutWord(uint8_t* entry, uint32_t offset, int32_t word) {
  std::memcpy(entry + offset, &word, sizeof word);
}

// Moves the selection of device list member n to the chosen entry: 1 moved, 0 no such entry or
// already selected, -2 with err (13 not a device list, 75 unreadable).
int SelectDevice(LWRunTimeEnvironement::CLWDataSet* dataSet, LWRunTimeEnvironement::CLWAgent* reader,
                 int32_t n, const DeviceChoice& choice, int* err) {
  // The channel hands back the address of the member inside the data set, so the changes below are
  // made in place. The caller must hold the data set's lock for the whole call.
  SLWUMA_GUICtrlData* member = nullptr;
  LWRunTimeEnvironement::SLWGuiMemberAddress address{n, &member};
  if (dataSet->ReadChannel(LWRunTimeEnvironement::kChannelGuiMemberAddress, &address, reader) !=
          1 ||
      member == nullptr) {
    return Fail(err, kHttpErrUnreadable);
  }
  // The size must be a whole number of entries, or the loop would read beyond the last one. An
  // empty list passes and ends as "no such entry".
  if (member->type != kDeviceListType || member->workSize % kDeviceEntrySize != 0 ||
      (member->workSize > 0 && member->workBuffer == nullptr)) {
    return Fail(err, kHttpErrBadParameter);
  }
  const uint32_t count = member->workSize / kDeviceEntrySize;
  uint8_t* found = nullptr;
  uint8_t* holder = nullptr;
  // One pass finds both the first entry that is flagged now and the first that matches the choice.
  // Class and index must both agree, as the index alone does not identify a device here.
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = member->workBuffer + size_t{i} * kDeviceEntrySize;
    if (holder == nullptr && WordAt(entry, 0) != 0) holder = entry;
    if (found == nullptr && WordAt(entry, kDeviceClassOffset) == choice.deviceClass &&
        WordAt(entry, 4) == choice.index) {
      found = entry;
    }
  }
  if (found == nullptr || found == holder) return 0;
  // The old flag is cleared along with setting the new one, so the selection moves and is not
  // added to. Nothing is written before the target is known to exist, so an unknown device leaves
  // the old selection standing.
  if (holder != nullptr) PutWord(holder, 0, 0);
  PutWord(found, 0, 1);
  return 1;
}

// The chosen devices of both lists in the interaction's data set, marked pending and carried to
// its agent: 1 (*changed the members' bits), or -2 with err.
int SelectDevices(const SLWHttpPageCall& call, int32_t interaction, const DeviceChoice (&chosen)[2],
                  uint64_t arrival, uint32_t* changed, int* err) {
  LWRunTimeEnvironement::SLWDataSetRegistry* dataSets = call.core->DataSets();
  LWRunTimeEnvironement::CLWDataSet* dataSet = nullptr;
  int error = 0;
  if (dataSets == nullptr ||
      dataSets->LockById(interaction, call.core->Reader(), true, &dataSet, call.timeout, &error) !=
          1 ||
      dataSet == nullptr) {
    return Fail(err, kHttpErrNoDataSet);
  }
  LWRunTimeEnvironement::SLWDataSetHold hold;
  hold.Adopt(dataSet, call.core->Reader());
  uint32_t mask = 0;
  for (int32_t n = 0; n < 2; ++n) {
    if (!chosen[n].selects) continue;
    const int moved = SelectDevice(dataSet, call.core->Reader(), n, chosen[n], err);
    if (moved < 0) return moved;
    // Each list has the bit of its member number: a moved input gives 1, a moved output 2, both 3.
    // A list whose selection did not move adds nothing.
    if (moved == 1) mask |= 1u << n;
  }
  if (mask != 0) {
    // Services() is used without a null check because HandleSetRequest has already returned when
    // there are none. The mask holds just the moved lists, so an unchanged one is not marked
    // pending.
    call.core->Services()->SetMembersPending(interaction, mask, arrival, 0, call.timeout);
    if (dataSet->WriteLocked(call.core->Reader(), LWRunTimeEnvironement::kChannelGuiSetBits,
                             &mask) != 1) {
      return Fail(err, kErrNotWritten);
    }
    hold.Unlock(true);
  }
  *changed |= mask;
  // This is also the result when nothing moved; the caller tells the cases apart by the bits in
  // changed.
  return 1;
}

}  // namespace

// Walks the lines in place and copies nothing, so the part is valid only as long as the text is.
// Unknown headers are skipped.
int ParseMultipartHeaders(size_t length, const char* text, SLWMultipartPart* part) {
  if (part == nullptr) return 0;
  *part = SLWMultipartPart{};
  if (text == nullptr || length == 0) return 0;
  const char* end = text + length;
  const char* line = text;
  while (line < end) {
    const char* lineEnd = Find(line, end, '\n');
    // The empty line that ends the headers is either a bare line feed or a line starting with a
    // carriage return, so both line end styles work. Everything after it is data, which may hold
    // zero bytes or further line ends.
    if (line == lineEnd || *line == '\r') {
      part->data = lineEnd < end ? lineEnd + 1 : end;
      part->dataLength = static_cast<int32_t>(end - part->data);
      return 1;
    }
    const char* valueEnd = lineEnd > line && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
    // A line without a colon counts as a name with an empty value, as Find then returns valueEnd.
    const char* colon = Find(line, valueEnd, ':');
    const size_t nameLength = static_cast<size_t>(colon - line);
    const char* value = colon < valueEnd ? colon + 1 : valueEnd;
    while (value < valueEnd && *value == ' ') ++value;
    // The length is compared first, so that a longer header name with the same beginning does not
    // match and strncasecmp stays within the line.
    if (nameLength == 19 && strncasecmp(line, "Content-Disposition", 19) == 0) {
      // The value is read as tokens between semicolons. For form-data; name="a"; file="x.lws" the
      // three rounds set the disposition kind, the field name and the file name, the last two
      // without their quotes.
      for (const char* cursor = value; cursor < valueEnd;) {
        while (cursor < valueEnd && *cursor == ' ') ++cursor;
        const char* tokenValue = nullptr;
        const char* tokenEnd = valueEnd;
        const Key key = NextUrlToken(&tokenValue, &tokenEnd, cursor, valueEnd, ';');
        int32_t valueLength =
            tokenValue != nullptr ? static_cast<int32_t>(tokenEnd - tokenValue) : 0;
        if (key == Key::kName && tokenValue != nullptr) {
          Unquote(&tokenValue, &valueLength);
          part->fieldName = tokenValue;
          part->fieldNameLength = valueLength;
        } else if (key == Key::kFile && tokenValue != nullptr) {
          Unquote(&tokenValue, &valueLength);
          part->fileName = tokenValue;
          part->fileNameLength = valueLength;
        } else if (key == Key::kFormData) {
          part->dispositionKind = 3;
        }
        // A token ending where it began would not move the cursor on, so it ends the reading of
        // this header. Otherwise the next round starts behind the separator.
        if (tokenEnd <= cursor) break;
        cursor = tokenEnd + 1;
      }
    } else if (nameLength == 12 && strncasecmp(line, "Content-Type", 12) == 0) {
      // The raw text is kept beside the parsed type because IsCalibSetMediaType compares the text
      // itself.
      part->contentTypeText = value;
      part->contentTypeLength = static_cast<int32_t>(valueEnd - value);
      part->contentType = ParseContentType(value, valueEnd, nullptr, nullptr);
    }
    line = lineEnd < end ? lineEnd + 1 : end;
  }
  // No empty line: a part without data.
  part->data = end;
  // The data pointer is still set, so callers have to go by the length to see that there is no
  // data.
  part->dataLength = 0;
  return 1;
}

// Works line by line and keeps the start of the current part; each boundary line closes that part
// and opens the next. Text before the first boundary line is dropped, since no part is open yet.
int SplitMultipartBody(const char* body, size_t length, std::vector<SLWMultipartPart>* parts,
                       const char* boundary, size_t boundaryLength) {
  if (parts == nullptr) return 0;
  // Cleared before the arguments are checked, so the list is empty after a 0 as well.
  // HandleCalibFileRequest relies on this and tests the list, not the result.
  parts->clear();
  if (body == nullptr || boundary == nullptr || boundaryLength == 0) return 0;
  const char* end = body + length;
  const char* partStart = nullptr;
  for (const char* line = body; line < end;) {
    const char* lineEnd = Find(line, end, '\n');
    // The length test comes first and keeps the two index reads and the comparison within the
    // line. Only the beginning is compared, so a trailing carriage return or the closing "--"
    // needs no case of its own.
    const bool boundaryLine = static_cast<size_t>(lineEnd - line) >= boundaryLength + 2 &&
                              line[0] == '-' && line[1] == '-' &&
                              strncasecmp(line + 2, boundary, boundaryLength) == 0;
    if (boundaryLine) {
      if (partStart != nullptr) {
        // The line end before the boundary line belongs to it.
        const char* partEnd = line;
        // At most one line end is taken off, so data that ends in a line end of its own keeps it.
        // The comparisons with partStart cover two boundary lines in a row, where nothing lies
        // between; such an empty part is not stored.
        if (partEnd > partStart && partEnd[-1] == '\n') --partEnd;
        if (partEnd > partStart && partEnd[-1] == '\r') --partEnd;
        SLWMultipartPart part;
        if (ParseMultipartHeaders(static_cast<size_t>(partEnd - partStart), partStart, &part) ==
            1) {
          parts->push_back(part);
        }
      }
      // The closing boundary line opens a part like any other, but that part is stored only if yet
      // another boundary line follows.
      partStart = lineEnd < end ? lineEnd + 1 : end;
    }
    line = lineEnd < end ? lineEnd + 1 : end;
  }
  return 1;
}

int HandleCalibFileRequest(const SLWHttpPageCall& call, const char* body, int32_t contentLength,
                           ELWHttpContentType contentType, const char* boundary,
                           int32_t boundaryLength, int* err) {
  if (body == nullptr || contentLength <= 0) return Fail(err, kHttpErrMissing);
  const char* end = body + contentLength;
  Key operation = Key::kUnknown;
  std::string fileName;
  bool haveName = false;
  // Points into parts, which is why the vector is declared out here and must not change once this
  // is set.
  const SLWMultipartPart* upload = nullptr;
  std::vector<SLWMultipartPart> parts;
  if (contentType == ELWHttpContentType::kFormUrlEncoded) {
    for (const char* cursor = body; cursor < end;) {
      const char* value = nullptr;
      const char* tokenEnd = end;
      const Key key = NextUrlToken(&value, &tokenEnd, cursor, end, '&');
      if (key == Key::kFile) {
        // The name stays escaped here; ExchangeFile or the save branch decodes it.
        fileName = value != nullptr ? std::string(value, tokenEnd) : std::string();
        haveName = value != nullptr;
      } else if (key == Key::kLoad || key == Key::kSave || key == Key::kDeleteAll ||
                 key == Key::kDeleteFile) {
        // The last operation key in the body wins, and the keys may stand before or after the file
        // name.
        operation = key;
      }
      cursor = tokenEnd + 1;
    }
  } else if (contentType == ELWHttpContentType::kMultipartFormData) {
    SplitMultipartBody(body, static_cast<size_t>(contentLength), &parts, boundary,
                       boundaryLength > 0 ? static_cast<size_t>(boundaryLength) : 0);
    if (parts.empty()) return Fail(err, kHttpErrMissing);
    for (const SLWMultipartPart& part : parts) {
      // Skips parts that are not form fields, such as text between a closing boundary and a later
      // one.
      if (part.dispositionKind != 3 || part.fieldName == nullptr) continue;
      const std::string field(part.fieldName, static_cast<size_t>(part.fieldNameLength));
      if (strcasecmp(field.c_str(), "filedata") == 0) {
        upload = &part;
      } else if (strcasecmp(field.c_str(), "upload") == 0) {
        // The button's part matters by its name alone; its data is not read. A multipart body can
        // therefore lead to an upload or to the default branch, but to no other operation.
        operation = Key::kUpload;
      }
    }
  }
  std::string path;
  switch (operation) {
    case Key::kLoad: {
      if (!haveName) return Fail(err, kHttpErrMissing);
      if (!ExchangeFile(call, fileName, &path, err)) return -2;
      const int kind = CalibFileKind(path);
      // ".lwx" files (kind 3) can be uploaded but not loaded.
      if (kind != 1 && kind != 2) return Fail(err, kCalibErrWrongType);
      RecordLastRequest(call, kLastRequestLoad);
      // The front end loads the file it is told of.
      if (!call.core->SetDefaultCalibFileName(path.c_str(), call.timeout)) {
        return Fail(err, kCalibErrNotWritten);
      }
      // The notice carries no file name, so the name has to be stored before it is posted.
      call.core->PostFrontendNotice(ELWFrontendNotice::kLoadPreset, call.timeout);
      break;
    }
    case Key::kUpload: {
      if (upload == nullptr || upload->fileName == nullptr || upload->fileNameLength <= 0 ||
          upload->data == nullptr || upload->dataLength <= 0) {
        return Fail(err, kHttpErrMissing);
      }
      if (upload->contentType != ELWHttpContentType::kOctetStream &&
          upload->contentType != ELWHttpContentType::kTextPlain && !IsCalibSetMediaType(*upload)) {
        return Fail(err, kCalibErrWrongType);
      }
      // Some browsers send the whole client path, so only the text after the last slash or
      // backslash is used: "C:\calib\set1.lws" becomes "set1.lws". A name ending in a slash
      // becomes empty and is refused.
      std::string name(upload->fileName, static_cast<size_t>(upload->fileNameLength));
      const size_t slash = name.find_last_of("\\/");
      if (slash != std::string::npos) name.erase(0, slash + 1);
      if (name.empty()) return Fail(err, kHttpErrBadParameter);
      char folder[kHtdocsPathSize] = {};
      // A zero byte must be ruled out because the string's length and its C string would differ:
      // "a.exe", a zero and ".lws" would pass as kind 1 but create "a.exe".
      if (HasFolderPart(name) || name.find('\0') != std::string::npos || CalibFileKind(name) == 0 ||
          call.core->DataExchangeFolder(folder, sizeof folder, call.timeout) != 1 ||
          folder[0] == '\0') {
        return Fail(err, kCalibErrWrongType);
      }
      // Written whole or not at all: a client that goes away leaves the old file as it was.
      AtomicFile file((std::string(folder) + name).c_str(), 0644);
      // The order of the conditions matters: Commit is reached only once the stream is open and
      // every byte has been written.
      if (file.stream() == nullptr ||
          std::fwrite(upload->data, 1, static_cast<size_t>(upload->dataLength), file.stream()) !=
              static_cast<size_t>(upload->dataLength) ||
          !file.Commit()) {
        return Fail(err, kCalibErrWrite);
      }
      break;
    }
    case Key::kDeleteAll: {
      RecordLastRequest(call, kLastRequestDeleteAll);
      LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
      request.category = 18;
      request.code = 18;
      request.fFlags = 11;
      // The false means that the answer does not wait for the clearing to be done.
      if (!call.core->PostBehaviourRequest(&request, false, call.timeout)) {
        return Fail(err, kCalibErrNotWritten);
      }
      break;
    }
    case Key::kDeleteFile:
      if (!haveName) return Fail(err, kHttpErrMissing);
      if (!ExchangeFile(call, fileName, &path, err)) return -2;
      // A file that does not exist fails here too and is reported as not deleted.
      if (::unlink(path.c_str()) != 0) return Fail(err, kCalibErrNotDeleted);
      break;
    case Key::kSave: {
      LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
      request.category = 11;
      request.code = 15;
      request.params[1] = 1;
      request.fFlags = 11;
      // Zeroed, so that a save without a name passes an empty text on and MakeCalibSetFileName
      // chooses the name.
      char decoded[kCommandArgumentLimit] = {};
      if (haveName &&
          !DecodeUrlText(fileName.data(), fileName.size(), true, decoded, sizeof decoded)) {
        return Fail(err, kCalibErrWrite);
      }
      if (MakeCalibSetFileName(call, decoded, std::strlen(decoded), request.path) != 1) {
        return Fail(err, kCalibErrNoName);
      }
      // Unlike clearing, a save waits or not as the call's flag1 says.
      if (!call.core->PostBehaviourRequest(&request, call.flag1 != 0, call.timeout)) {
        return Fail(err, kCalibErrWrite);
      }
      break;
    }
    default:
      // Reached when the body named no operation or came in another content type.
      return Fail(err, kHttpErrBadParameter);
  }
  *err = kHttpErrNone;
  return 1;
}

int HandleSetRequest(const SLWHttpPageCall& call, int32_t interaction, const char* body,
                     int32_t length, ELWHttpContentType contentType, int* err) {
  if (body == nullptr || length <= 0) return Fail(err, kHttpErrMissing);
  if (contentType != ELWHttpContentType::kFormUrlEncoded) return Fail(err, kHttpErrBadParameter);
  SLWNetworkServices* services = call.core->Services();
  if (services == nullptr || services->initialised != 1) return Fail(err, kHttpErrNotInitialised);
  LWRunTimeEnvironement::SLWRemoteFeatureNode mirror;
  int error = 0;
  // Works on a copy of the interaction's state; a failed lookup passes its own result and error on
  // unchanged.
  const int copied = services->GetInteractionMirror(call.timeout, &mirror, interaction, &error);
  if (copied != 1) {
    *err = error;
    return copied;
  }
  if (mirror.interactionType != 0) return Fail(err, kHttpErrBadParameter);

  // Zero means that no process message was asked for. If the form holds several of the keys, the
  // last one decides message and state.
  int32_t message = 0;
  int32_t state = 0;
  bool restart = false;
  DeviceChoice chosen[2];  // input, output
  const char* end = body + length;
  for (const char* cursor = body; cursor < end;) {
    const char* value = nullptr;
    const char* tokenEnd = end;
    const Key key = NextUrlToken(&value, &tokenEnd, cursor, end, '&');
    if (key == Key::kStop) {
      message = 50;
      state = 1;
    } else if (key == Key::kStart) {
      message = 48;
      state = 3;
    } else if (key == Key::kRestart) {
      message = 49;
      state = 3;
      restart = true;
    } else if ((key == Key::kPresDevIn || key == Key::kPresDevOut) && value != nullptr) {
      chosen[key == Key::kPresDevIn ? 0 : 1] =
          DeviceChoice::Of(std::string(value, tokenEnd), key == Key::kPresDevIn);
    }
    cursor = tokenEnd + 1;
  }
  lwos::FILETIME stamp{};
  lwos::SystemTimeToFileTime(&call.arrival, &stamp);
  const uint64_t arrival = lwos::FileTimeToUint64(stamp);
  uint32_t changed = 0;
  // Devices are changed before the process message is posted, so a form with both starts the
  // process after the new selection is in place. If the selection fails, no message is sent.
  if (chosen[0].selects || chosen[1].selects) {
    const int selected = SelectDevices(call, interaction, chosen, arrival, &changed, err);
    if (selected != 1) return selected;
  }
  if (message != 0) {
    LWRunTimeEnvironement::SLWAgentRegistry* agents = call.core->Agents();
    LWRunTimeEnvironement::CLWAgent* agent =
        agents != nullptr ? agents->FindById(mirror.agentNumber, call.timeout, &error) : nullptr;
    if (agent == nullptr) return Fail(err, kHttpErrNotFound);
    // Marked before the message is posted, so the pending state is already there when the agent
    // acts on it.
    services->SetProcessPending(mirror.agentNumber, state, arrival, restart, call.timeout);
    LWRunTimeEnvironement::CLWAgent::PostMessage(agent, message, 0, &error, call.timeout);
    // Bit 2048 lies clear of the member bits 1 and 2: a moved output together with a start gives
    // 2050.
    changed |= kProcessChanged;
  }
  *err = changed != 0 ? kHttpErrNone : 1;  // 1: "OK. (nothing to do)."
  return 1;
}

}  // namespace lw

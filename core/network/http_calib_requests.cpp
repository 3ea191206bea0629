/*
 * Carries out the form posts that manage calibration set files and those that stop, start or
 * restart an agent. Both handlers first walk the body and note what is asked, then act once the
 * walk is complete, so a body refused on the way changes nothing. Multipart bodies are cut into
 * parts that only point into the body, which therefore has to stay alive while they are used. File
 * names are checked before they are joined to the exchange folder. A handler returns 1 when done
 * and otherwise -2 with an error number, except that a failed mirror lookup passes on its own
 * result.
 */
#include "core/network/http_calib_requests.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/agents/agent.h"
#include "core/agents/agent_registry.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/network/http_control_commands.h"
#include "core/network/network_services.h"
#include "core/runtime/atomic_file.h"

namespace lw {
namespace {

using Key = ELWRemoteControlKey;

// Gives end instead of null when nothing is found, so callers can use the result as a limit
// straight away. start must not lie beyond end, or the size would wrap.
const char* Find(const char* start, const char* end, char c) {
  const void* hit = std::memchr(start, c, static_cast<size_t>(end - start));
  return hit != nullptr ? static_cast<const char*>(hit) : end;
}

// One leading and one trailing double quote removed.
void Unquote(const char** text, int32_t* length) {
  // Each quote is optional by itself. For a text that is one lone quote this step leaves length 0,
  // and the second test then stops before it would read index -1.
  if (*length > 0 && (*text)[0] == '"') {
    ++*text;
    --*length;
  }
  if (*length > 0 && (*text)[*length - 1] == '"') --*length;
}

// The kind of a calibration set file name: 1 ".lws", 2 ".lwe", 3 ".lwx", 0 any other.
int CalibFileKind(const std::string& name) {
  // Asks for at least one character before the extension: ".lws" has 4 characters and gives 0,
  // "a.lws" has 5 and gives 1.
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
  if (part.contentTypeText == nullptr) return false;
  // The header text has no terminating zero, so it is copied for strcasecmp. The whole value has
  // to match: "application/lws; x=1" is not recognised.
  const std::string type(part.contentTypeText, static_cast<size_t>(part.contentTypeLength));
  for (const char* known :
       {"application/lws", "application/lwe", "application/lwx", "image/x-lws"}) {
    if (strcasecmp(type.c_str(), known) == 0) return true;
  }
  return false;
}

// Refuses both kinds of slash, the colon and two dots in a row anywhere, so a harmless-looking
// "a..b.lws" is refused too.
bool HasFolderPart(const std::string& name) {
  return name.find_first_of("\\/:") != std::string::npos || name.find("..") != std::string::npos;
}

// The exchange folder's file of a form's (escaped) name: false with the error when the name
// cannot be decoded (37) or names a folder (15).
bool ExchangeFile(const SLWHttpPageCall& call, const std::string& escaped, std::string* path,
                  int* err) {
  char name[kCommandArgumentLimit];
  // Decoding has to come before the folder check: an escaped slash such as %2F only becomes
  // visible as a slash afterwards.
  if (!DecodeUrlText(escaped.data(), escaped.size(), true, name, sizeof name)) {
    *err = kCalibErrWrite;
    return false;
  }
  // Starts out as zeros, so the test of the first character also catches a call that wrote
  // nothing. The name is appended without a separator, so the folder has to end in a slash. An
  // empty name is refused because the path would then be the folder itself.
  char folder[kHtdocsPathSize] = {};
  if (HasFolderPart(name) || name[0] == '\0' ||
      call.core->DataExchangeFolder(folder, sizeof folder, call.timeout) != 1 ||
      folder[0] == '\0') {
    *err = kCalibErrWrongType;
    return false;
  }
  *path = std::string(folder) + name;
  return true;
}

// Sets the error and yields the handlers' failure result, so that an error exit is a single return
// statement.
int Fail(int* err, int number) {
  *err = number;
  return -2;
}

}  // namespace

// Goes through the lines until an empty one and takes the rest as data without copying. The text
// needs no terminating zero; all searches are bounded by its end. Unknown headers are skipped, and
// a repeated one overwrites the values it sets.
int ParseMultipartHeaders(size_t length, const char* text, SLWMultipartPart* part) {
  if (part == nullptr) return 0;
  *part = SLWMultipartPart{};
  if (text == nullptr || length == 0) return 0;
  const char* end = text + length;
  const char* line = text;
  while (line < end) {
    const char* lineEnd = Find(line, end, '\n');
    // An empty line may be "\n" or "\r\n". In "Content-Type: text/plain\r\n\r\nabc" the second
    // line starts with '\r', so the data begins after its '\n' and is "abc", length 3.
    if (line == lineEnd || *line == '\r') {
      part->data = lineEnd < end ? lineEnd + 1 : end;
      part->dataLength = static_cast<int32_t>(end - part->data);
      return 1;
    }
    // Leaves the '\r' out of the value, where it would otherwise end up in the names and the media
    // type.
    const char* valueEnd = lineEnd > line && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
    const char* colon = Find(line, valueEnd, ':');
    const size_t nameLength = static_cast<size_t>(colon - line);
    const char* value = colon < valueEnd ? colon + 1 : valueEnd;
    while (value < valueEnd && *value == ' ') ++value;
    // The length test makes the match exact and also guarantees that 19 bytes can be compared.
    if (nameLength == 19 && strncasecmp(line, "Content-Disposition", 19) == 0) {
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
        // A token end that has not moved past the cursor ends the walk, so every further pass
        // starts further on.
        if (tokenEnd <= cursor) break;
        cursor = tokenEnd + 1;
      }
    } else if (nameLength == 12 && strncasecmp(line, "Content-Type", 12) == 0) {
      // The raw text is kept next to the parsed kind because the upload check compares it with the
      // calibration media types.
      part->contentTypeText = value;
      part->contentTypeLength = static_cast<int32_t>(valueEnd - value);
      part->contentType = ParseContentType(value, valueEnd, nullptr, nullptr);
    }
    line = lineEnd < end ? lineEnd + 1 : end;
  }
  // No empty line: a part without data.
  part->data = end;
  part->dataLength = 0;
  return 1;
}

// Each boundary line closes the part before it and opens the next. With boundary "XY", the body
// "--XY\r\nContent-Type: text/plain\r\n\r\nabc\r\n--XY--\r\n" gives one part with data "abc". The
// last line matches by its beginning, so it opens a part as well, but nothing closes that one and
// it is dropped.
int SplitMultipartBody(const char* body, size_t length, std::vector<SLWMultipartPart>* parts,
                       const char* boundary, size_t boundaryLength) {
  if (parts == nullptr) return 0;
  parts->clear();
  if (body == nullptr || boundary == nullptr || boundaryLength == 0) return 0;
  const char* end = body + length;
  const char* partStart = nullptr;
  for (const char* line = body; line < end;) {
    const char* lineEnd = Find(line, end, '\n');
    // The length is tested first, so the two dashes and the boundary can be compared without
    // reading past the line.
    const bool boundaryLine = static_cast<size_t>(lineEnd - line) >= boundaryLength + 2 &&
                              line[0] == '-' && line[1] == '-' &&
                              strncasecmp(line + 2, boundary, boundaryLength) == 0;
    if (boundaryLine) {
      // Null until the first boundary line, so text in front of it is ignored.
      if (partStart != nullptr) {
        // The line end before the boundary line belongs to it.
        const char* partEnd = line;
        // At most one '\n' and then one '\r' are removed, so line ends that belong to the file
        // survive: "abc\n\r\n" keeps "abc\n". The comparison with partStart covers two boundary
        // lines in direct succession, whose empty part is then rejected by the header reader.
        if (partEnd > partStart && partEnd[-1] == '\n') --partEnd;
        if (partEnd > partStart && partEnd[-1] == '\r') --partEnd;
        SLWMultipartPart part;
        if (ParseMultipartHeaders(static_cast<size_t>(partEnd - partStart), partStart, &part) ==
            1) {
          parts->push_back(part);
        }
      }
      partStart = lineEnd < end ? lineEnd + 1 : end;
    }
    line = lineEnd < end ? lineEnd + 1 : end;
  }
  return 1;
}

// Only a multipart body can ask for an upload and only a URL-encoded one for the other operations.
// With any other content type the operation stays unknown and the switch ends in the bad parameter
// error.
int HandleCalibFileRequest(const SLWHttpPageCall& call, const char* body, int32_t contentLength,
                           ELWHttpContentType contentType, const char* boundary,
                           int32_t boundaryLength, int* err) {
  if (body == nullptr || contentLength <= 0) return Fail(err, kHttpErrMissing);
  const char* end = body + contentLength;
  Key operation = Key::kUnknown;
  std::string fileName;
  bool haveName = false;
  // Points into parts, which must not change once this is set.
  const SLWMultipartPart* upload = nullptr;
  std::vector<SLWMultipartPart> parts;
  if (contentType == ELWHttpContentType::kFormUrlEncoded) {
    for (const char* cursor = body; cursor < end;) {
      const char* value = nullptr;
      const char* tokenEnd = end;
      const Key key = NextUrlToken(&value, &tokenEnd, cursor, end, '&');
      if (key == Key::kFile) {
        // Stored still escaped and decoded later, so an escaped '&' inside a name does not split
        // it here.
        fileName = value != nullptr ? std::string(value, tokenEnd) : std::string();
        // Tells a key without a value from one with an empty value. If the key is repeated the
        // last one counts, even when it has no value.
        haveName = value != nullptr;
      } else if (key == Key::kLoad || key == Key::kSave || key == Key::kDeleteAll ||
                 key == Key::kDeleteFile) {
        operation = key;
      }
      cursor = tokenEnd + 1;
    }
  } else if (contentType == ELWHttpContentType::kMultipartFormData) {
    // A missing boundary leaves parts empty, which is reported as missing data.
    SplitMultipartBody(body, static_cast<size_t>(contentLength), &parts, boundary,
                       boundaryLength > 0 ? static_cast<size_t>(boundaryLength) : 0);
    if (parts.empty()) return Fail(err, kHttpErrMissing);
    for (const SLWMultipartPart& part : parts) {
      if (part.dispositionKind != 3 || part.fieldName == nullptr) continue;
      const std::string field(part.fieldName, static_cast<size_t>(part.fieldNameLength));
      // "filedata" carries the bytes, while "upload" only selects the operation and its content is
      // not looked at. They may come in either order.
      if (strcasecmp(field.c_str(), "filedata") == 0) {
        upload = &part;
      } else if (strcasecmp(field.c_str(), "upload") == 0) {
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
      // Narrower than the upload: ".lwx" files (kind 3) can be stored but not loaded.
      if (kind != 1 && kind != 2) return Fail(err, kCalibErrWrongType);
      // The front end loads the file it is told of.
      if (!call.core->SetDefaultCalibFileName(path.c_str(), call.timeout)) {
        return Fail(err, kCalibErrNotWritten);
      }
      // The result is not used; the request succeeds once the default name is set, whether or not
      // a front end takes the notice.
      call.core->PostFrontendNotice(ELWFrontendNotice::kLoadPreset, call.timeout);
      break;
    }
    case Key::kUpload: {
      if (upload == nullptr || upload->fileName == nullptr || upload->fileNameLength <= 0 ||
          upload->data == nullptr || upload->dataLength <= 0) {
        return Fail(err, kHttpErrMissing);
      }
      // A part without a Content-Type header keeps kOther and a null text, so it fails all three
      // tests and is refused.
      if (upload->contentType != ELWHttpContentType::kOctetStream &&
          upload->contentType != ELWHttpContentType::kTextPlain && !IsCalibSetMediaType(*upload)) {
        return Fail(err, kCalibErrWrongType);
      }
      std::string name(upload->fileName, static_cast<size_t>(upload->fileNameLength));
      // A client may send its full local path; only the last piece is kept, so "C:\sets\a.lws"
      // becomes "a.lws".
      const size_t slash = name.find_last_of("\\/");
      if (slash != std::string::npos) name.erase(0, slash + 1);
      if (name.empty()) return Fail(err, kHttpErrBadParameter);
      char folder[kHtdocsPathSize] = {};
      // A zero byte has to be refused because c_str() would end the path there: "a.txt", a zero
      // and ".lws" would pass the extension check but name the file "a.txt".
      if (HasFolderPart(name) || name.find('\0') != std::string::npos || CalibFileKind(name) == 0 ||
          call.core->DataExchangeFolder(folder, sizeof folder, call.timeout) != 1 ||
          folder[0] == '\0') {
        return Fail(err, kCalibErrWrongType);
      }
      // Written whole or not at all: a client that goes away leaves the old file as it was.
      AtomicFile file((std::string(folder) + name).c_str(), 0644);
      // The order matters: Commit is reached only when the stream is open and every byte was
      // written, so a short write never replaces the old file.
      if (file.stream() == nullptr ||
          std::fwrite(upload->data, 1, static_cast<size_t>(upload->dataLength), file.stream()) !=
              static_cast<size_t>(upload->dataLength) ||
          !file.Commit()) {
        return Fail(err, kCalibErrWrite);
      }
      break;
    }
    case Key::kDeleteAll: {
      LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
      request.category = 18;
      request.code = 18;
      request.fFlags = 11;
      // Posted without waiting, so success means that the request was accepted, not that the
      // settings are already cleared.
      if (!call.core->PostBehaviourRequest(&request, false, call.timeout)) {
        return Fail(err, kCalibErrNotWritten);
      }
      break;
    }
    case Key::kDeleteFile:
      if (!haveName) return Fail(err, kHttpErrMissing);
      if (!ExchangeFile(call, fileName, &path, err)) return -2;
      // A file that does not exist fails here as well and gives error 47.
      if (::unlink(path.c_str()) != 0) return Fail(err, kCalibErrNotDeleted);
      break;
    case Key::kSave: {
      LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
      request.category = 11;
      request.code = 15;
      request.params[1] = 1;
      request.fFlags = 11;
      // Zeroed so that a request without a name passes an empty text of length 0 on to
      // MakeCalibSetFileName.
      char decoded[kCommandArgumentLimit] = {};
      if (haveName &&
          !DecodeUrlText(fileName.data(), fileName.size(), true, decoded, sizeof decoded)) {
        return Fail(err, kCalibErrWrite);
      }
      // Fills request.path, so it has to run before the request is posted.
      if (MakeCalibSetFileName(call, decoded, std::strlen(decoded), request.path) != 1) {
        return Fail(err, kCalibErrNoName);
      }
      // flag1 of the call decides whether this waits for the core.
      if (!call.core->PostBehaviourRequest(&request, call.flag1 != 0, call.timeout)) {
        return Fail(err, kCalibErrWrite);
      }
      break;
    }
    default:
      return Fail(err, kHttpErrBadParameter);
  }
  *err = kHttpErrNone;
  return 1;
}

// Finds the agent through the interaction number: the mirror gives its agent number, the body
// gives the message, and the agent is looked up only when there is a message to send.
int HandleSetRequest(const SLWHttpPageCall& call, int32_t interaction, const char* body,
                     int32_t length, ELWHttpContentType contentType, int* err) {
  if (body == nullptr || length <= 0) return Fail(err, kHttpErrMissing);
  if (contentType != ELWHttpContentType::kFormUrlEncoded) return Fail(err, kHttpErrBadParameter);
  SLWNetworkServices* services = call.core->Services();
  if (services == nullptr || services->initialised != 1) return Fail(err, kHttpErrNotInitialised);
  LWRunTimeEnvironement::SLWRemoteFeatureNode mirror;
  int error = 0;
  const int copied = services->GetInteractionMirror(call.timeout, &mirror, interaction, &error);
  // The service's own result and error are passed on unchanged, so callers can see values other
  // than 1 and -2 here.
  if (copied != 1) {
    *err = error;
    return copied;
  }
  if (mirror.interactionType != 0) return Fail(err, kHttpErrBadParameter);

  int32_t message = 0;
  int32_t state = 0;
  bool restart = false;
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
      // "<class>[,<index>]": class 5 (or none) selects nothing.
      const std::string text(value, tokenEnd);
      char* after = nullptr;
      const long deviceClass = std::strtol(text.c_str(), &after, 10);
      // Without a comma the index is -1, which means that none was given.
      const long index =
          after != nullptr && *after == ',' ? std::strtol(after + 1, nullptr, 10) : -1;
      // Traced: "5,2" selects nothing because of class 5; "2" has index -1 and selects nothing;
      // "2,0" selects; "1" selects only for kPresDevIn.
      const bool selects =
          deviceClass != 5 && (index >= 0 || (key == Key::kPresDevIn && deviceClass == 1));
      // Refused before any message is sent, even if a start or stop key came earlier in the body.
      if (selects) return Fail(err, kHttpErrBadParameter);
    }
    cursor = tokenEnd + 1;
  }
  // No command key was found. This counts as success, but err is 1 instead of 0.
  if (message == 0) {
    *err = 1;  // "OK. (nothing to do)."
    return 1;
  }
  lwos::FILETIME stamp{};
  // The arrival time of the request is used, not the time at which this code runs.
  lwos::SystemTimeToFileTime(&call.arrival, &stamp);
  LWRunTimeEnvironement::SLWAgentRegistry* agents = call.core->Agents();
  LWRunTimeEnvironement::CLWAgent* agent =
      agents != nullptr ? agents->FindById(mirror.agentNumber, call.timeout, &error) : nullptr;
  if (agent == nullptr) return Fail(err, kHttpErrNotFound);
  // The pending state is set before the message goes out; the other way round the agent could
  // react before its pending entry exists.
  services->SetProcessPending(mirror.agentNumber, state, lwos::FileTimeToUint64(stamp), restart,
                              call.timeout);
  LWRunTimeEnvironement::CLWAgent::PostMessage(agent, message, 0, &error, call.timeout);
  *err = kHttpErrNone;
  return 1;
}

}  // namespace lw

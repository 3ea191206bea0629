#include "core/network/http/http_server.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/network/http/http_agent_pages.h"
#include "core/network/http/http_calib_requests.h"
#include "core/network/http/http_control_commands.h"
#include "core/network/http/http_info_pages.h"
#include "core/network/http/http_play_control.h"
#include "core/network/services/network_services.h"
#include "core/network/transport/tcp_acceptor.h"
#include "platform/os/clock.h"

namespace lw {
namespace {

using Key = ELWRemoteControlKey;

constexpr size_t kReturnUrlSize = 1024;

SLWHttpCoreAccess* CoreOf(const SLWNetConnContext* context) {
  return static_cast<SLWHttpCoreAccess*>(context->owner);
}

const char* RequestText(const SLWNetConnContext* context) {
  return reinterpret_cast<const char*>(context->request.data);
}

const char* Field(const SLWNetConnContext* context, int32_t pos, int32_t length) {
  return length > 0 ? RequestText(context) + pos : nullptr;
}

// The page that serves a GET path code, null for none.
SLWHttpPage GetPageFor(Key code) {
  switch (code) {
    case Key::kMain:
      return &WriteContentChannelsPage;
    case Key::kDevInfo:
      return &WriteDeviceInfoPage;
    case Key::kCalibInfo:
      return &WriteCalibInfoPage;
    case Key::kControl:
      return &WriteControlCommandPage;
    case Key::kSysControl:
      return &WriteSysControlPage;
    case Key::kExtOutControl:
      return &WriteExtOutControlPage;
    case Key::kPlayControl:
      return &WritePlayControlHtml;
    case Key::kPlayer:
      return &WritePlayerText;
    case Key::kScriptHost:
      return &WriteScriptHostPage;
    case Key::kModel3d:
      return &WriteModel3DPage;
    default:
      return nullptr;
  }
}

// The content type of a document-folder file by the text after its last '.'.
const char* FileContentType(const char* path) {
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  if (dot == nullptr || (slash != nullptr && dot < slash)) return "text/html";
  const char* ext = dot + 1;
  if (strncasecmp(ext, "jpg", 3) == 0 || strncasecmp(ext, "jpeg", 4) == 0) return "image/jpeg";
  if (strncasecmp(ext, "png", 3) == 0) return "image/png";
  if (strncasecmp(ext, "gif", 3) == 0) return "image/gif";
  if (strncasecmp(ext, "bmp", 3) == 0) return "image/bmp";
  return "text/html";
}

// Answers with the page array as the body: 200, or 400 when the reply cannot be had.
ELWHttpStatus AnswerPage(SLWNetConnContext* context, int32_t lineKind, ELWHttpStatus status,
                         const char* location, int32_t locationLength) {
  const int32_t length = PageLength(context->scratch);
  if (WriteHttpResponseHeader(&context->reply, status, context->arrival, length, nullptr, location,
                              locationLength, &context->arrival, lineKind) != 1 ||
      AppendPageText(&context->reply, reinterpret_cast<const char*>(context->scratch.data),
                     static_cast<size_t>(length)) != 1) {
    context->reply.count = 0;
    return ELWHttpStatus::kBadRequest;
  }
  return status;
}

ELWHttpStatus AnswerFile(SLWNetConnContext* context, int32_t lineKind, const char* path,
                         size_t length) {
  char full[kHtdocsPathSize];
  if (!IsHtdocsFile(path, length, full)) return ELWHttpStatus::kBadRequest;
  // Never blocks on what replaced the checked file meanwhile (a FIFO): only a regular one is sent.
  const int fd = ::open(full, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ClearPage(&context->scratch);
    if (WriteResultPage(&context->scratch, -2, kHttpErrNotLoaded, "error page", "/index.htm", 10) !=
        1) {
      return ELWHttpStatus::kBadRequest;
    }
    return AnswerPage(context, lineKind, ELWHttpStatus::kOk, nullptr, 0);
  }
  struct stat info {};
  ELWHttpStatus result = ELWHttpStatus::kBadRequest;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      info.st_size < 0x7FFFFFF0 - 4096) {
    const auto size = static_cast<int32_t>(info.st_size);
    if (WriteHttpResponseHeader(&context->reply, ELWHttpStatus::kOk, context->arrival, size,
                                FileContentType(full), nullptr, 0, &context->arrival,
                                lineKind) == 1) {
      SLWArray<uint8_t>& reply = context->reply;
      const int32_t start = reply.count - 1;
      const uint64_t needed = static_cast<uint64_t>(reply.count) + static_cast<uint64_t>(size);
      bool ok = true;
      try {
        ok = needed <= reply.capacity || reply.Reserve(static_cast<uint32_t>(needed), true) == 1;
      } catch (const std::bad_alloc&) {
        ok = false;
      }
      int32_t done = 0;
      while (ok && done < size) {
        const ssize_t n = ::read(fd, reply.data + start + done, static_cast<size_t>(size - done));
        if (n <= 0) {
          ok = n < 0 && errno == EINTR;
          if (!ok) break;
          continue;
        }
        done += static_cast<int32_t>(n);
      }
      if (ok && done == size) {
        reply.count = static_cast<int32_t>(needed);
        reply.data[reply.count - 1] = 0;
        result = ELWHttpStatus::kOk;
      } else {
        reply.count = 0;
      }
    }
  }
  ::close(fd);
  return result;
}

int ParseDecimal(const char* value, const char* end, int fallback) {
  if (value == nullptr || end == nullptr || value >= end) return fallback;
  char digits[32];
  const size_t length = std::min<size_t>(static_cast<size_t>(end - value), sizeof digits - 1);
  std::memcpy(digits, value, length);
  digits[length] = '\0';
  char* stop = nullptr;
  const long number = std::strtol(digits, &stop, 10);
  if (stop == digits) return fallback;
  return number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : static_cast<int>(number);
}

}  // namespace

int LogNetworkRequest(int32_t headerLength, SLWNetConnContext* context) {
  if (context == nullptr || context->owner == nullptr || context->request.data == nullptr) return 0;
  const char* text = RequestText(context);
  size_t length = 0;
  const auto limit = static_cast<size_t>(std::min(headerLength, context->request.count));
  while (length < limit && text[length] != '\r' && text[length] != '\n' && text[length] != '\0') {
    ++length;
  }
  const lwos::SYSTEMTIME& t = context->arrival;
  std::string line(length + 96, '\0');
  const int written =
      std::snprintf(line.data(), line.size(),
                    "--- (%.2i%.2i%.2i %.2i:%.2i:%.2i:%.3i) network request:   \"%.*s\" ---\n",
                    t.wYear % 100, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                    static_cast<int>(length), text);
  if (written < 0) return 0;
  return CoreOf(context)->AppendLog(line.c_str(), context->wait1);
}

ELWHttpStatus HandleHttpGet(SLWNetConnContext* context, const SLWHttpRequestHead& head) {
  if ((head.lineKind != kHttpLineRequest && head.lineKind != kHttpLinePlain) ||
      head.method != kHttpMethodGet || head.uriLength <= 0) {
    return ELWHttpStatus::kBadRequest;
  }
  if (ClearPage(&context->scratch) != 1) return ELWHttpStatus::kBadRequest;
  const char* uri = RequestText(context) + head.uriPos;
  const char* uriEnd = uri + head.uriLength;
  const char* query = nullptr;
  const char* tokenEnd = uriEnd;
  const Key code = NextUrlToken(&query, &tokenEnd, uri, uriEnd, '&');
  const char* path = nullptr;
  int32_t pathLength = 0;
  if (*uri == '/') {
    path = uri + 1;
    const void* mark = std::memchr(path, '?', static_cast<size_t>(uriEnd - path));
    pathLength =
        static_cast<int32_t>((mark != nullptr ? static_cast<const char*>(mark) : uriEnd) - path);
  }

  SLWHttpPageCall call;
  call.page = &context->scratch;
  call.core = CoreOf(context);
  call.arrival = context->arrival;
  call.query = query;
  call.queryEnd = query != nullptr ? uriEnd : nullptr;
  call.timeout = context->wait1;
  call.flag1 = context->flag1;
  call.flag2 = context->flag2;
  if (code != Key::kPlayControl && code != Key::kPlayer && query != nullptr) {
    call.key = FirstKnownKey(query, uriEnd, '&');
  }
  char returnUrl[kReturnUrlSize];
  BuildReturnUrl(Field(context, head.hostPos, head.hostLength), head.hostLength,
                 Field(context, head.refererPos, head.refererLength), head.refererLength,
                 context->hostText, path, pathLength, returnUrl, sizeof returnUrl);
  const auto returnLength = static_cast<int32_t>(std::strlen(returnUrl));
  if (call.key.code == Key::kRefresh) {
    if (WriteResultPage(&context->scratch, 1, kHttpErrNone, "information", returnUrl,
                        returnLength) != 1) {
      return ELWHttpStatus::kBadRequest;
    }
    return AnswerPage(context, head.lineKind, ELWHttpStatus::kMoved, returnUrl, returnLength);
  }

  if (code == Key::kIndex) {
    return WriteHttpResponseHeader(&context->reply, ELWHttpStatus::kMoved, context->arrival, -1,
                                   nullptr, "/index.htm", 10, &context->arrival, head.lineKind) == 1
               ? ELWHttpStatus::kMoved
               : ELWHttpStatus::kBadRequest;
  }
  if (code == Key::kHtdocsFile) {
    return AnswerFile(context, head.lineKind, path, static_cast<size_t>(pathLength));
  }
  int err = kHttpErrNotFound;
  int state = -2;
  if (const SLWHttpPage page = GetPageFor(code); page != nullptr) {
    // The script-host and 3D-model pages read the query from the first known key on.
    if ((code == Key::kScriptHost || code == Key::kModel3d) && call.key.code != Key::kUnknown) {
      for (const char* p = call.key.end; p > query; --p) {
        if (p[-1] == '&') {
          call.query = p;
          break;
        }
        call.query = p - 1;
      }
    }
    err = kHttpErrNone;
    state = page(call, &err);
  }
  if (state != 1) {
    if (ClearPage(&context->scratch) != 1 ||
        WriteResultPage(&context->scratch, state, err, "error page", "/index.htm", 10) != 1) {
      return ELWHttpStatus::kBadRequest;
    }
  }
  return AnswerPage(context, head.lineKind, ELWHttpStatus::kOk, nullptr, 0);
}

ELWHttpStatus HandleHttpPost(SLWNetConnContext* context, const SLWHttpRequestHead& head) {
  if (head.lineKind != kHttpLineRequest || head.method != kHttpMethodPost || head.uriLength <= 0) {
    return ELWHttpStatus::kBadRequest;
  }
  if (ClearPage(&context->scratch) != 1) return ELWHttpStatus::kBadRequest;
  const char* uri = RequestText(context) + head.uriPos;
  const char* uriEnd = uri + head.uriLength;
  const char* query = nullptr;
  const char* tokenEnd = uriEnd;
  const Key code = NextUrlToken(&query, &tokenEnd, uri, uriEnd, '&');

  int state = -2;
  int err = kHttpErrMissing;
  const char* page = nullptr;
  int32_t pageLength = 0;
  if (query != nullptr) {
    int typ = 44;
    int id = -1;
    Key command = Key::kUnknown;
    const char* commandValue = nullptr;
    const char* commandValueEnd = nullptr;
    for (const char* cursor = query; cursor < uriEnd;) {
      const char* value = nullptr;
      const char* end = uriEnd;
      const Key key = NextUrlToken(&value, &end, cursor, uriEnd, '&');
      switch (key) {
        case Key::kPage:
          page = value;
          pageLength = value != nullptr ? static_cast<int32_t>(end - value) : 0;
          break;
        case Key::kTyp:
          typ = ParseDecimal(value, end, 44);
          break;
        case Key::kId:
          id = ParseDecimal(value, end, -1);
          break;
        case Key::kCalibrate:
        case Key::kExit:
        case Key::kShutdown:
        case Key::kToggleHook:
          command = key;
          break;
        default:
          break;
      }
      commandValue = value;
      commandValueEnd = value != nullptr ? end : nullptr;
      cursor = end + 1;
    }
    SLWHttpPageCall call;
    call.core = CoreOf(context);
    call.arrival = context->arrival;
    call.timeout = context->wait1;
    call.flag1 = context->flag1;
    call.flag2 = context->flag2;
    // The commands write a page of their own, which the result page replaces.
    SLWArray<uint8_t> commandPage;
    call.page = &commandPage;
    const char* body = RequestText(context) + head.headerLength;
    switch (code) {
      case Key::kSysControl:
      case Key::kExtOutControl:
        state = ExecuteControlCommand(
            call, command, commandValue,
            commandValue != nullptr ? static_cast<size_t>(commandValueEnd - commandValue) : 0,
            &err);
        break;
      case Key::kCalib:
        if (page == nullptr) break;
        if (command == Key::kCalibrate) {
          state = ExecuteControlCommand(call, command, head.contentLength > 0 ? body : nullptr,
                                        static_cast<size_t>(head.contentLength), &err);
        } else {
          state = HandleCalibFileRequest(
              call, head.contentLength > 0 ? body : nullptr, head.contentLength, head.contentType,
              Field(context, head.boundaryPos, head.boundaryLength), head.boundaryLength, &err);
        }
        break;
      case Key::kSet:
        if (page == nullptr || id < 0 || typ >= 44) break;
        if (typ != 0) {
          err = kHttpErrBadParameter;
          break;
        }
        state = HandleSetRequest(call, id, head.contentLength > 0 ? body : nullptr,
                                 head.contentLength, head.contentType, &err);
        break;
      case Key::kRefresh:
        if (page != nullptr) {
          state = 1;
          err = kHttpErrNone;
        }
        break;
      case Key::kStartProc:
        if (page != nullptr) {
          err = kHttpErrNone;
          state = CoreOf(context)->OpenRemoteDesktopShortcut(&err) == 1 ? 1 : -2;
        }
        break;
      default:
        err = kHttpErrNotFound;
        break;
    }
  }
  char returnUrl[kReturnUrlSize];
  BuildReturnUrl(Field(context, head.hostPos, head.hostLength), head.hostLength,
                 Field(context, head.refererPos, head.refererLength), head.refererLength,
                 context->hostText, page, pageLength, returnUrl, sizeof returnUrl);
  if (returnUrl[0] == '\0') std::strcpy(returnUrl, "/index.htm");
  const auto returnLength = static_cast<int32_t>(std::strlen(returnUrl));
  if (WriteResultPage(&context->scratch, state, err, "information", returnUrl, returnLength) != 1) {
    return ELWHttpStatus::kBadRequest;
  }
  return AnswerPage(context, head.lineKind, state == 1 ? ELWHttpStatus::kMoved : ELWHttpStatus::kOk,
                    returnUrl, returnLength);
}

int HandleHttpConnection(int* closeFlag, SLWNetConnContext* context) {
  if (closeFlag != nullptr) *closeFlag = 1;
  if (context == nullptr || context->owner == nullptr) return 0;
  SLWHttpRequestHead head;
  if (ReadHttpRequestHead(&head, context) != 1) return 0;
  ParseHttpHeaderFields(RequestText(context), head.headerLength, &head);
  // The location of a header-only answer: the Referer while the request still holds it.
  bool requestKept = true;
  auto headerOnly = [&](ELWHttpStatus status) {
    const bool referer = requestKept && head.refererLength > 0;
    return WriteHttpResponseHeader(
        &context->reply, status, context->arrival, 0, nullptr,
        referer ? Field(context, head.refererPos, head.refererLength) : "/index.htm",
        referer ? head.refererLength : 10, &context->arrival, head.lineKind);
  };

  if (head.contentLength > 0) {
    const int64_t wanted = static_cast<int64_t>(head.headerLength) + head.contentLength;
    bool complete = false;
    if (head.contentLength <= kHttpBodyLimit) {
      double budget = context->ioTimeout;
      complete = context->request.count >= wanted;
      while (!complete && context->socket != nullptr && *context->socket >= 0 && budget >= 1e-7) {
        const uint64_t before = lwos::GetTickCount64();
        if (ReceiveIntoRequest(context, budget) <= 0) break;
        budget -= static_cast<double>(lwos::GetTickCount64() - before) / 1000.0;
        complete = context->request.count >= wanted;
      }
    }
    if (!complete) {
      context->request.Reserve(0, false);
      requestKept = false;
      return headerOnly(ELWHttpStatus::kBadRequest);
    }
  }
  LogNetworkRequest(head.headerLength, context);

  ELWHttpStatus status = ELWHttpStatus::kNotFound;
  if (head.method == kHttpMethodGet) {
    status = HandleHttpGet(context, head);
  } else if (head.method == kHttpMethodPost) {
    status = HandleHttpPost(context, head);
  }
  if (context->reply.count <= 0) return headerOnly(status);
  return 1;
}

}  // namespace lw

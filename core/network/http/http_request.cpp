#include "core/network/http/http_request.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "core/network/transport/tcp_acceptor.h"
#include "core/runtime/base/error_texts.h"
#include "platform/os/clock.h"

namespace lw {
namespace {

const char* Find(const char* start, const char* end, char c) {
  const void* hit = std::memchr(start, c, static_cast<size_t>(end - start));
  return hit != nullptr ? static_cast<const char*>(hit) : nullptr;
}

bool BeginsNoCase(const char* text, size_t length, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return length >= n && strncasecmp(text, prefix, n) == 0;
}

// One wait and receive within the remaining budget (seconds), which is then reduced by the
// time it took. False when nothing more can come.
bool ReceiveMore(SLWNetConnContext* context, double* budget) {
  if (context->socket == nullptr || *context->socket < 0 || *budget < 1e-7) return false;
  const uint64_t before = lwos::GetTickCount64();
  const int received = ReceiveIntoRequest(context, *budget);
  *budget -= static_cast<double>(lwos::GetTickCount64() - before) / 1000.0;
  return received > 0;
}

const char* Text(const SLWNetConnContext* context) {
  return reinterpret_cast<const char*>(context->request.data);
}

int32_t Held(const SLWNetConnContext* context) {
  return context->request.count > 0 && context->request.data != nullptr ? context->request.count
                                                                        : 0;
}

// Replaces the request array by a plain line turned into a GET; false when it cannot.
bool MakePlainGet(SLWNetConnContext* context, const char* line, size_t length) {
  static constexpr char kPrefix[] = "GET /";
  static constexpr char kSuffix[] = " HTTP/1.1\r\n\r\n\r\n";
  std::string text;
  text.reserve(length + sizeof kPrefix + sizeof kSuffix);
  text.append(kPrefix).append(line, length).append(kSuffix);
  context->request.count = 0;
  return AppendToRequest(context, reinterpret_cast<const uint8_t*>(text.data()), text.size()) == 1;
}

void LocalToUtc(const lwos::SYSTEMTIME& local, std::tm* out) {
  std::tm t{};
  t.tm_year = local.wYear - 1900;
  t.tm_mon = local.wMonth - 1;
  t.tm_mday = local.wDay;
  t.tm_hour = local.wHour;
  t.tm_min = local.wMinute;
  t.tm_sec = local.wSecond;
  t.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&t);
  if (seconds == static_cast<std::time_t>(-1) || gmtime_r(&seconds, out) == nullptr) *out = t;
}

void AppendDate(std::string* text, const char* name, const lwos::SYSTEMTIME& local) {
  std::tm utc{};
  LocalToUtc(local, &utc);
  char line[96];
  std::snprintf(line, sizeof line, "%s: %s, %i %s %i %.2i:%.2i:%.2i GMT\r\n", name,
                WeekdayName(utc.tm_wday), utc.tm_mday, MonthName(utc.tm_mon + 1),
                utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  text->append(line);
}

struct StatusLine {
  int code;
  const char* text;
};
constexpr StatusLine kStatusLines[] = {
    {204, "NO RESPONSE"}, {200, "OK"},          {201, "CREATED"},   {202, "ACCEPTED"},
    {301, "MOVED"},       {400, "BAD REQUEST"}, {404, "NOT FOUND"}, {500, "INTERNAL ERROR"},
    {404, "NOT FOUND"},
};

}  // namespace

int ReadHttpRequestHead(SLWHttpRequestHead* head, SLWNetConnContext* context) {
  if (head == nullptr || context == nullptr) return 0;
  SLWArray<uint8_t>& request = context->request;
  // A datagram arrives with its terminating zero counted.
  if (context->socket == nullptr && request.count > 0 && request.data != nullptr &&
      request.data[request.count - 1] == 0) {
    --request.count;
  }
  double budget = context->ioTimeout;
  const char* lineFeed = nullptr;
  for (;;) {
    lineFeed =
        Held(context) > 0 ? Find(Text(context), Text(context) + Held(context), '\n') : nullptr;
    if (lineFeed != nullptr) break;
    if (Held(context) > kHttpLineLimit || !ReceiveMore(context, &budget)) return 0;
  }
  int32_t lineEnd = static_cast<int32_t>(lineFeed - Text(context));
  if (lineEnd > kHttpLineLimit) return 0;

  // The protocol token after the last blank of the line tells a request line from plain text.
  const char* line = Text(context);
  const char* lastBlank = nullptr;
  for (const char* p = line + lineEnd; p > line; --p) {
    if (p[-1] == ' ') {
      lastBlank = p - 1;
      break;
    }
  }
  const size_t tokenLength =
      lastBlank != nullptr ? static_cast<size_t>(line + lineEnd - lastBlank - 1) : 0;
  if (lastBlank == nullptr || tokenLength <= 3 ||
      !BeginsNoCase(lastBlank + 1, tokenLength, "http")) {
    size_t length = static_cast<size_t>(lineEnd);
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n')) --length;
    if (length <= 1) return 0;
    const std::string copy(line, length);
    if (!MakePlainGet(context, copy.data(), copy.size())) return 0;
    head->lineKind = kHttpLinePlain;
    line = Text(context);
    lineEnd = static_cast<int32_t>(Find(line, line + Held(context), '\n') - line);
    for (const char* p = line + lineEnd; p > line; --p) {
      if (p[-1] == ' ') {
        lastBlank = p - 1;
        break;
      }
    }
  } else {
    head->lineKind = kHttpLineRequest;
  }

  if (lineEnd >= 3 && (line[0] == 'G' || line[0] == 'g') && strncasecmp(line + 1, "et", 2) == 0) {
    head->method = kHttpMethodGet;
  } else if (lineEnd >= 4 && (line[0] == 'P' || line[0] == 'p') &&
             strncasecmp(line + 1, "ost", 3) == 0) {
    head->method = kHttpMethodPost;
  } else {
    return 0;
  }
  const char* firstBlank = Find(line, line + lineEnd, ' ');
  if (firstBlank == nullptr || lastBlank == nullptr || lastBlank <= firstBlank) return 0;
  head->uriPos = static_cast<int32_t>(firstBlank + 1 - line);
  head->uriLength = static_cast<int32_t>(lastBlank - firstBlank - 1);

  // The header block ends with CR LF CR LF; the request line's own line end may begin it.
  int32_t from = lineEnd > 0 && line[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
  for (;;) {
    const char* text = Text(context);
    const int32_t held = Held(context);
    for (int32_t i = from; i + 3 < held; ++i) {
      if (text[i] == '\r' && text[i + 1] == '\n' && text[i + 2] == '\r' && text[i + 3] == '\n') {
        // However fast it came, a header block beyond the limit is never taken.
        if (i + 4 > kHttpHeadLimit) return 0;
        head->headerLength = i + 4;
        return 1;
      }
    }
    from = held > 3 ? held - 3 : from;
    if (held > kHttpHeadLimit || !ReceiveMore(context, &budget)) return 0;
  }
}

void ParseHttpHeaderFields(const char* request, int32_t headerLength, SLWHttpRequestHead* head) {
  if (request == nullptr || head == nullptr || headerLength <= 0) return;
  const char* end = request + headerLength;
  const char* cursor = Find(request, end, '\n');
  while (cursor != nullptr && cursor + 1 < end) {
    const char* lineStart = cursor + 1;
    const char* lineEnd = Find(lineStart, end, '\n');
    if (lineEnd == nullptr) lineEnd = end;
    cursor = lineEnd < end ? lineEnd : nullptr;
    const char* colon = Find(lineStart, lineEnd, ':');
    if (colon == nullptr) continue;
    const size_t nameLength = static_cast<size_t>(colon - lineStart);
    const char* value = colon + 1;
    while (value < lineEnd && *value == ' ') ++value;
    const char* valueEnd = Find(value, lineEnd, '\r');
    if (valueEnd == nullptr) valueEnd = lineEnd;
    const int32_t pos = static_cast<int32_t>(value - request);
    const int32_t length = static_cast<int32_t>(valueEnd - value);
    if ((nameLength == 12 || nameLength == 13) &&
        BeginsNoCase(lineStart, nameLength, "Content-type")) {
      head->contentTypePos = pos;
      head->contentTypeLength = length;
      const char* boundary = nullptr;
      int32_t boundaryLength = 0;
      head->contentType = ParseContentType(value, valueEnd, &boundary, &boundaryLength);
      if (boundary != nullptr) {
        head->boundaryPos = static_cast<int32_t>(boundary - request);
        head->boundaryLength = boundaryLength;
      }
    } else if (nameLength >= 14 && BeginsNoCase(lineStart, nameLength, "Content-length")) {
      int64_t number = 0;
      const char* p = value;
      bool negative = false;
      if (p < valueEnd && (*p == '-' || *p == '+')) negative = *p++ == '-';
      for (; p < valueEnd && std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        number = number * 10 + (*p - '0');
        if (number > INT32_MAX) number = static_cast<int64_t>(INT32_MAX) + 1;
      }
      if (number > INT32_MAX) number = INT32_MAX;
      head->contentLength = !negative && number > 0 ? static_cast<int32_t>(number) : 0;
    } else if (nameLength >= 4 && BeginsNoCase(lineStart, nameLength, "Host")) {
      head->hostPos = pos;
      head->hostLength = length;
    } else if (nameLength > 6 && BeginsNoCase(lineStart, nameLength, "Referer")) {
      head->refererPos = pos;
      head->refererLength = length;
    }
  }
}

ELWHttpContentType ParseContentType(const char* value, const char* valueEnd, const char** boundary,
                                    int32_t* boundaryLength) {
  if (value == nullptr || valueEnd == nullptr || value >= valueEnd)
    return ELWHttpContentType::kOther;
  const char* slash = Find(value, valueEnd, '/');
  if (slash == nullptr) return ELWHttpContentType::kOther;
  const size_t typeLength = static_cast<size_t>(slash - value);
  const char* subtype = slash + 1;
  const char* semicolon = Find(subtype, valueEnd, ';');
  const char* subtypeEnd = semicolon != nullptr ? semicolon : valueEnd;
  const size_t subtypeLength = static_cast<size_t>(subtypeEnd - subtype);
  auto typeIs = [&](const char* word) {
    return typeLength == std::strlen(word) && strncasecmp(value, word, typeLength) == 0;
  };
  if (typeIs("text")) {
    if (subtypeLength < 5 && BeginsNoCase(subtype, subtypeLength, "html")) {
      return ELWHttpContentType::kTextHtml;
    }
    if (subtypeLength >= 5 && BeginsNoCase(subtype, subtypeLength, "plain")) {
      return ELWHttpContentType::kTextPlain;
    }
    return ELWHttpContentType::kOther;
  }
  if (typeIs("multipart")) {
    if (subtypeLength != 9 || strncasecmp(subtype, "form-data", 9) != 0) {
      return ELWHttpContentType::kOther;
    }
    if (semicolon != nullptr) {
      const char* p = semicolon + 1;
      while (p < valueEnd && *p == ' ') ++p;
      if (valueEnd - p > 9 && strncasecmp(p, "boundary=", 9) == 0 && boundary != nullptr &&
          boundaryLength != nullptr) {
        *boundary = p + 9;
        *boundaryLength = static_cast<int32_t>(valueEnd - p - 9);
      }
    }
    return ELWHttpContentType::kMultipartFormData;
  }
  if (typeIs("application")) {
    if (subtypeLength == 12 && strncasecmp(subtype, "octet-stream", 12) == 0) {
      return ELWHttpContentType::kOctetStream;
    }
    if (subtypeLength >= 21 && BeginsNoCase(subtype, subtypeLength, "x-www-form-urlencoded")) {
      return ELWHttpContentType::kFormUrlEncoded;
    }
  }
  return ELWHttpContentType::kOther;
}

int BuildReturnUrl(const char* host, int32_t hostLength, const char* referer, int32_t refererLength,
                   const char* serverHost, const char* path, int32_t pathLength, char* out,
                   size_t size) {
  if (out == nullptr || size == 0) return 0;
  std::string text;
  if (path != nullptr && pathLength > 0) {
    if (host != nullptr && hostLength > 0) {
      text.append("http://").append(host, static_cast<size_t>(hostLength));
    } else if (serverHost != nullptr && serverHost[0] != '\0') {
      text.append("http://").append(serverHost);
    }
    text.append("/").append(path, static_cast<size_t>(pathLength));
  } else if (referer != nullptr && refererLength > 0) {
    text.assign(referer, static_cast<size_t>(refererLength));
  }
  if (text.size() >= size) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 1;
}

int ClearPage(SLWArray<uint8_t>* page) {
  if (page == nullptr) return 0;
  try {
    if (page->capacity < 1 && page->Reserve(1024, false) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  page->data[0] = 0;
  page->count = 1;
  return 1;
}

int AppendPageText(SLWArray<uint8_t>* page, const char* text, size_t length) {
  if (page == nullptr || (text == nullptr && length > 0)) return 0;
  if (page->count <= 0 && ClearPage(page) != 1) return 0;
  const uint64_t needed = static_cast<uint64_t>(page->count) + length;
  if (needed > 0x7FFFFFF0u) return 0;
  try {
    if (needed > page->capacity &&
        page->Reserve(static_cast<uint32_t>(needed + needed / 2 + 64), true) != 1) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::memcpy(page->data + page->count - 1, text, length);
  page->count = static_cast<int32_t>(needed);
  page->data[page->count - 1] = 0;
  return 1;
}

int AppendPageText(SLWArray<uint8_t>* page, const char* text) {
  return text != nullptr ? AppendPageText(page, text, std::strlen(text)) : 0;
}

int AppendPageFormat(SLWArray<uint8_t>* page, const char* format, ...) {
  if (format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    va_end(args);
    return 0;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  return AppendPageText(page, text.data(), static_cast<size_t>(length));
}

std::string EscapeHtml(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '<':
        escaped.append("&lt;");
        break;
      case '>':
        escaped.append("&gt;");
        break;
      case '&':
        escaped.append("&amp;");
        break;
      case '"':
        escaped.append("&quot;");
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

int AppendPageEscaped(SLWArray<uint8_t>* page, const char* text, size_t length) {
  const std::string escaped = EscapeHtml(std::string(text, length));
  return AppendPageText(page, escaped.data(), escaped.size());
}

int WriteHttpResponseHeader(SLWArray<uint8_t>* reply, ELWHttpStatus status,
                            const lwos::SYSTEMTIME& arrival, int32_t contentLength,
                            const char* contentType, const char* location, int32_t locationLength,
                            const lwos::SYSTEMTIME* expires, int32_t lineKind) {
  if (reply == nullptr) return 0;
  reply->count = 0;
  if (lineKind != kHttpLineRequest) {
    if (ClearPage(reply) != 1) return 0;
    return lineKind == kHttpLinePlain && status != ELWHttpStatus::kOk ? AppendPageText(reply, "-1")
                                                                      : 1;
  }
  int index = static_cast<int>(status);
  if (index < 0 || index > 8) index = 8;
  std::string text;
  text.reserve(1024);
  char line[64];
  std::snprintf(line, sizeof line, "HTTP/1.1 %i %s\r\n", kStatusLines[index].code,
                kStatusLines[index].text);
  text.append(line);
  AppendDate(&text, "Date", arrival);
  if (expires != nullptr) AppendDate(&text, "Expires", *expires);
  text.append("Server: Lumacore/1.0\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n");
  if ((index == 2 || index == 4) && location != nullptr && locationLength > 0) {
    // A location is never allowed to end the header line early.
    std::string value(location, static_cast<size_t>(locationLength));
    for (char& c : value) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    text.append("Location: ").append(value).append("\r\n");
  }
  if (contentLength < 0) {
    text.append("\r\n");
  } else {
    char fields[160];
    std::snprintf(fields, sizeof fields, "Content-Type: %s\r\nContent-Length: %i\r\n\r\n",
                  contentType != nullptr ? contentType : "text/HTML", contentLength);
    text.append(fields);
  }
  if (ClearPage(reply) != 1) return 0;
  return AppendPageText(reply, text.data(), text.size());
}

int WriteResultPage(SLWArray<uint8_t>* page, int32_t state, int32_t error, const char* title,
                    const char* returnAddress, int32_t addressLength) {
  if (page == nullptr) return 0;
  const bool withAddress = returnAddress != nullptr && addressLength > 0;
  const std::string address =
      withAddress ? std::string(returnAddress, static_cast<size_t>(addressLength)) : std::string();
  int ok = AppendPageFormat(
      page,
      "<HTML><HEAD><TITLE>%s</TITLE><META HTTP-EQUIV=\"CONTENT-TYPE\" CONTENT=\"text/html; "
      "charset=UTF-8\"><META HTTP-EQUIV=\"CONTENT-LANGUAGE\" CONTENT=\"en-US\">",
      title != nullptr && title[0] != '\0' ? title : "information");
  if (ok == 1 && withAddress) {
    ok = AppendPageFormat(page, "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"%i; URL=", 10);
    if (ok == 1) ok = AppendPageEscaped(page, address.data(), address.size());
    if (ok == 1) ok = AppendPageText(page, "\">");
  }
  if (ok == 1) ok = AppendPageText(page, "</HEAD><BODY>");
  if (ok == 1) {
    ok = AppendPageFormat(
        page,
        "The request was accomplished:<P><TABLE BORDER=\"0\" CELLSPACING=\"2\" "
        "CELLPADDING=\"0\"><tr><td WIDTH=\"20\"><td>request state:&nbsp;</td><td>\"<EM>%s</EM>\"</"
        "td></tr><tr><td WIDTH=\"20\"><td>description:&nbsp;</td><td>\"<EM>%s</EM>\"</td></tr></"
        "TABLE><P>",
        RequestStateText(state), ErrorText(error));
  }
  if (ok == 1 && withAddress) {
    ok = AppendPageText(page, "Please click <A HREF=\"");
    if (ok == 1) ok = AppendPageEscaped(page, address.data(), address.size());
    if (ok == 1) {
      ok =
          AppendPageFormat(page, "\"><B>Return</B></A>, if not continues until %i seconds.<P>", 10);
    }
  }
  if (ok == 1) ok = AppendPageText(page, "</BODY></HTML>");
  return ok;
}

int AppendPageHeadOpen(SLWArray<uint8_t>* page, const char* title) {
  return AppendPageFormat(
      page,
      "<HTML><HEAD><TITLE>%s</TITLE><META HTTP-EQUIV=\"EXPIRES\" CONTENT=\"0\"><META "
      "HTTP-EQUIV=\"PRAGMA\" CONTENT=\"NO-CACHE\"><META HTTP-EQUIV=\"CACHE-CONTROL\" "
      "CONTENT=\"NO-CACHE\"><META HTTP-EQUIV=\"CONTENT-TYPE\" CONTENT=\"text/html; "
      "charset=UTF-8\"><META HTTP-EQUIV=\"CONTENT-LANGUAGE\" CONTENT=\"en-US\">",
      title);
}

int AppendPageHead(SLWArray<uint8_t>* page, const char* title) {
  return AppendPageHeadOpen(page, title) == 1 ? AppendPageText(page, "</HEAD><BODY>") : 0;
}

int AppendNavigationBar(SLWArray<uint8_t>* page, ELWNavPage own) {
  struct Link {
    ELWNavPage page;
    const char* path;
    const char* name;
  };
  static constexpr Link kLinks[] = {
      {ELWNavPage::kMain, "/main.htm", "content channels"},
      {ELWNavPage::kExtOutControl, "/extoutcontrol.htm", "extended output control"},
      {ELWNavPage::kCalibInfo, "/calibinfo.htm", "calibration informations"},
      {ELWNavPage::kDevInfo, "/devinfo.htm", "device informations"},
      {ELWNavPage::kSysControl, "/syscontrol.htm", "system control"},
  };
  for (const Link& link : kLinks) {
    if (link.page == own) continue;
    if (AppendPageFormat(page, "&nbsp;|&nbsp;<A HREF=\"%s\">%s</A>", link.path, link.name) != 1) {
      return 0;
    }
  }
  return AppendPageText(page, "&nbsp;|<BR><HR>");
}

int AppendPageTail(SLWArray<uint8_t>* page) {
  return AppendPageText(page,
                        "</BODY><HEAD><META HTTP-EQUIV=\"PRAGMA\" CONTENT=\"NO-CACHE\"><META "
                        "HTTP-EQUIV=\"CACHE-CONTROL\" CONTENT=\"NO-CACHE\"></HEAD></HTML>");
}

}  // namespace lw

#pragma once
// The HTTP framing of the control server: reading and parsing one request's head from the
// connection context, the response header, the result page and the pieces of the page frame
// every page shares.
//
// Page and reply arrays are byte arrays whose count includes one terminating zero that is not
// sent; each piece appended overwrites the previous zero and ends with a new one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/network/transport/net_handler.h"
#include "core/runtime/base/array.h"

namespace lw {

enum class ELWHttpContentType : int32_t {
  kOther = 0,
  kTextPlain = 1,
  kTextHtml = 2,
  kFormUrlEncoded = 4,
  kOctetStream = 5,
  kMultipartFormData = 6,
};

// Status indices of the handlers (code and reason in the status line).
enum class ELWHttpStatus : int32_t {
  kNoResponse = 0,     // 204
  kOk = 1,             // 200
  kCreated = 2,        // 201
  kAccepted = 3,       // 202
  kMoved = 4,          // 301
  kBadRequest = 5,     // 400
  kNotFound = 6,       // 404
  kInternalError = 7,  // 500
  kNotFound2 = 8,      // 404; any index outside 0..8 is written as this one
};

// Line kinds of a request.
inline constexpr int32_t kHttpLineRequest = 1;  // a real HTTP request line
inline constexpr int32_t kHttpLinePlain = 2;    // a plain text line turned into a GET

inline constexpr int32_t kHttpMethodGet = 1;
inline constexpr int32_t kHttpMethodPost = 2;

// A request line must end within this many bytes.
inline constexpr int32_t kHttpLineLimit = 2048;
// A header block larger than the receive buffer is never completed.
inline constexpr int32_t kHttpHeadLimit = kConnScratchSize;

// The parsed head of one request. Positions are byte offsets into the request array; a length
// of 0 means absent.
struct SLWHttpRequestHead {
  int32_t method = 0;
  int32_t lineKind = 0;
  int32_t uriPos = 0, uriLength = 0;
  int32_t hostPos = 0, hostLength = 0;
  int32_t refererPos = 0, refererLength = 0;
  int32_t contentTypePos = 0, contentTypeLength = 0;
  int32_t boundaryPos = 0, boundaryLength = 0;
  ELWHttpContentType contentType = ELWHttpContentType::kOther;
  int32_t headerLength = 0;   // up to and including the empty line
  int32_t contentLength = 0;  // Content-Length when above 0 (saturated at INT32_MAX), else 0
};

// Reads the request line and the header block into the context's request array (receiving
// from its socket within the I/O time-out as needed): method, line kind, URI and header length.
// A plain text line is replaced by "GET /" + line + " HTTP/1.1" and an empty header. 1, or 0
// when the request is to be dropped without an answer.
int ReadHttpRequestHead(SLWHttpRequestHead* head, SLWNetConnContext* context);
// Fills Host, Referer, Content-Type (with boundary and kind) and Content-Length from the header
// lines after the request line.
void ParseHttpHeaderFields(const char* request, int32_t headerLength, SLWHttpRequestHead* head);
// The kind of a Content-Type value; the boundary parameter of multipart/form-data goes to
// *boundary and *boundaryLength (untouched when there is none).
ELWHttpContentType ParseContentType(const char* value, const char* valueEnd, const char** boundary,
                                    int32_t* boundaryLength);

// The return address: with a path "http://" + Host (else the server's host text, else no
// prefix) + "/" + path; without a path the Referer; else empty. 1, or 0 with the empty text when
// it does not fit.
int BuildReturnUrl(const char* host, int32_t hostLength, const char* referer, int32_t refererLength,
                   const char* serverHost, const char* path, int32_t pathLength, char* out,
                   size_t size);

// Appends a text to a page array (see above): 1, or 0 when the array cannot grow.
int AppendPageText(SLWArray<uint8_t>* page, const char* text, size_t length);
int AppendPageText(SLWArray<uint8_t>* page, const char* text);
// printf-style append; 0 when the text or the array cannot be had.
int AppendPageFormat(SLWArray<uint8_t>* page, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Empties a page array to its terminating zero alone: 1, or 0 without room.
int ClearPage(SLWArray<uint8_t>* page);
// The page's text length (without the terminating zero).
inline int32_t PageLength(const SLWArray<uint8_t>& page) {
  return page.count > 0 ? page.count - 1 : 0;
}

// The response header in the reply array (see the algorithm in the .cpp). contentLength below
// 0 ends the header without Content-Type and Content-Length; contentType null: "text/HTML".
// 1, or 0 when the reply array cannot grow.
int WriteHttpResponseHeader(SLWArray<uint8_t>* reply, ELWHttpStatus status,
                            const lwos::SYSTEMTIME& arrival, int32_t contentLength,
                            const char* contentType, const char* location, int32_t locationLength,
                            const lwos::SYSTEMTIME* expires, int32_t lineKind);
// The result page of an action: the state text of the status word, the error text, a return
// link (and a 10-second refresh) when an address is given. 1, or 0 when the page cannot grow.
int WriteResultPage(SLWArray<uint8_t>* page, int32_t state, int32_t error, const char* title,
                    const char* returnAddress, int32_t addressLength);

// --- the page frame shared by the option, command and information pages ---
// Which page writes the navigation bar (its own link is left out).
enum class ELWNavPage { kMain, kExtOutControl, kCalibInfo, kDevInfo, kSysControl, kNone };
// The head with the given title, up to and including "<BODY>".
int AppendPageHead(SLWArray<uint8_t>* page, const char* title);
// The head up to the end of the META lines, without "</HEAD><BODY>" (for pages adding lines).
int AppendPageHeadOpen(SLWArray<uint8_t>* page, const char* title);
// The navigation bar, closed by "&nbsp;|<BR><HR>".
int AppendNavigationBar(SLWArray<uint8_t>* page, ELWNavPage own);
int AppendPageTail(SLWArray<uint8_t>* page);
// The text with '<', '>', '&' and '"' escaped, for words of a request shown inside a page.
std::string EscapeHtml(const std::string& text);
// Escapes '<', '>', '&' and '"' of a text shown inside a page.
int AppendPageEscaped(SLWArray<uint8_t>* page, const char* text, size_t length);

}  // namespace lw

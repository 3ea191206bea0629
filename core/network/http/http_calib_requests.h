#pragma once
// The calibration file actions of the HTTP control server (POST "calib": load, upload, delete
// and save calibration set files of the data exchange folder, clear the core's settings) and
// the multipart/form-data reader of the uploads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/network/http/http_server.h"

namespace lw {

// One part of a multipart/form-data body; the texts point into the body.
struct SLWMultipartPart {
  int32_t dispositionKind = 0;  // 3 when the Content-Disposition holds "form-data"
  const char* contentTypeText = nullptr;
  int32_t contentTypeLength = 0;
  ELWHttpContentType contentType = ELWHttpContentType::kOther;
  const char* fieldName = nullptr;
  int32_t fieldNameLength = 0;
  const char* fileName = nullptr;
  int32_t fileNameLength = 0;
  const char* data = nullptr;
  int32_t dataLength = 0;
};

// Splits a body at its boundary lines ("--" + boundary, any case); a part not closed by a
// boundary line is dropped. 1, or 0 for missing arguments.
int SplitMultipartBody(const char* body, size_t length, std::vector<SLWMultipartPart>* parts,
                       const char* boundary, size_t boundaryLength);
// Reads one part's header lines (Content-Disposition, Content-Type) up to the empty line; the
// data is the rest. 1, or 0 for an empty part.
int ParseMultipartHeaders(size_t length, const char* text, SLWMultipartPart* part);

// Error numbers of the calibration file actions.
inline constexpr int kCalibErrWrongType = 15;
inline constexpr int kCalibErrWrite = 37;
inline constexpr int kCalibErrNotDeleted = 47;
inline constexpr int kCalibErrNotWritten = 74;
inline constexpr int kCalibErrNoName = 77;

// POST calib without the calibrate key: 1 with err 0, else -2 with the error.
int HandleCalibFileRequest(const SLWHttpPageCall& call, const char* body, int32_t contentLength,
                           ELWHttpContentType contentType, const char* boundary,
                           int32_t boundaryLength, int* err);

// POST set: starts, stops or restarts the presenter of a presentation channel (an open
// interaction of type 0), marking the requested state pending. 1 with err 0 (sent) or 1
// (nothing to do); -2 with err 5 (empty body), 13 (not form-encoded, not a channel, or a device
// selection, which this server does not change), 21 (no such interaction or agent), 12.
int HandleSetRequest(const SLWHttpPageCall& call, int32_t interaction, const char* body,
                     int32_t length, ELWHttpContentType contentType, int* err);

}  // namespace lw

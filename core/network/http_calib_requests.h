#pragma once
// The calibration file actions of the HTTP control server (POST "calib": load, upload, delete
// and save calibration set files of the data exchange folder, clear the core's settings) and
// the multipart/form-data reader of the uploads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/network/http_server.h"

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

}  // namespace lw

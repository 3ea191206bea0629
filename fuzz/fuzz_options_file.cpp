// The options file as the core's start reads it: any bytes as Lumacore.ini. Loading never
// fails because of the file and never reads or writes outside a field; every value ends inside
// its range or at its default.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/api/crash_handling.h"
#include "core/api/frontend_object.h"
#include "core/api/options_file.h"
#include "core/runtime/option_records.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/message_box.h"
#include "platform/os/utf_text.h"

namespace {

int32_t Silent(lwos::HWND, const std::string&, const std::string&, uint32_t) {
  return 1;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lw::SLWFrontendObject* const frontend = [] {
    lwos::SetMessageBoxHandler(Silent);
    return new lw::SLWFrontendObject();
  }();
  const std::u16string path = lwos::Utf8ToUtf16(lw::fuzz::InputFilePath(data, size));
  const int result = lw::LoadCoreOptions(path.c_str(), frontend);
  Check(result == 1 || result == -1);
  const lw::SLWErrorHandlingOptions& e = lw::GlobalErrorHandlingOptions;
  Check(e.AutoRestartDelay >= 0 && e.AutoRestartDelay <= 60000);
  const lw::SLWModel3DOptions& m = lw::GlobalModel3DOptions;
  Check(m.Min >= 1.0f && m.Min <= 100.0f && m.Max <= 100.0f);
  Check(lw::GlobalCalibSetHandlingOptions.fReducedCalibSet >= 0 &&
        lw::GlobalCalibSetHandlingOptions.fReducedCalibSet <= 3);
  Check(std::memchr(lw::GlobalPoseFileParam.rootName, 0, sizeof lw::GlobalPoseFileParam.rootName));
  Check(std::memchr(lw::GlobalPoseFileParam.fileExtension, 0,
                    sizeof lw::GlobalPoseFileParam.fileExtension));
  lw::SLWGeometricCorrectionParam lod;
  Check(frontend->GetGeometricCorrectionParam(&lod, nullptr, 0xFFFFFFFFu) == 1);
  Check(lod.minBubbleDimSz >= 1.0f && lod.tExtLoD0Extrapolation >= 0 &&
        lod.tExtLoD0Extrapolation <= 5 && lod.AreaSizeFactor >= 0.5f);
  return 0;
}

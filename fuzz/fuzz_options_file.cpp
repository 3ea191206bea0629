// The options file as the core's start reads it: any bytes as Lumacore.ini. Loading never
// fails because of the file and never reads or writes outside a field; every value ends inside
// its range or at its default.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/api/startup/crash_handling.h"
#include "core/api/startup/frontend_object.h"
#include "core/api/startup/options_file.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/message_box.h"
#include "platform/os/utf_text.h"

namespace {

// Answers a message box with 1 at once, so an input that makes the load raise one cannot hold up
// the run waiting for a person.
int32_t Silent(lwos::HWND, const std::string&, const std::string&, uint32_t) {
  return 1;
}

// Aborts by itself instead of using assert, so the checks still count in a build with NDEBUG.
void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and reused for all later ones. The handler is set before the front
  // end object is created, so it is already in place while the constructor runs.
  static lw::SLWFrontendObject* const frontend = [] {
    lwos::SetMessageBoxHandler(Silent);
    return new lw::SLWFrontendObject();
  }();
  const std::u16string path = lwos::Utf8ToUtf16(lw::fuzz::InputFilePath(data, size));
  const int result = lw::LoadCoreOptions(path.c_str(), frontend);
  // Both results go on to the checks below, so the ranges must hold after -1 just as after 1.
  Check(result == 1 || result == -1);
  const lw::SLWErrorHandlingOptions& e = lw::GlobalErrorHandlingOptions;
  Check(e.AutoRestartDelay >= 0 && e.AutoRestartDelay <= 60000);
  const lw::SLWModel3DOptions& m = lw::GlobalModel3DOptions;
  // A NaN fails here too, because comparing it with either bound gives false.
  Check(m.Min >= 1.0f && m.Min <= 100.0f && m.Max <= 100.0f);
  Check(lw::GlobalCalibSetHandlingOptions.fReducedCalibSet >= 0 &&
        lw::GlobalCalibSetHandlingOptions.fReducedCalibSet <= 3);
  // memchr returns null when the array holds no zero byte, so a name that fills its field without
  // a terminator aborts.
  Check(std::memchr(lw::GlobalPoseFileParam.rootName, 0, sizeof lw::GlobalPoseFileParam.rootName));
  Check(std::memchr(lw::GlobalPoseFileParam.fileExtension, 0,
                    sizeof lw::GlobalPoseFileParam.fileExtension));
  lw::SLWGeometricCorrectionParam lod;
  Check(frontend->GetGeometricCorrectionParam(&lod, nullptr, 0xFFFFFFFFu) == 1);
  Check(lod.minBubbleDimSz >= 1.0f && lod.tExtLoD0Extrapolation >= 0 &&
        lod.tExtLoD0Extrapolation <= 5 && lod.AreaSizeFactor >= 0.5f);
  const lw::SLWRuntimeOptionValues& r = lw::GlobalRuntimeOptions;
  const lw::SLWContentCacheParam& cache = r.contentCache;
  // Two limits move with qFramesMin: at 2 only one candidate passes and the delay may reach 2.0,
  // while from 13 upwards the fixed limit of 12 candidates decides.
  Check(cache.qFramesMin >= 2 && cache.qFramesMin <= 64 && cache.qContentCandidates >= 1 &&
        cache.qContentCandidates <= 12 && cache.qContentCandidates < cache.qFramesMin &&
        cache.fDelayTimeGet >= 0.0 && cache.fDelayTimeGet <= cache.qFramesMin);
  Check(r.MaxMultiPrjVCWidth >= 640 && r.fReducedCalibSetLoad >= 0 && r.fReducedCalibSetLoad <= 3);
  // A server or the serial display stays on only with settings it can use.
  Check(!r.bUseRemoteControl || lw::GlobalRemoteControlParam.IsValid() == 1);
  // A service that is switched off passes whatever its settings hold.
  Check(!r.bUseRcHttp || lw::GlobalRcHttpParam.IsValid() == 1);
  Check(!r.bUseNci || lw::GlobalNciParam.IsValid() == 1);
  Check(!r.bUseSerialInfoLcd || lw::GlobalSerialInfoLcdParam.IsValid() == 1);
  Check(std::memchr(lw::GlobalNciParam.hostName, 0, sizeof lw::GlobalNciParam.hostName));
  Check(
      std::memchr(lw::GlobalSerialInfoLcdParam.port, 0, sizeof lw::GlobalSerialInfoLcdParam.port));
  Check(std::memchr(lw::GlobalVlcExtraArgs, 0, sizeof lw::GlobalVlcExtraArgs));
  lw::SLWFrameClockParam clock;
  Check(frontend->GetFrameClockParam(&clock, nullptr, 0xFFFFFFFFu) == 1);
  // The lower bound keeps fps above zero, so 1 / fps stays finite, from 0.001 to 1000.
  Check(clock.fps >= 0.001 && clock.fps <= 1000.0);
  return 0;
}

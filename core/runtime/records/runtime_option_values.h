#pragma once
// The single process-wide values of the runtime options (section RuntimeOptions of the options
// file) that are no whole record of their own: export and calibration settings, the presenter's
// transport and content cache, the warp grid display, the images sent to front ends, the
// desktop grabber, stereo matching and the use flags of the servers and the serial display.
// Only the options loader writes them, before any agent thread exists; agents read them.
#include <cstdint>

#include "core/runtime/frame/frame_sync.h"
#include "core/runtime/records/option_records.h"

namespace lw {

// RuntimeOptions/Calibrations/MultiClient/ClientOptions: what a client core takes over from its
// master instead of its own settings.
struct SLWClientOverrideOptions {
  int32_t bOverrideMultiPrjRenderFeature = 0;
  int32_t bOverrideMultiPrjColorAdjust = 0;
  int32_t bOverrideMultiPrjEdgeBlendAdjust = 0;
  int32_t bOverrideMultiPrjPrimaryBrightness = 0;
  int32_t bOverrideMultiPrjVC = 0;
  int32_t bAutoSaveOnChange = 0;
};

// RuntimeOptions/DirectWarp/Common.
struct SLWDirectWarpOptions {
  float lineSize = 3.0f;
  int32_t bShowGridLines = 1;
};

struct SLWRuntimeOptionValues {
  // Global/Export (kept when absent).
  int32_t ConsolidationQ = 0;
  int32_t bDoExtFileDefOnIPC = 0;
  // Calibrations/Test.
  int32_t convertToManualCalibGridRowQ = 20;
  int32_t convertToManualCalibGridColQ = 20;
  // Calibrations/Common.
  int32_t bSaveDisplaySceneImage = 0;
  // Calibrations/Load: the parts the reader of compound calibration data leaves out.
  int32_t fReducedCalibSetLoad = 0;
  // Calibrations/MultiPrj.
  int32_t bUseMeasuredBright = 1;
  int32_t MaxMultiPrjVCWidth = 2048;
  SLWClientOverrideOptions clientOverrides{};  // kept when absent
  SLWPresenterTransportOptions presenterTransport{};
  SLWContentCacheParam contentCache{};
  SLWDirectWarpOptions directWarp{};
  SLWDataDistributionOptions dataDistribution{};
  // InputDevices/DesktopGrab.
  uint32_t tmFrameDelay = 20;
  // Stereo.
  FrameSyncOptions stereo{};
  // OutputDevices/SerialInfoLCD: the display is opened by LWInit when set.
  int32_t bUseSerialInfoLcd = 0;
  // The servers' use flags (kept when absent) and the HTTP interface's presentation requests.
  int32_t bUseRemoteControl = 0;
  int32_t bUseNbi = 0;
  int32_t bUseRcHttp = 0;
  int32_t bUseNci = 0;
  int32_t bAllowCtrlReq_Present = 1;
};

// Holds the library-load values from the start (constant initialisation).
extern SLWRuntimeOptionValues GlobalRuntimeOptions;

}  // namespace lw

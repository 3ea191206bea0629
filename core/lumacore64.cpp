// lumacore64 is the whole static core (linked in as a whole archive) around this file; only the
// functions marked LW_API leave the library.
//
// Loading the library registers the classes of the higher folders that the lower ones make by
// name or type number, so that the first LWInit finds them.
#include "core/export/task/export_scheduler.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/input/desktop_grab_agent.h"
#include "core/input/dsh_camera_agent.h"
#include "core/input/file_loader_agent.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/correction/lw_net_correction_agent.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/img_display_agent.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/presentation/net_presenter.h"
#include "core/presentation/presenter.h"
#include "core/scripting/script_host.h"
#include "core/sessions/single/single_calib_session.h"
#include "core/steps/helper/calib_helper_step.h"
#include "platform/capture/v4l2_device.h"
#include "platform/os/diagnostics.h"
#include "platform/rig/rig_activation.h"

namespace {

// LW_RIG chooses the virtual rig over the machine's displays and cameras; without it the
// cameras are the machine's V4L2 devices.
bool ChooseRig() {
  std::string error;
  if (lwos::rig::ActivateRigFromEnvironment(&error)) return true;
  lwos::ReportDiagnosticNote("LW_RIG: " + error);
  lwos::capture::RegisterCaptureBackend(std::make_shared<lwos::capture::V4l2Backend>());
  return false;
}

[[maybe_unused]] const int outputClassesRegistered = lw::RegisterOutputDataSetClasses();
[[maybe_unused]] const int contentCacheStoreRegistered = lw::RegisterContentCacheStore();
[[maybe_unused]] const bool rigChosen = ChooseRig();
// The rig's display and camera back-ends live in this library's code: they go before it does.
struct RigRelease {
  ~RigRelease() { lwos::rig::DeactivateRig(); }
} rigRelease;
[[maybe_unused]] const int dxDisplayAgentRegistered =
    LWRunTimeEnvironement::RegisterDxDisplayAgent(nullptr);
[[maybe_unused]] const int imgDisplayAgentRegistered =
    LWRunTimeEnvironement::RegisterImgDisplayAgent(nullptr);
[[maybe_unused]] const int correctionAgentRegistered =
    LWRunTimeEnvironement::RegisterCorrectionAgent(nullptr);
[[maybe_unused]] const int netCorrectionAgentRegistered =
    LWRunTimeEnvironement::RegisterNetCorrectionAgent(nullptr);
[[maybe_unused]] const int fileLoaderAgentRegistered =
    LWRunTimeEnvironement::RegisterFileLoaderAgent(nullptr);
[[maybe_unused]] const int cameraAgentRegistered =
    LWRunTimeEnvironement::RegisterDSHCameraAgent(nullptr);
[[maybe_unused]] const int desktopGrabAgentRegistered =
    LWRunTimeEnvironement::RegisterDesktopGrabAgent(nullptr);
[[maybe_unused]] const int stepClassesRegistered = LWRunTimeEnvironement::RegisterStepClasses();
[[maybe_unused]] const int sessionClassesRegistered =
    LWRunTimeEnvironement::RegisterSessionClasses();
[[maybe_unused]] const int exportClassesRegistered = LWRunTimeEnvironement::RegisterExportClasses();
[[maybe_unused]] const int presenterClassRegistered =
    LWRunTimeEnvironement::RegisterPresenterClass();
[[maybe_unused]] const int netPresenterClassRegistered =
    LWRunTimeEnvironement::RegisterNetPresenterClass();
[[maybe_unused]] const int scriptingClassesRegistered =
    LWRunTimeEnvironement::RegisterScriptingClasses();

}  // namespace

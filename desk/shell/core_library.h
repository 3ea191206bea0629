#pragma once
// The core library as lumadesk uses it: lumacore64 loaded with dlopen from the program's own
// folder at start-up and kept loaded for the life of the process, and the exports the desktop
// program calls, looked up once. Every core call of the desktop program goes through Core().
#include <cstdint>
#include <string>

#include "core/api/displays/display_warp_exports.h"
#include "core/api/exports/calibration_info.h"
#include "core/api/exports/camera_intrinsics.h"
#include "core/api/exports/ctrl_data_exports.h"
#include "core/api/exports/default_param_exports.h"
#include "core/api/exports/dx_param_exports.h"
#include "core/api/exports/identity_exports.h"
#include "core/api/exports/image_exports.h"
#include "core/api/exports/input_images.h"
#include "core/api/exports/network_exports.h"
#include "core/api/exports/process_interface_exports.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/api/startup/core_folders.h"
#include "core/api/startup/frontend_exports.h"

namespace lumadesk {

// The core's file name beside the program.
inline constexpr const char* kCoreLibraryName = "liblumacore64.so";
// The time-out the desktop program passes to every core call that takes one.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Every export the desktop program calls, by its name without the "LW".
#define LW_DESK_CORE_EXPORTS(X)                 \
  X(Init)                                       \
  X(Terminate)                                  \
  X(CreateInitBuffer)                           \
  X(CreateWorkBuffer)                           \
  X(DestroyWorkBuffer)                          \
  X(CopyData)                                   \
  X(Destroy)                                    \
  X(FreeMem)                                    \
  X(GetInteractData)                            \
  X(SetInteractData)                            \
  X(GetInteractionHostAddr)                     \
  X(SetInteractNotify)                          \
  X(BehaviourRequest)                           \
  X(CheckOrCreateDirectory)                     \
  X(SetDefaultNTHDataExchangePath)              \
  X(ExistFile)                                  \
  X(SetRegistryPathExtension)                   \
  X(GetCorePlatformTagStringW)                  \
  X(GetNetworkInterfaceVersionStringW)          \
  X(GetLWSFileVersionStringW)                   \
  X(IsExternVLCAPIAvailable)                    \
  X(IsExternMediaInfoAPIAvailable)              \
  X(IsExternMeshImportAPIAvailable)             \
  X(DWGetParameters)                            \
  X(GetBrandingOptionSupportTyp)                \
  X(GetDefaultNTHDataExchangePathW)             \
  X(DeleteTempFiles)                            \
  X(IsDWAvailable)                              \
  X(IsNCIAvailable)                             \
  X(ExistDirectory)                             \
  X(SetUserDefinedTestPatternFileName)          \
  X(SetDefaultDx9Param_VSync)                   \
  X(SetDefaultDx9Param_BgColor)                 \
  X(SetDefaultExtendedCalibrationFlag)          \
  X(SetDefaultCameraSpaceConversionTyp)         \
  X(SetDefaultGeometricScanSize)                \
  X(SetDefaultContenAspectRatio)                \
  X(SetDefaultCameraImagePerSampleQ)            \
  X(GetHostAddress_NCI)                         \
  X(GetCalibrationInfo)                         \
  X(GetInteractNotify)                          \
  X(CreateProcessInterface)                     \
  X(SetDefaultDx9Param_ContinuousRendering)     \
  X(SetDefaultXmlFileSaveParam_Compressed)      \
  X(SetDefaultXmlFileSaveParam_CompressLevel)   \
  X(SetExtDSHInputDevInitParam_LatencyFactor)   \
  X(SetDefaultManualMPPresetParam_CameraRatio)  \
  X(SetDefaultManualMPPresetParam_ContentRatio) \
  X(SetDefaultManualMPPresetParam_MarginPx)     \
  X(GetIPCUsingTyp)                             \
  X(GetCurrentInputStreamImage)                 \
  X(GetCurrentInputStreamImageD3D9)             \
  X(ScaleCentered)                              \
  X(CalculateCameraIntrinsics)                  \
  X(SortAsCalibSetInfo)                         \
  X(SortAsCalibSetChangeInfo)                   \
  X(GetKnownNetworkIPList)                      \
  X(GetHostAddress_HTTP)                        \
  X(GetHostAddress_UDP)                         \
  X(GetPortNumber_HTTP)                         \
  X(GetPortNumber_UDP)                          \
  X(GetPortNumber_NCI)                          \
  X(GetPortNumber_NII)                          \
  X(GetReceiveBufferSize_NCI)

struct CoreFunctions {
#define LW_DESK_CORE_POINTER(name) decltype(&::LW##name) name = nullptr;
  LW_DESK_CORE_EXPORTS(LW_DESK_CORE_POINTER)
#undef LW_DESK_CORE_POINTER
};

// Loads the core at path (once per process; a second call with the library loaded succeeds at
// once). False with *error set (the loader's text, or the first export that is missing) when
// the library cannot be loaded or lacks an export; the process then has no core.
bool LoadCoreLibrary(const std::string& path, std::string* error);

// Whether a core is loaded.
bool IsCoreLoaded();

// The loaded core's exports; every pointer is null before LoadCoreLibrary succeeded.
const CoreFunctions& Core();

}  // namespace lumadesk

#include "core/agents/interface_agent_params.h"

#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {

// --- display output -----------------------------------------------------------------------------

int CLWIAP_DxDisplay::Reset(bool full) {
  view.Reset();
  iDeviceMode = kOwnWindowMode;
  pExternalDevice = nullptr;
  iOutputOption = 0;
  bQuietAbsResource = 0;
  bReuseExisting = 1;
  dxParam.Reset();
  return ResetBase(full);
}

int CLWIAP_DxDisplay::CheckDeviceSetup() {
  if (UsesExternalDevice() && iDeviceMode != 0) return RefuseParam(*this, lw::kErrNotSupported);
  return 1;
}

int CLWIAP_ImgDisplay::Reset(bool full) {
  view.Reset();
  bReuseExisting = 1;
  return ResetBase(full);
}

// --- camera -------------------------------------------------------------------------------------

CLWIAP_DSHCamera::CLWIAP_DSHCamera() : contentCache(CurrentContentCacheOptions()) {
  paramType = kType;
  vDevices.Init();
}

CLWIAP_DSHCamera::~CLWIAP_DSHCamera() = default;

int CLWIAP_DSHCamera::Reset(bool full) {
  vDevices.count = 0;
  idViewAgent = -1;
  idImageCtrlSet = -1;
  bReuseExisting = 1;
  iCaptureOption = 0;
  bUseContentCache = 0;
  contentCache = CurrentContentCacheOptions();
  return ResetBase(full);
}

int CLWIAP_DSHCamera::CheckReuse() {
  if (WantsReuse() && vDevices.IsEmpty()) return RefuseParam(*this, lw::kErrBadArgument);
  return 1;
}

// --- GUI relay ----------------------------------------------------------------------------------

CLWIAP_GUITransceiver::CLWIAP_GUITransceiver() {
  paramType = kType;
  vEntries.Init();
}

CLWIAP_GUITransceiver::~CLWIAP_GUITransceiver() = default;

int CLWIAP_GUITransceiver::Reset(bool full) {
  hwndFrontend = nullptr;
  tInteraction = kNoInteraction;
  vEntries.count = 0;
  return ResetBase(full);
}

int CLWIAP_GUITransceiver::CheckFields() {
  if (hwndFrontend != nullptr && !lwos::IsWindow(hwndFrontend)) {
    return RefuseParam(*this, lw::kErrBadArgument);
  }
  return 1;
}

// --- desktop grabber and file loader ------------------------------------------------------------

CLWIAP_ImgDesktopGrab::CLWIAP_ImgDesktopGrab() : contentCache(CurrentContentCacheOptions()) {
  paramType = kType;
}

int CLWIAP_ImgDesktopGrab::Reset(bool full) {
  view.Reset();
  iGrabSource = -1;
  bReuseExisting = 1;
  bUseContentCache = 0;
  contentCache = CurrentContentCacheOptions();
  return ResetBase(full);
}

CLWIAP_FileLoader::CLWIAP_FileLoader() : contentCache(CurrentContentCacheOptions()) {
  paramType = kType;
}

int CLWIAP_FileLoader::Reset(bool full) {
  idContentSet = -1;
  idNotifySet = -1;
  bUseContentCache = 0;
  contentCache = CurrentContentCacheOptions();
  return ResetBase(full);
}

int CLWIAP_FileLoader::CheckFields() {
  return idContentSet >= 0 ? 1 : RefuseParam(*this, lw::kErrBadArgument);
}

}  // namespace LWRunTimeEnvironement

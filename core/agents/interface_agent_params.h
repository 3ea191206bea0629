#pragma once
// Create parameters of the interface agents (display output, image display, camera, desktop
// grabber, file loader, OS information, GUI relay). The factory reads the reuse flag, the view
// flags and the display index before it creates anything (WantsReuse, ResourceNumber); the new
// agent reads the rest while it is created and changes nothing in the object but its error word.
//
// Reset(false) puts the own fields back to their defaults (the content-cache block again from the
// process-wide options, the arrays only emptied); Reset(true) also resets the base part.
#include <cstdint>

#include "core/agents/create_params.h"
#include "core/agents/dx_display_param.h"
#include "core/agents/gui_data_entry.h"
#include "core/runtime/records/capture_records.h"
#include "core/runtime/records/option_records.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

// The first nine words of a display view record: the agent copies them into its own view.
struct SLWInitialView {
  uint32_t fFlags = 0;
  int32_t tMode = 0;
  int32_t iDisplay = -1;  // display index, -1 none
  int32_t iWords[6] = {};

  void Reset() { *this = SLWInitialView{}; }
};
static_assert(sizeof(SLWInitialView) == 36);

// View flags.
inline constexpr uint32_t kViewReuseDisplayAgent = 0x1;  // reuse an agent holding the display
inline constexpr uint32_t kViewExternalDevice = 0x4;     // render with the creator's device

// The content-cache options copied into a new camera, grabber or file-loader parameter
// (core/runtime/records/option_records.h).
using lw::CurrentContentCacheOptions;
using lw::SetContentCacheOptionsSource;

class CLWIAP_DxDisplay : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 19;
  static constexpr int32_t kOwnWindowMode = 2;
  SLWInitialView view;
  // With the external-device view flag and a device: the mode the device is used in, which must
  // be 0. Otherwise the agent uses mode 2 with its own window and device.
  int32_t iDeviceMode = kOwnWindowMode;
  void* pExternalDevice = nullptr;  // a rendering device of the host
  int32_t iOutputOption = 0;
  int32_t bQuietAbsResource = 0;  // non-zero: plain access link to MANAGE_ABSRESOURCE
  int32_t bReuseExisting = 1;
  lw::SLWDxDisplayParam dxParam;

  CLWIAP_DxDisplay() { paramType = kType; }
  int Reset(bool full) override;
  // Reuse is asked with bReuseExisting together with the view's reuse flag.
  bool WantsReuse() const {
    return bReuseExisting != 0 && (view.fFlags & kViewReuseDisplayAgent) != 0;
  }
  int32_t ResourceNumber() const { return view.iDisplay; }
  // True when the output renders with the creator's device instead of opening its own window.
  bool UsesExternalDevice() const {
    return (view.fFlags & kViewExternalDevice) != 0 && pExternalDevice != nullptr;
  }
  // The device set-up check: with an external device the mode must be 0, else -1 with error 79.
  // 1 otherwise.
  int CheckDeviceSetup();
};

class CLWIAP_ImgDisplay : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 20;
  SLWInitialView view;
  int32_t bReuseExisting = 1;

  CLWIAP_ImgDisplay() { paramType = kType; }
  int Reset(bool full) override;
  bool WantsReuse() const {
    return bReuseExisting != 0 && (view.fFlags & kViewReuseDisplayAgent) != 0;
  }
  int32_t ResourceNumber() const { return view.iDisplay; }
};

class CLWIAP_DSHCamera : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 21;
  lw::SLWCaptureDeviceArray vDevices;  // the capture devices to open, room for 5
  int32_t idViewAgent = -1;            // the image-display agent showing the picture
  int32_t idImageCtrlSet = -1;         // the session's "%s_IMGCTRL" data set
  int32_t bReuseExisting = 1;
  int32_t iCaptureOption = 0;  // passed to the camera service when capture starts
  int32_t bUseContentCache = 0;
  lw::SLWContentCacheParam contentCache;

  CLWIAP_DSHCamera();
  ~CLWIAP_DSHCamera() override;
  int Reset(bool full) override;
  bool WantsReuse() const { return bReuseExisting != 0; }
  // Reuse is decided on the first device: -1 with error 5 when reuse is asked and no device is
  // listed, else 1.
  int CheckReuse();
};

class CLWIAP_OSInfo : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 22;
  CLWIAP_OSInfo() { paramType = kType; }
};

class CLWIAP_GUITransceiver : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 23;
  lwos::HWND hwndFrontend = nullptr;  // receives the relay's interaction messages; 0 or a window
  int32_t tInteraction = kNoInteraction;
  GuiDataEntryArray vEntries;  // room for 5

  CLWIAP_GUITransceiver();
  ~CLWIAP_GUITransceiver() override;
  int Reset(bool full) override;
  // -1 with error 5 when hwndFrontend is neither 0 nor a window, else 1.
  int CheckFields();
};

class CLWIAP_ImgDesktopGrab : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 24;
  SLWInitialView view;  // the area to grab
  int32_t iGrabSource = -1;
  int32_t bReuseExisting = 1;
  int32_t bUseContentCache = 0;
  lw::SLWContentCacheParam contentCache;

  CLWIAP_ImgDesktopGrab();
  int Reset(bool full) override;
  bool WantsReuse() const { return bReuseExisting != 0; }
  int32_t ResourceNumber() const { return view.iDisplay; }
};

class CLWIAP_FileLoader : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 25;
  int32_t idContentSet = -1;  // required
  int32_t idNotifySet = -1;   // optional
  int32_t bUseContentCache = 0;
  lw::SLWContentCacheParam contentCache;

  CLWIAP_FileLoader();
  int Reset(bool full) override;
  // -1 with error 5 for a negative content id, else 1.
  int CheckFields();
};

}  // namespace LWRunTimeEnvironement

// The camera's stored properties re-applied on the first run after building, the option
// overrides (automatic properties to manual, forced video-control bits), and the property
// pages, which no device offers on this platform.
#include "core/input/dsh_camera.h"

#include "platform/capture/dsh_properties.h"

namespace LWRunTimeEnvironement {
namespace {

namespace cap = lwos::capture;

// These index the three-entry pending array that ApplyStoredProps and ApplyPropOverrides take. A
// nonzero entry marks a group still to be applied. The methods zero an entry once its group is
// settled and leave it set otherwise, so the same array can be passed again for what remains.
constexpr int kProcAmp = 0;
constexpr int kCamCtrl = 1;
constexpr int kVideoCtrl = 2;

bool AnyPending(const int32_t pending[3]) {
  return pending[kProcAmp] != 0 || pending[kCamCtrl] != 0 || pending[kVideoCtrl] != 0;
}

// Reads one property back into its entry after a successful set.
void ReadBack(cap::CaptureDevice& device, cap::PropGroup group, lw::SLWCameraPropEntry* entry) {
  int32_t flags = 0;
  // The value is read straight into the entry, while the flags go through a local because they are
  // normalised before SwitchToManual compares them.
  if (cap::GetProp(device, group, entry->property, &entry->value, &flags) == lwos::S_OK) {
    entry->currentFlags = lw::NormalisedPropFlags(flags);
  }
}

// Sets each used stored entry (its default when the driver refuses the value); true when at
// least one was set.
bool ApplyStoredGroup(cap::CaptureDevice& device, cap::PropGroup group,
                      const lw::SLWDSHParamEntry* stored, lw::SLWCameraPropEntry* current,
                      int count) {
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (stored[i].available == 0) continue;
    // The slot in the stored block need not match the property number: iParam names the property
    // and is also the index into current, so it must stay below count.
    const int32_t number = stored[i].iParam;
    if (number < 0 || number >= count) continue;  // a damaged block names no property
    lwos::HRESULT result = cap::SetProp(device, group, number, stored[i].actV, stored[i].fSet);
    // Only an invalid-argument answer earns a second try. With a range of 0 to 255, a stored 300
    // is refused and the stored default, say 120, is set with the same flags. Other errors skip
    // this entry and the loop goes on.
    if (result == cap::kPropInvalidArg) {
      result = cap::SetProp(device, group, number, stored[i].defV, stored[i].fSet);
    }
    if (result != lwos::S_OK) continue;
    ReadBack(device, group, &current[number]);
    any = true;
  }
  // One accepted entry settles the whole group, so entries refused beside it are not tried again.
  // False leaves the caller's pending entry set.
  return any;
}

// Switches automatic properties to manual at their value (their default when refused); true
// when one was switched or none failed.
bool SwitchToManual(cap::CaptureDevice& device, cap::PropGroup group,
                    lw::SLWCameraPropEntry* entries, int count) {
  bool switched = false;
  bool failed = false;
  for (int i = 0; i < count; ++i) {
    lw::SLWCameraPropEntry& e = entries[i];
    // Here the slot itself is the property number, unlike in the stored block. Only entries whose
    // normalised flags are exactly automatic are touched.
    if (e.available == 0 || e.currentFlags != lw::kCameraPropAuto) continue;
    lwos::HRESULT result = cap::SetProp(device, group, i, e.value, cap::kPropFlagManual);
    if (result == cap::kPropInvalidArg) {
      result = cap::SetProp(device, group, i, e.defaultValue, cap::kPropFlagManual);
    }
    if (result == lwos::S_OK) {
      ReadBack(device, group, &e);
      switched = true;
    } else {
      failed = true;
    }
  }
  // Nothing automatic gives true, as does one switched beside one refused. Only when every attempt
  // was refused is the result false and the group left pending.
  return switched || !failed;
}

}  // namespace

int CLWHWS_DSH_Camera::ApplyStoredProps(int32_t pending[3]) {
  // Without a device the call still succeeds if nothing was asked for.
  if (state == 0 || captureDevice_ == nullptr) return !AnyPending(pending) ? 1 : 0;
  // The current properties are read once, on first need. They must be present before a group is
  // applied, because the read-back writes into them.
  if (props.filled == 0 && AnyPending(pending)) lw::ReadCameraProps(&props, captureDevice_.get());
  if (props.filled == 0) return !AnyPending(pending) ? 1 : 0;
  cap::CaptureDevice& device = *captureDevice_->Device();
  if (storedProps.bFilled != 0) {
    if (pending[kProcAmp] != 0 &&
        ApplyStoredGroup(device, cap::PropGroup::kProcAmp, storedProps.procAmp, props.procAmp,
                         lw::kCameraProcAmpCount)) {
      pending[kProcAmp] = 0;
    }
    if (pending[kCamCtrl] != 0 &&
        ApplyStoredGroup(device, cap::PropGroup::kCameraControl, storedProps.camCtrl, props.camCtrl,
                         lw::kCameraCamCtrlCount)) {
      pending[kCamCtrl] = 0;
    }
    if (pending[kVideoCtrl] != 0) {
      if (storedProps.fVideoCtrlModesAvailable == 0) {
        pending[kVideoCtrl] = 0;
      } else {
        // The set call's own result is not consulted: the group is settled only when the mode read
        // back equals the stored one.
        cap::SetVideoControlMode(device, storedProps.fVideoCtrlModesSet);
        int32_t modeNow = 0;
        if (cap::GetVideoControlMode(device, &modeNow) == lwos::S_OK &&
            modeNow == storedProps.fVideoCtrlModesSet) {
          props.videoMode = modeNow;
          pending[kVideoCtrl] = 0;
        }
      }
    }
  }
  return !AnyPending(pending) ? 1 : 0;
}

int CLWHWS_DSH_Camera::ApplyPropOverrides(int32_t pending[3]) {
  // Unlike ApplyStoredProps, this returns 0 without a device even when nothing is pending.
  if (state == 0 || captureDevice_ == nullptr) return 0;
  if (props.filled == 0 && AnyPending(pending)) lw::ReadCameraProps(&props, captureDevice_.get());
  if (props.filled == 0) return 0;
  cap::CaptureDevice& device = *captureDevice_->Device();
  if (options.bDisableCameraAutomatism != 0) {
    if (pending[kProcAmp] != 0 &&
        SwitchToManual(device, cap::PropGroup::kProcAmp, props.procAmp, lw::kCameraProcAmpCount)) {
      pending[kProcAmp] = 0;
    }
    if (pending[kCamCtrl] != 0 && SwitchToManual(device, cap::PropGroup::kCameraControl,
                                                 props.camCtrl, lw::kCameraCamCtrlCount)) {
      pending[kCamCtrl] = 0;
    }
  }
  // A device with no video-control capabilities has nothing to override, so the request counts as
  // done.
  if (pending[kVideoCtrl] != 0 && props.videoCaps == 0) pending[kVideoCtrl] = 0;
  if (pending[kVideoCtrl] != 0 && options.CameraVideoControlOverrideFlag != 0) {
    const int32_t caps = props.videoCaps;
    // Bits named by the override flag are cleared first, then the set flag's bits are added, both
    // limited to what the device supports. With caps 3, mode 3, override 1 and set 0 the result is
    // 2: bit 1 is forced off and bit 2 survives.
    const int32_t wanted = (props.videoMode & ~(caps & options.CameraVideoControlOverrideFlag)) |
                           (caps & options.CameraVideoControlSetFlag);
    const bool set = cap::SetVideoControlMode(device, wanted) == lwos::S_OK;
    int32_t modeNow = 0;
    if ((cap::GetVideoControlMode(device, &modeNow) == lwos::S_OK && modeNow == wanted) || set) {
      props.videoMode = modeNow;
      pending[kVideoCtrl] = 0;
    }
  }
  return !AnyPending(pending) ? 1 : 0;
}

int CLWHWS_DSH_Camera::ScanPropertyPages() {
  // Everything but the undistortion bit is dropped first, so results of an earlier scan do not
  // linger, even on the early return.
  capabilities &= kCapUndistortion;
  if (state == 0 && captureDevice_ == nullptr) return 0;
  // No capture filter, stream configuration, crossbar or tuner has pages here.
  capabilities |= kCapPagesScanned;
  if (deviceClass == 2) capabilities |= kCapDeviceClass2;
  return 1;
}

// For this and the four calls below, 0 means the camera's state is 0 and -1 means it is not, but
// there is no page to show. The window is not used.
int CLWHWS_DSH_Camera::ShowFilterPages(lwos::HWND) {
  return state == 0 ? 0 : -1;
}
int CLWHWS_DSH_Camera::ShowFormatPages(lwos::HWND) {
  return state == 0 ? 0 : -1;
}
int CLWHWS_DSH_Camera::ShowCrossbarPages(lwos::HWND) {
  return state == 0 ? 0 : -1;
}
int CLWHWS_DSH_Camera::ShowUpstreamCrossbarPages(lwos::HWND) {
  return state == 0 ? 0 : -1;
}
int CLWHWS_DSH_Camera::ShowTunerPages(lwos::HWND) {
  return state == 0 ? 0 : -1;
}

}  // namespace LWRunTimeEnvironement

// The rig's projectors as displays: one output, CRTC and mode each, with an EDID made for it.
#include <algorithm>
#include <cstring>

#include "platform/display/display_identity.h"
#include "platform/display/edid.h"
#include "platform/os/win_values.h"
#include "platform/rig/rig_activation.h"

namespace lwos::rig {
namespace {

constexpr uint32_t kOutputBase = 0x100;
constexpr uint32_t kCrtcBase = 0x200;
constexpr uint32_t kModeBase = 0x300;

// A base EDID block: manufacturer "LWR", the product code and serial of the projector, its
// mode (with the image size on the rig's wall) as the detailed timing, its name and serial as
// texts.
std::vector<uint8_t> MakeEdid(uint16_t product, uint32_t serial, const std::string& name,
                              const display::DisplayMode& mode, uint32_t widthMm,
                              uint32_t heightMm) {
  std::vector<uint8_t> e(128, 0);
  const char vendor[3] = {'L', 'W', 'R'};
  display::PutEdidHeader(e.data(), vendor, product);
  for (int i = 0; i < 4; ++i) e[12 + i] = static_cast<uint8_t>(serial >> (8 * i));
  e[16] = 1;
  e[17] = 36;  // 2026
  e[18] = 1;
  e[19] = 4;
  e[20] = 0x80;  // digital input
  // No maximum image size: the display is a projector, whose image size depends on its throw.
  e[21] = 0;
  e[22] = 0;
  uint8_t* t = e.data() + 54;
  const uint32_t clock = static_cast<uint32_t>(mode.dotClock / 10000);
  const uint32_t hBlank = mode.hTotal - mode.width, vBlank = mode.vTotal - mode.height;
  t[0] = static_cast<uint8_t>(clock);
  t[1] = static_cast<uint8_t>(clock >> 8);
  t[2] = static_cast<uint8_t>(mode.width);
  t[3] = static_cast<uint8_t>(hBlank);
  t[4] = static_cast<uint8_t>(((mode.width >> 8) << 4) | (hBlank >> 8));
  t[5] = static_cast<uint8_t>(mode.height);
  t[6] = static_cast<uint8_t>(vBlank);
  t[7] = static_cast<uint8_t>(((mode.height >> 8) << 4) | (vBlank >> 8));
  t[8] = 48;
  t[9] = 32;
  t[10] = 0x35;
  t[12] = static_cast<uint8_t>(widthMm);
  t[13] = static_cast<uint8_t>(heightMm);
  t[14] = static_cast<uint8_t>(((widthMm >> 8) << 4) | ((heightMm >> 8) & 0x0F));
  t[17] = 0x1E;
  display::PutEdidText(e.data() + 72, 0xFC, name);
  display::PutEdidText(e.data() + 90, 0xFF, "LWRIG" + Decimal(serial));
  display::PutEdidText(e.data() + 108, 0xFE, "virtual rig");
  display::FixEdidChecksum(e.data());
  return e;
}

class RigDisplays final : public display::DisplayBackend {
 public:
  explicit RigDisplays(std::shared_ptr<VirtualRig> rig) : rig_(std::move(rig)) { Build(); }

  display::DisplaySnapshot Read() const override { return snapshot_; }
  int32_t StageMode(uint32_t number, const display::DisplayModeRequest& r) const override {
    const display::DisplayDevice* d = snapshot_.FindDevice(number);
    if (d == nullptr) return DISP_CHANGE_BADPARAM;
    // A projector has its one mode, where it stands.
    const bool same = r.width == d->currentMode.width && r.height == d->currentMode.height &&
                      (r.refreshHz == 0 || r.refreshHz == d->currentMode.RefreshHz()) &&
                      (r.bitsPerPixel == 0 || r.bitsPerPixel == snapshot_.bitsPerPixel) &&
                      (!r.setPosition || (r.x == d->bounds.left && r.y == d->bounds.top));
    return same ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
  }
  uint32_t DeviceAt(int32_t x, int32_t y) const override {
    for (const display::DisplayDevice& d : snapshot_.devices) {
      if (x >= d.bounds.left && x < d.bounds.right && y >= d.bounds.top && y < d.bounds.bottom) {
        return d.number;
      }
    }
    return 0;
  }
  bool Present(uint32_t number, const uint32_t* argb, int32_t width, int32_t height) override {
    const display::DisplayDevice* d = snapshot_.FindDevice(number);
    if (d == nullptr || argb == nullptr || width != d->Width() || height != d->Height())
      return false;
    // ARGB words with blue in the low byte are BGRA bytes.
    cv::Mat frame(height, width, CV_8UC4, const_cast<uint32_t*>(argb));
    // A frame the other processes of a split rig cannot see is a failed present.
    return rig_->Present(projectors_[number - 1], frame.clone());
  }

 private:
  void Build() {
    display::DisplaySnapshot& s = snapshot_;
    s.valid = true;
    s.generation = 1;
    s.bitsPerPixel = 32;
    int32_t x = 0, height = 0;
    // Only the projectors this process serves are its displays, numbered from 1 in the rig's
    // order; each keeps the identity of its place in the whole rig.
    projectors_ = rig_->ServedProjectors();
    for (size_t n = 0; n < projectors_.size(); ++n) {
      const size_t i = projectors_[n];
      const ProjectorModel& p = rig_->model().projectors[i];
      const uint32_t w = static_cast<uint32_t>(p.intrinsics.width);
      const uint32_t h = static_cast<uint32_t>(p.intrinsics.height);
      display::DisplayMode mode;
      mode.id = kModeBase + static_cast<uint32_t>(i);
      mode.name = Decimal(w) + "x" + Decimal(h);
      mode.width = w;
      mode.height = h;
      mode.hTotal = w + 160;
      mode.vTotal = h + 45;
      mode.dotClock = static_cast<uint64_t>(mode.hTotal) * mode.vTotal * p.refreshHz;
      mode.refreshMilliHz = display::ModeRefreshMilliHz(mode.dotClock, mode.hTotal, mode.vTotal, 0);
      mode.preferred = true;
      s.modes.push_back(mode);

      display::DisplayOutput output;
      output.id = kOutputBase + static_cast<uint32_t>(i);
      output.name = "RIG-" + Decimal(i + 1);
      output.connected = true;
      output.crtcId = kCrtcBase + static_cast<uint32_t>(i);
      output.crtcIds = {output.crtcId};
      output.modeIds = {mode.id};
      output.preferredCount = 1;
      output.widthMm = 1000;
      output.heightMm = static_cast<uint32_t>(1000.0 * h / w);
      output.edid = MakeEdid(static_cast<uint16_t>(0x5200 + i), static_cast<uint32_t>(i + 1),
                             "Rig proj " + Decimal(i + 1), mode, output.widthMm, output.heightMm);
      s.outputs.push_back(output);

      display::DisplayCrtc crtc;
      crtc.id = output.crtcId;
      crtc.x = x;
      crtc.width = w;
      crtc.height = h;
      crtc.modeId = mode.id;
      crtc.outputs = {output.id};
      crtc.possibleOutputs = {output.id};
      s.crtcs.push_back(crtc);

      display::DisplayDevice d;
      d.number = static_cast<uint32_t>(n + 1);
      d.deviceName = display::DisplayDeviceName(d.number);
      d.monitorName = output.name;
      d.monitorAtom = output.id;
      d.primary = n == 0;
      d.bounds = {x, 0, x + static_cast<int32_t>(w), static_cast<int32_t>(h)};
      d.widthMm = output.widthMm;
      d.heightMm = output.heightMm;
      d.outputIds = {output.id};
      d.outputId = output.id;
      d.ownsOutput = true;
      d.crtcId = crtc.id;
      d.currentMode = mode;
      d.modes = {mode};
      d.edid = output.edid;
      d.edidInfo = display::ParseEdid(d.edid.data(), d.edid.size());
      d.hardwareId = d.edidInfo.HardwareId();
      // Each projector's EDID has a product code of its own: every instance is the first.
      d.instance = 0;
      d.monitorDeviceId = display::MonitorDeviceId(d.hardwareId, d.instance);
      d.monitorInterfaceName = display::MonitorInterfaceName(d.hardwareId, d.instance);
      s.devices.push_back(d);
      x += static_cast<int32_t>(w);
      height = std::max(height, static_cast<int32_t>(h));
    }
    s.screenWidth = s.maxWidth = s.minWidth = x;
    s.screenHeight = s.maxHeight = s.minHeight = height;
  }

  std::shared_ptr<VirtualRig> rig_;
  std::vector<size_t> projectors_;  // of each display number - 1
  display::DisplaySnapshot snapshot_;
};

}  // namespace

std::shared_ptr<display::DisplayBackend> MakeRigDisplays(std::shared_ptr<VirtualRig> rig) {
  return std::shared_ptr<display::DisplayBackend>(new RigDisplays(std::move(rig)));
}

}  // namespace lwos::rig

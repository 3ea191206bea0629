#include "core/api/startup/device_network_options.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/api/startup/frontend_object.h"
#include "core/runtime/records/display_enumeration.h"
#include "core/runtime/records/present_start_ctrl_data.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"
#include "platform/os/utf_text.h"
#include "platform/os/win_values.h"
#include "platform/xml/variant.h"

namespace lw {
namespace {

using Attributes = SLWOptionAttributes;
constexpr uint32_t kWait = lwos::INFINITE;

int32_t FillMethodOf(int32_t value) {
  switch (value) {
    case 1:
      return 3;
    case 2:
      return 2;
    case 3:
      return 1;
    case 4:
      return 5;
    default:
      return 0;
  }
}

// A text option of a 72-byte multibyte field: a value that does not fit with its terminator
// leaves the field empty.
void ReadFittingText(const Attributes& file, const char* key, char* field, size_t size) {
  std::u16string text;
  if (!file.Text(key, &text)) return;
  std::string narrow;
  if (!lwos::Utf16ToUtf8Strict(text, &narrow) || narrow.size() >= size ||
      narrow.find('\0') != std::string::npos) {
    narrow.clear();
  }
  std::memset(field, 0, size);
  std::memcpy(field, narrow.data(), narrow.size());
}

int32_t CoreIdOf(SLWOptionsLoad* load) {
  int32_t id = -1;
  if (load->frontend == nullptr || load->frontend->GetCoreUid(&id, nullptr, kWait) != 1) return -1;
  return id;
}

// The UDP and HTTP servers: the record reset, the identity copied in, ip and port read, then
// the caller's keys, then bUse (kept when absent) switched off for an unusable record.
template <typename ReadMore>
void ReadServerGroup(const lwos::xml::Node& element, SLWOptionsLoad* load,
                     SLWNetHandlerParam* record, const SLWNetHandlerParam& defaults, int32_t* use,
                     bool withIp, ReadMore readMore) {
  *record = defaults;
  record->uidCore = CoreIdOf(load);
  const Attributes file(element);
  file.Bool("bUse", use);
  if (withIp) ReadFittingText(file, "ip", record->hostName, sizeof record->hostName);
  file.UInt16("port", &record->port);
  readMore(file);
  if (record->IsValid() != 1) *use = 0;
}

}  // namespace

void ApplyOptionColour(const std::u16string& text, SLWDxDisplayParam* param) {
  param->ParseBgColor(text.c_str());
}

void ReadDSHapiOptions(const lwos::xml::Node& element, SLWOptionsLoad* load) {
  const Attributes file(element);
  SLWExtDSHInputDevInitParam p;
  file.Bool("bFlipImage", &p.bFlipImage);
  file.Bool("bPackedToRGBA", &p.bPackedToRGBA);
  file.FloatClamped("fImgLatency", &p.fImgLatency, 0.01f, 10.0f);
  file.Int("CameraVideoControlOverrideFlag", &p.CameraVideoControlOverrideFlag);
  file.Int("CameraVideoControlSetFlag", &p.CameraVideoControlSetFlag);
  file.Bool("bDisableCameraAutomatism", &p.bDisableCameraAutomatism);
  if (load->frontend != nullptr) load->frontend->SetExtDSHInputDevInitParam(p, nullptr, kWait);
}

void ReadVLCapiOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  ClearVlcExtraArgs();
  std::u16string text;
  if (Attributes(element).Text("addCmdLnParam", &text)) {
    CopyOptionTextCut(text, GlobalVlcExtraArgs, sizeof GlobalVlcExtraArgs);
  }
}

void ReadVRGBapiOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWVRGBapiOptions& o = GlobalVRGBapiOptions;
  o.SetDefaults();
  const Attributes file(element);
  int32_t value = 0;
  if (file.Int("iDefImageFormat", &value)) o.iDefImageFormat = FrontendCodeToCaptureFormat(value);
  file.Bool("bWithoutDuplicates", &o.bWithoutDuplicates);
  if (file.Int("bConvertPacked", &value)) o.bConvertPacked = value == 0 || value == 1 ? value : 2;
  file.Bool("bRGBtoRGBA", &o.bRGBtoRGBA);
  file.Bool("bBlankNoSignalImage", &o.bBlankNoSignalImage);
  file.Bool("bAllowUpscaling", &o.bAllowUpscaling);
  file.IntClamped("preferedOutputWidth", &o.preferedOutputWidth, 0, 4048);
  file.IntClamped("preferedOutputHeight", &o.preferedOutputHeight, 0, 4048);
}

void ReadDesktopGrabOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  GlobalRuntimeOptions.tmFrameDelay = 20;
  Attributes(element).UInt32("tmFrameDelay", &GlobalRuntimeOptions.tmFrameDelay);
}

void ReadExtDisplayOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  GlobalExtDisplaySplit.Reset();
  GlobalUseStringID = 1;
  const Attributes file(element);
  file.Bool("bUseStringID", &GlobalUseStringID);
  file.IntAtLeast("iAdapter", &GlobalExtDisplaySplit.iAdapter, 0);
  file.IntAtLeast("qHoriSplit", &GlobalExtDisplaySplit.qHorizontal, 0);
  file.IntAtLeast("qVertSplit", &GlobalExtDisplaySplit.qVertical, 0);
}

void ReadDXapiOptions(const lwos::xml::Node& element, SLWOptionsLoad* load) {
  const Attributes file(element);
  SLWDxDisplayParam p;
  file.Bool("bWaitForVSync", &p.bWaitForVSync);
  file.Bool("bContinuousRendering", &p.bContinuousRendering);
  file.Bool("bExperimental", &p.bExperimental);
  std::u16string colour;
  // Files carry the colour under either name; the newer one wins when both are there.
  if (file.TextOrEmpty("bgColorSP", &colour)) ApplyOptionColour(colour, &p);
  if (file.TextOrEmpty("bgColorLW", &colour)) ApplyOptionColour(colour, &p);
  int32_t value = 0;
  if (file.Int("tCntFillMethod", &value)) p.tCntFillMethod = FillMethodOf(value);
  file.IntAtLeast("qBackBuffer", &p.qBackBuffer, 1);
  file.Bool("bPureDevice", &p.bPureDevice);
  if (file.Int("tmOutAccessDefault", &value)) p.tmOutAccessDefault = value < 0 ? -1 : value;
  file.IntAtLeast("qPresentThreadBuffer", &p.qPresentThreadBuffer, 0);
  file.IntAtLeast("qVBlankScanLines", &p.qVBlankScanLines, 0);
  file.IntAtLeast("qTexFillThreads", &p.qTexFillThreads, 0);
  file.Bool("bUseTexFmtConvertShader", &p.bUseTexFmtConvertShader);
  file.IntAtLeast("tmSleepTexFmtConvertShader", &p.tmSleepTexFmtConvertShader, 0);
  if (load->frontend != nullptr) load->frontend->SetDxDisplayParam(p, nullptr, kWait);
}

void ReadSerialInfoLcdOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  int32_t& use = GlobalRuntimeOptions.bUseSerialInfoLcd;
  use = 0;
  GlobalSerialInfoLcdParam.SetDefaults();
  const Attributes file(element);
  file.Bool("bUse", &use);
  ReadFittingText(file, "port", GlobalSerialInfoLcdParam.port,
                  sizeof GlobalSerialInfoLcdParam.port);
  file.UInt32("tmOutRead", &GlobalSerialInfoLcdParam.tmOutRead);
  if (GlobalSerialInfoLcdParam.IsValid() != 1) use = 0;
}

void ReadStereoOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  FrameSyncOptions& o = GlobalRuntimeOptions.stereo;
  o = FrameSyncOptions{};
  const Attributes file(element);
  file.Bool("bNoneWaitSync", &o.bNoneWaitSync);
  double difference = 0.0;
  if (file.Double("maxMatchDiffTime", &difference)) {
    o.maxMatchDiffTime = std::max(difference, 0.000001);
  }
}

void ReadSynchronizeOptions(const lwos::xml::Node& element, SLWOptionsLoad* load) {
  if (load->frontend == nullptr) return;
  SLWFrameClockParam clock;
  // A copy that cannot be taken comes back reset (29.97 frames per second, all else 0).
  load->frontend->GetFrameClockParam(&clock, nullptr, kWait);
  const Attributes file(element);
  double fps = 0.0;
  if (file.Double("fps", &fps)) {
    clock.fps = std::clamp(fps, SLWFrameClockParam::kMinFps, SLWFrameClockParam::kMaxFps);
  }
  file.Bool("bSyncInput", &clock.bSyncInput);
  file.Bool("bSyncOutput", &clock.bSyncOutput);
  load->frontend->SetFrameClockParam(clock, nullptr, kWait);
}

void ReadRemoteControlOptions(const lwos::xml::Node& element, SLWOptionsLoad* load) {
  SLWNetHandlerParam& record = GlobalRemoteControlParam;
  ReadServerGroup(element, load, &record, SLWNetHandlerParam::UdpReceiveDefaults(),
                  &GlobalRuntimeOptions.bUseRemoteControl, true, [&](const Attributes& file) {
                    file.UInt32("tmWaitForCore", &record.tmWaitForCore);
                  });
}

void ReadNbiOptions(const lwos::xml::Node& element, SLWOptionsLoad* load) {
  ReadServerGroup(element, load, &GlobalNbiParam, SLWNetHandlerParam::NbiDefaults(),
                  &GlobalRuntimeOptions.bUseNbi, false, [](const Attributes&) {});
}

void ReadRcHttpOptions(const lwos::xml::Node& element, SLWOptionsLoad* load) {
  SLWNetHandlerParam& record = GlobalRcHttpParam;
  GlobalRuntimeOptions.bAllowCtrlReq_Present = 1;
  ReadServerGroup(element, load, &record, SLWNetHandlerParam::TcpAcceptorDefaults(),
                  &GlobalRuntimeOptions.bUseRcHttp, true, [&](const Attributes& file) {
                    file.UInt32("tmWaitForCore", &record.tmWaitForCore);
                    file.UInt32("tmWaitForNTH", &record.tmWaitForNTH);
                    file.Bool("bUseWaitingCoreRequests", &record.bUseWaitingCoreRequests);
                    file.Bool("bEraseRTDataOnChange", &record.bEraseRTDataOnChange);
                    file.Bool("bAllowCtrlReq_Present", &GlobalRuntimeOptions.bAllowCtrlReq_Present);
                  });
}

void ReadNciOptions(const lwos::xml::Node& element, SLWOptionsLoad* load) {
  SLWNciParam& record = GlobalNciParam;
  record.SetDefaults();
  record.uidCore = CoreIdOf(load);
  const Attributes file(element);
  int32_t& use = GlobalRuntimeOptions.bUseNci;
  file.Bool("bUse", &use);
  ReadFittingText(file, "ip", record.hostName, sizeof record.hostName);
  file.UInt16("port", &record.port);
  file.UInt16("NIIport", &record.NIIport);
  file.UInt32("tmWaitIntern", &record.tmWaitIntern);
  file.UInt32("tmWaitForCore", &record.tmWaitForCore);
  file.UInt32("tmWaitNetwork", &record.tmWaitNetwork);
  file.UInt32("tmCyclicWait", &record.tmCyclicWait);
  file.UInt32("bigDataRate", &record.bigDataRate);
  file.UInt32("qRecvBuffer", &record.qRecvBuffer);
  if (record.IsValid() != 1) use = 0;
}

}  // namespace lw

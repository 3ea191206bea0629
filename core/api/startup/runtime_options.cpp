/*
 * Turns the attributes of the runtime option elements into settings. Each reader wraps its element
 * and either writes into the process-wide GlobalRuntimeOptions or fills a local record and passes
 * it whole to the front-end object, if there is one. Whether a missing key keeps the earlier value
 * or returns to the default depends on whether the reader sets defaults before it looks at the
 * file, so those first assignments matter. Numbers out of range are mostly pulled to the nearest
 * limit instead of being refused.
 */
#include "core/api/startup/runtime_options.h"

#include <algorithm>
#include <string>

#include "core/api/startup/frontend_object.h"
#include "core/runtime/records/runtime_option_values.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

using Attributes = SLWOptionAttributes;
// Passed to the front-end getters and setters as their wait limit, so a reader waits for the
// object as long as it takes.
constexpr uint32_t kWait = lwos::INFINITE;

// The reduced-calibration-feature flag word of FeatureLevel 1..8.
int32_t FeatureFlagOfLevel(int32_t level) {
  // Indexed by level - 1: level 3 gives 0x13, and levels 4 and 5 share 0x17. A level outside 1..8,
  // such as 0 or 9, gives 0x00, which is not the 0x01 used when the key is absent.
  static constexpr int32_t kFlags[8] = {0x01, 0x03, 0x13, 0x17, 0x17, 0x48, 0x68, 0x78};
  return level >= 1 && level <= 8 ? kFlags[level - 1] : 0x00;
}

// Translates the number in the file into the stored one. Any value not listed, including 0 and
// negative ones, ends as 1.
int32_t VideoFormatOf(int32_t value) {
  switch (value) {
    case 1:
      return 11;
    case 2:
      return 2;
    case 3:
      return 13;
    default:
      return 1;
  }
}

}  // namespace

// All four keys go to the front-end object, so without one there is nothing to do.
void ReadGlobalCommonOptions(const lwos::xml::Node& element, SLWOptionsLoad* load) {
  const Attributes file(element);
  SLWFrontendObject* frontend = load->frontend;
  if (frontend == nullptr) return;
  int32_t id = 0;
  if (file.Int("uidCore", &id)) {
    id = std::max(id, -1);
    // The identity is stored only after a successful read that shows a different value. -7 becomes
    // -1 first, so it changes nothing if the object already has -1.
    int32_t current = -1;
    if (frontend->GetCoreUid(&current, nullptr, kWait) == 1 && current != id) {
      frontend->SetCoreUid(id, nullptr, kWait);
    }
  }
  std::u16string text;
  if (file.TextOrEmpty("DataExchangePath", &text)) {
    ApplyOptionFolder(frontend, OptionFolder::kDataExchange, text);
  }
  // An attribute that is present but empty passes this test and clears the script through the null
  // pointer; an absent one skips the block and keeps it.
  if (file.TextOrEmpty("BootUpStartScript", &text)) {
    // A name no search folder holds leaves the script as it was.
    frontend->SetStartScriptPath(text.empty() ? nullptr : text.c_str());
  }
  if (file.TextOrEmpty("HTDocsRoot", &text)) {
    ApplyOptionFolder(frontend, OptionFolder::kWebRoot, text);
  }
}

void ReadGlobalExportOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  const Attributes file(element);
  // No default is assigned beforehand, so a file without these keys leaves the earlier values. A
  // given -3 is raised to 0.
  file.IntAtLeast("ConsolidationQ", &GlobalRuntimeOptions.ConsolidationQ, 0);
  file.Bool("bDoExtFileDefOnIPC", &GlobalRuntimeOptions.bDoExtFileDefOnIPC);
}

void ReadCalibrationTestOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWRuntimeOptionValues& o = GlobalRuntimeOptions;
  // Set before reading, so an absent or unreadable number ends as 20, while a readable but too
  // small one such as 1 ends as 2.
  o.convertToManualCalibGridRowQ = 20;
  o.convertToManualCalibGridColQ = 20;
  const Attributes file(element);
  file.IntAtLeast("convertToManualCalibGridRowQ", &o.convertToManualCalibGridRowQ, 2);
  file.IntAtLeast("convertToManualCalibGridColQ", &o.convertToManualCalibGridColQ, 2);
}

void ReadCalibrationCommonOptions(const lwos::xml::Node& element, SLWOptionsLoad* load) {
  const Attributes file(element);
  // The starting value applies only if FeatureLevel is absent. The setter runs in both cases, so a
  // flag word from an earlier load does not survive.
  int32_t flags = 0x01;
  int32_t level = 0;
  if (file.Int("FeatureLevel", &level)) flags = FeatureFlagOfLevel(level);
  if (load->frontend != nullptr) load->frontend->SetReducedCalibFeatureFlag(flags, nullptr, kWait);
  GlobalRuntimeOptions.bSaveDisplaySceneImage = 0;
  file.Bool("bSaveDisplaySceneImage", &GlobalRuntimeOptions.bSaveDisplaySceneImage);
}

void ReadCalibrationSaveOptions(const lwos::xml::Node& element, SLWOptionsLoad* load) {
  const Attributes file(element);
  // A fresh record replaces the kept one as a whole, so keys missing from this file fall back to
  // the record's defaults and not to the previous load's values.
  SLWXmlFileSaveParam p;
  file.Bool("bUseCompressedXmlFiles", &p.bUseCompressedXmlFiles);
  file.IntClamped("iCompressLevel", &p.iCompressLevel, 1, 9);
  // Read into a separate signed number because the target is unsigned. Only the two lowest bits
  // are kept: 7 becomes 3.
  int32_t reduced = 0;
  if (file.Int("fReducedCalibSet", &reduced))
    p.fReducedCalibSet = static_cast<uint32_t>(reduced) & 3u;
  if (load->frontend != nullptr) load->frontend->SetXmlFileSaveParam(p, nullptr, kWait);
}

void ReadCalibrationLoadOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  // bTranslateOlderFileFormats may stand here too; it has no effect.
  GlobalRuntimeOptions.fReducedCalibSetLoad = 0;
  // The mask keeps the two lowest bits, so 6 (binary 110) becomes 2.
  int32_t reduced = 0;
  if (Attributes(element).Int("fReducedCalibSet", &reduced)) {
    GlobalRuntimeOptions.fReducedCalibSetLoad = reduced & 3;
  }
}

void ReadCalibrationMultiPrjOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWRuntimeOptionValues& o = GlobalRuntimeOptions;
  // Both values are reset on every load. The width default of 2048 is separate from the lower
  // limit: a given 500 becomes 640, an absent key gives 2048.
  o.bUseMeasuredBright = 1;
  o.MaxMultiPrjVCWidth = 2048;
  const Attributes file(element);
  file.Bool("bUseMeasuredBright", &o.bUseMeasuredBright);
  file.IntAtLeast("MaxMultiPrjVCWidth", &o.MaxMultiPrjVCWidth, 640);
}

void ReadCalibrationClientOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWClientOverrideOptions& o = GlobalRuntimeOptions.clientOverrides;
  const Attributes file(element);
  // These flags are not reset first. One switched on by an earlier file stays on until a later
  // file names it with another value.
  file.Bool("bOverrideMultiPrjRenderFeature", &o.bOverrideMultiPrjRenderFeature);
  file.Bool("bOverrideMultiPrjColorAdjust", &o.bOverrideMultiPrjColorAdjust);
  file.Bool("bOverrideMultiPrjEdgeBlendAdjust", &o.bOverrideMultiPrjEdgeBlendAdjust);
  file.Bool("bOverrideMultiPrjPrimaryBrightness", &o.bOverrideMultiPrjPrimaryBrightness);
  file.Bool("bOverrideMultiPrjVC", &o.bOverrideMultiPrjVC);
  file.Bool("bAutoSaveOnChange", &o.bAutoSaveOnChange);
}

void ReadManualMPOptions(const lwos::xml::Node& element, SLWOptionsLoad* load) {
  const Attributes file(element);
  // Starts from the defaults on each load, so the record handed over below never mixes in values
  // from an earlier file.
  SLWManualMPPresetParam p = SLWManualMPPresetParam::Defaults();
  file.IntClamped("presetTyp", &p.presetTyp, 0, 3);
  // A negative ratio becomes 0, which the normalisation turns into the default.
  file.FloatAtLeast("virtualCameraRatio", &p.virtualCameraRatio, 0.0f);
  file.FloatAtLeast("virtualCanvasRatio", &p.virtualCanvasRatio, 0.0f);
  file.FloatAtLeast("virtualCameraMarginX", &p.virtualCameraMarginX, 0.0f);
  file.FloatAtLeast("virtualCameraMarginY", &p.virtualCameraMarginY, 0.0f);
  // For the overlaps 0 is a valid result, so a negative value simply ends there, unlike the ratios
  // above.
  file.FloatAtLeast("contentOverlapX", &p.contentOverlapX, 0.0f);
  file.FloatAtLeast("contentOverlapY", &p.contentOverlapY, 0.0f);
  if (load->frontend != nullptr) load->frontend->SetManualMPPresetParam(p, nullptr, kWait);
}

void ReadPresenterTransportOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWPresenterTransportOptions& o = GlobalRuntimeOptions.presenterTransport;
  o.SetDefaults();
  const Attributes file(element);
  file.Bool("bUseDirectCntOnSingleDisp", &o.bUseDirectCntOnSingleDisp);
  file.Bool("bUseDirectCntOnMultiDisp", &o.bUseDirectCntOnMultiDisp);
  file.Bool("bBlockDirectCntUntilPaint", &o.bBlockDirectCntUntilPaint);
  file.Bool("bWithoutDuplicates", &o.bWithoutDuplicates);
  file.Bool("bUsePartialContent", &o.bUsePartialContent);
  // Goes through a local number so that an absent key keeps the default, while an unknown number
  // is mapped to 1.
  int32_t format = 0;
  if (file.Int("iVideoFormat", &format)) o.iVideoFormat = VideoFormatOf(format);
  file.IntAtLeast("maxVideoImgWidth", &o.maxVideoImgWidth, 0);
  file.IntAtLeast("maxVideoImgHeight", &o.maxVideoImgHeight, 0);
}

void ReadContentCacheOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWContentCacheParam& o = GlobalRuntimeOptions.contentCache;
  o.SetDefaults();
  const Attributes file(element);
  file.Bool("bUseIfAvailable", &o.bUseIfAvailable);
  // Must be read before the candidates and the delay, whose upper limits come from it. The minimum
  // of 2 also keeps the candidates' upper limit at 1 or more, which std::clamp needs because its
  // lower limit is 1.
  file.IntClamped("qFramesMin", &o.qFramesMin, 2, 64);
  // The bound holds for the default as well: a low qFramesMin without qContentCandidates would
  // otherwise leave more candidates than frames.
  file.Int("qContentCandidates", &o.qContentCandidates);
  // At most one fewer than the frames, and never above 12. With 4 frames, 5 candidates become 3;
  // with 64 frames, 20 become 12; with 2 frames only 1 is left.
  o.qContentCandidates = std::clamp(o.qContentCandidates, 1, std::min(o.qFramesMin - 1, 12));
  // Limited by the frame count just read: with 6 frames a delay of 9.5 becomes 6.0.
  double delay = 0.0;
  if (file.Double("fDelayTimeGet", &delay)) {
    o.fDelayTimeGet = std::clamp(delay, 0.0, static_cast<double>(o.qFramesMin));
  }
  double difference = 0.0;
  if (file.Double("fMaxFrameDifference", &difference)) {
    o.fMaxFrameDifference = std::clamp(difference, 0.01, 10.0);
  }
  file.Bool("bNotifyInterFrames", &o.bNotifyInterFrames);
  // The record is part of a process-wide object, so its address remains valid after this function
  // returns. The call comes last, when all limits have been applied.
  SetContentCacheOptionsSource(&o);
}

void ReadDirectWarpOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWDirectWarpOptions& o = GlobalRuntimeOptions.directWarp;
  // Assigning a fresh record resets every field, so an absent lineSize gives the default and not
  // the last file's value.
  o = SLWDirectWarpOptions{};
  const Attributes file(element);
  file.FloatClamped("lineSize", &o.lineSize, 0.1f, 101.0f);
  file.Bool("bShowGridLines", &o.bShowGridLines);
}

void ReadDataDistributionOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWDataDistributionOptions& o = GlobalRuntimeOptions.dataDistribution;
  o.SetDefaults();
  const Attributes file(element);
  file.Bool("bDownScale", &o.bDownScale);
  // The lower limit applies to values from the file: 50 becomes 100. An absent key keeps what
  // SetDefaults assigned.
  file.IntAtLeast("minImageWidth", &o.minImageWidth, 100);
  file.IntAtLeast("minImageHeight", &o.minImageHeight, 100);
}

}  // namespace lw

#pragma once
// The readers of the runtime option groups of the options file (options_file.h): the core's
// identity and folders, export and calibration settings, the presenter, the warp grid display
// and data distribution, then the input and output devices, stereo, synchronisation and the
// network servers, in the order in which they are read. "Default each load" and "kept when
// absent" as in debug_process_options.h; records the front-end object keeps are built in a copy
// and handed over as a whole at their group's end, also when the element is missing.
#include "core/api/options_file.h"

namespace lw {

struct SLWDxDisplayParam;

// uidCore (below -1 becomes -1, stored only when it differs), the data exchange folder and the
// HTTP document root (ApplyOptionFolder) and the start-up script; every key kept when absent.
void ReadGlobalCommonOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadGlobalExportOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadCalibrationTestOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
// FeatureLevel 1..8 selects the reduced-calibration-feature flag word; absent gives 0x01.
void ReadCalibrationCommonOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadCalibrationSaveOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadCalibrationLoadOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadCalibrationMultiPrjOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadCalibrationClientOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadManualMPOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadPresenterTransportOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
// qFramesMin first; the candidates and the delay are clamped against it.
void ReadContentCacheOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadDirectWarpOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadDataDistributionOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);

void ReadDSHapiOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadVLCapiOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadVRGBapiOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadDesktopGrabOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadExtDisplayOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadDXapiOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
// bUse stays set only for a usable port record.
void ReadSerialInfoLcdOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadStereoOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
// Writes the keys present into a copy of the front-end object's frame clock; kept when absent.
void ReadSynchronizeOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
// Each server's record is reset and takes the core identity before its keys are read; its bUse
// is kept when absent and switched off when the record cannot be used.
void ReadRemoteControlOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadNbiOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadRcHttpOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadNciOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);

// The colour option's text: three blank-separated numbers 0..255 for red, green and blue (each
// divided by 255 and clamped to 0..1), alpha 0; what is missing or does not convert counts 0.
void ApplyOptionColour(const std::u16string& text, SLWDxDisplayParam* param);

}  // namespace lw

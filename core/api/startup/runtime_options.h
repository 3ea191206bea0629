#pragma once
// The readers of the first runtime option groups of the options file (options_file.h): the
// core's identity and folders, export and calibration settings, the presenter, the warp grid
// display and data distribution, in the order in which they are read (the device, stereo,
// synchronisation and network groups follow in device_network_options.h). "Default each load" and
// "kept when absent" as in debug_process_options.h; records the front-end object keeps are built in
// a copy and handed over as a whole at their group's end, also when the element is missing.
#include "core/api/startup/options_file.h"

namespace lw {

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

}  // namespace lw

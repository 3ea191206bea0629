#pragma once
// The readers of the debug and process option groups of the options file (options_file.h), in
// the order in which they are read. Each receives its group element (an empty handle when the
// file has none) and follows one of two rules for what the file does not say:
// - default each load: the group's values are reset to their defaults before its keys are read,
//   so a missing key or element always gives the default;
// - kept when absent: a value changes only when its key is read.
// DebugOptions/ErrorHandling and ProcessOptions/GeometricCorrection/Common reset to their
// defaults like the others, but keep every value when their element is missing. Clamps and
// mappings apply to values read from the file, never to defaults.
#include "core/api/startup/options_file.h"

namespace lw {

// GlobalDefaultSavePath: Path, with a trailing '/'; missing, empty or too long: built-in folder.
void ReadDefaultSavePathOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
// PermitSaving: 1 only while the default save path names an existing directory.
void ReadImageDebugOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadCameraDebugOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadCalibrationDebugOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
// GlobalErrorHandlingOptions and the log level; AutoRestartDelay is read in seconds (0..60)
// and kept in milliseconds, a negative LogFileLevel becomes 0.
void ReadErrorHandlingOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadGeometricCorrectionCommonOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
// The load's level-of-detail record, handed to the front-end object as a whole, also when the
// element is missing.
void ReadLevelOfDetailOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadRegulariseOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadMultiPrjCommonOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadMultiPrjSpecialOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
// Clears the master and the client options together, then reads the master options.
void ReadMultiClientMasterOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadMultiClientClientOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadCalibSetHandlingOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
// GlobalModel3DOptions: the record is reset with its first group.
void ReadModel3DCommonOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadDisplayViewExpandOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadDisplaySubMeshOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
void ReadBlendingPostProcessOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);
// GlobalPoseFileParam; the two names are cut to 71 bytes.
void ReadPoseFileOptions(const lwos::xml::Node& element, SLWOptionsLoad* load);

}  // namespace lw

#pragma once
// The readers of the last runtime option groups of the options file (options_file.h): input and
// output devices, stereo, frame synchronisation and the network servers, in the order in which
// they are read. The rules as in runtime_options.h.
#include <string>

#include "core/api/startup/options_file.h"

namespace lw {

struct SLWDxDisplayParam;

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

// The colour option's text through SLWDxDisplayParam::ParseBgColor: three space-separated numbers
// 0..255 for red, green and blue, alpha 0; what is missing or does not convert counts 0.
void ApplyOptionColour(const std::u16string& text, SLWDxDisplayParam* param);

}  // namespace lw

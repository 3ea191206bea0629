#pragma once
// The device report of the HTTP pages: a plain text of this PC's video input devices, desktop
// displays, display adapters and known displays, read from "DEVINFO_IN" and "DEVINFO_OUT". The
// network services keep the text; the OS-information agent rebuilds it after every refresh.
#include <cstdint>
#include <string>

#include "core/agents/data_set.h"

namespace LWRunTimeEnvironement {

// Appends the report to text, each data set read-locked by reader only while its section is
// written. 1; -2 when a data set is missing or cannot be locked (the text is then cleared).
int BuildDeviceReportText(CLWDataSet* inDevices, CLWDataSet* outDevices, CLWAgent* reader,
                          uint32_t timeout, std::string* text);

}  // namespace LWRunTimeEnvironement

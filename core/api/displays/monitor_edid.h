#pragma once
// What a monitor's EDID block (VESA Extended Display Identification Data, version 1.x) says, as
// the monitor record keeps it: version, image size, texts, standard timings, the preferred
// (first detailed) timing with a refresh estimate and the range limits; and the display mode of
// the preferred timing that restores a display's native mode.
#include <cstdint>

#include "core/runtime/records/device_list_records.h"

namespace lw {

// Parses record->edid into the record. 1 parsed (fEdid 0x01 and what was found); 0 when it is
// not an EDID 1.x block (shorter than 128 bytes, a wrong header or another version): fEdid 0.
// Nothing past the block's bytes is read.
int ParseEdid(SLWMonitorRecord* record);

// The refresh of a timing from its pixel clock (10 kHz) and active pixels, snapped down to 60,
// 50, 30 or 25 Hz: 1 when one of those was met; else 0 with 30 (interlaced) or 60.
int EstimateRefresh(uint32_t pixelClock, int64_t activePixels, int32_t interlaced,
                    int32_t* refresh);

// The display mode of the record's preferred timing (size word 220, bits, size and frequency
// with their field bits): 1; 0 (mode untouched) unless the record is valid and parsed with a
// detailed timing.
int MakePreferredMode(SLWOSDisplayMode* mode, const SLWMonitorRecord* record);

}  // namespace lw

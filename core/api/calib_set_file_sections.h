#pragma once
// The set-level sections of a calibration-set document beyond its records: the custom resources
// and the presentation start parameters, written from a save's content parts and read into the
// loaded content that the content stream's placement then applies.
#include <cstdint>

#include "core/api/calib_content_stream.h"
#include "core/runtime/bin_section_map.h"
#include "platform/xml/xml_dom.h"

namespace LWRunTimeEnvironement {

// Appends the sections the parts carry to the document's `lumacore` element: the custom
// resources, then the presentation start parameters. 1; the first section's result other than
// 1 otherwise (nothing after it is written).
int WriteCalibSetResourceSections(const CalibContentParts& parts, lwos::xml::Node core);

// Reads the sections flags asks for into stream (custom resources only when the GUI service's
// data set is there to take them) and marks them in stream's sections. A section that does not
// read sets error 0x1 and stays out of the load; the others are still read.
void ReadCalibSetResourceSections(const lwos::xml::Document& document, lw::BinSectionMap* blocks,
                                  uint32_t flags, bool guiService, CalibContentStream* stream,
                                  int32_t* error);

}  // namespace LWRunTimeEnvironement

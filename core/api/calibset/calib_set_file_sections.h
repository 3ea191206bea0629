#pragma once
// The set-level sections of the root scheduler's calibration-set file beyond its records: the
// DisplayAdapter element (the displays of the PC that saved the set), the SplitInformation
// element (the GUI service's display splits), the custom resources and the presentation start
// parameters, written into a set's document and taken back from a loaded one.
#include <cstdint>

#include "core/api/calibset/calib_content_stream.h"
#include "core/formats/text_helpers.h"
#include "core/runtime/files/bin_section_map.h"
#include "core/runtime/records/display_enumeration.h"
#include "platform/xml/xml_dom.h"

namespace LWRunTimeEnvironement {

class CLWSA_IdleScheduler;

// Appends the DisplayAdapter element to lumacore and, when the root scheduler's "DEVINFO_OUT"
// is linked, started and publishes its adapter list, one DisplayAdapterDef per adapter with a
// monitor. The element stays empty otherwise; a DOM failure inside it is not the build's.
void AppendDisplayAdapterSection(lwos::xml::Node lumacore, CLWSA_IdleScheduler* root);

// With the splits section in parts and at least one split: appends SplitInformation to lumacore
// and fills it; the result is the splits' writer's. Otherwise result is handed back as it came.
int AppendSplitSection(lwos::xml::Node lumacore, const CalibContentParts& parts, int result);

// The DisplayAdapter element of document read into definitions and resolved against this PC's
// adapters (without the size check). Definitions stay empty without the element; nothing here
// fails a load.
void ReadDisplayAdapterSection(const lwos::xml::Document& document,
                               lw::DisplayAdapterDefArray* definitions, CLWSA_IdleScheduler* root);

// The document's splits for a load with the splits flag: only a file of version 3.3.1 or later
// that carries a SplitInformation element brings splits. They are read, bound to this PC's
// displays through definitions and put into stream (with its splits section), which applies
// them as the content stream's. 1; -1 when they cannot be read (stream unchanged).
int ReadSplitSection(const lwos::xml::Document& document, const lw::SLWFileVersion& version,
                     const lw::DisplayAdapterDefArray& definitions, uint32_t flags,
                     CalibContentStream* stream);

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

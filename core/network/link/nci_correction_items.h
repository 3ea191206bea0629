#pragma once
// What a network calibration's master sends a core after its correction preview: the result of
// the preview for the super compound of the run (code 17 item 16, one transfer record of the
// correction kind), and the colour values of one display of a display compound (code 17 item 5
// in its short form). The readers take the selector's data whole; the writers change the
// calibration store the caller holds exclusively.
#include <cstdint>

#include "core/agents/agent.h"
#include "core/agents/data_set.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/transfer_records.h"
#include "core/network/link/nci_payloads.h"

namespace lw {

// The kind word (the first of the two leading words) of a transfer record that carries a
// correction preview's result; the second word names the parts it carries.
inline constexpr int32_t kTransferKindCorrectionResult = 16;
// The parts: the warp grid, the render flags and kept content ratio (in the compound's method),
// the colour factors, and the per-display correction entries.
inline constexpr int32_t kCorrectionPartGrid = 0x01;
inline constexpr int32_t kCorrectionPartRenderWords = 0x02;
inline constexpr int32_t kCorrectionPartColour = 0x04;
inline constexpr int32_t kCorrectionPartDisplays = 0x10;
inline constexpr int32_t kCorrectionParts =
    kCorrectionPartGrid | kCorrectionPartRenderWords | kCorrectionPartColour |
    kCorrectionPartDisplays;

// Whether the selector is a super compound's item 16 whose data start as a correction result
// (the transfer record's kind word). Other item-16 data (a set update of a presentation) are the
// transfer mask's.
bool IsNciCorrectionResult(const SLWNciSelector& in);
// The one transfer record the data hold exactly, of the correction kind and naming only known
// parts. False otherwise (out then cleared).
bool ReadNciCorrectionResult(const SLWNciSelector& in, SLWTransferCalib* out);

// A correction result into the super compound the selector's fourth word names: by its parts
// the compound's warp grid, its render flags and kept content ratio, its colour factors, and the
// per-display entries that name this core (ownName; an entry without a core name is taken too)
// written into the nodes of its member compounds; a mask the record carries becomes the
// compound's. The compound is stamped now. kNciItemWritten; 21 no such super compound; 74 data
// that are not one correction result, or no memory.
int32_t WriteNciCorrectionResult(LWRunTimeEnvironement::CLWDataSet* dataSet,
                                 LWRunTimeEnvironement::CLWAgent* identity, const char* ownName,
                                 const SLWNciSelector& in);

// Item 5 in its short form: count word 1, size word 16 and 16 bytes, a display's three colour
// factors and its normalised word. Any other item 5 is the node's second blend set.
struct SLWNciDisplayValues {
  float factors[3] = {};
  int32_t normalised = 0;
};
bool IsNciDisplayValues(const SLWNciSelector& in);
// False unless the data are exactly the 16 bytes.
bool ReadNciDisplayValues(const SLWNciSelector& in, SLWNciDisplayValues* out);
// The display node's applied colour (its first three values) takes the factors; the normalised
// word has no place in the node (the caller stamps it). kNciItemWritten; 74 data that are not
// the values.
int32_t WriteNciDisplayValues(SLWCalibDisplayNode* node, const SLWNciSelector& in);

}  // namespace lw

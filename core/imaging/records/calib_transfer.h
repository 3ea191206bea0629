#pragma once
// The binary transfer form of calibration records: how a calibration travels between cores, into
// the root scheduler's binary snapshot and into temporary files. Blocks are written one after
// the other in native (little-endian) byte order, with no tags, gaps or compression; fixed parts
// go as they lie in memory, counts precede variable parts, and an image plane is always exactly
// its descriptor's BytPerBm bytes. The memory and stream forms are byte-identical.
//
// Memory forms take a cursor (advanced past what was written or read) and the end of the buffer
// (one past its last byte); stream forms an open stdio stream. Results:
//   1  done;
//   0  bad arguments: a null cursor, position or end, a position at or past the end, a null
//      stream or record;
//  -1  the buffer ends before the next item (nothing past the end is touched), a short write or
//      read, a count that cannot be there, an image that cannot be created or no memory. What was
//      written or read before stays; callers clear a record that failed to read.
#include <cstdint>
#include <cstdio>

#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"

namespace lw {

// --- masks ----------------------------------------------------------------------------------
// 20 header bytes, the bitmap descriptor, its raw planes, int32 definition count m, m x 2 bytes.
uint64_t MappingMemorySize(const SLWMask* mask);
int MappingToMemory(uint8_t** cursor, const uint8_t* end, const SLWMask* mask);
int MappingToFile(FILE* file, const SLWMask* mask);
// The mask bitmap has a first plane and a positive size.
int HasMappingData(const SLWMask* mask);

// --- display nodes --------------------------------------------------------------------------
// Scatter data, then the raw planes of the calibration bitmap: 48 + 28 x entries + planes.
uint64_t DisplayNodeMemorySize(const SLWCalibDisplayNode* node);
int DisplayNodeToMemory(uint8_t** cursor, const uint8_t* end, const SLWCalibDisplayNode* node);
int DisplayNodeToFile(FILE* file, const SLWCalibDisplayNode* node);
// Fills the compound entry that describes a node (and sizes its part of the payload).
void MakeScatterCalibInfo(const SLWCalibDisplayNode* node, SLWScatterCalibInfo* entry);
// The same, under the name the compound writers use: the entry becomes used and takes the
// node's stamp, kind, colours, devices, the first words of its first two position entries (1
// for one it lacks), its bitmap's descriptor, tileID and memory size. A null entry is left alone.
void DisplayNodeToCompoundEntry(const SLWCalibDisplayNode* node, SLWScatterCalibInfo* entry);

// --- additional parameters and content-space conversion -------------------------------------
// 11920 block bytes, the camera mask's descriptor and its planes: 12048 + planes x plane bytes.
uint64_t AdditionalCalibParamMemorySize(const SLWAdditionalCalibParam* param);
// The same size, under the name the record writers use.
uint64_t CustomResourceSize(const SLWAdditionalCalibParam* param);
int AdditionalCalibParamToMemory(uint8_t** cursor, const uint8_t* end,
                                 const SLWAdditionalCalibParam* param);
int AdditionalCalibParamToFile(FILE* file, const SLWAdditionalCalibParam* param);
uint64_t ContentSpace3DConvertMemorySize(const SLWContentSpace3DConvert* convert);
int ContentSpace3DConvertToMemory(uint8_t** cursor, const uint8_t* end,
                                  const SLWContentSpace3DConvert* convert);
int ContentSpace3DConvertToFile(FILE* file, const SLWContentSpace3DConvert* convert);

// --- correction entries and lists -----------------------------------------------------------
// The 388-byte header, then the mask when change bit 4 is set and the image when bit 8 is set.
uint64_t CorrectionEntryMemorySize(const SLWCorrectionEntry* entry);
int CorrectionEntryToMemory(uint8_t** cursor, const uint8_t* end, const SLWCorrectionEntry* entry);
// Header copied, then the parts its change bits name (the rest of the entry stays).
int ReadCorrectionEntry(const uint8_t** cursor, const uint8_t* end, SLWCorrectionEntry* entry);
// The unconditional form used in lists: header, mask and image always.
uint64_t CorrectionEntryFullMemorySize(const SLWCorrectionEntry* entry);
int CorrectionEntryFullToMemory(uint8_t** cursor, const uint8_t* end,
                                const SLWCorrectionEntry* entry);
// The entry is reset first.
int ReadCorrectionEntryFull(const uint8_t** cursor, const uint8_t* end, SLWCorrectionEntry* entry);
// int32 entry count, then each entry in its unconditional form, in list order.
uint64_t CorrectionListMemorySize(const SLWMaskLayerList* list);
int CorrectionListToMemory(uint8_t** cursor, const uint8_t* end, const SLWMaskLayerList* list);
// The list is emptied, then filled entry by entry (a count below 1 reads no entry).
int ReadCorrectionList(const uint8_t** cursor, const uint8_t* end, SLWMaskLayerList* list);

// --- calibration payload --------------------------------------------------------------------
// Colour factors, warp grid, both masks, the homography, the additional parameters, the raw
// planes of the three images (their descriptors travel in the compound record), the
// content-space conversion and at most 32 display nodes in list order.
uint64_t CalibDataMemorySize(const SLWCalibData* record);
// Fills the compound record that describes a calibration: header, devices, the descriptors of
// its three images (empty for an image it lacks), method, edge blend, part content, the three
// ids, the name, one entry per display node (at most 32; the entry area is zeroed first), list
// index 0 and the payload size. Nothing for a null argument.
void MakeCalibCompound(const SLWCalibData* record, SLWCalibCompound* compound);
int CalibDataToMemory(uint8_t** cursor, const uint8_t* end, const SLWCalibData* record);
int CalibDataToFile(FILE* file, const SLWCalibData* record);
// Reads a payload described by its compound record into the record as it stands (the caller
// clears it between uses; nodes are appended to its display list): the header comes from
// the compound (stamped now, index -1; the name is not taken), the images are laid out from the
// compound's descriptors and one node is read per used compound entry (up to the first with
// bSuitable 0, at most 32); an entry whose member compound id (kind 2) or display index is
// negative is skipped by its szDynData bytes (none when szDynData is not positive).
int ReadCalibDataFromMemory(SLWCalibData* record, const uint8_t** cursor, const uint8_t* end,
                            const SLWCalibCompound* compound);
int ReadCalibDataFromFile(SLWCalibData* record, FILE* file, const SLWCalibCompound* compound);

}  // namespace lw

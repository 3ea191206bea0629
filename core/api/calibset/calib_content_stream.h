#pragma once
// The calibration content stream: what a running core holds beyond its devices (calibration
// records, the presentation resource list, custom resources, display splits) as one binary
// stream, in a file or in a caller's memory block. All integers are 32-bit little-endian and the
// records travel as their in-memory images:
//
//   section word, feature word,
//   [0x80] count, display splits of 824 bytes,
//   [0x08] count, custom resources (their in-memory image),
//   [0x02] the resource list in the form of WriteResourceList,
//   [0x01] count, compound records of 103632 bytes, then each record's payload (its size word),
//   end record: 32 zero bytes and the value 1.
//
// A stream is always read whole before anything of it is applied: every count is checked
// against the bytes left before anything is taken, and a stream that is cut, holds a count that
// cannot be there or lacks its end record is refused as a whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/agents/data_sets/custom_resource_list.h"
#include "core/agents/data_sets/resource_records.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/display_enumeration.h"
#include "core/runtime/records/resource_param.h"

namespace LWRunTimeEnvironement {

// The sections and the request flags of the content operations.
enum ELWContentSection : uint32_t {
  kContentRecords = 0x01,
  kContentResourceList = 0x02,
  kContentCustomResources = 0x08,
  kContentSelection = 0x10,      // writing and clearing: the records of the selection only
  kContentNoStartOutput = 0x20,  // loading the resource list: bStartOutput cleared
  kContentSplits = 0x80,
  kContentLoadOnError = 0x200,  // loading: accept missing or resized displays
};

// Error word of a load's change information.
inline constexpr int32_t kContentErrorStream = 0x1;     // cut, lying or unreadable
inline constexpr int32_t kContentErrorResource = 0x2;   // a data set, lock or memory missing
inline constexpr int32_t kContentErrorFeature = 0x200;  // the feature word was not stored
inline constexpr int32_t kContentErrorSplits = 0x400;   // the display splits were not applied
inline constexpr int32_t kContentErrorPipes = 0x1000;   // pipes of the resource list dropped

// States of a change entry set by the placement of loaded records.
inline constexpr int32_t kPlaceStoreFailed = 0x4;
inline constexpr int32_t kPlaceDisplayMissing = 0x8;
inline constexpr int32_t kPlacePrefixMatch = 0x10;
inline constexpr int32_t kPlaceOtherSize = 0x20;
inline constexpr int32_t kPlaceMemberMissing = 0x40;
inline constexpr int32_t kPlaceMemberPrefix = 0x80;
inline constexpr int32_t kPlacePlaceholder = 0x800;

inline constexpr size_t kContentEndRecordSize = 36;
inline constexpr size_t kContentSplitSize = sizeof(lw::SLWDisplaySplit);
inline constexpr size_t kContentCustomResourceSize = sizeof(SLWCustomResource);
inline constexpr size_t kContentRecordSize = sizeof(lw::SLWCalibCompound);
static_assert(kContentSplitSize == 824);
static_assert(kContentRecordSize == 103632);

// A stream read whole. Each record's payload stays in its transfer form until the records have
// been placed on this PC's displays (the placement decides which ones are read).
struct CalibContentStream {
  uint32_t sections = 0;
  int32_t featureWord = 0;
  std::vector<lw::SLWDisplaySplit> splits;
  std::vector<SLWCustomResource> customResources;
  lw::SLWPresentStartList resourceList;
  std::vector<lw::SLWCalibCompound> records;
  std::vector<std::vector<uint8_t>> payloads;  // one per record, its size word's bytes
  // Set by the placement: the record is not loaded.
  std::vector<uint8_t> skipped;
  // False when the source carries no feature word to apply.
  bool featureWordKnown = true;
  // The display-adapter definitions of the PC that saved the content (a set file's), resolved
  // against this PC's adapters; null when the source carries none. Records find their displays
  // through them.
  const lw::DisplayAdapterDefArray* adapterDefs = nullptr;
  // A set file's records need this PC's display list: without a display the load fails.
  bool recordsNeedDisplays = false;

  CalibContentStream() = default;
  CalibContentStream(const CalibContentStream&) = delete;
  CalibContentStream& operator=(const CalibContentStream&) = delete;
  ~CalibContentStream() { lw::FreeResourceList(&resourceList); }
};

// Reads a whole stream. 1; -1 with *error |= 0x1 for a stream that is cut, holds a negative or
// impossible count, or lacks its end record (the stream is then emptied); -1 with 0x2 when
// memory runs out.
int ParseCalibContentStream(const uint8_t* data, size_t size, CalibContentStream* stream,
                            int32_t* error);

// What a writer puts into a stream: the parts named by sections, in the fixed order.
struct CalibContentParts {
  uint32_t sections = 0;
  int32_t featureWord = 0;
  const lw::DisplaySplitArray* splits = nullptr;
  const SLWCustomResourceList* customResources = nullptr;
  lw::SLWPresentStartList* resourceList = nullptr;
  // Records already in their transfer form, with the live records whose payloads follow them.
  const std::vector<lw::SLWCalibCompound>* records = nullptr;
  const std::vector<const lw::SLWCalibData*>* live = nullptr;
};

// Bytes of the stream of parts.
uint64_t CalibContentStreamSize(const CalibContentParts& parts);
// Appends the stream to out. 1; -1 when a payload cannot be written (out is then cleared).
int BuildCalibContentStream(const CalibContentParts& parts, std::vector<uint8_t>* out);

// Everything from the file's current position to its end. 1; -1 for a failed seek or read.
int ReadRestOfFile(FILE* file, std::vector<uint8_t>* bytes);

// What every load hands back: the change list as its type-21 block (changes may be null), marked
// changed whenever it carries an error word, also when no record was handled; then result.
int HandOverLoadChanges(lw::SLWCalibSetList* list, lw::SLWUMA_GUICtrlData* changes, int result);
// A single-display record stored over the one already on its display takes that record's name,
// by which the records data set matches single displays. Without it a display renamed since the
// other was made (records are named after the display's description) would get a second record
// beside its first.
void TakeNameOfRecordOnDisplay(const SLWCalibCompoundArray& current, lw::SLWCalibCompound* record);
// The load-on-error rule of a load: the debug option, or the request's flag, which also takes the
// resource list and the splits out of flags.
bool TakeLoadOnError(uint32_t* flags);
// A save or load by path: written whole (temporary beside the target, renamed once complete) or
// read from the opened file. 0 for an empty path or no flags; -1 when the file cannot be had,
// with its cause in *cause (an error number) when that is known.
int TransferByPath(const char* path, bool write, uint32_t flags,
                   const std::function<int(FILE*)>& writeFile,
                   const std::function<int(FILE*)>& readFile, int32_t* cause);
// A save that failed: when no cause was given yet and the stream it wrote reports an error (a
// full disk, a failed flush), the cause is a failed write. -1.
int SaveFailed(FILE* stream, int32_t* cause);

}  // namespace LWRunTimeEnvironement

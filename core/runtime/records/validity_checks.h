#pragma once
// Header-level predicates that the users of travelling records run before trusting them (display
// pose files, installation-file entries, split cells, device identities, network request
// headers), a bounded text-to-integer conversion, and the element records that other parts keep
// in SLWArrays with their element initialisers.
//
// Every predicate reads only and returns 1 for valid, 0 for invalid (and for a null argument).
#include <cstddef>
#include <cstdint>

#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/display_pose_record.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
}

namespace lw {

// A display pose record as a .dpp file stores it (SLWDisplayPoseRecord), tested at its file
// offsets: size word 2904 at 0, filled word at 1544 not 0, the doubles at 1552 and 1560 above 0,
// the doubles at 1696 and 1704 larger in magnitude than 1e-7, the int32 at 1420 (the display's
// resID) at least 0 and the UTF-16 text at 608 (its uidStr) not empty. 0 when fewer than 2904
// bytes are given.
int IsValidDisplayPose(const void* record, size_t size);
int IsValidDisplayPose(const SLWDisplayPoseRecord& record);

// Entries of the installation-file parser (8-bit texts unless said).
struct SLWQuavViewEntry {
  char name[72];
  char pose[260];
  char content[260];
};
static_assert(sizeof(SLWQuavViewEntry) == 592);

struct SLWQuavUnitEntry {
  int32_t word;
  char unitName[72];
  char secondText[72];
  char address[72];
  int32_t port;
};
static_assert(sizeof(SLWQuavUnitEntry) == 224);

struct SLWQuavAssignEntry {
  SLWQuavViewEntry view;
  char16_t targetName[72];
  int32_t targetKind;  // 0..4
  SLWQuavUnitEntry unit;
};

// Name, pose and content all non-empty.
int IsCompleteQuavView(const SLWQuavViewEntry* entry);
// Unit name and address non-empty, port above 0.
int IsCompleteQuavUnit(const SLWQuavUnitEntry* entry);
// A complete view part, a non-empty target name and a target kind in 0..4.
int IsCompleteQuavAssign(const SLWQuavAssignEntry* entry);

// A cell of a display split: its third to sixth words.
struct SLWSplitCell {
  int32_t word0;
  int32_t word1;
  int32_t splitRow;
  int32_t splitCol;
  int32_t rowCount;
  int32_t colCount;
};

// Row and column at least 0, both counts at least 1.
int IsValidSplitCell(const SLWSplitCell* cell);
// 1 when splitRow, splitCol, splitRowQ and splitColQ of the device equal the cell's row, column,
// row count and column count; 0 for a null device or cell.
int SplitCellEquals(const SLWDeviceInfo* device, const SLWSplitCell* cell);

// resID at least 0 and uidStr not empty.
int HasDeviceIdentity(const SLWDeviceInfo& device);

// The first three int32 words of the payload of network-controller request 25: first in 0..104,
// second at least 0, third in 0..2. 0 when fewer than 12 bytes are given.
int IsValidRemoteRequestHeader(const void* payload, size_t size);

// Converts the decimal number at text (leading blanks, sign, digits; 0 without digits) that
// ends at end, reading at most 31 characters: with length above 31 end moves to text + 31. The
// character at end is replaced by a terminator for the conversion and put back afterwards, so
// the text is unchanged. Values beyond the int32 range are clamped to it.
void ParseLongPrefix(char* text, char* end, int32_t* value, int32_t length);

// A 3D marker or cave point.
struct SLWMarkerPoint {
  int32_t index;
  float x, y, z;
  float weight;

  // Index -1, position 0, weight 1.0; returns the point.
  static SLWMarkerPoint* Init(SLWMarkerPoint* point);
};
static_assert(sizeof(SLWMarkerPoint) == 20);

// A subscriber of a content-board slot.
struct SLWContentBoardSubscriber {
  int32_t agentId;  // the id the agent subscribed with
  LWRunTimeEnvironement::CLWAgent* agent;
};
// Agent id -1, no agent; returns the entry.
SLWContentBoardSubscriber* InitContentBoardSubscriber(SLWContentBoardSubscriber* entry);

// A vertex of a warp mesh (32 bytes).
struct SLWMeshVertex {
  double values[4];
};
static_assert(sizeof(SLWMeshVertex) == 32);
// All four values 0; returns the vertex.
SLWMeshVertex* InitMeshVertex(SLWMeshVertex* vertex);

// Indexed entries of the image helpers and of the transport-handler table.
struct SLWIndexedEntry6 {
  int32_t index;
  int32_t words[6];
  int32_t extra;  // left as allocated by the initialiser
};
struct SLWIndexedEntry10 {
  int32_t index;
  int32_t words[9];
};
struct SLWIndexedEntry5 {
  int32_t index;
  int32_t words[4];
};
static_assert(sizeof(SLWIndexedEntry6) == 32);
static_assert(sizeof(SLWIndexedEntry10) == 40);
static_assert(sizeof(SLWIndexedEntry5) == 20);

// Index -1 and the words 0 (the seventh word of the six-word entry stays); return the entry.
SLWIndexedEntry6* InitIndexedEntry6(SLWIndexedEntry6* entry);
SLWIndexedEntry10* InitIndexedEntry10(SLWIndexedEntry10* entry);
SLWIndexedEntry5* InitIndexedEntry5(SLWIndexedEntry5* entry);

}  // namespace lw

/*
 * Decides whether records from files, parsed entries and network payloads are fit to use, converts
 * bounded decimal text, and puts array elements into their starting state. Each predicate works in
 * the same order: null or short input is refused first, and fields are read only after that. Raw
 * bytes go through one copying reader, while typed structs are read directly. Nothing here keeps
 * state between calls, so the functions can be called in any order.
 */
#include "core/runtime/records/validity_checks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace lw {

namespace {

// Copies the value out because an address inside a byte buffer need not be aligned for T. There is
// no bounds check here, so callers must compare the size first.
template <typename T>
T ReadAt(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof(T));
  return value;
}

}  // namespace

int IsValidDisplayPose(const void* record, size_t size) {
  if (record == nullptr || size < static_cast<size_t>(kDisplayPoseSize)) return 0;
  const auto* bytes = static_cast<const uint8_t*>(record);
  if (ReadAt<int32_t>(bytes, 0) != kDisplayPoseSize) return 0;
  if (ReadAt<int32_t>(bytes, 1544) == 0) return 0;
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // along with zero and negative values.
  if (!(ReadAt<double>(bytes, 1552) > 0.0) || !(ReadAt<double>(bytes, 1560) > 0.0)) return 0;
  if (!(std::fabs(ReadAt<double>(bytes, 1696)) > 1e-7)) return 0;
  if (!(std::fabs(ReadAt<double>(bytes, 1704)) > 1e-7)) return 0;
  if (ReadAt<int32_t>(bytes, 1420) < 0) return 0;
  return ReadAt<char16_t>(bytes, 608) != 0 ? 1 : 0;
}

int IsValidDisplayPose(const SLWDisplayPoseRecord& record) {
  return IsValidDisplayPose(&record, sizeof record);
}

int IsCompleteQuavView(const SLWQuavViewEntry* entry) {
  if (entry == nullptr) return 0;
  return entry->name[0] != 0 && entry->pose[0] != 0 && entry->content[0] != 0 ? 1 : 0;
}

int IsCompleteQuavUnit(const SLWQuavUnitEntry* entry) {
  if (entry == nullptr) return 0;
  return entry->unitName[0] != 0 && entry->address[0] != 0 && entry->port > 0 ? 1 : 0;
}

// The unit part is not looked at, so an entry with an empty unit can still be complete.
int IsCompleteQuavAssign(const SLWQuavAssignEntry* entry) {
  if (entry == nullptr || IsCompleteQuavView(&entry->view) == 0) return 0;
  return entry->targetName[0] != 0 && entry->targetKind >= 0 && entry->targetKind <= 4 ? 1 : 0;
}

int IsValidSplitCell(const SLWSplitCell* cell) {
  if (cell == nullptr) return 0;
  return cell->splitRow >= 0 && cell->splitCol >= 0 && cell->rowCount >= 1 && cell->colCount >= 1
             ? 1
             : 0;
}

int SplitCellEquals(const SLWDeviceInfo* device, const SLWSplitCell* cell) {
  if (device == nullptr || cell == nullptr) return 0;
  return device->splitRow == cell->splitRow && device->splitCol == cell->splitCol &&
                 device->splitRowQ == cell->rowCount && device->splitColQ == cell->colCount
             ? 1
             : 0;
}

int HasDeviceIdentity(const SLWDeviceInfo& device) {
  return device.resID >= 0 && device.uidStr[0] != 0 ? 1 : 0;
}

// The size test must come first, since the last word read ends at byte 12.
int IsValidRemoteRequestHeader(const void* payload, size_t size) {
  if (payload == nullptr || size < 3 * sizeof(int32_t)) return 0;
  const auto* bytes = static_cast<const uint8_t*>(payload);
  const int32_t first = ReadAt<int32_t>(bytes, 0);
  const int32_t second = ReadAt<int32_t>(bytes, 4);
  const int32_t third = ReadAt<int32_t>(bytes, 8);
  return first >= 0 && first <= 104 && second >= 0 && third >= 0 && third <= 2 ? 1 : 0;
}

// The length only decides whether end is moved; up to 31, the caller's end is used as given. That
// character is written to, so the text must be writable even where it ends. With "123456" and end
// at text + 3, the '4' becomes the terminator, 123 is parsed and the '4' returns.
void ParseLongPrefix(char* text, char* end, int32_t* value, int32_t length) {
  if (text == nullptr || end == nullptr || value == nullptr) return;
  if (length > 31) end = text + 31;
  const char kept = *end;
  *end = '\0';
  const long long parsed = std::strtoll(text, nullptr, 10);
  *end = kept;
  // strtoll stops at the long long limits on overflow, so even 31 digits arrive here as a value
  // that clamps correctly.
  if (parsed > std::numeric_limits<int32_t>::max()) {
    *value = std::numeric_limits<int32_t>::max();
  } else if (parsed < std::numeric_limits<int32_t>::min()) {
    *value = std::numeric_limits<int32_t>::min();
  } else {
    *value = static_cast<int32_t>(parsed);
  }
}

SLWMarkerPoint* SLWMarkerPoint::Init(SLWMarkerPoint* point) {
  if (point == nullptr) return nullptr;
  point->index = -1;
  point->x = point->y = point->z = 0.0f;
  point->weight = 1.0f;
  return point;
}

SLWContentBoardSubscriber* InitContentBoardSubscriber(SLWContentBoardSubscriber* entry) {
  if (entry == nullptr) return nullptr;
  entry->agentId = -1;
  entry->agent = nullptr;
  return entry;
}

SLWMeshVertex* InitMeshVertex(SLWMeshVertex* vertex) {
  if (vertex == nullptr) return nullptr;
  for (double& v : vertex->values) v = 0.0;
  return vertex;
}

SLWIndexedEntry6* InitIndexedEntry6(SLWIndexedEntry6* entry) {
  if (entry == nullptr) return nullptr;
  entry->index = -1;
  for (int32_t& w : entry->words) w = 0;
  return entry;
}

SLWIndexedEntry10* InitIndexedEntry10(SLWIndexedEntry10* entry) {
  if (entry == nullptr) return nullptr;
  entry->index = -1;
  for (int32_t& w : entry->words) w = 0;
  return entry;
}

SLWIndexedEntry5* InitIndexedEntry5(SLWIndexedEntry5* entry) {
  if (entry == nullptr) return nullptr;
  entry->index = -1;
  for (int32_t& w : entry->words) w = 0;
  return entry;
}

}  // namespace lw

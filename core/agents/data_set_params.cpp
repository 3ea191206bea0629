/*
 * Fills and clears the parameter objects of two data sets: one carries a copied entry list, the
 * other two fixed arrays of byte records. SetRequest and SetRecords finish whatever can fail
 * before the first field changes, so a refused call leaves the earlier request intact. Both Reset
 * forms clear the own fields first and go on to the base class only for the full clear.
 */
#include "core/agents/data_set_params.h"

#include <cstring>

namespace LWRunTimeEnvironement {

CLWDSP_GUIData::CLWDSP_GUIData() {
  paramType = kType;
  vEntries.Init();
}

CLWDSP_GUIData::~CLWDSP_GUIData() = default;

int CLWDSP_GUIData::Reset(bool full) {
  hwndFrontend = nullptr;
  tInteraction = kNoInteraction;
  // Only the count drops; the buffer stays for the next request.
  vEntries.count = 0;
  if (full) CLWDataSetCreateParam::Reset(true);
  return 1;
}

int CLWDSP_GUIData::SetRequest(lwos::HWND window, int32_t interaction,
                               const GuiDataEntryArray& entries) {
  // Assign leaves the entries as they were when its allocation fails.
  if (!CopyOrFail([&] { return vEntries.Assign(entries) != 0; })) return -1;
  hwndFrontend = window;
  tInteraction = interaction;
  return 1;
}

int CLWDSP_AppFrontend::Reset(bool full) {
  hwndFrontend = nullptr;
  qDisplays = 0;
  std::memset(displays, 0, sizeof(displays));
  qOutputs = 0;
  std::memset(outputs, 0, sizeof(outputs));
  if (full) CLWDataSetCreateParam::Reset(true);
  return 1;
}

namespace {

bool IsUsableCount(int32_t count, const void* records) {
  // A null source is accepted with count 0, since nothing is read from it then.
  return count >= 0 && count <= kFrontendRecordSlots && (count == 0 || records != nullptr);
}

template <size_t Size>
void CopyRecords(uint8_t (&slots)[kFrontendRecordSlots][Size], int32_t count, const void* records) {
  // With one display record, 84 bytes are copied and the other 336 - 84 = 252 are zeroed.
  const size_t bytes = static_cast<size_t>(count) * Size;
  if (bytes != 0) std::memcpy(slots, records, bytes);
  std::memset(reinterpret_cast<uint8_t*>(slots) + bytes, 0, sizeof(slots) - bytes);
}

}  // namespace

int CLWDSP_AppFrontend::SetRecords(lwos::HWND window, int32_t displayCount,
                                   const void* displayRecords, int32_t outputCount,
                                   const void* outputRecords) {
  if (!IsUsableCount(displayCount, displayRecords) || !IsUsableCount(outputCount, outputRecords)) {
    return 0;
  }
  hwndFrontend = window;
  qDisplays = displayCount;
  CopyRecords(displays, displayCount, displayRecords);
  qOutputs = outputCount;
  CopyRecords(outputs, outputCount, outputRecords);
  return 1;
}

}  // namespace LWRunTimeEnvironement

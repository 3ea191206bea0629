/*
 * Answers from the raw buffers of a control-data block whether it holds sets and which entry fits
 * a name and path. HasSets gates the search on the type, the summary and the work buffer. The
 * search then limits its count to what the work buffer holds and copies out one entry at a time,
 * first for an exact path, then for the folder. The block is only read.
 */
#include "core/imaging/records/calib_set_info_queries.h"

#include <cstring>
#include <string_view>

#include "core/runtime/base/fixed_text.h"
#include "core/runtime/files/file_names.h"

namespace lw {

namespace {

int32_t SummaryCount(const SLWUMA_GUICtrlData& holder) {
  if (holder.initBuffer == nullptr || holder.initSize < sizeof(SLWCalibSetChangeSummary)) {
    return 0;
  }
  SLWCalibSetChangeSummary summary;
  std::memcpy(&summary, holder.initBuffer, sizeof summary);
  return summary.count;
}

// The number of entries that may be read: the summary's count, at most what the work buffer
// holds whole.
int32_t ReadableCount(const SLWUMA_GUICtrlData& holder) {
  const int32_t count = SummaryCount(holder);
  const uint32_t whole = holder.workSize / sizeof(SLWCalibSetChangeInfo);
  // Relies on HasSets having checked that count is above 0: a negative one would turn into a huge
  // unsigned value and yield whole. With 916-byte entries, a count of 5 and 1016 bytes give 1016 /
  // 916 = 1, so the cut second entry stays unread.
  return static_cast<uint32_t>(count) < whole ? count : static_cast<int32_t>(whole);
}

SLWCalibSetChangeInfo EntryAt(const SLWUMA_GUICtrlData& holder, int32_t i) {
  SLWCalibSetChangeInfo info;
  std::memcpy(&info, holder.workBuffer + static_cast<size_t>(i) * sizeof info, sizeof info);
  return info;
}

}  // namespace

int HasSets(const SLWUMA_GUICtrlData* holder) {
  if (holder == nullptr || holder->type == 0) return 0;
  return SummaryCount(*holder) > 0 && holder->workBuffer != nullptr && holder->workSize > 0 ? 1 : 0;
}

int FindSetByNameAndPath(const SLWUMA_GUICtrlData* holder, int32_t* index, const char16_t* path,
                         const char16_t* name) {
  int32_t found = -1;
  if (HasSets(holder) == 1 && path != nullptr && name != nullptr) {
    const int32_t count = ReadableCount(*holder);
    for (int32_t i = 0; i < count && found < 0; ++i) {
      const SLWCalibSetChangeInfo info = EntryAt(*holder, i);
      if (FixedTextEquals(info.name, name) && FixedTextEquals(info.path, path)) found = i;
    }
    const std::u16string_view wanted(path);
    const size_t slash = LastSeparatorOf(wanted);
    if (found < 0 && slash != std::u16string_view::npos) {
      const std::u16string_view folder = wanted.substr(0, slash + 1);
      for (int32_t i = 0; i < count && found < 0; ++i) {
        const SLWCalibSetChangeInfo info = EntryAt(*holder, i);
        if (FixedTextEquals(info.name, name) && FieldView(info.path).starts_with(folder)) {
          found = i;
        }
      }
    }
  }
  if (index != nullptr) *index = found;
  return found >= 0 ? 1 : 0;
}

}  // namespace lw

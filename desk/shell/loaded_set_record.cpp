/*
 * Keeps the state of one file load and judges the core's summary of it. Fill starts a record by
 * way of Reset, and LoadedClean reads the block through Summary.
 */
#include "desk/shell/loaded_set_record.h"

#include <cstring>

#include "desk/shell/core_library.h"

namespace lumadesk {

void LoadedSetRecord::Reset() {
  // The block is released through the core, so this step is skipped when no core is loaded.
  if (IsCoreLoaded()) Core().Destroy(block);
  path.clear();
  loadTime = QDateTime();
  found = QFileInfo();
  exists = false;
  word = 1;
  result = 0;
}

void LoadedSetRecord::Fill(const QString& file) {
  Reset();
  path = file;
  loadTime = QDateTime::currentDateTime();
  found = QFileInfo(file);
  exists = found.exists();
}

// All zeros count as clean; 3 loaded of 4 processed do not.
int IsChangeSummaryClean(const SLWChangeSummary& summary) {
  return summary.loaded == summary.count && summary.failed == 0 && summary.problems == 0 ? 1 : 0;
}

int IsTextNonEmpty(const QString& text) {
  return text.isEmpty() ? 0 : 1;
}

bool LoadedSetRecord::Summary(SLWChangeSummary* summary) const {
  *summary = {};
  if (block.type != 21 || block.initBuffer == nullptr || block.initSize < sizeof *summary) {
    return false;
  }
  std::memcpy(summary, block.initBuffer, sizeof *summary);
  return true;
}

bool LoadedSetRecord::LoadedClean() const {
  // A record without the core's summary counts as clean.
  SLWChangeSummary summary;
  return !Summary(&summary) || IsChangeSummaryClean(summary) == 1;
}

}  // namespace lumadesk

#include "desk/shell/loaded_set_record.h"

#include <cstring>

#include "desk/shell/core_library.h"

namespace lumadesk {

void LoadedSetRecord::Reset() {
  if (IsCoreLoaded()) Core().Destroy(block);
  path.clear();
  loadTime = QDateTime();
  found = QFileInfo();
  exists = false;
  word = 1;
}

void LoadedSetRecord::Fill(const QString& file) {
  Reset();
  path = file;
  loadTime = QDateTime::currentDateTime();
  found = QFileInfo(file);
  exists = found.exists();
}

bool LoadedSetRecord::LoadedClean() const {
  // The summary in the init block: entries loaded cleanly, failures, entries, the load's word.
  if (block.type != 21 || block.initBuffer == nullptr || block.initSize < 16) return true;
  int32_t summary[4];
  std::memcpy(summary, block.initBuffer, sizeof summary);
  return summary[0] == summary[2] && summary[1] == 0 && summary[3] == 0;
}

}  // namespace lumadesk

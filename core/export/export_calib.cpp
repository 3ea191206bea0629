/*
 * Moves displays into and out of an export's owning list and keeps the owner pointer in step with
 * it; a display passes to the list only when the add returns 1.
 */
#include "core/export/export_calib.h"

namespace lw {

int AddExportDisplay(SLWExportDisplay* display, SLWExportCalib* exportCalib) {
  if (display == nullptr || exportCalib == nullptr) return 0;
  if (exportCalib->displays.Contains(display)) {
    // The links stay as they are: clearing them here would cut the list.
    display->owner = exportCalib;
    return 1;
  }
  // A display still linked into another export would tie the two lists together.
  if (display->owner != nullptr && display->owner->displays.Contains(display)) return 0;
  display->next = nullptr;
  display->previous = nullptr;
  if (!exportCalib->displays.PushBack(display)) return 0;
  display->owner = exportCalib;
  return 1;
}

int RemoveExportDisplay(SLWExportDisplay* display, SLWExportCalib* exportCalib) {
  if (display == nullptr || exportCalib == nullptr) return 0;
  if (!exportCalib->displays.FindAndUnlink(display)) return 0;
  display->owner = nullptr;
  display->next = nullptr;
  display->previous = nullptr;
  return 1;
}

}  // namespace lw

/*
 * Manages the calibrations prepared for export and the displays linked into them. A display's
 * owner pointer and its place in that owner's list have to agree, so linking and unlinking go
 * through AddExportDisplay and RemoveExportDisplay, and MoveExportDisplays is built on both. Clear
 * empties a calibration together with its displays, and Assign starts with Clear before it copies
 * everything but the displays.
 */
#include "core/imaging/records/export_calib.h"

#include <cstring>

namespace lw {

SLWExportDisplay::SLWExportDisplay() {
  bytes.Init();
  words.Init();
}

// Owner, links, core name, coverage and compound record are left alone, so a display that is in a
// list stays in it.
void SLWExportDisplay::Clear(SLWExportDisplay* display) {
  if (display == nullptr) return;
  for (SLWWarpGrid& grid : display->grids) SLWWarpGrid::Clear(&grid);
  for (SLWImage& image : display->images) SLWImage::Reset(&image);
  display->bytes.Reserve(0, false);
  display->words.Reserve(0, false);
}

// The size word and the calibration's own links to its neighbours keep their values. Pointers to
// the displays it held are dangling afterwards, because the list deletes them.
void SLWExportCalib::Clear(SLWExportCalib* exportCalib) {
  if (exportCalib == nullptr) return;
  exportCalib->displays.Clear();
  SLWMask::Clear(&exportCalib->mask);
  SLWWarpGrid::Clear(&exportCalib->grid);
  exportCalib->compound = SLWCalibCompound();
  std::memset(exportCalib->name, 0, sizeof(exportCalib->name));
  exportCalib->edgeBlend = SLWEdgeBlendBlock();
  exportCalib->bValid = 0;
  exportCalib->iWord = 0;
  exportCalib->colorFactors = SLWColorFactors::Defaults();
}

int SLWExportCalib::Assign(SLWExportCalib* destination, const SLWExportCalib* source) {
  if (destination == nullptr || source == nullptr) return 0;
  // This test must come before Clear, which would otherwise wipe the source as well.
  if (destination == source) return 1;
  // From here on the old content is gone. If the mask or the grid fails to copy, the result is 0
  // but the destination already holds the source's plain fields and has lost its displays.
  Clear(destination);
  destination->bValid = source->bValid;
  destination->iWord = source->iWord;
  destination->colorFactors = source->colorFactors;
  destination->headerSize = source->headerSize;
  destination->compound = source->compound;
  destination->edgeBlend = source->edgeBlend;
  std::memcpy(destination->name, source->name, sizeof destination->name);
  return SLWMask::CopyFrom(&destination->mask, &source->mask) == 1 &&
                 SLWWarpGrid::CopyFrom(&destination->grid, &source->grid) == 1
             ? 1
             : 0;
}

namespace {

// Exact comparison of two terminated texts of at most n units.
template <typename CharT>
bool SameText(const CharT* a, const CharT* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
    // Both texts end here, so whatever lies behind the terminator does not count.
    if (a[i] == 0) return true;
  }
  // Texts that agree in all n units without a terminator count as equal too.
  return true;
}

bool NamesCore(const char* name, size_t n) {
  return name != nullptr && n > 0 && name[0] != 0;
}

// The filter's core is compared with the display's core, and the local core stands in for
// whichever of the two is empty. With local core "local", a filter "local" takes a display without
// a core name, while a filter "other" refuses it. If both are empty the display matches even when
// the local name is missing.
bool CoreMatches(const SLWExportTransferTask& filter, const SLWExportDisplay& display,
                 const char* localCore) {
  constexpr size_t kCore = sizeof(display.coreName);
  const bool hasLocal = localCore != nullptr && localCore[0] != 0;
  const bool displayHasCore = NamesCore(display.coreName, kCore);
  if (NamesCore(filter.szCore, sizeof(filter.szCore))) {
    if (displayHasCore) return SameText(display.coreName, filter.szCore, kCore);
    return hasLocal && SameText(filter.szCore, localCore, kCore);
  }
  if (!displayHasCore) return true;
  return hasLocal && SameText(display.coreName, localCore, kCore);
}

}  // namespace

int MoveExportDisplays(const SLWExportTransferTask* filter, SLWExportCalib* destination,
                       SLWExportCalib* source, const char* localCore) {
  // One export as both source and destination is refused: matched displays would be appended again
  // behind the walk, and with two of them it would never end.
  if (filter == nullptr || destination == nullptr || source == nullptr || destination == source ||
      SLWExportTransferTask::IsValid(filter) != 1) {
    return 0;
  }
  constexpr size_t kName = sizeof(filter->szDevice) / sizeof(filter->szDevice[0]);
  int moved = 0;
  SLWExportDisplay* display = source->displays.head;
  while (display != nullptr) {
    // Taken before the removal, which clears the display's links.
    SLWExportDisplay* following = display->next;
    const bool nameMatches = filter->szDevice[0] == 0 ||
                             SameText(display->compound.PrjInfo.descStr, filter->szDevice, kName);
    // The removal has to come first, because AddExportDisplay refuses a display that its owner's
    // list still holds.
    if (nameMatches && CoreMatches(*filter, *display, localCore) &&
        RemoveExportDisplay(display, source) == 1) {
      if (AddExportDisplay(display, destination) == 1) {
        ++moved;
      } else {
        // A display the destination did not take goes back to the end of the source list, so its
        // position there can change and it is not counted.
        source->displays.PushBack(display);
        display->owner = source;
      }
    }
    display = following;
  }
  return moved;
}

SLWExportDisplay* ExportDisplayAt(SLWExportCalib* exportCalib, int32_t index) {
  SLWExportDisplay* d = exportCalib != nullptr ? exportCalib->displays.head : nullptr;
  // An index of zero or below yields the first display, since the loop does not run.
  for (int32_t i = 0; d != nullptr && i < index; ++i) d = d->next;
  return d;
}

// The display's owner is dereferenced here, so it must be null or point to a live export.
int AddExportDisplay(SLWExportDisplay* display, SLWExportCalib* exportCalib) {
  if (display == nullptr || exportCalib == nullptr) return 0;
  // A display already in the list keeps its position, and its owner is written again.
  if (exportCalib->displays.Contains(display)) {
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
  // Membership is decided by the list and not by the owner field. A display that is not found
  // keeps its owner and links.
  if (!exportCalib->displays.FindAndUnlink(display)) return 0;
  display->owner = nullptr;
  display->next = nullptr;
  display->previous = nullptr;
  return 1;
}

int ClearExportDisplayMarks(SLWExportDisplay* display) {
  if (display == nullptr) return 0;
  // A copied record carries its original's owner without being in that list, so a set owner alone
  // is no reason to refuse.
  if (display->owner != nullptr && display->owner->displays.Contains(display)) return 0;
  display->owner = nullptr;
  display->next = nullptr;
  display->previous = nullptr;
  return 1;
}

int CopyViewBlock(SLWExportDisplay* display, const SLWMapCoverage* coverage) {
  if (display == nullptr || coverage == nullptr) return 0;
  display->coverage = *coverage;
  return 1;
}

}  // namespace lw

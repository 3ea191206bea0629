/*
 * Turns the monitors marked in the OS device list into display definitions, cuts some of them into
 * grid cells, and publishes them as display resources. The root scheduler's SetUpDisplays runs the
 * whole chain: splits and custom names come from the GUI service, definitions are built under the
 * device list's lock, the resource list is written, and then custom resources, calibrations and
 * compounds are brought in line with it. A second path maps stored display id strings back to
 * present monitors, first by exact string and then by looser matches. Both paths copy what they
 * need out of the device list, because its pointers are used only while the data set is held.
 */
#include "core/api/requests/display_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/displays/os_info_displays.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/api/startup/log_writers.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/base/fixed_text.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {

using lw::FieldView;

namespace {

// The scan stops at capacity, so a field filled to its last character without a terminator is
// still read within its bounds. Null gives an empty view. The view refers to the caller's buffer
// and must not outlive it.
std::u16string_view Text(const char16_t* text, size_t capacity) {
  if (text == nullptr) return {};
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return std::u16string_view(text, n);
}

// Widens character by character without decoding, so it is meant for plain ASCII such as the
// formatted numbers below; other text goes through Utf8ToUtf16.
std::u16string Ascii(const char* text) {
  std::u16string out;
  for (; *text != 0; ++text) out.push_back(static_cast<char16_t>(*text));
  return out;
}

// The difference is taken in 64 bits because two int32 coordinates can lie further apart than
// int32 holds: -2000000000 to 2000000000 gives 4000000000, which is cut to INT32_MAX. An empty or
// reversed range gives 0.
int32_t ClampedSize(int32_t low, int32_t high) {
  const int64_t size = int64_t{high} - low;
  return size > 0 ? static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)) : 0;
}

// The first monitor entry of an adapter that the resolution marked; null for none.
const lw::OSDisplayDevice* MarkedEntry(const lw::SLWOutDevice& adapter) {
  for (int32_t i = 0; i < adapter.monitorDevices.count; ++i) {
    if (adapter.monitorDevices.data[i].iState != 0) return &adapter.monitorDevices.data[i];
  }
  return nullptr;
}

// Boundaries of n parts of size from origin: the first (size mod n) parts one pixel wider.
std::vector<int32_t> Boundaries(int32_t origin, int32_t size, int32_t n) {
  // Part i runs from b[i] to b[i + 1], hence one entry more than there are parts. The last
  // boundary is exactly origin + size, so no pixel is lost or covered twice: origin 0, size 1001
  // and n 3 give 0, 334, 668, 1001. n must be at least 1.
  std::vector<int32_t> b(static_cast<size_t>(n) + 1);
  b[0] = origin;
  const int32_t part = size / n;
  int32_t remainder = size % n;
  for (int32_t i = 1; i <= n; ++i) {
    b[static_cast<size_t>(i)] = b[static_cast<size_t>(i) - 1] + part + (remainder > 0 ? 1 : 0);
    if (remainder > 0) --remainder;
  }
  return b;
}

// Columns (or rows) of a split: count + 1, at least 1, at most one per 64 pixels.
int32_t CellCount(int32_t count, int32_t workSize, int32_t monitorSize) {
  // count is the number of dividing lines, so 1 makes two parts. The sum is 64 bits wide so that
  // INT32_MAX does not overflow, and a negative count ends as one part.
  int64_t n = int64_t{count} + 1;
  if (n < 1) n = 1;
  const int64_t smaller = std::min(workSize, monitorSize);
  // The smaller of the two sizes decides, since the work and the monitor area get the same number
  // of parts. With count 9 and 500 pixels, 500 / 10 is 50, so n falls to 500 / 64 = 7. Below 64
  // pixels the division gives 0, which the last line raises to 1.
  if (smaller / n < 64) n = smaller / 64;
  return static_cast<int32_t>(std::max<int64_t>(n, 1));
}

// Puts the split segment between the prefix and the last part of an id: "A\B" and "C" with row 1,
// column 0 become "A\B\SPLITWND_1x0_\C". FindDisplayByIdString takes this form apart again by its
// next-to-last backslash and the "SPLITWND_" start, so the two must change together.
std::u16string SplitId(std::u16string_view prefix, int32_t row, int32_t column,
                       std::u16string_view last) {
  char middle[48];
  std::snprintf(middle, sizeof(middle), "\\SPLITWND_%ix%i_\\", row, column);
  std::u16string id(prefix);
  id += Ascii(middle);
  id += last;
  return id;
}

// Row comes before column, as in SplitId, so name and id string of a cell show the same pair.
std::u16string CellName(std::u16string_view base, int32_t row, int32_t column) {
  char suffix[40];
  std::snprintf(suffix, sizeof(suffix), "  [ %i,%i ]", row, column);
  return std::u16string(base) + Ascii(suffix);
}

// The id string counts only when string ids are switched on and the split carries one. In all
// other cases the split's adapter number is compared with the definition's iSysEnum.
bool MatchesSplit(const SLWOutputWindowDef& definition, const lw::SLWDisplaySplit& split) {
  if (lw::GlobalUseStringID != 0 && split.strDispID[0] != 0) {
    return FieldView(definition.uidStr) == FieldView(split.strDispID);
  }
  return definition.iSysEnum == split.iAdapter;
}

}  // namespace

// Joins up to three parts, each left out when its source is missing: index 1, "ABC" and
// "MONITOR\XYZ\0001" give "D2 ABC (XYZ)". A negative index drops the number, a null monitorText
// the name, and an id without a non-empty part between its first two backslashes the bracket.
void MakeDisplayName(int32_t index, const char* monitorText,
                     char16_t (&target)[kResourceNameLength], const char16_t* deviceId) {
  std::u16string name;
  if (index >= 0) {
    char number[16];
    std::snprintf(number, sizeof(number), "D%i ", index + 1);
    name = Ascii(number);
  }
  if (monitorText != nullptr) {
    size_t n = 0;
    while (n < lw::kDisplayNameLength && monitorText[n] != 0) ++n;
    name += lwos::Utf8ToUtf16(std::string_view(monitorText, n));
  }
  const std::u16string_view id = Text(deviceId, kResourcePathLength);
  const size_t first = id.find(u'\\');
  // Without a first backslash there is nothing to search behind; npos is handed on so that first +
  // 1 does not wrap round to 0 and find a backslash from the start.
  const size_t second = first == std::u16string_view::npos ? first : id.find(u'\\', first + 1);
  if (second != std::u16string_view::npos && second > first + 1) {
    name += u" (";
    name += id.substr(first + 1, second - first - 1);
    name += u")";
  }
  lw::StoreFixedText(target, name);
}

// Must run before FillWindowDefFromMonitor, which builds the shown name from iSysEnum and fills
// orgDescStr only if it is still empty after this method.
void FillWindowDefFromAdapter(SLWOutputWindowDef* definition, const lw::SLWOutDevice& adapter,
                              const lw::SLWMonitorModeRecord& monitor) {
  const lw::SLWOSMonitorInfo& info = monitor.monitor;
  definition->firstWord = monitor.iDisplay;
  // The rectangles hold left, top, right and bottom, while the definition holds position and size.
  // A monitor from 1920 to 3840 gets rMonX 1920 and rMonW 1920.
  definition->rDimX = info.rcWork[0];
  definition->rDimY = info.rcWork[1];
  definition->rDimW = ClampedSize(info.rcWork[0], info.rcWork[2]);
  definition->rDimH = ClampedSize(info.rcWork[1], info.rcWork[3]);
  definition->rMonX = info.rcMonitor[0];
  definition->rMonY = info.rcMonitor[1];
  definition->rMonW = ClampedSize(info.rcMonitor[0], info.rcMonitor[2]);
  definition->rMonH = ClampedSize(info.rcMonitor[1], info.rcMonitor[3]);
  definition->iModeWords[0] = monitor.iWords[0];
  definition->iModeWords[1] = monitor.iWords[1];
  definition->tDevClass = monitor.iWordA;
  definition->iClassWord = monitor.iWordB;
  definition->iMonitor = monitor.iIndex;
  definition->SetMode(monitor.mode);
  definition->bPresent = 1;
  definition->extWord2 = (info.dwFlags & 1u) != 0 ? 1 : 0;
  const std::u16string name = lwos::Utf8ToUtf16(FieldView(monitor.szMonitorName));
  // descStr is only provisional, as FillWindowDefFromMonitor replaces it with the composed name;
  // orgDescStr keeps the monitor's own name when there is one.
  lw::StoreFixedText(definition->descStr, name);
  lw::StoreFixedText(definition->orgDescStr, name);
  definition->iSysEnum = adapter.index;
  definition->displayDevice = adapter.device;
}

// Adds what belongs to the single monitor: its id string, its interface name and, if the registry
// list knows the id, the data from its EDID. The id string is stored first because the lookup
// below searches by it.
void FillWindowDefFromMonitor(SLWOutputWindowDef* definition, const lw::OSDisplayDevice& entry,
                              const lw::SLWMonitorRegistryList* identification) {
  lw::StoreFixedText(definition->uidStr, FieldView(entry.desc.DeviceID));
  definition->interfaceName = entry.interfaceName;
  const lw::SLWMonitorRecord* known =
      identification != nullptr && identification->bFound != 0
          ? lw::FindOutputDisplayById(identification, definition->uidStr)
          : nullptr;
  // A record's EDID fields are used only when the record is valid and its EDID was parsed;
  // otherwise the name is composed without a monitor text.
  const bool parsed =
      known != nullptr && known->bValid != 0 && (known->fEdid & lw::kEdidParsed) != 0;
  const char* text =
      parsed && (known->fEdid & lw::kEdidMonitorName) != 0 ? known->monitorName : nullptr;
  MakeDisplayName(definition->iSysEnum, text, definition->descStr, definition->uidStr);
  if (known != nullptr) {
    // A known monitor overrides the class taken from the adapter: 1 when its parsed EDID gives no
    // positive width or height in centimetres, otherwise 0. A monitor that is not in the list
    // keeps the adapter's value.
    definition->tDevClass = parsed && (known->qMaxWidthCm < 1 || known->qMaxHeightCm < 1) ? 1 : 0;
  }
  if (definition->orgDescStr[0] == 0) {
    std::memcpy(definition->orgDescStr, definition->descStr, sizeof(definition->orgDescStr));
  }
}

// Cuts a display into rows times columns cells. The definition itself becomes cell 0,0 and the
// others are inserted right behind it, row by row. Returns 1 when split, 0 when the split is
// unusable or leaves a single cell or the id strings cannot carry it, and -1 when memory runs out.
int SplitDisplayDefinition(SLWDisplayResourceList* list, SLWOutputWindowDef* definition,
                           const lw::SLWDisplaySplit& split) {
  if (lw::IsUsableDisplaySplit(split) != 1) return 0;
  const int32_t columns = CellCount(split.qHorizontal, definition->rDimW, definition->rMonW);
  const int32_t rows = CellCount(split.qVertical, definition->rDimH, definition->rMonH);
  if (columns == 1 && rows == 1) return 0;
  const std::u16string_view id = FieldView(definition->uidStr);
  // The segment goes in front of the last part of the id, so an id without a backslash cannot be
  // split.
  const size_t cut = id.rfind(u'\\');
  if (cut == std::u16string_view::npos) return 0;
  const std::u16string_view prefix = id.substr(0, cut);
  const std::u16string_view last = id.substr(cut + 1);
  // Every cell's string must fit, or the cells could not be told apart.
  if (SplitId(prefix, rows - 1, columns - 1, last).size() >= kResourcePathLength) return 0;

  // Work area and monitor area are divided separately with the same counts, so a cell's work area
  // is its share of the whole work area and not the overlap with its monitor part. For a monitor
  // height of 1080, a work height of 1040 and two rows, row 1 has its monitor part at 540 and its
  // work part at 520.
  const std::vector<int32_t> workX = Boundaries(definition->rDimX, definition->rDimW, columns);
  const std::vector<int32_t> workY = Boundaries(definition->rDimY, definition->rDimH, rows);
  const std::vector<int32_t> monX = Boundaries(definition->rMonX, definition->rMonW, columns);
  const std::vector<int32_t> monY = Boundaries(definition->rMonY, definition->rMonH, rows);
  const std::u16string baseName(FieldView(definition->descStr));
  // The undivided size is kept here because the definition's own size is reduced at the end, and
  // each cell must record the original.
  const int32_t wholeW = definition->rMonW;
  const int32_t wholeH = definition->rMonH;
  // Taken before the first insertion: putting each new cell in front of this same neighbour leaves
  // them in row and column order behind the definition.
  SLWOutputWindowDef* following = definition->next;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      // Cell 0,0 is the definition itself. It is changed only after the loop, since each other
      // cell starts as a copy of it.
      if (r == 0 && c == 0) continue;
      auto* cell = new (std::nothrow) SLWOutputWindowDef();
      if (cell == nullptr) return -1;
      cell->CopyFrom(*definition);
      // The copy must enter the list without neighbours of its own. extWord3 is cleared because
      // BuildDisplayDefinitions marks a single display with it, and that mark stays with cell 0,0.
      cell->next = cell->previous = nullptr;
      cell->extWord3 = 0;
      const size_t rc = static_cast<size_t>(r);
      const size_t cc = static_cast<size_t>(c);
      cell->rDimX = workX[cc];
      cell->rDimW = workX[cc + 1] - workX[cc];
      cell->rDimY = workY[rc];
      cell->rDimH = workY[rc + 1] - workY[rc];
      cell->rMonX = monX[cc];
      cell->rMonW = monX[cc + 1] - monX[cc];
      cell->rMonY = monY[rc];
      cell->rMonH = monY[rc + 1] - monY[rc];
      lw::StoreFixedText(cell->uidStr, SplitId(prefix, r, c, last));
      lw::StoreFixedText(cell->descStr, CellName(baseName, r, c));
      std::memcpy(cell->orgDescStr, cell->descStr, sizeof(cell->orgDescStr));
      cell->splitRow = r;
      cell->splitCol = c;
      cell->splitRowQ = rows;
      cell->splitColQ = columns;
      cell->splitOrgDispW = wholeW;
      cell->splitOrgDispH = wholeH;
      list->InsertBefore(cell, following);
    }
  }
  // Only the sizes change for cell 0,0: the first boundary is the origin, so its position already
  // fits.
  definition->rDimW = workX[1] - workX[0];
  definition->rDimH = workY[1] - workY[0];
  definition->rMonW = monX[1] - monX[0];
  definition->rMonH = monY[1] - monY[0];
  lw::StoreFixedText(definition->descStr, baseName + u"  [ 0,0 ]");
  std::memcpy(definition->orgDescStr, definition->descStr, sizeof(definition->orgDescStr));
  // From here on the undivided id string is gone from the list, and each cell answers only to its
  // own.
  lw::StoreFixedText(definition->uidStr, SplitId(prefix, 0, 0, last));
  definition->splitRow = 0;
  definition->splitCol = 0;
  definition->splitRowQ = rows;
  definition->splitColQ = columns;
  definition->splitOrgDispW = wholeW;
  definition->splitOrgDispH = wholeH;
  return 1;
}

int BuildDisplayDefinitions(const OutDeviceList& adapters,
                            const lw::SLWMonitorRegistryList* identification,
                            const lw::DisplaySplitArray& splits, int32_t frontendMonitor,
                            SLWDisplayResourceList* list, int32_t* layout) {
  *layout = kDisplayLayoutUndetermined;
  // A registry list in which nothing was found is treated like a missing one, so the definitions
  // are built from the adapter data alone.
  if (identification != nullptr &&
      (identification->bFound == 0 || identification->monitors.Count() == 0)) {
    identification = nullptr;
  }
  int32_t kinds[3] = {};  // other, 1, 2
  int32_t siblingLayout = kDisplayLayoutUndetermined;
  bool offFrontend = false;
  for (const lw::SLWOutDevice* adapter = adapters.head; adapter != nullptr;
       adapter = adapter->next) {
    const lw::OSDisplayDevice* entry = MarkedEntry(*adapter);
    // An adapter without a marked monitor or without a monitor record yields no definition, and it
    // does not count for the layout either.
    if (entry == nullptr || adapter->pMonitor == nullptr) continue;
    auto* definition = new (std::nothrow) SLWOutputWindowDef();
    if (definition == nullptr) {
      list->Clear();
      return -1;
    }
    definition->displayDevice.cb = lw::kDisplayDeviceDescSize;
    definition->tDevClass = 2;
    FillWindowDefFromAdapter(definition, *adapter, *adapter->pMonitor);
    FillWindowDefFromMonitor(definition, *entry, identification);
    // Counts how the adapters are selected, as the layout depends on the mixture. For the kind 2
    // adapter the shape of its monitor is remembered too; a square one counts as tall.
    if (adapter->bSelected == 1) {
      ++kinds[1];
    } else if (adapter->bSelected == 2) {
      ++kinds[2];
      siblingLayout = definition->rMonW > definition->rMonH ? kDisplayLayoutSiblingWide
                                                            : kDisplayLayoutSiblingTall;
    } else {
      ++kinds[0];
    }
    // Marks the first display that is not on the front end's monitor. If all of them are on it,
    // the head of the list gets the mark after the loop, so a non-empty list has one marked
    // display.
    if (!offFrontend && definition->firstWord != frontendMonitor) {
      definition->extWord3 = 1;
      offFrontend = true;
    }
    list->PushBack(definition);
  }
  // No displays is a valid outcome: the list stays empty, the layout undetermined and the result
  // 1.
  if (list->head == nullptr) return 1;
  if (!offFrontend) list->head->extWord3 = 1;

  // Splitting waits until all displays are built, so the layout counts whole displays and not
  // cells. A split that fits no display is passed over, and one refused with 0 leaves its display
  // whole.
  for (int32_t i = 0; i < splits.count; ++i) {
    const lw::SLWDisplaySplit& split = splits.data[i];
    SLWOutputWindowDef* matched = list->head;
    while (matched != nullptr && !MatchesSplit(*matched, split)) matched = matched->next;
    if (matched != nullptr) SplitDisplayDefinition(list, matched, split);
  }

  // One adapter of another kind is enough to leave the layout undetermined. Otherwise a single
  // kind 1 gives "one", a single kind 2 alone gives its wide or tall layout, and two or more in
  // whatever mixture give "several".
  if (kinds[1] + kinds[2] == 0 || kinds[0] != 0) {
    *layout = kDisplayLayoutUndetermined;
  } else if (kinds[2] == 0) {
    *layout = kinds[1] == 1 ? kDisplayLayoutOne : kDisplayLayoutSeveral;
  } else if (kinds[1] != 0 || kinds[2] > 1) {
    *layout = kDisplayLayoutSeveral;
  } else {
    *layout = siblingLayout;
  }
  return 1;
}

// Compares the two lists without regard to order, so displays that were merely enumerated
// differently count as unchanged.
bool SameDisplayResources(const SLWDeviceInfoArray& a, const SLWDeviceInfoArray& b) {
  if (a.count != b.count) return false;
  const auto same = [](const lw::SLWDeviceInfo& x, const lw::SLWDeviceInfo& y) {
    // The present and primary flags count; the off-front-end flag does not.
    return x.iWord0 == y.iWord0 && FieldView(x.uidStr) == FieldView(y.uidStr) &&
           FieldView(x.orgDescStr) == FieldView(y.orgDescStr) && x.resID == y.resID &&
           x.tDevClass == y.tDevClass && x.bPresent == y.bPresent && x.bPrimary == y.bPrimary &&
           x.rDimX == y.rDimX && x.rDimY == y.rDimY && x.rDimW == y.rDimW && x.rDimH == y.rDimH &&
           x.bitsPerPixel == y.bitsPerPixel && x.refreshRate == y.refreshRate;
  };
  // Each entry of b may be paired once, which keeps duplicates honest: {X, X} against {X, Y} fails
  // at the second X. As the counts are equal, checking from a's side is enough. Two empty lists
  // are the same.
  std::vector<bool> matched(static_cast<size_t>(b.count), false);
  for (int32_t i = 0; i < a.count; ++i) {
    bool found = false;
    for (int32_t j = 0; j < b.count && !found; ++j) {
      if (!matched[static_cast<size_t>(j)] &&
          FieldView(a.data[i].uidStr) == FieldView(b.data[j].uidStr) &&
          same(a.data[i], b.data[j])) {
        matched[static_cast<size_t>(j)] = true;
        found = true;
      }
    }
    if (!found) return false;
  }
  return true;
}

// Looks an id string up in two ways. Without definitions it tries the exact string and then the
// ids that differ only behind the last backslash; with definitions it goes through the monitor
// each stored path was resolved to. Returns 1 with index set; exact tells whether the string
// itself was found, and count how many entries came into question.
int FindDisplayByIdString(int32_t* exact, int32_t* count, int32_t* index,
                          const SLWDeviceInfoArray* list, const char16_t* id,
                          const lw::DisplayAdapterDefArray* definitions) {
  *exact = 0;
  *count = 0;
  *index = -1;
  const std::u16string_view wanted = Text(id, kResourcePathLength);
  if (list == nullptr || list->count == 0 || wanted.empty()) return 0;
  const auto findExact = [&](std::u16string_view text) {
    for (int32_t i = 0; i < list->count; ++i) {
      if (FieldView(list->data[i].uidStr) == text) return i;
    }
    return -1;
  };
  // The exact string wins outright, even if other entries share its prefix.
  if (definitions == nullptr) {
    const int32_t hit = findExact(wanted);
    if (hit >= 0) {
      *exact = 1;
      *count = 1;
      *index = hit;
      return 1;
    }
    const size_t last = wanted.rfind(u'\\');
    // With the only backslash at position 0 the prefix would be a bare backslash and would match
    // unrelated ids, so this is refused.
    if (last == std::u16string_view::npos || last == 0) return 0;
    const std::u16string_view prefix = wanted.substr(0, last + 1);
    for (int32_t i = 0; i < list->count; ++i) {
      const lw::SLWDeviceInfo& d = list->data[i];
      // Placeholder resources are kept out of the loose match. For "A\B\C" the prefix is "A\B\",
      // which accepts "A\B\D" and also the cells of a split such as "A\B\SPLITWND_0x0_\C".
      if (d.resID < kPlaceholderResourceFirst &&
          FieldView(d.uidStr).substr(0, prefix.size()) == prefix) {
        // The index stays with the first match; a count above 1 tells the caller that the choice
        // was not unique.
        if (*count == 0) *index = i;
        ++*count;
      }
    }
    if (*count == 0) {
      *index = -1;
      return 0;
    }
    return 1;
  }
  // With definitions: the split segment (behind the next-to-last backslash) is taken out.
  const size_t last = wanted.rfind(u'\\');
  // Position 0 is excluded because last - 1 below would wrap round and search the whole string
  // again.
  if (last == std::u16string_view::npos || last == 0) return 0;
  const size_t before = wanted.rfind(u'\\', last - 1);
  if (before == std::u16string_view::npos) return 0;
  std::u16string key(wanted);
  std::u16string segment;
  const std::u16string_view behind = wanted.substr(before + 1, last - before - 1);
  // 9 is the length of "SPLITWND_". For "A\B\SPLITWND_1x0_\C" the segment becomes "SPLITWND_1x0_"
  // and the key "A\B\C"; an id without a segment is its own key.
  if (behind.substr(0, 9) == u"SPLITWND_") {
    segment = std::u16string(behind);
    key = std::u16string(wanted.substr(0, before)) + std::u16string(wanted.substr(last));
  }
  for (int32_t i = 0; i < definitions->count; ++i) {
    const lw::SLWDisplayAdapterDef& definition = definitions->data[i];
    if (FieldView(definition.szDevicePath) != key) continue;
    // The first definition with this path decides. If it was not resolved to a monitor, the search
    // ends without a result instead of trying further ones.
    if (definition.iOsDisplay < 0) return 0;
    // The id is put together anew from the monitor's present device id, with the segment back in
    // front of the last part. "A\B\C" resolved to "A\B\D" is thus searched as
    // "A\B\SPLITWND_1x0_\D", and exact becomes 0 because the string differs from the one given.
    std::u16string rebuilt(FieldView(definition.device.desc.DeviceID));
    if (!segment.empty()) {
      const size_t cut = rebuilt.rfind(u'\\');
      if (cut == std::u16string::npos) return 0;
      rebuilt.insert(cut + 1, segment + u"\\");
    }
    const int32_t hit = findExact(rebuilt);
    if (hit < 0) return 0;
    *exact = rebuilt == wanted ? 1 : 0;
    *count = 1;
    *index = hit;
    return 1;
  }
  return 0;
}

// Gives the text between the first two backslashes: "MONITOR\XYZ\0001" gives "XYZ". Fewer than two
// backslashes give an empty string, and so does a path that begins with two of them. Callers take
// empty as "no looser match possible".
std::u16string MiddlePartOf(const char16_t* text, size_t capacity) {
  const std::u16string_view id = Text(text, capacity);
  const size_t first = id.find(u'\\');
  if (first == std::u16string_view::npos) return {};
  const size_t second = id.find(u'\\', first + 1);
  if (second == std::u16string_view::npos) return {};
  return std::u16string(id.substr(first + 1, second - first - 1));
}

namespace {

// Points into the device list, so it may be used only as long as the list is held.
struct MarkedMonitor {
  const lw::SLWOutDevice* adapter = nullptr;
  const lw::OSDisplayDevice* entry = nullptr;
};

// Only width and height are compared, never the position, so a monitor that moved on the desktop
// still fits. The subtraction is 64 bits wide against overflow. A sizeCheck of 0 accepts any size.
bool SizeFits(const lw::SLWDisplayAdapterDef& definition, const lw::SLWMonitorModeRecord& monitor,
              int sizeCheck) {
  if (sizeCheck == 0) return true;
  const int32_t* r = monitor.monitor.rcMonitor;
  return int64_t{r[2]} - r[0] == definition.expectedArea[2] &&
         int64_t{r[3]} - r[1] == definition.expectedArea[3];
}

// Copies by value, so the definition stays usable after the device list is released. A
// non-negative iOsDisplay is the sign of a resolved definition that other methods test for.
void TakeMonitor(lw::SLWDisplayAdapterDef* definition, const MarkedMonitor& found) {
  definition->device = *found.entry;
  definition->monitor = *found.adapter->pMonitor;
  definition->iOsDisplay = found.adapter->index;
}

}  // namespace

// Resolves each definition by the strongest match available: its exact device id or interface
// name, then an unused monitor with the same middle part, then an unused monitor whose EDID name
// equals that middle part. Returns 1 as soon as one definition was resolved, so callers must look
// at iOsDisplay for each.
int ResolveDisplayAdapterDefs(lw::DisplayAdapterDefArray* definitions, int sizeCheck,
                              const OutDeviceList& adapters,
                              const lw::SLWMonitorRegistryList* identification) {
  std::vector<MarkedMonitor> monitors;
  for (const lw::SLWOutDevice* a = adapters.head; a != nullptr; a = a->next) {
    const lw::OSDisplayDevice* entry = MarkedEntry(*a);
    if (entry != nullptr) monitors.push_back({a, entry});
  }
  // Runs parallel to monitors and keeps the two looser matches from giving one monitor to several
  // definitions. The exact match does not consult it, as a device id and an interface name may
  // both name the same monitor.
  std::vector<bool> taken(monitors.size(), false);
  int32_t resolved = 0;
  for (int32_t i = 0; i < definitions->count; ++i) {
    lw::SLWDisplayAdapterDef& definition = definitions->data[i];
    definition.iOsDisplay = -1;
    const std::u16string_view text = FieldView(definition.szDevicePath);
    if (text.empty()) continue;
    const std::u16string middle = MiddlePartOf(definition.szDevicePath, kResourcePathLength);
    // monitors.size() stands for "no hit" here and ends the search loops as soon as hit is lower.
    size_t hit = monitors.size();
    for (size_t k = 0; k < monitors.size() && hit == monitors.size(); ++k) {
      if (FieldView(monitors[k].entry->desc.DeviceID) == text ||
          FieldView(monitors[k].entry->interfaceName.szName) == text) {
        hit = k;
      }
    }
    // The middle part is also tried when the exact hit has no monitor record, since nothing could
    // be copied from it.
    if ((hit == monitors.size() || monitors[hit].adapter->pMonitor == nullptr) && !middle.empty()) {
      hit = monitors.size();
      for (size_t k = 0; k < monitors.size() && hit == monitors.size(); ++k) {
        if (!taken[k] && monitors[k].adapter->pMonitor != nullptr &&
            MiddlePartOf(monitors[k].entry->desc.DeviceID, 128) == middle) {
          hit = k;
        }
      }
    }
    // An exact hit of the wrong size does not fall back to the middle part; its definition stays
    // open for the pass over the registry list.
    if (hit < monitors.size() && monitors[hit].adapter->pMonitor != nullptr &&
        SizeFits(definition, *monitors[hit].adapter->pMonitor, sizeCheck)) {
      TakeMonitor(&definition, monitors[hit]);
      taken[hit] = true;
      ++resolved;
    }
  }
  // The last pass runs only while definitions are open. It also meets those with an empty path,
  // which the test for an empty middle part skips.
  if (resolved < definitions->count && identification != nullptr && identification->bFound != 0) {
    for (int32_t i = 0; i < definitions->count; ++i) {
      lw::SLWDisplayAdapterDef& definition = definitions->data[i];
      const std::u16string middle = MiddlePartOf(definition.szDevicePath, kResourcePathLength);
      if (definition.iOsDisplay >= 0 || middle.empty()) continue;
      std::string name = lwos::Utf16ToUtf8(middle);
      // The wanted name is cut to the longest text the record's monitorName can hold with its
      // terminator; a longer one could never compare equal.
      name.resize(std::min<size_t>(name.size(), lw::kDisplayNameLength - 1));
      for (const lw::SLWMonitorRecord* e = identification->monitors.head;
           e != nullptr && definition.iOsDisplay < 0; e = e->next) {
        if (FieldView(e->monitorName) != name) continue;
        // A name can belong to several connected monitors of one model, so its instances are tried
        // in turn until one is the device id of an unused monitor that fits. The loops then end
        // through the breaks and the test of iOsDisplay.
        for (const lw::SLWMonitorInstance& instance : e->instances) {
          for (size_t k = 0; k < monitors.size(); ++k) {
            if (taken[k] || monitors[k].adapter->pMonitor == nullptr ||
                FieldView(monitors[k].entry->desc.DeviceID) !=
                    Text(instance.id, lw::kMonitorInstanceIdLength) ||
                !SizeFits(definition, *monitors[k].adapter->pMonitor, sizeCheck)) {
              continue;
            }
            TakeMonitor(&definition, monitors[k]);
            taken[k] = true;
            ++resolved;
            break;
          }
          if (definition.iOsDisplay >= 0) break;
        }
      }
    }
  }
  return resolved > 0 ? 1 : 0;
}

// Resolves against the device list of a data set. The hold spans the resolution because both lists
// are read as addresses into the data set. Returns -1 when the data set cannot be locked or gives
// no list, to be told apart from 0 for "nothing matched".
int ResolveDisplayAdapterDefs(lw::DisplayAdapterDefArray* definitions, int sizeCheck,
                              CLWDataSet* outDevices, CLWAgent* reader, uint32_t timeout) {
  SLWDataSetHold outDevicesHold;
  if (outDevices == nullptr || outDevicesHold.Lock(outDevices, false, reader, timeout) != 1)
    return -1;
  OutDeviceList* adapters = nullptr;
  lw::SLWMonitorRegistryList* identification = nullptr;
  int result = -1;
  if (outDevices->ReadLocked(reader, kChannelDeviceListAddress, &adapters) == 1 &&
      adapters != nullptr) {
    // The registry list is optional: if the read leaves the pointer null, only the pass by EDID
    // name is missing.
    outDevices->ReadLocked(reader, kChannelRegistryMonitors, &identification);
    result = ResolveDisplayAdapterDefs(definitions, sizeCheck, *adapters, identification);
  }
  return result;
}

// --- the root scheduler's set-up ------------------------------------------------------------

int CLWSA_IdleScheduler::ResolveDisplayIdList(lw::SLWUMA_GUICtrlData* block, int sizeCheck,
                                              int scale, int* error) {
  constexpr int32_t kDisplayIdListType = 58;
  const auto fail = [error](int number) {
    if (error != nullptr) *error = number;
    return 0;
  };
  if (block == nullptr || block->type != kDisplayIdListType || block->workBuffer == nullptr) {
    return fail(13);
  }
  // The division drops an incomplete entry at the end of the buffer; a buffer shorter than one
  // entry counts as empty.
  const uint32_t count = block->workSize / sizeof(lw::SLWDisplayIdentEntry);
  if (count == 0) return fail(81);
  std::vector<lw::SLWDisplayIdentEntry> entries(count);
  std::memcpy(entries.data(), block->workBuffer, count * sizeof(lw::SLWDisplayIdentEntry));
  lw::DisplayAdapterDefArray definitions;
  definitions.Init();
  // Maps each entry to its definition, with -1 for an empty id. Equal ids share one definition, so
  // "A", "", "A" gives 0, -1, 0. The wanted size is then that of the first of them.
  std::vector<int32_t> definitionOf(count, -1);
  for (uint32_t i = 0; i < count; ++i) {
    lw::SLWDisplayIdentEntry& entry = entries[i];
    entry.ClearMatch();
    const std::u16string_view text = FieldView(entry.szDisplayId);
    if (text.empty()) continue;
    for (int32_t d = 0; d < definitions.count && definitionOf[i] < 0; ++d) {
      if (FieldView(definitions.data[d].szDevicePath) == text) definitionOf[i] = d;
    }
    if (definitionOf[i] >= 0) continue;
    lw::SLWDisplayAdapterDef* definition = nullptr;
    // AddNew may report lack of memory by an exception or by null; both end in the same error
    // number.
    try {
      definition = definitions.AddNew();
    } catch (const std::bad_alloc&) {
      definition = nullptr;
    }
    if (definition == nullptr) return fail(43);
    lw::StoreFixedText(definition->szDevicePath, text);
    definition->expectedArea[2] = entry.cxWanted;
    definition->expectedArea[3] = entry.cyWanted;
    const std::u16string middle = MiddlePartOf(definition->szDevicePath, kResourcePathLength);
    lw::StoreFixedText(definition->pathName.szName, middle);
    definition->pathName.qLength = static_cast<int32_t>(middle.size());
    definition->pathName.bValid = middle.empty() ? 0 : 1;
    definitionOf[i] = definitions.count - 1;
  }
  // The cleared entries go back before the search, so a failure below leaves no matches of an
  // earlier call in the caller's buffer.
  std::memcpy(block->workBuffer, entries.data(), count * sizeof(lw::SLWDisplayIdentEntry));
  CLWDataSet* outDevices =
      pLinks[kDevInfoOut] != nullptr ? pLinks[kDevInfoOut]->GetDataSet() : nullptr;
  const int resolved =
      ResolveDisplayAdapterDefs(&definitions, sizeCheck, outDevices, this, timeout);
  if (resolved == -1) return fail(37);
  if (resolved == 0) return fail(21);
  for (uint32_t i = 0; i < count; ++i) {
    // Entries with an empty or unresolved id keep their cleared match fields.
    if (definitionOf[i] < 0) continue;
    const lw::SLWDisplayAdapterDef& definition = definitions.data[definitionOf[i]];
    if (definition.iOsDisplay < 0) continue;
    lw::SLWDisplayIdentEntry& entry = entries[i];
    if (scale != 0) entry.ComputeScale();
    entry.bMatched = 1;
    entry.iDisplay = definition.monitor.iDisplay;
    std::copy(definition.monitor.monitor.rcMonitor, definition.monitor.monitor.rcMonitor + 4,
              entry.rcMonitor);
    std::memcpy(entry.szMonitorName, definition.monitor.szMonitorName, sizeof(entry.szMonitorName));
    // The field is copied as raw bytes, so its last byte is set to end the text in any case.
    entry.szMonitorName[sizeof(entry.szMonitorName) - 1] = 0;
    lw::StoreFixedText(entry.szMonitorDeviceId, FieldView(definition.device.desc.DeviceID));
  }
  std::memcpy(block->workBuffer, entries.data(), count * sizeof(lw::SLWDisplayIdentEntry));
  if (error != nullptr) *error = 0;
  return 1;
}

// displayName is touched only when the result is true, which lets callers pass the name already
// built and ignore the result.
bool TakeCustomName(const SLWCustomResourceList& resources, const char16_t* uidStr, int32_t kind,
                    char16_t (&displayName)[kResourceNameLength]) {
  if (uidStr == nullptr || uidStr[0] == 0) return false;
  int32_t index = -1;
  if (resources.FindByUidStr(&index, uidStr, kind) != 1) return false;
  const SLWCustomResource& resource = resources.vEntries.data[index];
  // A resource takes part only if it is flagged as carrying a name and that name is not empty;
  // otherwise the built name stands.
  if ((resource.fParam & kCustomResourceName) == 0 || resource.strDesc[0] == 0) return false;
  std::copy(std::begin(resource.strDesc), std::end(resource.strDesc), displayName);
  displayName[kResourceNameLength - 1] = 0;
  return true;
}

// Runs after the splitting, so each cell is looked up by its own id string and can have a name of
// its own. orgDescStr keeps the built name.
void ApplyCustomDisplayNames(const SLWCustomResourceList& resources,
                             SLWDisplayResourceList* definitions) {
  for (SLWOutputWindowDef* d = definitions->head; d != nullptr; d = d->next) {
    TakeCustomName(resources, d->uidStr, kCustomKindDisplay, d->descStr);
  }
}

// Marks and sweeps: bInUse is cleared everywhere, the present devices are added, and entries of
// this kind that are still unused become inactive. They are not removed, so their settings are
// still there when the device returns. False means that at least one device could not be added.
bool UpdateCustomDeviceResources(SLWCustomResourceList* resources,
                                 const SLWDeviceInfoArray& devices, int32_t kind) {
  for (int32_t i = 0; i < resources->vEntries.count; ++i) resources->vEntries.data[i].bInUse = 0;
  bool complete = true;
  for (int32_t i = 0; i < devices.count; ++i) {
    if (resources->AddDevice(nullptr, devices.data[i], kind) < 0) complete = false;
  }
  for (int32_t i = 0; i < resources->vEntries.count; ++i) {
    SLWCustomResource& resource = resources->vEntries.data[i];
    // bInUse was cleared for all kinds, but only this kind was refilled, so the others must be
    // left out here.
    if (resource.tResource == kind && resource.bInUse == 0) resource.bActive = 0;
  }
  return complete;
}

// Reads, edits and writes the list under one write lock, so no other writer's change can fall in
// between. edit works on a local list and decides by its result whether that is written. Returns 1
// when written, 0 when edit declined, and -1 when the service is not running or a lock, read or
// write failed.
int EditGuiCustomResources(CLWDataSet* gui, CLWAgent* agent, uint32_t timeout,
                           const std::function<bool(SLWCustomResourceList*)>& edit) {
  if (gui == nullptr || gui->lifeState != kLifeStarted) return -1;
  SLWDataSetHold hold;
  if (hold.Lock(gui, true, agent, timeout) != 1) return -1;
  SLWCustomResourceList current;
  if (gui->ReadLocked(agent, kChannelCustomResources, &current) != 1) {
    hold.Unlock(false);
    return -1;
  }
  if (!edit(&current)) {
    hold.Unlock(false);
    return 0;
  }
  const int written = gui->WriteLocked(agent, kChannelCustomResources, &current);
  hold.Unlock(true);
  return written == 1 ? 1 : -1;
}

bool UpdateCustomDisplayResources(SLWCustomResourceList* resources,
                                  const SLWDeviceInfoArray& displays) {
  return UpdateCustomDeviceResources(resources, displays, kCustomKindDisplay);
}

// With immediate set, the other overload posts the change to the agents itself; otherwise the
// change is remembered in bDisplaysChanged. The flag is only raised here, so an earlier change is
// not lost by a later call that finds none.
int CLWSA_IdleScheduler::SetUpDisplays(bool immediate) {
  int32_t changed = 0;
  const int result = SetUpDisplays(&changed, immediate ? 1 : 0);
  if (changed != 0) bDisplaysChanged = true;
  return result;
}

// Replaces what infos held. When an entry cannot be added the result is false and infos is
// incomplete.
bool DisplayInfos(const SLWDisplayResourceList& definitions, SLWDeviceInfoArray* infos) {
  infos->count = 0;
  for (const SLWOutputWindowDef* d = definitions.head; d != nullptr; d = d->next) {
    lw::SLWDeviceInfo* info = infos->AddNew();
    if (info == nullptr) return false;
    d->ToDeviceInfo(info);
  }
  return true;
}

// Removes the calibrations whose display is gone, or whose geometric correction was made for
// another size. Returns 1 only if something was removed; a missing data set or a failed lock also
// gives 0.
int RemoveStaleCalibrations(CLWDataSet* calibrations, CLWAgent* agent, uint32_t timeout,
                            const SLWDeviceInfoArray& displays) {
  SLWDataSetHold calibrationsHold;
  if (calibrations == nullptr || calibrationsHold.Lock(calibrations, true, agent, timeout) != 1)
    return 0;
  SLWCalibCompoundArray records;
  records.Init();
  bool removed = false;
  if (calibrations->ReadLocked(agent, kChannelCalibCompounds, &records) == 1) {
    // With no display left, one removal with a null resource takes the place of the calls per
    // record, and it is made only if there are records.
    if (displays.count == 0) {
      removed = records.count > 0 &&
                calibrations->WriteLocked(agent, kChannelRemoveCalibsOfResource, nullptr) == 1;
    } else {
      for (int32_t i = 0; i < records.count; ++i) {
        const lw::SLWCalibCompound& record = records.data[i];
        // Compound records do not belong to one display, so they are not judged here;
        // SetUpDisplays has SyncCompoundDataSets deal with them afterwards.
        if ((record.MethDesc.fExtCalib &
             (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) != 0) {
          continue;
        }
        const lw::SLWDeviceInfo* display = nullptr;
        for (int32_t j = 0; j < displays.count && display == nullptr; ++j) {
          if (FieldView(displays.data[j].uidStr) == FieldView(record.PrjInfo.uidStr)) {
            display = &displays.data[j];
          }
        }
        // A geometric correction is made for one size of its display.
        const bool resized =
            display != nullptr && record.MethDesc.tCorrGeom != 0 &&
            (record.PrjBmp.Width != display->rDimW || record.PrjBmp.Height != display->rDimH);
        // A correction made at 1920 x 1080 goes when its display now has 1280 x 1024, while a
        // record without geometric correction outlives the change. The display is found by its id
        // string, but the removal is by resource number and so concerns that resource's other
        // calibrations as well.
        if (display == nullptr || resized) {
          const int32_t resource = record.PrjInfo.resID;
          if (calibrations->WriteLocked(agent, kChannelRemoveCalibsOfResource, &resource) == 1) {
            removed = true;
          }
        }
      }
    }
  }
  return removed ? 1 : 0;
}

// Rebuilds the displays and carries the change through to the data sets that depend on them. The
// result tells only whether layout and displays were published; removed calibrations are reported
// separately, by message or through changeWord.
int CLWSA_IdleScheduler::SetUpDisplays(int32_t* changeWord, int postFlag) {
  // Splits and custom resources of the GUI service, when it runs.
  lw::DisplaySplitArray splits;
  splits.Init();
  SLWCustomResourceList customResources;
  CLWDataSet* guiService = nullptr;
  bool haveCustomResources = false;
  SLWDataSetHold guiServiceHold;
  // A GUI service that is missing, not started or cannot be locked is no failure: the set-up goes
  // on without its splits and custom names.
  if (core != nullptr &&
      core->dataSetRegistry.FindByName(kGuiServiceDataSetName, &guiService, timeout, nullptr) ==
          1 &&
      guiService != nullptr && guiService->lifeState == kLifeStarted &&
      guiServiceHold.Lock(guiService, false, this, timeout) == 1) {
    guiService->ReadLocked(this, kChannelDisplaySplits, &splits);
    haveCustomResources =
        guiService->ReadLocked(this, kChannelCustomResources, &customResources) == 1;
    // Released before the device list is locked, so this method does not hold the two data sets at
    // the same time.
    guiServiceHold.Unlock(true);
  }
  // The global split is a fallback and is used only when the GUI service supplied none.
  if (splits.count == 0 && lw::IsUsableDisplaySplit(lw::GlobalExtDisplaySplit) == 1) {
    lw::PushExtDisplaySplit(&splits);
  }
  // The front end's monitor is not known on this desktop: the first display is off the front
  // end.
  const int32_t frontendMonitor = 0;

  // A core without the OS-information agent's device list (the root scheduler links it only
  // when it exists) has no displays to set up.
  if (pLinks[kDevInfoOut] == nullptr) return 1;
  CLWDataSet* outDevices = pLinks[kDevInfoOut]->GetDataSet();
  SLWDataSetHold outDevicesHold;
  if (outDevices == nullptr || outDevicesHold.Lock(outDevices, false, this, timeout) != 1)
    return -1;
  OutDeviceList* adapters = nullptr;
  lw::SLWMonitorRegistryList* identification = nullptr;
  if (outDevices->ReadLocked(this, kChannelDeviceListAddress, &adapters) != 1 ||
      adapters == nullptr) {
    return -1;
  }
  outDevices->ReadLocked(this, kChannelRegistryMonitors, &identification);
  SLWDisplayResourceList definitions;
  int32_t layout = kDisplayLayoutUndetermined;
  // The definitions take copies of all they need, so the device list can be released right after
  // the build and the slower steps run without it.
  const int built = BuildDisplayDefinitions(*adapters, identification, splits, frontendMonitor,
                                            &definitions, &layout);
  outDevicesHold.Unlock(false);
  if (built != 1) return -1;
  // Has to come before the definitions are written, or the published displays would carry the
  // built names.
  if (haveCustomResources) ApplyCustomDisplayNames(customResources, &definitions);

  if (lw::GetLogFileLevel() != 0) {
    for (const SLWOutputWindowDef* d = definitions.head; d != nullptr; d = d->next) {
      char line[400];
      std::snprintf(line, sizeof(line), "Display: \"%s\" HMonitor: %#8.8x",
                    lwos::Utf16ToUtf8(FieldView(d->descStr)).c_str(),
                    static_cast<uint32_t>(d->firstWord));
      lw::LogCommonInfo(line, timeout);
    }
  }

  CLWDataSet* resources =
      pLinks[kResources] != nullptr ? pLinks[kResources]->GetDataSet() : nullptr;
  int result = -1;
  SLWDeviceInfoArray after;
  bool published = false;
  SLWDataSetHold resourcesHold;
  if (resources != nullptr && resourcesHold.Lock(resources, true, this, timeout) == 1) {
    SLWDeviceInfoArray before;
    // Both readings lie within the same write lock, so their difference comes from this write
    // alone. The new list is read back from the data set so that both sides have been through the
    // same conversion. A failed write counts as a change.
    resources->ReadLocked(this, kChannelDisplayResources, &before);
    const int wroteLayout = resources->WriteLocked(this, kChannelResourceDefault, &layout);
    const int wroteDisplays = resources->WriteLocked(this, kChannelDisplayResources, &definitions);
    published = resources->ReadLocked(this, kChannelDisplayResources, &after) == 1;
    result = wroteLayout == 1 && wroteDisplays == 1 ? 1 : -1;
    const bool unchanged = result == 1 && SameDisplayResources(before, after);
    resourcesHold.Unlock(!unchanged);
  }
  // Unpublished displays still update the custom resources and the calibrations.
  if (!published && !DisplayInfos(definitions, &after)) return -1;
  // The GUI service's display resources follow the displays.
  if (haveCustomResources) {
    // The resources read at the start only served the names; the service has been unlocked since,
    // so the edit starts from its current list.
    EditGuiCustomResources(guiService, this, timeout, [&](SLWCustomResourceList* current) {
      return UpdateCustomDisplayResources(current, after);
    });
  }
  // The calibrations of displays that are gone or changed size go with them.
  CLWDataSet* calibrations =
      pLinks[kAbsResources] != nullptr ? pLinks[kAbsResources]->GetDataSet() : nullptr;
  if (RemoveStaleCalibrations(calibrations, this, timeout, after) == 1) {
    // The compounds made of the removed calibrations follow them.
    SLWDataSetHold calibrationsHold;
    // RemoveStaleCalibrations has already given up its own lock, so the calibrations are locked
    // again for the compounds. If that fails, the removal is still announced below.
    if (calibrationsHold.Lock(calibrations, true, this, timeout) == 1) {
      int32_t compoundsChanged = 0;
      SyncCompoundDataSets(&compoundsChanged, false);
      calibrationsHold.Unlock(compoundsChanged != 0);
    }
    // Reached only when calibrations were removed. The message goes to the other agents, not to
    // this one; without posting, the caller learns of the change through changeWord and has to
    // pass it on.
    if (postFlag != 0 && core != nullptr) {
      core->agentRegistry.PostToAllExcept(AM_DISPLAYS_CHANGED, 0, this, timeout, nullptr);
    } else if (changeWord != nullptr) {
      *changeWord = 1;
    }
  }
  return result;
}

}  // namespace LWRunTimeEnvironement

namespace lw {

// Hands out the counter's value and moves it on under the lock, so two threads do not get the same
// number. On failure id is -1 and the lock's status is passed on. Numbers from
// kPlaceholderResourceFirst upwards are those that FindDisplayByIdString leaves out of its prefix
// match.
int SLWFrontendObject::NewPlaceholderResourceId(int32_t* id, uint32_t timeout) {
  if (id != nullptr) *id = -1;
  if (initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return locked;
  // qLimit holds the number to hand out next, not the last one used. INT32_MAX itself is still
  // given out; the counter then starts over instead of overflowing.
  const int32_t value = stateWords.qLimit;
  // Past 0x7FFFFFFF the counter comes back to the first placeholder id.
  stateWords.qLimit = value == INT32_MAX || value < LWRunTimeEnvironement::kPlaceholderResourceFirst
                          ? LWRunTimeEnvironement::kPlaceholderResourceFirst
                          : value + 1;
  lock.Unlock();
  if (id != nullptr) *id = value;
  return kStatusDone;
}

}  // namespace lw

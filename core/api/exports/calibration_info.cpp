// Calibration information lists (control type 21).
#include "core/api/exports/calibration_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/api/core_runtime.h"
#include "core/api/startup/export_guard.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWDataSet;
using LWRunTimeEnvironement::SLWDataSetHold;

// Resource ids from here up to the largest int32 are flagged as placeholders; -1 for none is
// negative and so stays below.
constexpr int32_t kPlaceholderResourceId = 0x7FFFFF00;

// Where the two layouts keep the flags and the two numbers, and the alternate name.
struct SortLayout {
  // Byte offsets from the start of an entry, since the sort works on raw bytes and not on a
  // struct.
  size_t flags;
  size_t compound;
  size_t superCompound;
};
// These must match flags, compoundID and superCompoundID in SLWCalibSetInfoEntry; moving those
// fields means changing the numbers here.
constexpr SortLayout kInfoLayout{884, 888, 892};
// The same three words, each 72 bytes earlier.
constexpr SortLayout kChangeLayout{812, 816, 820};
// Directly behind the 128 two-byte characters of the name; in the information layout this is the
// start of path.
constexpr size_t kAlternateName = 256;
constexpr size_t kAlternateNameChars = 128;

// Copied instead of cast, so the byte buffer needs no particular alignment.
int32_t Word(const uint8_t* entry, size_t offset) {
  int32_t value;
  std::memcpy(&value, entry + offset, sizeof value);
  return value;
}

// Stops at the terminator, after sourceChars or at N - 1 characters, whichever comes first, so a
// source without a terminator is not read past its field.
template <size_t N>
void CopyText(char16_t (&target)[N], const char16_t* source, size_t sourceChars) {
  size_t n = 0;
  while (n + 1 < N && n < sourceChars && source[n] != u'\0') {
    target[n] = source[n];
    ++n;
  }
  target[n] = u'\0';
}

void FillEntry(SLWCalibSetInfoEntry* e, const SLWCalibCompound& c) {
  // Clears the reserved fields too, because the whole entry is later copied out as bytes.
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  CopyText(e->name, c.PrjInfo.descStr, 128);
  CopyText(e->path, c.name, 260);
  e->unused0[0] = e->unused0[1] = -1;
  e->width = c.PrjInfo.rDimW;
  e->height = c.PrjInfo.rDimH;
  e->resID = c.PrjInfo.resID;
  e->deviceNumber = c.PrjInfo.iSysEnum;
  // The display compound wins when both bits are set: such an entry gets mode 3 and flag 0x2,
  // without 0x800.
  const bool compound = (c.MethDesc.fExtCalib & kExtCalibDisplayCompound) != 0;
  const bool super = !compound && (c.MethDesc.fExtCalib & kExtCalibSuperCompound) != 0;
  e->calibMode = compound ? 3 : (super ? 4 : 0);
  e->flags = compound ? kCalibInfoDisplayCompound : (super ? kCalibInfoSuperCompound : 0);
  e->timeValues[0] = c.timeStamp;
  std::memcpy(&e->timeValues[1], &c.tmCreated, sizeof e->timeValues[1]);
  e->methodWords[0] = c.MethDesc.tCorrGeom;
  e->methodWords[1] = c.MethDesc.tCorrColor;
  e->methodWords[2] = c.MethDesc.tCorrAmb;
  e->methodWord5 = static_cast<int32_t>(c.MethDesc.fExtCorrColor);
  e->compoundID = c.compoundID;
  e->superCompoundID = c.superCompoundID;
  e->left = c.PrjInfo.rDimX;
  e->top = c.PrjInfo.rDimY;
  // Right and bottom lie one past the last pixel: x 1920 with width 1920 gives 3840.
  e->right = c.PrjInfo.rDimX + c.PrjInfo.rDimW;
  e->bottom = c.PrjInfo.rDimY + c.PrjInfo.rDimH;
  e->bPlaceholder = c.PrjInfo.resID >= kPlaceholderResourceId ? 1 : 0;
}

// Empties the block before reporting, so a failed call leaves no half-built list behind.
int Fail(SLWUMA_GUICtrlData* block, int* err, int number, int result) {
  FreeGUICtrlData(block);
  SetError(err, number);
  return result;
}

}  // namespace

// Copies the compounds out while the data set is locked, then builds the list from that copy after
// the lock is gone, so other users of the set don't wait for the formatting.
int GetCalibrationInfo(SLWFrontendObject& f, SLWUMA_GUICtrlData* block, int* err,
                       uint32_t timeout) {
  FreeGUICtrlData(block);
  if (f.initialised != 1 || f.DataSetRegistry() == nullptr) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  auto compounds = std::make_unique<SLWArray<SLWCalibCompound>>();
  {
    CLWDataSet* abs = nullptr;
    int error = 0;
    const int locked =
        f.DataSetRegistry()->LockByName(LWRunTimeEnvironement::kAbsResourceDataSetName,
                                        f.WriterIdentity(), false, &abs, timeout, &error);
    if (locked != kStatusDone) {
      // No data set and no error number means the name was not found; otherwise the lock's own
      // error is passed on.
      SetError(err, abs == nullptr && error == 0 ? kErrDataSetNotFound : error);
      return locked;
    }
    SLWDataSetHold hold;
    hold.Adopt(abs, f.WriterIdentity());
    hold.SetNotifyOnRelease(true);
    abs->ReadLocked(f.WriterIdentity(), LWRunTimeEnvironement::kChannelCalibCompounds,
                    compounds.get());
  }
  // Made before the count is looked at, so an empty result still has its type and init buffer,
  // though no work buffer.
  if (CreateGUICtrlInitBuffer(block, kCtrlCalibSetInfo, nullptr, 0) != 1) {
    return Fail(block, err, kErrWindowOrThreadCreateFailed, kStatusFailed);
  }
  const uint32_t n = static_cast<uint32_t>(compounds->Count());
  if (n == 0) {
    SetError(err, 1);
    return kStatusDone;
  }
  if (CreateGUICtrlWorkBuffer(block, n * kCalibSetInfoEntryBytes, nullptr) != 1) {
    return Fail(block, err, kErrWindowOrThreadCreateFailed, kStatusFailed);
  }
  std::memset(block->workBuffer, 0, block->workSize);
  const int32_t count = static_cast<int32_t>(n);
  // SortCalibSetInfo reads the count back from this same offset.
  std::memcpy(block->initBuffer + 8, &count, sizeof count);
  for (uint32_t i = 0; i < n; ++i) {
    SLWCalibSetInfoEntry entry;
    FillEntry(&entry, (*compounds)[static_cast<int32_t>(i)]);
    std::memcpy(block->workBuffer + size_t{i} * kCalibSetInfoEntryBytes, &entry, sizeof entry);
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

namespace {

// Gives an unnamed entry the alternate name if there is one, otherwise a text made from its
// compound number. An entry with neither stays unnamed.
void NameEntry(uint8_t* entry, const SortLayout& layout) {
  char16_t name[128];
  std::memcpy(name, entry, sizeof name);
  if (name[0] != u'\0') return;
  char16_t alternate[kAlternateNameChars];
  std::memcpy(alternate, entry + kAlternateName, sizeof alternate);
  char text[64] = {};
  if (alternate[0] != u'\0') {
    // The path field is longer than 128 characters, so the part taken may lack a terminator; a
    // longer path is cut to 127.
    alternate[kAlternateNameChars - 1] = u'\0';
    std::memcpy(entry, alternate, sizeof alternate);
    return;
  }
  const int32_t flags = Word(entry, layout.flags);
  // Flag 0x2 with number 4 gives "Display Compound 4"; as in FillEntry, the display compound is
  // tested first.
  if ((flags & kCalibInfoDisplayCompound) != 0) {
    std::snprintf(text, sizeof text, "Display Compound %i", Word(entry, layout.compound));
  } else if ((flags & kCalibInfoSuperCompound) != 0) {
    std::snprintf(text, sizeof text, "Super Compound %i", Word(entry, layout.superCompound));
  } else {
    return;
  }
  // The loop includes the terminator. The longest text has 28 characters, so it fits both buffers.
  for (size_t i = 0; i <= std::strlen(text); ++i) name[i] = static_cast<char16_t>(text[i]);
  std::memcpy(entry, name, sizeof name);
}

void SwapEntries(uint8_t* a, uint8_t* b) {
  // The sort often asks to swap an entry with itself, and memcpy must not be given overlapping
  // ranges.
  if (a == b) return;
  uint8_t scratch[kCalibSetInfoEntryBytes];
  std::memcpy(scratch, a, sizeof scratch);
  std::memcpy(a, b, sizeof scratch);
  std::memcpy(b, scratch, sizeof scratch);
}

// Works in place in three passes: name the entries, sort them by compound number, then move a
// display compound to the front of each run of equal numbers.
int SortCalibSetInfo(SLWUMA_GUICtrlData* block, const SortLayout& layout) {
  // Twelve bytes is the least that holds the count at offset 8.
  if (block->type != kCtrlCalibSetInfo || block->initBuffer == nullptr || block->initSize < 12 ||
      block->workBuffer == nullptr) {
    return 0;
  }
  const int32_t declared = Word(block->initBuffer, 8);
  // A count past the work buffer only reaches the entries the buffer holds.
  const int64_t n = std::min<int64_t>(declared, block->workSize / kCalibSetInfoEntryBytes);
  // A negative declared count also ends here, as the minimum is taken in signed 64-bit.
  if (n < 1) return 0;
  const auto at = [&](int64_t i) { return block->workBuffer + i * kCalibSetInfoEntryBytes; };
  for (int64_t i = 0; i < n; ++i) NameEntry(at(i), layout);
  if (n < 2) return 1;
  // Selection sort, with at most one swap of 916 bytes per position. Entries with equal numbers
  // may change their order: 5a, 5b, 2 becomes 2, 5b, 5a.
  for (int64_t i = 0; i < n; ++i) {
    int64_t smallest = i;
    for (int64_t j = i + 1; j < n; ++j) {
      if (Word(at(j), layout.compound) < Word(at(smallest), layout.compound)) smallest = j;
    }
    SwapEntries(at(i), at(smallest));
  }
  // Needs the sorted order, since a run is found by comparing neighbours. With numbers -1, 3, 3, 3
  // the second run spans indexes 1 to 3; if index 3 is the first flagged entry, it trades places
  // with index 1.
  for (int64_t start = 0; start < n;) {
    const int32_t number = Word(at(start), layout.compound);
    int64_t end = start + 1;
    while (end < n && Word(at(end), layout.compound) == number) ++end;
    // Entries with a negative number are not treated as a group and stay as sorted.
    if (number >= 0) {
      for (int64_t j = start; j < end; ++j) {
        if ((Word(at(j), layout.flags) & kCalibInfoDisplayCompound) != 0) {
          SwapEntries(at(start), at(j));
          break;
        }
      }
    }
    start = end;
  }
  return 1;
}

}  // namespace
}  // namespace lw

LW_API int LWGetCalibrationInfo(lw::SLWUMA_GUICtrlData& block, int* err, uint32_t timeout) {
  return lw::GuardExport(err, lw::kStatusFailed, [&] {
    // Tested before the frontend is reached through it; the block is emptied here as well, so old
    // contents never pass for a result.
    if (lw::GlobalCoreRuntime == nullptr) {
      lw::FreeGUICtrlData(&block);
      lw::SetError(err, lw::kErrNotInitialised);
      return lw::kStatusFailed;
    }
    return lw::GetCalibrationInfo(lw::GlobalCoreRuntime->frontend, &block, err, timeout);
  });
}

// The block's type is 21 for both layouts and nothing else is checked, so the caller must pick the
// export that fits its entries.
LW_API int LWSortAsCalibSetInfo(lw::SLWUMA_GUICtrlData& block) {
  return lw::GuardExport(nullptr, 0, [&] { return lw::SortCalibSetInfo(&block, lw::kInfoLayout); });
}

// With the wrong layout, unrelated words would be read as flags and numbers.
LW_API int LWSortAsCalibSetChangeInfo(lw::SLWUMA_GUICtrlData& block) {
  return lw::GuardExport(nullptr, 0,
                         [&] { return lw::SortCalibSetInfo(&block, lw::kChangeLayout); });
}

/*
 * Keeps the list of compounds and the flat display index of a calibration set in step while
 * compounds are added, removed, looked up or copied. The compound list owns the records, and the
 * index only points at them, so removal and clearing touch the index before the records go.
 * AddCompound gathers member display indices, drops an equal compound through FindSetCompound and
 * RemoveCompound, then appends the new record and its displays to both structures. Assign copies
 * the records and rebuilds the index from the copies. Allocation exceptions from the containers
 * are turned into return codes in most of these paths.
 */
#include "core/imaging/records/calib_set_content.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/fixed_text.h"

namespace lw {

namespace {

// Copies a core name into a 72-character field, shortened to keep the terminator.
void CopyName(char (&target)[72], const char* source) {
  size_t n = 0;
  // At most 71 characters are copied: an 80-character name loses its last 9 and still ends in a
  // zero.
  for (; n + 1 < std::size(target) && source[n] != 0; ++n) target[n] = source[n];
  std::memset(target + n, 0, std::size(target) - n);
}

// A compound or display record could not be allocated.
constexpr int32_t kErrRecordNotAllocated = kErrWindowOrThreadCreateFailed;

// The display index of every member entry of a display compound's own entries.
void CollectOwnMembers(const SLWCalibCompound& compound, int32_t* members, int32_t* count) {
  for (const SLWScatterCalibInfo& entry : compound.ScatterCalibInfo) {
    // The first unsuitable entry ends the list, so entries must be filled from the front without
    // gaps.
    if (entry.bSuitable == 0) break;
    // A negative index is skipped without ending the walk: entries 4, -1, 5 give 4 and 5. The
    // count check keeps the writes inside the caller's array.
    if (entry.srcPrjInfo.resID >= 0 && *count < kCompoundMaxDisplays * kCompoundMaxDisplays) {
      members[(*count)++] = entry.srcPrjInfo.resID;
    }
  }
}

// A super compound's members: the displays of the display compounds its kind-2 entries name.
void CollectSuperMembers(const SLWCalibCompound& super, const SLWCalibCompound* compounds,
                         int32_t count, int32_t* members, int32_t* memberCount) {
  for (const SLWScatterCalibInfo& entry : super.ScatterCalibInfo) {
    if (entry.bSuitable == 0) break;
    if (entry.tScatterCorr != 2 || entry.tileID < 0) continue;
    for (int32_t i = 0; i < count; ++i) {
      const SLWCalibCompound& c = compounds[i];
      // Both ids must match, since a compoundID alone could also belong to a display compound of
      // another super compound. An entry that matches nothing adds no members.
      if ((c.MethDesc.fExtCalib & kExtCalibDisplayCompound) != 0 &&
          c.superCompoundID == super.superCompoundID && c.compoundID == entry.tileID) {
        CollectOwnMembers(c, members, memberCount);
        break;
      }
    }
  }
}

// The result points into the caller's array and is good only as long as that array is; the first
// matching record wins.
const SLWCalibCompound* FindDisplayRecord(const SLWCalibCompound* compounds, int32_t count,
                                          int32_t displayId) {
  for (int32_t i = 0; i < count; ++i) {
    if (IsCompoundOfKind(&compounds[i], kCalibKindSingle) &&
        compounds[i].PrjInfo.resID == displayId) {
      return &compounds[i];
    }
  }
  return nullptr;
}

bool AppendToIndex(SLWArray<SLWCalibSetDisplay*>* index, SLWCalibSetDisplay* display) {
  // Growing the index can fail by return value or by exception; both come out as false.
  try {
    return index->PushBack(display) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool SLWCalibSetDisplay::CopyFrom(const SLWCalibSetDisplay& other) {
  if (&other == this) return true;
  // The plain assignment below overwrites the links too, so they are saved first. Without this a
  // record already in a list would point into the list of the other one.
  SLWCalibSetCompound* keptOwner = owner;
  SLWCalibSetDisplay* keptNext = next;
  SLWCalibSetDisplay* keptPrevious = previous;
  *this = other;
  owner = keptOwner;
  next = keptNext;
  previous = keptPrevious;
  return true;
}

// The record's own next and previous are left alone, so it may be assigned while it sits in a
// list. The fixed part is already overwritten when the display copy fails.
int SLWCalibSetCompound::AssignFrom(const SLWCalibSetCompound& source) {
  if (&source == this) return 1;
  id = source.id;
  kind = source.kind;
  created = source.created;
  compound = source.compound;
  std::memcpy(name, source.name, sizeof name);
  sizeWord = source.sizeWord;
  try {
    if (!displays.Assign(source.displays)) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // CopyFrom does not carry the owner over, so the copied displays have to be pointed at this
  // record here.
  for (SLWCalibSetDisplay* d = displays.head; d != nullptr; d = d->next) d->owner = this;
  return 1;
}

void SLWCalibSetContent::Clear() {
  // The index goes first because its pointers refer to records that the next line frees.
  displays.Reserve(0, false);
  compounds.Clear();
  std::memset(path, 0, sizeof path);
}

int SLWCalibSetContent::Assign(SLWCalibSetContent* content, const SLWCalibSetContent* source) {
  if (content == nullptr) return 0;
  if (source == content) return 1;
  if (source == nullptr) {
    content->Clear();
    return 1;
  }
  try {
    // A negative count is taken as 0, so the room is never below 5; a source of 6 displays asks
    // for 11.
    const uint32_t room = static_cast<uint32_t>(std::max(source->displays.count, 0)) + 5;
    // The old index is emptied before the compound list is replaced, so it never holds pointers to
    // the records that go away.
    if (content->displays.Reserve(room, false) != 1 ||
        !content->compounds.Assign(source->compounds)) {
      content->Clear();
      return 0;
    }
    // The index is rebuilt compound by compound, not copied, as the source's pointers name the
    // source's records. A source index of 1, 2, 3 with 1 and 3 in the first compound therefore
    // becomes 1, 3, 2.
    for (SLWCalibSetCompound* c = content->compounds.head; c != nullptr; c = c->next) {
      for (SLWCalibSetDisplay* d = c->displays.head; d != nullptr; d = d->next) {
        d->owner = c;
        if (content->displays.PushBack(d) != 1) {
          content->Clear();
          return 0;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    content->Clear();
    return 0;
  }
  std::memcpy(content->path, source->path, sizeof content->path);
  return 1;
}

int FindSetCompound(const SLWCalibSetContent* content, int32_t* index, int32_t id, int32_t kind,
                    const char* name) {
  int32_t found = -1;
  if (content != nullptr && name != nullptr) {
    int32_t i = 0;
    for (const SLWCalibSetCompound* c = content->compounds.head; c != nullptr; c = c->next, ++i) {
      if (c->id == id && c->kind == kind && FixedTextEquals(c->name, name)) {
        found = i;
        break;
      }
    }
  }
  // The index is written on failure as well, so a caller never sees a stale position.
  if (index != nullptr) *index = found;
  return found >= 0 ? 1 : 0;
}

int SLWCalibSetContent::RemoveCompound(int32_t index, SLWCalibSetContent* content, int32_t* error) {
  int32_t ignored = 0;
  if (error == nullptr) error = &ignored;
  if (content == nullptr || index < 0 || index >= content->compounds.Count()) {
    return Fail(error, kErrNotFound, 0);
  }
  SLWCalibSetCompound* compound = content->compounds.GetAt(index);
  if (compound == nullptr) return Fail(error, kErrNotFound, 0);
  SLWArray<SLWCalibSetDisplay*>& flat = content->displays;
  // The position advances only past entries that stay, because a removal moves the next entry into
  // the same place. The test reads the owner through each pointer, so the display records must
  // still exist here.
  for (int32_t i = 0; i < flat.count;) {
    if (flat.data[i] == nullptr || flat.data[i]->owner != compound) {
      ++i;
      continue;
    }
    try {
      if (flat.RemoveAt(i) != 1) return Fail(error, kErrDetachFailed, 0);
    } catch (const std::bad_alloc&) {
      return Fail(error, kErrDetachFailed, 0);
    }
  }
  // The record goes last, once no index entry refers to its displays.
  content->compounds.Remove(compound);
  return Fail(error, kErrNone, 1);
}

int SLWCalibSetContent::AddCompound(SLWCalibSetContent* content, const SLWCalibCompound* record,
                                    const char* name, const SLWCalibCompound* compounds,
                                    int32_t count, int32_t* error) {
  int32_t ignored = 0;
  if (error == nullptr) error = &ignored;
  if (content == nullptr || record == nullptr || name == nullptr || compounds == nullptr ||
      count <= 0) {
    return Fail(error, kErrBadRequest, 0);
  }
  const uint32_t flags = record->MethDesc.fExtCalib;
  const bool super = (flags & kExtCalibSuperCompound) != 0;
  // A record with both flags is treated as a super compound.
  if (!super && (flags & kExtCalibDisplayCompound) == 0) return Fail(error, kErrBadRequest, 0);
  lwos::FILETIME created{};
  // The time is converted before anything is changed, so a bad time leaves the content as it was.
  if (!lwos::SystemTimeToFileTime(&record->tmCreated, &created)) {
    return Fail(error, kErrArrayGrowFailed, -1);
  }
  const int32_t id = super ? record->superCompoundID : record->compoundID;
  const int32_t kind = super ? kCalibKindSuperCompound : kCalibKindDisplayCompound;
  if (id < 0) return Fail(error, kErrBadRequest, 0);

  int32_t held = -1;
  // The equal compound is removed before the new one is built, so a replacement moves to the end
  // of the list.
  if (FindSetCompound(content, &held, id, kind, name) == 1 &&
      RemoveCompound(held, content, error) != 1) {
    return -1;
  }

  // A super compound has at most 32 member compounds of at most 32 displays each.
  int32_t members[kCompoundMaxDisplays * kCompoundMaxDisplays];
  int32_t memberCount = 0;
  if (super) {
    CollectSuperMembers(*record, compounds, count, members, &memberCount);
  } else {
    CollectOwnMembers(*record, members, &memberCount);
  }

  auto* setCompound = new (std::nothrow) SLWCalibSetCompound();
  if (setCompound == nullptr) return Fail(error, kErrRecordNotAllocated, -1);
  setCompound->id = id;
  setCompound->kind = kind;
  setCompound->created = created;
  setCompound->compound = *record;
  CopyName(setCompound->name, name);
  // The list takes the record before its displays are made, so a later failure leaves it owned by
  // the content and not leaked.
  content->compounds.PushBack(setCompound);

  // Duplicates are kept: a display named twice gets two records.
  for (int32_t m = 0; m < memberCount; ++m) {
    const SLWCalibCompound* displayRecord = FindDisplayRecord(compounds, count, members[m]);
    if (displayRecord == nullptr) continue;
    auto* display = new (std::nothrow) SLWCalibSetDisplay();
    if (display == nullptr) return Fail(error, kErrRecordNotAllocated, -1);
    display->displayId = members[m];
    display->compound = *displayRecord;
    CopyName(display->name, name);
    display->owner = setCompound;
    // The owner's list comes before the index, so the display already has an owner if the index
    // cannot grow.
    setCompound->displays.PushBack(display);
    if (!AppendToIndex(&content->displays, display)) return Fail(error, kErrArrayGrowFailed, -1);
  }
  return Fail(error, kErrNone, 1);
}

}  // namespace lw

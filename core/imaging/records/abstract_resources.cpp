/*
 * Serves a linked list of calibrations through numbered channels. Writes go to AddOrUpdate, which
 * finds the entry a record belongs to or appends a copy; reads hand out copies, fixed-size
 * compound records or the address of an entry. The position in the list ties this together: it is
 * the index a caller passes, the value written into the record and the number of the bit in
 * fStatus. A write sets that bit and reading the entry clears it, so a poller of the status
 * channel sees which of the first ten positions have news.
 */
#include "core/imaging/records/abstract_resources.h"

#include <atomic>
#include <cstring>
#include <new>

#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/status_word.h"
#include "core/imaging/records/calib_transfer.h"

namespace LWRunTimeEnvironement {

namespace {

using lw::SLWCalibData;

// Position 3 sets 0x8 and position 9 sets 0x200; from position 10 on the word stays as it is, so
// changes there do not show in the status.
void MarkChanged(int32_t* status, int32_t position) {
  if (position >= 0 && position < kCalibStatusBits) *status |= 1 << position;
}

// Readers clear the bit of the entry they read, and two readers may hold the data set at once:
// the word is changed atomically (writers, who set bits, hold it alone).
void ClearChanged(int32_t* status, int32_t position) {
  if (position >= 0 && position < kCalibStatusBits) {
    std::atomic_ref<int32_t>(*status).fetch_and(~(1 << position), std::memory_order_relaxed);
  }
}

// Compares addresses, not contents: it tells whether the record is an entry of this very list, as
// when a caller edits an entry through its channel 108 address.
int32_t PositionOf(const lw::SLWCalibDataList& list, const SLWCalibData* entry) {
  int32_t position = 0;
  for (const SLWCalibData* n = list.head; n != nullptr; n = n->next, ++position) {
    if (n == entry) return position;
  }
  return -1;
}

// The entry a record updates: compounds by their number, others by their name.
SLWCalibData* FindMatch(const lw::SLWCalibDataList& list, const SLWCalibData& source,
                        int32_t* position) {
  const uint32_t kind = source.MethDesc.fExtCalib;
  *position = 0;
  for (SLWCalibData* n = list.head; n != nullptr; n = n->next, ++*position) {
    const uint32_t entryKind = n->MethDesc.fExtCalib;
    if ((kind & lw::kExtCalibDisplayCompound) != 0) {
      if ((entryKind & lw::kExtCalibDisplayCompound) != 0 && n->compoundID == source.compoundID) {
        return n;
      }
    } else if ((kind & lw::kExtCalibSuperCompound) != 0) {
      if ((entryKind & lw::kExtCalibSuperCompound) != 0 &&
          n->superCompoundID == source.superCompoundID) {
        return n;
      }
    } else if (std::memcmp(n->name, source.name, sizeof(n->name)) == 0) {
      // The whole array is compared, not just the text up to its terminator, so the units after
      // the name must be equal too.
      return n;
    }
  }
  // The position now equals the length of the list, so the caller must go by the null result.
  return nullptr;
}

// Running out of memory gives the same kind of answer as a refused copy, so callers test for 1
// alone.
int AssignGuarded(SLWCalibData* target, const SLWCalibData* source) {
  try {
    return SLWCalibData::Assign(target, source);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace

CLWDS_AbstractResources::CLWDS_AbstractResources() {
  type = kDataSetTypeAbstractResources;
}

int CLWDS_AbstractResources::OnHalt(uint32_t timeout) {
  calibs.Clear();
  // The status goes with the entries: a bit left set would point at a position that is gone.
  fStatus = 0;
  return CLWDataSet::OnHalt(timeout);
}

int CLWDS_AbstractResources::OnRelease() {
  calibs.Clear();
  fStatus = 0;
  return CLWDataSet::OnRelease();
}

int32_t CLWDS_AbstractResources::AddOrUpdate(SLWCalibData* source) {
  // Cleared first, so a refusal below leaves -1 in the caller's record and not a position from an
  // earlier write.
  source->index = -1;
  if (SLWCalibData::IsComplete(source) != 1) return -1;
  int32_t position = PositionOf(calibs, source);
  // A record that already is an entry is its own target: nothing is searched or copied. This lets
  // a caller change even the compound number in place, which a search by number would miss.
  SLWCalibData* entry = position >= 0 ? source : nullptr;
  if (entry == nullptr) {
    const bool named = (source->MethDesc.fExtCalib &
                        (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) != 0 ||
                       source->name[0] != 0;
    if (!named) return -1;
    entry = FindMatch(calibs, *source, &position);
    if (entry != nullptr) {
      if (AssignGuarded(entry, source) != 1) return -1;
    } else {
      SLWCalibData* fresh = new (std::nothrow) SLWCalibData();
      if (fresh == nullptr) return -1;
      // The list gets the entry only after the copy has succeeded, so until then it has to be
      // freed here.
      if (AssignGuarded(fresh, source) != 1) {
        delete fresh;
        return -1;
      }
      // The count before the append is the position of the new last entry.
      position = calibs.count;
      calibs.PushBack(fresh);
      entry = fresh;
    }
  }
  // Set after the copy, because the source still held -1 at that time.
  entry->index = position;
  source->index = position;
  MarkChanged(&fStatus, position);
  return position;
}

int CLWDS_AbstractResources::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  switch (channel) {
    case kChannelCalibCompounds: {
      if (destination == nullptr) return -1;
      auto* compounds = static_cast<SLWCalibCompoundArray*>(destination);
      compounds->count = 0;
      for (const SLWCalibData* n = calibs.head; n != nullptr; n = n->next) {
        lw::SLWCalibCompound* slot = nullptr;
        try {
          slot = compounds->AddNew();
        } catch (const std::bad_alloc&) {
          // Records converted so far stay in the array; the caller must go by the result.
          return -1;
        }
        if (slot == nullptr) return -1;
        // A reused slot keeps an earlier record: start from a fresh one (the record is too large
        // for a temporary on an agent's stack).
        new (slot) lw::SLWCalibCompound();
        lw::MakeCalibCompound(n, slot);
      }
      return 1;
    }
    case kChannelCalibEntry: {
      if (destination == nullptr) return -1;
      auto* access = static_cast<SLWCalibEntryAccess*>(destination);
      SLWCalibData* entry = access->index >= 0 ? calibs.GetAt(access->index) : nullptr;
      if (access->pRecord == nullptr || entry == nullptr) return -1;
      if (AssignGuarded(access->pRecord, entry) != 1) return -1;
      // Cleared only after a successful copy, so a failed read leaves the entry marked as changed.
      ClearChanged(&fStatus, access->index);
      return 1;
    }
    case kChannelCalibEntryAddress: {
      if (destination == nullptr) return -1;
      auto* access = static_cast<SLWCalibEntryAccess*>(destination);
      SLWCalibData* entry = access->index >= 0 ? calibs.GetAt(access->index) : nullptr;
      // Stored before the check, so a bad index does not leave the caller with the pointer it came
      // with.
      access->pRecord = entry;
      if (entry == nullptr) return -1;
      ClearChanged(&fStatus, access->index);
      return 1;
    }
    case kChannelStatus:
      // Loaded atomically because another reader may be clearing a bit at the same time.
      return ReadStatusWord(std::atomic_ref<int32_t>(fStatus).load(std::memory_order_relaxed),
                            destination);
    default:
      return -1;
  }
}

int CLWDS_AbstractResources::WriteChannel(LWDataSetChannel channel, const void* source,
                                          CLWAgent* writer) {
  switch (channel) {
    case kChannelCalibEntry:
      if (source == nullptr) return -1;
      // The position is written back into the caller's record, passed here as a constant.
      return AddOrUpdate(static_cast<SLWCalibData*>(const_cast<void*>(source)));
    case kChannelRemoveCalibsOfResource: {
      // With entries present the answer is 1 even if none belongs to the resource.
      if (calibs.IsEmpty()) return 0;
      // Without an argument this stays -1, and a negative number selects every entry.
      int32_t resource = -1;
      if (source != nullptr) std::memcpy(&resource, source, sizeof(resource));
      for (SLWCalibData* n = calibs.head; n != nullptr;) {
        // Taken before Remove, after which n must no longer be read.
        SLWCalibData* following = n->next;
        if (resource < 0 || n->PrjInfo.resID == resource) calibs.Remove(n);
        n = following;
      }
      return 1;
    }
    case kChannelRemoveCalibEntry: {
      if (source == nullptr) return -1;
      int32_t index = -1;
      std::memcpy(&index, source, sizeof(index));
      SLWCalibData* entry = index >= 0 ? calibs.GetAt(index) : nullptr;
      if (entry == nullptr) return -1;
      calibs.Remove(entry);
      return 1;
    }
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement

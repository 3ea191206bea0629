#pragma once
// The abstract-resources data set "MANAGE_ABSRESOURCE" (CLWDS_AbstractResources): the
// calibrations the core knows (single displays, display compounds, super compounds). An entry's
// position in the list is also kept in its index field; bits 0..9 of the status word mark the
// first ten entries as changed.
//
// Channel calls run inside a hold of the data set's lock (writes: the exclusive hold). The
// address handed out by channel 108 is valid only while the caller keeps its hold.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/base/array.h"

namespace LWRunTimeEnvironement {

inline constexpr SLWTypedChannel<lw::SLWArray<lw::SLWCalibCompound>> kChannelCalibCompounds{31};
struct SLWCalibEntryAccess;
// Read: a copy of an entry (SLWCalibEntryAccess); write: an entry added or updated.
inline constexpr SLWTypedChannel<SLWCalibEntryAccess, lw::SLWCalibData> kChannelCalibEntry{32};
inline constexpr LWDataSetChannel kChannelRemoveCalibsOfResource = 33;
inline constexpr SLWTypedChannel<int32_t> kChannelRemoveCalibEntry{34};
inline constexpr SLWTypedChannel<SLWCalibEntryAccess> kChannelCalibEntryAddress{108};

// Entries 0..9 have a status bit each.
inline constexpr int32_t kCalibStatusBits = 10;

// Argument of channel 32 read (a copy of entry index into pRecord) and channel 108 read (the
// address of entry index itself into pRecord, null for a bad index).
struct SLWCalibEntryAccess {
  int32_t index = -1;
  lw::SLWCalibData* pRecord = nullptr;
};

using SLWCalibCompoundArray = lw::SLWArray<lw::SLWCalibCompound>;

class CLWDS_AbstractResources : public CLWDataSet {
 public:
  int32_t fStatus = 0;
  lw::SLWCalibDataList calibs;

  CLWDS_AbstractResources();

  // Both free every entry and clear the status word.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

  // Adds or updates a calibration by compound number, super-compound number or name; the
  // position, or -1 for an incomplete or unnamed record or when memory runs out.
  int32_t AddOrUpdate(lw::SLWCalibData* source);
};

}  // namespace LWRunTimeEnvironement

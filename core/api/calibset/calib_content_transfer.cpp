// The root scheduler's calibration content operations: the content stream written from its data
// sets into a file or a caller's block, read back and placed onto this PC's displays, and
// cleared. Everything runs on the root scheduler's thread.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/data_sets/intern_proc_desc.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/calibset/calib_content_stream.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/display_setup.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/calibset_xml/display_split_records.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_set_filters.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/records/option_records.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

namespace {

// Two separate bits of fExtCalib sort the records: one marks a display compound, the other a super
// compound. A record with neither bit is tied to one display through PrjInfo, and the code below
// treats it differently when loading, naming and clearing.
bool IsDisplayCompound(const lw::SLWCalibCompound& c) {
  return (c.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0;
}
bool IsSuperCompound(const lw::SLWCalibCompound& c) {
  return (c.MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0;
}

// Never 0, which the id map refuses as an offset.
int32_t TransferOffset() {
  // Halving keeps a 32-bit tick count inside the positive int32_t range: 0xFFFFFFFF / 2 is
  // 0x7FFFFFFF. Ticks 0 and 1 both halve to 0, which the next line turns into 1.
  const int32_t offset = static_cast<int32_t>(lwos::GetTickCount() / 2);
  return offset != 0 ? offset : 1;
}

// The (kind, number) of a request's extra block: extra 2 and extra 3.
void SelectionOf(const int32_t* selection, int32_t* kind, int32_t* number) {
  *kind = selection != nullptr ? selection[1] : lw::kCalibFilterAll;
  *number = selection != nullptr ? selection[2] : -1;
}

// The positions of the records a request names in channel 31's list.
std::vector<int32_t> SelectedPositions(SLWCalibCompoundArray* compounds, uint32_t flags,
                                       const int32_t* selection) {
  // Gives indices into compounds->data, in list order when there is no selection. The filter runs
  // only if both the selection bit and the selection block are present; the bit without a block
  // selects the whole list. A filter that does not return 1 yields an empty result, not an error.
  std::vector<int32_t> positions;
  if ((flags & kContentSelection) != 0 && selection != nullptr) {
    int32_t kind = 0;
    int32_t number = -1;
    SelectionOf(selection, &kind, &number);
    lw::SLWCalibCompoundPtrArray picked;
    picked.Init();
    if (lw::FilterCalibCompounds(&picked, compounds, kind, number) == 1) {
      for (int32_t i = 0; i < picked.count; ++i) {
        const lw::SLWCalibCompound* record = picked.data[i];
        // Records marked as not listed are left out of a selection, while the unfiltered path
        // further down keeps them.
        if ((record->MethDesc.fExtCalib & lw::kExtCalibNotListed) != 0) continue;
        // The filter hands back pointers into compounds->data, so subtracting the start of the
        // array recovers the index. This holds only while compounds is the array that was
        // filtered.
        positions.push_back(static_cast<int32_t>(record - compounds->data));
      }
    }
    return positions;
  }
  for (int32_t i = 0; i < compounds->count; ++i) positions.push_back(i);
  return positions;
}

}  // namespace

// Lets a loaded record keep the name already in use on its display. The first current record that
// is not a compound, has the same PrjInfo.resID and has a non-empty name wins; without such a
// record the loaded name stays. Compounds and records without a display (resID below 0) return
// untouched, so PrjInfo must have been placed before this call.
void TakeNameOfRecordOnDisplay(const SLWCalibCompoundArray& current, lw::SLWCalibCompound* record) {
  constexpr uint32_t kCompounds = lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound;
  if ((record->MethDesc.fExtCalib & kCompounds) != 0 || record->PrjInfo.resID < 0) return;
  for (int32_t i = 0; i < current.count; ++i) {
    const lw::SLWCalibCompound& other = current.data[i];
    if ((other.MethDesc.fExtCalib & kCompounds) == 0 &&
        other.PrjInfo.resID == record->PrjInfo.resID && other.name[0] != 0) {
      std::copy(std::begin(other.name), std::end(other.name), record->name);
      return;
    }
  }
}

// Runs GatherCalibContent with a callback that measures the stream, builds it, or does both. With
// build false, bytes is never touched and may be null, which is how GetCalibContentSize asks for a
// size without building the stream.
int CLWSA_IdleScheduler::CollectCalibContent(uint32_t flags, const int32_t* selection, bool build,
                                             std::vector<uint8_t>* bytes, uint64_t* size) {
  return GatherCalibContent(flags, selection, [&](const CalibContentParts& parts) {
    if (size != nullptr) *size = CalibContentStreamSize(parts);
    return build ? BuildCalibContentStream(parts, bytes) : 1;
  });
}

// Collects the requested sections into parts and then calls use exactly once, returning its
// result. The pointers in parts refer to locals of this method and to records inside the data set,
// so the callback must not keep them. A failure on the resource list or the records returns -1
// before use is called, so no partial stream comes out of those.
int CLWSA_IdleScheduler::GatherCalibContent(uint32_t flags, const int32_t* selection,
                                            const CalibContentSink& use) {
  if (core == nullptr) return -1;
  const int32_t offset = TransferOffset();
  CalibContentParts parts;
  // The selection bit is a request, not a section of its own, so it is folded into the records
  // bit. A call with just kContentSelection therefore gathers the records section, which is why
  // the records step below tests parts.sections instead of flags.
  parts.sections = flags & ~kContentSelection;
  if ((flags & kContentSelection) != 0) parts.sections |= kContentRecords;
  int err = 0;
  core->frontend.GetReducedCalibFeatureFlag(&parts.featureWord, &err, timeout);

  // The GUI service's splits and custom resources, read and let go at once.
  lw::DisplaySplitArray splits;
  splits.Init();
  SLWCustomResourceList resources;
  // A GUI service that is absent, stopped or cannot be locked does not fail the gathering: the
  // lists then go on empty. A failed read resets the count for the same reason, so that
  // half-filled entries do not reach the stream.
  if ((flags & (kContentSplits | kContentCustomResources)) != 0) {
    CLWDataSet* gui = nullptr;
    core->dataSetRegistry.FindByName(kGuiServiceDataSetName, &gui, timeout, &err);
    SLWDataSetHold guiHold;
    if (gui != nullptr && gui->IsStarted() && guiHold.Lock(gui, false, this, timeout) == 1) {
      if ((flags & kContentSplits) != 0 &&
          gui->ReadLocked(this, kChannelDisplaySplits, &splits) != 1) {
        splits.count = 0;
      }
      if ((flags & kContentCustomResources) != 0 &&
          gui->ReadLocked(this, kChannelCustomResources, &resources) != 1) {
        resources.vEntries.count = 0;
      }
      guiHold.Unlock(true);
    }
    // Takes its own lock on the resource data set, and does so after the GUI service's hold has
    // been released, so the two are not held together here.
    if ((flags & kContentCustomResources) != 0) FetchCaptureParams(&resources);
    // A compound resource travels with its transfer number; one without a number goes empty.
    resources.RemapCompoundIds(&vIdPairs, offset);
    parts.splits = &splits;
    parts.customResources = &resources;
  }

  // The presentation resource list: the data set hands its list over, so it gets it back.
  lw::SLWPresentStartList pipes;
  if ((flags & kContentResourceList) != 0) {
    CLWDataSet* procDesc = pLinks[kProcDesc] != nullptr ? pLinks[kProcDesc]->GetDataSet() : nullptr;
    SLWDataSetHold procDescHold;
    // The exclusive lock is needed even though this is a read for the caller, because the list is
    // written straight back. Between the read and the write no other holder may see the data set
    // without its list.
    if (procDesc != nullptr && procDescHold.Lock(procDesc, true, this, timeout) == 1) {
      if (procDesc->ReadLocked(this, kChannelRegisteredProcDescs, &pipes.nodes) == 1) {
        procDesc->WriteLocked(this, kChannelRegisteredProcDescs, &pipes.nodes);
      }
      procDescHold.Unlock(false);
    }
    // The same offset and the same vIdPairs serve the custom resources, this list and the records,
    // so one compound carries one transfer number throughout the stream. With different offsets a
    // reader could not connect a resource entry with its record.
    if (lw::RemapCompoundIds(&pipes, offset, &vIdPairs) != 1) return -1;
    parts.resourceList = &pipes;
  }

  // The records, with the live records held under the shared lock until they are written.
  std::vector<lw::SLWCalibCompound> records;
  std::vector<const lw::SLWCalibData*> live;
  CLWDataSet* abs = nullptr;
  SLWDataSetHold absHold;
  if ((parts.sections & kContentRecords) != 0) {
    abs = pLinks[kAbsResources] != nullptr ? pLinks[kAbsResources]->GetDataSet() : nullptr;
    if (abs == nullptr || absHold.Lock(abs, false, this, timeout) != 1) return -1;
    auto compounds = std::make_unique<SLWCalibCompoundArray>();
    compounds->Init();
    if (abs->ReadLocked(this, kChannelCalibCompounds, compounds.get()) != 1) {
      return -1;
    }
    // One record that cannot be reached or renumbered ends the whole gathering with -1. A
    // successful pass leaves records and live equally long, with the same index meaning the same
    // record in both.
    for (const int32_t position : SelectedPositions(compounds.get(), flags, selection)) {
      lw::SLWCalibData* const liveRecord = LiveCalibRecord(abs, position);
      if (liveRecord == nullptr) {
        return -1;
      }
      // Works on a copy of the header, so the transfer numbers go into the stream while the data
      // set keeps its local ones. The size is measured from the live record, since it describes
      // the payload that will be written from there.
      lw::SLWCalibCompound record = compounds->data[position];
      record.listIndex = position;
      record.bytPerCalib = static_cast<int32_t>(lw::CalibDataMemorySize(liveRecord));
      if (lw::RemapCompoundIds(&vIdPairs, offset, &record) != 1) {
        return -1;
      }
      records.push_back(record);
      live.push_back(liveRecord);
    }
    parts.records = &records;
    parts.live = &live;
  }
  // The callback runs while absHold still holds the records, because parts.live points at them
  // directly.
  const int built = use(parts);
  return built;
}

// Asks the data set for the address of one entry instead of a copy. The pointer leads into the
// data set's own storage, so the caller must hold the lock on abs for as long as it uses the
// result, and must check for nullptr, which stands for a failed read.
lw::SLWCalibData* CLWSA_IdleScheduler::LiveCalibRecord(CLWDataSet* abs, int32_t position) {
  SLWCalibEntryAccess access;
  access.index = position;
  return abs->ReadLocked(this, kChannelCalibEntryAddress, &access) == 1 ? access.pRecord : nullptr;
}

// Posts a request to the other agents to store their device parameters, with a completion whose
// result they answer through. A completion that cannot be created, a failed post and a negative
// result all give -1. The file form and the size query call this before they gather, so that the
// records they read include those parameters.
int CLWSA_IdleScheduler::StoreDeviceParams() {
  if (core == nullptr) return -1;
  lw::SLWCompletion completion;
  if (completion.Create(this) != 1) return -1;
  completion.timeout = timeout;
  int error = 0;
  if (core->agentRegistry.PostToAllExcept(AM_STORE_DEVICE_PARAMS,
                                          reinterpret_cast<intptr_t>(&completion), this, timeout,
                                          &error) != 1) {
    return -1;
  }
  return completion.result < 0 ? -1 : 1;
}

// Returns 1 when the stream was written, 0 when there is nothing to write and -1 on failure. The
// difference between 0 and -1 matters to TransferByPath, which leaves the old file in place
// quietly on 0 but records a cause on failure. Unknown bits are masked off first, so flags made up
// of nothing else also end in 0.
int CLWSA_IdleScheduler::WriteCalibContentFile(FILE* file, uint32_t flags,
                                               const int32_t* selection) {
  flags &= kContentRecords | kContentResourceList | kContentCustomResources | kContentSelection |
           kContentSplits;
  if (file == nullptr || flags == 0) return 0;
  // Splits and custom resources do not depend on device parameters, so a save of just those skips
  // the round trip to the other agents.
  if ((flags & (kContentRecords | kContentResourceList | kContentSelection)) != 0 &&
      StoreDeviceParams() != 1) {
    return -1;
  }
  std::vector<uint8_t> bytes;
  if (CollectCalibContent(flags, selection, true, &bytes, nullptr) != 1) return -1;
  // The stream is buffered, so a full disk may show up only at the flush. The flush is attempted
  // even after a short write, and both must succeed for a result of 1.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fflush(file) == 0 && written ? 1
                                           : lw::Fail(&requestError, lw::kErrFileWriteFailed, -1);
}

// Tells a caller how large a block WriteCalibContentMemory needs for the same flags. Splits and
// custom resources are masked off because the memory form does not carry them. *size is 0 on each
// failure after the argument check, so a stale value is not mistaken for an answer.
int CLWSA_IdleScheduler::GetCalibContentSize(int32_t* size, uint32_t flags,
                                             const int32_t* selection) {
  if (size == nullptr || flags == 0) return 0;
  *size = 0;
  flags &= kContentRecords | kContentResourceList | kContentSelection;
  if (StoreDeviceParams() != 1) return -1;
  uint64_t bytes = 0;
  if (flags != 0 && CollectCalibContent(flags, selection, false, nullptr, &bytes) != 1) return -1;
  // When the mask leaves no section, the answer is the size of an empty stream: 8 bytes plus the
  // end record.
  if (flags == 0) bytes = 8 + kContentEndRecordSize;
  // The sum is kept in 64 bits and checked before narrowing; a stream of 3,000,000,000 bytes would
  // otherwise become a negative int32_t.
  if (bytes > static_cast<uint64_t>(INT32_MAX)) return -1;
  *size = static_cast<int32_t>(bytes);
  return 1;
}

// Builds the stream in a vector first and copies it once it is known to fit, so a block that is
// too small gives -1 and is left untouched. A larger block is fine; the bytes past the stream keep
// their content. StoreDeviceParams is not called here, unlike in GetCalibContentSize, so the
// records are written as they stand.
int CLWSA_IdleScheduler::WriteCalibContentMemory(void* block, int32_t size, uint32_t flags,
                                                 const int32_t* selection) {
  if (block == nullptr || flags == 0 || size <= 0) return 0;
  flags &= kContentRecords | kContentResourceList | kContentSelection;
  if (flags == 0) return 0;
  std::vector<uint8_t> bytes;
  if (CollectCalibContent(flags, selection, true, &bytes, nullptr) != 1) return -1;
  if (bytes.size() > static_cast<size_t>(size)) return -1;
  // The memory form keeps the selection bit in its section word (readers ignore it); only the
  // file form folds it into the records bit.
  const int32_t sections = static_cast<int32_t>(flags);
  // Overwrites the first four bytes of the finished stream, where the section word sits. With
  // kContentSelection alone the word then lacks the records bit, which ApplyCalibContent adds
  // again when it reads the memory form.
  std::memcpy(bytes.data(), &sections, sizeof(sections));
  std::memcpy(block, bytes.data(), bytes.size());
  return 1;
}

// Binds the flags, selection and change list into the two callbacks and leaves opening, committing
// and error causes to TransferByPath. The selection matters for writing only.
int CLWSA_IdleScheduler::TransferCalibContentFile(const char* path, bool write, uint32_t flags,
                                                  const int32_t* selection,
                                                  lw::SLWUMA_GUICtrlData* changes) {
  return TransferByPath(
      path, write, flags, [&](FILE* file) { return WriteCalibContentFile(file, flags, selection); },
      [&](FILE* file) { return ReadCalibContentFile(file, flags, changes); }, &requestError);
}

// Opens the path, runs one of the two callbacks on it and turns file errors into *cause. Saving
// goes through an AtomicFile that is committed only after a positive result, so a failed or empty
// save does not replace the existing file. A null or empty path, or flags of 0, returns 0 before
// anything is opened.
int TransferByPath(const char* path, bool write, uint32_t flags,
                   const std::function<int(FILE*)>& writeFile,
                   const std::function<int(FILE*)>& readFile, int32_t* cause) {
  if (path == nullptr || path[0] == '\0' || flags == 0) return 0;
  if (write) {
    lw::AtomicFile file(path);
    if (file.stream() == nullptr) return lw::Fail(cause, lw::RefusalError(file.refusal()), -1);
    const int result = writeFile(file.stream());
    if (result < 0) return SaveFailed(file.stream(), cause);
    // A save that wrote nothing leaves the old file as it was.
    if (result == 0) return 0;
    return file.Commit() ? result : lw::Fail(cause, lw::RefusalError(file.refusal()), -1);
  }
  lw::FileRefusal why = lw::FileRefusal::kNone;
  FILE* file = lw::OpenForReading(path, UINT64_MAX, &why);
  if (file == nullptr) return lw::Fail(cause, lw::RefusalError(why), -1);
  const int result = readFile(file);
  std::fclose(file);
  return result;
}

// Fills in a write error as the cause only if the stream reports one and no cause is set yet, so a
// more exact cause noted earlier survives. The result is -1 in each case, which lets callers
// return it directly.
int SaveFailed(FILE* stream, int32_t* cause) {
  if (cause != nullptr && *cause == lw::kErrNone && stream != nullptr && std::ferror(stream) != 0) {
    *cause = lw::kErrFileWriteFailed;
  }
  return -1;
}

// Common exit of a load: an error bit in the list also counts as a change, and the list is passed
// to the caller's control data if there is any. The result goes through unchanged.
int HandOverLoadChanges(lw::SLWCalibSetList* list, lw::SLWUMA_GUICtrlData* changes, int result) {
  if (list->word != 0) list->bChanged = 1;
  if (changes != nullptr) lw::CalibSetListToCtrlData(changes, list);
  return result;
}

// Decides whether records that do not fit this PC are loaded anyway, and may narrow the caller's
// flags. When the request itself asks for it, the resource list and the splits are dropped from
// the load; when only the global debug option is set, they stay. It must run before the flags are
// used to choose sections.
bool TakeLoadOnError(uint32_t* flags) {
  if ((*flags & kContentLoadOnError) == 0) return lw::GlobalDebugOptions.bLoadOnError != 0;
  *flags &= ~(kContentResourceList | kContentSplits);
  return true;
}

// A file that cannot be read to its end is reported as a stream error with -1. A null file goes on
// to ApplyCalibContent as null data, so that this case is answered there in the same way as for
// the memory form, with 0.
int CLWSA_IdleScheduler::ReadCalibContentFile(FILE* file, uint32_t flags,
                                              lw::SLWUMA_GUICtrlData* changes) {
  std::vector<uint8_t> bytes;
  if (file != nullptr && flags != 0 && ReadRestOfFile(file, &bytes) != 1) {
    lw::SLWCalibSetList list;
    list.word = kContentErrorStream;
    list.bChanged = 1;
    if (changes != nullptr) lw::CalibSetListToCtrlData(changes, &list);
    return -1;
  }
  return ApplyCalibContent(file != nullptr ? bytes.data() : nullptr, bytes.size(), flags, false,
                           changes);
}

// Limits the flags to what the memory form can hold, and turns a negative size into 0 so that it
// does not become a huge size_t. Splits and custom resources are therefore never applied from a
// block.
int CLWSA_IdleScheduler::ReadCalibContentMemory(const void* block, int32_t size, uint32_t flags,
                                                lw::SLWUMA_GUICtrlData* changes) {
  return ApplyCalibContent(static_cast<const uint8_t*>(block), size > 0 ? size : 0,
                           flags & (kContentRecords | kContentResourceList | kContentLoadOnError |
                                    kContentNoStartOutput),
                           true, changes);
}

// Replaces the transfer numbers in the stream's records with numbers of this core. The pairs stay
// in vIdPairs, where MapResourceList and MergeCustomResources later look up the same transfer
// numbers; this is why records are handled before them. stream->skipped must already have one
// element for each record, because the second pass writes to it.
int CLWSA_IdleScheduler::RemapCompoundNumbers(CalibContentStream* stream) {
  if (stream == nullptr || core == nullptr) return -1;
  // Reuses a pair if the transfer number was seen before, otherwise draws a new number and
  // remembers it. If 1007 is new and the core gives out 42, the pair {1007, 42} is stored, and the
  // next record carrying 1007 gets 42 as well.
  const auto local = [&](int32_t transfer, int32_t* number) -> bool {
    for (int32_t i = 0; i < vIdPairs.count; ++i) {
      if (vIdPairs.data[i].value == transfer) {
        *number = vIdPairs.data[i].id;
        return true;
      }
    }
    int32_t fresh = -1;
    if (core->frontend.NewEntityId(&fresh, timeout) != 1 || fresh < 0) return false;
    if (vIdPairs.PushBack(lw::ValueIdPair{transfer, fresh}) != 1) return false;
    *number = fresh;
    return true;
  };
  // Looks a number up without creating one. A member that refers to a compound with no pair must
  // be noticed as unresolved, and a fresh number would hide that.
  const auto known = [&](int32_t transfer, int32_t* number) -> bool {
    for (int32_t i = 0; i < vIdPairs.count; ++i) {
      if (vIdPairs.data[i].value == transfer) {
        *number = vIdPairs.data[i].id;
        return true;
      }
    }
    return false;
  };
  try {
    for (lw::SLWCalibCompound& record : stream->records) {
      for (int32_t* number : {&record.compoundID, &record.superCompoundID}) {
        // Negative means the record has no such number and stays as it is. The transfer number is
        // passed by value, so the lambda can write the new one into the same field.
        if (*number >= 0 && !local(*number, number)) return -1;
      }
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // A second pass, because a super compound may stand in the stream before the compounds it refers
  // to. Their numbers exist only once the first pass has gone through all records.
  for (size_t i = 0; i < stream->records.size(); ++i) {
    lw::SLWCalibCompound& record = stream->records[i];
    if (!IsSuperCompound(record)) continue;
    for (lw::SLWScatterCalibInfo& entry : record.ScatterCalibInfo) {
      // The first entry with bSuitable 0 ends the used part of the array; what follows is not
      // examined.
      if (entry.bSuitable == 0) break;
      if (entry.tScatterCorr != 2 || entry.tileID < 0) continue;
      // One unresolved member takes the whole super compound out of the load, but the load itself
      // goes on.
      if (!known(entry.tileID, &entry.tileID)) stream->skipped[i] = 1;
    }
  }
  return 1;
}

// Ties each loaded record to this PC: compounds to a matching current compound, the others to a
// display and a camera. Records without a place are marked in stream->skipped, not removed, so the
// indices into records, payloads and skipped stay aligned. A return of -1 means that the placing
// itself failed; a missing display is not such a failure.
int CLWSA_IdleScheduler::PlaceLoadedCalibData(CalibContentStream* stream,
                                              SLWDeviceInfoArray* displays,
                                              const SLWDeviceInfoArray* inputs,
                                              const SLWCalibCompoundArray* current,
                                              bool loadOnError, lw::SLWCalibSetList* changes,
                                              const lw::DisplayAdapterDefArray* definitions) {
  if (stream == nullptr || displays == nullptr || core == nullptr) return -1;
  // Must come before RemapCompoundNumbers, which sets elements of skipped by record index.
  stream->skipped.assign(stream->records.size(), 0);
  if (RemapCompoundNumbers(stream) != 1) return -1;
  // Accepts an exact match of the id, or a match on part of it if it is the only one. With exact 0
  // and count 2 the choice would be a guess, so the answer is -1; with exact 0 and count 1 the
  // index is returned and *prefix is set.
  const auto findDisplay = [&](const char16_t* id, bool* prefix) -> int32_t {
    int32_t exact = 0;
    int32_t count = 0;
    int32_t index = -1;
    if (FindDisplayByIdString(&exact, &count, &index, displays, id, definitions) != 1) return -1;
    if (exact == 0 && count != 1) return -1;
    *prefix = exact == 0;
    return index;
  };
  const auto sameSize = [](const lw::SLWDeviceInfo& a, const lw::SLWDeviceInfo& b) {
    return a.rDimW == b.rDimW && a.rDimH == b.rDimH;
  };
  for (size_t i = 0; i < stream->records.size(); ++i) {
    lw::SLWCalibCompound& record = stream->records[i];
    int32_t state = 0;
    const bool compound = IsDisplayCompound(record);
    const bool super = IsSuperCompound(record);
    if (compound || super) {
      // The stored uidCompoundDS belongs to the system that wrote the stream, so it is cleared and
      // then taken from the current compound with the same number. Without one it stays -1. The
      // comparison relies on the record's numbers having been mapped to local ones already.
      record.uidCompoundDS = -1;
      for (int32_t k = 0; current != nullptr && k < current->count; ++k) {
        const lw::SLWCalibCompound& other = current->data[k];
        const bool same =
            compound ? IsDisplayCompound(other) && other.compoundID == record.compoundID
                     : IsSuperCompound(other) && other.superCompoundID == record.superCompoundID;
        if (same) {
          record.uidCompoundDS = other.uidCompoundDS;
          break;
        }
      }
    } else {
      bool prefix = false;
      const int32_t at = findDisplay(record.PrjInfo.uidStr, &prefix);
      if (at >= 0) {
        const lw::SLWDeviceInfo& display = displays->data[at];
        if (prefix) state |= kPlacePrefixMatch;
        // Example with a record stored for 1920 x 1080: on a display of that size it takes over
        // the display's data entirely. On one of 2560 x 1440 it is skipped and reported with
        // kPlaceOtherSize, unless loadOnError is set; then it takes the display's identity but
        // keeps 1920 x 1080, the size its data was made for.
        if (sameSize(display, record.PrjInfo)) {
          record.PrjInfo = display;
        } else if (loadOnError) {
          const int32_t w = record.PrjInfo.rDimW;
          const int32_t h = record.PrjInfo.rDimH;
          record.PrjInfo = display;
          record.PrjInfo.rDimW = w;
          record.PrjInfo.rDimH = h;
        } else {
          stream->skipped[i] = 1;
          record.PrjInfo.resID = -1;
          // The record is not loaded, but it takes the display's description so that the change
          // list can show which display was meant.
          std::copy(std::begin(display.descStr), std::end(display.descStr), record.PrjInfo.descStr);
          state |= kPlaceOtherSize;
        }
      } else if (loadOnError) {
        int32_t placeholder = -1;
        if (core->frontend.NewPlaceholderResourceId(&placeholder, timeout) != 1) return -1;
        record.PrjInfo.resID = placeholder;
        try {
          // The placeholder joins the caller's working array, so later records that name the same
          // display can find it there instead of each drawing another placeholder. The data set's
          // own display list is not changed.
          if (displays->PushBack(record.PrjInfo) != 1) return -1;
        } catch (const std::bad_alloc&) {
          return -1;
        }
        state |= kPlacePlaceholder;
      } else {
        stream->skipped[i] = 1;
        record.PrjInfo.resID = -1;
        state |= kPlaceDisplayMissing;
      }
    }
    if (stream->skipped[i] == 0) {
      // The camera of a placed record.
      lw::SLWDeviceInfo& camera = record.CamInfo;
      if (camera.IsValid() && inputs != nullptr && inputs->count > 0) {
        int32_t match = -1;
        int32_t matches = 0;
        // Class and original description are tried first, but they count only if exactly one input
        // matches. Two cameras of the same model give matches 2, and the uidStr comparison below
        // then decides between them.
        if (camera.orgDescStr[0] != 0) {
          for (int32_t k = 0; k < inputs->count; ++k) {
            const lw::SLWDeviceInfo& input = inputs->data[k];
            if (input.tDevClass == camera.tDevClass &&
                std::equal(std::begin(input.orgDescStr), std::end(input.orgDescStr),
                           camera.orgDescStr)) {
              match = k;
              ++matches;
            }
          }
        }
        if (matches != 1) {
          match = -1;
          for (int32_t k = 0; k < inputs->count && match < 0; ++k) {
            if (std::equal(std::begin(inputs->data[k].uidStr), std::end(inputs->data[k].uidStr),
                           camera.uidStr)) {
              match = k;
            }
          }
        }
        if (match >= 0) {
          camera = inputs->data[match];
        } else {
          camera.resID = -1;
        }
      } else if (camera.resID != 0x7FFFFFFD) {
        camera.resID = -1;
      }
      // The member entries of a placed record.
      for (lw::SLWScatterCalibInfo& entry : record.ScatterCalibInfo) {
        if (entry.bSuitable == 0) break;
        entry.dstPrjInfo = record.PrjInfo;
        // Only display compounds have a separate source display for each member. For the others
        // the source is reset, so that no device data of the writing system stays behind.
        if (!compound) {
          entry.srcPrjInfo.Reset();
          continue;
        }
        bool prefix = false;
        int32_t exact = 0;
        int32_t count = 0;
        int32_t at = -1;
        if (FindDisplayByIdString(&exact, &count, &at, displays, entry.srcPrjInfo.uidStr,
                                  definitions) == 1 &&
            count == 1) {
          prefix = exact == 0;
          const lw::SLWDeviceInfo& display = displays->data[at];
          if (sameSize(display, entry.srcPrjInfo)) {
            entry.srcPrjInfo = display;
            if (prefix) state |= kPlaceMemberPrefix;
            continue;
          }
          if (loadOnError) {
            // The member keeps its own position and size, because they describe its calibrated
            // area; identity and the remaining data come from the display found here.
            const lw::SLWDeviceInfo own = entry.srcPrjInfo;
            entry.srcPrjInfo = display;
            entry.srcPrjInfo.rDimX = own.rDimX;
            entry.srcPrjInfo.rDimY = own.rDimY;
            entry.srcPrjInfo.rDimW = own.rDimW;
            entry.srcPrjInfo.rDimH = own.rDimH;
            continue;
          }
        }
        // A member without a display does not skip the compound. It is stored with resID -1 and
        // the change list says so through kPlaceMemberMissing.
        entry.srcPrjInfo.resID = -1;
        state |= kPlaceMemberMissing;
      }
    }
    if (changes != nullptr) {
      const uint64_t now = lwos::GetTickCount64();
      // Skipped records get an entry too, so entry i of a list that started empty belongs to
      // record i. ApplyLoadedCalibContent relies on this when it marks an entry by its record
      // index.
      lw::AddCalibSetListEntry(&record, changes, 0, now, now, state, 0);
    }
  }
  return 1;
}

// Assigns stored presenter numbers to running presenters in order of first use and remembers the
// choice in the slots. With 11 and 12 running, stored 5 gets 11, stored 7 gets 12, another 5 gets
// 11 again, and 9 finds no free slot and returns 0. Passing the same vector for custom resources
// and for the resource list keeps both on the same presenter.
int MapPresenterId(std::vector<PresenterSlot>* presenters, int32_t stored, int32_t* mapped) {
  for (const PresenterSlot& slot : *presenters) {
    if (slot.stored == stored) {
      *mapped = slot.running;
      return 1;
    }
  }
  for (PresenterSlot& slot : *presenters) {
    if (slot.stored == kPresenterUnassigned) {
      slot.stored = stored;
      *mapped = slot.running;
      return 1;
    }
  }
  return 0;
}

// Rewrites the loaded nodes in place so that they name this PC's presenters, devices and
// compounds, and removes nodes that cannot be mapped. An empty list is a success; a list with no
// presenter to run it returns 0, on which the caller clears it.
int CLWSA_IdleScheduler::MapResourceList(lw::SLWPresentStartList* list,
                                         std::vector<PresenterSlot>* presenters,
                                         const SLWDeviceInfoArray& displays,
                                         const SLWDeviceInfoArray& inputs,
                                         const CalibContentStream& stream, uint32_t flags,
                                         lw::SLWCalibSetList* changes) {
  if (list == nullptr || list->nodes.IsEmpty()) return 1;
  if (presenters == nullptr || presenters->empty()) return 0;
  // A known transfer number is not enough, since vIdPairs may hold pairs for compounds that were
  // not loaded. The compound must also be in this stream: a super compound has to be listed, a
  // display compound must not have been skipped.
  const auto loadedCompound = [&](int32_t transfer, bool super) -> int32_t {
    int32_t local = -1;
    for (int32_t i = 0; i < vIdPairs.count && local < 0; ++i) {
      if (vIdPairs.data[i].value == transfer) local = vIdPairs.data[i].id;
    }
    if (local < 0) return -1;
    for (size_t i = 0; i < stream.records.size(); ++i) {
      const lw::SLWCalibCompound& record = stream.records[i];
      if (super ? IsSuperCompound(record) && record.superCompoundID == local &&
                      (record.MethDesc.fExtCalib & lw::kExtCalibNotListed) == 0
                : IsDisplayCompound(record) && record.compoundID == local &&
                      (i >= stream.skipped.size() || stream.skipped[i] == 0)) {
        return local;
      }
    }
    return -1;
  };
  // An entry that cannot be mapped: false.
  const auto mapEntry = [&](lw::ResourceParam* entry) -> bool {
    if (entry->tResource == lw::kResourceInput) {
      entry->fParamAvailable |=
          entry->tDevice == lw::kResourceDeviceCapture && entry->tDevClass == 1 ? 0xF : 0x9;
    }
    switch (entry->tDevice) {
      case lw::kResourceDeviceDisplay: {
        int32_t exact = 0;
        int32_t count = 0;
        int32_t at = -1;
        if (FindDisplayByIdString(&exact, &count, &at, &displays, entry->uidStr, nullptr) != 1) {
          return false;
        }
        entry->uid = displays.data[at].resID;
        std::copy(std::begin(displays.data[at].uidStr), std::end(displays.data[at].uidStr),
                  entry->uidStr);
        return true;
      }
      case 1:
        entry->uid = -1;
        return true;
      case lw::kResourceDeviceCapture:
        for (int32_t k = 0; k < inputs.count; ++k) {
          if (std::equal(std::begin(entry->uidStr), std::end(entry->uidStr),
                         inputs.data[k].uidStr)) {
            entry->uid = inputs.data[k].resID;
            return true;
          }
        }
        return false;
      case lw::kResourceDeviceDisplayCompound:
      case lw::kResourceDeviceSuperCompound: {
        const int32_t local =
            loadedCompound(entry->uid, entry->tDevice == lw::kResourceDeviceSuperCompound);
        if (local < 0) return false;
        entry->uid = local;
        return true;
      }
      default:
        return false;
    }
  };
  bool dropped = false;
  int32_t kept = 0;
  for (lw::SLWResourceParam* node = list->nodes.head; node != nullptr;) {
    // Read before the node can be removed, since its next pointer cannot be relied on afterwards.
    lw::SLWResourceParam* following = node->next;
    int32_t presenter = -1;
    bool keep = MapPresenterId(presenters, node->fixed.uidPipe, &presenter) == 1;
    if (keep) {
      node->fixed.uidPipe = presenter;
      // Staggers the kept nodes by 200 each: 0, 200, 400 and so on. Because kept does not grow for
      // removed nodes, a removal leaves no gap. The presenter slot a removed node took remains
      // assigned, however.
      node->fixed.tmDelay = 200 * kept;
      if ((flags & kContentNoStartOutput) != 0) node->fixed.bStartOutput = 0;
      // k moves on only when the entry stays, because removing one brings the next entry to the
      // same index. An unmappable entry that is in use costs the whole node, while an unused one
      // is just taken out.
      for (int32_t k = 0; keep && k < node->entries.count;) {
        if (mapEntry(&node->entries.data[k])) {
          ++k;
        } else if (node->entries.data[k].bUsed != 0) {
          keep = false;
        } else {
          node->entries.RemoveAt(k);
        }
      }
    }
    if (keep) {
      ++kept;
    } else {
      dropped = true;
      list->nodes.Remove(node);
    }
    node = following;
  }
  if (dropped && changes != nullptr) {
    changes->word |= kContentErrorPipes;
    changes->bChanged = 1;
  }
  return 1;
}

// Checks the input, parses the stream completely and then hands it to ApplyLoadedCalibContent with
// a reader for the payloads. Each return goes through giveBack, so the caller's change data is
// filled on failure as well. Missing data or flags of 0 return 0, other errors -1.
int CLWSA_IdleScheduler::ApplyCalibContent(const uint8_t* data, size_t size, uint32_t flags,
                                           bool memoryForm, lw::SLWUMA_GUICtrlData* changes) {
  lw::SLWCalibSetList list;
  const auto giveBack = [&](int result) { return HandOverLoadChanges(&list, changes, result); };
  if (data == nullptr || flags == 0) {
    list.word |= kContentErrorStream;
    return giveBack(0);
  }
  if (core == nullptr) {
    list.word |= kContentErrorResource;
    return giveBack(-1);
  }
  const bool loadOnError = TakeLoadOnError(&flags);
  // Every part is read before anything of it is applied.
  CalibContentStream stream;
  int32_t error = 0;
  if (ParseCalibContentStream(data, size, &stream, &error) != 1) {
    list.word |= error;
    return giveBack(-1);
  }
  // The memory form may carry the selection bit where the file form has the records bit, as
  // WriteCalibContentMemory writes it. Without this step such records would be parsed but never
  // applied.
  if (memoryForm && (stream.sections & kContentSelection) != 0) stream.sections |= kContentRecords;
  const auto readPayload = [&stream](size_t i, lw::SLWCalibData* record) {
    const std::vector<uint8_t>& payload = stream.payloads[i];
    const uint8_t* cursor = payload.data();
    // A payload must be used up exactly: if the reader stops after 96 of 100 bytes, header and
    // data disagree and the record is refused. An empty payload counts as read and leaves the
    // record as it was constructed.
    const int read =
        payload.empty() ? 1
                        : lw::ReadCalibDataFromMemory(
                              record, &cursor, payload.data() + payload.size(), &stream.records[i]);
    return read == 1 && cursor == payload.data() + payload.size() ? 1 : -1;
  };
  return giveBack(ApplyLoadedCalibContent(&stream, flags, loadOnError, readPayload, &list));
}

// Applies the parsed stream in a fixed order: feature word, splits, records, custom resources,
// change messages, resource list. Splits come first because they change which displays the records
// can be placed on. The steps up to the exclusive lock on the records can still refuse the load
// through fail(); after that nothing is rolled back. core must not be null, which
// ApplyCalibContent has checked.
int CLWSA_IdleScheduler::ApplyLoadedCalibContent(CalibContentStream* loadedStream, uint32_t flags,
                                                 bool loadOnError,
                                                 const CalibPayloadReader& readPayload,
                                                 lw::SLWCalibSetList* changes) {
  CalibContentStream& stream = *loadedStream;
  lw::SLWCalibSetList& list = *changes;
  // A load that fails after the feature word or the splits were applied puts them back, so
  // that a refused set leaves the core as it found it.
  int32_t previousFeature = 0;
  bool featureSet = false;
  if (stream.featureWordKnown) {
    int err = 0;
    // The old word is read before the new one is set, and featureSet stays true only if both
    // worked. Otherwise fail() would restore a value that was never read. A feature word that
    // cannot be set is noted in the list but does not stop the load.
    featureSet = core->frontend.GetReducedCalibFeatureFlag(&previousFeature, &err, timeout) == 1;
    if (core->frontend.SetReducedCalibFeatureFlag(stream.featureWord & 0x7F, &err, timeout) != 1) {
      list.word |= kContentErrorFeature;
      featureSet = false;
    }
  }
  // A stream without real sections ends here with 0; its feature word stays applied.
  if ((stream.sections & ~kContentSelection) == 0) return 0;
  int result = 0;
  int32_t changeWord = 0;
  bool devicesChanged = false;
  lw::DisplaySplitArray previousSplits;
  previousSplits.Init();
  CLWDataSet* splitHolder = nullptr;
  // Undoes what has been applied so far and returns -1, so callers can write return fail(). It
  // looks at featureSet and splitHolder, which are set only once there is something to put back.
  // Restored splits need another SetUpDisplays to take effect.
  const auto fail = [&] {
    int err = 0;
    if (featureSet) core->frontend.SetReducedCalibFeatureFlag(previousFeature, &err, timeout);
    SLWDataSetHold splitHolderHold;
    if (splitHolder != nullptr && splitHolderHold.Lock(splitHolder, true, this, timeout) == 1) {
      const bool restored =
          splitHolder->WriteLocked(this, kChannelDisplaySplits, &previousSplits) == 1;
      splitHolderHold.Unlock(false);
      int32_t ignored = 0;
      if (restored) SetUpDisplays(&ignored, 0);
    }
    return -1;
  };

  // Display splits.
  if ((stream.sections & kContentSplits) != 0 && (flags & kContentSplits) != 0) {
    CLWDataSet* gui = nullptr;
    int err = 0;
    core->dataSetRegistry.FindByName(kGuiServiceDataSetName, &gui, timeout, &err);
    if (gui != nullptr) {
      if (!gui->IsStarted()) {
        list.word |= kContentErrorResource;
        return fail();
      }
      lw::DisplaySplitArray currentSplits;
      currentSplits.Init();
      SLWDataSetHold guiHold;
      if (guiHold.Lock(gui, false, this, timeout) != 1) {
        list.word |= kContentErrorResource;
        return fail();
      }
      gui->ReadLocked(this, kChannelDisplaySplits, &currentSplits);
      guiHold.Unlock(true);
      lw::DisplaySplitArray loaded;
      loaded.Init();
      bool applied = true;
      for (const lw::SLWDisplaySplit& split : stream.splits) applied &= loaded.PushBack(split) == 1;
      // Equal lists skip the whole step, so loading a set made with the present arrangement does
      // not set up the displays again.
      if (!applied || lw::SplitListsEqual(currentSplits, loaded) != 1) {
        // The old splits are copied before the exclusive lock and the write, since fail() needs
        // them. The chain stops at the first failure, so nothing is written without a copy to
        // return to.
        applied = applied && previousSplits.Assign(currentSplits) == 1 &&
                  guiHold.Lock(gui, true, this, timeout) == 1;
        if (applied) {
          applied &= gui->WriteLocked(this, kChannelDisplaySplits, &loaded) == 1;
          guiHold.Unlock(false);
          // Set even when the write failed, so that fail() puts the old list back in that case
          // too.
          splitHolder = gui;
        }
        // Called after the lock on the GUI service has been released. Its change word is collected
        // here and leads to one message further down.
        applied = applied && SetUpDisplays(&changeWord, 0) == 1;
        if (!applied) {
          list.word |= kContentErrorSplits;
          return fail();
        }
        devicesChanged = true;
      }
    }
  }

  // The displays and inputs of this PC.
  SLWDeviceInfoArray displays;
  SLWDeviceInfoArray inputs;
  // A section is applied only if the caller asks for it and the stream contains it; the splits,
  // custom resources and resource list are tested in the same way.
  if ((flags & kContentRecords) != 0 && (stream.sections & kContentRecords) != 0 &&
      !stream.records.empty()) {
    CLWDataSet* resources =
        pLinks[kResources] != nullptr ? pLinks[kResources]->GetDataSet() : nullptr;
    SLWDataSetHold resourcesHold;
    if (resources == nullptr || resourcesHold.Lock(resources, false, this, timeout) != 1) {
      list.word |= kContentErrorResource;
      return fail();
    }
    resources->ReadLocked(this, kChannelDisplayResources, &displays);
    resources->ReadLocked(this, kChannelCaptureResources, &inputs);
    resourcesHold.Unlock(false);
    if (stream.recordsNeedDisplays && displays.count == 0) {
      list.word |= kContentErrorResource;
      return fail();
    }

    CLWDataSet* abs =
        pLinks[kAbsResources] != nullptr ? pLinks[kAbsResources]->GetDataSet() : nullptr;
    auto current = std::make_unique<SLWCalibCompoundArray>();
    current->Init();
    SLWDataSetHold absHold;
    if (abs == nullptr || absHold.Lock(abs, false, this, timeout) != 1) {
      list.word |= kContentErrorResource;
      return fail();
    }
    abs->ReadLocked(this, kChannelCalibCompounds, current.get());
    // The lock is given up while the records are placed and the payloads read, so current is a
    // snapshot. The exclusive lock is taken again only for storing.
    absHold.Unlock(false);
    if (PlaceLoadedCalibData(&stream, &displays, &inputs, current.get(), loadOnError, &list,
                             stream.adapterDefs) != 1) {
      list.word |= kContentErrorResource;
      return fail();
    }
    {
      // Every payload is read before the first record is stored.
      std::vector<std::unique_ptr<lw::SLWCalibData>> loaded(stream.records.size());
      for (size_t i = 0; i < stream.records.size(); ++i) {
        if (stream.skipped[i] != 0) continue;
        loaded[i] = std::make_unique<lw::SLWCalibData>();
        if (readPayload(i, loaded[i].get()) != 1) {
          list.word |= kContentErrorStream;
          return fail();
        }
        TakeNameOfRecordOnDisplay(*current, &stream.records[i]);
        // The data set receives loaded[i], not the stream's header, so the name chosen there must
        // be copied over.
        std::copy(std::begin(stream.records[i].name), std::end(stream.records[i].name),
                  loaded[i]->name);
      }
      if (absHold.Lock(abs, true, this, timeout) != 1) {
        list.word |= kContentErrorResource;
        return fail();
      }
      {
        bool stored = false;
        for (size_t i = 0; i < stream.records.size(); ++i) {
          // Skipped and incomplete records are passed over. A record the data set refuses is
          // marked in the change list, and the others are still stored; result becomes 1 as soon
          // as one of them is.
          if (loaded[i] == nullptr || lw::SLWCalibData::IsComplete(loaded[i].get()) != 1) continue;
          if (abs->WriteLocked(this, kChannelCalibEntry, loaded[i].get()) < 0) {
            lw::MarkCalibSetEntry(&list, static_cast<int32_t>(i));
          } else {
            stored = true;
          }
        }
        if (stored) {
          // Runs before the lock is released, so that others do not see the new records without
          // their matching compound data sets.
          SyncCompoundDataSets(&changeWord, false);
          result = 1;
        }
        absHold.Unlock(stored);
      }
    }
  }
  // The devices of this PC when the records did not need them.
  const auto readDevices = [&] {
    if (displays.count != 0 || inputs.count != 0) return;
    CLWDataSet* resources =
        pLinks[kResources] != nullptr ? pLinks[kResources]->GetDataSet() : nullptr;
    SLWDataSetHold resourcesHold;
    if (resources != nullptr && resourcesHold.Lock(resources, false, this, timeout) == 1) {
      resources->ReadLocked(this, kChannelDisplayResources, &displays);
      resources->ReadLocked(this, kChannelCaptureResources, &inputs);
      resourcesHold.Unlock(false);
    }
  };
  // The running presenters, one map for the custom resources and the resource list.
  AgentIdArray running;
  running.Init();
  std::vector<PresenterSlot> presenters;
  if ((stream.sections & (kContentResourceList | kContentCustomResources)) != 0) {
    int err = 0;
    core->agentRegistry.ListByType(kPresenterEntityType, &running, timeout, &err);
    for (int32_t i = 0; i < running.count; ++i) presenters.push_back({running.data[i]});
  }

  // The loaded custom resources onto the GUI service's list.
  if ((flags & kContentCustomResources) != 0 && (stream.sections & kContentCustomResources) != 0 &&
      !stream.customResources.empty()) {
    readDevices();
    CLWDataSet* gui = nullptr;
    int err = 0;
    core->dataSetRegistry.FindByName(kGuiServiceDataSetName, &gui, timeout, &err);
    SLWDataSetHold guiHold;
    if (gui != nullptr && gui->IsStarted() && guiHold.Lock(gui, true, this, timeout) == 1) {
      SLWCustomResourceList current;
      // The chain writes the list back only if it could be read and at least one loaded entry
      // changed it. The names are then applied after the lock is released.
      const bool merged =
          gui->ReadLocked(this, kChannelCustomResources, &current) == 1 &&
          MergeCustomResources(&current, stream.customResources, displays, inputs, &presenters) &&
          gui->WriteLocked(this, kChannelCustomResources, &current) == 1;
      guiHold.Unlock(merged);
      if (merged) ApplyCustomNames(&changeWord, 0);
    }
  }

  // Sent after splits, records and custom resources are all in place, and before the presenters
  // hear of their new resource list below.
  if (devicesChanged) {
    core->agentRegistry.PostToAllExcept(AM_DEVICES_CHANGED, 0, this, timeout, nullptr);
  }
  if (changeWord != 0) {
    core->agentRegistry.PostToAllExcept(AM_DISPLAYS_CHANGED, 0, this, timeout, nullptr);
  }

  // The presentation resource list onto the running presenters.
  if ((flags & kContentResourceList) != 0 && (stream.sections & kContentResourceList) != 0) {
    int err = 0;
    readDevices();
    if (MapResourceList(&stream.resourceList, &presenters, displays, inputs, stream, flags,
                        &list) != 1) {
      // A list that cannot be given to presenters is emptied, so the check below skips the write
      // and the running presenters keep what they have.
      stream.resourceList.nodes.Clear();
    }
    CLWDataSet* procDesc = pLinks[kProcDesc] != nullptr ? pLinks[kProcDesc]->GetDataSet() : nullptr;
    SLWDataSetHold procDescHold;
    if (!stream.resourceList.nodes.IsEmpty() && procDesc != nullptr &&
        procDescHold.Lock(procDesc, true, this, timeout) == 1) {
      const int wrote =
          procDesc->WriteLocked(this, kChannelPostProcDescs, &stream.resourceList.nodes);
      procDescHold.Unlock(wrote == 1);
      if (wrote == 1) {
        core->agentRegistry.PostToAgents(AM_PRESENT_RESOURCES_CHANGED, running, 0, timeout, &err);
        // When records were also requested, the result speaks for the records alone, so a written
        // resource list does not turn a 0 into a 1.
        if ((flags & kContentRecords) == 0) result = 1;
      }
    }
  }
  return result;
}

// Finds the local counterpart of each loaded entry, gets or creates its place in current and
// applies the stored customization there. An entry without a counterpart is passed over by the
// continue inside the switch, which moves on to the next loaded entry. True means that at least
// one update was applied and the list is worth writing back.
bool CLWSA_IdleScheduler::MergeCustomResources(SLWCustomResourceList* current,
                                               const std::vector<SLWCustomResource>& loaded,
                                               const SLWDeviceInfoArray& displays,
                                               const SLWDeviceInfoArray& inputs,
                                               std::vector<PresenterSlot>* presenters) {
  // Fields of loaded entries need not be terminated: compared within their size.
  const auto same = [](const char16_t* a, const char16_t* b, size_t n) {
    // A view is cut at its first terminator, or covers all n characters if there is none.
    // Characters after a terminator do not count, so "Cam" followed by leftovers equals a plain
    // "Cam".
    std::u16string_view x(a, n), y(b, n);
    return x.substr(0, x.find(u'\0')) == y.substr(0, y.find(u'\0'));
  };
  bool merged = false;
  for (const SLWCustomResource& stored : loaded) {
    // A stored entry's texts end within their fields here.
    SLWCustomResource resource = stored;
    resource.uidStr[kResourcePathLength - 1] = 0;
    resource.strDesc[kResourceNameLength - 1] = 0;
    resource.orgDesc[kResourceNameLength - 1] = 0;
    int32_t index = -1;
    bool displayName = false;
    switch (resource.tResource) {
      case kCustomKindInput: {
        const lw::SLWDeviceInfo* input = nullptr;
        const uint32_t byDescription = kCustomIdentifyClass | kCustomIdentifyDisplayName;
        // Both bits must be set for the search by description, and the match must be unique. With
        // two equal inputs the pointer is cleared again and the search by uidStr below gets its
        // turn, provided the entry allows it and has one.
        if ((resource.fIdentify & byDescription) == byDescription) {
          int32_t matches = 0;
          for (int32_t i = 0; i < inputs.count; ++i) {
            if (inputs.data[i].tDevClass == resource.tDevClass &&
                same(inputs.data[i].orgDescStr, resource.orgDesc, kResourceNameLength)) {
              input = &inputs.data[i];
              ++matches;
            }
          }
          if (matches != 1) input = nullptr;
        }
        if (input == nullptr && (resource.fIdentify & kCustomIdentifyUidStr) != 0 &&
            resource.uidStr[0] != 0) {
          for (int32_t i = 0; i < inputs.count && input == nullptr; ++i) {
            if (same(inputs.data[i].uidStr, resource.uidStr, kResourcePathLength)) {
              input = &inputs.data[i];
            }
          }
        }
        if (input == nullptr || current->AddDevice(&index, *input, kCustomKindInput) != 1) {
          continue;
        }
        break;
      }
      case kCustomKindDisplay: {
        int32_t exact = 0, count = 0, at = -1;
        if (resource.uidStr[0] == 0 ||
            FindDisplayByIdString(&exact, &count, &at, &displays, resource.uidStr, nullptr) != 1 ||
            at < 0 || current->AddDevice(&index, displays.data[at], kCustomKindDisplay) != 1) {
          continue;
        }
        break;
      }
      case kCustomKindCompound: {
        int32_t number = -1;
        // The entry carries a transfer number, so it resolves only through a pair already in
        // vIdPairs. Pairs from this stream's records exist by now because custom resources are
        // merged after the records.
        for (int32_t i = 0; i < vIdPairs.count && number < 0; ++i) {
          if (vIdPairs.data[i].value == resource.uid) number = vIdPairs.data[i].id;
        }
        if (resource.uid < 0 || number < 0 ||
            current->FindOrAdd(kCustomKindCompound, &index, number) != 1) {
          continue;
        }
        displayName = true;
        break;
      }
      case kCustomKindAgent: {
        int32_t mapped = -1;
        if (presenters == nullptr || MapPresenterId(presenters, resource.uid, &mapped) != 1 ||
            current->FindOrAdd(kCustomKindAgent, &index, mapped) != 1) {
          continue;
        }
        break;
      }
      default:
        continue;
    }
    if (current->ApplyUpdate(index, resource, displayName) == 1) merged = true;
  }
  return merged;
}

// Adds the current capture settings to the input entries before they are written to a stream. An
// entry whose read succeeds gets the kCustomResourceCaptureInfo bit; one that fails keeps its old
// info without gaining the bit. If the data set cannot be locked the result is 0 and nothing
// changes, which GatherCalibContent accepts.
int CLWSA_IdleScheduler::FetchCaptureParams(SLWCustomResourceList* resources) {
  CLWDataSet* limited = pLinks[kResources] != nullptr ? pLinks[kResources]->GetDataSet() : nullptr;
  SLWDataSetHold limitedHold;
  if (resources == nullptr || limited == nullptr ||
      limitedHold.Lock(limited, false, this, timeout) != 1) {
    return 0;
  }
  // Copied out one at a time: a capture resource carries its whole mode table.
  auto input = std::make_unique<SLWCaptureResource>();
  for (int32_t i = 0; i < resources->vEntries.count; ++i) {
    SLWCustomResource& resource = resources->vEntries.data[i];
    if (resource.tResource != kCustomKindInput || resource.uid < 0) continue;
    SLWResourceAccess access;
    access.tOperation = kResourceCopy;
    access.iResource = resource.uid;
    access.agent = this;
    access.data = input.get();
    if (limited->ReadLocked(this, kChannelCaptureResource, &access) == 1) {
      resource.info = input->device.info;
      resource.fParam |= kCustomResourceCaptureInfo;
    }
  }
  return 1;
}

// Clears the sections named in flags one after another and gathers their display changes in
// changeWord for a single message at the end. It returns 1 if something was cleared and 0 if not.
// Records that cannot be locked or read return -1 before the other sections are touched.
int CLWSA_IdleScheduler::ClearCalibContent(uint32_t flags, const int32_t* selection) {
  if (core == nullptr) return -1;
  int result = 0;
  int32_t changeWord = 0;
  if ((flags & (kContentRecords | kContentSelection)) != 0) {
    CLWDataSet* abs =
        pLinks[kAbsResources] != nullptr ? pLinks[kAbsResources]->GetDataSet() : nullptr;
    SLWDataSetHold absHold;
    if (abs == nullptr || absHold.Lock(abs, true, this, timeout) != 1) return -1;
    auto compounds = std::make_unique<SLWCalibCompoundArray>();
    compounds->Init();
    if (abs->ReadLocked(this, kChannelCalibCompounds, compounds.get()) != 1) {
      return -1;
    }
    std::vector<int32_t> positions;
    if ((flags & kContentSelection) != 0 && selection != nullptr) {
      positions = SelectedPositions(compounds.get(), flags, selection);
    } else {
      lw::SLWCalibCompoundPtrArray picked;
      picked.Init();
      // Without a selection the filter runs with kind 0 and number -1. SelectedPositions is not
      // used for this case because it would return the whole list unfiltered.
      if (lw::FilterCalibCompounds(&picked, compounds.get(), 0, -1) == 1) {
        for (int32_t i = 0; i < picked.count; ++i) {
          positions.push_back(static_cast<int32_t>(picked.data[i] - compounds->data));
        }
      }
    }
    // Removal goes from the highest position down, so it cannot shift a position still to come. If
    // 2 were removed before 5, the record at 5 could by then stand at 4, and the wrong one would
    // go.
    std::sort(positions.begin(), positions.end());
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
      const lw::SLWCalibCompound& record = compounds->data[*it];
      if (IsDisplayCompound(record) || IsSuperCompound(record)) {
        if (lw::SLWCalibData* live = LiveCalibRecord(abs, *it); live != nullptr) {
          // Compounds are not removed but marked as not listed in the live record, which is why
          // the exclusive lock is needed. SelectedPositions leaves out records with this mark.
          live->MethDesc.fExtCalib |= lw::kExtCalibNotListed;
        }
      } else {
        int32_t position = *it;
        abs->WriteLocked(this, kChannelRemoveCalibEntry, &position);
      }
    }
    if (positions.empty()) {
      absHold.Unlock(false);
    } else {
      // Called with the lock still held, so that compound data sets and records change together as
      // seen by other holders.
      SyncCompoundDataSets(&changeWord, false);
      absHold.Unlock(true);
      result = 1;
    }
  }
  if ((flags & kContentResourceList) != 0) {
    AgentIdArray running;
    running.Init();
    int err = 0;
    core->agentRegistry.ListByType(kPresenterEntityType, &running, timeout, &err);
    if (running.count > 0) {
      core->agentRegistry.PostToAgents(AM_PRESENT_RESOURCES_RESET, running, 0, timeout, &err);
    }
    // As in loading, the resource list decides the result only if no records were requested. It
    // then gives 1 even when no presenter is running.
    if ((flags & (kContentRecords | kContentSelection)) == 0) result = 1;
  }
  if ((flags & kContentCustomResources) != 0) {
    CLWDataSet* gui = nullptr;
    int err = 0;
    core->dataSetRegistry.FindByName(kGuiServiceDataSetName, &gui, timeout, &err);
    SLWDataSetHold guiHold;
    if (gui != nullptr && guiHold.Lock(gui, true, this, timeout) == 1) {
      SLWCustomResourceList resources;
      const bool changed = gui->ReadLocked(this, kChannelCustomResources, &resources) == 1 &&
                           resources.ClearCustomizations() &&
                           gui->WriteLocked(this, kChannelCustomResources, &resources) == 1;
      guiHold.Unlock(changed);
      if (changed) {
        // The device resources take back the names their devices gave them.
        ApplyCustomNames(&changeWord, 0);
        result = 1;
      }
    }
  }
  if ((flags & kContentSplits) != 0) {
    CLWDataSet* gui = nullptr;
    int err = 0;
    core->dataSetRegistry.FindByName(kGuiServiceDataSetName, &gui, timeout, &err);
    SLWDataSetHold guiHold;
    if (gui != nullptr && guiHold.Lock(gui, true, this, timeout) == 1) {
      gui->WriteLocked(this, kChannelDisplaySplits, nullptr);
      guiHold.Unlock(true);
      // The other agents are told about changed devices only if the displays could be set up again
      // without the splits.
      if (SetUpDisplays(&changeWord, 0) == 1) {
        core->agentRegistry.PostToAllExcept(AM_DEVICES_CHANGED, 0, this, timeout, nullptr);
      }
    }
  }
  if (changeWord != 0) {
    // The other agents have let go of what was cleared before the caller hears of it.
    lw::SLWCompletion completion;
    if (completion.Create(this) == 1) {
      completion.timeout = timeout;
      core->agentRegistry.PostToAllExcept(AM_DISPLAYS_CHANGED_WAIT,
                                          reinterpret_cast<intptr_t>(&completion), this, timeout,
                                          nullptr);
    } else {
      // Without a completion there is nothing to wait on, so the plain message is sent and the
      // method returns without knowing when the others have handled it.
      core->agentRegistry.PostToAllExcept(AM_DISPLAYS_CHANGED, 0, this, timeout, nullptr);
    }
  }
  return result;
}

}  // namespace LWRunTimeEnvironement

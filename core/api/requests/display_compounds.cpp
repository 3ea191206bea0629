/*
 * Keeps the data sets of compounds and super compounds in step with the calibration records. The
 * sync copies the GUI service's resources and the records, then checks compound records against
 * their members, creating or destroying data sets as it goes and noting what came and went. The
 * notes then drive the writes to the live records, while changes to resources gather as marks that
 * are replayed on the GUI service's current list at the very end. Compounds are settled before
 * super compounds, whose validity depends on which compounds were just removed.
 */
#include "core/api/requests/display_compounds.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/display_setup.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/base/time_stamp.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {

namespace {

bool IsDisplayCompound(const lw::SLWCalibCompound& c) {
  return (c.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0;
}
bool IsSuperCompound(const lw::SLWCalibCompound& c) {
  return (c.MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0;
}
// A record with this flag still exists in the array, but the sync treats it as invalid whatever
// its members are.
bool IsDeleted(const lw::SLWCalibCompound& c) {
  return (c.MethDesc.fExtCalib & lw::kExtCalibNotListed) != 0;
}

// Units past the end of either buffer read as the terminator, so a buffer filled to its last unit
// needs no zero of its own: four units holding "wall" equal "wall" with a terminator in a longer
// buffer. The loop ends at the latest one unit past the longer buffer.
bool SameName(const char16_t* a, size_t aUnits, const char16_t* b, size_t bUnits) {
  for (size_t i = 0;; ++i) {
    const char16_t x = i < aUnits ? a[i] : u'\0';
    const char16_t y = i < bUnits ? b[i] : u'\0';
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// What one run noted.
struct CompoundNotes {
  std::vector<int32_t> newCompounds;      // record positions
  std::vector<int32_t> removedCompounds;  // compound numbers
  // Same split as for compounds: an arrival needs its record for the resource's fields, a
  // departure only the number its records share.
  std::vector<int32_t> newSupers;
  std::vector<int32_t> removedSupers;
  bool Any() const {
    return !newCompounds.empty() || !removedCompounds.empty() || !newSupers.empty() ||
           !removedSupers.empty();
  }
};

bool Contains(const std::vector<int32_t>& values, int32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// Number 7 gives "MULTIPRJ_COMPOUND_DS_7" or "SUPER_COMPOUND_DS_7", so a compound and a super
// compound may share a number without sharing a data set. The sync also uses the name to detect a
// data set that already exists.
std::string CompoundDataSetName(bool superCompound, int32_t number) {
  return std::string(superCompound ? "SUPER_COMPOUND_DS_" : "MULTIPRJ_COMPOUND_DS_") +
         std::to_string(number);
}

// Returns 0 for a null list, else the list's own result; the sync takes 1 as success and then uses
// *index as the entry's position.
int AddCompoundResource(SLWCustomResourceList* list, int32_t* index,
                        const lw::SLWCalibCompound& compound) {
  if (list == nullptr) return 0;
  return list->AddCompound(index, compound.MethDesc.fExtCalib, compound.compoundID,
                           compound.superCompoundID, compound.uidCompoundDS, compound.name);
}

namespace {

// A change the sync made to a compound's resource, made again on the GUI service's list as it
// is when the resources are written back: other agents may have written the list since it was
// read.
struct CompoundResourceMark {
  // Compound or super compound number, the uid by which the entry is looked up again.
  int32_t number = -1;
  // False for a departed compound, whose entry stays on the list but is switched off.
  bool active = false;
  bool add = false;  // made from the record's fields when the list has no resource for it
  // From here on the fields are read only when add is true.
  uint32_t fExtCalib = 0;
  int32_t compoundID = -1;
  int32_t superCompoundID = -1;
  int32_t uidCompoundDS = -1;
  std::u16string name;
};

// The record must already carry its new uidCompoundDS, since the mark copies it. The name is taken
// up to the first zero, or whole when the field has none.
CompoundResourceMark AddedResourceMark(int32_t number, const lw::SLWCalibCompound& record) {
  CompoundResourceMark mark{number, true, true};
  mark.fExtCalib = record.MethDesc.fExtCalib;
  mark.compoundID = record.compoundID;
  mark.superCompoundID = record.superCompoundID;
  mark.uidCompoundDS = record.uidCompoundDS;
  mark.name.assign(record.name, std::find(std::begin(record.name), std::end(record.name), u'\0'));
  return mark;
}

// Returns true if at least one mark reached an entry. Marks are applied in order, so a later mark
// for the same number wins.
bool ApplyCompoundMarks(const std::vector<CompoundResourceMark>& marks,
                        SLWCustomResourceList* list) {
  bool changed = false;
  for (const CompoundResourceMark& mark : marks) {
    int32_t at = -1;
    // An entry that is already there is reused; adding is tried only when the lookup fails. A mark
    // without add whose entry has gone meanwhile is skipped, so it does not bring the entry back.
    if (list->FindByUid(&at, mark.number, kCustomKindCompound) != 1 &&
        (!mark.add || list->AddCompound(&at, mark.fExtCalib, mark.compoundID,
                                        mark.superCompoundID, mark.uidCompoundDS,
                                        mark.name.c_str()) != 1)) {
      continue;
    }
    list->vEntries.data[at].bActive = mark.active ? 1 : 0;
    changed = true;
  }
  return changed;
}

}  // namespace

// Takes the lock itself. The flag is raised even when the run ends in -1, because the change word
// is set before the compounds are settled, and it is not cleared here.
int CLWSA_IdleScheduler::SyncCompoundDataSets() {
  int32_t changed = 0;
  const int result = SyncCompoundDataSets(&changed, true);
  if (changed != 0) bDisplaysChanged = true;
  return result;
}

// Returns 1 when done or when there are no records, -1 on failure. With lockFlag false the caller
// must already hold the lock on the calibration data set. A failure ends the run where it stands:
// data sets created or destroyed by then stay so, and no resource mark is written back.
int CLWSA_IdleScheduler::SyncCompoundDataSets(int32_t* changeWord, bool lockFlag) {
  if (core == nullptr) return -1;
  int error = 0;
  // 1. The GUI service's resources, read and let go at once.
  CLWDataSet* gui = nullptr;
  core->dataSetRegistry.FindByName(kGuiServiceDataSetName, &gui, timeout, &error);
  SLWCustomResourceList resources;
  // Stays false when the GUI service is absent, not started, or cannot be locked or read. The
  // records are synced all the same; only the work on resources is skipped.
  bool haveResources = false;
  std::vector<CompoundResourceMark> marks;
  SLWDataSetHold guiHold;
  if (gui != nullptr && gui->IsStarted() && guiHold.Lock(gui, false, this, timeout) == 1) {
    haveResources = gui->ReadLocked(this, kChannelCustomResources, &resources) == 1;
    // With lockFlag set, this hold ends before the one on the records begins, so the method does
    // not hold both at once.
    guiHold.Unlock(true);
  }
  // 2. The records.
  CLWDataSet* abs =
      pLinks[kAbsResources] != nullptr ? pLinks[kAbsResources]->GetDataSet() : nullptr;
  if (abs == nullptr) return -1;
  SLWDataSetHold absHold;
  if (lockFlag && absHold.Lock(abs, true, this, timeout) != 1) return -1;
  // Does nothing when the lock is the caller's. Pass true only once the records have been stamped
  // and cleaned up.
  const auto release = [&](bool notify) {
    if (lockFlag) absHold.Unlock(notify);
  };
  // A working copy: the loops below read it, while changes go to the data set through live(). A
  // value that a later step reads again, such as uidCompoundDS or a cleared number, has to be
  // written to both.
  auto compounds = std::make_unique<SLWCalibCompoundArray>();
  compounds->Init();
  if (abs->ReadLocked(this, kChannelCalibCompounds, compounds.get()) != 1) {
    release(false);
    return -1;
  }
  // 3. The front end hears that the calibrations may change.
  if (const lwos::HWND window = FrontendWindow(); window != nullptr) {
    lwos::PostMessage(window, lw::WM_LW_REQUEST_DONE, 0, -1);
  }
  // 4.
  const int32_t count = compounds->count;
  // Leaves the change word untouched, so the caller sees no change.
  if (count == 0) {
    release(false);
    return 1;
  }
  if (changeWord != nullptr) *changeWord = 1;
  // Points into the data set itself, at the same position as in the copy. The two match only while
  // no record is removed, which is why removal comes last.
  const auto live = [&](int32_t position) { return LiveCalibRecord(abs, position); };
  const auto fail = [&]() {
    release(false);
    return -1;
  };
  CompoundNotes notes;
  // Creates, initialises, starts and registers the compound's data set; its entity id, -1 on
  // failure (nothing of it is left).
  const auto createDataSet = [&](bool superCompound, int32_t number) -> int32_t {
    const std::string dataSetName = CompoundDataSetName(superCompound, number);
    // A name already in use, among the own links or in the registry, counts as failure; an
    // existing data set is not adopted.
    if (links.FindOwnDataSetByName(dataSetName.c_str()) != nullptr) return -1;
    CLWDataSet* existing = nullptr;
    int findError = 0;
    if (core->dataSetRegistry.FindByName(dataSetName.c_str(), &existing, timeout, &findError) ==
            1 &&
        existing != nullptr) {
      return -1;
    }
    CLWDataSet* dataSet = ConstructDataSet(kDataSetTypeDxDisplay);
    if (dataSet == nullptr) return -1;
    CLWDataSetCreateParam param;
    if (InitDataSetParam(dataSetName.c_str(), &param, this) != 1 || dataSet->Create(&param) != 1) {
      delete dataSet;
      return -1;
    }
    int linkError = 0;
    // Until this succeeds the data set belongs to this lambda and is deleted on failure.
    // Afterwards it is undone through links.DestroyDataSet.
    if (links.Connect(&linkError, dataSet, nullptr, kLinkPlain) != 1) {
      delete dataSet;
      return -1;
    }
    int addError = 0;
    if (core->dataSetRegistry.Add(dataSet, timeout, &addError) != 1) {
      links.DestroyDataSet(dataSet->entityId, timeout, nullptr);
      return -1;
    }
    return dataSet->entityId;
  };
  const auto destroyDataSet = [&](int32_t id) {
    int destroyError = 0;
    return links.DestroyDataSet(id, timeout, &destroyError) == 1;
  };
  // The resource of a compound whose data set stays: active, and its user's name on the record.
  const auto keepResource = [&](int32_t position, const lw::SLWCalibCompound& record,
                                int32_t number) -> bool {
    int32_t at = -1;
    // Having no resource to keep is not a failure.
    if (!haveResources || resources.FindByUid(&at, number, kCustomKindCompound) != 1) return true;
    SLWCustomResource& resource = resources.vEntries.data[at];
    resource.bActive = 1;
    marks.push_back({number, true});
    // The record is written only if the resource carries a name and it differs from the record's.
    if ((resource.fParam & kCustomResourceName) != 0 &&
        !SameName(resource.strDesc, kResourceNameLength, record.name, 260)) {
      lw::SLWCalibData* target = live(position);
      if (target == nullptr) return false;
      // The copy covers kResourceNameLength - 1 units; clearing the whole field first keeps the
      // tail of a longer old name from staying behind them.
      std::fill(std::begin(target->name), std::end(target->name), u'\0');
      std::copy_n(resource.strDesc, kResourceNameLength - 1, target->name);
    }
    return true;
  };

  // A compound found invalid loses its data set; a valid one gets its data set when it has none,
  // else keeps its resource. False on failure.
  const auto settle = [&](bool superCompound, bool valid, int32_t i, int32_t number) -> bool {
    const lw::SLWCalibCompound& record = compounds->data[i];
    if (!valid) {
      // A negative id means there is no data set to destroy; the number is noted all the same so
      // that its records get cleared.
      if (record.uidCompoundDS >= 0 && !destroyDataSet(record.uidCompoundDS)) return false;
      (superCompound ? notes.removedSupers : notes.removedCompounds).push_back(number);
      return true;
    }
    if (record.uidCompoundDS >= 0) return keepResource(i, record, number);
    const int32_t id = createDataSet(superCompound, number);
    lw::SLWCalibData* target = id >= 0 ? live(i) : nullptr;
    if (target == nullptr) return false;
    // The copy needs the id too: arrived() later builds the resource and its mark from it.
    target->uidCompoundDS = id;
    compounds->data[i].uidCompoundDS = id;
    (superCompound ? notes.newSupers : notes.newCompounds).push_back(i);
    return true;
  };

  // 5. Display compounds.
  for (int32_t i = 0; i < count; ++i) {
    const lw::SLWCalibCompound& record = compounds->data[i];
    // Records without a number are left for the removal pass at the end of step 7.
    if (!IsDisplayCompound(record) || record.compoundID < 0) continue;
    const int32_t number = record.compoundID;
    bool valid = !IsDeleted(record);
    bool used = false;
    // Each suitable member needs a record of its own. Compound 4 with suitable displays 2 and 5 is
    // valid only if member records with compoundID 4 exist for resID 2 and for resID 5; if the one
    // for 5 is missing, the compound goes.
    for (int32_t k = 0; valid && k < lw::kCompoundMaxDisplays; ++k) {
      const lw::SLWScatterCalibInfo& member = record.ScatterCalibInfo[k];
      if (member.bSuitable == 0) continue;
      used = true;
      const int32_t display = member.srcPrjInfo.resID;
      bool found = false;
      // A negative display id skips the search, so the member counts as not found.
      for (int32_t j = 0; display >= 0 && j < count && !found; ++j) {
        const lw::SLWCalibCompound& other = compounds->data[j];
        found = (other.MethDesc.fExtCalib & lw::kExtCalibCompoundMember) != 0 &&
                other.compoundID == number && other.PrjInfo.resID == display;
      }
      if (!found) valid = false;
    }
    // A compound without a single suitable member is invalid too.
    if (!used) valid = false;
    if (!settle(false, valid, i, number)) return fail();
  }
  // 6. Super compounds.
  for (int32_t i = 0; i < count; ++i) {
    const lw::SLWCalibCompound& record = compounds->data[i];
    if (!IsSuperCompound(record) || record.superCompoundID < 0) continue;
    const int32_t number = record.superCompoundID;
    bool valid = !IsDeleted(record);
    // Here tileID names a member compound, not a display. Unlike in step 5, having no suitable
    // member does not make the record invalid.
    for (int32_t k = 0; valid && k < lw::kCompoundMaxDisplays; ++k) {
      const lw::SLWScatterCalibInfo& member = record.ScatterCalibInfo[k];
      if (member.bSuitable == 0) continue;
      const int32_t compound = member.tileID;
      // The list of removed compounds must be asked, because the copy keeps their numbers until
      // step 7 and the search below would still find them. If step 5 removed compound 4, a super
      // compound with suitable member 4 goes as well.
      if (compound < 0 || Contains(notes.removedCompounds, compound)) {
        valid = false;
        break;
      }
      bool found = false;
      for (int32_t j = 0; j < count && !found; ++j) {
        const lw::SLWCalibCompound& other = compounds->data[j];
        found = (other.MethDesc.fExtCalib & kExtCalibSuperCompoundMember) != 0 &&
                other.superCompoundID == number && other.compoundID == compound;
      }
      if (!found) valid = false;
    }
    if (!settle(true, valid, i, number)) return fail();
  }
  // 7. The records and resources of what came and went.
  if (notes.Any()) {
    // One stamp for the whole run, so that all records it touches carry the same time.
    const uint64_t stamp = lw::GetTimeStamp100ns();
    // Reaches every record that bears the number, the compound's own as well as its members'.
    const auto stampAll = [&](bool superCompound, int32_t number, bool clear) -> bool {
      for (int32_t j = 0; j < count; ++j) {
        const lw::SLWCalibCompound& other = compounds->data[j];
        if ((superCompound ? other.superCompoundID : other.compoundID) != number) continue;
        lw::SLWCalibData* target = live(j);
        if (target == nullptr) return false;
        target->timeStamp = stamp;
        // Cleared in the copy as well, since the removal pass below looks for negative numbers
        // there.
        if (clear) {
          (superCompound ? target->superCompoundID : target->compoundID) = -1;
          (superCompound ? compounds->data[j].superCompoundID : compounds->data[j].compoundID) = -1;
        }
      }
      return true;
    };
    const auto arrived = [&](bool superCompound, int32_t position) -> bool {
      lw::SLWCalibCompound& record = compounds->data[position];
      const int32_t number = superCompound ? record.superCompoundID : record.compoundID;
      if (!stampAll(superCompound, number, false)) return false;
      lw::SLWCalibData* target = live(position);
      if (target == nullptr) return false;
      target->uidCompoundDS = record.uidCompoundDS;
      if (!haveResources) return true;
      int32_t at = -1;
      // Looking first lets a returning compound take over its inactive entry instead of getting a
      // second one. If none can be added, the compound simply stays without resource and the run
      // goes on.
      if (resources.FindByUid(&at, number, kCustomKindCompound) != 1 &&
          AddCompoundResource(&resources, &at, record) != 1) {
        return true;
      }
      SLWCustomResource& resource = resources.vEntries.data[at];
      resource.bActive = 1;
      // Marked for adding even when the entry was found, in case it is gone from the list by the
      // time of step 8.
      marks.push_back(AddedResourceMark(number, record));
      // A name on the resource takes precedence over the record's.
      if ((resource.fParam & kCustomResourceName) != 0) {
        std::fill(std::begin(target->name), std::end(target->name), u'\0');
        std::copy_n(resource.strDesc, kResourceNameLength - 1, target->name);
      }
      return true;
    };
    const auto departed = [&](bool superCompound, int32_t number) -> bool {
      int32_t at = -1;
      // The entry is only switched off, so its name is still there if the number comes back.
      if (haveResources && resources.FindByUid(&at, number, kCustomKindCompound) == 1) {
        resources.vEntries.data[at].bActive = 0;
        marks.push_back({number, false});
      }
      return stampAll(superCompound, number, true);
    };
    for (int32_t position : notes.newCompounds) {
      if (!arrived(false, position)) return fail();
    }
    for (int32_t number : notes.removedCompounds) {
      if (!departed(false, number)) return fail();
    }
    for (int32_t position : notes.newSupers) {
      if (!arrived(true, position)) return fail();
    }
    for (int32_t number : notes.removedSupers) {
      if (!departed(true, number)) return fail();
    }
    // Compound records without number go; from the end, so that positions stay valid.
    for (int32_t j = count - 1; j >= 0; --j) {
      const lw::SLWCalibCompound& record = compounds->data[j];
      const bool orphan = (IsDisplayCompound(record) && record.compoundID < 0) ||
                          (IsSuperCompound(record) && record.superCompoundID < 0);
      if (orphan && abs->WriteLocked(this, kChannelRemoveCalibEntry, &j) != 1) return fail();
    }
    release(true);
  } else {
    release(false);
  }
  // 8. The resources' changes go back onto the list as it is now.
  if (haveResources && !marks.empty()) {
    EditGuiCustomResources(gui, this, timeout, [&](SLWCustomResourceList* current) {
      return ApplyCompoundMarks(marks, current);
    });
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement

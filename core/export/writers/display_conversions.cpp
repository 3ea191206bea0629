/*
 * Carries out the conversions that regroup calibrated displays: taking displays out of their
 * compound, merging display compounds and cloning displays or compounds. Each one resets the
 * step's stored count, resolves the selected entries to records of the step's store, then edits
 * those records in place or adds copies, stamping and counting what it changes. Membership is kept
 * twice, as a node in the compound's list and as compoundID in the display's record, so both sides
 * have to change together. A result of 1 carries error 0, or 1 when there was nothing to do; -1
 * carries the reason.
 */
#include "core/export/writers/display_conversions.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/api/startup/frontend_object.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"

namespace lw {
namespace {

constexpr int32_t kErrorNone = 0;
constexpr int32_t kErrorNothing = 1;
constexpr int32_t kErrorCalibMissing = 21;
constexpr int32_t kErrorCopy = 37;
constexpr uint32_t kCompoundKinds = kExtCalibDisplayCompound | kExtCalibSuperCompound;
// A compound that loses its last display stays in the list and only gets this flag, which also
// bars it from later groups.
constexpr uint32_t kRemoved = kExtCalibNotListed;
constexpr int32_t kGroupDisplayCompounds = 3;
constexpr int32_t kGroupSuperCompounds = 4;
constexpr int32_t kGroupNone = 5;
constexpr char16_t kCloneSuffix[] = u" CLONE";
// A device path no real output has.
constexpr char16_t kDummySuffix[] = u"\\DUMMY\\000";

int Fail(int32_t* error, int32_t code) {
  *error = code;
  return -1;
}

bool IsSingleDisplay(const SLWCalibData& r) {
  return (r.MethDesc.fExtCalib & kCompoundKinds) == 0;
}

// A node that stands for one display of a display compound.
bool IsDisplayNode(const SLWCalibDisplayNode& n) {
  // Nodes that stand for a member compound, or that have a negative resource id, are neither
  // counted nor moved nor cloned.
  return n.tScatterCorr != kScatterCorrMemberCompound && n.srcPrjInfo.resID >= 0;
}

SLWCalibData* FindDisplay(SLWCalibDataList* list, int32_t id) {
  // A negative id means no display, so it must not match a record that carries -1 itself.
  if (id < 0) return nullptr;
  for (SLWCalibData* r = list->head; r != nullptr; r = r->next) {
    if (IsSingleDisplay(*r) && r->PrjInfo.resID == id) return r;
  }
  return nullptr;
}

SLWCalibData* FindDisplayCompound(SLWCalibDataList* list, int32_t number) {
  if (number < 0) return nullptr;
  for (SLWCalibData* r = list->head; r != nullptr; r = r->next) {
    // The masked bits must equal the display compound bit exactly, so a record that also has the
    // super compound bit is not found here.
    if ((r->MethDesc.fExtCalib & kCompoundKinds) == kExtCalibDisplayCompound &&
        r->compoundID == number) {
      return r;
    }
  }
  return nullptr;
}

// The record a selected compound stands for.
SLWCalibData* FindRecord(SLWCalibDataList* list, const SLWCalibCompound& c) {
  const uint32_t kind = c.MethDesc.fExtCalib & kCompoundKinds;
  if (kind == 0) return FindDisplay(list, c.PrjInfo.resID);
  if (kind == kExtCalibDisplayCompound) return FindDisplayCompound(list, c.compoundID);
  for (SLWCalibData* r = list->head; r != nullptr; r = r->next) {
    // Records with the super compound bit match on superCompoundID, whether or not the display
    // compound bit is set too. A negative number matches nothing.
    if ((r->MethDesc.fExtCalib & kExtCalibSuperCompound) != 0 &&
        r->superCompoundID == c.superCompoundID && c.superCompoundID >= 0) {
      return r;
    }
  }
  return nullptr;
}

int32_t DisplayNodes(const SLWCalibData& compound) {
  int32_t n = 0;
  for (const SLWCalibDisplayNode* node = compound.ScatterCalib.head; node != nullptr;
       node = node->next) {
    n += IsDisplayNode(*node) ? 1 : 0;
  }
  return n;
}

// Appends a suffix to a fixed wide text, as far as it fits.
template <size_t N, size_t M>
void AppendText(char16_t (&text)[N], const char16_t (&suffix)[M]) {
  size_t at = 0;
  while (at < N && text[at] != 0) ++at;
  // M counts the suffix's terminator, which is not copied here, and one place of the text is kept
  // for the new one. In a text of 8 holding "ABCDE", " CLONE" is cut to " C" and the terminator
  // goes to index 7.
  for (size_t i = 0; i + 1 < M && at + 1 < N; ++i) text[at++] = suffix[i];
  if (at < N) text[at] = 0;
}

template <size_t N>
void StoreText(char16_t (&text)[N], const std::string& value) {
  size_t i = 0;
  // Each byte becomes one wide character, which is right for plain ASCII text such as the names
  // built here. Longer values are cut to N - 1 characters.
  for (; i + 1 < N && i < value.size(); ++i) text[i] = static_cast<char16_t>(value[i]);
  text[i] = 0;
}

// The store's list; null with error 21 when it has none.
SLWCalibDataList* StoreList(SLWExportConversionStep* step, int32_t* error) {
  if (step->store == nullptr || step->store->calibs.head == nullptr) {
    *error = kErrorCalibMissing;
    return nullptr;
  }
  return &step->store->calibs;
}

// A copy of a display's record on a placeholder display of its own, in the given compound.
std::unique_ptr<SLWCalibData> CloneDisplay(SLWExportConversionStep* step, const SLWCalibData& r,
                                           int32_t compound, int32_t* error) {
  auto clone = std::unique_ptr<SLWCalibData>(new (std::nothrow) SLWCalibData());
  int32_t id = -1;
  // The checks run in order, so a placeholder id is requested only once the record has been
  // copied.
  if (clone == nullptr || !clone->CopyFrom(r) || step->frontend == nullptr ||
      step->frontend->NewPlaceholderResourceId(&id, step->timeout) != 1 || id < 0) {
    *error = kErrorCopy;
    return nullptr;
  }
  // The clone needs an id of its own because FindDisplay returns the first record with a matching
  // id.
  clone->PrjInfo.resID = id;
  clone->compoundID = compound;
  clone->superCompoundID = -1;
  clone->timeStamp = step->stamp;
  AppendText(clone->PrjInfo.descStr, kCloneSuffix);
  // The store tells single displays apart by their names: a clone under the original's name
  // would replace the original.
  AppendText(clone->name, kCloneSuffix);
  AppendText(clone->PrjInfo.orgDescStr, kDummySuffix);
  return clone;
}

}  // namespace

int CollectCompoundGroup(const SLWArray<SLWCalibCompound>& selected,
                         SLWArray<SLWCalibCompound>* group, int32_t* kind) {
  group->count = 0;
  *kind = kGroupNone;
  // Gives 0 for entries that cannot lead or join a group: removed ones, single displays, and
  // display compounds that already belong to a super compound. The super compound bit is tested
  // first because an entry may carry both bits.
  const auto kindOf = [](const SLWCalibCompound& c) {
    const uint32_t f = c.MethDesc.fExtCalib;
    if ((f & kRemoved) != 0) return 0;
    if ((f & kExtCalibSuperCompound) != 0) return c.superCompoundID >= 0 ? kGroupSuperCompounds : 0;
    if ((f & kExtCalibDisplayCompound) != 0) {
      return c.compoundID >= 0 && c.superCompoundID < 0 ? kGroupDisplayCompounds : 0;
    }
    return 0;
  };
  int32_t first = -1;
  for (int32_t i = 0; i < selected.count && first < 0; ++i) {
    if (kindOf(selected.data[i]) != 0) first = i;
  }
  if (first < 0) return 0;
  const SLWCalibCompound& lead = selected.data[first];
  const int32_t found = kindOf(lead);
  for (int32_t i = first; i < selected.count; ++i) {
    const SLWCalibCompound& c = selected.data[i];
    // The first usable entry sets the kind and the camera image size, and entries that differ are
    // skipped without an error. With display compounds of 1920 x 1080, 1280 x 720 and 1920 x 1080,
    // the group holds the first and third.
    if (kindOf(c) != found || c.CamBmp.Width != lead.CamBmp.Width ||
        c.CamBmp.Height != lead.CamBmp.Height) {
      continue;
    }
    if (group->PushBack(c) != 1) return -1;
  }
  *kind = found;
  return group->count > 0 ? 1 : 0;
}

// Detaches every selected single display from its display compound. Selected compounds are
// ignored, and a display whose record or compound is not in the store is skipped.
int ExcludeCompoundDisplays(SLWExportConversionStep* step, int32_t* error) {
  step->stored = 0;
  std::vector<int32_t> displays;
  for (int32_t i = 0; step->selected != nullptr && i < step->selected->count; ++i) {
    const SLWCalibCompound& c = step->selected->data[i];
    if ((c.MethDesc.fExtCalib & kCompoundKinds) == 0 && c.compoundID >= 0) {
      displays.push_back(c.PrjInfo.resID);
    }
  }
  if (displays.empty()) {
    *error = kErrorNothing;
    return 1;
  }
  SLWCalibDataList* list = StoreList(step, error);
  if (list == nullptr) return -1;
  for (int32_t id : displays) {
    SLWCalibData* display = FindDisplay(list, id);
    // The compound is looked up through the stored record's compoundID, so this must come before
    // that field is reset below. A display selected twice has -1 by its second turn and is
    // skipped.
    SLWCalibData* compound =
        display != nullptr ? FindDisplayCompound(list, display->compoundID) : nullptr;
    if (compound == nullptr) continue;
    for (SLWCalibDisplayNode* n = compound->ScatterCalib.head; n != nullptr; n = n->next) {
      if (IsDisplayNode(*n) && n->srcPrjInfo.resID == id) {
        compound->ScatterCalib.Remove(n);
        // Leaving the loop at once means the removed node's next pointer is never read.
        break;
      }
    }
    if (DisplayNodes(*compound) == 0) compound->MethDesc.fExtCalib |= kRemoved;
    compound->timeStamp = step->stamp;
    display->timeStamp = step->stamp;
    display->compoundID = -1;
    display->superCompoundID = -1;
    display->MethDesc.fExtCalib &= ~kExtCalibCompoundMember;
    // One is for the display and one for the compound, so two displays taken from the same
    // compound add 4.
    step->stored += 2;
  }
  *error = kErrorNone;
  return 1;
}

// Moves the displays of every later compound in the group into the first one, which keeps its
// number. The nodes themselves are relinked, not copied.
int MergeCalibrations(SLWExportConversionStep* step, int32_t* error) {
  step->stored = 0;
  SLWArray<SLWCalibCompound> group;
  group.Init();
  int32_t kind = kGroupNone;
  if (step->selected == nullptr || CollectCompoundGroup(*step->selected, &group, &kind) < 0) {
    return Fail(error, kErrorCalibMissing);
  }
  // Super compounds can form a group but are not merged, and a single compound has nothing to
  // merge with. Both end as nothing to do.
  if (kind != kGroupDisplayCompounds || group.count < 2) {
    *error = kErrorNothing;
    return 1;
  }
  SLWCalibDataList* list = StoreList(step, error);
  if (list == nullptr) return -1;
  SLWCalibData* target = FindDisplayCompound(list, group.data[0].compoundID);
  if (target == nullptr) return Fail(error, kErrorCalibMissing);
  int32_t moved = 0;
  int result = 1;
  for (int32_t g = 1; g < group.count; ++g) {
    SLWCalibData* source = FindDisplayCompound(list, group.data[g].compoundID);
    if (source == nullptr) {
      result = Fail(error, kErrorCalibMissing);
      break;
    }
    // A compound merged with itself keeps its displays.
    if (source == target) continue;
    for (SLWCalibDisplayNode* n = source->ScatterCalib.head; n != nullptr;) {
      // The successor is saved first because moving the node clears and then resets its links.
      // Reading n->next afterwards would continue in the target's list.
      SLWCalibDisplayNode* following = n->next;
      SLWCalibData* display = IsDisplayNode(*n) ? FindDisplay(list, n->srcPrjInfo.resID) : nullptr;
      // A node whose display has no record stays where it is, so its compound still counts as
      // having displays and is not flagged as removed.
      if (display != nullptr && source->ScatterCalib.Unlink(n)) {
        n->next = n->previous = nullptr;
        target->ScatterCalib.PushBack(n);
        display->compoundID = target->compoundID;
        display->timeStamp = step->stamp;
        ++moved;
        ++step->stored;
      }
      n = following;
    }
    if (DisplayNodes(*source) == 0) source->MethDesc.fExtCalib |= kRemoved;
    // The source is stamped and counted even when no node moved.
    source->timeStamp = step->stamp;
    ++step->stored;
  }
  // The target is counted once, however many compounds flow into it. Merging one compound of three
  // displays gives 3 + 1 + 1 = 5.
  if (moved > 0) {
    target->timeStamp = step->stamp;
    ++step->stored;
  }
  // A missing source ends the loop but not the function, so that displays moved before it still
  // get their target stamped and counted before -1 is returned.
  if (result < 0) return -1;
  *error = kErrorNone;
  return 1;
}

// Copies each selected display, or each selected display compound together with its displays, and
// leaves the originals unchanged. Super compounds and entries without a record are passed over.
int CloneCalibrations(SLWExportConversionStep* step, int32_t* error) {
  step->stored = 0;
  SLWCalibDataList* list = StoreList(step, error);
  if (list == nullptr) return -1;
  for (int32_t i = 0; step->selected != nullptr && i < step->selected->count; ++i) {
    const SLWCalibCompound& c = step->selected->data[i];
    const uint32_t kind = c.MethDesc.fExtCalib & kCompoundKinds;
    SLWCalibData* record = FindRecord(list, c);
    if (record == nullptr || (kind & kExtCalibSuperCompound) != 0) continue;
    if (kind == 0) {
      auto clone = CloneDisplay(step, *record, -1, error);
      if (clone == nullptr) return -1;
      // The store is lent the pointer while clone keeps ownership and frees the record at the end
      // of the block. The same holds for the compound below.
      if (step->store->AddOrUpdate(clone.get()) < 0) return Fail(error, kErrorCopy);
      ++step->stored;
      continue;
    }
    if (DisplayNodes(*record) == 0) continue;
    // The new number is needed before any display is cloned, because each clone carries it as its
    // compoundID.
    int32_t number = -1;
    if (step->frontend == nullptr || step->frontend->NewEntityId(&number, step->timeout) != 1 ||
        number < 0) {
      return Fail(error, kConvertErrorNoNumber);
    }
    // The compound's copy is made first, so that its nodes can name the cloned displays.
    auto compound = std::unique_ptr<SLWCalibData>(new (std::nothrow) SLWCalibData());
    if (compound == nullptr || !compound->CopyFrom(*record)) return Fail(error, kErrorCopy);
    for (SLWCalibDisplayNode* n = compound->ScatterCalib.head; n != nullptr; n = n->next) {
      if (!IsDisplayNode(*n)) continue;
      const SLWCalibData* display = FindDisplay(list, n->srcPrjInfo.resID);
      if (display == nullptr) return Fail(error, kErrorCalibMissing);
      auto clone = CloneDisplay(step, *display, number, error);
      if (clone == nullptr) return -1;
      // The original display was found through the node's old id, so the node may be pointed at
      // the clone only now.
      n->srcPrjInfo = clone->PrjInfo;
      // The displays go into the store before the compound that names them, which is added after
      // the loop.
      if (step->store->AddOrUpdate(clone.get()) < 0) return Fail(error, kErrorCopy);
      ++step->stored;
    }
    compound->compoundID = number;
    // The copy does not join the super compound its original may belong to.
    compound->superCompoundID = -1;
    compound->timeStamp = step->stamp;
    // Number 7 gives "Display Compound 7 CLONE". The name copied from the original is replaced,
    // not extended.
    StoreText(compound->name, "Display Compound " + std::to_string(number) + " CLONE");
    if (step->store->AddOrUpdate(compound.get()) < 0) return Fail(error, kErrorCopy);
    ++step->stored;
  }
  *error = kErrorNone;
  return 1;
}

}  // namespace lw

/*
 * Turns device records and calibration compounds into the lists a presenter offers, and a
 * compound's settings into render features. BuildSourceList and BuildOutputList append to the
 * target they are given and never clear it, so a fresh list needs an empty vector. BuildOutputList
 * runs AddCompoundOutputs first and then adds the single displays; AddCompoundOutputs can also run
 * alone later to refresh an existing list. Selected sources feed back into the outputs, because a
 * display shown as a desktop must not also be an output. FindOutputCompound leads from an output
 * to its calibration record, the kind of record DeriveRenderParams reads.
 */
#include "core/presentation/presenter_lists.h"

#include <algorithm>
#include <string>

#include "core/imaging/records/calib_set_lookups.h"

namespace LWRunTimeEnvironement {
namespace {

// A compound entry that stands for a member display compound (super compounds only).
constexpr int32_t kEntryCompoundReference = 2;
// The placeholder camera of an unwarped (generated) calibration.
constexpr int32_t kUnwarpedCamera = 0x7FFFFFFF;

// Copies at most N - 1 characters and fills the rest with zeros, so the target is terminated and
// keeps no remains of a longer earlier text. A null source gives an empty text.
template <size_t N>
void CopyText(char16_t (&target)[N], const char16_t* source) {
  size_t i = 0;
  for (; source != nullptr && i + 1 < N && source[i] != 0; ++i) target[i] = source[i];
  for (; i < N; ++i) target[i] = 0;
}

template <size_t N>
void CopyText(char16_t (&target)[N], const std::u16string& source) {
  CopyText(target, source.c_str());
}

// The arrays may differ in length. Comparison ends at the first difference or at a terminator both
// share, so characters behind the terminator do not count.
template <size_t N, size_t M>
bool SameText(const char16_t (&a)[N], const char16_t (&b)[M]) {
  for (size_t i = 0; i < N && i < M; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// Widens char by char, which is right only for ASCII prefixes.
std::u16string Numbered(const char* prefix, int32_t id) {
  const std::string text = std::string(prefix) + " " + std::to_string(id);
  return std::u16string(text.begin(), text.end());
}

bool IsSelectedDesktop(const PresenterSourceList& selected, int32_t resID) {
  return std::any_of(selected.begin(), selected.end(), [&](const SLWPresenterSource& s) {
    return s.tKind == kSourceDesktop && s.bSelected != 0 && s.resID == resID;
  });
}

const lw::SLWDeviceInfo* PresentDisplay(const DeviceInfoArray& displays, int32_t resID) {
  for (int32_t i = 0; i < displays.count; ++i) {
    if (displays.data[i].resID == resID && displays.data[i].bPresent != 0) return &displays.data[i];
  }
  return nullptr;
}

// Only the return value matters here; the found index is dropped.
bool HasOwnRecord(const CalibCompoundArray& compounds, int32_t resID) {
  int32_t index = -1;
  return lw::FindCalibSet(&index, &compounds, resID, lw::kCalibKindSingle) == 1;
}

// The id of a display compound or super compound, -1 when the record is neither.
int32_t CompoundKey(const lw::SLWCalibCompound& compound, int32_t kind) {
  return lw::IsCompoundOfKind(&compound, kind) ? lw::CompoundKeyOfKind(&compound, kind) : -1;
}

// Kind and id must both match, since a display and a compound may carry the same number. The
// pointer leads into the vector and dies with the next insert or erase.
SLWPresenterOutput* FindEntry(PresenterOutputList* list, int32_t kind, int32_t id) {
  for (SLWPresenterOutput& o : *list) {
    if (o.tKind == kind && o.Id() == id) return &o;
  }
  return nullptr;
}

// The label update of an existing entry; true when it changed.
bool FollowName(SLWPresenterOutput* entry, const lw::SLWCalibCompound& compound) {
  if (compound.name[0] == 0 || SameText(entry->device.descStr, compound.name)) return false;
  CopyText(entry->device.descStr, compound.name);
  return true;
}

// The id goes into the device record's resID, where Id() reads it. The index stays 0 until
// Renumber runs.
SLWPresenterOutput NewCompoundEntry(int32_t kind, int32_t id, int32_t members,
                                    const lw::SLWCalibCompound& compound) {
  SLWPresenterOutput entry;
  entry.tKind = kind;
  entry.device.resID = id;
  entry.MemberCount() = members;
  if (compound.name[0] != 0) {
    CopyText(entry.device.descStr, compound.name);
  } else {
    // An unnamed display compound with id 4 becomes "Display Compound 4".
    CopyText(entry.device.descStr,
             Numbered(kind == kOutputCompound ? "Display Compound" : "Super Compound", id));
  }
  return entry;
}

void Renumber(PresenterOutputList* list, int32_t kind) {
  int32_t next = 0;
  for (SLWPresenterOutput& o : *list) {
    if (o.tKind == kind) o.index = next++;
  }
}

}  // namespace

// The last word of the device area.
int32_t& SLWPresenterOutput::MemberCount() {
  // Returns a reference so that NewCompoundEntry can assign the count in place.
  return *reinterpret_cast<int32_t*>(&device.reserved2);
}

int32_t SLWPresenterOutput::MemberCount() const {
  return static_cast<int32_t>(device.reserved2);
}

void BuildSourceList(PresenterSourceList* target, const DeviceInfoArray& inputs,
                     const DeviceInfoArray& displays) {
  SLWPresenterSource playlist;
  CopyText(playlist.label, u"Files");
  target->push_back(playlist);
  for (int32_t i = 0; i < inputs.count; ++i) {
    const lw::SLWDeviceInfo& d = inputs.data[i];
    if (d.bPresent == 0) continue;
    SLWPresenterSource s;
    s.tKind = kSourceLiveInput;
    // The clamp keeps the class within the range the numbering loop below walks; class 7 is filed
    // under 4.
    s.tClass = std::clamp(d.tDevClass, 0, 4);
    // Placeholder until the numbering loop at the end replaces it.
    s.index = -1;
    s.resID = d.resID;
    CopyText(s.name, d.uidStr);
    CopyText(s.label, d.descStr);
    target->push_back(s);
  }
  int32_t display = 0;
  for (int32_t i = 0; i < displays.count; ++i) {
    const lw::SLWDeviceInfo& d = displays.data[i];
    if (d.bPresent == 0) continue;
    SLWPresenterSource s;
    s.tKind = kSourceDesktop;
    s.tClass = std::clamp(d.tDevClass, 0, 2);
    // Counts present displays only, so this is no position in displays: with the middle one of
    // three absent, the others get 0 and 1.
    s.index = display++;
    s.resID = d.resID;
    s.handle = d.iWord0;
    CopyText(s.name, d.uidStr);
    CopyText(s.label, d.descStr);
    target->push_back(s);
  }
  // Numbers the inputs within their class without moving them: classes 1, 2, 1 in list order get
  // the indexes 0, 0, 1.
  for (int32_t cls = 0; cls <= 4; ++cls) {
    int32_t next = 0;
    for (SLWPresenterSource& s : *target) {
      if (s.tKind == kSourceLiveInput && s.tClass == cls) s.index = next++;
    }
  }
}

int AddCompoundOutputs(PresenterOutputList* target, const DeviceInfoArray& displays,
                       const CalibCompoundArray& compounds, const PresenterSourceList& selected) {
  bool changed = false;
  // Single displays are left alone; a compound entry goes when the lookup by its id and kind finds
  // no record.
  auto gone = [&](const SLWPresenterOutput& o) {
    if (o.tKind != kOutputCompound && o.tKind != kOutputSuperCompound) return false;
    int32_t index = -1;
    return lw::FindCalibSet(&index, &compounds, o.Id(), o.tKind) != 1;
  };
  const size_t before = target->size();
  target->erase(std::remove_if(target->begin(), target->end(), gone), target->end());
  changed = target->size() != before;

  // Display compounds first: super compounds need their members' entries.
  for (int32_t i = 0; i < compounds.count; ++i) {
    const lw::SLWCalibCompound& c = compounds.data[i];
    const int32_t id = CompoundKey(c, kOutputCompound);
    if (id < 0) continue;
    // A known entry is updated in place, so its selection survives. The member displays are
    // checked only when an entry is created.
    if (SLWPresenterOutput* entry = FindEntry(target, kOutputCompound, id)) {
      changed |= FollowName(entry, c);
      continue;
    }
    int32_t members = 0;
    bool usable = true;
    // Members are packed from the front: the first unsuitable entry ends the list, and
    // kCompoundMaxDisplays caps it.
    for (const lw::SLWScatterCalibInfo& e : c.ScatterCalibInfo) {
      if (e.bSuitable == 0 || members == lw::kCompoundMaxDisplays) break;
      const int32_t display = e.srcPrjInfo.resID;
      usable = usable && !IsSelectedDesktop(selected, display) &&
               PresentDisplay(displays, display) != nullptr && HasOwnRecord(compounds, display);
      ++members;
    }
    // One failing member display rules out the whole compound, and so does having no members.
    if (!usable || members == 0) continue;
    // Compound entries stand before the display entries.
    auto at = std::find_if(target->begin(), target->end(),
                           [](const SLWPresenterOutput& o) { return o.tKind == kOutputSingle; });
    // Without a single display the search yields end(), and the entry is appended. The insert may
    // move the vector's storage, so no entry pointer may be kept across it.
    target->insert(at, NewCompoundEntry(kOutputCompound, id, members, c));
    changed = true;
  }
  for (int32_t i = 0; i < compounds.count; ++i) {
    const lw::SLWCalibCompound& c = compounds.data[i];
    const int32_t id = CompoundKey(c, kOutputSuperCompound);
    if (id < 0) continue;
    if (SLWPresenterOutput* entry = FindEntry(target, kOutputSuperCompound, id)) {
      changed |= FollowName(entry, c);
      continue;
    }
    int32_t members = 0;
    bool usable = true;
    bool any = false;
    for (const lw::SLWScatterCalibInfo& e : c.ScatterCalibInfo) {
      if (e.bSuitable == 0) break;
      // Unlike an unsuitable entry, one of another type is passed over and the scan goes on.
      if (e.tScatterCorr != kEntryCompoundReference) continue;
      // The entry names its member compound by the compound's number.
      const SLWPresenterOutput* member = FindEntry(target, kOutputCompound, e.tileID);
      usable = usable && member != nullptr;
      // Adds up displays, not compounds: members with 2 and 3 displays give 5.
      if (member != nullptr) members += member->MemberCount();
      any = true;
    }
    // Without a single compound reference, usable would still be true, hence the separate check of
    // any.
    if (!usable || !any) continue;
    auto at = std::find_if(target->begin(), target->end(),
                           [](const SLWPresenterOutput& o) { return o.tKind == kOutputSingle; });
    target->insert(at, NewCompoundEntry(kOutputSuperCompound, id, members, c));
    changed = true;
  }
  // Insertions and removals leave gaps or zeros in the indexes, so both kinds are counted anew
  // from 0.
  Renumber(target, kOutputCompound);
  Renumber(target, kOutputSuperCompound);
  return changed ? 1 : 0;
}

void BuildOutputList(PresenterOutputList* target, const DeviceInfoArray& displays,
                     const CalibCompoundArray& compounds, const PresenterSourceList& selected) {
  // Has to come before the displays are appended, so that compound entries lead the list.
  AddCompoundOutputs(target, displays, compounds, selected);
  int32_t next = 0;
  for (int32_t i = 0; i < displays.count; ++i) {
    const lw::SLWDeviceInfo& d = displays.data[i];
    if (d.bPresent == 0 || IsSelectedDesktop(selected, d.resID)) continue;
    SLWPresenterOutput entry;
    entry.tKind = kOutputSingle;
    // Skipped displays use up no number: if display 0 is a selected desktop, display 1 gets index
    // 0.
    entry.index = next++;
    entry.device = d;
    target->push_back(entry);
  }
}

PresenterSourceList SelectedSources(const PresenterSourceList& sources) {
  PresenterSourceList selected;
  for (const SLWPresenterSource& s : sources) {
    if (s.bSelected != 0) selected.push_back(s);
  }
  return selected;
}

// List order decides when several are selected. The result points into outputs, so it is valid
// only while that vector is unchanged; null when none is selected.
const SLWPresenterOutput* FirstSelectedOutput(const PresenterOutputList& outputs) {
  for (const SLWPresenterOutput& o : outputs) {
    if (o.bSelected != 0) return &o;
  }
  return nullptr;
}

int32_t FindOutputCompound(const CalibCompoundArray& compounds, const SLWPresenterOutput& output) {
  int32_t index = -1;
  // The output kind is passed on as the lookup's kind, so the kOutput values must agree with those
  // FindCalibSet expects.
  lw::FindCalibSet(&index, &compounds, output.Id(), output.tKind);
  return index;
}

void DeriveRenderParams(const lw::SLWCalibCompound& compound, int32_t outputKind,
                        lw::SLWCorrectionRenderParam* param) {
  const int32_t kind = compound.MethDesc.tCorrColor;
  const int32_t subKind = compound.MethDesc.tCorrGeom;
  const bool unwarped = compound.CamInfo.resID == kUnwarpedCamera;
  uint32_t mode = 0;
  uint32_t mask = 0;
  // Either bit of 0x802 is enough to choose 119 (0x77) over 55 (0x37); the two differ only in
  // 0x40. The available features come from the compound itself.
  auto fullWarp = [&] {
    mode = (compound.MethDesc.fExtCalib & 0x802u) != 0 ? 119u : 55u;
    mask = compound.MethDesc.fDefRenderFeature;
  };
  if (kind == 3 && (subKind == 3 || subKind == 4)) {
    mode = 3;
    mask = 3;
  } else if (kind == 3 && subKind == 5) {
    fullWarp();
  } else if (kind == 3) {
    mode = 41;
    mask = 1;
  } else if (kind == 0 || kind == 1) {
    if (unwarped) {
      mode = mask = 1;
    } else {
      fullWarp();
    }
  } else if (kind == 2) {
    mode = mask = 1;
  }
  // Other kinds keep mode and mask at 0. Within the range, mode 3 becomes 0x93 and mask 3 becomes
  // 0x13.
  if (kind >= 0 && kind <= 3) {
    mode = (mode | 0x80u) | 0x10u;
    mask |= 0x10u;
  }
  // The handles (bit 3) stay only on a single display that shows its own record.
  const bool single = outputKind == kOutputSingle;
  // Bit 0 must be set in both words, and bit 1 must not be set in both unless the calibration is
  // unwarped.
  const bool keep = single && (mode & 0x1u) != 0 && (mask & 0x1u) != 0 &&
                    (unwarped || !((mode & 0x2u) != 0 && (mask & 0x2u) != 0));
  // Of the modes above only 41 (0x29) contains 0x8, so this changes just that case: 0xB9 stays on
  // a single display and becomes 0xB1 on a compound.
  if (!keep) mode &= ~0x8u;
  // Only these two words are written; the other fields of param keep what the caller put there.
  param->fFeatures = mode;
  param->fFeaturesAvail = mask;
}

}  // namespace LWRunTimeEnvironement

/*
 * Moves a run's geometric-correction settings between the session's method record and the
 * network-calibration block, makes and checks set file names, and works out from stored
 * calibrations or a task member which cores a run involves. Flag words decide which fields are
 * copied in either direction. Core lists are gathered through AddOnce, which drops duplicates and
 * the caller's own core. FindPreviousSuperCompoundRecord tests stored records with FitsCores,
 * which in turn asks FindCorePart whether each core holds an entry of the same creation time.
 * Times are compared as 64-bit FILETIME ticks, with 0 for one that does not convert.
 */
#include "core/sessions/network/network_calib_prepare.h"
#include "core/runtime/files/file_names.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/export/task/remote_export_steps.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/sessions/network/network_calib_runs.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr const char kSetExtension[] = ".lws";
constexpr size_t kSetExtensionLength = sizeof kSetExtension - 1;

// Keeps the bit pattern instead of converting the number: 1.2f is stored as 0x3F99999A, not as 1.
// FloatField turns it back.
int32_t FloatWord(float value) {
  int32_t word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

}  // namespace

void SLWNetGeoMethod::Reset() {
  *this = SLWNetGeoMethod{};
  // The flags are 0 after a reset, so FloatField still returns its fallback for these two until
  // their flags are set.
  fields[kNetGeoFieldAspect] = FloatWord(4.0f / 3.0f);
  fields[kNetGeoFieldFactor] = FloatWord(1.2f);
}

void SLWNetGeoMethod::SetCreationDefaults() {
  // Has to come first, since it clears the flags and fields set below.
  Reset();
  fFlags = kNetGeoCreationFlags;
  fields[kNetGeoFieldCalibType] = kNetGeoDefaultCalibType;
  fields[kNetGeoFieldBlend] = 1;
}

int32_t SLWNetGeoMethod::CalibType() const {
  return (fFlags & lw::kNetCalibValueFlags[kNetGeoFieldCalibType]) != 0
             ? fields[kNetGeoFieldCalibType]
             : -1;
}

float SLWNetGeoMethod::FloatField(int index, float fallback) const {
  if (index < 0 || index >= lw::kNetCalibValueCount ||
      (fFlags & lw::kNetCalibValueFlags[index]) == 0) {
    return fallback;
  }
  float value;
  // Fits only fields stored through FloatWord; an integer field holding 1 would read as about
  // 1.4e-45.
  std::memcpy(&value, &fields[index], sizeof value);
  return value;
}

void CopyGeoMethodToNetParam(const SLWNetGeoMethod& geo, lw::SLWNetCalibBlock* block) {
  for (int i = 0; i < lw::kNetCalibValueCount; ++i) {
    if ((geo.fFlags & lw::kNetCalibValueFlags[i]) == 0) continue;
    lw::SetNetCalibValue(block, i, geo.fields[i]);
    // Flags are added, never cleared, so fields the block already marked valid stay so, and their
    // values stay unless geo selects them too.
    block->fValid |= lw::kNetCalibValueFlags[i];
  }
  // The path is the front end's to name once the result is saved as a super set.
  if (geo.SavesSuperSet()) block->fValid |= lw::kNetCalibPathFlag;
}

void CopyNetParamToGeoMethod(const lw::SLWNetCalibBlock& block, SLWNetGeoMethod* geo) {
  const uint32_t both = block.fValid & geo->fFlags;
  for (int i = 0; i < lw::kNetCalibValueCount; ++i) {
    // Fields outside the common flags keep the record's value, and geo's flags themselves do not
    // change.
    if ((both & lw::kNetCalibValueFlags[i]) != 0) geo->fields[i] = lw::NetCalibValue(block, i);
  }
}

void SetNetParamStartTime(lw::SLWNetCalibBlock* block, const lwos::SYSTEMTIME& time) {
  // Keeps the copy inside words. NetParamStartTime reads the same bytes back, so other use of them
  // would spoil the start time.
  static_assert(sizeof time <= sizeof block->words);
  std::memcpy(block->words, &time, sizeof time);
}

lwos::SYSTEMTIME NetParamStartTime(const lw::SLWNetCalibBlock& block) {
  lwos::SYSTEMTIME time;
  std::memcpy(&time, block.words, sizeof time);
  return time;
}

int MakeSuperSetName(const lwos::SYSTEMTIME* time, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  int written;
  if (time == nullptr) {
    written = std::snprintf(buffer, size, "LWSuperSet.lws");
  } else {
    // The year keeps two digits and the milliseconds are padded to three, so 7 becomes 007. A
    // valid time makes 32 characters, which needs a buffer of at least 33.
    written = std::snprintf(buffer, size, "LWSuperSet_%.2i%.2i%.2i_%.2i%.2i%.2i_%.3i.lws",
                            time->wYear % 100, time->wMonth, time->wDay, time->wHour,
                            time->wMinute, time->wSecond, time->wMilliseconds);
  }
  // snprintf returns the length it wanted to write, so a value of size or more means the name was
  // cut. The buffer is emptied so that a cut name is not used.
  if (written < 0 || static_cast<size_t>(written) >= size) {
    buffer[0] = '\0';
    return 0;
  }
  return 1;
}

int CheckSetFileName(char (&path)[kSetFileNameSize]) {
  const size_t length = strnlen(path, sizeof path);
  // A length equal to the array's size means there is no terminator, and the string functions
  // below need one.
  if (length == 0 || length == sizeof path) return 0;
  const char* name = lw::AfterLastSeparator(path);
  const size_t nameLength = length - static_cast<size_t>(name - path);
  if (nameLength == 0) return 0;
  // Searching from name on keeps a dot in a folder's name from passing for the extension.
  const char* dot = std::strrchr(name, '.');
  const bool hasExtension = dot != nullptr && strcasecmp(dot, kSetExtension) == 0;
  // Without an extension a name may have at most 255 characters: 255 + 4 + the terminator fill the
  // 260 bytes. The test comes before the move so that a refused path stays unchanged.
  if (!hasExtension && nameLength + kSetExtensionLength >= sizeof path) return 0;
  // Source and target overlap in the same array, hence memmove; the extra byte carries the
  // terminator.
  std::memmove(path, name, nameLength + 1);
  if (!hasExtension) std::memcpy(path + nameLength, kSetExtension, kSetExtensionLength + 1);
  return 1;
}

namespace {

uint64_t CreationTicks(const lw::SLWCalibData& record) {
  lwos::FILETIME time{};
  if (!lwos::SystemTimeToFileTime(&record.tmCreated, &time)) return 0;
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

constexpr uint32_t kTaskEntrySize = 360;
constexpr uint32_t kTaskEntryCoreAt = 32;
constexpr uint32_t kTaskEntryCoreSize = 72;
// The member's header: the two words of the time stamp of a stored calibration it names.
constexpr uint32_t kTaskTimeStampAt = 264;

// A name that fills its whole field fits no descriptor: cut, it would address another core.
void AddOnce(std::vector<std::string>* names, std::string name, const std::string& skip) {
  // The search is linear and compares names exactly, so names differing in case count as two
  // cores.
  if (name.empty() || name.size() >= sizeof(lw::SLWNetCalibCore::szName) || name == skip ||
      std::find(names->begin(), names->end(), name) != names->end()) {
    return;
  }
  names->push_back(std::move(name));
}

bool IsStoredSuperCompound(const lw::SLWCalibData& record) {
  return (record.MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0 &&
         record.compoundID >= 0 && lw::DisplayTableEntryCount(&record.Map3DBmp) > 0;
}

}  // namespace

namespace {

// The cores a super compound's display table names, each once and in table order.
std::vector<std::string> TableCores(const lw::SLWCalibData& record, const std::string& ownCore) {
  std::vector<std::string> cores;
  for (int32_t i = 0, n = lw::DisplayTableEntryCount(&record.Map3DBmp); i < n; ++i) {
    lw::SLWDisplayTableEntry entry;
    // An unreadable row is only passed over here, whereas FitsCores refuses the whole record for
    // one.
    if (lw::ReadDisplayTableEntry(&record.Map3DBmp, i, &entry) != 1) continue;
    AddOnce(&cores, std::string(entry.szCore, strnlen(entry.szCore, sizeof entry.szCore)),
            ownCore);
  }
  return cores;
}

}  // namespace

std::vector<std::string> NewestSuperCompoundCores(const lw::SLWCalibDataList& calibs,
                                                  const std::string& ownCore) {
  const lw::SLWCalibData* newest = nullptr;
  for (const lw::SLWCalibData* r = calibs.head; r != nullptr; r = r->next) {
    // A creation time that does not convert counts as 0 ticks, so such a record loses to any dated
    // one but is still taken when it is the only candidate.
    if (IsStoredSuperCompound(*r) && (newest == nullptr || CreationTicks(*r) > CreationTicks(*newest))) {
      newest = r;
    }
  }
  return newest != nullptr ? TableCores(*newest, ownCore) : std::vector<std::string>{};
}

lwos::FILETIME TaskMemberTimeStamp(const lw::SLWUMA_GUICtrlData& member) {
  lwos::FILETIME stamp{};
  // Both time words must lie inside the header, so it needs at least 264 + 8 = 272 bytes.
  if (member.initBuffer == nullptr || member.initSize < kTaskTimeStampAt + 8) return stamp;
  std::memcpy(&stamp.dwLowDateTime, member.initBuffer + kTaskTimeStampAt, 4);
  std::memcpy(&stamp.dwHighDateTime, member.initBuffer + kTaskTimeStampAt + 4, 4);
  return stamp;
}

std::vector<std::string> StampedSuperCompoundCores(const lw::SLWCalibDataList& calibs,
                                                   lwos::FILETIME stamp,
                                                   const std::string& ownCore) {
  lw::SLWCalibData* record = nullptr;
  if (lw::FindCalibDataByTime(&calibs, lw::kCalibKindSuperCompound, &record, stamp) != 1 ||
      record == nullptr || !IsStoredSuperCompound(*record)) {
    return {};
  }
  return TableCores(*record, ownCore);
}

std::vector<std::string> TaskMemberCores(const lw::SLWUMA_GUICtrlData& member,
                                         const std::string& ownCore) {
  std::vector<std::string> cores;
  if (member.initBuffer == nullptr || member.initSize < kTaskTimeStampAt + 8) return cores;
  int32_t stamp[2];
  std::memcpy(stamp, member.initBuffer + kTaskTimeStampAt, sizeof stamp);
  // A stamp in either word means the member names a stored calibration; TaskMemberTimeStamp and
  // StampedSuperCompoundCores serve that case.
  if (stamp[0] != 0 || stamp[1] != 0 || member.workBuffer == nullptr) return cores;
  // With a workSize of 800, entries are read at 0 and 360, and the last 80 bytes are ignored as no
  // whole entry.
  for (uint32_t at = 0; at + kTaskEntrySize <= member.workSize; at += kTaskEntrySize) {
    const char* name = reinterpret_cast<const char*>(member.workBuffer + at + kTaskEntryCoreAt);
    AddOnce(&cores, std::string(name, strnlen(name, kTaskEntryCoreSize)), ownCore);
  }
  return cores;
}

namespace {

uint64_t Ticks(const lwos::SYSTEMTIME& time) {
  lwos::FILETIME file{};
  if (!lwos::SystemTimeToFileTime(&time, &file)) return 0;
  return (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
}

}  // namespace

const lw::SLWCalibCompound* FindCorePart(const SLWPreviousCoreView& core, uint64_t created) {
  if (core.compounds == nullptr) return nullptr;
  for (const lw::SLWCalibCompound& compound : *core.compounds) {
    if ((compound.MethDesc.fExtCalib & lw::kExtCalibSuperCompound) == 0 ||
        Ticks(compound.tmCreated) != created) {
      continue;
    }
    const std::vector<int32_t> covered = CompoundDisplays(compound);
    // With no display chosen the condition holds at once, so the first super-compound entry of
    // that time is taken.
    if (std::all_of(core.selected.begin(), core.selected.end(), [&](int32_t display) {
          return std::find(covered.begin(), covered.end(), display) != covered.end();
        })) {
      // Points into the core's own compounds vector, so it is valid only while that vector is
      // unchanged.
      return &compound;
    }
  }
  return nullptr;
}

// Gives callers the same conversion FindCorePart compares with, so their ticks match its own.
uint64_t CreationTicksOf(const lwos::SYSTEMTIME& time) { return Ticks(time); }

namespace {

bool FitsCores(const lw::SLWCalibData& record, const std::vector<SLWPreviousCoreView>& cores,
               int32_t calibType) {
  // A table of 3 rows for 2 cores fails here, before any name is read.
  if (!IsStoredSuperCompound(record) ||
      lw::DisplayTableEntryCount(&record.Map3DBmp) != static_cast<int32_t>(cores.size())) {
    return false;
  }
  // A negative calibType accepts super compounds of any method.
  if (calibType >= 0 && !CompoundMatchesCalibType(calibType, record.MethDesc.tCorrGeom,
                                                  record.MethDesc.fExtCalib)) {
    return false;
  }
  for (int32_t i = 0, n = lw::DisplayTableEntryCount(&record.Map3DBmp); i < n; ++i) {
    lw::SLWDisplayTableEntry entry;
    if (lw::ReadDisplayTableEntry(&record.Map3DBmp, i, &entry) != 1) return false;
    const std::string name(entry.szCore, strnlen(entry.szCore, sizeof entry.szCore));
    if (std::none_of(cores.begin(), cores.end(),
                     [&](const SLWPreviousCoreView& core) { return core.name == name; })) {
      return false;
    }
  }
  const uint64_t created = Ticks(record.tmCreated);
  return std::all_of(cores.begin(), cores.end(), [&](const SLWPreviousCoreView& core) {
    return FindCorePart(core, created) != nullptr;
  });
}

}  // namespace

const lw::SLWCalibData* FindPreviousSuperCompoundRecord(
    const lw::SLWCalibDataList& calibs, const std::vector<SLWPreviousCoreView>& cores,
    int32_t calibType) {
  if (cores.empty()) return nullptr;
  const lw::SLWCalibData* newest = nullptr;
  for (const lw::SLWCalibData* r = calibs.head; r != nullptr; r = r->next) {
    // The fit is tested before the age, so a newer record that does not fit cannot hide an older
    // one that does.
    if (FitsCores(*r, cores, calibType) &&
        (newest == nullptr || CreationTicks(*r) > CreationTicks(*newest))) {
      newest = r;
    }
  }
  return newest;
}

std::string PoseFolderName(const std::string& dataFolder, const std::string& setFile) {
  // Without a separator find_last_of returns npos, and adding 1 wraps to 0, which keeps the whole
  // name.
  std::string stem = setFile.substr(setFile.find_last_of("/\\") + 1);
  const size_t dot = stem.find_last_of('.');
  // Only the last extension goes: "run.one.lws" becomes "run.one". A name whose only dot comes
  // first, such as ".lws", stays whole.
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  // Tested after the cut because cutting can produce such a name: "...lws" becomes "..", which
  // would lead out of the data folder.
  if (stem.empty() || stem == "." || stem == "..") return {};
  std::string folder = dataFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + stem + '/';
}

}  // namespace LWRunTimeEnvironement

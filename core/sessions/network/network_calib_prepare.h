#pragma once
// The run's parameters before any remote core calibrates: the session's geometric-correction
// method record, what of it the network-calibration parameters (channel 164) carry to the front
// end and back, and the names of the calibration sets the cores save the result under.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/calib_session_records.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

// The geometric-correction method record of a network calibration (14 words): its flag word
// says which fields are valid, the ten fields in the order of lw::kNetCalibValueFlags (the
// calibration type first; the fourth the content aspect and the fifth the factor as floats).
struct SLWNetGeoMethod {
  uint32_t fFlags = 0;
  int32_t iWord = 0;
  int32_t fields[lw::kNetCalibValueCount] = {};
  int32_t iSpare = 0;
  int32_t iLast = -1;

  // Cleared with the factors 4:3 and 1.2 and -1 at the end.
  void Reset();
  // A new session's record: every field valid and the result saved as a super set, calibration
  // type 3, blend value 1.
  void SetCreationDefaults();
  bool SavesSuperSet() const { return (fFlags & lw::kNetCalibPathFlag) != 0; }
  // The calibration type when the flags make it valid, else -1.
  int32_t CalibType() const;
  // A float field (the content aspect, the factor) when the flags select it, else fallback.
  float FloatField(int index, float fallback) const;
};
static_assert(sizeof(SLWNetGeoMethod) == 56);

inline constexpr uint32_t kNetGeoCreationFlags = 15742;
inline constexpr int32_t kNetGeoDefaultCalibType = 3;
// The field index of the calibration type and of the blend value.
inline constexpr int kNetGeoFieldCalibType = 0;
inline constexpr int kNetGeoFieldBlend = 2;
inline constexpr int kNetGeoFieldAspect = 3;
inline constexpr int kNetGeoFieldFactor = 4;
// No usable super-set name could be made.
inline constexpr int kErrNetNoSuperSetName = 77;
inline constexpr size_t kSetFileNameSize = 260;

// The fields the record's flags select, and those flags, into the parameters' block; the save
// flag with them.
void CopyGeoMethodToNetParam(const SLWNetGeoMethod& geo, lw::SLWNetCalibBlock* block);
// The fields both flag words select, from the parameters' block into the record.
void CopyNetParamToGeoMethod(const lw::SLWNetCalibBlock& block, SLWNetGeoMethod* geo);

// The run's start time as the block carries it (its first 16 bytes).
void SetNetParamStartTime(lw::SLWNetCalibBlock* block, const lwos::SYSTEMTIME& time);
lwos::SYSTEMTIME NetParamStartTime(const lw::SLWNetCalibBlock& block);

// "LWSuperSet_YYMMDD_HHMMSS_mmm.lws" for a time, "LWSuperSet.lws" without. 1; 0 with the buffer
// cleared when it does not fit.
int MakeSuperSetName(const lwos::SYSTEMTIME* time, char* buffer, size_t size);
// A calibration-set name from path (in place): the part after the last backslash, with ".lws"
// appended unless it ends so in any case. 1 usable; 0 for an empty path or name, or a name the
// extension does not fit (path unchanged then).
int CheckSetFileName(char (&path)[kSetFileNameSize]);

// The cores the newest stored super compound names in its display table, each once and in table
// order, without ownCore (this core, the master). A super compound counts with a compound id of
// 0 or more and a display table that holds its rows; the newest by creation time wins (a tie
// keeps the one found first). Empty when there is none.
std::vector<std::string> NewestSuperCompoundCores(const lw::SLWCalibDataList& calibs,
                                                  const std::string& ownCore);

// The cores a process-interface task's network-calibration member (control type 49) names in
// its display list (360-byte entries, the core name 32 bytes in), each once and in list order,
// without ownCore. Whole entries only; empty for a member that names a stored calibration by
// its time stamp (either of the header's two time words set) or holds no list. A name that fills
// its field is left out (no descriptor holds it whole); so in NewestSuperCompoundCores.
std::vector<std::string> TaskMemberCores(const lw::SLWUMA_GUICtrlData& member,
                                         const std::string& ownCore);
// The creation time of the stored calibration a task's member names (its header's two time
// words, low word first); zero when it names none or its header is too short.
lwos::FILETIME TaskMemberTimeStamp(const lw::SLWUMA_GUICtrlData& member);
// The cores of the stored super compound created at stamp, as NewestSuperCompoundCores gives
// them; empty for a zero stamp, no super compound of that time or one without table rows.
std::vector<std::string> StampedSuperCompoundCores(const lw::SLWCalibDataList& calibs,
                                                   lwos::FILETIME stamp,
                                                   const std::string& ownCore);

// A core taking part, as the search for a previous super compound sees it: its name, the
// calibration compounds it holds and the displays chosen of it.
struct SLWPreviousCoreView {
  std::string name;
  const std::vector<lw::SLWCalibCompound>* compounds = nullptr;
  std::vector<int32_t> selected;
};
// The core's part of the super compound created at created (FILETIME ticks): its
// super-compound entry of that time whose displays include every display chosen of it; null
// when it holds none.
const lw::SLWCalibCompound* FindCorePart(const SLWPreviousCoreView& core, uint64_t created);
// A creation time as FILETIME ticks; 0 when it does not convert.
uint64_t CreationTicksOf(const lwos::SYSTEMTIME& time);
// The stored super compound a run over cores may start from: one whose display table has a row
// for each core and names only them, of the calibration type's method when one is set (calibType
// >= 0), and for which every core holds its part (a super-compound entry created at the same
// time that calibrates all the displays chosen of it). The newest wins, a tie keeps the first
// found; null when none fits.
const lw::SLWCalibData* FindPreviousSuperCompoundRecord(
    const lw::SLWCalibDataList& calibs, const std::vector<SLWPreviousCoreView>& cores,
    int32_t calibType);

// The folder a display-pose run's pose files go into: the data folder and the name of the set
// (its file name without folders and extension) as one folder inside it, ending in '/'; empty
// for a set name that names no folder (empty, "." or "..").
std::string PoseFolderName(const std::string& dataFolder, const std::string& setFile);

}  // namespace LWRunTimeEnvironement

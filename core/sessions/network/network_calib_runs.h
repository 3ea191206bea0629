#pragma once
// The calibration runs on the remote cores: each core calibrates its own displays with its own
// camera through the multi-projector session of one PC (behaviour request category 2, code 6),
// which the master asks for over the network controller.
#include <cstdint>
#include <vector>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/imaging/records/calib_compound.h"
#include "core/sessions/network/network_calib_prepare.h"

namespace LWRunTimeEnvironement {

// Bits of a compound's flags that tell the geometry's form.
inline constexpr uint32_t kCalibFlagFlat = 0x4;
inline constexpr uint32_t kCalibFlagCurved = 0x8000;
// The most display indices one run's request holds (the start block's id list ends at the
// request's origin word).
inline constexpr int32_t kMaxRunDisplays = 52;

// The geometry method of a network calibration type (0..9) and the form bits of its compounds:
// 1 mapped (flags' bits 0x4 and 0x8000 set as the type wants, the others kept), 0 for an unknown
// type (nothing changed).
int MapCalibTypeToMethod(int32_t type, uint32_t* flags, int32_t* method);

// The calibration type whose compounds have that method and form bits; -1 for none.
int32_t MapMethodToCalibType(int32_t method, uint32_t flags);
// A stored calibration's method description into the run's method record: of the calibration
// type, the arrangement word, the content ratio and the factor, those the record's flags select.
// 1; 0 when the method maps to no calibration type (the type then left as it was).
int ApplyMethodToGeoMethod(const lw::SLWMethDesc& method, SLWNetGeoMethod* geo);

// Whether a compound of that method and those flags is one the calibration type would make.
bool CompoundMatchesCalibType(int32_t type, int32_t compoundMethod, uint32_t compoundFlags);

// The display indices a compound calibrates: its used projector entries, in order (the first
// unused entry ends them).
std::vector<int32_t> CompoundDisplays(const lw::SLWCalibCompound& compound);

// The core's displays still to calibrate (remote, -1 for done) after the compounds the user
// chose: a chosen compound counts only when every display it calibrates is among the core's
// displays, and then its displays are done. The number of compounds that counted.
int32_t CoverWithChosenCompounds(std::vector<int32_t>* remote,
                                 const std::vector<const lw::SLWCalibCompound*>& chosen);

// The displays of the next run from remote[from] on: the next one alone (single), or every one
// still to calibrate; each taken is marked done (-1). Empty when none is left.
std::vector<int32_t> TakeRunDisplays(std::vector<int32_t>* remote, size_t from, bool single);

// Between two runs of the same core.
inline constexpr uint32_t kPauseBetweenRunsMs = 5000;

// Whether the session waits (the options' camera-release time, ms) after a core's last run so
// that the next core's camera is free: only with a time, in a run without the user, and when
// another core follows.
bool WaitsForCameraRelease(uint32_t waitMs, int32_t runFlags, bool anotherCoreFollows);

// What one run asks of a core.
struct SLWCoreRunSpec {
  int32_t fRunFlags = 0;         // the core node's run-flag word
  int32_t displayChanged = 0;    // the state record's display-changed word
  const char* masterName = "";   // this core's name, the request's origin name
  int32_t idSession = -1;        // the session, which hears of the run's answer
  float contentAspect = 4.0f / 3.0f;
  float contentFactor = 1.2f;
};

// The behaviour request of one run on a core: category 2, code 6, origin 2 (a network peer),
// the start block with the content values and the display indices. At most kMaxRunDisplays of
// *displays are placed and taken out of it: a longer list leaves the rest for a later run.
// Returns the number placed.
int32_t BuildCoreRunRequest(const SLWCoreRunSpec& spec, std::vector<int32_t>* displays,
                            SLWUMA_BehaviourRequest* request);

}  // namespace LWRunTimeEnvironement

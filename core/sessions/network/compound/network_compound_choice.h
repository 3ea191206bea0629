#pragma once
// What a run takes from each core: of the calibration compounds a core sent, those whose
// displays are all among the displays chosen on that core, each display taken once (the chosen
// compounds go to the run's received sets); and the chosen displays themselves, which the
// correction preview shows.
#include <list>
#include <vector>

#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/display_correction.h"
#include "core/sessions/network/compound/network_compound_collect.h"
#include "core/sessions/network/network_calib_session.h"

namespace LWRunTimeEnvironement {

// For every connected core with chosen displays, in the order of its compounds: a display
// compound whose used displays are all still among the core's chosen displays (and, with a
// method that names a geometry mode, of that geometry) takes them and goes to the end of
// *receivedSets as a taking-part node of the core; the others do not. A chosen display that no
// compound took fails the run. With a calibration type (0 or more) only compounds of its kind
// are taken. Each taken node lists its compound's displays. 1 (err 0); -1 with err 5 (a display
// left), 43 (memory).
int GatherChosenCompounds(const std::vector<SLWNetCalibCoreNode>& cores,
                          const lw::SLWMethodChange* method,
                          std::list<SLWNetCompoundNode>* receivedSets, int* err,
                          int32_t calibType = -1);

// The displays the run corrects, for the correction preview: the display-correction record is
// cleared and takes one remote-core entry per connected core whose display list was answered
// and that has displays chosen, named after the core, with those displays. 1; 0 when memory
// runs out (the record then cleared).
int CollectRemoteDisplays(const std::vector<SLWNetCalibCoreNode>& cores,
                          lw::SLWDisplayCorrection* record);

}  // namespace LWRunTimeEnvironement

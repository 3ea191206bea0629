#pragma once
// The data sets of the display compounds and super compounds: each valid compound of
// "MANAGE_ABSRESOURCE" is presented as a display data set of its own ("MULTIPRJ_COMPOUND_DS_%i",
// "SUPER_COMPOUND_DS_%i"), owned by the root scheduler; CLWSA_IdleScheduler::SyncCompoundDataSets
// (display_compounds.cpp) keeps them, the compound records and the GUI service's compound
// resources in line.
#include <cstdint>
#include <string>

#include "core/agents/data_sets/custom_resource_list.h"
#include "core/imaging/records/calib_compound.h"

namespace LWRunTimeEnvironement {

// The member of a super compound (beside the records' flags of calib_records.h).
inline constexpr uint32_t kExtCalibSuperCompoundMember = 0x400;

// "MULTIPRJ_COMPOUND_DS_<n>" or "SUPER_COMPOUND_DS_<n>".
std::string CompoundDataSetName(bool superCompound, int32_t number);

// SLWCustomResourceList::AddCompound with the compound record's fields.
int AddCompoundResource(SLWCustomResourceList* list, int32_t* index,
                        const lw::SLWCalibCompound& compound);

}  // namespace LWRunTimeEnvironement

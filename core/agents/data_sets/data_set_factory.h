#pragma once
// Making a data set of a catalogued class from its type number. The classes of this folder that
// the root scheduler and the OS-information agent own are built in (the shared data sets, the
// content cache, the device lists); a class that lives in a higher folder (the abstract
// resources, the content board) is made through the constructor its folder registers at
// start-up, the way the agent factory's class table is filled.
#include <cstdint>

#include "core/agents/data_set.h"

namespace LWRunTimeEnvironement {

// Allocates and constructs a data set of one class; null when that fails.
using DataSetConstructor = CLWDataSet* (*)();

// Gives a catalogued type its constructor, in place of the built-in one or an earlier
// registration. 1; 0 for a type the catalogue does not have or a null constructor.
int RegisterDataSetConstructor(int32_t type, DataSetConstructor construct);
// Forgets the registered constructor (the built-in one, if any, applies again). 1; 0 when none
// was registered.
int UnregisterDataSetConstructor(int32_t type);
// A new, empty data set of that type: the registered constructor, else the built-in one. Null
// when the type has neither or memory is exhausted.
CLWDataSet* ConstructDataSet(int32_t type);

}  // namespace LWRunTimeEnvironement

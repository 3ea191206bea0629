#pragma once
// "INFO_OS": the OS-information agent's data set about the system itself. It is created and
// owned only; it carries no channel.
#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"

namespace LWRunTimeEnvironement {

class CLWDS_OSInfo : public CLWDataSet {
 public:
  CLWDS_OSInfo() { type = kDataSetTypeOSInfo; }
};

}  // namespace LWRunTimeEnvironement

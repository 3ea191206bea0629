#pragma once
// An agent of the benchmarks: created and started without a thread, so that a benchmark can
// lock data sets and take messages in its name.
#include "core/agents/agent.h"

namespace lwbench {

class BenchAgent : public LWRunTimeEnvironement::CLWAgent {
 public:
  int Create(LWRunTimeEnvironement::CLWParam* param) override {
    const int created = CLWAgent::Create(param);
    if (created == 1) lifeState = LWRunTimeEnvironement::kLifeCreated;
    return created;
  }
  int Start(int* error) override {
    const int started = CLWAgent::Start(error);
    if (started == 1) lifeState = LWRunTimeEnvironement::kLifeStarted;
    return started;
  }
};

}  // namespace lwbench

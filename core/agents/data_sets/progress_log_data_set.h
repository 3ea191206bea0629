#pragma once
// CLWDS_BehaviourProgressLog, registered by the network calibration scheduler under its own name
// followed by "_PROGRESSLOG": one step navigation tree. Channel 3 hands out the tree's address
// (valid while the reader keeps its hold; the reader changes it in place under an exclusive
// hold); the owner writes a whole tree in or clears it.
#include "core/agents/data_set.h"
#include "core/runtime/records/step_tree.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelProgressLog = 3;

class CLWDS_BehaviourProgressLog : public CLWDataSet {
 public:
  lw::SLWBehaviourLog log;

  CLWDS_BehaviourProgressLog();

  int OnCreate(CLWParam* param) override;
  // Release clears the tree; halt keeps it.
  int OnRelease() override;
  // Channel 3: the address of the tree (the destination is a pointer to a tree pointer).
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  // Channel 3, owner only (others 0): the source points to a tree pointer; a tree is copied in
  // (-1 when memory runs out, the tree then empty), no tree or no source clears it.
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

}  // namespace LWRunTimeEnvironement

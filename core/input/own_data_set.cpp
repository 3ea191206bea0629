/*
 * Creates an agent's data set and links it to the agent, deleting it on each failure.
 */
#include "core/input/own_data_set.h"

#include "core/agents/subscription_link.h"

namespace LWRunTimeEnvironement {

CLWInterOb* CreateOwnDataSet(CLWAgent* agent, CLWDataSet* fresh, int* error) {
  CLWDataSetCreateParam dsParam;
  if (CLWAgent::InitDataSetParam(agent->name, &dsParam, agent) != 1) {
    delete fresh;
    *error = 13;
    return nullptr;
  }
  // Tested after the parameters, so a null fresh reports 13 when those fail too.
  if (fresh == nullptr) {
    *error = 30;
    return nullptr;
  }
  if (fresh->Create(&dsParam) != 1) {
    *error = dsParam.error;
    delete fresh;
    return nullptr;
  }
  SLWNotifyParam none;
  if (agent->links.Connect(error, fresh, &none, kLinkPlain) != 1) {
    delete fresh;
    return nullptr;
  }
  // Connect has just added the new link at the tail.
  return agent->links.links.tail;
}

}  // namespace LWRunTimeEnvironement

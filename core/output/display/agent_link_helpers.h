#pragma once
// How the output side's agents make their own data sets and link the data sets of others: by
// class and name (own), by registered name or by entity id. Each gives the new link into *link
// and 1, or -1 with the error number (an own data set made here is deleted again).
#include <cstdint>
#include <cstdio>
#include <new>

#include "core/agents/agent.h"
#include "core/agents/data_set.h"
#include "core/agents/runtime_services.h"
#include "core/agents/subscription_link.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement::output_links {

inline int Fail(int* error, int number) {
  if (error != nullptr) *error = number;
  return -1;
}

// Links dataSet to agent with the change mask.
inline int Connect(CLWAgent* agent, CLWDataSet* dataSet, uint32_t mask, CLWInterOb** link,
                   int* error) {
  SLWNotifyParam notify;
  notify.fMask = mask;
  int linkError = 0;
  if (agent->links.Connect(&linkError, dataSet, &notify, kLinkPlain) != 1) {
    return Fail(error, linkError);
  }
  *link = agent->links.links.tail;
  return 1;
}

// A data set of class T named name, created for agent (failure of the allocation: allocError).
template <typename T>
int MakeOwnDataSet(CLWAgent* agent, const char* name, uint32_t mask, CLWInterOb** link, int* error,
                   int allocError) {
  CLWDataSetCreateParam dsParam;
  if (CLWAgent::InitDataSetParam(name, &dsParam, agent) != 1) {
    return Fail(error, lw::kErrBadRequest);
  }
  T* dataSet = new (std::nothrow) T();
  if (dataSet == nullptr) return Fail(error, allocError);
  if (dataSet->Create(&dsParam) != 1) {
    const int number = dsParam.error;
    delete dataSet;
    return Fail(error, number);
  }
  if (Connect(agent, dataSet, mask, link, error) != 1) {
    delete dataSet;
    return -1;
  }
  return 1;
}

// The registered data set of that name (into *found when given).
inline int LinkNamed(CLWAgent* agent, const char* name, uint32_t mask, CLWDataSet** found,
                     CLWInterOb** link, int* error) {
  CLWDataSet* dataSet = nullptr;
  int lookupError = 0;
  if (DataSetRegistryOf(agent->core).FindByName(name, &dataSet, agent->timeout, &lookupError) !=
          1 ||
      dataSet == nullptr) {
    return Fail(error, lookupError != 0 ? lookupError : lw::kErrDataSetNotFound);
  }
  if (Connect(agent, dataSet, mask, link, error) != 1) return -1;
  if (found != nullptr) *found = dataSet;
  return 1;
}

// The registered data set of that entity id (null when absent).
inline CLWDataSet* FindById(CLWAgent* agent, int32_t id, int* error) {
  if (id < 0 || agent->core == nullptr) return nullptr;
  CLWDataSet* dataSet = nullptr;
  int lookupError = 0;
  if (DataSetRegistryOf(agent->core).FindById(id, &dataSet, agent->timeout, &lookupError) != 1) {
    dataSet = nullptr;
  }
  if (dataSet == nullptr && error != nullptr) {
    *error = lookupError != 0 ? lookupError : lw::kErrDataSetNotFound;
  }
  return dataSet;
}

inline int LinkById(CLWAgent* agent, int32_t id, uint32_t mask, CLWInterOb** link, int* error) {
  CLWDataSet* dataSet = FindById(agent, id, error);
  if (dataSet == nullptr) return -1;
  return Connect(agent, dataSet, mask, link, error);
}

}  // namespace LWRunTimeEnvironement::output_links

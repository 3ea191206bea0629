/*
 * Turns a type number into a new data set by consulting a process-wide table of registered
 * constructors first and a fixed switch second. Registration, removal and lookup share one mutex,
 * but the constructor itself runs after that mutex is released. Running out of memory comes back
 * to the caller as null on both routes.
 */
#include "core/agents/data_sets/data_set_factory.h"

#include <map>
#include <mutex>
#include <new>

#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/device_list_data_sets.h"
#include "core/agents/data_sets/frontend_data_sets.h"
#include "core/agents/data_sets/idle_mailbox.h"
#include "core/agents/data_sets/intern_proc_desc.h"
#include "core/agents/data_sets/resource_data_sets.h"

namespace LWRunTimeEnvironement {

namespace {

template <typename T>
CLWDataSet* Make() {
  // The nothrow form covers only the allocation of the object; a std::bad_alloc from the
  // constructor of T or its members still escapes and is caught in ConstructDataSet.
  return new (std::nothrow) T();
}

DataSetConstructor BuiltIn(int32_t type) {
  switch (type) {
    case kDataSetTypeAppFrontend:
      return &Make<CLWDS_AppFrontend>;
    case kDataSetTypeInternManage:
      return &Make<CLWDS_InternManage>;
    case kDataSetTypeInterfaceStorage:
      return &Make<CLWDS_InterfaceStorage>;
    case kDataSetTypeManageIdleSubs:
      return &Make<CLWDS_ManageIdleSubs>;
    case kDataSetTypeInternProcDesc:
      return &Make<CLWDS_InternProcDesc>;
    case kDataSetTypeLimitedResources:
      return &Make<CLWDS_LimitedResources>;
    case kDataSetTypeContentCache:
      return &Make<CLWDS_ContentCache>;
    case kDataSetTypeOSInfo:
      return &Make<CLWDS_OSInfo>;
    case kDataSetTypeOutDevices:
      return &Make<CLWDS_OutDevices>;
    case kDataSetTypeInDevices:
      return &Make<CLWDS_InDevices>;
    default:
      return nullptr;
  }
}

struct ConstructorTable {
  std::mutex mutex;
  std::map<int32_t, DataSetConstructor> registered;
};

ConstructorTable& Table() {
  // Built on the first call, so a registration made during static initialisation elsewhere finds
  // the table ready.
  static ConstructorTable table;
  return table;
}

}  // namespace

int RegisterDataSetConstructor(int32_t type, DataSetConstructor construct) {
  // Checked before the table is touched, so a null result of the later lookup can only mean that
  // nothing is registered.
  if (construct == nullptr || FindDataSetClass(type) == nullptr) return 0;
  ConstructorTable& table = Table();
  std::lock_guard<std::mutex> hold(table.mutex);
  table.registered[type] = construct;
  return 1;
}

int UnregisterDataSetConstructor(int32_t type) {
  ConstructorTable& table = Table();
  std::lock_guard<std::mutex> hold(table.mutex);
  return table.registered.erase(type) == 1 ? 1 : 0;
}

CLWDataSet* ConstructDataSet(int32_t type) {
  DataSetConstructor construct = nullptr;
  {
    ConstructorTable& table = Table();
    std::lock_guard<std::mutex> hold(table.mutex);
    auto found = table.registered.find(type);
    if (found != table.registered.end()) construct = found->second;
  }
  // The lock is gone here, so a constructor may call back into this factory without deadlocking on
  // the non-recursive mutex.
  if (construct == nullptr) construct = BuiltIn(type);
  if (construct == nullptr) return nullptr;
  try {
    return construct();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace LWRunTimeEnvironement

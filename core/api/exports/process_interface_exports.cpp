/*
 * Passes each exported call on to the process interface of the global core runtime and hands back
 * its result and error unchanged. Until that runtime object exists, the calls return -2 with error
 * 12. Any waiting happens inside the interface, within the caller's timeout.
 */
#include "core/api/exports/process_interface_exports.h"

#include <string>

#include "core/api/core_runtime.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/utf_text.h"

namespace {

int32_t NotInitialised(int* err) {
  if (err != nullptr) *err = lw::kErrNotInitialised;
  return lw::kStatusFailed;
}

}  // namespace

LW_API int32_t LWCreateProcessInterface(const char16_t* mappingName, lwos::HWND frontendWindow,
                                        int* err, uint32_t timeout) {
  lw::SLWCoreRuntime* core = lw::GlobalCoreRuntime;
  if (core == nullptr) return NotInitialised(err);
  std::string name;
  // Text that is not valid UTF-16 is refused here. A null name skips the conversion and goes to
  // Connect as null, which refuses it itself.
  if (mappingName != nullptr && !lwos::Utf16ToUtf8Strict(std::u16string_view(mappingName), &name)) {
    if (err != nullptr) *err = lw::kErrBadArgument;
    return lw::kStatusFailed;
  }
  return core->processInterface.Connect(mappingName != nullptr ? name.c_str() : nullptr,
                                        frontendWindow, err, timeout);
}

LW_API int32_t LWGetIPCCurrentTaskTyp(lw::ELWIPC_TaskTyp& task, int* err, uint32_t timeout) {
  lw::SLWCoreRuntime* core = lw::GlobalCoreRuntime;
  if (core == nullptr) return NotInitialised(err);
  int32_t value = 0;
  const int result = core->processInterface.GetCurrentTask(&value, err, timeout);
  // The caller's variable is written only on success; after a failure it keeps its old value.
  if (result == lw::kStatusDone) task = static_cast<lw::ELWIPC_TaskTyp>(value);
  return result;
}

LW_API int32_t LWGetIPCUsingTyp(lw::ELWIPC_UsingTyp& type, int* err, uint32_t timeout) {
  lw::SLWCoreRuntime* core = lw::GlobalCoreRuntime;
  if (core == nullptr) return NotInitialised(err);
  int32_t value = 0;
  const int result = core->processInterface.GetUsingType(&value, err, timeout);
  if (result == lw::kStatusDone) type = static_cast<lw::ELWIPC_UsingTyp>(value);
  return result;
}

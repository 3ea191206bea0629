// The front-end object's device parameter operations: look-ups and stores per resolution in the
// camera and display lists, and whole-list copies, under the front-end lock.
#include <exception>

#include "core/api/startup/frontend_hold.h"
#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {
namespace {

constexpr int32_t kDeviceDisplay = 0;
constexpr int32_t kDeviceCamera = 2;

// Kinds other than 0 and 2, 1 included, are refused here before the lock is taken. The operations
// below can therefore treat everything that is not a camera as a display.
bool KnownKind(int32_t kind) {
  return kind == kDeviceDisplay || kind == kDeviceCamera;
}

bool Named(const char* name) {
  return name != nullptr && name[0] != '\0';
}

// Turns a list's result into the API's pair of status and error number. Exactly 1 counts as
// success; any other value gives kStatusFailed with the failure number chosen by the caller, which
// is ignored on success.
int Answer(int listResult, int* err, int failure) {
  if (listResult == 1) {
    SetError(err, kErrNone);
    return kStatusDone;
  }
  SetError(err, failure);
  return kStatusFailed;
}

}  // namespace

namespace {

// A camera's or a display's entry of width x height into target (zeroed first).
template <typename T>
int LookUpPerResolution(SLWFrontendObject* f, T* target, int32_t kind, const char* name,
                        int32_t width, int32_t height, const char* coreName, int* err,
                        uint32_t timeout,
                        int (SLWInputDeviceParamList::*camera)(const char*, int32_t, int32_t, T*,
                                                               int*) const,
                        int (SLWOutputDeviceParamList::*display)(const char*, const char*, int32_t,
                                                                 int32_t, T*, int*) const) {
  *target = T{};
  // Arguments are checked before the hold, so a bad request is answered without waiting for the
  // lock. The target has been zeroed by then, and a caller that ignores the status reads zeros
  // instead of stale values.
  if (!Named(name) || width < 1 || height < 1 || !KnownKind(kind)) {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  // The look-ups and copies out pass false here, while operations that change a list pass true.
  // The hold is a local object and lives until the return, so it spans the whole list access.
  FrontendHold hold(f, false, timeout, err);
  if (!hold.Held()) return hold.Result();
  // The list call needs somewhere to put its own error number, but that number is not passed on:
  // whatever the reason, a failed look-up is reported as kErrNotFound.
  int error = kErrNotFound;
  // Cameras are found by name and size alone, so coreName has no effect for them. For displays it
  // is the second key, which tells apart displays of the same name on different cores.
  const int found =
      kind == kDeviceCamera
          ? (f->inputDevices.*camera)(name, width, height, target, &error)
          : (f->outputDevices.*display)(name, coreName, width, height, target, &error);
  return Answer(found, err, kErrNotFound);
}

}  // namespace

// The target's type fixes T, and with it which member functions of the two lists fit. Both lists
// must offer a getter with the same argument order for a record type to be served this way.
int SLWFrontendObject::GetDisplayIntrinsics(SLWIntrinsicParameter* target, int32_t kind,
                                            const char* name, int32_t width, int32_t height,
                                            const char* coreName, int* err, uint32_t timeout) {
  return LookUpPerResolution(this, target, kind, name, width, height, coreName, err, timeout,
                             &SLWInputDeviceParamList::GetIntrinsics,
                             &SLWOutputDeviceParamList::GetIntrinsics);
}

// Width and height come before the names in this signature, unlike in GetDisplayIntrinsics; the
// call below puts them into the shared order.
int SLWFrontendObject::GetDevicePose(SLWPoseRecord* target, int32_t kind, int32_t width,
                                     int32_t height, const char* name, const char* coreName,
                                     int* err, uint32_t timeout) {
  return LookUpPerResolution(this, target, kind, name, width, height, coreName, err, timeout,
                             &SLWInputDeviceParamList::GetPoseRecord,
                             &SLWOutputDeviceParamList::GetPoseRecord);
}

// There is no error output here, so the status is all a caller learns. The entry carries its own
// width and height, which must be at least 1 because the look-ups refuse smaller sizes.
int SLWFrontendObject::SetDeviceIntrinsics(const SLWIntrinsicParameter& entry, const char* name,
                                           int32_t kind, const char* coreName, uint32_t timeout) {
  if (entry.width < 1 || entry.height < 1 || !Named(name) || !KnownKind(kind)) {
    return kStatusFailed;
  }
  FrontendHold hold(this, true, timeout, nullptr);
  if (!hold.Held()) return hold.Result();
  const int stored = kind == kDeviceCamera ? inputDevices.StoreIntrinsics(name, entry)
                                           : outputDevices.StoreIntrinsics(name, coreName, entry);
  return stored == 1 ? kStatusDone : kStatusFailed;
}

// The pose has to pass SLWPoseRecord::IsValid before the lock is taken, so a refused pose leaves
// both lists untouched.
int SLWFrontendObject::SetDevicePose(const SLWPoseRecord& pose, int32_t kind, const char* name,
                                     const char* coreName, int* err, uint32_t timeout) {
  if (!Named(name) || !KnownKind(kind) || SLWPoseRecord::IsValid(&pose) != 1) {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  FrontendHold hold(this, true, timeout, err);
  if (!hold.Held()) return hold.Result();
  int error = kErrArrayGrowFailed;
  const int stored = kind == kDeviceCamera
                         ? inputDevices.StorePoseRecord(name, pose, &error)
                         : outputDevices.StorePoseRecord(name, coreName, pose, &error);
  // The list's own error number is preferred. Should a store fail and still leave kErrNone, the
  // grow error takes its place, so that a failure is never reported together with "no error".
  return Answer(stored, err, error != kErrNone ? error : kErrArrayGrowFailed);
}

// Works on the camera list alone, hence no kind and no core name. As in SetDeviceIntrinsics, the
// reason for a failure is not reported.
int SLWFrontendObject::SetCameraSpaceConvert(const SLWCameraSpaceConvertParam& entry,
                                             const char* cameraName, uint32_t timeout) {
  if (!Named(cameraName)) return kStatusFailed;
  FrontendHold hold(this, true, timeout, nullptr);
  if (!hold.Held()) return hold.Result();
  return inputDevices.StoreConvertParam(cameraName, entry) == 1 ? kStatusDone : kStatusFailed;
}

namespace {

// Shared by the copies out of and into the front end. A false result of Assign and a
// std::exception thrown by it both become 0, so running out of memory reaches the caller as a
// status and not as an exception crossing the API.
template <typename List>
int CopyList(List* target, const List& source) {
  try {
    return target->list.Assign(source.list) ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

int SLWFrontendObject::CopyInputDeviceList(SLWInputDeviceParamList* target, int* err,
                                           uint32_t timeout) {
  // The target is emptied before the lock is tried. If the hold fails, the caller has an empty
  // list and not the entries of an earlier copy.
  target->Clear();
  FrontendHold hold(this, false, timeout, err);
  if (!hold.Held()) return hold.Result();
  return Answer(CopyList(target, inputDevices), err, kErrArrayGrowFailed);
}

int SLWFrontendObject::CopyOutputDeviceList(SLWOutputDeviceParamList* target, int* err,
                                            uint32_t timeout) {
  target->Clear();
  FrontendHold hold(this, false, timeout, err);
  if (!hold.Held()) return hold.Result();
  return Answer(CopyList(target, outputDevices), err, kErrArrayGrowFailed);
}

// Here the front end's own list is the target, so it is not cleared up front: when the hold fails,
// the stored cameras stay as they were.
int SLWFrontendObject::ReplaceInputDeviceList(const SLWInputDeviceParamList& source, int* err,
                                              uint32_t timeout) {
  FrontendHold hold(this, true, timeout, err);
  if (!hold.Held()) return hold.Result();
  return Answer(CopyList(&inputDevices, source), err, kErrArrayGrowFailed);
}

// Takes the source by const reference and copies it, so the caller keeps its list, unlike with
// MergeDeviceList, which moves nodes over.
int SLWFrontendObject::ReplaceOutputDeviceList(const SLWOutputDeviceParamList& source, int* err,
                                               uint32_t timeout) {
  FrontendHold hold(this, true, timeout, err);
  if (!hold.Held()) return hold.Result();
  return Answer(CopyList(&outputDevices, source), err, kErrArrayGrowFailed);
}

}  // namespace lw

namespace lw {
namespace {

// A display's record of the devices file (coreName optional) into target, zeroed first.
template <typename T>
int LookUpDisplayRecord(SLWFrontendObject* f, const char* name, const char* coreName, T* target,
                        int* err, uint32_t timeout,
                        int (SLWOutputDeviceParamList::*get)(const char*, const char*, T*, int*)
                            const) {
  *target = T{};
  if (!Named(name)) {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  FrontendHold hold(f, false, timeout, err);
  // A failed hold is answered with plain kStatusFailed, not with the hold's own result as in
  // LookUpPerResolution. Callers that need the reason have to look at err.
  if (!hold.Held()) return kStatusFailed;
  int error = kErrNotFound;
  return Answer((f->outputDevices.*get)(name, coreName, target, &error), err, kErrNotFound);
}

}  // namespace

// These records belong to a display as a whole and not to one resolution, so neither a size nor a
// device kind is asked for.
int SLWFrontendObject::GetDeviceInfo(const char* name, const char* coreName,
                                     SLWExternParameter* record, int* err, uint32_t timeout) {
  return LookUpDisplayRecord(this, name, coreName, record, err, timeout,
                             &SLWOutputDeviceParamList::GetExternParameter);
}

int SLWFrontendObject::GetOutputDeviceParam(const char* name, const char* coreName,
                                            SLWExtendedParameter* block, int* err,
                                            uint32_t timeout) {
  return LookUpDisplayRecord(this, name, coreName, block, err, timeout,
                             &SLWOutputDeviceParamList::GetExtendedParameter);
}

// A camera's conversion entry is kept per resolution, so name, width and height together form the
// key. The entry is zeroed before the checks and stays so when they refuse the call.
int SLWFrontendObject::GetInputDeviceMode(const char* name, int32_t width, int32_t height,
                                          SLWCameraSpaceConvertParam* entry, uint32_t timeout) {
  *entry = SLWCameraSpaceConvertParam{};
  if (!Named(name) || width < 1 || height < 1) return kStatusFailed;
  FrontendHold hold(this, false, timeout, nullptr);
  if (!hold.Held()) return kStatusFailed;
  return inputDevices.GetConvertParam(name, width, height, entry) == 1 ? kStatusDone
                                                                       : kStatusFailed;
}

int SLWFrontendObject::GetCameraImagePerSampleQ(int32_t* count, uint32_t timeout) {
  *count = 3;
  // Takes the lock directly and not through FrontendHold, so this method has to test initialised
  // itself and must unlock before it returns. On each failing path count keeps the preset 3.
  if (initialised != 1) return kStatusFailed;
  // A lock that is not obtained hands its own status to the caller, and nothing may be unlocked in
  // that case.
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return locked;
  *count = geometricCorrectionParam.CameraImagePerSampleQ;
  lock.Unlock();
  return kStatusDone;
}

}  // namespace lw

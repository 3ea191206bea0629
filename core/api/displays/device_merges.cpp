// The device records and intrinsic calibrations that a remote core sends, merged into the
// front-end object's lists under its exclusive lock.
#include <cstring>
#include <new>

#include "core/api/startup/frontend_hold.h"
#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {
namespace {

// The whole field is zeroed first and at most its size less one is copied, so the result is
// zero-terminated, with no old bytes behind the name. A longer name is cut, and a null source
// gives an empty one.
void CopyName(char (&target)[kDeviceNameBytes], const char* source) {
  std::memset(target, 0, sizeof target);
  if (source != nullptr) std::memcpy(target, source, strnlen(source, sizeof target - 1));
}

// Turns the outcome of a list merge into a status and error number. A failed array growth is
// passed on as kErrWindowOrThreadCreateFailed, the number SetDeviceRecord also uses when it cannot
// allocate an entry; other errors go through unchanged.
int Merged(int result, int error, int* err) {
  // A merge that had nothing to move is done too.
  if (result == 1 || error == 1) {
    SetError(err, kErrNone);
    return kStatusDone;
  }
  SetError(err, error == kErrArrayGrowFailed ? kErrWindowOrThreadCreateFailed : error);
  return kStatusFailed;
}

}  // namespace

// Finds the display by name and core, or adds it, then overwrites only its extern parameters;
// anything else an existing entry holds is kept. A null secondKey gives a new entry an empty core
// name.
int SLWFrontendObject::SetDeviceRecord(const char* name, const char* secondKey,
                                       const SLWExternParameter& record, int* err,
                                       uint32_t timeout) {
  if (initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  if (name == nullptr || name[0] == '\0') {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  FrontendHold hold(this, true, timeout, err);
  if (!hold.Held()) return hold.Result();
  SLWOutputDeviceParam* node = outputDevices.FindDisplay(name, secondKey);
  if (node == nullptr) {
    // The non-throwing form lets a lack of memory come back as an error number like the other
    // failures.
    node = new (std::nothrow) SLWOutputDeviceParam();
    if (node == nullptr) {
      SetError(err, kErrWindowOrThreadCreateFailed);
      return kStatusFailed;
    }
    CopyName(node->name, name);
    CopyName(node->coreName, secondKey);
    // From here the list holds the node, so nothing in this method deletes it.
    outputDevices.list.PushBack(node);
  }
  node->externParam = record;
  SetError(err, kErrNone);
  return kStatusDone;
}

// The caller's list is merged straight into the object's own, so the exclusive hold has to last
// until Merge has returned.
int SLWFrontendObject::MergeDeviceList(SLWOutputDeviceParamList* list, int* err, uint32_t timeout) {
  FrontendHold hold(this, true, timeout, err);
  if (!hold.Held()) return hold.Result();
  int error = kErrNone;
  return Merged(SLWOutputDeviceParamList::Merge(list, &outputDevices, &error), error, err);
}

// Drops the entries of one core and then takes over the given ones, under a single hold, so no
// other user of the lock sees the list in between. An empty core name is refused because it would
// match entries stored without a core and remove those.
int SLWFrontendObject::ReplaceCoreDeviceList(SLWOutputDeviceParamList* list, const char* coreName,
                                             int* err, uint32_t timeout) {
  if (coreName == nullptr || coreName[0] == '\0') {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  FrontendHold hold(this, true, timeout, err);
  if (!hold.Held()) return hold.Result();
  for (SLWOutputDeviceParam* node = outputDevices.list.head; node != nullptr;) {
    // The successor is read before the removal, since the node's link cannot be relied on
    // afterwards.
    SLWOutputDeviceParam* next = node->next;
    if (std::strncmp(node->coreName, coreName, kDeviceNameBytes) == 0) {
      outputDevices.list.Remove(node);
    }
    node = next;
  }
  // Nodes are moved, not copied: each is unlinked from the source before it joins the other list,
  // as it has only one set of links. The caller's list ends up empty.
  while (SLWOutputDeviceParam* node = list->list.head) {
    list->list.Unlink(node);
    outputDevices.list.PushBack(node);
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

int SLWFrontendObject::MergeIntrinsicList(SLWInputDeviceParamList* list, int* err,
                                          uint32_t timeout) {
  FrontendHold hold(this, true, timeout, err);
  if (!hold.Held()) return hold.Result();
  int error = kErrNone;
  return Merged(SLWInputDeviceParamList::Merge(list, &inputDevices, &error), error, err);
}

}  // namespace lw

namespace lw {

// Appends the cameras (kind 2) or the displays (kind 0) to block and keeps the bytes already in
// it.
int SLWFrontendObject::SerializeDeviceList(int32_t kind, SLWArray<uint8_t>* block, int* err,
                                           uint32_t timeout) {
  if (initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  if ((kind != 0 && kind != 2) || block == nullptr || block->count < 0) {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  FrontendHold hold(this, false, timeout, err);
  if (!hold.Held()) return hold.Result();
  // The size is taken under the same hold as the writing below, so the list cannot change between
  // measuring and filling.
  const uint64_t size =
      kind == 2 ? inputDevices.GetSerializedSize() : outputDevices.GetSerializedSize(0);
  const int32_t start = block->count;
  // The total must fit a signed 32-bit count: with 100 bytes present, at most 2147483547 more are
  // accepted. Subtracting avoids a sum that could wrap, and the test must come before the cast to
  // int32_t.
  if (size > uint64_t{INT32_MAX} - static_cast<uint64_t>(start) ||
      block->Extend(static_cast<int32_t>(size)) != 1) {
    SetError(err, kErrArrayGrowFailed);
    return kStatusFailed;
  }
  // Taken only after Extend, because growing the array may move its data.
  uint8_t* cursor = block->data + start;
  const uint8_t* end = cursor + size;
  const int written = kind == 2 ? inputDevices.Serialize(&cursor, end)
                                : outputDevices.Serialize(&cursor, end, 0);
  // The writer must end exactly at the measured size; stopping short would leave bytes in the
  // block that it never wrote.
  if (written != 1 || cursor != end) {
    // Nothing half appended.
    block->count = start;
    SetError(err, kErrArrayGrowFailed);
    return kStatusFailed;
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

}  // namespace lw

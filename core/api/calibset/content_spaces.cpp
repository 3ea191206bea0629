// The custom content spaces of the front-end object: add, replace, list and delete, the model
// file use of control type 57 and the model pose.
#include "core/api/calibset/content_spaces.h"

#include <cstring>

#include "core/api/core_runtime.h"
#include "core/api/startup/export_guard.h"
#include "core/api/startup/frontend_object.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/model3d/content_space_queries.h"
#include "core/imaging/model3d/model3d_ctrl_data.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {
namespace {

// Stores the reason and returns the failure status together, so that a check can leave its method
// in one statement. It does not touch the lock: use it before Enter has succeeded or after the
// lock was given back.
int Failed(int* err, int number) {
  SetError(err, number);
  return kStatusFailed;
}

// The common entry: initialised (12) and the lock taken (17, the lock's result).
int Enter(SLWFrontendObject* object, bool exclusive, uint32_t timeout, int* err) {
  if (object->initialised != 1) return Failed(err, kErrNotInitialised);
  // The caller owns the lock only when Enter returns kStatusDone. With another result nothing is
  // held, so the caller returns that value as it is and must not unlock.
  const int locked = object->lock.Lock(exclusive, timeout);
  if (locked != kStatusDone) {
    SetError(err, kErrLockTimeout);
    return locked;
  }
  return kStatusDone;
}

// The successful end of a method that still holds the lock from Enter. Calling it after an unlock
// would release the lock twice.
int Done(SLWFrontendObject* object, int* err) {
  object->lock.Unlock();
  SetError(err, kErrNone);
  return kStatusDone;
}

// The failing counterpart of Done: it gives the lock back before it reports. Between a successful
// Enter and the return, an error path has to go through here or unlock by itself, otherwise the
// lock stays taken.
int Leave(SLWFrontendObject* object, int* err, int number) {
  object->lock.Unlock();
  return Failed(err, number);
}

}  // namespace

// The new space is built completely in a local object before the lock is taken. A refused record
// therefore leaves the list as it was, and the exclusive lock covers just the insertion.
int SLWFrontendObject::SetCustomContentSpace(const SLWUMA_CustomContentSpaceCont& record, int* err,
                                             uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  // The exported record is the summary entry's layout.
  SLWContentSpaceInfo entry;
  // The byte copy relies on both structs having one layout of 368 bytes, which the static_asserts
  // of the header check. A field changed in one struct has to be changed in the other too.
  std::memcpy(static_cast<void*>(&entry), &record, sizeof entry);
  SLWContentSpace space;
  // This is where unusable records end, for example one whose name or model file is not UTF-8;
  // they give kErrBadRequest.
  if (space.SetFromEntry(entry) != 1) return Failed(err, kErrBadRequest);
  // A pose space gets a default pose at once, sized from the record: 640 by 480 gives a view size
  // of 1 by 0.75. It can thus be read and saved before a front end has set a pose of its own.
  if (record.kind == kContentSpacePose) {
    SLWPoseRecord pose;
    if (SLWPoseRecord::InitDefault(&pose, record.width, record.height) != 1) {
      return Failed(err, kErrWindowOrThreadCreateFailed);
    }
    // A readable pose is saved as decimal text; with 0 the file would hold bit patterns.
    pose.bReadable = 1;
    if (space.poses.PushBack(pose) != 1) return Failed(err, kErrWindowOrThreadCreateFailed);
  } else {
    // The real model file is set with the model file use afterwards.
    std::memset(space.model.name, 0, sizeof space.model.name);
    // One blank instead of an empty name: GetCustomCntSpace3DModelFileUseParam takes an empty name
    // for "no model" and answers kErrNotFound. The file name that came with the record is not kept
    // for this kind.
    space.model.name[0] = ' ';
  }
  // Whatever rectangle the record carries, the space starts with 2000 by 2000 units centred on the
  // origin, with top above bottom (1000 against -1000).
  space.header.defaultModelLeft = -1000.0f;
  space.header.defaultModelTop = 1000.0f;
  space.header.defaultModelRight = 1000.0f;
  space.header.defaultModelBottom = -1000.0f;
  const int entered = Enter(this, true, timeout, err);
  if (entered != kStatusDone) return entered;
  if (contentSpaces.AddOrReplace(space) != 1) return Leave(this, err, kErrDataSetWriteFailed);
  return Done(this, err);
}

// Stores a space that is already complete, with its model and poses, where SetCustomContentSpace
// builds one from a summary record. There is no error number here, so the status is all the caller
// learns.
int SLWFrontendObject::SetContentSpace(const SLWContentSpace& source, uint32_t timeout) {
  if (initialised != 1) return kStatusFailed;
  // The name must have its zero inside the field. This test stands first, so that code which reads
  // the name as a string afterwards cannot run past the end of the array.
  if (std::memchr(source.header.name, 0, sizeof source.header.name) == nullptr ||
      IsValidContentSpace(&source) == 0) {
    return kStatusFailed;
  }
  const int entered = Enter(this, true, timeout, nullptr);
  if (entered != kStatusDone) return entered;
  // The result is kept in a variable so that one unlock serves both outcomes.
  const bool stored = contentSpaces.AddOrReplace(source) == 1;
  lock.Unlock();
  return stored ? kStatusDone : kStatusFailed;
}

// Search and removal happen under one exclusive lock, so the node that was found cannot disappear
// or change in between.
int SLWFrontendObject::DeleteCustomContentSpace(const char* name, int* err, uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (name == nullptr) return Failed(err, kErrBadRequest);
  const int entered = Enter(this, true, timeout, err);
  if (entered != kStatusDone) return entered;
  SLWContentSpaceNode* node = contentSpaces.FindByName(name);
  // Remove is reached only with a node, because the null test ends the condition first. An unknown
  // name and a failed removal both give kErrNotFound.
  if (node == nullptr || !contentSpaces.Remove(node)) return Leave(this, err, kErrNotFound);
  return Done(this, err);
}

// Copies the entries into the caller's array under a shared lock, so other readers are not held
// up. The error number is left to ContentSpacesToEntries, on success as well.
int SLWFrontendObject::ListTextureContentSpaces(SLWArray<SLWContentSpaceInfo>* records, int* err,
                                                uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (records == nullptr) return Failed(err, kErrBadRequest);
  const int entered = Enter(this, false, timeout, err);
  if (entered != kStatusDone) return entered;
  const int listed = ContentSpacesToEntries(&contentSpaces, records, err);
  lock.Unlock();
  if (listed != 1) {
    // Only a negative result resets the array; with another failure the caller's array is left as
    // the listing call left it.
    if (listed < 0) records->Reserve(0, false);
    return kStatusFailed;
  }
  return kStatusDone;
}

int SLWFrontendObject::GetCustomCntSpaceListInfo(SLWUMA_GUICtrlData* block, int* err,
                                                 uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (block == nullptr) return Failed(err, kErrBadRequest);
  // The block is emptied before the list is read, so that buffers from an earlier call are not
  // lost and a failure further down does not hand back old data.
  FreeGUICtrlData(block);
  SLWArray<SLWContentSpaceInfo> records;
  const int entered = Enter(this, false, timeout, err);
  if (entered != kStatusDone) return entered;
  // The entries go into a local array first. The lock can then be dropped before the block's
  // buffers are allocated and filled.
  const int listed = AllContentSpacesToEntries(&contentSpaces, &records, err);
  lock.Unlock();
  if (listed != 1) return kStatusFailed;
  const int32_t count = records.count;
  // The init buffer carries the number of spaces and the work buffer the entries themselves. Three
  // spaces give a 4-byte count and 3 * 368 = 1104 bytes of entries. If the second buffer fails,
  // the first is freed with it, so a caller never sees a count without its entries.
  if (CreateGUICtrlInitBuffer(block, kCtrlContentSpaceList, &count, sizeof count) != 1 ||
      CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(count) * sizeof(SLWContentSpaceInfo),
                              records.data) != 1) {
    FreeGUICtrlData(block);
    return Failed(err, kErrArrayGrowFailed);
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

int SLWFrontendObject::SetCustomCntSpace3DModelFileUseParam(const SLWUMA_GUICtrlData* block,
                                                            const char* name, int* err,
                                                            uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  // Type, size and buffer are all checked before the block is read as a model file use, since the
  // block comes from the front end and may hold another control's data.
  if (block == nullptr || name == nullptr || block->type != kCtrlModelFileUse ||
      block->initSize != kModelFileUseBlockSize || block->initBuffer == nullptr) {
    return Failed(err, kErrBadRequest);
  }
  const int entered = Enter(this, true, timeout, err);
  if (entered != kStatusDone) return entered;
  SLWContentSpaceNode* node = contentSpaces.FindByName(name);
  if (node == nullptr) return Leave(this, err, kErrNotFound);
  // This writes into the space in the list, hence the exclusive lock. A block with a model file
  // name that is not UTF-8 is refused and leaves the stored model unchanged.
  if (CtrlDataToModel3D(block, &node->space.model) != 1) return Leave(this, err, kErrBadRequest);
  return Done(this, err);
}

int SLWFrontendObject::GetCustomCntSpace3DModelFileUseParam(SLWUMA_GUICtrlData* block,
                                                            const char* name, int* err,
                                                            uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (block == nullptr || name == nullptr) return Failed(err, kErrBadRequest);
  // A block of another type or size is emptied completely; one that already has the right form
  // loses just its work buffer. Callers can therefore pass the same block again and again.
  if (block->type != kCtrlModelFileUse || block->initSize != kModelFileUseBlockSize ||
      block->initBuffer == nullptr) {
    FreeGUICtrlData(block);
  }
  DestroyGUICtrlWorkBuffer(block);
  // The init buffer is created before the lock is taken and without contents; the stored model
  // fills it below. From here on a failing path has to free the block.
  if (CreateGUICtrlInitBuffer(block, kCtrlModelFileUse, nullptr, 0) != 1) {
    FreeGUICtrlData(block);
    return Failed(err, kErrArrayGrowFailed);
  }
  const int entered = Enter(this, false, timeout, err);
  if (entered != kStatusDone) {
    FreeGUICtrlData(block);
    return entered;
  }
  const SLWContentSpaceNode* node = contentSpaces.FindByName(name);
  // The failure is noted and handled after the unlock, so the lock is released in one place and
  // the block is freed without holding it.
  int failure = kErrNone;
  // An empty name means that the space has no model file. A new texture space passes this test
  // because of its one-blank name, while a pose space without a model ends in kErrNotFound.
  if (node == nullptr || node->space.model.name[0] == 0) {
    failure = kErrNotFound;
  } else {
    if (Model3DToCtrlData(block, &node->space.model) != 1) failure = kErrArrayGrowFailed;
  }
  lock.Unlock();
  if (failure != kErrNone) {
    FreeGUICtrlData(block);
    return Failed(err, failure);
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

// Import, check and conversion run on a local pose before the lock, so a bad pose never reaches
// the list and never holds up other callers.
int SLWFrontendObject::SetCustomCntSpacePerspViewPoseParam(
    const SLWUMA_PerspViewProjectPoseParam& exported, const char* name, int* err,
    uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (name == nullptr) return Failed(err, kErrBadRequest);
  SLWPoseRecord pose;
  ImportPerspViewPose(&pose, &exported);
  if (SLWPoseRecord::IsValid(&pose) == 0 || SLWPoseRecord::ResolveLookAt(&pose) != 1) {
    return Failed(err, kErrBadRequest);
  }
  // Overrides what the caller's pose brought along, so a pose set this way is saved as decimal
  // text.
  pose.bReadable = 1;
  const int entered = Enter(this, true, timeout, err);
  if (entered != kStatusDone) return entered;
  SLWContentSpaceNode* node = contentSpaces.FindByName(name);
  if (node == nullptr) return Leave(this, err, kErrNotFound);
  // The model pose of a space is its first pose record. An existing one is overwritten in place
  // and further records stay as they are; a space without poses gets its first one.
  if (node->space.poses.count > 0) {
    node->space.poses.data[0] = pose;
  } else if (node->space.poses.PushBack(pose) != 1) {
    return Leave(this, err, kErrNotFound);
  }
  return Done(this, err);
}

int SLWFrontendObject::GetCustomCntSpacePerspViewPoseParam(SLWUMA_PerspViewProjectPoseParam* out,
                                                           const char* name, int* err,
                                                           uint32_t timeout) {
  // Cleared ahead of the other checks, so that every failure leaves zeros in the caller's struct.
  if (out != nullptr) std::memset(out, 0, sizeof *out);
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (out == nullptr || name == nullptr) return Failed(err, kErrBadRequest);
  SLWPoseRecord pose;
  // Gets a copy and releases the lock again, so the conversion below works without it.
  const int found = GetContentSpacePose(name, &pose, timeout);
  if (found != kStatusDone) {
    // GetContentSpacePose has no error number. Its kStatusFailed means here that the space or a
    // valid first pose is missing; another value is the lock's own result, which is passed on with
    // kErrLockTimeout.
    if (found != kStatusFailed) {
      SetError(err, kErrLockTimeout);
      return found;
    }
    return Failed(err, kErrNotFound);
  }
  // Only the copy is turned into the look-at form; the space in the list keeps the representation
  // it was stored with.
  if (SLWPoseRecord::ToLookAt(&pose, true) != 1) return Failed(err, kErrNotFound);
  ExportPerspViewPose(out, &pose);
  SetError(err, kErrNone);
  return kStatusDone;
}

// Copies the first pose of a space for callers inside the program. The target is zeroed before the
// name and the list are looked at, so after a failure it holds zeros rather than an older pose.
int SLWFrontendObject::GetContentSpacePose(const char* name, SLWPoseRecord* target,
                                           uint32_t timeout) {
  if (target == nullptr) return kStatusFailed;
  std::memset(target, 0, sizeof *target);
  if (initialised != 1 || name == nullptr) return kStatusFailed;
  const int entered = Enter(this, false, timeout, nullptr);
  if (entered != kStatusDone) return entered;
  const SLWContentSpaceNode* node = contentSpaces.FindByName(name);
  // The node test must stay in front, as the address of its space is formed right after it. A
  // space whose first pose is missing or invalid counts as not found.
  const bool valid = node != nullptr && HasValidFirstPose(&node->space) == 1;
  if (valid) *target = node->space.poses.data[0];
  lock.Unlock();
  return valid ? kStatusDone : kStatusFailed;
}

// Hands out a full copy instead of a pointer into the list, because a node may be replaced or
// removed as soon as the lock is released.
int SLWFrontendObject::GetContentSpace(const char* name, SLWContentSpace* target, int* err,
                                       uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (target == nullptr || name == nullptr || name[0] == 0) return Failed(err, kErrBadRequest);
  // The target is cleared before the lock is requested, so a timeout or an unknown name does not
  // leave the previous space in it.
  target->Clear();
  const int entered = Enter(this, false, timeout, err);
  if (entered != kStatusDone) return entered;
  const SLWContentSpaceNode* node = contentSpaces.FindByName(name);
  if (node == nullptr) return Leave(this, err, kErrNotFound);
  if (target->CopyFrom(node->space) != 1) return Leave(this, err, kErrCopyOrReadFailed);
  return Done(this, err);
}

}  // namespace lw

namespace {

// Finds the front-end object inside the global runtime. Without a runtime the exports fail with
// kErrNotInitialised, the same number the methods give for an object that is not initialised yet.
lw::SLWFrontendObject* Frontend(int* err) {
  if (lw::GlobalCoreRuntime == nullptr) lw::SetError(err, lw::kErrNotInitialised);
  return lw::GlobalCoreRuntime != nullptr ? &lw::GlobalCoreRuntime->frontend : nullptr;
}

}  // namespace

LW_API int LWSetCustomContentSpace(const lw::SLWUMA_CustomContentSpaceCont& record, int* err,
                                   uint32_t timeout) {
  // The runtime lookup lies inside the guarded call as well, not just the method. The other
  // exports follow the same pattern.
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* f = Frontend(err);
    return f != nullptr ? f->SetCustomContentSpace(record, err, timeout) : lw::kStatusFailed;
  });
}

LW_API int LWDeleteCustomContentSpace(const char* name, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* f = Frontend(err);
    return f != nullptr ? f->DeleteCustomContentSpace(name, err, timeout) : lw::kStatusFailed;
  });
}

LW_API int LWGetCustomCntSpaceListInfo(lw::SLWUMA_GUICtrlData& block, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* f = Frontend(err);
    // The exported function takes a reference and the method a pointer, so the method's null test
    // matters for callers within the program.
    return f != nullptr ? f->GetCustomCntSpaceListInfo(&block, err, timeout) : lw::kStatusFailed;
  });
}

LW_API int LWSetCustomCntSpace_3DModelFileUseParam(const lw::SLWUMA_GUICtrlData& block,
                                                   const char* name, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* f = Frontend(err);
    // The address of the block is passed on without a copy; the method checks its type and size
    // before it reads the buffer.
    return f != nullptr ? f->SetCustomCntSpace3DModelFileUseParam(&block, name, err, timeout)
                        : lw::kStatusFailed;
  });
}

LW_API int LWGetCustomCntSpace_3DModelFileUseParam(lw::SLWUMA_GUICtrlData& block, const char* name,
                                                   int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* f = Frontend(err);
    // The block goes in and out: its present type and buffers decide how much of it the method
    // clears before filling it.
    return f != nullptr ? f->GetCustomCntSpace3DModelFileUseParam(&block, name, err, timeout)
                        : lw::kStatusFailed;
  });
}

LW_API int LWSetCustomCntSpace_PerspViewPoseParam(const lw::SLWUMA_PerspViewProjectPoseParam& pose,
                                                  const char* name, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* f = Frontend(err);
    return f != nullptr ? f->SetCustomCntSpacePerspViewPoseParam(pose, name, err, timeout)
                        : lw::kStatusFailed;
  });
}

LW_API int LWGetCustomCntSpace_PerspViewPoseParam(lw::SLWUMA_PerspViewProjectPoseParam& pose,
                                                  const char* name, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* f = Frontend(err);
    // The caller's struct is zeroed by the method, so its old contents survive a failure only when
    // there is no runtime to call.
    return f != nullptr ? f->GetCustomCntSpacePerspViewPoseParam(&pose, name, err, timeout)
                        : lw::kStatusFailed;
  });
}

LW_API int LWSaveCustomContentSpacesXMLText(const char16_t* path, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* f = Frontend(err);
    // A null or empty path is allowed and selects the default file.
    return f != nullptr ? f->SaveCustomContentSpacesXMLText(path, err, timeout) : lw::kStatusFailed;
  });
}

LW_API int LWLoadCustomContentSpacesXML(int32_t initialiseCom, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* f = Frontend(err);
    // The integer becomes a bool here; the loader accepts the flag but does not act on it.
    return f != nullptr ? f->LoadCustomContentSpacesXML(initialiseCom != 0, err, timeout)
                        : lw::kStatusFailed;
  });
}

// The custom content spaces of the front-end object: add, replace, list and delete, the model
// file use of control type 57 and the model pose.
#include "core/api/content_spaces.h"

#include <cstring>

#include "core/api/core_runtime.h"
#include "core/api/frontend_object.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/model3d/content_space_queries.h"
#include "core/runtime/error_numbers.h"

namespace lw {
namespace {

// Offsets of the type-57 block.
constexpr size_t kUseModelFile = 0;
// The fields lie back to back: the 260-byte file name ends where the cull mode starts, and the
// 260-byte text at 268 ends at 528. The five flag words fill 636 to 655, so bit 6 follows at 656
// and the count at 660. Moving one offset shifts the ones after it.
constexpr size_t kUseCullMode = 260;
constexpr size_t kUseTransMat = 264;
constexpr size_t kUseTransName = 268;
constexpr size_t kUseTransNode = 528;
constexpr size_t kUseScale = 600;
constexpr size_t kUseBasePoint = 612;
constexpr size_t kUseRotation = 624;
constexpr size_t kUseFlagBits = 636;
constexpr size_t kUseFlagBit6 = 656;
constexpr size_t kUseSubMeshCount = 660;
// Create-flag bits the block carries as words: 0..4 and 6; bit 5 stays as the space has it.
constexpr int32_t kCarriedFlagMask = 0x5F;

// Sets the error number and hands back the failure status, so that a refusal fits in one return
// statement. It does not touch the lock; once the lock is held, Leave has to be used instead.
int Failed(int* err, int number) {
  SetError(err, number);
  return kStatusFailed;
}

// The common entry: initialised (12) and the lock taken (17, the lock's result).
int Enter(SLWFrontendObject* object, bool exclusive, uint32_t timeout, int* err) {
  if (object->initialised != 1) return Failed(err, kErrNotInitialised);
  const int locked = object->lock.Lock(exclusive, timeout);
  if (locked != kStatusDone) {
    // The lock was not obtained, so nothing is released here. The lock's own status goes back
    // rather than kStatusFailed, which lets a caller tell a lock problem from a refused request.
    SetError(err, kErrLockTimeout);
    return locked;
  }
  return kStatusDone;
}

// The success exit of a method that holds the lock. It may only follow an Enter that returned
// kStatusDone, since it unlocks without a test.
int Done(SLWFrontendObject* object, int* err) {
  object->lock.Unlock();
  SetError(err, kErrNone);
  return kStatusDone;
}

// The failure exit while the lock is held, under the same condition as Done: it unlocks first and
// then reports the number.
int Leave(SLWFrontendObject* object, int* err, int number) {
  object->lock.Unlock();
  return Failed(err, number);
}

// The search ends at the field's own size, so a text without a terminating zero is detected
// without reading into the next field.
template <size_t N>
bool Terminated(const char (&field)[N]) {
  return std::memchr(field, 0, N) != nullptr;
}

// The same test for a text inside a raw block, where the field size is not part of the type and
// must be passed along.
bool TerminatedAt(const uint8_t* buffer, size_t offset, size_t size) {
  return std::memchr(buffer + offset, 0, size) != nullptr;
}

// Reduces a word of the block to exactly 0 or 1, so that the caller's shift sets a single bit: a
// word of 5 or -1 gives 1. The copy through memcpy avoids reading an int32_t from a byte address
// that may not be aligned.
int32_t CreateFlagWord(const uint8_t* block, size_t offset) {
  int32_t word = 0;
  std::memcpy(&word, block + offset, sizeof word);
  return word != 0 ? 1 : 0;
}

// Writes a model's parameters into the block at the offsets that
// SetCustomCntSpace3DModelFileUseParam reads. The caller must hold the lock and provide a buffer
// that reaches at least to byte 664, the end of the count.
void FillModelFileUse(const SLWModel3D& model, uint8_t* block) {
  std::memcpy(block + kUseModelFile, model.name, sizeof model.name);
  std::memcpy(block + kUseCullMode, &model.tForceCullMode, 4);
  std::memcpy(block + kUseTransMat, &model.bUseTransMat, 4);
  std::memcpy(block + kUseTransName, model.transMatName, sizeof model.transMatName);
  std::memcpy(block + kUseTransNode, model.transMatNode, sizeof model.transMatNode);
  std::memcpy(block + kUseScale, model.placement.scale, 12);
  std::memcpy(block + kUseBasePoint, model.placement.basePoint, 12);
  std::memcpy(block + kUseRotation, model.placement.rotation, 12);
  // Each of the bits 0 to 4 becomes a word of its own. With fCreateMesh at 0x45 the words at 636
  // and 644 and the bit 6 word at 656 are 1 and the others 0. Bit 5 has no word in the block.
  for (int bit = 0; bit < 5; ++bit) {
    const int32_t word = (model.placement.fCreateMesh >> bit) & 1;
    std::memcpy(block + kUseFlagBits + 4 * bit, &word, 4);
  }
  const int32_t bit6 = (model.placement.fCreateMesh >> 6) & 1;
  std::memcpy(block + kUseFlagBit6, &bit6, 4);
  // Only the number of sub-meshes goes here; the entries themselves travel in the control block's
  // work buffer.
  const int32_t count = model.subMeshes.count;
  std::memcpy(block + kUseSubMeshCount, &count, 4);
}

}  // namespace

// Flattens a space into the fixed-size record for callers. It returns 1 when the record is filled
// and 0 for a space that is not valid, in which case the record is all zeros.
int MakeCustomContentSpaceRecord(const SLWContentSpace& space, SLWUMA_CustomContentSpaceCont* out) {
  std::memset(out, 0, sizeof *out);
  if (IsValidContentSpace(&space) == 0) return 0;
  out->width = space.header.width;
  out->height = space.header.height;
  out->kind = space.header.kind;
  std::memcpy(out->name, space.header.name, sizeof out->name);
  // The copy takes the whole field, so the last byte is forced to zero to keep the text terminated
  // whatever the space holds.
  out->name[sizeof out->name - 1] = 0;
  // Any first character other than zero counts, including the single blank that
  // SetCustomContentSpace stores for a texture space.
  out->bHasModelFile = space.model.name[0] != 0 ? 1 : 0;
  out->bHasValidPose = HasValidFirstPose(&space);
  std::memcpy(out->modelFile, space.model.name, sizeof out->modelFile);
  out->modelFile[sizeof out->modelFile - 1] = 0;
  out->defaultModel[0] = space.header.defaultModelLeft;
  out->defaultModel[1] = space.header.defaultModelTop;
  out->defaultModel[2] = space.header.defaultModelRight;
  out->defaultModel[3] = space.header.defaultModelBottom;
  return 1;
}

// Builds the complete space from the record in a local variable and takes the exclusive lock only
// to store it. A refused record or a failed pose therefore leaves the list unchanged, and other
// threads do not wait for the preparation.
int SLWFrontendObject::SetCustomContentSpace(const SLWUMA_CustomContentSpaceCont& record, int* err,
                                             uint32_t timeout) {
  // Enter makes this test too, but only after the record has been checked. Testing first gives an
  // object that is not initialised its own error number even when the record is bad as well.
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  // Texts that do not end inside their fields are refused like a missing name.
  if (!Terminated(record.name) || !Terminated(record.modelFile) || record.width <= 0 ||
      record.height <= 0 ||
      (record.kind != kContentSpaceTexture && record.kind != kContentSpacePose) ||
      record.name[0] == 0) {
    return Failed(err, kErrBadRequest);
  }
  SLWContentSpace space;
  space.header.width = record.width;
  space.header.height = record.height;
  space.header.kind = record.kind;
  std::memcpy(space.header.name, record.name, sizeof space.header.name);
  std::memcpy(space.model.name, record.modelFile, sizeof space.model.name);
  // A pose space gets a default pose made for its width and height as its first entry and keeps
  // the record's model file name. A texture space gets no pose, and the record's model file name
  // is dropped.
  if (record.kind == kContentSpacePose) {
    SLWPoseRecord pose;
    if (SLWPoseRecord::InitDefault(&pose, record.width, record.height) != 1) {
      return Failed(err, kErrWindowOrThreadCreateFailed);
    }
    pose.bReadable = 1;
    if (space.poses.PushBack(pose) != 1) return Failed(err, kErrWindowOrThreadCreateFailed);
  } else {
    // The real model file is set with the model file use afterwards.
    std::memset(space.model.name, 0, sizeof space.model.name);
    // The blank keeps the name from being empty. GetCustomCntSpace3DModelFileUseParam treats an
    // empty name as not found, so the space can be queried before a file is set.
    space.model.name[0] = ' ';
  }
  // The default rectangle is 2000 by 2000 units around the origin, with top above bottom: the
  // vertical axis points up.
  space.header.defaultModelLeft = -1000.0f;
  space.header.defaultModelTop = 1000.0f;
  space.header.defaultModelRight = 1000.0f;
  space.header.defaultModelBottom = -1000.0f;
  const int entered = Enter(this, true, timeout, err);
  if (entered != kStatusDone) return entered;
  if (contentSpaces.AddOrReplace(space) != 1) return Leave(this, err, kErrDataSetWriteFailed);
  return Done(this, err);
}

// Stores a ready-made space without an error number, so only the status tells the outcome: the
// lock's own status when the lock was not obtained, kStatusFailed for everything else that goes
// wrong.
int SLWFrontendObject::SetContentSpace(const SLWContentSpace& source, uint32_t timeout) {
  if (initialised != 1) return kStatusFailed;
  if (!Terminated(source.header.name) || IsValidContentSpace(&source) == 0) return kStatusFailed;
  const int entered = Enter(this, true, timeout, nullptr);
  if (entered != kStatusDone) return entered;
  // The result is kept in a variable so that the lock is released on both outcomes before
  // returning.
  const bool stored = contentSpaces.AddOrReplace(source) == 1;
  lock.Unlock();
  return stored ? kStatusDone : kStatusFailed;
}

int SLWFrontendObject::DeleteCustomContentSpace(const char* name, int* err, uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (name == nullptr) return Failed(err, kErrBadRequest);
  const int entered = Enter(this, true, timeout, err);
  if (entered != kStatusDone) return entered;
  // Search and removal happen under one exclusive lock; releasing it in between would let another
  // thread remove the node found here.
  SLWContentSpaceNode* node = contentSpaces.FindByName(name);
  if (node == nullptr || !contentSpaces.Remove(node)) return Leave(this, err, kErrNotFound);
  return Done(this, err);
}

namespace {

// The records of the spaces that pass the filter, under the caller's shared lock.
template <typename Filter>
bool CollectRecords(const SLWContentSpaceList& list, SLWArray<SLWUMA_CustomContentSpaceCont>* out,
                    Filter keep) {
  out->Reserve(0, false);
  for (SLWContentSpaceNode* n = list.spaces.head; n != nullptr; n = n->next) {
    SLWUMA_CustomContentSpaceCont record;
    // The filter decides first. A space that passes it but yields no record is skipped without an
    // error, so the result can be shorter than the list.
    if (!keep(n->space) || MakeCustomContentSpaceRecord(n->space, &record) == 0) continue;
    // A failed append is the only reason for returning false; a list without matches still returns
    // true, and callers test the count themselves.
    if (out->PushBack(record) != 1) return false;
  }
  return true;
}

}  // namespace

// Fills the caller's array with the records of the texture spaces. The shared lock is enough,
// since the list is only read.
int SLWFrontendObject::ListTextureContentSpaces(SLWArray<SLWUMA_CustomContentSpaceCont>* records,
                                                int* err, uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (records == nullptr) return Failed(err, kErrBadRequest);
  const int entered = Enter(this, false, timeout, err);
  if (entered != kStatusDone) return entered;
  const bool made = CollectRecords(contentSpaces, records, [](const SLWContentSpace& space) {
    return space.header.kind == kContentSpaceTexture;
  });
  if (!made) {
    records->Reserve(0, false);
    return Leave(this, err, kErrArrayGrowFailed);
  }
  // No texture space at all is reported as a failure with its own number, so a caller that accepts
  // an empty list has to look at that number.
  if (records->count == 0) return Leave(this, err, kErrEmptyFile);
  return Done(this, err);
}

// Delivers the records of all valid spaces, of either kind, in a control block: the count in the
// init buffer, the records in the work buffer.
int SLWFrontendObject::GetCustomCntSpaceListInfo(SLWUMA_GUICtrlData* block, int* err,
                                                 uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (block == nullptr) return Failed(err, kErrBadRequest);
  // The old contents go before the lock is tried, so a time-out or an empty list does not leave
  // the caller with an earlier result.
  FreeGUICtrlData(block);
  SLWArray<SLWUMA_CustomContentSpaceCont> records;
  records.Init();
  const int entered = Enter(this, false, timeout, err);
  if (entered != kStatusDone) return entered;
  const bool made =
      CollectRecords(contentSpaces, &records, [](const SLWContentSpace&) { return true; });
  // The records are copies in a local array, so the block can be built without holding up writers.
  lock.Unlock();
  if (!made) return Failed(err, kErrArrayGrowFailed);
  if (records.count == 0) return Failed(err, kErrEmptyFile);
  const int32_t count = records.count;
  // The init buffer has to exist before the work buffer is added. Each record takes 368 bytes, so
  // three records need 1104; the factor must stay equal to the size of the record type. If either
  // step fails, the block is freed as a whole.
  if (CreateGUICtrlInitBuffer(block, kCtrlContentSpaceList, &count, sizeof count) != 1 ||
      CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(count) * 368u, records.data) != 1) {
    FreeGUICtrlData(block);
    return Failed(err, kErrArrayGrowFailed);
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

// Copies the block's model parameters into the named space. The whole block is checked before the
// lock is taken, so a refused block changes nothing. The sub-mesh entries in the work buffer are
// measured but not taken over.
int SLWFrontendObject::SetCustomCntSpace3DModelFileUseParam(const SLWUMA_GUICtrlData* block,
                                                            const char* name, int* err,
                                                            uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (block == nullptr || name == nullptr || block->type != kCtrlModelFileUse ||
      block->initSize != kModelFileUseBlockSize || block->initBuffer == nullptr) {
    return Failed(err, kErrBadRequest);
  }
  const uint8_t* data = block->initBuffer;
  // A negative count is refused before its conversion to unsigned can matter, and the product is
  // formed in 64 bits so that a large count cannot wrap to a small size. Without a work buffer the
  // available size is 0, so only a count of 0 passes.
  int32_t subMeshes = 0;
  std::memcpy(&subMeshes, data + kUseSubMeshCount, 4);
  // Texts must end inside their fields, and the sub-mesh count must fit the work buffer it
  // describes, although the space keeps its own sub-mesh selection.
  if (!TerminatedAt(data, kUseModelFile, 260) || !TerminatedAt(data, kUseTransName, 260) ||
      !TerminatedAt(data, kUseTransNode, 72) || subMeshes < 0 ||
      uint64_t{static_cast<uint32_t>(subMeshes)} * kSubMeshEntrySize >
          (block->workBuffer != nullptr ? block->workSize : 0u)) {
    return Failed(err, kErrBadRequest);
  }
  const int entered = Enter(this, true, timeout, err);
  if (entered != kStatusDone) return entered;
  SLWContentSpaceNode* node = contentSpaces.FindByName(name);
  if (node == nullptr) return Leave(this, err, kErrNotFound);
  // This refers to the space in the list, not to a copy, so the writes below need the exclusive
  // lock until Done releases it.
  SLWModel3D& model = node->space.model;
  std::memcpy(model.name, data + kUseModelFile, sizeof model.name);
  std::memcpy(&model.tForceCullMode, data + kUseCullMode, 4);
  std::memcpy(&model.bUseTransMat, data + kUseTransMat, 4);
  std::memcpy(model.transMatName, data + kUseTransName, sizeof model.transMatName);
  std::memcpy(model.transMatNode, data + kUseTransNode, sizeof model.transMatNode);
  std::memcpy(model.placement.scale, data + kUseScale, 12);
  std::memcpy(model.placement.basePoint, data + kUseBasePoint, 12);
  std::memcpy(model.placement.rotation, data + kUseRotation, 12);
  // Clears bits 0 to 4 and 6 and keeps the rest. With 0x21 stored and only the words for bits 2
  // and 6 set in the block, 0x20 remains here, and adding 0x04 and 0x40 gives 0x64: bit 0 is gone
  // and bit 5 survives.
  int32_t flags = model.placement.fCreateMesh & ~kCarriedFlagMask;
  for (int bit = 0; bit < 5; ++bit) flags |= CreateFlagWord(data, kUseFlagBits + 4 * bit) << bit;
  flags |= CreateFlagWord(data, kUseFlagBit6) << 6;
  model.placement.fCreateMesh = flags;
  return Done(this, err);
}

// Fills the block with the named space's model parameters and sub-mesh entries. The block is input
// too: its type and size decide whether it is freed first. Failures after the argument checks free
// it, so no half-filled block goes back.
int SLWFrontendObject::GetCustomCntSpace3DModelFileUseParam(SLWUMA_GUICtrlData* block,
                                                            const char* name, int* err,
                                                            uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (block == nullptr || name == nullptr) return Failed(err, kErrBadRequest);
  if (block->type != kCtrlModelFileUse || block->initSize != kModelFileUseBlockSize ||
      block->initBuffer == nullptr) {
    FreeGUICtrlData(block);
  }
  DestroyGUICtrlWorkBuffer(block);
  // The init buffer is created without contents and before the lock is taken; FillModelFileUse
  // writes into it once the space is found.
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
  // Failures are collected here instead of returned, so that there is one unlock for all paths and
  // the block is freed after it.
  int failure = kErrNone;
  if (node == nullptr || node->space.model.name[0] == 0) {
    failure = kErrNotFound;
  } else {
    const SLWModel3D& model = node->space.model;
    FillModelFileUse(model, block->initBuffer);
    const uint32_t count = static_cast<uint32_t>(model.subMeshes.count);
    // The entries belong to the space, so they are read while the lock is still held. With a count
    // of 0 there is no work buffer, a combination the setter accepts.
    if (count > 0 &&
        CreateGUICtrlWorkBuffer(block, count * kSubMeshEntrySize, model.subMeshes.data) != 1) {
      failure = kErrArrayGrowFailed;
    }
  }
  lock.Unlock();
  if (failure != kErrNone) {
    FreeGUICtrlData(block);
    return Failed(err, failure);
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

// Converts and checks the pose on a local record before locking, so an unusable pose leaves the
// space as it was. The kind of the space is not tested.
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
  pose.bReadable = 1;
  const int entered = Enter(this, true, timeout, err);
  if (entered != kStatusDone) return entered;
  SLWContentSpaceNode* node = contentSpaces.FindByName(name);
  if (node == nullptr) return Leave(this, err, kErrNotFound);
  // The pose in use is the first one. It is overwritten in place, which keeps further poses, or
  // appended when the space has none.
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
  // Cleared ahead of every check, so the caller sees zeros and not old values on failure.
  if (out != nullptr) std::memset(out, 0, sizeof *out);
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  if (out == nullptr || name == nullptr) return Failed(err, kErrBadRequest);
  SLWPoseRecord pose;
  // This call takes and releases the lock itself and returns a copy, so the conversion below
  // neither needs the lock nor changes the stored pose.
  const int found = GetContentSpacePose(name, &pose, timeout);
  if (found != kStatusDone) {
    // GetContentSpacePose gives no error number, so it is derived from the status: anything but
    // kStatusFailed came from the lock and is passed on, while kStatusFailed becomes kErrNotFound.
    if (found != kStatusFailed) {
      SetError(err, kErrLockTimeout);
      return found;
    }
    return Failed(err, kErrNotFound);
  }
  if (SLWPoseRecord::ToLookAt(&pose, true) != 1) return Failed(err, kErrNotFound);
  ExportPerspViewPose(out, &pose);
  SetError(err, kErrNone);
  return kStatusDone;
}

// Copies the first pose of the named space. The target is zeroed before the other checks, and an
// unknown name and a space without a valid first pose give the same status.
int SLWFrontendObject::GetContentSpacePose(const char* name, SLWPoseRecord* target,
                                           uint32_t timeout) {
  if (target == nullptr) return kStatusFailed;
  std::memset(target, 0, sizeof *target);
  if (initialised != 1 || name == nullptr) return kStatusFailed;
  const int entered = Enter(this, false, timeout, nullptr);
  if (entered != kStatusDone) return entered;
  const SLWContentSpaceNode* node = contentSpaces.FindByName(name);
  const bool valid = node != nullptr && HasValidFirstPose(&node->space) == 1;
  // The record is copied before the unlock, because afterwards a writer may replace the pose or
  // delete the space.
  if (valid) *target = node->space.poses.data[0];
  lock.Unlock();
  return valid ? kStatusDone : kStatusFailed;
}

int SLWFrontendObject::GetContentSpace(const char* name, SLWContentSpace* target, int* err,
                                       uint32_t timeout) {
  if (initialised != 1) return Failed(err, kErrNotInitialised);
  // An empty name is refused as a bad request here and not looked up.
  if (target == nullptr || name == nullptr || name[0] == 0) return Failed(err, kErrBadRequest);
  // Cleared before the lock is tried, so a time-out or an unknown name does not leave an earlier
  // space in the target.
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

// Gives the exports below their object, or null with the error number already set, so they only
// have to return kStatusFailed. The pointer leads into the global runtime object and must not be
// kept beyond its destruction.
lw::SLWFrontendObject* Frontend(int* err) {
  if (lw::GlobalCoreRuntime == nullptr) lw::SetError(err, lw::kErrNotInitialised);
  return lw::GlobalCoreRuntime != nullptr ? &lw::GlobalCoreRuntime->frontend : nullptr;
}

}  // namespace

LW_API int LWSetCustomContentSpace(const lw::SLWUMA_CustomContentSpaceCont& record, int* err,
                                   uint32_t timeout) {
  lw::SLWFrontendObject* f = Frontend(err);
  return f != nullptr ? f->SetCustomContentSpace(record, err, timeout) : lw::kStatusFailed;
}

LW_API int LWDeleteCustomContentSpace(const char* name, int* err, uint32_t timeout) {
  lw::SLWFrontendObject* f = Frontend(err);
  return f != nullptr ? f->DeleteCustomContentSpace(name, err, timeout) : lw::kStatusFailed;
}

LW_API int LWGetCustomCntSpaceListInfo(lw::SLWUMA_GUICtrlData& block, int* err, uint32_t timeout) {
  lw::SLWFrontendObject* f = Frontend(err);
  return f != nullptr ? f->GetCustomCntSpaceListInfo(&block, err, timeout) : lw::kStatusFailed;
}

LW_API int LWSetCustomCntSpace_3DModelFileUseParam(const lw::SLWUMA_GUICtrlData& block,
                                                   const char* name, int* err, uint32_t timeout) {
  lw::SLWFrontendObject* f = Frontend(err);
  return f != nullptr ? f->SetCustomCntSpace3DModelFileUseParam(&block, name, err, timeout)
                      : lw::kStatusFailed;
}

LW_API int LWGetCustomCntSpace_3DModelFileUseParam(lw::SLWUMA_GUICtrlData& block, const char* name,
                                                   int* err, uint32_t timeout) {
  lw::SLWFrontendObject* f = Frontend(err);
  return f != nullptr ? f->GetCustomCntSpace3DModelFileUseParam(&block, name, err, timeout)
                      : lw::kStatusFailed;
}

LW_API int LWSetCustomCntSpace_PerspViewPoseParam(const lw::SLWUMA_PerspViewProjectPoseParam& pose,
                                                  const char* name, int* err, uint32_t timeout) {
  lw::SLWFrontendObject* f = Frontend(err);
  return f != nullptr ? f->SetCustomCntSpacePerspViewPoseParam(pose, name, err, timeout)
                      : lw::kStatusFailed;
}

LW_API int LWGetCustomCntSpace_PerspViewPoseParam(lw::SLWUMA_PerspViewProjectPoseParam& pose,
                                                  const char* name, int* err, uint32_t timeout) {
  lw::SLWFrontendObject* f = Frontend(err);
  return f != nullptr ? f->GetCustomCntSpacePerspViewPoseParam(&pose, name, err, timeout)
                      : lw::kStatusFailed;
}

LW_API int LWSaveCustomContentSpacesXMLText(const char16_t* path, int* err, uint32_t timeout) {
  lw::SLWFrontendObject* f = Frontend(err);
  return f != nullptr ? f->SaveCustomContentSpacesXMLText(path, err, timeout) : lw::kStatusFailed;
}

LW_API int LWLoadCustomContentSpacesXML(int32_t initialiseCom, int* err, uint32_t timeout) {
  lw::SLWFrontendObject* f = Frontend(err);
  // Any value other than 0 counts as true, since the exported interface passes the flag as an
  // integer.
  return f != nullptr ? f->LoadCustomContentSpacesXML(initialiseCom != 0, err, timeout)
                      : lw::kStatusFailed;
}

/*
 * Converts a model description to and from a control block of fixed layout. Both directions first
 * check the block's type and size, then use the same table of offsets, so a field moved there
 * moves for both. Writing also copies the sub-meshes into the work buffer, while reading only
 * checks their count and leaves the model's own selection. Reading finishes all its checks before
 * it changes the first field, so a refused block leaves the model as it was.
 */
#include "core/imaging/model3d/model3d_ctrl_data.h"

#include <cstddef>
#include <cstring>

#include "platform/os/utf_text.h"

namespace lw {

namespace {

// Offsets of the init buffer.
constexpr size_t kModelFile = 0;
// The fields follow each other without gaps: 260 bytes of file name, two words, 260 bytes of
// transform name from 268, 72 of node name from 528, three vectors of 12 from 600, then seven
// words up to 664.
constexpr size_t kCullMode = 260;
constexpr size_t kTransMat = 264;
constexpr size_t kTransName = 268;
constexpr size_t kTransNode = 528;
constexpr size_t kScale = 600;
constexpr size_t kBasePoint = 612;
constexpr size_t kRotation = 624;
constexpr size_t kFlagBits = 636;  // bits 0..4, one word each
constexpr size_t kFlagBit6 = 656;
constexpr size_t kSubMeshCount = 660;
// The create-flag bits the block carries: 0..4 and 6.
constexpr int32_t kCarriedFlags = 0x5F;

// The sub-mesh array is copied into the work buffer as one piece, so its records must have exactly
// the entry size.
static_assert(sizeof(SLWSubMeshRef) == kSubMeshEntrySize);

// Demanding the exact size here is what lets all later reads and writes use the offsets without
// checking them again.
bool IsModelFileUseBlock(const SLWUMA_GUICtrlData* block) {
  return block != nullptr && block->type == kCtrlModelFileUse && block->initBuffer != nullptr &&
         block->initSize == kModelFileUseBlockSize;
}

// Copying bytes needs no int32 alignment of the buffer.
void PutWord(uint8_t* block, size_t offset, int32_t word) {
  std::memcpy(block + offset, &word, sizeof word);
}

int32_t GetWord(const uint8_t* block, size_t offset) {
  int32_t word = 0;
  std::memcpy(&word, block + offset, sizeof word);
  return word;
}

bool TerminatedAt(const uint8_t* block, size_t offset, size_t size) {
  return std::memchr(block + offset, 0, size) != nullptr;
}

}  // namespace

int Model3DToCtrlData(SLWUMA_GUICtrlData* block, const SLWModel3D* model) {
  if (model == nullptr || !IsModelFileUseBlock(block)) return 0;
  uint8_t* data = block->initBuffer;
  // This happens before the work buffer is made, so a return of -1 leaves the init buffer zeroed,
  // not with its former content.
  std::memset(data, 0, kModelFileUseBlockSize);
  const int32_t count = model->subMeshes.count > 0 ? model->subMeshes.count : 0;
  if (count > 0) {
    if (CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(count) * kSubMeshEntrySize,
                                model->subMeshes.data) != 1) {
      return -1;
    }
  } else {
    DestroyGUICtrlWorkBuffer(block);
  }
  std::memcpy(data + kModelFile, model->name, sizeof model->name);
  PutWord(data, kCullMode, model->tForceCullMode);
  PutWord(data, kTransMat, model->bUseTransMat);
  std::memcpy(data + kTransName, model->transMatName, sizeof model->transMatName);
  std::memcpy(data + kTransNode, model->transMatNode, sizeof model->transMatNode);
  std::memcpy(data + kScale, model->placement.scale, sizeof model->placement.scale);
  std::memcpy(data + kBasePoint, model->placement.basePoint, sizeof model->placement.basePoint);
  std::memcpy(data + kRotation, model->placement.rotation, sizeof model->placement.rotation);
  const int32_t flags = model->placement.fCreateMesh;
  // Flags 0xE5 give the words 1, 0, 1, 0, 0 here and 1 for bit 6; bits 5 and 7 have no word and
  // are dropped.
  for (int bit = 0; bit < 5; ++bit) PutWord(data, kFlagBits + 4 * bit, (flags >> bit) & 1);
  PutWord(data, kFlagBit6, (flags >> 6) & 1);
  PutWord(data, kSubMeshCount, count);
  return 1;
}

int CtrlDataToModel3D(const SLWUMA_GUICtrlData* block, SLWModel3D* model) {
  if (model == nullptr || !IsModelFileUseBlock(block)) return 0;
  const uint8_t* data = block->initBuffer;
  // Texts must end inside their fields, and the sub-mesh count must fit the work buffer it
  // describes, although the model keeps its own sub-mesh selection.
  const int32_t subMeshes = GetWord(data, kSubMeshCount);
  // Without a work buffer its stated size counts as 0, so only a sub-mesh count of 0 passes. The
  // needed size is computed in 64 bits, since 60 million entries of 76 bytes already exceed 32.
  const uint64_t workBytes = block->workBuffer != nullptr ? block->workSize : 0u;
  if (!TerminatedAt(data, kModelFile, sizeof model->name) ||
      !TerminatedAt(data, kTransName, sizeof model->transMatName) ||
      !TerminatedAt(data, kTransNode, sizeof model->transMatNode) || subMeshes < 0 ||
      uint64_t{static_cast<uint32_t>(subMeshes)} * kSubMeshEntrySize > workBytes) {
    return 0;
  }
  // The spaces file stores these texts as UTF-8: another byte sequence would not read back.
  for (const size_t field : {kModelFile, kTransName, kTransNode}) {
    // Takes no length, so it relies on the terminators checked above.
    if (!lwos::IsValidUtf8(reinterpret_cast<const char*>(data + field))) return 0;
  }
  std::memcpy(model->name, data + kModelFile, sizeof model->name);
  model->tForceCullMode = GetWord(data, kCullMode);
  model->bUseTransMat = GetWord(data, kTransMat);
  std::memcpy(model->transMatName, data + kTransName, sizeof model->transMatName);
  std::memcpy(model->transMatNode, data + kTransNode, sizeof model->transMatNode);
  std::memcpy(model->placement.scale, data + kScale, sizeof model->placement.scale);
  std::memcpy(model->placement.basePoint, data + kBasePoint, sizeof model->placement.basePoint);
  std::memcpy(model->placement.rotation, data + kRotation, sizeof model->placement.rotation);
  // Keeps only the bits the block does not carry. A model with 0x2A keeps 0x20, and words set for
  // bits 0, 2 and 6 make it 0x65.
  int32_t flags = model->placement.fCreateMesh & ~kCarriedFlags;
  for (int bit = 0; bit < 5; ++bit) {
    if (GetWord(data, kFlagBits + 4 * bit) != 0) flags |= 1 << bit;
  }
  if (GetWord(data, kFlagBit6) != 0) flags |= 1 << 6;
  model->placement.fCreateMesh = flags;
  return 1;
}

}  // namespace lw

/*
 * Stores one control-data block as three words followed by its two buffers, and reads it back.
 * Saving checks the block first and then writes through an AtomicFile, which replaces the target
 * on Commit. Loading empties the caller's block, checks the header against the bytes that remain,
 * and fills the block once both buffers are read. In both directions 0 means refused arguments and
 * -1 a failure with the file or its contents.
 */
#include "core/runtime/files/gui_ctrl_data_file.h"

#include <bit>
#include <cstdio>

#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/transfer_io.h"

namespace lw {

// The file's words are little-endian and written as the host holds them.
static_assert(std::endian::native == std::endian::little);

namespace {

bool IsEmptyPath(const char* path) {
  return path == nullptr || path[0] == '\0';
}

bool IsStoredType(ELWUMA_GUICtrlTyp type) {
  return type >= kMinGUICtrlType && type <= kMaxGUICtrlType;
}

// Allocates size bytes and reads them whole; false (nothing held) when that fails.
bool ReadPart(StreamTransferReader& reader, uint32_t size, uint8_t** buffer) {
  *buffer = nullptr;
  // A size of zero succeeds with a null buffer, so an absent part loads as null.
  if (size == 0) return true;
  uint8_t* bytes = AllocCtrlDataBuffer(size);
  if (bytes == nullptr) return false;
  if (!reader.Get(bytes, size)) {
    FreeCtrlDataBuffer(bytes);
    return false;
  }
  *buffer = bytes;
  return true;
}

struct ClosingFile {
  FILE* file;
  ~ClosingFile() {
    if (file != nullptr) std::fclose(file);
  }
};

}  // namespace

int SaveGUICtrlData(const char* path, const SLWUMA_GUICtrlData* block) {
  if (block == nullptr || IsEmptyPath(path) || !IsStoredType(block->type)) return 0;
  if ((block->initSize != 0 && block->initBuffer == nullptr) ||
      (block->workSize != 0 && block->workBuffer == nullptr)) {
    return 0;
  }
  // Reached with both sizes zero when there are no buffers, which the check above lets through.
  if (block->initBuffer == nullptr && block->workBuffer == nullptr) return 0;

  AtomicFile file(path);
  if (file.stream() == nullptr) return -1;
  StreamTransferWriter writer(file.stream());
  // The order of this chain is the file layout, and the first failed write ends it.
  const bool written =
      writer.PutValue(block->type) && writer.PutValue(block->initSize) &&
      writer.PutValue(block->workSize) &&
      (block->initBuffer == nullptr || writer.Put(block->initBuffer, block->initSize)) &&
      (block->workBuffer == nullptr || writer.Put(block->workBuffer, block->workSize));
  // After a failed write Commit is not called, so the target is not replaced.
  return written && file.Commit() ? 1 : -1;
}

int LoadGUICtrlData(SLWUMA_GUICtrlData* block, const char* path) {
  if (block == nullptr || IsEmptyPath(path)) return 0;
  // Freed before the file is opened, so each -1 below leaves an empty block.
  FreeGUICtrlData(block);
  ClosingFile file{lw::OpenForReading(path)};
  if (file.file == nullptr) return -1;
  StreamTransferReader reader(file.file);

  ELWUMA_GUICtrlTyp type = 0;
  uint32_t initSize = 0;
  uint32_t workSize = 0;
  if (!reader.GetValue(&type) || !IsStoredType(type)) return -1;
  if (!reader.GetValue(&initSize) || !reader.GetValue(&workSize)) return -1;
  // Both buffers must be there before either is allocated: a damaged size costs nothing.
  if (!RoomFor(reader, uint64_t{initSize} + workSize, 1)) return -1;

  uint8_t* init = nullptr;
  uint8_t* work = nullptr;
  if (!ReadPart(reader, initSize, &init)) return -1;
  if (!ReadPart(reader, workSize, &work)) {
    // The block does not own init yet, so it must be released here.
    FreeCtrlDataBuffer(init);
    return -1;
  }
  // From here the block owns both buffers.
  block->type = type;
  block->initSize = initSize;
  block->initBuffer = init;
  block->workSize = workSize;
  block->workBuffer = work;
  return 1;
}

}  // namespace lw

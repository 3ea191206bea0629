/*
 * Moves calibration and measurement records between memory and a flat binary form. A record's
 * fixed part travels as raw bytes, and the variable parts (grids, images, a mask, a correction
 * list) follow as blocks. The blocks carry no names, so a writer and its reader must visit them in
 * the same order and agree on which are present; the display record settles that with its part
 * bits. File writers go through AtomicFile, whose Commit comes only after every byte has been
 * written, while readers check results step by step and stop at the first failure.
 */
#include "core/imaging/records/transfer_records.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/imaging/images/image_files.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/transfer_blocks.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/transfer_io.h"

namespace lw {

// The fixed parts are copied byte for byte, so these offsets are the binary form itself. A field
// added, moved or resized ahead of them changes the meaning of data already written.
static_assert(offsetof(SLWTransferCalib, compound) == 8);
static_assert(offsetof(SLWTransferCalib, headerSize) == kTransferCalibFixedBytes);
static_assert(offsetof(SLWDisplayCalibTempHeader, partBits) == 4884);
static_assert(offsetof(SLWDisplayCalibTempHeader, colors) == 4888);
static_assert(offsetof(SLWDisplayCalibTempHeader, values) == 4976);

namespace {

// unique_ptr does not call its deleter for a null pointer, so a failed open never reaches fclose.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// One colour block is 11 floats, 44 bytes, the length ReadFile copies for each colour part.
void SetTempColorDefaults(float* color) {
  std::memset(color, 0, 11 * sizeof(float));
  color[3] = 1.0f;
  color[5] = 0.5f;
  color[6] = 1.0f;
  color[9] = 1.0f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// SLWTransferCalib

void SLWTransferCalib::Clear(SLWTransferCalib* record) {
  // The links and headerSize are left alone, so a record can be cleared while it sits in a list.
  if (record == nullptr) return;
  SLWWarpGrid::Clear(&record->grid);
  record->corrections.Clear();
  SLWMask::Clear(&record->mask);
  SLWImage::Reset(&record->image1);
  SLWImage::Reset(&record->image2);
  record->iReserved[0] = 0;
  record->iReserved[1] = 0;
  // Constructing in place brings back the defaults without running the old object's destructor, so
  // the compound must not own memory.
  new (&record->compound) SLWCalibCompound();
  record->colorFactors.SetDefaults();
}

// The constant is the 103684 fixed bytes plus 592 bytes that do not grow with the content. Each
// grid point adds 52 and each mask definition 2, so 6 points and one definition add 314. Negative
// counts are taken as 0 before the cast, which would otherwise turn them into huge sizes.
uint64_t SLWTransferCalib::GetBinarySize(const SLWTransferCalib* record) {
  if (record == nullptr) return 0;
  const uint64_t points = static_cast<uint64_t>(std::max(record->grid.points.count, 0));
  return 104276 + 52 * points + CorrectionListMemorySize(&record->corrections) +
         RawPlanesSize(&record->mask.MaskBmp.desc) +
         2 * static_cast<uint64_t>(std::max(record->mask.MaskDef.count, 0)) +
         RawPlanesSize(&record->image1.desc) + RawPlanesSize(&record->image2.desc);
}

int SLWTransferCalib::WriteToMemory(const SLWTransferCalib* record, uint8_t** cursor,
                                    const uint8_t* end) {
  MemoryTransferWriter writer(cursor, end);
  if (!writer.Usable() || record == nullptr) return 0;
  // The writer and the correction list function share the caller's cursor, so the list starts
  // where the grid block ended and the mask block follows it. The terms run left to right and stop
  // at the first failure; blocks already written then stay in the buffer.
  if (!writer.Put(record, kTransferCalibFixedBytes) || !PutGridBlock(writer, record->grid) ||
      CorrectionListToMemory(cursor, end, &record->corrections) != 1 ||
      !PutMaskBlock(writer, record->mask) || !PutImageDesc(writer, record->image1.desc) ||
      !PutRawPlanes(writer, record->image1) || !PutImageDesc(writer, record->image2.desc) ||
      !PutRawPlanes(writer, record->image2)) {
    return -1;
  }
  return 1;
}

int SLWTransferCalib::ReadFromMemory(const uint8_t** cursor, SLWTransferCalib* record,
                                     const uint8_t* end) {
  MemoryTransferReader reader(cursor, end);
  if (!reader.Usable() || record == nullptr) return 0;
  Clear(record);
  SLWImageDesc desc;
  // The raw copy stops just before headerSize, so it cannot touch the grid, the images or the
  // links. On -1 the record is not cleared again and can hold the parts read up to then.
  if (!reader.Get(record, kTransferCalibFixedBytes) || GetGridBlock(reader, &record->grid) != 1 ||
      ReadCorrectionList(cursor, end, &record->corrections) != 1 ||
      GetMaskBlock(reader, &record->mask) != 1 || !reader.Get(&desc, sizeof(desc)) ||
      GetRawPlanes(reader, &record->image1, desc) != 1 || !reader.Get(&desc, sizeof(desc)) ||
      GetRawPlanes(reader, &record->image2, desc) != 1) {
    return -1;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// SLWDisplayCalibTemp

void ResetTripleDeviceNode(SLWDisplayCalibTempHeader* header) {
  if (header == nullptr) return;
  // Only the 4992 bytes of the fixed part are zeroed, even when the header belongs to a larger
  // SLWDisplayCalibTemp. The fill has to come before the resets below, which set values other than
  // 0.
  std::memset(static_cast<void*>(header), 0, sizeof(*header));
  for (SLWDeviceInfo& device : header->devices) device.Reset();
  SetTempColorDefaults(header->colors[0]);
  SetTempColorDefaults(header->colors[1]);
}

SLWDisplayCalibTemp::SLWDisplayCalibTemp() {
  ResetTripleDeviceNode(this);
}

void SLWDisplayCalibTemp::Clear(SLWDisplayCalibTemp* record) {
  if (record == nullptr) return;
  // Devices and paths are not touched here; ResetTripleDeviceNode is what resets those.
  record->partBits = 0;
  for (SLWImage& image : record->images) SLWImage::Reset(&image);
  SLWImage::Reset(&record->image5);
  SLWWarpGrid::Clear(&record->grid);
  SetTempColorDefaults(record->colors[0]);
  SetTempColorDefaults(record->colors[1]);
  record->values[0] = 0;
  record->values[1] = 0;
}

void SLWDisplayCalibTemp::ClearParts(SLWDisplayCalibTemp* record) {
  if (record == nullptr) return;
  record->partBits = 0;
  for (SLWImage& image : record->images) SLWImage::Reset(&image);
  SLWImage::Reset(&record->image5);
  SLWWarpGrid::Clear(&record->grid);
}

int SLWDisplayCalibTemp::WriteFile(const SLWDisplayCalibTemp* record, const char* path) {
  if (record == nullptr || path == nullptr || path[0] == 0) return 0;
  lw::AtomicFile file(path);
  if (file.stream() == nullptr) return 0;
  StreamTransferWriter writer(file.stream());
  const uint32_t bits = record->partBits;
  // The whole fixed part is written whatever the bits say. Colours and values not named by a bit
  // are in the file too, and it is ReadFile that passes over them.
  bool ok = writer.Put(static_cast<const SLWDisplayCalibTempHeader*>(record),
                       sizeof(SLWDisplayCalibTempHeader));
  const uint32_t kImageBits[4] = {kCalibTempImage1, kCalibTempImage2, kCalibTempImage3,
                                  kCalibTempImage4};
  for (int i = 0; ok && i < 4; ++i) {
    if ((bits & kImageBits[i]) != 0) ok = PutImageBlock(writer, record->images[i]);
  }
  if (ok && (bits & kCalibTempGrid) != 0) ok = PutGridBlock(writer, record->grid);
  if (ok && (bits & kCalibTempImage5) != 0) ok = PutImageBlock(writer, record->image5);
  // A failed write leaves the old file as it was.
  return ok && file.Commit() ? 1 : 0;
}

int SLWDisplayCalibTemp::ReadFile(SLWDisplayCalibTemp* record, const char* path) {
  if (record == nullptr) return 0;
  Clear(record);
  if (path == nullptr || path[0] == 0) return 0;
  File file(lw::OpenForReading(path));
  if (!file) return 0;
  StreamTransferReader reader(file.get());
  // The fixed part goes to a scratch header first, so that only the sub-blocks named by the bits
  // reach the record. With bits 338 (2 + 16 + 64 + 256) the second colour block is taken, while
  // the first and the values keep their defaults.
  std::unique_ptr<SLWDisplayCalibTempHeader> scratch(new (std::nothrow) SLWDisplayCalibTempHeader);
  if (!scratch || !reader.Get(scratch.get(), sizeof(SLWDisplayCalibTempHeader))) {
    Clear(record);
    return 0;
  }
  const uint32_t bits = scratch->partBits;
  record->partBits = bits;
  if ((bits & kCalibTempColor1) != 0) std::memcpy(record->colors[0], scratch->colors[0], 44);
  if ((bits & kCalibTempColor2) != 0) std::memcpy(record->colors[1], scratch->colors[1], 44);
  if ((bits & kCalibTempValues) != 0) std::memcpy(record->values, scratch->values, 16);
  bool ok = true;
  const uint32_t kImageBits[4] = {kCalibTempImage1, kCalibTempImage2, kCalibTempImage3,
                                  kCalibTempImage4};
  // The same sequence as in WriteFile: images 1 to 4, the grid, then image5. Once a part fails the
  // stream position means nothing, so ok holds back all later reads.
  for (int i = 0; ok && i < 4; ++i) {
    if ((bits & kImageBits[i]) != 0) ok = GetImageBlock(reader, &record->images[i]) == 1;
  }
  if (ok && (bits & kCalibTempGrid) != 0) ok = GetGridBlock(reader, &record->grid) == 1;
  if (ok && (bits & kCalibTempImage5) != 0) ok = GetImageBlock(reader, &record->image5) == 1;
  // The part bits were stored before the parts were read, so this clear also takes back bits whose
  // parts never arrived.
  if (!ok) {
    Clear(record);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// SLW3DMeasureRecord

void Init3DMeasureRecord(SLW3DMeasureHeader* header) {
  if (header == nullptr) return;
  header->id = -1;
  header->kind = 0;
  std::memset(header->pose, 0, sizeof(header->pose));
  header->device.Reset();
  std::memset(header->name, 0, sizeof(header->name));
}

SLW3DMeasureRecord::SLW3DMeasureRecord() {
  Init3DMeasureRecord(this);
}

void SLW3DMeasureRecord::Clear(SLW3DMeasureRecord* record) {
  if (record == nullptr) return;
  Init3DMeasureRecord(record);
  // Init3DMeasureRecord sees only the header, so the field behind it is set here.
  record->headerSize = static_cast<int32_t>(sizeof(SLW3DMeasureHeader));
  SLWWarpGrid::Clear(&record->grid);
}

int SLW3DMeasureRecord::Copy(SLW3DMeasureRecord* destination, const SLW3DMeasureRecord* source) {
  if (destination == nullptr || source == nullptr) return 0;
  // Returns early so that the grid copy is never given the same grid as source and destination.
  if (destination == source) return 1;
  // The cast to the header type copies that base alone; the list links of the destination stay as
  // they are.
  static_cast<SLW3DMeasureHeader&>(*destination) = static_cast<const SLW3DMeasureHeader&>(*source);
  destination->headerSize = source->headerSize;
  return SLWWarpGrid::CopyFrom(&destination->grid, &source->grid) == 1 ? 1 : 0;
}

int SLW3DMeasureRecord::Assign(SLW3DMeasureRecord* destination, const SLW3DMeasureRecord* source) {
  if (destination == nullptr) return 0;
  if (source == nullptr) {
    Clear(destination);
    return 1;
  }
  return Copy(destination, source);
}

int SLW3DMeasureRecord::WriteGridFile(const SLW3DMeasureRecord* record, const char* folder) {
  if (record == nullptr || record->id < 0 || record->kind < 0 || record->kind > 4) return 0;
  // The length is bounded by the field, so a name that fills all 72 bytes without a terminator is
  // still read correctly.
  const std::string name(record->name, strnlen(record->name, sizeof(record->name)));
  // The name becomes part of a path: it must name a file inside the folder.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string::npos) {
    return 0;
  }
  // No separator is put in, so the folder must already end with one.
  const std::string path = std::string(folder != nullptr ? folder : "") + name + ".dat";
  if (path.size() > 259) return -1;
  const uint64_t gridBytes = WarpGridTransferSize(&record->grid);
  // The limit keeps both the block size and the size with its 4-byte prefix within int32. A grid
  // of 4 points takes 184 + 4 * 52 = 392 bytes, and the file 396.
  if (gridBytes > static_cast<uint64_t>(INT32_MAX) - 4) return -1;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[gridBytes + 4]);
  if (!buffer) return -1;
  const int32_t size = static_cast<int32_t>(gridBytes);
  std::memcpy(buffer.get(), &size, 4);
  uint8_t* cursor = buffer.get() + 4;
  // The grid is turned into bytes before the file is opened, so a grid that fails here touches
  // nothing on disk.
  if (WarpGridToMemory(&cursor, buffer.get() + 4 + gridBytes, &record->grid) != 1) return -1;
  lw::AtomicFile file(path.c_str());
  if (file.stream() == nullptr) return -1;
  const bool written = std::fwrite(buffer.get(), 1, gridBytes + 4, file.stream()) == gridBytes + 4;
  return written && file.Commit() ? 1 : -1;
}

int SLW3DMeasureRecord::ReadGridFile(SLW3DMeasureRecord* record, const char* path) {
  if (record == nullptr || path == nullptr || path[0] == 0) return 0;
  File file(lw::OpenForReading(path));
  if (!file) return -1;
  StreamTransferReader reader(file.get());
  const std::optional<uint64_t> length = reader.Remaining();
  if (!length) return -1;
  int32_t size = 0;
  // The length test comes first because the subtraction on the next line is unsigned and would
  // wrap for fewer than 4 bytes.
  if (*length < 4 || !reader.GetValue(&size)) return 0;
  // Checking the count against the file also bounds the allocation below. Bytes beyond the counted
  // block are accepted and ignored.
  if (size <= 0 || static_cast<uint64_t>(size) > *length - 4) return 0;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<uint32_t>(size)]);
  if (!buffer || !reader.Get(buffer.get(), static_cast<uint32_t>(size))) return -1;
  const uint8_t* cursor = buffer.get();
  // Only the grid is replaced; id, kind, name and device keep the caller's values.
  return SLWWarpGrid::ReadFromMemory(&record->grid, &cursor, buffer.get() + size) == 1 ? 1 : -1;
}

}  // namespace lw

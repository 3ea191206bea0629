/*
 * Moves a parameter block and its array of entries between objects, memory ranges and stdio files.
 * The public functions wrap their range or file in a transfer reader or writer, and one pair of
 * templates holds the layout, so both carriers take the same bytes. Reading clears the target
 * first and clears it again on a later failure, so no half-read entries remain.
 */
#include "core/formats/scatter_calib_data.h"

#include <new>

#include "core/runtime/transfer_io.h"

namespace lw {

namespace {

template <typename Writer>
int WriteScatter(Writer& writer, const SLWScatterCalibData* data) {
  if (!writer.Usable() || data == nullptr) return 0;
  // A negative array count is stored as 0, which keeps the written form in step with
  // ScatterCalibDataMemorySize.
  const int32_t count = data->positions.count > 0 ? data->positions.count : 0;
  if (!writer.Put(&data->param, sizeof(data->param)) || !writer.PutValue(count) ||
      !writer.Put(data->positions.data, uint64_t{sizeof(SLWScatterCalibPos)} * count)) {
    return -1;
  }
  return 1;
}

template <typename Reader>
int ReadScatter(Reader& reader, SLWScatterCalibData* data) {
  if (!reader.Usable() || data == nullptr) return 0;
  SLWScatterCalibData::Clear(data);
  int32_t count = 0;
  // The room check comes before Resize, so a false count is refused before it can ask for storage.
  if (!reader.Get(&data->param, sizeof(data->param)) || !reader.GetValue(&count) || count < 0 ||
      !RoomFor(reader, static_cast<uint64_t>(count), sizeof(SLWScatterCalibPos))) {
    SLWScatterCalibData::Clear(data);
    return -1;
  }
  // With a count of 0 the array stays as Clear left it, and nothing more is read.
  if (count > 0) {
    try {
      if (!data->positions.Resize(count)) {
        SLWScatterCalibData::Clear(data);
        return -1;
      }
    } catch (const std::bad_alloc&) {
      SLWScatterCalibData::Clear(data);
      return -1;
    }
    if (!reader.Get(data->positions.data, uint64_t{sizeof(SLWScatterCalibPos)} * count)) {
      SLWScatterCalibData::Clear(data);
      return -1;
    }
  }
  return 1;
}

}  // namespace

void SLWScatterCalibBlock::SetDefaults() {
  for (float& v : value) v = 1.0f;
  value[1] = 1000.0f;
}

void SLWScatterCalibData::Init(SLWScatterCalibData* data) {
  if (data == nullptr) return;
  data->param.SetDefaults();
  data->headerSize = static_cast<int32_t>(sizeof(SLWScatterCalibBlock));
  data->positions.Init();
}

void SLWScatterCalibData::Clear(SLWScatterCalibData* data) {
  if (data == nullptr) return;
  data->positions.Reserve(0, false);
  data->param.SetDefaults();
}

int SLWScatterCalibData::CopyFrom(SLWScatterCalibData* destination,
                                  const SLWScatterCalibData* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  try {
    // Entries go first because only this step can fail; on 0 the destination still has its own
    // parameter block.
    if (!destination->positions.Assign(source->positions)) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  destination->param = source->param;
  return 1;
}

int SLWScatterCalibData::ReadFromMemory(SLWScatterCalibData* data, const uint8_t** cursor,
                                        const uint8_t* end) {
  MemoryTransferReader reader(cursor, end);
  return ReadScatter(reader, data);
}

int SLWScatterCalibData::ReadFromFile(SLWScatterCalibData* data, FILE* file) {
  StreamTransferReader reader(file);
  return ReadScatter(reader, data);
}

uint64_t ScatterCalibDataMemorySize(const SLWScatterCalibData* data) {
  if (data == nullptr) return 0;
  const uint64_t count = data->positions.count > 0 ? data->positions.count : 0;
  // The 4 is the int32 count: one entry gives 44 + 4 + 28 = 76 bytes.
  return sizeof(SLWScatterCalibBlock) + 4 + sizeof(SLWScatterCalibPos) * count;
}

int ScatterCalibDataToMemory(uint8_t** cursor, const uint8_t* end,
                             const SLWScatterCalibData* data) {
  MemoryTransferWriter writer(cursor, end);
  return WriteScatter(writer, data);
}

int ScatterCalibDataToFile(FILE* file, const SLWScatterCalibData* data) {
  StreamTransferWriter writer(file);
  return WriteScatter(writer, data);
}

}  // namespace lw

/*
 * Turns content parts into one binary stream and back, and reads a file's remaining bytes into
 * memory. Parsing walks a bounded cursor over the sections in a fixed order, which building and
 * the size calculation follow too; a change to one layout has to be made in all three. Parsing
 * empties its target on failure, while building cuts its output back to the length it had on
 * entry.
 */
#include "core/api/calibset/calib_content_stream.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "core/imaging/records/calib_transfer.h"
#include "core/runtime/records/resource_list_io.h"

namespace LWRunTimeEnvironement {

namespace {

// These types are copied to and from the stream as raw bytes. Giving one of them a member such as
// a string or vector stops the build here.
static_assert(std::is_trivially_copyable_v<lw::SLWDisplaySplit>);
static_assert(std::is_trivially_copyable_v<SLWCustomResource>);
static_assert(std::is_trivially_copyable_v<lw::SLWCalibCompound>);

// A reader that never passes the end of its bytes.
struct Cursor {
  const uint8_t* at;
  const uint8_t* end;
  size_t Left() const { return static_cast<size_t>(end - at); }
  // Copies with memcpy since the position need not be aligned for an int32_t. When fewer than four
  // bytes are left, nothing is consumed.
  bool Word(int32_t* value) {
    if (Left() < sizeof(*value)) return false;
    std::memcpy(value, at, sizeof(*value));
    at += sizeof(*value);
    return true;
  }
  // A count of records of size bytes each that the bytes left can hold.
  bool Count(size_t size, int32_t* count) {
    if (!Word(count) || *count < 0) return false;
    // Dividing the bytes left avoids a product that could overflow. With 2000 bytes left and 824
    // per record, 2000 / 824 gives 2, so a count of 3 is refused before the caller sizes a vector
    // by it.
    return static_cast<uint64_t>(*count) <= Left() / size;
  }
  // Makes no bounds check of its own: a successful Count for the same record size has to come
  // first.
  template <typename T>
  void Take(T* value) {
    std::memcpy(static_cast<void*>(value), at, sizeof(T));
    at += sizeof(T);
  }
};

constexpr uint8_t kEndRecord[kContentEndRecordSize] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};

// Resets what parsing fills. featureWordKnown, adapterDefs and recordsNeedDisplays keep the values
// they had.
void Empty(CalibContentStream* stream) {
  stream->sections = 0;
  stream->featureWord = 0;
  stream->splits.clear();
  stream->customResources.clear();
  lw::FreeResourceList(&stream->resourceList);
  stream->records.clear();
  stream->payloads.clear();
  stream->skipped.clear();
}

void AppendWord(std::vector<uint8_t>* out, int32_t value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), bytes, bytes + sizeof(value));
}

template <typename T>
void AppendRecord(std::vector<uint8_t>* out, const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), bytes, bytes + sizeof(T));
}

}  // namespace

int ParseCalibContentStream(const uint8_t* data, size_t size, CalibContentStream* stream,
                            int32_t* error) {
  // Gives the failure paths a place to set their bits when the caller passes no error word.
  int32_t ignored = 0;
  if (error == nullptr) error = &ignored;
  if (stream == nullptr) return -1;
  Empty(stream);
  const auto cut = [&]() {
    Empty(stream);
    *error |= kContentErrorStream;
    return -1;
  };
  if (data == nullptr) return cut();
  Cursor in{data, data + size};
  int32_t sections = 0;
  if (!in.Word(&sections) || !in.Word(&stream->featureWord)) return cut();
  stream->sections = static_cast<uint32_t>(sections);
  try {
    int32_t count = 0;
    if ((stream->sections & kContentSplits) != 0) {
      if (!in.Count(kContentSplitSize, &count)) return cut();
      stream->splits.resize(static_cast<size_t>(count));
      for (lw::SLWDisplaySplit& split : stream->splits) in.Take(&split);
    }
    if ((stream->sections & kContentCustomResources) != 0) {
      if (!in.Count(kContentCustomResourceSize, &count)) return cut();
      stream->customResources.resize(static_cast<size_t>(count));
      for (SLWCustomResource& resource : stream->customResources) in.Take(&resource);
    }
    if ((stream->sections & kContentResourceList) != 0) {
      // The reader gets the cursor's own position and moves it on, so the next section starts
      // where the list ended.
      if (lw::ReadResourceList(&stream->resourceList, &in.at, in.end) != 1) return cut();
    }
    if ((stream->sections & kContentRecords) != 0) {
      if (!in.Count(kContentRecordSize, &count)) return cut();
      stream->records.resize(static_cast<size_t>(count));
      for (lw::SLWCalibCompound& record : stream->records) in.Take(&record);
      stream->payloads.resize(stream->records.size());
      // Payloads come after all compound records, not between them. Two records with bytPerCalib
      // 100 and 50 are stored as both records, then 100 bytes, then 50, so the sizes must be
      // loaded before this loop.
      for (size_t i = 0; i < stream->records.size(); ++i) {
        const int32_t bytes = stream->records[i].bytPerCalib;
        if (bytes < 0 || static_cast<size_t>(bytes) > in.Left()) return cut();
        stream->payloads[i].assign(in.at, in.at + bytes);
        in.at += bytes;
      }
      // One zero flag per record: until placement decides otherwise, none is skipped.
      stream->skipped.assign(stream->records.size(), 0);
    }
  } catch (const std::bad_alloc&) {
    Empty(stream);
    *error |= kContentErrorResource;
    return -1;
  }
  // Checks the 36 bytes at the cursor; bytes after them are not looked at.
  if (in.Left() < kContentEndRecordSize ||
      std::memcmp(in.at, kEndRecord, kContentEndRecordSize) != 0) {
    return cut();
  }
  return 1;
}

uint64_t CalibContentStreamSize(const CalibContentParts& parts) {
  // The section word and the feature word. With two splits as the only section the total is 8 + 4
  // + 2 * 824 + 36 = 1696. A section that is marked but has a null part still costs its 4-byte
  // count.
  uint64_t size = 8;
  if ((parts.sections & kContentSplits) != 0) {
    size += 4 + kContentSplitSize * (parts.splits != nullptr ? parts.splits->count : 0);
  }
  if ((parts.sections & kContentCustomResources) != 0) {
    size += 4 + kContentCustomResourceSize *
                    (parts.customResources != nullptr ? parts.customResources->vEntries.count : 0);
  }
  if ((parts.sections & kContentResourceList) != 0) {
    size += parts.resourceList != nullptr ? lw::GetResourceListSize(parts.resourceList) : 4;
  }
  if ((parts.sections & kContentRecords) != 0) {
    size += 4;
    if (parts.records != nullptr) {
      for (const lw::SLWCalibCompound& record : *parts.records) {
        size += kContentRecordSize + static_cast<uint64_t>(record.bytPerCalib);
      }
    }
  }
  return size + kContentEndRecordSize;
}

int BuildCalibContentStream(const CalibContentParts& parts, std::vector<uint8_t>* out) {
  if (out == nullptr) return -1;
  const size_t start = out->size();
  // Drops only what this call appended; bytes the caller already had in out stay.
  const auto fail = [&]() {
    out->resize(start);
    return -1;
  };
  try {
    out->reserve(start + CalibContentStreamSize(parts));
    AppendWord(out, static_cast<int32_t>(parts.sections));
    AppendWord(out, parts.featureWord);
    if ((parts.sections & kContentSplits) != 0) {
      const int32_t count = parts.splits != nullptr ? parts.splits->count : 0;
      AppendWord(out, count);
      for (int32_t i = 0; i < count; ++i) AppendRecord(out, parts.splits->data[i]);
    }
    if ((parts.sections & kContentCustomResources) != 0) {
      const int32_t count =
          parts.customResources != nullptr ? parts.customResources->vEntries.count : 0;
      AppendWord(out, count);
      for (int32_t i = 0; i < count; ++i) {
        AppendRecord(out, parts.customResources->vEntries.data[i]);
      }
    }
    if ((parts.sections & kContentResourceList) != 0) {
      if (parts.resourceList == nullptr) {
        // A missing list is written as a zero word, the same 4 bytes the size calculation counts
        // for it.
        AppendWord(out, 0);
      } else {
        const size_t at = out->size();
        out->resize(at + lw::GetResourceListSize(parts.resourceList));
        // The pointer is taken after the resize, which may move the buffer.
        uint8_t* cursor = out->data() + at;
        if (lw::WriteResourceList(parts.resourceList, &cursor, out->data() + out->size()) != 1) {
          return fail();
        }
      }
    }
    if ((parts.sections & kContentRecords) != 0) {
      const size_t count = parts.records != nullptr ? parts.records->size() : 0;
      // Record i is paired with live[i], so both vectors must have the same length and order.
      if (count > 0 && (parts.live == nullptr || parts.live->size() != count)) return fail();
      AppendWord(out, static_cast<int32_t>(count));
      for (size_t i = 0; i < count; ++i) AppendRecord(out, (*parts.records)[i]);
      for (size_t i = 0; i < count; ++i) {
        const lw::SLWCalibCompound& record = (*parts.records)[i];
        const lw::SLWCalibData* live = (*parts.live)[i];
        // A reader cuts the payloads apart by bytPerCalib alone. If the live data had another
        // size, each later payload and the end record would be read from the wrong place.
        if (live == nullptr || record.bytPerCalib < 0 ||
            lw::CalibDataMemorySize(live) != static_cast<uint64_t>(record.bytPerCalib)) {
          return fail();
        }
        const size_t at = out->size();
        out->resize(at + static_cast<size_t>(record.bytPerCalib));
        uint8_t* cursor = out->data() + at;
        if (record.bytPerCalib > 0 &&
            lw::CalibDataToMemory(&cursor, out->data() + out->size(), live) != 1) {
          return fail();
        }
      }
    }
    out->insert(out->end(), std::begin(kEndRecord), std::end(kEndRecord));
  } catch (const std::bad_alloc&) {
    return fail();
  }
  return 1;
}

int ReadRestOfFile(FILE* file, std::vector<uint8_t>* bytes) {
  if (file == nullptr || bytes == nullptr) return -1;
  bytes->clear();
  uint8_t chunk[65536];
  try {
    for (;;) {
      const size_t got = std::fread(chunk, 1, sizeof(chunk), file);
      bytes->insert(bytes->end(), chunk, chunk + got);
      // A short read means end of file or an error. A file of exactly 131072 bytes takes two full
      // reads and a third that returns 0.
      if (got < sizeof(chunk)) break;
    }
  } catch (const std::bad_alloc&) {
    // The bytes read so far stay in the vector, here and after a read error, so use them only when
    // the result is 1.
    return -1;
  }
  return std::ferror(file) != 0 ? -1 : 1;
}

}  // namespace LWRunTimeEnvironement

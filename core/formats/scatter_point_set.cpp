/*
 * Keeps a header and a list of points, and moves them through two forms: a binary block and a
 * bracketed text file. Block functions wrap memory or a FILE in a transfer object and share one
 * template for each direction. The text loader reads the count line, resets the set, appends
 * points line by line and sets the two header values last. A failure after the old content has
 * been dropped releases the set, so callers never see part of a load.
 */
#include "core/formats/scatter_point_set.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/formats/text_helpers.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/transfer_io.h"

namespace lw {

namespace {

template <typename Writer>
int WritePointSet(Writer& writer, const SLWScatterPointSet* set) {
  if (!writer.Usable() || set == nullptr) return 0;
  // GetScatterPointSetSize treats a negative count as 0 too, so a buffer of that size fits what is
  // written here.
  const int32_t count = set->points.count > 0 ? set->points.count : 0;
  if (!writer.Put(set->header, sizeof(set->header)) || !writer.PutValue(count) ||
      !writer.Put(set->points.data, uint64_t{sizeof(SLWScatterPoint)} * count)) {
    return -1;
  }
  return 1;
}

template <typename Reader>
int ReadPointSet(Reader& reader, SLWScatterPointSet* set) {
  if (!reader.Usable() || set == nullptr) return 0;
  set->Release();
  int32_t count = 0;
  if (!reader.Get(set->header, sizeof(set->header)) || !reader.GetValue(&count)) {
    set->Release();
    return -1;
  }
  // The header just read is kept and the point list stays empty, even for a count such as -3.
  if (count <= 0) return 1;
  // Resize must come after this check, or the count alone would decide how much is allocated.
  if (!RoomFor(reader, static_cast<uint64_t>(count), sizeof(SLWScatterPoint))) {
    set->Release();
    return -1;
  }
  try {
    if (!set->points.Resize(count)) {
      set->Release();
      return -1;
    }
  } catch (const std::bad_alloc&) {
    set->Release();
    return -1;
  }
  if (!reader.Get(set->points.data, uint64_t{sizeof(SLWScatterPoint)} * count)) {
    set->Release();
    return -1;
  }
  return 1;
}

// The point file's lines, 1023 characters at a time; a line ending in CR LF counts as one
// ending in LF, as the text mode of the files' home platform reads it.
constexpr int kPointLineChars = 1023;

// Characters beyond the 1023rd are not dropped: the next call returns them as a line of their own.
// If the cut falls between CR and LF, the LF arrives alone.
bool NextLine(FILE* file, char (&line)[kPointLineChars + 1]) {
  if (std::fgets(line, sizeof(line), file) == nullptr) return false;
  const size_t n = std::strlen(line);
  if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
    line[n - 2] = '\n';
    line[n - 1] = '\0';
  }
  return true;
}

// The next line of at least 2 characters.
bool NextUsableLine(FILE* file, char (&line)[kPointLineChars + 1]) {
  // A blank line is just "\n", length 1, and so is a blank CR LF line once NextLine has shortened
  // it; both are skipped.
  while (NextLine(file, line)) {
    if (std::strlen(line) >= 2) return true;
  }
  return false;
}

// The group after *at: its text [first, first + length); *at moves behind its `]`.
bool NextGroup(const char** at, const char** first, size_t* length) {
  const char* close = nullptr;
  if (!FindBracketGroup(*at, first, &close, length)) return false;
  *at = close + 1;
  return true;
}

// A tab is not a separator and stays part of the value beside it.
bool IsSeparator(char c) {
  return c == ' ' || c == ',';
}

// Up to wanted values of a group, split at runs of spaces and commas. Returns how many there
// were (more than wanted are not looked at).
int SplitGroup(const char* first, size_t length, int wanted, const char** starts,
               const char** ends) {
  // For " 6 ,7,, 8 " the runs of separators collapse and the values are 6, 7 and 8. The starts and
  // ends point into the line buffer, so they hold only until the next line is read.
  const char* p = first;
  const char* stop = first + length;
  int n = 0;
  while (n < wanted) {
    while (p < stop && IsSeparator(*p)) ++p;
    if (p == stop) break;
    starts[n] = p;
    while (p < stop && !IsSeparator(*p)) ++p;
    ends[n] = p;
    ++n;
  }
  return n;
}

// The local arrays hold three entries, so wanted must not exceed 3. A group with fewer values
// fails; values before a bad one may already have been stored.
bool GroupInts(const char** at, int wanted, int32_t* values) {
  const char* first = nullptr;
  size_t length = 0;
  if (!NextGroup(at, &first, &length)) return false;
  const char* starts[3];
  const char* ends[3];
  if (SplitGroup(first, length, wanted, starts, ends) != wanted) return false;
  for (int i = 0; i < wanted; ++i) {
    if (ParseIntToken(starts[i], ends[i], &values[i]) != 1) return false;
  }
  return true;
}

// Lets unique_ptr close the file on every way out of the loader.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// Expects the count line to be consumed already and the set to be reset. It may return -1 or let
// bad_alloc out with some points already appended; the caller then releases the set.
int ReadPointLines(FILE* file, SLWScatterPointSet* set, int32_t count) {
  char line[kPointLineChars + 1];
  for (int32_t k = 0; k < count; ++k) {
    if (!NextUsableLine(file, line)) return -1;
    const char* at = line;
    SLWScatterPoint point{};
    if (!GroupInts(&at, 1, &point.id) || point.id < 0 || !GroupInts(&at, 3, point.a) ||
        !GroupInts(&at, 3, point.b)) {
      return -1;
    }
    // The storage grows with the points read, so a count that lies costs no memory.
    if (set->points.PushBack(point) != 1) return -1;
  }
  // The two closing values must stand on one line, since both groups are taken from the same
  // buffer.
  if (!NextUsableLine(file, line)) return -1;
  const char* at = line;
  const char* first = nullptr;
  size_t length = 0;
  float factor = 0.0f;
  if (!NextGroup(&at, &first, &length) || ParseFloatToken(first, first + length, &factor) != 1) {
    return -1;
  }
  int32_t value = 0;
  if (!NextGroup(&at, &first, &length) || ParseIntToken(first, first + length, &value) != 1) {
    return -1;
  }
  // The header changes only after both values have parsed. A factor of 12.5 becomes 10 and -1
  // becomes 0; the other nine values keep the defaults from Reset.
  set->header[0] = factor < 0.0f ? 0.0f : (factor > 10.0f ? 10.0f : factor);
  set->header[1] = static_cast<float>(value < 0 ? 0 : value);
  return 1;
}

}  // namespace

SLWScatterPointSet::SLWScatterPointSet() {
  SetHeaderDefaults();
  points.Init();
}

void SLWScatterPointSet::SetHeaderDefaults() {
  for (float& v : header) v = 1.0f;
  header[1] = 1000.0f;
}

void SLWScatterPointSet::Reset() {
  if (points.count > 0) points.count = 0;
  SetHeaderDefaults();
}

void SLWScatterPointSet::Release() {
  points.Reserve(0, false);
  SetHeaderDefaults();
}

void SLWScatterPointSet::ReleasePoints() {
  points.Reserve(0, false);
}

int SLWScatterPointSet::CopyFrom(const SLWScatterPointSet& source) {
  if (&source == this) return 1;
  // Copying the points can fail, so the header is overwritten only afterwards.
  if (AssignArray(&points, &source.points) != 1) return 0;
  std::memcpy(header, source.header, sizeof(header));
  return 1;
}

uint64_t GetScatterPointSetSize(const SLWScatterPointSet* set) {
  if (set == nullptr) return 0;
  const uint64_t count = set->points.count > 0 ? set->points.count : 0;
  return sizeof(set->header) + 4 + sizeof(SLWScatterPoint) * count;
}

int WriteScatterPointSet(uint8_t** cursor, const SLWScatterPointSet* set, const uint8_t* end) {
  MemoryTransferWriter writer(cursor, end);
  return WritePointSet(writer, set);
}

int WriteScatterPointSetFile(FILE* file, const SLWScatterPointSet* set) {
  StreamTransferWriter writer(file);
  return WritePointSet(writer, set);
}

int ReadScatterPointSet(const uint8_t** cursor, SLWScatterPointSet* set, const uint8_t* end) {
  MemoryTransferReader reader(cursor, end);
  return ReadPointSet(reader, set);
}

int ReadScatterPointSetFile(FILE* file, SLWScatterPointSet* set) {
  StreamTransferReader reader(file);
  return ReadPointSet(reader, set);
}

int LoadScatterPointFile(SLWScatterPointSet* set, const char* path) {
  if (set == nullptr || path == nullptr) return 0;
  std::unique_ptr<FILE, FileCloser> file(lw::OpenForReading(path));
  if (!file) return 0;
  char line[kPointLineChars + 1];
  // The count must be on the very first line: unlike point lines, a blank line here is not skipped
  // and fails the load.
  if (!NextLine(file.get(), line)) return -1;
  const char* at = line;
  const char* first = nullptr;
  size_t length = 0;
  int32_t count = 0;
  if (!NextGroup(&at, &first, &length) || ParseIntToken(first, first + length, &count) != 1 ||
      count < 0) {
    return -1;
  }
  // Runs only once the count is accepted, so a bad count line leaves the old content alone. Reset
  // keeps the storage for the points to come.
  set->Reset();
  int result = -1;
  try {
    result = ReadPointLines(file.get(), set, count);
  } catch (const std::bad_alloc&) {
    result = -1;
  }
  if (result != 1) set->Release();
  return result;
}

int LoadScatterPointFile(SLWScatterPointSet* set) {
  return LoadScatterPointFile(set, kScatterPointFileName);
}

}  // namespace lw

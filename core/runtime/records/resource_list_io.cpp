/*
 * Turns a start list into its binary form and back. One writer template and one reader template do
 * the work for both memory and files; the public functions check their arguments, pick the
 * matching transfer object and, before reading, empty the list. Unused pipes are skipped both when
 * sizing and when writing, so a buffer of the computed size is filled exactly.
 */
#include "core/runtime/records/resource_list_io.h"

#include <memory>
#include <new>
#include <optional>

#include "core/runtime/files/transfer_io.h"

namespace lw {

namespace {

constexpr uint64_t kPipeHeaderSize = kResourceParamFixedSize + sizeof(int32_t);

bool IsUsed(const SLWResourceParam& node) {
  return node.fixed.bUsed != 0;
}

template <typename Writer>
int WriteList(SLWPresentStartList* list, Writer& writer) {
  int32_t used = 0;
  for (const SLWResourceParam* node = list->nodes.head; node != nullptr; node = node->next) {
    used += IsUsed(*node) ? 1 : 0;
  }
  // The count comes before the nodes in the form, which is why the list is walked once just to
  // count.
  if (!writer.PutValue(used)) return -1;
  for (SLWResourceParam* node = list->nodes.head; node != nullptr; node = node->next) {
    if (!IsUsed(*node)) continue;
    // A negative count is written as 0, the same rule GetResourceListSize uses, so the two stay in
    // step.
    const int32_t n = node->entries.count > 0 ? node->entries.count : 0;
    node->fixed.entriesSize = kResourceParamEntrySize * n + 4;
    if (!writer.Put(&node->fixed, sizeof(node->fixed)) || !writer.PutValue(n)) return -1;
    if (n > 0 && !writer.Put(node->entries.data, uint64_t{sizeof(ResourceParam)} * n)) return -1;
  }
  return 1;
}

// Reads one pipe's entries into node: grows to the count + 5 at once when the input is known
// to hold them, else entry by entry (a stream of unknown size cannot make it allocate for a
// count it does not carry).
template <typename Reader>
bool ReadEntries(SLWResourceParam* node, Reader& reader, int32_t n) {
  // Remaining has a value only when the input's size is known; without it the entries are added
  // one at a time below.
  const std::optional<uint64_t> left = reader.Remaining();
  // n is not negative here, as ReadList has checked it. The product is 64 bits wide because
  // 0x7FFFFFFF entries of 1056 bytes would overflow 32.
  const uint64_t bytes = uint64_t{sizeof(ResourceParam)} * static_cast<uint32_t>(n);
  if (left && bytes > *left) return false;
  if (left && node->entries.Reserve(static_cast<uint32_t>(n) + 5, false) != 1) return false;
  for (int32_t i = 0; i < n; ++i) {
    ResourceParam* slot = node->entries.AddNew();
    if (slot == nullptr || !reader.Get(slot, sizeof(ResourceParam))) return false;
  }
  return true;
}

template <typename Reader>
int ReadList(SLWPresentStartList* list, Reader& reader) {
  int32_t count = 0;
  if (!reader.GetValue(&count) || count < 0) return -1;
  try {
    for (int32_t i = 0; i < count; ++i) {
      // The unique_ptr owns the node until it is completely read, so an early return or a
      // bad_alloc frees it while the nodes already in the list stay.
      auto node = std::make_unique<SLWResourceParam>();
      int32_t n = 0;
      if (!reader.Get(&node->fixed, sizeof(node->fixed)) || !reader.GetValue(&n) || n < 0 ||
          !ReadEntries(node.get(), reader, n)) {
        return -1;
      }
      list->nodes.PushBack(node.release());
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

}  // namespace

uint64_t GetResourceListSize(const SLWPresentStartList* list) {
  uint64_t size = sizeof(int32_t);
  if (list == nullptr) return size;
  for (const SLWResourceParam* node = list->nodes.head; node != nullptr; node = node->next) {
    if (!IsUsed(*node)) continue;
    const uint64_t n = node->entries.count > 0 ? static_cast<uint64_t>(node->entries.count) : 0;
    size += kPipeHeaderSize + kResourceParamEntrySize * n;
  }
  return size;
}

int WriteResourceList(SLWPresentStartList* list, uint8_t** cursor, const uint8_t* end) {
  MemoryTransferWriter writer(cursor, end);
  if (list == nullptr || !writer.Usable()) return 0;
  return WriteList(list, writer);
}

int ReadResourceList(SLWPresentStartList* list, const uint8_t** cursor, const uint8_t* end) {
  if (list == nullptr || cursor == nullptr || *cursor == nullptr || end == nullptr) return 0;
  // Emptied before the first read, so the old nodes are gone even when the input turns out to be
  // too short for its count.
  FreeResourceList(list);
  MemoryTransferReader reader(cursor, end);
  return ReadList(list, reader);
}

int WriteResourceListFile(SLWPresentStartList* list, FILE* file) {
  if (list == nullptr || file == nullptr) return 0;
  StreamTransferWriter writer(file);
  return WriteList(list, writer);
}

int ReadResourceListFile(SLWPresentStartList* list, FILE* file) {
  if (list == nullptr || file == nullptr) return 0;
  FreeResourceList(list);
  StreamTransferReader reader(file);
  return ReadList(list, reader);
}

}  // namespace lw

/*
 * Keeps intrinsics, poses and related parameters of input and output devices in linked lists, with
 * input nodes found by name and output nodes by name and core name. Inside a node, arrays hold
 * entries looked up by width and height. Store calls find or create the node before they add the
 * entry, and get calls copy an entry out. The serializing and deserializing code must handle
 * fields in the same order, and the size calculation must count exactly what is written. Many
 * calls also give a code through an error pointer, which may be null.
 */
#include "core/formats/device_param_lists.h"

#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "core/formats/resolution_entries.h"
#include "core/runtime/files/transfer_io.h"
#include "platform/os/utf_text.h"

namespace lw {

namespace {

// Codes written through the error pointers, where 0 means success. They do not replace the return
// value: merging a null node, for example, returns 1 and still reports kErrNothing.
constexpr int kErrNothing = 1;
constexpr int kErrBadArgument = 13;
constexpr int kErrNotFound = 21;
constexpr int kErrCreate = 37;
constexpr int kErrMemory = 43;

void SetError(int* error, int value) {
  if (error != nullptr) *error = value;
}

bool Named(const char* name) {
  return name != nullptr && name[0] != 0;
}

// A null name is compared as the empty text, so it matches a node without a name. Callers that
// need a real name check it with Named first.
bool SameName(const char (&field)[kDeviceNameBytes], const char* name) {
  return std::strncmp(field, name != nullptr ? name : "", kDeviceNameBytes) == 0;
}

// Zeroing the whole field first leaves no old bytes behind the text, which matters because the
// lists serialize full fields. Copying at most kDeviceNameBytes - 1 characters keeps the last byte
// as terminator; a longer name is cut.
void CopyName(char (&field)[kDeviceNameBytes], const char* name) {
  std::memset(field, 0, sizeof(field));
  if (name != nullptr) std::strncpy(field, name, kDeviceNameBytes - 1);
}

bool IntrinsicKey(const SLWIntrinsicParameter& e, int32_t w, int32_t h) {
  return e.width == w && e.height == h;
}
// The requested size is cast to double, which holds every int32_t exactly, so the plain comparison
// needs no tolerance.
bool PoseKey(const SLWPoseRecord& e, int32_t w, int32_t h) {
  return e.width == static_cast<double>(w) && e.height == static_cast<double>(h);
}
bool ConvertKey(const SLWCameraSpaceConvertParam& e, int32_t w, int32_t h) {
  return e.width == w && e.height == h;
}

// The ValidEntry overloads let MergeEntries and the store calls check any of the three entry types
// by the same name. A size of 0 or less is refused here, and FindEntry would not look for one
// either.
bool ValidEntry(const SLWIntrinsicParameter& e) {
  return e.width > 0 && e.height > 0;
}
bool ValidEntry(const SLWPoseRecord& e) {
  return SLWPoseRecord::IsValid(&e) == 1;
}
bool ValidEntry(const SLWCameraSpaceConvertParam& e) {
  return IsValidConvertParam(&e) == 1;
}

// Linear search for the first entry whose key matches. index is optional and is set to -1 before
// any check, so a caller that passes it never keeps an old position after a miss.
template <typename T, typename Key>
int FindEntry(const SLWArray<T>& array, int32_t w, int32_t h, int32_t* index, Key key) {
  if (index != nullptr) *index = -1;
  if (w <= 0 || h <= 0 || array.count <= 0 || array.data == nullptr) return 0;
  for (int32_t i = 0; i < array.count; ++i) {
    if (key(array.data[i], w, h)) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

// Entries that are not valid are passed over without failing the merge. When StoreResolutionEntry
// returns false the loop stops, and entries merged before that are not taken back.
template <typename T>
bool MergeEntries(SLWArray<T>* destination, const SLWArray<T>& source) {
  for (const T& entry : source) {
    if (ValidEntry(entry) && !StoreResolutionEntry(destination, entry)) return false;
  }
  return true;
}

// Turns an allocation exception into false, so that the Assign methods of the nodes can report 0
// instead of throwing.
template <typename T>
bool CopyArray(SLWArray<T>* destination, const SLWArray<T>& source) {
  try {
    return destination->Assign(source) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Size of what PutArray writes: a 4-byte count, then the entries. Three entries take 4 + 3 *
// sizeof(T) bytes; a count of 0 or less takes only the 4. Widening to uint64_t before multiplying
// keeps a large count from wrapping.
template <typename T>
uint64_t ArrayBytes(const SLWArray<T>& array) {
  return 4 + (array.count > 0 ? uint64_t{static_cast<uint32_t>(array.count)} * sizeof(T) : 0);
}

// A count of 0 or less is written as it stands with no entries after it. GetArray accepts such a
// count as an empty array, so both sides agree on where the next field starts.
template <typename T>
bool PutArray(MemoryTransferWriter& writer, const SLWArray<T>& array) {
  if (!writer.PutValue(array.count)) return false;
  if (array.count <= 0) return true;
  return writer.Put(array.data, uint64_t{static_cast<uint32_t>(array.count)} * sizeof(T));
}

// Count and entries; the count is checked against the bytes left before anything is allocated.
template <typename T>
bool GetArray(MemoryTransferReader& reader, SLWArray<T>* array) {
  int32_t n = 0;
  if (!reader.GetValue(&n)) return false;
  if (n <= 0) return true;
  if (!RoomFor(reader, static_cast<uint64_t>(n), sizeof(T))) return false;
  try {
    if (array->Reserve(static_cast<uint32_t>(n), false) != 1) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!reader.Get(array->data, uint64_t{static_cast<uint32_t>(n)} * sizeof(T))) return false;
  // The count is set only after all entries were read, since Reserve provides room but no
  // contents.
  array->count = n;
  return true;
}

// Find-or-create of the store operations; created tells whether the node is new.
template <typename List, typename Node, typename Finder, typename Namer>
Node* FindOrCreate(List& list, Finder find, Namer name, bool* created) {
  *created = false;
  // An existing node is returned with created false, which later keeps DropCreated from removing a
  // device that was there before the call.
  if (Node* node = find()) return node;
  Node* node = new (std::nothrow) Node();
  if (node == nullptr) return nullptr;
  // The node gets its key before it enters the list, so the list does not hold a new node that a
  // search by name would miss.
  name(node);
  list.PushBack(node);
  *created = true;
  return node;
}

// Undoes FindOrCreate after a failed store. Only a node made by the same call goes; one that was
// found stays with its other entries. The node must not be used after this when created is true.
template <typename List, typename Node>
void DropCreated(List& list, Node* node, bool created) {
  if (created) list.Remove(node);
}

}  // namespace

// ---- input devices ----

SLWInputDeviceParam::SLWInputDeviceParam() {
  intrinsics.Init();
  poses.Init();
  conversions.Init();
}

// Brings the node back to an empty state. Deserialize depends on it, because GetArray leaves the
// array untouched when the stored count is 0.
void SLWInputDeviceParam::Reset() {
  intrinsics.Reserve(0, false);
  poses.Reserve(0, false);
  conversions.Reserve(0, false);
  std::memset(name, 0, sizeof(name));
  std::memset(desc, 0, sizeof(desc));
}

// A null source means reset and counts as success. The texts are copied before the arrays, so a
// result of 0 can leave the new name beside incomplete arrays; CopyLists deletes such a node.
int SLWInputDeviceParam::Assign(const SLWInputDeviceParam* source) {
  if (source == nullptr) {
    Reset();
    return 1;
  }
  if (source == this) return 1;
  std::memcpy(name, source->name, sizeof(name));
  std::memcpy(desc, source->desc, sizeof(desc));
  return CopyArray(&intrinsics, source->intrinsics) && CopyArray(&poses, source->poses) &&
                 CopyArray(&conversions, source->conversions)
             ? 1
             : 0;
}

// Adds the source's valid entries to a node of the same name; desc is not taken over. A null
// source is nothing to do and returns 1, while a different name returns 0. After kErrMemory,
// entries merged earlier remain in this node.
int SLWInputDeviceParam::Merge(const SLWInputDeviceParam* source, int* error) {
  if (source == nullptr) {
    SetError(error, kErrNothing);
    return 1;
  }
  if (std::strncmp(name, source->name, sizeof(name)) != 0) {
    SetError(error, kErrBadArgument);
    return 0;
  }
  if (!MergeEntries(&intrinsics, source->intrinsics) || !MergeEntries(&poses, source->poses) ||
      !MergeEntries(&conversions, source->conversions)) {
    SetError(error, kErrMemory);
    return 0;
  }
  SetError(error, 0);
  return 1;
}

int SLWInputDeviceParam::FindIntrinsics(int32_t w, int32_t h, int32_t* index) const {
  return FindEntry(intrinsics, w, h, index, IntrinsicKey);
}
int SLWInputDeviceParam::FindPoseRecord(int32_t w, int32_t h, int32_t* index) const {
  return FindEntry(poses, w, h, index, PoseKey);
}
int SLWInputDeviceParam::FindConvertParam(int32_t w, int32_t h, int32_t* index) const {
  return FindEntry(conversions, w, h, index, ConvertKey);
}

// Returns the first node in list order, still owned by the list, or null when no name matches.
SLWInputDeviceParam* SLWInputDeviceParamList::Find(const char* name) const {
  for (SLWInputDeviceParam* n = list.head; n != nullptr; n = n->next) {
    if (SameName(n->name, name)) return n;
  }
  return nullptr;
}

// Serves to size the buffer for Serialize: 4 bytes for the node count, then per node 216 for name
// and desc plus the three arrays. A node with empty arrays takes 216 + 3 * 4 = 228 bytes, the
// minimum Deserialize asks for. A field added to Serialize must be added to both numbers.
uint64_t SLWInputDeviceParamList::GetSerializedSize() const {
  uint64_t size = 4;
  for (const SLWInputDeviceParam* n = list.head; n != nullptr; n = n->next) {
    size += 216 + ArrayBytes(n->intrinsics) + ArrayBytes(n->poses) + ArrayBytes(n->conversions);
  }
  return size;
}

// 0 means the writer was not usable and nothing was put; -1 means a write failed part way, so the
// bytes before it do not form a complete list.
int SLWInputDeviceParamList::Serialize(uint8_t** cursor, const uint8_t* end) const {
  MemoryTransferWriter writer(cursor, end);
  if (!writer.Usable()) return 0;
  if (!writer.PutValue(list.count)) return -1;
  for (const SLWInputDeviceParam* n = list.head; n != nullptr; n = n->next) {
    if (!writer.Put(n->name, sizeof(n->name)) || !writer.Put(n->desc, sizeof(n->desc)) ||
        !PutArray(writer, n->intrinsics) || !PutArray(writer, n->poses) ||
        !PutArray(writer, n->conversions)) {
      return -1;
    }
  }
  return 1;
}

int SLWInputDeviceParamList::Deserialize(const uint8_t** cursor, const uint8_t* end) {
  MemoryTransferReader reader(cursor, end);
  if (!reader.Usable()) return 0;
  // The old contents go only after the reader proved usable: a result of 0 leaves the list as it
  // was, while -1 leaves it empty. A stored count of 0 or less gives an empty list and 1.
  Clear();
  int32_t n = 0;
  if (!reader.GetValue(&n)) return -1;
  for (int32_t i = 0; i < n; ++i) {
    // A node record takes at least 228 bytes: a count that cannot be there allocates nothing.
    if (!RoomFor(reader, 1, 228)) {
      Clear();
      return -1;
    }
    SLWInputDeviceParam* node = new (std::nothrow) SLWInputDeviceParam();
    if (node == nullptr) {
      Clear();
      return -1;
    }
    node->Reset();
    if (!reader.Get(node->name, sizeof(node->name)) ||
        !reader.Get(node->desc, sizeof(node->desc)) || !GetArray(reader, &node->intrinsics) ||
        !GetArray(reader, &node->poses) || !GetArray(reader, &node->conversions)) {
      // The node is not in the list yet, so Clear would not reach it and it has to be deleted
      // here.
      delete node;
      Clear();
      return -1;
    }
    list.PushBack(node);
  }
  return 1;
}

namespace {

// The entry of the named device for the resolution: 0 with kErrBadArgument for a bad request and
// kErrNotFound without such an entry.
template <typename T>
int GetInput(const SLWInputDeviceParamList& owner, const char* name, int32_t w, int32_t h, T* out,
             int* error, int (SLWInputDeviceParam::*find)(int32_t, int32_t, int32_t*) const,
             SLWArray<T> SLWInputDeviceParam::*array) {
  if (!Named(name) || w <= 0 || h <= 0 || out == nullptr) {
    SetError(error, kErrBadArgument);
    return 0;
  }
  // The index comes from the method behind find and is then applied to the member behind array, so
  // callers must pass the two that belong together, such as FindPoseRecord with poses.
  const SLWInputDeviceParam* node = owner.Find(name);
  int32_t index = -1;
  if (node == nullptr || (node->*find)(w, h, &index) == 0) {
    SetError(error, kErrNotFound);
    return 0;
  }
  *out = (node->*array).data[index];
  SetError(error, 0);
  return 1;
}

}  // namespace

int SLWInputDeviceParamList::GetIntrinsics(const char* name, int32_t w, int32_t h,
                                           SLWIntrinsicParameter* out, int* error) const {
  return GetInput(*this, name, w, h, out, error, &SLWInputDeviceParam::FindIntrinsics,
                  &SLWInputDeviceParam::intrinsics);
}

int SLWInputDeviceParamList::GetPoseRecord(const char* name, int32_t w, int32_t h,
                                           SLWPoseRecord* out, int* error) const {
  // Zeroed before the lookup, so a failed call leaves a zero record. GetIntrinsics and
  // GetConvertParam leave *out as it was on failure.
  if (out != nullptr) std::memset(out, 0, sizeof(*out));
  return GetInput(*this, name, w, h, out, error, &SLWInputDeviceParam::FindPoseRecord,
                  &SLWInputDeviceParam::poses);
}

int SLWInputDeviceParamList::GetConvertParam(const char* name, int32_t w, int32_t h,
                                             SLWCameraSpaceConvertParam* out) const {
  return GetInput(*this, name, w, h, out, nullptr, &SLWInputDeviceParam::FindConvertParam,
                  &SLWInputDeviceParam::conversions);
}

namespace {

// Shared path of the input store calls, which check name and entry first. Both a missing node and
// a failed entry return -1; nodeFailed tells them apart, since only the second sets *error here.
template <typename T>
int StoreInput(SLWInputDeviceParamList& owner, const char* name, const T& entry,
               SLWArray<T> SLWInputDeviceParam::*array, int* error, bool* nodeFailed) {
  bool created = false;
  SLWInputDeviceParam* node = FindOrCreate<decltype(owner.list), SLWInputDeviceParam>(
      owner.list, [&] { return owner.Find(name); },
      [&](SLWInputDeviceParam* n) { CopyName(n->name, name); }, &created);
  *nodeFailed = node == nullptr;
  if (node == nullptr) return -1;
  if (!StoreResolutionEntry(&(node->*array), entry)) {
    DropCreated(owner.list, node, created);
    SetError(error, kErrMemory);
    return -1;
  }
  return 1;
}

}  // namespace

int SLWInputDeviceParamList::StoreIntrinsics(const char* name, const SLWIntrinsicParameter& entry) {
  if (!Named(name) || !ValidEntry(entry)) return 0;
  bool nodeFailed = false;
  return StoreInput(*this, name, entry, &SLWInputDeviceParam::intrinsics, nullptr, &nodeFailed);
}

int SLWInputDeviceParamList::StorePoseRecord(const char* name, const SLWPoseRecord& record,
                                             int* error) {
  if (!Named(name) || !ValidEntry(record)) {
    SetError(error, kErrBadArgument);
    return 0;
  }
  bool nodeFailed = false;
  const int result =
      StoreInput(*this, name, record, &SLWInputDeviceParam::poses, error, &nodeFailed);
  // StoreInput has already set kErrMemory if the entry could not be stored, so only the failure to
  // create the node still needs its code.
  if (nodeFailed) SetError(error, kErrCreate);
  if (result == 1) SetError(error, 0);
  return result;
}

int SLWInputDeviceParamList::StoreConvertParam(const char* name,
                                               const SLWCameraSpaceConvertParam& entry) {
  if (!Named(name) || !ValidEntry(entry)) return 0;
  bool nodeFailed = false;
  return StoreInput(*this, name, entry, &SLWInputDeviceParam::conversions, nullptr, &nodeFailed);
}

int SLWInputDeviceParamList::ListDevices(DeviceNameArray* names, int32_t w, int32_t h,
                                         int* error) const {
  if (names == nullptr) {
    SetError(error, kErrNothing);
    return 0;
  }
  // Resetting only the count lets a caller reuse the array and its capacity over several calls.
  names->count = 0;
  if (list.count <= 0) {
    SetError(error, kErrNotFound);
    return 1;
  }
  try {
    // Room for all nodes is made up front, because the loop adds at most one name per node and
    // runs outside the try block. With 12 devices and a capacity of 8, this reserves 17.
    if (names->capacity < static_cast<uint32_t>(list.count) &&
        names->Reserve(static_cast<uint32_t>(list.count) + 5, false) != 1) {
      SetError(error, kErrMemory);
      return 0;
    }
  } catch (const std::bad_alloc&) {
    SetError(error, kErrMemory);
    return 0;
  }
  for (const SLWInputDeviceParam* n = list.head; n != nullptr; n = n->next) {
    const bool holdsAny = n->intrinsics.count > 0 || n->poses.count > 0 || n->conversions.count > 0;
    // Lists named devices that have intrinsics for exactly this size. FindIntrinsics refuses a
    // width or height of 0 or less, so such a request gives an empty array with result 1 and error
    // 0.
    if (n->name[0] == 0 || !holdsAny || n->FindIntrinsics(w, h, nullptr) == 0) continue;
    SLWDeviceName entry;
    // The length comes from the destination, so entry.text must not be larger than the node's name
    // field.
    std::memcpy(entry.text, n->name, sizeof(entry.text));
    names->PushBack(entry);
  }
  SetError(error, 0);
  return 1;
}

namespace {

// Walks the source: named nodes merge into the destination's node of the same key or move
// over; unnamed ones stay in the source.
template <typename ListT, typename Node, typename Finder>
int MergeLists(ListT* source, ListT* destination, int* error, Finder find) {
  if (source == nullptr || destination == nullptr) {
    SetError(error, kErrNothing);
    return 0;
  }
  Node* n = source->list.head;
  while (n != nullptr) {
    // The next node is read first, because moving n to the other list changes its links.
    Node* next = n->next;
    if (n->name[0] != 0) {
      if (Node* target = find(*destination, *n)) {
        // Merge has set the error code. Nodes handled before the failure stay merged or moved, so
        // neither list returns to its earlier state.
        if (target->Merge(n, error) != 1) return 0;
      } else {
        // Moving hands the node over without copying its arrays; it must leave the source before
        // it is linked again. If the source holds A and B and the destination holds A, then B
        // moves and the source keeps its A after the merge.
        source->list.Unlink(n);
        destination->list.PushBack(n);
      }
    }
    n = next;
  }
  SetError(error, 0);
  return 1;
}

// Replaces the destination with copies of the named nodes that keep accepts. The destination is
// cleared before the source is read, so the two must be different lists. After a failure the
// destination is empty, with kErrMemory when a node could not be allocated and kErrCreate when
// filling it failed.
template <typename ListT, typename Node, typename Keep>
int CopyLists(ListT* destination, const ListT* source, int* error, Keep keep) {
  if (destination == nullptr || source == nullptr) {
    SetError(error, kErrNothing);
    return 0;
  }
  destination->Clear();
  for (const Node* n = source->list.head; n != nullptr; n = n->next) {
    if (n->name[0] == 0 || !keep(*n)) continue;
    Node* copy = new (std::nothrow) Node();
    if (copy == nullptr) {
      destination->Clear();
      SetError(error, kErrMemory);
      return 0;
    }
    if (copy->Assign(n) != 1) {
      delete copy;
      destination->Clear();
      SetError(error, kErrCreate);
      return 0;
    }
    destination->list.PushBack(copy);
  }
  SetError(error, 0);
  return 1;
}

}  // namespace

// The name alone is the key of an input device. The source is changed, since nodes without a
// counterpart move out of it.
int SLWInputDeviceParamList::Merge(SLWInputDeviceParamList* source,
                                   SLWInputDeviceParamList* destination, int* error) {
  return MergeLists<SLWInputDeviceParamList, SLWInputDeviceParam>(
      source, destination, error,
      [](const SLWInputDeviceParamList& d, const SLWInputDeviceParam& n) {
        return d.Find(n.name);
      });
}

// Only devices with at least one intrinsics entry are copied; a device with just poses or
// conversions is left out.
int SLWInputDeviceParamList::CopyFrom(SLWInputDeviceParamList* destination,
                                      const SLWInputDeviceParamList* source, int* error) {
  return CopyLists<SLWInputDeviceParamList, SLWInputDeviceParam>(
      destination, source, error,
      [](const SLWInputDeviceParam& n) { return n.intrinsics.count > 0; });
}

// ---- output devices ----

SLWOutputDeviceParam::SLWOutputDeviceParam() {
  intrinsics.Init();
  poses.Init();
}

// Clears the two fixed records along with texts and arrays, so a node that is filled only in part
// holds zeros elsewhere.
void SLWOutputDeviceParam::Reset() {
  intrinsics.Reserve(0, false);
  poses.Reserve(0, false);
  std::memset(name, 0, sizeof(name));
  std::memset(coreName, 0, sizeof(coreName));
  std::memset(desc, 0, sizeof(desc));
  std::memset(&extended, 0, sizeof(extended));
  std::memset(&externParam, 0, sizeof(externParam));
}

namespace {

// Copies the parts of fixed size, which cannot fail. The arrays need memory and are left to
// Assign, which reports their result.
void CopyOutputHeader(SLWOutputDeviceParam* to, const SLWOutputDeviceParam& from) {
  std::memcpy(to->name, from.name, sizeof(to->name));
  std::memcpy(to->coreName, from.coreName, sizeof(to->coreName));
  std::memcpy(to->desc, from.desc, sizeof(to->desc));
  to->extended = from.extended;
  to->externParam = from.externParam;
}

}  // namespace

int SLWOutputDeviceParam::Assign(const SLWOutputDeviceParam* source) {
  if (source == nullptr) {
    Reset();
    return 1;
  }
  if (source == this) return 1;
  CopyOutputHeader(this, *source);
  return CopyArray(&intrinsics, source->intrinsics) && CopyArray(&poses, source->poses) ? 1 : 0;
}

// Both name and core name must agree. The arrays are combined entry by entry, but extended and
// externParam are replaced by the source's, even if those are all zero, and only after both arrays
// were merged. desc keeps its own text.
int SLWOutputDeviceParam::Merge(const SLWOutputDeviceParam* source, int* error) {
  if (source == nullptr) {
    SetError(error, kErrNothing);
    return 1;
  }
  if (std::strncmp(name, source->name, sizeof(name)) != 0 ||
      std::strncmp(coreName, source->coreName, sizeof(coreName)) != 0) {
    SetError(error, kErrBadArgument);
    return 0;
  }
  if (!MergeEntries(&intrinsics, source->intrinsics) || !MergeEntries(&poses, source->poses)) {
    SetError(error, kErrMemory);
    return 0;
  }
  extended = source->extended;
  externParam = source->externParam;
  SetError(error, 0);
  return 1;
}

int SLWOutputDeviceParam::FindIntrinsics(int32_t w, int32_t h, int32_t* index) const {
  return FindEntry(intrinsics, w, h, index, IntrinsicKey);
}
int SLWOutputDeviceParam::FindPoseRecord(int32_t w, int32_t h, int32_t* index) const {
  return FindEntry(poses, w, h, index, PoseKey);
}

// Without a core name only a node whose core name is empty matches, not just any node of that
// name. Given nodes (D, empty) and (D, x), a request for D finds the first, D with x the second,
// and D with y gives null.
SLWOutputDeviceParam* SLWOutputDeviceParamList::FindDisplay(const char* name,
                                                            const char* coreName) const {
  const bool withCore = Named(coreName);
  for (SLWOutputDeviceParam* n = list.head; n != nullptr; n = n->next) {
    if (!SameName(n->name, name)) continue;
    if (withCore ? SameName(n->coreName, coreName) : n->coreName[0] == 0) return n;
  }
  return nullptr;
}

// coreNamedOnly must have the same value here and in Serialize, or the size does not fit the nodes
// that are written.
uint64_t SLWOutputDeviceParamList::GetSerializedSize(int coreNamedOnly) const {
  uint64_t size = 4;
  for (const SLWOutputDeviceParam* n = list.head; n != nullptr; n = n->next) {
    if (coreNamedOnly != 0 && n->coreName[0] == 0) continue;
    size += kOutputDeviceHeaderBytes + ArrayBytes(n->intrinsics) + ArrayBytes(n->poses);
  }
  return size;
}

int SLWOutputDeviceParamList::Serialize(uint8_t** cursor, const uint8_t* end,
                                        int coreNamedOnly) const {
  MemoryTransferWriter writer(cursor, end);
  if (!writer.Usable()) return 0;
  int32_t n = 0;
  // The count stands in front of the records, so the nodes that pass the filter are counted first;
  // list.count would be too high when some are left out. This condition and the one in the writing
  // loop must stay exact opposites.
  for (const SLWOutputDeviceParam* node = list.head; node != nullptr; node = node->next) {
    if (coreNamedOnly == 0 || node->coreName[0] != 0) ++n;
  }
  if (!writer.PutValue(n)) return -1;
  for (const SLWOutputDeviceParam* node = list.head; node != nullptr; node = node->next) {
    if (coreNamedOnly != 0 && node->coreName[0] == 0) continue;
    if (!writer.Put(node->name, sizeof(node->name)) ||
        !writer.Put(node->coreName, sizeof(node->coreName)) ||
        !writer.Put(node->desc, sizeof(node->desc)) ||
        !writer.Put(&node->extended, sizeof(node->extended)) ||
        !writer.Put(&node->externParam, sizeof(node->externParam)) ||
        !PutArray(writer, node->intrinsics) || !PutArray(writer, node->poses)) {
      return -1;
    }
  }
  return 1;
}

int SLWOutputDeviceParamList::Deserialize(const uint8_t** cursor, const uint8_t* end) {
  MemoryTransferReader reader(cursor, end);
  if (!reader.Usable()) return 0;
  Clear();
  int32_t n = 0;
  if (!reader.GetValue(&n)) return -1;
  for (int32_t i = 0; i < n; ++i) {
    // The smallest record is the fixed header plus two array counts of 4 bytes each. Checking this
    // for every node stops a too large count before another node is allocated.
    if (!RoomFor(reader, 1, kOutputDeviceHeaderBytes + 8)) {
      Clear();
      return -1;
    }
    SLWOutputDeviceParam* node = new (std::nothrow) SLWOutputDeviceParam();
    if (node == nullptr) {
      Clear();
      return -1;
    }
    node->Reset();
    if (!reader.Get(node->name, sizeof(node->name)) ||
        !reader.Get(node->coreName, sizeof(node->coreName)) ||
        !reader.Get(node->desc, sizeof(node->desc)) ||
        !reader.Get(&node->extended, sizeof(node->extended)) ||
        !reader.Get(&node->externParam, sizeof(node->externParam)) ||
        !GetArray(reader, &node->intrinsics) || !GetArray(reader, &node->poses)) {
      delete node;
      Clear();
      return -1;
    }
    list.PushBack(node);
  }
  return 1;
}

namespace {

// Sets *error only on failure; on success the caller writes 0 once its own part is done.
const SLWOutputDeviceParam* FindForGet(const SLWOutputDeviceParamList& owner, const char* name,
                                       const char* coreName, int* error) {
  if (!Named(name)) {
    SetError(error, kErrBadArgument);
    return nullptr;
  }
  const SLWOutputDeviceParam* node = owner.FindDisplay(name, coreName);
  if (node == nullptr) SetError(error, kErrNotFound);
  return node;
}

// The entry of the display for the resolution: 0 with kErrBadArgument for a bad request and
// kErrNotFound without the display or such an entry.
template <typename T>
int GetOutput(const SLWOutputDeviceParamList& owner, const char* name, const char* coreName,
              int32_t w, int32_t h, T* out, int* error,
              int (SLWOutputDeviceParam::*find)(int32_t, int32_t, int32_t*) const,
              SLWArray<T> SLWOutputDeviceParam::*array) {
  // Size and target are checked before the name, so a bad size gives kErrBadArgument even for a
  // display that is not in the list.
  if (w < 1 || h < 1 || out == nullptr) {
    SetError(error, kErrBadArgument);
    return 0;
  }
  const SLWOutputDeviceParam* node = FindForGet(owner, name, coreName, error);
  int32_t index = -1;
  if (node == nullptr) return 0;
  if ((node->*find)(w, h, &index) == 0) {
    SetError(error, kErrNotFound);
    return 0;
  }
  *out = (node->*array).data[index];
  SetError(error, 0);
  return 1;
}

}  // namespace

int SLWOutputDeviceParamList::GetExternParameter(const char* name, const char* coreName,
                                                 SLWExternParameter* out, int* error) const {
  // Cleared first, so that a caller who ignores the result finds zeros instead of an old record
  // when the display is missing.
  if (out != nullptr) std::memset(out, 0, sizeof(*out));
  const SLWOutputDeviceParam* node = FindForGet(*this, name, coreName, error);
  if (node == nullptr || out == nullptr) return 0;
  *out = node->externParam;
  SetError(error, 0);
  return 1;
}

int SLWOutputDeviceParamList::GetExtendedParameter(const char* name, const char* coreName,
                                                   SLWExtendedParameter* out, int* error) const {
  if (out != nullptr) std::memset(out, 0, sizeof(*out));
  const SLWOutputDeviceParam* node = FindForGet(*this, name, coreName, error);
  if (node == nullptr || out == nullptr) return 0;
  *out = node->extended;
  SetError(error, 0);
  return 1;
}

int SLWOutputDeviceParamList::GetIntrinsics(const char* name, const char* coreName, int32_t w,
                                            int32_t h, SLWIntrinsicParameter* out,
                                            int* error) const {
  return GetOutput(*this, name, coreName, w, h, out, error, &SLWOutputDeviceParam::FindIntrinsics,
                   &SLWOutputDeviceParam::intrinsics);
}

int SLWOutputDeviceParamList::GetPoseRecord(const char* name, const char* coreName, int32_t w,
                                            int32_t h, SLWPoseRecord* out, int* error) const {
  if (out != nullptr) std::memset(out, 0, sizeof(*out));
  return GetOutput(*this, name, coreName, w, h, out, error, &SLWOutputDeviceParam::FindPoseRecord,
                   &SLWOutputDeviceParam::poses);
}

namespace {

// The search and the naming must use the same key: without a core name the new node's coreName is
// not set from the request, and FindDisplay looks for an empty one.
SLWOutputDeviceParam* FindOrCreateDisplay(SLWOutputDeviceParamList& owner, const char* name,
                                          const char* coreName, bool* created) {
  return FindOrCreate<decltype(owner.list), SLWOutputDeviceParam>(
      owner.list, [&] { return owner.FindDisplay(name, coreName); },
      [&](SLWOutputDeviceParam* n) {
        CopyName(n->name, name);
        if (Named(coreName)) CopyName(n->coreName, coreName);
      },
      created);
}

}  // namespace

int SLWOutputDeviceParamList::StoreExternParameter(const char* name, const char* coreName,
                                                   SLWExternParameter* record, int* error) {
  if (!Named(name) || record == nullptr) {
    SetError(error, kErrBadArgument);
    return 0;
  }
  bool created = false;
  SLWOutputDeviceParam* node = FindOrCreateDisplay(*this, name, coreName, &created);
  if (node == nullptr) {
    SetError(error, kErrCreate);
    return -1;
  }
  // This works on the caller's record, which is why record is not const: the caller sees whatever
  // is cleared here, and the node stores the record in that state.
  ClearUnreadableExternFiles(record);
  // A plain copy cannot fail, so unlike the entry stores this one needs no DropCreated. The node
  // may hold no arrays at all; CopyFrom does not copy such a node.
  node->externParam = *record;
  SetError(error, 0);
  return 1;
}

// Returns 0 for a missing name or an entry that is not valid, and -1 when either the node or the
// entry could not be stored; there is no code to tell these two apart.
int SLWOutputDeviceParamList::StoreIntrinsics(const char* name, const char* coreName,
                                              const SLWIntrinsicParameter& entry) {
  if (!Named(name) || !ValidEntry(entry)) return 0;
  bool created = false;
  SLWOutputDeviceParam* node = FindOrCreateDisplay(*this, name, coreName, &created);
  if (node == nullptr) return -1;
  if (!StoreResolutionEntry(&node->intrinsics, entry)) {
    DropCreated(list, node, created);
    return -1;
  }
  return 1;
}

int SLWOutputDeviceParamList::StorePoseRecord(const char* name, const char* coreName,
                                              const SLWPoseRecord& record, int* error) {
  if (!Named(name) || !ValidEntry(record)) {
    SetError(error, kErrBadArgument);
    return 0;
  }
  bool created = false;
  SLWOutputDeviceParam* node = FindOrCreateDisplay(*this, name, coreName, &created);
  if (node == nullptr) {
    SetError(error, kErrCreate);
    return -1;
  }
  if (!StoreResolutionEntry(&node->poses, record)) {
    // Without this, a failed first store would leave an empty display in the list that later
    // lookups would find.
    DropCreated(list, node, created);
    SetError(error, kErrMemory);
    return -1;
  }
  SetError(error, 0);
  return 1;
}

// Gives the core name to nodes that have none and leaves the others alone; an empty argument
// changes nothing, and both cases return 1. Afterwards the changed nodes are found only by a
// request with that core name, no longer by display name alone.
int SLWOutputDeviceParamList::SetMissingCoreNames(const char* coreName) {
  if (!Named(coreName)) return 1;
  for (SLWOutputDeviceParam* n = list.head; n != nullptr; n = n->next) {
    if (n->coreName[0] == 0) CopyName(n->coreName, coreName);
  }
  return 1;
}

int SLWOutputDeviceParamList::Merge(SLWOutputDeviceParamList* source,
                                    SLWOutputDeviceParamList* destination, int* error) {
  return MergeLists<SLWOutputDeviceParamList, SLWOutputDeviceParam>(
      source, destination, error,
      [](const SLWOutputDeviceParamList& d, const SLWOutputDeviceParam& n) {
        for (SLWOutputDeviceParam* t = d.list.head; t != nullptr; t = t->next) {
          // Both fields form the key, so the same display name under two core names stays two
          // nodes, and an empty core name meets only an empty one.
          if (std::strncmp(t->name, n.name, kDeviceNameBytes) == 0 &&
              std::strncmp(t->coreName, n.coreName, kDeviceNameBytes) == 0) {
            return t;
          }
        }
        // The cast gives both return statements the same type; a bare nullptr would make the
        // deduced return type of the lambda conflict.
        return static_cast<SLWOutputDeviceParam*>(nullptr);
      });
}

// Copies only displays that have both poses and intrinsics. A display with just one of them is
// dropped along with its extended and extern records.
int SLWOutputDeviceParamList::CopyFrom(SLWOutputDeviceParamList* destination,
                                       const SLWOutputDeviceParamList* source, int* error) {
  return CopyLists<SLWOutputDeviceParamList, SLWOutputDeviceParam>(
      destination, source, error,
      [](const SLWOutputDeviceParam& n) { return n.poses.count > 0 && n.intrinsics.count > 0; });
}

// Takes the description as the name and falls back to the unique id only when the description is
// empty. A description that fails the strict conversion gives false without trying the id.
bool DisplayParameterName(const SLWDeviceInfo& display, std::string* name) {
  // Stops at the terminator or at the end of the field, so a text that fills its field completely
  // is not read past the end.
  const auto field = [](const char16_t* text, size_t size) {
    size_t n = 0;
    while (n < size && text[n] != u'\0') ++n;
    return std::u16string_view(text, n);
  };
  std::u16string_view text = field(display.descStr, std::size(display.descStr));
  if (text.empty()) text = field(display.uidStr, std::size(display.uidStr));
  std::string converted;
  // The conversion goes into a local string, so *name keeps its value whenever the function
  // returns false.
  if (text.empty() || !lwos::Utf16ToUtf8Strict(text, &converted)) return false;
  *name = std::move(converted);
  return true;
}

}  // namespace lw

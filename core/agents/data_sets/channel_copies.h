#pragma once
// Channel copies shared by the data-set classes that keep plain records and arrays: a record
// copied out or in (a write without source restores its default), an address handed out, and
// arrays copied whole. Results follow the channel convention: 1 done, -1 for a missing
// destination or a copy that failed (another element size, exhausted memory).
#include <cstring>
#include <new>
#include <type_traits>

#include "core/runtime/array.h"
#include "core/runtime/content_space_info.h"
#include "core/runtime/gui_ctrl_data.h"

namespace LWRunTimeEnvironement {

template <typename T>
int ReadRecord(const T& value, void* destination) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (destination == nullptr) return -1;
  std::memcpy(destination, &value, sizeof(T));
  return 1;
}

template <typename T>
int WriteRecord(T* value, const void* source, const T& defaults) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (source == nullptr) {
    *value = defaults;
  } else {
    std::memcpy(static_cast<void*>(value), source, sizeof(T));
  }
  return 1;
}

inline int HandOutAddress(const void* address, void* destination) {
  if (destination == nullptr) return -1;
  std::memcpy(destination, &address, sizeof(address));
  return 1;
}

// target = a copy of source's elements and count; false for another element size or when
// memory runs out (target then as Assign leaves it).
template <typename T, typename E>
bool CopyArray(lw::SLWArray<T, E>* target, const lw::SLWArray<T, E>& source) {
  try {
    return target->Assign(source) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Reads into the caller's array (the destination).
template <typename T, typename E>
int ReadArray(const lw::SLWArray<T, E>& array, void* destination) {
  if (destination == nullptr) return -1;
  return CopyArray(static_cast<lw::SLWArray<T, E>*>(destination), array) ? 1 : -1;
}

// Writes from the caller's array; without source the array is emptied (storage kept).
template <typename T, typename E>
int WriteArray(lw::SLWArray<T, E>* array, const void* source) {
  if (source == nullptr) {
    array->count = 0;
    return 1;
  }
  return CopyArray(array, *static_cast<const lw::SLWArray<T, E>*>(source)) ? 1 : -1;
}

// Session progress {maximum, 0, step, position}, four words copied whole.
inline constexpr int32_t kDefaultProgress[4] = {100, 0, 10, 0};

inline int ReadProgress(const int32_t (&progress)[4], void* destination) {
  if (destination == nullptr) return -1;
  std::memcpy(destination, progress, sizeof(progress));
  return 1;
}

inline int WriteProgress(int32_t (&progress)[4], const void* source) {
  std::memcpy(progress, source != nullptr ? source : kDefaultProgress, sizeof(progress));
  return 1;
}

// The content-space summary list: first word and entries; without source the entries are
// freed and the first word is 0.
inline int ReadContentSpaces(const lw::SLWContentSpaceInfoList& list, void* destination) {
  if (destination == nullptr) return -1;
  auto* target = static_cast<lw::SLWContentSpaceInfoList*>(destination);
  return lw::AssignContentSpaceList(target, &list) == 1 ? 1 : -1;
}

inline int WriteContentSpaces(lw::SLWContentSpaceInfoList* list, const void* source) {
  if (source == nullptr) {
    lw::FreeContentSpaceList(list);
    return 1;
  }
  const auto* from = static_cast<const lw::SLWContentSpaceInfoList*>(source);
  return lw::AssignContentSpaceList(list, from) == 1 ? 1 : -1;
}

// A control-data block copied deep both ways; without source its buffers are freed.
inline int ReadCtrlBlock(const lw::SLWUMA_GUICtrlData& block, void* destination) {
  if (destination == nullptr) return -1;
  return lw::CopyGUICtrlData(static_cast<lw::SLWUMA_GUICtrlData*>(destination), &block) == 1 ? 1
                                                                                             : -1;
}

inline int WriteCtrlBlock(lw::SLWUMA_GUICtrlData* block, const void* source) {
  return lw::AssignGUICtrlData(block, static_cast<const lw::SLWUMA_GUICtrlData*>(source)) == 1 ? 1
                                                                                               : -1;
}

}  // namespace LWRunTimeEnvironement

#pragma once
// Channel copies shared by the data-set classes that keep plain records and arrays: a record
// copied out or in (a write without source restores its default), an address handed out, arrays,
// lists and control-data blocks copied whole. Results follow the channel convention: 1 done, -1
// for a missing destination or a copy that failed (another element size, exhausted memory).
#include <cstring>
#include <new>

#include "core/runtime/base/array.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/content_space_info.h"

namespace LWRunTimeEnvironement {

template <typename T>
int CopyOut(const T& value, void* destination) {
  if (destination == nullptr) return -1;
  std::memcpy(static_cast<void*>(destination), static_cast<const void*>(&value), sizeof(T));
  return 1;
}

// Copies source into value, or defaults without source. 1.
template <typename T>
int CopyIn(T* value, const void* source, const T& defaults) {
  std::memcpy(static_cast<void*>(value),
              source != nullptr ? source : static_cast<const void*>(&defaults), sizeof(T));
  return 1;
}

// The address of a member, valid while the caller holds the data set's lock.
inline int HandOutAddress(const void* address, void* destination) {
  if (destination == nullptr) return -1;
  std::memcpy(destination, &address, sizeof(address));
  return 1;
}

// target = a copy of source's elements and count; false for another element size, a source
// that claims more elements than it holds, or when memory runs out (target then unchanged).
template <typename T, typename E>
bool CopyArray(lw::SLWArray<T, E>* target, const lw::SLWArray<T, E>& source) {
  return lw::AssignArray(target, &source) == 1;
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

// The content-space summary list: first word and entries; without source the entries are
// freed and the first word is 0.
inline int ReadContentSpaces(const lw::SLWContentSpaceInfoList& list, void* destination) {
  if (destination == nullptr) return -1;
  auto* target = static_cast<lw::SLWContentSpaceInfoList*>(destination);
  return target->Assign(list) == 1 ? 1 : -1;
}

inline int WriteContentSpaces(lw::SLWContentSpaceInfoList* list, const void* source) {
  if (source == nullptr) {
    lw::FreeContentSpaceList(list);
    return 1;
  }
  const auto* from = static_cast<const lw::SLWContentSpaceInfoList*>(source);
  return list->Assign(*from) == 1 ? 1 : -1;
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

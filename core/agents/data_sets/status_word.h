#pragma once
// The status word of change bits that many data-set classes keep on one channel: any agent reads
// it, only the owner writes it, and a write without source stores 0.
#include <atomic>
#include <cstdint>
#include <cstring>

namespace LWRunTimeEnvironement {

class CLWAgent;

// 1 copied, -1 for a null destination.
inline int ReadStatusWord(int32_t status, void* destination) {
  if (destination == nullptr) return -1;
  std::memcpy(destination, &status, sizeof(status));
  return 1;
}

// 1 written, 0 (unchanged) when the writer is not the owner.
inline int WriteStatusWord(int32_t* status, const void* source, const CLWAgent* writer,
                           const CLWAgent* owner) {
  if (writer != owner) return 0;
  int32_t value = 0;
  if (source != nullptr) std::memcpy(&value, source, sizeof(value));
  *status = value;
  return 1;
}

// The same for a status word whose bits other agents set and clear while readers hold the data
// set shared: every change is one atomic operation.
inline int ReadStatusWord(const std::atomic<uint32_t>& status, void* destination) {
  if (destination == nullptr) return -1;
  const uint32_t value = status.load();
  std::memcpy(destination, &value, sizeof(value));
  return 1;
}

// Stores the source's word, 0 without source.
inline void StoreStatusWord(std::atomic<uint32_t>* status, const void* source) {
  uint32_t value = 0;
  if (source != nullptr) std::memcpy(&value, source, sizeof(value));
  status->store(value);
}

inline int WriteStatusWord(std::atomic<uint32_t>* status, const void* source,
                           const CLWAgent* writer, const CLWAgent* owner) {
  if (writer != owner) return 0;
  StoreStatusWord(status, source);
  return 1;
}

}  // namespace LWRunTimeEnvironement

#pragma once
// Checks on the leading words of a record, for records that share the shape without sharing a
// type: an extent in words 2 and 3, a resource number in word 1.
#include <cstdint>
#include <cstring>

namespace lw {

namespace detail {
template <class Record>
int32_t RecordWord(const Record& record, size_t index) {
  int32_t word;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(&record) + index * sizeof(word),
              sizeof(word));
  return word;
}
}  // namespace detail

// True when the record's third and fourth words are both non-zero.
template <class Record>
bool HasExtent(const Record& record) {
  static_assert(sizeof(Record) >= 4 * sizeof(int32_t), "the record has no extent words");
  return detail::RecordWord(record, 2) != 0 && detail::RecordWord(record, 3) != 0;
}

// True when the record's second word is a usable resource number (0..0x7FFFFFEF; the numbers
// above are kept for placeholders).
template <class Record>
bool IsResourceWordValid(const Record& record) {
  static_assert(sizeof(Record) >= 2 * sizeof(int32_t), "the record has no resource word");
  const int32_t word = detail::RecordWord(record, 1);
  return word >= 0 && word <= 0x7FFFFFEF;
}

}  // namespace lw

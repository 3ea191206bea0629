#pragma once
// Checks shared by the tests of memory and file forms: the bytes a file writer produces, and a
// memory writer run over every buffer shorter than its form.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace lw::transfer_testing {

using Bytes = std::vector<uint8_t>;

// The file form of a writer, as bytes (the writer must give 1).
template <typename Write>
Bytes StreamBytes(Write write) {
  FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  EXPECT_EQ(write(file), 1);
  Bytes bytes(static_cast<size_t>(std::ftell(file)));
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

// The memory form of a writer in a buffer of exactly size bytes; the writer must give 1 and end
// at the end of the buffer.
template <typename Write>
Bytes MemoryBytes(uint64_t size, Write write) {
  Bytes bytes(size);
  uint8_t* cursor = bytes.data();
  EXPECT_EQ(write(&cursor, bytes.data() + bytes.size()), 1);
  EXPECT_EQ(cursor, bytes.data() + bytes.size());
  return bytes;
}

// Runs a memory writer over a buffer of length bytes that is shorter than its form: 0 for an
// empty buffer, -1 otherwise, the cursor never past the end and never a byte written past it.
template <typename Write>
void ExpectWriterStopsAt(size_t length, Write write) {
  constexpr size_t kGuard = 64;
  Bytes buffer(length + kGuard, 0xEE);
  uint8_t* cursor = buffer.data();
  const int result = write(&cursor, buffer.data() + length);
  ASSERT_EQ(result, length == 0 ? 0 : -1) << "length " << length;
  ASSERT_LE(cursor, buffer.data() + length);
  for (size_t k = length; k < buffer.size(); ++k) {
    ASSERT_EQ(buffer[k], 0xEE) << "written past the end at length " << length;
  }
}

// ExpectWriterStopsAt for every length below size.
template <typename Write>
void ExpectWriterStopsAtEveryEnd(size_t size, Write write) {
  for (size_t length = 0; length < size; ++length) {
    ExpectWriterStopsAt(length, write);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace lw::transfer_testing

#include "core/runtime/files/transfer_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <numeric>
#include <optional>
#include <vector>

namespace lw {
namespace {

// The bytes 0, 1, 2, ... as a stream of the given kind, positioned at its start.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

TEST(TransferIo, BytesLeftOfFilesAndMemoryStreamsKeepThePosition) {
  std::vector<uint8_t> bytes = Counting(100);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::rewind(file);
  FILE* memory = fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(memory, nullptr);
  for (FILE* stream : {file, memory}) {
    SCOPED_TRACE(stream == file ? "file" : "memory stream");
    EXPECT_EQ(StreamBytesLeft(stream), std::optional<uint64_t>(100));
    uint8_t head[30];
    ASSERT_EQ(std::fread(head, 1, sizeof(head), stream), sizeof(head));
    EXPECT_EQ(StreamBytesLeft(stream), std::optional<uint64_t>(70));
    EXPECT_EQ(std::fgetc(stream), 30) << "reading goes on where it was";
    StreamTransferReader reader(stream);
    EXPECT_TRUE(RoomFor(reader, 23, 3));
    EXPECT_FALSE(RoomFor(reader, 70, 1)) << "a count beyond the bytes left";
    EXPECT_TRUE(reader.Skip(69));
    EXPECT_EQ(reader.Remaining(), std::optional<uint64_t>(0));
    EXPECT_FALSE(reader.Skip(1));
  }
  std::fclose(file);
  std::fclose(memory);
}

TEST(TransferIo, PipesHaveNoSizeAndAreBoundedByTheUnsizedLimit) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::vector<uint8_t> bytes = Counting(10);
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), 10);
  close(fds[1]);
  FILE* stream = fdopen(fds[0], "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(StreamBytesLeft(stream), std::nullopt);
  StreamTransferReader reader(stream);
  EXPECT_TRUE(RoomFor(reader, kMaxUnsizedReadBytes / 4, 4));
  EXPECT_FALSE(RoomFor(reader, kMaxUnsizedReadBytes / 4 + 1, 4));
  uint8_t back[10];
  EXPECT_TRUE(reader.Get(back, sizeof(back)));
  EXPECT_EQ(back[9], 9);
  std::fclose(stream);
  EXPECT_EQ(StreamBytesLeft(nullptr), std::nullopt);
}

}  // namespace
}  // namespace lw

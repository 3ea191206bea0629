/*
 * Checks the defaults, the copy and the transfer form by writing one entry, reading it back and
 * then damaging the bytes. The first test cuts the form at every length; the second raises the
 * stored count and reads it from memory, a temporary file and a memory stream, under a limit on
 * peak memory.
 */
#include "core/formats/scatter_calib_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/imaging/images/hostile_image_test_support.h"

namespace lw {
namespace {

TEST(ScatterCalibData, DefaultsCopyAndTransferForm) {
  SLWScatterCalibData data;
  EXPECT_EQ(data.headerSize, 44);
  EXPECT_EQ(data.param.value[0], 1.0f);
  EXPECT_EQ(data.param.value[1], 1000.0f);
  EXPECT_EQ(data.param.value[10], 1.0f);
  SLWScatterCalibPos* pos = data.positions.AddNew();
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos->value[3], 0) << "new entries are zero";
  pos->value[6] = 9;
  data.param.value[2] = 4.0f;

  SLWScatterCalibData copy;
  ASSERT_EQ(SLWScatterCalibData::CopyFrom(&copy, &data), 1);
  EXPECT_EQ(copy.positions.count, 1);
  EXPECT_EQ(copy.positions.data[0].value[6], 9);

  ASSERT_EQ(ScatterCalibDataMemorySize(&data), 48u + 28);
  std::vector<uint8_t> form(76);
  uint8_t* cursor = form.data();
  ASSERT_EQ(ScatterCalibDataToMemory(&cursor, form.data() + form.size(), &data), 1);
  EXPECT_EQ(std::memcmp(form.data(), &data.param, 44), 0);
  // Byte 44 follows the block and is the lowest byte of the little-endian count.
  EXPECT_EQ(form[44], 1);
  cursor = form.data();
  // The block and count fit in 75 bytes, but only 27 are left for a 28-byte entry.
  EXPECT_EQ(ScatterCalibDataToMemory(&cursor, form.data() + 75, &data), -1);
  // With the end at the buffer's start the cursor is not below it, so the answer is 0 for bad
  // arguments, not -1.
  EXPECT_EQ(ScatterCalibDataToMemory(&cursor, form.data(), &data), 0);

  SLWScatterCalibData read;
  const uint8_t* in = form.data();
  ASSERT_EQ(SLWScatterCalibData::ReadFromMemory(&read, &in, form.data() + form.size()), 1);
  EXPECT_EQ(read.param.value[2], 4.0f);
  EXPECT_EQ(read.positions.data[0].value[6], 9);
  // Lengths 1 to 43 cut the block, 44 to 47 the count and 48 to 75 the entry. Length 0 is left out
  // because an empty range is a bad argument.
  for (size_t length = 1; length < form.size(); ++length) {
    std::vector<uint8_t> prefix(form.begin(), form.begin() + static_cast<long>(length));
    in = prefix.data();
    ASSERT_EQ(SLWScatterCalibData::ReadFromMemory(&read, &in, prefix.data() + length), -1);
    EXPECT_EQ(read.positions.count, 0);
  }

  SLWScatterCalibData::Clear(&data);
  EXPECT_EQ(data.positions.count, 0);
  EXPECT_EQ(data.param.value[2], 1.0f);
}

TEST(ScatterCalibData, CountsBeyondTheBytesAreRefusedOnEveryCarrier) {
  SLWScatterCalibData data;
  data.positions.AddNew()->value[6] = 9;
  std::vector<uint8_t> form(ScatterCalibDataMemorySize(&data));
  uint8_t* cursor = form.data();
  ASSERT_EQ(ScatterCalibDataToMemory(&cursor, form.data() + form.size(), &data), 1);
  // A memory stream holding the form reads it (its size is found without losing the place).
  SLWScatterCalibData read;
  ASSERT_EQ(test::ReadThroughMemoryStream(
                form, [&](FILE* f) { return SLWScatterCalibData::ReadFromFile(&read, f); }),
            1);
  EXPECT_EQ(read.positions.count, 1);
  EXPECT_EQ(read.positions.data[0].value[6], 9);

  // Five million entries (140 MB) announced by 76 bytes.
  const int32_t announced = 5000000;
  // Only the count at offset 44 changes; the single real entry still follows it.
  std::memcpy(form.data() + 44, &announced, 4);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(form.data(), 1, form.size(), file), form.size());
  // The limit of 32 MiB lies far below the 140 MB announced, so storage set aside for the false
  // count would break it.
  EXPECT_TRUE(test::PassesWithinPeak(
      [&] {
        SLWScatterCalibData fromMemory, fromFile, fromMemoryStream;
        const uint8_t* in = form.data();
        // The file position is at the end after fwrite; without the rewind the read would fail for
        // lack of bytes and not because of the count.
        std::rewind(file);
        return SLWScatterCalibData::ReadFromMemory(&fromMemory, &in, form.data() + form.size()) ==
                   -1 &&
               SLWScatterCalibData::ReadFromFile(&fromFile, file) == -1 &&
               test::ReadThroughMemoryStream(form,
                                             [&](FILE* f) {
                                               return SLWScatterCalibData::ReadFromFile(
                                                   &fromMemoryStream, f);
                                             }) == -1 &&
               fromMemoryStream.positions.count == 0;
      },
      uint64_t{32} << 20));
  std::fclose(file);
}

}  // namespace
}  // namespace lw

/*
 * Tests the point set as a binary block and as a text file. The block tests write a set, compare
 * its bytes, then shorten or alter them and check both the return code and what is left in the
 * set. The text tests use a fixture that works in its own temporary folder, because the default
 * loader opens a bare file name. Sets are filled beforehand where a test must tell a reset or
 * released set from an untouched one.
 */
#include "core/formats/scatter_point_set.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/imaging/images/hostile_image_test_support.h"

namespace lw {
namespace {

TEST(ScatterPointSet, DefaultsCopyResetAndBlockForm) {
  SLWScatterPointSet set;
  EXPECT_EQ(set.headerSize, 44);
  EXPECT_EQ(set.header[0], 1.0f);
  EXPECT_EQ(set.header[1], 1000.0f);
  EXPECT_EQ(set.header[10], 1.0f);
  EXPECT_EQ(set.points.capacity, 5u);
  SLWScatterPoint* point = set.points.AddNew();
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->a[2], 0) << "new points are zero";
  *point = SLWScatterPoint{7, {10, 20, 0}, {512, 384, 9}};
  set.header[2] = 4.0f;

  SLWScatterPointSet copy;
  ASSERT_EQ(copy.CopyFrom(set), 1);
  ASSERT_EQ(copy.points.count, 1);
  // The struct is seven int32 values with no padding, so comparing bytes compares the fields. The
  // pointer is still valid because nothing was added to set since AddNew.
  EXPECT_EQ(std::memcmp(&copy.points.data[0], point, sizeof(*point)), 0);
  EXPECT_EQ(copy.header[2], 4.0f);

  ASSERT_EQ(GetScatterPointSetSize(&set), 48u + 28);
  std::vector<uint8_t> form(76);
  uint8_t* cursor = form.data();
  ASSERT_EQ(WriteScatterPointSet(&cursor, &set, form.data() + form.size()), 1);
  EXPECT_EQ(cursor, form.data() + 76);
  EXPECT_EQ(std::memcmp(form.data(), set.header, 44), 0);
  EXPECT_EQ(form[44], 1);
  EXPECT_EQ(std::memcmp(form.data() + 48, point, 28), 0);
  cursor = form.data();
  // After 44 header bytes and 4 count bytes only 27 remain for a 28-byte point.
  EXPECT_EQ(WriteScatterPointSet(&cursor, &set, form.data() + 75), -1);
  // Here the end is the buffer's start, so the cursor is not below it and the call counts as a bad
  // argument.
  EXPECT_EQ(WriteScatterPointSet(&cursor, &set, form.data()), 0);
  EXPECT_EQ(WriteScatterPointSet(nullptr, &set, form.data() + 76), 0);

  SLWScatterPointSet read;
  const uint8_t* in = form.data();
  ASSERT_EQ(ReadScatterPointSet(&in, &read, form.data() + form.size()), 1);
  EXPECT_EQ(read.header[2], 4.0f);
  EXPECT_EQ(read.points.data[0].b[2], 9);
  // The cuts fall in the header (1 to 43), the count (44 to 47) and the point (48 to 75). The same
  // set is reused, so each failed read must leave it fit for the next.
  for (size_t length = 1; length < form.size(); ++length) {
    std::vector<uint8_t> prefix(form.begin(), form.begin() + static_cast<long>(length));
    in = prefix.data();
    ASSERT_EQ(ReadScatterPointSet(&in, &read, prefix.data() + length), -1) << length;
    EXPECT_EQ(read.points.count, 0);
  }
  in = form.data();
  // No bytes at all gives 0, while a single byte already gives -1.
  EXPECT_EQ(ReadScatterPointSet(&in, &read, form.data()), 0) << "an exhausted buffer";

  // A count of 0 or below is an empty set, not a fault.
  for (int32_t count : {0, -3}) {
    std::memcpy(form.data() + 44, &count, 4);
    SLWScatterPointSet none;
    // Gives the set an old point, so the count of 0 below proves that reading dropped it.
    none.points.AddNew();
    in = form.data();
    EXPECT_EQ(ReadScatterPointSet(&in, &none, form.data() + form.size()), 1) << count;
    EXPECT_EQ(none.points.count, 0);
    // The 4.0 comes from the block: an empty set still takes its header.
    EXPECT_EQ(none.header[2], 4.0f);
  }

  copy.Reset();
  EXPECT_EQ(copy.points.count, 0);
  EXPECT_GE(copy.points.capacity, 1u) << "Reset keeps the storage";
  EXPECT_EQ(copy.header[2], 1.0f);
  set.header[2] = 4.0f;
  set.ReleasePoints();
  // ReleasePoints frees the storage itself, unlike Reset, which only sets the count to 0.
  EXPECT_EQ(set.points.data, nullptr);
  EXPECT_EQ(set.header[2], 4.0f);
  set.Release();
  EXPECT_EQ(set.header[2], 1.0f);
}

TEST(ScatterPointSet, EmptySetIntoExactAndShortBuffers) {
  const SLWScatterPointSet set;
  std::vector<uint8_t> form(48);
  uint8_t* cursor = form.data();
  EXPECT_EQ(WriteScatterPointSet(&cursor, &set, form.data() + 48), 1);
  EXPECT_EQ(cursor, form.data() + 48);
  cursor = form.data();
  // The header takes 44 of the 47 bytes, and the 3 left cannot hold the count, so the cursor stops
  // at 44.
  EXPECT_EQ(WriteScatterPointSet(&cursor, &set, form.data() + 47), -1);
  EXPECT_EQ(cursor, form.data() + 44) << "the header was written";

  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteScatterPointSetFile(file, &set), 1);
  // An empty set is the 44-byte header plus the 4-byte count.
  EXPECT_EQ(std::ftell(file), 48);
  std::rewind(file);
  SLWScatterPointSet read;
  EXPECT_EQ(ReadScatterPointSetFile(file, &read), 1);
  std::fclose(file);
  EXPECT_EQ(WriteScatterPointSetFile(nullptr, &set), 0);
  EXPECT_EQ(ReadScatterPointSetFile(nullptr, &read), 0);
}

TEST(ScatterPointSet, CountsBeyondTheBytesAreRefusedOnEveryCarrier) {
  SLWScatterPointSet set;
  // The point is zero except for b[2], the last word of the block, so finding 9 there shows the
  // block was read to its end.
  set.points.AddNew()->b[2] = 9;
  std::vector<uint8_t> form(GetScatterPointSetSize(&set));
  uint8_t* cursor = form.data();
  ASSERT_EQ(WriteScatterPointSet(&cursor, &set, form.data() + form.size()), 1);
  // A memory stream holding the form reads it (its size is found without losing the place).
  SLWScatterPointSet read;
  ASSERT_EQ(test::ReadThroughMemoryStream(
                form, [&](FILE* f) { return ReadScatterPointSetFile(f, &read); }),
            1);
  EXPECT_EQ(read.points.count, 1);
  EXPECT_EQ(read.points.data[0].b[2], 9);

  // Five million points (140 MB) announced by 76 bytes.
  const int32_t announced = 5000000;
  // Overwrites the count behind the 44-byte header and leaves the one real point in place.
  std::memcpy(form.data() + 44, &announced, 4);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(form.data(), 1, form.size(), file), form.size());
  // All three reads must fail while peak memory stays within 32 MiB, which a 140 MB point array
  // would exceed.
  EXPECT_TRUE(test::PassesWithinPeak(
      [&] {
        SLWScatterPointSet fromMemory, fromFile, fromMemoryStream;
        const uint8_t* in = form.data();
        // Writing left the position at the end, so the file is rewound for the read to start at
        // the header.
        std::rewind(file);
        return ReadScatterPointSet(&in, &fromMemory, form.data() + form.size()) == -1 &&
               ReadScatterPointSetFile(file, &fromFile) == -1 &&
               test::ReadThroughMemoryStream(
                   form, [&](FILE* f) { return ReadScatterPointSetFile(f, &fromMemoryStream); }) ==
                   -1 &&
               fromMemoryStream.points.count == 0;
      },
      uint64_t{32} << 20));
  std::fclose(file);
}

// A point file in a fresh folder, read by its bare name from there.
class PointFile : public ::testing::Test {
 protected:
  // mkdtemp replaces the X characters in place, so the pattern must be a writable array. The
  // current folder is saved before chdir so that TearDown can go back to it.
  void SetUp() override {
    char pattern[] = "/tmp/lw_points_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_NE(getcwd(previous_, sizeof(previous_)), nullptr);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
  }
  void TearDown() override {
    // The order matters: the file is removed by its bare name while its folder is still current,
    // and rmdir then needs that folder empty.
    std::remove(kScatterPointFileName);
    EXPECT_EQ(chdir(previous_), 0);
    rmdir(folder_.c_str());
  }
  static void Write(const std::string& text) {
    // Binary mode writes CR LF exactly as the test gives it.
    FILE* file = std::fopen(kScatterPointFileName, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  // A set holding one point and a changed header, to see what a load leaves.
  static void Prefill(SLWScatterPointSet* set) {
    // Neither id 99 nor the 5.0 in header[5] is a default or appears in the test files, so they
    // show whether old content survived.
    set->points.PushBack(SLWScatterPoint{99, {1, 1, 1}, {2, 2, 2}});
    set->header[5] = 5.0f;
  }

 private:
  std::string folder_;
  char previous_[4096] = {};
};

TEST_F(PointFile, ExampleFileAndClamps) {
  // Commas and spaces are mixed on purpose: both separate values within a group.
  Write("[1]\n[7] [10, 20, 0] [512 384 0]\n[2.5] [800]\n");
  SLWScatterPointSet set;
  Prefill(&set);
  ASSERT_EQ(LoadScatterPointFile(&set), 1);
  ASSERT_EQ(set.points.count, 1);
  const SLWScatterPoint expected{7, {10, 20, 0}, {512, 384, 0}};
  EXPECT_EQ(std::memcmp(&set.points.data[0], &expected, sizeof(expected)), 0);
  EXPECT_EQ(set.header[0], 2.5f);
  EXPECT_EQ(set.header[1], 800.0f);
  EXPECT_EQ(set.header[5], 1.0f) << "the set was reset";

  struct Case {
    const char* text;
    float factor0;
    float value1;
  };
  // The cases cover a value in range, a factor above 10, both values below 0, and a CR LF file
  // with a blank line and padded groups. A count of 0 goes straight to the closing line.
  const Case cases[] = {
      {"[0]\n[3] [100]\n", 3.0f, 100.0f},
      {"[0]\n[12.5] [100]\n", 10.0f, 100.0f},
      {"[0]\n[-1] [-7]\n", 0.0f, 0.0f},
      {"[ 0 ]\r\n\r\n[ 1.25 ] [ 20 ]\r\n", 1.25f, 20.0f},
  };
  for (const Case& c : cases) {
    Write(c.text);
    SLWScatterPointSet s;
    Prefill(&s);
    ASSERT_EQ(LoadScatterPointFile(&s), 1) << c.text;
    EXPECT_EQ(s.points.count, 0) << c.text;
    EXPECT_EQ(s.header[0], c.factor0) << c.text;
    EXPECT_EQ(s.header[1], c.value1) << c.text;
  }
}

TEST_F(PointFile, PointLinesAcceptedAndRefused) {
  // Blank lines between points are skipped; values past the third are ignored.
  Write("[2]\n\n[4] [1,2,3,9] [3 4 5]\n\n[5] [ 6 ,7,, 8 ] [9 10 11]\n[1] [1]\n");
  SLWScatterPointSet set;
  ASSERT_EQ(LoadScatterPointFile(&set), 1);
  ASSERT_EQ(set.points.count, 2);
  const SLWScatterPoint first{4, {1, 2, 3}, {3, 4, 5}};
  // The group "[ 6 ,7,, 8 ]" gives 6, 7 and 8: the doubled comma does not make an empty value.
  const SLWScatterPoint second{5, {6, 7, 8}, {9, 10, 11}};
  EXPECT_EQ(std::memcmp(&set.points.data[0], &first, sizeof(first)), 0);
  EXPECT_EQ(std::memcmp(&set.points.data[1], &second, sizeof(second)), 0);

  // Each of these fails after the reset: the set is released.
  const char* released[] = {
      "[1]\n[4] [1 2] [3 4 5]\n[1] [1]\n",     // two values in a three-value group
      "[1]\n[-4] [1 2 3] [3 4 5]\n[1] [1]\n",  // negative id
      "[2]\n[4] [1 2 3] [3 4 5]\n",            // ends before the last point
      "[1]\n[4] [1 2 3]\n[1] [1]\n",           // missing group
      "[1]\n[4] [1 2 3] [3 4 5]\n",            // no factor line
      "[1]\n[4] [1 2 3] [3 4 5]\n[1]\n",       // no value1 group
      "[2000000000]\n[4] [1 2 3] [3 4 5]\n",   // a count that lies
  };
  // With the count of 2000000000 one point is stored, then the lines run out and the load fails;
  // storage grew only for the point that was read.
  for (const char* text : released) {
    Write(text);
    SLWScatterPointSet s;
    Prefill(&s);
    EXPECT_EQ(LoadScatterPointFile(&s), -1) << text;
    EXPECT_EQ(s.points.count, 0) << text;
    EXPECT_EQ(s.header[5], 1.0f) << text;
  }

  // A bad count leaves the set untouched.
  for (const char* text : {"[-2]\n[1] [1]\n", "no group\n", ""}) {
    Write(text);
    SLWScatterPointSet s;
    Prefill(&s);
    EXPECT_EQ(LoadScatterPointFile(&s), -1) << text;
    EXPECT_EQ(s.points.count, 1) << text;
    EXPECT_EQ(s.header[5], 5.0f) << text;
  }

  // With the file gone the open fails, which gives 0 and not the -1 of a bad file.
  std::remove(kScatterPointFileName);
  SLWScatterPointSet s;
  EXPECT_EQ(LoadScatterPointFile(&s), 0) << "no file";
}

TEST_F(PointFile, LongLinesAreReadInPiecesOf1023Characters) {
  // A point line of 2000 characters: its first 1023 hold the id and a, the rest (b and the
  // padding) comes as the next line, which has no three groups; the load fails cleanly.
  std::string line = "[4] [1 2 3]" + std::string(1012, ' ') + "[3 4 5]" + std::string(970, ' ');
  Write("[1]\n" + line + "\n[1] [1]\n");
  SLWScatterPointSet s;
  // The first piece is 11 characters of groups plus 1012 spaces, exactly 1023, so it ends just
  // before "[3 4 5]". The b group is therefore missing from the point's line, and the load stops
  // there.
  EXPECT_EQ(LoadScatterPointFile(&s), -1);
  EXPECT_EQ(s.points.count, 0);
  // A value of 40 digits is read from its first 31.
  Write("[1]\n[4] [1 2 3] [3 4 5]\n[1.5] [" + std::string(40, '1') + "]\n");
  // Uses the set released by the failed load above, which shows that it can be loaded again.
  EXPECT_EQ(LoadScatterPointFile(&s), 1);
  // The number is far beyond int32 and ends up as INT32_MAX. As a float that rounds to 2147483648,
  // so the expected value goes through the same cast.
  EXPECT_EQ(s.header[1], static_cast<float>(INT32_MAX));
}

}  // namespace
}  // namespace lw

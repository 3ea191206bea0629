/*
 * Checks that images come back bit for bit from file, stream and memory, and that damaged or
 * hostile input is refused with the right code and without large allocations. The fixture gives
 * each of its tests a directory of its own; MakeSample builds an image and MemoryForm serialises
 * it, so two images count as equal here when their memory forms are equal. Return codes differ by
 * entry point: the same cut or corrupt data gives -1 from ReadImageFromMemory and 0 from the file
 * and stream readers. Later tests cover bitmap files, in-memory bitmaps, files that OpenCV
 * decodes, and the conversions between descriptors and bitmap or IPL headers.
 */
#include "core/imaging/images/image_files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/images/hostile_image_test_support.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// Since the directory starts empty, the number of Entries() after a save shows whether a temporary
// file was left beside the target.
class ImageFiles : public testing::Test {
 protected:
  // mkdtemp replaces the X characters inside pattern itself, so dir_ can be taken only after the
  // call. A failed ASSERT in SetUp makes googletest skip the test body.
  void SetUp() override {
    std::string pattern = testing::TempDir() + "lw_image_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // rmdir removes nothing but an empty directory, so the files have to go first. A non-empty
  // subdirectory made by a test would keep both from being removed.
  void TearDown() override {
    for (const std::string& name : Entries()) std::remove((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  // Leaves out just "." and "..", so a temporary file with a leading dot is still counted. The
  // order is whatever readdir gives, and a directory that cannot be opened yields an empty list.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
          names.push_back(e->d_name);
        }
      }
      closedir(d);
    }
    return names;
  }
  // Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty vector,
  // which the size checks of the callers then catch.
  static std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Truncates first, so the tests can write one path again and again with shorter data and no old
  // tail remains.
  static void WriteAll(const std::string& path, const uint8_t* bytes, size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
  }
  std::string dir_;
};

// A small image with two planes (the second null), a fill state and user words.
void MakeSample(SLWImage* image, int32_t format = 0, int32_t planes = 2) {
  SLWImageDesc d;
  // The arguments after the name are width, height, format, plane count, TmPerBm and tOrientate.
  // ASSERT in a helper returns from the helper alone, so a failure here marks the test as failed
  // but the caller goes on.
  ASSERT_EQ(SLWImageDesc::Set(&d, "sample", 3, 2, format, planes, 12345, 0, 0), 1);
  d.tContent = 3;
  ASSERT_EQ(SLWImage::Create(image, &d, 1), 1);
  SLWImageBuffer* p = SLWImage::GetFirstPlane(image);
  // Fills the whole plane, line padding included, with differing bytes, so a format that dropped
  // or cleared the padding would fail the bit-exact comparison.
  for (uint32_t i = 0; i < p->size; ++i) p->data[i] = static_cast<uint8_t>(i * 7 + 1);
  p->state = 1;
  p->userWord = 77;
  // The entry stays in the array and just loses its buffer, which gives a missing plane between or
  // after present ones. The buffer is deleted before the slot is cleared because the array holds
  // the pointer to it.
  if (planes > 1) {
    SLWImageBuffer::Delete(image->planes.data[1]);
    image->planes.data[1] = nullptr;
  }
}

// Sizes the block with GetImageMemorySize and then expects the writer to end exactly at its end,
// so each use also checks that the announced size and the written size agree.
std::vector<uint8_t> MemoryForm(const SLWImage& image) {
  std::vector<uint8_t> bytes(GetImageMemorySize(&image));
  uint8_t* cursor = bytes.data();
  EXPECT_EQ(WriteImageToMemory(&image, &cursor, bytes.data() + bytes.size()), 1);
  EXPECT_EQ(cursor, bytes.data() + bytes.size());
  return bytes;
}

TEST_F(ImageFiles, MemoryFormRoundTripsBitExact) {
  SLWImage image;
  MakeSample(&image);
  const std::vector<uint8_t> bytes = MemoryForm(image);
  // 128 bytes of descriptor and 4 of entry count, then the first plane: 3 BGR pixels are 9 bytes,
  // padded to 12, times 2 lines is 24, plus 12 for the present flag, state and user word. The null
  // plane takes its 4-byte flag alone.
  ASSERT_EQ(bytes.size(), 132u + (24 + 12) + 4);
  int32_t n;
  std::memcpy(&n, bytes.data() + 128, 4);
  EXPECT_EQ(n, 2);

  SLWImage back;
  const uint8_t* cursor = bytes.data();
  ASSERT_EQ(ReadImageFromMemory(&cursor, &back, bytes.data() + bytes.size()), 1);
  EXPECT_EQ(cursor, bytes.data() + bytes.size());
  ASSERT_EQ(SLWImage::PlaneCount(&back), 2);
  EXPECT_EQ(SLWImage::GetPlane(&back, 1), nullptr);
  EXPECT_EQ(SLWImage::GetFirstPlane(&back)->userWord, 77);
  EXPECT_EQ(SLWImage::GetFirstPlane(&back)->state, 1);
  EXPECT_STREQ(back.desc.Name, "sample");
  EXPECT_EQ(back.desc.tContent, 3);
  // Writing the image again covers the descriptor fields and plane bytes that the single checks
  // above do not name.
  EXPECT_EQ(MemoryForm(back), bytes);
}

TEST_F(ImageFiles, FileRoundTripsBitExactAndLeavesNoTemporaries) {
  SLWImage image;
  // With three planes the null entry sits in the middle, so a reader that skipped missing planes
  // would shift the last one.
  MakeSample(&image, 8, 3);
  const std::string path = Path("image.bin");
  ASSERT_EQ(SaveImageFile(path.c_str(), &image), 1);
  EXPECT_EQ(ReadAll(path), MemoryForm(image));
  EXPECT_EQ(Entries().size(), 1u);
  SLWImage back;
  ASSERT_EQ(ReadImageFile(path.c_str(), &back), 1);
  EXPECT_EQ(MemoryForm(back), MemoryForm(image));

  // Each refused save must return 0 and add nothing to the directory. The last count of 1 stands
  // for image.bin, which the save of the invalid image must not turn into two files.
  EXPECT_EQ(SaveImageFile(Path("missing/dir.bin").c_str(), &image), 0);
  EXPECT_EQ(SaveImageFile("", &image), 0);
  SLWImage invalid;
  EXPECT_EQ(SaveImageFile(path.c_str(), &invalid), 0);
  EXPECT_EQ(ReadImageFile(Path("absent").c_str(), &back), 0);
  // back held three planes from the earlier read, so the zero shows that a failed read still
  // resets the image.
  EXPECT_EQ(SLWImage::PlaneCount(&back), 0);
  EXPECT_EQ(Entries().size(), 1u);
}

// Cuts the 172-byte sample at lengths 1 to 171 and gives each piece to both readers; the writer
// gets a block of the same short length.
TEST_F(ImageFiles, EveryTruncationIsRefused) {
  SLWImage image;
  MakeSample(&image);
  const std::vector<uint8_t> bytes = MemoryForm(image);
  const std::string path = Path("cut.bin");
  // Starts at 1 because an empty block counts as a bad argument and returns 0, not -1; that case
  // is checked after the loop.
  for (size_t length = 1; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    // An exactly sized copy, so that any read past the end is a read past the block.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length));
    SLWImage back;
    const uint8_t* cursor = cut.data();
    EXPECT_EQ(ReadImageFromMemory(&cursor, &back, cut.data() + cut.size()), -1);
    EXPECT_LE(cursor, cut.data() + cut.size());

    WriteAll(path, cut.data(), cut.size());
    EXPECT_EQ(ReadImageFile(path.c_str(), &back), 0);

    // The writer must stop inside the room it was given. As the vector has exactly that length, a
    // memory checker would see a write past it.
    std::vector<uint8_t> room(length);
    uint8_t* out = room.data();
    EXPECT_EQ(WriteImageToMemory(&image, &out, room.data() + room.size()), -1);
    EXPECT_LE(out, room.data() + room.size());
  }
  SLWImage back;
  const uint8_t* cursor = bytes.data();
  EXPECT_EQ(ReadImageFromMemory(&cursor, &back, bytes.data()), 0);  // nothing to read
  EXPECT_EQ(ReadImageFromMemory(nullptr, &back, bytes.data() + 4), 0);
}

TEST_F(ImageFiles, CorruptDescriptorsAndCountsAreRefused) {
  SLWImage image;
  MakeSample(&image);
  const std::vector<uint8_t> good = MemoryForm(image);
  // Takes the bytes by value, so cursor points into a copy that lives for the whole call. The
  // image is dropped and the return code alone is passed on.
  auto readBack = [](std::vector<uint8_t> bytes) {
    SLWImage back;
    const uint8_t* cursor = bytes.data();
    return ReadImageFromMemory(&cursor, &back, bytes.data() + bytes.size());
  };
  // Overwrites one 32-bit field in a copy of the good form, so each case has a single fault.
  // Offsets below 128 lie in the descriptor, and 128 is the entry count.
  auto patch = [&](size_t offset, int32_t value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  EXPECT_EQ(readBack(patch(16, 4)), -1);            // BytPerBm smaller than the lines
  EXPECT_EQ(readBack(patch(16, 0x7FFFFFF0)), -1);   // and far larger than the block
  EXPECT_EQ(readBack(patch(20, 4)), -1);            // lines shorter than the pixels
  EXPECT_EQ(readBack(patch(128, 0x7FFFFFFF)), -1);  // entry count beyond the block
  EXPECT_EQ(readBack(patch(128, -1)), -1);

  // An invalid stored descriptor reads as an empty image.
  SLWImage back;
  // This case differs from those above: the descriptor is recognisably invalid rather than
  // contradictory, so the read succeeds with 1 and gives no planes.
  std::vector<uint8_t> invalid = patch(0, 0);
  const uint8_t* cursor = invalid.data();
  EXPECT_EQ(ReadImageFromMemory(&cursor, &back, invalid.data() + invalid.size()), 1);
  EXPECT_EQ(SLWImage::PlaneCount(&back), 0);
  EXPECT_EQ(back.desc.Width, 0);
}

// Where a positive tDesired disagrees with the entry count, the entries win: 3 desired with 2
// entries reads back as 2, and 1 with 3 as 3. The values 0 and -1 are kept as stored.
TEST_F(ImageFiles, StoredPlaneCountsAgainstEntryCounts) {
  struct Case {
    int32_t desired, entries, expectDesired, expectCount;
  };
  const Case cases[] = {{-1, 0, -1, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {3, 2, 2, 2}, {1, 3, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desired);
    SLWImageDesc d;
    ASSERT_EQ(SLWImageDesc::Set(&d, nullptr, 2, 2, 2, c.desired, 0, 0, 0), 1);
    std::vector<uint8_t> bytes(132);
    std::memcpy(bytes.data(), &d, 128);
    std::memcpy(bytes.data() + 128, &c.entries, 4);
    for (int32_t i = 0; i < c.entries; ++i) {
      // One present plane of a 2x2 grey image: the flag, two lines of 2 pixels padded to 4 bytes
      // each, then state 1 and user word 5.
      const int32_t record[1 + 2 + 2] = {1, 0x01010101, 0x02020202, 1, 5};  // 8 bytes of pixels
      const auto* b = reinterpret_cast<const uint8_t*>(record);
      bytes.insert(bytes.end(), b, b + sizeof record);
    }
    SLWImage back;
    const uint8_t* cursor = bytes.data();
    ASSERT_EQ(ReadImageFromMemory(&cursor, &back, bytes.data() + bytes.size()), 1);
    EXPECT_EQ(back.desc.tDesired, c.expectDesired);
    EXPECT_EQ(SLWImage::PlaneCount(&back), c.expectCount);
    // A stored tDesired of -1 reads without error but gives an image that does not count as valid,
    // whereas 0 does, even with no entries.
    EXPECT_EQ(SLWImage::IsValid(&back), c.expectDesired >= 0 ? 1 : 0);
    if (c.entries > 0) {
      EXPECT_EQ(SLWImage::GetFirstPlane(&back)->userWord, 5);
    }
  }
}

// The memory form of a hostile descriptor: N = its plane count, then one present plane record
// with the bytes StoredPlaneBytes gives.
std::vector<uint8_t> HostileForm(const SLWImageDesc& desc) {
  // 136 bytes are the descriptor, the entry count and the present flag; the 8 at the end are state
  // and user word. The block is complete for its descriptor, so a refusal comes from the
  // descriptor and not from missing bytes.
  std::vector<uint8_t> bytes(136 + test::StoredPlaneBytes(desc) + 8, 0x11);
  std::memcpy(bytes.data(), &desc, 128);
  std::memcpy(bytes.data() + 128, &desc.tDesired, 4);
  const int32_t present = 1;
  std::memcpy(bytes.data() + 132, &present, 4);
  return bytes;
}

// Runs each hostile descriptor through four sources, since they differ in what the reader can
// know: a block with a known end, a regular file, a pipe and a memory stream.
TEST_F(ImageFiles, HostileDescriptorsAreRefusedWithoutLargeAllocations) {
  const std::string path = Path("hostile.bin");
  for (const test::HostileDesc& c : test::HostileDescriptors()) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = HostileForm(c.desc);
    WriteAll(path, bytes.data(), bytes.size());
    EXPECT_TRUE(test::PassesWithinMemory([&] {
      SLWImage fromMemory, fromFile, fromPipe, fromMemoryStream;
      const uint8_t* cursor = bytes.data();
      return ReadImageFromMemory(&cursor, &fromMemory, bytes.data() + bytes.size()) == -1 &&
             SLWImage::PlaneCount(&fromMemory) == 0 &&
             ReadImageFile(path.c_str(), &fromFile) == 0 &&
             test::ReadThroughPipe(
                 bytes, [&](FILE* f) { return ReadImageFromStream(&fromPipe, f); }) == 0 &&
             test::ReadThroughMemoryStream(
                 bytes, [&](FILE* f) { return ReadImageFromStream(&fromMemoryStream, f); }) == 0;
    }));
  }
  // 132 bytes: a descriptor of one 1.8 GB plane stored without entries. The image read back is
  // the one that was written: the descriptor, no plane.
  SLWImageDesc d;
  ASSERT_EQ(SLWImageDesc::Set(&d, "none", 40000, 45000, LW_PF_GREY8, 0, 0, 0, 0), 1);
  std::vector<uint8_t> bytes(132, 0);
  std::memcpy(bytes.data(), &d, 128);
  EXPECT_TRUE(test::PassesWithinMemory([&] {
    SLWImage back;
    const uint8_t* cursor = bytes.data();
    return ReadImageFromMemory(&cursor, &back, bytes.data() + bytes.size()) == 1 &&
           SLWImage::PlaneCount(&back) == 0 && back.desc.tDesired == 0 &&
           back.desc.BytPerBm == d.BytPerBm && MemoryForm(back) == bytes;
  }));
  // 800 KB of null entries: an image of 200,000 missing planes, whose entry array is laid out
  // at once rather than grown by a few entries at a time.
  const int32_t entries = 200000;
  // The entry count matches tDesired, so the form is consistent and has to be accepted. Each null
  // entry costs 4 bytes, which makes the block 800,132 bytes long.
  ASSERT_EQ(SLWImageDesc::Set(&d, "many", 2, 2, LW_PF_GREY8, entries, 0, 0, 0), 1);
  bytes.assign(132 + uint64_t{4} * entries, 0);
  std::memcpy(bytes.data(), &d, 128);
  std::memcpy(bytes.data() + 128, &entries, 4);
  SLWImage many;
  const uint8_t* cursor = bytes.data();
  ASSERT_EQ(ReadImageFromMemory(&cursor, &many, bytes.data() + bytes.size()), 1);
  ASSERT_EQ(SLWImage::PlaneCount(&many), entries);
  EXPECT_EQ(SLWImage::GetPlane(&many, entries - 1), nullptr);
  EXPECT_EQ(MemoryForm(many), bytes);
  // The same from a pipe, where the entry array grows with the entries as they arrive.
  SLWImage fromPipe;
  ASSERT_EQ(
      test::ReadThroughPipe(bytes, [&](FILE* f) { return ReadImageFromStream(&fromPipe, f); }), 1);
  EXPECT_EQ(MemoryForm(fromPipe), bytes);
}

TEST_F(ImageFiles, EntryCountsBeyondTheEntriesTakeNoRoomOnStreams) {
  // Three entries of a 2x2 image announced as twenty million: 80 MB of entries, within what a
  // pipe is trusted with, and 160 MB of entry array if it were laid out at once.
  SLWImageDesc d;
  ASSERT_EQ(SLWImageDesc::Set(&d, "count", 2, 2, LW_PF_GREY8, 3, 0, 0, 0), 1);
  const int32_t announced = 20000000;
  std::vector<uint8_t> bytes(132 + 3 * 4, 0);
  std::memcpy(bytes.data(), &d, 128);
  std::memcpy(bytes.data() + 128, &announced, 4);
  // The limit of 32 MiB lies far below the 160 MB array, so laying out the announced count would
  // fail the test even though the read is refused in the end.
  EXPECT_TRUE(test::PassesWithinPeak(
      [&] {
        SLWImage fromPipe, fromMemoryStream;
        return test::ReadThroughPipe(
                   bytes, [&](FILE* f) { return ReadImageFromStream(&fromPipe, f); }) == 0 &&
               test::ReadThroughMemoryStream(
                   bytes, [&](FILE* f) { return ReadImageFromStream(&fromMemoryStream, f); }) == 0;
      },
      uint64_t{32} << 20));
}

TEST_F(ImageFiles, PlanesWhoseDescriptorContradictsTheFormatAreNotWritten) {
  // An image laid out by hand from such a descriptor has a plane of the descriptor's size; no
  // writer may read it by the format's layout.
  for (const test::HostileDesc& c : test::HostileDescriptors()) {
    // Create below must succeed and lay out the plane, so the test keeps the descriptors whose
    // stored plane has this one size and passes over the others.
    if (test::StoredPlaneBytes(c.desc) != test::kHostilePlaneBytes) continue;
    SCOPED_TRACE(c.what);
    SLWImage image;
    ASSERT_EQ(SLWImage::Create(&image, &c.desc, 1), 1);
    SLWImageBuffer::Fill(SLWImage::GetFirstPlane(&image), nullptr, 0, nullptr, 0);
    // The stream lives outside the test directory, so the final check for an empty directory
    // speaks for SaveImagePlaneBmp alone, temporary files included.
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    SLWArray<uint8_t> scratch;
    EXPECT_EQ(WriteBmpToStream(stream, &scratch, &image, 0, 1), -1);
    std::fclose(stream);
    EXPECT_EQ(SaveImagePlaneBmp(&image, 0, Path("bad.bmp").c_str(), 0), -1);
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(ImageFiles, EveryLaidOutFormatRoundTrips) {
  for (int32_t format = 0; format < kPixelFormatCount; ++format) {
    if (!kPixelFormats[format].hasLayout) continue;
    // The widths vary the line padding: for 3-byte pixels the lines are 3, 6, 9 and 15 bytes long
    // and are padded to 4, 8, 12 and 16.
    for (int32_t width : {1, 2, 3, 5}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " width " << width);
      SLWImageDesc d;
      ASSERT_EQ(SLWImageDesc::Set(&d, "all", width, 3, format, 2, 0, 0, 0), 1);
      ASSERT_EQ(IsConsistentImageDesc(&d), 1);
      SLWImage image;
      ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
      SLWImageBuffer* plane = SLWImage::GetPlane(&image, 1);
      for (uint32_t i = 0; i < plane->size; ++i) plane->data[i] = static_cast<uint8_t>(i * 5 + 3);
      plane->state = 1;
      const std::vector<uint8_t> bytes = MemoryForm(image);
      SLWImage back;
      const uint8_t* cursor = bytes.data();
      ASSERT_EQ(ReadImageFromMemory(&cursor, &back, bytes.data() + bytes.size()), 1);
      EXPECT_EQ(MemoryForm(back), bytes);
    }
  }
}

// Saves the same top-down float image in both line orders and expects the reader to return the
// same top-down picture from either file.
TEST_F(ImageFiles, FloatBitmapFlipsTopDownImages) {
  SLWImage image;
  SLWImageDesc d;
  ASSERT_EQ(SLWImageDesc::Set(&d, nullptr, 3, 2, 6, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
  auto* f = reinterpret_cast<float*>(SLWImage::GetFirstPlane(&image)->data);
  // The two lines show scale and limit: 0.2 becomes 0.2 * 255 = 51, and 1.5 is above the range and
  // becomes 255.
  for (int i = 0; i < 9; ++i) f[i] = 0.2f;   // top line
  for (int i = 9; i < 18; ++i) f[i] = 1.5f;  // bottom line
  for (int flip : {1, 0}) {
    SCOPED_TRACE(flip);
    const std::string path = Path("float.bmp");
    ASSERT_EQ(SaveImagePlaneBmp(&image, 0, path.c_str(), flip), 1);
    const std::vector<uint8_t> file = ReadAll(path);
    // 14 bytes of file header, 40 of information header, then 2 lines of 9 bytes padded to 12.
    ASSERT_EQ(file.size(), 54u + 2 * 12);
    BitmapInfoHeader h;
    std::memcpy(&h, file.data() + 14, 40);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biHeight, flip ? 2 : -2);
    // The first stored line tells the order: with flip it is the bottom line (255) under a
    // positive height, without it the top line (51) under a negative one.
    EXPECT_EQ(file[54], flip ? 255 : 51);
    EXPECT_EQ(file[54 + 9], 0);  // padding
    SLWImage back;
    ASSERT_EQ(ReadBmpFile(path.c_str(), &back), 1);
    EXPECT_EQ(back.desc.tImage, 0);
    EXPECT_EQ(back.desc.tOrientate, 0);
    EXPECT_EQ(SLWImage::GetFirstPlane(&back)->rows[0][0], 51);
    EXPECT_EQ(SLWImage::GetFirstPlane(&back)->rows[1][0], 255);
  }
  // The image has no plane 1, so the save is refused with 0 and x.bmp is not created; the one
  // entry is float.bmp.
  EXPECT_EQ(SaveImagePlaneBmp(&image, 1, Path("x.bmp").c_str(), 0), 0);
  EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(ImageFiles, BitmapFilesReadBackAndTruncationsFail) {
  for (int32_t format : {0, 2, 1}) {
    SCOPED_TRACE(format);
    SLWImage image;
    SLWImageDesc d;
    ASSERT_EQ(SLWImageDesc::Set(&d, nullptr, 5, 3, format, 1, 0, 0, 0), 1);
    ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
    SLWImageBuffer* p = SLWImage::GetFirstPlane(&image);
    // Each line gets its own value (10, 20, 30), so a reader that kept the bottom-up order of the
    // file would return 30 first.
    for (int32_t y = 0; y < 3; ++y) std::memset(p->rows[y], 10 * (y + 1), 5 * (d.BitPerPx / 8));
    const std::string path = Path("img.bmp");
    ASSERT_EQ(SaveImagePlaneBmp(&image, 0, path.c_str(), 1), 1);  // bottom-up on disk
    const std::vector<uint8_t> file = ReadAll(path);
    uint32_t offset;
    std::memcpy(&offset, file.data() + 10, 4);
    // An 8-bit bitmap carries 256 palette entries of 4 bytes between headers and pixels: 54 + 1024
    // = 1078.
    EXPECT_EQ(offset, format == 2 ? 1078u : 54u);

    SLWImage back;
    ASSERT_EQ(ReadBmpFile(path.c_str(), &back), 1);
    EXPECT_EQ(back.desc.tImage, format);
    EXPECT_EQ(back.desc.BytPerLn, d.BytPerLn);
    EXPECT_EQ(back.desc.tOrientate, 0);
    for (int32_t y = 0; y < 3; ++y)
      EXPECT_EQ(SLWImage::GetFirstPlane(&back)->rows[y][0], 10 * (y + 1));

    const std::string cutPath = Path("cut.bmp");
    // Goes down to an empty file and up to one that lacks a single byte. With 5 BGR pixels that
    // byte is mere padding (15 padded to 16), and the file is refused all the same.
    for (size_t length = 0; length < file.size(); ++length) {
      WriteAll(cutPath, file.data(), length);
      EXPECT_EQ(ReadBmpFile(cutPath.c_str(), &back), -1) << length;
    }
    std::remove(cutPath.c_str());
  }
  SLWImage back;
  EXPECT_EQ(ReadBmpFile(nullptr, &back), 0);
  EXPECT_EQ(ReadBmpFile(Path("absent.bmp").c_str(), &back), -1);
}

TEST_F(ImageFiles, DibFromMemory) {
  SLWImageDesc d;
  ASSERT_EQ(SLWImageDesc::Set(&d, nullptr, 3, 2, 2, 1, 0, 1, 0), 1);
  uint8_t* header = nullptr;
  uint32_t capacity = 0;
  ASSERT_EQ(MakeBitmapInfoHeader(&d, &header, &capacity, 1), 1);
  // 40 bytes of header and 1024 of palette; no 14-byte file header comes before a bitmap in
  // memory.
  EXPECT_EQ(capacity, 1064u);
  std::vector<uint8_t> block(header, header + capacity);
  delete[] header;
  // The 3-pixel lines are padded to 4, so the pixels take 8 bytes and hold 100 to 107. data[4],
  // the start of the second stored line, must therefore be 104.
  for (int i = 0; i < d.BytPerBm; ++i) block.push_back(static_cast<uint8_t>(100 + i));
  block.push_back(0xAB);  // what follows the bitmap

  SLWImage image;
  const uint8_t* cursor = block.data();
  uint64_t remaining = block.size();
  ASSERT_EQ(ReadDibFromMemory(&cursor, &image, &remaining), 1);
  // Exactly one byte may remain. This shows that the reader advances past header, palette and
  // padded lines and leaves the next item to its caller.
  EXPECT_EQ(remaining, 1u);
  EXPECT_EQ(*cursor, 0xAB);
  EXPECT_EQ(image.desc.tOrientate, 1);
  EXPECT_EQ(SLWImage::GetFirstPlane(&image)->data[4], 104);
  EXPECT_EQ(SLWImage::GetFirstPlane(&image)->state, 1);

  cursor = block.data();
  remaining = block.size() - 2;  // one byte short of the pixels
  EXPECT_EQ(ReadDibFromMemory(&cursor, &image, &remaining), 0);
  // One byte less than the information header, so the reader has to refuse before it looks at any
  // field.
  remaining = 39;
  EXPECT_EQ(ReadDibFromMemory(&cursor, &image, &remaining), 0);
}

// Writes the pictures with OpenCV itself, so the expected pixels are those of the source matrix
// and not of this library's own writers.
TEST_F(ImageFiles, LoadsFilesTheVisionLibraryDecodes) {
  cv::Mat bgr(3, 5, CV_8UC3), grey16(2, 3, CV_16UC1), depth(2, 3, CV_32FC1);
  for (int i = 0; i < 15 * 3; ++i) bgr.data[i] = static_cast<uint8_t>(i * 5);
  // Values up to 5000 do not fit in 8 bits, so a loader that reduced the depth would fail here.
  // The float steps of 0.125 are exact in binary and can be compared bytewise.
  for (int i = 0; i < 6; ++i) grey16.at<uint16_t>(i / 3, i % 3) = static_cast<uint16_t>(1000 * i);
  for (int i = 0; i < 6; ++i) depth.at<float>(i / 3, i % 3) = 0.125f * i;
  struct Case {
    const char* name;
    const cv::Mat* mat;
    int32_t format;
    bool exact;
  };
  // JPEG is lossy, so its entry checks format, size and state and leaves the pixels out.
  const Case cases[] = {{"a.png", &bgr, 0, true},
                        {"b.bmp", &bgr, 0, true},
                        {"c.tiff", &depth, 8, true},
                        {"d.png", &grey16, 42, true},
                        {"e.jpg", &bgr, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    ASSERT_TRUE(cv::imwrite(path, *c.mat));
    SLWImage image;
    ASSERT_EQ(LoadImageFile(path.c_str(), &image), 1);
    EXPECT_EQ(image.desc.tImage, c.format);
    EXPECT_EQ(image.desc.Width, c.mat->cols);
    EXPECT_EQ(image.desc.Height, c.mat->rows);
    const SLWImageBuffer* p = SLWImage::GetFirstPlane(&image);
    EXPECT_EQ(p->state, 1);
    if (!c.exact) continue;
    const size_t line = c.mat->cols * c.mat->elemSize();
    for (int y = 0; y < c.mat->rows; ++y) {
      EXPECT_EQ(std::memcmp(p->rows[y], c.mat->ptr(y), line), 0) << y;
    }
    // The padded 5-pixel BGR lines end in zero bytes.
    if (c.format == 0) {
      EXPECT_EQ(p->rows[0][15], 0);
    }
  }
  const std::vector<uint8_t> png = ReadAll(Path("a.png"));
  // Half of the file still has an intact signature, so this refusal has to come after the format
  // is recognised.
  WriteAll(Path("cut.png"), png.data(), png.size() / 2);
  SLWImage image;
  EXPECT_EQ(LoadImageFile(Path("cut.png").c_str(), &image), -1);
  EXPECT_EQ(LoadImageFile(Path("absent.png").c_str(), &image), -1);
  EXPECT_EQ(LoadImageFile(nullptr, &image), 0);
}

TEST_F(ImageFiles, OnlyRegularFilesOfTheSystemsFormatsReachADecoder) {
  SLWImage image;
  // A FIFO named like a picture: refused at once instead of waiting for a writer.
  EXPECT_TRUE(test::ReturnsWithoutFifoWriter(
      Path("fifo.png"), [&] { EXPECT_EQ(LoadImageFile(Path("fifo.png").c_str(), &image), -1); }));
  // Formats the vision library decodes but the system does not take, under any name.
  const cv::Mat grey(4, 6, CV_8UC1, cv::Scalar(90)), bgr(4, 6, CV_8UC3, cv::Scalar(1, 2, 3));
  const cv::Mat floats(4, 6, CV_32FC3, cv::Scalar(0.5, 1, 2));
  const struct {
    const char* extension;
    const cv::Mat* mat;
  } others[] = {
      {".pgm", &grey}, {".ppm", &bgr}, {".ras", &bgr}, {".hdr", &floats}, {".pfm", &floats}};
  for (const auto& other : others) {
    SCOPED_TRACE(other.extension);
    std::vector<uint8_t> bytes;
    // An OpenCV build may lack an encoder; that format is then left out instead of failing the
    // test.
    if (!cv::imencode(other.extension, *other.mat, bytes)) continue;
    // The same bytes go in under their own extension and as .png, because the signature has to
    // decide and not the name.
    for (const std::string& name : {std::string("o") + other.extension, std::string("o.png")}) {
      WriteAll(Path(name.c_str()), bytes.data(), bytes.size());
      EXPECT_EQ(LoadImageFile(Path(name.c_str()).c_str(), &image), -1) << name;
    }
  }
  // A medical image file (preamble, "DICM", meta group): its decoder never sees the bytes.
  std::vector<uint8_t> dicom(128, 0);
  for (const char c : std::string("DICM\2\0\0\0UL\4\0\0\0\0\0")) dicom.push_back(uint8_t(c));
  dicom.resize(512, 0xFF);
  WriteAll(Path("scan.dcm"), dicom.data(), dicom.size());
  EXPECT_TRUE(test::PassesWithinMemory(
      [&] { return LoadImageFile(Path("scan.dcm").c_str(), &image) == -1; }));
}

TEST_F(ImageFiles, DeclaredSizesAreReadAndBoundedBeforeDecoding) {
  cv::Mat picture(23, 37, CV_8UC3, cv::Scalar(10, 20, 30));
  for (const char* extension : {".bmp", ".jpg", ".png", ".tiff"}) {
    SCOPED_TRACE(extension);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(cv::imencode(extension, picture, bytes));
    int32_t width = 0, height = 0;
    ASSERT_TRUE(DeclaredImageSize(bytes.data(), bytes.size(), &width, &height));
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 23);
    // Every cut header gives no size or the right one, and reads nothing past its end.
    for (size_t n = 0; n < std::min<size_t>(bytes.size(), 400); ++n) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
      width = height = 0;
      if (DeclaredImageSize(cut.data(), cut.size(), &width, &height)) {
        EXPECT_EQ(width, 37) << n;
        EXPECT_EQ(height, 23) << n;
      }
    }
  }
  // A JPEG of a few hundred bytes that declares 12,545 x 30,255 pixels: refused before the
  // decoder takes the gigabyte it announces.
  std::vector<uint8_t> small;
  ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC1, cv::Scalar(0)), small));
  // 12,545 x 30,255 is 379,548,975 pixels, more than kMaxDecodedPixels (268,435,456).
  // DeclaredImageSize still reports it; the bound is applied on the way to the decoder.
  const std::vector<uint8_t> huge = test::JpegDeclaring(small, 12545, 30255);
  int32_t width = 0, height = 0;
  ASSERT_TRUE(DeclaredImageSize(huge.data(), huge.size(), &width, &height));
  EXPECT_EQ(width, 12545);
  WriteAll(Path("huge.jpg"), huge.data(), huge.size());
  EXPECT_TRUE(test::PassesWithinPeak(
      [&] {
        SLWImage image;
        return LoadImageFile(Path("huge.jpg").c_str(), &image) == -1;
      },
      uint64_t{128} << 20));
  // A large picture of one colour compresses to a small file and still loads.
  std::vector<uint8_t> plain;
  // 20,000,000 pixels exceed kFreeDecodedPixels (16,777,216), so the bound per file byte applies,
  // and this guards against setting it so low that plain pictures are refused.
  ASSERT_TRUE(cv::imencode(".png", cv::Mat(4000, 5000, CV_8UC1, cv::Scalar(7)), plain));
  WriteAll(Path("plain.png"), plain.data(), plain.size());
  SLWImage image;
  ASSERT_EQ(LoadImageFile(Path("plain.png").c_str(), &image), 1);
  EXPECT_EQ(image.desc.Width, 5000);
}

// Uses one header throughout and changes a field or two before each call, so the order of the
// statements matters: every case builds on the values left by the one before.
TEST(BitmapInfo, DescriptorsFromHeaders) {
  BitmapInfoHeader h{};
  h.biSize = 40;
  h.biWidth = 1920;
  h.biHeight = 1080;
  h.biBitCount = 16;
  h.biCompression = FourCC("HDYC");
  SLWImageDesc d;
  ASSERT_EQ(ImageDescFromBitmapInfo(&h, &d, 1, 333667, 0), 1);
  EXPECT_EQ(d.tImage, 0);  // a code-only format is laid out as BGR24
  // The last argument picks the layout for a code-only format: 0 gave BGR24 above, 2 gives format
  // 1. The positive height makes the image bottom-up.
  ASSERT_EQ(ImageDescFromBitmapInfo(&h, &d, 1, 333667, 2), 1);
  EXPECT_EQ(d.tImage, 1);
  EXPECT_EQ(d.TmPerBm, 333667u);
  EXPECT_EQ(d.tOrientate, 1);

  h.biCompression = 0;
  h.biHeight = -4;
  // Compression 0 leaves the choice to the bit count, here 16. A negative height means top-down,
  // and the descriptor stores its absolute value.
  ASSERT_EQ(ImageDescFromBitmapInfo(&h, &d, 1, 0, 0), 1);
  EXPECT_EQ(d.tImage, 11);
  EXPECT_EQ(d.tOrientate, 0);
  EXPECT_EQ(d.Height, 4);
  h.biCompression = FourCC("UYVY");
  ASSERT_EQ(ImageDescFromBitmapInfo(&h, &d, 1, 0, 0), 1);
  EXPECT_EQ(d.tImage, 13);
  // An unknown code, an unsupported bit count and a header size of 0 are each refused, the last
  // one despite a valid 24-bit count.
  h.biCompression = FourCC("XXXX");
  EXPECT_EQ(ImageDescFromBitmapInfo(&h, &d, 1, 0, 0), 0);
  h.biCompression = 0;
  h.biBitCount = 12;
  EXPECT_EQ(ImageDescFromBitmapInfo(&h, &d, 1, 0, 0), 0);
  h.biSize = 0;
  h.biBitCount = 24;
  EXPECT_EQ(ImageDescFromBitmapInfo(&h, &d, 1, 0, 0), 0);

  SLWImageDesc rgb;
  ASSERT_EQ(SLWImageDesc::Set(&rgb, nullptr, 4, 4, 0, 1, 0, 0, 0), 1);
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;
  ASSERT_EQ(MakeBitmapInfoHeader(&rgb, &buffer, &capacity, 1), 1);
  EXPECT_EQ(capacity, 40u);
  delete[] buffer;
  SLWImageDesc floats;
  ASSERT_EQ(SLWImageDesc::Set(&floats, nullptr, 4, 4, 6, 1, 0, 0, 0), 1);
  BitmapInfoHeader out;
  // Float pixels have no bitmap form, so the conversion refuses and leaves display conversion to
  // the writers.
  EXPECT_EQ(SLWImageDesc::ToBitmapInfoHeader(&out, &floats), 0);
  EXPECT_EQ(SLWImageDesc::ToBitmapInfoHeader(&out, &rgb), 1);
  EXPECT_EQ(out.biHeight, -4);
  EXPECT_EQ(out.biXPelsPerMeter, 5512);
}

// Checks that IPL headers and matrices describe plane memory in place, without copying pixels.
TEST(OpenCvBridge, HeadersOverPlanes) {
  SLWImageDesc d;
  ASSERT_EQ(SLWImageDesc::Set(&d, nullptr, 5, 2, 0, 1, 0, 1, 0), 1);
  SLWIplHeader h;
  ASSERT_EQ(IplHeaderFromImageDesc(&h, &d), 1);
  // 5 BGR pixels are 15 bytes, padded to 16. The matrix has to use this step, or its second line
  // would start one byte early.
  EXPECT_EQ(h.widthStep, 16);
  EXPECT_EQ(h.origin, 1);
  // Compares exactly three characters, so the check needs no terminating zero in channelSeq.
  EXPECT_EQ(std::string(h.channelSeq, 3), "BGR");
  SLWImageBuffer buf;
  ASSERT_EQ(SLWImageBuffer::Alloc(&buf, 32, 2, 1), 1);
  ASSERT_EQ(AttachBufferToIplHeader(&buf, &h), 1);
  const cv::Mat m = MatFromIplHeader(h);
  EXPECT_EQ(m.data, buf.data);
  EXPECT_EQ(m.step[0], 16u);
  SLWImageBuffer small;
  // 16 bytes hold one of the two lines the header describes, so attaching must be refused;
  // otherwise a matrix over it would read past the buffer.
  ASSERT_EQ(SLWImageBuffer::Alloc(&small, 16, 1, 1), 1);
  EXPECT_EQ(AttachBufferToIplHeader(&small, &h), 0);
  // The matrix m does not own the bytes it points to, so it must not be used once buf is freed
  // below.
  SLWImageBuffer::Free(&small);
  SLWImageBuffer::Free(&buf);

  SLWImageDesc packed;
  ASSERT_EQ(SLWImageDesc::Set(&packed, nullptr, 4, 4, 10, 1, 0, 0, 0), 1);
  EXPECT_EQ(IplHeaderFromImageDesc(&h, &packed), 0);

  const cv::Mat twoChannel(2, 2, CV_8UC2), ints(2, 2, CV_32SC2);
  EXPECT_EQ(ImageDescFromIplImage(&twoChannel, &d), 0);
  ASSERT_EQ(ImageDescFromIplImage(&ints, &d), 1);
  EXPECT_EQ(d.tImage, 43);
}

}  // namespace
}  // namespace lw

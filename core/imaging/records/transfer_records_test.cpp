/*
 * Checks that each record survives a write and a read, and that shortened or altered input gives
 * the documented result. The memory test compares a second write of the record it read with the
 * first form byte by byte, which also covers fields that have no check of their own. The file
 * tests share a fixture that makes a temporary folder for each test and removes it afterwards.
 * They write a good file first, then cut or patch its bytes and read it again.
 */
#include "core/imaging/records/transfer_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/imaging/records/calib_transfer.h"

namespace lw {
namespace {

using Bytes = std::vector<uint8_t>;

// Fills each plane with seed, seed + 1 and so on, wrapping at 256, so shifted or swapped bytes
// show up in a comparison. A failed ASSERT leaves only this helper, not the test that called it.
void MakeImage(SLWImage* image, int32_t w, int32_t planes, uint8_t seed) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "t", w, 3, 2, planes, 5, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  for (SLWImageBuffer* plane : image->planes) {
    for (uint32_t i = 0; i < plane->size; ++i) plane->data[i] = static_cast<uint8_t>(seed + i);
    plane->state = 1;
  }
}

class TempFolder : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/lw_records_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The closing slash is needed because WriteGridFile joins folder and name without a separator.
    folder_ = std::string(pattern) + "/";
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so the registered files go first. Removing one that was
    // never created just fails, without harm.
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(folder_.c_str());
  }
  // Hands out a path and notes it for removal; the file itself is not created here. A test that
  // makes a file in the folder must get its name from here, or the folder stays behind.
  std::string File(const std::string& name) {
    files_.push_back(folder_ + name);
    return folder_ + name;
  }
  static void WriteBytes(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // A file that cannot be opened gives the same empty result as an empty file.
  static Bytes ReadBytes(const std::string& path) {
    Bytes bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    // An int is needed to tell EOF from the byte 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
  }
  std::string folder_;
  std::vector<std::string> files_;
};

TEST(TransferCalib, RoundTripsAndStopsAtEveryEnd) {
  SLWTransferCalib record;
  EXPECT_EQ(record.headerSize, 103684);
  EXPECT_EQ(record.compound.compoundID, -1);
  record.compound.compoundID = 8;
  record.compound.name[0] = u'C';
  record.colorFactors.green = 0.5f;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&record.grid, 1.0f, 2, 0, 2, 3), 1);
  auto* entry = new SLWCorrectionEntry();
  entry->displayId = 2;
  MakeImage(&entry->image, 4, 1, 3);
  // The list takes over the entry, so the test does not delete it.
  record.corrections.PushBack(entry);
  ASSERT_EQ(SLWMask::Init(&record.mask, 400, 300, 1, 1), 1);
  ASSERT_TRUE(record.mask.MaskDef.PushBack(uint16_t{9}));
  MakeImage(&record.image1, 5, 2, 1);
  // image2 stays without planes.

  const uint64_t size = SLWTransferCalib::GetBinarySize(&record);
  // The 2 x 3 grid gives 6 points of 52 bytes, the single mask definition 2 bytes, and the two
  // planes of image1 24 bytes each. image2 adds nothing beyond the constant.
  EXPECT_EQ(size, 104276 + 52 * 6 + CorrectionListMemorySize(&record.corrections) +
                      static_cast<uint64_t>(record.mask.MaskBmp.desc.BytPerBm) + 2 + 2 * 24);
  Bytes form(size);
  uint8_t* cursor = form.data();
  ASSERT_EQ(SLWTransferCalib::WriteToMemory(&record, &cursor, form.data() + size), 1);
  // The cursor must stop exactly at the computed size, which ties GetBinarySize to what is really
  // written.
  EXPECT_EQ(cursor, form.data() + size);

  SLWTransferCalib read;
  const uint8_t* in = form.data();
  ASSERT_EQ(SLWTransferCalib::ReadFromMemory(&in, &read, form.data() + size), 1);
  EXPECT_EQ(read.compound.compoundID, 8);
  EXPECT_EQ(read.colorFactors.green, 0.5f);
  EXPECT_EQ(read.grid.points.count, 6);
  ASSERT_EQ(read.corrections.count, 1);
  EXPECT_EQ(read.corrections.head->displayId, 2);
  EXPECT_EQ(read.mask.qMaskDef(), 1);
  EXPECT_EQ(read.image1.planes.count, 2);
  Bytes again(size);
  cursor = again.data();
  ASSERT_EQ(SLWTransferCalib::WriteToMemory(&read, &cursor, again.data() + size), 1);
  EXPECT_EQ(again, form);

  // The fixed part is one block, so coarse steps are enough there: 0, 997 and so on up to 103688,
  // then 104685. From that point each length is one byte longer than the last.
  for (uint64_t length = 0; length < size; length += (length < 103700 ? 997 : 1)) {
    // The 16 extra bytes of 0xEE lie behind the stated end and must still hold that value after
    // the write. A length of 0 expects 0 and not -1, because an empty range counts as unusable
    // from the start.
    Bytes buffer(length + 16, 0xEE);
    cursor = buffer.data();
    ASSERT_EQ(SLWTransferCalib::WriteToMemory(&record, &cursor, buffer.data() + length),
              length == 0 ? 0 : -1);
    for (uint64_t k = length; k < buffer.size(); ++k) ASSERT_EQ(buffer[k], 0xEE) << length;
    std::unique_ptr<uint8_t[]> prefix(new uint8_t[length + 1]);
    std::memcpy(prefix.get(), form.data(), length);
    in = prefix.get();
    SLWTransferCalib target;
    ASSERT_EQ(SLWTransferCalib::ReadFromMemory(&in, &target, prefix.get() + length),
              length == 0 ? 0 : -1)
        << length;
  }
}

using DisplayCalibTempFile = TempFolder;

TEST_F(DisplayCalibTempFile, WritesAndReadsTheNamedParts) {
  SLWDisplayCalibTemp record;
  EXPECT_EQ(record.headerSize, 4992);
  EXPECT_EQ(record.devices[2].resID, -1);
  EXPECT_EQ(record.colors[0][5], 0.5f);
  // The bits add up to 2 + 16 + 64 + 256 = 338. Data is also put into parts without a bit, to show
  // that it does not come back.
  record.partBits = kCalibTempImage2 | kCalibTempGrid | kCalibTempColor2 | kCalibTempImage5;
  record.colors[0][0] = 7.0f;  // not named by the bits: not taken back
  record.colors[1][0] = 8.0f;
  record.values[0] = 99;  // not named either
  record.devices[0].resID = 4;
  MakeImage(&record.images[1], 6, 1, 2);
  MakeImage(&record.images[0], 6, 1, 2);  // written only when bit 1 is set
  ASSERT_EQ(SLWWarpGrid::InitRegular(&record.grid, 1.0f, 2, 0, 3, 3), 1);
  MakeImage(&record.image5, 2, 1, 9);
  const std::string path = File("3.tmp");
  ASSERT_EQ(SLWDisplayCalibTemp::WriteFile(&record, path.c_str()), 1);

  SLWDisplayCalibTemp read;
  ASSERT_EQ(SLWDisplayCalibTemp::ReadFile(&read, path.c_str()), 1);
  EXPECT_EQ(read.partBits, record.partBits);
  EXPECT_EQ(read.colors[1][0], 8.0f);
  EXPECT_EQ(read.colors[0][0], 0.0f);
  EXPECT_EQ(read.values[0], 0u);
  // The file holds a resID of 4, but ReadFile never copies the devices out of its scratch header.
  EXPECT_EQ(read.devices[0].resID, -1) << "the devices stay with the writer";
  EXPECT_EQ(read.images[0].planes.count, 0);
  ASSERT_EQ(read.images[1].planes.count, 1);
  EXPECT_EQ(std::memcmp(read.images[1].planes.data[0]->data, record.images[1].planes.data[0]->data,
                        read.images[1].planes.data[0]->size),
            0);
  EXPECT_EQ(read.grid.points.count, 9);
  EXPECT_EQ(read.image5.planes.count, 1);

  const Bytes file = ReadBytes(path);
  // Image5 is the last part in the file, so every shorter length cuts into something that is
  // needed and must fail.
  for (size_t length = 0; length < file.size(); length += 7) {
    WriteBytes(path, Bytes(file.begin(), file.begin() + static_cast<long>(length)));
    SLWDisplayCalibTemp target;
    ASSERT_EQ(SLWDisplayCalibTemp::ReadFile(&target, path.c_str()), 0) << length;
    // Cuts behind the fixed part matter here: the bits have already been stored by then and must
    // be taken back.
    EXPECT_EQ(target.partBits, 0u);
    EXPECT_EQ(target.images[1].planes.count, 0) << "a failed read leaves the record cleared";
  }
  EXPECT_EQ(SLWDisplayCalibTemp::ReadFile(&read, ""), 0);
  EXPECT_EQ(SLWDisplayCalibTemp::ReadFile(&read, File("missing.tmp").c_str()), 0);
  EXPECT_EQ(SLWDisplayCalibTemp::WriteFile(&record, ""), 0);
  EXPECT_EQ(SLWDisplayCalibTemp::WriteFile(&record, (folder_ + "no/such/x.tmp").c_str()), 0);
}

using MeasureGridFile = TempFolder;

TEST_F(MeasureGridFile, WritesAndReadsTheGrid) {
  SLW3DMeasureRecord record;
  EXPECT_EQ(record.headerSize, 11408);
  EXPECT_EQ(record.id, -1);
  // The conditions are put right one at a time, so each 0 comes from the next check in line: id,
  // then kind, then name.
  EXPECT_EQ(SLW3DMeasureRecord::WriteGridFile(&record, folder_.c_str()), 0) << "no id";
  record.id = 1;
  record.kind = 5;
  EXPECT_EQ(SLW3DMeasureRecord::WriteGridFile(&record, folder_.c_str()), 0) << "kind";
  record.kind = 2;
  EXPECT_EQ(SLW3DMeasureRecord::WriteGridFile(&record, folder_.c_str()), 0) << "no name";
  for (const char* name : {"../up", "a/b", "..", "c\\d"}) {
    std::strcpy(record.name, name);
    EXPECT_EQ(SLW3DMeasureRecord::WriteGridFile(&record, folder_.c_str()), 0) << name;
  }
  std::strcpy(record.name, "cam");
  ASSERT_EQ(SLWWarpGrid::InitRegular(&record.grid, 1.0f, 2, 0, 2, 2), 1);
  record.grid.points.data[3].Texture.Z = 0.25f;
  // This is the path WriteGridFile builds from the folder and "cam"; asking for it here also
  // registers it for removal.
  const std::string path = File("cam.dat");
  ASSERT_EQ(SLW3DMeasureRecord::WriteGridFile(&record, folder_.c_str()), 1);
  const Bytes file = ReadBytes(path);
  ASSERT_EQ(file.size(), 4u + 184 + 4 * 52);
  int32_t n = 0;
  std::memcpy(&n, file.data(), 4);
  EXPECT_EQ(n, 184 + 4 * 52);

  SLW3DMeasureRecord read;
  ASSERT_EQ(SLW3DMeasureRecord::ReadGridFile(&read, path.c_str()), 1);
  ASSERT_EQ(read.grid.points.count, 4);
  EXPECT_EQ(read.grid.points.data[3].Texture.Z, 0.25f);

  struct Case {
    int32_t n;
    size_t keep;  // bytes of the file kept
    int expected;
  };
  // Here n is 392. A count of 393 is more than the bytes that follow and gives 0. A count of 100
  // passes the range check but is too short for the 184 bytes ahead of the points, so the grid is
  // refused with -1.
  const Case kCases[] = {{n, 3, 0},
                         {0, file.size(), 0},
                         {-4, file.size(), 0},
                         {n + 1, file.size(), 0},
                         {100, file.size(), -1},
                         {n, file.size(), 1}};
  for (const Case& c : kCases) {
    Bytes changed(file.begin(), file.begin() + static_cast<long>(c.keep));
    // With only 3 bytes kept there is no whole count to patch.
    if (c.keep >= 4) std::memcpy(changed.data(), &c.n, 4);
    WriteBytes(path, changed);
    SLW3DMeasureRecord target;
    EXPECT_EQ(SLW3DMeasureRecord::ReadGridFile(&target, path.c_str()), c.expected)
        << c.n << " / " << c.keep;
  }
  EXPECT_EQ(SLW3DMeasureRecord::ReadGridFile(&read, ""), 0);
  // A missing file gives -1 here, while SLWDisplayCalibTemp::ReadFile answers 0 for the same case.
  EXPECT_EQ(SLW3DMeasureRecord::ReadGridFile(&read, (folder_ + "none.dat").c_str()), -1);
}

}  // namespace
}  // namespace lw

/*
 * Exports made-up calibrations into a temporary folder, reads the files back and compares them
 * with the maps they came from. The fixture holds one task, writer record, calibration and list of
 * written files; a test adds displays, changes what it needs, exports, and passes the parsed
 * blocks to the shared block and blend checks. The failure tests first put an old file under the
 * target name, then check that it is unchanged and alone in the folder. Tests whose export
 * succeeds in this process release the entries it added to the list. The last test needs no
 * fixture and feeds hand-built bytes to the reader.
 */
#include "core/export/writers/warp_blend_file.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/export/writers/warp_blend_reader_test_support.h"
#include "core/formats/temp_folder_test_support.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/display/display_number.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/records/option_records.h"

namespace lw {
namespace {

using testing::LbxBlock;
using testing::LbxFile;
using testing::ReadLbx;

// Gives an empty vector when the file cannot be opened, so a missing export shows up in the parse
// that follows rather than here.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The terminated wide text of at most 256 characters at offset of a block's header.
std::u16string WideAt(const LbxBlock& block, size_t offset) {
  std::u16string text;
  // Both bytes of a character must lie inside the header. For the device path at 4868 the full 256
  // characters end at 4868 + 512 = 5380, exactly the header's end.
  for (size_t k = 0; k < 256 && offset + 2 * k + 1 < block.header.size(); ++k) {
    const char16_t c = testing::ValueAt<char16_t>(block.header, offset + 2 * k);
    if (c == u'\0') break;
    text += c;
  }
  return text;
}

void SetWide(char16_t* field, const char16_t* text) {
  // Copies the terminator too and knows no field size: the caller's text must fit the field with
  // its zero.
  while ((*field++ = *text++) != u'\0') {
  }
}

// The map values of a test display: a ramp in x and y and a validity that varies per pixel,
// 1.7 at the first point (a third value above 1).
float MapX(int c, int r) {
  return 0.01f * c + 0.001f * r;
}
float MapY(int c, int r) {
  return 0.02f * r + 0.0005f * c;
}
// Of the other points, those whose column and row add up to a multiple of 3 are 0 and the rest 1:
// (1,1) gives 1.0, (2,1) gives 0.0.
float MapV(int c, int r) {
  return c == 0 && r == 0 ? 1.7f : (c + r) % 3 == 0 ? 0.0f : 1.0f;
}
// The remainder by 1.2 lets some values pass 1, so the clamp of the blend image is tested as well:
// column 8, row 5, channel 0 gives 0.8 + 0.35 = 1.15.
float Blend(int c, int r, int k) {
  return std::fmod(0.1f * c + 0.07f * r + 0.3f * k, 1.2f);
}

class WarpBlendFile : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    InitExportOpDef(&task);
    task.tFormat = 2;
    // The folder ends in a slash and the name has no extension; the tests expect the writer to add
    // ".lbx" unless the exact-name flag is set.
    Target(folder_.string() + "/", "wall");
    writer.compoundCount = 1;
    writer.coreName = "core";
    SetWide(calib.compound.PrjInfo.descStr, u"Hall compound");
    // Every byte differs, so swapped halves or a wrong byte order would show in the header.
    calib.compound.timeStamp = 0x0123456789ABCDEFull;
  }
  void TearDown() override {
    // One test takes the write right from the folder; it must be back before cleaning up, since
    // files in such a folder cannot be deleted.
    chmod(folder_.c_str(), 0755);
    TempFolderTest::TearDown();
  }

  void Target(const std::string& folder, const std::string& name) {
    std::snprintf(task.szFolder, sizeof task.szFolder, "%s", folder.c_str());
    std::snprintf(task.szFileName, sizeof task.szFileName, "%s", name.c_str());
  }
  // Turns the calibration into a numbered display compound. The black level and the two maintain
  // values feed the colour level that the block check expects when its colourLevel argument is
  // true.
  void MakeDisplayCompound(int32_t number) {
    calib.compound.MethDesc.fExtCalib = kExtCalibDisplayCompound;
    calib.compound.compoundID = number;
    calib.colorFactors.blacklevel = 0.3f;
    calib.colorFactors.blDarkMaintain = 0.25f;
    calib.colorFactors.blBrightMaintain = 0.75f;
  }

  // A display of width x height with a warp plane and, when asked, a blend plane.
  SLWExportDisplay* AddDisplay(int32_t resID, int32_t width, int32_t height, bool blend,
                               int32_t format = LW_PF_FLOAT_RGB) {
    // No test deletes the display: it is linked into the calibration, and the returned pointer
    // serves to change its maps or compare them later.
    auto* display = new SLWExportDisplay();
    EXPECT_EQ(AddExportDisplay(display, &calib), 1);
    SLWDeviceInfo& info = display->compound.PrjInfo;
    info.iWord0 = 0x1000 + resID;
    info.resID = resID;
    info.iSysEnum = resID;  // the monitor is unknown here: the display number is this + 1
    // A device path of the platform's kind, without the "#" parts of an interface name.
    SetWide(info.uidStr, resID == 0 ? u"MONITOR\\LWV0001\\{4d36e96e}\\0000"
                                    : u"MONITOR\\LWV0002\\{4d36e96e}\\0001");
    // The position depends on the display, so a header that kept the previous display's position
    // would fail the block check.
    info.rDimX = 1920 * resID;
    info.rDimY = 40;
    info.rDimW = width;
    info.rDimH = height;
    SetWide(info.descStr, resID == 0 ? u"Left" : u"Right");
    display->colorFactors[0] = 0.9f;
    display->colorFactors[1] = 0.8f;
    display->colorFactors[2] = 0.7f;
    display->coverage.bValid = 1;
    display->coverage.firstColumn = 2.0f;
    display->coverage.count = 77.0f;

    SLWImage* image = &display->images[kExportMapImage];
    SLWImageDesc desc;
    // Two planes, warp and blend, share one size and format; the 3D test adds more planes itself.
    EXPECT_EQ(SLWImageDesc::Set(&desc, "map", width, height, format, 2, 0, 0, 0), 1);
    EXPECT_EQ(SLWImage::Create(image, &desc, 1), 1);
    // 3 or 4 floats per pixel. Each index into a row must step by this count, or the four-channel
    // display would be filled out of place.
    const int channels = image->desc.ChnPerPx;
    SLWImageBuffer* warp = SLWImage::GetPlane(image, kExportWarpPlane);
    SLWImageBuffer* blendPlane = SLWImage::GetPlane(image, kExportBlendPlane);
    for (int r = 0; r < height; ++r) {
      auto* w = reinterpret_cast<float*>(warp->rows[r]);
      auto* b = reinterpret_cast<float*>(blendPlane->rows[r]);
      for (int c = 0; c < width; ++c) {
        w[c * channels] = MapX(c, r);
        w[c * channels + 1] = MapY(c, r);
        w[c * channels + 2] = MapV(c, r);
        for (int k = 0; k < channels; ++k) b[c * channels + k] = Blend(c, r, k);
      }
    }
    // The state, not the content, says whether a plane holds a map. The blend plane is filled in
    // either case, so a writer that ignored state 0 would put out an unwanted blend image.
    warp->state = 1;
    warp->userWord = 1;
    blendPlane->state = blend ? 1 : 0;
    blendPlane->userWord = 3;
    return display;
  }

  int Export(int32_t* error) { return WriteWarpBlendFile(&files, &writer, &calib, &task, error); }

  // Every field of a block the core writes, against the display it came from.
  static void ExpectBlock(const LbxBlock& block, const SLWExportDisplay& display, float kind,
                          bool colourLevel) {
    const SLWDeviceInfo& info = display.compound.PrjInfo;
    const SLWImage& image = display.images[kExportMapImage];
    // Stops here on another size, because the checks below read fixed offsets up to the header's
    // end.
    ASSERT_EQ(block.header.size(), 5380u);
    EXPECT_EQ(block.WordAt(0), testing::kLbx0);
    EXPECT_EQ(block.WordAt(4), 5380u);
    // Compared as a whole, 0x94 or with colour level 0xB4, so a stray split or 3D flag fails too.
    // Split and 3D blocks therefore need checks of their own.
    uint32_t flags = 0x4 | 0x10 | 0x80 | (colourLevel ? 0x20 : 0);
    EXPECT_EQ(block.flags, flags);
    EXPECT_EQ(block.WordAt(12), static_cast<uint32_t>(info.iWord0));
    // The payload size in bytes, four floats of 4 bytes per point: a 7 x 5 map gives 560.
    EXPECT_EQ(block.WordAt(16), block.width * block.height * 16);
    EXPECT_EQ(block.width, static_cast<uint32_t>(image.desc.Width));
    EXPECT_EQ(block.height, static_cast<uint32_t>(image.desc.Height));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(block.At(28 + 4 * k), 1.0f);
    // Bytes 60 to 83 are the six split fields; they must be zero for a display that is no split
    // part.
    for (size_t k = 44; k < 84; ++k) EXPECT_EQ(block.header[k], 0) << "zero and split, " << k;
    EXPECT_EQ(block.At(84), kind);
    EXPECT_EQ(block.At(88), static_cast<float>(info.rDimX));
    EXPECT_EQ(block.At(92), static_cast<float>(info.rDimY));
    if (colourLevel) {
      // The mean of the three colour factors times the black level, under a square root: 2.4 * 0.3
      // / 3 = 0.24, whose root is about 0.49.
      EXPECT_NEAR(block.At(96), std::sqrt((0.9f + 0.8f + 0.7f) * 0.3f / 3.0f), 1e-6);
      EXPECT_EQ(block.At(100), 0.25f);
      EXPECT_EQ(block.At(104), 0.75f);
    } else {
      // Without the flag the three colour level fields must be zero and not hold leftover values.
      for (size_t k = 96; k < 108; ++k) EXPECT_EQ(block.header[k], 0) << k;
    }
    for (size_t k = 108; k < 124; ++k) EXPECT_EQ(block.header[k], 0) << k;
    // Matches the names AddDisplay gives: resource 0 is "Left", any other "Right".
    EXPECT_EQ(block.TextAt(124, 256), info.resID == 0 ? "Left" : "Right");
    // The 64-bit time stamp is stored low half first.
    EXPECT_EQ(block.WordAt(4476), 0x89ABCDEFu);
    EXPECT_EQ(block.WordAt(4480), 0x01234567u);
    EXPECT_EQ(block.At(4484), 2.0f) << "coverage: first column";
    EXPECT_EQ(block.At(4484 + 24), 77.0f) << "coverage: valid points";
    EXPECT_EQ(block.TextAt(4548, 256), "Hall compound");
    for (size_t k = 4804; k < 4868; ++k) EXPECT_EQ(block.header[k], 0) << k;
    EXPECT_EQ(WideAt(block, 4868), std::u16string(info.uidStr)) << "the device path";

    const int channels = image.desc.ChnPerPx;
    const SLWImageBuffer* warp = SLWImage::GetPlane(&image, kExportWarpPlane);
    for (uint32_t r = 0; r < block.height; ++r) {
      const auto* row = reinterpret_cast<const float*>(warp->rows[r]);
      for (uint32_t c = 0; c < block.width; ++c) {
        // Points lie row by row without padding, four floats each, whereas the source row steps by
        // its own channel count.
        const float* p = &block.points[(r * block.width + c) * 4];
        ASSERT_EQ(p[0], row[c * channels]) << c << "," << r;
        ASSERT_EQ(p[1], row[c * channels + 1]) << c << "," << r;
        const float v = row[c * channels + 2];
        // The part of the validity up to 1 goes to z and the excess to w: 1.7 becomes 1.0 and 0.7,
        // while 0.0 stays 0.0 with w 0.
        ASSERT_EQ(p[2], std::min(v, 1.0f)) << c << "," << r;
        ASSERT_NEAR(p[3], v > 1.0f ? v - 1.0f : 0.0f, 1e-6) << c << "," << r;
      }
    }
  }

  // The blend image against the display's blend plane: within 1/255.
  static void ExpectBlend(const LbxBlock& block, const SLWExportDisplay& display) {
    const std::vector<uint8_t>& bmp = block.blend;
    // A BMP file has a 14-byte file header and a 40-byte info header in front of its pixels, 54
    // bytes in all.
    ASSERT_GE(bmp.size(), 54u);
    // The pixel offset is read from the file instead of assuming that the pixels start right after
    // the headers.
    const uint32_t pixels = testing::ValueAt<uint32_t>(bmp, 10);
    EXPECT_EQ(testing::ValueAt<uint32_t>(bmp, 14), 40u);
    const int32_t width = testing::ValueAt<int32_t>(bmp, 18);
    const int32_t height = testing::ValueAt<int32_t>(bmp, 22);
    const uint16_t bits = testing::ValueAt<uint16_t>(bmp, 28);
    const SLWImage& image = display.images[kExportMapImage];
    EXPECT_EQ(width, image.desc.Width);
    // A negative height marks a BMP whose first stored row is the top one, so row r of the file is
    // row r of the plane.
    EXPECT_EQ(height, -image.desc.Height) << "top-down rows";
    // The code below assumes three bytes per pixel, so this check cannot take a four-channel
    // display.
    ASSERT_EQ(bits, 24);
    // BMP rows are padded to a multiple of 4 bytes: a width of 9 needs 27 bytes and takes 28.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    ASSERT_EQ(bmp.size(), pixels + stride * image.desc.Height);
    const SLWImageBuffer* plane = SLWImage::GetPlane(&image, kExportBlendPlane);
    for (int r = 0; r < image.desc.Height; ++r) {
      const auto* row = reinterpret_cast<const float*>(plane->rows[r]);
      for (int c = 0; c < width; ++c) {
        for (int k = 0; k < 3; ++k) {
          // Values above 1 are stored as full 255. Channels are compared in the plane's own order,
          // with no swap.
          const float expected = std::clamp(row[c * 3 + k], 0.0f, 1.0f);
          const uint8_t stored = bmp[pixels + r * stride + c * 3 + k];
          ASSERT_NEAR(stored / 255.0f, expected, 1.0f / 255.0f) << c << "," << r << "," << k;
        }
      }
    }
  }

  SLWExportOpDef task;
  SLWWarpBlendWriter writer;
  SLWExportCalib calib;
  SLWExportFileEntries files;
};

TEST_F(WarpBlendFile, SingleDisplayGivesOneBlockWithEveryField) {
  const SLWExportDisplay* display = AddDisplay(0, 7, 5, false);
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  EXPECT_EQ(error, 0);
  const std::string path = PathOf("wall.lbx");
  const std::vector<uint8_t> bytes = Bytes(path);
  const std::optional<LbxFile> file = ReadLbx(bytes);
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(file->combined);
  EXPECT_EQ(file->blockCount, 1u);
  ASSERT_EQ(file->blocks.size(), 1u);
  EXPECT_TRUE(file->blocks[0].blend.empty());
  // Container header, one block header and 560 bytes of points: 5956 in all, so nothing may follow
  // the last point.
  EXPECT_EQ(bytes.size(), 16u + 5380u + 7u * 5u * 16u);
  ExpectBlock(file->blocks[0], *display, 1.0f, false);
  const float* first = file->blocks[0].points.data();
  EXPECT_EQ(first[2], 1.0f) << "1.7 is written as z 1.0";
  EXPECT_NEAR(first[3], 0.7f, 1e-6) << "and w 0.7";

  // One entry per display written, with the full path, the display's name and the writer's core
  // name.
  ASSERT_EQ(files.count, 1);
  EXPECT_STREQ(files.data[0].file.path, path.c_str());
  EXPECT_EQ(std::u16string(files.data[0].displayName), u"Left");
  EXPECT_STREQ(files.data[0].extraName, "core");
  ReleaseExportFileEntries(&files);
}

// Every point of a row takes its validity up to 1.0 as z and the rest above as w, whatever
// part of the row it lies in (the last point of a row included); NaN gives z 1.0 and w NaN.
TEST_F(WarpBlendFile, EveryPointSplitsItsValidityAtOne) {
  // 37 is not a multiple of 2, 4 or 8, so a loop that takes points in groups leaves a remainder,
  // and that remainder must split its values the same way.
  SLWExportDisplay* display = AddDisplay(0, 37, 3, false);
  SLWImageBuffer* warp = SLWImage::GetPlane(&display->images[kExportMapImage], kExportWarpPlane);
  const float odd[] = {2.5f, -0.5f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f};
  for (int r = 0; r < 3; ++r) {
    auto* w = reinterpret_cast<float*>(warp->rows[r]);
    // Shifting by the row moves each value through the columns. The last column holds -0.5, then
    // 1.0, then NaN in the three rows.
    for (int c = 0; c < 37; ++c) w[c * 3 + 2] = odd[(c + r) % std::size(odd)];
  }
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  const std::optional<LbxFile> file = ReadLbx(Bytes(PathOf("wall.lbx")));
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->blocks.size(), 1u);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 37; ++c) {
      const float* p = &file->blocks[0].points[(r * 37 + c) * 4];
      const float v = odd[(c + r) % std::size(odd)];
      EXPECT_EQ(p[0], MapX(c, r));
      EXPECT_EQ(p[1], MapY(c, r));
      // NaN is unequal even to itself, so it needs a branch of its own; std::min(v, 1.0f) would
      // also hand back NaN where the file holds 1.0.
      if (std::isnan(v)) {
        EXPECT_EQ(p[2], 1.0f) << c << "," << r;
        EXPECT_TRUE(std::isnan(p[3])) << c << "," << r;
      } else {
        EXPECT_EQ(p[2], std::min(v, 1.0f)) << c << "," << r;
        // 2.5 gives z 1.0 and w 1.5; -0.5 stays as z with w 0.
        EXPECT_EQ(p[3], v <= 1.0f ? 0.0f : v - 1.0f) << c << "," << r;
      }
    }
  }
  ReleaseExportFileEntries(&files);
}

TEST_F(WarpBlendFile, DisplayCompoundWritesABlendImageBehindEachBlock) {
  MakeDisplayCompound(4);
  writer.compoundCount = 2;  // the compound number names the file
  const SLWExportDisplay* left = AddDisplay(0, 9, 6, true);
  // The four-channel display checks that the writer steps by the map's channel count and still
  // writes four floats per point.
  const SLWExportDisplay* right = AddDisplay(1, 9, 6, true, LW_PF_FLOAT_RGBA);
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  EXPECT_EQ(error, 0);
  const std::optional<LbxFile> file = ReadLbx(Bytes(PathOf("wall_DC-4.lbx")));
  ASSERT_TRUE(file.has_value());
  // The container counts blend images as blocks of their own: two displays with a warp block and
  // an image each make four. The reader attaches each image to the warp block before it.
  EXPECT_EQ(file->blockCount, 4u);
  ASSERT_EQ(file->blocks.size(), 2u);
  ExpectBlock(file->blocks[0], *left, 2.0f, true);
  ExpectBlend(file->blocks[0], *left);
  ExpectBlock(file->blocks[1], *right, 2.0f, true);
  // Four channels give a 32-bit image, so only its depth is checked here and ExpectBlend is not
  // called.
  EXPECT_EQ(testing::ValueAt<uint16_t>(file->blocks[1].blend, 28), 32) << "four channels";
  EXPECT_EQ(files.count, 2);
  ReleaseExportFileEntries(&files);
}

TEST_F(WarpBlendFile, SplitPartCarriesItsSplitAndItsName) {
  writer.compoundCount = 3;
  SLWExportDisplay* display = AddDisplay(2, 4, 3, false);
  SLWDeviceInfo& info = display->compound.PrjInfo;
  // Row and column of the part, then the grid of 2 x 3 parts and the size of the whole display.
  // The block holds them as six floats in this order, and the file name ends in row x column,
  // "_1x0".
  info.splitRow = 1;
  info.splitCol = 0;
  info.splitRowQ = 2;
  info.splitColQ = 3;
  info.splitOrgDispW = 3840;
  info.splitOrgDispH = 2160;
  calib.compound.PrjInfo = info;  // the compound of a single display is that display
  // Copying the display's record also replaced the compound's description, so it is set again.
  SetWide(calib.compound.PrjInfo.descStr, u"Hall compound");
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1) << error;
  const std::optional<LbxFile> file = ReadLbx(Bytes(PathOf("wall_SD-3_1x0.lbx")));
  ASSERT_TRUE(file.has_value());
  const LbxBlock& block = file->blocks[0];
  // Only the split bit is tested: ExpectBlock demands zero split fields and would fail on this
  // block.
  EXPECT_EQ(block.flags & 0x2, 0x2u);
  const float split[6] = {1, 0, 2, 3, 3840, 2160};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(block.At(60 + 4 * k), split[k]) << k;
  ReleaseExportFileEntries(&files);
}

// The writer fills one header for all blocks of a file: a split part's fields stay with it.
TEST_F(WarpBlendFile, SplitFieldsDoNotCarryOverToTheNextDisplay) {
  MakeDisplayCompound(1);
  SLWExportDisplay* split = AddDisplay(0, 4, 3, true);
  // The split display has to come first, since only a later block can show values left over in the
  // shared header.
  split->compound.PrjInfo.splitRowQ = 2;
  split->compound.PrjInfo.splitColQ = 2;
  const SLWExportDisplay* plain = AddDisplay(1, 4, 3, true);
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1) << error;
  // With a compound count of 1 the name carries no compound number, although this is a display
  // compound.
  const std::optional<LbxFile> file = ReadLbx(Bytes(PathOf("wall.lbx")));
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->blocks.size(), 2u);
  EXPECT_EQ(file->blocks[0].flags & 0x2, 0x2u);
  // Checks the exact flags and that bytes 60 to 83 are zero, so a kept split flag or field fails
  // here.
  ExpectBlock(file->blocks[1], *plain, 2.0f, true);
  ExpectBlend(file->blocks[1], *plain);
  ReleaseExportFileEntries(&files);
}

// A blend image behind another display's block would be read as that display's blend: a
// display without warp map is left out with its blend map.
TEST_F(WarpBlendFile, BlendOfADisplayWithoutWarpMapIsLeftOut) {
  MakeDisplayCompound(1);
  const SLWExportDisplay* warped = AddDisplay(0, 4, 3, false);
  // Only the warp plane is switched off; the blend plane keeps state 1 and would be written if the
  // writer looked at it alone.
  AddDisplay(1, 4, 3, true)->images[kExportMapImage].planes.data[kExportWarpPlane]->state = 0;
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1) << error;
  const std::optional<LbxFile> file = ReadLbx(Bytes(PathOf("wall.lbx")));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->blockCount, 1u);
  ASSERT_EQ(file->blocks.size(), 1u);
  EXPECT_TRUE(file->blocks[0].blend.empty());
  ExpectBlock(file->blocks[0], *warped, 2.0f, true);
  EXPECT_EQ(files.count, 1);
  ReleaseExportFileEntries(&files);
}

TEST_F(WarpBlendFile, FileNamesByTaskAndCompound) {
  AddDisplay(0, 2, 2, false);
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t compounds;
    uint32_t extCalib;
    const char* name;
  } cases[] = {
      {"the exact name, without extension", kExportExactFileName, 2, 0, "wall"},
      {"one compound", 0, 1, kExtCalibSuperCompound, "wall.lbx"},
      {"super compound", 0, 2, kExtCalibSuperCompound, "wall_DSC-6.lbx"},
      {"display compound", 0, 2, kExtCalibDisplayCompound, "wall_DC-5.lbx"},
      {"single display", 0, 2, 0, "wall_SD-7.lbx"},
  };
  // The numbers all differ, so a name built from the wrong field shows at once.
  calib.compound.compoundID = 5;
  calib.compound.superCompoundID = 6;
  calib.compound.PrjInfo.iSysEnum = 7;  // no monitor handle: the number is its enumeration index
  calib.compound.PrjInfo.resID = 70;    // and never its resource number
  for (const Case& c : cases) {
    task.fCommonParam = c.flags;
    // The compound infix needs a count above 1, and the exact-name flag comes before both the
    // infix and the extension.
    writer.compoundCount = c.compounds;
    calib.compound.MethDesc.fExtCalib = c.extCalib;
    EXPECT_EQ(WarpBlendFileName(&task, &writer, &calib), PathOf(c.name)) << c.what;
  }
}

TEST_F(WarpBlendFile, SeparatedFilesHoldOneBlockEachAndTheBlendBeside) {
  MakeDisplayCompound(2);
  const SLWExportDisplay* left = AddDisplay(0, 5, 4, true);
  AddDisplay(1, 5, 4, false);
  int32_t error = -1;
  ASSERT_EQ(WriteSeparatedWarpBlendFiles(&files, &writer, &calib, &task, &error), 1);
  EXPECT_EQ(error, 0);
  const SLWDeviceInfo& info = left->compound.PrjInfo;
  // The separated form names the compound even though the compound count is 1, unlike the combined
  // file. The display number is asked for instead of written out, as the writer's name depends on
  // it.
  const std::string first = "wall_DC-2_Display" + std::to_string(GetDisplayNumber(info)) + ".lbx";
  const std::optional<LbxFile> file = ReadLbx(Bytes(PathOf(first)));
  ASSERT_TRUE(file.has_value());
  // A separated file starts directly with its block, without the container header.
  EXPECT_FALSE(file->combined);
  ExpectBlock(file->blocks[0], *left, 2.0f, true);
  // The blend image has the block file's name with the last three letters exchanged.
  const std::string bmp = first.substr(0, first.size() - 3) + "bmp";
  EXPECT_TRUE(std::filesystem::exists(PathOf(bmp)));
  EXPECT_EQ(files.count, 3) << "two blocks and one blend image";

  // This branding drops both the compound infix and the word "Display", leaving only the number.
  writer.brandingKind = kBrandingPlainNames;
  EXPECT_EQ(SeparatedWarpBlendFileName(&task, &writer, &calib, &info),
            PathOf("wall_" + std::to_string(GetDisplayNumber(info)) + ".lbx"));
  ReleaseExportFileEntries(&files);
}

TEST_F(WarpBlendFile, BadInputIsRefusedAndLeavesTheOldFile) {
  int32_t error = -1;
  EXPECT_EQ(Export(&error), 0);
  EXPECT_EQ(error, kWarpBlendErrorNothing) << "a compound with no display";
  // The display exists but its warp plane is off, which must give the same error as having no
  // display.
  AddDisplay(0, 3, 3, false)->images[kExportMapImage].planes.data[0]->state = 0;
  EXPECT_EQ(Export(&error), 0);
  EXPECT_EQ(error, kWarpBlendErrorNothing) << "a display without a warp map";
  EXPECT_EQ(WriteWarpBlendFile(&files, &writer, nullptr, &task, &error), 0);
  EXPECT_EQ(error, kWarpBlendErrorArguments);
  EXPECT_EQ(WriteWarpBlendFile(&files, &writer, &calib, nullptr, &error), 0);
  EXPECT_EQ(error, kWarpBlendErrorArguments);

  // With the warp map back on, the export has something to write, so the failures below come from
  // the path alone.
  calib.displays.head->images[kExportMapImage].planes.data[0]->state = 1;
  const std::string old = "the old file";
  const std::string path = Write("wall.lbx", old);
  struct Case {
    const char* what;
    std::string folder, name;
    uint32_t flags;
  } cases[] = {
      {"a folder that does not exist", folder_.string() + "/absent/", "wall", 0},
      {"a name that leaves the folder", folder_.string() + "/", "../wall", kExportExactFileName},
      {"a name with a folder in it", folder_.string() + "/", "sub/wall", 0},
      {"a name of its parent", folder_.string() + "/", "..", kExportExactFileName},
      {"no folder", "", "wall", 0},
  };
  for (const Case& c : cases) {
    Target(c.folder, c.name);
    task.fCommonParam = c.flags;
    EXPECT_EQ(Export(&error), 0) << c.what;
    EXPECT_EQ(error, kWarpBlendErrorFile) << c.what;
  }
  // This is where "../wall" would have landed had the name been accepted.
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "wall"));

  // A folder that is not writable (unless the tests run with every right).
  Target(folder_.string() + "/", "wall");
  task.fCommonParam = 0;
  chmod(folder_.c_str(), 0555);
  // A process with full rights can write in spite of the mode, and the export would then succeed
  // and replace the old file; the check is skipped for it.
  if (access(folder_.c_str(), W_OK) != 0) {
    EXPECT_EQ(Export(&error), 0);
    EXPECT_EQ(error, kWarpBlendErrorFile);
  }
  // The write right must be back before the 3D case, which would otherwise fail because of the
  // folder and prove nothing about the missing plane.
  chmod(folder_.c_str(), 0755);

  // The 3D export of a display without its 3D plane fails: the old file stays whole.
  task.fCommonParam = kExportUse3D;
  EXPECT_EQ(Export(&error), 0);
  EXPECT_EQ(error, kWarpBlendErrorFile);
  // Covers each refused export since the old file was written; none of them may have touched it.
  EXPECT_EQ(Read(path), old);
  // A failed export adds no entry to the list of written files.
  EXPECT_EQ(files.count, 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1)
      << "no temporary left";
}

// A disk that fills up during the write (the file-size limit stands in for it): an error, the
// old file whole and nothing beside it.
TEST_F(WarpBlendFile, FullDiskAnswersAnErrorAndLeavesNoPartialFile) {
  // 64 x 64 points take 65536 bytes, well over the limit of 16384 below, so the write breaks off
  // in the middle of the payload.
  AddDisplay(0, 64, 64, false);
  const std::string old = "the old file";
  const std::string path = Write("wall.lbx", old);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limited = previous;
  // Only the soft limit is lowered; the hard one stays, so the process may raise it again
  // afterwards.
  limited.rlim_cur = 16384;
  // Going over the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
  // the write fails with an error that the writer can report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  int32_t error = -1;
  const int result = Export(&error);
  // Limit and handler are restored before the checks, so a failed check cannot leave them set for
  // later tests.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, kWarpBlendErrorFile);
  EXPECT_EQ(Read(path), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
  EXPECT_EQ(files.count, 0);
}

// An export killed while it writes (a process of its own, killed once its temporary file grows)
// leaves the old file whole; its temporary is what the next start removes.
TEST_F(WarpBlendFile, AnExportKilledWhileItWritesLeavesTheOldFile) {
  MakeDisplayCompound(4);
  // Large enough that the writer is still at it when its temporary first grows.
  for (int32_t d = 0; d < 4; ++d) AddDisplay(d, 1920, 1080, true);
  const std::string old = "the old file";
  Target(folder_.string() + "/", "wall");
  const std::string path = Write("wall_DC-4.lbx", old);
  // Needed for the "_DC-4" in the name; without it the export would aim at another file than the
  // old one.
  writer.compoundCount = 2;
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch is set after the old file is written and before the child starts, so it misses no
  // write of the child and reports none of the setup.
  ASSERT_GE(inotify_add_watch(watch, folder_.c_str(), IN_MODIFY), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int32_t error = 0;
    // _exit ends the child without running destructors or the test framework's end, which would
    // otherwise clean up the folder the parent still uses.
    _exit(Export(&error) == 1 ? 0 : 1);
  }
  bool grew = false;
  alignas(inotify_event) char events[4096];
  while (!grew) {
    pollfd ready{watch, POLLIN, 0};
    // A timeout or an error leaves the loop with grew still false; the child is killed all the
    // same and the test fails further down.
    if (poll(&ready, 1, 30000) != 1) break;
    const ssize_t got = read(watch, events, sizeof(events));
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      // Only a write to another name counts, which is the export's temporary file.
      if (event->len > 0 && std::string(event->name) != "wall_DC-4.lbx") grew = true;
      // Events vary in length: len counts the name with its padding, so adding it to the fixed
      // part leads to the next event.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  // Kills and reaps the child before any check can leave the test, so no export goes on running
  // behind it.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(watch);
  ASSERT_TRUE(grew) << "the export's temporary never grew within 30 s";
  // If the child had already finished, the kill would have no effect and the old file would be
  // rightly replaced; the checks below only mean something after a death by signal.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the export ended before it was killed";
  EXPECT_EQ(Read(path), old);
  // One temporary is expected and removed, after which the old file is the only entry.
  EXPECT_EQ(RemoveStaleTemporaries(folder_.c_str()), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1)
      << "only the old file";
}

TEST_F(WarpBlendFile, ThreeDimensionalBlockTakesThePositionsAndTheWarpValidity) {
  SLWExportDisplay* display = AddDisplay(0, 3, 2, false);
  SLWImage* image = &display->images[kExportMapImage];
  // Raises the image from two planes to four; the new last one, index 3, takes the positions.
  ASSERT_EQ(SLWImage::SetPlaneCount(image, 4), 1);
  SLWImageBuffer* positions = SLWImage::GetPlane(image, 3);
  ASSERT_NE(positions, nullptr);
  for (int r = 0; r < 2; ++r) {
    auto* p = reinterpret_cast<float*>(positions->rows[r]);
    for (int c = 0; c < 3; ++c) {
      // These values lie outside the warp ramp, so the block shows which plane they were read
      // from.
      p[c * 3] = 10.0f + c;
      p[c * 3 + 1] = 20.0f + r;
      p[c * 3 + 2] = -5.0f;
    }
  }
  positions->state = 1;
  // State 1 and the 3D tag mark the plane as a usable position map; the plane's index alone does
  // not say so.
  positions->userWord = kExport3DPlaneTag;
  task.fCommonParam = kExportUse3D;
  const int32_t permitted = GlobalDebugOptions.PermitSaving;
  GlobalDebugOptions.PermitSaving = 1;
  int32_t error = -1;
  const int result = Export(&error);
  // Put back before the first check that can leave the test, so the global option does not stay
  // changed for other tests.
  GlobalDebugOptions.PermitSaving = permitted;
  ASSERT_EQ(result, 1) << error;
  EXPECT_TRUE(std::filesystem::exists(PathOf("wall.lbx.Map_0.bmp"))) << "the debug picture";
  const std::optional<LbxFile> file = ReadLbx(Bytes(PathOf("wall.lbx")));
  ASSERT_TRUE(file.has_value());
  const LbxBlock& block = file->blocks[0];
  EXPECT_EQ(block.flags & 0x40, 0x40u);
  // Column 2 of row 1 in a map 3 wide: point 5, so float 20. The expected position is 10 + 2, 20 +
  // 1 and -5.
  const float* p = &block.points[(1 * 3 + 2) * 4];
  EXPECT_EQ(p[0], 12.0f);
  EXPECT_EQ(p[1], 21.0f);
  EXPECT_EQ(p[2], -5.0f);
  EXPECT_EQ(p[3], MapV(2, 1));
  // Float 3 is the first point's w. The 3D block does not split the validity, so 1.7 stays whole
  // where a flat block would hold 0.7.
  EXPECT_EQ(block.points[3], 1.7f) << "the validity value as it stands";
  ReleaseExportFileEntries(&files);
}

// The reader's own rule for older blocks: a header size below 380 takes the size of its magic.
TEST(WarpBlendReader, ShortHeaderSizeTakesTheSizeOfItsMagic) {
  for (const auto& [magic, size] :
       {std::pair{testing::kLbx0, 380u}, std::pair{testing::kLbx2, 4484u},
        std::pair{testing::kLbx3, 4868u}}) {
    // All zero, so the header size at offset 4 reads 0 and the reader has to fall back on the
    // magic.
    std::vector<uint8_t> bytes(size + 32, 0);
    std::memcpy(bytes.data(), &magic, 4);
    // Two points of 16 bytes give the payload of 32, which is also the room left behind the
    // header.
    const uint32_t payload = 32, width = 2, height = 1;
    std::memcpy(bytes.data() + 16, &payload, 4);
    std::memcpy(bytes.data() + 20, &width, 4);
    std::memcpy(bytes.data() + 24, &height, 4);
    const float x = 0.5f;
    // The first float behind the header: a reader that took another header size would not find 0.5
    // as the first point's x.
    std::memcpy(bytes.data() + size, &x, 4);
    const std::optional<LbxFile> file = ReadLbx(bytes);
    ASSERT_TRUE(file.has_value()) << size;
    EXPECT_EQ(file->blocks[0].header.size(), size);
    EXPECT_EQ(file->blocks[0].points[0], 0.5f);
  }
}

}  // namespace
}  // namespace lw

/*
 * Exercises the binary transfer form of calibration records by writing, reading back and cutting
 * short each kind of block it covers. Small builders fill masks, grids, images, nodes and whole
 * records with recognisable values. A writer then turns them into a byte vector whose length comes
 * from the matching size function, and readers take the bytes back from memory, temporary files,
 * memory streams or pipes. Whole payloads need a compound record made from the same calibration
 * beforehand, because image descriptors and node heads travel there and not in the payload. Round
 * trips are mostly judged by writing the result again and comparing bytes, which also covers NaN
 * values.
 */
#include "core/imaging/records/calib_transfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "core/imaging/images/hostile_image_test_support.h"
#include "core/imaging/images/image_files.h"
#include "core/runtime/files/transfer_io_test_support.h"

namespace lw {
namespace {

using transfer_testing::Bytes;
using transfer_testing::ExpectWriterStopsAt;
using transfer_testing::ExpectWriterStopsAtEveryEnd;
using transfer_testing::MemoryBytes;
using transfer_testing::StreamBytes;

// Plane bytes follow seed * 31 + i * 7 + p, cut to 8 bits: seed 2 gives 62, 69, 76 in plane 0 and
// 63, 70, 77 in plane 1. Neighbouring planes therefore differ at every offset, so a swapped or
// shifted plane shows up in a byte comparison. The assertions leave just this helper when they
// fail; the calling test goes on.
void MakeImage(SLWImage* image, int32_t w, int32_t h, int32_t format, int32_t planes,
               uint8_t seed) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "part", w, h, format, planes, 0x123456789ull, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  for (int32_t p = 0; p < image->planes.count; ++p) {
    SLWImageBuffer* plane = image->planes.data[p];
    for (uint32_t i = 0; i < plane->size; ++i) {
      plane->data[i] = static_cast<uint8_t>(seed * 31 + i * 7 + p);
    }
    // State and userWord are not part of the pixel bytes. Setting them lets the round-trip test
    // tell what a form stores about a plane from what a reader sets itself.
    plane->state = 1;
    plane->userWord = 40 + p;
  }
}

// The grid needs at least two points, since points 0 and 1 are marked. The NaN never compares
// equal to itself, so tests must look at it with isnan or memcmp. The reserved field shows that a
// point is carried whole and not just by its position.
void MakeGrid(SLWWarpGrid* grid, uint32_t rows, uint32_t cols) {
  ASSERT_EQ(SLWWarpGrid::InitRegular(grid, 1.5f, 2, 1, rows, cols), 1);
  grid->points.data[0].Position.X = std::numeric_limits<float>::quiet_NaN();
  grid->points.data[1].reserved = 3.0f;
}

// Definitions are 1, 4, 7 and so on, so entry 1 is expected to read back as 4. The byte 7 at plane
// offset 3 marks where the first plane starts in the written form, and the plane must be at least
// four bytes long for it.
void MakeMask(SLWMask* mask, int32_t w, int32_t h, int32_t defs) {
  ASSERT_EQ(SLWMask::Init(mask, w, h, 1, 1), 1);
  mask->state = 1;
  mask->changeBits = 5;
  SLWImage::GetFirstPlane(&mask->MaskBmp)->data[3] = 7;
  for (int32_t i = 0; i < defs; ++i) {
    ASSERT_TRUE(mask->MaskDef.PushBack(static_cast<uint16_t>(i * 3 + 1)));
  }
}

// The index fixes the node's variable sizes: index % 3 scatter points and 1 + index % 2 bitmap
// planes. Index 5 gives two points with ids 50 and 51, two planes and primColor[1] = 1.25. The
// node is allocated with new, so the caller must delete it, hold it in a smart pointer or push it
// into a record's list.
SLWCalibDisplayNode* MakeNode(int32_t index, int32_t kind, int32_t tile) {
  auto* node = new SLWCalibDisplayNode();
  node->timeStamp = 1000 + index;
  node->tScatterCorr = kind;
  node->primColor[1] = 0.25f * index;
  node->srcPrjInfo.resID = index;
  node->dstPrjInfo.resID = index + 1;
  node->tileID = tile;
  node->scatterCalib.header[4] = 3.0f;
  for (int32_t i = 0; i < index % 3; ++i) {
    SLWScatterPoint* pos = node->scatterCalib.points.AddNew();
    pos->id = index * 10 + i;
    pos->b[2] = -i;
  }
  MakeImage(&node->calibBMP, 3, 2, 6, 1 + index % 2, static_cast<uint8_t>(index));
  return node;
}

// A record with every part filled and the given number of display nodes.
void MakeRecord(SLWCalibData* record, int32_t nodes) {
  // compoundID and the resource and method fields below reach a reader through the compound
  // record, while colours, grid, masks, homography and image planes go through the payload. A
  // value placed here must be expected from the right one of the two.
  record->compoundID = 4;
  record->PrjInfo.resID = 1;
  record->PrjInfo.uidStr[0] = u'P';
  record->colorAdjustment.red = 0.75f;
  record->colorAdjustment.blBrightMaintain = 0.125f;
  record->MethDesc.fExtCalib = 0x2;
  MakeGrid(&record->VCDef, 3, 4);
  MakeMask(&record->PrjMask, 1920, 1200, 3);
  MakeMask(&record->PrjCalibMask, 100, 100, 0);
  record->LoD0Plane.bFilled = 1;
  record->LoD0Plane.PrjW = 1920;
  record->LoD0Plane.HomoMat3x3[8] = 1.0f;
  // With a NaN among the coefficients, the homography can be checked by its bytes but not by
  // comparing floats.
  record->LoD0Plane.HomoMat3x3[2] = std::numeric_limits<float>::quiet_NaN();
  record->AdditionalCalibParam.pattern.bFilled0 = 1;
  record->AdditionalCalibParam.pattern.vPatternCropB0 = 17;
  record->AdditionalCalibParam.pattern.reserved[991] = 0x5a;
  record->AdditionalCalibParam.CamDevice.extParamSetName[0] = 'x';
  MakeImage(&record->AdditionalCalibParam.CamMask, 6, 4, 2, 1, 2);
  // The projector bitmap has two planes and the camera bitmap one, so a reader that mixes up the
  // plane counts of neighbouring images loses its place in the payload.
  MakeImage(&record->PrjBmp, 5, 3, 0, 2, 3);
  MakeImage(&record->CamBmp, 4, 4, 1, 1, 4);
  // The 3D map stays without planes.
  record->cntSpace3DConvert.cntSpaceW = 640;
  record->cntSpace3DConvert.cntSpaceH = 480;
  MakeGrid(&record->cntSpace3DConvert.TransVC, 2, 2);
  MakeImage(&record->cntSpace3DConvert.CamBm, 2, 2, 2, 1, 5);
  // Node i gets display index i and no tile, with kind 0, for which the display index decides
  // whether the entry is read. The raw pointers go straight into the list and the tests do not
  // delete them afterwards.
  for (int32_t i = 0; i < nodes; ++i) record->ScatterCalib.PushBack(MakeNode(i, 0, -1));
}

// What the compound record of a calibration carries for its payload.
void MakeCompound(const SLWCalibData& record, SLWCalibCompound* compound) {
  MakeCalibCompound(&record, compound);
}

// The buffer is sized by CalibDataMemorySize and the writer must stop exactly at its end, so each
// use also checks that the size function and the writer agree. EXPECT is used because ASSERT
// cannot be used in a function that returns a value.
Bytes PayloadBytes(const SLWCalibData& record) {
  Bytes bytes(CalibDataMemorySize(&record));
  uint8_t* cursor = bytes.data();
  EXPECT_EQ(CalibDataToMemory(&cursor, bytes.data() + bytes.size(), &record), 1);
  EXPECT_EQ(cursor, bytes.data() + bytes.size());
  return bytes;
}

// A stream holding bytes, positioned at its start.
FILE* StreamOf(const Bytes& bytes) {
  // The caller closes the stream, and the temporary file goes with it. An empty vector may have a
  // null data pointer, so nothing is written for it.
  FILE* file = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  // The position must go back to the start for the reader, and C also requires a positioning call
  // between writing and reading on the same stream.
  std::rewind(file);
  return file;
}

// Runs a reader over every prefix of a valid form: 0 for an empty buffer, -1 otherwise. Each
// prefix sits in its own allocation so that a read past it is caught by the sanitizer.
template <typename Read>
void ExpectReaderRefusesEveryPrefix(const Bytes& form, Read read, size_t step = 1) {
  // Length 0 is included whatever the step, so the result for an empty buffer is checked on each
  // run. With step 13 the lengths tried are 0, 13, 26 and so on.
  for (size_t length = 0; length < form.size(); length += step) {
    std::unique_ptr<uint8_t[]> prefix(new uint8_t[length + 1]);
    if (length != 0) std::memcpy(prefix.get(), form.data(), length);
    const uint8_t* cursor = prefix.get();
    // With length 0 the cursor equals the end, which counts as a bad argument and gives 0. From
    // length 1 on, the position is valid but some item is cut off, which gives -1. The assertion
    // ends the sweep at the first wrong length and prints it.
    ASSERT_EQ(read(&cursor, prefix.get() + length), length == 0 ? 0 : -1) << "length " << length;
    // A refused read may leave the cursor part of the way through the data, but it must not move
    // it beyond the end it was given.
    ASSERT_LE(cursor, prefix.get() + length);
  }
}

TEST(CalibTransfer, PayloadRoundTripsInMemoryAndOnStreams) {
  SLWCalibData record;
  MakeRecord(&record, 3);
  SLWCalibCompound compound;
  MakeCompound(record, &compound);
  const Bytes form = PayloadBytes(record);
  // The compound's payload size has to match the bytes written, since it is the size announced for
  // the data that follow it.
  ASSERT_EQ(form.size(), static_cast<size_t>(compound.bytPerCalib));

  const Bytes streamed = StreamBytes([&](FILE* f) { return CalibDataToFile(f, &record); });
  EXPECT_EQ(streamed, form) << "both forms carry the same bytes";

  SLWCalibData fromMemory;
  const uint8_t* cursor = form.data();
  ASSERT_EQ(ReadCalibDataFromMemory(&fromMemory, &cursor, form.data() + form.size(), &compound), 1);
  EXPECT_EQ(cursor, form.data() + form.size());
  // Writing the read record again compares each carried byte at once, including fields that have
  // no check of their own below.
  EXPECT_EQ(PayloadBytes(fromMemory), form);

  SLWCalibData fromStream;
  FILE* file = StreamOf(form);
  ASSERT_EQ(ReadCalibDataFromFile(&fromStream, file, &compound), 1);
  // The stream position shows that the reader took the whole payload and nothing more, which
  // matters when other blocks follow on the same stream.
  EXPECT_EQ(std::ftell(file), static_cast<long>(form.size()));
  std::fclose(file);
  EXPECT_EQ(PayloadBytes(fromStream), form);
  SLWCalibData fromMemoryStream;
  ASSERT_EQ(
      test::ReadThroughMemoryStream(
          form, [&](FILE* f) { return ReadCalibDataFromFile(&fromMemoryStream, f, &compound); }),
      1);
  EXPECT_EQ(PayloadBytes(fromMemoryStream), form);

  // The header comes from the compound, the parts from the payload.
  EXPECT_EQ(fromMemory.compoundID, 4);
  // The record was written with its own index, but a reader gives it -1 and a new time stamp, so
  // neither value can be used to match it to its source.
  EXPECT_EQ(fromMemory.index, -1);
  EXPECT_NE(fromMemory.timeStamp, 0u);
  EXPECT_EQ(fromMemory.MethDesc.fExtCalib, 0x2u);
  EXPECT_EQ(fromMemory.colorAdjustment.blBrightMaintain, 0.125f);
  EXPECT_TRUE(std::isnan(fromMemory.VCDef.points.data[0].Position.X));
  EXPECT_EQ(fromMemory.VCDef.points.data[1].reserved, 3.0f);
  EXPECT_EQ(std::memcmp(&fromMemory.LoD0Plane, &record.LoD0Plane, sizeof(SLWHomography)), 0);
  EXPECT_EQ(fromMemory.PrjMask.qMaskDef(), 3);
  EXPECT_EQ(fromMemory.PrjMask._fKindOf, 1);
  EXPECT_EQ(fromMemory.AdditionalCalibParam.pattern.reserved[991], 0x5a);
  EXPECT_EQ(fromMemory.AdditionalCalibParam.CamDevice.extParamSetName[0], 'x');
  ASSERT_EQ(fromMemory.PrjBmp.planes.count, 2);
  EXPECT_EQ(std::memcmp(fromMemory.PrjBmp.planes.data[1]->data, record.PrjBmp.planes.data[1]->data,
                        record.PrjBmp.planes.data[1]->size),
            0);
  // The payload holds raw plane bytes for this image, without a state per plane, so the reader
  // must have set the 1. The content-space camera image next is stored in its full image form, and
  // there the userWord 40 comes back from the data.
  EXPECT_EQ(fromMemory.PrjBmp.planes.data[1]->state, 1);
  EXPECT_EQ(fromMemory.cntSpace3DConvert.CamBm.planes.data[0]->userWord, 40);
  ASSERT_EQ(fromMemory.nScatterCalibs(), 3);
  // The tail is the node built with index 2: primColor[1] is 0.25 * 2 = 0.5, it has 2 % 3 = 2
  // points, and the second point's id is 2 * 10 + 1 = 21. Finding it last shows that list order is
  // kept.
  const SLWCalibDisplayNode* last = fromMemory.ScatterCalib.tail;
  EXPECT_EQ(last->srcPrjInfo.resID, 2);
  EXPECT_EQ(last->primColor[1], 0.5f);
  EXPECT_EQ(last->scatterCalib.points.count, 2);
  EXPECT_EQ(last->scatterCalib.points.data[1].id, 21);
  EXPECT_EQ(last->scatterCalib.header[4], 3.0f);
}

TEST(CalibTransfer, PayloadWritersAndReadersStopAtEveryEnd) {
  SLWCalibData record;
  MakeRecord(&record, 2);
  SLWCalibCompound compound;
  MakeCompound(record, &compound);
  const Bytes form = PayloadBytes(record);
  ExpectWriterStopsAtEveryEnd(
      form.size(), [&](uint8_t** c, const uint8_t* e) { return CalibDataToMemory(c, e, &record); });
  ExpectReaderRefusesEveryPrefix(form, [&](const uint8_t** c, const uint8_t* e) {
    // A new target is needed for each prefix, because a failed read leaves what it had already
    // taken and nodes are appended to the list that is there.
    SLWCalibData target;
    return ReadCalibDataFromMemory(&target, c, e, &compound);
  });
  // Each length opens a temporary file, so streams are cut at 1, 98, 195 and so on and not at each
  // byte as in memory.
  for (size_t length = 1; length < form.size(); length += 97) {
    FILE* file = StreamOf(Bytes(form.begin(), form.begin() + static_cast<long>(length)));
    SLWCalibData target;
    ASSERT_EQ(ReadCalibDataFromFile(&target, file, &compound), -1) << "length " << length;
    std::fclose(file);
  }
  SLWCalibData target;
  // Bad arguments give 0 and not -1, so a caller can tell a wrong call from data that ended too
  // soon.
  EXPECT_EQ(ReadCalibDataFromFile(&target, nullptr, &compound), 0);
  EXPECT_EQ(CalibDataToFile(nullptr, &record), 0);
  const uint8_t* cursor = form.data();
  EXPECT_EQ(ReadCalibDataFromMemory(&target, &cursor, form.data() + form.size(), nullptr), 0);
  EXPECT_EQ(ReadCalibDataFromMemory(&target, nullptr, form.data() + form.size(), &compound), 0);
}

TEST(CalibTransfer, CompoundRecordDescribesItsCalibration) {
  SLWCalibData record;
  // Two nodes more than the 32 entries a compound can describe, so the limit is reached and
  // passed.
  MakeRecord(&record, 34);
  record.name[0] = u'N';
  record.superCompoundID = 6;
  record.PrjMask._fKindOf = 0x30;
  auto compound = std::make_unique<SLWCalibCompound>();
  // A value other than 0 is set first, so the later check shows that the function writes the list
  // index and does not leave it alone.
  compound->listIndex = 5;
  MakeCalibCompound(&record, compound.get());
  EXPECT_EQ(compound->compoundID, 4);
  EXPECT_EQ(compound->superCompoundID, 6);
  EXPECT_EQ(compound->name[0], u'N');
  EXPECT_EQ(compound->prjMaskKindOf, 0x30);
  EXPECT_EQ(compound->listIndex, 0);
  EXPECT_EQ(compound->PrjInfo.resID, 1);
  EXPECT_EQ(compound->bytPerCalib, static_cast<int32_t>(CalibDataMemorySize(&record)));
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(compound->ScatterCalibInfo[i].bSuitable, 1) << i;
  SLWCalibData small;
  MakeRecord(&small, 2);
  // The same compound is reused after all 32 entries were filled. Two nodes fill entries 0 and 1,
  // and entry 2 must then read as unused; an entry left from the larger record would make a reader
  // look for a node the payload does not hold.
  MakeCalibCompound(&small, compound.get());
  EXPECT_EQ(compound->ScatterCalibInfo[1].bSuitable, 1);
  EXPECT_EQ(compound->ScatterCalibInfo[2].bSuitable, 0) << "the entry area is zeroed first";
  MakeCalibCompound(nullptr, compound.get());  // nothing happens
  MakeCalibCompound(&record, nullptr);
}

TEST(CalibTransfer, PayloadCarriesAtMost32NodesAndSkipsUnusableEntries) {
  SLWCalibData record;
  MakeRecord(&record, 34);
  SLWCalibCompound compound;
  MakeCompound(record, &compound);
  SLWCalibData first32;
  MakeRecord(&first32, 32);
  // Nodes 32 and 33 add nothing to the size or the bytes, so the payload of 34 nodes equals that
  // of 32.
  EXPECT_EQ(CalibDataMemorySize(&record), CalibDataMemorySize(&first32));
  const Bytes form = PayloadBytes(record);
  EXPECT_EQ(form, PayloadBytes(first32));

  // Entry 1 without a display index is skipped by its size; reading stops at the first unused
  // entry.
  compound.ScatterCalibInfo[1].srcPrjInfo.resID = -1;
  // For kind 2 the tile id decides and not the display index. Entry 5 is skipped although its
  // display index, 5, is valid.
  compound.ScatterCalibInfo[5].tScatterCorr = kScatterCorrMemberCompound;
  compound.ScatterCalibInfo[5].tileID = -1;
  compound.ScatterCalibInfo[5].srcPrjInfo.resID = 5;
  SLWCalibData read;
  const uint8_t* cursor = form.data();
  ASSERT_EQ(ReadCalibDataFromMemory(&read, &cursor, form.data() + form.size(), &compound), 1);
  EXPECT_EQ(cursor, form.data() + form.size());
  // Of the 32 entries, 1 and 5 are skipped and 30 nodes remain. The cursor still ends at the end
  // of the form because skipped bytes are counted as consumed.
  EXPECT_EQ(read.nScatterCalibs(), 30);
  EXPECT_EQ(read.ScatterCalib.head->next->srcPrjInfo.resID, 2);

  // Reading ends at entry 10, so entries 0 to 9 count, less the skipped 1 and 5: eight nodes. The
  // result is still 1 although node bytes remain in the buffer, since the compound and not the
  // buffer says where the payload ends.
  compound.ScatterCalibInfo[10].bSuitable = 0;
  // Without this the second read would append its nodes to the 30 already in the list.
  SLWCalibData::Clear(&read);
  cursor = form.data();
  ASSERT_EQ(ReadCalibDataFromMemory(&read, &cursor, form.data() + form.size(), &compound), 1);
  EXPECT_EQ(read.nScatterCalibs(), 8);

  // A skip that reaches past the end is refused.
  compound.ScatterCalibInfo[1].szDynData = static_cast<int32_t>(form.size());
  cursor = form.data();
  EXPECT_EQ(ReadCalibDataFromMemory(&read, &cursor, form.data() + form.size(), &compound), -1);
  FILE* file = StreamOf(form);
  EXPECT_EQ(ReadCalibDataFromFile(&read, file, &compound), -1);
  std::fclose(file);
}

TEST(CalibTransfer, ReadersFillTheRecordAndSkipNothingForEntriesWithoutData) {
  SLWCalibData record;
  MakeRecord(&record, 3);
  SLWCalibCompound compound;
  MakeCompound(record, &compound);
  // The second node is left out of the payload; its entry names no data (not positive).
  SLWCalibData written;
  MakeRecord(&written, 3);
  SLWCalibDisplayNode* dropped = written.ScatterCalib.head->next;
  // The compound was made from the record with three nodes, while the bytes written hold only
  // nodes 0 and 2. Entry 1 therefore has to be passed over without moving the cursor, or node 2
  // would be read from the wrong place.
  written.ScatterCalib.Remove(dropped);
  const Bytes form = PayloadBytes(written);
  // Both 0 and -1 mean that the entry has no bytes. Taking -1 as a distance would move the reader
  // back by one byte and spoil node 2.
  for (int32_t size : {0, -1}) {
    compound.ScatterCalibInfo[1].srcPrjInfo.resID = -1;
    compound.ScatterCalibInfo[1].szDynData = size;
    SLWCalibData read;
    read.ScatterCalib.PushBack(new SLWCalibDisplayNode());  // kept: the record is not cleared
    const uint8_t* cursor = form.data();
    ASSERT_EQ(ReadCalibDataFromMemory(&read, &cursor, form.data() + form.size(), &compound), 1)
        << size;
    EXPECT_EQ(cursor, form.data() + form.size());
    ASSERT_EQ(read.nScatterCalibs(), 3);  // the earlier node, then the two read
    EXPECT_EQ(read.ScatterCalib.tail->srcPrjInfo.resID, 2);
    SLWCalibData fromFile;
    FILE* file = StreamOf(form);
    ASSERT_EQ(ReadCalibDataFromFile(&fromFile, file, &compound), 1);
    EXPECT_EQ(std::ftell(file), static_cast<long>(form.size()));
    std::fclose(file);
    EXPECT_EQ(fromFile.nScatterCalibs(), 2);
  }
  // A position at the end is refused before anything is read.
  SLWCalibData target;
  const uint8_t* atEnd = form.data() + form.size();
  EXPECT_EQ(ReadCalibDataFromMemory(&target, &atEnd, form.data() + form.size(), &compound), 0);
}

TEST(CalibTransfer, MaskBlockLayoutAndRoundTrip) {
  SLWMask mask;
  MakeMask(&mask, 640, 480, 2);
  // A second plane slot that is empty travels as zeros.
  mask.MaskBmp.desc.tDesired = 2;
  ASSERT_TRUE(mask.MaskBmp.planes.PushBack(nullptr));
  const uint64_t planeBytes = static_cast<uint32_t>(mask.MaskBmp.desc.BytPerBm);
  // 152 is 20 header bytes, 128 descriptor bytes and the 4-byte count. The last 4 bytes are two
  // definitions of 2 bytes each.
  ASSERT_EQ(MappingMemorySize(&mask), 152 + 2 * planeBytes + 4);
  Bytes form(MappingMemorySize(&mask));
  uint8_t* cursor = form.data();
  ASSERT_EQ(MappingToMemory(&cursor, form.data() + form.size(), &mask), 1);
  EXPECT_EQ(StreamBytes([&](FILE* f) { return MappingToFile(f, &mask); }), form);

  int32_t words[5];
  std::memcpy(words, form.data(), sizeof(words));
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[1], 5);
  EXPECT_EQ(words[2], 640);
  EXPECT_EQ(words[3], 480);
  EXPECT_EQ(words[4], 1);
  EXPECT_EQ(std::memcmp(form.data() + 20, &mask.MaskBmp.desc, 128), 0);
  // The planes start at 20 + 128 = 148, and MakeMask put the 7 at offset 3 of the first one.
  EXPECT_EQ(form[148 + 3], 7);
  for (uint64_t i = 0; i < planeBytes; ++i) ASSERT_EQ(form[148 + planeBytes + i], 0);
  int32_t count = 0;
  std::memcpy(&count, form.data() + 148 + 2 * planeBytes, 4);
  EXPECT_EQ(count, 2);

  SLWMask read;
  const uint8_t* in = form.data();
  ASSERT_EQ(SLWMask::ReadFromMemory(&read, &in, form.data() + form.size()), 1);
  // The empty slot comes back as a real plane filled with zeros, so the mask that was read is not
  // the same object graph, though it writes the same bytes.
  ASSERT_EQ(read.MaskBmp.planes.count, 2);
  EXPECT_EQ(read.MaskBmp.planes.data[1]->data[0], 0);
  EXPECT_EQ(read.MaskDef.data[1], 4);
  FILE* file = StreamOf(form);
  SLWMask fromStream;
  ASSERT_EQ(SLWMask::ReadFromFile(&fromStream, file), 1);
  std::fclose(file);
  Bytes again(form.size());
  cursor = again.data();
  ASSERT_EQ(MappingToMemory(&cursor, again.data() + again.size(), &fromStream), 1);
  EXPECT_EQ(again, form);

  ExpectWriterStopsAtEveryEnd(
      form.size(), [&](uint8_t** c, const uint8_t* e) { return MappingToMemory(c, e, &mask); });
  ExpectReaderRefusesEveryPrefix(form, [](const uint8_t** c, const uint8_t* e) {
    SLWMask target;
    return SLWMask::ReadFromMemory(&target, c, e);
  });
}

TEST(CalibTransfer, EmptyPartsHaveTheirSmallestForms) {
  SLWMask empty;
  EXPECT_EQ(MappingMemorySize(&empty), 152u);
  SLWCalibData record;
  // 44 + 184 + 2 x 152 + 56 + 12048 + no planes + (8 + 184 + 132).
  EXPECT_EQ(CalibDataMemorySize(&record), 44u + 184 + 304 + 56 + 12048 + 324);
  const Bytes form = PayloadBytes(record);
  SLWCalibCompound compound;
  MakeCompound(record, &compound);
  SLWCalibData read;
  const uint8_t* cursor = form.data();
  ASSERT_EQ(ReadCalibDataFromMemory(&read, &cursor, form.data() + form.size(), &compound), 1);
  EXPECT_EQ(PayloadBytes(read), form);
  EXPECT_EQ(std::memcmp(&read.PrjMask.MaskBmp.desc, &empty.MaskBmp.desc, 128), 0)
      << "an empty bitmap keeps its descriptor";
}

TEST(CalibTransfer, CorruptCountsAreRefusedBeforeAnythingIsAllocated) {
  SLWMask mask;
  MakeMask(&mask, 64, 64, 1);
  Bytes form(MappingMemorySize(&mask));
  uint8_t* cursor = form.data();
  ASSERT_EQ(MappingToMemory(&cursor, form.data() + form.size(), &mask), 1);
  // The form ends with the 4-byte count and one 2-byte definition, so the count lies 6 bytes
  // before the end.
  const size_t countAt = form.size() - 6;
  struct Case {
    int32_t count;
    int expected;
  };
  // A count of 2 needs 4 bytes where 2 are left, so it is refused like the huge one. Counts of -7
  // and 0 mean no definitions; the read succeeds and leaves the last two bytes untouched.
  for (const Case& c : {Case{INT32_MAX, -1}, Case{2, -1}, Case{-7, 1}, Case{0, 1}}) {
    std::memcpy(form.data() + countAt, &c.count, 4);
    SLWMask read;
    const uint8_t* in = form.data();
    EXPECT_EQ(SLWMask::ReadFromMemory(&read, &in, form.data() + form.size()), c.expected)
        << c.count;
    FILE* file = StreamOf(form);
    SLWMask fromStream;
    EXPECT_EQ(SLWMask::ReadFromFile(&fromStream, file), c.expected) << c.count;
    std::fclose(file);
    if (c.expected == 1) {
      EXPECT_EQ(read.qMaskDef(), 0);
    }
  }

  // A bitmap descriptor that announces more planes than the data hold.
  MakeMask(&mask, 64, 64, 0);
  form.assign(MappingMemorySize(&mask), 0);
  cursor = form.data();
  ASSERT_EQ(MappingToMemory(&cursor, form.data() + form.size(), &mask), 1);
  for (int32_t planes : {1000000, INT32_MAX}) {
    // The plane count lies 44 bytes into the descriptor, which itself follows the 20 header bytes,
    // so offset 64 is overwritten.
    std::memcpy(form.data() + 20 + 44, &planes, 4);
    SLWMask read;
    const uint8_t* in = form.data();
    EXPECT_EQ(SLWMask::ReadFromMemory(&read, &in, form.data() + form.size()), -1);
    // The refusal must come before any plane is made: the image is still empty and not partly
    // filled.
    EXPECT_EQ(read.MaskBmp.planes.count, 0);
  }

  // Scatter-calibration entries: a count that is negative or cannot be there.
  SLWCalibDisplayNode* node = MakeNode(2, 0, -1);
  SLWScatterCalibInfo entry;
  MakeScatterCalibInfo(node, &entry);
  Bytes nodeForm(DisplayNodeMemorySize(node));
  cursor = nodeForm.data();
  ASSERT_EQ(DisplayNodeToMemory(&cursor, nodeForm.data() + nodeForm.size(), node), 1);
  // Three points need 84 of the 128 bytes and so fit, taking 28 bytes from the plane. The failure
  // comes later, when 44 bytes are left for a 72-byte plane. That is why the check for an
  // untouched point set leaves out the count of 3.
  for (int32_t count : {INT32_MAX, 3}) {
    std::memcpy(nodeForm.data() + 44, &count, 4);
    SLWCalibDisplayNode read;
    const uint8_t* in = nodeForm.data();
    EXPECT_EQ(
        SLWCalibDisplayNode::ReadFromMemory(&read, &in, nodeForm.data() + nodeForm.size(), &entry),
        -1)
        << count;
    if (count != 3) {
      EXPECT_EQ(read.scatterCalib.points.count, 0) << "nothing taken for a bad count";
    }
  }
  // A negative count stands for an empty point set; what follows is read as the bitmap.
  const int32_t negative = -1;
  std::memcpy(nodeForm.data() + 44, &negative, 4);
  {
    SLWCalibDisplayNode read;
    const uint8_t* in = nodeForm.data();
    // The return value is not checked on purpose of this case: only the empty point set matters,
    // as the bytes of the old points are now taken for the bitmap.
    SLWCalibDisplayNode::ReadFromMemory(&read, &in, nodeForm.data() + nodeForm.size(), &entry);
    EXPECT_EQ(read.scatterCalib.points.count, 0);
  }
  delete node;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

template <typename T>
Bytes BytesOf(const T& value) {
  // Copies the object as it lies in memory, which is how fixed parts are stored. It suits plain
  // types such as the image descriptor; a type holding pointers would yield addresses and not its
  // contents.
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  return Bytes(p, p + sizeof(T));
}

TEST(CalibTransfer, HostileImageDescriptorsAreRefusedBeforeTheirPlanesAreAllocated) {
  // Every reader of the transfer form that lays out an image from a descriptor, given the bytes
  // of a small plane (or a stub) where the planes belong.
  SLWCalibData record;
  MakeRecord(&record, 0);
  MakeImage(&record.PrjBmp, 48, 3, 2, 1, 9);  // kHostilePlaneBytes of planes
  const Bytes payload = PayloadBytes(record);
  SLWCalibCompound goodCompound;
  MakeCompound(record, &goodCompound);
  const SLWScatterPointSet noScatter;
  Bytes scatter(GetScatterPointSetSize(&noScatter));
  uint8_t* out = scatter.data();
  ASSERT_EQ(WriteScatterPointSet(&out, &noScatter, scatter.data() + scatter.size()), 1);
  const Bytes noImage(132, 0);  // an image form with an invalid descriptor: an empty image

  for (const test::HostileDesc& c : test::HostileDescriptors()) {
    SCOPED_TRACE(c.what);
    const Bytes planes(test::StoredPlaneBytes(c.desc), 0x22);
    // The block is put together by hand because the descriptor does not have to be one that an
    // image could be created from. The order must match the written form: header, descriptor,
    // planes, definition count.
    const Bytes mask = Concat({Bytes(20, 0), BytesOf(c.desc), planes, Bytes(4, 0)});
    const Bytes additional =
        Concat({Bytes(sizeof(SLWAdditionalCalibBlock), 0), BytesOf(c.desc), planes});
    const Bytes node = Concat({scatter, planes});
    // The mask carries the descriptor under test, and the empty image behind it completes the
    // entry, so a refusal comes from the mask part.
    const Bytes correction = Concat({Bytes(sizeof(SLWMaskLayerHeader), 0), mask, noImage});
    SLWScatterCalibInfo entry;
    entry.Reset();
    entry.bSuitable = 1;
    entry.calibBMPDef = c.desc;
    SLWCalibCompound compound = goodCompound;
    // The payload stays as written and just the projector bitmap's descriptor in the compound
    // changes. The parts before that image still read normally, and the reader gets as far as
    // laying out its planes.
    compound.PrjBmp = c.desc;

    auto inMemory = [](const Bytes& form, auto read) {
      const uint8_t* cursor = form.data();
      return read(&cursor, form.data() + form.size());
    };
    // All the readers run inside one memory limit, each with its own target. The two
    // temporary-file results are taken first so that their streams are closed before the
    // comparison, which stops at the first result that is not -1. Pipes are tried as well because
    // they cannot be seeked, so a reader cannot learn from them how many bytes remain.
    EXPECT_TRUE(test::PassesWithinMemory([&] {
      SLWMask m1, m2, m3;
      SLWAdditionalCalibParam a1, a2;
      SLWCalibDisplayNode n1, n2;
      SLWCorrectionEntry l1;
      SLWCalibData d1, d2;
      FILE* file = StreamOf(mask);
      const int maskFromFile = SLWMask::ReadFromFile(&m2, file);
      std::fclose(file);
      file = StreamOf(additional);
      const int additionalFromFile = SLWAdditionalCalibParam::ReadFromFile(&a2, file);
      std::fclose(file);
      return inMemory(mask, [&](const uint8_t** p,
                                const uint8_t* e) { return SLWMask::ReadFromMemory(&m1, p, e); }) ==
                 -1 &&
             maskFromFile == -1 &&
             test::ReadThroughPipe(mask, [&](FILE* f) { return SLWMask::ReadFromFile(&m3, f); }) ==
                 -1 &&
             inMemory(additional,
                      [&](const uint8_t** p, const uint8_t* e) {
                        return SLWAdditionalCalibParam::ReadFromMemory(&a1, p, e);
                      }) == -1 &&
             additionalFromFile == -1 &&
             inMemory(node,
                      [&](const uint8_t** p, const uint8_t* e) {
                        return SLWCalibDisplayNode::ReadFromMemory(&n1, p, e, &entry);
                      }) == -1 &&
             test::ReadThroughPipe(node,
                                   [&](FILE* f) {
                                     return SLWCalibDisplayNode::ReadFromFile(&n2, f, &entry);
                                   }) == -1 &&
             inMemory(correction,
                      [&](const uint8_t** p, const uint8_t* e) {
                        return ReadCorrectionEntryFull(p, e, &l1);
                      }) == -1 &&
             inMemory(payload,
                      [&](const uint8_t** p, const uint8_t* e) {
                        return ReadCalibDataFromMemory(&d1, p, e, &compound);
                      }) == -1 &&
             test::ReadThroughPipe(
                 payload, [&](FILE* f) { return ReadCalibDataFromFile(&d2, f, &compound); }) == -1;
    }));
  }
  // The same forms with the descriptor of the plane they carry are read.
  SLWCalibData read;
  const uint8_t* cursor = payload.data();
  // Control case: the same payload with its own descriptor is read, so the refusals above are due
  // to the replaced descriptor and not to the payload.
  ASSERT_EQ(ReadCalibDataFromMemory(&read, &cursor, payload.data() + payload.size(), &goodCompound),
            1);
  EXPECT_EQ(PayloadBytes(read), payload);
}

TEST(CalibTransfer, CountsBeyondTheBytesTakeNoRoomOnMemoryStreams) {
  // A memory stream has no file behind it; its size is found by seeking to its end. Counts and
  // plane numbers that announce 100 MB or more after a few kilobytes (within what a pipe is
  // trusted with) are refused there before any room is taken for them.
  auto patched = [](Bytes form, size_t at, int32_t value) {
    std::memcpy(form.data() + at, &value, 4);
    return form;
  };
  SLWMask mask;
  MakeMask(&mask, 64, 64, 1);
  Bytes maskForm(MappingMemorySize(&mask));
  uint8_t* out = maskForm.data();
  ASSERT_EQ(MappingToMemory(&out, maskForm.data() + maskForm.size(), &mask), 1);
  // The number of planes is worked out from the plane size so that together they announce about
  // 120 MB whatever that size is.
  const int32_t maskPlanes = (120 << 20) / mask.MaskBmp.desc.BytPerBm;

  SLWImageDesc many;  // 30,000 planes of 4 KB: 123 MB
  ASSERT_EQ(SLWImageDesc::Set(&many, "many", 64, 64, LW_PF_GREY8, 30000, 0, 0, 0), 1);
  const Bytes plane(4096, 0x33);

  std::unique_ptr<SLWCalibDisplayNode> node(MakeNode(2, 0, -1));
  SLWScatterCalibInfo entry;
  MakeScatterCalibInfo(node.get(), &entry);
  Bytes nodeForm(DisplayNodeMemorySize(node.get()));
  out = nodeForm.data();
  ASSERT_EQ(DisplayNodeToMemory(&out, nodeForm.data() + nodeForm.size(), node.get()), 1);
  SLWScatterCalibInfo manyEntry = entry;
  manyEntry.calibBMPDef = many;
  const SLWScatterPointSet noScatter;
  Bytes scatter(GetScatterPointSetSize(&noScatter));
  out = scatter.data();
  ASSERT_EQ(WriteScatterPointSet(&out, &noScatter, scatter.data() + scatter.size()), 1);

  SLWCalibData record;
  MakeRecord(&record, 0);
  MakeImage(&record.PrjBmp, 64, 64, LW_PF_GREY8, 1, 9);
  const Bytes payload = PayloadBytes(record);
  SLWCalibCompound compound;
  MakeCompound(record, &compound);
  // The payload holds one plane of 4096 bytes while the compound now announces 30,000 of them.
  compound.PrjBmp.tDesired = 30000;

  struct Case {
    const char* what;
    Bytes form;
    // Some of the lambdas below hold references to the entries and the compound, so those must
    // outlive the table of cases.
    std::function<int(FILE*)> read;
  };
  const Case cases[] = {
      {"fifty million mask entries", patched(maskForm, maskForm.size() - 6, 50000000),
       [](FILE* f) {
         SLWMask m;
         return SLWMask::ReadFromFile(&m, f);
       }},
      {"a mask bitmap of 120 MB of planes", patched(maskForm, 20 + 44, maskPlanes),
       [](FILE* f) {
         SLWMask m;
         return SLWMask::ReadFromFile(&m, f);
       }},
      {"a camera mask of 30,000 planes",
       Concat({Bytes(sizeof(SLWAdditionalCalibBlock), 0), BytesOf(many), plane}),
       [](FILE* f) {
         SLWAdditionalCalibParam a;
         return SLWAdditionalCalibParam::ReadFromFile(&a, f);
       }},
      {"five million scatter entries", patched(nodeForm, 44, 5000000),
       [&](FILE* f) {
         SLWCalibDisplayNode n;
         return SLWCalibDisplayNode::ReadFromFile(&n, f, &entry);
       }},
      {"a node bitmap of 30,000 planes", Concat({scatter, plane}),
       [&](FILE* f) {
         SLWCalibDisplayNode n;
         return SLWCalibDisplayNode::ReadFromFile(&n, f, &manyEntry);
       }},
      {"a projector bitmap of 30,000 planes", payload,
       [&](FILE* f) {
         SLWCalibData d;
         return ReadCalibDataFromFile(&d, f, &compound);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The limit is 32 MB, well below the smallest announced size, so a reader that takes room for
    // the whole count before checking it exceeds the limit even if it returns -1 in the end.
    EXPECT_TRUE(test::PassesWithinPeak(
        [&] { return test::ReadThroughMemoryStream(c.form, c.read) == -1; }, uint64_t{32} << 20));
  }
}

TEST(CalibTransfer, DisplayNodeAndItsCompoundEntry) {
  std::unique_ptr<SLWCalibDisplayNode> node(MakeNode(5, kScatterCorrMemberCompound, 9));
  SLWScatterCalibInfo entry;
  MakeScatterCalibInfo(node.get(), &entry);
  EXPECT_EQ(entry.bSuitable, 1);
  EXPECT_EQ(entry.timeStamp, 1005u);
  EXPECT_EQ(entry.tScatterCorr, 2);
  EXPECT_EQ(entry.tileID, 9);
  // The two position fields take the first word of the first two points, here the ids 5 * 10 + 0
  // and 5 * 10 + 1.
  EXPECT_EQ(entry.fDstPrjPos, 50);
  EXPECT_EQ(entry.fSrcPrjPos, 51);
  EXPECT_EQ(std::memcmp(&entry.calibBMPDef, &node->calibBMP.desc, 128), 0);
  // 48 fixed bytes, two points of 28 and two planes of 3 x 2 pixels at 12 bytes each: 48 + 56 +
  // 144 = 248.
  const uint64_t size = 48 + 2 * 28 + 2 * 3 * 2 * 12;
  EXPECT_EQ(DisplayNodeMemorySize(node.get()), size);
  EXPECT_EQ(entry.szDynData, static_cast<int32_t>(size));

  SLWCalibDisplayNode lonely;
  MakeScatterCalibInfo(&lonely, &entry);
  EXPECT_EQ(entry.fDstPrjPos, 1);
  EXPECT_EQ(entry.fSrcPrjPos, 1);
  // The entry was just overwritten for the node without points. It must describe the filled node
  // again, since the read below takes its bitmap layout and head fields from it.
  MakeScatterCalibInfo(node.get(), &entry);

  Bytes form(size);
  uint8_t* cursor = form.data();
  ASSERT_EQ(DisplayNodeToMemory(&cursor, form.data() + form.size(), node.get()), 1);
  EXPECT_EQ(StreamBytes([&](FILE* f) { return DisplayNodeToFile(f, node.get()); }), form);
  SLWCalibDisplayNode read;
  FILE* file = StreamOf(form);
  ASSERT_EQ(SLWCalibDisplayNode::ReadFromFile(&read, file, &entry), 1);
  std::fclose(file);
  // Tile, kind and colours are not in the node's bytes; they come from the entry. Passing an entry
  // of another node would give a node with a mixed identity.
  EXPECT_EQ(read.tileID, 9);
  EXPECT_EQ(read.tScatterCorr, 2);
  EXPECT_EQ(read.primColor[1], 1.25f);
  Bytes again(size);
  cursor = again.data();
  ASSERT_EQ(DisplayNodeToMemory(&cursor, again.data() + again.size(), &read), 1);
  EXPECT_EQ(again, form);
  ExpectReaderRefusesEveryPrefix(form, [&](const uint8_t** c, const uint8_t* e) {
    SLWCalibDisplayNode target;
    return SLWCalibDisplayNode::ReadFromMemory(&target, c, e, &entry);
  });
}

TEST(CalibTransfer, AdditionalParametersAndContentSpaceConversion) {
  SLWCalibData record;
  MakeRecord(&record, 0);
  const SLWAdditionalCalibParam& param = record.AdditionalCalibParam;
  const uint64_t paramSize = AdditionalCalibParamMemorySize(&param);
  // The camera mask is 6 pixels wide, but its rows take 8 bytes, so its 4 rows add 32 bytes and
  // the form has 12080.
  EXPECT_EQ(paramSize, 12048u + 8 * 4);
  Bytes form(paramSize);
  uint8_t* cursor = form.data();
  ASSERT_EQ(AdditionalCalibParamToMemory(&cursor, form.data() + form.size(), &param), 1);
  EXPECT_EQ(StreamBytes([&](FILE* f) { return AdditionalCalibParamToFile(f, &param); }), form);
  SLWAdditionalCalibParam read;
  FILE* file = StreamOf(form);
  ASSERT_EQ(SLWAdditionalCalibParam::ReadFromFile(&read, file), 1);
  std::fclose(file);
  // The casts pick the base part, which is the fixed block written as it lies in memory. The
  // camera mask outside it holds pointers and would differ between the two objects.
  EXPECT_EQ(std::memcmp(static_cast<const SLWAdditionalCalibBlock*>(&read),
                        static_cast<const SLWAdditionalCalibBlock*>(&param), 11920),
            0);
  ExpectReaderRefusesEveryPrefix(
      form,
      [](const uint8_t** c, const uint8_t* e) {
        SLWAdditionalCalibParam target;
        return SLWAdditionalCalibParam::ReadFromMemory(&target, c, e);
      },
      13);

  const SLWContentSpace3DConvert& convert = record.cntSpace3DConvert;
  const uint64_t convertSize = ContentSpace3DConvertMemorySize(&convert);
  // 192 is the content size of 8 bytes and the grid's fixed 184; the 2 x 2 grid adds four points
  // of 52 bytes.
  EXPECT_EQ(convertSize, 192u + 52 * 4 + GetImageMemorySize(&convert.CamBm));
  form.assign(convertSize, 0);
  cursor = form.data();
  ASSERT_EQ(ContentSpace3DConvertToMemory(&cursor, form.data() + form.size(), &convert), 1);
  EXPECT_EQ(StreamBytes([&](FILE* f) { return ContentSpace3DConvertToFile(f, &convert); }), form);
  SLWContentSpace3DConvert readConvert;
  const uint8_t* in = form.data();
  ASSERT_EQ(SLWContentSpace3DConvert::ReadFromMemory(&readConvert, &in, form.data() + form.size()),
            1);
  EXPECT_EQ(readConvert.cntSpaceH, 480);
  EXPECT_EQ(readConvert.TransVC.points.count, 4);
  ExpectWriterStopsAtEveryEnd(form.size(), [&](uint8_t** c, const uint8_t* e) {
    return ContentSpace3DConvertToMemory(c, e, &convert);
  });
  ExpectReaderRefusesEveryPrefix(form, [](const uint8_t** c, const uint8_t* e) {
    SLWContentSpace3DConvert target;
    return SLWContentSpace3DConvert::ReadFromMemory(&target, c, e);
  });
}

TEST(CalibTransfer, CorrectionEntriesByChangeBitsAndInLists) {
  SLWCorrectionEntry entry;
  entry.displayId = 3;
  entry.kind = 4;
  std::strcpy(entry.coreName, "north");
  entry.descStr[0] = u'D';
  entry.color[0] = 0.5f;
  entry.value = -8;
  MakeMask(&entry.mask, 320, 240, 2);
  MakeImage(&entry.image, 4, 3, 0, 1, 6);

  const uint64_t maskSize = MappingMemorySize(&entry.mask);
  const uint64_t imageSize = GetImageMemorySize(&entry.image);
  // Bits 4 and 8 each add a part, and 12 adds both. Bits 1 and 2 change nothing in the size, as
  // the fields they may concern lie in the 388-byte header that is written in each case.
  const struct {
    uint32_t bits;
    uint64_t size;
  } kCases[] = {{0, 388},
                {1 | 2, 388},
                {4, 388 + maskSize},
                {8, 388 + imageSize},
                {12, 388 + maskSize + imageSize}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bits);
    entry.changeBits = c.bits;
    ASSERT_EQ(CorrectionEntryMemorySize(&entry), c.size);
    Bytes form(c.size);
    uint8_t* cursor = form.data();
    ASSERT_EQ(CorrectionEntryToMemory(&cursor, form.data() + form.size(), &entry), 1);
    EXPECT_EQ(std::memcmp(form.data(), static_cast<const SLWMaskLayerHeader*>(&entry), 388), 0);
    SLWCorrectionEntry read;
    const uint8_t* in = form.data();
    ASSERT_EQ(ReadCorrectionEntry(&in, form.data() + form.size(), &read), 1);
    EXPECT_EQ(in, form.data() + form.size());
    EXPECT_STREQ(read.coreName, "north");
    // The target is new for each case, so a part that was not sent shows as empty. In a reused
    // entry the old mask or image would stay.
    EXPECT_EQ(read.mask.qMaskDef(), (c.bits & 4) != 0 ? 2 : 0);
    EXPECT_EQ(read.image.planes.count, (c.bits & 8) != 0 ? 1 : 0);
  }

  // No change bit is set, so a mask or image found after the list round trip can come only from
  // the unconditional form.
  entry.changeBits = 0;
  // 540 is the 388-byte header and an empty mask of 152, so the sum is the header, this mask and
  // this image.
  EXPECT_EQ(CorrectionEntryFullMemorySize(&entry), 540 + maskSize - 152 + imageSize);
  SLWMaskLayerList list;
  for (int32_t id : {1, 2, 3}) {
    auto* e = new SLWCorrectionEntry();
    ASSERT_EQ(SLWCorrectionEntry::CopyFrom(e, &entry), 1);
    // The copies are alike apart from this id, which makes their order in the list visible after
    // reading.
    e->displayId = id;
    list.PushBack(e);
  }
  const uint64_t listSize = CorrectionListMemorySize(&list);
  EXPECT_EQ(listSize, 4 + 3 * CorrectionEntryFullMemorySize(&entry));
  Bytes form(listSize);
  uint8_t* cursor = form.data();
  ASSERT_EQ(CorrectionListToMemory(&cursor, form.data() + form.size(), &list), 1);
  SLWMaskLayerList read;
  read.PushBack(new SLWCorrectionEntry());  // emptied by the reader
  const uint8_t* in = form.data();
  ASSERT_EQ(ReadCorrectionList(&in, form.data() + form.size(), &read), 1);
  ASSERT_EQ(read.count, 3);
  EXPECT_EQ(read.tail->displayId, 3);
  EXPECT_EQ(read.tail->mask.qMaskDef(), 2) << "the list form carries mask and image";
  EXPECT_EQ(read.tail->image.planes.count, 1);
  Bytes again(listSize);
  cursor = again.data();
  ASSERT_EQ(CorrectionListToMemory(&cursor, again.data() + again.size(), &read), 1);
  EXPECT_EQ(again, form);

  ExpectWriterStopsAtEveryEnd(form.size(), [&](uint8_t** c, const uint8_t* e) {
    return CorrectionListToMemory(c, e, &list);
  });
  ExpectReaderRefusesEveryPrefix(form, [](const uint8_t** c, const uint8_t* e) {
    SLWMaskLayerList target;
    return ReadCorrectionList(c, e, &target);
  });
  // Three entries are present. A count of 4 fails when the fourth is due and no bytes are left,
  // and the huge count must fail as well.
  for (int32_t count : {INT32_MAX, 4}) {
    std::memcpy(form.data(), &count, 4);
    SLWMaskLayerList target;
    in = form.data();
    EXPECT_EQ(ReadCorrectionList(&in, form.data() + form.size(), &target), -1);
  }
  const int32_t negative = -3;
  std::memcpy(form.data(), &negative, 4);
  in = form.data();
  // The target still holds three entries from the earlier read. A negative count reads none but
  // empties the list all the same, and this is a success.
  EXPECT_EQ(ReadCorrectionList(&in, form.data() + form.size(), &read), 1);
  EXPECT_EQ(read.count, 0);
}

// --- the parts under the names the record writers use ----------------------------------------

bool AllZero(const Bytes& form, uint64_t from, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    if (form[from + i] != 0) return false;
  }
  return true;
}

TEST(CalibPartForms, MaskOfAFullSizePlaneWithMissingPlanesAsZeros) {
  SLWMask mask;
  MakeMask(&mask, 1920, 1200, 4);
  // The bitmap from MakeMask is replaced by one with a patterned plane, so that the plane's bytes
  // can be told from the zeros written for the other two.
  SLWImage::Reset(&mask.MaskBmp);
  MakeImage(&mask.MaskBmp, 1920, 1200, 0, 1, 9);
  // Three planes announced: slot 1 is empty and there is no slot 2.
  mask.MaskBmp.desc.tDesired = 3;
  ASSERT_TRUE(mask.MaskBmp.planes.PushBack(nullptr));
  const uint64_t plane = static_cast<uint32_t>(mask.MaskBmp.desc.BytPerBm);
  ASSERT_GE(plane, 1920u * 1200u);
  // The fixed 152 bytes, three planes as announced by the descriptor, and four definitions of 2
  // bytes.
  ASSERT_EQ(SLWMask::MemorySize(&mask), 152 + 3 * plane + 2 * 4);

  const Bytes form = MemoryBytes(SLWMask::MemorySize(&mask), [&](uint8_t** c, const uint8_t* e) {
    return SLWMask::WriteToMemory(&mask, c, e);
  });
  EXPECT_EQ(form, MemoryBytes(MappingMemorySize(&mask), [&](uint8_t** c, const uint8_t* e) {
              return MappingToMemory(c, e, &mask);
            }));
  EXPECT_EQ(StreamBytes([&](FILE* f) { return SLWMask::WriteToFile(&mask, f); }), form);
  EXPECT_EQ(std::memcmp(form.data() + 148, SLWImage::GetFirstPlane(&mask.MaskBmp)->data, plane), 0);
  EXPECT_TRUE(AllZero(form, 148 + plane, 2 * plane)) << "missing planes go as zeros";
  int32_t count = 0;
  std::memcpy(&count, form.data() + 148 + 3 * plane, 4);
  EXPECT_EQ(count, 4);

  // Cut at every item boundary and inside each item.
  const auto write = [&](uint8_t** c, const uint8_t* e) {
    return SLWMask::WriteToMemory(&mask, c, e);
  };
  // A cut at each byte would mean more than 6.9 million runs here, as a plane has at least 1920 *
  // 1200 = 2,304,000 bytes. The chosen lengths fall in or at the end of the header, the
  // descriptor, the first and last plane, the count and the definitions.
  for (uint64_t length :
       {uint64_t{1}, uint64_t{19}, uint64_t{20}, uint64_t{147}, uint64_t{148}, 148 + plane - 1,
        148 + plane, 148 + 3 * plane - 1, 148 + 3 * plane, 148 + 3 * plane + 3, form.size() - 1}) {
    ExpectWriterStopsAt(length, write);
  }
}

TEST(CalibPartForms, SmallMaskStopsAtEveryEnd) {
  SLWMask mask;
  MakeMask(&mask, 40, 30, 3);
  // Here the second plane has no slot at all, in contrast to a null slot, and it still has to be
  // counted and written.
  mask.MaskBmp.desc.tDesired = 2;
  ASSERT_EQ(SLWMask::MemorySize(&mask),
            152 + 2 * static_cast<uint64_t>(mask.MaskBmp.desc.BytPerBm) + 6);
  ExpectWriterStopsAtEveryEnd(SLWMask::MemorySize(&mask), [&](uint8_t** c, const uint8_t* e) {
    return SLWMask::WriteToMemory(&mask, c, e);
  });
  SLWMask empty;
  EXPECT_EQ(SLWMask::MemorySize(&empty), 152u);
  EXPECT_EQ(SLWMask::MemorySize(nullptr), 0u);
  Bytes buffer(200);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(SLWMask::WriteToMemory(nullptr, &cursor, buffer.data() + buffer.size()), 0);
  EXPECT_EQ(SLWMask::WriteToFile(&empty, nullptr), 0);
  // The refused call must leave the caller's position where it was.
  EXPECT_EQ(cursor, buffer.data());
}

TEST(CalibPartForms, DisplayNodeWithMissingPlanesAsZeros) {
  std::unique_ptr<SLWCalibDisplayNode> node(MakeNode(4, 0, -1));  // one plane, one position
  node->calibBMP.desc.tDesired = 3;
  ASSERT_TRUE(node->calibBMP.planes.PushBack(nullptr));
  const uint64_t plane = static_cast<uint32_t>(node->calibBMP.desc.BytPerBm);
  // One point of 28 bytes follows the fixed 48, so the planes start at offset 76. Three planes are
  // counted although one exists.
  ASSERT_EQ(SLWCalibDisplayNode::MemorySize(node.get()), 48 + 28 + 3 * plane);
  const auto write = [&](uint8_t** c, const uint8_t* e) {
    return SLWCalibDisplayNode::WriteToMemory(node.get(), c, e);
  };
  const Bytes form = MemoryBytes(SLWCalibDisplayNode::MemorySize(node.get()), write);
  EXPECT_EQ(StreamBytes([&](FILE* f) { return SLWCalibDisplayNode::WriteToFile(node.get(), f); }),
            form);
  EXPECT_EQ(std::memcmp(form.data(), node->scatterCalib.header, 44), 0);
  int32_t count = 0;
  std::memcpy(&count, form.data() + 44, 4);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(std::memcmp(form.data() + 48, node->scatterCalib.points.data, 28), 0);
  EXPECT_EQ(std::memcmp(form.data() + 76, SLWImage::GetFirstPlane(&node->calibBMP)->data, plane),
            0);
  EXPECT_TRUE(AllZero(form, 76 + plane, 2 * plane));
  ExpectWriterStopsAtEveryEnd(form.size(), write);

  // Read back through its compound entry: the missing planes come back as zero planes.
  SLWScatterCalibInfo entry;
  // The entry's descriptor carries the raised plane count, which is how the reader knows to take
  // three planes from bytes that do not say so themselves.
  DisplayNodeToCompoundEntry(node.get(), &entry);
  EXPECT_EQ(entry.szDynData, static_cast<int32_t>(form.size()));
  SLWCalibDisplayNode read;
  const uint8_t* in = form.data();
  ASSERT_EQ(SLWCalibDisplayNode::ReadFromMemory(&read, &in, form.data() + form.size(), &entry), 1);
  EXPECT_EQ(read.calibBMP.planes.count, 3);
  EXPECT_EQ(MemoryBytes(form.size(),
                        [&](uint8_t** c, const uint8_t* e) {
                          return SLWCalibDisplayNode::WriteToMemory(&read, c, e);
                        }),
            form);
  EXPECT_EQ(SLWCalibDisplayNode::MemorySize(nullptr), 0u);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(SLWCalibDisplayNode::WriteToFile(nullptr, file), 0);
  std::fclose(file);
}

TEST(CalibPartForms, WarpGridFormsOfEmptyAndFilledGrids) {
  SLWWarpGrid grid;
  ASSERT_EQ(WarpGridSize(&grid), 184u);
  Bytes form = MemoryBytes(
      184, [&](uint8_t** c, const uint8_t* e) { return WarpGridToMemory(c, e, &grid); });
  EXPECT_EQ(StreamBytes([&](FILE* f) { return WarpGridToFile(f, &grid); }), form);
  // The grid's fixed part is the first 180 bytes of the object, copied as they are; the point
  // count takes the 4 bytes after it.
  EXPECT_EQ(std::memcmp(form.data(), &grid, 180), 0);
  EXPECT_TRUE(AllZero(form, 180, 4)) << "a count of 0";

  MakeGrid(&grid, 3, 4);
  // 3 x 4 points of 52 bytes add 624, which makes 808 bytes in all.
  ASSERT_EQ(WarpGridSize(&grid), 184u + 52 * 12);
  const auto write = [&](uint8_t** c, const uint8_t* e) { return WarpGridToMemory(c, e, &grid); };
  form = MemoryBytes(WarpGridSize(&grid), write);
  EXPECT_EQ(StreamBytes([&](FILE* f) { return WarpGridToFile(f, &grid); }), form);
  EXPECT_EQ(std::memcmp(form.data() + 184, grid.points.data, 52 * 12), 0);
  ExpectWriterStopsAtEveryEnd(form.size(), write);
  EXPECT_EQ(WarpGridSize(nullptr), 0u);
}

TEST(CalibPartForms, CustomResourceSizeAndBlock) {
  SLWAdditionalCalibParam param;
  EXPECT_EQ(CustomResourceSize(&param), 12048u);
  EXPECT_EQ(CustomResourceSize(nullptr), 0u);
  MakeImage(&param.CamMask, 6, 4, 2, 2, 1);
  const uint64_t plane = static_cast<uint32_t>(param.CamMask.desc.BytPerBm);
  EXPECT_EQ(CustomResourceSize(&param), 12048 + 2 * plane);
  EXPECT_EQ(CustomResourceSize(&param), AdditionalCalibParamMemorySize(&param));

  param.pattern.bFilled0 = 1;
  param.pattern.reserved[991] = 3;
  param.CamDevice.extParamSetName[0] = 'c';
  // The clear covers the 1024-byte pattern part alone. Callers that want the device or the camera
  // mask gone must reset them separately.
  ClearCustomResourceBlock(&param);
  const Bytes zeros(1024, 0);
  EXPECT_EQ(std::memcmp(&param.pattern, zeros.data(), 1024), 0);
  EXPECT_EQ(param.CamDevice.extParamSetName[0], 'c') << "the device stays";
  EXPECT_EQ(param.CamMask.planes.count, 2) << "the camera mask stays";
  ClearCustomResourceBlock(nullptr);
}

TEST(CalibPartForms, DisplayNodeHeadAndCompoundEntry) {
  SLWCalibDisplayNode node;
  node.timeStamp = 77;
  node.tScatterCorr = 2;
  node.primColor[2] = 0.0f;
  node.topLevelPrimColor[3] = 5.0f;
  node.dstPrjInfo.resID = 3;
  node.srcPrjInfo.resID = 4;
  node.tileID = 12;
  // The fields set above differ from what the reset leaves, so each check below shows a real
  // change. Colours go back to 1, the time stamp and kind to 0, and the ids to -1, which marks
  // them as not assigned.
  ResetDisplayNodeHead(&node);
  EXPECT_EQ(node.timeStamp, 0u);
  EXPECT_EQ(node.tScatterCorr, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(node.measuredPrimColor[i], 1.0f);
    EXPECT_EQ(node.primColor[i], 1.0f);
    EXPECT_EQ(node.topLevelPrimColor[i], 1.0f);
  }
  EXPECT_EQ(node.dstPrjInfo.resID, -1);
  EXPECT_EQ(node.srcPrjInfo.resID, -1);
  EXPECT_EQ(node.tileID, -1);
  ResetDisplayNodeHead(nullptr);

  std::unique_ptr<SLWCalibDisplayNode> filled(MakeNode(5, kScatterCorrMemberCompound, 9));
  SLWScatterCalibInfo entry, reference;
  // Filling the entry with 0x5A first means that a byte the function does not write keeps that
  // value and shows in the comparison with the reference over the whole entry. The cast to void*
  // tells the compiler that writing raw bytes over the type is meant.
  std::memset(static_cast<void*>(&entry), 0x5A, sizeof(entry));
  DisplayNodeToCompoundEntry(filled.get(), &entry);
  MakeScatterCalibInfo(filled.get(), &reference);
  EXPECT_EQ(std::memcmp(&entry, &reference, sizeof(entry)), 0);
  EXPECT_EQ(entry.bSuitable, 1);
  EXPECT_EQ(entry.szDynData, static_cast<int32_t>(SLWCalibDisplayNode::MemorySize(filled.get())));
  DisplayNodeToCompoundEntry(filled.get(), nullptr);
}

}  // namespace
}  // namespace lw

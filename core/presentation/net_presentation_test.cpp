// The network presenter's message reading, its display list and the content state that content
// records leave on its clients.
#include "core/presentation/net_presentation.h"

#include <opencv2/imgcodecs.hpp>

#include "core/imaging/images/image_files.h"
#include "core/imaging/records/calib_transfer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include "core/imaging/records/calib_records.h"
#include "core/presentation/net_output_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

// A message of the given counts followed by the given body bytes.
std::vector<uint8_t> Message(uint32_t links, uint32_t records, const std::vector<uint8_t>& body) {
  // The header is 16 bytes: the request code at offset 0, the link count at 8 and the record count
  // at 12, with bytes 4 to 7 left zero. The counts are written as given and not checked against
  // the body, so a test can announce more than it sends.
  std::vector<uint8_t> bytes(16, 0);
  const int32_t code = kNetPresenterRequestCode;
  std::memcpy(bytes.data(), &code, 4);
  std::memcpy(bytes.data() + 8, &links, 4);
  std::memcpy(bytes.data() + 12, &records, 4);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// Copies the object's memory as it stands, padding and byte order included, so it suits plain
// structs without pointers to other data. The parser is expected to read back the same layout.
template <typename T>
void Append(std::vector<uint8_t>* bytes, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  bytes->insert(bytes->end(), p, p + sizeof(T));
}

// Fills the fields the record types in these tests share: the type, then the kind and number of
// the display addressed, then the payload length in bytes. Tests set the fields special to one
// type on the returned copy.
lw::SLWNetCorrectionState Record(int32_t type, int32_t kind, int32_t number, uint32_t payload = 0) {
  lw::SLWNetCorrectionState r;
  r.tCommand = type;
  r.iValue1 = kind;
  r.iValue2 = number;
  r.iWord424 = payload;
  return r;
}

// Records with their payloads, in the message's order (all records, then all payloads).
std::vector<uint8_t> Records(const std::vector<lw::SLWNetCorrectionState>& records,
                             const std::vector<std::vector<uint8_t>>& payloads) {
  // The record count in the header comes from the list, but each payload length comes from the
  // record's own iWord424. Nothing here compares that length with the bytes supplied, which lets a
  // test declare 17 bytes and send 16.
  std::vector<uint8_t> body;
  for (const auto& r : records) Append(&body, r);
  for (const auto& p : payloads) body.insert(body.end(), p.begin(), p.end());
  return Message(0, static_cast<uint32_t>(records.size()), body);
}

// Runs the parser over messages whose counts or lengths fit exactly, pass the end by a little, or
// pass it by so much that 32-bit arithmetic would wrap. A message that does not fit must give -1
// with error 43; one that fits gives 1 with error 0.
TEST(NetPresentationMessage, RefusesCountsAndLengthsPastItsEnd) {
  SLWNetLinkRequest link{};
  link.number = 2;
  link.operation = 1;
  link.bLink = 1;
  std::vector<uint8_t> oneLink;
  Append(&oneLink, link);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
    int error;
  };
  // The huge values catch sums that overflow: 0xFFFFFFF0 plus the 16 bytes present is 0 in 32
  // bits, so a check on the wrapped sum would pass. In the last case the first payload uses up all
  // 16 bytes, and the second record's single byte has nothing left, so lengths must be checked as
  // a running total.
  const Case cases[] = {
      {"header only", Message(0, 0, {}), 1, 0},
      {"short header", std::vector<uint8_t>(12, 0), -1, 43},
      {"one link", Message(1, 0, oneLink), 1, 0},
      {"link count past the end", Message(2, 0, oneLink), -1, 43},
      {"huge link count", Message(0xFFFFFFFFu, 0, oneLink), -1, 43},
      {"huge record count", Message(0, 0xFFFFFFFFu, oneLink), -1, 43},
      {"record with payload", Records({Record(6, 0, 1, 16)}, {std::vector<uint8_t>(16)}), 1, 0},
      {"payload past the end", Records({Record(6, 0, 1, 17)}, {std::vector<uint8_t>(16)}), -1, 43},
      {"huge payload", Records({Record(6, 0, 1, 0xFFFFFFF0u)}, {std::vector<uint8_t>(16)}), -1,
       43},
      {"second payload past the end",
       Records({Record(6, 0, 1, 16), Record(6, 0, 1, 1)}, {std::vector<uint8_t>(16)}), -1, 43},
  };
  for (const Case& c : cases) {
    SLWNetPresentationView view;
    // Starts at a value no case expects, so the check below also proves that the parser writes the
    // error on success, where it must become 0.
    int error = -7;
    EXPECT_EQ(ParsePresentationMessage(c.bytes.data(), c.bytes.size(), &view, &error), c.result)
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    if (c.result == 1) {
      // There can be at most one payload offset per record.
      EXPECT_LE(view.payloadOffsets.size(), view.records) << c.what;
    }
  }
  // No buffer at all is a different outcome from a truncated one: the result is 0 with error 5,
  // not -1 with error 43.
  SLWNetPresentationView view;
  int error = 0;
  EXPECT_EQ(ParsePresentationMessage(nullptr, 0, &view, &error), 0);
  EXPECT_EQ(error, 5);
}

TEST(NetPresentationMessage, ReadsLinkRequestsInPlace) {
  std::vector<uint8_t> body;
  for (int32_t n : {3, 7}) {
    SLWNetLinkRequest link{};
    link.number = n;
    link.kind = n == 7 ? kNetDisplayCompound : kNetDisplayOwn;
    link.operation = 1;
    // The two requests differ in number, kind and link flag, so reading the second one at a wrong
    // stride, or reading the first one twice, fails the checks below.
    link.bLink = n == 3;
    Append(&body, link);
  }
  // An odd start address: the records are copied out, never read through a cast.
  std::vector<uint8_t> bytes = Message(2, 0, body);
  bytes.insert(bytes.begin(), 0);
  SLWNetPresentationView view;
  int error = 0;
  // Skips the byte inserted at the front and takes it off the length too; with the full length the
  // parser would be told of one byte past the end of the vector.
  ASSERT_EQ(ParsePresentationMessage(bytes.data() + 1, bytes.size() - 1, &view, &error), 1);
  ASSERT_EQ(view.links, 2u);
  EXPECT_EQ(view.Link(0).number, 3);
  EXPECT_EQ(view.Link(0).bLink, 1);
  EXPECT_EQ(view.Link(1).kind, kNetDisplayCompound);
  EXPECT_EQ(view.Link(1).bLink, 0);
}

// Gives each test a fresh content with three displays: 0 and 1 are active and 2 is waiting. The
// waiting client shows which records touch active clients alone and which reach a client in any
// state. The tests rely on the index in the list being equal to the display number.
class NetContent : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int32_t n : {0, 1}) {
      SLWNetDisplayClient c;
      c.number = n;
      c.state = kNetClientActive;
      content.clients.push_back(std::move(c));
    }
    SLWNetDisplayClient waiting;
    waiting.number = 2;
    waiting.state = kNetClientWaiting;
    content.clients.push_back(std::move(waiting));
  }
  // Sends a message through both stages, parsing and then applying, and expects neither to report
  // an error. The count in changes is for this call and does not add up over calls: it grows by
  // one for each client a record reaches, so one record for two clients counts 2.
  int Apply(const std::vector<uint8_t>& bytes, int* changes) {
    SLWNetPresentationView view;
    int error = 0;
    EXPECT_EQ(ParsePresentationMessage(bytes.data(), bytes.size(), &view, &error), 1);
    const int result = content.ApplyContentRecords(view, &error, changes);
    EXPECT_EQ(error, 0);
    return result;
  }
  NetPresentationContent content;
};

// A slot holds what a display shows. The first record gives display 1 a slot of its own, while
// display 0 still reads as content kind 0; the second, addressed to all, must win over that slot.
TEST_F(NetContent, SlotRecordForEveryDisplayReplacesPerDisplaySlots) {
  int changes = 0;
  lw::SLWNetCorrectionState one = Record(kNetRecordSlot, kNetDisplayOwn, 1);
  one.iCommandParam = 2;  // checkerboard on display 1
  ASSERT_EQ(Apply(Records({one}, {}), &changes), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(content.SlotFor(content.clients[1])->contentKind, 2);
  EXPECT_EQ(content.SlotFor(content.clients[0])->contentKind, 0);
  EXPECT_EQ(content.clients[1].dirty, kNetDirtyPicture);

  // Number -1 addresses every display of the kind.
  lw::SLWNetCorrectionState all = Record(kNetRecordSlot, kNetDisplayOwn, -1);
  all.iCommandParam = 3;
  all.iValue3 = 42;  // the number printed
  ASSERT_EQ(Apply(Records({all}, {}), &changes), 1);
  // Every client takes the picture mark, whatever its state.
  EXPECT_EQ(changes, 3);
  for (const SLWNetDisplayClient& c : content.clients) {
    EXPECT_EQ(content.SlotFor(c)->contentKind, 3);
    EXPECT_EQ(content.SlotFor(c)->option, 42);
  }
  // Display 1's own slot must be gone, not just hidden: had it stayed beside the shared one, there
  // would be two here and it could win the lookup again.
  EXPECT_EQ(content.slots.size(), 1u);
}

// A master that names display after display: the slots stop at their bound, and a display that
// has one goes on taking its records.
TEST_F(NetContent, SlotsForDisplaysTheMasterNamesStopAtTheirBound) {
  int changes = 0;
  std::vector<lw::SLWNetCorrectionState> records;
  // Sends 40 numbers more than there may be slots. Clients exist for 0, 1 and 2 alone, so most of
  // these slots belong to displays without a client, which is why the number of clients cannot
  // serve as the bound.
  for (int32_t n = 0; n < static_cast<int32_t>(NetPresentationContent::kMaxContentSlots) + 40;
       ++n) {
    lw::SLWNetCorrectionState r = Record(kNetRecordSlot, kNetDisplayOwn, n);
    r.iCommandParam = 2;
    records.push_back(r);
  }
  ASSERT_EQ(Apply(Records(records, {}), &changes), 1);
  EXPECT_EQ(content.slots.size(), NetPresentationContent::kMaxContentSlots);
  // Display 1 was among the first numbers sent and so has a slot. With the list full, its record
  // must update that slot in place: the kind goes from 2 to 3 and the size stays at the bound.
  lw::SLWNetCorrectionState again = Record(kNetRecordSlot, kNetDisplayOwn, 1);
  again.iCommandParam = 3;
  ASSERT_EQ(Apply(Records({again}, {}), &changes), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(content.SlotFor(content.clients[1])->contentKind, 3);
  EXPECT_EQ(content.slots.size(), NetPresentationContent::kMaxContentSlots);
}

// Serialises a regular grid of the given size as a grid record's payload. A 3 by 3 grid arrives as
// 9 points and a 4 by 4 grid as 16, so a test can tell from the point count which one a client
// took.
std::vector<uint8_t> GridBytes(uint32_t rows, uint32_t cols) {
  lw::SLWWarpGrid grid;
  EXPECT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 1.0f, lw::kGridTopoRegular, 0, rows, cols), 1);
  // The buffer is sized first because the writer gets its end as a limit. The writer takes the
  // cursor by address, so the start of the buffer has to be kept apart from it.
  std::vector<uint8_t> bytes(lw::WarpGridTransferSize(&grid));
  uint8_t* cursor = bytes.data();
  EXPECT_EQ(lw::WarpGridToMemory(&cursor, bytes.data() + bytes.size(), &grid), 1);
  return bytes;
}

TEST_F(NetContent, GridsReachTheActiveClientsTheyNameAndACutGridIsSkipped) {
  const std::vector<uint8_t> three = GridBytes(3, 3);
  const std::vector<uint8_t> four = GridBytes(4, 4);
  // The record for this grid declares the shortened length, so the message itself parses; the
  // damage can be noticed only when the grid is read from its payload.
  const std::vector<uint8_t> cut(four.begin(), four.begin() + four.size() / 2);
  const auto size = [](const std::vector<uint8_t>& b) { return static_cast<uint32_t>(b.size()); };
  // Grid B for every display (a rebuild asked as well), grid A for display 1, a grid B cut
  // short for display 0, a grid A for the waiting client and one with no number.
  lw::SLWNetCorrectionState everyB = Record(kNetRecordGridB, kNetDisplayOwn, -1, size(three));
  // Adds the picture mark to the grid B mark for each client reached, which is why both active
  // clients are expected to carry kNetDirtyPicture below.
  everyB.iCommandParam = kNetGridRebuildsPicture;
  const lw::SLWNetCorrectionState oneA = Record(kNetRecordGridA, kNetDisplayOwn, 1, size(four));
  const lw::SLWNetCorrectionState cutB = Record(kNetRecordGridB, kNetDisplayOwn, 0, size(cut));
  const lw::SLWNetCorrectionState waitingA = Record(kNetRecordGridA, kNetDisplayOwn, 2, size(four));
  // Grid A is taken for a single named display, so number -1 must reach nobody: client 0 ends
  // without kNetDirtyGridA.
  const lw::SLWNetCorrectionState everyA = Record(kNetRecordGridA, kNetDisplayOwn, -1, size(four));
  int changes = 0;
  ASSERT_EQ(Apply(Records({everyB, oneA, cutB, waitingA, everyA}, {three, four, cut, four, four}),
                  &changes),
            1);
  // The grid B for every display reaches the two active clients and the grid A for display 1
  // reaches one, giving 3. The cut grid, the one for the waiting client and the one without a
  // number add nothing.
  EXPECT_EQ(changes, 3);
  for (int i : {0, 1}) {
    const SLWNetDisplayClient& c = content.clients[i];
    ASSERT_NE(c.shapes, nullptr) << i;
    // For display 0 this also proves that the cut 4 by 4 grid left the earlier one whole, since
    // the row count is still 3 after the failed read.
    EXPECT_EQ(c.shapes->gridB.qPtRows, 3u) << i;
    EXPECT_EQ(c.shapes->gridB.points.count, 9) << i;
  }
  EXPECT_EQ(content.clients[0].dirty, kNetDirtyGridB | kNetDirtyPicture);
  EXPECT_EQ(content.clients[1].dirty, kNetDirtyGridB | kNetDirtyPicture | kNetDirtyGridA);
  EXPECT_EQ(content.clients[1].shapes->gridA.points.count, 16);
  EXPECT_EQ(content.clients[2].shapes, nullptr);
  EXPECT_EQ(content.clients[2].dirty, 0);
}

// Follows one client through both directions of the switch: a layer with a picture puts the
// current mode aside and shows the mask, and a layer without one restores the mode put aside.
TEST_F(NetContent, AMaskLayerPictureSwitchesASuperCompoundToTheMaskAndBack) {
  SLWNetDisplayClient compound;
  compound.kind = kNetDisplaySuperCompound;
  compound.number = 5;
  compound.state = kNetClientActive;
  compound.idCompoundDataSet = 700;
  compound.displayMode = 4;
  content.clients.push_back(std::move(compound));
  // The reference stays valid because no client is added to the vector after this point.
  SLWNetDisplayClient& c = content.clients.back();
  const auto layerBytes = [](bool picture) {
    lw::SLWMaskLayer layer;
    // The image bit is set in both cases. Without a picture it tells the receiver that the image
    // is gone, and the mask bit is then set as well so that the layer's mask is taken.
    layer.changeBits = lw::kLayerChangedImage | (picture ? 0u : lw::kLayerChangedMask);
    if (picture) {
      lw::SLWImageDesc desc;
      EXPECT_EQ(lw::SLWImageDesc::Set(&desc, "", 8, 8, 2, 1, 0, 0, 0), 1);
      EXPECT_EQ(lw::SLWImage::Create(&layer.image, &desc, 1), 1);
    }
    std::vector<uint8_t> bytes(lw::CorrectionEntryMemorySize(&layer));
    uint8_t* cursor = bytes.data();
    EXPECT_EQ(lw::CorrectionEntryToMemory(&cursor, bytes.data() + bytes.size(), &layer), 1);
    return bytes;
  };
  const std::vector<uint8_t> with = layerBytes(true);
  const auto size = static_cast<uint32_t>(with.size());
  int changes = 0;
  // Addressed to a display of this PC, the record is skipped.
  ASSERT_EQ(Apply(Records({Record(kNetRecordClientMask, kNetDisplayOwn, 0, size),
                           Record(kNetRecordClientMask, kNetDisplaySuperCompound, 5, size)},
                          {with, with}),
                  &changes),
            1);
  // Two records carry the same layer, but just the one naming the super compound counts. Display 0
  // is also checked further down to have been given no shapes.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(c.displayMode, kNetModeMask);
  // The mode 4 set up above is kept here while the mask is shown; without it the way back would
  // have no mode to return to.
  EXPECT_EQ(c.savedMode, 4);
  EXPECT_EQ(c.dirty, kNetDirtyPicture | kNetDirtyMaskReset);
  EXPECT_EQ(c.bModeChanged, 1);
  EXPECT_EQ(content.clients[0].shapes, nullptr);

  // A layer without picture brings the saved mode back; its mask is then taken.
  c.dirty = 0;
  const std::vector<uint8_t> without = layerBytes(false);
  ASSERT_EQ(Apply(Records({Record(kNetRecordClientMask, kNetDisplaySuperCompound, 5,
                                  static_cast<uint32_t>(without.size()))},
                          {without}),
                  &changes),
            1);
  EXPECT_EQ(c.displayMode, 4);
  // Cleared once the mode is restored, so 4 moves back to displayMode and nothing stays saved.
  EXPECT_EQ(c.savedMode, 0);
  EXPECT_EQ(c.dirty, kNetDirtyPicture | kNetDirtyMask);
}

// A picture as a master sends it inline: its descriptor, then its pixels.
std::vector<uint8_t> PictureBytes(int32_t width, int32_t height, uint8_t grey) {
  lw::SLWImageDesc desc;
  EXPECT_EQ(lw::SLWImageDesc::Set(&desc, "", width, height, 2, 1, 0, 0, 0), 1);
  // The whole buffer is filled with the grey value first and the descriptor is then copied over
  // its front, so each byte after the descriptor is a pixel byte of that value. The pixel size
  // comes from the descriptor's BytPerBm, which must be set before this line.
  std::vector<uint8_t> bytes(sizeof(desc) + static_cast<size_t>(desc.BytPerBm), grey);
  std::memcpy(bytes.data(), &desc, sizeof(desc));
  return bytes;
}

lw::SLWNetCorrectionState PictureRecord(int32_t number, int32_t contentKind, const char* name,
                                        size_t payload) {
  lw::SLWNetCorrectionState r =
      Record(kNetRecordSlot, kNetDisplayOwn, number, static_cast<uint32_t>(payload));
  r.iCommandParam = contentKind;
  // Writes the name into the record's block with a terminating zero, cutting it if it is longer
  // than the block. An empty name leaves an empty string there.
  std::snprintf(reinterpret_cast<char*>(r.block), sizeof(r.block), "%s", name);
  return r;
}

// The exchange folder the pictures a master names by file are looked for in.
class ExchangeFolder : public INetOutputAccess {
 public:
  // mkdtemp replaces the X characters in place, so the pattern has to be a writable array. The
  // exchange folder is made one level below the temporary one, which leaves room for a file that
  // lies outside the exchange folder but is still removed with it.
  ExchangeFolder() {
    char pattern[] = "/tmp/lw-net-exchange-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    base = std::string(pattern) + "/";
    folder = base + "exchange/";
    std::filesystem::create_directories(folder);
  }
  ~ExchangeFolder() override {
    // The overload that takes an error code reports a failed removal through it instead of
    // throwing, which matters in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  // The two output calls do nothing and return 0, as the test using this class needs the folder
  // alone.
  int WriteViewMode(SLWNetDisplayClient*, int32_t) override { return 0; }
  int ReadOutputMask(SLWNetDisplayClient*, const uint8_t*, uint32_t) override { return 0; }
  std::string DataExchangeFolder() override { return folder; }
  std::string base;
  std::string folder;
};

// Follows the picture cache through its life: entries are made by inline pixels or by file name,
// refilled under the same id, shared between slots, and dropped when no slot names them any more.
TEST_F(NetContent, PicturesAreCachedOnceSharedByNameAndFreedWithTheirLastSlot) {
  const std::vector<uint8_t> grey = PictureBytes(16, 8, 100);
  int changes = 0;
  // Inline for display 0, by name with its pixels for display 1, the same name for display 2.
  ASSERT_EQ(Apply(Records({PictureRecord(0, kNetContentInline, "", grey.size()),
                           PictureRecord(1, kNetContentFile, "C:\\pics\\wall.png", grey.size()),
                           PictureRecord(2, kNetContentFile, "C:\\pics\\wall.png", 0)},
                          {grey, grey}),
                  &changes),
            1);
  ASSERT_EQ(content.cache.size(), 2u);
  const int32_t inlineId = content.SlotFor(content.clients[0])->imageId;
  const int32_t fileId = content.SlotFor(content.clients[1])->imageId;
  EXPECT_NE(inlineId, fileId);
  // Display 2's record brought no pixels. It gets its picture because display 1's record, earlier
  // in the same message, stored one under the same name; hence three slots but two cache entries.
  EXPECT_EQ(content.SlotFor(content.clients[2])->imageId, fileId);
  const lw::SLWImage* picture = content.CachedPicture(inlineId);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->desc.Width, 16);
  EXPECT_EQ(lw::SLWImage::GetFirstPlane(picture)->data[5], 100);

  // A new inline picture of the same size refills the entry; another size makes it again.
  ASSERT_EQ(Apply(Records({PictureRecord(0, kNetContentInline, "", grey.size())},
                          {PictureBytes(16, 8, 200)}),
                  &changes),
            1);
  // The id stays the same when the pixels change, so the picture is looked up by id again after
  // each message and the pointer fetched earlier is not reused.
  EXPECT_EQ(content.SlotFor(content.clients[0])->imageId, inlineId);
  EXPECT_EQ(lw::SLWImage::GetFirstPlane(content.CachedPicture(inlineId))->data[5], 200);
  const std::vector<uint8_t> larger = PictureBytes(32, 8, 50);
  ASSERT_EQ(Apply(Records({PictureRecord(0, kNetContentInline, "", larger.size())}, {larger}),
                  &changes),
            1);
  EXPECT_EQ(content.CachedPicture(inlineId)->desc.Width, 32);
  EXPECT_EQ(content.cache.size(), 2u);

  // Inline pixels fewer than the descriptor says show nothing.
  ASSERT_EQ(Apply(Records({PictureRecord(1, kNetContentInline, "", larger.size() - 1)},
                          {std::vector<uint8_t>(larger.begin(), larger.end() - 1)}),
                  &changes),
            1);
  // The record's length matches the bytes sent, so parsing succeeds; the picture is refused
  // because its descriptor asks for one byte more than the payload holds.
  EXPECT_EQ(content.SlotFor(content.clients[1])->contentKind, kNetContentNone);
  EXPECT_EQ(content.cache.size(), 2u);  // display 2 still names the file's picture

  // One picture for every display: the per-display slots and their pictures go.
  ASSERT_EQ(Apply(Records({PictureRecord(-1, kNetContentWhite, "", 0)}, {}), &changes), 1);
  // The shared slot shows plain content that needs no picture, so with the per-display slots gone
  // neither the inline picture nor the file's one has a user left.
  EXPECT_TRUE(content.cache.empty());
  EXPECT_EQ(content.slots.size(), 1u);
}

TEST_F(NetContent, AFileNamedByTheMasterIsReadFromTheExchangeFolderOnly) {
  ExchangeFolder exchange;
  content.outputs = &exchange;
  const std::string inside = exchange.folder + "wall.png";
  const cv::Mat written(4, 8, CV_8UC1, cv::Scalar(90));  // grey: read as colour all the same
  ASSERT_TRUE(cv::imwrite(inside, written));
  // This file really exists next to the exchange folder, so the refusal below cannot be explained
  // by a missing file.
  ASSERT_TRUE(cv::imwrite(exchange.base + "outside.png", written));
  int changes = 0;
  // Whatever folder the master names, only the name counts: a name that climbs out is refused.
  ASSERT_EQ(Apply(Records({PictureRecord(0, kNetContentFile, "D:\\show\\wall.png", 0),
                           PictureRecord(1, kNetContentFile, "D:\\show\\../outside.png", 0),
                           PictureRecord(2, kNetContentFile, "D:\\show\\missing.png", 0)},
                          {}),
                  &changes),
            1);
  // Traced through the three names: the first ends in wall.png, which lies in the exchange folder.
  // The second leaves ../outside.png after its last backslash, which joined to the folder would
  // lead to the existing file outside it. The third names no file at all. Just the first may show
  // a picture.
  const SLWNetContentSlot* found = content.SlotFor(content.clients[0]);
  EXPECT_EQ(found->contentKind, kNetContentFile);
  ASSERT_NE(content.CachedPicture(found->imageId), nullptr);
  EXPECT_EQ(content.CachedPicture(found->imageId)->desc.Width, 8);
  // The file was written with one channel, so 3 shows that the reading converts it.
  EXPECT_EQ(content.CachedPicture(found->imageId)->desc.ChnPerPx, 3);
  EXPECT_EQ(content.SlotFor(content.clients[1])->contentKind, kNetContentNone);
  EXPECT_EQ(content.SlotFor(content.clients[2])->contentKind, kNetContentNone);
  // The refused name and the missing file must not leave empty entries in the cache.
  EXPECT_EQ(content.cache.size(), 1u);
  // The exchange object ends with this test body, while the fixture's content lives a little
  // longer, so the borrowed pointer is cleared first.
  content.outputs = nullptr;
}

// A file record with neither a name nor pixels has nothing to show, so its slot falls back to
// content kind 0 and the message still succeeds. Once a name is given, the slot keeps it as sent,
// folder included.
TEST_F(NetContent, FileSlotWithoutNameShowsNothing) {
  int changes = 0;
  lw::SLWNetCorrectionState file = Record(kNetRecordSlot, kNetDisplayOwn, 0);
  file.iCommandParam = 5;
  ASSERT_EQ(Apply(Records({file}, {}), &changes), 1);
  EXPECT_EQ(content.SlotFor(content.clients[0])->contentKind, 0);
  // The name has 17 characters, so 18 bytes include the terminating zero.
  std::memcpy(file.block, "pictures\\wall.png", 18);
  ASSERT_EQ(Apply(Records({file}, {}), &changes), 1);
  EXPECT_STREQ(content.SlotFor(content.clients[0])->fileName, "pictures\\wall.png");
}

TEST_F(NetContent, ColourAndViewValuesReachActiveClientsOnly) {
  lw::SLWNetCorrectionState colour = Record(kNetRecordColour, kNetDisplayOwn, -1);
  colour.iValue5 = 0x00FF00;
  colour.iWord412 = 3;
  colour.colorFactors.red = 0.5f;
  // The payload of 16 bytes is four floats of 4 bytes each.
  lw::SLWNetCorrectionState view = Record(kNetRecordViewValues, kNetDisplayOwn, 1, 16);
  const float values[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  std::vector<uint8_t> payload(16);
  std::memcpy(payload.data(), values, 16);
  // A short view payload is skipped, and the next record still lines up.
  lw::SLWNetCorrectionState shortView = Record(kNetRecordViewValues, kNetDisplayOwn, 0, 8);
  int changes = 0;
  // The skipped record's 8 bytes still count: the values for display 1 start at offset 8 of the
  // payloads, and reading them from offset 0 would give zeros. The colour record between them has
  // no payload. Changes are 0 for the short view, 2 for the colour and 1 for the view.
  ASSERT_EQ(Apply(Records({shortView, colour, view}, {std::vector<uint8_t>(8), payload}),
                  &changes),
            1);
  EXPECT_EQ(changes, 3);
  const SLWNetDisplayClient& c0 = content.clients[0];
  const SLWNetDisplayClient& c1 = content.clients[1];
  EXPECT_EQ(c0.dirty, kNetDirtyPicture | kNetDirtyColour);  // mode and colour value changed
  EXPECT_EQ(c0.displayMode, 3);
  EXPECT_EQ(c0.bModeChanged, 1);
  EXPECT_FLOAT_EQ(c0.colour.red, 0.5f);
  EXPECT_FLOAT_EQ(c0.viewValues[0], 0.0f);
  EXPECT_EQ(c1.dirty, kNetDirtyPicture | kNetDirtyColour | kNetDirtyView);
  EXPECT_FLOAT_EQ(c1.viewValues[3], 0.4f);
  EXPECT_EQ(content.clients[2].dirty, 0);

  // The same colour again changes only the colour.
  content.clients[0].dirty = 0;
  ASSERT_EQ(Apply(Records({colour}, {}), &changes), 1);
  // Mode 3 and the colour value are already held by the client, so neither counts as a change and
  // the picture is not marked again.
  EXPECT_EQ(content.clients[0].dirty, kNetDirtyColour);
}

// The master opens its displays (view mode 4) right after it assigned them, while their links
// are still queued or their outputs not yet the presenter's: an active display's output takes
// the mode at once, the others keep it for their outputs; the close (mode 0) replaces it. Modes
// outside 0, 3 and 4 are ignored, and a master naming ever new numbers meets a bound.
TEST_F(NetContent, AViewModeForADisplayNotActiveYetWaitsForItsOutput) {
  testing::ViewModeWrites outputs;
  content.outputs = &outputs;
  // Stands for an output being present; the address of the local object serves merely as a pointer
  // that is not null.
  content.clients[0].pOutputDataSet = reinterpret_cast<CLWDataSet*>(&outputs);  // never read
  // View mode records carry the mode in iValue3, the field that slot records use for the printed
  // number, so its meaning depends on the record type.
  const auto level = [](int32_t number, int32_t mode) {
    lw::SLWNetCorrectionState r = Record(kNetRecordViewMode, kNetDisplayOwn, number);
    r.iValue3 = mode;
    return r;
  };
  int changes = 0;
  // Display 0 active, 2 waiting for its output agent, 7 with no client yet (its link queued).
  ASSERT_EQ(Apply(Records({level(0, 4), level(2, 4), level(7, 4), level(7, 5)}, {}), &changes), 1);
  EXPECT_EQ(outputs.written, (std::vector<std::pair<int32_t, int32_t>>{{0, 4}}));
  // Displays 2 and 7 are kept. The second record for 7 asks for mode 5, which is ignored and must
  // not displace the 4 before it or add an entry.
  EXPECT_EQ(content.awaitedViewModes.size(), 2u);
  EXPECT_EQ(content.TakeAwaitedViewMode(2), 4);
  // Taking a mode removes it. The answer for none is -1 because 0 is a real mode, the close.
  EXPECT_EQ(content.TakeAwaitedViewMode(2), -1) << "taken once";
  ASSERT_EQ(Apply(Records({level(7, 0)}, {}), &changes), 1);
  EXPECT_EQ(content.TakeAwaitedViewMode(7), 0) << "the close replaces the open";
  EXPECT_EQ(content.TakeAwaitedViewMode(0), -1) << "an active output holds its own";

  std::vector<lw::SLWNetCorrectionState> many;
  const auto bound = static_cast<int32_t>(NetPresentationContent::kMaxAwaitedViewModes);
  // The modes kept earlier have all been taken, and none of these numbers has a client, so each
  // record would need a new entry. Twice the bound is sent and the list must stop at it.
  for (int32_t n = 100; n < 100 + 2 * bound; ++n) many.push_back(level(n, 3));
  ASSERT_EQ(Apply(Records(many, {}), &changes), 1);
  EXPECT_EQ(content.awaitedViewModes.size(), NetPresentationContent::kMaxAwaitedViewModes);
}

// An active display whose output cannot take the master's level (it ends under the presenter)
// keeps it for the output its display is linked to next.
TEST_F(NetContent, AViewModeAnOutputCannotTakeWaitsForTheNextOutput) {
  testing::ViewModeWrites outputs;
  // The display is active and has an output, so the refused write is the one reason for its mode
  // to be kept here.
  outputs.refuse = true;
  content.outputs = &outputs;
  content.clients[0].pOutputDataSet = reinterpret_cast<CLWDataSet*>(&outputs);  // never read
  lw::SLWNetCorrectionState level = Record(kNetRecordViewMode, kNetDisplayOwn, 0);
  level.iValue3 = 4;
  int changes = 0;
  ASSERT_EQ(Apply(Records({level}, {}), &changes), 1);
  EXPECT_TRUE(outputs.written.empty());
  EXPECT_EQ(content.TakeAwaitedViewMode(0), 4);
}

TEST_F(NetContent, MessageWithoutRecordsIsRefused) {
  SLWNetPresentationView view;
  int error = 0;
  const std::vector<uint8_t> bytes = Message(0, 0, {});
  ASSERT_EQ(ParsePresentationMessage(bytes.data(), bytes.size(), &view, &error), 1);
  int changes = 0;
  // A message with a header alone parses well, as it may carry no records. Applying it is what
  // fails, with result 0 and error 5, so a caller has to check both stages.
  EXPECT_EQ(content.ApplyContentRecords(view, &error, &changes), 0);
  EXPECT_EQ(error, 5);
}

// The monitor value is 100 plus the number, so the list test can tell whether an entry's iMonitor
// was taken from iWord0 or from resID.
lw::SLWDeviceInfo Display(int32_t resID, int32_t present) {
  lw::SLWDeviceInfo d;
  d.resID = resID;
  d.bPresent = present;
  d.iWord0 = 100 + resID;
  d.rDimW = 1280;
  d.rDimH = 800;
  d.descStr[0] = u'P';
  return d;
}

// Builds the list from three devices, one of them not present, and two compounds, one without a
// data set, then changes the inputs step by step to see when the list is reported as changed.
TEST(NetDisplayList, ListsDisplaysInUseThenCompoundsWithLinkState) {
  DeviceInfoArray devices;
  CalibCompoundArray compounds;
  devices.Init();
  compounds.Init();
  ASSERT_EQ(devices.PushBack(Display(0, 1)), 1);
  ASSERT_EQ(devices.PushBack(Display(1, 0)), 1);
  ASSERT_EQ(devices.PushBack(Display(2, 1)), 1);
  auto compound = std::make_unique<lw::SLWCalibCompound>();
  compound->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
  compound->compoundID = 6;
  compound->uidCompoundDS = 900;
  compound->ScatterCalibInfo[0].bSuitable = 1;
  compound->ScatterCalibInfo[0].srcPrjInfo.resID = 0;
  // The array keeps its own copy, so the same object can be altered and pushed again below without
  // touching compound 6.
  ASSERT_EQ(compounds.PushBack(*compound), 1);
  compound->compoundID = 7;
  compound->uidCompoundDS = -1;  // no data set: not offered
  ASSERT_EQ(compounds.PushBack(*compound), 1);

  std::vector<SLWNetDisplayClient> clients(1);
  clients[0].number = 6;
  clients[0].kind = kNetDisplayCompound;
  clients[0].state = kNetClientActive;
  std::vector<SLWDisplayDesc> list;
  // Compared with an empty previous list, any entry is a change. Devices 0 and 2 come first, then
  // compound 6, which makes three. The one client matches the compound by kind and number and
  // gives it its link state.
  EXPECT_TRUE(BuildDisplayList(devices, compounds, clients, 55, "wall-pc", {}, &list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].number, 0);
  EXPECT_EQ(list[0].iMonitor, 100);
  EXPECT_EQ(list[0].width, 1280);
  EXPECT_EQ(list[0].descStr[0], u'P');
  EXPECT_EQ(list[1].number, 2);
  EXPECT_EQ(list[2].kind, kNetDisplayCompound);
  EXPECT_EQ(list[2].number, 6);
  EXPECT_EQ(list[2].tDevClass, 2);
  EXPECT_EQ(list[2].iSysEnum, -1);
  EXPECT_EQ(list[2].bLinked, 1);
  EXPECT_EQ(list[2].linkState, kNetClientActive);
  for (const SLWDisplayDesc& d : list) {
    EXPECT_EQ(d.requestCode, kNetPresenterRequestCode);
    EXPECT_EQ(d.agentId, 55);
    EXPECT_STREQ(d.coreName, "wall-pc");
  }

  std::vector<SLWDisplayDesc> again;
  // The return value tells whether the new list differs from the previous one passed in: the same
  // inputs give false, while a new link state alone is enough for true.
  EXPECT_FALSE(BuildDisplayList(devices, compounds, clients, 55, "wall-pc", list, &again));
  clients[0].state = kNetClientLinked;
  EXPECT_TRUE(BuildDisplayList(devices, compounds, clients, 55, "wall-pc", list, &again));
  // The index is the position in the array, here the third device pushed. The output vector still
  // holds the three entries from before, so a size of 2 also shows that it is replaced and not
  // appended to.
  devices.data[2].bPresent = 0;
  EXPECT_TRUE(BuildDisplayList(devices, compounds, {}, 55, "wall-pc", again, &list));
  EXPECT_EQ(list.size(), 2u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

// The calibration content stream: the form on its own (built, read back, cut and lied to), then
// the root scheduler's operations against a running root scheduler with the stand-ins of its
// tests, run from the test thread while the root scheduler waits.
#include "core/api/calib_content_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/data_sets/intern_proc_desc.h"
#include "core/agents/registry_test_support.h"
#include "core/api/calib_set_file_test_support.h"
#include "core/api/core_runtime.h"
#include "core/api/display_compounds.h"
#include "core/api/display_setup.h"
#include "core/api/idle_scheduler.h"
#include "core/api/idle_scheduler_test_support.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/output/output_data_set_classes.h"
#include "core/records/fixed_text_test_support.h"
#include "core/runtime/gui_ctrl_data.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing::FileBytes;
using lw::testing::FirstDifference;
using lw::testing::SetText;
using lw::testing::Wide;
using lw::testing::WriteFileBytes;
using registry_testing::kWait;
using testing_support::TestAgent;

// These short names keep the flag tests below readable. kMember marks a single display's record
// that belongs to a display compound.
constexpr uint32_t kMember = lw::kExtCalibCompoundMember;
// The two bits together mark a display compound's own record. PlantCompound and PlantSet set both,
// while a test such as flags & kCompound is already non-zero when one of them is present.
constexpr uint32_t kCompound = lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound;

// Gives a device record the identity and size that placement later compares. std::copy writes no
// terminator, so uidStr must be zeroed beforehand and longer than uid. The size 640 by 480 is the
// one PlantDisplays gives this PC's displays too; changing it in one place alone would turn exact
// matches into size mismatches.
void SetDisplay(lw::SLWDeviceInfo* info, int32_t resID, const std::u16string& uid) {
  info->resID = resID;
  std::copy(uid.begin(), uid.end(), info->uidStr);
  info->rDimW = 640;
  info->rDimH = 480;
}

// A single-display record that counts as complete: a geometric correction of four points.
std::unique_ptr<lw::SLWCalibData> SingleRecord(uint32_t flags, int32_t compoundID, int32_t resID,
                                               const std::u16string& uid) {
  // Callers choose the flags, the compound number (-1 for a display in no compound) and the
  // display. The result is owned by the caller until Plant hands it to the data set, and uid must
  // not be empty because its last character is used for the name.
  auto record = std::make_unique<lw::SLWCalibData>();
  record->MethDesc.fExtCalib = flags;
  record->MethDesc.tCorrColor = 3;
  record->compoundID = compoundID;
  SetDisplay(&record->PrjInfo, resID, uid);
  // Takes the final character of the identification string, so one ending in 0002 gives the record
  // name "Display 2". The name array is only overwritten from the front, which matters to
  // PlantSuperSet when it renames such a record.
  const std::u16string name = u"Display " + uid.substr(uid.size() - 1);
  std::copy(name.begin(), name.end(), record->name);
  // The points get the X positions 0 to 3. The count of four is what the stream test expects again
  // after reading the payload back.
  for (int i = 0; i < 4; ++i) {
    lw::SLWGridEntry point{};
    point.Position.X = static_cast<float>(i);
    EXPECT_EQ(record->VCDef.points.PushBack(point), 1);
  }
  return record;
}

// --- the form on its own -------------------------------------------------------------------

class StreamFormTest : public testing::Test {
 protected:
  // The source of the one calibration record in the stream: display 4, no flags and no compound.
  // It has to outlive Build's call to the stream builder, which gets a bare pointer to it through
  // lives.
  std::unique_ptr<lw::SLWCalibData> live = SingleRecord(0, -1, 4, u"MONITOR\\ABC\\{g}\\0001");
  std::vector<lw::SLWCalibCompound> records;
  std::vector<const lw::SLWCalibData*> lives;
  lw::DisplaySplitArray splits;
  SLWCustomResourceList resources;
  lw::SLWPresentStartList pipes;

  // Build puts a node made with new into pipes, so the fixture frees the list here, also when a
  // test has stopped early at a failed assertion.
  ~StreamFormTest() override { lw::FreeResourceList(&pipes); }

  // Fills each part with one recognisable entry and serialises the sections asked for. It is meant
  // to run once in a test: splits, records and lives are reset here, but resources and pipes are
  // appended to, so a second call would leave two entries in each of those.
  std::vector<uint8_t> Build(uint32_t sections) {
    splits.Init();
    lw::SLWDisplaySplit split{};
    split.iAdapter = 7;
    EXPECT_EQ(splits.PushBack(split), 1);
    SLWCustomResource resource;
    resource.tResource = 1;
    resource.uid = 12;
    EXPECT_EQ(resources.vEntries.PushBack(resource), 1);
    records.assign(1, lw::SLWCalibCompound{});
    lw::MakeCalibCompound(live.get(), &records[0]);
    // records and lives run in parallel: the entry at an index in lives is the full calibration
    // data behind the fixed-size record at the same index in records. Both must have the same
    // length.
    lives.assign(1, live.get());
    auto* pipe = new lw::SLWResourceParam();
    pipe->fixed.bUsed = 1;
    pipe->fixed.uidPipe = 77;
    lw::ResourceParam entry;
    entry.bUsed = 1;
    entry.uid = 5;
    EXPECT_EQ(pipe->entries.PushBack(entry), 1);
    // From here the list holds the node and the fixture's destructor frees it; the local pointer
    // must not be deleted.
    pipes.nodes.PushBack(pipe);
    CalibContentParts parts;
    // parts carries pointers to the fixture's members, not copies. The members are kept after the
    // build so that a test can compare the parsed stream with what went in.
    parts.sections = sections;
    parts.resourceList = &pipes;
    parts.featureWord = 0x15;
    parts.splits = &splits;
    parts.customResources = &resources;
    parts.records = &records;
    parts.live = &lives;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(BuildCalibContentStream(parts, &bytes), 1);
    // The size function and the builder must agree to the byte, because the memory form of a save
    // allocates its block from the computed size before anything is written.
    EXPECT_EQ(bytes.size(), CalibContentStreamSize(parts));
    return bytes;
  }
};

// Writes the four sections, parses them and compares a distinctive value from each: adapter 7,
// resource 12, pipe 77 with entry 5, feature word 0x15. A section read at a wrong offset would
// show up as a wrong value here.
TEST_F(StreamFormTest, EverySectionComesBackAsWritten) {
  const std::vector<uint8_t> bytes =
      Build(kContentRecords | kContentCustomResources | kContentSplits | kContentResourceList);
  CalibContentStream stream;
  int32_t error = 0;
  ASSERT_EQ(ParseCalibContentStream(bytes.data(), bytes.size(), &stream, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(stream.featureWord, 0x15);
  ASSERT_EQ(stream.splits.size(), 1u);
  EXPECT_EQ(stream.splits[0].iAdapter, 7);
  ASSERT_EQ(stream.customResources.size(), 1u);
  EXPECT_EQ(stream.customResources[0].uid, 12);
  ASSERT_NE(stream.resourceList.nodes.head, nullptr);
  EXPECT_EQ(stream.resourceList.nodes.head->fixed.uidPipe, 77);
  ASSERT_EQ(stream.resourceList.nodes.head->entries.count, 1);
  EXPECT_EQ(stream.resourceList.nodes.head->entries.data[0].uid, 5);
  ASSERT_EQ(stream.records.size(), 1u);
  // Compares the raw bytes of the whole structure, including any padding, so the record has to
  // travel as a plain byte copy and not field by field.
  EXPECT_EQ(std::memcmp(&stream.records[0], &records[0], sizeof(lw::SLWCalibCompound)), 0);
  // bytPerCalib in the fixed record is the length of the variable payload belonging to it. The
  // parser splits payloads by this number, which is why later tests falsify it.
  ASSERT_EQ(stream.payloads[0].size(), static_cast<size_t>(records[0].bytPerCalib));
  // The payload reads back into the record it came from.
  lw::SLWCalibData back;
  // The reader takes the address of the cursor together with an end pointer, so it can advance
  // through the payload without going beyond it. The fixed record is passed along, as the payload
  // alone is not the complete calibration.
  const uint8_t* cursor = stream.payloads[0].data();
  ASSERT_EQ(lw::ReadCalibDataFromMemory(&back, &cursor,
                                        stream.payloads[0].data() + stream.payloads[0].size(),
                                        &stream.records[0]),
            1);
  EXPECT_EQ(back.VCDef.points.count, 4);
  // The end record: 32 zero bytes and the value 1.
  const uint8_t* end = bytes.data() + bytes.size() - kContentEndRecordSize;
  EXPECT_EQ(std::vector<uint8_t>(end, end + 32), std::vector<uint8_t>(32, 0));
  int32_t last = 0;
  std::memcpy(&last, end + 32, 4);
  EXPECT_EQ(last, 1);
}

// Goes through each proper prefix, from the empty one to the stream less its last byte. Even a
// stream with its sections complete is refused while part of the closing record is absent, so a
// truncated file cannot pass for a shorter valid one.
TEST_F(StreamFormTest, ACutStreamIsRefusedAtEveryLength) {
  const std::vector<uint8_t> bytes =
      Build(kContentRecords | kContentCustomResources | kContentSplits | kContentResourceList);
  for (size_t length = 0; length < bytes.size(); ++length) {
    // A copy of exactly that length, so that a read past it is seen by the sanitizers.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length));
    // A fresh stream in each round makes the emptiness check below meaningful: whatever it holds
    // was put there by this parse. A refusal must leave no partly read records or splits behind.
    CalibContentStream stream;
    int32_t error = 0;
    ASSERT_EQ(ParseCalibContentStream(cut.data(), cut.size(), &stream, &error), -1) << length;
    EXPECT_EQ(error, kContentErrorStream) << length;
    EXPECT_TRUE(stream.records.empty() && stream.splits.empty()) << length;
  }
}

TEST_F(StreamFormTest, LyingCountsAndSizeWordsAreRefused) {
  // Just two sections are built so that the offsets below can be worked out by hand; a resource
  // list or custom resources could move them.
  const std::vector<uint8_t> good = Build(kContentRecords | kContentSplits);
  // Two 4-byte words come first, the section word at 0 and the feature word at 4, so the split
  // count is at byte 8.
  const size_t splitCount = 8;
  // Skips the 4-byte split count and the single split that follows it. Adding a second split in
  // Build would make this offset wrong.
  const size_t recordCount = splitCount + 4 + kContentSplitSize;
  // Past the 4-byte record count begins the first fixed record, and the size word lies at
  // bytPerCalib's offset inside it.
  const size_t sizeWord = recordCount + 4 + offsetof(lw::SLWCalibCompound, bytPerCalib);
  // One falsified 32-bit word per row: what is wrong, the byte offset where it goes, and the value
  // to write there.
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  } cases[] = {
      {"split count past the end", splitCount, 1000000},
      {"negative split count", splitCount, -1},
      {"split count one too many", splitCount, 2},
      {"record count past the end", recordCount, 0x7FFFFFFF},
      {"negative record count", recordCount, -5},
      {"size word past the end", sizeWord, 0x7FFFFFF0},
      {"negative size word", sizeWord, -1},
      {"size word one too many", sizeWord, 0},  // filled in below
  };
  // Index 7 is the last row of the table. Its value now serves as a mark that no other size-word
  // row has, so the loop can recognise it. A row inserted ahead of it would require this index to
  // change.
  cases[7].value = static_cast<int32_t>(good.size());
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // For the marked row the value is not written. The true size word is read and raised by one
    // instead, so the payload claims the first byte of the end record and 35 bytes are left where
    // 36 are needed.
    if (c.at == sizeWord && c.value == static_cast<int32_t>(good.size())) {
      int32_t word = 0;
      std::memcpy(&word, bytes.data() + c.at, 4);
      const int32_t more = word + 1;
      std::memcpy(bytes.data() + c.at, &more, 4);
    } else {
      // The word is replaced in place and the total length stays as it was, so the refusal has to
      // come from checking the count or size against the bytes that remain.
      std::memcpy(bytes.data() + c.at, &c.value, 4);
    }
    CalibContentStream stream;
    int32_t error = 0;
    EXPECT_EQ(ParseCalibContentStream(bytes.data(), bytes.size(), &stream, &error), -1) << c.what;
    EXPECT_EQ(error, kContentErrorStream) << c.what;
  }
}

// --- the root scheduler's operations -------------------------------------------------------

class CalibContentTest : public RootSchedulerTest {
 protected:
  // Adds a record straight to the shared calibration list, bypassing the scheduler's own load
  // path. Ownership moves to the list at release(); if the lock is not obtained, the record is
  // still freed here. A failed ASSERT leaves just this helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void Plant(std::unique_ptr<lw::SLWCalibData> record) {
    ASSERT_EQ(abs->Lock(true, tester.get(), kWait), 1);
    // The index is the count before the record is added: the first planted record gets 0, the
    // fifth 4.
    record->index = abs->calibs.count;
    abs->calibs.PushBack(record.release());
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
  }

  // Two member displays and their display compound number 3.
  void PlantCompound() {
    // The two strings differ in their last digit alone. They appear twice, in the member records
    // and in the compound's nodes, and the two uses must stay equal for the compound to describe
    // its members.
    const std::u16string a = u"MONITOR\\ABC\\{g}\\0001";
    const std::u16string b = u"MONITOR\\ABC\\{g}\\0002";
    ASSERT_NO_FATAL_FAILURE(Plant(SingleRecord(kMember, 3, 10, a)));
    ASSERT_NO_FATAL_FAILURE(Plant(SingleRecord(kMember, 3, 11, b)));
    auto compound = std::make_unique<lw::SLWCalibData>();
    compound->MethDesc.fExtCalib = kCompound;
    compound->compoundID = 3;
    std::u16string name = u"Wall";
    std::copy(name.begin(), name.end(), compound->name);
    // One node per member, with the same display number and string as the member's record (10 and
    // 11). The nodes are allocated with new and handed to the compound's list.
    for (const auto& [display, uid] : {std::pair{10, a}, std::pair{11, b}}) {
      auto* node = new lw::SLWCalibDisplayNode();
      SetDisplay(&node->srcPrjInfo, display, uid);
      compound->ScatterCalib.PushBack(node);
    }
    // The compound is stored last, after both members, so a load reports it third; the tests rely
    // on states[0] and states[1] being the members and states[2] the compound.
    ASSERT_NO_FATAL_FAILURE(Plant(std::move(compound)));
  }

  // The values a test compares, copied out of a record so that they can be examined after the lock
  // is given back.
  struct Seen {
    uint32_t flags;
    int32_t compoundID;
    int32_t display;
  };
  // Walks the calibration list under a shared lock and returns copies in list order. No pointer
  // into the list leaves the function, since records may be replaced or removed once it is
  // unlocked.
  std::vector<Seen> Records() {
    std::vector<Seen> seen;
    EXPECT_EQ(abs->Lock(false, tester.get(), kWait), 1);
    for (const lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
      seen.push_back({n->MethDesc.fExtCalib, n->compoundID, n->PrjInfo.resID});
    }
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
    return seen;
  }

  // The front-end object's reduced calibration feature word; -1 when it cannot be read.
  int32_t FeatureWord() {
    // Starts at -1, which none of the tests uses as a feature word, so a failed read cannot be
    // taken for a valid value.
    int32_t feature = -1;
    int err = 0;
    EXPECT_EQ(runtime.frontend.GetReducedCalibFeatureFlag(&feature, &err, kWait), 1);
    return feature;
  }

  // Saves in two steps: ask for the size, then write into a block of exactly that size. The
  // content must not change in between, because a block even one byte too small is refused. The
  // flags must be the same in both calls.
  std::vector<uint8_t> SaveToMemory(uint32_t flags) {
    int32_t size = 0;
    EXPECT_EQ(idle->GetCalibContentSize(&size, flags, nullptr), 1);
    std::vector<uint8_t> block(static_cast<size_t>(size));
    EXPECT_EQ(idle->WriteCalibContentMemory(block.data(), size, flags, nullptr), 1);
    return block;
  }

  // The states and the error word of a load's change information.
  struct Changes {
    // One state per loaded record, in the order of the records in the saved content. 0 means it
    // was placed without remark; the kPlace values give the reason otherwise.
    std::vector<int32_t> states;
    int32_t word = 0;
  };
  // Unpacks the two buffers a load fills and then frees them, so a block can be read just once but
  // may be passed to the next load. Without a summary buffer the word stays 0.
  static Changes Read(lw::SLWUMA_GUICtrlData* block) {
    Changes changes;
    if (block->initBuffer != nullptr) {
      lw::SLWCalibSetChangeSummary summary{};
      std::memcpy(&summary, block->initBuffer, sizeof(summary));
      changes.word = summary.word;
    }
    // The number of entries follows from the buffer's byte size. An empty buffer gives 0, and then
    // workBuffer is not touched.
    const size_t count = block->workSize / sizeof(lw::SLWCalibSetChangeInfo);
    for (size_t i = 0; i < count; ++i) {
      lw::SLWCalibSetChangeInfo info{};
      // Copied out with memcpy because the buffer is a plain run of bytes; this avoids relying on
      // its alignment.
      std::memcpy(&info, block->workBuffer + i * sizeof(info), sizeof(info));
      changes.states.push_back(info.state);
    }
    block->Free();
    return changes;
  }
};

TEST_F(CalibContentTest, TheSizeOfAnEmptyContentAndTheReportedMargin) {
  int32_t size = 0;
  EXPECT_EQ(idle->GetCalibContentSize(&size, kContentRecords, nullptr), 1);
  // With no records stored there remain the two leading words (8 bytes), the record count (4) and
  // the end record (36), together 48 bytes.
  EXPECT_EQ(size, 8 + 4 + 36);
  SLWUMA_BehaviourRequest request;
  request.category = 17;
  request.code = 15;
  request.fFlags = kContentRecords;
  int32_t reported = 0;
  // In this request the path field carries the address of a 32-bit result. The dispatcher reports
  // the size with 10,000,000 added, while GetCalibContentSize gives it without.
  request.pWidePath = &reported;
  EXPECT_EQ(idle->DispatchRequest(&request), 1);
  EXPECT_EQ(reported, 10000000 + 48);
}

TEST_F(CalibContentTest, TheMemoryFormFitsItsSizeExactlyAndNotOneByteLess) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  SLWUMA_BehaviourRequest sizeRequest;
  sizeRequest.category = 17;
  sizeRequest.code = 15;
  sizeRequest.fFlags = kContentRecords;
  int32_t reported = 0;
  sizeRequest.pWidePath = &reported;
  ASSERT_EQ(idle->DispatchRequest(&sizeRequest), 1);
  // Takes the margin off again to get the true size. Writing into a block of the reported size
  // would succeed as well and would not show whether the computed size is exact.
  const int32_t size = reported - 10000000;
  ASSERT_GT(size, 3 * static_cast<int32_t>(kContentRecordSize));
  std::vector<uint8_t> block(static_cast<size_t>(size));
  SLWUMA_BehaviourRequest write;
  write.category = 14;
  write.code = 15;
  write.fFlags = kContentRecords;
  write.pWidePath = block.data();
  // extra[0] is the capacity of the block in bytes. The same request is sent twice: with the exact
  // size it succeeds, and with one byte less it must fail instead of writing a shortened content.
  write.extra[0] = size;
  EXPECT_EQ(idle->DispatchRequest(&write), 1);
  write.extra[0] = size - 1;
  EXPECT_EQ(idle->DispatchRequest(&write), -1);
}

TEST_F(CalibContentTest, MissingDisplaysAreNotLoadedOrGetPlaceholdersAndNumbersComeBack) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  int err = 0;
  // The feature word is saved as 0x5 and then set back to 0, so that finding 0x5 after the load
  // proves it came from the saved block.
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0x5, &err, kWait), 1);
  const std::vector<uint8_t> saved = SaveToMemory(kContentRecords);
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0, &err, kWait), 1);

  // Clearing the records removes the single displays; the compound goes with its members.
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  // Records still in the list at this point may be compounds but not single displays. An empty
  // list passes too, so the check does not depend on when the compound is removed.
  for (const Seen& record : Records()) EXPECT_NE(record.flags & kCompound, 0u);

  // This PC has none of the displays: not loaded, state 0x8.
  lw::SLWUMA_GUICtrlData changes;
  // Loads without kContentLoadOnError while none of the saved displays is in this PC's list. The
  // call itself succeeds, and the two displays are reported and left out.
  EXPECT_EQ(idle->ReadCalibContentMemory(saved.data(), static_cast<int32_t>(saved.size()),
                                         kContentRecords, &changes),
            1);
  Changes seen = Read(&changes);
  ASSERT_EQ(seen.states.size(), 3u);
  EXPECT_EQ(seen.states[0], kPlaceDisplayMissing);
  EXPECT_EQ(seen.states[1], kPlaceDisplayMissing);
  int32_t flags = -1;
  ASSERT_EQ(runtime.frontend.GetReducedCalibFeatureFlag(&flags, &err, kWait), 1);
  EXPECT_EQ(flags, 0x5) << "the feature word is restored";

  // No single display was loaded, so there is none to clear.
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 0);
  // With 0x200 both get placeholder displays and load; the compound keeps its number.
  EXPECT_EQ(idle->ReadCalibContentMemory(saved.data(), static_cast<int32_t>(saved.size()),
                                         kContentRecords | kContentLoadOnError, &changes),
            1);
  seen = Read(&changes);
  ASSERT_EQ(seen.states.size(), 3u);
  EXPECT_EQ(seen.states[0], kPlacePlaceholder);
  EXPECT_EQ(seen.states[1], kPlacePlaceholder);
  EXPECT_EQ(seen.states[2], 0);
  int32_t members = 0;
  for (const Seen& record : Records()) {
    EXPECT_EQ(record.compoundID, 3);
    if ((record.flags & kMember) != 0) {
      ++members;
      // Placeholder displays take resource numbers from kPlaceholderResourceFirst upwards, so the
      // saved numbers 10 and 11 must not appear here. The link to the compound goes by compoundID,
      // which stays 3.
      EXPECT_GE(record.display, kPlaceholderResourceFirst);
    }
  }
  EXPECT_EQ(members, 2);
}

TEST_F(CalibContentTest, ACutOrLyingBlockAppliesNothing) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  const std::vector<uint8_t> saved = SaveToMemory(kContentRecords);
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  // Counted after the clear and not assumed to be 0, so that the comparison below holds whatever
  // the clear leaves in the list.
  const size_t before = Records().size();
  // Cut inside the second record's payload, and a size word that claims one byte more.
  std::vector<uint8_t> cut(saved.begin(), saved.end() - 40);
  std::vector<uint8_t> lying = saved;
  // A block with the record section alone has 8 bytes of leading words and a 4-byte record count,
  // so the first record begins at byte 12.
  const size_t word = 12 + offsetof(lw::SLWCalibCompound, bytPerCalib);
  int32_t size = 0;
  std::memcpy(&size, lying.data() + word, 4);
  ++size;
  std::memcpy(lying.data() + word, &size, 4);
  // Dropping 40 bytes takes away the 36-byte end record and 4 bytes of the data ahead of it. Both
  // blocks are loaded with kContentLoadOnError to show that accepting absent displays does not
  // extend to accepting a damaged stream.
  for (const std::vector<uint8_t>* bytes : {&cut, &lying}) {
    lw::SLWUMA_GUICtrlData changes;
    EXPECT_EQ(idle->ReadCalibContentMemory(bytes->data(), static_cast<int32_t>(bytes->size()),
                                           kContentRecords | kContentLoadOnError, &changes),
              -1);
    EXPECT_EQ(Read(&changes).word & kContentErrorStream, kContentErrorStream);
    EXPECT_EQ(Records().size(), before) << "nothing was stored";
  }
}

TEST_F(CalibContentTest, AFileByPathIsWrittenWholeAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_content_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "content.lwc").string();
  {
    // An existing file is put at the path first, so the save has to replace it. The inner scope
    // closes the stream before the scheduler writes to the same path.
    std::ofstream old(path, std::ios::binary);
    old << "old content";
  }
  SLWUMA_BehaviourRequest save;
  save.category = 9;
  save.code = 15;
  save.fFlags = 0x8B;  // records, resource list, custom resources, splits
  int err = 0;
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0x41, &err, kWait), 1);
  std::strncpy(save.path, path.c_str(), sizeof(save.path) - 1);
  ASSERT_EQ(idle->DispatchRequest(&save), 1);
  // Counts the folder's entries: just the saved file may be there, so anything written on the way
  // to it must be gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary is left beside the file";

  // A save that cannot be made leaves the file as it was.
  const auto size = std::filesystem::file_size(path);
  // Takes the write permission from the folder, so no new file can be created in it. The save must
  // then fail and leave the earlier file at its full size.
  chmod(folder.c_str(), 0500);
  // Asks whether the folder is really closed for this process. A test run as root can still write
  // to it, and the check is skipped in that case.
  if (::access(folder.c_str(), W_OK) != 0) {
    EXPECT_EQ(idle->DispatchRequest(&save), -1);
    EXPECT_EQ(std::filesystem::file_size(path), size);
  }
  // Write permission has to come back, otherwise the folder could not be emptied by remove_all at
  // the end.
  chmod(folder.c_str(), 0700);

  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  SLWUMA_BehaviourRequest load;
  load.category = 8;
  load.code = 15;
  // This PC's display list has none of the planted displays, so without kContentLoadOnError the
  // two single displays would be left out and the count of three would not be reached.
  load.fFlags = kContentRecords | kContentLoadOnError;
  std::strncpy(load.path, path.c_str(), sizeof(load.path) - 1);
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0, &err, kWait), 1);
  EXPECT_EQ(idle->DispatchRequest(&load), 1);
  const std::vector<Seen> records = Records();
  ASSERT_EQ(records.size(), 3u);
  for (const Seen& record : records) EXPECT_EQ(record.compoundID, 3);
  EXPECT_EQ(FeatureWord(), 0x41);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

// Placement against a display list of this PC: by identification string and size.
TEST_F(CalibContentTest, LoadedRecordsArePlacedByIdentificationStringAndSize) {
  // The local list has one display: number 21, 640 by 480, named "Left". Each case places a single
  // loaded record against it.
  SLWDeviceInfoArray displays;
  displays.Init();
  lw::SLWDeviceInfo display;
  SetDisplay(&display, 21, u"MONITOR\\ABC\\{g}\\0001");
  std::u16string name = u"Left";
  std::copy(name.begin(), name.end(), display.descStr);
  ASSERT_EQ(displays.PushBack(display), 1);
  // uid, width and loadOnError are the input; the fields after them are the expected state,
  // whether the record is skipped, and its display number and width afterwards. A size mismatch is
  // skipped with kPlaceOtherSize by default, but with loadOnError it is placed on display 21 and
  // keeps its own width of 800.
  struct Case {
    const char* what;
    std::u16string uid;
    int32_t width;
    bool loadOnError;
    int32_t state;
    bool skipped;
    int32_t resID;
    int32_t widthAfter;
  } cases[] = {
      {"same display and size", u"MONITOR\\ABC\\{g}\\0001", 640, false, 0, false, 21, 640},
      {"found by prefix only", u"MONITOR\\ABC\\{g}\\0009", 640, false, kPlacePrefixMatch, false, 21,
       640},
      {"another size", u"MONITOR\\ABC\\{g}\\0001", 800, false, kPlaceOtherSize, true, -1, 800},
      {"another size, loaded all the same", u"MONITOR\\ABC\\{g}\\0001", 800, true, 0, false, 21,
       800},
      {"missing", u"MONITOR\\XYZ\\{h}\\0001", 640, false, kPlaceDisplayMissing, true, -1, 640},
  };
  for (const Case& c : cases) {
    // Placement gets the list by pointer, so each case works on its own copy and cannot be
    // influenced by the one before.
    SLWDeviceInfoArray list;
    list.Init();
    ASSERT_EQ(list.Assign(displays), 1);
    CalibContentStream stream;
    stream.records.assign(1, lw::SLWCalibCompound{});
    // The record arrives with the number 5 from where it was saved. Afterwards it must hold 21 or
    // -1, never 5, because display numbers have no meaning on another PC.
    SetDisplay(&stream.records[0].PrjInfo, 5, c.uid);
    stream.records[0].PrjInfo.rDimW = c.width;
    // Payloads run parallel to the records, so there has to be one for the record even though it
    // is empty here.
    stream.payloads.resize(1);
    lw::SLWCalibSetList changes;
    ASSERT_EQ(idle->PlaceLoadedCalibData(&stream, &list, nullptr, nullptr, c.loadOnError, &changes,
                                         nullptr),
              1)
        << c.what;
    ASSERT_NE(changes.entries.head, nullptr) << c.what;
    EXPECT_EQ(changes.entries.head->stateFlags, c.state) << c.what;
    EXPECT_EQ(stream.skipped[0] != 0, c.skipped) << c.what;
    EXPECT_EQ(stream.records[0].PrjInfo.resID, c.resID) << c.what;
    EXPECT_EQ(stream.records[0].PrjInfo.rDimW, c.widthAfter) << c.what;
    // The local display's name is taken over whenever the display was found, even if the record is
    // then skipped for its size. Only the display that is not here leaves the name empty.
    EXPECT_EQ(std::u16string(stream.records[0].PrjInfo.descStr),
              c.state == kPlaceDisplayMissing ? u"" : u"Left")
        << c.what;
    lw::ClearCalibSetList(&changes, true);
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

// Builds one pipe as a saved resource list would hold it. presenter is the number from the saving
// PC. Each display is given by identification string and a flag telling whether the pipe needs it;
// the entry's own number is left for the mapping to fill in.
lw::SLWResourceParam* AddPipe(lw::SLWPresentStartList* list, int32_t presenter,
                              std::initializer_list<std::pair<std::u16string, bool>> displays) {
  auto* node = new lw::SLWResourceParam();
  node->fixed.bUsed = 1;
  node->fixed.uidPipe = presenter;
  // Set to 1 so that the 0 expected after mapping with kContentNoStartOutput is a real change.
  node->fixed.bStartOutput = 1;
  for (const auto& [uid, required] : displays) {
    lw::ResourceParam entry;
    // An entry with bUsed 0 can be dropped by itself when its display is absent. With bUsed 1 an
    // absent display costs the whole pipe.
    entry.bUsed = required ? 1 : 0;
    entry.tResource = lw::kResourceOutput;
    entry.tDevice = lw::kResourceDeviceDisplay;
    std::copy(uid.begin(), uid.end(), entry.uidStr);
    EXPECT_EQ(node->entries.PushBack(entry), 1);
  }
  list->nodes.PushBack(node);
  return node;
}

TEST_F(CalibContentTest, AResourceListIsMappedOntoRunningPresentersAndDisplays) {
  SLWDeviceInfoArray displays;
  displays.Init();
  lw::SLWDeviceInfo display;
  SetDisplay(&display, 21, u"MONITOR\\ABC\\{g}\\0001");
  ASSERT_EQ(displays.PushBack(display), 1);
  SLWDeviceInfoArray inputs;
  inputs.Init();
  const std::u16string here = u"MONITOR\\ABC\\{g}\\0001";
  const std::u16string gone = u"MONITOR\\XYZ\\{h}\\0001";
  lw::SLWPresentStartList list;
  AddPipe(&list, 7, {{here, true}, {gone, false}});  // keeps its first entry
  AddPipe(&list, 8, {{gone, true}});                 // dropped
  AddPipe(&list, 7, {{here, true}});                 // the same presenter again
  AddPipe(&list, 9, {{here, true}});                 // no presenter left for it
  // Two running presenters, 100 and 101, face the saved numbers 7, 8 and 9. Number 7 gets 100 both
  // times it appears, 8 uses up 101 although its pipe is dropped, and so 9 finds none, even though
  // its display is present.
  std::vector<PresenterSlot> presenters{{100}, {101}};
  CalibContentStream stream;
  lw::SLWCalibSetList changes;
  ASSERT_EQ(idle->MapResourceList(&list, &presenters, displays, inputs, stream,
                                  kContentNoStartOutput, &changes),
            1);
  std::vector<lw::SLWResourceParam*> kept;
  for (lw::SLWResourceParam* n = list.nodes.head; n != nullptr; n = n->next) kept.push_back(n);
  ASSERT_EQ(kept.size(), 2u);
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i]->fixed.uidPipe, 100) << i;
    // Both kept pipes run on presenter 100. The first starts at delay 0 and the second at 200, so
    // pipes that share a presenter do not begin together.
    EXPECT_EQ(kept[i]->fixed.tmDelay, 200 * static_cast<int32_t>(i)) << i;
    EXPECT_EQ(kept[i]->fixed.bStartOutput, 0) << i;
    ASSERT_EQ(kept[i]->entries.count, 1) << i;
    EXPECT_EQ(kept[i]->entries.data[0].uid, 21) << i;
  }
  // Dropping pipes does not make the mapping fail. The result is still 1, and the loss is reported
  // through this bit of the change word.
  EXPECT_EQ(changes.word & kContentErrorPipes, kContentErrorPipes);

  // Without a running presenter nothing is mapped.
  std::vector<PresenterSlot> none;
  EXPECT_EQ(idle->MapResourceList(&list, &none, displays, inputs, stream, 0, &changes), 0);
  // Mapping edits the list in place and does not take it over, so the nodes that are left are
  // freed here.
  lw::FreeResourceList(&list);
  lw::ClearCalibSetList(&changes, true);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

TEST_F(CalibContentTest, AnEmptySectionWordLoadsNothingButTheFeatureWord) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  // Builds the smallest valid block by hand: two leading words and the end record, with a section
  // word of 0. Feature word 0x83 loses its top bit and comes back as 0x03.
  std::vector<uint8_t> bytes(8 + kContentEndRecordSize, 0);
  const int32_t feature = 0x83;  // only the low seven bits are kept
  std::memcpy(bytes.data() + 4, &feature, 4);
  // Byte 40 is the lowest byte of the end record's closing value, after 8 leading and 32 zero
  // bytes. Without this 1 the block would be refused as cut.
  bytes[8 + 32] = 1;
  lw::SLWUMA_GUICtrlData changes;
  // The result 0 means no section was loaded, yet the feature word is applied all the same. The
  // three planted records must stay.
  EXPECT_EQ(idle->ReadCalibContentMemory(bytes.data(), static_cast<int32_t>(bytes.size()),
                                         kContentRecords, &changes),
            0);
  EXPECT_EQ(Read(&changes).states.size(), 0u);
  int32_t flags = -1;
  int err = 0;
  ASSERT_EQ(runtime.frontend.GetReducedCalibFeatureFlag(&flags, &err, kWait), 1);
  EXPECT_EQ(flags, 0x03);
  EXPECT_EQ(Records().size(), 3u);
  // Neither a block nor flags: nothing touched, the error word still given back.
  EXPECT_EQ(idle->ReadCalibContentMemory(nullptr, 10, kContentRecords, &changes), 0);
  EXPECT_EQ(Read(&changes).word, kContentErrorStream);
  // Clearing the resource list alone, with no presenter running.
  EXPECT_EQ(idle->ClearCalibContent(kContentResourceList, nullptr), 1);
  EXPECT_EQ(Records().size(), 3u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

// --- the calibration-set file --------------------------------------------------------------

namespace LWRunTimeEnvironement {
namespace {

class CalibSetFileTest : public CalibContentTest {
 protected:
  // One folder per test process, named after the process number, so that test processes running at
  // the same time do not share files.
  std::filesystem::path folder;

  void SetUp() override {
    // The base fixture comes first because it starts the scheduler. TearDown goes the other way
    // round and removes the folder before the base shuts down.
    CalibContentTest::SetUp();
    folder = std::filesystem::temp_directory_path() / ("lw_calibset_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    CalibContentTest::TearDown();
  }

  // Fractions come back from the file nudged: the fixture's are whole, so that saves compare.
  static std::unique_ptr<lw::SLWCalibData> Whole(std::unique_ptr<lw::SLWCalibData> record) {
    // Takes the record and gives it back, so it can wrap the argument of Plant. The values 1, 0
    // and 2 pass through the file's text unchanged, which the byte comparisons of repeated saves
    // need.
    record->EdgeBlend.plateau = 1.0f;
    record->EdgeBlend.gradient = 0.0f;
    record->EdgeBlend.gamma = 2.0f;
    return record;
  }

  // A single display of its own and a display compound of three members, number 5.
  void PlantSet() {
    // The display that belongs to no compound: number 20, compoundID -1. With the three members
    // and the compound the set has five records, the count used throughout the tests below.
    ASSERT_NO_FATAL_FAILURE(Plant(Whole(SingleRecord(0, -1, 20, u"MONITOR\\XYZ\\{g}\\0009"))));
    const std::u16string uids[] = {u"MONITOR\\ABC\\{g}\\0001", u"MONITOR\\ABC\\{g}\\0002",
                                   u"MONITOR\\ABC\\{g}\\0003"};
    auto compound = std::make_unique<lw::SLWCalibData>();
    compound->MethDesc.fExtCalib = kCompound;
    compound->compoundID = 5;
    const std::u16string name = u"Wall";
    std::copy(name.begin(), name.end(), compound->name);
    // Each round plants one member (displays 10, 11 and 12) and adds the matching node to the
    // compound, which is still held here. The compound is planted after the loop, when its list of
    // displays is complete.
    for (int i = 0; i < 3; ++i) {
      ASSERT_NO_FATAL_FAILURE(Plant(Whole(SingleRecord(kMember, 5, 10 + i, uids[i]))));
      auto* node = new lw::SLWCalibDisplayNode();
      SetDisplay(&node->srcPrjInfo, 10 + i, uids[i]);
      compound->ScatterCalib.PushBack(node);
    }
    ASSERT_NO_FATAL_FAILURE(Plant(Whole(std::move(compound))));
  }

  // This PC's displays: the set's four, in MANAGE_RESOURCE as the root scheduler writes them;
  // described, each with a name of its own.
  void PlantDisplays(bool described = false) {
    // Gives null when the data set is absent or of another class, and the assertion then stops
    // before it is used.
    auto* resources = dynamic_cast<CLWDS_LimitedResources*>(Find(kDataSetNameLimitedResources));
    ASSERT_NE(resources, nullptr);
    SLWDisplayResourceList list;
    for (const char16_t* uid : {u"MONITOR\\XYZ\\{g}\\0009", u"MONITOR\\ABC\\{g}\\0001",
                                u"MONITOR\\ABC\\{g}\\0002", u"MONITOR\\ABC\\{g}\\0003"}) {
      auto* node = new SLWOutputWindowDef();
      // basic_string::copy adds no terminator. The length limit leaves the last element alone, so
      // the path stays terminated as long as the node starts out zeroed.
      std::u16string(uid).copy(node->devicePath, std::size(node->devicePath) - 1);
      if (described) {
        (u"Screen " + std::u16string(uid).substr(std::u16string(uid).size() - 1))
            .copy(node->displayName, std::size(node->displayName) - 1);
      }
      // Equal to the size SetDisplay gives the records, so a loaded record finds its display with
      // state 0 and not as one of another size.
      node->rDimW = 640;
      node->rDimH = 480;
      node->bPresent = 1;
      list.PushBack(node);
    }
    // The lock is taken in the root scheduler's name, and the same agent has to be passed to the
    // write and the unlock.
    ASSERT_EQ(resources->Lock(true, idle, kWait), 1);
    EXPECT_EQ(resources->WriteLocked(idle, kChannelDisplayResources, &list), 1);
    CLWDataSet::UnlockAndNotify(idle, resources, nullptr, false);
  }

  int Save(const std::string& path, uint32_t flags = kContentRecords) {
    return idle->TransferCalibSetFile(path.c_str(), true, flags, nullptr, nullptr);
  }
  // Loads records without kContentLoadOnError, so PlantDisplays has to run first for the displays
  // to be found. The change block is read even if the caller does not want it, because Read is
  // also what frees it.
  int Load(const std::string& path, Changes* seen = nullptr) {
    lw::SLWUMA_GUICtrlData changes;
    const int result =
        idle->TransferCalibSetFile(path.c_str(), false, kContentRecords, nullptr, &changes);
    const Changes read = Read(&changes);
    if (seen != nullptr) *seen = read;
    return result;
  }

  // The planted set and this PC's displays saved as whole.lws with the feature word saved, then
  // the records cleared and the feature word set to current; the file's bytes.
  void SaveWholeThenClear(int32_t saved, int32_t current, std::string* bytes) {
    // The saved feature word is set before the save and the current one after the clear. Callers
    // pass two different values, so a later check can tell which of them is in force.
    ASSERT_NO_FATAL_FAILURE(PlantSet());
    ASSERT_NO_FATAL_FAILURE(PlantDisplays());
    int err = 0;
    ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(saved, &err, kWait), 1);
    ASSERT_EQ(Save(WholePath()), 1);
    *bytes = FileBytes(WholePath());
    EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
    ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(current, &err, kWait), 1);
  }
  std::string WholePath() const { return (folder / "whole.lws").string(); }

  // A load of path is refused as a bad stream and leaves the records and the feature word.
  void ExpectRefused(const std::string& path, size_t records, int32_t feature,
                     const std::string& what) {
    Changes seen;
    // A refusal has three visible parts: the result -1, the stream bit in the change word, and
    // records and feature word as they were. records must be counted after the clear, just before
    // the damaged load.
    EXPECT_EQ(Load(path, &seen), -1) << what;
    EXPECT_EQ(seen.word & kContentErrorStream, kContentErrorStream) << what;
    EXPECT_EQ(Records().size(), records) << "nothing stored: " << what;
    EXPECT_EQ(FeatureWord(), feature) << "a refused set leaves the feature word: " << what;
  }
};

TEST_F(CalibSetFileTest, ASetLoadedAndSavedTwiceGivesByteIdenticalFiles) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  int err = 0;
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0x21, &err, kWait), 1);
  const std::string first = (folder / "first.lws").string();
  const std::string second = (folder / "second.lws").string();
  const std::string third = (folder / "third.lws").string();
  ASSERT_EQ(Save(first), 1);
  const std::string text = FileBytes(first);
  ASSERT_GT(text.size(), 36u);
  // The file ends like the memory stream, with a 32-bit 1 in little-endian order. The explicit
  // length 4 is needed because the text contains NUL bytes.
  EXPECT_EQ(text.substr(text.size() - 4), std::string("\x01\0\0\0", 4));

  // The records are placed on this PC's displays, found by their identification.
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  // The records are gone and the feature word is 0 before the load, so the five records and 0x21
  // found afterwards can only come from the file.
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0, &err, kWait), 1);
  Changes seen;
  ASSERT_EQ(Load(first, &seen), 1);
  ASSERT_EQ(seen.states.size(), 5u);
  for (int32_t state : seen.states) EXPECT_EQ(state, 0);
  EXPECT_EQ(FeatureWord(), 0x21);
  std::vector<Seen> loaded = Records();
  ASSERT_EQ(loaded.size(), 5u);
  int32_t members = 0;
  for (const Seen& record : loaded) members += (record.flags & kMember) != 0 ? 1 : 0;
  EXPECT_EQ(members, 3);
  ASSERT_EQ(Save(second), 1);

  // Loaded over the records it was saved from: each replaces its own, the compound keeps its
  // data set.
  ASSERT_EQ(Load(second), 1);
  EXPECT_EQ(Records().size(), 5u);
  ASSERT_EQ(Save(third), 1);
  // The second and third files are compared, not the first. The first was saved from the planted
  // records before this PC's displays were known, and a load fits records to those displays.
  const std::string secondBytes = FileBytes(second);
  const std::string thirdBytes = FileBytes(third);
  EXPECT_EQ(secondBytes.size(), thirdBytes.size());
  EXPECT_TRUE(secondBytes == thirdBytes)
      << "a loaded set saves as it was loaded; " << FirstDifference(secondBytes, thirdBytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            3)
      << "no temporary is left beside the files";
}

TEST_F(CalibSetFileTest, WithCompressionOffEveryBlockIsStoredRawAndLoads) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  const std::string packed = (folder / "packed.lws").string();
  const std::string raw = (folder / "raw.lws").string();
  ASSERT_EQ(Save(packed), 1);
  // Only the compression setting differs between the two saves, as the records are the same. The
  // first one uses the setting the scheduler starts with.
  lw::SLWXmlFileSaveParam param;
  param.bUseCompressedXmlFiles = 0;
  int err = 0;
  ASSERT_EQ(runtime.frontend.SetXmlFileSaveParam(param, &err, kWait), 1);
  ASSERT_EQ(Save(raw), 1);
  const std::string packedBytes = FileBytes(packed);
  const std::string rawBytes = FileBytes(raw);
  // Only the empty blocks, which store nothing, keep the mark they were written with.
  const auto count = [](const std::string& bytes, const std::string& text) {
    size_t n = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
    return n;
  };
  const std::string compressed = Wide("bCompressed=\"1\"");
  // A size of twenty zeros identifies an empty block. Such blocks carry the compressed mark in
  // both files, so they are counted separately and compared against.
  const std::string empty = Wide("binSize=\"00000000000000000000\" bCompressed=\"1\"");
  // In the packed file some blocks with content must be compressed, hence strictly more marks than
  // empty blocks. In the raw file the two counts are equal, so no block with content is
  // compressed.
  EXPECT_GT(count(packedBytes, compressed), count(packedBytes, empty));
  EXPECT_EQ(count(rawBytes, compressed), count(rawBytes, empty));
  EXPECT_GT(count(rawBytes, Wide("bCompressed=\"0\"")), 0u);
  EXPECT_GT(rawBytes.size(), packedBytes.size());
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  ASSERT_EQ(Load(raw), 1);
  EXPECT_EQ(Records().size(), 5u);
}

TEST_F(CalibSetFileTest, ACutSetFileAppliesNothing) {
  std::string bytes;
  ASSERT_NO_FATAL_FAILURE(SaveWholeThenClear(0x3, 0, &bytes));
  const size_t before = Records().size();
  const std::string cut = (folder / "cut.lws").string();
  // Inside the text, just behind it, inside the blocks and inside the end record.
  const size_t text = bytes.find(std::string("\r\0\n\0", 4), 100) + 4;
  // The last two lengths sit at the end record: 37 bytes less also removes one byte of the data
  // ahead of it, and 1 byte less breaks its closing value. Length 0 covers an empty file.
  for (size_t length : {size_t{0}, size_t{1}, text / 2, text - 1, text, text + 1, bytes.size() - 37,
                        bytes.size() - 1}) {
    WriteFileBytes(cut, std::string_view(bytes).substr(0, length));
    ExpectRefused(cut, before, 0, "cut at " + std::to_string(length));
  }
  // The uncut file still loads after all the refusals, which shows that they left no state behind
  // that blocks a later load.
  ASSERT_EQ(Load(WholePath()), 1);
  EXPECT_EQ(Records().size(), 5u);
}

TEST_F(CalibSetFileTest, TheDispatcherSavesAndLoadsASetByPath) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  const std::string path = (folder / "hall.lws").string();
  SLWUMA_BehaviourRequest save;
  // Category 11 saves a set file and category 10 loads one, both with code 15 and the path in the
  // request. Categories 9 and 8 do the same for the content stream form.
  save.category = 11;
  save.code = 15;
  save.fFlags = kContentRecords;
  std::strncpy(save.path, path.c_str(), sizeof(save.path) - 1);
  ASSERT_EQ(idle->DispatchRequest(&save), 1);
  EXPECT_EQ(save.result, 0);
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  SLWUMA_BehaviourRequest load;
  load.category = 10;
  load.code = 15;
  load.fFlags = kContentRecords;
  std::strncpy(load.path, path.c_str(), sizeof(load.path) - 1);
  ASSERT_EQ(idle->DispatchRequest(&load), 1);
  EXPECT_EQ(load.result, 0);
  EXPECT_EQ(Records().size(), 5u);
  // A file that is not a set file loads nothing.
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a set"; }
  // The request of the successful load is sent again while its file now holds other text. The
  // result is -1 and the five records from the earlier load stay in place.
  EXPECT_EQ(idle->DispatchRequest(&load), -1);
  EXPECT_EQ(Records().size(), 5u);
}

// The file keeps no record names: a described display's record takes the display's name where it
// is placed, so that loading the set again replaces the records it stored.
TEST_F(CalibSetFileTest, ASetLoadedTwiceReplacesTheRecordsItStored) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  ASSERT_NO_FATAL_FAILURE(PlantDisplays(true));
  const std::string path = (folder / "set.lws").string();
  ASSERT_EQ(Save(path), 1);
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  ASSERT_EQ(Load(path), 1);
  const std::string again = (folder / "again.lws").string();
  ASSERT_EQ(Save(again), 1);
  // Loads the first file, the one saved after it, and the first again. If a loaded record were not
  // recognised as the stored one, the count would grow beyond five with the first repeat.
  for (const std::string& file : {path, again, path}) {
    ASSERT_EQ(Load(file), 1) << file;
    EXPECT_EQ(Records().size(), 5u) << file;
  }
  ASSERT_EQ(abs->Lock(false, tester.get(), kWait), 1);
  std::vector<std::u16string> names;
  for (const lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
    // Leaves out the display compound, whose name does not come from a display.
    if ((n->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0) names.push_back(n->name);
  }
  CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
  // Sorting makes the comparison independent of the order of the records in the list, which
  // replacing them may change.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::u16string>{u"Screen 1", u"Screen 2", u"Screen 3", u"Screen 9"}));
}

// A record element that lacks a part its reader needs refuses the whole set, and the root
// scheduler goes on serving.
TEST_F(CalibSetFileTest, ASetWithoutAPartARecordNeedsIsRefusedAndTheCoreGoesOn) {
  std::string bytes;
  ASSERT_NO_FATAL_FAILURE(SaveWholeThenClear(0x21, 0x3, &bytes));
  const size_t before = Records().size();
  // The same length: the blocks stay where the text says they are.
  for (const char* part : {"_CalibBmp", "_lPrjTopo"}) {
    // Each round starts again from the good bytes, so just one name is damaged at a time.
    std::string broken = bytes;
    const std::string name = Wide(part);
    const size_t at = broken.find(name);
    ASSERT_NE(at, std::string::npos) << part;
    // With two bytes per character, offset 2 is the second character: "_CalibBmp" becomes
    // "_XalibBmp". The element is then absent under the name its reader looks for, while the XML
    // stays well formed as far as this one byte goes.
    broken[at + 2] = 'X';
    const std::string path = (folder / "broken.lws").string();
    WriteFileBytes(path, broken);
    ExpectRefused(path, before, 0x3, part);
  }
  ASSERT_EQ(Load(WholePath()), 1);
  EXPECT_EQ(Records().size(), 5u);
}
// A super compound number 7 over the display compound number 5 of three displays, beside a
// single display of its own.
class SuperCompoundSetTest : public CalibSetFileTest {
 protected:
  // Adds 0x04 and the remaining sections to the records, so that the super compound is also
  // carried by a save of the full set.
  static constexpr uint32_t kAllSections =
      kContentRecords | kContentResourceList | 0x04 | kContentCustomResources | kContentSplits;

  void PlantSuperSet() {
    ASSERT_NO_FATAL_FAILURE(PlantSet());
    ASSERT_EQ(abs->Lock(true, tester.get(), kWait), 1);
    // Turns the planted display compound into a member of super compound 7. The flag and the
    // number are set together, since one without the other would not describe a membership.
    for (lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
      if ((n->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0) continue;
      n->MethDesc.fExtCalib |= kExtCalibSuperCompoundMember;
      n->superCompoundID = 7;
    }
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
    // SingleRecord is used for its complete calibration data, but a super compound has no display
    // of its own, so the device part is reset two lines further on.
    auto super = SingleRecord(lw::kExtCalibSuperCompound, -1, 30, u"MONITOR\\ABC\\{g}\\0001");
    super->superCompoundID = 7;
    super->PrjInfo.Reset();
    const std::u16string name = u"Hall";
    // The name must be cleared first: "Hall" copied over "Display 1" would otherwise read "Halllay
    // 1".
    std::fill(std::begin(super->name), std::end(super->name), u'\0');
    std::copy(name.begin(), name.end(), super->name);
    auto* node = new lw::SLWCalibDisplayNode();
    node->tScatterCorr = lw::kScatterCorrMemberCompound;
    // Here tileID holds the number of the display compound, 5, because the node's type says it
    // refers to a compound and not to a display. This is the link downwards; superCompoundID in
    // the compound's record is the link back.
    node->tileID = 5;
    super->ScatterCalib.PushBack(node);
    // Plant takes the lock itself, which is why the lock above was given back before this call.
    // The set now has six records.
    ASSERT_NO_FATAL_FAILURE(Plant(Whole(std::move(super))));
  }

  // What a super compound's round trip must give back: kinds, numbers and membership.
  struct Member {
    uint32_t kind;
    int32_t compoundID;
    int32_t superCompoundID;
    std::vector<int32_t> tiles;
    // The defaulted comparison covers all four fields, so whole lists can be compared with one
    // EXPECT_EQ.
    bool operator==(const Member&) const = default;
  };
  std::vector<Member> Membership() {
    std::vector<Member> seen;
    EXPECT_EQ(abs->Lock(false, tester.get(), kWait), 1);
    for (const lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
      // Keeps just the flag bits that tell the kind of a record. Other bits, such as the one for a
      // complete compound, do not take part in the comparison.
      Member member{n->MethDesc.fExtCalib &
                        (kMember | lw::kExtCalibDisplayCompound | kExtCalibSuperCompoundMember |
                         lw::kExtCalibSuperCompound | lw::kExtCalibNotListed),
                    n->compoundID,
                    n->superCompoundID,
                    {}};
      for (const lw::SLWCalibDisplayNode* d = n->ScatterCalib.head; d != nullptr; d = d->next) {
        // Nodes that refer to displays are passed over, so tiles is empty for a display compound
        // and holds compound numbers for a super compound.
        if (d->tScatterCorr == lw::kScatterCorrMemberCompound) member.tiles.push_back(d->tileID);
      }
      seen.push_back(member);
    }
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
    // A load may store the records in another order, so they are sorted by kind and numbers. The
    // three members have equal keys, but they are equal in every compared field as well, so their
    // order among themselves does not matter.
    std::sort(seen.begin(), seen.end(), [](const Member& a, const Member& b) {
      return std::tie(a.kind, a.compoundID, a.superCompoundID) <
             std::tie(b.kind, b.compoundID, b.superCompoundID);
    });
    return seen;
  }

  bool DataSetExists(const std::string& name) { return Find(name) != nullptr; }

  // The super set on this PC's displays with its compound data sets made; what it holds.
  void PlantSyncedSuperSet(std::vector<Member>* planted) {
    ASSERT_NO_FATAL_FAILURE(PlantSuperSet());
    ASSERT_NO_FATAL_FAILURE(PlantDisplays());
    // Planting writes records alone. The data sets that belong to the compounds are created by
    // this call, and the tests look for them by name.
    ASSERT_EQ(idle->SyncCompoundDataSets(), 1);
    *planted = Membership();
    // Six records: the single display, three members, the display compound and the super compound.
    ASSERT_EQ(planted->size(), 6u);
  }

  int LoadAll(const std::string& path) {
    lw::SLWUMA_GUICtrlData changes;
    const int result =
        idle->TransferCalibSetFile(path.c_str(), false, kAllSections, nullptr, &changes);
    // The change information is not looked at here, but the load still filled it and it has to be
    // freed.
    changes.Free();
    return result;
  }
};

TEST_F(SuperCompoundSetTest, ASuperCompoundComesBackWithItsNumbersAndSavesByteIdentical) {
  std::vector<Member> planted;
  ASSERT_NO_FATAL_FAILURE(PlantSyncedSuperSet(&planted));
  EXPECT_TRUE(DataSetExists("MULTIPRJ_COMPOUND_DS_5"));
  // Checked before saving, so that a super compound rejected because of the test's own data is not
  // mistaken for a fault of the round trip.
  ASSERT_TRUE(DataSetExists("SUPER_COMPOUND_DS_7")) << "the planted super compound is valid";
  int err = 0;
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0x11, &err, kWait), 1);
  const std::string first = (folder / "first.lws").string();
  const std::string second = (folder / "second.lws").string();
  const std::string third = (folder / "third.lws").string();
  ASSERT_EQ(Save(first, kAllSections), 1);
  const std::string firstBytes = FileBytes(first);
  EXPECT_NE(firstBytes.find(Wide("superCompoundID=\"")), std::string::npos);

  // Clearing the displays' records takes the compound and the super compound with them.
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  EXPECT_TRUE(Membership().empty());
  // Both data sets have to go with the records. If one stayed, the checks after the load would
  // succeed without the load having made it.
  EXPECT_FALSE(DataSetExists("SUPER_COMPOUND_DS_7"));
  EXPECT_FALSE(DataSetExists("MULTIPRJ_COMPOUND_DS_5"));
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0, &err, kWait), 1);

  ASSERT_EQ(LoadAll(first), 1);
  // The same scheduler saved the file, so the file's numbers lead back to 5 and 7. The next test
  // shows the case where they do not.
  EXPECT_EQ(Membership(), planted) << "numbers and membership come back";
  EXPECT_TRUE(DataSetExists("MULTIPRJ_COMPOUND_DS_5"));
  EXPECT_TRUE(DataSetExists("SUPER_COMPOUND_DS_7"));
  EXPECT_EQ(FeatureWord(), 0x11);
  ASSERT_EQ(Save(second, kAllSections), 1);

  ASSERT_EQ(LoadAll(second), 1);
  EXPECT_EQ(Membership(), planted);
  ASSERT_EQ(Save(third, kAllSections), 1);
  const std::string secondBytes = FileBytes(second);
  const std::string thirdBytes = FileBytes(third);
  EXPECT_EQ(secondBytes.size(), thirdBytes.size());
  EXPECT_TRUE(secondBytes == thirdBytes)
      << "a loaded set saves as it was loaded; " << FirstDifference(secondBytes, thirdBytes);
}

// Another core knows none of the file's transfer numbers: the compounds take fresh numbers, and
// the super compound still names its display compound, which still names it.
TEST_F(SuperCompoundSetTest, InAnotherCoreTheNumbersAreFreshAndTheMembershipHolds) {
  ASSERT_NO_FATAL_FAILURE(PlantSuperSet());
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  const std::string path = (folder / "set.lws").string();
  ASSERT_EQ(Save(path, kAllSections), 1);
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  ASSERT_TRUE(Membership().empty());
  // Empties the table that relates a file's transfer numbers to this core's own numbers. The load
  // then cannot return to 5 and 7, just as on a core that has never seen the file.
  ASSERT_EQ(idle->vIdPairs.Resize(0), 1);

  ASSERT_EQ(LoadAll(path), 1);
  const std::vector<Member> loaded = Membership();
  ASSERT_EQ(loaded.size(), 6u);
  // Both pointers refer to elements of loaded, which therefore must not be changed while they are
  // in use.
  const Member* compound = nullptr;
  const Member* super = nullptr;
  int32_t members = 0;
  for (const Member& m : loaded) {
    if ((m.kind & lw::kExtCalibDisplayCompound) != 0) compound = &m;
    if ((m.kind & lw::kExtCalibSuperCompound) != 0) super = &m;
  }
  ASSERT_NE(compound, nullptr);
  ASSERT_NE(super, nullptr);
  // A second pass is needed because a member can come before its compound in the sorted list, when
  // the compound's new number is not yet known.
  for (const Member& m : loaded) {
    if ((m.kind & kMember) != 0 && m.compoundID == compound->compoundID) ++members;
  }
  EXPECT_EQ(members, 3);
  EXPECT_NE(compound->compoundID, 5);
  EXPECT_NE(super->superCompoundID, 7);
  // The two links are checked separately: the display compound names its super compound here, and
  // the super compound's node names the display compound in the next line. Renumbering one without
  // the other would break the set.
  EXPECT_EQ(compound->superCompoundID, super->superCompoundID);
  EXPECT_EQ(super->tiles, std::vector<int32_t>{compound->compoundID});
  EXPECT_TRUE(DataSetExists(CompoundDataSetName(false, compound->compoundID)));
  EXPECT_TRUE(DataSetExists(CompoundDataSetName(true, super->superCompoundID)));
}

// The content stream carries the super compound the same way, to a file and to memory.
TEST_F(SuperCompoundSetTest, TheContentStreamGivesTheSuperCompoundBack) {
  std::vector<Member> planted;
  ASSERT_NO_FATAL_FAILURE(PlantSyncedSuperSet(&planted));
  constexpr uint32_t kStreamSections =
      kContentRecords | kContentResourceList | kContentCustomResources | kContentSplits;
  // std::tmpfile gives a file without a name that disappears when it is closed, so nothing has to
  // be removed.
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(idle->WriteCalibContentFile(file, kStreamSections, nullptr), 1);
  // Both forms are saved before the loop, because its first step clears the records they are saved
  // from.
  const std::vector<uint8_t> block = SaveToMemory(kContentRecords);
  for (bool memory : {false, true}) {
    EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1) << memory;
    ASSERT_TRUE(Membership().empty()) << memory;
    lw::SLWUMA_GUICtrlData changes;
    if (memory) {
      EXPECT_EQ(idle->ReadCalibContentMemory(block.data(), static_cast<int32_t>(block.size()),
                                             kContentRecords, &changes),
                1);
    } else {
      // After the write the position is at the end of the file, and reading starts at the current
      // position.
      std::rewind(file);
      EXPECT_EQ(idle->ReadCalibContentFile(file, kStreamSections, &changes), 1);
    }
    changes.Free();
    EXPECT_EQ(Membership(), planted) << memory;
    EXPECT_TRUE(DataSetExists("SUPER_COMPOUND_DS_7")) << memory;
  }
  std::fclose(file);
}

// The user's names of a super compound and of the display compound inside it reach their
// records, are kept by the compound synchronisation and travel with the content.
TEST_F(SuperCompoundSetTest, CompoundsInsideASuperCompoundTakeTheirCustomNames) {
  CLWDataSet* gui = Find("SA_GUIService");
  ASSERT_NE(gui, nullptr);
  ASSERT_NE(idle->pGuiService, nullptr);
  // Lets the GUI service finish its start-up work first; its own list of custom resources,
  // published later, could replace the one this test writes.
  ASSERT_NO_FATAL_FAILURE(Barrier(idle->pGuiService));
  ASSERT_NO_FATAL_FAILURE(PlantSuperSet());
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  ASSERT_EQ(idle->SyncCompoundDataSets(), 1);
  const auto names = [&] {
    // Display compounds and super compounds are numbered separately and might share a number.
    // Adding 1000 keeps them apart in one map: super compound 7 is stored under 1007.
    std::map<int32_t, std::u16string> seen;  // compound number, or super number + 1000
    EXPECT_EQ(abs->Lock(false, tester.get(), kWait), 1);
    for (const lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
      if ((n->MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0) {
        seen[1000 + n->superCompoundID] = n->name;
      } else if ((n->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0) {
        seen[n->compoundID] = n->name;
      }
    }
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
    return seen;
  };
  const std::map<int32_t, std::u16string> planted{{5, u"Wall"}, {1007, u"Hall"}};
  EXPECT_EQ(names(), planted) << "new compounds' resources take the records' names";

  // The front end names both.
  SLWCustomResourceList custom;
  // The list is read under a shared lock, edited as a private copy and written back under an
  // exclusive one. No lock is held while editing.
  ASSERT_EQ(gui->Lock(false, tester.get(), kWait), 1);
  gui->ReadLocked(tester.get(), kChannelCustomResources, &custom);
  CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  for (const auto& [number, name] :
       {std::pair{5, std::u16string(u"Left wing")}, std::pair{7, std::u16string(u"Big hall")}}) {
    int32_t at = -1;
    // Display compound 5 and super compound 7 are both found under the kind kCustomKindCompound;
    // there is no separate kind for super compounds in this list.
    ASSERT_EQ(custom.FindByUid(&at, number, kCustomKindCompound), 1) << number;
    SLWCustomResource& entry = custom.vEntries.data[at];
    EXPECT_NE(entry.fParam & kCustomResourceName, 0u);
    std::fill(std::begin(entry.strDesc), std::end(entry.strDesc), u'\0');
    std::copy(name.begin(), name.end(), entry.strDesc);
  }
  ASSERT_EQ(gui->Lock(true, tester.get(), kWait), 1);
  gui->WriteLocked(tester.get(), kChannelCustomResources, &custom);
  CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  int32_t changed = 0;
  ASSERT_EQ(idle->ApplyCustomNames(&changed, 0), 1);
  // Two records are renamed but 1 is expected, so the value tells that something changed and does
  // not count the changes.
  EXPECT_EQ(changed, 1);
  const std::map<int32_t, std::u16string> named{{5, u"Left wing"}, {1007, u"Big hall"}};
  EXPECT_EQ(names(), named);

  // A record that lost its name gets it back from its resource when the compounds are synced.
  ASSERT_EQ(abs->Lock(true, tester.get(), kWait), 1);
  for (lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
    if ((n->MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) !=
        0) {
      // Replaces both compounds' names with "x" directly in the records. The custom resources
      // still have the right ones, and the synchronisation has to restore the names from there.
      std::fill(std::begin(n->name), std::end(n->name), u'\0');
      n->name[0] = u'x';
    }
  }
  CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
  ASSERT_EQ(idle->SyncCompoundDataSets(), 1);
  EXPECT_EQ(names(), named);

  // Saved with their names, cleared back to the records' own names, and loaded again.
  constexpr uint32_t kSections = kContentRecords | kContentCustomResources;
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(idle->WriteCalibContentFile(file, kSections, nullptr), 1);
  EXPECT_EQ(idle->ClearCalibContent(kSections, nullptr), 1);
  ASSERT_TRUE(Membership().empty());
  std::rewind(file);
  lw::SLWUMA_GUICtrlData changes;
  EXPECT_EQ(idle->ReadCalibContentFile(file, kSections, &changes), 1);
  changes.Free();
  std::fclose(file);
  EXPECT_EQ(names(), named);
}

// The text form: the document's frame and feature word, never the records or their blocks.
TEST_F(CalibSetFileTest, TheTextFormGivesTheDocumentAndLoadsItsFeatureWordBack) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  int err = 0;
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0x5, &err, kWait), 1);
  // The buffer is filled with 0xFFFF, a value that does not occur in text, so the first one left
  // marks where the writing stopped.
  std::vector<char16_t> buffer(64 * 1024, u'\xFFFF');
  SLWUMA_BehaviourRequest get;
  get.category = 16;
  get.code = 15;
  get.fFlags = kContentRecords;
  get.pWidePath = buffer.data();
  // The capacity is given in bytes, not characters: 65,536 characters make 131,072 bytes.
  get.extra[0] = static_cast<int32_t>(buffer.size() * sizeof(char16_t));
  ASSERT_EQ(idle->DispatchRequest(&get), 1);
  const auto end = std::find(buffer.begin(), buffer.end(), u'\xFFFF');
  const std::u16string text(buffer.begin(), end);
  const std::u16string declaration = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  EXPECT_EQ(text.substr(0, declaration.size()), declaration);
  ASSERT_GE(text.size(), 11u);
  // The eleven characters are the nine of the closing tag and the line end. As they stand directly
  // before the filler, no terminating NUL was written.
  EXPECT_EQ(text.substr(text.size() - 11), u"</orvane>\r\n");
  EXPECT_EQ(text.find(u"CalibSet"), std::u16string::npos) << "no records in the text form";
  EXPECT_NE(text.find(u"reducedCalibFeature"), std::u16string::npos);
  EXPECT_NE(text.find(u"<padding>"), std::u16string::npos);

  // Refused: no buffer room, no capacity, no flags; a buffer one byte short of the text.
  const int32_t bytes = static_cast<int32_t>(text.size() * sizeof(char16_t));
  struct Case {
    int32_t capacity;
    uint32_t flags;
    int expected;
  };
  // A capacity of 0 or a flag word of 0 gives 0, nothing to do. One byte too few gives -1, and
  // exactly the text's size succeeds, which shows that no room for a terminator is asked for.
  for (const Case& c : {Case{0, kContentRecords, 0}, Case{bytes, 0, 0},
                        Case{bytes - 1, kContentRecords, -1}, Case{bytes, kContentRecords, 1}}) {
    std::vector<char16_t> small(text.size(), u'\0');
    EXPECT_EQ(idle->GetCalibSetXmlText(small.data(), &c.capacity, c.flags), c.expected)
        << c.capacity << " " << c.flags;
    if (c.expected == 1) {
      EXPECT_EQ(std::u16string(small.begin(), small.end()), text);
    }
  }

  // The block of a load: the length word, the text, a NUL.
  const auto block = [](const std::u16string& body, int32_t word) {
    // The vector starts zeroed and has room for one character more than the text, which supplies
    // the closing NUL. word is separate from the text's length so that a test can make the two
    // disagree.
    std::vector<uint8_t> out(sizeof(word) + (body.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(out.data(), &word, sizeof(word));
    std::memcpy(out.data() + sizeof(word), body.data(), body.size() * sizeof(char16_t));
    return out;
  };
  const int32_t length = static_cast<int32_t>(text.size());
  const auto load = [&](std::vector<uint8_t>* data, int32_t given, Changes* seen) {
    lw::SLWUMA_GUICtrlData changes;
    SLWUMA_BehaviourRequest request;
    request.category = 15;
    request.code = 15;
    request.fFlags = kContentRecords;
    request.pWidePath = data->data();
    request.pData = &changes;
    // The caller states the length in characters a second time, outside the block. It has to match
    // the word at the block's start.
    request.extra[0] = given;
    const int result = idle->DispatchRequest(&request);
    *seen = Read(&changes);
    return result;
  };
  const size_t before = Records().size();
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0, &err, kWait), 1);
  // Bad blocks change nothing and say the text could not be read.
  std::u16string broken = text;
  // The closing tag loses one letter, so this text is one character shorter. Its block uses the
  // new length in both places, leaving the malformed XML as the one thing wrong.
  broken.replace(broken.find(u"</orvane>"), 9, u"</orvan>");
  struct Bad {
    std::vector<uint8_t> data;
    int32_t given;
    int expected;
  };
  std::vector<Bad> bad;
  // The first two rows make the two lengths disagree, once in the caller's number and once in the
  // block's word; both give -1. A length of 0 in both places gives 0 but still sets the stream
  // bit.
  bad.push_back({block(text, length), length - 1, -1});
  bad.push_back({block(text, length + 1), length, -1});
  bad.push_back({block(broken, static_cast<int32_t>(broken.size())),
                 static_cast<int32_t>(broken.size()), -1});
  bad.push_back({block(text, 0), 0, 0});
  for (Bad& b : bad) {
    Changes seen;
    EXPECT_EQ(load(&b.data, b.given, &seen), b.expected) << b.given;
    EXPECT_EQ(seen.word & kContentErrorStream, kContentErrorStream) << b.given;
    EXPECT_EQ(FeatureWord(), 0) << b.given;
  }
  std::vector<uint8_t> good = block(text, length);
  Changes seen;
  // The result counts loaded sections, and this text has none. The feature word is applied
  // nevertheless, as with a content stream whose section word is 0.
  EXPECT_EQ(load(&good, length, &seen), 0) << "a text without records applies none";
  EXPECT_EQ(FeatureWord(), 0x5);
  EXPECT_EQ(Records().size(), before);
}
}  // namespace
}  // namespace LWRunTimeEnvironement

// --- custom resources: saved with the inputs' capture parameters, cleared back to the devices'
// own names

namespace LWRunTimeEnvironement {
namespace {

TEST_F(CalibContentTest, CustomResourcesCarryCaptureParametersAndClearBackToDeviceNames) {
  auto* resources = dynamic_cast<CLWDS_LimitedResources*>(Find(kDataSetNameLimitedResources));
  ASSERT_NE(resources, nullptr);
  SLWCaptureResourceList cameras;
  auto* camera = new SLWCaptureResource();
  SetText(camera->plain.devicePath, u"cam\\a");
  camera->plain.bPresent = 1;
  // A recognisable capture mode. It belongs to the device, not to the custom resource entry, and
  // has to appear in the entry when the content is saved.
  camera->device.info.iMode = 4;
  cameras.PushBack(camera);
  SLWDisplayResourceList displays;
  auto* output = new SLWOutputWindowDef();
  SetText(output->devicePath, u"disp\\1");
  SetText(output->displayName, u"Display 1");
  output->bPresent = 1;
  displays.PushBack(output);
  ASSERT_EQ(resources->Lock(true, idle, kWait), 1);
  EXPECT_EQ(resources->WriteLocked(idle, kChannelCaptureResources, &cameras), 1);
  EXPECT_EQ(resources->WriteLocked(idle, kChannelDisplayResources, &displays), 1);
  // The numbers are given out when the lists are written, so they are read back while the lock is
  // still held. The assertions follow after the unlock, so a failure does not leave the data set
  // locked.
  const int32_t cameraId =
      resources->captures.count == 1 ? resources->captures.head->plain.iResource : -1;
  const int32_t displayId =
      resources->displays.count == 1 ? resources->displays.head->iResource : -1;
  CLWDataSet::UnlockAndNotify(idle, resources, nullptr, false);
  ASSERT_GE(cameraId, 0);
  ASSERT_GE(displayId, 0);

  // The GUI service publishes its own list first; then the front end's names.
  CLWDataSet* gui = Find("SA_GUIService");
  ASSERT_NE(gui, nullptr);
  ASSERT_NE(idle->pGuiService, nullptr);
  ASSERT_NO_FATAL_FAILURE(Barrier(idle->pGuiService));
  SLWCustomResourceList custom;
  // The four entries cover an input and a display that are here, an input number 99 that no device
  // has, and a compound. displayName is the device's own name, to which clearing returns.
  const struct {
    int32_t kind, id;
    std::u16string name, displayName, uidStr;
  } entries[] = {{kCustomKindInput, cameraId, u"Stage camera", u"Webcam A", u"cam\\a"},
                 {kCustomKindDisplay, displayId, u"Left wall", u"Display 1", u"disp\\1"},
                 {kCustomKindInput, 99, u"Gone", u"", u""},
                 {kCustomKindCompound, 3, u"Dome", u"Display Compound 3", u""}};
  for (const auto& e : entries) {
    SLWCustomResource entry;
    entry.tResource = e.kind;
    entry.uid = e.id;
    entry.fParam = kCustomResourceName;
    // Says by which properties an entry may be recognised on loading. The string is added further
    // down just for entries that have one; the other two rely on number and display name.
    entry.fIdentify = kCustomIdentifyId | kCustomIdentifyDisplayName;
    SetText(entry.strDesc, e.name);
    SetText(entry.orgDesc, e.displayName);
    if (!e.uidStr.empty()) {
      SetText(entry.uidStr, e.uidStr);
      entry.fIdentify |= kCustomIdentifyUidStr;
    }
    ASSERT_EQ(custom.vEntries.PushBack(entry), 1);
  }
  ASSERT_EQ(gui->Lock(true, tester.get(), kWait), 1);
  gui->WriteLocked(tester.get(), kChannelCustomResources, &custom);
  CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  // Carries the names from the GUI service's list to the device resources. The check for "Left
  // wall" before the clear depends on it.
  ASSERT_EQ(idle->ApplyCustomNames(nullptr, 0), 1);

  // Saved: the camera's entry carries its current capture parameters, the others none.
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(idle->WriteCalibContentFile(file, kContentCustomResources, nullptr), 1);
  std::rewind(file);
  std::vector<uint8_t> bytes;
  // The whole file is kept in memory, first for parsing here and later to be written to a second
  // file for the load.
  ASSERT_EQ(ReadRestOfFile(file, &bytes), 1);
  std::fclose(file);
  CalibContentStream stream;
  int32_t streamError = 0;
  ASSERT_EQ(ParseCalibContentStream(bytes.data(), bytes.size(), &stream, &streamError), 1);
  ASSERT_EQ(stream.customResources.size(), 4u);
  EXPECT_NE(stream.customResources[0].fParam & kCustomResourceCaptureInfo, 0u);
  EXPECT_EQ(stream.customResources[0].info.iMode, 4);
  EXPECT_EQ(stream.customResources[1].fParam & kCustomResourceCaptureInfo, 0u);
  EXPECT_EQ(stream.customResources[2].fParam & kCustomResourceCaptureInfo, 0u);
  // Entry 99 is an input, but without a device there are no parameters to add; it shows -5 and not
  // a mode read from a device.
  EXPECT_EQ(stream.customResources[2].info.iMode, -5);

  // Cleared: the names are the devices' own again, down to the device resources.
  ASSERT_EQ(resources->Lock(false, tester.get(), kWait), 1);
  EXPECT_EQ(std::u16string(resources->displays.head->displayName), u"Left wall");
  CLWDataSet::UnlockAndNotify(tester.get(), resources, nullptr, false);
  EXPECT_EQ(idle->ClearCalibContent(kContentCustomResources, nullptr), 1);
  SLWCustomResourceList after;
  ASSERT_EQ(gui->Lock(false, tester.get(), kWait), 1);
  gui->ReadLocked(tester.get(), kChannelCustomResources, &after);
  CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  ASSERT_EQ(after.vEntries.count, 4);
  // The names come from each entry's original description, so entry 99, which had an empty one,
  // ends up without a name. The entries themselves stay in the list.
  EXPECT_EQ(std::u16string(after.vEntries.data[0].strDesc), u"Webcam A");
  EXPECT_EQ(std::u16string(after.vEntries.data[1].strDesc), u"Display 1");
  EXPECT_EQ(std::u16string(after.vEntries.data[2].strDesc), u"");
  ASSERT_EQ(resources->Lock(false, tester.get(), kWait), 1);
  EXPECT_EQ(std::u16string(resources->displays.head->displayName), u"Display 1");
  EXPECT_EQ(std::u16string(resources->captures.head->plain.displayName), u"Webcam A");
  CLWDataSet::UnlockAndNotify(tester.get(), resources, nullptr, false);
  EXPECT_EQ(idle->ClearCalibContent(kContentCustomResources, nullptr), 0) << "nothing is left";

  // Loaded back: each entry found again on this PC takes its name, down to the resources; the
  // one whose device is not here is left out.
  FILE* saved = std::tmpfile();
  ASSERT_NE(saved, nullptr);
  // The saved bytes are written to a new file, because the first one was closed after parsing.
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), saved), bytes.size());
  std::rewind(saved);
  lw::SLWUMA_GUICtrlData changes;
  // Any result that is not an error is accepted here; the names checked below show what was
  // loaded.
  EXPECT_GE(idle->ReadCalibContentFile(saved, kContentCustomResources, &changes), 0);
  changes.Free();
  std::fclose(saved);
  SLWCustomResourceList loaded;
  ASSERT_EQ(gui->Lock(false, tester.get(), kWait), 1);
  gui->ReadLocked(tester.get(), kChannelCustomResources, &loaded);
  CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  ASSERT_EQ(loaded.vEntries.count, 4);
  EXPECT_EQ(std::u16string(loaded.vEntries.data[0].strDesc), u"Stage camera");
  EXPECT_EQ(loaded.vEntries.data[0].info.iMode, 4) << "the saved capture parameters";
  EXPECT_EQ(std::u16string(loaded.vEntries.data[1].strDesc), u"Left wall");
  // The entry for number 99 is still in the list but gets no name, since the saved one could not
  // be matched to a device. The compound's entry is recognised by its number 3 and becomes "Dome"
  // again.
  EXPECT_EQ(std::u16string(loaded.vEntries.data[2].strDesc), u"");
  EXPECT_EQ(std::u16string(loaded.vEntries.data[3].strDesc), u"Dome");
  ASSERT_EQ(resources->Lock(false, tester.get(), kWait), 1);
  EXPECT_EQ(std::u16string(resources->displays.head->displayName), u"Left wall");
  EXPECT_EQ(std::u16string(resources->captures.head->plain.displayName), u"Stage camera");
  CLWDataSet::UnlockAndNotify(tester.get(), resources, nullptr, false);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

// --- the set file's custom resources and presentation start parameters ---------------------

namespace LWRunTimeEnvironement {
namespace {

// The set with a running stand-in presenter, custom resources in the GUI service's data set and
// a presentation start list registered with the process descriptions.
class CalibSetSectionsTest : public CalibSetFileTest {
 protected:
  // The sections of 0x8B, which the content stream test names one by one, with 0x04 added.
  static constexpr uint32_t kAll = 0x8F;
  static constexpr const char16_t* kSide = u"MONITOR\\XYZ\\{g}\\0009";
  TestAgent* presenter = nullptr;  // owned by the agent registry
  CLWDataSet* gui = nullptr;
  CLWDataSet* procDesc = nullptr;
  using CalibSetFileTest::Find;  // beside the custom resource look-up below

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CalibSetFileTest::SetUp());
    presenter = AddScheduler("PRESENTER_1", kPresenterEntityType);
    gui = Find(kGuiServiceDataSetName);
    procDesc = Find(kDataSetNameInternProcDesc);
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(procDesc, nullptr);
    // The GUI service publishes its own list first.
    ASSERT_NE(idle->pGuiService, nullptr);
    ASSERT_NO_FATAL_FAILURE(Barrier(idle->pGuiService));
  }

  static SLWCustomResource Entry(int32_t kind, int32_t uid, const std::u16string& uidStr,
                                 const std::u16string& name) {
    SLWCustomResource entry;
    entry.tResource = kind;
    entry.uid = uid;
    // A negative uid means the entry is not to be recognised by number. Entry(kCustomKindDisplay,
    // -1, kSide, ...) is therefore found by its string alone, and Entry(kCustomKindCompound, 5,
    // u"", ...) by its number alone.
    entry.fIdentify = uid >= 0 ? kCustomIdentifyId : 0;
    if (!uidStr.empty()) {
      std::copy(uidStr.begin(), uidStr.end(), entry.uidStr);
      entry.fIdentify |= kCustomIdentifyUidStr;
    }
    std::copy(name.begin(), name.end(), entry.strDesc);
    entry.fParam = kCustomResourceName;
    return entry;
  }
  void SetCustomResources(std::initializer_list<SLWCustomResource> entries) {
    SLWCustomResourceList list;
    for (const SLWCustomResource& entry : entries) ASSERT_EQ(list.vEntries.PushBack(entry), 1);
    ASSERT_EQ(gui->Lock(true, tester.get(), kWait), 1);
    EXPECT_EQ(gui->WriteLocked(tester.get(), kChannelCustomResources, &list), 1);
    CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  }
  std::unique_ptr<SLWCustomResourceList> CustomResources() {
    auto list = std::make_unique<SLWCustomResourceList>();
    EXPECT_EQ(gui->Lock(false, tester.get(), kWait), 1);
    gui->ReadLocked(tester.get(), kChannelCustomResources, list.get());
    CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
    return list;
  }
  // Looks for an entry by kind and exact name and returns a pointer into the list, or null. The
  // list has to outlive the pointer, so callers keep the unique_ptr from CustomResources in a
  // variable.
  const SLWCustomResource* Find(const SLWCustomResourceList& list, int32_t kind,
                                const std::u16string& name) {
    for (int32_t i = 0; i < list.vEntries.count; ++i) {
      const SLWCustomResource& entry = list.vEntries.data[i];
      if (entry.tResource == kind && std::u16string(entry.strDesc) == name) return &entry;
    }
    return nullptr;
  }

  // One pipe for the presenter: the side display and compound 5.
  void RegisterPipe() {
    lw::SLWPresentStartParamList list;
    auto* pipe = new lw::SLWPresentStartParam();
    pipe->fixed.bUsed = 1;
    pipe->fixed.uidPipe = presenter->entityId;
    // The text has characters that mean something in XML, so the round trip also checks that they
    // are escaped on saving and restored on loading.
    const std::u16string desc = u"Show <1> & \"co\"";
    std::copy(desc.begin(), desc.end(), pipe->fixed.Common_Desc);
    lw::SLWPresentResource side;
    side.bUsed = 1;
    side.tResource = lw::kResourceOutput;
    side.tDevice = lw::kResourceDeviceDisplay;
    // Copies at most 259 characters, which leaves a terminator in place for a string of this
    // length.
    std::u16string(kSide).copy(side.uidStr, 259);
    ASSERT_EQ(pipe->entries.PushBack(side), 1);
    lw::SLWPresentResource wall;
    wall.bUsed = 1;
    wall.tResource = lw::kResourceOutput;
    wall.tDevice = lw::kResourceDeviceDisplayCompound;
    // Refers to the display compound by its number. A load has to replace it with the number the
    // compound gets on this PC.
    wall.uid = 5;
    ASSERT_EQ(pipe->entries.PushBack(wall), 1);
    list.nodes.PushBack(pipe);
    ASSERT_EQ(procDesc->Lock(true, idle, kWait), 1);
    EXPECT_EQ(procDesc->WriteLocked(idle, kChannelRegisteredProcDescs, &list.nodes), 1);
    CLWDataSet::UnlockAndNotify(idle, procDesc, nullptr, false);
  }
  // What was posted for the presenter (taken, as the presenter takes it); 0 when nothing.
  int TakePosted(lw::SLWPresentStartParam* node) {
    // An exclusive lock is needed even though this reads: the posted description is removed by
    // being read, and a second call gives 0.
    EXPECT_EQ(procDesc->Lock(true, presenter, kWait), 1);
    const int read = procDesc->ReadLocked(presenter, kChannelPostedProcDesc, node);
    CLWDataSet::UnlockAndNotify(presenter, procDesc, nullptr, false);
    return read;
  }
  bool PresenterTold() {
    // Waits for one message, then for two, and so on, and searches all that have arrived each
    // time. Other messages may come first. It gives up when no further message arrives within
    // kWait.
    for (size_t n = 1; presenter->WaitForSeen(n, kWait); ++n) {
      for (const testing_support::SeenMessage& message : presenter->Seen()) {
        if (message.code == AM_PRESENT_RESOURCES_CHANGED) return true;
      }
    }
    return false;
  }
  int LoadWith(const std::string& path, uint32_t flags, Changes* seen = nullptr) {
    lw::SLWUMA_GUICtrlData changes;
    const int result = idle->TransferCalibSetFile(path.c_str(), false, flags, nullptr, &changes);
    const Changes read = Read(&changes);
    if (seen != nullptr) *seen = read;
    return result;
  }
  int LoadText(const std::u16string& text, uint32_t flags, Changes* seen = nullptr) {
    // The block is a 4-byte character count, the text and a NUL from the zeroed vector. The count
    // is also passed beside the block, and the two have to agree.
    std::vector<uint8_t> block(4 + (text.size() + 1) * sizeof(char16_t), 0);
    const int32_t length = static_cast<int32_t>(text.size());
    std::memcpy(block.data(), &length, 4);
    std::memcpy(block.data() + 4, text.data(), text.size() * sizeof(char16_t));
    lw::SLWUMA_GUICtrlData changes;
    const int result = idle->ReadCalibSetXmlText(block.data(), length, flags, &changes);
    const Changes read = Read(&changes);
    if (seen != nullptr) *seen = read;
    return result;
  }
};

TEST_F(CalibSetSectionsTest, CustomResourcesAndAPresentationListRoundTripByteIdentical) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  int err = 0;
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0x21, &err, kWait), 1);
  ASSERT_NO_FATAL_FAILURE(SetCustomResources(
      {Entry(kCustomKindDisplay, -1, kSide, u"Side"), Entry(kCustomKindCompound, 5, u"", u"Wall"),
       Entry(kCustomKindAgent, presenter->entityId, u"", u"Main show")}));
  ASSERT_NO_FATAL_FAILURE(RegisterPipe());
  const std::string first = (folder / "first.lws").string();
  const std::string second = (folder / "second.lws").string();
  const std::string third = (folder / "third.lws").string();
  ASSERT_EQ(Save(first, kAll), 1);
  const std::string firstBytes = FileBytes(first);
  // Elements are numbered from 0, so no="2" shows that the third entry was written.
  EXPECT_NE(firstBytes.find(Wide("<CostumResourceParam no=\"2\"")), std::string::npos);
  EXPECT_NE(firstBytes.find(Wide("<PresentStartParam no=\"0\"")), std::string::npos);
  EXPECT_NE(firstBytes.find(Wide("Show &lt;1> &amp; &quot;co&quot;")), std::string::npos);
  // The presentation parameters come before the calibration records in the text.
  EXPECT_LT(firstBytes.find(Wide("<PresentStartParam")), firstBytes.find(Wide("<CalibSet")));

  // Everything the set carries is taken away or renamed, then loaded back.
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  // The names are replaced rather than removed. After a refused load they must still read "Old
  // side" and "Old show", and after a good one "Side" and "Main show".
  ASSERT_NO_FATAL_FAILURE(
      SetCustomResources({Entry(kCustomKindDisplay, -1, kSide, u"Old side"),
                          Entry(kCustomKindAgent, presenter->entityId, u"", u"Old show")}));
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0, &err, kWait), 1);

  // A cut file applies none of it.
  const std::string cut = (folder / "cut.lws").string();
  // The closing tag and line end are 11 characters, or 22 bytes, so text is the offset where the
  // binary blocks begin.
  const size_t text = firstBytes.find(Wide("</orvane>\r\n")) + 22;
  // One cut inside the text, one that takes its last character, and one 7 bytes into the blocks.
  // The last matters most: the text is complete there and its sections could be applied before the
  // damage is noticed.
  for (size_t length : {text / 3, text - 2, text + 7}) {
    WriteFileBytes(cut, std::string_view(firstBytes).substr(0, length));
    Changes seen;
    EXPECT_EQ(LoadWith(cut, kAll, &seen), -1) << length;
    EXPECT_EQ(seen.word & kContentErrorStream, kContentErrorStream) << length;
    const auto names = CustomResources();
    EXPECT_NE(Find(*names, kCustomKindDisplay, u"Old side"), nullptr) << length;
    EXPECT_NE(Find(*names, kCustomKindAgent, u"Old show"), nullptr) << length;
    lw::SLWPresentStartParam posted;
    EXPECT_EQ(TakePosted(&posted), 0) << length;
    EXPECT_EQ(Records().size(), 0u) << length;
  }
  std::filesystem::remove(cut);

  Changes seen;
  ASSERT_EQ(LoadWith(first, kAll, &seen), 1);
  EXPECT_EQ(seen.word & kContentErrorStream, 0);
  EXPECT_EQ(Records().size(), 5u);
  EXPECT_EQ(FeatureWord(), 0x21);
  const auto loadedList = CustomResources();
  const SLWCustomResourceList& loaded = *loadedList;
  const SLWCustomResource* side = Find(loaded, kCustomKindDisplay, u"Side");
  ASSERT_NE(side, nullptr) << "the display's name, found by its identification";
  const SLWCustomResource* wall = Find(loaded, kCustomKindCompound, u"Wall");
  ASSERT_NE(wall, nullptr) << "the compound's name, under its number on this PC";
  const SLWCustomResource* show = Find(loaded, kCustomKindAgent, u"Main show");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->uid, presenter->entityId) << "the running presenter's entry";
  lw::SLWPresentStartParam posted;
  ASSERT_EQ(TakePosted(&posted), 1) << "the pipe is handed to the running presenter";
  EXPECT_EQ(posted.fixed.uidPipe, presenter->entityId);
  EXPECT_EQ(std::u16string(posted.fixed.Common_Desc), u"Show <1> & \"co\"");
  ASSERT_EQ(posted.entries.count, 2);
  // Compares the pipe's second entry with the number in the custom resource and not with 5, so it
  // holds whatever number the compound was given.
  EXPECT_EQ(posted.entries.data[1].uid, wall->uid);
  EXPECT_TRUE(PresenterTold());

  // Saved with everything, loaded and saved again: the two saves are the same bytes.
  ASSERT_EQ(Save(second, kAll), 1);
  ASSERT_EQ(LoadWith(second, kAll), 1);
  // The display renamed by the first load still has one record: the loaded one replaces it.
  EXPECT_EQ(Records().size(), 5u);
  // The second load posts the pipe once more. It is taken here, so it does not remain in the data
  // set during the third save.
  ASSERT_EQ(TakePosted(&posted), 1);
  ASSERT_EQ(Save(third, kAll), 1);
  const std::string secondBytes = FileBytes(second);
  const std::string thirdBytes = FileBytes(third);
  EXPECT_EQ(secondBytes.size(), thirdBytes.size());
  EXPECT_TRUE(secondBytes == thirdBytes) << FirstDifference(secondBytes, thirdBytes);
  EXPECT_NE(secondBytes.find(Wide("strDesc=\"Main show\"")), std::string::npos);
}

TEST_F(CalibSetSectionsTest, TheTextFormCarriesTheSetLevelSections) {
  ASSERT_NO_FATAL_FAILURE(SetCustomResources({Entry(kCustomKindAgent, 7, u"", u"Stage")}));
  ASSERT_NO_FATAL_FAILURE(RegisterPipe());
  std::vector<char16_t> buffer(64 * 1024, u'\xFFFF');
  // The capacity in bytes is the first of the four extra values, laid out as in a request's extra
  // field.
  const int32_t extra[4] = {static_cast<int32_t>(buffer.size() * sizeof(char16_t)), 0, 0, 0};
  ASSERT_EQ(idle->GetCalibSetXmlText(buffer.data(), extra, kAll), 1);
  const std::u16string text(buffer.begin(), std::find(buffer.begin(), buffer.end(), u'\xFFFF'));
  EXPECT_NE(text.find(u"<CostumResourceParam no=\"0\""), std::u16string::npos);
  EXPECT_NE(text.find(u"strDesc=\"Stage\""), std::u16string::npos);
  EXPECT_NE(text.find(u"<PresentStartParam no=\"0\""), std::u16string::npos);
  EXPECT_EQ(text.find(u"<CalibSet"), std::u16string::npos);
  // The registered list is given back after it was read.
  lw::SLWPresentStartParamList registered;
  // Reading the registered list takes it out of the data set, so the save has to write it back. If
  // it did not, the count below would be 0 and the presenter would lose its registration.
  ASSERT_EQ(procDesc->Lock(true, idle, kWait), 1);
  EXPECT_EQ(procDesc->ReadLocked(idle, kChannelRegisteredProcDescs, &registered.nodes), 1);
  CLWDataSet::UnlockAndNotify(idle, procDesc, nullptr, false);
  EXPECT_EQ(registered.nodes.Count(), 1);
}

TEST_F(CalibSetSectionsTest, UnreadableSectionsAreLeftOutAndTheRestLoads) {
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  const std::string number = std::to_string(presenter->entityId);
  // Widens the number character by character, which is correct because it has just digits.
  const std::u16string id(number.begin(), number.end());
  // The first pipe names resources it does not carry: it alone is dropped. An entry without
  // kind is nobody's.
  const std::u16string text =
      u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<orvane><lumacore>"
      u"<settings version=\"3.3.1\" build=\"6231\"/>"
      u"<CostumResourceParam uid=\"1\" fParam=\"1\" strDesc=\"Nobody\"/>"
      u"<CostumResourceParam tResource=\"3\" fIdentify=\"1\" uid=\"" +
      id +
      u"\" fParam=\"1\" strDesc=\"Stage\"/>"
      u"<PresentStartParam uidPipe=\"" +
      id +
      u"\" qResourceParam=\"2\"/>"
      u"<PresentStartParam bUsed=\"1\" uidPipe=\"" +
      id +
      u"\" Common_Desc=\"Kept\" qResourceParam=\"1\"><ResourceParam bUsed=\"1\" "
      u"tResource=\"1\" tDevice=\"0\" uidStr=\"MONITOR\\XYZ\\{g}\\0009\"/></PresentStartParam>"
      u"</lumacore></orvane>\r\n";
  // Starts from an empty list, so a "Stage" found later can only come from the text.
  ASSERT_NO_FATAL_FAILURE(SetCustomResources({}));
  Changes seen;
  EXPECT_EQ(LoadText(text, kContentResourceList | kContentCustomResources, &seen), 1)
      << "the presentation list alone counts as loaded";
  EXPECT_EQ(seen.word & kContentErrorStream, 0);
  lw::SLWPresentStartParam posted;
  ASSERT_EQ(TakePosted(&posted), 1);
  EXPECT_EQ(std::u16string(posted.fixed.Common_Desc), u"Kept");
  ASSERT_EQ(posted.entries.count, 1);
  // The first pipe announces two resources but has no child elements, so it is dropped. The second
  // announces one and has it. A single post is therefore expected.
  EXPECT_EQ(TakePosted(&posted), 0) << "the pipe without its resources is not posted";
  const auto loadedList = CustomResources();
  const SLWCustomResourceList& loaded = *loadedList;
  EXPECT_NE(Find(loaded, kCustomKindAgent, u"Stage"), nullptr);
  for (int32_t i = 0; i < loaded.vEntries.count; ++i) {
    EXPECT_NE(std::u16string(loaded.vEntries.data[i].strDesc), u"Nobody");
  }

  // Accept mode takes the presentation list out of the load.
  EXPECT_EQ(LoadText(text, kContentResourceList | kContentLoadOnError, &seen), 0);
  EXPECT_EQ(TakePosted(&posted), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

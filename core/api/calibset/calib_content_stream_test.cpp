// The calibration content stream: the form on its own (built, read back, cut and lied to), then
// the root scheduler's operations against a running root scheduler with the stand-ins of its
// tests, run from the test thread while the root scheduler waits.
#include "core/api/calibset/calib_content_stream.h"

#include <gtest/gtest.h>

#include "core/api/calibset/calib_content_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

// --- the form on its own -------------------------------------------------------------------

class StreamFormTest : public testing::Test {
 protected:
  // One complete single display: compound number -1, resource 4 and the four grid points that
  // SingleRecord adds. It owns the record that lives points to, so it has to outlast every use of
  // CalibContentParts.
  std::unique_ptr<lw::SLWCalibData> live = SingleRecord(0, -1, 4, u"MONITOR\\ABC\\{g}\\0001");
  std::vector<lw::SLWCalibCompound> records;
  std::vector<const lw::SLWCalibData*> lives;
  lw::DisplaySplitArray splits;
  SLWCustomResourceList resources;
  lw::SLWPresentStartList pipes;

  // Build hands pipe nodes made with new to this list, and they are released here.
  ~StreamFormTest() override { lw::FreeResourceList(&pipes); }

  // Puts one entry into each container whatever sections says; sections only selects what the
  // stream carries. Call it once per fixture: records and lives are assigned afresh, but resources
  // and pipes are appended to, so a second call would change the counts the tests expect. The
  // values 7, 12, 77 and 5 differ so that a mix-up between sections shows.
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
    // Fills the fixed-size header from the live record. Its bytPerCalib tells the reader how long
    // the payload behind the header is, which is why the header has to be made before the stream
    // is built.
    lw::MakeCalibCompound(live.get(), &records[0]);
    lives.assign(1, live.get());
    auto* pipe = new lw::SLWResourceParam();
    pipe->fixed.bUsed = 1;
    pipe->fixed.uidPipe = 77;
    lw::ResourceParam entry;
    entry.bUsed = 1;
    entry.uid = 5;
    EXPECT_EQ(pipe->entries.PushBack(entry), 1);
    pipes.nodes.PushBack(pipe);
    CalibContentParts parts;
    parts.sections = sections;
    parts.resourceList = &pipes;
    parts.featureWord = 0x15;
    parts.splits = &splits;
    parts.customResources = &resources;
    parts.records = &records;
    parts.live = &lives;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(BuildCalibContentStream(parts, &bytes), 1);
    // The size is computed separately from the writing, and callers allocate their block from it,
    // so the two must agree to the byte.
    EXPECT_EQ(bytes.size(), CalibContentStreamSize(parts));
    return bytes;
  }
};

// Asks for all four sections at once, so each has to be found behind the ones before it. A section
// written and read at different lengths would throw off whatever follows.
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
  // Compares the raw bytes of the whole header, so a field added to SLWCalibCompound is covered
  // without a new line here.
  EXPECT_EQ(std::memcmp(&stream.records[0], &records[0], sizeof(lw::SLWCalibCompound)), 0);
  ASSERT_EQ(stream.payloads[0].size(), static_cast<size_t>(records[0].bytPerCalib));
  // The payload reads back into the record it came from.
  lw::SLWCalibData back;
  // The reader gets its limit from the end pointer and its description of the contents from the
  // header, so it needs the header that came with this payload.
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
  // Copied rather than cast, since the end record can start at any byte offset after a payload of
  // arbitrary length.
  std::memcpy(&last, end + 32, 4);
  EXPECT_EQ(last, 1);
}

// Runs from the empty stream to one that lacks just its last byte. The last lengths cut only the
// end record, so they show that it is required even when every section before it is whole.
TEST_F(StreamFormTest, ACutStreamIsRefusedAtEveryLength) {
  const std::vector<uint8_t> bytes =
      Build(kContentRecords | kContentCustomResources | kContentSplits | kContentResourceList);
  for (size_t length = 0; length < bytes.size(); ++length) {
    // A copy of exactly that length, so that a read past it is seen by the sanitizers.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length));
    CalibContentStream stream;
    int32_t error = 0;
    // The assertion ends the test at the first length that is wrongly accepted; the streamed
    // length tells which one.
    ASSERT_EQ(ParseCalibContentStream(cut.data(), cut.size(), &stream, &error), -1) << length;
    EXPECT_EQ(error, kContentErrorStream) << length;
    // A cut late in the stream comes after splits and perhaps records were readable. Even then the
    // caller must not be left with a partial result.
    EXPECT_TRUE(stream.records.empty() && stream.splits.empty()) << length;
  }
}

// Overwrites single words of a valid stream, so each refusal is due to that one word. Only records
// and splits are built, which keeps the offsets below simple to compute.
TEST_F(StreamFormTest, LyingCountsAndSizeWordsAreRefused) {
  const std::vector<uint8_t> good = Build(kContentRecords | kContentSplits);
  // The section word lies at 0 and the feature word at 4, so the first count starts at 8.
  const size_t splitCount = 8;
  // Skips the four-byte split count and the one split that Build writes.
  const size_t recordCount = splitCount + 4 + kContentSplitSize;
  // Skips the record count, then goes to bytPerCalib inside the first header. These three offsets
  // must be changed along with the stream layout, or the cases would damage other fields.
  const size_t sizeWord = recordCount + 4 + offsetof(lw::SLWCalibCompound, bytPerCalib);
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
  // The true size word is not known when the table is written, so the stream's own length serves
  // as a marker here. It is not the value that gets stored: the loop recognises it and adds one to
  // the word already present.
  cases[7].value = static_cast<int32_t>(good.size());
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.at == sizeWord && c.value == static_cast<int32_t>(good.size())) {
      int32_t word = 0;
      std::memcpy(&word, bytes.data() + c.at, 4);
      // With one byte more, the payload takes the first byte of the 36-byte end record and leaves
      // 35, so the lie is caught although the claimed payload itself still lies within the block.
      const int32_t more = word + 1;
      std::memcpy(bytes.data() + c.at, &more, 4);
    } else {
      std::memcpy(bytes.data() + c.at, &c.value, 4);
    }
    CalibContentStream stream;
    int32_t error = 0;
    EXPECT_EQ(ParseCalibContentStream(bytes.data(), bytes.size(), &stream, &error), -1) << c.what;
    EXPECT_EQ(error, kContentErrorStream) << c.what;
  }
}

// --- the root scheduler's operations -------------------------------------------------------

TEST_F(CalibContentTest, TheSizeOfAnEmptyContentAndTheReportedMargin) {
  int32_t size = 0;
  // No record is planted, so what remains is the frame: two leading words (8), a record count of
  // zero (4) and the end record (36), 48 bytes together.
  EXPECT_EQ(idle->GetCalibContentSize(&size, kContentRecords, nullptr), 1);
  EXPECT_EQ(size, 8 + 4 + 36);
  SLWUMA_BehaviourRequest request = ContentRequest(17, kContentRecords);
  int32_t reported = 0;
  // For category 17 the pWidePath field carries the address of the integer that receives the size,
  // not a path.
  request.pWidePath = &reported;
  EXPECT_EQ(idle->DispatchRequest(&request), 1);
  // The request reports ten million bytes more than the direct call: 10000048 for a content of 48.
  // Code that needs the exact size has to subtract that margin.
  EXPECT_EQ(reported, 10000000 + 48);
}

TEST_F(CalibContentTest, TheMemoryFormFitsItsSizeExactlyAndNotOneByteLess) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  SLWUMA_BehaviourRequest sizeRequest = ContentRequest(17, kContentRecords);
  int32_t reported = 0;
  sizeRequest.pWidePath = &reported;
  ASSERT_EQ(idle->DispatchRequest(&sizeRequest), 1);
  // Takes the margin off again, because the limit tested below is the exact size and a block with
  // room to spare would hide an error.
  const int32_t size = reported - 10000000;
  // PlantCompound stores two members and their compound, and payloads and frame come on top of the
  // three headers, hence strictly greater.
  ASSERT_GT(size, 3 * static_cast<int32_t>(kContentRecordSize));
  std::vector<uint8_t> block(static_cast<size_t>(size));
  SLWUMA_BehaviourRequest write = ContentRequest(14, kContentRecords);
  // For category 14 pWidePath is the destination block and extra[0] its length in bytes.
  write.pWidePath = block.data();
  write.extra[0] = size;
  EXPECT_EQ(idle->DispatchRequest(&write), 1);
  // The block is still the full size; only the stated length shrinks. The writer has to go by that
  // length and refuse rather than write a shortened stream.
  write.extra[0] = size - 1;
  EXPECT_EQ(idle->DispatchRequest(&write), -1);
}

TEST_F(CalibContentTest, TheMemoryFormKeepsTheSelectionBitInItsSectionWord) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  // The three flags together give the 0x13 expected below. The selection bit names no section of
  // its own, yet it has to survive in the stored word.
  const uint32_t flags = kContentRecords | kContentResourceList | kContentSelection;
  const std::vector<uint8_t> saved = SaveToMemory(flags);
  ASSERT_GE(saved.size(), 4u);
  int32_t sections = 0;
  std::memcpy(&sections, saved.data(), sizeof(sections));
  EXPECT_EQ(sections, 0x13);
  CalibContentStream stream;
  int32_t error = 0;
  ASSERT_EQ(ParseCalibContentStream(saved.data(), saved.size(), &stream, &error), 1);
  // SaveToMemory passes a null last argument, and the bit alone must not drop any of the three
  // records.
  EXPECT_EQ(stream.records.size(), Records().size()) << "every record is in the block";
}

// Loads one saved block twice, first strictly and then with placeholders allowed, to show what
// each way does with records whose displays are not on this PC.
TEST_F(CalibContentTest, MissingDisplaysAreNotLoadedOrGetPlaceholdersAndNumbersComeBack) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  int err = 0;
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0x5, &err, kWait), 1);
  const std::vector<uint8_t> saved = SaveToMemory(kContentRecords);
  // Set back to 0 after saving, so that the 0x5 read later can only have come from the block.
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0, &err, kWait), 1);

  // Clearing the records removes the single displays; the compound goes with its members.
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  // Checks only that no record without a compound flag is left. The loop also passes on an empty
  // list.
  for (const Seen& record : Records()) EXPECT_NE(record.flags & kCompound, 0u);

  // This PC has none of the displays: not loaded, state 0x8.
  lw::SLWUMA_GUICtrlData changes;
  EXPECT_EQ(idle->ReadCalibContentMemory(saved.data(), static_cast<int32_t>(saved.size()),
                                         kContentRecords, &changes),
            1);
  // Read also frees the block, which lets the same changes object be handed to the next load.
  Changes seen = Read(&changes);
  // One state per saved record, in saved order: the two members at 0 and 1, the compound at 2. The
  // load returned 1 although the members were not placed, so the states have to be looked at too.
  ASSERT_EQ(seen.states.size(), 3u);
  EXPECT_EQ(seen.states[0], kPlaceDisplayMissing);
  EXPECT_EQ(seen.states[1], kPlaceDisplayMissing);
  // Starts at -1, a value that the restored word cannot be confused with.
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
      // The members were saved with displays 10 and 11. A number from the placeholder range shows
      // that they were given new ones.
      EXPECT_GE(record.display, kPlaceholderResourceFirst);
    }
  }
  // The check inside the loop is skipped for records that are not members, so the count makes sure
  // it ran for both.
  EXPECT_EQ(members, 2);
}

// The whole stream has to be checked before anything is stored, since in both blocks the damage
// comes after data that could be read. The cut takes 40 bytes: the 36 of the end record and 4 more
// of the record data before it.
TEST_F(CalibContentTest, ACutOrLyingBlockAppliesNothing) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  const std::vector<uint8_t> saved = SaveToMemory(kContentRecords);
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  const size_t before = Records().size();
  // Cut inside the second record's payload, and a size word that claims one byte more.
  std::vector<uint8_t> cut(saved.begin(), saved.end() - 40);
  std::vector<uint8_t> lying = saved;
  // The block has no splits, so the first header starts at 12: two leading words (8) and the
  // record count (4). One byte more in its size word shifts all records behind it.
  const size_t word = 12 + offsetof(lw::SLWCalibCompound, bytPerCalib);
  int32_t size = 0;
  std::memcpy(&size, lying.data() + word, 4);
  ++size;
  std::memcpy(lying.data() + word, &size, 4);
  // Loading on error is switched on, so the missing displays cannot be the reason for the refusal.
  for (const std::vector<uint8_t>* bytes : {&cut, &lying}) {
    lw::SLWUMA_GUICtrlData changes;
    EXPECT_EQ(idle->ReadCalibContentMemory(bytes->data(), static_cast<int32_t>(bytes->size()),
                                           kContentRecords | kContentLoadOnError, &changes),
              -1);
    // Only the stream bit is tested, as the word may hold other bits too.
    EXPECT_EQ(Read(&changes).word & kContentErrorStream, kContentErrorStream);
    EXPECT_EQ(Records().size(), before) << "nothing was stored";
  }
}

TEST_F(CalibContentTest, AFileByPathIsWrittenWholeAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  // The process number keeps test runs that go on at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_content_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "content.lwc").string();
  {
    // An existing file makes the save replace something. The enclosing block closes the stream, so
    // the old text is on disk before the save starts.
    std::ofstream old(path, std::ios::binary);
    old << "old content";
  }
  // Records, resource list, custom resources, splits.
  SLWUMA_BehaviourRequest save = ContentRequest(9, 0x8B, path);
  int err = 0;
  // The feature word is taken from the running system when the request is dispatched, so it has to
  // be set before that, not before the request is made.
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0x41, &err, kWait), 1);
  ASSERT_EQ(idle->DispatchRequest(&save), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary is left beside the file";

  // A save that cannot be made leaves the file as it was.
  const auto size = std::filesystem::file_size(path);
  // Without write permission on the folder no new file can be created in it. A user such as root
  // may write all the same, so the failing save is only expected when access confirms the ban.
  chmod(folder.c_str(), 0500);
  if (::access(folder.c_str(), W_OK) != 0) {
    EXPECT_EQ(idle->DispatchRequest(&save), -1);
    EXPECT_EQ(std::filesystem::file_size(path), size);
  }
  // Write permission has to be back before remove_all can delete the folder's contents.
  chmod(folder.c_str(), 0700);

  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  // Asks for the records alone although the file holds four sections. The displays are not on this
  // PC, so loading on error is needed to get all three records back.
  SLWUMA_BehaviourRequest load = ContentRequest(8, kContentRecords | kContentLoadOnError, path);
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0, &err, kWait), 1);
  EXPECT_EQ(idle->DispatchRequest(&load), 1);
  const std::vector<Seen> records = Records();
  ASSERT_EQ(records.size(), 3u);
  for (const Seen& record : records) EXPECT_EQ(record.compoundID, 3);
  EXPECT_EQ(FeatureWord(), 0x41);
  std::filesystem::remove_all(folder);
}

// Placement against a display list of this PC: by identification string and size.
TEST_F(CalibContentTest, LoadedRecordsArePlacedByIdentificationStringAndSize) {
  SLWDeviceInfoArray displays;
  displays.Init();
  lw::SLWDeviceInfo display;
  SetDisplay(&display, 21, u"MONITOR\\ABC\\{g}\\0001");
  std::u16string name = u"Left";
  std::copy(name.begin(), name.end(), display.descStr);
  ASSERT_EQ(displays.PushBack(display), 1);
  struct Case {
    // Used as the failure text, followed by the saved string and width, the flag, and the results
    // expected.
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
    SLWDeviceInfoArray list;
    list.Init();
    // The call takes the list by pointer, so each case gets its own copy and cannot be affected by
    // the one before.
    ASSERT_EQ(list.Assign(displays), 1);
    CalibContentStream stream;
    stream.records.assign(1, lw::SLWCalibCompound{});
    // Saved under resource 5, a number this PC does not have: 21 afterwards proves a match, and -1
    // that the record got no display.
    SetDisplay(&stream.records[0].PrjInfo, 5, c.uid);
    stream.records[0].PrjInfo.rDimW = c.width;
    // Payloads run parallel to records, so there has to be one, even if empty.
    stream.payloads.resize(1);
    lw::SLWCalibSetList changes;
    ASSERT_EQ(idle->PlaceLoadedCalibData(&stream, &list, nullptr, nullptr, c.loadOnError, &changes,
                                         nullptr),
              1)
        << c.what;
    ASSERT_NE(changes.entries.head, nullptr) << c.what;
    EXPECT_EQ(changes.entries.head->stateFlags, c.state) << c.what;
    EXPECT_EQ(stream.skipped[0] != 0, c.skipped) << c.what;
    // With a saved width of 800 against 640 the record is skipped and gets -1. With loadOnError
    // the same record takes 21, reports state 0 and keeps its own 800.
    EXPECT_EQ(stream.records[0].PrjInfo.resID, c.resID) << c.what;
    EXPECT_EQ(stream.records[0].PrjInfo.rDimW, c.widthAfter) << c.what;
    // The name comes from this PC's display as soon as the string matches, even if the record is
    // then skipped for its size. Only a missing display leaves it empty.
    EXPECT_EQ(std::u16string(stream.records[0].PrjInfo.descStr),
              c.state == kPlaceDisplayMissing ? u"" : u"Left")
        << c.what;
    lw::ClearCalibSetList(&changes, true);
  }
}

// Four saved pipes meet two running presenters and one display. A pipe survives only if a
// presenter can be found for it and a display it uses is here.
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
  // The flag beside each string becomes bUsed: the missing display is an unused entry here, so it
  // costs the pipe that entry but not its place.
  AddPipe(&list, 7, {{here, true}, {gone, false}});  // keeps its first entry
  AddPipe(&list, 8, {{gone, true}});                 // dropped
  AddPipe(&list, 7, {{here, true}});                 // the same presenter again
  AddPipe(&list, 9, {{here, true}});                 // no presenter left for it
  // Saved presenter 7 becomes 100 both times. Number 9 gets none although pipe 8 is dropped, so
  // the two slots go to the first two distinct saved numbers.
  std::vector<PresenterSlot> presenters{{100}, {101}};
  CalibContentStream stream;
  lw::SLWCalibSetList changes;
  ASSERT_EQ(idle->MapResourceList(&list, &presenters, displays, inputs, stream,
                                  kContentNoStartOutput, &changes),
            1);
  std::vector<lw::SLWResourceParam*> kept;
  // Collects borrowed pointers only; the list keeps the nodes until it is freed at the end.
  for (lw::SLWResourceParam* n = list.nodes.head; n != nullptr; n = n->next) kept.push_back(n);
  ASSERT_EQ(kept.size(), 2u);
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i]->fixed.uidPipe, 100) << i;
    // Start delays are spaced by position among the kept pipes: 0 for the first and 200 for the
    // second.
    EXPECT_EQ(kept[i]->fixed.tmDelay, 200 * static_cast<int32_t>(i)) << i;
    // AddPipe sets bStartOutput to 1, so the 0 is the effect of kContentNoStartOutput.
    EXPECT_EQ(kept[i]->fixed.bStartOutput, 0) << i;
    ASSERT_EQ(kept[i]->entries.count, 1) << i;
    EXPECT_EQ(kept[i]->entries.data[0].uid, 21) << i;
  }
  EXPECT_EQ(changes.word & kContentErrorPipes, kContentErrorPipes);

  // Without a running presenter nothing is mapped.
  std::vector<PresenterSlot> none;
  // The list still holds its two pipes here, so the 0 is due to the empty presenter table and not
  // to an empty list.
  EXPECT_EQ(idle->MapResourceList(&list, &none, displays, inputs, stream, 0, &changes), 0);
  lw::FreeResourceList(&list);
  lw::ClearCalibSetList(&changes, true);
}

TEST_F(CalibContentTest, AnEmptySectionWordLoadsNothingButTheFeatureWord) {
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  // The smallest stream: a zero section word, the feature word and the end record, with no counts
  // between them.
  std::vector<uint8_t> bytes(8 + kContentEndRecordSize, 0);
  const int32_t feature = 0x83;  // only the low seven bits are kept
  std::memcpy(bytes.data() + 4, &feature, 4);
  // Sets the low byte of the end record's closing integer, which makes it 1 in little-endian
  // order.
  bytes[8 + 32] = 1;
  lw::SLWUMA_GUICtrlData changes;
  EXPECT_EQ(idle->ReadCalibContentMemory(bytes.data(), static_cast<int32_t>(bytes.size()),
                                         kContentRecords, &changes),
            0);
  EXPECT_EQ(Read(&changes).states.size(), 0u);
  int32_t flags = -1;
  int err = 0;
  ASSERT_EQ(runtime.frontend.GetReducedCalibFeatureFlag(&flags, &err, kWait), 1);
  // 0x83 loses its top bit: 0x83 & 0x7F is 0x03.
  EXPECT_EQ(flags, 0x03);
  EXPECT_EQ(Records().size(), 3u);
  // Neither a block nor flags: nothing touched, the error word still given back.
  EXPECT_EQ(idle->ReadCalibContentMemory(nullptr, 10, kContentRecords, &changes), 0);
  EXPECT_EQ(Read(&changes).word, kContentErrorStream);
  // Clearing the resource list alone, with no presenter running.
  EXPECT_EQ(idle->ClearCalibContent(kContentResourceList, nullptr), 1);
  EXPECT_EQ(Records().size(), 3u);
}

// --- custom resources: saved with the inputs' capture parameters, cleared back to the devices'
// own names

TEST_F(CalibContentTest, CustomResourcesCarryCaptureParametersAndClearBackToDeviceNames) {
  auto* resources = dynamic_cast<CLWDS_LimitedResources*>(Find(kDataSetNameLimitedResources));
  ASSERT_NE(resources, nullptr);
  SLWCaptureResourceList cameras;
  auto* camera = new SLWCaptureResource();
  SetText(camera->plain.devicePath, u"cam\\a");
  camera->plain.bPresent = 1;
  // A recognisable value: a 4 found later in a custom resource shows that the capture parameters
  // were taken from this camera.
  camera->device.info.iMode = 4;
  cameras.PushBack(camera);
  SLWDisplayResourceList displays;
  auto* output = new SLWOutputWindowDef();
  SetText(output->uidStr, u"disp\\1");
  SetText(output->descStr, u"Display 1");
  output->bPresent = 1;
  displays.PushBack(output);
  // Between lock and unlock only EXPECT is used. A failing ASSERT would leave the test with the
  // data set still locked, so the checks of the two ids wait until after the unlock.
  ASSERT_EQ(resources->Lock(true, idle, kWait), 1);
  EXPECT_EQ(resources->WriteLocked(idle, kChannelCaptureResources, &cameras), 1);
  EXPECT_EQ(resources->WriteLocked(idle, kChannelDisplayResources, &displays), 1);
  // The ids are read back because the custom entries below have to refer to the same resources.
  // Reading happens under the lock, and -1 marks a list without exactly one element.
  const int32_t cameraId =
      resources->captures.count == 1 ? resources->captures.head->plain.iResource : -1;
  const int32_t displayId = resources->displays.count == 1 ? resources->displays.head->resID : -1;
  CLWDataSet::UnlockAndNotify(idle, resources, nullptr, false);
  ASSERT_GE(cameraId, 0);
  ASSERT_GE(displayId, 0);

  // The GUI service publishes its own list first; then the front end's names.
  CLWDataSet* gui = Find("SA_GUIService");
  ASSERT_NE(gui, nullptr);
  ASSERT_NE(idle->pGuiService, nullptr);
  // Without this wait the service's own list could arrive after the one written below and replace
  // it.
  ASSERT_NO_FATAL_FAILURE(Barrier(idle->pGuiService));
  SLWCustomResourceList custom;
  // A camera and a display that exist, an input number 99 that does not, and a compound, which has
  // a name but no device string.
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
    entry.fIdentify = kCustomIdentifyId | kCustomIdentifyDisplayName;
    SetText(entry.strDesc, e.name);
    SetText(entry.orgDesc, e.displayName);
    if (!e.uidStr.empty()) {
      SetText(entry.uidStr, e.uidStr);
      // The flag is set only when there is a string, so an entry without one is not identified by
      // empty text.
      entry.fIdentify |= kCustomIdentifyUidStr;
    }
    ASSERT_EQ(custom.vEntries.PushBack(entry), 1);
  }
  ASSERT_EQ(gui->Lock(true, tester.get(), kWait), 1);
  gui->WriteLocked(tester.get(), kChannelCustomResources, &custom);
  CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  // Carries the names from the list to the device resources, so the list has to be written and
  // unlocked first.
  ASSERT_EQ(idle->ApplyCustomNames(nullptr, 0), 1);

  // Saved: the camera's entry carries its current capture parameters, the others none.
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(idle->WriteCalibContentFile(file, kContentCustomResources, nullptr), 1);
  // Writing leaves the position at the end, and ReadRestOfFile reads from the current position.
  std::rewind(file);
  std::vector<uint8_t> bytes;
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
  EXPECT_EQ(stream.customResources[2].info.iMode, -5);

  // Cleared: the names are the devices' own again, down to the device resources.
  ASSERT_EQ(resources->Lock(false, tester.get(), kWait), 1);
  // Confirms that the custom name had reached the resource; otherwise the check for Display 1
  // after the clear would prove nothing.
  EXPECT_EQ(std::u16string(resources->displays.head->descStr), u"Left wall");
  CLWDataSet::UnlockAndNotify(tester.get(), resources, nullptr, false);
  EXPECT_EQ(idle->ClearCalibContent(kContentCustomResources, nullptr), 1);
  SLWCustomResourceList after;
  ASSERT_EQ(gui->Lock(false, tester.get(), kWait), 1);
  gui->ReadLocked(tester.get(), kChannelCustomResources, &after);
  CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  // Clearing keeps all four entries and only puts each name back to its orgDesc. For entry 2 that
  // text is empty, so its name becomes empty.
  ASSERT_EQ(after.vEntries.count, 4);
  EXPECT_EQ(std::u16string(after.vEntries.data[0].strDesc), u"Webcam A");
  EXPECT_EQ(std::u16string(after.vEntries.data[1].strDesc), u"Display 1");
  EXPECT_EQ(std::u16string(after.vEntries.data[2].strDesc), u"");
  ASSERT_EQ(resources->Lock(false, tester.get(), kWait), 1);
  EXPECT_EQ(std::u16string(resources->displays.head->descStr), u"Display 1");
  EXPECT_EQ(std::u16string(resources->captures.head->plain.displayName), u"Webcam A");
  CLWDataSet::UnlockAndNotify(tester.get(), resources, nullptr, false);
  EXPECT_EQ(idle->ClearCalibContent(kContentCustomResources, nullptr), 0) << "nothing is left";

  // A load that does not ask for the custom resources leaves them alone.
  lw::SLWUMA_GUICtrlData ignored;
  // The stream holds custom resources only and the load asks for records only, so there is nothing
  // in common. Any result but a failure is accepted, as the point is the list read afterwards.
  EXPECT_GE(idle->ReadCalibContentMemory(bytes.data(), static_cast<int32_t>(bytes.size()),
                                         kContentRecords, &ignored),
            0);
  // The result is not passed to Read here, so the block has to be freed by hand.
  ignored.Free();
  SLWCustomResourceList untouched;
  ASSERT_EQ(gui->Lock(false, tester.get(), kWait), 1);
  gui->ReadLocked(tester.get(), kChannelCustomResources, &untouched);
  CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  ASSERT_EQ(untouched.vEntries.count, 4);
  EXPECT_EQ(std::u16string(untouched.vEntries.data[0].strDesc), u"Webcam A");

  // Loaded back: each entry found again on this PC takes its name, down to the resources; the
  // one whose device is not here is left out.
  FILE* saved = std::tmpfile();
  ASSERT_NE(saved, nullptr);
  // Uses the bytes saved before the clear, which still contain the custom names, and sends them
  // through the file form of the load.
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), saved), bytes.size());
  std::rewind(saved);
  lw::SLWUMA_GUICtrlData changes;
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
  // The entry for input 99 stays in the list, but its saved name Gone is not applied because no
  // such device was found.
  EXPECT_EQ(std::u16string(loaded.vEntries.data[2].strDesc), u"");
  EXPECT_EQ(std::u16string(loaded.vEntries.data[3].strDesc), u"Dome");
  ASSERT_EQ(resources->Lock(false, tester.get(), kWait), 1);
  // The load has to push the names on to the resources by itself, as ApplyCustomNames is not
  // called again here.
  EXPECT_EQ(std::u16string(resources->displays.head->descStr), u"Left wall");
  EXPECT_EQ(std::u16string(resources->captures.head->plain.displayName), u"Stage camera");
  CLWDataSet::UnlockAndNotify(tester.get(), resources, nullptr, false);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

// The calibration-set file against a running root scheduler: saved, loaded and saved again
// byte for byte, cut, damaged, with super compounds, custom names, custom resources and a
// presentation start list, and as the document's text.
#include "core/api/calibset/calib_content_stream.h"

#include <gtest/gtest.h>

#include "core/api/calibset/calib_content_test_support.h"
#include "core/calibset_xml/calib_record_test_support.h"
#include "core/runtime/records/runtime_option_values.h"

// --- the calibration-set file --------------------------------------------------------------

namespace LWRunTimeEnvironement {
namespace {

TEST_F(CalibSetFileTest, ASetLoadedAndSavedTwiceGivesByteIdenticalFiles) {
  // ASSERT_NO_FATAL_FAILURE is needed around the planting helpers because a fatal assertion inside
  // a helper returns from that helper alone. Without the macro the test would go on with a
  // half-planted set.
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  int err = 0;
  // The feature word is set to a non-zero value before the save and put back to 0 before the load,
  // so finding 0x21 afterwards proves that it came out of the file.
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0x21, &err, kWait), 1);
  const std::string first = (folder / "first.lws").string();
  const std::string second = (folder / "second.lws").string();
  const std::string third = (folder / "third.lws").string();
  ASSERT_EQ(Save(first), 1);
  const std::string text = FileBytes(first);
  ASSERT_GT(text.size(), 36u);
  // The string is built with an explicit length because the expected bytes contain NULs. From the
  // bare literal the string would end at the first NUL and hold one byte instead of four. Read as
  // a little-endian word, the four bytes are 1.
  EXPECT_EQ(text.substr(text.size() - 4), std::string("\x01\0\0\0", 4));

  // The records are placed on this PC's displays, found by their identification.
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  // The records are cleared so that the ones counted after the load can come from nowhere but the
  // file.
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0, &err, kWait), 1);
  Changes seen;
  ASSERT_EQ(Load(first, &seen), 1);
  // One state is reported for each of the five records, and 0 in all of them means that none was
  // left unplaced or refused.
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
  // The count stays at five because the loaded records take the place of the existing ones. A load
  // that appended would leave ten.
  EXPECT_EQ(Records().size(), 5u);
  ASSERT_EQ(Save(third), 1);
  const std::string secondBytes = FileBytes(second);
  const std::string thirdBytes = FileBytes(third);
  // The second file is compared with the third, not with the first, since the first was written
  // before the records were placed on displays. The sizes are checked on their own, and the
  // contents through a plain comparison, so that a failure prints the first difference instead of
  // two whole binary files.
  EXPECT_EQ(secondBytes.size(), thirdBytes.size());
  EXPECT_TRUE(secondBytes == thirdBytes)
      << "a loaded set saves as it was loaded; " << FirstDifference(secondBytes, thirdBytes);
  // Three saves must leave three directory entries. A temporary left behind by any of them, or by
  // a load, would raise the count to four or more.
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
  lw::SLWXmlFileSaveParam param;
  // The parameter object is freshly constructed, so the other save settings go in with their
  // default values and compression is the one setting chosen here.
  param.bUseCompressedXmlFiles = 0;
  int err = 0;
  ASSERT_EQ(runtime.frontend.SetXmlFileSaveParam(param, &err, kWait), 1);
  ASSERT_EQ(Save(raw), 1);
  const std::string packedBytes = FileBytes(packed);
  const std::string rawBytes = FileBytes(raw);
  // Only the empty blocks, which store nothing, keep the mark they were written with.
  const auto count = [](const std::string& bytes, const std::string& text) {
    size_t n = 0;
    // The search resumes one byte behind the last hit and ends when find returns npos, so a text
    // that does not occur counts 0.
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
    return n;
  };
  const std::string compressed = Wide("bCompressed=\"1\"");
  // This pattern ends with the whole of the pattern above, so each empty block is counted by both.
  // With three empty blocks and no other compressed one, both counts are 3. One compressed block
  // that holds data makes the first count 4.
  const std::string empty = Wide("binSize=\"00000000000000000000\" bCompressed=\"1\"");
  // A larger count for the plain mark means that at least one block with data was really
  // compressed. Without this check the raw file could pass although compression had never been on.
  EXPECT_GT(count(packedBytes, compressed), count(packedBytes, empty));
  EXPECT_EQ(count(rawBytes, compressed), count(rawBytes, empty));
  EXPECT_GT(count(rawBytes, Wide("bCompressed=\"0\"")), 0u);
  // The size shows that the blocks differ in their content and not just in their mark.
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
  // Lengths 0 and 1 stand for a file that was created but hardly written. The values around the
  // end of the text check both sides of that border, one byte short, exact and one byte over,
  // since a complete text without its blocks must be refused as well.
  for (size_t length : {size_t{0}, size_t{1}, text / 2, text - 1, text, text + 1, bytes.size() - 37,
                        bytes.size() - 1}) {
    WriteFileBytes(cut, std::string_view(bytes).substr(0, length));
    ExpectRefused(cut, before, 0, "cut at " + std::to_string(length));
  }
  // The uncut file must still load after all the refusals, which shows that a refused load leaves
  // no state behind that blocks the next one.
  ASSERT_EQ(Load(WholePath()), 1);
  EXPECT_EQ(Records().size(), 5u);
}

TEST_F(CalibSetFileTest, AnAgentRefusingToStoreItsDeviceParametersStopsEverySave) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  AddScheduler("REFUSER", 22, 0, [](int*, int32_t* result, int32_t code, intptr_t) {
    // The result is changed for the store request alone. For other messages the agent behaves
    // normally, so the refused save is the one effect it has on the core.
    if (code == AM_STORE_DEVICE_PARAMS) *result = -1;
    return 1;
  });
  // The sections are requested one at a time because the device parameters have to be stored even
  // for a save without records. The flags are part of the file name, so a file left by one round
  // cannot be mistaken for the result of another.
  for (const uint32_t flags : {kContentRecords, kContentResourceList, kContentSelection}) {
    const std::string path = (folder / ("refused" + std::to_string(flags) + ".lws")).string();
    EXPECT_EQ(Save(path, flags), -1) << flags;
    // A refused save must not leave an empty or partial file under the requested name.
    EXPECT_FALSE(std::filesystem::exists(path)) << flags;
  }
}

TEST_F(CalibSetFileTest, TheDispatcherSavesAndLoadsASetByPath) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  const std::string path = (folder / "hall.lws").string();
  // The dispatcher reports in two places: its return value of 1 says that the request was carried
  // out, and the result field inside the request holds 0 for success. Both are checked for the
  // save with code 11 and for the load with code 10.
  SLWUMA_BehaviourRequest save = ContentRequest(11, kContentRecords, path);
  ASSERT_EQ(idle->DispatchRequest(&save), 1);
  EXPECT_EQ(save.result, 0);
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  SLWUMA_BehaviourRequest load = ContentRequest(10, kContentRecords, path);
  ASSERT_EQ(idle->DispatchRequest(&load), 1);
  EXPECT_EQ(load.result, 0);
  EXPECT_EQ(Records().size(), 5u);
  // A core agent's load (category 23) loads the same way.
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  SLWUMA_BehaviourRequest agentLoad = ContentRequest(23, kContentRecords, path);
  agentLoad.origin = 1;
  ASSERT_EQ(idle->DispatchRequest(&agentLoad), 1);
  EXPECT_EQ(Records().size(), 5u);
  // A file that is not a set file loads nothing.
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a set"; }
  // The earlier load request is used again and names the same path. The five records stay because
  // a failing load does not clear what is already there.
  EXPECT_EQ(idle->DispatchRequest(&load), -1);
  EXPECT_EQ(Records().size(), 5u);
}

TEST_F(CalibSetFileTest, ReducedSetOptionsShrinkTheSavedAndTheLoadedCameraImage) {
  auto record = Whole(SingleRecord(0, -1, 20, u"MONITOR\\XYZ\\{g}\\0009"));
  record->MethDesc.tCorrGeom = 2;
  ASSERT_NO_FATAL_FAILURE(lw::testing::FillImage(&record->CamBmp, "cam", 400, 300, 2, 1, 9));
  ASSERT_NO_FATAL_FAILURE(Plant(std::move(record)));
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  // The runtime options are global to the process, so they are copied here and put back at the
  // end. Otherwise the reduced image sizes would carry over into the tests that follow.
  const lw::SLWRuntimeOptionValues options = lw::GlobalRuntimeOptions;
  // With these minimums the camera image of 400 by 300 shrinks by a factor of 3, at which its
  // height reaches 100 and its width becomes 133. A factor of 4 would fit the width to 100 but
  // push the height down to 75, below the minimum.
  lw::GlobalRuntimeOptions.dataDistribution.minImageWidth = 100;
  lw::GlobalRuntimeOptions.dataDistribution.minImageHeight = 100;
  int err = 0;
  lw::SLWXmlFileSaveParam saveParam;
  ASSERT_EQ(runtime.frontend.GetXmlFileSaveParam(&saveParam, &err, kWait), 1);
  // The settings are read from the core and copied, so that the loop changes one field of the real
  // settings and the end of the test can restore them unchanged.
  const lw::SLWXmlFileSaveParam previous = saveParam;
  struct Camera {
    int32_t width = 0, planes = 0, filled = 0;
  };
  // The camera image of the record last stored on display 9.
  const auto loadedCamera = [&] {
    Camera camera;
    // The values are copied into the local structure while the read lock is held. No pointer into
    // the record list may be used once the lock is released, since a load or a clear can then
    // replace the records.
    EXPECT_EQ(abs->Lock(false, tester.get(), kWait), 1);
    const lw::SLWCalibData* n = abs->calibs.head;
    while (n != nullptr && n->next != nullptr) n = n->next;
    // An empty list leaves all three values at 0, which matches no expected case and so shows up
    // as a failure.
    if (n != nullptr) {
      camera.width = n->CamBmp.desc.Width;
      camera.planes = n->CamBmp.planes.count;
      // The first plane may be read only when there is one. An image that lost its planes reports
      // 0, the same as a plane without pixels, and the plane count tells the two apart.
      camera.filled = camera.planes > 0 ? n->CamBmp.planes.data[0]->state : 0;
    }
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
    return camera;
  };
  // Each case gives the reduction bits for saving and for loading, then the expected width, plane
  // count and fill state. Bit 0 acts differently on the two sides: when saving it keeps the plane
  // but drops its pixels, giving 400, 1, 0, and when loading it drops the planes altogether,
  // giving 400, 0, 0.
  struct Case {
    int32_t save, load;
    Camera expected;
  } cases[] = {
      {0, 0, {400, 1, 1}},  // the whole image
      {1, 0, {400, 1, 0}},  // its descriptor without pixels
      {2, 0, {133, 1, 1}},  // scaled to the transport size
      {3, 0, {400, 1, 0}},  // bit 0 wins
      {0, 1, {400, 0, 0}},  // dropped on loading
      {0, 2, {133, 1, 1}},  // scaled on loading
  };
  const std::string path = (folder / "reduced.lws").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "save " << c.save << " load " << c.load);
    // The two sides are configured in different places. The save option goes through the front end
    // into the core's save parameters, while the load option is read from the global runtime
    // options.
    saveParam.fReducedCalibSet = c.save;
    ASSERT_EQ(runtime.frontend.SetXmlFileSaveParam(saveParam, &err, kWait), 1);
    ASSERT_EQ(Save(path), 1);
    // The reduction has to work on a copy of the image. If the save scaled the live record, the
    // width here would be 133 in the third case and the user's image would be lost.
    EXPECT_EQ(loadedCamera().width, 400) << "the live record is only read";
    lw::GlobalRuntimeOptions.fReducedCalibSetLoad = c.load;
    ASSERT_EQ(Load(path), 1);
    const Camera camera = loadedCamera();
    EXPECT_EQ(camera.width, c.expected.width);
    EXPECT_EQ(camera.planes, c.expected.planes);
    EXPECT_EQ(camera.filled, c.expected.filled);
    // The next save starts from the whole image again.
    ASSERT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
    auto again = Whole(SingleRecord(0, -1, 20, u"MONITOR\\XYZ\\{g}\\0009"));
    again->MethDesc.tCorrGeom = 2;
    ASSERT_NO_FATAL_FAILURE(lw::testing::FillImage(&again->CamBmp, "cam", 400, 300, 2, 1, 9));
    ASSERT_NO_FATAL_FAILURE(Plant(std::move(again)));
  }
  ASSERT_EQ(runtime.frontend.SetXmlFileSaveParam(previous, &err, kWait), 1);
  lw::GlobalRuntimeOptions = options;
}

TEST_F(CalibSetFileTest, ASetLoadedOnAPCWithoutDisplaysFails) {
  std::string bytes;
  ASSERT_NO_FATAL_FAILURE(SaveWholeThenClear(0x3, 0x3, &bytes));
  const size_t before = Records().size();
  auto* resources = dynamic_cast<CLWDS_LimitedResources*>(Find(kDataSetNameLimitedResources));
  ASSERT_NE(resources, nullptr);
  // An empty display list takes the place of the real one, so that no record of the file can find
  // the display it belongs to.
  SLWDisplayResourceList none;
  // Writing to a data set follows a fixed order: take the exclusive lock, write, then unlock and
  // notify, with the same agent in all three calls.
  ASSERT_EQ(resources->Lock(true, idle, kWait), 1);
  EXPECT_EQ(resources->WriteLocked(idle, kChannelDisplayResources, &none), 1);
  CLWDataSet::UnlockAndNotify(idle, resources, nullptr, false);
  Changes seen;
  EXPECT_EQ(Load(WholePath(), &seen), -1);
  // The word is masked because it can carry other bits beside the resource error. The return value
  // of -1 alone would not tell this failure from an unreadable file.
  EXPECT_EQ(seen.word & kContentErrorResource, kContentErrorResource);
  EXPECT_EQ(Records().size(), before);
}

// The file keeps no record names: a described display's record takes the display's name where it
// is placed, so that loading the set again replaces the records it stored.
TEST_F(CalibSetFileTest, ASetLoadedTwiceReplacesTheRecordsItStored) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  // The displays are planted with their descriptions here, which is what gives the placed records
  // the names checked at the end.
  ASSERT_NO_FATAL_FAILURE(PlantDisplays(true));
  const std::string path = (folder / "set.lws").string();
  ASSERT_EQ(Save(path), 1);
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  ASSERT_EQ(Load(path), 1);
  const std::string again = (folder / "again.lws").string();
  ASSERT_EQ(Save(again), 1);
  // The two files are loaded in turn and the first one once more. Both must lead to the same
  // names, otherwise records from one file would be added beside those of the other and the count
  // would pass five.
  for (const std::string& file : {path, again, path}) {
    ASSERT_EQ(Load(file), 1) << file;
    EXPECT_EQ(Records().size(), 5u) << file;
  }
  ASSERT_EQ(abs->Lock(false, tester.get(), kWait), 1);
  std::vector<std::u16string> names;
  for (const lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
    // The compound's own record is left out because it does not stand for a display. That leaves
    // four names from the five records.
    if ((n->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0) names.push_back(n->name);
  }
  CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
  // The order of the list depends on how the records were stored, so the names are sorted before
  // they are compared.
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
    std::string broken = bytes;
    const std::string name = Wide(part);
    const size_t at = broken.find(name);
    ASSERT_NE(at, std::string::npos) << part;
    // Characters take two bytes, so offset 2 is the low byte of the second character. The name
    // _CalibBmp becomes _XalibBmp: still well-formed text of the same length, but no longer the
    // part the reader looks for.
    broken[at + 2] = 'X';
    const std::string path = (folder / "broken.lws").string();
    WriteFileBytes(path, broken);
    ExpectRefused(path, before, 0x3, part);
  }
  // A good load after the refusals shows that the root scheduler still works and that no lock or
  // partial state was left behind.
  ASSERT_EQ(Load(WholePath()), 1);
  EXPECT_EQ(Records().size(), 5u);
}
// A super compound number 7 over the display compound number 5 of three displays, beside a
// single display of its own.
class SuperCompoundSetTest : public CalibSetFileTest {
 protected:
  static constexpr uint32_t kAllSections =
      kContentRecords | kContentResourceList | 0x04 | kContentCustomResources | kContentSplits;

  // Plants six records: the five of the plain set and a super compound above them. The link is
  // stored on both sides and the two must agree. The display compound carries the member flag and
  // super number 7, and the super compound holds a node that names display compound 5.
  void PlantSuperSet() {
    ASSERT_NO_FATAL_FAILURE(PlantSet());
    ASSERT_EQ(abs->Lock(true, tester.get(), kWait), 1);
    for (lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
      // The three single members are not touched. They belong to the display compound, and only
      // that compound is a member of the super compound.
      if ((n->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0) continue;
      n->MethDesc.fExtCalib |= kExtCalibSuperCompoundMember;
      n->superCompoundID = 7;
    }
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
    auto super = SingleRecord(lw::kExtCalibSuperCompound, -1, 30, u"MONITOR\\ABC\\{g}\\0001");
    super->superCompoundID = 7;
    super->PrjInfo.Reset();
    const std::u16string name = u"Hall";
    // The whole name is cleared first, since the copy writes four characters and no terminator.
    // Without it, the end of a longer earlier name would stay behind the new one.
    std::fill(std::begin(super->name), std::end(super->name), u'\0');
    std::copy(name.begin(), name.end(), super->name);
    auto* node = new lw::SLWCalibDisplayNode();
    node->tScatterCorr = lw::kScatterCorrMemberCompound;
    // The node type decides what tileID means. With the member compound type it is the number of a
    // display compound, here 5, and Membership reads it back under the same condition.
    node->tileID = 5;
    super->ScatterCalib.PushBack(node);
    ASSERT_NO_FATAL_FAILURE(Plant(Whole(std::move(super))));
  }

  // What a super compound's round trip must give back: kinds, numbers and membership.
  struct Member {
    uint32_t kind;
    int32_t compoundID;
    int32_t superCompoundID;
    std::vector<int32_t> tiles;
    // The default comparison covers all four fields, the tile list included, so comparing two
    // membership lists checks the links as well as the numbers.
    bool operator==(const Member&) const = default;
  };
  // Takes a picture of the record list that can be compared before and after a round trip. The
  // flags are masked down to those that describe kind and membership, so that other bits changed
  // by placing a record do not disturb the comparison.
  std::vector<Member> Membership() {
    std::vector<Member> seen;
    EXPECT_EQ(abs->Lock(false, tester.get(), kWait), 1);
    for (const lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
      Member member{n->MethDesc.fExtCalib &
                        (kMember | lw::kExtCalibDisplayCompound | kExtCalibSuperCompoundMember |
                         lw::kExtCalibSuperCompound | lw::kExtCalibNotListed),
                    n->compoundID,
                    n->superCompoundID,
                    {}};
      for (const lw::SLWCalibDisplayNode* d = n->ScatterCalib.head; d != nullptr; d = d->next) {
        if (d->tScatterCorr == lw::kScatterCorrMemberCompound) member.tiles.push_back(d->tileID);
      }
      seen.push_back(member);
    }
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
    // Sorting makes the result independent of the order in which records were stored. The tiles
    // are not part of the key, so records that agree in the other three values have no fixed order
    // among themselves. That does no harm as long as their tile lists are equal, as with the three
    // plain members.
    std::sort(seen.begin(), seen.end(), [](const Member& a, const Member& b) {
      return std::tie(a.kind, a.compoundID, a.superCompoundID) <
             std::tie(b.kind, b.compoundID, b.superCompoundID);
    });
    return seen;
  }

  bool DataSetExists(const std::string& name) { return Find(name) != nullptr; }

  // The super set on this PC's displays with its compound data sets made; what it holds.
  void PlantSyncedSuperSet(std::vector<Member>* planted) {
    // The order matters: the records must exist and have displays before the synchronisation can
    // make the data sets of their compounds. The result is handed back through a pointer because
    // the fatal assertions used here need a function that returns void.
    ASSERT_NO_FATAL_FAILURE(PlantSuperSet());
    ASSERT_NO_FATAL_FAILURE(PlantDisplays());
    ASSERT_EQ(idle->SyncCompoundDataSets(), 1);
    *planted = Membership();
    // Six is the plain set of five plus the super compound. A smaller number would mean that the
    // synchronisation had dropped a compound as invalid.
    ASSERT_EQ(planted->size(), 6u);
  }

  int LoadAll(const std::string& path) {
    lw::SLWUMA_GUICtrlData changes;
    const int result =
        idle->TransferCalibSetFile(path.c_str(), false, kAllSections, nullptr, &changes);
    changes.Free();
    return result;
  }
};

TEST_F(SuperCompoundSetTest, ASuperCompoundComesBackWithItsNumbersAndSavesByteIdentical) {
  std::vector<Member> planted;
  ASSERT_NO_FATAL_FAILURE(PlantSyncedSuperSet(&planted));
  // The data set names end in the compound numbers, so these checks confirm the numbers 5 and 7 as
  // well as the existence of the data sets.
  EXPECT_TRUE(DataSetExists("MULTIPRJ_COMPOUND_DS_5"));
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
  // The data sets must go together with the records. If they stayed, the same checks after the
  // load would pass without the load having made anything.
  EXPECT_FALSE(DataSetExists("SUPER_COMPOUND_DS_7"));
  EXPECT_FALSE(DataSetExists("MULTIPRJ_COMPOUND_DS_5"));
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0, &err, kWait), 1);

  ASSERT_EQ(LoadAll(first), 1);
  // The numbers 5 and 7 return unchanged because this core still holds the number pairs from the
  // time of the save. The test for another core removes those pairs and expects different numbers.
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
  // Emptying the number pairs makes this core look like one that never saved the file. With the
  // pairs in place the load would recognise the numbers and give back 5 and 7.
  ASSERT_EQ(idle->vIdPairs.Resize(0), 1);

  ASSERT_EQ(LoadAll(path), 1);
  const std::vector<Member> loaded = Membership();
  ASSERT_EQ(loaded.size(), 6u);
  // Both pointers refer to elements of the loaded list, which is constant and therefore cannot
  // move them by growing.
  const Member* compound = nullptr;
  const Member* super = nullptr;
  int32_t members = 0;
  for (const Member& m : loaded) {
    if ((m.kind & lw::kExtCalibDisplayCompound) != 0) compound = &m;
    if ((m.kind & lw::kExtCalibSuperCompound) != 0) super = &m;
  }
  ASSERT_NE(compound, nullptr);
  ASSERT_NE(super, nullptr);
  // The members are counted in a second pass because the fresh compound number must be known
  // first, and in the sorted list a member can stand before its compound.
  for (const Member& m : loaded) {
    if ((m.kind & kMember) != 0 && m.compoundID == compound->compoundID) ++members;
  }
  EXPECT_EQ(members, 3);
  EXPECT_NE(compound->compoundID, 5);
  EXPECT_NE(super->superCompoundID, 7);
  // The link is checked in both directions with the fresh numbers. Had the load renumbered the
  // records but not the node inside the super compound, that node would still name compound 5.
  EXPECT_EQ(compound->superCompoundID, super->superCompoundID);
  EXPECT_EQ(super->tiles, std::vector<int32_t>{compound->compoundID});
  // The names are built from the loaded numbers, since those are not known in advance. The flag
  // chooses between the display compound and the super compound form of the name.
  EXPECT_TRUE(DataSetExists(CompoundDataSetName(false, compound->compoundID)));
  EXPECT_TRUE(DataSetExists(CompoundDataSetName(true, super->superCompoundID)));
}

// The content stream carries the super compound the same way, to a file and to memory.
TEST_F(SuperCompoundSetTest, TheContentStreamGivesTheSuperCompoundBack) {
  std::vector<Member> planted;
  ASSERT_NO_FATAL_FAILURE(PlantSyncedSuperSet(&planted));
  constexpr uint32_t kStreamSections =
      kContentRecords | kContentResourceList | kContentCustomResources | kContentSplits;
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(idle->WriteCalibContentFile(file, kStreamSections, nullptr), 1);
  // Both copies are made before the loop, because its first step clears the records and nothing
  // would be left to save afterwards.
  const std::vector<uint8_t> block = SaveToMemory(kContentRecords);
  // The first pass reads the file and the second the memory block. Each clears the records first,
  // so the second cannot succeed on what the first one loaded.
  for (bool memory : {false, true}) {
    EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1) << memory;
    ASSERT_TRUE(Membership().empty()) << memory;
    lw::SLWUMA_GUICtrlData changes;
    if (memory) {
      EXPECT_EQ(idle->ReadCalibContentMemory(block.data(), static_cast<int32_t>(block.size()),
                                             kContentRecords, &changes),
                1);
    } else {
      // After writing, the stream stands at its end, so it has to go back to the start before it
      // can be read.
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
  // Waits until the GUI service has caught up. Otherwise its own first publication could arrive
  // later and overwrite the list that this test writes.
  ASSERT_NO_FATAL_FAILURE(Barrier(idle->pGuiService));
  ASSERT_NO_FATAL_FAILURE(PlantSuperSet());
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  ASSERT_EQ(idle->SyncCompoundDataSets(), 1);
  const auto names = [&] {
    // Display compounds and super compounds are numbered separately, so both kinds could use the
    // same number. The offset keeps them apart in one map: super compound 7 is stored under 1007
    // and compound 5 under 5.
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
  // The list is read as a copy, changed without holding the lock, and written back whole. The
  // other entries must therefore be kept in the copy, or they would be lost with the write.
  ASSERT_EQ(gui->Lock(false, tester.get(), kWait), 1);
  gui->ReadLocked(tester.get(), kChannelCustomResources, &custom);
  CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  for (const auto& [number, name] :
       {std::pair{5, std::u16string(u"Left wing")}, std::pair{7, std::u16string(u"Big hall")}}) {
    int32_t at = -1;
    ASSERT_EQ(custom.FindByUid(&at, number, kCustomKindCompound), 1) << number;
    SLWCustomResource& entry = custom.vEntries.data[at];
    // The synchronisation has already made these entries with their name flag set, so it is enough
    // to replace the text.
    EXPECT_NE(entry.fParam & kCustomResourceName, 0u);
    std::fill(std::begin(entry.strDesc), std::end(entry.strDesc), u'\0');
    std::copy(name.begin(), name.end(), entry.strDesc);
  }
  ASSERT_EQ(gui->Lock(true, tester.get(), kWait), 1);
  gui->WriteLocked(tester.get(), kChannelCustomResources, &custom);
  CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  int32_t changed = 0;
  ASSERT_EQ(idle->ApplyCustomNames(&changed, 0), 1);
  // Two names were changed and the expected value is still 1, so the output is a flag for any
  // change and not a count.
  EXPECT_EQ(changed, 1);
  const std::map<int32_t, std::u16string> named{{5, u"Left wing"}, {1007, u"Big hall"}};
  EXPECT_EQ(names(), named);

  // A record that lost its name gets it back from its resource when the compounds are synced.
  ASSERT_EQ(abs->Lock(true, tester.get(), kWait), 1);
  for (lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
    if ((n->MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) !=
        0) {
      std::fill(std::begin(n->name), std::end(n->name), u'\0');
      // Both compounds get the same wrong name, which matches neither the original nor the custom
      // one. A correct name after the synchronisation must therefore come from the custom
      // resources.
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
  // The custom resources are cleared together with the records. If they stayed, the names could
  // come from them and the test would not show that the file carries them.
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
  // The buffer is filled with a value that is not a valid character, so the first one left marks
  // the end of what was written. This also shows that no terminator is added: a NUL would become
  // part of the text and break the check of its last characters.
  std::vector<char16_t> buffer(64 * 1024, u'\xFFFF');
  SLWUMA_BehaviourRequest get = ContentRequest(16, kContentRecords);
  get.pWidePath = buffer.data();
  // The capacity is given in bytes, not in characters: 64 times 1024 characters of two bytes make
  // 131072.
  get.extra[0] = static_cast<int32_t>(buffer.size() * sizeof(char16_t));
  ASSERT_EQ(idle->DispatchRequest(&get), 1);
  const auto end = std::find(buffer.begin(), buffer.end(), u'\xFFFF');
  const std::u16string text(buffer.begin(), end);
  const std::u16string declaration = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  EXPECT_EQ(text.substr(0, declaration.size()), declaration);
  // The closing tag has nine characters and the line end two, hence 11. The length is asserted
  // first because the subtraction below would wrap around on a shorter text.
  ASSERT_GE(text.size(), 11u);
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
  // A missing capacity or missing flags give 0, meaning there was nothing to do, while a buffer
  // that is too small is an error and gives -1. The last case shows that the exact size is enough,
  // so no extra room for a terminator is required.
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
    // A body of 10 characters needs 4 bytes for the length word and 22 for the characters with
    // their NUL, 26 in all. The vector starts zeroed, so the terminator is there without being
    // written.
    std::vector<uint8_t> out(sizeof(word) + (body.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(out.data(), &word, sizeof(word));
    std::memcpy(out.data() + sizeof(word), body.data(), body.size() * sizeof(char16_t));
    return out;
  };
  // For loading, the length counts characters, unlike the capacity for saving, which counts bytes.
  // The same number stands in the block and in the request, and the two must agree.
  const int32_t length = static_cast<int32_t>(text.size());
  const auto load = [&](std::vector<uint8_t>* data, int32_t given, Changes* seen) {
    lw::SLWUMA_GUICtrlData changes;
    SLWUMA_BehaviourRequest request = ContentRequest(15, kContentRecords);
    // For this request the path field carries the text block itself and no file name. The given
    // length is a separate parameter so that the cases below can let it differ from the word
    // inside the block.
    request.pWidePath = data->data();
    request.pData = &changes;
    request.extra[0] = given;
    const int result = idle->DispatchRequest(&request);
    *seen = Read(&changes);
    return result;
  };
  const size_t before = Records().size();
  // The word is reset so that 0 after a bad block shows that nothing was applied, and 0x5 after
  // the good one shows that it was read from the text.
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0, &err, kWait), 1);
  // Bad blocks change nothing and say the text could not be read.
  std::u16string broken = text;
  // The closing tag loses one letter and no longer matches the opening one. The length is taken
  // from the shortened text, so this block fails for its content and not for its length.
  broken.replace(broken.find(u"</orvane>"), 9, u"</orvan>");
  struct Bad {
    std::vector<uint8_t> data;
    int32_t given;
    int expected;
  };
  std::vector<Bad> bad;
  // The first two blocks hold a good text but disagree on its length, once with the request one
  // too small and once with the word one too large. The last one agrees on a length of 0, which
  // returns 0 instead of -1 but still sets the stream error.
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
  // The return value speaks about records alone. The feature word is applied although 0 is
  // returned, so 0 without the stream error bit must not be taken for a failed load.
  EXPECT_EQ(load(&good, length, &seen), 0) << "a text without records applies none";
  EXPECT_EQ(FeatureWord(), 0x5);
  EXPECT_EQ(Records().size(), before);
}
// --- the set file's custom resources and presentation start parameters ---------------------

// The set with a running stand-in presenter, custom resources in the GUI service's data set and
// a presentation start list registered with the process descriptions.
class CalibSetSectionsTest : public CalibSetFileTest {
 protected:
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
    // Without this wait the service could publish its own list after a test has set its entries,
    // and so replace them.
    ASSERT_NO_FATAL_FAILURE(Barrier(idle->pGuiService));
  }

  // Builds a named entry and sets the identification flags from what is given. A display with uid
  // -1 and an identification string gets the string flag alone, and a compound with uid 5 and an
  // empty string gets the id flag alone. With both given, both flags are set.
  static SLWCustomResource Entry(int32_t kind, int32_t uid, const std::u16string& uidStr,
                                 const std::u16string& name) {
    SLWCustomResource entry;
    entry.tResource = kind;
    entry.uid = uid;
    entry.fIdentify = uid >= 0 ? kCustomIdentifyId : 0;
    if (!uidStr.empty()) {
      std::copy(uidStr.begin(), uidStr.end(), entry.uidStr);
      entry.fIdentify |= kCustomIdentifyUidStr;
    }
    std::copy(name.begin(), name.end(), entry.strDesc);
    entry.fParam = kCustomResourceName;
    return entry;
  }
  // Replaces the whole list of the GUI service, so entries that are not passed are gone
  // afterwards. An empty list removes them all.
  void SetCustomResources(std::initializer_list<SLWCustomResource> entries) {
    SLWCustomResourceList list;
    for (const SLWCustomResource& entry : entries) ASSERT_EQ(list.vEntries.PushBack(entry), 1);
    ASSERT_EQ(gui->Lock(true, tester.get(), kWait), 1);
    EXPECT_EQ(gui->WriteLocked(tester.get(), kChannelCustomResources, &list), 1);
    CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  }
  // Returns a copy that stays valid after the lock is released. The look-up by name returns
  // pointers into this copy, so the caller has to keep it alive as long as it uses them.
  std::unique_ptr<SLWCustomResourceList> CustomResources() {
    auto list = std::make_unique<SLWCustomResourceList>();
    EXPECT_EQ(gui->Lock(false, tester.get(), kWait), 1);
    gui->ReadLocked(tester.get(), kChannelCustomResources, list.get());
    CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
    return list;
  }
  // Returns the first entry whose kind and whole name both match, or null. The kind is compared as
  // well because a display, a compound and an agent could share a name.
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
    // The description contains the characters that have a meaning in XML, so the round trip also
    // checks that they are escaped on saving and restored on loading.
    const std::u16string desc = u"Show <1> & \"co\"";
    std::copy(desc.begin(), desc.end(), pipe->fixed.Common_Desc);
    lw::SLWPresentResource side;
    side.bUsed = 1;
    side.tResource = lw::kResourceOutput;
    side.tDevice = lw::kResourceDeviceDisplay;
    // At most 259 characters are copied and no terminator is added, so the text ends properly
    // because the rest of the field is zero.
    std::u16string(kSide).copy(side.uidStr, 259);
    ASSERT_EQ(pipe->entries.PushBack(side), 1);
    lw::SLWPresentResource wall;
    wall.bUsed = 1;
    wall.tResource = lw::kResourceOutput;
    wall.tDevice = lw::kResourceDeviceDisplayCompound;
    // The compound is named by its number and the display above by its identification string. The
    // number may be different after a load and then has to be translated, while the string stays
    // the same.
    wall.uid = 5;
    ASSERT_EQ(pipe->entries.PushBack(wall), 1);
    list.nodes.PushBack(pipe);
    ASSERT_EQ(procDesc->Lock(true, idle, kWait), 1);
    EXPECT_EQ(procDesc->WriteLocked(idle, kChannelRegisteredProcDescs, &list.nodes), 1);
    CLWDataSet::UnlockAndNotify(idle, procDesc, nullptr, false);
  }
  // What was posted for the presenter (taken, as the presenter takes it); 0 when nothing.
  int TakePosted(lw::SLWPresentStartParam* node) {
    // The lock is exclusive although this is a read, because reading removes the posted entry. A
    // second call without a new post returns 0, which the tests use to show that nothing more was
    // sent.
    EXPECT_EQ(procDesc->Lock(true, presenter, kWait), 1);
    const int read = procDesc->ReadLocked(presenter, kChannelPostedProcDesc, node);
    CLWDataSet::UnlockAndNotify(presenter, procDesc, nullptr, false);
    return read;
  }
  bool PresenterTold() {
    // Each round waits for one more message than the last and then searches all of those seen so
    // far, so a message that came before the call is found too. The loop ends with false once no
    // further message arrives within the waiting time.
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
    // The change data is read before the optional output is looked at, so callers that pass no
    // output go through the same steps as the others.
    const Changes read = Read(&changes);
    if (seen != nullptr) *seen = read;
    return result;
  }
  int LoadText(const std::u16string& text, uint32_t flags, Changes* seen = nullptr) {
    // The block has the layout the text load expects: a length word counted in characters, the
    // text, and a NUL that comes from the zeroed vector.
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
  // Elements are numbered from 0, so the third custom resource carries number 2, and finding it
  // means that all three were written.
  EXPECT_NE(firstBytes.find(Wide("<CostumResourceParam no=\"2\"")), std::string::npos);
  EXPECT_NE(firstBytes.find(Wide("<PresentStartParam no=\"0\"")), std::string::npos);
  // Of the special characters, the opening bracket, the ampersand and the quote are escaped. The
  // closing bracket is written as it is.
  EXPECT_NE(firstBytes.find(Wide("Show &lt;1> &amp; &quot;co&quot;")), std::string::npos);
  EXPECT_LT(firstBytes.find(Wide("<PresentStartParam")), firstBytes.find(Wide("<CalibSet")));

  // Everything the set carries is taken away or renamed, then loaded back.
  EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
  // The display and the presenter get other names, and the compound's entry is left out. After the
  // load the two old names must have been replaced and the missing one added.
  ASSERT_NO_FATAL_FAILURE(
      SetCustomResources({Entry(kCustomKindDisplay, -1, kSide, u"Old side"),
                          Entry(kCustomKindAgent, presenter->entityId, u"", u"Old show")}));
  ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(0, &err, kWait), 1);

  // A cut file applies none of it.
  const std::string cut = (folder / "cut.lws").string();
  // The closing tag with its line end has 11 characters, or 22 bytes, so this is the offset just
  // behind the text.
  const size_t text = firstBytes.find(Wide("</orvane>\r\n")) + 22;
  // The three cuts fall inside the text, before its last character, and seven bytes into what
  // follows it. In the last one the document is complete and could be parsed, yet none of its
  // sections may be applied because the rest of the file is missing.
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
  // The pipe's second entry refers to the compound by number. It has to match the number under
  // which the compound's custom name was stored, or the presenter would be sent to a compound that
  // does not exist here.
  EXPECT_EQ(posted.entries.data[1].uid, wall->uid);
  EXPECT_TRUE(PresenterTold());

  // Saved with everything, loaded and saved again: the two saves are the same bytes.
  ASSERT_EQ(Save(second, kAll), 1);
  ASSERT_EQ(LoadWith(second, kAll), 1);
  // The display renamed by the first load still has one record: the loaded one replaces it.
  EXPECT_EQ(Records().size(), 5u);
  // The post of the second load is taken and checked here, after the one from the first load was
  // already removed, so it cannot be a leftover.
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
  const int32_t extra[4] = {static_cast<int32_t>(buffer.size() * sizeof(char16_t)), 0, 0, 0};
  ASSERT_EQ(idle->GetCalibSetXmlText(buffer.data(), extra, kAll), 1);
  const std::u16string text(buffer.begin(), std::find(buffer.begin(), buffer.end(), u'\xFFFF'));
  EXPECT_NE(text.find(u"<CostumResourceParam no=\"0\""), std::u16string::npos);
  EXPECT_NE(text.find(u"strDesc=\"Stage\""), std::u16string::npos);
  EXPECT_NE(text.find(u"<PresentStartParam no=\"0\""), std::u16string::npos);
  // The records are asked for as part of all sections, but the text form leaves them out.
  EXPECT_EQ(text.find(u"<CalibSet"), std::u16string::npos);
  // The registered list is given back after it was read.
  lw::SLWPresentStartParamList registered;
  ASSERT_EQ(procDesc->Lock(true, idle, kWait), 1);
  EXPECT_EQ(procDesc->ReadLocked(idle, kChannelRegisteredProcDescs, &registered.nodes), 1);
  CLWDataSet::UnlockAndNotify(idle, procDesc, nullptr, false);
  EXPECT_EQ(registered.nodes.Count(), 1);
}

TEST_F(CalibSetSectionsTest, UnreadableSectionsAreLeftOutAndTheRestLoads) {
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  const std::string number = std::to_string(presenter->entityId);
  // The number consists of plain digits, so widening it character by character gives the right
  // text.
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
  // Starting from an empty list makes sure that a name found afterwards came from the text.
  ASSERT_NO_FATAL_FAILURE(SetCustomResources({}));
  Changes seen;
  EXPECT_EQ(LoadText(text, kContentResourceList | kContentCustomResources, &seen), 1)
      << "the presentation list alone counts as loaded";
  EXPECT_EQ(seen.word & kContentErrorStream, 0);
  lw::SLWPresentStartParam posted;
  ASSERT_EQ(TakePosted(&posted), 1);
  EXPECT_EQ(std::u16string(posted.fixed.Common_Desc), u"Kept");
  ASSERT_EQ(posted.entries.count, 1);
  // Both pipes in the text name the same presenter, so a wrongly posted first one would show up
  // either here or as the wrong description above.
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

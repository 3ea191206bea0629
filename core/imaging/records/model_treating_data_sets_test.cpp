// The 3D-model treating data sets: catalogue numbers and the channels each serves, values read
// fresh, after a write without data and after release, arrays of another element size refused,
// and the treatment phase of channel 204 through the agent registry.
#include "core/imaging/records/model_treating_data_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/registry_test_support.h"
#include "core/imaging/records/data_set_table_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing_support::ScopedAllocationFailure;
using testing::ExpectServedChannels;

using ModelTreatingDataSetTest = testing::OwnedDataSetTest;

// The first number list holds the channels that answer a read, the second those that answer a
// write. 196, 204 and 206 stand only in the first: the phase of 204 is worked out while it is
// read, and 206 hands out the address of the view array, so there is nothing to write to.
TEST_F(ModelTreatingDataSetTest, EachClassHasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  auto data = MakeDataSet<CLWDS_3DModelTreatingData>(owner.get(), "SA_3DMODELTREATING");
  ExpectServedChannels(data.get(), "CLWDS_3DModelTreatingData", owner.get(),
                       {1, 2, 98, 179, 180, 187, 188, 195, 196, 204, 205, 206},
                       {1, 2, 98, 179, 180, 187, 188, 195, 205});
  auto exchange =
      MakeDataSet<CLWDS_3DModelTreatingExchange>(owner.get(), "SA_3DMODELTREATING_EXCHANGE");
  // 190 and 192 hand out the addresses of the mesh and the content and so take no write, while 189
  // and 191 copy in both directions.
  ExpectServedChannels(exchange.get(), "CLWDS_3DModelTreatingExchange", owner.get(),
                       {189, 190, 191, 192}, {189, 191});
}

// Three passes take the defaults through three origins. Pass 0 finds them after creation, writes
// values and releases; pass 1 must find them again after the release, writes values and then
// writes without data; pass 2 must find them after those writes. A reset done in one pass is thus
// checked by the first read of the next.
TEST_F(ModelTreatingDataSetTest, RecordChannelsFreshAfterAWriteWithoutDataAndAfterRelease) {
  // Each channel: the words it reads fresh (its default) and a value any agent may write.
  struct Case {
    LWDataSetChannel channel;
    // The length of this list is also the size of the read buffer, so it must cover the whole
    // record of the channel: channel 98 copies four words, channel 180 six. A shorter list would
    // let the read run past the buffer.
    std::vector<int32_t> fresh;
    std::vector<int32_t> written;
  };
  const std::vector<Case> cases = {
      {1, {-1, 7}, {4, 2}},
      {2, {-1, 7}, {5, 3}},
      {98, {100, 0, 10, 0}, {50, 1, 2, 30}},
      {180, {-1, 39, 0, 0, 0, 0}, {12, 4, 3, 7, 1, 1}},
      {188, {0}, {9}},
  };
  auto ds = MakeDataSet<CLWDS_3DModelTreatingData>(owner.get(), "SA_3DMODELTREATING");
  for (int pass = 0; pass < 3; ++pass) {
    for (const Case& c : cases) {
      // -99 occurs nowhere in the table, so a read that answered 1 without copying anything would
      // show up in the comparison.
      std::vector<int32_t> words(c.fresh.size(), -99);
      ASSERT_EQ(ds->ReadChannel(c.channel, words.data(), other.get()), 1) << c.channel;
      EXPECT_EQ(words, c.fresh) << "channel " << c.channel << " pass " << pass;
      ASSERT_EQ(ds->WriteChannel(c.channel, c.written.data(), other.get()), 1) << c.channel;
      ASSERT_EQ(ds->ReadChannel(c.channel, words.data(), other.get()), 1);
      EXPECT_EQ(words, c.written) << c.channel;
      // Pass 1 resets by writing without data. Each channel does so right after its own check, so
      // the next pass sees the defaults without a release in between.
      if (pass == 1) {
        ASSERT_EQ(ds->WriteChannel(c.channel, nullptr, other.get()), 1);
      }
    }
    if (pass == 0) {
      // Back to the defaults by release, then created again.
      Recreate(ds.get(), "SA_3DMODELTREATING");
    }
  }
}

// The record is read first and changed afterwards, so the members left alone carry the data set's
// own defaults into the write.
TEST_F(ModelTreatingDataSetTest, TreatParamResetsToItsDefaults) {
  auto ds = MakeDataSet<CLWDS_3DModelTreatingData>(owner.get(), "SA_3DMODELTREATING");
  lw::SLW3DModelTreatParam param;
  ASSERT_EQ(ds->ReadChannel(kChannelModelTreatParam, &param, nullptr), 1);
  param.firstKind = 1;
  std::strcpy(param.firstPath, "/models/dome.obj");
  param.rect[0] = 3.0f;
  param.model.edgeDiff = 7.0f;
  param.fFlags = 0x1ff;
  ASSERT_EQ(ds->WriteChannel(kChannelModelTreatParam, &param, other.get()), 1);
  lw::SLW3DModelTreatParam back;
  ASSERT_EQ(ds->ReadChannel(kChannelModelTreatParam, &back, nullptr), 1);
  // Comparing the whole record also covers the members that were not changed above.
  EXPECT_EQ(std::memcmp(&back, &param, sizeof(param)), 0);
  ASSERT_EQ(ds->WriteChannel(kChannelModelTreatParam, nullptr, other.get()), 1);
  ASSERT_EQ(ds->ReadChannel(kChannelModelTreatParam, &back, nullptr), 1);
  EXPECT_EQ(back.firstKind, 0);
  EXPECT_EQ(back.firstPath[0], 0);
  EXPECT_EQ(back.fFlags, 0u);
  // Several defaults are not zero, so a write without data must restore them and not just clear
  // the record: options is 1, rect runs between -1000 and 1000, and the model values are 200000,
  // 0.1 and 1.
  EXPECT_EQ(back.options, 1u);
  EXPECT_EQ(back.rect[0], -1000.0f);
  EXPECT_EQ(back.rect[1], 1000.0f);
  EXPECT_EQ(back.rect[2], 1000.0f);
  EXPECT_EQ(back.rect[3], -1000.0f);
  EXPECT_EQ(back.model.maxVertexPerSubMeshQ, 200000);
  EXPECT_EQ(back.model.edgeDiff, 0.1f);
  EXPECT_EQ(back.model.bFillAbsentDisplValues, 1);
}

TEST_F(ModelTreatingDataSetTest, ArrayChannelsCopyAndRefuseAnotherElementSize) {
  auto ds = MakeDataSet<CLWDS_3DModelTreatingData>(owner.get(), "SA_3DMODELTREATING");
  {
    // Fresh: every list empty.
    ValueIdList values;
    values.Init();
    // One element is put in beforehand, so that the count of 0 after the read proves that the
    // empty list replaced the caller's content. The 3 in iWord0 below serves the same purpose.
    values.PushBack(1);
    ASSERT_EQ(ds->ReadChannel(kChannelValueList, &values, nullptr), 1);
    EXPECT_EQ(values.count, 0);
    ViewAssignmentArray views;
    views.Init();
    ASSERT_EQ(ds->ReadChannel(kChannelViewAssignments, &views, nullptr), 1);
    EXPECT_EQ(views.count, 0);
    lw::SLWContentSpaceInfoList spaces;
    spaces.iWord0 = 3;
    ASSERT_EQ(ds->ReadChannel(kChannelContentSpaceList, &spaces, nullptr), 1);
    EXPECT_EQ(spaces.iWord0, 0);
    // The second word of a fresh list is 4 and not 0. It is looked at again after the release at
    // the end of this test, where zeroing the record would lose it.
    EXPECT_EQ(ds->contentSpaces.iWord1, 4);
  }
  // Integer list.
  ValueIdList values;
  values.Init();
  for (int32_t v : {3, 1, 4}) values.PushBack(v);
  ASSERT_EQ(ds->WriteChannel(kChannelValueList, &values, other.get()), 1);
  ValueIdList back;
  back.Init();
  ASSERT_EQ(ds->ReadChannel(kChannelValueList, &back, other.get()), 1);
  ASSERT_EQ(back.count, 3);
  EXPECT_EQ(back[2], 4);
  ValueIdList foreign;
  foreign.Init();
  foreign.PushBack(9);
  // The list's elements are four bytes wide. Claiming 8 makes the array unusable for a copy, and
  // the channel must notice this from the element size alone, as it gets only an untyped pointer.
  foreign.elementSize = 8;
  EXPECT_EQ(ds->WriteChannel(kChannelValueList, &foreign, other.get()), -1);
  EXPECT_EQ(ds->values.count, 3) << "unchanged";
  // The check works in the other direction too: here the caller's array is the destination, and
  // its element size is the one that does not fit.
  EXPECT_EQ(ds->ReadChannel(kChannelValueList, &foreign, other.get()), -1);
  ASSERT_EQ(ds->WriteChannel(kChannelValueList, nullptr, other.get()), 1);
  EXPECT_EQ(ds->values.count, 0);

  // View assignments: new elements have target kind 5.
  ViewAssignmentArray views;
  views.Init();
  lw::SLWViewAssignment* view = views.AddNew();
  // AddNew() gives null when it gets no memory, so the pointer is checked before the view is
  // touched.
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->targetKind, 5);
  std::strcpy(view->viewName, "LEFT");
  ASSERT_EQ(ds->WriteChannel(kChannelViewAssignments, &views, other.get()), 1);
  ViewAssignmentArray viewsBack;
  viewsBack.Init();
  ASSERT_EQ(ds->ReadChannel(kChannelViewAssignments, &viewsBack, nullptr), 1);
  ASSERT_EQ(viewsBack.count, 1);
  EXPECT_STREQ(viewsBack[0].viewName, "LEFT");
  // An address channel fills a pointer, so it is given the address of one. What comes back is the
  // member itself, so later writes to channel 205 show through it without another read.
  ViewAssignmentArray* address = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelViewAssignmentsAddress, &address, nullptr), 1);
  EXPECT_EQ(address, &ds->views);
  views.elementSize = 1000;
  EXPECT_EQ(ds->WriteChannel(kChannelViewAssignments, &views, other.get()), -1);
  // The size is put back because the array lives on to the end of the test and has to describe its
  // own storage correctly again.
  views.elementSize = sizeof(lw::SLWViewAssignment);
  {
    // The data set holds one view and this array has no storage yet, so the copy has to allocate,
    // which fails while the guard exists. The block ends the failure before the next steps need
    // memory.
    ViewAssignmentArray empty;
    ScopedAllocationFailure failing;
    EXPECT_EQ(ds->ReadChannel(kChannelViewAssignments, &empty, nullptr), -1)
        << "no memory for the copy";
  }

  // Content spaces: the first word travels with the entries; no data frees them.
  lw::SLWContentSpaceInfoList spaces;
  spaces.iWord0 = 2;
  lw::SLWContentSpaceEntry info{};
  info.width = 1920;
  spaces.entries.PushBack(info);
  ASSERT_EQ(ds->WriteChannel(kChannelContentSpaceList, &spaces, other.get()), 1);
  lw::SLWContentSpaceInfoList spacesBack;
  ASSERT_EQ(ds->ReadChannel(kChannelContentSpaceList, &spacesBack, nullptr), 1);
  EXPECT_EQ(spacesBack.iWord0, 2);
  ASSERT_EQ(spacesBack.entries.count, 1);
  EXPECT_EQ(spacesBack.entries[0].width, 1920);
  // The element size that counts here is that of the array inside the record, so the check has to
  // reach into the member.
  spaces.entries.elementSize = 4;
  EXPECT_EQ(ds->WriteChannel(kChannelContentSpaceList, &spaces, other.get()), -1);
  ASSERT_EQ(ds->WriteChannel(kChannelContentSpaceList, nullptr, other.get()), 1);
  // Without data the first word goes back to 0 together with the entries; clearing the array alone
  // would leave the 2 written above.
  EXPECT_EQ(ds->contentSpaces.iWord0, 0);
  EXPECT_EQ(ds->contentSpaces.entries.count, 0);

  // Release frees every array.
  ASSERT_EQ(ds->WriteChannel(kChannelValueList, &values, other.get()), 1);
  ASSERT_EQ(ds->Release(), 1);
  EXPECT_EQ(ds->values.count, 0);
  EXPECT_EQ(ds->views.count, 0);
  // A null pointer shows that the storage itself was given back; a count of 0 alone would also fit
  // an array that was merely emptied.
  EXPECT_EQ(ds->values.data, nullptr);
  EXPECT_EQ(ds->contentSpaces.iWord1, 4);
}

// The mesh and the calibration-set content are written, copied back, reached through their
// addresses, cleared and released in turn. The two differ in what a write without data leaves
// behind: the mesh keeps its header, the content loses its path as well.
TEST_F(ModelTreatingDataSetTest, ExchangeCopiesMeshAndContentAndHandsOutTheirAddresses) {
  auto ds = MakeDataSet<CLWDS_3DModelTreatingExchange>(owner.get(), "X_EXCHANGE");
  lw::SLWModelMesh mesh;
  EXPECT_EQ(mesh.header.placement.fCreateMesh, 7);
  EXPECT_FALSE(mesh.HasGeometry());
  // One part, one vertex and one index are enough for HasGeometry() to answer true on the copy
  // read back below.
  mesh.parts.AddNew();
  mesh.vertices.PushBack(lw::SLWModelVertex{1, 2, 3, 0, 0, 1});
  mesh.indices.PushBack(0);
  std::strcpy(mesh.header.path, "/models/wall.obj");
  ASSERT_EQ(ds->WriteChannel(kChannelModelMesh, &mesh, other.get()), 1);
  lw::SLWModelMesh back;
  ASSERT_EQ(ds->ReadChannel(kChannelModelMesh, &back, other.get()), 1);
  EXPECT_TRUE(back.HasGeometry());
  EXPECT_STREQ(back.header.path, "/models/wall.obj");
  // The part was added and left untouched, so its copy shows what a new part starts with: bUse 1
  // and 1.0 at index 5 of its matrix.
  EXPECT_EQ(back.parts[0].bUse, 1);
  EXPECT_EQ(back.parts[0].matrix[5], 1.0f);
  EXPECT_EQ(back.vertices[0].z, 3.0f);
  lw::SLWModelMesh foreign;
  // One array with another element size is enough to refuse the whole mesh, whether it is the
  // destination of a read or the source of a write.
  foreign.vertices.elementSize = 12;
  EXPECT_EQ(ds->ReadChannel(kChannelModelMesh, &foreign, other.get()), -1);
  EXPECT_EQ(ds->WriteChannel(kChannelModelMesh, &foreign, other.get()), -1);
  // Without data the arrays are freed; the header stays.
  ASSERT_EQ(ds->WriteChannel(kChannelModelMesh, nullptr, other.get()), 1);
  EXPECT_EQ(ds->mesh.vertices.data, nullptr);
  EXPECT_EQ(ds->mesh.parts.count, 0);
  EXPECT_STREQ(ds->mesh.header.path, "/models/wall.obj");
  lw::SLWModelMesh* meshAddress = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelModelMeshAddress, &meshAddress, nullptr), 1);
  EXPECT_EQ(meshAddress, &ds->mesh);

  // Calibration-set content: a deep copy whose displays point at the copied compounds.
  lw::SLWCalibSetContent content;
  std::strcpy(content.path, "/sets/hall.xml");
  auto* compound = new lw::SLWCalibSetCompound();
  compound->id = 3;
  compound->kind = 3;
  // Each display is entered twice, in the list of its compound and in the flat list of the
  // content, and points back to the compound. A copy has to rebuild all three links among its own
  // objects.
  for (int32_t id : {10, 11}) {
    auto* display = new lw::SLWCalibSetDisplay();
    display->displayId = id;
    display->owner = compound;
    compound->displays.PushBack(display);
    content.displays.PushBack(display);
  }
  content.compounds.PushBack(compound);
  ASSERT_EQ(ds->WriteChannel(kChannelCalibSetContent, &content, other.get()), 1);
  lw::SLWCalibSetContent* contentAddress = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelCalibSetContentAddress, &contentAddress, nullptr), 1);
  ASSERT_EQ(contentAddress, &ds->content) << "the address, not a copy";
  ASSERT_EQ(contentAddress->displays.count, 2);
  EXPECT_EQ(contentAddress->displays[1]->displayId, 11);
  // The owner must be the compound of the copy. A copy that took the pointers over as they are
  // would lead back to the caller's compound, which the next check rules out.
  EXPECT_EQ(contentAddress->displays[1]->owner, contentAddress->compounds.head);
  EXPECT_NE(contentAddress->compounds.head, compound);
  EXPECT_STREQ(contentAddress->path, "/sets/hall.xml");
  lw::SLWCalibSetContent copy;
  ASSERT_EQ(ds->ReadChannel(kChannelCalibSetContent, &copy, nullptr), 1);
  ASSERT_EQ(copy.compounds.count, 1);
  EXPECT_EQ(copy.compounds.head->id, 3);
  // The second copy, from the data set to the caller, is held to the same rule: its displays
  // belong to its own compound and not to the one in the data set.
  EXPECT_EQ(copy.displays[0]->owner, copy.compounds.head);
  {
    lw::SLWCalibSetContent failed;
    ScopedAllocationFailure failing;
    EXPECT_EQ(ds->ReadChannel(kChannelCalibSetContent, &failed, nullptr), -1);
  }
  ASSERT_EQ(ds->WriteChannel(kChannelCalibSetContent, nullptr, other.get()), 1);
  EXPECT_EQ(ds->content.compounds.count, 0);
  EXPECT_EQ(ds->content.displays.count, 0);
  // Unlike the mesh header above, the path is gone after a write without data.
  EXPECT_EQ(ds->content.path[0], 0);

  // Release frees mesh and content.
  ASSERT_EQ(ds->WriteChannel(kChannelModelMesh, &mesh, other.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelCalibSetContent, &content, other.get()), 1);
  ASSERT_EQ(ds->Release(), 1);
  EXPECT_EQ(ds->mesh.vertices.data, nullptr);
  // The release also resets the header, which the write without data had kept.
  EXPECT_EQ(ds->mesh.header.path[0], 0);
  EXPECT_EQ(ds->content.compounds.count, 0);
}

// Channel 204 asks the agent registry for the owner's activity and workflow step.
class TreatmentPhaseTest : public registry_testing::RegistryTest {
 protected:
  // Gives the data set a core, so that a read of channel 204 can reach the agent registry, and the
  // time-out with which that read waits for the registry's lock. Creation is checked with EXPECT
  // because the ASSERT macros of GoogleTest cannot be used in a function that returns a value.
  std::unique_ptr<CLWDS_3DModelTreatingData> MakeFor(CLWAgent* dataSetOwner,
                                                     uint32_t timeout = registry_testing::kWait) {
    auto ds = std::make_unique<CLWDS_3DModelTreatingData>();
    CLWDataSetCreateParam param;
    param.SetName("SA_3DMODELTREATING");
    param.entityId = 5000;
    param.core = &runtime;
    param.timeout = timeout;
    param.pOwner = dataSetOwner;
    EXPECT_EQ(ds->Create(&param), 1) << param.error;
    return ds;
  }
  static SLWTreatmentPhase Phase(CLWDataSet* ds) {
    // No phase has the value -1, so a read that answered 1 but filled in nothing would be noticed.
    SLWTreatmentPhase phase{-1, -1, -1};
    EXPECT_EQ(ds->ReadChannel(kChannelTreatmentPhase, &phase, nullptr), 1);
    return phase;
  }
};

// The three words are checked with EXPECT, so one mismatch does not hide the others. The text
// names the case, since a failure is reported at these lines and not at the call.
void ExpectPhase(const SLWTreatmentPhase& phase, int32_t p, int32_t value, int32_t count,
                 const char* what) {
  EXPECT_EQ(phase.phase, p) << what;
  EXPECT_EQ(phase.value, value) << what;
  EXPECT_EQ(phase.count, count) << what;
}

TEST_F(TreatmentPhaseTest, EveryWorkflowStepRangeMapsToItsPhase) {
  CLWAgent* treating = AddScheduler("SA_3DMODELTREATING", kAgentType3DModelTreating);
  const int32_t id = treating->entityId;
  auto ds = MakeFor(treating);
  SLWAgentRegistry& registry = runtime.agentRegistry;
  // Word 0 is the maximum and word 3 the position, so steps 14 to 18 must give {4, 33, 80}.
  int32_t progress[4] = {80, 0, 10, 33};
  ASSERT_EQ(ds->WriteChannel(kChannelProgress, progress, nullptr), 1);

  ASSERT_EQ(registry.ReportActivity(kActivityInactive, id, registry_testing::kWait), 1);
  // Step 7 on its own would give {2, 6, 12}. The expected zeros therefore show that inactivity is
  // decided before the step is looked at.
  ASSERT_EQ(registry.ReportStep(7, id, registry_testing::kWait), 1);
  ExpectPhase(Phase(ds.get()), 0, 0, 0, "registered but inactive");

  ASSERT_EQ(registry.ReportActivity(kActivityActive, id, registry_testing::kWait), 1);
  struct Case {
    int32_t step;
    SLWTreatmentPhase phase;
  };
  // The steps sit on the edges of the ranges and just outside them. Within phase 2 the value is
  // the step less 1, so step 2 gives 1 and step 12 gives 11 of 12; in phase 5 it is the step less
  // 18, so 19 and 20 give 1 and 2. Steps 0, 21 and -3 belong to no range and read as zeros.
  const Case cases[] = {
      {0, {0, 0, 0}},  {1, {1, 0, 0}},    {2, {2, 1, 12}},   {7, {2, 6, 12}},   {12, {2, 11, 12}},
      {13, {3, 0, 0}}, {14, {4, 33, 80}}, {16, {4, 33, 80}}, {18, {4, 33, 80}}, {19, {5, 1, 2}},
      {20, {5, 2, 2}}, {21, {0, 0, 0}},   {-3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(registry.ReportStep(c.step, id, registry_testing::kWait), 1);
    const std::string what = "step " + std::to_string(c.step);
    ExpectPhase(Phase(ds.get()), c.phase.phase, c.phase.value, c.phase.count, what.c_str());
  }
  // The progress is read at the time of the read.
  ASSERT_EQ(registry.ReportStep(16, id, registry_testing::kWait), 1);
  progress[3] = 41;
  ASSERT_EQ(ds->WriteChannel(kChannelProgress, progress, nullptr), 1);
  ExpectPhase(Phase(ds.get()), 4, 41, 80, "new position");
  EXPECT_EQ(ds->WriteChannel(kChannelTreatmentPhase, progress, nullptr), -1) << "read only";

  // Read the way agents read it: under a shared hold of the started data set.
  int error = 0;
  ASSERT_EQ(ds->Start(&error), 1) << error;
  // The shared hold is taken before the read, which then takes the registry's lock inside it. This
  // is the order to keep: data set first, registry second.
  ASSERT_EQ(ds->Lock(false, treating, registry_testing::kWait), 1);
  SLWTreatmentPhase locked{-1, -1, -1};
  EXPECT_EQ(ds->ReadLocked(treating, kChannelTreatmentPhase, &locked), 1);
  ExpectPhase(locked, 4, 41, 80, "read under the data set's lock");
  EXPECT_EQ(CLWDataSet::UnlockAndNotify(treating, ds.get(), nullptr, false), 1);
}

// Each failure is set up separately, first the lock and then the flag, with the other condition in
// order, so each must lead to phase 6 by itself.
TEST_F(TreatmentPhaseTest, ARegistryThatCannotBeReadGivesSix) {
  CLWAgent* treating = AddScheduler("SA_3DMODELTREATING", kAgentType3DModelTreating);
  ASSERT_EQ(runtime.agentRegistry.ReportStep(7, treating->entityId, registry_testing::kWait), 1);
  // A short time-out: the registry's lock is held by a writer for the whole read.
  auto ds = MakeFor(treating, 20);
  // This read has to succeed first. It shows that the record exists and its step is known, so the
  // 6 that follows can come only from the held lock.
  ExpectPhase(Phase(ds.get()), 2, 6, 12, "readable");
  ASSERT_EQ(runtime.agentRegistry.lock.Lock(true, registry_testing::kWait), 1);
  ExpectPhase(Phase(ds.get()), 6, 0, 0, "status list locked by a writer");
  ASSERT_EQ(runtime.agentRegistry.lock.Unlock(), 1);
  // The lock is free again at this point, so the cleared flag alone must make the read give 6.
  runtime.agentRegistry.bInitialised = 0;
  ExpectPhase(Phase(ds.get()), 6, 0, 0, "registry not initialised");
  // The flag is set back while the test still runs, before the fixture takes the runtime down.
  runtime.agentRegistry.bInitialised = 1;
}

// Three ways of having no usable status record: a registered owner of type 12 instead of 19, an
// owner of type 19 that was not entered in the registry, and no owner at all. All of them must
// read as unknown, not as inactive.
TEST_F(TreatmentPhaseTest, OwnersWithoutATreatingStatusRecordReadSix) {
  CLWAgent* presenter = AddScheduler("SA_PRESENTER", 12);
  // The presenter reports the step that would mean phase 2 for a treating scheduler, so only its
  // agent type can be the reason for the 6.
  ASSERT_EQ(runtime.agentRegistry.ReportStep(7, presenter->entityId, registry_testing::kWait), 1);
  auto ofOtherType = MakeFor(presenter);
  ExpectPhase(Phase(ofOtherType.get()), 6, 0, 0, "owner of another agent type");

  auto unregisteredOwner = MakeAgent(&runtime, "SA_LOOSE", kRoleScheduler, 19);
  auto unregistered = MakeFor(unregisteredOwner.get());
  ExpectPhase(Phase(unregistered.get()), 6, 0, 0, "owner without status record");

  // A data set is created with an owner; one whose owner was cleared reads the same.
  auto ownerless = MakeFor(presenter);
  // The owner is cleared after the creation, so the read itself has to cope with a null pointer.
  ownerless->pOwner = nullptr;
  ExpectPhase(Phase(ownerless.get()), 6, 0, 0, "no owner");
}

}  // namespace
}  // namespace LWRunTimeEnvironement

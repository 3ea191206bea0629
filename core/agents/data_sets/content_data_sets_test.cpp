// The media-control, content-cache and script-host data sets: catalogue numbers and served
// channels, deep copies of the media-control record, the content-cache requests handed to the
// store with their requesting agent (also without the data-set lock), and the script host's
// owner-only state whose link word never stays set.
#include "core/agents/data_sets/content_data_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/channel_table_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing_support::ScopedAllocationFailure;
using testing::DataSetTest;
using testing::TestAgent;

// Two agents cover the ownership rules: owner holds the data sets, and other stands for an agent
// that merely reads or tries to write.
class ContentDataSetTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("SA_OWNER");
  std::unique_ptr<TestAgent> other = MakeAgent("SA_OTHER");

  template <typename T>
  std::unique_ptr<T> Make(const char* name) {
    return MakeDataSet<T>(owner.get(), name);
  }
};

// A store that records what it is handed and answers with the command number as error.
struct Call {
  int32_t command;
  CLWAgent* requester;
};
// The data set owns its store, so the records are kept in vectors outside it that the test can
// inspect. Both pointers must be set before the first call.
struct RecordingStore : LWContentCacheStore {
  std::vector<Call>* calls;
  std::vector<CLWAgent*>* removed;
  int Execute(lw::SLWContentCacheRequest* request, CLWAgent* requester) override {
    calls->push_back({request->tOp, requester});
    // Adding 100 gives each command its own answer, so command 3 must come back as 103 and cannot
    // be mistaken for an untouched field.
    request->err = 100 + request->tOp;
    return 1;
  }
  void RemoveAgentContent(CLWAgent* agent) override { removed->push_back(agent); }
};

// These are globals because the factory type is a plain function pointer and cannot capture a
// test's locals. A test that counts entries has to clear them first.
std::vector<Call> gCalls;
std::vector<CLWAgent*> gRemoved;
std::unique_ptr<LWContentCacheStore> MakeRecordingStore() {
  auto store = std::make_unique<RecordingStore>();
  store->calls = &gCalls;
  store->removed = &gRemoved;
  return store;
}

TEST_F(ContentDataSetTest, EachClassHasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  auto media = Make<CLWDS_ImgMediaCtrl>("SA_SINGLECALIB_IMGCTRL");
  auto cache = Make<CLWDS_ContentCache>(kDataSetNameContentCache);
  auto script = Make<CLWDS_ScriptHostBase>("SA_SCRIPTHOST");
  // The channels are written as plain numbers so that a changed constant is noticed: 200 to 203,
  // for example, must stay the four script channels.
  testing::ExpectCatalogueClassServing(media.get(), "CLWDS_ImgMediaCtrl", {37, 38, 39},
                                       owner.get());
  testing::ExpectCatalogueClassServing(cache.get(), "CLWDS_ContentCache", {117, 121, 154},
                                       owner.get());
  testing::ExpectCatalogueClassServing(script.get(), "CLWDS_ScriptHostBase", {200, 201, 202, 203},
                                       owner.get());
  // The catalogue is searched by type and holds the name pattern, while the instance carries a
  // full name such as SA_SINGLECALIB_IMGCTRL.
  EXPECT_STREQ(FindDataSetClass(media->type)->registeredName, "%s_IMGCTRL");
  // The read-only and write-only halves.
  alignas(16) uint8_t buffer[512] = {};
  // Each of these channels is served in one direction only, so the opposite call ends in the
  // default case with -1, even for the owner.
  EXPECT_EQ(media->WriteChannel(kChannelImgMediaCtrlAddress, buffer, owner.get()), -1);
  EXPECT_EQ(cache->ReadChannel(kChannelDropAgent, buffer, owner.get()), -1);
}

TEST_F(ContentDataSetTest, MediaControlIsCopiedDeeplyAndClearedWithoutSource) {
  auto media = Make<CLWDS_ImgMediaCtrl>("SA_PRESENTER_IMGCTRL");
  EXPECT_EQ(media->cameraCtrl.targetId, -1);
  EXPECT_EQ(media->cameraCtrl.formatIndex, -1);
  lw::SLWImgMediaCtrl record;
  record.header.kind = 2;
  record.header.itemId = 4;
  record.modes.AddNew()->iDevMode = 6;
  std::strcpy(record.setNames.AddNew()->name, "set");
  EXPECT_EQ(media->WriteChannel(kChannelImgMediaCtrl, &record, other.get()), 1);  // no owner rule
  // The source is changed after the write. If the record shared its list with the writer, the next
  // check would see 99 instead of 6.
  record.modes[0].iDevMode = 99;
  EXPECT_EQ(media->mediaCtrl.modes[0].iDevMode, 6);

  lw::SLWImgMediaCtrl copy;
  EXPECT_EQ(media->ReadChannel(kChannelImgMediaCtrl, &copy, other.get()), 1);
  EXPECT_EQ(copy.header.kind, 2);
  EXPECT_EQ(copy.header.itemId, 4);
  ASSERT_EQ(copy.setNames.Count(), 1);
  EXPECT_STREQ(copy.setNames[0].name, "set");
  lw::SLWImgMediaCtrl* address = nullptr;
  EXPECT_EQ(media->ReadChannel(kChannelImgMediaCtrlAddress, &address, other.get()), 1);
  EXPECT_EQ(address, &media->mediaCtrl);
  // Both the copying and the address channel need somewhere to put their answer, so a null
  // destination gives -1.
  EXPECT_EQ(media->ReadChannel(kChannelImgMediaCtrl, nullptr, other.get()), -1);
  EXPECT_EQ(media->ReadChannel(kChannelImgMediaCtrlAddress, nullptr, other.get()), -1);

  {
    lw::SLWImgMediaCtrl bigger;
    for (int i = 0; i < 20; ++i) bigger.modes.AddNew();
    // The failure starts only after the twenty modes are added, because building that list needs
    // memory too.
    ScopedAllocationFailure failing;
    EXPECT_EQ(media->WriteChannel(kChannelImgMediaCtrl, &bigger, owner.get()), -1);
  }
  {
    lw::SLWImgMediaCtrl foreign;
    // A list with a foreign element size makes the assignment fail although memory is available.
    foreign.inputs.elementSize = 4;
    EXPECT_EQ(media->WriteChannel(kChannelImgMediaCtrl, &foreign, owner.get()), -1);
  }
  // A normal write after the two failures shows that the record is still usable, and it gives the
  // following clear something to remove.
  EXPECT_EQ(media->WriteChannel(kChannelImgMediaCtrl, &record, owner.get()), 1);
  EXPECT_EQ(media->WriteChannel(kChannelImgMediaCtrl, nullptr, owner.get()), 1);
  EXPECT_EQ(media->mediaCtrl.modes.Count(), 0);
  EXPECT_EQ(media->mediaCtrl.header.kind, 0);
  // The cleared header uses -1 for the item and the current mode, whereas kind goes back to 0.
  EXPECT_EQ(media->mediaCtrl.header.itemId, -1);
  EXPECT_EQ(media->mediaCtrl.header.currentMode, -1);
}

TEST_F(ContentDataSetTest, CameraCommandRoundTripsAndResetsToItsEmptyForm) {
  auto media = Make<CLWDS_ImgMediaCtrl>("SA_MULTICALIB_IMGCTRL");
  lw::SLWCameraCtrlParam command;
  command.code = 3;
  command.targetId = 5;
  command.formatIndex = 2;
  command.ctrlState.iChannel = 7;
  EXPECT_EQ(media->WriteChannel(kChannelCameraCtrl, &command, other.get()), 1);
  lw::SLWCameraCtrlParam copy;
  EXPECT_EQ(media->ReadChannel(kChannelCameraCtrl, &copy, other.get()), 1);
  // Comparing the bytes of the whole record covers fields that the test does not name.
  EXPECT_EQ(std::memcmp(&copy, &command, sizeof(copy)), 0);
  EXPECT_EQ(media->ReadChannel(kChannelCameraCtrl, nullptr, other.get()), -1);

  EXPECT_EQ(media->WriteChannel(kChannelCameraCtrl, nullptr, other.get()), 1);
  // A default-constructed command is the reference for the empty form. Its target and format are
  // -1, so comparing with zeroed memory would fail.
  const lw::SLWCameraCtrlParam empty;
  EXPECT_EQ(std::memcmp(&media->cameraCtrl, &empty, sizeof(empty)), 0);

  // Halting and releasing clear both records.
  for (int step = 0; step < 2; ++step) {
    // Both records are filled again in each pass, since the halt of step 0 has already emptied
    // them and the release of step 1 would otherwise prove nothing.
    media->WriteChannel(kChannelCameraCtrl, &command, owner.get());
    media->mediaCtrl.modes.AddNew();
    media->mediaCtrl.header.kind = 1;
    EXPECT_EQ(step == 0 ? media->OnHalt(0) : media->OnRelease(), 1);
    EXPECT_EQ(std::memcmp(&media->cameraCtrl, &empty, sizeof(empty)), 0) << step;
    EXPECT_EQ(media->mediaCtrl.modes.Count(), 0) << step;
    EXPECT_EQ(media->mediaCtrl.header.kind, 0) << step;
  }
}

TEST_F(ContentDataSetTest, EachCacheRequestReachesTheStoreWithItsAgent) {
  gCalls.clear();
  gRemoved.clear();
  SetContentCacheStoreFactory(&MakeRecordingStore);
  auto cache = Make<CLWDS_ContentCache>(kDataSetNameContentCache);
  // The factory is needed only while the data set is constructed. Taking it out at once keeps the
  // store in this cache and leaves later tests without one, which the test of the missing store
  // relies on.
  SetContentCacheStoreFactory(nullptr);
  ASSERT_NE(cache->store, nullptr);

  lw::SLWContentCacheRequest request;
  request.tOp = 3;
  // Reading and writing this channel both run the request, and in both cases the answer arrives in
  // the caller's own request.
  EXPECT_EQ(cache->ReadChannel(kChannelContentCacheEntry, &request, other.get()), 1);
  EXPECT_EQ(request.err, 103);
  request.tOp = 1;
  EXPECT_EQ(cache->WriteChannel(kChannelContentCacheEntry, &request, owner.get()), 1);
  EXPECT_EQ(request.err, 101);
  // The lock-free path of capture callbacks and the file loader.
  request.tOp = 4;
  EXPECT_EQ(cache->WriteCacheChannel(other.get(), &request), 1);
  EXPECT_EQ(request.err, 104);
  // The count is asserted before the entries are indexed. The requesters alternate between other
  // and owner, so a store that was always handed the owner would be caught.
  ASSERT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[0].requester, other.get());
  EXPECT_EQ(gCalls[1].requester, owner.get());
  EXPECT_EQ(gCalls[2].command, 4);
  EXPECT_EQ(gCalls[2].requester, other.get());

  // Without a request nothing reaches the store.
  EXPECT_EQ(cache->ReadChannel(kChannelContentCacheEntry, nullptr, other.get()), -1);
  EXPECT_EQ(cache->WriteChannel(kChannelContentCacheEntry, nullptr, other.get()), -1);
  EXPECT_EQ(gCalls.size(), 3u);

  // Removing an agent's content is the owner's.
  EXPECT_EQ(cache->WriteChannel(kChannelDropAgent, other.get(), other.get()), 0);
  // The agent itself is the source, not the address of a pointer to it. The single entry checked
  // below also shows that the refused call removed nothing.
  EXPECT_EQ(cache->WriteChannel(kChannelDropAgent, other.get(), owner.get()), 1);
  ASSERT_EQ(gRemoved.size(), 1u);
  EXPECT_EQ(gRemoved[0], other.get());
}

TEST_F(ContentDataSetTest, WithoutAStoreARequestIsRefusedWithItsErrorNumber) {
  auto cache = Make<CLWDS_ContentCache>(kDataSetNameContentCache);
  ASSERT_EQ(cache->store, nullptr);
  lw::SLWContentCacheRequest request;
  request.tOp = 2;
  // The request is valid, so the result is 0 and not -1, and the reason is left in its error
  // number.
  EXPECT_EQ(cache->WriteChannel(kChannelContentCacheEntry, &request, owner.get()), 0);
  EXPECT_EQ(request.err, kErrContentCacheNoStore);
  // With no store there is no content to drop, and the owner still gets 1.
  EXPECT_EQ(cache->WriteChannel(kChannelDropAgent, other.get(), owner.get()), 1);
}

TEST_F(ContentDataSetTest, CacheStatusWordIsTheOwnersAndClearedByHaltAndRelease) {
  auto cache = Make<CLWDS_ContentCache>(kDataSetNameContentCache);
  const int32_t value = 0x21;
  EXPECT_EQ(cache->WriteChannel(kChannelStatus, &value, other.get()), 0);
  EXPECT_EQ(cache->WriteChannel(kChannelStatus, &value, owner.get()), 1);
  // Starting from 0 means that 0x21 can only have come through the channel.
  int32_t read = 0;
  EXPECT_EQ(cache->ReadChannel(kChannelStatus, &read, other.get()), 1);
  EXPECT_EQ(read, 0x21);
  EXPECT_EQ(cache->ReadChannel(kChannelStatus, nullptr, other.get()), -1);
  EXPECT_EQ(cache->OnHalt(0), 1);
  EXPECT_EQ(cache->fStatus, 0);
  // The halt has already cleared the word, so it is set again to give the release something to
  // clear.
  cache->fStatus = 3;
  EXPECT_EQ(cache->OnRelease(), 1);
  EXPECT_EQ(cache->fStatus, 0);
}

TEST_F(ContentDataSetTest, ScriptStateIsTheOwnersAndNeverKeepsALinkWord) {
  auto script = Make<CLWDS_ScriptHostBase>("SA_SCRIPTHOST");
  EXPECT_EQ(script->progress.iStep, -1);
  EXPECT_EQ(script->progress.timeout, 0xFFFFFFFFu);

  lw::SLWSWS_ScriptProgress state;
  state.qSteps = 4;
  state.iStep = 2;
  // The link is a made-up address that is only compared and never followed; it just has to differ
  // from null.
  state.pLink = reinterpret_cast<CLWInterOb*>(0x1234);
  std::strcpy(state.scriptPath, "run.xml");
  EXPECT_EQ(script->WriteChannel(kChannelScriptProgress, &state, other.get()), 0);
  // The refused write must leave the stored progress at its initial state.
  EXPECT_EQ(script->progress.qSteps, 0);
  EXPECT_EQ(script->WriteChannel(kChannelScriptProgress, &state, owner.get()), 1);
  EXPECT_EQ(script->progress.qSteps, 4);
  EXPECT_EQ(script->progress.pLink, nullptr);

  // Channel 201 takes the address of a state pointer.
  state.iStep = 3;
  // The channel receives the address of this variable, not the address of the state.
  const lw::SLWSWS_ScriptProgress* pointer = &state;
  EXPECT_EQ(script->WriteChannel(kChannelScriptProgressAddress, &pointer, other.get()), 0);
  EXPECT_EQ(script->WriteChannel(kChannelScriptProgressAddress, &pointer, owner.get()), 1);
  EXPECT_EQ(script->progress.iStep, 3);
  EXPECT_EQ(script->progress.pLink, nullptr);
  lw::SLWSWS_ScriptProgress copy;
  EXPECT_EQ(script->ReadChannel(kChannelScriptProgress, &copy, other.get()), 1);
  EXPECT_STREQ(copy.scriptPath, "run.xml");
  lw::SLWSWS_ScriptProgress* address = nullptr;
  EXPECT_EQ(script->ReadChannel(kChannelScriptProgressAddress, &address, other.get()), 1);
  // The address is that of the stored record, not of the writer's state, although the state was
  // passed by pointer.
  EXPECT_EQ(address, &script->progress);

  // A null pointer, and no source, give the reset state.
  pointer = nullptr;
  // The source is valid here but the pointer it holds is null, which resets the progress just as a
  // missing source does.
  EXPECT_EQ(script->WriteChannel(kChannelScriptProgressAddress, &pointer, owner.get()), 1);
  EXPECT_EQ(script->progress.iStep, -1);
  EXPECT_EQ(script->progress.qSteps, 0);
  // The previous write has already reset the progress, so a 9 is planted to show that the null
  // source resets it again.
  script->progress.qSteps = 9;
  EXPECT_EQ(script->WriteChannel(kChannelScriptProgress, nullptr, owner.get()), 1);
  EXPECT_EQ(script->progress.qSteps, 0);
  EXPECT_EQ(script->progress.timeout, 0xFFFFFFFFu);
  EXPECT_EQ(script->ReadChannel(kChannelScriptProgress, nullptr, owner.get()), -1);
}

TEST_F(ContentDataSetTest, ScriptCommandIsCopiedOrTakenFromItsPointerAndZeroedOnRelease) {
  auto script = Make<CLWDS_ScriptHostBase>("SA_SCRIPTHOST");
  // The braces zero the whole record, so the bytes after the short path are defined when the
  // record is copied.
  lw::SLWSWS_ScriptCommand command{};
  command.command = 1;
  std::strcpy(command.scriptPath, "a.xml");
  EXPECT_EQ(script->WriteChannel(kChannelScriptCommand, &command, other.get()), 0);
  EXPECT_EQ(script->WriteChannel(kChannelScriptCommand, &command, owner.get()), 1);
  lw::SLWSWS_ScriptCommand copy{};
  EXPECT_EQ(script->ReadChannel(kChannelScriptCommand, &copy, other.get()), 1);
  EXPECT_EQ(copy.command, 1);
  EXPECT_STREQ(copy.scriptPath, "a.xml");

  // Channel 202 left a 1 in the stored command. The 2 found below must therefore have come through
  // the pointer.
  command.command = 2;
  const lw::SLWSWS_ScriptCommand* pointer = &command;
  EXPECT_EQ(script->WriteChannel(kChannelScriptCommandAddress, &pointer, owner.get()), 1);
  lw::SLWSWS_ScriptCommand* address = nullptr;
  EXPECT_EQ(script->ReadChannel(kChannelScriptCommandAddress, &address, other.get()), 1);
  // This is an assertion and not an expectation because the next line reads through the address.
  ASSERT_EQ(address, &script->command);
  EXPECT_EQ(address->command, 2);
  pointer = nullptr;
  EXPECT_EQ(script->WriteChannel(kChannelScriptCommandAddress, &pointer, owner.get()), 1);
  EXPECT_EQ(script->command.command, 0);
  EXPECT_EQ(script->command.scriptPath[0], 0);

  // Both records are set directly so that the release has something to clear. The command returns
  // to zeros, but the progress returns to its reset state, where the step is -1.
  script->command.command = 1;
  script->progress.qSteps = 2;
  EXPECT_EQ(script->OnRelease(), 1);
  EXPECT_EQ(script->command.command, 0);
  EXPECT_EQ(script->progress.qSteps, 0);
  EXPECT_EQ(script->progress.iStep, -1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

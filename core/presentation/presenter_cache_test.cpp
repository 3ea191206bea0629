// The presenter's inputs through the content cache: a source that an agent already feeds into
// the cache (another presenter's file loader, say) is bound to that agent, which the presenter
// did not make and so neither configures nor stops; a source nobody feeds is the presenter's own
// to make.
#include <gtest/gtest.h>

#include <memory>

#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/registry_test_support.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/presentation/presenter.h"

namespace LWRunTimeEnvironement::registry_testing {
namespace {

constexpr int32_t kTypeFileLoader = 8;

class PresenterCache : public RegistryTest {
 protected:
  void SetUp() override {
    // The store comes with the data set made after it is registered.
    ASSERT_EQ(lw::RegisterContentCacheStore(), 1);
    cache_ = std::make_unique<CLWDS_ContentCache>();
    owner_ = MakeScheduler("SA_CACHE_OWNER");
    CLWDataSetCreateParam param;
    param.SetName(kDataSetNameContentCache);
    param.entityId = 900;
    param.core = &runtime;
    param.timeout = kWait;
    param.pOwner = owner_.get();
    ASSERT_EQ(cache_->Create(&param), 1) << param.error;
    int error = 0;
    ASSERT_EQ(cache_->Start(&error), 1) << error;
    presenter_.core = &runtime;
    presenter_.timeout = kWait;
    presenter_.dsContentCache = cache_.get();
    presenter_.bUseContentCache = 1;
  }
  void TearDown() override {
    presenter_.inputSlots.clear();
    presenter_.dsContentCache = nullptr;
    presenter_.core = nullptr;
  }

  // A feeder's entry in the cache: the agent, its source index and the content it feeds.
  void Feed(int32_t agentId, int32_t sourceIndex, int32_t content) {
    lw::SLWCaptureFormatParam request;
    request.tOp = lw::kCacheCreateEntry;
    request.idSource = agentId;
    request.iSource = sourceIndex;
    request.idContent = content;
    request.qRing = 3;
    request.qCandidates = 1;
    request.timeout = kWait;
    ASSERT_EQ(cache_->WriteChannel(kChannelContentCacheEntry, &request, owner_.get()), 1)
        << request.err;
  }

  std::unique_ptr<TestAgent> owner_;
  std::unique_ptr<CLWDS_ContentCache> cache_;
  CLWSA_Presenter presenter_;
};

TEST_F(PresenterCache, APlaylistAnotherAgentFeedsIsBoundToThatAgent) {
  auto loader = MakeAgent(&runtime, "IA_FILELOADER_OTHER", kRoleInterfaceAgent, kTypeFileLoader);
  TestAgent* feeder = loader.get();
  int error = -1;
  ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(loader.release(), kWait, &error), 1) << error;
  Feed(feeder->entityId, 2, lw::kContentIdFilePlayback);

  SLWPresenterSource playlist;
  playlist.tKind = kSourcePlaylist;
  playlist.bSelected = 1;
  presenter_.vSources = {playlist};
  presenter_.iLoopIndex = 0;
  EXPECT_EQ(presenter_.BindInput(&error), 1);
  ASSERT_EQ(presenter_.inputSlots.size(), 1u);
  const SLWPresenterSlot& slot = presenter_.inputSlots[0];
  EXPECT_EQ(slot.agent, feeder);
  EXPECT_EQ(slot.id, feeder->entityId);
  EXPECT_FALSE(slot.created) << "not the presenter's to configure or stop";
  EXPECT_EQ(slot.dataSet, nullptr);
  EXPECT_EQ(slot.key, lw::kContentIdFilePlayback);
  ASSERT_EQ(presenter_.boundSources.size(), 1u);
  EXPECT_EQ(presenter_.boundSources[0].bSelected, 1);
  EXPECT_EQ(presenter_.boundSources[0].index, 2) << "the feeder's source index";
}

TEST_F(PresenterCache, ASourceNobodyFeedsIsLeftToThePresenter) {
  auto loader = MakeAgent(&runtime, "IA_FILELOADER_OTHER", kRoleInterfaceAgent, kTypeFileLoader);
  TestAgent* feeder = loader.get();
  int error = -1;
  ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(loader.release(), kWait, &error), 1) << error;
  Feed(feeder->entityId, 0, lw::kContentIdFilePlayback);
  // A desktop is looked up by its display's id, which nothing feeds.
  SLWPresenterSource desktop;
  desktop.tKind = kSourceDesktop;
  desktop.resID = 1;
  presenter_.inputSlots.assign(1, SLWPresenterSlot{});
  EXPECT_EQ(presenter_.BindCachedInput(&desktop), 2);
  EXPECT_EQ(presenter_.inputSlots[0].agent, nullptr);
  EXPECT_EQ(desktop.bSelected, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::registry_testing

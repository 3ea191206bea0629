// The presenter's inputs through the content cache: a source that an agent already feeds into
// the cache (another presenter's file loader, say) is bound to that agent, which the presenter
// did not make and so neither configures nor stops; a source nobody feeds is the presenter's own
// to make.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/registry_test_support.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/presentation/presenter.h"

namespace LWRunTimeEnvironement::registry_testing {
namespace {

constexpr int32_t kTypeFileLoader = 8;
constexpr int32_t kTypeCamera = 5;

// The camera class's stand-in: the real camera agent opens its devices through the front end's
// window classes, which this registry has not. It keeps the devices it was asked to open.
std::vector<lw::SLWCaptureDevice> gCameraDevices;
int32_t gCameraReuse = -1;
class CameraStandIn : public TestAgent {
 public:
  CameraStandIn() : TestAgent(kRoleInterfaceAgent, kTypeCamera) {}
  int Create(CLWParam* param) override {
    const auto* camera = static_cast<CLWIAP_DSHCamera*>(param);
    gCameraDevices.assign(camera->vDevices.data, camera->vDevices.data + camera->vDevices.count);
    gCameraReuse = camera->bReuseExisting;
    return TestAgent::Create(param);
  }
  static CLWAgent* Make() { return new CameraStandIn; }
};

// A data set that keeps every write: channel and first word.
class RecordingSet : public CLWDataSet {
 public:
  std::vector<std::pair<LWDataSetChannel, int32_t>> writes;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) override {
    writes.emplace_back(channel, source != nullptr ? *static_cast<const int32_t*>(source) : 0);
    return 1;
  }
  size_t Count(LWDataSetChannel channel) const {
    return static_cast<size_t>(std::count_if(writes.begin(), writes.end(),
                                             [&](const auto& w) { return w.first == channel; }));
  }
  int32_t Last(LWDataSetChannel channel) const {
    int32_t value = -2;
    for (const auto& w : writes) {
      if (w.first == channel) value = w.second;
    }
    return value;
  }
};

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

// Two sources of a composition (the composition word's layer mode set): each is bound, here to
// the agent that feeds it already, and each layer takes its z order and rectangle from the
// source's mode entry and the layer mode from the composition word. Without a layer mode the
// first source shows alone and the second is not bound.
TEST_F(PresenterCache, EachSourceOfACompositionIsBoundAndLayeredByItsModeEntry) {
  constexpr int32_t kTypeDesktopGrab = 7;
  auto loader = MakeAgent(&runtime, "IA_FILELOADER_OTHER", kRoleInterfaceAgent, kTypeFileLoader);
  auto grab = MakeAgent(&runtime, "IA_DESKGRAB_OTHER", kRoleInterfaceAgent, kTypeDesktopGrab);
  TestAgent* playlistFeeder = loader.get();
  TestAgent* desktopFeeder = grab.get();
  int error = -1;
  ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(loader.release(), kWait, &error), 1) << error;
  ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(grab.release(), kWait, &error), 1) << error;
  Feed(playlistFeeder->entityId, 0, lw::kContentIdFilePlayback);
  Feed(desktopFeeder->entityId, 1, 7);

  SLWPresenterSource playlist;
  playlist.tKind = kSourcePlaylist;
  playlist.bSelected = 1;
  SLWPresenterSource desktop;
  desktop.tKind = kSourceDesktop;
  desktop.resID = 7;
  desktop.bSelected = 1;
  presenter_.vSources = {playlist, desktop};
  ASSERT_EQ(presenter_.FillSourceModeEntries(presenter_.vSources, true), 1);
  EXPECT_EQ(presenter_.startParams.fixed.InDev_fExtDevState & 0xF, 1) << "several: layered";
  // The playlist behind the desktop, whose entry gives a rectangle.
  presenter_.startParams.entries[0].iOrderEnum = 1;
  lw::ResourceParam& shown = presenter_.startParams.entries[1];
  shown.iOrderEnum = 0;
  shown.fParamSet |= lw::kParamGroupCrop;
  shown.cropLeft = 10;
  shown.cropTop = 20;
  shown.cropRight = 30;
  shown.cropBottom = 40;

  for (presenter_.iLoopIndex = 0; presenter_.iLoopIndex < 2; ++presenter_.iLoopIndex) {
    ASSERT_EQ(presenter_.BindInput(&error), 1) << presenter_.iLoopIndex;
  }
  EXPECT_TRUE(presenter_.InCompositionMode());
  ASSERT_EQ(presenter_.inputSlots.size(), 2u);
  EXPECT_EQ(presenter_.inputSlots[0].agent, playlistFeeder);
  EXPECT_EQ(presenter_.inputSlots[1].agent, desktopFeeder);
  EXPECT_EQ(presenter_.boundSources[1].index, 1) << "the feeder's source index";
  const SLWPresenterLayer back =
      presenter_.LayerOf(presenter_.inputSlots[0], presenter_.boundSources[0]);
  const SLWPresenterLayer front =
      presenter_.LayerOf(presenter_.inputSlots[1], presenter_.boundSources[1]);
  EXPECT_EQ(back.id, playlistFeeder->entityId);
  EXPECT_EQ(back.zOrder, 1);
  EXPECT_EQ(back.fFlags, 0u) << "no rectangle given";
  EXPECT_EQ(back.fLayerMode & 0xFu, 1u);
  EXPECT_EQ(front.id, desktopFeeder->entityId);
  EXPECT_EQ(front.iSource, 1);
  EXPECT_EQ(front.zOrder, 0);
  EXPECT_EQ(front.fFlags, kLayerRectGiven);
  EXPECT_EQ(front.rect[0], 10);
  EXPECT_EQ(front.rect[3], 40);

  // The same sources without a layer mode: only the first is bound.
  presenter_.inputSlots.clear();
  presenter_.boundSources.clear();
  presenter_.startParams.fixed.InDev_fExtDevState &= ~0xF;
  for (presenter_.iLoopIndex = 0; presenter_.iLoopIndex < 2; ++presenter_.iLoopIndex) {
    ASSERT_EQ(presenter_.BindInput(&error), 1) << presenter_.iLoopIndex;
  }
  EXPECT_FALSE(presenter_.InCompositionMode());
  ASSERT_EQ(presenter_.inputSlots.size(), 2u);
  EXPECT_EQ(presenter_.inputSlots[0].agent, playlistFeeder);
  EXPECT_EQ(presenter_.inputSlots[1].agent, nullptr) << "a single source shows alone";
}

// The run's correction already goes on and only the inputs changed: the inputs start again,
// but only those the presenter made; an agent it reuses through the cache runs for whoever made
// it and is not activated by this presenter.
TEST_F(PresenterCache, TheCorrectionStartsOnlyTheInputsThePresenterMade) {
  auto reused = MakeAgent(&runtime, "IA_FILELOADER_OTHER", kRoleInterfaceAgent, kTypeFileLoader);
  auto made = MakeAgent(&runtime, "IA_FILELOADER_OWN", kRoleInterfaceAgent, kTypeFileLoader);
  std::atomic<int> reusedActivations{0}, madeActivations{0};
  reused->onActivate = [&] { return ++reusedActivations, 1; };
  made->onActivate = [&] { return ++madeActivations, 1; };
  TestAgent* other = reused.get();
  TestAgent* own = made.get();
  int error = -1;
  ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(reused.release(), kWait, &error), 1) << error;
  ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(made.release(), kWait, &error), 1) << error;
  presenter_.inputSlots = {SLWPresenterSlot{other, other->entityId, nullptr, 0, false},
                           SLWPresenterSlot{own, own->entityId, nullptr, 0, true}};
  presenter_.inputAgentIds = {other->entityId, own->entityId};
  presenter_.outputSlots.assign(1, SLWPresenterSlot{});

  // The correction that goes on: a process agent of the presenter's.
  ASSERT_EQ(presenter_.processAgents.Init(&presenter_), 1);
  auto correction = std::make_unique<TestAgent>(kRoleProcessAgent, 45);
  CLWAgentCreateParam param;
  ASSERT_EQ(CLWAgent::InitAgentParam(kPresenterCorrectionName, &param, &presenter_), 1);
  ASSERT_EQ(correction->Create(&param), 1) << param.error;
  ASSERT_EQ(presenter_.processAgents.AddAndStart(&error, correction.get()), 1) << error;
  presenter_.idCorrection = correction.release()->entityId;  // the list owns it

  ASSERT_EQ(presenter_.StartCorrection(&error), 1) << error;
  // A waited message behind whatever the presenter posted (a deactivation, which changes
  // nothing on an inactive agent): once it is answered, the posts before it were taken.
  for (TestAgent* agent : {other, own}) {
    lw::SLWCompletion completion;
    ASSERT_EQ(completion.Create(nullptr), 1);
    completion.timeout = kWait;
    ASSERT_EQ(CLWAgent::PostMessage(agent, AM_DEACTIVATE_WAIT,
                                    reinterpret_cast<intptr_t>(&completion), nullptr, kWait),
              1);
    EXPECT_EQ(completion.result, 1);
  }
  EXPECT_EQ(madeActivations.load(), 1);
  EXPECT_EQ(reusedActivations.load(), 0) << "a reused agent is not the presenter's to start";
  presenter_.outputSlots.clear();
  EXPECT_EQ(presenter_.processAgents.StopAll(kWait), 1);
}

// Two capture-card inputs (device class 1) of a composition are served by one camera agent the
// presenter makes for both, each input by its own number on the card; a source another agent
// feeds into the cache is bound to that agent. The layers take their z order from the mode
// entries. That camera is configured once, with the media commands of the first source, also
// when another source lies between its two inputs (configured again for the second, it lost
// them).
TEST_F(PresenterCache, TwoCardInputsOfACompositionAreServedByOneCameraOfTheirOwn) {
  const lw::RuntimeAgentPlacement placement(&runtime);
  int error = -1;
  ASSERT_EQ(RegisterAgentConstructor("CLWIA_DSHCamera", &CameraStandIn::Make, nullptr, &error), 1)
      << error;
  struct Unregister {
    ~Unregister() { UnregisterAgentClass("CLWIA_DSHCamera"); }
  } unregister;
  gCameraDevices.clear();
  ASSERT_EQ(presenter_.peers.Init(&presenter_), 1);
  auto loader = MakeAgent(&runtime, "IA_FILELOADER_OTHER", kRoleInterfaceAgent, kTypeFileLoader);
  TestAgent* playlistFeeder = loader.get();
  ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(loader.release(), kWait, &error), 1) << error;
  Feed(playlistFeeder->entityId, 0, lw::kContentIdFilePlayback);

  SLWPresenterSource first;
  first.tKind = kSourceLiveInput;
  first.tClass = 1;
  first.index = 0;
  first.resID = 21;
  first.bSelected = 1;
  SLWPresenterSource playlist;
  playlist.tKind = kSourcePlaylist;
  playlist.bSelected = 1;
  SLWPresenterSource second = first;
  second.index = 1;
  second.resID = 22;
  presenter_.vSources = {first, playlist, second};
  ASSERT_EQ(presenter_.FillSourceModeEntries(presenter_.vSources, true), 1);
  ASSERT_EQ(presenter_.startParams.entries.count, 3);
  const int32_t zOrders[] = {2, 1, 0};
  for (int32_t i = 0; i < 3; ++i) presenter_.startParams.entries[i].iOrderEnum = zOrders[i];

  for (presenter_.iLoopIndex = 0; presenter_.iLoopIndex < 3; ++presenter_.iLoopIndex) {
    ASSERT_EQ(presenter_.BindInput(&error), 1) << presenter_.iLoopIndex << " error " << error;
  }
  ASSERT_TRUE(presenter_.InCompositionMode());
  ASSERT_EQ(presenter_.inputSlots.size(), 3u);
  const SLWPresenterSlot& camera = presenter_.inputSlots[0];
  ASSERT_NE(camera.agent, nullptr);
  EXPECT_EQ(camera.agent->type, kTypeCamera);
  EXPECT_TRUE(camera.created);
  EXPECT_EQ(presenter_.inputSlots[2].agent, camera.agent) << "one camera for both card inputs";
  EXPECT_EQ(presenter_.inputSlots[2].key, 22);
  EXPECT_EQ(presenter_.inputSlots[1].agent, playlistFeeder);
  EXPECT_EQ(gCameraReuse, 0) << "the card's camera is the composition's own";
  ASSERT_EQ(gCameraDevices.size(), 2u);
  EXPECT_EQ(gCameraDevices[0].iDeviceId, 21);
  EXPECT_EQ(gCameraDevices[0].iSourceWord, 0);
  EXPECT_EQ(gCameraDevices[1].iDeviceId, 22);
  EXPECT_EQ(gCameraDevices[1].iSourceWord, 1) << "the second input of the card";
  EXPECT_EQ(presenter_.boundSources[2].index, 1) << "not renumbered: the card numbers its inputs";
  int32_t made = 0;
  for (CLWAgent* a = runtime.deviceAgentRegistry.agents.head; a != nullptr;
       a = static_cast<CLWAgent*>(a->next)) {
    if (a->type == kTypeCamera) ++made;
  }
  EXPECT_EQ(made, 1);
  EXPECT_EQ(presenter_.LayerOf(presenter_.inputSlots[2], presenter_.boundSources[2]).zOrder, 0);
  EXPECT_EQ(presenter_.LayerOf(presenter_.inputSlots[0], presenter_.boundSources[0]).zOrder, 2);
  EXPECT_EQ(presenter_.LayerOf(presenter_.inputSlots[2], presenter_.boundSources[2]).iSource, 1);

  // Connected: the camera the presenter made is configured once.
  auto cameraSet = std::make_unique<RecordingSet>();
  CLWDataSetCreateParam param;
  ASSERT_EQ(CLWAgent::InitDataSetParam("CAMERA_T", &param, owner_.get()), 1);
  ASSERT_EQ(cameraSet->Create(&param), 1) << param.error;
  ASSERT_EQ(cameraSet->Start(&error), 1) << error;
  presenter_.inputSlots[0].dataSet = cameraSet.get();
  presenter_.inputSlots[2].dataSet = cameraSet.get();
  CLWDS_ImgMediaCtrl media;
  media.entityId = 77;
  presenter_.pMediaCtrl = &media;
  // The inputs are configured before the presenter's own data set is told of them, which this
  // bare presenter has no link to: the connection ends there.
  EXPECT_EQ(presenter_.ConnectInputs(), 0);
  EXPECT_EQ(cameraSet->Count(36), 1u);
  EXPECT_EQ(cameraSet->Count(127), 1u) << "configured once";
  EXPECT_EQ(cameraSet->Last(127), 77) << "the first source's media commands";
  presenter_.pMediaCtrl = nullptr;
  presenter_.inputSlots.clear();
  EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kWait, &error), 1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::registry_testing

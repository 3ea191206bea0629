// The file loader made by the agent factory for a stand-in presenter that owns the playlist's
// files data set and the "%s_IMGCTRL" media-control data set: playlists of images, control
// items and image sequences, the media commands, the state written back, the notification
// datagrams (recorded, never sent) and the inputs it must refuse or pass over.
#include "core/input/file_loader_agent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/registry_access.h"
#include "core/api/core_runtime.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/input/image_source_test_support.h"
#include "core/input/player_test_support.h"
#include "core/network/transport/broadcast_sender.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"

namespace LWRunTimeEnvironement {
namespace {

using input_testing::FrameWatcher;
using input_testing::kGenerous;
using input_testing::TempFolder;

std::mutex gSentMutex;
std::condition_variable gSentChanged;
std::vector<std::string> gSent;

bool RecordDatagram(const void* bytes, uint32_t length, uint16_t) {
  {
    std::lock_guard<std::mutex> lock(gSentMutex);
    gSent.emplace_back(static_cast<const char*>(bytes), length);
  }
  gSentChanged.notify_all();
  return true;
}

bool WaitForDatagram(const std::string& text) {
  std::unique_lock<std::mutex> lock(gSentMutex);
  return gSentChanged.wait_for(lock, std::chrono::milliseconds(kGenerous), [&] {
    for (const std::string& s : gSent) {
      if (s == text) return true;
    }
    return false;
  });
}

class FileLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(gSentMutex);
      gSent.clear();
    }
    previousSink = lw::SetBroadcastDatagramSink(&RecordDatagram);
    savedUse = lw::GlobalRuntimeOptions.bUseNbi;
    savedPort = lw::GlobalNbiParam.port;
    lw::GlobalRuntimeOptions.bUseNbi = 1;
    lw::GlobalNbiParam.port = 4711;
    runtime.networkServices.knownAddresses.AddNew();
    std::strcpy(runtime.networkServices.knownAddresses.data[0].text, "10.1.2.3");
    runtime.frontend.instanceHandle = reinterpret_cast<lwos::HINSTANCE>(1);
    int error = -1;
    ASSERT_EQ(RegisterFileLoaderAgent(&error), 1) << error;
    presenter = std::make_unique<loop_testing::TestScheduler>(12);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_PRESENTER", kGenerous));
    ASSERT_EQ(presenter->Create(&param), 1) << param.error;
    ASSERT_EQ(runtime.agentRegistry.Add(presenter.get(), 0, kGenerous, &error), 1) << error;
    AddDataSet(&files, "SA_PRESENTER_FILES");
    AddDataSet(&mediaCtrl, "SA_PRESENTER_IMGCTRL");
  }
  void TearDown() override {
    int error = -1;
    EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kGenerous, &error), 1);
    watcher.reset();
    records.reset();
    states.reset();
    EXPECT_EQ(runtime.agentRegistry.Remove(presenter.get(), kGenerous, &error), 1) << error;
    presenter.reset();
    for (const char* name :
         {"SA_PRESENTER_FILES", "SA_PRESENTER_IMGCTRL", kDataSetNameContentCache}) {
      CLWDataSet* removed = nullptr;
      runtime.dataSetRegistry.RemoveByName(name, &removed, kGenerous, &error);
    }
    UnregisterAgentClass("CLWIA_FileLoader");
    lw::SetBroadcastDatagramSink(previousSink);
    lw::GlobalRuntimeOptions.bUseNbi = savedUse;
    lw::GlobalNbiParam.port = savedPort;
  }

  void AddDataSet(CLWDataSet* dataSet, const char* name) {
    CLWDataSetCreateParam param;
    ASSERT_EQ(CLWAgent::InitDataSetParam(name, &param, presenter.get()), 1);
    ASSERT_EQ(dataSet->Create(&param), 1) << param.error;
    int error = -1;
    ASSERT_EQ(runtime.dataSetRegistry.Add(dataSet, kGenerous, &error), 1) << error;
  }

  // The presenter's playlist: the items and the run option, as a whole document.
  void WritePlaylist(const std::string& items, uint32_t options) {
    ASSERT_EQ(files.Lock(true, presenter.get(), kGenerous), 1);
    lw::SLWPlaylistContext* context = nullptr;
    ASSERT_EQ(files.ReadLocked(presenter.get(), kChannelPlaylistAddress, &context), 1);
    context->docPlaylist = std::make_unique<lwos::xml::Document>();
    ASSERT_TRUE(context->docPlaylist->LoadXml("<orvane><playlist><items>" + items +
                                              "</items></playlist></orvane>"));
    context->state.tKind = kPlaylistText;
    context->state.fExtAttrib = options;
    context->state.bInfiniteTmPerImgDefault = 1;
    CLWDataSet::UnlockAndNotify(presenter.get(), &files, nullptr, true);
  }
  // Watches the media-control records the loader writes.
  void WatchRecords() {
    records = std::make_unique<input_testing::ChangeWatcher>(
        &runtime, &mediaCtrl, "PA_RECORDS", [this](CLWInterOb* link) {
          lw::SLWImgMediaCtrl* record = nullptr;
          if (link->Read(kChannelImgMediaCtrlAddress, &record) == 1 && record != nullptr) {
            lastRecord = record->header;
          }
        });
  }
  // Waits for a media-control record the loader wrote that satisfies done; the record in seen.
  template <typename Done>
  bool RecordWhen(Done done) {
    return records->WaitFor([&] {
      seen = lastRecord;
      return done(seen);
    });
  }
  void SendCommand(int32_t code, int32_t itemId) {
    lw::SLWCameraCtrlParam command;
    command.code = code;
    command.targetId = itemId;
    ASSERT_EQ(mediaCtrl.Lock(true, presenter.get(), kGenerous), 1);
    ASSERT_EQ(mediaCtrl.WriteLocked(presenter.get(), kChannelCameraCtrl, &command), 1);
    CLWDataSet::UnlockAndNotify(presenter.get(), &mediaCtrl, nullptr, true);
  }

  // The loader from the factory, activated, with a watcher on its image data set.
  CLWIA_FileLoader* StartLoader(bool useContentCache = false) {
    CLWIAP_FileLoader p;
    p.bUseContentCache = useContentCache ? 1 : 0;
    p.idContentSet = files.entityId;
    p.idNotifySet = mediaCtrl.entityId;
    int32_t id = -2;
    int error = -1;
    EXPECT_EQ(presenter->CreateFileLoaderAgent(&p, &id, &error), 1) << error;
    auto* loader =
        static_cast<CLWIA_FileLoader*>(runtime.deviceAgentRegistry.FindById(id, kGenerous, &error));
    if (loader == nullptr) return nullptr;
    watcher = std::make_unique<FrameWatcher>(&runtime, loader->loader.pOwnLink->pDataSet);
    WatchRecords();
    states = std::make_unique<input_testing::ChangeWatcher>(
        &runtime, &files, "PA_STATES", [this](CLWInterOb* link) {
          lw::SLWPlaylistContext* context = nullptr;
          if (link->Read(kChannelPlaylistAddress, &context) == 1 && context != nullptr) {
            lastState = context->state;
          }
        });
    EXPECT_EQ(loop_testing::Send(loader, AM_ACTIVATE_WAIT), 1);
    // The empty playlist shows the default image.
    EXPECT_TRUE(watcher->WaitForFrames(1));
    EXPECT_EQ(watcher->Frames()[0].width, 800);
    EXPECT_EQ(watcher->Frames()[0].value, 0);
    watcher->Clear();
    return loader;
  }

  lw::SLWCoreRuntime runtime;
  lw::RuntimeRegistryAccess access{&runtime};
  lw::RuntimeAgentPlacement placement{&runtime};
  std::unique_ptr<loop_testing::TestScheduler> presenter;
  CLWDS_PresenterFiles files;
  CLWDS_ImgMediaCtrl mediaCtrl;
  std::unique_ptr<CLWDS_ContentCache> cache;  // made by the test that uses it
  std::unique_ptr<FrameWatcher> watcher;
  std::unique_ptr<input_testing::ChangeWatcher> records;  // the loader's media-control writes
  std::unique_ptr<input_testing::ChangeWatcher> states;   // its playlist state written back
  lw::SLWImgMediaCtrlHeader lastRecord{};                 // the watcher's, read under its lock
  lw::SLWImgMediaCtrlHeader seen{};                       // the test's copy
  lw::SLWPlaylistState lastState;
  lw::BroadcastDatagramSink previousSink = nullptr;
  int32_t savedUse = 0;
  uint16_t savedPort = 0;
};

std::string Image(int id, const std::string& path, int ms, int attrib = 0) {
  return "<item id=\"" + std::to_string(id) + "\" tClass=\"0\" tCategory=\"1\" filename=\"" + path +
         "\" customDuration=\"" + std::to_string(ms) + "\" fExtAttrib=\"" + std::to_string(attrib) +
         "\"/>";
}
std::string Control(int id, int category, int attrib = 0) {
  return "<item id=\"" + std::to_string(id) + "\" tClass=\"2\" tCategory=\"" +
         std::to_string(category) + "\" fExtAttrib=\"" + std::to_string(attrib) + "\"/>";
}

TEST_F(FileLoaderTest, ImagesPlayForTheirDisplayTimesAndTheGotoStartsAgain) {
  TempFolder folder("loader_images");
  folder.WriteImage("a.png", 10);
  folder.WriteImage("b.png", 20);
  folder.WriteImage("c.png", 30);
  CLWIA_FileLoader* loader = StartLoader();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(std::string(loader->name).rfind("IA_FILE_LOADER", 0), 0u) << loader->name;
  EXPECT_EQ(loader->defaultImage.desc.Width, 800);
  EXPECT_EQ(loader->defaultImage.desc.Height, 600);
  EXPECT_EQ(loader->defaultImage.desc.BytPerBm, 1920000);
  EXPECT_EQ(loader->idleImage.desc.BytPerLn, 3200);
  EXPECT_EQ(loader->playlistNumber, 0);

  WritePlaylist(Image(1, folder.Path("a.png"), 30) + Image(2, folder.Path("b.png"), 30) +
                    Image(3, folder.Path("c.png"), 30) + Control(4, 0),
                kPlaylistOptionRun);
  ASSERT_TRUE(watcher->WaitForFrames(5));
  const std::vector<int> values = watcher->Values();
  EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 5),
            (std::vector<int>{10, 20, 30, 10, 20}))
      << "the goto never counts as a shown item";
  EXPECT_TRUE(WaitForDatagram("NOTIFY PL=0 SELECT=2\r\n")) << "as the third item starts";
  EXPECT_TRUE(WaitForDatagram("NOTIFY PL=0 SELECT=0\r\n"));
}

// The front end set the playlist running before it had items, and the loader starts after that
// (a run set up again): the items an edit then brings play, as they do on a loader that was there
// when the option was set, instead of the idle picture until the option changes once more.
TEST_F(FileLoaderTest, ALoaderThatStartsOnARunningPlaylistPlaysIt) {
  TempFolder folder("loader_running");
  folder.WriteImage("a.png", 10);
  {
    ASSERT_EQ(files.Lock(true, presenter.get(), kGenerous), 1);
    lw::SLWPlaylistContext* context = nullptr;
    ASSERT_EQ(files.ReadLocked(presenter.get(), kChannelPlaylistAddress, &context), 1);
    context->state.tKind = kPlaylistStateUpdate;
    context->state.fChanged = 2;
    context->state.fExtAttrib = kPlaylistOptionRun;
    CLWDataSet::UnlockAndNotify(presenter.get(), &files, nullptr, true);
  }
  CLWIA_FileLoader* loader = StartLoader();
  ASSERT_NE(loader, nullptr);
  // An edit inserts an image and selects it.
  ASSERT_EQ(files.Lock(true, presenter.get(), kGenerous), 1);
  lw::SLWPlaylistContext* context = nullptr;
  ASSERT_EQ(files.ReadLocked(presenter.get(), kChannelPlaylistAddress, &context), 1);
  context->docPlaylist = std::make_unique<lwos::xml::Document>();
  ASSERT_TRUE(context->docPlaylist->LoadXml("<orvane><playlist><items>" +
                                            Image(1, folder.Path("a.png"), 0, 0x10) +
                                            "</items></playlist></orvane>"));
  lw::SLWPlaylistChange* insert = context->changedItems.AddNew();
  ASSERT_NE(insert, nullptr);
  *insert = lw::SLWPlaylistChange{1, 0, -1, 0, 0};
  context->state.tKind = kPlaylistEdit;
  context->state.SelectID = 1;
  CLWDataSet::UnlockAndNotify(presenter.get(), &files, nullptr, true);
  ASSERT_TRUE(watcher->WaitForFrames(1));
  EXPECT_EQ(watcher->Frames()[0].value, 10) << "the image, not the idle picture";
  EXPECT_TRUE(loader->bRunning);
}

TEST_F(FileLoaderTest, PauseItemsCommandsAndTheStateWrittenBack) {
  TempFolder folder("loader_commands");
  folder.WriteImage("a.png", 10);
  folder.WriteImage("b.png", 20);
  CLWIA_FileLoader* loader = StartLoader();
  ASSERT_NE(loader, nullptr);
  // Each wait below: the record as the loader wrote it last, once it was written.
  auto recordIs = [&](int32_t kind, int32_t itemId, int32_t stateA) {
    return RecordWhen([&](const lw::SLWImgMediaCtrlHeader& r) {
      return r.kind == kind && r.itemId == itemId && r.stateA == stateA;
    });
  };
  // A shows until a command (no display time); the pause item keeps A's picture.
  WritePlaylist(Image(1, folder.Path("a.png"), 20, 0x10) + Control(2, 1) +
                    Image(3, folder.Path("b.png"), 0, 0x10),
                kPlaylistOptionRun);
  ASSERT_TRUE(recordIs(1, 1, 4));
  EXPECT_STREQ(seen.label, "Image File");
  EXPECT_TRUE(states->WaitFor([&] { return lastState.SelectID == 1; }))
      << "the current item written back";
  ASSERT_TRUE(watcher->WaitForFrames(1));
  EXPECT_EQ(watcher->Values(), std::vector<int>{10});

  SendCommand(4, 3);  // a seek naming another item changes nothing
  SendCommand(1, 1);  // stop: the idle image
  ASSERT_TRUE(recordIs(1, 1, 1));
  EXPECT_EQ(seen.stateB, 4);
  ASSERT_TRUE(watcher->WaitForFrames(2));
  EXPECT_EQ(watcher->Frames()[1].width, 800);
  SendCommand(3, 1);  // play: the loaded image again
  ASSERT_TRUE(recordIs(1, 1, 4));
  EXPECT_EQ(seen.stateB, 1);
  ASSERT_TRUE(watcher->WaitForFrames(3));
  EXPECT_EQ(watcher->Frames()[2].value, 10);

  // The end of A (as its display time would end it) moves on to the pause item.
  ASSERT_EQ(CLWAgent::PostMessage(loader, kMsgEndOfItem, -1, nullptr, 1000), 1);
  ASSERT_TRUE(recordIs(5, 2, 2));
  EXPECT_EQ(seen.subKind, 1);
  EXPECT_STREQ(seen.label, "Control");
  EXPECT_EQ(seen.width, 8) << "the previous picture's size";
  EXPECT_TRUE(WaitForDatagram("NOTIFY PL=0 SELECT=1\r\n"));
  SendCommand(3, 2);  // play on a pause item: the next item
  ASSERT_TRUE(recordIs(1, 3, 4));
  ASSERT_TRUE(watcher->WaitForFrames(4));
  EXPECT_EQ(watcher->Frames()[3].value, 20);
  EXPECT_TRUE(WaitForDatagram("NOTIFY PL=0 SELECT=2\r\n"));
}

// A folder of numbered PNGs as an image-sequence item at 400,000: in order, then the end of the
// list shows the default image and stops the playlist.
TEST_F(FileLoaderTest, AnImageSequenceItemPlaysItsFilesAndEndsThePlaylist) {
  TempFolder folder("loader_sequence");
  for (int i = 0; i < 30; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "shot%02d.png", i);
    folder.WriteImage(name, 100 + i);
  }
  CLWIA_FileLoader* loader = StartLoader();
  ASSERT_NE(loader, nullptr);
  WritePlaylist("<item id=\"5\" tClass=\"1\" searchMask=\"" + folder.Mask("shot*.png") +
                    "\" tmPerImg=\"400000\" sortOrder=\"1\"/>",
                kPlaylistOptionRun);
  ASSERT_TRUE(watcher->WaitForFrames(31));
  const std::vector<input_testing::Frame> frames = watcher->Frames();
  for (int i = 0; i < 30; ++i) EXPECT_EQ(frames[i].value, 100 + i) << i;
  EXPECT_EQ(frames[30].width, 800) << "the default image after the last file";
  EXPECT_GE(frames[29].tick - frames[0].tick, 29u * 40u - 20u);
  ASSERT_TRUE(RecordWhen([](const lw::SLWImgMediaCtrlHeader& r) {
    return r.subKind == 6 && r.itemId == 5 && r.stateA == 1;
  })) << "the ended sequence, stopped";
  EXPECT_STREQ(seen.label, "image sequence");
  EXPECT_DOUBLE_EQ(seen.values[1], 30.0);
}

// A looping sequence starts again at its end; a stop item shows the idle image and stops the
// playlist.
TEST_F(FileLoaderTest, ALoopingSequenceRestartsAndAStopItemStops) {
  TempFolder folder("loader_loop");
  folder.WriteImage("s1.png", 1);
  folder.WriteImage("s2.png", 2);
  folder.WriteImage("a.png", 10);
  CLWIA_FileLoader* loader = StartLoader();
  ASSERT_NE(loader, nullptr);
  WritePlaylist("<item id=\"1\" tClass=\"1\" fExtAttrib=\"32\" searchMask=\"" +
                    folder.Mask("s?.png") + "\" tmPerImg=\"1\" sortOrder=\"1\"/>" + Control(2, 2),
                kPlaylistOptionRun);
  ASSERT_TRUE(watcher->WaitForFrames(6));
  const std::vector<int> looped = watcher->Values();
  EXPECT_EQ(std::vector<int>(looped.begin(), looped.begin() + 6),
            (std::vector<int>{1, 2, 1, 2, 1, 2}));
  SendCommand(1, 1);  // stop
  ASSERT_TRUE(RecordWhen(
      [](const lw::SLWImgMediaCtrlHeader& r) { return r.itemId == 1 && r.stateA == 1; }));
  ASSERT_TRUE(watcher->WaitForLastWidth(800)) << "the stop shows the idle image";

  watcher->Clear();
  WritePlaylist(Image(1, folder.Path("a.png"), 20) + Control(2, 2), kPlaylistOptionRun);
  ASSERT_TRUE(
      RecordWhen([](const lw::SLWImgMediaCtrlHeader& r) { return r.kind == 5 && r.itemId == 2; }));
  EXPECT_EQ(seen.subKind, 2);
  EXPECT_EQ(seen.stateA, 1);
  EXPECT_EQ(seen.width, 0);
  // The stopped playlist's idle image may still be told after the clear: from a.png's frame on,
  // the idle image follows.
  const auto shownThenIdle = [](const std::vector<input_testing::Frame>& frames) {
    const auto a = std::find_if(frames.begin(), frames.end(),
                                [](const input_testing::Frame& f) { return f.value == 10; });
    return a != frames.end() && std::any_of(a, frames.end(), [](const input_testing::Frame& f) {
             return f.width == 800;
           });
  };
  EXPECT_TRUE(watcher->WaitForFramesWhere(shownThenIdle)) << "a.png, then the idle image";
  for (const input_testing::Frame& f : watcher->Frames()) {
    EXPECT_TRUE(f.value == 10 || f.width == 800) << "only a.png and the idle image";
  }
}

TEST_F(FileLoaderTest, PlaylistsWithNothingToShowGiveTheDefaultImage) {
  TempFolder folder("loader_nothing");
  folder.WriteBytes("broken.png", "not an image");
  // A valid header that claims 100,000 x 100,000 pixels.
  folder.WriteBytes(
      "huge.png", std::string("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00"
                              "\x01\x86\xa0\x00\x01\x86\xa0\x08\x02\x00\x00\x00\x27\x30\x9c\x9f\x00"
                              "\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63\x60\x80\x01\x00\x00\x0a\x00"
                              "\x01\x7f\x80\x74\x5e",
                              57));
  folder.WriteImage("ok.png", 50);
  folder.WriteBytes("text.avi", "no video in here\n");
  // Asked for the content cache where there is none: frames go to the own data set.
  CLWIA_FileLoader* loader = StartLoader(true);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->loader.bUseContentCache, 0);
  const std::string longPath = "/" + std::string(259, 'x');
  struct Case {
    const char* what;
    std::string items;
  };
  const Case cases[] = {
      {"only gotos", Control(1, 0) + Control(2, 0)},
      {"disabled", Image(1, folder.Path("ok.png"), 0, 1)},
      {"a damaged and a missing file",
       Image(1, folder.Path("broken.png"), 0) + Image(2, folder.Path("gone.png"), 0)},
      {"a 260-character path", Image(1, longPath, 0)},
      {"a header beyond memory", Image(1, folder.Path("huge.png"), 0)},
      {"a video the player refuses", "<item id=\"1\" tClass=\"0\" tCategory=\"2\" filename=\"" +
                                         folder.Path("text.avi") +
                                         "\" tPreferedVideoEngine=\"1\"/>"},
      {"a mask that matches only a folder's files of another kind",
       "<item id=\"1\" tClass=\"1\" searchMask=\"" + folder.Mask("*.jpg") + "\"/>"},
  };
  size_t frames = 0;
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(gSentMutex);
      gSent.clear();
    }
    WritePlaylist(c.items, kPlaylistOptionRun);
    ASSERT_TRUE(watcher->WaitForFrames(frames + 1)) << c.what;
    frames = watcher->Frames().size();
    EXPECT_EQ(watcher->Frames().back().width, 800) << c.what;
    EXPECT_TRUE(WaitForDatagram("NOTIFY PL=0 SELECT=-1\r\n")) << c.what;
  }
  // A one-item playlist with a goto shows the default image as well.
  WritePlaylist(Control(1, 0), kPlaylistOptionRun);
  ASSERT_TRUE(watcher->WaitForFrames(frames + 1));
  EXPECT_EQ(watcher->Frames().back().width, 800);
}

// A video item plays at the file's rate with either player: the frames it shows span the video's
// length (a loaded machine only makes them later), in order.
TEST_F(FileLoaderTest, AVideoItemPlaysAtTheFilesRateWithEitherPlayer) {
  TempFolder folder("loader_video");
  constexpr int kFrames = 50;  // 2 s at 25 per second
  ASSERT_TRUE(input_testing::WriteTestVideo(folder.Path("grey.avi"),
                                            input_testing::TestVideo{.frames = kFrames}));
  // The second player's frames are 8-bit grey, so a frame's first byte is its number (the
  // default 16-bit format packs it into two bytes).
  const lw::SLWPresenterTransportOptions saved = lw::GlobalRuntimeOptions.presenterTransport;
  lw::GlobalRuntimeOptions.presenterTransport.iVideoFormat = 2;
  struct Restore {
    lw::SLWPresenterTransportOptions saved;
    ~Restore() { lw::GlobalRuntimeOptions.presenterTransport = saved; }
  } restore{saved};
  CLWIA_FileLoader* loader = StartLoader();
  ASSERT_NE(loader, nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // libvlc unloads its plugins when it is released: what a plugin allocated as it was loaded has
  // no module left that the leak checker could name, so it cannot be told from a leak of ours.
  const std::vector<int> engines = {1};
#else
  const std::vector<int> engines = {1, 2};
#endif
  for (const int engine : engines) {
    watcher->Clear();
    WritePlaylist("<item id=\"1\" tClass=\"0\" tCategory=\"2\" filename=\"" +
                      folder.Path("grey.avi") + "\" tPreferedVideoEngine=\"" +
                      std::to_string(engine) + "\" fExtAttrib=\"16\"/>",
                  kPlaylistOptionRun);
    // Until the default image follows the video's last frame.
    ASSERT_TRUE(watcher->WaitForFramesWhere([](const std::vector<input_testing::Frame>& f) {
      return std::any_of(f.begin(), f.end(), [](const auto& x) { return x.width == 64; }) &&
             f.back().width == 800;
    })) << engine;
    std::vector<input_testing::Frame> video;
    for (const auto& f : watcher->Frames()) {
      if (f.width == 64) video.push_back(f);
    }
    ASSERT_GE(video.size(), 2u) << engine;
    for (size_t i = 1; i < video.size(); ++i) {
      EXPECT_LE(video[i - 1].value, video[i].value) << engine << " frame " << i;
    }
    const int shown = video.back().value - video.front().value;
    const uint32_t span = video.back().tick - video.front().tick;
    EXPECT_GT(shown, kFrames / 2) << engine;
    // shown frames at 40 ms each; a player that starts late catches up on the stream's clock,
    // so the span may be a little shorter, while one that runs ahead is far shorter.
    EXPECT_GE(span, static_cast<uint32_t>(shown * 40 * 8 / 10)) << engine << ": " << shown
                                                             << " frames in " << span << " ms";
  }
}

// With "CURRENT_CONTENTCACHE" the loader registers as a file-playback source and its images
// and sequence frames go into the cache; deactivating it unregisters.
TEST_F(FileLoaderTest, WithTheContentCacheFramesGoIntoTheCache) {
  ASSERT_EQ(lw::RegisterContentCacheStore(), 1);
  cache = std::make_unique<CLWDS_ContentCache>();  // with the store made now
  AddDataSet(cache.get(), kDataSetNameContentCache);
  int error = -1;
  TempFolder folder("loader_cache");
  folder.WriteImage("a.png", 60);
  for (int i = 1; i <= 3; ++i) folder.WriteImage("s" + std::to_string(i) + ".png", 60 + i);
  CLWIAP_FileLoader p;
  p.bUseContentCache = 1;
  p.idContentSet = files.entityId;
  p.idNotifySet = mediaCtrl.entityId;
  int32_t id = -2;
  ASSERT_EQ(presenter->CreateFileLoaderAgent(&p, &id, &error), 1) << error;
  auto* loader =
      static_cast<CLWIA_FileLoader*>(runtime.deviceAgentRegistry.FindById(id, kGenerous, &error));
  ASSERT_NE(loader, nullptr);
  WatchRecords();
  ASSERT_EQ(loop_testing::Send(loader, AM_ACTIVATE_WAIT), 1);
  EXPECT_EQ(loader->loader.bUseContentCache, 1) << "registered";

  // The newest frame of the loader's entry (its first byte), read by requester through a hold
  // that read takes; -1 when there is none.
  auto newestOf = [id](auto read) -> int {
    lw::SLWCaptureFormatParam request;
    request.tOp = lw::kCacheReadImage;
    request.idSource = id;
    request.iSource = 0;
    request.tTransfer = lw::kTransferCopy;
    request.timeout = kGenerous;
    lw::SLWImage image;
    request.pImage = &image;
    const int done = read(&request);
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&image, 0);
    return done == 1 && request.err == 0 && plane != nullptr ? plane->data[0] : -1;
  };
  auto newest = [&] {
    return newestOf([&](lw::SLWCaptureFormatParam* request) {
      if (cache->Lock(false, presenter.get(), kGenerous) != 1) return -1;
      const int done = cache->ReadLocked(presenter.get(), kChannelContentCacheEntry, request);
      CLWDataSet::UnlockAndNotify(presenter.get(), cache.get(), nullptr, false);
      return done;
    });
  };
  // Puts into the cache are shared holds that wake no one reliably; the media-control record,
  // written after each picture is out, tells when to look.
  WritePlaylist(Image(1, folder.Path("a.png"), 0, 0x10), kPlaylistOptionRun);
  ASSERT_TRUE(RecordWhen([](const lw::SLWImgMediaCtrlHeader& r) { return r.itemId == 1; }));
  EXPECT_EQ(newest(), 60);
  // A sequence: the record of its end is written before the default image replaces its last
  // frame.
  WritePlaylist("<item id=\"2\" tClass=\"1\" searchMask=\"" + folder.Mask("s?.png") +
                    "\" tmPerImg=\"400000\" sortOrder=\"1\"/>",
                kPlaylistOptionRun);
  ASSERT_TRUE(RecordWhen(
      [](const lw::SLWImgMediaCtrlHeader& r) { return r.itemId == 2 && r.stateA == 1; }));
  const int last = newest();
  EXPECT_TRUE(last == 63 || last == 0) << last;
  EXPECT_EQ(loop_testing::Send(loader, AM_DEACTIVATE_WAIT), 1);
  EXPECT_EQ(newest(), -1) << "unregistered";
}

TEST(FileLoaderCreation, RefusesParametersOfAnotherTypeAndANegativeControlId) {
  CLWIA_FileLoader loader;
  CLWIAP_ImgDesktopGrab other;
  EXPECT_EQ(loader.OnCreate(&other), -1);
  EXPECT_EQ(other.error, 3);
  CLWIAP_FileLoader p;
  p.idContentSet = -1;
  EXPECT_EQ(loader.OnCreate(&p), -1);
  EXPECT_EQ(p.error, 5);
  EXPECT_EQ(loader.links.links.count, 0) << "refused before anything is made";
  EXPECT_EQ(CLWIA_FileLoader::SelectPlayer(nullptr, 3), 0);
  CLWOSS_ImgStreamRenderer_Super* slot = nullptr;
  EXPECT_EQ(CLWIA_FileLoader::SelectPlayer(&slot, 4), 0);
  for (const int32_t type : {1, 2, 3}) {
    ASSERT_EQ(CLWIA_FileLoader::SelectPlayer(&slot, type), 1);
    EXPECT_EQ(slot->tPlayer, type);
  }
  CLWOSS_ImgStreamRenderer_Super* kept = slot;
  EXPECT_EQ(CLWIA_FileLoader::SelectPlayer(&slot, 3), 1);
  EXPECT_EQ(slot, kept) << "a player of the same type is kept";
  EXPECT_EQ(CLWIA_FileLoader::SelectPlayer(&slot, 0), 0);
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

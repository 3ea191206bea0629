// The HTTP control server of a running core: started by LWInit from the options, serving its
// information pages and document folder on the loopback address, the same commands by UDP, and
// the pages as a browser shows them (headless Chromium, screenshots kept under the build tree).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/registry_test_support.h"
#include "core/api/core_start.h"
#include "core/api/core_start_test_support.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/records/model_treating_data_sets.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/network/controller/playlist_edit_calls.h"
#include "core/network/http/http_play_relay.h"
#include "core/network/http/http_test_support.h"
#include "core/network/services/net_test_support.h"
#include "core/presentation/playlist_document.h"
#include "core/runtime/playlist/playlist_context.h"
#include "core/runtime/records/runtime_option_values.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

// Starts a real core with LWInit, talks to its HTTP and UDP ports on the loopback address, and
// checks the pages, the data sets behind them and the files written. The fixture prepares a folder
// and an option file with free ports. RegisteredAgent, PlaylistPresenter and PresenterRelay put
// agents and data sets straight into the registries of GlobalCoreRuntime, so they are made after
// LWInit and destroyed before TearDown ends the core. A play command travels from the page into
// the relay's GUI members, and the relay's listener hears of it on its own thread.
extern char** environ;

namespace lw {
namespace {

using httptest::Body;
using httptest::Exchange;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Returns the answer with its header; callers that want only the page pass it through Body.
// Without a server the text is "<no connection>", which the first test uses to see that the port
// is closed.
std::string Get(uint16_t port, const std::string& path) {
  return Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// The whole text of a file, empty when it cannot be read.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program to its end (killed after two minutes); its exit status, -1 when it did not
// start or was killed.
int RunProgram(const std::vector<std::string>& argv, const std::string& output) {
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which outlive the spawn. The list must end with a
  // null pointer, because posix_spawnp gets no count.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output goes to the file because that is where callers read the result, be it a dumped
  // DOM or the JSON of a script. Error output is dropped so that it cannot mix in.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  // waitpid has no time limit of its own, so it runs on another thread and the limit is put on the
  // future.
  auto ended = std::async(std::launch::async, [child] {
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  });
  bool killed = false;
  if (ended.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    ::kill(child, SIGKILL);
    killed = true;
  }
  // This comes after the kill: get blocks until the child has ended, and it also collects a killed
  // child so that no zombie is left.
  const int status = ended.get();
  if (killed) return -1;
  // A program ended by a signal has no exit status and counts as -1, the same as one that did not
  // start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tests the same fixed path that BrowsePage starts, so a browser installed elsewhere counts as
// missing and the test is skipped.
bool HaveChromium() {
  return ::access("/usr/bin/chromium", X_OK) == 0;
}

// Loads a page in headless Chromium with a new empty profile: its DOM after load into *dom and
// a screenshot to png.
bool BrowsePage(const std::string& url, const std::string& profile, const std::string& png,
                std::string* dom) {
  std::vector<std::string> common = {"/usr/bin/chromium",
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile,
                                     "--window-size=1280,1024"};
  // Chromium refuses to start as root with its sandbox on, which is the usual case in a container.
  if (::geteuid() == 0) common.push_back("--no-sandbox");
  std::vector<std::string> shot = common;
  shot.push_back("--screenshot=" + png);
  shot.push_back(url);
  // A zero exit status is not enough, the picture must exist too. Callers delete an older picture
  // first, so finding one here means that this run made it.
  if (RunProgram(shot, profile + ".shot.log") != 0 || !std::filesystem::exists(png)) return false;
  // The DOM needs a second run with the same profile. RunProgram has waited for the first browser
  // to end, so the two do not compete for the profile folder.
  std::vector<std::string> dump = common;
  dump.push_back("--dump-dom");
  dump.push_back(url);
  const std::string out = profile + ".dom.html";
  if (RunProgram(dump, out) != 0) return false;
  *dom = ReadWhole(out);
  return true;
}

// Each test gets its own folder, ports and option file, but starts the core itself, so that it can
// first change data or write more files.
class HttpControl : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT inside the helper leaves only the helper. This macro ends SetUp as well when the
    // preparation failed.
    ASSERT_NO_FATAL_FAILURE(
        testing_support::PrepareStaticCoreStart("lw-http-control", &base, &data));
    // The ports are picked before the option file is written, because the file carries them. TCP
    // and UDP are asked for separately, as a number free in one may be taken in the other.
    httpPort = nettest::FreePort(SOCK_STREAM);
    udpPort = nettest::FreePort(SOCK_DGRAM);
    // A folder with the name of a calibration file: the calibration page must not offer it.
    std::filesystem::create_directories(base + "/data/x.lws");
    std::filesystem::create_directories(base + "/htdocs");
    for (const char* name :
         {"data/test.LWS", "data/test.lws.bak", "data/b.lwx", "htdocs/index.htm"}) {
      std::ofstream(base + "/" + name) << "<HTML><BODY>start page</BODY></HTML>";
    }
    // The file must be complete before LWInit reads it. The first test also needs the log, since
    // it looks for its network requests in Lumacore.log.
    std::ofstream(base + "/data/Lumacore.ini")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Orvane><Lumacore><DebugOptions>"
           "<ErrorHandling LogFileLevel=\"1\"/></DebugOptions><RuntimeOptions>"
           "<Global><Common uidCore=\"0\" HTDocsRoot=\""
        << base << "/htdocs/\"/></Global><Network><RC_HTTP bUse=\"1\" ip=\"127.0.0.1\" port=\""
        << httpPort << "\"/><RemoteControl bUse=\"1\" ip=\"127.0.0.1\" port=\"" << udpPort
        << "\"/></Network></RuntimeOptions></Lumacore></Orvane>\n";
  }
  void TearDown() override {
    // The core ends before its folder is removed, because it still logs and serves from there. The
    // error_code overload keeps a failed removal from throwing out of TearDown.
    LWTerminate(kInfinite);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  std::string base;
  LWRunTimeEnvironement::SLWAppFrontendData data;
  uint16_t httpPort = 0;
  uint16_t udpPort = 0;
};

TEST_F(HttpControl, TheStartedCoreServesItsInformationPagesAndDocumentFolder) {
  ASSERT_EQ(LWInit(&data), 0);
  // LWInit returning 0 does not show that the server runs; the option word does, and without it
  // the requests below would only fail one by one.
  ASSERT_EQ(GlobalRuntimeOptions.bUseRcHttp, 1) << "the server started";
  EXPECT_EQ(Body(Get(httpPort, "/index.htm")), "<HTML><BODY>start page</BODY></HTML>");

  const std::string main = Body(Get(httpPort, "/main.htm"));
  EXPECT_NE(main.find("The Lumacore core no: 0 is <FONT COLOR=\"#e00808\">not initialized</FONT>"),
            std::string::npos)
      << main;

  const std::string devinfo = Body(Get(httpPort, "/devinfo.htm"));
  EXPECT_NE(devinfo.find("<TITLE>device informations</TITLE>"), std::string::npos) << devinfo;
  EXPECT_NE(devinfo.find("device informations for Lumacore core No: <B>0</B><BR><BR>"),
            std::string::npos);
  EXPECT_EQ(devinfo.find("<A HREF=\"/devinfo.htm\">"), std::string::npos) << "no link to itself";
  EXPECT_NE(devinfo.find("<A HREF=\"/calibinfo.htm\">calibration informations</A>"),
            std::string::npos);
  EXPECT_NE(devinfo.find("NAME=\"txtDevInfo\""), std::string::npos);

  const std::string calib = Body(Get(httpPort, "/calibinfo.htm"));
  EXPECT_NE(calib.find("calibration informations for Lumacore core No: <B>0</B>"),
            std::string::npos)
      << calib;
  EXPECT_NE(calib.find("no calibrations available"), std::string::npos);
  // The entries of the data folder cover the name rule: test.LWS counts in spite of its capitals,
  // b.lwx counts too, test.lws.bak has another ending, and x.lws is a folder.
  EXPECT_NE(calib.find("<OPTION VALUE=\"test.LWS\">test.LWS</OPTION>"), std::string::npos);
  EXPECT_NE(calib.find("<OPTION VALUE=\"b.lwx\">b.lwx</OPTION>"), std::string::npos);
  EXPECT_EQ(calib.find("test.lws.bak"), std::string::npos);
  EXPECT_EQ(calib.find("\"x.lws\""), std::string::npos) << "a folder is not offered";

  // A plain line on the HTTP port is the same GET without the header; by UDP the same line
  // takes the same handler, unanswered, and is logged as the same request.
  EXPECT_EQ(Exchange(httpPort, "main.htm\n"), main);
  const int udp = nettest::ConnectLoopback(SOCK_DGRAM, udpPort);
  // The line has 21 bytes, 20 characters and the line feed. Its query makes the log entry differ
  // from that of the earlier GET for the same page, so finding it proves that the datagram
  // arrived.
  ASSERT_EQ(::send(udp, "calibinfo.htm?by=udp\n", 21, 0), 21);
  ::close(udp);
  const std::string wanted = "network request:   \"GET /calibinfo.htm?by=udp HTTP/1.1\" ---";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string log;
  // A datagram gets no answer, so the log is read again from the start until the entry shows up or
  // ten seconds have passed.
  while (log.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    std::ifstream in(base + "/data/Lumacore.log");
    std::stringstream text;
    text << in.rdbuf();
    log = text.str();
  }
  EXPECT_NE(log.find(wanted), std::string::npos) << log;
  EXPECT_NE(log.find("network request:   \"GET /main.htm HTTP/1.1\" ---"), std::string::npos);

  EXPECT_EQ(LWTerminate(kInfinite), 0);
  // After LWTerminate the port no longer accepts a connection, so the server has ended with the
  // core.
  EXPECT_EQ(Get(httpPort, "/index.htm"), "<no connection>");
}

// An agent of a type registered under a name, with a data set of class Set named after it plus
// a suffix; both removed again by the destructor.
template <typename Set>
class RegisteredAgent {
 public:
  RegisteredAgent(SLWCoreRuntime* runtime, int32_t type, const char* name, const char* suffix)
      : runtime_(runtime), dataSetName_(std::string(name) + suffix) {
    auto agent = std::make_unique<LWRunTimeEnvironement::testing_support::TestAgent>(
        LWRunTimeEnvironement::kRoleScheduler, type);
    LWRunTimeEnvironement::CLWAgentCreateParam param;
    EXPECT_TRUE(LWRunTimeEnvironement::testing_support::PrepareParam(&param, runtime, name, 5000));
    EXPECT_EQ(agent->Create(&param), 1);
    // The plain pointer is kept before release gives the agent to the registry. The data set made
    // next needs it as its owner, and the destructor needs it to take the agent out again.
    agent_ = agent.get();
    int error = 0;
    EXPECT_EQ(runtime->agentRegistry.Add(agent.release(), 0, 5000, &error), 1) << error;
    set = LWRunTimeEnvironement::registry_testing::RegisterDataSet<Set>(
        runtime, dataSetName_.c_str(), agent_);
  }
  LWRunTimeEnvironement::CLWAgent* Agent() const { return agent_; }
  ~RegisteredAgent() {
    int error = 0;
    LWRunTimeEnvironement::CLWDataSet* removed = nullptr;
    // The data set goes first because it belongs to the agent. RemoveByName hands the object back
    // for deletion; if it finds nothing, removed stays null and the delete does nothing.
    runtime_->dataSetRegistry.RemoveByName(dataSetName_.c_str(), &removed, 5000, &error);
    delete removed;
    runtime_->agentRegistry.Remove(agent_, 5000, &error);
    delete agent_;
  }
  // Borrowed from the data set registry and valid until the destructor runs. Tests write to it
  // directly to set up the state a page should report.
  Set* set = nullptr;

 private:
  SLWCoreRuntime* runtime_;
  std::string dataSetName_;
  LWRunTimeEnvironement::CLWAgent* agent_ = nullptr;
};

// A presenter of type 12 with a playlist of four items, the second current.
class PlaylistPresenter : public RegisteredAgent<LWRunTimeEnvironement::CLWDS_PresenterFiles> {
 public:
  explicit PlaylistPresenter(SLWCoreRuntime* runtime)
      : RegisteredAgent(runtime, 12, "SA_WEB_PRESENTER", "_FILES") {
    // The base constructor has already made the data set with its playlist document, so only the
    // items are added here.
    lwos::xml::Node items = set->playlist.docPlaylist->SelectSingleNode("orvane/playlist/items");
    // A category below 0 or a null file leaves the attribute out altogether instead of writing an
    // empty one.
    auto add = [&](int id, int tClass, int category, const char* file, uint32_t attrib) {
      lwos::xml::Node item = items.AppendElement("item");
      item.SetAttribute("id", static_cast<int32_t>(id));
      item.SetAttribute("tClass", static_cast<int32_t>(tClass));
      if (category >= 0) item.SetAttribute("tCategory", static_cast<int32_t>(category));
      if (file != nullptr) item.SetAttribute("filename", file);
      item.SetAttribute("duration", "00:01:00");
      item.SetAttribute("fExtAttrib", attrib);
    };
    // The pages number these items 1 to 4. In the listing show.mp4 gets the flags 3, being the
    // current item and having attribute 1, and the goto item with 0x10 gets 4. Class 2 is a
    // control item: category 1 is listed as pause, category 0 as goto.
    add(11, 0, -1, "/media/intro <1>.mp4", 0);
    add(12, 0, -1, "/media/show.mp4", 1);
    add(13, 2, 1, nullptr, 0);
    add(14, 2, 0, nullptr, 0x10);
    // The current item is kept as an id, not as a place. Id 12 is the second entry, so the status
    // page shows 2, and the mark stays with the item when the order changes.
    set->playlist.state.SelectID = 12;
  }
  // What the presenter does with a whole playlist a front end sends: it takes it, as the owner
  // of its playlist.
  void TakeWholePlaylist() {
    // When passed to a relay as taken, this runs on the listener's thread while the test and the
    // server use the same data set, hence the exclusive lock.
    ASSERT_EQ(set->Lock(true, Agent(), 5000), 1);
    set->playlist.state.tKind = 0;
    LWRunTimeEnvironement::CLWDataSet::UnlockAndNotify(Agent(), set, nullptr, true);
  }
};

// The presenter's GUI relay as the page meets it: a device agent named after the presenter's
// relay with the presenter as parent, its interaction data set with the members the page uses
// (2 show mode, 3 playlist request, 4 player state, 5 player command), and a listener (the
// relay's side) that counts the notifications and gives its access back at once.
class PresenterRelay {
 public:
  // The device agent and its interaction data set both carry this name, so one lookup by name
  // finds either in its own registry.
  static constexpr const char* kName = "IA_GUICTRLSTD_PRESENT_WEB";
  // taken: what the relay's side does after each change it hears of (on its own thread).
  PresenterRelay(SLWCoreRuntime* runtime, LWRunTimeEnvironement::CLWAgent* presenter,
                 bool listened = true, std::function<void()> taken = {})
      : runtime_(runtime), taken_(std::move(taken)) {
    using namespace LWRunTimeEnvironement;
    LWRunTimeEnvironement::CLWAgentCreateParam param;
    EXPECT_TRUE(LWRunTimeEnvironement::testing_support::PrepareParam(&param, runtime, kName, 5000));
    EXPECT_EQ(relay_->Create(&param), 1);
    // The parent ties the relay to its presenter. Without such a relay the play-control commands
    // end in an error page.
    relay_->parent = presenter;
    int error = 0;
    EXPECT_EQ(runtime->deviceAgentRegistry.AddAndStart(relay_, 5000, &error), 1) << error;
    auto gui = std::make_unique<CLWDS_GUIData>();
    CLWDSP_GUIData guiParam;
    EXPECT_EQ(CLWAgent::InitDataSetParam(kName, &guiParam, relay_), 1);
    EXPECT_EQ(gui->Create(&guiParam), 1);
    // The registry takes the data set over in the next step, so the pointer is kept here; it stays
    // valid until the destructor removes the data set.
    gui_ = gui.get();
    EXPECT_EQ(runtime->dataSetRegistry.Add(gui.release(), 5000, &error), 1) << error;
    // The members are installed before the listener is connected, so the installation does not
    // count as a change it heard of.
    InstallMembers();
    // Without a listener the relay still has its data set and members, but nobody hears of a
    // change. One test uses this to show that such commands are refused.
    if (!listened) return;
    LWRunTimeEnvironement::CLWAgentCreateParam listenerParam;
    EXPECT_TRUE(LWRunTimeEnvironement::testing_support::PrepareParam(&listenerParam, runtime,
                                                                     "RELAY_SIDE", 5000));
    EXPECT_EQ(listener_->Create(&listenerParam), 1);
    EXPECT_EQ(listener_->Start(&error), 1) << error;
    listener_->links.Init(listener_.get());
    LWRunTimeEnvironement::SLWNotifyParam notify;
    // All bits are set so that no kind of change is filtered out before it reaches the counter.
    notify.fMask = 0xFFFFFFFFu;
    EXPECT_EQ(listener_->links.Connect(&error, gui_, &notify, LWRunTimeEnvironement::kLinkPlain),
              1);
    // The link just connected is the last in the list, which is why the tail is the one to start.
    EXPECT_EQ(listener_->links.links.tail->Start(&error), 1) << error;
    // The handler is set before the thread starts, because the listener's loop calls it from its
    // own thread.
    listener_->handler = [this](int*, int32_t*, int32_t code, intptr_t parameter) {
      if (code == AM_DATASET_CHANGED) {
        // The notice comes with access to the data set, which is given back first. The callback
        // then takes another lock, and a page that is waiting for the relay's data set is not held
        // up.
        reinterpret_cast<CLWInterOb*>(parameter)->Unlock();
        if (taken_) taken_();
        std::lock_guard<std::mutex> hold(mutex_);
        // The count is raised only after taken_ has returned, so a test that WaitNotified lets go
        // on can rely on the presenter's side being done.
        ++notified_;
        woken_.notify_all();
      }
      return 1;
    };
    EXPECT_EQ(LWRunTimeEnvironement::testing_support::StartActivatedThread(listener_.get(), 5000),
              1);
  }
  ~PresenterRelay() {
    int error = 0;
    // The listener's loop ends on its own thread, which halts its links there: halting them from
    // here would race the loop still reading them.
    if (listener_->lifeState != 0) {
      EXPECT_EQ(LWRunTimeEnvironement::CLWAgent::Stop(listener_.get(), 30000, &error), 1) << error;
    }
    LWRunTimeEnvironement::CLWDataSet* removed = nullptr;
    // The GUI data set is removed while its agent still exists. The agent is stopped and taken out
    // of its registry after that, and destroyed last.
    runtime_->dataSetRegistry.RemoveByName(kName, &removed, 5000, &error);
    delete removed;
    runtime_->deviceAgentRegistry.RemoveAndStop(relay_, 5000, &error);
    LWRunTimeEnvironement::CLWAgent::Destroy(relay_);
  }
  // A member's init words (and work buffer) as the relay would read them now.
  template <typename Record>
  Record Init(int32_t member) {
    Record record{};
    Edit(member, [&](lw::SLWUMA_GUICtrlData* block) {
      // Copying the smaller of the two sizes keeps the read inside the block. If the block is
      // shorter than the record, the rest of the record stays zero.
      std::memcpy(&record, block->initBuffer, std::min<size_t>(sizeof record, block->initSize));
    });
    return record;
  }
  std::u16string PlaylistText() {
    std::u16string text;
    Edit(3, [&](lw::SLWUMA_GUICtrlData* block) {
      // A member without a work buffer gives an empty text. Otherwise the text is read up to its
      // terminating zero, not by the length in the init words.
      if (block->workBuffer != nullptr) text = reinterpret_cast<const char16_t*>(block->workBuffer);
    });
    return text;
  }
  void Edit(int32_t member, const std::function<void(lw::SLWUMA_GUICtrlData*)>& change) {
    using namespace LWRunTimeEnvironement;
    ASSERT_EQ(gui_->Lock(true, relay_, 5000), 1);
    lw::SLWUMA_GUICtrlData* block = nullptr;
    // ReadChannel puts the address of the block into block. The pointer is good only while the
    // lock is held, so change must not keep it.
    SLWGuiMemberAddress address{member, &block};
    ASSERT_EQ(gui_->ReadChannel(kChannelGuiMemberAddress, &address, relay_), 1);
    change(block);
    // Edits made here do not count as notifications: the device test makes several of them and
    // still expects a count of exactly 1.
    CLWDataSet::UnlockAndNotify(relay_, gui_, nullptr, false);
  }
  void SetShowMode(int32_t on) {
    Edit(2, [on](lw::SLWUMA_GUICtrlData* block) {
      // The show mode is the last of the six words that InstallMembers puts into the work buffer
      // of member 2.
      reinterpret_cast<int32_t*>(block->workBuffer)[5] = on;
    });
  }
  void SetPlayer(int32_t item, int32_t state, int32_t caps) {
    Edit(4, [=](lw::SLWUMA_GUICtrlData* block) {
      auto* player = reinterpret_cast<lw::SLWPlayerStateRecord*>(block->initBuffer);
      player->header.itemId = item;
      player->header.stateA = state;
      player->header.stateB = caps;
      // The values are chosen so that each looks different on the page: 1500 frames at 25 per
      // second are 60000 ms, 0.25 is shown as position 25, 0.8 as volume 80 and -0.5 as -50.
      player->header.values[0] = 25.0;    // rate
      player->header.values[1] = 1500.0;  // length: 60 s
      player->header.values[3] = 0.25;
      player->header.values[4] = 0.8;
      player->header.values[5] = -0.5;
      player->header.flag = 1;
    });
  }
  // Waits until the relay's side heard of count changes; the count then.
  int WaitNotified(int count) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The wait ends after 30 seconds at the latest. The real count is returned, so a test sees a
    // missing notice as a lower number and a surplus one as a higher number.
    woken_.wait_for(hold, std::chrono::seconds(30), [&] { return notified_ >= count; });
    return notified_;
  }

 private:
  void InstallMembers() {
    using namespace LWRunTimeEnvironement;
    GUICtrlDataArray members;
    // The order fixes the member numbers used everywhere else: 0 and 1 are the input and output
    // device lists, 2 the show mode, 3 the playlist request, 4 the player state and 5 the player
    // command.
    const lw::ELWUMA_GUICtrlTyp types[] = {6, 6, 6, lw::kGUICtrlTypePlaylist, 11, 12};
    for (lw::ELWUMA_GUICtrlTyp type : types) {
      lw::SLWUMA_GUICtrlData block;
      ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, type, nullptr, 0), 1);
      members.PushBack(block);
    }
    // The second init word states the number of values and has to agree with the six words of the
    // work buffer made next.
    const int32_t words[2] = {0, 6};
    std::memcpy(members[2].initBuffer, words, sizeof words);
    ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&members[2], 6 * sizeof(int32_t), nullptr), 1);
    std::memset(members[2].workBuffer, 0, 6 * sizeof(int32_t));
    auto* playlist = reinterpret_cast<lw::SLWPlaylistCtrlInit*>(members[3].initBuffer);
    playlist->state.SelectID = 12;
    // 10000 stands for 100 percent. That is why a request for 250, cut to 100, is reported as
    // unchanged, and a request for 50 leaves 5000.
    playlist->state.globalAudioLevel = 10000;
    ASSERT_EQ(gui_->Lock(true, relay_, 5000), 1);
    EXPECT_EQ(gui_->WriteLocked(relay_, kChannelGuiInstallMembers, &members), 1);
    CLWDataSet::UnlockAndNotify(relay_, gui_, nullptr, false);
  }

  SLWCoreRuntime* runtime_;
  std::function<void()> taken_;
  // A plain pointer, because the agent is handed to the device agent registry. The destructor
  // takes it out again and destroys it through CLWAgent::Destroy.
  LWRunTimeEnvironement::testing_support::TestAgent* relay_ =
      new LWRunTimeEnvironement::testing_support::TestAgent(
          LWRunTimeEnvironement::kRoleInterfaceAgent, 40);
  std::unique_ptr<LWRunTimeEnvironement::testing_support::TestAgent> listener_ =
      std::make_unique<LWRunTimeEnvironement::testing_support::TestAgent>(
          LWRunTimeEnvironement::kRoleProcessAgent, 41);
  LWRunTimeEnvironement::CLWDS_GUIData* gui_ = nullptr;
  // Guards notified_, which the listener's thread raises and the test's thread reads in
  // WaitNotified.
  std::mutex mutex_;
  std::condition_variable woken_;
  int notified_ = 0;
};

TEST_F(HttpControl, TheScriptHostAndModelPagesReportTheirAgents) {
  ASSERT_EQ(LWInit(&data), 0);
  EXPECT_NE(Body(Get(httpPort, "/script.htm?status")).find("<TITLE>error page</TITLE>"),
            std::string::npos)
      << "no script host: error 7";
  {
    // The block limits the life of this agent: it is out of the registries again before the model
    // part starts. The agent is not running, but its data set is enough for the status page.
    RegisteredAgent<LWRunTimeEnvironement::CLWDS_ScriptHostBase> host(GlobalCoreRuntime, 20,
                                                                      "SA_WEB_SCRIPTHOST", "");
    EXPECT_EQ(Body(Get(httpPort, "/scripthost.htm?status")), "Script Host ready for use.");
    // The page shows only what follows the last backslash. The angle brackets show the difference
    // between the two forms: the plain text keeps them, the formatted page writes them as
    // entities.
    std::snprintf(host.set->progress.scriptPath, 260, "%s", "C:\\scripts\\show<1>.xml");
    host.set->progress.bActive = 1;
    // Step 2 of 4 is shown as "2/4", and the pending flag adds "(in progress)".
    host.set->progress.qSteps = 4;
    host.set->progress.iStep = 2;
    host.set->progress.bStepPending = 1;
    std::u16string desc = u"fade in";
    std::copy(desc.begin(), desc.end(), host.set->progress.text);
    EXPECT_EQ(Body(Get(httpPort, "/script.htm?id=5&status")),
              "Script: \"show<1>.xml\"\r\nStep:   \"2/4\"  (in progress)\r\nResult: \"OK.\"\r\n"
              "Desc:   \"fade in\"\r\n");
    // Once the script has finished, the formatted page has the result directly after the script
    // name, without the step line.
    host.set->progress.bFinished = 1;
    const std::string html = Body(Get(httpPort, "/script.htm?status&fmt"));
    EXPECT_NE(
        html.find("Script host control interface for Lumacore core No: <B>0</B><BR><HR><BR>"
                  "Script: <B>show&lt;1&gt;.xml</B><BR>Result: <B>successful processed</B><BR>"),
        std::string::npos)
        << html;
    // The test agent does not run: it takes no script.
    EXPECT_EQ(Body(Get(httpPort, "/script.htm?execute=C:/scripts/a.xml")),
              "Script host executes another script currently or is in wrong entity state.\r\n");
  }
  {
    RegisteredAgent<LWRunTimeEnvironement::CLWDS_3DModelTreatingData> model(GlobalCoreRuntime, 19,
                                                                            "SA_WEB_3DMODEL", "");
    // The agent is not active: the treatment counts as not initialised.
    EXPECT_EQ(
        Body(Get(httpPort, "/model3d.htm?status&fmt")).find("Status: <B>Unitialized</B><BR>") !=
            std::string::npos,
        true);
    EXPECT_EQ(Body(Get(httpPort, "/model3d.htm?status")), "Status: \"Unitialized\"\r\n");
    // Outside its ready state the request word is set all the same, but no signal is sent.
    EXPECT_EQ(Body(Get(httpPort, "/model3d.htm?process")),
              "3D model treatment behaviour is not in right state.\r\n");
    EXPECT_EQ(model.set->modelMode, 1);
  }
}

TEST_F(HttpControl, TheSetFormStartsAChannelsPresenterAndMarksItPending) {
  ASSERT_EQ(LWInit(&data), 0);
  RegisteredAgent<LWRunTimeEnvironement::CLWDS_PresenterFiles> presenter(
      GlobalCoreRuntime, 12, "SA_WEB_CHANNEL", "_FILES");
  int32_t agentId = -1;
  int error = 0;
  LWRunTimeEnvironement::AgentIdArray ids;
  ASSERT_EQ(ids.Init(), 1);
  // The presenter made above is the only agent of type 12 here, so the first id in the list is its
  // own. The mirror nodes below must carry this id to be taken for its channel.
  ASSERT_EQ(GlobalCoreRuntime->agentRegistry.ListByType(12, &ids, kInfinite, &error), 1);
  agentId = ids.data[0];
  SLWNetworkServices& services = GlobalCoreRuntime->networkServices;
  // The server's threads read the mirrors too, so the nodes are added under the exclusive lock of
  // the network services.
  ASSERT_EQ(services.lock.Lock(true, kInfinite), 1);
  auto* channel = new LWRunTimeEnvironement::SLWRemoteFeatureNode;
  channel->agentNumber = agentId;
  // No data set has this number, so the main page lists the channel but can only report an error
  // for its state.
  channel->interactionNumber = 4711;
  channel->interactionType = 0;
  services.interactionMirror.PushBack(channel);
  auto* other = new LWRunTimeEnvironement::SLWRemoteFeatureNode;
  other->interactionNumber = 4712;
  // This second node is of type 3. The form asks for type 0, which gives a request that finds its
  // interaction and still has to be refused.
  other->interactionType = 3;
  services.interactionMirror.PushBack(other);
  auto* process = new LWRunTimeEnvironement::SLWRemoteTaskNode;
  process->RemoteNumber() = agentId;
  // State 3 makes the presenter count as running, which the restart below needs. The node is tied
  // to the channel by the agent id in RemoteNumber.
  process->State() = 3;
  services.processMirror.PushBack(process);
  services.lock.Unlock();

  const auto post = [&](const std::string& query, const std::string& body) {
    return Exchange(httpPort, "POST /set?" + query +
                                  " HTTP/1.1\r\nHost: h\r\nContent-Type: "
                                  "application/x-www-form-urlencoded\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body);
  };
  // A channel whose interaction has no data set here shows its error instead of its forms.
  const std::string channels = Body(Get(httpPort, "/main.htm"));
  EXPECT_NE(channels.find("</FORM><B>Channel No: 0</B><BR><TABLE BORDER=\"0\" CELLSPACING=\"1\" "
                          "CELLPADDING=\"0\"><tr><td><B>request state:&nbsp;</B><td>\"Error\""),
            std::string::npos)
      << channels;
  EXPECT_NE(channels.find("content channels: </TD><TD WIDTH=\"10\"><TD><B>1</B>"),
            std::string::npos);
  // Only the selection: nothing to do.
  const std::string refresh = post("page=main.htm&typ=0&id=4711", "refresh=set");
  EXPECT_NE(refresh.find("301 MOVED"), std::string::npos);
  EXPECT_NE(refresh.find("OK. (nothing to do)."), std::string::npos);
  // A restart of a running presenter stays pending until its state message.
  EXPECT_NE(post("page=main.htm&typ=0&id=4711", "restart=restart").find("301 MOVED"),
            std::string::npos);
  // The wanted state 3 has moved to the pending word while the state itself is 0, so the page does
  // not show the old run as the result of the restart.
  EXPECT_EQ(process->PendingState(), 3);
  EXPECT_EQ(process->State(), 0) << "forced: pending until the state is reported";
  // Refused: another interaction type, no such interaction, no page, another typ.
  EXPECT_NE(post("page=main.htm&typ=0&id=4712", "start=start").find("Parameter doesn't fit"),
            std::string::npos);
  EXPECT_NE(post("page=main.htm&typ=0&id=9", "start=start").find("Could not find the requested"),
            std::string::npos);
  EXPECT_NE(post("typ=0&id=4711", "start=start").find("Reqired parameter missing."),
            std::string::npos);
  EXPECT_NE(post("page=main.htm&typ=2&id=4711", "start=start").find("Parameter doesn't fit"),
            std::string::npos);
  // The nodes were put in by hand and describe agents of this test only, so the mirrors are
  // emptied before the presenter goes.
  services.ResetMirror(kInfinite);
}

// The set form's device choice: the entry of that class and index becomes the selected one of
// the channel's input or output list, both members are marked pending and the channel's relay
// hears of the change; the content channels page's own values ("class_index") are taken too.
TEST_F(HttpControl, TheSetFormSelectsAChannelsDevices) {
  ASSERT_EQ(LWInit(&data), 0);
  PlaylistPresenter presenter(GlobalCoreRuntime);
  // Declared after the presenter, so it is destroyed first, while its parent still exists.
  PresenterRelay relay(GlobalCoreRuntime, presenter.Agent());
  // Three devices per list: (class, index) (0, 1) selected, (0, 2), (1, 0).
  auto fill = [](lw::SLWUMA_GUICtrlData* block) {
    // Each row holds the selected flag, the index and the class. An entry of 536 bytes has the
    // flag at 0, the index at 4, the name in UTF-16 from 8 and the class at 528, which leaves 520
    // bytes or 260 characters for the name.
    const int32_t entries[3][3] = {{1, 1, 0}, {0, 2, 0}, {0, 0, 1}};
    ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(block, 3 * 536, nullptr), 1);
    std::memset(block->workBuffer, 0, 3 * 536);
    const std::u16string names[3] = {u"Cam <A>", u"Cam B", u"Desktop"};
    for (int i = 0; i < 3; ++i) {
      uint8_t* entry = block->workBuffer + i * 536;
      std::memcpy(entry, &entries[i][0], 8);
      std::memcpy(entry + 8, names[i].data(), names[i].size() * 2);
      std::memcpy(entry + 528, &entries[i][2], 4);
    }
  };
  relay.Edit(0, fill);
  relay.Edit(1, fill);
  int32_t interaction = -1;
  int error = 0;
  // The id of the relay's data set is the interaction number. The form sends it, and the server
  // finds the lists to change through it.
  ASSERT_EQ(GlobalCoreRuntime->dataSetRegistry.GetIdByName(PresenterRelay::kName, &interaction,
                                                           kInfinite, &error),
            1);
  SLWNetworkServices& services = GlobalCoreRuntime->networkServices;
  ASSERT_EQ(services.lock.Lock(true, kInfinite), 1);
  auto* channel = new LWRunTimeEnvironement::SLWRemoteFeatureNode;
  channel->agentNumber = presenter.Agent()->entityId;
  channel->interactionNumber = interaction;
  channel->interactionType = 0;
  // One entry for each of the first three members: input list, output list and show mode. The
  // pending marks checked below are kept in them.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(channel->members.PushBack({6, 0, 0}), 1);
  services.interactionMirror.PushBack(channel);
  services.lock.Unlock();
  auto post = [&](const std::string& body) {
    return Exchange(httpPort, "POST /set?page=main.htm&typ=0&id=" + std::to_string(interaction) +
                                  " HTTP/1.1\r\nHost: h\r\nContent-Type: "
                                  "application/x-www-form-urlencoded\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body);
  };
  // The selected flags of a list, in entry order.
  auto selected = [&](int32_t member) {
    std::string flags;
    relay.Edit(member, [&](lw::SLWUMA_GUICtrlData* block) {
      for (uint32_t i = 0; i < block->workSize / 536; ++i) {
        int32_t flag = 0;
        std::memcpy(&flag, block->workBuffer + i * 536, 4);
        flags += flag != 0 ? '1' : '0';
      }
    });
    return flags;
  };
  // The content channels page offers both lists in the set form, the selected entries marked.
  std::string page = Body(Get(httpPort, "/main.htm"));
  const std::string form = "<FORM METHOD=\"POST\" ACTION=\"set?page=main.htm&typ=0&id=" +
                           std::to_string(interaction) + "\">";
  EXPECT_NE(page.find("<B>Channel No: 0</B>"), std::string::npos) << page;
  EXPECT_NE(page.find(form), std::string::npos) << page;
  // The option value keeps class and index as stored, while the text counts from 0: the stored
  // index 1 is shown as 0 and 2 as 1. A stored index of 0 is shown as 0 too.
  EXPECT_NE(page.find("<SELECT NAME=\"PresDevIn\" SIZE=\"6\"><BR><OPTION VALUE=\"0_1\" "
                      "SELECTED>|  0 ,  0 |&nbsp;&nbsp;\"Cam &lt;A&gt;\"</OPTION><OPTION "
                      "VALUE=\"0_2\">|  0 ,  1 |&nbsp;&nbsp;\"Cam B\"</OPTION><OPTION "
                      "VALUE=\"1_0\">|  1 ,  0 |&nbsp;&nbsp;\"Desktop\"</OPTION></SELECT>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("NAME=\"start\" VALUE=\"start\""), std::string::npos) << "not running";
  EXPECT_EQ(page.find("please wait"), std::string::npos);
  // The field name is in lower case and the numbers are parted by a comma. The page's own form
  // sends "PresDevOut=1_0"; the server takes both spellings.
  std::string answer = post("presdevin=0,2&refresh=set");
  EXPECT_NE(answer.find("301 MOVED"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("nothing to do"), std::string::npos) << answer;
  // The new entry is marked and the old one cleared, so one device is selected. Both steps count
  // as a single change for the relay.
  EXPECT_EQ(selected(0), "010");
  EXPECT_EQ(selected(1), "100") << "the output stays";
  EXPECT_EQ(relay.WaitNotified(1), 1);
  LWRunTimeEnvironement::SLWRemoteFeatureNode mirror;
  // The node is filled with the state of that moment, so it can be read without the lock of the
  // network services.
  ASSERT_EQ(services.GetInteractionMirror(kInfinite, &mirror, interaction, &error), 1);
  ASSERT_EQ(mirror.members.count, 3);
  EXPECT_EQ(mirror.members.data[0].bPending, 1) << "the changed member is pending";
  EXPECT_EQ(mirror.members.data[1].bPending, 0);
  page = Body(Get(httpPort, "/main.htm"));
  EXPECT_NE(page.find("!! please wait while changes are taken !!"), std::string::npos) << page;
  // While a change is pending the page reloads itself after two seconds and locks its lists, so
  // that no second choice is made on top of an open one.
  EXPECT_NE(page.find("<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"2; URL=/main.htm?refresh\">"),
            std::string::npos);
  EXPECT_NE(page.find("<SELECT NAME=\"PresDevIn\" SIZE=\"6\" DISABLED>"), std::string::npos);

  EXPECT_EQ(post("PresDevOut=1_0").find("nothing to do"), std::string::npos)
      << "the page's own option value";
  EXPECT_EQ(selected(1), "001");
  // Four ways to change nothing: a device that is already selected, a class without an index, a
  // pair that is not in the list, and again a single number for the output.
  for (const char* unchanged : {"presdevin=0,2", "presdevin=5", "presdevin=3,9", "presdevout=0"}) {
    EXPECT_NE(post(unchanged).find("OK. (nothing to do)."), std::string::npos) << unchanged;
  }
  EXPECT_EQ(selected(0), "010");
  // Ten bytes are less than one entry of 536, so the member can no longer be read as a device
  // list. The old buffer is released before the new one is made.
  relay.Edit(1, [](lw::SLWUMA_GUICtrlData* block) {
    lw::DestroyGUICtrlWorkBuffer(block);
    ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(block, 10, nullptr), 1);
  });
  EXPECT_NE(post("presdevout=0,2").find("Parameter doesn't fit"), std::string::npos)
      << "not a device list";
  services.ResetMirror(kInfinite);
}

TEST_F(HttpControl, ThePlayControlPageListsThePresentersPlaylist) {
  ASSERT_EQ(LWInit(&data), 0);
  // Without a presenter the page fails with error 7.
  EXPECT_NE(Body(Get(httpPort, "/playcontrol.htm?status")).find("<TITLE>error page</TITLE>"),
            std::string::npos);
  PlaylistPresenter presenter(GlobalCoreRuntime);
  // The three numbers are the place of the current item, the item count and the player's state,
  // which is -1 because there is no relay to report one.
  EXPECT_EQ(Body(Get(httpPort, "/player.htm?status")), "2,4,-1\r\n");
  EXPECT_EQ(Body(Get(httpPort, "/player.htm?status=COUNT")), "4\r\n");
  EXPECT_EQ(Body(Get(httpPort, "/player.htm?id=5&status=index")), "2\r\n") << "the first presenter";
  EXPECT_NE(Body(Get(httpPort, "/player.htm?status=other")).find("error page"), std::string::npos);
  // Commands for the player go through the presenter's GUI relay, which this presenter lacks;
  // the playlist's own edits are the presenter's.
  for (const char* query : {"select=2", "mute=1", "state=play", "add=pause&pos=1"}) {
    EXPECT_NE(Body(Get(httpPort, std::string("/playcontrol.htm?") + query)).find("error page"),
              std::string::npos)
        << query;
  }
  // The fields are place, kind, name, duration and flags. This is the plain text form, so the
  // brackets in the file name are not turned into entities.
  EXPECT_EQ(Exchange(httpPort, "player.htm?list\n"),
            "1;file;/media/intro <1>.mp4;00:01:00;0\r\n2;file;/media/show.mp4;00:01:00;3\r\n"
            "3;pause;;;0\r\n4;goto;1;;4\r\n");
  const std::string html = Body(Get(httpPort, "/playcontrol.htm?status&list"));
  EXPECT_NE(html.find("HTTP play control interface for Lumacore core No: <B>0</B><BR><HR><BR>"
                      "Item count: <B>4</B><BR>Item selected: <B>2</B><BR>"),
            std::string::npos)
      << html;
  // Only the row of the current item has the background colour, so this checks the marking and the
  // row's content at once.
  EXPECT_NE(html.find("<TR style=\"background-color: #CC9999\">\r\n<TD>2</TD><TD>File</TD><TD>"
                      "/media/show.mp4</TD><TD>00:01:00</TD>\r\n</TR>\n"),
            std::string::npos);

  // The checks above need no browser and have already run; only the rendering is left out.
  if (!HaveChromium()) GTEST_SKIP() << "chromium is not installed";
  const std::string artifacts = LW_TEST_ARTIFACT_DIR "/http";
  std::filesystem::create_directories(artifacts);
  const std::string png = artifacts + "/playcontrol.htm.png";
  std::filesystem::remove(png);
  std::string dom;
  ASSERT_TRUE(
      BrowsePage("http://127.0.0.1:" + std::to_string(httpPort) + "/playcontrol.htm?status&list",
                 base + "/profile-play", png, &dom));
  // Chromium writes the parsed tree out again, so tag names are in lower case and the brackets are
  // entities, whatever the server sent.
  EXPECT_NE(dom.find("<td>/media/intro &lt;1&gt;.mp4</td>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<h1>Playlist:</h1>"), std::string::npos);
}

TEST_F(HttpControl, ThePlayControlPageWritesItsCommandsIntoThePresentersRelay) {
  ASSERT_EQ(LWInit(&data), 0);
  PlaylistPresenter presenter(GlobalCoreRuntime);
  PresenterRelay relay(GlobalCoreRuntime, presenter.Agent());
  auto page = [&](const std::string& query) {
    return Body(Get(httpPort, "/playcontrol.htm?" + query));
  };
  auto text = [&](const std::string& query) { return Body(Get(httpPort, "/player.htm?" + query)); };
  // This relay has no taken callback and its listener leaves the member alone, so the request
  // stays there as the page wrote it.
  auto request = [&] { return relay.Init<lw::SLWPlaylistCtrlInit>(3); };
  const std::string folder = base + "/data/";

  // Flags: only a change is written and wakes the relay.
  EXPECT_NE(page("mute=1").find("Mute Command successful"), std::string::npos);
  EXPECT_EQ(request().state.fExtAttrib, lw::kPlaylistMute);
  // Kind 3 asks only for a change of settings, and fChanged says which of them count. The other
  // fields of the record are not part of the request.
  EXPECT_EQ(request().state.tKind, 3);
  EXPECT_EQ(request().state.fChanged, lw::kPlaylistFlagsChanged);
  EXPECT_EQ(relay.WaitNotified(1), 1);
  // Any value but 0 means on, so 5 asks for what is already set.
  EXPECT_NE(page("mute=5").find("Mute unchanged"), std::string::npos);
  EXPECT_NE(page("autoplay=1").find("AutoPlay Command successful"), std::string::npos);
  EXPECT_EQ(relay.WaitNotified(2), 2) << "an unchanged flag wakes nobody";
  EXPECT_NE(page("mute=0").find("Mute Command successful"), std::string::npos);
  // Mute is gone but AutoPlay is kept: each command changes its own bit and leaves the others.
  EXPECT_EQ(request().state.fExtAttrib, lw::kPlaylistAutoPlay);
  EXPECT_NE(page("audio=250").find("audio pitch unchanged"), std::string::npos) << "at most 100 %";
  EXPECT_NE(page("audio=50").find("Audio pitch command successful"), std::string::npos);
  EXPECT_EQ(request().state.globalAudioLevel, 5000);
  EXPECT_EQ(request().state.fChanged, 0x8u);
  EXPECT_NE(page("audio=50").find("audio pitch unchanged"), std::string::npos);

  // Files: a bare name goes into the exchange folder with ".xml"; a save never leaves it.
  EXPECT_NE(page("save=%22list%22").find("Save playlist command was successful."),
            std::string::npos);
  EXPECT_EQ(request().state.tKind, 4);
  EXPECT_EQ(relay.PlaylistText(), lwos::Utf8ToUtf16(folder + "list.xml"));
  // The length includes the closing zero: "list.xml" has 8 characters, and one more makes the 9
  // added to the folder.
  EXPECT_EQ(request().qTextLength, static_cast<int32_t>(folder.size() + 9));
  // %2F and %22 are a slash and a quote, so the names are judged after decoding. The first two
  // saves would leave the exchange folder, the load names a file that does not exist, and the last
  // name is empty.
  for (const char* refused :
       {"save=..%2Fout", "save=%2Ftmp%2Fx.xml", "load=missing", "save=%22%22"}) {
    EXPECT_NE(page(refused).find("Could not evaluate file name."), std::string::npos) << refused;
  }
  // The file is outside the exchange folder and ends in capitals. Loading may go there by an
  // absolute name, and no second ending is added.
  const std::string other = base + "/elsewhere.XML";
  { std::ofstream(other) << "<orvane/>"; }
  EXPECT_NE(page("load=" + other).find("Load playlist command was successful."), std::string::npos);
  EXPECT_EQ(request().state.tKind, 1);
  EXPECT_EQ(relay.PlaylistText(), lwos::Utf8ToUtf16(other)) << "an absolute name stays as it is";

  // Selection: around the current item (id 12, the second), numbers limited to the count.
  for (const auto& [value, id] : std::vector<std::pair<std::string, int32_t>>{
           {"next", 13}, {"prev", 11}, {"0", 13}, {"-3", 11}, {"99", 14}, {"1", 11}}) {
    page("select=" + value);
    EXPECT_EQ(request().state.SelectID, id) << value;
    EXPECT_EQ(request().state.fChanged, 0x1u) << value;
  }

  // The player: offline without show mode; then item 12 paused, able to play.
  EXPECT_EQ(text("list=playing"), "-1");
  EXPECT_EQ(text("status"), "2,4,-1\r\n");
  relay.SetShowMode(1);
  relay.SetPlayer(11, lw::kPlayPlaying, 0x7);
  EXPECT_EQ(text("list=playing"), "-2") << "another item plays";
  // Pausing is not among the abilities, but position and audio are, so the page may show both.
  relay.SetPlayer(12, lw::kPlayPaused,
                  lw::kCanStop | lw::kCanPlay | lw::kKnowsPosition | lw::kKnowsAudio);
  EXPECT_EQ(text("status"), "2,4,1\r\n");
  EXPECT_EQ(text("list=state"), "1;2;1;25;-50;80;60000;");
  EXPECT_NE(page("list=volume").find("Volume 80%"), std::string::npos);
  EXPECT_EQ(text("list=position"), "25");
  EXPECT_EQ(text("list=showmode"), "1");
  page("state=play");
  // The command member holds the order in its first word and the id of the item in its second.
  const auto order = relay.Init<std::array<int32_t, 2>>(5);
  EXPECT_EQ(order[0], 3) << "play";
  EXPECT_EQ(order[1], 12);
  relay.SetPlayer(12, lw::kPlayPlaying, lw::kCanStop | lw::kCanPlay);
  // The player can stop but not pause, so the page sends the order 1, which stops it, instead of a
  // pause it could not carry out.
  page("state=pause");
  EXPECT_EQ((relay.Init<std::array<int32_t, 2>>(5)[0]), 1) << "pausing is not offered: stop";
}

TEST_F(HttpControl, APlayControlCommandThatReachesNoListeningRelayFails) {
  ASSERT_EQ(LWInit(&data), 0);
  PlaylistPresenter presenter(GlobalCoreRuntime);
  PresenterRelay relay(GlobalCoreRuntime, presenter.Agent(), false);
  // The edits are registered so that they cannot be the reason for the error pages; what remains
  // is the missing listener.
  ASSERT_EQ(lw::RegisterPlaylistEditCalls(), 1);
  for (const char* query : {"mute=1", "save=list", "autoplay=1", "select=2&order=up", "add=pause",
                            "delete=all"}) {
    EXPECT_NE(Body(Get(httpPort, std::string("/playcontrol.htm?") + query)).find("error page"),
              std::string::npos)
        << query;
  }
  // A refused command must leave no trace: the mute flag is not kept in the member, and the
  // playlist still has its four items.
  EXPECT_EQ(relay.Init<lw::SLWPlaylistCtrlInit>(3).state.fExtAttrib, 0u);
  EXPECT_EQ(Body(Get(httpPort, "/player.htm?status=count")), "4\r\n")
      << "an edit no relay would carry is not made";
}

// The playlist's own edits: carried out by the presenter's playlist edits on the playlist of its
// data set, then republished whole into the relay's playlist member, where a front end reads it.
TEST_F(HttpControl, ThePlayControlPageEditsThePresentersPlaylist) {
  // The registration belongs to the process and may be left over from another test. It is cleared
  // so that the first request really meets a core without edits.
  lw::SetPlaylistEditCalls(nullptr);
  ASSERT_EQ(LWInit(&data), 0);
  PlaylistPresenter presenter(GlobalCoreRuntime);
  // The callback uses the presenter from the listener's thread. The relay is declared after the
  // presenter, so its destructor stops that thread before the presenter is gone.
  PresenterRelay relay(GlobalCoreRuntime, presenter.Agent(), true,
                       [&presenter] { presenter.TakeWholePlaylist(); });
  auto page = [&](const std::string& query) {
    return Body(Get(httpPort, "/playcontrol.htm?" + query));
  };
  auto text = [&](const std::string& query) { return Body(Get(httpPort, "/player.htm?" + query)); };
  EXPECT_NE(page("add=pause").find("error page"), std::string::npos)
      << "without the presenter's edits: as without a presenter";
  ASSERT_EQ(lw::RegisterPlaylistEditCalls(), 1);

  // The playlist under its data set's lock, as the presenter reads it.
  auto withPlaylist = [&](const std::function<void(lw::SLWPlaylistContext&)>& use) {
    ASSERT_EQ(presenter.set->Lock(true, presenter.Agent(), 5000), 1);
    use(presenter.set->playlist);
    LWRunTimeEnvironement::CLWDataSet::UnlockAndNotify(presenter.Agent(), presenter.set, nullptr,
                                                       false);
  };
  // The index counts from 0, while the places in the page's commands count from 1. A missing item
  // or attribute gives an empty text.
  auto attribute = [&](int index, const char* name) {
    std::string value;
    withPlaylist([&](lw::SLWPlaylistContext& playlist) {
      const auto items = playlist.docPlaylist->SelectNodes("orvane/playlist/items/item");
      if (index < static_cast<int>(items.size())) {
        value = items[index].Attribute(name).value_or("");
      }
    });
    return value;
  };
  // A fifth item, an image sequence.
  withPlaylist([](lw::SLWPlaylistContext& playlist) {
    lwos::xml::Node item =
        playlist.docPlaylist->SelectSingleNode("orvane/playlist/items").AppendElement("item");
    item.SetAttribute("id", 15);
    item.SetAttribute("tClass", 1);
    item.SetAttribute("searchMask", "/media/seq/*.png");
    item.SetAttribute("duration", "00:00:10");
  });
  // Each row of the listing as kind:name:flags.
  auto rows = [&] {
    std::string listing = text("list");
    std::string shown;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
      // The place number is left out of the result, so that two listings differ only by order,
      // names and flags. A row with fewer than five fields is returned as it is and fails the
      // comparison.
      std::vector<std::string> fields;
      std::istringstream parts(line.substr(0, line.find('\r')));
      for (std::string field; std::getline(parts, field, ';');) fields.push_back(field);
      if (fields.size() < 5) return "bad row: " + line;
      shown += (shown.empty() ? "" : " ") + fields[1] + ":" + fields[2] + ":" + fields[4];
    }
    return shown;
  };
  const std::string start =
      "file:/media/intro <1>.mp4:0 file:/media/show.mp4:3 pause::0 goto:1:4 seq:/media/seq/*.png:0";
  ASSERT_EQ(rows(), start);

  // Order: one place up, republished whole into the relay's playlist member.
  EXPECT_NE(page("select=3&order=up").find("Sort Playlist Command successful"), std::string::npos);
  // The third item, pause, has changed places with the second. The flags moved along with
  // show.mp4, since it is still the current item.
  EXPECT_EQ(rows(),
            "file:/media/intro <1>.mp4:0 pause::0 file:/media/show.mp4:3 goto:1:4 "
            "seq:/media/seq/*.png:0");
  std::u16string document;
  withPlaylist([&](lw::SLWPlaylistContext& playlist) {
    document = playlist.docPlaylist->ToUtf16();
    EXPECT_EQ(playlist.bPlaylist, 1) << "the playlist is a playlist again after the edit";
    EXPECT_EQ(playlist.state.tKind, 0) << "the presenter took the whole playlist";
  });
  // The relay gets the whole document and not just the change, so the two texts must be equal.
  EXPECT_EQ(relay.PlaylistText(), document);
  EXPECT_EQ(relay.Init<lw::SLWPlaylistCtrlInit>(3).state.tKind, 0) << "a whole playlist";
  EXPECT_EQ(relay.Init<lw::SLWPlaylistCtrlInit>(3).state.SelectID, 12);
  EXPECT_EQ(relay.WaitNotified(1), 1) << "the republished playlist wakes the relay";
  EXPECT_EQ(text("status"), "3,5,-1\r\n") << "the current item moved with its entry";
  EXPECT_EQ(text("select=1&order=up"), "1") << "the first stays first";
  // Places start at 1, the order word is taken only in lower case, and the place must be a number.
  for (const char* refused : {"select=0&order=up", "select=2&order=Up", "select=x&order=last"}) {
    EXPECT_NE(page(refused).find("error page"), std::string::npos) << refused;
  }
  EXPECT_EQ(page("select=9&order=up").find("Sort Playlist"), std::string::npos);
  // Each line works on the result of the one before: intro goes to the end, comes back from place
  // 5 to the front, and then pause in place 2 changes places with show.
  for (const auto& [query, order] : std::vector<std::pair<std::string, std::string>>{
           {"select=1&order=last", "pause show goto seq intro"},
           {"select=5&order=first", "intro pause show goto seq"},
           {"select=2&order=down", "intro show pause goto seq"}}) {
    page(query);
    std::string shown = rows();
    // Replaces each row by a short word to make the order readable. The words do not contain the
    // texts they replace, so the inner loop ends.
    for (const auto& [name, word] : std::vector<std::pair<std::string, std::string>>{
             {"file:/media/intro <1>.mp4:0", "intro"},
             {"file:/media/show.mp4:3", "show"},
             {"file:/media/show.mp4:2", "show"},
             {"pause::0", "pause"},
             {"goto:1:4", "goto"},
             {"seq:/media/seq/*.png:0", "seq"}}) {
      for (size_t at = shown.find(name); at != std::string::npos; at = shown.find(name)) {
        shown.replace(at, name.size(), word);
      }
    }
    EXPECT_EQ(shown, order) << query;
  }

  // Move by word or place.
  for (const auto& [query, answer] : std::vector<std::pair<std::string, std::string>>{
           {"move=END&select=1", "Move Command was successful."},
           {"move=up&select=1", "Could not evaluate move request."},
           {"move=down&select=5", "Could not evaluate move request."},
           {"move=top&select=5", "Move Command was successful."},
           {"move=3&select=3", "Could not evaluate move request."},
           {"move=4&select=1", "Move Command was successful."},
           {"move=9&select=1", "Could not evaluate move request."},
           {"move=down", "Could not evaluate move request."}}) {
    EXPECT_NE(page(query).find(answer), std::string::npos) << query;
  }
  EXPECT_EQ(attribute(0, "id"), "12") << "show, then intro on top, then moved to the fourth place";
  EXPECT_EQ(attribute(3, "id"), "11");

  // Add: control items and media files, before a place or at the end.
  const std::string folder = base + "/data/";
  { std::ofstream(folder + "clip.png") << "not decoded here"; }
  // Place 1 puts the new item in front of all others. With Stop at the end there are seven items,
  // so it has index 6, and an image at place 2 then makes eight.
  EXPECT_NE(page("add=pause&pos=1").find("Add item command successful."), std::string::npos);
  EXPECT_EQ(attribute(0, "tCategory"), "1");
  EXPECT_EQ(attribute(0, "tClass"), "2");
  EXPECT_NE(page("add=Stop").find("Add item command successful."), std::string::npos);
  EXPECT_EQ(attribute(6, "tCategory"), "2") << "at the end";
  EXPECT_NE(page("add=%22clip.png%22&pos=2").find("Add item command successful."),
            std::string::npos);
  EXPECT_EQ(attribute(1, "filename"), folder + "clip.png") << "in the data exchange folder";
  // A place beyond the end appends: the ninth item has index 8.
  EXPECT_NE(page("add=" + folder + "clip.png&pos=99").find("Add item command successful."),
            std::string::npos);
  EXPECT_EQ(attribute(8, "filename"), folder + "clip.png") << "an absolute name as it is";
  for (const char* missing : {"add=missing.png", "add=%22%22", "add=..%2Fmissing.png"}) {
    EXPECT_NE(page(missing).find("Could not evaluate file (not found)."), std::string::npos)
        << missing;
  }
  EXPECT_EQ(text("status=count"), "9\r\n");

  // Item attributes and the time per image.
  EXPECT_NE(page("deactivate=2").find("Change item attributes was successful."),
            std::string::npos);
  // The image (no display time of its own, 0x10) keeps its other bits.
  EXPECT_EQ(attribute(1, "fExtAttrib"), "17");
  EXPECT_NE(page("deactivate=2").find("Could not evaluate item attribute changing request."),
            std::string::npos)
      << "unchanged";
  EXPECT_NE(page("activate=2").find("Change item attributes was successful."), std::string::npos);
  EXPECT_EQ(attribute(1, "fExtAttrib"), "16");
  EXPECT_NE(page("activate=0").find("Could not evaluate item attribute"), std::string::npos);
  // The items added in front have moved the sequence, so it is looked up by its class instead of
  // by a fixed place.
  int seq = -1;
  withPlaylist([&](lw::SLWPlaylistContext& playlist) {
    const auto items = playlist.docPlaylist->SelectNodes("orvane/playlist/items/item");
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].Attribute("tClass") == std::optional<std::string>("1")) seq = int(i);
    }
  });
  ASSERT_GE(seq, 0);
  // The loop counts from 0 and the page from 1.
  const std::string seqNumber = std::to_string(seq + 1);
  EXPECT_NE(page("tmperimg=2.5&select=" + seqNumber).find("Set time per image command was succ"),
            std::string::npos);
  // 2.5 seconds are 25,000,000 units of 100 ns.
  EXPECT_EQ(attribute(seq, "tmPerImg"), "25000000") << "100-ns units";
  // Refused are a time of 0, a time that is no number, an item that is not an image sequence, and
  // a request that names no item.
  for (const std::string& refused : std::vector<std::string>{
           "tmperimg=0&select=" + seqNumber, "tmperimg=x&select=" + seqNumber,
           "tmperimg=2&select=2", "tmperimg=2"}) {
    EXPECT_NE(page(refused).find("Could not evaluate set time per image request."),
              std::string::npos)
        << refused;
  }

  // Refresh and delete: one item or all.
  const std::string before = attribute(0, "id");
  EXPECT_NE(page("refresh=1").find("Maintain item/all request was successful."),
            std::string::npos);
  EXPECT_NE(attribute(0, "id"), before) << "a refreshed item gets a new id";
  EXPECT_NE(page("delete=1").find("Maintain item/all request was successful."), std::string::npos);
  EXPECT_EQ(text("status=count"), "8\r\n");
  // One deletion has brought nine items down to eight, so place 9 no longer exists.
  EXPECT_NE(page("delete=9").find("Could not evaluate maintain item/all request."),
            std::string::npos);
  EXPECT_NE(page("refresh=ALL").find("Maintain item/all request was successful."),
            std::string::npos);
  EXPECT_NE(page("delete=all").find("Maintain item/all request was successful."),
            std::string::npos);
  // An empty list has no current item, so the first number becomes -1 as well.
  EXPECT_EQ(text("status"), "-1,0,-1\r\n");
  EXPECT_NE(page("delete=all").find("Could not evaluate maintain item/all request."),
            std::string::npos);
  withPlaylist([&](lw::SLWPlaylistContext& playlist) { document = playlist.docPlaylist->ToUtf16(); });
  // Emptying the list is republished like any other edit, so the relay does not keep the deleted
  // items.
  EXPECT_EQ(relay.PlaylistText(), document);
}

TEST_F(HttpControl, ABrowserShowsTheInformationPages) {
  if (!HaveChromium()) GTEST_SKIP() << "chromium is not installed";
  ASSERT_EQ(LWInit(&data), 0);
  const std::string artifacts = LW_TEST_ARTIFACT_DIR "/http";
  std::filesystem::create_directories(artifacts);
  for (const char* page : {"calibinfo.htm", "devinfo.htm", "main.htm"}) {
    // Each page gets a profile of its own, so nothing cached for one page can show up in the next.
    const std::string profile = base + "/profile-" + page;
    const std::string png = artifacts + "/" + page + ".png";
    std::filesystem::remove(png);
    std::string dom;
    ASSERT_TRUE(
        BrowsePage("http://127.0.0.1:" + std::to_string(httpPort) + "/" + page, profile, png, &dom))
        << page;
    // The size only rules out an empty or broken picture; what the page shows is checked through
    // the DOM.
    EXPECT_GT(std::filesystem::file_size(png), 1000u) << page;
    if (std::string(page) == "calibinfo.htm") {
      // The forms the page offers, as the browser parsed them.
      EXPECT_NE(dom.find("<option value=\"test.LWS\">test.LWS</option>"), std::string::npos) << dom;
      EXPECT_NE(dom.find("enctype=\"multipart/form-data\""), std::string::npos);
      EXPECT_NE(dom.find("action=\"calib?page=calibinfo.htm&amp;calibrate\""), std::string::npos);
    }
  }
}

TEST_F(HttpControl, ABrowserUploadsAndLoadsACalibrationSetThroughTheForms) {
  if (!HaveChromium() || ::access("/usr/bin/node", X_OK) != 0) {
    GTEST_SKIP() << "chromium or node is not installed";
  }
  ASSERT_EQ(LWInit(&data), 0);
  const std::string artifacts = LW_TEST_ARTIFACT_DIR "/http";
  std::filesystem::create_directories(artifacts);
  const std::string upload = base + "/uploaded set.lws";
  // The length is given because the content ends in a zero byte, which a plain literal would lose:
  // 11 + 2 + 5 + 1 = 19. The line break and the zero show whether the upload is treated as text
  // anywhere.
  const std::string content("calibration\r\nbytes\0", 19);
  std::ofstream(upload, std::ios::binary).write(content.data(), content.size());
  const std::string png = artifacts + "/calibinfo-after-upload.png";
  std::filesystem::remove(png);
  const std::string output = base + "/forms.json";
  // The script drives the browser through the forms and prints what it saw as JSON, which
  // RunProgram stores in the output file.
  ASSERT_EQ(RunProgram({"/usr/bin/node", LW_SOURCE_DIR "/core/api/http_browser_forms.mjs",
                        "http://127.0.0.1:" + std::to_string(httpPort), upload,
                        base + "/profile-forms", png},
                       output),
            0);
  const std::string result = ReadWhole(output);
  EXPECT_NE(result.find("\"title\":\"calibration informations\""), std::string::npos) << result;
  // After the upload the browser is back on the calibration page, and the list there has to offer
  // the new file, including the space in its name.
  EXPECT_NE(result.find("\"afterUpload\":\"/calibinfo.htm\""), std::string::npos) << result;
  EXPECT_NE(result.find("\"uploaded set.lws\""), std::string::npos) << result;
  EXPECT_NE(result.find("\"afterLoad\":\"/calibinfo.htm\""), std::string::npos) << result;
  std::ifstream stored(base + "/data/uploaded set.lws", std::ios::binary);
  std::stringstream bytes;
  bytes << stored.rdbuf();
  EXPECT_EQ(bytes.str(), content) << "the upload is stored whole";
  char name[260] = {};
  int err = 0;
  // Loading through the form sets the default calibration file of the front-end object, so its
  // name proves that the second form reached the core.
  EXPECT_EQ(GlobalCoreRuntime->frontend.GetDefaultCalibFileName(name, sizeof name, &err, kInfinite),
            1);
  EXPECT_EQ(std::string(name), base + "/data/uploaded set.lws") << "the load form names the file";
  EXPECT_TRUE(std::filesystem::exists(png));
}

// The playlist's edits by a plain line on the HTTP port and by a datagram to the UDP port: each
// edit by one transport is undone by its counterpart through the other.
TEST_F(HttpControl, ThePlayControlEditsArriveTheSameByUdpAndOnTheHttpPort) {
  ASSERT_EQ(lw::RegisterPlaylistEditCalls(), 1);
  ASSERT_EQ(LWInit(&data), 0);
  PlaylistPresenter presenter(GlobalCoreRuntime);
  // The callback plays the presenter's part after each edit. The relay is declared last, so its
  // thread has ended before the presenter is destroyed.
  PresenterRelay relay(GlobalCoreRuntime, presenter.Agent(), true,
                       [&presenter] { presenter.TakeWholePlaylist(); });
  const int udp = nettest::ConnectLoopback(SOCK_DGRAM, udpPort);
  ASSERT_GE(udp, 0);
  auto listing = [&] { return Body(Get(httpPort, "/player.htm?list")); };
  const std::string start = listing();
  // With four items, the first goes to the end and comes back from place 4, a flag is set and
  // cleared, places 2 and 3 are swapped twice, and an added pause is deleted. Each pair therefore
  // ends in the listing it began with.
  for (const auto& [byLine, byDatagram] : std::vector<std::pair<std::string, std::string>>{
           {"select=1&order=last", "select=4&order=first"},
           {"deactivate=1", "activate=1"},
           {"move=down&select=2", "move=up&select=3"},
           {"add=pause&pos=1", "delete=1"}}) {
    EXPECT_EQ(Exchange(httpPort, "player.htm?" + byLine + "\n").find("error page"),
              std::string::npos)
        << byLine;
    // This makes sure that the first edit did something; otherwise the wait below would succeed
    // without any datagram.
    EXPECT_NE(listing(), start) << byLine;
    const std::string datagram = "player.htm?" + byDatagram + "\n";
    ASSERT_EQ(::send(udp, datagram.data(), datagram.size(), 0),
              static_cast<ssize_t>(datagram.size()));
    // A datagram has no answer: its effect is waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (listing() != start && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(listing(), start) << byDatagram;
  }
  ::close(udp);
}

// A user's walk through the pages in Chromium: every link of the navigation bar, the hooking
// option's form (the notice reaches the front-end window) and a play-control form that an
// installation keeps in its document folder (the presenter's playlist is sorted).
TEST_F(HttpControl, ABrowserFollowsTheLinksAndSubmitsTheOptionAndPlayForms) {
  if (!HaveChromium() || ::access("/usr/bin/node", X_OK) != 0) {
    GTEST_SKIP() << "chromium or node is not installed";
  }
  lwos::WNDCLASS windowClass{};
  windowClass.lpfnWndProc = lwos::DefWindowProc;
  windowClass.lpszClassName = "LwHttpWalkFrontend";
  lwos::RegisterClass(&windowClass);
  // A message-only window is enough: it is not shown, but it can be posted to like any front-end
  // window.
  const lwos::HWND frontend = lwos::CreateWindowEx(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0,
                                                   lwos::HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(frontend, nullptr);
  // The handle has to be in data before LWInit, which is how the core learns where to post its
  // notices.
  data.hFrontendWnd = frontend;
  std::ofstream(base + "/htdocs/play.htm")
      << "<HTML><HEAD><TITLE>show control</TITLE></HEAD><BODY><FORM METHOD=\"GET\" "
         "ACTION=\"/playcontrol.htm\">item <INPUT NAME=\"select\" VALUE=\"1\"><SELECT "
         "NAME=\"order\"><OPTION>down</OPTION><OPTION>up</OPTION></SELECT><INPUT TYPE=\"hidden\" "
         "NAME=\"list\" VALUE=\"all\"><INPUT TYPE=\"submit\" VALUE=\"sort\"></FORM></BODY></HTML>";
  ASSERT_EQ(lw::RegisterPlaylistEditCalls(), 1);
  ASSERT_EQ(LWInit(&data), 0);
  // The core posts to the window until it has ended.
  const std::unique_ptr<void, std::function<void(void*)>> windowKept(frontend, [&](void*) {
    LWTerminate(kInfinite);
    lwos::DestroyWindow(frontend);
    lwos::UnregisterClass(windowClass.lpszClassName, nullptr);
  });
  PlaylistPresenter presenter(GlobalCoreRuntime);
  PresenterRelay relay(GlobalCoreRuntime, presenter.Agent(), true,
                       [&presenter] { presenter.TakeWholePlaylist(); });
  const std::string artifacts = LW_TEST_ARTIFACT_DIR "/http";
  std::filesystem::create_directories(artifacts);
  const std::string output = base + "/walk.json";
  ASSERT_EQ(RunProgram({"/usr/bin/node", LW_SOURCE_DIR "/core/api/http_browser_walk.mjs",
                        "http://127.0.0.1:" + std::to_string(httpPort), base + "/profile-walk",
                        artifacts},
                       output),
            0);
  const std::string result = ReadWhole(output);
  // The script reports trouble of its own under this key, so it is checked before the single
  // steps.
  EXPECT_EQ(result.find("\"error\""), std::string::npos) << result;
  for (const char* reached :
       {"{\"href\":\"/main.htm\",\"path\":\"/main.htm\",\"title\":\"content channels\"}",
        "{\"href\":\"/extoutcontrol.htm\",\"path\":\"/extoutcontrol.htm\",\"title\":"
        "\"extended output options\"}",
        "{\"href\":\"/devinfo.htm\",\"path\":\"/devinfo.htm\",\"title\":\"device informations\"}",
        "{\"href\":\"/syscontrol.htm\",\"path\":\"/syscontrol.htm\",\"title\":\"system control "
        "options\"}"}) {
    EXPECT_NE(result.find(reached), std::string::npos) << reached << "\n" << result;
  }
  EXPECT_EQ(result.find("error page"), std::string::npos) << result;
  // The option's form answers with the option page again.
  EXPECT_NE(result.find("\"hook\":{\"path\":\"/extoutcontrol.htm\""), std::string::npos) << result;
  EXPECT_NE(result.find("Sort Playlist Command successful"), std::string::npos) << result;
  EXPECT_NE(result.find("\"rows\":[\"1\\tFile\\t/media/intro <1>.mp4\\t00:01:00\",\"2\\tPause"),
            std::string::npos)
      << result;
  // The same order read without the browser: show.mp4 went from the second to the third place and
  // kept its flags, so the form changed the presenter's playlist and not just the page.
  EXPECT_EQ(Body(Get(httpPort, "/player.htm?list")),
            "1;file;/media/intro <1>.mp4;00:01:00;0\r\n2;pause;;;0\r\n"
            "3;file;/media/show.mp4;00:01:00;3\r\n4;goto;1;;4\r\n")
      << "the presenter's playlist is sorted";
  lwos::MSG msg{};
  // The same number as lower and upper limit lets only this message through, so other notices the
  // core has posted do not matter.
  EXPECT_TRUE(lwos::PeekMessage(&msg, frontend, WM_LW_HTTP_COMMAND, WM_LW_HTTP_COMMAND,
                                lwos::PM_REMOVE))
      << "the hooking notice did not reach the front end";
  EXPECT_TRUE(std::filesystem::exists(artifacts + "/playcontrol-after-sort.png"));
}

}  // namespace
}  // namespace lw

// The script host in a core started in this process: started by the root scheduler for a
// start-mode request, running its script's tasks against the real root scheduler, publishing
// its progress, logging, taking commands (message 42) and ending with the core.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/agent_registry.h"
#include "core/agents/controller_stack.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/core_start_test_support.h"
#include "core/api/startup/log_writers.h"
#include "core/imaging/grid/warp_grid_xml.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/network/http/http_test_support.h"
#include "core/network/link/nci_test_support.h"
#include "core/network/services/net_test_support.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/error_texts.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"
#include "core/scripting/script_history.h"
#include "core/scripting/script_host.h"
#include "core/scripting/script_host_test_support.h"
#include "core/sessions/multi/multi_calib_session.h"
#include "core/sessions/single/single_calib_session.h"
#include "core/steps/helper/calib_helper_step.h"
#include "platform/os/messages.h"
#include "platform/os/utf_text.h"
#include "platform/os/win_values.h"
#include "platform/xml/comma_locale_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing_support::kInfinite;

class ScriptHostTest : public ::testing::Test, public lw::testing_support::ScriptHostDriver {
 protected:
  void SetUp() override {
    lw::testing_support::PrepareStaticCoreStart("lw-script", &base, &data);
    ASSERT_EQ(RegisterScriptingClasses(), 1);
    ASSERT_EQ(RegisterStepClasses(), 1);
    ASSERT_EQ(RegisterSessionClasses(), 1);
    ASSERT_EQ(RegisterPresenterClass(), 1);
    WriteOptions();
    ASSERT_EQ(LWInit(&data), 0);
    started = true;
    lw::SetLogFileLevel(1);
    lw::OpenCoreLog(&lw::GlobalCoreRuntime->frontend);
  }
  void TearDown() override {
    if (started) LWTerminate(kInfinite);
    lw::SetLogFileLevel(0);
    std::filesystem::remove_all(base);
  }

  // The core's options file, before the core starts; none by default.
  virtual void WriteOptions() {}

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = base + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // A task that copies source to the data folder's file named to.
  static std::string Transfer(const std::string& source, const std::string& to) {
    return "<task type=\"file\" action=\"transfer\"><from file=\"" + source + "\"/><to file=\"" +
           to + "\"/></task>\n";
  }
  // Runs the tasks, then a file transfer: the script ends without an error and the transfer ran.
  void ExpectTheScriptGoesOnAfter(const std::string& name, const std::string& tasks) {
    const std::string source = Write("source.txt", "after");
    const std::string script = Write(name, Script(tasks + Transfer(source, "after.txt")));
    ASSERT_NE(StartHost(script), nullptr);
    ASSERT_TRUE(WaitForFinish()) << Describe();
    EXPECT_EQ(Progress().code, 0) << Describe();
    EXPECT_TRUE(std::filesystem::exists(base + "/data/after.txt")) << "the next task ran";
  }
  // A script whose second task fails (it loads a set that is not there), then a transfer to the
  // data folder's never.txt that shows whether a task ran after it.
  std::string FailingScript() {
    const std::string source = Write("source.txt", "never");
    return Write(
        "fails.xml",
        Script("<task type=\"timer\" subtype=\"sleep\" action=\"execute\"><param duration=\"1\"/>"
               "</task>\n"
               "<task type=\"file\" subtype=\"lws\" name=\"set\" action=\"load\"><param file=\"" +
               base + "/missing.lws\"/></task>\n" + Transfer(source, "never.txt")));
  }
  // Runs tasks as a further script (named name) on the running host: it ends failed, for why.
  void ExpectTheNextScriptFails(const std::string& name, const std::string& tasks,
                                const char* why) {
    const std::string script = Write(name, Script(tasks));
    CLWAgent* host = lw::GlobalCoreRuntime->agentRegistry.FindByType(20, kInfinite, nullptr);
    ASSERT_NE(host, nullptr);
    ASSERT_NO_FATAL_FAILURE(RunNext(host, script));
    EXPECT_EQ(Progress().code, kScriptEndFailed) << why;
  }
  std::string Log() {
    std::ifstream in(base + "/data/Lumacore.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string base;
  SLWAppFrontendData data;
  bool started = false;
};

TEST_F(ScriptHostTest, AScriptCopiesSavesAndLoadsThroughTheRootSchedulerAndLogsItsEnd) {
  const std::string source = Write("source.txt", "copied");
  const std::string script = Write(
      "files.xml",
      Script(
          "<task type=\"file\" action=\"transfer\"><from file=\"" + source +
          "\"/><to file=\"copy.txt\"/></task>\n"
          "<task type=\"timer\" subtype=\"sleep\" action=\"execute\"><param duration=\"20\"/>"
          "</task>\n"
          "<task type=\"file\" subtype=\"lws\" action=\"save\"><param file=\"set.lws\"/></task>\n"
          "<task type=\"file\" subtype=\"lws\" name=\"set\" action=\"load\"><param file=\"" +
          base + "/data/set.lws\"/></task>\n"));
  ASSERT_NE(StartHost(script), nullptr);
  ASSERT_TRUE(WaitForFinish());
  const lw::SLWSWS_ScriptProgress done = Progress();
  EXPECT_EQ(done.errLoad, 0) << lwos::Utf16ToUtf8(done.text);
  EXPECT_EQ(done.code, 0) << lwos::Utf16ToUtf8(done.text);
  EXPECT_EQ(done.qSteps, 4);
  EXPECT_EQ(done.iStep, 4) << "a finished record stands past its last task";
  EXPECT_STREQ(done.scriptPath, script.c_str());
  std::ifstream copy(base + "/data/copy.txt");
  std::string copied;
  copy >> copied;
  EXPECT_EQ(copied, "copied") << "a relative target lies in the core's data folder";
  EXPECT_TRUE(std::filesystem::exists(base + "/data/set.lws"));
  const std::string log = Log();
  EXPECT_NE(log.find("Script: \"" + script + "\" loaded (OK.)\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Script: \"" + script + "\" successful processed\r\n"), std::string::npos)
      << log;
}

TEST_F(ScriptHostTest, ATaskThatFailsEndsTheScriptAndTheProgressNamesIt) {
  const std::string script = FailingScript();
  ASSERT_NE(StartHost(script), nullptr);
  ASSERT_TRUE(WaitForFinish()) << Describe();
  const lw::SLWSWS_ScriptProgress done = Progress();
  EXPECT_EQ(done.code, 112) << "the script ends as aborted";
  EXPECT_FALSE(std::filesystem::exists(base + "/data/never.txt")) << "no task runs after it";
}

TEST_F(ScriptHostTest, AScriptThatIsNoXmlKeepsTheLoadErrorAndLogsBothLines) {
  const std::string script = Write("broken.xml", "<Orvane><task type=\"file\"></Orvane");
  ASSERT_NE(StartHost(script), nullptr);
  ASSERT_TRUE(WaitForFinish());
  const lw::SLWSWS_ScriptProgress done = Progress();
  EXPECT_EQ(done.errLoad, 75);
  EXPECT_EQ(done.code, 112);
  const std::string log = Log();
  EXPECT_NE(log.find("Script: \"" + script + "\" could not load ("), std::string::npos) << log;
  EXPECT_NE(log.find("Script: \"" + script + "\" successful processed\r\n"), std::string::npos)
      << log;
}

// Files a host may be named that hold no script it can read: each load fails at once with its
// error number, and the log gives the cause on a line of its own beside the line with the
// number's text. The host is never held: a FIFO is not waited on, and a save that follows runs.
TEST_F(ScriptHostTest, AScriptThatCannotBeReadFailsItsLoadAtOnceAndTheLogSaysWhy) {
  const std::string fifo = base + "/fifo.xml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = base + "/folder.xml";
  std::filesystem::create_directory(folder);
  const std::string big = Write("big.xml", "<Orvane/>");
  std::filesystem::resize_file(big, (uint64_t{64} << 20) + 1);
  const std::string latin1 = Write(
      "latin1.xml", Script("<task type=\"file\" action=\"transfer\"><from file=\"caf\xe9.txt\"/>"
                           "<to file=\"x.txt\"/></task>\n"));
  std::string nested = "<Orvane>\n";
  for (int i = 0; i < 10000; ++i) nested += "<task>";
  for (int i = 0; i < 10000; ++i) nested += "</task>";
  const std::string bare = Write("nested.xml", nested + "\n</Orvane>\n");
  const std::string noDefine =
      Write("nodefine.xml",
            Script("<task type=\"timer\" subtype=\"sleep\" action=\"execute\"/>\n"
                   "<task type=\"timer\" subtype=\"sleep\" action=\"execute\" use=\"pause\"/>\n"));
  const std::string noAction =
      Write("noaction.xml", Script("<task type=\"timer\" subtype=\"sleep\" action=\"nap\"/>\n"));
  const struct {
    const char* what;
    std::string path;
    int32_t err;
    const char* cause;
  } cases[] = {
      {"a FIFO", fifo, 109, "not a regular file"},
      {"a folder", folder, 109, "not a regular file"},
      {"a device", "/dev/zero", 109, "not a regular file"},
      {"a file over 64 MiB", big, 109, "larger than 64 MiB"},
      {"text that is not UTF-8", latin1, 109, "not UTF-8"},
      {"a file of the system that is no XML", "/proc/self/status", 75, "line 1"},
      {"tasks without attributes", bare, 48, "task 1 (line 2): it has no known type"},
      {"a task whose action is unknown", noAction, 48, "task 1 (line 3): it has no known action"},
      {"a use that names no define", noDefine, 13, "task 2 (line 4): its use names no define"},
  };
  CLWAgent* host = StartHost("");
  ASSERT_NE(host, nullptr);
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(RunNext(host, c.path)) << c.what;
    EXPECT_EQ(Progress().errLoad, c.err) << c.what;
    const std::string log = Log();
    const std::string failed =
        "Script: \"" + c.path + "\" could not load (" + lw::ErrorText(c.err) + ")\r\n";
    EXPECT_NE(log.find(failed), std::string::npos) << c.what << "\n" << log;
    const std::string cause = "Script: \"" + c.path + "\" error " + std::to_string(c.err) + ": ";
    const size_t at = log.find(cause);
    ASSERT_NE(at, std::string::npos) << c.what << "\n" << log;
    EXPECT_NE(log.substr(at, log.find('\n', at) - at).find(c.cause), std::string::npos)
        << c.what << "\n"
        << log.substr(at);
  }
  const std::string save =
      Write("save.xml",
            Script("<task type=\"file\" subtype=\"lws\" action=\"save\"><param file=\"set.lws\"/>"
                   "</task>\n"));
  ASSERT_NO_FATAL_FAILURE(RunNext(host, save));
  EXPECT_EQ(Progress().code, 0) << Describe();
  EXPECT_TRUE(std::filesystem::exists(base + "/data/set.lws"));
}

// Switches the C locale's character type to Latin-1 (built with localedef into a private folder
// when none is installed); false when none can be had.
bool SetLatin1CharacterType() {
  for (const char* name : {"en_US.ISO-8859-1", "de_DE.ISO-8859-1", "en_US", "de_DE"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) {
      const std::string codeset = nl_langinfo(CODESET);
      if (codeset == "ISO-8859-1") return true;
    }
  }
  lw::testing::ProvidePrivateLocale("en_US", "ISO-8859-1");
  if (std::setlocale(LC_CTYPE, "en_US.ISO-8859-1") != nullptr &&
      std::string(nl_langinfo(CODESET)) == "ISO-8859-1") {
    return true;
  }
  std::setlocale(LC_CTYPE, "C");
  return false;
}

// A script written in the locale's 8-bit encoding (here Latin-1) reads as that text: the file
// it names reaches the file system with its name in UTF-8, as every path of this system is.
TEST_F(ScriptHostTest, AScriptInTheLocalesEncodingNamesItsFilesInUtf8) {
  if (!SetLatin1CharacterType()) GTEST_SKIP() << "no Latin-1 locale (localedef failed)";
  const std::string source = Write("source.txt", "copied");
  const std::string script =
      Write("latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Orvane>\n" +
                              Transfer(source, "caf\xe9_\xff.txt") + "</Orvane>\n");
  ASSERT_NE(StartHost(script), nullptr);
  const bool finished = WaitForFinish();
  std::setlocale(LC_CTYPE, "C");
  ASSERT_TRUE(finished) << Describe();
  EXPECT_EQ(Progress().code, 0) << Describe();
  EXPECT_TRUE(std::filesystem::exists(base + "/data/caf\xc3\xa9_\xc3\xbf.txt"));
  EXPECT_FALSE(std::filesystem::exists(base + "/data/caf\xe9_\xff.txt"));
}

TEST_F(ScriptHostTest, CommandsStartAScriptOnlyWhenIdleAndAbortOnlyARunningOne) {
  CLWAgent* host = StartHost("");
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(WaitFor([&] { return host->LoadStep() == kScriptStepIdle; }));
  int posted = 0;
  EXPECT_EQ(Command(host, kScriptCommandAbort, "", &posted), 0) << "nothing runs";
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(Command(host, kScriptCommandStart, base + "/none.xml", &posted), -1)
      << "an unreadable script";
  EXPECT_EQ(Command(host, 7, "", &posted), 0) << "no such command";

  // The commands are taken between tasks: enough of them that the abort meets a running script.
  std::string sleeps;
  for (int i = 0; i < 50; ++i) {
    sleeps +=
        "<task type=\"timer\" subtype=\"sleep\" action=\"execute\"><param "
        "duration=\"100\"/></task>\n";
  }
  const std::string longScript = Write("long.xml", Script(sleeps));
  EXPECT_EQ(Command(host, kScriptCommandStart, longScript, &posted), 1);
  EXPECT_EQ(Command(host, kScriptCommandStart, longScript, &posted), 0)
      << "a second start while the first runs";
  EXPECT_EQ(Command(host, kScriptCommandAbort, "", &posted), 1);
  ASSERT_TRUE(WaitForFinish());
  EXPECT_EQ(Progress().code, 76) << "aborted by the command";
  ASSERT_TRUE(WaitFor([&] { return host->LoadStep() == kScriptStepIdle; }));

  // Back in the idle step a start runs the script again from its first task.
  const std::string shortScript = Write("short.xml", Script(""));
  EXPECT_EQ(Command(host, kScriptCommandStart, shortScript, &posted), 1);
  ASSERT_TRUE(WaitFor([&] {
    const lw::SLWSWS_ScriptProgress p = Progress();
    return p.bFinished != 0 && std::string(p.scriptPath) == shortScript;
  }));
  EXPECT_EQ(Progress().code, 0) << "a script without tasks finishes at once";
}

TEST_F(ScriptHostTest, TheCoreStopsWhileAScriptSleeps) {
  const std::string script =
      Write("sleeps.xml", Script("<task type=\"timer\" subtype=\"sleep\" action=\"execute\"><param "
                                 "duration=\"600000\"/></task>\n"));
  CLWAgent* host = StartHost(script);
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Progress().bStepPending != 0; }));
  const auto before = std::chrono::steady_clock::now();
  LWTerminate(kInfinite);
  started = false;
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
}

// Without displays and cameras the calibration the script creates ends by itself: the script
// learns it from the agent registry's report and goes on.
TEST_F(ScriptHostTest, AScriptCreatesACalibrationAndWaitsUntilItHasEnded) {
  const std::string script =
      Write("calib.xml",
            Script("<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"calib\" "
                   "action=\"create\"><param interactLevel=\"minimal\"/></task>\n"
                   "<task type=\"progress\" subtype=\"abort\" name=\"calib\" action=\"execute\"/>\n"
                   "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"calib\" "
                   "state=\"finished\" action=\"wait\"/>\n"));
  ASSERT_NE(StartHost(script), nullptr);
  ASSERT_TRUE(WaitForFinish()) << Describe();
  EXPECT_EQ(Progress().code, 0) << "the wait ended with the calibration";
  EXPECT_EQ(lw::GlobalCoreRuntime->agentRegistry.FindByType(CLWSA_MultiCalib::kAgentType, kInfinite,
                                                            nullptr),
            nullptr);
}

// A calibration that ends by itself (this core has no devices) can never open the interaction a
// wait looks for: the wait ends with the object, and the script goes on.
TEST_F(ScriptHostTest, AWaitOnAnObjectThatEndsGoesOn) {
  ExpectTheScriptGoesOnAfter(
      "gone.xml",
      "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"calib\" "
      "action=\"create\"><param interactLevel=\"many\"/></task>\n"
      "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"calib\" "
      "state=\"interact.devicesel\" action=\"wait\"/>\n");
}

// An export the root scheduler cannot start in this core (it has no calibration to export)
// starts nothing: the request is refused, and the script goes on with its next task.
TEST_F(ScriptHostTest, ARefusedCreateIsAnsweredAndTheScriptGoesOn) {
  ExpectTheScriptGoesOnAfter(
      "refused.xml",
      "<task type=\"behaviour\" subtype=\"export\" name=\"out\" action=\"create\"/>\n");
}

// A configure that cannot apply to what it names is done with an error, and the script goes on;
// one waiting for a calibration to reach its selection goes on when the calibration ends first
// (this core has no devices), instead of waiting for ever.
TEST_F(ScriptHostTest, AConfigureThatCannotApplyLeavesTheScriptRunning) {
  const std::string calib =
      "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"calib\" "
      "action=\"create\"><param interactLevel=\"many\"/></task>\n";
  const struct {
    const char* what;
    std::string tasks;
  } kCases[] = {
      {"an unknown name",
       "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"none\" state=\"devicesel\" "
       "action=\"configure\"/>\n"},
      {"a state the calibration has not",
       calib +
           "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"calib\" "
           "state=\"validate\" action=\"configure\"/>\n"},
      {"a calibration that ends before its selection",
       calib +
           "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"calib\" "
           "state=\"devicesel\" action=\"configure\"><param><display type=\"dc\" "
           "name=\"left\"/></param></task>\n"},
  };
  const std::string source = Write("source.txt", "after");
  CLWAgent* host = StartHost("");
  ASSERT_NE(host, nullptr);
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string after = "after" + std::to_string(n) + ".txt";
    const std::string script = Write("configure" + std::to_string(n++) + ".xml",
                                     Script(c.tasks + Transfer(source, after)));
    ASSERT_NO_FATAL_FAILURE(RunNext(host, script));
    EXPECT_EQ(Progress().code, 0) << Describe();
    EXPECT_TRUE(std::filesystem::exists(base + "/data/" + after)) << "the next task ran";
  }
}

// A content space made from a 3D model takes its model file from the installation file the
// script loaded under that name; a variable that names no loaded file ends the script.
TEST_F(ScriptHostTest, AContentSpaceTakesItsModelFromTheInstallationFileItNames) {
  const std::string hall = Write(
      "hall.ini", "<?xml version=\"1.0\"?>\n<QUAV><Common><Directory path=\"" + base +
                      "\"/><Geometry model=\"geo/dome.obj\"/></Common></QUAV>\n");
  const std::string load = "<task type=\"file\" subtype=\"quav.ini\" name=\"hall\" "
                           "action=\"load\"><param file=\"" + hall + "\"/></task>\n";
  const std::string script = Write(
      "space.xml",
      Script(load +
             "<task type=\"cntspace\" subtype=\"3dmodel\" name=\"dome\" action=\"create\"><param "
             "modelFile=\"$hall$geometry$model$\" cntSpaceW=\"2048\" posScaleX=\"2\" "
             "bVolatileModel=\"1\"/></task>\n"
             "<task type=\"cntspace\" subtype=\"3dmodel\" action=\"create\"><param "
             "modelFile=\"" + base + "/flat.obj\" matrixFile=\"" + base + "/m.xml\"/></task>\n"));
  ASSERT_NE(StartHost(script), nullptr);
  ASSERT_TRUE(WaitForFinish()) << Describe();
  EXPECT_EQ(Progress().code, 0) << Describe();
  auto space = std::make_unique<lw::SLWContentSpace>();
  int err = 0;
  ASSERT_EQ(lw::GlobalCoreRuntime->frontend.GetContentSpace("dome", space.get(), &err, kInfinite), 1)
      << err;
  EXPECT_EQ(space->header.kind, lw::kContentSpaceTexture);
  EXPECT_EQ(space->header.width, 2048);
  EXPECT_EQ(space->header.height, 3072) << "the default size";
  EXPECT_EQ(std::string(space->model.name), base + "/geo/dome.obj");
  EXPECT_EQ(space->model.bUseTransMat, 0) << "no matrix file";
  EXPECT_FLOAT_EQ(space->model.placement.scale[0], 2.0f);
  EXPECT_NE(space->model.placement.fCreateMesh & 0x40, 0) << "a volatile model";
  ASSERT_EQ(lw::GlobalCoreRuntime->frontend.GetContentSpace("extern Model", space.get(), &err,
                                                            kInfinite),
            1)
      << "a task without a name makes the default space";
  EXPECT_EQ(std::string(space->model.transMatName), base + "/m.xml");
  EXPECT_EQ(space->model.bUseTransMat, 1);
  EXPECT_STREQ(space->model.transMatNode, "ModelTransform/Matrix4x4");

  ExpectTheNextScriptFails(
      "unknown.xml",
      "<task type=\"cntspace\" subtype=\"3dmodel\" name=\"x\" action=\"create\"><param "
      "modelFile=\"$nohall$geometry$model$\"/></task>\n",
      "no installation file of that name");
}

// Warp grids between files and the calibrations of the displays a script names: saved for two
// displays into one file the file keeps the second one's grid; loaded, the file's grid replaces
// the display's and stamps its record; a display the core has no calibration for ends the script.
TEST_F(ScriptHostTest, WarpGridsGoBetweenFilesAndTheNamedDisplaysCalibrations) {
  CLWDataSet* set = nullptr;
  ASSERT_EQ(lw::GlobalCoreRuntime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &set,
                                                              kInfinite, nullptr),
            1);
  auto* calibrations = dynamic_cast<CLWDS_AbstractResources*>(set);
  ASSERT_NE(calibrations, nullptr);
  CLWAgent* owner = lw::GlobalCoreRuntime->frontend.WriterIdentity();
  const struct {
    const char16_t* name;
    uint32_t rows;
  } kDisplays[] = {{u"left", 3}, {u"right", 4}};
  {
    SLWDataSetHold hold(set, true, owner, kInfinite);
    ASSERT_TRUE(hold.IsHeld());
    int32_t id = 1;
    for (const auto& d : kDisplays) {
      auto* record = new lw::SLWCalibData();
      std::u16string(d.name).copy(record->PrjInfo.descStr, 8);
      record->PrjInfo.resID = id++;
      ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&record->VCDef, 1.5f, 2, 0, d.rows, d.rows), 1);
      calibrations->calibs.PushBack(record);
    }
  }
  const auto gridOf = [&](int index) {
    SLWDataSetHold hold(set, false, owner, kInfinite);
    lw::SLWCalibData* record = calibrations->calibs.head;
    for (int i = 0; i < index; ++i) record = record->next;
    return std::make_pair(record->VCDef.qPtRows, record->timeStamp);
  };
  const std::string both = "<display tDevice=\"sd\" name=\"left\"/><display tDevice=\"sd\" "
                           "name=\"right\"/>";
  const std::string script = Write(
      "grids.xml",
      Script("<task type=\"file\" subtype=\"vc\" action=\"save\"><param file=\"both.xml\"/>" +
             both + "</task>\n"
             "<task type=\"file\" subtype=\"vc\" name=\"grid\" action=\"load\"><param "
             "file=\"" + base +
             "/data/both.xml\"/><display tDevice=\"sd\" name=\"left\"/></task>\n"));
  const uint64_t before = gridOf(0).second;
  ASSERT_NE(StartHost(script), nullptr);
  ASSERT_TRUE(WaitForFinish()) << Describe();
  EXPECT_EQ(Progress().code, 0) << Describe();
  lw::SLWWarpGrid saved;
  ASSERT_EQ(lw::ReadWarpGridXml((base + "/data/both.xml").c_str(), &saved), 1);
  EXPECT_EQ(saved.qPtRows, 4u) << "the last display's grid";
  EXPECT_EQ(gridOf(0).first, 4u) << "the left display took the file's grid";
  EXPECT_GT(gridOf(0).second, before) << "and a new time stamp";

  ExpectTheNextScriptFails("missing.xml",
                           "<task type=\"file\" subtype=\"vc\" action=\"save\"><param "
                           "file=\"none.xml\"/><display tDevice=\"dc\" name=\"left\"/></task>\n",
                           "no display compound of that name");
}

// The HTTP control interface's script page starts a script on the host it names (message 42).
class ScriptHostWebTest : public ScriptHostTest {
 protected:
  void WriteOptions() override {
    httpPort = lw::nettest::FreePort(SOCK_STREAM);
    std::filesystem::create_directories(base + "/data");
    std::ofstream(base + "/data/Lumacore.ini")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Orvane><Lumacore><RuntimeOptions>"
           "<Global><Common uidCore=\"0\" HTDocsRoot=\""
        << base << "/\"/></Global><Network><RC_HTTP bUse=\"1\" ip=\"127.0.0.1\" port=\"" << httpPort
        << "\"/></Network></RuntimeOptions></Lumacore></Orvane>\n";
  }
  std::string Get(const std::string& path) {
    const std::string answer =
        lw::httptest::Exchange(httpPort, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return lw::httptest::Body(answer);
  }
  uint16_t httpPort = 0;
};

TEST_F(ScriptHostWebTest, TheScriptPageStartsAScriptOnAnIdleHost) {
  CLWAgent* host = StartHost("");
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(WaitFor([&] { return host->LoadStep() == kScriptStepIdle; }));
  const std::string script = Write("web.xml", Script(""));
  EXPECT_EQ(Get("/script.htm?execute=" + script), "Script host was initialized successful.\r\n");
  ASSERT_TRUE(WaitForFinish());
  EXPECT_STREQ(Progress().scriptPath, script.c_str());
  EXPECT_EQ(Get("/script.htm?execute=" + base + "/missing.xml"),
            "Script file not found or an unknown error occurs.\r\n");
}

// A controlling core starts a script of this core's exchange folder through its link (code 14).
class ScriptHostNciTest : public ScriptHostTest {
 protected:
  void WriteOptions() override {
    std::filesystem::create_directories(base + "/data");
    savedNci = lw::GlobalNciParam;
    lw::GlobalNciParam.uidCore = 0;
    nciPort = lw::nettest::FreePort(SOCK_STREAM);
    data.bUseNci = 1;
    data.portNci = nciPort;
    data.portNii = lw::nettest::FreePort(SOCK_STREAM);
    std::snprintf(data.strNciIp, sizeof data.strNciIp, "127.0.0.1");
  }
  void TearDown() override {
    if (link >= 0) lw::CloseSocketHandle(&link);
    ScriptHostTest::TearDown();
    lw::GlobalNciParam = savedNci;
    lw::GlobalRuntimeOptions.bUseNci = 0;
  }
  // The controller's request to run the script of that name; the reply's status.
  int Run(const std::string& name) {
    std::vector<uint8_t> payload(272, 0);
    std::memcpy(payload.data(), name.data(), std::min<size_t>(name.size(), 259));
    requestId += 2;
    return lw::nettest::RawNciRequest(link, lw::kNciRunScript, requestId, payload.data(),
                                      static_cast<uint32_t>(payload.size()));
  }
  // A script of the exchange folder that copies the text to the folder's file named to.
  std::string ExchangeScript(const std::string& name, const std::string& to,
                             const std::string& more = "") {
    const std::string source = Write(to + ".src", to);
    std::ofstream(base + "/data/" + name) << Script(more + Transfer(source, to));
    return base + "/data/" + name;
  }
  bool Finished(const std::string& path) {
    return WaitFor([&] {
      const lw::SLWSWS_ScriptProgress p = Progress();
      return p.bFinished != 0 && std::string(p.scriptPath) == path;
    });
  }
  static int32_t Hosts() {
    AgentIdArray ids;
    ids.Init();
    lw::GlobalCoreRuntime->agentRegistry.ListByType(20, &ids, kInfinite, nullptr);
    return ids.count;
  }

  lw::SLWNciParam savedNci;
  uint16_t nciPort = 0;
  int link = -1;
  uint32_t requestId = 0;
};

TEST_F(ScriptHostNciTest, AControllerStartsAScriptOfTheExchangeFolderOnThisCoresHost) {
  link = lw::nettest::RawNciHello(nciPort);
  ASSERT_GE(link, 0);
  const std::string first = ExchangeScript("first.xml", "first.txt");
  struct Refusal {
    const char* name;
    int status;
  };
  const Refusal refusals[] = {
      {"../first.xml", 13},  // names stay in the exchange folder
      {"", 13},
      {"missing.xml", 21},   // no host is made for a script that is not there
  };
  for (const Refusal& r : refusals) EXPECT_EQ(Run(r.name), r.status) << r.name;
  EXPECT_EQ(Hosts(), 0);

  // No host yet: the root scheduler makes one for the script.
  EXPECT_EQ(Run("first.xml"), 0);
  CLWAgent* host = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    host = lw::GlobalCoreRuntime->agentRegistry.FindByType(20, kInfinite, nullptr);
    return host != nullptr;
  }));
  ASSERT_EQ(lw::GlobalCoreRuntime->dataSetRegistry.FindByName(host->name, &hostSet, kInfinite,
                                                              nullptr),
            1);
  ASSERT_TRUE(Finished(first)) << Describe();
  EXPECT_EQ(Progress().code, 0) << Describe();
  EXPECT_TRUE(std::filesystem::exists(base + "/data/first.txt"));

  // The idle host takes the next one.
  const std::string second = ExchangeScript("second.xml", "second.txt");
  ASSERT_TRUE(WaitFor([&] { return host->LoadStep() == kScriptStepIdle; }));
  EXPECT_EQ(Run("second.xml"), 0);
  ASSERT_TRUE(Finished(second)) << Describe();
  EXPECT_TRUE(std::filesystem::exists(base + "/data/second.txt"));
  EXPECT_EQ(Hosts(), 1) << "no second host";

  // While the host runs a script, a start is refused: the core runs scripts already, so the root
  // scheduler makes no further host either.
  ExchangeScript("slow.xml", "slow.txt",
                 "<task type=\"timer\" subtype=\"sleep\" action=\"execute\"><param "
                 "duration=\"600000\"/></task>\n");
  EXPECT_EQ(Run("slow.xml"), 0);
  ASSERT_TRUE(WaitFor([&] { return host->LoadStep() != kScriptStepIdle; }));
  EXPECT_EQ(Run("first.xml"), 9);
  EXPECT_EQ(Hosts(), 1);
  int posted = 0;
  EXPECT_EQ(Command(host, kScriptCommandAbort, "", &posted), 1);
  ASSERT_TRUE(WaitFor([&] { return host->LoadStep() == kScriptStepIdle; }));
  EXPECT_FALSE(std::filesystem::exists(base + "/data/slow.txt"));
}

// A core with a front-end window: the schedulers' relays open their interactions to it, as they
// do for the desktop program (nothing here answers them).
class ScriptHostWindowTest : public ScriptHostTest {
 protected:
  void WriteOptions() override {
    lwos::WNDCLASS windowClass{};
    windowClass.lpfnWndProc = lwos::DefWindowProc;
    windowClass.lpszClassName = "LwScriptHostTest";
    lwos::RegisterClass(&windowClass);
    window = lwos::CreateWindowEx(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0,
                                  lwos::HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    data.hFrontendWnd = window;
  }
  void TearDown() override {
    ScriptHostTest::TearDown();
    lwos::DestroyWindow(window);
    lwos::UnregisterClass("LwScriptHostTest", nullptr);
  }
  lwos::HWND window = nullptr;
};

// A presenter the script created is refreshed (it shows no file yet: nothing to renew) and then
// configured for an output this core does not have: the output list has no such entry, and the
// script ends at that task.
TEST_F(ScriptHostWindowTest, APresenterWithoutTheOutputTheScriptNamesEndsTheScript) {
  const std::string presenter = "type=\"behaviour\" subtype=\"presenter\" name=\"show\"";
  const std::string source = Write("source.txt", "never");
  const std::string script = Write(
      "present.xml",
      Script("<task " + presenter + " action=\"create\"/>\n"
             "<task " + presenter + " state=\"validate\" action=\"wait\"/>\n"
             "<task " + presenter + " action=\"refresh\"/>\n"
             "<task type=\"behaviour\" subtype=\"presenter\" action=\"refreshall\"/>\n"
             "<task " + presenter + " state=\"validate\" action=\"configure\">"
             "<source tDevice=\"file\" file=\"" + source + "\"/><target tDevice=\"sd\" "
             "name=\"Display 9\"/></task>\n" +
             Transfer(source, "never.txt")));
  ASSERT_NE(StartHost(script, 1), nullptr);
  ASSERT_TRUE(WaitForFinish()) << Describe();
  EXPECT_EQ(Progress().code, kScriptEndFailed) << Describe();
  EXPECT_FALSE(std::filesystem::exists(base + "/data/never.txt")) << "no task ran after it";
}


// The host's relay ends (the host, its controller, gives it back and no one waits for it): the
// host ends with it, cleanly, and the core stops as it always does.
TEST_F(ScriptHostWindowTest, TheEndOfItsRelayEndsTheHostCleanly) {
  CLWAgent* host = StartHost(FailingScript(), 1);
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(WaitForFinish()) << Describe();
  CLWAgent* relay = static_cast<CLWSA_ScriptHost*>(host)->relay;
  ASSERT_NE(relay, nullptr);
  const int32_t hostId = host->entityId;
  SLWClientLinkRequest giveBack;  // to no controller
  EXPECT_EQ(SendClientLinkRequest(host, relay, &giveBack), 1) << giveBack.error;
  EXPECT_TRUE(WaitFor([&] {
    return lw::GlobalCoreRuntime->agentRegistry.FindById(hostId, kInfinite, nullptr) == nullptr;
  })) << "the host outlived its relay";
}

// The history a front end reads (member 0 of the script-host interaction) names the task that
// failed, with its error; the finished record after it stands past the last task with the end
// code.
TEST_F(ScriptHostWindowTest, TheHistoryNamesTheTaskThatFailed) {
  const std::string script = FailingScript();
  CLWAgent* host = StartHost(script, 1);
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(WaitForFinish()) << Describe();
  struct Entry {
    int32_t finished, pending, step, outcome, code;
  };
  // The relay follows the published records on its own thread: read until the finish is in.
  std::vector<Entry> history;
  ASSERT_TRUE(WaitFor([&] {
    history.clear();
    CLWAgent* relay = static_cast<CLWSA_ScriptHost*>(host)->relay;
    CLWDataSet* relaySet = nullptr;
    if (relay == nullptr || lw::GlobalCoreRuntime->dataSetRegistry.FindByName(
                                relay->name, &relaySet, kInfinite, nullptr) != 1) {
      return false;
    }
    lw::SLWUMA_GUICtrlData member{};
    SLWGuiMemberAccess access;
    access.index = 0;
    access.pData = &member;
    int err = 0;
    if (lw::GlobalCoreRuntime->dataSetRegistry.ReadById(
            relaySet->entityId, lw::GlobalCoreRuntime->frontend.WriterIdentity(),
            kChannelGuiMember, &access, kInfinite, &err) != 1 ||
        member.initBuffer == nullptr || member.workBuffer == nullptr) {
      member.Free();
      return false;
    }
    int32_t ring[2];
    std::memcpy(ring, member.initBuffer, sizeof ring);
    // Oldest first: the ring has not wrapped for so few records.
    for (int32_t i = 0; i < ring[1]; ++i) {
      const uint8_t* e = member.workBuffer + size_t(i) * lw::kScriptHistoryEntryBytes;
      const auto word = [e](size_t at) {
        int32_t w;
        std::memcpy(&w, e + at, sizeof w);
        return w;
      };
      history.push_back({word(8), word(276), word(280), word(284), word(288)});
    }
    member.Free();
    return !history.empty() && history.back().finished != 0;
  }));
  bool named = false;
  for (const Entry& e : history) {
    if (e.finished == 0 && e.pending == 0 && e.step == 1) {
      named = true;
      EXPECT_EQ(e.outcome, -1);
      EXPECT_EQ(e.code, 21) << "the file to load was not found";
    }
  }
  EXPECT_TRUE(named) << "the failed task's record is in the history";
  EXPECT_EQ(history.back().step, 3) << "the finished record stands past the last task";
  EXPECT_EQ(history.back().code, kScriptEndFailed);
}
}  // namespace
}  // namespace LWRunTimeEnvironement

#include "core/api/startup/system_services.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/api/startup/frontend_object.h"
#include "platform/os/system_shutdown.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

// --- shutdown --------------------------------------------------------------------------------

class RecordingShutdown : public lwos::SystemShutdownService {
 public:
  bool MayShutDown(bool reboot) override {
    askedReboot = reboot;
    return may;
  }
  bool ShutDown(const lwos::SystemShutdownRequest& request) override {
    ++calls;
    message = request.message != nullptr ? request.message : "";
    timeout = request.timeoutSeconds;
    force = request.forceAppsClosed;
    reboot = request.reboot;
    reason = request.reason;
    return accepts;
  }
  bool may = true;
  bool accepts = true;
  bool askedReboot = false;
  int calls = 0;
  std::string message;
  uint32_t timeout = 0;
  bool force = false;
  bool reboot = false;
  uint32_t reason = 0;
};

class ShutdownSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = lwos::SetSystemShutdownService(&service_); }
  void TearDown() override { lwos::SetSystemShutdownService(previous_); }
  RecordingShutdown service_;
  lwos::SystemShutdownService* previous_ = nullptr;
  SLWFrontendObject frontend_;
};

TEST_F(ShutdownSystemTest, PassesTheRequestOnAndReportsEachRefusal) {
  SLWShutdownRequest request{};
  request.timeout = 2;
  std::memset(request.message, 'm', sizeof request.message);  // filled to its last byte
  request.bForceAppsClosed = 1;
  request.bRebootAfterShutdown = 1;
  request.reason = 0x80040001u;
  int err = -1;
  ASSERT_EQ(frontend_.ShutdownSystem(&request, &err), kStatusDone);
  EXPECT_EQ(err, kErrNone);
  EXPECT_EQ(service_.calls, 1);
  EXPECT_TRUE(service_.askedReboot);
  EXPECT_EQ(service_.message, std::string(1024, 'm'));
  EXPECT_EQ(service_.timeout, 2u);
  EXPECT_TRUE(service_.force);
  EXPECT_TRUE(service_.reboot);
  EXPECT_EQ(service_.reason, 0x80040001u);

  request.bRebootAfterShutdown = 0;
  service_.accepts = false;
  EXPECT_EQ(frontend_.ShutdownSystem(&request, &err), kStatusFailed);
  EXPECT_EQ(err, kErrShutdownRefused);
  EXPECT_FALSE(service_.askedReboot);

  service_.may = false;
  service_.calls = 0;
  EXPECT_EQ(frontend_.ShutdownSystem(&request, &err), kStatusFailed);
  EXPECT_EQ(err, kErrPrivilegeNotHeld);
  EXPECT_EQ(service_.calls, 0) << "asked for a shutdown without the right to it";

  EXPECT_EQ(frontend_.ShutdownSystem(nullptr, &err), kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
  frontend_.initialised = 0;
  EXPECT_EQ(frontend_.ShutdownSystem(&request, &err), kStatusFailed);
  EXPECT_EQ(err, kErrNotInitialised);
  frontend_.initialised = 1;
}

TEST(SystemShutdown, OnlyTheLocalMachine) {
  RecordingShutdown service;
  lwos::SystemShutdownService* previous = lwos::SetSystemShutdownService(&service);
  EXPECT_FALSE(lwos::InitiateSystemShutdownEx("other", "", 0, false, false, 0));
  EXPECT_EQ(service.calls, 0);
  EXPECT_TRUE(lwos::InitiateSystemShutdownEx(nullptr, nullptr, 0, false, false, 0));
  EXPECT_EQ(service.calls, 1);
  lwos::SetSystemShutdownService(previous);
}

// --- start-script patching -------------------------------------------------------------------

TEST(PatchStartScriptText, CommandAndVbScripts) {
  struct Case {
    const char* name;
    bool vbs;
    std::string script;
    std::string fileName;
    std::string expected;  // empty: no invocation, left alone
  };
  const Case cases[] = {
      {"no /L: appends at the end of the line, before its line end", false,
       "rem start\r\nlwdevelop /X:abc\r\nlwdevelop /Y\r\n", "x.lws",
       "rem start\r\nlwdevelop /X:abc /L:\"x.lws\" \r\nlwdevelop /Y\r\n"},
      {"/L: replaces the old name and the blank after it", false, "lwdevelop /L:old.lws /X:abc\n",
       "new.lws", "lwdevelop /L:\"new.lws\" /X:abc\n"},
      {"/l: in lower case, up to the end of the line", false, "lwdevelop /l:old.lws", "n.lwe",
       "lwdevelop /l:\"n.lwe\" "},
      {"a quoted Linux path is replaced whole", false,
       "lwdevelop /L:\"/data/sets/old.lws\" /X:abc\n", "/data/sets/new.lws",
       "lwdevelop /L:\"/data/sets/new.lws\" /X:abc\n"},
      {"start and blanks before the program", false, "START \t LWDevelop /X\n", "x.lws",
       "START \t LWDevelop /X /L:\"x.lws\" \n"},
      {"no final line end", false, "lwdevelop", "x.lws", "lwdevelop /L:\"x.lws\" "},
      {"the program must start the line", false, "echo lwdevelop\n", "x.lws", ""},
      {"a line shorter than the name", false, "lwdevelo\nlwdevel", "x.lws", ""},
      {"binary bytes before the line", false, std::string("\0\xff\n", 3) + "lwdevelop\n", "x.lws",
       std::string("\0\xff\n", 3) + "lwdevelop /L:\"x.lws\" \n"},
      {"a VBScript literal gets the name in doubled quotes", true,
       "Set s = CreateObject(\"WScript.Shell\")\r\ns.Run \"lwdevelop /X:abc\", 1\r\n", "x.lws",
       "Set s = CreateObject(\"WScript.Shell\")\r\ns.Run \"lwdevelop /X:abc /L:\"\"x.lws\"\" \", "
       "1\r\n"},
      {"a VBScript /L: with a doubled-quoted old name", true,
       "s.Run \" lwdevelop /L:\"\"old.lws\"\" /X\", 1\n", "new.lws",
       "s.Run \" lwdevelop /L:\"\"new.lws\"\" /X\", 1\n"},
      {"an open VBScript literal ends with its line", true, "s.Run \"lwdevelop /X\r\nnext\r\n",
       "x.lws", "s.Run \"lwdevelop /X /L:\"\"x.lws\"\" \r\nnext\r\n"},
      {"the first literal that starts the program", true,
       "a = \"echo \"\"lwdevelop\"\"\" : s.Run \"lwdevelop\"\n", "x.lws",
       "a = \"echo \"\"lwdevelop\"\"\" : s.Run \"lwdevelop /L:\"\"x.lws\"\" \"\n"},
      {"a VBScript without the program", true, "MsgBox \"hello\"\n", "x.lws", ""},
  };
  for (const Case& c : cases) {
    std::string patched = "untouched";
    const bool found = PatchStartScriptText(c.script, c.vbs, c.fileName, &patched);
    EXPECT_EQ(found, !c.expected.empty()) << c.name;
    EXPECT_EQ(found ? patched : std::string(), c.expected) << c.name;
  }
}

TEST(PatchStartScriptText, NamesThatWouldLeaveTheirQuotes) {
  struct Case {
    const char* name;
    bool fitsCommand;
    bool fitsVbs;
  };
  const Case cases[] = {
      {"/data/my sets/x.lws", true, true}, {"a\"b.lws", false, false}, {"a$b.lws", false, true},
      {"a`b`.lws", false, true},           {"a\\b.lws", false, true},  {"a\nb.lws", false, false},
      {"a\rb.lws", false, false},          {"a'b.lws", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileNameFitsStartScript(c.name, false), c.fitsCommand) << c.name;
    EXPECT_EQ(FileNameFitsStartScript(c.name, true), c.fitsVbs) << c.name;
  }
}

class StartScriptFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lw_start_script_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& name : Files()) std::remove((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  std::string Write(const std::string& name, const std::string& text, mode_t mode = 0644) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
          names.push_back(e->d_name);
        }
      }
      closedir(d);
    }
    return names;
  }
  void UseScript(const std::string& path) {
    ASSERT_EQ(frontend_.SetStartScriptPath(lwos::Utf8ToUtf16(path).c_str()), kStatusDone);
  }

  std::string dir_;
  SLWFrontendObject frontend_;
};

TEST_F(StartScriptFileTest, PatchesTheScriptInPlaceOfTheOld) {
  const std::string path = Write("start.sh", "#!/bin/sh\nlwdevelop /X:abc\n", 0750);
  UseScript(path);
  int err = -1;
  ASSERT_EQ(frontend_.PatchStartScript("/data/x.lws", &err, 100), kStatusDone);
  EXPECT_EQ(err, kErrNone);
  EXPECT_EQ(Read(path), "#!/bin/sh\nlwdevelop /X:abc /L:\"/data/x.lws\" \n");
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0750u) << "the script lost its permissions";
  EXPECT_EQ(Files(), std::vector<std::string>{"start.sh"}) << "a temporary file was left behind";

  // Again: the quoted name is replaced whole.
  ASSERT_EQ(frontend_.PatchStartScript("/data/y.lwe", &err, 100), kStatusDone);
  EXPECT_EQ(Read(path), "#!/bin/sh\nlwdevelop /X:abc /L:\"/data/y.lwe\" \n");

  const std::string vbs = Write("Start.VBS", "CreateObject(\"WScript.Shell\").Run \"lwdevelop\"\n");
  UseScript(vbs);
  ASSERT_EQ(frontend_.PatchStartScript("a$b.lws", &err, 100), kStatusDone);
  EXPECT_EQ(Read(vbs), "CreateObject(\"WScript.Shell\").Run \"lwdevelop /L:\"\"a$b.lws\"\" \"\n");
}

TEST_F(StartScriptFileTest, RefusalsLeaveTheScriptAlone) {
  const std::string original = "lwdevelop /X:abc\n";
  const std::string path = Write("start.sh", original);
  UseScript(path);
  struct Case {
    const char* fileName;
    int error;
  };
  const Case cases[] = {
      {nullptr, kErrBadRequest},        {"", kErrBadRequest},
      {"x.lwx", kErrWrongFileType},     {"x", kErrWrongFileType},
      {"dir.lws/x", kErrWrongFileType}, {"a$(reboot).lws", kErrBadRequest},
      {"a\".lws", kErrBadRequest},      {"a\\b.lws", kErrBadRequest},
      {"a`id`.lws", kErrBadRequest},    {"a\nrm.lws", kErrBadRequest},
  };
  for (const Case& c : cases) {
    int err = -1;
    EXPECT_EQ(frontend_.PatchStartScript(c.fileName, &err, 100), kStatusFailed)
        << (c.fileName ? c.fileName : "null");
    EXPECT_EQ(err, c.error) << (c.fileName ? c.fileName : "null");
  }
  EXPECT_EQ(Read(path), original);

  int err = -1;
  ASSERT_EQ(frontend_.lock.Lock(true, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(frontend_.PatchStartScript("x.lws", &err, 0), kStatusTimeout);
  EXPECT_EQ(err, kErrFrontendLockFailed);
  frontend_.lock.Unlock();

  frontend_.initialised = 0;
  EXPECT_EQ(frontend_.PatchStartScript("x.lws", &err, 0), kStatusFailed);
  EXPECT_EQ(err, kErrNotInitialised);
  frontend_.initialised = 1;
  EXPECT_EQ(Read(path), original);
}

TEST_F(StartScriptFileTest, ScriptsThatCannotBePatched) {
  int err = -1;
  EXPECT_EQ(frontend_.PatchStartScript("x.lws", &err, 100), kStatusFailed);  // no script set
  EXPECT_EQ(err, kErrFileOpenFailed);
  UseScript(dir_ + "/missing.sh");
  EXPECT_EQ(frontend_.PatchStartScript("x.lws", &err, 100), kStatusFailed);
  EXPECT_EQ(err, kErrFileOpenFailed);
  UseScript(Write("empty.sh", ""));
  EXPECT_EQ(frontend_.PatchStartScript("x.lws", &err, 100), kStatusFailed);
  EXPECT_EQ(err, kErrEmptyFile);
  const std::string other = Write("other.sh", "echo nothing to start\n");
  UseScript(other);
  EXPECT_EQ(frontend_.PatchStartScript("x.lws", &err, 100), kStatusDone);
  EXPECT_EQ(err, kErrNone);
  EXPECT_EQ(Read(other), "echo nothing to start\n");
}

bool FindInTestFolder(SLWFrontendObject*, const std::u16string& name, std::u16string* found) {
  if (name != u"start.cmd") return false;
  *found = u"/opt/host/start.cmd";
  return true;
}

TEST_F(StartScriptFileTest, StartScriptPathIsKeptFoundOrRefused) {
  char16_t path[260] = {};
  int err = -1;
  UseScript("/abs/start.sh");
  ASSERT_EQ(frontend_.GetStartScriptPath(path, &err, 100), kStatusDone);
  EXPECT_EQ(std::u16string(path), u"/abs/start.sh");

  SetStartScriptFinder(&FindInTestFolder);
  EXPECT_EQ(frontend_.SetStartScriptPath(u"start.cmd"), kStatusDone);
  frontend_.GetStartScriptPath(path, &err, 100);
  EXPECT_EQ(std::u16string(path), u"/opt/host/start.cmd");
  EXPECT_EQ(frontend_.SetStartScriptPath(u"other.cmd"), kStatusFailed);
  EXPECT_EQ(frontend_.SetStartScriptPath(std::u16string(300, u'/').c_str()), kStatusFailed);
  frontend_.GetStartScriptPath(path, &err, 100);
  EXPECT_EQ(std::u16string(path), u"/opt/host/start.cmd") << "a refused path replaced the old";
  EXPECT_EQ(frontend_.SetStartScriptPath(u"C:start.cmd"), kStatusDone);  // a colon: as given
  frontend_.GetStartScriptPath(path, &err, 100);
  EXPECT_EQ(std::u16string(path), u"C:start.cmd");
  SetStartScriptFinder(nullptr);

  // The default search is the core's file search: here it finds the file in the data folder.
  Write("found.sh", "x");
  int folderErr = 0;
  ASSERT_EQ(frontend_.SetDataFolder(dir_.c_str(), &folderErr, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(frontend_.SetStartScriptPath(u"found.sh"), kStatusDone);
  EXPECT_EQ(frontend_.SetStartScriptPath(u"absent.sh"), kStatusFailed);
  frontend_.GetStartScriptPath(path, &err, 100);
  std::string folder = dir_;
  if (folder.back() != '/') folder += '/';
  EXPECT_EQ(lwos::Utf16ToUtf8(path), folder + "found.sh");

  EXPECT_EQ(frontend_.SetStartScriptPath(nullptr), kStatusDone);
  frontend_.GetStartScriptPath(path, &err, 100);
  EXPECT_EQ(path[0], u'\0');
  EXPECT_EQ(frontend_.GetStartScriptPath(nullptr, &err, 100), kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
}

// --- monitors --------------------------------------------------------------------------------

TEST(UnionMonitorRects, UnitesEveryMonitorAndStopsWithoutData) {
  lwos::RECT united{};
  lwos::RECT monitors[] = {{0, 0, 1920, 1080}, {1920, -200, 3200, 824}, {5, 5, 5, 9}};
  for (lwos::RECT& m : monitors) {
    EXPECT_EQ(UnionMonitorRects(nullptr, nullptr, &m, reinterpret_cast<lwos::LPARAM>(&united)), 1);
  }
  EXPECT_EQ(united.left, 0);
  EXPECT_EQ(united.top, -200);
  EXPECT_EQ(united.right, 3200);
  EXPECT_EQ(united.bottom, 1080);
  EXPECT_EQ(UnionMonitorRects(nullptr, nullptr, &monitors[0], 0), 0);
}

}  // namespace
}  // namespace lw

/*
 * Sets up the process the shell tests run in and holds the helpers that drive its windows. main
 * makes a temporary folder, points the XDG variables into it before creating the QApplication, and
 * removes it at the end unless LW_TEST_KEEP is set. NewFolder builds on that folder through
 * g_base, which main fills before gtest runs. The other helpers pump the Qt event loop, imitate
 * mouse and keyboard input, prepare start settings, fill picture blocks, or rerun a test in a
 * child process.
 */
#include "desk/shell/desk_shell_test_support.h"

#include <stdlib.h>

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "desk/shell/core_library.h"
#include "platform/os/wait_until_test_support.h"

namespace lumadesk::testing_support {
namespace {

// Empty until main sets it. A static initialiser calling NewFolder would get a path directly under
// the root.
std::string g_base;

}  // namespace

const std::string& TestBase() {
  return g_base;
}

std::string NewFolder(const std::string& name) {
  // One counter serves all names, so asking twice for "a" gives a-1 and a-2, not the same folder
  // again.
  static int counter = 0;
  const std::string path = g_base + "/" + name + "-" + std::to_string(++counter);
  std::filesystem::create_directories(path);
  return path;
}

bool LoadTestCore() {
  std::string error;
  const bool loaded = LoadCoreLibrary(LW_CORE_LIBRARY_PATH, &error);
  // Recorded as a non-fatal failure and also returned, so that a fixture can make it fatal with
  // ASSERT_TRUE.
  EXPECT_TRUE(loaded) << error;
  return loaded;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  // The window's work runs on this thread: the wait pumps its events.
  return lwos::testing_support::WaitUntil(done, std::chrono::milliseconds(timeoutMs), [](auto) {
    // Handles pending events for at most 20 ms, then done is asked again.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  });
}

std::string SaveScreenshot(QWidget* widget, const std::string& name) {
  QDir().mkpath(QStringLiteral(LW_DESK_ARTIFACT_DIR));
  const std::string path = std::string(LW_DESK_ARTIFACT_DIR) + "/" + name + ".png";
  EXPECT_TRUE(widget->grab().save(QString::fromStdString(path))) << path;
  return path;
}

bool InFreshProcess() {
  // Lets a test tell parent from child. Without this check a test that reruns itself would start
  // children without end.
  return !qEnvironmentVariableIsEmpty("LW_DESK_FRESH_PROCESS");
}

void RunInFreshProcess(const std::string& filter, const std::vector<std::string>& environment) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LW_DESK_FRESH_PROCESS"), QStringLiteral("1"));
  for (const std::string& e : environment) {
    const QString pair = QString::fromStdString(e);
    // Splits at the first equals sign only: "A=b=c" sets A to "b=c".
    env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
  }
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // This path names the running test program itself, wherever it was built.
  child.start(QStringLiteral("/proc/self/exe"),
              {QStringLiteral("--gtest_filter=") + QString::fromStdString(filter)});
  ASSERT_TRUE(child.waitForFinished(240000));
  const std::string out = QString::fromLocal8Bit(child.readAll()).toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out;
  // An exit code of 0 is not enough, since a filter that matches nothing also gives it. The filter
  // must therefore name exactly one test.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// Call it before opening the dialog, because exec() blocks the caller while the timer keeps firing
// in the dialog's own event loop. The timer has no parent and polls until a modal shows.
void OnNextModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    // Stopped before act runs: act may spin an event loop of its own, where a live timer would
    // call it a second time.
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start();
}

MainWindowRun::MainWindowRun(std::vector<std::u16string> args) {
  dataFolder = NewFolder("main-data") + "/";
  const std::string& data = dataFolder;
  args.insert(args.begin(), u"lumadesk");
  // Each byte becomes one UTF-16 unit, which is right only for an ASCII path.
  args.push_back(u"/S:" + std::u16string(data.begin(), data.end()));
  app.m_startArgs.Parse(args);
  app.m_startupSettings.SetDefaults();
}

MainWindowRun& MainWindowRun::WithStartupFile(const std::u16string& name) {
  // The name and its closing zero must fit the fixed array; the length is not checked here.
  std::copy(name.begin(), name.end(), app.m_startupSettings.strStartupCalibFile);
  app.m_startupSettings.strStartupCalibFile[name.size()] = 0;
  // The bit marks the value as set. Adding it with |= keeps the bits of earlier With calls, so the
  // calls can be chained.
  app.m_startupSettings.fCommonSet |= 0x4;
  return *this;
}

MainWindowRun& MainWindowRun::WithProfile(int32_t profile) {
  const std::u16string file = u"/nonexistent/lumadesk.ini";
  std::copy(file.begin(), file.end(), app.m_startupSettings.strFile);
  app.m_startupSettings.strFile[file.size()] = 0;
  app.m_startupSettings.fCommonSet |= 0x1;
  app.m_startupSettings.tGUIProfile = profile;
  return *this;
}

MainWindowRun& MainWindowRun::WithCalibrationMethod(int32_t method) {
  app.m_startupSettings.fCalibrationSet |= 0x2;
  app.m_startupSettings.tCalibMethod = method;
  return *this;
}

void TypeOver(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

void ClickSpinUp(QSpinBox* spin) {
  // The spin box's own option setup is protected, so an equal one is built here and the style is
  // asked where the arrow lies.
  QStyleOptionSpinBox option;
  option.initFrom(spin);
  option.subControls = QStyle::SC_SpinBoxUp;
  option.buttonSymbols = spin->buttonSymbols();
  option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
  const QRect up =
      spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
  QTest::mouseClick(spin, Qt::LeftButton, {}, up.center());
}

bool FillPictureBlock(SLWUMA_GUICtrlData& block, int width, int height, int bits, bool topDown,
                      const std::function<uint32_t(int x, int y)>& colour) {
  // An existing init buffer is kept, with whatever words the caller put in it.
  if (block.initBuffer == nullptr &&
      Core().CreateInitBuffer(block, static_cast<lw::ELWUMA_GUICtrlTyp>(5), nullptr, 0) != 1) {
    return false;
  }
  const int bytes = bits / 8;
  // Rows are padded to whole 4-byte units: 5 pixels of 24 bits take 15 bytes, stored as 16.
  const uint32_t stride = (static_cast<uint32_t>(width) * bytes + 3) / 4 * 4;
  // 40 header bytes, plus 256 palette entries of 4 bytes for 8 bits per pixel.
  const uint32_t header = bits == 8 ? 1064 : 40;
  if (block.ResizeWork(header + stride * static_cast<uint32_t>(height), true) != 1) return false;
  uint8_t* b = block.workBuffer;
  // A negative height is how a bitmap header marks rows stored top-down.
  const int32_t words[3] = {40, width, topDown ? -height : height};
  std::memcpy(b, words, sizeof words);
  const uint16_t planes = 1, depth = static_cast<uint16_t>(bits);
  std::memcpy(b + 12, &planes, 2);
  std::memcpy(b + 14, &depth, 2);
  const uint32_t size = stride * static_cast<uint32_t>(height);
  std::memcpy(b + 20, &size, 4);
  for (int i = 0; bits == 8 && i < 256; ++i) {
    b[40 + 4 * i] = b[41 + 4 * i] = b[42 + 4 * i] = static_cast<uint8_t>(i);
  }
  for (int y = 0; y < height; ++y) {
    // Row 0 is the top of the picture. Bottom-up with height 4, it lands in stored row 3.
    uint8_t* row = b + header + stride * static_cast<uint32_t>(topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* p = row + x * bytes;
      if (bits == 8) {
        // Colours are 0xRRGGBB: 0x112233 stores its green 0x22 here, or the bytes 33 22 11 in the
        // deeper formats.
        p[0] = static_cast<uint8_t>(c >> 8);
      } else {
        p[0] = static_cast<uint8_t>(c);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c >> 16);
        if (bits == 32) p[3] = 0xFF;
      }
    }
  }
  const int32_t maskSize[2] = {width, height};
  if (block.initSize >= 16) std::memcpy(block.initBuffer + 8, maskSize, sizeof maskSize);
  return true;
}

}  // namespace lumadesk::testing_support

int main(int argc, char** argv) {
  // A real X window: the tests' own server (the guard's), never the offscreen platform.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/lw-desk-shell-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real path from here on.
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  lumadesk::testing_support::g_base = pattern;
  // The core's runtime folder, the per-user values and the data folder are the test's own.
  for (const char* name : {"runtime", "config", "data"}) {
    std::filesystem::create_directories(pattern + "/" + name);
  }
  // Only the owner may enter a runtime folder, whatever the umask gave it.
  std::filesystem::permissions(pattern + "/runtime", std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (pattern + "/runtime").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
  int result = 0;
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::string(argv[i]) == "--gtest_list_tests";
  if (listing) {
    // The discovery lists the tests without an X server.
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  } else {
    // Made before gtest parses the arguments, so Qt takes its own options out first. Its scope
    // ends before the folder is removed.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing and hiding the test result.
  if (getenv("LW_TEST_KEEP") == nullptr) std::filesystem::remove_all(pattern, ignored);
  return result;
}

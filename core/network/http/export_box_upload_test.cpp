// The export-box upload against a box of the test's own on loopback (ports chosen free by the
// system): the login line, the file's bytes, the verdicts, the goodbye that follows whatever the
// verdict, a box that never answers, and arguments refused before any connection.
#include "core/network/http/export_box_upload.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/network/http/export_box_test_support.h"
#include "core/network/services/net_test_support.h"
#include "core/network/transport/net_handler.h"

namespace lw {
namespace {

using nettest::Box;
using nettest::FakeExportBox;

// Gives each test a folder of its own, named by process id and test name, and checks for leaked
// sockets. The descriptors are counted in SetUp and compared in TearDown, which runs after the
// test body's locals are gone, so a box declared in a test has closed its listeners by then.
class ExportBoxUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("lw_box_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    descriptors_ = nettest::OpenDescriptors();
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    // SettledDescriptors gets the expected count as well, and the comparison is with the count
    // taken before the test opened anything.
    EXPECT_EQ(nettest::SettledDescriptors(descriptors_), descriptors_) << "a socket left open";
  }
  // A file of the bytes; its UTF-16 path.
  std::u16string File(const std::string& bytes, const char* name = "export.cct") {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.u16string();
  }

  std::filesystem::path folder_;
  int descriptors_ = 0;
};

TEST_F(ExportBoxUploadTest, TheBoxGetsTheCodeTheFileAndTheGoodbye) {
  std::string bytes(300000, '\0');
  // As 7 is odd, the pattern runs through all 256 byte values before it repeats, zero bytes and
  // line ends among them, so a text-like treatment of the file would show. The size is far above
  // the box's 4096-byte buffer, which makes it read in many pieces.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const std::u16string path = File(bytes);
  for (Box box : {Box::kCompletes, Box::kAckThenCloses}) {
    SCOPED_TRACE(box == Box::kCompletes ? "completes" : "acknowledges and closes");
    FakeExportBox server(box);
    int err = -1;
    EXPECT_EQ(UploadToExportBoxWith(server.Settings(), path.c_str(), "127.0.0.1", &err, 10.0), 1);
    EXPECT_EQ(err, 0);
    // The box's thread fills controlIn and dataIn without a lock, so they may be read only after
    // the join.
    server.Join();
    EXPECT_EQ(server.controlIn, ":code 31415\n:exit\n");
    EXPECT_EQ(server.dataIn, bytes);
  }
}

// The box sends its nack without reading the file, so dataIn is not checked here. The result is -1
// and not 0, because the connections had been made.
TEST_F(ExportBoxUploadTest, ANackFailsTheUploadAndTheGoodbyeIsStillSent) {
  const std::u16string path = File("installation");
  FakeExportBox server(Box::kNack);
  int err = 0;
  EXPECT_EQ(UploadToExportBoxWith(server.Settings(), path.c_str(), "127.0.0.1", &err, 10.0), -1);
  EXPECT_EQ(err, kUploadErrReceive);
  server.Join();
  EXPECT_EQ(server.controlIn, ":code 31415\n:exit\n");
}

TEST_F(ExportBoxUploadTest, ABoxThatNeverAnswersTheCodeFailsAfterTheTimeOutWithoutData) {
  const std::u16string path = File("installation");
  FakeExportBox server(Box::kSilent);
  int err = 0;
  // The short time-out bounds the wait for the reply line, which the silent box never sends. The
  // upload then returns and closes the control socket, and that close ends the box's last read.
  EXPECT_EQ(UploadToExportBoxWith(server.Settings(), path.c_str(), "127.0.0.1", &err, 0.2), -1);
  EXPECT_EQ(err, kUploadErrReceive);
  server.Join();
  EXPECT_EQ(server.controlIn, ":code 31415\n") << "no goodbye without a reply";
  EXPECT_EQ(server.dataAccepted, 0);
}

TEST_F(ExportBoxUploadTest, RefusedArgumentsAndHostsMakeNoConnection) {
  const std::u16string empty = File("", "empty.cct");
  const std::u16string missing = (folder_ / "missing.cct").u16string();
  // A null path together with kUploadErrFile marks the row that uses the empty file; line by line
  // the other rows pass their path as it stands.
  struct Case {
    const char* what;
    const char16_t* path;
    const char* host;
    int result;
    int err;
  };
  const std::u16string path = File("x");
  // The host text is taken whole: a port in it is no port.
  const std::string withPort = "127.0.0.1:" + std::to_string(nettest::FreePort(SOCK_STREAM));
  for (const Case& c :
       {Case{"no path", nullptr, "127.0.0.1", 0, kUploadErrArgument},
        Case{"an empty path", u"", "127.0.0.1", 0, kUploadErrArgument},
        Case{"no host", path.c_str(), nullptr, 0, kUploadErrArgument},
        Case{"an empty host", path.c_str(), "", 0, kUploadErrArgument},
        Case{"a file of 0 bytes", nullptr, "127.0.0.1", 0, kUploadErrFile},
        Case{"a missing file", missing.c_str(), "127.0.0.1", 0, kUploadErrFile},
        Case{"a host with a port", path.c_str(), withPort.c_str(), -1, kUploadErrConnect}}) {
    SCOPED_TRACE(c.what);
    FakeExportBox server(Box::kCompletes);
    const char16_t* file = c.err == kUploadErrFile && c.path == nullptr ? empty.c_str() : c.path;
    std::string host = c.host != nullptr ? c.host : "";
    // The running box's port is known only here. It is a live port, so the failure comes from the
    // host text and not from a missing listener.
    if (c.err == kUploadErrConnect) host = "127.0.0.1:" + std::to_string(server.controlPort);
    int err = 0;
    EXPECT_EQ(UploadToExportBoxWith(server.Settings(), file,
                                    c.host != nullptr ? host.c_str() : nullptr, &err, 0.5),
              c.result);
    EXPECT_EQ(err, c.err);
    // Wake the box so that its thread ends: nothing reached it before.
    const int poke = nettest::ConnectLoopback(SOCK_STREAM, server.controlPort);
    ::close(poke);
    server.Join();
    // The waking connection sends no bytes, so any text here would have come from the upload.
    EXPECT_EQ(server.controlIn, "");
  }
}

TEST_F(ExportBoxUploadTest, ABoxThatIsNotThereIsAConnectFailure) {
  const std::u16string path = File("x");
  SLWExportBoxSettings settings;
  // The test rests on nothing listening on this port: loopback then refuses the connection at
  // once, long before the 2 seconds are over.
  settings.controlPort = nettest::FreePort(SOCK_STREAM);
  int err = 0;
  EXPECT_EQ(UploadToExportBoxWith(settings, path.c_str(), "127.0.0.1", &err, 2.0), -1);
  EXPECT_EQ(err, kUploadErrConnect);
}

// The settings belong to the whole process, so this test puts the defaults back at its end;
// otherwise later tests in the same run would see the changed code.
TEST(ExportBoxSettings, TheAccessCodeIsFiveDigitsAndTheDefaultsAreTheBoxs) {
  const SLWExportBoxSettings defaults = GetExportBoxSettings();
  EXPECT_STREQ(defaults.accessCode, "92716");
  EXPECT_EQ(defaults.controlPort, 40400);
  EXPECT_EQ(defaults.dataPort, 30030);
  // One code is too short, one has a letter, and the last has the right length but ends in a line
  // feed, so the length alone is not enough.
  for (const char* code : {"1234", "12a45", "1234\n"}) {
    SLWExportBoxSettings bad;
    std::snprintf(bad.accessCode, sizeof bad.accessCode, "%s", code);
    EXPECT_EQ(SetExportBoxSettings(bad), 0) << code;
  }
  SLWExportBoxSettings noPort;
  noPort.dataPort = 0;
  EXPECT_EQ(SetExportBoxSettings(noPort), 0);
  SLWExportBoxSettings other;
  // The leading zeros must survive, which shows that the code is kept as text and not as a number.
  std::snprintf(other.accessCode, sizeof other.accessCode, "%s", "00042");
  ASSERT_EQ(SetExportBoxSettings(other), 1);
  EXPECT_STREQ(GetExportBoxSettings().accessCode, "00042");
  ASSERT_EQ(SetExportBoxSettings(defaults), 1);
}

TEST(ExportBoxVerdict, AckFollowedBySilenceCountsNackAndSilenceDoNot) {
  // Flags 0 count as success, since only error bits can fail the upload, while an ack does not
  // outweigh a nack (1 | 4) or a receive error (1 | 32). Starting err at -1 below proves that a
  // success writes its 0.
  struct Case {
    int flags;
    int result;
    int err;
  } cases[] = {{1 | 2, 1, 0},  {1 | 8, 1, 0}, {0, 1, 0},       {8, 0, 104},         {4, 0, 75},
               {1 | 4, 0, 75}, {16, 0, 75},   {1 | 32, 0, 75}, {1 | 8 | 16, 0, 104}};
  for (const Case& c : cases) {
    int err = -1;
    EXPECT_EQ(ExportBoxVerdict(c.flags, &err), c.result) << c.flags;
    EXPECT_EQ(err, c.err) << c.flags;
  }
}

}  // namespace
}  // namespace lw

#include "platform/os/internal/message_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/broadcast_peer_test_support.h"
#include "platform/os/diagnostics.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"

namespace lwos {
namespace {

using testing::PrivateRuntimeFolder;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool HasNoteContaining(const std::string& part) {
  const auto notes = GetDiagnosticNotes();
  return std::any_of(notes.begin(), notes.end(),
                     [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

TEST(MessageNames, BadNamesGiveZeroAndInvalidParameter) {
  PrivateRuntimeFolder runtime;
  std::string twoByte255;
  for (int i = 0; i < 255; ++i) twoByte255 += "\xC3\xA9";  // U+00E9, two bytes each
  const struct {
    const char* label;
    std::string name;
    bool null;
    bool valid;
  } cases[] = {
      {"null", "", true, false},
      {"empty", "", false, false},
      {"255 characters", std::string(255, 'n'), false, true},
      {"256 characters", std::string(256, 'n'), false, false},
      {"1000 characters", std::string(1000, 'n'), false, false},
      {"255 two-byte characters", twoByte255, false, true},
      {"256 two-byte characters", twoByte255 + "\xC3\xA9", false, false},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    const uint32_t id = RegisterWindowMessage(c.null ? nullptr : c.name.c_str());
    if (c.valid) {
      EXPECT_GE(id, kFirstRegisteredMessage) << c.label;
      EXPECT_EQ(RegisterWindowMessage(c.name.c_str()), id) << c.label;
    } else {
      EXPECT_EQ(id, 0u) << c.label;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.label;
    }
  }
}

TEST(MessageNames, TheNamesFileNumbersLinesAndEndsAHalfWrittenOne) {
  PrivateRuntimeFolder runtime;
  ASSERT_EQ(mkdir(runtime.folder().c_str(), 0700), 0);
  const std::string file = runtime.folder() + "/message-names";
  // Two names, then the start of a line whose writer died.
  {
    std::ofstream out(file, std::ios::binary);
    out << "lwfirst\nlwsecond\nlwhalf";
  }
  chmod(file.c_str(), 0600);
  EXPECT_EQ(RegisterWindowMessage("LwSecond"), kFirstRegisteredMessage + 1);
  EXPECT_EQ(RegisterWindowMessage("LWFIRST"), kFirstRegisteredMessage);
  // The fragment is no name: registering it makes a line of its own after the ended fragment.
  EXPECT_EQ(RegisterWindowMessage("LwHalf"), kFirstRegisteredMessage + 3);
  // Line breaks and backslashes in a name cannot split or join lines.
  const uint32_t broken = RegisterWindowMessage("lw\nfirst");
  const uint32_t slashed = RegisterWindowMessage("lw\\nfirst");
  EXPECT_EQ(broken, kFirstRegisteredMessage + 4);
  EXPECT_EQ(slashed, kFirstRegisteredMessage + 5);
  EXPECT_EQ(ReadFile(file), "lwfirst\nlwsecond\nlwhalf\nlwhalf\nlw\\nfirst\nlw\\\\nfirst\n");
  // What another process appends is found by the next registration of a name this one lacks.
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << "lwfromelsewhere\n";
  }
  EXPECT_EQ(RegisterWindowMessage("LwFromElsewhere"), kFirstRegisteredMessage + 6);
}

// A process that stopped while it held the names file's lock delays a registration, never stops it.
TEST(MessageNames, ALockHeldTooLongFailsTheRegistrationWithTimeout) {
  PrivateRuntimeFolder runtime;
  const uint32_t known = RegisterWindowMessage("LwKnownBeforeTheLock");
  ASSERT_GE(known, kFirstRegisteredMessage);
  const int holder = open((runtime.folder() + "/message-names").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  SetLastError(0);
  EXPECT_EQ(TryRegisterWindowMessage("LwWhileLocked"), 0u) << "a try does not wait";
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  SetLastError(0);
  EXPECT_EQ(RegisterWindowMessage("LwWhileLocked"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  // The id a failed registration gives is never broadcast.
  EXPECT_FALSE(PostMessage(HWND_BROADCAST, 0, 1, 2));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegisterWindowMessage("LwKnownBeforeTheLock"), known) << "known names need no lock";
  // Nor does a name another process registered: its line holds its id for good.
  {
    std::ofstream out(runtime.folder() + "/message-names", std::ios::binary | std::ios::app);
    out << "lwfromanother\nlwhalfwritt";
  }
  EXPECT_EQ(TryRegisterWindowMessage("LwFromAnother"), known + 1);
  EXPECT_EQ(TryRegisterWindowMessage("LwHalfWritt"), 0u) << "a line without its end is no name";
  close(holder);
  EXPECT_EQ(RegisterWindowMessage("LwWhileLocked"), known + 3) << "the next registration works";
}

// A folder or names file this process must not trust leaves it to number names by itself: ids
// stay unique and stable within the process, and the reason is said.
TEST(MessageNames, AnUnusableRuntimeFolderFallsBackToProcessLocalNumbering) {
  const struct {
    const char* label;
    bool needsRoot;
    void (*plant)(const PrivateRuntimeFolder&);
    const char* noteContains;
  } cases[] = {
      {"folder writable by others", false,
       [](const PrivateRuntimeFolder& r) {
         mkdir(r.folder().c_str(), 0700);
         chmod(r.folder().c_str(), 0777);
       },
       "others may write to it"},
      {"folder is a symbolic link", false,
       [](const PrivateRuntimeFolder& r) {
         mkdir((r.base() + "/elsewhere").c_str(), 0700);
         [[maybe_unused]] int ignored =
             symlink((r.base() + "/elsewhere").c_str(), r.folder().c_str());
       },
       "is no directory"},
      {"folder of another user", true,
       [](const PrivateRuntimeFolder& r) {
         mkdir(r.folder().c_str(), 0700);
         [[maybe_unused]] int ignored = chown(r.folder().c_str(), 4242, 4242);
       },
       "belongs to another user"},
      {"names file of another user", true,
       [](const PrivateRuntimeFolder& r) {
         mkdir(r.folder().c_str(), 0700);
         const std::string file = r.folder() + "/message-names";
         std::ofstream(file) << "lwplanted\n";
         chmod(file.c_str(), 0600);
         [[maybe_unused]] int ignored = chown(file.c_str(), 4242, 4242);
       },
       "is no private file of this user"},
  };
  for (const auto& c : cases) {
    if (c.needsRoot && geteuid() != 0) continue;  // only root can make another user's files
    PrivateRuntimeFolder runtime;
    c.plant(runtime);
    const uint32_t a = RegisterWindowMessage("LwPlanted");
    const uint32_t b = RegisterWindowMessage("LwOther");
    EXPECT_GE(a, kFirstRegisteredMessage) << c.label;
    EXPECT_GE(b, kFirstRegisteredMessage) << c.label;
    EXPECT_NE(a, b) << c.label;
    EXPECT_EQ(RegisterWindowMessage("lwplanted"), a) << c.label;
    EXPECT_TRUE(HasNoteContaining(c.noteContains)) << c.label;
    EXPECT_TRUE(HasNoteContaining("numbered within this process only")) << c.label;
  }
}

}  // namespace
}  // namespace lwos

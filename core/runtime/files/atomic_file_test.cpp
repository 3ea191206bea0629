/*
 * Exercises saving and reading against a real temporary folder: which targets are refused, what a
 * finished or abandoned save leaves behind, and how saves fare beside a concurrent clean-up. Most
 * checks compare the folder's entry count as well as file contents, because a forgotten temporary
 * would show up only there. The expected refusals follow from file types, permission bits and name
 * lengths set up by each test.
 */
#include "core/runtime/files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace lw {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder, removed afterwards, so entry counts start at zero and no test
// sees another's files.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lw-atomic-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Fails in tests that made no locked.lws; the error is dropped, as is any from the removal.
    fs::permissions(folder / "locked.lws", fs::perms::owner_all, ignored);
    fs::remove_all(folder, ignored);
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Runs one whole save. The refusal is copied before the commit, so why tells only why opening
  // failed; a commit that fails shows just as false.
  static bool Save(const fs::path& path, const std::string& text, FileRefusal* why = nullptr) {
    AtomicFile file(path.c_str());
    if (why != nullptr) *why = file.refusal();
    if (file.stream() == nullptr) return false;
    std::fputs(text.c_str(), file.stream());
    return file.Commit();
  }
  // Counts hidden names too, so a leftover temporary, whose name starts with a dot, is included.
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
  }

  fs::path folder;
};

TEST_F(AtomicFileTest, SpecialTargetsAreRefusedAndLeftAsTheyWere) {
  fs::create_directory(folder / "folder.lws");
  ASSERT_EQ(mkfifo((folder / "fifo.lws").c_str(), 0600), 0);
  Write(folder / "locked.lws", "protected");
  fs::permissions(folder / "locked.lws",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The link exists but its target does not, so resolving it fails and the answer is kNotRegular
  // rather than kMissing.
  fs::create_symlink(folder / "nowhere.lws", folder / "dangling.lws");
  // Taken after the setup, so that a difference later can come only from the refused saves.
  const size_t before = Entries();
  struct Case {
    fs::path target;
    FileRefusal why;
  };
  // The read-only file is refused for having no write bit at all, so the case holds even when the
  // tests run as root. The missing folder is noticed only when the temporary cannot be made there.
  const Case cases[] = {{folder / "folder.lws", FileRefusal::kNotRegular},
                        {folder / "fifo.lws", FileRefusal::kNotRegular},
                        {"/dev/null", FileRefusal::kNotRegular},
                        {folder / "locked.lws", FileRefusal::kNoAccess},
                        {folder / "dangling.lws", FileRefusal::kNotRegular},
                        {folder / "no-folder" / "set.lws", FileRefusal::kMissing},
                        {folder / std::string(300, 'n'), FileRefusal::kNameTooLong}};
  for (const Case& c : cases) {
    FileRefusal why = FileRefusal::kNone;
    EXPECT_FALSE(Save(c.target, "new", &why)) << c.target;
    EXPECT_EQ(why, c.why) << c.target;
  }
  EXPECT_EQ(Entries(), before) << "a refused save left something behind";
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_fifo(folder / "fifo.lws"));
  EXPECT_EQ(Read(folder / "locked.lws"), "protected");
}

TEST_F(AtomicFileTest, AReplacedFileKeepsItsModeAndALinkIsFollowed) {
  Write(folder / "set.lws", "old");
  fs::permissions(folder / "set.lws",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A relative link target is looked up from the link's own folder, not from the process's working
  // directory.
  fs::create_symlink("set.lws", folder / "link.lws");
  ASSERT_TRUE(Save(folder / "link.lws", "new"));
  EXPECT_TRUE(fs::is_symlink(folder / "link.lws"));
  EXPECT_EQ(Read(folder / "set.lws"), "new");
  struct stat st {};
  ASSERT_EQ(stat((folder / "set.lws").c_str(), &st), 0);
  // Owner read and write plus group read is 0640, carried over from the old file.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The file and the link, with no temporary left beside them.
  EXPECT_EQ(Entries(), 2u);

  // A new file gets the default bits less the umask.
  const mode_t previous = umask(027);
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test. Here 0666 less 027 gives 0640.
  const bool saved = Save(folder / "fresh.lws", "x");
  umask(previous);
  ASSERT_TRUE(saved);
  ASSERT_EQ(stat((folder / "fresh.lws").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(AtomicFileTest, ALongNameWorksAndAnUncommittedSaveLeavesNothing) {
  // The name is 250 characters. With a limit of 255, a temporary keeps 255 - 1 - 14 = 240 of them,
  // and with the leading dot and the 14-character tail comes to exactly 255.
  const fs::path target = folder / (std::string(246, 'a') + ".lws");
  ASSERT_TRUE(Save(target, "long"));
  EXPECT_EQ(Read(target), "long");
  {
    AtomicFile abandoned(target.c_str());
    ASSERT_NE(abandoned.stream(), nullptr);
    std::fputs("half", abandoned.stream());
    // The lock belongs to the open file description, so the clean-up's own open of the same file
    // is turned away even within one process.
    EXPECT_EQ(RemoveStaleTemporaries(folder.c_str()), 0) << "a running save's temporary is kept";
  }
  EXPECT_EQ(Read(target), "long");
  EXPECT_EQ(Entries(), 1u);
}

// Another host starting on the same folder clears stale temporaries while saves run: no save
// loses its temporary, whenever the clean-up looks at it (a thread clears the folder without
// pause while this one saves; each save is small, so the window between making the temporary
// and holding it comes round thousands of times).
TEST_F(AtomicFileTest, SavesRunningWhileAnotherStartClearsTheFolderAllSucceed) {
  // In memory where the machine has it, so that a save's flush to disk does not pace the loop.
  fs::path place = folder;
  char pattern[] = "/dev/shm/lw-atomic-race-XXXXXX";
  if (fs::is_directory("/dev/shm") && mkdtemp(pattern) != nullptr) place = pattern;
  // Removes the shared-memory folder on every way out of the test. When the test stayed in the
  // fixture's folder the path is empty and nothing is removed here.
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removeShm{place != folder ? place : fs::path()};
  const fs::path target = place / "hall.lws";
  std::atomic<bool> saving{true};
  // Counts clean-up passes, not removed files: the function never answers below zero, so each call
  // adds 1.
  std::atomic<int> cleared{0};
  std::thread cleaner([&] {
    while (saving.load()) cleared += RemoveStaleTemporaries(place.c_str()) >= 0 ? 1 : 0;
  });
  constexpr int kSaves = 10000;
  int failed = 0;
  for (int i = 0; i < kSaves; ++i) {
    failed += Save(target, "save " + std::to_string(i)) ? 0 : 1;
    // Both sides must overlap: the saves wait for the clean-up to be running.
    while (i == 0 && cleared.load() == 0) std::this_thread::yield();
  }
  // Must come before the join, since the cleaner loops until it sees false.
  saving = false;
  cleaner.join();
  EXPECT_EQ(failed, 0) << "saves of " << kSaves << " lost their temporary to the clean-up";
  EXPECT_EQ(Read(target), "save " + std::to_string(kSaves - 1));
  // Only the target remains: every temporary was either renamed over it or removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(place), {}), 1);
}

TEST_F(AtomicFileTest, ReadersRefuseSpecialAndOversizedFilesWithoutBlocking) {
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);  // no writer: a plain open would block
  Write(folder / "big", std::string(2000, 'b'));
  fs::create_directory(folder / "dir");
  struct Case {
    fs::path path;
    uint64_t limit;
    FileRefusal why;
  };
  // The 2000-byte file is one byte over its limit of 1999, while the special files are refused by
  // type even with the largest limit.
  const Case cases[] = {{folder / "fifo", UINT64_MAX, FileRefusal::kNotRegular},
                        {"/dev/zero", UINT64_MAX, FileRefusal::kNotRegular},
                        {folder / "dir", UINT64_MAX, FileRefusal::kNotRegular},
                        {folder / "big", 1999, FileRefusal::kTooLarge},
                        {folder / "missing", UINT64_MAX, FileRefusal::kMissing}};
  for (const Case& c : cases) {
    FileRefusal why = FileRefusal::kNone;
    EXPECT_EQ(OpenForReading(c.path.c_str(), c.limit, &why), nullptr) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
  }
  // A limit equal to the size is accepted. The buffer is larger than the file, so the count read
  // also shows that it ends at 2000 bytes.
  FILE* file = OpenForReading((folder / "big").c_str(), 2000);
  ASSERT_NE(file, nullptr);
  char buffer[4096];
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 2000u);
  std::fclose(file);
}

}  // namespace
}  // namespace lw

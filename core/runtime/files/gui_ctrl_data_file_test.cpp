/*
 * Tests saving and loading against files in a fresh temporary folder. Expected contents are
 * assembled by hand with FileForm, so a mistake shared by the writer and the reader still shows
 * up. Refused and failed calls are checked for what they leave behind as well as for their result:
 * the old file, the folder's entries, and the caller's block.
 */
#include "core/runtime/files/gui_ctrl_data_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

namespace lw {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Frees its buffers at the end of the scope, also when an ASSERT leaves the test early.
struct Block : SLWUMA_GUICtrlData {
  ~Block() { Free(); }
};

class CtrlDataFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string. The folder is new for each test, which lets Entries() be compared with an exact
    // list.
    std::string pattern = testing::TempDir() + "lw_ctrl_data_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  static Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Lists the folder so that a leftover temporary file shows up; directory order is unspecified,
  // which does not matter for the single-entry lists compared here.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  fs::path dir_;
};

// Values wrap after 255: Sequence(300, 9) runs from 9 to 255, then from 0 to 52.
Bytes Sequence(size_t n, uint8_t first) {
  Bytes v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// The file form written by hand: the words, then the bytes.
Bytes FileForm(int32_t type, uint32_t initSize, uint32_t workSize, const Bytes& payload) {
  // Three words of 4 bytes, copied in host order, which the code under test requires to be
  // little-endian.
  Bytes bytes(12);
  std::memcpy(bytes.data(), &type, 4);
  std::memcpy(bytes.data() + 4, &initSize, 4);
  std::memcpy(bytes.data() + 8, &workSize, 4);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// The state that a failed load must leave: no type, no sizes and no buffers.
void ExpectEmpty(const SLWUMA_GUICtrlData& block) {
  EXPECT_EQ(block.type, 0);
  EXPECT_EQ(block.initSize, 0u);
  EXPECT_EQ(block.initBuffer, nullptr);
  EXPECT_EQ(block.workSize, 0u);
  EXPECT_EQ(block.workBuffer, nullptr);
}

TEST_F(CtrlDataFile, RoundTripKeepsTypeSizesAndBytes) {
  const Bytes init = Sequence(60, 1), work = Sequence(300, 9);
  Block saved;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&saved, 40, init.data(), 60), 1);
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&saved, 300, work.data()), 1);
  const std::string path = Path("block.dat");
  ASSERT_EQ(SaveGUICtrlData(path.c_str(), &saved), 1);

  Bytes payload = init;
  payload.insert(payload.end(), work.begin(), work.end());
  // Compares the whole file, 12 + 60 + 300 = 372 bytes, so padding or swapped buffers would fail
  // here before the load is tried.
  EXPECT_EQ(ReadAll(path), FileForm(40, 60, 300, payload));

  Block loaded;
  // The block starts with another type and a buffer, so the load has to replace existing contents
  // and not merely fill an empty block.
  ASSERT_EQ(CreateGUICtrlInitBuffer(&loaded, 66, nullptr, 0), 1);  // replaced by the load
  ASSERT_EQ(LoadGUICtrlData(&loaded, path.c_str()), 1);
  EXPECT_EQ(loaded.type, 40);
  ASSERT_EQ(loaded.initSize, 60u);
  ASSERT_EQ(loaded.workSize, 300u);
  EXPECT_EQ(Bytes(loaded.initBuffer, loaded.initBuffer + 60), init);
  EXPECT_EQ(Bytes(loaded.workBuffer, loaded.workBuffer + 300), work);
  // Saving over the file replaces it and leaves no temporary behind.
  DestroyGUICtrlWorkBuffer(&loaded);
  ASSERT_EQ(SaveGUICtrlData(path.c_str(), &loaded), 1);
  // With the work buffer gone the file shrinks to 12 + 60 = 72 bytes; leftovers of the longer
  // first file would make the comparison fail.
  EXPECT_EQ(ReadAll(path), FileForm(40, 60, 0, init));
  EXPECT_EQ(Entries(), std::vector<std::string>{"block.dat"});
}

TEST_F(CtrlDataFile, WorkBufferOnlyIsStoredWithoutInitBytes) {
  const Bytes work = Sequence(5, 0x40);
  Block saved;
  // Set by hand because creating a work buffer takes no type, and type 0 would be refused by the
  // save.
  saved.type = 2;
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&saved, 5, work.data()), 1);
  const std::string path = Path("work.dat");
  ASSERT_EQ(SaveGUICtrlData(path.c_str(), &saved), 1);
  EXPECT_EQ(ReadAll(path), FileForm(2, 0, 5, work));

  Block loaded;
  ASSERT_EQ(LoadGUICtrlData(&loaded, path.c_str()), 1);
  EXPECT_EQ(loaded.type, 2);
  EXPECT_EQ(loaded.initBuffer, nullptr);
  EXPECT_EQ(loaded.initSize, 0u);
  EXPECT_EQ(Bytes(loaded.workBuffer, loaded.workBuffer + loaded.workSize), work);
}

// Each row breaks one rule where it can: the rows with a missing buffer supply the other one, so
// the refusal comes from the size check and not from the check for a block with neither buffer.
TEST_F(CtrlDataFile, SaveRefusesBlocksItCannotStore) {
  uint8_t byte = 7;
  struct Case {
    const char* what;
    int32_t type;
    uint32_t initSize;
    uint8_t* init;
    uint32_t workSize;
    uint8_t* work;
  } cases[] = {
      {"empty block", 0, 0, nullptr, 0, nullptr},
      {"type 67", 67, 1, &byte, 0, nullptr},
      {"type -1", -1, 1, &byte, 0, nullptr},
      {"init size without buffer", 5, 16, nullptr, 1, &byte},
      {"work size without buffer", 5, 1, &byte, 8, nullptr},
      {"neither buffer", 5, 0, nullptr, 0, nullptr},
  };
  const std::string path = Path("refused.dat");
  // Three known bytes stand in the target, so a refused save that touched the file would be
  // noticed at the end.
  WriteAll(path, {1, 2, 3});
  for (const Case& c : cases) {
    // A plain block and not the freeing Block, because its buffers point at a local variable that
    // must not be released.
    SLWUMA_GUICtrlData block;
    block.type = c.type;
    block.initSize = c.initSize;
    block.initBuffer = c.init;
    block.workSize = c.workSize;
    block.workBuffer = c.work;
    EXPECT_EQ(SaveGUICtrlData(path.c_str(), &block), 0) << c.what;
  }
  // This block can be stored, so the refusals below come from the path or the null pointer alone.
  Block good;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&good, 14, nullptr, 0), 1);
  EXPECT_EQ(SaveGUICtrlData("", &good), 0);
  EXPECT_EQ(SaveGUICtrlData(nullptr, &good), 0);
  EXPECT_EQ(SaveGUICtrlData(path.c_str(), nullptr), 0);
  EXPECT_EQ(ReadAll(path), (Bytes{1, 2, 3}));
  // A folder that does not exist is a file error.
  EXPECT_EQ(SaveGUICtrlData(Path("missing/block.dat").c_str(), &good), -1);
}

// A write that fails half-way (here the file-size limit stops it) leaves the old file whole and
// no temporary beside it.
TEST_F(CtrlDataFile, FailedSaveLeavesTheOldFileAsItWas) {
  const std::string path = Path("kept.dat");
  const Bytes old = FileForm(14, 4, 0, {1, 2, 3, 4});
  WriteAll(path, old);
  Block big;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&big, 14, nullptr, 0), 1);
  // 1 MiB of work data against a limit of 4096 bytes makes the write fail after it has begun.
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&big, 1 << 20, nullptr), 1);
  std::memset(big.workBuffer, 0x5A, big.workSize);

  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limited = previous;
  // Lowering the soft limit alone leaves the hard limit in place, so the process may raise it
  // again afterwards.
  limited.rlim_cur = 4096;
  // By default SIGXFSZ ends the process; when it is ignored, the write past the limit fails with
  // an error that the save can report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The result is kept and judged after the limit and the handler are restored, so that test
  // output is not subject to the limit.
  const int result = SaveGUICtrlData(path.c_str(), &big);
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(result, -1);
  EXPECT_EQ(ReadAll(path), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"kept.dat"});
}

TEST_F(CtrlDataFile, LoadWithEmptyPathKeepsTheBlockAndAMissingFileEmptiesIt) {
  Block block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 1, nullptr, 0), 1);
  EXPECT_EQ(LoadGUICtrlData(&block, ""), 0);
  EXPECT_EQ(LoadGUICtrlData(&block, nullptr), 0);
  // Refused arguments return before the block is freed, so its type and buffer are still there.
  EXPECT_EQ(block.type, 1);
  EXPECT_NE(block.initBuffer, nullptr);
  EXPECT_EQ(LoadGUICtrlData(nullptr, Path("x").c_str()), 0);

  EXPECT_EQ(LoadGUICtrlData(&block, Path("absent.dat").c_str()), -1);
  ExpectEmpty(block);
  // A folder opens but holds no file.
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 1, nullptr, 0), 1);
  EXPECT_EQ(LoadGUICtrlData(&block, dir_.c_str()), -1);
  ExpectEmpty(block);
}

// Covers the header checks at their borders. The row "no buffers" loads although the save would
// refuse such a block: the loader accepts two zero sizes and gives null buffers.
TEST_F(CtrlDataFile, LoadRefusesBadTypesAndSizesBeyondTheFile) {
  struct Case {
    const char* what;
    Bytes bytes;
    int result;
  } cases[] = {
      {"type 0", FileForm(0, 0, 0, {}), -1},
      {"type 67", FileForm(67, 0, 0, {}), -1},
      {"type -1", FileForm(-1, 4, 0, {1, 2, 3, 4}), -1},
      {"init size past the end", FileForm(14, 5, 0, {1, 2, 3, 4}), -1},
      {"work size past the end", FileForm(14, 4, 1, {1, 2, 3, 4}), -1},
      {"sizes at their limit", FileForm(14, 0xFFFFFFFF, 0xFFFFFFFF, {1}), -1},
      {"work size at its limit", FileForm(14, 0, 0xFFFFFFFF, {1}), -1},
      {"no buffers", FileForm(66, 0, 0, {}), 1},
      {"sizes not held against the table", FileForm(14, 3, 0, {1, 2, 3}), 1},
      {"bytes after the work buffer", FileForm(14, 1, 1, {1, 2, 3}), 1},
  };
  const std::string path = Path("case.dat");
  for (const Case& c : cases) {
    WriteAll(path, c.bytes);
    Block block;
    // The block is filled beforehand, so ExpectEmpty proves that the load released the old
    // contents.
    ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 1, nullptr, 0), 1);
    EXPECT_EQ(LoadGUICtrlData(&block, path.c_str()), c.result) << c.what;
    if (c.result == -1) ExpectEmpty(block);
    if (c.result == 1) {
      EXPECT_TRUE(IsValidGUICtrlData(block)) << c.what;
    }
  }
}

// Every prefix of a complete file is refused and leaves the block empty; under the address
// sanitizer a read or allocation past what the file holds shows here.
TEST_F(CtrlDataFile, EveryCutFileIsRefused) {
  // The payload of 115 bytes is 108 + 7, which makes a file of 127 bytes.
  const Bytes full = FileForm(9, 108, 7, Sequence(115, 3));
  const std::string path = Path("cut.dat");
  // Lengths 0 to 11 cut the header, where reading a word fails; lengths 12 to 126 keep the header
  // whole but hold too few bytes for the announced sizes.
  for (size_t length = 0; length < full.size(); ++length) {
    WriteAll(path, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
    Block block;
    ASSERT_EQ(CreateGUICtrlWorkBuffer(&block, 3, nullptr), 1);
    EXPECT_EQ(LoadGUICtrlData(&block, path.c_str()), -1) << "length " << length;
    ExpectEmpty(block);
  }
  // The uncut file loads, which shows that the refusals above came from the cut and not from the
  // contents.
  WriteAll(path, full);
  Block block;
  EXPECT_EQ(LoadGUICtrlData(&block, path.c_str()), 1);
  EXPECT_EQ(block.initSize, 108u);
  EXPECT_EQ(block.workSize, 7u);
}

}  // namespace
}  // namespace lw

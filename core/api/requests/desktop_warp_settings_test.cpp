/*
 * Round-trips the desktop-warp file through the scheduler's TransferDesktopWarpFile, so the block
 * writer and reader are tested behind the entry point that callers use. The fixture gives each
 * test one file path, one filled block and a known consolidation option; Fill builds the block,
 * Write and Read move it, and Settings copies the record out for checking. File contents are
 * compared as raw bytes, or as text taken from the UTF-16 units. Blocks a test makes for itself
 * have to be freed by that test, since TearDown frees the fixture's block alone.
 */
#include "core/api/requests/desktop_warp_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/api/requests/idle_scheduler.h"
#include "core/runtime/files/file_bytes_test_support.h"
#include "core/runtime/records/runtime_option_values.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

// Gives the bytes of the UTF-16 units in memory order, which is the file's little-endian form on a
// little-endian host. No byte-order mark is put in front.
std::string Utf16Bytes(const std::string& text) {
  const std::u16string wide = lwos::Utf8ToUtf16(text);
  return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}
// The XML text of a file (ASCII content).
std::string Text(const std::string& bytes) {
  std::string text;
  // Keeps the low byte of each unit, so "<" stored as 3C 00 comes back as one character. An odd
  // last byte is dropped by the i + 1 bound.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i];
  return text;
}

class DesktopWarpSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and test name keep tests that run at the same time from sharing a file.
    path_ = fs::temp_directory_path() /
            ("lw_dwarp_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml");
    // A process-wide option. The value 7 differs from the 4 that Fill puts in its screens, so a
    // default taken from the option can be told from a value read from a file.
    GlobalRuntimeOptions.ConsolidationQ = 7;
  }
  void TearDown() override {
    fs::remove(path_);
    block_.Free();
  }
  // A block of two screens, its names set.
  void Fill(int screens, const char* name, const char16_t* path, const char16_t* prefix) {
    SLWDesktopWarpSettings s{};
    std::strcpy(s.calibSetName, name);
    // The extra unit copied is the terminator.
    std::char_traits<char16_t>::copy(s.path, path, std::char_traits<char16_t>::length(path) + 1);
    std::char_traits<char16_t>::copy(s.prefix, prefix,
                                     std::char_traits<char16_t>::length(prefix) + 1);
    // Has bits outside kDesktopWarpMethodMask on purpose: 0xFFFF & 0x19F is 0x19F, so 65535 is
    // written and 415 is read back.
    s.fDWMethod = 0xFFFF;
    s.fMouse = 2;
    s.bAggressive = 1;
    s.fSticky = -3;
    s.screenCount = screens;
    // A failed ASSERT leaves only this helper, which is why the tests call it inside
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(CreateGUICtrlInitBuffer(&block_, kGUICtrlTypeDesktopWarp, &s, sizeof s), 1);
    std::vector<SLWDesktopWarpScreen> entries(static_cast<size_t>(screens));
    for (int i = 0; i < screens; ++i) {
      SLWDesktopWarpScreen& e = entries[static_cast<size_t>(i)];
      std::memset(&e, 0, sizeof e);
      const std::u16string id = u"\\\\.\\DISPLAY" + lwos::Utf8ToUtf16(std::to_string(i + 1));
      std::char_traits<char16_t>::copy(e.displayID, id.c_str(), id.size() + 1);
      e.szDisplay[0] = 1920;
      e.szDisplay[1] = 1080;
      e.qDisplayRows = 2;
      e.qDisplayCols = 3;
      e.rROI[2] = 1920;
      e.rROI[3] = -5;
      e.szOverlapDisplay[0] = 64;
      e.fControl = -1;
      e.qConsolidation = 4;
    }
    // With no screens the block goes without a work buffer, and the writer still accepts it
    // because its count is 0.
    if (screens > 0) {
      ASSERT_EQ(
          CreateGUICtrlWorkBuffer(&block_, screens * sizeof(SLWDesktopWarpScreen), entries.data()),
          1);
    }
  }
  int Write(const SLWUMA_GUICtrlData* block) {
    // One function serves both directions and takes a mutable block, hence the cast; the last
    // argument is true to write and false to read.
    return idle_.TransferDesktopWarpFile(path_.c_str(), const_cast<SLWUMA_GUICtrlData*>(block),
                                         true);
  }
  int Read(SLWUMA_GUICtrlData* block) {
    return idle_.TransferDesktopWarpFile(path_.c_str(), block, false);
  }
  SLWDesktopWarpSettings Settings(const SLWUMA_GUICtrlData& block) {
    // The init buffer is raw bytes, so the record is copied out and not accessed through a cast
    // pointer. The block must already have an init buffer of at least 1324 bytes.
    SLWDesktopWarpSettings s;
    std::memcpy(&s, block.initBuffer, sizeof s);
    return s;
  }

  fs::path path_;
  SLWUMA_GUICtrlData block_;
  LWRunTimeEnvironement::CLWSA_IdleScheduler idle_;
};

// The first file cannot be the reference for the comparison, because it holds the unmasked method
// 65535. The second file, written from the block read back, holds 415 and has to be reproduced
// exactly.
TEST_F(DesktopWarpSettings, ABlockReadBackWritesTheSameBytes) {
  ASSERT_NO_FATAL_FAILURE(Fill(2, "Hall", u"/data/warp", u"dw_"));
  ASSERT_EQ(Write(&block_), 1);
  const std::string first = testing::FileBytes(path_);
  const std::string text = Text(first);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
  EXPECT_NE(text.find("fDWMethod=\"65535\""), std::string::npos);
  SLWUMA_GUICtrlData read;
  ASSERT_EQ(Read(&read), 1);
  EXPECT_EQ(read.type, kGUICtrlTypeDesktopWarp);
  EXPECT_EQ(read.initSize, sizeof(SLWDesktopWarpSettings));
  EXPECT_EQ(Settings(read).fDWMethod, kDesktopWarpMethodMask);
  EXPECT_EQ(Settings(read).screenCount, 2);
  EXPECT_STREQ(Settings(read).calibSetName, "Hall");
  // With the mask applied once, a second round writes what it read.
  ASSERT_EQ(Write(&read), 1);
  const std::string second = testing::FileBytes(path_);
  SLWUMA_GUICtrlData again;
  ASSERT_EQ(Read(&again), 1);
  ASSERT_EQ(Write(&again), 1);
  EXPECT_EQ(testing::FileBytes(path_), second);
  read.Free();
  again.Free();
}

// LWS depends on the set name, and Files appears when path or prefix has text. The second case has
// a prefix alone, so Files must still carry an empty path attribute.
TEST_F(DesktopWarpSettings, OptionalElementsFollowTheirTexts) {
  struct Case {
    const char* name;
    const char16_t* path;
    const char16_t* prefix;
    bool lws, files;
  } cases[] = {{"", u"", u"", false, false}, {"Set", u"", u"p_", true, true}};
  for (const Case& c : cases) {
    block_.Free();
    ASSERT_NO_FATAL_FAILURE(Fill(0, c.name, c.path, c.prefix));
    ASSERT_EQ(Write(&block_), 1);
    const std::string text = Text(testing::FileBytes(path_));
    EXPECT_EQ(text.find("<LWS") != std::string::npos, c.lws) << c.name;
    EXPECT_EQ(text.find("<Files") != std::string::npos, c.files) << c.name;
    if (c.files) {
      EXPECT_NE(text.find("path=\"\""), std::string::npos);
    }
    EXPECT_EQ(text.find("<Screen"), std::string::npos);
  }
  // A work buffer short of the count writes nothing.
  block_.Free();
  ASSERT_NO_FATAL_FAILURE(Fill(2, "x", u"", u""));
  // Two screens need 2 * 1188 = 2376 bytes, and the block now claims 1188. The true size is put
  // back after the write, before TearDown frees the block.
  block_.workSize = sizeof(SLWDesktopWarpScreen);
  fs::remove(path_);
  EXPECT_EQ(Write(&block_), 0);
  block_.workSize = 2 * sizeof(SLWDesktopWarpScreen);
}

TEST_F(DesktopWarpSettings, BadFilesAreRefusedAndScreensTakeTheirDefaults) {
  // Head, screen and tail are joined in different ways below; this screen leaves out the rows,
  // columns and consolidation so that their defaults show.
  const std::string head =
      "<orvane><desktopwarp><settings version=\"3.3.1\" build=\"6231\"/>"
      "<Options fDWMethod=\"1\" fMouse=\"0\" bAggressive=\"0\" fSticky=\"0\"/>";
  const std::string tail = "</desktopwarp></orvane>";
  const std::string screen =
      "<Screen displayID=\"D\" fControl=\"1\"><szDisplay width=\"1\" "
      "height=\"1\"/><rROI left=\"0\" top=\"0\" right=\"1\" bottom=\"1\"/>"
      "<szOverlapDisplay width=\"0\" height=\"0\"/></Screen>";
  testing::WriteFileBytes(path_, Utf16Bytes(head + screen + tail));
  SLWUMA_GUICtrlData read;
  ASSERT_EQ(Read(&read), 1);
  SLWDesktopWarpScreen entry;
  std::memcpy(&entry, read.workBuffer, sizeof entry);
  EXPECT_EQ(entry.qDisplayRows, 1u);
  EXPECT_EQ(entry.qDisplayCols, 1u);
  EXPECT_EQ(entry.qConsolidation, 7u) << "the option's value";

  struct Case {
    const char* what;
    std::string bytes;
    int result;
  } cases[] = {
      {"empty", "", 0},
      {"one byte", "<", 0},
      {"a screen without rROI",
       Utf16Bytes(head +
                  "<Screen displayID=\"D\" fControl=\"1\"><szDisplay width=\"1\" "
                  "height=\"1\"/><szOverlapDisplay/></Screen>" +
                  tail),
       -1},
      {"no Options", Utf16Bytes("<orvane><desktopwarp/></orvane>"), -1},
      {"a displayID too long",
       Utf16Bytes(head + "<Screen displayID=\"" + std::string(256, 'd') + "\"/>" + tail), -1},
      {"a path too long",
       Utf16Bytes(head + "<Files path=\"" + std::string(260, 'p') + "\" prefix=\"\"/>" + tail), -1},
      {"cut", Utf16Bytes(head + screen + tail).substr(0, 101), -1},
      {"NULs", std::string(64, '\0'), -1},
  };
  for (const Case& c : cases) {
    testing::WriteFileBytes(path_, c.bytes);
    EXPECT_EQ(Read(&read), c.result) << c.what;
    if (c.result == -1) {
      // The block is shared by all cases and came out of the good read with one screen, so a
      // failed read must not leave that count standing.
      EXPECT_EQ(Settings(read).screenCount, 0) << c.what;
    }
  }
  // Reading into a block of another type makes it a desktop-warp block.
  SLWUMA_GUICtrlData other;
  // Starts from type 49 with an empty init buffer, so both the type and the buffer size have to be
  // replaced by the read.
  ASSERT_EQ(CreateGUICtrlInitBuffer(&other, 49, nullptr, 0), 1);
  testing::WriteFileBytes(path_, Utf16Bytes(head + tail));
  EXPECT_EQ(Read(&other), 1);
  EXPECT_EQ(other.type, kGUICtrlTypeDesktopWarp);
  EXPECT_EQ(other.initSize, sizeof(SLWDesktopWarpSettings));
  EXPECT_EQ(idle_.TransferDesktopWarpFile("", &other, false), 0);
  EXPECT_EQ(idle_.TransferDesktopWarpFile("/nonexistent/dir/x.xml", &other, false), -1);
  other.Free();
  read.Free();
}

}  // namespace
}  // namespace lw

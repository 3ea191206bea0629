/*
 * Runs the loaders on small real files, each test in a folder of its own that is removed
 * afterwards. The tests reuse one array across calls, so they also show what a call does to
 * earlier contents.
 */
#include "core/formats/file_loading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/utf_text.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

class FileLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs that happen at the same time out of each other's
    // folders.
    folder_ = fs::temp_directory_path() /
              ("lw_file_loading_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder_ / name).string();
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the path is returned. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path folder_;
};

TEST_F(FileLoadingTest, AppendFileBytesAppendsWholeFilesAndKeepsTheCountOnFailure) {
  SLWByteArray bytes;
  // Ten bytes already in the array show that the file is added behind them: 10 + 2500 = 2510.
  ASSERT_TRUE(bytes.Extend(10));
  // The length is no multiple of the loader's 1024-byte pieces, so the shorter last piece is
  // covered too.
  std::string content(2500, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const std::string path = Write("a.bin", content);
  EXPECT_EQ(AppendFileBytes(&bytes, path.c_str(), 0), 1);
  ASSERT_EQ(bytes.count, 2510);
  EXPECT_EQ(std::memcmp(bytes.data + 10, content.data(), content.size()), 0);

  const std::string empty = Write("empty.bin", "");
  const std::string missing = (folder_ / "none.bin").string();
  // Each call asks for clearFirst, yet the count must come back to 2510.
  for (const char* failing :
       {empty.c_str(), missing.c_str(), "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(AppendFileBytes(&bytes, failing, 1), 0);
    EXPECT_EQ(bytes.count, 2510);  // also with clearFirst
  }
  const std::u16string wide = lwos::Utf8ToUtf16(path);
  EXPECT_EQ(ReadFileToArray(wide.c_str(), &bytes, 1), 1);
  EXPECT_EQ(bytes.count, 2500);
}

TEST_F(FileLoadingTest, LoadTextFileDecodesUtf8AndTerminates) {
  SLWWideTextArray text;
  const std::string crlf = Write("abc.txt", "abc\r\n");
  ASSERT_EQ(LoadTextFile(crlf.c_str(), &text), 1);
  // Five characters and the terminator; the carriage return is kept.
  ASSERT_EQ(text.count, 6);
  EXPECT_EQ(std::u16string(text.data), u"abc\r\n");

  // UTF-8 sequences become their code units; a stray 8-bit byte keeps its own value.
  const std::string utf8 = Write("u.txt",
                                 "Gr\xC3\xB6\xC3\x9F"
                                 "e \xF0\x9F\x98\x80 \xFC");
  const std::u16string wide = lwos::Utf8ToUtf16(utf8);
  // The 14 bytes become 10 units: each two-byte sequence gives one, the four-byte one gives a
  // surrogate pair and the stray FC gives U+00FC. The count is therefore 11.
  ASSERT_EQ(LoadTextFileW(&text, wide.c_str()), 1);
  EXPECT_EQ(std::u16string(text.data), u"Gr\u00f6\u00dfe \U0001F600 \u00fc");
  EXPECT_EQ(text.count, static_cast<int32_t>(std::u16string(text.data).size() + 1));

  const std::string empty = Write("e.txt", "");
  // An empty text file loads successfully, unlike an empty file in AppendFileBytes.
  EXPECT_EQ(LoadTextFile(empty.c_str(), &text), 1);
  EXPECT_EQ(text.count, 0);
  EXPECT_EQ(LoadTextFile((folder_ / "none").c_str(), &text), 0);
  EXPECT_EQ(LoadTextFile("", &text), 0);
  EXPECT_EQ(text.count, 0);
}

TEST_F(FileLoadingTest, TailReadersStartAtTheFilePosition) {
  // The literal is split because "a" would otherwise be read as another hex digit of \x02. The
  // explicit length 8 keeps the embedded zero bytes.
  const std::string path = Write("w.bin", std::string("\x01\x02"
                                                      "a\0b\0c\0",
                                                      8));
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  SLWWideTextArray text;
  std::fseek(file, 2, SEEK_SET);
  // Six bytes remain after the two skipped ones: three units and the terminator.
  ASSERT_EQ(ReadUtf16Tail(&text, file), 1);
  EXPECT_EQ(text.count, 4);
  EXPECT_EQ(std::u16string(text.data), u"abc");
  EXPECT_EQ(ReadUtf16Tail(&text, file), 1);  // at the end already
  EXPECT_EQ(text.count, 0);
  // Three bytes remain, which make one unit and the terminator.
  std::fseek(file, 5, SEEK_SET);  // an odd tail: the last byte is ignored
  ASSERT_EQ(ReadUtf16Tail(&text, file), 1);
  EXPECT_EQ(text.count, 2);
  std::fseek(file, 2, SEEK_SET);
  // Read as 8-bit text, the same six bytes give six units, since a zero byte counts as a character
  // and does not end the text.
  ASSERT_EQ(ReadTextAsWide(&text, file), 1);
  EXPECT_EQ(text.count, 7);
  std::fclose(file);
  EXPECT_EQ(ReadUtf16Tail(&text, nullptr), 0);
  EXPECT_EQ(ReadTextAsWide(&text, nullptr), 0);
}

}  // namespace
}  // namespace lw

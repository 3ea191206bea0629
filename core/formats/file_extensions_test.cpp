/*
 * Runs the extension classifier over listed and unlisted extensions in mixed case and over a null
 * text, with the expected classes and formats written as plain numbers.
 */
#include "core/formats/file_extensions.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(ClassifyFileExtension, TableCaseAndLength) {
  struct Case {
    const char* extension;
    int32_t fileClass;
    int32_t fileFormat;
  };
  // "mpeg4" is one character too long for the table and "lws " has the right length but matches no
  // entry, so both end as media of format 5.
  const Case cases[] = {
      {"mp4", 2, 2}, {"Mpeg", 2, 2}, {"MPG", 2, 2}, {"mpeg4", 2, 5}, {"x", 3, 9},
      {"lws", 3, 1}, {"LwE", 3, 2},  {"lwx", 3, 3}, {"PPTX", 3, 10}, {"pfm", 1, 4},
      {"avi", 2, 0}, {"wmv", 2, 1},  {"mov", 2, 3}, {"mkv", 2, 4},   {"cmd", 3, 5},
      {"lbx", 3, 6}, {"xml", 3, 7},  {"cct", 3, 8}, {"ppt", 3, 10},  {"bmp", 2, 5},
      {"", 2, 5},    {"3gp", 2, 5},  {"vbs", 2, 5}, {"lws ", 2, 5},
  };
  for (const Case& c : cases) {
    int32_t fileClass = 0;
    int32_t fileFormat = 0;
    EXPECT_EQ(ClassifyFileExtension(c.extension, &fileClass, &fileFormat), 1) << c.extension;
    EXPECT_EQ(fileClass, c.fileClass) << c.extension;
    EXPECT_EQ(fileFormat, c.fileFormat) << c.extension;
  }
  int32_t fileClass = 0;
  int32_t fileFormat = 0;
  EXPECT_EQ(ClassifyFileExtension(nullptr, &fileClass, &fileFormat), 0);
  EXPECT_EQ(fileClass, 7);
  EXPECT_EQ(fileFormat, -1);
}

}  // namespace
}  // namespace lw

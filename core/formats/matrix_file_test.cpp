#include "core/formats/matrix_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace lw {
namespace {

class MatrixFileTest : public ::testing::Test {
 protected:
  std::string folder;
  float m[16] = {};

  void SetUp() override {
    std::string pattern = testing::TempDir() + "lw_matrix_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // An element with the attributes m11 .. m(last) valued r + c / 10 (m12 = 1.2).
  static std::string Element(int count, const char* extra = "") {
    std::string e = "<TransMat";
    for (int i = 0; i < count; ++i) {
      char attribute[32];
      std::snprintf(attribute, sizeof attribute, " m%d%d=\"%d.%d\"", i / 4 + 1, i % 4 + 1,
                    i / 4 + 1, i % 4 + 1);
      e += attribute;
    }
    return e + extra + "/>";
  }
  std::string Write(const std::string& body) {
    const std::string path = folder + "/model.xml";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(("<?xml version=\"1.0\"?>\r\n<Model>" + body + "</Model>\r\n").c_str(), f);
    std::fclose(f);
    return path;
  }
  void ExpectIdentity() {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  }
};

TEST_F(MatrixFileTest, ReadsTheSixteenAttributesInRowOrderFromTheFirstSelectedElement) {
  const std::string path = Write(Element(16) + "<TransMat m11=\"9\"/>");
  ASSERT_EQ(LoadMatrix4x4FromXmlFile("/Model/TransMat", m, path.c_str()), 1);
  EXPECT_FLOAT_EQ(m[0], 1.1f);
  EXPECT_FLOAT_EQ(m[1], 1.2f);  // written with a period, read so whatever the locale
  EXPECT_FLOAT_EQ(m[4], 2.1f);
  EXPECT_FLOAT_EQ(m[15], 4.4f);
}

TEST_F(MatrixFileTest, AnythingShortOfSixteenValuesGivesTheIdentity) {
  struct Case {
    const char* what;
    std::string body;
    const char* xpath;
  };
  const Case cases[] = {
      {"fifteen attributes", Element(15), "/Model/TransMat"},
      {"a value that is no number", Element(15, " m44=\"x\""), "/Model/TransMat"},
      {"no such element", Element(16), "/Model/Other"},
      {"an XPath the DOM cannot evaluate", Element(16), "/Model/[["},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.body);
    m[3] = 7.0f;
    EXPECT_EQ(LoadMatrix4x4FromXmlFile(c.xpath, m, path.c_str()), 0) << c.what;
    ExpectIdentity();
  }
  const std::string broken = folder + "/broken.xml";
  std::FILE* f = std::fopen(broken.c_str(), "wb");
  std::fputs("<Model><TransMat", f);
  std::fclose(f);
  EXPECT_EQ(LoadMatrix4x4FromXmlFile("/Model/TransMat", m, broken.c_str()), 0);
  ExpectIdentity();
  EXPECT_EQ(LoadMatrix4x4FromXmlFile("/Model/TransMat", m, (folder + "/none").c_str()), 0);
  EXPECT_EQ(LoadMatrix4x4FromXmlFile("", m, broken.c_str()), 0);
  EXPECT_EQ(LoadMatrix4x4FromXmlFile("/Model", nullptr, broken.c_str()), 0);
}

}  // namespace
}  // namespace lw

// The super compound's display table built from the compounds two remote cores sent.
#include "core/sessions/network_compound_super.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/imaging/images/pixel_formats.h"

namespace LWRunTimeEnvironement {
namespace {

// Descriptors and received compounds are filled separately, so a test can leave either side
// without its counterpart. Row, Word and Text read table_, which holds rows only after a build has
// returned 1.
class SuperDisplayTable : public testing::Test {
 protected:
  // The reference is good only until the next Core call, since the vector may move its elements
  // when it grows.
  SLWNetCoreDescriptor& Core(const char* name, const char* setFile, int32_t inUse = 1) {
    SLWNetCoreDescriptor& descriptor = descriptors_.emplace_back();
    std::strncpy(descriptor.coreName, name, sizeof(descriptor.coreName) - 1);
    std::strncpy(descriptor.setFile, setFile, sizeof(descriptor.setFile) - 1);
    descriptor.inUse = inUse;
    return descriptor;
  }
  void Compound(const char* core, int32_t id, int32_t takingPart = 1) {
    SLWNetCompoundNode& node = received_.emplace_back();
    std::strncpy(node.coreName, core, sizeof(node.coreName) - 1);
    node.compound.compoundID = id;
    node.takingPart = takingPart;
  }
  // Rows follow each other without padding, so row 1 starts at byte 596; the first test checks
  // BytPerLn for the same figure.
  const uint8_t* Row(int i) const {
    return table_.planes[0]->data + static_cast<size_t>(i) * kSuperTableRowSize;
  }
  int32_t Word(int row, size_t at) const {
    int32_t value = 0;
    std::memcpy(&value, Row(row) + at, 4);
    return value;
  }
  std::string Text(int row, size_t at) const {
    return reinterpret_cast<const char*>(Row(row) + at);
  }

  std::vector<SLWNetCoreDescriptor> descriptors_;
  std::list<SLWNetCompoundNode> received_;
  lw::SLWImage table_;
};

// The idle core sits between the two in use, so core-b is descriptor 2 but row 1. Its compound
// also arrives first, which shows that the rows follow the descriptors and not the order of
// receipt.
TEST_F(SuperDisplayTable, TwoCoresWithOneCompoundEachGiveTwoRows) {
  Core("core-a", "/sets/a.lws");
  Core("core-idle", "/sets/idle.lws", 0);
  Core("core-b", "");
  Compound("core-b", 7);
  Compound("core-a", 3);
  Compound("core-a", 4, 0);  // received but not chosen
  int err = -1;
  ASSERT_EQ(BuildSuperDisplayTable(descriptors_, received_, "/sets/super.lws", &table_, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(table_.desc.tImage, lw::LW_PF_RECORD596);
  EXPECT_EQ(table_.desc.BytPerLn, static_cast<int32_t>(kSuperTableRowSize));
  ASSERT_EQ(table_.desc.Width * table_.desc.Height, 2);
  EXPECT_EQ(Text(0, kSuperTableCoreNameAt), "core-a");
  EXPECT_EQ(Text(0, kSuperTableSetPathAt), "/sets/a.lws");
  EXPECT_EQ(Word(0, kSuperTableCountAt), 1);
  EXPECT_EQ(Word(0, kSuperTableReferencesAt), 3);
  EXPECT_EQ(Word(0, kSuperTableReferencesAt + 4), -1);
  // A second reference would start 8 bytes after the first, behind its id and its -1.
  EXPECT_EQ(Word(0, kSuperTableReferencesAt + 8), 0) << "one reference only";
  EXPECT_EQ(Text(1, kSuperTableCoreNameAt), "core-b");
  EXPECT_EQ(Text(1, kSuperTableSetPathAt), "/sets/super.lws") << "the super set's name";
  EXPECT_EQ(Word(1, kSuperTableReferencesAt), 7);
  EXPECT_EQ(Word(1, 0), 0);
}

// With 8 bytes a reference, 340 + 32 * 8 = 596, so the last id lies at 588. Ids count from 0, so
// it is 31.
TEST_F(SuperDisplayTable, ACoreCountsAtMost32Compounds) {
  Core("core-a", "a.lws");
  for (int32_t id = 0; id < 40; ++id) Compound("core-a", id);
  int err = -1;
  ASSERT_EQ(BuildSuperDisplayTable(descriptors_, received_, "", &table_, &err), 1);
  EXPECT_EQ(Word(0, kSuperTableCountAt), 32);
  EXPECT_EQ(Word(0, kSuperTableRowSize - 8), 31);
}

TEST_F(SuperDisplayTable, TheTableNeedsACoreInUseAndACompoundForEach) {
  int err = -1;
  Core("core-a", "a.lws", 0);
  EXPECT_EQ(BuildSuperDisplayTable(descriptors_, received_, "", &table_, &err), -1);
  EXPECT_EQ(err, 21);
  descriptors_[0].inUse = 1;
  Core("core-b", "b.lws");
  // Only core-a gets a compound, so the error 81 can come from core-b alone.
  Compound("core-a", 1);
  EXPECT_EQ(BuildSuperDisplayTable(descriptors_, received_, "", &table_, &err), -1);
  EXPECT_EQ(err, 81) << "core-b is in use but sent no compound";
}

}  // namespace
}  // namespace LWRunTimeEnvironement

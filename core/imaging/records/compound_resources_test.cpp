// The output entry of a calibration compound: the key and device kind of each compound kind,
// found or appended, and refused compounds.
#include "core/imaging/records/compound_resources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lw {
namespace {

std::unique_ptr<SLWCalibCompound> Compound(uint32_t flags, int32_t resID, int32_t compoundID,
                                           int32_t superID) {
  auto c = std::make_unique<SLWCalibCompound>();
  c->MethDesc.fExtCalib = flags;
  c->PrjInfo.resID = resID;
  c->PrjInfo.tDevClass = 3;
  c->PrjInfo.iSysEnum = 6;
  std::u16string(u"DISPLAY1").copy(c->PrjInfo.uidStr, 8);
  std::u16string(u"Left wall").copy(c->PrjInfo.descStr, 9);
  c->compoundID = compoundID;
  c->superCompoundID = superID;
  return c;
}

TEST(CompoundResourcesTest, EachKindIsKeyedByItsNumber) {
  struct Case {
    uint32_t flags;
    int32_t uid;
    int32_t tDevice;
  };
  // Flag 0x2 wins over 0x800; without either the display's resID is the key.
  for (const Case c : {Case{0x0, 4, 0}, Case{0x2, 7, 3}, Case{0x802, 7, 3}, Case{0x800, 9, 4}}) {
    SLWResourceParam node;
    auto compound = Compound(c.flags, 4, 7, 9);
    int32_t index = -5;
    ASSERT_EQ(AddCompoundResource(&node, &index, compound.get()), 1) << c.flags;
    EXPECT_EQ(index, 0);
    ASSERT_EQ(node.entries.count, 1);
    const ResourceParam& e = node.entries[0];
    EXPECT_EQ(e.bUsed, 0);
    EXPECT_EQ(e.tResource, 1);
    EXPECT_EQ(e.tDevice, c.tDevice);
    EXPECT_EQ(e.uid, c.uid);
    EXPECT_EQ(e.fParamAvailable, 0);
    const bool single = c.tDevice == 0;
    EXPECT_EQ(e.tDevClass, single ? 3 : 0);
    EXPECT_EQ(e.iDevClassEnum, single ? 6 : -1);
    EXPECT_EQ(std::u16string(e.desc), single ? u"Left wall" : u"");
    EXPECT_EQ(std::u16string(e.uidStr), single ? u"DISPLAY1" : u"");
    // Found again, not added.
    ASSERT_EQ(AddCompoundResource(&node, &index, compound.get()), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(node.entries.count, 1);
  }
}

TEST(CompoundResourcesTest, NegativeNumbersAndMissingArgumentsAreRefused) {
  SLWResourceParam node;
  int32_t index = 3;
  EXPECT_EQ(AddCompoundResource(&node, &index, Compound(0x2, 4, -1, 9).get()), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(AddCompoundResource(&node, &index, Compound(0x0, -1, 7, 9).get()), 0);
  EXPECT_EQ(AddCompoundResource(&node, &index, nullptr), 0);
  EXPECT_EQ(node.entries.count, 0);
  // An input with the same number is no match.
  ResourceParam input;
  input.tResource = 0;
  input.uid = 4;
  node.entries.PushBack(input);
  ASSERT_EQ(AddCompoundResource(&node, &index, Compound(0x0, 4, 7, 9).get()), 1);
  EXPECT_EQ(index, 1);
}

}  // namespace
}  // namespace lw

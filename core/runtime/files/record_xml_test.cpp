/*
 * Exercises the record helpers on small documents built in memory. The first tests cover attribute
 * texts, conversions, child lookup and the error for an empty element. The data block tests build
 * a one-block map with OneBlock, damage the reference or the stored bytes where needed, and then
 * call TakeDataBlock. Destinations are filled with a marker value beforehand, so that bytes which
 * should stay untouched can be checked afterwards. The last test pins the exact floats
 * NudgeFraction produces.
 */
#include "core/runtime/files/record_xml.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <vector>

#include "core/api/calibset/calib_set_file_test_support.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::DomError;
using lwos::xml::Node;

TEST(RecordXml, AttributeTextsOfEveryKind) {
  lw::testing::ScopedCommaLocale comma;  // the texts never follow the user's locale
  struct Case {
    RecordValue value;
    const char* text;
  };
  // The expected texts cover the edges: 1.3333334f is cut to seven significant digits, 2.0f loses
  // its decimal point, and the largest Digits20 value fills all 20 places with no padding.
  const Case cases[] = {
      {RecordValue::Int(-12), "-12"},
      {RecordValue::I4(7), "7"},
      {RecordValue::UI4(4294967295u), "4294967295"},
      {RecordValue::UI1(200), "200"},
      {RecordValue::Float(0.2f), "0.2"},
      {RecordValue::Float(1.3333334f), "1.333333"},
      {RecordValue::Float(2.0f), "2"},
      {RecordValue::Double(0.1), "0.1"},
      {RecordValue::Text(u"Gr\u00f6\u00dfe"), "Gr\u00f6\u00dfe"},
      {RecordValue::UInt64(18446744073709551615ull), "18446744073709551615"},
      {RecordValue::Digits20(2), "00000000000000000002"},
      {RecordValue::Digits20(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
  };
  Document document;
  Node element = document.AppendElement("R");
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = "a" + std::to_string(i++);
    SetRecordAttribute(element, name, c.value);
    EXPECT_EQ(element.Attribute(name).value_or("<absent>"), c.text) << name;
  }
  // Attributes stay in the order first set; setting one again replaces it in place.
  SetRecordAttribute(element, "a0", RecordValue::Int(5));
  const std::vector<std::string> names = element.AttributeNames();
  // An unchanged count after a0 was set twice shows that the second call replaced the attribute
  // instead of adding one.
  ASSERT_EQ(names.size(), std::size(cases));
  EXPECT_EQ(names.front(), "a0");
  EXPECT_EQ(element.Attribute("a0"), "5");
}

TEST(RecordXml, ReadingConvertsPresentAttributesAndKeepsTheRest) {
  lw::testing::ScopedCommaLocale comma;
  Document document;
  ASSERT_TRUE(document.LoadXml(std::string_view(
      R"(<R i="-3" u="4000000000" b="255" bbig="256" f="0.2" d="1.5" x="abc" t="Name" )"
      R"(q="18446744073709551615"/>)")));
  const Node element = document.DocumentElement();
  // The fields that must survive a failed read start at 9, a value found in none of the
  // attributes, so a stray write would show.
  int32_t i = 9;
  uint32_t u = 9;
  uint8_t b = 9;
  uint8_t bbig = 9;
  float f = 9.0f;
  double d = 9.0;
  uint64_t q = 0;
  int32_t notNumber = 9;
  int32_t absent = 9;
  EXPECT_TRUE(ReadRecordAttribute(element, "i", &i));
  EXPECT_TRUE(ReadRecordAttribute(element, "u", &u));
  EXPECT_TRUE(ReadRecordAttribute(element, "b", &b));
  // 256 is the first value past the 8-bit range. Plain narrowing would have stored 0 here, and the
  // check for 9 below would fail.
  EXPECT_FALSE(ReadRecordAttribute(element, "bbig", &bbig));
  EXPECT_TRUE(ReadRecordAttribute(element, "f", &f));
  EXPECT_TRUE(ReadRecordAttribute(element, "d", &d));
  EXPECT_TRUE(ReadRecordAttribute(element, "q", &q));
  EXPECT_FALSE(ReadRecordAttribute(element, "x", &notNumber));
  EXPECT_FALSE(ReadRecordAttribute(element, "missing", &absent));
  EXPECT_EQ(i, -3);
  EXPECT_EQ(u, 4000000000u);
  EXPECT_EQ(b, 255);
  EXPECT_EQ(bbig, 9);
  EXPECT_EQ(f, 0.2f);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(q, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(notNumber, 9);
  EXPECT_EQ(absent, 9);

  // "Name" needs five units with its terminator, so four are one too few and the five of the next
  // array fit exactly. Both calls use the array overload, which takes the capacity from the type.
  char16_t small[4] = {u'k', u'k', u'k', u'k'};
  EXPECT_EQ(ReadRecordTextField(element, "t", small), RecordTextResult::kTooLong);
  EXPECT_EQ(small[0], u'k');  // an over-long text leaves the field
  char16_t field[5] = {u'k', u'k', u'k', u'k', u'k'};
  EXPECT_EQ(ReadRecordTextField(element, "t", field), RecordTextResult::kTaken);
  EXPECT_EQ(std::u16string(field), u"Name");
  EXPECT_EQ(ReadRecordTextField(element, "none", field), RecordTextResult::kAbsent);
}

TEST(RecordXml, ChildrenAreFoundByNameInDocumentOrder) {
  Document document;
  Node root = document.AppendElement("R");
  Node first = AppendRecordElement(root, "C");
  AppendRecordElement(root, "D");
  Node second = AppendRecordElement(root, "C");
  AppendRecordElement(first, "C");  // a grandchild is not a direct child
  EXPECT_EQ(FindRecordChild(root, "C"), first);
  EXPECT_TRUE(FindRecordChild(root, "E").IsEmpty());
  const lwos::xml::NodeList children = FindRecordChildren(root, "C");
  // A search through all descendants would give three nodes, with the grandchild between the two
  // expected ones.
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[1], second);
}

TEST(RecordXml, AnEmptyElementRaisesThePointerError) {
  int32_t value = 0;
  // Caught by hand to look at the error code; the checks below settle for the exception type.
  try {
    ReadRecordAttribute(Node(), "a", &value);
    FAIL() << "no exception";
  } catch (const DomError& error) {
    EXPECT_EQ(error.Error(), lwos::xml::E_POINTER);
  }
  EXPECT_THROW(SetRecordAttribute(Node(), "a", RecordValue::Int(1)), DomError);
  EXPECT_THROW(AppendRecordElement(Node(), "a"), DomError);
  EXPECT_THROW(FindRecordChild(Node(), "a"), DomError);
}

TEST(RecordXml, DataBlockElementNamesThePayload) {
  Document document;
  Node root = document.AppendElement("R");
  const uint8_t payload[3] = {1, 2, 3};
  Node data = AppendDataBlock(root, payload, sizeof(payload));
  EXPECT_EQ(data.Name(), "data");
  EXPECT_EQ(data.AttributeNames(),
            (std::vector<std::string>{"binOffset", "binSize", "bCompressed"}));
  // At this stage binOffset is the payload's address in memory, not yet an offset in a file.
  EXPECT_EQ(data.Attribute("binOffset"), TwentyDigitText(reinterpret_cast<uintptr_t>(payload)));
  EXPECT_EQ(data.Attribute("binSize"), "00000000000000000003");
  EXPECT_EQ(data.Attribute("bCompressed"), "1");
}

// A map holding one block under key 0 and the `data` element naming it.
struct OneBlock {
  Document document;
  Node data;
  BinSectionMap map;

  // The payload is needed only during construction: one test passes a temporary vector, so by the
  // time the constructor returns the map must hold bytes of its own.
  OneBlock(const std::vector<uint8_t>& payload, bool compress) {
    data = AppendDataBlock(document.AppendElement("R"), payload.data(), payload.size());
    map = lw::testing::StoreRecordBlocks(document.Root(), compress);
  }
};

TEST(RecordXml, TakeDataBlockCopiesOrInflatesAndTakesEachBlockOnce) {
  std::vector<uint8_t> payload(5000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 % 251);
  // Both storage forms must give the same result, since the caller sees no difference between a
  // copied and an inflated block.
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    OneBlock block(payload, compress);
    std::vector<uint8_t> out(payload.size(), 0xEE);
    const DataBlockResult result = TakeDataBlock(block.data, &block.map, out.data(), out.size());
    EXPECT_TRUE(result.hadBlock);
    EXPECT_EQ(result.written, payload.size());
    EXPECT_EQ(out, payload);
    // Taking the block also removes its entry, which is why the second call below finds nothing
    // although the element is unchanged.
    EXPECT_TRUE(block.map.empty());
    // A second reader of the same block finds none and leaves its destination.
    std::vector<uint8_t> again(10, 0xEE);
    EXPECT_FALSE(TakeDataBlock(block.data, &block.map, again.data(), again.size()).hadBlock);
    EXPECT_EQ(again, std::vector<uint8_t>(10, 0xEE));
  }
}

TEST(RecordXml, TakeDataBlockNeverPassesDestinationOrStoredBytes) {
  std::vector<uint8_t> payload(4000);
  // The pattern stays within 0 to 12, so 0xEE can never come from the payload and a marker that is
  // still there proves the byte was not written.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i % 13);
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    {  // longer than the destination: fills it, drops the rest, writes nothing past it
      OneBlock block(payload, compress);
      // The buffer is ten bytes longer than the size passed to the call, so a write past the limit
      // lands in memory the test owns and can inspect.
      std::vector<uint8_t> out(110, 0xEE);
      const DataBlockResult result = TakeDataBlock(block.data, &block.map, out.data(), 100);
      EXPECT_EQ(result.written, 100u);
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, payload.begin()));
      EXPECT_EQ(out[100], 0xEE);
    }
    {  // shorter than the destination: fills only its own length
      OneBlock block(std::vector<uint8_t>(payload.begin(), payload.begin() + 50), compress);
      std::vector<uint8_t> out(100, 0xEE);
      EXPECT_EQ(TakeDataBlock(block.data, &block.map, out.data(), out.size()).written, 50u);
      EXPECT_EQ(out[50], 0xEE);
    }
    {  // a binSize that lies beyond the stored block, or a stored block cut short
      OneBlock block(payload, compress);
      const uint64_t stored = block.map.begin()->second.size;
      // Only the recorded size is halved while binSize claims four times the original, so the
      // smaller stored size has to win. Raw, 4000 bytes become 2000 and the claim is 16000, so
      // 2000 are written. Compressed, the inflater runs out of input and leaves a prefix of the
      // payload.
      block.map.begin()->second.size = stored / 2;
      SetRecordAttribute(block.data, "binSize", RecordValue::Digits20(stored * 4));
      std::vector<uint8_t> out(payload.size() + 10, 0xEE);
      const DataBlockResult result =
          TakeDataBlock(block.data, &block.map, out.data(), payload.size());
      EXPECT_TRUE(result.hadBlock);
      EXPECT_LT(result.written, payload.size());
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<ptrdiff_t>(result.written),
                             payload.begin()));
      EXPECT_EQ(out[payload.size()], 0xEE);
    }
  }
}

TEST(RecordXml, TakeDataBlockFindsNoBlockForIncompleteReferences) {
  const std::vector<uint8_t> payload(64, 9);
  struct Case {
    const char* name;
    const char* removed;
    const char* binSize;
  };
  // Each case breaks one part of the reference. "lots" is present but doesn't convert, so it must
  // count the same as a missing binSize.
  const Case cases[] = {
      {"no binSize", "binSize", nullptr},
      {"no binOffset", "binOffset", nullptr},
      {"binSize 0", nullptr, "00000000000000000000"},
      {"binSize not a number", nullptr, "lots"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneBlock block(payload, false);
    if (c.removed != nullptr) block.data.RemoveAttribute(c.removed);
    if (c.binSize != nullptr) block.data.SetAttribute("binSize", c.binSize);
    std::vector<uint8_t> out(64, 0xEE);
    EXPECT_FALSE(TakeDataBlock(block.data, &block.map, out.data(), out.size()).hadBlock);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
    // The block must survive: an incomplete reference is turned away before the map is searched,
    // so nothing is erased.
    EXPECT_EQ(block.map.size(), 1u);
  }
  OneBlock block(payload, false);
  block.data.SetAttribute("binOffset", "00000000000000000077");  // no block under that key
  std::vector<uint8_t> out(64, 0xEE);
  EXPECT_FALSE(TakeDataBlock(block.data, &block.map, out.data(), out.size()).hadBlock);
  // A null map is an ordinary "no block" answer, not an error like an empty element.
  EXPECT_FALSE(TakeDataBlock(block.data, nullptr, out.data(), out.size()).hadBlock);
}

TEST(RecordXml, GarbageInACompressedBlockWritesOnlyIntoTheDestination) {
  OneBlock block(std::vector<uint8_t>(64, 1), false);
  // This reference is valid only until TakeDataBlock erases the entry, so it must not be used
  // after that call.
  BinSectionBlock& stored = block.map.begin()->second;
  // The block begins with 0 and 31, which do not name deflate as the method, so inflating fails at
  // the zlib header. The check below still allows up to 64 bytes, the size passed in.
  for (uint64_t i = 0; i < stored.size; ++i) stored.bytes[i] = static_cast<uint8_t>(i * 31);
  // Sends the reader down the inflating path for a block that was stored raw.
  block.data.SetAttribute("bCompressed", "1");
  std::vector<uint8_t> out(80, 0xEE);
  const DataBlockResult result = TakeDataBlock(block.data, &block.map, out.data(), 64);
  EXPECT_TRUE(result.hadBlock);
  EXPECT_LE(result.written, 64u);
  EXPECT_EQ(out[64], 0xEE);
  EXPECT_TRUE(block.map.empty());
}

TEST(RecordXml, NudgeFractionRaisesOnlyFractions) {
  struct Case {
    float in;
    float out;
  };
  // Zero and whole numbers of either sign must come back unchanged; the two fractions must move by
  // the nudge.
  const Case cases[] = {
      {0.5f, 0.5000001f}, {2.0f, 2.0f},        {0.0f, 0.0f},
      {-3.0f, -3.0f},     {0.25f, 0.2500001f}, {1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    float value = c.in;
    NudgeFraction(&value);
    EXPECT_EQ(value, c.out) << c.in;
  }
  float half = 0.5f;
  NudgeFraction(&half);
  // The long constant is 1e-7f widened to double. The exact comparison fixes both the constant and
  // the single rounding to float at the end.
  EXPECT_EQ(half, static_cast<float>(0.5 + 1.0000000116860974e-07));
}

}  // namespace
}  // namespace lw

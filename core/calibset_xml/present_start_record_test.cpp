/*
 * Checks the pipe start parameter writer and reader against each other and against hand-written
 * XML. One path builds a list in memory, writes it, turns the document into text, parses that and
 * compares the records byte by byte. The other parses short literal bodies to pin down how counts,
 * missing attributes and parameter groups are treated. Resources kept outside the XML are imitated
 * by placing raw or deflated bytes in a block map at the offset that the body names.
 */
#include "core/calibset_xml/present_start_record.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/calibset_xml/fixed_text_test_support.h"
#include "core/runtime/files/record_xml.h"

namespace lw {
namespace {

using lw::testing::SetText;
using lwos::xml::Document;
using lwos::xml::Node;

// Entry 0 becomes a capture input with uid 10 and text "dev-A", entry 1 a display output with uid
// 11 and "dev-B". The returned pointer lets a test change the pipe after it was added, so it is
// good only while the list holds the node.
SLWPresentStartParam* AddPipe(SLWPresentStartParamList* list, int32_t uidPipe, int32_t used,
                              int resources) {
  auto* node = new SLWPresentStartParam();
  node->fixed.uidPipe = uidPipe;
  node->fixed.bUsed = used;
  for (int j = 0; j < resources; ++j) {
    SLWPresentResource* entry = node->entries.AddNew();
    InitResourceParamEntry(entry);
    entry->bUsed = 1;
    entry->tResource = j == 0 ? kResourceInput : kResourceOutput;
    entry->tDevice = j == 0 ? kResourceDeviceCapture : kResourceDeviceDisplayCompound;
    entry->uid = 10 + j;
    SetText(entry->uidStr, u"dev-" + std::u16string(1, u'A' + j));
  }
  EXPECT_TRUE(list->nodes.PushBack(node));
  return node;
}

// The core handle points into the document beside it, so the two must live together. The
// constructor builds the orvane/lumacore path that the reader searches.
struct Set {
  Document document;
  Node core;
  Set() {
    Node root = document.AppendElement("orvane");
    core = AppendRecordElement(root, "lumacore");
  }
  // The document's text read back, as a loaded set gives it.
  Document Reloaded() const {
    Document loaded;
    // This is EXPECT and not ASSERT because gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(loaded.LoadXml(document.ToUtf16()));
    return loaded;
  }
};

// Wraps the body in the two outer elements the reader looks under. A body that does not parse is
// reported here, but the test goes on with whatever document results.
Document Parse(const std::string& body) {
  Document document;
  EXPECT_TRUE(document.LoadXml("<orvane><lumacore>" + body + "</lumacore></orvane>"));
  return document;
}

TEST(PresentStartRecord, PipesRoundTripInListOrderWhateverTheirUse) {
  SLWPresentStartParamList list;
  SLWPresentStartParam* first = AddPipe(&list, -1, 1, 2);
  // An unused pipe without resources, placed in the middle: neither property may keep it from
  // being written or shift the pipes around it.
  AddPipe(&list, 7, 0, 0);
  SLWPresentStartParam* third = AddPipe(&list, 9, 1, 1);
  SetText(first->fixed.Common_Desc, std::u16string(127, u'd'));
  // All bits set is -1 in the signed field, yet the text expected below is 4294967295, so this
  // value is written unsigned. uidPipe with the same bits is written signed, as -1.
  first->fixed.tmDelay = static_cast<int32_t>(0xFFFFFFFFu);
  first->fixed.InDev_tPrefCaptFormat = 3;
  first->fixed.InOutDev_tStereo = 2;
  first->fixed.OutDev_bCompVSync = 1;
  first->fixed.bStartOutput = 1;
  first->fixed.bRestart = 1;
  SetText(third->entries.data[0].uidStr, std::u16string(259, u'u'));
  Set set;
  ASSERT_EQ(WritePresentStartParams(&list, set.core), 1);
  const lwos::xml::NodeList written = set.core.SelectNodes("PresentStartParam");
  ASSERT_EQ(written.size(), 3u);
  // Numbering starts at 0, so the third pipe carries 2.
  EXPECT_EQ(written[2].Attribute("no").value_or(""), "2");
  EXPECT_EQ(written[0].Attribute("uidPipe").value_or(""), "-1");
  EXPECT_EQ(written[0].Attribute("tmDelay").value_or(""), "4294967295");
  EXPECT_EQ(written[1].Attribute("qResourceParam").value_or(""), "0");
  EXPECT_TRUE(written[1].SelectNodes("ResourceParam").empty());

  SLWPresentStartParamList back;
  AddPipe(&back, 99, 1, 1);  // replaced by the read
  const Document loaded = set.Reloaded();
  // An empty map is enough here, since the resources were written as child elements and not as a
  // block.
  BinSectionMap blocks;
  ASSERT_EQ(ReadPresentStartParams(&back, loaded.Root(), &blocks), 1);
  ASSERT_EQ(back.nodes.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    const SLWPresentStartParam* a = list.nodes.GetAt(i);
    const SLWPresentStartParam* b = back.nodes.GetAt(i);
    // Comparing whole records also covers fields the test never sets. A field lost on the way
    // shows up only if its value differs from the new-pipe default, which is why several are set
    // above.
    EXPECT_EQ(std::memcmp(&a->fixed, &b->fixed, sizeof(a->fixed)), 0) << "pipe " << i;
    // This must stop the test on a mismatch, because the loop below indexes both arrays by the
    // first one's count.
    ASSERT_EQ(a->entries.count, b->entries.count) << "pipe " << i;
    for (int j = 0; j < a->entries.count; ++j) {
      EXPECT_EQ(std::memcmp(&a->entries.data[j], &b->entries.data[j], sizeof(SLWPresentResource)),
                0)
          << "pipe " << i << " entry " << j;
    }
  }
}

TEST(PresentStartRecord, EmptyListWritesNothingAndReadEmptiesTheList) {
  SLWPresentStartParamList list;
  Set set;
  EXPECT_EQ(WritePresentStartParams(&list, set.core), 1);
  EXPECT_TRUE(set.core.SelectNodes("*").empty());
  EXPECT_EQ(WritePresentStartParams(&list, Node()), 0);

  SLWPresentStartParamList target;
  AddPipe(&target, 3, 1, 1);
  // A non-zero first word, so that the last check proves the read resets it and not that it was 0
  // all along.
  target.iWord0 = 5;
  EXPECT_EQ(ReadPresentStartParams(&target, Node(), nullptr), 0);
  EXPECT_EQ(target.nodes.Count(), 1);  // untouched
  // With lumacore present but no pipes in it, the read still succeeds and clears the old content.
  // An empty node, by contrast, returns 0 before anything is changed.
  const Document none = Parse("<settings/>");
  EXPECT_EQ(ReadPresentStartParams(&target, none.Root(), nullptr), 1);
  EXPECT_TRUE(target.nodes.IsEmpty());
  EXPECT_EQ(target.iWord0, 0);
}

// The count attribute decides only whether resources are looked for at all; how many there are
// comes from the children. A declared 3 gives 2 entries with two children and 4 entries with four.
TEST(PresentStartRecord, ChildrenDecideTheResourceCountAndPipesWithoutResourcesAreDropped) {
  struct Case {
    const char* body;
    std::vector<int> counts;  // resources of each pipe kept
  };
  const std::string two = "<ResourceParam bUsed='1'/><ResourceParam bUsed='1'/>";
  const std::string four = two + two;
  const Case cases[] = {
      {"<PresentStartParam uidPipe='1' qResourceParam='3'>", {2}},
      {"<PresentStartParam uidPipe='1' qResourceParam='3'>", {4}},
      // No count: no resources, whatever children there are.
      {"<PresentStartParam uidPipe='1'>", {0}},
      // A count the children do not back costs no memory.
      {"<PresentStartParam uidPipe='1' qResourceParam='4000000000'>", {2}},
  };
  // Matched to the cases by index, so a new case needs its body at the same position.
  const std::string bodies[] = {two, four, two, two};
  for (size_t c = 0; c < std::size(cases); ++c) {
    const Document document =
        Parse(std::string(cases[c].body) + bodies[c] + "</PresentStartParam>");
    SLWPresentStartParamList list;
    ASSERT_EQ(ReadPresentStartParams(&list, document.Root(), nullptr), 1) << c;
    ASSERT_EQ(list.nodes.Count(), 1) << c;
    EXPECT_EQ(list.nodes.head->entries.count, cases[c].counts[0]) << c;
  }
  // A count with neither children nor a block drops that pipe alone; so does a block of size 0.
  const Document skipped = Parse(
      "<PresentStartParam uidPipe='1' qResourceParam='2'/>"
      "<PresentStartParam uidPipe='2' qResourceParam='1'><ResourceParam/></PresentStartParam>"
      "<PresentStartParam uidPipe='3' qResourceParam='1'><data binSize='0' binOffset='0'/>"
      "<ResourceParam/></PresentStartParam>");
  SLWPresentStartParamList list;
  ASSERT_EQ(ReadPresentStartParams(&list, skipped.Root(), nullptr), 1);
  // Only the second pipe is left. The third has a ResourceParam child too, but its data element of
  // size 0 still drops it, so the children are no fallback once a data element exists.
  ASSERT_EQ(list.nodes.Count(), 1);
  EXPECT_EQ(list.nodes.head->fixed.uidPipe, 2);
  // An element with only no and bUsed reads as a new entry.
  const SLWPresentResource& entry = list.nodes.head->entries.data[0];
  EXPECT_EQ(entry.tResource, 4);
  EXPECT_EQ(entry.tDevice, 5);
  EXPECT_EQ(entry.iDevClassEnum, -1);
  EXPECT_EQ(entry.uid, -1);
}

TEST(PresentStartRecord, ParameterGroupsDecideWhatIsWrittenAndRead) {
  SLWPresentResource entry;
  // Only bit 0x01 is in both masks (0x05 & 0x01), so the crop values are written. Bit 0x04, the
  // capture-card block, is set but not available, so Brightness stays out although it holds 33.
  entry.fParamSet = 0x05;
  entry.fParamAvailable = 0x01;
  entry.cropLeft = 4;
  entry.cropBottom = 9;
  entry.captureCard.Brightness = {1, 33};
  Set set;
  Node element = AppendRecordElement(set.core, "ResourceParam");
  WritePresentResource(entry, 0, element);
  EXPECT_EQ(element.Attribute("cropBottom").value_or(""), "9");
  EXPECT_FALSE(element.Attribute("VRGB_Brightness").has_value());
  SLWPresentResource back;
  ReadPresentResource(element, &back);
  EXPECT_EQ(back.cropLeft, 4);
  // With the capture-card group off, the reader must not even raise the apply flags, so the block
  // has to equal a freshly built one.
  const SLWVRGBParams none{};
  EXPECT_EQ(std::memcmp(&back.captureCard, &none, sizeof(none)), 0);

  // The capture-card block: apply flags 1 except pairs 16 to 19, also for missing values.
  const Document card = Parse(
      "<ResourceParam fParamSet='4' fParamAvailable='4' VRGB_HorPos='-3' VRGB_HorScale='800' "
      "VRGB_Hue='5' VRGB_iChannel='2'/>");
  SLWPresentResource read;
  ReadPresentResource(card.SelectSingleNode("//ResourceParam"), &read);
  EXPECT_EQ(read.captureCard.HorPos.value, -3);
  EXPECT_EQ(read.captureCard.HorScale.value, 800u);
  EXPECT_EQ(read.captureCard.Hue.value, 5);
  EXPECT_EQ(read.captureCard.iChannel, 2);
  // VertPos has no attribute in the element and is still flagged: the group being on is what
  // counts, not the single value.
  EXPECT_EQ(read.captureCard.VertPos.bApply, 1);
  EXPECT_EQ(read.captureCard.BlueOffset.bApply, 1);
  EXPECT_EQ(read.captureCard.Saturation.bApply, 0);
  // The reverse of VertPos: Hue was given the value 5 and read, but its flag stays 0.
  EXPECT_EQ(read.captureCard.Hue.bApply, 0);
  EXPECT_EQ(read.captureCard.VideoStandard.bApply, 0);
  EXPECT_EQ(read.captureCard.Equalisation.bApply, 0);
  EXPECT_EQ(read.captureCard.CropTop.bApply, 1);
  EXPECT_EQ(read.captureCard.OutputHeight.bApply, 1);
}

TEST(PresentStartRecord, ContentCacheAndCaptureCardRules) {
  struct Case {
    const char* attributes;
    int32_t frames;
    float delay;
    int32_t fParamSet;
    int32_t fParamAvailable;
  };
  // Minimums of 0 and 1 are raised to 2, 5 is kept, and a negative delay becomes 0. If either
  // attribute is missing, bit 0x20 leaves fParamSet but stays in fParamAvailable, and the value
  // that was given is kept. A delay given as 0 counts as present. In the last row 0x01 grows by
  // 0x02, 0x04 and 0x10 to 0x17.
  const Case cases[] = {
      {"qCntCacheFramesMin='0' fCntCacheFrameDelayGet='0.04'", 2, 0.04f, 0x20, 0x20},
      {"qCntCacheFramesMin='1' fCntCacheFrameDelayGet='-0.5'", 2, 0.0f, 0x20, 0x20},
      {"qCntCacheFramesMin='5' fCntCacheFrameDelayGet='0'", 5, 0.0f, 0x20, 0x20},
      {"fCntCacheFrameDelayGet='0.5'", 0, 0.5f, 0, 0x20},
      {"qCntCacheFramesMin='5'", 5, 0.0f, 0, 0x20},
      // A capture card offers partial selection, its block and upscaling from now on.
      {"fParamSet='0' fParamAvailable='1' tDevice='2' tDevClass='1'", 0, 0.0f, 0, 0x17},
  };
  for (const Case& c : cases) {
    // Rows that do not name the masks get 32 (0x20), the content cache bit, in both. The last row
    // brings its own, and a repeated attribute would make the XML malformed.
    const std::string with = std::string(c.attributes).find("fParamSet") == std::string::npos
                                 ? "fParamSet='32' fParamAvailable='32' "
                                 : "";
    const Document document = Parse("<ResourceParam " + with + c.attributes + "/>");
    SLWPresentResource entry;
    ReadPresentResource(document.SelectSingleNode("//ResourceParam"), &entry);
    EXPECT_EQ(entry.qCntCacheFramesMin, c.frames) << c.attributes;
    EXPECT_FLOAT_EQ(entry.fCntCacheFrameDelayGet, c.delay) << c.attributes;
    EXPECT_EQ(entry.fParamSet, c.fParamSet) << c.attributes;
    EXPECT_EQ(entry.fParamAvailable, c.fParamAvailable) << c.attributes;
  }
}

// Two stored entries as a block of the map, raw or deflated.
std::vector<uint8_t> TwoEntries() {
  std::vector<uint8_t> bytes(2 * kResourceParamEntrySize);
  SLWPresentResource entries[2];
  for (int j = 0; j < 2; ++j) {
    entries[j].bUsed = 1;
    entries[j].uid = 40 + j;
    entries[j].uidStr[0] = u'x';
    entries[j].qCntCacheFramesMin = 1;  // taken as it stands: no rules on blocks
  }
  // Copying the structs as they lie in memory works because an entry has exactly the stored size:
  // two of 1056 bytes fill the 2112.
  std::memcpy(bytes.data(), entries, bytes.size());
  return bytes;
}

// The block gets its own copy of the bytes, so the caller's vector stays usable for later cases
// and comparisons.
void Store(BinSectionMap* blocks, uint64_t offset, const std::vector<uint8_t>& bytes) {
  BinSectionBlock block;
  block.bytes = std::make_unique<uint8_t[]>(bytes.size());
  std::memcpy(block.bytes.get(), bytes.data(), bytes.size());
  block.size = bytes.size();
  (*blocks)[offset] = std::move(block);
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
  // compressBound gives the worst-case size; compress2 then sets size to the length really used,
  // and the vector is cut to it so that its size can serve as binSize.
  uLongf size = compressBound(bytes.size());
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, bytes.data(), bytes.size(), 6), Z_OK);
  out.resize(size);
  return out;
}

TEST(PresentStartRecord, ResourcesFromADataBlock) {
  const std::vector<uint8_t> raw = TwoEntries();
  const std::vector<uint8_t> deflated = Deflate(raw);
  // The two iterators select the range constructor, giving the first entry alone: a valid stream
  // that inflates to half of what a count of 2 needs.
  const std::vector<uint8_t> oneShort = Deflate({raw.begin(), raw.begin() + 1056});
  struct Case {
    const char* name;
    const std::vector<uint8_t>* stored;  // null: no block in the map
    uint64_t binSize;
    int compressed;
    int count;
    int32_t expected;
  };
  // binSize is the stored length, so deflated rows give the compressed size. Raw data must match
  // the count exactly: 2 * 1056 = 2112 is taken, 2000 is not. "damaged" marks raw bytes as
  // deflated, so inflating fails. A count of 2000000000 would need about 2.1 TB and must end
  // without resources.
  const Case cases[] = {
      {"raw exact", &raw, 2112, 0, 2, 2},
      {"raw wrong size", &raw, 2000, 0, 2, 0},
      {"deflated", &deflated, deflated.size(), 1, 2, 2},
      {"deflated one short", &oneShort, oneShort.size(), 1, 2, 2},
      {"not in the map", nullptr, 2112, 0, 2, 0},
      {"damaged", &raw, 2112, 1, 2, 0},
      {"count that lies", &deflated, deflated.size(), 1, 2000000000, 0},
  };
  for (const Case& c : cases) {
    BinSectionMap blocks;
    if (c.stored != nullptr) Store(&blocks, 64, *c.stored);
    // The extra ResourceParam child would give one entry if children were used. The expected
    // counts are 2 or 0, so the data element wins even when its block cannot be read.
    const Document document = Parse("<PresentStartParam uidPipe='4' qResourceParam='" +
                                    std::to_string(c.count) + "'><ResourceParam/><data binSize='" +
                                    std::to_string(c.binSize) + "' binOffset='64' bCompressed='" +
                                    std::to_string(c.compressed) + "'/>" + "</PresentStartParam>");
    SLWPresentStartParamList list;
    ASSERT_EQ(ReadPresentStartParams(&list, document.Root(), &blocks), 1) << c.name;
    ASSERT_EQ(list.nodes.Count(), 1) << c.name;
    const SLWPresentStartParam& pipe = *list.nodes.head;
    ASSERT_EQ(pipe.entries.count, c.expected) << c.name;
    // The reader takes the block out of the map even when it then rejects the content.
    EXPECT_TRUE(blocks.empty()) << c.name;
    if (c.expected == 0) continue;
    // The first entry is compared for every row that yields resources, since even the short block
    // holds it whole.
    EXPECT_EQ(std::memcmp(pipe.entries.data, raw.data(), 1056), 0) << c.name;
    EXPECT_EQ(pipe.entries.data[0].qCntCacheFramesMin, 1) << c.name;
    if (c.stored == &oneShort) {
      // The second entry was made for the declared count but got no bytes, so it keeps the
      // new-entry values.
      EXPECT_EQ(pipe.entries.data[1].uid, -1) << "the entry the block does not reach";
      EXPECT_EQ(pipe.entries.data[1].tDevice, 5);
    } else {
      EXPECT_EQ(std::memcmp(pipe.entries.data, raw.data(), raw.size()), 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace lw

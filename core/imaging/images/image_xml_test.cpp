/*
 * Writes images into XML elements and reads them back through a map of binary blocks. MakeImage
 * builds an image with known bytes, the writer notes a plane's address and length on its `data`
 * element, and StoreBlocks then plays the set's part: it copies the bytes into a BinSectionMap and
 * rewrites the references as keys of that map. The image must therefore stay alive until
 * StoreBlocks has run. The reader takes blocks out of the map, so a map serves one successful
 * read, and several tests judge the reader by what is left in it.
 */
#include "core/imaging/images/image_xml.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/imaging/images/hostile_image_test_support.h"
#include "platform/xml/variant.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;

// Seven by five pixels in this format give rows of 24 bytes, so a plane has 24 * 5 = 120 bytes,
// the size that later tests count on. The ASSERT macros return from this helper alone: a failure
// here is recorded, but the calling test runs on.
void MakeImage(SLWImage* image, int32_t planes) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "camera", 7, 5, 0, planes, (uint64_t{3} << 32) | 9, 1, 0), 1);
  desc.tContent = 12;
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  for (int32_t p = 0; p < image->planes.count; ++p) {
    SLWImageBuffer* plane = image->planes.data[p];
    // The factor 13 is odd, so no value repeats within the 120 bytes, and adding p makes the
    // planes differ at each position. Swapped planes or shifted rows therefore fail the
    // comparison. Byte 20 of plane 1, for example, is 261 modulo 256, which is 5.
    for (uint32_t i = 0; i < plane->size; ++i) plane->data[i] = static_cast<uint8_t>(i * 13 + p);
    plane->state = 1;
    plane->userWord = 20 + p;
  }
}

// What the set writer and reader do with the blocks: each `data` element with a reference
// gets its bytes (compressed when asked) stored under a new key, and the element is rewritten
// to that key and the stored size.
BinSectionMap StoreBlocks(Node element, bool compress) {
  BinSectionMap blocks;
  // Keys rise in plane order: 16, 1016, 2016. Tests rely on this when they pick a plane's block by
  // its position in the map.
  uint64_t nextKey = 16;
  for (Node data : element.SelectNodes("data")) {
    const auto offset = data.Attribute("binOffset");
    const auto size = data.Attribute("binSize");
    if (!offset || !size) continue;
    // At this point the reference is still a memory address printed as a decimal, so it is cast
    // back to a pointer into the image's plane.
    const uint8_t* bytes =
        reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(*lwos::xml::ToUInt64(*offset)));
    const uLong length = static_cast<uLong>(*lwos::xml::ToUInt64(*size));
    BinSectionBlock block;
    if (compress) {
      // compressBound gives the worst case for the allocation. compress2 then lowers stored to the
      // length really used, and that length, not the allocated one, becomes the block's size and
      // binSize.
      uLongf stored = compressBound(length);
      block.bytes.reset(new uint8_t[stored]);
      EXPECT_EQ(compress2(block.bytes.get(), &stored, bytes, length, 6), Z_OK);
      block.size = stored;
    } else {
      block.bytes.reset(new uint8_t[length]);
      std::memcpy(block.bytes.get(), bytes, length);
      block.size = length;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%020llu", static_cast<unsigned long long>(nextKey));
    data.SetAttribute("binOffset", text);
    std::snprintf(text, sizeof(text), "%020llu", static_cast<unsigned long long>(block.size));
    data.SetAttribute("binSize", text);
    // The writer marks planes as compressed in advance, so the raw case must overwrite the flag
    // with 0, or the reader would try to inflate plain bytes.
    data.SetAttribute("bCompressed", int32_t{compress ? 1 : 0});
    blocks[nextKey] = std::move(block);
    nextKey += 1000;
  }
  return blocks;
}

void ExpectSameImage(const SLWImage& a, const SLWImage& b) {
  // The whole record is compared, including the bytes of Name behind its terminator, so equal text
  // with different leftovers there counts as a difference.
  EXPECT_EQ(std::memcmp(&a.desc, &b.desc, sizeof(SLWImageDesc)), 0);
  ASSERT_EQ(a.planes.count, b.planes.count);
  for (int32_t p = 0; p < a.planes.count; ++p) {
    ASSERT_NE(b.planes.data[p], nullptr);
    EXPECT_EQ(std::memcmp(a.planes.data[p]->data, b.planes.data[p]->data, a.planes.data[p]->size),
              0);
    EXPECT_EQ(a.planes.data[p]->state, b.planes.data[p]->state);
    EXPECT_EQ(a.planes.data[p]->userWord, b.planes.data[p]->userWord);
  }
}

TEST(ImageXml, WriterSetsDescriptorAndOneDataElementPerPlane) {
  SLWImage image;
  MakeImage(&image, 2);
  Document doc;
  Node element = doc.AppendElement("CamBmp");
  ASSERT_EQ(WriteImageToXml(&image, element), 1);
  const std::vector<std::string> kNames = {"_Width",    "_Height",     "_ChnPerPx", "_BitPerPx",
                                           "_BytPerBm", "_BytPerLn",   "_PadPerLn", "_tChannel",
                                           "_tImage",   "_tOrientate", "_tContent", "_tDesired",
                                           "_Name",     "_TmPerBmHi",  "_TmPerBmLo"};
  // The names are compared as a sequence, so their order is tested too. The image writer puts the
  // two stamp halves behind _Name, whereas the descriptor writer checked further down ends with
  // _Name.
  EXPECT_EQ(element.AttributeNames(), kNames);
  EXPECT_EQ(*element.Attribute("_Width"), "7");
  EXPECT_EQ(*element.Attribute("_tOrientate"), "1");
  EXPECT_EQ(*element.Attribute("_Name"), "camera");
  // The stamp (3 << 32) | 9 from MakeImage is split into its upper and lower 32 bits, 3 and 9.
  EXPECT_EQ(*element.Attribute("_TmPerBmHi"), "3");
  EXPECT_EQ(*element.Attribute("_TmPerBmLo"), "9");
  const auto data = element.SelectNodes("data");
  ASSERT_EQ(data.size(), 2u);
  for (const Node& d : data) {
    const std::vector<std::string> kData = {"binOffset", "binSize", "bCompressed", "bFilled",
                                            "tData"};
    EXPECT_EQ(d.AttributeNames(), kData);
    EXPECT_EQ(d.Attribute("binOffset")->size(), 20u);
    EXPECT_EQ(*d.Attribute("binSize"), "00000000000000000120");
    EXPECT_EQ(*d.Attribute("bFilled"), "1");
    EXPECT_EQ(*d.Attribute("bCompressed"), "1");
  }
  EXPECT_EQ(*data[1].Attribute("tData"), "21");
  EXPECT_EQ(*lwos::xml::ToUInt64(*data[1].Attribute("binOffset")),
            reinterpret_cast<uintptr_t>(image.planes.data[1]->data));

  Document descDoc;
  Node descElement = descDoc.AppendElement("calibBMPDef");
  ASSERT_EQ(WriteImageDescToXml(&image.desc, descElement), 1);
  EXPECT_EQ(descElement.AttributeNames().back(), "_Name");
  EXPECT_TRUE(descElement.SelectNodes("data").empty());

  EXPECT_THROW(WriteImageToXml(&image, Node()), lwos::xml::DomError);
}

TEST(ImageXml, ImagesRoundTripThroughStoredBlocks) {
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "raw");
    SLWImage image;
    MakeImage(&image, 3);
    // MakeImage sets state 1 on the planes; clearing one makes the round trip cover both values of
    // the filled flag.
    image.planes.data[2]->state = 0;
    Document doc;
    Node element = doc.AppendElement("PrjBmp");
    ASSERT_EQ(WriteImageToXml(&image, element), 1);
    BinSectionMap blocks = StoreBlocks(element, compress);
    Document reread;
    // The XML goes through text into a second document, so the reader has just that text and the
    // block map to work from.
    ASSERT_TRUE(reread.LoadXml(doc.ToUtf16()));
    SLWImage read;
    ASSERT_EQ(ReadImageFromXml(&blocks, &read, reread.DocumentElement()), 1);
    ExpectSameImage(image, read);
    EXPECT_TRUE(blocks.empty()) << "each block is taken once";
  }
}

TEST(ImageXml, ImagesWithoutPlanes) {
  for (int32_t planes : {0, -1}) {
    SCOPED_TRACE(planes);
    SLWImage image;
    SLWImageDesc desc;
    ASSERT_EQ(SLWImageDesc::Set(&desc, "none", 4, 4, 2, planes, 0, 0, 0), 1);
    ASSERT_EQ(SLWImage::Create(&image, &desc, 1), 1);
    Document doc;
    Node element = doc.AppendElement("Map3DBmp");
    ASSERT_EQ(WriteImageToXml(&image, element), 1);
    EXPECT_TRUE(element.SelectNodes("data").empty());
    SLWImage read;
    // A null map is accepted here because there is no `data` child whose block would have to be
    // looked up.
    ASSERT_EQ(ReadImageFromXml(nullptr, &read, element), 1);
    EXPECT_EQ(read.planes.count, 0);
    EXPECT_EQ(read.desc.tDesired, planes);
    EXPECT_EQ(read.desc.Width, 4);
  }
  SLWImage empty;  // no layout at all
  Document doc;
  Node element = doc.AppendElement("CamMask");
  ASSERT_EQ(WriteImageToXml(&empty, element), 1);
  SLWImage read;
  ASSERT_EQ(ReadImageFromXml(nullptr, &read, element), 1);
  EXPECT_EQ(std::memcmp(&read.desc, &empty.desc, sizeof(SLWImageDesc)), 0);
}

TEST(ImageXml, ReaderRefusesAndToleratesDataElements) {
  SLWImage image;
  MakeImage(&image, 2);
  Document doc;
  Node element = doc.AppendElement("PrjBmp");
  ASSERT_EQ(WriteImageToXml(&image, element), 1);
  BinSectionMap blocks = StoreBlocks(element, false);

  // A third data element against a plane count of 2.
  Document three;
  ASSERT_TRUE(three.LoadXml(doc.ToUtf16()));
  three.DocumentElement().AppendElement("data");
  SLWImage kept;
  MakeImage(&kept, 1);
  // The count check, 3 elements against 2 planes, comes before any block is taken. That is why the
  // same map can serve the next read in this test.
  EXPECT_EQ(ReadImageFromXml(&blocks, &kept, three.DocumentElement()), -1);
  EXPECT_EQ(kept.planes.count, 1) << "a refused image is not touched";
  EXPECT_EQ(blocks.size(), 2u);

  // Plane 0's element loses its attributes, plane 1's bFilled says empty and its block is
  // longer than the plane.
  Node data0 = element.SelectNodes("data")[0];
  for (const std::string& name : data0.AttributeNames()) data0.RemoveAttribute(name);
  Node data1 = element.SelectNodes("data")[1];
  data1.SetAttribute("bFilled", "0");
  data1.RemoveAttribute("tData");
  // The second entry, key 1016, belongs to plane 1.
  BinSectionBlock& block1 = std::next(blocks.begin())->second;
  std::unique_ptr<uint8_t[]> longer(new uint8_t[block1.size + 50]);
  std::memcpy(longer.get(), block1.bytes.get(), block1.size);
  block1.bytes = std::move(longer);
  block1.size += 50;
  // binSize has to follow the longer block, 120 + 50 = 170. The plane still takes 120 bytes, and
  // the surplus is ignored.
  data1.SetAttribute("binSize", "00000000000000000170");
  SLWImage read;
  ASSERT_EQ(ReadImageFromXml(&blocks, &read, element), 1);
  ASSERT_EQ(read.planes.count, 2);
  EXPECT_EQ(read.planes.data[0], nullptr);
  ASSERT_NE(read.planes.data[1], nullptr);
  EXPECT_EQ(read.planes.data[1]->state, 0);
  EXPECT_EQ(read.planes.data[1]->userWord, 0);
  EXPECT_EQ(std::memcmp(read.planes.data[1]->data, image.planes.data[1]->data, 120), 0);
  EXPECT_EQ(blocks.size(), 1u) << "the untaken block stays for the set reader to free";

  // bFilled absent reads as filled; a reference to no block is an empty slot.
  Document again;
  Node e2 = again.AppendElement("PrjBmp");
  ASSERT_EQ(WriteImageToXml(&image, e2), 1);
  BinSectionMap blocks2 = StoreBlocks(e2, false);
  e2.SelectNodes("data")[0].RemoveAttribute("bFilled");
  // StoreBlocks handed out 16 and 1016, so key 3 is a complete reference that finds nothing in the
  // map.
  e2.SelectNodes("data")[1].SetAttribute("binOffset", "00000000000000000003");
  SLWImage read2;
  ASSERT_EQ(ReadImageFromXml(&blocks2, &read2, e2), 1);
  ASSERT_NE(read2.planes.data[0], nullptr);
  EXPECT_EQ(read2.planes.data[0]->state, 1);
  EXPECT_EQ(read2.planes.data[1], nullptr);
}

bool AllEqual(const uint8_t* bytes, size_t n, uint8_t value) {
  for (size_t k = 0; k < n; ++k) {
    if (bytes[k] != value) return false;
  }
  return true;
}

TEST(ImageXml, CompressedBlocksThatInflateShortKeepTheirPlane) {
  SLWImage image;
  MakeImage(&image, 2);
  Document doc;
  Node element = doc.AppendElement("CamBmp");
  ASSERT_EQ(WriteImageToXml(&image, element), 1);
  const BinSectionMap stored = StoreBlocks(element, true);
  const std::string xml = doc.ToUtf8();
  const uint64_t key0 = stored.begin()->first;
  const BinSectionBlock& full = stored.begin()->second;
  const uint8_t* original = image.planes.data[0]->data;
  constexpr size_t kPlane = 120;

  // Reads the element with plane 0's block replaced by size bytes (binSize as given) into read,
  // which may already hold planes of the layout.
  auto readWith = [&](const uint8_t* bytes, uint64_t size, uint64_t binSize, SLWImage* read) {
    // Each call needs its own copies, since the reader empties the map and the loop below reads
    // three times per length.
    BinSectionMap blocks;
    for (const auto& [key, block] : stored) {
      BinSectionBlock copy;
      const uint64_t n = key == key0 ? size : block.size;
      copy.bytes.reset(new uint8_t[n + 1]);
      std::memcpy(copy.bytes.get(), key == key0 ? bytes : block.bytes.get(), n);
      copy.size = n;
      blocks[key] = std::move(copy);
    }
    Document d;
    // The text was saved after StoreBlocks, so it holds the map's keys. Parsing it anew keeps one
    // call's binSize from reaching the next.
    EXPECT_TRUE(d.LoadXml(std::string_view(xml)));
    Node e = d.DocumentElement();
    char text[32];
    std::snprintf(text, sizeof(text), "%020llu", static_cast<unsigned long long>(binSize));
    e.SelectNodes("data")[0].SetAttribute("binSize", text);
    EXPECT_EQ(ReadImageFromXml(&blocks, read, e), 1);
    // This also holds for the call that ends without plane 0: a block the reader rejects is
    // removed from the map as well.
    EXPECT_TRUE(blocks.empty()) << "every block is taken";
    EXPECT_NE(read->planes.data[1], nullptr) << "the other plane is read";
    // The pointer belongs to read, so the caller's image must live as long as the plane is looked
    // at.
    return read->planes.data[0];
  };
  {
    SLWImage read;
    const SLWImageBuffer* plane = readWith(full.bytes.get(), full.size, full.size, &read);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(std::memcmp(plane->data, original, kPlane), 0);
  }
  // Cuts the block at each length from 1 to one byte short of the whole. A zlib stream ends in a
  // 4-byte checksum, so the last four lengths still carry all the compressed data and yield the
  // full 120 bytes.
  for (uint64_t length = 1; length < full.size; ++length) {
    SCOPED_TRACE(length);
    // A new plane: what inflated, then zeros.
    SLWImage read;
    const SLWImageBuffer* plane = readWith(full.bytes.get(), length, length, &read);
    ASSERT_NE(plane, nullptr) << "a block that inflates short keeps its plane";
    EXPECT_EQ(plane->state, 1);
    std::vector<uint8_t> scratch(kPlane);
    // Goes in as the room available and comes out as the bytes produced. The return code is
    // ignored because a cut stream reports an error anyway; the count marks where the original
    // bytes end and the untouched rest begins.
    uLongf inflated = kPlane;
    uncompress(scratch.data(), &inflated, full.bytes.get(), static_cast<uLong>(length));
    ASSERT_LE(inflated, kPlane);  // a cut checksum alone still inflates the whole plane
    EXPECT_EQ(std::memcmp(plane->data, original, inflated), 0);
    EXPECT_TRUE(AllEqual(plane->data + inflated, kPlane - inflated, 0));
    // A plane the image already had in this layout keeps the rest of its bytes.
    SLWImage reused;
    MakeImage(&reused, 2);
    // The filler differs from the zeros of a new plane, so a reader that cleared the buffer first
    // would be noticed. The pointer check below shows that the same buffer is reused.
    std::memset(reused.planes.data[0]->data, 0xEE, kPlane);
    const SLWImageBuffer* before = reused.planes.data[0];
    plane = readWith(full.bytes.get(), length, length, &reused);
    ASSERT_EQ(plane, before);
    EXPECT_EQ(std::memcmp(plane->data, original, inflated), 0);
    EXPECT_TRUE(AllEqual(plane->data + inflated, kPlane - inflated, 0xEE));
    // A binSize beyond the bytes there is a truncated block: no plane.
    SLWImage cut;
    EXPECT_EQ(readWith(full.bytes.get(), length, full.size, &cut), nullptr);
  }
  // A block that inflates to more than the plane fills it; one that is no zlib stream leaves
  // it as new (zeros).
  std::vector<uint8_t> big(500, 7);
  // The 500 bytes of 7 do not fit into 120, so the reader must stop at the plane's end and keep
  // what it has.
  uLongf stored2 = compressBound(big.size());
  std::vector<uint8_t> packed(stored2);
  ASSERT_EQ(compress2(packed.data(), &stored2, big.data(), big.size(), 6), Z_OK);
  SLWImage more;
  const SLWImageBuffer* plane = readWith(packed.data(), stored2, stored2, &more);
  ASSERT_NE(plane, nullptr);
  EXPECT_TRUE(AllEqual(plane->data, kPlane, 7));
  // The low four bits of a zlib stream's first byte name the method and must be 8. In 0xA5 they
  // are 5, so inflating fails at the header with no output.
  std::vector<uint8_t> noise(64, 0xA5);
  SLWImage garbage;
  plane = readWith(noise.data(), noise.size(), noise.size(), &garbage);
  ASSERT_NE(plane, nullptr);
  EXPECT_TRUE(AllEqual(plane->data, kPlane, 0));
}

TEST(ImageXml, HostileElementsAllocateOnlyWhatTheirBlocksCarry) {
  // Descriptors of one or many planes of 2 GB each, their data elements referring to small
  // blocks (or to none), and a plane whose raw block is shorter than the plane.
  struct Case {
    const char* what;
    int32_t width, height, planes;
    uint64_t blockBytes;  // 0: the elements refer to no block
    bool compressed;
  };
  // A large plane takes 46000 * 46000 = 2,116,000,000 bytes, just within int32_t. Deflate expands
  // by about 1032 to 1 at best, so 2,000,000 bytes reach some 2,064,000,000 and cannot fill it.
  // The last plane needs 48 * 3 = 144 bytes against a block of 100.
  const Case cases[] = {
      {"a 2 GB plane, a raw block of 10 bytes", 46000, 46000, 1, 10, false},
      {"a 2 GB plane, a compressed block of 10 bytes", 46000, 46000, 1, 10, true},
      {"a 2 GB plane, a compressed block that cannot inflate to it", 46000, 46000, 1, 2000000,
       true},
      {"a thousand 2 GB planes without blocks", 46000, 46000, 1000, 0, false},
      {"a raw block shorter than its plane", 48, 3, 1, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc;
    Node element = doc.AppendElement("CamBmp");
    SLWImageDesc desc;
    ASSERT_EQ(SLWImageDesc::Set(&desc, "hostile", c.width, c.height, 2, c.planes, 0, 0, 0), 1);
    ASSERT_EQ(WriteImageDescToXml(&desc, element), 1);
    BinSectionMap blocks;
    for (int32_t i = 0; i < c.planes; ++i) {
      Node data = element.AppendElement("data");
      data.SetAttribute("binOffset", "00000000000000000016");
      // Without a block the elements still carry a full reference, key 16 and size 64, so the map
      // lookup is what fails.
      data.SetAttribute("binSize", std::to_string(c.blockBytes == 0 ? 64 : c.blockBytes));
      data.SetAttribute("bCompressed", int32_t{c.compressed ? 1 : 0});
    }
    if (c.blockBytes != 0) {
      BinSectionBlock block;
      block.bytes.reset(new uint8_t[c.blockBytes]());
      block.size = c.blockBytes;
      blocks[16] = std::move(block);
    }
    EXPECT_TRUE(test::PassesWithinMemory([&] {
      SLWImage read;
      // The read must succeed with the layout intact although no plane exists, and an unsuitable
      // block must have left the map.
      if (ReadImageFromXml(&blocks, &read, element) != 1 || read.planes.count != c.planes ||
          read.desc.BytPerBm != desc.BytPerBm || !blocks.empty()) {
        return false;
      }
      for (int32_t i = 0; i < c.planes; ++i) {
        if (read.planes.data[i] != nullptr) return false;  // an empty slot
      }
      return true;
    }));
  }

  // Descriptors that contradict their format are refused before anything is laid out, even
  // with blocks that would fill their planes.
  for (const test::HostileDesc& c : test::HostileDescriptors()) {
    // Keeps the descriptors whose stored plane size equals the block built below, so the block's
    // length gives no reason for a refusal.
    if (test::StoredPlaneBytes(c.desc) != test::kHostilePlaneBytes) continue;
    SCOPED_TRACE(c.what);
    Document doc;
    Node element = doc.AppendElement("CamBmp");
    ASSERT_EQ(WriteImageDescToXml(&c.desc, element), 1);
    Node data = element.AppendElement("data");
    data.SetAttribute("binOffset", "00000000000000000016");
    data.SetAttribute("binSize", std::to_string(test::kHostilePlaneBytes));
    data.SetAttribute("bCompressed", int32_t{0});
    BinSectionMap blocks;
    BinSectionBlock block;
    block.bytes.reset(new uint8_t[test::kHostilePlaneBytes]());
    block.size = test::kHostilePlaneBytes;
    blocks[16] = std::move(block);
    SLWImage kept;
    // The width of 7 from MakeImage tells later whether the refused descriptor was copied in.
    MakeImage(&kept, 1);
    EXPECT_EQ(ReadImageFromXml(&blocks, &kept, element), -1);
    EXPECT_EQ(kept.desc.Width, 7) << "a refused image is not touched";
    EXPECT_EQ(blocks.size(), 1u);
  }
}

TEST(ImageXml, DescriptorAttributes) {
  Document doc;
  Node element = doc.AppendElement("img");
  element.SetAttribute("_Width", "12");
  element.SetAttribute("_Height", "not a number");
  element.SetAttribute("_TmPerBmLo", "5");
  SLWImageDesc desc;
  desc.Height = 44;
  desc.TmPerBm = 100;
  ASSERT_EQ(ReadImageDescFromXml(&desc, element), 1);
  EXPECT_EQ(desc.Width, 12);
  EXPECT_EQ(desc.Height, 44) << "text that is no number keeps the field";
  EXPECT_EQ(desc.TmPerBm, 105u) << "the low half alone adds to the prepared stamp";

  element.SetAttribute("_TmPerBmHi", "1");
  // With the high half present the stamp is replaced, not added to: the 105 from the first read
  // does not show in the result.
  ASSERT_EQ(ReadImageDescFromXml(&desc, element), 1);
  EXPECT_EQ(desc.TmPerBm, (uint64_t{1} << 32) + 5);

  // Of the 100 characters 71 are kept, followed by the terminator at which the std::string below
  // stops.
  element.SetAttribute("_Name", std::u16string(100, u'n'));
  ASSERT_EQ(ReadImageDescFromXml(&desc, element), 1);
  EXPECT_EQ(std::string(desc.Name), std::string(71, 'n'));

  // A stamp whose high half is written as a negative number reads back whole.
  SLWImageDesc stamped;
  stamped.TmPerBm = 0xFFFFFFFE00000007ull;
  // The document already has its root element, so the second one is added beneath it.
  Node e2 = doc.DocumentElement().AppendElement("img2");
  ASSERT_EQ(WriteImageDescToXml(&stamped, e2), 1);
  // The high half 0xFFFFFFFE is -2 as a signed 32-bit number. Reading must turn it back into the
  // same 32 bits without disturbing the low half, 7.
  EXPECT_EQ(*e2.Attribute("_TmPerBmHi"), "-2");
  SLWImageDesc back;
  ASSERT_EQ(ReadImageDescFromXml(&back, e2), 1);
  EXPECT_EQ(back.TmPerBm, stamped.TmPerBm);

  EXPECT_THROW(ReadImageDescFromXml(&desc, Node()), lwos::xml::DomError);
}

}  // namespace
}  // namespace lw

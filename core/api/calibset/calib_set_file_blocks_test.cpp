/*
 * Checks the container by writing documents to real files, or into their own text, and taking them
 * back, both as saved and after bytes, lengths or numbers were changed on purpose. Nearly every
 * test starts from a SetFixture, whose payload vectors back the memory addresses in its `data`
 * elements until a save replaces them with stored offsets. A fixture's document is therefore good
 * for one save; a second save needs a newly built fixture. File tests work inside a TempFolder of
 * their own, where the helpers read, cut and rewrite raw bytes around CalibSetFile::Load. Expected
 * bytes are built with the helpers here, so that an error in the writer does not repeat itself in
 * the expectation.
 */
#include "core/api/calibset/calib_set_file_blocks.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/parallel_deflate.h"
#include "core/runtime/files/record_xml.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;
using Bytes = std::vector<uint8_t>;

// A directory of its own for one test, removed with its contents at the end of the scope. Because
// nothing else writes there, the number of its entries tells whether a save left a temporary
// behind.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lw_calibset_XXXXXX").string();
    // mkdtemp replaces the X characters in place and keeps the length, so the string already holds
    // the final path. When it fails, path_ stays empty.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing a
    // filesystem error out of the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }
  // Counts the direct entries only, whatever their names, so hidden temporaries count as well.
  size_t Entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path_),
                                             std::filesystem::directory_iterator()));
  }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened gives an empty vector, not a failure; callers notice through the
// sizes or contents they compare.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes only the first length bytes, which is how the tests cut a file; length must not exceed
// bytes.size(). Truncating on open lets one path be reused for each variant without a tail of the
// previous one.
void WriteAll(const std::string& path, const Bytes& bytes, size_t length) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
}

// Low byte first, as the file stores its text: '<' (0x3C) becomes 3C 00.
Bytes Utf16Le(std::u16string_view text) {
  Bytes bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// A missing or unreadable attribute marks the test as failed but lets it run on with 0.
uint64_t Number(const Node& data, const char* name) {
  uint64_t value = 0;
  EXPECT_TRUE(ReadRecordAttribute(data, name, &value)) << name;
  return value;
}

// A document as the set writer builds it, with the kinds of blocks a set holds: a smooth float
// map that compresses well, noise that does not shrink, a block that must stay raw (no
// bCompressed), one without bytes, and a float attribute whose text must not follow the locale.
struct SetFixture {
  // The `data` elements refer to the memory of these three vectors until the document is saved, so
  // they must not be resized or destroyed before that.
  std::vector<float> smooth;
  Bytes noise;
  Bytes plain;
  Document document;

  // The defaults give a map of 80000 bytes and 3000 bytes of noise. Tests that loop over each byte
  // of a file pass 600 and 200 to keep that file small.
  explicit SetFixture(size_t floats = 20000, size_t noiseBytes = 3000) {
    smooth.resize(floats);
    // Steps of 16 equal values: indexes 0 to 15 hold 0, 16 to 31 hold 0.25. The long repeats are
    // what makes the map shrink.
    for (size_t i = 0; i < smooth.size(); ++i)
      smooth[i] = std::floor(static_cast<float>(i) / 16.f) * 0.25f;
    // A xorshift generator with a fixed start value: every fixture gets the same noise, so two
    // saves can be compared byte by byte. The start must not be 0, because the shifts and XORs
    // would then yield 0 forever.
    uint32_t state = 2463534242u;
    noise.resize(noiseBytes);
    for (uint8_t& b : noise) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      b = static_cast<uint8_t>(state);
    }
    plain.assign(100, 7);
    document.AppendProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\"");
    Node root = document.AppendElement("orvane");
    Node lumacore = AppendRecordElement(root, "lumacore");
    Node set = AppendRecordElement(lumacore, "CalibSet");
    SetRecordAttribute(set, "fRatio", RecordValue::Float(1.3333334f));
    AppendDataBlock(AppendRecordElement(set, "Map"), smooth.data(), smooth.size() * sizeof(float));
    AppendDataBlock(AppendRecordElement(set, "Noise"), noise.data(), noise.size());
    Node raw = AppendDataBlock(AppendRecordElement(set, "Plain"), plain.data(), plain.size());
    // Without the attribute StoreBlocks writes the bytes raw even when compression is on, and adds
    // no bCompressed of its own.
    raw.RemoveAttribute("bCompressed");
    // Size 0 with a real pointer leads into the branch of StoreBlocks that resets binOffset to 0
    // and writes no bytes.
    AppendDataBlock(AppendRecordElement(set, "Empty"), plain.data(), 0);
    CalibSetFile::AppendPadding(&document);
  }

  // The element without bytes keeps its provisional reference, which differs between runs.
  void DropEmptyBlock() {
    // Takes out the whole Empty element together with its `data` child. It is the last block, so
    // the indexes 0 to 2 of the others do not move.
    Node empty = document.SelectSingleNode("//Empty");
    empty.Parent().RemoveChild(empty);
  }

  // In document order, so entry i belongs to the i-th `data` element. The empty block, index 3,
  // has no entry.
  std::vector<std::pair<const void*, size_t>> Payloads() const {
    return {{smooth.data(), smooth.size() * sizeof(float)},
            {noise.data(), noise.size()},
            {plain.data(), plain.size()}};
  }
};

// Leaves the level at its default of 6 and sets no progress receiver.
CalibSetBlockParam Param(bool compressed) {
  CalibSetBlockParam param;
  param.compressed = compressed;
  return param;
}

TEST(CalibSetFile, WritesTextBlocksAndEndRecordAndReadsThemBack) {
  TempFolder folder;
  for (const bool compressed : {true, false}) {
    SCOPED_TRACE(compressed);
    SetFixture fixture;
    // Measured before the save, because saving rewrites the document's offsets and sizes.
    const size_t firstTextBytes = CalibSetFile::Text(fixture.document).size() * 2;
    const std::string path = folder.File("set.lws");
    ASSERT_EQ(CalibSetFile::Save(path, &fixture.document, Param(compressed)), 1);
    const Bytes file = ReadAll(path);

    // The text: UTF-16LE without byte-order mark, declaration on its own line, root closed by
    // one CR LF, as long as the first pass.
    const std::u16string text = CalibSetFile::Text(fixture.document);
    ASSERT_EQ(text.size() * 2, firstTextBytes);
    const Bytes head = Utf16Le(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<orvane>");
    ASSERT_GE(file.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin()));
    EXPECT_TRUE(text.ends_with(u"</orvane>\r\n"));
    EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(firstTextBytes)),
              Utf16Le(text));
    // Untouched padding shows that the rewritten numbers took exactly the room of the provisional
    // ones, so no correction was needed.
    EXPECT_EQ(fixture.document.SelectSingleNode("/orvane/padding").Text(), std::string(162, '-'));
    EXPECT_NE(text.find(u"fRatio=\"1.333333\""), std::u16string::npos);

    // Blocks back to back from offset 0, in document order; noise and the attribute-less block
    // stay raw; the empty block is left as it was and adds nothing.
    const lwos::xml::NodeList data = fixture.document.SelectNodes("//data");
    ASSERT_EQ(data.size(), 4u);
    const auto payloads = fixture.Payloads();
    // Running sum of the stored sizes: each block must start where the one before it ended, and
    // the total is the length of the binary area used below.
    uint64_t next = 0;
    for (size_t i = 0; i < payloads.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Number(data[i], "binOffset"), next);
      next += Number(data[i], "binSize");
    }
    EXPECT_EQ(data[0].Attribute("bCompressed"), compressed ? "1" : "0");
    if (compressed) {
      // Less than 40000 of the 80000 raw bytes, which a merely slightly smaller result would not
      // reach.
      EXPECT_LT(Number(data[0], "binSize"), payloads[0].second / 2);
    }
    // Noise gets "0" in both runs: with compression on, the compressor is given one byte less than
    // the raw size as room, the noise does not fit, and StoreBlocks falls back to the raw bytes.
    EXPECT_EQ(data[1].Attribute("bCompressed"), "0");
    EXPECT_EQ(Number(data[1], "binSize"), payloads[1].second);
    EXPECT_FALSE(data[2].Attribute("bCompressed").has_value());
    EXPECT_EQ(Number(data[2], "binSize"), payloads[2].second);
    EXPECT_EQ(data[3].Attribute("binSize"), "00000000000000000000");
    // An empty block leaves no memory address in the file.
    EXPECT_EQ(data[3].Attribute("binOffset"), "00000000000000000000");
    ASSERT_EQ(file.size(), firstTextBytes + next + CalibSetFile::kEndRecordSize);
    EXPECT_EQ(Bytes(file.end() - 36, file.end()),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));

    Document loaded;
    BinSectionMap blocks;
    uint32_t error = 0;
    ASSERT_EQ(CalibSetFile::Load(path, &loaded, &blocks, &error), 1);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(CalibSetFile::Text(loaded), text);
    // Three and not four, since LoadBlocks skips an element whose binSize is 0.
    EXPECT_EQ(blocks.size(), 3u);
    const lwos::xml::NodeList loadedData = loaded.SelectNodes("//data");
    for (size_t i = 0; i < payloads.size(); ++i) {
      SCOPED_TRACE(i);
      Bytes back(payloads[i].second);
      const DataBlockResult taken = TakeDataBlock(loadedData[i], &blocks, back.data(), back.size());
      ASSERT_TRUE(taken.hadBlock);
      EXPECT_EQ(taken.written, back.size());
      EXPECT_EQ(std::memcmp(back.data(), payloads[i].first, back.size()), 0);
    }
    // TakeDataBlock removes what it hands out, so an empty map means that each loaded block was
    // claimed by its element.
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(folder.Entries(), 1u) << "no temporary left beside the file";
  }
}

// A block of several pieces is stored as one zlib stream that plain zlib inflates, and saving
// it again gives the same file.
TEST(CalibSetFile, ALargeBlockIsOneStreamThatPlainZlibInflates) {
  TempFolder folder;
  // Three whole pieces and 4000 bytes more, so the data does not end on a piece boundary.
  const size_t floats = 3 * kPieceBytes / sizeof(float) + 1000;
  SetFixture fixture(floats);
  fixture.DropEmptyBlock();
  const std::string path = folder.File("large.lws");
  const size_t textBytes = CalibSetFile::Text(fixture.document).size() * 2;
  ASSERT_EQ(CalibSetFile::Save(path, &fixture.document, Param(true)), 1);
  const Bytes file = ReadAll(path);
  const Node map = fixture.document.SelectSingleNode("//Map/data");
  ASSERT_EQ(map.Attribute("bCompressed"), "1");
  // Relative to the binary area, which begins right behind the text; the position in the file is
  // textBytes + offset.
  const uint64_t offset = Number(map, "binOffset");
  const uint64_t stored = Number(map, "binSize");
  ASSERT_LE(textBytes + offset + stored, file.size());
  std::vector<float> back(floats);
  // Goes in as the room in the destination and comes back as the number of bytes inflated, hence
  // the check after the call.
  uLongf inflated = static_cast<uLongf>(floats * sizeof(float));
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &inflated,
                       file.data() + textBytes + offset, static_cast<uLong>(stored)),
            Z_OK);
  EXPECT_EQ(inflated, floats * sizeof(float));
  EXPECT_EQ(back, fixture.smooth);

  // Built anew because the first document now holds file offsets where StoreBlocks expects memory
  // addresses.
  SetFixture again(floats);
  again.DropEmptyBlock();
  ASSERT_EQ(CalibSetFile::Save(path, &again.document, Param(true)), 1);
  EXPECT_TRUE(ReadAll(path) == file) << "a second save of the same set differs";
}

TEST(CalibSetFile, SameBytesOnAnyLocale) {
  TempFolder folder;
  SetFixture plainLocale;
  plainLocale.DropEmptyBlock();
  ASSERT_EQ(CalibSetFile::Save(folder.File("c.lws"), &plainLocale.document, Param(true)), 1);
  int saved = 0;
  int read = 0;
  BinSectionMap blocks;
  {
    // The comma locale lasts only for this block. The results are kept in variables outside it, so
    // that the comparisons run under the normal locale again.
    testing::ScopedCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
    SetFixture commaLocale;
    commaLocale.DropEmptyBlock();
    saved = CalibSetFile::Save(folder.File("comma.lws"), &commaLocale.document, Param(true));
    Document loaded;
    uint32_t error = 0;
    // Reads the file written under the normal locale while the comma locale is active, so that
    // parsing is covered as well as writing.
    read = CalibSetFile::Load(folder.File("c.lws"), &loaded, &blocks, &error);
  }
  ASSERT_EQ(saved, 1);
  EXPECT_EQ(read, 1);
  EXPECT_EQ(blocks.size(), 3u);
  EXPECT_EQ(ReadAll(folder.File("c.lws")), ReadAll(folder.File("comma.lws")));
}

TEST(CalibSetFile, WritesFromTheFilesPositionAndReadsFromThere) {
  TempFolder folder;
  SetFixture fixture;
  const std::string path = folder.File("framed.bin");
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  // Four bytes in front of the container. Write must return to its own start, not to the start of
  // the file, for the second pass over the text, and the first block must still get offset 0.
  std::fputs("HEAD", out);
  EXPECT_EQ(CalibSetFile::Write(&fixture.document, out, Param(true)), 1);
  std::fclose(out);
  EXPECT_EQ(fixture.document.SelectNodes("//data")[0].Attribute("binOffset"),
            "00000000000000000000");

  FILE* in = std::fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  // Read begins at the current position, so the caller has to step over the prefix first.
  ASSERT_EQ(std::fseek(in, 4, SEEK_SET), 0);
  Document loaded;
  BinSectionMap blocks;
  uint32_t error = 0;
  EXPECT_EQ(CalibSetFile::Read(in, &loaded, &blocks, &error), 1);
  std::fclose(in);
  EXPECT_EQ(blocks.size(), 3u);
}

TEST(CalibSetFile, PaddingKeepsTheTextLengthWhenNumbersGrow) {
  // A block size written short grows to 20 digits; the padding gives the characters back.
  TempFolder folder;
  SetFixture fixture;
  Node data = fixture.document.SelectNodes("//data")[2];
  // Three digits where the writer stores twenty: the text grows by 17 characters, or 34 bytes, and
  // RestoreTextLength shortens the padding from 162 to 145 characters.
  data.SetAttribute("binSize", "100");
  const size_t firstTextBytes = CalibSetFile::Text(fixture.document).size() * 2;
  ASSERT_EQ(CalibSetFile::Save(folder.File("p.lws"), &fixture.document, Param(true)), 1);
  EXPECT_EQ(CalibSetFile::Text(fixture.document).size() * 2, firstTextBytes);
  EXPECT_EQ(fixture.document.SelectSingleNode("/orvane/padding").Text(),
            std::string(162 - 17, '-'));
  Document loaded;
  BinSectionMap blocks;
  uint32_t error = 0;
  EXPECT_EQ(CalibSetFile::Load(folder.File("p.lws"), &loaded, &blocks, &error), 1);
  EXPECT_EQ(blocks.size(), 3u);
}

TEST(CalibSetFile, RefusesAFileCutAtAnyLength) {
  TempFolder folder;
  SetFixture fixture(600, 200);  // small: one compressed, one raw, one attribute-less block
  const std::string whole = folder.File("whole.lws");
  ASSERT_EQ(CalibSetFile::Save(whole, &fixture.document, Param(true)), 1);
  ASSERT_EQ(fixture.document.SelectNodes("//data")[0].Attribute("bCompressed"), "1");
  const Bytes file = ReadAll(whole);
  const std::string cut = folder.File("cut.lws");
  // Runs from the empty file to one byte short of the whole. Depending on the length, the cut hits
  // the text, its line end, a block or the end record, and each must end in the same refusal with
  // nothing left in the outputs.
  for (size_t length = 0; length < file.size(); ++length) {
    WriteAll(cut, file, length);
    Document loaded;
    BinSectionMap blocks;
    uint32_t error = 0;
    ASSERT_EQ(CalibSetFile::Load(cut, &loaded, &blocks, &error), -1) << "cut at " << length;
    EXPECT_EQ(error, CalibSetFile::kErrorUnreadable) << "cut at " << length;
    EXPECT_TRUE(blocks.empty()) << "cut at " << length;
    EXPECT_FALSE(loaded.DocumentElement()) << "cut at " << length;
  }
}

TEST(CalibSetFile, AFlippedByteIsRefusedOrReadWithinItsBuffers) {
  TempFolder folder;
  SetFixture fixture(600, 200);
  ASSERT_EQ(CalibSetFile::Save(folder.File("whole.lws"), &fixture.document, Param(true)), 1);
  const Bytes file = ReadAll(folder.File("whole.lws"));
  const std::string path = folder.File("flipped.lws");
  for (size_t at = 0; at < file.size(); ++at) {
    Bytes flipped = file;
    // XOR with a non-zero value changes the byte in every case, so no round tests the intact file.
    flipped[at] ^= 0x5A;
    WriteAll(path, flipped, flipped.size());
    Document loaded;
    BinSectionMap blocks;
    uint32_t error = 0;
    if (CalibSetFile::Load(path, &loaded, &blocks, &error) != 1) {
      EXPECT_EQ(error, CalibSetFile::kErrorUnreadable) << "flipped at " << at;
      EXPECT_TRUE(blocks.empty()) << "flipped at " << at;
      continue;
    }
    // What loads gives every reader no more than its destination holds.
    for (const Node& data : loaded.SelectNodes("//data")) {
      // The raw size of the largest payload, 600 floats of 4 bytes. A flip inside a block's bytes
      // or in a number may still load, so the bound on what is written has to hold here too.
      Bytes destination(2400);
      const DataBlockResult taken =
          TakeDataBlock(data, &blocks, destination.data(), destination.size());
      EXPECT_LE(taken.written, destination.size()) << "flipped at " << at;
    }
  }
}

TEST(CalibSetFile, TheTextFormCarriesItsBlocksAndNoAddress) {
  SetFixture fixture(600, 200);
  ASSERT_EQ(CalibSetFile::InlineBlocks(&fixture.document, Param(true)), 1);
  const std::u16string text = CalibSetFile::Text(fixture.document);
  Document loaded;
  ASSERT_TRUE(loaded.LoadXml(text));
  const auto elements = loaded.SelectNodes("//data");
  for (Node data : elements) {
    uint64_t offset = 0;
    ReadRecordAttribute(data, "binOffset", &offset);
    // The offsets count from 0 through the stored bytes, and each stored byte takes two digits in
    // the text, so an offset stays below the text's length.
    EXPECT_LT(offset, text.size()) << "a memory address in the text";
  }
  BinSectionMap blocks;
  ASSERT_EQ(CalibSetFile::TakeInlineBlocks(loaded, &blocks), 1);
  const std::vector<std::pair<const uint8_t*, size_t>> expected = {
      {reinterpret_cast<const uint8_t*>(fixture.smooth.data()), fixture.smooth.size() * 4},
      {fixture.noise.data(), fixture.noise.size()},
      {fixture.plain.data(), fixture.plain.size()}};
  for (size_t i = 0; i < expected.size(); ++i) {
    Bytes back(expected[i].second);
    const DataBlockResult taken = TakeDataBlock(elements[i], &blocks, back.data(), back.size());
    EXPECT_TRUE(taken.complete) << i;
    EXPECT_EQ(std::memcmp(back.data(), expected[i].first, back.size()), 0) << i;
  }
  // Damaged digits are refused whole.
  Node first = loaded.SelectNodes("//data")[0];
  // Swaps two digits for two characters, so the length still fits binSize and it is the check of
  // the single digits that refuses: 'G' is no hexadecimal digit.
  first.SetText("0G" + first.Text().substr(2));
  EXPECT_EQ(CalibSetFile::TakeInlineBlocks(loaded, &blocks), -1);
  EXPECT_TRUE(blocks.empty());
}

TEST(CalibSetFile, OverlappingBlocksAreRefusedBeforeTheyAreRead) {
  TempFolder folder;
  SetFixture fixture(600, 200);
  const std::string whole = folder.File("whole.lws");
  // Stored raw, so the sizes are known: 2400, 200 and 100 bytes at offsets 0, 2400 and 2600. The
  // second block is changed to offset 1 and size 2699. It ends at 2700, within the 2736 bytes
  // behind the text, but 2400 + 2699 = 5099 bytes held exceed them, and LoadBlocks refuses.
  ASSERT_EQ(CalibSetFile::Save(whole, &fixture.document, Param(false)), 1);
  const Bytes file = ReadAll(whole);
  const std::u16string text = CalibSetFile::Text(fixture.document);
  auto value = [&](int i, const char* name) {
    return fixture.document.SelectNodes("//data")[i].Attribute(name).value();
  };
  // The second block starts one byte into the first and runs to the real last block's end:
  // every block lies in the file and the end record follows, but the blocks would hold more
  // bytes than the file.
  const uint64_t start = std::stoull(value(0, "binOffset")) + 1;
  const uint64_t end = std::stoull(value(2, "binOffset")) + std::stoull(value(2, "binSize"));
  std::u16string changed = text;
  for (auto [name, to] : {std::pair{"binOffset", start}, std::pair{"binSize", end - start}}) {
    const std::u16string from =
        lwos::xml::Utf8ToUtf16(std::string(name) + "=\"" + value(1, name) + "\"");
    const size_t at = changed.find(from);
    ASSERT_NE(at, std::u16string::npos);
    changed.replace(at, from.size(),
                    lwos::xml::Utf8ToUtf16(std::string(name) + "=\"" + TwentyDigitText(to) + "\""));
  }
  Bytes bytes = Utf16Le(changed);
  // Twenty digits replace twenty digits. If the text changed its length, the blocks behind it
  // would shift and the file could be refused for another reason.
  ASSERT_EQ(bytes.size(), text.size() * 2);
  bytes.insert(bytes.end(), file.begin() + static_cast<ptrdiff_t>(bytes.size()), file.end());
  const std::string path = folder.File("overlap.lws");
  WriteAll(path, bytes, bytes.size());
  Document loaded;
  BinSectionMap blocks;
  uint32_t error = 0;
  EXPECT_EQ(CalibSetFile::Load(path, &loaded, &blocks, &error), -1);
  EXPECT_TRUE(blocks.empty());
}

TEST(CalibSetFile, RefusesBlocksOutsideTheFile) {
  TempFolder folder;
  SetFixture fixture(600, 200);
  const std::string whole = folder.File("whole.lws");
  ASSERT_EQ(CalibSetFile::Save(whole, &fixture.document, Param(true)), 1);
  const Bytes file = ReadAll(whole);
  const uint64_t fileSize = file.size();
  const std::u16string text = CalibSetFile::Text(fixture.document);
  const std::string first =
      fixture.document.SelectNodes("//data")[0].Attribute("binOffset").value();
  const std::string firstSize =
      fixture.document.SelectNodes("//data")[0].Attribute("binSize").value();
  struct Case {
    const char* what;
    std::string attribute;
    std::string from;
    std::string to;
  };
  // Each case breaks one number of the first block and leaves the rest intact. The largest 64-bit
  // value has exactly 20 digits, so it fits the field; LoadBlocks compares it with the room left
  // after the offset and adds nothing to it that could wrap.
  const Case cases[] = {
      {"offset past the end", "binOffset", first, TwentyDigitText(fileSize)},
      {"offset far past the end", "binOffset", first, TwentyDigitText(1ull << 40)},
      {"size past the end", "binSize", firstSize, TwentyDigitText(fileSize)},
      {"largest size", "binSize", firstSize, TwentyDigitText(UINT64_MAX)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string from = lwos::xml::Utf8ToUtf16(c.attribute + "=\"" + c.from + "\"");
    const std::u16string to = lwos::xml::Utf8ToUtf16(c.attribute + "=\"" + c.to + "\"");
    std::u16string changed = text;
    // The empty block also carries offset 0, but the search returns the earliest match, which is
    // the first block's.
    const size_t at = changed.find(from);
    ASSERT_NE(at, std::u16string::npos);
    changed.replace(at, from.size(), to);
    Bytes bytes = Utf16Le(changed);
    ASSERT_EQ(bytes.size(), text.size() * 2);
    bytes.insert(bytes.end(), file.begin() + static_cast<ptrdiff_t>(bytes.size()), file.end());
    const std::string path = folder.File("bad.lws");
    WriteAll(path, bytes, bytes.size());
    Document loaded;
    BinSectionMap blocks;
    uint32_t error = 0;
    EXPECT_EQ(CalibSetFile::Load(path, &loaded, &blocks, &error), -1);
    EXPECT_EQ(error, CalibSetFile::kErrorUnreadable);
    EXPECT_TRUE(blocks.empty());
  }
}

TEST(CalibSetFile, TextLimitsAndNulCharacters) {
  TempFolder folder;
  // No closing tag within the character limit: refused without reading on.
  {
    const std::string path = folder.File("long.lws");
    // Each pair of bytes forms one character, never part of the tag. The 64 bytes beyond the limit
    // make sure that the limit ends the reading, not the end of the file.
    WriteAll(path, Bytes(2 * CalibSetFile::kMaxTextChars + 64, 'a'),
             2 * CalibSetFile::kMaxTextChars + 64);
    Document loaded;
    BinSectionMap blocks;
    uint32_t error = 0;
    EXPECT_EQ(CalibSetFile::Load(path, &loaded, &blocks, &error), -1);
    EXPECT_EQ(error, CalibSetFile::kErrorUnreadable);
  }
  // NUL characters inside the text are dropped; the set still loads.
  {
    Bytes bytes = Utf16Le(u"<?xml version=\"1.0\"?>\r\n<orvane><a/>");
    // Four zero bytes are two NUL characters. They count towards the character limit but do not
    // reach the parser.
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    const Bytes rest = Utf16Le(u"<padding>--</padding></orvane>\r\n");
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    // With no `data` elements the end of the blocks is 0, so the end record is expected directly
    // behind the text's line end.
    bytes.insert(bytes.end(), 32, 0);
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    const std::string path = folder.File("nul.lws");
    WriteAll(path, bytes, bytes.size());
    Document loaded;
    BinSectionMap blocks;
    uint32_t error = 0;
    EXPECT_EQ(CalibSetFile::Load(path, &loaded, &blocks, &error), 1);
    EXPECT_TRUE(loaded.SelectSingleNode("/orvane/a"));
  }
}

TEST(CalibSetFile, AFailedSaveLeavesNoFileAndNoTemporary) {
  TempFolder folder;
  SetFixture fixture;
  EXPECT_EQ(CalibSetFile::Save(folder.File("missing/set.lws"), &fixture.document, Param(true)), -1);
  // Also shows that the save did not create the missing folder.
  EXPECT_EQ(folder.Entries(), 0u);
}

TEST(CalibSetFile, ASaveKilledMidwayLeavesTheOldFile) {
  TempFolder folder;
  const std::string path = folder.File("set.lws");
  SetFixture old(600, 200);
  ASSERT_EQ(CalibSetFile::Save(path, &old.document, Param(true)), 1);
  const Bytes before = ReadAll(path);

  // The watch is set up before the fork, so the child's first write cannot be missed. It covers
  // the folder because the full name of the temporary is not known beforehand.
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, std::filesystem::path(path).parent_path().c_str(), IN_MODIFY),
            0);
  // Large enough that the save is still compressing when its temporary first grows.
  SetFixture large(size_t{8} << 20, 3000);
  // The child works on its own copy of the memory, in which the addresses held by the document
  // stay valid.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CalibSetBlockParam slow = Param(true);
    slow.level = 9;
    // _exit ends the child without running the exit handlers or flushing the stream buffers it
    // inherited from the test process.
    _exit(CalibSetFile::Save(path, &large.document, slow) == 1 ? 0 : 1);
  }
  bool grew = false;
  alignas(inotify_event) char events[4096];
  while (!grew) {
    pollfd ready{watch, POLLIN, 0};
    // Waits at most 30 s for the next event; a timeout or an error leaves grew false, which is
    // reported after the child has been cleaned up.
    if (poll(&ready, 1, 30000) != 1) break;
    const ssize_t got = read(watch, events, sizeof(events));
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && std::string(event->name).starts_with(".set.lws.lwsave-")) grew = true;
      // Events vary in length: a fixed header followed by len bytes of name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  // Killed and reaped before the assertions, so that a failing one leaves no child behind.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(watch);
  ASSERT_TRUE(grew) << "the save's temporary never grew within 30 s";
  // A child that had already finished would show a normal exit here, and the comparison below
  // would say nothing about an interrupted save.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before it was killed";
  EXPECT_EQ(ReadAll(path), before);
  // The killed save's temporary is what the next start removes.
  EXPECT_EQ(lw::RemoveStaleTemporaries(std::filesystem::path(path).parent_path().c_str()), 1);
  // The one entry left is the old set file.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()),
                    std::filesystem::directory_iterator()),
      1);
  Document loaded;
  BinSectionMap blocks;
  uint32_t error = 0;
  EXPECT_EQ(CalibSetFile::Load(path, &loaded, &blocks, &error), 1);
  EXPECT_EQ(blocks.size(), 3u);
}

TEST(CalibSetFile, BlockParamFromTheSaveOptions) {
  SLWXmlFileSaveParam save;
  // Above the range, so it is clamped to 9; a start-up set ignores the option and gets 1. The 0
  // set further down is clamped up to 1.
  save.iCompressLevel = 12;
  EXPECT_EQ(CalibSetFile::BlockParam(save, false).level, 9);
  EXPECT_EQ(CalibSetFile::BlockParam(save, true).level, 1);
  save.iCompressLevel = 0;
  save.bUseCompressedXmlFiles = 0;
  const CalibSetBlockParam param = CalibSetFile::BlockParam(save, false);
  EXPECT_EQ(param.level, 1);
  EXPECT_FALSE(param.compressed);
}

}  // namespace
}  // namespace lw

#include "core/api/calibset/calib_set_file_blocks.h"

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/parallel_deflate.h"
#include "core/runtime/files/record_xml.h"

namespace lw {
namespace {

using lwos::xml::Node;

constexpr std::u16string_view kLineEnd = u"\r\n";

std::array<uint8_t, CalibSetFile::kEndRecordSize> EndRecord() {
  std::array<uint8_t, CalibSetFile::kEndRecordSize> record{};
  record[32] = 1;
  return record;
}

bool WriteBytes(FILE* file, const void* bytes, size_t size) {
  return size == 0 || std::fwrite(bytes, 1, size, file) == size;
}

// UTF-16 little-endian bytes of text, whatever the host's byte order.
std::vector<uint8_t> TextBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return bytes;
}

// A present attribute's unsigned value, 0 otherwise.
uint64_t Unsigned64(const Node& element, std::string_view name) {
  uint64_t value = 0;
  ReadRecordAttribute(element, name, &value);
  return value;
}

// The padding's text shortened or lengthened by the characters the text grew or shrank, so
// that the text has byteLength bytes again. False when the padding cannot absorb it.
bool RestoreTextLength(lwos::xml::Document* document, size_t byteLength, std::u16string* text) {
  Node padding = document->SelectSingleNode("//orvane/padding");
  if (!padding) return false;
  const int64_t have = static_cast<int64_t>(padding.Text().size());
  const int64_t grown = (static_cast<int64_t>(text->size() * 2) - static_cast<int64_t>(byteLength));
  if (grown % 2 != 0 || grown / 2 > have) return false;
  padding.SetText(std::string(static_cast<size_t>(have - grown / 2), '-'));
  *text = CalibSetFile::Text(*document);
  return text->size() * 2 == byteLength;
}

// The file's length, its position left where it was; -1 when it cannot be told.
int64_t FileLength(FILE* file) {
  const off_t here = ftello(file);
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(file);
  if (fseeko(file, here, SEEK_SET) != 0) return -1;
  return end;
}

// Reads the text from the file's position up to the root's closing tag and the line end after
// it. NUL characters are counted but not kept. False when the tag is not found within the
// limit or the file ends before the line end.
bool ReadText(FILE* file, std::u16string* text) {
  const std::u16string_view tag = CalibSetFile::kClosingTag;
  text->clear();
  auto next = [file](char16_t* c) {
    const int low = std::getc(file);
    if (low == EOF) return false;
    const int high = std::getc(file);
    if (high == EOF) return false;
    *c = static_cast<char16_t>(low | (high << 8));
    return true;
  };
  bool closed = false;
  for (uint64_t read = 0; read < CalibSetFile::kMaxTextChars && !closed; ++read) {
    char16_t c = 0;
    if (!next(&c)) return false;
    if (c == 0) continue;
    text->push_back(c);
    closed = text->size() >= tag.size() &&
             std::u16string_view(*text).substr(text->size() - tag.size()) == tag;
  }
  if (!closed) return false;
  // The line end behind the tag, whatever it holds; without it the file has no binary area.
  char16_t lineEnd[2];
  return next(&lineEnd[0]) && next(&lineEnd[1]);
}

}  // namespace

CalibSetBlockParam CalibSetFile::BlockParam(const SLWXmlFileSaveParam& save, bool startUpSet) {
  CalibSetBlockParam param;
  param.compressed = save.bUseCompressedXmlFiles != 0;
  param.level = startUpSet ? 1 : std::clamp<int32_t>(save.iCompressLevel, 1, 9);
  return param;
}

void CalibSetFile::AppendPadding(lwos::xml::Document* document) {
  Node padding = AppendRecordElement(document->DocumentElement(), "padding");
  padding.SetText(std::string(kPaddingLength, '-'));
}

std::u16string CalibSetFile::Text(const lwos::xml::Document& document) {
  std::u16string text = document.ToUtf16(false);
  // The declaration stands on its own line.
  if (text.starts_with(u"<?xml")) {
    const size_t end = text.find(u"?>");
    if (end != std::u16string::npos &&
        std::u16string_view(text).substr(end + 2, kLineEnd.size()) != kLineEnd) {
      text.insert(end + 2, kLineEnd);
    }
  }
  if (!text.ends_with(kLineEnd)) text.append(kLineEnd);
  return text;
}

int CalibSetFile::StoreBlocks(Node root, FILE* file, uint64_t base,
                              const CalibSetBlockParam& param) {
  const int level = std::clamp<int32_t>(param.level, 1, 9);
  std::vector<uint8_t> buffer;  // grows to the largest compressed block and is reused
  const lwos::xml::NodeList blocks = root.SelectNodes("descendant-or-self::data");
  // Each block is one step of 100 / (n + 2) percent; the first step is reported before them.
  const float step = 100.0f / static_cast<float>(blocks.size() + 2);
  float percent = step;
  if (param.progress != nullptr) param.progress->Percent(static_cast<int32_t>(percent));
  for (Node data : blocks) {
    if (param.progress != nullptr && data != blocks.front()) {
      percent += step;
      param.progress->Percent(static_cast<int32_t>(percent));
    }
    const uint64_t size = Unsigned64(data, "binSize");
    const uint64_t address = Unsigned64(data, "binOffset");
    if (size == 0 && address != 0) {
      // An empty block keeps no memory address in the file: two saves of one content are equal.
      SetRecordAttribute(data, "binOffset", RecordValue::Digits20(0));
      continue;
    }
    if (size == 0 || address == 0) continue;
    const bool allowsCompression = data.Attribute("bCompressed").has_value();
    const auto* raw = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
    const uint8_t* stored = raw;
    uint64_t storedSize = size;
    bool compressed = false;
    if (param.compressed && allowsCompression) {
      try {
        if (buffer.size() < size) buffer.resize(size);
      } catch (const std::bad_alloc&) {
        return -1;
      }
      // A block that does not get smaller than its raw bytes is stored as it is. Large blocks
      // are compressed on several threads into one zlib stream.
      size_t produced = 0;
      if (size > 1 && ParallelCompress(raw, static_cast<size_t>(size), level, buffer.data(),
                                       static_cast<size_t>(size - 1), &produced)) {
        stored = buffer.data();
        storedSize = produced;
        compressed = true;
      }
    }
    const off_t position = ftello(file);
    if (position < 0 || static_cast<uint64_t>(position) < base) return -1;
    if (!WriteBytes(file, stored, static_cast<size_t>(storedSize))) return -1;
    SetRecordAttribute(data, "binOffset",
                       RecordValue::Digits20(static_cast<uint64_t>(position) - base));
    SetRecordAttribute(data, "binSize", RecordValue::Digits20(storedSize));
    if (allowsCompression) SetRecordAttribute(data, "bCompressed", RecordValue::Int(compressed));
  }
  if (param.progress != nullptr && !blocks.empty()) {
    percent += step;
    param.progress->Percent(static_cast<int32_t>(percent));
  }
  return 1;
}

int CalibSetFile::Write(lwos::xml::Document* document, FILE* file,
                        const CalibSetBlockParam& param) {
  if (document == nullptr || file == nullptr) return -1;
  const off_t start = ftello(file);
  if (start < 0) return -1;
  const std::u16string first = Text(*document);
  const size_t textBytes = first.size() * 2;
  if (!WriteBytes(file, TextBytes(first).data(), textBytes)) {
    if (param.progress != nullptr) param.progress->Step(8, 100);
    return -1;
  }
  if (param.progress != nullptr) param.progress->Step(5, 0);
  const int stored =
      StoreBlocks(document->Root(), file, static_cast<uint64_t>(start) + textBytes, param);
  if (stored != 1 && param.progress != nullptr) param.progress->StepValue(8, -1);
  bool ok = stored == 1;
  if (ok) {
    std::u16string second = Text(*document);
    ok = (second.size() * 2 == textBytes || RestoreTextLength(document, textBytes, &second)) &&
         fseeko(file, start, SEEK_SET) == 0 &&
         WriteBytes(file, TextBytes(second).data(), textBytes) && fseeko(file, 0, SEEK_END) == 0;
  }
  const auto end = EndRecord();
  ok = WriteBytes(file, end.data(), end.size()) && ok;
  ok = std::fflush(file) == 0 && ok;
  if (param.progress != nullptr) param.progress->Percent(100);
  return ok ? 1 : -1;
}

int CalibSetFile::Save(const std::string& path, lwos::xml::Document* document,
                       const CalibSetBlockParam& param) {
  AtomicFile out(path.c_str());
  if (out.stream() == nullptr) return -1;
  if (Write(document, out.stream(), param) != 1) return -1;
  return out.Commit() ? 1 : -1;
}

int CalibSetFile::InlineBlocks(lwos::xml::Document* document, const CalibSetBlockParam& param) {
  char* stored = nullptr;
  size_t storedSize = 0;
  FILE* memory = open_memstream(&stored, &storedSize);
  if (memory == nullptr) return -1;
  const int written = StoreBlocks(document->Root(), memory, 0, param);
  const bool flushed = std::fclose(memory) == 0;
  std::unique_ptr<char, decltype(&std::free)> bytes(stored, &std::free);
  if (written != 1 || !flushed) return -1;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  try {
    for (Node data : document->Root().SelectNodes("descendant-or-self::data")) {
      const uint64_t size = Unsigned64(data, "binSize");
      const uint64_t offset = Unsigned64(data, "binOffset");
      if (size == 0 || offset > storedSize || size > storedSize - offset) continue;
      std::string digits(static_cast<size_t>(size) * 2, '0');
      for (uint64_t i = 0; i < size; ++i) {
        const auto byte = static_cast<uint8_t>(stored[offset + i]);
        digits[2 * i] = kDigits[byte >> 4];
        digits[2 * i + 1] = kDigits[byte & 0xF];
      }
      data.SetText(digits);
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

int CalibSetFile::TakeInlineBlocks(const lwos::xml::Document& document, BinSectionMap* blocks) {
  blocks->clear();
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  try {
    for (Node data : document.Root().SelectNodes("descendant-or-self::data")) {
      const uint64_t size = Unsigned64(data, "binSize");
      if (size == 0) continue;
      const uint64_t offset = Unsigned64(data, "binOffset");
      const std::string digits = data.Text();
      if (digits.size() % 2 != 0 || digits.size() / 2 < size || blocks->contains(offset)) {
        blocks->clear();
        return -1;
      }
      BinSectionBlock block;
      block.size = digits.size() / 2;
      block.bytes.reset(new uint8_t[block.size]);
      for (uint64_t i = 0; i < block.size; ++i) {
        const int high = nibble(digits[2 * i]);
        const int low = nibble(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
          blocks->clear();
          return -1;
        }
        block.bytes[i] = static_cast<uint8_t>(high << 4 | low);
      }
      (*blocks)[offset] = std::move(block);
    }
  } catch (const std::bad_alloc&) {
    blocks->clear();
    return -1;
  }
  return 1;
}

int CalibSetFile::LoadBlocks(Node root, FILE* file, uint64_t base, uint64_t end,
                             BinSectionMap* blocks, uint64_t* blocksEnd) {
  uint64_t last = 0;
  uint64_t held = 0;  // bytes of the distinct blocks read so far
  auto refuse = [blocks] {
    blocks->clear();
    return -1;
  };
  for (Node data : root.SelectNodes("descendant-or-self::data")) {
    const uint64_t size = Unsigned64(data, "binSize");
    const uint64_t offset = Unsigned64(data, "binOffset");
    if (size == 0) continue;
    // On Linux a seek past the end succeeds: the block's place is checked against the length.
    if (end < base || offset > end - base || size > end - base - offset) return refuse();
    last = std::max(last, offset + size);
    if (blocks->contains(offset)) continue;  // an element sharing a block: the first one's bytes
    // Distinct blocks that together hold more than the file must overlap: refused, so that a
    // file never costs more memory than its own length.
    held += size;
    if (held > end - base) return refuse();
    BinSectionBlock block;
    try {
      block.bytes.reset(new uint8_t[size]);
    } catch (const std::bad_alloc&) {
      return refuse();
    }
    block.size = size;
    if (fseeko(file, static_cast<off_t>(base + offset), SEEK_SET) != 0 ||
        std::fread(block.bytes.get(), 1, size, file) != size) {
      return refuse();
    }
    (*blocks)[offset] = std::move(block);
  }
  if (blocksEnd != nullptr) *blocksEnd = last;
  return 1;
}

int CalibSetFile::Read(FILE* file, lwos::xml::Document* document, BinSectionMap* blocks,
                       uint32_t* error) {
  auto fail = [&] {
    if (error != nullptr) *error |= kErrorUnreadable;
    if (document != nullptr) *document = lwos::xml::Document();
    if (blocks != nullptr) blocks->clear();
    return -1;
  };
  if (file == nullptr || document == nullptr || blocks == nullptr) return fail();
  blocks->clear();
  const int64_t length = FileLength(file);
  if (length < 0) return fail();
  std::u16string text;
  if (!ReadText(file, &text)) return fail();
  const off_t base = ftello(file);
  if (base < 0 || !document->LoadXml(text)) return fail();
  uint64_t blocksEnd = 0;
  if (LoadBlocks(document->Root(), file, static_cast<uint64_t>(base), static_cast<uint64_t>(length),
                 blocks, &blocksEnd) != 1) {
    return fail();
  }
  // The end record follows the last block: without it the file was cut or never finished.
  const uint64_t endRecordAt = static_cast<uint64_t>(base) + blocksEnd;
  std::array<uint8_t, kEndRecordSize> record{};
  if (static_cast<uint64_t>(length) - endRecordAt < kEndRecordSize ||
      fseeko(file, static_cast<off_t>(endRecordAt), SEEK_SET) != 0 ||
      std::fread(record.data(), 1, record.size(), file) != record.size() || record != EndRecord()) {
    return fail();
  }
  return 1;
}

int CalibSetFile::Load(const std::string& path, lwos::xml::Document* document,
                       BinSectionMap* blocks, uint32_t* error) {
  FILE* file = OpenForReading(path.c_str());
  if (file == nullptr) {
    if (error != nullptr) *error |= kErrorUnreadable;
    return -1;
  }
  const int result = Read(file, document, blocks, error);
  std::fclose(file);
  return result;
}

}  // namespace lw

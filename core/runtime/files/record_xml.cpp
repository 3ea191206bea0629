/*
 * Converts typed record values to and from XML attributes and moves binary payloads between `data`
 * elements and the block map. Writers turn a RecordValue into text by its kind and set it on the
 * element; the numeric readers share one template that stores into the field only after a
 * successful conversion. FindDataBlock and TakeDataBlock resolve a `data` element through the same
 * reference reader, so they agree on which elements name a block. Finding leaves the map alone,
 * while taking erases the entry, so a size check with DataBlockCanFill has to come before the
 * take.
 */
#include "core/runtime/files/record_xml.h"

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/xml/variant.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

void RequireElement(const Node& element) {
  if (element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
}

// Shared body of the numeric readers. A null field raises E_POINTER even when the attribute is
// absent, so the mistake doesn't depend on the document. The field is assigned last, which is what
// keeps its old value on a false return.
template <typename T, typename Convert>
bool ReadConverted(const Node& element, std::string_view name, T* field, Convert convert) {
  RequireElement(element);
  if (field == nullptr) throw DomError(lwos::xml::E_POINTER);
  const std::optional<std::string> text = element.Attribute(name);
  if (!text) return false;
  const auto value = convert(*text);
  if (!value) return false;
  *field = static_cast<T>(*value);
  return true;
}

}  // namespace

std::string TwentyDigitText(uint64_t value) {
  char text[32];
  // The largest 64-bit value has exactly 20 digits, so the width is never exceeded and the buffer
  // has room for the terminator.
  std::snprintf(text, sizeof(text), "%020" PRIu64, value);
  return text;
}

std::string RecordValueText(const RecordValue& value) {
  // The integer kinds share one int64_t, so each case narrows back to its own width first: UI4
  // 4294967295 is held as a positive number and must not pass through int32_t.
  switch (value.kind) {
    case RecordKind::kInt:
    case RecordKind::kI4:
      return lwos::xml::FormatInt32(static_cast<int32_t>(value.integer));
    case RecordKind::kUI4:
      return lwos::xml::FormatUInt32(static_cast<uint32_t>(value.integer));
    case RecordKind::kUI1:
      return lwos::xml::FormatUInt32(static_cast<uint8_t>(value.integer));
    case RecordKind::kI8:
      return lwos::xml::FormatInt64(value.integer);
    case RecordKind::kFloat:
      return lwos::xml::FormatFloat(static_cast<float>(value.real));
    case RecordKind::kDouble:
      return lwos::xml::FormatDouble(value.real);
    case RecordKind::kText:
      return lwos::xml::Utf16ToUtf8(value.text);
    case RecordKind::kUInt64:
      return lwos::xml::FormatUInt64(value.unsigned64);
    case RecordKind::kDigits20:
      return TwentyDigitText(value.unsigned64);
  }
  // Reached only when kind holds a value outside the enumeration.
  return {};
}

Node AppendRecordElement(Node parent, std::string_view name) {
  RequireElement(parent);
  return parent.AppendElement(name);
}

void SetRecordAttribute(Node element, std::string_view name, const RecordValue& value) {
  RequireElement(element);
  // Text is handed over as UTF-16 directly and skips the UTF-8 conversion RecordValueText would
  // make.
  if (value.kind == RecordKind::kText) {
    element.SetAttribute(name, std::u16string_view(value.text));
  } else {
    element.SetAttribute(name, RecordValueText(value));
  }
}

Node AppendDataBlock(Node element, const void* first, uint64_t size) {
  Node data = AppendRecordElement(element, "data");
  SetRecordAttribute(data, "binOffset", RecordValue::Digits20(reinterpret_cast<uintptr_t>(first)));
  SetRecordAttribute(data, "binSize", RecordValue::Digits20(size));
  SetRecordAttribute(data, "bCompressed", RecordValue::Int(1));
  return data;
}

bool ReadRecordAttribute(const Node& element, std::string_view name, int32_t* field) {
  return ReadConverted(element, name, field,
                       [](const std::string& t) { return lwos::xml::ToInt32(t); });
}

bool ReadRecordAttribute(const Node& element, std::string_view name, uint32_t* field) {
  return ReadConverted(element, name, field,
                       [](const std::string& t) { return lwos::xml::ToUInt32(t); });
}

bool ReadRecordAttribute(const Node& element, std::string_view name, uint8_t* field) {
  return ReadConverted(element, name, field, [](const std::string& t) -> std::optional<uint32_t> {
    // Converted at 32 bits and checked here, because the cast in ReadConverted would otherwise
    // store 256 as 0 and report success.
    const std::optional<uint32_t> value = lwos::xml::ToUInt32(t);
    if (!value || *value > 255) return std::nullopt;  // outside the 8-bit range
    return value;
  });
}

bool ReadRecordAttribute(const Node& element, std::string_view name, int64_t* field) {
  return ReadConverted(element, name, field,
                       [](const std::string& t) { return lwos::xml::ToInt64(t); });
}

bool ReadRecordAttribute(const Node& element, std::string_view name, uint64_t* field) {
  return ReadConverted(element, name, field,
                       [](const std::string& t) { return lwos::xml::ToUInt64(t); });
}

bool ReadRecordAttribute(const Node& element, std::string_view name, float* field) {
  return ReadConverted(element, name, field,
                       [](const std::string& t) { return lwos::xml::ToFloat(t); });
}

bool ReadRecordAttribute(const Node& element, std::string_view name, double* field) {
  return ReadConverted(element, name, field,
                       [](const std::string& t) { return lwos::xml::ToDouble(t); });
}

std::optional<std::u16string> ReadRecordText(const Node& element, std::string_view name) {
  RequireElement(element);
  return element.Attribute16(name);
}

RecordTextResult ReadRecordTextField(const Node& element, std::string_view name, char16_t* field,
                                     size_t capacity) {
  if (field == nullptr || capacity == 0) throw DomError(lwos::xml::E_POINTER);
  const std::optional<std::u16string> text = ReadRecordText(element, name);
  if (!text) return RecordTextResult::kAbsent;
  // A text holding a NUL ends there, as a wide string does.
  const size_t length = std::min(text->size(), std::char_traits<char16_t>::length(text->c_str()));
  // The terminator needs a unit too: a text of 4 units is refused at capacity 4 and taken at 5.
  if (length + 1 > capacity) return RecordTextResult::kTooLong;
  std::memcpy(field, text->data(), length * sizeof(char16_t));
  // Writes the terminator as well, since length is below capacity here.
  std::fill(field + length, field + capacity, u'\0');
  return RecordTextResult::kTaken;
}

Node FindRecordChild(const Node& element, std::string_view name) {
  RequireElement(element);
  return element.SelectSingleNode(name);
}

lwos::xml::NodeList FindRecordChildren(const Node& element, std::string_view name) {
  RequireElement(element);
  return element.SelectNodes(name);
}

namespace {

// Deflate codes a run of 258 bytes in at best 2 bits: no stream inflates to more than this many
// times its length.
constexpr uint64_t kMaxInflateRatio = 1032;

struct BlockReference {
  uint64_t binSize = 0;
  uint64_t binOffset = 0;
  int32_t compressed = 0;
};

// binSize, binOffset and bCompressed; nothing when the reference names no block.
std::optional<BlockReference> ReadBlockReference(const Node& data) {
  RequireElement(data);
  BlockReference reference;
  const bool haveSize = ReadRecordAttribute(data, "binSize", &reference.binSize);
  const bool haveOffset = ReadRecordAttribute(data, "binOffset", &reference.binOffset);
  // The result is ignored on purpose: without a readable bCompressed the field keeps 0 and the
  // block counts as raw.
  ReadRecordAttribute(data, "bCompressed", &reference.compressed);
  if (!haveSize || !haveOffset || reference.binSize == 0) return std::nullopt;
  return reference;
}

}  // namespace

std::optional<DataBlockInfo> FindDataBlock(const Node& data, const BinSectionMap* map) {
  const std::optional<BlockReference> reference = ReadBlockReference(data);
  if (!reference || map == nullptr) return std::nullopt;
  const auto found = map->find(reference->binOffset);
  if (found == map->end()) return std::nullopt;
  const BinSectionBlock& block = found->second;
  DataBlockInfo info;
  // A block without bytes is still reported, with 0 stored bytes; an empty result means that no
  // block was found.
  info.storedBytes = block.bytes != nullptr ? std::min(reference->binSize, block.size) : 0;
  info.compressed = reference->compressed != 0;
  return info;
}

bool DataBlockCanFill(const DataBlockInfo& block, uint64_t bytes) {
  if (!block.compressed) return block.storedBytes >= bytes;
  // Dividing avoids the overflow that multiplying storedBytes by the ratio could cause. With 2
  // stored bytes, a request for 2063 gives quotient 1 and passes, while 2064 gives 2 and is
  // refused.
  return block.storedBytes > 0 && bytes / kMaxInflateRatio < block.storedBytes;
}

DataBlockResult TakeDataBlock(const Node& data, BinSectionMap* map, void* destination,
                              uint64_t destinationSize) {
  const std::optional<BlockReference> reference = ReadBlockReference(data);
  DataBlockResult result;
  if (!reference || map == nullptr) return result;
  const uint64_t binSize = reference->binSize;
  const int32_t compressed = reference->compressed;
  const auto found = map->find(reference->binOffset);
  if (found == map->end()) return result;
  // Set as soon as the entry is found: a null destination or a block without bytes still counts as
  // a block, and is still erased below.
  result.hadBlock = true;
  const BinSectionBlock& block = found->second;
  // A binSize beyond the bytes actually stored is not trusted.
  const uint64_t stored = block.bytes != nullptr ? std::min(binSize, block.size) : 0;
  if (destination != nullptr && destinationSize > 0 && stored > 0) {
    auto* out = static_cast<uint8_t*>(destination);
    if (compressed != 0) {
      // zlib counts in uLong; a destination beyond that is filled as far as it counts.
      uLongf produced = static_cast<uLongf>(
          std::min<uint64_t>(destinationSize, std::numeric_limits<uLong>::max()));
      uLong consumed =
          static_cast<uLong>(std::min<uint64_t>(stored, std::numeric_limits<uLong>::max()));
      // uncompress2 stops at the destination's end (Z_BUF_ERROR) and at a block cut short
      // (Z_DATA_ERROR or Z_BUF_ERROR); produced is what it wrote either way.
      result.complete = uncompress2(out, &produced, block.bytes.get(), &consumed) == Z_OK;
      result.written = produced;
    } else {
      // For a raw block complete means copied, not that the destination is full: 50 stored bytes
      // for a destination of 100 give written 50 and complete true. A caller that needs the full
      // size has to compare written.
      const uint64_t n = std::min(stored, destinationSize);
      std::memcpy(out, block.bytes.get(), static_cast<size_t>(n));
      result.written = n;
      result.complete = true;
    }
  }
  // Must stay last, because block refers into this entry and its bytes are freed with it.
  map->erase(found);
  return result;
}

void NudgeFraction(float* field) {
  if (field == nullptr) return;
  const double value = *field;
  double whole = 0.0;
  // The sum is formed in double and rounded to float once. Near 0.5 that moves the value up by a
  // step or two; at 2.5 neighbouring floats lie about 2.4e-7 apart, so the sum rounds back to 2.5.
  // A negative fraction moves towards zero. An infinity has no fractional part and stays.
  if (std::modf(value, &whole) != 0.0) {
    *field = static_cast<float>(value + static_cast<double>(1e-7f));
  }
}

}  // namespace lw

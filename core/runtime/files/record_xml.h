#pragma once
// What every record writer and reader of calibration-set XML (and of the core's other XML
// files) shares: a record is handed the element it writes into or reads from, adds typed
// attributes and child elements to it, and keeps its binary payloads out of the text as `data`
// elements that refer to blocks behind the XML text.
//
// Attribute text: numbers are written and read without the process locale (a decimal point,
// no group separators, floats with up to 7 significant digits, doubles with up to 15). An
// absent attribute, or one whose text does not convert to the field's kind, leaves the field
// as it was.
//
// Failures of the DOM (an empty element handle, no memory) raise lwos::xml::DomError with its
// code (E_POINTER for a missing element); nothing here catches it.
//
// Data blocks: a writer names the payload's address and size with AppendDataBlock; the payload
// must stay allocated and unchanged until the calibration-set writer has copied it into the
// file, where binOffset becomes the block's offset behind the XML text and binSize its stored
// length. A reader takes the block back with TakeDataBlock, which frees it in the map.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/files/bin_section_map.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// The value kinds of record attributes. kInt and kI4 give the same text; each record keeps the
// kind it names.
enum class RecordKind { kInt, kI4, kUI4, kUI1, kI8, kFloat, kDouble, kText, kUInt64, kDigits20 };

// One typed attribute value, made with the constructor of its kind.
struct RecordValue {
  RecordKind kind = RecordKind::kInt;
  int64_t integer = 0;      // kInt, kI4, kUI4, kUI1
  uint64_t unsigned64 = 0;  // kUInt64, kDigits20
  double real = 0.0;        // kFloat (the float widened), kDouble
  std::u16string text;      // kText

  static RecordValue Int(int32_t value) { return {RecordKind::kInt, value}; }
  static RecordValue I4(int32_t value) { return {RecordKind::kI4, value}; }
  static RecordValue UI4(uint32_t value) { return {RecordKind::kUI4, value}; }
  static RecordValue UI1(uint8_t value) { return {RecordKind::kUI1, value}; }
  static RecordValue I8(int64_t value) { return {RecordKind::kI8, value}; }
  static RecordValue Float(float value) { return {RecordKind::kFloat, 0, 0, value}; }
  static RecordValue Double(double value) { return {RecordKind::kDouble, 0, 0, value}; }
  static RecordValue Text(std::u16string_view value) {
    return {RecordKind::kText, 0, 0, 0.0, std::u16string(value)};
  }
  static RecordValue UInt64(uint64_t value) { return {RecordKind::kUInt64, 0, value}; }
  // Exactly 20 decimal digits, zero-padded on the left: the block references of `data`.
  static RecordValue Digits20(uint64_t value) { return {RecordKind::kDigits20, 0, value}; }
};

// The attribute text of a value as the document stores it.
std::string RecordValueText(const RecordValue& value);
// "%.20I64u": 20 decimal digits.
std::string TwentyDigitText(uint64_t value);

// Appends a child element `name` as the parent's last child and returns it.
lwos::xml::Node AppendRecordElement(lwos::xml::Node parent, std::string_view name);
// Sets attribute `name` (an attribute of that name is replaced in place; new ones follow those
// already set).
void SetRecordAttribute(lwos::xml::Node element, std::string_view name, const RecordValue& value);

// Appends a `data` child naming a payload: binOffset = the first byte's address, binSize = size
// (20 digits each), bCompressed 1. Returns the `data` element (image planes add attributes).
lwos::xml::Node AppendDataBlock(lwos::xml::Node element, const void* first, uint64_t size);

// Reading. Each returns true when the attribute was present and converted into the field; the
// field is left as it was otherwise. Integers take the default conversion (blanks, sign,
// fractions rounded); floats and doubles the English form.
bool ReadRecordAttribute(const lwos::xml::Node& element, std::string_view name, int32_t* field);
bool ReadRecordAttribute(const lwos::xml::Node& element, std::string_view name, uint32_t* field);
bool ReadRecordAttribute(const lwos::xml::Node& element, std::string_view name, uint8_t* field);
bool ReadRecordAttribute(const lwos::xml::Node& element, std::string_view name, int64_t* field);
bool ReadRecordAttribute(const lwos::xml::Node& element, std::string_view name, uint64_t* field);
bool ReadRecordAttribute(const lwos::xml::Node& element, std::string_view name, float* field);
bool ReadRecordAttribute(const lwos::xml::Node& element, std::string_view name, double* field);
// The attribute's wide text, nothing when absent.
std::optional<std::u16string> ReadRecordText(const lwos::xml::Node& element, std::string_view name);

// Result of reading a text attribute into a fixed-size field.
enum class RecordTextResult { kAbsent, kTaken, kTooLong };
// Copies the text and its terminator into a field of capacity units when it fits (at most
// capacity - 1 units), the rest of the field zeroed; a longer text leaves the field as it was.
RecordTextResult ReadRecordTextField(const lwos::xml::Node& element, std::string_view name,
                                     char16_t* field, size_t capacity);
template <size_t N>
RecordTextResult ReadRecordTextField(const lwos::xml::Node& element, std::string_view name,
                                     char16_t (&field)[N]) {
  return ReadRecordTextField(element, name, field, N);
}

// The first direct child element called name, or an empty handle.
lwos::xml::Node FindRecordChild(const lwos::xml::Node& element, std::string_view name);
// All direct child elements called name, in document order.
lwos::xml::NodeList FindRecordChildren(const lwos::xml::Node& element, std::string_view name);

// What TakeDataBlock found.
struct DataBlockResult {
  bool hadBlock = false;  // the element named a block that the map held
  uint64_t written = 0;   // bytes written into the destination
  // A raw block was copied, or a compressed one inflated to its end within the destination
  // (false when it was cut short, damaged or longer than the destination).
  bool complete = false;
};
// Fills the destination from the block the `data` element refers to: nothing ("no block",
// destination untouched) when binSize or binOffset is absent, binSize is 0 or the map holds no
// block under binOffset. Otherwise a compressed block (bCompressed not 0) is inflated into at
// most destinationSize bytes and a raw one copied, min(binSize, destinationSize) bytes; a block
// whose stored bytes are fewer than binSize gives only the bytes stored. The block is freed and
// its map entry erased either way, so each block is taken once. Never reads past the stored
// block nor writes past the destination.
DataBlockResult TakeDataBlock(const lwos::xml::Node& data, BinSectionMap* map, void* destination,
                              uint64_t destinationSize);

// The block a `data` element refers to, without taking it: its stored bytes (never more than
// binSize) and whether it is compressed. Nothing where TakeDataBlock would find no block.
struct DataBlockInfo {
  uint64_t storedBytes = 0;
  bool compressed = false;
};
std::optional<DataBlockInfo> FindDataBlock(const lwos::xml::Node& data, const BinSectionMap* map);
// True when the block can give bytes bytes: a raw block holds them, a compressed one is long
// enough that deflate could code them (at best 1032 to 1). Readers check it before they make
// room for a count the document names, so that a count that lies costs no memory.
bool DataBlockCanFill(const DataBlockInfo& block, uint64_t bytes);

// A value with a fractional part becomes (float)(value + 1e-7f widened); whole numbers stay.
void NudgeFraction(float* field);

}  // namespace lw

#pragma once
// The calibration-set file (.lws) as a container: the document's text as UTF-16 little-endian
// code units without byte-order mark (the declaration, CR LF, the root element, CR LF), then the
// binary blocks of every `data` element in document order, back to back from offset 0 of the
// binary area, then a 36-byte end record (32 zero bytes and the little-endian value 1).
//
// Writing: the record writers leave each payload's in-memory address in binOffset. The text is
// written first; then every block is copied (or zlib-compressed when compression is on and the
// element carries bCompressed) behind it, and its element rewritten to the stored offset and size
// in 20 digits, so the text keeps its length; finally the text is written again over the first
// one, the `padding` element of the root absorbing any difference in length.
//
// Reading: the text up to the root's closing tag and its line end, then every block into a
// BinSectionMap keyed by binOffset. A file is only taken whole: a text without its line end,
// a block outside the file or an end record missing behind the blocks refuses the file, so a
// cut or overwritten file never loads halfway.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/runtime/files/bin_section_map.h"
#include "core/runtime/records/option_records.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// How the blocks of one write are stored.
// Where a write reports its progress (the process interface's host): step 5 at 0 % after the
// text, then the percent by blocks; step 8 at 100 % when the text fails, step 8 with value -1
// when a block fails; 100 % at the end of every write that got past the text.
class CalibSetWriteProgress {
 public:
  virtual ~CalibSetWriteProgress() = default;
  virtual void Step(int32_t step, int32_t percent) = 0;
  virtual void StepValue(int32_t step, int32_t value) = 0;
  virtual void Percent(int32_t percent) = 0;
};

struct CalibSetBlockParam {
  bool compressed = true;  // compress the blocks whose element carries bCompressed
  int32_t level = 6;       // zlib level, clamped to 1..9
  CalibSetWriteProgress* progress = nullptr;  // none: no reports
};

class CalibSetFile {
 public:
  // The root's closing tag, after which the text ends with one CR LF.
  static constexpr char16_t kClosingTag[] = u"</orvane>";
  // Characters of the `padding` element on the first write.
  static constexpr size_t kPaddingLength = 162;
  // Characters read looking for the closing tag before a text is refused.
  static constexpr uint64_t kMaxTextChars = 8000000;
  static constexpr size_t kEndRecordSize = 36;
  // The error word of a failed read: the document or a block could not be read.
  static constexpr uint32_t kErrorUnreadable = 0x1;

  // The block parameters of the save options: compression as the options say, the level
  // clamped to 1..9, or level 1 for a start-up set.
  static CalibSetBlockParam BlockParam(const SLWXmlFileSaveParam& save, bool startUpSet);

  // Appends the `padding` element (kPaddingLength "-") as the last child of the root element.
  static void AppendPadding(lwos::xml::Document* document);

  // The document's text as the file stores it: declaration, CR LF, root element, CR LF.
  static std::u16string Text(const lwos::xml::Document& document);

  // Writes the whole container into file from its current position: text, blocks, end record.
  // The document's `data` elements are rewritten to their stored blocks. 1 written; -1 when a
  // write fails (after a failed block the end record still follows the blocks written, and the
  // text at the start is not rewritten).
  static int Write(lwos::xml::Document* document, FILE* file, const CalibSetBlockParam& param);
  // Writes the container to path whole: into a temporary beside it, flushed to disk and renamed
  // over it. On failure the old file stays as it was and no temporary is left. 1 or -1.
  static int Save(const std::string& path, lwos::xml::Document* document,
                  const CalibSetBlockParam& param);

  // The text form of a container has no binary area: its blocks go into the text itself, as the
  // hexadecimal digits of their stored bytes inside their `data` elements, whose binOffset then
  // numbers them within the text (never a memory address). 1, or -1 when memory runs out.
  static int InlineBlocks(lwos::xml::Document* document, const CalibSetBlockParam& param);
  // Takes the blocks written into a text form back into blocks, under their numbers; -1 (blocks
  // emptied) when digits are damaged, a block is shorter than its binSize or a number repeats.
  static int TakeInlineBlocks(const lwos::xml::Document& document, BinSectionMap* blocks);

  // Reads a container from file's current position: the document into document (emptied on
  // failure) and its blocks into blocks. 1 read; -1 with *error = kErrorUnreadable when the text
  // has no closing tag within kMaxTextChars characters or is cut before its line end, does not
  // parse, a block does not lie in the file, or the end record does not follow the blocks.
  // Nothing is left in blocks after a failure.
  static int Read(FILE* file, lwos::xml::Document* document, BinSectionMap* blocks,
                  uint32_t* error);
  // Opens path and reads it; -1 (error kErrorUnreadable) when it cannot be opened.
  static int Load(const std::string& path, lwos::xml::Document* document, BinSectionMap* blocks,
                  uint32_t* error);

  // The block pass of the writer: every `data` element below root, in document order, whose
  // binSize and binOffset are not 0 has its binSize bytes taken at the provisional address,
  // stored at file's current position and rewritten to that position minus base. Elements
  // without bCompressed are stored raw and get none; a compressed block that would not be
  // smaller than the raw bytes is stored raw with bCompressed 0. 1, or -1 on a failed write.
  static int StoreBlocks(lwos::xml::Node root, FILE* file, uint64_t base,
                         const CalibSetBlockParam& param);
  // The block pass of the reader: every `data` element below root with a non-zero binSize has
  // its block read from base + binOffset into blocks. Blocks must lie between base and end;
  // *blocksEnd (when given) receives the end of the last block relative to base. 1, or -1
  // (blocks emptied) for a block outside the file or a failed read.
  static int LoadBlocks(lwos::xml::Node root, FILE* file, uint64_t base, uint64_t end,
                        BinSectionMap* blocks, uint64_t* blocksEnd = nullptr);
};

}  // namespace lw

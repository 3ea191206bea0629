/*
 * Builds zero-terminated text in a growable character array: InitXmlText makes room and sets an
 * empty text, then each AppendXmlText adds a piece behind the last and moves the zero.
 */
#include "core/imaging/grid/xml_text_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace lw {

int InitXmlText(XmlTextBuffer* text, uint32_t firstPieceLength) {
  if (text == nullptr) return -1;
  // The extra byte is for the terminating zero. Adding it in 64 bits lets a length of 4294967295
  // become 4294967296 and be refused below instead of wrapping to 0.
  const uint64_t room = std::max<uint64_t>(kXmlTextPieceBytes, uint64_t{firstPieceLength} + 1);
  try {
    if (room > std::numeric_limits<uint32_t>::max() ||
        text->Reserve(static_cast<uint32_t>(room), false) != 1) {
      return -1;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  text->data[0] = '\0';
  text->count = 0;
  return 1;
}

int AppendXmlText(XmlTextBuffer* text, std::string_view piece) {
  if (text == nullptr || text->data == nullptr || text->count < 0) return -1;
  // count is the text length; the terminating zero sits at data[count].
  const uint64_t needed = static_cast<uint64_t>(text->count) + piece.size() + 1;
  if (needed > text->capacity) {
    const uint64_t grown =
        uint64_t{text->capacity} + std::max<uint64_t>(kXmlTextPieceBytes, piece.size() + 1);
    // The limit is that of int32_t because count is signed. Returning here leaves the text built
    // so far as it was.
    if (grown > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return -1;
    try {
      // Passes true where InitXmlText passes false: the text already written has to survive, as
      // the new piece goes behind it.
      if (text->Reserve(static_cast<uint32_t>(grown), true) != 1) return -1;
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }
  std::memcpy(text->data + text->count, piece.data(), piece.size());
  text->count += static_cast<int32_t>(piece.size());
  text->data[text->count] = '\0';
  return 1;
}

}  // namespace lw

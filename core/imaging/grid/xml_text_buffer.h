#pragma once
// The growing text of the XML text writers: an SLWArray of characters that always holds a
// zero-terminated text. Writers format each piece (lwos::xml::AppendTemplate keeps the numbers
// free of the process locale) and append it here.
#include <cstdint>
#include <string_view>

#include "core/runtime/array.h"
#include "core/runtime/element_policies.h"

namespace lw {

using XmlTextBuffer = SLWArray<char, UninitializedElements<char>>;

// Size of the work buffer each piece is formatted into; the text grows by at least this much.
inline constexpr uint32_t kXmlTextPieceBytes = 1024;

// Starts an empty text with room for max(1024, firstPieceLength + 1) characters; 1, or -1 when
// the room cannot be had.
int InitXmlText(XmlTextBuffer* text, uint32_t firstPieceLength);
// Appends piece and the terminating zero; when the piece would reach the end of the storage the
// text grows by max(1024, piece length + 1) characters. 1, or -1 when it cannot grow (the text
// is then unchanged).
int AppendXmlText(XmlTextBuffer* text, std::string_view piece);
// The text without its terminating zero.
inline std::string_view XmlTextView(const XmlTextBuffer& text) {
  return text.data != nullptr ? std::string_view(text.data, static_cast<size_t>(text.count))
                              : std::string_view();
}

}  // namespace lw

#pragma once
// The growing text of the XML text writers: a character array that always holds a
// zero-terminated text, its count being the text's length. Writers format each piece
// (AppendTemplate of text_template.h keeps the numbers free of the process locale) and append it
// here. The text is any array of characters with the core's array shape: data, count, capacity
// and Reserve(room, keepContents) returning 1 on success.
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

namespace lwos::xml {

// Size of the work buffer each piece is formatted into; the text grows by at least this much.
inline constexpr uint32_t kXmlTextPieceBytes = 1024;

// Room of a new text whose first piece is firstPieceLength long: max(1024, length + 1).
std::optional<uint32_t> FirstXmlTextRoom(uint32_t firstPieceLength);
// Room a text of count characters in capacity needs for a piece and the terminating zero: the
// capacity itself when they fit before its end, else the larger of twice the capacity and the
// capacity grown by max(1024, piece length + 1), at most the largest array count. Nothing when
// the piece does not fit that.
std::optional<uint32_t> XmlTextRoomFor(int64_t count, uint32_t capacity, uint64_t pieceLength);

// Starts an empty text with room for max(1024, firstPieceLength + 1) characters; 1, or -1 when
// the room cannot be had.
template <typename Text>
int InitXmlText(Text* text, uint32_t firstPieceLength) {
  if (text == nullptr) return -1;
  const std::optional<uint32_t> room = FirstXmlTextRoom(firstPieceLength);
  try {
    if (!room || text->Reserve(*room, false) != 1) return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  text->data[0] = '\0';
  text->count = 0;
  return 1;
}

// Appends piece and the terminating zero; when the piece would reach the end of the storage the
// text grows as XmlTextRoomFor says. 1, or -1 when it cannot grow (the text
// is then unchanged).
template <typename Text>
int AppendXmlText(Text* text, std::string_view piece) {
  if (text == nullptr || text->data == nullptr || text->count < 0) return -1;
  const std::optional<uint32_t> room = XmlTextRoomFor(text->count, text->capacity, piece.size());
  if (!room) return -1;
  if (*room > text->capacity) {
    try {
      if (text->Reserve(*room, true) != 1) return -1;
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }
  std::memcpy(text->data + text->count, piece.data(), piece.size());
  text->count += static_cast<int32_t>(piece.size());
  text->data[text->count] = '\0';
  return 1;
}

// The text without its terminating zero.
template <typename Text>
std::string_view XmlTextView(const Text& text) {
  return text.data != nullptr ? std::string_view(text.data, static_cast<size_t>(text.count))
                              : std::string_view();
}

}  // namespace lwos::xml

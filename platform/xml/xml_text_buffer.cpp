#include "platform/xml/xml_text_buffer.h"

#include <algorithm>
#include <limits>

namespace lwos::xml {

std::optional<uint32_t> FirstXmlTextRoom(uint32_t firstPieceLength) {
  const uint64_t room = std::max<uint64_t>(kXmlTextPieceBytes, uint64_t{firstPieceLength} + 1);
  if (room > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(room);
}

std::optional<uint32_t> XmlTextRoomFor(int64_t count, uint32_t capacity, uint64_t pieceLength) {
  // count is the text length; the terminating zero sits at data[count].
  const uint64_t needed = static_cast<uint64_t>(count) + pieceLength + 1;
  if (needed <= capacity) return capacity;
  constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  const uint64_t stepped =
      uint64_t{capacity} + std::max<uint64_t>(kXmlTextPieceBytes, pieceLength + 1);
  if (stepped > kLargest) return std::nullopt;
  // Doubling keeps the copies of a long text linear in its length; near the largest count the
  // room stops there.
  return static_cast<uint32_t>(std::min(kLargest, std::max(stepped, 2 * uint64_t{capacity})));
}

}  // namespace lwos::xml

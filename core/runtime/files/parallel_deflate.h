#pragma once
// Compression of large blocks on several threads into one ordinary zlib stream (RFC 1950), which
// any inflater reads as it reads compress2's output.
//
// The bytes are cut into pieces of kPieceBytes. Each piece is deflated on its own, with the
// 32 KiB before it as its dictionary (so that matches reach back across the cut as they do in
// one stream), and ended on a byte boundary with an empty stored block; the last piece ends the
// stream. Behind the zlib header the pieces form one deflate stream, followed by the Adler-32 of
// all the bytes. The stream depends only on the bytes and the level, never on the number of
// threads; a block of one piece is compressed exactly as compress2 compresses it.
#include <cstddef>
#include <cstdint>

namespace lw {

inline constexpr size_t kPieceBytes = size_t{512} * 1024;

// Compresses size bytes at raw with the zlib level (clamped to 1..9) into out, which holds
// capacity bytes. True with *produced set when the stream fits; false when it does not fit or
// memory ran out. threads: at most that many threads work (0: as many as the machine has
// processors, at most 8).
bool ParallelCompress(const uint8_t* raw, size_t size, int level, uint8_t* out, size_t capacity,
                      size_t* produced, unsigned threads = 0);

}  // namespace lw

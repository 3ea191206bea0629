/*
 * Cuts a buffer into pieces, deflates them on several threads and joins them behind one zlib
 * header. The calling thread and its helpers draw piece indices from a shared atomic counter, so
 * each result slot is written by a single thread and needs no lock. Only after the join are the
 * slots read: their checksums are combined and their lengths summed. The sum is compared with the
 * capacity before the first output byte is written, so a failed call leaves out and *produced
 * untouched.
 */
#include "core/runtime/files/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace lw {
namespace {

constexpr size_t kWindow = 32768;
constexpr unsigned kMaxThreads = 8;

struct Piece {
  std::vector<uint8_t> bytes;
  uLong adler = 0;
  size_t size = 0;
  bool ok = false;
};

// Deflates one piece without header or trailer: ended on a byte boundary, or the stream's end
// for the last piece.
void DeflatePiece(const uint8_t* raw, size_t start, size_t size, bool last, int level,
                  Piece* piece) {
  piece->size = size;
  piece->adler = adler32(adler32(0, nullptr, 0), raw + start, static_cast<uInt>(size));
  z_stream stream{};
  // Negative window bits give raw deflate: a zlib header or checksum inside a piece would break
  // the joined stream. That is why the Adler-32 is taken separately above.
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  bool ok = true;
  if (start > 0) {
    // The second piece starts at 524288 and takes 491520 to 524287 as history. That is input, not
    // another piece's result, so pieces can run in any order.
    const size_t dictionary = std::min(start, kWindow);
    ok = deflateSetDictionary(&stream, raw + start - dictionary, static_cast<uInt>(dictionary)) ==
         Z_OK;
  }
  // An exception leaving this function would skip deflateEnd and, on a helper thread, terminate
  // the process.
  try {
    // The bound of a finished stream, and room for the empty stored block of a flush.
    piece->bytes.resize(deflateBound(&stream, static_cast<uLong>(size)) + 16);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (ok) {
    stream.next_in = const_cast<Bytef*>(raw + start);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = piece->bytes.data();
    stream.avail_out = static_cast<uInt>(piece->bytes.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    ok = last ? result == Z_STREAM_END
              : result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    piece->bytes.resize(stream.total_out);
  }
  deflateEnd(&stream);
  piece->ok = ok;
}

// The two header bytes zlib writes for the level: deflate with a 32 KiB window, no dictionary.
void PutHeader(int level, uint8_t* out) {
  const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (0x78u << 8) | (levelFlags << 6);
  // Makes the header a multiple of 31, as inflaters check. Level 6: 0x7880 leaves 3, so 28 is
  // added, giving 0x789C.
  header += 31 - header % 31;
  out[0] = static_cast<uint8_t>(header >> 8);
  out[1] = static_cast<uint8_t>(header & 0xFF);
}

}  // namespace

bool ParallelCompress(const uint8_t* raw, size_t size, int level, uint8_t* out, size_t capacity,
                      size_t* produced, unsigned threads) {
  level = std::clamp(level, 1, 9);
  // Empty input still gets one piece, which carries the stream's end.
  const size_t count = std::max<size_t>(1, (size + kPieceBytes - 1) / kPieceBytes);
  std::vector<Piece> pieces;
  try {
    pieces.resize(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < count; i = next++) {
      const size_t start = i * kPieceBytes;
      DeflatePiece(raw, start, std::min(kPieceBytes, size - start), i + 1 == count, level,
                   &pieces[i]);
    }
  };
  // hardware_concurrency may return 0, hence the lower bound of 1.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  const size_t helpers = std::min<size_t>(threads, count) - 1;
  std::vector<std::thread> workers;
  for (size_t t = 0; t < helpers; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::exception&) {
      break;  // no thread to be had: the pieces are done by the ones there are
    }
  }
  work();
  // The workers use this frame's locals by reference, so no return may come before the join.
  for (std::thread& worker : workers) worker.join();

  size_t total = 2 + 4;
  uLong adler = adler32(0, nullptr, 0);
  for (const Piece& piece : pieces) {
    if (!piece.ok) return false;
    total += piece.bytes.size();
    adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.size));
  }
  if (total > capacity) return false;
  PutHeader(level, out);
  size_t at = 2;
  for (const Piece& piece : pieces) {
    std::memcpy(out + at, piece.bytes.data(), piece.bytes.size());
    at += piece.bytes.size();
  }
  for (int shift = 24; shift >= 0; shift -= 8) out[at++] = static_cast<uint8_t>(adler >> shift);
  *produced = at;
  return true;
}

}  // namespace lw

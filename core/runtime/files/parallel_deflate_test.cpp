/*
 * Checks the joined stream against plain zlib. Samples of sizes around the piece boundary are
 * compressed with one thread and with eight, compared byte for byte and inflated again with
 * uncompress. Where the input fits in one piece, the result must also equal compress2's output. A
 * second test covers the capacity limit.
 */
#include "core/runtime/files/parallel_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace lw {
namespace {

using Bytes = std::vector<uint8_t>;

// Text-like bytes with repeats reaching back across every piece boundary, and noise between.
Bytes Sample(size_t size) {
  Bytes bytes(size);
  // The fixed seed makes each call give the same bytes. Of every 12288 bytes the first 4096 are
  // noise, the rest a pattern of period 251.
  uint32_t state = 2463534242u;
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = (i / 4096) % 3 == 0 ? static_cast<uint8_t>(state) : static_cast<uint8_t>(i % 251);
  }
  return bytes;
}

Bytes Compress(const Bytes& raw, int level, unsigned threads) {
  // Noise can make the stream longer than its input, so the buffer has spare room even for one
  // byte.
  Bytes out(raw.size() + raw.size() / 8 + 1024);
  size_t produced = 0;
  EXPECT_TRUE(
      ParallelCompress(raw.data(), raw.size(), level, out.data(), out.size(), &produced, threads));
  out.resize(produced);
  return out;
}

// Every size around the piece boundaries gives one stream that plain zlib inflates to the
// bytes, the same stream whatever the number of threads; a single piece is compress2's stream.
TEST(ParallelDeflate, OneZlibStreamWhateverTheThreads) {
  for (const size_t size : {size_t{1}, size_t{1000}, kPieceBytes - 1, kPieceBytes, kPieceBytes + 1,
                            3 * kPieceBytes + kPieceBytes / 2}) {
    const Bytes raw = Sample(size);
    for (const int level : {1, 6, 9}) {
      SCOPED_TRACE(::testing::Message() << size << " bytes, level " << level);
      const Bytes one = Compress(raw, level, 1);
      EXPECT_EQ(Compress(raw, level, 8), one);
      Bytes back(size);
      uLongf inflated = static_cast<uLongf>(back.size());
      ASSERT_EQ(uncompress(back.data(), &inflated, one.data(), static_cast<uLong>(one.size())),
                Z_OK);
      ASSERT_EQ(inflated, size);
      EXPECT_EQ(back, raw);
      // Exactly kPieceBytes still makes one piece; one byte more makes two, and the flush between
      // them departs from compress2.
      if (size <= kPieceBytes) {
        Bytes reference(compressBound(static_cast<uLong>(size)));
        uLongf made = static_cast<uLongf>(reference.size());
        ASSERT_EQ(compress2(reference.data(), &made, raw.data(), static_cast<uLong>(size), level),
                  Z_OK);
        reference.resize(made);
        EXPECT_EQ(one, reference);
      }
    }
  }
}

TEST(ParallelDeflate, AStreamThatDoesNotFitIsRefused) {
  const Bytes raw = Sample(2 * kPieceBytes);
  const Bytes whole = Compress(raw, 6, 0);
  // One byte short must fail and the exact length must succeed, which pins the comparison with the
  // capacity.
  Bytes out(whole.size() - 1);
  size_t produced = 0;
  EXPECT_FALSE(ParallelCompress(raw.data(), raw.size(), 6, out.data(), out.size(), &produced));
  out.resize(whole.size());
  EXPECT_TRUE(ParallelCompress(raw.data(), raw.size(), 6, out.data(), out.size(), &produced));
  EXPECT_EQ(produced, whole.size());
}

}  // namespace
}  // namespace lw

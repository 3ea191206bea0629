#include "core/imaging/images/conversion_kernels.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LW_CONVERSION_KERNELS_X86 1
#endif

namespace lw {

#if defined(LW_CONVERSION_KERNELS_X86)

namespace {

// The kernels are built for AVX2 without FMA and chosen at run time. FMA stays out on purpose:
// the compiler could fuse a product and a sum into one instruction that rounds once where the
// plain loops round twice, and results would move.
#define LW_AVX2 __attribute__((target("avx2")))

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

using ByteMask = std::array<uint8_t, 32>;

// Byte-shuffle masks (the same 16 entries in both 128-bit halves) that take output byte j of a
// half from byte pick(j) of a source half; pick gives -1 where the byte comes from elsewhere
// (the shuffle writes 0 there, and the parts are or-ed together).
template <typename Pick>
constexpr ByteMask MakeMask(Pick pick) {
  ByteMask m{};
  for (int j = 0; j < 16; ++j) {
    const int p = pick(j);
    m[j] = m[j + 16] = static_cast<uint8_t>(p < 0 ? 0x80 : p);
  }
  return m;
}

LW_AVX2 inline __m256i LoadMask(const ByteMask& m) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.data()));
}

// ---------------------------------------------------------------------------------------------
// Packed 4:2:2 to BGR24, eight pairs per step. The float arithmetic is that of the plain loop:
// c = (Y - 16) x 1.164, d = U - 128, e = V - 128; blue c + 2.018 d, green (c - 0.813 e) - 0.391 d,
// red c + 1.596 e, clamped to 0..255 and truncated.

// After packing, each 128-bit half holds four pairs as X = b0[0..3] g0[0..3] r0[0..3] b1[0..3]
// and Y = g1[0..3] r1[0..3]; the output of pair k is b0 g0 r0 b1 g1 r1 at byte 6k.
constexpr int PairSource(int j, bool fromX) {
  const int k = j / 6, c = j % 6;
  if (c < 4) return fromX ? 4 * c + k : -1;
  return fromX ? -1 : (c == 4 ? k : 4 + k);
}
constexpr ByteMask kYuvLowFromX = MakeMask([](int j) { return PairSource(j, true); });
constexpr ByteMask kYuvLowFromY = MakeMask([](int j) { return PairSource(j, false); });
constexpr ByteMask kYuvHighFromX =
    MakeMask([](int j) { return j < 8 ? PairSource(j + 16, true) : -1; });
constexpr ByteMask kYuvHighFromY =
    MakeMask([](int j) { return j < 8 ? PairSource(j + 16, false) : -1; });

LW_AVX2 inline __m256 ByteOfWord(__m256i words, int byte) {
  const __m256i v = _mm256_srli_epi32(words, 8 * byte);
  return _mm256_cvtepi32_ps(byte == 3 ? v : _mm256_and_si256(v, _mm256_set1_epi32(0xFF)));
}

LW_AVX2 inline __m256i ClampTruncate(__m256 v) {
  v = _mm256_max_ps(v, _mm256_setzero_ps());
  v = _mm256_min_ps(v, _mm256_set1_ps(255.0f));
  return _mm256_cvttps_epi32(v);
}

template <int Y0, int U, int Y1, int V>
LW_AVX2 int32_t Yuv422ToBgrAvx2(const uint8_t* s, uint8_t* d, int32_t pairs) {
  const __m256 k16 = _mm256_set1_ps(16.0f), k128 = _mm256_set1_ps(128.0f);
  const __m256 kLuma = _mm256_set1_ps(1.164f), kBlueU = _mm256_set1_ps(2.018f);
  const __m256 kGreenU = _mm256_set1_ps(0.391f), kGreenV = _mm256_set1_ps(0.813f);
  const __m256 kRedV = _mm256_set1_ps(1.596f);
  const __m256i lowX = LoadMask(kYuvLowFromX), lowY = LoadMask(kYuvLowFromY);
  const __m256i highX = LoadMask(kYuvHighFromX), highY = LoadMask(kYuvHighFromY);
  int32_t done = 0;
  for (; done + 8 <= pairs; done += 8, s += 32, d += 48) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256 c0 = _mm256_mul_ps(_mm256_sub_ps(ByteOfWord(px, Y0), k16), kLuma);
    const __m256 c1 = _mm256_mul_ps(_mm256_sub_ps(ByteOfWord(px, Y1), k16), kLuma);
    const __m256 du = _mm256_sub_ps(ByteOfWord(px, U), k128);
    const __m256 ev = _mm256_sub_ps(ByteOfWord(px, V), k128);
    const __m256 bu = _mm256_mul_ps(kBlueU, du), gu = _mm256_mul_ps(kGreenU, du);
    const __m256 gv = _mm256_mul_ps(kGreenV, ev), rv = _mm256_mul_ps(kRedV, ev);
    const __m256i b0 = ClampTruncate(_mm256_add_ps(c0, bu));
    const __m256i g0 = ClampTruncate(_mm256_sub_ps(_mm256_sub_ps(c0, gv), gu));
    const __m256i r0 = ClampTruncate(_mm256_add_ps(c0, rv));
    const __m256i b1 = ClampTruncate(_mm256_add_ps(c1, bu));
    const __m256i g1 = ClampTruncate(_mm256_sub_ps(_mm256_sub_ps(c1, gv), gu));
    const __m256i r1 = ClampTruncate(_mm256_add_ps(c1, rv));
    const __m256i x = _mm256_packus_epi16(_mm256_packus_epi32(b0, g0), _mm256_packus_epi32(r0, b1));
    const __m256i gr = _mm256_packus_epi32(g1, r1);
    const __m256i y = _mm256_packus_epi16(gr, gr);
    const __m256i low = _mm256_or_si256(_mm256_shuffle_epi8(x, lowX), _mm256_shuffle_epi8(y, lowY));
    const __m256i high =
        _mm256_or_si256(_mm256_shuffle_epi8(x, highX), _mm256_shuffle_epi8(y, highY));
    // Each half makes 24 bytes: pairs 0..3 from the lower half, 4..7 from the upper.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(low));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_extracti128_si256(low, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(high, 1));
  }
  return done;
}

// ---------------------------------------------------------------------------------------------
// BGR24 to GREY8 as the truncated mean, 32 pixels per step. The three-byte pixels are split
// into their channels with byte shuffles; the sums (at most 765) are divided by 3 exactly as
// (sum x 43691) >> 17.

// Channel ch of pixel i (0..15) is byte 3i + ch of the 48 bytes, which lie in three 16-byte
// chunks.
constexpr int ChannelSource(int i, int ch, int chunk) {
  const int n = 3 * i + ch;
  return n / 16 == chunk ? n % 16 : -1;
}
template <int Ch, int Chunk>
constexpr ByteMask kChannelMask = MakeMask([](int i) { return ChannelSource(i, Ch, Chunk); });

template <int Ch>
LW_AVX2 inline __m256i Channel(__m256i a, __m256i b, __m256i c) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, LoadMask(kChannelMask<Ch, 0>)),
                                         _mm256_shuffle_epi8(b, LoadMask(kChannelMask<Ch, 1>))),
                         _mm256_shuffle_epi8(c, LoadMask(kChannelMask<Ch, 2>)));
}

LW_AVX2 inline __m256i LoadHalves(const uint8_t* low, const uint8_t* high) {
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
  const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1);
}

LW_AVX2 inline __m256i DivideBy3(__m256i sums) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(sums, _mm256_set1_epi16(-21845 /* 43691 */)), 1);
}

LW_AVX2 int32_t BgrMeanToGreyAvx2(const uint8_t* s, uint8_t* d, int32_t width) {
  const __m256i zero = _mm256_setzero_si256();
  int32_t done = 0;
  // The lower halves take pixels 0..15 of a step, the upper halves pixels 16..31.
  for (; done + 32 <= width; done += 32, s += 96, d += 32) {
    const __m256i a = LoadHalves(s, s + 48), b = LoadHalves(s + 16, s + 64);
    const __m256i c = LoadHalves(s + 32, s + 80);
    const __m256i blue = Channel<0>(a, b, c), green = Channel<1>(a, b, c);
    const __m256i red = Channel<2>(a, b, c);
    const __m256i low = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_unpacklo_epi8(blue, zero), _mm256_unpacklo_epi8(green, zero)),
        _mm256_unpacklo_epi8(red, zero));
    const __m256i high = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_unpackhi_epi8(blue, zero), _mm256_unpackhi_epi8(green, zero)),
        _mm256_unpackhi_epi8(red, zero));
    // unpacklo/hi split each half into pixels 0..7 and 8..15; packing puts them back in order.
    const __m256i grey = _mm256_packus_epi16(DivideBy3(low), DivideBy3(high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), grey);
  }
  return done;
}

// ---------------------------------------------------------------------------------------------
// Float RGB to float grey, eight pixels per step: the 24 floats are split into their channels
// with lane permutations and blends, then (c0 + c1) + c2 is divided by 3, as in the plain loop.

// One channel of eight pixels: each vector is permuted so that the channel's floats land where
// they belong, then the parts are blended together (bits of Mask1 from v1, of Mask2 from v2).
template <int Mask1, int Mask2>
LW_AVX2 inline __m256 Channel3(__m256 v0, __m256 v1, __m256 v2, __m256i i0, __m256i i1,
                               __m256i i2) {
  const __m256 p01 =
      _mm256_blend_ps(_mm256_permutevar8x32_ps(v0, i0), _mm256_permutevar8x32_ps(v1, i1), Mask1);
  return _mm256_blend_ps(p01, _mm256_permutevar8x32_ps(v2, i2), Mask2);
}

LW_AVX2 int32_t FloatRgbMeanToGreyAvx2(const uint8_t* src, uint8_t* dst, int32_t width) {
  const auto* s = reinterpret_cast<const float*>(src);
  auto* d = reinterpret_cast<float*>(dst);
  // Channel 0 of pixels 0..7 sits at floats 0, 3, 6 | 9, 12, 15 | 18, 21 of the three vectors,
  // channel 1 at 1, 4, 7 | 10, 13 | 16, 19, 22, channel 2 at 2, 5 | 8, 11, 14 | 17, 20, 23.
  const __m256i a0 = _mm256_setr_epi32(0, 3, 6, 0, 0, 0, 0, 0);
  const __m256i a1 = _mm256_setr_epi32(0, 0, 0, 1, 4, 7, 0, 0);
  const __m256i a2 = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 2, 5);
  const __m256i b0 = _mm256_setr_epi32(1, 4, 7, 0, 0, 0, 0, 0);
  const __m256i b1 = _mm256_setr_epi32(0, 0, 0, 2, 5, 0, 0, 0);
  const __m256i b2 = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 3, 6);
  const __m256i c0 = _mm256_setr_epi32(2, 5, 0, 0, 0, 0, 0, 0);
  const __m256i c1 = _mm256_setr_epi32(0, 0, 0, 3, 6, 0, 0, 0);
  const __m256i c2 = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 4, 7);
  const __m256 three = _mm256_set1_ps(3.0f);
  int32_t done = 0;
  for (; done + 8 <= width; done += 8, s += 24, d += 8) {
    const __m256 v0 = _mm256_loadu_ps(s), v1 = _mm256_loadu_ps(s + 8);
    const __m256 v2 = _mm256_loadu_ps(s + 16);
    const __m256 first = Channel3<0x38, 0xC0>(v0, v1, v2, a0, a1, a2);
    const __m256 second = Channel3<0x18, 0xE0>(v0, v1, v2, b0, b1, b2);
    const __m256 third = Channel3<0x1C, 0xE0>(v0, v1, v2, c0, c1, c2);
    _mm256_storeu_ps(d, _mm256_div_ps(_mm256_add_ps(_mm256_add_ps(first, second), third), three));
  }
  return done;
}

// Float values to bytes, 32 per step: x 255 in single precision, clamped (max against 0 first,
// which takes 0 for NaN as the plain loop does), truncated, packed with saturation (the values
// are in range already) and put back in order (the packs work per 128-bit half).
LW_AVX2 size_t FloatsToBytesAvx2(const float* s, uint8_t* d, size_t count) {
  const __m256 scale = _mm256_set1_ps(255.0f);
  const __m256 zero = _mm256_setzero_ps();
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  size_t done = 0;
  for (; done + 32 <= count; done += 32) {
    __m256i q[4];
    for (int k = 0; k < 4; ++k) {
      __m256 v = _mm256_mul_ps(_mm256_loadu_ps(s + done + 8 * k), scale);
      v = _mm256_min_ps(_mm256_max_ps(v, zero), scale);
      q[k] = _mm256_cvttps_epi32(v);
    }
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + done),
                        _mm256_permutevar8x32_epi32(bytes, order));
  }
  return done;
}

}  // namespace

size_t ConvertFloatsToBytes(const float* src, uint8_t* dst, size_t count) {
  return HasAvx2() ? FloatsToBytesAvx2(src, dst, count) : 0;
}

int32_t ConvertYuv422PairsToBgr(const uint8_t* src, uint8_t* dst, int32_t pairs, bool uyvy) {
  if (!HasAvx2()) return 0;
  return uyvy ? Yuv422ToBgrAvx2<1, 0, 3, 2>(src, dst, pairs)
              : Yuv422ToBgrAvx2<0, 1, 2, 3>(src, dst, pairs);
}

int32_t ConvertBgrMeanToGrey(const uint8_t* src, uint8_t* dst, int32_t width) {
  return HasAvx2() ? BgrMeanToGreyAvx2(src, dst, width) : 0;
}

int32_t ConvertFloatRgbMeanToGrey(const uint8_t* src, uint8_t* dst, int32_t width) {
  return HasAvx2() ? FloatRgbMeanToGreyAvx2(src, dst, width) : 0;
}

#else  // no vector kernels: the plain loops convert everything

int32_t ConvertYuv422PairsToBgr(const uint8_t*, uint8_t*, int32_t, bool) {
  return 0;
}
int32_t ConvertBgrMeanToGrey(const uint8_t*, uint8_t*, int32_t) {
  return 0;
}
int32_t ConvertFloatRgbMeanToGrey(const uint8_t*, uint8_t*, int32_t) {
  return 0;
}
size_t ConvertFloatsToBytes(const float*, uint8_t*, size_t) {
  return 0;
}

#endif

}  // namespace lw

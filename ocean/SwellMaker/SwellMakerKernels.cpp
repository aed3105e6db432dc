// Inner loops of the generator in two forms. The vector form performs, for every element, the
// same float operations in the same order as the scalar form (no fused multiply-add, exact
// square roots and divisions), so both give identical results.
#include <cmath>

#include "SwellMakerInternal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace swellmaker {
namespace kernels {

using complex_t = SwellMaker::complex_t;

namespace {

constexpr float kTwoPi = 6.2831855f;

inline float Offset(unsigned index, unsigned n) {
  return static_cast<float>(static_cast<int>(index) + 1 - static_cast<int>(n / 2));
}

// t = a * w; a = lo - t; lo = lo + t
inline void Butterfly(float& loR, float& loI, float& hiR, float& hiI, float wr, float wi) {
  float tr = hiR * wr - hiI * wi;
  float ti = hiR * wi + hiI * wr;
  hiR = loR - tr;
  hiI = loI - ti;
  loR = loR + tr;
  loI = loI + ti;
}

inline float ClampCode(float value) {
  value = value > 0.0f ? value : 0.0f;  // a not-a-number height codes as 0
  return value < 65535.0f ? value : 65535.0f;
}

}  // namespace

void PhaseSpeedsScalar(const float* wavelength, float* steps, unsigned n, float dx, float dy,
                       float loopTime, float keyFrames) {
  for (unsigned r = 0; r < n; ++r) {
    float y = Offset(r, n);
    for (unsigned c = 0; c < n; ++c) {
      float x = Offset(c, n);
      size_t i = size_t{r} * n + c;
      float length = wavelength[i];
      float speed = 1.25f * std::sqrt(length);
      float turns = std::floor(loopTime * speed / length + 0.5f);
      float step = kTwoPi * turns / keyFrames;
      // The vector form tests the sign of (x dx - y dy) / |(x, y)| with an approximate
      // reciprocal square root; a positive factor never changes the sign.
      if (x * dx - y * dy > 0.0f) step = -step;
      steps[i] = step;
    }
  }
}

void AdvanceScalar(const float* start, const float* speeds, float frames, float* phases, size_t count) {
  for (size_t i = 0; i < count; ++i) phases[i] = start[i] + speeds[i] * frames;
}

void RowsScalar(complex_t* spectrum, const complex_t* twiddles, unsigned n) {
  for (unsigned r = 0; r < n; ++r) {
    float* xr = spectrum->real + size_t{r} * n;
    float* xi = spectrum->imaginary + size_t{r} * n;
    for (unsigned h = 1; h < n; h *= 2) {
      unsigned s = n / (2 * h);
      for (unsigned b = 0; b < n; b += 2 * h) {
        for (unsigned j = 0; j < h; ++j) {
          Butterfly(xr[b + j], xi[b + j], xr[b + j + h], xi[b + j + h], twiddles->real[j * s],
                    twiddles->imaginary[j * s]);
        }
      }
    }
  }
}

void ColumnsScalar(complex_t* spectrum, const complex_t* twiddles, unsigned n) {
  float* xr = spectrum->real;
  float* xi = spectrum->imaginary;
  for (unsigned c = 0; c < n; ++c) {
    for (unsigned h = 1; h < n; h *= 2) {
      unsigned s = n / (2 * h);
      for (unsigned b = 0; b < n; b += 2 * h) {
        for (unsigned j = 0; j < h; ++j) {
          size_t lo = size_t{b + j} * n + c;
          size_t hi = size_t{b + j + h} * n + c;
          Butterfly(xr[lo], xi[lo], xr[hi], xi[hi], twiddles->real[j * s], twiddles->imaginary[j * s]);
        }
      }
    }
  }
}

void HeightsScalar(const float* real, float* heights, size_t count, float divisor, float* low,
                   float* high) {
  float lo = *low;
  float hi = *high;
  for (size_t i = 0; i < count; ++i) {
    float h = real[i] / divisor;
    heights[i] = h;
    lo = h < lo ? h : lo;
    hi = h > hi ? h : hi;
  }
  *low = lo;
  *high = hi;
}

void ConvertScalar(const float* heights, uint16_t* codes, size_t count, float min, float step) {
  for (size_t i = 0; i < count; ++i) {
    float code = ClampCode(std::floor((heights[i] - min) / step + 0.5f));
    codes[i] = static_cast<uint16_t>(static_cast<int>(code));
  }
}

#if defined(__SSE2__)
namespace {

// floor without SSE4.1: truncate, step down where truncation went up; values of 2^23 and
// more (and not-a-number) are already whole.
inline __m128 Floor(__m128 v) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 whole = _mm_set1_ps(8388608.0f);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
  t = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), one));
  __m128 small = _mm_cmplt_ps(_mm_and_ps(v, absMask), whole);
  return _mm_or_ps(_mm_and_ps(small, t), _mm_andnot_ps(small, v));
}

inline void Butterfly4(__m128& loR, __m128& loI, __m128& hiR, __m128& hiI, __m128 wr, __m128 wi) {
  __m128 tr = _mm_sub_ps(_mm_mul_ps(hiR, wr), _mm_mul_ps(hiI, wi));
  __m128 ti = _mm_add_ps(_mm_mul_ps(hiR, wi), _mm_mul_ps(hiI, wr));
  hiR = _mm_sub_ps(loR, tr);
  hiI = _mm_sub_ps(loI, ti);
  loR = _mm_add_ps(loR, tr);
  loI = _mm_add_ps(loI, ti);
}

inline void Butterfly4At(float* xr, float* xi, size_t lo, size_t hi, __m128 wr, __m128 wi) {
  __m128 aR = _mm_load_ps(xr + lo), aI = _mm_load_ps(xi + lo);
  __m128 bR = _mm_load_ps(xr + hi), bI = _mm_load_ps(xi + hi);
  Butterfly4(aR, aI, bR, bI, wr, wi);
  _mm_store_ps(xr + lo, aR);
  _mm_store_ps(xi + lo, aI);
  _mm_store_ps(xr + hi, bR);
  _mm_store_ps(xi + hi, bI);
}

}  // namespace

void PhaseSpeedsVector(const float* wavelength, float* steps, unsigned n, float dx, float dy,
                       float loopTime, float keyFrames) {
  const __m128 quarter5 = _mm_set1_ps(1.25f);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 twoPi = _mm_set1_ps(kTwoPi);
  const __m128 frames = _mm_set1_ps(keyFrames);
  const __m128 time = _mm_set1_ps(loopTime);
  const __m128 dirX = _mm_set1_ps(dx);
  const __m128 dirY = _mm_set1_ps(dy);
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
  const __m128 lanes = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
  for (unsigned r = 0; r < n; ++r) {
    __m128 y = _mm_set1_ps(Offset(r, n));
    __m128 yy = _mm_mul_ps(y, y);
    __m128 yd = _mm_mul_ps(y, dirY);
    for (unsigned c = 0; c < n; c += 4) {
      size_t i = size_t{r} * n + c;
      __m128 x = _mm_add_ps(_mm_set1_ps(Offset(c, n)), lanes);
      __m128 length = _mm_load_ps(wavelength + i);
      __m128 speed = _mm_mul_ps(quarter5, _mm_sqrt_ps(length));
      __m128 turns = Floor(_mm_add_ps(_mm_div_ps(_mm_mul_ps(time, speed), length), half));
      __m128 step = _mm_div_ps(_mm_mul_ps(twoPi, turns), frames);
      __m128 along = _mm_sub_ps(_mm_mul_ps(x, dirX), yd);
      __m128 cosine = _mm_mul_ps(along, _mm_rsqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), yy)));
      __m128 flip = _mm_and_ps(_mm_cmpgt_ps(cosine, _mm_setzero_ps()), sign);
      _mm_store_ps(steps + i, _mm_xor_ps(step, flip));
    }
  }
}

void AdvanceVector(const float* start, const float* speeds, float frames, float* phases, size_t count) {
  const __m128 f = _mm_set1_ps(frames);
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    _mm_store_ps(phases + i, _mm_add_ps(_mm_load_ps(start + i), _mm_mul_ps(_mm_load_ps(speeds + i), f)));
  }
  AdvanceScalar(start + i, speeds + i, frames, phases + i, count - i);
}

// Two radix-2 stages (h and 2h) on the four elements lo, lo + h, lo + 2h, lo + 3h at a time.
// Every butterfly is the one of its own stage: the stage-2h butterflies only read what the
// stage-h butterflies of the same four elements wrote, so the values equal the stage by stage
// order exactly.
inline void TwoStages(float* xr, float* xi, size_t i0, size_t i1, size_t i2, size_t i3, __m128 aR, __m128 aI,
                      __m128 bR, __m128 bI, __m128 cR, __m128 cI) {
  __m128 r0 = _mm_load_ps(xr + i0), m0 = _mm_load_ps(xi + i0);
  __m128 r1 = _mm_load_ps(xr + i1), m1 = _mm_load_ps(xi + i1);
  __m128 r2 = _mm_load_ps(xr + i2), m2 = _mm_load_ps(xi + i2);
  __m128 r3 = _mm_load_ps(xr + i3), m3 = _mm_load_ps(xi + i3);
  Butterfly4(r0, m0, r1, m1, aR, aI);
  Butterfly4(r2, m2, r3, m3, aR, aI);
  Butterfly4(r0, m0, r2, m2, bR, bI);
  Butterfly4(r1, m1, r3, m3, cR, cI);
  _mm_store_ps(xr + i0, r0);
  _mm_store_ps(xi + i0, m0);
  _mm_store_ps(xr + i1, r1);
  _mm_store_ps(xi + i1, m1);
  _mm_store_ps(xr + i2, r2);
  _mm_store_ps(xi + i2, m2);
  _mm_store_ps(xr + i3, r3);
  _mm_store_ps(xi + i3, m3);
}

void RowsVector(complex_t* spectrum, const complex_t* twiddles, unsigned n) {
  // Twiddles of the stages h >= 4 laid out contiguously per stage (h - 4 is the stage's start).
  alignas(16) float stageR[4096];
  alignas(16) float stageI[4096];
  for (unsigned h = 4; h < n; h *= 2) {
    unsigned s = n / (2 * h);
    for (unsigned j = 0; j < h; ++j) {
      stageR[h - 4 + j] = twiddles->real[j * s];
      stageI[h - 4 + j] = twiddles->imaginary[j * s];
    }
  }
  const __m128 w0R = _mm_set1_ps(twiddles->real[0]);
  const __m128 w0I = _mm_set1_ps(twiddles->imaginary[0]);
  const __m128 w1R = _mm_set1_ps(twiddles->real[n / 4]);
  const __m128 w1I = _mm_set1_ps(twiddles->imaginary[n / 4]);
  for (unsigned r = 0; r < n; r += 4) {
    float* xr = spectrum->real + size_t{r} * n;
    float* xi = spectrum->imaginary + size_t{r} * n;
    // Stages h = 1 and 2 on four rows side by side: transpose each 4 x 4 block so that a
    // register holds one column of the four rows.
    for (unsigned c = 0; c < n; c += 4) {
      __m128 r0 = _mm_load_ps(xr + c), r1 = _mm_load_ps(xr + n + c);
      __m128 r2 = _mm_load_ps(xr + 2 * n + c), r3 = _mm_load_ps(xr + 3 * n + c);
      __m128 i0 = _mm_load_ps(xi + c), i1 = _mm_load_ps(xi + n + c);
      __m128 i2 = _mm_load_ps(xi + 2 * n + c), i3 = _mm_load_ps(xi + 3 * n + c);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
      Butterfly4(r0, i0, r1, i1, w0R, w0I);
      Butterfly4(r2, i2, r3, i3, w0R, w0I);
      Butterfly4(r0, i0, r2, i2, w0R, w0I);
      Butterfly4(r1, i1, r3, i3, w1R, w1I);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
      _mm_store_ps(xr + c, r0);
      _mm_store_ps(xr + n + c, r1);
      _mm_store_ps(xr + 2 * n + c, r2);
      _mm_store_ps(xr + 3 * n + c, r3);
      _mm_store_ps(xi + c, i0);
      _mm_store_ps(xi + n + c, i1);
      _mm_store_ps(xi + 2 * n + c, i2);
      _mm_store_ps(xi + 3 * n + c, i3);
    }
    // Stages h >= 4, four neighbouring butterflies of a row at a time, two stages per pass.
    for (unsigned q = 0; q < 4; ++q) {
      float* rowR = xr + size_t{q} * n;
      float* rowI = xi + size_t{q} * n;
      unsigned h = 4;
      for (; 2 * h < n; h *= 4) {
        const float* aR = stageR + h - 4;
        const float* aI = stageI + h - 4;
        const float* bR = stageR + 2 * h - 4;
        const float* bI = stageI + 2 * h - 4;
        for (unsigned b = 0; b < n; b += 4 * h) {
          for (unsigned j = 0; j < h; j += 4) {
            size_t i0 = b + j;
            TwoStages(rowR, rowI, i0, i0 + h, i0 + 2 * h, i0 + 3 * h, _mm_load_ps(aR + j), _mm_load_ps(aI + j),
                      _mm_load_ps(bR + j), _mm_load_ps(bI + j), _mm_load_ps(bR + j + h), _mm_load_ps(bI + j + h));
          }
        }
      }
      if (h < n) {  // an odd count of stages leaves the last one, h = n / 2
        for (unsigned j = 0; j < h; j += 4)
          Butterfly4At(rowR, rowI, j, j + h, _mm_load_ps(stageR + h - 4 + j), _mm_load_ps(stageI + h - 4 + j));
      }
    }
  }
}

void ColumnsVector(complex_t* spectrum, const complex_t* twiddles, unsigned n) {
  float* xr = spectrum->real;
  float* xi = spectrum->imaginary;
  const float* wr = twiddles->real;
  const float* wi = twiddles->imaginary;
  // Four columns side by side, whole rows at a time (rows are contiguous, so each pass streams
  // through memory), two stages per pass.
  unsigned h = 1;
  for (; 2 * h < n; h *= 4) {
    unsigned s = n / (2 * h), s2 = n / (4 * h);
    for (unsigned b = 0; b < n; b += 4 * h) {
      for (unsigned j = 0; j < h; ++j) {
        __m128 aR = _mm_set1_ps(wr[j * s]), aI = _mm_set1_ps(wi[j * s]);
        __m128 bR = _mm_set1_ps(wr[j * s2]), bI = _mm_set1_ps(wi[j * s2]);
        __m128 cR = _mm_set1_ps(wr[(j + h) * s2]), cI = _mm_set1_ps(wi[(j + h) * s2]);
        size_t i0 = size_t{b + j} * n;
        size_t i1 = i0 + size_t{h} * n, i2 = i1 + size_t{h} * n, i3 = i2 + size_t{h} * n;
        for (unsigned c = 0; c < n; c += 4) TwoStages(xr, xi, i0 + c, i1 + c, i2 + c, i3 + c, aR, aI, bR, bI, cR, cI);
      }
    }
  }
  if (h < n) {  // the last stage, h = n / 2, when the count of stages is odd
    for (unsigned j = 0; j < h; ++j) {
      __m128 aR = _mm_set1_ps(wr[j]), aI = _mm_set1_ps(wi[j]);
      size_t lo = size_t{j} * n, hi = size_t{j + h} * n;
      for (unsigned c = 0; c < n; c += 4) Butterfly4At(xr, xi, lo + c, hi + c, aR, aI);
    }
  }
}

void ReverseColumnsVector(const float* in, float* out, unsigned n, unsigned, const uint16_t* reversed) {
  if (n < 16) {
    for (unsigned r = 0; r < n; ++r)
      for (unsigned c = 0; c < n; ++c) out[size_t{r} * n + reversed[c]] = in[size_t{r} * n + c];
    return;
  }
  // Column 4m + q goes to rev2(q) * n / 4 + rev(m) (rev over bits - 2): the four blocks of four
  // whose m reverse to 4p .. 4p + 3, transposed, give four whole blocks of the output.
  const unsigned quarter = n / 4;
  for (unsigned r = 0; r < n; ++r) {
    const float* src = in + size_t{r} * n;
    float* dst = out + size_t{r} * n;
    for (unsigned p = 0; p < quarter; p += 4) {
      // rev over bits - 2 of p + u is the full reversal of 4 (p + u).
      __m128 v0 = _mm_load_ps(src + 4 * (reversed[(p + 0) * 4]));
      __m128 v1 = _mm_load_ps(src + 4 * (reversed[(p + 1) * 4]));
      __m128 v2 = _mm_load_ps(src + 4 * (reversed[(p + 2) * 4]));
      __m128 v3 = _mm_load_ps(src + 4 * (reversed[(p + 3) * 4]));
      _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
      _mm_store_ps(dst + p, v0);
      _mm_store_ps(dst + 2 * quarter + p, v1);
      _mm_store_ps(dst + quarter + p, v2);
      _mm_store_ps(dst + 3 * quarter + p, v3);
    }
  }
}

void QuadrantReverseVector(const float* in, float* out, unsigned n) {
  const unsigned half = n / 2;
  for (unsigned qr = 0; qr < n; qr += half) {
    for (unsigned r = 0; r < half; ++r) {
      const float* src = in + size_t{qr + half - 1 - r} * n;
      float* dst = out + size_t{qr + r} * n;
      for (unsigned qc = 0; qc < n; qc += half)
        for (unsigned c = 0; c < half; c += 4) {
          __m128 v = _mm_load_ps(src + qc + half - 4 - c);
          _mm_store_ps(dst + qc + c, _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)));
        }
    }
  }
}

void HeightsVector(const float* real, float* heights, size_t count, float divisor, float* low,
                   float* high) {
  const __m128 d = _mm_set1_ps(divisor);
  __m128 lo = _mm_set1_ps(*low);
  __m128 hi = _mm_set1_ps(*high);
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128 h = _mm_div_ps(_mm_load_ps(real + i), d);
    _mm_store_ps(heights + i, h);
    lo = _mm_min_ps(h, lo);
    hi = _mm_max_ps(h, hi);
  }
  alignas(16) float l[4], u[4];
  _mm_store_ps(l, lo);
  _mm_store_ps(u, hi);
  float minimum = *low, maximum = *high;
  for (int q = 0; q < 4; ++q) {
    minimum = l[q] < minimum ? l[q] : minimum;
    maximum = u[q] > maximum ? u[q] : maximum;
  }
  HeightsScalar(real + i, heights + i, count - i, divisor, &minimum, &maximum);
  *low = minimum;
  *high = maximum;
}

void ConvertVector(const float* heights, uint16_t* codes, size_t count, float min, float step) {
  const __m128 base = _mm_set1_ps(min);
  const __m128 s = _mm_set1_ps(step);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 top = _mm_set1_ps(65535.0f);
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  auto code = [&](const float* h) {
    __m128 v = Floor(_mm_add_ps(_mm_div_ps(_mm_sub_ps(_mm_loadu_ps(h), base), s), half));
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), top);
    return _mm_sub_epi32(_mm_cvttps_epi32(v), bias);
  };
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    // Signed packing of the codes moved down by 32768, moved back up by flipping the top bit.
    __m128i packed = _mm_packs_epi32(code(heights + i), code(heights + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i), _mm_xor_si128(packed, flip));
  }
  ConvertScalar(heights + i, codes + i, count - i, min, step);
}

#else

void PhaseSpeedsVector(const float* wavelength, float* steps, unsigned n, float dx, float dy,
                       float loopTime, float keyFrames) {
  PhaseSpeedsScalar(wavelength, steps, n, dx, dy, loopTime, keyFrames);
}
void AdvanceVector(const float* start, const float* speeds, float frames, float* phases, size_t count) {
  AdvanceScalar(start, speeds, frames, phases, count);
}
void RowsVector(complex_t* spectrum, const complex_t* twiddles, unsigned n) {
  RowsScalar(spectrum, twiddles, n);
}
void ColumnsVector(complex_t* spectrum, const complex_t* twiddles, unsigned n) {
  ColumnsScalar(spectrum, twiddles, n);
}
void ReverseColumnsVector(const float* in, float* out, unsigned n, unsigned, const uint16_t* reversed) {
  for (unsigned r = 0; r < n; ++r)
    for (unsigned c = 0; c < n; ++c) out[size_t{r} * n + reversed[c]] = in[size_t{r} * n + c];
}
void QuadrantReverseVector(const float* in, float* out, unsigned n) {
  const unsigned half = n / 2;
  for (unsigned qr = 0; qr < n; qr += half)
    for (unsigned r = 0; r < half; ++r)
      for (unsigned qc = 0; qc < n; qc += half)
        for (unsigned c = 0; c < half; ++c)
          out[size_t{qr + r} * n + qc + c] = in[size_t{qr + half - 1 - r} * n + qc + half - 1 - c];
}
void HeightsVector(const float* real, float* heights, size_t count, float divisor, float* low,
                   float* high) {
  HeightsScalar(real, heights, count, divisor, low, high);
}
void ConvertVector(const float* heights, uint16_t* codes, size_t count, float min, float step) {
  ConvertScalar(heights, codes, count, min, step);
}

#endif

}  // namespace kernels
}  // namespace swellmaker

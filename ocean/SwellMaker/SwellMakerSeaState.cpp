// Start phases, the JONSWAP and Davidan spectra and the phase steps per key frame.
#include <cmath>
#include <cstring>

#include "SwellMakerInternal.h"
#include "crt.h"

using swellmaker::ReportBuffer;
using swellmaker::Report;

namespace {

const char kBadDimension[] = "SwellMaker: the square dimension must be a power of two from 8 to 4096.";
const char kBadKeyFrames[] = "SwellMaker: the key frame count must be at least 1.";
const char kNotFinite[] = "SwellMaker: every sea-state parameter must be a finite number.";
const char kBadScale[] = "SwellMaker: the scale must be greater than 0.";
const char kNoWind[] = "SwellMaker: the wind speed is 0; the wind-sea spectrum needs wind.";
const char kBadSwellPeak[] = "SwellMaker: the swell peak frequency must be greater than 0.";
const char kBadWindSea[] = "SwellMaker: these wind-sea parameters give no finite, non-negative spectrum.";
const char kBadSwell[] = "SwellMaker: these swell parameters give no finite, non-negative spectrum.";
const char kBadSteps[] = "SwellMaker: the loop time gives phase steps that are not finite.";
const char kTooHigh[] = "SwellMaker: these sea-state parameters give waves too high to compute.";

// Bound on the sum of all amplitudes: it bounds every value inside the transforms, so no
// height overflows.
constexpr double kMaxAmplitudeSum = 1e37;

bool AllFinite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Entries of a triangle with rows 0 to n / 2, row i holding i + 1 of them. For n = 8 that is 5 * 6
// / 2 = 15, and the last entry, TriangleIndex(4, 4), is 10 + 4 = 14.
size_t TriangleSize(unsigned n) { return size_t{n / 2 + 1} * (n / 2 + 2) / 2; }
// Requires j <= i; a larger j would land in a later row.
size_t TriangleIndex(unsigned i, unsigned j) { return size_t{i} * (i + 1) / 2 + j; }

// Signed distance from the centre index n / 2 - 1. For n = 8 the indices 0 to 7 give -3 to 4, so
// the last offset has no negative partner.
int OffsetOf(unsigned index, unsigned n) { return static_cast<int>(index) + 1 - static_cast<int>(n / 2); }

// Wind speed, and the horizontal direction in d; speed 0 (or overflowing) leaves d at 0.
float WindDirection(const float wind[3], float d[2]) {
  // The third component counts towards the speed but not towards d, so d is shorter than 1 when
  // the wind has one. Finite components can still overflow here: 1e20 squared exceeds the float
  // range, which is why callers test the result again.
  float u = std::sqrt(wind[0] * wind[0] + wind[1] * wind[1] + wind[2] * wind[2]);
  d[0] = d[1] = 0.0f;
  if (u > 0.0f && std::isfinite(u)) {
    d[0] = wind[0] / u;
    d[1] = wind[1] / u;
  }
  return u;
}

// Clears the cells the transforms must not carry: the last column, the last row (the
// unpaired Nyquist components) and the centre (the mean level).
void ClearBorder(float* grid, unsigned n) {
  for (unsigned r = 0; r < n; ++r) grid[size_t{r} * n + (n - 1)] = 0.0f;
  std::memset(grid + size_t{n - 1} * n, 0, sizeof(float) * n);
  grid[size_t{n / 2 - 1} * n + (n / 2 - 1)] = 0.0f;
}

// Spreads a triangle spectrum over the full grid with the given direction weights.
void SpreadTriangle(const SwellMaker::wave_t& triangle, const float* weights, SwellMaker::wave_t* grid,
                    unsigned n) {
  for (unsigned r = 0; r < n; ++r) {
    unsigned ay = static_cast<unsigned>(std::abs(OffsetOf(r, n)));
    for (unsigned c = 0; c < n; ++c) {
      unsigned ax = static_cast<unsigned>(std::abs(OffsetOf(c, n)));
      // Only the distances along the two axes matter, larger one first to keep j <= i. Offsets
      // (-3, 2) and (2, 3) both read TriangleIndex(3, 2) = 8, so up to eight cells share one
      // computed value.
      size_t t = ax > ay ? TriangleIndex(ax, ay) : TriangleIndex(ay, ax);
      size_t i = size_t{r} * n + c;
      grid->amplitude[i] = std::sqrt(triangle.amplitude[t] * weights[i] * 0.0002f);
      grid->wavelength[i] = triangle.wavelength[t];
    }
  }
  // Wavelengths keep their border values, and the centre keeps the 0 of entry 0;
  // generatePhaseSpeeds has to cope with that.
  ClearBorder(grid->amplitude, n);
}

// The buffers every spectrum step allocates, freed on every way out.
struct SpectrumBuffers {
  const char* method;
  float* direction = nullptr;
  SwellMaker::wave_t* ret = nullptr;
  float* weights = nullptr;
  SwellMaker::wave_t* triangle = nullptr;

  explicit SpectrumBuffers(const char* name) : method(name) {}
  ~SpectrumBuffers() {
    SwellMaker::freeFloats(direction);
    SwellMaker::freeWaves(ret);
    SwellMaker::freeFloats(weights);
    SwellMaker::freeWaves(triangle);
  }

  // Allocates in the order the failure texts name them; false after reporting.
  bool Allocate(unsigned n, const char* directionName, const char* weightsName, const char* triangleName,
                const char* amplitudeName, const char* wavelengthName) {
    size_t count = size_t{n} * n;
    if (directionName && !(direction = SwellMaker::allocateFloats(4))) return Fail(directionName);
    ret = swellmaker::NewRecord<SwellMaker::wave_t>();
    if (!ret) return Fail("ret");
    ret->amplitude = SwellMaker::allocateFloats(count);
    ret->wavelength = SwellMaker::allocateFloats(count);
    // Both buffers may have been tried by now; whatever was obtained stays in the members, and the
    // destructor frees it after the failure is reported.
    if (!ret->amplitude || !ret->wavelength) return Fail("ret");
    if (!(weights = SwellMaker::allocateFloats(count))) return Fail(weightsName);
    if (!(triangle = swellmaker::NewRecord<SwellMaker::wave_t>())) return Fail(triangleName);
    if (!(triangle->amplitude = SwellMaker::allocateFloats(TriangleSize(n)))) return Fail(amplitudeName);
    if (!(triangle->wavelength = SwellMaker::allocateFloats(TriangleSize(n)))) return Fail(wavelengthName);
    // Entry 0 stands for frequency 0, where 1 / f has no value. FillTriangle skips it, yet
    // SpreadTriangle reads it for the centre cell, so it must be set here.
    triangle->amplitude[0] = triangle->wavelength[0] = 0.0f;
    return true;
  }
  bool Fail(const char* buffer) {
    ReportBuffer(method, buffer);
    return false;
  }
  SwellMaker::wave_t* Release() {
    // Ownership moves to the caller, who frees the grid with freeWaves. Without the null the
    // destructor would free it too.
    SwellMaker::wave_t* out = ret;
    ret = nullptr;
    return out;
  }
};

// Fills the triangle with spectrum(f) for every entry but entry 0; false when a value is not
// a finite, non-negative number.
template <class Spectrum>
bool FillTriangle(SwellMaker::wave_t* triangle, unsigned n, float scale, Spectrum spectrum) {
  float side = static_cast<float>(n) * scale;  // patch side in metres
  for (unsigned i = 1; i <= n / 2; ++i) {
    for (unsigned j = 0; j <= i; ++j) {
      // Waves per metre. With n = 8 and scale 2 the side is 16 m, so i = 4, j = 3 gives 5 / 16 =
      // 0.3125 and a wavelength of 3.2 m. Starting i at 1 keeps f above 0.
      float f = std::sqrt(static_cast<float>(i * i + j * j)) / side;
      float s = spectrum(f);
      // The negated comparison also refuses a not-a-number value, which s < 0 would let through.
      if (!(s >= 0.0f) || !std::isfinite(s)) return false;
      size_t t = TriangleIndex(i, j);
      triangle->amplitude[t] = s;
      triangle->wavelength[t] = 1.0f / f;
    }
  }
  return true;
}

}  // namespace

float* SwellMaker::createPhases(unsigned n) {
  if (!swellmaker::IsValidDimension(n)) {
    Report(kBadDimension);
    return nullptr;
  }
  float* ret = allocateFloats(size_t{n} * n);
  if (!ret) {
    ReportBuffer("SwellMaker::createPhases", "ret");
    return nullptr;
  }
  // The constant seed restarts the sequence on each call, so repeatable phases also depend on the
  // number and order of the draws below. For n = 8 there are 28 draws.
  crt::srand(23250150);
  for (unsigned i = 0; i + 1 < n; ++i) {
    for (unsigned j = 0; j + i + 1 < n; ++j) {
      float p = static_cast<float>(crt::rand()) * 0.00019175345f;
      ret[size_t{i} * n + j] = p;
      // The mirror cell has both offsets negated, so opposite waves get opposite phases. Cells
      // with i + j = n - 2 are drawn twice: for n = 8, (1, 5) is written at i = 1 and again as the
      // mirror of (5, 1) at i = 5. The later draw replaces both cells, so the pair still matches.
      ret[size_t{n - 2 - i} * n + (n - 2 - j)] = -p;
    }
  }
  ClearBorder(ret, n);
  return ret;
}

SwellMaker::wave_t* SwellMaker::createAmplitudesJONSWAP(unsigned n, float scale, const float wind[3],
                                                        float gamma, float omegaA, float omegaB,
                                                        float peak) {
  if (!swellmaker::IsValidDimension(n)) return Report(kBadDimension), nullptr;
  if (!wind || !AllFinite({scale, wind[0], wind[1], wind[2], gamma, omegaA, omegaB, peak}))
    return Report(kNotFinite), nullptr;
  if (!(scale > 0.0f)) return Report(kBadScale), nullptr;
  float d[2];
  float u = WindDirection(wind, d);
  if (!(u > 0.0f)) return Report(kNoWind), nullptr;
  if (!std::isfinite(u)) return Report(kNotFinite), nullptr;

  SpectrumBuffers buffers("SwellMaker::createAmplitudesJONSWAP");
  if (!buffers.Allocate(n, "windDirection", "windForces", "jonswapForces", "jonswapForces->amplitude",
                        "jonswapForces->wavelength"))
    return nullptr;
  buffers.direction[0] = d[0];
  buffers.direction[1] = d[1];

  // Squared cosine between each cell's wave vector and the wind.
  for (unsigned r = 0; r < n; ++r) {
    float y = static_cast<float>(OffsetOf(r, n));
    for (unsigned c = 0; c < n; ++c) {
      float x = static_cast<float>(OffsetOf(c, n));
      float length = std::sqrt(x * x + y * y);
      float cosine = length > 0.0f ? (x / length) * d[0] + (y / length) * d[1] : 0.0f;
      // Squaring gives a wave and its opposite the same weight: 1 along a horizontal wind, 0.25 at
      // 60 degrees and 0 across it. Which way a wave travels is settled only by the sign of its
      // phase step.
      buffers.weights[size_t{r} * n + c] = cosine * cosine;
    }
  }

  float fp = (peak * 9.81f) / (u * 6.2831855f);
  bool ok = FillTriangle(buffers.triangle, n, scale, [&](float f) {
    // The peak width differs on the two sides of fp. At f = fp the exponent r is 1 and the full
    // factor gamma applies; far away r tends to 0 and the factor to 1. A negative gamma with a
    // fractional r gives not-a-number, which FillTriangle refuses.
    float sigma = f < fp ? omegaA : omegaB;
    float diff = f - fp;
    float r = std::exp(-(diff * diff) / (2.0f * sigma * sigma * fp * fp));
    float q = f / fp;
    return 0.06174738f / (f * f * f * f * f) * std::exp(-1.25f / (q * q * q * q)) * std::pow(gamma, r);
  });
  if (!ok) return Report(kBadWindSea), nullptr;
  SpreadTriangle(*buffers.triangle, buffers.weights, buffers.ret, n);
  return buffers.Release();
}

SwellMaker::wave_t* SwellMaker::createAmplitudesDAVIDAN(unsigned n, float scale, float swellPeakFrequency,
                                                        float b) {
  if (!swellmaker::IsValidDimension(n)) return Report(kBadDimension), nullptr;
  if (!AllFinite({scale, swellPeakFrequency, b})) return Report(kNotFinite), nullptr;
  if (!(scale > 0.0f)) return Report(kBadScale), nullptr;
  if (!(swellPeakFrequency > 0.0f)) return Report(kBadSwellPeak), nullptr;

  SpectrumBuffers buffers("SwellMaker::createAmplitudesDAVIDAN");
  if (!buffers.Allocate(n, nullptr, "swellForces", "davidanForces", "davidanForces->amplitude",
                        "davidanForces->wavelength"))
    return nullptr;

  // The swell runs along the column axis only: weight 1 on the row whose offset y is 0.
  std::memset(buffers.weights, 0, sizeof(float) * size_t{n} * n);
  for (unsigned c = 0; c < n; ++c) buffers.weights[size_t{n / 2 - 1} * n + c] = 1.0f;

  float fs = swellPeakFrequency;
  // Only the size of b sets the swell's strength; its sign tells createSpectra whether to add the
  // wind sea, so -2 and 2 give the same swell.
  float level = 6.0f * std::fabs(b) / fs;
  bool ok = FillTriangle(buffers.triangle, n, scale, [&](float f) {
    float q = f / fs;
    float q5 = q * q * q * q * q;
    // For a tiny q the division overflows while the exponential is 0; their product is not a
    // number, so the parameters are refused.
    return level / (q * q5) * std::exp(-1.2f / q5);
  });
  if (!ok) return Report(kBadSwell), nullptr;
  SpreadTriangle(*buffers.triangle, buffers.weights, buffers.ret, n);
  return buffers.Release();
}

float* SwellMaker::generatePhaseSpeeds(const wave_t* waveFrequencies, const float* wind, unsigned n,
                                       float loopTime, float keyFrames) {
  const char* method = "SwellMaker::generatePhaseSpeeds";
  if (!waveFrequencies || !waveFrequencies->wavelength) return ReportBuffer(method, "waveFrequencies"), nullptr;
  if (!wind) return ReportBuffer(method, "wind"), nullptr;
  if (!swellmaker::IsValidDimension(n)) return Report(kBadDimension), nullptr;
  if (!AllFinite({loopTime, keyFrames, wind[0], wind[1]})) return Report(kNotFinite), nullptr;
  // Truncated before the test, so 8.9 counts as 8 frames and 0.5 is refused.
  float k = std::trunc(keyFrames);
  if (!(k >= 1.0f)) return Report(kBadKeyFrames), nullptr;
  float* ret = allocateFloats(size_t{n} * n);
  if (!ret) return ReportBuffer(method, "ret"), nullptr;

  float dx = swellmaker::FlushDirection(wind[0]);
  float dy = swellmaker::FlushDirection(wind[1]);
  // Each step is a whole number of turns spread over k frames, so the motion closes after the
  // loop. Wavelength 4 with loop time 10 gives speed 2.5 and 6.25 turns, rounded to 6; with k = 60
  // the step is 2 pi * 6 / 60, about 0.628. The vector form uses aligned loads, so the wavelengths
  // need 16-byte alignment, as allocateFloats provides.
  swellmaker::kernels::PhaseSpeedsVector(waveFrequencies->wavelength, ret, n, dx, dy, loopTime, k);
  // Must come before the finite check: the centre's wavelength of 0 makes its step 0 / 0, and a
  // valid grid would otherwise be refused.
  ClearBorder(ret, n);
  for (size_t i = 0; i < size_t{n} * n; ++i) {
    if (!std::isfinite(ret[i])) {
      freeFloats(ret);
      return Report(kBadSteps), nullptr;
    }
  }
  return ret;
}

const char* swellmaker::RequestRefusal(const SwellMaker::request_t& q) {
  // The floats are compared before any conversion: a huge or not-a-number value never reaches
  // one.
  if (!(q.dimension >= 8.0f && q.dimension < 4097.0f) ||
      !swellmaker::IsValidDimension(static_cast<unsigned>(q.dimension)))
    return kBadDimension;
  // The upper bound, 2^31, keeps the later conversion to int in range. Infinity and not-a-number
  // fail the comparisons as well, so this field is left out of the finite test below.
  if (!(q.keyFrameCount >= 1.0f && q.keyFrameCount < 2147483648.0f)) return kBadKeyFrames;
  if (!AllFinite({q.loopTime, q.wind[0], q.wind[1], q.wind[2], q.jonswapGamma, q.omegaA, q.omegaB, q.scale,
                  q.peak, q.swellPeakFrequency, q.swellAmplitudeScale}))
    return kNotFinite;
  if (!(q.scale > 0.0f)) return kBadScale;
  float d[2];
  float u = WindDirection(q.wind, d);
  // A negative swell scale means swell alone, so calm air is accepted there.
  if (q.swellAmplitudeScale >= 0.0f && !(u > 0.0f)) return kNoWind;
  if (q.swellAmplitudeScale >= 0.0f && !std::isfinite(u)) return kNotFinite;
  if (q.swellAmplitudeScale != 0.0f && !(q.swellPeakFrequency > 0.0f)) return kBadSwellPeak;
  return nullptr;
}

// Both outputs are null after a false return, except when an argument itself is null. On success
// the caller owns both and releases them with freeWaves and freeFloats.
bool SwellMaker::createSpectra(const request_t* request, wave_t** amplitudes, float** phaseSteps) {
  if (!request || !amplitudes || !phaseSteps) return Report("SwellMaker::createSpectra(): missing record."), false;
  *amplitudes = nullptr;
  *phaseSteps = nullptr;
  const request_t& q = *request;
  if (const char* refusal = swellmaker::RequestRefusal(q)) return Report(refusal), false;
  unsigned n = static_cast<unsigned>(q.dimension);
  float k = static_cast<float>(static_cast<int>(q.keyFrameCount));
  float b = q.swellAmplitudeScale;

  wave_t* wind = nullptr;
  wave_t* swell = nullptr;
  float* windSteps = nullptr;
  float* swellSteps = nullptr;
  // Captures by reference, so it frees whatever the four pointers hold when it is called; those
  // still null are harmless.
  auto fail = [&] {
    freeWaves(wind);
    freeWaves(swell);
    freeFloats(windSteps);
    freeFloats(swellSteps);
    return false;
  };
  // b above 0 gives wind sea plus swell, 0 the wind sea alone and below 0 the swell alone, so at
  // least one grid always exists.
  if (b >= 0.0f) {
    float d[2];
    WindDirection(q.wind, d);
    wind = createAmplitudesJONSWAP(n, q.scale, q.wind, q.jonswapGamma, q.omegaA, q.omegaB, q.peak);
    // The steps get the direction divided by the speed, not the raw wind, so FlushDirection's
    // fixed threshold is relative to the wind speed.
    if (!wind || !(windSteps = generatePhaseSpeeds(wind, d, n, q.loopTime, k))) return fail();
  }
  if (b != 0.0f) {
    const float along[2] = {1.0f, 0.0f};
    swell = createAmplitudesDAVIDAN(n, q.scale, q.swellPeakFrequency, b);
    if (!swell || !(swellSteps = generatePhaseSpeeds(swell, along, n, q.loopTime, k))) return fail();
  }
  size_t count = size_t{n} * n;
  if (wind && swell) {
    // Both step grids come from the same wavelengths: a cell's sum is twice its step where
    // the two direction tests agree and 0 where they disagree.
    for (size_t i = 0; i < count; ++i) {
      wind->amplitude[i] = wind->amplitude[i] + swell->amplitude[i];
      windSteps[i] = windSteps[i] + swellSteps[i];
    }
    freeWaves(swell);
    freeFloats(swellSteps);
    // Cleared because fail() can still run after the merge and would free them a second time.
    swell = nullptr;
    swellSteps = nullptr;
  }
  wave_t* grid = wind ? wind : swell;
  float* steps = wind ? windSteps : swellSteps;
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) {
    // Amplitude and step are cleared together, so a negligible wave also stops advancing its
    // phase.
    if (grid->amplitude[i] < 0.000001f) {
      grid->amplitude[i] = 0.0f;
      steps[i] = 0.0f;
    }
    sum += grid->amplitude[i];
  }
  // Written negated so that a not-a-number sum is refused too. The sum is a double, so adding many
  // large floats cannot overflow before this test.
  if (!(sum <= kMaxAmplitudeSum)) return Report(kTooHigh), fail();
  *amplitudes = grid;
  *phaseSteps = steps;
  return true;
}

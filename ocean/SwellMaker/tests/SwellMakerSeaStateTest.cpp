/*
 * Checks how SwellMaker turns a sea-state request into square grids of start phases, wave
 * amplitudes and phase steps per key frame. Each stage is first run alone and compared with
 * independent double-precision formulas or hand-worked values. Then createSpectra runs the
 * spectrum and step stages together, combining wind sea and swell by the sign of the swell scale.
 * The tests address cells by signed offsets from a centre cell and wrap the raw pointers that the
 * stages return in owning handles. The allocation tests arm a failure counter, which has to be
 * switched off again before other work allocates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "crt.h"

#include "SwellMakerTestSupport.h"

using namespace swelltest;
using wave_t = SwellMaker::wave_t;

namespace {

// A full grid whose every wavelength is `length`.
Waves UniformWavelength(unsigned n, float length) {
  wave_t* w = swellmaker::NewRecord<wave_t>();
  w->amplitude = SwellMaker::allocateFloats(size_t{n} * n);
  w->wavelength = SwellMaker::allocateFloats(size_t{n} * n);
  // The centre and the border get the length too, so zeros that a test later finds there in the
  // steps come from generatePhaseSpeeds and not from this input.
  for (size_t i = 0; i < size_t{n} * n; ++i) {
    w->amplitude[i] = 1.0f;
    w->wavelength[i] = length;
  }
  return Waves(w);
}

// Offsets run from 1 - n/2 to n/2 - 1, so the last row and column have no mirror cell and must
// hold 0. For n = 8 the centre is row 3, column 3, and indices 0 to 6 are in use.
void ExpectBorderZero(const float* grid, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    EXPECT_EQ(grid[size_t{i} * n + n - 1], 0.0f) << "last column, row " << i;
    EXPECT_EQ(grid[size_t{n - 1} * n + i], 0.0f) << "last row, column " << i;
  }
  EXPECT_EQ(grid[Cell(n, 0, 0)], 0.0f) << "centre";
}

// Independent double-precision wind-sea spectrum at offsets (x, y).
double JonswapAmplitude(unsigned n, const SwellMaker::request_t& q, int x, int y) {
  // The speed counts all three wind components but the direction keeps only x and y, so (dx, dy)
  // is shorter than 1 when the third component is not 0.
  double u = std::sqrt(double(q.wind[0]) * q.wind[0] + double(q.wind[1]) * q.wind[1] + double(q.wind[2]) * q.wind[2]);
  double dx = q.wind[0] / u, dy = q.wind[1] / u;
  double len = std::hypot(x, y);
  // The squared cosine of the angle between offset and wind: opposite offsets weigh the same, and
  // waves square to the wind get 0. At the centre this is 0 / 0, so callers must skip that cell.
  double w = std::pow((x * dx + y * dy) / len, 2);
  // The offset counts whole waves across a square of side n * scale. Offset 4 on 32 cells at scale
  // 1 gives 4 / 32 = 0.125, a wavelength of 8.
  double f = len / (n * double(q.scale));
  double fp = q.peak * 9.81 / (u * 2 * M_PI);
  // The peak has a different width on each side: omegaA below the peak frequency, omegaB from the
  // peak upwards.
  double sigma = f < fp ? q.omegaA : q.omegaB;
  double r = std::exp(-(f - fp) * (f - fp) / (2 * sigma * sigma * fp * fp));
  double s = 9.81 * 9.81 / std::pow(2 * M_PI, 4) / std::pow(f, 5) * std::exp(-1.25 / std::pow(f / fp, 4)) *
             std::pow(double(q.jonswapGamma), r);
  return std::sqrt(s * w * 0.0002);
}

double DavidanAmplitude(unsigned n, const SwellMaker::request_t& q, int x) {
  double f = std::abs(x) / (n * double(q.scale));
  // x must not be 0: the ratio would be 0 and the next line would multiply infinity by 0.
  double qq = f / q.swellPeakFrequency;
  // Only the size of the swell scale enters the height; its sign is left to createSpectra, which
  // uses it to choose the combination.
  double s = 6 * std::fabs(q.swellAmplitudeScale) / q.swellPeakFrequency / std::pow(qq, 6) * std::exp(-1.2 / std::pow(qq, 5));
  return std::sqrt(s * 0.0002);
}

}  // namespace

// Cell (i, j) mirrors through the centre to (n - 2 - i, n - 2 - j) and must hold the opposite
// phase. The centre is its own mirror, so only 0 can satisfy the rule there.
TEST(SwellMakerPhases, AntisymmetricWithZeroCentreAndBorder) {
  MessageCapture capture;
  for (unsigned n : {8u, 16u, 64u}) {
    Floats phases(SwellMaker::createPhases(n));
    ASSERT_TRUE(phases);
    const float* p = phases.get();
    for (unsigned i = 0; i + 1 < n; ++i)
      for (unsigned j = 0; j + 1 < n; ++j)
        ASSERT_EQ(p[size_t{i} * n + j], -p[size_t{n - 2 - i} * n + (n - 2 - j)]) << n << ": " << i << "," << j;
    ExpectBorderZero(p, n);
    int nonZero = 0;
    for (size_t i = 0; i < size_t{n} * n; ++i) {
      EXPECT_LE(std::fabs(p[i]), 6.2831855f);
      nonZero += p[i] != 0.0f;
    }
    // An all-zero grid would pass the mirror check, hence this count. For n = 8, 7 * 7 - 1 = 48
    // cells may be non-zero and more than 32 must be.
    EXPECT_GT(nonZero, int(n * n) / 2);
  }
}

TEST(SwellMakerPhases, FollowTheRunTimeSequenceOfSeed23250150) {
  MessageCapture capture;
  // The run-time generator's first draws after srand(23250150): 1789, 29445.
  crt::srand(99);
  Floats phases(SwellMaker::createPhases(16));
  ASSERT_TRUE(phases);
  // Draws fill the grid from cell 0 along the first row, so the order of the draws is part of the
  // expected result: 1789 * 0.00019175345 is a phase of about 0.343.
  EXPECT_EQ(phases.get()[0], 1789.0f * 0.00019175345f);
  EXPECT_EQ(phases.get()[1], 29445.0f * 0.00019175345f);
  // For n = 16 the mirror of cell (0, 0) is (14, 14), which takes the first draw negated instead
  // of a draw of its own.
  EXPECT_EQ(phases.get()[14 * 16 + 14], -1789.0f * 0.00019175345f);
  // Seeded on every call: the same phases whatever ran before.
  crt::rand();
  Floats again(SwellMaker::createPhases(16));
  EXPECT_EQ(0, std::memcmp(phases.get(), again.get(), sizeof(float) * 256));
}

TEST(SwellMakerSpectra, JonswapMatchesTheSpectrumAndIsSymmetric) {
  MessageCapture capture;
  const unsigned n = 32;
  SwellMaker::request_t q = SeaState(n, 4, 10, 0);
  Waves w(SwellMaker::createAmplitudesJONSWAP(n, q.scale, q.wind, q.jonswapGamma, q.omegaA, q.omegaB, q.peak));
  ASSERT_TRUE(w);
  ExpectBorderZero(w->amplitude, n);
  for (int y = 1 - int(n / 2); y < int(n / 2); ++y) {
    for (int x = 1 - int(n / 2); x < int(n / 2); ++x) {
      if (x == 0 && y == 0) continue;
      double expected = JonswapAmplitude(n, q, x, y);
      float got = w->amplitude[Cell(n, x, y)];
      // The relative tolerance allows for single precision in the grid; the small absolute term
      // covers cells whose expected amplitude is 0 or nearly so.
      EXPECT_NEAR(got, expected, 1e-4 * expected + 1e-12) << x << "," << y;
      // Exact equality holds because the formula sees the offset only through its length and a
      // squared cosine.
      EXPECT_EQ(got, w->amplitude[Cell(n, -x, -y)]);
      EXPECT_FLOAT_EQ(w->wavelength[Cell(n, x, y)], float(n * q.scale / std::hypot(x, y)));
    }
  }
}

TEST(SwellMakerSpectra, DavidanLiesOnTheRowOfOffsetZero) {
  MessageCapture capture;
  const unsigned n = 32;
  SwellMaker::request_t q = SeaState(n, 4, 10, -1.5f);
  Waves w(SwellMaker::createAmplitudesDAVIDAN(n, q.scale, q.swellPeakFrequency, q.swellAmplitudeScale));
  ASSERT_TRUE(w);
  ExpectBorderZero(w->amplitude, n);
  for (unsigned r = 0; r < n; ++r) {
    for (unsigned c = 0; c + 1 < n; ++c) {
      int x = Offset(c, n), y = Offset(r, n);
      float got = w->amplitude[size_t{r} * n + c];
      // The centre belongs to the row of offset 0 but must still be 0, so it is tested with the
      // empty rows.
      if (y != 0 || x == 0) {
        EXPECT_EQ(got, 0.0f) << x << "," << y;
      } else {
        double expected = DavidanAmplitude(n, q, x);
        EXPECT_NEAR(got, expected, 1e-4 * expected + 1e-30) << x;
      }
    }
  }
}

TEST(SwellMakerPhaseSpeeds, RoundToTheNearestWholeNumberOfTurns) {
  MessageCapture capture;
  const unsigned n = 8;
  // Wavelength 0.25 m: speed 1.25 x 0.5, so T x c / L = 2.5 T.
  Waves w = UniformWavelength(n, 0.25f);
  const float along[2] = {1.0f, 0.0f};
  struct Case {
    float loopTime;
    float turns;
  } cases[] = {{1.0f, 3.0f}, {0.99996f, 2.0f}, {0.0f, 0.0f}, {0.2f, 1.0f}, {0.19f, 0.0f}};
  // At 2.5 turns per unit of time, T = 1 gives 2.5 and the half goes up to 3, while 0.99996 gives
  // 2.4999 and falls to 2. Likewise 0.2 gives 0.5 and becomes 1, but 0.19 gives 0.475 and becomes
  // 0.
  for (const Case& k : cases) {
    // The last argument spreads the turns over the key frames: 3 turns over 4 frames is a step of
    // 3/4 turn, so after 4 steps the wave is back where it started. Without whole turns the loop
    // would not close.
    Floats steps(SwellMaker::generatePhaseSpeeds(w.get(), along, n, k.loopTime, 4.0f));
    ASSERT_TRUE(steps);
    // Column offset -1 (column 2): the direction test leaves the step positive.
    EXPECT_EQ(steps.get()[Cell(n, -1, 2)], 6.2831855f * k.turns / 4.0f) << k.loopTime;
  }
}

TEST(SwellMakerPhaseSpeeds, DirectionSignFollowsTheWind) {
  MessageCapture capture;
  const unsigned n = 16;
  Waves w = UniformWavelength(n, 0.25f);
  // A loop time of 1 gives 2.5 turns for this wavelength, rounded to 3 and spread over 4 key
  // frames.
  const float magnitude = 6.2831855f * 3.0f / 4.0f;
  auto stepsFor = [&](float dx, float dy) {
    const float d[2] = {dx, dy};
    return Floats(SwellMaker::generatePhaseSpeeds(w.get(), d, n, 1.0f, 4.0f));
  };
  // Wind along (1, 0): x > 0 negative, x < 0 positive, x = 0 positive (strictly greater).
  Floats east = stepsFor(1.0f, 0.0f);
  // Wind along (0, 1): the row offset enters the test with a minus sign, so y > 0 stays
  // positive and y < 0 turns negative.
  Floats north = stepsFor(0.0f, 1.0f);
  // A direction component 1e21 times smaller than the wind speed counts as none.
  Floats nearlyEast = stepsFor(1.0f, 1e-21f);
  for (int y = 1 - int(n / 2); y < int(n / 2); ++y) {
    for (int x = 1 - int(n / 2); x < int(n / 2); ++x) {
      if (x == 0 && y == 0) continue;
      size_t i = Cell(n, x, y);
      // Both expectations follow from one rule: the step is negative when x * dx - y * dy is
      // greater than 0, and positive otherwise, ties included.
      EXPECT_EQ(east.get()[i], x > 0 ? -magnitude : magnitude) << x << "," << y;
      EXPECT_EQ(north.get()[i], y < 0 ? -magnitude : magnitude) << x << "," << y;
      // The column x = 0 decides this case: there the tiny component alone would set the sign and
      // turn the cells with y < 0 negative.
      EXPECT_EQ(nearlyEast.get()[i], east.get()[i]) << x << "," << y;
    }
  }
  ExpectBorderZero(east.get(), n);
  ExpectBorderZero(north.get(), n);
}

TEST(SwellMakerPhaseSpeeds, VectorFormEqualsScalarForm) {
  const unsigned n = 64;
  SwellMaker::request_t q = SeaState(n, 7, 23.5f, 0);
  MessageCapture capture;
  Waves w(SwellMaker::createAmplitudesJONSWAP(n, q.scale, q.wind, q.jonswapGamma, q.omegaA, q.omegaB, q.peak));
  ASSERT_TRUE(w);
  const float directions[][2] = {{0.93f, 0.35f}, {-0.6f, 0.8f}, {1.0f, 0.0f}, {0.0f, -1.0f},
                                 {0.70710677f, 0.70710677f}, {2e-20f, 1.0f}, {0.0f, 0.0f}, {1e-12f, -3e-7f}};
  std::vector<float> scalar(size_t{n} * n), vector(size_t{n} * n);
  // A loop time of 0 gives zero steps that may carry either sign, and -40 rounds negative turn
  // counts; the two forms must agree there as well.
  for (float loopTime : {0.0f, 23.5f, 1000.0f, -40.0f}) {
    for (const auto& d : directions) {
      // The kernels are called directly here, so the flushing of tiny direction components has to
      // be done first.
      float dx = swellmaker::FlushDirection(d[0]), dy = swellmaker::FlushDirection(d[1]);
      swellmaker::kernels::PhaseSpeedsScalar(w->wavelength, scalar.data(), n, dx, dy, loopTime, 7.0f);
      swellmaker::kernels::PhaseSpeedsVector(w->wavelength, vector.data(), n, dx, dy, loopTime, 7.0f);
      for (size_t i = 0; i < scalar.size(); ++i) {
        if (i == Cell(n, 0, 0)) continue;  // 0 / 0 at the centre, cleared afterwards
        // Comparing bytes also tells 0 from -0, which an ordinary float comparison would treat as
        // equal.
        ASSERT_EQ(0, std::memcmp(&scalar[i], &vector[i], sizeof(float))) << i << " T " << loopTime;
      }
    }
  }
}

// A swell scale of 0 gives the wind sea alone, a negative one the swell alone, and a positive one
// the sum of both.
TEST(SwellMakerSpectra, SignOfTheSwellScaleChoosesTheCombination) {
  MessageCapture capture;
  const unsigned n = 32;
  auto build = [&](float wx, float wy, float b, Waves& amplitudes, Floats& steps) {
    SwellMaker::request_t q = SeaState(n, 5, 30, b);
    q.wind[0] = wx;
    q.wind[1] = wy;
    q.wind[2] = 0;
    wave_t* a = nullptr;
    float* s = nullptr;
    ASSERT_TRUE(SwellMaker::createSpectra(&q, &a, &s)) << (Messages().empty() ? "" : Messages().back());
    amplitudes.reset(a);
    steps.reset(s);
  };
  Waves windOnly, swellOnly, both, opposed;
  Floats windSteps, swellSteps, bothSteps, opposedSteps;
  build(9, 0, 0, windOnly, windSteps);
  build(9, 0, -2, swellOnly, swellSteps);
  build(9, 0, 2, both, bothSteps);
  build(-9, 0, 2, opposed, opposedSteps);

  // The unthresholded step grids of the two spectra, both with the wind along the swell.
  SwellMaker::request_t q = SeaState(n, 5, 30, 2);
  q.wind[0] = 9;
  q.wind[1] = q.wind[2] = 0;
  // The scale is 2 here and -2 in swellOnly, yet the amplitudes are comparable because the
  // spectrum uses only the size.
  Waves swell(SwellMaker::createAmplitudesDAVIDAN(n, q.scale, q.swellPeakFrequency, 2));
  Waves wind(SwellMaker::createAmplitudesJONSWAP(n, q.scale, q.wind, q.jonswapGamma, q.omegaA, q.omegaB, q.peak));
  const float along[2] = {1, 0};
  Floats rawWind(SwellMaker::generatePhaseSpeeds(wind.get(), along, n, 30, 5));
  Floats rawSwell(SwellMaker::generatePhaseSpeeds(swell.get(), along, n, 30, 5));
  int swellCells = 0, doubled = 0, cancelled = 0;
  for (unsigned r = 0; r < n; ++r) {
    for (unsigned c = 0; c < n; ++c) {
      size_t i = size_t{r} * n + c;
      int x = Offset(c, n), y = Offset(r, n);
      float sum = windOnly->amplitude[i] + swell->amplitude[i];
      if (y != 0) {
        EXPECT_EQ(swellOnly->amplitude[i], 0.0f) << x << "," << y;
        EXPECT_EQ(both->amplitude[i], windOnly->amplitude[i]);
      } else {
        // b > 0: the row of offset 0 carries both spectra.
        swellCells += swellOnly->amplitude[i] > 0;
        // The cut applies to the sum, and a cell below it becomes exactly 0, which the next check
        // relies on to recognise dropped cells.
        EXPECT_EQ(both->amplitude[i], sum < 0.000001f ? 0.0f : sum) << x;
      }
      if (both->amplitude[i] == 0.0f) {
        EXPECT_EQ(bothSteps.get()[i], 0.0f);
        continue;
      }
      // Every kept cell sums both step grids: wind along the swell, the direction tests agree
      // and the step doubles; against it they disagree for x != 0 and the steps cancel.
      EXPECT_EQ(bothSteps.get()[i], rawWind.get()[i] + rawSwell.get()[i]) << x << "," << y;
      // Steps depend on wavelength and direction, not on amplitude, so both raw grids are equal.
      // Rows without any swell height therefore double too.
      EXPECT_EQ(bothSteps.get()[i], 2 * rawWind.get()[i]) << x << "," << y;
      doubled += rawWind.get()[i] != 0;
      // Turning the wind round leaves its squared-cosine amplitudes as they were, so the same
      // cells are kept. In the column x = 0 the strict direction test fails for both directions,
      // so both steps are positive and add up.
      EXPECT_EQ(opposedSteps.get()[i], x == 0 ? 2 * std::fabs(rawWind.get()[i]) : 0.0f) << x << "," << y;
      cancelled += x != 0 && rawWind.get()[i] != 0;
      if (swellOnly->amplitude[i] > 0) {
        EXPECT_EQ(swellSteps.get()[i], rawSwell.get()[i]);
      }
      if (windOnly->amplitude[i] > 0) {
        EXPECT_EQ(windSteps.get()[i], rawWind.get()[i]);
      }
    }
  }
  // These counts make sure that the branches above met real cells; with empty grids the loop would
  // prove nothing.
  EXPECT_GT(swellCells, 4);
  EXPECT_GT(doubled, 4);
  EXPECT_GT(cancelled, 4);
  for (const Waves* w : {&windOnly, &swellOnly, &both}) ExpectBorderZero((*w)->amplitude, n);
  for (const Floats* s : {&windSteps, &swellSteps, &bothSteps}) ExpectBorderZero(s->get(), n);
  // Small amplitudes are cut together with their steps.
  for (size_t i = 0; i < size_t{n} * n; ++i)
    if (windOnly->amplitude[i] == 0.0f) {
      EXPECT_EQ(windSteps.get()[i], 0.0f);
    }
}

TEST(SwellMakerSpectra, LoopTimeZeroGivesNoSteps) {
  MessageCapture capture;
  SwellMaker::request_t q = SeaState(16, 6, 0, 1);
  wave_t* a = nullptr;
  float* s = nullptr;
  ASSERT_TRUE(SwellMaker::createSpectra(&q, &a, &s));
  Waves amplitudes(a);
  Floats steps(s);
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(steps.get()[i], 0.0f);
}

TEST(SwellMakerSpectra, UndefinedParametersAreRefusedWithAMessage) {
  struct Case {
    const char* what;
    void (*change)(SwellMaker::request_t&);
    const char* message;
  } cases[] = {
      {"no wind", [](SwellMaker::request_t& q) { q.wind[0] = q.wind[1] = q.wind[2] = 0; },
       "SwellMaker: the wind speed is 0; the wind-sea spectrum needs wind."},
      {"no swell peak", [](SwellMaker::request_t& q) { q.swellPeakFrequency = 0; },
       "SwellMaker: the swell peak frequency must be greater than 0."},
      {"scale 0", [](SwellMaker::request_t& q) { q.scale = 0; }, "SwellMaker: the scale must be greater than 0."},
      {"negative scale", [](SwellMaker::request_t& q) { q.scale = -1; },
       "SwellMaker: the scale must be greater than 0."},
      {"N 12", [](SwellMaker::request_t& q) { q.dimension = 12; },
       "SwellMaker: the square dimension must be a power of two from 8 to 4096."},
      {"N 8192", [](SwellMaker::request_t& q) { q.dimension = 8192; },
       "SwellMaker: the square dimension must be a power of two from 8 to 4096."},
      {"N 4", [](SwellMaker::request_t& q) { q.dimension = 4; },
       "SwellMaker: the square dimension must be a power of two from 8 to 4096."},
      {"K 0.5", [](SwellMaker::request_t& q) { q.keyFrameCount = 0.5f; },
       "SwellMaker: the key frame count must be at least 1."},
      {"K NaN", [](SwellMaker::request_t& q) { q.keyFrameCount = NAN; },
       "SwellMaker: the key frame count must be at least 1."},
      {"gamma NaN", [](SwellMaker::request_t& q) { q.jonswapGamma = NAN; },
       "SwellMaker: every sea-state parameter must be a finite number."},
      {"gamma below 0", [](SwellMaker::request_t& q) { q.jonswapGamma = -2; },
       "SwellMaker: these wind-sea parameters give no finite, non-negative spectrum."},
      {"loop time overflowing", [](SwellMaker::request_t& q) { q.loopTime = 3e38f; },
       "SwellMaker: the loop time gives phase steps that are not finite."},
  };
  // Each case breaks one value of a valid request with swell scale 1, so both spectra are needed
  // and their parameters checked. The NaN key frame count must get the count message, which a
  // plain "less than 1" test would miss. The huge loop time is itself finite and fails only once
  // steps are computed.
  for (const Case& k : cases) {
    MessageCapture capture;
    SwellMaker::request_t q = SeaState(16, 4, 10, 1);
    k.change(q);
    // Non-null start values show that a refused call sets both outputs to null instead of leaving
    // them untouched.
    wave_t* a = reinterpret_cast<wave_t*>(1);
    float* s = reinterpret_cast<float*>(1);
    EXPECT_FALSE(SwellMaker::createSpectra(&q, &a, &s)) << k.what;
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(Messages().size(), 1u) << k.what;
    EXPECT_EQ(Messages()[0], k.message) << k.what;
  }
  // Without wind the swell alone is still defined; without swell the missing peak is unused.
  MessageCapture capture;
  SwellMaker::request_t q = SeaState(16, 4, 10, -1);
  q.wind[0] = q.wind[1] = q.wind[2] = 0;
  wave_t* a = nullptr;
  float* s = nullptr;
  EXPECT_TRUE(SwellMaker::createSpectra(&q, &a, &s));
  // The second call overwrites both pointers, so the first results are freed before it.
  SwellMaker::freeWaves(a);
  SwellMaker::freeFloats(s);
  q = SeaState(16, 4, 10, 0);
  q.swellPeakFrequency = 0;
  EXPECT_TRUE(SwellMaker::createSpectra(&q, &a, &s));
  SwellMaker::freeWaves(a);
  SwellMaker::freeFloats(s);
  EXPECT_TRUE(Messages().empty());
}

// Fails each allocation of a step in turn and collects the failure texts.
std::vector<std::string> AllocationFailures(const std::function<bool()>& step) {
  std::vector<std::string> texts;
  // With the count at 0 the first allocation fails, at 1 the second, and so on until the step
  // completes. A step with one allocation thus yields one text. The limit of 32 must stay above
  // the longest step, which is 17 allocations for createSpectra.
  for (int successes = 0; successes < 32; ++successes) {
    MessageCapture capture;
    swellmaker::FailAllocationAfter(successes);
    bool ok = step();
    // Switched off before the checks, so that the armed failure cannot hit a later allocation.
    swellmaker::FailAllocationAfter(-1);
    if (ok) {
      EXPECT_TRUE(Messages().empty());
      return texts;
    }
    EXPECT_EQ(Messages().size(), 1u);
    if (!Messages().empty()) texts.push_back(Messages()[0]);
  }
  ADD_FAILURE() << "the step never succeeded";
  return texts;
}

TEST(SwellMakerSpectra, FailedAllocationsNameMethodAndBuffer) {
  const unsigned n = 16;
  SwellMaker::request_t q = SeaState(n, 4, 10, 1);
  auto phases = [&] {
    Floats p(SwellMaker::createPhases(n));
    return p != nullptr;
  };
  auto jonswap = [&] {
    Waves w(SwellMaker::createAmplitudesJONSWAP(n, q.scale, q.wind, q.jonswapGamma, q.omegaA, q.omegaB, q.peak));
    return w != nullptr;
  };
  auto davidan = [&] {
    Waves w(SwellMaker::createAmplitudesDAVIDAN(n, q.scale, q.swellPeakFrequency, 1));
    return w != nullptr;
  };
  // Built outside the lambda, because its own allocations would otherwise be counted and add
  // entries to the expected list.
  Waves grid = UniformWavelength(n, 1.0f);
  auto speeds = [&] {
    const float d[2] = {1, 0};
    Floats s(SwellMaker::generatePhaseSpeeds(grid.get(), d, n, 10, 4));
    return s != nullptr;
  };
  const std::string j = "SwellMaker::createAmplitudesJONSWAP().";
  const std::string d = "SwellMaker::createAmplitudesDAVIDAN().";
  EXPECT_EQ(AllocationFailures(phases), std::vector<std::string>{"SwellMaker::createPhases().ret"});
  // The order of the texts is the order of allocation, and the repeated "ret" entries are separate
  // buffers reported under one name. Adding or moving an allocation changes this list.
  EXPECT_EQ(AllocationFailures(jonswap),
            (std::vector<std::string>{j + "windDirection", j + "ret", j + "ret", j + "ret", j + "windForces",
                                      j + "jonswapForces", j + "jonswapForces->amplitude",
                                      j + "jonswapForces->wavelength"}));
  EXPECT_EQ(AllocationFailures(davidan),
            (std::vector<std::string>{d + "ret", d + "ret", d + "ret", d + "swellForces", d + "davidanForces",
                                      d + "davidanForces->amplitude", d + "davidanForces->wavelength"}));
  EXPECT_EQ(AllocationFailures(speeds), std::vector<std::string>{"SwellMaker::generatePhaseSpeeds().ret"});
  // The whole stage passes every failure on and frees what it built.
  auto spectra = [&] {
    SwellMaker::wave_t* a = nullptr;
    float* s = nullptr;
    bool ok = SwellMaker::createSpectra(&q, &a, &s);
    // On a failed run both pointers are null, so the two free functions must accept null.
    SwellMaker::freeWaves(a);
    SwellMaker::freeFloats(s);
    return ok;
  };
  // Eight failures from the JONSWAP amplitudes, seven from the DAVIDAN ones and one for each of
  // the two step grids. Combining them adds no counted allocation.
  EXPECT_EQ(AllocationFailures(spectra).size(), 8u + 1u + 7u + 1u);

  MessageCapture capture;
  // With both pointers null only the waves are reported, so that check comes before the one for
  // the wind.
  EXPECT_EQ(SwellMaker::generatePhaseSpeeds(nullptr, nullptr, n, 1, 1), nullptr);
  EXPECT_EQ(SwellMaker::generatePhaseSpeeds(grid.get(), nullptr, n, 1, 1), nullptr);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"SwellMaker::generatePhaseSpeeds().waveFrequencies",
                                                  "SwellMaker::generatePhaseSpeeds().wind"}));
}

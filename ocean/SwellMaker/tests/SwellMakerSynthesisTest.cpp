/*
 * Checks a wave animation generator from its small steps up to whole animations. Sea holds the
 * input grids of one request, and Record adds the buffers one worker needs. Animate sends both
 * through the key-frame workers and then the conversion loop, while FrameZero computes a single
 * frame to set against a direct sum or a cosine. The kernel test demands the same bytes from
 * scalar and vector forms, and the last tests check refusals and their exact messages. Messages
 * land in one shared list that each MessageCapture clears when it starts, so captures must follow
 * one another, not overlap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <thread>

#include "SwellMakerTestSupport.h"

using namespace swelltest;
using complex_t = SwellMaker::complex_t;
using wave_t = SwellMaker::wave_t;
namespace kernels = swellmaker::kernels;

namespace {

// Deterministic values in [lo, hi).
struct Lcg {
  uint32_t state;
  float Next(float lo, float hi) {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence on each run.
    state = state * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly, and 16777216 is 2^24. The quotient
    // therefore stays below 1: a shifted state of 8388608 gives 0.5, the middle of the range.
    return lo + (hi - lo) * float(state >> 8) / 16777216.0f;
  }
};

// A generation record with its own buffers, for frames 0 .. frames - 1.
struct Record {
  SwellMaker::generation_t g{};
  Complex spectrum1, spectrum2;
  Floats phases;
  // The extremes start far outside the wave heights, so the first sample replaces both. They then
  // run on over all frames this record computes.
  float low = 1e37f, high = -1e37f;

  Record(unsigned n, int frames, const float* start, const float* speeds, const wave_t* amplitudes,
         const complex_t* twiddles, float* heights, std::atomic<int32_t>* progress)
      : spectrum1(SwellMaker::allocateComplex(size_t{n} * n)),
        spectrum2(SwellMaker::allocateComplex(size_t{n} * n)),
        phases(SwellMaker::allocateFloats(size_t{n} * n)) {
    // Each record works on its own copy, so concurrent workers do not share this grid and the
    // start phases stay available for other runs and comparisons.
    std::memcpy(phases.get(), start, sizeof(float) * n * n);
    g.heights = heights;
    g.initialPhase = phases.get();
    g.waveSpeeds = speeds;
    g.count = n * n;
    g.initialAmplitude = amplitudes;
    g.spectrum1 = spectrum1.get();
    g.spectrum2 = spectrum2.get();
    g.n = n;
    g.bits = SwellMaker::getBitSize(n);
    g.twiddleFactors = twiddles;
    // These point into the record itself, so a moved Record would still refer to the old object.
    // Animate keeps its records behind unique_ptr, which leaves their addresses fixed while the
    // vector grows.
    g.minHeight = &low;
    g.maxHeight = &high;
    // Bounds currentFrame: a record made for 2 frames takes 0 and 1 and refuses 2.
    g.k = frames;
    g.progress = progress;
  }
};

// Grids of one test sea.
struct Sea {
  unsigned n;
  int k;
  Floats phases;
  Waves amplitudes;
  Floats steps;
  Complex twiddles;

  Sea(unsigned size, float keyFrames, float loopTime, float swell) : n(size), k(int(keyFrames)) {
    SwellMaker::request_t q = SeaState(n, keyFrames, loopTime, swell);
    phases.reset(SwellMaker::createPhases(n));
    wave_t* a = nullptr;
    float* s = nullptr;
    // EXPECT, because ASSERT would need a return statement that a constructor cannot contain.
    EXPECT_TRUE(SwellMaker::createSpectra(&q, &a, &s));
    amplitudes.reset(a);
    steps.reset(s);
    twiddles.reset(SwellMaker::generateTwiddleFactors(n));
  }
  size_t Count() const { return size_t{n} * n; }
};

// Runs the key-frame phase and the conversion phase on `threads` threads, each taking frames
// from the shared counter as the generation does; returns the 16-bit block.
std::vector<uint16_t> Animate(const Sea& sea, int frames, unsigned threads, std::vector<float>* heightsOut = nullptr) {
  // The buffer is advanced to a 16-byte boundary below. Floats lie on 4-byte addresses, so at most
  // 3 are skipped and the 4 spare ones suffice.
  std::vector<float> heightsStore(sea.Count() * size_t(frames) + 4);
  float* heights = heightsStore.data();
  while (reinterpret_cast<uintptr_t>(heights) % 16) ++heights;
  // Workers take a frame by raising the counter, so it starts one below frame 0. With a single
  // frame one worker gets 0, then 1, and stops there.
  std::atomic<int32_t> progress{-1};
  std::vector<std::unique_ptr<Record>> records;
  for (unsigned t = 0; t < threads; ++t)
    records.emplace_back(new Record(sea.n, frames, sea.phases.get(), sea.steps.get(), sea.amplitudes.get(),
                                    sea.twiddles.get(), heights, &progress));
  std::vector<std::thread> workers;
  // The calling thread serves record 0 itself, so only threads - 1 are started. The index is
  // captured by value because the loop goes on changing it while the thread starts.
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back([&, t] { SwellMaker::generatorWorkerThread(&records[t]->g); });
  // EXPECT lets the joins below run after a failure. Leaving early would destroy joinable threads,
  // which ends the process.
  EXPECT_EQ(SwellMaker::generatorWorkerThread(&records[0]->g), 0u);
  for (auto& w : workers) w.join();
  workers.clear();
  // Each worker saw only the frames it happened to take, so the extremes are merged before
  // conversion. One common range keeps the codes of different frames comparable.
  float low = 1e37f, high = -1e37f;
  for (auto& r : records) {
    low = std::min(low, r->low);
    high = std::max(high, r->high);
  }
  std::vector<uint16_t> block(sea.Count() * size_t(frames), 0xBEEF);
  // The step splits the range into 65535 parts, so low maps to code 0 and high to 65535. Heights
  // from 0 to 65535 would give a step of about 1.
  SwellMaker::conversion_t c{low, (high - low) * (1.0f / 65535.0f), sea.n * sea.n, block.data(), heights, frames, &progress, nullptr};
  // The first phase left the counter past the last frame. Without this reset the conversion would
  // find no frame to take and leave the fill value in the block. The workers must be joined first,
  // since they use the same counter.
  progress = -1;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back([&] { SwellMaker::conversionLoop(&c); });
  EXPECT_EQ(SwellMaker::conversionLoop(&c), 0u);
  for (auto& w : workers) w.join();
  // Copies from the aligned start, not from the start of the store, which may hold skipped floats.
  if (heightsOut) heightsOut->assign(heights, heights + sea.Count() * size_t(frames));
  return block;
}

// Frame-0 heights of a given spectrum through the steps of one key frame.
std::vector<float> FrameZero(unsigned n, const wave_t& amplitudes, const float* phases) {
  std::vector<float> zeros(size_t{n} * n, 0.0f);
  Complex twiddles(SwellMaker::generateTwiddleFactors(n));
  Floats heights(SwellMaker::allocateFloats(size_t{n} * n));
  std::atomic<int32_t> progress{-1};
  Record record(n, 1, phases, zeros.data(), &amplitudes, twiddles.get(), heights.get(), &progress);
  EXPECT_TRUE(SwellMaker::generationLoop(&record.g));
  return std::vector<float>(heights.get(), heights.get() + size_t{n} * n);
}

// A hand-made spectrum with amplitudes and phases all zero, so a test sets just the components it
// wants to see.
struct Grid {
  Waves waves;
  Floats phases;
  explicit Grid(unsigned n) : waves(swellmaker::NewRecord<wave_t>()), phases(SwellMaker::allocateFloats(size_t{n} * n)) {
    waves->amplitude = SwellMaker::allocateFloats(size_t{n} * n);
    std::memset(waves->amplitude, 0, sizeof(float) * n * n);
    std::memset(phases.get(), 0, sizeof(float) * n * n);
  }
};

float MaxAbs(const float* v, size_t count) {
  float m = 0;
  for (size_t i = 0; i < count; ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

}  // namespace

// Powers of two from 8 to 32768 give their logarithm and the other sizes listed give 0. The rows 4
// and 65536 are powers of two just outside that range.
TEST(SwellMakerSynthesis, BitSizeTable) {
  struct {
    unsigned n, bits;
  } table[] = {{8, 3},     {16, 4},    {32, 5},     {64, 6},  {128, 7}, {256, 8}, {512, 9}, {1024, 10},
               {2048, 11}, {4096, 12}, {8192, 13},  {16384, 14}, {32768, 15}, {0, 0}, {1, 0}, {2, 0},
               {4, 0},     {12, 0},    {65536, 0},  {4095, 0}, {4097, 0}, {9, 0}};
  for (auto& row : table) EXPECT_EQ(SwellMaker::getBitSize(row.n), row.bits) << row.n;
}

// The table covers half a turn, n / 2 entries of exp(-2 pi i u / n). For n = 8, entry 1 is about
// (0.707, -0.707) and entry 2 is (0, -1).
TEST(SwellMakerSynthesis, TwiddleFactorsAreTheForwardKernel) {
  MessageCapture capture;
  for (unsigned n : {8u, 64u, 4096u}) {
    Complex w(SwellMaker::generateTwiddleFactors(n));
    ASSERT_TRUE(w);
    for (unsigned u = 0; u < n / 2; ++u) {
      EXPECT_NEAR(w->real[u], std::cos(2 * M_PI * u / n), 2e-6) << n << " " << u;
      EXPECT_NEAR(w->imaginary[u], -std::sin(2 * M_PI * u / n), 2e-6) << n << " " << u;
    }
  }
}

// Compares the fast transform with the plain double sum over all components. That costs n^4 terms,
// 65536 for n = 16, which is why only small grids are used.
TEST(SwellMakerSynthesis, FrameIsTheInverseDftOfTheSpectrum) {
  MessageCapture capture;
  Lcg lcg{7};
  for (unsigned n : {8u, 16u}) {
    Grid grid(n);
    double total = 0;
    for (size_t i = 0; i < size_t{n} * n; ++i) {
      grid.waves->amplitude[i] = lcg.Next(0, 2);
      grid.phases.get()[i] = lcg.Next(-7, 7);
      total += grid.waves->amplitude[i];
    }
    std::vector<float> heights = FrameZero(n, *grid.waves, grid.phases.get());
    for (unsigned r = 0; r < n; ++r) {
      for (unsigned c = 0; c < n; ++c) {
        std::complex<double> sum = 0;
        for (unsigned rr = 0; rr < n; ++rr) {
          for (unsigned cc = 0; cc < n; ++cc) {
            size_t i = size_t{rr} * n + cc;
            // Offset turns a cell index into a signed wave number: for n = 8, indices 0 to 7
            // become -3 to 4, with 0 at index 3. Columns pair with c and rows with r.
            double angle = 2 * M_PI * (double(Offset(cc, n)) * c + double(Offset(rr, n)) * r) / n;
            sum += std::polar(double(grid.waves->amplitude[i]), double(grid.phases.get()[i])) * std::polar(1.0, angle);
          }
        }
        // The sum of amplitudes over n * n is the largest height the components could reach
        // together, so the tolerance is one millionth of that bound, not of the local height,
        // which may be near zero.
        EXPECT_NEAR(heights[size_t{r} * n + c], sum.real() / (n * n), 1e-6 * total / (n * n)) << n << ": " << r << "," << c;
      }
    }
  }
}

TEST(SwellMakerSynthesis, OneComponentGivesACosineAlongTheRows) {
  MessageCapture capture;
  for (unsigned n : {8u, 32u, 256u}) {
    Grid grid(n);
    // For n = 8 this is cell 3 * 8 + 4 = 28. With zero phase the component adds cos(2 pi c / n) /
    // (n * n) to each row, which is 1/64 at column 0.
    grid.waves->amplitude[Cell(n, 1, 0)] = 1.0f;
    std::vector<float> single = FrameZero(n, *grid.waves, grid.phases.get());
    // The mirrored component is the conjugate of the first, so the imaginary parts cancel and the
    // real part doubles, to 2/64 at column 0 for n = 8.
    grid.waves->amplitude[Cell(n, -1, 0)] = 1.0f;
    std::vector<float> pair = FrameZero(n, *grid.waves, grid.phases.get());
    const float scale = 1.0f / (float(n) * float(n));
    for (unsigned r = 0; r < n; ++r) {
      for (unsigned c = 0; c < n; ++c) {
        double cosine = std::cos(2 * M_PI * c / n);
        ASSERT_NEAR(single[size_t{r} * n + c], cosine * scale, 1e-6 * scale) << n << ": " << r << "," << c;
        ASSERT_NEAR(pair[size_t{r} * n + c], 2 * cosine * scale, 2e-6 * scale) << n << ": " << r << "," << c;
      }
    }
  }
}

TEST(SwellMakerSynthesis, ShiftReversesEachQuadrantAndBitShiftsPermute) {
  MessageCapture capture;
  for (unsigned n : {8u, 16u, 64u, 512u}) {
    unsigned bits = SwellMaker::getBitSize(n);
    Complex a(SwellMaker::allocateComplex(n * n)), b(SwellMaker::allocateComplex(n * n));
    // Each cell carries its own index, so a misplaced or lost cell is visible, and the negated
    // imaginary part exposes swapped planes. The largest index, 262143, is still exact in a float.
    for (unsigned i = 0; i < n * n; ++i) {
      a->real[i] = float(i);
      a->imaginary[i] = -float(i);
    }
    ASSERT_TRUE(SwellMaker::fftShift(a.get(), b.get(), n));
    // The component of offsets (x, y) lands at row -y, column -x (modulo n).
    for (int y = 1 - int(n / 2); y <= int(n / 2); ++y) {
      for (int x = 1 - int(n / 2); x <= int(n / 2); ++x) {
        // For n = 8, offset (1, 0) moves from cell 28 to row 0, column 7. The negated position is
        // what turns the forward kernel into the inverse transform: exp(-2 pi i 7c / 8) equals
        // exp(2 pi i c / 8). Negative offsets work through unsigned wrap-around: y = -3 gives 11 %
        // 8 = 3.
        size_t to = size_t((n - y) % n) * n + (n - x) % n;
        ASSERT_EQ(b->real[to], float(Cell(n, x, y))) << n << ": " << x << "," << y;
        ASSERT_EQ(b->imaginary[to], -float(Cell(n, x, y)));
      }
    }
    // Reference for the permutation: mirrors the low bits of an index, so with 4 bits 0011 becomes
    // 1100. No two indices share a result, so the loops below check every cell of the output.
    auto reversed = [&](unsigned i) {
      unsigned r = 0;
      for (unsigned bit = 0; bit < bits; ++bit)
        if (i & (1u << bit)) r |= 1u << (bits - 1 - bit);
      return r;
    };
    if (n == 16) {
      EXPECT_EQ(reversed(1), 8u);
      EXPECT_EQ(reversed(3), 12u);
      EXPECT_EQ(reversed(6), 6u);
    }
    // The X form reorders columns within each row and the Y form reorders whole rows. Both read
    // from a, so neither depends on the result of the other.
    ASSERT_TRUE(SwellMaker::bitShiftX(a.get(), b.get(), n, bits));
    for (unsigned r = 0; r < n; ++r)
      for (unsigned c = 0; c < n; ++c) {
        ASSERT_EQ(b->real[r * n + reversed(c)], a->real[r * n + c]) << n << ": " << r << "," << c;
        ASSERT_EQ(b->imaginary[r * n + reversed(c)], a->imaginary[r * n + c]);
      }
    ASSERT_TRUE(SwellMaker::bitShiftY(a.get(), b.get(), n, bits));
    for (unsigned r = 0; r < n; ++r)
      for (unsigned c = 0; c < n; ++c) {
        ASSERT_EQ(b->real[reversed(r) * n + c], a->real[r * n + c]) << n << ": " << r << "," << c;
        ASSERT_EQ(b->imaginary[reversed(r) * n + c], a->imaginary[r * n + c]);
      }
  }
  const unsigned n = 16;
  Complex a(SwellMaker::allocateComplex(n * n)), b(SwellMaker::allocateComplex(n * n));
  // A bit count that is not log2 n would write outside the grid: refused.
  EXPECT_FALSE(SwellMaker::bitShiftX(a.get(), b.get(), n, 5));
  EXPECT_FALSE(SwellMaker::bitShiftY(a.get(), b.get(), n, 3));
  EXPECT_FALSE(SwellMaker::fftShift(a.get(), a.get(), n));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"SwellMaker::bitShiftX(): the bit count does not match the dimension.",
                                                  "SwellMaker::bitShiftY(): the bit count does not match the dimension.",
                                                  "SwellMaker::fftShift(): the spectrum cannot be rearranged in place."}));
}

TEST(SwellMakerSynthesis, TheAnimationLoopsAfterKFrames) {
  MessageCapture capture;
  const int k = 8;
  Sea sea(16, k, 10.0f, 1.0f);
  size_t count = sea.Count();
  // One frame past the last stored one: frame k must equal frame 0.
  std::vector<float> heights(count * (k + 1) + 4);
  float* h = heights.data();
  while (reinterpret_cast<uintptr_t>(h) % 16) ++h;
  std::atomic<int32_t> progress{-1};
  // The record is made for k + 1 frames, as a range of k would refuse the extra frame.
  Record record(sea.n, k + 1, sea.phases.get(), sea.steps.get(), sea.amplitudes.get(), sea.twiddles.get(), h, &progress);
  for (int f = 0; f <= k; ++f) {
    record.g.currentFrame = f;
    ASSERT_TRUE(SwellMaker::generationLoop(&record.g));
  }
  float top = MaxAbs(h, count);
  ASSERT_GT(top, 0.0f);
  // The first gap must vanish, showing that the motion closes after k frames. The second must be
  // clearly visible, since a sea that stood still would pass the first check too.
  float loopGap = 0, lastGap = 0;
  for (size_t i = 0; i < count; ++i) {
    loopGap = std::max(loopGap, std::fabs(h[k * count + i] - h[i]));
    lastGap = std::max(lastGap, std::fabs(h[(k - 1) * count + i] - h[i]));
  }
  EXPECT_LT(loopGap, 1e-4f * top);
  EXPECT_GT(lastGap, 0.05f * top);
  // Exact equality holds because the extremes are taken from the very floats that are stored.
  EXPECT_EQ(record.low, *std::min_element(h, h + count * (k + 1)));
  EXPECT_EQ(record.high, *std::max_element(h, h + count * (k + 1)));
}

TEST(SwellMakerSynthesis, OneKeyFrameAdvancesNoPhase) {
  MessageCapture capture;
  Sea sea(16, 1, 10.0f, 1.0f);
  std::vector<float> heights;
  std::vector<uint16_t> block = Animate(sea, 1, 1, &heights);
  ASSERT_EQ(block.size(), sea.Count());
  // FrameZero passes zero wave speeds while Animate passes those of the sea, so equal bytes show
  // that frame 0 does not depend on the speeds.
  std::vector<float> direct = FrameZero(sea.n, *sea.amplitudes, sea.phases.get());
  EXPECT_EQ(0, std::memcmp(direct.data(), heights.data(), sizeof(float) * sea.Count()));
  // The worker stops at the counter value 1 and leaves the start phases as they were.
  std::atomic<int32_t> progress{-1};
  Floats h(SwellMaker::allocateFloats(sea.Count()));
  Record record(sea.n, 1, sea.phases.get(), sea.steps.get(), sea.amplitudes.get(), sea.twiddles.get(), h.get(), &progress);
  EXPECT_EQ(SwellMaker::generatorWorkerThread(&record.g), 0u);
  EXPECT_EQ(progress.load(), 1);
  EXPECT_EQ(0, std::memcmp(record.phases.get(), sea.phases.get(), sizeof(float) * sea.Count()));
}

TEST(SwellMakerSynthesis, LoopTimeZeroGivesEqualFrames) {
  MessageCapture capture;
  Sea sea(32, 5, 0.0f, 1.0f);
  std::vector<float> heights;
  std::vector<uint16_t> block = Animate(sea, 5, 2, &heights);
  for (int f = 1; f < 5; ++f) {
    // The offset counts floats while the length counts bytes. Bytes are compared, so even a
    // rounding difference between frames fails.
    EXPECT_EQ(0, std::memcmp(heights.data(), heights.data() + f * sea.Count(), sizeof(float) * sea.Count())) << f;
    EXPECT_EQ(0, std::memcmp(block.data(), block.data() + f * sea.Count(), 2 * sea.Count())) << f;
  }
}

TEST(SwellMakerSynthesis, SameInputsGiveTheSameBlockWhateverTheThreads) {
  MessageCapture capture;
  Sea sea(64, 24, 12.0f, 0.5f);
  std::vector<uint16_t> one = Animate(sea, 24, 1);
  EXPECT_EQ(*std::min_element(one.begin(), one.end()), 0);
  EXPECT_EQ(*std::max_element(one.begin(), one.end()), 65535);
  for (unsigned threads : {4u, 3u, 8u}) {
    // The sea is built again, so this also requires the start phases and spectra to repeat exactly
    // for equal requests.
    Sea again(64, 24, 12.0f, 0.5f);
    EXPECT_TRUE(Animate(again, 24, threads) == one) << threads << " threads";
  }
  EXPECT_TRUE(Messages().empty());
}

TEST(SwellMakerConversion, CodesSpanTheWholeRange) {
  MessageCapture capture;
  const float ranges[][2] = {{0, 65535}, {-1, 1}, {-3.5f, 12.25f}, {-100, 100}, {-0.37f, 0.81f}};
  for (const auto& range : ranges) {
    float low = range[0], high = range[1];
    // Two frames of 64 samples, filled with the middle of the range. That lies 32767.5 steps above
    // low and must code as 32768.
    std::vector<float> heights(64 * 2, (low + high) * 0.5f);
    heights[0] = low;
    heights[1] = high;
    // The extremes appear at other places in the second frame, which shows that both frames use
    // the same low and step.
    heights[64 + 5] = low;
    heights[64 + 63] = high;
    // The fill value is none of the expected codes, so a sample the loop skips makes a check fail.
    std::vector<uint16_t> codes(128, 0xBEEF);
    std::atomic<int32_t> progress{-1};
    SwellMaker::conversion_t c{low, (high - low) * (1.0f / 65535.0f), 64, codes.data(), heights.data(), 2, &progress, nullptr};
    EXPECT_EQ(SwellMaker::conversionLoop(&c), 0u);
    EXPECT_EQ(codes[0], 0) << low;
    EXPECT_EQ(codes[1], 65535) << low;
    EXPECT_EQ(codes[2], 32768) << low;
    EXPECT_EQ(codes[64 + 5], 0);
    EXPECT_EQ(codes[64 + 63], 65535);
    EXPECT_EQ(codes[64 + 62], 32768);
  }
  // A flat sea has no step: every sample codes as 0, with no division by zero.
  std::vector<float> flat(64, 5.0f);
  std::vector<uint16_t> codes(64, 0xBEEF);
  std::atomic<int32_t> progress{-1};
  SwellMaker::conversion_t c{5.0f, 0.0f, 64, codes.data(), flat.data(), 1, &progress, nullptr};
  EXPECT_EQ(SwellMaker::conversionLoop(&c), 0u);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 64);
}

TEST(SwellMakerKernels, VectorFormsEqualScalarForms) {
  Lcg lcg{42};
  for (unsigned n : {8u, 16u, 32u, 64u, 128u, 256u, 512u}) {
    size_t count = size_t{n} * n;
    Complex twiddles(SwellMaker::generateTwiddleFactors(n));
    Complex a(SwellMaker::allocateComplex(count)), b(SwellMaker::allocateComplex(count));
    for (size_t i = 0; i < count; ++i) {
      a->real[i] = b->real[i] = lcg.Next(-3, 3);
      a->imaginary[i] = b->imaginary[i] = lcg.Next(-3, 3);
    }
    kernels::RowsScalar(a.get(), twiddles.get(), n);
    kernels::RowsVector(b.get(), twiddles.get(), n);
    // The planes are compared as bytes, with 4 bytes to a float, so the two forms must agree in
    // rounding and not merely closely. The column pass then goes on from these equal results.
    ASSERT_EQ(0, std::memcmp(a->real, b->real, 4 * count)) << n;
    ASSERT_EQ(0, std::memcmp(a->imaginary, b->imaginary, 4 * count)) << n;
    kernels::ColumnsScalar(a.get(), twiddles.get(), n);
    kernels::ColumnsVector(b.get(), twiddles.get(), n);
    ASSERT_EQ(0, std::memcmp(a->real, b->real, 4 * count)) << n;
    ASSERT_EQ(0, std::memcmp(a->imaginary, b->imaginary, 4 * count)) << n;

    Floats h1(SwellMaker::allocateFloats(count)), h2(SwellMaker::allocateFloats(count));
    float lo1 = 1e37f, hi1 = -1e37f, lo2 = 1e37f, hi2 = -1e37f;
    kernels::HeightsScalar(a->real, h1.get(), count, float(count), &lo1, &hi1);
    kernels::HeightsVector(a->real, h2.get(), count, float(count), &lo2, &hi2);
    ASSERT_EQ(0, std::memcmp(h1.get(), h2.get(), 4 * count)) << n;
    EXPECT_EQ(lo1, lo2);
    EXPECT_EQ(hi1, hi2);

    Floats p1(SwellMaker::allocateFloats(count)), p2(SwellMaker::allocateFloats(count));
    kernels::AdvanceScalar(a->real, a->imaginary, 7.0f, p1.get(), count);
    kernels::AdvanceVector(a->real, a->imaginary, 7.0f, p2.get(), count);
    ASSERT_EQ(0, std::memcmp(p1.get(), p2.get(), 4 * count)) << n;

    // Codes, with heights beyond both ends and a not-a-number among them.
    h1.get()[3] = NAN;
    h1.get()[5] = lo1 - 1;
    h1.get()[6] = hi1 + 1;
    std::vector<uint16_t> c1(count), c2(count);
    float step = (hi1 - lo1) * (1.0f / 65535.0f);
    kernels::ConvertScalar(h1.get(), c1.data(), count, lo1, step);
    kernels::ConvertVector(h1.get(), c2.data(), count, lo1, step);
    ASSERT_EQ(c1, c2) << n;
    EXPECT_EQ(c1[3], 0);
    EXPECT_EQ(c1[5], 0);
    EXPECT_EQ(c1[6], 65535);
  }
}

TEST(SwellMakerSynthesis, MissingBuffersNameMethodAndBuffer) {
  Sea sea(8, 2, 4.0f, 0.0f);
  Floats heights(SwellMaker::allocateFloats(sea.Count() * 2));
  std::atomic<int32_t> progress{-1};
  struct Case {
    void (*clear)(SwellMaker::generation_t&);
    const char* buffer;
  } cases[] = {
      {[](SwellMaker::generation_t& g) { g.initialPhase = nullptr; }, "initialPhase"},
      {[](SwellMaker::generation_t& g) { g.waveSpeeds = nullptr; }, "waveSpeeds"},
      {[](SwellMaker::generation_t& g) { g.initialAmplitude = nullptr; }, "initialAmplitude"},
      {[](SwellMaker::generation_t& g) { g.spectrum1 = nullptr; }, "spectrum1"},
      {[](SwellMaker::generation_t& g) { g.spectrum2 = nullptr; }, "spectrum2"},
      {[](SwellMaker::generation_t& g) { g.twiddleFactors = nullptr; }, "twiddleFactors"},
      {[](SwellMaker::generation_t& g) { g.heights = nullptr; }, "heightMap"},
      {[](SwellMaker::generation_t& g) { g.minHeight = nullptr; }, "minHeight"},
      {[](SwellMaker::generation_t& g) { g.maxHeight = nullptr; }, "maxHeight"},
  };
  // Each buffer is removed from an otherwise complete record, so the message can only concern that
  // one.
  for (const Case& k : cases) {
    MessageCapture capture;
    Record record(sea.n, 2, sea.phases.get(), sea.steps.get(), sea.amplitudes.get(), sea.twiddles.get(), heights.get(), &progress);
    k.clear(record.g);
    EXPECT_FALSE(SwellMaker::generationLoop(&record.g));
    // The worker of the previous case has moved the shared counter, and this one must start at
    // frame 0 again to reach the step that refuses.
    progress = -1;
    EXPECT_EQ(SwellMaker::generatorWorkerThread(&record.g), 1u);
    // Two equal texts are expected, one from the direct call and one through the worker, which
    // passes the failure on as exit code 1.
    EXPECT_EQ(Messages(), std::vector<std::string>(2, std::string("SwellMaker::generationLoop().") + k.buffer));
  }
  MessageCapture capture;
  EXPECT_FALSE(SwellMaker::generationLoop(nullptr));
  EXPECT_EQ(SwellMaker::generatorWorkerThread(nullptr), 1u);
  std::vector<uint16_t> codes(64);
  std::vector<float> flat(64);
  SwellMaker::conversion_t c{0, 1, 64, nullptr, flat.data(), 1, &progress, nullptr};
  EXPECT_EQ(SwellMaker::conversionLoop(nullptr), 1u);
  EXPECT_EQ(SwellMaker::conversionLoop(&c), 1u);
  // The output is now present and the input missing, so the next call must name the other buffer.
  c.cpuAnimatedHeightmap = codes.data();
  c.fAnimatedHeightMap = nullptr;
  EXPECT_EQ(SwellMaker::conversionLoop(&c), 1u);
  Complex spectrum(SwellMaker::allocateComplex(64));
  EXPECT_FALSE(SwellMaker::generateSpectrum(nullptr, sea.phases.get(), sea.amplitudes.get(), 64));
  EXPECT_FALSE(SwellMaker::generateSpectrum(spectrum.get(), nullptr, sea.amplitudes.get(), 64));
  EXPECT_FALSE(SwellMaker::generateSpectrum(spectrum.get(), sea.phases.get(), nullptr, 64));
  EXPECT_FALSE(SwellMaker::xfftX(spectrum.get(), nullptr, 8));
  EXPECT_FALSE(SwellMaker::xfftY(nullptr, sea.twiddles.get(), 8));
  EXPECT_FALSE(SwellMaker::generateHeightMap(spectrum.get(), nullptr, 8, heights.get(), heights.get()));
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "SwellMaker::generationLoop().generation",
                            "SwellMaker::generatorWorkerThread().threadInfo",
                            "SwellMaker::conversionLoop().conversion",
                            "SwellMaker::conversionLoop().cpuAnimatedHeightmap",
                            "SwellMaker::conversionLoop().fAnimatedHeightMap",
                            "SwellMaker::generateSpectrum().spectrum",
                            "SwellMaker::generateSpectrum().phases",
                            "SwellMaker::generateSpectrum().amplitudes",
                            "SwellMaker::xfftX().twiddleFactor",
                            "SwellMaker::xfftY().spectrum",
                            "SwellMaker::generateHeightMap().heightMap",
                        }));
  // A frame outside the record's range would write past the heights: refused.
  Messages().clear();
  Record record(sea.n, 2, sea.phases.get(), sea.steps.get(), sea.amplitudes.get(), sea.twiddles.get(), heights.get(), &progress);
  record.g.currentFrame = 2;
  EXPECT_FALSE(SwellMaker::generationLoop(&record.g));
  EXPECT_EQ(Messages().size(), 1u);
}

TEST(SwellMakerSynthesis, FailedTwiddleAllocationsNameTheBuffer) {
  std::vector<std::string> texts;
  // The generator makes three allocations: 0, 1 or 2 successes make the first, second or third
  // fail. With 3 the call succeeds and the loop ends at the break.
  for (int successes = 0; successes < 4; ++successes) {
    MessageCapture capture;
    swellmaker::FailAllocationAfter(successes);
    Complex w(SwellMaker::generateTwiddleFactors(16));
    // Switched off at once, before the checks run, so the forced failure covers this one call.
    swellmaker::FailAllocationAfter(-1);
    if (w) break;
    ASSERT_EQ(Messages().size(), 1u);
    texts.push_back(Messages()[0]);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"SwellMaker::generateTwiddleFactors().ret",
                                             "SwellMaker::generateTwiddleFactors().ret->imaginary",
                                             "SwellMaker::generateTwiddleFactors().ret->real"}));
}

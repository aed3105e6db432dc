// Key-frame synthesis of the ocean generator against FFTW computing the same two-dimensional
// inverse transforms, single-threaded. The counter "vs_fftw" is our time divided by FFTW's,
// FFTW taking the faster of its two layouts (split arrays as ours, or its own interleaved).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "BenchTiming.h"
#include "SwellMaker.h"

namespace {

using Clock = std::chrono::steady_clock;

SwellMaker::request_t Sea(unsigned n, int k) {
  SwellMaker::request_t q{};
  q.loopTime = 20;
  q.dimension = float(n);
  q.keyFrameCount = float(k);
  q.wind[0] = 8;
  q.wind[1] = 3;
  q.jonswapGamma = 3.3f;
  q.omegaA = 0.07f;
  q.omegaB = 0.09f;
  q.scale = 2;
  q.peak = 0.13f;
  q.swellPeakFrequency = 0.05f;
  q.swellAmplitudeScale = 0.5f;
  return q;
}

// The grids of one sea, shared read-only like the generation's.
struct Grids {
  unsigned n;
  int k;
  float* phases = nullptr;
  SwellMaker::wave_t* amplitudes = nullptr;
  float* steps = nullptr;
  SwellMaker::complex_t* twiddles = nullptr;
  float* heights = nullptr;

  Grids(unsigned size, int frames) : n(size), k(frames) {
    SwellMaker::request_t q = Sea(n, k);
    phases = SwellMaker::createPhases(n);
    SwellMaker::createSpectra(&q, &amplitudes, &steps);
    twiddles = SwellMaker::generateTwiddleFactors(n);
    heights = SwellMaker::allocateFloats(size_t{n} * n * k);
  }
  ~Grids() {
    SwellMaker::freeFloats(phases);
    SwellMaker::freeWaves(amplitudes);
    SwellMaker::freeFloats(steps);
    SwellMaker::freeComplex(twiddles);
    SwellMaker::freeFloats(heights);
  }
};

// One thread's generation record over its own buffers.
struct Worker {
  SwellMaker::complex_t* s1;
  SwellMaker::complex_t* s2;
  float* phases;
  float low = 1e37f, high = -1e37f;
  SwellMaker::generation_t g{};

  Worker(const Grids& grids, std::atomic<int32_t>* progress) {
    unsigned n = grids.n;
    s1 = SwellMaker::allocateComplex(size_t{n} * n);
    s2 = SwellMaker::allocateComplex(size_t{n} * n);
    phases = SwellMaker::allocateFloats(size_t{n} * n);
    std::memcpy(phases, grids.phases, sizeof(float) * n * n);
    g = {grids.heights, 0, 0, phases, grids.steps, n * n, grids.amplitudes, s1, s2, n,
         SwellMaker::getBitSize(n), grids.twiddles, &low, &high, grids.k, progress, nullptr};
  }
  ~Worker() {
    SwellMaker::freeComplex(s1);
    SwellMaker::freeComplex(s2);
    SwellMaker::freeFloats(phases);
  }
};

// Single-threaded comparison at one size.
struct Comparison {
  Grids grids;
  std::atomic<int32_t> progress{-1};
  Worker worker;
  SwellMaker::complex_t* shifted;  // the shifted frame-0 spectrum, the transforms' input
  fftwf_complex* in;
  fftwf_complex* out;
  float* splitOutR;
  float* splitOutI;
  fftwf_plan split = nullptr, interleaved = nullptr;
  std::vector<float> phaseScratch;

  explicit Comparison(unsigned n) : grids(n, 64), worker(grids, &progress) {
    size_t count = size_t{n} * n;
    shifted = SwellMaker::allocateComplex(count);
    in = fftwf_alloc_complex(count);
    out = fftwf_alloc_complex(count);
    splitOutR = SwellMaker::allocateFloats(count);
    splitOutI = SwellMaker::allocateFloats(count);
    fftwf_iodim dims[2] = {{int(n), int(n), int(n)}, {int(n), 1, 1}};
    split = fftwf_plan_guru_split_dft(2, dims, 0, nullptr, shifted->real, shifted->imaginary, splitOutR, splitOutI,
                                      FFTW_MEASURE);
    interleaved = fftwf_plan_dft_2d(int(n), int(n), in, out, FFTW_BACKWARD, FFTW_MEASURE);
    // Planning overwrote the buffers: the frame-0 spectrum in both layouts.
    SwellMaker::generateSpectrum(worker.s1, grids.phases, grids.amplitudes, n * n);
    SwellMaker::fftShift(worker.s1, shifted, n);
    FftwSpectrum(grids.phases);
  }
  ~Comparison() {
    fftwf_destroy_plan(split);
    fftwf_destroy_plan(interleaved);
    fftwf_free(in);
    fftwf_free(out);
    SwellMaker::freeComplex(shifted);
    SwellMaker::freeFloats(splitOutR);
    SwellMaker::freeFloats(splitOutI);
  }

  // Our transform steps: bit reversals and butterflies, from the untouched shifted spectrum.
  void OurTransform() {
    unsigned n = grids.n, bits = worker.g.bits;
    SwellMaker::bitShiftX(shifted, worker.s1, n, bits);
    SwellMaker::xfftX(worker.s1, grids.twiddles, n);
    SwellMaker::bitShiftY(worker.s1, worker.s2, n, bits);
    SwellMaker::xfftY(worker.s2, grids.twiddles, n);
  }
  void FftwSplit() { fftwf_execute(split); }
  void FftwInterleaved() { fftwf_execute(interleaved); }

  // The spectrum of given phases in FFTW's layout: offsets (x, y) at (y mod n, x mod n) for
  // its backward transform.
  void FftwSpectrum(const float* phases) {
    unsigned n = grids.n;
    const float* a = grids.amplitudes->amplitude;
    for (unsigned r = 0; r < n; ++r) {
      unsigned row = (r + 1 + n / 2) % n;
      for (unsigned c = 0; c < n; ++c) {
        size_t i = size_t{r} * n + c;
        size_t to = size_t{row} * n + (c + 1 + n / 2) % n;
        in[to][0] = a[i] * std::cos(phases[i]);
        in[to][1] = a[i] * std::sin(phases[i]);
      }
    }
  }

  // A whole key frame with FFTW's interleaved transform in place of ours.
  void FftwKeyFrame(int f) {
    unsigned n = grids.n;
    size_t count = size_t{n} * n;
    phaseScratch.resize(count);
    for (size_t i = 0; i < count; ++i) phaseScratch[i] = grids.phases[i] + grids.steps[i] * float(f);
    FftwSpectrum(phaseScratch.data());
    FftwInterleaved();
    float* h = grids.heights + size_t(f) * count;
    const float divisor = float(count);
    for (size_t i = 0; i < count; ++i) {
      h[i] = out[i][0] / divisor;
      worker.low = std::min(worker.low, h[i]);
      worker.high = std::max(worker.high, h[i]);
    }
  }
};

Comparison& At(unsigned n) {
  static std::map<unsigned, std::unique_ptr<Comparison>> comparisons;
  auto& c = comparisons[n];
  if (!c) c.reset(new Comparison(n));
  return *c;
}

template <class F>
void Measure(benchmark::State& state, double fftw, F&& ours) {
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    ours();
    benchmark::ClobberMemory();
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["fftw_us"] = fftw * 1e6;
  state.counters["vs_fftw"] = total / double(state.iterations()) / fftw;
}

void BM_Transform(benchmark::State& state) {
  Comparison& c = At(unsigned(state.range(0)));
  double split = SecondsPerCall([&] { c.FftwSplit(); });
  double interleaved = SecondsPerCall([&] { c.FftwInterleaved(); });
  state.counters["fftw_split_us"] = split * 1e6;
  Measure(state, std::min(split, interleaved), [&] { c.OurTransform(); });
}

// Phases, spectrum, shift, transform, heights and extremes of one key frame.
void BM_KeyFrame(benchmark::State& state) {
  Comparison& c = At(unsigned(state.range(0)));
  int frame = 0;
  double fftw = SecondsPerCall([&] { c.FftwKeyFrame(frame = frame % 63 + 1); });
  Measure(state, fftw, [&] {
    c.worker.g.currentFrame = frame = frame % 63 + 1;
    SwellMaker::generationLoop(&c.worker.g);
  });
}

// 64 key frames at n = 256 and their 16-bit conversion on all cores, through the thread bodies
// and the shared frame counter alone.
void BM_AnimationAllCores(benchmark::State& state) {
  const unsigned n = 256;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  Grids grids(n, 64);
  std::atomic<int32_t> progress{-1};
  std::vector<std::unique_ptr<Worker>> workers;
  for (unsigned t = 0; t < threads; ++t) workers.emplace_back(new Worker(grids, &progress));
  std::vector<uint16_t> block(size_t{n} * n * grids.k);
  for (auto _ : state) {
    std::vector<std::thread> running;
    progress = -1;
    for (unsigned t = 1; t < threads; ++t)
      running.emplace_back([&workers, t] { SwellMaker::generatorWorkerThread(&workers[t]->g); });
    SwellMaker::generatorWorkerThread(&workers[0]->g);
    for (auto& r : running) r.join();
    running.clear();
    float low = 1e37f, high = -1e37f;
    for (auto& w : workers) low = std::min(low, w->low), high = std::max(high, w->high);
    SwellMaker::conversion_t c{low, (high - low) * (1.0f / 65535.0f), n * n, block.data(), grids.heights,
                               grids.k, &progress, nullptr};
    progress = -1;
    for (unsigned t = 1; t < threads; ++t) running.emplace_back([&c] { SwellMaker::conversionLoop(&c); });
    SwellMaker::conversionLoop(&c);
    for (auto& r : running) r.join();
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["threads"] = threads;
}

// The whole generation as the channel runs it: the generation thread's body on a request, with
// the spectra, 64 key frames at n = 256 and their conversion on every processor.
void BM_GenerateAllCores(benchmark::State& state) {
  const unsigned n = 256;
  const int k = 64;
  std::vector<uint16_t> block(size_t{n} * n * k);
  std::atomic<int32_t> status{0}, progress{-1};
  std::atomic<uint16_t*> published{block.data()};
  std::atomic<bool> stop{false};
  for (auto _ : state) {
    state.PauseTiming();
    auto* q = new SwellMaker::request_t(Sea(n, k));
    q->phases = SwellMaker::createPhases(n);
    q->heightMap = block.data();
    q->status = &status;
    q->progress = &progress;
    q->publishedMap = &published;
    q->stop = &stop;
    status = 2;
    state.ResumeTiming();
    if (SwellMaker::generate(q) != 0 || status != 4) state.SkipWithError("the generation failed");
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["threads"] = std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

BENCHMARK(BM_Transform)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyFrame)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

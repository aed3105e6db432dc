// Key frames: phase advance, spectrum, two-dimensional radix-2 transform, heights and extremes;
// then the 16-bit coding of all key frames.
#include <cmath>
#include <cstring>
#include <string>

#include "SwellMakerInternal.h"
#include "SwellMakerTestHooks.h"

using swellmaker::ReportBuffer;
namespace kernels = swellmaker::kernels;

namespace {

bool Missing(const SwellMaker::complex_t* c) { return !c || !c->real || !c->imaginary; }

bool CheckDimension(const char* method, unsigned n) {
  if (swellmaker::IsValidDimension(n)) return true;
  swellmaker::Report((std::string(method) + "(): the dimension must be a power of two from 8 to 4096.").c_str());
  return false;
}

// The dimension is tested first, so a bad one gives one message instead of two. The bit count must
// then be the exponent of n: 16 goes with 4, and any other count would make ReverseTable scramble
// the order.
bool CheckBits(const char* method, unsigned n, unsigned bits) {
  if (!CheckDimension(method, n)) return false;
  if (bits == SwellMaker::getBitSize(n)) return true;
  swellmaker::Report((std::string(method) + "(): the bit count does not match the dimension.").c_str());
  return false;
}

// Two distinct buffers of a step that reads one and writes the other.
bool CheckPair(const char* method, const SwellMaker::complex_t* in, const SwellMaker::complex_t* out) {
  if (Missing(in) || Missing(out)) return ReportBuffer(method, "spectrum"), false;
  // The planes are compared crosswise too, because a real plane of one record may serve as the
  // imaginary plane of the other. Writing over the source would destroy samples that are still to
  // be read.
  if (in->real == out->real || in->imaginary == out->imaginary || in->real == out->imaginary ||
      in->imaginary == out->real) {
    swellmaker::Report((std::string(method) + "(): the spectrum cannot be rearranged in place.").c_str());
    return false;
  }
  return true;
}

// Fills table[i] with the lowest `bits` bits of i in reverse order. With n = 8 and 3 bits, 1 (001)
// gives 4 (100) and 3 (011) gives 6 (110). The table is its own inverse, so it serves equally as
// "from" and as "to" index.
void ReverseTable(uint16_t* table, unsigned n, unsigned bits) {
  for (unsigned i = 0; i < n; ++i) {
    unsigned r = 0;
    for (unsigned b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
    table[i] = static_cast<uint16_t>(r);
  }
}

}  // namespace

namespace swellmaker {

// Hands each key frame to exactly one thread: fetch_add returns the old value, so the result is
// the counter's new value. The counter must therefore start at -1 for frame 0 to be given out.
// Each thread's last take pushes it past the final frame.
int NextFrame(std::atomic<int32_t>* progress, const std::atomic<bool>* stop) {
  // No int frame count is greater than INT32_MAX, so the callers' `frame < k` loops end without a
  // separate test for the stop.
  if (stop && stop->load(std::memory_order_acquire)) return INT32_MAX;
  return progress->fetch_add(1, std::memory_order_acq_rel) + 1;
}

void ConvertFrame(const SwellMaker::conversion_t& c, int frame) {
  // Widened before the multiplication: 256 frames of 4096 x 4096 samples already reach 2^32, which
  // a 32-bit product cannot hold.
  size_t offset = size_t(frame) * c.count;
  // A flat sea (max = min) has no step to divide by: every sample is the lowest code.
  if (!(c.step > 0.0f))
    std::memset(c.cpuAnimatedHeightmap + offset, 0, sizeof(uint16_t) * c.count);
  else
    kernels::ConvertVector(c.fAnimatedHeightMap + offset, c.cpuAnimatedHeightmap + offset, c.count, c.min, c.step);
}

}  // namespace swellmaker

using swellmaker::NextFrame;

// Returns the exponent of n, such as 4 for 16, and 0 for a value that is not a power of two from 8
// to 32768. CheckBits applies the narrower limit of the transform before it compares.
unsigned SwellMaker::getBitSize(unsigned n) {
  for (unsigned bits = 3; bits <= 15; ++bits)
    if (n == (1u << bits)) return bits;
  return 0;
}

// Builds the n/2 factors cos(a) - i sin(a) with a = 2 pi u / n. Only the first quarter turn is
// computed; the second is its mirror image with the real part negated. For n = 8, entry 1 is
// (0.7071, -0.7071) and entry 3 is (-0.7071, -0.7071). Returns null after a report when the
// dimension or an allocation fails.
SwellMaker::complex_t* SwellMaker::generateTwiddleFactors(unsigned n) {
  const char* method = "SwellMaker::generateTwiddleFactors";
  if (!CheckDimension(method, n)) return nullptr;
  complex_t* ret = swellmaker::NewRecord<complex_t>();
  if (!ret) return ReportBuffer(method, "ret"), nullptr;
  if (!(ret->imaginary = allocateFloats(n / 2))) return ReportBuffer(method, "ret->imaginary"), freeComplex(ret), nullptr;
  if (!(ret->real = allocateFloats(n / 2))) return ReportBuffer(method, "ret->real"), freeComplex(ret), nullptr;
  // Entries 0 and n/4 are set by hand to be exact, since the cosine of a rounded quarter turn is
  // not exactly 0. The loop below leaves both out.
  ret->real[0] = 1.0f;
  ret->imaginary[0] = 0.0f;
  ret->real[n / 4] = 0.0f;
  ret->imaginary[n / 4] = -1.0f;
  for (unsigned u = 1; u < n / 4; ++u) {
    float a = (1.0f / static_cast<float>(n)) * static_cast<float>(u) * 6.2831855f;
    float c = std::cos(a);
    float s = std::sin(a);
    ret->real[u] = c;
    ret->imaginary[u] = -s;
    ret->real[n / 2 - u] = -c;
    ret->imaginary[n / 2 - u] = -s;
  }
  return ret;
}

// Turns each amplitude and phase into a complex number, a cos(p) + i a sin(p). The phases may be
// the initial ones or those generationLoop has just advanced; nothing here keeps a state between
// frames.
bool SwellMaker::generateSpectrum(complex_t* spectrum, const float* phases, const wave_t* amplitudes,
                                  unsigned count) {
  const char* method = "SwellMaker::generateSpectrum";
  if (Missing(spectrum)) return ReportBuffer(method, "spectrum"), false;
  if (!phases) return ReportBuffer(method, "phases"), false;
  if (!amplitudes || !amplitudes->amplitude) return ReportBuffer(method, "amplitudes"), false;
  const float* a = amplitudes->amplitude;
  float* re = spectrum->real;
  float* im = spectrum->imaginary;
  for (unsigned i = 0; i < count; ++i) {
    float p = phases[i];
    re[i] = a[i] * std::cos(p);
    im[i] = a[i] * std::sin(p);
  }
  return true;
}

bool SwellMaker::fftShift(const complex_t* spectrum, complex_t* shifted, unsigned n) {
  const char* method = "SwellMaker::fftShift";
  if (!CheckPair(method, spectrum, shifted) || !CheckDimension(method, n)) return false;
  // Both planes go through the same rearrangement, so the two parts of a complex number stay at
  // the same index.
  kernels::QuadrantReverseVector(spectrum->real, shifted->real, n);
  kernels::QuadrantReverseVector(spectrum->imaginary, shifted->imaginary, n);
  return true;
}

bool SwellMaker::bitShiftX(const complex_t* spectrum, complex_t* shifted, unsigned n, unsigned bits) {
  const char* method = "SwellMaker::bitShiftX";
  if (!CheckPair(method, spectrum, shifted) || !CheckBits(method, n, bits)) return false;
  // Sized for the largest dimension the check lets through; a smaller grid uses only the first n
  // entries. This is why the check has to come before ReverseTable.
  uint16_t rev[4096];
  ReverseTable(rev, n, bits);
  kernels::ReverseColumnsVector(spectrum->real, shifted->real, n, bits, rev);
  kernels::ReverseColumnsVector(spectrum->imaginary, shifted->imaginary, n, bits, rev);
  return true;
}

bool SwellMaker::bitShiftY(const complex_t* spectrum, complex_t* shifted, unsigned n, unsigned bits) {
  const char* method = "SwellMaker::bitShiftY";
  if (!CheckPair(method, spectrum, shifted) || !CheckBits(method, n, bits)) return false;
  uint16_t rev[4096];
  ReverseTable(rev, n, bits);
  for (unsigned r = 0; r < n; ++r) {
    // Whole rows move, so the order within a row is kept: with n = 8, row 1 goes to row 4 and row
    // 0 stays. memcpy needs separate buffers, which CheckPair has made sure of.
    std::memcpy(shifted->real + size_t{rev[r]} * n, spectrum->real + size_t{r} * n, sizeof(float) * n);
    std::memcpy(shifted->imaginary + size_t{rev[r]} * n, spectrum->imaginary + size_t{r} * n, sizeof(float) * n);
  }
  return true;
}

// Works in place on rows whose columns bitShiftX has already put in bit-reversed order. The
// factors must have been generated for this same n, because the record is only tested for null.
bool SwellMaker::xfftX(complex_t* spectrum, const complex_t* twiddleFactor, unsigned n) {
  const char* method = "SwellMaker::xfftX";
  if (Missing(spectrum)) return ReportBuffer(method, "spectrum"), false;
  if (Missing(twiddleFactor)) return ReportBuffer(method, "twiddleFactor"), false;
  if (!CheckDimension(method, n)) return false;
  kernels::RowsVector(spectrum, twiddleFactor, n);
  return true;
}

// The counterpart of xfftX along the columns, run after bitShiftY has reordered the rows. It uses
// the same factors, as the grid is square.
bool SwellMaker::xfftY(complex_t* spectrum, const complex_t* twiddleFactor, unsigned n) {
  const char* method = "SwellMaker::xfftY";
  if (Missing(spectrum)) return ReportBuffer(method, "spectrum"), false;
  if (Missing(twiddleFactor)) return ReportBuffer(method, "twiddleFactor"), false;
  if (!CheckDimension(method, n)) return false;
  kernels::ColumnsVector(spectrum, twiddleFactor, n);
  return true;
}

bool SwellMaker::generateHeightMap(const complex_t* spectrum, float* heightMap, unsigned n, float* minHeight,
                                   float* maxHeight) {
  const char* method = "SwellMaker::generateHeightMap";
  if (Missing(spectrum)) return ReportBuffer(method, "spectrum"), false;
  if (!heightMap) return ReportBuffer(method, "heightMap"), false;
  if (!minHeight) return ReportBuffer(method, "minHeight"), false;
  if (!maxHeight) return ReportBuffer(method, "maxHeight"), false;
  if (!CheckDimension(method, n)) return false;
  size_t count = size_t{n} * n;
  // Only the real plane is passed on. The count also goes in as a float and stays exact: the
  // largest, 4096 x 4096 = 2^24, still has an exact float value.
  kernels::HeightsVector(spectrum->real, heightMap, count, static_cast<float>(count), minHeight, maxHeight);
  return true;
}

// Computes one key frame, currentFrame, into its own slice of heights. The two spectra alternate
// as source and target because the rearrangements cannot run in place, while the two transforms
// stay in the buffer they are given.
bool SwellMaker::generationLoop(generation_t* generation) {
  const char* method = "SwellMaker::generationLoop";
  generation_t* g = generation;
  if (!g) return ReportBuffer(method, "generation"), false;
  if (!g->initialPhase) return ReportBuffer(method, "initialPhase"), false;
  if (!g->waveSpeeds) return ReportBuffer(method, "waveSpeeds"), false;
  if (!g->initialAmplitude || !g->initialAmplitude->amplitude) return ReportBuffer(method, "initialAmplitude"), false;
  if (Missing(g->spectrum1)) return ReportBuffer(method, "spectrum1"), false;
  if (Missing(g->spectrum2)) return ReportBuffer(method, "spectrum2"), false;
  if (Missing(g->twiddleFactors)) return ReportBuffer(method, "twiddleFactors"), false;
  if (!g->heights) return ReportBuffer(method, "heightMap"), false;
  if (!g->minHeight) return ReportBuffer(method, "minHeight"), false;
  if (!g->maxHeight) return ReportBuffer(method, "maxHeight"), false;
  if (!CheckBits(method, g->n, g->bits)) return false;
  // The frame number selects the slice that is written, so one outside 0 to k - 1, or a count
  // other than n x n, would write beyond the frame's place in heights.
  if (g->count != g->n * g->n || g->currentFrame < 0 || g->currentFrame >= g->k) {
    swellmaker::Report((std::string(method) + "(): the frame or the count is outside the record's grid.").c_str());
    return false;
  }
  const int f = g->currentFrame;
  const unsigned n = g->n;
  // The phases of frame f are start + step x f, whichever frames this record computed
  // before: a block never depends on how the frames were shared out among the threads.
  // spectrum2 is free until the shift fills it, so it holds them meanwhile.
  const float* phases = g->initialPhase;
  if (f != 0) {
    kernels::AdvanceVector(g->initialPhase, g->waveSpeeds, static_cast<float>(f), g->spectrum2->real, g->count);
    phases = g->spectrum2->real;
  }
  // The chain stops at the first step that fails, so no later step works on a half-filled buffer.
  bool ok = generateSpectrum(g->spectrum1, phases, g->initialAmplitude, g->count) &&
            fftShift(g->spectrum1, g->spectrum2, n) && bitShiftX(g->spectrum2, g->spectrum1, n, g->bits) &&
            xfftX(g->spectrum1, g->twiddleFactors, n) && bitShiftY(g->spectrum1, g->spectrum2, n, g->bits) &&
            xfftY(g->spectrum2, g->twiddleFactors, n) &&
            generateHeightMap(g->spectrum2, g->heights + size_t(f) * g->count, n, g->minHeight, g->maxHeight);
  g->lastFrame = f;
  return ok;
}

// Takes key frames until none is left, a stop is requested or one fails. A stopped run also
// returns true, so the caller has to look at the stop flag to tell it from a complete one.
bool swellmaker::ComputeFrames(SwellMaker::generation_t* g, FrameDone done) {
  int own = 0;
  for (int frame = NextFrame(g->progress, g->stop); frame < g->k; frame = NextFrame(g->progress, g->stop)) {
    CallTestHook(kHookFrameTaken, frame);
    // Tested again because the stop may have come while the thread waited in the hook. The frame
    // is then taken but not computed.
    if (g->stop && g->stop->load(std::memory_order_acquire)) break;
    g->currentFrame = frame;
    if (!SwellMaker::generationLoop(g)) return false;
    if (done) done(frame, ++own, g->k);
  }
  return true;
}

// Shares out frames as ComputeFrames does, so its counter must also stand at -1 at the start. It
// has no result: a stopped run returns just like a complete one.
void swellmaker::ConvertFrames(const SwellMaker::conversion_t* c, FrameDone done) {
  int own = 0;
  for (int frame = NextFrame(c->progress, c->stop); frame < c->k; frame = NextFrame(c->progress, c->stop)) {
    ConvertFrame(*c, frame);
    if (done) done(frame, ++own, c->k);
  }
}

uint32_t SwellMaker::generatorWorkerThread(void* threadInfo) {
  generation_t* g = static_cast<generation_t*>(threadInfo);
  // Progress is tested here because NextFrame dereferences it without a check. The result is a
  // thread exit code, 0 for success and 1 for failure.
  if (!g || !g->progress) return ReportBuffer("SwellMaker::generatorWorkerThread", "threadInfo"), 1;
  return swellmaker::ComputeFrames(g, nullptr) ? 0 : 1;
}

uint32_t SwellMaker::conversionLoop(void* conversion) {
  const char* method = "SwellMaker::conversionLoop";
  conversion_t* c = static_cast<conversion_t*>(conversion);
  if (!c || !c->progress) return ReportBuffer(method, "conversion"), 1;
  // ConvertFrame does not test its buffers, so both are checked once here, before the first frame
  // is taken.
  if (!c->cpuAnimatedHeightmap) return ReportBuffer(method, "cpuAnimatedHeightmap"), 1;
  if (!c->fAnimatedHeightMap) return ReportBuffer(method, "fAnimatedHeightMap"), 1;
  swellmaker::ConvertFrames(c, nullptr);
  return 0;
}

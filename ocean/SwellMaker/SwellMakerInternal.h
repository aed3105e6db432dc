// Internals shared by the sources of the generator and its tests: messages, allocation and the
// two interchangeable forms (4-wide vector and scalar) of the inner loops.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "SwellMaker.h"

namespace swellmaker {

// "Method().buffer", the failed-allocation and missing-buffer text.
void ReportBuffer(const char* method, const char* buffer);
void Report(const char* text);

// Raw 16-byte aligned bytes; null on failure (or when the test hook says so).
void* AllocateBytes(size_t bytes);
void FreeBytes(void* block);
template <class T>
T* NewRecord() {
  void* block = AllocateBytes(sizeof(T));
  return block ? new (block) T{} : nullptr;
}
// Lets tests fail the allocation after `successes` more successful ones; -1 turns it off.
void FailAllocationAfter(int successes);

// Takes the next key frame of the running phase: the counter's new value; past every frame
// (INT32_MAX) once a stop is requested.
int NextFrame(std::atomic<int32_t>* progress, const std::atomic<bool>* stop);
// 16-bit codes of one key frame.
void ConvertFrame(const SwellMaker::conversion_t& conversion, int frame);
// The frame hand-out of a phase on one thread's record: frames are taken until none is left
// or a stop is requested; done (may be null) follows every frame with the count this thread
// has done. ComputeFrames is false when a step failed.
using FrameDone = void (*)(int frame, int own, int k);
bool ComputeFrames(SwellMaker::generation_t* generation, FrameDone done);
void ConvertFrames(const SwellMaker::conversion_t* conversion, FrameDone done);

// Why a generation request cannot be computed (a text for the level-1 sink), or null: the
// truncated dimension must be a power of two from 8 to 4096, the truncated key frame count at
// least 1, every parameter finite, the scale above 0, the wind above 0 where the wind sea is
// used (swell amplitude scale >= 0) and the swell peak frequency above 0 where the swell is.
const char* RequestRefusal(const SwellMaker::request_t& request);

// True when n is a power of two from 8 to 4096, the grids the steps handle.
bool IsValidDimension(unsigned n);

// Flushes direction components that are negligible next to the wind speed, so that the sign
// test of the phase steps never depends on an underflowing product.
float FlushDirection(float component);

namespace kernels {

#if defined(__SSE2__)
constexpr bool kHasVector = true;
#else
constexpr bool kHasVector = false;
#endif

// Phase steps of one full grid (before the last row, last column and centre are cleared).
void PhaseSpeedsScalar(const float* wavelength, float* steps, unsigned n, float dx, float dy,
                       float loopTime, float keyFrames);
void PhaseSpeedsVector(const float* wavelength, float* steps, unsigned n, float dx, float dy,
                       float loopTime, float keyFrames);

// phases = start + speeds * frames, over count cells.
void AdvanceScalar(const float* start, const float* speeds, float frames, float* phases, size_t count);
void AdvanceVector(const float* start, const float* speeds, float frames, float* phases, size_t count);

// In-place radix-2 butterflies along every row / every column of bit-reversed input.
void RowsScalar(SwellMaker::complex_t* spectrum, const SwellMaker::complex_t* twiddles, unsigned n);
void RowsVector(SwellMaker::complex_t* spectrum, const SwellMaker::complex_t* twiddles, unsigned n);
void ColumnsScalar(SwellMaker::complex_t* spectrum, const SwellMaker::complex_t* twiddles, unsigned n);
void ColumnsVector(SwellMaker::complex_t* spectrum, const SwellMaker::complex_t* twiddles, unsigned n);

// Column bit reversal within every row (bits = log2 n), and the in-quadrant reversal.
void ReverseColumnsVector(const float* in, float* out, unsigned n, unsigned bits, const uint16_t* reversed);
void QuadrantReverseVector(const float* in, float* out, unsigned n);

// heights = real / (n * n) over count cells; lowers *low and raises *high.
void HeightsScalar(const float* real, float* heights, size_t count, float divisor, float* low,
                   float* high);
void HeightsVector(const float* real, float* heights, size_t count, float divisor, float* low,
                   float* high);

// 16-bit codes of count heights; step must be greater than 0.
void ConvertScalar(const float* heights, uint16_t* codes, size_t count, float min, float step);
void ConvertVector(const float* heights, uint16_t* codes, size_t count, float min, float step);

}  // namespace kernels
}  // namespace swellmaker

/*
 * Passes the generator's messages to a replaceable sink and supplies the 16-byte aligned blocks
 * behind its grids and records. The float, complex and wave helpers go through AllocateBytes and
 * FreeBytes, so one countdown can make any of their allocations fail. Failure comes back as null,
 * without a message from here.
 */
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Defines/UsefulDefines.h"
#include "SwellMakerInternal.h"

namespace swellmaker {
namespace {

void DefaultSink(const char* text) { std::fprintf(stderr, "%s\n", text); }

std::atomic<SwellMaker::MessageSink> g_sink{&DefaultSink};
std::atomic<int> g_failAfter{-1};

}  // namespace

void Report(const char* text) {
  // The acquire load pairs with the release store in setMessageSink; a null sink silences
  // messages.
  SwellMaker::MessageSink sink = g_sink.load(std::memory_order_acquire);
  if (sink) sink(text);
}

// The framework's assertion text: the method, "()." and the buffer's name.
void ReportBuffer(const char* method, const char* buffer) {
  AssertBufBegin(method);
  Report(AssertBufAppend("%s", buffer));
}

void* AllocateBytes(size_t bytes) {
  int left = g_failAfter.load(std::memory_order_relaxed);
  if (left == 0) return nullptr;
  // With 2 stored, two requests pass (2, 1, 0) and later ones fail, because 0 is never counted
  // down.
  if (left > 0) g_failAfter.store(left - 1, std::memory_order_relaxed);
  // Rounded up to whole 16-byte blocks, as aligned_alloc requires.
  size_t rounded = (bytes + 15) & ~size_t{15};
  // A size within 15 of SIZE_MAX wraps to a small number; this catches it.
  if (rounded < bytes) return nullptr;
  return std::aligned_alloc(16, rounded == 0 ? 16 : rounded);
}

void FreeBytes(void* block) { std::free(block); }

void FailAllocationAfter(int successes) { g_failAfter.store(successes, std::memory_order_relaxed); }

bool IsValidDimension(unsigned n) { return n >= 8 && n <= 4096 && (n & (n - 1)) == 0; }

float FlushDirection(float component) { return std::fabs(component) < 1e-20f ? 0.0f : component; }

}  // namespace swellmaker

using swellmaker::AllocateBytes;
using swellmaker::FreeBytes;

void SwellMaker::setMessageSink(MessageSink sink) { swellmaker::g_sink.store(sink, std::memory_order_release); }

float* SwellMaker::allocateFloats(size_t count) {
  if (count > SIZE_MAX / sizeof(float)) return nullptr;
  return static_cast<float*>(AllocateBytes(count * sizeof(float)));
}

void SwellMaker::freeFloats(float* buffer) { FreeBytes(buffer); }

SwellMaker::complex_t* SwellMaker::allocateComplex(size_t count) {
  complex_t* ret = swellmaker::NewRecord<complex_t>();
  if (!ret) return nullptr;
  ret->real = allocateFloats(count);
  ret->imaginary = allocateFloats(count);
  // Tested after both attempts: NewRecord clears the record and free ignores null, so freeComplex
  // copes with a half-built one.
  if (!ret->real || !ret->imaginary) {
    freeComplex(ret);
    return nullptr;
  }
  return ret;
}

void SwellMaker::freeComplex(complex_t* buffer) {
  if (!buffer) return;
  FreeBytes(buffer->real);
  FreeBytes(buffer->imaginary);
  FreeBytes(buffer);
}

void SwellMaker::freeWaves(wave_t* waves) {
  if (!waves) return;
  FreeBytes(waves->amplitude);
  FreeBytes(waves->wavelength);
  FreeBytes(waves);
}

// Helpers of the generator's tests: captured messages and owned buffers.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "SwellMaker.h"
#include "SwellMakerInternal.h"

namespace swelltest {

inline std::vector<std::string>& Messages() {
  static std::vector<std::string> messages;
  return messages;
}

// Captures the steps' messages for the length of a test.
struct MessageCapture {
  MessageCapture() {
    Messages().clear();
    SwellMaker::setMessageSink([](const char* text) { Messages().push_back(text); });
  }
  ~MessageCapture() {
    SwellMaker::setMessageSink(nullptr);
    swellmaker::FailAllocationAfter(-1);
  }
};

struct FloatsFree {
  void operator()(float* p) const { SwellMaker::freeFloats(p); }
};
struct WavesFree {
  void operator()(SwellMaker::wave_t* p) const { SwellMaker::freeWaves(p); }
};
struct ComplexFree {
  void operator()(SwellMaker::complex_t* p) const { SwellMaker::freeComplex(p); }
};
using Floats = std::unique_ptr<float, FloatsFree>;
using Waves = std::unique_ptr<SwellMaker::wave_t, WavesFree>;
using Complex = std::unique_ptr<SwellMaker::complex_t, ComplexFree>;

inline int Offset(unsigned index, unsigned n) { return static_cast<int>(index) + 1 - static_cast<int>(n / 2); }
inline size_t Cell(unsigned n, int x, int y) {
  return size_t(y - 1 + static_cast<int>(n / 2)) * n + size_t(x - 1 + static_cast<int>(n / 2));
}

// A sea state that gives non-zero waves on every grid of the tests.
inline SwellMaker::request_t SeaState(unsigned n, float keyFrames, float loopTime, float swell) {
  SwellMaker::request_t q{};
  q.loopTime = loopTime;
  q.dimension = static_cast<float>(n);
  q.keyFrameCount = keyFrames;
  q.wind[0] = 8.0f;
  q.wind[1] = 3.0f;
  q.wind[2] = 0.5f;
  q.jonswapGamma = 3.3f;
  q.omegaA = 0.07f;
  q.omegaB = 0.09f;
  q.scale = 2.0f;
  q.peak = 0.13f;
  q.swellPeakFrequency = 0.05f;
  q.swellAmplitudeScale = swell;
  return q;
}

}  // namespace swelltest

// Ocean height-map generator: the static steps that turn sea-state parameters into K looping
// key frames of an N x N height field coded as unsigned 16-bit samples
// (block index k * N * N + row * N + column).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "SwellMakerExport.h"

class SwellMaker {
 public:
  // Amplitude and wavelength per spectral component, either in triangle form (indexed by
  // i * (i + 1) / 2 + j for the offset magnitudes j <= i) or as a full n x n grid.
  struct wave_t {
    float* amplitude;
    float* wavelength;
  };

  // Complex samples as two separate float arrays, each 16-byte aligned.
  struct complex_t {
    float* real;
    float* imaginary;
  };

  // Generation request handed from the channel's call to the generation thread.
  struct request_t {
    float loopTime;
    float dimension;
    float keyFrameCount;
    float wind[3];
    float* phases;  // n x n start phases, 16-byte aligned
    float jonswapGamma;
    float omegaA;
    float omegaB;
    float scale;
    float amplitudeRandomness;  // carried, not used by the computation
    float peak;
    float swellPeakFrequency;
    float swellAmplitudeScale;
    uint16_t* heightMap;
    std::atomic<int32_t>* status;
    std::atomic<int32_t>* progress;
  };

  // One record per thread of the key-frame phase.
  struct generation_t {
    float* heights;  // shared: k * n * n heights, 16-byte aligned
    int currentFrame;
    int lastFrame;  // frame this record computed last
    float* initialPhase;  // own copy of the start phases
    const float* waveSpeeds;  // shared: phase step per key frame
    unsigned count;  // n * n
    const wave_t* initialAmplitude;  // shared: the amplitude grid
    complex_t* spectrum1;
    complex_t* spectrum2;
    unsigned n;
    unsigned bits;  // getBitSize(n)
    const complex_t* twiddleFactors;  // shared: n / 2 entries
    float* minHeight;  // own running minimum, starts at 1e37
    float* maxHeight;  // own running maximum, starts at -1e37
    int k;
    std::atomic<int32_t>* progress;  // shared frame counter
  };

  // One record per thread of the conversion phase; every thread gets the same values.
  struct conversion_t {
    float min;
    float step;  // (max - min) / 65535; 0 for a flat sea
    unsigned count;  // n * n
    uint16_t* cpuAnimatedHeightmap;
    const float* fAnimatedHeightMap;
    int k;
    std::atomic<int32_t>* progress;
  };

  // Receives every failure text of the steps (failed allocations as "Method().buffer",
  // refused parameters); the channel shows them on the host's level-1 debug sink.
  using MessageSink = void (*)(const char* text);
  static void setMessageSink(MessageSink sink);

  // --- Wave spectra, start phases and phase steps ---

  // Seeds the run-time generator with 23250150 and returns n x n antisymmetric start phases
  // (16-byte aligned, free with freeFloats), or null.
  SWELLMAKER_API static float* createPhases(unsigned n);
  // Full n x n grids of the wind-sea spectrum (amplitude and wavelength); null when refused.
  SWELLMAKER_API static wave_t* createAmplitudesJONSWAP(unsigned n, float scale, const float wind[3],
                                                        float gamma, float omegaA, float omegaB,
                                                        float peak);
  // Full n x n grids of the swell spectrum, computed with |b|; null when refused.
  SWELLMAKER_API static wave_t* createAmplitudesDAVIDAN(unsigned n, float scale, float swellPeakFrequency,
                                                        float b);
  // Phase step per key frame for every cell of a full grid; wind is the horizontal direction
  // (x, y). Null when refused.
  SWELLMAKER_API static float* generatePhaseSpeeds(const wave_t* waveFrequencies, const float* wind,
                                                   unsigned n, float loopTime, float keyFrames);
  // The whole spectrum stage of a generation: both spectra, their combination by the sign of
  // the swell amplitude scale and the phase steps. Checks N, K and the parameters.
  static bool createSpectra(const request_t* request, wave_t** amplitudes, float** phaseSteps);

  // --- Key-frame synthesis and 16-bit conversion ---

  SWELLMAKER_API static unsigned getBitSize(unsigned n);
  // n / 2 twiddle factors e^(-2 pi i u / n); null when refused.
  SWELLMAKER_API static complex_t* generateTwiddleFactors(unsigned n);
  SWELLMAKER_API static bool generateSpectrum(complex_t* spectrum, const float* phases,
                                              const wave_t* amplitudes, unsigned count);
  SWELLMAKER_API static bool fftShift(const complex_t* spectrum, complex_t* shifted, unsigned n);
  SWELLMAKER_API static bool bitShiftX(const complex_t* spectrum, complex_t* shifted, unsigned n,
                                       unsigned bits);
  SWELLMAKER_API static bool bitShiftY(const complex_t* spectrum, complex_t* shifted, unsigned n,
                                       unsigned bits);
  SWELLMAKER_API static bool xfftX(complex_t* spectrum, const complex_t* twiddleFactor, unsigned n);
  SWELLMAKER_API static bool xfftY(complex_t* spectrum, const complex_t* twiddleFactor, unsigned n);
  // Real part / (n * n) into heightMap; lowers *minHeight and raises *maxHeight.
  SWELLMAKER_API static bool generateHeightMap(const complex_t* spectrum, float* heightMap, unsigned n,
                                               float* minHeight, float* maxHeight);
  // Computes key frame generation->currentFrame.
  SWELLMAKER_API static bool generationLoop(generation_t* generation);
  // Thread bodies: take key frames from the shared counter until none is left. They return 0
  // when every frame they took is complete, 1 when a step failed (already reported).
  SWELLMAKER_API static uint32_t generatorWorkerThread(void* threadInfo);
  SWELLMAKER_API static uint32_t conversionLoop(void* conversion);

  // Buffers of the steps above, 16-byte aligned.
  static float* allocateFloats(size_t count);
  static void freeFloats(float* buffer);
  static complex_t* allocateComplex(size_t count);
  static void freeComplex(complex_t* buffer);
  static void freeWaves(wave_t* waves);
};

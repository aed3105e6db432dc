// Ocean height-map generator: a channel that turns the sea-state parameters on its links into K
// looping key frames of an N x N height field, coded as unsigned 16-bit samples in one block
// (index k * N * N + row * N + column), computed on idle-priority threads; and the static steps
// of that computation. An outside water renderer polls the exported ext* members.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ChannelExtension.h"
#include "R3o_Channel.h"
#include "SwellMakerExport.h"

class SwellMaker;
CHANNEL_CLASS_NAME(SwellMaker);

// Exported whole: the renderer and the tests call its members through the pointer they find,
// and the sanitizer build checks those calls against its type information.
class SWELLMAKER_API SwellMaker : public ChannelExtension<SwellMaker>, public R3o_Channel {
 public:
  // Display name and type of the channel; the base type is the type itself.
  static constexpr const char* kTypeName = "SwellMaker";
  static constexpr GUID kType = {0xF7DF3835, 0xA00C, 0x4E8A, {0xA4, 0x1F, 0x19, 0x1C, 0xC8, 0x50, 0x90, 0x1C}};

  // Child links, in the order the constructor declares them.
  enum Link : unsigned {
    kRecalculate,
    kWind,
    kDimensions,
    kScale,
    kJonswap,
    kAmplitudeRandomness,
    kPeak,
    kSwellPeak,
    kSwellScale,
  };

  // Status values; only the channel's call, the generation thread and extResetChanged set them.
  enum Status : int32_t { kNew = 0, kTaken = 1, kGenerating = 2, kConverting = 3, kDone = 4 };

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
    // The channel's published map pointer, cleared by a generation that gives up, and its stop
    // request, checked between key frames. Either may be null (no channel).
    std::atomic<uint16_t*>* publishedMap;
    std::atomic<bool>* stop;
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
    const std::atomic<bool>* stop;  // no further frame is taken once set; may be null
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
    const std::atomic<bool>* stop;  // no further frame is taken once set; may be null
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
  // Thread bodies: take key frames from the shared counter until none is left or a stop is
  // requested. They return 0 when every frame they took is complete, 1 when a step failed
  // (already reported).
  SWELLMAKER_API static uint32_t generatorWorkerThread(void* threadInfo);
  SWELLMAKER_API static uint32_t conversionLoop(void* conversion);
  // The generation thread on a request_t it owns and deletes: spectra, key frames on itself and
  // one worker per further processor, 16-bit conversion the same way, then status 4. A
  // generation that fails or is stopped frees what it made, clears the published map and sets
  // the status to 0. Returns 0 for a complete block, 1 otherwise.
  SWELLMAKER_API static uint32_t generate(void* request);

  // Buffers of the steps above, 16-byte aligned.
  static float* allocateFloats(size_t count);
  static void freeFloats(float* buffer);
  static complex_t* allocateComplex(size_t count);
  static void freeComplex(complex_t* buffer);
  static void freeWaves(wave_t* waves);

  // --- The channel ---

  SwellMaker();
  // Stops a running generation between key frames and waits for it, then frees every block.
  ~SwellMaker() override;
  SwellMaker(const SwellMaker&) = delete;
  SwellMaker& operator=(const SwellMaker&) = delete;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  // For the outside water renderer, on its own thread.
  // The block; null before the first generation and after "Recalculate" until the next one
  // starts. A block handed out here stays valid until a newer one is acknowledged.
  SWELLMAKER_API uint16_t* extGetHeightMap();
  SWELLMAKER_API float extGetScale();
  SWELLMAKER_API float extGetDimmensions();
  SWELLMAKER_API float extGetKeyFrameCount();
  SWELLMAKER_API float extGetLoopingTime();
  // True when a block is complete; shows the progress while one is being made.
  SWELLMAKER_API bool extIsChanged();
  // Acknowledges a complete block (status 4 to 1).
  SWELLMAKER_API void extResetChanged();

 private:
  // A block and its generation number; numbers grow with every generation started.
  struct Block {
    uint16_t* map = nullptr;
    uint32_t serial = 0;
  };
  // The inputs of one generation, compared bit for bit.
  struct Inputs {
    float values[14];
  };

  bool StartGeneration(const request_t& inputs);
  // Once a generation has given its status back: joins its thread when it has ended and takes
  // back the block of one that failed.
  void EndGeneration();
  // Takes the block out of use; its memory goes now or, when the renderer may hold it, once a
  // newer block is acknowledged.
  void RetireBlock();
  void FreeAcknowledgedBlocks();
  void FreeBlock(const Block& block);
  // Shows a refusal on the level-1 sink unless the same one was shown last for the same inputs.
  void Refuse(const std::string& text, const request_t& inputs);
  static Inputs InputsOf(const request_t& request);

  // Read by the renderer's thread; published with the status.
  std::atomic<uint16_t*> _heightMap{nullptr};
  std::atomic<int32_t> _progress{-1};
  std::atomic<float> _loopTime{0.0f};
  std::atomic<float> _scale{0.0f};
  std::atomic<float> _dimension{0.0f};
  std::atomic<float> _keyFrameCount{0.0f};
  std::atomic<int32_t> _status{kNew};
  HANDLE _generationThread = nullptr;

  std::atomic<bool> _stop{false};
  std::atomic<uint16_t*> _handedOut{nullptr};  // the block extGetHeightMap last returned
  std::atomic<uint32_t> _blockSerial{0};       // serial of the block in _heightMap
  std::atomic<uint32_t> _acknowledged{0};      // highest serial acknowledged by extResetChanged
  std::mutex _nameLock;                        // the name the progress message shows
  std::string _progressName;

  // The host thread's own state.
  Block _block;                  // the block of the last generation started, until retired
  std::vector<Block> _retired;   // retired blocks the renderer may still be reading
  uint32_t _nextSerial = 0;
  bool _generationActive = false;  // a generation was started and its end not yet taken
  Inputs _running{};               // inputs of that generation
  bool _hasFailedInputs = false;   // a generation on these inputs failed: not tried again
  Inputs _failedInputs{};
  std::string _lastRefusal;
};

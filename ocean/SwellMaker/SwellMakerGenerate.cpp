// The generation thread: spectra alone, then the key frames and their 16-bit conversion on
// itself and one idle-priority worker per further processor, handed out one frame at a time.
#include <cstdio>
#include <cstring>
#include <vector>

#include "SwellMakerInternal.h"
#include "SwellMakerTestHooks.h"
#include "windows.h"

using swellmaker::ReportBuffer;

namespace {

// Turns one request_t into a complete height block or reports it as given up. generate wraps the
// request in a Generation, which holds the scratch buffers, and RunGeneration fills it in a fixed
// order: spectra, twiddle factors, frame records, key frames, height range, conversion records,
// 16-bit samples. Each threaded phase has its own Workers group, joined before its results are
// read. The threads of a phase share the request's progress counter and stop flag. The final
// status store follows the cleanup and tells the channel that it may go on.
std::atomic<SwellMakerTestHook> g_hook{nullptr};
std::atomic<void*> g_hookContext{nullptr};

const char kGenerationLoop[] = "SwellMaker::generationLoop";
const char kConversionLoop[] = "SwellMaker::conversionLoop";

DWORD WINAPI WorkerEntry(LPVOID record) { return SwellMaker::generatorWorkerThread(record); }
DWORD WINAPI ConversionEntry(LPVOID record) { return SwellMaker::conversionLoop(record); }

// One worker per further processor; a worker that cannot be started is left out and the
// others take its frames.
class Workers {
 public:
  explicit Workers(unsigned count) : _handles(count, nullptr) {}
  // Joining a second time does nothing, since Join nulls each handle it closes.
  ~Workers() { Join(); }

  void Start(unsigned index, SwellMakerHookPoint point, LPTHREAD_START_ROUTINE entry, void* record,
             const char* name) {
    HANDLE thread = nullptr;
    // A hook that returns false takes the same path as a failed CreateThread. The value passed is
    // the record number: index 0 runs record 1, because record 0 belongs to the generation thread.
    if (swellmaker::CallTestHook(point, static_cast<int32_t>(index + 1)))
      thread = CreateThread(nullptr, 0, entry, record, 0, nullptr);
    if (!thread) {
      swellmaker::Report("SwellMaker::generate(): a worker thread could not be started; the other threads take its frames.");
      return;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_IDLE);
    SetThreadName(thread, name);
    _handles[index] = thread;
  }

  // Waits for every worker (no time limit: they end after their last frame); false when one
  // of them reported a failed step.
  bool Join() {
    bool ok = true;
    for (HANDLE& thread : _handles) {
      if (!thread) continue;
      WaitForSingleObject(thread, INFINITE);
      // Starts as a failure, so an exit code that cannot be read also counts as one.
      DWORD code = 1;
      if (!GetExitCodeThread(thread, &code) || code != 0) ok = false;
      CloseHandle(thread);
      thread = nullptr;
    }
    return ok;
  }

 private:
  std::vector<HANDLE> _handles;
};

// Everything the generation allocates, freed on every way out.
struct Generation {
  SwellMaker::request_t* request;
  unsigned n = 0;
  int k = 0;
  unsigned threads = 1;
  SwellMaker::wave_t* amplitudes = nullptr;
  float* steps = nullptr;
  SwellMaker::complex_t* twiddles = nullptr;
  float* heights = nullptr;
  std::vector<SwellMaker::generation_t*> records;
  std::vector<SwellMaker::conversion_t*> conversions;

  explicit Generation(SwellMaker::request_t* q) : request(q) {}
  ~Generation() {
    FreeFrameRecords();
    for (SwellMaker::conversion_t* c : conversions) swellmaker::FreeBytes(c);
    SwellMaker::freeFloats(heights);
    SwellMaker::freeFloats(request->phases);
    request->phases = nullptr;
  }

  // Runs after the key frames to release memory before the conversion, and again from the
  // destructor, where the cleared list and null pointers leave it nothing to free twice. No worker
  // may be running, because the records share the amplitudes, steps and twiddle factors.
  void FreeFrameRecords() {
    for (SwellMaker::generation_t* g : records) {
      // Entries stay null from the point where MakeFrameRecords gave up.
      if (!g) continue;
      SwellMaker::freeFloats(g->initialPhase);
      SwellMaker::freeComplex(g->spectrum1);
      SwellMaker::freeComplex(g->spectrum2);
      SwellMaker::freeFloats(g->minHeight);
      SwellMaker::freeFloats(g->maxHeight);
      swellmaker::FreeBytes(g);
    }
    records.clear();
    SwellMaker::freeWaves(amplitudes);
    SwellMaker::freeFloats(steps);
    SwellMaker::freeComplex(twiddles);
    amplitudes = nullptr;
    steps = nullptr;
    twiddles = nullptr;
  }

  bool Fail(const char* method, const char* buffer) {
    ReportBuffer(method, buffer);
    return false;
  }

  // One record per thread, each with its own phase copy, spectra and extremes.
  bool MakeFrameRecords() {
    size_t count = size_t{n} * n;
    // Dividing keeps the test itself from overflowing. N = 512 and K = 32 need 262144 * 32 floats,
    // 33554432 bytes.
    if (count > SIZE_MAX / sizeof(float) / static_cast<size_t>(k)) return Fail(kGenerationLoop, "heightMap");
    if (!(heights = SwellMaker::allocateFloats(count * static_cast<size_t>(k)))) return Fail(kGenerationLoop, "heightMap");
    records.assign(threads, nullptr);
    for (unsigned t = 0; t < threads; ++t) {
      SwellMaker::generation_t* g = swellmaker::NewRecord<SwellMaker::generation_t>();
      if (!g) return Fail(kGenerationLoop, "generation");
      // Listed before its buffers are made, so that a failure halfway still lets FreeFrameRecords
      // find it.
      records[t] = g;
      g->heights = heights;
      g->waveSpeeds = steps;
      g->count = static_cast<unsigned>(count);
      g->initialAmplitude = amplitudes;
      g->n = n;
      g->bits = SwellMaker::getBitSize(n);
      g->twiddleFactors = twiddles;
      g->k = k;
      g->progress = request->progress;
      g->stop = request->stop;
      if (!(g->initialPhase = SwellMaker::allocateFloats(count))) return Fail(kGenerationLoop, "initialPhase");
      std::memcpy(g->initialPhase, request->phases, sizeof(float) * count);
      if (!(g->spectrum1 = SwellMaker::allocateComplex(count))) return Fail(kGenerationLoop, "spectrum1");
      if (!(g->spectrum2 = SwellMaker::allocateComplex(count))) return Fail(kGenerationLoop, "spectrum2");
      if (!(g->minHeight = SwellMaker::allocateFloats(1))) return Fail(kGenerationLoop, "minHeight");
      if (!(g->maxHeight = SwellMaker::allocateFloats(1))) return Fail(kGenerationLoop, "maxHeight");
      *g->minHeight = 1e37f;
      *g->maxHeight = -1e37f;
    }
    // Every record holds its own copy now.
    SwellMaker::freeFloats(request->phases);
    // Nulled so that the destructor does not free the phases again.
    request->phases = nullptr;
    return true;
  }

  bool MakeConversionRecords(float min, float step, uint16_t* block) {
    conversions.assign(threads, nullptr);
    for (unsigned t = 0; t < threads; ++t) {
      SwellMaker::conversion_t* c = swellmaker::NewRecord<SwellMaker::conversion_t>();
      if (!c) return Fail(kConversionLoop, "conversion");
      *c = {min, step, n * n, block, heights, k, request->progress, request->stop};
      conversions[t] = c;
    }
    return true;
  }

  // Set by the channel's destructor, or by RunGeneration when one of its own frames fails.
  bool Stopped() const { return request->stop && request->stop->load(std::memory_order_acquire); }
};

// After every tenth frame the generation thread did itself.
void PrintPercentage(const char* what, int frame, int own, int k) {
  if (own % 10 != 0) return;
  std::printf("'SwellMaker' percentage frames %s: %f\n", what,
              static_cast<double>(static_cast<float>(frame) / static_cast<float>(k) * 100.0f));
  std::fflush(stdout);
}
void PrintGenerated(int frame, int own, int k) { PrintPercentage("generated", frame, own, k); }
void PrintConverted(int frame, int own, int k) { PrintPercentage("converted", frame, own, k); }

// Returns false at the first step that fails and leaves what was made so far to the destructor of
// gen.
bool RunGeneration(Generation& gen) {
  SwellMaker::request_t* q = gen.request;
  if (!SwellMaker::createSpectra(q, &gen.amplitudes, &gen.steps)) return false;
  // Converted only after createSpectra has checked N and K.
  gen.n = static_cast<unsigned>(q->dimension);
  gen.k = static_cast<int>(q->keyFrameCount);
  if (!(gen.twiddles = SwellMaker::generateTwiddleFactors(gen.n))) return false;
  if (!gen.MakeFrameRecords()) return false;

  // extIsChanged adds 1 to this counter, so -1 shows as 0 percent.
  q->progress->store(-1, std::memory_order_relaxed);
  bool ok = true;
  {
    Workers workers(gen.threads - 1);
    for (unsigned t = 1; t < gen.threads; ++t)
      workers.Start(t - 1, kHookCreateWorkerThread, WorkerEntry, gen.records[t], "SwellMaker::generatorWorkerThread()");
    ok = swellmaker::ComputeFrames(gen.records[0], &PrintGenerated);
    if (!ok) q->stop->store(true, std::memory_order_release);  // the workers need take no more
    // Join stands first so that a failed own frame does not short-circuit the wait.
    ok = workers.Join() && ok;
  }
  // A stopped worker still returns 0 when the frames it took are complete, so the flag has to be
  // tested as well.
  if (!ok || gen.Stopped()) return false;
  swellmaker::CallTestHook(kHookFramesJoined, 0);

  float min = 1e37f, max = -1e37f;
  // The record of a worker that never started still holds 1e37 and -1e37 and changes neither
  // extreme.
  for (SwellMaker::generation_t* g : gen.records) {
    if (*g->minHeight < min) min = *g->minHeight;
    if (*g->maxHeight > max) max = *g->maxHeight;
  }
  // Only possible once the extremes are read, since they live in these records.
  gen.FreeFrameRecords();
  // Heights from -3.0 to 3.5535 span 6.5535 and give a step of about 0.0001; a flat sea gives 0.
  float step = (max - min) * (1.0f / 65535.0f);
  if (!gen.MakeConversionRecords(min, step, q->heightMap)) return false;

  // The key frames have used up the counter; without this reset the conversion would find no frame
  // left to take.
  q->progress->store(-1, std::memory_order_relaxed);
  {
    Workers workers(gen.threads - 1);
    for (unsigned t = 1; t < gen.threads; ++t)
      workers.Start(t - 1, kHookCreateConversionThread, ConversionEntry, gen.conversions[t],
                    "SwellMaker::conversionLoop()");
    // CallChannel treats both states as busy; the change shows in the progress text of
    // extIsChanged.
    q->status->store(SwellMaker::kConverting, std::memory_order_release);
    swellmaker::CallTestHook(kHookConversionStarted, 0);
    swellmaker::ConvertFrames(gen.conversions[0], &PrintConverted);
    ok = workers.Join();
  }
  // A stop during the conversion leaves frames unconverted although no step failed.
  return ok && !gen.Stopped();
}

}  // namespace

bool swellmaker::CallTestHook(SwellMakerHookPoint point, int32_t value) {
  SwellMakerTestHook hook = g_hook.load(std::memory_order_acquire);
  // Without a hook the answer is true, which lets thread creation go ahead.
  return hook ? hook(point, value, g_hookContext.load(std::memory_order_acquire)) : true;
}

void SwellMakerSetTestHook(SwellMakerTestHook hook, void* context) {
  // Stored before the hook, so a thread that sees the new hook also sees its context.
  g_hookContext.store(context, std::memory_order_release);
  g_hook.store(hook, std::memory_order_release);
}

void SwellMakerFailAllocationAfter(int successes) { swellmaker::FailAllocationAfter(successes); }

uint32_t SwellMaker::generate(void* request) {
  request_t* q = static_cast<request_t*>(request);
  // These pointers are used below without another test, while publishedMap is tested where it is
  // needed.
  if (!q || !q->status || !q->progress || !q->stop) {
    ReportBuffer("SwellMaker::generate", "request");
    if (q) {
      freeFloats(q->phases);
      delete q;
    }
    return 1;
  }
  bool complete;
  {
    // The inner scope frees the scratch buffers before the status changes, so the channel cannot
    // start another generation while they still exist.
    Generation gen(q);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    gen.threads = info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
    complete = RunGeneration(gen);
  }
  if (complete) {
    // Pairs with the acquire load in extIsChanged: a renderer that reads 4 also sees the finished
    // samples.
    q->status->store(kDone, std::memory_order_release);
  } else {
    // The block is incomplete: the channel takes it back and frees it on its own thread.
    if (q->publishedMap) q->publishedMap->store(nullptr, std::memory_order_seq_cst);
    // Comes after the map is cleared, so that EndGeneration, once it sees this status, finds the
    // null pointer and retires the block.
    q->status->store(kNew, std::memory_order_release);
  }
  swellmaker::CallTestHook(kHookGenerationEnded, complete ? 0 : 1);
  delete q;
  return complete ? 0 : 1;
}

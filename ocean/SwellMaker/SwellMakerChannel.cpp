// The generator channel: collects the sea state from its links, hands it to a generation
// thread, and lends the finished block to the outside water renderer.
#include <cstring>
#include <new>

#include "Engine.h"
#include "PluginExport.h"
#include "SwellMaker.h"
#include "SwellMakerInternal.h"
#include "SwellMakerTestHooks.h"

namespace {

// The steps' failure texts go to the host's level-1 sink.
void HostSink(const char* text) { ShowDebugMessage(text, 1); }

struct SinkInstaller {
  SinkInstaller() { SwellMaker::setMessageSink(&HostSink); }
} sinkInstaller;

}  // namespace

CHANNEL_PLUGIN_ENTRY(SwellMaker, SwellMaker::kTypeName, SwellMaker::kType, SwellMaker::kType)

SwellMaker::SwellMaker() {
  SetChannelName("SwellMaker");
  CE_SetSelf(this);
  SetChildCreationCount(0);
  CreateValueLink("Recalculate", 1, false);
  CreateVectorLink("Wind speed (m/s) / direction (X,Y)", 1, false);
  CreateVectorLink("Square dimension (X) / #Key frames (Y) / Loop time (Z)", 1, false);
  CreateValueLink("Scale", 1, false);
  CreateVectorLink("JONSWAP gamma (X), omega A (Y), omega B (Z)", 1, false);
  CreateValueLink("Amplitude randomness", 1, false);
  CreateValueLink("Dimmensionless peak frequency", 1, false);
  CreateValueLink("Swell peak frequency", 1, false);
  CreateValueLink("Swell amplitude scale", 1, false);
}

SwellMaker::~SwellMaker() {
  if (_generationThread) {
    // The threads look at the request between key frames; the block is not finished then.
    _stop.store(true, std::memory_order_release);
    swellmaker::CallTestHook(kHookStopRequested, 0);
    WaitForSingleObject(_generationThread, INFINITE);
    CloseHandle(_generationThread);
    _generationThread = nullptr;
  }
  _heightMap.store(nullptr);
  FreeBlock(_block);
  for (const Block& block : _retired) FreeBlock(block);
  _retired.clear();
}

void SwellMaker::CallChannel() {
  FreeAcknowledgedBlocks();
  // Nothing is read while a generation runs, not even "Recalculate".
  int32_t status = _status.load(std::memory_order_acquire);
  if (status == kGenerating || status == kConverting) return;
  EndGeneration();

  D3DXVECTOR3 dimensions;
  if (!CE_GetVector(dimensions, kDimensions)) return;
  request_t q{};
  q.dimension = dimensions.x >= 8.0f ? dimensions.x : 8.0f;
  q.keyFrameCount = dimensions.y;
  q.loopTime = dimensions.z;

  bool recalculate = false;
  if (CE_GetValue(recalculate, kRecalculate) && recalculate) {
    RetireBlock();
    CE_SetValue(0.0f, kRecalculate);
    _hasFailedInputs = false;
    _lastRefusal.clear();
  }

  D3DXVECTOR3 wind;
  if (!CE_GetVector(wind, kWind)) return;
  q.wind[0] = wind.x;
  q.wind[1] = wind.y;
  q.wind[2] = wind.z;
  q.peak = CE_GetValue(static_cast<unsigned>(kPeak), 0.13f);

  // The block stays as it is until "Recalculate".
  if (_block.map) return;

  D3DXVECTOR3 jonswap;
  if (!CE_GetValue(q.scale, kScale)) return;
  if (!CE_GetVector(jonswap, kJonswap)) return;
  if (!CE_GetValue(q.amplitudeRandomness, kAmplitudeRandomness)) return;
  if (!CE_GetValue(q.swellPeakFrequency, kSwellPeak)) return;
  if (!CE_GetValue(q.swellAmplitudeScale, kSwellScale)) return;
  q.jonswapGamma = jonswap.x;
  q.omegaA = jonswap.y;
  q.omegaB = jonswap.z;

  // The computation handles only these grids and parameters: anything else is refused here,
  // before a buffer is made.
  if (const char* refusal = swellmaker::RequestRefusal(q)) return Refuse(refusal, q);
  Inputs inputs = InputsOf(q);
  if (_hasFailedInputs && std::memcmp(&inputs, &_failedInputs, sizeof(Inputs)) == 0) return;
  StartGeneration(q);
}

bool SwellMaker::StartGeneration(const request_t& inputs) {
  _loopTime.store(inputs.loopTime, std::memory_order_relaxed);
  _scale.store(inputs.scale, std::memory_order_relaxed);
  _dimension.store(inputs.dimension, std::memory_order_relaxed);
  _keyFrameCount.store(inputs.keyFrameCount, std::memory_order_relaxed);
  const unsigned n = static_cast<unsigned>(inputs.dimension);
  const size_t k = static_cast<size_t>(static_cast<int>(inputs.keyFrameCount));

  float* phases = createPhases(n);
  if (!phases) {
    // Reported by createPhases; tried again once the inputs change or "Recalculate" is set.
    _hasFailedInputs = true;
    _failedInputs = InputsOf(inputs);
    return false;
  }
  uint16_t* map = new (std::nothrow) uint16_t[size_t{n} * n * k];
  if (!map) {
    freeFloats(phases);
    Refuse("SwellMaker::CallChannel().heightMap", inputs);
    return false;
  }
  request_t* request = new (std::nothrow) request_t(inputs);
  if (!request) {
    freeFloats(phases);
    delete[] map;
    Refuse("SwellMaker::CallChannel().request", inputs);
    return false;
  }
  request->phases = phases;
  request->heightMap = map;
  request->status = &_status;
  request->progress = &_progress;
  request->publishedMap = &_heightMap;
  request->stop = &_stop;

  if (_generationThread) {
    // It has given its status back already; only its return is left.
    WaitForSingleObject(_generationThread, INFINITE);
    CloseHandle(_generationThread);
    _generationThread = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(_nameLock);
    const char* name = GetChannelName();
    _progressName = name ? name : "";
  }
  _stop.store(false, std::memory_order_relaxed);
  _progress.store(-1, std::memory_order_relaxed);
  _block = {map, ++_nextSerial};
  _blockSerial.store(_block.serial, std::memory_order_relaxed);
  _heightMap.store(map, std::memory_order_seq_cst);
  // Set before the thread exists, so that its own writes of 3 and 4 come after.
  _status.store(kGenerating, std::memory_order_release);
  if (swellmaker::CallTestHook(kHookCreateGenerationThread, 0))
    _generationThread = CreateThread(nullptr, 0, &SwellMaker::generate, request, 0, nullptr);
  if (!_generationThread) {
    freeFloats(request->phases);
    delete request;
    RetireBlock();
    _status.store(kNew, std::memory_order_release);
    Refuse("SwellMaker::CallChannel(): the generation thread could not be started.", inputs);
    return false;
  }
  SetThreadPriority(_generationThread, THREAD_PRIORITY_IDLE);
  SetThreadName(_generationThread, "SwellMaker::generate()");
  _generationActive = true;
  _running = InputsOf(inputs);
  _lastRefusal.clear();
  return true;
}

void SwellMaker::EndGeneration() {
  if (!_generationActive) return;
  _generationActive = false;
  if (_generationThread && WaitForSingleObject(_generationThread, 0) == WAIT_OBJECT_0) {
    CloseHandle(_generationThread);
    _generationThread = nullptr;
  }
  // A generation that gave up has cleared the published map: its block goes, and the same
  // inputs are not tried again until they change or "Recalculate" asks for it.
  if (_block.map && !_heightMap.load(std::memory_order_seq_cst)) {
    RetireBlock();
    _hasFailedInputs = true;
    _failedInputs = _running;
  }
}

void SwellMaker::RetireBlock() {
  if (!_block.map) return;
  // A retired block is no change to report.
  int32_t done = kDone;
  _status.compare_exchange_strong(done, kNew, std::memory_order_acq_rel);
  _heightMap.store(nullptr, std::memory_order_seq_cst);
  // extGetHeightMap marks a block before it checks it is still published, so a block not
  // marked here was never handed out and will not be.
  if (_handedOut.load(std::memory_order_seq_cst) == _block.map)
    _retired.push_back(_block);
  else
    FreeBlock(_block);
  _block = Block{};
}

void SwellMaker::FreeAcknowledgedBlocks() {
  uint32_t acknowledged = _acknowledged.load(std::memory_order_acquire);
  size_t kept = 0;
  for (const Block& block : _retired) {
    if (block.serial < acknowledged)
      FreeBlock(block);
    else
      _retired[kept++] = block;
  }
  _retired.resize(kept);
}

void SwellMaker::FreeBlock(const Block& block) {
  if (!block.map) return;
  delete[] block.map;
  swellmaker::CallTestHook(kHookBlockFreed, static_cast<int32_t>(block.serial));
}

void SwellMaker::Refuse(const std::string& text, const request_t& inputs) {
  Inputs values = InputsOf(inputs);
  std::string key = text;
  key.append(reinterpret_cast<const char*>(&values), sizeof(values));
  if (key == _lastRefusal) return;
  _lastRefusal = key;
  ShowDebugMessage(text.c_str(), 1);
}

SwellMaker::Inputs SwellMaker::InputsOf(const request_t& q) {
  Inputs in{};
  const float values[] = {q.loopTime,     q.dimension, q.keyFrameCount,       q.wind[0],
                          q.wind[1],      q.wind[2],   q.jonswapGamma,        q.omegaA,
                          q.omegaB,       q.scale,     q.amplitudeRandomness, q.peak,
                          q.swellPeakFrequency, q.swellAmplitudeScale};
  static_assert(sizeof(values) == sizeof(in.values), "every input is compared");
  std::memcpy(in.values, values, sizeof(values));
  return in;
}

// Every setting comes from the links: only the host's part is stored.
bool SwellMaker::SaveChannel(R3oFileSaver& saver) { return R3o_Channel::SaveChannel(saver); }

bool SwellMaker::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return R3o_Channel::LoadChannel(loader, group);
}

void SwellMaker::DoDependencyInit(R3o_List*) {}

// The renderer's side.

uint16_t* SwellMaker::extGetHeightMap() {
  for (;;) {
    uint16_t* map = _heightMap.load(std::memory_order_seq_cst);
    if (!map) return nullptr;
    // Marked first, then checked: a block retired in between is either seen retired here or
    // seen marked by the host thread, which then keeps it.
    _handedOut.store(map, std::memory_order_seq_cst);
    if (_heightMap.load(std::memory_order_seq_cst) == map) return map;
  }
}

float SwellMaker::extGetScale() { return _scale.load(std::memory_order_relaxed); }
float SwellMaker::extGetDimmensions() { return _dimension.load(std::memory_order_relaxed); }
float SwellMaker::extGetKeyFrameCount() { return _keyFrameCount.load(std::memory_order_relaxed); }
float SwellMaker::extGetLoopingTime() { return _loopTime.load(std::memory_order_relaxed); }

bool SwellMaker::extIsChanged() {
  int32_t status = _status.load(std::memory_order_acquire);
  if (status == kGenerating || status == kConverting) {
    float frames = _keyFrameCount.load(std::memory_order_relaxed);
    float p = (static_cast<float>(_progress.load(std::memory_order_relaxed)) + 1.0f) / (frames + 2.0f) * 100.0f;
    if (p > 100.0f) p = 100.0f;
    std::lock_guard<std::mutex> lock(_nameLock);
    // FormatString's buffer is this thread's own.
    ShowDebugMessage(FormatString(status == kGenerating ? "'%s' (generating) [%6.2f%%]" : "'%s' (converting) [%6.2f%%]",
                                  _progressName.c_str(), static_cast<double>(p)),
                     0);
  }
  return status == kDone;
}

void SwellMaker::extResetChanged() {
  // Read first: a newer block can only make the acknowledgement smaller than the truth.
  uint32_t serial = _blockSerial.load(std::memory_order_acquire);
  int32_t done = kDone;
  if (!_status.compare_exchange_strong(done, kTaken, std::memory_order_acq_rel)) return;
  uint32_t seen = _acknowledged.load(std::memory_order_relaxed);
  while (seen < serial && !_acknowledged.compare_exchange_weak(seen, serial, std::memory_order_acq_rel)) {
  }
}

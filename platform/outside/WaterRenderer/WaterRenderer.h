// Stand-in for the outside water renderer: on its own thread it polls a SwellMaker channel's
// exported members the way the renderer does (extIsChanged until true, then the block and its
// dimensions, read in place, then extResetChanged) and keeps what it read of each block.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SwellMaker;

// What the renderer read of the last block it took.
struct WaterBlockView {
  unsigned blocks = 0;  // blocks taken so far; 0: none yet
  unsigned n = 0;       // grid side (the dimension truncated)
  unsigned k = 0;       // key frames (the key frame count truncated)
  float dimension = 0, keyFrames = 0, scale = 0, loopTime = 0;
  uint16_t minCode = 0, maxCode = 0;  // over every sample of the block
  uint64_t checksum = 0;              // FNV-1a over the block's samples in order
  std::vector<uint16_t> frame0;       // key frame 0, row by row
};

class WaterRenderer {
 public:
  // The source must outlive the renderer (or its Stop).
  explicit WaterRenderer(SwellMaker* source, std::chrono::milliseconds period = std::chrono::milliseconds(16));
  ~WaterRenderer();
  WaterRenderer(const WaterRenderer&) = delete;
  WaterRenderer& operator=(const WaterRenderer&) = delete;

  void Start();
  void Stop();

  // True once `count` blocks have been taken, false when the time runs out first.
  bool WaitForBlocks(unsigned count, std::chrono::milliseconds timeout);
  WaterBlockView Latest() const;

 private:
  void Run();
  void Take();

  SwellMaker* _source;
  std::chrono::milliseconds _period;
  mutable std::mutex _lock;
  std::condition_variable _changed;
  bool _stopping = false;
  WaterBlockView _view;
  std::thread _thread;
};

// "SwellMaker block: N x N, K key frames, height codes MIN to MAX".
std::string WaterBlockSummary(const WaterBlockView& view);
// Key frame 0 as an 8-bit greyscale PNG (code / 257); false when it cannot be written.
bool WriteWaterPicture(const std::string& path, const WaterBlockView& view);

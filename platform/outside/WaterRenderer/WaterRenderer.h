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

#include "SeaCanvas.h"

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
  // The key frames a picture shows, 0, K/4, K/2 and 3K/4 (fewer when K < 4), each row by row.
  std::vector<unsigned> shownFrames;
  std::vector<std::vector<uint16_t>> shown;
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
// The shown key frames side by side as an RGB PNG, heights in sea colours, each frame under
// its label and the summary line beneath them; false when it cannot be written.
bool WriteWaterPicture(const std::string& path, const WaterBlockView& view);

// Where the picture puts the frames: each is side x side pixels (a small sea enlarged, a large
// one reduced), its top-left corner at (left[i], top).
struct WaterPictureLayout {
  int width = 0, height = 0;
  int side = 0, top = 0;
  std::vector<int> left;
};
WaterPictureLayout LayoutWaterPicture(const WaterBlockView& view);

// The sea colour ramp: deep water (code 0) dark blue, through blue and turquoise, to crests
// (65535) near white.
SeaColour SeaColourOf(uint16_t code);

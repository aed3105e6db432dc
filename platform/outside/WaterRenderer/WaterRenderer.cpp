/*
 * Polls the source on a thread of its own and keeps a copy of the last block for other threads.
 * Start launches Run, which calls Take for each change it sees; Take builds a view without the
 * lock, then swaps it in and wakes WaitForBlocks, while Latest hands out copies. The lock guards
 * the view and the stop flag. Stop, also called by the destructor, ends and joins the thread.
 */
#include "WaterRenderer.h"

#include <algorithm>
#include <cstdio>

#include "SwellMaker.h"

WaterRenderer::WaterRenderer(SwellMaker* source, std::chrono::milliseconds period)
    : _source(source), _period(period) {}

WaterRenderer::~WaterRenderer() { Stop(); }

void WaterRenderer::Start() {
  // Does nothing while a thread is running. Stop joins it, after which Start works again and the
  // block count carries on.
  if (_thread.joinable() || !_source) return;
  {
    std::lock_guard<std::mutex> lock(_lock);
    _stopping = false;
  }
  _thread = std::thread([this] { Run(); });
}

void WaterRenderer::Stop() {
  {
    std::lock_guard<std::mutex> lock(_lock);
    // Set under the lock so that Run cannot miss it between its test and its wait. The join comes
    // after the lock is released, because Run needs it to finish.
    _stopping = true;
  }
  _changed.notify_all();
  if (_thread.joinable()) _thread.join();
}

bool WaterRenderer::WaitForBlocks(unsigned count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(_lock);
  // Counts blocks since construction, so a count already reached returns at once.
  return _changed.wait_for(lock, timeout, [&] { return _view.blocks >= count; });
}

WaterBlockView WaterRenderer::Latest() const {
  std::lock_guard<std::mutex> lock(_lock);
  return _view;
}

// One poll per rendered frame of the renderer.
void WaterRenderer::Run() {
  std::unique_lock<std::mutex> lock(_lock);
  while (!_stopping) {
    // Take locks the same mutex and would deadlock if it were still held here.
    lock.unlock();
    if (_source->extIsChanged()) Take();
    lock.lock();
    _changed.wait_for(lock, _period, [&] { return _stopping; });
  }
}

void WaterRenderer::Take() {
  // The pointer is taken anew for every change; the dimensions describe that block.
  const uint16_t* map = _source->extGetHeightMap();
  WaterBlockView view;
  view.dimension = _source->extGetDimmensions();
  view.keyFrames = _source->extGetKeyFrameCount();
  view.scale = _source->extGetScale();
  view.loopTime = _source->extGetLoopingTime();
  if (map) {
    view.n = static_cast<unsigned>(view.dimension);
    view.k = static_cast<unsigned>(view.keyFrames);
    size_t count = size_t{view.n} * view.n;
    size_t total = count * view.k;
    uint16_t low = 65535, high = 0;
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < total; ++i) {
      uint16_t code = map[i];
      low = std::min(low, code);
      high = std::max(high, code);
      // The low byte goes in before the high one, so the checksum does not depend on the machine's
      // byte order.
      hash = (hash ^ (code & 0xFFu)) * 1099511628211ull;
      hash = (hash ^ (code >> 8)) * 1099511628211ull;
    }
    view.minCode = total ? low : 0;
    view.maxCode = total ? high : 0;
    view.checksum = hash;
    view.frame0.assign(map, map + (view.k ? count : 0));
    for (unsigned index : {0u, view.k / 4, view.k / 2, 3 * view.k / 4}) {
      // The indices never fall, so equal ones are neighbours and comparing with the last is
      // enough. K = 2 gives 0, 0, 1, 1 and keeps frames 0 and 1.
      if (index >= view.k || (!view.shownFrames.empty() && view.shownFrames.back() == index)) continue;
      view.shownFrames.push_back(index);
      view.shown.emplace_back(map + index * count, map + (index + 1) * count);
    }
  }
  // The block is read in place, so the flag is cleared only after the copying.
  _source->extResetChanged();
  if (!map) return;  // retired before it could be taken: wait for the next one
  {
    std::lock_guard<std::mutex> lock(_lock);
    // The new view starts at 0 blocks, so the count is carried over from the old one.
    view.blocks = _view.blocks + 1;
    _view = std::move(view);
  }
  _changed.notify_all();
}

std::string WaterBlockSummary(const WaterBlockView& view) {
  char line[160];
  std::snprintf(line, sizeof(line), "SwellMaker block: %u x %u, %u key frames, height codes %u to %u", view.n,
                view.n, view.k, static_cast<unsigned>(view.minCode), static_cast<unsigned>(view.maxCode));
  return line;
}

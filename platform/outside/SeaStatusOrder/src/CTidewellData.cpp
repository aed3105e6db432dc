/*
 * Answers water-height queries from one shared state: a settable surface function or, when none is
 * set, a flat level, read at a shared clock. Setters and queries take the same mutex. A swell
 * block becomes the surface through a closure that scales its codes to metres.
 */
#include "CTidewellData.h"

#include <cmath>
#include <mutex>

namespace {
struct State {
  std::mutex lock;
  CTidewellData::Surface surface;
  float level = 0.0f;
  double time = 0.0;
};
State& Sea() {
  static State state;
  return state;
}
float At(float x, float z, double t) {
  State& s = Sea();
  CTidewellData::Surface surface;
  float level;
  {
    // Copied out under the lock and called after it, so a surface may itself read the clock
    // without deadlocking.
    std::lock_guard<std::mutex> guard(s.lock);
    surface = s.surface;
    level = s.level;
  }
  return surface ? surface(x, z, t) : level;
}
}  // namespace

float CTidewellData::GetHeight(float x, float z) { return At(x, z, GetTime()); }

float CTidewellData::GetHeightTimeOffset(float x, float z, float dt) { return At(x, z, GetTime() + dt); }

void CTidewellData::SetFlat(float level) {
  std::lock_guard<std::mutex> guard(Sea().lock);
  Sea().surface = nullptr;
  Sea().level = level;
}

void CTidewellData::SetSurface(Surface surface) {
  std::lock_guard<std::mutex> guard(Sea().lock);
  Sea().surface = std::move(surface);
}

bool CTidewellData::SetSwell(std::shared_ptr<const SwellBlock> block, float waveHeight, float level) {
  if (!block || !block->Usable() || !std::isfinite(waveHeight) || !std::isfinite(level)) return false;
  // The closure shares ownership of the block, keeping it alive while it is the surface.
  SetSurface([block, waveHeight, level](float x, float z, double t) {
    return SwellHeight(*block, waveHeight, level, x, z, t);
  });
  return true;
}

float CTidewellData::SwellHeight(const SwellBlock& block, float waveHeight, float level, double x, double z,
                                 double t) {
  // With wave height 4 and level 2, code 0 gives 0 and code 65535 gives 4.
  return level + (block.Code(x, z, t) / 65535.0f - 0.5f) * waveHeight;
}

void CTidewellData::SetTime(double t) {
  std::lock_guard<std::mutex> guard(Sea().lock);
  Sea().time = t;
}

double CTidewellData::GetTime() {
  std::lock_guard<std::mutex> guard(Sea().lock);
  return Sea().time;
}

// The outside ocean-state library: the water height at a world position now and some
// seconds later. Flat at a level unless a surface is set: a function of position and time, or
// a looping swell of height-map key frames.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#define SEASTATUS_EXPORT __attribute__((visibility("default")))

// One block of height codes: k key frames of n x n samples, key frame major, each row along z
// and each column along x (index frame * n * n + row * n + column), the key frames spaced
// loopTime / k apart and looping; scale metres between samples, the tile repeating every
// n * scale metres in x and z.
struct SEASTATUS_EXPORT SwellBlock {
  unsigned n = 0, k = 0;
  float scale = 0, loopTime = 0;
  std::vector<uint16_t> codes;

  // True when the codes fill the block and the scale is a finite length.
  bool Usable() const;
  // The code at (x, z) and time t, bilinear within the tile and linear between key frames;
  // as a float in 0..65535. A block that is not usable gives the middle code 32767.5.
  float Code(double x, double z, double t) const;
};

class SEASTATUS_EXPORT CTidewellData {
 public:
  // Height at (x, z) and time t (seconds of the surface's own clock).
  typedef std::function<float(float x, float z, double t)> Surface;

  static float GetHeight(float x, float z);
  static float GetHeightTimeOffset(float x, float z, float dt);

  // The surface: flat at the level (the default, level 0), or a function of x, z and time.
  static void SetFlat(float level);
  static void SetSurface(Surface surface);
  // The swell: level + (code / 65535 - 0.5) x waveHeight. False, and the surface unchanged,
  // for a block that is not usable or a height or level that is not finite.
  static bool SetSwell(std::shared_ptr<const SwellBlock> block, float waveHeight, float level);
  static float SwellHeight(const SwellBlock& block, float waveHeight, float level, double x, double z, double t);
  // The clock the surface is read at; GetHeight reads it now.
  static void SetTime(double t);
  static double GetTime();
};

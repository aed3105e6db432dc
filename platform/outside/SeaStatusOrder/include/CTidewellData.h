// The outside ocean-state library: the water height at a world position now and some
// seconds later. Flat at a level unless a surface is set.
#pragma once
#include <functional>

#define SEASTATUS_EXPORT __attribute__((visibility("default")))

class SEASTATUS_EXPORT CTidewellData {
 public:
  // Height at (x, z) and time t (seconds of the surface's own clock).
  typedef std::function<float(float x, float z, double t)> Surface;

  static float GetHeight(float x, float z);
  static float GetHeightTimeOffset(float x, float z, float dt);

  // The surface: flat at the level (the default, level 0), or a function of x, z and time.
  static void SetFlat(float level);
  static void SetSurface(Surface surface);
  // The clock the surface is read at; GetHeight reads it now.
  static void SetTime(double t);
  static double GetTime();
};

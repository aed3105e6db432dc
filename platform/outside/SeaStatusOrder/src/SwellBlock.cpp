#include <cmath>

#include "CTidewellData.h"
#include "Defines/FloatToInt.h"

namespace {

// Position p (in steps) wrapped into 0..count: the step below it, the one above (wrapping to 0)
// and the fraction between them.
struct Span {
  unsigned low, high;
  double f;
};
Span Wrap(double p, unsigned count) {
  double w = std::fmod(p, static_cast<double>(count));
  if (w < 0) w += count;
  // A tiny negative remainder plus count rounds to count itself: that is the start again.
  if (!(w < count)) w = 0;
  int low = CoreFramework::DoubleToInt(std::floor(w));
  if (low < 0 || static_cast<unsigned>(low) >= count) low = 0;
  const unsigned l = static_cast<unsigned>(low);
  return {l, l + 1 == count ? 0u : l + 1, w - l};
}

}  // namespace

bool SwellBlock::Usable() const {
  return n > 0 && k > 0 && std::isfinite(scale) && scale > 0 && std::isfinite(loopTime) &&
         codes.size() == static_cast<size_t>(n) * n * k;
}

float SwellBlock::Code(double x, double z, double t) const {
  if (!Usable() || !std::isfinite(x) || !std::isfinite(z) || !std::isfinite(t)) return 32767.5f;
  const Span col = Wrap(x / scale, n), row = Wrap(z / scale, n);
  // Without a loop time the first key frame stands still.
  const Span frame = loopTime > 0 ? Wrap(t / loopTime * k, k) : Span{0, 0, 0.0};
  auto at = [&](unsigned f) {
    const uint16_t* p = codes.data() + static_cast<size_t>(f) * n * n;
    auto c = [&](unsigned r, unsigned q) { return static_cast<double>(p[static_cast<size_t>(r) * n + q]); };
    const double near = c(row.low, col.low) + (c(row.low, col.high) - c(row.low, col.low)) * col.f;
    const double far = c(row.high, col.low) + (c(row.high, col.high) - c(row.high, col.low)) * col.f;
    return near + (far - near) * row.f;
  };
  const double a = at(frame.low);
  return static_cast<float>(a + (at(frame.high) - a) * frame.f);
}

// The software device's back and depth buffers: allocation, clearing, reading and the picture.
#include <algorithm>
#include <climits>
#include <new>
#include "d3d9software.h"
#include "Defines/FloatToInt.h"

#include <stb/stb_image_write.h>

namespace d3d9 {

// Keeps an optional picture for the software device: a colour and a depth buffer stored row by
// row, with pixel (x, y) at y * _width + x. The _pixels flag is set only once both buffers are
// allocated, and the other functions test it first, so while it is off reads give 0, drawing and
// clearing do nothing and saving fails. Enabling again discards the old contents.
void SoftwareDevice::EnablePixels(bool on) {
  _pixels = false;
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<uint32_t>().swap(_backBuffer);
  std::vector<float>().swap(_depthBuffer);
  if (!on) return;
  // A size too large to hold leaves pixels off, which the caller can see.
  try {
    size_t count = size_t(_width) * _height;
    _backBuffer.assign(count, 0xFF000000u);
    _depthBuffer.assign(count, 1.0f);
  } catch (const std::bad_alloc&) {
    // The depth allocation can fail after the colour one has succeeded, so both are dropped.
    std::vector<uint32_t>().swap(_backBuffer);
    std::vector<float>().swap(_depthBuffer);
    return;
  }
  _pixels = true;
}

uint32_t SoftwareDevice::Pixel(UINT x, UINT y) const {
  if (!_pixels || x >= _width || y >= _height) return 0;
  return _backBuffer[size_t(y) * _width + x];
}

void SoftwareDevice::BlendPixel(int64_t x, int64_t y, D3DCOLOR colour, float coverage) {
  // The coordinates are signed 64-bit so that shapes reaching past the left or top edge can be
  // passed in and skipped pixel by pixel.
  if (!_pixels || !Recording() || x < 0 || y < 0 || x >= int64_t(_width) || y >= int64_t(_height)) return;
  float a = float(colour >> 24) / 255.0f * coverage;
  // This form also rejects a NaN coverage.
  if (!(a > 0.0f)) return;
  if (a > 1.0f) a = 1.0f;
  uint32_t& pixel = _backBuffer[size_t(y) * _width + size_t(x)];
  auto mix = [&](int shift) {
    // Mixes one channel, with 0.5 added for rounding: 255 over 0 at a = 0.5 gives 127.5 + 0.5 =
    // 128.
    float src = float((colour >> shift) & 0xFFu), dst = float((pixel >> shift) & 0xFFu);
    return uint32_t(CoreFramework::FloatToByte(dst + (src - dst) * a + 0.5f)) << shift;
  };
  // The destination keeps its own alpha; the source alpha serves only as the blend weight.
  pixel = (pixel & 0xFF000000u) | mix(16) | mix(8) | mix(0);
}

void SoftwareDevice::ClearPixels(const RECT* rects, DWORD count, DWORD flags, D3DCOLOR colour, float z) {
  if (!_pixels || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER))) return;
  // The viewport, or the parts of each rectangle inside it. A viewport restored from before a
  // reset to a smaller size is cut to the buffers.
  const D3DVIEWPORT9& vp = _state.viewport;
  // Held in 64 bits so that X + Width cannot wrap before it is cut to the buffer size.
  const int64_t vx0 = vp.X, vy0 = vp.Y;
  const int64_t vx1 = std::min<int64_t>(int64_t(vp.X) + vp.Width, _width);
  const int64_t vy1 = std::min<int64_t>(int64_t(vp.Y) + vp.Height, _height);
  auto fill = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    // Intersects with the viewport: columns 50 to 150 against a viewport of 100 to 200 leave 100
    // to 150. Rectangles outside it or inverted give empty loops.
    x0 = std::max(x0, vx0), y0 = std::max(y0, vy0);
    x1 = std::min(x1, vx1), y1 = std::min(y1, vy1);
    for (int64_t y = y0; y < y1; ++y) {
      size_t row = size_t(y) * _width;
      for (int64_t x = x0; x < x1; ++x) {
        if (flags & D3DCLEAR_TARGET) _backBuffer[row + size_t(x)] = colour;
        if (flags & D3DCLEAR_ZBUFFER) _depthBuffer[row + size_t(x)] = z;
      }
    }
  };
  if (count == 0) {
    fill(vx0, vy0, vx1, vy1);
    return;
  }
  for (DWORD i = 0; i < count; ++i) fill(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
}

bool SoftwareDevice::WriteBackBufferPng(const std::string& path) const {
  // The width limit keeps the row stride w * 3 within an int.
  if (!_pixels || _width == 0 || _height == 0 || _width > INT_MAX / 3 || _height > INT_MAX) return false;
  std::vector<unsigned char> rgb;
  try {
    rgb.resize(_backBuffer.size() * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t i = 0; i < _backBuffer.size(); ++i) {
    uint32_t argb = _backBuffer[i];
    // Reorders packed ARGB into R, G, B bytes; alpha is dropped, so the picture is opaque.
    rgb[3 * i] = static_cast<unsigned char>(argb >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(argb >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(argb);
  }
  int w = static_cast<int>(_width);
  return stbi_write_png(path.c_str(), w, static_cast<int>(_height), 3, rgb.data(), w * 3) != 0;
}

}  // namespace d3d9

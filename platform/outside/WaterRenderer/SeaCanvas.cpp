/*
 * Draws into one byte array, three bytes per pixel, row by row from the top, and saves it as a
 * PNG. Lines, text and the background all end in Set, which does the clipping, so the other
 * methods need no bounds checks of their own.
 */
#include "SeaCanvas.h"

#include <cstdlib>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

// A negative size becomes 0, which leaves the array empty and makes Write return false. The array
// is declared after the sizes, so it is built from the corrected values.
SeaCanvas::SeaCanvas(int width, int height, SeaColour background)
    : _width(width > 0 ? width : 0), _height(height > 0 ? height : 0), _rgb(size_t(_width) * _height * 3) {
  for (int y = 0; y < _height; ++y)
    for (int x = 0; x < _width; ++x) Set(x, y, background);
}

void SeaCanvas::Set(int x, int y, SeaColour c) {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  // In a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 3 = 69.
  unsigned char* p = &_rgb[(size_t(y) * _width + x) * 3];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

// Bresenham's line, both ends included.
void SeaCanvas::Line(int x0, int y0, int x1, int y1, SeaColour c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    Set(x0, y0, c);
    if (x0 == x1 && y0 == y1) return;
    // Taken once, so both tests see the error from before either step and a pass can move
    // diagonally. From (0, 0) to (2, 1) the pixels are (0, 0), (1, 1) and (2, 1).
    const int e2 = 2 * error;
    if (e2 >= dy) error += dy, x0 += sx;
    if (e2 <= dx) error += dx, y0 += sy;
  }
}

void SeaCanvas::Text(int x, int y, const std::string& text, SeaColour c) {
  // The font functions take a writable, terminated string, hence the copy.
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  std::vector<char> quads(text.size() * 300 + 1000);
  unsigned char colour[4] = {255, 255, 255, 255};
  int count = stb_easy_font_print(0, 0, line.data(), colour, quads.data(), static_cast<int>(quads.size()));
  // Every quad is an upright rectangle: four vertices of x, y, z and a colour.
  for (int q = 0; q < count; ++q) {
    // A vertex takes 16 bytes, so a quad takes 64. Floats 0 and 1 are the first corner; floats 8
    // and 9 belong to the third vertex, the corner opposite.
    const float* v = reinterpret_cast<const float*>(&quads[size_t(q) * 64]);
    int x0 = static_cast<int>(v[0]) * kTextScale, y0 = static_cast<int>(v[1]) * kTextScale;
    int x1 = static_cast<int>(v[8]) * kTextScale, y1 = static_cast<int>(v[9]) * kTextScale;
    for (int py = y0; py < y1; ++py)
      for (int px = x0; px < x1; ++px) Set(x + px, y + py, c);
  }
}

int SeaCanvas::TextWidth(const std::string& text) {
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  return stb_easy_font_width(line.data()) * kTextScale;
}

bool SeaCanvas::Write(const std::string& path) const {
  if (_width == 0 || _height == 0) return false;
  return stbi_write_png(path.c_str(), _width, _height, 3, _rgb.data(), _width * 3) != 0;
}

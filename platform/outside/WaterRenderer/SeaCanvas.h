// An RGB picture of the sea's stand-ins: pixels, straight lines and stb's small bitmap font,
// written as a PNG by stb's image writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SeaColour {
  uint8_t r, g, b;
};

class SeaCanvas {
 public:
  static constexpr int kTextScale = 2;
  static constexpr int kLine = 12 * kTextScale;  // the font's line height

  SeaCanvas(int width, int height, SeaColour background);
  int Width() const { return _width; }
  int Height() const { return _height; }
  // Pixels outside the picture are dropped.
  void Set(int x, int y, SeaColour c);
  void Line(int x0, int y0, int x1, int y1, SeaColour c);
  // One line of text, its top-left corner at (x, y).
  void Text(int x, int y, const std::string& text, SeaColour c);
  static int TextWidth(const std::string& text);
  bool Write(const std::string& path) const;

 private:
  int _width, _height;
  std::vector<unsigned char> _rgb;
};

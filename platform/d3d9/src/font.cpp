// D3DX sprites and fonts over the software device: monospace metrics of our own, calls logged
// on the device, glyphs of DejaVu Sans Mono blended into its back buffer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include "d3d9software.h"
#include "d3dx9.h"
#include "device_child.h"

#include <stb/stb_truetype.h>

namespace {

// Measures, records and draws text with one fixed cell size per font, and tracks whether a sprite
// batch is open. DrawTextA records the call, splits the text with Layout and measures it, then
// either writes the size back for DT_CALCRECT or places each line and draws it cell by cell
// through DrawGlyph. The outlines come from GlyphFace, loaded on first use and shared by the
// fonts. Measuring uses the cell size alone, so its results don't depend on the outline file.
constexpr const char* kGlyphFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// Glyphs are drawn up to this cell height; larger fonts are measured but not drawn.
constexpr int kMaxDrawnLineHeight = 1024;

// The outline font every face name is drawn with, loaded once.
class GlyphFace {
 public:
  // Built on the first call and, being a local static, once even with several threads. A failed
  // load is not tried again.
  static const GlyphFace& Instance() {
    static const GlyphFace face;
    return face;
  }
  bool Usable() const { return _usable; }
  const stbtt_fontinfo& Info() const { return _info; }

 private:
  GlyphFace() {
    FILE* file = std::fopen(kGlyphFile, "rb");
    if (!file) return;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // ftell gives -1 on failure, which is rejected here along with empty files and those of 64 MiB
    // or more.
    if (size > 0 && size < (64l << 20)) {
      _data.resize(size_t(size));
      // A short read leaves _usable false, as a missing file does, and DrawGlyph then draws
      // nothing.
      if (std::fread(_data.data(), 1, _data.size(), file) == _data.size())
        _usable = stbtt_InitFont(&_info, _data.data(), stbtt_GetFontOffsetForIndex(_data.data(), 0)) != 0;
    }
    std::fclose(file);
  }
  // _info points into these bytes, so they must stay in place for as long as it is used.
  std::vector<unsigned char> _data;
  stbtt_fontinfo _info{};
  bool _usable = false;
};

class Sprite final : public d3d9::DeviceChild<ID3DXSprite> {
 public:
  explicit Sprite(IDirect3DDevice9* device) : DeviceChild(device) {}
  HRESULT Begin(DWORD flags) override {
    // A second Begin fails but leaves the batch open.
    HRESULT hr = _open ? D3DERR_INVALIDCALL : D3D_OK;
    if (SUCCEEDED(hr)) _open = true;
    Record(d3d9::TextCall::SpriteBegin, flags, hr);
    return hr;
  }
  HRESULT End() override {
    HRESULT hr = _open ? D3D_OK : D3DERR_INVALIDCALL;
    _open = false;
    // Recorded after the flag changes, so batchOpen is false here even when End fails, while a
    // Begin is recorded with true either way.
    Record(d3d9::TextCall::SpriteEnd, 0, hr);
    return hr;
  }
  bool Open() const { return _open; }

 private:
  void Record(d3d9::TextCall::Kind kind, DWORD flags, HRESULT hr) {
    if (d3d9::SoftwareDevice* software = d3d9::SoftwareDevice::From(_device)) {
      d3d9::TextCall call;
      call.kind = kind;
      call.sprite = this;
      call.flags = flags;
      call.batchOpen = _open;
      call.result = hr;
      software->RecordTextCall(std::move(call));
    }
  }
  bool _open = false;
};

class Font final : public d3d9::DeviceChild<ID3DXFont> {
 public:
  Font(IDirect3DDevice9* device, INT height, UINT width) : DeviceChild(device) {
    // Widened before negating, because the lowest INT has no positive counterpart. The sign is
    // dropped: -20 and 20 both give 20.
    int64_t h = height < 0 ? -int64_t(height) : int64_t(height);
    _lineHeight = int32_t(std::min<int64_t>(h, 1 << 20));
    // Without a width the cell is three fifths of the height: 20 gives 12, and 1 gives 0, raised
    // to 1. The cap on the height keeps the product with 3 inside 32 bits.
    _advance = width > 0 ? int32_t(std::min<UINT>(width, 1u << 20)) : std::max<int32_t>(1, _lineHeight * 3 / 5);
  }
  INT DrawTextA(ID3DXSprite* sprite, const char* text, INT count, RECT* rect, DWORD format,
                D3DCOLOR colour) override {
    if (!text || !rect) return 0;
    // A negative count means the text runs to its terminating zero; otherwise at most count bytes
    // are read, stopping early at a zero.
    size_t length = count < 0 ? std::strlen(text) : strnlen(text, size_t(count));
    std::string whole(text, length);
    d3d9::SoftwareDevice* software = d3d9::SoftwareDevice::From(_device);
    if (software) {
      d3d9::TextCall call;
      call.kind = d3d9::TextCall::DrawText;
      call.sprite = sprite;
      call.font = this;
      call.flags = format;
      call.text = whole;
      // Copied before DT_CALCRECT writes to rect below, so the record holds the box as it was
      // given.
      call.rect = *rect;
      call.colour = colour;
      call.batchOpen = sprite && static_cast<Sprite*>(sprite)->Open();
      software->RecordTextCall(std::move(call));
    }

    int64_t boxWidth = int64_t(rect->right) - rect->left;
    std::vector<std::string> lines = Layout(whole, (format & DT_WORDBREAK) != 0, boxWidth);
    int64_t widest = 0;
    for (const std::string& line : lines) widest = std::max<int64_t>(widest, Width(line));
    int64_t height = int64_t(lines.size()) * _lineHeight;
    INT result = INT(std::min<int64_t>(height, INT32_MAX));
    if (format & DT_CALCRECT) {
      // With cells 12 wide and 20 high, the lines ab and abc measure 36 by 40, so a box at (10, 5)
      // gets right 46 and bottom 45. Left and top stay.
      rect->right = LONG(std::clamp<int64_t>(rect->left + widest, INT32_MIN, INT32_MAX));
      rect->bottom = LONG(std::clamp<int64_t>(rect->top + height, INT32_MIN, INT32_MAX));
      return result;
    }
    if (!software || !software->PixelsEnabled() || _lineHeight > kMaxDrawnLineHeight) return result;

    int64_t top = rect->top;
    int64_t boxHeight = int64_t(rect->bottom) - rect->top;
    // Text taller than the box gives a negative offset: 40 in a box of 30 starts 5 above its top.
    // DT_VCENTER wins over DT_BOTTOM, as DT_CENTER does over DT_RIGHT.
    if (format & DT_VCENTER) top += (boxHeight - height) / 2;
    else if (format & DT_BOTTOM) top += boxHeight - height;
    for (const std::string& line : lines) {
      int64_t left = rect->left;
      if (format & DT_CENTER) left += (boxWidth - Width(line)) / 2;
      else if (format & DT_RIGHT) left += boxWidth - Width(line);
      for (size_t i = 0; i < line.size(); ++i)
        DrawGlyph(*software, static_cast<unsigned char>(line[i]), left + int64_t(i) * _advance, top, colour);
      top += _lineHeight;
    }
    return result;
  }

 private:
  int64_t Width(const std::string& line) const { return int64_t(line.size()) * _advance; }

  // Lines at "\n"; with word breaks, words (runs of non-blanks) joined by one blank while the
  // line fits the width.
  std::vector<std::string> Layout(const std::string& text, bool wordBreak, int64_t width) const {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
      size_t end = text.find('\n', start);
      std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!wordBreak) {
        lines.push_back(paragraph);
      } else {
        std::string line;
        bool any = false;
        size_t at = 0;
        while (at < paragraph.size()) {
          size_t wordStart = paragraph.find_first_not_of(' ', at);
          if (wordStart == std::string::npos) break;
          size_t wordEnd = paragraph.find(' ', wordStart);
          if (wordEnd == std::string::npos) wordEnd = paragraph.size();
          std::string word = paragraph.substr(wordStart, wordEnd - wordStart);
          // With cells 12 wide and a width of 60, "ab cd ef" gives "ab cd", exactly 60, and then
          // "ef". A word wider than the box gets a line of its own and is not cut.
          if (any && Width(line) + Width(" " + word) <= width) {
            line += " " + word;
          } else {
            if (any) lines.push_back(line);
            line = word;
            any = true;
          }
          at = wordEnd;
        }
        // A paragraph that is empty or all blanks still adds an empty line, so it counts in the
        // height.
        lines.push_back(line);
      }
      if (end == std::string::npos) break;
      // A text that ends in a newline goes round once more and gets a last, empty line.
      start = end + 1;
    }
    return lines;
  }

  void DrawGlyph(d3d9::SoftwareDevice& device, unsigned char c, int64_t cellX, int64_t cellY, D3DCOLOR colour) const {
    // Blanks and control codes have nothing to draw but keep their cells, as DrawTextA places each
    // character by its index.
    if (c <= ' ') return;
    const GlyphFace& face = GlyphFace::Instance();
    if (!face.Usable()) return;
    const stbtt_fontinfo& info = face.Info();
    int ascent = 0, descent = 0, gap = 0, advanceUnits = 0, bearing = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    stbtt_GetCodepointHMetrics(&info, c, &advanceUnits, &bearing);
    // Both values are divisors in the scale below.
    if (ascent - descent <= 0 || advanceUnits <= 0) return;
    // Fitted to the cell: the full height, narrowed where the cell is narrower than the face.
    float scale = std::min(float(_lineHeight) / float(ascent - descent), float(_advance) / float(advanceUnits));
    if (!(scale > 0.0f)) return;
    int x0, y0, x1, y1;
    // The box is relative to the pen position on the baseline with y growing downwards, so y0 is
    // negative for a glyph that rises above the baseline.
    stbtt_GetCodepointBitmapBox(&info, c, scale, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0 || w > 4 * kMaxDrawnLineHeight || h > 4 * kMaxDrawnLineHeight) return;
    std::vector<unsigned char> bitmap(size_t(w) * size_t(h));
    stbtt_MakeCodepointBitmap(&info, bitmap.data(), w, h, w, scale, scale, c);
    float usedHeight = float(ascent - descent) * scale;
    // Half the unused height goes above the glyph. For ascent 1900, descent -500, advance 1200 and
    // a cell of 6 by 24, the scale is 0.005 and the used height 12, so the baseline is 6 + 9.5,
    // cut to 15, below cellY.
    int64_t baseline = cellY + int64_t((float(_lineHeight) - usedHeight) / 2.0f + float(ascent) * scale);
    int64_t originX = cellX + int64_t((float(_advance) - float(advanceUnits) * scale) / 2.0f);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (unsigned char cover = bitmap[size_t(y) * size_t(w) + size_t(x)])
          device.BlendPixel(originX + x0 + x, baseline + y0 + y, colour, float(cover) / 255.0f);
  }

  int32_t _lineHeight = 0;
  int32_t _advance = 1;
};

}  // namespace

HRESULT D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite) {
  // Cleared first, so the caller finds null after a failure below.
  if (sprite) *sprite = nullptr;
  if (!device || !sprite) return D3DERR_INVALIDCALL;
  d3d9::SoftwareDevice::Creation creation(d3d9::SoftwareDevice::From(device));
  if (FAILED(creation.Result())) return creation.Result();
  *sprite = new Sprite(device);
  return D3D_OK;
}

HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels, BOOL italic,
                        DWORD charSet, DWORD outputPrecision, DWORD quality, DWORD pitchAndFamily,
                        const char* faceName, ID3DXFont** font) {
  if (font) *font = nullptr;
  if (!device || !font || !faceName) return D3DERR_INVALIDCALL;
  d3d9::SoftwareDevice* software = d3d9::SoftwareDevice::From(device);
  d3d9::SoftwareDevice::Creation creation(software);
  if (FAILED(creation.Result())) return creation.Result();
  *font = new Font(device, height, width);
  // Recorded once the font exists, so refused creations don't appear. Weight, italic, face name
  // and the rest go into this record alone; Font itself takes just height and width.
  if (software)
    software->RecordFontCreation(d3d9::FontCreation{height, width, weight, mipLevels, italic, charSet, outputPrecision,
                                                    quality, pitchAndFamily, faceName});
  return D3D_OK;
}

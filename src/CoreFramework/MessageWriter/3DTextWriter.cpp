/*
 * Draws and measures text with a D3DX font and sprite built from a stored font description.
 * MakeFont records the description and creates both objects once a device is set; SetFont and
 * OnRestore go through it. Drawing measures the text at the given point, lets PlaceBox shift the
 * box for alignment, then draws into it. Calls made outside an open sprite batch open their own,
 * while calls between BeginSprite and EndSprite share one. OnLose drops the device objects but
 * keeps the description, from which OnRestore rebuilds them.
 */
#include "3DTextWriter.h"

#include <cstring>

template class ResourceContainer<C3DTextWriter>;

namespace {

// Opens a batch for the length of one call when none is open.
class BatchScope {
 public:
  // Whether this scope opened the batch is noted before BeginSprite changes the state, so a batch
  // begun by the caller is left for the caller to end.
  explicit BatchScope(C3DTextWriter& writer) : _writer(writer), _opened(!writer.SpriteOpen()) {
    if (_opened) _writer.BeginSprite();
  }
  ~BatchScope() {
    if (_opened) _writer.EndSprite();
  }
  // A copy would end the same batch a second time.
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;

 private:
  C3DTextWriter& _writer;
  bool _opened;
};

}  // namespace

C3DTextWriter::C3DTextWriter(MessageWriter* ownerWriter) : owner(ownerWriter) {}

LOGFONTA C3DTextWriter::DefaultDescription() {
  LOGFONTA d{};
  d.lfHeight = -12;
  d.lfWeight = FW_NORMAL;
  d.lfCharSet = ANSI_CHARSET;
  d.lfOutPrecision = OUT_STRING_PRECIS;
  d.lfClipPrecision = CLIP_STROKE_PRECIS;
  d.lfQuality = DRAFT_QUALITY;
  d.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  std::strcpy(d.lfFaceName, "Fixedsys");
  return d;
}

int C3DTextWriter::MakeFont(const LOGFONTA* newDescription) {
  // Stored before the device check, so a font chosen without a device is remembered and the call
  // still returns 0.
  description = newDescription ? *newDescription : DefaultDescription();
  // Heights are held negative, which asks for character height rather than cell height; -12 gives
  // a line height of 12.
  lineHeight = -description.lfHeight;
  if (!device) return 0;
  if (sprite) {
    sprite->Release();
    sprite = nullptr;
  }
  if (FAILED(D3DXCreateSprite(device, &sprite))) return 103;
  if (font) {
    font->Release();
    font = nullptr;
  }
  if (FAILED(D3DXCreateFontA(device, description.lfHeight, UINT(description.lfWidth), UINT(description.lfWeight), 0,
                             description.lfItalic, description.lfCharSet, description.lfOutPrecision,
                             description.lfQuality, description.lfPitchAndFamily, description.lfFaceName,
                             &font)))
    return 103;
  return 0;
}

int C3DTextWriter::SetFont(const char* face, BYTE pitchAndFamily, int height, int weight, int width, BYTE italic,
                           BYTE underline, BYTE strikeOut) {
  if (!face) return 3;
  LOGFONTA d{};
  d.lfHeight = -height;
  d.lfWidth = width > 0 ? width : 0;
  d.lfWeight = weight;
  d.lfItalic = italic;
  d.lfUnderline = underline;
  d.lfStrikeOut = strikeOut;
  d.lfCharSet = ANSI_CHARSET;
  d.lfOutPrecision = OUT_STRING_PRECIS;
  d.lfClipPrecision = CLIP_STROKE_PRECIS;
  d.lfQuality = DRAFT_QUALITY;
  d.lfPitchAndFamily = pitchAndFamily;
  // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so a long name
  // is cut but stays terminated.
  std::strncpy(d.lfFaceName, face, LF_FACESIZE - 1);
  return MakeFont(&d);
}

// Turns the given point into the centre or the far edge of the box. With left 100, a width of 41
// and DT_CENTER, dx is 20 and the box runs from 80 to 121. A positive width or height replaces the
// measured one first.
void C3DTextWriter::PlaceBox(RECT& box, uint32_t format, int width, int height) const {
  if (width > 0) box.right = box.left + width;
  if (height > 0) box.bottom = box.top + height;
  // Halves truncated toward zero.
  LONG dx = 0, dy = 0;
  if (format & DT_CENTER) dx = (box.right - box.left) / 2;
  else if (format & DT_RIGHT) dx = box.right - box.left;
  if (format & DT_VCENTER) dy = (box.bottom - box.top) / 2;
  else if (format & DT_BOTTOM) dy = box.bottom - box.top;
  box.left -= dx;
  box.right -= dx;
  box.top -= dy;
  box.bottom -= dy;
}

void C3DTextWriter::DrawTextAt(const char* text, int x, int y, uint32_t colour, uint32_t format, int width,
                               int height) {
  if (!font || !text) return;
  BatchScope batch(*this);
  RECT box{x, y, 0, 0};
  // DT_CALCRECT only fills in the right and bottom edges; nothing is drawn until the box is
  // placed.
  font->DrawTextA(sprite, text, -1, &box, DT_CALCRECT, colour);
  PlaceBox(box, format, width, height);
  font->DrawTextA(sprite, text, -1, &box, format, colour);
}

void C3DTextWriter::CalcTextRect(const char* text, int x, int y, uint32_t format, int width, int height,
                                 RECT& out) {
  if (!font || !text) return;
  BatchScope batch(*this);
  out = RECT{x, y, 0, 0};
  font->DrawTextA(sprite, text, -1, &out, DT_CALCRECT | (format & DT_WORDBREAK), 0);
  PlaceBox(out, format, width, height);
}

int C3DTextWriter::GetTextWidth(const char* text) {
  if (!font || !text) return -1;
  RECT box{0, 0, 0, 0};
  font->DrawTextA(sprite, text, -1, &box, DT_CALCRECT, 0);
  // The box starts at left 0, so its right edge is the width.
  return box.right;
}

void C3DTextWriter::BeginSprite() {
  if (sprite) sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE);
  spriteOpen = true;
}

void C3DTextWriter::EndSprite() {
  if (sprite) sprite->End();
  spriteOpen = false;
}

int C3DTextWriter::OnRestore() {
  // A null argument would select the default font, so the current description is passed, as a copy
  // because MakeFont overwrites the member.
  LOGFONTA kept = description;
  MakeFont(&kept);
  return 0;
}

void C3DTextWriter::OnLose() {
  if (font) font->Release();
  if (sprite) sprite->Release();
  // Null pointers make the draw calls return early until OnRestore, and keep MakeFont from
  // releasing the objects again.
  font = nullptr;
  sprite = nullptr;
}

void C3DTextWriter::OnRelease() {
  if (spriteOpen) EndSprite();
  lineHeight = 0;
}

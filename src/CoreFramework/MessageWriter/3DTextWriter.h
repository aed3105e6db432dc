// Text over the rendered scene with one D3DX font and one sprite batch. A text box is anchored
// at a screen point and aligned around it by the DT_ flags, so centred and right- or
// bottom-aligned texts grow from the anchor. The font is remade from the stored description on
// every restore.
#pragma once
#include <cstdint>
#include "DebugRendererExport.h"
#include "ResourceContainer/ResourceContainer.h"
#include "d3dx9.h"
#include "windows.h"

class MessageWriter;
class C3DTextWriter;
extern template class DEBUGOUTPUT_EXPORT ResourceContainer<C3DTextWriter>;

class DEBUGOUTPUT_EXPORT C3DTextWriter : public ResourceContainer<C3DTextWriter> {
 public:
  explicit C3DTextWriter(MessageWriter* owner);
  ~C3DTextWriter() override = default;

  // Null: the default font. 0, or 103 when the sprite or the font cannot be made.
  int MakeFont(const LOGFONTA* description);
  // 3 for a null face; the face is cut at 31 characters.
  int SetFont(const char* face, BYTE pitchAndFamily, int height, int weight, int width, BYTE italic,
              BYTE underline, BYTE strikeOut);
  void DrawTextAt(const char* text, int x, int y, uint32_t colour, uint32_t format, int width, int height);
  void CalcTextRect(const char* text, int x, int y, uint32_t format, int width, int height, RECT& out);
  // -1 without a font or a text.
  int GetTextWidth(const char* text);
  int GetLineHeight() const { return lineHeight; }
  void BeginSprite();
  void EndSprite();

  const LOGFONTA& GetDescription() const { return description; }
  bool SpriteOpen() const { return spriteOpen; }
  ID3DXFont* GetFont() const { return font; }
  ID3DXSprite* GetSprite() const { return sprite; }
  MessageWriter* GetOwner() const { return owner; }

  static LOGFONTA DefaultDescription();

 protected:
  void OnLose() override;
  int OnRestore() override;
  void OnRelease() override;

 private:
  // Steps shared by drawing and measuring: the measured box sized and aligned on the anchor.
  void PlaceBox(RECT& box, uint32_t format, int width, int height) const;

  LOGFONTA description{};
  ID3DXSprite* sprite = nullptr;
  ID3DXFont* font = nullptr;
  int32_t lineHeight = 0;
  bool spriteOpen = false;
  MessageWriter* owner;
};

// The on-screen text of the debug output: fixed stores of quick-log, timed, debug-line, screen,
// world and permanent messages, drawn with the 3D text writers over a background rectangle
// where asked. One writer per process, held by the core engine, which creates, restores, loses,
// times, renders and ends it; the debug render facade uses it in place, so the fields below are
// the object's layout and are public.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "3DTextWriter.h"
#include "DebugRendererExport.h"
#include "Math/MathCore.h"
#include "RectArea.h"
#include "ResourceContainer/ResourceContainer.h"

class MessageWriter;
extern template class DEBUGOUTPUT_EXPORT ResourceContainer<MessageWriter>;

#define MW_QuickLogMessages 64
#define MW_NormalMessages 128
#define MW_DebugLines 128
#define MW_MessagesPlain 512
#define MW_MessagesPlainWC 512
#define MW_PermanentMessages 64

class DEBUGOUTPUT_EXPORT MessageWriter : public ResourceContainer<MessageWriter> {
 public:
  static constexpr int QuickLogTextWriterID = 0;
  static constexpr int DebugTextWriterID = 0;

  class DEBUGOUTPUT_EXPORT MESSAGE {
   public:
    MESSAGE();
    virtual ~MESSAGE();
    MESSAGE(const MESSAGE&) = delete;
    MESSAGE& operator=(const MESSAGE&) = delete;

    void SetBackground(int32_t left, int32_t top, int32_t right, int32_t bottom, const Math::Vec3& colour,
                       float alpha);
    bool IsShown() const { return state != 0; }
    void Hide() { state = 0; }

    int32_t state = 0;  // 0 hidden, 1 fading in, 2 shown, 3 fading out
    int32_t writer = 0;
    int32_t x = 0, y = 0;
    std::string text;
    uint32_t format = 0;  // set by the adders that use it
    float fade = 0.0f;
    float red = 1.0f, green = 1.0f, blue = 1.0f;
    float alpha = 1.0f;
    int32_t width = -1, height = -1;  // 0 or below: the measured size
    int32_t bgPending = 0;
    RectArea* BG;
    int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    float bgAlpha = 1.0f;
    Math::Vec3 worldPos{0.0f, 0.0f, 0.0f};
    int32_t isWorld = 0;
  };

  // A timed record: fades in, holds and fades out on the timer.
  class DEBUGOUTPUT_EXPORT MESSAGENORMAL : public MESSAGE {
   public:
    void Set(const char* text, const Math::Vec3& colour, float fadeIn, float hold, float fadeOut, uint32_t format,
             float alpha, int width, int height);
    void Update(float dt);

    float rateIn = 0.0f, rateHold = 0.0f, rateOut = 0.0f;
    float phase = 0.0f;
  };

  // A plain record: shown until a clearing render, tagged with its debug container.
  class DEBUGOUTPUT_EXPORT MESSAGEPLAIN : public MESSAGE {
   public:
    uint32_t colour = 0;
    int32_t container = -1;
  };

  struct PERMANENT {
    int32_t writer = 0;
    int32_t used = 0;
    std::string text;
    char identifier[32] = {};
    const float* value = nullptr;
    char reserved1[32] = {};
    int32_t reserved2 = 0;
    char reserved3[32] = {};
    int32_t x = 0, y = 0;
    uint32_t colour = 0;
    uint32_t format = 0;
  };

  struct SETTINGS {
    bool quickLogTop = false;
    bool quickLogRight = false;
    int32_t quickLogMarginX = 0, quickLogMarginY = 0;
    float quickLogHold = 0.0f;
    float quickLogFade = 0.0f;
    int32_t quickLogNext = 0;
    Math::Vec3 colours[3] = {Math::Vec3(0.0f), Math::Vec3(0.0f), Math::Vec3(0.0f)};
    int32_t debugX = 0, debugY = 0;
    int32_t debugNext = 0;
    uint32_t debugColour = 0;
    int32_t plainNext = 0, plainWCNext = 0;
    int32_t normalNext = 0, normalWCNext = 0;
  };

  MessageWriter();
  ~MessageWriter() override;

  // ---- Adding ----
  // 3 for a null text, else 0; tagged with the facade's active container.
  int AddMessage(const char* text, int x, int y, const D3DXVECTOR4& colour);
  int AddMessageWC(const char* text, const Math::Vec3& position, const D3DXVECTOR4& colour);
  void QuickLog(const char* text);
  // The slot filled (0..127).
  int AddMessageNormal(int writer, const char* text, int x, int y, const Math::Vec3& colour, float fadeIn,
                       float hold, float fadeOut, uint32_t format, float alpha, int width, int height);
  int AddMessageNormalWC(int writer, const char* text, const Math::Vec3& position, const Math::Vec3& colour,
                         float fadeIn, float hold, float fadeOut, uint32_t format, float alpha, int width,
                         int height);
  void AddDebugLine(const char* text);
  // The value formatted by typeSpec (one conversion) into format (one %s), as a debug line.
  void AddDebugValue(const char* format, const char* typeSpec, const void* value);
  // 0 stored; 1 refused or no free slot.
  int PRM_Float(int writer, const char* identifier, const char* text, const float* value, int x, int y,
                uint32_t colour, uint32_t format);
  int AddPermanentMessage(const PERMANENT& record);
  void ClearMessages();

  // ---- Per frame ----
  void Update(float dt);
  // Everything once, inside a saved device state; only while Restored.
  void Render(bool clear);
  // The screen and world messages of one container (all when negative); clear hides each one
  // drawn. The caller saves the device state.
  void RenderContainerMessages(int container, bool clear);
  void RenderQuickLog();
  void RenderNormalMessages();
  void RenderPermanentMessages();
  void RenderDebugLines(bool clear);
  // The single steps inside a saved device state, only while Restored.
  void DrawContainerMessages(int container, bool clear);
  void DrawQuickLog();
  void DrawDebugLines(bool clear);

  // ---- Settings and text writers ----
  SETTINGS& GetSettings() { return settings; }
  void SetQuickLogTimes(float hold, float fade);
  void SetDebugLinesStyle(const D3DXVECTOR4& colour);
  void SetColour(int index, const Math::Vec3& colour);
  int AddDefaultTextWriter();
  int AddTextWriter(const char* face, BYTE pitchAndFamily, int height, int weight, int width, BYTE italic,
                    BYTE underline, BYTE strikeOut);
  unsigned GetTextWritersCount() const { return unsigned(textWriters.size()); }
  // Null, after the report, for an index not below the count.
  C3DTextWriter* GetTextWriter(unsigned index);
  int GetLineHeight() const;
  int GetTextWidth(unsigned index, const char* text);
  // An index beyond the store is reported and taken modulo its size.
  MESSAGENORMAL& GetQuickLogMessage(unsigned index);
  MESSAGEPLAIN& GetMessagePlain(unsigned index);
  MESSAGEPLAIN& GetMessagePlainWC(unsigned index);

 protected:
  int OnRestore() override;
  void OnLose() override;
  void OnRelease() override;

 public:
  MESSAGENORMAL quickLog[MW_QuickLogMessages];
  MESSAGENORMAL normal[2][MW_NormalMessages];  // row 0 screen, row 1 world
  MESSAGEPLAIN debugLines[MW_DebugLines];
  MESSAGEPLAIN plain[MW_MessagesPlain];
  MESSAGEPLAIN plainWC[MW_MessagesPlainWC];
  PERMANENT permanent[MW_PermanentMessages];
  std::vector<C3DTextWriter*> textWriters;
  SETTINGS settings;

 private:
  // Every record's background in restore order: quick log, timed, debug, screen, world.
  template <class F>
  void ForEachBackground(F f);
  int AddTextWriterWith(const char* face, BYTE pitchAndFamily, int height, int weight, int width, BYTE italic,
                        BYTE underline, BYTE strikeOut, bool defaultFont, int line);
  unsigned WriterOrZero(int writer) const;
  IDirect3DDevice9* Device() const { return device; }
  // The record's text writer, or null when it has none.
  C3DTextWriter* WriterOf(const MESSAGE& record) const;
  // Sizes the background on the measured text box widened by the margins and draws it.
  void DrawBackground(MESSAGE& record, C3DTextWriter& writer);
  // Draws one plain record (background once, then text) and hides it when clearing.
  void DrawPlain(MESSAGEPLAIN& record, bool clear);
  MESSAGEPLAIN& FillPlain(MESSAGEPLAIN& record, const char* text, const D3DXVECTOR4& colour);
};

/*
 * Keeps the fixed message stores filled and aged for the render passes to draw. An adder writes
 * the slot at its store's next index and steps that index with a mask, so a full store wraps onto
 * earlier records instead of growing. Update then walks the timed records through fade-in, hold
 * and fade-out, while plain records and debug lines stay until something hides them. Text writers
 * sit in one vector whose entry 0 is the default font, and a bad writer index falls back to it.
 * Restore and lose reach both the writers and the records' backgrounds, but release destroys just
 * the writers.
 */
#include "MessageWriter.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include "DebugRender.h"
#include "crt.h"

// Pairs with the extern template in the header: the container's code for this class is emitted
// here, and users of the header link to it.
template class ResourceContainer<MessageWriter>;

// The tag FillPlain stamps on screen and world messages, by which a container render picks its
// records.
int DebugRender::activeContainerIndex = 1;

// ---- Records ------------------------------------------------------------------------------

MessageWriter::MESSAGE::MESSAGE() : BG(ResourceContainer<RectArea>::Create()) { RESOURCECONTAINER_CHECK(BG); }

// Each record owns its rectangle, so copying is deleted: a copied pointer would be destroyed
// twice.
MessageWriter::MESSAGE::~MESSAGE() { ResourceContainer<RectArea>::Destroy(BG); }

// Call it after the record is filled, since MESSAGENORMAL::Set clears bgPending. The margins are
// kept apart from the text box because that is measured at draw time.
void MessageWriter::MESSAGE::SetBackground(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                           const Math::Vec3& colour, float backgroundAlpha) {
  marginLeft = left;
  marginTop = top;
  marginRight = right;
  marginBottom = bottom;
  bgPending = 1;
  bgAlpha = backgroundAlpha;
  BG->SetColor(colour, backgroundAlpha);
}

void MessageWriter::MESSAGENORMAL::Set(const char* newText, const Math::Vec3& colour, float fadeIn, float hold,
                                       float fadeOut, uint32_t newFormat, float newAlpha, int newWidth,
                                       int newHeight) {
  // A null text is stored as an empty one, so a timed adder always fills its slot.
  text = newText ? newText : "";
  state = 1;
  bgPending = 0;
  // Durations become rates so that Update just multiplies by dt: a fade-in of 0.5 gives a rate of
  // 2, and a step of 0.1 then lowers the phase by 0.2.
  rateIn = Math::SafeReciprocal(fadeIn);
  rateHold = Math::SafeReciprocal(hold);
  rateOut = Math::SafeReciprocal(fadeOut);
  phase = 1.0f;
  red = colour.x;
  green = colour.y;
  blue = colour.z;
  alpha = newAlpha;
  format = newFormat;
  width = newWidth;
  height = newHeight;
}

// The fade comes from the phase before it steps; a phase of exactly 0 does not end a phase.
void MessageWriter::MESSAGENORMAL::Update(float dt) {
  switch (state) {
    case 1:
      // With rateIn 2 and dt 0.25 the fade reads 0, 0.5 and 1 over three updates, while the phase
      // falls to 0.5, 0 and -0.5; the third update starts the hold.
      fade = 1.0f - phase;
      phase -= rateIn * dt;
      if (phase < 0.0f) {
        state = 2;
        // The overshoot below zero is dropped, so one call moves a record on by at most one state,
        // however large dt is.
        phase = 1.0f;
      }
      break;
    case 2:
      fade = 1.0f;
      phase -= rateHold * dt;
      if (phase < 0.0f) {
        state = 3;
        phase = 1.0f;
      }
      break;
    case 3:
      fade = phase;
      phase -= rateOut * dt;
      if (phase < 0.0f) {
        // State 0 takes the record out of the draw passes and of the writer's Update.
        state = 0;
        phase = 0.0f;
      }
      break;
    // The writer's Update skips state 0, so a hidden record gets here through a direct call.
    default:
      fade = 0.0f;
      phase = 0.0f;
      break;
  }
}

// ---- The writer ---------------------------------------------------------------------------

MessageWriter::MessageWriter() {
  settings.quickLogTop = false;
  settings.quickLogRight = true;
  settings.quickLogMarginX = 10;
  settings.quickLogMarginY = 10;
  settings.quickLogHold = 10.0f;
  settings.quickLogFade = 1.0f;
  // QuickLog takes its colour from entry 2, red until SetColour changes it.
  settings.colours[0] = Math::Vec3(1.0f, 1.0f, 1.0f);
  settings.colours[1] = Math::Vec3(0.0f, 1.0f, 0.0f);
  settings.colours[2] = Math::Vec3(1.0f, 0.0f, 0.0f);
  SetDebugLinesStyle(D3DXVECTOR4(1.0f, 1.0f, 1.0f, 1.0f));
  RESOURCECONTAINER_CHECK(!AddDefaultTextWriter());
}

// The list's storage goes here; the members end in reverse order, each record with its
// background.
MessageWriter::~MessageWriter() = default;

// Visits 64 + 256 + 128 + 512 + 512 = 1472 rectangles whatever the state of their records, because
// a record hidden now may be filled later without another restore.
template <class F>
void MessageWriter::ForEachBackground(F f) {
  for (MESSAGENORMAL& m : quickLog) f(*m.BG);
  for (auto& row : normal)
    for (MESSAGENORMAL& m : row) f(*m.BG);
  for (MESSAGEPLAIN& m : debugLines) f(*m.BG);
  for (MESSAGEPLAIN& m : plain) f(*m.BG);
  for (MESSAGEPLAIN& m : plainWC) f(*m.BG);
}

// Returns the first failure. A failing text writer ends the restore before any background is
// tried.
int MessageWriter::OnRestore() {
  for (C3DTextWriter* writer : textWriters)
    if (int result = writer->Restore(device)) return result;
  int result = 0;
  // The visitor cannot leave the loop early, so after a failure the remaining rectangles are
  // passed over and the first code is kept.
  ForEachBackground([&](RectArea& bg) {
    if (result == 0) result = bg.Restore(device);
  });
  return result;
}

void MessageWriter::OnLose() {
  for (C3DTextWriter* writer : textWriters) writer->Lose();
  ForEachBackground([](RectArea& bg) { bg.Lose(); });
}

// Clearing the vector drops the destroyed pointers; the writer count is then 0 and WriterOf gives
// null. The backgrounds are left alone because their records destroy them.
void MessageWriter::OnRelease() {
  for (C3DTextWriter* writer : textWriters) ResourceContainer<C3DTextWriter>::Destroy(writer);
  textWriters.clear();
}

// The cast folds both range tests into one: -1 becomes 4294967295, fails the comparison and yields
// 0.
unsigned MessageWriter::WriterOrZero(int writer) const {
  return unsigned(writer) < GetTextWritersCount() ? unsigned(writer) : 0u;
}

// Resets format, size and writer so that a reused slot does not keep those of its last message.
// State 2 shows the record at once, as plain records have no fade.
MessageWriter::MESSAGEPLAIN& MessageWriter::FillPlain(MESSAGEPLAIN& record, const char* text,
                                                      const D3DXVECTOR4& colour) {
  record.text = text;
  record.state = 2;
  record.colour = Math::ColourToARGB(colour.x, colour.y, colour.z, colour.w);
  record.container = DebugRender::activeContainerIndex;
  record.format = 0;
  record.width = -1;
  record.height = -1;
  record.writer = 0;
  return record;
}

int MessageWriter::AddMessage(const char* text, int x, int y, const D3DXVECTOR4& colour) {
  if (!text) return 3;
  MESSAGEPLAIN& record = FillPlain(plain[settings.plainNext], text, colour);
  record.x = x;
  record.y = y;
  // The mask needs a power-of-two store: after slot 511, 512 & 511 gives 0.
  settings.plainNext = (settings.plainNext + 1) & (MW_MessagesPlain - 1);
  return 0;
}

int MessageWriter::AddMessageWC(const char* text, const Math::Vec3& position, const D3DXVECTOR4& colour) {
  if (!text) return 3;
  MESSAGEPLAIN& record = FillPlain(plainWC[settings.plainWCNext], text, colour);
  // The screen position is left to the render pass, which projects this point with the camera of
  // that moment.
  record.worldPos = position;
  record.isWorld = 1;
  settings.plainWCNext = (settings.plainWCNext + 1) & (MW_MessagesPlainWC - 1);
  return 0;
}

void MessageWriter::QuickLog(const char* text) {
  if (!text) return;
  MESSAGENORMAL& record = quickLog[settings.quickLogNext];
  record.text = text;
  record.phase = 1.0f;
  record.rateIn = 1.0f;
  record.rateHold = Math::SafeReciprocal(settings.quickLogHold);
  record.rateOut = Math::SafeReciprocal(settings.quickLogFade);
  // Starts in the hold, so rateIn is not read. The fade becomes 1 on the next Update, which the
  // frame end runs before it draws. No position is stored, as RenderQuickLog derives it from the
  // record's age.
  record.state = 2;
  record.red = settings.colours[2].x;
  record.green = settings.colours[2].y;
  record.blue = settings.colours[2].z;
  settings.quickLogNext = (settings.quickLogNext + 1) & (MW_QuickLogMessages - 1);
}

// The returned slot lets the caller reach the record afterwards, for instance to give it a
// background. It stays theirs until 128 further screen messages bring the index round again.
int MessageWriter::AddMessageNormal(int writer, const char* text, int x, int y, const Math::Vec3& colour,
                                    float fadeIn, float hold, float fadeOut, uint32_t format, float alpha,
                                    int width, int height) {
  int slot = settings.normalNext;
  MESSAGENORMAL& record = normal[0][slot];
  record.Set(text, colour, fadeIn, hold, fadeOut, format, alpha, width, height);
  record.writer = int32_t(WriterOrZero(writer));
  record.x = x;
  record.y = y;
  settings.normalNext = (slot + 1) & (MW_NormalMessages - 1);
  return slot;
}

int MessageWriter::AddMessageNormalWC(int writer, const char* text, const Math::Vec3& position,
                                      const Math::Vec3& colour, float fadeIn, float hold, float fadeOut,
                                      uint32_t format, float alpha, int width, int height) {
  int slot = settings.normalWCNext;
  MESSAGENORMAL& record = normal[1][slot];
  record.Set(text, colour, fadeIn, hold, fadeOut, format, alpha, width, height);
  record.writer = int32_t(WriterOrZero(writer));
  record.worldPos = position;
  // Makes RenderNormalMessages recompute x and y from the world position at each pass.
  record.isWorld = 1;
  settings.normalWCNext = (slot + 1) & (MW_NormalMessages - 1);
  return slot;
}

// A line's place on screen follows from its slot, so lines stack in the order they were added
// after the last clearing render. Each one asks for a black background at 0.3 alpha without
// margins.
void MessageWriter::AddDebugLine(const char* text) {
  if (!text) return;
  MESSAGEPLAIN& record = debugLines[settings.debugNext];
  record.state = 2;
  record.text = text;
  record.bgPending = 1;
  record.bgAlpha = 0.3f;
  record.marginLeft = record.marginTop = record.marginRight = record.marginBottom = 0;
  record.BG->SetColor(Math::Vec3(0.0f, 0.0f, 0.0f), 0.3f);
  settings.debugNext = (settings.debugNext + 1) & (MW_DebugLines - 1);
}

namespace {

// Whether format is exactly one printf conversion ending in one of `letters`, with a length
// modifier only where it reads the argument as passed: the value reaches the formatter only
// then.
bool OneConversion(const char* format, const char* letters, const char* lengths) {
  // Accepts "%.2f" for the letters "f": no flag, no width, the precision 2, then the letter and
  // the end. A star width is refused, as it would read an argument that is not passed.
  const char* p = format;
  if (*p++ != '%') return false;
  while (*p && std::strchr("-+ #0", *p)) ++p;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  if (*p == '.') {
    ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  }
  // The test for a null character matters because strchr also finds a string's terminator. With
  // lengths "hh" both "%hhd" and "%hd" pass, but "%ld" fails, since the value is passed as a
  // 32-bit integer.
  if (*p == 'h' && p[1] == 'h' && std::strstr(lengths, "hh")) p += 2;
  else if (*p && std::strchr(lengths, *p)) ++p;
  // Text after the letter is refused too, so "%d ms" is no valid type.
  return *p && std::strchr(letters, *p) && p[1] == '\0';
}

// A message format with exactly one %s besides %%.
bool OneText(const char* format) {
  // "Load 50%% of %s" passes with one text. "%5s" and a lone percent sign at the end are refused.
  int texts = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
    } else if (p[1] == 's') {
      ++texts;
      ++p;
    } else {
      return false;
    }
  }
  return texts == 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The array reference fixes the buffer at 64 bytes, so longer output is cut at 63 characters. T
// must match the conversion, which callers ensure by running OneConversion first.
template <class T>
void FormatValue(char (&out)[64], const char* format, T value) {
  std::snprintf(out, sizeof(out), format, value);
}
#pragma GCC diagnostic pop

}  // namespace

// The last letter of typeSpec decides how the value is read. An unusable type or a null value
// still adds a line, with a note in place of the value.
void MessageWriter::AddDebugValue(const char* format, const char* typeSpec, const void* value) {
  if (!format || !typeSpec) return;
  char valueText[64] = {};
  size_t formatLength = std::strlen(typeSpec);
  // An empty type gives the null character and ends in the default case.
  char letter = formatLength ? typeSpec[formatLength - 1] : '\0';
  auto put = [&](const char* text) { std::snprintf(valueText, sizeof(valueText), "%s", text); };
  switch (letter) {
    // The type is not used as a format here, so it is not checked. Four bytes are read, so the
    // caller must point at a 32-bit value.
    case 'b':
      if (!value) {
        put("INVALID VALUE");
      } else {
        int32_t v;
        std::memcpy(&v, value, sizeof(v));
        if (v) std::snprintf(valueText, sizeof(valueText), "TRUE [%d]", v);
        else std::snprintf(valueText, sizeof(valueText), "FALSE [%d]", 0);
      }
      break;
    case 'd':
    case 'u':
      if (!OneConversion(typeSpec, "du", "hh")) {
        put("type not detected");
      } else if (!value) {
        put("NULL");
      } else {
        int32_t v;
        // Four bytes are read even for "%hhd"; the conversion narrows the value when printing.
        std::memcpy(&v, value, sizeof(v));
        FormatValue(valueText, typeSpec, v);
      }
      break;
    // The pointer must lead to a float even for "%lf"; it is widened to double, which is what both
    // conversions expect.
    case 'f':
      if (!OneConversion(typeSpec, "f", "l")) put("type not detected");
      else if (!value) put("NULL");
      else FormatValue(valueText, typeSpec, double(*static_cast<const float*>(value)));
      break;
    case 's':
      if (!OneConversion(typeSpec, "s", "")) put("type not detected");
      else if (!value) put("NULL");
      else FormatValue(valueText, typeSpec, static_cast<const char*>(value));
      break;
    // Prints the address itself, so null needs no case of its own.
    case 'p':
      if (!OneConversion(typeSpec, "p", "")) put("type not detected");
      else FormatValue(valueText, typeSpec, value);
      break;
    case 'v': {
      // For "%.1fv" the check sees "%.1f". Formatting 1, 2, 3 with the whole type gives "1.0v",
      // "2.0v", "3.0v"; the last letter is cut from each and the parts join to "1.0, 2.0, 3.0".
      std::string conversion(typeSpec, formatLength - 1);
      if (!OneConversion(conversion.c_str(), "feEgG", "l")) {
        put("type not detected");
      } else if (!value) {
        put("INVALID VALUE");
      } else {
        const float* v = static_cast<const float*>(value);
        char parts[3][64];
        for (int i = 0; i < 3; ++i) {
          FormatValue(parts[i], typeSpec, double(v[i]));
          size_t n = std::strlen(parts[i]);
          if (n) parts[i][n - 1] = '\0';  // the trailing v
        }
        put((std::string(parts[0]) + ", " + parts[1] + ", " + parts[2]).c_str());
      }
      break;
    }
    default:
      put("type not detected");
      break;
  }

  char message[128] = {};
  // A format without exactly one %s is shown literally and the value is left out; a doubled
  // percent sign then stays doubled. Either way the line is cut at 127 characters.
  if (OneText(format)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(message, sizeof(message), format, valueText);
#pragma GCC diagnostic pop
  } else {
    std::snprintf(message, sizeof(message), "%s", format);
  }
  AddDebugLine(message);
}

int MessageWriter::PRM_Float(int writer, const char* identifier, const char* text, const float* value, int x,
                             int y, uint32_t colour, uint32_t format) {
  if (!identifier || !text) return 1;
  PERMANENT record;
  record.used = 1;
  record.writer = int32_t(WriterOrZero(writer));
  // 31 characters and the terminator fill the record's 32 bytes, so strcpy fits.
  if (std::strlen(identifier) > 31) {
    QuickLog("MW::PRM_Float() - permanent message identifier too long");
    return 1;
  }
  std::strcpy(record.identifier, identifier);
  record.text = text;
  if (!value) {
    QuickLog("MW::PRM_Float() - null value pointer");
    return 1;
  }
  // The address is stored, not the number, and a record without one is skipped when drawing.
  record.value = value;
  record.x = x;
  record.y = y;
  record.colour = colour;
  record.format = format;
  return AddPermanentMessage(record);
}

// Takes the first free slot and copies the record into it. Identifiers are not compared, so adding
// one twice uses two of the 64 slots.
int MessageWriter::AddPermanentMessage(const PERMANENT& record) {
  for (PERMANENT& slot : permanent) {
    if (slot.used) continue;
    slot = record;
    return 0;
  }
  return 1;
}

// Hides screen and world messages alone, and leaves the next indices where they are.
void MessageWriter::ClearMessages() {
  for (MESSAGEPLAIN& m : plain) m.state = 0;
  for (MESSAGEPLAIN& m : plainWC) m.state = 0;
}

void MessageWriter::Update(float dt) {
  for (MESSAGENORMAL& m : quickLog)
    if (m.state != 0) m.Update(dt);
  for (auto& row : normal)
    for (MESSAGENORMAL& m : row)
      if (m.state != 0) m.Update(dt);
}

// Also puts the log back in the bottom right corner with margins of 10, so set another corner
// afterwards. Records already logged keep their rates.
void MessageWriter::SetQuickLogTimes(float hold, float fade) {
  settings.quickLogHold = hold;
  settings.quickLogFade = fade;
  settings.quickLogTop = false;
  settings.quickLogRight = true;
  settings.quickLogMarginX = 10;
  settings.quickLogMarginY = 10;
  settings.quickLogNext = 0;
}

// Also moves the first line back to (10, 100).
void MessageWriter::SetDebugLinesStyle(const D3DXVECTOR4& colour) {
  settings.debugX = 10;
  settings.debugY = 100;
  settings.debugColour = Math::ColourToARGB(colour.x, colour.y, colour.z, colour.w);
}

void MessageWriter::SetColour(int index, const Math::Vec3& colour) {
  if (index >= 0 && index <= 2) settings.colours[index] = colour;
}

// A writer joins the vector after its font is made, so a failure leaves the count and the existing
// indices as they were.
int MessageWriter::AddTextWriterWith(const char* face, BYTE pitchAndFamily, int height, int weight, int width,
                                     BYTE italic, BYTE underline, BYTE strikeOut, bool defaultFont, int line) {
  C3DTextWriter* tw = nullptr;
  try {
    tw = ResourceContainer<C3DTextWriter>::Create(this);
  } catch (const std::bad_alloc&) {
    tw = nullptr;
  }
  if (!tw) {
    crt::ReportAssertion("(tw) && 0", __FILE__, line);
    return 103;
  }
  int result = defaultFont ? tw->MakeFont(nullptr)
                           : tw->SetFont(face, pitchAndFamily, height, weight, width, italic, underline, strikeOut);
  if (result != 0) {
    ResourceContainer<C3DTextWriter>::Destroy(tw);
    return result;
  }
  // With a device already present the new writer is restored here, without waiting for the next
  // OnRestore.
  if (HasDevice()) tw->Restore(device);
  textWriters.push_back(tw);
  return 0;
}

int MessageWriter::AddDefaultTextWriter() {
  return AddTextWriterWith(nullptr, 0, 0, 0, 0, 0, 0, 0, true, __LINE__);
}

// Makes sure that index 0 is the default font, so a writer added here gets index 1 or above.
int MessageWriter::AddTextWriter(const char* face, BYTE pitchAndFamily, int height, int weight, int width,
                                 BYTE italic, BYTE underline, BYTE strikeOut) {
  if (textWriters.empty())
    if (int result = AddDefaultTextWriter()) return result;
  return AddTextWriterWith(face, pitchAndFamily, height, weight, width, italic, underline, strikeOut, false,
                           __LINE__);
}

C3DTextWriter* MessageWriter::GetTextWriter(unsigned index) {
  RESOURCECONTAINER_CHECK(index<GetTextWritersCount());
  return index < GetTextWritersCount() ? textWriters[index] : nullptr;
}

// Measures the default writer; the quick log and the debug lines use this as their line step.
int MessageWriter::GetLineHeight() const { return textWriters.empty() ? -1 : textWriters[0]->GetLineHeight(); }

int MessageWriter::GetTextWidth(unsigned index, const char* text) {
  if (index >= GetTextWritersCount()) return -1;
  return textWriters[index]->GetTextWidth(text);
}

MessageWriter::MESSAGENORMAL& MessageWriter::GetQuickLogMessage(unsigned Index) {
  RESOURCECONTAINER_CHECK(Index<MW_QuickLogMessages);
  // Index 70 reads slot 6, so the reference stays inside the store.
  return quickLog[Index & (MW_QuickLogMessages - 1)];
}

MessageWriter::MESSAGEPLAIN& MessageWriter::GetMessagePlain(unsigned Index) {
  RESOURCECONTAINER_CHECK(Index<MW_MessagesPlain);
  return plain[Index & (MW_MessagesPlain - 1)];
}

MessageWriter::MESSAGEPLAIN& MessageWriter::GetMessagePlainWC(unsigned Index) {
  RESOURCECONTAINER_CHECK(Index<MW_MessagesPlainWC);
  return plainWC[Index & (MW_MessagesPlainWC - 1)];
}

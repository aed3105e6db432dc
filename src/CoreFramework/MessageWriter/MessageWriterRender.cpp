// The message writer's renders: quick log, timed, container, permanent messages and debug lines.
#include <cstdint>
#include "Defines/FloatToInt.h"
#include "MessageWriter.h"
#include "SavedDeviceState.h"
#include "crt.h"

namespace {

// What a pass reads of the device once: the viewport, view V, its inverse C and projection P.
struct Camera {
  // The inverse view is kept for its rows: the third is the camera's viewing axis in world space
  // and the fourth its position.
  explicit Camera(IDirect3DDevice9* device) {
    device->GetViewport(&viewport);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixInverse(&inverse, nullptr, &view);
  }
  // Projected to normalised coordinates; false when the point lies behind the camera.
  bool Project(const Math::Vec3& p, D3DXVECTOR3& n) const {
    // The result is written for points behind the camera as well. The perspective divide can bring
    // such points back onto the screen, hence the separate test: with the eye at z = -5 looking
    // along +z, a point at z = -8 gives -3 and is refused. A product of exactly 0 is refused too.
    D3DXVECTOR3 c;
    D3DXVec3TransformCoord(&c, &p, &view);
    D3DXVec3TransformCoord(&n, &c, &projection);
    D3DXVECTOR3 forward(inverse._31, inverse._32, inverse._33);
    D3DXVECTOR3 fromEye(p.x - inverse._41, p.y - inverse._42, p.z - inverse._43);
    return D3DXVec3Dot(&forward, &fromEye) > 0.0f;
  }
  D3DVIEWPORT9 viewport{};
  D3DXMATRIX view, projection, inverse;
};

// Viewport origin plus a projected offset in wrapping 32-bit arithmetic: a point on the camera
// plane projects to INT_MIN and must not overflow.
int32_t WrapAdd(int64_t origin, int32_t offset) {
  return int32_t(uint32_t(origin) + uint32_t(offset));
}
// Taking INT_MIN from 0 gives INT_MIN again, where signed arithmetic would be undefined.
int32_t WrapSub(int64_t origin, int32_t offset) {
  return int32_t(uint32_t(origin) - uint32_t(offset));
}

// The fade scales alpha alone: alpha 0.8 at fade 0.5 is packed as 0.4.
uint32_t PackFaded(const MessageWriter::MESSAGE& m) {
  return Math::ColourToARGB(m.red, m.green, m.blue, m.alpha * m.fade);
}

}  // namespace

// Checked again at draw time because the field is public and the writers may have been released
// since. Negative indices fail as well, being huge once unsigned.
C3DTextWriter* MessageWriter::WriterOf(const MESSAGE& record) const {
  return unsigned(record.writer) < GetTextWritersCount() ? textWriters[unsigned(record.writer)] : nullptr;
}

// Measures with the same position, format and size as the text draw that follows, so the rectangle
// fits the text. World records need x and y projected beforehand.
void MessageWriter::DrawBackground(MESSAGE& record, C3DTextWriter& writer) {
  RECT box{0, 0, 0, 0};
  writer.CalcTextRect(record.text.c_str(), record.x, record.y, record.format, record.width, record.height, box);
  box.left -= record.marginLeft;
  box.top -= record.marginTop;
  box.right += record.marginRight;
  box.bottom += record.marginBottom;
  record.BG->SetRect(box);
  record.BG->Render();
}

void MessageWriter::Render(bool clear) {
  if (!IsRestored()) return;
  RESOURCECONTAINER_CHECK(GetTextWritersCount()>0);
  // Holds the device state for all the passes below and ends with this scope. Later passes draw
  // over earlier ones.
  SavedDeviceState saved(device);
  RenderQuickLog();
  RenderNormalMessages();
  RenderContainerMessages(-1, clear);
  RenderPermanentMessages();
  RenderDebugLines(clear);
}

void MessageWriter::RenderQuickLog() {
  if (!IsRestored()) return;
  D3DVIEWPORT9 viewport{};
  device->GetViewport(&viewport);
  const SETTINGS& s = settings;
  // On the right side the anchor is the text's right edge, and DT_RIGHT makes the text grow
  // leftwards from it.
  int x = s.quickLogRight ? int(viewport.Width) - s.quickLogMarginX : s.quickLogMarginX;
  uint32_t format = s.quickLogRight ? DT_RIGHT : DT_LEFT;
  RESOURCECONTAINER_CHECK(GetTextWritersCount()>QuickLogTextWriterID);
  if (textWriters.empty()) return;
  C3DTextWriter* writer = textWriters[QuickLogTextWriterID];
  int lh = GetLineHeight();
  int offset = 0;
  // Newest first; every age rank keeps its line, shown or not.
  for (int i = 0; i < MW_QuickLogMessages; ++i, offset += lh) {
    // The mask wraps the step backwards: with a next index of 0, the newest record is -1 & 63 =
    // 63.
    MESSAGENORMAL& m = GetQuickLogMessage(unsigned(s.quickLogNext - 1 - i) & (MW_QuickLogMessages - 1));
    if (m.state == 0) continue;
    // With height 600, margin 10 and line height 16, the newest line starts at 574 and the one
    // before it at 558.
    int y = s.quickLogTop ? s.quickLogMarginY + offset : int(viewport.Height) - s.quickLogMarginY - offset - lh;
    writer->DrawTextAt(m.text.c_str(), x, y, PackFaded(m), format, -1, -1);
  }
}

void MessageWriter::RenderNormalMessages() {
  RESOURCECONTAINER_CHECK(Device());
  // Backgrounds of all 256 first, in every state: they fade with their message.
  for (auto& row : normal)
    for (MESSAGENORMAL& m : row) {
      // The flag is not cleared here, unlike for plain records, because the alpha follows the fade
      // and the rectangle is drawn anew in each pass.
      if (m.state == 0 || !m.bgPending) continue;
      C3DTextWriter* writer = WriterOf(m);
      if (!writer) continue;
      RECT box{0, 0, 0, 0};
      writer->CalcTextRect(m.text.c_str(), m.x, m.y, m.format, m.width, m.height, box);
      m.BG->SetRect(RECT{box.left - m.marginLeft, box.top - m.marginTop, box.right + m.marginRight,
                         box.bottom + m.marginBottom});
      m.BG->SetAlpha(m.bgAlpha * m.fade);
      m.BG->Render();
    }
  if (!IsRestored()) return;
  Camera camera(device);
  const float w = float(camera.viewport.Width), h = float(camera.viewport.Height);
  for (auto& row : normal)
    for (MESSAGENORMAL& m : row) {
      if (m.state == 0) continue;
      if (m.isWorld) {
        D3DXVECTOR3 n;
        bool inFront = camera.Project(m.worldPos, n);
        // Timed world messages are placed without the viewport's origin.
        m.x = CoreFramework::FloatToInt(w * 0.5f + n.x * w * 0.5f);
        // Normalised y points up and screen y down, hence the minus: with height 600, 0.5 becomes
        // 300 - 150 = 150.
        m.y = CoreFramework::FloatToInt(h * 0.5f - n.y * h * 0.5f);
        if (!inFront) continue;
      }
      if (C3DTextWriter* writer = WriterOf(m))
        writer->DrawTextAt(m.text.c_str(), m.x, m.y, PackFaded(m), m.format, m.width, m.height);
    }
}

// The background is drawn on the first render after it was asked for; if clear is false, later
// renders draw the text alone. A record without a writer draws nothing but is still hidden when
// clearing.
void MessageWriter::DrawPlain(MESSAGEPLAIN& m, bool clear) {
  C3DTextWriter* writer = WriterOf(m);
  if (writer) {
    if (m.bgPending) {
      DrawBackground(m, *writer);
      m.bgPending = 0;
    }
    writer->DrawTextAt(m.text.c_str(), m.x, m.y, m.colour, m.format, m.width, m.height);
  }
  if (clear) m.state = 0;
}

void MessageWriter::RenderContainerMessages(int container, bool clear) {
  auto selected = [container](const MESSAGEPLAIN& m) {
    return m.state != 0 && (container < 0 || m.container == container);
  };
  for (unsigned i = 0; i < MW_MessagesPlain; ++i) {
    MESSAGEPLAIN& m = GetMessagePlain(i);
    if (selected(m)) DrawPlain(m, clear);
  }
  // The next screen message goes to slot 0 again, even when clear is false and records stay shown.
  settings.plainNext = 0;

  if (!IsRestored()) return;
  Camera camera(device);
  const float w = float(camera.viewport.Width), h = float(camera.viewport.Height);
  for (unsigned i = 0; i < MW_MessagesPlainWC; ++i) {
    MESSAGEPLAIN& m = GetMessagePlainWC(i);
    if (!selected(m)) continue;
    D3DXVECTOR3 n;
    bool inFront = camera.Project(m.worldPos, n);
    // With a viewport 800 wide starting at 100, 0.5 gives 200 + 400 = 600 and lands at 700.
    m.x = WrapAdd(camera.viewport.X, CoreFramework::FloatToInt(n.x * w * 0.5f + w * 0.5f));
    // The offset is negated by the subtraction: with height 600 and origin 0, 0.5 gives 150 - 300
    // = -150 and lands at 150.
    m.y = WrapSub(camera.viewport.Y, CoreFramework::FloatToInt(n.y * h * 0.5f - h * 0.5f));
    // Behind the camera: neither drawn nor hidden.
    if (inFront) DrawPlain(m, clear);
  }
  settings.plainWCNext = 0;
}

// There is no clear flag, so these records are drawn in each pass as long as they are marked used.
void MessageWriter::RenderPermanentMessages() {
  for (const PERMANENT& p : permanent) {
    if (!p.used || !p.value) continue;
    if (unsigned(p.writer) < GetTextWritersCount())
      textWriters[unsigned(p.writer)]->DrawTextAt(p.text.c_str(), p.x, p.y, p.colour, p.format, -1, -1);
  }
}

void MessageWriter::RenderDebugLines(bool clear) {
  RESOURCECONTAINER_CHECK(GetTextWritersCount()>DebugTextWriterID);
  C3DTextWriter* writer = textWriters.empty() ? nullptr : textWriters[DebugTextWriterID];
  const int lh = GetLineHeight();
  for (int i = 0; i < MW_DebugLines; ++i) {
    MESSAGEPLAIN& m = debugLines[i];
    if (m.state == 0) continue;
    // Slot 3 with line height 16 and a start of 100 lies at 148; a hidden slot leaves its line
    // empty.
    const int x = settings.debugX, y = settings.debugY + i * lh;
    // Without a font nothing is drawn, but the line is still hidden when clearing.
    if (writer && writer->GetFont()) {
      if (m.bgPending) {
        RECT box{0, 0, 0, 0};
        writer->CalcTextRect(m.text.c_str(), x, y, 0, -1, -1, box);
        m.BG->SetRect(RECT{box.left - m.marginLeft, box.top - m.marginTop + 3, box.right + m.marginRight - 2,
                           box.bottom + m.marginBottom});
        m.BG->Render();
        m.bgPending = 0;
      }
      writer->DrawTextAt(m.text.c_str(), x, y, settings.debugColour, 0, -1, -1);
    }
    if (clear) m.state = 0;
  }
  // Without a clear the index stays, so new lines continue below those still shown.
  if (clear) settings.debugNext = 0;
}

// For drawing a single step outside Render: it saves the device state itself, which
// RenderContainerMessages leaves to its caller.
void MessageWriter::DrawContainerMessages(int container, bool clear) {
  if (!IsRestored()) return;
  SavedDeviceState saved(device);
  RenderContainerMessages(container, clear);
}

void MessageWriter::DrawQuickLog() {
  if (!IsRestored()) return;
  SavedDeviceState saved(device);
  RenderQuickLog();
}

// The Restored test comes first because RenderDebugLines makes none of its own.
void MessageWriter::DrawDebugLines(bool clear) {
  if (!IsRestored()) return;
  SavedDeviceState saved(device);
  RenderDebugLines(clear);
}

// Test plug-in: a value channel that draws a fixed picture through the debug render facade,
// which it takes from the crowd toolkit, and through the engine's message writer.
#include "BuiltinChannels.h"
#include "CoreEngine.h"
#include "CrowdGeometry.h"
#include "DebugRender.h"
#include "MessageWriter.h"
#include "PluginExport.h"

namespace {

const Math::Vec3 kGrey(0.6f, 0.6f, 0.6f), kRed(1, 0.2f, 0.1f), kGreen(0.1f, 0.9f, 0.2f), kBlue(0.2f, 0.4f, 1),
    kYellow(1, 0.9f, 0.1f), kWhite(1, 1, 1);

class Daz_DebugRenderProbe : public Daz_FloatChannel {
 public:
  Daz_DebugRenderProbe() { SetChannelName("Debug Render Probe"); }

  void CallChannel() override {
    ++_calls;
    // The channel's value is the number of calls so far, 1 after the first.
    SetFloat(float(_calls));
    // The ground grid, into the default container: it lasts one frame.
    for (int i = -5; i <= 5; ++i) {
      // Eleven steps of two lines give 22 lines, one unit apart on the plane y = 0.
      DebugRender::AddLine(Math::Vec3(float(i), 0, -5), Math::Vec3(float(i), 0, 5), kGrey, 1);
      DebugRender::AddLine(Math::Vec3(-5, 0, float(i)), Math::Vec3(5, 0, float(i)), kGrey, 1);
    }
    if (_calls == 1) {
      // A named container made once, drawn every frame until cleared.
      DebugRender::BeginContainer("Shapes");
      DebugRender::AddSphere(Math::Vec3(-2.5f, 1, 0), 1, kRed, 1);
      DebugRender::AddSphere(Math::Vec3(0.5f, 0.6f, 2.5f), 0.6f, kBlue, 0.7f);
      DebugRender::AddArrowDir(Math::Vec3(2.5f, 0, 0), Math::Vec3(0, 1, 0), 3, 0.8f, 0.35f, kGreen, 1, false);
      // The head length of 4 exceeds the arrow's 1.5, so the cone is cut to the whole arrow and no
      // shaft is drawn.
      DebugRender::AddArrowDir(Math::Vec3(0, 0, -2), Math::Vec3(0, 1, 0), 1.5f, 4, 0.6f, kYellow, 1, false);
      DebugRender::EndContainer("Shapes");
    }
    Math::Cubic3DBezierSegment curve(Math::Vec3(-4, 0.1f, -3), Math::Vec3(-2, 3, -4), Math::Vec3(2, 3, 4),
                                     Math::Vec3(4, 0.1f, 3));
    // EndContainer has already run, so the curve's 30 lines join the grid in the default container
    // and must be added again on each call.
    DebugRender::AddSpline(curve, kYellow, 1);

    MessageWriter* writer = Core::CoreEngine::Instance().messageWriter;
    if (!writer) return;
    // Read before AddMessage, so that it names the slot the new message takes and the background
    // below goes to that message.
    int slot = writer->GetSettings().plainNext;
    DebugRender::AddMessage("Debug render probe", 20, 20, kWhite, 1);
    writer->GetMessagePlain(unsigned(slot)).SetBackground(6, 4, 6, 4, Math::Vec3(0.1f, 0.2f, 0.6f), 0.6f);
    DebugRender::AddMessageWC("sphere", Math::Vec3(-2.5f, 2.3f, 0), kWhite, 1);
    if (_calls == 1) {
      writer->QuickLog("probe started");
      writer->QuickLog("shapes container made");
      int timed = writer->AddMessageNormal(0, "fading message", 400, 60, Math::Vec3(1, 1, 0.4f), 0.02f, 2, 1,
                                           DT_CENTER, 1, 0, 0);
      // The index returned by AddMessageNormal is needed here to find the message again in list 0.
      writer->normal[0][timed].SetBackground(4, 2, 4, 2, Math::Vec3(0.4f, 0, 0), 0.5f);
      // Takes the address of a member, which outlives this call; the message is set up once, while
      // _frame is rewritten on every call.
      writer->PRM_Float(0, "frame", "permanent message", &_frame, 20, 440, 0xFF80FF80u, 0);
    }
    _frame = float(_calls);
    writer->AddDebugValue("frame %s", "%d", &_calls);
    writer->AddDebugValue("light %s", "b", &_calls);
    const float position[3] = {-2.5f, 1, 0};
    writer->AddDebugValue("sphere at %s", "%.1fv", position);
    // Comes last, because the default container is emptied once drawn: shapes added after this
    // would first show in the next call's picture.
    DebugRender::RenderAllContainers();
  }

 private:
  int32_t _calls = 0;
  float _frame = 0;
};

}  // namespace

CHANNEL_PLUGIN_ENTRY(Daz_DebugRenderProbe, "Debug Render Probe", MakeGuid("8D3F1C62-4A7B-4E19-B5D2-6C0E9A1F3B47"),
                     HostTypes::Value)

// A vector channel of the later generation whose class has the same name as the value probe's:
// each library must keep its own mode table. Modes "Fixed" (4) and "Scale" (9: a linked
// vector times a linked value).
#include "MultiModeChannel.h"
#include "ModeProbeHooks.h"
#include "PluginExport.h"

class Daz_ModeProbe;
CHANNEL_CLASS_NAME(Daz_ModeProbe);

class Daz_ModeProbe
    : public MultiModeChannel<Daz_VectorChannel, Daz_ModeProbe, ChannelGeneration::Later> {
 public:
  enum { Fixed = 4, Scale = 9 };
  static unsigned initializeModesRuns;

  Daz_ModeProbe() {
    SetChannelName("ModeProbeVector");
    SetNamePrefix("VEC_");
    SetCurrentMode(Fixed);
  }

  void InitializeModes() override {
    ++initializeModesRuns;
    InitMode(Fixed);
    AddMode(Fixed, "Fixed", "Keeps its vector");
    InitMode(Scale);
    CreateVectorLink("Source", 1, false);
    CreateValueLink("Factor", 1, false);
    AddMode(Scale, "Scale", "Scales a linked vector");
  }

  void CallChannel() override {
    if (GetCurrentMode() != Scale) return;
    D3DXVECTOR3 v;
    float f = 0;
    if (CE_GetVector(v, 0) && CE_GetValue(f, 1)) SetVector(D3DXVECTOR3(v.x * f, v.y * f, v.z * f));
  }

  unsigned LoadedMode() const { return _loadedMode; }
};

unsigned Daz_ModeProbe::initializeModesRuns = 0;

const GUID kModeProbeVectorType = MakeGuid("5C0A1D2E-7B34-4F1A-9E11-C0FFEE000202");
CHANNEL_PLUGIN_ENTRY(Daz_ModeProbe, "ModeProbeVector", kModeProbeVectorType, HostTypes::ValueVector)
MODE_PROBE_HOOKS(Daz_ModeProbe)

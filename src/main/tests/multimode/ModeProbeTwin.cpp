// A second value channel whose class has the value probe's name and host type, so both
// libraries compile the same template instantiation: each must keep its own mode table.
// Modes "Fixed" (4) and "Scale" (9: the length of a linked vector times a linked value).
#include <cmath>

#include "MultiModeChannel.h"
#include "ModeProbeHooks.h"
#include "PluginExport.h"

class Daz_ModeProbe;
CHANNEL_CLASS_NAME(Daz_ModeProbe);

class Daz_ModeProbe : public MultiModeChannel<Daz_FloatChannel, Daz_ModeProbe> {
 public:
  enum { Fixed = 4, Scale = 9 };
  static unsigned initializeModesRuns;

  Daz_ModeProbe() {
    SetChannelName("ModeProbeTwin");
    SetNamePrefix("TWN_");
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
    if (CE_GetVector(v, 0) && CE_GetValue(f, 1)) SetFloat(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * f);
  }

  unsigned LoadedMode() const { return _loadedMode; }
};

unsigned Daz_ModeProbe::initializeModesRuns = 0;

const GUID kModeProbeTwinType = MakeGuid("5C0A1D2E-7B34-4F1A-9E11-C0FFEE000202");
CHANNEL_PLUGIN_ENTRY(Daz_ModeProbe, "ModeProbeTwin", kModeProbeTwinType, HostTypes::Value)
MODE_PROBE_HOOKS(Daz_ModeProbe)

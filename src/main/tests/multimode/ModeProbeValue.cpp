// A value channel with three modes: "Idle", "Add" (the sum of two linked values) and "Count"
// (a matrix link and a list of any channels, whose number is the value).
#include "MultiModeChannel.h"
#include "ModeProbeHooks.h"
#include "PluginExport.h"

// Selecting a mode declares that mode's links, and CallChannel then reads them by position: links
// 0 and 1 are the addends in Add, while link 1 is the list in Count. The static counter rises with
// each run of InitializeModes, and the exported hooks let a test read it from outside the library.
class Daz_ModeProbe;
CHANNEL_CLASS_NAME(Daz_ModeProbe);

class Daz_ModeProbe : public MultiModeChannel<Daz_FloatChannel, Daz_ModeProbe> {
 public:
  enum { Idle = 0, Add = 1, Count = 2 };
  static unsigned initializeModesRuns;

  Daz_ModeProbe() {
    SetChannelName("ModeProbeValue");
    SetNamePrefix("PAC_");
    SetCurrentMode(Idle);
  }

  void InitializeModes() override {
    ++initializeModesRuns;
    InitMode(Idle);
    AddMode(Idle, "Idle", "Does nothing");
    InitMode(Add);
    CreateValueLink("A", 1, false);
    CreateValueLink("B", 1, false);
    AddMode(Add, "Add", "Adds two values");
    InitMode(Count);
    CreateMatrixLink("Frame", 1, false);
    CreateGenericLink("Items", 1, true);
    AddMode(Count, "Count", "Counts the linked channels");
  }

  void CallChannel() override {
    if (!CheckRenderCount()) return;
    float a = 0, b = 0;
    switch (GetCurrentMode()) {
      case Add:
        if (!CE_GetValue(a, 0) || !CE_GetValue(b, 1)) {
          // Names the first empty link: with link 0 filled the index is 1, so B is reported; with
          // link 0 empty it is 0, so A is reported even when B is empty too.
          ShowDebugMessage(GetPrefixedMessage(GetChildLinkErrorText(CE_IsChildLinked(0) ? 1 : 0)).c_str(), 1);
          SetFloat(105);
          return;
        }
        SetFloat(a + b);
        return;
      case Count:
        SetFloat(static_cast<float>(GetChildLinkPositionCount(1)));
        return;
      default:
        SetFloat(0);
    }
  }

  unsigned LoadedMode() const { return _loadedMode; }
};

unsigned Daz_ModeProbe::initializeModesRuns = 0;

const GUID kModeProbeValueType = MakeGuid("5C0A1D2E-7B34-4F1A-9E11-C0FFEE000201");
CHANNEL_PLUGIN_ENTRY(Daz_ModeProbe, "ModeProbeValue", kModeProbeValueType, HostTypes::Value)
MODE_PROBE_HOOKS(Daz_ModeProbe)

// "FxStore": holds one effect and, when called, draws the channel at link position 3 through
// the effect's passes, optionally several times with the repetition's index handed to the
// scene. The effect command (FxOrder) creates the effect and sets its parameters.
#pragma once
#include "ChannelExtension.h"
#include "BuiltinChannels.h"
#include "PluginExport.h"
#include "d3dx9effect.h"

class Daz_FxStore;
class Daz_FxOrder;
CHANNEL_CLASS_NAME(Daz_FxStore);
extern template class PLUGIN_EXPORT ChannelExtension<Daz_FxStore>;

class PLUGIN_EXPORT Daz_FxStore : public Daz_DX8_D3DDeviceUse, public ChannelExtension<Daz_FxStore> {
 public:
  // A5DC6466-EB4D-4696-B477-B59532E6BAB2, its own base.
  static GUID TypeGuid() { return {0xA5DC6466, 0xEB4D, 0x4696, {0xB4, 0x77, 0xB5, 0x95, 0x32, 0xE6, 0xBA, 0xB2}}; }
  enum Link { RepeatsLink = 0, LoopIndexLink = 1, CallerLink = 2, DrawLink = 3 };
  static constexpr int kMaxRepeats = 1000;

  struct PARAMS {
    int restoreNeeded;      // 1: the effect is reset to the device before it is used
    char effectFile[128];   // the name given to Ext_CreateEffect, zero-terminated
  };

  Daz_FxStore();
  ~Daz_FxStore() override;
  Daz_FxStore(const Daz_FxStore&) = delete;
  Daz_FxStore& operator=(const Daz_FxStore&) = delete;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  void InvalidateDeviceObjects() override;
  void InvalidateDirectGraphics() override;

  // 3: no name, or one longer than the stored field holds (the effect and the stored name
  // are kept); 100: no device provider in the scene; 1: no device, or the effect could not
  // be created (the holder then has none); 0: created.
  int Ext_CreateEffect(char* effectFile);
  ID3DXEffect* AtEffect() { return _effect; }
  PARAMS* AtParams() { return &_params; }

 protected:
  HRESULT CreateEffect(IDirect3DDevice9* device);
  int OnRestore(IDirect3DDevice9* device);

 private:
  IDirect3DDevice9* Device(bool& hasProvider);

  // The effect command reads the effect in place.
  friend class Daz_FxOrder;
  ID3DXEffect* _effect;
  PARAMS _params;
};

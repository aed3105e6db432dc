#include "Daz_FxStore.h"

#include <cstring>

#include "D3DDeviceProvider.h"
#include "Engine.h"
#include "Shared.Zurad.h"

template class ChannelExtension<Daz_FxStore>;

Daz_FxStore::Daz_FxStore() : _effect(nullptr) {
  std::memset(&_params, 0, sizeof(_params));
  _params.restoreNeeded = 1;
  CE_SetSelf(this);
  SetChannelName("FxStore");
  SetChildCreationCount(0);
  CreateValueLink("ForLoopRepeats", 1);
  CreateValueLink("CurrentLoopIndex", 0);
  CreateGenericLink("Caller", 0);
}

Daz_FxStore::~Daz_FxStore() {
  if (_effect) _effect->Release();
  _effect = nullptr;
}

// The device of the scene's provider; hasProvider tells a missing provider from a provider
// without a device.
IDirect3DDevice9* Daz_FxStore::Device(bool& hasProvider) {
  EngineInterface* engine = GetEngine();
  auto* provider = engine ? LinkedChannelAs<Daz_DX8_D3DDeviceProvider>(engine->FindSceneChannel(kD3DDeviceProviderType),
                                                                        kD3DDeviceProviderType)
                          : nullptr;
  hasProvider = provider != nullptr;
  return provider ? provider->GetD3DDevice() : nullptr;
}

int Daz_FxStore::Ext_CreateEffect(char* effectFile) {
  if (!effectFile || !effectFile[0]) return 3;
  // A name the field cannot hold whole would open another file.
  if (std::strlen(effectFile) >= sizeof(_params.effectFile)) return 3;
  bool hasProvider = false;
  IDirect3DDevice9* device = Device(hasProvider);
  if (!hasProvider) return 100;
  if (!device) return 1;
  CopyPlainText(_params.effectFile, sizeof(_params.effectFile), effectFile);
  return FAILED(CreateEffect(device)) ? 1 : 0;
}

HRESULT Daz_FxStore::CreateEffect(IDirect3DDevice9* device) {
  if (!_params.effectFile[0]) return E_FAIL;
  if (_effect) _effect->Release();
  _effect = nullptr;
  HRESULT result = D3DXCreateEffectFromFileA(device, _params.effectFile, nullptr, nullptr, D3DXFX_NOT_CLONEABLE,
                                             nullptr, &_effect, nullptr);
  if (FAILED(result)) _effect = nullptr;
  return result;
}

int Daz_FxStore::OnRestore(IDirect3DDevice9*) {
  if (_effect) _effect->OnResetDevice();
  _params.restoreNeeded = 0;
  return 0;
}

void Daz_FxStore::CallChannel() {
  bool hasProvider = false;
  IDirect3DDevice9* device = Device(hasProvider);
  if (!device) return;
  if (_params.restoreNeeded) {
    OnRestore(device);
    return;
  }
  if (!_effect) return;
  float repeatsValue = 0.0f;
  if (!CE_GetValue(repeatsValue, RepeatsLink)) return;
  const int repeats = CoreFramework::FloatToInt(repeatsValue);
  if (repeats < 1 || repeats > kMaxRepeats) return;
  R3o_Channel* draw = GetChild(DrawLink);
  if (!draw) return;

  // The caller or the child may create the effect again (an effect command among them): the
  // passes run to their end on the effect they began with.
  ID3DXEffect* effect = _effect;
  effect->AddRef();
  effect->SetTechnique("RenderSceneNoTexture");
  UINT passes = 0;
  if (SUCCEEDED(effect->Begin(&passes, 0))) {
    for (int i = 0; i < repeats; ++i) {
      CE_SetValue(i, LoopIndexLink);
      if (R3o_Channel* caller = GetChild(CallerLink)) caller->CallChannel();
      for (UINT p = 0; p < passes; ++p) {
        effect->BeginPass(p);
        draw->CallChannel();
        effect->EndPass();
      }
    }
    effect->End();
  }
  effect->Release();
}

// Only the host's own data: a loaded scene has no effect until it is created again.
bool Daz_FxStore::SaveChannel(R3oFileSaver& saver) { return Daz_DX8_D3DDeviceUse::SaveChannel(saver); }
bool Daz_FxStore::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return Daz_DX8_D3DDeviceUse::LoadChannel(loader, group);
}

void Daz_FxStore::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(kD3DDeviceProviderType, list); }

void Daz_FxStore::InvalidateDeviceObjects() {
  if (_effect) _effect->OnLostDevice();
  _params.restoreNeeded = 1;
}

void Daz_FxStore::InvalidateDirectGraphics() {}

CHANNEL_PLUGIN_ENTRY(Daz_FxStore, "FxStore", Daz_FxStore::TypeGuid(), Daz_FxStore::TypeGuid())

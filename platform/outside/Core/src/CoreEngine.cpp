#include "CoreEngine.h"

#include "D3DDeviceProvider.h"
#include "Engine.h"

namespace Core {

IDirect3DDevice9* CoreEngine::GetDevice() {
  if (!globalEngine) return nullptr;
  auto* provider = dynamic_cast<Daz_DX8_D3DDeviceProvider*>(globalEngine->FindSceneChannel(kD3DDeviceProviderType));
  return provider ? provider->GetD3DDevice() : nullptr;
}

}  // namespace Core

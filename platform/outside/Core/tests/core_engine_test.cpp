// The core engine gives the device of the scene's device provider.
#include <gtest/gtest.h>
#include "CoreEngine.h"
#include "D3DDeviceProvider.h"
#include "Scene.h"

TEST(CoreEngine, GetDeviceIsTheProvidersDevice) {
  EXPECT_EQ(Core::CoreEngine::GetDevice(), nullptr);
  {
    R3oScene scene;
    Daz_DX8_D3DDeviceProvider* provider = AddD3DDeviceProvider(scene);
    ASSERT_NE(provider->GetD3DDevice(), nullptr);
    EXPECT_EQ(Core::CoreEngine::GetDevice(), provider->GetD3DDevice());
  }
  EXPECT_EQ(Core::CoreEngine::GetDevice(), nullptr);
}

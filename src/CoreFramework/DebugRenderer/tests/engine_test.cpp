// The core engine's debug output: made when the libraries load, restored and lost with the
// scene's device, the writer's frame end after each frame.
#include "FacadeFixture.h"

namespace {

TEST(DebugOutputEngine, LostWithoutAProviderRestoredWithOne) {
  MessageWriter* writer = Core::CoreEngine::Instance().messageWriter;
  DebugRenderer* renderer = Core::CoreEngine::Instance().debugRenderer;
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(writer->GetState(), ResourceState::Lost);
  EXPECT_EQ(renderer->GetState(), ResourceState::Lost);

  d3d9::SoftwareDevice* device = d3d9::SoftwareDevice::Create();
  {
    R3oScene scene;
    Daz_DX8_D3DDeviceProvider* provider = AddD3DDeviceProvider(scene, device);
    EXPECT_TRUE(writer->IsRestored());
    EXPECT_EQ(renderer->GetDevice(), device);
    EXPECT_EQ(Core::CoreEngine::Instance().DebugOutputDevice(), device);
    provider->LoseDevice();
    EXPECT_FALSE(writer->IsRestored());
    EXPECT_FALSE(renderer->HasDevice());
    ASSERT_EQ(provider->RestoreDevice(), D3D_OK);
    EXPECT_TRUE(writer->IsRestored());
    EXPECT_TRUE(renderer->IsRestored());
  }
  // The provider went: nothing holds the device, and the last reference frees it.
  EXPECT_FALSE(writer->HasDevice());
  EXPECT_FALSE(renderer->HasDevice());
  EXPECT_EQ(Core::CoreEngine::Instance().DebugOutputDevice(), nullptr);
  EXPECT_EQ(device->Release(), 0u);
  // Drawing afterwards touches no freed device (sanitizer build).
  DebugRender::AddSphere(Math::Vec3(0, 0, 0), 1, Math::Vec3(1, 1, 1), 1);
  DebugRender::AddMessage("after", 1, 1, Math::Vec3(1, 1, 1), 1);
  DebugRender::RenderAllContainers();
  writer->Render(true);
}

TEST_F(FacadeTest, FrameEndRunsOncePerFrame) {
  MessageWriter* writer = Writer();
  writer->QuickLog("quick");
  DebugRender::AddMessage("one frame", 5, 5, Math::Vec3(1, 1, 1), 1);
  const float phase = writer->GetQuickLogMessage(0).phase;
  Clear();
  scene->Frame();
  EXPECT_FLOAT_EQ(writer->GetQuickLogMessage(0).phase, phase - 0.1f / 60.0f);
  EXPECT_FALSE(writer->GetMessagePlain(0).IsShown());
  std::vector<std::string> texts = TextsDrawn();
  EXPECT_EQ(texts.size(), 2u);
  scene->SetFrameStep(0.5f);
  scene->Frame();
  EXPECT_FLOAT_EQ(writer->GetQuickLogMessage(0).phase, phase - 0.1f / 60.0f - 0.05f);
}

TEST_F(FacadeTest, ShutdownEndsBoth) {
  DebugRender::BeginContainer("A");
  DebugRender::AddSphere(Math::Vec3(0, 0, 0), 1, Math::Vec3(1, 1, 1), 1);
  Core::CoreEngine::Instance().Shutdown();
  EXPECT_EQ(Writer(), nullptr);
  EXPECT_EQ(Renderer(), nullptr);
  // The facade is not used after a shutdown: it keeps a container's address.
}

}  // namespace

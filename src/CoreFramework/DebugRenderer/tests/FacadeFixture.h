// A scene with a device provider on a software device: the core engine restores its message
// writer and debug renderer on it. Each test runs in a process of its own (the facade's index
// hand-out lives as long as the process).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include "CoreEngine.h"
#include "D3DDeviceProvider.h"
#include "DebugRender.h"
#include "DebugRenderer.h"
#include "MessageWriter.h"
#include "Scene.h"
#include "d3d9software.h"

class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = d3d9::SoftwareDevice::Create(640, 480);
    scene = std::make_unique<R3oScene>();
    provider = AddD3DDeviceProvider(*scene, device);
    ASSERT_NE(Writer(), nullptr);
    ASSERT_NE(Renderer(), nullptr);
    ASSERT_TRUE(Writer()->IsRestored());
    ASSERT_TRUE(Renderer()->IsRestored());
  }
  void TearDown() override {
    scene.reset();
    EXPECT_EQ(device->Release(), 0u);
  }
  static MessageWriter* Writer() { return Core::CoreEngine::Instance().messageWriter; }
  static DebugRenderer* Renderer() { return Core::CoreEngine::Instance().debugRenderer; }
  void Clear() {
    device->ClearDraws();
    device->ClearTextCalls();
  }
  // Line-list draws and mesh draws since the last Clear.
  size_t LineDraws() const { return Count(d3d9::DrawCall::PrimitiveUP); }
  size_t MeshDraws() const { return Count(d3d9::DrawCall::IndexedPrimitive); }
  std::vector<std::string> TextsDrawn() const {
    std::vector<std::string> texts;
    for (const d3d9::TextCall& c : device->TextCalls())
      if (c.kind == d3d9::TextCall::DrawText && !(c.flags & DT_CALCRECT)) texts.push_back(c.text);
    return texts;
  }

  d3d9::SoftwareDevice* device = nullptr;
  std::unique_ptr<R3oScene> scene;
  Daz_DX8_D3DDeviceProvider* provider = nullptr;

 private:
  size_t Count(d3d9::DrawCall::Kind kind) const {
    size_t n = 0;
    for (const d3d9::DrawCall& d : device->Draws()) n += d.kind == kind;
    return n;
  }
};

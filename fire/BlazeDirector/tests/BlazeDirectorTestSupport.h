// The fire command's test scene: the three fire plug-ins loaded as the host loads them, a
// manager, a box mesh with its collision object, and helpers that make linked channels.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>
#include "BlazeDirectorModes.h"
#include "CoreEngine.h"
#include "Daz_BlazeDirector.h"
#include "Engine.h"
#include "FireTestSupport.h"
#include "PluginLoader.h"
#include "ScratchFolder.h"

namespace blazetest {

// The folder is read from the environment on each call and falls back to the working directory, so
// "BlazeModel" becomes "./BlazeModel.so".
inline std::string PluginPath(const char* name) {
  const char* dir = std::getenv("CHANNELS_PLUGIN_DIR");
  return std::string(dir ? dir : ".") + "/" + name + ".so";
}

// The scene is built on a pointer to plugins, so plugins is declared first and, as members are
// destroyed in reverse, outlives it. The raw pointers refer to channels made through the scene;
// nothing here deletes them one by one.
struct CommandScene : ::testing::Test {
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  Daz_DX8_ObjectDataChannel* mesh = nullptr;
  Daz_DX8_CollisionObject* collision = nullptr;
  Daz_BlazeRegistry* manager = nullptr;

  void SetUp() override {
    std::string error;
    // A failed load ends SetUp here, before a channel of a missing type is asked for.
    for (const char* name : {"BlazeModel", "BlazeRegistry", "BlazeDirector"})
      ASSERT_TRUE(plugins.Load(PluginPath(name), error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    AddD3DDeviceProvider(*scene);
    manager = dynamic_cast<Daz_BlazeRegistry*>(scene->CreateChannel(Daz_BlazeRegistry::TypeGuid()));
    ASSERT_NE(manager, nullptr);
    mesh = static_cast<Daz_DX8_ObjectDataChannel*>(scene->CreateChannel(HostTypes::ObjectData));
    collision = static_cast<Daz_DX8_CollisionObject*>(scene->CreateChannel(HostTypes::CollisionObject));
    collision->SetChild(mesh, Daz_DX8_CollisionObject::MeshLink);
    firetest::FillBox(*mesh, D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
    *manager->AtSubstance(0) = firetest::Wood();
    // Messages from the setup are dropped, so LastMessage shows a test only what came after it.
    globalEngine->ClearDebugMessages();
  }
  // The scene goes first, since a dying model may still use the removal callback. The callback is
  // static and would otherwise carry over into the next test.
  void TearDown() override {
    scene.reset();
    Daz_BlazeModel::PassCallBackAutoRemoveFDM(nullptr);
  }

  Daz_BlazeDirector* Command(const char* mode) {
    auto* c = dynamic_cast<Daz_BlazeDirector*>(scene->CreateChannel(Daz_BlazeDirector::TypeGuid()));
    EXPECT_NE(c, nullptr);
    // The mode must be a name FindMode knows: EXPECT_NE records a failure without stopping, and
    // row is read right after it.
    const blazedirector::ModeRow* row = blazedirector::FindMode(mode);
    EXPECT_NE(row, nullptr) << mode;
    EXPECT_EQ(c->CCI_SetMode(row->description), 0);
    return c;
  }
  Daz_BlazeModel* NewModel() {
    return dynamic_cast<Daz_BlazeModel*>(scene->CreateChannel(Daz_BlazeModel::TypeGuid()));
  }
  Daz_FloatChannel* Value(float v) {
    auto* c = static_cast<Daz_FloatChannel*>(scene->CreateChannel(HostTypes::Value));
    c->SetFloat(v);
    return c;
  }
  Daz_VectorChannel* Vector(float x, float y, float z) {
    auto* c = static_cast<Daz_VectorChannel*>(scene->CreateChannel(HostTypes::ValueVector));
    c->SetVector(D3DXVECTOR3(x, y, z));
    return c;
  }
  Daz_MatrixChannel* Identity() {
    auto* c = static_cast<Daz_MatrixChannel*>(scene->CreateChannel(HostTypes::Matrix));
    c->SetMatrix(IdentityMatrix());
    return c;
  }
  std::string LastMessage() { return globalEngine->LastDebugMessage(1); }
  float Run(Daz_BlazeDirector* c) {
    c->CallChannel();
    return c->GetFloat();
  }
  // A create command with every link; returns it with its links in place.
  Daz_BlazeDirector* Creator(Daz_BlazeModel* model, float radius = 0.5f) {
    // Links 6 and 7 stay unset. The values and the matrix are new channels on each call, while the
    // mesh and collision object are shared by all creators of the scene.
    Daz_BlazeDirector* c = Command("FDM_ModelCreate");
    c->SetChild(model, 0);
    c->SetChild(collision, 1);
    c->SetChild(Identity(), 2);
    c->SetChild(mesh, 3);
    c->SetChild(Value(radius), 4);
    c->SetChild(Value(0), 5);
    c->SetChild(Value(8), 8);
    return c;
  }
};

}  // namespace blazetest

// The core mesh surface shell through the stand-in host: a mesh-object reference with
// surfaces that count their calls, chosen by index or by name in the mesh of a mesh type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "CoreMesh.h"
#include "Daz_GeomCasing.h"
#include "Daz_PickList.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "ScratchFolder.h"

namespace {

// Counts calls in place of drawing, so a test can tell which surface was reached and how often.
// The rest is the ordinary object-data channel, which still stores its vertices.
class CountingSurface : public Daz_DX8_ObjectDataChannel {
 public:
  void CallChannel() override { ++calls; }
  int calls = 0;
};

// Makes one channel of each type and leaves them unlinked, so each test links just what it needs.
// The casing is in its index mode until SetMode is called.
struct ShellScene : ::testing::Test {
  // Declared before the scene, which is given its address, so that it is destroyed after the
  // scene.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  Daz_GeomCasing* shell = nullptr;
  Core::CoreResourceMeshObjectRef* ref = nullptr;
  Daz_PickList* meshType = nullptr;
  Daz_FloatChannel* index = nullptr;
  Daz_StringChannel* name = nullptr;

  void SetUp() override {
    const std::string dir = std::getenv("CHANNELS_PLUGIN_DIR");
    std::string error;
    for (const char* lib : {"CoreMeshRef", "PickList", "GeomCasing"})
      ASSERT_TRUE(plugins.Load(dir + "/" + lib + ".so", error)) << error;
    scene.reset(new R3oScene(&plugins));
    shell = Make<Daz_GeomCasing>("GeomCasing");
    ref = Make<Core::CoreResourceMeshObjectRef>("CoreResourceMeshObjectRef");
    meshType = Make<Daz_PickList>("PickList");
    index = Make<Daz_FloatChannel>("Value");
    name = Make<Daz_StringChannel>("Text");
    ASSERT_TRUE(shell && ref && meshType && index && name);
    // Messages from loading and creating must not count in the test that expects an empty list.
    globalEngine->ClearDebugMessages();
  }

  template <class T>
  T* Make(const std::string& type) {
    std::string error;
    R3o_Channel* c = scene->CreateChannel(type, &error);
    EXPECT_NE(c, nullptr) << error;
    // Gives null when the channel is not a T. The EXPECT above does not stop the test, so SetUp
    // checks the pointers itself.
    return dynamic_cast<T*>(c);
  }

  // The mesh type serves as the link position on the reference, and the new surface goes behind
  // those already there. The first surface of a type therefore has index 0, the second index 1.
  CountingSurface* Surface(unsigned type, const char* channelName = nullptr) {
    auto* s = static_cast<CountingSurface*>(
        scene->Adopt(new CountingSurface, BuiltinChannelType(HostTypes::ObjectData)));
    if (channelName) s->SetChannelName(channelName);
    EXPECT_TRUE(ref->SetChild(s, static_cast<int>(type), ref->GetChildLinkPositionCount(static_cast<int>(type))));
    return s;
  }

  // One frame that starts at the casing. Each new frame lets CheckRenderCount pass again.
  void Pass() { scene->Frame({shell}); }

  // As the host sets a saved mode: through the channel's own load (the mode table lives in
  // the plug-in).
  void SetMode(unsigned mode) {
    std::vector<uint8_t> block(4);
    // Lowest byte first: mode 1 is stored as 1, 0, 0, 0.
    for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(mode >> (8 * i));
    std::string error;
    ASSERT_TRUE(scene->Reconfigure(shell, {{"MODE", block}}, error)) << error;
    ASSERT_EQ(shell->GetCurrentMode(), mode);
  }
};

// Checks the link names, types and positions that InitializeModes gives each mode, and that the
// channel's name follows the mode.
TEST_F(ShellScene, LinksOfBothModes) {
  const char* const common[] = {"ResourceMeshObjectRef", "MeshType [optional=Render]"};
  struct Case {
    unsigned mode;
    const char* channelName;
    const char* surfaceLink;
    GUID surfaceType;
  };
  const Case cases[] = {
      {Daz_GeomCasing::MeshObjectObjectDataByIndex, "GeomCasing_MODE_MeshObjectObjectDataByIndex",
       "SurfaceIndex [optional=0]", HostTypes::Value},
      {Daz_GeomCasing::MeshObjectObjectDataByName, "GeomCasing_MODE_MeshObjectObjectDataByName", "SurfaceName",
       HostTypes::Text},
  };
  for (const Case& c : cases) {
    SetMode(c.mode);
    // Six links are created over the two modes. A count of 3 shows that a channel has just those
    // of its current mode.
    ASSERT_EQ(shell->GetChildCount(), 3);
    // The name is made of the prefix "GeomCasing_" and the mode's name from AddMode.
    EXPECT_STREQ(shell->GetChannelName(), c.channelName);
    for (int i = 0; i < 2; ++i) EXPECT_STREQ(shell->GetChildLinkName(i), common[i]);
    EXPECT_STREQ(shell->GetChildLinkName(2), c.surfaceLink);
    EXPECT_EQ(shell->GetChildCreateType(0)->acceptedType.typeGuid, Core::CoreResourceMeshObjectRef::TypeGuid());
    EXPECT_EQ(shell->GetChildCreateType(1)->acceptedType.typeGuid, Daz_PickList::TypeGuid());
    EXPECT_EQ(shell->GetChildCreateType(2)->acceptedType.typeGuid, c.surfaceType);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(shell->GetChildCreateType(i)->createIndex, i);
      EXPECT_EQ(shell->GetChildCreateType(i)->flag2, 0);
    }
    // A value is not a pick list, a pick list is accepted.
    EXPECT_FALSE(shell->AcceptsChild(1, index));
    EXPECT_TRUE(shell->AcceptsChild(1, meshType));
  }
}

TEST_F(ShellScene, ByIndexInTheMeshOfTheChosenType) {
  // Three surfaces of type 0, three of type 4.
  std::vector<CountingSurface*> render, physics;
  for (int i = 0; i < 3; ++i) render.push_back(Surface(Core::MeshType::Render));
  for (int i = 0; i < 3; ++i) physics.push_back(Surface(Core::MeshType::Physics));
  shell->SetChild(ref, 0);
  shell->SetChild(meshType, 1);
  shell->SetChild(index, 2);
  struct Case {
    float type, index;
    CountingSurface* called;  // null: nothing
  };
  // Type and index treat bad values differently. As a type, -2 and not-a-number fall back to 0; as
  // an index, -1 and not-a-number select nothing. Fractions are cut off in both, so 4.9 is type 4
  // and 2.7 is index 2, and index 3 is one past the end.
  const Case cases[] = {
      {0, 0, render[0]},         {4.9f, 1, physics[1]},     {5.0f, 0, nullptr},        {17, 0, nullptr},
      {-2, 2, render[2]},        {0, 2.7f, render[2]},      {0, -1, nullptr},          {0, 3, nullptr},
      {0, std::nanf(""), nullptr}, {std::nanf(""), 1, render[1]}, {1, 0, nullptr},  // type 1 has no surfaces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", index " << c.index);
    meshType->SetFloat(c.type);
    index->SetFloat(c.index);
    // Counts add up from case to case, so differences are compared. The render surfaces are stored
    // first and then the physics ones, the order in which k walks them below. For a null target
    // each difference must be 0.
    std::vector<int> before;
    for (auto* s : render) before.push_back(s->calls);
    for (auto* s : physics) before.push_back(s->calls);
    Pass();
    int k = 0;
    for (auto* group : {&render, &physics})
      for (CountingSurface* s : *group) EXPECT_EQ(s->calls - before[k++], s == c.called ? 1 : 0);
  }
  // Without the type and index links: type 0, entry 0.
  shell->SetChild(nullptr, 1);
  shell->SetChild(nullptr, 2);
  // The last case left type 1 and index 0 in the unlinked channels. If they were still read, the
  // empty mesh of type 1 would be chosen and nothing called.
  const int first = render[0]->calls;
  Pass();
  EXPECT_EQ(render[0]->calls, first + 1);
}

// Covers which of two equal names is taken, which names match nothing, and a second call within
// one frame.
TEST_F(ShellScene, ByNameTheLastMatchOnceAndOnlyFirstCallOfAPass) {
  SetMode(Daz_GeomCasing::MeshObjectObjectDataByName);
  CountingSurface* first = Surface(Core::MeshType::Render, "hull");
  CountingSurface* other = Surface(Core::MeshType::Render, "deck");
  CountingSurface* nameless = Surface(Core::MeshType::Render);
  CountingSurface* later = Surface(Core::MeshType::Render, "hull");
  // The mesh type link stays empty, which means type 0, where the four surfaces were put.
  shell->SetChild(ref, 0);
  shell->SetChild(name, 2);

  name->SetString("hull");
  // Called twice in one pass: only the first call works.
  scene->Frame({shell, shell});
  // Both "hull" surfaces match, and the scan keeps the later one. The count is 1 and not 2 because
  // the second call of the frame is dropped.
  EXPECT_EQ(later->calls, 1);
  EXPECT_EQ(first->calls, 0);
  EXPECT_EQ(other->calls, 0);

  name->SetString("Hull");  // exact match only
  Pass();
  name->SetString("");      // an empty name matches no channel, not the nameless one
  Pass();
  // A null text ends the choice before the names are compared, so strcmp is not reached with it.
  name->SetString(nullptr);
  Pass();
  EXPECT_EQ(first->calls + other->calls + nameless->calls, 0);
  // Still the one call from the first frame: none of the three names tried since has added to it.
  EXPECT_EQ(later->calls, 1);
}

// Reaches the missing mesh object in two ways, with no reference linked and with a reference that
// has no surfaces.
TEST_F(ShellScene, NothingWithoutAMeshObject) {
  CountingSurface* s = Surface(Core::MeshType::Render);
  Pass();  // no reference linked
  // A reference to nothing: its meshes are empty, MeshObject() null.
  Core::CoreResourceMeshObjectRef* empty = Make<Core::CoreResourceMeshObjectRef>("CoreResourceMeshObjectRef");
  EXPECT_EQ(empty->MeshObject(), nullptr);
  // The contrast to the empty reference: this one was given a surface above and does have a mesh
  // object.
  EXPECT_NE(ref->MeshObject(), nullptr);
  shell->SetChild(empty, 0);
  Pass();
  EXPECT_EQ(s->calls, 0);
  // Having nothing to call is an ordinary state, so it leaves no debug message.
  EXPECT_TRUE(globalEngine->GetDebugMessages(1).empty());
}

TEST_F(ShellScene, StubsChangeNothingAndGiveZeros) {
  CountingSurface* s = Surface(Core::MeshType::Render);
  // The surface gets geometry that differs from what is written to the casing below, so a write
  // passed on by mistake would show: 3 vertices against 4, and position (1, 2, 3) against (1, 1,
  // 1).
  s->SetVertexCount(3);
  s->SetVertexPosition(D3DXVECTOR3(1, 2, 3), 0);
  shell->SetChild(ref, 0);
  Daz_DX8_ObjectDataChannel* data = shell;  // through the host's slots
  data->SetVertexCount(4);
  data->SetIndexCount(6);
  data->SetPolygonType(D3DPT_LINELIST);
  EXPECT_FALSE(data->SetVertexPosition(D3DXVECTOR3(1, 1, 1), 0));
  EXPECT_FALSE(data->SetIndex(0, 0));
  EXPECT_FALSE(data->CreateVertexBuffer());
  EXPECT_FALSE(data->GetVertexPositionUse());
  EXPECT_FALSE(data->GetVertexTUUse(0));
  EXPECT_FALSE(data->GetIfObjectIsVisible());
  EXPECT_EQ(data->GetVertexCount(), 0);
  EXPECT_EQ(data->GetIndexCount(), 0);
  EXPECT_EQ(data->GetPolygonType(), 0);
  EXPECT_EQ(data->GetFVFlags(), 0u);
  EXPECT_EQ(data->GetVertexSize(), 0);
  const VertTUVOffset tuv = data->GetTUVOffSet();
  // Four offsets of 0 followed by two scales of 1.
  const float expected[6] = {0, 0, 0, 0, 1, 1};
  const float got[6] = {tuv.offset[0], tuv.offset[1], tuv.offset[2], tuv.offset[3], tuv.scale[0], tuv.scale[1]};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], expected[i]);
  EXPECT_EQ(data->GetVertexPosition(0).x, 0.0f);
  EXPECT_EQ(data->GetBoundingBoxMax().y, 0.0f);
  EXPECT_EQ(data->GetWorldMatrix()._11, 0.0f);
  shell->AddCustomDataChannel(s);
  EXPECT_EQ(shell->GetCustomDataChannelCount(), 0);
  // The shell draws nothing itself; the surface keeps its geometry.
  Pass();
  EXPECT_EQ(s->calls, 1);
  // The count of 4 set on the casing did not reach the surface, even though the frame called it.
  EXPECT_EQ(s->GetVertexCount(), 3);
  EXPECT_EQ(s->GetVertexPosition(0).z, 3.0f);
}

// Uses the name mode because a new casing starts by index: a mode lost in the file would show up
// as the default.
TEST_F(ShellScene, ModeKeptThroughSaveAndLoad) {
  SetMode(Daz_GeomCasing::MeshObjectObjectDataByName);
  Surface(Core::MeshType::Render, "hull");
  shell->SetChild(ref, 0);
  shell->SetChild(name, 2);
  name->SetString("hull");
  std::string error;
  const std::string path = channelstest::ScratchPath("mode.r3o");
  ASSERT_TRUE(scene->Save(path, error)) << error;
  // Built on the same registry, so the plug-in types named in the file can be created again.
  R3oScene loaded(&plugins);
  ASSERT_TRUE(loaded.Load(path, error)) << error;
  Daz_GeomCasing* again = nullptr;
  // One casing was saved, so the last one found is that one.
  for (R3o_Channel* c : loaded.Channels())
    if (auto* g = dynamic_cast<Daz_GeomCasing*>(c)) again = g;
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetCurrentMode(), static_cast<unsigned>(Daz_GeomCasing::MeshObjectObjectDataByName));
  // The link's name proves more than the mode number: the loaded casing also has the links of the
  // name mode, where the default would give "SurfaceIndex [optional=0]".
  EXPECT_STREQ(again->GetChildLinkName(2), "SurfaceName");
  EXPECT_NE(again->GetChild(2), nullptr);
}

}  // namespace

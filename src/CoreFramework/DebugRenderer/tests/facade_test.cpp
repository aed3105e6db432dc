// The debug render facade through the core engine on the software device.
#include <string>
#include "Crowd.h"
#include "CrowdGeometry.h"
#include "FacadeFixture.h"

namespace {

const Math::Vec3 kRed(1, 0, 0);
const Math::Vec3 kOrigin(0, 0, 0), kUp(0, 1, 0);

// Without a BeginContainer, primitives go to index 1, which RenderAllContainers empties after
// drawing. The second pass therefore finds no line.
TEST_F(FacadeTest, DefaultContainerLastsOneFrame) {
  DebugRender::AddLine(kOrigin, kUp, kRed, 1);
  EXPECT_EQ(DebugRender::activeContainerIndex, 1);
  Clear();
  DebugRender::RenderAllContainers();
  EXPECT_EQ(LineDraws(), 1u);
  Clear();
  DebugRender::RenderAllContainers();
  EXPECT_EQ(LineDraws(), 0u);
}

TEST_F(FacadeTest, NamedContainerStaysUntilClearedByName) {
  DebugRender::BeginContainer("A");
  EXPECT_EQ(DebugRender::activeContainerIndex, 2);
  DebugRender::AddSphere(kOrigin, 1, kRed, 1);
  // EndContainer goes back to index 1 whatever name it is given, so a wrong name here does no
  // harm.
  DebugRender::EndContainer("ignored");
  EXPECT_EQ(DebugRender::activeContainerIndex, 1);
  // Two passes are needed: the second shows that drawing did not empty the named container, as it
  // would have emptied index 1.
  for (int frame = 0; frame < 2; ++frame) {
    Clear();
    DebugRender::RenderAllContainers();
    EXPECT_EQ(MeshDraws(), 1u) << frame;
  }
  DebugRender::ClearContainer("A");
  Clear();
  DebugRender::RenderAllContainers();
  EXPECT_EQ(MeshDraws(), 0u);
  DebugRender::BeginContainer("A");
  EXPECT_EQ(DebugRender::activeContainerIndex, 2);
}

// A, B and C take 2, 3 and 4. Clearing B frees 3, and D gets it before the unused 5 is touched.
TEST_F(FacadeTest, IndicesAreHandedOutAndComeBackLastFreedFirst) {
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    DebugRender::BeginContainer(names[i]);
    EXPECT_EQ(DebugRender::activeContainerIndex, 2 + i);
  }
  DebugRender::ClearContainer("B");
  DebugRender::BeginContainer("D");
  EXPECT_EQ(DebugRender::activeContainerIndex, 3);
  DebugRender::BeginContainer("A");  // in use: no new index
  EXPECT_EQ(DebugRender::activeContainerIndex, 2);
  // Clearing an unknown name must not put an index on the free list, so E still gets 5, the next
  // unused one.
  DebugRender::ClearContainer("never begun");
  DebugRender::BeginContainer("E");
  EXPECT_EQ(DebugRender::activeContainerIndex, 5);
  DebugRender::BeginContainer("Default");  // an ordinary name
  EXPECT_EQ(DebugRender::activeContainerIndex, 6);
}

TEST_F(FacadeTest, ClearingTheActiveNameKeepsItActiveButUndrawn) {
  DebugRender::BeginContainer("A");
  DebugRender::ClearContainer("A");
  DebugRender::AddSphere(kOrigin, 1, kRed, 1);
  // The name is unmapped but the active index is still 2, so the sphere is stored there. It stays
  // undrawn while no name holds that index.
  EXPECT_EQ(Renderer()->GetContainer(2, false)->sphereCount, 1u);
  Clear();
  DebugRender::RenderAllContainers();
  EXPECT_EQ(MeshDraws(), 0u);
  DebugRender::BeginContainer("B");  // gets index 2 back, and with it the sphere
  EXPECT_EQ(DebugRender::activeContainerIndex, 2);
  Clear();
  DebugRender::RenderAllContainers();
  EXPECT_EQ(MeshDraws(), 1u);
}

// Names 0 to 98 take indices 2 to 100, which uses up the supply. A further name falls back to
// index 1 instead of failing, so what it adds lasts one frame.
TEST_F(FacadeTest, HundredthNameDrawsIntoTheDefaultContainer) {
  for (int i = 0; i < 99; ++i) {
    DebugRender::BeginContainer(("name" + std::to_string(i)).c_str());
    ASSERT_EQ(DebugRender::activeContainerIndex, 2 + i);
  }
  DebugRender::BeginContainer("one too many");
  EXPECT_EQ(DebugRender::activeContainerIndex, 1);
  DebugRender::AddLine(kOrigin, kUp, kRed, 1);
  EXPECT_EQ(Renderer()->GetContainer(1, false)->lineCount, 1u);
  Clear();
  DebugRender::RenderAllContainers();
  EXPECT_EQ(LineDraws(), 1u);
  EXPECT_EQ(Renderer()->GetContainer(1, false)->lineCount, 0u);
  // Not mapped: clearing it does nothing, and beginning it again still finds no index.
  DebugRender::ClearContainer("one too many");
  DebugRender::BeginContainer("one too many");
  EXPECT_EQ(DebugRender::activeContainerIndex, 1);
}

TEST_F(FacadeTest, ArrowScaleAndSpline) {
  Crowd::Behaviour::debugRenderScale = 2.0f;
  // The last argument decides whether debugRenderScale multiplies the length: 3 * 2 = 6 with it, 3
  // without.
  DebugRender::AddArrowDir(kOrigin, kUp, 3, 0.5f, 0.25f, kRed, 1, true);
  DebugRender::AddArrowDir(kOrigin, kUp, 3, 0.5f, 0.25f, kRed, 1, false);
  DebugPrimitivesContainer* c = Renderer()->GetContainer(1, false);
  ASSERT_EQ(c->arrowCount, 2u);
  // The shaft ends where the head starts: 6 - 0.5 when scaled, 3 - 0.5 otherwise.
  EXPECT_FLOAT_EQ(c->lines[0].to.y, 5.5f);
  EXPECT_FLOAT_EQ(c->lines[1].to.y, 2.5f);
  // The scale stretches the shaft but not the head, so both heads have the same width.
  EXPECT_FLOAT_EQ(c->arrows[0].matrix._11, c->arrows[1].matrix._11);

  c->Clear();
  // A Bezier curve passes through its first and last control points, so the 30 chords must run
  // from x = 0 to x = 3.
  Math::Cubic3DBezierSegment segment(Math::Vec3(0, 0, 0), Math::Vec3(1, 2, 0), Math::Vec3(2, 2, 0),
                                     Math::Vec3(3, 0, 0));
  DebugRender::AddSpline(segment, kRed, 0.5f);
  ASSERT_EQ(c->lineCount, 30u);
  EXPECT_FLOAT_EQ(c->lines[0].from.x, 0.0f);
  EXPECT_NEAR(c->lines[29].to.x, 3.0f, 1e-4f);
  EXPECT_NEAR(c->lines[29].to.y, 0.0f, 1e-4f);
  // Opacity 0.5 gives 0.5 * 255 = 127.5, cut down to 127, which is 0x7F in the top byte.
  EXPECT_EQ(c->lines[0].from.colour >> 24, 0x7Fu);
}

TEST_F(FacadeTest, MessagesGoWithTheirContainer) {
  DebugRender::AddMessage("default", 10, 10, kRed, 1);
  DebugRender::BeginContainer("A");
  DebugRender::AddMessage("in A", 10, 30, kRed, 1);
  DebugRender::AddMessageWC("world in A", Math::Vec3(0, 0, 5), kRed, 1);
  // A message records the index active when it was added, which is how it is later drawn and
  // hidden with its container.
  EXPECT_EQ(Writer()->GetMessagePlain(1).container, 2);
  DebugRender::EndContainer("A");
  Clear();
  DebugRender::RenderContainer(2);
  std::vector<std::string> texts = TextsDrawn();
  // The screen message and the world message of A are drawn; the default container's message is
  // not.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "in A");
  EXPECT_TRUE(Writer()->GetMessagePlain(1).IsShown());
  Clear();
  DebugRender::ClearContainer("A");  // drawn a last time, then hidden
  EXPECT_EQ(TextsDrawn().size(), 2u);
  EXPECT_FALSE(Writer()->GetMessagePlain(1).IsShown());
  EXPECT_TRUE(Writer()->GetMessagePlain(0).IsShown());
}

TEST_F(FacadeTest, FailedStateBlockStillHidesTheMessages) {
  DebugRender::BeginContainer("A");
  DebugRender::AddMessage("in A", 10, 30, kRed, 1);
  // The next creation fails at once, so the last draw inside ClearContainer goes without its state
  // block. Hiding the messages must not depend on that draw succeeding.
  device->FailCreation(E_OUTOFMEMORY, 0);
  DebugRender::ClearContainer("A");
  EXPECT_FALSE(Writer()->GetMessagePlain(0).IsShown());
}

TEST_F(FacadeTest, LostDeviceKeepsPrimitivesForAfterTheRestore) {
  DebugRender::BeginContainer("A");
  DebugRender::AddSphere(kOrigin, 1, kRed, 1);
  DebugRender::EndContainer("A");
  provider->LoseDevice();
  EXPECT_FALSE(Renderer()->IsRestored());
  EXPECT_FALSE(Writer()->IsRestored());
  // A pass while the device is lost must neither crash nor drop the sphere, which is still
  // expected after the restore.
  DebugRender::RenderAllContainers();
  ASSERT_EQ(provider->RestoreDevice(), D3D_OK);
  EXPECT_TRUE(Renderer()->IsRestored());
  Clear();
  DebugRender::RenderAllContainers();
  EXPECT_EQ(MeshDraws(), 1u);
}

}  // namespace

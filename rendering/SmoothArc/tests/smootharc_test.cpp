// The smooth curve through the stand-in host: generation from linked control points, the
// length and distance queries, the links' rules, saved settings, and the curve's value and
// vector channels.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Daz_SmoothArc.h"
#include "Daz_SmoothArcScalar.h"
#include "Daz_SmoothArcTriplet.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Probes.h"
#include "Scene.h"
#include "SceneChannels.h"
#include "ScratchFolder.h"

using channelstest::ScratchPath;

namespace {

using Points = std::vector<D3DXVECTOR3>;

// Two unit segments meeting at a right angle: the length is 2, and the corner-cut coordinates are
// exact in binary, so tests can compare them without tolerance.
const Points kCorner = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};

// Holds one curve with all five links wired to channels the tests can write. Tests set inputs with
// Feed, let the curve read them with Frame, and then inspect the result.
struct CurveScene : ::testing::Test {
  PluginRegistry plugins;
  // The scene keeps a pointer to the registry. Members are destroyed in reverse order, so
  // declaring it second makes it go first.
  std::unique_ptr<R3oScene> scene;
  Daz_SmoothArc* arc = nullptr;
  Daz_FloatChannel *amount = nullptr, *current = nullptr, *refinement = nullptr, *closed = nullptr;
  PointList* points = nullptr;

  void SetUp() override {
    // Both plugin folder variables must be set, because a std::string cannot be built from the
    // null that getenv returns for an unset one.
    const std::string dir = std::getenv("CHANNELS_PLUGIN_DIR");
    std::string error;
    // The libraries have to be loaded before Make can create their channel types by name.
    for (const char* name : {"SmoothArc", "SmoothArcScalar", "SmoothArcTriplet"})
      ASSERT_TRUE(plugins.Load(dir + "/" + name + ".so", error)) << error;
    ASSERT_TRUE(plugins.Load(std::string(std::getenv("CHANNELS_TEST_PLUGIN_DIR")) + "/SmoothArcCounting.so", error))
        << error;
    scene.reset(new R3oScene(&plugins));
    arc = Make<Daz_SmoothArc>("Smooth Arc");
    amount = Make<Daz_FloatChannel>("Value");
    current = Make<Daz_FloatChannel>("Value");
    refinement = Make<Daz_FloatChannel>("Value");
    closed = Make<Daz_FloatChannel>("Value");
    points = static_cast<PointList*>(scene->Adopt(new PointList));
    // The list and the curve share this channel: the curve writes an index to it, and the list
    // uses that index to choose the vector it yields.
    points->SetChild(current, 0);
    Wire(arc);
    // Messages raised during setup are dropped so that a test sees only those it causes.
    globalEngine->ClearDebugMessages();
  }

  template <class T>
  T* Make(const std::string& type) {
    return channelstest::MakeChannel<T>(*scene, type);
  }

  // Kept apart from SetUp so that a second curve can share the same inputs and a test can restore
  // links it has removed.
  void Wire(Daz_SmoothArc* curve) {
    curve->SetChild(amount, Daz_SmoothArc::AmountLink);
    curve->SetChild(current, Daz_SmoothArc::CurrentPointLink);
    curve->SetChild(points, Daz_SmoothArc::PointVectorLink);
    curve->SetChild(refinement, Daz_SmoothArc::RefinementLink);
    curve->SetChild(closed, Daz_SmoothArc::ClosedLink);
  }

  // Sets the inputs only; the curve does not notice them until the next Frame. The amount follows
  // the list's size, so tests that want a mismatch overwrite it afterwards.
  void Feed(const Points& p, float r, float c) {
    points->SetItems(p);
    amount->SetFloat(static_cast<float>(p.size()));
    refinement->SetFloat(r);
    closed->SetFloat(c);
  }

  // One render pass in which the host calls the curve (it draws itself, reading its links).
  void Frame(std::vector<R3o_Channel*> calls = {}) {
    if (calls.empty()) calls.push_back(arc);
    scene->Frame(calls);
  }

  // Takes the curve as an argument so that curves loaded into another scene can be read the same
  // way.
  static Points Vertices(Daz_SmoothArc* curve) {
    Points out;
    for (int i = 0; i < curve->GetVertexCount(); ++i) out.push_back(curve->GetVertexPosition(DWORD(i)));
    return out;
  }
};

::testing::AssertionResult Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  // The tolerance applies to each coordinate separately, and a not-a-number coordinate fails
  // because its comparison is false.
  if (std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

}  // namespace

TEST_F(CurveScene, CornerCuttingGivesTheExpectedLineStrips) {
  struct Case {
    Points control;
    float refinement, closed;
    Points vertices;
  };
  // In the closed case with refinement 1, the wrapped list (1,1), (0,0), (1,0), (1,1), (0,0) is
  // cut into eight points running from (0.75,0.75) to (0.25,0.25), and both ends then move to
  // (0.5,0.5). The two-point case shows that refinement 3 adds nothing to a single segment.
  const Case cases[] = {
      {kCorner, 1, 0, {{0, 0, 0}, {0.25f, 0, 0}, {0.75f, 0, 0}, {1, 0.25f, 0}, {1, 0.75f, 0}, {1, 1, 0}}},
      {kCorner, 0, 1, {{0.5f, 0.5f, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 0.5f, 0}}},
      {kCorner,
       1,
       1,
       {{0.5f, 0.5f, 0}, {0.25f, 0.25f, 0}, {0.25f, 0, 0}, {0.75f, 0, 0}, {1, 0.25f, 0}, {1, 0.75f, 0},
        {0.75f, 0.75f, 0}, {0.5f, 0.5f, 0}}},
      {{{0, 0, 0}, {2, 0, 0}}, 3, 0, {{0, 0, 0}, {2, 0, 0}}},
      {kCorner, 0, 0, kCorner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.control.size() << " points, refinement " << c.refinement << ", closed "
                                    << c.closed);
    Feed(c.control, c.refinement, c.closed);
    Frame();
    EXPECT_EQ(arc->GetPolygonType(), D3DPT_LINESTRIP);
    EXPECT_EQ(Vertices(arc), c.vertices);  // exact: single precision, no contraction
    EXPECT_EQ(arc->GetIndexCount(), static_cast<int>(c.vertices.size()));
    EXPECT_EQ(arc->GetControlPointCount(), c.control.size());
  }
  // n points open give n * 2^r vertices.
  Feed({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}}, 2, 0);
  Frame();
  // Two passes take 5 points to 10 and then to 20.
  EXPECT_EQ(arc->GetVertexCount(), 20);
}

TEST_F(CurveScene, PositionsAlongThePolyline) {
  Feed(kCorner, 0, 0);
  Frame();
  // The distances below are chosen for a length of exactly 2, so the test stops here if that does
  // not hold.
  ASSERT_FLOAT_EQ(arc->GetLength(), 2.0f);
  struct Case {
    float d;
    D3DXVECTOR3 point, direction;
  };
  // The distance 1.0 lands on the corner and expects the direction of the segment arriving there,
  // (1,0,0), not of the one leaving it.
  const Case cases[] = {
      {1.5f, {1, 0.5f, 0}, {0, 1, 0}}, {1.0f, {1, 0, 0}, {1, 0, 0}},  {-1.0f, {0, 0, 0}, {1, 0, 0}},
      {5.0f, {1, 1, 0}, {0, 1, 0}},    {2.0f, {1, 1, 0}, {0, 1, 0}},  // d = the length: the end
      {std::nanf(""), {0, 0, 0}, {1, 0, 0}},                          // not a number: the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    // Starts from a value no case expects, so a direction left unwritten shows up as a failure.
    D3DXVECTOR3 direction(9, 9, 9);
    EXPECT_TRUE(Near(arc->GetPositionAt(c.d, &direction), c.point));
    EXPECT_TRUE(Near(direction, c.direction));
    // The direction is optional, and leaving it out must not change the point.
    EXPECT_TRUE(Near(arc->GetPositionAt(c.d, nullptr), c.point));
  }
  EXPECT_TRUE(Near(arc->GetControlPointPosition(2), D3DXVECTOR3(1, 1, 0)));
  EXPECT_TRUE(Near(arc->GetControlPointPosition(3), D3DXVECTOR3(0, 0, 0)));  // past the count
}

TEST_F(CurveScene, LinkValuesAreTruncatedAndCheckedAsTheCurveReadsThem) {
  Feed(kCorner, -2, 0.99f);  // refinement below 1 counts 0; closed below 1 is open
  Frame();
  EXPECT_EQ(Vertices(arc), kCorner);
  amount->SetFloat(2.9f);  // two points
  Frame();
  EXPECT_EQ(arc->GetVertexCount(), 2);
  // 1.9 is refused because the amount is compared with 2 before it is truncated, and not-a-number
  // because it fails every ordered comparison.
  for (float bad : {1.9f, -1.0f, std::nanf("")}) {
    SCOPED_TRACE(bad);
    // A full curve is built again each time, so the zero counts below come from the bad amount and
    // not from the previous turn.
    Feed(kCorner, 0, 0);
    Frame();
    ASSERT_EQ(arc->GetVertexCount(), 3);
    amount->SetFloat(bad);
    Frame();
    EXPECT_EQ(arc->GetVertexCount(), 0);
    EXPECT_EQ(arc->GetControlPointCount(), 0u);
  }
  // The lowest amount refused for being too large: 2^20 + 1 is exact in a float, and anything
  // under it truncates to at most 2^20.
  amount->SetFloat(float(Daz_SmoothArc::kMaxVertices) + 1.0f);  // too many points to read each pass
  Frame();
  EXPECT_EQ(arc->GetVertexCount(), 0);
  // Refinement and closed are not in this list because the curve keeps its held settings when
  // those links are missing.
  for (int link : {int(Daz_SmoothArc::CurrentPointLink), int(Daz_SmoothArc::PointVectorLink),
                   int(Daz_SmoothArc::AmountLink)}) {
    SCOPED_TRACE(link);
    Feed(kCorner, 0, 0);
    // Restores the link that the previous turn removed.
    Wire(arc);
    Frame();
    ASSERT_EQ(arc->GetVertexCount(), 3);
    arc->SetChild(nullptr, link);
    Frame();
    EXPECT_EQ(arc->GetVertexCount(), 0);
  }
}

TEST_F(CurveScene, UnchangedInputsGenerateNothingAndKeepTheStamp) {
  Feed(kCorner, 1, 0);
  Frame();
  // The stamp moves on each rebuild, so an equal stamp after further passes shows that none took
  // place.
  const DWORD stamp = arc->GetTimeStamp();
  Frame();
  Frame();
  EXPECT_EQ(arc->GetTimeStamp(), stamp);
  // Only the last point moves, from (1,1,0) to (1,2,0). Count, refinement and closed flag stay
  // equal, so the change must be found by comparing points.
  points->SetItems({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}});
  Frame();
  EXPECT_NE(arc->GetTimeStamp(), stamp);
  // An open curve ends exactly on its last control point, whatever the refinement.
  EXPECT_TRUE(Near(Vertices(arc).back(), D3DXVECTOR3(1, 2, 0)));
}

TEST_F(CurveScene, RefinementStopsBeforeTheVertexBound) {
  // Forty doublings would be far beyond memory. Pass 18 gives 786432 vertices, and the next would
  // need 1572864, more than the bound of 1048576, so the loop ends there.
  Feed(kCorner, 40, 0);
  Frame();
  // 3 * 2^r vertices: r = 18 is the last pass that stays within 2^20.
  EXPECT_EQ(arc->GetVertexCount(), 3 << 18);
}

TEST_F(CurveScene, TheGeometryIsTheCurvesOwn) {
  Feed(kCorner, 0, 0);
  Frame();
  // Each refused call asks for something different from the present curve, so any that got through
  // would change the vertices or the polygon type checked below.
  arc->SetVertexCount(10);
  arc->SetIndexCount(10);
  EXPECT_FALSE(arc->SetIndex(0, 1));
  EXPECT_FALSE(arc->SetVertexPosition(D3DXVECTOR3(5, 5, 5), 0));
  arc->SetPolygonType(D3DPT_TRIANGLELIST);
  EXPECT_EQ(Vertices(arc), kCorner);
  EXPECT_EQ(arc->GetPolygonType(), D3DPT_LINESTRIP);
  // The messages are compared as a whole list, which also fixes their order and shows that each
  // call raised exactly one.
  EXPECT_EQ(globalEngine->GetDebugMessages(1),
            (std::vector<std::string>{"Cannot set vertex count.", "Cannot set index count.", "Cannot set index.",
                                      "Cannot set vertex position.", "Cannot set polygon type."}));
}

TEST_F(CurveScene, SavedSettingsAndPointsComeBack) {
  Feed(kCorner, 1, 1);
  Frame();
  const std::string withChecks = ScratchPath("checks.r3o");
  std::string error;
  ASSERT_TRUE(scene->Save(withChecks, error)) << error;
  // No frame runs between the two saves, so the curve still holds its points; with checks off the
  // second file includes them.
  arc->SetChecksForUpdates(false);
  const std::string withPoints = ScratchPath("points.r3o");
  ASSERT_TRUE(scene->Save(withPoints, error)) << error;
  const Points expected = Vertices(arc);

  {
    // No frame is run in the loaded scene, so the vertices compared here can only come from
    // loading the saved points.
    R3oScene loaded(&plugins);
    ASSERT_TRUE(loaded.Load(withPoints, error)) << error;
    Daz_SmoothArc* copy = nullptr;
    for (R3o_Channel* c : loaded.Channels())
      if (!copy) copy = dynamic_cast<Daz_SmoothArc*>(c);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->GetChecksForUpdates());
    EXPECT_EQ(Vertices(copy), expected);
    // Loaded a second time, the channel holds the saved points once.
    ASSERT_TRUE(loaded.Reconfigure(copy, {}, error)) << error;
    EXPECT_EQ(copy->GetControlPointCount(), 3u);
    EXPECT_EQ(Vertices(copy), expected);
  }
  {
    R3oScene loaded(&plugins);
    ASSERT_TRUE(loaded.Load(withChecks, error)) << error;
    for (R3o_Channel* c : loaded.Channels())
      if (auto* copy = dynamic_cast<Daz_SmoothArc*>(c)) {
        EXPECT_TRUE(copy->GetChecksForUpdates());
        EXPECT_EQ(copy->GetControlPointCount(), 0u);  // "CPSZ" 0, no "CPTS": the links give them
        EXPECT_EQ(copy->GetVertexCount(), 0);
      }
  }
}

TEST_F(CurveScene, PointBlocksOfTheWrongSizeAreNotRead) {
  std::string why;
  // The count says three points, which need 36 bytes, but the block holds 24. The points are
  // refused while the CHCK flag from the same set of blocks still takes effect.
  ASSERT_TRUE(scene->Reconfigure(arc, {{"CHCK", {0}}, {"CPSZ", {3, 0, 0, 0}}, {"CPTS", std::vector<uint8_t>(24, 0)}},
                                 why))
      << why;
  EXPECT_EQ(arc->GetControlPointCount(), 0u);
  EXPECT_FALSE(arc->GetChecksForUpdates());
  std::vector<uint8_t> two(24, 0);
  const float x = 3.0f;
  // Byte 12 is where the second point begins, so this makes its x coordinate 3 and leaves the
  // first point at the origin.
  std::memcpy(&two[12], &x, 4);
  // Two points match the 24 bytes, so they load. The two-byte REFN is not the four bytes asked for
  // and must not stop the points from being read.
  ASSERT_TRUE(scene->Reconfigure(arc, {{"CPSZ", {2, 0, 0, 0}}, {"CPTS", two}, {"REFN", {0, 0}}}, why)) << why;
  EXPECT_EQ(Vertices(arc), (Points{{0, 0, 0}, {3, 0, 0}}));
}

TEST_F(CurveScene, TheValueChannelReportsLengthAndCounts) {
  auto* value = Make<Daz_SmoothArcScalar>("Smooth Arc Value");
  ASSERT_NE(value, nullptr);
  value->SetChild(arc, 0);
  Feed({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}}, 2, 0);
  // The curve runs once before its value is asked for, so it already has its points and vertices.
  Frame({arc});
  value->SetCurveValue(CurveControlPoints);
  // A new frame follows each mode change because the value channel recomputes only when its render
  // check passes.
  Frame({arc, value});
  EXPECT_EQ(value->GetFloat(), 5.0f);
  value->SetCurveValue(CurveVertices);
  Frame({arc, value});
  EXPECT_EQ(value->GetFloat(), 20.0f);
  value->SetCurveValue(CurveLength);
  Frame({arc, value});
  EXPECT_FLOAT_EQ(value->GetFloat(), arc->GetLength());
  value->SetChild(nullptr, 0);
  // Without a curve the value falls to 0 instead of keeping the last length.
  Frame({value});
  EXPECT_EQ(value->GetFloat(), 0.0f);
}

TEST_F(CurveScene, TheVectorChannelPicksPointsAndAsksOnlyWhenSomethingChanged) {
  std::string error;
  // The counting class is not declared here, so it is created by name and held as its base. Its
  // override still counts because the query is virtual.
  auto* counting = dynamic_cast<Daz_SmoothArc*>(scene->CreateChannel("Counting Arc", &error));
  ASSERT_NE(counting, nullptr) << error;
  Wire(counting);
  // RTLD_NOLOAD returns a handle to the library that is already loaded, so the function reads the
  // same counter the channel increments; it would yield null if the library were not loaded.
  auto queries = reinterpret_cast<int (*)()>(
      dlsym(dlopen((std::string(std::getenv("CHANNELS_TEST_PLUGIN_DIR")) + "/SmoothArcCounting.so").c_str(),
                   RTLD_NOW | RTLD_NOLOAD),
            "CountingArcQueries"));
  ASSERT_NE(queries, nullptr);
  auto* vector = Make<Daz_SmoothArcTriplet>("Smooth Arc Vector");
  auto* position = Make<Daz_FloatChannel>("Value");
  // The counting type is registered as based on the curve's type, which is what lets the link take
  // it.
  ASSERT_TRUE(vector->AcceptsChild(0, counting));
  vector->SetChild(counting, 0);
  vector->SetChild(position, 1);
  Feed(kCorner, 0, 0);

  position->SetFloat(1.5f);
  Frame({counting, vector});
  EXPECT_TRUE(Near(vector->GetVector(), D3DXVECTOR3(1, 0.5f, 0)));
  const int asked = queries();
  // Only a lower limit is set for the first query; the later checks compare against this starting
  // count.
  EXPECT_GE(asked, 1);
  for (int pass = 0; pass < 2; ++pass) {
    Frame({counting, vector});
    EXPECT_TRUE(Near(vector->GetVector(), D3DXVECTOR3(1, 0.5f, 0)));
  }
  EXPECT_EQ(queries(), asked);  // same position, same curve: no new query
  position->SetFloat(0.5f);
  Frame({counting, vector});
  EXPECT_TRUE(Near(vector->GetVector(), D3DXVECTOR3(0.5f, 0, 0)));
  // Moving the position costs exactly one more query.
  EXPECT_EQ(queries(), asked + 1);

  vector->SetCurveVector(CurveControlPoint);
  // The position is truncated to index 2, the last of the three control points.
  position->SetFloat(2.9f);
  Frame({counting, vector});
  EXPECT_TRUE(Near(vector->GetVector(), D3DXVECTOR3(1, 1, 0)));
  position->SetFloat(3.0f);  // past the count: the vector stays
  Frame({counting, vector});
  EXPECT_TRUE(Near(vector->GetVector(), D3DXVECTOR3(1, 1, 0)));
  vector->SetCurveVector(CurveVertex);
  // With refinement 0 the vertices are the control points, so vertex 1 is (1,0,0).
  position->SetFloat(1.0f);
  Frame({counting, vector});
  EXPECT_TRUE(Near(vector->GetVector(), D3DXVECTOR3(1, 0, 0)));

  globalEngine->ClearDebugMessages();
  // The refused write must leave the vector picked from the curve in place.
  vector->SetVector(D3DXVECTOR3(7, 7, 7));
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "Cannot set vector.");
  EXPECT_TRUE(Near(vector->GetVector(), D3DXVECTOR3(1, 0, 0)));
}

TEST_F(CurveScene, ModesAreSavedWithTheChannels) {
  auto* value = Make<Daz_SmoothArcScalar>("Smooth Arc Value");
  auto* vector = Make<Daz_SmoothArcTriplet>("Smooth Arc Vector");
  std::string why;
  // The blocks hold four bytes, lowest first: 2 selects the vertex count here, and 1 the control
  // point below.
  ASSERT_TRUE(scene->Reconfigure(value, {{"CVAL", {2, 0, 0, 0}}}, why)) << why;
  ASSERT_TRUE(scene->Reconfigure(vector, {{"CVEC", {1, 0, 0, 0}}}, why)) << why;
  EXPECT_EQ(value->GetCurveValue(), CurveVertices);
  EXPECT_EQ(vector->GetCurveVector(), CurveControlPoint);
  ASSERT_TRUE(scene->Reconfigure(value, {{"CVAL", {1, 0}}}, why)) << why;  // the wrong size: kept
  EXPECT_EQ(value->GetCurveValue(), CurveVertices);
}

TEST(CurveDemo, TheSceneDrawsBothCurvesAndShowsTheOpenOnesLengthAndPoint) {
  const std::string out = ScratchPath("shown.txt");
  // The host runs as a separate process. Paths are quoted for the shell so that spaces survive,
  // and both output streams go to the file that is read back.
  const std::string command = std::string("'") + SCENEHOST_PATH + "' run '" + std::getenv("CHANNELS_SOURCE_DIR") +
                              "/scenes/curves/scene.txt' --out '" + channelstest::ScratchFolder() + "' >'" + out +
                              "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream shown(out);
  std::string name, kind;
  // Starting from zero makes a failed read visible, since zero lies outside the ranges checked for
  // length and x.
  float length = 0, x = 0, y = 0, z = 0;
  shown >> name >> kind >> length;
  EXPECT_EQ(name, "length");
  EXPECT_GT(length, 10.0f);  // longer than the zig-zag's chords would be after rounding
  // Cutting a corner replaces two sides of a triangle with its third, so the curve must be shorter
  // than 4 * sqrt(17), about 16.49.
  EXPECT_LT(length, 4 * std::sqrt(17.0f));  // and shorter than the zig-zag itself
  shown >> name >> kind >> x >> y >> z;
  EXPECT_EQ(name, "along");
  EXPECT_GT(x, -5.0f);
  EXPECT_LT(x, -3.5f);
  // Only the picture's presence is checked, not its content.
  std::ifstream picture(ScratchPath("curves.png"), std::ios::binary);
  EXPECT_TRUE(picture.good());
}

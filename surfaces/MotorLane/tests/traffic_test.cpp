// Roads, the road network's drawing, the traffic data channels and the traffic stand-in,
// through the stand-in host with real curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "D3DDeviceProvider.h"
#include "Daz_MotorLane.h"
#include "Daz_MotorLaneRoute.h"
#include "Daz_MotorOverseer.h"
#include "Daz_MotorScalar.h"
#include "Daz_MotorTransform.h"
#include "Daz_MotorUnit.h"
#include "Daz_SmoothArc.h"
#include "Daz_Traffic.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Probes.h"
#include "Scene.h"
#include "SceneChannels.h"
#include "ScratchFolder.h"
#include "d3d9software.h"

using channelstest::ScratchPath;

namespace {

// Stands in for a drawable object and counts how often it is called.
class Counter : public Daz_FloatChannel {
 public:
  void CallChannel() override { ++calls; }
  int calls = 0;
};

// Members are destroyed in reverse order, so the scene and its channels go before the registry
// that loaded the plugins they come from.
struct TrafficScene : ::testing::Test {
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  d3d9::SoftwareDevice* device = nullptr;

  void SetUp() override {
    // The variable has to be set, because a std::string cannot be built from the null that getenv
    // returns otherwise.
    const std::string dir = std::getenv("CHANNELS_PLUGIN_DIR");
    std::string error;
    for (const char* name : {"SmoothArc", "MotorLane", "MotorLaneRoute", "MotorOverseer", "MotorTransform", "MotorUnit",
                             "MotorScalar", "Traffic"})
      ASSERT_TRUE(plugins.Load(dir + "/" + name + ".so", error)) << error;
    scene.reset(new R3oScene(&plugins));
  }

  // Kept out of SetUp() so that a test can create roads while no device exists yet.
  void AddDevice() {
    device = d3d9::SoftwareDevice::From(AddD3DDeviceProvider(*scene)->GetD3DDevice());
    ASSERT_NE(device, nullptr);
  }

  template <class T>
  T* Make(const std::string& type) {
    return channelstest::MakeChannel<T>(*scene, type);
  }

  Daz_FloatChannel* Value(float v) { return channelstest::MakeValue(*scene, v); }

  // A curve through the points, without refinement, generated at once.
  Daz_SmoothArc* Curve(const std::vector<D3DXVECTOR3>& points) {
    auto* curve = Make<Daz_SmoothArc>("Smooth Arc");
    // The same index channel is linked to the curve and to the point list: the curve sets it and
    // the list answers with the point at that position.
    auto* index = Value(0);
    auto* list = static_cast<PointList*>(scene->Adopt(new PointList));
    list->SetItems(points);
    list->SetChild(index, 0);
    curve->SetChild(Value(float(points.size())), Daz_SmoothArc::AmountLink);
    curve->SetChild(index, Daz_SmoothArc::CurrentPointLink);
    curve->SetChild(list, Daz_SmoothArc::PointVectorLink);
    // One frame generates the curve, so its length and end can be read as soon as this returns.
    scene->Frame({curve});
    return curve;
  }

  // A null curve leaves the link empty, for the tests of roads without one.
  Daz_MotorLane* Road(Daz_SmoothArc* curve) {
    auto* road = Make<Daz_MotorLane>("Motor Lane");
    if (curve) road->SetChild(curve, Daz_MotorLane::CurveLink);
    return road;
  }

  // The draws since the last look: (type, fvf) pairs.
  std::vector<std::pair<D3DPRIMITIVETYPE, DWORD>> Draws() {
    std::vector<std::pair<D3DPRIMITIVETYPE, DWORD>> out;
    for (const d3d9::DrawCall& d : device->Draws()) out.emplace_back(d.type, d.fvf);
    // Cleared after copying, so the next call reports only what was drawn since this one.
    device->ClearDraws();
    return out;
  }
};

// A straight line of length 10 along x, which keeps the expected stop points easy to work out.
const std::vector<D3DXVECTOR3> kTen = {{0, 0, 0}, {10, 0, 0}};

}  // namespace

TEST_F(TrafficScene, StopPointTailAndSignalsAreReadOnEveryCall) {
  Daz_MotorLane* road = Road(Curve(kTen));
  ASSERT_FLOAT_EQ(road->GetCurve()->GetLength(), 10.0f);
  EXPECT_FLOAT_EQ(road->GetStopPoint(), 10.0f);  // no head: the curve's length
  auto* head = Value(2);
  road->SetChild(head, Daz_MotorLane::HeadLink);
  // Pairs of head distance and stop point on a road of length 10: 2 leaves 8, a head as long as
  // the road or longer gives the full 10, and a negative head or one that is not a number gives 0.
  const std::pair<float, float> heads[] = {{2, 8}, {12, 10}, {10, 10}, {-1, 0}, {std::nanf(""), 0}, {0, 10}};
  for (auto [h, stop] : heads) {
    head->SetFloat(h);
    EXPECT_FLOAT_EQ(road->GetStopPoint(), stop) << h;
  }
  auto* tail = Value(-3);
  road->SetChild(tail, Daz_MotorLane::TailLink);
  EXPECT_EQ(road->GetTail(), 0.0f);
  tail->SetFloat(4);
  EXPECT_EQ(road->GetTail(), 4.0f);

  // The linked tail still holds 4, yet a road without a curve answers 0 for both distances.
  Daz_MotorLane* bare = Road(nullptr);
  bare->SetChild(tail, Daz_MotorLane::TailLink);
  EXPECT_EQ(bare->GetTail(), 0.0f);
  EXPECT_EQ(bare->GetStopPoint(), 0.0f);

  // A signal counts as 1 only from 1.0 upwards, so 0.5 reads as 0.
  road->SetChild(Value(0.5f), Daz_MotorLane::SignalLink, 0);
  road->SetChild(Value(1.0f), Daz_MotorLane::SignalLink, 1);
  EXPECT_EQ(road->GetTrafficSignal(0), 0);
  EXPECT_EQ(road->GetTrafficSignal(1), 1);
  EXPECT_EQ(road->GetTrafficSignal(2), 1);  // no signal there
}

// Each road with a curve adds two draws, so the number of draws tells how many roads the walk
// visited. Both networks contain loops, and the walk has to end without drawing a road twice.
TEST_F(TrafficScene, EveryReachableRoadIsDrawnOncePerPath) {
  AddDevice();
  Daz_MotorLane* a = Road(Curve(kTen));
  Daz_MotorLane* b = Road(Curve({{10, 0, 0}, {10, 0, 10}}));
  Daz_MotorLane* c = Road(Curve({{10, 0, 10}, {0, 0, 0}}));
  a->SetChild(b, Daz_MotorLane::AdjoiningLink, 0);
  b->SetChild(a, Daz_MotorLane::AdjoiningLink, 0);
  device->ClearDraws();
  a->RenderPath();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 4u);  // each road: its line strip, then its stop line
  for (size_t i = 0; i < draws.size(); ++i) EXPECT_EQ(draws[i].first, i % 2 ? D3DPT_LINELIST : D3DPT_LINESTRIP);
  // A loop of three, with an empty list position on the way.
  b->SetChild(nullptr, Daz_MotorLane::AdjoiningLink, 0);
  // Position 0 was just emptied and c sits at position 1, so the walk has to step over a null road
  // to reach it.
  b->SetChild(c, Daz_MotorLane::AdjoiningLink, 1);
  c->SetChild(a, Daz_MotorLane::AdjoiningLink, 0);
  a->RenderPath();
  EXPECT_EQ(Draws().size(), 6u);
  // A road without a curve still draws those that adjoin it.
  Daz_MotorLane* bare = Road(nullptr);
  bare->SetChild(c, Daz_MotorLane::AdjoiningLink, 0);
  // The bare road adds no draw of its own; the six come from c, a and b.
  bare->RenderPath();
  EXPECT_EQ(Draws().size(), 6u);
}

// The bend separates the curve's final direction from the overall one: only the last segment,
// along z, may decide how the stop line is turned.
TEST_F(TrafficScene, TheStopLineIsAUnitAcrossTheCurvesEnd) {
  AddDevice();
  Daz_MotorLane* road = Road(Curve({{0, 0, 0}, {4, 0, 0}, {4, 0, 6}}));
  device->ClearDraws();
  road->RenderPath();
  ASSERT_EQ(device->Draws().size(), 2u);
  const d3d9::DrawCall& line = device->Draws()[1];
  EXPECT_EQ(line.kind, d3d9::DrawCall::PrimitiveUP);
  EXPECT_EQ(line.type, D3DPT_LINELIST);
  EXPECT_EQ(line.primitiveCount, 1u);
  EXPECT_EQ(line.stride, 12u);
  EXPECT_EQ(line.fvf, DWORD(D3DFVF_XYZ));
  // Two positions of three floats each, 12 bytes apiece.
  ASSERT_EQ(line.vertexBytes.size(), 24u);
  float v[6];
  std::memcpy(v, line.vertexBytes.data(), 24);
  // The last segment runs along +z: the line lies along x through (4, 0, 6).
  EXPECT_FLOAT_EQ(v[0], 3.5f);
  EXPECT_FLOAT_EQ(v[3], 4.5f);
  for (int i : {1, 4}) EXPECT_FLOAT_EQ(v[i], 0.0f);
  for (int i : {2, 5}) EXPECT_FLOAT_EQ(v[i], 6.0f);
}

TEST_F(TrafficScene, TheStopLineSetsItsOwnVertexFormat) {
  AddDevice();
  Daz_MotorLane* drawn = Road(Curve(kTen));
  // An empty curve sets no vertex format of its own, so whatever was set before it would still
  // apply when the stop line is drawn.
  auto* empty = Make<Daz_SmoothArc>("Smooth Arc");  // no links: draws nothing
  Daz_MotorLane* onEmpty = Road(empty);
  device->ClearDraws();
  drawn->RenderPath();
  // A billboard draw leaves a 24-byte format behind; the road on an empty curve follows.
  const float quad[2][6] = {};
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, quad, 24);
  onEmpty->RenderPath();
  const auto draws = Draws();
  // The first road gives two draws, the point list one, and the road on the empty curve only its
  // stop line.
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[1], std::make_pair(D3DPT_LINELIST, DWORD(D3DFVF_XYZ)));
  EXPECT_EQ(draws[3], std::make_pair(D3DPT_LINELIST, DWORD(D3DFVF_XYZ)));
}

// The road finds no device when it is constructed or first drawn, and has to ask the engine again
// on a later draw.
TEST_F(TrafficScene, ARoadMadeBeforeTheProviderTakesTheDeviceWhenItFirstDraws) {
  Daz_MotorLane* road = Road(Curve(kTen));
  road->RenderPath();  // no device: no stop line, nothing else goes wrong
  AddDevice();
  device->ClearDraws();
  road->RenderPath();
  EXPECT_EQ(Draws().back().first, D3DPT_LINELIST);
}

// Streaming draws the road again on every call, a strip and a stop line each time, so two calls
// within one pass give four draws. The road link itself is read again only once a new pass begins.
TEST_F(TrafficScene, TheRouteReadsItsRoadOncePerPassAndDrawsOnEveryCall) {
  AddDevice();
  auto* route = Make<Daz_MotorLaneRoute>("Motor Lane Route");
  Daz_MotorLane* a = Road(Curve(kTen));
  Daz_MotorLane* b = Road(Curve({{0, 0, 0}, {0, 0, 3}, {3, 0, 3}}));
  route->SetChild(a, 0);
  device->ClearDraws();
  globalEngine->BeginRenderPass();
  route->StreamVertexData();
  route->SetChild(b, 0);
  route->StreamVertexData();  // same pass: still road a
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 4u);
  globalEngine->BeginRenderPass();
  route->StreamVertexData();
  EXPECT_EQ(Draws().size(), 2u);
  EXPECT_EQ(route->GetChannelType()->baseGuid, HostTypes::ObjectData);
}

TEST_F(TrafficScene, VehicleKindsManagerMatrixAndRoadCounts) {
  auto* unit = Make<Daz_MotorUnit>("Motor Unit");
  // Without a link the occurrence is 1, whereas a linked 0 stays 0 and a negative value is raised
  // to 0.
  EXPECT_EQ(unit->GetOccurrence(), 1.0f);
  auto* often = Value(0);
  unit->SetChild(often, Daz_MotorUnit::OccurrenceLink);
  for (auto [set, read] : {std::pair<float, float>{0, 0}, {-2, 0}, {0.25f, 0.25f}}) {
    often->SetFloat(set);
    EXPECT_EQ(unit->GetOccurrence(), read) << set;
  }
  unit->SetChild(Value(-1), Daz_MotorUnit::RadiusLink);
  EXPECT_EQ(unit->GetRadius(), 0.0f);
  // The velocity link is still empty, which reads as 0.
  EXPECT_EQ(unit->GetMaxVelocity(), 0.0f);
  unit->Do();  // no object: nothing
  auto* drawn = static_cast<Counter*>(scene->Adopt(new Counter));
  unit->SetChild(drawn, Daz_MotorUnit::ObjectLink);
  unit->Do();
  EXPECT_EQ(drawn->calls, 1);
  EXPECT_EQ(unit->GetChildCreateType(Daz_MotorUnit::ObjectLink)->argument, 2);

  auto* transform = Make<Daz_MotorTransform>("Motor Transform");
  D3DXMATRIX identity, moved;
  D3DXMatrixIdentity(&identity);
  // The transform has no link to the manager. It gives the identity until one exists, and
  // afterwards the matrix that manager currently holds.
  EXPECT_EQ(transform->GetMatrix(), identity);  // no manager yet
  auto* manager = Make<Daz_MotorOverseer>("MotorOverseer");
  EXPECT_EQ(manager->GetChannelType()->flags, 1u);
  EXPECT_EQ(transform->GetMatrix(), identity);
  D3DXMatrixTranslation(&moved, 1, 2, 3);
  manager->SetCurrentMatrix(moved);
  transform->SetMatrix(identity);  // its own matrix is not what it gives
  EXPECT_EQ(transform->GetMatrix(), moved);
}

// The road is 20 long with a head of 5, so vehicles must stop at 15. At 0.1 s a frame, the 3 s of
// red last 30 frames of the simulation. The trace it writes is then checked against the counts
// read during the run.
TEST_F(TrafficScene, VehiclesQueueAtARedSignalAndTheCountsAgreeWithTheTrace) {
  // One straight road of 20 m, its stop point 5 m before the end, a signal red for 3 s.
  Daz_MotorLane* road = Road(Curve({{0, 0, 0}, {20, 0, 0}}));
  road->SetChild(Value(5), Daz_MotorLane::HeadLink);
  // One value channel serves both sides: the simulation switches it as its signal and the road
  // reads it as its own.
  auto* signal = Value(1);
  road->SetChild(signal, Daz_MotorLane::SignalLink);
  auto* car = Make<Daz_MotorUnit>("Motor Unit");
  car->SetChild(Value(0.5f), Daz_MotorUnit::RadiusLink);
  car->SetChild(Value(10), Daz_MotorUnit::VelocityLink);
  car->SetChild(Value(2), Daz_MotorUnit::OccurrenceLink);
  auto* traffic = Make<Daz_Traffic>("Traffic");
  auto* trace = Make<Daz_StringChannel>("Text");
  const std::string tracePath = ScratchPath("trace.txt");
  trace->SetString(tracePath.c_str());
  traffic->SetChild(road, Daz_Traffic::RoadsLink);
  traffic->SetChild(car, Daz_Traffic::VehiclesLink);
  traffic->SetChild(Value(0.1f), Daz_Traffic::FrameTimeLink);
  traffic->SetChild(Value(3), Daz_Traffic::SignalCycleLink);
  traffic->SetChild(signal, Daz_Traffic::SignalsLink);
  traffic->SetChild(trace, Daz_Traffic::TraceLink);
  traffic->SetChild(Make<Daz_MotorOverseer>("MotorOverseer"), Daz_Traffic::ManagerLink);
  auto* count = Make<Daz_MotorScalar>("Motor Scalar");
  count->SetChild(traffic, Daz_MotorScalar::TrafficLink);
  count->SetChild(road, Daz_MotorScalar::RoadLink);

  std::vector<unsigned> counts;
  for (int frame = 1; frame <= 60; ++frame) {
    scene->Frame({traffic});
    // Read before the extra call below, so the count belongs to the first of the two simulation
    // frames in this pass.
    const float seen = count->GetFloat();
    traffic->CallChannel();  // the stand-in moves on within the pass: the count stays
    EXPECT_EQ(count->GetFloat(), seen);
    counts.push_back(static_cast<unsigned>(seen));
  }
  std::ifstream in(tracePath);
  std::string line;
  // The heading has to be taken off first, since the numeric reads below would fail on it.
  std::getline(in, line);
  EXPECT_EQ(line, "# frame vehicle road distance x y z waiting");
  std::map<long, unsigned> perFrame;
  bool queued = false, passed = false;
  long frame, vehicle;
  int roadIndex, waiting;
  float distance, x, y, z;
  while (in >> frame >> vehicle >> roadIndex >> distance >> x >> y >> z >> waiting) {
    // Each line of the trace is one vehicle in one frame, so counting lines gives the number of
    // vehicles on the road.
    ++perFrame[frame];
    EXPECT_EQ(roadIndex, 0);
    // Red during the first 3 s: the stand-in's frames 1 to 30 (two of its frames per pass here).
    if (frame <= 30) {
      EXPECT_LE(distance, 15.0f + 1e-4f) << "frame " << frame << " vehicle " << vehicle;
    }
    if (frame <= 30 && waiting) queued = true;
    // Needed besides the limit above, which a simulation whose vehicles never moved on would also
    // satisfy.
    if (frame > 30 && distance > 15.0f) passed = true;
  }
  EXPECT_TRUE(queued);
  // Each pass showed the count after its first stand-in frame (odd frames of the stand-in).
  for (int pass = 0; pass < 60; ++pass) EXPECT_EQ(counts[size_t(pass)], perFrame[2 * pass + 1]) << pass;
  EXPECT_TRUE(passed);  // once green, the queue moves past the stop point
}

// Runs the demo scene in the host program as a process of its own and judges it by the values it
// prints and the files it leaves.
TEST(TrafficDemo, TheSceneRunsItsVehiclesRoundTheLoop) {
  const std::string folder = channelstest::ScratchFolder();
  // The paths are quoted for the shell, so folders with spaces in their names work. Error output
  // goes into the same file as the values.
  const std::string command = std::string("'") + SCENEHOST_PATH + "' run '" + std::getenv("CHANNELS_SOURCE_DIR") +
                              "/scenes/traffic/scene.txt' --out '" + folder + "' >'" + folder + "/shown.txt' 2>&1";
  // A status other than zero ends the test here, before any output is read.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream shown(folder + "/shown.txt");
  std::map<std::string, float> values;
  std::string name, kind;
  float value;
  while (shown >> name >> kind >> value) values[name] = value;
  // A name that was never printed reads as 0 from the map and so fails these checks too.
  EXPECT_GT(values["onA"] + values["onB"] + values["onC"], 3.0f);
  EXPECT_GT(values["onC"], 0.0f);  // some came all the way round
  EXPECT_GT(values["carDrawn"], 0.0f);
  EXPECT_GT(values["vanDrawn"], 0.0f);
  std::ifstream trace(folder + "/trace.txt"), picture(folder + "/roads.png");
  // Only that both files exist and open is checked, not what they contain.
  EXPECT_TRUE(trace.good());
  EXPECT_TRUE(picture.good());
}

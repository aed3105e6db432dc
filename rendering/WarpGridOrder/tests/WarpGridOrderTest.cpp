// The calibration command through the stand-in host, and the parameter search.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "BuiltinChannels.h"
#include "Daz_WarpGrid.h"
#include "ParameterTweaker.h"
#include "ScratchFolder.h"
#include "Scene.h"
#include "WarpGridOrder.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kPi = 3.14159274f;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// OrderScene loads the plugin, creates the command channel, puts it into the named mode and fills
// its links, so a test can work by link number alone. The mode has to be set first because it
// decides how many links there are and which types they accept.
struct OrderScene {
  explicit OrderScene(const char* command) {
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/WarpGridOrder.so", error)) << error;
    order = static_cast<WarpGridOrder*>(scene.CreateChannel(WarpGridOrder::TypeGuid()));
    EXPECT_EQ(order->CCI_SetMode(command), 0);
    for (int i = 0; i < order->GetChildCount(); ++i) {
      // A link that does not accept a value vector gets a plain float channel. Set, Get and
      // GetVector cast without a check, so a test must use the one that matches the link's type.
      const bool vector = order->GetChildCreateType(i)->acceptedType.typeGuid == HostTypes::ValueVector;
      R3o_Channel* child = scene.CreateChannel(vector ? HostTypes::ValueVector : HostTypes::Value);
      EXPECT_TRUE(order->SetChild(child, i));
      links.push_back(child);
    }
  }
  void Set(int link, float v) { static_cast<Daz_FloatChannel*>(links[link])->SetFloat(v); }
  void Set(int link, D3DXVECTOR3 v) { static_cast<Daz_VectorChannel*>(links[link])->SetVector(v); }
  float Get(int link) { return static_cast<Daz_FloatChannel*>(links[link])->GetFloat(); }
  D3DXVECTOR3 GetVector(int link) { return static_cast<Daz_VectorChannel*>(links[link])->GetVector(); }
  void Call() { scene.Frame({order}); }

  // Members are destroyed in reverse order, so the registry, declared first, outlives the scene
  // that holds a pointer to it.
  PluginRegistry plugins;
  R3oScene scene{&plugins};
  WarpGridOrder* order = nullptr;
  std::vector<R3o_Channel*> links;
};

// A tweaker over one or two plain values, counting and recording its evaluations.
struct Recording : ParameterTweaker {
  explicit Recording(std::function<float(float)> f) : cost(std::move(f)) {}
  float GetCost() override {
    // The search writes x through the pointer given to AddParameter before it asks for the cost,
    // so seen lists the sampled positions in order.
    seen.push_back(x);
    return cost(x);
  }
  std::function<float(float)> cost;
  std::vector<float> seen;
  float x = 0;
};

// The nine parameters of a projector below the eye, looking at the screen ahead.
const float kKnown[9] = {5, 0.2f, 10, 8, 2.5f, 50, 38, 4, 3};
const float kMin[9] = {-30, -1, -30, -20, 1, 30, 20, -10, -10};
const float kMax[9] = {30, 1, 30, 20, 4, 70, 50, 10, 10};
const D3DXVECTOR3 kCamera(0, 0, 0), kCameraAt(0, 0, 3), kCameraFov(70, 50, 0);
const float kRadius = 3;

D3DXVECTOR2 SeenUnder(const float* p, D3DXVECTOR2 uv) {
  // The angles p[0], p[2] and p[3] are kept in degrees and converted here, while the fields of
  // view p[5] and p[6] are passed on as they are.
  const CylinderPlacement placed =
      ConvertCylinderParameters(Radians(p[0]), p[1], Radians(p[2]), Radians(p[3]), p[4], 0, 0, kRadius);
  return Daz_WarpGrid::ProjUV2CamUV(uv, placed.projectorPosition, placed.projectorLookAt, kCamera, kCameraAt,
                                    D3DXVECTOR3(p[5], p[6], 0), kCameraFov, kRadius, p[7], p[8]);
}

// The shifts under the start set that make the reference points land where the known set puts
// them: a small Newton root find per point.
void ShiftsFor(const float* known, const float* start, D3DXVECTOR2* shifts) {
  for (int k = 0; k < 8; ++k) {
    const D3DXVECTOR2 ref = DistortionParameterTweaker::kReference[k];
    const D3DXVECTOR2 goal = SeenUnder(known, ref);
    D3DXVECTOR2 s(0, 0);
    // Newton's method solves SeenUnder(start, ref + s) = goal for s. The two partial derivatives
    // come from moving s by 0.001 along one axis at a time.
    for (int it = 0; it < 30; ++it) {
      const D3DXVECTOR2 f = SeenUnder(start, ref + s) - goal;
      const float h = 1e-3f;
      const D3DXVECTOR2 dx = (SeenUnder(start, ref + s + D3DXVECTOR2(h, 0)) - SeenUnder(start, ref + s)) / h;
      const D3DXVECTOR2 dy = (SeenUnder(start, ref + s + D3DXVECTOR2(0, h)) - SeenUnder(start, ref + s)) / h;
      // dx and dy are the columns of a 2x2 matrix, and the update multiplies f by its inverse, so
      // they must not be parallel. With dx = (2, 0), dy = (0, 4) and f = (0.2, 0.4), det is 8 and
      // s moves back by (0.1, 0.1).
      const float det = dx.x * dy.y - dy.x * dx.y;
      s -= D3DXVECTOR2((dy.y * f.x - dy.x * f.y) / det, (-dx.y * f.x + dx.x * f.y) / det);
    }
    shifts[k] = s;
  }
}

}  // namespace

TEST(WarpGridOrder, CommandsAndTheirLinks) {
  OrderScene s("CalcCameraParameters");
  ChannelType* type = s.order->GetChannelType();
  EXPECT_STREQ(type->name, "WarpGridOrder");
  EXPECT_EQ(type->baseGuid, WarpGridOrder::TypeGuid());
  EXPECT_STREQ(s.order->GetPrefix(), "WGOC_");
  ASSERT_EQ(s.order->CCI_GetModes(), 3u);  // the commands after the undefined one
  EXPECT_STREQ(s.order->GetModeDesc(0), "this is undefined mode");
  EXPECT_STREQ(s.order->GetModeDesc(3), "ConvertParameters");
  EXPECT_EQ(s.order->GetChildCount(), 11);
  EXPECT_STREQ(s.order->GetChildCreateType(8)->linkName, "Projector Index");
  EXPECT_EQ(s.order->GetChildCreateType(8)->flag2, 1);
  EXPECT_EQ(s.order->CCI_SetMode("AutoConfigParameters"), 0);
  // The 42 links are three leading ones, nine triples of minimum, maximum and value at 3 to 29,
  // three more at 30 to 32, and nine tweak switches from 33. Parameter i has its value at 5 + 3i,
  // which gives 5 for the first and 29 for the last.
  EXPECT_EQ(s.order->GetChildCount(), 42);
  EXPECT_STREQ(s.order->GetChildCreateType(5)->linkName, "ProjLookatAngX");
  EXPECT_STREQ(s.order->GetChildCreateType(29)->linkName, "ProjRoll");
  EXPECT_STREQ(s.order->GetChildCreateType(31)->linkName, "DistortionPoint Array");
  EXPECT_STREQ(s.order->GetChildCreateType(41)->linkName, "Tweak ProjRoll");
  EXPECT_EQ(s.order->CCI_SetMode("ConvertParameters"), 0);
  EXPECT_STREQ(s.order->GetChildCreateType(10)->linkName, "out: Camera Lookat");
  EXPECT_EQ(s.order->GetFloat(), 0.0f);

  // A saved scene keeps the command.
  const std::string path = channelstest::ScratchPath("order.scene");
  std::string error;
  ASSERT_TRUE(s.scene.Save(path, error)) << error;
  // Loading goes into a second registry and scene, so nothing can be carried over from the first.
  // The plugin is loaded before the file so that the saved channel's type is known, and the
  // channel is then found by its prefix plus the command name.
  PluginRegistry plugins;
  R3oScene loaded(&plugins);
  ASSERT_TRUE(plugins.Load(DefaultPluginFolder() + "/WarpGridOrder.so", error));
  ASSERT_TRUE(loaded.Load(path, error)) << error;
  auto* back = static_cast<WarpGridOrder*>(loaded.FindByName("WGOC_ConvertParameters"));
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->GetCurrModeName(), "ConvertParameters");
  EXPECT_EQ(back->GetChildCount(), 11);
}

TEST(WarpGridOrder, AngularBounds) {
  struct Case {
    std::vector<D3DXVECTOR2> angles;
    D3DXVECTOR2 lo, hi;
  };
  // The bounds describe an arc, so lo.x may be the larger number: 350 and 10 degrees give a 20
  // degree arc starting at 350, in either input order. Elevation is bounded separately as a plain
  // minimum and maximum. An entry that is not a number is skipped.
  const Case table[] = {
      {{{Radians(350), 0}, {Radians(10), 0}}, {Radians(350), 0}, {Radians(10), 0}},
      {{{Radians(10), 0.1f}, {Radians(350), -0.2f}}, {Radians(350), -0.2f}, {Radians(10), 0.1f}},
      {{{3.0f, 0}, {-3.0f, 0}}, {3.0f, 0}, {-3.0f, 0}},  // across +-pi
      {{{1, 0}, {kNaN, kNaN}, {2, 0.5f}}, {1, 0}, {2, 0.5f}},
  };
  for (const Case& c : table) {
    D3DXVECTOR2 lo, hi;
    WarpGridOrder::GetAngularBounds(c.angles, lo, hi);
    EXPECT_FLOAT_EQ(lo.x, c.lo.x);
    EXPECT_FLOAT_EQ(lo.y, c.lo.y);
    EXPECT_FLOAT_EQ(hi.x, c.hi.x);
    EXPECT_FLOAT_EQ(hi.y, c.hi.y);
  }
  // Wrap brings an angle to its equivalent within half a turn of zero: 340 degrees becomes -20,
  // and -200 becomes 160.
  EXPECT_NEAR(WarpGridOrder::Wrap(Radians(340)), Radians(-20), 1e-6);
  EXPECT_NEAR(WarpGridOrder::Wrap(Radians(-200)), Radians(160), 1e-6);
  const D3DXVECTOR3 ahead = WarpGridOrder::DirectionFromYawPitch(0.4f, 0.3f);
  EXPECT_NEAR(ahead.x, std::sin(0.4f) * std::cos(0.3f), 1e-6);
  EXPECT_NEAR(ahead.y, std::sin(0.3f), 1e-6);
  // The point lies almost exactly along -x, which must read as about 270 degrees and not -90,
  // because the azimuth is reported from zero upward.
  EXPECT_NEAR(WarpGridOrder::PointToAngles(D3DXVECTOR3(-1, 0, 0.001f), {0, 0, 0}).x, Radians(270), 1e-2);
}

TEST(WarpGridOrder, CameraParameters) {
  // No projector: nothing written.
  for (float count : {0.0f, -1.0f}) {
    OrderScene s("CalcCameraParameters");
    s.Set(7, count);
    // The outputs are given recognisable values first, so a write of zeros would also be noticed.
    s.Set(8, 5.0f);
    s.Set(9, D3DXVECTOR3(1, 2, 3));
    s.Call();
    EXPECT_EQ(s.Get(8), 5.0f);
    EXPECT_EQ(s.GetVector(9), D3DXVECTOR3(1, 2, 3));
  }
  // One projector at the eye looking at (0, 0, r): the eye gets its frustum.
  OrderScene s("CalcCameraParameters");
  s.Set(1, D3DXVECTOR3(0, 0, 3));
  s.Set(2, D3DXVECTOR3(40, 30, 0));
  s.Set(4, 3.0f);
  s.Set(7, 1.0f);
  s.Call();
  const D3DXVECTOR3 at = s.GetVector(9), fov = s.GetVector(10);
  EXPECT_NEAR(at.x, 0, 1e-4);
  EXPECT_NEAR(at.y, 0, 1e-4);
  EXPECT_NEAR(at.z, 3, 1e-4);
  // With a single projector at the eye, the covering frustum is that projector's own, so its 40 by
  // 30 degrees come back unchanged.
  EXPECT_NEAR(fov.x, 40, 1e-3);
  EXPECT_NEAR(fov.y, 30, 1e-3);
  // Missing a link: nothing happens.
  s.Set(9, D3DXVECTOR3(7, 7, 7));
  // One empty link is enough to end this command, so the marker written to the look-at output must
  // survive the call.
  s.order->SetChild(nullptr, 3);
  s.Call();
  EXPECT_EQ(s.GetVector(9), D3DXVECTOR3(7, 7, 7));
}

TEST(WarpGridOrder, ConvertParametersWithoutProjectionAngles) {
  OrderScene s("ConvertParameters");
  // In link order: look-at azimuth 30 degrees, height 0.5, two zero projection angles, distance 2,
  // camera azimuth 90, camera height -0.25, radius 3. The look-at lands at about (1.5, 0.5,
  // 2.598), the projector at a third of that horizontally, (0.5, 0.5, 0.866), and the camera
  // look-at at (3, -0.25, 0).
  const float values[8] = {30, 0.5f, 0, 0, 2, 90, -0.25f, 3};
  for (int i = 0; i < 8; ++i) s.Set(i, values[i]);
  s.Call();
  const D3DXVECTOR3 lookAt = s.GetVector(9), position = s.GetVector(8), camera = s.GetVector(10);
  EXPECT_NEAR(lookAt.x, 3 * std::sin(Radians(30)), 1e-5);
  EXPECT_NEAR(lookAt.z, 3 * std::cos(Radians(30)), 1e-5);
  EXPECT_EQ(lookAt.y, 0.5f);
  // Toward the axis, at the distance, at the look-at's height.
  EXPECT_NEAR(position.x, lookAt.x * (1 - 2.0f / 3), 1e-5);
  EXPECT_NEAR(position.z, lookAt.z * (1 - 2.0f / 3), 1e-5);
  EXPECT_NEAR(position.y, 0.5f, 1e-6);
  EXPECT_NEAR(camera.x, 3, 1e-5);
  EXPECT_NEAR(camera.y, -0.25f, 1e-6);
}

TEST(WarpGridOrder, AnUnknownCommandGetsTheConversionLinksAndRunsNothing) {
  OrderScene s("ConvertParameters");
  std::string error;
  s.scene.Reconfigure(s.order, {{"MODE", {'N', 'o', 'n', 'e'}}}, error);
  EXPECT_STREQ(s.order->GetCurrModeName(), "None");
  EXPECT_EQ(s.order->GetChildCount(), 11);
  for (int i = 0; i < 8; ++i) s.Set(i, 1.0f);
  s.Call();
  EXPECT_EQ(s.GetVector(8), D3DXVECTOR3(0, 0, 0));
}

TEST(ParameterSearch, ScanBracketRefinement) {
  // A quadratic reaches its minimum.
  Recording quadratic([](float x) { return (x - 1.234f) * (x - 1.234f); });
  // The scan visits -3 to 7 in steps of 1, so its best sample is 1, which is 0.234 away. Meeting
  // the 0.001 tolerance therefore depends on the refinement.
  quadratic.AddParameter(-3, 7, &quadratic.x);
  quadratic.Optimize();
  EXPECT_NEAR(quadratic.x, 1.234f, 0.001f);
  EXPECT_LE(quadratic.seen.size(), 12u + 2 + 20);

  // The best sample at the maximum: the bracket is [max - step, max]; at the minimum, [min, min + step].
  Recording rising([](float x) { return -x; });
  rising.AddParameter(0, 10, &rising.x);
  rising.Optimize();
  // Samples 0 to 10 are the scan and samples 11 and 12 the two ends of the bracket. The assertion
  // stops the test before it would read past a shorter list.
  ASSERT_GE(rising.seen.size(), 13u);
  EXPECT_EQ(rising.seen[10], 10.0f);
  EXPECT_EQ(rising.seen[11], 9.0f);
  EXPECT_EQ(rising.seen[12], 10.0f);
  Recording falling([](float x) { return x; });
  falling.AddParameter(0, 10, &falling.x);
  falling.Optimize();
  EXPECT_EQ(falling.seen[11], 0.0f);
  EXPECT_EQ(falling.seen[12], 1.0f);

  // Equal costs: the earliest sample wins the scan, and ties move the lower end up.
  Recording flat([](float) { return 2.0f; });
  flat.AddParameter(0, 10, &flat.x);
  flat.Optimize();
  EXPECT_EQ(flat.seen[11], 0.0f);
  // The first sample wins the scan, so the bracket is [0, 1]. Moving the lower end up on each tie
  // then closes it on 1.
  EXPECT_NEAR(flat.x, 1.0f, 0.001f);

  // An empty interval.
  Recording narrow([](float x) { return x; });
  narrow.AddParameter(2, 2, &narrow.x);
  // The empty range is accepted by AddParameter and refused by Optimize. The inner handler checks
  // the text and rethrows so that EXPECT_THROW still sees the exception.
  EXPECT_THROW(
      try { narrow.Optimize(); } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "invalid interval size");
        throw;
      },
      std::exception);
  // A range whose steps no longer move the sample still ends.
  Recording huge([](float x) { return std::fabs(x - 20000.0f); });
  // Floats just above 16384 are about 0.00195 apart, so a tenth of this 0.01 range can be rounded
  // away when added. The limit on evaluations would catch a loop that waits for the sample to
  // advance.
  huge.AddParameter(16384.0f, 16384.0f + 0.01f, &huge.x);
  huge.Optimize();
  EXPECT_LE(huge.seen.size(), 12u + 2 + 64);
}

TEST(ParameterSearch, ConstructionAndSelection) {
  const D3DXVECTOR2 zero[8] = {};
  float starts[9];
  std::copy(kKnown, kKnown + 9, starts);
  starts[4] = 99;       // outside: the middle
  starts[3] = kNaN;     // kept
  DistortionParameterTweaker search(kCamera, kCameraAt, kCameraFov, kRadius, zero, kMin, kMax, starts);
  EXPECT_EQ(search.Value(4), (kMin[4] + kMax[4]) / 2);
  EXPECT_TRUE(std::isnan(search.Value(3)));
  // The argument is a bit mask, with bit i selecting parameter i, and the call runs the search
  // itself.
  search.SelectParameters(0);
  EXPECT_EQ(search.ParameterCount(), 0u);
  // No selection evaluates no cost.
  struct Counting : DistortionParameterTweaker {
    using DistortionParameterTweaker::DistortionParameterTweaker;
    float GetCost() override {
      ++calls;
      return DistortionParameterTweaker::GetCost();
    }
    int calls = 0;
  } counting(kCamera, kCameraAt, kCameraFov, kRadius, zero, kMin, kMax, kKnown);
  counting.SelectParameters(0);
  EXPECT_EQ(counting.calls, 0);
  counting.SelectParameters(1u << 8);
  EXPECT_GE(counting.calls, 12);

  DistortionParameterTweaker atStart(kCamera, kCameraAt, kCameraFov, kRadius, zero, kMin, kMax, kKnown);
  // Exact equality holds because the targets and the evaluated points come from the same
  // parameters.
  EXPECT_EQ(atStart.GetCost(), 0.0f);  // zero shifts: the targets are the start's own points

  float bad[9];
  std::copy(kMax, kMax + 9, bad);
  bad[6] = kMin[6] - 1;
  try {
    // The constructor itself must throw for a maximum of 19 under a minimum of 20, so FAIL is
    // reached when it accepts the range.
    DistortionParameterTweaker failing(kCamera, kCameraAt, kCameraFov, kRadius, zero, kMin, bad, kKnown);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "minVal bigger than maxVal");
  }
}

TEST(ParameterSearch, AKnownProjectorIsRecoveredOneParameterAtATime) {
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    float start[9];
    std::copy(kKnown, kKnown + 9, start);
    // An offset of 13 percent of the range keeps the nine starts inside their limits, so none is
    // replaced by the middle. The first goes from 5 to 12.8 within -30 to 30.
    start[i] = kKnown[i] + (kMax[i] - kMin[i]) * 0.13f;
    D3DXVECTOR2 shifts[8];
    ShiftsFor(kKnown, start, shifts);
    DistortionParameterTweaker search(kCamera, kCameraAt, kCameraFov, kRadius, shifts, kMin, kMax, start);
    search.SelectParameters(1u << i);
    EXPECT_NEAR(search.Value(i), kKnown[i], 0.01f);
  }
  // Several at once: one pass lowers the cost.
  float start[9];
  std::copy(kKnown, kKnown + 9, start);
  start[0] += 4;
  start[4] += 0.4f;
  start[5] -= 5;
  D3DXVECTOR2 shifts[8];
  ShiftsFor(kKnown, start, shifts);
  DistortionParameterTweaker search(kCamera, kCameraAt, kCameraFov, kRadius, shifts, kMin, kMax, start);
  const float before = search.GetCost();
  // The parameters influence one another, so a single pass is asked to halve the cost and not to
  // recover the exact values.
  search.SelectParameters((1u << 0) | (1u << 4) | (1u << 5));
  EXPECT_LT(search.GetCost(), before * 0.5f);
}

TEST(WarpGridOrder, AutoConfigThroughTheCommand) {
  OrderScene s("AutoConfigParameters");
  s.Set(1, kCameraAt);
  s.Set(2, kCameraFov);
  s.Set(30, kRadius);
  float start[9];
  std::copy(kKnown, kKnown + 9, start);
  start[7] = 7.5f;
  for (int i = 0; i < 9; ++i) {
    s.Set(3 + 3 * i, kMin[i]);
    s.Set(4 + 3 * i, kMax[i]);
    s.Set(5 + 3 * i, start[i]);
  }
  s.Set(5 + 3 * 1, 5.0f);  // outside its range: written back as the middle
  s.Set(33 + 7, 1.0f);     // keystone selected
  // Here an empty link does not end the call, unlike in the camera command: it counts as a switch
  // that is off.
  s.order->SetChild(nullptr, 33 + 8);  // a missing tweak link selects nothing
  s.Call();
  // The index link is left at 7, the last of the eight shifts.
  EXPECT_EQ(s.Get(32), 7.0f);
  // The out-of-range value 5 is replaced by 0, the middle of -1 to 1, and written back although
  // the parameter was not selected.
  EXPECT_EQ(s.Get(5 + 3 * 1), 0.0f);
  EXPECT_EQ(s.Get(5), kKnown[0]);
  // Zero shifts: the start value is the best there is.
  EXPECT_NEAR(s.Get(5 + 3 * 7), 7.5f, 0.01f);

  // A failing search writes nothing back.
  s.Set(3 + 3 * 2, 20.0f);
  // Equal limits pass the constructor's range check but leave the search an empty interval once
  // this parameter is selected, so the error comes from the search.
  s.Set(4 + 3 * 2, 20.0f);
  s.Set(33 + 2, 1.0f);
  s.Set(5, 1.0f);
  // Old messages are cleared so that the text checked below must come from this call.
  globalEngine->ClearDebugMessages();
  s.Call();
  EXPECT_EQ(s.Get(5), 1.0f);
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "WGOC_AutoConfigParameters: invalid interval size");
}

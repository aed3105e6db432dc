// The thrust allocation channel loaded as the host loads it, reading its thrusters from the
// array table stand-in: the frame protocol and its messages, shut-downs, the thread, the
// strategies for barred thrusters and unreachable demands, and destruction during a solve.
// Totals are checked against the table's rows as written back, recomputed here.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ArrayColumns.h"
#include "BuiltinChannels.h"
#include "Daz_StrainSolver.h"
#include "Engine.h"
#include "ScratchFolder.h"
#include "Scene.h"

using namespace strain;

namespace {

using Clock = std::chrono::steady_clock;
// Upper limit for waiting on a solve, so that a worker that hangs ends as a test failure or a
// failed check instead of blocking the whole run.
constexpr auto kDeadline = std::chrono::seconds(60);

// The fixed start of the message after a shut-down. The tests append the text of the specific
// error and compare the whole string, so the wording and both line breaks have to match exactly.
const std::string kShutDown =
    "Unfortunately an error occurred. All Thrusters have been shutdown. Please switch to manual steering.\n"
    "The official error message is:\n";

// One table row: the columns the channel reads, in the table's order.
struct Row {
  // The defaults describe an active, unrestricted thruster at rest. The rotation has twelve
  // significant digits and lies just below 2pi, so it passes as a full circle.
  double force = 0, angle = 0, x = 0, y = 0, z = 0;
  double type = 0, active = 1, maxForce = 1000, penalty = 0.5, start = 0, maxRotation = 6.28318530717;
  std::string extra;  // replaces the max rotation cell when set ("" keeps it)
};

// Writes one comma-separated line per row. The position takes three cells, which is why the type
// follows in column 5 and not in column 3.
std::string Text(const std::vector<Row>& rows) {
  std::ostringstream out;
  // With the stream's default of six digits the full circle would be written as 6.28319, which is
  // more than 2pi, and ordinary rows would sit on the wrong side of the range check.
  out.precision(12);
  for (const Row& r : rows) {
    out << r.force << "," << r.angle << "," << r.x << "," << r.y << "," << r.z << "," << r.type << "," << r.active
        << "," << r.maxForce << "," << r.penalty << "," << r.start << ",";
    // There are three cases for the last cell: an empty extra writes the number, "-" writes
    // nothing after the comma and so leaves the cell empty, and other text goes in as it stands,
    // which lets a test write "nan" or 7.
    if (r.extra.empty())
      out << r.maxRotation;
    else if (r.extra != "-")
      out << r.extra;
    out << "\n";
  }
  return out.str();
}

// Every test gets its own scene with a solver wired to the table and to value channels. A test
// fills the inputs with Load, drives the solver with Frame, then compares what the solver
// published with what the table's rows produce.
class StrainChannel : public ::testing::Test {
 protected:
  // These are cell numbers, not link numbers. The position covers cells 2, 3 and 4, hence the jump
  // to 5, and the maximum rotation ends up at 10.
  enum Column { kForce, kAngle, kPosition, kType = 5, kActive, kMax, kPenalty, kStart, kMaxRotation };

  void SetUp() override {
    // Without the folder no library can be loaded. A fatal failure in SetUp keeps the test body
    // from running on null pointers.
    const char* dir = std::getenv("CHANNELS_PLUGIN_DIR");
    ASSERT_NE(dir, nullptr);
    std::string error;
    for (const char* lib : {"ArrayTable", "ArrayRowIndex", "ArrayValueColumn", "ArrayVectorColumn", "StrainSolver"})
      ASSERT_TRUE(plugins.Load(std::string(dir) + "/" + lib + ".so", error)) << error;
    scene.reset(new R3oScene(&plugins));
    solver = static_cast<Daz_StrainSolver*>(Make(Daz_StrainSolver::kType));
    // Both logs go to scratch files because tests read them back: this one for the failed thread
    // creation, the other for the shut-down.
    solver->logFileName = channelstest::ScratchPath("TrimsetLog.txt");
    solver->threadLogFileName = channelstest::ScratchPath("TrimsetThreadLog.txt");
    table = static_cast<Daz_ArrayTable*>(Make(Daz_ArrayTable::kType));
    rows = Make<Daz_StringChannel>(HostTypes::Text);
    table->SetChild(rows, 0);
    R3o_Channel* rowIndex = Make(Daz_ArrayRowIndex::kType);
    rowIndex->SetChild(table, 0);
    count = Make<Daz_FloatChannel>(HostTypes::Value);
    need = Make<Daz_VectorChannel>(HostTypes::ValueVector);
    generated = Make<Daz_VectorChannel>(HostTypes::ValueVector);
    energy = Make<Daz_FloatChannel>(HostTypes::Value);
    action = Make<Daz_FloatChannel>(HostTypes::Value);
    previous = Make<Daz_FloatChannel>(HostTypes::Value);
    message = Make<Daz_StringChannel>(HostTypes::Text);
    failed = Make<Daz_FloatChannel>(HostTypes::Value);
    // The position in this array is the link index, counted from 0. The solver's messages count
    // from 1, so the demand at index 11 is called link 12 in the error text.
    R3o_Channel* links[18] = {count,
                              rowIndex,
                              ValueColumn(kForce),
                              ValueColumn(kAngle),
                              VectorColumn(kPosition),
                              ValueColumn(kType),
                              ValueColumn(kActive),
                              ValueColumn(kMax),
                              ValueColumn(kPenalty),
                              ValueColumn(kStart),
                              ValueColumn(kMaxRotation),
                              need,
                              generated,
                              energy,
                              action,
                              previous,
                              message,
                              failed};
    for (int i = 0; i < 18; ++i) ASSERT_TRUE(solver->SetChild(links[i], i)) << i;
    // The same action that the solver takes when this link is empty, as the end of
    // ActionsBeyondReach checks.
    action->SetFloat(4);
  }

  // The channels go before the plug-in registry and the other members. After this the raw channel
  // pointers of the fixture are dangling.
  void TearDown() override { scene.reset(); }

  // The cast is unchecked, so the caller must name the class that belongs to the type. The null
  // check is an EXPECT because a fatal assertion cannot be used in a function that returns a
  // value.
  template <class C = R3o_Channel>
  C* Make(const GUID& type) {
    std::string error;
    R3o_Channel* c = scene->CreateChannel(type, &error);
    EXPECT_NE(c, nullptr) << error;
    return static_cast<C*>(c);
  }
  // Each column reader gets a value channel of its own for the column number, so that changing one
  // reader's column cannot move another.
  R3o_Channel* Bound(const GUID& type, int column) {
    R3o_Channel* c = Make(type);
    auto* index = Make<Daz_FloatChannel>(HostTypes::Value);
    index->SetFloat(static_cast<float>(column));
    c->SetChild(table, 0);
    c->SetChild(index, 1);
    return c;
  }
  R3o_Channel* ValueColumn(int column) { return Bound(Daz_ArrayValueColumn::kType, column); }
  R3o_Channel* VectorColumn(int column) { return Bound(Daz_ArrayVectorColumn::kType, column); }

  // Changing the text alone does not update the table: the table has to be called to take over the
  // rows before the solver or Cell reads them. The other inputs, such as the action, stay as the
  // test left them.
  void Load(const std::vector<Row>& r, D3DXVECTOR3 demand) {
    rows->SetString(Text(r).c_str());
    table->CallChannel();
    count->SetFloat(static_cast<float>(r.size()));
    need->SetVector(demand);
  }

  // One call of the channel; when it started a solve, calls until the solve is collected.
  // False when no solve was started.
  bool Frame() {
    // The first call reads the inputs and may start the worker. Running stays false when the input
    // is refused, when the demand is already met or when no thread could be made, and there is
    // then nothing to wait for.
    solver->CallChannel();
    if (!solver->running.load()) return false;
    auto until = Clock::now() + kDeadline;
    // The wait watches the flag without calling the channel, so the solve finishes by itself and
    // exactly one further call collects it.
    while (!solver->done.load()) {
      if (Clock::now() > until) {
        ADD_FAILURE() << "the solve did not end";
        return false;
      }
      std::this_thread::yield();
    }
    // This call collects the finished solve: the results reach the outputs and the table only
    // here, and running drops back to false.
    solver->CallChannel();
    EXPECT_FALSE(solver->running.load());
    return true;
  }

  // Reading moves the table's selected row and leaves it there, so code that relies on the
  // selection must select again after this.
  float Cell(int row, int column) {
    table->SelectRow(row);
    return table->Cell(column);
  }
  std::string Message() {
    // A string cannot be built from a null pointer, and the replacement text makes an unset
    // message visible in a failure report.
    const char* s = message->GetString();
    return s ? s : "(none)";
  }

  // The totals that the table's rows produce now.
  forceMom TableTotals(int n) {
    // Fwd sums force times cosine, Swd subtracts force times sine, and Rot takes the moment of
    // both parts. For example, a force of 80 at pi/2 with z = 30 and x = 0 gives Fwd 0, Swd -80
    // and Rot -2400; a force of 100 at angle 0 with x = 3 gives Fwd 100 and Rot -300. The energy
    // is not computed.
    forceMom g;
    for (int i = 0; i < n; ++i) {
      double f = Cell(i, kForce), a = Cell(i, kAngle), x = Cell(i, kPosition), z = Cell(i, kPosition + 2);
      // An inactive row adds nothing, whatever its force cell holds. It still counts towards n, so
      // n is the number of rows, not of active thrusters.
      if (Cell(i, kActive) < 1) continue;
      double fwd = f * std::cos(a), swd = f * std::sin(a);
      g.Fwd += fwd;
      g.Swd -= swd;
      g.Rot += -swd * z - fwd * x;
    }
    return g;
  }
  forceMom Published() {
    D3DXVECTOR3 v = generated->GetVector();
    return forceMom(v.x, v.y, v.z, energy->GetFloat());
  }

  // The tolerance is relative but never smaller than the given value itself: at 1e-3 a wanted 6000
  // may be off by 6, and a wanted 0.01 by 0.001. The energy is not compared, so the fourth number
  // of a wanted total has no effect.
  static void ExpectNear(const forceMom& want, const forceMom& got, double relative, const std::string& what) {
    double w[3] = {want.Fwd, want.Swd, want.Rot}, g[3] = {got.Fwd, got.Swd, got.Rot};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(g[k], w[k], relative * std::max(1.0, std::fabs(w[k]))) << what << " component " << k;
  }

  // Declared before the scene, which keeps a pointer to it, so that members destroyed in reverse
  // order release the scene first.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  Daz_StrainSolver* solver = nullptr;
  Daz_ArrayTable* table = nullptr;
  Daz_StringChannel* rows = nullptr;
  Daz_FloatChannel* count = nullptr;
  Daz_VectorChannel* need = nullptr;
  Daz_VectorChannel* generated = nullptr;
  Daz_FloatChannel* energy = nullptr;
  Daz_FloatChannel* action = nullptr;
  Daz_FloatChannel* previous = nullptr;
  Daz_StringChannel* message = nullptr;
  Daz_FloatChannel* failed = nullptr;
};

// The arguments are z, the lever for sideways force, and then x, the lever for forward force. The
// table's own order is the other way round.
Row Azimuth(double z, double x, double maxForce = 1000) {
  Row r;
  r.z = z;
  r.x = x;
  r.maxForce = maxForce;
  return r;
}
// Type 1 can push only along its start angle. The angle cell is set to the same value, so a row
// begins consistent unless a test changes it.
Row Fixed(double z, double x, double start, double maxForce = 1000) {
  Row r = Azimuth(z, x, maxForce);
  r.type = 1;
  r.start = start;
  r.angle = start;
  return r;
}
// Type 2 may turn by half to either side of its start angle, so the whole sector is twice that
// wide.
Row Sector(double z, double x, double start, double half, double maxForce = 1000) {
  Row r = Azimuth(z, x, maxForce);
  r.type = 2;
  r.start = start;
  r.angle = start;
  r.maxRotation = half;
  return r;
}

TEST_F(StrainChannel, DeclaresItsLinks) {
  const char* names[18] = {"Number of Thrusters",
                           "ThrusterArrayRowIndex",
                           "ForceColumn in ThrusterArray",
                           "AngleColumn in ThrusterArray (RAD)",
                           "RelPositionColumn in ThrusterArray",
                           "TypeColumn in ThrusterArray",
                           "IsActiveColumn in ThrusterArray",
                           "MaxForceColumn in ThrusterArray",
                           "ReversePenaltyColumn in ThrusterArray",
                           "StartAngleColumn in ThrusterArray (RAD)",
                           "MaxRotationColumn in ThrusterArray (RAD)",
                           "Thrust Needed (Fwd, Swd, Rot)",
                           "Thrust Generated (Fwd, Swd, Rot)",
                           "Energy Generated",
                           "Action in Extrema",
                           "Number of active thrusters in previous calculation",
                           "Error Message",
                           "Error?"};
  // Force and angle, which the solver also writes back to the table, carry 2. The outputs and the
  // row index carry 0, and the remaining inputs carry 1.
  const int arguments[18] = {1, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0};
  ASSERT_EQ(solver->GetChildCount(), 18);
  for (int i = 0; i < 18; ++i) {
    const ChildCreation* link = solver->GetChildCreateType(i);
    ASSERT_NE(link, nullptr);
    EXPECT_STREQ(link->linkName, names[i]);
    EXPECT_EQ(link->argument, arguments[i]) << i;
    EXPECT_EQ(link->createIndex, i);
    // Only the position, the demand and the generated thrust are vectors, and only the error
    // message is text.
    const char* type = (i == 4 || i == 11 || i == 12) ? "Value Vector" : i == 16 ? "Text" : "Value";
    EXPECT_STREQ(link->acceptedType.name, type) << i;
  }
  EXPECT_STREQ(solver->GetChannelType()->name, "StrainSolver");
  EXPECT_EQ(solver->GetChannelType()->baseGuid, Daz_StrainSolver::kType);
}

TEST_F(StrainChannel, ZeroDemandIsSolvedAsTheFloor) {
  Load({Azimuth(-20, 3), Azimuth(20, -3), Azimuth(0, 6)}, D3DXVECTOR3(0, 0, 0));
  ASSERT_TRUE(Frame());
  // A demand of zero is replaced by 0.01 in each component, and the result is checked against
  // that. The tolerance is 0.001 here, so a plain zero would fail.
  ExpectNear(forceMom(0.01, 0.01, 0.01, 0), Published(), 1e-3, "published");
  EXPECT_EQ(Message(), "No errors");
  EXPECT_EQ(failed->GetFloat(), 0.0f);
  EXPECT_EQ(previous->GetFloat(), 3.0f);
  ExpectNear(Published(), TableTotals(3), 1e-3, "table");
}

TEST_F(StrainChannel, InactiveRowsAndNoSolveWhenMet) {
  Row off = Azimuth(5, 5);
  off.active = 0;
  // The inactive row stands in the middle, so a solver that confused row numbers with thruster
  // numbers would write the second result to the wrong row.
  Load({Azimuth(-20, 3), off, Azimuth(20, -3)}, D3DXVECTOR3(100, 40, 500));
  ASSERT_TRUE(Frame());
  EXPECT_EQ(solver->activeCount, 2);
  EXPECT_EQ(previous->GetFloat(), 2.0f);
  EXPECT_EQ(Cell(1, kForce), 0.0f) << "the inactive row is left alone";
  // All three rows have to be summed: with n = 2 the last active thruster would be missed.
  ExpectNear(forceMom(100, 40, 500, 0), TableTotals(3), 1e-3, "table");
  // Unchanged settings that meet the demand: nothing to do.
  EXPECT_FALSE(Frame());
  // A changed demand is solved again.
  need->SetVector(D3DXVECTOR3(-50, 10, 200));
  // The table still holds the forces of the earlier demand, so this solve starts from a used table
  // rather than from zero.
  EXPECT_TRUE(Frame());
  ExpectNear(forceMom(-50, 10, 200, 0), TableTotals(3), 1e-3, "table");
}

TEST_F(StrainChannel, FixedRowsKeepTheirStartAngle) {
  Row tunnel = Fixed(30, 0, 1.0);
  // Angle and rotation contradict a fixed thruster on purpose. The start angle of 1.0 must win
  // over the 2.0 in the angle cell, and the rotation of 3.0 is replaced by 0.01.
  tunnel.angle = 2.0;
  tunnel.maxRotation = 3.0;
  tunnel.penalty = 0;
  Load({Azimuth(-30, 0), tunnel}, D3DXVECTOR3(100, -40, 900));
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Cell(1, kAngle), 1.0f);
  EXPECT_EQ(solver->ship.thrusters[1].maxRotation, 0.01);
  EXPECT_DOUBLE_EQ(solver->ship.thrusters[1].reversePenalty, 0.1) << "a penalty of 0 is used as 0.1";
  EXPECT_EQ(solver->ship.thrusters[0].reversePenalty, 0.5);
}

TEST_F(StrainChannel, MaxRotationOutOfRangeShutsDownThenSolvesTheRowsBefore) {
  Row bad = Azimuth(0, 8);
  // 7 lies above 2pi and is refused, while the next row's value, a hair above 2pi only through
  // float rounding, has to be accepted.
  bad.extra = "7";
  Row fullFloat = Azimuth(20, -3);
  fullFloat.extra = "6.2831855";  // 2pi as a float: the full circle
  Row empty = Azimuth(-20, 3);
  empty.extra = "-";  // no cell: 0, which restricts nothing
  Load({empty, fullFloat, bad}, D3DXVECTOR3(80, 30, 300));
  // The channel is called directly because Frame would also collect the solve, and that clears the
  // message and the error flag checked next.
  solver->CallChannel();
  EXPECT_EQ(failed->GetFloat(), 1.0f);
  EXPECT_EQ(Message(), kShutDown + "Error in Class:Thrusterobj Function:MaxRotation. Incorrect input value.");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Cell(i, kForce), 0.0f) << i;
  EXPECT_EQ(Published().Rot, 0.0);
  // One call does both things: it shuts down because of the third row and starts a solve for the
  // two rows read before it.
  ASSERT_TRUE(solver->running.load()) << "the rows before the bad one are solved";
  EXPECT_EQ(solver->ship.count, 2);
  auto until = Clock::now() + kDeadline;
  while (!solver->done.load() && Clock::now() < until) std::this_thread::yield();
  solver->CallChannel();
  EXPECT_EQ(Message(), "No errors");
  EXPECT_EQ(failed->GetFloat(), 0.0f);
  ExpectNear(forceMom(80, 30, 300, 0), TableTotals(2), 1e-3, "two rows");
  // By now the message channel says "No errors" again, so the log is the remaining place where the
  // shut-down and its cause can be found.
  std::ifstream log(solver->threadLogFileName);
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("ShutDown()"), std::string::npos);
  EXPECT_NE(text.find("MaxRotation. Incorrect input value."), std::string::npos);
}

TEST_F(StrainChannel, RefusedInputs) {
  // Valid input to begin with. Each case below spoils one input and restores it before the next,
  // so that each message has a single cause.
  Load({Azimuth(-20, 3), Azimuth(20, -3)}, D3DXVECTOR3(10, 10, 10));
  // No demand vector.
  solver->SetChild(nullptr, 11);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(Message(), "Please provide a Vector with the demanded thrust at link 12");
  solver->SetChild(need, 11);
  // No row index.
  R3o_Channel* rowIndex = solver->GetChild(1);
  solver->SetChild(nullptr, 1);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(Message(),
            "Please provide a Value Channel at link 2 to allow reading the necessary values from an array table");
  solver->SetChild(rowIndex, 1);
  // More rows than the 8-bit row number addresses.
  count->SetFloat(129);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(Message(), "Please provide at most 128 thrusters at link 1");
  // Fewer than two: nothing, outputs as they were.
  count->SetFloat(1);
  // A marker text: finding it unchanged proves that a single thruster makes the channel return
  // without writing a message.
  message->SetString("before");
  EXPECT_FALSE(Frame());
  EXPECT_EQ(Message(), "before");
  // A demand that is not finite: shut down, no solve of no rows.
  count->SetFloat(2);
  // A demand that is not a number affects the whole problem, so unlike a bad row it leaves no part
  // that could still be solved.
  need->SetVector(D3DXVECTOR3(NAN, 0, 0));
  EXPECT_FALSE(Frame());
  EXPECT_EQ(Message(), kShutDown + "Error in Class:Daz_StrainSolver Function:CallChannel. Input is not finite.");
  EXPECT_EQ(failed->GetFloat(), 1.0f);
  // A row that is not finite: shut down, then the rows before it.
  need->SetVector(D3DXVECTOR3(10, 10, 10));
  Row bad = Azimuth(20, -3);
  bad.extra = "nan";
  Load({Azimuth(-20, 3), Azimuth(0, 4), bad}, D3DXVECTOR3(10, 10, 10));
  // Called directly, as collecting the solve would replace the message. A solve of the two good
  // rows may still be running when the test ends, and destroying the scene then has to end it.
  solver->CallChannel();
  EXPECT_EQ(Message(), kShutDown + "Error in Class:Daz_StrainSolver Function:CallChannel. Input is not finite.");
  EXPECT_EQ(solver->ship.count, 2);
}

TEST_F(StrainChannel, WithoutTheMaxRotationLinkTheCircleIsWhole) {
  solver->SetChild(nullptr, 10);  // the default, 2pi as a float
  Load({Azimuth(-20, 3), Azimuth(20, -3), Azimuth(0, 6)}, D3DXVECTOR3(100, 20, 300));
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Message(), "No errors");
  // The float default is slightly larger than 2pi, yet the stored limit must be exactly kTwoPi.
  EXPECT_EQ(solver->ship.thrusters[0].maxRotation, kTwoPi);
  ExpectNear(forceMom(100, 20, 300, 0), TableTotals(3), 1e-3, "table");
}

TEST_F(StrainChannel, FailedThreadCreationIsLoggedAndRetried) {
  Load({Azimuth(-20, 3), Azimuth(20, -3), Azimuth(0, 6)}, D3DXVECTOR3(100, 20, 300));
  // Makes just the next thread creation fail with this error code. Later ones work again, which
  // the retry below depends on.
  Win32FailNextCreateThread(ERROR_NOT_ENOUGH_MEMORY);
  solver->CallChannel();
  // If running stayed set without a thread, done would never follow and the channel would wait for
  // good.
  EXPECT_FALSE(solver->running.load());
  std::ifstream log(solver->logFileName);
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\nSystem error message : "), std::string::npos) << text;
  // The system's own text for the error code is written to the log together with its closing
  // carriage return and line feed.
  EXPECT_NE(text.find("There is not enough memory to carry out this command.\r\n"), std::string::npos) << text;
  EXPECT_TRUE(Frame()) << "the next frame tries again";
  ExpectNear(forceMom(100, 20, 300, 0), TableTotals(3), 1e-3, "table");
}

TEST_F(StrainChannel, AzimuthAndTunnelMeetTheirDemand) {
  Load({Azimuth(-30, 0), Fixed(30, 0, kHalfPi)}, D3DXVECTOR3(150, -60, 2000));
  // The return value is ignored: once a frame meets the demand, the following ones may start no
  // solve, and the result has to hold either way.
  for (int frame = 0; frame < 3; ++frame) Frame();
  forceMom want(150, -60, 2000, 0);
  ExpectNear(want, TableTotals(2), 1e-3, "table");
  ExpectNear(want, Published(), 1e-3, "published");
  // The angle is read back from a float cell, so it is compared with a small tolerance.
  EXPECT_NEAR(Cell(1, kAngle), kHalfPi, 1e-6);

  // Two fixed thrusters and a demand in their reach: 200 along 0.2 and 80 along pi/2.
  Shipobj reach;
  // Two fixed thrusters have two free forces for three components, so an arbitrary demand would be
  // out of reach. The demand is therefore computed from known forces: about 196.0 forward, -119.7
  // sideways and -2188 in rotation.
  reach.addThruster(Thrusterobj(0, -30, 5, 1, 1000, 200, 0.5, 0.2, 0.2, 0.01));
  reach.addThruster(Thrusterobj(1, 30, 0, 1, 1000, 80, 0.5, kHalfPi, kHalfPi, 0.01));
  forceMom d = reach.generated();
  Load({Fixed(-30, 5, 0.2), Fixed(30, 0, kHalfPi)}, D3DXVECTOR3(float(d.Fwd), float(d.Swd), float(d.Rot)));
  for (int frame = 0; frame < 3; ++frame) Frame();
  ExpectNear(d, TableTotals(2), 1e-3, "two fixed");
  // In this arrangement only one pair of forces gives that demand, so the solver has to find the
  // original 200 and 80 again.
  EXPECT_NEAR(Cell(0, kForce), 200, 0.5);
  EXPECT_NEAR(Cell(1, kForce), 80, 0.5);
}

TEST_F(StrainChannel, PureRotationIsPublishedAsDemandedEveryFrame) {
  Row astern = Sector(-40, -5, kPi, 0.6);
  // One main pushes ahead and the other astern, so they can turn the ship while their forward
  // forces cancel. The tunnels and the azimuth thruster have to balance the sideways part.
  Load({Sector(-40, 5, 0.0, 0.6), astern, Fixed(30, 0, kHalfPi), Fixed(25, 0, kHalfPi), Azimuth(-20, 0)},
       D3DXVECTOR3(0, 0, 6000));
  // Each frame starts from the forces the previous one wrote to the table, so repeated frames show
  // whether the result drifts or flips.
  for (int frame = 0; frame < 6; ++frame) {
    Frame();
    std::string what = "frame " + std::to_string(frame);
    forceMom p = Published();
    // The reversed tunnels close half their gap per Newton step: 0.1 is what ten steps leave.
    EXPECT_NEAR(p.Fwd, 0.01, 0.1) << what;
    EXPECT_NEAR(p.Swd, 0.01, 0.1) << what;
    // A tolerance of 6 is one thousandth of the demanded 6000.
    EXPECT_NEAR(p.Rot, 6000, 6) << what;
    ExpectNear(p, TableTotals(5), 1e-3, what + " table");
    EXPECT_EQ(failed->GetFloat(), 0.0f);
  }
}

TEST_F(StrainChannel, BothMainsBarredGenerateWhatIsPublished) {
  // Forward-only mains and a sideways demand: both mains end outside their sectors first.
  Load({Sector(-40, 5, 0.0, 0.3), Sector(-40, -5, 0.0, 0.3), Azimuth(30, 0)}, D3DXVECTOR3(100, 300, -2000));
  Frame();
  ASSERT_EQ(failed->GetFloat(), 0.0f) << Message();
  for (int i = 0; i < 2; ++i) {
    // The remainder folds the angle into -pi to pi, so that 6.2, just below a full turn, counts as
    // about -0.083 and lies inside the sector around 0.
    double a = Cell(i, kAngle);
    EXPECT_LE(std::fabs(std::remainder(a, kTwoPi)), 0.3 + 1e-3) << "main " << i << " inside its sector";
  }
  ExpectNear(Published(), TableTotals(3), 1e-3, "the table generates what link 12 reports");
}

TEST_F(StrainChannel, ActionsBeyondReach) {
  // Three small thrusters and a demand far beyond them. Action 7 rescales, which leaves forces
  // within their maxima as they are: the plain solve. Every other action gets closer in the
  // components it keeps.
  std::vector<Row> ship = {Azimuth(-20, 3, 50), Azimuth(20, -3, 50), Azimuth(0, 6, 50)};
  forceMom plain;
  // Action 7 has to come first because its result is the baseline for all the others.
  for (int a : {7, 1, 2, 3, 4, 5, 6}) {
    std::string what = "action " + std::to_string(a);
    // Loading again puts the forces back to zero, so that no action starts from the result of the
    // one before.
    Load(ship, D3DXVECTOR3(400, 300, 5000));
    action->SetFloat(static_cast<float>(a));
    Frame();
    EXPECT_EQ(failed->GetFloat(), 0.0f) << what << ": " << Message();
    EXPECT_EQ(solver->action, a);
    ExpectNear(Published(), TableTotals(3), 1e-3, what + ": the table generates what is published");
    // The maximum is stored as a float, so one millionth of it is allowed on top: 50.00005 for a
    // maximum of 50.
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::fabs(Cell(i, kForce)), 50.0f * (1 + 1e-6f)) << what;
    forceMom p = Published();
    if (a == 7) {
      plain = p;
      continue;
    }
    bool keep[3];
    // Fills in which of the three components the action keeps. The others may be given up and are
    // not checked.
    Funcs::relaxationMask(a, keep);
    double got[3] = {p.Fwd, p.Swd, p.Rot}, base[3] = {plain.Fwd, plain.Swd, plain.Rot};
    for (int k = 0; k < 3; ++k)
      if (keep[k]) {
        // The demand is positive in all components, so closer means larger: with a baseline of 20
        // the result has to exceed 21.
        EXPECT_GT(got[k], base[k] * 1.05) << what << " component " << k;
      }
  }
  // No "Action in Extrema" link: 4.
  solver->SetChild(nullptr, 14);
  Load(ship, D3DXVECTOR3(400, 300, 5000));
  Frame();
  EXPECT_EQ(solver->action, 4);
}

TEST_F(StrainChannel, DestroyedDuringALongBarredSolve) {
  // Six narrow forward sectors and a sideways demand: 12 nested solves per barred thruster.
  std::vector<Row> ship;
  // The thrusters stand at z = -30, -18, -6, 6, 18 and 30, alternating between x = -4 and 4. Each
  // can turn only 0.1 to either side of straight ahead, so the sideways demand bars them.
  for (int i = 0; i < 6; ++i) ship.push_back(Sector(-30 + 12 * i, (i % 2 ? 4 : -4), 0.0, 0.1));
  Load(ship, D3DXVECTOR3(20, 400, 700));
  solver->CallChannel();
  ASSERT_TRUE(solver->running.load());
  // Let it get into the search.
  auto until = Clock::now() + std::chrono::milliseconds(200);
  while (Clock::now() < until && !solver->done.load()) std::this_thread::yield();
  // If the solve had already ended, the deletion would not interrupt anything and the test would
  // prove nothing.
  ASSERT_FALSE(solver->done.load()) << "the solve ended before the channel was destroyed";
  auto start = Clock::now();
  // Deletes the solver on this thread while its worker is busy. The solver pointer must not be
  // used afterwards; TearDown only releases the rest of the scene.
  scene->DeleteChannel(solver);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LT(seconds, 10.0) << "the destructor ends the solve";
}

// The strategies called directly on the channel's records.
class StrainStrategies : public StrainChannel {
 protected:
  // Fills the solver's ship, fixed directions and demand directly, without table, frames or
  // thread, so that a strategy can be run step by step. The old records are cleared first, and the
  // two lists must keep one entry per thruster.
  void Use(std::initializer_list<Thrusterobj> thrusters, forceMom demand) {
    solver->ship.clear();
    solver->fixedDirections.clear();
    for (const Thrusterobj& t : thrusters) {
      solver->ship.addThruster(t);
      // -1 marks a direction that the solve may choose, and sector thrusters start that way too. A
      // fixed thruster gets its start angle mirrored, because positive angles push towards
      // negative Swd: 0.2 becomes about 6.083.
      solver->fixedDirections.push_back(t.type == 1 ? kTwoPi - t.startAngle : -1.0);
    }
    solver->demand = demand;
  }
  // The maximum of 10000 lies above every component of the demands used here, so that the sector
  // rather than the force limit decides the outcome.
  static Thrusterobj Free(double posFwd, double posSwd) { return Thrusterobj(0, posFwd, posSwd, 0, 1e4, 0, 0.5, 0, 0, 0); }
  static Thrusterobj Barred(double posFwd, double posSwd, double start, double half) {
    return Thrusterobj(0, posFwd, posSwd, 2, 1e4, 0, 0.5, start, start, half);
  }
};

TEST_F(StrainStrategies, Checks) {
  // At 100 an error of 0.05 passes and one of 0.11 or 0.2 does not. Near zero a purely relative
  // limit would be far too strict: at 0.005 an error of 0.0009 still passes and 0.0011 fails.
  forceMom d(100, 50, 10, 0), close(100.05, 50, 10, 0), far(100.2, 50, 10, 0);
  EXPECT_TRUE(solver->checkresult(d, close, 0.01, 0.001));
  EXPECT_FALSE(solver->checkresult(d, far, 0.01, 0.001));
  EXPECT_TRUE(solver->checkresult(0.005, 0.0059, 0.01, 0.001));
  EXPECT_FALSE(solver->checkresult(0.005, 0.0061, 0.01, 0.001));
  EXPECT_FALSE(solver->checkresult(100.0, 100.11, 0.01, 0.001));
  EXPECT_EQ(solver->getDiff(d, d), 0.0);
  // The absolute differences of the three components are added: 1 for 100 and 99, 2 for 50 and 52,
  // 3 for 10 and 7. The energies 0 and 5 differ as well but do not count.
  EXPECT_DOUBLE_EQ(solver->getDiff(d, forceMom(99, 52, 7, 5)), 1 + 2 + 3);
}

TEST_F(StrainStrategies, OneBarredThrusterTakesTheCheapestTrial) {
  // Thruster 2 may push only along 0.7 +- 0.25: the free solution breaks it.
  forceMom demand(200, -150, -3000, 0);
  Use({Free(-30, 4), Free(-30, -4), Barred(30, 0, 0.7, 0.25)}, demand);
  // This first solve ignores the sector limits. Its result and the ship's forces are the starting
  // point that processBarred needs.
  solver->result = Funcs::solve(solver->fixedDirections, demand, solver->solverState, solver->ship);
  // Confirms that the demand really pushes a thruster out of its sector; otherwise the next call
  // would have nothing to repair.
  ASSERT_FALSE(solver->ship.barredList().empty());
  solver->processBarred(demand);
  const Thrusterobj& t = solver->ship.thrusters[2];
  EXPECT_NE(t.sectorCheck(0.001), 0) << "inside its sector now";
  ExpectNear(demand, solver->ship.generated(), 1e-3, "met");
  ExpectNear(solver->result, solver->ship.generated(), 1e-9, "result is the ship's");
  // Independent: the least-energy allocation with thruster 2 fixed at each trial angle.
  double lo = t.lowerLimit, step = (t.upperLimit - t.lowerLimit) / 10;
  double best = 1e300;
  for (int k = 0; k <= 10; ++k) {
    double a = lo + k * step, c = std::cos(a), s = -std::sin(a);
    Eigen::MatrixXd B(3, 5);
    // The unknowns are the forward forces of thrusters 0 and 1, their sideways forces, and the
    // single force of thruster 2 along the trial angle. The rows are Fwd, Swd and Rot, with the
    // same signs as in TableTotals.
    B << 1, 1, 0, 0, c, 0, 0, 1, 1, s, -4, 4, -30, -30, 30 * s;
    // The smallest solution in the sense of least squares for three equations with five unknowns.
    Eigen::VectorXd v = B.transpose() * (B * B.transpose()).ldlt().solve(Eigen::Vector3d(demand.Fwd, demand.Swd, demand.Rot));
    if (v(4) < 1) continue;  // reversed: the penalty decides
    // Energy is the sum of the force magnitudes: each free thruster counts with the length of its
    // two parts.
    double e = std::hypot(v(0), v(2)) + std::hypot(v(1), v(3)) + std::fabs(v(4));
    best = std::min(best, e);
  }
  // At least one trial must have counted, or the comparison below would pass with any energy.
  ASSERT_LT(best, 1e300);
  EXPECT_LE(solver->result.energy, best * (1 + 1e-3));
}

TEST_F(StrainStrategies, SectorThroughZero) {
  // Lower limit 6.0, upper 0.5: the trials pass through 2pi.
  double half = (0.5 + kTwoPi - 6.0) / 2;
  Thrusterobj b = Barred(30, 0, wrapAngle(6.0 + half, kTwoPi), half);
  ASSERT_NEAR(b.lowerLimit, 6.0, 1e-9);
  ASSERT_NEAR(b.upperLimit, 0.5, 1e-9);
  forceMom demand(100, 250, 4000, 0);
  Use({Free(-30, 4), Free(-30, -4), b}, demand);
  solver->result = Funcs::solve(solver->fixedDirections, demand, solver->solverState, solver->ship);
  ASSERT_FALSE(solver->ship.barredList().empty());
  solver->processBarred(demand);
  double out = solver->ship.thrusters[2].outputAngle();
  // As the lower limit is the larger number, inside means at or above 6.0 or at or below 0.5, not
  // between the two.
  EXPECT_TRUE(out >= 6.0 - 1e-6 || out <= 0.5 + 1e-6) << out;
  ExpectNear(demand, solver->ship.generated(), 1e-3, "met");
}

TEST_F(StrainStrategies, BothMainsBarred) {
  forceMom demand(100, 300, -2000, 0);
  Use({Barred(-40, 5, 0.0, 0.3), Barred(-40, -5, 0.0, 0.3), Free(30, 0)}, demand);
  solver->result = Funcs::solve(solver->fixedDirections, demand, solver->solverState, solver->ship);
  // The list names the barred thrusters in index order, and both must be in it for the joint case
  // to be exercised.
  ASSERT_EQ(solver->ship.barredList(), (std::vector<int>{0, 1}));
  solver->processBarred(demand);
  for (int i = 0; i < 2; ++i) EXPECT_NE(solver->ship.thrusters[i].sectorCheck(0.001), 0) << "main " << i;
  ExpectNear(solver->result, solver->ship.generated(), 1e-9, "result is the ship's");
  // Use had set both entries to -1, so a value of 0 or more shows that the strategy has fixed a
  // direction.
  EXPECT_GE(solver->fixedDirections[0], 0.0) << "the mains' directions fixed";
  EXPECT_GE(solver->fixedDirections[1], 0.0);
}

TEST_F(StrainStrategies, RescaleHalvesEverything) {
  Use({Free(-30, 4), Free(30, -4)}, forceMom(50, 300, 10, 0));
  Thrusterobj& over = solver->ship.thrusters[0];
  over.maxForce = 10;
  // Written straight into the record, together with the magnitude, to get a force of twice the
  // maximum of 10.
  over.forceFwd = 20;  // set past its maximum directly
  over.forceSwd = 0;
  over.magnitude = 20;
  solver->ship.adjustforceThruster(1, 3, 4);
  solver->rescale();
  // The worst overload sets one factor for the whole ship, 10 / 20 = 0.5. Thruster 1 is within its
  // limit but is halved as well, from 3 and 4 to 1.5 and 2, which keeps the direction of the
  // total.
  EXPECT_DOUBLE_EQ(solver->ship.thrusters[0].forceFwd, 10);
  EXPECT_DOUBLE_EQ(solver->ship.thrusters[1].forceFwd, 1.5);
  EXPECT_DOUBLE_EQ(solver->ship.thrusters[1].forceSwd, 2.0);
}

}  // namespace

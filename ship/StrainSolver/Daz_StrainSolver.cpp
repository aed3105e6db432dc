/*
 * Runs a two-phase cycle on the host's calls: one call reads the demand and the table rows into
 * ship and starts a worker thread, and a later call, once the worker has set done, publishes the
 * outcome. The flags running and done decide which thread may touch ship, demand, result and
 * fixedDirections, so these need no lock. The worker solves first, then relaxes or rescales when
 * the demand is not met. Its exceptions are kept as text, because the host thread does the
 * reporting.
 */
#include "Daz_StrainSolver.h"

#include <cmath>

#include "BuiltinChannels.h"
#include "Defines/FloatToInt.h"
#include "Defines/UsefulDefines.h"

using namespace strain;

namespace {

// The messages count links from 1 while the Link enum counts from 0: kRowIndex is 1 and appears
// here as link 2, kThrustNeeded is 11 and appears as link 12.
const char* const kNoTable =
    "Please provide a Value Channel at link 2 to allow reading the necessary values from an array table";
const char* const kNoDemand = "Please provide a Vector with the demanded thrust at link 12";
const char* const kTooManyRows = "Please provide at most 128 thrusters at link 1";
const char* const kShutDownText =
    "Unfortunately an error occurred. All Thrusters have been shutdown. Please switch to manual "
    "steering.\nThe official error message is:\n";
const char* const kInputNotFinite = "Error in Class:Daz_StrainSolver Function:CallChannel. Input is not finite.";
// The table's default and largest max rotation, 2pi as a 32-bit float, lies just above the
// allocator's 2pi.
const double kFloatTwoPi = static_cast<double>(6.2831855f);

struct LinkRow {
  const GUID* type;
  const char* typeName;
  const char* name;
  int argument;
};

// A row's position is its link number, since the constructor creates the links in this order and
// the class addresses them through the Link enum. Moving or inserting a row needs the same change
// in the enum.
const LinkRow kLinks[] = {
    {&HostTypes::Value, "Value", "Number of Thrusters", 1},
    {&HostTypes::Value, "Value", "ThrusterArrayRowIndex", 0},
    {&HostTypes::Value, "Value", "ForceColumn in ThrusterArray", 2},
    {&HostTypes::Value, "Value", "AngleColumn in ThrusterArray (RAD)", 2},
    {&HostTypes::ValueVector, "Value Vector", "RelPositionColumn in ThrusterArray", 1},
    {&HostTypes::Value, "Value", "TypeColumn in ThrusterArray", 1},
    {&HostTypes::Value, "Value", "IsActiveColumn in ThrusterArray", 1},
    {&HostTypes::Value, "Value", "MaxForceColumn in ThrusterArray", 1},
    {&HostTypes::Value, "Value", "ReversePenaltyColumn in ThrusterArray", 1},
    {&HostTypes::Value, "Value", "StartAngleColumn in ThrusterArray (RAD)", 1},
    {&HostTypes::Value, "Value", "MaxRotationColumn in ThrusterArray (RAD)", 1},
    {&HostTypes::ValueVector, "Value Vector", "Thrust Needed (Fwd, Swd, Rot)", 1},
    {&HostTypes::ValueVector, "Value Vector", "Thrust Generated (Fwd, Swd, Rot)", 0},
    {&HostTypes::Value, "Value", "Energy Generated", 0},
    {&HostTypes::Value, "Value", "Action in Extrema", 1},
    {&HostTypes::Value, "Value", "Number of active thrusters in previous calculation", 0},
    {&HostTypes::Text, "Text", "Error Message", 0},
    {&HostTypes::Value, "Value", "Error?", 0},
};

bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Keeps a demand component at least 0.01 away from zero, so the demand is never a zero vector. The
// sign of a tiny value is lost: 0 and -0.005 both become 0.01, while -5 stays -5.
double Floored(double v) { return std::fabs(v) < 0.01 ? 0.01 : v; }

}  // namespace

Daz_StrainSolver::Daz_StrainSolver() {
  SetChannelName("StrainSolver");
  CE_SetSelf(this);
  for (const LinkRow& link : kLinks) CreateLink(*link.type, link.typeName, link.name, link.argument, false);
  // The solvers poll this pointer, so the flag raised by the destructor reaches a running solve.
  solverState.cancel = &_cancel;
}

// The flag goes up before the wait; in the other order the wait would last for the whole solve.
// The thread must end before the members go, because it works directly on them.
Daz_StrainSolver::~Daz_StrainSolver() {
  _cancel.store(true);
  CloseThread();
}

// Does nothing without a handle, so it may be called whether or not a solve ran.
void Daz_StrainSolver::CloseThread() {
  if (!threadHandle) return;
  WaitForSingleObject(threadHandle, INFINITE);
  CloseHandle(threadHandle);
  threadHandle = nullptr;
}

void Daz_StrainSolver::DoDependencyInit(R3o_List*) {}

void Daz_StrainSolver::cleardata() {
  thrusterCount = 0;
  activeCount = 0;
  ship.clear();
  result = forceMom();
  fixedDirections.clear();
}

void Daz_StrainSolver::CallChannel() {
  if (running.load()) {
    // The acquire load pairs with the release store at the end of ThreadFunction: once done is
    // seen as true, the worker's writes to ship, result and the error text are visible here too.
    if (!done.load(std::memory_order_acquire)) return;
    done.store(false);
    CloseThread();  // it has set done: the wait ends at once
    running.store(false);
    if (_threadFailed)
      ShutDownDP(_threadError);
    else
      UpdateHost();
    return;
  }

  cleardata();
  if (!VerifyLink(kRowIndex) || !GetChild(kRowIndex)) {
    CE_SetString(kNoTable, kErrorMessage);
    return;
  }
  if (!GetChild(kThrustNeeded)) {
    CE_SetString(kNoDemand, kErrorMessage);
    return;
  }
  thrusterCount = CE_GetValue(kThrusterCount, 0);
  if (thrusterCount < 2) return;
  if (thrusterCount > kMaxThrusters) {
    CE_SetString(kTooManyRows, kErrorMessage);
    return;
  }
  const int previous = CE_GetValue(kPreviousActive, 0);
  // Starts at the full row count, and ReadRows takes one off per inactive row: six rows with two
  // switched off leave 4.
  activeCount = thrusterCount;
  fixedDirections.clear();

  bool ok = false;
  try {
    D3DXVECTOR3 need = CE_GetVector(kThrustNeeded, D3DXVECTOR3(0, 0, 0));
    if (!Finite({need.x, need.y, need.z})) {
      // No row read yet: a solve of none would report success.
      ShutDownDP(kInputNotFinite);
      return;
    }
    // The fourth value selects the relaxation mode in the solvers; 0 asks for all three
    // components.
    demand = forceMom(Floored(need.x), Floored(need.y), Floored(need.z), 0.0);
    ReadRows();
    forceMom generated = ship.generated();
    ok = checkresult(demand, generated, 0.01, 0.001);
  } catch (const std::exception& e) {
    ShutDownDP(e.what());
    ok = false;
  }
  // Falls back to 4, which gives up Rot and holds Fwd and Swd.
  action = CE_GetValue(kActionInExtrema, 4);
  // A matching sum is not enough when a thruster was switched on or off: the load then has to be
  // shared out anew, so the active count must agree as well.
  if (ok && previous == activeCount) return;
  StartThread();
}

void Daz_StrainSolver::ReadRows() {
  for (int i = 0; i < thrusterCount; ++i) {
    // Selects the table row that the column reads below refer to, so it has to come first.
    CE_SetValue(i, kRowIndex);
    float active = CE_GetValue(kIsActive, 0.0f);
    if (!std::isfinite(active)) StrainFail(kInputNotFinite);
    if (CoreFramework::FloatToInt(active) < 1) {
      // A skipped row gets no entry in ship, so places in ship.thrusters and row numbers can
      // differ: rows 0, 1 and 2 with row 1 off give indices 0 and 2.
      activeCount -= 1;
      continue;
    }
    double force = CE_GetValue(kForce, 0.0f);
    double angle = CE_GetValue(kAngle, 0.0f);
    D3DXVECTOR3 position = CE_GetVector(kPosition, D3DXVECTOR3(0, 0, 0));
    float typeValue = CE_GetValue(kTypeColumn, 1.0f);
    double maxForce = CE_GetValue(kMaxForce, 0.0f);
    double penalty = CE_GetValue(kReversePenalty, 0.0f);
    double start = CE_GetValue(kStartAngle, 0.0f);
    double maxRotation = CE_GetValue(kMaxRotation, 6.2831855f);
    if (!Finite({force, angle, position.x, position.z, typeValue, maxForce, penalty, start, maxRotation}))
      StrainFail(kInputNotFinite);
    // With a penalty of zero a fixed thruster would have a delivery factor of zero in reverse, so
    // it is raised to a tenth.
    if (penalty == 0.0) penalty = 0.1;
    // 2pi as a float stands for the full circle.
    if (std::fabs(maxRotation) > kTwoPi && std::fabs(maxRotation) <= kFloatTwoPi) maxRotation = kTwoPi;
    uint8_t type = CoreFramework::FloatToByte(typeValue);
    if (type == 1) {
      angle = start;
      maxRotation = 0.01;
    }
    Thrusterobj t(static_cast<int8_t>(i), position.z, position.x, type, maxForce, force, penalty, angle, start,
                  maxRotation);
    ship.addThruster(t);
    // One entry per thruster added, in the same order, because the solvers index both lists with
    // one number. -1 marks a direction the solver may choose.
    fixedDirections.push_back(type == 1 ? solverDirection(start) : -1.0);
  }
}

void Daz_StrainSolver::StartThread() {
  if (running.load()) return;
  // The flags are reset before the thread exists: a short solve can finish before CreateThread
  // returns, and clearing done after that would lose its signal.
  running.store(true);
  done.store(false);
  _threadFailed = false;
  _threadError.clear();
  threadHandle = CreateThread(nullptr, 0, &Daz_StrainSolver::ThreadMain, this, 0, &threadId);
  if (threadHandle) return;
  DWORD error = GetLastError();
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
  AppendLogLine(logFileName.c_str(), "\nSystem error message : ");
  AppendLogLine(logFileName.c_str(), text);
  LocalFree(text);
  // With no thread to set done, a running flag left true would block the channel for good.
  running.store(false);
}

DWORD WINAPI Daz_StrainSolver::ThreadMain(LPVOID self) {
  while (!static_cast<Daz_StrainSolver*>(self)->ThreadFunction()) {
  }
  return 0;
}

bool Daz_StrainSolver::ThreadFunction() {
  // An exception that left the thread function would end the whole process.
  try {
    result = Funcs::solve(fixedDirections, demand, solverState, ship);
    if (ship.barred && !_cancel.load()) processBarred(demand);
    if (!_cancel.load() && !checkresult(demand, result, 0.01, 0.001)) {
      // Action 7 drops no component, so relaxationMask would lead to the same demand again;
      // rescale is used instead.
      if (action != 7) {
        // The components the action leaves out are held at what the solution now gives, so
        // that they stay held when thrusters clamp again.
        bool keep[3];
        Funcs::relaxationMask(action, keep);
        // With action 4, a demand of 100, 50, 2000 and a result of 90, 45, 1500 become 100, 50,
        // 1500.
        forceMom relaxed(keep[0] ? demand.Fwd : result.Fwd, keep[1] ? demand.Swd : result.Swd,
                         keep[2] ? demand.Rot : result.Rot, 0.0);
        result = Funcs::solve(fixedDirections, relaxed, solverState, ship);
        if (ship.barred && !_cancel.load()) processBarred(relaxed);
      } else {
        rescale();
      }
    }
  } catch (const std::exception& e) {
    _threadError = e.what();
    _threadFailed = true;
  } catch (...) {
    _threadError = "Error in Class:Daz_StrainSolver Function:ThreadFunction. Unknown exception.";
    _threadFailed = true;
  }
  // Must stay the last access to the members: from here on the host thread may read and reset
  // them.
  done.store(true, std::memory_order_release);
  return true;
}

void Daz_StrainSolver::UpdateHost() {
  if (VerifyLink(kRowIndex) && GetChild(kRowIndex)) {
    for (const Thrusterobj& t : ship.thrusters) {
      // Uses the row number stored in the thruster, so inactive rows are not written and keep
      // their table values.
      CE_SetValue(static_cast<int>(t.index), kRowIndex);
      int s = t.sectorCheck(t.type == 1 ? 0.1 : 0.001);
      CE_SetValue(s * t.magnitude, kForce);
      CE_SetValue(t.outputAngle(), kAngle);
    }
  }
  CE_SetVector(D3DXVECTOR3(static_cast<float>(result.Fwd), static_cast<float>(result.Swd),
                           static_cast<float>(result.Rot)),
               kThrustGenerated);
  CE_SetValue(result.energy, kEnergyGenerated);
  CE_SetValue(activeCount, kPreviousActive);
  CE_SetString("No errors", kErrorMessage);
  CE_SetValue(0.0, kError);
}

// Zeroes the force of inactive rows too, while the angles stay as they are. The steps at the end
// put the thread flags back to idle.
void Daz_StrainSolver::ShutDownDP(std::string message) {
  AppendLogLine(threadLogFileName.c_str(), "ShutDown()");
  AppendLogLine(threadLogFileName.c_str(), message.c_str());
  if (VerifyLink(kRowIndex) && GetChild(kRowIndex)) {
    for (int i = 0; i < thrusterCount; ++i) {
      CE_SetValue(i, kRowIndex);
      CE_SetValue(0.0, kForce);
    }
  }
  CE_SetVector(D3DXVECTOR3(0, 0, 0), kThrustGenerated);
  CE_SetValue(0.0, kEnergyGenerated);
  CE_SetValue(activeCount, kPreviousActive);
  CE_SetString(std::string(kShutDownText) + message, kErrorMessage);
  CE_SetValue(1.0, kError);
  done.store(false);
  CloseThread();
  running.store(false);
}

CHANNEL_PLUGIN_ENTRY(Daz_StrainSolver, Daz_StrainSolver::kTypeName, Daz_StrainSolver::kType, Daz_StrainSolver::kType)

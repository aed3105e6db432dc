// Thrust allocation channel for dynamic positioning: each idle frame it reads the demanded
// force and moment and the thrusters of an outside array table, and on a solver thread works
// out every thruster's force and angle with least energy within its limits; the next frame
// after the solve writes them back to the table and publishes the totals.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "ChannelExtension.h"
#include "PluginExport.h"
#include "R3o_Channel.h"
#include "StrainFuncs.h"
#include "windows.h"

class Daz_StrainSolver;
CHANNEL_CLASS_NAME(Daz_StrainSolver);

class PLUGIN_EXPORT Daz_StrainSolver : public R3o_Channel, public ChannelExtension<Daz_StrainSolver> {
 public:
  static constexpr const char* kTypeName = "StrainSolver";
  // 9ECED092-9506-469F-9B63-0C31F0241A8E, also its base type.
  static constexpr GUID kType = {0x9ECED092, 0x9506, 0x469F, {0x9B, 0x63, 0x0C, 0x31, 0xF0, 0x24, 0x1A, 0x8E}};

  enum Link : unsigned {
    kThrusterCount,
    kRowIndex,
    kForce,
    kAngle,
    kPosition,
    kTypeColumn,
    kIsActive,
    kMaxForce,
    kReversePenalty,
    kStartAngle,
    kMaxRotation,
    kThrustNeeded,
    kThrustGenerated,
    kEnergyGenerated,
    kActionInExtrema,
    kPreviousActive,
    kErrorMessage,
    kError,
  };
  // The row number is 8 bits: at most this many rows are addressed.
  static constexpr int kMaxThrusters = 128;

  Daz_StrainSolver();
  // Ends a running solve early and waits for its thread, without limit.
  ~Daz_StrainSolver() override;
  Daz_StrainSolver(const Daz_StrainSolver&) = delete;
  Daz_StrainSolver& operator=(const Daz_StrainSolver&) = delete;

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;

  virtual void cleardata();
  virtual void ShutDownDP(std::string message);
  virtual void StartThread();
  virtual bool ThreadFunction();
  virtual bool checkresult(forceMom& demand, forceMom& generated, double absolute, double relative);
  virtual bool checkresult(double demand, double generated, double absolute, double relative);
  virtual double getDiff(forceMom a, forceMom b);
  virtual void rescale();
  virtual void processBarred(forceMom demand);
  virtual void UpdateHost();

  // Searches allowed directions for the barred thrusters (12 nested solves each).
  forceMom barThruster(forceMom demand, Shipobj& ship, std::vector<double> directions);
  // Both main thrusters barred: their directions fixed from a two-thruster solve.
  void barMainThrusters(forceMom demand, Shipobj& ship);

  // The solve's state: the host thread's while idle, the solver thread's while running.
  HANDLE threadHandle = nullptr;
  std::atomic<bool> running{false};
  std::atomic<bool> done{false};
  DWORD threadId = 0;
  SolverState solverState;
  Shipobj ship;
  std::vector<double> fixedDirections;
  int activeCount = 0;
  int thrusterCount = 0;
  forceMom demand;
  forceMom result;
  int action = 0;
  std::string logFileName = "TrimsetLog.txt";
  std::string threadLogFileName = "TrimsetThreadLog.txt";

 private:
  static DWORD WINAPI ThreadMain(LPVOID self);
  // Reads the rows into ship and fixedDirections; throws on a bad row.
  void ReadRows();
  void CloseThread();

  // Set by the solver thread before done: the exception text that ended the solve.
  bool _threadFailed = false;
  std::string _threadError;
  std::atomic<bool> _cancel{false};
};

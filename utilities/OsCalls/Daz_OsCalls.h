// Operating-system calls for scenes: starts a program as a process handed to the scene through
// a core reference, ends such a process, and resets or destroys the core library's process
// manager. Each mode runs once per render pass, on the first read of the value.
#pragma once
#include "MultiModeChannel.h"
#include "PluginExport.h"

class Daz_OsCalls;
CHANNEL_CLASS_NAME(Daz_OsCalls);

class PLUGIN_EXPORT Daz_OsCalls : public MultiModeChannel<Daz_FloatChannel, Daz_OsCalls> {
 public:
  enum Mode : unsigned { RunProcess = 0, EndProcess = 1, DestroyManager = 100, ResetManager = 101 };

  // DDD189E1-94E1-4AE7-89DB-D93204F10923
  static GUID TypeGuid() { return {0xDDD189E1, 0x94E1, 0x4AE7, {0x89, 0xDB, 0xD9, 0x32, 0x04, 0xF1, 0x09, 0x23}}; }

  Daz_OsCalls();
  ~Daz_OsCalls() override;

  float GetFloat() override;
  void DoDependencyInit(R3o_List* list) override;
  void InitializeModes() override;
  void ModeIsSet() override {}

 private:
  float StartProcess();
  float StopProcess();
  float Report(const std::string& text, float result);
};

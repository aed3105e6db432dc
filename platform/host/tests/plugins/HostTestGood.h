// A value channel plug-in: twice its "Input" link plus the number of channels on its
// "Items" list, recomputed once per render pass. It saves its factor under "FCTR".
#pragma once
#include "TestPluginExport.h"
#include "BuiltinChannels.h"
#include "FileIO.h"

// {7C0C5A10-4E51-4B0B-9D7E-3A2F6B1C0D01}
#define HOST_TEST_GOOD_GUID "7C0C5A10-4E51-4B0B-9D7E-3A2F6B1C0D01"

class HOST_TEST_CLASS Daz_HostTestGood : public Daz_FloatChannel {
 public:
  Daz_HostTestGood();
  ~Daz_HostTestGood() override;
  void CallChannel() override;
  void OneTimeInitialize() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  // Appended after the value channel's operations; tests call them through the table.
  virtual float GetFactor();
  virtual void SetFactor(float factor);
  virtual int GetComputeCount();
  virtual int GetInitCount();

 private:
  float _factor = 2.0f;
  int _computed = 0;
  int _initialized = 0;
};

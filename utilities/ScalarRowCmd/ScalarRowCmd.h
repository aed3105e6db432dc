// The float array command: reads, writes, appends, removes and iterates the elements of a
// linked ScalarRow, and offers the size-only operations and the iteration on a TripletRow.
// The operation runs when the value is read (once per render pass); a value written into
// the channel goes into the array in the modes that take one.
#pragma once
#include "LocalArray.h"
#include "MultiModeChannel.h"

class ScalarRowCmd;
CHANNEL_CLASS_NAME(ScalarRowCmd);

class ScalarRowCmd : public MultiModeChannel<Daz_FloatChannel, ScalarRowCmd> {
 public:
  enum Mode : unsigned {
    Get = 0,
    Set = 1,
    Push = 2,
    Reserve = 3,
    Pop = 4,
    Clear = 5,
    Remove = 6,
    Insert = 7,
    Count = 8,
    ReadWrite = 9,
    ForEach = 10,
    ReserveVector = 1000,
    ClearVector = 1001,
    RemoveVector = 1002,
    CountVector = 1003,
    ForEachVector = 1004,
  };

  // F80ABAE2-A20A-43E1-870F-687D077EC9B1
  static GUID TypeGuid() { return {0xF80ABAE2, 0xA20A, 0x43E1, {0x87, 0x0F, 0x68, 0x7D, 0x07, 0x7E, 0xC9, 0xB1}}; }

  ScalarRowCmd();

  void DoDependencyInit(R3o_List*) override {}
  float GetFloat() override;
  void SetFloat(float value) override;
  void InitializeModes() override;

 private:
  float RunFloatMode(LocalArray<float>& array);
  float RunVectorMode(LocalArray<D3DXVECTOR3>& array);
  // The "Index" link's value when it names an element; -1 otherwise.
  template <class A>
  int GoodIndex(const A& array);
  // Writes each element into the "Value" link and calls the "Call channels" after each.
  template <class A, class Write>
  void ForEachElement(A& array, Write write);
  // The host's own store of the value.
  float Store(float value) {
    Daz_FloatChannel::SetFloat(value);
    return value;
  }
};

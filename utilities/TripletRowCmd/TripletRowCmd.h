// The vector array command: reads, writes, appends and removes the elements of a linked
// TripletRow when its vector is read (once per render pass); a vector written into the
// channel goes into the array in the modes that take one.
#pragma once
#include "LocalArray.h"
#include "MultiModeChannel.h"

class TripletRowCmd;
CHANNEL_CLASS_NAME(TripletRowCmd);

class TripletRowCmd : public MultiModeChannel<Daz_VectorChannel, TripletRowCmd> {
 public:
  enum Mode : unsigned { Get = 0, Set = 1, Push = 2, Pop = 3, Insert = 4, ReadWrite = 5 };

  // 8AE59120-CBA4-11DF-BD3B-0800200C9A66
  static GUID TypeGuid() { return {0x8AE59120, 0xCBA4, 0x11DF, {0xBD, 0x3B, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}}; }

  TripletRowCmd();

  void DoDependencyInit(R3o_List*) override {}
  D3DXVECTOR3 GetVector() override;
  void SetVector(D3DXVECTOR3 v) override;
  void InitializeModes() override;

 private:
  D3DXVECTOR3 RunMode(LocalArray<D3DXVECTOR3>& array);
  // The "Index" link's value when it names an element; -1 otherwise.
  int GoodIndex(const LocalArray<D3DXVECTOR3>& array);
  LocalArray<D3DXVECTOR3>* LinkedArray() {
    return LocalArray<D3DXVECTOR3>::FromChannel(GetChildCount() > 0 ? GetChild(0) : nullptr);
  }
  // The host's own store of the vector.
  void Store(const D3DXVECTOR3& v) { Daz_VectorChannel::SetVector(v); }
};

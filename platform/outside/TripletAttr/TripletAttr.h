// Stand-in of an outside property channel over the host's vector channel: its value is its
// property's default, or the pool's value when the property is a pool property.
#pragma once
#include "PluginExport.h"
#include "PropertyChannel.h"

class PLUGIN_EXPORT LiveTripletAttr : public LiveProperty<Daz_VectorChannel, Crowd::Property> {
 public:
  LiveTripletAttr();
};

extern template class PLUGIN_EXPORT PropertyChannel<Daz_VectorChannel, LiveTripletAttr>;

class PLUGIN_EXPORT TripletAttr : public PropertyChannel<Daz_VectorChannel, LiveTripletAttr> {
 public:
  static const GUID& TypeGuid();

  TripletAttr();
  ~TripletAttr() override;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  D3DXVECTOR3 GetVector() override;
  void SetVector(D3DXVECTOR3 v) override;
};

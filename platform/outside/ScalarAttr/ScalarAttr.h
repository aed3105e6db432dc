// Stand-in of an outside property channel over the host's value channel: its value is its
// property's default, or the pool's value when the property is a pool property.
#pragma once
#include "PluginExport.h"
#include "PropertyChannel.h"

class PLUGIN_EXPORT LiveScalarAttr : public LiveProperty<Daz_FloatChannel, Crowd::Property> {
 public:
  LiveScalarAttr();
};

extern template class PLUGIN_EXPORT PropertyChannel<Daz_FloatChannel, LiveScalarAttr>;

class PLUGIN_EXPORT ScalarAttr : public PropertyChannel<Daz_FloatChannel, LiveScalarAttr> {
 public:
  static const GUID& TypeGuid();

  ScalarAttr();
  ~ScalarAttr() override;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  float GetFloat() override;
  void SetFloat(float value) override;
};

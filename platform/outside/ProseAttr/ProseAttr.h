// Stand-in of an outside property channel over the host's text channel: its value is its
// property's default, or the pool's value when the property is a pool property.
#pragma once
#include "PluginExport.h"
#include "PropertyChannel.h"

class PLUGIN_EXPORT LiveProseAttr : public LiveProperty<Daz_StringChannel, Crowd::Property> {
 public:
  LiveProseAttr();
};

extern template class PLUGIN_EXPORT PropertyChannel<Daz_StringChannel, LiveProseAttr>;

class PLUGIN_EXPORT ProseAttr : public PropertyChannel<Daz_StringChannel, LiveProseAttr> {
 public:
  static const GUID& TypeGuid();

  ProseAttr();
  ~ProseAttr() override;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  char* GetString() override;
  void SetString(const char* text) override;
};

// The user data property channel: each pool member carries one untyped pointer, which the
// channel reads and writes for the member its path and "Indices" link select.
#pragma once
#include "PluginExport.h"
#include "PropertyChannel.h"

class PLUGIN_EXPORT LiveUserProperty : public LiveProperty<R3o_Channel, Crowd::DataReferenceProperty> {};

extern template class PLUGIN_EXPORT PropertyChannel<R3o_Channel, LiveUserProperty>;

class PLUGIN_EXPORT UserFieldAttr : public PropertyChannel<R3o_Channel, LiveUserProperty> {
 public:
  static const GUID& TypeGuid();

  UserFieldAttr();
  ~UserFieldAttr() override;

  void CallChannel() override;
  // Only the host's own data: the property's ID, name and path are not stored.
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  // The pointer in the slot the path selects; null when there is none.
  void* GetData();
  // Nothing when there is no slot.
  void SetData(void* data);

 private:
  void** Slot();
};

// Stand-in of the outside member selection channel: a property channel whose property is a
// selection of the members of a base pool (all of them, or those its index channels name).
#pragma once
#include "PluginExport.h"
#include "PropertyChannel.h"

class PLUGIN_EXPORT LiveCohortPickProperty : public LiveProperty<R3o_Channel, Crowd::CohortPickProperty> {
 public:
  LiveCohortPickProperty();
};

extern template class PLUGIN_EXPORT PropertyChannel<R3o_Channel, LiveCohortPickProperty>;

class PLUGIN_EXPORT Daz_CohortPick : public PropertyChannel<R3o_Channel, LiveCohortPickProperty> {
 public:
  static const GUID& TypeGuid();
  enum Links { LINK_BASE = 0, LINK_INDICES = 1 };

  Daz_CohortPick();
  Daz_CohortPick(const Daz_CohortPick& other);
  ~Daz_CohortPick() override;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  // The selection, brought up to date first.
  virtual Crowd::CohortPick* GetCohortPick(bool ignored);
  // The pool the selection is taken from.
  virtual Crowd::CohortStore* GetCohortStore();
  virtual void CompileIfNotDoneYet();
  virtual void UpdateCohortPick();
  // Takes the base pool from the selection channel on the base link.
  void UpdateBasePool();

 protected:
  Crowd::CohortPick selection;
};

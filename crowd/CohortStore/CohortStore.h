// The member pool channel: one pool of crowd members. The property channels below it become the
// pool's member and pool properties and the behaviour channels its behaviours, when the crowd
// engine asks the pool to be built; each call runs one update of the pool.
#pragma once
#include "CohortPick.h"
#include "PluginExport.h"

class PLUGIN_EXPORT Daz_CohortStore : public Daz_CohortPick {
 public:
  static const int MAX_CONSOLESIZE;
  static const GUID& TypeGuid();
  enum Links {
    LINK_ACTIVE = 0,
    LINK_PASSIVE = 1,
    LINK_MEMBER_PROPERTIES = 2,
    LINK_POOL_PROPERTIES = 3,
    LINK_MEMBER_CREATION = 4,
    LINK_POOL_CREATION = 5
  };

  class MyListener : public Util::EventListener {
   public:
    explicit MyListener(Daz_CohortStore* channel);
    void EventCallback(const Util::Event& event) override;

   private:
    Daz_CohortStore* channel;
  };

  Daz_CohortStore();
  // Never used by the system: the copy gets its own pool and listener.
  Daz_CohortStore(const Daz_CohortStore& other);
  ~Daz_CohortStore() override;

  void CallChannel() override;
  void OneTimeInitialize() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  Crowd::CohortPick* GetCohortPick(bool ignored) override;
  Crowd::CohortStore* GetCohortStore() override;
  void UpdateCohortPick() override;

  void HandleEvents(const Util::Event& event);
  void Construct();
  void Update();
  const char* GetConsoleText();

 private:
  void Register();
  void CreateProperties(int link, bool member);
  void LinkBehaviour(R3o_Channel* child, int link, int position);

  Crowd::CohortStore pool;
  char consoleText[32768];
  MyListener* listener;
};

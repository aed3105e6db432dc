// The classes of the export test plug-ins. The exporting pair includes them through
// ExportHub.h, which declares the shared instantiations first; FrameworkExportLoner compiles
// the same classes without sharing anything.
#pragma once
#include "ChannelExtension.h"
#include "Defines/Singleton.h"
#include "PluginExport.h"

class HubRegistry : public CoreFramework::Singleton<HubRegistry> {
 public:
  int entries = 0;
};

// Each library of the pair, and the unrelated one, answers these from its own code.
extern "C" PLUGIN_EXPORT unsigned FrameworkRefCount();
extern "C" PLUGIN_EXPORT void* FrameworkRegistry();
extern "C" PLUGIN_EXPORT bool FrameworkRegistryInitialized();
extern "C" PLUGIN_EXPORT void FrameworkDestroyRegistry();

#define EXPORT_HUB_TYPE "7A3C1E90-4B2D-4F6A-8C1E-3D5F7A9B0C21"
#define EXPORT_USER_TYPE "7A3C1E90-4B2D-4F6A-8C1E-3D5F7A9B0C22"
#define EXPORT_LONER_TYPE "7A3C1E90-4B2D-4F6A-8C1E-3D5F7A9B0C23"

// The answers, written once for the three libraries.
#define EXPORT_TEST_ANSWERS(Registry)                                                        \
  extern "C" PLUGIN_EXPORT unsigned FrameworkRefCount() {                                    \
    return ChannelExtension<Daz_FloatChannel, ChannelGeneration::Later>::GetRefCount();      \
  }                                                                                          \
  extern "C" PLUGIN_EXPORT void* FrameworkRegistry() { return Registry::Instance(); }        \
  extern "C" PLUGIN_EXPORT bool FrameworkRegistryInitialized() { return Registry::IsInitialized(); } \
  extern "C" PLUGIN_EXPORT void FrameworkDestroyRegistry() {                                 \
    if (Registry::IsInitialized()) Registry::Instance()->Destroy();                          \
  }

class Daz_CountedChannel : public Daz_FloatChannel,
                           public ChannelExtension<Daz_FloatChannel, ChannelGeneration::Later> {
 public:
  Daz_CountedChannel() {
    CE_SetSelf(this);
    CreateValueLink("Value in");
  }
};

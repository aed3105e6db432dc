// The test plug-ins' window into their own mode tables. Each plug-in keeps its tables to
// itself (hidden visibility), so the tests reach them through these exported functions
// rather than through the template code compiled into the test.
#pragma once
#include "R3o_Channel.h"

struct ModeProbeHooks {
  void (*setCurrentMode)(R3o_Channel* channel, unsigned mode);
  unsigned (*currentMode)(R3o_Channel* channel);
  unsigned (*loadedMode)(R3o_Channel* channel);
  unsigned (*modeCount)(R3o_Channel* channel);
  bool (*useAutoChannelName)(R3o_Channel* channel);
  // The link names of the current mode, through the multi-mode override.
  const char* (*childLinkName)(R3o_Channel* channel, unsigned link);
  unsigned (*initializeModesRuns)();
};

// Each test plug-in exports "GetModeProbeHooks".
typedef const ModeProbeHooks* (*GetModeProbeHooksFunction)();

#define MODE_PROBE_HOOKS(Class)                                                                     \
  extern "C" PLUGIN_EXPORT const ModeProbeHooks* GetModeProbeHooks() {                             \
    static const ModeProbeHooks hooks = {                                                          \
        [](R3o_Channel* c, unsigned m) { static_cast<Class*>(c)->SetCurrentMode(m); },             \
        [](R3o_Channel* c) { return static_cast<Class*>(c)->GetCurrentMode(); },                   \
        [](R3o_Channel* c) { return static_cast<Class*>(c)->LoadedMode(); },                       \
        [](R3o_Channel* c) { return static_cast<Class*>(c)->GetModeCount(); },                     \
        [](R3o_Channel* c) { return static_cast<Class*>(c)->GetUseAutoChannelName(); },            \
        [](R3o_Channel* c, unsigned l) { return static_cast<Class*>(c)->GetChildLinkName(l); },    \
        []() { return Class::initializeModesRuns; },                                               \
    };                                                                                             \
    return &hooks;                                                                                 \
  }

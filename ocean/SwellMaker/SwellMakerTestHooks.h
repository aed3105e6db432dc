// Test hooks of the generator: points where a test can hold or observe the threads, refuse a
// thread creation or count freed blocks, and the allocation failure switch. Nothing calls a
// hook unless a test has set one.
#pragma once
#include <cstdint>

#include "SwellMakerExport.h"

enum SwellMakerHookPoint : int32_t {
  // Host thread, before each thread creation; a false result makes the creation fail.
  kHookCreateGenerationThread,
  kHookCreateWorkerThread,      // value: the record index
  kHookCreateConversionThread,  // value: the record index
  // A thread of the key-frame phase has taken key frame `value` and not yet computed it.
  kHookFrameTaken,
  // Generation thread.
  kHookFramesJoined,       // every key frame is computed and the workers joined; status still 2
  kHookConversionStarted,  // the conversion threads run and the status is 3
  kHookGenerationEnded,    // after its last write to shared state; value: 0 complete, 1 not
  // Host thread.
  kHookStopRequested,  // the channel's destructor has asked a running generation to stop
  kHookBlockFreed,     // a block's memory was freed; value: its serial
};

// Returns the answer for the creation points; ignored elsewhere.
typedef bool (*SwellMakerTestHook)(SwellMakerHookPoint point, int32_t value, void* context);

extern "C" {
// A null hook turns the hooks off.
SWELLMAKER_API void SwellMakerSetTestHook(SwellMakerTestHook hook, void* context);
// Fails every allocation of the steps after `successes` more successful ones; -1 turns it off.
SWELLMAKER_API void SwellMakerFailAllocationAfter(int successes);
}

namespace swellmaker {
// Calls the hook when one is set; true when none is.
bool CallTestHook(SwellMakerHookPoint point, int32_t value);
}  // namespace swellmaker

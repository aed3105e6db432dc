// The debug-output libraries are shared by every deliverable that draws debug shapes: the
// classes they export carry default visibility, everything else stays hidden.
#pragma once
#define DEBUGOUTPUT_EXPORT __attribute__((visibility("default")))

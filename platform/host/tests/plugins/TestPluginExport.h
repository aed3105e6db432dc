// Test plug-ins export their entry points the way a deliverable does.
#pragma once
#define HOST_TEST_EXPORT extern "C" __attribute__((visibility("default")))
// Classes the tests call into, as one deliverable calls another's exported class.
#define HOST_TEST_CLASS __attribute__((visibility("default")))

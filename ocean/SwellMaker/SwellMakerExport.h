// Marks the members that the outside water renderer and other deliverables call; everything
// else in the plug-in stays hidden.
#pragma once

#define SWELLMAKER_API __attribute__((visibility("default")))

// The fire command's modes: name, description and links, in the order the command adds them.
#pragma once
#include <vector>

namespace blazedirector {

// Link kinds: value, vector, matrix, text, the fire data model, the collision object, the
// object data, and the list of vectors that takes any number of colours.
enum class Kind { Value, Vector, Matrix, Text, Model, Collision, ObjectData, VectorList };

struct LinkRow {
  const char* name;
  Kind kind;
  bool output;  // created with the link-creation integer 0
};

struct ModeRow {
  const char* name;
  const char* description;
  std::vector<LinkRow> links;
  bool substance;  // links declared through the channel extension
};

// All 59 modes, "Undefined" first.
const std::vector<ModeRow>& Modes();
const ModeRow* FindMode(const char* name);

}  // namespace blazedirector
